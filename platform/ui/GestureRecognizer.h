// Gesture recognisers: tap (one or more taps), long press, pan and pinch.
//
// A recogniser is attached to a view and sees the touches that begin in that
// view or its descendants before the hit view does. Discrete gestures (a tap)
// go from Possible to Recognized (or Failed); continuous ones (long press,
// pan, pinch) go Began → Changed … → Ended (or Cancelled). Actions run at
// Recognized, Began, Changed, Ended and Cancelled. When a recogniser begins or
// recognises and cancelsTouchesInView is on (the default), the hit view gets
// touchesCancelled and no more of those touches.
//
// A control's own default action wins over recognisers on its superviews:
// while the touch is on an enabled control that owns the gesture (a single
// tap on a button, switch or segmented control, a sideways drag on a slider;
// see Control::ownsGesture), a recogniser attached to one of the control's
// superviews does not begin (it fails), so the control keeps its touch and
// sends its actions. Recognisers attached to the control itself, and gestures
// the control does not own (a long press, a double tap, a pan on a button),
// are not held back.
//
// requireToFail(other): this one waits until `other` failed before it may
// recognise (a single tap waiting for a double tap to fail). A tap recogniser
// fails when the next tap does not begin within 0.35 s, when the finger moves
// more than 10 points, or when it is held longer than the long-press time.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "graphics/Geometry.h"
#include "ui/Event.h"

namespace core {
class Timer;
}

namespace ui {

class View;

enum class GestureState { Possible, Began, Changed, Ended, Cancelled, Failed, Recognized = Ended };

class GestureRecognizer : public std::enable_shared_from_this<GestureRecognizer> {
public:
    using Action = std::function<void(GestureRecognizer&)>;

    GestureRecognizer();
    explicit GestureRecognizer(Action action);
    virtual ~GestureRecognizer();
    GestureRecognizer(const GestureRecognizer&) = delete;
    GestureRecognizer& operator=(const GestureRecognizer&) = delete;

    // Adds an action (run in the order added); answers its id.
    int addAction(Action action);
    void removeAction(int id);

    GestureState state() const { return state_; }
    View* view() const { return view_; }
    bool isEnabled() const { return enabled_; }
    // Switching off while a gesture runs cancels it.
    void setEnabled(bool on);
    bool cancelsTouchesInView() const { return cancelsTouches_; }
    void setCancelsTouchesInView(bool on) { cancelsTouches_ = on; }
    // Recognise only after `other` failed.
    void requireToFail(std::shared_ptr<GestureRecognizer> other);

    // Delegate decisions (unset: yes).
    std::function<bool(GestureRecognizer&)> shouldBegin;
    std::function<bool(GestureRecognizer&, const Touch&)> shouldReceiveTouch;
    std::function<bool(GestureRecognizer&, GestureRecognizer& other)> shouldRecognizeSimultaneously;

    // The centroid of the gesture's touches in `view`'s coordinates (null: window).
    virtual gfx::Point locationInView(const View* view) const;
    size_t numberOfTouches() const { return touches_.size(); }

    // ---- for subclasses and the window ----
    virtual void touchesBegan(const TouchList& touches, const Event& event) {}
    virtual void touchesMoved(const TouchList& touches, const Event& event) {}
    virtual void touchesEnded(const TouchList& touches, const Event& event) {}
    virtual void touchesCancelled(const TouchList& touches, const Event& event);
    // A pinch from the trackpad or Ctrl + wheel; ignored but by the pinch recogniser.
    virtual void pinchEvent(const PinchEvent& event) {}
    // Back to Possible after a gesture ended, failed or was cancelled.
    virtual void reset();
    // Moves to a new state, running actions and telling waiting recognisers;
    // Began (or Recognized) is refused (→ Failed) when a control under the
    // touch owns the gesture or when shouldBegin answers no.
    void setState(GestureState state);
    // Whether recognisers that require this one to fail may go ahead.
    bool hasFailed() const { return state_ == GestureState::Failed; }

    struct Internals;

protected:
    // Touches this recogniser tracks (in began order).
    TouchList touches_;
    GestureState state_ = GestureState::Possible;
    GestureState pending_ = GestureState::Possible;  // held back while waiting for others
    // Whether it waits for other recognisers to fail.
    bool waitingForOthers() const;
    // Called when a recogniser this one waits for changed state; by default a
    // recogniser that had its gesture pending moves on (or fails).
    virtual void dependencyChanged();
    // Whether a gesture is under way (touches held, or a tap waiting for the next).
    virtual bool isTracking() const { return !touches_.empty(); }

private:
    friend class View;
    friend class Window;
    friend struct Internals;
    void runActions();
    // Whether one of its touches is on an enabled control between the hit
    // view and this recogniser's view (the latter excluded) that owns the gesture.
    bool yieldsToControl() const;

