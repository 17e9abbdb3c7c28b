// The directory screens against the fake directory and the fake demo forum:
// the category tree and its cache, nested categories, a category's forums
// page by page, and entering the demo forum as a guest or with a stored
// account.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <thread>

#include <nlohmann/json.hpp>

#include "Classes/content/loader_test_support.h"
#include "content/ZBIconLoader.h"
#include "core/Notifications.h"
#include "core/Settings.h"
#include "core/Worker.h"
#include "directory/DirectoryRows.h"
#include "directory/DirectoryScreens.h"
#include "directory/ZBEntranceController.h"
#include "directory/ZBNestedCategoryController.h"
#include "directory/ZBNetworkController.h"
#include "forums/ForumScreens.h"
#include "json/Json.h"
#include "net/Http.h"
#include "services/DirectoryConfig.h"
#include "services/PasswordKeeper.h"
#include "services/ShellState.h"
#include "services/ZBCacheManager.h"
#include "shell/ActivityLabel.h"
#include "shell/AppDelegate.h"
#include "shell/AppSettings.h"
#include "shell/ForumIcon.h"
#include "shell/ScriptPlayer.h"
#include "shell/Screens.h"
#include "shell/TabSet.h"
#include "Classes/shell/shell_test_support.h"
#include "Classes/directory/directory_screens_fixture.h"
#include "Classes/forums/forum_screens_support.h"
#include "support/FakeServer.h"
#include "support/TestSupport.h"
#include "ui/AlertView.h"
#include "ui/ImageView.h"
#include "ui/NavigationBar.h"
#include "ui/NavigationController.h"
#include "ui/TabBar.h"
#include "ui/Window.h"

