/*
 * Shows one page with its neighbours beside it and lets touches drag, pinch and turn the pages.
 * The shared state is pageEdges_, how far each edge of the centre page lies from rest:
 * touchesMoved writes it through resistPageEdges, animationStep writes it along a timed curve, and
 * layoutSubviews turns it into frames. On release, touchesEnded may start an animation towards
 * rest or a neighbour. When an animation stops, stopAnimation asks realPageIndex where it ended,
 * and moveToPageAtIndex shifts the window of pages. Edges are kept in the page's own axes, so
 * landscape swaps x and y when reading touches and setting frames.
 */
#include "toolkit/navigation/KXScrollView.h"

#include <algorithm>
#include <cmath>

#include "toolkit/style/KXGlobal.h"
#include "ui/Device.h"
#include "ui/Touch.h"
#include "ui/Window.h"

KXScrollViewDataSource::~KXScrollViewDataSource() = default;
KXScrollViewDelegate::~KXScrollViewDelegate() = default;

namespace kxscroll {

// Moves `current` towards `proposed`, less the farther the proposal lies from rest.
double resist(double current, double proposed, double limit) {
    // With a limit of 320, going from 0 towards 100 gives a factor of 0.15 * (1 - 0.3125) = 0.103,
    // so the edge moves about 10. At or past the limit the factor is 0 and the edge stays put, as
    // it does when the limit itself is 0.
    double f = limit != 0 ? 0.15 * (1 - std::fabs(proposed) / limit) : 0;
    f = std::clamp(f, 0.0, 1.0);
    return current + (proposed - current) * f;
}

// How far an edge must go past rest before letting go turns the page.
constexpr double kFlickDistance = 60;
// The wait, in seconds, that gives a second tap time to cancel the first one's delayed call.
constexpr double kSingleTapDelay = 0.2;
constexpr double kAnimationInterval = 0.005;

}  // namespace kxscroll

KXScrollView::KXScrollView(const ui::Rect& frame) : ui::View(frame) {
    setClipsToBounds(true);
    setMultipleTouchEnabled(true);
    setUserInteractionEnabled(true);
    orientationObservation_ = core::NotificationCenter::shared().addObserver(
        ui::kDeviceOrientationDidChangeNotification, nullptr,
        [this](const core::Notification&) { deviceOrientationDidChange(); }, this);
}

KXScrollView::~KXScrollView() = default;

void KXScrollView::setDataSource(std::weak_ptr<KXScrollViewDataSource> dataSource) {
    dataSource_ = std::move(dataSource);
    // Pages made by the previous source must not stay on show, so the window is rebuilt at once.
    reloadData();
}

int KXScrollView::numberOfPages() const {
    auto ds = dataSource();
    return ds ? ds->numberOfPagesInScrollView(const_cast<KXScrollView&>(*this)) : 0;
}

// The extent along the direction of paging. The view's bounds stay upright while the pages turn,
// so a view of 320 by 480 has a page width of 480 in landscape.
double KXScrollView::pageWidth() const { return isLandscape() ? bounds().height() : bounds().width(); }

double KXScrollView::pageHeight() const { return isLandscape() ? bounds().width() : bounds().height(); }

double KXScrollView::zoomFactor() const {
    double w = pageWidth();
    // Edges of -80 and 80 on a page 320 wide give (80 + 320 + 80) / 320 = 1.5. A view without a
    // width counts as not zoomed.
    return w != 0 ? (pageEdges_.right + w - pageEdges_.left) / w : 1;
}

bool KXScrollView::pulled() const {
    // True when an edge has moved inwards from rest. touchesEnded uses it to tell whether the page
    // must settle.
    return pageEdges_.left > 0 || pageEdges_.top > 0 || pageEdges_.right < 0 || pageEdges_.bottom < 0;
}

// ---- the page window ----

int KXScrollView::slotOfPage(int page, int center) const {
    int count = numberOfPages();
    if (count == 0 || page < 0 || page >= count || std::abs(page - center) > 1) return -1;
    int slot = pageArrayIndex_ + (page - center);
    while (slot < 0) slot += kMaxPages;
    while (slot >= kMaxPages) slot -= kMaxPages;
    return slot;
}

ui::ViewPtr KXScrollView::pageAtIndex(int index) const {
    int slot = slotOfPage(index, centerPageIndex_);
    return slot < 0 ? nullptr : pages_[size_t(slot)];
}

