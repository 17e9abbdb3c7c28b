/*
 * Paints a bar and lays out a row of items on it. The colour setters only store state and mark the
 * view; layoutSubviews later hands the items their ink and drawRect fills the bar, both working
 * from the same style and tint. The item list changes in setItems alone, which replaceItemWithTag
 * also goes through.
 */
#include "ui/Toolbar.h"

#include <algorithm>

#include "graphics/Context.h"
#include "ui/BarInternal.h"
#include "ui/Style.h"

namespace ui {

namespace {
constexpr double kToolbarEdge = 6;
}

Color barColor(BarStyle style, const std::optional<Color>& tint) {
    if (tint) return *tint;
    if (style == BarStyle::Default) return style::barBackground();
    return Color::hex(0x1C1C1E);
}

// Ink follows the resulting bar colour, not the style: a dark tint gives white even on a Default
// bar.
Color barItemInk(BarStyle style, const std::optional<Color>& tint) {
    Color bar = barColor(style, tint);
    if (style::isDark(bar)) return Color::white();
    if (tint) return Color::hex(0x111111);
    return style::tint();
}

Toolbar::Toolbar(const Rect& frame) : View(frame), buttons_(std::make_unique<BarButtons>()) {
    setContentMode(ContentMode::Redraw);
    if (frame.size == Size()) setSize(Size(320, style::kBarHeight));
}

Toolbar::~Toolbar() {
    if (buttons_) buttons_->clear(*this);
}

void Toolbar::setItems(std::vector<BarButtonItemPtr> items, bool animated) {
    // Nulls go first, since the loops here and in the tag lookups dereference every item.
    items.erase(std::remove(items.begin(), items.end(), nullptr), items.end());
    for (const auto& old : items_) {
        bool kept = std::find(items.begin(), items.end(), old) != items.end();
        if (kept) continue;
        // A custom view that has since moved to another superview is left there.
        if (old->customView() && old->customView()->superview() == this) old->customView()->removeFromSuperview();
        old->detach(this);
    }
    items_ = std::move(items);
    buttons_->prune(*this, items_);
    setNeedsLayout();
    if (animated) {
        // The new row fades in.
        setAlpha(0.4);
        View::animate(0.2, [this] { setAlpha(1); });
    }
}

BarButtonItemPtr Toolbar::itemWithTag(int tag) const {
    for (const auto& i : items_) {
        if (i->tag() == tag) return i;
    }
    return nullptr;
}

void Toolbar::replaceItemWithTag(int tag, BarButtonItemPtr item) {
    if (!item) return;
    // Edits a copy: setItems must still find the old item in items_ to detach it.
    auto list = items_;
    for (auto& i : list) {
        if (i->tag() == tag) {
            i = std::move(item);
            setItems(std::move(list));
            return;
        }
    }
}

void Toolbar::setBarStyle(BarStyle style) {
    style_ = style;
    if (style == BarStyle::BlackTranslucent) translucent_ = true;
    setNeedsDisplay();
    // The ink reaches the items only through layoutSubviews, so a colour change needs layout as
    // well as drawing.
    setNeedsLayout();
}

void Toolbar::setTintColor(std::optional<Color> color) {
    tint_ = color;
    setNeedsDisplay();
    setNeedsLayout();
}

void Toolbar::setTranslucent(bool on) {
    translucent_ = on;
    setNeedsDisplay();
}

Color Toolbar::itemInk() const { return barItemInk(style_, tint_); }

Size Toolbar::sizeThatFits(Size size) const {
    return Size(size.width > 0 ? size.width : 320, style::barHeight(window()));
}

void Toolbar::layoutSubviews() {
    Rect b = bounds();
    // A 320 wide bar gives its items 308, starting at 6; below 12 the width stops at zero.
    layoutBarItems(*this, *buttons_, items_, Rect(b.x() + kToolbarEdge, b.y(), std::max(0.0, b.width() - 2 * kToolbarEdge),
                                                  b.height()),
                   itemInk());
}

void Toolbar::drawRect(gfx::Context& ctx, const Rect&) {
    Rect b = bounds();
    Color c = barColor(style_, tint_);
    // Scales the tint's own alpha: 0.5 becomes 0.46.
    if (translucent_) c = c.withAlpha(c.a * 0.92);
    ctx.setFillColor(c);
    ctx.fillRect(b);
    ctx.setFillColor(style::isDark(c) ? Color(0, 0, 0, 0.6) : style::barHairline());
    ctx.fillRect(Rect(b.x(), b.y(), b.width(), 0.5));
}

}  // namespace ui
