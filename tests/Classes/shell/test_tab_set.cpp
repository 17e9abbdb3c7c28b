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
