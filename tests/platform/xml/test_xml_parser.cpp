/*
 * Feeds short documents to xml::Parser and checks both the events its handler receives and the
 * status that comes back. Recorder turns the callbacks into one trace, and run() parses a document
 * with a new parser and returns status and trace together, so many tests come down to comparing
 * two values. The tests go from well-formed input and error positions to refused doctypes, limits
 * on expansion, depth and size, and input cleaning. The last group changes handlers, aborts or
 * starts another parse from inside a callback, where the order of events matters most. Small
 * numeric error codes are expat's, while the named constants are the parser's own.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "support/TestSupport.h"
#include "xml/XmlParser.h"

using namespace std::string_literals;

namespace {

// Records events as a compact trace: "<a k=v>", "text", "</a>". Consecutive character
// chunks are joined in the trace and counted separately.
class Recorder : public xml::Handler {
public:
    // One entry for each tag or joined run of text.
    std::vector<std::string> events;
    // Counts the calls to characters before joining, so a test can tell whether text came in
    // pieces.
    int chunks = 0;
    int errors = 0;
    std::optional<xml::ParseError> error;

    // Attributes are written in the order they arrive, so a trace checks their order as well.
    // Ending the open text run makes text after the tag start a new entry.
    void startElement(xml::Parser&, std::string_view name, const xml::Attributes& attrs) override {
        std::string e = "<" + std::string(name);
        for (const auto& [k, v] : attrs) e += " " + k + "=" + v;
        events.push_back(e + ">");
        textOpen_ = false;
    }
    void endElement(xml::Parser&, std::string_view name) override {
        events.push_back("</" + std::string(name) + ">");
        textOpen_ = false;
    }
    // Two calls with "x " and "&" leave the single entry "x &" but raise chunks by 2. Where the
    // parser cuts a run of text is up to the parser, so traces must not depend on it.
    void characters(xml::Parser&, std::string_view text) override {
        ++chunks;
        if (textOpen_)
            events.back() += text;
        else
            events.emplace_back(text);
        textOpen_ = true;
    }
    void parseError(xml::Parser&, const xml::ParseError& e) override {
        // Counted as well as stored, because a second report would otherwise just replace the
        // first.
        ++errors;
        error = e;
    }
    // Puts a bar after each entry, the last one included: an empty element gives "<a>|</a>|", and
    // no events at all give an empty string.
    std::string trace() const {
        std::string s;
        for (const auto& e : events) s += e + "|";
        return s;
    }

private:
    // True while the last entry is text that the next chunk has to be added to.
    bool textOpen_ = false;
};

struct Outcome {
    core::Status status;
    std::string trace;
};

// The parser gets the address of a local recorder. It is declared first and so outlives the
// parser, and the trace is copied out before both go.
Outcome run(std::string_view doc, xml::Options options = {}) {
    Recorder r;
    xml::Parser p(options);
    p.setHandler(&r);
    auto st = p.parse(doc);
    return {st, r.trace()};
}

// Lets a document carry declarations inside its own DOCTYPE; with the default options the DOCTYPE
// itself is refused.
xml::Options withSubset() {
    xml::Options o;
    o.allowInternalSubset = true;
    return o;
}

// Each level holds ten of the one before, so lol9 stands for 10^9 copies of a three-byte text:
// about 3 GB from a document of less than one kilobyte.
const char* kBillionLaughs =
    "<?xml version=\"1.0\"?>\n"
    "<!DOCTYPE lolz [\n"
    " <!ENTITY lol \"lol\">\n"
    " <!ENTITY lol1 \"&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;\">\n"
    " <!ENTITY lol2 \"&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;\">\n"
    " <!ENTITY lol3 \"&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;\">\n"
    " <!ENTITY lol4 \"&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;\">\n"
    " <!ENTITY lol5 \"&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;\">\n"
    " <!ENTITY lol6 \"&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;\">\n"
    " <!ENTITY lol7 \"&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;\">\n"
    " <!ENTITY lol8 \"&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;\">\n"
    " <!ENTITY lol9 \"&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;\">\n"
    "]>\n"
    "<lolz>&lol9;</lolz>";

}  // namespace

// ---- well-formed documents --------------------------------------------------------

TEST(XmlParser, EventsInDocumentOrderWithAttributesInOrder) {
    // The comment and the processing instruction leave no trace, and an empty element gives both a
    // start and an end. Prefixes are not resolved: x:v stays as written and xmlns:x arrives as an
    // ordinary attribute.
    auto o = run("<?xml version=\"1.0\"?>\n"
                 "<methodResponse z=\"1\" a='2' m=\"x &amp; y\"><params><param/></params><!-- note -->"
                 "<?pi data?><x:v xmlns:x=\"urn:x\" x:k=\"v\">t</x:v></methodResponse>");
    ASSERT_TRUE(o.status.ok()) << o.status.error().describe();
    EXPECT_EQ(o.trace,
              "<methodResponse z=1 a=2 m=x & y>|<params>|<param>|</param>|</params>|"
              "<x:v xmlns:x=urn:x x:k=v>|t|</x:v>|</methodResponse>|");
}

TEST(XmlParser, CharactersMayComeInChunksThatJoinCorrectly) {
    Recorder r;
    xml::Parser p;
    p.setHandler(&r);
    // Mixes the ways to write text: an entity, a decimal and a hexadecimal reference, and a CDATA
    // section whose content is taken literally. &#65; is A, and &#x416; becomes the two UTF-8
    // bytes D0 96.
    ASSERT_TRUE(p.parse("<a>x &amp; y&#65;&#x416;<![CDATA[<z>&amp;]]>\nline2 \xC3\xA9</a>").ok());
    // The start tag, one joined text and the end tag.
    ASSERT_EQ(r.events.size(), 3u);
    EXPECT_EQ(r.events[1], "x & yA\xD0\x96<z>&amp;\nline2 \xC3\xA9");
    EXPECT_GT(r.chunks, 1);  // the point of the test: the handler must join
}

// If the declaration were obeyed, the bytes C3 A9 would be read as two Latin-1 characters and come
// out as four bytes of UTF-8.
TEST(XmlParser, BytesAreReadAsUtf8WhateverTheDeclarationSays) {
    // The transport already turned a Latin-1 answer into UTF-8: é must not decode twice.
    auto o = run("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>caf\xC3\xA9</a>");
    ASSERT_TRUE(o.status.ok()) << o.status.error().describe();
    EXPECT_EQ(o.trace, "<a>|caf\xC3\xA9|</a>|");
}

// The first of two equal names wins, and names are case-sensitive. An empty value is found and
// differs from a missing attribute, for which the result is null.
TEST(XmlParser, FindAttribute) {
    xml::Attributes a{{"class", "quote"}, {"href", ""}, {"class", "second"}};
    ASSERT_NE(xml::findAttribute(a, "class"), nullptr);
    EXPECT_EQ(*xml::findAttribute(a, "class"), "quote");
    EXPECT_EQ(*xml::findAttribute(a, "href"), "");
    EXPECT_EQ(xml::findAttribute(a, "CLASS"), nullptr);
}

// ---- malformed documents ------------------------------------------------------------

TEST(XmlParser, MalformedDocumentsFailWithPosition) {
    struct Case {
        const char* doc;
        int64_t code;  // expat's XML_Error numbers
        int64_t line;
        // Line and column count from 1. In "<a>fish & chips</a>" the & is column 9, but the error
        // is at 10, the blank that cannot follow it; for "<a>" it is column 4, just past the end.
        int64_t column;
    } cases[] = {
        {"<a>\n  <b>\n</a>", 7 /* mismatched tag: the position of its name */, 3, 3},
        {"<a>", 3 /* no element found */, 1, 4},
        {"", 3 /* no element found */, 1, 1},
        {"<a x=1/>", 4 /* not well-formed */, 1, 6},
        {"<a>fish & chips</a>", 4 /* not well-formed */, 1, 10},
        {"<a>&bogus;</a>", 11 /* undefined entity */, 1, 4},
        {"<a/><b/>", 9 /* junk after document element */, 1, 5},
        {"<html><body><p>unclosed<br></body></html>", 7, 1, 30},  // expat points at the name
    };
    for (const auto& c : cases) {
        Recorder r;
        xml::Parser p;
        p.setHandler(&r);
        auto st = p.parse(c.doc);
        ASSERT_FALSE(st.ok()) << c.doc;
        EXPECT_EQ(st.error().domain, xml::kErrorDomain);
        EXPECT_EQ(st.error().code, c.code) << c.doc << ": " << st.error().message;
        // The same error is reported in three places: the returned status, the parser's lastError
        // and the handler. The next lines check that they agree on code and position.
        ASSERT_TRUE(p.lastError().has_value());
        EXPECT_EQ(p.lastError()->line, c.line) << c.doc;
        EXPECT_EQ(p.lastError()->column, c.column) << c.doc;
        EXPECT_EQ(st.error().userInfo["line"].integerValue(), c.line);
        EXPECT_EQ(st.error().userInfo["column"].integerValue(), c.column);
        // The message text carries the line too, besides the separate userInfo values.
        EXPECT_NE(st.error().message.find("(line " + std::to_string(c.line)), std::string::npos);
        EXPECT_EQ(r.errors, 1) << c.doc;  // the handler hears of it exactly once
        EXPECT_EQ(r.error->code, c.code);
    }
}

