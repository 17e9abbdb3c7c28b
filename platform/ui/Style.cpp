/*
 * Supplies the fixed colours and bar heights that controls and bars draw with, and paints images
 * stretched, tinted or darkened. The functions keep no state; barHeight() alone looks beyond its
 * arguments, at the key window, when given none. drawStretchable() and darkened() turn a rotated
 * image upright before working on its pixels.
 */
#include "ui/Style.h"

#include <algorithm>
#include <cmath>

#include "graphics/Context.h"
#include "ui/Application.h"
#include "ui/Window.h"

namespace ui::style {

gfx::Color tint() { return gfx::Color::hex(0x0066CC); }
gfx::Color barBackground() { return gfx::Color::hex(0xF7F7F7); }
gfx::Color barHairline() { return gfx::Color::hex(0xB2B2B2); }
gfx::Color barTitle() { return gfx::Color::hex(0x111111); }
gfx::Color groupBackground() { return gfx::Color::hex(0xEFEFF4); }
gfx::Color disabledInk() { return gfx::Color::hex(0xA6A6A6); }
gfx::Color destructive() { return gfx::Color::hex(0xFF3B30); }
gfx::Color badge() { return gfx::Color::hex(0xFF3B30); }
gfx::Color switchOn() { return gfx::Color::hex(0x34C759); }
gfx::Color panelBackground() { return gfx::Color::hex(0xF9F9F9); }
gfx::Color panelSeparator() { return gfx::Color::hex(0xD1D1D6); }
gfx::Color panelHighlight() { return gfx::Color::hex(0xE2E2E6); }
gfx::Color dimming() { return gfx::Color(0, 0, 0, 0.4); }

bool isDark(gfx::Color c) {
    // Weighted brightness of components from 0 to 1: the tint 0x0066CC gives 0.587 * 0.4 + 0.114 *
    // 0.8 = 0.326, so it is dark. A colour with alpha 0.3 or less never counts as dark.
    double lum = 0.299 * c.r + 0.587 * c.g + 0.114 * c.b;
    return c.a > 0.3 && lum < 0.6;
}

double barHeight(const Window* window) {
    if (!window) window = Application::shared().keyWindow();
    if (!window) return kBarHeight;
    bool phone = window->deviceKind() != DeviceKind::Tablet;
    Rect b = window->bounds();
    // Only a window wider than it is high gets the compact bar; a square one keeps 44.
    return phone && b.width() > b.height() ? kCompactBarHeight : kBarHeight;
}

void drawStretchable(gfx::Context& ctx, const gfx::Image& image, const gfx::Rect& rect, const gfx::EdgeInsets& caps) {
    if (image.isNull() || rect.isEmpty()) return;
    Size is = image.size();
    bool noCaps = caps.left <= 0 && caps.right <= 0 && caps.top <= 0 && caps.bottom <= 0;
    if (noCaps || is.isEmpty()) {
        ctx.drawImage(image, rect);
        return;
    }
    gfx::Image up = image.orientation() == gfx::Orientation::Up ? image : image.upright();
    double sc = up.scale();
    // Caps limited to the image and to the target.
    double l = std::clamp(caps.left, 0.0, is.width), r = std::clamp(caps.right, 0.0, is.width - l);
    double t = std::clamp(caps.top, 0.0, is.height), b = std::clamp(caps.bottom, 0.0, is.height - t);
    // Caps too big for the target shrink in proportion: with l = r = 10 and a width of 12, tl =
    // min(10, 12 * 10 / 20) = 6 and tr = min(10, 12 - 6) = 6. The 1e-9 avoids dividing by zero
    // when both caps are 0.
    double tl = std::min(l, rect.width() * l / std::max(1e-9, l + r)), tr = std::min(r, rect.width() - tl);
    double tt = std::min(t, rect.height() * t / std::max(1e-9, t + b)), tb = std::min(b, rect.height() - tt);
    double srcX[4] = {0, l, is.width - r, is.width};
    double srcY[4] = {0, t, is.height - b, is.height};
    double dstX[4] = {rect.x(), rect.x() + tl, rect.maxX() - tr, rect.maxX()};
    double dstY[4] = {rect.y(), rect.y() + tt, rect.maxY() - tb, rect.maxY()};
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            double sw = srcX[col + 1] - srcX[col], sh = srcY[row + 1] - srcY[row];
            double dw = dstX[col + 1] - dstX[col], dh = dstY[row + 1] - dstY[row];
            if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) continue;
            int px = int(std::lround(srcX[col] * sc)), py = int(std::lround(srcY[row] * sc));
            // A slice that would round to no pixels still gets one to stretch.
            int pw = std::max(1, int(std::lround(sw * sc))), ph = std::max(1, int(std::lround(sh * sc)));
            gfx::Image piece = up.cropped(px, py, pw, ph);
            ctx.drawImage(piece, Rect(dstX[col], dstY[row], dw, dh));
        }
    }
}

void drawTemplate(gfx::Context& ctx, const gfx::Image& image, const gfx::Rect& rect, gfx::Color color) {
    if (image.isNull() || rect.isEmpty()) return;
    // Keeps the clip and the fill colour from leaking into the caller's later drawing.
    gfx::ContextSaver saver(ctx);
    ctx.clipToMask(rect, image);
    ctx.setFillColor(color);
    ctx.fillRect(rect);
}

gfx::Image darkened(const gfx::Image& image, double amount) {
    if (image.isNull()) return image;
    gfx::Image up = image.orientation() == gfx::Orientation::Up ? image : image.upright();
    gfx::Context ctx = gfx::Context::bitmap(up.pixelWidth(), up.pixelHeight(), up.scale());
    Rect r(Point(), up.size());
    ctx.drawImage(up, r);
    // SourceAtop keeps the alpha already in the bitmap, so transparent parts stay transparent.
    ctx.setBlendMode(gfx::BlendMode::SourceAtop);
    ctx.setFillColor(gfx::Color(0, 0, 0, amount));
    ctx.fillRect(r);
    return ctx.makeImage();
}

}  // namespace ui::style
