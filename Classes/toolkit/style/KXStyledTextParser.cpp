#include "toolkit/style/KXStyledTextParser.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>

#include "core/Text.h"
#include "xml/XmlParser.h"

namespace {

enum class KXParserTag { None, Span, Br, Block, Bold, Italic, Link, Button, Image, UserName, Post, Topic, Email };

KXParserTag kxParserTagFor(std::string_view name) {
    std::string lower(name);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    static const std::pair<const char*, KXParserTag> table[] = {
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

// The length of a reference at `i` ("&...;") decoded into `out`; 0 when it is
// not one this reader knows (the "&" is then kept).
size_t kxParserDecodeReference(std::string_view s, size_t i, std::string& out) {
    const size_t semi = s.find(';', i);
    if (semi == std::string_view::npos || semi - i > 12) return 0;
    const std::string_view name = s.substr(i + 1, semi - i - 1);
    if (name.size() > 1 && name[0] == '#') {
        uint32_t cp = 0;
        const bool hex = name[1] == 'x' || name[1] == 'X';
        const std::string_view digits = name.substr(hex ? 2 : 1);
        const auto r = std::from_chars(digits.data(), digits.data() + digits.size(), cp, hex ? 16 : 10);
        if (digits.empty() || r.ec != std::errc() || r.ptr != digits.data() + digits.size()) return 0;
        if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000)) return 0;
        core::text::appendUtf8(out, cp);
        return semi - i + 1;
    }
    for (const auto& [n, v] : KXStyledTextParser::namedEntities()) {
        if (name == n) {
            out += v;
            return semi - i + 1;
        }
    }
    static const std::pair<const char*, const char*> predefined[] = {
        {"amp", "&"}, {"lt", "<"}, {"gt", ">"}, {"quot", "\""}, {"apos", "'"}};
    for (const auto& [n, v] : predefined) {
        if (name == n) {
            out += v;
            return semi - i + 1;
        }
    }
    return 0;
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
// (as kxParserIsPlainCharacterData takes it) with references to the
// predefined entities, to "nbsp" (a space, as the reader is told) and to
// characters XML allows, by number. False for anything else.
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
        static const std::pair<std::string_view, std::string_view> kNamed[] = {
            {"amp", "&"}, {"lt", "<"}, {"gt", ">"}, {"quot", "\""}, {"apos", "'"}, {"nbsp", " "}};
        bool known = false;
        for (const auto& [n, text] : kNamed) {
            if (name == n) {
                out.append(text);
                known = true;
                break;
            }
        }
        if (!known) {
            if (name.size() < 2 || name[0] != '#') return false;
            const bool hex = name[1] == 'x';
            const std::string_view digits = name.substr(hex ? 2 : 1);
            uint32_t cp = 0;
            const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), cp, hex ? 16 : 10);
            if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size()) return false;
            const bool allowed = cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp <= 0xD7FF) ||
                                 (cp >= 0xE000 && cp <= 0xFFFD) || (cp >= 0x10000 && cp <= 0x10FFFF);
            if (!allowed) return false;
            if (cp < 0x80) {
                out += char(cp);
            } else if (cp < 0x800) {
                out += char(0xC0 | (cp >> 6));
                out += char(0x80 | (cp & 0x3F));
            } else if (cp < 0x10000) {
                out += char(0xE0 | (cp >> 12));
                out += char(0x80 | ((cp >> 6) & 0x3F));
                out += char(0x80 | (cp & 0x3F));
            } else {
                out += char(0xF0 | (cp >> 18));
                out += char(0x80 | ((cp >> 12) & 0x3F));
                out += char(0x80 | ((cp >> 6) & 0x3F));
                out += char(0x80 | (cp & 0x3F));
            }
        }
        pos = semi + 1;
    }
    return true;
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
KXStyledTextParser::~KXStyledTextParser() = default;

const std::vector<std::pair<std::string, std::string>>& KXStyledTextParser::namedEntities() {
    // amp, quot, lt and gt are XML's own; nbsp is read as a plain space.
    static const std::vector<std::pair<std::string, std::string>> table = {{"nbsp", " "}};
    return table;
}

void KXStyledTextParser::setRootNode(KXStyledNodePtr node) {
    rootNode_ = std::move(node);
    lastNode_ = KXStyledNode::findLastSibling(rootNode_.get());
}

