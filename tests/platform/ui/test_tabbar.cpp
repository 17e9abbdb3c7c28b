/*
 * Exercises a tab bar controller with two tabs, a plain screen and a navigation controller
 * wrapping another screen. The screens and the delegate write into one shared log, so a single
 * list shows how selection callbacks interleave with view loading and appearance events. Setup
 * clears that log after installing the controller, which leaves each test with just the events it
 * causes. Tabs are chosen either by a tap at a computed window point, which consults the delegate,
 * or by setting the index, which sends no did-select.
 */
#include <gtest/gtest.h>

#include "CtlRecorder.h"
#include "CtlTestUtil.h"
#include "ui/NavigationController.h"
#include "ui/TabBar.h"
#include "ui/TabBarController.h"

using namespace ui;
using ctltest::appearances;
using ctltest::Log;
using ctltest::recorder;

namespace {

// The question is logged before it is answered, so a refused tab still leaves its "should." entry.
class SelectLog : public TabBarControllerDelegate {
public:
    explicit SelectLog(std::shared_ptr<Log> l) : log(std::move(l)) {}
    bool shouldSelectViewController(TabBarController&, ViewController& c) override {
        log->push_back("should." + c.title());
        return allow;
    }
    void didSelectViewController(TabBarController&, ViewController& c) override {
        log->push_back("did." + c.title());
    }
    std::shared_ptr<Log> log;
    bool allow = true;
};

class TabBarTest : public ctltest::CtlTest {
protected:
    void SetUp() override {
        CtlTest::SetUp();
        first = recorder("Forums", log);
        second = recorder("Favorites", log);
        nav = std::make_shared<NavigationController>(second);
        // The delegate logs the title of the tab's own controller, which is the navigation
        // controller and not the screen inside it. It therefore needs this title for the "should."
        // and "did." entries.
        nav->setTitle("Favorites");
        tabs = std::make_shared<TabBarController>();
        tabs->setViewControllers({first, nav});
        delegate = std::make_shared<SelectLog>(log);
        tabs->setDelegate(delegate);
        setRootViewController(window(), tabs);
        // Drops what the first tab logged while it appeared during setup.
        log->clear();
    }
    void TearDown() override {
        setRootViewController(window(), nullptr);
        tabs.reset();
        CtlTest::TearDown();
    }
    Point tabPoint(int index) {
        // The item's rectangle is in the bar's coordinates while taps are in the window's, so its
        // centre is converted.
        Rect r = tabs->tabBar().rectForItem(size_t(index));
        return tabs->tabBar().convertPointTo(Point(r.midX(), r.midY()), nullptr);
    }

    std::shared_ptr<Log> log = std::make_shared<Log>();
    std::shared_ptr<ctltest::Recorder> first, second;
    std::shared_ptr<NavigationController> nav;
    std::shared_ptr<TabBarController> tabs;
    std::shared_ptr<SelectLog> delegate;
};

}  // namespace

TEST_F(TabBarTest, FirstTabShowsAboveTheBar) {
    EXPECT_EQ(tabs->selectedIndex(), 0);
    EXPECT_EQ(tabs->selectedViewController(), first.get());
    EXPECT_EQ(first->tabBarController(), tabs.get());
    // The tab view is 460 points high, the 480-point screen less 20 for the status bar, and the
    // 49-point bar starts at 411. The first screen gets exactly the 411 points above it.
    EXPECT_EQ(tabs->tabBar().frame(), Rect(0, 411, 320, 49));
    EXPECT_EQ(first->view()->frame(), Rect(0, 0, 320, 411));
    ASSERT_EQ(tabs->tabBar().items().size(), 2u);
    EXPECT_EQ(tabs->tabBar().items()[1]->title(), "Favorites");
    EXPECT_EQ(first->appearanceState(), AppearanceState::Appeared);
    EXPECT_EQ(second->appearanceState(), AppearanceState::Disappeared);
}

TEST_F(TabBarTest, TapAsksSelectsAndTells) {
    screen->tap(tabPoint(1));
    // The incoming screen is told it will appear before the outgoing one is told it will
    // disappear, and the delegate's "did." comes last, after both transitions are complete.
    EXPECT_EQ(tabs->selectedIndex(), 1);
    // The tab's view is made only now that it shows.
    EXPECT_EQ(*log, (Log{"should.Favorites", "Favorites.loadView", "Favorites.didLoad", "Favorites.willAppear", "Forums.willDisappear",
                         "Forums.didDisappear", "Favorites.didAppear", "did.Favorites"}));
    EXPECT_EQ(first->view()->superview(), nullptr);
}

