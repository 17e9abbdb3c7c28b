/*
 * Turns touches and pinch events into taps, long presses, pans and pinches. The touch handlers
 * measure distance, time or scale and ask setState for a new state; setState decides whether the
 * gesture may begin, runs the actions and tells the recognisers waiting on this one. A beginning
 * that must wait is parked in pending_, and dependencyChanged later replays or fails it. The
 * handlers count on touches_ already holding a new touch when touchesBegan runs. reset returns to
 * Possible, and setState calls it once a gesture is over and no touches are held.
 */
#include "ui/GestureRecognizer.h"

#include <algorithm>
#include <cmath>

#include "core/MainQueue.h"
#include "ui/Control.h"
#include "ui/View.h"
#include "ui/ViewInternal.h"
#include "ui/Window.h"

namespace ui {

namespace {

constexpr double kTapInterval = 0.35;
constexpr double kTapSlop = 10;
constexpr double kPanThreshold = 10;

double distance(gfx::Point a, gfx::Point b) { return std::hypot(a.x - b.x, a.y - b.y); }

gfx::Point toView(gfx::Point windowPoint, const View* view) {
    return view ? view->convertPointFrom(windowPoint, nullptr) : windowPoint;
}

bool isTerminal(GestureState s) {
    return s == GestureState::Ended || s == GestureState::Cancelled || s == GestureState::Failed;
}

}  // namespace

// ---------------------------------------------------------------- base

GestureRecognizer::GestureRecognizer() = default;

GestureRecognizer::GestureRecognizer(Action action) { addAction(std::move(action)); }

GestureRecognizer::~GestureRecognizer() = default;

int GestureRecognizer::addAction(Action action) {
    // Answers 0 for an empty function; real ids start at 1, so 0 never names an action.
    if (!action) return 0;
    int id = nextActionId_++;
    actions_.emplace_back(id, std::move(action));
    return id;
}

void GestureRecognizer::removeAction(int id) {
    actions_.erase(std::remove_if(actions_.begin(), actions_.end(), [&](const auto& a) { return a.first == id; }),
                   actions_.end());
}

void GestureRecognizer::setEnabled(bool on) {
    if (on == enabled_) return;
    enabled_ = on;
    if (!on) {
        // The cancel has to precede reset, which puts state_ back to Possible and would hide the
        // running gesture from this test.
        if (state_ == GestureState::Began || state_ == GestureState::Changed) {
            setState(GestureState::Cancelled);
        }
        reset();
    }
}

void GestureRecognizer::requireToFail(std::shared_ptr<GestureRecognizer> other) {
    if (!other || other.get() == this) return;
    // Both directions are weak pointers, so neither recogniser keeps the other alive.
    requires_.push_back(other);
    other->waiters_.push_back(weak_from_this());
}

bool GestureRecognizer::waitingForOthers() const {
    for (const auto& w : requires_) {
        auto r = w.lock();
        // An idle recogniser does not hold this one back: without isTracking, a required double
        // tap that saw no touch would block it for good.
        if (r && r->enabled_ && r->state_ == GestureState::Possible && r->isTracking()) return true;
    }
    return false;
}

// Averages in window coordinates and converts once at the end: touches at (0, 0) and (10, 20) give
// (5, 10).
gfx::Point GestureRecognizer::locationInView(const View* view) const {
    if (touches_.empty()) return {};
    double x = 0, y = 0;
    for (const auto& t : touches_) {
        x += t->windowLocation().x;
        y += t->windowLocation().y;
    }
    return toView(gfx::Point(x / double(touches_.size()), y / double(touches_.size())), view);
}

void GestureRecognizer::touchesCancelled(const TouchList&, const Event&) {
    if (state_ == GestureState::Began || state_ == GestureState::Changed) {
        setState(GestureState::Cancelled);
    } else if (state_ == GestureState::Possible) {
        setState(GestureState::Failed);
    }
}

void GestureRecognizer::reset() {
    state_ = GestureState::Possible;
    pending_ = GestureState::Possible;
    touches_.clear();
}

void GestureRecognizer::runActions() {
    // Holds the recogniser alive in case an action drops the last shared pointer to it.
    auto keep = weak_from_this().lock();
    // Works on a copy, so actions may add or remove actions while the loop runs; one removed
    // during the run is still called this time.
    auto list = actions_;
    for (auto& a : list) a.second(*this);
}

// Settles a parked state. If a required recogniser got its gesture, this one fails; if another is
// still undecided, it stays parked; otherwise the state goes through setState again with all its
// checks.
void GestureRecognizer::dependencyChanged() {
    if (pending_ == GestureState::Possible) return;
    bool blocked = false;
    for (const auto& w : requires_) {
        auto r = w.lock();
        if (!r) continue;
        if (r->state_ == GestureState::Began || r->state_ == GestureState::Changed ||
            r->state_ == GestureState::Ended) {
            blocked = true;
        }
    }
    if (blocked) {
        pending_ = GestureState::Possible;
        setState(GestureState::Failed);
        return;
    }
    if (waitingForOthers()) return;
    GestureState next = pending_;
    // Cleared before setState, which may park the state anew; clearing afterwards would lose that.
    pending_ = GestureState::Possible;
    setState(next);
}

bool GestureRecognizer::yieldsToControl() const {
    if (!view_) return false;
    for (const auto& touch : touches_) {
        // The shared pointer keeps the hit view alive during the walk. If the view has died, the
        // walk is empty and the touch holds nothing back.
        ViewPtr hit = touch->view();
        // Only the views between the hit view and ours count: a control with
        // the recogniser on itself (or inside it) keeps its recognisers.
        for (View* v = hit.get(); v && v != view_; v = v->superview()) {
            auto* control = dynamic_cast<Control*>(v);
            if (control && control->isEnabled() && control->ownsGesture(*this)) return true;
        }
    }
    return false;
}

// Going from Possible to Began or Ended counts as a beginning and must pass the checks below. A
// refusal turns into Failed, while an undecided requirement leaves state_ at Possible and parks
// the wanted state in pending_.
void GestureRecognizer::setState(GestureState s) {
    auto keep = weak_from_this().lock();
    bool fromPossible = state_ == GestureState::Possible;
    bool beginning = fromPossible && (s == GestureState::Began || s == GestureState::Ended);
    // Repeats are dropped except Changed, which has to reach the actions at each move.
    if (s == state_ && s != GestureState::Changed) return;
    if (s == GestureState::Changed && fromPossible) return;
    if (beginning) {
        if (!enabled_) return;
        bool blocked = false;
        for (const auto& w : requires_) {
            auto r = w.lock();
            if (r && (r->state_ == GestureState::Began || r->state_ == GestureState::Changed ||
                      r->state_ == GestureState::Ended)) {
                blocked = true;
            }
        }
        // shouldBegin is asked last, and not at all if an earlier check refused. It can be asked
        // more than once for one gesture, because a parked state passes here again when it is
        // replayed.
        if (blocked || yieldsToControl() || (shouldBegin && !shouldBegin(*this))) {
            s = GestureState::Failed;
            beginning = false;
        } else if (waitingForOthers()) {
            pending_ = s;
            return;
        }
    }
    state_ = s;
    // The window hears of the beginning before the actions run, and does not hear of one that was
    // turned into Failed.
    if (beginning && view_) {
        if (Window* w = view_->window()) Window::Internals::recognizerBegan(*w, *this);
    }
    if (s != GestureState::Failed && s != GestureState::Possible) runActions();
    if (isTerminal(s) || s == GestureState::Began) {
        // Began makes waiting recognisers fail, and an end or failure lets them decide. The copy
        // guards the loop against waiters_ growing if their actions call requireToFail.
        auto waiters = waiters_;
        for (auto& wp : waiters) {
            if (auto w = wp.lock()) w->dependencyChanged();
        }
    }
    // Must follow the waiters' turn, since they read state_ and reset would hide the outcome. It
    // tests state_ rather than s because an action may have changed it. While touches are held,
    // the final state stays, so further moves do not start the gesture afresh.
    if (isTerminal(state_) && touches_.empty()) reset();
}

// ---------------------------------------------------------------- tap

TapGestureRecognizer::~TapGestureRecognizer() {
    if (timer_) timer_->cancel();
}

// Between two taps no finger is down, but count_ > 0 still counts as tracking. That keeps a single
// tap waiting while a double tap may yet follow.
bool TapGestureRecognizer::isTracking() const { return !touches_.empty() || count_ > 0; }

void TapGestureRecognizer::touchesBegan(const TouchList& touches, const Event&) {
    // A parked tap is already complete, so further touches must not alter it.
    if (pending_ != GestureState::Possible) return;
    if (timer_) timer_->cancel();
    if (touches_.size() > 1) {
        setState(GestureState::Failed);
        return;
    }
    gfx::Point p = touches.front()->windowLocation();
    if (count_ == 0) {
        start_ = p;
    } else if (distance(p, start_) > 2 * kTapSlop) {
        setState(GestureState::Failed);
        return;
    }
    last_ = p;
}

void TapGestureRecognizer::touchesMoved(const TouchList& touches, const Event&) {
    if (pending_ != GestureState::Possible) return;
    gfx::Point p = touches.front()->windowLocation();
    if (distance(p, start_) > kTapSlop) {
        setState(GestureState::Failed);
        return;
    }
    last_ = p;
}

void TapGestureRecognizer::touchesEnded(const TouchList& touches, const Event&) {
    // A tap that failed by moving too far must not be counted when the finger lifts.
    if (pending_ != GestureState::Possible || state_ != GestureState::Possible) return;
    last_ = touches.front()->windowLocation();
    ++count_;
    // For a double tap, the first lift makes count_ 1 and starts the timer below; the second makes
    // it 2 and asks for Ended.
    if (count_ >= taps_) {
        setState(GestureState::Ended);
        return;
    }
    // If no touch stops the timer within the interval, the tap fails, which releases recognisers
    // waiting on it.
    timer_ = std::make_unique<core::Timer>(core::MainQueue::shared().after(
        kTapInterval,
        [this] {
            if (state() == GestureState::Possible) setState(GestureState::Failed);
        },
        weak_from_this()));
}

void TapGestureRecognizer::reset() {
    if (timer_) timer_->cancel();
    // Otherwise the next touch would count as a later tap and isTracking would stay true.
    count_ = 0;
    GestureRecognizer::reset();
}

// Uses the stored point because a parked tap can be recognised after its finger has gone, when
// touches_ has nothing to average.
gfx::Point TapGestureRecognizer::locationInView(const View* view) const { return toView(last_, view); }

// ---------------------------------------------------------------- long press

LongPressGestureRecognizer::~LongPressGestureRecognizer() {
    if (timer_) timer_->cancel();
}

void LongPressGestureRecognizer::touchesBegan(const TouchList& touches, const Event&) {
    if (touches_.size() > 1) {
        // A second finger fails a press that has not begun, but leaves a running one alone.
        if (state_ == GestureState::Possible) setState(GestureState::Failed);
        return;
    }
    start_ = last_ = touches.front()->windowLocation();
    if (timer_) timer_->cancel();
    timer_ = std::make_unique<core::Timer>(core::MainQueue::shared().after(
        duration_,
        [this] {
            // The press begins from this timer, not from a touch event, so it checks that nothing
            // failed meanwhile and a finger is still down.
            if (state() == GestureState::Possible && numberOfTouches() > 0) setState(GestureState::Began);
        },
        weak_from_this()));
}

void LongPressGestureRecognizer::touchesMoved(const TouchList& touches, const Event&) {
    last_ = touches.front()->windowLocation();
    if (state_ == GestureState::Possible) {
        // The limit applies only before the press begins. With the default of 10, a move of
        // exactly 10 points is allowed and 10.5 fails.
        if (distance(last_, start_) > movement_) {
            if (timer_) timer_->cancel();
            setState(GestureState::Failed);
        }
    } else if (state_ == GestureState::Began || state_ == GestureState::Changed) {
        setState(GestureState::Changed);
    }
}

void LongPressGestureRecognizer::touchesEnded(const TouchList& touches, const Event&) {
    last_ = touches.front()->windowLocation();
    if (timer_) timer_->cancel();
    if (state_ == GestureState::Began || state_ == GestureState::Changed) {
        setState(GestureState::Ended);
    } else if (state_ == GestureState::Possible) {
        // Lifted before the press began: failing lets waiting recognisers go ahead.
        setState(GestureState::Failed);
    }
}

void LongPressGestureRecognizer::reset() {
    if (timer_) timer_->cancel();
    GestureRecognizer::reset();
}

gfx::Point LongPressGestureRecognizer::locationInView(const View* view) const { return toView(last_, view); }

// ---------------------------------------------------------------- pan

gfx::Point PanGestureRecognizer::translationInView(const View* view) const {
    // Subtracting two converted points cancels the view's offset: in an unscaled view at x = 100,
    // window points 110 and 130 become 10 and 30, a translation of 20.
    gfx::Point a = toView(start_, view), b = toView(last_, view);
    return gfx::Point(b.x - a.x, b.y - a.y);
}

void PanGestureRecognizer::setTranslation(gfx::Point translation, const View* view) {
    // The start moves so that last − start reads as `translation` in view's directions.
    gfx::Point lastInView = toView(last_, view);
    gfx::Point startInView(lastInView.x - translation.x, lastInView.y - translation.y);
    // With zero, the start moves onto the last point, so callers can read each step on its own:
    // reset at x = 50, a move to 58 reads as 8.
    start_ = view ? view->convertPointTo(startInView, nullptr) : startInView;
}

gfx::Point PanGestureRecognizer::velocityInView(const View* view) const {
    if (!view) return velocity_;
    // Conversion works on points, not directions, so the converted origin is subtracted to take
    // the view's offset out of the velocity.
    gfx::Point o = toView(gfx::Point(0, 0), view);
    gfx::Point v = toView(velocity_, view);
    return gfx::Point(v.x - o.x, v.y - o.y);
}

void PanGestureRecognizer::touchesBegan(const TouchList& touches, const Event& event) {
    // A further finger must not restart the pan that the first one drives.
    if (touches_.size() > 1) return;
    start_ = last_ = touches.front()->windowLocation();
    velocity_ = {};
    lastTime_ = event.timestamp();
}

void PanGestureRecognizer::touchesMoved(const TouchList& touches, const Event& event) {
    // Follows the first tracked finger; moves led by another one are dropped.
    if (touches_.empty() || touches.front() != touches_.front()) return;
    gfx::Point p = touches.front()->windowLocation();
    double dt = event.timestamp() - lastTime_;
    // Events with equal timestamps keep the old velocity, which avoids dividing by zero.
    if (dt > 0) {
        gfx::Point v((p.x - last_.x) / dt, (p.y - last_.y) / dt);
        // Half old, half new, to smooth jitter: from rest, two moves at 100 points per second read
        // as 50, then 75.
        velocity_ = gfx::Point(0.5 * velocity_.x + 0.5 * v.x, 0.5 * velocity_.y + 0.5 * v.y);
        // When the halves cancel exactly, as with 100 and then -100, the newest speed is taken
        // instead of zero.
        if (velocity_.x == 0 && velocity_.y == 0) velocity_ = v;
    }
    lastTime_ = event.timestamp();
    last_ = p;
    if (state_ == GestureState::Possible) {
        // start_ stays put, so the first translation the actions see is already 10 points or more.
        // While Began is parked, state_ is still Possible and each move asks again.
        if (distance(p, start_) >= kPanThreshold) setState(GestureState::Began);
    } else if (state_ == GestureState::Began || state_ == GestureState::Changed) {
        setState(GestureState::Changed);
    }
}

void PanGestureRecognizer::touchesEnded(const TouchList& touches, const Event& event) {
    if (touches_.empty() || touches.front() != touches_.front()) return;
    // A finger that rested before lifting has no speed left.
    if (event.timestamp() - lastTime_ > 0.1) velocity_ = {};
    last_ = touches.front()->windowLocation();
    if (state_ == GestureState::Began || state_ == GestureState::Changed) {
        setState(GestureState::Ended);
    } else if (state_ == GestureState::Possible) {
        setState(GestureState::Failed);
    }
}

void PanGestureRecognizer::reset() {
    GestureRecognizer::reset();
}

gfx::Point PanGestureRecognizer::locationInView(const View* view) const { return toView(last_, view); }

// ---------------------------------------------------------------- pinch

void PinchGestureRecognizer::setScale(double s) {
    if (std::isnan(s)) return;
    scale_ = s;
    // Later movement is measured from this scale and the present finger distance: set to 1 with
    // the fingers 200 apart, moving to 300 gives 1.5.
    base_ = s;
    if (touches_.size() >= 2) startDistance_ = distance();
}

double PinchGestureRecognizer::distance() const {
    if (touches_.size() < 2) return 0;
    return ui::distance(touches_[0]->windowLocation(), touches_[1]->windowLocation());
}

void PinchGestureRecognizer::touchesBegan(const TouchList&, const Event& event) {
    // A third finger does not restart the measurement. A new pair carries on from the current
    // scale, not from 1.
    if (touches_.size() == 2) {
        startDistance_ = distance();
        base_ = scale_;
        lastTime_ = event.timestamp();
    }
}

void PinchGestureRecognizer::touchesMoved(const TouchList&, const Event& event) {
    // Fingers that started on the same point give distance 0, which would divide by zero below.
    if (touches_.size() < 2 || startDistance_ <= 0) return;
    double s = base_ * distance() / startDistance_;
    double dt = event.timestamp() - lastTime_;
    if (dt > 0) velocity_ = (s - scale_) / dt;
    lastTime_ = event.timestamp();
    scale_ = s;
    // Saved so that locationInView still has an answer when fewer than two touches are held.
    location_ = locationInView(nullptr);
    if (state_ == GestureState::Possible) {
        // Needs a change of more than 2 percent: fingers 100 apart at base 1 must pass 102 or fall
        // below 98.
        if (std::fabs(s / base_ - 1) > 0.02) setState(GestureState::Began);
    } else if (state_ == GestureState::Began || state_ == GestureState::Changed) {
        setState(GestureState::Changed);
    }
}

void PinchGestureRecognizer::touchesEnded(const TouchList&, const Event&) {
    if (state_ == GestureState::Began || state_ == GestureState::Changed) {
        // Fails when the last finger of an undecided pair lifts, not the first. A lone finger that
        // never had a partner has startDistance_ 0 and leaves the state at Possible.
        setState(GestureState::Ended);
    } else if (state_ == GestureState::Possible && touches_.size() <= 1 && startDistance_ > 0) {
        setState(GestureState::Failed);
    }
}

// The event brings the scale ready-made, so the finger distance plays no part. The location is
// stored first because actions run from setState may ask for it.
void PinchGestureRecognizer::pinchEvent(const PinchEvent& event) {
    location_ = event.windowLocation;
    double dt = event.timestamp - lastTime_;
    switch (event.phase) {
        case PinchPhase::Began:
            scale_ = event.scale;
            base_ = 1;
            velocity_ = 0;
            lastTime_ = event.timestamp;
            if (state_ == GestureState::Possible) setState(GestureState::Began);
            break;
        case PinchPhase::Changed:
            if (dt > 0) velocity_ = (event.scale - scale_) / dt;
            lastTime_ = event.timestamp;
            scale_ = event.scale;
            // Reached when Began was parked or not delivered, so the gesture can still start
            // midway.
            if (state_ == GestureState::Possible) {
                setState(GestureState::Began);
            } else if (state_ == GestureState::Began || state_ == GestureState::Changed) {
                setState(GestureState::Changed);
            }
            break;
        case PinchPhase::Ended:
            if (state_ == GestureState::Began || state_ == GestureState::Changed) setState(GestureState::Ended);
            break;
    }
}

// setState calls this after the actions, so they can still read the final scale at Ended before it
// returns to 1.
void PinchGestureRecognizer::reset() {
    scale_ = 1;
    base_ = 1;
    startDistance_ = 0;
    velocity_ = 0;
    GestureRecognizer::reset();
}

gfx::Point PinchGestureRecognizer::locationInView(const View* view) const {
    if (touches_.size() >= 2) return GestureRecognizer::locationInView(view);
    return toView(location_, view);
}

}  // namespace ui
