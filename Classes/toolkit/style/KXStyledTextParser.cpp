#include "toolkit/style/KXStyledTextParser.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <iterator>

#include "core/Text.h"
#include "toolkit/style/KXHTMLEntities.h"
#include "xml/XmlParser.h"

namespace {

enum class KXParserTag { None, Span, Br, Block, Bold, Italic, Link, Button, Image, UserName, Post, Topic, Email };

KXParserTag kxParserTagFor(std::string_view name) {
    char buffer[8];
    if (name.size() > sizeof buffer) return KXParserTag::None;
    for (size_t i = 0; i < name.size(); ++i)
        buffer[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[i])));
    const std::string_view lower(buffer, name.size());
    static constexpr std::pair<std::string_view, KXParserTag> table[] = {
        {"span", KXParserTag::Span},   {"br", KXParserTag::Br},         {"div", KXParserTag::Block},
        {"p", KXParserTag::Block},     {"b", KXParserTag::Bold},        {"i", KXParserTag::Italic},
        {"a", KXParserTag::Link},      {"button", KXParserTag::Button}, {"img", KXParserTag::Image},
        {"username", KXParserTag::UserName}, {"post", KXParserTag::Post}, {"topic", KXParserTag::Topic},
        {"em", KXParserTag::Email},
    };
    for (const auto& [n, t] : table)
        if (lower == n) return t;
    return KXParserTag::None;
}

// The leading number of an attribute value (leading blanks skipped, trailing
// text ignored, 0 when there is none): "120px" gives 120.
double kxParserLeadingNumber(std::string_view s) {
    size_t i = 0;
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    if (i < s.size() && s[i] == '+') ++i;
    double v = 0;
    const auto r = std::from_chars(s.data() + i, s.data() + s.size(), v);
    if (r.ec != std::errc() || !std::isfinite(v)) return 0;
    return v;
}

// Length of the newline character at `i` (LF, CR, NEL, LS, PS), 0 for none.
size_t kxParserNewlineAt(std::string_view s, size_t i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c == '\n' || c == '\r') return 1;
    if (c == 0xC2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0x85) return 2;
    if (c == 0xE2 && i + 2 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0x80 &&
        (static_cast<unsigned char>(s[i + 2]) == 0xA8 || static_cast<unsigned char>(s[i + 2]) == 0xA9))
        return 3;
    return 0;
}

bool kxParserStartsWithNoCase(std::string_view s, size_t at, std::string_view prefix) {
    if (s.size() - at < prefix.size()) return false;
    for (size_t k = 0; k < prefix.size(); ++k)
        if (std::tolower(static_cast<unsigned char>(s[at + k])) != prefix[k]) return false;
    return true;
}

// Where the next bare address ("http://" or "https://", any case) starts at or after `from`.
size_t kxParserFindAddress(std::string_view s, size_t from) {
    for (size_t i = from; i < s.size(); ++i) {
        if ((s[i] == 'h' || s[i] == 'H') &&
            (kxParserStartsWithNoCase(s, i, "http://") || kxParserStartsWithNoCase(s, i, "https://")))
            return i;
    }
    return std::string_view::npos;
}

// Appends the text of the named reference `name` (HTML's names; "nbsp" is
// read as a plain space). False for a name outside the table.
bool kxParserAppendNamedReference(std::string_view name, std::string& out) {
    if (name == "nbsp") {
        out += ' ';
        return true;
    }
    const char32_t cp = KXHTMLEntityCodePoint(name);
    if (!cp) return false;
    core::text::appendUtf8(out, cp);
    return true;
}

// Whether XML lets a document carry the code point.
bool kxParserIsXMLCharacter(uint32_t cp) {
    return cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp <= 0xD7FF) || (cp >= 0xE000 && cp <= 0xFFFD) ||
           (cp >= 0x10000 && cp <= 0x10FFFF);
}

// The code point of a numeric reference's name ("#65", "#x41"); 0x110000 when
// the name is not one (no digits, other characters, too large).
uint32_t kxParserNumericReference(std::string_view name, bool upperX) {
    if (name.size() < 2 || name[0] != '#') return 0x110000;
    const bool hex = name[1] == 'x' || (upperX && name[1] == 'X');
    const std::string_view digits = name.substr(hex ? 2 : 1);
    uint32_t cp = 0;
    const auto r = std::from_chars(digits.data(), digits.data() + digits.size(), cp, hex ? 16 : 10);
    if (digits.empty() || r.ec != std::errc() || r.ptr != digits.data() + digits.size() || cp > 0x10FFFF)
        return 0x110000;
    return cp;
}

