// Laying styled text out: lines, runs, boxes, floats, pictures, baselines,
// right-to-left placement, hit testing, and the document around the layout.
// Whole laid-out trees are compared with files in expected/ (ZB_REBASELINE=1
// rewrites them).
#include <gtest/gtest.h>

#include <algorithm>

#include "StyledTextTestSupport.h"
#include "support/TestSupport.h"
#include "core/Settings.h"
#include "graphics/Context.h"
#include "graphics/Resources.h"
#include "graphics/Text.h"
#include "toolkit/style/KXStyleFills.h"
#include "toolkit/style/KXStyleText.h"
#include "toolkit/style/KXStyledLayout.h"

namespace {

// Adds to the default style sheet the classes and tags that the tests' markup names, with sizes
// small enough to work the expected positions out by hand. Layout is lazy: laidOut() only sets a
// width, and the frames are made when a test first asks for the height, the root frame or a dump.
class StyledLayoutTest : public styledtest::StyledTextTest {
protected:
    void SetUp() override {
        StyledTextTest::SetUp();
        // The base fixture has to have made a KXDefaultStyleSheet the global one, since the
        // builders below are set through this pointer.
        sheet = std::dynamic_pointer_cast<KXDefaultStyleSheet>(KXStyleSheet::globalStyleSheet());
        // Insets are given as top, left, bottom, right. So floatL's {0, 0, 5, 5} keeps 5 points
        // free below it and to its right: beside a picture 40 wide and 30 high, lines start at x
        // 45 as long as they begin above y 35.
        auto box = [this](const char* name, gfx::EdgeInsets margin, gfx::EdgeInsets padding, gfx::Size minSize,
                          int position, KXStylePtr next = nullptr) {
            // Captured by value, because the sheet calls the builder long after the arguments of
            // this call are gone. The name is not used inside, and the state is ignored, so these
            // boxes look the same highlighted or not.
            sheet->setBuilder(name, [=](unsigned) {
                return KXBoxStyle::styleWithMargin(margin, padding, minSize, position, next);
            });
        };
        box("floatL", {0, 0, 5, 5}, {}, {}, KXBoxStyle::FloatLeft);
        box("floatR", {0, 5, 5, 0}, {}, {}, KXBoxStyle::FloatRight);
        box("absolute", {3, 4, 0, 0}, {}, {}, KXBoxStyle::Absolute);
        box("quote", {2, 10, 2, 10}, {4, 6, 4, 6}, {}, KXBoxStyle::InFlow);
        box("tall", {}, {}, {0, 60}, KXBoxStyle::InFlow);
        box("padded", {}, {2, 3, 2, 3}, {}, KXBoxStyle::InFlow);
        sheet->setBuilder("big", [](unsigned) { return KXTextStyle::styleWithFont(gfx::Font::system(30), nullptr); });
        sheet->setBuilder("red", [](unsigned) {
            return KXTextStyle::styleWithColor(gfx::Color(1, 0, 0, 1), nullptr);
        });
        // The two branches build different kinds of style, so the return type is spelled out to
        // give the lambda a single one whichever is taken.
        sheet->setBuilder("tap:", [](unsigned state) -> KXStylePtr {
            if (state == KXControlStateHighlighted)
                return KXSolidFillStyle::styleWithColor(gfx::Color(0, 0, 1, 1), nullptr);
            return KXTextStyle::styleWithColor(gfx::Color(0, 0.5, 0, 1), nullptr);
        });
    }

    // Parses the markup and sets the width without laying anything out yet. A gtest ASSERT cannot
    // be used in a function that returns a value, so a failed parse is reported by EXPECT and
    // comes back as null; the width is set only when there is a text.
    std::shared_ptr<KXStyledText> laidOut(std::string_view markup, double width, bool lineBreaks = true) {
        auto text = KXStyledText::textFromXHTML(markup, lineBreaks, true);
        EXPECT_TRUE(text) << markup;
        if (text) text->setWidth(width);
        return text;
    }

    // Lists the frames of the top level in document order, without going into boxes: a wrapped
    // link gives its parts, not the runs inside them. Asking for the root frame lays the text out
    // if need be. The pointers are not owning, so they must not be used once the text is gone or
    // laid out again.
    std::vector<KXStyledFrame*> topFrames(KXStyledText& text) {
        std::vector<KXStyledFrame*> out;
        for (KXStyledFrame* f = text.rootFrame().get(); f; f = f->nextFrame().get()) out.push_back(f);
        return out;
    }

