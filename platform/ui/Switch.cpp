/*
 * Turns touches into an on/off value and moves a knob view along a fixed-size track to show it.
 * Tracking keeps a provisional knob position between 0 and 1, and the value itself changes only
 * when the touch ends. applyLook() draws both cases: 0 or 1 at rest, anything between during a
 * drag.
 */
#include "ui/Switch.h"

#include <algorithm>
#include <cmath>

#include "ui/Style.h"

namespace ui {

namespace {
constexpr double kKnobInset = 2;
constexpr double kDragThreshold = 4;
}  // namespace

Switch::Switch(const Rect& frame) : Control(Rect(frame.origin, Size(kWidth, kHeight))) {
    setCornerRadius(kHeight / 2);
    setBorderWidth(1.5);
    double k = kHeight - 2 * kKnobInset;
    knob_ = std::make_shared<View>(Rect(kKnobInset, kKnobInset, k, k));
    knob_->setBackgroundColor(Color::white());
    knob_->setCornerRadius(k / 2);
    knob_->setBorderWidth(0.5);
    knob_->setBorderColor(Color(0, 0, 0, 0.18));
    knob_->setUserInteractionEnabled(false);
    addSubview(knob_);
    applyLook(false, 0);
}

Switch::~Switch() = default;

void Switch::setFrame(const Rect& frame) { Control::setFrame(Rect(frame.origin, Size(kWidth, kHeight))); }

double Switch::knobX(double fraction) const {
    double k = kHeight - 2 * kKnobInset;
    // The knob is 31 - 2 * 2 = 27 wide, which leaves 51 - 4 - 27 = 20 points of travel: x runs
    // from 2 (off) to 22 (on).
    return kKnobInset + std::clamp(fraction, 0.0, 1.0) * (kWidth - 2 * kKnobInset - k);
}

void Switch::applyLook(bool animated, double fraction) {
    Color onColor = onTint_ ? *onTint_ : style::switchOn();
    bool showOn = fraction >= 0.5;
    auto change = [&] {
        setBackgroundColor(showOn ? onColor : Color::hex(0xE9E9EA));
        knob_->setCenter(Point(knobX(fraction) + (kHeight - 2 * kKnobInset) / 2, kHeight / 2));
    };
    setBorderColor(showOn ? onColor : Color::hex(0xD6D6D8));
    if (animated) {
        AnimationOptions o;
        o.allowUserInteraction = true;
        View::animate(0.25, o, change);
    } else {
        performWithoutAnimation(change);
    }
    setAlpha(isEnabled() ? 1.0 : 0.5);
}

void Switch::setOn(bool on, bool animated) {
    if (on == on_) return;
    on_ = on;
    applyLook(animated, on ? 1 : 0);
}

void Switch::setOnTintColor(std::optional<Color> color) {
    onTint_ = color;
    applyLook(false, on_ ? 1 : 0);
}

void Switch::layoutSubviews() {}

void Switch::stateDidChange() {
    // During tracking the knob follows the finger, so a state change must not snap it back to the
    // stored value.
    if (!isTracking()) applyLook(false, on_ ? 1 : 0);
    setAlpha(isEnabled() ? 1.0 : 0.5);
}

bool Switch::beginTracking(Point location, const Touch&) {
    startX_ = location.x;
    dragged_ = false;
    dragFraction_ = on_ ? 1 : 0;
    return true;
}

bool Switch::continueTracking(Point location, const Touch&) {
    double dx = location.x - startX_;
    // Movement under 4 points still counts as a tap. Once past that, the touch stays a drag even
    // if the finger returns.
    if (!dragged_ && std::fabs(dx) < kDragThreshold) return true;
    dragged_ = true;
    double travel = kWidth - kHeight;
    // Measured from the stored value: a switch that is on, dragged 12 points left, gives 1 - 12 /
    // 20 = 0.4 and would end off.
    dragFraction_ = std::clamp((on_ ? 1.0 : 0.0) + dx / travel, 0.0, 1.0);
    applyLook(false, dragFraction_);
    return true;
}

void Switch::endTracking(Point location, const Touch&) {
    bool inside = isInsideForTracking(location);
    bool next = on_;
    if (dragged_) {
        next = dragFraction_ >= 0.5;
    } else if (inside) {
        next = !on_;
    }
    if (next != on_) {
        // The value is stored before the action goes out, so listeners read the new one from
        // isOn().
        setOn(next, true);
        sendActions(ValueChanged);
    } else {
        applyLook(true, on_ ? 1 : 0);
    }
}

void Switch::cancelTracking() { applyLook(true, on_ ? 1 : 0); }

std::string Switch::describe() const { return View::describe() + (on_ ? " on" : " off") + describeStates(); }

}  // namespace ui
