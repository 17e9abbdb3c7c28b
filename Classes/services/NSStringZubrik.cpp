#include "services/NSStringZubrik.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "core/Encoding.h"
#include "core/Localization.h"
#include "core/Regex.h"
#include "core/Text.h"
#include "crypto/Crypto.h"

namespace NSStringZubrik {

namespace {

namespace text = core::text;

// ---- case folding of one character ---------------------------------------------

// The case folding of one character as a small text ("A" -> "a", "ẞ" -> "ss").
void foldChar(std::string_view s, size_t begin, size_t end, std::string& out) {
    out.clear();
    if (end - begin == 1) {
        const unsigned char c = static_cast<unsigned char>(s[begin]);
        if (c < 0x80) {
            out.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c));
            return;
        }
    }
    out = text::casefold(s.substr(begin, end - begin));
}

// ---- removing a piece, again from the left after every cut ----------------------

// Removing the leftmost occurrence and searching again from the start ends in
// the same text as this one pass: characters move onto an output stack, and
// whenever the stack ends with the piece it is popped. (When the stack first
// ends with the piece, no occurrence of the whole current text starts earlier:
// it would have to lie inside the stack, which never holds one.) Occurrences are
// matched character by character, so they all have the piece's length in
// characters and the argument holds with case folding too.
std::string removeExactRepeatedly(std::string_view s, std::string_view piece) {
    std::string out;
    out.reserve(s.size());
    const char last = piece.back();
    for (char c : s) {
        out.push_back(c);
        if (c == last && out.size() >= piece.size() &&
            std::string_view(out).substr(out.size() - piece.size()) == piece) {
            out.resize(out.size() - piece.size());
        }
    }
    return out;
}

std::string removeFoldedRepeatedly(std::string_view s, std::string_view piece) {
    // The piece as folded characters.
    std::vector<std::string> pieceChars;
    std::string one;
    for (size_t i = 0; i < piece.size();) {
        const size_t b = i;
        text::decodeAt(piece, i);
        foldChar(piece, b, i, one);
        pieceChars.push_back(one);
    }
    const size_t m = pieceChars.size();

    std::string out;                 // kept bytes
    std::string folded;              // kept characters, folded
    std::vector<size_t> starts;      // per kept character: offset in `out`
    std::vector<size_t> foldStarts;  // per kept character: offset in `folded`
    out.reserve(s.size());
    folded.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        const size_t b = i;
        text::decodeAt(s, i);
        foldChar(s, b, i, one);
        starts.push_back(out.size());
        foldStarts.push_back(folded.size());
        out.append(s.substr(b, i - b));
        folded.append(one);
        if (starts.size() < m || one != pieceChars.back()) continue;
        const size_t first = starts.size() - m;
        bool match = true;
        for (size_t k = 0; k + 1 < m && match; ++k) {
            const size_t fb = foldStarts[first + k];
            const size_t fe = foldStarts[first + k + 1];
            match = std::string_view(folded).substr(fb, fe - fb) == pieceChars[k];
        }
        if (match) {
            out.resize(starts[first]);
            folded.resize(foldStarts[first]);
            starts.resize(first);
            foldStarts.resize(first);
        }
    }
    return out;
}

std::string removeAllRepeatedly(std::string_view s, std::string_view piece, bool ignoreCase) {
    if (piece.empty() || s.empty()) return std::string(s);
    return ignoreCase ? removeFoldedRepeatedly(s, piece) : removeExactRepeatedly(s, piece);
}

// ---- opening tags ----------------------------------------------------------------

bool isWordChar(char32_t c) {
    return c == '_' || text::isLetter(c) || text::isDigit(c);
}

bool asciiEqualsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
        if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
        if (x != y) return false;
    }
    return true;
}

// Removes every opening tag "<name" + (end of word) + anything but ">" + ">",
// the name in any letter case, as the pattern `<name\b[^>]*>` does when every
// match is removed and the search starts again after each removal (so tags
// that a removal forms go too). One pass: `open` holds the output offsets of
// tag starts seen since the last ">" in the output; a ">" removes from the
// leftmost of them to its end.
std::string removeOpeningTags(std::string_view s, std::string_view name) {
    const std::string head = std::string(1, '<').append(name);
    std::string out;
    out.reserve(s.size());
    std::vector<size_t> open;
    for (size_t i = 0; i < s.size();) {
        const size_t b = i;
        const char32_t c = text::decodeAt(s, i);
        // A tag starts when the output ends with "<name" and this character
        // ends the word.
        if (out.size() >= head.size() &&
            asciiEqualsIgnoringCase(std::string_view(out).substr(out.size() - head.size()), head) &&
            !isWordChar(c)) {
            open.push_back(out.size() - head.size());
        }
        if (c == '>') {
            if (!open.empty()) {
                out.resize(open.front());
                open.clear();
                continue;
            }
            out.append(s.substr(b, i - b));
            continue;
        }
        out.append(s.substr(b, i - b));
    }
    return out;
}

