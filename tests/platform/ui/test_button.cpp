/*
 * Checks how a button picks its title, colour and image for its current state, lays them out,
 * reacts to touches and draws. Buttons are put under the root view so that simulated touches and
 * snapshots reach them. State changes show in the current values at once but reach the label only
 * at layout, so tests force a layout before reading label or image frames. Drawing is judged by
 * sampling pixels at points worked out from the button's frame.
 */
#include <gtest/gtest.h>

#include "CtlTestUtil.h"
#include "graphics/Context.h"
#include "ui/Button.h"
#include "ui/ImageView.h"
#include "ui/Label.h"

using namespace ui;
using ctltest::countNear;

namespace {

class ButtonTest : public ctltest::ViewTreeTest {
protected:
    std::shared_ptr<Button> addButton(ButtonType type, Rect frame) {
        auto b = std::make_shared<Button>(type, frame);
        root->addSubview(b);
        return b;
    }
};

gfx::Image solidImage(uint32_t rgb, int w, int h) { return gfx::Image::filled(w, h, Color::hex(rgb)); }

}  // namespace

TEST_F(ButtonTest, PerStateValuesFallBackToSelectedThenNormal) {
    auto b = addButton(ButtonType::Custom, Rect(10, 10, 100, 40));
    b->setTitle("Normal");
    b->setTitle("Selected", StateSelected);
    b->setTitle("Pressed", StateHighlighted);
    // No title is set for the combination, so the lookup falls back to the selected one, even
    // though a highlighted title exists. A disabled button without its own title goes straight to
    // normal.
    EXPECT_EQ(b->title(StateHighlighted | StateSelected), "Selected");
    EXPECT_EQ(b->title(StateDisabled), "Normal");
    EXPECT_EQ(b->currentTitle(), "Normal");
    b->setSelected(true);
    EXPECT_EQ(b->currentTitle(), "Selected");
    b->setSelected(false);
    // While the finger is down the highlighted title shows.
    screen->touchDown(ctltest::centreOf(*b));
    EXPECT_EQ(b->currentTitle(), "Pressed");
    // currentTitle follows the state directly, but the label takes over the new text only when the
    // button is laid out.
    b->layoutIfNeeded();
    EXPECT_EQ(b->titleLabel()->text(), "Pressed");
    screen->touchUp(ctltest::centreOf(*b));
    b->layoutIfNeeded();
    EXPECT_EQ(b->titleLabel()->text(), "Normal");
}

TEST_F(ButtonTest, TitleColoursByTypeAndState) {
    auto custom = addButton(ButtonType::Custom, Rect(0, 0, 10, 10));
    EXPECT_EQ(custom->titleColor(StateNormal), Color::white());
    custom->setTitleColor(Color::hex(0x123456));
    EXPECT_EQ(custom->titleColor(StateDisabled), Color::hex(0x123456));

    auto rounded = addButton(ButtonType::RoundedRect, Rect(0, 0, 10, 10));
    EXPECT_EQ(rounded->titleColor(StateNormal), Color::hex(0x0066CC));
    EXPECT_EQ(rounded->titleColor(StateHighlighted), Color::white());
    rounded->setTitleColor(Color::hex(0x654321));
    // Changing the normal colour leaves the rounded type's own highlighted colour in force. Only a
    // colour set for that very state, as done below, replaces it.
    EXPECT_EQ(rounded->titleColor(StateHighlighted), Color::white());
    EXPECT_NE(rounded->titleColor(StateDisabled), Color::hex(0x654321));
    rounded->setTitleColor(Color::hex(0x00ff00), StateHighlighted);
    EXPECT_EQ(rounded->titleColor(StateHighlighted), Color::hex(0x00ff00));
}

