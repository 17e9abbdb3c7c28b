/*
 * Checks caret positions, hit testing, line breaking, selection boxes, cursor steps and underlines
 * of gfx::EditLayout. The tests mostly compare the layout's answers with one another, caret to
 * index and back, so they don't depend on exact glyph widths. Indices count characters, not UTF-8
 * bytes, and a layout of length n has n + 1 caret places. The underline test instead draws into a
 * bitmap and looks for dark pixels.
 */
#include <gtest/gtest.h>

#include "GfxTestUtil.h"
#include "graphics/Context.h"
#include "graphics/EditLayout.h"
#include "graphics/Text.h"

using gfx::EditLayout;
using gfx::Font;
using gfx::Point;

namespace {

class EditLayoutTest : public ::testing::Test {
protected:
    void SetUp() override { gfxtest::useTestFont(); }
    Font font = Font::system(15);
};

EditLayout wrapped(std::string_view text, const Font& f, double width) {
    EditLayout::Options o;
    o.width = width;
    return EditLayout(text, f, o);
}

}  // namespace

TEST_F(EditLayoutTest, CaretsAndHitsAgreeOnOneLine) {
    const std::string t = "Hello, w\u00f6rld";
    EditLayout l(t, font);
    // The ö is two bytes in UTF-8 but counts once, so 13 bytes give a length of 12.
    ASSERT_EQ(l.length(), 12u);
    EXPECT_EQ(l.lineCount(), 1u);
    // Starts below zero so that the first caret, at the left edge, passes the strictly-greater
    // check.
    double prev = -1;
    for (size_t i = 0; i <= l.length(); ++i) {
        gfx::Rect c = l.caretRect(i);
        EXPECT_GT(c.x(), prev) << i;
        EXPECT_NEAR(c.x(), gfx::caretOffset(t, font, i), 0.01) << i;
        EXPECT_NEAR(c.height(), font.lineHeight(), 1.0);
        // Half a point right of a caret is still nearest to that caret; at the last index it lies
        // past the text and must give the end.
        EXPECT_EQ(l.indexAt(Point(c.x() + 0.5, c.midY())), i) << i;
        prev = c.x();
    }
    // Outside the text: the nearest end.
    EXPECT_EQ(l.indexAt(Point(-20, 5)), 0u);
    EXPECT_EQ(l.indexAt(Point(1000, 5)), l.length());
    // Above or below a single line only x decides the index.
    EXPECT_EQ(l.indexAt(Point(10, -50)), l.indexAt(Point(10, 5)));
    EXPECT_EQ(l.indexAt(Point(10, 500)), l.indexAt(Point(10, 5)));
}

TEST_F(EditLayoutTest, EmptyTextIsOneLineHigh) {
    EditLayout l("", font);
    EXPECT_EQ(l.length(), 0u);
    EXPECT_EQ(l.lineCount(), 1u);
    EXPECT_GE(l.size().height, std::floor(font.lineHeight()));
    EXPECT_EQ(l.caretRect(0).x(), 0);
    EXPECT_EQ(l.indexAt(Point(30, 30)), 0u);
}

TEST_F(EditLayoutTest, LineFeedsAndWrapsMakeLines) {
    // "ab\ncd\n": three lines, the last one empty (where a caret after the
    // final line feed stands).
    EditLayout l("ab\ncd\n", font);
    ASSERT_EQ(l.lineCount(), 3u);
    // The feeds are at 2 and 5. A line's end is the index before its feed, and the next line
    // starts one after it.
    EXPECT_EQ(l.lineStart(1), 3u);
    EXPECT_EQ(l.lineEnd(0), 2u);
    EXPECT_EQ(l.lineEnd(1), 5u);
    EXPECT_EQ(l.lineOf(2), 0u);
    EXPECT_EQ(l.lineOf(3), 1u);
    EXPECT_EQ(l.lineOf(6), 2u);
    EXPECT_GT(l.caretRect(6).y(), l.caretRect(3).y());
    EXPECT_EQ(l.caretRect(6).x(), 0);

    // Words wrap at the width; a caret at a wrap starts the next line.
    const std::string words = "alpha beta gamma delta epsilon zeta";
    EditLayout w = wrapped(words, font, 110);
    ASSERT_GT(w.lineCount(), 2u);
    for (size_t line = 0; line < w.lineCount(); ++line) {
        EXPECT_LE(w.caretRect(w.lineEnd(line)).x(), 110.5) << line;
        if (line > 0) {
            EXPECT_EQ(w.lineOf(w.lineStart(line)), line);
            EXPECT_EQ(w.caretRect(w.lineStart(line)).x(), 0);
            // The end of a wrapped line stays on that line.
            EXPECT_EQ(w.lineOf(w.lineEnd(line - 1)), line - 1);
        }
        // Even spacing holds because the whole text uses one font.
        EXPECT_NEAR(w.lineTop(line), line * w.lineHeight(0), 0.01);
    }
    // The 1e-6 keeps a product that rounding left just above a whole number from being raised to
    // the next one.
    EXPECT_NEAR(w.size().height, std::ceil(w.lineCount() * w.lineHeight(0) - 1e-6), 1);
    // Below the text: the last line; a point on a line finds that line's text.
    EXPECT_EQ(w.lineOf(w.indexAt(Point(5, 1000))), w.lineCount() - 1);
    size_t second = w.indexAt(Point(1, w.lineTop(1) + 3));
    EXPECT_EQ(second, w.lineStart(1));
}

