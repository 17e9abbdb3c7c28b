// The toolkit's own images under resources/KXKit.bundle/images/ are drawn here.
//
// The test draws each picture and checks that the file in the resources holds
// the same pixels, so the files never drift from the code that makes them.
// To write (or rewrite) the files after changing a drawing:
//
//     ZB_WRITE_KXKIT_IMAGES=1 test_toolkit_style --gtest_filter='KXKitImages.*'
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "graphics/Context.h"
#include "graphics/Image.h"
#include "graphics/Resources.h"
#include "support/TestSupport.h"
#include "toolkit/loading/KXURLCache.h"

using gfx::Color;
using gfx::Context;

namespace {

// A triangle pointing left (or right) filling a box, with a soft dark outline
// so that it reads on light and dark bars alike.
void arrowGlyph(Context& ctx, double w, double h, bool right, Color fill, double inset) {
    const double x0 = inset, x1 = w - inset, y0 = inset, y1 = h - inset;
    ctx.beginPath();
    if (right) {
        ctx.moveTo(x0, y0);
        ctx.lineTo(x1, h / 2);
        ctx.lineTo(x0, y1);
    } else {
        ctx.moveTo(x1, y0);
        ctx.lineTo(x0, h / 2);
        ctx.lineTo(x1, y1);
    }
    ctx.closePath();
    ctx.setShadow(gfx::Size(0, -1), 0, Color(0, 0, 0, 0.35));
    ctx.setFillColor(fill);
    ctx.fillPath();
    ctx.clearShadow();
}

// A rounded chevron stroke, for the tab strip's overflow marks.
void chevron(Context& ctx, double w, double h, bool right) {
    ctx.beginPath();
    const double a = 3, b = w - 3;
    if (right) {
        ctx.moveTo(a, 3);
        ctx.lineTo(b, h / 2);
        ctx.lineTo(a, h - 3);
    } else {
        ctx.moveTo(b, 3);
        ctx.lineTo(a, h / 2);
        ctx.lineTo(b, h - 3);
    }
    ctx.setLineWidth(2.5);
    ctx.setLineCap(gfx::LineCap::Round);
    ctx.setLineJoin(gfx::LineJoin::Round);
    ctx.setStrokeColor(Color(0.35, 0.35, 0.35, 0.9));
    ctx.strokePath();
}

// The picture shown while a photo loads: a pale frame with hills and a sun.
void photoPlaceholder(Context& ctx, double w, double h) {
    ctx.setFillColor(Color(0.87, 0.87, 0.87));
    ctx.fillRect(gfx::Rect(0, 0, w, h));
    ctx.setStrokeColor(Color(0.7, 0.7, 0.7));
    ctx.setLineWidth(2);
    ctx.strokeRect(gfx::Rect(1, 1, w - 2, h - 2));
    ctx.setFillColor(Color(0.72, 0.72, 0.72));
    ctx.fillEllipse(gfx::Rect(w * 0.62, h * 0.18, w * 0.16, w * 0.16));
    ctx.beginPath();
    ctx.moveTo(w * 0.12, h * 0.82);
    ctx.lineTo(w * 0.38, h * 0.42);
    ctx.lineTo(w * 0.55, h * 0.66);
    ctx.lineTo(w * 0.68, h * 0.52);
    ctx.lineTo(w * 0.88, h * 0.82);
    ctx.closePath();
    ctx.fillPath();
}

struct Picture {
    std::string name;
    int width, height;
    std::function<void(Context&, double, double)> draw;
};

std::vector<Picture> pictures() {
    const Color white(1, 1, 1);
    return {
        {"backIcon.png", 20, 20, [=](Context& c, double w, double h) { arrowGlyph(c, w, h, false, white, 3); }},
        {"forwardIcon.png", 20, 20, [=](Context& c, double w, double h) { arrowGlyph(c, w, h, true, white, 3); }},
        {"previousIcon.png", 24, 24, [=](Context& c, double w, double h) { arrowGlyph(c, w, h, false, white, 4); }},
        {"nextIcon.png", 24, 24, [=](Context& c, double w, double h) { arrowGlyph(c, w, h, true, white, 4); }},
        {"overflowLeft.png", 12, 20, [](Context& c, double w, double h) { chevron(c, w, h, false); }},
        {"overflowRight.png", 12, 20, [](Context& c, double w, double h) { chevron(c, w, h, true); }},
        {"photoDefault.png", 100, 75, [](Context& c, double w, double h) { photoPlaceholder(c, w, h); }},
    };
}

gfx::Image render(const Picture& p) {
    Context ctx = Context::bitmap(p.width, p.height, 1.0);
    p.draw(ctx, p.width, p.height);
    return ctx.makeImage();
}

std::string imagesFolder() { return testsupport::sourceDir() + "/resources/KXKit.bundle/images"; }

TEST(KXKitImages, FilesMatchTheirDrawings) {
    const bool write = std::getenv("ZB_WRITE_KXKIT_IMAGES") != nullptr;
    for (const Picture& p : pictures()) {
        SCOPED_TRACE(p.name);
        gfx::Image drawn = render(p);
        ASSERT_FALSE(drawn.isNull());
        const std::string path = imagesFolder() + "/" + p.name;
        if (write) {
            auto png = drawn.encodePNG();
            ASSERT_TRUE(png.ok());
            std::filesystem::create_directories(imagesFolder());
            std::ofstream(path, std::ios::binary) << *png;
        }
        auto stored = gfx::Image::load(path);
        ASSERT_TRUE(stored.ok()) << path << ": " << stored.error().describe();
        ASSERT_EQ(stored->pixelWidth(), p.width);
        ASSERT_EQ(stored->pixelHeight(), p.height);
        int worst = 0;
        for (int y = 0; y < p.height; ++y) {
            for (int x = 0; x < p.width; ++x) {
                uint32_t a = drawn.pixelARGB(x, y), b = stored->pixelARGB(x, y);
                for (int shift = 0; shift < 32; shift += 8) {
                    int d = std::abs(int((a >> shift) & 0xff) - int((b >> shift) & 0xff));
                    // Colour of fully transparent pixels does not matter.
                    if (shift < 24 && (a >> 24) == 0 && (b >> 24) == 0) d = 0;
                    worst = std::max(worst, d);
                }
            }
        }
        EXPECT_LE(worst, 2) << "redraw the file with ZB_WRITE_KXKIT_IMAGES=1";
    }
}

TEST(KXKitImages, DrawingsHaveContent) {
    for (const Picture& p : pictures()) {
        gfx::Image img = render(p);
        int opaque = 0;
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x) opaque += (img.pixelARGB(x, y) >> 24) > 128;
        EXPECT_GT(opaque, p.width * p.height / 10) << p.name;
    }
    // The arrows point where their names say: the wide end of a left arrow is on the right.
    gfx::Image back = render(pictures()[0]);
    EXPECT_GT(back.pixelARGB(15, 4) >> 24, 128u);
    EXPECT_EQ(back.pixelARGB(4, 4) >> 24, 0u);
}

TEST(KXKitImages, ReachableThroughTheURLCache) {
    const std::string saved = gfx::Resources::root();
    gfx::Resources::setRoot(testsupport::sourceDir() + "/resources");
    KXURLCache cache("KXKitImagesTest");
    for (const Picture& p : pictures()) {
        gfx::Image img = cache.imageForURL("bundle://KXKit.bundle/images/" + p.name);
        EXPECT_FALSE(img.isNull()) << p.name;
        EXPECT_EQ(img.size(), gfx::Size(p.width, p.height)) << p.name;
    }
    gfx::Resources::setRoot(saved);
}

}  // namespace