    std::shared_ptr<KXDefaultStyleSheet> sheet;
    // The font that text is expected to have when neither a style nor setFont gives another;
    // expected sizes are measured in it.
    const gfx::Font font14 = gfx::Font::system(14);
};

// Comparing rectangles as strings makes a failure readable, and %g keeps six significant digits,
// so tiny rounding differences do not count. The buffer is ample: four numbers of at most 13
// characters, three commas and the end mark take 56 bytes.
std::string rect(const gfx::Rect& r) {
    char buf[80];
    std::snprintf(buf, sizeof buf, "%g,%g,%g,%g", r.x(), r.y(), r.width(), r.height());
    return buf;
}

// ---------------------------------------------------------------- whole trees

struct DumpCase {
    // Names the expected file: "words" is compared with styled-words.txt.
    const char* file;
    const char* markup;
    double width;
    bool rightToLeft;
};

// Each dump is headed by the width asked for and the height reached, so a wrong total height fails
// even if every frame matches.
TEST_F(StyledLayoutTest, LaidOutTreesMatchTheirExpectedDumps) {
    const DumpCase cases[] = {
        {"words", "Hello <b>bold</b> and <i>italic</i> words that wrap over several lines of text.", 120, false},
        {"link-wraps", "see <a href=\"http://x\">a long link text</a> here", 100, false},
        {"blocks", "before<div class=\"quote\">quoted text inside a box</div>after", 150, false},
        {"line-breaks", "<br/>one<br/><br/>two", 200, false},
        {"float-left", "<img class=\"floatL\" src=\"f\" width=\"40\" height=\"30\"/>text beside the float and below", 120,
         false},
        {"float-right", "<img class=\"floatR\" src=\"f\" width=\"40\" height=\"20\"/>text beside it", 120, false},
        {"absolute", "a<img class=\"absolute\" src=\"f\" width=\"10\" height=\"10\"/>b", 100, false},
        {"baseline", "small <span class=\"big\">BIG</span> small", 300, false},
        {"long-word", "<b>x</b>abcdefghijklmnopqrstuvwxyz", 60, false},
        {"min-height", "<div class=\"tall\">short</div>after", 200, false},
        {"padded-inline", "a <span class=\"padded\">pad</span> b", 200, false},
        {"rtl-words", "Hello <b>bold</b> and more words", 120, true},
        {"rtl-link", "see <a href=\"http://x\">a long link text</a> here", 100, true},
        {"sample-post",
         "Thanks for the tip!<br/><div class=\"quote\">Quote: try restarting the router first</div>It worked, see "
         "http://example.com/a and <username>bob</username>.<br/><img src=\"bundle://smile.png\" width=\"16\" "
         "height=\"16\"/> <span class=\"red\">red</span> end",
         280, false},
        {"smilies", "Nice <img src=\"bundle://VB_smile.gif\"/> and <b>bold <img src=\"bundle://VB_wink.gif\"/></b> "
                    "<span class=\"big\">big<img src=\"bundle://VB_biggrin.gif\"/></span> end",
         300, false},
    };
    for (const auto& c : cases) {
        // Set or removed for every case, because the setting outlives a case: "sample-post" reads
        // left to right although it follows two cases that read right to left.
        if (c.rightToLeft)
            core::Settings::shared().set(KXStyledText::kRightToLeftKey, core::Value(true));
        else
            core::Settings::shared().remove(KXStyledText::kRightToLeftKey);
        auto text = laidOut(c.markup, c.width);
        ASSERT_TRUE(text);
        char head[64];
        std::snprintf(head, sizeof head, "width %g height %g\n", c.width, text->height());
        EXPECT_TRUE(testsupport::matchesExpectedFile(
            head + text->dumpFrames(), std::string("tests/Classes/toolkit/style/expected/styled-") + c.file + ".txt"))
            << c.file;
    }
}

// ---------------------------------------------------------------- rules

TEST_F(StyledLayoutTest, ALoneTextNodeIsMeasuredAsOneWrappedBlock) {
    // With no other node beside it, the text is not cut into words: a single frame has to equal
    // what measureText gives for the whole string wrapped at 80.
    const std::string s = "one two three four five six seven";
    auto text = KXStyledText::textFromXHTML(s);
    text->setWidth(80);
    const auto frames = topFrames(*text);
    ASSERT_EQ(frames.size(), 1u);
    const gfx::Size wrapped = gfx::measureText(s, font14, 80);
    EXPECT_EQ(rect(frames[0]->bounds()), rect(gfx::Rect(0, 0, wrapped.width, wrapped.height)));
    // The frame keeps its measured height, while the document's height is rounded up to a whole
    // point.
    EXPECT_EQ(text->height(), std::ceil(wrapped.height));
}

TEST_F(StyledLayoutTest, ALoneTextNodeGoesWordByWordWhenAskedAndWordsSuffice) {
    // Asked to, a lone text lays out as the same text followed by another
    // node does: word by word, one run a line.
    const char* texts[] = {
        "one two three four five six seven",
        "a verylongwordthatisfarwiderthanthelineitsitson and more",
        "\xD0\xBF\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 \xD0\xBC\xD0\xB8\xD1\x80 "
        "\xE2\x80\x94 \xE2\x82\xAC" "5, caf\xC3\xA9",
    };
    for (const char* s : texts) {
        SCOPED_TRACE(s);
        auto lone = KXStyledText::textFromXHTML(s, true, false);
        lone->setSingleTextByWords(true);
        lone->setWidth(80);
        // The empty bold node makes no frame of its own, but with it the text is no longer alone
        // and goes word by word. The two dumps can therefore be compared whole.
        auto followed = laidOut(std::string(s) + "<b></b>", 80, true);
        EXPECT_EQ(lone->dumpFrames(), followed->dumpFrames());
        EXPECT_EQ(lone->height(), followed->height());
        // If both texts came out as one block the dumps would be equal too, so more than one frame
        // shows that the word path was really taken.
        EXPECT_GT(topFrames(*lone).size(), 1u);
    }
    // Off (the default), the same text is one wrapped block.
    auto whole = KXStyledText::textFromXHTML(texts[0], true, false);
    whole->setWidth(80);
    EXPECT_EQ(topFrames(*whole).size(), 1u);
}

TEST_F(StyledLayoutTest, ALoneTextThatWordsDoNotSufficeForStaysOneWrappedBlock) {
    // Some literals are broken in two after an escape: a hex escape runs on over every hex digit
    // that follows, so the a of "ated" or the b of "break" would otherwise be read as part of it.
    const std::string texts[] = {
        "tab\tseparated\tcolumns of text",
        "soft\xC2\xAD" "hyphen\xC2\xAD" "ated long\xC2\xAD" "word",
        "no\xC2\xA0" "break\xC2\xA0spaces between the words",
        "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xD7\xA2\xD7\x95\xD7\x9C\xD7\x9D and english",
        "\xE6\xBC\xA2\xE5\xAD\x97\xE3\x81\x8B\xE3\x81\xAA\xE4\xBA\xA4\xE3\x81\x98\xE3\x82\x8A\xE6\x96\x87"
        "\xE6\xBC\xA2\xE5\xAD\x97\xE3\x81\x8B\xE3\x81\xAA\xE4\xBA\xA4\xE3\x81\x98\xE3\x82\x8A\xE6\x96\x87",
    };
    for (const std::string& s : texts) {
        SCOPED_TRACE(s);
        // Makes sure each string is one that wordsSuffice refuses; without that the test would not
        // reach the fallback it is about.
        ASSERT_FALSE(KXStyledLayout::wordsSuffice(s));
        // Built from a node directly and not parsed from markup, so the string laid out is the
        // very one measured below.
        KXStyledText text(std::make_shared<KXStyledTextNode>(s));
        // The request is made all the same; for these strings it has to give way to the one
        // wrapped block.
        text.setSingleTextByWords(true);
        text.setWidth(80);
        const auto frames = topFrames(text);
        ASSERT_EQ(frames.size(), 1u);
        const gfx::Size wrapped = gfx::measureText(s, font14, 80);
        EXPECT_EQ(rect(frames[0]->bounds()), rect(gfx::Rect(0, 0, wrapped.width, wrapped.height)));
    }
}

// A single character that words cannot handle is enough to refuse the whole string: "ok" followed
// by an emoji fails although its start is plain ASCII. An empty string is refused too, and so is
// UTF-8 that is cut short or has a stray byte.
TEST_F(StyledLayoutTest, WordsSufficeForSpacedLeftToRightScriptsOnly) {
    const struct {
        const char* name;
        std::string text;
        bool suffices;
    } cases[] = {
        {"ASCII words and punctuation", "Hello, world! (a-b) 'q' \"x\" 100% ~", true},
        {"Latin with accents", "na\xC3\xAFve caf\xC3\xA9 \xC3\x85ngstr\xC3\xB6m", true},
        {"Greek, Cyrillic", "\xCE\xB1\xCE\xB2\xCE\xB3 \xD0\xB4\xD0\xB0", true},
        {"dashes, quotes, euro, arrow", "\xE2\x80\x94 \xE2\x80\x9Cq\xE2\x80\x9D \xE2\x82\xAC \xE2\x86\x92", true},
        {"empty", "", false},
        {"newline", "a\nb", false},
        {"tab", "a\tb", false},
        {"delete", "a\x7F", false},
        {"soft hyphen", "a\xC2\xAD" "b", false},
        {"no-break space", "a\xC2\xA0" "b", false},
        {"zero-width space", "a\xE2\x80\x8B" "b", false},
        {"right-to-left mark", "a\xE2\x80\x8F" "b", false},
        {"right-to-left override", "\xE2\x80\xAE" "abc", false},
        {"line separator", "a\xE2\x80\xA8" "b", false},
        {"Hebrew", "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D", false},
        {"Arabic", "\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7", false},
        {"Chinese", "\xE6\xBC\xA2\xE5\xAD\x97", false},
        {"Thai", "\xE0\xB8\xAA\xE0\xB8\xA7\xE0\xB8\xB1", false},
        {"emoji", "ok \xF0\x9F\x98\x80", false},
        {"cut UTF-8", "caf\xC3", false},
        {"stray continuation byte", "a\x80" "b", false},
    };
    // EXPECT with the case's name lets the loop go on, so one run shows every case that fails.
    for (const auto& c : cases) EXPECT_EQ(KXStyledLayout::wordsSuffice(c.text), c.suffices) << c.name;
}

TEST_F(StyledLayoutTest, WordsBreakAtTheLineEndWithTheirBlank) {
    // Measured with its blank, as the blank belongs to the word before it and counts towards the
    // width of the run.
    const double aaa = gfx::measureLine("aaa ", font14).width;
    // Room for one word a line; the text is not alone (a bold node follows).
    auto text = laidOut("aaa bbb<b></b>", aaa + 2);
    const auto frames = topFrames(*text);
    ASSERT_GE(frames.size(), 2u);
    auto* first = dynamic_cast<KXStyledTextFrame*>(frames[0]);
    auto* second = dynamic_cast<KXStyledTextFrame*>(frames[1]);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->text(), "aaa ");
    EXPECT_EQ(second->text(), "bbb");
    EXPECT_EQ(first->width(), aaa);
    // The second line starts where the first ends, with no gap between the two.
    EXPECT_EQ(second->y(), first->height());

