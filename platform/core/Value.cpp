/*
 * Holds one dynamically typed value, with scalars kept inline in u_ and text, bytes, arrays and
 * dictionaries in a Storage block reached through p_, which several Values can share. Readers
 * check type_ first and answer a mismatch with a neutral result (zero, empty text, kNothing)
 * instead of failing. Writers go through mut(), which copies a shared block before it is changed,
 * so other holders keep their contents. The parsers and formatters above the conversions define
 * how text and numbers turn into each other, and dump() walks nested values recursively.
 */
#include "core/Value.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <unordered_map>

namespace core {

// One storage block for every shared kind; only the member that matches the
// Value's type is used. Large dictionaries keep a hash index beside the ordered
// entries; small ones are searched in order, which is faster for them.
struct Value::Storage {
    std::string s;                 // String, Data
    std::vector<Value> a;          // Array
    std::vector<Entry> e;          // Dict
    // Maps a key to its position in e, so it must follow every shift of positions. Empty means
    // there is no index and findKey scans e.
    std::unordered_map<std::string, size_t> index;  // Dict with many entries

    // The 24th entry makes set() build the index; a removal that leaves 23 drops it again.
    static constexpr size_t kIndexFrom = 24;

    void rebuildIndex() {
        index.clear();
        // Returning after the clear leaves the index empty, which is how findKey knows to scan.
        if (e.size() < kIndexFrom) return;
        index.reserve(e.size() * 2);
        for (size_t i = 0; i < e.size(); ++i) index[e[i].first] = i;
    }
    // Gives the position in e, or -1 when the key is absent.
    long findKey(std::string_view key) const {
        if (!index.empty()) {
            // The map is keyed by std::string, so the view has to be copied for the lookup.
            auto it = index.find(std::string(key));
            return it == index.end() ? -1 : static_cast<long>(it->second);
        }
        for (size_t i = 0; i < e.size(); ++i)
            if (e[i].first == key) return static_cast<long>(i);
        return -1;
    }
};

namespace {
// The accessors return references, so a miss needs objects that outlive the call.
const Value kNothing;
const std::string kEmptyString;
const std::vector<Value> kEmptyItems;
const std::vector<Value::Entry> kEmptyEntries;
}  // namespace

// A null pointer becomes empty text; building a std::string from null is undefined.
Value::Value(const char* s) : Value(std::string(s ? s : "")) {}

// Storage is allocated even for empty text: readers of String, Data, Array and Dict dereference p_
// after checking only type_.
Value::Value(std::string s) : type_(Type::String), p_(std::make_shared<Storage>()) {
    p_->s = std::move(s);
}

Value::Value(std::string_view s) : Value(std::string(s)) {}

Value::Value(std::vector<Value> items) : type_(Type::Array), p_(std::make_shared<Storage>()) {
    p_->a = std::move(items);
}

Value::Value(std::initializer_list<Entry> entries) : type_(Type::Dict), p_(std::make_shared<Storage>()) {
    // Going through set() keeps keys unique: a=1, b=2, a=3 gives a=3, b=2, with the first position
    // and the last value.
    for (const auto& e : entries) set(e.first, e.second);
}

Value Value::date(double secondsSince1970) {
    Value v;
    v.type_ = Type::Date;
    v.u_.d = secondsSince1970;
    return v;
}

Value Value::data(Bytes bytes) {
    Value v;
    v.type_ = Type::Data;
    v.p_ = std::make_shared<Storage>();
    v.p_->s = std::move(bytes);
    return v;
}

Value Value::array(std::vector<Value> items) { return Value(std::move(items)); }

Value Value::dict() {
    Value v;
    v.type_ = Type::Dict;
    v.p_ = std::make_shared<Storage>();
    return v;
}

const char* Value::typeName() const noexcept {
    switch (type_) {
        case Type::Null: return "nothing";
        case Type::Bool: return "boolean";
        case Type::Int: return "integer";
        case Type::Double: return "double";
        case Type::String: return "string";
        case Type::Date: return "date";
        case Type::Data: return "data";
        case Type::Array: return "array";
        case Type::Dict: return "dictionary";
    }
    // Reached only when type_ holds none of the listed kinds.
    return "?";
}

// --- leading-number parsing -------------------------------------------------

namespace {
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
}  // namespace

// Reads blanks, one optional sign and digits, and stops at the first other character: "12abc"
// gives 12, "abc" gives 0. Numbers out of range clamp to the nearest int64 limit.
int64_t parseLeadingInteger(std::string_view s) noexcept {
    size_t i = 0;
    while (i < s.size() && isBlank(s[i])) ++i;
    bool neg = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
    // Accumulate as a negative number so that INT64_MIN fits.
    int64_t acc = 0;
    bool overflow = false;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        int d = s[i] - '0';
        // Tested before multiplying, since signed overflow is undefined. With acc at
        // -922337203685477580, a digit 8 passes and lands exactly on INT64_MIN, while a 9 is
        // stopped here.
        if (acc < (std::numeric_limits<int64_t>::min() + d) / 10) {
            overflow = true;
            break;
        }
        acc = acc * 10 - d;
    }
    if (overflow) return neg ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
    if (neg) return acc;
    // "9223372036854775808" without a minus accumulates to INT64_MIN, whose negation does not fit,
    // so it clamps too.
    if (acc == std::numeric_limits<int64_t>::min()) return std::numeric_limits<int64_t>::max();
    return -acc;
}

