/*
 * Drives a TabBarController that holds more tabs than its bar can show. The tests check the list
 * behind the bar's last item, the lending of a chosen tab's screens to the navigation controller
 * around that list, and the edit screen that reorders the tabs. The recorders and the delegate
 * write to one shared log, which is emptied at the end of the set-up, so a test reads only what it
 * caused itself. Taps go to points worked out from the live bar and table, and settle() runs
 * before state that an animation changes is read.
 */
#include <gtest/gtest.h>

#include "CtlRecorder.h"
#include "CtlTestUtil.h"
#include "ScrollTestUtil.h"
#include "ui/BarButtonItem.h"
#include "ui/Event.h"
#include "ui/Label.h"
#include "ui/MoreListController.h"
#include "ui/NavigationBar.h"
#include "ui/NavigationController.h"
#include "ui/TabBar.h"
#include "ui/TabBarController.h"

using namespace ui;
using ctltest::Log;
using ctltest::recorder;

namespace {

// Turns each delegate call into one string in the log shared with the recorders, so that a whole
// run of calls can be compared at once.
class CustomizeLog : public TabBarControllerDelegate {
public:
    explicit CustomizeLog(std::shared_ptr<Log> l) : log(std::move(l)) {}
    void didSelectViewController(TabBarController&, ViewController& c) override { log->push_back("did." + c.title()); }
    void willBeginCustomizingViewControllers(TabBarController&, const std::vector<ViewControllerPtr>& c) override {
        // Only the count is kept: six tabs give "willBegin.6".
        log->push_back("willBegin." + std::to_string(c.size()));
    }
    void willEndCustomizingViewControllers(TabBarController&, const std::vector<ViewControllerPtr>& c,
                                           bool changed) override {
        // The first title is enough to tell which order was handed over: T4 moved to the front
        // gives "willEnd.changed.T4". front() needs at least one controller in the list.
        log->push_back(std::string("willEnd.") + (changed ? "changed" : "same") + "." + c.front()->title());
    }
    void didEndCustomizingViewControllers(TabBarController&, const std::vector<ViewControllerPtr>& c,
                                          bool changed) override {
        // Built like the willEnd entry with another prefix, so a test can tell the call made
        // inside done() from the one that follows the animation.
        log->push_back(std::string("didEnd.") + (changed ? "changed" : "same") + "." + c.front()->title());
    }
    std::shared_ptr<Log> log;
};

// Six tabs on a phone: each a navigation controller with a root screen,
// except the fifth, a plain screen.
class MoreTest : public ctltest::CtlTest {
protected:
    void SetUp() override {
        CtlTest::SetUp();
        std::vector<ViewControllerPtr> list;
        for (int i = 0; i < 6; ++i) {
            std::string name = "T" + std::to_string(i);
            // The root screens get names such as "T0root", so their log entries can't be mistaken
            // for those of the tab "T0".
            auto screen0 = recorder(name + "root", log);
            // roots[i] is the screen inside controllers[i]. For tab 4 both are the same object,
            // since that tab has no navigation controller.
            roots.push_back(screen0);
            if (i == 4) {
                // This screen is the tab itself, so it takes the tab's title "T4" in place of
                // "T4root".
                screen0->setTitle(name);
                list.push_back(screen0);
                continue;
            }
            auto nav = std::make_shared<NavigationController>(screen0);
            nav->setTitle(name);
            list.push_back(nav);
        }
        // Keeps the starting order, so a test can name a tab by its first index even after the
        // tabs were reordered.
        controllers = list;
        tabs = std::make_shared<TabBarController>();
        tabs->setViewControllers(list);
        delegate = std::make_shared<CustomizeLog>(log);
        tabs->setDelegate(delegate);
        setRootViewController(window(), tabs);
        // Drops what installing the tabs logged; exact comparisons in the tests rely on an empty
        // start.
        log->clear();
    }
    void TearDown() override {
        // The window lets go of the tabs first, then the fixture does, and only then does the base
        // fixture tear down.
        setRootViewController(window(), nullptr);
        tabs.reset();
        CtlTest::TearDown();
    }
    // Centre of a bar item in window coordinates, which is what screen->tap takes. The index
    // counts bar items, not tabs: with six tabs, index 4 is the More item and not T4.
    Point barPoint(int index) {
        Rect r = tabs->tabBar().rectForItem(size_t(index));
        return tabs->tabBar().convertPointTo(Point(r.midX(), r.midY()), nullptr);
    }
    // The list is the root of the More navigation controller, so front() finds it even while a
    // chosen tab's screens lie on top. The cast is unchecked and relies on that order.
    MoreListController& list() {
        return static_cast<MoreListController&>(*tabs->moreNavigationController().viewControllers().front());
    }
    // Centre of a list row in window coordinates. Rows count from the first tab past the bar, so
    // row 0 is T4 and row 1 is T5. The More list must be on show for a tap there to reach it.
    Point listRow(int row) {
        TableView& t = list().tableView();
        Rect r = t.rectForRowAtIndexPath(IndexPath(0, row));
        return t.convertPointTo(Point(r.midX(), r.midY()), nullptr);
    }
    // The delegate's entries (appearance callbacks left out).
    Log calls() const {
        Log out;
        for (const auto& e : *log) {
            // Leaving out the first letter lets one search match both "willAppear" and
            // "willDisappear". Load entries of a recorder pass through, so an exact comparison
            // suits tests that open no new recorder screen.
            if (e.find("ppear") == std::string::npos) out.push_back(e);
        }
        return out;
    }
    std::vector<std::string> barTitles() {
        std::vector<std::string> out;
        // Reads the bar's items and not the controllers, so the More item is included.
        for (auto& i : tabs->tabBar().items()) out.push_back(i->title());
        return out;
    }