    // A word that exactly fills the rest of the line stays on it.
    auto exact = laidOut("aaa bbb<b></b>", aaa + gfx::measureLine("bbb", font14).width);
    // Words that follow each other on a line share one run, so both are found in the first frame.
    // The width given is exactly the sum of the two, so a test for "fits" that left out equality
    // would push the second word down.
    EXPECT_EQ(dynamic_cast<KXStyledTextFrame*>(topFrames(*exact)[0])->text(), "aaa bbb");
}

TEST_F(StyledLayoutTest, AWordWiderThanTheLineIsSplitBetweenCharacters) {
    // Room for three letters and one point more: a fourth does not fit, so ten letters are split
    // 3, 3, 3 and 1. The empty bold node in front keeps the text from being laid out as one
    // wrapped block.
    const double w = gfx::measureLine("w", font14).width;
    auto text = laidOut("<b></b>wwwwwwwwww", w * 3 + 1);
    std::vector<std::string> runs;
    for (KXStyledFrame* f : topFrames(*text))
        if (auto* t = dynamic_cast<KXStyledTextFrame*>(f)) runs.emplace_back(t->text());
    EXPECT_EQ(runs, (std::vector<std::string>{"www", "www", "www", "w"}));
}

TEST_F(StyledLayoutTest, LineBreaksMakeEmptyLinesOnlyAfterText) {
    const double line = font14.lineHeight();
    // Nothing stands before this break, so it must not open a line: the x still lies at the top,
    // and the break leaves no frame behind.
    auto leading = laidOut("<br/>x<b></b>", 200);
    ASSERT_EQ(topFrames(*leading).size(), 1u);
    EXPECT_EQ(topFrames(*leading)[0]->y(), 0) << leading->dumpFrames();
    // The first break only ends the line of the x; the second has nothing on its line and makes an
    // empty one. So the y lies one text line plus one empty line down, rounded to a whole point.
    auto two = laidOut("x<br/><br/>y<b></b>", 200);
    KXStyledFrame* y = nullptr;
    for (KXStyledFrame* f : topFrames(*two))
        if (auto* t = dynamic_cast<KXStyledTextFrame*>(f); t && t->text() == "y") y = f;
    ASSERT_TRUE(y);
    // The text line is as high as its words; the empty line a font line high.
    EXPECT_EQ(y->y(), std::round(gfx::measureLine("x", font14).height + line)) << two->dumpFrames();
}

