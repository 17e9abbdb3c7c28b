/*
 * Checks tab bars, scrolling tab strips and tab grids by building real ones and reading back their
 * selection, styles and frames. Titles become items, a bar turns the items into tabs, and a turn
 * of the headless screen lays those tabs out so that taps, drags and wheel moves can reach them.
 * Selection changes travel back through a delegate that stores what it saw. The style sheet, the
 * settings and the host are shared by the whole process, so each test resets them before and after
 * it runs. Some tests skip the screen and ask a bar for its layout directly.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "StyleTestSupport.h"
#include "backend/Headless.h"
#include "core/Settings.h"
#include "toolkit/style/KXHost.h"
#include "toolkit/style/KXLabel.h"
#include "toolkit/style/KXStyleSheet.h"
#include "toolkit/style/KXTabBar.h"
#include "ui/ScrollView.h"
#include "ui/Window.h"

using gfx::Point;
using gfx::Rect;
using gfx::Size;
using Items = std::vector<std::shared_ptr<KXTabItem>>;

namespace {

// Records each call with what the bar showed at that moment.
class TabRecorder : public KXTabDelegate {
public:
    // Holds copies, not references, so a later selection change cannot alter what an earlier call
    // saw. The first number is the argument of the callback and the second is what the bar itself
    // reported, so a test can tell a call made before the move from one made after it.
    struct Call {
        int index;
        int selectedIndex;
        std::vector<bool> selectedTabs;
    };
    std::vector<Call> calls;
    void tabBarTabSelected(KXTabBar& bar, int index) override {
        Call c{index, bar.selectedTabIndex(), {}};
        for (const auto& tab : bar.tabViews()) c.selectedTabs.push_back(tab->isSelected());
        calls.push_back(c);
    }
};

// Makes new items on every call. An item points back to the one tab that shows it, so bars built
// from separate calls do not disturb each other.
Items kxtabsMakeItems(const std::vector<std::string>& titles) {
    Items items;
    for (const auto& t : titles) items.push_back(KXTabItem::itemWithTitle(t));
    return items;
}

// Gives each test a headless screen with a white root view, a recorder for selections and a host
// whose screen width the test can change.
class KXTabsTest : public ::testing::Test {
protected:
    // While this setting is absent or false, a tap on the tab that is already selected is not
    // reported.
    static constexpr const char* kReselectKey = "enableSelectCurrentTabbar";

    void SetUp() override {
        styletest::useTestFont();
        KXStyleSheet::setGlobalStyleSheet(nullptr);
        core::Settings::shared().remove(kReselectKey);
        // A phone's screen: 320 points wide upright, 480 sideways.
        portrait = true;
        // The width is worked out at each call, so assigning the flag is enough to turn the phone
        // in the middle of a test. The function holds a pointer to the fixture and must not
        // outlive it.
        KXHost::editHost([this](KXHost::Host& h) { h.screenWidth = [this] { return portrait ? 320 : 480; }; });
        backend::HeadlessOptions o;
        o.statusBarHidden = true;
        screen = std::make_unique<backend::HeadlessScreen>(o);
        root = std::make_shared<ui::View>(Rect(0, 0, 320, 480));
        root->setBackgroundColor(gfx::Color::white());
        screen->window().addSubview(root);
        // One turn with the bare root settles the window before a test adds views of its own.
        screen->runTurn();
        recorder = std::make_shared<TabRecorder>();
    }
    void TearDown() override {
        root.reset();
        screen.reset();
        core::Settings::shared().remove(kReselectKey);
        // Replaces the width function from the set-up, which would otherwise keep pointing at a
        // destroyed fixture.
        KXHost::setHost({});
        KXStyleSheet::setGlobalStyleSheet(nullptr);
    }
    // Sets the delegate before the items, so a call wrongly made while the items are set would be
    // recorded. The closing turn lays the tabs out; until then they have no useful frames to tap.
    // Bars made by one test share the recorder, so its count covers all of them.
    std::shared_ptr<KXTabBar> makeBar(const std::vector<std::string>& titles, Rect frame = Rect(0, 0, 320, 41)) {
        auto bar = std::make_shared<KXTabBar>(frame);
        bar->setDelegate(recorder);
        bar->setTabItems(kxtabsMakeItems(titles));
        root->addSubview(bar);
        screen->runTurn();
        return bar;
    }
    // The middle of the tab, in window coordinates.
    static Point centreOf(const ui::View& v) { return v.convertPointTo(Point(v.width() / 2, v.height() / 2), nullptr); }

    std::unique_ptr<backend::HeadlessScreen> screen;
    std::shared_ptr<ui::View> root;
    // The bar does not keep its delegate alive, so this is the reference that does.
    std::shared_ptr<TabRecorder> recorder;
    // True gives a screen 320 wide, false one 480 wide.
    bool portrait = true;
};

// Looks at a bar before and after its first items; it needs no parent view for this.
TEST_F(KXTabsTest, NewBarHasNoSelectionAndTheTabBarStyle) {
    auto bar = std::make_shared<KXTabBar>(Rect(0, 0, 320, 41));
    EXPECT_EQ(bar->selectedTabIndex(), KXTabBar::kNoSelection);
    EXPECT_EQ(bar->selectedTabItem(), nullptr);
    EXPECT_EQ(bar->selectedTabView(), nullptr);
    EXPECT_EQ(bar->tabStyle(), "tab:");
    EXPECT_EQ(bar->style(), KXStyleSheet::globalStyleSheet()->styleWithSelector("tabBar"));
    EXPECT_EQ(KXTabBar::barForModerationWithFrame(Rect())->tabStyle(), "tabForModeration:");
    // No items: the selection still becomes 0.
    bar->setTabItems({});
    EXPECT_EQ(bar->selectedTabIndex(), 0);
    // With an empty list, index 0 names no item, so the lookup has to answer null and callers must
    // check for it even when an index is set.
    EXPECT_EQ(bar->selectedTabItem(), nullptr);
}

TEST_F(KXTabsTest, SettingItemsSelectsTheFirstWithoutTellingTheDelegate) {
    auto bar = makeBar({"All", "Unread", "Participated"});
    ASSERT_EQ(bar->tabViews().size(), 3u);
    EXPECT_TRUE(bar->tabViews()[0]->isSelected());
    EXPECT_FALSE(bar->tabViews()[1]->isSelected());
    EXPECT_EQ(bar->selectedTabItem(), bar->tabItems()[0]);
    EXPECT_EQ(bar->tabViews()[1]->titleForState(ui::StateNormal), "Unread");
    // The tab's selected style is the bar's tab selector looked up for the selected state.
    EXPECT_EQ(bar->tabViews()[1]->styleForState(ui::StateSelected),
              KXStyleSheet::globalStyleSheet()->styleWithSelector("tab:", ui::StateSelected));
    bar->setSelectedTabIndex(0);  // the same index: nothing
    // Covers two silent steps at once: setting the items, which selects tab 0, and asking for tab
    // 0 again.
    EXPECT_TRUE(recorder->calls.empty());

    // Selecting again after moving on keeps the old selection from surviving new items.
    bar->setSelectedTabIndex(2);
    // Index 2 would lie past the end of the two new items, so the selection has to start over at
    // 0.
    bar->setTabItems(kxtabsMakeItems({"Inbox", "Sent Items"}));
    EXPECT_EQ(bar->selectedTabIndex(), 0);
    EXPECT_TRUE(bar->tabViews()[0]->isSelected());
}

TEST_F(KXTabsTest, TreeDumpShowsTitlesBadgesAndTheSelection) {
    auto bar = makeBar({"Inbox", "Sent Items"});
    bar->tabItems()[1]->setBadgeNumber(3);
    const std::string dump = ui::dumpViewTree(*bar);
    EXPECT_NE(dump.find("\"Inbox\" selected"), std::string::npos) << dump;
    EXPECT_NE(dump.find("\"Sent Items\""), std::string::npos) << dump;
    // The quotes are part of the search, so a 3 inside a coordinate cannot satisfy it.
    EXPECT_NE(dump.find("\"3\""), std::string::npos) << dump;
}

// A tab with this exact title reports every selection, even when its index is already the selected
// one. Tab 0 is selected from the start, so both calls here would be ignored for an ordinary
// title.
TEST_F(KXTabsTest, MorePagesTabActsOnEveryTouch) {
    auto bar = makeBar({" . . . ", "2"});
    bar->setSelectedTabIndex(0);
    ASSERT_EQ(recorder->calls.size(), 1u);
    EXPECT_EQ(recorder->calls[0].index, 0);
    bar->setSelectedTabIndex(0);
    EXPECT_EQ(recorder->calls.size(), 2u);
    // The second bar reports to the same recorder, so an unchanged total of 2 shows that it stayed
    // silent.
    auto plain = makeBar({" ...", "2"});
    plain->setSelectedTabIndex(0);
    EXPECT_EQ(recorder->calls.size(), 2u);  // only the exact title counts
}

TEST_F(KXTabsTest, SelectingIndicesInAndOutOfRange) {
    auto bar = makeBar({"Inbox", "Sent Items"});
    // With two tabs the valid indices are 0 and 1, so 2 is the first one too high. The value for
    // no selection is refused as well: a bar with tabs cannot be cleared this way.
    for (int bad : {2, 5, -1, KXTabBar::kNoSelection}) {
        bar->setSelectedTabIndex(bad);
        EXPECT_EQ(bar->selectedTabIndex(), 0) << bad;
    }
    EXPECT_TRUE(recorder->calls.empty());
    bar->setSelectedTabIndex(1);
    ASSERT_EQ(recorder->calls.size(), 1u);
    // The delegate hears after the selection moved: old tab off, new tab on.
    EXPECT_EQ(recorder->calls[0].index, 1);
    EXPECT_EQ(recorder->calls[0].selectedIndex, 1);
    EXPECT_EQ(recorder->calls[0].selectedTabs, (std::vector<bool>{false, true}));
    EXPECT_EQ(bar->selectedTabView(), bar->tabViews()[1]);

    // Selecting by item goes through the same change as selecting by index, so the delegate hears
    // of it too.
    bar->setSelectedTabItem(bar->tabItems()[0]);
    EXPECT_EQ(bar->selectedTabIndex(), 0);
    bar->setSelectedTabItem(KXTabItem::itemWithTitle("stranger"));  // not in the bar: ignored
    bar->setSelectedTabView(nullptr);
    EXPECT_EQ(bar->selectedTabIndex(), 0);
    // One call for index 1 and one for going back to the first item. The unknown item and the null
    // view added none.
    EXPECT_EQ(recorder->calls.size(), 2u);
}

TEST_F(KXTabsTest, TouchingTheSelectedTabFollowsTheReselectSetting) {
    auto bar = makeBar({"Alerts", "Feeds", "Likes"});
    // Tab 0 is selected at first, so this tap is a real change and is reported whatever the
    // setting says. It leaves tab 1 selected for the cases below.
    screen->tap(centreOf(*bar->tabViews()[1]));
    screen->runTurn();
    ASSERT_EQ(recorder->calls.size(), 1u);
    EXPECT_EQ(recorder->calls[0].index, 1);

    // The last field is the number of extra calls one tap on the selected tab should cause.
    struct Case {
        const char* name;
        std::optional<bool> stored;
        size_t callsAfter;
    };
    const std::vector<Case> cases = {{"absent", std::nullopt, 0}, {"off", false, 0}, {"on", true, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.stored) {
            core::Settings::shared().set(kReselectKey, core::Value(*c.stored));
        } else {
            core::Settings::shared().remove(kReselectKey);
        }
        // Calls pile up across the cases, so each one is measured against the count just before
        // its tap.
        const size_t before = recorder->calls.size();
        screen->tap(centreOf(*bar->tabViews()[1]));
        screen->runTurn();
        EXPECT_EQ(recorder->calls.size(), before + c.callsAfter);
        EXPECT_TRUE(bar->tabViews()[1]->isSelected());
        EXPECT_EQ(bar->selectedTabIndex(), 1);
    }
}

// With type 1 the tabs share the width of the screen given by the host, not that of the bar: the
// frame here is only 200 wide, yet the tabs run to 310 or 469. A margin of 10 on each side makes
// up the 20 that is taken off first.
TEST_F(KXTabsTest, EqualWidthTabsShareTheScreenWidth) {
    struct Case {
        bool portrait;
        std::vector<double> xs;
        double width;
        double answer;
    };
    // Upright: (320 - 20) / 3 = 100; sideways: (480 - 20) / 3 = 153.
    const std::vector<Case> cases = {{true, {10, 110, 210}, 100, 310}, {false, {10, 163, 316}, 153, 469}};
    for (const Case& c : cases) {
        // Has to be set before the layout, which asks the host for the width.
        portrait = c.portrait;
        auto bar = std::make_shared<KXTabBar>(Rect(0, 0, 200, 41));
        bar->setType(1);
        bar->setTabItems(kxtabsMakeItems({"by Category", "by Name", "x"}));
        // The answer is where the last tab ends, without the right margin: 10 + 3 * 100 = 310
        // upright, and 10 + 3 * 153 = 469 sideways, where 460 / 3 = 153.33 loses its fraction.
        EXPECT_EQ(bar->layoutTabs(), Size(c.answer, 41));
        for (size_t i = 0; i < 3; ++i) EXPECT_EQ(bar->tabViews()[i]->frame(), Rect(c.xs[i], 0, c.width, 41)) << i;
    }
    auto empty = std::make_shared<KXTabBar>(Rect(0, 0, 200, 41));
    empty->setType(1);
    empty->setTabItems({});
    // With no tabs to share the width among, only the left margin of 10 remains.
    EXPECT_EQ(empty->layoutTabs(), Size(10, 41));
}

// Each tab is as wide as its title needs, rounded to whole points, and starts where the one before
// it ends.
TEST_F(KXTabsTest, NaturalWidthTabsFollowOneAnother) {
    auto bar = makeBar({"Inbox", "Sent Items", "A"});
    double x = 10;
    for (const auto& tab : bar->tabViews()) {
        const Size natural = tab->sizeThatFits(Size());
        EXPECT_GT(natural.width, 24);  // padding 12 each side, plus the title
        EXPECT_EQ(tab->frame(), Rect(x, 0, std::round(natural.width), 41));
        // Adds the width the tab really got, which is already rounded, so rounding differences do
        // not build up between the expected and the actual positions.
        x += tab->width();
    }
    EXPECT_GT(bar->tabViews()[1]->width(), bar->tabViews()[0]->width());
    // The bar was already laid out by the turn, so this also shows that a second layout gives the
    // same result.
    EXPECT_EQ(bar->layoutTabs(), Size(x, 41));
}

// Covers both ways such a bar can go: natural widths that do not fit are squeezed in proportion,
// and tabs with room to spare are made equally wide.
TEST_F(KXTabsTest, ScaleToFillBarsSqueezeOrEvenOutTheirTabs) {
    // Wide titles in a narrow bar: each tab keeps 10 and shares the rest.
    auto bar = std::make_shared<KXTabBar>(Rect(0, 0, 200, 41));
    bar->setContentMode(ui::ContentMode::ScaleToFill);
    bar->setTabItems(kxtabsMakeItems({"Moderation queue", "Reported posts", "Deleted"}));
    std::vector<double> natural;
    double squeezable = 0;
    for (const auto& tab : bar->tabViews()) {
        natural.push_back(tab->sizeThatFits(Size()).width);
        // Only the part of a tab above its fixed 10 can shrink, so only that part counts in the
        // proportion.
        squeezable += natural.back() - 10;
    }
    // The 30 is the fixed 10 of each of three tabs and the 20 is the margins, which leaves 150 to
    // share.
    const double available = 200 - (30 + 20);
    // Makes sure the titles really are too wide in the test font; otherwise the formula below
    // would not apply.
    ASSERT_GT(squeezable, available);
    (void)bar->layoutTabs();
    double x = 10;
    for (size_t i = 0; i < 3; ++i) {
        // If the parts that can shrink add up to 300, a tab with a natural width of 120 gets
        // ceil(150 / 300 * 110) + 10 = 65. Rounding up may let the row run slightly past the
        // available width.
        const double w = std::ceil(available / squeezable * (natural[i] - 10)) + 10;
        EXPECT_EQ(bar->tabViews()[i]->frame(), Rect(x, 0, w, 41)) << i;
        x += w;
    }
    // Short titles in a wide bar: every tab ceil((W - 20) / n) wide.
    auto wide = std::make_shared<KXTabBar>(Rect(0, 0, 320, 41));
    wide->setContentMode(ui::ContentMode::ScaleToFill);
    wide->setTabItems(kxtabsMakeItems({"A", "B", "C"}));
    // (320 - 20) / 3 is exactly 100, so the last tab starts at 10 + 2 * 100 = 210.
    EXPECT_EQ(wide->layoutTabs(), Size(10 + 3 * 100, 41));
    EXPECT_EQ(wide->tabViews()[2]->frame(), Rect(210, 0, 100, 41));
}

TEST_F(KXTabsTest, BadgesShowTheNumberUpToNinetyNine) {
    auto bar = makeBar({"Inbox", "Sent Items"});
    auto item = bar->tabItems()[0];
    auto tab = bar->tabViews()[0];
    // What an item calls its tab bar is the single tab that shows it, not the bar around it.
    EXPECT_EQ(item->tabBar(), tab);
    struct Case {
        int number;
        int stored;
        const char* text;  // null: no badge shows
    };
    // Negative numbers are stored as 0, while numbers above 99 are stored whole and shortened only
    // in the text. The order matters: -3 comes before any badge has been needed, and the closing 0
    // has to hide one that is already showing.
    const std::vector<Case> cases = {{-3, 0, nullptr}, {7, 7, "7"}, {99, 99, "99"}, {100, 100, "99+"},
                                     {250, 250, "99+"}, {0, 0, nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        item->setBadgeNumber(c.number);
        EXPECT_EQ(item->badgeNumber(), c.stored);
        if (!c.text) {
            // Either outcome is fine, because a tab need not create a badge until it has a number
            // to show.
            EXPECT_TRUE(!tab->badge() || tab->badge()->isHidden());
            continue;
        }
        ASSERT_TRUE(tab->badge());
        const KXLabel& badge = *tab->badge();
        EXPECT_FALSE(badge.isHidden());
        EXPECT_EQ(badge.text(), c.text);
        EXPECT_EQ(badge.style(), KXStyleSheet::globalStyleSheet()->styleWithSelector("badge"));
        // A badge that took touches would block taps on the corner of the tab it covers.
        EXPECT_FALSE(badge.isUserInteractionEnabled());
        const Size fitted = badge.sizeThatFits(Size());
        // The badge sits 1 point in from the top and right edges. For a tab 60 wide and a badge 20
        // wide, x is round(60 - 20 - 1) = 39.
        EXPECT_EQ(badge.frame(), Rect(std::round(tab->width() - fitted.width - 1), 1, fitted.width, fitted.height));
    }
}

// The number is set before the item has a tab, so the badge exists before the bar has been laid
// out. Its place depends on the width of the tab and has to be worked out again once that is
// known.
TEST_F(KXTabsTest, BadgeOfANewItemStaysAtTheTopRightOnceTheTabIsLaidOut) {
    auto item = KXTabItem::itemWithTitle("Inbox");
    item->setBadgeNumber(12);
    auto bar = std::make_shared<KXTabBar>(Rect(0, 0, 320, 41));
    bar->setTabItems({item});
    auto tab = bar->tabViews()[0];
    ASSERT_TRUE(tab->badge());
    root->addSubview(bar);
    screen->runTurn();
    ASSERT_GT(tab->width(), 0);
    // The reference stays usable to the end of the test because the tab hides its old badge
    // instead of destroying it.
    const KXLabel& badge = *tab->badge();
    EXPECT_DOUBLE_EQ(badge.frame().maxX(), tab->width() - 1);
    EXPECT_EQ(badge.frame().y(), 1);

    // A tab given another item without a number drops the old badge.
    tab->setTabItem(KXTabItem::itemWithTitle("Other"));
    EXPECT_TRUE(badge.isHidden());
    // The item that was replaced also lets go of the tab, so later changes to its number no longer
    // reach it.
    EXPECT_EQ(item->tabBar(), nullptr);
}

TEST_F(KXTabsTest, ItemsForgetTabsThatHaveEnded) {
    auto bar = makeBar({"Inbox", "Sent Items"});
    // This copy keeps the old items alive after the bar has dropped them, so they can be asked
    // about a tab that no longer exists.
    Items old = bar->tabItems();
    // A weak reference, because a strong one would itself keep the tab alive and defeat the check.
    std::weak_ptr<KXTab> oldTab = bar->tabViews()[0];
    bar->setTabItems(kxtabsMakeItems({"All", "Unread"}));
    screen->runTurn();
    EXPECT_TRUE(oldTab.expired());
    EXPECT_EQ(old[0]->tabBar(), nullptr);
    old[0]->setBadgeNumber(4);  // shown by no tab: nothing to update
    EXPECT_EQ(old[0]->badgeNumber(), 4);
    for (const auto& sub : bar->subviews()) EXPECT_NE(sub.get(), oldTab.lock().get());
}

TEST_F(KXTabsTest, HiddenTabsAndTheDelegateIsNotKept) {
    auto bar = makeBar({"a", "b"});
    bar->hideTabAtIndex(1);
    EXPECT_TRUE(bar->tabViews()[1]->isHidden());
    bar->showTabAtIndex(1);
    EXPECT_FALSE(bar->tabViews()[1]->isHidden());
    bar->hideTabAtIndex(7);  // out of range: ignored
    // Drops the last strong reference, so the delegate is destroyed while the bar still has it
    // set.
    recorder.reset();
    bar->setSelectedTabIndex(1);  // the delegate has gone: no call, no crash
    EXPECT_EQ(bar->selectedTabIndex(), 1);
}

// ---- strip ------------------------------------------------------------------------------

class KXTabStripTest : public KXTabsTest {
protected:
    // Follows the same order as the plain bar: delegate, items, parent, then one turn for the
    // layout. Two pages fit in the 320 points, twelve do not, and the tests choose the count for
    // that reason.
    std::shared_ptr<KXTabStrip> makeStrip(int pages) {
        auto strip = std::make_shared<KXTabStrip>(Rect(0, 0, 320, 41));
        std::vector<std::string> titles;
        for (int i = 1; i <= pages; ++i) titles.push_back("Page " + std::to_string(i));
        strip->setDelegate(recorder);
        strip->setTabItems(kxtabsMakeItems(titles));
        root->addSubview(strip);
        screen->runTurn();
        return strip;
    }
    // An arrow that has not been created counts as not shown, the same as a hidden one.
    static bool shows(const std::shared_ptr<KXView>& arrow) { return arrow && !arrow->isHidden(); }
};

TEST_F(KXTabStripTest, StripSetUp) {
    auto strip = makeStrip(2);
    EXPECT_EQ(strip->tabStyle(), "tabRound:");
    EXPECT_EQ(strip->style(), KXStyleSheet::globalStyleSheet()->styleWithSelector("tabStrip"));
    // The tabs sit inside the scroll view, not directly in the strip, so they move with its
    // offset.
    EXPECT_EQ(strip->tabViews()[0]->superview(), strip->scrollView().get());
    EXPECT_EQ(strip->scrollView()->frame(), strip->bounds());
    const double tabsEnd = strip->tabViews().back()->frame().maxX();
    // The scrollable width ends 10 points after the last tab, matching the margin before the
    // first.
    EXPECT_EQ(strip->scrollView()->contentSize(), Size(tabsEnd + 10, 41));
    EXPECT_FALSE(shows(strip->overflowLeft()));
    EXPECT_FALSE(shows(strip->overflowRight()));
}

TEST_F(KXTabStripTest, ArrowsFollowTheScrollPosition) {
    auto strip = makeStrip(12);
    auto& scroller = *strip->scrollView();
    // Without an overflow there would be no arrows, and the checks below would mean nothing.
    ASSERT_GT(scroller.contentSize().width, 320);
    // At the start: only the right arrow, at the right edge, above the tabs.
    EXPECT_TRUE(shows(strip->overflowRight()));
    EXPECT_FALSE(shows(strip->overflowLeft()));
    const KXView& right = *strip->overflowRight();
    EXPECT_GT(right.width(), 0);
    EXPECT_EQ(right.frame().x(), 320 - right.width());
    // Taps on the arrow have to pass through to the tab beneath it.
    EXPECT_FALSE(right.isUserInteractionEnabled());
    EXPECT_EQ(strip->subviews().back().get(), &right);

    // No turn runs between moving the offset and checking, so the arrows must follow the scroll
    // view at once.
    scroller.setContentOffset(Point(50, 0));
    EXPECT_TRUE(shows(strip->overflowRight()));
    EXPECT_TRUE(shows(strip->overflowLeft()));
    EXPECT_EQ(strip->overflowLeft()->frame().x(), 0);

    // The largest offset is the content width less the 320 in view; here nothing is left to the
    // right.
    scroller.setContentOffset(Point(scroller.contentSize().width - 320, 0));
    EXPECT_FALSE(shows(strip->overflowRight()));
    EXPECT_TRUE(shows(strip->overflowLeft()));

    strip->resetOffset();
    EXPECT_EQ(scroller.contentOffset(), Point(0, 0));
    EXPECT_TRUE(shows(strip->overflowRight()));
    EXPECT_FALSE(shows(strip->overflowLeft()));
}

TEST_F(KXTabStripTest, DraggingAndTheWheelMoveTheArrows) {
    auto strip = makeStrip(12);
    auto& scroller = *strip->scrollView();
    EXPECT_FALSE(scroller.scrollsToTop());
    EXPECT_FALSE(scroller.showsHorizontalScrollIndicator());
    // The finger moves 200 points to the left. The check below asks only for more than 100, since
    // the exact distance depends on how the drag starts and on the glide after it.
    screen->drag({Point(300, 20), Point(200, 20), Point(100, 20)}, 1.0);
    screen->advance(3);  // any glide settles
    EXPECT_GT(scroller.contentOffset().x, 100);
    EXPECT_TRUE(shows(strip->overflowLeft()));
    EXPECT_TRUE(recorder->calls.empty());  // a drag selects no tab

    // The wheel scrolls to the end of the tabs: the right arrow goes.
    for (int i = 0; i < 40; ++i) (void)screen->wheel(Point(160, 20), 200, 0);
    screen->advance(3);
    EXPECT_EQ(scroller.contentOffset().x, scroller.contentSize().width - 320);
    EXPECT_FALSE(shows(strip->overflowRight()));
    EXPECT_TRUE(shows(strip->overflowLeft()));

    // Pulled back past the start, it springs back to 0 and the left arrow goes.
    for (int i = 0; i < 4; ++i) screen->drag({Point(10, 20), Point(160, 20), Point(310, 20)}, 0.5);
    screen->advance(3);
    EXPECT_EQ(scroller.contentOffset().x, 0);
    EXPECT_FALSE(shows(strip->overflowLeft()));
    EXPECT_TRUE(shows(strip->overflowRight()));
}

TEST_F(KXTabStripTest, ScrolledTabsStillSelectAndLayoutKeepsTheOffset) {
    auto strip = makeStrip(12);
    strip->scrollView()->setContentOffset(Point(300, 0));
    // Forces another layout, which must not send the user back to the first tab.
    strip->setNeedsLayout();
    screen->runTurn();
    EXPECT_EQ(strip->scrollView()->contentOffset(), Point(300, 0));
    const auto& tab = strip->tabViews()[5];
    // The centre is converted through the scroll view, so the tap lands where the tab is now
    // showing, 300 points left of its place in the content.
    screen->tap(centreOf(*tab));
    screen->runTurn();
    ASSERT_EQ(recorder->calls.size(), 1u);
    EXPECT_EQ(recorder->calls[0].index, 5);
}

TEST_F(KXTabStripTest, ReplacingItemsKeepsNoOldTabAndUpdatesTheArrows) {
    auto strip = makeStrip(12);
    strip->scrollView()->setContentOffset(Point(100, 0));
    // Plain addresses kept only for comparison. The tabs behind them may be gone after the
    // replacement, so they must not be dereferenced.
    std::vector<const ui::View*> old;
    for (const auto& t : strip->tabViews()) old.push_back(t.get());
    strip->setTabItems(kxtabsMakeItems({"1", "2"}));
    size_t tabs = 0;
    for (const auto& sub : strip->scrollView()->subviews()) {
        EXPECT_EQ(std::find(old.begin(), old.end(), sub.get()), old.end());
        // The scroll view may hold other views too, so only real tabs are counted; the comparison
        // adds 1 or 0.
        tabs += dynamic_cast<const KXTab*>(sub.get()) != nullptr;
    }
    EXPECT_EQ(tabs, 2u);
    EXPECT_TRUE(shows(strip->overflowLeft()));  // still scrolled: updated at once
    strip->resetOffset();
    screen->runTurn();
    EXPECT_FALSE(shows(strip->overflowLeft()));
    EXPECT_FALSE(shows(strip->overflowRight()));  // two short tabs fit
}

// ---- grid -------------------------------------------------------------------------------

TEST_F(KXTabsTest, GridTabsTakeTheStyleOfTheirPlace) {
    struct Case {
        int tabs;
        std::vector<const char*> styles;
    };
    const char* tl = "tabGridTabTopLeft:";
    const char* tr = "tabGridTabTopRight:";
    const char* bl = "tabGridTabBottomLeft:";
    const char* br = "tabGridTabBottomRight:";
    const char* l = "tabGridTabLeft:";
    const char* r = "tabGridTabRight:";
    const char* c = "tabGridTabCenter:";
    // Styles are listed in reading order. With five tabs, the fourth starts the second row and
    // gets the bottom left style, and the fifth is in the middle; a sixth would fill the row and
    // take the bottom right.
    const std::vector<Case> cases = {
        {3, {l, c, r}},
        {2, {l, c}},  // one row that is not full: no right style
        {5, {tl, c, tr, bl, c}},  // the last row is not full: no bottom right
        {6, {tl, c, tr, bl, c, br}},
        {9, {tl, c, tr, c, c, c, bl, c, br}},
    };
    auto sheet = KXStyleSheet::globalStyleSheet();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.tabs);
        auto grid = std::make_shared<KXTabGrid>(Rect(0, 0, 300, 100));
        std::vector<std::string> titles;
        for (int i = 0; i < k.tabs; ++i) titles.push_back(std::to_string(i));
        grid->setTabItems(kxtabsMakeItems(titles));
        // Adding 2 before dividing rounds up: 3 tabs give 5 / 3 = 1 row, and 5 tabs give 7 / 3 =
        // 2.
        EXPECT_EQ(grid->rowCount(), (k.tabs + 2) / 3);
        for (size_t i = 0; i < k.styles.size(); ++i) {
            EXPECT_EQ(grid->tabViews()[i]->styleForState(ui::StateNormal), sheet->styleWithSelector(k.styles[i], 0))
                << i << " " << k.styles[i];
            // The 4 is the bit of the selected state.
            EXPECT_EQ(grid->tabViews()[i]->styleForState(ui::StateSelected), sheet->styleWithSelector(k.styles[i], 4))
                << i;
        }
    }
}

TEST_F(KXTabsTest, GridPlacesTabsInCellsAndFitsItsRows) {
    auto grid = std::make_shared<KXTabGrid>(Rect(0, 0, 302, 100));
    EXPECT_EQ(grid->style(), KXStyleSheet::globalStyleSheet()->styleWithSelector("tabGrid"));
    EXPECT_EQ(grid->columnCount(), 3);
    EXPECT_EQ(grid->sizeThatFits(Size(302, 5)), Size(302, 5));  // no tabs
    grid->setTabItems(kxtabsMakeItems({"a", "b", "c", "d"}));
    // The row height comes from the first tab, measured at the width of a cell.
    const double h = grid->tabViews()[0]->sizeThatFits(Size(100, 0)).height;
    const Size answer = grid->layoutTabs();
    // Cells of ceil((302 - 2) / 3) = 100; rows from 1 + 0 and then 1 + h.
    EXPECT_EQ(grid->tabViews()[0]->frame(), Rect(1, 1, 100, std::round(h)));
    EXPECT_EQ(grid->tabViews()[2]->frame(), Rect(201, 1, 100, std::round(h)));
    EXPECT_EQ(grid->tabViews()[3]->frame(), Rect(1, 1 + std::round(h), 100, std::round(h)));
    // Four tabs need two rows, with 1 point above and 1 below. A rounded height of 30 would give 1
    // + 60 + 1 = 62.
    EXPECT_EQ(answer, Size(302, 1 + 2 * std::round(h) + 1));
    const double own = grid->KXView::sizeThatFits(Size()).height;
    // The fitting size starts from the height of the base class, called by name to get past the
    // grid's own version, and adds the rows unrounded, whereas the layout rounds them.
    EXPECT_EQ(grid->sizeThatFits(Size(302, 5)), Size(302, own + h * 2));

    // A grid without width cannot form cells, so the layout leaves the tabs' frames empty and
    // answers with its own size.
    auto zero = std::make_shared<KXTabGrid>(Rect(0, 0, 0, 50));
    zero->setTabItems(kxtabsMakeItems({"a"}));
    EXPECT_EQ(zero->layoutTabs(), Size(0, 50));
    EXPECT_EQ(zero->tabViews()[0]->frame(), Rect());
}

}  // namespace