    // Made before SetUp runs, because the recorders and the delegate are handed it there.
    std::shared_ptr<Log> log = std::make_shared<Log>();
    std::vector<std::shared_ptr<ctltest::Recorder>> roots;
    std::vector<ViewControllerPtr> controllers;
    std::shared_ptr<TabBarController> tabs;
    std::shared_ptr<CustomizeLog> delegate;
};

}  // namespace

TEST_F(MoreTest, BarShowsFourTabsAndMore) {
    EXPECT_TRUE(tabs->hasMoreList());
    // The limit leaves out the More item: four tabs plus More make five items.
    EXPECT_EQ(tabs->maximumVisibleTabs(), 4);
    EXPECT_EQ(barTitles(), (std::vector<std::string>{"T0", "T1", "T2", "T3", "More"}));
    // The More navigation controller belongs to the tab bar controller.
    EXPECT_EQ(tabs->moreNavigationController().tabBarController(), tabs.get());
    // Six tabs less the four on the bar leave T4 and T5.
    EXPECT_EQ(list().listedControllers().size(), 2u);
    // Four tabs fit without a More item.
    tabs->setViewControllers({controllers[0], controllers[1], controllers[2], controllers[3]});
    EXPECT_FALSE(tabs->hasMoreList());
    EXPECT_EQ(barTitles(), (std::vector<std::string>{"T0", "T1", "T2", "T3"}));
}

TEST_F(MoreTest, MoreItemShowsTheList) {
    screen->tap(barPoint(4));
    // The open list counts as a selection of its own, with a special index, and the delegate hears
    // of it as a controller titled "More".
    EXPECT_EQ(tabs->selectedIndex(), TabBarController::kMoreListIndex);
    EXPECT_EQ(tabs->selectedViewController(), &tabs->moreNavigationController());
    EXPECT_EQ(calls().back(), "did.More");
    TableView& t = list().tableView();
    // Being in the window shows that the table is really on screen and not merely created.
    EXPECT_EQ(t.window(), &window());
    auto cells = t.visibleCells();
    ASSERT_EQ(cells.size(), 2u);
    EXPECT_EQ(cells[0]->textLabel().text(), "T4");
    EXPECT_EQ(cells[1]->textLabel().text(), "T5");
    EXPECT_EQ(cells[1]->accessoryType(), TableViewCellAccessoryType::DisclosureIndicator);
    // The list's bar has the Edit button.
    ASSERT_TRUE(list().navigationItem().rightBarButtonItem());
    EXPECT_EQ(list().navigationItem().rightBarButtonItem()->displayTitle(), "Edit");
}