TEST_F(StyledLayoutTest, APictureWiderThanTheLineWidensTheLayout) {
    auto text = laidOut("<img src=\"p\" width=\"400\" height=\"20\"/>after the picture the lines are wider than the rest", 300);
    const auto frames = topFrames(*text);
    // The picture keeps its 400 points although the text was given only 300.
    EXPECT_EQ(rect(frames[0]->bounds()), "0,0,400,20");
    // The text after it fits on one 400-wide line.
    ASSERT_EQ(frames.size(), 2u) << text->dumpFrames();
    // Wider than the 300 asked for, so the line was filled against the widened width and not
    // merely placed under the picture.
    EXPECT_GT(frames[1]->width(), 300);
}

TEST_F(StyledLayoutTest, ALeftFloatNarrowsTheLinesBesideIt) {
    auto text = laidOut("<img class=\"floatL\" src=\"f\" width=\"40\" height=\"30\"/>aa bb cc dd ee ff gg hh ii", 100);
    const auto frames = topFrames(*text);
    // The frame is the picture alone; the float's margin is not part of its bounds and shows only
    // in where the lines beside it start.
    EXPECT_EQ(rect(frames[0]->bounds()), "0,0,40,30");
    for (size_t i = 1; i < frames.size(); ++i) {
        // What counts is where a line starts. The float reaches down to 30 + 5 = 35, and a line
        // beginning above that is moved to 40 + 5 = 45 and must still end within the 100, even if
        // its lower part hangs below the float.
        if (frames[i]->y() < 35) {
            EXPECT_EQ(frames[i]->x(), 45) << text->dumpFrames();
            EXPECT_LE(frames[i]->x() + frames[i]->width(), 100);
        } else {
            EXPECT_EQ(frames[i]->x(), 0) << text->dumpFrames();
        }
    }
    // Makes sure the text was long enough to pass the float; otherwise the branch for full-width
    // lines would never have been checked.
    EXPECT_GT(frames.back()->y(), 35);
}

TEST_F(StyledLayoutTest, ALinkThatWrapsHasLinkedParts) {
    auto text = laidOut("see <a href=\"http://x\">a long link text</a> here", 100);
    std::vector<KXStyledInlineFrame*> parts;
    // A link that wraps has one inline frame for each line it touches, both on the top level among
    // the runs of plain text.
    for (KXStyledFrame* f : topFrames(*text))
        if (auto* in = dynamic_cast<KXStyledInlineFrame*>(f)) parts.push_back(in);
    ASSERT_EQ(parts.size(), 2u) << text->dumpFrames();
    EXPECT_EQ(parts[0]->inlineNextFrame(), parts[1]);
    EXPECT_EQ(parts[1]->inlinePreviousFrame(), parts[0]);
    // Both parts belong to the same element, which is how they can be treated as one link.
    EXPECT_EQ(parts[0]->element(), parts[1]->element());
    EXPECT_GT(parts[1]->y(), parts[0]->y());
    // The first part's text is bold (links use the bold font).
    auto* run = dynamic_cast<KXStyledTextFrame*>(parts[0]->firstChildFrame().get());
    ASSERT_TRUE(run);
    EXPECT_TRUE(run->font()->isBold());
    // Asked for the frame of an element that has several, the document gives the first.
    EXPECT_EQ(text->getFrameForNode(parts[0]->element()), parts[0]);
}