namespace {

using directory::ZBEntranceController;
using directory::ZBNestedCategoryController;
using directory::ZBNetworkController;

using dirtest::DirectoryScreensTest;

TEST_F(DirectoryScreensTest, TheTopLevelListsTheCategoriesAndKeepsTheTreeForTheRun) {
    start();
    ZBNetworkController& tree = loadedTree();
    EXPECT_EQ(names(tree.categories()), (std::vector<std::string>{"Technology", "Hobbies", "Local"}));
    EXPECT_EQ(tree.totalForumsNumber(), 8);
    EXPECT_TRUE(shows("8 forums"));
    EXPECT_TRUE(shows("Hobbies"));
    EXPECT_FALSE(shows("Loading..."));
    EXPECT_TRUE(core::Settings::shared().boolForKey("VTRR_hasForceRefreshed:VTRD_forumCategory"));
    ASSERT_EQ(directoryRequests("/get_nested_category.json"), 1);

    // Shown again in the same run: the kept tree, no request.
    tap("Search");
    tap("Network");
    // Appearing starts a load or none: none started, and none was made.
    EXPECT_FALSE(network()->isLoading());
    ASSERT_TRUE(core::waitForIdle(15));
    EXPECT_EQ(directoryRequests("/get_nested_category.json"), 1);

    // Without the mark (an auto refresh removed it) the kept tree shows at
    // once and a fresh answer replaces it.
    directoryControl({{"action", "queue"},
                      {"host", "primary"},
                      {"path", "/get_nested_category.json"},
                      {"raw", R"({"list": [{"id": "40", "name": "Fresh", "count": "0"}], "count": "0"})"},
                      {"hold", "tree"}});
    core::Settings::shared().remove("VTRR_hasForceRefreshed:VTRD_forumCategory");
    tap("Search");
    tap("Network");
    EXPECT_EQ(names(network()->categories()).front(), "Technology");
    EXPECT_TRUE(network()->isLoading());
    directoryControl({{"action", "release"}, {"gate", "tree"}});
    ASSERT_TRUE(waitUntil(
        [this] { return !network()->categories().empty() && names(network()->categories()).front() == "Fresh"; }));
    EXPECT_EQ(directoryRequests("/get_nested_category.json"), 2);
}

// The tree loads again when shown without its force-refresh mark (an auto
// refresh removes it); a failed load keeps the kept tree on screen.
TEST_F(DirectoryScreensTest, AFailedLoadKeepsTheListAndShowsNoAlert) {
    start();
    ZBNetworkController& tree = loadedTree();
    for (const char* fail : {"html", "wrong_kind", "drop"}) {
        SCOPED_TRACE(fail);
        directoryControl(
            {{"action", "queue"}, {"host", "*"}, {"path", "/get_nested_category.json"}, {"fail", fail}, {"times", 2}});
        const int asked = directoryRequests("/get_nested_category.json");
        core::Settings::shared().remove("VTRR_hasForceRefreshed:VTRD_forumCategory");
        tap("Search");
        tap("Network");
        ASSERT_TRUE(waitUntil([&] {
            return directoryRequests("/get_nested_category.json") > asked && tree.isBrowseLoaded() && !tree.isLoading();
        }));
        EXPECT_TRUE(shows("Hobbies")) << screen->window().dumpTree();
        EXPECT_EQ(tree.categories().size(), 3u);
        EXPECT_EQ(tree.totalForumsNumber(), 8);
        EXPECT_FALSE(shows("Loading..."));
        for (const auto& v : screen->window().subviews()) EXPECT_EQ(dynamic_cast<ui::AlertView*>(v.get()), nullptr);
        core::Settings::shared().remove("needChangeToBackupServer");
    }
}

TEST_F(DirectoryScreensTest, CategoriesOpenTheirChildrenOrTheirForums) {
    start();
    loadedTree();
    struct Case {
        std::vector<std::string> path;  // taps from the top level
        const char* screenClass;
        int entranceType;               // for a forum list
        std::vector<std::string> rows;  // shown in order
        int64_t headerCount;
    };
    const Case cases[] = {
        {{"Technology"}, "nested", -1, {"Programming", "Hardware"}, 5},
        {{"Technology", "Programming"},
         "forums",
         1,
         {"Zubrik Demo Forum", "C++ Corner", "Rust & Friends", "Café Ünïcode"},
         4},
        {{"Local"}, "forums", 0, {"Zubrik Demo Forum", "Neighbourhood Watch"}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.back());
        nav()->popToRootViewController(false);
        screen->runTurn();
        for (const auto& step : c.path) tap(step);
        ASSERT_TRUE(waitUntil([&] { return nav()->viewControllers().size() == c.path.size() + 1; }));
        EXPECT_EQ(nav()->topViewController()->title(), c.path.back());
        if (std::string(c.screenClass) == "nested") {
            auto* nested = top<ZBNestedCategoryController>();
            ASSERT_NE(nested, nullptr);
            EXPECT_EQ(names(nested->records()), c.rows);
            EXPECT_EQ(nested->publicForumsNumber(), c.headerCount);
        } else {
            auto* list = top<ZBEntranceController>();
            ASSERT_NE(list, nullptr);
            ASSERT_TRUE(waitUntil([&] { return list->isLoaded() && !list->isLoading(); }));
            EXPECT_EQ(list->entranceType(), c.entranceType);
            EXPECT_EQ(list->categoryName(), c.path.back());
            EXPECT_EQ(names(list->forums()), c.rows);
            EXPECT_EQ(list->totalForumsNumber(), c.headerCount);
            EXPECT_FALSE(list->canLoadMore());
        }
        EXPECT_TRUE(shows(c.rows.back()));
        EXPECT_TRUE(shows(directory::forumsCountText(c.headerCount)));
    }
}

// The fake directory's data with one category "Many" (id 50) of `count`
// forums "Forum 1" … (directory ids 101 …), most popular first; with
// `keepTree` beside the usual categories and forums, else alone.
std::string writeManyForums(const testsupport::TempDir& dir, int count, bool keepTree = false) {
    nlohmann::json data =
        nlohmann::json::parse(std::ifstream(testsupport::FakeServer::fakesDir() + "/directory_data/directory.json"));
    const nlohmann::json many = {{"id", 50}, {"name", "Many"}};
    if (keepTree) {
        data["categories"].push_back(many);
    } else {
        data["categories"] = nlohmann::json::array({many});
        data["forums"] = nlohmann::json::array();
    }
    for (int i = 1; i <= count; ++i) {
        data["forums"].push_back({{"id", std::to_string(100 + i)},
                                  {"name", "Forum " + std::to_string(i)},
                                  {"url", "http://f" + std::to_string(i) + ".example.com/"},
                                  {"description", "d"},
                                  {"logo", ""},
                                  {"_categories", {50}},
                                  {"_popularity", 1000 - i}});
    }
    const std::string file = dir.file("many.json");
    std::ofstream(file) << data.dump();
    return file;
}

TEST_F(DirectoryScreensTest, AForumListLoadsPageByPageAndIsKeptForTheRun) {
    // A category of 60 forums.
    start(writeManyForums(dir, 60));
    loadedTree();
    tap("Many");
    ASSERT_TRUE(waitUntil([this] { return top<ZBEntranceController>() && top<ZBEntranceController>()->isLoaded(); }));
    ZBEntranceController& list = *top<ZBEntranceController>();
    struct Step {
        size_t listed;
        bool more;
    };
    for (const Step& s : {Step{25, true}, Step{50, true}, Step{60, false}}) {
        ASSERT_TRUE(waitUntil([&] { return !list.isLoading() && list.forums().size() == s.listed; }))
            << list.forums().size();
        EXPECT_EQ(list.canLoadMore(), s.more);
        EXPECT_EQ(list.totalForumsNumber(), 60);
        EXPECT_EQ(list.navigationItem().rightBarButtonItem(), nullptr);
        if (s.more) {
            // Pulled up past the end, the list asks the next page (held here;
            // a gate once released stays open, so each page has its own).
            const std::string gate = "page " + std::to_string(s.listed);
            directoryControl({{"action", "queue"},
                              {"host", "primary"},
                              {"path", "/get_forums_by_category.php"},
                              {"hold", gate}});
            shelltest::pullUpPastTheEnd(*screen, *list.table());
            ASSERT_TRUE(waitUntil([&] { return list.isLoading(); })) << screen->window().dumpTree();
            // The busy item stands in the right button's place while the page loads.
            EXPECT_NE(list.navigationItem().rightBarButtonItem(), nullptr);
            directoryControl({{"action", "release"}, {"gate", gate}});
        }
    }
    // At the end of the whole list, a pull asks nothing more.
    EXPECT_FALSE(shelltest::pullUpAsksAPage(*screen, *list.table(), [&] {
        return size_t(directoryRequests("/get_forums_by_category.php"));
    }));
    EXPECT_NE(screen->window().dumpTree().find("\"Forum 60\""), std::string::npos) << screen->window().dumpTree();
    EXPECT_EQ(names(list.forums())[59], "Forum 60");
    EXPECT_EQ(directoryRequests("/get_forums_by_category.php"), 3);

    // Opened again in the same run: the kept list at once, no request.
    nav()->popToRootViewController(false);
    tap("Many");
    ASSERT_NE(top<ZBEntranceController>(), nullptr);
    EXPECT_FALSE(top<ZBEntranceController>()->isLoading());
    ASSERT_TRUE(core::waitForIdle(15));
    EXPECT_EQ(top<ZBEntranceController>()->forums().size(), 60u);
    EXPECT_EQ(directoryRequests("/get_forums_by_category.php"), 3);
}

// The directory's lists answer the auto refresh: the visible one loads again
// from the directory when the program returns after the chosen interval.
TEST_F(DirectoryScreensTest, AResumeAfterTheRefreshIntervalReloadsTheVisibleList) {
    start();
    loadedTree();
    // The auto refresh acts only while a forum is current.
    ShellState::setCurrentForum(forumURL, "Zubrik Demo Forum", 1);
    core::Settings& settings = core::Settings::shared();
    settings.set("newAutoRefreshEnabled", true);
    settings.set("newAutoRefreshTime", int64_t(1));  // 15 minutes
    // No daily version check (its alert would cover the lists) during the test.
    settings.set("VTRL_checkAppVersionRefreshTime", shell::resumeClockNow() + 86400 * 30);
    auto goAwayFor = [this](double minutes) {
        screen->minimize();
        screen->advance(minutes * 60);
        screen->restore();
        EXPECT_TRUE(waitUntil([] { return shell::AppDelegate::pendingResumeWorkers() == 0; }));
    };
    struct Case {
        const char* list;  // "" the top level, else the category tapped
        const char* path;
        double awayMinutes;
        int requestsAfter;
    } cases[] = {
        {"", "/get_nested_category.json", 14, 0},
        {"", "/get_nested_category.json", 16, 1},
        {"Local", "/get_forums_by_category.php", 14, 0},
        {"Local", "/get_forums_by_category.php", 16, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.list << " away " << c.awayMinutes);
        nav()->popToRootViewController(false);
        if (*c.list) {
            tap(c.list);
            ASSERT_TRUE(waitUntil([&] { return top<ZBEntranceController>() && top<ZBEntranceController>()->isLoaded(); }))
                << screen->window().dumpTree();
        }
        ASSERT_TRUE(core::waitForIdle(15));
        const int before = directoryRequests(c.path);
        goAwayFor(c.awayMinutes);
        if (c.requestsAfter) {
            EXPECT_TRUE(waitUntil([&] { return directoryRequests(c.path) == before + c.requestsAfter; }));
        } else {
            ASSERT_TRUE(core::waitForIdle(15));
        }
        EXPECT_EQ(directoryRequests(c.path) - before, c.requestsAfter);
        if (*c.list) {
            ASSERT_TRUE(waitUntil([&] { return top<ZBEntranceController>() && !top<ZBEntranceController>()->isLoading(); }));
            EXPECT_FALSE(top<ZBEntranceController>()->forums().empty());
        } else {
            ASSERT_TRUE(waitUntil([this] { return network()->isBrowseLoaded() && !network()->isLoading(); }));
            EXPECT_EQ(names(network()->categories()).size(), 3u);
        }
    }
}

TEST_F(DirectoryScreensTest, TappingTheDemoForumEntersItAsAGuest) {
    start();
    loadedTree();
    tap("Local");
    ASSERT_TRUE(waitUntil([this] { return top<ZBEntranceController>() && top<ZBEntranceController>()->isLoaded(); }));
    tap("Zubrik Demo Forum");
    ASSERT_TRUE(waitUntil([this] { return nav()->viewControllers().size() == 3; })) << screen->window().dumpTree();
    const std::string tree = screen->window().dumpTree();
    EXPECT_NE(tree.find("screen=ZBGuestViewController"), std::string::npos) << tree;
    ASSERT_TRUE(waitUntil([this] { return !shows("Connecting to forum..."); }));

    const ShellState::CurrentForum current = ShellState::currentForum();
    EXPECT_EQ(current.url, forumURL);
    EXPECT_EQ(current.name, "Zubrik Demo Forum");
    EXPECT_EQ(current.forumID, 1);
    EXPECT_EQ(current.label, "Forum-1");
    core::Settings& settings = core::Settings::shared();
    EXPECT_EQ(settings.stringForKey("VTRS_hasExt:" + forumURL), "php");
    EXPECT_EQ(settings.integerForKey("VTRS_enabledZBSignature:" + forumURL), 1);
    const core::Value history = settings.arrayForKey("VTRL_forumsArray");
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history[0]["id"].integerValue(), 1);
    EXPECT_EQ(ZBCacheManager::sharedInstance()
                  .LoadForumConfigStringForumURL("connection_forumCurrentAccount", forumURL)
                  .stringValue(),
              "");
    const auto methods = forumMethods();
    EXPECT_EQ(std::count(methods.begin(), methods.end(), "get_config"), 1);
}

