// The markup reader and the node tree: which nodes markup makes, plain text
// and markup renderings, tree editing, and the actions nodes hand to the
// navigator.
#include <gtest/gtest.h>

#include <chrono>

#include "StyledTextTestSupport.h"
#include "core/Settings.h"
#include "toolkit/loading/KXURLCache.h"

using styledtest::parse;

namespace {

// Feeds markup and plain text to the parser and compares the node tree, written out as indented
// text, with the tree expected. Simple markup and markup sent through the XML reader must give the
// same nodes and the same laid-out frames. Markup that is not well formed is mended before
// reading, and nesting beyond a limit falls back to plain text; two flags on the parser tell which
// happened. Later tests build trees by hand to check renderings, editing and freeing, then follow
// picture addresses and the actions that nodes pass to the navigator. Parser options are set
// before the parse call.
struct ParseCase {
    const char* name;
    std::string markup;
    // When true, newline characters become br nodes; when false they stay inside the text, as in
    // 'a\nb'.
    bool lineBreaks;
    bool urls;
    // One node per line, children two blanks deeper than their parent, text in single quotes. An
    // image ends with its width and height, 0 where none was given.
    const char* tree;
};

class StyledParserTest : public styledtest::StyledTextTest {};

// Some rules are easy to miss in the table. An unknown tag vanishes but still splits the text
// around it, so "x <u>y</u> z" gives three text nodes. A size is read from its leading number, so
// " 120px" is 120 and "x" is 0. A bare address runs on to a blank or a newline, so a comma or a
// tab stays part of it.
TEST_F(StyledParserTest, MarkupMakesTheNodesOfItsTags) {
    const ParseCase cases[] = {
        {"text around bold", "Hello <b>world</b>!", false, false, "'Hello '\nb\n  'world'\n'!'\n"},
        {"span with a line break", "<span class=\"quote\">a<br/>b</span>", false, false,
         "span class=quote\n  'a'\n  br\n  'b'\n"},
        {"entities", "a&nbsp;&amp;&nbsp;b", false, false, "'a & b'\n"},
        {"quote, lt, gt and numbers", "&quot;&lt;&gt;&#65;&#x42;", false, false, "'\"<>AB'\n"},
        {"unknown tags make no node", "<b>x <u>y</u> z</b> w", false, false, "b\n  'x '\n  'y'\n  ' z'\n' w'\n"},
        {"upper-case tags", "a<BR/>b<DIV class=\"k\">c</DIV>", false, false, "'a'\nbr\n'b'\ndiv class=k\n  'c'\n"},
        {"p and i", "<p><i>x</i></p>", false, false, "div\n  i\n    'x'\n"},
        {"image", "<img src=\"bundle://s.gif\"/>", false, false, "img src=bundle://s.gif 0x0\n"},
        {"image sizes read as leading numbers", "<img class=\"c\" src=\"u\" width=\" 120px\" height=\"x\"/>", false,
         false, "img class=c src=u 120x0\n"},
        {"link and button", "<a href=\"http://x\">l</a><button href=\"http://y\">b</button>", false, false,
         "a url=http://x\n  'l'\nbutton url=http://y\n  'b'\n"},
        // An anchor without an address (a name target) is no link, nor is
        // HTML's emphasis without an address.
        {"link without href", "<a>l</a>", false, false, "'l'\n"},
        {"anchor with an empty address", "<a href=\"\" name=\"n\">l</a>", false, false, "'l'\n"},
        {"emphasis is no mail link", "x <em>stress</em> <b>y</b>", false, false, "'x '\n'stress'\n' '\nb\n  'y'\n"},
        {"an anchor's end closes nothing else", "<b><a name=\"n\">x</a> y</b> z", false, false,
         "b\n  'x'\n  ' y'\n' z'\n"},
        {"references", "<username>bob</username><post id=\"42\">see post</post><topic id=\"7\">t</topic>", false, false,
         "ref url=xxxxxxxxxxusername id=\n  'bob'\nref url=xxxxxxxxxxpost id=42\n  'see post'\n"
         "ref url=xxxxxxxxxxtopic id=7\n  't'\n"},
        {"e-mail", "<em email=\"a@b.c\">mail</em>", false, false, "em url=a@b.c\n  'mail'\n"},
        {"bare address", "see http://x/y, then", false, true, "'see '\na url=http://x/y,\n  'http://x/y,'\n' then'\n"},
        {"upper-case scheme", "HTTP://X", false, true, "a url=HTTP://X\n  'HTTP://X'\n"},
        {"secure address is linked too", "go https://x.org/a now", false, true,
         "'go '\na url=https://x.org/a\n  'https://x.org/a'\n' now'\n"},
        {"addresses only when asked", "see http://x", false, false, "'see http://x'\n"},
        {"a tab does not end an address", "http://a\tb c", false, true, "a url=http://a\tb\n  'http://a\tb'\n' c'\n"},
        {"unicode line separators", "a\u2028b\u0085c", true, false, "'a'\nbr\n'b'\nbr\n'c'\n"},
        {"newlines kept without line breaks", "a\nb", false, false, "'a\nb'\n"},
        {"line breaks and addresses", "x\nhttp://y z", true, true, "'x'\nbr\na url=http://y\n  'http://y'\n' z'\n"},
        {"comments and CDATA", "a<!-- c --><![CDATA[<b>]]>", false, false, "'a<b>'\n"},
        // A span end tag that closes nothing goes; the others close their spans.
        {"stray span end tags are dropped", "a</span> b <span>c</span>", false, false, "'a b '\nspan\n  'c'\n"},
        {"a span without a class keeps the styles", "<span>a</span> <b>b</b>", false, false,
         "span\n  'a'\n' '\nb\n  'b'\n"},
        {"a span without a class before a classed one", "<span>a</span><span class=\"red\">r</span> after", false,
         false, "span\n  'a'\nspan class=red\n  'r'\n' after'\n"},
        {"HTML's named entities", "caf&eacute; &rsquo;n&rsquo; &hellip; &copy;&nbsp;&Omega;", false, false,
         "'caf\xC3\xA9 \xE2\x80\x99n\xE2\x80\x99 \xE2\x80\xA6 \xC2\xA9 \xCE\xA9'\n"},
        {"HTML's named entities in a value", "<a href=\"http://x/?q=caf&eacute;&amp;r=1\">l</a>", false, false,
         "a url=http://x/?q=caf\xC3\xA9&r=1\n  'l'\n"},
        {"span end tags kept after a classed span", "<span class=\"k\">a</span>", false, false,
         "span class=k\n  'a'\n"},
        {"empty", "", false, false, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(parse(c.markup, c.lineBreaks, c.urls), c.tree) << c.name;
}

TEST_F(StyledParserTest, PlainTextSplitsEveryNewlineCharacter) {
    // The markup reader sees line ends as XML normalises them; plain text
    // keeps a carriage return and a line feed as two breaks.
    KXStyledTextParser p;
    // Has to come before parseText(), which makes the nodes while it reads.
    p.setParseLineBreaks(true);
    // Gives two br nodes for the pair, where markup holding the same bytes would give one, because
    // XML turns a carriage return and line feed into a single newline.
    p.parseText("a\r\nb");
    std::string out;
    styledtest::dumpNodes(p.rootNode().get(), 0, out);
    EXPECT_EQ(out, "'a'\nbr\nbr\n'b'\n");
}

TEST_F(StyledParserTest, PlainTextAndSimpleTagsReadAsTheXMLReaderReadsThem) {
    // Each markup is read alone and after a comment (which makes no node but
    // sends the whole markup through the XML reader): the nodes and the
    // fallback flag must agree.
    const std::string markups[] = {
        "plain words",
        "two\nlines\n\nand a blank one",
        "tab\tand spaces  ",
        "see http://x/y now",
        "na\xC3\xAFve caf\xC3\xA9 \xE6\xBC\xA2\xE5\xAD\x97 \xF0\x9F\x98\x80",
        "a > b",
        "carriage\r\nreturn",           // the reader turns it into one newline
        "ends ]]> a section",           // not well formed for the reader
        "bad \xC3 byte",                // not UTF-8
        "overlong \xC0\xAF slash",      // not UTF-8 either
        "control \x01 character",       // not allowed in XML
        "noncharacter \xEF\xBF\xBF",   // U+FFFF
        "a<br/>b<br />c<br\n/>d",
        "<b>bold</b> and <i>italic <b>both</b></i>",
        "<B>upper</B><DIV>block</DIV><p>para</p >",
        "<b>x</B>",                     // names differ in case: not well formed
        "<b>x</i>",
        "a<br>b",                       // never closed
        "</b>stray end",
        "<b>unclosed",
        "<1>digit name</1>",
        "<b >spaced</b\t>",
        "< b>blank before the name</b>",
        "<u2>unknown</u2> tags <q/>",
        "<b>entity &amp; inside</b>",
        "<b>return\r\ninside</b>",
        "<b>x</b>]]>",
        "<a href=\"http://x/?a=1\">link</a> and <span class='k'>span</span>",
        "<img src=\"u\" width=\"10\"/><b c = \"1\" >spaced</b>",
        "<a href=\"a>b\">greater-than in a value</a>",
        "<a href=\"x\" href=\"y\">same attribute twice</a>",
        "<a href=\"x\"title=\"y\">no blank between</a>",
        "<a href=x>unquoted</a>",
        "<span class=\"a\tb\">tab in a value</span>",
        "<a href=\"a&amp;b\">entity in a value</a>",
        "<em email=\"a@b.c\">mail</em><post id=\"42\">p</post>",
        "<a data-x=\"1\">hyphen in a name</a>",
        "a&nbsp;&amp;&nbsp;b &quot;&lt;&gt;&apos; &#65;&#x42;&#169;&#x1F600;",
        "<b>&lt;b&gt; is bold</b> ]]&gt; &#13;&#10;&#9;",
        "<a href=\"a&amp;b&#x20;c&#9;d\">references in a value</a>",
        "&#0; null", "&#xD800; surrogate", "&#xFFFE; noncharacter", "&#X41; upper-case x",
        "&#99999999999; too big", "&#; empty", "&#xG1; not hex",
        "&copy; undeclared", "&amp without a semicolon", "& alone",
        "<b a0=\"\" a1=\"\" a2=\"\" a3=\"\" a4=\"\" a5=\"\" a6=\"\" a7=\"\" a8=\"\" a9=\"\" b0=\"\" b1=\"\" "
        "b2=\"\" b3=\"\" b4=\"\" b5=\"\" b6=\"\" b7=\"\" a3=\"\">many attributes, one repeated</b>",
        // HTML's names, read by both roads.
        "caf&eacute; &rsquo;n&rsquo; &hellip;", "<a href=\"?q=&eacute;\" data-x=\"&copy;\">hyphen and names</a>",
        "<b>&Eacute;&eacute;</b>&EACUTE;", "&thetasym;&alefsym; long names",
        // Markup that is not well formed, mended the same way on both roads.
        "<a href=\"http://x/\">unclosed link", "<em email=\"a@b\">unclosed mail", "a<br>b<img src=\"u\">c",
        "<span>classless</span> <b>b</b>", "<span class=\"red\">first half", " second half</span> <b>x</b>",
        "<a href=u>unquoted</a>", "<b>x <i>y</b> z</i>", "</i>stray end <b>b</b>", "<a name=\"t\">anchor</a>",
        "<a>no address</a>", "<em>stress</em>", "<!DOCTYPE html>a<br>b", "<b>bad \xC3 byte", "<b>x</b> <a href=\"u",
        "&#X41;&#0;<br>", "<a href=\"u\" href=\"v\" =x>repeated</a>", "<b data-x=\"1\">hyphen, unclosed",
        "<b>\r\nreturn in mended markup", "<!-- unclosed comment <b>x</b>", "<![CDATA[unclosed <b>section",
        "<a href=\"x\" title='y'>single quotes</A>", "<p>para<p>another", "a</x>b<x>c",
        "<b\x01>control in a tag, unclosed", "<b>x\r</b\x02>\r\ny",
        // Runs of smilies as the translator writes them, and pictures at
        // addresses that repeat or change from one to the next.
        "<img src=\"bundle://VB_smile.gif\"/> <img src=\"bundle://VB_smile.gif\"/> <img "
        "src=\"bundle://VB_wink.gif\"/><img src=\"bundle://VB_smile.gif\"/>&amp;<img src=\"bundle://VB_smile.gif\" "
        "width=\"30\"/>",
        "<b><img src=\"bundle://VB_smile.gif\"/></b> <img src=\"bundle://VB_smile.gif\" class=\"floatL\"/><img "
        "src=\"bundle://none.png\"/><img src=\"bundle://none.png\"/><img src=\"u&amp;v\"/><img src='u&amp;v'/>",
        "<img src=\"bundle://VB_smile.gif\"/> <img src=\"bundle://VB_smile.gif\">unclosed <b>x",
    };
    // Each sample runs four times: with line breaks off and on, and each time alone and behind the
    // comment. No expected tree is written down, since the two readings serve as each other's
    // reference.
    for (const std::string& markup : markups) {
        for (bool lineBreaks : {false, true}) {
            SCOPED_TRACE(markup + (lineBreaks ? " (line breaks)" : ""));
            KXStyledTextParser alone, read;
            // Both parsers get the same options, so a difference can come only from the road the
            // markup took.
            for (KXStyledTextParser* p : {&alone, &read}) {
                p->setParseLineBreaks(lineBreaks);
                p->setParseURLs(true);
            }
            alone.parseXHTML(markup);
            read.parseXHTML("<!-- -->" + markup);
            std::string a, b;
            styledtest::dumpNodes(alone.rootNode().get(), 0, a);
            styledtest::dumpNodes(read.rootNode().get(), 0, b);
            EXPECT_EQ(a, b);
            // And laid out, the same frames (pictures drawn as text among them).
            if (alone.rootNode() && read.rootNode()) {
                // A parse may leave no root, for which there is nothing to lay out. The narrow
                // width of 120 makes longer samples wrap, so line breaking is compared too.
                KXStyledText laidAlone(alone.rootNode()), laidRead(read.rootNode());
                laidAlone.setWidth(120);
                laidRead.setWidth(120);
                EXPECT_EQ(laidAlone.dumpFrames(), laidRead.dumpFrames());
            }
            // Equal trees are not enough: both roads must also agree on whether the markup fell
            // back to plain text or had to be mended.
            EXPECT_EQ(alone.usedPlainTextFallback(), read.usedPlainTextFallback());
            EXPECT_EQ(alone.usedMending(), read.usedMending());
        }
    }
    // Nesting as deep as the reader refuses is left to the reader.
    std::string deep;
    // One level more than the limit. Exactly kMaxDepth levels are still kept as a tree, which the
    // test of deep nesting checks.
    for (size_t i = 0; i < KXStyledTextParser::kMaxDepth + 1; ++i) deep += "<b>";
    deep += "x";
    for (size_t i = 0; i < KXStyledTextParser::kMaxDepth + 1; ++i) deep += "</b>";
    KXStyledTextParser p;
    p.parseXHTML(deep);
    EXPECT_TRUE(p.usedPlainTextFallback());
}

// The cases pin down the rules for mending. What is open at the end gets closed, a stray end tag
// is dropped, and an end tag also closes whatever opened inside its element. In "<b>x <i>y</b>
// z</i>" the </b> ends the italic too, so " z" is outside both and the last </i> is stray. A
// less-than sign that starts no complete tag stays as text.
TEST_F(StyledParserTest, MarkupThatIsNotWellFormedIsReadAsABrowserReadsIt) {
    const ParseCase cases[] = {
        {"bare ampersand", "a & b", false, false, "'a & b'\n"},
        {"bare ampersand and less-than beside tags", "a & b < c <b>d</b>", false, false, "'a & b < c '\nb\n  'd'\n"},
        {"unclosed bold", "x <b>bold", false, false, "'x '\nb\n  'bold'\n"},
        {"unclosed link", "see <a href=\"http://x/\">the site", false, false,
         "'see '\na url=http://x/\n  'the site'\n"},
        {"unclosed mail link", "<em email=\"a@b.c\">mail me", false, false, "em url=a@b.c\n  'mail me'\n"},
        {"unclosed bold after a closed link", "<a href=\"u\">l</a> <b>bold", false, false,
         "a url=u\n  'l'\n' '\nb\n  'bold'\n"},
        {"line breaks without a slash", "a<br>b<BR>c", false, false, "'a'\nbr\n'b'\nbr\n'c'\n"},
        {"a line break without a slash, line breaks on", "a<br>b", true, false, "'a'\nbr\n'b'\n"},
        {"a picture without a slash", "<img src=\"bundle://s.gif\" width=20>x<b>y", false, false,
         "img src=bundle://s.gif 20x0\n'x'\nb\n  'y'\n"},
        {"other void elements hold nothing", "a<hr>b<b>c</b><input type=text>", false, false, "'a'\n'b'\nb\n  'c'\n"},
        {"the end tag of a void element is dropped", "a<br>b</br>c<b>d", false, false, "'a'\nbr\n'bc'\nb\n  'd'\n"},
        {"stray end tag", "a</i> <b>b</b>", false, false, "'a '\nb\n  'b'\n"},
        {"stray end tag before a span", "x</span> <span class=\"a\">y</span>", false, false,
         "'x '\nspan class=a\n  'y'\n"},
        {"an end tag closes what opened inside its element", "<b>x <i>y</b> z</i>", false, false,
         "b\n  'x '\n  i\n    'y'\n' z'\n"},
        {"tags in another case", "<B>x</b> <Span class=\"k\">y</SPAN>", false, false,
         "b\n  'x'\n' '\nspan class=k\n  'y'\n"},
        {"an unclosed colour span keeps its colour", "<span class=\"red\">red to the end <a href=\"u\">l</a>", false,
         false, "span class=red\n  'red to the end '\n  a url=u\n    'l'\n"},
        // The content parts cut a span that crosses a quote into two halves.
        {"the first half of a span", "x <span class=\"red\">before ", false, false,
         "'x '\nspan class=red\n  'before '\n"},
        {"the second half of a span", " after</span> <b>b</b>", false, false, "' after '\nb\n  'b'\n"},
        {"unquoted values", "<a href=http://x/a?b=1>l</a><img src=u height=5>", false, false,
         "a url=http://x/a?b=1\n  'l'\nimg src=u 0x5\n"},
        {"a value without a name, a repeated name and odd names", "<a href=\"u\" =x href=\"v\" a\"b=\"1\">l", false,
         false, "a url=u\n  'l'\n"},
        {"an attribute without a value", "<a href>l</a><b>", false, false, "'l'\nb\n"},
        {"unknown entities stay as text", "&bogus; &amp <b>x</b>", false, false, "'&bogus; &amp '\nb\n  'x'\n"},
        {"entities still decoded", "<b>x&nbsp;&lt;y&eacute;</i>", false, false, "b\n  'x <y\xC3\xA9'\n"},
        {"numeric references as HTML reads them", "&#X41;&#0;&#xD800;<br>", false, false,
         "'A\xEF\xBF\xBD\xEF\xBF\xBD'\nbr\n"},
        {"broken UTF-8 and control characters", "<b>bad \xC3 byte\x01", false, false, "b\n  'bad \xEF\xBF\xBD byte'\n"},
        {"control characters go before tags are read", "<b\x01>x<i", false, false, "b\n  'x<i'\n"},
        {"declarations, comments and sections", "<!DOCTYPE html><?php x ?>a<!-- c --><![CDATA[<&>]]><br>b", false,
         false, "'a<&>'\nbr\n'b'\n"},
        {"an unclosed comment hides the rest", "a<b>b</b><!-- c <i>x</i>", false, false, "'a'\nb\n  'b'\n"},
        {"a tag cut off at the end is text", "x <b>y</b> <a href=\"u", false, false,
         "'x '\nb\n  'y'\n' <a href=\"u'\n"},
        {"a less-than before no name is text", "1 <2 </ b> <>x <b>y", false, false, "'1 <2 </ b> <>x '\nb\n  'y'\n"},
        {"the end of the text is ']]>'", "<b>x</b>]]>", false, false, "b\n  'x'\n']]>'\n"},
        {"addresses still linked", "<b>http://x</i>", false, true, "b\n  a url=http://x\n    'http://x'\n"},
        {"the wrapper's name is no help", "a</x>b<x>c", false, false, "'ab'\n'c'\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse(c.markup, c.lineBreaks, c.urls), c.tree) << c.name;
        KXStyledTextParser p;
        // parse() hands back only the tree, so the markup is read again here to see the flags.
        // Each case must have been mended and must not have ended as plain text, which could
        // otherwise pass for a right answer where no tags are expected.
        p.parseXHTML(c.markup);
        EXPECT_FALSE(p.usedPlainTextFallback()) << c.name;
        EXPECT_TRUE(p.usedMending()) << c.name;
    }

    // The mended markup itself.
    const std::pair<std::string, std::string> mended[] = {
        {"<b>x <i>y", "<b>x <i>y</i></b>"},
        {"a<br>b<img src=u>", "a<br/>b<img src=\"u\"/>"},
        {"<a href='x\"y' title=t&amp;u>", "<a href=\"x&quot;y\" title=\"t&amp;u\"></a>"},
        {"caf&eacute; &#10; & ]]>", "caf\xC3\xA9 &#10; &amp; ]]&gt;"},
    };
    // Open elements are closed innermost first, void elements get a slash, and values end up in
    // double quotes. A double quote inside a single-quoted value therefore becomes &quot;. The
    // stand-by "(none)" makes a missing result show up as a plain mismatch.
    for (const auto& [markup, want] : mended)
        EXPECT_EQ(KXStyledTextParser::mendMarkup(markup).value_or("(none)"), want);

    // Unclosed markup must still give a text, and its description must be free of tags.
    ASSERT_TRUE(KXStyledText::textFromXHTML("<i>never closed"));
    EXPECT_EQ(KXStyledText::textFromXHTML("<i>never closed")->description(), "never closed");
    KXStyledTextParser wellFormed;
    wellFormed.parseXHTML("<b>x</b> &eacute;");
    // A named HTML entity such as &eacute; is unknown to plain XML, yet it does not count as a
    // fault: well-formed markup that uses one is read without mending.
    EXPECT_FALSE(wellFormed.usedMending());
}

TEST_F(StyledParserTest, DeepNestingAndHugeWordsEndQuickly) {
    // 10 000 levels fall back to plain text: the tree stays flat.
    std::string deep;
    // Far beyond what the reader accepts, and well formed, so that depth alone forces the
    // fallback.
    for (int i = 0; i < 10000; ++i) deep += "<span>";
    deep += "core";
    for (int i = 0; i < 10000; ++i) deep += "</span>";
    // This clock covers the whole test, all four hostile texts included, and is read once at the
    // end.
    const auto start = std::chrono::steady_clock::now();
    auto text = KXStyledText::textFromXHTML(deep);
    ASSERT_TRUE(text);
    // The fallback drops the tags instead of showing them as text.
    EXPECT_EQ(text->plainText(), "core");
    text->setWidth(300);
    // Height is read after the width is set, since the lines depend on the width.
    EXPECT_GT(text->height(), 0);

    // Nesting up to the limit is kept as a tree, and laid out.
    std::string limit;
    // Exactly at the limit, the deepest nesting that is kept.
    for (size_t i = 0; i < KXStyledTextParser::kMaxDepth; ++i) limit += "<b>";
    limit += "x";
    for (size_t i = 0; i < KXStyledTextParser::kMaxDepth; ++i) limit += "</b>";
    auto nested = KXStyledText::textFromXHTML(limit);
    ASSERT_TRUE(nested);
    // A bold root proves that the tree survived, as the fallback would have left a flat text here.
    EXPECT_TRUE(dynamic_cast<KXStyledBoldNode*>(nested->rootNode().get()));
    nested->setWidth(300);
    EXPECT_GT(nested->height(), 0);

    // A one-megabyte word is split between characters over many lines.
    auto word = KXStyledText::textFromXHTML("<b>x</b>" + std::string(1 << 20, 'w'));
    ASSERT_TRUE(word);
    word->setWidth(320);
    // The word has 1,048,576 letters and no blank to break at. On a single line the height would
    // be a few dozen at most, so passing 1000 shows that it was split.
    EXPECT_GT(word->height(), 1000);

    // A long word in links nested to the limit, at width 0 (one character a
    // line, every line re-opening every link): the frames are capped.
    std::string hostile;
    // Each level is a link, so a line of text needs a box per level. With 20,000 letters at one
    // per line, the frames without a cap would number 20,000 times the depth.
    for (size_t i = 0; i < KXStyledTextParser::kMaxDepth; ++i) hostile += "<a href=\"u\">";
    hostile += std::string(20000, 'm');
    for (size_t i = 0; i < KXStyledTextParser::kMaxDepth; ++i) hostile += "</a>";
    auto capped = KXStyledText::textFromXHTML(hostile);
    ASSERT_TRUE(capped);
    // Zero is a valid width and must not stall the line breaker: a line still takes a character.
    capped->setWidth(0);
    EXPECT_GT(capped->height(), 0);
    size_t frames = 0;
    // A list of sibling chains still to count. Frames are counted with this list and not by
    // recursion, so deep nesting costs heap memory and not stack.
    std::vector<const KXStyledFrame*> pending{capped->rootFrame().get()};
    while (!pending.empty()) {
        const KXStyledFrame* f = pending.back();
        pending.pop_back();
        // Follows one chain of siblings to its end and sets aside the child chain of each box for
        // a later round.
        for (; f; f = f->nextFrame().get()) {
            ++frames;
            if (const auto* box = dynamic_cast<const KXStyledBoxFrame*>(f))
                if (box->firstChildFrame()) pending.push_back(box->firstChildFrame().get());
        }
    }
    // The total may pass the frame cap by at most one nesting depth.
    EXPECT_LE(frames, KXStyledLayout::kMaxFrames + KXStyledTextParser::kMaxDepth);
    // A generous bound meant to catch work that grows out of proportion, not to measure speed.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(120));
}

TEST_F(StyledParserTest, LongChainsAreFreedWithoutRecursion) {
    // A million siblings (a text of newlines) and a million-deep hand-built tree.
    KXStyledTextParser p;
    p.setParseLineBreaks(true);
    // With line breaks on, each newline becomes a br node, which makes one chain of a million
    // siblings.
    p.parseText(std::string(1000000, '\n'));
    ASSERT_TRUE(p.rootNode());
    // Dropping the root frees the whole chain. If each node released its next sibling from its own
    // destructor, the calls would nest a million deep and overflow the stack.
    p.setRootNode(nullptr);

    auto top = std::make_shared<KXStyledInline>();
    KXStyledElement* e = top.get();
    for (int i = 0; i < 1000000; ++i) {
        auto child = std::make_shared<KXStyledInline>();
        // The raw pointer is taken before the move, which leaves child empty. The parent then owns
        // the node and keeps the pointer valid for the next round.
        KXStyledElement* next = child.get();
        e->addChild(std::move(child));
        e = next;
    }
    e->addText("bottom");
    // A class that is not there makes the search go through all the levels, so it must not recurse
    // either. The same holds for outerText(), which has to reach the text at the very bottom.
    EXPECT_EQ(top->getElementByClassName("none"), nullptr);
    EXPECT_EQ(top->outerText(), "bottom");
    // Frees the hand-built tree from the top, this time through children and not through siblings.
    top.reset();
}

// ---------------------------------------------------------------- nodes

TEST_F(StyledParserTest, PlainTextAndMarkupRenderings) {
    auto e = std::make_shared<KXStyledInline>();
    e->addText("a");
    e->addChild(std::make_shared<KXStyledLineBreakNode>());
    e->addChild(std::make_shared<KXStyledBoldNode>("b"));
    // The line break adds nothing to the plain text, so "a" and "b" meet.
    EXPECT_EQ(e->outerText(), "ab");
    // An element's description stops at its first child, whereas outerText() goes through all of
    // them.
    EXPECT_EQ(e->description(), "a");
    // In this rendering the line break and the bold node are written as div, like the element that
    // holds them.
    EXPECT_EQ(e->outerHTML(), "<div>a<div/><div>b</div></div>");

    // The second argument is the next sibling. A node's outerText() covers the node alone, but
    // outerHTML() carries on into the siblings after it.
    auto x = std::make_shared<KXStyledTextNode>("x", std::make_shared<KXStyledImageNode>("u"));
    EXPECT_EQ(x->outerText(), "x");
    EXPECT_EQ(x->outerHTML(), "x<img src=\"u\"/>");

    // These marks belong to the descriptions only: stars for bold, slashes for italic, angle
    // brackets for a link and round ones for a picture's address.
    EXPECT_EQ(KXStyledBoldNode("b").description(), "*b*");
    EXPECT_EQ(KXStyledItalicNode("i").description(), "/i/");
    EXPECT_EQ(KXStyledLinkNode("l", "u", nullptr).description(), "<l>");
    EXPECT_EQ(KXStyledImageNode("u").description(), "(u)");

    auto text = KXStyledText::textFromXHTML("a<b>b</b>");
    // The document behaves like its nodes: the description gives the first one, and plainText()
    // gives the lot.
    EXPECT_EQ(text->description(), "a");
    EXPECT_EQ(text->plainText(), "ab");
}

TEST_F(StyledParserTest, TreeEditingKeepsChildrenAndParentsInStep) {
    auto e = std::make_shared<KXStyledBlock>();
    auto first = std::make_shared<KXStyledTextNode>("1");
    e->addChild(first);
    EXPECT_EQ(e->firstChild(), first);
    EXPECT_EQ(e->lastChild(), first.get());
    // The parent link is a raw pointer back up, while the parent owns its first child.
    EXPECT_EQ(first->parentNode(), e.get());

    // A chain added at once: every node gets the parent, lastChild its end.
    auto two = std::make_shared<KXStyledTextNode>("2", std::make_shared<KXStyledTextNode>("3"));
    // The argument is the head of a chain, "2" followed by "3", and both are adopted in one call.
    e->addChild(two);
    EXPECT_EQ(e->lastChild()->outerText(), "3");
    EXPECT_EQ(e->lastChild()->parentNode(), e.get());

    auto span = std::make_shared<KXStyledInline>("s");
    span->setClassName("k");
    // Only "2" is swapped out. Its follower "3" has to be hung behind the new span, or the end of
    // the list would be lost, hence the "1s3" below.
    e->replaceChildWithChild(two.get(), span);
    EXPECT_EQ(e->outerText(), "1s3");
    // The node taken out must let go of its old sibling, otherwise it would still hold on to part
    // of the tree.
    EXPECT_EQ(two->nextSibling(), nullptr);
    EXPECT_EQ(e->getElementByClassName("k"), span.get());
    // Starts at the span itself and goes up through the parents until the type fits.
    EXPECT_EQ(span->ancestorOrSelfWithClass<KXStyledBlock>(), e.get());

    // A null replacement removes the child. As this is the last one, lastChild() must step back to
    // the span.
    e->replaceChildWithChild(e->lastChild(), nullptr);
    EXPECT_EQ(e->lastChild(), span.get());
    // Now the head goes, so firstChild() has to move on. Removing the one node left must then
    // clear both ends.
    e->replaceChildWithChild(first.get(), nullptr);
    e->replaceChildWithChild(span.get(), nullptr);
    EXPECT_EQ(e->firstChild(), nullptr);
    EXPECT_EQ(e->lastChild(), nullptr);

    KXStyledText doc;
    doc.addText("b");
    doc.insertChildAtIndex(std::make_shared<KXStyledTextNode>("a"), 0);
    // An index past the end appends. With "a" and "b" present, 9 puts "z" last, and index 2 then
    // places "c" just before it.
    doc.insertChildAtIndex(std::make_shared<KXStyledTextNode>("z"), 9);
    doc.insertChildAtIndex(std::make_shared<KXStyledTextNode>("c"), 2);
    EXPECT_EQ(doc.plainText(), "abcz");
}

TEST_F(StyledParserTest, ImageNodesTakeKnownPicturesAndIgnoreTheSameAddress) {
    KXStyledImageNode n;
    // Nothing is found at this address, so the node has an address but no picture.
    n.setURL("bundle://none-such.png");
    EXPECT_TRUE(n.image().isNull());
    // A picture set by hand stands in for one that arrived later.
    n.setImage(gfx::Image::filled(4, 4, gfx::Color(1, 0, 0, 1)));
    n.setURL("bundle://none-such.png");  // the same address: the picture stays
    EXPECT_FALSE(n.image().isNull());
    // An empty address differs from the current one, so the picture is dropped with it.
    n.setURL("");
    EXPECT_TRUE(n.image().isNull());
}

TEST_F(StyledParserTest, EachPictureTakesWhatItsOwnAddressGives) {
    // Pictures whose address repeats, alternates or is known only to the
    // shared picture cache: each node holds what an address read alone gives.
    const std::string cached = "http://pictures.example/cached.png";
    // The cache is shared by the whole process, so the entry is taken out again at the end of the
    // test. Its size of 3 by 2 is compared further down.
    KXURLCache::sharedCache().storeImage(gfx::Image::filled(3, 2, gfx::Color(0, 0, 1, 1)), cached);
    // The order matters. Equal neighbours, a return to an earlier address and a switch between
    // kinds would each show a picture wrongly carried over from the node before.
    const std::vector<std::string> addresses = {
        "bundle://VB_smile.gif", "bundle://VB_smile.gif", "bundle://VB_wink.gif", "bundle://VB_smile.gif",
        cached,                  cached,                  "bundle://none.png",    "bundle://none.png",
        "bundle://VB_smile.gif", "http://pictures.example/absent.png",
    };
    std::string markup;
    for (const std::string& a : addresses) markup += "<img src=\"" + a + "\"/> ";
    // The second form goes through the XML reader, so both roads are checked against the same
    // list.
    for (const std::string& m : {markup, "<!-- -->" + markup}) {
        KXStyledTextParser p;
        p.parseXHTML(m);
        std::vector<const KXStyledImageNode*> images;
        // The blank after each picture makes a text node, so the walk along the siblings picks out
        // the pictures alone.
        for (const KXStyledNode* n = p.rootNode().get(); n; n = n->nextSibling().get())
            if (const auto* image = dynamic_cast<const KXStyledImageNode*>(n)) images.push_back(image);
        // Must stop the test on a mismatch, because the loop below uses one index for both lists.
        ASSERT_EQ(images.size(), addresses.size()) << m;
        for (size_t i = 0; i < images.size(); ++i) {
            SCOPED_TRACE(std::to_string(i) + " " + addresses[i]);
            // A fresh node with no neighbours serves as the reference: nothing from an earlier
            // picture can leak into it.
            KXStyledImageNode alone;
            alone.setURL(addresses[i]);
            EXPECT_EQ(images[i]->URL(), addresses[i]);
            EXPECT_EQ(images[i]->inlineText(), alone.inlineText());
            EXPECT_EQ(images[i]->image().isNull(), alone.image().isNull());
            // Sizes are compared only where the reference has a picture; the line above has
            // already checked that both have one or both lack one.
            if (!alone.image().isNull()) {
                EXPECT_EQ(images[i]->image().size(), alone.image().size());
            }
        }
        EXPECT_EQ(images[0]->inlineText(), "\xF0\x9F\x99\x82");  // the smiley's emoji
        // Index 2 is the other smiley, which follows two equal ones, so text reused from them
        // would show up here.
        EXPECT_NE(images[2]->inlineText(), images[0]->inlineText());
        // Index 4 is the address in the cache and index 9 the one that is not, so the first has a
        // picture and the second stays empty.
        EXPECT_FALSE(images[4]->image().isNull());
        EXPECT_TRUE(images[9]->image().isNull());
    }
    (void)KXURLCache::sharedCache().removeKey(KXURLCache::keyForURL(cached));
}

TEST_F(StyledParserTest, NodesHandTheirTargetsToTheNavigator) {
    // The anchor without an address leaves only a text node. The username and the post have no id,
    // and the bold tags inside the username check that its name is gathered from nested text.
    auto text = KXStyledText::textFromXHTML(
        "<a href=\"http://x/\">l</a><a>none</a><username><b>bob</b></username><post>p</post><topic id=\"9\">t</topic>"
        "<em email=\"a@b.c\">m</em><button href=\"http://btn/\">b</button>");
    ASSERT_TRUE(text);
    // Both actions are called on each top-level node, so a node's tap is recorded before its long
    // press and the nodes follow in document order.
    for (KXStyledNode* n = text->rootNode().get(); n; n = n->nextSibling().get()) {
        n->performDefaultAction();
        n->performLongPressAction();
    }
    // Text nodes add nothing. Without an id a username falls back to its text, "bob", while a post
    // passes on an empty id, "post ". The button records its tap but no long press.
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{
                                   "open http://x/", "long http://x/", "user bob", "long xxxxxxxxxxusername", "post ",
                                   "long xxxxxxxxxxpost", "topic 9", "long xxxxxxxxxxtopic", "email a@b.c",
                                   "long a@b.c", "open http://btn/"}));
}

}  // namespace
