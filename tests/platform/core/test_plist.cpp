/*
 * Tests writing values as XML and binary property lists, reading both back through one parse
 * function, and measuring a value before it is written. Round trips check value, kind and key
 * order; the other tests feed parse documents and byte strings made by hand and check what is
 * accepted and which error code a refusal carries. The helpers build the inputs: sample and grown
 * make values, repeat makes long or deep XML, and sharedArrays assembles a binary list byte by
 * byte. The size limits matter as much as the syntax, since a small input can describe a huge or
 * endless value.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>

#include "core/Plist.h"
#include "core/Text.h"
#include "xml/XmlParser.h"

using core::Value;
namespace plist = core::plist;

namespace {

// 2001-01-01T00:00:00Z in Unix seconds, the unit a date Value holds.
constexpr double k2001 = 978307200.0;

Value sample() {
    // The keys are out of alphabetical order, so a writer or reader that sorted them would be
    // noticed.
    Value nested = Value::dict();
    nested.set("z", 1);
    nested.set("a", Value::array({Value("x"), Value(2.5), Value(false)}));
    nested.set("m", Value::dict());

    Value v = Value::dict();
    v.set("true", true);
    v.set("false", false);
    v.set("zero", 0);
    v.set("negative", -5);
    v.set("max", std::numeric_limits<int64_t>::max());
    v.set("min", std::numeric_limits<int64_t>::min());
    v.set("tenth", 0.1);
    v.set("tiny", 1e-300);
    // Has no fraction but must come back as a real, not as an integer.
    v.set("whole real", 7.0);
    v.set("empty", "");
    v.set("markup", "a<b>&c\"d'e ]]> \t tab");
    v.set("unicode", "za\xc5\xbc\xc3\xb3\xc5\x82\xc4\x87 \xe2\x80\x8f \xf0\x9f\x98\x80");
    v.set("date", Value::date(1700000000.0));
    // The length is given because the literal begins with a NUL, where a C string would end.
    v.set("data", Value::data(std::string("\x00\x01\xff binary\n", 11)));
    v.set("empty data", Value::data(""));
    v.set("empty array", Value::array());
    v.set("nested", nested);
    return v;
}

// Checks kinds as well as values (Value equality treats 7 and 7.0 alike).
void expectSameKinds(const Value& a, const Value& b, const std::string& where = "") {
    // where is the path to the value, such as "/nested/a/1". A failed assertion leaves only this
    // call, which is enough to keep the loops below from indexing containers that do not match.
    ASSERT_EQ(a.type(), b.type()) << where;
    if (a.isArray()) {
        ASSERT_EQ(a.size(), b.size()) << where;
        for (size_t i = 0; i < a.size(); ++i) expectSameKinds(a[i], b[i], where + "/" + std::to_string(i));
    } else if (a.isDict()) {
        ASSERT_EQ(a.keys(), b.keys()) << where;  // order kept
        for (const auto& [k, v] : a.entries()) expectSameKinds(v, b[k], where + "/" + k);
    }
}

}  // namespace

TEST(Plist, XmlRoundTripKeepsEveryKindAndOrder) {
    Value v = sample();
    auto xml = plist::toXml(v);
    ASSERT_TRUE(xml.ok()) << xml.error().describe();
    EXPECT_NE(xml->find("<plist"), std::string::npos);
    auto back = plist::parse(*xml);
    ASSERT_TRUE(back.ok()) << back.error().describe();
    EXPECT_EQ(*back, v) << back->dump();
    expectSameKinds(*back, v);
    // Compared exactly: the text written for a double must hold enough digits to give the same
    // double back.
    EXPECT_EQ((*back)["tenth"].doubleValue(), 0.1);
    EXPECT_EQ((*back)["tiny"].doubleValue(), 1e-300);
    EXPECT_EQ((*back)["data"].bytes().size(), 11u);
}

TEST(Plist, BinaryRoundTripKeepsEveryKindAndOrder) {
    Value v = sample();
    auto bin = plist::toBinary(v);
    ASSERT_TRUE(bin.ok()) << bin.error().describe();
    // The signature and version that mark the binary form; parse is given no hint which form it
    // gets.
    EXPECT_EQ(bin->substr(0, 8), "bplist00");
    auto back = plist::parse(*bin);
    ASSERT_TRUE(back.ok()) << back.error().describe();
    EXPECT_EQ(*back, v) << back->dump();
    expectSameKinds(*back, v);
}

TEST(Plist, ScalarsAtTheTop) {
    for (const Value& v : {Value(true), Value(42), Value(-1.25), Value("text"), Value::date(k2001),
                           Value::data("abc"), Value::array()}) {
        auto xml = plist::toXml(v);
        ASSERT_TRUE(xml.ok()) << v.dump();
        auto back = plist::parse(*xml);
        ASSERT_TRUE(back.ok()) << v.dump();
        EXPECT_EQ(*back, v);
        EXPECT_EQ(back->type(), v.type());
    }
}

// A property list has no null. Inside a container it is dropped, so [1, null, 3] reads back as [1,
// 3] and later items move up; alone at the top it leaves nothing to write, which is an error.
TEST(Plist, NothingIsLeftOutOfContainersAndRefusedAtTheTop) {
    Value v = Value::dict();
    v.set("a", 1);
    v.set("gone", Value());
    v.set("list", Value::array({Value(1), Value(), Value(3)}));
    auto back = plist::parse(*plist::toXml(v));
    ASSERT_TRUE(back.ok());
    EXPECT_FALSE(back->has("gone"));
    EXPECT_EQ((*back)["list"], Value::array({Value(1), Value(3)}));

    auto top = plist::toXml(Value());
    ASSERT_FALSE(top.ok());
    EXPECT_EQ(top.error().domain, plist::kErrorDomain);
    EXPECT_EQ(top.error().code, plist::kNothing);
    EXPECT_FALSE(plist::toBinary(Value()).ok());
}

TEST(Plist, DatesAreSecondsSince2001OnDisk) {
    // 100 seconds after the start of 2001 is one minute and forty seconds past midnight.
    auto xml = plist::toXml(Value::date(k2001 + 100));
    ASSERT_TRUE(xml.ok());
    EXPECT_NE(xml->find("<date>2001-01-01T00:01:40Z</date>"), std::string::npos) << *xml;

    auto read = plist::parse("<plist version=\"1.0\"><date>2020-01-01T00:00:00Z</date></plist>");
    ASSERT_TRUE(read.ok());
    ASSERT_TRUE(read->isDate());
    EXPECT_EQ(read->dateValue(), 1577836800.0);

    // Before 2001 too.
    auto before = plist::parse(*plist::toXml(Value::date(946684800.0)));  // 2000-01-01
    // Counted from 2001 this date is negative: 946684800 - 978307200 = -31622400, the 366 days of
    // the year 2000.
    ASSERT_TRUE(before.ok());
    EXPECT_EQ(before->dateValue(), 946684800.0);
}

TEST(Plist, DatesKeepWholeSecondsAndClampOutsideTheirRange) {
    // The fraction is rounded, not cut: .6 moves the date up to the next whole second.
    auto rounded = plist::parse(*plist::toXml(Value::date(1700000000.6)));
    ASSERT_TRUE(rounded.ok());
    EXPECT_EQ(rounded->dateValue(), 1700000001.0);

    auto far = plist::parse(*plist::toXml(Value::date(1e12)));
    ASSERT_TRUE(far.ok());
    // A date too far ahead stops at the largest signed 32-bit count of seconds after 2001, which
    // is 3125790847 in Unix seconds.
    EXPECT_EQ(far->dateValue(), k2001 + std::numeric_limits<int32_t>::max());
}

TEST(Plist, StringIsCutAtNul) {
    // The length of 5 puts the NUL and what follows it into the string; the reader gives back only
    // the part before it.
    auto back = plist::parse(*plist::toXml(Value(std::string("ab\0cd", 5))));
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(back->str(), "ab");
}

TEST(Plist, ReadsEntitiesAndComments) {
    // Covers named, decimal and hexadecimal references, and a comment placed where a key is
    // expected, which must not upset the pairing of keys and values.
    auto v = plist::parse(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
        "<!-- a comment --><key>k</key><string>&lt;&amp;&#65;&#x42;</string></dict></plist>");
    ASSERT_TRUE(v.ok()) << v.error().describe();
    EXPECT_EQ((*v)["k"].str(), "<&AB");
}

TEST(Plist, DamagedInputIsAnError) {
    // The last 32 bytes of a binary list say where everything is; cutting at 20 bytes removes
    // them.
    const std::string truncatedBinary = plist::toBinary(Value::array({Value(1), Value("x")}))->substr(0, 20);
    const std::string cases[] = {
        "",
        "not a property list",
        "<plist><array><true/>",
        "<plist><array><true/></dict></plist>",
        "<plist><dict><key>a</key",
        "<?xml version=\"1.0\"?><!DOCTYPE plist [<!ENTITY e \"boom\">]><plist><string>&e;</string></plist>",
        "bplist00",
        truncatedBinary,
        std::string("bplist00") + std::string(40, '\xff'),
    };
    for (const auto& input : cases) {
        auto r = plist::parse(input);
        EXPECT_FALSE(r.ok()) << "accepted: " << input;
        // The error is read only when there is one, so an accepted case is reported and the loop
        // goes on to the next.
        if (!r.ok()) {
            EXPECT_EQ(r.error().domain, plist::kErrorDomain);
        }
    }
}

TEST(Plist, InputOverTheCapIsRefused) {
    std::string xml = *plist::toXml(Value(std::string(1000, 'x')));
    auto r = plist::parse(xml, 100);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().code, plist::kTooLarge);
    // The cap is inclusive: input of exactly that many bytes is read.
    EXPECT_TRUE(plist::parse(xml, xml.size()).ok());
}

namespace {

// n must not be negative, since it is converted to an unsigned size for reserve.
std::string repeat(const std::string& s, int n) {
    std::string out;
    out.reserve(s.size() * static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

}  // namespace

TEST(Plist, DeepNestingIsRefusedWithoutCrashing) {
    // Deep enough that a reader recursing once per level without a limit could exhaust the stack.
    const int n = 100000;
    // The second input has "/>" inside an attribute value, which looks like an element closing
    // itself; the third has an end tag inside a comment. Counting either as a close would keep the
    // depth near zero.
    const std::string hidden[] = {
        repeat("<array>", n) + repeat("</array>", n),
        // Tricks that would hide the depth from a careless scan.
        repeat("<array a=\"/>\">", n) + repeat("</array>", n),
        repeat("<array><!--</array>-->", n) + repeat("</array>", n),
        repeat("<dict><key>k</key>", n) + repeat("</dict>", n),
    };
    for (const auto& xml : hidden) {
        auto r = plist::parse("<plist>" + xml + "</plist>");
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error().code, plist::kTooDeep);
    }
    // Within the limit it reads.
    int ok = plist::kMaxDepth - 1;
    auto r = plist::parse("<plist>" + repeat("<array>", ok) + repeat("</array>", ok) + "</plist>");
    EXPECT_TRUE(r.ok());
}

TEST(Plist, TooDeepValueIsNotWritten) {
    Value v = Value::array();
    // Each pass wraps the value in one more array, so the result is well past the limit when the
    // loop ends.
    for (int i = 0; i < plist::kMaxDepth + 10; ++i) v = Value::array({v});
    auto xml = plist::toXml(v);
    ASSERT_FALSE(xml.ok());
    EXPECT_EQ(xml.error().code, plist::kTooDeep);
}

namespace {

// A binary list of `levels` arrays, each holding two references to the next,
// ending in `true`: small on disk, exponential when expanded.
std::string sharedArrays(int levels, bool selfCycle = false) {
    std::string objects;
    std::vector<size_t> offsets;
    for (int i = 0; i < levels; ++i) {
        // Objects start after the 8-byte signature, so their offsets are counted from there.
        offsets.push_back(8 + objects.size());
        // References and offsets take one byte here, which bounds levels. The table starts at 9 +
        // 3 * levels and that must stay below 256, so 82 levels is the most; with 60 it starts at
        // 189.
        unsigned char next = static_cast<unsigned char>(selfCycle ? i : i + 1);
        // The high half of the byte marks an array, the low half is its count of two.
        objects += '\xA2';
        objects += static_cast<char>(next);
        objects += static_cast<char>(next);
    }
    offsets.push_back(8 + objects.size());
    objects += '\x09';  // true
    std::string out = "bplist00" + objects;
    size_t table = out.size();
    for (size_t o : offsets) out += static_cast<char>(o);
    // The counts and positions in the trailer are eight-byte big-endian numbers, so setting the
    // last byte of each (15, 23, 31) is enough for values below 256.
    std::string trailer(32, '\0');
    trailer[6] = 1;  // offset size
    trailer[7] = 1;  // reference size
    trailer[15] = static_cast<char>(offsets.size());
    trailer[23] = 0;  // top object
    trailer[31] = static_cast<char>(table);
    return out + trailer;
}

}  // namespace

TEST(Plist, BinarySharingAndCyclesAreRefused) {
    // Three levels of two references give 2 * 2 * 2 = 8 leaves. Sharing as such is allowed; what
    // is refused is the size it unfolds to.
    auto small = plist::parse(sharedArrays(3));
    ASSERT_TRUE(small.ok()) << small.error().describe();
    ASSERT_TRUE(small->isArray());
    EXPECT_EQ((*small)[0][1], Value::array({Value(true), Value(true)}));
    EXPECT_EQ((*small)[1][0][1], Value(true));

    // 282 bytes on disk that would unfold into 2^60 leaves, so the reader must count while it
    // expands rather than judge by input size.
    auto blowup = plist::parse(sharedArrays(60));
    ASSERT_FALSE(blowup.ok());
    EXPECT_EQ(blowup.error().code, plist::kTooLarge);

    // The one array refers to itself twice. Following it has no end, and the depth limit is what
    // stops it.
    auto cycle = plist::parse(sharedArrays(1, true));
    ASSERT_FALSE(cycle.ok());
    EXPECT_EQ(cycle.error().code, plist::kTooDeep);
}

TEST(Plist, LargeDataRoundTrips) {
    std::string bytes(5 << 20, '\0');
    // The first term repeats after 256 bytes; the second changes it every 512, so a block lost or
    // put in the wrong place shows up.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 131) ^ (i >> 9));
    Value v = Value::dict();
    v.set("blob", Value::data(bytes));
    auto back = plist::parse(*plist::toXml(v));
    ASSERT_TRUE(back.ok());
    // Compared inside EXPECT_TRUE so that a failure does not print five megabytes twice.
    EXPECT_TRUE((*back)["blob"].bytes() == bytes);
}

namespace {

// A tree of every kind, `levels` containers deep, shaped by a seed.
Value grown(uint32_t seed, int levels) {
    auto next = [&seed] {
        // A linear congruential step that wraps at 32 bits. The low eight bits are dropped because
        // they repeat quickly in such a generator, leaving 24-bit results.
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    std::function<Value(int)> make = [&](int level) -> Value {
        // Kinds 0 to 6 are leaves, 7 and 8 containers. From the given level on only leaves can be
        // chosen, which is what ends the recursion.
        const uint32_t kind = level >= levels ? next() % 7 : next() % 9;
        switch (kind) {
        case 0: return Value(next() % 2 == 0);
        // At most 2^24 * 1000003, about 1.7e13, so the product cannot overflow.
        case 1: return Value(static_cast<int64_t>(next()) * (next() % 2 ? -1 : 1) * 1000003);
        case 2: return Value(static_cast<double>(next()) / 7.0);
        case 3: {
            std::string s;
            const uint32_t n = next() % 40;
            // The literal has nine bytes and the last two form one character. Picking single bytes
            // can split it, so the text is sanitized before use.
            for (uint32_t i = 0; i < n; ++i) s += "ab<&>\t \xc3\xa9"[next() % 9];
            return Value(core::text::sanitizeUtf8(s));
        }
        case 4: return Value::date(static_cast<double>(next()) * 3);
        case 5: return Value::data(std::string(next() % 300, 'd'));
        case 6: return Value();
        case 7: {
            Value a = Value::array();
            const uint32_t n = next() % 5;
            for (uint32_t i = 0; i < n; ++i) a.push(make(level + 1));
            return a;
        }
        default: {
            Value d = Value::dict();
            const uint32_t n = next() % 5;
            // Keys carry markup as well, so the measured size has to allow for escaping in them
            // too.
            for (uint32_t i = 0; i < n; ++i) d.set("k<" + std::to_string(next() % 100) + "&", make(level + 1));
            return d;
        }
        }
    };
    Value top = Value::dict();
    for (int i = 0; i < 4; ++i) top.set("top" + std::to_string(i), make(1));
    return top;
}

}  // namespace

TEST(PlistExtent, NeverBelowWhatIsWritten) {
    for (uint32_t seed = 1; seed <= 60; ++seed) {
        for (int levels : {1, 3, 12}) {
            SCOPED_TRACE("seed " + std::to_string(seed) + " levels " + std::to_string(levels));
            const Value v = grown(seed, levels);
            auto xml = plist::toXml(v);
            ASSERT_TRUE(xml.ok());
            const plist::Extent e = plist::measure(v);
            EXPECT_GE(e.xmlBytes, xml->size());
            // The estimate may run high but must stay useful: no more than twice the real size
            // plus 256 bytes for small documents.
            EXPECT_LE(e.xmlBytes, 2 * xml->size() + 256);
            EXPECT_FALSE(e.stopped);
        }
    }
    // Data deep down, where the lines of base64 are short and indented most.
    Value deep = Value::data(std::string(5000, 'x'));
    for (int i = 0; i < 20; ++i) deep = Value::array({deep});
    const plist::Extent e = plist::measure(deep);
    EXPECT_GE(e.xmlBytes, plist::toXml(deep)->size());
    // Twenty arrays around one data value: 20 levels, and 20 + 1 elements.
    EXPECT_EQ(e.depth, 20u);
    EXPECT_EQ(e.elements, 21u);
}

TEST(PlistExtent, DepthElementsAndLimits) {
    EXPECT_EQ(plist::measure(Value(1)).depth, 0u);
    EXPECT_EQ(plist::measure(Value::array()).depth, 1u);
    const Value v{{"a", Value::array({Value(1), Value::dict(), Value()})}, {"b", "x"}};
    const plist::Extent e = plist::measure(v);
    // A scalar adds no depth and an empty container adds one, so the path dictionary, array, empty
    // dictionary gives 3.
    EXPECT_EQ(e.depth, 3u);
    EXPECT_EQ(e.elements, 5u);  // the dictionary, the array, 1, {} and "x"

    // A tree far past a limit stops early, with the figures above the limit.
    Value wide = Value::array();
    for (int i = 0; i < 100000; ++i) wide.push(Value(i));
    plist::ExtentLimits limits;
    limits.maxElements = 1000;
    const plist::Extent stopped = plist::measure(wide, limits);
    EXPECT_TRUE(stopped.stopped);
    EXPECT_GT(stopped.elements, 1000u);
    // Measuring may run a little past the limit before it stops, but it must not walk the other
    // 99,000 items.
    EXPECT_LT(stopped.elements, 2000u);
    // Reset before each case so that a single limit is in force and a stop can be put down to it.
    limits = {};
    limits.maxDepth = 4;
    Value nested = Value(1);
    for (int i = 0; i < 300; ++i) nested = Value::array({nested});
    EXPECT_TRUE(plist::measure(nested, limits).stopped);
    limits = {};
    limits.maxXmlBytes = 10000;
    // Base64 writes 4 characters for 3 bytes, so 100000 bytes take at least 133336, far over the
    // 10000 allowed.
    EXPECT_TRUE(plist::measure(Value::data(std::string(100000, 'x')), limits).stopped);
}

TEST(Plist, BinaryListsOfTextThatIsNotUtf8StillRead) {
    // The literal is split before "cd" because c and d are hex digits and would otherwise be taken
    // into the escape.
    const Value v{{"name\xff", "ab\x93\x9e" "cd"}, {"ok", "caf\xc3\xa9"}};
    auto binary = plist::toBinary(v);
    ASSERT_TRUE(binary.ok());
    auto back = plist::parse(*binary);
    ASSERT_TRUE(back.ok()) << back.error().describe();
    // Each broken byte becomes one U+FFFD, so two bad bytes give two of them; keys are repaired in
    // the same way as values.
    EXPECT_EQ((*back)["name\xef\xbf\xbd"], Value("ab\xef\xbf\xbd\xef\xbf\xbd" "cd"));
    EXPECT_EQ((*back)["ok"], Value("caf\xc3\xa9"));
    // XML the same: a document must be UTF-8 throughout.
    auto xml = plist::toXml(v);
    ASSERT_TRUE(xml.ok());
    EXPECT_EQ(*plist::parse(*xml), *back);
}

// Whatever text a value holds, the XML written is a well-formed document (a
// strict XML reader takes it) and measuring never counts less than it takes.
TEST(Plist, XmlOfAnyTextIsWellFormed) {
    struct Case {
        const char* name;
        std::string text;
        std::string read;  // the string read back
    };
    // Bytes that do not decode are replaced one by one, so a surrogate's three bytes give three
    // marks. Characters that decode but are barred from XML, such as U+FFFE or a control
    // character, give one mark each.
    const Case cases[] = {
        {"valid text stays", "caf\xc3\xa9 \xe2\x82\xac <&> \t\n", "caf\xc3\xa9 \xe2\x82\xac <&> \t\n"},
        {"broken bytes", "a\xff\xfe b", "a\xef\xbf\xbd\xef\xbf\xbd b"},
        {"a cut character", "cut\xe2\x82", "cut\xef\xbf\xbd\xef\xbf\xbd"},
        {"a surrogate written as UTF-8", "s\xed\xa0\x80", "s\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
        {"control characters", "bell\x07 esc\x1b end\x01", "bell\xef\xbf\xbd esc\xef\xbf\xbd end\xef\xbf\xbd"},
        {"non-characters", "x\xef\xbf\xbe\xef\xbf\xbf", "x\xef\xbf\xbd\xef\xbf\xbd"},
        {"a real replacement character", "r\xef\xbf\xbd", "r\xef\xbf\xbd"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The same text goes in as a value and as part of a key, since both are written and
        // escaped.
        const Value v{{"text", c.text}, {"key " + c.text, 1}};
        auto xml = plist::toXml(v);
        ASSERT_TRUE(xml.ok());
        // A strict reader (expat, the input not cleaned first) takes the
        // document once its type line, which names an outside file, is gone.
        std::string document = *xml;
        const size_t doctype = document.find("<!DOCTYPE");
        ASSERT_NE(doctype, std::string::npos);
        // Erases up to and including the first '>' after the type line's start; the writer's type
        // line has no bracketed part with a '>' of its own.
        document.erase(doctype, document.find('>', doctype) + 1 - doctype);
        xml::Options strictOptions;
        strictOptions.sanitize = false;
        xml::Parser strict(strictOptions);
        const core::Status parsed = strict.parse(document);
        EXPECT_TRUE(parsed.ok()) << parsed.error().message << "\n" << document;
        auto back = plist::parse(*xml);
        ASSERT_TRUE(back.ok());
        EXPECT_EQ((*back)["text"], Value(c.read));
        EXPECT_TRUE((*back).has("key " + c.read));
        EXPECT_GE(plist::measure(v).xmlBytes, xml->size());
    }
}

// libplist stops the program on a dictionary key holding NUL or a key that is
// no string: such lists are damaged, not a crash.
TEST(Plist, BinaryDictionaryKeysMustBeStringsWithoutNul) {
    // {"a": 1} as bplist00: objects dict, key, value; one-byte offsets and refs.
    auto list = [](const std::string& keyObject) {
        std::string b = "bplist00";
        const size_t dictAt = b.size();
        // The references are object numbers, not positions; the table below turns them into
        // offsets.
        b += "\xD1\x01\x02";  // a dictionary of one pair: key ref 1, value ref 2
        const size_t keyAt = b.size();
        b += keyObject;
        const size_t valueAt = b.size();
        b += "\x10\x01";  // the integer 1
        const size_t table = b.size();
        // The order matters: entry 0 is the dictionary, 1 the key, 2 the value. With the key "a"
        // the offsets are 8, 11 and 13, and the table starts at 15.
        b += static_cast<char>(dictAt);
        b += static_cast<char>(keyAt);
        b += static_cast<char>(valueAt);
        std::string trailer(32, '\0');
        trailer[6] = 1;   // offset size
        trailer[7] = 1;   // ref size
        trailer[15] = 3;  // objects
        trailer[23] = 0;  // top
        trailer[31] = static_cast<char>(table);
        return b + trailer;
    };
    // Shows that the hand-built frame is valid, so the refusals below come from the key object
    // alone.
    auto good = plist::parse(list("\x51" "a"));
    ASSERT_TRUE(good.ok()) << good.error().describe();
    EXPECT_EQ((*good)["a"], Value(1));
    // Explicit lengths keep the NUL bytes in the strings. The last key claims 0x40 = 64
    // characters, while only 40 bytes of the whole input follow that count.
    const std::string bad[] = {
        std::string("\x53" "a\0b", 4),                  // ASCII with NUL
        std::string("\x62\0a\0\0", 5),                  // UTF-16 with a NUL unit
        "\x10\x05",                                      // an integer key
        "\x5F\x10\x40" "abc",                            // a length past the end
    };
    for (const std::string& key : bad) {
        auto r = plist::parse(list(key));
        ASSERT_FALSE(r.ok()) << testing::PrintToString(key);
        EXPECT_EQ(r.error().code, plist::kDamaged);
    }
}

// A record as the program has always written it (libplist's XML, tabs, data
// in lines, an unsigned integer past 2^63) reads to the same values.
TEST(Plist, AnXmlListAsWrittenBeforeStillReads) {
    const std::string written =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
        "<plist version=\"1.0\">\n"
        "<dict>\n"
        "\t<key>owner</key>\n"
        "\t<string>https://forum.example/&lt;a&gt; &amp; b</string>\n"
        "\t<key>value</key>\n"
        "\t<array>\n"
        "\t\t<dict>\n"
        "\t\t\t<key>str</key>\n"
        "\t\t\t<string>za\xc5\xbc\xc3\xb3\xc5\x82\xc4\x87 :)</string>\n"
        "\t\t\t<key>size</key>\n"
        "\t\t\t<real>12.500000000000000</real>\n"
        "\t\t\t<key>n</key>\n"
        "\t\t\t<integer>-5</integer>\n"
        "\t\t\t<key>wrapped</key>\n"
        "\t\t\t<integer>18446744073709551615</integer>\n"
        "\t\t\t<key>on</key>\n"
        "\t\t\t<true/>\n"
        "\t\t\t<key>when</key>\n"
        "\t\t\t<date>2020-01-01T00:00:00Z</date>\n"
        "\t\t\t<key>bytes</key>\n"
        "\t\t\t<data>\n"
        "\t\t\tAAH/IGJpbmFyeQo=\n"
        "\t\t\t</data>\n"
        "\t\t\t<key>none</key>\n"
        "\t\t\t<array/>\n"
        "\t\t\t<key>empty</key>\n"
        "\t\t\t<string></string>\n"
        "\t\t</dict>\n"
        "\t</array>\n"
        "</dict>\n"
        "</plist>\n";
    auto v = plist::parse(written);
    ASSERT_TRUE(v.ok()) << v.error().describe();
    EXPECT_EQ((*v)["owner"].str(), "https://forum.example/<a> & b");
    const Value& cell = (*v)["value"][0];
    EXPECT_EQ(cell.keys(), (std::vector<std::string>{"str", "size", "n", "wrapped", "on", "when", "bytes", "none",
                                                     "empty"}));
    EXPECT_EQ(cell["str"].str(), "za\xc5\xbc\xc3\xb3\xc5\x82\xc4\x87 :)");
    EXPECT_TRUE(cell["size"].isDouble());
    EXPECT_EQ(cell["size"].doubleValue(), 12.5);
    EXPECT_EQ(cell["n"].integerValue(), -5);
    // 18446744073709551615 is 2^64 - 1, which held in a signed 64-bit integer is -1.
    EXPECT_EQ(cell["wrapped"].integerValue(), -1);
    EXPECT_EQ(cell["on"], Value(true));
    EXPECT_EQ(cell["when"].dateValue(), 1577836800.0);
    EXPECT_EQ(cell["bytes"].bytes(), std::string("\x00\x01\xff binary\n", 11));
    EXPECT_EQ(cell["none"], Value::array());
    EXPECT_EQ(cell["empty"], Value(""));
}

// The forms XML allows for the same text and values, each read alike.
TEST(Plist, XmlFormsOfTheSameValues) {
    // Among the less obvious rules: the plist element may be left out, integers may be hexadecimal
    // or have spaces around them, base64 may be broken by white space, and the last of two equal
    // keys wins.
    const struct {
        const char* xml;
        Value expected;
    } cases[] = {
        {"<plist><string><![CDATA[a<b>&]]>c&#x263A;&#9731;</string></plist>",
         Value("a<b>&c\xe2\x98\xba\xe2\x98\x83")},
        {"<plist><string>a<!-- left out -->b</string></plist>", Value("ab")},
        {"<plist><string/></plist>", Value("")},
        {"<plist><dict><key/><integer>1</integer></dict></plist>", Value{{"", Value(1)}}},
        {"<string>no plist element</string>", Value("no plist element")},
        {"<plist><integer>0x1F</integer></plist>", Value(31)},
        {"<plist><integer> -9223372036854775808 </integer></plist>", Value(std::numeric_limits<int64_t>::min())},
        {"<plist><real>-1e3</real></plist>", Value(-1000.0)},
        {"<plist><data>YW Jj\n</data></plist>", Value::data("abc")},
        {"<plist><data/></plist>", Value::data("")},
        {"<plist><dict><key>k</key><false/><key>k</key><true/></dict></plist>", Value{{"k", Value(true)}}},
        {"<?xml version=\"1.0\"?><!DOCTYPE plist [<!ELEMENT plist ANY>]><!-- c --><plist version='1.0'><true/></plist>"
         "<!-- after -->\n",
         Value(true)},
    };
    for (const auto& c : cases) {
        auto v = plist::parse(c.xml);
        ASSERT_TRUE(v.ok()) << c.xml << ": " << v.error().describe();
        EXPECT_EQ(*v, c.expected) << c.xml;
        // Equality treats 1 and 1.0 alike, so the kind is checked separately.
        EXPECT_EQ(v->type(), c.expected.type()) << c.xml;
    }
}

TEST(Plist, DamagedXmlIsAnErrorNamingWhatIsWrong) {
    // The two long integers lie one step outside what is read: below -2^63 and above 2^64 - 1.
    // &nbsp; belongs to HTML and is not defined in plain XML. The rest break the syntax, the
    // pairing of keys and values, or the rule of exactly one value in the document.
    const char* cases[] = {
        "<plist><integer>12a</integer></plist>",
        "<plist><integer>-9223372036854775809</integer></plist>",
        "<plist><integer>18446744073709551616</integer></plist>",
        "<plist><integer></integer></plist>",
        "<plist><real>one</real></plist>",
        "<plist><date>2020-13-01T00:00:00Z</date></plist>",
        "<plist><date>yesterday</date></plist>",
        "<plist><data>!!!!</data></plist>",
        "<plist><data>A===</data></plist>",
        "<plist><string>&nbsp;</string></plist>",
        "<plist><string>&#0;</string></plist>",
        "<plist><string>&#xD800;</string></plist>",
        "<plist><string>&amp</string></plist>",
        "<plist><string>a<b/></string></plist>",
        "<plist><string><![CDATA[open</string></plist>",
        "<plist><string>a<!-- open</string></plist>",
        "<plist><true>yes</true></plist>",
        "<plist><dict><integer>1</integer></dict></plist>",
        "<plist><dict><key>a</key><key>b</key><true/></dict></plist>",
        "<plist><dict><key>a</key></dict></plist>",
        "<plist><array><key>a</key></array></plist>",
        "<plist>text<true/></plist>",
        "<plist><true/><false/></plist>",
        "<plist><true/></plist><false/>",
        "<plist><true/></plist>trailing",
        "<plist><unknown/></plist>",
        "<plist/>",
        "<plist></plist>",
        "<plist><plist><true/></plist></plist>",
        "<!-- open <plist><true/></plist>",
        "<!DOCTYPE plist [ <plist><true/></plist>",
        "<plist><array></dict></plist>",
    };
    for (const char* xml : cases) {
        auto r = plist::parse(xml);
        // The streamed text is built only when the assertion fails, and that is just when there is
        // a value to dump.
        ASSERT_FALSE(r.ok()) << "accepted: " << xml << " as " << r->dump();
        EXPECT_EQ(r.error().domain, plist::kErrorDomain) << xml;
        EXPECT_EQ(r.error().code, plist::kDamaged) << xml;
        EXPECT_FALSE(r.error().message.empty()) << xml;
    }
}

TEST(Plist, ElementsPastTheLimitAreRefused) {
    // The array itself counts too, so this is two over the limit. The document is well formed,
    // hence the code for size and not the one for damage.
    auto over = plist::parse("<plist><array>" + repeat("<true/>", int(plist::kMaxElements) + 1) + "</array></plist>");
    ASSERT_FALSE(over.ok());
    EXPECT_EQ(over.error().code, plist::kTooLarge);
}