// The length of a reference at `i` ("&...;") decoded into `out`; 0 when it is
// not one this reader knows (the "&" is then kept).
size_t kxParserDecodeReference(std::string_view s, size_t i, std::string& out) {
    const size_t semi = s.find(';', i);
    if (semi == std::string_view::npos || semi - i > 12) return 0;
    const std::string_view name = s.substr(i + 1, semi - i - 1);
    if (name.size() > 1 && name[0] == '#') {
        const uint32_t cp = kxParserNumericReference(name, true);
        if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000)) return 0;
        core::text::appendUtf8(out, cp);
        return semi - i + 1;
    }
    return kxParserAppendNamedReference(name, out) ? semi - i + 1 : 0;
}

// Whether the XML reader would hand `s` back unchanged as the character
// data of one element: no markup or entity, no carriage return (the reader
// turns it into a newline), no "]]>" (an error), and only well-formed UTF-8
// of characters XML allows.
bool kxParserIsPlainCharacterData(std::string_view s) {
    if (s.find_first_of("<&\r") != std::string_view::npos || s.find("]]>") != std::string_view::npos) return false;
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            if (c < 0x20 && c != '\t' && c != '\n') return false;
            ++i;
            continue;
        }
        const size_t n = c >= 0xC2 && c <= 0xDF ? 2 : (c >> 4) == 0xE ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
        if (n == 0 || i + n > s.size()) return false;
        char32_t cp = n == 2 ? c & 0x1F : n == 3 ? c & 0x0F : c & 0x07;
        for (size_t k = 1; k < n; ++k) {
            const unsigned char b = static_cast<unsigned char>(s[i + k]);
            if ((b & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (b & 0x3F);
        }
        const char32_t least = n == 2 ? 0x80 : n == 3 ? 0x800 : 0x10000;
        if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF) || cp == 0xFFFE || cp == 0xFFFF)
            return false;
        i += n;
    }
    return true;
}

// Tags with more attributes than this are left to the XML reader.
constexpr size_t kKXParserSimpleAttributes = 16;

// Appends to `out` the text the XML reader makes of `raw`: character data
// (as kxParserIsPlainCharacterData takes it) with references to HTML's named
// entities (XML's own among them; "nbsp" is a space, as the reader is told)
// and to characters XML allows, by number. False for anything else.
bool kxParserReadCharacterData(std::string_view raw, std::string& out) {
    size_t pos = 0;
    while (pos <= raw.size()) {
        const size_t amp = raw.find('&', pos);
        const std::string_view piece = raw.substr(pos, amp == std::string_view::npos ? std::string_view::npos : amp - pos);
        if (!kxParserIsPlainCharacterData(piece)) return false;
        out.append(piece);
        if (amp == std::string_view::npos) return true;
        const size_t semi = raw.find(';', amp + 1);
        if (semi == std::string_view::npos || semi - amp > 12) return false;
        const std::string_view name = raw.substr(amp + 1, semi - amp - 1);
        if (!kxParserAppendNamedReference(name, out)) {
            const uint32_t cp = kxParserNumericReference(name, false);
            if (!kxParserIsXMLCharacter(cp)) return false;
            core::text::appendUtf8(out, cp);
        }
        pos = semi + 1;
    }
    return true;
}

// The named references of `text` that the XML reader does not know by
// itself (HTML's names but XML's five), name to replacement text, each once.
std::vector<std::pair<std::string, std::string>> kxParserEntitiesUsed(std::string_view text) {
    std::vector<std::pair<std::string, std::string>> used;
    for (size_t amp = text.find('&'); amp != std::string_view::npos; amp = text.find('&', amp + 1)) {
        size_t end = amp + 1;
        while (end < text.size() && end - amp <= 12 && std::isalnum(static_cast<unsigned char>(text[end]))) ++end;
        if (end >= text.size() || text[end] != ';' || end == amp + 1) continue;
        const std::string_view name = text.substr(amp + 1, end - amp - 1);
        if (name == "amp" || name == "lt" || name == "gt" || name == "quot" || name == "apos") continue;
        if (std::any_of(used.begin(), used.end(), [&](const auto& u) { return u.first == name; })) continue;
        std::string replacement;
        if (kxParserAppendNamedReference(name, replacement))
            used.emplace_back(std::string(name), std::move(replacement));
    }
    return used;
}

}  // namespace

// ---------------------------------------------------------------- events

