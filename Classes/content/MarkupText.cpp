/*
 * Scans forum markup byte by byte and rewrites parts of it, using one shared notion of where a tag
 * begins and ends and what counts as a character entity. The case-folding searches at the top
 * serve the rewriting functions below them, which copy text lazily: a mark remembers how far the
 * input has been copied, and a gap is appended only when something after it changes. TextRegions
 * scans a text once and then answers range queries by binary search. Nothing here keeps state
 * between calls, and the views passed in must outlive only the call.
 */
#include "content/MarkupText.h"

#include <algorithm>
#include <cstring>

#include "core/Text.h"

namespace zbmarkup {

namespace {

// Folds only A to Z and leaves bytes from 0x80 up alone, so a UTF-8 sequence is never altered and
// every string keeps its length.
inline char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
inline bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline bool isDigitAscii(char c) { return c >= '0' && c <= '9'; }
inline bool isHex(char c) { return isDigitAscii(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// Takes an unsigned char on purpose: where plain char is signed, UTF-8 bytes would be negative and
// pass the first comparison.
inline bool isAsciiSpaceOrControl(unsigned char c) { return c <= 0x20 || c == 0x7f; }

bool isAsciiText(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Where a tag that opens at `at` ('<') ends: one past its '>', or the end of
// the text. Quoted attribute values may hold '>'.
size_t markupTagEnd(std::string_view text, size_t at) {
    char quote = 0;
    // A quote opens a value only directly after '=', with white space allowed between. A stray
    // apostrophe elsewhere in the tag therefore does not hide the closing '>'. For `<a
    // title="x>y">` the '>' at 11 is skipped and the result is 15.
    bool afterEquals = false;
    for (size_t i = at + 1; i < text.size(); ++i) {
        const char c = text[i];
        if (quote) {
            if (c == quote) quote = 0;
            continue;
        }
        if (c == '>') return i + 1;
        if ((c == '"' || c == '\'') && afterEquals) {
            quote = c;
            afterEquals = false;
        } else if (c == '=') {
            afterEquals = true;
        } else if (c != ' ' && c != '\t' && c != '\n' && c != '\r') {
            afterEquals = false;
        }
    }
    return text.size();
}

// True when a '<' at `at` begins a tag (a letter, '/', '!' or '?' follows).
bool opensTag(std::string_view text, size_t at) {
    // A '<' as the last byte, or one before a space or digit as in "a < b" or "<3", is plain text.
    if (at + 1 >= text.size()) return false;
    const char c = text[at + 1];
    return isAlpha(c) || c == '/' || c == '!' || c == '?';
}

}  // namespace

size_t ciFind(std::string_view hay, std::string_view needle, size_t from) {
    // The subtraction is done only after from < hay.size() is known, so it cannot wrap. Passing
    // this test also means `from` is no greater than `last`, which the memchr length below relies
    // on.
    if (needle.empty() || from >= hay.size() || needle.size() > hay.size() - from) return npos;
    const char first = lowerAscii(needle[0]);
    // For a first byte that is no letter both forms are equal, and the second search is switched
    // off by leaving upperAt at npos.
    const char firstUpper = (first >= 'a' && first <= 'z') ? static_cast<char>(first - 'a' + 'A') : first;
    const size_t last = hay.size() - needle.size();
    const char* base = hay.data();
    // Next candidate of each letter case, found once and kept until passed.
    auto next = [&](char c, size_t at) -> size_t {
        const void* p = std::memchr(base + at, c, last - at + 1);
        return p ? static_cast<size_t>(static_cast<const char*>(p) - base) : npos;
    };
    size_t lowerAt = next(first, from);
    size_t upperAt = first == firstUpper ? npos : next(firstUpper, from);
    while (true) {
        // npos is the largest size_t, so the minimum picks whichever candidate exists, and is npos
        // only when both are used up.
        const size_t at = std::min(lowerAt, upperAt);
        if (at == npos) return npos;
        size_t k = 1;
        while (k < needle.size() && lowerAscii(hay[at + k]) == lowerAscii(needle[k])) ++k;
        if (k == needle.size()) return at;
        // Must come before the searches from at + 1: past `last` their length last - at + 1 would
        // drop to zero and then wrap.
        if (at == last) return npos;
        // Only the candidate just tried is searched again. The other stays valid because it lies
        // further right, so each letter case passes over the text once even when the other is
        // rare.
        if (lowerAt == at) lowerAt = next(first, at + 1);
        if (upperAt == at) upperAt = next(firstUpper, at + 1);
    }
}

size_t ciFindLast(std::string_view hay, std::string_view needle, size_t from) {
    if (needle.empty() || needle.size() > hay.size()) return npos;
    // The test compares before it decrements, so the first position tried is size - needle size
    // and the final one is `from` itself. The extra 1 keeps the unsigned counter from wrapping
    // when `from` is 0.
    for (size_t at = hay.size() - needle.size() + 1; at-- > from;) {
        size_t k = 0;
        while (k < needle.size() && lowerAscii(hay[at + k]) == lowerAscii(needle[k])) ++k;
        if (k == needle.size()) return at;
    }
    return npos;
}

std::vector<size_t> ciFindAll(std::string_view hay, std::string_view needle) {
    std::vector<size_t> out;
    // An empty needle yields npos from ciFind at once, so the loop cannot stand still on it.
    for (size_t at = ciFind(hay, needle, 0); at != npos; at = ciFind(hay, needle, at + needle.size())) out.push_back(at);
    return out;
}

std::string ciReplaceAll(std::string_view text, std::string_view from, std::string_view to) {
    std::string out;
    out.reserve(text.size());
    // Everything before `copied` is already in `out`; the text between it and the next match is
    // appended unchanged.
    size_t copied = 0;
    for (size_t at = ciFind(text, from, 0); at != npos; at = ciFind(text, from, at + from.size())) {
        out.append(text.substr(copied, at - copied));
        out.append(to);
        copied = at + from.size();
    }
    out.append(text.substr(copied));
    return out;
}

bool ciStartsWith(std::string_view text, std::string_view prefix) {
    if (prefix.size() > text.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (lowerAscii(text[i]) != lowerAscii(prefix[i])) return false;
    return true;
}

Hit findTerm(std::string_view hay, std::string_view term, size_t from) {
    if (term.empty() || from >= hay.size()) return {};
    // An ASCII term keeps its own length in the match. With Unicode folding the match may differ
    // in length from the term, which is why Hit carries an end.
    if (isAsciiText(term)) {
        const size_t at = ciFind(hay, term, from);
        return at == npos ? Hit{} : Hit{at, at + term.size()};
    }
    // Unicode folding looks at the whole rest of the text it is given: search
    // in windows that overlap by more than any match can span.
    const size_t span = term.size() * 4 + 16;
    const size_t window = std::max<size_t>(4096, span * 4);
    for (size_t start = from; start < hay.size();) {
        // The end is then pushed past UTF-8 continuation bytes (10xxxxxx), so no character is cut
        // in half.
        size_t end = std::min(hay.size(), start + window);
        while (end < hay.size() && (static_cast<unsigned char>(hay[end]) & 0xC0) == 0x80) ++end;
        // The text is cut only at its end and the start is passed separately, so the offsets
        // returned count from the beginning of `hay`.
        const auto r = core::text::findIgnoringCase(hay.substr(0, end), term, start);
        // A match that touches the end of the window is not accepted unless the text ends there
        // too; the next window, which overlaps this one, sees it with what follows.
        if (r && (r->end < end || end == hay.size())) return {r->begin, r->end};
        if (end == hay.size()) return {};
        // The start + 1 guarantees progress, and the loop after it moves the start on to a
        // character boundary.
        start = end > span ? std::max(start + 1, end - span) : end;
        while (start < hay.size() && (static_cast<unsigned char>(hay[start]) & 0xC0) == 0x80) ++start;
    }
    return {};
}

size_t entityLengthAt(std::string_view text, size_t at) {
    if (at >= text.size() || text[at] != '&') return 0;
    size_t i = at + 1;
    // Bounds the scan to 32 characters between '&' and ';', so a text full of ampersands costs a
    // fixed amount for each.
    const size_t limit = std::min(text.size(), at + 34);
    if (i < limit && text[i] == '#') {
        ++i;
        const bool hex = i < limit && (text[i] == 'x' || text[i] == 'X');
        if (hex) ++i;
        const size_t digits = i;
        while (i < limit && (hex ? isHex(text[i]) : isDigitAscii(text[i]))) ++i;
        // "&#;" and "&#x;" have no digits and are no entities.
        if (i == digits) return 0;
    } else {
        if (i >= limit || !isAlpha(text[i])) return 0;
        while (i < limit && (isAlpha(text[i]) || isDigitAscii(text[i]))) ++i;
    }
    // Without the semicolon it is not an entity. For "&#39;" the scan stops at offset 4, and the
    // length is 5.
    return (i < limit && text[i] == ';') ? i + 1 - at : 0;
}

std::string escapeAttribute(std::string_view value) {
    std::string out;
    out.reserve(value.size() + 8);
    for (size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        switch (c) {
            case '"': out += "&quot;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            // "a&b&amp;c" becomes "a&amp;b&amp;c": the first '&' begins no entity, the second does
            // and is copied, and its remaining letters follow through the default case.
            case '&': out += entityLengthAt(value, i) ? "&" : "&amp;"; break;
            default: out += c;
        }
    }
    return out;
}

bool hasForbiddenScheme(std::string_view address) {
    std::string plain;
    // Decoding comes before the dropping of white space, because an entity may itself stand for a
    // tab or line break: "java&#9;script:" has to read as "javascript:".
    const std::string decoded = core::text::decodeXmlEntities(address);
    plain.reserve(decoded.size());
    for (char c : decoded)
        if (!isAsciiSpaceOrControl(static_cast<unsigned char>(c))) plain += c;
    if (plain.empty() || !isAlpha(plain[0])) return false;
    size_t i = 1;
    bool dotted = false;
    while (i < plain.size() && (isAlpha(plain[i]) || isDigitAscii(plain[i]) || plain[i] == '+' || plain[i] == '-' ||
                                plain[i] == '.')) {
        dotted = dotted || plain[i] == '.';
        ++i;
    }
    if (i >= plain.size() || plain[i] != ':') return false;
    // "forum.example.com:8080/x" is a host and a port, not a scheme.
    if (dotted) return false;
    const std::string scheme = core::text::lowercase(plain.substr(0, i));
    return scheme != "http" && scheme != "https" && scheme != "mailto";
}

TextRegions::TextRegions(std::string_view text, std::vector<std::pair<size_t, size_t>> blocks) {
    std::vector<std::pair<size_t, size_t>> all = std::move(blocks);
    for (size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (c == '<' && opensTag(text, i)) {
            const size_t end = markupTagEnd(text, i);
            // Jumping to the end of the tag means that entities inside it are not recorded; the
            // block already covers them.
            all.emplace_back(i, end);
            i = end;
        } else if (c == '&') {
            const size_t n = entityLengthAt(text, i);
            if (n) {
                entities_.emplace_back(i, i + n);
                i += n;
            } else {
                ++i;
            }
        } else {
            ++i;
        }
    }
    // Sorting and merging establish what editable() needs: with disjoint blocks in order, the ends
    // rise along with the beginnings, so a binary search by end is valid.
    std::sort(all.begin(), all.end());
    for (const auto& b : all) {
        if (b.first >= b.second) continue;
        // Blocks that only touch are joined as well: [0,5) and [5,9) become [0,9). The maximum
        // keeps the longer end when one block lies inside another.
        if (!blocks_.empty() && b.first <= blocks_.back().second) blocks_.back().second = std::max(blocks_.back().second, b.second);
        else blocks_.push_back(b);
    }
}

bool TextRegions::editable(size_t begin, size_t end) const {
    // The first block that ends after `begin` must start at or after `end`.
    auto b = std::upper_bound(blocks_.begin(), blocks_.end(), begin,
                              [](size_t v, const std::pair<size_t, size_t>& r) { return v < r.second; });
    if (b != blocks_.end() && b->first < end) return false;
    // Strictly inside: for an entity at [2,7), a range may begin at 2 or end at 7, but 3 to 6 are
    // refused. A range that covers the whole entity is therefore allowed.
    auto inside = [this](size_t at) {
        auto e = std::upper_bound(entities_.begin(), entities_.end(), at,
                                  [](size_t v, const std::pair<size_t, size_t>& r) { return v < r.second; });
        return e != entities_.end() && e->first < at;
    };
    return !inside(begin) && !inside(end);
}

std::vector<std::pair<size_t, size_t>> addressSpans(std::string_view text) {
    std::vector<std::pair<size_t, size_t>> spans;
    struct Pair {
        std::string_view open, close;
    };
    // The spans come out grouped by pair and may overlap between pairs, so they are not in text
    // order; the TextRegions constructor sorts and merges them.
    static constexpr Pair kPairs[] = {{"[IMG]", "[/IMG]"}, {"[tIMG]", "[/tIMG]"}, {"[URL]", "[/URL]"},
                                      {"[YOUTUBE]", "[/YOUTUBE]"}, {"[URL=", "]"}, {"[EMAIL=", "]"}};
    for (const auto& p : kPairs) {
        size_t from = 0;
        while (true) {
            const size_t open = ciFind(text, p.open, from);
            if (open == npos) break;
            const size_t close = ciFind(text, p.close, open + p.open.size());
            if (close == npos) break;  // no later opening tag has one either
            spans.emplace_back(open, close + p.close.size());
            from = close + p.close.size();
        }
    }
    return spans;
}

namespace {

// The attributes of the tag [at, end) that have a value: each as the range
// of the whole attribute (name to value) and of its value without quotes.
struct TagAttribute {
    size_t begin, end, valueBegin, valueEnd;
};

bool isTagSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Walks the tag after its name. Every white space or '/' outside a value restarts the name, so a
// word without a value, as in `<input disabled x=1>`, is dropped and x=1 begins at its own x.
std::vector<TagAttribute> tagAttributes(std::string_view text, size_t at, size_t end) {
    std::vector<TagAttribute> attributes;
    size_t i = at + 1;
    while (i < end && !isTagSpace(text[i]) && text[i] != '>') ++i;
    size_t nameBegin = i;
    while (i < end) {
        if (isTagSpace(text[i]) || text[i] == '/') {
            ++i;
            nameBegin = i;
            continue;
        }
        if (text[i] != '=') {
            ++i;
            continue;
        }
        ++i;
        while (i < end && isTagSpace(text[i])) ++i;
        if (i >= end) break;
        if (text[i] == '"' || text[i] == '\'') {
            const char q = text[i];
            const size_t b = i + 1;
            size_t e = b;
            while (e < end && text[e] != q) ++e;
            // An unclosed quote runs e up to `end`; the minimum keeps the range from reaching past
            // the tag.
            attributes.push_back({nameBegin, std::min(e + 1, end), b, std::min(e, end)});
            i = e + 1;
        } else {
            // An unquoted value ends at white space or '>', not at '/', so an address with a path
            // stays whole.
            const size_t b = i;
            while (i < end && !isTagSpace(text[i]) && text[i] != '>') ++i;
            attributes.push_back({nameBegin, i, b, i});
        }
        nameBegin = i;
    }
    return attributes;
}

}  // namespace

std::string neutralizeTagAddresses(std::string_view html) {
    std::string out;
    size_t copied = 0;
    for (size_t i = 0; i < html.size();) {
        if (html[i] != '<' || !opensTag(html, i)) {
            ++i;
            continue;
        }
        const size_t end = markupTagEnd(html, i);
        for (const auto& a : tagAttributes(html, i, end)) {
            if (!hasForbiddenScheme(html.substr(a.valueBegin, a.valueEnd - a.valueBegin))) continue;
            if (out.empty() && copied == 0) out.reserve(html.size());
            out.append(html.substr(copied, a.begin - copied));
            copied = a.end;
        }
        i = end;
    }
    if (copied == 0) return std::string(html);
    out.append(html.substr(copied));
    return out;
}

std::string decodeQuotesInText(std::string_view html) {
    std::string out;
    out.reserve(html.size());
    for (size_t i = 0; i < html.size();) {
        if (html[i] == '<' && opensTag(html, i)) {
            const size_t end = markupTagEnd(html, i);
            // Tags are copied as they are, since a bare quote inside a quoted value would end it
            // early.
            out.append(html.substr(i, end - i));
            i = end;
        } else if (html[i] == '&' && ciStartsWith(html.substr(i), "&quot;")) {
            out += '"';
            i += 6;
        } else {
            out += html[i++];
        }
    }
    return out;
}

}  // namespace zbmarkup

namespace zbmarkup {

std::string fontSizeClass(int size) { return "fontSize" + std::to_string(size); }

int fontSizeOfAttribute(std::string_view value) {
    while (!value.empty() && isTagSpace(value.front())) value.remove_prefix(1);
    while (!value.empty() && isTagSpace(value.back())) value.remove_suffix(1);
    if (value.empty()) return 0;
    const char sign = value.front();
    if (sign == '+' || sign == '-') value.remove_prefix(1);
    if (value.size() != 1 || value[0] < '0' || value[0] > '9') return 0;
    const int n = value[0] - '0';
    // "+2" gives 5 and "-1" gives 2. Relative sizes are clamped, so "+9" (12) becomes 7 and "-4"
    // (-1) becomes 1, while a plain "0" or "8" names no size.
    const int size = sign == '+' ? 3 + n : sign == '-' ? 3 - n : n;
    if (sign != '+' && sign != '-' && (size < 1 || size > 7)) return 0;
    return std::clamp(size, 1, 7);
}

std::string translateFontTags(std::string_view html) {
    std::string out;
    out.reserve(html.size() + html.size() / 8);
    // A stack, so nested tags close innermost first. Each entry may hold two closing spans,
    // because one font tag can open one for the colour and one for the size.
    std::vector<std::string> closers;  // what each open font tag's "</font>" becomes
    size_t copied = 0;
    for (size_t i = 0; i < html.size();) {
        if (html[i] != '<') {
            ++i;
            continue;
        }
        const std::string_view rest = html.substr(i);
        if (ciStartsWith(rest, "</font>")) {
            out.append(html.substr(copied, i - copied));
            if (closers.empty()) {
                out += "</span>";
            } else {
                out += closers.back();
                closers.pop_back();
            }
            i += 7;
            copied = i;
            continue;
        }
        // The byte after "<font" must end the name, so a longer name beginning with those letters
        // is left alone.
        if (!ciStartsWith(rest, "<font") || rest.size() < 6 || !(isTagSpace(rest[5]) || rest[5] == '>')) {
            ++i;
            continue;
        }
        const size_t end = markupTagEnd(html, i);
        if (end > html.size() || html[end - 1] != '>') {
            // A tag cut off by the end of the text: only the colour form is
            // rewritten, as a whole tag would be.
            out.append(html.substr(copied, i - copied));
            out += ciReplaceAll(ciReplaceAll(rest, "<font color=", "<span class="), "</font>", "</span>");
            return out;
        }
        std::string_view color;
        int size = 0;
        for (const auto& a : tagAttributes(html, i, end)) {
            std::string_view name = html.substr(a.begin, a.end - a.begin);
            name = name.substr(0, name.find('='));
            while (!name.empty() && isTagSpace(name.back())) name.remove_suffix(1);
            const std::string_view value = html.substr(a.valueBegin, a.valueEnd - a.valueBegin);
            // Prefix plus equal length amounts to equality without regard to case. The first
            // colour that is not empty wins, and the first size that is valid.
            if (ciStartsWith(name, "color") && name.size() == 5 && color.empty()) color = value;
            if (ciStartsWith(name, "size") && name.size() == 4 && size == 0) size = fontSizeOfAttribute(value);
        }
        out.append(html.substr(copied, i - copied));
        std::string closer;
        if (ciStartsWith(rest, "<font color=")) {
            out += "<span class=";
            // Skips the 12 bytes of "<font color=". `<font color=red size=5>Hi</font>` becomes
            // `<span class=red size=5><span class="fontSize5">Hi</span></span>`.
            out.append(html.substr(i + 12, end - (i + 12)));
            closer = "</span>";
        } else if (!color.empty()) {
            out += "<span class=\"" + escapeAttribute(color) + "\">";
            closer = "</span>";
        }
        if (size != 0 && size != 3) {
            out += "<span class=\"" + fontSizeClass(size) + "\">";
            closer += "</span>";
        }
        if (closer.empty()) {
            // The unchanged tag still pushes its closer; otherwise its "</font>" would take the
            // entry of an enclosing tag.
            out.append(html.substr(i, end - i));
            closer = "</font>";
        }
        closers.push_back(std::move(closer));
        i = end;
        copied = end;
    }
    if (copied == 0) return std::string(html);
    out.append(html.substr(copied));
    return out;
}

}  // namespace zbmarkup
