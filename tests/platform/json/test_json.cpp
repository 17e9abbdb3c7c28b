/*
 * Checks the conversion between JSON text and core::Value in both directions. Reading tests send
 * text through parsed(), which reports a failed parse and carries on with a null Value, or call
 * json::parse directly when the error itself is what matters. Writing tests build a Value and
 * compare the text from toJson byte for byte. The final test joins the two, parsing text, writing
 * the tree and parsing the result again. The tests share no state, so they need no particular
 * order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "json/Json.h"

using namespace std::string_literals;
using core::Value;

namespace {

// Reports failure with EXPECT because a fatal ASSERT cannot be used in a function that returns a
// value. After a failed parse the caller works on a null Value, so further failures in the same
// test may just follow from the first.
Value parsed(std::string_view text) {
    auto r = json::parse(text);
    EXPECT_TRUE(r.ok()) << text << ": " << (r.ok() ? "" : r.error().describe());
    return r.ok() ? *r : Value();
}

// The depth is the number of containers open at once: nested(3) gives "[[[]]]", with the innermost
// one empty.
std::string nested(size_t depth, char open = '[', char close = ']') {
    return std::string(depth, open) + std::string(depth, close);
}

}  // namespace

TEST(Json, ScalarKinds) {
    // The kind follows spelling as well as size. 1.0 and 1e3 are whole numbers, yet the point or
    // exponent makes them Double, while plain digits stay Int across the full int64 range.
    struct Case {
        const char* text;
        Value::Type type;
    } cases[] = {
        {"null", Value::Type::Null},
        {"true", Value::Type::Bool},
        {"false", Value::Type::Bool},
        {"0", Value::Type::Int},
        {"-42", Value::Type::Int},
        {"9223372036854775807", Value::Type::Int},
        {"-9223372036854775808", Value::Type::Int},
        {"9223372036854775808", Value::Type::Double},   // above int64: kept as a double
        {"18446744073709551615", Value::Type::Double},
        {"123456789012345678901234567890", Value::Type::Double},
        {"1.0", Value::Type::Double},
        {"1e3", Value::Type::Double},
        {"-0.5", Value::Type::Double},
        {"\"text\"", Value::Type::String},
        {"  \"padded\"\n", Value::Type::String},
    };
    for (const auto& c : cases) EXPECT_EQ(parsed(c.text).type(), c.type) << c.text;

    EXPECT_EQ(parsed("-42").integerValue(), -42);
    EXPECT_EQ(parsed("9223372036854775807").integerValue(), std::numeric_limits<int64_t>::max());
    // This is 2^63, a power of two that a double holds exactly, so moving to Double loses nothing
    // here.
    EXPECT_DOUBLE_EQ(parsed("9223372036854775808").doubleValue(), 9223372036854775808.0);
    EXPECT_DOUBLE_EQ(parsed("1e3").doubleValue(), 1000.0);
    EXPECT_TRUE(parsed("true").boolValue());
    EXPECT_FALSE(parsed("false").boolValue());
}

TEST(Json, StringsAndEscapes) {
    EXPECT_EQ(parsed(R"("a\"b\\c\/d\n\t")").str(), "a\"b\\c/d\n\t");
    // The last two escapes are a surrogate pair and must join into one character: 0x10000 + (0x3D
    // << 10) + 0x200 = U+1F600, four bytes in UTF-8, not two sequences of three.
    EXPECT_EQ(parsed(R"("\u00e9\u4e2d\ud83d\ude00")").str(), "\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80");
    EXPECT_EQ(parsed("\"caf\xC3\xA9\"").str(), "caf\xC3\xA9");
    // The s suffix keeps the literal's full length of three bytes; a plain literal would be cut at
    // the NUL and compare as "a".
    EXPECT_EQ(parsed(R"("a\u0000b")").str(), "a\0b"s);
}

TEST(Json, ContainersKeepOrderAndNulls) {
    Value v = parsed(R"({"z": 1, "a": [1, 2.5, "x", null, {"k": false}], "m": {}, "n": null, "e": []})");
    ASSERT_TRUE(v.isDict());
    EXPECT_EQ(v.keys(), (std::vector<std::string>{"z", "a", "m", "n", "e"}));
    EXPECT_TRUE(v["z"].isInt());
    const Value& a = v["a"];
    ASSERT_TRUE(a.isArray());
    ASSERT_EQ(a.size(), 5u);
    EXPECT_TRUE(a[0].isInt());
    EXPECT_TRUE(a[1].isDouble());
    EXPECT_EQ(a[2].str(), "x");
    EXPECT_TRUE(a[3].isNull());
    EXPECT_TRUE(a[4].isDict());
    EXPECT_TRUE(a[4]["k"].isBool());
    EXPECT_TRUE(v["m"].isDict());
    EXPECT_TRUE(v["m"].empty());
    // Membership is checked apart from the value, so a null member has to stay in the dictionary
    // as an entry.
    EXPECT_TRUE(v.has("n"));
    EXPECT_TRUE(v["n"].isNull());
    EXPECT_TRUE(v["e"].isArray());
    // A repeated key keeps the last value, in the first one's place.
    Value d = parsed(R"({"a": 1, "b": 2, "a": 3})");
    EXPECT_EQ(d.keys(), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(d["a"].integerValue(), 3);
}

TEST(Json, WrongKindIsForTheCallerToSee) {
    // A directory answer that is an array or a string parses fine; the caller checks.
    EXPECT_FALSE(parsed("[1,2]").isDict());
    EXPECT_FALSE(parsed("\"ok\"").isDict());
    EXPECT_TRUE(parsed("{\"forums\":[]}").isDict());
}

TEST(Json, InvalidTextIsAnError) {
    // Blank input is an error, not null, and so is anything but white space after the first
    // complete value. A number too large for a double shares the syntax code.
    const char* cases[] = {
        "",
        "   ",
        "<html><body>Service unavailable</body></html>",
        "{",
        "[1,]",
        "{\"a\" 1}",
        "{'a': 1}",
        "{\"a\": 1} trailing",
        "[1] [2]",
        "tru",
        "NaN",
        "01",
        "1.",
        "\"unterminated",
        "\"bad \\x escape\"",
        "\"ctrl \x01 char\"",
        "\"bad utf8 \xC3\x28\"",
        "\"lone surrogate \\ud800\"",
        "/* comment */ 1",
        "1e400",  // beyond a double
    };
    for (const char* text : cases) {
        auto r = json::parse(text);
        EXPECT_FALSE(r.ok()) << text;
        if (!r.ok()) {
            EXPECT_EQ(r.error().domain, json::kErrorDomain) << text;
            EXPECT_EQ(r.error().code, json::kSyntax) << text;
            EXPECT_FALSE(r.error().message.empty());
        }
    }
    auto r = json::parse("{\"a\": x}");
    ASSERT_FALSE(r.ok());
    // The offset counts from one: in {"a": x} the x is the seventh byte.
    EXPECT_EQ(r.error().userInfo["offset"].integerValue(), 7);
}