void KXStyledTextParser::parseXHTML(std::string_view markup) {
    fellBack_ = false;
    std::string text(markup);
    // A stray end tag of a span (one before any span with a class opens) is
    // taken for junk, and with it every span end tag.
    const size_t firstEnd = text.find("</span>");
    if (firstEnd != std::string::npos) {
        const size_t firstStart = text.find("<span class=");
        if (firstStart == std::string::npos || firstEnd < firstStart) {
            std::string cleaned;
            cleaned.reserve(text.size());
            size_t pos = 0;
            for (size_t at = text.find("</span>"); at != std::string::npos; at = text.find("</span>", pos)) {
                cleaned.append(text, pos, at - pos);
                pos = at + 7;
            }
            cleaned.append(text, pos, std::string::npos);
            text = std::move(cleaned);
        }
    }
    if (text.empty()) return;

    // Text without markup is its own character data, and simple markup is
    // read here: no need for the XML reader.
    if (kxParserIsPlainCharacterData(text)) {
        parseText(text);
        return;
    }
    if (parseSimpleMarkup(text)) return;

    // Parse into a tree of our own first, so that a failure leaves the parser
    // as it was before this call.
    KXStyledNodePtr savedRoot = rootNode_;
    KXStyledNode* savedLast = lastNode_;

    xml::Options options;
    options.namedEntities = namedEntities();
    options.maxDepth = kMaxDepth + 1;  // the wrapper counts too
    xml::Parser parser(options);
    Handler handler(*this);
    parser.setHandler(&handler);
    const core::Status status = parser.parse("<x>" + text + "</x>");
    chars_.clear();
    stack_.clear();
    topElement_ = nullptr;
    if (status.ok()) return;

    // Not well formed: show the text, not an empty post.
    fellBack_ = true;
    if (savedRoot) {
        if (savedLast) savedLast->setNextSibling(nullptr);
        rootNode_ = std::move(savedRoot);
        lastNode_ = savedLast;
    } else {
        rootNode_.reset();
        lastNode_ = nullptr;
    }
    parseText(plainTextOfMarkup(text));
}