ui::ViewPtr KXScrollView::pageAtIndex(int index, bool create) {
    int slot = slotOfPage(index, centerPageIndex_);
    if (slot < 0) return nullptr;
    // A reference to the slot, so that the assignment below stores the new page. If the source
    // answers null the slot stays empty, and the next call asks again.
    ui::ViewPtr& page = pages_[size_t(slot)];
    if (!page && create) {
        auto ds = dataSource();
        if (!ds) return nullptr;
        page = ds->scrollViewPageAtIndex(*this, index);
        if (page) {
            page->setMultipleTouchEnabled(true);
            // A reused page may have left the window while zooming had its interaction switched
            // off, so it is switched on again here.
            page->setUserInteractionEnabled(true);
            addSubview(page);
        }
    }
    return page;
}

ui::ViewPtr KXScrollView::centerPage() { return pageAtIndex(centerPageIndex_, true); }

std::map<int, ui::ViewPtr> KXScrollView::visiblePages() {
    std::map<int, ui::ViewPtr> out;
    // Indexes off either end yield no page and are left out of the map. Asking creates pages that
    // are not there yet.
    for (int i = centerPageIndex_ - 1; i <= centerPageIndex_ + 1; ++i) {
        if (auto page = pageAtIndex(i, true)) out[i] = page;
    }
    return out;
}

// Hands over the page queued last and drops it from the queue; null tells the caller to build a
// new one.
ui::ViewPtr KXScrollView::dequeueReusablePage() {
    if (pageQueue_.empty()) return nullptr;
    ui::ViewPtr page = std::move(pageQueue_.back());
    pageQueue_.pop_back();
    return page;
}

void KXScrollView::enqueuePageAtIndex(int index) {
    // The index is looked up against the present centre, so this must run before centerPageIndex_
    // changes.
    int slot = slotOfPage(index, centerPageIndex_);
    if (slot < 0 || !pages_[size_t(slot)]) return;
    ui::ViewPtr page = std::move(pages_[size_t(slot)]);
    pages_[size_t(slot)] = nullptr;
    page->removeFromSuperview();
    pageQueue_.push_back(std::move(page));
}

void KXScrollView::enqueueAllPages() {
    for (ui::ViewPtr& page : pages_) {
        if (!page) continue;
        page->removeFromSuperview();
        pageQueue_.push_back(std::move(page));
        page = nullptr;
    }
}

void KXScrollView::reloadData() {
    if (!dataSource()) return;
    enqueueAllPages();
    // Makes the next layout report the centre page to the delegate again, even if its index is the
    // same.
    visiblePageIndex_ = -1;
    // The edges go to rest before cancelTouches, so that stopping a running animation there finds
    // no page turn to carry out.
    pageEdges_ = {};
    pageStartEdges_ = {};
    cancelTouches();
    setNeedsLayout();
}

void KXScrollView::setCenterPageIndex(int index) {
    // While a finger is down the edges are converted instead of reset, so the pages do not jump
    // under it.
    moveToPageAtIndex(index, touchCount() == 0);
}

// Makes the given page the centre of the window. The steps up to the assignment of
// centerPageIndex_ work from the old centre, so their order matters.
void KXScrollView::moveToPageAtIndex(int index, bool resetEdges) {
    const int c = centerPageIndex_;
    if (resetEdges) {
        pageEdges_ = {};
        pageStartEdges_ = {};
        zooming_ = false;
        setNeedsLayout();
    } else if (index != c) {
        // Converts the edges while centerPageIndex_ still names the page they belong to.
        adjustPageEdgesForPageAtIndex(index);
        zooming_ = false;
    }
    if (index == c) return;
    if (std::abs(index - c) == 1) {
        // The page on the far side drops out of the window: going from 4 to 5 queues page 3, while
        // 4 and 5 keep their slots.
        enqueuePageAtIndex(index > c ? c - 1 : c + 1);
    } else {
        // None of the present slots can be counted on after a longer jump, so the pages are queued
        // and the edges cleared.
        reloadData();
    }
    // Measured from the old centre c, because pageArrayIndex_ still refers to it.
    pageArrayIndex_ = slotOfPage(index, c);
    // After a larger jump the window is empty and any slot will do.
    if (pageArrayIndex_ < 0) pageArrayIndex_ = 0;
    centerPageIndex_ = index;
    setNeedsLayout();
}

// How far a fitted page sticks out on each side along the paging direction. A page of 300 by 400
// in a view of 320 by 480 is fitted 360 wide at x -20, which gives 20.
double KXScrollView::overflowOfFrame(const ui::Rect& frame) const {
    double origin = isLandscape() ? frame.minY() : frame.minX();
    return origin < 0 ? -origin : 0;
}

