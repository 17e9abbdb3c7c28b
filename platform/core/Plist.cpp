#include "core/Plist.h"

#include <plist/plist.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/Text.h"

namespace core::plist {

namespace {

// Seconds between 1970-01-01 and 2001-01-01.
constexpr double kEpochDelta = 978307200.0;

Error makeError(ErrorCode code, std::string message) { return Error(kErrorDomain, code, std::move(message)); }

struct NodeDeleter {
    void operator()(void* p) const {
        if (p) plist_free(p);
    }
};
using Node = std::unique_ptr<void, NodeDeleter>;

// ---------------------------------------------------------------- checks before parsing
//
// libplist builds and frees its trees recursively and expands shared objects of
// binary lists, so input is measured first: nesting depth and element count.

bool startsWith(std::string_view s, size_t at, std::string_view prefix) {
    return s.size() - at >= prefix.size() && s.compare(at, prefix.size(), prefix) == 0;
}

std::optional<Error> checkXml(std::string_view s) {
    size_t i = 0;
    int depth = 0;
    size_t elements = 0;
    auto skipTo = [&](size_t from, std::string_view end) -> bool {
        size_t j = s.find(end, from);
        if (j == std::string_view::npos) return false;
        i = j + end.size();
        return true;
    };
    while ((i = s.find('<', i)) != std::string_view::npos) {
        bool ok = true;
        if (startsWith(s, i, "<!--")) ok = skipTo(i + 4, "-->");
        else if (startsWith(s, i, "<![CDATA[")) ok = skipTo(i + 9, "]]>");
        else if (startsWith(s, i, "<?")) ok = skipTo(i + 2, "?>");
        else if (startsWith(s, i, "<!")) ok = skipTo(i + 2, ">");
        else {
            bool closing = i + 1 < s.size() && s[i + 1] == '/';
            size_t nameStart = i + 1 + (closing ? 1 : 0);
            size_t j = nameStart;
            while (j < s.size() && s[j] != '>' && s[j] != '/' && s[j] != ' ' && s[j] != '\t' && s[j] != '\n' &&
                   s[j] != '\r')
                ++j;
            std::string_view name = s.substr(nameStart, j - nameStart);
            // The tag ends at the first '>' outside quotes.
            char quote = 0;
            for (; j < s.size(); ++j) {
                char c = s[j];
                if (quote) {
                    if (c == quote) quote = 0;
                } else if (c == '"' || c == '\'') {
                    quote = c;
                } else if (c == '>') {
                    break;
                }
            }
            if (j >= s.size()) return makeError(kDamaged, "unterminated tag");
            bool selfClosing = !closing && s[j - 1] == '/';
            if (name == "array" || name == "dict") {
                if (closing) {
                    if (depth > 0) --depth;
                } else if (!selfClosing && ++depth > kMaxDepth) {
                    return makeError(kTooDeep, "property list nested too deeply");
                }
            }
            if (!closing && ++elements > kMaxElements) return makeError(kTooLarge, "property list has too many elements");
            i = j + 1;
        }
        if (!ok) return makeError(kDamaged, "unterminated markup");
    }
    return std::nullopt;
}

uint64_t readBigEndian(const unsigned char* p, unsigned size) {
    uint64_t v = 0;
    for (unsigned k = 0; k < size; ++k) v = (v << 8) | p[k];
    return v;
}

// The marker of the object at `off` (below `table`): its type (high nibble),
// its count (the low nibble, or the integer that follows) and where its
// content starts. False when the header runs past the table.
bool objectHeader(const unsigned char* d, uint64_t off, uint64_t table, unsigned& type, uint64_t& count,
                  uint64_t& content) {
    type = d[off] >> 4;
    count = d[off] & 0xF;
    content = off + 1;
    if (count != 0xF) return true;
    if (content >= table || (d[content] >> 4) != 0x1) return false;
    const unsigned size = 1u << (d[content] & 0xF);
    if (size > 8 || table - (content + 1) < size) return false;
    count = readBigEndian(d + content + 1, size);
    content += 1 + size;
    return true;
}

// A dictionary key must be a string without NUL characters: libplist stops
// the program (an assertion) on any other key.
bool usableKey(const unsigned char* d, uint64_t off, uint64_t table) {
    unsigned type = 0;
    uint64_t count = 0, content = 0;
    if (!objectHeader(d, off, table, type, count, content)) return false;
    const uint64_t unit = type == 0x6 ? 2 : 1;  // ASCII and UTF-8 bytes, UTF-16 units
    if ((type != 0x5 && type != 0x6 && type != 0x7) || content > table || count > (table - content) / unit)
        return false;
    for (uint64_t k = 0; k < count; ++k) {
        const unsigned char* c = d + content + k * unit;
        if (c[0] == 0 && (unit == 1 || c[1] == 0)) return false;
    }
    return true;
}

std::optional<Error> checkBinary(std::string_view s) {
    const auto* d = reinterpret_cast<const unsigned char*>(s.data());
    const size_t n = s.size();
    auto damaged = [] { return makeError(kDamaged, "damaged binary property list"); };
    if (n < 8 + 32) return damaged();
    const unsigned char* trailer = d + n - 32;
    unsigned offSize = trailer[6];
    unsigned refSize = trailer[7];
    uint64_t count = readBigEndian(trailer + 8, 8);
    uint64_t top = readBigEndian(trailer + 16, 8);
    uint64_t table = readBigEndian(trailer + 24, 8);
    const uint64_t tableEnd = n - 32;
    if (offSize < 1 || offSize > 8 || refSize < 1 || refSize > 8 || count == 0 || top >= count) return damaged();
    if (table < 8 || table > tableEnd || count > (tableEnd - table) / offSize) return damaged();

    std::vector<std::pair<uint64_t, int>> stack{{top, 1}};
    size_t pushed = 1;
    while (!stack.empty()) {
        auto [index, depth] = stack.back();
        stack.pop_back();
        if (depth > kMaxDepth) return makeError(kTooDeep, "property list nested too deeply");
        uint64_t off = readBigEndian(d + table + index * offSize, offSize);
        if (off < 8 || off >= table) return damaged();
        unsigned type = d[off] >> 4;
        if (type != 0xA && type != 0xC && type != 0xD) continue;
        uint64_t items = 0, p = 0;
        if (!objectHeader(d, off, table, type, items, p)) return damaged();
        const uint64_t keys = type == 0xD ? items : 0;
        if (type == 0xD) {
            if (items > std::numeric_limits<uint64_t>::max() / 2) return damaged();
            items *= 2;
        }
        if (p > table || items > (table - p) / refSize) return damaged();
        for (uint64_t k = 0; k < items; ++k) {
            uint64_t ref = readBigEndian(d + p + k * refSize, refSize);
            if (ref >= count) return damaged();
            if (k < keys) {
                const uint64_t keyOff = readBigEndian(d + table + ref * offSize, offSize);
                if (keyOff < 8 || keyOff >= table || !usableKey(d, keyOff, table)) return damaged();
            }
            if (++pushed > kMaxElements) return makeError(kTooLarge, "property list has too many elements");
            stack.emplace_back(ref, depth + 1);
        }
    }
    return std::nullopt;
}

// ---------------------------------------------------------------- plist → Value

Result<Value> toValue(plist_t node, int depth) {
    if (depth > kMaxDepth) return makeError(kTooDeep, "property list nested too deeply");
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        uint8_t b = 0;
        plist_get_bool_val(node, &b);
        return Value(b != 0);
    }
    case PLIST_UINT: {
        uint64_t u = 0;
        plist_get_uint_val(node, &u);
        return Value(static_cast<int64_t>(u));
    }
    case PLIST_UID: {
        uint64_t u = 0;
        plist_get_uid_val(node, &u);
        return Value(static_cast<int64_t>(u));
    }
    case PLIST_REAL: {
        double r = 0;
        plist_get_real_val(node, &r);
        return Value(r);
    }
    case PLIST_STRING:
    case PLIST_KEY: {
        uint64_t len = 0;
        const char* p = plist_get_string_ptr(node, &len);
        return Value(std::string(p ? p : "", p ? static_cast<size_t>(len) : 0));
    }
    case PLIST_DATE: {
        int32_t sec = 0, usec = 0;
        plist_get_date_val(node, &sec, &usec);
        return Value::date(static_cast<double>(sec) + static_cast<double>(usec) / 1e6 + kEpochDelta);
    }
    case PLIST_DATA: {
        uint64_t len = 0;
        const char* p = plist_get_data_ptr(node, &len);
        return Value::data(Bytes(p ? p : "", p ? static_cast<size_t>(len) : 0));
    }
    case PLIST_ARRAY: {
        uint32_t n = plist_array_get_size(node);
        std::vector<Value> items;
        items.reserve(n);
        for (uint32_t k = 0; k < n; ++k) {
            ZB_TRY(Value item, toValue(plist_array_get_item(node, k), depth + 1));
            items.push_back(std::move(item));
        }
        return Value::array(std::move(items));
    }
    case PLIST_DICT: {
        Value dict = Value::dict();
        plist_dict_iter it = nullptr;
        plist_dict_new_iter(node, &it);
        if (!it) return dict;
        for (;;) {
            char* key = nullptr;
            plist_t child = nullptr;
            plist_dict_next_item(node, it, &key, &child);
            if (!child) {
                std::free(key);
                break;
            }
            std::string k = key ? key : "";
            std::free(key);
            auto v = toValue(child, depth + 1);
            if (!v) {
                std::free(it);
                return v.error();
            }
            dict.set(std::move(k), std::move(v).value());
        }
        std::free(it);
        return dict;
    }
    default:
        return makeError(kDamaged, "unknown property list element");
    }
}