struct KXStyledTextParser::Handler : xml::Handler {
    KXStyledTextParser& owner;
    explicit Handler(KXStyledTextParser& o) : owner(o) {}
    void startElement(xml::Parser&, std::string_view name, const xml::Attributes& attributes) override {
        owner.startElement(name, attributes);
    }
    void endElement(xml::Parser&, std::string_view name) override { owner.endElement(name); }
    void characters(xml::Parser&, std::string_view text) override { owner.chars_.append(text); }
};

KXStyledTextParser::KXStyledTextParser() = default;

KXStyledTextParser::~KXStyledTextParser() {
    if (arena_) arena_->release();
}

void KXStyledTextParser::setRootNode(KXStyledNodePtr node) {
    rootNode_ = std::move(node);
    lastNode_ = KXStyledNode::findLastSibling(rootNode_.get());
}

void KXStyledTextParser::parseXHTML(std::string_view markup) {
    fellBack_ = false;
    mended_ = false;
    if (markup.empty() || readWellFormed(markup)) return;

    // Not well formed (an element left open, a line break without its slash,
    // a stray end tag, a bare "&"): read it as a browser would, closing and
    // dropping what it must, rather than lose the styles of the whole text.
    mended_ = true;
    if (const auto mended = mendMarkup(markup)) {
        if (mended->empty() || readWellFormed(*mended)) return;
    }
    // Nested too deep even so: show the text, not an empty post.
    mended_ = false;
    fellBack_ = true;
    parseText(plainTextOfMarkup(markup));
}

bool KXStyledTextParser::readWellFormed(std::string_view text) {
    // Text without markup is its own character data, and simple markup is
    // read here: no need for the XML reader.
    if (kxParserIsPlainCharacterData(text)) {
        parseText(text);
        return true;
    }
    switch (parseSimpleMarkup(text)) {
    case SimpleReading::Read:
        return true;
    case SimpleReading::NotWellFormed:
        return false;  // the XML reader would stop there too
    case SimpleReading::LeftToReader:
        break;
    }

    // Parse into a tree of our own first, so that a failure leaves the parser
    // as it was before this call.
    KXStyledNodePtr savedRoot = rootNode_;
    KXStyledNode* savedLast = lastNode_;

    xml::Options options;
    options.namedEntities = kxParserEntitiesUsed(text);
    options.maxDepth = kMaxDepth + 1;  // the wrapper counts too
    xml::Parser parser(options);
    Handler handler(*this);
    parser.setHandler(&handler);
    std::string wrapped;
    wrapped.reserve(text.size() + 7);
    wrapped.append("<x>").append(text).append("</x>");
    const core::Status status = parser.parse(wrapped);
    chars_.clear();
    stack_.clear();
    madeNode_.clear();
    topElement_ = nullptr;
    if (status.ok()) return true;

    if (savedRoot) {
        if (savedLast) savedLast->setNextSibling(nullptr);
        rootNode_ = std::move(savedRoot);
        lastNode_ = savedLast;
    } else {
        rootNode_.reset();
        lastNode_ = nullptr;
    }
    return false;
}