// Restates the edges relative to the page about to become the centre, so that nothing moves on
// screen. With a page width of 320, a spacing of 10, no overflow and both edges at -100, the next
// page lies at -100 + 330 = 230, and 230 becomes its left and right edge. The distance must match
// the one in layoutAdjacentPages, or pages would jump as the centre changes.
void KXScrollView::adjustPageEdgesForPageAtIndex(int index) {
    const int c = centerPageIndex_;
    double oc = overflowOfFrame(frameOfPageAtIndex(c)) * zoomFactor();
    double ot = overflowOfFrame(frameOfPageAtIndex(index));
    double shift = pageWidth() + pageSpacing_ + oc + ot;
    double sign = index >= c ? -1 : 1;
    // Flipped paging puts the following page on the left, so the shift changes sign.
    if (flipped()) sign = -sign;
    shift *= sign;
    const KXPageEdges& e = pageEdges_;
    KXPageEdges moved;
    if (!flipped()) {
        moved.left = (e.left > 0 ? e.left : e.right) - shift;
        moved.right = (e.right < 0 ? e.right : e.left) - shift;
    } else {
        moved.left = (e.right > 0 ? e.right : e.left) - shift;
        moved.right = (e.left < 0 ? e.left : e.right) - shift;
    }
    pageEdges_ = moved;
    pageStartEdges_ = moved;
}

// ---- geometry ----

ui::Rect KXScrollView::frameOfPageAtIndex(int index) const {
    ui::Size size;
    if (auto ds = dataSource()) {
        if (auto s = ds->scrollViewSizeOfPageAtIndex(const_cast<KXScrollView&>(*this), index)) size = *s;
    }
    // A missing size, or one with a zero side, falls back to the whole page area, which also keeps
    // the divisions below from dividing by zero.
    if (size.width == 0 || size.height == 0) size = ui::Size(pageWidth(), pageHeight());
    const double vw = bounds().width(), vh = bounds().height();
    double w, h;
    if (isLandscape()) {
        w = vw;
        // In landscape the page's width runs along the view's height. A page of 300 by 400 in a
        // view of 320 by 480 gets a frame of 320 by 240.
        h = size.width / size.height * vw;
    } else if (size.width > size.height) {
        w = vw;
        h = size.height / size.width * vw;
    } else {
        h = vh;
        // A tall or square page fills the height and may come out wider than the view. Its x is
        // then negative, which is what overflowOfFrame measures.
        w = size.width / size.height * vh;
    }
    return ui::Rect(std::round((vw - w) / 2), std::round((vh - h) / 2), std::round(w), std::round(h));
}

void KXScrollView::layoutPage() {
    ui::ViewPtr page = centerPage();
    if (!page) return;
    const gfx::AffineTransform rotation = KXRotationForOrientation(orientation_);
    // The edges are in the page's axes and the frame is in the view's, so landscape swaps the two
    // offsets.
    ui::Point offset = isLandscape() ? ui::Point(pageEdges_.top, pageEdges_.left)
                                     : ui::Point(pageEdges_.left, pageEdges_.top);
    ui::Rect fitted = frameOfPageAtIndex(centerPageIndex_);
    page->setTransform(rotation);
    if (!zoomed()) {
        page->setFrame(ui::Rect(std::round(fitted.minX() + offset.x), std::round(fitted.minY() + offset.y),
                                fitted.width(), fitted.height()));
    } else {
        const double z = zoomFactor();
        // Scaling the fitted frame and shifting it by the left and top edges also puts the right
        // edge in place. With edges -80 and 80, a frame 320 wide at x 0 becomes 480 wide at -80
        // and ends at 400, which is 320 + 80.
        page->setFrame(ui::Rect(std::round(offset.x + z * fitted.minX()), std::round(z * fitted.minY() + offset.y),
                                std::round(z * fitted.width()), std::round(z * fitted.height())));
    }
}

void KXScrollView::layoutAdjacentPages() {
    const int c = centerPageIndex_;
    const double s = pageWidth() + pageSpacing_;
    // The centre page's overflow grows with its zoom, while a neighbour is laid out unzoomed and
    // adds its plain overflow.
    const double oc = overflowOfFrame(frameOfPageAtIndex(c)) * zoomFactor();
    for (int index : {c - 1, c + 1}) {
        if (index < 0) continue;
        ui::ViewPtr page = pageAtIndex(index, true);
        if (!page) continue;
        ui::Rect fitted = frameOfPageAtIndex(index);
        double a = oc + overflowOfFrame(fitted);
        double offset;
        // The page before hangs on the centre page's left edge and the page after on its right
        // edge, or the other way round when flipped. A zoomed centre page therefore pushes its
        // neighbours apart.
        if (index < c) offset = flipped() ? pageEdges_.right + s + a : pageEdges_.left - s - a;
        else offset = flipped() ? pageEdges_.left - s - a : pageEdges_.right + s + a;
        page->setTransform(KXRotationForOrientation(orientation_));
        if (isLandscape()) page->setFrame(fitted.offsetBy(0, std::round(offset)));
        else page->setFrame(fitted.offsetBy(std::round(offset), 0));
        page->setHidden(pinched());
    }
}