TEST_F(DirectoryScreensTest, ADirectoryRowEntersAsAGuestEvenWithASavedAccount) {
    // The forum has a saved account whose password is kept: the Me tab
    // enters with it, a directory row (which names no account) does not.
    start();
    storeLogin("demo", "demo");
    core::Settings::shared().set(
        "VTRL_accountsArray",
        core::Value(std::vector<core::Value>{core::Value{
            {"id", "1"}, {"name", "Zubrik Demo Forum"}, {"url", forumURL}, {"MultiAccount", "demo"}}}));
    loadedTree();
    tap("Local");
    ASSERT_TRUE(waitUntil([this] { return top<ZBEntranceController>() && top<ZBEntranceController>()->isLoaded(); }));
    tap("Zubrik Demo Forum");
    ASSERT_TRUE(waitUntil([this] { return nav()->viewControllers().size() == 3; })) << screen->window().dumpTree();
    ASSERT_TRUE(waitUntil([this] { return !shows("Connecting to forum..."); }));
    const std::string tree = screen->window().dumpTree();
    EXPECT_NE(tree.find("screen=ZBGuestViewController"), std::string::npos) << tree;
    EXPECT_EQ(top<shell::ZBTabBarController>(), nullptr);
    EXPECT_EQ(ZBCacheManager::sharedInstance()
                  .LoadForumConfigStringForumURL("connection_forumCurrentAccount", forumURL)
                  .stringValue(),
              "");
    const auto methods = forumMethods();
    EXPECT_EQ(std::count(methods.begin(), methods.end(), "login"), 0);
}

TEST_F(DirectoryScreensTest, EnteringTheDemoForumWithAStoredAccountShowsItsTabSet) {
    start();
    storeLogin("demo", "demo");
    loadedTree();
    tap("Local");
    ASSERT_TRUE(waitUntil([this] { return top<ZBEntranceController>() && top<ZBEntranceController>()->isLoaded(); }));
    // The demo forum's record as a saved account (the accounts screen enters
    // forums the same way).
    core::Value record = top<ZBEntranceController>()->forums()[0];
    record.set("MultiAccount", "demo");
    top<ZBEntranceController>()->enterForum(record);
    top<ZBEntranceController>()->enterForum(record);  // a second choice while the first runs is ignored
    EXPECT_TRUE(top<ZBEntranceController>()->isEntering());
    ASSERT_TRUE(waitUntil([this] { return top<shell::ZBTabBarController>() != nullptr; }))
        << screen->window().dumpTree();
    std::string tabs;
    for (const auto& c : top<shell::ZBTabBarController>()->viewControllers()) tabs += c->tabBarItem().title() + ",";
    EXPECT_EQ(tabs, "Latest,Forum,Search,Messages,Favorites,People,");
    const auto methods = forumMethods();
    EXPECT_EQ(std::count(methods.begin(), methods.end(), "login"), 1);
}