TEST_F(StyledLayoutTest, ElementFontsComeFromTheirStyleOrTheirKind) {
    auto text = laidOut("<b>b</b><i>i</i><span class=\"big\">g</span>", 300);
    std::vector<gfx::Font> fonts;
    // Box frames are asked for their own font, which is the element's font and is there without
    // looking at the text inside. The first two fonts come from the kind of element, the third
    // from the class "big".
    for (KXStyledFrame* f = text->rootFrame().get(); f; f = f->nextFrame().get()) {
        if (auto* box = dynamic_cast<KXStyledBoxFrame*>(f)) {
            fonts.push_back(*box->font());
        } else if (auto* t = dynamic_cast<KXStyledTextFrame*>(f)) {
            fonts.push_back(*t->font());
        }
    }
    ASSERT_EQ(fonts.size(), 3u);
    EXPECT_EQ(fonts[0], gfx::Font::boldSystem(14));
    EXPECT_EQ(fonts[1], gfx::Font::italicSystem(14));
    EXPECT_EQ(fonts[2], gfx::Font::system(30));
}

TEST_F(StyledLayoutTest, ABlockShorterThanItsMinimumHeightGetsIt) {
    auto text = laidOut("<div class=\"tall\">short</div>after<b></b>", 200);
    auto* box = dynamic_cast<KXStyledBoxFrame*>(text->rootFrame().get());
    ASSERT_TRUE(box);
    // The line of text is lower than 60, so the height is the minimum itself, and as the class has
    // neither margin nor padding the next frame starts right at 60.
    EXPECT_EQ(box->height(), 60);
    KXStyledFrame* after = box->nextFrame().get();
    ASSERT_TRUE(after);
    EXPECT_EQ(after->y(), 60);
}

TEST_F(StyledLayoutTest, RightToLeftLinesStartAtTheRightEdge) {
    // Set before any text is made, as the direction decides where the lines of every layout below
    // begin.
    core::Settings::shared().set(KXStyledText::kRightToLeftKey, core::Value(true));
    // A lone node: one frame ending at the right edge.
    auto lone = laidOut("<b></b>abc", 100);
    auto* run = dynamic_cast<KXStyledTextFrame*>(lone->rootFrame().get());
    ASSERT_TRUE(run);
    EXPECT_EQ(run->x() + run->width(), 100);

    // Two nodes on one line run leftwards.
    auto two = laidOut("<b></b>ab<i>cd</i>", 100);
    // The frames stay in document order and only their places are mirrored: the first ends at 100,
    // and the second ends where the first begins.
    const auto frames = topFrames(*two);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0]->x() + frames[0]->width(), 100);
    EXPECT_EQ(frames[1]->x() + frames[1]->width(), frames[0]->x()) << two->dumpFrames();

    // After a line break the next line starts at the right edge again, even
    // beside a left float.
    auto broken = laidOut("<img class=\"floatL\" src=\"f\" width=\"20\" height=\"60\"/>a<br/>second", 100);
    KXStyledFrame* second = nullptr;
    for (KXStyledFrame* f : topFrames(*broken))
        if (auto* t = dynamic_cast<KXStyledTextFrame*>(f); t && t->text() == "second") second = f;
    ASSERT_TRUE(second) << broken->dumpFrames();
    // The float is 60 high, so the second line still lies beside it. It takes its 20 points from
    // the left and must not move the right edge where the line starts.
    EXPECT_EQ(second->x() + second->width(), 100);

    // A full-width block opened at the right edge lies at 0.
    auto block = laidOut("x<div class=\"tall\">y</div>", 100);
    KXStyledBoxFrame* box = nullptr;
    for (KXStyledFrame* f : topFrames(*block))
        if (auto* b = dynamic_cast<KXStyledBoxFrame*>(f)) box = b;
    ASSERT_TRUE(box);
    EXPECT_EQ(box->x(), 0);
}

TEST_F(StyledLayoutTest, RightToLeftLinkBoxesCoverTheirText) {
    core::Settings::shared().set(KXStyledText::kRightToLeftKey, core::Value(true));
    auto text = laidOut("see <a href=\"http://x\">link</a> here", 300);
    KXStyledInlineFrame* link = nullptr;
    for (KXStyledFrame* f : topFrames(*text))
        if (auto* in = dynamic_cast<KXStyledInlineFrame*>(f)) link = in;
    ASSERT_TRUE(link);
    auto* run = link->firstChildFrame().get();
    ASSERT_TRUE(run);
    // Runs are placed leftwards from the right edge, so the link's box has to end up with the left
    // edge and width of its run. A box left where it was opened would not cover the text, and the
    // touch below would miss it.
    EXPECT_EQ(link->x(), run->x()) << text->dumpFrames();
    EXPECT_EQ(link->width(), run->width());
    // So a touch on the link's text finds the link.
    EXPECT_EQ(text->hitTest({run->x() + 1, run->y() + 1}), link);
}

// ---------------------------------------------------------------- hit testing and frames