TEST_F(EditLayoutTest, RangeRectsCoverTheSelectionLineByLine) {
    EditLayout l("ab\ncd", font);
    // "b\nc": the b, the line feed's box, the c.
    auto rects = l.rangeRects(1, 4);
    // The range is half-open: 1 to 4 takes in indices 1, 2 and 3.
    ASSERT_EQ(rects.size(), 3u);
    EXPECT_NEAR(rects[0].x(), l.caretRect(1).x(), 0.01);
    EXPECT_NEAR(rects[0].maxX(), l.caretRect(2).x(), 0.01);
    EXPECT_NEAR(rects[1].x(), l.caretRect(2).x(), 0.01);  // the line feed
    EXPECT_EQ(rects[1].y(), rects[0].y());
    EXPECT_EQ(rects[2].x(), 0);
    EXPECT_NEAR(rects[2].maxX(), l.caretRect(4).x(), 0.01);
    EXPECT_GT(rects[2].y(), rects[0].y());
    // An empty range gives no boxes, and a reversed one is not swapped round.
    EXPECT_TRUE(l.rangeRects(2, 2).empty());
    EXPECT_TRUE(l.rangeRects(3, 1).empty());
}

TEST_F(EditLayoutTest, CursorStepsKeepClustersAndFindWords) {
    // An e with a combining acute accent is one step.
    EditLayout l("e\u0301x", font);
    EXPECT_EQ(l.length(), 3u);
    // Index 1, between the letter and its accent, is skipped in both directions. At either end of
    // the text a step stays where it is.
    EXPECT_EQ(l.nextPosition(0), 2u);
    EXPECT_EQ(l.previousPosition(2), 0u);
    EXPECT_EQ(l.nextPosition(3), 3u);
    EXPECT_EQ(l.previousPosition(0), 0u);

    EditLayout w("hello, big world", font);
    struct Case {
        size_t at, start, end;
    };
    // Index 5, just after "hello", still belongs to that word, as 16 does to "world". Index 6,
    // between the comma and the space, touches no word and gives an empty range.
    for (Case c : {Case{0, 0, 5}, Case{3, 0, 5}, Case{5, 0, 5}, Case{8, 7, 10}, Case{16, 11, 16}, Case{6, 6, 6}}) {
        auto [s, e] = w.wordAt(c.at);
        EXPECT_EQ(s, c.start) << c.at;
        EXPECT_EQ(e, c.end) << c.at;
    }
}

TEST_F(EditLayoutTest, UnderlinedRangeDrawsALineUnderItsText) {
    auto inkBelowText = [&](size_t ulStart, size_t ulEnd) {
        EditLayout::Options o;
        o.underlineStart = ulStart;
        o.underlineEnd = ulEnd;
        EditLayout l("mmmm nnnn", font, o);
        gfx::Context c = gfx::Context::bitmap(gfx::Size(120, 30), 1);
        c.setFillColor(gfx::Color::white());
        c.fillRect(gfx::Rect(0, 0, 120, 30));
        l.draw(c, Point(0, 0), gfx::Color::black());
        gfx::Image img = c.makeImage();
        // Columns with ink below the baseline (these letters have no descenders).
        int from = int(std::ceil(font.ascender())), to = int(font.lineHeight());
        int dark = 0;
        for (int x = 0; x < 120; ++x) {
            for (int y = from; y < to; ++y) {
                // The low byte is blue, which is enough to tell black ink from the white ground.
                if ((img.pixelARGB(x, y) & 0xff) < 128) {
                    ++dark;
                    // One dark pixel is enough, so a thicker line does not raise the count.
                    break;
                }
            }
        }
        return dark;
    };
    // An empty range draws no line; the zero also shows that the letters alone leave no ink in the
    // rows examined.
    EXPECT_EQ(inkBelowText(0, 0), 0);
    int firstWord = inkBelowText(0, 4);
    EXPECT_GT(firstWord, 30);
    EXPECT_GT(inkBelowText(0, 9), firstWord + 30);
}
