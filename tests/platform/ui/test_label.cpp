/*
 * Checks a Label both by the sizes and counters it reports and by the pixels it leaves on the
 * screen. The fixture adds a red label to the view tree; the drawing tests then change its
 * settings, take a snapshot, and measure where the coloured ink lies or how much of it there is.
 * Expected positions are ranges, since the ink of a glyph does not fill its line box. The last two
 * tests read the label's layout counter to fix when text may be laid out again and when the
 * earlier result must be reused.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "CtlTestUtil.h"
#include "graphics/Text.h"
#include "ui/Label.h"

using namespace ui;
using ctltest::countNear;

namespace {

class LabelTest : public ctltest::ViewTreeTest {
protected:
    // The returned pointer is the same label that the tree draws, so a test can go on changing it
    // after this call. The red matters: inkColumns and inkRows search for that colour alone.
    std::shared_ptr<Label> addLabel(std::string text, Rect frame) {
        auto l = std::make_shared<Label>(std::move(text), frame);
        l->setTextColor(Color::hex(0xff0000));
        root->addSubview(l);
        return l;
    }
    // The leftmost and rightmost columns with red ink in a box.
    std::pair<int, int> inkColumns(const Rect& box) {
        // Each call takes a new snapshot, so the result reflects the label's settings at that
        // moment.
        gfx::Image img = screen->snapshot();
        // Both ends stay -1 when the box holds no red, so a caller can tell an empty result from
        // ink at column 0.
        int lo = -1, hi = -1;
        for (int x = int(box.minX()); x < int(box.maxX()); ++x) {
            for (int y = int(box.minY()); y < int(box.maxY()); ++y) {
                if (uitest::near(img.pixelARGB(x, y), 0xff0000, 90)) {
                    // lo is set once and hi moves with every hit, so gaps between letters do not
                    // matter: ink in columns 5, 6 and 9 gives {5, 9}.
                    if (lo < 0) lo = x;
                    hi = x;
                    break;
                }
            }
        }
        return {lo, hi};
    }
    // The same scan with the axes swapped: rows form the outer loop, so the break leaves a row at
    // its first red pixel.
    std::pair<int, int> inkRows(const Rect& box) {
        gfx::Image img = screen->snapshot();
        int lo = -1, hi = -1;
        for (int y = int(box.minY()); y < int(box.maxY()); ++y) {
            for (int x = int(box.minX()); x < int(box.maxX()); ++x) {
                if (uitest::near(img.pixelARGB(x, y), 0xff0000, 90)) {
                    if (lo < 0) lo = y;
                    hi = y;
                    break;
                }
            }
        }
        return {lo, hi};
    }
};

}  // namespace

TEST_F(LabelTest, SizeThatFitsMeasuresOneLineOrWrappedLines) {
    Label l("Hello there, forum reader");
    l.setFont(gfx::Font::system(15));
    // The text is wider than 50, yet a label of one line must report its full unwrapped width.
    Size one = l.sizeThatFits(Size(50, 0));
    EXPECT_EQ(one, gfx::measureLine("Hello there, forum reader", gfx::Font::system(15)));

    // Zero lifts the line limit. The height of 0 passed below must not act as a limit either, as
    // at least three lines are expected back.
    l.setNumberOfLines(0);
    Size wrapped = l.sizeThatFits(Size(80, 0));
    EXPECT_LE(wrapped.width, 80);
    EXPECT_GE(wrapped.height, 3 * std::floor(gfx::Font::system(15).lineHeight()));

    l.setNumberOfLines(2);
    Size two = l.sizeThatFits(Size(80, 0));
    EXPECT_NEAR(two.height, std::ceil(2 * gfx::Font::system(15).lineHeight()), 2);

    Label empty;
    EXPECT_EQ(empty.sizeThatFits(Size(100, 100)), Size(0, 0));
}

TEST_F(LabelTest, SizeToFitKeepsTheOrigin) {
    // The frame starts smaller than the text, so sizeToFit has to grow it while leaving the origin
    // alone.
    auto l = addLabel("Sized", Rect(30, 40, 5, 5));
    l->sizeToFit();
    EXPECT_EQ(l->frame().origin, Point(30, 40));
    EXPECT_EQ(l->frame().size, gfx::measureLine("Sized", l->font()));
}

TEST_F(LabelTest, TextIsCentredVerticallyAndAlignedHorizontally) {
    auto l = addLabel("Mid", Rect(0, 100, 320, 60));
    auto [top, bottom] = inkRows(Rect(0, 100, 320, 60));
    // Without ink both rows would be -1 and the middle meaningless, so the test stops here.
    ASSERT_GE(top, 0);
    double middle = (top + bottom) / 2.0;
    // The frame runs from 100 to 160, which puts its centre at 130.
    EXPECT_NEAR(middle, 130, 6);

    auto [left, right] = inkColumns(Rect(0, 100, 320, 60));
    EXPECT_LT(left, 10);
    l->setTextAlignment(TextAlign::Right);
    auto [rl, rr] = inkColumns(Rect(0, 100, 320, 60));
    EXPECT_GT(rr, 310);
    // The left end has to move too: together with the check above, this shows that the whole word
    // shifted.
    EXPECT_GT(rl, 250);
    l->setTextAlignment(TextAlign::Center);
    auto [cl, cr] = inkColumns(Rect(0, 100, 320, 60));
    EXPECT_NEAR((cl + cr) / 2.0, 160, 4);
}

TEST_F(LabelTest, TruncationKeepsTheStartTheEndOrBoth) {
    // Heavy "M"s first, light dots after: which side survives shows in the ink.
    auto l = addLabel(std::string(20, 'M') + std::string(40, '.'), Rect(0, 0, 100, 30));
    // The snapshot is taken inside the lambda, so each count belongs to the break mode set just
    // before it.
    auto inkAt = [&](Rect r) { return countNear(screen->snapshot(), r, 0xff0000, 90); };
    Rect left(0, 0, 25, 30), right(75, 0, 25, 30);
    int tailLeft = inkAt(left), tailRight = inkAt(right);
    l->setLineBreakMode(LineBreak::TruncateHead);
    int headLeft = inkAt(left), headRight = inkAt(right);
    l->setLineBreakMode(LineBreak::TruncateMiddle);
    int midLeft = inkAt(left), midRight = inkAt(right);
    EXPECT_GT(tailLeft, 3 * headLeft);   // tail keeps the Ms at the start
    EXPECT_GT(tailRight, headRight);     // … and cuts before the dots
    EXPECT_GT(midLeft, 3 * headLeft);    // middle keeps the start
    EXPECT_LT(midRight, tailRight);      // … and the dotted end
}

TEST_F(LabelTest, LinesLimitTheHeightDrawn) {
    std::string text = "one two three four five six seven eight nine ten eleven twelve";
    auto l = addLabel(text, Rect(0, 0, 90, 400));
    l->setNumberOfLines(2);
    l->setLineBreakMode(LineBreak::WordWrap);
    auto [t2, b2] = inkRows(Rect(0, 0, 90, 400));
    l->setNumberOfLines(0);
    auto [t0, b0] = inkRows(Rect(0, 0, 90, 400));
    double line = l->font().lineHeight();
    // The span runs from the first red row to the last, without the blank parts of the outer
    // lines, hence the wide tolerance. With a line height of 20 it accepts 28 to 52.
    EXPECT_NEAR(b2 - t2, 2 * line, line * 0.6);
    EXPECT_GT(b0 - t0, 4 * line);
}

TEST_F(LabelTest, ShrinksToFitButNotBelowTheMinimum) {
    auto l = addLabel("A fairly long title for a small label", Rect(0, 0, 120, 30));
    l->setFont(gfx::Font::system(17));
    EXPECT_DOUBLE_EQ(l->drawnFontSize(), 17);
    l->setAdjustsFontSizeToFitWidth(true);
    l->setMinimumFontSize(6);
    double shrunk = l->drawnFontSize();
    EXPECT_LT(shrunk, 17);
    EXPECT_GE(shrunk, 6);
    // The size found must really make the text fit the frame's 120 points; the half point allows
    // for rounding.
    EXPECT_LE(gfx::lineWidth(l->text(), gfx::Font::system(shrunk)), 120.5);
    l->setMinimumFontSize(14);
    // The minimum wins over fitting: the label stops at 14 even though the text fitted only at a
    // smaller size.
    EXPECT_DOUBLE_EQ(l->drawnFontSize(), 14);
    // More than one line: no shrinking.
    l->setNumberOfLines(2);
    EXPECT_DOUBLE_EQ(l->drawnFontSize(), 17);
}

TEST_F(LabelTest, HighlightedColourShadowAndDisabledGrey) {
    auto l = addLabel("HHHH", Rect(10, 10, 100, 40));
    l->setFont(gfx::Font::boldSystem(24));
    gfx::Image img = screen->snapshot();
    EXPECT_GT(countNear(img, Rect(10, 10, 100, 40), 0xff0000, 30), 30);
    l->setHighlightedTextColor(Color::hex(0x00aa00));
    l->setHighlighted(true);
    img = screen->snapshot();
    // Exactly zero, because the highlighted colour replaces the text colour and is not drawn over
    // it.
    EXPECT_EQ(countNear(img, Rect(10, 10, 100, 40), 0xff0000, 30), 0);
    EXPECT_GT(countNear(img, Rect(10, 10, 100, 40), 0x00aa00, 30), 30);
    l->setHighlighted(false);
    l->setShadowColor(Color::hex(0x0000ff));
    l->setShadowOffset(Size(3, 3));
    img = screen->snapshot();
    EXPECT_GT(countNear(img, Rect(10, 10, 100, 40), 0x0000ff, 30), 10);
    l->setShadowColor(std::nullopt);
    l->setEnabled(false);
    img = screen->snapshot();
    EXPECT_EQ(countNear(img, Rect(10, 10, 100, 40), 0xff0000, 30), 0);
}

TEST(LabelBasics, DefaultsAndAccessibility) {
    Label l("Read me");
    EXPECT_EQ(l.numberOfLines(), 1);
    EXPECT_EQ(l.lineBreakMode(), LineBreak::TruncateTail);
    EXPECT_FALSE(l.isUserInteractionEnabled());
    EXPECT_FALSE(l.backgroundColor().has_value());
    EXPECT_TRUE(l.isAccessibilityElement());
    EXPECT_EQ(l.accessibilityLabel(), "Read me");
    EXPECT_TRUE(l.accessibilityTraits() & TraitStaticText);
}

TEST_F(LabelTest, TheLayoutIsKeptUntilTextFontAttributesOrWidthChange) {
    auto l = addLabel("Kept between draws", Rect(10, 10, 200, 40));
    l->setNumberOfLines(0);
    screen->runTurn();
    uint64_t base = l->textLayoutCount();
    EXPECT_GE(base, 1u);
    // Measuring and drawing again, and changes of colour, reuse it.
    l->textRectForBounds(l->bounds(), 0);
    l->setTextColor(Color::hex(0x0000ff));
    l->setHighlighted(true);
    l->setShadowColor(Color::black());
    screen->runTurn();
    l->setNeedsDisplay();
    screen->runTurn();
    EXPECT_EQ(l->textLayoutCount(), base);
    // One draw for each of the three turns run so far, all served by the same layout.
    EXPECT_GE(l->drawCount(), 3u);

    // Each of these lays it out once more.
    const std::pair<const char*, std::function<void()>> changes[] = {
        {"text", [&] { l->setText("Another text"); }},
        {"font", [&] { l->setFont(gfx::Font::boldSystem(15)); }},
        {"alignment", [&] { l->setTextAlignment(TextAlign::Center); }},
        {"line break", [&] { l->setLineBreakMode(LineBreak::TruncateMiddle); }},
        {"lines", [&] { l->setNumberOfLines(2); }},
        {"width", [&] { l->setFrame(Rect(10, 10, 150, 40)); }},
        {"height", [&] { l->setFrame(Rect(10, 10, 150, 60)); }},
    };
    // The changes build on one another, so order matters: the height entry repeats the width of
    // 150 set just before it, leaving the height as the only difference.
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        uint64_t before = l->textLayoutCount();
        change();
        screen->runTurn();
        EXPECT_EQ(l->textLayoutCount(), before + 1);
    }
    // The pixels are those of a label made afresh with the same settings.
    auto fresh = addLabel("Another text", Rect(10, 100, 150, 60));
    // These settings must mirror the state the label above has ended in, including the colours set
    // before the loop; a new entry there needs its counterpart here.
    fresh->setFont(gfx::Font::boldSystem(15));
    fresh->setTextAlignment(TextAlign::Center);
    fresh->setLineBreakMode(LineBreak::TruncateMiddle);
    fresh->setNumberOfLines(2);
    fresh->setTextColor(Color::hex(0x0000ff));
    fresh->setHighlighted(true);
    fresh->setShadowColor(Color::black());
    gfx::Image a = l->snapshot(1), b = fresh->snapshot(1);
    ASSERT_EQ(a.pixelWidth(), b.pixelWidth());
    for (int y = 0; y < a.pixelHeight(); ++y) {
        for (int x = 0; x < a.pixelWidth(); ++x) ASSERT_EQ(a.pixelARGB(x, y), b.pixelARGB(x, y)) << x << "," << y;
    }
}

TEST_F(LabelTest, MeasuringWrappedTextAgainReusesTheMeasurement) {
    auto l = addLabel("A label with text that wraps over several lines", Rect(0, 0, 100, 100));
    l->setNumberOfLines(0);
    Size first = l->sizeThatFits(Size(100, 0));
    uint64_t count = l->textLayoutCount();
    EXPECT_EQ(l->sizeThatFits(Size(100, 0)), first);
    EXPECT_EQ(l->textLayoutCount(), count);
    Size narrower = l->sizeThatFits(Size(60, 0));
    EXPECT_GT(narrower.height, first.height);
    // The width of 100 was measured before with the old text, so a kept result that outlived
    // setText would show up here as the old height.
    l->setText("Short");
    EXPECT_LT(l->sizeThatFits(Size(100, 0)).height, first.height);
}