// Markup of character data (as kxParserIsPlainCharacterData takes it) and
// tags whose names are ASCII letters and digits, with attributes of such
// names whose quoted values are character data without blanks other than
// spaces, well formed and nested less than kMaxDepth deep, gives the
// elements and the text the XML reader would report for it. Nothing is read
// from any other markup: it is left to the reader, or, when it is simple up
// to an end tag that closes no open element or up to its end with elements
// open, not well formed (the reader would fail on it as well).
KXStyledTextParser::SimpleReading KXStyledTextParser::parseSimpleMarkup(std::string_view s) {
    // The markup is checked whole before any node is made (a failure leaves
    // nothing made), keeping only views into it: a tag costs no allocation
    // here, and its text and values are decoded again as the nodes are made.
    struct Tag {
        std::string_view textBefore;  // the character data before the tag, as written
        std::string_view name;
        uint32_t firstAttribute, attributeCount;  // in `attributes`
        bool closing, empty;
    };
    struct Attribute {
        std::string_view key, raw;  // the value as written, between its quotes
    };
    auto isLetter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\n'; };
    std::vector<Tag> tags;
    std::vector<Attribute> attributes;
    std::vector<std::string_view> open;
    std::string_view tail;  // the character data after the last tag, as written
    std::string decoded;    // scratch: character data read to check it
    auto readable = [&decoded](std::string_view raw) {
        decoded.clear();
        return kxParserReadCharacterData(raw, decoded);
    };
    size_t pos = 0;
    while (pos < s.size()) {
        const size_t lt = s.find('<', pos);
        const size_t stop = lt == std::string_view::npos ? s.size() : lt;
        const std::string_view text = s.substr(pos, stop - pos);
        if (!readable(text)) return SimpleReading::LeftToReader;
        if (lt == std::string_view::npos) {
            tail = text;
            break;
        }
        Tag tag{text, {}, static_cast<uint32_t>(attributes.size()), 0, false, false};
        size_t i = lt + 1;
        if (i < s.size() && s[i] == '/') {
            tag.closing = true;
            ++i;
        }
        // A name of letters and digits starting with a letter, from i.
        auto name = [&]() -> std::string_view {
            const size_t from = i;
            if (i >= s.size() || !isLetter(s[i])) return {};
            while (i < s.size() && (isLetter(s[i]) || isDigit(s[i]))) ++i;
            return s.substr(from, i - from);
        };
        tag.name = name();
        if (tag.name.empty()) return SimpleReading::LeftToReader;
        for (;;) {
            const size_t blanks = i;
            while (i < s.size() && isBlank(s[i])) ++i;
            if (tag.closing || i >= s.size() || !isLetter(s[i])) break;
            if (i == blanks) return SimpleReading::LeftToReader;  // attributes are set apart by blanks
            const std::string_view key = name();
            while (i < s.size() && isBlank(s[i])) ++i;
            if (i >= s.size() || s[i] != '=') return SimpleReading::LeftToReader;
            ++i;
            while (i < s.size() && isBlank(s[i])) ++i;
            if (i >= s.size() || (s[i] != '"' && s[i] != '\'')) return SimpleReading::LeftToReader;
            const size_t close = s.find(s[i], i + 1);
            if (close == std::string_view::npos) return SimpleReading::LeftToReader;
            const std::string_view raw = s.substr(i + 1, close - i - 1);
            // The reader turns tabs and line ends in values into spaces.
            if (raw.find_first_of("\t\n") != std::string_view::npos || !readable(raw))
                return SimpleReading::LeftToReader;
            // Many attributes are left to the reader, which finds repeated
            // names without comparing every pair.
            if (tag.attributeCount >= kKXParserSimpleAttributes) return SimpleReading::LeftToReader;
            for (size_t k = tag.firstAttribute; k < attributes.size(); ++k)
                if (attributes[k].key == key) return SimpleReading::LeftToReader;
            attributes.push_back({key, raw});
            ++tag.attributeCount;
            i = close + 1;
        }
        if (!tag.closing && i < s.size() && s[i] == '/') {
            tag.empty = true;
            ++i;
        }
        if (i >= s.size() || s[i] != '>') return SimpleReading::LeftToReader;
        if (tag.closing) {
            if (open.empty() || open.back() != tag.name) return SimpleReading::NotWellFormed;
            open.pop_back();
        } else if (!tag.empty) {
            open.push_back(tag.name);
            if (open.size() >= kMaxDepth) return SimpleReading::LeftToReader;
        }
        pos = i + 1;
        tags.push_back(tag);
    }
    if (!open.empty()) return SimpleReading::NotWellFormed;

    // Checked above: each text and value reads.
    auto appendText = [](std::string_view raw, std::string& out) {
        if (raw.find('&') == std::string_view::npos) out.append(raw);
        else kxParserReadCharacterData(raw, out);
    };
    xml::Attributes values;  // reused from tag to tag, its strings with it
    for (const Tag& tag : tags) {
        appendText(tag.textBefore, chars_);
        if (tag.closing) {
            endElement(tag.name);
            continue;
        }
        values.resize(tag.attributeCount);
        for (uint32_t k = 0; k < tag.attributeCount; ++k) {
            const Attribute& a = attributes[tag.firstAttribute + k];
            values[k].first.assign(a.key);
            values[k].second.clear();
            appendText(a.raw, values[k].second);
        }
        startElement(tag.name, values);
        if (tag.empty) endElement(tag.name);
    }
    appendText(tail, chars_);
    flushCharacters();
    stack_.clear();
    madeNode_.clear();
    topElement_ = nullptr;
    return SimpleReading::Read;
}

namespace {

// HTML's void elements: they never have content or an end tag.
bool kxParserIsVoidElement(std::string_view lowerName) {
    static constexpr std::string_view kVoid[] = {"area", "base",  "br",   "col",    "embed", "hr",  "img",
                                                 "input", "link", "meta", "param", "source", "track", "wbr"};
    return std::find(std::begin(kVoid), std::end(kVoid), lowerName) != std::end(kVoid);
}

bool kxParserIsTagBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

bool kxParserIsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// A character that may follow the first one of an XML name (ASCII only).
bool kxParserIsNameChar(char c) {
    return kxParserIsAsciiLetter(c) || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.' || c == ':';
}

// A name XML reads: a letter, "_" or ":" and then name characters.
bool kxParserIsXMLName(std::string_view s) {
    if (s.empty() || !(kxParserIsAsciiLetter(s[0]) || s[0] == '_' || s[0] == ':')) return false;
    return std::all_of(s.begin() + 1, s.end(), kxParserIsNameChar);
}

std::string kxParserLower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Writes markup that XML reads, piece by piece, from text read the way a
// browser reads it.
class KXMarkupMender {
public:
    explicit KXMarkupMender(std::string_view s) : s_(s) { out_.reserve(s.size() + 16); }

