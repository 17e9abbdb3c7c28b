// The toolkit's paged picture scroller: a wide picture fitted to the width,
// the scroller dragged part-way to the next (tall) picture, and a picture
// zoomed in by a double tap.
#include <memory>
#include <vector>

#include "Gallery.h"
#include "graphics/Context.h"
#include "graphics/Font.h"
#include "graphics/Text.h"
#include "toolkit/navigation/KXScrollView.h"

namespace {

// A picture drawn in place of a photo: a colour, a frame and its number.
class SamplePicture : public ui::View {
public:
    SamplePicture(ui::Color colour, int number) : colour_(colour), number_(number) {}
    void drawRect(gfx::Context& ctx, const ui::Rect&) override {
        ctx.setFillColor(colour_);
        ctx.fillRect(bounds());

        // A grid and a centre mark, so that a zoom shows.
        ctx.setStrokeColor(ui::Color(1, 1, 1, 0.35));
        ctx.setLineWidth(1);
        // Drawn in proportion to the page, like a picture scaled to its frame.
        const double step = bounds().width() / 15, mark = bounds().width() / 25;
        for (double x = step; x < bounds().width(); x += step) ctx.strokeRect(ui::Rect(x, 0, 0.01, bounds().height()));
        for (double y = step; y < bounds().height(); y += step) ctx.strokeRect(ui::Rect(0, y, bounds().width(), 0.01));
        ctx.setFillColor(ui::Color(1, 0.85, 0.2));
        ctx.fillRect(ui::Rect(bounds().midX() - mark / 2, bounds().midY() - mark / 2, mark, mark));
        ctx.setStrokeColor(ui::Color::white());
        ctx.setLineWidth(4);
        ctx.strokeRect(bounds().insetBy(6, 6));
        gfx::TextStyle style;
        style.color = ui::Color::white();
        gfx::drawText(ctx, std::to_string(number_), ui::Point(16, 12), gfx::Font::boldSystem(28), style);
    }

private:
    ui::Color colour_;
    int number_;
};

class SamplePhotos : public KXScrollViewDataSource, public KXScrollViewDelegate {
public:
    int numberOfPagesInScrollView(KXScrollView&) override { return 3; }
    ui::ViewPtr scrollViewPageAtIndex(KXScrollView&, int index) override {
        static const ui::Color colours[] = {ui::Color(0.2, 0.45, 0.7), ui::Color(0.7, 0.35, 0.2),
                                            ui::Color(0.25, 0.55, 0.3)};
        return std::make_shared<SamplePicture>(colours[index % 3], index + 1);
    }
    std::optional<ui::Size> scrollViewSizeOfPageAtIndex(KXScrollView&, int index) override {
        return index == 1 ? ui::Size(300, 260) : ui::Size(400, 180);
    }
    void scrollViewDidMoveToPageAtIndex(KXScrollView&, int) override {}
};

std::shared_ptr<ui::View> buildPhotosPage(ui::Size size) {
    static const auto photos = std::make_shared<SamplePhotos>();
    auto page = std::make_shared<ui::View>(ui::Rect(0, 0, size.width, size.height));
    page->setBackgroundColor(ui::Color(0.15, 0.15, 0.15));
    const double w = size.width - 20, h = (size.height - 60) / 3;
    // At rest, dragged towards the next picture, and zoomed in on a corner
    // at its centre as a double tap there does (2.5 times).
    for (int i = 0; i < 3; ++i) {
        auto scroller = ui::View::make<KXScrollView>(ui::Rect(10, 15 + i * (h + 15), w, h));
        scroller->setBackgroundColor(ui::Color::black());
        scroller->setDelegate(photos);
        scroller->setDataSource(photos);
        page->addSubview(scroller);
        scroller->layoutIfNeeded();
        if (i == 1) scroller->setPageEdges({0, -w * 0.6, 0, -w * 0.6});
        if (i == 2) {
            const double k = 0.75 * w, cx = 0.0, cy = 0.0, r = h / w;
            scroller->setPageEdges({r * (cy - k), cx - k, r * (cy + k), cx + k});
        }
    }
    return page;
}

const bool photosPageRegistered = gallery::addPage("toolkit-photo-scroller", 73, buildPhotosPage);

}  // namespace
