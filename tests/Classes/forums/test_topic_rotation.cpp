// The topic list turned sideways: the tables, tab bars, footer and empty-list
// view laid out for the landscape width and height, the cells built again at
// the new width, and rotation refused where it is not allowed.
#include <gtest/gtest.h>

#include <cmath>

#include "core/Settings.h"
#include "forum_screens_support.h"
#include "cells/ForumRows.h"
#include "cells/TopicCells.h"
#include "forums/TopicLoading.h"
#include "forums/ZBTopicsController.h"
#include "services/PasswordKeeper.h"
#include "services/ShellState.h"
#include "services/ZBCacheManager.h"
#include "shell/AppSettings.h"
#include "shell/EGORefreshTableBottomView.h"
#include "shell/Screens.h"
#include "shell/ZBTableView.h"
#include "toolkit/style/KXActivityLabel.h"
#include "ui/NavigationBar.h"
#include "ui/NavigationController.h"
#include "ui/Window.h"

namespace {

using forums::TopicList;
using forums::ZBTopicsController;

// Occurrences of `needle` in `text`.
size_t topicRotationCount(const std::string& text, const std::string& needle) {
    // The search resumes one character after each match, so overlapping matches count too: "aa" is
    // found twice in "aaa".
    size_t n = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
    return n;
}

// Landscape is allowed through a global flag, so TearDown clears it for the tests that follow,
// after turning the window upright again. The null check there covers a SetUp that failed before
// there was a screen.
class TopicRotationTest : public forumtest::TopicListsTest {
protected:
    bool inProcess() const override { return true; }
    void SetUp() override {
        TopicListsTest::SetUp();
        shell::displayGlobals().landscape = true;
    }
    void TearDown() override {
        if (screen && screen->window().orientation() != 1) (void)screen->rotate(1);
        shell::displayGlobals().landscape = false;
        TopicListsTest::TearDown();
    }

    std::shared_ptr<ZBTopicsController> openForum(int forumID) { return openTopicList(forumID); }

    // A missing view gives a frame of -1s, so the comparison with the expected frame fails instead
    // of a null pointer being read.
    static ui::Rect cellPart(ui::TableViewCell& cell, int tag) {
        ui::View* v = cell.contentView().viewWithTag(tag);
        return v ? v->frame() : ui::Rect(-1, -1, -1, -1);
    }
};

TEST_F(TopicRotationTest, TurningSidewaysLaysTheListOutAgainAndBuildsItsCellsAtTheNewWidth) {
    auto s = openForum(25);  // 5 000 topics: a footer below the first page
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->cells(TopicList::Normal).size(), 20u);
    // A guest's list on a phone: no forum tab bar below it.
    EXPECT_EQ(s->table(TopicList::Normal)->frame(), ui::Rect(0, 0, 320, 415));
    EXPECT_EQ(cellPart(*s->cells(TopicList::Normal)[0], forums::kTopicTitleTag), ui::Rect(48, 22, 244, 38));