// Every occurrence of the ASCII text `from` (in any ASCII letter case) replaced
// by `to`, left to right, without rescanning. HTML names are ASCII: no other
// script's letter folds into them.
std::string replaceAllAsciiIgnoringCase(std::string_view s, std::string_view from, std::string_view to) {
    std::string out;
    out.reserve(s.size());
    const char first = from[0];
    const char firstOther = static_cast<char>(
        first >= 'a' && first <= 'z' ? first - 32 : (first >= 'A' && first <= 'Z' ? first + 32 : first));
    size_t i = 0;
    while (i < s.size()) {
        const char c = s[i];
        if ((c == first || c == firstOther) && s.size() - i >= from.size() &&
            asciiEqualsIgnoringCase(s.substr(i, from.size()), from)) {
            out.append(to);
            i += from.size();
        } else {
            out.push_back(c);
            ++i;
        }
    }
    return out;
}

// ---- charsets --------------------------------------------------------------------

bool isUtf8Name(std::string_view charset) {
    std::string n;
    for (char c : charset) {
        if (c == '-' || c == '_') continue;
        n.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c));
    }
    return n.empty() || n == "utf8";
}

// The UTF-8 text in another charset; nothing when the charset is unknown or
// cannot hold a character of the text.
std::optional<std::string> fromUtf8(std::string_view s, std::string_view charset) {
    const std::string to(charset);
    iconv_t cd = iconv_open(to.c_str(), "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    std::string out;
    std::vector<char> in(s.begin(), s.end());
    char* inPtr = in.data();
    size_t inLeft = in.size();
    char buffer[4096];
    bool ok = true;
    while (inLeft > 0) {
        char* outPtr = buffer;
        size_t outLeft = sizeof buffer;
        const size_t r = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
        out.append(buffer, sizeof buffer - outLeft);
        if (r == static_cast<size_t>(-1) && errno != E2BIG) {
            ok = false;
            break;
        }
    }
    if (ok) {  // flush a stateful encoding's shift back to its initial state
        char* outPtr = buffer;
        size_t outLeft = sizeof buffer;
        if (iconv(cd, nullptr, nullptr, &outPtr, &outLeft) == static_cast<size_t>(-1)) ok = false;
        out.append(buffer, sizeof buffer - outLeft);
    }
    iconv_close(cd);
    if (!ok) return std::nullopt;
    return out;
}

const char kHex[] = "0123456789ABCDEF";

bool isUnreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

std::string percentEncodeBytes(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() * 3);
    for (char ch : bytes) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (isUnreserved(c)) {
            out.push_back(ch);
        } else {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 0xF]);
        }
    }
    return out;
}

}  // namespace

// ---- class operations ---------------------------------------------------------------

std::optional<std::string> removeTagTagIgnoreCase(const core::Value& value, std::string_view piece,
                                                  bool ignoreCase) {
    if (!value.isString()) return std::nullopt;
    return removeAllRepeatedly(value.str(), piece, ignoreCase);
}

std::string stringByRemovingControlCharacters(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        const size_t b = i;
        const char32_t c = text::decodeAt(s, i);
        // A malformed byte reads as U+FFFD, which is no control character: it is
        // kept as it was.
        if (!text::isControl(c)) out.append(s.substr(b, i - b));
    }
    return out;
}

core::Value URLencodeStringEncoding(const core::Value& value, std::string_view charset) {
    if (!value.isString()) return value;
    return core::Value(URLencodeText(value.str(), charset));
}

std::string URLencodeText(std::string_view s, std::string_view charset) {
    if (s.empty()) return {};
    if (!isUtf8Name(charset)) {
        if (auto converted = fromUtf8(s, charset)) return percentEncodeBytes(*converted);
    }
    return percentEncodeBytes(s);
}

std::string ZBdisplayInEnglish(std::string_view english) { return core::localizedText(english); }

