/*
 * Builds activity labels in each style from 0 to 6 and compares colours, fonts and frames with
 * values worked out again from the measured text. The fixture fixes the font and opens a headless
 * screen before each test, since text sizes and the width limit of a bezel depend on them. make()
 * lays a label out at once, so a test that later stops the spinner or sets progress has to lay it
 * out again before reading frames. Smoothed progress runs on the screen's clock, which moves here
 * only through tick().
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "StyleTestSupport.h"
#include "backend/Headless.h"
#include "graphics/Text.h"
#include "toolkit/style/KXActivityLabel.h"
#include "toolkit/style/KXGlobalSheet.h"
#include "toolkit/style/KXStyleSheet.h"
#include "toolkit/style/KXView.h"
#include "toolkit/style/UIFontKXCategory.h"
#include "ui/ActivityIndicatorView.h"
#include "ui/Label.h"
#include "ui/ProgressView.h"

using gfx::Rect;

namespace {

// A 320 × 480 phone held upright is the screen.
class ActivityLabelTest : public ::testing::Test {
protected:
    // Lets the clock run in steps of the smoothing interval.
    void tick(int steps) {
        // Advances in separate steps rather than one jump, so that a repeating timer gets a turn
        // at each. tick(2) is 0.0202 seconds of screen time and tick(10) is 0.101.
        for (int i = 0; i < steps; ++i) screen->advance(0.0101);
    }
    void SetUp() override {
        // Comes before any label is made: the expected frames are computed with gfx::measureLine,
        // so label and test must measure with the same font.
        styletest::useTestFont();
        screen = std::make_unique<backend::HeadlessScreen>();
    }
    std::shared_ptr<KXActivityLabel> make(int style, Rect frame, const std::string& text) {
        auto label = std::make_shared<KXActivityLabel>(frame, style, text);
        label->layoutIfNeeded();
        return label;
    }
    // Each test gets its own fixture and so its own clock. Labels local to a test body are
    // destroyed before this screen is.
    std::unique_ptr<backend::HeadlessScreen> screen;
};

TEST_F(ActivityLabelTest, LooksByStyle) {
    auto sheet = KXGlobalDefaultSheet();
    auto globalSheet = KXStyleSheet::globalStyleSheet();
    using S = ui::ActivityIndicatorStyle;
    // One row per style. A null box means the bezel has no style, banner picks the banner font
    // instead of the label font, and tableColour picks the sheet's table text colour instead of
    // white.
    struct Case {
        int style;
        std::optional<gfx::Color> background;
        const char* box;
        S spinner;
        bool banner;
        bool tableColour;
        bool shadow;
    } cases[] = {
        {0, std::nullopt, nullptr, S::White, false, false, false},
        {1, std::nullopt, nullptr, S::Gray, false, true, false},
        {2, gfx::Color::black().withAlpha(0.8), nullptr, S::WhiteLarge, false, false, true},
        {3, std::nullopt, "blackBezel", S::WhiteLarge, false, false, true},
        {4, std::nullopt, "blackBanner", S::White, true, false, true},
        {5, std::nullopt, "whiteBezel", S::Gray, false, true, false},
        {6, gfx::Color::white(), nullptr, S::Gray, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        KXActivityLabel label(Rect(0, 0, 200, 60), c.style, "Busy");
        EXPECT_EQ(label.backgroundColor(), c.background);
        // Compares pointers: the bezel must hold the very style object that the global sheet
        // returns for the selector, not an equal copy.
        EXPECT_EQ(label.bezelView().style(), c.box ? globalSheet->styleWithSelector(c.box) : nullptr);
        // The plain colours of styles 2 and 6 belong to the label itself, so the box stays without
        // one in every style.
        EXPECT_FALSE(label.bezelView().backgroundColor().has_value());
        ASSERT_NE(label.activityIndicator(), nullptr);
        EXPECT_EQ(label.activityIndicator()->activityIndicatorViewStyle(), c.spinner);
        EXPECT_TRUE(label.isAnimating());
        const gfx::Font expectedFont = c.banner ? sheet->activityBannerFont() : sheet->activityLabelFont();
        EXPECT_EQ(label.font().pointSize(), expectedFont.pointSize());
        EXPECT_EQ(label.label().textColor(), c.tableColour ? sheet->tableActivityTextColor() : gfx::Color::white());
        EXPECT_EQ(label.label().shadowColor().has_value(), c.shadow);
        if (c.shadow) {
            EXPECT_EQ(label.label().shadowOffset(), gfx::Size(1, 1));
        }
        EXPECT_EQ(label.label().lineBreakMode(), gfx::LineBreak::TruncateTail);
        // Box first, then spinner and label inside it.
        ASSERT_EQ(label.subviews().size(), 1u);
        ASSERT_EQ(label.bezelView().subviews().size(), 2u);
        EXPECT_EQ(label.bezelView().subviews()[0].get(), label.activityIndicator());
        EXPECT_EQ(label.bezelView().subviews()[1].get(), &label.label());
    }
    // A style outside 0 to 6 still builds a label, but without spinner or box style, and it
    // reports that it is not animating.
    KXActivityLabel odd(Rect(0, 0, 200, 60), 9, "Busy");
    EXPECT_EQ(odd.activityIndicator(), nullptr);
    EXPECT_FALSE(odd.isAnimating());
    EXPECT_EQ(odd.bezelView().style(), nullptr);
    // Leaving out the style gives 6, and leaving out the frame gives an empty one.
    EXPECT_EQ(KXActivityLabel(Rect(0, 0, 10, 10)).style(), 6);
    EXPECT_EQ(KXActivityLabel(3).frame(), Rect());
}

// The frames of box, label and spinner for each style, from the Part's
// arithmetic with the measured text (tw × th) of the style's font.
TEST_F(ActivityLabelTest, FramesByStyleAndWidth) {
    const std::string text = "Loading...";
    for (int style = 0; style <= 6; ++style) {
        for (double viewWidth : {200.0, 320.0}) {
            SCOPED_TRACE(::testing::Message() << "style " << style << " width " << viewWidth);
            const double viewHeight = 100;
            auto label = make(style, Rect(0, 0, viewWidth, viewHeight), text);
            const gfx::Size t = gfx::measureLine(text, label->font());
            const double spinnerHeight = label->activityIndicator()->sizeThatFits({}).height;
            // The spinner is a square no taller than the text, so a small font shrinks it.
            const double s = std::min(spinnerHeight, t.height);
            const double cw = s + 6 + t.width;
            // Styles 3 and 5 wrap the box around the content with 15 on each side, hence the 30.
            // The others fill the view and keep 8 on each side.
            const bool fitted = style == 3 || style == 5;
            const double p = fitted ? 15 : 8;
            const double bw = fitted ? cw + 30 : viewWidth;
            const double bh = fitted ? t.height + 30 : viewHeight;
            // Positions are floored but sizes rounded. With a view 200 wide and a box of 101.4,
            // the left edge is floor(100 - 50.7) = 49 and the width 101.
            const Rect box(std::floor(viewWidth / 2 - bw / 2), std::floor(viewHeight / 2 - bh / 2), std::round(bw),
                           std::round(bh));
            EXPECT_EQ(label->bezelView().frame(), box);
            // Centres the text in the box less its padding. For a box 100 high, padding 8 and text
            // 16 high this is 8 + floor(42 - 8) = 42.
            const double y = p + std::floor((bh - 2 * p) / 2 - t.height / 2);
            const Rect textFrame(std::floor(bw / 2 - cw / 2 + s + 6), y, std::round(t.width), std::round(t.height));
            EXPECT_EQ(label->label().frame(), textFrame);
            EXPECT_EQ(label->activityIndicator()->frame(),
                      Rect(textFrame.x() - (s + 6), y, std::round(s), std::round(s)));
            // The height asked for rests on the font's line height plus both paddings, not on the
            // measured text, and the given width comes back unchanged.
            EXPECT_EQ(label->sizeThatFits(gfx::Size(viewWidth, 0)),
                      gfx::Size(viewWidth, UIFontKXCategory::lineHeight(label->font()) + (fitted ? 30 : 16)));
        }
    }
}

// Empty text has no height, so the spinner, limited to that height, gets size 0 and only the gap
// of 6 is left as content.
TEST_F(ActivityLabelTest, WithoutTextTheSpinnerShrinksToNothing) {
    // Style 3 in 320 × 480: a box of 6 + 30 by 0 + 30 in the middle.
    auto bezel = make(3, Rect(0, 0, 320, 480), "");
    // The box starts at floor(160 - 18) = 142 and floor(240 - 15) = 225. Inside it the text starts
    // at 18 - 3 + 6 = 21 and the spinner 6 further left, at 15.
    EXPECT_EQ(bezel->bezelView().frame(), Rect(142, 225, 36, 30));
    EXPECT_EQ(bezel->label().frame(), Rect(21, 15, 0, 0));
    EXPECT_EQ(bezel->activityIndicator()->frame(), Rect(15, 15, 0, 0));
    // Style 6 in 200 × 100: the whole view, padding 8.
    auto whole = make(6, Rect(0, 0, 200, 100), "");
    EXPECT_EQ(whole->bezelView().frame(), Rect(0, 0, 200, 100));
    // Half the width less half the gap plus the gap is 100 - 3 + 6 = 103, and the top is 8 +
    // floor(84 / 2) = 50.
    EXPECT_EQ(whole->label().frame(), Rect(103, 50, 0, 0));
    EXPECT_EQ(whole->activityIndicator()->frame(), Rect(97, 50, 0, 0));
}

TEST_F(ActivityLabelTest, AStoppedSpinnerTakesNoRoom) {
    auto label = make(6, Rect(0, 0, 300, 60), "Done");
    label->setIsAnimating(false);
    // Stopping the animation changes the spinner's room from s to 0, so the frames from make() no
    // longer apply.
    label->layoutIfNeeded();
    const gfx::Size t = gfx::measureLine("Done", label->font());
    // The gap of 6 still counts although the spinner has no width, so the text sits slightly right
    // of centre.
    const double cw = 6 + t.width;
    EXPECT_EQ(label->label().left(), std::floor(150 - cw / 2 + 6));
    EXPECT_EQ(label->activityIndicator()->frame().size, gfx::Size());
    EXPECT_EQ(label->activityIndicator()->left(), label->label().left() - 6);
}

TEST_F(ActivityLabelTest, AWideBezelIsCutToTheScreenAndItsTextTruncated) {
    const std::string text(200, 'W');
    auto label = make(3, Rect(0, 0, 320, 480), text);
    const gfx::Size t = gfx::measureLine(text, label->font());
    const double s = std::min(label->activityIndicator()->sizeThatFits({}).height, t.height);
    // The box is held to 300, which is the 320 of the screen less 10 on each side. Its height
    // still follows the text.
    EXPECT_EQ(label->bezelView().frame(), Rect(10, std::floor(240 - (t.height + 30) / 2), 300, std::round(t.height + 30)));
    // Spinner, gap and both paddings come off the 300. With a spinner of 16 the text is 300 - 22 -
    // 30 = 248 wide.
    EXPECT_EQ(label->label().width(), std::round(300 - (s + 6) - 30));
    // The content block is the box less the spinner: the text starts right of it.
    EXPECT_EQ(label->label().left(), std::floor(150 - (300 - (s + 6)) / 2 + s + 6));
}

TEST_F(ActivityLabelTest, AProgressBarAppearsAboveTheTextWithTheFirstProgress) {
    for (int style : {3, 4}) {
        SCOPED_TRACE(style);
        auto label = make(style, Rect(0, 0, 320, 100), "Uploading");
        EXPECT_EQ(label->progressView(), nullptr);
        // The bar is created by this call, not by the constructor. The value 0.5 is exact as a
        // float, so it can be compared as a double.
        label->setProgress(0.5f);
        ASSERT_NE(label->progressView(), nullptr);
        EXPECT_DOUBLE_EQ(label->progressView()->progress(), 0.5);
        label->layoutIfNeeded();
        const gfx::Size t = gfx::measureLine("Uploading", label->font());
        const double bar = ui::ProgressView::kHeight;
        const double ch = t.height + bar + 6;
        const double p = style == 3 ? 15 : 8;
        const double bh = style == 3 ? ch + 30 : 100;
        double y = p + std::floor((bh - 2 * p) / 2 - ch / 2);
        // The banner places bar and text 4 lower than the centred position.
        if (style == 4) y += 4;
        EXPECT_EQ(label->progressView()->frame(), Rect(6, y, label->bezelView().width() - 12, bar));
        // The text starts 5 below the bar, while the content height above counts 6 for the same
        // gap.
        EXPECT_EQ(label->label().top(), y + bar + 5);
        EXPECT_EQ(label->sizeThatFits(gfx::Size(320, 0)).height,
                  UIFontKXCategory::lineHeight(label->font()) + (style == 3 ? 30 : 16) + bar + 6);
    }
}

TEST_F(ActivityLabelTest, SmoothedProgressClimbsAndNeverMovesDown) {
    auto label = make(3, Rect(0, 0, 320, 100), "Uploading");
    label->setSmoothesProgress(true);
    label->setProgress(0.05f);
    EXPECT_TRUE(label->isSmoothing());
    // With smoothing on, setting progress only starts the timer; the bar moves at later ticks.
    EXPECT_DOUBLE_EQ(label->progressView()->progress(), 0);
    tick(2);
    const double partWay = label->progressView()->progress();
    EXPECT_GT(partWay, 0);
    EXPECT_LT(partWay, 0.05);
    tick(10);
    EXPECT_NEAR(label->progressView()->progress(), 0.05, 1e-6);
    EXPECT_FALSE(label->isSmoothing());

    label->setProgress(0.5f);
    tick(5);
    const double reached = label->progressView()->progress();
    ASSERT_GT(reached, 0.05);
    label->setProgress(0.07f);  // lower: the bar stays and the timer stops at its next tick
    tick(3);
    EXPECT_DOUBLE_EQ(label->progressView()->progress(), reached);
    EXPECT_FALSE(label->isSmoothing());

    // A label that goes while smoothing leaves no timer behind.
    label->setProgress(0.9f);
    EXPECT_TRUE(label->isSmoothing());
    // Drops the test's reference while the timer is still pending. Nothing is asserted after it: a
    // timer that still used the label would show up as a crash during the ticks.
    label.reset();
    tick(3);
}

}  // namespace