    // The order matters: orientation 4 follows 3, both 480 wide, so the cells are expected to stay
    // the same objects. Coming straight from portrait, the same step would change the width and
    // build them anew.
    struct Step {
        int orientation;
        bool portrait;
        double width;
        ui::Rect table;
    } steps[] = {
        {3, false, 480, ui::Rect(0, 0, 480, 275)},
        {4, false, 480, ui::Rect(0, 0, 480, 275)},  // the other side: nothing to lay out again
        {1, true, 320, ui::Rect(0, 0, 320, 415)},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.orientation);
        // This is a copy, so the cells from before the turn are still there to compare once the
        // list has changed.
        const auto before = s->cells(TopicList::Normal);
        ASSERT_TRUE(screen->rotate(step.orientation));
        screen->advance(0.5);
        EXPECT_EQ(s->isPortrait(), step.portrait);
        EXPECT_EQ(ShellState::isPortrait(), step.portrait);
        const double w = step.width;
        for (TopicList which : {TopicList::Normal, TopicList::Sticky}) {
            EXPECT_EQ(s->table(which)->frame(), step.table);
            EXPECT_EQ(s->tabBar(which)->frame(), ui::Rect(0, 0, w, 41));
        }
        const auto& cells = s->cells(TopicList::Normal);
        ASSERT_EQ(cells.size(), 20u);
        EXPECT_EQ(cells[0] != before[0], step.orientation != 4) << "built again only when the width changed";
        EXPECT_EQ(cellPart(*cells[0], forums::kTopicTitleTag), ui::Rect(48, 22, w - 76, 38));
        // The time ends 10 points before the edge, 130 points wide or as wide
        // as its text (a date of another year) needs.
        const ui::Rect time = cellPart(*cells[0], forums::kTopicTimeTag);
        EXPECT_EQ(time.maxX(), w - 10);
        EXPECT_EQ(time.y(), 5);
        EXPECT_EQ(time.height(), 15);
        EXPECT_GE(time.width(), 130);
        ASSERT_NE(s->loadMoreView(), nullptr);
        EXPECT_EQ(s->loadMoreView()->frame().width(), w);
        // The title view is made again for the width less 170 (its prompt
        // line, centred above it, 180 points wider).
        ASSERT_NE(s->navigationItem().titleView(), nullptr);
        // The prompt line is the subview that starts above the title view's top edge, hence the
        // negative y. At 480 the title view is 310 wide and the prompt 490, so it sticks out 90
        // points on both sides with its middle at 155; one point of difference is allowed. With no
        // such subview the flag stays false.
        bool promptFits = false;
        const double titleViewWidth = s->navigationItem().titleView()->frame().width();
        for (const auto& sub : s->navigationItem().titleView()->subviews())
            if (sub->frame().y() < 0)
            promptFits = sub->frame().width() == w - 170 + 180 &&
                         std::abs(sub->frame().midX() - titleViewWidth / 2) <= 1;
        EXPECT_TRUE(promptFits);

        // What the screen shows: the visible rows are the new cells.
        const std::string dump = screen->window().dumpTree();
        // Sideways this looks for "(48,22,404,38)" and rules out "(48,22,244,38)"; upright it is
        // the reverse. A stale match would mean that a row of the old width is still in the window
        // although cells() already holds new ones.
        const std::string row = "(48,22," + std::to_string(int(w) - 76) + ",38)";
        const std::string stale = "(48,22," + std::to_string(int(w == 320 ? 480 : 320) - 76) + ",38)";
        EXPECT_GT(topicRotationCount(dump, row), 0u) << dump;
        EXPECT_EQ(topicRotationCount(dump, stale), 0u) << dump;
    }
}

// The first refusal comes while landscape is allowed, so it is due to the upside-down orientation
// alone. For the second the flag is cleared with the list already open, so it has to be read at
// the time of the turn.
TEST_F(TopicRotationTest, RotationIsRefusedUpsideDownOnAPhoneAndWhenLandscapeIsNotAllowed) {
    auto s = openForum(21);
    ASSERT_NE(s, nullptr);
    EXPECT_FALSE(screen->rotate(2));
    EXPECT_EQ(screen->window().orientation(), 1);
    shell::displayGlobals().landscape = false;
    EXPECT_FALSE(screen->rotate(3));
    EXPECT_TRUE(s->isPortrait());
    EXPECT_TRUE(ShellState::isPortrait());
    EXPECT_EQ(s->table(TopicList::Normal)->frame().width(), 320);
    // 26 is 2 + 8 + 16, the bits for orientations 1, 3 and 4 in UIKit's mask; upside down, 2,
    // would add 4. The mask still includes landscape with the flag cleared, so the refusal of 3
    // does not show in it.
    EXPECT_EQ(s->supportedInterfaceOrientations(), 26u);
}

