// The scroll view: a window onto content larger than itself.
//
// The content offset is the bounds' origin: the point of the content shown at
// the top-left corner. The content size and the content inset give the range
// the offset may take: from (−left, −top) to (width + right − bounds width,
// height + bottom − bounds height), never below the start.
//
// Input. A drag (a pan recogniser on the scroll view) moves the content with
// the finger; past an edge the content follows at half the speed (rubber
// band) when bouncing is on. Once a drag starts the touches of the views
// under the finger are cancelled, so a button or a row stops tracking; a plain
// tap still reaches them. Lifting the finger with some speed lets the content
// glide on and slow down (momentum); content pulled past an edge springs back.
// A view that cannot scroll sideways leaves mostly sideways drags to other
// recognisers (a row's swipe). The wheel scrolls the view under the pointer
// that can scroll that way (others pass it up); past an edge it pulls the
// content with growing resistance and, once the wheel rests for 0.15 s, the
// content springs back — a wheel burst reports itself as a drag (will begin
// dragging … did end dragging), so pull-to-refresh and load-more work with a
// mouse. A touch that lands while the content moves stops it.
//
// Momentum, springs and animated offsets run on the main queue's timers at
// 60 steps a second, so a manual clock drives them in tests.
//
// Zooming: with a delegate that gives a view for zooming and a maximum zoom
// scale above the minimum, a pinch (two fingers, a trackpad pinch or
// Ctrl + wheel) scales that view about the pinch; the content size follows
// the scaled view. Past the limits the scale gives way a little and returns
// when the pinch ends.
//
// A tap on the status strip scrolls to the top the one visible scroll view of
// that window that has scrollsToTop on (none when several do), as the
// platform does.
//
// Delegates are held weakly.
#pragma once

#include <memory>

#include "core/MainQueue.h"
#include "core/Notifications.h"
#include "ui/View.h"

namespace ui {

class ScrollView;
class PanGestureRecognizer;
class PinchGestureRecognizer;

class ScrollViewDelegate {
public:
    virtual ~ScrollViewDelegate();
    // The offset changed (any cause).
    virtual void scrollViewDidScroll(ScrollView& scrollView) {}
    // A drag (or a wheel burst) begins moving the content.
    virtual void scrollViewWillBeginDragging(ScrollView& scrollView) {}
    // The finger lifted (the wheel rested); `decelerate`: the content moves on
    // (momentum, a spring back or a page settling) and
    // scrollViewDidEndDecelerating follows when it stops.
    virtual void scrollViewDidEndDraggingWillDecelerate(ScrollView& scrollView, bool decelerate) {}
    virtual void scrollViewWillBeginDecelerating(ScrollView& scrollView) {}
    virtual void scrollViewDidEndDecelerating(ScrollView& scrollView) {}
    // An animated setContentOffset, scrollRectToVisible or zoom ended.
    virtual void scrollViewDidEndScrollingAnimation(ScrollView& scrollView) {}
    // The view that pinches scale (null: no zooming).
    virtual View* viewForZoomingInScrollView(ScrollView& scrollView) { return nullptr; }
    virtual void scrollViewWillBeginZoomingWithView(ScrollView& scrollView, View* view) {}
    virtual void scrollViewDidZoom(ScrollView& scrollView) {}
    virtual void scrollViewDidEndZoomingWithViewAtScale(ScrollView& scrollView, View* view, double scale) {}
    virtual bool scrollViewShouldScrollToTop(ScrollView& scrollView) { return true; }
    virtual void scrollViewDidScrollToTop(ScrollView& scrollView) {}
};

enum class ScrollIndicatorStyle { Default = 0, Black = 1, White = 2 };

class ScrollView : public View {
public:
    // Deceleration rates: the speed kept per millisecond.
    static constexpr double kDecelerationNormal = 0.998;
    static constexpr double kDecelerationFast = 0.99;

    explicit ScrollView(const Rect& frame = {});
    ~ScrollView() override;

    std::shared_ptr<ScrollViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<ScrollViewDelegate> delegate) { delegate_ = std::move(delegate); }