TEST_F(StyledLayoutTest, HitTestingFindsTheInnermostBoxWithLeftEdgesInside) {
    // The frames are built by hand, with no nodes or styles, so only the search itself is tested.
    // Bounds all share one coordinate system and are not relative to the parent: inner starts at
    // (20, 20) although outer starts at (10, 10).
    auto outer = std::make_shared<KXStyledBoxFrame>(nullptr);
    outer->setBounds({10, 10, 100, 50});
    auto inner = std::make_shared<KXStyledInlineFrame>(nullptr);
    inner->setBounds({20, 20, 30, 10});
    // Lies exactly over inner and comes before it, but it is a text frame and not a box, so it is
    // never the answer and must not end the search either.
    auto plain = std::make_shared<KXStyledTextFrame>(nullptr, nullptr, 0, 0);
    plain->setBounds({20, 20, 30, 10});
    plain->setNextFrame(inner);
    outer->setFirstChildFrame(plain);
    auto after = std::make_shared<KXStyledBoxFrame>(nullptr);
    after->setBounds({200, 0, 10, 10});
    // A sibling of outer, not a child. The search starts at outer and goes on to the frames after
    // it, which is how (205, 5) is found.
    outer->setNextFrame(after);

    // Left and top edges are inside, right and bottom edges outside. Inner covers x from 20 up to
    // but not including 50, so (50, 25) falls through to outer, and (110, 30) on the right edge of
    // outer finds nothing.
    struct Case {
        gfx::Point p;
        KXStyledBoxFrame* expected;
    } cases[] = {
        {{25, 25}, inner.get()},    {{20, 20}, inner.get()},   {{50, 25}, outer.get()},  // inner's right edge is out
        {{10, 10}, outer.get()},    {{110, 30}, nullptr},      {{205, 5}, after.get()},
        {{209.9, 9.9}, after.get()}, {{5, 5}, nullptr},
    };
    for (const auto& c : cases) EXPECT_EQ(outer->hitTest(c.p), c.expected) << c.p.x << "," << c.p.y;
}

TEST_F(StyledLayoutTest, DrawingUsesStyleColoursAndSurvivesMissingPictures) {
    auto text = laidOut("<span class=\"red\">WWW</span> <img src=\"p\" width=\"10\" height=\"10\"/><a href=\"u\"></a>",
                        200);
    // The bitmap has scale 1, so a pixel is a point and the frame's size can be used as pixel
    // limits below.
    gfx::Context ctx = gfx::Context::bitmap(200, 40);
    // Black is the colour for text without one of its own, so any red must come from the span's
    // style.
    ctx.setFillColor(gfx::Color(0, 0, 0, 1));
    // The picture has not been loaded and the link is empty; drawing has to get past both.
    text->drawAtPoint(ctx, {0, 0});
    const gfx::Image canvas = ctx.makeImage();
    // Some pixel of the red span's text is red.
    bool red = false;
    const auto* box = dynamic_cast<KXStyledBoxFrame*>(text->rootFrame().get());
    ASSERT_TRUE(box);
    for (int y = 0; y < static_cast<int>(box->height()) && !red; ++y)
        for (int x = 0; x < static_cast<int>(box->width()) && !red; ++x) {
            const uint32_t p = canvas.pixelARGB(x, y);
            // Red is in bits 16 to 23, green in 8 to 15, blue in 0 to 7. The limits ask for a
            // pixel nearly filled by a letter: full red gives 255, 0, 0 and passes, a faint edge
            // pixel does not.
            red = ((p >> 16) & 0xff) > 200 && ((p >> 8) & 0xff) < 60 && (p & 0xff) < 60;
        }
    EXPECT_TRUE(red);
}

// Every image frame of the tree, in order.
void collectImageFrames(KXStyledFrame* f, std::vector<KXStyledImageFrame*>& out) {
    // Goes along the siblings and down into each box, so a picture inside a span comes before what
    // follows the span. A null start adds nothing.
    for (; f; f = f->nextFrame().get()) {
        if (auto* image = dynamic_cast<KXStyledImageFrame*>(f)) out.push_back(image);
        if (auto* box = dynamic_cast<KXStyledBoxFrame*>(f)) collectImageFrames(box->firstChildFrame().get(), out);
    }
}