// The parser reports while it reads, so a caller may already have acted on part of a document that
// turns out to be broken.
TEST(XmlParser, EventsBeforeAnErrorAreDeliveredNoneAfter) {
    auto o = run("<a><b>ok</b><c>fish & chips</c><d/></a>");
    ASSERT_FALSE(o.status.ok());
    // Even the text just before the bad & is delivered. No end tags are made up for <c> and <a>,
    // which were still open.
    EXPECT_EQ(o.trace, "<a>|<b>|ok|</b>|<c>|fish |");
}

// ---- hardening -------------------------------------------------------------------------

TEST(XmlParser, DoctypeIsRefusedBeforeAnyEntityIsDeclared) {
    // With default options the DOCTYPE alone is enough, even an empty one or one that declares
    // nothing but nbsp.
    for (const char* doc : {kBillionLaughs, "<!DOCTYPE a><a/>", "<!DOCTYPE a SYSTEM \"a.dtd\"><a/>",
                            "<!DOCTYPE a [<!ENTITY nbsp \" \">]><a>&nbsp;</a>"}) {
        auto o = run(doc);
        ASSERT_FALSE(o.status.ok()) << doc;
        EXPECT_EQ(o.status.error().code, xml::kDoctypeRefused) << doc;
        // An empty trace shows that the parse stopped before the root element.
        EXPECT_EQ(o.trace, "") << doc;
    }
}

