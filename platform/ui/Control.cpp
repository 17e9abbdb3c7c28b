/*
 * Keeps a control's state bits, follows one finger through the touch handlers and turns its course
 * into control events for the registered actions. touchesBegan claims a touch by its identifier;
 * the other handlers act only on that touch until its end or cancellation clears touchActive_. The
 * handlers update flags and highlight first, then call the tracking hook, and send actions last,
 * so callbacks see the new state. The state setters meet in stateDidChange, which asks for a
 * redraw and a layout.
 */
#include "ui/Control.h"

#include <algorithm>

#include "ui/Event.h"
#include "ui/GestureRecognizer.h"

namespace ui {

namespace {
constexpr double kTrackingSlop = 70;
}

Control::Control(const Rect& frame) : View(frame) {}

Control::~Control() = default;

// The bits combine: highlighted (1) and selected (4) together give 5.
unsigned Control::state() const {
    unsigned s = StateNormal;
    if (highlighted_) s |= StateHighlighted;
    if (!enabled_) s |= StateDisabled;
    if (selected_) s |= StateSelected;
    return s;
}

void Control::setEnabled(bool enabled) {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    // Writes the field directly, so losing the press and being disabled cause one stateDidChange;
    // an override of setHighlighted is not called here.
    if (!enabled && highlighted_) highlighted_ = false;
    stateDidChange();
}

void Control::setSelected(bool selected) {
    if (selected == selected_) return;
    selected_ = selected;
    stateDidChange();
}

void Control::setHighlighted(bool highlighted) {
    if (highlighted == highlighted_) return;
    highlighted_ = highlighted;
    stateDidChange();
}

void Control::stateDidChange() {
    setNeedsDisplay();
    // Layout is needed besides the redraw because a subclass such as Button may show a different
    // title or image in each state.
    setNeedsLayout();
}

void Control::setContentHorizontalAlignment(ContentHorizontalAlignment a) {
    if (a == hAlign_) return;
    hAlign_ = a;
    setNeedsLayout();
    setNeedsDisplay();
}

void Control::setContentVerticalAlignment(ContentVerticalAlignment a) {
    if (a == vAlign_) return;
    vAlign_ = a;
    setNeedsLayout();
    setNeedsDisplay();
}

// ---------------------------------------------------------------- actions

int Control::addAction(unsigned events, Action action, const void* owner) {
    // Ids start at 1, so 0 means nothing was registered, and passing it to removeAction matches
    // nothing.
    if (!action || events == 0) return 0;
    auto t = std::make_shared<Target>();
    t->id = nextTargetId_++;
    t->events = events;
    t->owner = owner;
    t->action = std::move(action);
    targets_.push_back(t);
    return t->id;
}

int Control::addAction(unsigned events, std::function<void()> action, const void* owner) {
    // Tested before wrapping: the lambda below would make a non-empty Action even around an empty
    // function, and calling that would throw.
    if (!action) return 0;
    return addAction(events, Action([fn = std::move(action)](Control&, ControlEvent) { fn(); }), owner);
}

void Control::removeAction(int id) {
    for (auto& t : targets_) {
        // The mark matters besides the erase: sendActions may be walking a copied list that shares
        // this Target, and it checks the mark before each call.
        if (t->id == id) t->removed = true;
    }
    targets_.erase(std::remove_if(targets_.begin(), targets_.end(), [](const auto& t) { return t->removed; }),
                   targets_.end());
}

void Control::removeActions(const void* owner, unsigned events) {
    for (auto& t : targets_) {
        if (owner && t->owner != owner) continue;
        // Only the given bits go. An action for TouchDown and TouchUpInside (1 + 64 = 65) stripped
        // of TouchDown stays registered with 64, and is dropped once no bit is left.
        t->events &= ~events;
        if (t->events == 0) t->removed = true;
    }
    targets_.erase(std::remove_if(targets_.begin(), targets_.end(), [](const auto& t) { return t->removed; }),
                   targets_.end());
}

bool Control::hasActions(unsigned events) const {
    return std::any_of(targets_.begin(), targets_.end(), [&](const auto& t) { return (t->events & events) != 0; });
}

unsigned Control::allControlEvents() const {
    unsigned all = 0;
    for (const auto& t : targets_) all |= t->events;
    return all;
}

void Control::sendActions(unsigned events) {
    if (events == 0 || targets_.empty()) return;
    // An action may remove this control from its superview or drop the last
    // owner; keep it alive until every action ran.
    ViewPtr keep = sharedPtr();
    // Shifting the highest bit out of the unsigned value gives 0, which ends the loop.
    for (unsigned bit = 1; bit != 0; bit <<= 1) {
        if (!(events & bit)) continue;
        // The copy lets actions add or remove others without upsetting the iteration, and keeps a
        // running handler alive if it removes itself. It is taken anew for each bit, so an action
        // added during TouchDown misses that event but can run for a TouchDownRepeat sent in the
        // same call.
        auto list = targets_;
        for (auto& t : list) {
            if (t->removed || !(t->events & bit)) continue;
            t->action(*this, ControlEvent(bit));
        }
    }
}

// ---------------------------------------------------------------- tracking

bool Control::beginTracking(Point, const Touch&) { return true; }
bool Control::continueTracking(Point, const Touch&) { return true; }
void Control::endTracking(Point, const Touch&) {}
void Control::cancelTracking() {}

bool Control::isInsideForTracking(Point location) const {
    // Negative insets grow the rectangle: a control of 100 by 44 points with bounds at the origin
    // reaches from (-70, -70) to (170, 114).
    return bounds().insetBy(-kTrackingSlop, -kTrackingSlop).contains(location);
}

void Control::touchesBegan(const TouchList& touches, const Event&) {
    // While one finger is tracked, further fingers are ignored.
    if (touches.empty() || touchActive_ || !enabled_) return;
    const auto& touch = touches.front();
    ViewPtr keep = sharedPtr();
    trackedTouch_ = touch->identifier();
    touchActive_ = true;
    Point p = touch->locationInView(this);
    touchInside_ = true;
    tracking_ = true;
    setHighlighted(true);
    if (!beginTracking(p, *touch)) tracking_ = false;
    unsigned events = TouchDown;
    // A second tap sends both events, TouchDown first because its bit is lower.
    if (touch->tapCount() > 1) events |= TouchDownRepeat;
    sendActions(events);
}

void Control::touchesMoved(const TouchList& touches, const Event&) {
    for (const auto& touch : touches) {
        // Disabling the control in mid-drag silences moves but does not release the touch;
        // touchesEnded or touchesCancelled does that.
        if (!touchActive_ || touch->identifier() != trackedTouch_ || !enabled_) continue;
        ViewPtr keep = sharedPtr();
        Point p = touch->locationInView(this);
        bool inside = isInsideForTracking(p);
        bool crossed = inside != touchInside_;
        touchInside_ = inside;
        setHighlighted(inside);
        // tracking_ gates the subclass hooks only; the drag actions below are sent whether or not
        // it is still set.
        if (tracking_ && !continueTracking(p, *touch)) tracking_ = false;
        // The crossing first, then where the drag is now.
        if (crossed) sendActions(inside ? TouchDragEnter : TouchDragExit);
        sendActions(inside ? TouchDragInside : TouchDragOutside);
    }
}

void Control::touchesEnded(const TouchList& touches, const Event&) {
    for (const auto& touch : touches) {
        if (!touchActive_ || touch->identifier() != trackedTouch_) continue;
        ViewPtr keep = sharedPtr();
        Point p = touch->locationInView(this);
        bool wasTracking = tracking_;
        bool inside = isInsideForTracking(p);
        tracking_ = false;
        touchActive_ = false;
        touchInside_ = inside;
        setHighlighted(false);
        // Tested only after the flags are cleared: returning earlier would leave touchActive_ set
        // on a control disabled during the touch, and it would then ignore new touches.
        if (!enabled_) return;
        if (wasTracking) endTracking(p, *touch);
        sendActions(inside ? TouchUpInside : TouchUpOutside);
        // Reset after the actions, so that a handler can still read isTouchInside() for where the
        // finger lifted.
        touchInside_ = false;
        return;
    }
}

// Ends the touch like touchesEnded, but calls cancelTracking in place of endTracking and sends
// TouchCancel wherever the finger is.
void Control::touchesCancelled(const TouchList& touches, const Event&) {
    for (const auto& touch : touches) {
        if (!touchActive_ || touch->identifier() != trackedTouch_) continue;
        ViewPtr keep = sharedPtr();
        bool wasTracking = tracking_;
        tracking_ = false;
        touchActive_ = false;
        touchInside_ = false;
        setHighlighted(false);
        if (wasTracking) cancelTracking();
        if (enabled_) sendActions(TouchCancel);
        return;
    }
}

// ---------------------------------------------------------------- gestures

bool Control::ownsGesture(const GestureRecognizer& recognizer) const {
    // The cast gives null for other kinds of recogniser, so those, and taps that need two or more,
    // are left to the superviews.
    auto* tap = dynamic_cast<const TapGestureRecognizer*>(&recognizer);
    return tap && tap->numberOfTapsRequired() == 1;
}

uint64_t Control::accessibilityTraits() const {
    uint64_t t = View::accessibilityTraits();
    if (!enabled_) t |= TraitNotEnabled;
    if (selected_) t |= TraitSelected;
    return t;
}

// Separate from describe() so that a subclass can put its own text before the state words, as
// PanelButton does with its title.
std::string Control::describeStates() const {
    std::string out;
    if (isSelected()) out += " selected";
    if (isHighlighted()) out += " highlighted";
    if (!isEnabled()) out += " disabled";
    return out;
}

std::string Control::describe() const { return View::describe() + describeStates(); }

}  // namespace ui