// ---------------------------------------------------------------- Value → plist

plist_t newDate(double since1970) {
    double t = std::round(since1970 - kEpochDelta);
    if (!(t >= std::numeric_limits<int32_t>::min())) t = std::numeric_limits<int32_t>::min();  // NaN too
    if (t > std::numeric_limits<int32_t>::max()) t = std::numeric_limits<int32_t>::max();
    return plist_new_date(static_cast<int32_t>(t), 0);
}

// Whether an XML 1.0 document may hold the character at all (escaped or not).
bool isXmlCharacter(char32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c != 0xFFFE && c != 0xFFFF);
}

// True when every byte is printable ASCII, a tab or a line break: the text
// needs no repair.
bool isPlainText(std::string_view text) {
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 0x80 || (c < 0x20 && c != 0x9 && c != 0xA && c != 0xD)) return false;
    }
    return true;
}

// Calls `valid` with each character's bytes, and `replaced` for each broken
// byte and each character XML cannot hold.
template <typename Valid, typename Replaced>
void walkXmlText(std::string_view text, Valid valid, Replaced replaced) {
    constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
    for (size_t i = 0; i < text.size();) {
        const size_t start = i;
        const char32_t c = text::decodeAt(text, i);
        const std::string_view bytes = text.substr(start, i - start);
        if ((c == text::kReplacementCharacter && bytes != kReplacement) || !isXmlCharacter(c))
            replaced();
        else
            valid(bytes);
    }
}