// Whether the text starts (after white space and a sign) with a digit.
bool startsWithInteger(std::string_view s) noexcept {
    size_t i = 0;
    while (i < s.size() && isBlank(s[i])) ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    // "-7x" passes; ".5", "-" and "" do not. integerInRange uses this to tell a written 0 from
    // text with no number.
    return i < s.size() && s[i] >= '0' && s[i] <= '9';
}

// The prefix is delimited by hand because strtod alone would also accept "inf", "nan" and hex;
// here "0x10" reads as 0.
double parseLeadingDouble(std::string_view s) noexcept {
    size_t i = 0;
    while (i < s.size() && isBlank(s[i])) ++i;
    // Take the longest prefix that looks like a decimal floating number.
    size_t start = i, j = i;
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
    // Counts digits on both sides of the point, so ".5" and "5." are numbers while "." and "-"
    // give 0.
    size_t digits = 0;
    while (j < s.size() && s[j] >= '0' && s[j] <= '9') ++j, ++digits;
    if (j < s.size() && s[j] == '.') {
        ++j;
        while (j < s.size() && s[j] >= '0' && s[j] <= '9') ++j, ++digits;
    }
    if (digits == 0) return 0.0;
    if (j < s.size() && (s[j] == 'e' || s[j] == 'E')) {
        size_t k = j + 1;
        if (k < s.size() && (s[k] == '+' || s[k] == '-')) ++k;
        size_t expDigits = 0;
        while (k < s.size() && s[k] >= '0' && s[k] <= '9') ++k, ++expDigits;
        // The exponent is taken only when it has digits: "2e3" is 2000, but "2e+" is 2.
        if (expDigits) j = k;
    }
    // strtod needs a terminated string, which a view does not promise.
    std::string tmp(s.substr(start, j - start));
    errno = 0;
    double d = std::strtod(tmp.c_str(), nullptr);
    return d;
}

// After blanks, one sign and leading zeros, the next character alone decides: "yes", "True" and
// "007" are true; "0", "no" and "0.5" are false.
bool parseBool(std::string_view s) noexcept {
    size_t i = 0;
    while (i < s.size() && isBlank(s[i])) ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    while (i < s.size() && s[i] == '0') ++i;
    if (i >= s.size()) return false;
    char c = s[i];
    return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

std::string formatDouble(double d) {
    if (std::isnan(d)) return "nan";
    if (std::isinf(d)) return d < 0 ? "-inf" : "inf";
    // Whole numbers below 1e15 print as plain digits; to_chars would pick the shorter "1e+05" for
    // 100000.
    if (d == std::floor(d) && std::fabs(d) < 1e15) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.0f", d);
        // Negative zero passes the test above and would print its sign.
        if (std::string(buf) == "-0") return "0";
        return buf;
    }
    char buf[64];
    // Gives the shortest text that reads back as the same double. No terminator is written, so
    // r.ptr marks the end.
    auto r = std::to_chars(buf, buf + sizeof buf, d);
    return std::string(buf, r.ptr);
}

// --- conversions ------------------------------------------------------------