void KXScrollView::layoutSubviews() {
    layoutPage();
    layoutAdjacentPages();
    // The delegate hears of a move once per change, and not before the centre page exists.
    if (centerPageIndex_ != visiblePageIndex_ && pageAtIndex(centerPageIndex_)) {
        // Recorded before the call, so that a layout set off by the delegate does not report the
        // same move twice.
        visiblePageIndex_ = centerPageIndex_;
        if (auto d = delegate()) d->scrollViewDidMoveToPageAtIndex(*this, centerPageIndex_);
    }
}

void KXScrollView::setOrientation(int orientation, bool animated) {
    // Orientations outside 1 to 4 are ignored, and so is the present one.
    if (orientation == orientation_ || orientation < 1 || orientation > 4) return;
    if (auto d = delegate()) d->scrollViewWillRotate(*this, orientation);
    // Changed after the first call, so in scrollViewWillRotate the delegate can still read the old
    // orientation.
    orientation_ = orientation;
    if (animated) {
        ui::View::animate(0.3, [this] { layoutPage(); }, weak_from_this(), [this](bool) {
            if (auto d = delegate()) d->scrollViewDidRotate(*this);
        });
    } else {
        if (auto d = delegate()) d->scrollViewDidRotate(*this);
        setNeedsLayout();
    }
}

void KXScrollView::deviceOrientationDidChange() {
    if (!rotateEnabled_ || holding_) return;
    int o = KXCurrentDeviceOrientation();
    if (auto d = delegate()) {
        // An answer of false is what stops the turn; without a delegate it goes ahead.
        if (d->scrollViewShouldAutorotateToInterfaceOrientation(*this, o) == false) return;
    }
    setOrientation(o, true);
}

void KXScrollView::willMoveToSuperview(ui::View* newSuperview) {
    // Leaving the view tree ends the timer, so that it does not go on laying out a view that is no
    // longer shown.
    if (!newSuperview) stopAnimation(true);
}

// ---- touches ----

ui::Point KXScrollView::touchLocation(const ui::Touch& touch) const {
    ui::Point p = touch.locationInView(this);
    return isLandscape() ? ui::Point(p.y, p.x) : p;
}

// The touches are held weakly, so one that has been destroyed without an end or cancel call no
// longer counts.
int KXScrollView::touchCount() const { return int(!touch1_.expired()) + int(!touch2_.expired()); }

// The box of the tracked points: the point itself for one touch, a square
// on the midpoint with the touches' distance as its side for two.
KXPageEdges KXScrollView::touchBox() const {
    auto t1 = touch1_.lock(), t2 = touch2_.lock();
    if (!t1) std::swap(t1, t2);
    if (!t1) return {};
    ui::Point a = touchLocation(*t1);
    if (!t2) return {a.y, a.x, a.y, a.x};
    ui::Point b = touchLocation(*t2);
    double half = std::hypot(b.x - a.x, b.y - a.y) / 2;
    double mx = (a.x + b.x) / 2, my = (a.y + b.y) / 2;
    // In the order top, left, bottom, right. Touches at (100, 200) and (160, 280) are 100 apart
    // around (130, 240), giving 190, 80, 290, 180. Since the box is a square, turning the fingers
    // without spreading them does not zoom.
    return {my - half, mx - half, my + half, mx + half};
}

// Takes the starting points against which touchesMoved measures. It must run again when the number
// of touches changes, because the box then jumps between a point and a square.
void KXScrollView::startTouch() {
    touchStartEdges_ = touchBox();
    pageStartEdges_ = pageEdges_;
}

bool KXScrollView::canZoom() {
    if (!zoomEnabled_ || holding_) return false;
    // A zoom under way is not put to the delegate again, so it cannot be refused halfway.
    if (zooming_) return true;
    auto d = delegate();
    return d ? d->scrollViewShouldZoom(*this).value_or(true) : true;
}

