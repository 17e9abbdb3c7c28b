// The cutting into content parts, the smiley substitution and the whole
// pipeline, as tables of markup and the parts it gives.
#include <gtest/gtest.h>

#include "content/ZBSmileyTables.h"
#include "services/ShellState.h"
#include "services/ZBCacheManager.h"
#include "core/Regex.h"
#include "core/Text.h"
#include "test_content_support.h"

namespace {

using contenttest::describe;
using contenttest::parserFor;

using PartsCase = contenttest::TextCase;

// Holds no state of its own: the row arrives as the parameter, so a new case needs one more entry
// in the table and no new code.
class PartsTest : public ::testing::TestWithParam<PartsCase> {};

// The parts are compared in their written form: a kind with its content in round brackets, an
// address after a bar, and nested parts in square brackets. So img(i|u) is picture i leading to u,
// and quote[str(a)] is a quote holding one piece of text.
TEST_P(PartsTest, Cuts) { EXPECT_EQ(describe(parserFor().parsePatterns(GetParam().input)), GetParam().expected); }

// A macro and not a function, because neighbouring string literals are joined at compile time. The
// id must therefore be a literal itself: "abc" gives an address ending in /vi/abc/0.jpg.
#define YT_THUMB(id) "http://img.youtube.com/vi/" id "/0.jpg"

// An opening tag without its end is dropped and its content stays as text, so "[IMG]x" gives
// str(x). A watch address keeps its whole text while the id for the thumbnail is cut:
// Ab3dE_6hIjKxyz becomes the eleven characters Ab3dE_6hIjK. An id also ends at an ampersand or a
// question mark. An escaped ampersand is decoded in the address of a URL tag but kept as written
// in that of a YOUTUBE tag. Rows are numbered by position in the test names, so one put in the
// middle renumbers those after it.
INSTANTIATE_TEST_SUITE_P(
    Cases, PartsTest,
    ::testing::Values(
        PartsCase{"Empty", "", ""},
        PartsCase{"Image", "a[IMG]x[/IMG]b", "str(a) img(x) str(b)"},
        PartsCase{"ImageLowerCase", "[img]x[/img]", "img(x)"},
        PartsCase{"ImageUnclosed", "[IMG]x", "str(x)"},
        PartsCase{"ImageUnclosedAfterText", "a[IMG]x", "str(a) str(x)"},
        PartsCase{"ImageDecodedBlanks", "[IMG]http://x/a b&amp;c[/IMG]", "img(http://x/a%20b&c)"},
        PartsCase{"ThumbImage", "[tIMG]x[/tIMG]", "img(x)"},
        PartsCase{"NestedQuotes", "[QUOTE]a[QUOTE]b[/QUOTE]c[/QUOTE]d", "quote[str(a) quote[str(b)] str(c)] str(d)"},
        PartsCase{"QuoteUnclosed", "[QUOTE]a", "str(a)"},
        PartsCase{"QuoteWithAttributeIsNoQuote", "[QUOTE=jo]a[/QUOTE]", "str([QUOTE=jo]a[/QUOTE])"},
        PartsCase{"Spoiler", "[SPOILER]x[/SPOILER]", "spoil[str(x)]"},
        PartsCase{"Hide", "[HIDE]x[/HIDE]", "spoil[str(x)]"},
        PartsCase{"HideDoesNotNestInSpoiler", "[SPOILER]a[HIDE]b[/SPOILER]c[/HIDE]",
                  "spoil[str(a) str(b)] str(c[/HIDE])"},
        PartsCase{"LinkedImage", "[URL=u][IMG]i[/IMG][/URL]", "img(i|u)"},
        PartsCase{"LinkedImageUnclosed", "[URL=u][IMG]i[/URL]", "img(bundle://imgback75x75.png|u)"},
        PartsCase{"TitledLink", "[URL=u]t[/URL]", "adv(t|u)"},
        PartsCase{"TitledLinkAroundVideoTag", "[URL=u][YOUTUBE]t[/YOUTUBE][/URL]", "adv(t[/YOUTUBE]|u)"},
        PartsCase{"TitledLinkAroundQuote", "[URL=u]a[QUOTE]b[/QUOTE][/URL]", "str(u]a) quote[str(b)] str([/URL])"},
        PartsCase{"PlainLink", "[URL]x[/URL]", "url(x)"},
        PartsCase{"WatchAddress", "[URL]http://www.youtube.com/watch?v=Ab3dE_6hIjKxyz[/URL]",
                  "yt(" YT_THUMB("Ab3dE_6hIjK") "|http://www.youtube.com/watch?v=Ab3dE_6hIjKxyz)"},
        PartsCase{"TitledWatchAddress", "[URL=http://youtube.com/watch?v=abc&amp;t=1]t[/URL]",
                  "yt(" YT_THUMB("abc") "|http://youtube.com/watch?v=abc&t=1)"},
        PartsCase{"VideoIDCutAtAmpersand", "[YOUTUBE]http://youtube.com/watch?v=abc&amp;t=1[/YOUTUBE]",
                  "yt(" YT_THUMB("abc") "|http://youtube.com/watch?v=abc&amp;t=1)"},
        PartsCase{"ShortLink", "[URL]http://youtu.be/xyz[/URL]", "yt(" YT_THUMB("xyz") "|http://youtu.be/xyz)"},
        PartsCase{"EmbedAddress", "[URL]http://www.youtube.com/embed/E1[/URL]",
                  "yt(" YT_THUMB("E1") "|http://www.youtube.com/embed/E1)"},
        PartsCase{"BareVideoID", "[YOUTUBE]Ab3dE_6hIjK[/YOUTUBE]",
                  "yt(" YT_THUMB("Ab3dE_6hIjK") "|http://www.youtube.com/watch?v=Ab3dE_6hIjK)"},
        PartsCase{"VideoIDCutAtQuestionMark", "[YOUTUBE] http://youtube.com/v/abc?x=1 [/YOUTUBE]",
                  "yt(" YT_THUMB("abc") "|http://youtube.com/v/abc?x=1)"},
        PartsCase{"ForumSmileyImageLeftOut", "a[IMG]http://forum.example/images/smilies/x.gif[/IMG]b", "str(a) str(b)"},
        PartsCase{"ImageAroundImageDropped", "[IMG]a[IMG]b[/IMG]", "str(a) img(b)"},
        // Post text never names the application's own resources, and links
        // to other schemes stay text.
        PartsCase{"BundleImageLeftOut", "a[IMG]bundle://VB_smile.gif[/IMG]b", "str(a) str(b)"},
        PartsCase{"DocumentsImageLeftOut", "[tIMG]Documents://x.png[/tIMG]", ""},
        PartsCase{"ScriptPlainLinkIsText", "[URL]javascript:x[/URL]", "str(javascript:x)"},
        PartsCase{"ScriptTitledLinkIsText", "[URL=javascript:x]t[/URL]", "str(t)"},
        PartsCase{"ScriptLinkedImageKeepsImage", "[URL=javascript:x][IMG]i[/IMG][/URL]", "img(i)"},
        PartsCase{"BundleLinkedImageIsPlaceholder", "[URL=u][IMG]bundle://secret[/IMG][/URL]",
                  "img(bundle://imgback75x75.png|u)"}));

// The 200 levels have to stay above kMaxNesting. With a limit of 300, the walk below would end at
// 200 and the comparison would fail although nothing was cut.
TEST(Parts, DeepNestingIsCut) {
    std::string body;
    for (int i = 0; i < 200; ++i) body += "[QUOTE]";
    body += "x";
    for (int i = 0; i < 200; ++i) body += "[/QUOTE]";
    const core::Value parts = parserFor().parsePatterns(body);
    int depth = 0;
    // Points into parts instead of copying each level, so parts has to outlive the walk.
    const core::Value* p = &parts;
    // No text stands before an inner quote, so the next level is the first part of each list. The
    // size is tested first because an empty list has no element 0 to look at.
    while (p->size() >= 1 && (*p)[0].has("quote")) {
        p = &(*p)[0]["quote"];
        ++depth;
    }
    EXPECT_EQ(depth, ZBContentParser::kMaxNesting);
    // The innermost level keeps the text; deeper tags are cut as text.
    EXPECT_NE(describe(*p).find("x"), std::string::npos);
}

// One row of the smiley table. The board system belongs to the row because the same code can have
// another picture, or none, on another system. The pointers refer to string literals, which live
// as long as the program.
struct SmileyCase {
    const char* name;
    ZBForumSystem system;
    const char* input;
    const char* expected;
};

// The test library finds this by the type of its argument, so it has to stay in the namespace of
// SmileyCase. Without it a failing row would be shown as raw bytes instead of by its name.
void PrintTo(const SmileyCase& c, std::ostream* os) { *os << c.name; }

class SmileyTest : public ::testing::TestWithParam<SmileyCase> {};

TEST_P(SmileyTest, Replaces) {
    // The system is handed over directly, so neither a forum address nor the current forum has a
    // part in these rows.
    EXPECT_EQ(parserFor().TranslateImageCodeWithSystem(GetParam().input, GetParam().system), GetParam().expected);
}

// The exact element put in place of a code, down to the closing slash. Results are compared as
// whole strings, so a change to this markup has to be made here too.
#define SMILEY(file) "<img src=\"bundle://" file "\"/>"

// Letter case counts: of ":P :p" only the second is replaced. The last link of a text is special:
// a code inside it stays, and so do that code's later occurrences, while one in an earlier link is
// replaced. Codes with angle brackets are matched in escaped form. Longer codes win over the
// shorter ones they contain: ":))" gives one laugh, not a smile and a bracket. In "&amp;)" the
// semicolon belongs to the entity, so no wink is seen there.
INSTANTIATE_TEST_SUITE_P(
    Cases, SmileyTest,
    ::testing::Values(
        SmileyCase{"Smile", ZBForumSystem::VBulletin, "hi :) and :)", "hi " SMILEY("VB_smile.gif") " and " SMILEY("VB_smile.gif")},
        SmileyCase{"CaseCounts", ZBForumSystem::VBulletin, ":P :p", ":P " SMILEY("VB_tongue.gif")},
        SmileyCase{"InLastLinkStays", ZBForumSystem::VBulletin, "<a href=\"x\">:)</a> :)", "<a href=\"x\">:)</a> :)"},
        SmileyCase{"LaterOccurrencesStayToo", ZBForumSystem::VBulletin, "a <a>:)</a> :)", "a <a>:)</a> :)"},
        SmileyCase{"InEarlierLinkReplaced", ZBForumSystem::VBulletin, "<a>:)</a><a>b</a>",
                   "<a>" SMILEY("VB_smile.gif") "</a><a>b</a>"},
        SmileyCase{"IPBoardEscapedCode", ZBForumSystem::IPBoard, "&lt;_&lt;", SMILEY("IPB_dry.gif")},
        SmileyCase{"OldSMFEscapedCode", ZBForumSystem::OldSMF, "&gt;:(", SMILEY("SMF1_angry.gif")},
        SmileyCase{"SMFOwnRowFirst", ZBForumSystem::SMF, ":))", SMILEY("SMF2_laugh.gif")},
        SmileyCase{"PhpBBRowOrder", ZBForumSystem::PhpBB, ":-D :D", SMILEY("PB_icon_e_biggrin.gif") " " SMILEY("PB_icon_e_biggrin.gif")},
        SmileyCase{"ExtendedSet", ZBForumSystem::MyBB, ":homer:", SMILEY("Pirate_homersimpson.gif")},
        SmileyCase{"PortalSet", ZBForumSystem::XenForo, ":woohoo:", SMILEY("Kunena_w00t.png")},
        // Text content only.
        SmileyCase{"NotInsideATag", ZBForumSystem::VBulletin, "<span class=\":)\">x</span>", "<span class=\":)\">x</span>"},
        SmileyCase{"NotInsideAnEntity", ZBForumSystem::VBulletin, "&amp;)", "&amp;)"},
        SmileyCase{"NotInsideAnImageAddress", ZBForumSystem::OldSMF, "[IMG]http://x/8)O0.png[/IMG] 8)",
                   "[IMG]http://x/8)O0.png[/IMG] " SMILEY("SMF1_cool.gif")},
        SmileyCase{"NotInsideALinkAddress", ZBForumSystem::VBulletin, "[URL=http://x/:D]:D[/URL]",
                   "[URL=http://x/:D]" SMILEY("VB_biggrin.gif") "[/URL]"}));

TEST(SmileyTables, RowCountsOfEverySystem) {
    // Pins the size of each table, so adding or removing a row in one means changing its number
    // here. A further system is covered only once it is listed.
    const std::pair<ZBForumSystem, size_t> counts[] = {
        {ZBForumSystem::VBulletin, 123}, {ZBForumSystem::IPBoard, 121}, {ZBForumSystem::PhpBB, 143},
        {ZBForumSystem::OldSMF, 120},    {ZBForumSystem::SMF, 123},     {ZBForumSystem::XenForo, 123},
        {ZBForumSystem::MyBB, 121}};
    // A failed expectation does not end the loop, so the name in the message tells which of the
    // systems is off.
    for (const auto& [system, count] : counts)
        EXPECT_EQ(ZBSmileyTables::tableForSystem(system).size(), count) << ZBSmileyTables::systemName(system);
}

TEST(SmileyTables, RowWhoseImageHoldsACodeIsRefused) {
    std::vector<std::string> refused;
    // Each row's image is checked against the codes of the whole table, not only its own. The ":)"
    // row is harmless alone, yet it falls because another row has the code "bundle".
    const auto table = ZBSmileyTables::buildTable({{":)", "a.gif"}, {"bundle", "b.gif"}, {"x", "c.gif"}}, &refused);
    // "bundle" is in every image element, so every row is refused but the
    // one whose image holds no code... which none is.
    EXPECT_TRUE(table.empty());
    EXPECT_EQ(refused.size(), 3u);
    // Shows that the refusals above came from the codes and not from the images, as a.gif and
    // b.gif are accepted here. The list of refusals is passed again, but only the size of the
    // table is checked.
    const auto fine = ZBSmileyTables::buildTable({{":)", "a.gif"}, {";)", "b.gif"}}, &refused);
    EXPECT_EQ(fine.size(), 2u);
}

// The table is written out by hand because buildTable refuses a row whose code occurs in its own
// image. This leaves substitute to cope with it alone.
TEST(SmileyTables, ACodeInsideItsOwnImageCannotLoop) {
    // Even a table that would hold such a row ends: an image element is a
    // tag, and codes are replaced in text content only.
    const ZBSmileyTable table = {{"img", "<img src=\"bundle://img.gif\"/>"}};
    // Two codes give exactly two elements. The "img" in the new tag's name and in its file name
    // are not replaced again, which would otherwise go on without end.
    EXPECT_EQ(ZBSmileyTables::substitute("img img", table),
              "<img src=\"bundle://img.gif\"/> <img src=\"bundle://img.gif\"/>");
}

TEST(Pipeline, PlainBodyThroughEveryStep) {
    auto& parser = parserFor();
    // The four switches follow the order in the method's name: here a plain body, smilies on,
    // BBCode disabled by the forum, and not deleted.
    const auto parts = parser.parseContentAllowBBcodeAllowSmiliesForumDisableBBCodeIsDeleted(
        "Hi :) a<b [URL=http://x]site[/URL] [EMAIL]a@b.c[/EMAIL] [IMG7]p[/IMG7] &) [QUOTE]q ;)[/QUOTE]", false, true,
        true, false);
    // In this body a titled link becomes an anchor inside the text, not a part of its own as
    // parsePatterns alone would give. The "&)" comes out as "&amp; )" with a blank between, so
    // that the semicolon of the entity and the bracket do not read as a wink. The numbered IMG7
    // tag gives an ordinary picture, and the smiley inside the quote is replaced as well.
    EXPECT_EQ(describe(parts),
              "str(Hi " SMILEY("VB_smile.gif") " a&lt;b <a href=\"http://x\">site</a> <em email=\"a@b.c\">a@b.c</em> ) "
              "img(p) str( &amp; ) ) quote[str(q " SMILEY("VB_wink.gif") ")]");
}

// The first switch alone is not enough to have markup taken as markup. The two calls differ only
// in the third switch, and with that one on the tags are escaped and shown as text.
TEST(Pipeline, RichBodyNeedsBothSwitches) {
    auto& parser = parserFor();
    const std::string body = "<font color=\"red\">x</font>";
    EXPECT_EQ(describe(parser.parseContentAllowBBcodeAllowSmiliesForumDisableBBCodeIsDeleted(body, true, false, false, false)),
              "str(<span class=\"red\">x</span>)");
    EXPECT_EQ(describe(parser.parseContentAllowBBcodeAllowSmiliesForumDisableBBCodeIsDeleted(body, true, false, true, false)),
              "str(&lt;font color=\"red\"&gt;x&lt;/font&gt;)");
}

TEST(Pipeline, DeletedPostLosesLinks) {
    const auto parts = parserFor().parseContentAllowBBcodeAllowSmiliesForumDisableBBCodeIsDeleted(
        "a [URL=x]t[/URL] [URL]y[/URL] [EMAIL]m@n[/EMAIL] b", false, false, true, true);
    // Links and mail addresses go together with their titles, but the text around them is
    // untouched. The four blanks between a and b are those that stood around the three removed
    // tags.
    EXPECT_EQ(describe(parts), "str(a    b)");
}

// Every address a part carries, and every attribute value of its markup.
void collectAddresses(const core::Value& parts, std::vector<std::string>& out) {
    // Tags are found first and attributes only within them, so that "src=" in the running text of
    // a post does not count as an address. Both patterns are static and so compiled once, although
    // the function calls itself.
    static const auto tag = core::Regex::compile("<[A-Za-z][^>]*>");
    // The quote mark is optional, and the value ends at a quote mark, a blank or a closing
    // bracket. Single-quoted, double-quoted and bare values are thus all read.
    static const auto attribute =
        core::Regex::compile("(?:src|href|email)\\s*=\\s*[\"']?([^\"' >]*)", core::Regex::CaseInsensitive);
    for (const auto& p : parts.items()) {
        for (const char* key : {"img", "embed_url", "url"})
            if (p.has(key)) out.push_back(p[key].str());
        // The address is the second entry of a titled link, after its title.
        if (p.has("advancedUrl")) out.push_back(p["advancedUrl"][1].str());
        if (p.has("youtube")) out.push_back(p["youtube"]["youtube_url"].str());
        // Quotes and spoilers hold lists of the same kind, so their addresses are gathered into
        // the same output by recursion.
        if (p.has("quote")) collectAddresses(p["quote"], out);
        if (p.has("spoil")) collectAddresses(p["spoil"], out);
        if (p.has("str") && attribute && tag) {
            // Entities are decoded after matching. An address written with &#58; for its colon
            // shows its scheme only then, and a decoded quote mark cannot end the value too early.
            if (auto tags = tag->findAll(p["str"].str()))
                for (const auto& t : *tags)
                    if (auto all = attribute->findAll(t[0]))
                        for (const auto& m : *all) out.push_back(core::text::decodeXmlEntities(m[1]));
        }
    }
}

TEST(Pipeline, NoBundleAddressFromPostText) {
    // Whatever a body holds, only the translator's own smilies and
    // placeholders use the application's schemes.
    const char* bodies[] = {"<img src=\"bundle://x.png\">", "[IMG]bundle://x[/IMG]", "[URL=bundle://x]t[/URL]",
                            "[URL]documents://x[/URL]", "<a href='BUNDLE://x'>t</a>", "<img src=bundle&#58;//x>",
                            "[URL=u][IMG]documents://x[/IMG][/URL]", "[YOUTUBE]bundle://x[/YOUTUBE]",
                            "[EMAIL=bundle://x]m[/EMAIL]", "<img src=\"http://x/&quot; src=&quot;bundle://y\">"};
    auto& parser = parserFor();
    for (const char* body : bodies) {
        // Each body runs both as plain and as rich text, since HTML tags and BBCode take different
        // ways through the pipeline.
        for (bool rich : {false, true}) {
            const auto parts =
                parser.parseContentAllowBBcodeAllowSmiliesForumDisableBBCodeIsDeleted(body, rich, true, false, false);
            std::vector<std::string> addresses;
            collectAddresses(parts, addresses);
            for (const auto& a : addresses) {
                // Scheme names are the same in either letter case, so BUNDLE has to be caught as
                // well, also with blanks before it.
                const std::string lower = core::text::lowercase(core::text::trim(a));
                // Only this one placeholder is excused, by its full address, so that another
                // picture of the application still fails the test.
                if (lower == "bundle://imgback75x75.png") continue;
                // Searching backwards from position 0 can match only at the start. A scheme name
                // further inside an ordinary web address therefore does not count.
                EXPECT_NE(lower.rfind("bundle:", 0), 0u) << body << " -> " << parts.dump();
                EXPECT_NE(lower.rfind("documents:", 0), 0u) << body << " -> " << parts.dump();
            }
        }
    }
}

}  // namespace

