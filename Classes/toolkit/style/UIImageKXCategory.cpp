/*
 * Places, draws and resizes images. Drawing first asks convertRect where the image lands for a
 * content mode, then clips where the mode needs it; the variants with a radius set a rounded clip
 * and hand over to the plain one. Clips and transforms are kept between a save and a restore of
 * the caller's context, so they do not leak into later drawing. Resizing works apart from this, in
 * a bitmap context of its own.
 */
#include "toolkit/style/UIImageKXCategory.h"

#include <cmath>

#include "graphics/Context.h"

using gfx::ContentMode;
using gfx::Rect;

namespace UIImageKXCategory {

namespace {

double rnd(double v) { return gfx::roundHalfAway(v); }
double imageFloor(double v) { return std::floor(v); }

// The origin of an extent centred in another: round(origin + floor(extent/2 − inner/2)).
double centred(double origin, double extent, double inner) { return rnd(origin + imageFloor(extent / 2 - inner / 2)); }

}  // namespace

Rect convertRect(gfx::Size imageSize, const Rect& rect, ContentMode mode) {
    const double x = rect.x(), y = rect.y(), w = rect.width(), h = rect.height();
    const double iw = imageSize.width, ih = imageSize.height;
    if (iw == w && ih == h) return rect;

    if (mode == ContentMode::AspectFit || mode == ContentMode::AspectFill) {
        // The choice follows the image's own shape, not the rectangle's.
        const bool wide = iw > ih;
        // Fit with a wide image and fill with a tall or square one both follow the width; the
        // other two cases follow the height. A 200×100 image in a 100×100 rectangle at (0, 0) is
        // fitted at 100×50 with y 25, and filled at 200×100 with x −50.
        const bool fitWidth = (mode == ContentMode::AspectFit) == wide;
        double nw, nh;
        if (fitWidth) {
            nw = w;
            // An image with no width would divide by zero here, so it gets height 0 instead.
            nh = iw != 0 ? imageFloor(w * ih / iw) : 0;
        } else {
            nh = h;
            nw = ih != 0 ? imageFloor(h * iw / ih) : 0;
        }
        return Rect(centred(x, w, nw), centred(y, h, nh), rnd(nw), rnd(nh));
    }

    // Only the drawn size is rounded up front; the alignment below works from the unrounded size
    // and rounds its own result.
    const double sw = rnd(iw), sh = rnd(ih);
    switch (mode) {
        case ContentMode::Center: return Rect(centred(x, w, iw), centred(y, h, ih), sw, sh);
        case ContentMode::Top: return Rect(centred(x, w, iw), rnd(y), sw, sh);
        // An image taller than the rectangle gets a negative offset: height 80 in 50 starts 30
        // above the top edge, so the bottom edges still meet.
        case ContentMode::Bottom: return Rect(centred(x, w, iw), rnd(y + imageFloor(h - ih)), sw, sh);
        case ContentMode::Left: return Rect(rnd(x), centred(y, h, ih), sw, sh);
        case ContentMode::Right: return Rect(rnd(x + (w - iw)), centred(y, h, ih), sw, sh);
        case ContentMode::TopLeft: return Rect(rnd(x), rnd(y), sw, sh);
        case ContentMode::TopRight: return Rect(rnd(x + (w - iw)), rnd(y), sw, sh);
        case ContentMode::BottomLeft: return Rect(rnd(x), rnd(y + imageFloor(h - ih)), sw, sh);
        case ContentMode::BottomRight: return Rect(rnd(x + (w - iw)), rnd(y + (h - ih)), sw, sh);
        default: return rect;  // scale to fill, redraw
    }
}

Rect convertRect(const gfx::Image& image, const Rect& rect, ContentMode mode) {
    return convertRect(image.size(), rect, mode);
}

void drawInRect(gfx::Context& ctx, const gfx::Image& image, const Rect& rect, ContentMode mode) {
    if (image.isNull()) return;
    if (image.size() == rect.size) {
        ctx.drawImage(image, rect);
        return;
    }
    const Rect drawn = convertRect(image, rect, mode);
    if (mode == ContentMode::AspectFit || mode == ContentMode::AspectFill) {
        ctx.drawImage(image, drawn);
        return;
    }
    // The saver puts back the caller's clip when the function returns; without it the clip to rect
    // would limit whatever is drawn next.
    gfx::ContextSaver saver(ctx);
    ctx.clipToRect(rect);
    ctx.drawImage(image, drawn);
}

void drawInRect(gfx::Context& ctx, const gfx::Image& image, const Rect& rect, double radius) {
    drawInRect(ctx, image, rect, radius, ContentMode::ScaleToFill);
}

void drawInRect(gfx::Context& ctx, const gfx::Image& image, const Rect& rect, double radius, ContentMode mode) {
    // Held until the image is drawn, because the rounded clip must still be in force during the
    // nested call, which may narrow it further with a clip of its own.
    gfx::ContextSaver saver(ctx);
    if (radius != 0) {
        addRoundedRectToPath(ctx, rect, radius);
        ctx.clip();
    }
    drawInRect(ctx, image, rect, mode);
}

void addRoundedRectToPath(gfx::Context& ctx, const Rect& rect, double radius) {
    ctx.beginPath();
    // The translation and scale end with this function, but the path stays for the caller to clip
    // or fill. This relies on points being placed by the transform in force when they are added.
    gfx::ContextSaver saver(ctx);
    ctx.translate(rect.x(), rect.y());
    if (radius == 0) {
        ctx.addRect(Rect(0, 0, rect.width(), rect.height()));
        return;
    }
    // One unit is now one radius, so the arcs below have radius 1. A 100×40 rectangle with radius
    // 10 becomes 10×4 units, and the path starts at (10, 2), the middle of the right edge. Radius
    // 0 has already returned, so the divisions are defined.
    ctx.scaleBy(radius, radius);
    const double W = rect.width() / radius, H = rect.height() / radius;
    ctx.moveTo(W, H / 2);
    ctx.arcToPoint(W, H, W / 2, H, 1);
    ctx.arcToPoint(0, H, 0, H / 2, 1);
    ctx.arcToPoint(0, 0, W / 2, 0, 1);
    ctx.arcToPoint(W, 0, W, H / 2, 1);
    ctx.closePath();
}

gfx::Image transformWidth(const gfx::Image& image, double width, double height, bool rotate) {
    const int w = static_cast<int>(rnd(width)), h = static_cast<int>(rnd(height));
    // Tested after rounding, so a width of 0.4 counts as empty.
    if (image.isNull() || w <= 0 || h <= 0) return gfx::Image();
    // The stored pixels as a bitmap holds them, without their orientation.
    const gfx::Image raw = image.frame(0).withOrientation(gfx::Orientation::Up).withScale(1.0);
    gfx::Context ctx = gfx::Context::bitmap(w, h, 1.0);
    if (!ctx.valid()) return gfx::Image();
    // Bitmap coordinates: origin at the bottom left, y growing upwards.
    ctx.flipVertical(h);
    Rect target(0, 0, w, h);
    if (rotate) {
        switch (image.orientation()) {
            case gfx::Orientation::Down:
                ctx.translate(w, h);
                ctx.rotate(M_PI);
                break;
            case gfx::Orientation::Left:
                // The move brings the turned image back into the bitmap: a point (x, y) lands at
                // (w − y, x). The target has its sides swapped so that the quarter turn fills w×h;
                // for 100×50 it is 50×100, and its far corner lands at (0, 50).
                ctx.translate(w, 0);
                ctx.rotate(M_PI / 2);
                target = Rect(0, 0, h, w);
                break;
            case gfx::Orientation::Right:
                // The opposite quarter turn, taking (x, y) to (y, h − x), hence the move by h
                // along the other axis.
                ctx.translate(0, h);
                ctx.rotate(-M_PI / 2);
                target = Rect(0, 0, h, w);
                break;
            default: break;
        }
    }
    ctx.drawImageFlipped(raw, target);
    return ctx.makeImage();
}

}  // namespace UIImageKXCategory
