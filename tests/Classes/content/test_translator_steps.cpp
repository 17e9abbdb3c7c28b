// The translator's rewrite steps, each with a table of bodies and the markup
// they become.
#include <gtest/gtest.h>

#include "test_content_support.h"

namespace {

using contenttest::parserFor;

using StepCase = contenttest::TextCase;

// Two tables feed this suite, the general cases and the font tags, and each entry runs as a test
// of its own through the same body.
class RichBodyTest : public ::testing::TestWithParam<StepCase> {};

// Font sizes count from 3: +2 gives class 5, -1 gives 2, and +9 stops at 7. A font tag with both
// size and colour becomes two nested spans, so its single end tag must turn into two. The end tag
// of a font tag left as it was stays a font end tag. The translator therefore has to match each
// end tag to what its opening became.
TEST_P(RichBodyTest, Translates) {
    EXPECT_EQ(parserFor().TranslateBBCode(GetParam().input), GetParam().expected);
}

// A mention's name is percent-encoded in the address, so the blank in Jo Ann becomes %20, while
// the visible name stays as typed. If the first closing mention tag comes before the first plain
// opening one, the whole body stays as it was, even a numbered mention that is complete. Images
// with a bundle or documents address lose the address but keep the tag and its other attributes.
// The scheme is recognised even when its colon is written as an entity.
INSTANTIATE_TEST_SUITE_P(
    Cases, RichBodyTest,
    ::testing::Values(
        StepCase{"FontColourBecomesSpanClass", "<font color=\"red\">x</font>", "<span class=\"red\">x</span>"},
        StepCase{"FontAnyCase", "<FONT COLOR=red>x</FONT>", "<span class=red>x</span>"},
        StepCase{"Blockquote", "<blockquote>q</blockquote>", "<br />    q<br />"},
        StepCase{"LineBreaksDisappear", "a\r\nb\nc", "abc"},
        StepCase{"QuoteEntityInText", "say &quot;hi&quot;", "say \"hi\""},
        StepCase{"QuoteEntityInsideTagStays", "<span title=\"a &quot;b&quot;\">x</span>",
                 "<span title=\"a &quot;b&quot;\">x</span>"},
        StepCase{"Mention", "[mention]Jo Ann[/mention]", "<a href=\"http://www.zubrik.com/userinfo/Jo%20Ann\">Jo Ann</a>"},
        StepCase{"NumberedMention", "[mention=15]x[/mention]", "<a href=\"http://www.zubrik.com/userinfo/x\">x</a>"},
        StepCase{"MentionsOfBothForms", "[mention]b[/mention] [MENTION=4]a[/MENTION]",
                 "<a href=\"http://www.zubrik.com/userinfo/b\">b</a> <a href=\"http://www.zubrik.com/userinfo/a\">a</a>"},
        StepCase{"MentionClosingBeforePlainStops", "[mention=1]a[/mention] [mention]b[/mention]",
                 "[mention=1]a[/mention] [mention]b[/mention]"},
        StepCase{"MentionWithoutClosingTag", "[mention]x", "[mention]x"},
        StepCase{"MentionClosingTagFirst", "[/mention] [mention]x", "[/mention] [mention]x"},
        StepCase{"MentionNameCannotLeaveAttribute", "[mention]a\"><b>[/mention]",
                 "<a href=\"http://www.zubrik.com/userinfo/a%22%3E%3Cb%3E\">a\"><b></a>"},
        StepCase{"ForumImageOfBundleLosesAddress", "<img src=\"bundle://VB_smile.gif\"/>", "<img />"},
        StepCase{"ForumImageOfDocumentsLosesAddress", "<IMG SRC='documents://x.png'>", "<IMG >"},
        StepCase{"EncodedSchemeIsSeen", "<img alt=\"a\" src=\"bundle&#58;//x\">", "<img alt=\"a\" >"},
        StepCase{"ScriptLinkLosesAddress", "<a href=\"javascript:alert(1)\">x</a>", "<a >x</a>"},
        StepCase{"WebImageStays", "<img src=\"http://x/a.png\">", "<img src=\"http://x/a.png\">"}));

// Font tags: every closing tag matches what its opening tag became.
INSTANTIATE_TEST_SUITE_P(
    FontTags, RichBodyTest,
    ::testing::Values(
        StepCase{"SizeBecomesSizeClass", "<font size=\"5\">big</font>", "<span class=\"fontSize5\">big</span>"},
        StepCase{"SizeUnquotedAnyCase", "<FONT SIZE=1>x</FONT>", "<span class=\"fontSize1\">x</span>"},
        StepCase{"RelativeSizes", "<font size=\"+2\">a</font><font size=\"-1\">b</font><font size=\"+9\">c</font>",
                 "<span class=\"fontSize5\">a</span><span class=\"fontSize2\">b</span><span class=\"fontSize7\">c</span>"},
        StepCase{"NormalSizeStaysAFontTag", "<font size=\"3\">x</font>", "<font size=\"3\">x</font>"},
        StepCase{"UnknownSizeStaysAFontTag", "<font size=\"12px\">x</font>", "<font size=\"12px\">x</font>"},
        StepCase{"FaceOnlyStaysAFontTag", "<font face=\"Arial\">x</font>", "<font face=\"Arial\">x</font>"},
        StepCase{"NestedSizes", "<font size=\"1\">a<font size=\"6\">b</font>c</font>",
                 "<span class=\"fontSize1\">a<span class=\"fontSize6\">b</span>c</span>"},
        StepCase{"ColourInsideSize", "<font size=\"2\"><font color=\"blue\">x</font> y</font>",
                 "<span class=\"fontSize2\"><span class=\"blue\">x</span> y</span>"},
        StepCase{"SizeInsideColour", "<font color=\"red\"><font size=\"7\">x</font></font>",
                 "<span class=\"red\"><span class=\"fontSize7\">x</span></span>"},
        StepCase{"SizeThenColourInOneTag", "<font size=\"4\" color=\"red\">x</font>",
                 "<span class=\"red\"><span class=\"fontSize4\">x</span></span>"},
        StepCase{"ColourThenSizeInOneTag", "<font color=\"red\" size=\"4\">x</font>",
                 "<span class=\"red\" size=\"4\"><span class=\"fontSize4\">x</span></span>"},
        StepCase{"ColourValueStaysInItsAttribute", "<font size=4 color='a\"b'>x</font>",
                 "<span class=\"a&quot;b\"><span class=\"fontSize4\">x</span></span>"},
        StepCase{"PlainFontInsideSize", "<font size=\"6\"><font face=\"Arial\">x</font></font>",
                 "<span class=\"fontSize6\"><font face=\"Arial\">x</font></span>"},
        StepCase{"UnclosedSize", "<font size=\"5\">x", "<span class=\"fontSize5\">x"},
        StepCase{"StrayClosingTag", "x</font> y", "x</span> y"},
        StepCase{"ClosingTagsPastTheOpenOnes", "<font size=\"5\">x</font></font>",
                 "<span class=\"fontSize5\">x</span></span>"},
        StepCase{"TagCutOffAtTheEnd", "a <font color=\"red", "a <span class=\"red"},
        StepCase{"OtherTagsStartingLikeFont", "<fontx size=\"5\">x</fontx>", "<fontx size=\"5\">x</fontx>"}));

class PlainBodyTest : public ::testing::TestWithParam<StepCase> {};

// This path escapes everything, entities included, so it must run only once on a text: a second
// pass would escape the ampersands of the first.
TEST_P(PlainBodyTest, Escapes) { EXPECT_EQ(parserFor().TranslateHTMLCode(GetParam().input), GetParam().expected); }

// An indent turns into a line break and four spaces before the text and a line break after it,
// whatever the case of its tags.
INSTANTIATE_TEST_SUITE_P(Cases, PlainBodyTest,
                         ::testing::Values(StepCase{"Entities", "a < b & c", "a &lt; b &amp; c"},
                                           StepCase{"Indent", "[INDENT]x[/INDENT]", "\n    x\n"},
                                           StepCase{"IndentAnyCase", "[indent]x[/Indent]", "\n    x\n"},
                                           StepCase{"EntitiesEscapedAgain", "&amp;", "&amp;amp;"},
                                           StepCase{"Markup", "<b>", "&lt;b&gt;"}));

// Serves both the link and the email tables, since both steps take a body and a deleted flag.
struct LinkCase {
    const char* name;
    const char* input;
    // When set, a complete link vanishes together with its text, so a link between x and y leaves
    // just xy.
    bool deleted;
    const char* expected;
};

// GoogleTest finds this by argument lookup, so it must stay in the namespace of LinkCase. Without
// it a failure would show the struct's raw bytes and not the case's name.
void PrintTo(const LinkCase& c, std::ostream* os) { *os << c.name; }

class LinkStepTest : public ::testing::TestWithParam<LinkCase> {};

TEST_P(LinkStepTest, Rewrites) {
    EXPECT_EQ(parserFor().TranslateURLCodeIsDeleted(GetParam().input, GetParam().deleted), GetParam().expected);
}

// A titled link with a refused address shrinks to its title, and a plain one to the address as
// text. In a host followed by a port, the part before the colon is not taken for a scheme. A bare
// ampersand is escaped but one already written as an entity is kept, unlike in the plain body
// step. The deleted flag does nothing for a titled link without an end tag: it still becomes an
// open link. Video addresses keep their tags untouched.
INSTANTIATE_TEST_SUITE_P(
    Cases, LinkStepTest,
    ::testing::Values(
        LinkCase{"TitledBlanks", "[URL=a b]text[/URL]", false, "<a href=\"a%20b\">text</a>"},
        LinkCase{"TitledDeleted", "x[URL=a b]text[/URL]y", true, "xy"},
        LinkCase{"TitledQuoted", "[URL=\"http://x\"]t[/URL]", false, "<a href=\"http://x\">t</a>"},
        LinkCase{"TitledApostrophes", "[URL='http://x']t[/URL]", false, "<a href=\"http://x\">t</a>"},
        LinkCase{"TitledAnyCase", "[url=http://x]t[/url]", false, "<a href=\"http://x\">t</a>"},
        LinkCase{"Plain", "[URL]x[/URL]", false, "<a href=\"x\">x</a>"},
        LinkCase{"PlainDeleted", "a[URL]x[/URL]b", true, "ab"},
        LinkCase{"TitledVideoUnchanged", "[URL=http://www.youtube.com/watch?v=abc]t[/URL]", false,
                 "[URL=http://www.youtube.com/watch?v=abc]t[/URL]"},
        LinkCase{"PlainVideoUnchanged", "[URL]http://youtu.be/abc[/URL]", false, "[URL]http://youtu.be/abc[/URL]"},
        LinkCase{"TitledAroundImage", "[URL=x][IMG]y[/IMG][/URL]", false, "[URL=x][IMG]y[/IMG][/URL]"},
        LinkCase{"PlainAroundImageLosesTags", "[URL]a[IMG]b[/IMG][/URL]", false, "a[IMG]b[/IMG]"},
        LinkCase{"TitledWithoutBracket", "[URL=x", false, "x"},
        LinkCase{"TitledClosedBeforeBracket", "[URL=x[/URL]y]", false, "[URL=xy]"},
        LinkCase{"TitledWithoutClosingStaysOpen", "[URL=x]t", false, "<a href=\"x\">t"},
        LinkCase{"TitledDeletedWithoutClosing", "[URL=x]t", true, "<a href=\"x\">t"},
        LinkCase{"PlainWithoutClosingLosesTag", "[URL]x", false, "x"},
        LinkCase{"PlainOpeningSkippedWithinFive", "[URL]a[URL]b[/URL]c[/URL]", false, "a[URL]bc[/URL]"},
        // What a post writes can never leave the attribute.
        LinkCase{"QuoteInAddress", "[URL=a\"onclick=\"x]t[/URL]", false, "<a href=\"a&quot;onclick=&quot;x\">t</a>"},
        LinkCase{"AngleInPlainAddress", "[URL]a\"><b>[/URL]", false, "<a href=\"a&quot;&gt;&lt;b&gt;\">a\"><b></a>"},
        LinkCase{"EscapedAmpersandKept", "[URL]http://x/?a=1&amp;b=2[/URL]", false,
                 "<a href=\"http://x/?a=1&amp;b=2\">http://x/?a=1&amp;b=2</a>"},
        LinkCase{"BareAmpersandEscaped", "[URL=http://x/?a&b]t[/URL]", false, "<a href=\"http://x/?a&amp;b\">t</a>"},
        // Addresses that are no web or mail address stay plain text.
        LinkCase{"ScriptTitled", "[URL=javascript:alert(1)]t[/URL]", false, "t"},
        LinkCase{"ScriptPlain", "[URL]javascript:alert(1)[/URL]", false, "javascript:alert(1)"},
        LinkCase{"ScriptWithEntities", "[URL=java&#x09;script:x]t[/URL]", false, "t"},
        LinkCase{"BundleTitled", "[URL=bundle://VB_smile.gif]t[/URL]", false, "t"},
        LinkCase{"MailtoKept", "[URL=mailto:a@b.c]t[/URL]", false, "<a href=\"mailto:a@b.c\">t</a>"},
        LinkCase{"NoSchemeKept", "[URL=www.x.com/a]t[/URL]", false, "<a href=\"www.x.com/a\">t</a>"},
        LinkCase{"NameLinkKept", "[URL=#top]t[/URL]", false, "<a href=\"#top\">t</a>"},
        LinkCase{"HostAndPortKept", "[URL=forum.x.com:8080/a]t[/URL]", false, "<a href=\"forum.x.com:8080/a\">t</a>"}));

// The entries mirror those of the link step, but the result is an em element that carries the
// address in an email attribute.
class EmailStepTest : public ::testing::TestWithParam<LinkCase> {};

TEST_P(EmailStepTest, Rewrites) {
    EXPECT_EQ(parserFor().TranslateEmailCodeIsDeleted(GetParam().input, GetParam().deleted), GetParam().expected);
}

// As with links, the deleted flag has no effect on a titled address that is never closed. An
// address tag around an image loses only its own tags, and the step goes on: the second address in
// that body is still rewritten.
INSTANTIATE_TEST_SUITE_P(
    Cases, EmailStepTest,
    ::testing::Values(LinkCase{"Titled", "[EMAIL=a@b.c]write[/EMAIL]", false, "<em email=\"a@b.c\">write</em>"},
                      LinkCase{"Plain", "[EMAIL]a@b.c[/EMAIL]", false, "<em email=\"a@b.c\">a@b.c</em>"},
                      LinkCase{"TitledDeleted", "x[EMAIL=a@b.c]w[/EMAIL]y", true, "xy"},
                      LinkCase{"PlainDeleted", "x[EMAIL]a@b.c[/EMAIL]y", true, "xy"},
                      LinkCase{"TitledDeletedWithoutClosing", "[EMAIL=a@b.c]w", true, "<em email=\"a@b.c\">w"},
                      LinkCase{"QuoteEscaped", "[EMAIL=a\"b@c]w[/EMAIL]", false, "<em email=\"a&quot;b@c\">w</em>"},
                      LinkCase{"PlainAroundImageLosesTags", "[EMAIL]a[IMG]i[/IMG][/EMAIL][EMAIL]c@d[/EMAIL]", false,
                               "a[IMG]i[/IMG]<em email=\"c@d\">c@d</em>"}));

class SpecialImageTest : public ::testing::TestWithParam<StepCase> {};

TEST_P(SpecialImageTest, Rewrites) {
    EXPECT_EQ(parserFor().TranslateSpecialImageCode(GetParam().input), GetParam().expected);
}

// The number is dropped and the tags come out in capitals. The step gives up at the first opening
// tag without its own end tag, so in the body with IMG1 left open the complete IMG2 pair after it
// stays numbered too.
INSTANTIATE_TEST_SUITE_P(Cases, SpecialImageTest,
                         ::testing::Values(StepCase{"Numbered", "[IMG12]x[/IMG12]", "[IMG]x[/IMG]"},
                                           StepCase{"AnyCase", "[img3]x[/IMG3]", "[IMG]x[/IMG]"},
                                           StepCase{"ClosingFirstStops", "[/IMG3] [IMG3]x", "[/IMG3] [IMG3]x"},
                                           StepCase{"StopsAtFirstUnclosed", "[IMG1]a [IMG2]b[/IMG2]",
                                                    "[IMG1]a [IMG2]b[/IMG2]"},
                                           StepCase{"Several", "[IMG1]a[/IMG1][IMG2]b[/IMG2]",
                                                    "[IMG]a[/IMG][IMG]b[/IMG]"}));

TEST(Highlight, MarksOnlyTextOutsideTheLastLink) {
    auto& parser = parserFor();
    // The word before the link is marked and the same word inside it is not.
    EXPECT_EQ(parser.highlightText("a cat and <a href=\"x\">cat</a>", "cat"),
              "a <span class=\"highLightText\">cat</span> and <a href=\"x\">cat</a>");
    // The surrounding tag picks the class, bold or italic. The search ignores case, but the marked
    // text keeps its own spelling: searching cat leaves Cat as written.
    EXPECT_EQ(parser.highlightText("<b>Cat</b>", "cat"), "<b><span class=\"highLightBoldText\">Cat</span></b>");
    EXPECT_EQ(parser.highlightText("<i>cat</i>", "CAT"), "<i><span class=\"highLightItalicText\">cat</span></i>");
    EXPECT_EQ(parser.highlightText("the cat", "cat"), "the <span class=\"highLightText\">cat</span>");
    // Never inside a tag, an attribute or an entity.
    EXPECT_EQ(parser.highlightText("<span class=\"red\">red</span>", "red"),
              "<span class=\"red\"><span class=\"highLightText\">red</span></span>");
    // The first amp is the name of an entity. Marking it would break the entity apart, so only the
    // free-standing word is marked.
    EXPECT_EQ(parser.highlightText("&amp; amp", "amp"), "&amp; <span class=\"highLightText\">amp</span>");
    // Ignoring case has to work beyond ASCII as well: the small umlaut also finds the capital one,
    // and each letter is wrapped whole although it takes two bytes in UTF-8.
    EXPECT_EQ(parser.highlightText("Änderung ändern", "ä"),
              "<span class=\"highLightText\">Ä</span>nderung <span class=\"highLightText\">ä</span>ndern");
}

TEST(Highlight, ChangesOnlyLongEnoughTextParts) {
    auto& parser = parserFor();
    core::Value parts = parser.parseContent("ab[QUOTE]cat[/QUOTE]a cat[IMG]cat[/IMG]");
    // The parts are changed in place. Only a text part at the top level gets the mark; the same
    // word inside the quote and in the image's address stays as it was.
    parser.highlightStringInCellPatterns("cat", parts);
    EXPECT_EQ(contenttest::describe(parts),
              "str(ab) quote[str(cat)] str(a <span class=\"highLightText\">cat</span>) img(cat)");
    // Taken after the first search, so the comparison below covers parts that already hold a mark.
    core::Value unchanged = parts;
    // An empty search word must leave the parts alone, although an empty string can be found at
    // every position of a text.
    parser.highlightStringInCellPatterns("", parts);
    EXPECT_EQ(parts, unchanged);
}

TEST(Dashboard, ReferencesBecomeElements) {
    // The ids come from the arguments and not from the body: the post element gets the 12 passed
    // last, and the empty topic id goes unused because the body names no topic.
    const auto parts = parserFor().parseDashboardContentTopicIDPostID("[USERNAME]jo[/USERNAME] liked [POST]x[/POST]", "",
                                                                      "12");
    EXPECT_EQ(contenttest::describe(parts), "str(<username>jo</username> liked <post id=\"12\">x</post>)");
    // Now the topic id is the one that counts. Its quote mark is escaped so that it can't end the
    // attribute early, and the smiley code remains text in the same part.
    const auto plain = parserFor().parseDashboardContentTopicIDPostID("[TOPIC]t[/TOPIC] :)", "7\"", "");
    EXPECT_EQ(contenttest::describe(plain), "str(<topic id=\"7&quot;\">t</topic> :))");
}

}  // namespace
