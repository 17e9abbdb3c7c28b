// The look shared by the controls, bars and panels: the system colours, the
// bar heights, and a few drawing helpers (stretchable images, tinted
// template images, the glyphs of the system bar items).
#pragma once

#include "graphics/Color.h"
#include "graphics/Geometry.h"
#include "graphics/Image.h"

namespace gfx {
class Context;
}

namespace ui {

class Window;

namespace style {

// The tint of buttons, selections and links: a blue that reads at least
// 4.5:1 on white and on the light bars.
gfx::Color tint();
// Bars: background, hairline, title ink.
gfx::Color barBackground();
gfx::Color barHairline();
gfx::Color barTitle();
// Grouped backgrounds, disabled ink, destructive red, badge red, switch green.
gfx::Color groupBackground();
gfx::Color disabledInk();
gfx::Color destructive();
gfx::Color badge();
gfx::Color switchOn();
// Panels of alerts, sheets and popovers; the dimming behind them.
gfx::Color panelBackground();
gfx::Color panelSeparator();
gfx::Color panelHighlight();
gfx::Color dimming();

// Whether a colour is dark enough to want white ink on it.
bool isDark(gfx::Color c);

// Bar heights in points: navigation bars and toolbars are 44 high, 32 on a
// phone held sideways; the prompt line adds 30; tab bars are 49.
inline constexpr double kBarHeight = 44;
inline constexpr double kCompactBarHeight = 32;
inline constexpr double kPromptHeight = 30;
inline constexpr double kTabBarHeight = 49;
// The bar height for a window (null: the key window).
double barHeight(const Window* window = nullptr);

// Draws `image` into `rect` stretched by its caps: the corners keep their
// size, the edges stretch along one axis and the middle along both. Zero caps
// stretch the whole image.
void drawStretchable(gfx::Context& ctx, const gfx::Image& image, const gfx::Rect& rect, const gfx::EdgeInsets& caps);

// Fills the image's shape (its alpha) with `color` inside `rect`.
void drawTemplate(gfx::Context& ctx, const gfx::Image& image, const gfx::Rect& rect, gfx::Color color);

// The image darkened as a pressed button shows it.
gfx::Image darkened(const gfx::Image& image, double amount = 0.35);

}  // namespace style
}  // namespace ui
