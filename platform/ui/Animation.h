// View animations.
//
// Block style: View::animate(duration, changes, completion) runs `changes` at
// once; every change it makes to a view's frame, bounds, centre, alpha,
// transform or background colour takes its new value immediately (what the
// program reads and what hit-testing uses), while the screen shows the value
// moving from the old one over the duration, after the delay, along the curve.
// The completion runs at most once, in a turn of the main queue, when every
// change of the block has reached its end (finished = true), or earlier when
// a later animation of the same property of the same view replaced one of
// them, or an animated view died (finished = false). With a zero duration, or
// animations switched off, the changes apply at once and the completion runs
// in the next turn. A completion always has an owner (the view or controller
// whose work it finishes, given as a weak_ptr): once the owner has died the
// completion is dropped unrun, and while it runs the owner is kept alive.
//
// The older style opens a named group with beginAnimations(), sets duration,
// delay, curve and a did-stop handler, makes the changes and commits; groups
// may nest (the innermost open group takes the changes).
//
// Explicit animations (View::addAnimation) move a presentation-only value
// (opacity, rotation, scale, offset) on top of the view's own values, with
// repeats: a spinning refresh arrow, a shake.
//
// Time is the main queue's clock, so a manual clock drives animations in tests
// without sleeping. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace ui {

enum class AnimationCurve : int { EaseInOut = 0, EaseIn = 1, EaseOut = 2, Linear = 3 };

// The curve's progress (0..1) at time fraction t (0..1).
double animationCurveValue(AnimationCurve curve, double t);

struct AnimationOptions {
    double delay = 0;
    AnimationCurve curve = AnimationCurve::EaseInOut;
    // Start from what the screen shows now (a running animation's current
    // value) rather than from the property's previous end value.
    bool beginFromCurrentState = true;
    // Whether views being animated take touches meanwhile (off: the window
    // ignores touches that begin on an animating view).
    bool allowUserInteraction = false;
};

using AnimationCompletion = std::function<void(bool finished)>;
// Who a completion belongs to; an owner that is empty or gone never hears it.
using AnimationOwner = std::weak_ptr<const void>;

// ---- the older, group style ----
void beginAnimations(const std::string& name = {});
void setAnimationDuration(double seconds);  // default 0.2
void setAnimationDelay(double seconds);
void setAnimationCurve(AnimationCurve curve);
void setAnimationBeginsFromCurrentState(bool on);
// Called once when the group has stopped, with its name and whether it
// finished, as long as `owner` lives (see the completions above).
void setAnimationDidStopHandler(AnimationOwner owner,
                                std::function<void(const std::string& name, bool finished)> handler);
void commitAnimations();

// Switches animations off (changes then apply at once) or on again.
void setAnimationsEnabled(bool enabled);
bool areAnimationsEnabled();
// Runs `changes` with animations switched off.
void performWithoutAnimation(const std::function<void()>& changes);

// Views with a running animation (diagnostics, tests).
size_t runningAnimationCount();

// ---- explicit, presentation-only animations ----
enum class AnimatedValue {
    Opacity,     // multiplies the view's alpha
    Rotation,    // radians, turned about the view's centre after its transform
    Scale,       // uniform scale about the centre after its transform
    TranslateX,  // points, after its transform
    TranslateY,
};

struct BasicAnimation {
    AnimatedValue value = AnimatedValue::Opacity;
    double from = 0;
    double to = 1;
    double duration = 0.25;
    double delay = 0;
    AnimationCurve curve = AnimationCurve::Linear;
    // Extra runs after the first: 0 once, a negative number for ever.
    int repeatCount = 0;
    // Each run goes back from `to` to `from` before the next.
    bool autoreverses = false;
    // Keep showing `to` after the end until the animation is removed (otherwise
    // the value drops back to the view's own).
    bool holdAtEnd = false;
    // Called once when the animation ended (true) or was removed early
    // (false). It belongs to the view the animation is added to: once the
    // view has died it never runs.
    AnimationCompletion completion;
};

}  // namespace ui