TEST(XmlParser, BillionLaughsIsCappedEvenWithAnInternalSubset) {
    Recorder r;
    // Allowing the subset gets the document past the DOCTYPE, so the limit on expansion is all
    // that stops it.
    xml::Parser p(withSubset());
    p.setHandler(&r);
    auto st = p.parse(kBillionLaughs);
    ASSERT_FALSE(st.ok());
    EXPECT_EQ(st.error().code, 43) << st.error().describe();  // XML_ERROR_AMPLIFICATION_LIMIT_BREACH
    // Adds up what reached the handler, since a limit that still let gigabytes through would be of
    // no use.
    size_t text = 0;
    for (const auto& e : r.events) text += e.size();
    EXPECT_LT(text, 2u * 1024 * 1024);  // stopped near the 1 MiB threshold, not at 3 GB
}

TEST(XmlParser, AmplificationLimitFollowsTheOptions) {
    // About 600 bytes that expand to 200 KB: under the default threshold (1 MiB of
    // output) this passes; with a 64 KiB threshold the ratio check refuses it.
    const std::string doc =
        "<!DOCTYPE a [<!ENTITY a \"" + std::string(100, 'x') + "\">"
        "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">"
        "<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">]><a>&d;&d;</a>";
    Recorder r;
    xml::Parser p(withSubset());
    p.setHandler(&r);
    ASSERT_TRUE(p.parse(doc).ok()) << p.lastError()->message;
    ASSERT_EQ(r.events.size(), 3u);
    // a is 100 characters, b ten times that, c 10,000 and d 100,000, so the two uses of d give
    // 200,000.
    EXPECT_EQ(r.events[1], std::string(200000, 'x'));

    xml::Options tight = withSubset();
    // 65,536 bytes, which the 200,000 of output pass, so the very document that was accepted above
    // is now refused.
    tight.amplificationThreshold = 64 * 1024;
    auto st = run(doc, tight);
    ASSERT_FALSE(st.status.ok());
    EXPECT_EQ(st.status.error().code, 43);
}