// A tab that is a navigation controller isn't pushed whole. Its screens move onto the More
// navigation controller above the list, while the selection still names the tab itself.
TEST_F(MoreTest, ChosenTabLendsItsScreensToTheMoreNavigation) {
    screen->tap(barPoint(4));
    screen->tap(listRow(1));
    settle();
    auto& more = tabs->moreNavigationController();
    auto nav5 = std::static_pointer_cast<NavigationController>(controllers[5]);
    EXPECT_EQ(tabs->selectedIndex(), 5);
    EXPECT_EQ(tabs->selectedViewController(), nav5.get());
    EXPECT_EQ(calls().back(), "did.T5");
    // The list at the bottom and T5's root above it.
    ASSERT_EQ(more.viewControllers().size(), 2u);
    EXPECT_EQ(more.topViewController(), roots[5].get());
    EXPECT_EQ(roots[5]->navigationController(), &more);
    // A screen has one parent at a time, so the tab's own stack is empty while its screens are
    // lent.
    EXPECT_TRUE(nav5->viewControllers().empty());
    EXPECT_EQ(roots[5]->appearanceState(), AppearanceState::Appeared);
    // Back to the list: the screens go home.
    more.popViewController(true);
    settle();
    EXPECT_EQ(tabs->selectedIndex(), TabBarController::kMoreListIndex);
    ASSERT_EQ(nav5->viewControllers().size(), 1u);
    // The very same screen object comes back, not a new one.
    EXPECT_EQ(nav5->viewControllers()[0], roots[5]);
    EXPECT_EQ(roots[5]->navigationController(), nav5.get());
}

// A tab chosen in the More list shows inside the More navigation controller:
// the back keys leave its pushed screens, then it, as its back button does.
TEST_F(MoreTest, BackKeysLeaveATabChosenInTheMoreList) {
    // A title of its own makes this screen easy to find in the tree dump. The searches below
    // include the quotes, so they match a whole text and not part of a longer one.
    roots[5]->setTitle("Five");
    screen->tap(barPoint(4));
    screen->tap(listRow(1));
    settle();
    auto deeper = recorder("deeper", log);
    deeper->setTitle("Deeper");
    tabs->moreNavigationController().pushViewController(deeper, false);
    settle();
    // Checked first, because the later absence of "Deeper" would prove nothing if it had never
    // been shown.
    ASSERT_NE(window().dumpTree().find("\"Deeper\""), std::string::npos) << window().dumpTree();
    // key() returns true when the key was used. Escape takes off one screen only, so T5's root is
    // still there afterwards.
    EXPECT_TRUE(screen->key(key::Escape));
    settle();
    EXPECT_EQ(window().dumpTree().find("\"Deeper\""), std::string::npos) << window().dumpTree();
    EXPECT_NE(window().dumpTree().find("\"Five\""), std::string::npos) << window().dumpTree();
    // Alt+Left is the second way back; this time it leaves the tab itself and returns to the list.
    EXPECT_TRUE(screen->key(key::Left, ModAlt));
    settle();
    // The list again, with its rows and its Edit button.
    const std::string tree = window().dumpTree();
    EXPECT_NE(tree.find("\"T4\""), std::string::npos) << tree;
    EXPECT_NE(tree.find("\"Edit\""), std::string::npos) << tree;
    EXPECT_EQ(tabs->selectedIndex(), TabBarController::kMoreListIndex);
    // At the list's root nothing is left to go back from.
    EXPECT_FALSE(screen->key(key::Escape));
}