// Markup of character data (as kxParserIsPlainCharacterData takes it) and
// tags whose names are ASCII letters and digits, with attributes of such
// names whose quoted values are character data without blanks other than
// spaces, well formed and nested less than kMaxDepth deep, gives the
// elements and the text the XML reader would report for it. False, with
// nothing read, for any other markup: the reader decides about that.
bool KXStyledTextParser::parseSimpleMarkup(std::string_view s) {
    struct Tag {
        std::string textBefore;  // the character data before the tag, read
        size_t end;
        std::string_view name;
        bool closing, empty;
        xml::Attributes attributes;
    };
    auto isLetter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\n'; };
    std::vector<Tag> tags;
    std::vector<std::string_view> open;
    std::string tail;  // the character data after the last tag, read
    size_t pos = 0;
    while (pos < s.size()) {
        const size_t lt = s.find('<', pos);
        const size_t stop = lt == std::string_view::npos ? s.size() : lt;
        std::string text;
        if (!kxParserReadCharacterData(s.substr(pos, stop - pos), text)) return false;
        if (lt == std::string_view::npos) {
            tail = std::move(text);
            break;
        }
        Tag tag{std::move(text), 0, {}, false, false, {}};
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
        if (tag.name.empty()) return false;
        for (;;) {
            const size_t blanks = i;
            while (i < s.size() && isBlank(s[i])) ++i;
            if (tag.closing || i >= s.size() || !isLetter(s[i])) break;
            if (i == blanks) return false;  // attributes are set apart by blanks
            const std::string_view key = name();
            while (i < s.size() && isBlank(s[i])) ++i;
            if (i >= s.size() || s[i] != '=') return false;
            ++i;
            while (i < s.size() && isBlank(s[i])) ++i;
            if (i >= s.size() || (s[i] != '"' && s[i] != '\'')) return false;
            const size_t close = s.find(s[i], i + 1);
            if (close == std::string_view::npos) return false;
            const std::string_view raw = s.substr(i + 1, close - i - 1);
            // The reader turns tabs and line ends in values into spaces.
            std::string value;
            if (raw.find_first_of("\t\n") != std::string_view::npos || !kxParserReadCharacterData(raw, value))
                return false;
            // Many attributes are left to the reader, which finds repeated
            // names without comparing every pair.
            if (tag.attributes.size() >= kKXParserSimpleAttributes) return false;
            for (const auto& [k, v] : tag.attributes)
                if (k == key) return false;
            tag.attributes.emplace_back(std::string(key), std::move(value));
            i = close + 1;
        }
        if (!tag.closing && i < s.size() && s[i] == '/') {
            tag.empty = true;
            ++i;
        }
        if (i >= s.size() || s[i] != '>') return false;
        tag.end = i + 1;
        if (tag.closing) {
            if (open.empty() || open.back() != tag.name) return false;
            open.pop_back();
        } else if (!tag.empty) {
            open.push_back(tag.name);
            if (open.size() >= kMaxDepth) return false;
        }
        pos = tag.end;
        tags.push_back(std::move(tag));
    }
    if (!open.empty()) return false;

    for (const Tag& tag : tags) {
        chars_.append(tag.textBefore);
        if (tag.closing) {
            endElement(tag.name);
        } else {
            startElement(tag.name, tag.attributes);
            if (tag.empty) endElement(tag.name);
        }
    }
    chars_.append(tail);
    flushCharacters();
    stack_.clear();
    topElement_ = nullptr;
    return true;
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
    switch (kxParserTagFor(name)) {
    case KXParserTag::None:
        return;
    case KXParserTag::Span:
        e = std::make_shared<KXStyledInline>();
        classOf(*e);
        break;
    case KXParserTag::Br:
        e = std::make_shared<KXStyledLineBreakNode>();
        classOf(*e);
        break;
    case KXParserTag::Block:
        e = std::make_shared<KXStyledBlock>();
        classOf(*e);
        break;
    case KXParserTag::Bold:
        e = std::make_shared<KXStyledBoldNode>();
        break;
    case KXParserTag::Italic:
        e = std::make_shared<KXStyledItalicNode>();
        break;
    case KXParserTag::Link: {
        auto link = std::make_shared<KXStyledLinkNode>();
        if (const auto* v = attr("href")) link->setURL(*v);
        e = link;
        break;
    }
    case KXParserTag::Button: {
        auto button = std::make_shared<KXStyledButtonNode>();
        if (const auto* v = attr("href")) button->setURL(*v);
        e = button;
        break;
    }
    case KXParserTag::Image: {
        auto image = std::make_shared<KXStyledImageNode>();
        classOf(*image);
        if (const auto* v = attr("src")) image->setURL(*v);
        if (const auto* v = attr("width")) image->setWidth(kxParserLeadingNumber(*v));
        if (const auto* v = attr("height")) image->setHeight(kxParserLeadingNumber(*v));
        e = image;
        break;
    }
    case KXParserTag::UserName:
    case KXParserTag::Post:
    case KXParserTag::Topic: {
        auto ref = std::make_shared<KXStyledDashboardNode>();
        const KXParserTag t = kxParserTagFor(name);
        ref->setURL(t == KXParserTag::UserName ? KXStyledDashboardNode::kUserNameMarker
                    : t == KXParserTag::Post   ? KXStyledDashboardNode::kPostMarker
                                               : KXStyledDashboardNode::kTopicMarker);
        if (t != KXParserTag::UserName)
            if (const auto* v = attr("id")) ref->setTheID(*v);
        e = ref;
        break;
    }
    case KXParserTag::Email: {
        auto mail = std::make_shared<KXStyledEmailNode>();
        if (const auto* v = attr("email")) mail->setURL(*v);
        e = mail;
        break;
    }
    }
    pushNode(std::move(e));
}

void KXStyledTextParser::endElement(std::string_view name) {
    flushCharacters();
    if (kxParserTagFor(name) != KXParserTag::None) popNode();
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
    std::string text = std::move(chars_);
    chars_.clear();
    parseText(text);
}

void KXStyledTextParser::parseText(std::string_view text) {
    if (!parseLineBreaks_) {
        if (parseURLs_)
            splitURLs(text);
        else if (!text.empty())
            addNode(std::make_shared<KXStyledTextNode>(std::string(text)));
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
        addNode(std::make_shared<KXStyledLineBreakNode>());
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
            addNode(std::make_shared<KXStyledTextNode>(std::string(text.substr(p))));
            return;
        }
        if (at > p) addNode(std::make_shared<KXStyledTextNode>(std::string(text.substr(p, at - p))));
        const size_t blank = text.find(' ', at);
        const size_t end = blank == std::string_view::npos ? text.size() : blank;
        const std::string address(text.substr(at, end - at));
        addNode(std::make_shared<KXStyledLinkNode>(address, address, nullptr));
        if (blank == std::string_view::npos) return;
        p = blank;
    }
}
