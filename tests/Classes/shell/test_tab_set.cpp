// The forum's tab set: which tabs, in which order.
#include <gtest/gtest.h>

#include "core/Value.h"
#include "shell/AppSettings.h"
#include "shell/Screens.h"
#include "shell/TabSet.h"
#include "ui/NavigationController.h"

namespace {

using shell::ForumRights;
using shell::ForumTab;

std::string names(const std::vector<ForumTab>& tabs, const ForumRights& r) {
    std::string out;
    for (ForumTab t : tabs) out += (out.empty() ? "" : ",") + shell::forumTabTitle(t, r);
    return out;
}

core::Value titles(std::initializer_list<const char*> list) {
    core::Value v = core::Value::array();
    for (const char* t : list) v.push(t);
    return v;
}

ForumRights member() {
    ForumRights r;
    r.canSearch = true;
    r.canPM = true;
    return r;
}

TEST(ForumTabSet, PresentTabsFollowRightsAndCapabilities) {
    ForumRights none;
    EXPECT_EQ(names(shell::orderForumTabs(none, {}).tabs, none), "Forum,Favorites,People");
    ForumRights all = member();
    all.xenForo = true;
    all.conversation = true;
    all.canModerate = true;
    all.modReport = true;
    EXPECT_EQ(names(shell::orderForumTabs(all, {}).tabs, all),
              "Dashboard,Latest,Forum,Search,Convos,Favorites,Moderation,People");
    all.modReport = false;  // moderators without a queue get no moderation tab
    EXPECT_EQ(names(shell::orderForumTabs(all, {}).tabs, all), "Dashboard,Latest,Forum,Search,Convos,Favorites,People");
}

TEST(ForumTabSet, StoredOrders) {
    struct Case {
        core::Value stored;
        const char* tabs;
        const char* storedAfter;  // nullptr: unchanged
    } cases[] = {
        // The user's order, with the profile title honoured and skipped.
        {titles({"People", "Profile", "Favorites", "Messages", "Forum", "Search", "Latest"}),
         "People,Favorites,Messages,Forum,Search,Latest", nullptr},
        // Saved without search rights: Latest and Search come back at the end.
        {titles({"Forum", "Messages", "Favorites", "People"}), "Forum,Messages,Favorites,People,Latest,Search",
         "Forum,Messages,Favorites,People,Latest,Search"},
        // A title of another language: the default order, missing titles still recorded.
        {titles({"Foren", "Favorites"}), "Latest,Forum,Search,Messages,Favorites,People",
         "Foren,Favorites,Latest,Forum,Search,Messages,People"},
        // "Convos" places the messages tab of a forum without conversations.
        {titles({"Convos", "Latest", "Forum", "Search", "Favorites", "People"}),
         "Messages,Latest,Forum,Search,Favorites,People", nullptr},
        // An empty stored order.
        {core::Value::array(), "Latest,Forum,Search,Messages,Favorites,People",
         "Latest,Forum,Search,Messages,Favorites,People"},
    };
    const ForumRights r = member();
    for (const auto& c : cases) {
        auto order = shell::orderForumTabs(r, c.stored);
        EXPECT_EQ(names(order.tabs, r), c.tabs) << c.stored.dump();
        std::string after;
        for (const auto& t : order.storedOrder.items()) after += (after.empty() ? "" : ",") + t.stringValue();
        if (c.storedAfter) {
            EXPECT_TRUE(order.storedOrderChanged);
            EXPECT_EQ(after, c.storedAfter);
        } else {
            EXPECT_FALSE(order.storedOrderChanged) << after;
        }
    }
}

// A screen that turns with the device or not.
class ForumTabSetTurningScreen : public shell::NamedScreen {
public:
    ForumTabSetTurningScreen(std::string title, bool turns) : shell::NamedScreen("Probe", std::move(title)), turns_(turns) {}
    bool shouldAutorotateToInterfaceOrientation(int orientation) override { return turns_ || orientation == 1; }

private:
    bool turns_;
};

TEST(ForumTabSet, TurnsOnlyWithTheLandscapeOptionAndAsTheShownScreenSays) {
    auto tabs = std::make_shared<shell::ZBTabBarController>();
    auto turning = shell::navigationFor(std::make_shared<ForumTabSetTurningScreen>("A", true));
    auto upright = shell::navigationFor(std::make_shared<ForumTabSetTurningScreen>("B", false));
    tabs->setViewControllers({turning, upright});
    const bool saved = shell::displayGlobals().landscape;
    constexpr int kUpright = 1, kLandscape = 3;
    struct Case {
        bool option;
        int tab;
        bool pushedTurning;  // a turning screen on top of the upright tab
        bool turns;
    } cases[] = {
        {false, 0, false, false}, {true, 0, false, true}, {true, 1, false, false},
        {true, 1, true, true},    {false, 1, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.option << c.tab << c.pushedTurning);
        shell::displayGlobals().landscape = c.option;
        auto* nav = static_cast<ui::NavigationController*>(upright.get());
        if (c.pushedTurning && nav->viewControllers().size() == 1)
            nav->pushViewController(std::make_shared<ForumTabSetTurningScreen>("C", true), false);
        if (!c.pushedTurning) nav->popToRootViewController(false);
        tabs->setSelectedIndex(c.tab);
        EXPECT_TRUE(tabs->shouldAutorotateToInterfaceOrientation(kUpright));
        EXPECT_EQ(tabs->shouldAutorotateToInterfaceOrientation(kLandscape), c.turns);
    }
    shell::displayGlobals().landscape = saved;
}

}  // namespace

