#include "shell/WindowIcon.h"

#include <algorithm>

#include "graphics/Context.h"

namespace shell {

namespace {

// A speech bubble in a unit square: a rounded body with a tail at the
// bottom on the left (or, mirrored, on the right).
void addBubble(gfx::Context& ctx, const gfx::Rect& body, bool tailLeft) {
    ctx.addRoundedRect(body, body.height() * 0.3);
    const double base = body.maxY() - 0.5;
    const double x = tailLeft ? body.minX() + body.width() * 0.22 : body.maxX() - body.width() * 0.22;
    const double dir = tailLeft ? -1 : 1;
    ctx.moveTo(x - dir * body.width() * 0.08, base);
    ctx.lineTo(x + dir * body.width() * 0.12, base);
    ctx.lineTo(x + dir * body.width() * 0.02, body.maxY() + body.height() * 0.28);
    ctx.closePath();
}

}  // namespace

gfx::Image windowIcon(int pixels) {
    const int side = std::clamp(pixels, 16, 1024);
    // Drawn on a 64-point square, scaled to the pixels asked for.
    constexpr double kUnit = 64;
    gfx::Context ctx = gfx::Context::bitmap(side, side, side / kUnit);
    const gfx::Rect tile(2, 2, 60, 60);
    ctx.save();
    ctx.beginPath();
    ctx.addRoundedRect(tile, 13);
    ctx.clip();
    ctx.drawLinearGradient(gfx::Gradient({gfx::Color::hex(0x3d7fd9), gfx::Color::hex(0x1f4fa0)}), gfx::Point(0, 2),
                           gfx::Point(0, 62));
    ctx.restore();
    // The answer behind, the post in front.
    ctx.beginPath();
    addBubble(ctx, gfx::Rect(22, 14, 32, 22), false);
    ctx.setFillColor(gfx::Color::hex(0xaecbf2));
    ctx.fillPath();
    ctx.beginPath();
    addBubble(ctx, gfx::Rect(10, 24, 34, 24), true);
    ctx.setFillColor(gfx::Color::white());
    ctx.fillPath();
    // Three lines of text in the post.
    ctx.setFillColor(gfx::Color::hex(0x1f4fa0));
    for (int i = 0; i < 3; ++i) ctx.fillRect(gfx::Rect(16, 30 + i * 5.5, i == 2 ? 14 : 22, 2.5));
    return ctx.makeImage();
}

}  // namespace shell
