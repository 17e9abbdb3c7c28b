/*
 * Keeps a value within a range and maps it to and from a thumb position. thumbRectForValue and
 * valueAt are inverses apart from rounding, so they must change together. Touches go through
 * moveTo, which sets the value and reports changes for continuous sliders; endTracking reports for
 * the others.
 */
#include "ui/Slider.h"

#include <algorithm>
#include <cmath>

#include "graphics/Context.h"
#include "ui/GestureRecognizer.h"
#include "ui/Style.h"

namespace ui {

Slider::Slider(const Rect& frame) : Control(frame) { setContentMode(ContentMode::Redraw); }

Slider::~Slider() = default;

void Slider::setValue(double value, bool) {
    // NaN compares false with everything, so it would slip through the clamp and stay as the
    // value.
    if (std::isnan(value)) return;
    value = std::clamp(value, min_, std::max(min_, max_));
    if (value == value_) return;
    value_ = value;
    setNeedsDisplay();
}

void Slider::setMinimumValue(double v) {
    if (std::isnan(v)) return;
    min_ = v;
    // The limit set last wins and drags the other along: a minimum of 5 on the range 0 to 1 makes
    // both 5, and the value follows.
    if (max_ < min_) max_ = min_;
    setValue(value_);
    // Needed even if setValue changed nothing, because the same value now lies elsewhere on the
    // track.
    setNeedsDisplay();
}

void Slider::setMaximumValue(double v) {
    if (std::isnan(v)) return;
    max_ = v;
    if (min_ > max_) min_ = max_;
    setValue(value_);
    setNeedsDisplay();
}

void Slider::setMinimumTrackTintColor(std::optional<Color> c) {
    minTint_ = c;
    setNeedsDisplay();
}

void Slider::setMaximumTrackTintColor(std::optional<Color> c) {
    maxTint_ = c;
    setNeedsDisplay();
}

Size Slider::sizeThatFits(Size size) const { return Size(size.width > 0 ? size.width : 118, kHeight); }

Rect Slider::trackRect() const {
    Rect b = bounds();
    return Rect(b.x() + 2, b.midY() - 1.5, std::max(0.0, b.width() - 4), 3);
}

// The thumb stays inside the bounds, so it travels the width less its own side: at width 228 the
// travel is 200, and 0.25 of the range puts its left edge at 50 and its centre at 64. An empty
// range puts it at the left end.
Rect Slider::thumbRectForValue(double value) const {
    Rect b = bounds();
    double span = max_ - min_;
    double f = span > 0 ? std::clamp((value - min_) / span, 0.0, 1.0) : 0;
    double travel = std::max(0.0, b.width() - kThumbSide);
    return Rect(std::round(b.x() + f * travel), std::round(b.midY() - kThumbSide / 2), kThumbSide, kThumbSide);
}

void Slider::drawRect(gfx::Context& ctx, const Rect&) {
    Rect t = trackRect();
    Rect thumb = thumbRectForValue(value_);
    Color minC = minTint_ ? *minTint_ : style::tint();
    Color maxC = maxTint_ ? *maxTint_ : Color::hex(0xB7B7B7);
    if (!isEnabled()) {
        minC = minC.withAlpha(minC.a * 0.5);
        maxC = maxC.withAlpha(maxC.a * 0.5);
    }
    // The two track parts meet under the thumb's centre, and the thumb, drawn later, covers the
    // joint.
    double split = thumb.midX();
    ctx.beginPath();
    ctx.addRoundedRect(Rect(split, t.y(), std::max(0.0, t.maxX() - split), t.height()), -1);
    ctx.setFillColor(maxC);
    ctx.fillPath();
    ctx.beginPath();
    ctx.addRoundedRect(Rect(t.x(), t.y(), std::max(0.0, split - t.x()), t.height()), -1);
    ctx.setFillColor(minC);
    ctx.fillPath();
    {
        // Confines the shadow to the thumb's fill, so the rim stroked below casts none.
        gfx::ContextSaver saver(ctx);
        ctx.setShadow(Size(0, 2), 3, Color(0, 0, 0, 0.25));
        ctx.setFillColor(isHighlighted() ? Color::hex(0xF2F2F2) : Color::white());
        ctx.fillEllipse(thumb.insetBy(1, 1));
    }
    ctx.beginPath();
    ctx.addEllipse(thumb.insetBy(1.25, 1.25));
    ctx.setStrokeColor(Color(0, 0, 0, 0.08));
    ctx.setLineWidth(0.5);
    ctx.strokePath();
}

double Slider::valueAt(double x) const {
    Rect b = bounds();
    double travel = b.width() - kThumbSide;
    // No room to travel: avoids dividing by zero.
    if (travel <= 0) return min_;
    double f = std::clamp((x - b.x() - kThumbSide / 2) / travel, 0.0, 1.0);
    return min_ + f * (max_ - min_);
}

void Slider::moveTo(double x) {
    double before = value_;
    setValue(valueAt(x));
    if (continuous_ && value_ != before) sendActions(ValueChanged);
}

bool Slider::beginTracking(Point location, const Touch&) {
    // Taken before moveTo can change the value, so a press on the track counts as a change in
    // endTracking.
    startValue_ = value_;
    Rect thumb = thumbRectForValue(value_).insetBy(-10, -10);
    if (thumb.contains(location)) {
        // Keeps the thumb from jumping under the finger: grabbed at 70 with its centre at 64, the
        // offset is 6, and a drag to 90 centres it at 84.
        grabOffset_ = location.x - thumbRectForValue(value_).midX();
    } else {
        // A press on the track moves the thumb there.
        grabOffset_ = 0;
        moveTo(location.x);
    }
    setNeedsDisplay();
    return true;
}

bool Slider::continueTracking(Point location, const Touch&) {
    moveTo(location.x - grabOffset_);
    return true;
}

void Slider::endTracking(Point location, const Touch&) {
    moveTo(location.x - grabOffset_);
    // Compared with the start of the touch, so a drag that comes back to its first value sends
    // nothing.
    if (!continuous_ && value_ != startValue_) sendActions(ValueChanged);
    setNeedsDisplay();
}

bool Slider::ownsGesture(const GestureRecognizer& recognizer) const {
    if (Control::ownsGesture(recognizer)) return true;
    auto* pan = dynamic_cast<const PanGestureRecognizer*>(&recognizer);
    if (!pan) return false;
    Point t = pan->translationInView(this);
    // A tie, including no movement yet, goes to the slider.
    return std::fabs(t.x) >= std::fabs(t.y);
}

std::string Slider::describe() const { return View::describe() + " value=" + describeNumber(value_) + describeStates(); }

}  // namespace ui