TEST_F(MoreTest, AnotherTabTakesTheScreensBack) {
    // Selecting by index lends the screens just as a tap in the list does, without the list being
    // opened first.
    tabs->setSelectedIndex(5);
    auto& more = tabs->moreNavigationController();
    EXPECT_EQ(more.topViewController(), roots[5].get());
    // T5 has no item on the bar, so the More item is the one marked as selected.
    EXPECT_EQ(tabs->tabBar().selectedItem(), more.tabBarItemPtr().get());
    // A screen pushed inside travels with it.
    auto deeper = recorder("deeper", log);
    more.pushViewController(deeper, false);
    screen->tap(barPoint(1));
    auto nav5 = std::static_pointer_cast<NavigationController>(controllers[5]);
    EXPECT_EQ(tabs->selectedIndex(), 1);
    // T5's root and the pushed screen both go home, which makes two, and the More stack keeps only
    // its list.
    EXPECT_EQ(nav5->viewControllers().size(), 2u);
    EXPECT_EQ(deeper->navigationController(), nav5.get());
    EXPECT_EQ(more.viewControllers().size(), 1u);
    // The plain screen in the More list returns to the tab bar controller too.
    screen->tap(barPoint(4));
    screen->tap(listRow(0));
    settle();
    EXPECT_EQ(tabs->selectedIndex(), 4);
    // A plain tab has no stack to lend, so the screen itself is pushed.
    EXPECT_EQ(roots[4]->navigationController(), &more);
    screen->tap(barPoint(0));
    // Its home is the tab bar controller directly, so it ends with that parent and no navigation
    // controller.
    EXPECT_EQ(roots[4]->parentViewController(), tabs.get());
    EXPECT_EQ(roots[4]->navigationController(), nullptr);
}

TEST_F(MoreTest, TappingMoreAgainPopsBackToTheList) {
    screen->tap(barPoint(4));
    screen->tap(listRow(1));
    settle();
    // T5 is selected at this point, so the tap on the selected More item goes back to the list and
    // doesn't open T5 again.
    screen->tap(barPoint(4));
    settle();
    EXPECT_EQ(tabs->selectedIndex(), TabBarController::kMoreListIndex);
    EXPECT_EQ(tabs->moreNavigationController().viewControllers().size(), 1u);
}

TEST_F(MoreTest, PushedScreenInTheMoreListMayHideTheBar) {
    tabs->setSelectedIndex(5);
    auto hiding = recorder("hiding", log);
    // Set before the push. The wish to hide the bar has to reach the tab bar controller through
    // the More navigation controller, not through the tab's own.
    hiding->setHidesBottomBarWhenPushed(true);
    tabs->moreNavigationController().pushViewController(hiding, false);
    EXPECT_TRUE(tabs->isTabBarHidden());
}

TEST_F(MoreTest, BadgesShowInTheList) {
    // The badge is set on the tab's own bar item. That item isn't on the bar, so the list cell has
    // to show the value.
    controllers[5]->tabBarItem().setBadgeValue("3");
    screen->tap(barPoint(4));
    auto cell = list().tableView().cellForRowAtIndexPath(IndexPath(0, 1));
    ASSERT_TRUE(cell && cell->accessoryView());
    EXPECT_NE(cell->accessoryView()->describe().find("\"3\""), std::string::npos);
}

