/*
 * Pins the exact text of the XML-RPC calls the encoder writes. Whole-call tests set a method and
 * an optional parameter list through setMethodWithObjects, then compare source() with a literal
 * that starts from kCallHead; the value table goes through the static encodeObject, one value at a
 * time. The comparisons are of complete strings, so a change in whitespace, element order or
 * escaping fails them. Tests that involve dates fix the process's time zone first, because making
 * a local moment and writing it out both depend on that zone.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "core/DateFormat.h"
#include "core/Value.h"
#include "services/XMLRPCEncoder.h"
#include "test_xmlrpc_support.h"

namespace {

using xmlrpctest::kCallHead;
using xmlrpctest::localMoment;

// The buffer starts empty, so the result is the value element alone, with no call head or param
// element around it.
std::string encodeValue(const core::Value& v) {
    std::string out;
    XMLRPCEncoder::encodeObject(out, v);
    return out;
}

// std::nullopt leaves the params element out altogether, which the next test sets apart from a
// list that is present but empty.
TEST(XMLRPCEncoder, AbsentParameterListWritesNoParams) {
    XMLRPCEncoder enc;
    enc.setMethodWithObjects("logout_user", std::nullopt);
    EXPECT_EQ(enc.source(), kCallHead + "logout_user</methodName></methodCall>");
    EXPECT_EQ(enc.encode(), enc.source());
    EXPECT_FALSE(enc.objects().has_value());
    EXPECT_EQ(enc.method(), "logout_user");
}

TEST(XMLRPCEncoder, EmptyParameterListWritesEmptyParams) {
    XMLRPCEncoder enc;
    enc.setMethodWithObjects("logout_user", std::vector<core::Value>{});
    EXPECT_EQ(enc.source(), kCallHead + "logout_user</methodName><params></params></methodCall>");
}

TEST(XMLRPCEncoder, FreshEncoderHasEmptyMethodAndSource) {
    XMLRPCEncoder enc;
    EXPECT_EQ(enc.method(), "");
    EXPECT_EQ(enc.encode(), kCallHead + "</methodName></methodCall>");
}

TEST(XMLRPCEncoder, WholeCallInOrderWithoutLineBreaks) {
    XMLRPCEncoder enc;
    // The kind of the Value picks the element, not its content: "12" stays a string though it
    // reads as a number, and 0 stays an i4 beside the boolean.
    enc.setMethodWithObjects("get_thread", std::vector<core::Value>{core::Value("12"), 0, 19, true});
    EXPECT_EQ(enc.source(), kCallHead +
                                "get_thread</methodName><params>"
                                "<param><value><string>12</string></value></param>"
                                "<param><value><i4>0</i4></value></param>"
                                "<param><value><i4>19</i4></value></param>"
                                "<param><value><boolean>true</boolean></value></param>"
                                "</params></methodCall>");
    // Replacing the call replaces both parts.
    enc.setMethodWithObjects("logout_user", std::nullopt);
    EXPECT_EQ(enc.source(), kCallHead + "logout_user</methodName></methodCall>");
}

TEST(XMLRPCEncoder, NamesWithMarkupCannotBreakTheDocument) {
    XMLRPCEncoder enc;
    core::Value s = core::Value::dict();
    s.set("a&b", 1);
    // Written raw, this key would close its name element and open a second one. Escaped, it
    // remains a single name.
    s.set("x</name><name>y", 2);
    s.set("user_name", 3);
    enc.setMethodWithObjects("m<x>", std::vector<core::Value>{s});
    EXPECT_EQ(enc.source(), kCallHead +
                                "m&lt;x&gt;</methodName><params><param><value><struct>"
                                "<member><name>a&amp;b</name><value><i4>1</i4></value></member>"
                                "<member><name>x&lt;/name&gt;&lt;name&gt;y</name><value><i4>2</i4></value></member>"
                                "<member><name>user_name</name><value><i4>3</i4></value></member>"
                                "</struct></value></param></params></methodCall>");
}

// One row of the table: expected holds the complete value element, and label is what identifies
// the row when it fails.
struct ValueCase {
    const char* label;
    core::Value value;
    std::string expected;
};

TEST(XMLRPCEncoder, ValueTable) {
    // Must come before the table: localMoment converts clock fields to seconds while the rows are
    // built, and the encoder turns them back in the loop below. Both need the same zone for
    // 09:04:07 to come out as 09:04:07.
    xmlrpctest::ScopedTimeZone tz("UTC-8");  // eight hours east of UTC
    // The keys go in as zeta, alpha, mid, which is not alphabetical, so a container that sorted
    // its keys would fail the struct row.
    core::Value nested = core::Value::dict();
    nested.set("zeta", core::Value(std::vector<core::Value>{1, core::Value("x")}));
    nested.set("alpha", false);
    nested.set("mid", core::Value());

    // Numbers of every size share the i4 element, fractions included. 9007199254740993 is 2^53 +
    // 1, which a double cannot hold, so a detour through double would show as a last digit of 2.
    // The three-byte data row passes its length because its first byte is NUL and would otherwise
    // end the literal at once.
    const std::vector<ValueCase> cases = {
        {"string with markup", core::Value("a<b & \"c\""),
         "<value><string>a&lt;b &amp; &quot;c&quot;</string></value>"},
        {"apostrophe and >", core::Value("it's > that"), "<value><string>it&apos;s &gt; that</string></value>"},
        {"already escaped text is escaped again", core::Value("&lt;"), "<value><string>&amp;lt;</string></value>"},
        {"non-ASCII passes", core::Value("naïve 日本"), "<value><string>naïve 日本</string></value>"},
        {"empty string", core::Value(""), "<value><string></string></value>"},
        {"false", core::Value(false), "<value><boolean>false</boolean></value>"},
        {"true", core::Value(true), "<value><boolean>true</boolean></value>"},
        {"seven", core::Value(7), "<value><i4>7</i4></value>"},
        {"negative", core::Value(-15), "<value><i4>-15</i4></value>"},
        {"64-bit id", core::Value(int64_t{9007199254740993}), "<value><i4>9007199254740993</i4></value>"},
        {"int64 min", core::Value(std::numeric_limits<int64_t>::min()),
         "<value><i4>-9223372036854775808</i4></value>"},
        {"fraction inside i4", core::Value(1.5), "<value><i4>1.5</i4></value>"},
        {"whole double", core::Value(3.0), "<value><i4>3</i4></value>"},
        {"shortest decimal", core::Value(0.1), "<value><i4>0.1</i4></value>"},
        {"date local, no zone", core::Value::date(localMoment(2013, 3, 5, 9, 4, 7)),
         "<value><dateTime.iso8601>20130305T09:04:07</dateTime.iso8601></value>"},
        {"date two-digit fields", core::Value::date(localMoment(1999, 12, 31, 23, 59, 58)),
         "<value><dateTime.iso8601>19991231T23:59:58</dateTime.iso8601></value>"},
        {"empty data", core::Value::data(""), "<value><base64></base64></value>"},
        {"data", core::Value::data("hello"), "<value><base64>aGVsbG8=</base64></value>"},
        {"binary data", core::Value::data(std::string("\x00\xff\x10", 3)), "<value><base64>AP8Q</base64></value>"},
        {"nothing", core::Value(), "<value><string></string></value>"},
        {"empty array", core::Value::array(), "<value><array><data></data></array></value>"},
        {"array with a nothing", core::Value(std::vector<core::Value>{core::Value(), 2}),
         "<value><array><data><value><string></string></value><value><i4>2</i4></value></data></array></value>"},
        {"empty struct", core::Value::dict(), "<value><struct></struct></value>"},
        {"struct in insertion order", nested,
         "<value><struct>"
         "<member><name>zeta</name><value><array><data><value><i4>1</i4></value>"
         "<value><string>x</string></value></data></array></value></member>"
         "<member><name>alpha</name><value><boolean>false</boolean></value></member>"
         "<member><name>mid</name><value><string></string></value></member>"
         "</struct></value>"},
    };
    for (const ValueCase& c : cases) EXPECT_EQ(encodeValue(c.value), c.expected) << c.label;
}

TEST(XMLRPCEncoder, DateIsWrittenInTheLocalZone) {
    // 2013-03-05 01:04:07 UTC: 09:04:07 eight hours east, 20:04:07 the day before five hours west.
    const double t = 1362445447.0;
    {
        xmlrpctest::ScopedTimeZone tz("UTC-8");
        EXPECT_EQ(XMLRPCEncoder::dateText(t), "20130305T09:04:07");
    }
    {
        // This zone text has no daylight saving rule, so the offset is five hours all year.
        // 01:04:07 less five hours crosses midnight, so the day must change along with the hour.
        xmlrpctest::ScopedTimeZone tz("EST5");
        EXPECT_EQ(XMLRPCEncoder::dateText(t), "20130304T20:04:07");
    }
}

}  // namespace
