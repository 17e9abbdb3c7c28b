// The post style sheet's named styles as the styled-text engine draws them,
// and zubrik-post render.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "content/ZBContentParser.h"
#include "content/ZBPostRender.h"
#include "graphics/Image.h"
#include "support/TestSupport.h"
#include "test_content_support.h"
#include "toolkit/style/KXStyledTextParser.h"

namespace {

// What a drawn page shows: the box around every pixel that is not white, and
// how many pixels of a colour family it holds.
struct Ink {
    // The box starts inside out, so the first inked pixel sets all four edges through min and max.
    // Both ends are inclusive, and maxY stays -1 on a blank page.
    int minX = 1 << 30, minY = 1 << 30, maxX = -1, maxY = -1;
    // No pixel falls into two of these families, and one that fits none, such as a mid grey, still
    // widens the box.
    int red = 0, yellow = 0, blue = 0, cyan = 0, dark = 0;
    // Ink on rows 10 to 14 is 5 high. The maxY check gives a blank page 0 instead of a huge
    // negative number.
    int height() const { return maxY < 0 ? 0 : maxY - minY + 1; }
};

Ink inkOf(const gfx::Image& page) {
    Ink ink;
    for (int y = 0; y < page.pixelHeight(); ++y)
        for (int x = 0; x < page.pixelWidth(); ++x) {
            // Alpha sits in the top byte and is ignored: 0xffff0000 gives r 255, g 0, b 0.
            const uint32_t p = page.pixelARGB(x, y);
            const int r = (p >> 16) & 0xff, g = (p >> 8) & 0xff, b = p & 0xff;
            // All three channels must be near full to count as ground, so yellow at 255, 255, 0
            // goes on as ink because its blue is low.
            if (r > 240 && g > 240 && b > 240) continue;
            ink.minX = std::min(ink.minX, x);
            ink.maxX = std::max(ink.maxX, x);
            ink.minY = std::min(ink.minY, y);
            ink.maxY = std::max(ink.maxY, y);
            // The gaps between these bounds leave out blended colours: 255, 0, 0 counts as red,
            // but 255, 128, 128 counts as nothing. That is why the tests ask for a minimum number
            // of pixels and not an exact one.
            if (r > 180 && g < 90 && b < 90) ++ink.red;
            if (r > 200 && g > 200 && b < 90) ++ink.yellow;
            if (r < 90 && g < 90 && b > 160) ++ink.blue;
            if (r < 90 && g > 180 && b > 180) ++ink.cyan;
            if (r < 90 && g < 90 && b < 90) ++ink.dark;
        }
    return ink;
}

// One fixed width lets the tests compare heights and counts of two draws, since another width
// could wrap the words differently.
Ink draw(const std::string& markup) { return inkOf(ZBPostRender::renderMarkup(markup, 320)); }

TEST(PostRender, NamedStylesDrawWithTheirSizesAndColours) {
    const Ink plain = draw("HHHH");
    EXPECT_GT(plain.dark, 20);
    EXPECT_EQ(plain.red, 0);

    const Ink red = draw("<span class=\"redText\">HHHH</span>");
    EXPECT_GT(red.red, 20);
    // With no dark pixel left, the style's colour has reached every letter and not just some of
    // them.
    EXPECT_EQ(red.dark, 0);

    const Ink named = draw("<span class=\"Blue\">HHHH</span>");  // a forum colour name
    EXPECT_GT(named.blue, 20);

    // Highlighted search words: red on a yellow ground.
    const Ink highlight = draw("<span class=\"highLightText\">HHHH</span>");
    EXPECT_GT(highlight.yellow, 50);
    EXPECT_GT(highlight.red, 10);

    // Large and small text: the glyphs' height follows the style's size.
    const Ink large = draw("<span class=\"largeText\">HHHH</span>");
    const Ink small = draw("<span class=\"smallText\">HHHH</span>");
    // This is integer arithmetic: a plain height of 11 gives 33 / 2 = 16, so the large text must
    // be at least 17 high.
    EXPECT_GT(large.height(), plain.height() * 3 / 2);
    EXPECT_LT(small.height(), plain.height());

    // The inline box: a blue fill with a border around the words.
    const Ink box = draw("<span class=\"inlineBox\">HHHH</span>");
    EXPECT_GT(box.blue, 200);
}

TEST(PostRender, TranslatedPostsDrawTheirParts) {
    auto& parser = contenttest::parserFor();
    const core::Value parts = parser.parseContentAllowBBcodeAllowSmiliesForumDisableBBCodeIsDeleted(
        "<font color=\"red\">warning</font> [QUOTE]quoted[/QUOTE] [url]http://a.example/[/url]", true, false, false,
        false);
    // The list of parts becomes one markup string here, so a single draw covers the coloured
    // words, the quote and the link.
    const std::string markup = ZBPostRender::markupForParts(parts);
    EXPECT_NE(markup.find("[Quote]"), std::string::npos) << markup;
    EXPECT_NE(markup.find("quoted"), std::string::npos) << markup;
    const Ink ink = draw(markup);
    EXPECT_GT(ink.red, 20);
    EXPECT_GT(ink.dark, 20);
    // Labels never pass markup through: a part's address is escaped.
    EXPECT_EQ(ZBPostRender::markupForParts(core::Value(std::vector<core::Value>{
                  core::Value({{"img", core::Value("x\"><b>y")}})})),
              "<span class=\"smallText\">[image x&quot;&gt;&lt;b&gt;y]</span>");
}

TEST(PostTool, RendersAPostToPNG) {
    const std::string tool = testsupport::buildDir() + "/tools/post/zubrik-post";
    testsupport::TempDir dir;
    const std::string out = dir.file("post.png");
    auto run = testsupport::runProgram(tool, {"render", "--html", "--width", "240", "--out", out},
                                       "<font color=\"red\">red words</font> and plain words<br />second line");
    // A failed run ends the test here with the tool's own error text, before a picture is looked
    // for.
    ASSERT_EQ(run.status, 0) << run.err;
    auto page = gfx::Image::load(out);
    ASSERT_TRUE(page);
    // The tool prints the picture's size, for example 240x60 and a line end, and it has to agree
    // with the file it wrote.
    EXPECT_EQ(run.out, std::to_string(page->pixelWidth()) + "x" + std::to_string(page->pixelHeight()) + "\n");
    EXPECT_EQ(page->pixelWidth(), 240);
    const Ink ink = inkOf(*page);
    EXPECT_GT(ink.red, 20);
    EXPECT_GT(ink.dark, 20);
    EXPECT_GT(ink.height(), 20);  // two lines

    struct Case {
        std::vector<std::string> args;
        // A piece of the expected error text, so that a run refused for some other reason still
        // fails the case.
        const char* message;
    } bad[] = {
        {{"render", "--width", "0", "--out", out}, "--width"},
        {{"render", "--width", "100000", "--out", out}, "--width"},
        {{"render", "--width", "200", "--out", out, "--scale", "9"}, "--scale"},
        {{"render", "--width", "200", "--out", dir.file("no/such/folder/x.png")}, "could not write"},
    };
    // Only the exit status and the error text are checked: the good picture from above already
    // lies at out, so finding a file there would prove nothing.
    for (const Case& c : bad) {
        run = testsupport::runProgram(tool, c.args, "x");
        EXPECT_NE(run.status, 0);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
}

// Runs of neighbouring columns that hold clearly coloured (not grey) pixels.
std::vector<std::pair<int, int>> colouredColumnRuns(const gfx::Image& page) {
    // Each pair holds the first and last column of a run, both inclusive, from left to right.
    std::vector<std::pair<int, int>> runs;
    bool inRun = false;
    for (int x = 0; x < page.pixelWidth(); ++x) {
        int coloured = 0;
        for (int y = 0; y < page.pixelHeight(); ++y) {
            const gfx::Color c = page.pixel(x, y);
            // The spread between the strongest and weakest channel is 0 for a grey. A pixel of
            // 0.9, 0.8, 0.2 spreads 0.7 and adds 1; one of 0.5, 0.4, 0.4 spreads 0.1 and adds 0.
            coloured += std::max({c.r, c.g, c.b}) - std::min({c.r, c.g, c.b}) > 0.35;
        }
        // A column needs at least three coloured pixels. This line must come before the next,
        // which relies on back() having an entry. Coloured columns 5, 6, 7 and 9 give the runs (5,
        // 7) and (9, 9).
        if (coloured > 2 && !inRun) runs.emplace_back(x, x);
        if (coloured > 2) runs.back().second = x;
        inRun = coloured > 2;
    }
    return runs;
}

TEST(PostTool, SmiliesRenderAsColourEmoji) {
    const std::string tool = testsupport::buildDir() + "/tools/post/zubrik-post";
    // The translator's smilies...
    auto translated = testsupport::runProgram(tool, {"translate"}, ":) ;) :D");
    ASSERT_EQ(translated.status, 0) << translated.err;
    EXPECT_NE(translated.out.find("bundle://VB_smile.gif"), std::string::npos) << translated.out;
    EXPECT_NE(translated.out.find("bundle://VB_wink.gif"), std::string::npos);
    EXPECT_NE(translated.out.find("bundle://VB_biggrin.gif"), std::string::npos);
    // ...drawn as three colour emoji, side by side on the text's line.
    testsupport::TempDir dir;
    const std::string out = dir.file("smilies.png");
    auto run = testsupport::runProgram(tool, {"render", "--width", "240", "--scale", "2", "--out", out}, ":) ;) :D");
    ASSERT_EQ(run.status, 0) << run.err;
    auto page = gfx::Image::load(out);
    ASSERT_TRUE(page);
    const auto runs = colouredColumnRuns(*page);
    // Touching emoji would merge into one run, so a count of three also shows that there are gaps
    // between them.
    ASSERT_EQ(runs.size(), 3u) << "coloured shapes across the page";
    const Ink ink = inkOf(*page);
    for (const auto& [from, to] : runs) {
        // Each at about the text's size (14-point text at scale 2).
        EXPECT_GE(to - from + 1, 20);
        EXPECT_LE(to - from + 1, 48);
    }
    EXPECT_LE(ink.height(), 48);  // one line
    // Without smilies, the codes stay text: no colour at all.
    run = testsupport::runProgram(tool, {"render", "--no-smilies", "--width", "240", "--out", out}, ":) ;) :D");
    ASSERT_EQ(run.status, 0) << run.err;
    page = gfx::Image::load(out);
    ASSERT_TRUE(page);
    // A blank page would have no coloured runs either, so the dark count that follows proves the
    // codes were really drawn.
    EXPECT_TRUE(colouredColumnRuns(*page).empty());
    EXPECT_GT(inkOf(*page).dark, 20);
}

}  // namespace

namespace {
TEST(PostRender, ColouredWordsKeepTheirColourBesideOtherElements) {
    const char* bodies[] = {
        "<span class=\"red\">red words</span> and",
        "<b>Hello</b> <span class=\"red\">red words</span>",
        "<span class=\"red\">red words</span> <img src=\"bundle://VB_smile.gif\"/>",
        "<span class=\"red\">red words</span> <a href=\"http://a.example/\">link</a>",
    };
    for (const char* b : bodies) EXPECT_GT(draw(b).red, 20) << b;
}
}  // namespace

namespace {
// A rich body with font sizes reads as styled text and draws at its sizes.
TEST(PostRender, TranslatedFontSizesDrawAtTheirSizes) {
    auto& parser = contenttest::parserFor();
    // Takes a body all the way to drawable markup, so the heights compared below depend on both
    // the parser and the part renderer.
    auto translated = [&](const std::string& body) {
        const core::Value parts =
            parser.parseContentAllowBBcodeAllowSmiliesForumDisableBBCodeIsDeleted(body, true, false, false, false);
        return ZBPostRender::markupForParts(parts);
    };
    // The entries at 0 and 2 are used again by index further down, so their places must not
    // change.
    const char* bodies[] = {
        "<font size=\"6\">HHHH</font>",
        "<font size=\"1\">HHHH</font> and <font size=\"7\">HH</font>",
        "<font size=\"6\"><font color=\"red\">HHHH</font></font>",
        "<font color=\"red\"><font size=\"+3\">HH</font> <font face=\"x\">HH</font></font>",
    };
    for (const char* body : bodies) {
        // A new reader for each body keeps the fallback flag from carrying over.
        KXStyledTextParser reader;
        reader.parseXHTML(parser.TranslateBBCode(body));
        EXPECT_FALSE(reader.usedPlainTextFallback()) << body;
    }
    const int plain = draw(translated("HHHH")).height();
    const Ink big = draw(translated(bodies[0]));
    const Ink small = draw(translated("<font size=\"1\">HHHH</font>"));
    EXPECT_GT(big.height(), plain * 3 / 2);
    // A blank page has height 0 and would pass this check, hence the next one.
    EXPECT_LT(small.height(), plain);
    EXPECT_GT(small.height(), 0);
    const Ink bigRed = draw(translated(bodies[2]));
    EXPECT_GT(bigRed.red, 20);
    // Only the colour differs between the two bodies, so nesting it inside the size must leave the
    // height alone.
    EXPECT_EQ(bigRed.height(), big.height());
}
}  // namespace

namespace {

// Pixels in the link colour (a blue well above its red and green).
int linkPixels(const gfx::Image& page) {
    int n = 0;
    for (int y = 0; y < page.pixelHeight(); ++y)
        for (int x = 0; x < page.pixelWidth(); ++x) {
            const uint32_t p = page.pixelARGB(x, y);
            const int r = (p >> 16) & 0xff, g = (p >> 8) & 0xff, b = p & 0xff;
            // Differences are compared, not levels: greys and reds fail the first test, and cyan
            // fails the second because its green equals its blue. Pure blue passes, so blue text
            // that is no link would count as well.
            if (b - r > 35 && b - g > 20) ++n;
        }
    return n;
}

// Rich bodies whose markup is not well formed keep their links and colours
// (links drawn blue), and what is no link is not drawn as one.
TEST(PostTool, MarkupThatIsNotWellFormedKeepsItsLinksAndColours) {
    const std::string tool = testsupport::buildDir() + "/tools/post/zubrik-post";
    testsupport::TempDir dir;
    const std::string out = dir.file("post.png");
    struct Case {
        const char* name;
        const char* body;
        bool link, red;
    } cases[] = {
        {"a line break without a slash", "<a href=\"http://a.example/\">link text</a> and then <br> a line", true,
         false},
        {"HTML's named entities", "caf&eacute; &rsquo;s <a href=\"http://a.example/\">link text</a>", true, false},
        {"a link never closed", "see <a href=\"http://a.example/\">link text never closed", true, false},
        {"a span without a class",
         "<span style=\"color: red\">plain words</span> <a href=\"http://a.example/\">link text</a>", true, false},
        {"a colour never closed",
         "plain <font color=\"red\">red words <a href=\"http://a.example/\">link text</a>", true, true},
        {"a stray end tag", "<b>bold <a href=\"http://a.example/\">link text</a></i> words", true, false},
        {"an unquoted address", "<a href=http://a.example/>link text</a> plain <br> words", true, false},
        {"an anchor and emphasis are no links", "<a name=\"top\">anchor words</a> plain <em>stressed words</em>", false,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto run = testsupport::runProgram(tool, {"render", "--html", "--width", "320", "--out", out}, c.body);
        ASSERT_EQ(run.status, 0) << run.err;
        // Every case writes to the same path, so the status check above must come first, or an
        // earlier case's picture could be read here.
        auto page = gfx::Image::load(out);
        ASSERT_TRUE(page);
        const Ink ink = inkOf(*page);
        EXPECT_GT(ink.dark, 20);  // the plain words are there
        if (c.link)
            EXPECT_GT(linkPixels(*page), 20);
        else
            EXPECT_EQ(linkPixels(*page), 0);
        if (c.red)
            EXPECT_GT(ink.red, 20);
        else
            EXPECT_EQ(ink.red, 0);
    }
}

// The content parts cut a colour that crosses a quote into two text parts,
// each drawn on its own: the first keeps the colour, the second its link.
TEST(PostRender, EachHalfOfAColourCutByAQuoteKeepsItsStyles) {
    auto& parser = contenttest::parserFor();
    const core::Value parts = parser.parseContentAllowBBcodeAllowSmiliesForumDisableBBCodeIsDeleted(
        "<font color=\"red\">before words [QUOTE]inside[/QUOTE] after words</font> "
        "<a href=\"http://a.example/\">link text</a>",
        true, false, false, false);
    // This fixes the order of the parts, which the indices 0 and 2 below rely on. The span opens
    // in the first text and its end tag lands in the second.
    ASSERT_EQ(contenttest::describe(parts),
              "str(<span class=\"red\">before words ) quote[str(inside)] "
              "str( after words</span> <a href=\"http://a.example/\">link text</a>)");
    const gfx::Image first = ZBPostRender::renderMarkup(parts[0]["str"].str(), 320);
    EXPECT_GT(inkOf(first).red, 20);
    // This half begins with words and an end tag whose opening lies in another part, and the link
    // after it still has to be drawn as one.
    const gfx::Image second = ZBPostRender::renderMarkup(parts[2]["str"].str(), 320);
    EXPECT_GT(linkPixels(second), 20);
    EXPECT_GT(inkOf(second).dark, 20);
}

}  // namespace