TEST_F(StyledLayoutTest, SmiliesAreDrawnAsEmojiAtTheSizeOfTheirText) {
    gfx::setScreenScale(1);
    auto text = laidOut("a <img src=\"bundle://VB_smile.gif\"/> b <span class=\"big\">B<img "
                        "src=\"bundle://VB_smile.gif\"/></span> <img src=\"bundle://VB_wink.gif\" width=\"40\" "
                        "height=\"40\"/>",
                        600);
    (void)text->height();
    // Nothing to fetch: the emoji is text.
    EXPECT_FALSE(text->invalidImages());
    std::vector<KXStyledImageFrame*> frames;
    collectImageFrames(text->rootFrame().get(), frames);
    // The second picture is inside the span, so it is only found by going into boxes.
    ASSERT_EQ(frames.size(), 3u);
    const std::string smile = "\xF0\x9F\x99\x82";
    ASSERT_EQ(frames[0]->imageNode()->inlineText(), smile);
    // The picture is shown by text in its place, so its node holds no image at all.
    EXPECT_TRUE(frames[0]->imageNode()->image().isNull());
    // As large as the emoji in the font around it: 14 points, then 30.
    const gfx::Size small = gfx::measureLine(smile, font14), big = gfx::measureLine(smile, gfx::Font::system(30));
    EXPECT_EQ(frames[0]->bounds().size, small);
    EXPECT_EQ(frames[1]->bounds().size, big);
    // The fonts are in the ratio 30 to 14, about 2.1; asking for 1.8 leaves room for the rounding
    // of sizes.
    EXPECT_GT(big.height, small.height * 1.8);
    // A size given in the markup holds.
    EXPECT_EQ(frames[2]->bounds().size, gfx::Size(40, 40));
    // The emoji stands on the line's baseline, as the letters beside it.
    const auto* line = dynamic_cast<KXStyledTextFrame*>(text->rootFrame().get());
    ASSERT_TRUE(line);
    // Both sides are the height of a baseline: the picture's top plus its own baseline, and the
    // letters' top plus the ascender of their font. One point is allowed for rounding.
    EXPECT_NEAR(frames[0]->y() + frames[0]->textBaseline(), line->y() + font14.ascender(), 1.0);
    EXPECT_NE(frames[0]->describe().find("drawn as"), std::string::npos) << frames[0]->describe();

    // Drawn in colour, sharp at twice the scale.
    gfx::Context ctx = gfx::Context::bitmap(gfx::Size(600, text->height()), 2);
    // With black letters, the only strongly coloured pixels can be those of the emoji.
    ctx.setFillColor(gfx::Color::black());
    text->drawAtPoint(ctx, {0, 0});
    const gfx::Image canvas = ctx.makeImage();
    for (KXStyledImageFrame* f : frames) {
        int coloured = 0;
        const gfx::Rect r = f->bounds();
        // Two pixels to a point: the frame of 40 by 40 is searched as 80 by 80 pixels.
        for (int y = int(r.y() * 2); y < int(r.maxY() * 2); ++y)
            for (int x = int(r.x() * 2); x < int(r.maxX() * 2); ++x) {
                const gfx::Color c = canvas.pixel(x, y);
                // The gap between the strongest and weakest channel tells colour from grey: a
                // pixel of 1, 0.8, 0.2 has 0.8 and counts, while black or grey has 0. Pixels that
                // are at most half opaque are left out.
                coloured += c.a > 0.5 && std::max({c.r, c.g, c.b}) - std::min({c.r, c.g, c.b}) > 0.3;
            }
        EXPECT_GT(coloured, 40) << f->describe();
    }
}

// ---------------------------------------------------------------- the document

TEST_F(StyledLayoutTest, TheDocumentKeepsItsLayoutUntilWidthOrFontChange) {
    auto text = laidOut("a <b>b</b> c", 200);
    // Looking up a node's frame does not start a layout by itself, so there is none to find until
    // the next line asks for the root frame.
    EXPECT_EQ(text->getFrameForNode(text->rootNode().get()), nullptr);  // not laid out yet
    KXStyledFrame* first = text->rootFrame().get();
    // The same width again must not drop the layout; the unchanged frame pointer shows that it was
    // kept and not rebuilt.
    text->setWidth(200);
    EXPECT_EQ(text->rootFrame().get(), first);
    text->setWidth(100);
    // A change only marks the layout as out of date. The work is done when the height is asked for
    // on the next line.
    EXPECT_TRUE(text->needsLayout());
    EXPECT_GT(text->height(), 0);
    text->setFont(gfx::Font::system(20));
    EXPECT_TRUE(text->needsLayout());
    // At 20 points the short text still fits on one line of 100, so the height is that single
    // line, rounded up.
    EXPECT_EQ(text->height(), std::ceil(gfx::Font::system(20).lineHeight()));
    EXPECT_EQ(text->getFrameForNode(text->rootNode().get()), text->rootFrame().get());
}

TEST_F(StyledLayoutTest, RelayoutAtAnotherWidthMeasuresNoWordAgain) {
    auto text = laidOut("<b>x</b> plenty of words to wrap around at two widths", 100);
    const double h100 = text->height();
    // The root node is the bold element; the long text is its next sibling.
    auto* node = dynamic_cast<KXStyledTextNode*>(text->rootNode()->nextSibling().get());
    ASSERT_TRUE(node);
    // A copy, so that the figures of the first measuring are still there to compare with after the
    // later layouts.
    const auto words = node->measure().words;
    ASSERT_FALSE(words.empty());
    text->setWidth(300);
    // Shows that the layout really was made anew at the wider width, so the equal word widths
    // below are not just those of an old layout.
    EXPECT_LT(text->height(), h100);
    EXPECT_EQ(node->measure().words.size(), words.size());
    EXPECT_EQ(node->measure().words.front().width, words.front().width);
    // Another font measures again.
    text->setFont(gfx::Font::system(20));
    (void)text->height();
    // Word widths depend on the font, so a new one has to replace them; at 20 points the first
    // word is wider than at 14.
    EXPECT_GT(node->measure().words.front().width, words.front().width);
}