// Keeps zooming_ in step with the edges and pairs the delegate's begin and end calls. The proposed
// edges can start a zoom early, but its end depends on zoomed() alone. The page takes no touches
// of its own in between.
void KXScrollView::updateZooming(const KXPageEdges& edges) {
    if (!zooming_ && (zoomed() || edges.isZoomed())) {
        zooming_ = true;
        if (auto page = pageAtIndex(centerPageIndex_)) page->setUserInteractionEnabled(false);
        if (auto d = delegate()) d->scrollViewDidBeginZooming(*this);
    } else if (zooming_ && !zoomed()) {
        zooming_ = false;
        if (auto page = pageAtIndex(centerPageIndex_)) page->setUserInteractionEnabled(true);
        if (auto d = delegate()) d->scrollViewDidEndZooming(*this);
    }
}

// Turns the edges a finger asks for into the edges the page may take. Moves that open no gap at a
// border pass through unchanged; the others are slowed by resist.
KXPageEdges KXScrollView::resistPageEdges(const KXPageEdges& proposed) const {
    using kxscroll::resist;
    const double W = pageWidth(), H = pageHeight(), z = zoomFactor();
    const KXPageEdges& cur = pageEdges_;
    KXPageEdges e = proposed;
    // The page would become smaller than at rest, so each edge is slowed on its own.
    if (proposed.right - proposed.left < 0 || proposed.bottom - proposed.top < 0) {
        e.left = resist(cur.left, proposed.left, W * z);
        e.right = resist(cur.right, proposed.right, W * z);
        e.top = resist(cur.top, proposed.top, H * z);
        e.bottom = resist(cur.bottom, proposed.bottom, H * z);
        return e;
    }
    const bool twoTouches = touchCount() == 2;
    if (twoTouches || zoomed()) {
        bool resisted = false;
        if (proposed.top > 0) {
            e.top = resist(cur.top, proposed.top, H);
            // The opposite edge shifts by the same amount as the slowed one. With one finger it
            // starts from its current place, so the page moves without changing its height.
            e.bottom = (twoTouches ? proposed.bottom : cur.bottom) + (e.top - cur.top);
            resisted = true;
        } else if (proposed.bottom < 0) {
            e.bottom = resist(cur.bottom, proposed.bottom, H);
            e.top = (twoTouches ? proposed.top : cur.top) + (e.bottom - cur.bottom);
            resisted = true;
        }
        if (resisted && H != 0) {
            // Slowing changed the height, so the width is brought back into proportion, half on
            // each side. With W 320, H 480, a height of 600 and a width of 380, the width should
            // be 400, so each side moves out by 10.
            double d = ((W / H) * (e.bottom + H - e.top) - (e.right + W - e.left)) / 2;
            e.left -= d;
            e.right += d;
        }
    }
    // Sideways resistance applies at the two ends of the data, where no neighbour can fill the
    // gap. In between, an unzoomed page follows the finger freely.
    if (!zoomed()) {
        bool resisted = false;
        const bool leftInward = flipped() ? e.left < 0 : e.left > 0;
        const bool rightInward = flipped() ? e.right > 0 : e.right < 0;
        if (isFirstPage() && leftInward) {
            // On the first page, a pull from 0 towards 100 with W at 320 moves the edge about 10,
            // and the right edge follows by the same amount.
            double newLeft = resist(cur.left, e.left, W);
            e.right = (twoTouches ? e.right : cur.right) + (newLeft - cur.left);
            e.left = newLeft;
            resisted = true;
        } else if (isLastPage() && rightInward) {
            double newRight = resist(cur.right, e.right, W);
            e.left = (twoTouches ? e.left : cur.left) + (newRight - cur.right);
            e.right = newRight;
            resisted = true;
        }
        if (resisted && W != 0) {
            // The same correction as above with the roles swapped: here the height follows the
            // width.
            double d = ((H / W) * (e.right + W - e.left) - (e.bottom + H - e.top)) / 2;
            e.top -= d;
            e.bottom += d;
        }
    }
    return e;
}

void KXScrollView::touchesBegan(const ui::TouchList& touches, const ui::Event& event) {
    ui::View::touchesBegan(touches, event);
    // Two touches are tracked, and further fingers are ignored.
    if (touchCount() == 2) return;
    // Lets a finger catch a moving page. The edges are kept, and this comes before startTouch
    // because it may change both the centre page and the edges.
    stopAnimation(false);
    for (const auto& touch : touches) {
        if (touch->phase() != ui::TouchPhase::Began) continue;
        if (touch1_.expired()) touch1_ = touch;
        else if (touch2_.expired()) touch2_ = touch;
        else continue;
        if (touchCount() == 2) {
            if (scrollEnabled_ && !holding_) startTouch();
        } else {
            if (auto d = delegate()) d->scrollViewTouchedDown(*this, *touch);
            // A value of 0 turns holding off. Otherwise the timer runs until a move, an end or a
            // cancel stops it.
            if (holdsAfter_ != 0) {
                holdingTimer_ = core::MainQueue::shared().after(holdsAfter_, [this] {
                    holding_ = true;
                    if (auto d = delegate()) d->scrollViewDidBeginHolding(*this);
                }, weak_from_this());
            }
            if (scrollEnabled_ && !holding_) startTouch();
        }
        // This is a double tap, so the single tap waiting from the first one must not be reported.
        if (touch->tapCount() == 2) tapTimer_.cancel();
    }
}