bool Value::boolValue() const noexcept {
    switch (type_) {
        case Type::Bool: return u_.b;
        case Type::Int: return u_.i != 0;
        case Type::Double: return u_.d != 0.0;
        case Type::String: return parseBool(p_->s);
        // Dates, data and containers are false even when they hold something.
        default: return false;
    }
}

int64_t Value::integerValue() const noexcept {
    switch (type_) {
        case Type::Bool: return u_.b ? 1 : 0;
        case Type::Int: return u_.i;
        case Type::Double: {
            double d = u_.d;
            if (std::isnan(d)) return 0;
            // The constant is 2^63 as a double, one past the largest int64. Casting a double out
            // of range is undefined, so both ends are clamped first.
            if (d >= 9.2233720368547758e18) return std::numeric_limits<int64_t>::max();
            if (d <= -9.2233720368547758e18) return std::numeric_limits<int64_t>::min();
            // Truncates toward zero: -2.9 gives -2.
            return static_cast<int64_t>(d);
        }
        case Type::String: return parseLeadingInteger(p_->s);
        default: return 0;
    }
}

// Out-of-range numbers give the fallback; they are not clamped to lo or hi.
int64_t Value::integerInRange(int64_t lo, int64_t hi, int64_t fallback) const noexcept {
    switch (type_) {
        case Type::Bool:
        case Type::Int:
        case Type::Double:
        case Type::String: break;
        default: return fallback;
    }
    // NaN and text without a number would read as 0 below and could pass as a real value, so both
    // are turned away first.
    if (type_ == Type::Double && std::isnan(u_.d)) return fallback;
    if (type_ == Type::String && !startsWithInteger(p_->s)) return fallback;
    const int64_t v = integerValue();
    return v >= lo && v <= hi ? v : fallback;
}

double Value::doubleValue() const noexcept {
    switch (type_) {
        case Type::Bool: return u_.b ? 1.0 : 0.0;
        case Type::Int: return static_cast<double>(u_.i);
        case Type::Double: return u_.d;
        // A date gives its seconds here, while integerValue() gives 0 for one.
        case Type::Date: return u_.d;
        case Type::String: return parseLeadingDouble(p_->s);
        default: return 0.0;
    }
}

std::string Value::stringValue() const {
    switch (type_) {
        case Type::String: return p_->s;
        case Type::Bool:
        case Type::Int:
        case Type::Double: return description();
        // Unlike description(), the other kinds give empty text, so "(null)" or a dump never ends
        // up in data.
        default: return std::string();
    }
}

// Doubles are not taken as dates. A result of 0.0 can also be a real date, the epoch itself.
double Value::dateValue() const noexcept { return type_ == Type::Date ? u_.d : 0.0; }

// No conversion happens here: a number gives "", where stringValue() would give its digits. The
// reference points into storage, so it must not be kept across a change to this Value.
const std::string& Value::str() const noexcept { return type_ == Type::String ? p_->s : kEmptyString; }
const Bytes& Value::bytes() const noexcept { return type_ == Type::Data ? p_->s : kEmptyString; }
const std::vector<Value>& Value::items() const noexcept { return type_ == Type::Array ? p_->a : kEmptyItems; }
const std::vector<Value::Entry>& Value::entries() const noexcept {
    return type_ == Type::Dict ? p_->e : kEmptyEntries;
}

namespace {

void appendQuoted(std::string& out, const std::string& s) {
    out += '"';
    // Unsigned matters: as negative chars, UTF-8 bytes from 0x80 up would fall under the 0x20 test
    // and be escaped.
    for (unsigned char c : s) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", c);
                    out += buf;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    out += '"';
}

std::string isoDate(double t) {
    // floor keeps times before 1970 in the right second: -0.5 becomes 23:59:59 on 1969-12-31,
    // where truncation would give midnight of 1970.
    time_t secs = static_cast<time_t>(std::floor(t));
    struct tm tmv;
    gmtime_r(&secs, &tmv);
    char buf[40];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tmv);
    return buf;
}