    std::optional<std::string> run() {
        while (i_ < s_.size()) {
            const char c = s_[i_];
            if (c == '<') {
                if (!tag()) {
                    out_ += "&lt;";
                    ++i_;
                }
                if (tooDeep_) return std::nullopt;
            } else if (c == '&') {
                reference(out_, false);
            } else if (c == '>') {
                out_ += "&gt;";  // "]]>" may not stand in text
                ++i_;
            } else {
                character(out_, false);
            }
        }
        // Close what is still open, innermost first.
        while (!open_.empty()) closeTop();
        return std::move(out_);
    }

private:
    struct Open {
        std::string name;   // as written
        std::string lower;  // for matching end tags
    };
    static constexpr size_t kMaxAttributes = 32;

    bool startsWith(std::string_view prefix) const { return s_.substr(i_).starts_with(prefix); }

    // One character of text or of an attribute value, as XML may carry it:
    // broken UTF-8 and characters XML refuses become U+FFFD.
    void character(std::string& out, bool inValue) {
        const size_t at = i_;
        const char32_t cp = core::text::decodeAt(s_, i_);
        if (inValue && (cp == '\t' || cp == '\n' || cp == '\r')) {
            out += ' ';  // as XML reads blanks in values
            return;
        }
        if (!kxParserIsXMLCharacter(cp) || cp == core::text::kReplacementCharacter) {
            core::text::appendUtf8(out, core::text::kReplacementCharacter);
            return;
        }
        if (cp == '<') out += "&lt;";
        else if (cp == '&') out += "&amp;";
        else if (cp == '"' && inValue) out += "&quot;";
        else out.append(s_.substr(at, i_ - at));
    }

    // A reference at i_: a known one is written as text (numbers as numeric
    // references, so that a carriage return stays one); anything else keeps
    // its "&" as text.
    void reference(std::string& out, bool inValue) {
        size_t end = i_ + 1;
        if (end < s_.size() && s_[end] == '#') ++end;
        while (end < s_.size() && end - i_ <= 32 && std::isalnum(static_cast<unsigned char>(s_[end]))) ++end;
        if (end < s_.size() && s_[end] == ';' && end > i_ + 1) {
            const std::string_view name = s_.substr(i_ + 1, end - i_ - 1);
            std::string text;
            if (name[0] == '#') {
                uint32_t cp = kxParserNumericReference(name, true);
                if (cp != 0x110000) {
                    if (!kxParserIsXMLCharacter(cp)) cp = core::text::kReplacementCharacter;
                    out += "&#" + std::to_string(cp) + ";";
                    i_ = end + 1;
                    return;
                }
            } else if (kxParserAppendNamedReference(name, text)) {
                std::string_view rest = text;
                size_t k = 0;
                while (k < rest.size()) {
                    const char ch = rest[k++];
                    if (ch == '<') out += "&lt;";
                    else if (ch == '&') out += "&amp;";
                    else if (ch == '>') out += "&gt;";
                    else if (ch == '"' && inValue) out += "&quot;";
                    else out += ch;
                }
                i_ = end + 1;
                return;
            }
        }
        out += "&amp;";
        ++i_;
    }

    // A tag (or comment, section, declaration) at i_: true when it was read
    // and i_ moved past it; false when the "<" is text.
    bool tag() {
        if (startsWith("<!--")) {
            const size_t end = s_.find("-->", i_ + 4);
            i_ = end == std::string_view::npos ? s_.size() : end + 3;
            return true;
        }
        if (startsWith("<![CDATA[")) {
            const size_t end = s_.find("]]>", i_ + 9);
            const size_t stop = end == std::string_view::npos ? s_.size() : end;
            i_ += 9;
            while (i_ < stop) {
                if (s_[i_] == '>') {
                    out_ += "&gt;";
                    ++i_;
                } else {
                    character(out_, false);
                }
            }
            i_ = end == std::string_view::npos ? s_.size() : end + 3;
            return true;
        }
        if (startsWith("<!") || startsWith("<?")) {  // declarations and processing instructions
            const size_t end = s_.find('>', i_ + 2);
            i_ = end == std::string_view::npos ? s_.size() : end + 1;
            return true;
        }
        if (startsWith("</")) return endTag();
        return startTag();
    }