void KXScrollView::touchesMoved(const ui::TouchList& touches, const ui::Event& event) {
    ui::View::touchesMoved(touches, event);
    // A finger that moves is not holding. Once holding has begun, moves no longer scroll.
    holdingTimer_.cancel();
    if (!scrollEnabled_ || holding_ || touchCount() == 0 || isAnimating()) return;
    if (!dragging_) {
        dragging_ = true;
        // A touch that has become a drag must not also be reported as a tap.
        tapTimer_.cancel();
        if (auto d = delegate()) d->scrollViewWillBeginDragging(*this);
    }
    const KXPageEdges box = touchBox();
    KXPageEdges proposed = pageEdges_;
    // The edges move by as much as the touch box has since startTouch. One finger going from x 200
    // to 150 takes 50 off both left and right; two fingers spreading move them apart.
    proposed.left = box.left - touchStartEdges_.left + pageStartEdges_.left;
    proposed.right = box.right - touchStartEdges_.right + pageStartEdges_.right;
    // One finger on an unzoomed page moves it sideways only, so top and bottom keep their present
    // values.
    if ((touchCount() == 2 || zoomed()) && zoomEnabled_ && !holding_) {
        proposed.top = box.top - touchStartEdges_.top + pageStartEdges_.top;
        proposed.bottom = box.bottom - touchStartEdges_.bottom + pageStartEdges_.bottom;
    }
    KXPageEdges e = resistPageEdges(proposed);
    // If zooming is refused the whole move is dropped and the page stays where it was.
    if (e.isZoomed() && !canZoom()) return;
    pageEdges_ = e;
    updateZooming(e);
    setNeedsLayout();
}

void KXScrollView::releaseTouch(const ui::Touch& touch) {
    if (touch1_.lock().get() == &touch) touch1_.reset();
    else if (touch2_.lock().get() == &touch) touch2_.reset();
    // The remaining touch moves to touch1_, so that touchBox and the next finger find the slots
    // filled in order.
    if (touch1_.expired() && !touch2_.expired()) std::swap(touch1_, touch2_);
}

void KXScrollView::touchesEnded(const ui::TouchList& touches, const ui::Event& event) {
    ui::View::touchesEnded(touches, event);
    holdingTimer_.cancel();
    if (holding_) {
        holding_ = false;
        if (auto d = delegate()) d->scrollViewDidEndHolding(*this);
    }
    for (const auto& touch : touches) {
        if (touch->phase() != ui::TouchPhase::Ended) continue;
        // Skips fingers that were never tracked, such as a third one.
        if (touch1_.lock() != touch && touch2_.lock() != touch) continue;
        // Released first, so that touchCount below counts the fingers still down.
        releaseTouch(*touch);
        if (touchCount() == 0) {
            if (touch->tapCount() == 1 && !dragging_) {
                if (auto d = delegate()) d->scrollViewTouchedUpInside(*this, *touch);
                std::shared_ptr<ui::Touch> tapped = touch;
                // The touch up is reported at once, but the tap waits 0.2 seconds in case a second
                // one follows. The captured pointer keeps the touch alive until then.
                tapTimer_ = core::MainQueue::shared().after(kxscroll::kSingleTapDelay, [this, tapped] {
                    if (auto d = delegate()) d->scrollViewTapped(*this, *tapped);
                }, weak_from_this());
            } else if (touch->tapCount() == 2 && canZoom()) {
                // A double tap switches between zoomed and fitted. Its animation takes precedence
                // over the settling below, since startAnimation ignores a request while one is
                // running.
                if (zoomed()) zoomToFit();
                else startAnimation(zoomPageEdgesTo(touchLocation(*touch)), 0.4);
            }
            stopDragging(true);
        } else {
            // One finger remains of two, so the box shrinks to a point and new starting values are
            // needed to keep the page from jumping.
            startTouch();
        }
        // A page pinched below its size springs back even with a finger still down; one that is
        // merely pulled waits for the last finger.
        if (scrollEnabled_ && (pinched() || (touchCount() == 0 && pulled()))) {
            startAnimation(pageEdgesForAnimation(), flicked() ? 0.4 : 0.3);
        }
    }
}

