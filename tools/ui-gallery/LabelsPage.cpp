// Labels (fonts, colours, shadow, alignment, lines, truncation, shrinking)
// and image views.
#include "ControlsGallery.h"
#include "Gallery.h"
#include "graphics/Resources.h"
#include "ui/ImageView.h"
#include "ui/Label.h"

namespace {

using namespace ui;

// Builds a sample page that sets the text options of labels and the content modes of image views
// side by side. label() gives the common look, 15 point dark text on white, and the page builder
// then overrides what a sample is about, so its setters must come after that call. One running y
// places the sections from top to bottom, and each block has to move it past its own height. The
// image views at the end share one gradient picture, so only the mode differs between them. The
// page is registered by a static at the end.
std::shared_ptr<Label> label(const std::string& text, Rect frame) {
    auto l = std::make_shared<Label>(text, frame);
    l->setFont(gfx::Font::system(15));
    l->setTextColor(Color::hex(0x111111));
    l->setBackgroundColor(Color::white());
    return l;
}

// The gradient runs from the top left corner to the bottom right, so stretching and cropping can
// both be seen in the result.
gfx::Image gradientImage(Size size, Color a, Color b) {
    gfx::Context c = gfx::Context::bitmap(size, gfx::screenScale());
    gfx::Gradient g({a, b});
    c.drawLinearGradient(g, Point(0, 0), Point(size.width, size.height));
    return c.makeImage();
}

std::shared_ptr<View> buildLabelsPage(Size size) {
    auto page = std::make_shared<View>(Rect(0, 0, size.width, size.height));
    page->setBackgroundColor(style::groupBackground());
    // lw is the width between margins of 16 points: 288 on a 320 point page.
    double w = size.width, y = 10, lw = w - 32;
    const std::string longText = "Trip report: coast to coast on a 1987 touring bike, with photos";

    page->addSubview(gallery::heading("TRUNCATION: TAIL, MIDDLE, HEAD", y, w));
    y += 22;
    // The text is the same in all three and has to be wider than lw, or nothing would be cut. Each
    // step of 27 is the label's 24 plus a gap of 3.
    for (LineBreak mode : {LineBreak::TruncateTail, LineBreak::TruncateMiddle, LineBreak::TruncateHead}) {
        auto l = label(longText, Rect(16, y, lw, 24));
        l->setLineBreakMode(mode);
        page->addSubview(l);
        y += 27;
    }
    y += 6;
    page->addSubview(gallery::heading("WRAPPED ON THREE LINES, CENTRED", y, w));
    y += 22;
    // The longer text needs several lines; 60 points give each of the three 20 points for a 15
    // point font.
    auto wrapped = label(longText + ". Day one begins in the rain.", Rect(16, y, lw, 60));
    wrapped->setNumberOfLines(3);
    wrapped->setLineBreakMode(LineBreak::WordWrap);
    wrapped->setTextAlignment(TextAlign::Center);
    page->addSubview(wrapped);
    y += 68;
    page->addSubview(gallery::heading("SHRINK TO FIT, SHADOW, HIGHLIGHTED", y, w));
    y += 22;
    // The narrow frame and the bold 17 point font, which replaces the one from label(), make the
    // text too wide, so it has to shrink, though not below 9 points.
    auto shrink = label("A long title shrunk to fit its width", Rect(16, y, 170, 26));
    shrink->setFont(gfx::Font::boldSystem(17));
    shrink->setAdjustsFontSizeToFitWidth(true);
    shrink->setMinimumFontSize(9);
    page->addSubview(shrink);
    // Made without label(), as its font and colours are all different. It ends at 196 + (w - 212)
    // = w - 16, and being 30 high from y - 2 it is centred on y + 13 like the label to its left.
    auto shadow = std::make_shared<Label>("Offline", Rect(196, y - 2, w - 212, 30));
    shadow->setFont(gfx::Font::boldSystem(15));
    shadow->setTextColor(Color::white());
    shadow->setShadowColor(Color(0, 0, 0, 0.5));
    shadow->setShadowOffset(Size(0, 1));
    shadow->setTextAlignment(TextAlign::Center);
    shadow->setBackgroundColor(Color::hex(0x5A6B7F));
    page->addSubview(shadow);
    y += 32;
    auto hl = label("Selected row text", Rect(16, y, lw, 26));
    hl->setHighlightedTextColor(Color::white());
    hl->setBackgroundColor(style::tint());
    // Highlighting switches to the white text colour set above; without it the dark text would
    // stand on the tint.
    hl->setHighlighted(true);
    page->addSubview(hl);
    y += 36;

    page->addSubview(gallery::heading("IMAGE VIEWS: FILL, FIT, CENTRE", y, w));
    y += 22;
    // Wider and lower than the 88 by 70 views, so the modes give different results: filling
    // distorts it, fitting shrinks it to about 88 by 41, and centring cuts 21 points off each
    // side.
    gfx::Image img = gradientImage(Size(130, 60), Color::hex(0xFF9500), Color::hex(0xFF2D55));
    double x = 16;
    for (ContentMode mode : {ContentMode::ScaleToFill, ContentMode::AspectFit, ContentMode::Center}) {
        auto iv = std::make_shared<ImageView>(Rect(x, y, 88, 70));
        iv->setImage(img);
        iv->setContentMode(mode);
        iv->setBackgroundColor(Color::white());
        // Needed for the centred picture, which is 42 points wider than its view, and for the
        // rounded corners.
        iv->setClipsToBounds(true);
        iv->setCornerRadius(6);
        page->addSubview(iv);
        // 88 points and a gap of 10; the third view ends at 300, inside a 320 point page.
        x += 98;
    }
    return page;
}

const bool labelsPageRegistered = gallery::addPage("labels", 11, buildLabelsPage);

}  // namespace
