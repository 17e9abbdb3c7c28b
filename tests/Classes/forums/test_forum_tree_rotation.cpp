// The forum index, the guest screen and the sub-forum list turned sideways:
// their tables, tab bars, headers and toolbar laid out for the landscape
// size, and their rows made again at the new width.
#include <gtest/gtest.h>

#include <cmath>

#include "forum_screens_support.h"
#include "cells/ForumRows.h"
#include "forums/ZBCategoriesController.h"
#include "forums/ZBForumsController.h"
#include "forums/ZBGuestViewController.h"
#include "latest/ZBLatestController.h"
#include "services/ShellState.h"
#include "shell/AppSettings.h"
#include "shell/ScriptPlayer.h"
#include "shell/Screens.h"
#include "shell/ZBTableView.h"
#include "ui/Button.h"
#include "ui/NavigationBar.h"
#include "ui/NavigationController.h"
#include "ui/SearchBar.h"
#include "ui/Toolbar.h"
#include "ui/Window.h"

namespace {

using forums::ZBCategoriesController;
using forums::ZBForumsController;
using forums::ZBGuestViewController;

// Whether the window's dump holds a forum row title of that width (the
// title label of a category row sits at (50, 3) and is 46 high).
bool treeRotationShowsRowsOfWidth(ui::Window& window, double width) {
    const std::string dump = window.dumpTree();
    return dump.find("(50,3," + std::to_string(int(width)) + ",46)") != std::string::npos;
}

class ForumTreeRotationTest : public forumtest::ForumScreensTest {
protected:
    bool inProcess() const override { return true; }
    void SetUp() override {
        ForumScreensTest::SetUp();
        shell::displayGlobals().landscape = true;
    }
    void TearDown() override {
        if (screen && screen->window().orientation() != 1) (void)screen->rotate(1);
        shell::displayGlobals().landscape = false;
        ForumScreensTest::TearDown();
    }
    bool turn(int orientation) {
        const bool ok = screen->rotate(orientation);
        screen->advance(0.5);
        return ok;
    }
};

TEST_F(ForumTreeRotationTest, ForumIndexTablesTabsAndByNameHeaderFollowTheWidth) {
    auto index = std::dynamic_pointer_cast<ZBCategoriesController>(shell::makeScreen("ZBCategoriesController"));
    ASSERT_NE(index, nullptr);
    show(index);
    ASSERT_TRUE(waitUntil([&] { return index->isLoaded() && !index->isLoading(); }));
    EXPECT_TRUE(treeRotationShowsRowsOfWidth(screen->window(), 320 - 70));

    struct Step {
        int orientation;
        double width;
        ui::Rect table;
    } steps[] = {
        {3, 480, ui::Rect(0, 0, 480, 220)},  // a phone sideways: 320 high less 100
        {1, 320, ui::Rect(0, 0, 320, 367)},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.orientation);
        ASSERT_TRUE(turn(step.orientation));
        const double w = step.width;
        EXPECT_EQ(index->isPortrait(), step.orientation == 1);
        EXPECT_EQ(index->categoryTable()->frame(), step.table);
        EXPECT_EQ(index->nameTable()->frame(), step.table);
        EXPECT_EQ(index->categoryTabs()->frame(), ui::Rect(0, 0, w, 41));
        // The by-name header is made again: its tabs and its search field.
        ASSERT_NE(index->nameTabs(), nullptr);
        EXPECT_EQ(index->nameTabs()->frame(), ui::Rect(0, 0, w, 41));
        EXPECT_EQ(index->nameTabs()->selectedTabIndex(), 0);
        EXPECT_EQ(index->searchBar()->frame(), ui::Rect(0, 40, w, 44));
        EXPECT_EQ(index->refreshViewFor(0)->frame(), ui::Rect(0, -200, w, 200));
        EXPECT_TRUE(treeRotationShowsRowsOfWidth(screen->window(), w - 70)) << screen->window().dumpTree();
        EXPECT_FALSE(treeRotationShowsRowsOfWidth(screen->window(), (w == 320 ? 480 : 320) - 70));
    }
}

TEST_F(ForumTreeRotationTest, SearchingSidewaysKeepsTheFieldAndRoomForTheKeyboard) {
    auto index = std::dynamic_pointer_cast<ZBCategoriesController>(shell::makeScreen("ZBCategoriesController"));
    ASSERT_NE(index, nullptr);
    show(index);
    ASSERT_TRUE(waitUntil([&] { return index->isLoaded() && !index->isLoading(); }));
    ASSERT_TRUE(forumtest::tapTab(*screen, *index->categoryTabs(), 1));
    ui::SearchBar* field = index->searchBar();
    shelltest::tapView(*screen, field->searchField());
    ASSERT_TRUE(field->isEditing());
    ASSERT_TRUE(screen->text("a"));
    screen->runTurn();
    const size_t shown = index->shownNames().size();
    ASSERT_TRUE(turn(3));
    ASSERT_TRUE(index->isSearching());
    EXPECT_EQ(index->searchBar(), field);  // the same field, with its text's matches
    EXPECT_EQ(index->shownNames().size(), shown);
    EXPECT_EQ(field->frame(), ui::Rect(0, 0, 480, 44));
    EXPECT_EQ(index->nameTable()->frame(), ui::Rect(0, 0, 480, 320 - 180));  // the keyboard is up
    shelltest::tapView(*screen, field->cancelButton());
    EXPECT_FALSE(index->isSearching());
}