void KXScrollView::touchesCancelled(const ui::TouchList& touches, const ui::Event& event) {
    ui::View::touchesCancelled(touches, event);
    holdingTimer_.cancel();
    for (const auto& touch : touches) releaseTouch(*touch);
    if (touchCount() == 0) {
        stopAnimation(true);
        stopDragging(false);
        // The edges go back to rest first, so that the zooming ends with them.
        pageEdges_ = {};
        updateZooming({});
        setNeedsLayout();
    }
}

void KXScrollView::cancelTouches() {
    stopAnimation(true);
    stopDragging(false);
    // If the edges are still zoomed the zoom stays on, since dropping the touches does not change
    // the page's size.
    if (zooming_ && !zoomed()) updateZooming({});
    touch1_.reset();
    touch2_.reset();
}

void KXScrollView::stopDragging(bool willDecelerate) {
    // Keeps each end call paired with a begin call, whichever of the several callers comes first.
    if (!dragging_) return;
    dragging_ = false;
    if (auto d = delegate()) d->scrollViewDidEndDragging(*this, willDecelerate);
}

void KXScrollView::setPageEdges(const KXPageEdges& edges) {
    pageEdges_ = edges;
    updateZooming(edges);
    setNeedsLayout();
}

// ---- release targets ----

bool KXScrollView::flicked() const {
    const double left = pageEdges_.left, right = pageEdges_.right;
    if (!flipped()) {
        return (left > kxscroll::kFlickDistance && !isFirstPage()) ||
               (right < -kxscroll::kFlickDistance && !isLastPage());
    }
    return (left > kxscroll::kFlickDistance && !isLastPage()) ||
           (right < -kxscroll::kFlickDistance && !isFirstPage());
}

// Returns the change to add to the edges, not the edges to reach.
KXPageEdges KXScrollView::pageEdgesForAnimation() const {
    const KXPageEdges& e = pageEdges_;
    if (pinched()) return -e;
    if (flicked()) {
        const double W = pageWidth();
        const double oc = overflowOfFrame(frameOfPageAtIndex(centerPageIndex_)) * zoomFactor();
        double move;
        if (e.left < 0) {
            int neighbour = flipped() ? centerPageIndex_ - 1 : centerPageIndex_ + 1;
            double o = oc + overflowOfFrame(frameOfPageAtIndex(neighbour));
            double edge = std::fabs(pageStartEdges_.left) >= std::fabs(e.right) ? e.right : e.left;
            // Brings the neighbour exactly to rest. With a page width of 320, a spacing of 10, no
            // overflow and a one-finger drag from rest to -100, the move is -(330 - 100) = -230.
            // The edges end at -330, where the next page lies at -330 + 330 = 0.
            move = -(W + pageSpacing_ + edge + o);
        } else {
            int neighbour = flipped() ? centerPageIndex_ + 1 : centerPageIndex_ - 1;
            double o = oc + overflowOfFrame(frameOfPageAtIndex(neighbour));
            double edge = std::fabs(e.left) >= std::fabs(e.right) ? e.right : e.left;
            move = W + pageSpacing_ - edge + o;
        }
        return {0, move, 0, move};
    }
    KXPageEdges back;
    // Both edges get the same change, so the zoom is kept while the gap closes: 30 and 130 become
    // 0 and 100.
    back.left = back.right = e.left > 0 ? -e.left : (e.right < 0 ? -e.right : 0);
    back.top = back.bottom = e.top > 0 ? -e.top : (e.bottom < 0 ? -e.bottom : 0);
    return back;
}

// Tells which page the current edges have arrived at; stopAnimation uses it to move the centre.
int KXScrollView::realPageIndex() const {
    if (pinched()) return centerPageIndex_;
    const double left = pageEdges_.left, right = pageEdges_.right;
    const double limit = kxscroll::kFlickDistance;
    if (!flipped()) {
        if (left > limit && !isFirstPage()) return centerPageIndex_ - 1;
        if (right < -limit && !isLastPage()) return centerPageIndex_ + 1;
    } else {
        if (left > limit && !isLastPage()) return centerPageIndex_ + 1;
        if (right < -limit && !isFirstPage()) return centerPageIndex_ - 1;
    }
    return centerPageIndex_;
}

