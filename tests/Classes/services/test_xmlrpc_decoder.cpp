/*
 * Feeds XML-RPC answers, written out as text, to the decoder and compares the values, fault flags
 * and parse errors that come back. The value tables hold one value element per row; a helper wraps
 * it in the answer envelope, builds an XMLRPCResponse from it and compares the decoded object with
 * the expected Value. Later tests cover faults, broken documents, and limits on nesting and size.
 * The last ones put a value decoder on a bare parser, to watch the handler change hands, and call
 * XMLRPCDecoder without the response around it. Each test builds its own documents, so the order
 * of the tests does not matter.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "core/DateFormat.h"
#include "crypto/Crypto.h"
#include "core/Value.h"
#include "services/XMLRPCDecoder.h"
#include "services/XMLRPCResponse.h"
#include "test_xmlrpc_support.h"
#include "xml/XmlParser.h"

namespace {

using core::Value;
using xmlrpctest::localMoment;

// The caller supplies the value tags itself. The text goes in unescaped, so a caller can leave the
// value out, break it, or close the param and open another one.
std::string answer(const std::string& value) {
    return "<?xml version=\"1.0\"?><methodResponse><params><param>" + value + "</param></params></methodResponse>";
}

std::string faultAnswer(const std::string& value) {
    return "<?xml version=\"1.0\"?><methodResponse><fault>" + value + "</fault></methodResponse>";
}

Value list(std::vector<Value> items) { return Value::array(std::move(items)); }

struct ReadCase {
    const char* label;
    std::string value;  // the answer's one value element
    Value expected;
};

// A row that fails to parse ends this helper at the ASSERT, so the rows after it are not checked,
// yet the calling test carries on with its next statement. A wrong value is only recorded and the
// loop continues. The label is what identifies the row in the failure output.
void expectReads(const std::vector<ReadCase>& cases) {
    for (const ReadCase& c : cases) {
        XMLRPCResponse r(answer(c.value));
        ASSERT_FALSE(r.isParseError()) << c.label << ": " << r.parseError().describe();
        EXPECT_FALSE(r.isFault()) << c.label;
        EXPECT_EQ(xmlrpctest::difference(r.object(), c.expected), "") << c.label;
    }
}

// Integers are read from the leading digits after optional white space, so " 12abc" gives 12, and
// text without digits gives 0 instead of an error. 9007199254740993 is 2^53 + 1, which a double
// cannot hold, so the row would fail if the number passed through one. Only i4 and int are read as
// numbers here; i8 falls through to text.
TEST(XMLRPCDecoder, IntegerTable) {
    expectReads({
        {"i4", "<value><i4>42</i4></value>", Value(42)},
        {"int", "<value><int>-7</int></value>", Value(-7)},
        {"leading integer", "<value><i4> 12abc</i4></value>", Value(12)},
        {"no digits", "<value><i4>abc</i4></value>", Value(0)},
        {"no text", "<value><i4></i4></value>", Value(0)},
        {"beyond 32 bits keeps its value", "<value><i4>9007199254740993</i4></value>",
         Value(int64_t{9007199254740993})},
        {"2^31 does not wrap", "<value><int>2147483648</int></value>", Value(int64_t{2147483648})},
        {"int64 min", "<value><int>-9223372036854775808</int></value>", Value(std::numeric_limits<int64_t>::min())},
        {"past 64 bits clamps", "<value><int>99999999999999999999</int></value>",
         Value(std::numeric_limits<int64_t>::max())},
        {"i8 reads as text", "<value><i8>123</i8></value>", Value("123")},
    });
}

// Reading stops at the first character that does not belong to the number, so "2.5kg" gives 2.5,
// and no text gives 0.0. 1e300 would become infinity in a float, whose range ends near 3.4e38.
TEST(XMLRPCDecoder, DoubleKeepsDoublePrecision) {
    expectReads({
        {"0.1", "<value><double>0.1</double></value>", Value(0.1)},
        {"beyond float range", "<value><double>1e300</double></value>", Value(1e300)},
        {"17 digits", "<value><double>3.141592653589793</double></value>", Value(3.141592653589793)},
        {"negative", "<value><double>-1.5</double></value>", Value(-1.5)},
        {"no text", "<value><double></double></value>", Value(0.0)},
        {"leading value", "<value><double>2.5kg</double></value>", Value(2.5)},
    });
    // 0.1f widened to double is about 0.10000000149, which is what object() would hold if the text
    // were read as a float and then converted.
    XMLRPCResponse r(answer("<value><double>0.1</double></value>"));
    EXPECT_NE(r.object().doubleValue(), static_cast<double>(0.1f));
}

// The rows that give true are "1" and "true" in three spellings of upper and lower case. Other
// text, such as "yes" or "2", gives false without an error. An element with no text also gives
// false, unlike an empty string, which yields no value at all.
TEST(XMLRPCDecoder, BooleanTable) {
    expectReads({
        {"1", "<value><boolean>1</boolean></value>", Value(true)},
        {"0", "<value><boolean>0</boolean></value>", Value(false)},
        {"true", "<value><boolean>true</boolean></value>", Value(true)},
        {"TRUE", "<value><boolean>TRUE</boolean></value>", Value(true)},
        {"True", "<value><boolean>True</boolean></value>", Value(true)},
        {"false", "<value><boolean>false</boolean></value>", Value(false)},
        {"yes", "<value><boolean>yes</boolean></value>", Value(false)},
        {"2", "<value><boolean>2</boolean></value>", Value(false)},
        {"no text", "<value><boolean></boolean></value>", Value(false)},
    });
}

// The XML parser resolves entities once and the decoder does it again on the result. For example,
// &amp;lt; leaves the parser as &lt; and ends as <. In the second round &amp; is replaced first
// and repeatedly: x&amp;amp;amp;y leaves the parser as x&amp;amp;y, and a single replacement would
// stop at x&amp;y instead of x&y. CDATA skips the parser's round, so its &amp; is decoded by the
// second one alone.
TEST(XMLRPCDecoder, StringsAreEntityDecodedTwice) {
    expectReads({
        {"plain", "<value><string>hello</string></value>", Value("hello")},
        {"escaped once", "<value><string>a &lt;b&gt; &amp; c</string></value>", Value("a <b> & c")},
        {"&amp;lt; ends as <", "<value><string>&amp;lt;b&amp;gt;</string></value>", Value("<b>")},
        {"quotes", "<value><string>&amp;quot;q&amp;quot; &amp;apos;s&amp;apos;</string></value>",
         Value("\"q\" 's'")},
        {"nbsp is a space", "<value><string>a&amp;nbsp;b</string></value>", Value("a b")},
        {"&amp; until none is left", "<value><string>x&amp;amp;amp;y</string></value>", Value("x&y")},
        {"&amp; before the others", "<value><string>&amp;amp;lt;</string></value>", Value("<")},
        {"CDATA", "<value><string><![CDATA[<raw> &amp;]]></string></value>", Value("<raw> &")},
        {"non-ASCII", "<value><string>naïve 日本語</string></value>", Value("naïve 日本語")},
        {"unknown type element is text", "<value><foo>a&amp;amp;b</foo></value>", Value("a&b")},
        {"untyped value", "<value>plain</value>", Value("plain")},
        {"untyped value decoded like string", "<value>a&amp;amp;b</value>", Value("a&b")},
        {"white space around a type element", "<value>\n  <string>x</string>\n</value>", Value("x")},
        {"white space kept inside", "<value><string>  two  words </string></value>", Value("  two  words ")},
    });
}

// Length decides whether the text is a date: 17 and 22 characters stay text, 23 or more are read
// from the leading fields. The suffix is not interpreted, so 09:04:07+08:00 means 09:04:07 local
// time, which is 14:04:07 UTC in this zone; honouring the suffix would give 01:04:07 UTC. Text too
// short for a date also misses the second entity decoding that strings get.
TEST(XMLRPCDecoder, DateTable) {
    xmlrpctest::ScopedTimeZone tz("EST5");  // five hours west; the +08:00 suffix must not matter
    // Computed after the zone is set, because the expected moment depends on the local zone just
    // as the decoded one does.
    const Value moment = Value::date(localMoment(2013, 3, 5, 9, 4, 7));
    expectReads({
        {"17 characters stay text", "<value><dateTime.iso8601>20130305T09:04:07</dateTime.iso8601></value>",
         Value("20130305T09:04:07")},
        {"22 characters stay text", "<value><dateTime.iso8601>20130305T09:04:07+0800</dateTime.iso8601></value>",
         Value("20130305T09:04:07+0800")},
        {"23 characters, zone ignored",
         "<value><dateTime.iso8601>20130305T09:04:07+08:00</dateTime.iso8601></value>", moment},
        {"longer, zone ignored",
         "<value><dateTime.iso8601>20130305T09:04:07.000+08:00</dateTime.iso8601></value>", moment},
        {"Z zone ignored", "<value><dateTime.iso8601>20130305T09:04:07Z.....</dateTime.iso8601></value>", moment},
        {"short text not entity-decoded again",
         "<value><dateTime.iso8601>a&amp;amp;b</dateTime.iso8601></value>", Value("a&amp;b")},
    });
    // An empty date yields no value. Wrapping it in an array makes that visible as an array with
    // no elements.
    XMLRPCResponse empty(answer("<value><array><data><value><dateTime.iso8601></dateTime.iso8601></value>"
                                "</data></array></value>"));
    EXPECT_EQ(xmlrpctest::difference(empty.object(), Value::array()), "");
}

// Dates read from their fields agree with the platform's local conversion, in a
// zone with summer time too (away from the hours the clock change skips or
// repeats), also for fields out of range, which carry over.
TEST(XMLRPCDecoder, DatesAgreeWithLocalCalendar) {
    // POSIX zone strings count hours west of Greenwich as positive, so EST5 lies behind UTC while
    // CET-1 and <+0530>-5:30 lie ahead. The middle zone has summer time from the last Sunday of
    // March to the last Sunday of October, and the last one has an offset that is not a whole
    // hour.
    for (const char* zone : {"EST5", "CET-1CEST,M3.5.0,M10.5.0/3", "<+0530>-5:30"}) {
        xmlrpctest::ScopedTimeZone tz(zone);
        struct F {
            int y, mo, d, h, mi, s;
        };
        std::vector<F> fields;
        // The years reach past January 2038, where a 32-bit count of seconds runs out, and include
        // 2100, which is not a leap year. Days 1, 9 and 20 stay clear of the last Sunday of March
        // and October, which falls on the 25th at the earliest. The time is derived from month and
        // day to vary it: month 3, day 9 gives 06:57:33.
        for (int y : {1999, 2013, 2024, 2038, 2100})
            for (int mo = 1; mo <= 12; ++mo)
                for (int d : {1, 9, 20}) fields.push_back({y, mo, d, (mo * 7 + d) % 24, (d * 13) % 60, (mo * 11) % 60});
        // Out of range: month 13, day 32, hour 24, minute 60, second 99, and zeros.
        fields.push_back({2013, 13, 1, 0, 0, 0});
        // Each field carries into the next: January 32 is February 1, hour 24 makes it February 2,
        // minute 60 makes it 01:00, and second 99 ends at 01:01:39.
        fields.push_back({2013, 1, 32, 24, 60, 99});
        // Zeros count backwards: month 0 of 2013 is December 2012, and its day 0 is November 30,
        // 2012.
        fields.push_back({2013, 0, 0, 0, 0, 0});
        fields.push_back({2012, 2, 29, 23, 59, 59});
        for (const F& f : fields) {
            char text[64];
            // The +08:00 suffix brings the text to 23 characters, the shortest length read as a
            // date. The field widths must stay fixed for this, which is why the out-of-range
            // numbers have at most two digits.
            std::snprintf(text, sizeof text, "%04d%02d%02dT%02d:%02d:%02d+08:00", f.y, f.mo, f.d, f.h, f.mi, f.s);
            XMLRPCResponse r(answer(std::string("<value><dateTime.iso8601>") + text + "</dateTime.iso8601></value>"));
            ASSERT_TRUE(r.object().isDate()) << zone << " " << text;
            EXPECT_EQ(r.object().dateValue(), localMoment(f.y, f.mo, f.d, f.h, f.mi, f.s)) << zone << " " << text;
        }
    }
}

// White space inside the data is skipped and the first = stops decoding, so "aGk=aGVsbG8=" gives
// "hi" and drops the rest. The binary row passes its length explicitly because the data starts
// with a zero byte, where a C string would end. Text consisting of a line break gives empty data,
// whereas an element with no text at all yields no value, as the container table shows.
TEST(XMLRPCDecoder, Base64Table) {
    expectReads({
        {"plain", "<value><base64>aGVsbG8=</base64></value>", Value::data("hello")},
        {"line breaks and spaces skipped", "<value><base64>aG\nVs bG\r\n8=</base64></value>", Value::data("hello")},
        {"first = ends the data", "<value><base64>aGk=aGVsbG8=</base64></value>", Value::data("hi")},
        {"binary", "<value><base64>AP8Q</base64></value>", Value::data(std::string("\x00\xff\x10", 3))},
        {"text without bytes gives empty data", "<value><base64>\n</base64></value>", Value::data("")},
    });
}

// Elements that yield no value are left out of their container, so an array holding an empty
// string and 3 becomes an array holding just 3, and later indexes shift. Empty arrays and structs
// are values in their own right and stay. A struct member needs both a non-empty name and a value
// to be kept.
TEST(XMLRPCDecoder, ContainerTable) {
    Value post = Value::dict();
    post.set("post_id", "101");
    post.set("likes", list({Value(1), Value(2)}));
    Value thread = Value::dict();
    thread.set("posts", list({post, Value::dict()}));
    thread.set("total", 2);

    // The member order in the document is a=1, b=3, a=2. The second a replaces the value but not
    // the position, hence a=2 followed by b=3.
    Value dup = Value::dict();
    dup.set("a", 2);
    dup.set("b", 3);

    expectReads({
        {"array", "<value><array><data><value><i4>1</i4></value><value>two</value></data></array></value>",
         list({Value(1), Value("two")})},
        {"empty string element disappears",
         "<value><array><data><value><string></string></value><value><i4>3</i4></value></data></array></value>",
         list({Value(3)})},
        {"empty value and nil disappear",
         "<value><array><data><value></value><value><nil/></value><value><base64></base64></value>"
         "<value><string>x</string></value></data></array></value>",
         list({Value("x")})},
        {"empty array kept", "<value><array><data></data></array></value>", Value::array()},
        {"empty struct kept", "<value><struct></struct></value>", Value::dict()},
        {"nested",
         "<value><struct><member><name>posts</name><value><array><data>"
         "<value><struct><member><name>post_id</name><value><string>101</string></value></member>"
         "<member><name>likes</name><value><array><data><value><int>1</int></value>"
         "<value><int>2</int></value></data></array></value></member></struct></value>"
         "<value><struct></struct></value>"
         "</data></array></value></member>"
         "<member><name>total</name><value><i4>2</i4></value></member></struct></value>",
         thread},
        {"repeated member keeps the last value in the first place",
         "<value><struct><member><name>a</name><value><i4>1</i4></value></member>"
         "<member><name>b</name><value><i4>3</i4></value></member>"
         "<member><name>a</name><value><i4>2</i4></value></member></struct></value>",
         dup},
        {"empty string member disappears",
         "<value><struct><member><name>gone</name><value><string></string></value></member>"
         "<member><name>kept</name><value>k</value></member></struct></value>",
         Value{{"kept", Value("k")}}},
        {"member without a name is dropped",
         "<value><struct><member><value><i4>1</i4></value></member>"
         "<member><name></name><value><i4>2</i4></value></member>"
         "<member><name>n</name><value><i4>3</i4></value></member></struct></value>",
         Value{{"n", Value(3)}}},
        {"member without a value is dropped",
         "<value><struct><member><name>a</name></member><member><name>b</name><value>x</value></member>"
         "</struct></value>",
         Value{{"b", Value("x")}}},
        {"member names are entity-decoded twice",
         "<value><struct><member><name>a&amp;amp;b</name><value><i4>1</i4></value></member></struct></value>",
         Value{{"a&b", Value(1)}}},
        {"white space between elements is ignored",
         "<value>\n <struct>\n  <member>\n   <name>k</name>\n   <value>\n    <i4>5</i4>\n   </value>\n  </member>\n"
         " </struct>\n</value>",
         Value{{"k", Value(5)}}},
    });
}

TEST(XMLRPCDecoder, LastTopLevelValueIsTheAnswer) {
    // The text closes the param opened by the envelope and opens a second one, which the envelope
    // then closes, so the document stays well formed with two top-level values.
    XMLRPCResponse r(answer("<value><i4>1</i4></value></param><param><value><string>second</string></value>"));
    ASSERT_FALSE(r.isParseError());
    EXPECT_EQ(xmlrpctest::difference(r.object(), Value("second")), "");
}

// The code and the message come from the struct members faultCode and faultString, and the message
// is entity-decoded twice like any other string.
TEST(XMLRPCDecoder, FaultWithStruct) {
    XMLRPCResponse r(faultAnswer(
        "<value><struct><member><name>faultCode</name><value><int>20</int></value></member>"
        "<member><name>faultString</name><value><string>Session lost &amp;amp; gone</string></value></member>"
        "</struct></value>"));
    ASSERT_FALSE(r.isParseError());
    EXPECT_TRUE(r.isFault());
    EXPECT_EQ(xmlrpctest::difference(r.code(), Value(20)), "");
    EXPECT_EQ(xmlrpctest::difference(r.fault(), Value("Session lost & gone")), "");
}

// The fault element alone makes the answer a fault. Without a struct there is nothing to take code
// and message from, so both are null, but the decoded value can still be reached through object().
TEST(XMLRPCDecoder, FaultWithoutStructHasNoCode) {
    XMLRPCResponse r(faultAnswer("<value><string>oops</string></value>"));
    ASSERT_FALSE(r.isParseError());
    EXPECT_TRUE(r.isFault());
    EXPECT_TRUE(r.code().isNull());
    EXPECT_TRUE(r.fault().isNull());
    EXPECT_EQ(r.object().str(), "oops");
}

// A member called faultCode in an ordinary answer is plain data: code() stays null unless the
// answer is a fault.
TEST(XMLRPCDecoder, CodeAndFaultAbsentWithoutFault) {
    XMLRPCResponse r(answer("<value><struct><member><name>faultCode</name><value><i4>3</i4></value></member>"
                            "</struct></value>"));
    EXPECT_FALSE(r.isFault());
    EXPECT_TRUE(r.code().isNull());
}

// The domain tells the two kinds of failure apart. The XML domain means the parser stopped on the
// text or refused it; the response's own domain, with code -1, means there was no value to return.
struct ErrorCase {
    const char* label;
    std::string document;
    std::string domain;
    int64_t code;
};

// An empty or blank body counts as an answer without a value, not as malformed XML, and so does a
// well-formed page that is not an XML-RPC answer. A lone empty string also fails, since it yields
// no value. A document type declaration is refused even when it declares nothing, so the entity
// rows fail before an entity is used.
TEST(XMLRPCDecoder, ParseErrorTable) {
    const std::string noValueDomain = XMLRPCResponse::kParseErrorDomain;
    const std::vector<ErrorCase> cases = {
        {"HTML with an unclosed tag", "<html><body><p>Server error</body></html>", xml::kErrorDomain, 7},
        {"not XML at all", "Service Unavailable", xml::kErrorDomain, 2},
        {"truncated answer", "<methodResponse><params><param><value><string>cut", xml::kErrorDomain, 3},
        {"empty body", "", noValueDomain, -1},
        {"white space only", " \r\n\t ", noValueDomain, -1},
        {"well-formed HTML page", "<html><body><p>Server error</p></body></html>", noValueDomain, -1},
        {"params without a value", "<methodResponse><params><param></param></params></methodResponse>",
         noValueDomain, -1},
        {"only an empty string", answer("<value><string></string></value>"), noValueDomain, -1},
        {"document type declaration",
         "<?xml version=\"1.0\"?><!DOCTYPE methodResponse><methodResponse><params><param>"
         "<value>x</value></param></params></methodResponse>",
         xml::kErrorDomain, xml::kDoctypeRefused},
        {"entity declarations are never expanded",
         "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\">]>"
         "<methodResponse><params><param><value>&b;&b;&b;</value></param></params></methodResponse>",
         xml::kErrorDomain, xml::kDoctypeRefused},
        {"external entity",
         "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
         "<methodResponse><params><param><value>&x;</value></param></params></methodResponse>",
         xml::kErrorDomain, xml::kDoctypeRefused},
        {"undefined entity", answer("<value><string>&bogus;</string></value>"), xml::kErrorDomain, 11},
    };
    for (const ErrorCase& c : cases) {
        XMLRPCResponse r(c.document);
        ASSERT_TRUE(r.isParseError()) << c.label << ": " << r.object().dump();
        EXPECT_EQ(r.parseError().domain, c.domain) << c.label << ": " << r.parseError().describe();
        EXPECT_EQ(r.parseError().code, c.code) << c.label << ": " << r.parseError().describe();
        // A failed answer exposes no partial result, even where a value had already been opened,
        // as in the truncated row.
        EXPECT_TRUE(r.object().isNull()) << c.label;
        if (c.code == -1) {
            EXPECT_EQ(r.parseError().message, "Parse Error. Please check input values.");
        }
    }
}

// The opening fault tag is enough to mark the answer as a fault, and the mark survives the
// mismatched tag that follows.
TEST(XMLRPCDecoder, ParseErrorStillReportsFault) {
    XMLRPCResponse r("<methodResponse><fault><value><struct></fault>");
    EXPECT_TRUE(r.isParseError());
    EXPECT_TRUE(r.isFault());
}

// n values nested as arrays, the innermost holding `inner`.
std::string nestedArrays(size_t n, const std::string& inner = "<i4>1</i4>") {
    std::string s;
    // Counts from 1 because the innermost value is written separately: n = 3 gives two arrays
    // around the inner value, three values in all.
    for (size_t i = 1; i < n; ++i) s += "<value><array><data>";
    s += "<value>" + inner + "</value>";
    for (size_t i = 1; i < n; ++i) s += "</data></array></value>";
    return s;
}

// n values nested as struct members, the innermost holding `inner`.
std::string nestedStructs(size_t n, const std::string& inner) {
    std::string s;
    // Each level opens value, struct and member, and closes its name at once, so the next value
    // sits beside the name and not inside it.
    for (size_t i = 1; i < n; ++i) s += "<value><struct><member><name>k</name>";
    s += "<value>" + inner + "</value>";
    for (size_t i = 1; i < n; ++i) s += "</member></struct></value>";
    return s;
}

// Counts the value itself plus one for each step into an array's sole element. It stops at
// anything that is not an array of exactly one element, so 255 arrays around an integer give 256.
size_t arrayDepth(const Value& v) {
    size_t d = 1;
    const Value* p = &v;
    while (p->isArray() && p->size() == 1) {
        ++d;
        p = &(*p)[0];
    }
    return d;
}

TEST(XMLRPCDecoder, NestingLimitIsExactly256Values) {
    const size_t limit = XMLRPCDecoder::kMaxValueDepth;
    // Pins the constant itself; the other checks are computed from it and would follow a changed
    // limit without failing.
    ASSERT_EQ(limit, 256u);
    {
        XMLRPCResponse r(answer(nestedArrays(limit)));
        ASSERT_FALSE(r.isParseError()) << r.parseError().describe();
        EXPECT_EQ(arrayDepth(r.object()), limit);
    }
    {
        // The deepest element framing: the innermost value holds struct, member, name.
        XMLRPCResponse r(answer(nestedStructs(limit, "<struct><member><name>n</name></member></struct>")));
        ASSERT_FALSE(r.isParseError()) << r.parseError().describe();
    }
    // One level past the limit must fail through arrays, through structs and inside a fault alike.
    // The 5000 levels check that nesting far beyond the limit ends in the same error.
    for (const std::string& doc : {answer(nestedArrays(limit + 1)),
                                   answer(nestedStructs(limit + 1, "<i4>1</i4>")),
                                   faultAnswer(nestedArrays(limit + 1)),
                                   answer(nestedArrays(5000))}) {
        XMLRPCResponse r(doc);
        ASSERT_TRUE(r.isParseError());
        EXPECT_EQ(r.parseError().domain, xml::kErrorDomain);
        EXPECT_EQ(r.parseError().code, xml::kTooDeep) << r.parseError().describe();
    }
}

// The 2000 nested elements sit inside a single value, so counting values would not catch them. The
// depth of elements has to be limited as well, and it reports the same code.
TEST(XMLRPCDecoder, DeepNonValueElementsFail) {
    std::string s;
    for (int i = 0; i < 2000; ++i) s += "<x>";
    for (int i = 0; i < 2000; ++i) s += "</x>";
    XMLRPCResponse r(answer("<value>" + s + "</value>"));
    ASSERT_TRUE(r.isParseError());
    EXPECT_EQ(r.parseError().code, xml::kTooDeep);
}

TEST(XMLRPCDecoder, AnswersAbove64MegabytesFail) {
    std::string doc = answer("<value><base64>");
    const std::string tail = "</base64></value></param></params></methodResponse>";
    // Leaves room for the tail, so that appending it makes the text exactly one byte longer than
    // the limit.
    doc.resize(XMLRPCDecoder::kMaxInputSize + 1 - tail.size(), 'A');
    doc += tail;
    ASSERT_EQ(doc.size(), XMLRPCDecoder::kMaxInputSize + 1);
    XMLRPCResponse r(std::move(doc));
    ASSERT_TRUE(r.isParseError());
    EXPECT_EQ(r.parseError().code, xml::kTooLarge);
}

// An answer of about 1 MB, which the parser takes in several calls: texts that
// cross the calls' edges arrive whole, and an error near the end is placed right.
TEST(XMLRPCDecoder, LargeAnswer) {
    std::string doc = "<?xml version=\"1.0\"?>\n<methodResponse><params><param><value><array><data>\n";
    Value expected = Value::array();
    for (int i = 0; i < 3000; ++i) {
        // Lengths run from 300 to 349 and letters cycle through the alphabet, so neighbouring
        // entries differ and a piece lost or joined to the wrong text shows up. Entry 27, for
        // example, is 327 times the letter b.
        std::string text(300 + i % 50, static_cast<char>('a' + i % 26));
        std::string bytes = text + std::to_string(i);
        doc += "<value><struct><member><name>n</name><value><i4>" + std::to_string(i) +
               "</i4></value></member>\n<member><name>t</name><value><string>" + text +
               "&amp;amp;</string></value></member>\n<member><name>b</name><value><base64>" +
               crypto::base64Encode(bytes, 76) + "</base64></value></member></struct></value>\n";
        Value post = Value::dict();
        post.set("n", i);
        // The document has &amp;amp; after the text, which the two rounds of decoding reduce to a
        // single &.
        post.set("t", text + "&");
        post.set("b", Value::data(bytes));
        expected.push(post);
    }
    // Kept apart from doc so that the same entries can be closed properly first and then be
    // followed by a broken value.
    const std::string tail = "</data></array></value></param></params></methodResponse>\n";
    ASSERT_GT(doc.size(), 1000000u);
    {
        XMLRPCResponse r(doc + tail);
        ASSERT_FALSE(r.isParseError()) << r.parseError().describe();
        EXPECT_EQ(xmlrpctest::difference(r.object(), expected), "");
    }
    // Each entry ends with a line break, so the broken value appended next starts a new line. The
    // number of breaks plus one is its line counted from 1, over the whole document and not from
    // the start of the parser's current call.
    const int64_t lines = std::count(doc.begin(), doc.end(), '\n') + 1;
    XMLRPCResponse bad(doc + "<value><i4>1</i5></value>" + tail);
    ASSERT_TRUE(bad.isParseError());
    EXPECT_EQ(bad.parseError().code, 7);  // mismatched tag
    EXPECT_EQ(bad.parseError().userInfo["line"].integerValue(), lines);
}

// The length is in bytes, not characters: é takes two bytes in UTF-8. The source text is available
// only if the bytes are valid UTF-8, while the bytes themselves are returned unchanged.
TEST(XMLRPCResponse, KeepsBytesAndSource) {
    const std::string doc = answer("<value>é</value>");
    XMLRPCResponse r(doc);
    EXPECT_EQ(r.length(), doc.size());
    EXPECT_EQ(r.data(), doc);
    ASSERT_TRUE(r.source().has_value());
    EXPECT_EQ(*r.source(), doc);

    // The byte E9 is é in Latin-1, but in UTF-8 it must be followed by continuation bytes, and
    // here < follows. The < also ends the hex escape in the literal, since it is not a hex digit.
    XMLRPCResponse latin(answer("<value>caf\xe9</value>"));
    EXPECT_FALSE(latin.source().has_value());
    EXPECT_TRUE(latin.isParseError());  // expat reads the bytes as UTF-8
}

// Absent bytes give no response object at all. This differs from an empty body, which gives a
// response holding a parse error.
TEST(XMLRPCResponse, NoResponseForAbsentBytes) {
    EXPECT_EQ(XMLRPCResponse::initWithData(std::nullopt), nullptr);
    auto r = XMLRPCResponse::initWithData(core::Bytes(answer("<value><i4>5</i4></value>")));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->object().integerValue(), 5);
}

// A parent that records what reaches it, to watch the hand-over of the parser.
class RecordingParent : public XMLValueDecoderParent {
public:
    // Keeps a reference, so the root decoder must outlive this parent.
    explicit RecordingParent(XMLRPCDecoder& root) : root_(root) {}
    void startElement(xml::Parser& parser, std::string_view name, const xml::Attributes&) override {
        starts.emplace_back(name);
        // Creating the decoder is all that is needed to give the parser away: it installs itself
        // as the handler during construction.
        if (name == "value")
            decoder_ = std::make_unique<XMLValueDecoder>(parser, *this, root_, 1, XMLValueDecoder::kValue);
        // Read after the decoder may have been created, so it records who receives the next event
        // rather than who received this one.
        handlerAfterStart.push_back(parser.handler());
    }
    void endElement(xml::Parser&, std::string_view name) override { ends.emplace_back(name); }
    void valueDecoderDecodedValue(XMLValueDecoder& child, Value value) override {
        reported.push_back(value);
        reporter = &child;
    }
    std::vector<std::string> starts, ends;
    std::vector<xml::Handler*> handlerAfterStart;
    std::vector<Value> reported;
    XMLValueDecoder* reporter = nullptr;
    // Kept after it has reported, because the test compares its address and asks for its type once
    // parsing is over.
    std::unique_ptr<XMLValueDecoder> decoder_;

private:
    XMLRPCDecoder& root_;
};

TEST(XMLValueDecoder, TakesTheParserOverAndHandsItBack) {
    // Serves only as the root that value decoders refer to. The document goes straight to the
    // parser below, and decode() is not called on this object.
    XMLRPCDecoder root("");
    RecordingParent parent(root);
    xml::Parser parser;
    parser.setHandler(&parent);
    ASSERT_TRUE(parser
                    .parse("<r><before/><value><struct><member><name>k</name><value><array><data>"
                           "<value><i4>1</i4></value></data></array></value></member></struct></value><after/></r>")
                    .ok());
    // The value decoder saw everything inside <value>; the parent only what is outside.
    EXPECT_EQ(parent.starts, (std::vector<std::string>{"r", "before", "value", "after"}));
    // The end of value is missing although its start was recorded: the parent still held the
    // parser at the opening tag, but the closing tag went to the value decoder.
    EXPECT_EQ(parent.ends, (std::vector<std::string>{"before", "after", "r"}));
    ASSERT_EQ(parent.handlerAfterStart.size(), 4u);
    EXPECT_EQ(parent.handlerAfterStart[2], parent.decoder_.get());  // taken over at <value>
    EXPECT_EQ(parent.handlerAfterStart[3], &parent);                 // handed back at </value>
    // The document holds three nested values, yet the parent hears once, about the outermost; the
    // inner two arrive as part of it.
    ASSERT_EQ(parent.reported.size(), 1u);
    EXPECT_EQ(parent.reporter, parent.decoder_.get());
    EXPECT_EQ(xmlrpctest::difference(parent.reported[0], Value{{"k", list({Value(1)})}}), "");
    EXPECT_EQ(parent.decoder_->valueType(), XMLValueDecoder::kStruct);
}

// A fault is a successful decode: the result is ok and holds the value, and isFault() has to be
// asked separately. The same value remains available from the decoder afterwards.
TEST(XMLRPCDecoder, DecodeGivesValueAndFault) {
    const std::string doc = faultAnswer("<value><i4>9</i4></value>");
    XMLRPCDecoder d(doc);
    core::Result<Value> r = d.decode();
    ASSERT_TRUE(r.ok());
    EXPECT_TRUE(d.isFault());
    EXPECT_EQ(r->integerValue(), 9);
    EXPECT_EQ(d.decodedValue().integerValue(), 9);
}

}  // namespace