TEST_F(MoreTest, EditScreenReordersTheTabs) {
    screen->tap(barPoint(4));
    list().navigationItem().rightBarButtonItem()->trigger();
    settle();
    // The delegate is given all six tabs, not just the two in the list.
    EXPECT_EQ(calls(), (Log{"did.More", "willBegin.6"}));
    ASSERT_TRUE(tabs->isCustomizing());
    // A borrowed pointer, like the table reference below; neither is used after done().
    TabCustomizeController* edit = tabs->customizeController();
    TableView& t = edit->tableView();
    // Section 0 is the group on the bar and section 1 the More group: four and two make the six
    // tabs.
    EXPECT_EQ(t.numberOfRowsInSection(0), 4);
    EXPECT_EQ(t.numberOfRowsInSection(1), 2);
    EXPECT_TRUE(t.isEditing());
    // Drag T4 (first of the More group) to the top of the bar group.
    auto cell = t.cellForRowAtIndexPath(IndexPath(1, 0));
    ASSERT_TRUE(cell && cell->reorderControl());
    Point grip = ctltest::centreOf(*cell->reorderControl());
    // The target is converted to window coordinates to match the grip. The drag keeps the grip's x
    // and changes only y.
    Rect top = t.convertRectTo(t.rectForRowAtIndexPath(IndexPath(0, 0)), nullptr);
    scrolltest::dragPath(*screen, grip, Point(grip.x, top.midY()), 20, 1.0);
    settle();
    auto order = edit->order();
    std::vector<std::string> names;
    for (auto& c : order) names.push_back(c->title());
    // T4 goes in at the front and the others move down one place, which pushes T3 over the limit
    // of four.
    EXPECT_EQ(names, (std::vector<std::string>{"T4", "T0", "T1", "T2", "T3", "T5"}));
    EXPECT_EQ(t.numberOfRowsInSection(0), 4);  // T3 went to the More group
    // Emptied so that the next comparison holds only what done() causes.
    log->clear();
    edit->done();
    // willEnd comes during done() itself, while didEnd is seen only after settling.
    EXPECT_EQ(calls(), (Log{"willEnd.changed.T4"}));
    settle(1);
    EXPECT_EQ(calls().back(), "didEnd.changed.T4");
    EXPECT_FALSE(tabs->isCustomizing());
    EXPECT_EQ(barTitles(), (std::vector<std::string>{"T4", "T0", "T1", "T2", "More"}));
    EXPECT_EQ(tabs->viewControllers()[4]->title(), "T3");
    // The list shows what is past the bar now.
    auto listed = list().listedControllers();
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0]->title(), "T3");
}

TEST_F(MoreTest, DoneWithoutChangesAndFixedTabs) {
    // Only T1 and T5 may be moved, so the T0 row must lack a reorder control and the T1 row must
    // have one.
    tabs->setCustomizableViewControllers({controllers[1], controllers[5]});
    tabs->beginCustomizingTabBar();
    settle();
    TableView& t = tabs->customizeController()->tableView();
    EXPECT_FALSE(t.cellForRowAtIndexPath(IndexPath(0, 0))->reorderControl());
    EXPECT_TRUE(t.cellForRowAtIndexPath(IndexPath(0, 1))->reorderControl());
    tabs->customizeController()->done();
    settle(1);
    // Both end calls come even when nothing moved, marked "same". There is no "did.More" because
    // editing was started directly and not from the list.
    EXPECT_EQ(calls(), (Log{"willBegin.6", "willEnd.same.T0", "didEnd.same.T0"}));
    // Without customisable tabs there is no Edit button.
    tabs->setCustomizableViewControllers({});
    EXPECT_FALSE(list().navigationItem().rightBarButtonItem());
}

namespace {

class TabletMoreTest : public ctltest::CtlTest {
protected:
    // The number of tabs that fit depends on the kind of device.
    DeviceKind device() const override { return DeviceKind::Tablet; }
};

}  // namespace

TEST_F(TabletMoreTest, TabletBarHoldsSevenTabs) {
    auto log = std::make_shared<Log>();
    std::vector<ViewControllerPtr> list;
    for (int i = 0; i < 8; ++i) list.push_back(recorder("T" + std::to_string(i), log));
    auto tabs = std::make_shared<TabBarController>();
    // The end of the range is left out, so this passes T0 to T6.
    tabs->setViewControllers({list.begin(), list.begin() + 7});
    setRootViewController(window(), tabs);
    EXPECT_FALSE(tabs->hasMoreList());
    EXPECT_EQ(tabs->tabBar().items().size(), 7u);
    tabs->setViewControllers(list);
    EXPECT_TRUE(tabs->hasMoreList());
    // Seven tabs plus More also make eight items, so the count alone can't tell this from eight
    // plain tabs. The title of the last item does.
    EXPECT_EQ(tabs->tabBar().items().size(), 8u);
    EXPECT_EQ(tabs->tabBar().items()[7]->title(), "More");
    // The tabs are local to this test and the fixture has no TearDown for them, so the window lets
    // go of them here.
    setRootViewController(window(), nullptr);
}
