#include "services/UIImageZubrik.h"

#include <cmath>

#include "graphics/Context.h"
#include "graphics/Resources.h"

namespace UIImageZubrik {

gfx::Image imageMaxSaveSize(const gfx::Image& image, double size) {
    if (image.isNull() || !(size > 0) || !std::isfinite(size)) return {};
    // The stored data's proportions decide the target size: those of the
    // picture's file when it was decoded smaller (no rounding of its pixels).
    const double w = image.sourcePixelWidth(), h = image.sourcePixelHeight();
    const double ratio = w / h;
    double W, H;
    if (ratio > 1) {
        W = size;
        H = size / ratio;
    } else {
        W = size * ratio;
        H = size;
    }
    const gfx::Orientation o = image.orientation();
    const bool upOrDown = o == gfx::Orientation::Up || o == gfx::Orientation::Down;
    const int bw = int(upOrDown ? W : H), bh = int(upOrDown ? H : W);
    if (bw <= 0 || bh <= 0) return {};
    gfx::Context ctx = gfx::Context::bitmap(bw, bh, 1.0);
    if (!ctx.valid()) return {};
    // Drawn as a bitmap with its origin at the bottom left, turned by the
    // orientation so that the picture comes out upright.
    ctx.flipVertical(bh);
    switch (o) {
        case gfx::Orientation::Down:
            ctx.translate(W, H);
            ctx.rotate(-M_PI);
            break;
        case gfx::Orientation::Left:
            ctx.rotate(M_PI / 2);
            ctx.translate(0, -H);
            break;
        case gfx::Orientation::Right:
            ctx.rotate(3 * M_PI / 2);
            ctx.translate(-W, 0);
            break;
        default: break;
    }
    ctx.drawImageFlipped(image.withOrientation(gfx::Orientation::Up),
                         gfx::Rect(0, 0, std::round(W), std::round(H)));
    return ctx.makeImage();
}

gfx::Image getImageWithFileNameAndExtention(const std::string& fileName, const std::string& extension) {
    if (fileName.empty()) return {};
    if (extension == "png") {
        auto named = gfx::Image::named(fileName);
        return named.ok() ? *named : gfx::Image();
    }
    std::string file = extension.empty() ? fileName : fileName + "." + extension;
    auto path = gfx::Resources::resolveInside(gfx::Resources::root(), file);
    if (!path.ok()) return {};
    auto img = gfx::Image::load(*path);
    return img.ok() ? *img : gfx::Image();
}

}  // namespace UIImageZubrik