    // The name at j (a letter, then name characters); empty when there is none.
    std::string_view nameAt(size_t& j) const {
        const size_t from = j;
        if (j >= s_.size() || !kxParserIsAsciiLetter(s_[j])) return {};
        while (j < s_.size() && kxParserIsNameChar(s_[j])) ++j;
        return s_.substr(from, j - from);
    }

    bool endTag() {
        size_t j = i_ + 2;
        if (j < s_.size() && s_[j] == '>') {  // "</>" says nothing
            i_ = j + 1;
            return true;
        }
        const std::string_view name = nameAt(j);
        if (name.empty() || (j < s_.size() && !kxParserIsTagBlank(s_[j]) && s_[j] != '>' && s_[j] != '/')) return false;
        const size_t end = nextTagEnd(j);
        if (end == std::string_view::npos) return false;
        i_ = end + 1;
        const std::string lower = kxParserLower(name);
        if (kxParserIsVoidElement(lower)) return true;
        // The end of an open element closes it and whatever opened inside it;
        // an end tag that matches nothing open is dropped.
        for (size_t k = open_.size(); k-- > 0;) {
            if (open_[k].lower != lower) continue;
            while (open_.size() > k) closeTop();
            break;
        }
        return true;
    }

    bool startTag() {
        // A "<" with no ">" after it starts no tag; nor does one once cut-off
        // tags have cost as much reading as the text is long several times.
        if (nextTagEnd(i_) == std::string_view::npos || failedReading_ > 8 * s_.size() + 4096) return false;
        size_t j = i_ + 1;
        const std::string_view name = nameAt(j);
        if (name.empty() || (j < s_.size() && !kxParserIsTagBlank(s_[j]) && s_[j] != '>' && s_[j] != '/')) return false;
        auto cutOff = [&] {
            failedReading_ += s_.size() - i_;
            return false;  // the "<" is text
        };
        std::string written = "<" + std::string(name);
        std::vector<std::string_view> keys;
        bool selfClosing = false;
        for (;;) {
            while (j < s_.size() && (kxParserIsTagBlank(s_[j]) || s_[j] == '/')) {
                selfClosing = s_[j] == '/';
                ++j;
            }
            if (j >= s_.size()) return cutOff();
            if (s_[j] == '>') break;
            selfClosing = false;
            // An attribute: a name, then maybe "=" and a value, quoted or not.
            const size_t keyFrom = j;
            while (j < s_.size() && !kxParserIsTagBlank(s_[j]) && s_[j] != '/' && s_[j] != '>' &&
                   (s_[j] != '=' || j == keyFrom))
                ++j;
            const std::string_view key = s_.substr(keyFrom, j - keyFrom);
            size_t k = j;
            while (k < s_.size() && kxParserIsTagBlank(s_[k])) ++k;
            std::string_view raw;
            if (k < s_.size() && s_[k] == '=') {
                ++k;
                while (k < s_.size() && kxParserIsTagBlank(s_[k])) ++k;
                if (k >= s_.size()) return cutOff();
                if (s_[k] == '"' || s_[k] == '\'') {
                    const size_t close = s_.find(s_[k], k + 1);
                    if (close == std::string_view::npos) return cutOff();
                    raw = s_.substr(k + 1, close - k - 1);
                    j = close + 1;
                } else {
                    const size_t from = k;
                    while (k < s_.size() && !kxParserIsTagBlank(s_[k]) && s_[k] != '>') ++k;
                    raw = s_.substr(from, k - from);
                    j = k;
                }
            }
            // XML takes each name once, and only names it can read.
            if (!kxParserIsXMLName(key) || keys.size() >= kMaxAttributes ||
                std::find(keys.begin(), keys.end(), key) != keys.end())
                continue;
            keys.push_back(key);
            written.append(" ").append(key).append("=\"").append(value(raw)).append("\"");
        }
        i_ = j + 1;
        const std::string lower = kxParserLower(name);
        if (selfClosing || kxParserIsVoidElement(lower)) {
            out_ += written + "/>";
            return true;
        }
        out_ += written + ">";
        open_.push_back({std::string(name), lower});
        if (open_.size() > KXStyledTextParser::kMaxDepth) tooDeep_ = true;
        return true;
    }