TEST_F(DirectoryScreensTest, TheScreensTakeTheColoursOfACustomTheme) {
    core::Settings& settings = core::Settings::shared();
    settings.set("enableCustomColor", true);
    settings.set("GlobalNavBarColor", core::Value{{"Red", 0.1}, {"Green", 0.5}, {"Blue", 0.2}});
    settings.set("GlobalForumBGColor", core::Value{{"Red", 0.95}, {"Green", 0.9}, {"Blue", 0.8}});
    settings.set("GlobalSeparateLineColor", core::Value{{"Red", 0.4}, {"Green", 0.4}, {"Blue", 0.4}});
    start();
    ZBNetworkController& tree = loadedTree();
    auto near = [](const gfx::Color& a, const gfx::Color& b) {
        return std::abs(a.r - b.r) < 1e-3 && std::abs(a.g - b.g) < 1e-3 && std::abs(a.b - b.b) < 1e-3;
    };
    ASSERT_TRUE(tree.table()->backgroundColor().has_value());
    EXPECT_TRUE(near(*tree.table()->backgroundColor(), gfx::Color(0.95, 0.9, 0.8)));
    EXPECT_TRUE(near(tree.table()->separatorColor(), gfx::Color(0.4, 0.4, 0.4)));
    ASSERT_TRUE(nav()->navigationBar().tintColor().has_value());
    EXPECT_TRUE(near(*nav()->navigationBar().tintColor(), gfx::Color(0.1, 0.5, 0.2)));
    tap("Local");
    ASSERT_TRUE(waitUntil([this] { return top<ZBEntranceController>() && top<ZBEntranceController>()->isLoaded(); }));
    ASSERT_TRUE(top<ZBEntranceController>()->table()->backgroundColor().has_value());
    EXPECT_TRUE(near(*top<ZBEntranceController>()->table()->backgroundColor(), gfx::Color(0.95, 0.9, 0.8)));
}

TEST_F(DirectoryScreensTest, PullingTheForumListDownLoadsItAgainFromTheFirstPage) {
    start();
    loadedTree();
    tap("Local");
    ASSERT_TRUE(waitUntil([this] { return top<ZBEntranceController>() && top<ZBEntranceController>()->isLoaded(); }));
    ZBEntranceController& list = *top<ZBEntranceController>();
    ASSERT_EQ(directoryRequests("/get_forums_by_category.php"), 1);
    shell::ScriptPlayer player(*screen, dir.path());
    auto steps = json::parse(R"([{"drag": [[160, 150], [160, 260], [160, 380]], "duration": 0.4}])");
    ASSERT_TRUE(steps.ok());
    ASSERT_TRUE(player.play(*steps).ok());
    ASSERT_TRUE(waitUntil(
        [&] { return directoryRequests("/get_forums_by_category.php") == 2 && list.isLoaded() && !list.isLoading(); }));
    EXPECT_EQ(list.pageNumber(), 1);
    EXPECT_EQ(names(list.forums()), (std::vector<std::string>{"Zubrik Demo Forum", "Neighbourhood Watch"}));
    ASSERT_TRUE(waitUntil([&] { return list.table()->contentOffset().y == 0; }, 3));
    EXPECT_EQ(list.refreshView()->state(), ui::PullToRefreshState::Normal);
}

TEST_F(DirectoryScreensTest, ARowsDetailButtonOffersToReportTheForum) {
    start();
    loadedTree();
    tap("Local");
    ASSERT_TRUE(waitUntil([this] { return top<ZBEntranceController>() && top<ZBEntranceController>()->isLoaded(); }));
    ZBEntranceController& list = *top<ZBEntranceController>();
    struct Case {
        const char* answer;
        int reports;  // report requests the directory has seen afterwards
    };
    for (const Case& c : {Case{"Cancel", 0}, Case{"Report", 1}}) {
        SCOPED_TRACE(c.answer);
        // The second row's detail button (Neighbourhood Watch, directory id 7).
        const ui::Rect row = list.table()->rectForRowAtIndexPath(ui::IndexPath(0, 1));
        const ui::Point inWindow = list.table()->convertPointTo(ui::Point(row.maxX() - 20, row.midY()), nullptr);
        shell::ScriptPlayer player(*screen, dir.path());
        auto steps =
            json::parse(nlohmann::json::array({{{"tap", {inWindow.x, inWindow.y}}}, {{"answer", c.answer}}}).dump());
        ASSERT_TRUE(steps.ok());
        auto played = player.play(*steps);
        ASSERT_TRUE(played.ok()) << played.error().message;
        EXPECT_FALSE(list.reportIndex().has_value());
        EXPECT_EQ(nav()->topViewController(), &list);  // the detail button enters nothing
        waitUntil([&] { return directoryRequests("/report_forum.php") == c.reports; }, 5);
        EXPECT_EQ(directoryRequests("/report_forum.php"), c.reports);
    }
    EXPECT_EQ(directoryRequests("/report_forum.php?app_id=2&app_key=demo&fid=7"), 1);
}