TEST_F(TabBarTest, DelegateMayRefuseATab) {
    delegate->allow = false;
    screen->tap(tabPoint(1));
    EXPECT_EQ(tabs->selectedIndex(), 0);
    // A refusal stops everything after the question: no view is loaded and no appearance event is
    // sent.
    EXPECT_EQ(*log, (Log{"should.Favorites"}));
}

TEST_F(TabBarTest, ProgramSelectionTellsNobody) {
    tabs->setSelectedIndex(1);
    EXPECT_EQ(tabs->selectedViewController(), nav.get());
    // The search is anchored at position 0, so it matches only the delegate's "did." entries and
    // not the screens' own, such as "Favorites.didLoad".
    EXPECT_TRUE(std::none_of(log->begin(), log->end(), [](const std::string& e) { return e.rfind("did.", 0) == 0; }));
    // With two tabs the valid indices are 0 and 1. An index outside them is ignored and not
    // clamped, and here either would leave 1 selected.
    tabs->setSelectedIndex(5);  // out of range
    EXPECT_EQ(tabs->selectedIndex(), 1);
}

TEST_F(TabBarTest, TappingTheSelectedNavigationTabPopsToRoot) {
    tabs->setSelectedIndex(1);
    nav->pushViewController(recorder("Thread", log), false);
    log->clear();
    // The tab is already selected, but the delegate is still asked and told, and the navigation
    // controller goes back to its root in between.
    screen->tap(tabPoint(1));
    settle();
    EXPECT_EQ(nav->topViewController(), second.get());
    EXPECT_EQ(log->front(), "should.Favorites");
    EXPECT_NE(std::find(log->begin(), log->end(), "did.Favorites"), log->end());
}

TEST_F(TabBarTest, PushedScreenThatAsksHidesTheBar) {
    tabs->setSelectedIndex(1);
    auto thread = recorder("Thread", log);
    thread->setHidesBottomBarWhenPushed(true);
    nav->pushViewController(thread, false);
    EXPECT_TRUE(tabs->isTabBarHidden());
    EXPECT_TRUE(tabs->tabBar().isHidden());
    // With the bar hidden the tab's content grows by 49 points, from 411 to the full 460.
    EXPECT_EQ(nav->view()->frame(), Rect(0, 0, 320, 460));
    // A screen pushed above it keeps the bar hidden.
    nav->pushViewController(recorder("Reply", log), false);
    EXPECT_TRUE(tabs->isTabBarHidden());
    nav->popToRootViewController(true);
    // The pop is animated, so the bar's final state is read after it has finished.
    settle();
    EXPECT_FALSE(tabs->isTabBarHidden());
    EXPECT_FALSE(tabs->tabBar().isHidden());
    EXPECT_EQ(nav->view()->frame(), Rect(0, 0, 320, 411));
}

TEST_F(TabBarTest, BadgesDrawInRedAndGoAway) {
    Rect r = tabs->tabBar().rectForItem(1);
    // The right half of the second tab, 22 points deep from its top, is where the badge is drawn.
    // It holds no red to start with.
    Rect area = tabs->tabBar().convertRectTo(Rect(r.midX(), r.y(), r.width() / 2, 22), nullptr);
    EXPECT_EQ(ctltest::countNear(screen->snapshot(), area, 0xFF3B30, 30), 0);
    // This badge belongs to the screen inside the navigation controller, and the bar does not draw
    // it. It is still "3" at the end, when the red count is back to 0.
    second->tabBarItem().setBadgeValue("3");
    nav->tabBarItem().setBadgeValue("12");
    EXPECT_GT(ctltest::countNear(screen->snapshot(), area, 0xFF3B30, 30), 40);
    nav->tabBarItem().setBadgeValue(std::nullopt);
    EXPECT_EQ(ctltest::countNear(screen->snapshot(), area, 0xFF3B30, 30), 0);
}

TEST_F(TabBarTest, ReplacingTheControllersKeepsTheSelectionWhenItStays) {
    tabs->setSelectedIndex(1);
    auto third = recorder("People", log);
    // The selected controller is in the new list at the same index, so it stays selected while the
    // first tab's controller loses its parent.
    tabs->setViewControllers({third, nav});
    EXPECT_EQ(tabs->selectedViewController(), nav.get());
    EXPECT_EQ(tabs->selectedIndex(), 1);
    EXPECT_EQ(first->parentViewController(), nullptr);
    // Now the selected controller is gone, so the selection falls to index 0 and the remaining
    // screen appears at once.
    tabs->setViewControllers({third});
    EXPECT_EQ(tabs->selectedIndex(), 0);
    EXPECT_EQ(third->appearanceState(), AppearanceState::Appeared);
    EXPECT_EQ(nav->appearanceState(), AppearanceState::Disappeared);
}