// A text is translated for the forum its caller names (the page's or the
// load's own), whatever forum the shell has made current meanwhile.
TEST(SmileyTables, TheForumNamedChoosesTheTableNotTheCurrentOne) {
    // Without a provider, forumAt has to recognise the forum by the setting saved below for the
    // named address.
    ZBContentParser::setForumProvider(nullptr);
    const std::string named = "http://named.example/";
    (void)ZBCacheManager::sharedInstance().SaveForumConfigStringKeyForumURL(core::Value(true), "plugin_isXenForoForum",
                                                                            named);
    // A different forum becomes current on purpose: a lookup that used it instead of the named one
    // would miss the XenForo setting.
    ShellState::setCurrentForum("http://current.example/", "Current", 2);
    const ZBContentParser& parser = ZBContentParser::sharedInstance();
    EXPECT_EQ(ZBContentParser::forumAt(named).system, ZBForumSystem::XenForo);
    EXPECT_EQ(parser.TranslateImageCode(":woohoo:", named), SMILEY("Kunena_w00t.png"));
    // The whole pipeline must give the same parts as cutting a text in which the smiley is already
    // replaced, which shows that the forum's address reaches the smiley step too.
    EXPECT_EQ(contenttest::describe(parser.parseContentAllowBBcodeAllowSmiliesForumDisableBBCodeIsDeleted(
                  ":woohoo:", true, true, false, false, named)),
              contenttest::describe(parser.parsePatterns(SMILEY("Kunena_w00t.png"), named)));
    // The current forum is shared by the whole process, so it is put back for the tests that
    // follow.
    ShellState::resetCurrentForum();
}