TEST(Json, ByteOrderMarkIsSkipped) { EXPECT_EQ(parsed("\xEF\xBB\xBF{\"a\":1}")["a"].integerValue(), 1); }

TEST(Json, NestingLimit) {
    // The default limit is 128 open containers of either kind, so an object around 127 arrays just
    // fits and one around 128 does not.
    EXPECT_TRUE(json::parse(nested(128)).ok());
    EXPECT_TRUE(json::parse("{\"a\":" + nested(127) + "}").ok());
    // The unclosed run of brackets must give kTooDeep, not kSyntax: the limit has to stop the
    // parser on the way down, long before the missing end is reached. The huge depths would also
    // strain the stack of a parser that recursed without checking.
    for (const std::string& deep : {nested(129), nested(100000), "{\"a\":" + nested(128) + "}",
                                    std::string(200000, '[')}) {
        auto r = json::parse(deep);
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error().code, json::kTooDeep);
    }
    json::ParseOptions o;
    o.maxDepth = 2;
    EXPECT_TRUE(json::parse("[[1]]", o).ok());
    EXPECT_EQ(json::parse("[[[1]]]", o).error().code, json::kTooDeep);
    // A bare number opens no container, so it passes even with a depth limit of 0.
    EXPECT_TRUE(json::parse("1", json::ParseOptions{0, 100}).ok());
}

TEST(Json, SizeCap) {
    json::ParseOptions o;
    o.maxSize = 10;
    // This text is exactly 10 bytes, so the cap is inclusive; the next one has 11.
    EXPECT_TRUE(json::parse("[1,2,3,45]", o).ok());
    auto r = json::parse("[1,2,3,456]", o);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().code, json::kTooLarge);
}