TEST(XmlParser, ExternalEntitiesAreNeverRead) {
    testsupport::TempDir dir;
    const std::string secretPath = dir.file("secret.txt");
    // The temporary stream is closed at the end of this statement, so the text is in the file
    // before the first parse.
    std::ofstream(secretPath) << "TOP-SECRET";
    const std::string url = "file://" + secretPath;
    // These are the ways a DOCTYPE can point outside the document: general and parameter entities,
    // a public identifier, an external subset and an unparsed entity. The fifth names no file, but
    // its parameter entity declares another entity and has to be refused too.
    const std::string docs[] = {
        "<!DOCTYPE a [<!ENTITY x SYSTEM \"" + url + "\">]><a>&x;</a>",
        "<!DOCTYPE a [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><a>&x;</a>",
        "<!DOCTYPE a [<!ENTITY x PUBLIC \"-//x//y\" \"" + url + "\">]><a>&x;</a>",
        "<!DOCTYPE a [<!ENTITY % p SYSTEM \"" + url + "\"> %p;]><a/>",
        "<!DOCTYPE a [<!ENTITY % p \"<!ENTITY x 'y'>\"> %p;]><a>&x;</a>",
        "<!DOCTYPE a SYSTEM \"" + url + "\"><a/>",
        "<!DOCTYPE a [<!NOTATION n SYSTEM \"x\"><!ENTITY u SYSTEM \"" + url + "\" NDATA n>]><a/>",
    };
    for (const auto& doc : docs) {
        // Allowing an internal subset must not open the way to external files, so each document is
        // run both ways.
        for (bool subset : {false, true}) {
            auto o = run(doc, subset ? withSubset() : xml::Options{});
            ASSERT_FALSE(o.status.ok()) << doc;
            EXPECT_EQ(o.trace.find("TOP-SECRET"), std::string::npos) << doc;
            // /etc/passwd usually begins with the entry for root, so this text would show that the
            // second document had been filled from it.
            EXPECT_EQ(o.trace.find("root:"), std::string::npos) << doc;
            EXPECT_EQ(o.trace, "") << doc;
            // Without the option the DOCTYPE is refused at once. With it the parser may stop at
            // the DOCTYPE or at the entity, and either code will do.
            const int64_t code = o.status.error().code;
            if (!subset)
                EXPECT_EQ(code, xml::kDoctypeRefused) << doc;
            else
                EXPECT_TRUE(code == xml::kExternalEntity || code == xml::kDoctypeRefused) << doc << " " << code;
        }
    }
}

TEST(XmlParser, InternalSubsetOnlyWithTheOptionAndNbspExpands) {
    const char* doc = "<!DOCTYPE x [<!ENTITY nbsp \" \">]><x>a&nbsp;&amp;&nbsp;b<br/></x>";
    EXPECT_EQ(run(doc).status.error().code, xml::kDoctypeRefused);
    auto o = run(doc, withSubset());
    ASSERT_TRUE(o.status.ok()) << o.status.error().describe();
    // The entity, &amp; and the letters arrive as one run of text; nbsp is an ordinary blank here
    // because the document declares it so.
    EXPECT_EQ(o.trace, "<x>|a & b|<br>|</br>|</x>|");
    // The wrapper declares only nbsp: anything else is still an undefined entity.
    auto bad = run("<!DOCTYPE x [<!ENTITY nbsp \" \">]><x>&copy;</x>", withSubset());
    ASSERT_FALSE(bad.status.ok());
    EXPECT_EQ(bad.status.error().code, 11);
}

