// The paged picture scroller: a horizontal row of full-screen pages that the
// view moves with its own touch tracking (not the platform's scroll view).
// Only the centre page and its two neighbours exist as views; pages that
// leave the window wait in a reuse queue. One finger drags from page to page
// (and pans a zoomed page), two fingers pinch, a double tap zooms in or back,
// a single tap is reported after a short delay, a finger held still can start
// a hold, and a released page animates to rest, back to its fitted size or on
// to the neighbour. The content can turn with the device's orientation.
//
// The centre page's position is held as page edges: the offsets of its four
// sides from where they rest when the page is fitted and still.
#pragma once

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "core/MainQueue.h"
#include "core/Notifications.h"
#include "ui/Event.h"
#include "ui/View.h"

class KXScrollView;

struct KXPageEdges {
    double top = 0;
    double left = 0;
    double bottom = 0;
    double right = 0;

    bool isZero() const { return top == 0 && left == 0 && bottom == 0 && right == 0; }
    bool isZoomed() const { return left != right || top != bottom; }
    KXPageEdges operator+(const KXPageEdges& o) const {
        return {top + o.top, left + o.left, bottom + o.bottom, right + o.right};
    }
    KXPageEdges operator*(double f) const { return {top * f, left * f, bottom * f, right * f}; }
    KXPageEdges operator-() const { return {-top, -left, -bottom, -right}; }
    bool operator==(const KXPageEdges& o) const {
        return top == o.top && left == o.left && bottom == o.bottom && right == o.right;
    }
};

class KXScrollViewDataSource {
public:
    virtual ~KXScrollViewDataSource();
    virtual int numberOfPagesInScrollView(KXScrollView& scrollView) = 0;
    // Should first try scrollView.dequeueReusablePage().
    virtual ui::ViewPtr scrollViewPageAtIndex(KXScrollView& scrollView, int index) = 0;
    // The page's natural size; zero in either dimension (or no answer) fills
    // the page area.
    virtual std::optional<ui::Size> scrollViewSizeOfPageAtIndex(KXScrollView&, int) { return std::nullopt; }
};

// Every call but the first is optional; the answering ones return
// std::nullopt for no answer.
class KXScrollViewDelegate {
public:
    virtual ~KXScrollViewDelegate();
    virtual void scrollViewDidMoveToPageAtIndex(KXScrollView& scrollView, int index) = 0;
    virtual void scrollViewWillRotate(KXScrollView&, int /*orientation*/) {}
    virtual void scrollViewDidRotate(KXScrollView&) {}
    virtual void scrollViewWillBeginDragging(KXScrollView&) {}
    virtual void scrollViewDidEndDragging(KXScrollView&, bool /*willDecelerate*/) {}
    virtual void scrollViewDidEndDecelerating(KXScrollView&) {}
    virtual std::optional<bool> scrollViewShouldZoom(KXScrollView&) { return std::nullopt; }
    virtual void scrollViewDidBeginZooming(KXScrollView&) {}
    virtual void scrollViewDidEndZooming(KXScrollView&) {}
    virtual void scrollViewTouchedDown(KXScrollView&, const ui::Touch&) {}
    virtual void scrollViewTouchedUpInside(KXScrollView&, const ui::Touch&) {}
    virtual void scrollViewTapped(KXScrollView&, const ui::Touch&) {}
    virtual void scrollViewDidBeginHolding(KXScrollView&) {}
    virtual void scrollViewDidEndHolding(KXScrollView&) {}
    virtual std::optional<bool> scrollViewShouldAutorotateToInterfaceOrientation(KXScrollView&, int) {
        return std::nullopt;
    }
};

class KXScrollView : public ui::View {
public:
    explicit KXScrollView(const ui::Rect& frame = {});
    ~KXScrollView() override;

