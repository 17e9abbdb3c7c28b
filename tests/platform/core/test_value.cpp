/*
 * Pins the observable rules of core::Value: how one value converts to bool, integer, double and
 * text, and how dictionaries and arrays behave when they are changed, copied, compared and dumped.
 * Most tests build a value, read it through one accessor and compare with a literal, so the case
 * tables are the precise statement of the parsing rules. The container tests change one value and
 * then look at both it and its copy. No state is shared between tests, so they can run in any
 * order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

#include "core/Value.h"

using namespace std::string_literals;

using core::Value;

TEST(Value, KindsAndDefaults) {
    Value n;
    EXPECT_TRUE(n.isNull());
    EXPECT_FALSE(n.boolValue());
    EXPECT_EQ(n.integerValue(), 0);
    EXPECT_EQ(n.str(), "");
    // Indexing a null value by key or position yields null, so chained lookups need no check at
    // each step.
    EXPECT_TRUE(n["missing"].isNull());
    EXPECT_TRUE(n[3].isNull());
    EXPECT_TRUE(Value::date(10).isDate());
    // The s suffix keeps the leading zero byte; built from a plain char pointer, the string would
    // end there and be empty.
    EXPECT_TRUE(Value::data("\0x"s).isData());
    EXPECT_EQ(Value::data(std::string("\0x", 2)).bytes().size(), 2u);
}

struct BoolCase {
    const char* text;
    bool expected;
};

TEST(Value, BoolOfStrings) {
    // Leading spaces, a sign and zeros are passed over before the deciding character: "  +007"
    // reaches 7 and is true, while " 0 1" stops at the second space and is false.
    const BoolCase cases[] = {
        {"1", true},     {"0", false},  {"YES", true},  {"yes", true}, {"NO", false},
        {"true", true},  {"false", false}, {"  +007", true}, {"-1", true}, {"000", false},
        {"", false},     {"abc", false}, {"Tx", true},   {" 0 1", false}, {"9", true},
    };
    for (const auto& c : cases) EXPECT_EQ(Value(c.text).boolValue(), c.expected) << c.text;
    EXPECT_TRUE(Value(2).boolValue());
    EXPECT_FALSE(Value(0.0).boolValue());
    EXPECT_TRUE(Value(true).boolValue());
}

TEST(Value, IntegerOfStrings) {
    // Parsing stops at the first character that doesn't fit, so "12.9" gives 12, and text beyond
    // 64 bits clamps to the nearest limit instead of wrapping.
    struct C { const char* s; int64_t v; } cases[] = {
        {"42", 42}, {"  -17abc", -17}, {"+5", 5}, {"abc", 0}, {"", 0}, {"12.9", 12},
        {"9223372036854775807", std::numeric_limits<int64_t>::max()},
        {"99999999999999999999", std::numeric_limits<int64_t>::max()},
        {"-9223372036854775808", std::numeric_limits<int64_t>::min()},
        {"-99999999999999999999", std::numeric_limits<int64_t>::min()},
        {"3000000000", 3000000000LL},
    };
    for (const auto& c : cases) EXPECT_EQ(Value(c.s).integerValue(), c.v) << c.s;
    EXPECT_EQ(Value(3.9).integerValue(), 3);
    // A plain cast of 1e300 to int64_t is undefined in C++, so the conversion has to clamp.
    EXPECT_EQ(Value(1e300).integerValue(), std::numeric_limits<int64_t>::max());
}

TEST(Value, DoubleOfStrings) {
    EXPECT_DOUBLE_EQ(Value(" 1.5xyz").doubleValue(), 1.5);
    EXPECT_DOUBLE_EQ(Value("-2e3").doubleValue(), -2000);
    // An exponent mark without digits is dropped and the 1 before it still counts.
    EXPECT_DOUBLE_EQ(Value("1e").doubleValue(), 1);
    EXPECT_DOUBLE_EQ(Value(".").doubleValue(), 0);
}

TEST(Value, Description) {
    EXPECT_EQ(Value(7).description(), "7");
    EXPECT_EQ(Value(1.5).description(), "1.5");
    EXPECT_EQ(Value(0.1).description(), "0.1");
    EXPECT_EQ(Value(3.0).description(), "3");
    EXPECT_EQ(Value(true).description(), "1");
    EXPECT_EQ(Value("x").description(), "x");
}

TEST(Value, DictionaryKeepsOrderAndOneValuePerKey) {
    Value d = Value::dict();
    d.set("b", 1);
    d.set("a", 2);
    // Setting an existing key replaces its value in place: b stays ahead of a and the size stays
    // 2.
    d.set("b", 3);
    ASSERT_EQ(d.size(), 2u);
    EXPECT_EQ(d.keys(), (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(d["b"].integerValue(), 3);
    d.remove("b");
    EXPECT_FALSE(d.has("b"));
    EXPECT_EQ(d.size(), 1u);
}

TEST(Value, LargeDictionaryLookupAndRemoval) {
    // Starts as null, not as Value::dict(); the first set turns it into a dictionary.
    Value d;
    for (int i = 0; i < 200; ++i) d.set("k" + std::to_string(i), i);
    for (int i = 0; i < 200; i += 7) EXPECT_EQ(d["k" + std::to_string(i)].integerValue(), i);
    // Removing from the middle moves later entries up, so k6 and k199 check that lookups still
    // land on the right entry.
    d.remove("k5");
    EXPECT_FALSE(d.has("k5"));
    EXPECT_EQ(d["k6"].integerValue(), 6);
    EXPECT_EQ(d["k199"].integerValue(), 199);
    // A removed key that is set again counts as new and goes to the end.
    d.set("k5", 55);
    EXPECT_EQ(d.keys().back(), "k5");
}

TEST(Value, CopiesAreIndependent) {
    Value a{{"list", Value::array({1, 2})}};
    Value b = a;
    // find gives access to the stored element itself, so this push changes b in place and must not
    // reach a.
    b.find("list")->push(3);
    EXPECT_EQ(a["list"].size(), 2u);
    EXPECT_EQ(b["list"].size(), 3u);
    Value s("abc");
    Value t = s;
    t = Value("x");
    EXPECT_EQ(s.str(), "abc");
}

TEST(Value, CopiesAcrossThreads) {
    Value shared{{"a", 1}, {"b", "two"}};
    std::vector<std::thread> ts;
    // Each closure holds its own copy of shared, and its thread copies that again 1000 times while
    // the others do the same; a write to mine must stay invisible elsewhere.
    for (int t = 0; t < 4; ++t)
        ts.emplace_back([shared, t] {
            for (int i = 0; i < 1000; ++i) {
                Value mine = shared;
                mine.set("t", t);
                ASSERT_EQ(mine["b"].str(), "two");
            }
        });
    for (auto& t : ts) t.join();
    EXPECT_FALSE(shared.has("t"));
}

TEST(Value, DeepEquality) {
    EXPECT_EQ(Value(1), Value(true));
    EXPECT_EQ(Value(2), Value(2.0));
    EXPECT_NE(Value("1"), Value(1));
    EXPECT_NE(Value("a"), Value("A"));
    // x and y hold the same entries in different order: order shows in keys() but doesn't count
    // for equality.
    Value x{{"a", 1}, {"b", Value::array({"x", Value::data("y")})}};
    Value y{{"b", Value::array({"x", Value::data("y")})}, {"a", 1}};
    EXPECT_EQ(x, y);
    y.find("b")->push(1);
    EXPECT_NE(x, y);
    EXPECT_NE(Value::data("x"), Value("x"));
}

TEST(Value, DumpIsReadable) {
    Value x{{"name", "a\"b"}, {"n", 2}, {"list", Value::array({true, Value()})}};
    // Unlike description(), which gives "1" for true, dump writes true, and null becomes nothing.
    EXPECT_EQ(x.dump(), "{\n  \"name\" = \"a\\\"b\",\n  \"n\" = 2,\n  \"list\" = [\n    true,\n    nothing\n  ]\n}");
}

// A number that sizes a request, a loop or an allocation is taken only in its
// range: 0, -1, 2^31 and 2^63 - 1 (as numbers or as text), a double past 2^63,
// a text without digits and other kinds give the fallback.
TEST(Value, IntegerInRangeGivesTheFallbackOutsideIt) {
    // The fallback 7 lies inside the range 1 to 100, but no input holds 7, so a result of 7 can
    // come only from the fallback.
    const int64_t max = std::numeric_limits<int64_t>::max();
    struct Case {
        Value value;
        int64_t expected;
    } cases[] = {
        {Value(int64_t(20)), 20},     {Value("20"), 20},           {Value(" 20 posts"), 20},
        {Value(20.9), 20},            {Value(int64_t(1)), 1},      {Value(int64_t(100)), 100},
        {Value(int64_t(0)), 7},       {Value(int64_t(-1)), 7},     {Value(int64_t(1) << 31), 7},
        {Value(max), 7},              {Value("0"), 7},             {Value("-1"), 7},
        {Value("2147483648"), 7},     {Value("9223372036854775807"), 7},
        {Value("99999999999999999999999"), 7},                     {Value(1e300), 7},
        {Value(std::nan("")), 7},     {Value("posts"), 7},         {Value(), 7},
        {Value::array(), 7},          {Value::data("20"), 7},
    };
    for (const Case& c : cases) EXPECT_EQ(c.value.integerInRange(1, 100, 7), c.expected) << c.value.description();
}