    // Where the first ">" at or after `from` is (npos: none). Positions only
    // grow as the text is read, so every character is searched once.
    size_t nextTagEnd(size_t from) {
        if (!gtKnown_ || (nextGt_ != std::string_view::npos && nextGt_ < from)) {
            nextGt_ = s_.find('>', from);
            gtKnown_ = true;
        }
        return nextGt_;
    }

    // An attribute value as XML carries it between double quotes.
    std::string value(std::string_view raw) {
        KXMarkupMender inner(raw);
        std::string out;
        while (inner.i_ < raw.size()) {
            if (raw[inner.i_] == '&') inner.reference(out, true);
            else inner.character(out, true);
        }
        return out;
    }

    void closeTop() {
        out_ += "</" + open_.back().name + ">";
        open_.pop_back();
    }

    std::string_view s_;
    size_t i_ = 0;
    std::string out_;
    std::vector<Open> open_;
    bool tooDeep_ = false;
    size_t nextGt_ = std::string_view::npos;
    bool gtKnown_ = false;
    size_t failedReading_ = 0;  // characters read by tags that were cut off
};

}  // namespace

std::optional<std::string> KXStyledTextParser::mendMarkup(std::string_view markup) {
    // Control characters go first, as the XML reader's own cleaning drops
    // them before it reads a tag.
    auto control = [](char c) {
        return static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r';
    };
    if (std::none_of(markup.begin(), markup.end(), control)) return KXMarkupMender(markup).run();
    std::string cleaned;
    cleaned.reserve(markup.size());
    std::copy_if(markup.begin(), markup.end(), std::back_inserter(cleaned), [&](char c) { return !control(c); });
    return KXMarkupMender(cleaned).run();
}

std::string KXStyledTextParser::plainTextOfMarkup(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        const char c = s[i];
        if (c == '<') {
            const std::string_view rest = s.substr(i);
            if (rest.starts_with("<!--")) {
                const size_t end = s.find("-->", i + 4);
                i = end == std::string_view::npos ? s.size() : end + 3;
                continue;
            }
            if (rest.starts_with("<![CDATA[")) {
                const size_t end = s.find("]]>", i + 9);
                const size_t stop = end == std::string_view::npos ? s.size() : end;
                out.append(s.substr(i + 9, stop - (i + 9)));
                i = end == std::string_view::npos ? s.size() : end + 3;
                continue;
            }
            const size_t end = s.find('>', i + 1);
            const size_t lt = s.find('<', i + 1);
            if (end != std::string_view::npos && (lt == std::string_view::npos || end < lt)) {
                // A line break tag keeps the words on either side apart.
                std::string_view tag = s.substr(i + 1, end - i - 1);
                while (!tag.empty() && (tag.front() == '/' || std::isspace(static_cast<unsigned char>(tag.front()))))
                    tag.remove_prefix(1);
                if ((tag.size() >= 2 && (tag[0] == 'b' || tag[0] == 'B') && (tag[1] == 'r' || tag[1] == 'R') &&
                     (tag.size() == 2 || !std::isalnum(static_cast<unsigned char>(tag[2])))))
                    out += '\n';
                i = end + 1;
                continue;
            }
        } else if (c == '&') {
            const size_t n = kxParserDecodeReference(s, i, out);
            if (n) {
                i += n;
                continue;
            }
        }
        out += c;
        ++i;
    }
    return out;
}