// Screens of other parts are made through the registry; unregistered names
// get a titled placeholder that names its class in dumps.
#include "shell/Screens.h"

namespace {

TEST(ScreenRegistry, RegisteredMakerWinsAndPlaceholderFallsBack) {
    shell::clearRegisteredScreens();
    auto placeholder = shell::makeScreen("ZBCategoriesController");
    auto* named = dynamic_cast<shell::NamedScreen*>(placeholder.get());
    ASSERT_NE(named, nullptr);
    EXPECT_EQ(named->className(), "ZBCategoriesController");
    EXPECT_EQ(placeholder->title(), "Forum");

    core::Value node = core::Value::dict();
    node.set("forum_id", 12);
    auto nodeScreen = shell::makeScreen("ZBTopicsController", node, "News");
    auto* forumNode = dynamic_cast<shell::ZBForumNodeScreen*>(nodeScreen.get());
    ASSERT_NE(forumNode, nullptr);
    EXPECT_EQ(forumNode->forumID(), 12);
    EXPECT_EQ(nodeScreen->title(), "News");

    core::Value seen;
    auto real = std::make_shared<ui::ViewController>();
    shell::registerScreen("ZBTopicsController", [&](const core::Value& args) {
        seen = args;
        return real;
    });
    EXPECT_TRUE(shell::hasRegisteredScreen("ZBTopicsController"));
    EXPECT_EQ(shell::makeScreen("ZBTopicsController", node), real);
    EXPECT_EQ(seen["forum_id"].integerValue(), 12);
    // A maker that gives nothing leaves the placeholder in place.
    shell::registerScreen("ZBLoginController", [](const core::Value&) { return std::shared_ptr<ui::ViewController>(); });
    EXPECT_NE(dynamic_cast<shell::NamedScreen*>(shell::makeScreen("ZBLoginController").get()), nullptr);
    shell::clearRegisteredScreens();
    EXPECT_FALSE(shell::hasRegisteredScreen("ZBTopicsController"));
}

}  // namespace

// The More list of a full tab set: the log-off picture, the title view and
// the log-off question, which on a tablet comes out of the log-off button.
#include "Classes/shell/shell_test_support.h"
#include "backend/Headless.h"
#include "core/Settings.h"
#include "graphics/Image.h"
#include "json/Json.h"
#include "services/ShellState.h"
#include "shell/ScriptPlayer.h"
#include "shell/UIViewControllerZubrik.h"
#include "ui/ActionSheet.h"
#include "ui/BarButtonItem.h"
#include "ui/Label.h"
#include "ui/NavigationBar.h"
#include "ui/Window.h"
#include "support/TestSupport.h"