TEST_F(DirectoryScreensTest, ASignedInIdentityLearnsOfAForumOnItsFirstVisitOnly) {
    // A directory row enters its forum as a guest; the guest screen's Menu
    // button leaves it.
    forums::registerScreens();
    start({}, true);
    PasswordKeeper& keeper = PasswordKeeper::sharedInstance();
    keeper.setObjectForKey("demo-token", PasswordKeeper::kZubrikIDTokenField);
    keeper.setObjectForKey("1001", PasswordKeeper::kZubrikIDAUIDField);
    core::Settings::shared().set("Zubrik ID Is Login", true);
    loadedTree();
    tap("Local");
    ASSERT_TRUE(waitUntil([this] { return top<ZBEntranceController>() && top<ZBEntranceController>()->isLoaded(); }));
    auto list = std::static_pointer_cast<ZBEntranceController>(nav()->topViewController()->shared_from_this());
    for (int visit = 1; visit <= 2; ++visit) {
        SCOPED_TRACE(visit);
        ASSERT_TRUE(shelltest::tapRow(*screen, *list->table(), {0, 0})) << screen->window().dumpTree();
        ASSERT_TRUE(waitUntil([&] { return nav()->viewControllers().size() == 3 && !list->isEntering(); }))
            << screen->window().dumpTree();
        waitUntil([&] { return directoryRequests("/au_add_account.php") >= 1; }, 5);
        EXPECT_EQ(directoryRequests("/au_add_account.php"), 1);
        leaveForum();
    }
    // The forum's id only: no user name, no user id.
    EXPECT_EQ(directoryRequests("/au_add_account.php?app_id=2&app_key=demo&au_id=1001&token=demo-token&fid=1"), 1);
    EXPECT_EQ(directoryRequests("/au_add_account.php?app_id=2&app_key=demo&au_id=1001&token=demo-token&fid=1&"), 0);
}