TEST_F(ButtonTest, ImageSitsLeftOfTitleCentredAndInsetsMoveThem) {
    auto b = addButton(ButtonType::Custom, Rect(0, 0, 200, 40));
    b->setImage(solidImage(0xff0000, 20, 20));
    b->setTitle("Go");
    b->layoutIfNeeded();
    Rect img = b->imageView()->frame(), title = b->titleLabel()->frame();
    double total = img.width() + title.width();
    // Image and title are centred together as one block, so the left margin is half of what their
    // summed widths leave of 200.
    EXPECT_NEAR(img.x(), (200 - total) / 2, 1);
    EXPECT_NEAR(title.x(), img.maxX(), 1);
    EXPECT_NEAR(img.midY(), 20, 1);

    b->setContentHorizontalAlignment(ContentHorizontalAlignment::Left);
    // Insets go top, left, bottom, right, so this is 10 points on the left and the left-aligned
    // image starts at x 10.
    b->setContentEdgeInsets(EdgeInsets(0, 10, 0, 0));
    b->layoutIfNeeded();
    EXPECT_NEAR(b->imageView()->frame().x(), 10, 0.5);
    // The usual trick: the title moved over the image with title insets.
    b->setTitleEdgeInsets(EdgeInsets(0, -20, 0, 20));
    b->layoutIfNeeded();
    EXPECT_NEAR(b->titleLabel()->frame().x(), 10, 0.5);
    // The image moves down by the full top inset, from about 10 to 15, not by half of it as
    // centring in a reduced area would give.
    b->setImageEdgeInsets(EdgeInsets(5, 0, 0, 0));
    b->layoutIfNeeded();
    EXPECT_NEAR(b->imageView()->frame().y(), img.y() + 5, 0.5);
}

TEST_F(ButtonTest, SizeThatFitsCoversContentAndInsets) {
    auto b = addButton(ButtonType::Custom, Rect(0, 0, 1, 1));
    b->setTitle("Title");
    b->setImage(solidImage(0, 16, 24));
    b->setContentEdgeInsets(EdgeInsets(2, 3, 4, 5));
    Size ts = gfx::measureLine("Title", b->titleLabel()->font());
    Size s = b->sizeThatFits(Size());
    // Widths add up, with 3 + 5 = 8 for the side insets. Heights do not, since the parts sit side
    // by side: the taller one counts, plus 2 + 4 = 6.
    EXPECT_NEAR(s.width, 16 + ts.width + 8, 1);
    EXPECT_NEAR(s.height, std::max(24.0, ts.height) + 6, 1);
    auto info = addButton(ButtonType::InfoDark, Rect(50, 50, 0, 0));
    // Given a frame of zero size, an info button takes its own size of 22 by 22.
    EXPECT_EQ(info->frame().size, Size(22, 22));
}

TEST_F(ButtonTest, TapRunsTouchUpInsideButNotWhenDisabled) {
    auto b = addButton(ButtonType::RoundedRect, Rect(60, 60, 200, 44));
    b->setTitle("Retry");
    int taps = 0, downs = 0;
    b->addAction(TouchUpInside, [&] { ++taps; });
    b->addAction(TouchDown, [&] { ++downs; });
    tap(*b);
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(downs, 1);
    b->setEnabled(false);
    tap(*b);
    // The count is still 1 from the first tap, since the disabled button ran no action.
    EXPECT_EQ(taps, 1);
    // A tap on the title label (not interactive) still reaches the button.
    b->setEnabled(true);
    b->layoutIfNeeded();
    screen->tap(ctltest::centreOf(*b->titleLabel()));
    EXPECT_EQ(taps, 2);
}

TEST_F(ButtonTest, StretchableBackgroundKeepsItsCorners) {
    // 9 × 9: red 3-point corners, blue elsewhere.
    gfx::Context ctx = gfx::Context::bitmap(9, 9, 1.0);
    ctx.setFillColor(Color::hex(0x0000ff));
    ctx.fillRect(Rect(0, 0, 9, 9));
    ctx.setFillColor(Color::hex(0xff0000));
    for (Point p : {Point(0, 0), Point(6, 0), Point(0, 6), Point(6, 6)}) ctx.fillRect(Rect(p, Size(3, 3)));
    gfx::Image img = ctx.makeImage();
    auto b = addButton(ButtonType::Custom, Rect(100, 100, 90, 60));
    // Caps of 3 points keep the corners unscaled while the middle stretches. Without them the
    // tenfold width would spread the red corner to x 130, and the sample at x 106 would be red
    // instead of blue.
    b->setBackgroundImage(img, StateNormal, EdgeInsets(3, 3, 3, 3));
    gfx::Image shot = screen->snapshot();
    EXPECT_TRUE(uitest::near(shot.pixelARGB(101, 101), 0xff0000));
    EXPECT_TRUE(uitest::near(shot.pixelARGB(188, 158), 0xff0000));
    EXPECT_TRUE(uitest::near(shot.pixelARGB(106, 101), 0x0000ff));  // stretched edge, not a corner
    EXPECT_TRUE(uitest::near(shot.pixelARGB(145, 130), 0x0000ff));
    // Left and top caps of 4 leave one stretchable point in a 9-point image, so the opposite caps
    // are 9 - 4 - 1 = 4.
    EXPECT_EQ(Button::stretchableCaps(img, 4, 4), EdgeInsets(4, 4, 4, 4));
}

