/*
 * Shows content larger than the view by moving the origin of its bounds, which is the content
 * offset, for fingers, the wheel, pinches and calls from code. Offset changes made here end in
 * setBounds, which places the indicators again and then tells the delegate. A finger drag runs
 * through panChanged to endDrag; a burst of wheel steps counts as a drag too, ended by wheelRested
 * after a pause. Movement without a finger lives in motion_, which startMotion installs, step
 * advances on a timer and finishMotion clears before reporting its end. Code that calls the
 * delegate often holds a shared handle on the view first, because a callback may drop its last
 * owner.
 */
#include "ui/ScrollView.h"

#include <algorithm>
#include <cmath>

#include "core/MainQueue.h"
#include "ui/GestureRecognizer.h"
#include "ui/Window.h"

namespace ui {

namespace {

constexpr double kStep = 1.0 / 60;             // seconds between motion steps
constexpr double kWheelRest = 0.15;            // a wheel burst ends after this pause
constexpr double kAnimationDuration = 0.3;     // animated offsets and zooms
constexpr double kPageDuration = 0.3;          // a page settling after a drag
constexpr double kMinFlickSpeed = 60;          // points per second that start momentum
constexpr double kStopSpeed = 8;               // momentum ends below this speed
constexpr double kSpringStiffness = 120;       // the spring that pulls content back to an edge
constexpr double kIndicatorThickness = 5;
constexpr double kIndicatorMargin = 2;
constexpr double kIndicatorMinLength = 36;
constexpr double kIndicatorHideDelay = 0.4;
constexpr double kIndicatorFade = 0.25;
constexpr double kPageFlickSpeed = 250;

// The list is allocated once and not freed, so a scroll view destroyed during program exit can
// still take itself out. It holds plain pointers: the constructor adds and the destructor removes.
std::vector<ScrollView*>& liveScrollViews() {
    static auto* list = new std::vector<ScrollView*>();
    return *list;
}

// One hidden or nearly transparent view anywhere up the chain is enough for false. It does not
// look at the window, so the caller checks that itself.
bool shownInWindow(const View* v) {
    for (; v; v = v->superview()) {
        if (v->isHidden() || v->alpha() < 0.01) return false;
    }
    return true;
}

// How much a wheel step past an edge still moves the content: less the
// further the content is already pulled.
double wheelPull(double overshoot, double delta, double dimension) {
    // The limit is half the view, kept within 40 to 200 points. For a dimension of 300 it is 150,
    // so with 75 points already pulled a step of 20 moves 20 * 0.5 * 0.5 = 5 points, and at 150
    // nothing moves.
    double limit = std::min(200.0, std::max(40.0, dimension * 0.5));
    double give = std::max(0.0, 1.0 - overshoot / limit);
    return delta * 0.5 * give;
}

// Whether a scroll view around `v` scrolls vertically (then a sideways-only
// view leaves it the plain wheel rather than turning it sideways).
bool scrollingAncestorTakes(const View& v) {
    // Starts at the superview, so `v` itself does not count. The test matches canScrollVertically,
    // including the half point of slack.
    for (View* s = v.superview(); s; s = s->superview()) {
        auto* sv = dynamic_cast<ScrollView*>(s);
        if (sv && sv->isScrollEnabled() &&
            (sv->alwaysBounceVertical() || sv->contentSize().height + sv->contentInset().top +
                                                   sv->contentInset().bottom >
                                               sv->bounds().height() + 0.5)) {
            return true;
        }
    }
    return false;
}

}  // namespace

ScrollViewDelegate::~ScrollViewDelegate() = default;

// The scroll view's own recognisers tell it of every touch that lands on the
// content, through a pointer the scroll view clears when it goes.
class ScrollView::PanRecognizer : public PanGestureRecognizer {
public:
    // A plain pointer: the recogniser is shared and may outlive the view, so it is null once the
    // scroll view has gone and has to be tested before use.
    ScrollView* owner = nullptr;