TEST_F(DirectoryScreensTest, SearchResultsAreKeptOnlyWhenForumsWereFound) {
    start();
    loadedTree();
    auto open = [this](const std::string& text) {
        auto results = shell::makeScreen("ZBEntranceController", core::Value{{"type", 2}, {"search", text}});
        nav()->pushViewController(results, false);
        return std::static_pointer_cast<ZBEntranceController>(results);
    };
    auto settle = [this](ZBEntranceController& list) {
        return waitUntil([&] { return list.isLoaded() && !list.isLoading(); });
    };
    // Showing the screen again after something covered it.
    auto reshow = [this] {
        nav()->pushViewController(shell::makeScreen("ZBGuestViewController"), false);
        screen->runTurn();
        nav()->popViewController(false);
        screen->runTurn();
    };
    core::Settings& settings = core::Settings::shared();

    auto found = open("photo");
    ASSERT_TRUE(settle(*found));
    EXPECT_EQ(found->entranceType(), 2);
    EXPECT_EQ(names(found->forums()), std::vector<std::string>{"Lens & Light"});
    EXPECT_FALSE(found->isShowingNoResultMessage());
    EXPECT_TRUE(settings.arrayForKey("VTRD_forumSearchResults:photo").isArray());
    EXPECT_TRUE(shows("Lens & Light"));
    EXPECT_FALSE(shows(directory::forumsCountText(1)));  // no header on search results
    reshow();
    EXPECT_EQ(directoryRequests("/search.php"), 1);
    nav()->popToRootViewController(false);

    auto none = open("zzz");
    ASSERT_TRUE(settle(*none));
    EXPECT_TRUE(none->forums().empty());
    EXPECT_TRUE(none->isShowingNoResultMessage());
    EXPECT_TRUE(shows("Forums not found"));
    EXPECT_TRUE(shows("Try enter domain name or more unique keywords."));
    EXPECT_FALSE(none->view()->isUserInteractionEnabled());
    EXPECT_FALSE(settings.exists("VTRD_forumSearchResults:zzz"));
    // Not kept: shown again, it searches again; forums found this time take the message away.
    directoryControl({{"action", "queue"},
                      {"host", "primary"},
                      {"path", "/search.php"},
                      {"raw", R"([{"id": "6", "name": "Lens & Light", "url": "http://photo.example.com/"}])"}});
    reshow();
    ASSERT_TRUE(
        waitUntil([&] { return directoryRequests("/search.php") == 3 && none->isLoaded() && !none->isLoading(); }));
    EXPECT_EQ(none->forums().size(), 1u);
    EXPECT_FALSE(none->isShowingNoResultMessage());
    EXPECT_FALSE(shows("Forums not found"));
    EXPECT_TRUE(none->view()->isUserInteractionEnabled());

    // A failed search keeps the list and shows no message.
    directoryControl({{"action", "queue"}, {"host", "*"}, {"path", "/search.php"}, {"fail", "html"}, {"times", 2}});
    ASSERT_TRUE(shelltest::pullDownToRefresh(*screen, *none->table()));
    ASSERT_TRUE(waitUntil([&] { return directoryRequests("/search.php") > 3; }));
    ASSERT_TRUE(settle(*none));
    EXPECT_TRUE(shows("Lens & Light")) << screen->window().dumpTree();
    EXPECT_EQ(none->forums().size(), 1u);
    EXPECT_FALSE(none->isShowingNoResultMessage());
}

TEST_F(DirectoryScreensTest, LeavingAForumAboveSearchResultsBringsTheAccountsTabForward) {
    start();
    loadedTree();
    struct Case {
        int type;
        int selectedAfter;  // top-level tab selected once the list shows again
    };
    for (const Case& c : {Case{0, 0}, Case{2, 2}}) {
        SCOPED_TRACE(c.type);
        app->tabBarController()->setSelectedIndex(0);
        nav()->popToRootViewController(false);
        auto list = shell::makeScreen(
            "ZBEntranceController", core::Value{{"type", c.type}, {"search", "photo"}, {"id", 30}, {"name", "Local"}});
        nav()->pushViewController(list, false);
        ASSERT_TRUE(waitUntil([&] { return std::static_pointer_cast<ZBEntranceController>(list)->isLoaded(); }));
        nav()->pushViewController(shell::makeScreen("ZBGuestViewController"), false);
        screen->runTurn();
        // The guest screen leaves its forum.
        core::NotificationCenter::shared().post("SwitchTabToMe");
        nav()->popViewController(false);
        screen->runTurn();
        EXPECT_EQ(app->tabBarController()->selectedIndex(), c.selectedAfter);
    }
}

TEST_F(DirectoryScreensTest, ForumRowsShowTheirLogosThroughTheOneLogoLoader) {
    loadertest::PictureServer pictures;
    ASSERT_TRUE(pictures.start()) << pictures.server.error();
    pictures.put("logo.png", loadertest::png(60, 60));
    const std::string good = pictures.url("/files/logo.png"), broken = pictures.url("/html/logo.png");
    nlohmann::json data =
        nlohmann::json::parse(std::ifstream(testsupport::FakeServer::fakesDir() + "/directory_data/directory.json"));
    data["categories"] = nlohmann::json::array({{{"id", 60}, {"name", "Logos"}}});
    data["forums"] = nlohmann::json::array();
    const std::pair<const char*, std::string> forums[] = {{"With logo", good}, {"Broken logo", broken}, {"No logo", ""}};
    int popularity = 100;
    for (const auto& [name, logo] : forums)
        data["forums"].push_back({{"id", std::to_string(popularity)},
                                  {"name", name},
                                  {"url", "http://logos.example.com/"},
                                  {"description", "d"},
                                  {"logo", logo},
                                  {"_categories", {60}},
                                  {"_popularity", popularity--}});
    const std::string file = dir.file("logos.json");
    std::ofstream(file) << data.dump();
    start(file);
    loadedTree();
    tap("Logos");
    ASSERT_TRUE(waitUntil([this] { return top<ZBEntranceController>() && top<ZBEntranceController>()->isLoaded(); }));
    ui::TableView& table = *top<ZBEntranceController>()->table();
    auto logoAt = [&](int row) -> ui::ImageView* {
        auto cell = table.cellForRowAtIndexPath(ui::IndexPath{0, row});
        return cell ? dynamic_cast<ui::ImageView*>(cell->contentView().viewWithTag(1)) : nullptr;
    };
    auto requests = [&](const std::string& path) { return pictures.requests(path).size(); };
    ASSERT_NE(logoAt(2), nullptr);
    ASSERT_TRUE(waitUntil([&] {
        return logoAt(0) && logoAt(0)->image().sourcePixelWidth() == 60 && requests("/html/logo.png") == 1 &&
               shell::logoLoader()->runningDownloads() == 0;
    }));
    screen->runTurn();
    // The logo is kept as a file; a failed one leaves its row empty and
    // keeps nothing; a row without a logo keeps the placeholder.
    EXPECT_TRUE(ZBLoaderSupport::readRecord(ZBLogoLoader::logoPath(good), good).has_value());
    EXPECT_FALSE(ZBLoaderSupport::readRecord(ZBLogoLoader::logoPath(broken), broken).has_value());
    EXPECT_TRUE(logoAt(1)->image().isNull());
    EXPECT_EQ(logoAt(2)->image().sourcePixelWidth(), 44);

    // Filled again: the logo comes from its file, the broken one is asked again.
    table.reloadData();
    screen->runTurn();
    EXPECT_EQ(logoAt(0)->image().sourcePixelWidth(), 60);
    ASSERT_TRUE(waitUntil([&] { return requests("/html/logo.png") == 2; }));
    EXPECT_EQ(requests("/files/logo.png"), 1u);
}

// The forum list on the list frame: the footer offers the next page while the
// last one was full, a pull up past the end asks for it, and the footer goes
// once the category is listed whole; a pull down starts again from page 1.
TEST_F(DirectoryScreensTest, TheFooterPagesOnAndThePullStartsAgainFromTheFirstPage) {
    start(writeManyForums(dir, 60));
    loadedTree();
    tap("Many");
    ASSERT_TRUE(waitUntil([this] { return top<ZBEntranceController>() && top<ZBEntranceController>()->isLoaded(); }));
    ZBEntranceController& list = *top<ZBEntranceController>();
    ui::TableView& table = *list.table();
    auto footerInTree = [this] { return screen->window().dumpTree().find("EGORefreshTableBottomView") != std::string::npos; };
    auto pullUp = [&] { pullUpPastTheEnd(table); };
    struct Step {
        size_t listed;
        bool footer;
    };
    for (const Step& s : {Step{25, true}, Step{50, true}, Step{60, false}}) {
        SCOPED_TRACE(s.listed);
        ASSERT_TRUE(waitUntil([&] { return !list.isLoading() && list.forums().size() == s.listed; }))
            << list.forums().size();
        screen->runTurn();
        EXPECT_EQ(list.loadMoreView() != nullptr, s.footer);
        EXPECT_EQ(footerInTree(), s.footer) << screen->window().dumpTree();
        if (s.footer) pullUp();
    }
    EXPECT_EQ(directoryRequests("/get_forums_by_category.php"), 3);
    // A pull up on the whole list asks for nothing more.
    pullUp();
    ASSERT_TRUE(core::waitForIdle(15));
    EXPECT_EQ(directoryRequests("/get_forums_by_category.php"), 3);

    // Pulled down from the top: page 1 again, which replaces the list.
    table.setContentOffset(ui::Point(0, 0));
    screen->runTurn();
    shell::ScriptPlayer player(*screen, dir.path());
    auto steps = json::parse(R"([{"drag": [[160, 150], [160, 260], [160, 380]], "duration": 0.4}])");
    ASSERT_TRUE(steps.ok());
    ASSERT_TRUE(player.play(*steps).ok());
    ASSERT_TRUE(waitUntil([&] {
        return directoryRequests("/get_forums_by_category.php") == 4 && list.isLoaded() && !list.isLoading();
    }));
    EXPECT_EQ(list.forums().size(), 25u);
    EXPECT_EQ(list.pageNumber(), 1);
    screen->runTurn();
    EXPECT_TRUE(footerInTree());
    EXPECT_TRUE(shows("Forum 1"));
}

// The fake directory's paging categories (directory_data/paging.json), all
// under "Paging": 0, 24, 25, 125 and 2000 forums. A list asks for 25 a page
// and pages on by pulling up while its last page was full and it lists fewer
// forums than the category holds: 24 never asks again, 25 offers the footer
// but asks no second page, 125 takes 5 pages and asks no sixth; 2000 shows
// its count grouped and is paged three pages in, the footer still offered.
// An empty category shows its header with no rows and no message. The rows
// are checked in the view tree.
TEST_F(DirectoryScreensTest, CategoryListsPageTwentyFiveAtATimeByPullingUp) {
    start(testsupport::FakeServer::fakesDir() + "/directory_data/paging.json");
    loadedTree();
    struct Case {
        const char* category;
        int64_t id;
        int64_t count;
        int pages;        // pages asked in all (the ones pulled, for a category paged only partly)
        bool footerLast;  // the footer still offered once those are listed
        const char* firstRow;
        const char* rowPattern;  // the name of forum n
    } cases[] = {
        {"Nothing Yet", 71, 0, 1, false, nullptr, nullptr},
        {"Ponds", 72, 24, 1, false, "Pond Life 1", "Pond Life %d"},
        {"Beekeeping", 73, 25, 1, true, "Hive 1", "Hive %d"},
        {"Allotments", 75, 125, 5, true, "Plot 1", "Plot %d"},
        {"Model Railways", 74, 2000, 3, true, "Layout 0001", "Layout %04d"},
    };
    auto quoted = [](const std::string& text) { return "\"" + text + "\""; };
    auto rowName = [](const char* pattern, size_t n) {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, pattern, int(n));
        return std::string(buffer);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.category);
        nav()->popToRootViewController(false);
        screen->runTurn();
        tap("Paging");
        tap(c.category);
        ASSERT_TRUE(waitUntil([this] {
            return top<ZBEntranceController>() && top<ZBEntranceController>()->isLoaded() &&
                   !top<ZBEntranceController>()->isLoading();
        }));
        ZBEntranceController& list = *top<ZBEntranceController>();
        ui::TableView& table = *list.table();
        const std::string pagePath = "/get_forums_by_category.php?app_id=2&app_key=demo&cat_id=" +
                                     std::to_string(c.id) + "&per_page=25&page=";
        EXPECT_EQ(list.entranceType(), 1);
        EXPECT_EQ(list.totalForumsNumber(), c.count);
        screen->runTurn();
        std::string tree = screen->window().dumpTree();
        EXPECT_NE(tree.find(quoted(directory::forumsCountText(c.count))), std::string::npos) << tree;
        if (c.firstRow) {
            EXPECT_NE(tree.find(quoted(c.firstRow)), std::string::npos) << tree;
        } else {
            // No rows, no separators and, unlike a search, no message.
            EXPECT_EQ(table.numberOfRowsInSection(0), 0);
            EXPECT_EQ(tree.find("TableViewCell"), std::string::npos) << tree;
            EXPECT_EQ(table.separatorStyle(), ui::TableViewCellSeparatorStyle::None);
            EXPECT_EQ(tree.find("Forums not found"), std::string::npos) << tree;
        }
        const size_t listedLast = std::min<size_t>(size_t(c.count), size_t(c.pages) * 25);
        const bool all = listedLast == size_t(c.count);
        for (int page = 1;; ++page) {
            const size_t listed = std::min<size_t>(size_t(c.count), size_t(page) * 25);
            ASSERT_TRUE(waitUntil([&] { return !list.isLoading() && list.forums().size() == listed; }))
                << list.forums().size();
            EXPECT_EQ(list.pageNumber(), page);
            EXPECT_EQ(list.canLoadMore(), listed > 0 && listed % 25 == 0);
            if (listed == listedLast) break;
            pullUpPastTheEnd(table);
            if (::testing::Test::HasFatalFailure()) return;
            // The page's last forum is in the view tree once it is listed.
            const size_t next = std::min<size_t>(size_t(c.count), listed + 25);
            ASSERT_TRUE(waitUntil([&] { return !list.isLoading() && list.forums().size() == next; }));
            table.setContentOffset(
                ui::Point(0, std::max(0.0, table.contentSize().height - table.bounds().height())));
            screen->runTurn();
            tree = screen->window().dumpTree();
            ASSERT_NE(tree.find(quoted(rowName(c.rowPattern, next))), std::string::npos) << tree;
        }
        // Everything is listed: a pull up asks for nothing more.
        if (all) pullUpPastTheEnd(table);
        ASSERT_TRUE(core::waitForIdle(15));
        screen->runTurn();
        EXPECT_EQ(directoryRequests(pagePath), c.pages);
        EXPECT_EQ(directoryRequests(pagePath + std::to_string(c.pages)), 1);
        EXPECT_EQ(directoryRequests(pagePath + std::to_string(c.pages + 1)), 0);
        EXPECT_EQ(list.forums().size(), listedLast);
        EXPECT_EQ(list.loadMoreView() != nullptr, c.footerLast);
        if (c.rowPattern) {
            EXPECT_EQ(directory::recordText(list.forums()[listedLast - 1], "name"), rowName(c.rowPattern, listedLast));
        }
    }
}

// A list kept from earlier in the run that holds a page and a bit asks next
// for the page after its last full one, and lists each forum once.
TEST_F(DirectoryScreensTest, AKeptListPagesOnFromWhatItHoldsAndListsNoForumTwice) {
    start(writeManyForums(dir, 60));
    loadedTree();
    core::Value kept = core::Value::array();
    for (int i = 1; i <= 30; ++i)
        kept.push(core::Value{{"id", std::to_string(100 + i)}, {"name", "Forum " + std::to_string(i)}});
    core::Settings& settings = core::Settings::shared();
    settings.set("VTRD_forumDirectoryByPopularity:Many", kept);
    settings.set("VTRD_forumTotalNumber:Many", int64_t(60));
    settings.set("VTRR_hasForceRefreshed:VTRD_forumDirectoryByPopularity:Many", true);
    tap("Many");
    ASSERT_NE(top<ZBEntranceController>(), nullptr);
    ZBEntranceController& list = *top<ZBEntranceController>();
    EXPECT_EQ(list.forums().size(), 30u);
    EXPECT_TRUE(list.canLoadMore());
    EXPECT_EQ(list.totalForumsNumber(), 60);
    ASSERT_TRUE(shelltest::pullUpAsksAPage(*screen, *list.table(), [&] {
        return size_t(directoryRequests("/get_forums_by_category.php"));
    }));
    ASSERT_TRUE(waitUntil([&] { return !list.isLoading() && list.isLoaded(); }));
    EXPECT_EQ(directoryRequests("/get_forums_by_category.php?app_id=2&app_key=demo&cat_id=50&per_page=25&page=2"), 1);
    std::vector<std::string> listed = names(list.forums());
    ASSERT_EQ(listed.size(), 50u);
    EXPECT_EQ(listed[29], "Forum 30");
    EXPECT_EQ(listed[30], "Forum 31");
    EXPECT_EQ(listed[49], "Forum 50");
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(std::adjacent_find(listed.begin(), listed.end()), listed.end());
}

// The loading label and the reload answer only notices posted with the
// screen itself as object.
TEST_F(DirectoryScreensTest, TheListsAnswerOnlyTheirOwnNotices) {
    start();
    ZBNetworkController& tree = loadedTree();
    auto& center = core::NotificationCenter::shared();
    const core::Value text{{"text", "Working..."}};
    center.post("ShowLabelWithText", static_cast<const ui::ViewController*>(nullptr), text);
    EXPECT_FALSE(shows("Working..."));
    center.post("ShowLabelWithText", static_cast<const ui::ViewController*>(&tree), text);
    EXPECT_TRUE(shows("Working..."));
    center.post("HideActiveLabel", static_cast<const ui::ViewController*>(&tree));
    EXPECT_FALSE(shows("Working..."));
}

// Turned sideways (landscape allowed) the lists lay out for the new size and
// a shown loading label moves with them.
TEST_F(DirectoryScreensTest, TheListsLayOutAgainWhenTurnedSideways) {
    shell::displayGlobals().landscape = true;
    // Upright again and landscape off when the test ends, however it ends.
    struct Upright {
        std::function<void()> undo;
        ~Upright() { undo(); }
    } upright{[this] {
        if (screen && screen->window().orientation() != 1) (void)screen->rotate(1);
        shell::displayGlobals().landscape = false;
    }};
    start();
    ZBNetworkController& tree = loadedTree();
    EXPECT_EQ(tree.table()->frame(), ui::Rect(0, 0, 320, 480 - 113));
    tap("Local");
    ASSERT_TRUE(waitUntil([this] { return top<ZBEntranceController>() && top<ZBEntranceController>()->isLoaded(); }));
    ZBEntranceController& list = *top<ZBEntranceController>();
    directoryControl({{"action", "queue"},
                      {"host", "primary"},
                      {"path", "/get_forums_by_category.php"},
                      {"hold", "page"}});
    ASSERT_TRUE(shelltest::pullDownToRefresh(*screen, *list.table()));
    EXPECT_TRUE(shows("Loading Forums by Popularity...")) << screen->window().dumpTree();
    ASSERT_TRUE(screen->rotate(3));
    screen->advance(0.5);
    EXPECT_FALSE(list.isPortrait());
    EXPECT_EQ(list.table()->frame(), ui::Rect(0, 0, 480, 320 - 100));
    EXPECT_EQ(list.refreshView()->frame().size.width, 480);
    ui::View* label = list.view()->viewWithTag(shell::kActivityLabelViewTag);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->frame().size.width, 480);
    directoryControl({{"action", "release"}, {"gate", "page"}});
    ASSERT_TRUE(waitUntil([&] { return list.isLoaded() && !list.isLoading(); }));
    EXPECT_FALSE(shows("Loading Forums by Popularity..."));
    EXPECT_EQ(names(list.forums()), (std::vector<std::string>{"Zubrik Demo Forum", "Neighbourhood Watch"}));
    nav()->popViewController(false);
    screen->runTurn();
    EXPECT_EQ(tree.table()->frame(), ui::Rect(0, 0, 480, 320 - 100));
}