TEST(XmlParser, DepthLimit) {
    // Builds n start tags followed by n end tags, so the deepest element is at depth n.
    auto nested = [](size_t n) {
        std::string s;
        for (size_t i = 0; i < n; ++i) s += "<e>";
        for (size_t i = 0; i < n; ++i) s += "</e>";
        return s;
    };
    // The default limit is inclusive: 256 levels pass and 257 do not.
    EXPECT_TRUE(run(nested(256)).status.ok());
    auto deep = run(nested(257));
    ASSERT_FALSE(deep.status.ok());
    EXPECT_EQ(deep.status.error().code, xml::kTooDeep);

    Recorder r;
    xml::Parser p;
    p.setHandler(&r);
    // Far beyond the limit, to show that the parser stops where the limit is passed and does not
    // go on reading.
    auto st = p.parse(nested(10000));
    ASSERT_FALSE(st.ok());
    EXPECT_EQ(st.error().code, xml::kTooDeep);
    EXPECT_EQ(r.events.size(), 256u);  // the 257th start was never delivered, nor any end

    xml::Options small;
    // The root counts as level 1, so <a><b/></a> is just allowed and <c> would be level 3.
    small.maxDepth = 2;
    EXPECT_TRUE(run("<a><b/></a>", small).status.ok());
    EXPECT_EQ(run("<a><b><c/></b></a>", small).status.error().code, xml::kTooDeep);
}

// The cap is inclusive, and a document over it is refused whole: the empty trace shows that no
// part of it was parsed.
TEST(XmlParser, InputSizeCap) {
    const std::string doc = "<a>0123456789</a>";  // 17 bytes
    xml::Options o;
    o.maxInputSize = 17;
    EXPECT_TRUE(run(doc, o).status.ok());
    o.maxInputSize = 16;
    auto over = run(doc, o);
    ASSERT_FALSE(over.status.ok());
    EXPECT_EQ(over.status.error().code, xml::kTooLarge);
    EXPECT_EQ(over.trace, "");
}

// ---- input cleaning -------------------------------------------------------------------

TEST(XmlParser, SanitizeInput) {
    struct Case {
        // A std::string and not a pointer, because one row holds a zero byte, where a plain C
        // string would end.
        std::string in;
        std::string out;
    } cases[] = {
        {"<a/>", "<a/>"},
        {"  \r\n\t<?xml version=\"1.0\"?><a/>", "<?xml version=\"1.0\"?><a/>"},
        {"\xEF\xBB\xBF<a/>", "<a/>"},
        {" \xEF\xBB\xBF \xEF\xBB\xBF\n<a/>", "<a/>"},
        {"<a>x\x01y\x08z\x1f\x0b\x0c</a>", "<a>xyz</a>"},
        {"<a>\tkeep\r\nlines\n</a>", "<a>\tkeep\r\nlines\n</a>"},
        {"<a>\0nul</a>"s, "<a>nul</a>"},
        {"<a>\xEF\xBB\xBF \x7f\xC3\xA9</a>", "<a>\xEF\xBB\xBF \x7f\xC3\xA9</a>"},  // only leading BOMs go
        {"", ""},
        {" \t\n", ""},
    };
    // In the rows, leading blanks and byte order marks go in whatever mix they come, and control
    // characters go throughout. Tab, line feed, carriage return and 0x7f stay.
    for (const auto& c : cases) EXPECT_EQ(xml::sanitizeInput(c.in), c.out) << c.in;
}