    View* view_ = nullptr;
    bool enabled_ = true;
    bool cancelsTouches_ = true;
    int nextActionId_ = 1;
    std::vector<std::pair<int, Action>> actions_;
    std::vector<std::weak_ptr<GestureRecognizer>> requires_;
    std::vector<std::weak_ptr<GestureRecognizer>> waiters_;
};

// One or more taps with one finger.
class TapGestureRecognizer : public GestureRecognizer {
public:
    using GestureRecognizer::GestureRecognizer;
    ~TapGestureRecognizer() override;
    int numberOfTapsRequired() const { return taps_; }
    void setNumberOfTapsRequired(int n) { taps_ = n < 1 ? 1 : n; }

    void touchesBegan(const TouchList& touches, const Event& event) override;
    void touchesMoved(const TouchList& touches, const Event& event) override;
    void touchesEnded(const TouchList& touches, const Event& event) override;
    void reset() override;
    gfx::Point locationInView(const View* view) const override;

protected:
    bool isTracking() const override;

private:
    int taps_ = 1;
    int count_ = 0;
    gfx::Point start_;  // window coordinates of the first tap
    gfx::Point last_;
    std::unique_ptr<core::Timer> timer_;
};

// A finger held still for minimumPressDuration (0.5 s): Began, then Changed
// while it moves, Ended when lifted.
class LongPressGestureRecognizer : public GestureRecognizer {
public:
    using GestureRecognizer::GestureRecognizer;
    ~LongPressGestureRecognizer() override;
    double minimumPressDuration() const { return duration_; }
    void setMinimumPressDuration(double s) { duration_ = s; }
    // How far the finger may move before the press begins (10 points).
    double allowableMovement() const { return movement_; }
    void setAllowableMovement(double points) { movement_ = points; }

    void touchesBegan(const TouchList& touches, const Event& event) override;
    void touchesMoved(const TouchList& touches, const Event& event) override;
    void touchesEnded(const TouchList& touches, const Event& event) override;
    void reset() override;
    gfx::Point locationInView(const View* view) const override;

private:
    double duration_ = 0.5;
    double movement_ = 10;
    gfx::Point start_;
    gfx::Point last_;
    std::unique_ptr<core::Timer> timer_;
};

// A dragging finger: Began once it moved 10 points (and shouldBegin agreed),
// Changed with each move, Ended when lifted.
class PanGestureRecognizer : public GestureRecognizer {
public:
    using GestureRecognizer::GestureRecognizer;
    // Movement since the gesture began, in `view`'s coordinate directions (null: window).
    gfx::Point translationInView(const View* view) const;
    // Makes the translation so far read as `translation` (usually zero).
    void setTranslation(gfx::Point translation, const View* view);
    // Points per second, in `view`'s coordinate directions (null: window).
    gfx::Point velocityInView(const View* view) const;

    void touchesBegan(const TouchList& touches, const Event& event) override;
    void touchesMoved(const TouchList& touches, const Event& event) override;
    void touchesEnded(const TouchList& touches, const Event& event) override;
    void reset() override;
    gfx::Point locationInView(const View* view) const override;

private:
    gfx::Point start_;   // window point where the translation is zero
    gfx::Point last_;
    gfx::Point velocity_;  // window points per second
    double lastTime_ = 0;
};

// Two fingers moving apart or together, a trackpad pinch, or Ctrl + wheel.
class PinchGestureRecognizer : public GestureRecognizer {
public:
    using GestureRecognizer::GestureRecognizer;
    // Relative to the start of the pinch (1 at the start); settable.
    double scale() const { return scale_; }
    void setScale(double s);
    // Scale per second.
    double velocity() const { return velocity_; }

    void touchesBegan(const TouchList& touches, const Event& event) override;
    void touchesMoved(const TouchList& touches, const Event& event) override;
    void touchesEnded(const TouchList& touches, const Event& event) override;
    void pinchEvent(const PinchEvent& event) override;
    void reset() override;
    gfx::Point locationInView(const View* view) const override;

private:
    double distance() const;
    double scale_ = 1;
    double base_ = 1;        // scale at the start of this finger pair or pinch
    double startDistance_ = 0;
    double velocity_ = 0;
    double lastTime_ = 0;
    gfx::Point location_;    // window coordinates for trackpad pinches
};

}  // namespace ui