// Writes from the current position, since the caller has already indented the line; pad serves the
// closing bracket and, with two more spaces, the children.
void dumpInto(std::string& out, const Value& v, int indent) {
    std::string pad(static_cast<size_t>(indent) * 2, ' ');
    switch (v.type()) {
        case Value::Type::Null: out += "nothing"; break;
        case Value::Type::Bool: out += v.boolValue() ? "true" : "false"; break;
        case Value::Type::Int:
        case Value::Type::Double: out += v.description(); break;
        case Value::Type::String: appendQuoted(out, v.str()); break;
        case Value::Type::Date: out += "date(" + isoDate(v.dateValue()) + ")"; break;
        case Value::Type::Data: {
            static const char* hex = "0123456789abcdef";
            out += "<";
            const auto& b = v.bytes();
            // At most 64 bytes are shown: 100 bytes give 128 hex digits, then "... 100 bytes".
            size_t n = std::min<size_t>(b.size(), 64);
            for (size_t i = 0; i < n; ++i) {
                unsigned char c = static_cast<unsigned char>(b[i]);
                out += hex[c >> 4];
                out += hex[c & 15];
            }
            if (b.size() > n) out += "... " + std::to_string(b.size()) + " bytes";
            out += ">";
            break;
        }
        case Value::Type::Array: {
            if (v.empty()) { out += "[]"; break; }
            out += "[\n";
            for (size_t i = 0; i < v.size(); ++i) {
                out += pad + "  ";
                dumpInto(out, v[i], indent + 1);
                out += i + 1 < v.size() ? ",\n" : "\n";
            }
            out += pad + "]";
            break;
        }
        case Value::Type::Dict: {
            if (v.empty()) { out += "{}"; break; }
            out += "{\n";
            const auto& es = v.entries();
            for (size_t i = 0; i < es.size(); ++i) {
                out += pad + "  ";
                appendQuoted(out, es[i].first);
                out += " = ";
                dumpInto(out, es[i].second, indent + 1);
                out += i + 1 < es.size() ? ",\n" : "\n";
            }
            out += pad + "}";
            break;
        }
    }
}

}  // namespace

std::string Value::description() const {
    switch (type_) {
        case Type::Null: return "(null)";
        case Type::Bool: return u_.b ? "1" : "0";
        case Type::Int: return std::to_string(u_.i);
        case Type::Double: return formatDouble(u_.d);
        case Type::String: return p_->s;
        case Type::Date: return isoDate(u_.d);
        // Data, arrays and dictionaries. dumpInto calls back into description() only for numbers,
        // so the two cannot recurse endlessly.
        default: return dump();
    }
}

std::string Value::dump() const {
    std::string out;
    dumpInto(out, *this, 0);
    return out;
}

// --- containers -------------------------------------------------------------

size_t Value::size() const noexcept {
    switch (type_) {
        case Type::Array: return p_->a.size();
        case Type::Dict: return p_->e.size();
        default: return 0;
    }
}

const Value& Value::operator[](size_t index) const noexcept {
    // The type test must come first: scalars may have no storage behind p_.
    if (type_ != Type::Array || index >= p_->a.size()) return kNothing;
    return p_->a[index];
}

const Value& Value::operator[](int index) const noexcept {
    if (index < 0) return kNothing;
    return (*this)[static_cast<size_t>(index)];
}

// A missing key and a key holding nothing look alike here; has() tells them apart.
const Value& Value::operator[](std::string_view key) const noexcept {
    if (type_ != Type::Dict) return kNothing;
    long i = p_->findKey(key);
    return i < 0 ? kNothing : p_->e[static_cast<size_t>(i)].second;
}

bool Value::has(std::string_view key) const noexcept {
    return type_ == Type::Dict && p_->findKey(key) >= 0;
}

std::vector<std::string> Value::keys() const {
    std::vector<std::string> out;
    if (type_ != Type::Dict) return out;
    out.reserve(p_->e.size());
    for (const auto& e : p_->e) out.push_back(e.first);
    return out;
}

// Every change to storage goes through here. A block held by another Value is copied first, so
// references taken earlier may still point into the old block.
Value::Storage& Value::mut() {
    if (!p_) p_ = std::make_shared<Storage>();
    else if (p_.use_count() > 1) p_ = std::make_shared<Storage>(*p_);
    return *p_;
}

void Value::makeArray() {
    if (type_ != Type::Array) {
        type_ = Type::Array;
        // Contents of another kind are discarded. A fresh block is used because the old one may be
        // shared.
        p_ = std::make_shared<Storage>();
    }
}

