// The streaming writer against nlohmann-json's dump (ordered, UTF-8 kept, invalid
// sequences replaced), which wrote toJson's text before the writer did: same bytes
// for every string, number and tree.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <nlohmann/json.hpp>
#include <random>
#include <string>

#include "core/Text.h"
#include "crypto/Crypto.h"
#include "json/Json.h"
#include "json/JsonWriter.h"
#include "support/TestSupport.h"

using namespace std::string_literals;
using core::Value;

namespace {

using Nj = nlohmann::ordered_json;

// An indent of -1 is nlohmann's compact form. The replace handler matters for invalid UTF-8,
// because the library's default is to throw on it.
std::string njDump(const Nj& j, bool pretty = false) {
    return j.dump(pretty ? 2 : -1, ' ', /*ensure_ascii=*/false, Nj::error_handler_t::replace);
}

// The tree nlohmann wrote for a value (toJson's mapping).
Nj toNj(const Value& v) {
    using T = Value::Type;
    switch (v.type()) {
    case T::Null: return nullptr;
    case T::Bool: return v.boolValue();
    case T::Int: return v.integerValue();
    // Both arms are wrapped in Nj because a double and a nullptr have no common type for the
    // conditional.
    case T::Double: return std::isfinite(v.doubleValue()) ? Nj(v.doubleValue()) : Nj(nullptr);
    case T::String: return v.str();
    case T::Date: {
        // An empty text from isoDate means there is no date to write, and it maps to null just as
        // a non-finite double does.
        const std::string text = json::isoDate(v.dateValue());
        return text.empty() ? Nj(nullptr) : Nj(text);
    }
    case T::Data: return crypto::base64Encode(v.bytes());
    case T::Array: {
        Nj a = Nj::array();
        for (const Value& item : v.items()) a.push_back(toNj(item));
        return a;
    }
    case T::Dict: {
        Nj o = Nj::object();
        // ordered_json appends new keys at the end, so the dictionary's own order survives; the
        // plain nlohmann::json type would sort them.
        for (const auto& [k, item] : v.entries()) o[k] = toNj(item);
        return o;
    }
    }
    // Reached only if the type is none of the enumerators handled above.
    return nullptr;
}

// A Writer made without a file collects its text in memory, and take() hands it over.
std::string written(std::string_view s) {
    json::Writer w;
    w.string(s);
    return w.take();
}

// Deterministic numbers (mt19937's sequence is fixed by the standard).
struct Rng {
    std::mt19937 g;
    explicit Rng(uint32_t seed) : g(seed) {}
    uint32_t next() { return static_cast<uint32_t>(g()); }
    // Gives 0 to n - 1. n must not be zero, as the remainder would be undefined; the slight bias
    // of the modulo does not matter for test data.
    uint32_t below(uint32_t n) { return next() % n; }
};

// Bytes that reach every branch of the UTF-8 check: ASCII, escapes, lead bytes of
// every length and their edge values, continuation bytes at their range ends.
std::string randomBytes(Rng& r, size_t n) {
    static const unsigned char kPool[] = {'a',  ' ',  '"',  '\\', '/',  0x00, 0x08, 0x0C, 0x0A, 0x0D, 0x09, 0x1F,
                                          0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC1, 0xC2, 0xDF, 0xE0,
                                          0xE1, 0xEC, 0xED, 0xEE, 0xEF, 0xF0, 0xF1, 0xF3, 0xF4, 0xF5, 0xFF};
    std::string s;
    // sizeof equals the number of pool entries because each entry is one byte. The picks are
    // independent, so valid sequences, broken ones and ones cut short all turn up.
    for (size_t i = 0; i < n; ++i) s += static_cast<char>(kPool[r.below(sizeof kPool)]);
    return s;
}

}  // namespace