namespace {

class ForumTabSetMoreList : public ::testing::TestWithParam<ui::DeviceKind> {
protected:
    void SetUp() override {
        ShellState::resetForTesting();
        backend::HeadlessOptions options;
        options.device = GetParam();
        screen = std::make_unique<backend::HeadlessScreen>(options);
        ShellState::setDeviceMetrics(tablet(), false);
        makeTabs();
        ui::setRootViewController(screen->window(), tabs);
        screen->advance(0.5);
    }
    // A full tab set of probe screens, with its More list.
    void makeTabs() {
        tabs = std::make_shared<shell::ZBTabBarController>();
        tabs->setDelegate(tabs);
        std::vector<std::shared_ptr<ui::ViewController>> controllers;
        for (const char* title : {"Dashboard", "Latest", "Forum", "Search", "Messages", "Favorites", "Moderation", "People"})
            controllers.push_back(shell::navigationFor(std::make_shared<shell::NamedScreen>("Probe", title)));
        tabs->setViewControllers(controllers);
        tabs->setUpMoreList();
    }
    void TearDown() override {
        ui::setRootViewController(screen->window(), nullptr);
        tabs.reset();
        screen.reset();
        ShellState::resetForTesting();
        // Leaving the forum writes session and account marks.
        core::Settings::shared().eraseAll();
    }
    bool tablet() const { return GetParam() == ui::DeviceKind::Tablet; }
    ui::ViewController& moreList() { return *tabs->moreNavigationController().viewControllers().front(); }
    ui::ActionSheet* shownSheet() {
        std::vector<ui::View*> todo{&screen->window()};
        while (!todo.empty()) {
            ui::View* v = todo.back();
            todo.pop_back();
            if (auto* s = dynamic_cast<ui::ActionSheet*>(v); s && s->isVisible() && !s->isDismissing()) return s;
            for (const auto& sub : v->subviews()) todo.push_back(sub.get());
        }
        return nullptr;
    }

    std::unique_ptr<backend::HeadlessScreen> screen;
    std::shared_ptr<shell::ZBTabBarController> tabs;
};

TEST_P(ForumTabSetMoreList, TitleViewPictureAndTheLogOffQuestion) {
    ASSERT_TRUE(tabs->hasMoreList());
    testsupport::TempDir dir;
    shell::ScriptPlayer player(*screen, dir.path());
    ASSERT_TRUE(player.play(json::parse(R"([{"tap": "More"}])").value()).ok()) << screen->window().dumpTree();

    // The title view names the list within the width the bar leaves it.
    auto* title = UIViewControllerZubrik::titleViewOf(moreList());
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->titleLabel().text(), "More");
    // Made for the screen's width less 170 (its prompt line reaches 90 points past it on each side).
    EXPECT_EQ(title->promptLabel().frame().width(), (tablet() ? 768 : 320) - 170 + 180);
    // The log-off button shows its picture and keeps its name.
    auto logOff = moreList().navigationItem().leftBarButtonItem();
    ASSERT_NE(logOff, nullptr);
    EXPECT_FALSE(logOff->image().isNull());
    EXPECT_EQ(logOff->title(), "Log Off");
    const std::string tree = screen->window().dumpTree();
    EXPECT_NE(tree.find("\"More\""), std::string::npos) << tree;
    EXPECT_NE(tree.find("\"Log Off\""), std::string::npos) << tree;

