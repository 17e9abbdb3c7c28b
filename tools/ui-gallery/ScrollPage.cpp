// Scroll views: a long list of bands scrolled part way (indicator shown), a
// sideways strip of pages, and a picture zoomed in twice.
#include <cmath>

#include "ControlsGallery.h"
#include "Gallery.h"
#include "ui/ScrollView.h"

namespace {

using namespace ui;

// Horizontal bands with their offsets written on them.
class Bands : public View {
public:
    using View::View;
    // Draws just the bands that touch the dirty rectangle. With dirty running from 120 to 260, i
    // starts at 2 and ends at 5, so the bands from 100 to 300 are painted.
    void drawRect(gfx::Context& ctx, const Rect& dirty) override {
        gfx::Font font = gfx::Font::boldSystem(13);
        for (int i = int(dirty.minY() / 50); i * 50 < dirty.maxY(); ++i) {
            Rect r(0, i * 50, bounds().width(), 50);
            ctx.setFillColor(i % 2 ? Color::hex(0xEEF2F7) : Color::white());
            ctx.fillRect(r);
            gfx::TextStyle ts;
            ts.color = Color::hex(0x56606E);
            gfx::drawText(ctx, "y = " + std::to_string(i * 50), r.insetBy(12, 16), font, gfx::LineBreak::TruncateTail,
                          gfx::TextAlign::Left, ts, 1);
        }
    }
};

// A grid with a circle, to see the zoom.
class Grid : public View {
public:
    using View::View;
    void drawRect(gfx::Context& ctx, const Rect&) override {
        Rect b = bounds();
        ctx.setFillColor(Color::hex(0xFDF6E3));
        ctx.fillRect(b);
        ctx.setStrokeColor(Color::hex(0xC0B8A0));
        ctx.setLineWidth(0.5);
        // The limit is inclusive, so a width that is a multiple of 10 also gets a line on its
        // right edge.
        for (double x = 0; x <= b.width(); x += 10) {
            ctx.beginPath();
            ctx.moveTo(x, 0);
            ctx.lineTo(x, b.height());
            ctx.strokePath();
        }
        for (double y = 0; y <= b.height(); y += 10) {
            ctx.beginPath();
            ctx.moveTo(0, y);
            ctx.lineTo(b.width(), y);
            ctx.strokePath();
        }
        ctx.setStrokeColor(Color::hex(0xD33682));
        ctx.setLineWidth(2);
        ctx.beginPath();
        ctx.addEllipse(Rect(b.midX() - 30, b.midY() - 30, 60, 60));
        ctx.strokePath();
    }
};

// Tells the scroll view which of its subviews to scale. The pointer does not own the view, so the
// target has to outlive its use here.
class ZoomHost : public ScrollViewDelegate {
public:
    View* target = nullptr;
    View* viewForZoomingInScrollView(ScrollView&) override { return target; }
};

std::shared_ptr<View> buildScrollPage(Size size) {
    auto page = std::make_shared<gallery::ControllerHost>(Rect(0, 0, size.width, size.height));
    page->setBackgroundColor(Color::hex(0xEFEFF4));
    double w = size.width;
    double h = size.height;
    // The list takes 45 percent of the height in whole points: 480 gives 216.
    double listH = std::floor(h * 0.45);

    page->addSubview(gallery::heading("A LIST SCROLLED TO 300 (INDICATOR SHOWN)", 8, w));
    auto list = std::make_shared<ScrollView>(Rect(16, 30, w - 32, listH));
    list->setBackgroundColor(Color::white());
    auto bands = std::make_shared<Bands>(Rect(0, 0, w - 32, 2000));
    list->addSubview(bands);
    list->setContentSize(Size(w - 32, 2000));
    // Bands are 50 high, so an offset of 300 brings the one labelled "y = 300" to the top.
    list->setContentOffset(Point(0, 300));
    list->flashScrollIndicators();
    page->addSubview(list);

    double y = 30 + listH + 12;
    page->addSubview(gallery::heading("PAGES, ON THE SECOND ONE", y, w));
    double pageW = w - 32;
    auto pager = std::make_shared<ScrollView>(Rect(16, y + 22, pageW, 70));
    pager->setPagingEnabled(true);
    pager->setContentSize(Size(pageW * 3, 70));
    const char* names[] = {"Page 1", "Page 2", "Page 3"};
    Color colors[] = {Color::hex(0x268BD2), Color::hex(0x2AA198), Color::hex(0xB58900)};
    for (int i = 0; i < 3; ++i) {
        // Pages lie side by side in content coordinates, each as wide as the pager, so an offset
        // of i times pageW shows page i exactly.
        auto p = std::make_shared<Label>(names[i], Rect(pageW * i, 0, pageW, 70));
        p->setTextAlignment(TextAlign::Center);
        p->setFont(gfx::Font::boldSystem(20));
        p->setTextColor(Color::white());
        p->setBackgroundColor(colors[i]);
        pager->addSubview(p);
    }
    pager->setContentOffset(Point(pageW, 0));
    page->addSubview(pager);

    y += 22 + 70 + 12;
    page->addSubview(gallery::heading("ZOOMED IN TWICE, CENTRED", y, w));
    // Keeps the zoom area at least 60 high on a short page. With a height of 480, y is 362 here
    // and zh becomes 88.
    double zh = std::max(60.0, h - y - 30);
    auto zoom = std::make_shared<ScrollView>(Rect(16, y + 22, w - 32, zh));
    auto grid = std::make_shared<Grid>(Rect(0, 0, w - 32, zh));
    zoom->addSubview(grid);
    zoom->setContentSize(grid->bounds().size);
    auto host = std::make_shared<ZoomHost>();
    // A raw pointer is enough because the scroll view was given the grid as a subview above.
    host->target = grid.get();
    zoom->setDelegate(host);
    zoom->setMaximumZoomScale(4);
    // The rectangle is the middle half of the grid in both directions, so filling the view with it
    // needs a scale of 2, within the maximum of 4. At a width of 320 it is 144 of 288 points wide.
    // The delegate and the maximum come first because the zoom depends on them.
    zoom->zoomToRect(Rect((w - 32) / 4, zh / 4, (w - 32) / 2, zh / 2), false);
    page->addSubview(zoom);
    // Holds the delegate for as long as the page lives, as the local pointer ends with this
    // function.
    page->keep.push_back(host);
    return page;
}

const bool scrollPageRegistered = gallery::addPage("scroll-views", 40, buildScrollPage);

}  // namespace