TEST_F(TopicRotationTest, EmptyListViewAndLoadingLabelArePlacedAnew) {
    auto s = openForum(20);  // no topics
    ASSERT_NE(s, nullptr);
    shell::ZBTableView& table = *s->table(TopicList::Normal);
    // These pointers are read again after the turn, so the views have to be moved in place rather
    // than made anew. The picture is centred across the width: (320 - 96) / 2 = 112 upright and
    // (480 - 96) / 2 = 192 sideways.
    ui::View* label = table.viewWithTag(ZBTopicsController::kEmptyLabelTag);
    ui::View* image = table.viewWithTag(ZBTopicsController::kEmptyImageTag);
    ASSERT_NE(label, nullptr);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(label->frame(), ui::Rect(10, 160, 300, 122));  // 480 / 2 - 80
    EXPECT_EQ(image->frame(), ui::Rect(112, 70, 96, 96));    // 480 / 2 - 170, the picture's own size

    // Put up before the turn, so that the rotation has a loading label to widen; its text must
    // survive.
    forums::showActivityLabel(*s, "Loading\nForum...");
    ASSERT_TRUE(screen->rotate(3));
    screen->advance(0.5);
    EXPECT_EQ(label->frame(), ui::Rect(10, 145, 460, 122));  // 320 / 2 - 15
    EXPECT_EQ(image->frame(), ui::Rect(192, 65, 96, 96));    // 320 / 2 - 95
    auto* loading = dynamic_cast<KXActivityLabel*>(s->view()->viewWithTag(forums::kActivityLabelTag));
    ASSERT_NE(loading, nullptr);
    EXPECT_EQ(loading->text(), "Loading\nForum...");
    EXPECT_EQ(loading->frame().width(), s->view()->bounds().size.width);
    EXPECT_EQ(s->view()->bounds().size.width, 480);
}

TEST_F(TopicRotationTest, TableFramesByOrientationDeviceAndTabBar) {
    // The forum tab bar takes height only for a logged-in user and when it is not hidden: 415 -
    // 367 = 48 points upright and 275 - 220 = 55 sideways on a phone, 47 on a tablet either way.
    struct Case {
        bool tablet;
        bool portrait;
        bool loggedIn;
        bool hiddenTabBar;
        ui::Rect frame;
    } cases[] = {
        {false, true, true, false, ui::Rect(0, 0, 320, 367)},   {false, true, false, false, ui::Rect(0, 0, 320, 415)},
        {false, true, true, true, ui::Rect(0, 0, 320, 415)},    {false, false, true, false, ui::Rect(0, 0, 480, 220)},
        {false, false, false, false, ui::Rect(0, 0, 480, 275)}, {true, true, true, false, ui::Rect(0, 0, 768, 911)},
        {true, true, false, false, ui::Rect(0, 0, 768, 958)},   {true, false, true, false, ui::Rect(0, 0, 1024, 655)},
        {true, false, false, true, ui::Rect(0, 0, 1024, 702)},
    };
    PasswordKeeper& keeper = PasswordKeeper::sharedInstance();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "tablet " << c.tablet << " portrait " << c.portrait << " logged in "
                                        << c.loggedIn << " hidden tab bar " << c.hiddenTabBar);
        core::Settings::shared().set("IsOniPad", core::Value(c.tablet));
        ShellState::setDeviceMetrics(c.tablet, false);
        ShellState::setPortrait(c.portrait);
        // An empty account name makes a guest. The keeper's entries from an earlier logged-in case
        // are not removed, so a guest case also shows that they alone do not count as a login.
        const std::string user = c.loggedIn ? "demo" : "";
        (void)ZBCacheManager::sharedInstance().SaveForumConfigStringKeyForumURL(
            core::Value(user), "connection_forumCurrentAccount", forum);
        if (c.loggedIn) {
            keeper.setObjectForKey("demo", PasswordKeeper::nameFieldKey(forum + "demo"));
            keeper.setObjectForKey("demo", PasswordKeeper::passwordFieldKey(forum + "demo"));
        }
        core::Value args{{"forum_id", 21}, {"hasHiddenTabbars", c.hiddenTabBar}};
        auto s = ZBTopicsController::create(args, "Forum");
        EXPECT_EQ(s->isLoginStatus(), c.loggedIn);
        EXPECT_EQ(s->isPortrait(), c.portrait);
        EXPECT_EQ(s->tablesFrame(), c.frame);
    }
    ShellState::setDeviceMetrics(false, false);
    ShellState::setPortrait(true);
}

}  // namespace