// The directory's tour (scripts/tour-directory.json): the tree, a nested
// category, a forum list pulled, a long category paged through its footer,
// and the demo forum entered as a guest.
TEST_F(DirectoryScreensTest, TheDirectoryTourPlaysToItsEnd) {
    start(writeManyForums(dir, 60, true));
    auto script = shell::ScriptPlayer::load(testsupport::sourceDir() + "/scripts/tour-directory.json");
    ASSERT_TRUE(script.ok()) << script.error().message;
    const char* out = std::getenv("ZB_DIRECTORY_TOUR_OUT");
    shell::ScriptPlayer player(*screen, out ? out : dir.path() + "/tour");
    const core::Status played = player.play(*script);
    ASSERT_TRUE(played.ok()) << played.error().message << "\n" << screen->window().dumpTree();
    ASSERT_TRUE(core::waitForIdle(30));
    auto snap = [&](const std::string& name) { return forumtest::snapshotText(player, name); };
    // The first page of the long category offers the next; the second page
    // follows the first.
    EXPECT_NE(snap("many-first-page").find("EGORefreshTableBottomView"), std::string::npos) << snap("many-first-page");
    EXPECT_NE(snap("many-second-page").find("\"Forum 50\""), std::string::npos) << snap("many-second-page");
    EXPECT_NE(snap("directory-nested").find("\"Programming\""), std::string::npos) << snap("directory-nested");
    EXPECT_EQ(directoryRequests("/get_forums_by_category.php?app_id=2&app_key=demo&cat_id=50&per_page=25&page=2"), 1);
    EXPECT_EQ(directoryRequests("/get_forums_by_category.php?app_id=2&app_key=demo&cat_id=11&per_page=25&page=1"), 2);
    EXPECT_NE(snap("entered-demo-forum").find("screen=ZBGuestViewController"), std::string::npos)
        << snap("entered-demo-forum");
}

}  // namespace