TEST(JsonWriter, StringEscapesAndInvalidUtf8) {
    const std::string fffd = "\xEF\xBF\xBD";
    // One replacement covers a prefix that could still have become a character, so E2 82 at the
    // end gives one. In ED A0 80 the A0 can never follow ED, so the prefix ends after one byte and
    // the two leftover continuation bytes each get their own, three in all.
    const struct {
        std::string in, out;
    } cases[] = {
        {"", R"("")"},
        {"plain / text", R"("plain / text")"},
        {"q\"b\\", R"("q\"b\\")"},
        {"\b\f\n\r\t", R"("\b\f\n\r\t")"},
        {"\x01\x1f\x7f"s + "\0"s, "\"\\u0001\\u001f\x7f\\u0000\""},
        {"caf\xC3\xA9 \xE4\xB8\xAD \xF0\x9F\x98\x80", "\"caf\xC3\xA9 \xE4\xB8\xAD \xF0\x9F\x98\x80\""},
        {"a\x80z", "\"a" + fffd + "z\""},                          // lone continuation byte
        {"\xC0\xAF", "\"" + fffd + fffd + "\""},                   // overlong lead, never valid
        {"\xE0\x80\x80", "\"" + fffd + fffd + fffd + "\""},        // overlong three-byte form
        {"\xED\xA0\x80", "\"" + fffd + fffd + fffd + "\""},        // surrogate
        {"\xF4\x90\x80\x80", "\"" + fffd + fffd + fffd + fffd + "\""},  // above U+10FFFF
        {"\xF5x", "\"" + fffd + "x\""},
        {"\xC3(", "\"" + fffd + "(\""},                            // the breaking byte is read again
        {"\xF0\x9F\x98" "A", "\"" + fffd + "A\""},
        {"end \xE2\x82", "\"end " + fffd + "\""},                  // cut short by the end: one
        {"\xF0\x9F\x98", "\"" + fffd + "\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(written(c.in), c.out) << testing::PrintToString(c.in);
        // The same input goes through nlohmann as well, which ties the handwritten expectations to
        // the library's real output.
        EXPECT_EQ(written(c.in), njDump(c.in)) << testing::PrintToString(c.in);
    }
}

// For a terminal nothing that a terminal reads as a command stays raw: ESC
// and the other C0 controls (always), DEL and the C1 controls U+0080-U+009F.
TEST(JsonWriter, TerminalTextEscapesEveryControl) {
    const struct {
        std::string in, out;
    } cases[] = {
        {"\x1b]0;title\x07\x1b[2J", R"("\u001b]0;title\u0007\u001b[2J")"},
        {"del\x7f", R"("del\u007f")"},
        {"csi\xC2\x9B" "31m nel\xC2\x85 first\xC2\x80 last\xC2\x9F", R"("csi\u009b31m nel\u0085 first\u0080 last\u009f")"},
        // Neighbours of the C1 block stay as they are.
        {"nbsp\xC2\xA0 e\xC3\xA9 \xE2\x80\x8F", "\"nbsp\xC2\xA0 e\xC3\xA9 \xE2\x80\x8F\""},
        {"bad \xC2", "\"bad \xEF\xBF\xBD\""},
    };
    for (const auto& c : cases) {
        json::Writer w;
        // The option has to be set before the text is written. Without it DEL passes through raw,
        // as the test above expects.
        w.setEscapeTerminalControls(true);
        w.string(c.in);
        const std::string out = w.take();
        EXPECT_EQ(out, c.out) << testing::PrintToString(c.in);
        // The cast to unsigned matters where char is signed, since UTF-8 bytes would be negative
        // and fail the range check. Bytes 0x80 to 0x9F are allowed here because they also occur
        // inside longer characters such as E2 80 8F; raw C1 controls are caught by the exact
        // comparison instead.
        for (unsigned char ch : out) EXPECT_TRUE(ch >= 0x20 && ch != 0x7f) << testing::PrintToString(out);
        auto back = json::parse(out);
        ASSERT_TRUE(back.ok());
        // Escaping must lose nothing, so reading back gives the input again, except that invalid
        // bytes have become replacement characters.
        EXPECT_EQ(back->str(), core::text::sanitizeUtf8(c.in));
    }
    // Keys too.
    json::Writer w;
    w.setEscapeTerminalControls(true);
    w.value(core::Value{{"\xC2\x9B\x1b", 1}});
    EXPECT_EQ(w.take(), R"({"\u009b\u001b":1})");
}

TEST(JsonWriter, RandomBytesAsNlohmannWroteThem) {
    Rng r(12345);
    for (int i = 0; i < 5000; ++i) {
        // Lengths run from 0 to 23, which includes the empty string.
        const std::string s = randomBytes(r, r.below(24));
        ASSERT_EQ(written(s), njDump(s)) << testing::PrintToString(s);
    }
}

TEST(JsonWriter, NumbersAsNlohmannWroteThem) {
    std::vector<double> doubles = {0.0, -0.0, 1.0, -1.5, 0.1, 1e-5, 1.5e-7, 1e15, 1e16, 1e17, 1e21, 123456789012345678.0,
                                   5e-324, 2.2250738585072014e-308, 1.7976931348623157e308, 3.14159, 100.0, 0.001};
    Rng r(99);
    while (doubles.size() < 3000) {
        const uint64_t bits = (static_cast<uint64_t>(r.next()) << 32) | r.next();
        double d;
        // Copying the bits gives doubles of widely varying exponents without breaking the aliasing
        // rules. NaN and infinities are dropped here and have their own check further down.
        std::memcpy(&d, &bits, sizeof d);
        if (std::isfinite(d)) doubles.push_back(d);
        // The divisor lies between 1 and 1000, so it is never zero. These quotients add numbers of
        // everyday size, which random bit patterns rarely produce.
        doubles.push_back(static_cast<double>(r.next()) / (1 + r.below(1000)));
    }
    for (double d : doubles) {
        json::Writer w;
        w.number(d);
        // Comparing text also tells -0.0 from 0.0, which == on doubles would treat as equal.
        ASSERT_EQ(w.take(), njDump(Nj(d))) << d;
    }
    for (double d : {std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::infinity()}) {
        json::Writer w;
        w.number(d);
        EXPECT_EQ(w.take(), "null");
    }
    // The smallest int64 has no positive counterpart, so a writer that negated first and then
    // printed digits would overflow on it.
    for (int64_t i : {int64_t{0}, int64_t{-7}, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max()}) {
        json::Writer w;
        w.integer(i);
        EXPECT_EQ(w.take(), std::to_string(i));
    }
}

namespace {

Value randomTree(Rng& r, int depth) {
    // Cases 7 and up are the containers. Beyond depth 3 only 0 to 6 can be drawn, so containers
    // sit at depths 0 to 3, leaves at 4 at the deepest, and the recursion ends.
    switch (r.below(depth > 3 ? 7 : 9)) {
    case 0: return Value();
    case 1: return Value(r.below(2) == 0);
    // Widening to int64 before subtracting gives the range -2^31 to 2^31 - 1 without wrapping.
    case 2: return Value(static_cast<int64_t>(r.next()) - (int64_t{1} << 31));
    case 3: return Value(static_cast<double>(r.next()) / 64.0);
    case 4: return Value(randomBytes(r, r.below(8)));
    // The range reaches about 2e9 seconds to either side of 1970, and the quarter second brings in
    // the form with milliseconds.
    case 5: return Value::date(static_cast<double>(r.next()) - 2e9 + (r.below(2) ? 0.25 : 0.0));
    // Lengths 0 to 6 cover each base64 padding: none, one "=" and two.
    case 6: return Value::data(randomBytes(r, r.below(7)));
    case 7: {
        Value a = Value::array();
        for (uint32_t n = r.below(4); n > 0; --n) a.push(randomTree(r, depth + 1));
        return a;
    }
    default: {
        Value d = Value::dict();
        for (uint32_t n = r.below(4); n > 0; --n) d.set(randomBytes(r, 1 + r.below(3)), randomTree(r, depth + 1));
        return d;
    }
    }
}

}  // namespace

TEST(JsonWriter, TreesAsNlohmannWroteThem) {
    Rng r(7);
    for (int i = 0; i < 500; ++i) {
        const Value v = randomTree(r, 0);
        for (bool pretty : {false, true}) {
            ASSERT_EQ(json::toJson(v, pretty), njDump(toNj(v), pretty)) << v.dump();
        }
    }
}

TEST(JsonWriter, PiecesMakeTheSameText) {
    for (bool pretty : {false, true}) {
        json::Writer w(pretty);
        // The writer adds commas, colons and indentation by itself; the caller supplies a key
        // before each object member and closes containers in reverse order.
        w.beginObject();
        w.key("a");
        w.beginArray();
        w.integer(1);
        w.beginObject();
        w.endObject();
        w.beginArray();
        w.endArray();
        w.string("x");
        w.endArray();
        w.key("b\n");
        w.base64("\0\xff"s);
        w.key("c");
        // A whole tree written inside an object opened by hand must pick up the current depth, or
        // the pretty form would be indented differently from toJson.
        w.value(Value{{"d", Value::data("hi")}});
        w.endObject();
        const Value same{{"a", Value(std::vector<Value>{1, Value::dict(), Value::array(), "x"})},
                         {"b\n", Value::data("\0\xff"s)},
                         {"c", Value{{"d", Value::data("hi")}}}};
        EXPECT_EQ(w.take(), json::toJson(same, pretty));
    }
}

TEST(JsonWriter, StreamsToAFileInChunks) {
    testsupport::TempDir dir;
    Value big = Value::array();
    for (int i = 0; i < 8000; ++i) big.push(Value{{"n", i}, {"text", "caf\xC3\xA9 \"" + std::to_string(i) + "\""}});
    const std::string expected = json::toJson(big) + "\n";
    // Makes sure the text spans more than two chunks; with less, the test could pass without any
    // streaming.
    ASSERT_GT(expected.size(), 2 * json::Writer::kChunk);

    std::FILE* f = std::fopen(dir.file("out").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    {
        // The inner scope ends the writer before fclose, because its destructor still writes to
        // the file. The writer leaves closing to the caller.
        json::Writer w(f);
        w.value(big);
        // The buffer may pass the chunk size only by a small piece, so memory use does not grow
        // with the tree.
        EXPECT_LT(w.text().size(), json::Writer::kChunk + 64);  // written as it went
        w.raw("\n");
    }  // the rest goes out when the writer ends
    std::fclose(f);
    EXPECT_EQ(testsupport::readFile(dir.file("out")), expected);
}

TEST(JsonWriter, FailedWriteIsReported) {
    for (size_t size : {size_t{5}, 3 * json::Writer::kChunk}) {
        // On Linux this device opens normally but refuses every write as if the disk were full.
        std::FILE* full = std::fopen("/dev/full", "wb");
        if (!full) GTEST_SKIP() << "no /dev/full";
        {
            json::Writer w(full);
            w.string(std::string(size, 'x'));
            // A long text goes out at once and fails there; a short one waits for flush().
            EXPECT_EQ(w.ok(), size < json::Writer::kChunk) << size;
            // flush() has to push the five bytes through stdio's own buffer too, since fwrite
            // alone would accept them and hide the failure.
            EXPECT_FALSE(w.flush()) << size;
            // The failure sticks: ok() stays false after flush() has reported it.
            EXPECT_FALSE(w.ok()) << size;
        }
        std::fclose(full);
    }
}