// Text as a list can hold it. A binary list keeps text as UTF-16 or ASCII (and
// libplist writes bytes that are not UTF-8 as a list it cannot read); an XML
// document must be UTF-8 made only of XML characters. Valid text stays as it
// is; broken bytes and characters XML cannot hold become U+FFFD.
std::string textFor(const std::string& whole, bool binary) {
    if (binary) return !text::isValidUtf8(whole) ? text::sanitizeUtf8(whole) : whole;
    // The list keeps a C string: it ends at the first NUL.
    const std::string_view text = std::string_view(whole).substr(0, whole.find('\0'));
    if (isPlainText(text)) return std::string(text);
    std::string out;
    out.reserve(text.size());
    walkXmlText(
        text, [&](std::string_view bytes) { out += bytes; }, [&] { text::appendUtf8(out, text::kReplacementCharacter); });
    return out;
}

// Null for a nothing (left out by the caller); sets `error` when nesting is too deep.
plist_t toNode(const Value& v, int depth, bool binary, std::optional<Error>& error) {
    if (depth > kMaxDepth) {
        error = makeError(kTooDeep, "value nested too deeply for a property list");
        return nullptr;
    }
    switch (v.type()) {
    case Value::Type::Null:
        return nullptr;
    case Value::Type::Bool:
        return plist_new_bool(v.boolValue() ? 1 : 0);
    case Value::Type::Int:
        return plist_new_uint(static_cast<uint64_t>(v.integerValue()));
    case Value::Type::Double:
        return plist_new_real(v.doubleValue());
    case Value::Type::String:
        return plist_new_string(textFor(v.str(), binary).c_str());
    case Value::Type::Date:
        return newDate(v.dateValue());
    case Value::Type::Data:
        return plist_new_data(v.bytes().data(), v.bytes().size());
    case Value::Type::Array: {
        Node array(plist_new_array());
        for (const Value& item : v.items()) {
            plist_t child = toNode(item, depth + 1, binary, error);
            if (error) return nullptr;
            if (child) plist_array_append_item(array.get(), child);
        }
        return array.release();
    }
    case Value::Type::Dict: {
        Node dict(plist_new_dict());
        for (const auto& [key, value] : v.entries()) {
            plist_t child = toNode(value, depth + 1, binary, error);
            if (error) return nullptr;
            if (child) plist_dict_set_item(dict.get(), textFor(key, binary).c_str(), child);
        }
        return dict.release();
    }
    }
    return nullptr;
}

