#include "core/Plist.h"

#include <plist/plist.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/DateFormat.h"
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
// binary lists, so a binary list is measured first: nesting depth and element
// count. XML is read by XmlReader below, which keeps both limits as it goes.

bool startsWith(std::string_view s, size_t at, std::string_view prefix) {
    return s.size() - at >= prefix.size() && s.compare(at, prefix.size(), prefix) == 0;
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

// A date as a list keeps it: whole seconds since 2001 that fit 32 bits.
int32_t diskSeconds(double since1970) {
    double t = std::round(since1970 - kEpochDelta);
    if (!(t >= std::numeric_limits<int32_t>::min())) t = std::numeric_limits<int32_t>::min();  // NaN too
    if (t > std::numeric_limits<int32_t>::max()) t = std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(t);
}

plist_t newDate(double since1970) { return plist_new_date(diskSeconds(since1970), 0); }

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

// ---------------------------------------------------------------- reading XML
//
// XML lists are read here rather than by libplist, whose reader copies the
// rest of a text for every entity it replaces (a long post full of "&lt;"
// took seconds per megabyte) and spends microseconds on every element. This
// reader makes the Value in one pass over the text, without recursion,
// keeping the depth and element limits as it goes.

bool isXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && isXmlSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && isXmlSpace(s.back())) s.remove_suffix(1);
    return s;
}

// Digits of `s` as a number below 2^64 (base 10 or 16); nothing when empty,
// not digits or too large.
std::optional<uint64_t> unsignedNumber(std::string_view s, unsigned base) {
    if (s.empty()) return std::nullopt;
    uint64_t v = 0;
    auto [end, problem] = std::from_chars(s.data(), s.data() + s.size(), v, static_cast<int>(base));
    if (problem != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return v;
}

// An <integer>: decimal or 0x-hexadecimal, with a sign. Values from 2^63 to
// 2^64 - 1 (an unsigned integer of the list) wrap to negative, as they always
// have here.
std::optional<int64_t> integerText(std::string_view s) {
    s = trimmed(s);
    bool negative = false;
    if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    unsigned base = 10;
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        s.remove_prefix(2);
    }
    auto magnitude = unsignedNumber(s, base);
    if (!magnitude) return std::nullopt;
    if (!negative) return static_cast<int64_t>(*magnitude);
    if (*magnitude > uint64_t(1) << 63) return std::nullopt;
    return static_cast<int64_t>(0 - *magnitude);
}