TEST_F(ButtonTest, RoundedRectBezelTurnsTintWhilePressed) {
    auto b = addButton(ButtonType::RoundedRect, Rect(60, 60, 200, 44));
    b->setTitle("OK");
    // The sample lies 10 points in from the left edge at mid-height, on the bezel and clear of the
    // short centred title.
    EXPECT_TRUE(uitest::near(pixel(70, 82), 0xffffff));
    screen->touchDown(ctltest::centreOf(*b));
    EXPECT_TRUE(uitest::near(pixel(70, 82), 0x0066CC, 20));
    screen->touchUp(ctltest::centreOf(*b));
}

TEST_F(ButtonTest, InfoAndContactAddDrawTheirGlyphsInTheTint) {
    auto info = addButton(ButtonType::InfoDark, Rect(20, 20, 22, 22));
    auto add = addButton(ButtonType::ContactAdd, Rect(60, 20, 22, 22));
    gfx::Image shot = screen->snapshot();
    // The glyph is thin with soft edges, so the test uses a wide tolerance and asks only for more
    // than 20 of the 484 pixels.
    EXPECT_GT(countNear(shot, Rect(20, 20, 22, 22), 0x0066CC, 60), 20);
    EXPECT_GT(countNear(shot, Rect(60, 20, 22, 22), 0x0066CC, 60), 20);
    EXPECT_FALSE(info->currentImage().isNull());
    (void)add;
}

TEST_F(ButtonTest, HighlightedImageDarkensUnlessOneIsGiven) {
    auto b = addButton(ButtonType::Custom, Rect(10, 10, 40, 40));
    b->setImage(solidImage(0xffffff, 40, 40));
    screen->touchDown(Point(30, 30));
    EXPECT_FALSE(uitest::near(pixel(30, 30), 0xffffff, 20));
    screen->touchUp(Point(30, 30));
    // With an image of its own for the highlighted state, the button shows it as it is: the
    // pressed pixel must be plain green, within the default tolerance of 8.
    b->setImage(solidImage(0x00ff00, 40, 40), StateHighlighted);
    screen->touchDown(Point(30, 30));
    EXPECT_TRUE(uitest::near(pixel(30, 30), 0x00ff00));
    screen->touchUp(Point(30, 30));
}

namespace {
// Custom drawing: a button that paints itself green, with a red bar while pressed.
class SwatchButton : public Button {
public:
    using Button::Button;
    // The bar is painted after the green fill, which would otherwise cover it. It needs a redraw
    // on every press and release, since the highlighted state is read only while drawing.
    void drawRect(gfx::Context& ctx, const Rect& dirty) override {
        ctx.setFillColor(Color::hex(0x00aa00));
        ctx.fillRect(bounds());
        if (isHighlighted()) {
            ctx.setFillColor(Color::hex(0xff0000));
            ctx.fillRect(Rect(0, 0, bounds().width(), 5));
        }
    }
};
}  // namespace

TEST_F(ButtonTest, SubclassDrawsItsOwnLookPerState) {
    auto b = std::make_shared<SwatchButton>(ButtonType::Custom, Rect(100, 200, 80, 40));
    root->addSubview(b);
    // Two points below the button's top edge at y 200, this pixel falls within the 5-point bar, so
    // it shows the change on press and the return on release.
    EXPECT_TRUE(uitest::near(pixel(140, 202), 0x00aa00));
    screen->touchDown(Point(140, 220));
    EXPECT_TRUE(uitest::near(pixel(140, 202), 0xff0000));
    screen->touchUp(Point(140, 220));
    EXPECT_TRUE(uitest::near(pixel(140, 202), 0x00aa00));
}