TEST_F(StyledLayoutTest, PicturesAreFetchedOnlyWithADelegate) {
    // Counts the redraws asked for. It lives on the stack of the test, which is why it is detached
    // before the text is destroyed.
    struct Redraws : KXStyledTextDelegate {
        int count = 0;
        void styledTextNeedsDisplay(KXStyledText&) override { ++count; }
    } delegate;
    auto text = laidOut("<img src=\"http://127.0.0.1:9/none.png\" width=\"5\" height=\"5\"/>x", 100);
    (void)text->height();
    // Without a delegate, a layout only notes the pictures it lacks and requests nothing.
    ASSERT_TRUE(text->invalidImages());
    EXPECT_EQ(text->invalidImages()->size(), 1u);
    text->setDelegate(&delegate);
    // Setting the delegate turns the noted picture into a request and empties the list.
    EXPECT_FALSE(text->invalidImages());
    EXPECT_EQ(text->imageRequestCount(), 1u);
    // A second layout cancels the load and starts one again for the same node.
    text->setWidth(50);
    (void)text->height();
    // Still one and not two: the request of the first layout does not stay beside that of the
    // second.
    EXPECT_EQ(text->imageRequestCount(), 1u);
    text->setDelegate(nullptr);
    text.reset();  // cancels what is in flight
    // No picture arrived during the test, and cancelling a load must not ask for a redraw either.
    EXPECT_EQ(delegate.count, 0);
}

}  // namespace

// Laid out to a maximum height, a long text stops at the first line below it:
// the lines above are those of the whole layout, frame for frame, the height
// is at least the maximum, and the words after the stop are not measured.
// A text that ends above the maximum is laid out whole, as without one.
TEST_F(StyledLayoutTest, AMaximumHeightStopsTheLayoutBelowItWithTheSameLinesAbove) {
    // Every fiftieth sentence, 40 of the 2000, has a slanted part and a line break, so the lines
    // hold several kinds of frame. The last word occurs nowhere else and tells whether a layout
    // got to the end.
    std::string markup = "First <b>words</b> of a long text.";
    for (int i = 0; i < 2000; ++i)
        markup += " Sentence " + std::to_string(i) + (i % 50 == 0 ? " with <i>a slanted part</i>.<br/>" : " goes on.");
    markup += " Lastwordofall.";
    auto whole = laidOut(markup, 240);
    auto cut = laidOut(markup, 240);
    // Set before anything asks for the layout, so this text is never laid out whole first.
    cut->setMaxHeight(300);
    EXPECT_GE(cut->height(), 300);
    // The layout stops after the line that passes the maximum, so it may go over it, but by less
    // than three lines.
    EXPECT_LT(cut->height(), 300 + 3 * gfx::Font::system(14).lineHeight());
    EXPECT_TRUE(cut->isCut());
    EXPECT_GT(whole->height(), 10000);
    EXPECT_FALSE(whole->isCut());
    // Frame for frame, the stopped layout is the beginning of the whole one.
    const std::vector<KXStyledFrame*> a = topFrames(*cut), b = topFrames(*whole);
    ASSERT_GT(a.size(), 10u);
    // Besides showing how early the layout stopped, this keeps the index into the whole layout's
    // frames within range in the loop below.
    ASSERT_LT(a.size(), b.size() / 10);
    // The last frame of the stopped layout is left out of the comparison, as the stop may have cut
    // it short.
    for (size_t i = 0; i + 1 < a.size(); ++i) {
        EXPECT_EQ(a[i]->bounds(), b[i]->bounds()) << i;
        EXPECT_EQ(a[i]->kind(), b[i]->kind()) << i;
    }
    EXPECT_NE(cut->dumpFrames().find("First"), std::string::npos);
    EXPECT_EQ(cut->dumpFrames().find("Lastwordofall"), std::string::npos);
    EXPECT_NE(whole->dumpFrames().find("Lastwordofall"), std::string::npos);
    // The words of a long text are measured only as far as the lines went.
    std::string plain;
    // Each word ends in a blank, so there are exactly 5000 words to measure, the number checked
    // once the maximum is raised.
    for (int i = 0; i < 5000; ++i) plain += "word" + std::to_string(i) + " ";
    auto words = laidOut(plain, 240, false);
    words->setMaxHeight(200);
    EXPECT_TRUE(words->isCut());
    auto* node = dynamic_cast<KXStyledTextNode*>(words->rootNode().get());
    ASSERT_NE(node, nullptr);
    // Measuring stops with the lines and remembers that it is unfinished, so a later layout can
    // take it further.
    EXPECT_FALSE(node->measure().complete);
    EXPECT_LT(node->measure().words.size(), 1000u);
    // A maximum far beyond any height here works like none. The node belongs to the document and
    // not to the layout, so the pointer taken above still holds after this new layout.
    words->setMaxHeight(1e9);
    EXPECT_FALSE(words->isCut());
    EXPECT_TRUE(node->measure().complete);
    EXPECT_EQ(node->measure().words.size(), 5000u);
    // Raising the maximum lays out further; past the end, the whole text.
    cut->setMaxHeight(1e9);
    // A text first cut and then laid out further has to reach the same height as one laid out
    // whole from the start.
    EXPECT_EQ(cut->height(), whole->height());
    EXPECT_FALSE(cut->isCut());
    auto shortText = laidOut("A short text of a few words.", 240);
    const double h = shortText->height();
    // One point above the text's own height: the end comes before the maximum, so nothing is cut
    // and the height is not stretched up to it.
    shortText->setMaxHeight(h + 1);
    EXPECT_EQ(shortText->height(), h);
    EXPECT_FALSE(shortText->isCut());
}
