/*
 * Draws twelve fading spokes around the view's centre from a step counter that a repeating timer
 * advances. Starting, stopping and moving between windows all go through updateTimer, which
 * creates or cancels the timer, so it runs only while the view is animating in a window. Drawing
 * reads nothing but fields and bounds, so a change of colour, style or step is followed by a
 * redraw request.
 */
#include "ui/ActivityIndicatorView.h"

#include <algorithm>
#include <cmath>

#include "graphics/Context.h"

namespace ui {

ActivityIndicatorView::ActivityIndicatorView(ActivityIndicatorStyle style)
    : ActivityIndicatorView(style, Rect(Point(), sizeForStyle(style))) {}

ActivityIndicatorView::ActivityIndicatorView(ActivityIndicatorStyle style, const Rect& frame)
    : View(frame), style_(style) {
    setContentMode(ContentMode::Redraw);
    setUserInteractionEnabled(false);
    // Matches the initial state: stopped, with hidesWhenStopped_ true.
    setHidden(true);
}

ActivityIndicatorView::~ActivityIndicatorView() = default;

Size ActivityIndicatorView::sizeForStyle(ActivityIndicatorStyle style) {
    return style == ActivityIndicatorStyle::WhiteLarge ? Size(37, 37) : Size(20, 20);
}

void ActivityIndicatorView::setActivityIndicatorViewStyle(ActivityIndicatorStyle style) {
    style_ = style;
    Rect f = frame();
    Size s = sizeForStyle(style);
    // The spinner grows or shrinks about its centre: one of 20 points with its origin at (10, 10)
    // moves to (1.5, 1.5) when it becomes 37 points wide.
    setFrame(Rect(f.midX() - s.width / 2, f.midY() - s.height / 2, s.width, s.height));
    setNeedsDisplay();
}

void ActivityIndicatorView::setColor(std::optional<Color> c) {
    color_ = c;
    setNeedsDisplay();
}

void ActivityIndicatorView::setHidesWhenStopped(bool on) {
    hidesWhenStopped_ = on;
    // A running spinner stays visible; the new setting takes effect when it stops.
    if (!animating_) setHidden(on);
}

void ActivityIndicatorView::startAnimating() {
    if (animating_) return;
    animating_ = true;
    setHidden(false);
    updateTimer();
    setNeedsDisplay();
}

void ActivityIndicatorView::stopAnimating() {
    if (!animating_) return;
    animating_ = false;
    updateTimer();
    if (hidesWhenStopped_) setHidden(true);
    setNeedsDisplay();
}

void ActivityIndicatorView::didMoveToWindow() { updateTimer(); }

void ActivityIndicatorView::updateTimer() {
    // The spokes only turn while someone can see them.
    if (animating_ && window()) {
        if (!timer_.isActive()) {
            timer_ = core::MainQueue::shared().every(
                1.0 / 12.0,
                [this] {
                    step_ = (step_ + 1) % 12;
                    setNeedsDisplay();
                },
                weak_from_this());
        }
    } else {
        timer_.cancel();
    }
}

void ActivityIndicatorView::drawRect(gfx::Context& ctx, const Rect&) {
    Rect b = bounds();
    double side = std::min(b.width(), b.height());
    if (side <= 0) return;
    Color ink = color_ ? *color_ : (style_ == ActivityIndicatorStyle::Gray ? Color::hex(0x8E8E93) : Color::white());
    Point c(b.midX(), b.midY());
    double outer = side / 2, inner = side * 0.24;
    ctx.setLineWidth(std::max(1.0, side * 0.085));
    ctx.setLineCap(gfx::LineCap::Round);
    // Half the line width is taken off each end of a spoke to make room for the round caps: at 20
    // points a spoke runs from 5.65 to 9.15 from the centre.
    double w = side * 0.085 / 2;
    for (int i = 0; i < 12; ++i) {
        double a = (i * 30.0 - 90.0) * M_PI / 180.0;
        int age = (step_ - i + 12) % 12;
        // While turning, the spoke at step_ is opaque and those behind it lose 0.07 per step: with
        // step_ 3, spoke 2 gets 0.93 and spoke 4, eleven steps old, 0.23. At rest spoke 0 is
        // opaque, spoke 1 gets 0.85 and spoke 11 gets 0.35.
        double alpha = animating_ ? 1.0 - age * 0.07 : (i == 0 ? 1.0 : 0.3 + 0.05 * ((12 - i) % 12));
        ctx.setStrokeColor(ink.withAlpha(ink.a * std::clamp(alpha, 0.15, 1.0)));
        ctx.beginPath();
        ctx.moveTo(c.x + (inner + w) * std::cos(a), c.y + (inner + w) * std::sin(a));
        ctx.lineTo(c.x + (outer - w) * std::cos(a), c.y + (outer - w) * std::sin(a));
        ctx.strokePath();
    }
}

}  // namespace ui
