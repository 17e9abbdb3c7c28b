/*
 * Drives a table with a refresh header above its first row, by finger, by wheel and by direct
 * calls. The list screen is the table's delegate and passes scroll and release events to the
 * header, which moves between Normal, Pulling and Loading and reports a trigger back to the list
 * screen, where it is counted. Positions are content offsets, negative while the list is pulled
 * down. A load stays open until the test reports it finished, as a real screen would have to.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "CtlTestUtil.h"
#include "TableTestUtil.h"
#include "core/DateFormat.h"
#include "ui/PullToRefreshView.h"
#include "ui/TableView.h"

using namespace ui;
using scrolltest::dragPath;
using tabletest::Log;
using tabletest::Rows;

namespace {

// A list screen's wiring: the table's scroll callbacks go to the header,
// whose trigger is logged.
class ListScreen : public Rows, public PullToRefreshDelegate {
public:
    std::shared_ptr<PullToRefreshView> header;
    int refreshes = 0;
    void scrollViewDidScroll(ScrollView& s) override { header->refreshScrollViewDidScroll(s); }
    // Whether the list will coast on makes no difference to the header, so the flag is dropped.
    void scrollViewDidEndDraggingWillDecelerate(ScrollView& s, bool) override {
        header->refreshScrollViewDidEndDragging(s);
    }
    void pullToRefreshDidTriggerRefresh(PullToRefreshView&) override { ++refreshes; }
};

// Thirty rows make the list long enough to be scrolled well away from its top.
class PullTest : public tabletest::TableScreenTest {
protected:
    void SetUp() override {
        TableScreenTest::SetUp();
        list = std::make_shared<ListScreen>();
        list->sections = {Rows::numbered("r", 30)};
        // The header ends exactly where the first row starts, so it stays out of sight until the
        // list is pulled down.
        header = std::make_shared<PullToRefreshView>(Rect(0, -200, 320, 200));
        // Set before the table gets its delegate, because the scroll callbacks use header without
        // a check.
        list->header = header;
        header->setDelegate(list);
        table->addSubview(header);
        table->setDataSource(list);
        table->setDelegate(list);
        screen->runTurn();
    }
    void TearDown() override {
        list.reset();
        header.reset();
        TableScreenTest::TearDown();
    }

    std::shared_ptr<ListScreen> list;
    std::shared_ptr<PullToRefreshView> header;
};

}  // namespace

TEST_F(PullTest, StartsNormalWithTheStripColour) {
    EXPECT_EQ(header->state(), PullToRefreshState::Normal);
    EXPECT_EQ(header->statusText(), "Pull down to refresh...");
    EXPECT_EQ(header->lastUpdatedText(), "");
    EXPECT_FALSE(header->isSpinning());
    // Pulled into view, it shows its colour above the first row.
    screen->touchDown(Point(160, 100));
    for (int i = 1; i <= 5; ++i) {
        screen->advance(0.05);
        // The list follows at half the finger's way: 100 points of finger show about 50 of the
        // header, enough to cover the pixel read at height 10.
        screen->touchMove(Point(160, 100 + 20.0 * i));
    }
    gfx::Image img = screen->snapshot();
    EXPECT_TRUE(uitest::near(img.pixelARGB(300, 10), 0x778ca8, 6));
    screen->touchUp(Point(160, 200));
}

TEST_F(PullTest, ArmsPastSixtyAndDisarmsWhenPushedBack) {
    screen->touchDown(Point(160, 50));
    // 120 points of finger: exactly −60, not armed.
    for (int i = 1; i <= 6; ++i) {
        screen->advance(0.05);
        screen->touchMove(Point(160, 50 + 20.0 * i));
    }
    EXPECT_EQ(y(), -60);
    EXPECT_EQ(header->state(), PullToRefreshState::Normal);
    screen->advance(0.05);
    screen->touchMove(Point(160, 172));
    // The finger is now 122 points down, which gives -61. The header arms only beyond -60, not at
    // it.
    EXPECT_EQ(y(), -61);
    EXPECT_EQ(header->state(), PullToRefreshState::Pulling);
    EXPECT_EQ(header->statusText(), "Release to refresh...");
    screen->advance(0.25);
    // The armed arrow has made its half turn.
    EXPECT_NEAR(header->arrowAngle(), M_PI, 0.01);
    screen->advance(0.05);
    screen->touchMove(Point(160, 150));
    // Back at 100 points of finger the offset is about -50, so the header disarms before the
    // release.
    EXPECT_EQ(header->state(), PullToRefreshState::Normal);
    screen->advance(0.09);
    double turning = header->arrowAngle();
    // Caught in the middle of turning back, which shows that the arrow moves smoothly and does not
    // jump.
    EXPECT_GT(turning, 0.1);
    EXPECT_LT(turning, M_PI - 0.1);
    screen->advance(0.3);
    screen->touchUp(Point(160, 150));
    screen->advance(1);
    // Having been armed earlier in the same drag is not enough; the state at the release decides.
    EXPECT_EQ(list->refreshes, 0);
    EXPECT_EQ(y(), 0);
}

TEST_F(PullTest, ReleaseWhileArmedLoadsAndHoldsTheList) {
    // 150 points of finger pull the list to about -75, past the threshold.
    dragPath(*screen, Point(160, 50), Point(160, 200), 6, 0.3, 0.2);
    EXPECT_EQ(list->refreshes, 1);
    EXPECT_EQ(header->state(), PullToRefreshState::Loading);
    EXPECT_EQ(header->statusText(), "Loading...");
    EXPECT_TRUE(header->isSpinning());
    // The inset is what keeps the list resting at -60 with the header in view, instead of
    // springing back to 0.
    EXPECT_EQ(table->contentInset().top, 60);
    screen->advance(1.5);
    EXPECT_EQ(y(), -60);
    // Pulling again while loading does nothing more.
    dragPath(*screen, Point(160, 50), Point(160, 250), 6, 0.3, 0.2);
    screen->advance(1.5);
    EXPECT_EQ(list->refreshes, 1);
    EXPECT_EQ(y(), -60);
    // Finished: the list goes back up, the date is stamped.
    header->refreshScrollViewDataSourceDidFinishLoading(*table);
    // State and inset change at once; the list needs a moment to slide back up.
    EXPECT_EQ(header->state(), PullToRefreshState::Normal);
    EXPECT_EQ(table->contentInset().top, 0);
    screen->advance(0.5);
    EXPECT_EQ(y(), 0);
    ASSERT_TRUE(header->lastUpdatedDate());
    EXPECT_EQ(header->lastUpdatedText().rfind("Last Updated: ", 0), 0u);
    // The expected text is built from the header's own date, so the test does not depend on the
    // time it runs.
    EXPECT_EQ(header->lastUpdatedText(),
              "Last Updated: " + core::date::format(*header->lastUpdatedDate(), "MM/dd/yyyy hh:mm a"));
}

TEST_F(PullTest, TheWheelPullsToRefreshToo) {
    // Each step pulls further without a finger on the screen, so the header arms while the wheel
    // is still turning.
    for (int i = 0; i < 5; ++i) screen->wheel(Point(160, 200), 0, -40);
    EXPECT_LT(y(), -60);
    EXPECT_EQ(header->state(), PullToRefreshState::Pulling);
    screen->advance(0.2);  // the wheel rests: that is the release
    EXPECT_EQ(list->refreshes, 1);
    EXPECT_EQ(header->state(), PullToRefreshState::Loading);
    screen->advance(1.5);
    EXPECT_EQ(y(), -60);
}

// The states can also be set without any scrolling, and the text, spinner and arrow follow
// immediately.
TEST_F(PullTest, ScreensDriveTheStatesThemselves) {
    header->setState(PullToRefreshState::Pulling);
    EXPECT_EQ(header->statusText(), "Release to refresh...");
    header->setState(PullToRefreshState::Loading);
    EXPECT_TRUE(header->isSpinning());
    header->setState(PullToRefreshState::Normal);
    EXPECT_FALSE(header->isSpinning());
    EXPECT_EQ(header->arrowAngle(), 0);
    header->setLastUpdatedDate(core::date::fromLocalComponents({2013, 3, 5, 21, 4, 0, 3}));
    // 21:04 shows on the twelve-hour clock as 09:04 PM.
    EXPECT_EQ(header->lastUpdatedText(), "Last Updated: 03/05/2013 09:04 PM");
    PullToRefreshView::Texts t;
    t.pull = "Ziehen";
    header->setTexts(t);
    // New texts replace the one on display right away, without waiting for a change of state.
    EXPECT_EQ(header->statusText(), "Ziehen");
    EXPECT_NE(header->describe().find("normal"), std::string::npos);
}

TEST_F(PullTest, BeginRefreshingFromAKey) {
    // Starts well down the list, so the header is out of sight when the refresh begins.
    table->setContentOffset(Point(0, 300));
    header->beginRefreshing(*table);
    // The trigger is counted at once, before the list has slid to the header.
    EXPECT_EQ(list->refreshes, 1);
    screen->advance(0.5);
    EXPECT_EQ(y(), -60);
    header->refreshScrollViewDataSourceDidFinishLoading(*table);
    screen->advance(0.5);
    // The list ends at its top and does not return to the earlier offset of 300.
    EXPECT_EQ(y(), 0);
}