Result<Node> toRoot(const Value& v, bool binary) {
    if (v.isNull()) return makeError(kNothing, "nothing has no property list form");
    std::optional<Error> error;
    Node root(toNode(v, 1, binary, error));
    if (error) return *error;
    if (!root) return makeError(kNothing, "nothing has no property list form");
    return root;
}

// ---------------------------------------------------------------- measuring

size_t escapedBytes(std::string_view text) { return xmlTextBytes(text); }

// Bytes of one element written at `level` (tabs before it, a line break after
// it), its children not included. An empty container is one element; a full
// one counts its opening and closing lines here.
size_t elementBytes(const Value& v, size_t level) {
    const size_t line = level + 1;  // the tabs and the line break
    switch (v.type()) {
    case Value::Type::Null: return 0;
    case Value::Type::Bool: return line + 8;                 // <false/>
    case Value::Type::Int: return line + 19 + 20;            // <integer>-9223372036854775808</integer>
    case Value::Type::Double: return line + 13 + 32;         // <real>-1.7976931348623157e+308</real>
    case Value::Type::Date: return line + 13 + 24;           // <date>2069-01-19T03:14:07Z</date>
    case Value::Type::String: return line + 17 + escapedBytes(v.str());
    case Value::Type::Data: {
        // Base64 in lines of 76 - 8 t characters, each after t tabs (t: the
        // level, at most 8), between an opening and a closing line.
        const size_t b64 = (v.bytes().size() + 2) / 3 * 4;
        const size_t tabs = std::min<size_t>(level, 8);
        const size_t width = 76 - 8 * tabs;
        const size_t lines = (b64 + width - 1) / width;
        return 2 * line + 13 + b64 + lines * (tabs + 1);
    }
    case Value::Type::Array: return v.empty() ? line + 8 : 2 * line + 15;  // <array/> or <array> </array>
    case Value::Type::Dict: return v.empty() ? line + 7 : 2 * line + 13;   // <dict/> or <dict> </dict>
    }
    return 0;
}

}  // namespace

