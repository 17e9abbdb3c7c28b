// The paged picture scroller: its page window, page geometry, and the
// touches, zoom and animations, all with the headless screen's manual clock.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "UiTestUtil.h"
#include "toolkit/navigation/KXScrollView.h"

namespace {

// Puts a paged scroller through touches and a manual clock and checks which pages have views,
// where these lie and which calls the delegate hears. The source hands back a queued page when
// there is one and counts only the views it has to make, so an unchanged count proves reuse. Most
// animation checks advance to just before the expected end and then just past it, which pins the
// duration without waiting in real time. Drag and zoom show up in the page edges, the offsets of
// the centre page's sides from its fitted place.
struct PagesSource : KXScrollViewDataSource {
    int count = 5;
    int made = 0;
    std::vector<ui::Size> sizes;

    int numberOfPagesInScrollView(KXScrollView&) override { return count; }
    ui::ViewPtr scrollViewPageAtIndex(KXScrollView& scrollView, int) override {
        if (auto page = scrollView.dequeueReusablePage()) return page;
        ++made;
        return std::make_shared<ui::View>();
    }
    // Pages without an entry report no natural size, and the list starts empty. The cast turns a
    // negative index into a huge one, which fails the same check.
    std::optional<ui::Size> scrollViewSizeOfPageAtIndex(KXScrollView&, int index) override {
        if (size_t(index) < sizes.size()) return sizes[size_t(index)];
        return std::nullopt;
    }
};

// Page moves and taps are kept apart from the other calls, so the order of zooming, holding and
// settling can be compared as one list.
struct ScrollLog : KXScrollViewDelegate {
    std::vector<int> moves;
    std::vector<std::string> calls;
    // Left empty, the delegate gives no answer and zooming works; false refuses it.
    std::optional<bool> shouldZoom;
    int taps = 0;

    void scrollViewDidMoveToPageAtIndex(KXScrollView&, int index) override { moves.push_back(index); }
    void scrollViewDidEndDecelerating(KXScrollView&) override { calls.push_back("endDecelerating"); }
    std::optional<bool> scrollViewShouldZoom(KXScrollView&) override { return shouldZoom; }
    void scrollViewDidBeginZooming(KXScrollView&) override { calls.push_back("beginZooming"); }
    void scrollViewDidEndZooming(KXScrollView&) override { calls.push_back("endZooming"); }
    void scrollViewTapped(KXScrollView&, const ui::Touch&) override { ++taps; }
    void scrollViewDidBeginHolding(KXScrollView&) override { calls.push_back("beginHolding"); }
    void scrollViewDidEndHolding(KXScrollView&) override { calls.push_back("endHolding"); }
};

class KXScrollViewTest : public uitest::ScreenTest {
protected:
    // The delegate is in place before the data source and the first turn, so the move to page 0 at
    // first layout is logged.
    void SetUp() override {
        ScreenTest::SetUp();
        scroller = ui::View::make<KXScrollView>(ui::Rect(0, 0, 320, 480));
        source = std::make_shared<PagesSource>();
        log = std::make_shared<ScrollLog>();
        scroller->setDelegate(log);
        scroller->setDataSource(source);
        root->addSubview(scroller);
        screen->runTurn();
    }
    void TearDown() override {
        scroller.reset();
        ScreenTest::TearDown();
    }
    // A one-finger drag from (160, 240) by dx, in small steps, still held.
    void dragBy(double dx, int steps = 10) {
        screen->touchDown({160, 240});
        // Multiplying by dx first keeps the division in floating point, and the last step lands on
        // the full distance: 100 in ten steps goes 170, 180 and on to 260.
        for (int i = 1; i <= steps; ++i) screen->touchMove({160 + dx * i / steps, 240});
    }