    // ---- content ----
    Point contentOffset() const { return bounds().origin; }
    // Moves the content at once (any value, even past the edges). Every change
    // of the offset — drags, momentum, animations — goes through this.
    virtual void setContentOffset(Point offset);
    // Animated: slides there in 0.3 s, then scrollViewDidEndScrollingAnimation.
    void setContentOffset(Point offset, bool animated);
    Size contentSize() const { return contentSize_; }
    virtual void setContentSize(Size size);
    EdgeInsets contentInset() const { return inset_; }
    void setContentInset(EdgeInsets inset);
    // The offsets the content rests between (the spring's edges).
    Point minimumContentOffset() const;
    Point maximumContentOffset() const;
    // Scrolls just enough to show `rect` (content coordinates).
    void scrollRectToVisible(const Rect& rect, bool animated);
    // Scrolls to the top edge (−inset.top), as the status strip tap does.
    void scrollToTop(bool animated);
    // A pull past the top edge by `distance` points, let go at once, reported
    // as a drag is (will-begin-dragging, the offsets, did-end-dragging, the
    // spring back): a pull-to-refresh header refreshes as on a finger's pull.
    // The refresh key (F5) does this. Nothing while a finger holds the content.
    void pullDownAndRelease(double distance);

    // ---- behaviour ----
    bool isScrollEnabled() const { return scrollEnabled_; }
    void setScrollEnabled(bool on);
    bool bounces() const { return bounces_; }
    void setBounces(bool on) { bounces_ = on; }
    // Bounce (and drag) along an axis even when the content fits.
    bool alwaysBounceVertical() const { return alwaysBounceVertical_; }
    void setAlwaysBounceVertical(bool on) { alwaysBounceVertical_ = on; }
    bool alwaysBounceHorizontal() const { return alwaysBounceHorizontal_; }
    void setAlwaysBounceHorizontal(bool on) { alwaysBounceHorizontal_ = on; }
    // Content stops at multiples of the bounds' size.
    bool isPagingEnabled() const { return paging_; }
    void setPagingEnabled(bool on) { paging_ = on; }
    bool scrollsToTop() const { return scrollsToTop_; }
    void setScrollsToTop(bool on) { scrollsToTop_ = on; }
    double decelerationRate() const { return decelerationRate_; }
    void setDecelerationRate(double rate);
    // Whether a drag cancels the touches of the views under the finger (on).
    bool canCancelContentTouches() const;
    void setCanCancelContentTouches(bool on);

    // ---- state ----
    // A finger is on the content (it may not have moved yet).
    bool isTracking() const { return tracking_; }
    // The content follows a finger or a wheel burst.
    bool isDragging() const { return dragging_; }
    // Momentum, a spring back or a page settling runs.
    bool isDecelerating() const;
    // An animated offset or zoom runs.
    bool isScrollAnimating() const;
    bool isZooming() const { return zooming_; }
    bool isZoomBouncing() const;

    // ---- indicators ----
    bool showsVerticalScrollIndicator() const { return showsVertical_; }
    void setShowsVerticalScrollIndicator(bool on);
    bool showsHorizontalScrollIndicator() const { return showsHorizontal_; }
    void setShowsHorizontalScrollIndicator(bool on);
    ScrollIndicatorStyle indicatorStyle() const { return indicatorStyle_; }
    void setIndicatorStyle(ScrollIndicatorStyle style);
    EdgeInsets scrollIndicatorInsets() const { return indicatorInsets_; }
    void setScrollIndicatorInsets(EdgeInsets insets);
    // Shows the indicators for a moment.
    void flashScrollIndicators();
    // The indicators' frames in the scroll view's bounds (empty when hidden).
    Rect verticalIndicatorFrame() const;
    Rect horizontalIndicatorFrame() const;