TEST_F(ForumTreeRotationTest, GuestScreenKeepsItsToolbarBelowTheTables) {
    auto guest = std::dynamic_pointer_cast<ZBGuestViewController>(shell::makeScreen("ZBGuestViewController"));
    ASSERT_NE(guest, nullptr);
    show(guest);
    ASSERT_TRUE(waitUntil([&] { return guest->isLoaded() && !guest->isLoading(); }));
    for (int orientation : {3, 1}) {
        SCOPED_TRACE(orientation);
        ASSERT_TRUE(turn(orientation));
        const ui::Rect b = guest->view()->bounds();
        EXPECT_EQ(b.width(), orientation == 1 ? 320 : 480);
        EXPECT_EQ(guest->categoryTable()->frame(), ui::Rect(0, 0, b.width(), b.height() - 49));
        EXPECT_EQ(guest->toolbar()->frame(), ui::Rect(0, b.height() - 49, b.width(), 49));
        EXPECT_EQ(guest->categoryTabs()->frame().width(), b.width());
        EXPECT_TRUE(treeRotationShowsRowsOfWidth(screen->window(), b.width() - 70)) << screen->window().dumpTree();
    }
}

TEST_F(ForumTreeRotationTest, SubForumListRowsAndTitleFollowTheWidth) {
    core::Value node{{"forum_id", core::Value("101")},
                     {"forum_name", core::Value("Category")},
                     {"child", core::Value(std::vector<core::Value>{core::Value{{"forum_id", core::Value("102")},
                                                                                {"forum_name", core::Value("One")}}})}};
    auto list = std::dynamic_pointer_cast<ZBForumsController>(shell::makeScreen("ZBForumsController", node, "Category"));
    ASSERT_NE(list, nullptr);
    show(list);
    EXPECT_TRUE(treeRotationShowsRowsOfWidth(screen->window(), 250));
    forums::showActivityLabel(*list, "Loading\nCategory...");
    ASSERT_TRUE(turn(4));
    EXPECT_FALSE(list->isPortrait());
    EXPECT_EQ(list->table()->frame().width(), 480);
    EXPECT_TRUE(treeRotationShowsRowsOfWidth(screen->window(), 410)) << screen->window().dumpTree();
    // The title is made for the landscape width (its prompt line reaches 90
    // points past it on each side), the loading label placed anew.
    bool promptFits = false;
    const double titleViewWidth = list->navigationItem().titleView()->frame().width();
    for (const auto& sub : list->navigationItem().titleView()->subviews())
        if (sub->frame().y() < 0)
            promptFits = sub->frame().width() == 480 - 170 + 180 &&
                         std::abs(sub->frame().midX() - titleViewWidth / 2) <= 1;
    EXPECT_TRUE(promptFits);
    ui::View* label = list->view()->viewWithTag(forums::kActivityLabelTag);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->frame().width(), 480);

    // Landscape not allowed: the list stays as it is.
    ASSERT_TRUE(turn(1));
    shell::displayGlobals().landscape = false;
    EXPECT_FALSE(turn(3));
    EXPECT_TRUE(list->isPortrait());
}


// The demo forum logged in from its guest screen, as a user enters it.
class ForumTabSidewaysTest : public forumtest::ForumScreensTest {
protected:
    std::string dataFile() const override { return "../demo_forum.json"; }
    bool inProcess() const override { return true; }
    void SetUp() override {
        ForumScreensTest::SetUp();
        // The tab shown after the login is the Latest one.
        latest::registerScreens();
    }
    void TearDown() override {
        if (screen && screen->window().orientation() != 1) (void)screen->rotate(1);
        ForumScreensTest::TearDown();
    }
};

// The Forum tab's screen made for the first time while the phone is sideways:
// a tap on the tab bar after the login, with the Latest tab shown first.
TEST_F(ForumTabSidewaysTest, ForumTabFirstOpenedSidewaysFillsTheRoomAboveTheTabBar) {
    shell::ScriptPlayer player(*screen, dir.path() + "/forum-tab-sideways");
    ASSERT_TRUE(logInFromGuestScreen(player));
    ASSERT_TRUE(play(player, R"([
        {"rotate": "landscape"},
        {"tap": "Forum"},
        {"wait": "Off-Topic"}
    ])"));
    // Both tables fill the sideways screen above the tab bar (320 high less
    // 100), and the third category row shows whole within them.
    const auto tablesOfFrame = [](const std::string& dump, const std::string& frame) {
        size_t count = 0;
        for (size_t at = dump.find("ZBTableView " + frame); at != std::string::npos;
             at = dump.find("ZBTableView " + frame, at + 1))
            ++count;
        return count;
    };
    const std::string sideways = screen->window().dumpTree();
    EXPECT_EQ(tablesOfFrame(sideways, "(0,0,480,220)"), 2u) << sideways;
    EXPECT_NE(sideways.find("TableViewCell (0,169,480,54) [0, 2]"), std::string::npos) << sideways;
    EXPECT_NE(sideways.find("Label (50,3,410,46) \"Off-Topic\""), std::string::npos) << sideways;

    // Turned back, the tables take the upright size again.
    ASSERT_TRUE(play(player, R"([{"rotate": "portrait"}])"));
    const std::string upright = screen->window().dumpTree();
    EXPECT_EQ(tablesOfFrame(upright, "(0,0,320,367)"), 2u) << upright;
    EXPECT_NE(upright.find("Label (50,3,250,46) \"Off-Topic\""), std::string::npos) << upright;
}

}  // namespace