void KXStyledTextParser::startElement(std::string_view name,
                                      const std::vector<std::pair<std::string, std::string>>& attributes) {
    flushCharacters();
    auto attr = [&](const char* key) -> const std::string* { return xml::findAttribute(attributes, key); };
    auto classOf = [&](KXStyledElement& e) {
        if (const auto* v = attr("class")) e.setClassName(*v);
    };
    std::shared_ptr<KXStyledElement> e;
    const KXParserTag tag = kxParserTagFor(name);
    switch (tag) {
    case KXParserTag::None:
        madeNode_.push_back(false);
        return;
    case KXParserTag::Span:
        e = make<KXStyledInline>();
        classOf(*e);
        break;
    case KXParserTag::Br:
        e = make<KXStyledLineBreakNode>();
        classOf(*e);
        break;
    case KXParserTag::Block:
        e = make<KXStyledBlock>();
        classOf(*e);
        break;
    case KXParserTag::Bold:
        e = make<KXStyledBoldNode>();
        break;
    case KXParserTag::Italic:
        e = make<KXStyledItalicNode>();
        break;
    case KXParserTag::Link:
    case KXParserTag::Email: {
        // An anchor without an address (a name target of the forum's HTML)
        // is no link, nor is HTML's emphasis (em without an address) a mail
        // link: their text flows on as it is.
        const bool mail = tag == KXParserTag::Email;
        const auto* address = attr(mail ? "email" : "href");
        if (!address || address->empty()) {
            madeNode_.push_back(false);
            return;
        }
        std::shared_ptr<KXStyledLinkNode> link;
        if (mail) link = make<KXStyledEmailNode>();
        else link = make<KXStyledLinkNode>();
        link->setURL(*address);
        e = link;
        break;
    }
    case KXParserTag::Button: {
        auto button = make<KXStyledButtonNode>();
        if (const auto* v = attr("href")) button->setURL(*v);
        e = button;
        break;
    }
    case KXParserTag::Image: {
        auto image = make<KXStyledImageNode>();
        classOf(*image);
        if (const auto* v = attr("src")) {
            // A text of smilies names the same few pictures over and over.
            if (lastImage_ && lastImage_->URL() == *v) image->setURLAs(*lastImage_);
            else image->setURL(*v);
            lastImage_ = image;
        }
        if (const auto* v = attr("width")) image->setWidth(kxParserLeadingNumber(*v));
        if (const auto* v = attr("height")) image->setHeight(kxParserLeadingNumber(*v));
        e = image;
        break;
    }
    case KXParserTag::UserName:
    case KXParserTag::Post:
    case KXParserTag::Topic: {
        auto ref = make<KXStyledDashboardNode>();
        ref->setURL(tag == KXParserTag::UserName ? KXStyledDashboardNode::kUserNameMarker
                    : tag == KXParserTag::Post   ? KXStyledDashboardNode::kPostMarker
                                                 : KXStyledDashboardNode::kTopicMarker);
        if (tag != KXParserTag::UserName)
            if (const auto* v = attr("id")) ref->setTheID(*v);
        e = ref;
        break;
    }
    }
    madeNode_.push_back(true);
    pushNode(std::move(e));
}

void KXStyledTextParser::endElement(std::string_view) {
    flushCharacters();
    // Both readers hand over well-formed markup only: this end closes the
    // element of the last start that is still open.
    if (madeNode_.empty()) return;
    const bool made = madeNode_.back();
    madeNode_.pop_back();
    if (made) popNode();
}

// ---------------------------------------------------------------- building

void KXStyledTextParser::addNode(KXStyledNodePtr node) {
    if (!rootNode_) {
        lastNode_ = node.get();
        rootNode_ = std::move(node);
        return;
    }
    if (topElement_) {
        topElement_->addChild(std::move(node));
    } else {
        KXStyledNode* n = node.get();
        lastNode_->setNextSibling(std::move(node));
        lastNode_ = n;
    }
}

void KXStyledTextParser::pushNode(std::shared_ptr<KXStyledElement> element) {
    KXStyledElement* e = element.get();
    addNode(std::move(element));
    stack_.push_back(e);
    topElement_ = e;
}

void KXStyledTextParser::popNode() {
    if (stack_.empty()) return;
    stack_.pop_back();
    topElement_ = stack_.empty() ? nullptr : stack_.back();
}

void KXStyledTextParser::flushCharacters() {
    if (chars_.empty()) return;
    parseText(chars_);
    chars_.clear();  // keeps its room for the next text
}

void KXStyledTextParser::parseText(std::string_view text) {
    if (!parseLineBreaks_) {
        if (parseURLs_)
            splitURLs(text);
        else if (!text.empty())
            addNode(make<KXStyledTextNode>(std::string(text)));
        return;
    }
    size_t start = 0;
    for (size_t i = 0; i < text.size();) {
        const size_t n = kxParserNewlineAt(text, i);
        if (!n) {
            ++i;
            continue;
        }
        splitURLs(text.substr(start, i - start));
        addNode(make<KXStyledLineBreakNode>());
        i += n;
        start = i;
    }
    splitURLs(text.substr(start));
}

void KXStyledTextParser::splitURLs(std::string_view text) {
    size_t p = 0;
    while (p < text.size()) {
        const size_t at = parseURLs_ ? kxParserFindAddress(text, p) : std::string_view::npos;
        if (at == std::string_view::npos) {
            addNode(make<KXStyledTextNode>(std::string(text.substr(p))));
            return;
        }
        if (at > p) addNode(make<KXStyledTextNode>(std::string(text.substr(p, at - p))));
        const size_t blank = text.find(' ', at);
        const size_t end = blank == std::string_view::npos ? text.size() : blank;
        const std::string address(text.substr(at, end - at));
        addNode(make<KXStyledLinkNode>(address, address, nullptr));
        if (blank == std::string_view::npos) return;
        p = blank;
    }
}