TEST(XmlParser, ParseCleansInputByDefault) {
    // An XML declaration must be the very first thing in a document, so the leading newline alone
    // would make this fail uncleaned. Removing the escape character leaves its "[0m" behind as
    // ordinary text.
    const std::string doc = "\n \xEF\xBB\xBF<?xml version=\"1.0\"?>\n<a>x\x01y\x1b[0m\tz</a>";
    auto o = run(doc);
    ASSERT_TRUE(o.status.ok()) << o.status.error().describe();
    EXPECT_EQ(o.trace, "<a>|xy[0m\tz|</a>|");

    xml::Options raw;
    // The text then reaches expat as it is, and both the misplaced declaration and the bare
    // control character are errors.
    raw.sanitize = false;
    EXPECT_FALSE(run(doc, raw).status.ok());
    EXPECT_FALSE(run("<a>x\x01y</a>", raw).status.ok());
    EXPECT_TRUE(run("<a>x\x01y</a>").status.ok());
}

// ---- handler switching, abort, reuse ----------------------------------------------------

namespace {

// A decoder in the style of a nested-delegate reader: at <value> a child decoder takes
// the parser over; at the matching </value> it gives the parser back to its parent and
// reports what it read. Values nest (<value><list><value>...</value></list></value>).
class ValueDecoder : public xml::Handler {
public:
    // Creating a decoder is what takes the parser over. The current handler has to be read before
    // it is replaced, or there would be nothing to hand back to.
    ValueDecoder(xml::Parser& p, ValueDecoder* parent, std::vector<std::string>* log)
        : parent_(parent), log_(log) {
        previous_ = p.handler();
        p.setHandler(this);
    }
    // Set at the closing tag: the text of a plain value, or its children's results in brackets.
    std::string result;

    // A <value> start is logged by the outer decoder, because the new one takes over during this
    // call and hears events from the next one on.
    void startElement(xml::Parser& p, std::string_view name, const xml::Attributes&) override {
        log_->push_back(id() + " start " + std::string(name));
        if (name == "value") children_.push_back(std::make_unique<ValueDecoder>(p, this, log_));
    }
    // Adds up the pieces, since one text may come in several calls.
    void characters(xml::Parser&, std::string_view text) override { text_ += text; }
    void endElement(xml::Parser& p, std::string_view name) override {
        log_->push_back(id() + " end " + std::string(name));
        // Other end tags, such as </list>, are just logged. Nested values have decoders of their
        // own, so the </value> that arrives here is this decoder's.
        if (name != "value") return;
        // A value with children ignores its own text. A list without values has no children and so
        // gives its text, not "[]".
        result = children_.empty() ? text_ : "[" + joined() + "]";
        // The decoder is still running when it gives up the parser. That works because its owner's
        // vector keeps it alive; it must not be destroyed here.
        p.setHandler(previous_);  // hand the parser back
    }

private:
    // Builds a path through the parents: "v.1.0" is the first child of the second child of a
    // top-level value.
    std::string id() const { return parent_ ? parent_->id() + "." + std::to_string(index()) : "v"; }
    size_t index() const {
        for (size_t i = 0; i < parent_->children_.size(); ++i)
            if (parent_->children_[i].get() == this) return i;
        return parent_->children_.size();  // still being added
    }
    std::string joined() const {
        std::string s;
        for (const auto& c : children_) s += (s.empty() ? "" : ",") + c->result;
        return s;
    }

    // Null for a top-level value. A plain pointer will do, because the parent owns this decoder
    // and so outlives it.
    ValueDecoder* parent_;
    // One log shared by the whole tree and owned by the top handler, so the order of events across
    // decoders can be checked.
    std::vector<std::string>* log_;
    xml::Handler* previous_ = nullptr;
    // Held by pointer so that a decoder keeps its address when the vector grows: the parser and
    // deeper decoders refer to it by address.
    std::vector<std::unique_ptr<ValueDecoder>> children_;
    std::string text_;
};

// The top level: ignores everything but <value>, where a decoder takes over.
class TopDecoder : public xml::Handler {
public:
    std::vector<std::string> log;
    // Keeps the finished decoders, so their results can be read after the parse.
    std::vector<std::unique_ptr<ValueDecoder>> values;

