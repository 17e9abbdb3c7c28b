/*
 * Checks scrolling, paging, zooming and delegate reports of a scroll view by driving a test screen
 * with touches, wheel notches and pinches. The fixture puts one scroll view under the root, and
 * its delegate records callbacks and offsets, which the tests compare with the offset reached.
 * Momentum, animations, springs and indicator fades run while a test advances the clock, so each
 * wait must outlast the motion it checks. The zoom fixture builds on the scrolling one by adding a
 * view to scale and zoom limits.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "ScrollTestUtil.h"
#include "ui/Button.h"
#include "ui/Control.h"
#include "ui/GestureRecognizer.h"
#include "ui/ScrollView.h"

using namespace ui;
using scrolltest::dragPath;
using scrolltest::Log;
using scrolltest::ScrollLog;
using scrolltest::TouchRecorder;

namespace {

// A phone screen with a 320 × 480 scroll view over 2000 points of content.
class ScrollTest : public uitest::ScreenTest {
protected:
    // The base class sets up first, because the lines below use its root and screen. The closing
    // turn lets the new view settle before a test begins.
    void SetUp() override {
        ScreenTest::SetUp();
        scroll = std::make_shared<ScrollView>(Rect(0, 0, 320, 480));
        scroll->setContentSize(Size(320, 2000));
        delegate = std::make_shared<ScrollLog>();
        scroll->setDelegate(delegate);
        root->addSubview(scroll);
        screen->runTurn();
    }
    // The scroll view is let go before the base class takes the screen down. The reset is harmless
    // when a test has already emptied the pointer.
    void TearDown() override {
        scroll.reset();
        ScreenTest::TearDown();
    }
    // The vertical offset grows as the content moves up: a finger going from 400 to 200 takes it
    // from 0 to 200.
    double y() const { return scroll->contentOffset().y; }

    std::shared_ptr<ScrollView> scroll;
    // The log runs on through a whole test unless cleared, so later checks look at its last entry
    // or expect the full sequence.
    std::shared_ptr<ScrollLog> delegate;
};

}  // namespace

TEST_F(ScrollTest, RangeFollowsContentSizeAndInsets) {
    EXPECT_EQ(scroll->minimumContentOffset(), Point(0, 0));
    // The furthest offset is content height less view height: 2000 - 480 = 1520. The top inset
    // lowers the minimum to -60 and the bottom inset raises the maximum to 1520 + 40 = 1560.
    EXPECT_EQ(scroll->maximumContentOffset(), Point(0, 1520));
    scroll->setContentInset(EdgeInsets(60, 0, 40, 0));
    EXPECT_EQ(scroll->minimumContentOffset(), Point(0, -60));
    EXPECT_EQ(scroll->maximumContentOffset(), Point(0, 1560));
    // Content shorter than the view rests at the top.
    scroll->setContentSize(Size(320, 100));
    // The formula gives 100 + 40 - 480 = -340, which lies below the minimum of -60, so the maximum
    // is held at the minimum and the range never turns inside out.
    EXPECT_EQ(scroll->maximumContentOffset(), Point(0, -60));
    // The inset alone does not move the content.
    EXPECT_EQ(scroll->contentOffset(), Point(0, 0));
}

TEST_F(ScrollTest, OffsetIsTheBoundsOriginAndMovesSubviews) {
    auto marker = std::make_shared<View>(Rect(0, 300, 320, 20));
    marker->setBackgroundColor(Color(1, 0, 0));
    scroll->addSubview(marker);
    scroll->setContentOffset(Point(0, 250));
    EXPECT_EQ(scroll->bounds().origin, Point(0, 250));
    EXPECT_EQ(delegate->scrolls, 1);
    // The marker sits at 300 in the content, and 300 - 250 puts it at 50 in the window.
    EXPECT_EQ(marker->convertPointTo(Point(0, 0), nullptr), Point(0, 50));
    gfx::Image img = screen->snapshot();
    // Row 60 falls inside the marker's new place, 50 to 70. Row 310 is where it would be without
    // scrolling, so white there shows that the drawing really moved.
    EXPECT_TRUE(uitest::near(img.pixelARGB(100, 60), 0xff0000));
    EXPECT_TRUE(uitest::near(img.pixelARGB(100, 310), 0xffffff));
    // The same offset again reports nothing.
    scroll->setContentOffset(Point(0, 250));
    EXPECT_EQ(delegate->scrolls, 1);
}

TEST_F(ScrollTest, FractionalOffsetsKeepTheSizeExact) {
    // Thousands of momentum steps at odd offsets leave the bounds' size as it was.
    for (int i = 1; i < 3000; ++i) scroll->setContentOffset(Point(0, i * 0.4713 + 1e-7 * i));
    // The comparison is exact on purpose: a size rebuilt from rounded edges could drift by tiny
    // amounts, and the maximum offset, worked out from that size, would drift with it.
    EXPECT_EQ(scroll->bounds().size, Size(320, 480));
    EXPECT_EQ(scroll->maximumContentOffset(), Point(0, 1520));
}

TEST_F(ScrollTest, AnimatedOffsetStepsThenReportsItsEnd) {
    // The animated call returns with the offset still at 0. The clock then has to pass: after 0.15
    // s it is part way, and after 0.45 s in all it has arrived.
    scroll->setContentOffset(Point(0, 600), true);
    EXPECT_TRUE(scroll->isScrollAnimating());
    EXPECT_EQ(y(), 0);
    screen->advance(0.15);
    EXPECT_GT(y(), 0);
    EXPECT_LT(y(), 600);
    screen->advance(0.3);
    EXPECT_EQ(y(), 600);
    EXPECT_FALSE(scroll->isScrollAnimating());
    EXPECT_GT(delegate->scrolls, 5);
    EXPECT_EQ(delegate->log, (Log{"didEndScrollingAnimation"}));
    // The offsets climbed steadily.
    for (size_t i = 1; i < delegate->offsets.size(); ++i) EXPECT_GE(delegate->offsets[i].y, delegate->offsets[i - 1].y);
}

TEST_F(ScrollTest, SlowDragFollowsTheFingerWithoutMomentum) {
    dragPath(*screen, Point(160, 400), Point(160, 200), 10, 0.5, 0.2);
    // All 200 points of finger travel count, including those made before the touch was recognised
    // as a drag.
    EXPECT_EQ(y(), 200);
    EXPECT_EQ(delegate->log, (Log{"willBeginDragging", "didEndDragging"}));
    EXPECT_FALSE(scroll->isDragging());
    EXPECT_FALSE(scroll->isDecelerating());
    screen->advance(1);
    EXPECT_EQ(y(), 200);
}

TEST_F(ScrollTest, FlickGlidesOnAndSlowsDown) {
    dragPath(*screen, Point(160, 400), Point(160, 300), 4, 0.08);
    double released = delegate->endDragOffset.y;
    EXPECT_EQ(released, 100);
    EXPECT_EQ(delegate->log, (Log{"willBeginDragging", "didEndDragging(decelerate)", "willBeginDecelerating"}));
    EXPECT_TRUE(scroll->isDecelerating());
    screen->advance(0.2);
    double mid = y();
    // The finger left the content at 100, so being beyond 150 after 0.2 s can only come from
    // momentum.
    EXPECT_GT(mid, released + 50);
    screen->advance(5);
    EXPECT_FALSE(scroll->isDecelerating());
    EXPECT_GT(y(), mid);
    EXPECT_LE(y(), 1520);
    EXPECT_EQ(delegate->log.back(), "didEndDecelerating");
    // Steps got smaller: the speed fell.
    auto& o = delegate->offsets;
    // Stops the test here if there are too few offsets, since the indexes below need several
    // entries on each side.
    ASSERT_GT(o.size(), 20u);
    // Compares one step a quarter of the way through with one near the end; single neighbouring
    // steps are not compared, only the overall slowing.
    EXPECT_GT(o[o.size() / 4 + 1].y - o[o.size() / 4].y, o[o.size() - 2].y - o[o.size() - 3].y);
}

TEST_F(ScrollTest, FlickIntoTheEndBouncesBackToIt) {
    scroll->setContentOffset(Point(0, 1400));
    // The finger travels 200 points from 1400, where only 120 remain, so the release already comes
    // with the content at the end and still moving.
    dragPath(*screen, Point(160, 400), Point(160, 200), 4, 0.06);
    double furthest = 0;
    // Two seconds are sampled frame by frame, because the overshoot is brief and one long advance
    // would show only the resting place.
    for (int i = 0; i < 120; ++i) {
        screen->advance(1.0 / 60);
        furthest = std::max(furthest, y());
    }
    EXPECT_GT(furthest, 1520);  // went past the end …
    EXPECT_EQ(y(), 1520);       // … and came back to rest on it
    EXPECT_EQ(delegate->log.back(), "didEndDecelerating");
}

TEST_F(ScrollTest, PullPastTheTopFollowsAtHalfSpeedAndSpringsBack) {
    screen->touchDown(Point(160, 100));
    for (int i = 1; i <= 7; ++i) {
        screen->advance(0.05);
        screen->touchMove(Point(160, 100 + 20.0 * i));
    }
    EXPECT_TRUE(scroll->isDragging());
    EXPECT_EQ(y(), -70);  // 140 points of finger
    // The finger rests before lifting, so no flick speed is left. Deceleration is still reported,
    // because the content lies outside its range and must spring back.
    screen->advance(0.3);
    screen->touchUp(Point(160, 240));
    EXPECT_EQ(delegate->log, (Log{"willBeginDragging", "didEndDragging(decelerate)", "willBeginDecelerating"}));
    screen->advance(1.5);
    EXPECT_EQ(y(), 0);
    EXPECT_EQ(delegate->log.back(), "didEndDecelerating");
}

TEST_F(ScrollTest, WithoutBouncingTheEdgesHold) {
    scroll->setBounces(false);
    dragPath(*screen, Point(160, 100), Point(160, 300), 5, 0.3, 0.2);
    EXPECT_EQ(y(), 0);
    scroll->setContentOffset(Point(0, 1500));
    screen->wheel(Point(160, 200), 0, 200);
    // The notch asks for 1500 + 200 = 1700 and is cut to the maximum of 1520.
    EXPECT_EQ(y(), 1520);
}

TEST_F(ScrollTest, PullToRefreshDepthIsReachableAndTheInsetHolds) {
    // The pattern of list screens: arm past −60, and on release hold a 60-point inset.
    delegate->onEndDragging = [](ScrollView& s) {
        // This runs at the release, before the spring picks its target. With the pull at -70 the
        // new inset makes -60 the minimum, so the content comes to rest there instead of at 0.
        if (s.contentOffset().y < -60) s.setContentInset(EdgeInsets(60, 0, 0, 0));
    };
    dragPath(*screen, Point(160, 50), Point(160, 190), 7, 0.35, 0.2);
    EXPECT_EQ(delegate->endDragOffset.y, -70);
    screen->advance(1.5);
    EXPECT_EQ(y(), -60);
    // Taking the inset away leaves the offset at -60, so an animated scroll is needed to close the
    // gap.
    scroll->setContentInset(EdgeInsets());
    scroll->setContentOffset(Point(0, 0), true);
    screen->advance(0.5);
    EXPECT_EQ(y(), 0);
}

TEST_F(ScrollTest, WheelScrollsAsADragBurst) {
    EXPECT_TRUE(screen->wheel(Point(160, 200), 0, 40));
    EXPECT_TRUE(screen->wheel(Point(160, 200), 0, 40));
    EXPECT_EQ(y(), 80);
    EXPECT_TRUE(scroll->isDragging());
    EXPECT_EQ(delegate->log, (Log{"willBeginDragging"}));
    // No event marks the end of wheel turning, so a pause ends the drag. The offset of 80 is
    // within range, so no deceleration follows.
    screen->advance(0.2);
    EXPECT_FALSE(scroll->isDragging());
    EXPECT_EQ(delegate->log, (Log{"willBeginDragging", "didEndDragging"}));
    EXPECT_EQ(y(), 80);
    // Back up.
    screen->wheel(Point(160, 200), 0, -30);
    EXPECT_EQ(y(), 50);
}

TEST_F(ScrollTest, WheelPullsPastTheEdgesWithResistanceThenSettles) {
    // Four notches up from the top pass −60 (pull-to-refresh arms) …
    for (int i = 0; i < 4; ++i) screen->wheel(Point(160, 200), 0, -40);
    EXPECT_LT(y(), -60);
    // Four notches add up to 160 points; staying short of -160 shows the resistance beyond the
    // edge.
    EXPECT_GT(y(), -160);
    // … and once the wheel rests the content springs back.
    screen->advance(0.2);
    EXPECT_EQ(delegate->log, (Log{"willBeginDragging", "didEndDragging(decelerate)", "willBeginDecelerating"}));
    screen->advance(1.5);
    EXPECT_EQ(y(), 0);
    EXPECT_EQ(delegate->log.back(), "didEndDecelerating");

    // Past the end, about 100 points can be pulled (load-more thresholds).
    scroll->setContentOffset(Point(0, 1520));
    double last = y();
    for (int i = 0; i < 8; ++i) {
        screen->wheel(Point(160, 200), 0, 40);
        // Each notch must still gain something, however far the content is pulled. Eight notches
        // ask for 320 points and end between 100 and 200 past the end.
        EXPECT_GT(y(), last);
        last = y();
    }
    EXPECT_GT(y() - 1520, 100);
    EXPECT_LT(y() - 1520, 200);
    screen->advance(2);
    EXPECT_EQ(y(), 1520);
}

TEST_F(ScrollTest, WheelGoesToTheScrollViewThatCanScrollThatWay) {
    // A sideways strip inside the vertical view passes vertical wheels up.
    auto strip = std::make_shared<ScrollView>(Rect(0, 100, 320, 100));
    strip->setContentSize(Size(1000, 100));
    scroll->addSubview(strip);
    screen->wheel(Point(160, 150), 0, 40);
    EXPECT_EQ(y(), 40);
    EXPECT_EQ(strip->contentOffset(), Point(0, 0));
    // Shift turns the wheel sideways; the strip takes it.
    screen->advance(0.3);
    // After the 40-point scroll the strip spans 60 to 160 in the window, so 110 still hits it. The
    // wait before this ends the first wheel burst.
    screen->wheel(Point(160, 110), 0, 40, ModShift);
    EXPECT_EQ(strip->contentOffset(), Point(40, 0));
    EXPECT_EQ(y(), 40);
    // Alone, a sideways view turns the plain wheel sideways.
    strip->removeFromSuperview();
    root->addSubview(strip);
    screen->wheel(Point(160, 150), 0, 40);
    // The strip keeps its offset of 40 when moved to the root, so one more notch makes 80.
    EXPECT_EQ(strip->contentOffset(), Point(80, 0));
    // A view that cannot scroll passes the wheel on.
    scroll->setScrollEnabled(false);
    // The point at 400 lies below the strip, so only the disabled scroll view is under it and the
    // wheel goes unhandled.
    EXPECT_FALSE(screen->wheel(Point(160, 400), 0, 40));
}

TEST_F(ScrollTest, DragCancelsSubviewTouchesButTapsStillArrive) {
    auto rec = std::make_shared<TouchRecorder>(Rect(0, 0, 320, 300));
    scroll->addSubview(rec);
    screen->tap(Point(100, 100));
    EXPECT_EQ(rec->log, (Log{"began", "ended"}));
    rec->log.clear();
    dragPath(*screen, Point(100, 250), Point(100, 100), 5, 0.3);
    // The recorder gets the touch first and loses it once the drag is recognised, so views inside
    // must treat a cancel as an ending too.
    EXPECT_EQ(rec->log, (Log{"began", "cancelled"}));
    EXPECT_GT(y(), 100);
}

TEST_F(ScrollTest, ButtonKeepsItsTapAndLosesADrag) {
    auto button = std::make_shared<Button>(ButtonType::RoundedRect, Rect(20, 100, 200, 44));
    int taps = 0, cancels = 0;
    button->addAction(TouchUpInside, [&] { ++taps; });
    button->addAction(TouchCancel, [&] { ++cancels; });
    scroll->addSubview(button);
    screen->tap(Point(100, 120));
    EXPECT_EQ(taps, 1);
    dragPath(*screen, Point(100, 120), Point(100, 20), 5, 0.3);
    // The count stays at 1 from the earlier tap. The drag ends in a cancel, which must also clear
    // the highlight.
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(cancels, 1);
    EXPECT_FALSE(button->isHighlighted());
}

TEST_F(ScrollTest, VerticalViewLeavesSidewaysDragsToOthers) {
    bool sideways = false;
    auto other = std::make_shared<PanGestureRecognizer>([&](GestureRecognizer& g) {
        if (g.state() == GestureState::Began) sideways = true;
    });
    scroll->addGestureRecognizer(other);
    // The finger moves 200 points across and 10 down. The content is as wide as the view, so there
    // is nothing to scroll sideways and the other recogniser may begin.
    dragPath(*screen, Point(50, 200), Point(250, 210), 5, 0.3);
    EXPECT_TRUE(sideways);
    EXPECT_EQ(y(), 0);
    EXPECT_TRUE(delegate->log.empty());
}

TEST_F(ScrollTest, TouchStopsMomentum) {
    dragPath(*screen, Point(160, 400), Point(160, 250), 4, 0.06);
    screen->advance(0.1);
    ASSERT_TRUE(scroll->isDecelerating());
    screen->touchDown(Point(160, 200));
    double held = y();
    // Momentum ends at the touch itself, not at the release, and the delegate hears of it at once.
    EXPECT_FALSE(scroll->isDecelerating());
    EXPECT_EQ(delegate->log.back(), "didEndDecelerating");
    screen->advance(0.5);
    EXPECT_EQ(y(), held);
    screen->touchUp(Point(160, 200));
    screen->advance(0.5);
    EXPECT_EQ(y(), held);
}

TEST_F(ScrollTest, PagingSettlesOnPages) {
    // Three pages of 320 points, the width of the view.
    scroll->setContentSize(Size(960, 480));
    scroll->setPagingEnabled(true);
    // A slow drag just past half a page goes on to the next page.
    dragPath(*screen, Point(300, 200), Point(130, 200), 8, 0.8, 0.2);
    EXPECT_EQ(delegate->log, (Log{"willBeginDragging", "didEndDragging(decelerate)", "willBeginDecelerating"}));
    screen->advance(0.5);
    // The drag covers 170 points, just over half a page (160), so it settles on 320.
    EXPECT_EQ(scroll->contentOffset(), Point(320, 0));
    EXPECT_EQ(delegate->log.back(), "didEndDecelerating");
    // A short quick flick turns one page.
    dragPath(*screen, Point(300, 200), Point(250, 200), 3, 0.05);
    screen->advance(0.5);
    // The flick moves only 50 points, to 370; its speed, not its distance, turns the page.
    EXPECT_EQ(scroll->contentOffset(), Point(640, 0));
    // A slow short drag falls back.
    dragPath(*screen, Point(100, 200), Point(180, 200), 8, 0.8, 0.2);
    screen->advance(0.5);
    // The drag back reaches 640 - 80 = 560, which is nearer to 640 than to 320.
    EXPECT_EQ(scroll->contentOffset(), Point(640, 0));
}

TEST_F(ScrollTest, ScrollRectToVisibleMovesTheLeastNeeded) {
    scroll->scrollRectToVisible(Rect(0, 100, 320, 50), false);
    EXPECT_EQ(y(), 0);
    scroll->scrollRectToVisible(Rect(0, 900, 320, 50), false);
    // The rectangle's bottom is brought to the view's bottom: 950 - 480 = 470. Coming from below,
    // as in the next case, its top is aligned instead, giving 300.
    EXPECT_EQ(y(), 470);
    scroll->scrollRectToVisible(Rect(0, 300, 320, 50), false);
    EXPECT_EQ(y(), 300);
    scroll->scrollRectToVisible(Rect(0, 1990, 320, 50), false);
    // Aligning the bottom would need 2040 - 480 = 1560, which is held to 1520.
    EXPECT_EQ(y(), 1520);
}

TEST_F(ScrollTest, IndicatorShowsWhileScrollingThenFades) {
    EXPECT_TRUE(scroll->verticalIndicatorFrame().isEmpty());
    // 760 is half of the 1520-point range, which puts the indicator half way along its track.
    screen->wheel(Point(160, 200), 0, 760);
    Rect f = scroll->verticalIndicatorFrame();
    ASSERT_FALSE(f.isEmpty());
    // At the right edge, a quarter of the track long, half way down.
    EXPECT_NEAR(f.maxX(), 320 - 2, 0.01);
    // The track is 480 less 2 points at each end. The length follows the visible share: 476 × 480
    // / 2000 = 114.24.
    EXPECT_NEAR(f.height(), 476 * 480 / 2000.0, 0.5);
    // The frame is in content coordinates, so the offset is taken off to get the place on screen,
    // about 182.9.
    double visibleTop = f.y() - y();
    EXPECT_NEAR(visibleTop, 2 + 0.5 * (476 - f.height()), 0.5);
    EXPECT_TRUE(scroll->horizontalIndicatorFrame().isEmpty());
    screen->advance(1.5);
    EXPECT_TRUE(scroll->verticalIndicatorFrame().isEmpty());
    // A caller that empties the scroll view does not lose them.
    scroll->removeAllSubviews();
    screen->wheel(Point(160, 200), 0, 40);
    EXPECT_FALSE(scroll->verticalIndicatorFrame().isEmpty());
    screen->advance(1.5);
    scroll->setShowsVerticalScrollIndicator(false);
    scroll->flashScrollIndicators();
    EXPECT_TRUE(scroll->verticalIndicatorFrame().isEmpty());
}

TEST_F(ScrollTest, StatusStripTapScrollsTheOnlyCandidateToTop) {
    window().statusBar().setStripHidden(false);
    scroll->setContentOffset(Point(0, 900));
    screen->tap(Point(160, 10));
    screen->advance(0.5);
    EXPECT_EQ(y(), 0);
    EXPECT_EQ(delegate->log, (Log{"shouldScrollToTop", "didScrollToTop"}));

    // Two visible candidates: nobody moves.
    auto second = std::make_shared<ScrollView>(Rect(0, 0, 100, 100));
    second->setContentSize(Size(100, 500));
    root->addSubview(second);
    scroll->setContentOffset(Point(0, 900));
    screen->tap(Point(160, 10));
    screen->advance(0.5);
    EXPECT_EQ(y(), 900);
    // Hidden ones do not count; the delegate may refuse.
    second->setHidden(true);
    delegate->allowTop = false;
    screen->tap(Point(160, 10));
    screen->advance(0.5);
    EXPECT_EQ(y(), 900);
    delegate->allowTop = true;
    screen->tap(Point(160, 10));
    screen->advance(0.5);
    // This tap proves that the hidden view is left out: the one before would have moved nothing in
    // either case, as the delegate refused.
    EXPECT_EQ(y(), 0);
}

namespace {

// Counts what it is asked to draw.
class TallView : public View {
public:
    using View::View;
    // The rectangle is in the view's own coordinates, and only that part is filled, so the record
    // and the pixels both show what was asked for.
    void drawRect(gfx::Context& ctx, const Rect& dirty) override {
        dirtyRects.push_back(dirty);
        ctx.setFillColor(Color(0, 0, 1));
        ctx.fillRect(dirty);
    }
    std::vector<Rect> dirtyRects;
};

}  // namespace

TEST_F(ScrollTest, VeryTallContentIsDrawnOnlyWhereVisible) {
    auto tall = std::make_shared<TallView>(Rect(0, 0, 320, 30000));
    scroll->setContentSize(Size(320, 30000));
    scroll->addSubview(tall);
    screen->snapshot();
    ASSERT_FALSE(tall->dirtyRects.empty());
    // The view is 30000 points tall, yet a drawing request may cover no more than the 480 on show.
    EXPECT_LE(tall->dirtyRects.back().height(), 480);
    scroll->setContentOffset(Point(0, 25000));
    gfx::Image img = screen->snapshot();
    Rect last = tall->dirtyRects.back();
    // One point of slack at each end allows for rounding outwards.
    EXPECT_GE(last.y(), 25000 - 1);
    EXPECT_LE(last.maxY(), 25480 + 1);
    EXPECT_TRUE(uitest::near(img.pixelARGB(100, 240), 0x0000ff));
}

namespace {

class ZoomTest : public ScrollTest {
protected:
    // Content the size of the view leaves nothing to scroll at scale 1, so offsets in these tests
    // come from zooming. The delegate gets a plain pointer, and the fixture's own reference keeps
    // the view alive.
    void SetUp() override {
        ScrollTest::SetUp();
        photo = std::make_shared<View>(Rect(0, 0, 320, 480));
        scroll->addSubview(photo);
        scroll->setContentSize(Size(320, 480));
        scroll->setMaximumZoomScale(3);
        scroll->setMinimumZoomScale(1);
        delegate->zoomView = photo.get();
        screen->runTurn();
    }
    std::shared_ptr<View> photo;
};

}  // namespace

TEST_F(ZoomTest, PinchScalesTheViewAboutThePinch) {
    screen->pinch(Point(160, 240), 100, 200);
    // The fingers go from 100 to 200 points apart, which doubles the scale.
    EXPECT_NEAR(scroll->zoomScale(), 2, 0.01);
    EXPECT_EQ(delegate->log, (Log{"willBeginZooming", "didEndZooming"}));
    EXPECT_NEAR(delegate->endScale, 2, 0.01);
    EXPECT_GT(delegate->zooms, 0);
    EXPECT_NEAR(scroll->contentSize().width, 640, 0.5);
    EXPECT_NEAR(photo->frame().width(), 640, 0.5);
    // The centre stayed under the fingers (which wobble a little as they
    // move one after the other).
    EXPECT_NEAR(scroll->contentOffset().x, 160, 4);
    // The content point at (160, 240) moves to (320, 480) at scale 2; keeping it under the fingers
    // needs an offset of (160, 240).
    EXPECT_NEAR(scroll->contentOffset().y, 240, 1);
}

TEST_F(ZoomTest, ZoomPastTheLimitGivesWayThenReturns) {
    screen->trackpadPinch(Point(160, 240), 5);
    EXPECT_GT(scroll->zoomScale(), 3);
    EXPECT_LT(scroll->zoomScale(), 5);
    screen->advance(0.5);
    EXPECT_NEAR(scroll->zoomScale(), 3, 1e-6);
    // The end is reported with the settled scale of 3, not with the larger one reached during the
    // pinch.
    EXPECT_NEAR(delegate->endScale, 3, 1e-6);
}

TEST_F(ZoomTest, ZoomToRectAndSetZoomScale) {
    scroll->zoomToRect(Rect(100, 100, 80, 120), false);
    EXPECT_NEAR(scroll->zoomScale(), 3, 1e-6);  // 4 would fit, the limit says 3
    // The rectangle's centre, (140, 160), is brought to the middle of the view: 420 - 160 = 260
    // across and 480 - 240 = 240 down.
    EXPECT_NEAR(scroll->contentOffset().x, 140 * 3 - 160, 0.01);
    EXPECT_NEAR(scroll->contentOffset().y, 160 * 3 - 240, 0.01);
    scroll->setZoomScale(1, true);
    screen->advance(0.5);
    EXPECT_NEAR(scroll->zoomScale(), 1, 1e-6);
    // At scale 1 the content just fills the view, so (0, 0) is the only offset in range.
    EXPECT_EQ(scroll->contentOffset(), Point(0, 0));
    EXPECT_EQ(delegate->log.back(), "didEndZooming");
    // Without a view for zooming a pinch does nothing.
    delegate->zoomView = nullptr;
    screen->pinch(Point(160, 240), 100, 200);
    EXPECT_NEAR(scroll->zoomScale(), 1, 1e-6);
}

TEST_F(ScrollTest, ScrollViewGoingAwayDuringMomentumStopsCleanly) {
    dragPath(*screen, Point(160, 400), Point(160, 250), 4, 0.06);
    ASSERT_TRUE(scroll->isDecelerating());
    scroll->removeFromSuperview();
    // With the root's reference gone too, the view can be destroyed in mid-glide. The frames run
    // next would reach a dead object if its momentum were still being stepped, so getting through
    // them is the test.
    scroll.reset();
    screen->advance(2);
    SUCCEED();
}
