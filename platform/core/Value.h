// The one object graph of the program: connector answers, directory answers,
// settings, cache records and table items are all Values.
//
// Copies are cheap: strings, data, arrays and dictionaries live in shared storage
// that is copied only when a shared Value is changed (copy on write).
// Dictionaries keep their keys in insertion order; setting an existing key keeps
// its place.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace core {

// Bytes of binary data. std::string holds any byte, including NUL.
using Bytes = std::string;

class Value {
public:
    enum class Type : uint8_t { Null, Bool, Int, Double, String, Date, Data, Array, Dict };

    using Entry = std::pair<std::string, Value>;

    Value() noexcept {}
    Value(std::nullptr_t) noexcept {}
    Value(bool b) noexcept : type_(Type::Bool) { u_.b = b; }
    Value(int i) noexcept : type_(Type::Int) { u_.i = i; }
    Value(unsigned i) noexcept : type_(Type::Int) { u_.i = i; }
    Value(long i) noexcept : type_(Type::Int) { u_.i = i; }
    Value(long long i) noexcept : type_(Type::Int) { u_.i = i; }
    Value(unsigned long i) noexcept : type_(Type::Int) { u_.i = static_cast<int64_t>(i); }
    Value(unsigned long long i) noexcept : type_(Type::Int) { u_.i = static_cast<int64_t>(i); }
    Value(double d) noexcept : type_(Type::Double) { u_.d = d; }
    Value(float d) noexcept : type_(Type::Double) { u_.d = d; }
    Value(const char* s);
    Value(std::string s);
    Value(std::string_view s);
    Value(std::vector<Value> items);
    Value(std::initializer_list<Entry> entries);  // a dictionary

    // Named constructors for the kinds that share a C++ type with another.
    static Value date(double secondsSince1970);
    static Value data(Bytes bytes);
    static Value array(std::vector<Value> items = {});
    static Value dict();

    Type type() const noexcept { return type_; }
    const char* typeName() const noexcept;
    bool isNull() const noexcept { return type_ == Type::Null; }
    bool isBool() const noexcept { return type_ == Type::Bool; }
    bool isInt() const noexcept { return type_ == Type::Int; }
    bool isDouble() const noexcept { return type_ == Type::Double; }
    bool isNumber() const noexcept { return type_ == Type::Int || type_ == Type::Double || type_ == Type::Bool; }
    bool isString() const noexcept { return type_ == Type::String; }
    bool isDate() const noexcept { return type_ == Type::Date; }
    bool isData() const noexcept { return type_ == Type::Data; }
    bool isArray() const noexcept { return type_ == Type::Array; }
    bool isDict() const noexcept { return type_ == Type::Dict; }

    // Conversions, as the platform's value objects answer them.
    // boolValue: numbers are true when non-zero; a string is true when, after
    // leading white space, an optional sign and leading zeros, it starts with
    // Y, y, T, t or a digit 1-9. Everything else is false.
    bool boolValue() const noexcept;
    // integerValue: numbers truncated; a string's leading decimal integer after
    // white space and an optional sign (no digits: 0), clamped to 64 bits.
    int64_t integerValue() const noexcept;
    // A stored or received number that sizes a request, a loop or an
    // allocation: integerValue when the value is a number (or a string
    // starting with one) from `lo` to `hi`, otherwise `fallback` (nothing,
    // another kind, or out of range; a double's fraction is dropped first).
    int64_t integerInRange(int64_t lo, int64_t hi, int64_t fallback) const noexcept;
    // doubleValue: numbers as they are; a string's leading floating value.
    double doubleValue() const noexcept;
    // The text of a string; the description of a number; empty for the rest.
    std::string stringValue() const;
    // The date's seconds since 1970, or 0 for anything but a date.
    double dateValue() const noexcept;
    // The string for %@: strings as they are, numbers in their shortest decimal
    // form, Booleans as 1/0, containers and data in a readable dump.
    std::string description() const;
    // A readable, deterministic dump of the whole tree, for logs and tests.
    std::string dump() const;

    // Direct access; an empty string/bytes/list for any other kind.
    const std::string& str() const noexcept;
    const Bytes& bytes() const noexcept;
    const std::vector<Value>& items() const noexcept;
    const std::vector<Entry>& entries() const noexcept;

    // Containers. size() counts elements or entries (0 for scalars).
    size_t size() const noexcept;
    bool empty() const noexcept { return size() == 0; }

    // Array element, or nothing when out of range or not an array.
    const Value& operator[](size_t index) const noexcept;
    const Value& operator[](int index) const noexcept;
    // Dictionary value, or nothing when absent or not a dictionary.
    const Value& operator[](std::string_view key) const noexcept;
    const Value& operator[](const char* key) const noexcept { return (*this)[std::string_view(key)]; }
    const Value& operator[](const std::string& key) const noexcept { return (*this)[std::string_view(key)]; }
    bool has(std::string_view key) const noexcept;
    std::vector<std::string> keys() const;

    // Mutation. A nothing Value becomes an array (push) or a dictionary (set)
    // on first use; calling these on another kind replaces it.
    void push(Value v);
    void insert(size_t index, Value v);
    void removeAt(size_t index);
    void setAt(size_t index, Value v);
    void set(std::string key, Value v);
    void remove(std::string_view key);
    void clear();
    // Mutable element access (the Value must already be of the right kind).
    Value* find(std::string_view key);
    Value* at(size_t index);

    // Deep equality: numbers by value (Booleans as 0/1), strings byte for byte,
    // dates by time, containers element by element (dictionaries regardless of order).
    bool operator==(const Value& other) const noexcept;
    bool operator!=(const Value& other) const noexcept { return !(*this == other); }

    Value(const Value&) = default;
    Value(Value&&) noexcept = default;
    Value& operator=(const Value&) = default;
    Value& operator=(Value&&) noexcept = default;
    ~Value() = default;

private:
    struct Storage;
    Storage& mut();
    void makeArray();
    void makeDict();

    Type type_ = Type::Null;
    union {
        bool b;
        int64_t i;
        double d;
    } u_{};
    std::shared_ptr<Storage> p_;
};

// Leading-number parsing as the platform's string objects do it.
int64_t parseLeadingInteger(std::string_view s) noexcept;
double parseLeadingDouble(std::string_view s) noexcept;
bool parseBool(std::string_view s) noexcept;
// Shortest decimal text that reads back as the same double ("1.5", "7", "0.1").
std::string formatDouble(double d);

}  // namespace core