    std::shared_ptr<KXScrollView> scroller;
    std::shared_ptr<PagesSource> source;
    std::shared_ptr<ScrollLog> log;
};

TEST_F(KXScrollViewTest, NoPagesMakesNoViewsAndReportsNoMove) {
    auto empty = std::make_shared<PagesSource>();
    empty->count = 0;
    // The fixture's own five pages have already logged a move, which would hide the result here.
    log->moves.clear();
    scroller->setDataSource(empty);
    screen->runTurn();
    source = empty;
    EXPECT_EQ(source->made, 0);
    EXPECT_EQ(scroller->centerPage(), nullptr);
    EXPECT_TRUE(scroller->visiblePages().empty());
    EXPECT_TRUE(log->moves.empty());
}

TEST_F(KXScrollViewTest, FirstLayoutReportsPageZeroAndPlacesTheNeighbour) {
    EXPECT_EQ(log->moves, std::vector<int>{0});
    ASSERT_TRUE(scroller->pageAtIndex(0));
    ASSERT_TRUE(scroller->pageAtIndex(1));
    // Only the centre page and its direct neighbours have views, so page 0 brings in just page 1.
    EXPECT_FALSE(scroller->pageAtIndex(2));
    EXPECT_EQ(scroller->pageAtIndex(0)->frame(), ui::Rect(0, 0, 320, 480));
    // Pages lie 360 apart: the width of 320 and a gap of 40.
    EXPECT_EQ(scroller->pageAtIndex(1)->frame(), ui::Rect(360, 0, 320, 480));
}

TEST_F(KXScrollViewTest, PagingByOneReusesTheViewThatLeftTheWindow) {
    scroller->setCenterPageIndex(1);
    screen->runTurn();
    // With page 1 in the centre, pages 0 to 2 are in the window, hence three views.
    EXPECT_EQ(source->made, 3);
    ui::View* first = scroller->pageAtIndex(0).get();
    scroller->setCenterPageIndex(2);
    screen->runTurn();
    EXPECT_EQ(source->made, 3) << "page 3 takes the view page 0 left";
    EXPECT_EQ(scroller->pageAtIndex(3).get(), first);
    EXPECT_FALSE(scroller->pageAtIndex(0));
    EXPECT_EQ(scroller->pageAtIndex(1)->frame().minX(), -360);
    // A jump of two reloads the window from the queue.
    scroller->setCenterPageIndex(4);
    screen->runTurn();
    EXPECT_EQ(source->made, 3);
    EXPECT_EQ(scroller->pageAtIndex(4)->frame(), ui::Rect(0, 0, 320, 480));
    EXPECT_EQ(scroller->pageAtIndex(3)->frame().minX(), -360);
    // The jump from 2 to 4 is reported once, with no stop at 3.
    EXPECT_EQ(log->moves, (std::vector<int>{0, 1, 2, 4}));
    EXPECT_LE(scroller->subviews().size(), 3u);
}

TEST_F(KXScrollViewTest, PageFramesFitTheNaturalSize) {
    struct Case {
        ui::Size size;
        ui::Rect frame;
    };
    // A wide picture takes the width: 400 by 200 becomes 320 by 160, with 160 points above it. A
    // tall one takes the height: 300 by 600 becomes 240 wide with 40 at the side, while 300 by 400
    // becomes 360 wide and so starts at -20.
    const Case cases[] = {
        {{0, 100}, {0, 0, 320, 480}},     // zero: fills the page area
        {{400, 200}, {0, 160, 320, 160}}, // wide: the view's width
        {{300, 600}, {40, 0, 240, 480}},  // tall: the view's height
        {{300, 400}, {-20, 0, 360, 480}}, // wider than the view's shape: overflows
    };
    for (const Case& c : cases) {
        source->sizes = {c.size};
        EXPECT_EQ(scroller->frameOfPageAtIndex(0), c.frame) << c.size.width << "x" << c.size.height;
    }
}

TEST_F(KXScrollViewTest, DraggingTheFirstPageRightLagsAndSpringsBack) {
    dragBy(100);
    const double left = scroller->pageEdges().left;
    EXPECT_GT(left, 0);
    // This bound comes to 150, so the plain limit of 60 below is the tighter one.
    EXPECT_LT(left, 100 * 0.15 * 10) << "each move covers at most 15 per cent of the gap";
    EXPECT_LT(left, 60);
    // The edges keep their fraction while the frame sits on whole points.
    EXPECT_EQ(scroller->pageAtIndex(0)->frame().minX(), std::round(left));
    screen->touchUp({260, 240});
    EXPECT_TRUE(scroller->isAnimating());
    screen->advance(0.29);
    EXPECT_TRUE(scroller->isAnimating());
    screen->advance(0.02);
    EXPECT_FALSE(scroller->isAnimating());
    EXPECT_TRUE(scroller->pageEdges().isZero());
    EXPECT_EQ(scroller->centerPageIndex(), 0);
    EXPECT_EQ(log->calls, std::vector<std::string>{"endDecelerating"});
}

TEST_F(KXScrollViewTest, ReleaseDistanceDecidesTheFlick) {
    struct Case {
        double dx;
        int centre;
        double duration;
    };
    // The limit lies between 59 and 61 points. Past it the next page comes in within 0.4 seconds;
    // short of it the page springs back in 0.3.
    const Case cases[] = {{-61, 1, 0.4}, {-59, 0, 0.3}};
    for (const Case& c : cases) {
        scroller->setCenterPageIndex(0);
        screen->runTurn();
        // One step is enough, as a drag towards an existing neighbour follows the finger without
        // lag.
        dragBy(c.dx, 1);
        EXPECT_EQ(scroller->pageEdges().left, c.dx);
        screen->touchUp({160 + c.dx, 240});
        screen->advance(c.duration - 0.02);
        EXPECT_TRUE(scroller->isAnimating()) << c.dx;
        // The centre index changes only when the animation ends, even for a flick that will turn
        // the page.
        EXPECT_EQ(scroller->centerPageIndex(), 0);
        screen->advance(0.03);
        EXPECT_FALSE(scroller->isAnimating()) << c.dx;
        EXPECT_EQ(scroller->centerPageIndex(), c.centre) << c.dx;
        EXPECT_TRUE(scroller->pageEdges().isZero()) << c.dx;
        EXPECT_EQ(scroller->centerPage()->frame(), ui::Rect(0, 0, 320, 480));
    }
}

TEST_F(KXScrollViewTest, TouchDuringSettlingPastTheLimitMovesAtOnce) {
    dragBy(-100, 1);
    screen->touchUp({60, 240});
    screen->advance(0.1);
    ASSERT_TRUE(scroller->isAnimating());
    // The flick has most of its 0.4 seconds left; the new touch ends it at once on the page it was
    // heading for.
    screen->touchDown({160, 240});
    EXPECT_FALSE(scroller->isAnimating());
    EXPECT_EQ(scroller->centerPageIndex(), 1);
    screen->touchUp({160, 240});
}

TEST_F(KXScrollViewTest, DoubleTapZoomsInAndBack) {
    screen->tap({160, 240}, 2);
    EXPECT_TRUE(scroller->isAnimating());
    screen->advance(0.41);
    EXPECT_NEAR(scroller->zoomFactor(), 2.5, 1e-9);
    EXPECT_TRUE(scroller->zoomed());
    // At 2.5 times the page is 800 by 1200. The extra 480 and 720 points are split evenly around a
    // tap in the middle, giving -240 and -360.
    EXPECT_EQ(scroller->centerPage()->frame(), ui::Rect(-240, -360, 800, 1200));
    EXPECT_TRUE(scroller->pageAtIndex(1)->frame().minX() >= 320) << "the neighbour waits past the zoomed page";
    screen->advance(0.5);
    screen->tap({160, 240}, 2);
    screen->advance(0.29);
    EXPECT_TRUE(scroller->zoomed());
    screen->advance(0.02);
    EXPECT_FALSE(scroller->zoomed());
    EXPECT_EQ(scroller->centerPage()->frame(), ui::Rect(0, 0, 320, 480));
    // Each of the two animations ends with endDecelerating, but endZooming comes only when the
    // page is back at its fitted size, just before the last one.
    EXPECT_EQ(log->calls, (std::vector<std::string>{"beginZooming", "endDecelerating", "endZooming",
                                                    "endDecelerating"}));
    EXPECT_EQ(log->taps, 0) << "the second tap cancels the single-tap report";
}

TEST_F(KXScrollViewTest, DoubleTapZoomTargetsFollowTheTappedPoint) {
    struct Case {
        ui::Point at;
        KXPageEdges edges;
    };
    // The edges are top, left, bottom and right. Up and down, the page grows about the tap: 10 *
    // 1.5 = 15 above and 705 below. Across, the left edge stops at -90 where the same sum would
    // give -15. The growth still adds up to 720 and 480 in each row.
    const Case cases[] = {
        {{160, 240}, {-360, -240, 360, 240}},
        {{10, 10}, {-15, -90, 705, 390}},
        {{310, 470}, {-705, -390, 15, 90}},
    };
    for (const Case& c : cases) {
        scroller->setCenterPageIndex(0);
        screen->advance(1);
        screen->tap(c.at, 2);
        screen->advance(0.5);
        const KXPageEdges& e = scroller->pageEdges();
        EXPECT_NEAR(e.top, c.edges.top, 1e-9) << c.at.x;
        EXPECT_NEAR(e.left, c.edges.left, 1e-9) << c.at.x;
        EXPECT_NEAR(e.bottom, c.edges.bottom, 1e-9) << c.at.x;
        EXPECT_NEAR(e.right, c.edges.right, 1e-9) << c.at.x;
        EXPECT_NEAR(scroller->zoomFactor(), 2.5, 1e-9);
        // Without this the next case's double tap would zoom out instead of in.
        scroller->zoomToFit();
        screen->advance(0.5);
        EXPECT_FALSE(scroller->zoomed());
    }
}

TEST_F(KXScrollViewTest, SingleTapIsReportedAfterADelay) {
    screen->tap({100, 100});
    EXPECT_EQ(log->taps, 0);
    // The report comes between 0.19 and 0.21 seconds, which leaves time for a second tap to cancel
    // it and zoom.
    screen->advance(0.19);
    EXPECT_EQ(log->taps, 0);
    screen->advance(0.02);
    EXPECT_EQ(log->taps, 1);
}

TEST_F(KXScrollViewTest, RefusedZoomIgnoresPinchesButPages) {
    log->shouldZoom = false;
    screen->pinch({160, 240}, 100, 200);
    EXPECT_FALSE(scroller->zoomed());
    // The refused pinch starts no animation either, or endDecelerating would be in the list.
    EXPECT_TRUE(log->calls.empty());
    screen->advance(1);
    dragBy(-100, 2);
    screen->touchUp({60, 240});
    screen->advance(0.5);
    EXPECT_EQ(scroller->centerPageIndex(), 1);
}

TEST_F(KXScrollViewTest, PinchScalesAndSpringsBackWhenSmallerThanFitted) {
    screen->pinch({160, 240}, 200, 100);
    EXPECT_LT(scroller->zoomFactor(), 1);
    // The spring back takes the same 0.3 seconds as one after a short drag.
    screen->advance(0.31);
    EXPECT_FALSE(scroller->zoomed());
    EXPECT_EQ(scroller->centerPageIndex(), 0);
    EXPECT_EQ(scroller->centerPage()->frame(), ui::Rect(0, 0, 320, 480));
}

TEST_F(KXScrollViewTest, LiftingOneFingerOfAPinchContinuesAsADragWithoutAJump) {
    // The fingers start 100 points apart and spread to 200 around x = 160, so the page is zoomed
    // when one lifts.
    screen->touchDown({110, 240}, 1);
    screen->touchDown({210, 240}, 2);
    screen->touchMove({60, 240}, 1);
    screen->touchMove({260, 240}, 2);
    ASSERT_TRUE(scroller->zoomed());
    screen->touchUp({260, 240}, 2);
    // This has to be a copy: the edges are compared with their own later value.
    const KXPageEdges before = scroller->pageEdges();
    screen->touchMove({61, 240}, 1);
    // One point of finger movement may move the edge by about one point. Measuring on from the
    // middle of the two fingers would show up as a large jump.
    EXPECT_NEAR(scroller->pageEdges().left, before.left + 1, 0.5);
    screen->touchUp({61, 240}, 1);
}

TEST_F(KXScrollViewTest, UpsideDownPutsTheNextPageOnTheLeft) {
    scroller->setOrientation(2, false);
    screen->runTurn();
    EXPECT_LT(scroller->pageAtIndex(1)->frame().minX(), 0);
    scroller->setOrientation(1, false);
    screen->runTurn();
    EXPECT_GT(scroller->pageAtIndex(1)->frame().minX(), 0);
}

TEST_F(KXScrollViewTest, HoldStopsTouchesFromMovingThePage) {
    scroller->setHoldsAfterTouchingForInterval(0.5);
    screen->touchDown({160, 240});
    screen->advance(0.6);
    EXPECT_TRUE(scroller->holding());
    // A move of 100 points would be enough to turn the page if the hold did not block it.
    screen->touchMove({60, 240});
    EXPECT_TRUE(scroller->pageEdges().isZero());
    screen->touchUp({60, 240});
    EXPECT_FALSE(scroller->holding());
    EXPECT_EQ(log->calls, (std::vector<std::string>{"beginHolding", "endHolding"}));
}

TEST_F(KXScrollViewTest, DeviceRotationIsFollowedOnlyWhenEnabled) {
    ASSERT_TRUE(window().setOrientation(2));
    screen->runTurn();
    EXPECT_EQ(scroller->orientation(), 1);
    scroller->setRotateEnabled(true);
    // The window is already at 2, so it goes back to 1 first to make the next call a real change.
    ASSERT_TRUE(window().setOrientation(1));
    ASSERT_TRUE(window().setOrientation(2));
    screen->advance(0.4);
    EXPECT_EQ(scroller->orientation(), 2);
}

TEST_F(KXScrollViewTest, RemovalStopsASettlingFlickAtTheNewPage) {
    dragBy(-100, 1);
    screen->touchUp({60, 240});
    screen->advance(0.1);
    ASSERT_TRUE(scroller->isAnimating());
    scroller->removeFromSuperview();
    // No screen time passes after the removal, so the flick has to be finished within that call,
    // on page 1 where it was heading.
    EXPECT_FALSE(scroller->isAnimating());
    EXPECT_EQ(scroller->centerPageIndex(), 1);
    EXPECT_TRUE(scroller->pageEdges().isZero());
}

TEST_F(KXScrollViewTest, LandscapePagesRunDownTheView) {
    scroller->setOrientation(3, false);
    screen->runTurn();
    EXPECT_EQ(scroller->orientation(), 3);
    // The page area is turned: the next page lies below the centre one.
    EXPECT_GT(scroller->pageAtIndex(1)->frame().minY(), scroller->pageAtIndex(0)->frame().minY());
    // An orientation out of range is ignored and the current one kept, with no fall back to 1.
    scroller->setOrientation(7, false);
    EXPECT_EQ(scroller->orientation(), 3) << "only 1 to 4";
}

}  // namespace