KXPageEdges KXScrollView::zoomPageEdgesTo(ui::Point point) const {
    const double W = pageWidth(), H = pageHeight();
    // Moving both edges out by 0.75 of the width adds 1.5 widths, for a zoom of 2.5. With W at
    // 320, a tap at x 160 gives edges of -240 and 240, and a tap at x 40 shifts both by 120 to
    // -120 and 360.
    const double k = 0.75 * W;
    const double cx = W / 2 - point.x;
    KXPageEdges e;
    e.left = cx - k;
    e.right = cx + k;
    if (e.left > 0) {
        e.right = e.left + e.right;
        e.left = 0;
    } else if (e.right < 0) {
        e.left = e.left - e.right;
        e.right = 0;
    }
    // Scales the vertical edges by the page's proportions, so that height and width grow by the
    // same factor.
    const double r = W != 0 ? H / W : 1;
    const double cy = H / 2 - point.y;
    e.top = r * (cy - k);
    e.bottom = r * (cy + k);
    if (e.top > 0) {
        e.bottom += e.top;
        e.top = 0;
    } else if (e.bottom < 0) {
        e.top -= e.bottom;
        e.bottom = 0;
    }
    return e;
}

// ---- animation ----

void KXScrollView::zoomToFit() { startAnimation(-pageEdges_, 0.3); }

void KXScrollView::zoomToDistance(double distance) {
    // A positive distance moves the edges inwards and a negative one outwards. From rest on a page
    // 320 wide, -80 gives a zoom of 1.5.
    startAnimation({distance, distance, -distance, -distance}, 0.3);
}

void KXScrollView::startAnimation(const KXPageEdges& change, double duration) {
    // One animation runs at a time; a request made during another is dropped, not queued.
    if (isAnimating()) return;
    pageStartEdges_ = pageEdges_;
    // Announced before the first step, so the page stops taking touches as soon as the zoom
    // begins.
    updateZooming(change);
    tapTimer_.cancel();
    animateEdges_ = change;
    animationDuration_ = duration;
    animationStartTime_ = core::MainQueue::shared().now();
    animationTimer_ = core::MainQueue::shared().every(kxscroll::kAnimationInterval, [this] { animationStep(); },
                                                     weak_from_this());
}

void KXScrollView::animationStep() {
    // Progress comes from the clock and not from the number of steps, so late timer calls do not
    // stretch the animation.
    double t = core::MainQueue::shared().now() - animationStartTime_;
    double p = 0;
    if (t > 0 && animationDuration_ > 0) {
        double x = t / animationDuration_ - 1;
        // Starts fast and slows towards the end: at half the duration x is -0.5 and p is already
        // 0.875. From the full duration on, p is 1.
        p = std::min(1.0, x * x * x + 1);
    } else if (animationDuration_ <= 0) {
        p = 1;
    }
    pageEdges_ = pageStartEdges_ + animateEdges_ * p;
    setNeedsLayout();
    if (p >= 1) {
        // Lays out the final edges at once, before stopAnimation may restate them for a new centre
        // page.
        layoutSubviews();
        stopAnimation(false);
        // Told last, when the centre page has already changed.
        if (auto d = delegate()) d->scrollViewDidEndDecelerating(*this);
    }
}

void KXScrollView::stopAnimation(bool resetEdges) {
    if (!isAnimating()) return;
    animationTimer_.cancel();
    updateZooming({});
    int real = realPageIndex();
    // This is where a page turn takes effect. Without a reset the edges are restated for the new
    // centre, so an animation cut short goes on from what is on screen.
    if (real != centerPageIndex_ || pinched()) moveToPageAtIndex(real, resetEdges);
}

std::string KXScrollView::describe() const {
    std::string s = ui::View::describe();
    s += " page=" + std::to_string(centerPageIndex_);
    if (zoomed()) s += " zoomed";
    return s;
}

KXPhotoScreenViews KXMakePhotoScreenViews() {
    const ui::Size screen = ui::Device::screenSize();
    KXPhotoScreenViews v;
    v.view = std::make_shared<ui::View>(ui::Rect(0, 0, screen.width, screen.height));
    v.view->setAutoresizingMask(ui::FlexibleSize);
    v.innerView = std::make_shared<ui::View>(ui::Rect(0, 0, std::round(screen.width), std::round(screen.height)));
    v.innerView->setAutoresizingMask(ui::FlexibleSize);
    v.view->addSubview(v.innerView);
    // The three views are nested and each starts at the size of the screen; the flexible masks let
    // them follow later size changes together.
    v.scrollView = ui::View::make<KXScrollView>(ui::Rect(0, 0, screen.width, screen.height));
    v.scrollView->setBackgroundColor(ui::Color::black());
    v.scrollView->setAutoresizingMask(ui::FlexibleSize);
    v.innerView->addSubview(v.scrollView);
    return v;
}