std::string encodeXMLCharactersIn(const core::Value& value) {
    if (!value.isString()) return {};
    return core::text::encodeXmlEntities(value.str());
}

std::string decodeXMLCharactersIn(const core::Value& value) {
    if (!value.isString()) return {};
    std::string s = value.str();
    if (s.find('&') == std::string::npos) return s;
    // In order, each over the result of the one before: "&amp;lt;" gives "<".
    // "&amp;" goes until none is left ("x&amp;amp;y" gives "x&y"): one pass
    // over an output stack that turns a trailing "&amp;" back into "&" at once
    // (an "&amp;" cannot overlap another, so any order of replacing ends here).
    {
        std::string out;
        out.reserve(s.size());
        constexpr std::string_view amp = "&amp;";
        for (char c : s) {
            out.push_back(c);
            if (c == ';' && out.size() >= amp.size() && std::string_view(out).substr(out.size() - amp.size()) == amp) {
                out.resize(out.size() - (amp.size() - 1));
            }
        }
        s = std::move(out);
    }
    s = text::replaceAll(s, "&lt;", "<");
    s = text::replaceAll(s, "&gt;", ">");
    s = text::replaceAll(s, "&quot;", "\"");
    s = text::replaceAll(s, "&apos;", "'");
    s = text::replaceAll(s, "&nbsp;", " ");
    return s;
}

std::string md5(std::string_view s) {
    const size_t nul = s.find('\0');
    if (nul != std::string_view::npos) s = s.substr(0, nul);
    return crypto::md5Hex(s);
}

std::string trimStringTrimed(const core::Value& value, std::string_view piece) {
    if (!value.isString()) return {};
    std::string_view s = value.str();
    if (piece.empty()) return std::string(s);
    while (s.size() >= piece.size() && s.substr(0, piece.size()) == piece) s.remove_prefix(piece.size());
    while (s.size() >= piece.size() && s.substr(s.size() - piece.size()) == piece) s.remove_suffix(piece.size());
    return std::string(s);
}

std::string urlEncodeValue(std::string_view s) {
    // Reserved characters may stand in an address; everything else that is not
    // unreserved (and "%" itself) is escaped.
    return text::percentEncode(s, ":/?#[]@!$&'()*+,;=");
}

std::string getValidSring(const core::Value& value) {
    if (value.isString() && !value.str().empty()) return value.str();
    return {};
}

std::optional<std::string> getStrFromData(std::string_view bytes) {
    return core::encoding::decodeUtf8OrIso2022Jp(bytes);
}

bool NSStringIsValidEmail(std::string_view s) {
    // Anchored at both ends; the classes before and after "@" exclude it and the
    // top-level domain ends the text, so matching stays linear.
    static const core::Regex pattern =
        core::Regex::compile("[A-Z0-9a-z._%+-]+@[A-Za-z0-9.-]+\\.[A-Za-z]{2,}").valueOr(core::Regex());
    return pattern.matchesWhole(s);
}

// ---- instance operations -------------------------------------------------------------

std::string replaceHtmlWithBBCode(std::string_view input) {
    std::string s = text::replaceAll(input, "<br />", "\n");
    for (const char* tag : {"<i>", "</i>", "<b>", "</b>", "<u>", "</u>"}) s = text::replaceAll(s, tag, "");
    s = removeOpeningTags(s, "span");
    s = replaceAllAsciiIgnoringCase(s, "</span>", "");
    s = removeOpeningTags(s, "font");
    s = replaceAllAsciiIgnoringCase(s, "</font>", "");
    s = replaceAllAsciiIgnoringCase(s, "&amp;", "&");
    s = replaceAllAsciiIgnoringCase(s, "&lt;", "<");
    s = replaceAllAsciiIgnoringCase(s, "&gt;", ">");
    return s;
}

bool isEqualToStringCaseInsensitive(std::string_view a, std::string_view b) {
    return text::lowercase(a) == text::lowercase(b);
}

std::string getForumUrl(std::string_view s) {
    std::string out;
    const auto startsWith = [&](std::string_view scheme) {
        return s.size() >= scheme.size() && asciiEqualsIgnoringCase(s.substr(0, scheme.size()), scheme);
    };
    if (!startsWith("http://") && !startsWith("https://")) out = "http://";
    out.append(s);
    if (out.empty() || out.back() != '/') out.push_back('/');
    return out;
}

}  // namespace NSStringZubrik