    std::shared_ptr<KXScrollViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<KXScrollViewDelegate> delegate) { delegate_ = std::move(delegate); }
    std::shared_ptr<KXScrollViewDataSource> dataSource() const { return dataSource_.lock(); }
    // Reloads.
    void setDataSource(std::weak_ptr<KXScrollViewDataSource> dataSource);

    int centerPageIndex() const { return centerPageIndex_; }
    // Moves there (the edges reset unless a touch is tracked).
    void setCenterPageIndex(int index);
    double pageSpacing() const { return pageSpacing_; }
    void setPageSpacing(double spacing) { pageSpacing_ = spacing; }
    bool scrollEnabled() const { return scrollEnabled_; }
    void setScrollEnabled(bool on) { scrollEnabled_ = on; }
    bool zoomEnabled() const { return zoomEnabled_; }
    void setZoomEnabled(bool on) { zoomEnabled_ = on; }
    bool rotateEnabled() const { return rotateEnabled_; }
    void setRotateEnabled(bool on) { rotateEnabled_ = on; }
    int orientation() const { return orientation_; }
    void setOrientation(int orientation) { setOrientation(orientation, true); }
    void setOrientation(int orientation, bool animated);
    double holdsAfterTouchingForInterval() const { return holdsAfter_; }
    void setHoldsAfterTouchingForInterval(double seconds) { holdsAfter_ = seconds; }

    bool zoomed() const { return pageEdges_.isZoomed(); }
    bool holding() const { return holding_; }
    bool isZooming() const { return zooming_; }
    bool isDragging() const { return dragging_; }
    bool isAnimating() const { return animationTimer_.isActive(); }
    const KXPageEdges& pageEdges() const { return pageEdges_; }
    // Puts the centre page at these edges at once, as a gesture would leave
    // it (pictures of a state without touches).
    void setPageEdges(const KXPageEdges& edges);
    double zoomFactor() const;
    // Asked of the data source every time.
    int numberOfPages() const;
    // The centre page, made when missing.
    ui::ViewPtr centerPage();
    // The centre page and its existing neighbours, made as needed.
    std::map<int, ui::ViewPtr> visiblePages();
    // The page at an index when it is in the window; never makes one.
    ui::ViewPtr pageAtIndex(int index) const;
    ui::ViewPtr dequeueReusablePage();
    size_t reusablePageCount() const { return pageQueue_.size(); }

    void reloadData();
    void cancelTouches();
    // Back to fitted and at rest over 0.3 seconds.
    void zoomToFit();
    void zoomToDistance(double distance);

    // The fitted frame of a page (view coordinates, rounded).
    ui::Rect frameOfPageAtIndex(int index) const;

    void layoutSubviews() override;
    void willMoveToSuperview(ui::View* newSuperview) override;
    void touchesBegan(const ui::TouchList& touches, const ui::Event& event) override;
    void touchesMoved(const ui::TouchList& touches, const ui::Event& event) override;
    void touchesEnded(const ui::TouchList& touches, const ui::Event& event) override;
    void touchesCancelled(const ui::TouchList& touches, const ui::Event& event) override;
    std::string describe() const override;

private:
    bool isLandscape() const { return orientation_ == 3 || orientation_ == 4; }
    bool flipped() const { return orientation_ == 2 || orientation_ == 4; }
    bool pinched() const { return pageEdges_.right - pageEdges_.left < 0; }
    bool pulled() const;
    double pageWidth() const;
    double pageHeight() const;
    bool isFirstPage() const { return centerPageIndex_ == 0; }
    bool isLastPage() const { return centerPageIndex_ + 1 >= numberOfPages(); }

    int slotOfPage(int page, int center) const;
    ui::ViewPtr pageAtIndex(int index, bool create);
    void enqueuePageAtIndex(int index);
    void enqueueAllPages();
    double overflowOfFrame(const ui::Rect& frame) const;
    void moveToPageAtIndex(int index, bool resetEdges);
    void adjustPageEdgesForPageAtIndex(int index);
    void layoutPage();
    void layoutAdjacentPages();

    ui::Point touchLocation(const ui::Touch& touch) const;
    KXPageEdges touchBox() const;
    int touchCount() const;
    void startTouch();
    bool canZoom();
    void updateZooming(const KXPageEdges& edges);
    KXPageEdges resistPageEdges(const KXPageEdges& proposed) const;
    bool flicked() const;
    KXPageEdges pageEdgesForAnimation() const;
    int realPageIndex() const;
    KXPageEdges zoomPageEdgesTo(ui::Point point) const;
    void startAnimation(const KXPageEdges& change, double duration);
    void animationStep();
    void stopAnimation(bool resetEdges);
    void stopDragging(bool willDecelerate);
    void releaseTouch(const ui::Touch& touch);
    void deviceOrientationDidChange();

    std::weak_ptr<KXScrollViewDelegate> delegate_;
    std::weak_ptr<KXScrollViewDataSource> dataSource_;
    int centerPageIndex_ = 0;
    int visiblePageIndex_ = -1;
    bool scrollEnabled_ = true;
    bool zoomEnabled_ = true;
    bool rotateEnabled_ = false;
    double pageSpacing_ = 40;
    int orientation_ = 1;
    double holdsAfter_ = 0;
    static constexpr int kMaxPages = 3;
    std::array<ui::ViewPtr, kMaxPages> pages_;
    std::vector<ui::ViewPtr> pageQueue_;
    int pageArrayIndex_ = 0;
    core::ScopedTimer tapTimer_;
    core::ScopedTimer holdingTimer_;
    core::ScopedTimer animationTimer_;
    double animationStartTime_ = 0;
    double animationDuration_ = 0;
    KXPageEdges animateEdges_;
    KXPageEdges pageEdges_;
    KXPageEdges pageStartEdges_;
    KXPageEdges touchStartEdges_;
    std::weak_ptr<ui::Touch> touch1_;
    std::weak_ptr<ui::Touch> touch2_;
    bool dragging_ = false;
    bool zooming_ = false;
    bool holding_ = false;
    core::Observation orientationObservation_;
};

// The views of a full-screen photo screen: the screen's view, an inner view of
// whole points and, filling it, a black paged scroller. All follow the
// screen's size.
struct KXPhotoScreenViews {
    std::shared_ptr<ui::View> view;
    std::shared_ptr<ui::View> innerView;
    std::shared_ptr<KXScrollView> scrollView;
};
KXPhotoScreenViews KXMakePhotoScreenViews();
