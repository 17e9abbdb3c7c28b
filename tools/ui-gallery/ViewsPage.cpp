// The first page: plain views with colours, alpha, corner radii, borders,
// clipping, rotation and scale, a spinning view, and text drawn through gfx.
#include <cmath>

#include "Gallery.h"
#include "graphics/Context.h"
#include "graphics/Font.h"
#include "graphics/Text.h"

namespace {

using ui::Color;
using ui::Rect;
using ui::View;

// Shows what a plain view can do without the toolkit's styles: one panel draws its own text, and
// the rest are coloured boxes with view properties set on them. The builder places the boxes at
// fixed coordinates in three bands, at y 100, 210 and 330, under a text panel as wide as the page.
// Subviews added later lie over earlier ones, which the overlapping pair relies on.
class TextPanel : public View {
public:
    TextPanel(const Rect& frame, std::string text) : View(frame), text_(std::move(text)) {
        // drawRect wraps the text to the current width, so a resized panel has to be drawn again;
        // scaling the old picture would distort the letters.
        setContentMode(ui::ContentMode::Redraw);
    }
    void drawRect(gfx::Context& ctx, const Rect&) override {
        gfx::Font title = gfx::Font::boldSystem(17);
        gfx::drawText(ctx, "Views", ui::Point(10, 8), title, gfx::TextStyle{Color::grey(0.1)});
        gfx::drawText(ctx, text_, Rect(10, 34, bounds().width() - 20, bounds().height() - 40),
                      gfx::Font::system(13), gfx::LineBreak::WordWrap, gfx::TextAlign::Left,
                      gfx::TextStyle{Color::grey(0.3)});
    }

private:
    std::string text_;
};

std::shared_ptr<View> box(Rect frame, Color c) {
    auto v = std::make_shared<View>(frame);
    v->setBackgroundColor(c);
    return v;
}

std::shared_ptr<View> buildViewsPage(ui::Size size) {
    auto page = std::make_shared<View>(Rect(0, 0, size.width, size.height));
    page->setBackgroundColor(Color::grey(0.95));

    auto text = std::make_shared<TextPanel>(
        Rect(0, 0, size.width, 90),
        "Colours, alpha, rounded corners, borders, clipping, transforms and a spinning view. "
        "Text here is drawn with gfx in drawRect.");
    text->setAutoresizingMask(ui::FlexibleWidth);
    page->addSubview(text);

    double y = 100;
    page->addSubview(box(Rect(10, y, 90, 60), Color::hex(0xd9534f)));
    // Covers the red box's lower right part, from (60, 130) to (100, 160), where the red shows
    // through at half alpha.
    auto half = box(Rect(60, y + 30, 90, 60), Color::hex(0x337ab7));
    half->setAlpha(0.5);
    page->addSubview(half);

    auto rounded = box(Rect(170, y, 130, 80), Color::hex(0x5cb85c));
    rounded->setCornerRadius(16);
    rounded->setBorderWidth(3);
    rounded->setBorderColor(Color::hex(0x2d6a2d));
    page->addSubview(rounded);

    y += 110;
    auto clip = box(Rect(10, y, 120, 90), Color::hex(0xf0ad4e));
    clip->setClipsToBounds(true);
    clip->setCornerRadius(10);
    // Reaches 30 past the parent's right and bottom edges (70 + 80 against 120, 40 + 80 against
    // 90), so clipping leaves at most 50 by 50 of it.
    clip->addSubview(box(Rect(70, 40, 80, 80), Color::hex(0x8e44ad)));
    page->addSubview(clip);

    auto turned = box(Rect(170, y + 15, 110, 50), Color::hex(0x16a085));
    // An eighth of pi is 22.5 degrees. The scale is the same in both directions, so its order with
    // the rotation makes no difference.
    turned->setTransform(ui::AffineTransform::rotation(M_PI / 8).scaled(1.1, 1.1));
    turned->addSubview(box(Rect(5, 5, 20, 20), Color::white()));
    page->addSubview(turned);

    y += 120;
    auto spinner = box(Rect(20, y, 50, 50), Color::hex(0x34495e));
    spinner->setCornerRadius(6);
    spinner->addSubview(box(Rect(20, 2, 10, 14), Color::white()));
    ui::BasicAnimation spin;
    spin.value = ui::AnimatedValue::Rotation;
    spin.from = 0;
    // A full turn ends at the angle it began with, so a repeat starts without a jump.
    spin.to = 2 * M_PI;
    spin.duration = 1.2;
    spin.repeatCount = -1;
    spinner->addAnimation("spin", spin);
    page->addSubview(spinner);

    for (int i = 0; i < 6; ++i) {
        // Hues go from 0 to 300 in steps of 60, and a radius of half the side makes each swatch a
        // circle.
        auto swatch = box(Rect(90 + i * 36, y + 8, 30, 30), Color::fromHSV(i * 60.0, 0.7, 0.9));
        swatch->setCornerRadius(15);
        page->addSubview(swatch);
    }
    return page;
}

const bool viewsPageRegistered = gallery::addPage("views", 0, buildViewsPage);

}  // namespace