    void touchesBegan(const TouchList& touches, const Event& event) override {
        bool first = touches_.size() == touches.size();
        PanGestureRecognizer::touchesBegan(touches, event);
        if (first && owner) owner->touchWentDown();
    }
    // A reset can also come when no touch was reported down; touchWentUp ignores that case through
    // tracking_.
    void reset() override {
        PanGestureRecognizer::reset();
        if (owner) owner->touchWentUp();
    }
};

namespace {

// Adds the pointer back to the view. The casts in the constructor and destructor rely on pinch_
// being of this type.
class ZoomRecognizer : public PinchGestureRecognizer {
public:
    ScrollView* owner = nullptr;
};

}  // namespace

// What moves the content without a finger: momentum and springs, or an
// animation of the offset (and the zoom scale).
struct ScrollView::Motion {
    // Kind chooses how step moves the content and End chooses what finishMotion reports. They vary
    // separately: a page settling after a drag is Animate, yet ends as Decelerating.
    enum class Kind { Decelerate, Animate };
    enum class End { Decelerating, ScrollingAnimation, ScrollToTop, Zoom };
    Kind kind = Kind::Decelerate;
    End end = End::Decelerating;
    // Main queue time of the previous step, from which step works out how much time to advance.
    double lastTime = 0;
    // Decelerate: the exact position and speed (points per second) per axis.
    Point position;
    // Positive speed raises the offset, so it has the opposite sign to the finger's own movement.
    Point velocity;
    // Animate.
    Point from, to;
    double fromScale = 1, toScale = 1;
    // When set, step drives the scale as well as the offset, and applyZoom leaves the offset to
    // step.
    bool zoom = false;
    double start = 0;
    double duration = kAnimationDuration;
    AnimationCurve curve = AnimationCurve::EaseInOut;
};

ScrollView::ScrollView(const Rect& frame) : View(frame) {
    setClipsToBounds(true);
    liveScrollViews().push_back(this);

    pan_ = std::make_shared<PanRecognizer>();
    pan_->owner = this;
    // The closures capture nothing and reach the view through `owner`, so one that runs after the
    // view has gone finds null instead of a dangling pointer.
    pan_->shouldBegin = [](GestureRecognizer& g) {
        auto& p = static_cast<PanRecognizer&>(g);
        return p.owner && p.owner->shouldBeginPan(p.translationInView(nullptr));
    };
    pan_->addAction([](GestureRecognizer& g) {
        auto& p = static_cast<PanRecognizer&>(g);
        if (p.owner) p.owner->panChanged();
    });
    addGestureRecognizer(pan_);

    auto pinch = std::make_shared<ZoomRecognizer>();
    pinch->owner = this;
    // A pinch needs both a real range between the zoom limits and a view from the delegate to
    // scale; otherwise it does not begin.
    pinch->shouldBegin = [](GestureRecognizer& g) {
        auto& z = static_cast<ZoomRecognizer&>(g);
        return z.owner && z.owner->maxZoom_ > z.owner->minZoom_ && z.owner->zoomView();
    };
    pinch->addAction([](GestureRecognizer& g) {
        auto& z = static_cast<ZoomRecognizer&>(g);
        if (z.owner) z.owner->pinchChanged();
    });
    pinch_ = pinch;
    addGestureRecognizer(pinch_);

    // The bars are ordinary subviews, so they live in content coordinates and have to be moved
    // along with the offset. They start hidden and take no touches.
    auto makeIndicator = [] {
        auto v = std::make_shared<View>();
        v->setUserInteractionEnabled(false);
        v->setHidden(true);
        v->setCornerRadius(kIndicatorThickness / 2);
        return v;
    };
    vIndicator_ = makeIndicator();
    hIndicator_ = makeIndicator();
    // Has to follow the creation of both bars, since it uses each of them without a null test.
    setIndicatorStyle(ScrollIndicatorStyle::Default);
    addSubview(vIndicator_);
    addSubview(hIndicator_);
}

// Whoever still shares a recogniser may keep it alive after this, so both back pointers are
// cleared here.
ScrollView::~ScrollView() {
    pan_->owner = nullptr;
    static_cast<ZoomRecognizer&>(*pinch_).owner = nullptr;
    auto& list = liveScrollViews();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

PanGestureRecognizer& ScrollView::panGestureRecognizer() const { return *pan_; }

// ---------------------------------------------------------------- offset

Point ScrollView::minimumContentOffset() const { return Point(-inset_.left, -inset_.top); }

// Content 1000 high with a bottom inset of 20 in a view 400 high gives 1000 + 20 - 400 = 620.
// Content shorter than the view gives the minimum, so the maximum never falls below it and
// clampedOffset can rely on that order.
Point ScrollView::maximumContentOffset() const {
    Size b = bounds().size;
    Point lo = minimumContentOffset();
    return Point(std::max(lo.x, contentSize_.width + inset_.right - b.width),
                 std::max(lo.y, contentSize_.height + inset_.bottom - b.height));
}

Point ScrollView::clampedOffset(Point p) const {
    Point lo = minimumContentOffset(), hi = maximumContentOffset();
    return Point(std::clamp(p.x, lo.x, hi.x), std::clamp(p.y, lo.y, hi.y));
}

// The half point of slack keeps a rounding difference in layout from making content that fits look
// scrollable.
bool ScrollView::canScrollHorizontally() const {
    return alwaysBounceHorizontal_ || contentSize_.width + inset_.left + inset_.right > bounds().width() + 0.5;
}

bool ScrollView::canScrollVertically() const {
    return alwaysBounceVertical_ || contentSize_.height + inset_.top + inset_.bottom > bounds().height() + 0.5;
}

// Neither clamps the offset nor stops a running motion. An offset with a NaN is dropped, and an
// unchanged one returns early, so the delegate hears only of real moves.
void ScrollView::setContentOffset(Point offset) {
    ZB_ASSERT_MAIN_THREAD();
    if (std::isnan(offset.x) || std::isnan(offset.y)) return;
    Rect b = bounds();
    if (b.origin == offset) return;
    setBounds(Rect(offset, b.size));
}

// Without a window the offset jumps at once. A running motion is stopped or replaced in both cases
// without its end being reported, and the target is not clamped.
void ScrollView::setContentOffset(Point offset, bool animated) {
    if (!animated || !window()) {
        stopScrolling();
        setContentOffset(offset);
        return;
    }
    auto m = std::make_unique<Motion>();
    m->kind = Motion::Kind::Animate;
    m->end = Motion::End::ScrollingAnimation;
    m->from = contentOffset();
    m->to = offset;
    m->fromScale = m->toScale = zoomScale_;
    startMotion(std::move(m));
}

// Drags and motion steps move the content through here. It uses the overload without `animated`,
// because the other one would stop the very motion that is calling.
void ScrollView::applyOffset(Point offset) { setContentOffset(offset); }

// Compares the bounds before and after, so a scroll is noticed whether it came from an offset
// setter or from setting the bounds directly. A change of size alone does not clamp the offset.
void ScrollView::setBounds(const Rect& b) {
    Rect old = bounds();
    View::setBounds(b);
    Rect now = bounds();
    if (now.size != old.size) updateIndicators();
    if (now.origin != old.origin) {
        // The delegate may release the view inside scrollViewDidScroll. The subclass hook and the
        // indicators come first, so the delegate sees them already up to date.
        auto keep = sharedPtr();
        contentOffsetDidChange();
        updateIndicators();
        if (auto d = delegate()) d->scrollViewDidScroll(*this);
    }
}

// Compares the size itself, so the bars are placed again whether or not View::setFrame goes
// through setBounds.
void ScrollView::setFrame(const Rect& frame) {
    Size old = bounds().size;
    View::setFrame(frame);
    if (bounds().size != old) updateIndicators();
}

// Negative sizes become zero, and so does NaN, since std::max keeps its first argument when the
// comparison fails. The offset stays where it is even if the new size puts it out of range.
void ScrollView::setContentSize(Size size) {
    ZB_ASSERT_MAIN_THREAD();
    size.width = std::max(0.0, size.width);
    size.height = std::max(0.0, size.height);
    if (size == contentSize_) return;
    contentSize_ = size;
    updateIndicators();
}

// Changes the range of offsets but does not move the content.
void ScrollView::setContentInset(EdgeInsets inset) {
    ZB_ASSERT_MAIN_THREAD();
    if (inset == inset_) return;
    inset_ = inset;
    updateIndicators();
}

void ScrollView::scrollRectToVisible(const Rect& rect, bool animated) {
    Rect b = bounds();
    // Per axis: bring the start in when it lies before the view, the end
    // when it lies after (but never push the start out).
    auto axis = [](double pos, double view, double lo, double hi) {
        if (lo < pos) return lo;
        // With a view of 100 at 0, a target from 150 to 180 gives 80, which just brings in its
        // end. One from 150 to 300 gives min(150, 200) = 150, so its start shows rather than its
        // end.
        if (hi > pos + view) return std::min(lo, hi - view);
        return pos;
    };
    Point target = clampedOffset(Point(axis(b.x(), b.width(), rect.minX(), rect.maxX()),
                                       axis(b.y(), b.height(), rect.minY(), rect.maxY())));
    // Nothing to move means no animation, and so no end callback even when `animated` is true.
    if (target == b.origin) return;
    setContentOffset(target, animated);
}

// Keeps the horizontal offset. An animated run reports the end of a scrolling animation, not
// scrollViewDidScrollToTop, which belongs to statusStripTapped.
void ScrollView::scrollToTop(bool animated) {
    Point target(contentOffset().x, minimumContentOffset().y);
    setContentOffset(target, animated);
}

// Plays a whole drag in one call: the begin callbacks, the pull, then endDrag with no speed.
// `distance` is the real overshoot past the top, with no rubber band applied. Does nothing while
// another drag is on.
void ScrollView::pullDownAndRelease(double distance) {
    if (!scrollEnabled_ || dragging_ || distance <= 0) return;
    auto keep = sharedPtr();
    stopScrolling();
    dragging_ = true;
    dragStartOffset_ = contentOffset();
    scrollingWillBegin();
    showIndicators();
    if (auto d = delegate()) d->scrollViewWillBeginDragging(*this);
    applyOffset(Point(contentOffset().x, minimumContentOffset().y - distance));
    endDrag(Point());
}

// ---------------------------------------------------------------- behaviour

void ScrollView::setScrollEnabled(bool on) {
    if (on == scrollEnabled_) return;
    scrollEnabled_ = on;
    // A finger drag in progress is cancelled, but momentum or an animation already running is left
    // to finish.
    if (!on && (pan_->state() == GestureState::Began || pan_->state() == GestureState::Changed)) {
        pan_->setState(GestureState::Cancelled);
    }
}

// The rate is the share of speed kept per millisecond: at 0.998 about 13.5 percent is left after a
// second. It has to stay below 1 or momentum would never fade.
void ScrollView::setDecelerationRate(double rate) { decelerationRate_ = std::clamp(rate, 0.5, 0.9999); }

// The flag lives in the pan recogniser, so setting it there directly shows here too.
bool ScrollView::canCancelContentTouches() const { return pan_->cancelsTouchesInView(); }

void ScrollView::setCanCancelContentTouches(bool on) { pan_->setCancelsTouchesInView(on); }

// Tests the end, not the kind, so a page settling after a drag counts as decelerating.
bool ScrollView::isDecelerating() const { return motion_ && motion_->end == Motion::End::Decelerating; }

// True for animated offsets, animated zooms, the bounce after a pinch and the status strip scroll;
// a settling page is left out.
bool ScrollView::isScrollAnimating() const {
    return motion_ && motion_->kind == Motion::Kind::Animate && motion_->end != Motion::End::Decelerating;
}

// Only the return to the limits after a pinch. An animated setZoomScale ends as a scrolling
// animation and does not count.
bool ScrollView::isZoomBouncing() const { return motion_ && motion_->end == Motion::End::Zoom; }

bool ScrollView::shouldBeginPan(Point t) const {
    if (!scrollEnabled_) return false;
    bool h = canScrollHorizontally(), v = canScrollVertically();
    if (!h && !v) return false;
    // A view that scrolls one way refuses a drag that goes mostly the other way: with only
    // vertical scrolling, a movement of (12, 5) is declined. An even diagonal is accepted.
    if (h && !v) return std::fabs(t.x) >= std::fabs(t.y);
    if (v && !h) return std::fabs(t.y) >= std::fabs(t.x);
    return true;
}

// ---------------------------------------------------------------- dragging

void ScrollView::touchWentDown() {
    tracking_ = true;
    touchStoppedScrolling_ = false;
    // A zoom bounce is let run under the finger, as stopping it would leave the scale outside its
    // limits.
    if (motion_ && motion_->end != Motion::End::Zoom) {
        // A finger catches moving content.
        bool decelerating = motion_->end == Motion::End::Decelerating;
        // Stays true after the finger lifts, until the next touch goes down.
        touchStoppedScrolling_ = true;
        // Cleared before the delegate is called, so isDecelerating already answers false there. A
        // caught offset animation is dropped with no callback.
        motion_.reset();
        ticker_.cancel();
        if (decelerating) {
            if (auto d = delegate()) d->scrollViewDidEndDecelerating(*this);
        }
    }
}

void ScrollView::touchWentUp() {
    if (!tracking_) return;
    tracking_ = false;
    // A drag, a motion or a pinch brings the content back by its own path, so this covers only a
    // touch that caught the content and then let go.
    if (dragging_ || motion_ || zooming_) return;
    // Content caught out of its range goes back.
    Point o = contentOffset();
    if (clampedOffset(o) != o) {
        auto m = std::make_unique<Motion>();
        // The speed stays zero, so only the spring in step pulls the content in.
        m->position = o;
        startMotion(std::move(m));
    }
}

Point ScrollView::rubberBanded(Point p) const {
    Point lo = minimumContentOffset(), hi = maximumContentOffset();
    Point now = contentOffset();
    auto axis = [this](double v, double min, double max, bool can, double current) {
        if (!can) return current;
        // Past an edge the content follows at half the finger's distance: with a minimum of 0, a
        // wanted offset of -60 shows as -30. Without bouncing it stops at the edge. panChanged
        // undoes this when a drag starts.
        if (v < min) return bounces_ ? min - (min - v) * 0.5 : min;
        if (v > max) return bounces_ ? max + (v - max) * 0.5 : max;
        return v;
    };
    return Point(axis(p.x, lo.x, hi.x, canScrollHorizontally(), now.x),
                 axis(p.y, lo.y, hi.y, canScrollVertically(), now.y));
}

void ScrollView::panChanged() {
    auto keep = sharedPtr();
    GestureState s = pan_->state();
    if (s == GestureState::Began) {
        // The finger takes over a wheel burst. The rest timer is cancelled so that wheelRested
        // does not run for a drag the finger now holds.
        if (wheelDragging_) {
            wheelDragging_ = false;
            wheelRest_.cancel();
        } else if (motion_) {
            motion_.reset();
            ticker_.cancel();
        }
        dragging_ = true;
        // Where the finger's movement starts from, with any rubber band undone.
        Point lo = minimumContentOffset(), hi = maximumContentOffset();
        Point o = contentOffset();
        auto unband = [](double v, double min, double max) {
            // The inverse of rubberBanded: content caught at -30 with a minimum of 0 starts from
            // -60, which bands back to -30 when the finger has not moved. Without this the content
            // would jump as the drag begins.
            if (v < min) return min - (min - v) * 2;
            if (v > max) return max + (v - max) * 2;
            return v;
        };
        dragStartOffset_ = bounces_ ? Point(unband(o.x, lo.x, hi.x), unband(o.y, lo.y, hi.y)) : o;
        scrollingWillBegin();
        showIndicators();
        if (auto d = delegate()) d->scrollViewWillBeginDragging(*this);
        // The delegate may have ended the drag in its callback, for instance by taking the view
        // out of its window, which clears dragging_.
        if (!dragging_) return;
    }
    if (s == GestureState::Began || s == GestureState::Changed) {
        if (!dragging_) return;
        Point t = pan_->translationInView(this);
        // The offset moves against the finger: from 100, a finger going up 40 gives a translation
        // of -40 and an offset of 140. It is worked out from the start of the drag each time, so
        // errors do not add up.
        applyOffset(rubberBanded(Point(dragStartOffset_.x - t.x, dragStartOffset_.y - t.y)));
        return;
    }
    if (!dragging_) return;
    // A cancelled drag leaves no momentum, though it can still spring back or settle on a page.
    Point v = s == GestureState::Ended ? pan_->velocityInView(this) : Point();
    endDrag(Point(-v.x, -v.y));
}

void ScrollView::endDrag(Point velocity) {
    auto keep = sharedPtr();
    // Cleared before anything else, so callbacks and the indicator timer no longer see a drag.
    dragging_ = false;
    // Speed along an axis that cannot scroll must not count towards the flick test below.
    if (!canScrollHorizontally()) velocity.x = 0;
    if (!canScrollVertically()) velocity.y = 0;
    Point o = contentOffset();
    std::unique_ptr<Motion> m;
    if (paging_) {
        Size page = bounds().size;
        auto target = [&](double pos, double v, double size, double start, double max) {
            // A view with no size has no pages; leaving here also avoids dividing by zero.
            if (size <= 0) return pos;
            double startPage = std::round(start / size);
            double p = std::round(pos / size);
            // With pages of 320, a drag from 320 let go at 400 rounds to page 1 and goes back to
            // 320. At a speed of 300 it goes to page 2, at 640. The clamp below allows one page
            // either way from the start, however far the drag went.
            if (v > kPageFlickSpeed) p = std::max(p, startPage + 1);
            if (v < -kPageFlickSpeed) p = std::min(p, startPage - 1);
            p = std::clamp(p, startPage - 1, startPage + 1);
            return std::clamp(p * size, 0.0, std::max(0.0, max));
        };
        Point hi = maximumContentOffset();
        Point to(target(o.x, velocity.x, page.width, dragStartOffset_.x, hi.x),
                 target(o.y, velocity.y, page.height, dragStartOffset_.y, hi.y));
        if (!canScrollHorizontally()) to.x = o.x;
        if (!canScrollVertically()) to.y = o.y;
        // Already on the page: no motion starts, and the delegate is told there is no
        // deceleration.
        if (to != o) {
            m = std::make_unique<Motion>();
            m->kind = Motion::Kind::Animate;
            // Runs as a timed animation but is reported as a deceleration, matching what the
            // delegate was told when the drag ended.
            m->end = Motion::End::Decelerating;
            m->from = o;
            m->to = to;
            m->fromScale = m->toScale = zoomScale_;
            m->duration = kPageDuration;
            m->curve = AnimationCurve::EaseOut;
        }
    } else {
        bool outside = clampedOffset(o) != o;
        // The speed of both axes together decides: 50 across and 40 down make about 64, enough for
        // momentum although neither reaches 60 alone.
        bool fast = std::hypot(velocity.x, velocity.y) >= kMinFlickSpeed;
        if (outside || fast) {
            m = std::make_unique<Motion>();
            m->position = o;
            // A slow release beyond an edge starts from rest, so the spring alone brings the
            // content back.
            m->velocity = fast ? velocity : Point();
        }
    }
    bool decelerate = m != nullptr;
    if (m) startMotion(std::move(m));
    // Kept only for comparing. If the delegate stops or replaces the motion in the next callback,
    // it is not told that deceleration is about to begin.
    Motion* started = motion_.get();
    if (auto d = delegate()) d->scrollViewDidEndDraggingWillDecelerate(*this, decelerate);
    if (decelerate && motion_.get() == started && started) {
        if (auto d = delegate()) d->scrollViewWillBeginDecelerating(*this);
    }
    if (!motion_) hideIndicatorsSoon();
}

// ---------------------------------------------------------------- the wheel

bool ScrollView::scrollWheel(const ScrollEvent& event) {
    if (!scrollEnabled_ || (event.dx == 0 && event.dy == 0)) return View::scrollWheel(event);
    double dx = event.dx, dy = event.dy;
    bool h = canScrollHorizontally(), v = canScrollVertically();
    // Shift turns a plain wheel sideways, but not when the event already has a sideways part.
    if ((event.modifiers & ModShift) && dx == 0) std::swap(dx, dy);
    if (!v && h && dx == 0 && !scrollingAncestorTakes(*this)) std::swap(dx, dy);
    // With no movement along an axis that scrolls, the event goes on to the base class. A view
    // that can scroll keeps the event even when it already stands at its edge.
    if (!((dy != 0 && v) || (dx != 0 && h))) return View::scrollWheel(event);
    if (dragging_ && !wheelDragging_) return true;  // a finger holds the content
    auto keep = sharedPtr();
    // The wheel takes over from momentum or an animation, whose end is not reported.
    if (motion_) {
        motion_.reset();
        ticker_.cancel();
    }
    if (!wheelDragging_) {
        wheelDragging_ = true;
        // Set together with wheelDragging_, so the rest of the class treats the burst as a drag;
        // wheelDragging_ tells it apart from a finger's.
        dragging_ = true;
        scrollingWillBegin();
        showIndicators();
        if (auto d = delegate()) d->scrollViewWillBeginDragging(*this);
        // The delegate may have ended the burst in its callback.
        if (!wheelDragging_) return true;
    }
    Point lo = minimumContentOffset(), hi = maximumContentOffset();
    Point o = contentOffset();
    auto axis = [this](double pos, double delta, double min, double max, double dimension) {
        if (delta == 0) return pos;
        double next = pos + delta;
        if (!bounces_) return std::clamp(next, min, max);
        if (delta < 0) {
            if (pos > max) {  // coming back from beyond the end
                // The way back towards the content takes the full step; only pulling further out
                // is damped.
                return next;
            }
            if (next >= min) return next;
            // A step that crosses the edge is split. From 10 with a minimum of 0, a step of -30 in
            // a view of 400 uses 10 inside, and the remaining 20 is halved by wheelPull, giving
            // -10.
            double inside = std::max(0.0, pos - min);
            double over = std::max(0.0, min - pos);
            return min - over - wheelPull(over, -(delta + inside), dimension);
        }
        // The same rules mirrored for movement towards the end.
        if (pos < min) return next;
        if (next <= max) return next;
        double inside = std::max(0.0, max - pos);
        double over = std::max(0.0, pos - max);
        return max + over + wheelPull(over, delta - inside, dimension);
    };
    Size b = bounds().size;
    Point next(h ? axis(o.x, dx, lo.x, hi.x, b.width) : o.x, v ? axis(o.y, dy, lo.y, hi.y, b.height) : o.y);
    applyOffset(next);
    // Set again at each step, so the burst ends a short pause after its last one. The weak handle
    // ties the timer to the view without keeping it alive.
    wheelRest_ = core::MainQueue::shared().after(kWheelRest, [this] { wheelRested(); }, weak_from_this());
    return true;
}

// Ends the burst as a drag with no speed, so the wheel leaves no momentum of its own, while
// content pulled past an edge can still spring back.
void ScrollView::wheelRested() {
    if (!wheelDragging_) return;
    auto keep = sharedPtr();
    wheelDragging_ = false;
    endDrag(Point());
}

// ---------------------------------------------------------------- motion

void ScrollView::startMotion(std::unique_ptr<Motion> m) {
    // Both times are set here, so callers fill in only the movement itself. Any motion already
    // running is replaced without its end being reported, and its timer is used again.
    m->lastTime = core::MainQueue::shared().now();
    m->start = m->lastTime;
    motion_ = std::move(m);
    showIndicators();
    if (!ticker_.isActive()) ticker_ = core::MainQueue::shared().every(kStep, [this] { step(); }, weak_from_this());
}

// The silent way to stop: unlike finishMotion(true) it tells the delegate nothing, and the content
// stays where it is.
void ScrollView::stopScrolling() {
    if (!motion_) return;
    motion_.reset();
    ticker_.cancel();
    hideIndicatorsSoon();
}

void ScrollView::step() {
    if (!motion_) {
        ticker_.cancel();
        return;
    }
    auto keep = sharedPtr();
    Motion& m = *motion_;
    double now = core::MainQueue::shared().now();
    // Limited to a tenth of a second, so momentum does not leap ahead after a stall. Animations go
    // by the time since their start and do not use this.
    double dt = std::min(0.1, std::max(0.0, now - m.lastTime));
    m.lastTime = now;
    bool done = false;
    if (m.kind == Motion::Kind::Animate) {
        double t = m.duration > 0 ? std::clamp((now - m.start) / m.duration, 0.0, 1.0) : 1.0;
        double e = animationCurveValue(m.curve, t);
        if (m.zoom) {
            double s = m.fromScale + (m.toScale - m.fromScale) * e;
            // The anchor has no effect here, since applyZoom leaves the offset alone during a zoom
            // motion. The scale goes first, so the content size is up to date when the offset
            // changes.
            applyZoom(s, Point());
        }
        Point p(m.from.x + (m.to.x - m.from.x) * e, m.from.y + (m.to.y - m.from.y) * e);
        // The last step uses the target itself, so rounding in the interpolation leaves no
        // remainder.
        applyOffset(t >= 1 ? m.to : p);
        if (m.zoom) {
            if (auto d = delegate()) d->scrollViewDidZoom(*this);
        }
        done = t >= 1;
    } else {
        // Momentum inside the range, a critically damped spring outside it,
        // in one-millisecond steps.
        Point lo = minimumContentOffset(), hi = maximumContentOffset();
        double rate = decelerationRate_;
        // With a damping of twice this value the spring is critical: it returns as fast as it can
        // without swinging past the edge.
        double omega = std::sqrt(kSpringStiffness);
        bool axisDone[2] = {false, false};
        // Pointers into the motion, so that one loop serves both axes and its results stay for the
        // next step.
        double* pos[2] = {&m.position.x, &m.position.y};
        double* vel[2] = {&m.velocity.x, &m.velocity.y};
        double mins[2] = {lo.x, lo.y}, maxs[2] = {hi.x, hi.y};
        bool can[2] = {canScrollHorizontally(), canScrollVertically()};
        // A normal step of 1/60 second makes 17 parts of about 0.98 ms. At least one part is kept,
        // so a step with no time passed does not divide by zero.
        int substeps = std::max(1, int(std::round(dt * 1000)));
        double h = dt / substeps;
        for (int a = 0; a < 2; ++a) {
            double& x = *pos[a];
            double& v = *vel[a];
            // An axis that cannot scroll counts as finished at once; otherwise it could keep the
            // motion from ever ending.
            if (!can[a]) {
                v = 0;
                axisDone[a] = true;
                continue;
            }
            for (int i = 0; i < substeps; ++i) {
                bool below = x < mins[a], above = x > maxs[a];
                if (below || above) {
                    double edge = below ? mins[a] : maxs[a];
                    if (!bounces_) {
                        x = edge;
                        v = 0;
                        continue;
                    }
                    double d = x - edge;
                    double acc = -kSpringStiffness * d - 2 * omega * v;
                    // The new speed, not the old one, moves the position on the next line, which
                    // keeps this stepping stable.
                    v += acc * h;
                    x += v * h;
                    // Coming back in: stop at the edge.
                    if ((below && x >= edge) || (above && x <= edge)) {
                        x = edge;
                        v = 0;
                    }
                } else {
                    // The rate is per millisecond, hence the exponent. With bouncing on, content
                    // may cross the edge here with its speed intact, and the spring takes over in
                    // the next part.
                    v *= std::pow(rate, h * 1000);
                    x += v * h;
                    if (!bounces_ && (x < mins[a] || x > maxs[a])) {
                        x = std::clamp(x, mins[a], maxs[a]);
                        v = 0;
                    }
                }
            }
            bool inside = x >= mins[a] && x <= maxs[a];
            // Inside the range being slow is enough to stop. Outside it the content must also be
            // within half a point of the edge, because at its furthest pull the speed passes
            // through zero and it would otherwise stay stuck there.
            if (inside && std::fabs(v) < kStopSpeed) {
                v = 0;
                axisDone[a] = true;
            } else if (!inside && std::fabs(v) < 20) {
                double edge = x < mins[a] ? mins[a] : maxs[a];
                if (std::fabs(x - edge) < 0.5) {
                    x = edge;
                    v = 0;
                    axisDone[a] = true;
                }
            }
        }
        done = axisDone[0] && axisDone[1];
        Point p = m.position;
        if (done) {
            // Rest on whole device pixels.
            double scale = window() ? window()->scale() : 1.0;
            // At a scale of 2, a rest position of 100.3 becomes 201 / 2 = 100.5.
            p = Point(std::round(p.x * scale) / scale, std::round(p.y * scale) / scale);
            // Rounding can push the position just past an edge that does not lie on a pixel, so
            // one that was in range is brought back in.
            if (clampedOffset(m.position) == m.position) p = clampedOffset(p);
        }
        applyOffset(p);
    }
    // A callback during this step may have stopped the motion or started another one, which must
    // not be finished in its place.
    if (done && motion_ && motion_.get() == &m) finishMotion(true);
}

void ScrollView::finishMotion(bool notify) {
    if (!motion_) return;
    auto keep = sharedPtr();
    // Copied out before the motion is destroyed. Clearing it ahead of the callbacks lets the
    // delegate start a new motion from them.
    Motion::End end = motion_->end;
    bool zoom = motion_->zoom;
    motion_.reset();
    ticker_.cancel();
    hideIndicatorsSoon();
    if (!notify) return;
    auto d = delegate();
    if (!d) return;
    switch (end) {
        case Motion::End::Decelerating:
            d->scrollViewDidEndDecelerating(*this);
            break;
        case Motion::End::ScrollingAnimation:
            d->scrollViewDidEndScrollingAnimation(*this);
            break;
        case Motion::End::ScrollToTop:
            d->scrollViewDidScrollToTop(*this);
            break;
        case Motion::End::Zoom:
            d->scrollViewDidEndZoomingWithViewAtScale(*this, zoomView(), zoomScale_);
            break;
    }
    if (zoom && end == Motion::End::ScrollingAnimation) {
        // An animated zoom also reports its end as a zoom.
        d->scrollViewDidEndZoomingWithViewAtScale(*this, zoomView(), zoomScale_);
    }
}

// ---------------------------------------------------------------- indicators

void ScrollView::setShowsVerticalScrollIndicator(bool on) {
    showsVertical_ = on;
    updateIndicators();
}

void ScrollView::setShowsHorizontalScrollIndicator(bool on) {
    showsHorizontal_ = on;
    updateIndicators();
}

void ScrollView::setIndicatorStyle(ScrollIndicatorStyle style) {
    indicatorStyle_ = style;
    Color c = style == ScrollIndicatorStyle::White ? Color(1, 1, 1, 0.6) : Color(0, 0, 0, 0.45);
    for (auto* v : {vIndicator_.get(), hIndicator_.get()}) {
        v->setBackgroundColor(c);
        v->setBorderWidth(style == ScrollIndicatorStyle::Default ? 0.5 : 0);
        v->setBorderColor(Color(1, 1, 1, 0.5));
    }
}

void ScrollView::setScrollIndicatorInsets(EdgeInsets insets) {
    indicatorInsets_ = insets;
    updateIndicators();
}

// While a drag or a motion is on, the timer leaves the bars showing, so a flash does not cut them
// short.
void ScrollView::flashScrollIndicators() {
    showIndicators();
    hideIndicatorsSoon();
}

bool ScrollView::isIndicator(const View* view) const { return view == vIndicator_.get() || view == hIndicator_.get(); }

void ScrollView::showIndicators() {
    // A hide still waiting would otherwise fade the bars during the new movement.
    indicatorHide_.cancel();
    indicatorsShown_ = true;
    // Keep them above whatever was added since (and bring them back if a
    // caller emptied the scroll view).
    if (vIndicator_->superview() != this) addSubview(vIndicator_);
    if (hIndicator_->superview() != this) addSubview(hIndicator_);
    const auto& subs = subviews();
    size_t n = subs.size();
    // Reorders the subviews only when the two bars are not already the last two; which of them is
    // on top does not matter.
    if (n < 2 || !isIndicator(subs[n - 1].get()) || !isIndicator(subs[n - 2].get())) {
        bringSubviewToFront(vIndicator_.get());
        bringSubviewToFront(hIndicator_.get());
    }
    for (auto* v : {vIndicator_.get(), hIndicator_.get()}) {
        // Ends a fade in progress, then sets full opacity at once, even when the caller is inside
        // an animation block.
        v->removeAllAnimations();
        performWithoutAnimation([v] { v->setAlpha(1); });
    }
    updateIndicators();
}

void ScrollView::hideIndicatorsSoon() {
    if (!indicatorsShown_) return;
    indicatorHide_ = core::MainQueue::shared().after(
        kIndicatorHideDelay,
        [this] {
            // Still moving: the bars stay, and endDrag or finishMotion asks again when the
            // movement is over.
            if (dragging_ || motion_) return;
            // Cleared before the fade, so updateIndicators no longer touches the hidden flags
            // while it runs.
            indicatorsShown_ = false;
            View::animate(
                kIndicatorFade,
                [this] {
                    vIndicator_->setAlpha(0);
                    hIndicator_->setAlpha(0);
                },
                weak_from_this(),
                [this](bool) {
                    for (View* v : {vIndicator_.get(), hIndicator_.get()}) {
                        // showIndicators may have brought the bars back during the fade; an
                        // opacity other than 0 shows that, and they stay.
                        if (v->alpha() == 0) v->setHidden(true);
                    }
                });
        },
        weak_from_this());
}

void ScrollView::updateIndicators() {
    Rect b = bounds();
    Point o = b.origin;
    Point lo = minimumContentOffset(), hi = maximumContentOffset();
    const EdgeInsets& ii = indicatorInsets_;
    // Unlike canScrollVertically this ignores alwaysBounceVertical_, so content that fits shows no
    // bar even though it can be pulled.
    bool showV = indicatorsShown_ && showsVertical_ && contentSize_.height + inset_.top + inset_.bottom > b.height() + 0.5;
    bool showH =
        indicatorsShown_ && showsHorizontal_ && contentSize_.width + inset_.left + inset_.right > b.width() + 0.5;
    auto place = [](double viewLen, double extent, double track, double pos, double min, double max) {
        // The bar covers the share of the track that the view covers of the content: a view of 400
        // over 1600 with a track of 396 gives 99. Pulled 30 past an edge, it shrinks to 69.
        double len = std::max(kIndicatorMinLength, track * viewLen / std::max(extent, 1.0));
        if (pos < min) len -= (min - pos);
        if (pos > max) len -= (pos - max);
        len = std::clamp(len, kIndicatorThickness + 2, track);
        // Halfway through the range, the bar of 99 starts at 0.5 * (396 - 99) = 148.5. When there
        // is no range, the position is 0 rather than a division by zero.
        double frac = max > min ? std::clamp((pos - min) / (max - min), 0.0, 1.0) : 0.0;
        return std::pair<double, double>(frac * (track - len), len);
    };
    // Placed without animation, so the bars do not trail behind when the change comes from inside
    // an animation block.
    performWithoutAnimation([&] {
        if (showV) {
            // When both bars show, each gives up room at its end so that they do not meet in the
            // corner.
            double track = b.height() - ii.top - ii.bottom - 2 * kIndicatorMargin -
                           (showH ? kIndicatorThickness + kIndicatorMargin : 0);
            auto [at, len] = place(b.height(), contentSize_.height + inset_.top + inset_.bottom, track, o.y, lo.y, hi.y);
            // The offset is added because frames are in content coordinates; this is what makes
            // the bar appear to stand still while the content moves under it.
            vIndicator_->setFrame(Rect(o.x + b.width() - ii.right - kIndicatorMargin - kIndicatorThickness,
                                       o.y + ii.top + kIndicatorMargin + at, kIndicatorThickness, len));
        }
        if (showH) {
            double track = b.width() - ii.left - ii.right - 2 * kIndicatorMargin -
                           (showV ? kIndicatorThickness + kIndicatorMargin : 0);
            auto [at, len] = place(b.width(), contentSize_.width + inset_.left + inset_.right, track, o.x, lo.x, hi.x);
            hIndicator_->setFrame(Rect(o.x + ii.left + kIndicatorMargin + at,
                                       o.y + b.height() - ii.bottom - kIndicatorMargin - kIndicatorThickness, len,
                                       kIndicatorThickness));
        }
    });
    // Once the bars are on their way out, their hidden flags belong to the fade and are left
    // alone.
    if (indicatorsShown_) {
        vIndicator_->setHidden(!showV);
        hIndicator_->setHidden(!showH);
    }
}

// An empty rectangle means no bar is visible. Otherwise the frame is in content coordinates and so
// includes the offset.
Rect ScrollView::verticalIndicatorFrame() const {
    return vIndicator_->isHidden() || vIndicator_->alpha() == 0 ? Rect() : vIndicator_->frame();
}

Rect ScrollView::horizontalIndicatorFrame() const {
    return hIndicator_->isHidden() || hIndicator_->alpha() == 0 ? Rect() : hIndicator_->frame();
}

// Leaves out the two bars, so only the views a caller added are listed.
void ScrollView::describeSubviews(std::vector<const View*>& out) const {
    for (const auto& s : subviews()) {
        if (!isIndicator(s.get())) out.push_back(s.get());
    }
}

// ---------------------------------------------------------------- zooming

View* ScrollView::zoomView() const {
    // Asked anew at each call and not kept, so the answer may change or be null between calls. The
    // cast is needed because the delegate takes the scroll view as non-const.
    auto d = delegate();
    return d ? d->viewForZoomingInScrollView(const_cast<ScrollView&>(*this)) : nullptr;
}

void ScrollView::setMinimumZoomScale(double scale) {
    // Zero, negative, infinite and NaN values are ignored. The limits are not checked against each
    // other, which is why the maximum is raised to at least the minimum wherever a scale is
    // clamped.
    if (scale > 0 && std::isfinite(scale)) minZoom_ = scale;
}

void ScrollView::setMaximumZoomScale(double scale) {
    if (scale > 0 && std::isfinite(scale)) maxZoom_ = scale;
}

void ScrollView::applyZoom(double scale, Point anchor) {
    View* v = zoomView();
    // Written as a negated comparison so that NaN is refused too.
    if (!v || !(scale > 0)) return;
    double old = zoomScale_;
    Point o = contentOffset();
    Size base = v->bounds().size;
    performWithoutAnimation([&] {
        v->setTransform(AffineTransform::scaling(scale, scale));
        // Keeps the scaled view's top left corner at the content origin: a base of 300 by 200 at
        // scale 2 is centred on (300, 200) and covers 600 by 400.
        v->setCenter(Point(base.width * scale / 2, base.height * scale / 2));
    });
    zoomScale_ = scale;
    // Has to come before the offset below, since clampedOffset works from the content size.
    setContentSize(Size(base.width * scale, base.height * scale));
    if (old > 0 && !(motion_ && motion_->zoom)) {
        // The content point under the anchor stays under it.
        Point content((o.x + anchor.x) / old, (o.y + anchor.y) / old);
        // With offset 100, anchor 50 and a scale going from 1 to 2, the content point is 150 and
        // the new offset is 150 * 2 - 50 = 250. Near an edge the clamp wins and the point shifts.
        applyOffset(clampedOffset(Point(content.x * scale - anchor.x, content.y * scale - anchor.y)));
    }
}

void ScrollView::setZoomScale(double scale, bool animated) {
    ZB_ASSERT_MAIN_THREAD();
    View* v = zoomView();
    if (!v || !(scale > 0)) return;
    scale = std::clamp(scale, minZoom_, std::max(minZoom_, maxZoom_));
    Size b = bounds().size;
    if (!animated || !window()) {
        stopScrolling();
        // The middle of the view stays in place. A jump reports scrollViewDidZoom but no end of
        // zooming.
        applyZoom(scale, Point(b.width / 2, b.height / 2));
        if (auto d = delegate()) d->scrollViewDidZoom(*this);
        return;
    }
    Point o = contentOffset();
    Point content((o.x + b.width / 2) / zoomScale_, (o.y + b.height / 2) / zoomScale_);
    Size base = v->bounds().size;
    // The range is worked out for the final scale, because contentSize_ still holds the current
    // one and maximumContentOffset would give the wrong end.
    Point lo = minimumContentOffset();
    Point hi(std::max(lo.x, base.width * scale + inset_.right - b.width),
             std::max(lo.y, base.height * scale + inset_.bottom - b.height));
    Point to(std::clamp(content.x * scale - b.width / 2, lo.x, hi.x),
             std::clamp(content.y * scale - b.height / 2, lo.y, hi.y));
    auto m = std::make_unique<Motion>();
    m->kind = Motion::Kind::Animate;
    // Together with `zoom`, this makes finishMotion report both the end of a scrolling animation
    // and the end of a zoom.
    m->end = Motion::End::ScrollingAnimation;
    m->zoom = true;
    m->from = o;
    m->to = to;
    m->fromScale = zoomScale_;
    m->toScale = scale;
    startMotion(std::move(m));
}

void ScrollView::zoomToRect(const Rect& rect, bool animated) {
    ZB_ASSERT_MAIN_THREAD();
    View* v = zoomView();
    if (!v || rect.isEmpty()) return;
    Size b = bounds().size;
    // The smaller ratio makes the whole rectangle fit: 100 by 200 in a view of 300 by 400 gives
    // min(3, 2) = 2. The clamp below may still change that.
    double scale = std::min(b.width / rect.width(), b.height / rect.height());
    scale = std::clamp(scale, minZoom_, std::max(minZoom_, maxZoom_));
    Size base = v->bounds().size;
    Point lo = minimumContentOffset();
    Point hi(std::max(lo.x, base.width * scale + inset_.right - b.width),
             std::max(lo.y, base.height * scale + inset_.bottom - b.height));
    // `rect` is in the zoomed view's own unscaled coordinates, so its middle is multiplied by the
    // new scale.
    Point to(std::clamp(rect.midX() * scale - b.width / 2, lo.x, hi.x),
             std::clamp(rect.midY() * scale - b.height / 2, lo.y, hi.y));
    if (!animated || !window()) {
        stopScrolling();
        // Scales first to set the new content size; the offset that applyZoom picks is then
        // replaced by the wanted one.
        applyZoom(scale, Point());
        applyOffset(to);
        if (auto d = delegate()) d->scrollViewDidZoom(*this);
        return;
    }
    auto m = std::make_unique<Motion>();
    m->kind = Motion::Kind::Animate;
    m->end = Motion::End::ScrollingAnimation;
    m->zoom = true;
    m->from = contentOffset();
    m->to = to;
    m->fromScale = zoomScale_;
    m->toScale = scale;
    startMotion(std::move(m));
}

void ScrollView::pinchChanged() {
    auto keep = sharedPtr();
    GestureState s = pinch_->state();
    View* v = zoomView();
    if (s == GestureState::Began) {
        if (motion_) {
            motion_.reset();
            ticker_.cancel();
        }
        // Also keeps touchWentUp from starting a spring while the pinch owns the content.
        zooming_ = true;
        pinchStartScale_ = zoomScale_;
        if (auto d = delegate()) d->scrollViewWillBeginZoomingWithView(*this, v);
    }
    if (!zooming_ || !v) return;
    Point at = pinch_->locationInView(this);
    Point o = contentOffset();
    // The location includes the offset, so taking it off gives the distance from the view's
    // visible corner, which is what applyZoom expects.
    Point anchor(at.x - o.x, at.y - o.y);
    if (s == GestureState::Began || s == GestureState::Changed) {
        // Worked out from the scale at the start of the pinch, so errors from earlier changes do
        // not build up.
        double scale = pinchStartScale_ * pinch_->scale();
        double hiZoom = std::max(minZoom_, maxZoom_);
        if (bouncesZoom_) {
            // Past the limits the scale gives way a little.
            if (scale > hiZoom) scale = hiZoom * std::pow(scale / hiZoom, 0.3);
            // With a minimum of 1, fingers asking for 0.5 get about 0.81, so the content resists
            // but still follows.
            if (scale < minZoom_) scale = minZoom_ * std::pow(scale / minZoom_, 0.3);
        } else {
            scale = std::clamp(scale, minZoom_, hiZoom);
        }
        applyZoom(scale, anchor);
        if (auto d = delegate()) d->scrollViewDidZoom(*this);
        return;
    }
    zooming_ = false;
    double target = std::clamp(zoomScale_, minZoom_, std::max(minZoom_, maxZoom_));
    // Past a limit the scale animates back, and finishMotion reports the end of the zoom later;
    // otherwise it is reported at once below.
    if (std::fabs(target - zoomScale_) > 1e-6 && window()) {
        Size b = bounds().size;
        Point content((o.x + anchor.x) / zoomScale_, (o.y + anchor.y) / zoomScale_);
        Size base = v->bounds().size;
        Point lo = minimumContentOffset();
        Point hi(std::max(lo.x, base.width * target + inset_.right - b.width),
                 std::max(lo.y, base.height * target + inset_.bottom - b.height));
        auto m = std::make_unique<Motion>();
        m->kind = Motion::Kind::Animate;
        // Its own end value lets touchWentDown leave this bounce running until the scale is back
        // within its limits.
        m->end = Motion::End::Zoom;
        m->zoom = true;
        m->from = o;
        m->to = Point(std::clamp(content.x * target - anchor.x, lo.x, hi.x),
                      std::clamp(content.y * target - anchor.y, lo.y, hi.y));
        m->fromScale = zoomScale_;
        m->toScale = target;
        m->duration = 0.25;
        startMotion(std::move(m));
        return;
    }
    if (auto d = delegate()) d->scrollViewDidEndZoomingWithViewAtScale(*this, v, zoomScale_);
}

// ---------------------------------------------------------------- status strip

void ScrollView::didMoveToWindow() {
    View::didMoveToWindow();
    // Drops the observer for the previous window first, so a tap there no longer reaches this
    // view.
    statusTap_.remove();
    Window* w = window();
    if (!w) {
        // Leaving the window ends motion and drags without telling the delegate. The flags are
        // cleared as well, so that code resuming after a callback sees the drag is over.
        finishMotion(false);
        wheelRest_.cancel();
        wheelDragging_ = false;
        dragging_ = false;
        return;
    }
    statusTap_ = core::NotificationCenter::shared().addObserver(
        kStatusBarTappedNotification, w, [this](const core::Notification&) { statusStripTapped(); }, this);
}

void ScrollView::statusStripTapped() {
    Window* w = window();
    if (!w) return;
    ScrollView* only = nullptr;
    int count = 0;
    // Each scroll view in the window that observes the tap makes this same count, and it acts only
    // if it is the single candidate. With two or more visible candidates none of them moves.
    for (ScrollView* s : liveScrollViews()) {
        if (s->window() != w || !s->scrollsToTop_ || !shownInWindow(s)) continue;
        only = s;
        ++count;
    }
    if (count != 1 || only != this) return;
    auto keep = sharedPtr();
    if (auto d = delegate(); d && !d->scrollViewShouldScrollToTop(*this)) return;
    Point o = contentOffset();
    Point to(o.x, minimumContentOffset().y);
    auto m = std::make_unique<Motion>();
    m->kind = Motion::Kind::Animate;
    // Tells this scroll from an ordinary animation, so finishMotion reports
    // scrollViewDidScrollToTop. The motion runs, and is reported, even when the content is already
    // at the top.
    m->end = Motion::End::ScrollToTop;
    m->from = o;
    m->to = to;
    m->fromScale = m->toScale = zoomScale_;
    startMotion(std::move(m));
}

}  // namespace ui