    void startElement(xml::Parser& p, std::string_view name, const xml::Attributes&) override {
        log.push_back("top start " + std::string(name));
        // The decoders get the address of this object's log, so the object must not move during
        // the parse.
        if (name == "value") values.push_back(std::make_unique<ValueDecoder>(p, nullptr, &log));
    }
    void endElement(xml::Parser&, std::string_view name) override { log.push_back("top end " + std::string(name)); }
};

}  // namespace

TEST(XmlParser, NestedHandlersTakeOverAndHandBack) {
    xml::Parser p;
    TopDecoder top;
    p.setHandler(&top);
    auto st = p.parse("<r><p><value><list><value>a</value><value><list><value>b</value></list></value></list></value>"
                      "</p><value>c</value></r>");
    ASSERT_TRUE(st.ok()) << st.error().describe();
    ASSERT_EQ(top.values.size(), 2u);
    // The outer list holds a plain value and a value that is itself a list, and the brackets show
    // that nesting.
    EXPECT_EQ(top.values[0]->result, "[a,[b]]");
    EXPECT_EQ(top.values[1]->result, "c");
    EXPECT_EQ(p.handler(), &top);  // handed all the way back
    // For each value the start is logged by the outer handler and the end by the value's own
    // decoder, which is why there is no "top end value".
    const std::vector<std::string> expected = {
        "top start r",  "top start p",    "top start value", "v start list", "v start value", "v.0 end value",
        "v start value", "v.1 start list", "v.1 start value", "v.1.0 end value", "v.1 end list", "v.1 end value",
        "v end list",   "v end value",    "top end p",       "top start value", "v end value", "top end r",
    };
    EXPECT_EQ(top.log, expected);
}

// Removing the handler ends delivery but not the parse: the rest is still read and the result is a
// success.
TEST(XmlParser, NullHandlerDropsEvents) {
    struct Dropper : Recorder {
        void startElement(xml::Parser& p, std::string_view name, const xml::Attributes& a) override {
            // Recorded before the handler is removed, so <mute> is in the trace while its text and
            // its end tag are not.
            Recorder::startElement(p, name, a);
            if (name == "mute") p.setHandler(nullptr);
        }
    } r;
    xml::Parser p;
    p.setHandler(&r);
    EXPECT_TRUE(p.parse("<a><mute>x</mute><b/></a>").ok());
    EXPECT_EQ(r.trace(), "<a>|<mute>|");
}

TEST(XmlParser, AbortFromACallbackStopsEverything) {
    struct Aborter : Recorder {
        void startElement(xml::Parser& p, std::string_view name, const xml::Attributes& a) override {
            Recorder::startElement(p, name, a);
            // Called while expat is still inside this element, so events it has ready must be held
            // back after the callback returns.
            if (name == "stop") p.abort();
        }
    } r;
    xml::Parser p;
    p.setHandler(&r);
    // <stop/> is empty: expat would still report its end after the abort; we do not.
    auto st = p.parse("<a>x<stop/>y<b>z</b></a>");
    ASSERT_FALSE(st.ok());
    EXPECT_EQ(st.error().code, xml::kAborted);
    EXPECT_TRUE(p.aborted());
    EXPECT_EQ(r.trace(), "<a>|x|<stop>|");
    // An abort counts as an error: the handler hears of it once, although all other events have
    // ceased.
    EXPECT_EQ(r.errors, 1);
    EXPECT_EQ(r.error->code, xml::kAborted);

    // Abort from characters, with more characters of the same run pending.
    struct TextAborter : Recorder {
        void characters(xml::Parser& p, std::string_view t) override {
            Recorder::characters(p, t);
            p.abort();
        }
    } t;
    // The aborted parser is used again, so its abort must not carry over into the next parse.
    p.setHandler(&t);
    EXPECT_EQ(p.parse("<a>one &amp; two</a>").error().code, xml::kAborted);
    // Without the abort, "one &amp; two" would go on with the & and the text after it.
    EXPECT_EQ(t.chunks, 1);
}

