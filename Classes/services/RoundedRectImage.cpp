/*
 * Draws a picture into a fresh bitmap through a clip path, so that the parts outside the rounded
 * corners stay unpainted. The four public creators differ only in the corner mask they hand to
 * make, which sets up the bitmap, clips and then draws. Nothing is kept between calls, and a null
 * image comes back when the input or the bitmap cannot be used.
 */
#include "services/RoundedRectImage.h"

#include <algorithm>
#include <cmath>

void RoundedRectImage::addRoundedRectToPath(gfx::Context& ctx, const gfx::Rect& rect, double radius,
                                            unsigned corners) {
    gfx::Rect r = rect.standardized();
    // The radius is held between 0 and half of each side, so that neighbouring arcs cannot
    // overlap: radius 10 on a 16 x 40 rectangle becomes 8.
    double rad = std::min({std::max(radius, 0.0), r.width() / 2, r.height() / 2});
    auto radiusOf = [&](unsigned c) { return (corners & c) ? rad : 0.0; };
    ctx.moveTo(r.minX(), r.midY());
    ctx.arcToPoint(r.minX(), r.maxY(), r.midX(), r.maxY(), radiusOf(TopLeft));
    ctx.arcToPoint(r.maxX(), r.maxY(), r.maxX(), r.midY(), radiusOf(TopRight));
    ctx.arcToPoint(r.maxX(), r.minY(), r.midX(), r.minY(), radiusOf(BottomRight));
    ctx.arcToPoint(r.minX(), r.minY(), r.minX(), r.midY(), radiusOf(BottomLeft));
    ctx.closePath();
}

gfx::Image RoundedRectImage::make(const gfx::Image& image, gfx::Size size, unsigned corners) {
    // The negated form also refuses NaN, for which both comparisons are false.
    if (image.isNull() || !(size.width >= 1) || !(size.height >= 1)) return {};
    const int w = int(std::round(size.width)), h = int(std::round(size.height));
    gfx::Context ctx = gfx::Context::bitmap(w, h, 1.0);
    if (!ctx.valid()) return {};
    ctx.flipVertical(h);
    gfx::Rect all(0, 0, w, h);
    ctx.beginPath();
    addRoundedRectToPath(ctx, all, kRadius, corners);
    ctx.clip();
    ctx.drawImageFlipped(image, all);
    return ctx.makeImage();
}

gfx::Image RoundedRectImage::createRoundedRectImage(const gfx::Image& image, gfx::Size size) {
    return make(image, size, TopLeft);
}
gfx::Image RoundedRectImage::createSingleRoundedRectImage(const gfx::Image& image, gfx::Size size) {
    return make(image, size, BottomLeft);
}
gfx::Image RoundedRectImage::createDoubleRoundedRectImage(const gfx::Image& image, gfx::Size size) {
    return make(image, size, TopLeft | BottomRight);
}
gfx::Image RoundedRectImage::createFourRoundedRectImage(const gfx::Image& image, gfx::Size size) {
    return make(image, size, AllCorners);
}