TEST(Json, Writing) {
    Value v{{"b", true}, {"i", -7}, {"d", 2.5}, {"whole", 1.0}, {"s", "a\"\n\xC3\xA9"},
            {"n", Value()}, {"list", Value(std::vector<Value>{1, "x"})}, {"empty", Value::dict()}};
    // The expected text leaves the raw literal for the two bytes of the accented letter, because a
    // raw literal would keep \xC3 as four characters. The whole double is written as 1.0 so that
    // it reads back as Double, not Int.
    EXPECT_EQ(json::toJson(v),
              R"({"b":true,"i":-7,"d":2.5,"whole":1.0,"s":"a\"\n)" "\xC3\xA9" R"(","n":null,"list":[1,"x"],"empty":{}})");
    EXPECT_EQ(json::toJson(Value(std::vector<Value>{1, Value::dict()}), true), "[\n  1,\n  {}\n]");
    EXPECT_EQ(json::toJson(Value()), "null");
    EXPECT_EQ(json::toJson(Value(0.1)), "0.1");
    // JSON has no spelling for NaN or infinity, so null is written and the number cannot be read
    // back.
    EXPECT_EQ(json::toJson(Value(std::numeric_limits<double>::quiet_NaN())), "null");
    EXPECT_EQ(json::toJson(Value(std::numeric_limits<double>::infinity())), "null");
    // 0xC3 needs a continuation byte and 0x28 is not one. Only the 0xC3 is replaced, and the "("
    // is kept.
    EXPECT_EQ(json::toJson(Value("bad \xC3\x28 utf8")), "\"bad \xEF\xBF\xBD( utf8\"");
}

// A dictionary of many members is written member by member in its order (no
// search for each key); the time it takes is a figure of bench/json.
TEST(Json, ManyMembersConvertInOrder) {
    constexpr int kMembers = 200000;
    Value v = Value::dict();
    std::string expected = "{";
    for (int i = 0; i < kMembers; ++i) {
        // Keys count down from m200000 to m1 while values count up from 0, so a writer that sorted
        // its keys would give different text.
        const std::string key = "m" + std::to_string(kMembers - i);  // not sorted
        v.set(key, i);
        if (i) expected += ',';
        expected += '"' + key + "\":" + std::to_string(i);
    }
    expected += '}';
    EXPECT_EQ(json::toJson(v), expected);
}

TEST(Json, DatesAndDataAsText) {
    EXPECT_EQ(json::toJson(Value::date(0)), "\"1970-01-01T00:00:00Z\"");
    EXPECT_EQ(json::toJson(Value::date(1362474247)), "\"2013-03-05T09:04:07Z\"");
    EXPECT_EQ(json::toJson(Value::date(1362474247.25)), "\"2013-03-05T09:04:07.250Z\"");
    EXPECT_EQ(json::toJson(Value::date(-1)), "\"1969-12-31T23:59:59Z\"");
    // Rounded to milliseconds this is 60.000, so the carry must reach the minute, and no fraction
    // is written for whole seconds.
    EXPECT_EQ(json::isoDate(59.9996), "1970-01-01T00:01:00Z");
    EXPECT_EQ(json::toJson(Value::data("foobar")), "\"Zm9vYmFy\"");
    // The bits of 00 FF split into 000000 001111 111100, giving "AP8", and one "=" pads the two
    // bytes to a full group.
    EXPECT_EQ(json::toJson(Value::data("\0\xff"s)), "\"AP8=\"");
}

TEST(Json, RoundTrip) {
    const char* texts[] = {
        R"({"forums":[{"id":12,"name":"Caf\u00e9","score":4.75,"tags":["a","b"],"on":true,"logo":null}],"total":1})",
        R"([1,-1,0.5,-0.0,1e-300,1.7976931348623157e308,9223372036854775807,"",[],{}])",
        R"("just a string")",
    };
    for (const char* text : texts) {
        Value v = parsed(text);
        for (bool pretty : {false, true}) {
            Value back = parsed(json::toJson(v, pretty));
            EXPECT_EQ(back, v) << text;
            EXPECT_EQ(back.dump(), v.dump()) << text;  // kinds kept too (Int stays Int)
        }
    }
}