    ASSERT_TRUE(player.play(json::parse(R"([{"tap": "Log Off"}])").value()).ok()) << screen->window().dumpTree();
    ui::ActionSheet* sheet = shownSheet();
    ASSERT_NE(sheet, nullptr) << screen->window().dumpTree();
    EXPECT_NE(screen->window().dumpTree().find("\"Are you sure you want to logoff?\""), std::string::npos);
    // Both bar buttons wait for the answer.
    EXPECT_FALSE(logOff->isEnabled());
    if (auto right = moreList().navigationItem().rightBarButtonItem()) {
        EXPECT_FALSE(right->isEnabled());
    }
    // A tablet shows the question in a popover at the log-off button; a phone
    // raises it from the bottom of the tab set.
    EXPECT_EQ(sheet->isShownAsPopover(), tablet());
    const gfx::Rect button = logOff->view()->convertRectTo(logOff->view()->bounds(), nullptr);
    const gfx::Rect panel = sheet->panel().convertRectTo(sheet->panel().bounds(), nullptr);
    if (tablet()) {
        EXPECT_GE(panel.y(), button.maxY() - 1) << "panel " << panel.y() << " button " << button.maxY();
        EXPECT_LT(panel.y(), button.maxY() + 40);
        EXPECT_LT(panel.x(), button.maxX());
    } else {
        EXPECT_GT(panel.y(), screen->window().bounds().height() / 2);
    }
    // "No" leaves the forum as it was and gives the buttons back.
    ASSERT_TRUE(player.play(json::parse(R"([{"answer": "No"}])").value()).ok());
    EXPECT_EQ(shownSheet(), nullptr);
    EXPECT_TRUE(logOff->isEnabled());
}

// Log Off leaves the forum from the More list's top screen: the More list
// itself, or a tab chosen there (whose own navigation controller then holds
// none of its screens); a tab on the bar keeps the screens pushed on it.
TEST_P(ForumTabSetMoreList, LogOffLeavesTheForumFromTheMoreListsTopScreen) {
    struct Case {
        const char* name;
        int chosenTab;  // a tab of the More list shown when Log Off runs; -1: the More list
    };
    for (const Case& c : {Case{"the More list", -1}, Case{"a tab chosen from the More list", 5}}) {
        SCOPED_TRACE(c.name);
        ui::setRootViewController(screen->window(), nullptr);
        makeTabs();
        // The tab set pushed over the directory, a screen pushed on the bar's
        // Forum tab.
        auto outer = shell::navigationFor(std::make_shared<shell::NamedScreen>("Probe", "Network"));
        ui::setRootViewController(screen->window(), outer);
        outer->pushViewController(tabs, false);
        auto* forumTab = dynamic_cast<ui::NavigationController*>(tabs->viewControllers()[2].get());
        ASSERT_NE(forumTab, nullptr);
        forumTab->pushViewController(std::make_shared<shell::NamedScreen>("Probe", "Topics"), false);
        tabs->setSelectedIndex(ui::TabBarController::kMoreListIndex);
        if (c.chosenTab >= 0) {
            tabs->chooseFromMoreList(c.chosenTab, false);
            tabs->moreNavigationController().pushViewController(
                std::make_shared<shell::NamedScreen>("Probe", "Pushed"), false);
        }
        screen->advance(0.5);

        tabs->logoffAndBackToDir();
        ASSERT_TRUE(shelltest::runScreenUntil(*screen, [&] { return outer->viewControllers().size() == 1; }))
            << screen->window().dumpTree();
        EXPECT_EQ(tabs->moreNavigationController().viewControllers().size(), 1u);
        EXPECT_EQ(forumTab->viewControllers().size(), 2u);
        EXPECT_TRUE(core::Settings::shared().boolForKey("VTRS_needPopToForumDir"));
        const std::string tree = screen->window().dumpTree();
        EXPECT_NE(tree.find("\"Network\""), std::string::npos) << tree;
        core::Settings::shared().eraseAll();
    }
}

INSTANTIATE_TEST_SUITE_P(Devices, ForumTabSetMoreList, ::testing::Values(ui::DeviceKind::Phone, ui::DeviceKind::Tablet),
                         [](const auto& device) { return device.param == ui::DeviceKind::Tablet ? "Tablet" : "Phone"; });

}  // namespace