Extent measure(const Value& value, const ExtentLimits& limits, size_t level) {
    Extent e;
    if (level == 0) e.xmlBytes = kXmlDocumentBytes;
    // Containers still being walked: the container, the next child, its level.
    struct Frame {
        const Value* container;
        size_t next;
        size_t level;
    };
    std::vector<Frame> stack;
    auto visit = [&](const Value& v, size_t at, size_t depth) {
        if (v.isNull()) return;
        e.xmlBytes += elementBytes(v, at);
        ++e.elements;
        if ((v.isArray() || v.isDict()) && !v.empty()) {
            e.depth = std::max(e.depth, depth);
            stack.push_back(Frame{&v, 0, at});
        } else if (v.isArray() || v.isDict()) {
            e.depth = std::max(e.depth, depth);
        }
    };
    auto over = [&] {
        return e.xmlBytes > limits.maxXmlBytes || e.depth > limits.maxDepth || e.elements > limits.maxElements;
    };
    visit(value, level, 1);
    while (!stack.empty() && !over()) {
        Frame& f = stack.back();
        const Value& c = *f.container;
        if (f.next >= c.size()) {
            stack.pop_back();
            continue;
        }
        const size_t childLevel = f.level + 1;
        const size_t depth = stack.size() + 1;
        if (c.isArray()) {
            const Value& child = c.items()[f.next++];
            visit(child, childLevel, depth);
        } else {
            const auto& [key, child] = c.entries()[f.next++];
            // A nothing in a dictionary is left out with its key.
            if (!child.isNull()) e.xmlBytes += childLevel + 1 + 11 + escapedBytes(key);  // <key></key>
            visit(child, childLevel, depth);
        }
    }
    e.stopped = over();
    return e;
}

Result<Value> parse(std::string_view bytes, size_t maxBytes) {
    if (bytes.size() > maxBytes || bytes.size() > std::numeric_limits<uint32_t>::max())
        return makeError(kTooLarge, "property list too large");
    if (bytes.empty()) return makeError(kDamaged, "empty property list");
    const uint32_t length = static_cast<uint32_t>(bytes.size());
    const bool binary = plist_is_binary(bytes.data(), length) != 0;
    if (auto problem = binary ? checkBinary(bytes) : checkXml(bytes)) return *problem;
    plist_t raw = nullptr;
    if (binary) plist_from_bin(bytes.data(), length, &raw);
    else plist_from_xml(bytes.data(), length, &raw);
    Node root(raw);
    if (!root) return makeError(kDamaged, "not a property list");
    return toValue(root.get(), 1);
}

size_t xmlTextBytes(std::string_view text) {
    text = text.substr(0, text.find('\0'));
    size_t n = 0;
    auto count = [&n](std::string_view bytes) {
        for (char c : bytes) n += c == '&' ? 5 : (c == '<' || c == '>') ? 4 : 1;
    };
    if (isPlainText(text)) {
        count(text);
        return n;
    }
    walkXmlText(text, count, [&n] { n += 3; });
    return n;
}

Result<Bytes> toXml(const Value& value) {
    ZB_TRY(Node root, toRoot(value, false));
    char* out = nullptr;
    uint32_t length = 0;
    plist_to_xml(root.get(), &out, &length);
    // The tree holds a copy of every string: gone before the text is copied out.
    root.reset();
    if (!out) return makeError(kTooLarge, "cannot write the property list");
    Bytes bytes(out, length);
    plist_to_xml_free(out);
    return bytes;
}

Result<Bytes> toBinary(const Value& value) {
    ZB_TRY(Node root, toRoot(value, true));
    char* out = nullptr;
    uint32_t length = 0;
    plist_to_bin(root.get(), &out, &length);
    if (!out) return makeError(kTooLarge, "cannot write the property list");
    Bytes bytes(out, length);
    plist_to_bin_free(out);
    return bytes;
}

}  // namespace core::plist