TEST(XmlParser, ParserIsReusableAndRefusesReentry) {
    struct Reenter : Recorder {
        // Starts as a success, so the failure checked below proves that the inner call was made
        // and refused.
        core::Status inner = core::okStatus();
        void startElement(xml::Parser& p, std::string_view name, const xml::Attributes& a) override {
            Recorder::startElement(p, name, a);
            // The refused call must leave the outer parse alone and send no events, or <x> would
            // turn up in the trace.
            inner = p.parse("<x/>");
        }
    } r;
    xml::Parser p;
    p.setHandler(&r);
    EXPECT_TRUE(p.parse("<a/>").ok());
    ASSERT_FALSE(r.inner.ok());
    EXPECT_EQ(r.inner.error().code, xml::kReentered);
    EXPECT_EQ(r.trace(), "<a>|</a>|");  // the outer parse went on undisturbed

    Recorder second;
    p.setHandler(&second);
    // Leaves an error behind on purpose; the success that follows has to clear it.
    EXPECT_FALSE(p.parse("<a>").ok());
    EXPECT_TRUE(p.lastError().has_value());
    EXPECT_TRUE(p.parse("<b>ok</b>").ok());
    EXPECT_FALSE(p.lastError().has_value());
    EXPECT_FALSE(p.aborted());
    // The recorder was not emptied in between, so the <a> of the failed parse comes first.
    EXPECT_EQ(second.trace(), "<a>|<b>|ok|</b>|");
}

TEST(XmlParser, PositionAndDepthDuringCallbacks) {
    struct Where : xml::Handler {
        std::vector<std::string> seen;
        void startElement(xml::Parser& p, std::string_view name, const xml::Attributes&) override {
            // Position and depth are read inside the callback, where they describe the element
            // being started: the root has depth 1, not 0.
            seen.push_back(std::string(name) + "@" + std::to_string(p.currentLine()) + ":" +
                           std::to_string(p.currentColumn()) + " d" + std::to_string(p.depth()));
        }
    } w;
    xml::Parser p;
    p.setHandler(&w);
    ASSERT_TRUE(p.parse("<a>\n  <b/>\n</a>").ok());
    EXPECT_EQ(w.seen, (std::vector<std::string>{"a@1:1 d1", "b@2:3 d2"}));
}

TEST(XmlParser, CallerNamedEntitiesStandForPlainCharacters) {
    xml::Options o;
    // These names work without a DOCTYPE in the document. The value of tag looks like markup on
    // purpose and must come out as plain characters.
    o.namedEntities = {{"nbsp", " "}, {"copy", "\xC2\xA9"}, {"tag", "<b>&amp;"}};
    struct Case {
        const char* doc;
        const char* trace;  // empty: the parse fails
    } cases[] = {
        {"<a>x&nbsp;y&copy;</a>", "<a>|x y\xC2\xA9|</a>|"},
        {"<a t=\"1&nbsp;2\"/>", "<a t=1 2>|</a>|"},
        // The replacement is text, never markup.
        {"<a>&tag;</a>", "<a>|<b>&amp;|</a>|"},
        // The predefined names keep working; unknown ones still fail.
        {"<a>&lt;&amp;</a>", "<a>|<&|</a>|"},
        {"<a>&bogus;</a>", ""},
        // Comments and CDATA sections are left as they are.
        {"<a><![CDATA[&nbsp;]]><!-- &nbsp; --></a>", "<a>|&nbsp;|</a>|"},
    };
    for (const auto& c : cases) {
        Recorder r;
        xml::Parser p(o);
        p.setHandler(&r);
        const bool ok = p.parse(c.doc).ok();
        // An empty expected trace stands for a failed parse. The real trace of such a row is not
        // compared, since events before the error may already be in it.
        EXPECT_EQ(ok, *c.trace != 0) << c.doc;
        if (ok) {
            EXPECT_EQ(r.trace(), c.trace) << c.doc;
        }
    }
}