std::optional<double> realText(std::string_view s) {
    s = trimmed(s);
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return std::nullopt;
    double d = 0;
    auto [end, problem] = std::from_chars(s.data(), s.data() + s.size(), d);
    if (problem != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return d;
}

// A <date> ("2020-01-01T00:00:00Z") in seconds since 1970.
std::optional<double> dateText(std::string_view s) {
    s = trimmed(s);
    if (s.size() != 20 || s[4] != '-' || s[7] != '-' || s[10] != 'T' || s[13] != ':' || s[16] != ':' || s[19] != 'Z')
        return std::nullopt;
    auto field = [&](size_t at, size_t n) { return unsignedNumber(s.substr(at, n), 10); };
    auto y = field(0, 4), mo = field(5, 2), d = field(8, 2), h = field(11, 2), mi = field(14, 2), se = field(17, 2);
    if (!y || !mo || !d || !h || !mi || !se || *mo < 1 || *mo > 12 || *d < 1 || *d > 31 || *h > 23 || *mi > 59 ||
        *se > 60)
        return std::nullopt;
    const int64_t days = core::date::daysFromCivil(int64_t(*y), int64_t(*mo), int64_t(*d));
    return static_cast<double>(days * 86400 + int64_t(*h) * 3600 + int64_t(*mi) * 60 + int64_t(*se));
}

// A <data>'s base64, white space anywhere, ending at its padding.
std::optional<Bytes> base64Text(std::string_view s) {
    Bytes out;
    out.reserve(s.size() / 4 * 3);
    uint32_t bits = 0;
    int count = 0;
    size_t k = 0;
    for (; k < s.size() && s[k] != '='; ++k) {
        const char c = s[k];
        int v;
        if (c >= 'A' && c <= 'Z') v = c - 'A';
        else if (c >= 'a' && c <= 'z') v = c - 'a' + 26;
        else if (c >= '0' && c <= '9') v = c - '0' + 52;
        else if (c == '+') v = 62;
        else if (c == '/') v = 63;
        else if (isXmlSpace(c)) continue;
        else return std::nullopt;
        bits = (bits << 6) | static_cast<uint32_t>(v);
        if (++count == 4) {
            out += static_cast<char>(bits >> 16);
            out += static_cast<char>(bits >> 8);
            out += static_cast<char>(bits);
            bits = 0;
            count = 0;
        }
    }
    if (count == 1) return std::nullopt;
    if (count >= 2) out += static_cast<char>(bits >> (count == 2 ? 4 : 10));
    if (count == 3) out += static_cast<char>(bits >> 2);
    for (; k < s.size(); ++k)
        if (s[k] != '=' && !isXmlSpace(s[k])) return std::nullopt;
    return out;
}

class XmlReader {
public:
    explicit XmlReader(std::string_view s) : s_(s) {}

    Result<Value> read() {
        struct Frame {
            bool dict;
            std::vector<Value> items;  // an array's
            Value entries;             // a dictionary's
            std::optional<std::string> key;
        };
        std::vector<Frame> open;
        std::optional<Value> top;
        bool inPlist = false;
        size_t elements = 0;
        Tag tag;
        // Gives a finished value to its container, or makes it the top.
        auto place = [&](Value v) -> std::optional<Error> {
            if (open.empty()) {
                top = std::move(v);
                return std::nullopt;
            }
            Frame& f = open.back();
            if (!f.dict) {
                f.items.push_back(std::move(v));
                return std::nullopt;
            }
            if (!f.key) return damaged("a dictionary value without its key");
            f.entries.set(std::move(*f.key), std::move(v));
            f.key.reset();
            return std::nullopt;
        };
        while (!top) {
            if (!nextTag(tag)) return damaged(problem_);
            if (tag.closing) {
                if (open.empty() || tag.name != (open.back().dict ? "dict" : "array"))
                    return damaged("a closing tag that closes nothing open");
                Frame f = std::move(open.back());
                open.pop_back();
                if (f.key) return damaged("a key without its value");
                if (auto bad = place(f.dict ? std::move(f.entries) : Value::array(std::move(f.items)))) return *bad;
                continue;
            }
            if (++elements > kMaxElements) return makeError(kTooLarge, "property list has too many elements");
            if (tag.name == "plist" && open.empty() && !inPlist && !tag.selfClosing) {
                inPlist = true;
                continue;
            }
            if (tag.name == "array" || tag.name == "dict") {
                const bool dict = tag.name == "dict";
                if (tag.selfClosing) {
                    if (auto bad = place(dict ? Value::dict() : Value::array())) return *bad;
                    continue;
                }
                if (open.size() + 1 > static_cast<size_t>(kMaxDepth))
                    return makeError(kTooDeep, "property list nested too deeply");
                open.push_back(Frame{dict, {}, dict ? Value::dict() : Value(), std::nullopt});
                continue;
            }
            if (tag.name == "key") {
                if (open.empty() || !open.back().dict || open.back().key) return damaged("a key out of place");
                std::string key;
                if (!tag.selfClosing && !readText(tag.name, key)) return damaged(problem_);
                open.back().key = cutAtNul(std::move(key));
                continue;
            }
            auto v = leaf(tag);
            if (!v) return damaged(problem_);
            if (auto bad = place(std::move(*v))) return *bad;
        }
        // After the top value: the end of the list, then nothing but comments.
        if (inPlist) {
            if (!nextTag(tag) || !tag.closing || tag.name != "plist") return damaged("more than one value at the top");
        }
        if (nextTag(tag)) return damaged("markup after the list");
        if (!problem_.empty() && problem_ != kEnd) return damaged(problem_);
        return std::move(*top);
    }

private:
    struct Tag {
        std::string_view name;
        bool closing = false;
        bool selfClosing = false;
    };
    static constexpr const char* kEnd = "the list ends too early";

    Error damaged(std::string_view why) const { return makeError(kDamaged, "not a property list: " + std::string(why)); }

    bool fail(const char* why) {
        problem_ = why;
        return false;
    }

    // Skips `<!--...-->`, `<?...?>` and `<!DOCTYPE ...>` at i_; false when i_
    // holds none of them.
    bool skipMarkup() {
        auto skipTo = [&](size_t from, std::string_view end) {
            const size_t j = s_.find(end, from);
            i_ = j == std::string_view::npos ? s_.size() + 1 : j + end.size();
            return true;
        };
        if (startsWith(s_, i_, "<!--")) return skipTo(i_ + 4, "-->");
        if (startsWith(s_, i_, "<?")) return skipTo(i_ + 2, "?>");
        if (startsWith(s_, i_, "<!DOCTYPE")) {
            // Its declarations (between brackets) are skipped whole; an
            // entity declared there is not known to the reader.
            const size_t bracket = s_.find_first_of("[>", i_);
            if (bracket != std::string_view::npos && s_[bracket] == '[') return skipTo(s_.find(']', bracket), ">");
            return skipTo(i_, ">");
        }
        return false;
    }

    // The next element tag, past white space, comments and declarations.
    // False at the end of the text or on anything else (problem_ says which).
    bool nextTag(Tag& tag) {
        for (;;) {
            while (i_ < s_.size() && isXmlSpace(s_[i_])) ++i_;
            if (i_ >= s_.size()) return fail(kEnd);
            if (s_[i_] != '<') return fail("text between elements");
            if (!skipMarkup()) break;
            if (i_ > s_.size()) return fail("unterminated markup");
        }
        tag.closing = i_ + 1 < s_.size() && s_[i_ + 1] == '/';
        size_t j = i_ + 1 + (tag.closing ? 1 : 0);
        const size_t nameStart = j;
        while (j < s_.size() && s_[j] != '>' && s_[j] != '/' && !isXmlSpace(s_[j])) ++j;
        tag.name = s_.substr(nameStart, j - nameStart);
        // The tag ends at the first '>' outside quotes.
        char quote = 0;
        for (; j < s_.size(); ++j) {
            const char c = s_[j];
            if (quote) {
                if (c == quote) quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '>') {
                break;
            }
        }
        if (j >= s_.size() || tag.name.empty()) return fail("unterminated tag");
        tag.selfClosing = !tag.closing && s_[j - 1] == '/';
        i_ = j + 1;
        return true;
    }

    // The text of the element `name` up to its closing tag, entities and
    // character sections replaced, comments left out.
    bool readText(std::string_view name, std::string& out) {
        for (;;) {
            const size_t j = s_.find_first_of("<&", i_);
            if (j == std::string_view::npos) return fail("unterminated text");
            out.append(s_.data() + i_, j - i_);
            i_ = j;
            if (s_[j] == '&') {
                if (!entity(out)) return false;
                continue;
            }
            if (startsWith(s_, j, "<![CDATA[")) {
                const size_t end = s_.find("]]>", j + 9);
                if (end == std::string_view::npos) return fail("unterminated character section");
                out.append(s_.data() + j + 9, end - (j + 9));
                i_ = end + 3;
                continue;
            }
            if (startsWith(s_, j, "<!--")) {
                const size_t end = s_.find("-->", j + 4);
                if (end == std::string_view::npos) return fail("unterminated comment");
                i_ = end + 3;
                continue;
            }
            Tag tag;
            if (!nextTag(tag)) return false;
            if (!tag.closing || tag.name != name) return fail("markup inside a text element");
            return true;
        }
    }

    // One entity reference at i_, appended as its character.
    bool entity(std::string& out) {
        const size_t end = s_.find(';', i_);
        if (end == std::string_view::npos || end - i_ > 12) return fail("an unterminated entity");
        const std::string_view name = s_.substr(i_ + 1, end - i_ - 1);
        i_ = end + 1;
        static constexpr std::pair<std::string_view, char> kNamed[] = {
            {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
        for (const auto& [known, c] : kNamed) {
            if (name == known) {
                out += c;
                return true;
            }
        }
        std::optional<uint64_t> code;
        if (name.size() > 2 && name[0] == '#' && (name[1] == 'x' || name[1] == 'X'))
            code = unsignedNumber(name.substr(2), 16);
        else if (name.size() > 1 && name[0] == '#')
            code = unsignedNumber(name.substr(1), 10);
        else
            return fail("an unknown entity");
        if (!code || *code > 0x10FFFF || (*code >= 0xD800 && *code <= 0xDFFF) ||
            !isXmlCharacter(static_cast<char32_t>(*code)))
            return fail("a character reference XML cannot hold");
        text::appendUtf8(out, static_cast<char32_t>(*code));
        return true;
    }

    // A value that holds no other: its element's text made into the value.
    std::optional<Value> leaf(const Tag& tag) {
        if (tag.name == "true" || tag.name == "false") {
            if (!tag.selfClosing) {
                std::string inside;
                if (!readText(tag.name, inside)) return std::nullopt;
                if (!trimmed(inside).empty()) return failed("text inside a boolean");
            }
            return Value(tag.name == "true");
        }
        std::string content;
        if (!tag.selfClosing && !readText(tag.name, content)) return std::nullopt;
        if (tag.name == "string") return Value(cutAtNul(std::move(content)));
        if (tag.name == "integer") {
            if (auto v = integerText(content)) return Value(*v);
            return failed("an integer that is not one");
        }
        if (tag.name == "real") {
            if (auto v = realText(content)) return Value(*v);
            return failed("a real number that is not one");
        }
        if (tag.name == "date") {
            if (auto v = dateText(content)) return Value::date(static_cast<double>(diskSeconds(*v)) + kEpochDelta);
            return failed("a date that is not one");
        }
        if (tag.name == "data") {
            if (auto v = base64Text(content)) return Value::data(std::move(*v));
            return failed("data that is not base64");
        }
        return failed("an unknown element");
    }

    std::optional<Value> failed(const char* why) {
        problem_ = why;
        return std::nullopt;
    }

    static std::string cutAtNul(std::string s) {
        if (const size_t nul = s.find('\0'); nul != std::string::npos) s.resize(nul);
        return s;
    }

    std::string_view s_;
    size_t i_ = 0;
    std::string problem_;
};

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
    if (plist_is_binary(bytes.data(), length) == 0) return XmlReader(bytes).read();
    if (auto problem = checkBinary(bytes)) return *problem;
    plist_t raw = nullptr;
    plist_from_bin(bytes.data(), length, &raw);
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