void Value::makeDict() {
    if (type_ != Type::Dict) {
        type_ = Type::Dict;
        p_ = std::make_shared<Storage>();
    }
}

void Value::push(Value v) {
    makeArray();
    mut().a.push_back(std::move(v));
}

void Value::insert(size_t index, Value v) {
    makeArray();
    auto& a = mut().a;
    // An index past the end appends: 99 on three items inserts at 3.
    if (index > a.size()) index = a.size();
    a.insert(a.begin() + static_cast<long>(index), std::move(v));
}

void Value::removeAt(size_t index) {
    // Checked before mut(), so a call that changes nothing does not copy a shared block.
    if (type_ != Type::Array || index >= p_->a.size()) return;
    auto& a = mut().a;
    a.erase(a.begin() + static_cast<long>(index));
}

void Value::setAt(size_t index, Value v) {
    // Never grows the array, unlike insert().
    if (type_ != Type::Array || index >= p_->a.size()) return;
    mut().a[index] = std::move(v);
}

// Turns any other kind into a dictionary first. An existing key keeps its place and only its value
// changes; a new key goes last.
void Value::set(std::string key, Value v) {
    makeDict();
    Storage& s = mut();
    long i = s.findKey(key);
    if (i >= 0) {
        s.e[static_cast<size_t>(i)].second = std::move(v);
        return;
    }
    s.e.emplace_back(std::move(key), std::move(v));
    // key has been moved from by now, so the name is read back from the stored entry.
    if (!s.index.empty()) s.index[s.e.back().first] = s.e.size() - 1;
    else if (s.e.size() >= Storage::kIndexFrom) s.rebuildIndex();
}

void Value::remove(std::string_view key) {
    if (type_ != Type::Dict || p_->findKey(key) < 0) return;
    Storage& s = mut();
    long i = s.findKey(key);
    s.e.erase(s.e.begin() + i);
    // Erasing shifts every later entry down by one, which makes their indexed positions stale, so
    // the index is rebuilt, or dropped below 24 entries.
    if (!s.index.empty() || s.e.size() >= Storage::kIndexFrom) s.rebuildIndex();
}

void Value::clear() {
    if (type_ == Type::Array || type_ == Type::Dict) {
        // Swapping in a new block leaves other holders of the old one untouched and avoids copying
        // contents only to drop them. The kind stays the same.
        p_ = std::make_shared<Storage>();
    }
}

// Gives write access, so a shared block is copied even if the caller only reads. The pointer lasts
// until the dictionary next changes, and must not be written through once the Value has been
// copied, as the copy may share the block.
Value* Value::find(std::string_view key) {
    if (type_ != Type::Dict) return nullptr;
    if (p_->findKey(key) < 0) return nullptr;
    Storage& s = mut();
    return &s.e[static_cast<size_t>(s.findKey(key))].second;
}

Value* Value::at(size_t index) {
    if (type_ != Type::Array || index >= p_->a.size()) return nullptr;
    return &mut().a[index];
}

bool Value::operator==(const Value& o) const noexcept {
    if (isNumber() && o.isNumber()) {
        // One double is enough to compare both as doubles, so 1 equals 1.0. Otherwise int64 is
        // used, which keeps integers above 2^53 exact.
        if ((type_ == Type::Double) || (o.type_ == Type::Double)) return doubleValue() == o.doubleValue();
        return integerValue() == o.integerValue();
    }
    if (type_ != o.type_) return false;
    switch (type_) {
        case Type::Null: return true;
        case Type::Date: return u_.d == o.u_.d;
        case Type::String:
        // Values sharing a block are equal without comparing contents.
        case Type::Data: return p_ == o.p_ || p_->s == o.p_->s;
        case Type::Array: return p_ == o.p_ || p_->a == o.p_->a;
        case Type::Dict: {
            if (p_ == o.p_) return true;
            if (p_->e.size() != o.p_->e.size()) return false;
            // Entry order does not count. Keys are unique and the sizes match, so checking one
            // direction is enough.
            for (const auto& e : p_->e) {
                long j = o.p_->findKey(e.first);
                if (j < 0 || !(o.p_->e[static_cast<size_t>(j)].second == e.second)) return false;
            }
            return true;
        }
        default: return false;
    }
}

}  // namespace core