    // ---- zooming ----
    double zoomScale() const { return zoomScale_; }
    void setZoomScale(double scale, bool animated = false);
    double minimumZoomScale() const { return minZoom_; }
    void setMinimumZoomScale(double scale);
    double maximumZoomScale() const { return maxZoom_; }
    void setMaximumZoomScale(double scale);
    bool bouncesZoom() const { return bouncesZoom_; }
    void setBouncesZoom(bool on) { bouncesZoom_ = on; }
    // Zooms so that `rect` (in the zoomed view's own coordinates) fills the
    // bounds as far as the limits allow, centred.
    void zoomToRect(const Rect& rect, bool animated);

    // ---- recognisers ----
    PanGestureRecognizer& panGestureRecognizer() const;
    PinchGestureRecognizer& pinchGestureRecognizer() const { return *pinch_; }

    // Stops any running momentum, spring or animation where it is.
    void stopScrolling();

    // ---- View / Responder ----
    void setFrame(const Rect& frame) override;
    void setBounds(const Rect& bounds) override;
    bool scrollWheel(const ScrollEvent& event) override;
    void didMoveToWindow() override;
    void describeSubviews(std::vector<const View*>& out) const override;

    struct Motion;

protected:
    // Called after every change of the offset, before the delegate hears of
    // it (subclasses lay out what became visible).
    virtual void contentOffsetDidChange() {}
    // A drag, wheel burst or momentum begins; subclasses drop transient state
    // (a table hides its delete confirmation).
    virtual void scrollingWillBegin() {}
    // Whether the pan may begin for this movement (window directions); by
    // default: not for a mostly sideways movement when the content cannot
    // scroll sideways (and the reverse).
    virtual bool shouldBeginPan(Point translation) const;
    // Whether the touch that just ended stopped moving content (a table does
    // not select a row on such a tap).
    bool touchStoppedScrolling() const { return touchStoppedScrolling_; }
    // Indicators are kept above other subviews when they show.
    bool isIndicator(const View* view) const;

private:
    friend struct Motion;
    class PanRecognizer;
    void panChanged();
    void touchWentDown();
    void touchWentUp();
    void pinchChanged();
    void applyOffset(Point offset);
    Point clampedOffset(Point offset) const;
    Point rubberBanded(Point proposed) const;
    bool canScrollHorizontally() const;
    bool canScrollVertically() const;
    void endDrag(Point velocity);
    void startMotion(std::unique_ptr<Motion> motion);
    void step();
    void finishMotion(bool notify);
    void wheelRested();
    void showIndicators();
    void hideIndicatorsSoon();
    void updateIndicators();
    View* zoomView() const;
    void applyZoom(double scale, Point anchorInViewport);
    void statusStripTapped();

    std::weak_ptr<ScrollViewDelegate> delegate_;
    Size contentSize_;
    EdgeInsets inset_;
    bool scrollEnabled_ = true;
    bool bounces_ = true;
    bool alwaysBounceVertical_ = false;
    bool alwaysBounceHorizontal_ = false;
    bool paging_ = false;
    bool scrollsToTop_ = true;
    double decelerationRate_ = kDecelerationNormal;
    bool tracking_ = false;
    bool dragging_ = false;
    bool wheelDragging_ = false;
    bool zooming_ = false;
    bool touchStoppedScrolling_ = false;
    Point dragStartOffset_;

    bool showsVertical_ = true;
    bool showsHorizontal_ = true;
    ScrollIndicatorStyle indicatorStyle_ = ScrollIndicatorStyle::Default;
    EdgeInsets indicatorInsets_;
    bool indicatorsShown_ = false;
    std::shared_ptr<View> vIndicator_;
    std::shared_ptr<View> hIndicator_;
    core::ScopedTimer indicatorHide_;

    double zoomScale_ = 1;
    double minZoom_ = 1;
    double maxZoom_ = 1;
    bool bouncesZoom_ = true;
    double pinchStartScale_ = 1;

    std::shared_ptr<PanRecognizer> pan_;
    std::shared_ptr<PinchGestureRecognizer> pinch_;
    std::unique_ptr<Motion> motion_;
    core::ScopedTimer ticker_;
    core::ScopedTimer wheelRest_;
    core::Observation statusTap_;
};

}  // namespace ui
