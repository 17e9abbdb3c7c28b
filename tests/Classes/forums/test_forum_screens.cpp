// The forum index, the sub-forum list, the guest screen and the login form
// against the fake forum's tree of a few hundred nodes (the index, the guest
// screen and the login form answered from the same data file in process, on
// the manual clock).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <set>
#include <thread>

#include "core/Notifications.h"
#include "core/Settings.h"
#include "core/Text.h"
#include "ui/Toolbar.h"
#include "forum_screens_support.h"
#include "Classes/shell/overlay_taps.h"
#include "cells/ForumRows.h"
#include "forums/ZBCategoriesController.h"
#include "forums/ZBForumsController.h"
#include "forums/ZBGuestViewController.h"
#include "forums/ZBLoginController.h"
#include "services/PasswordKeeper.h"
#include "services/ShellState.h"
#include "services/ZBCacheManager.h"
#include "shell/AppDelegate.h"
#include "shell/Screens.h"
#include "shell/ScriptPlayer.h"
#include "shell/ZBTableView.h"
#include "json/Json.h"
#include "services/ZBDataManager.h"
#include "ui/ActionSheet.h"
#include "ui/AlertView.h"
#include "ui/BarButtonItem.h"
#include "ui/Label.h"
#include "ui/Button.h"
#include "ui/NavigationBar.h"
#include "ui/NavigationController.h"
#include "ui/Opener.h"
#include "ui/SearchBar.h"
#include "ui/TableViewParts.h"
#include "ui/TextField.h"
#include "ui/Window.h"

namespace {

using forums::ZBCategoriesController;
using forums::ZBForumsController;
using forums::ZBGuestViewController;
using forums::ZBLoginController;

// Counts the nodes of a tree that the by-name list holds.
size_t listedNodes(const core::Value& nodes, bool keepLinks) {
    size_t n = 0;
    for (const auto& node : nodes.items()) {
        if (node["child"].isArray()) n += listedNodes(node["child"], keepLinks);
        const bool link = node["url"].isString() && !node["url"].str().empty();
        if (!node["sub_only"].boolValue() && (keepLinks || !link)) ++n;
    }
    return n;
}

bool anyUnread(const core::Value& nodes) {
    for (const auto& node : nodes.items())
        if (node["new_post"].boolValue() || (node["child"].isArray() && anyUnread(node["child"]))) return true;
    return false;
}

// Taps a title in the table's index strip at its right edge, as a finger does.
::testing::AssertionResult tapIndexTitle(backend::HeadlessScreen& screen, ui::TableView& table,
                                         const std::string& title) {
    table.layoutIfNeeded();
    for (const auto& v : table.subviews()) {
        auto* strip = dynamic_cast<ui::tableparts::SectionIndexView*>(v.get());
        if (!strip || strip->isHidden()) continue;
        const auto& titles = strip->titles();
        const auto at = std::find(titles.begin(), titles.end(), title);
        if (at == titles.end()) return ::testing::AssertionFailure() << "the index has no " << title;
        const ui::Rect r = strip->convertRectTo(strip->rectForTitle(size_t(at - titles.begin())), nullptr);
        screen.tap(gfx::Point(r.midX(), r.midY()));
        screen.runTurn();
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "the table shows no index\n" << screen.window().dumpTree();
}

class ForumIndexTest : public forumtest::ForumScreensTest {
protected:
    bool inProcess() const override { return true; }
    std::shared_ptr<ZBCategoriesController> openIndex() {
        auto index = std::dynamic_pointer_cast<ZBCategoriesController>(shell::makeScreen("ZBCategoriesController"));
        EXPECT_NE(index, nullptr);
        show(index);
        EXPECT_TRUE(waitUntil([&] { return index->isLoaded() && !index->isLoading(); }))
            << screen->window().dumpTree();
        return index;
    }
    // What the forum's configuration stores once the forum entry read it:
    // the index offers its mark-read button.
    void markReadOffered() {
        (void)ZBCacheManager::sharedInstance().SaveForumConfigValueKeyForumURL(core::Value("1"), "plugin_canMarkRead",
                                                                               forum);
    }
};

TEST_F(ForumIndexTest, ByCategoryAndByNameEveryRowReachable) {
    auto index = openIndex();
    const core::Value& tree = index->lists().tree;
    ASSERT_EQ(tree.size(), 8u);
    // More than three categories: one section headed by the forum, the categories as rows.
    EXPECT_FALSE(index->layout().sectioned());
    shell::ZBTableView& byCategory = *index->categoryTable();
    EXPECT_EQ(byCategory.numberOfSections(), 1);
    EXPECT_EQ(byCategory.numberOfRowsInSection(0), 8);

    // By name: every listed forum once, every row reachable through the sections.
    ASSERT_TRUE(forumtest::tapTab(*screen, *index->categoryTabs(), 1));
    screen->runTurn();
    EXPECT_EQ(index->viewMode(), 1);
    EXPECT_TRUE(byCategory.isHidden());
    shell::ZBTableView& byName = *index->nameTable();
    EXPECT_FALSE(byName.isHidden());
    size_t rows = 0;
    std::set<std::string> ids;
    for (int s = 0; s < byName.numberOfSections(); ++s)
        for (int r = 0; r < byName.numberOfRowsInSection(s); ++r) {
            const core::Value* node = index->nodeAtIndexPath(byName, ui::IndexPath{s, r});
            ASSERT_NE(node, nullptr) << s << "/" << r;
            ids.insert((*node)["forum_id"].stringValue());
            ++rows;
        }
    EXPECT_EQ(rows, listedNodes(tree, false));
    EXPECT_EQ(ids.size(), rows);
    // Empty names have their own section; names in other scripts theirs.
    EXPECT_NE(index->nameSections().sectionForLetter("#"), -1);
    EXPECT_NE(index->nameSections().sectionForLetter("Ж"), -1);
    const auto titles = byName.sectionIndexTitles();
    ASSERT_FALSE(titles.empty());
    EXPECT_EQ(titles.front(), ui::kTableViewIndexSearch);

    // The filter keeps the matches (in any case) and rebuilds the sections; Cancel shows every forum again.
    shelltest::tapView(*screen, index->searchBar()->searchField());
    ASSERT_TRUE(screen->text("жук"));
    screen->runTurn();
    for (const auto& e : index->shownNames().items())
        EXPECT_NE(core::text::lowercase(e["forum_name"].stringValue()).find("жук"), std::string::npos);
    EXPECT_FALSE(index->shownNames().empty());
    shelltest::tapView(*screen, index->searchBar()->cancelButton());
    screen->runTurn();
    EXPECT_EQ(index->shownNames().size(), rows);

    // A tapped forum opens through the shell.
    const size_t depth = nav()->viewControllers().size();
    ASSERT_TRUE(shelltest::tapRow(*screen, byName, ui::IndexPath{0, 0}));
    screen->advance(0.5);
    EXPECT_EQ(nav()->viewControllers().size(), depth + 1);
}

// The texts of a table as the user reads them on screen: each section's
// shown header and the title of each of its shown rows ("(not shown)" for one
// out of sight).
std::vector<std::string> tableTexts(ui::TableView& table) {
    std::vector<std::string> out;
    auto labelText = [](const ui::View* v) -> std::string {
        std::function<std::string(const ui::View*)> find = [&](const ui::View* view) -> std::string {
            if (auto* l = dynamic_cast<const ui::Label*>(view)) return l->text();
            for (const auto& sub : view->subviews())
                if (auto t = find(sub.get()); !t.empty()) return t;
            return {};
        };
        return v ? find(v) : std::string();
    };
    auto shown = [&](const std::shared_ptr<ui::View>& v) {
        return v && v->window() ? labelText(v.get()) : std::string("(not shown)");
    };
    table.layoutIfNeeded();
    for (int sec = 0; sec < table.numberOfSections(); ++sec) {
        out.push_back("[" + shown(table.headerViewForSection(sec)) + "]");
        for (int row = 0; row < table.numberOfRowsInSection(sec); ++row)
            out.push_back(shown(table.cellForRowAtIndexPath(ui::IndexPath{sec, row})));
    }
    return out;
}

// Names a forum may send that show nothing, or draw as boxes: each case is a
// get_forum answer scripted on the fake forum, read in the by-name list.
TEST_F(ForumIndexTest, BlankNamesReadAsNamelessAndControlCharactersAreNotDrawn) {
    struct Case {
        const char* name;
        const char* nodes;  // the answer's forums, JSON
        std::vector<std::string> byName;
    };
    const Case cases[] = {
        {"blank names",
         R"([{"forum_id":"1","forum_name":{"$b64":"   "}},{"forum_id":"2","forum_name":{"$b64":"\t\n"}},
             {"forum_id":"3","forum_name":{"$b64":"\u200b\u3000"}},{"forum_id":"4","forum_name":"Alpha"}])",
         {"[#]", "Forum", "Forum", "Forum", "[A]", "Alpha"}},
        {"control characters",
         R"([{"forum_id":"1","forum_name":{"$b64":"Be\u0007ta"}},{"forum_id":"2","forum_name":{"$b64":"\u0085Gam\u009bma "}},
             {"forum_id":"3","forum_name":{"$b64":"  alpha\u001b"}},{"forum_id":"4","forum_name":{"$b64":"Two\r\nlines"}}])",
         {"[A]", "alpha", "[B]", "Beta", "[G]", "Gamma", "[T]", "Two  lines"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto nodes = json::parse(c.nodes);
        ASSERT_TRUE(nodes.ok());
        recorded->answerNext("get_forum", *nodes);
        core::Settings::shared().removeKeysWithPrefix("VTRR_hasForceRefreshed:");
        auto index = openIndex();
        ASSERT_TRUE(forumtest::tapTab(*screen, *index->categoryTabs(), 1));
        screen->runTurn();
        EXPECT_EQ(tableTexts(*index->nameTable()), c.byName);
        // What the window shows: the first section's header and no escaped
        // control character anywhere.
        const std::string tree = screen->window().dumpTree();
        EXPECT_NE(tree.find(ui::describeQuoted(c.byName[0].substr(1, c.byName[0].size() - 2))), std::string::npos)
            << tree;
        for (const char* drawnAsBox : {"\\x0", "\\x1", "\\x7f", "\xc2\x85", "\xc2\x9b"})
            EXPECT_EQ(tree.find(drawnAsBox), std::string::npos) << drawnAsBox << "\n" << tree;
        nav()->popToRootViewController(false);
        screen->advance(0.5);
    }
}

// A tree of fields of the wrong kind, undecodable names and the same forum
// twice: each forum is a row with what could be read.
TEST_F(ForumIndexTest, HostileNodesShowWhatCouldBeRead) {
    using core::Value;
    const std::string longName(65536, 'L');
    struct Case {
        const char* name;
        Value nodes;
        std::vector<std::string> byName;
    };
    const Case cases[] = {
        {"names of the wrong kind",
         Value::array({Value{{"forum_id", "1"}, {"forum_name", Value::array({Value("Alpha")})}},
                       Value{{"forum_id", int64_t(2)}, {"forum_name", Value{{"n", "Beta"}}}},
                       Value{{"forum_id", "3"}, {"forum_name", "Gamma"}, {"child", Value{{"forum_id", "4"}}}}}),
         {"[#]", "Forum", "Forum", "[G]", "Gamma"}},
        {"undecodable bytes", Value::array({Value{{"forum_id", "1"}, {"forum_name", Value::data("\xff\xfe\xfd")}},
                                            Value{{"forum_id", "2"}, {"forum_name", "Delta"}}}),
         {"[#]", "Forum", "[D]", "Delta"}},
        {"ids with a path, spaces and a kilobyte",
         Value::array({Value{{"forum_id", "../../etc"}, {"forum_name", "Epsilon"}},
                       Value{{"forum_id", "a b"}, {"forum_name", "Zeta"}},
                       Value{{"forum_id", std::string(1024, '9')}, {"forum_name", "Eta"}}}),
         {"[E]", "Epsilon", "Eta", "[Z]", "Zeta"}},
        {"a 64 KB name", Value::array({Value{{"forum_id", "1"}, {"forum_name", Value::data(longName)}}}),
         {"[L]", longName}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        recorded->answerNext("get_forum", c.nodes);
        core::Settings::shared().removeKeysWithPrefix("VTRR_hasForceRefreshed:");
        auto index = openIndex();
        ASSERT_TRUE(forumtest::tapTab(*screen, *index->categoryTabs(), 1));
        screen->runTurn();
        EXPECT_EQ(tableTexts(*index->nameTable()), c.byName);
        EXPECT_EQ(topAlert(), nullptr);
        nav()->popToRootViewController(false);
        screen->advance(0.5);
    }
}

TEST_F(ForumIndexTest, PullToRefreshByDraggingAndWithTheWheel) {
    auto index = openIndex();
    auto fetches = [&] {
        int n = 0;
        for (const auto& m : loggedMethods()) n += m == "get_forum";
        return n;
    };
    const int before = fetches();
    const ui::Rect r = index->categoryTable()->convertRectTo(index->categoryTable()->bounds(), nullptr);
    const double x = r.origin.x + r.size.width / 2, y = r.origin.y + 80;

    // A pull short of the threshold does nothing.
    screen->drag({{x, y}, {x, y + 40}}, 0.4);
    screen->advance(1);
    EXPECT_EQ(fetches(), before);

    screen->drag({{x, y}, {x, y + 80}, {x, y + 160}}, 0.6);
    EXPECT_TRUE(index->isLoading() || fetches() == before + 1);
    ASSERT_TRUE(waitUntil([&] { return !index->isLoading() && fetches() == before + 1; }));
    screen->advance(1);
    EXPECT_EQ(index->refreshViewFor(0)->state(), ui::PullToRefreshState::Normal);

    // The wheel pulls the list down the same way.
    for (int i = 0; i < 5; ++i) screen->wheel(gfx::Point(x, y), 0, -40);
    screen->advance(1);
    ASSERT_TRUE(waitUntil([&] { return !index->isLoading() && fetches() == before + 2; }))
        << index->categoryTable()->contentOffset().y;
}

TEST_F(ForumIndexTest, SearchFieldAndLetterIndex) {
    auto index = openIndex();
    ASSERT_TRUE(forumtest::tapTab(*screen, *index->categoryTabs(), 1));
    screen->runTurn();
    shell::ZBTableView& byName = *index->nameTable();
    const size_t all = index->shownNames().size();

    // A letter of the index scrolls to its section.
    const int sectionM = index->nameSections().sectionForLetter("M");
    ASSERT_GT(sectionM, 0);
    ASSERT_TRUE(tapIndexTitle(*screen, byName, "M"));
    screen->advance(0.5);
    EXPECT_NEAR(byName.contentOffset().y, byName.rectForHeaderInSection(sectionM).origin.y, 60);
    // The section's header shows "M".
    EXPECT_NE(screen->window().dumpTree().find(ui::describeQuoted("M") + "\n"), std::string::npos)
        << screen->window().dumpTree();

    // The magnifier at the top of the index brings the search field back into sight.
    ASSERT_TRUE(tapIndexTitle(*screen, byName, ui::kTableViewIndexSearch));
    screen->advance(0.5);
    EXPECT_EQ(byName.contentOffset().y, byName.minimumContentOffset().y);
    shelltest::tapView(*screen, index->searchBar()->searchField());
    EXPECT_TRUE(index->isSearching());
    EXPECT_TRUE(byName.sectionIndexTitles().empty());
    EXPECT_EQ(byName.tableHeaderView().get(), static_cast<ui::View*>(index->searchBar()));
    ASSERT_TRUE(screen->text("zeph"));
    screen->runTurn();
    ASSERT_FALSE(index->shownNames().empty());
    for (const auto& e : index->shownNames().items())
        EXPECT_NE(core::text::lowercase(e["forum_name"].stringValue()).find("zeph"), std::string::npos);
    EXPECT_LT(index->shownNames().size(), all);
    EXPECT_EQ(byName.numberOfRowsInSection(0), int(index->nameSections().rows[0].size()));

    ASSERT_FALSE(index->searchBar()->cancelButton().isHidden());
    shelltest::tapView(*screen, index->searchBar()->cancelButton());
    screen->runTurn();
    EXPECT_FALSE(index->isSearching());
    EXPECT_EQ(index->shownNames().size(), all);
    EXPECT_FALSE(byName.sectionIndexTitles().empty());
}

TEST_F(ForumIndexTest, CachedTreeStoredViewAndAutoRefresh) {
    auto fetches = [&] {
        int n = 0;
        for (const auto& m : loggedMethods()) n += m == "get_forum";
        return n;
    };
    loginAs("demo", "demo");
    core::Settings::shared().set(ZBCategoriesController::storedViewKey(ForumRef::current()), core::Value(int64_t(1)));
    auto first = openIndex();
    EXPECT_EQ(first->viewMode(), 1);  // the stored view
    EXPECT_EQ(fetches(), 1);
    nav()->popToRootViewController(false);
    screen->advance(0.5);

    struct Case {
        bool autoRefresh;
        bool markKept;
        int fetchesAfter;
    } cases[] = {
        {true, true, 1},    // fetched since the marks were cleared: the cached tree
        {false, false, 1},  // automatic refresh off: the cached tree, no call
        {true, false, 2},   // marks cleared (a new start): fetched again
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.autoRefresh) + std::to_string(c.markKept));
        const int before = fetches();
        core::Settings::shared().set("autoRefreshForum", core::Value(c.autoRefresh));
        if (!c.markKept) core::Settings::shared().remove(ZBCategoriesController::forceRefreshKeyFor(ShellState::currentForumURL()));
        auto index = std::dynamic_pointer_cast<ZBCategoriesController>(shell::makeScreen("ZBCategoriesController"));
        EXPECT_TRUE(index->isLoaded());  // from the cache at once
        EXPECT_EQ(index->lists().tree.size(), 8u);
        show(index);
        ASSERT_TRUE(waitUntil([&] { return index->isLoaded() && !index->isLoading(); }));
        screen->advance(0.5);
        EXPECT_EQ(fetches() - before, c.fetchesAfter - 1);
        if (!c.markKept && c.autoRefresh) {
            EXPECT_TRUE(core::Settings::shared().boolForKey(ZBCategoriesController::forceRefreshKeyFor(ShellState::currentForumURL())));
        }
        nav()->popToRootViewController(false);
        screen->advance(0.5);
    }
}

TEST_F(ForumIndexTest, AResumeAfterTheRefreshIntervalReloadsTheVisibleIndex) {
    auto fetches = [&] {
        const auto methods = loggedMethods();
        return int(std::count(methods.begin(), methods.end(), "get_forum"));
    };
    loginAs("demo", "demo");
    auto index = openIndex();
    ASSERT_EQ(fetches(), 1);
    core::Settings& s = core::Settings::shared();
    s.set("newAutoRefreshEnabled", true);
    s.set("newAutoRefreshTime", int64_t(1));  // 15 minutes
    struct Case {
        double awayMinutes;
        bool reloads;
    } cases[] = {{14, false}, {16, true}, {1, false}, {20, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "away " << c.awayMinutes << " minutes");
        const int before = fetches();
        screen->minimize();
        screen->advance(c.awayMinutes * 60);
        screen->restore();
        ASSERT_TRUE(waitUntil([] { return shell::AppDelegate::pendingResumeWorkers() == 0; }));
        ASSERT_TRUE(waitUntil([&] { return !index->isLoading(); }));
        if (c.reloads) {
            ASSERT_TRUE(waitUntil([&] { return fetches() == before + 1 && index->isLoaded() && !index->isLoading(); }))
                << fetches() - before;
        }
        screen->advance(0.5);
        EXPECT_EQ(fetches() - before, c.reloads ? 1 : 0);
        EXPECT_TRUE(index->isLoaded());
        EXPECT_EQ(index->lists().tree.size(), 8u);
    }
    // The return also shows where the user is, for a few seconds.
    screen->minimize();
    screen->restore();
    ASSERT_TRUE(waitUntil([] { return shell::AppDelegate::pendingResumeWorkers() == 0; }));
    EXPECT_FALSE(index->navigationItem().prompt().empty());
    screen->advance(4);
    screen->runTurn();
    EXPECT_TRUE(index->navigationItem().prompt().empty());
}

// The tree arriving sets the bar again; a finger already on "Menu" keeps its
// button, and lifting it leaves the forum.
TEST_F(ForumIndexTest, MenuPressedWhileTheTreeArrivesStillLeavesTheForum) {
    recorded->forum().hold("get_forum");
    auto index = std::dynamic_pointer_cast<ZBCategoriesController>(shell::makeScreen("ZBCategoriesController"));
    ASSERT_NE(index, nullptr);
    show(index);
    ASSERT_TRUE(recorded->forum().waitForCalls("get_forum"));
    const auto menu = shell::findTextOnScreen(screen->window(), "Menu");
    ASSERT_TRUE(menu.has_value()) << screen->window().dumpTree();
    const gfx::Point finger{menu->midX(), menu->midY()};
    screen->touchDown(finger);
    recorded->forum().release("get_forum");
    ASSERT_TRUE(waitUntil([&] { return index->isLoaded() && !index->isLoading(); })) << screen->window().dumpTree();
    screen->touchUp(finger);
    ASSERT_TRUE(waitUntil([&] { return nav()->topViewController() != index.get(); })) << screen->window().dumpTree();
    screen->advance(1);
    EXPECT_EQ(screen->window().dumpTree().find("screen=ZBCategoriesController"), std::string::npos)
        << screen->window().dumpTree();
}

TEST_F(ForumIndexTest, MarkAllReadAsksFirstWhenTheHintIsOn) {
    loginAs("demo", "demo");
    core::Settings::shared().set("markAsReadHint", core::Value(true));
    markReadOffered();
    auto index = openIndex();
    auto marks = [&] {
        int n = 0;
        for (const auto& m : loggedMethods()) n += m == "mark_all_as_read";
        return n;
    };
    ASSERT_TRUE(forumtest::tapRightBarButton(*screen, *index));
    ASSERT_TRUE(waitUntil([&] { return topAlert() != nullptr; }));
    EXPECT_EQ(topAlert()->message(), "Are you sure to mark all the unread posts as read?");
    ASSERT_TRUE(forumtest::tapButton(*screen, topAlert(), 0));  // Cancel
    screen->advance(0.5);
    EXPECT_EQ(marks(), 0);
    ASSERT_TRUE(forumtest::tapRightBarButton(*screen, *index));
    ASSERT_TRUE(waitUntil([&] { return topAlert() != nullptr; }));
    ASSERT_TRUE(forumtest::tapButton(*screen, topAlert(), 1));  // Yes
    ASSERT_TRUE(waitUntil([&] { return !anyUnread(index->lists().tree); }));
    EXPECT_EQ(marks(), 1);
}

TEST_F(ForumIndexTest, LabelNotificationsForThisScreenOnlyFromAnyThread) {
    auto index = openIndex();
    const ui::ViewController* object = index.get();
    std::thread poster([object] {
        core::NotificationCenter::shared().post("ShowLabelWithText", object, core::Value{{"text", core::Value("Working...")}});
    });
    poster.join();
    EXPECT_FALSE(forums::isActivityLabelShown(*index));
    screen->runTurn();
    EXPECT_TRUE(forums::isActivityLabelShown(*index));
    // Another screen's notice leaves this one alone.
    core::NotificationCenter::shared().post("HideActiveLabel", nav());
    EXPECT_TRUE(forums::isActivityLabelShown(*index));
    core::NotificationCenter::shared().post("HideActiveLabel", object);
    EXPECT_FALSE(forums::isActivityLabelShown(*index));
}

TEST_F(ForumIndexTest, ACategoryOpensItsSubForumList) {
    auto index = openIndex();
    ASSERT_TRUE(shelltest::tapRow(*screen, *index->categoryTable(), ui::IndexPath{0, 2}));
    screen->advance(0.5);
    auto* list = dynamic_cast<ZBForumsController*>(nav()->topViewController());
    ASSERT_NE(list, nullptr) << screen->window().dumpTree();
    EXPECT_EQ(list->nodes().size(), 30u);
    EXPECT_FALSE(list->sectioned());
    EXPECT_EQ(list->table()->numberOfRowsInSection(0), 30);
    EXPECT_EQ(list->navigationItem().title(), "Category 3 Gamma");
}

TEST_F(ForumIndexTest, MarkAllReadClearsMarksOnlyWhenTheForumSaysSo) {
    loginAs("demo", "demo");
    core::Settings::shared().set("markAsReadHint", core::Value(false));
    markReadOffered();
    auto index = openIndex();
    ASSERT_TRUE(anyUnread(index->lists().tree));

    // A refused answer: an alert, and the marks stay. The answer is held
    // until the label the tap brings up has been seen.
    ASSERT_TRUE(control(R"({"action":"queue","method":"mark_all_as_read","answer":{"result":false},"hold":"mark"})"));
    ASSERT_TRUE(forumtest::tapRightBarButton(*screen, *index));
    EXPECT_TRUE(forums::isActivityLabelShown(*index));
    ASSERT_TRUE(control(R"({"action":"release","gate":"mark"})"));
    ASSERT_TRUE(waitUntil([&] { return topAlert() != nullptr; }));
    EXPECT_EQ(topAlert()->title(), "Mark Read Failed");
    EXPECT_TRUE(anyUnread(index->lists().tree));
    EXPECT_FALSE(forums::isActivityLabelShown(*index));
    ASSERT_TRUE(forumtest::tapButton(*screen, topAlert(), 0));

    // A fault: the same.
    for (int i = 0; i < 3; ++i) recorded->forum().answerNext("mark_all_as_read", recorded::Answer::faultOf(5, "down"));
    ASSERT_TRUE(forumtest::tapRightBarButton(*screen, *index));
    ASSERT_TRUE(waitUntil([&] { return topAlert() != nullptr; })) << [&] {
        std::string m;
        for (auto& x : loggedMethods()) m += x + ",";
        return m + screen->window().dumpTree();
    }();
    EXPECT_TRUE(anyUnread(index->lists().tree));
    ASSERT_TRUE(forumtest::tapButton(*screen, topAlert(), 0));
    screen->advance(0.5);
    recorded->forum().clearNext();

    ASSERT_TRUE(forumtest::tapRightBarButton(*screen, *index));
    ASSERT_TRUE(waitUntil([&] { return !anyUnread(index->lists().tree); }));
    EXPECT_FALSE(anyUnread(index->lists().flatten));
}

TEST_F(ForumIndexTest, MarksFromOtherThreadsChangeTheTreeOnTheMainThreadByForumID) {
    auto index = openIndex();
    // A forum two levels down: a sub-only node's child.
    const core::Value& cat = index->lists().tree[0];
    const core::Value* deep = nullptr;
    for (const auto& n : cat["child"].items())
        if (n["child"].isArray() && !n["child"].empty()) {
            deep = &n["child"][0];
            break;
        }
    ASSERT_NE(deep, nullptr);
    const int64_t id = (*deep)["forum_id"].integerValue();
    const std::string idText = (*deep)["forum_id"].stringValue();

    // A row tapped in the name table must not decide which node changes.
    ASSERT_TRUE(forumtest::tapTab(*screen, *index->categoryTabs(), 1));
    std::thread poster([idText] {
        core::NotificationCenter::shared().post("subscribeForum", nullptr, core::Value{{"forum_id", core::Value(idText)}});
    });
    poster.join();
    auto subscribedSomewhere = [&](int64_t wanted) {
        core::Value copy = index->lists().tree;
        return forums::setSubscribedForForumID(copy, wanted, true) && copy == index->lists().tree;
    };
    EXPECT_FALSE(subscribedSomewhere(id));  // not before the main thread ran
    screen->runTurn();
    EXPECT_TRUE(subscribedSomewhere(id));
    // Nothing else changed its mark: clearing that one gives the original tree back.
    core::Value cleared = index->lists().tree;
    forums::setSubscribedForForumID(cleared, id, false);
    core::Value fresh = index->lists().tree;
    forums::setSubscribedForForumID(fresh, id, false);
    EXPECT_EQ(cleared, fresh);

    // An id not in the tree changes nothing; neither does a missing id.
    const core::Value before = index->lists().tree;
    core::NotificationCenter::shared().post("subscribeForum", nullptr, core::Value{{"forum_id", core::Value("999999")}});
    core::NotificationCenter::shared().post("unsubscribeForum", nullptr, core::Value::dict());
    screen->runTurn();
    EXPECT_EQ(index->lists().tree, before);

    std::thread reader([idText] {
        core::NotificationCenter::shared().post("update forum read", nullptr, core::Value{{"forum_id", core::Value(idText)}});
    });
    reader.join();
    screen->runTurn();
    EXPECT_TRUE(index->needsTableRefresh() || !(*deep)["new_post"].boolValue());
}

class SubForumListTest : public forumtest::ForumScreensTest {
protected:
    bool inProcess() const override { return true; }
    std::shared_ptr<ZBForumsController> openList(bool canSubscribe) {
        core::Value node{{"forum_id", core::Value("101")},
                         {"forum_name", core::Value("Category 1 Alpha")},
                         {"sub_only", core::Value(true)},
                         {"can_subscribe", core::Value(canSubscribe)},
                         {"child", core::Value(std::vector<core::Value>{core::Value{{"forum_id", core::Value("102")},
                                                                                    {"forum_name", core::Value("One")}}})}};
        auto list = std::dynamic_pointer_cast<ZBForumsController>(shell::makeScreen("ZBForumsController", node, "Category 1 Alpha"));
        EXPECT_NE(list, nullptr);
        show(list);
        return list;
    }
    std::string rightTitle(ui::ViewController& s) {
        auto item = s.navigationItem().rightBarButtonItem();
        return item ? item->title() : std::string();
    }
};

TEST_F(SubForumListTest, SubscribeButtonFollowsTheForumsAnswer) {
    loginAs("demo", "demo");
    // A forum that subscribes at the forum: the list offers the button.
    (void)ZBCacheManager::sharedInstance().SaveForumConfigValueKeyForumURL(core::Value(4), "plugin_APILevelKey", forum);
    auto list = openList(true);
    const std::string key = list->subscribedKey("101");
    ASSERT_EQ(rightTitle(*list), "Subscribe");

    // The forum says no: the button still offers Subscribe, nothing is stored.
    // The answer is held while the button is tapped again.
    ASSERT_TRUE(control(
        R"({"action":"queue","method":"subscribe_forum","answer":{"result":false},"hold":"subscribe"})"));
    ASSERT_TRUE(forumtest::tapRightBarButton(*screen, *list));
    ASSERT_TRUE(forumtest::tapRightBarButton(*screen, *list));  // a second tap while the call runs does nothing
    ASSERT_TRUE(control(R"({"action":"release","gate":"subscribe"})"));
    ASSERT_TRUE(waitUntil([&] { return rightTitle(*list) == "Subscribe" && !forums::isActivityLabelShown(*list); }));
    EXPECT_FALSE(core::Settings::shared().boolForKey(key));
    // The forum gave no words of its own: the list says the subscription was not made.
    ASSERT_TRUE(waitUntil([&] { return topAlert() != nullptr; }));
    EXPECT_EQ(topAlert()->title(), "Thread Error");
    EXPECT_EQ(topAlert()->message(), "The forum did not subscribe you to this forum.");
    ASSERT_TRUE(forumtest::tapButton(*screen, topAlert(), 0));
    ASSERT_TRUE(waitUntil([&] { return topAlert() == nullptr; }));

    ASSERT_TRUE(forumtest::tapRightBarButton(*screen, *list));
    ASSERT_TRUE(waitUntil([&] { return rightTitle(*list) == "Unsubscribe"; }));
    EXPECT_TRUE(core::Settings::shared().boolForKey(key));
    EXPECT_TRUE(core::Settings::shared().boolForKey("BookmarkBgRefreshForums"));

    // A fault while unsubscribing: an alert, still subscribed.
    ASSERT_TRUE(control(R"({"action":"queue","method":"unsubscribe_forum","fault":[3,"busy"]})"));
    ASSERT_TRUE(forumtest::tapRightBarButton(*screen, *list));
    ASSERT_TRUE(waitUntil([&] { return topAlert() != nullptr; }));
    EXPECT_EQ(rightTitle(*list), "Unsubscribe");
    EXPECT_TRUE(core::Settings::shared().boolForKey(key));
    ASSERT_TRUE(forumtest::tapButton(*screen, topAlert(), 0));

    ASSERT_TRUE(forumtest::tapRightBarButton(*screen, *list));
    ASSERT_TRUE(waitUntil([&] { return rightTitle(*list) == "Subscribe" && !core::Settings::shared().boolForKey(key); }));
    int subscribeCalls = 0;
    for (const auto& m : loggedMethods()) subscribeCalls += m == "subscribe_forum";
    EXPECT_EQ(subscribeCalls, 2);
}

TEST_F(SubForumListTest, TheSubscriptionModeFollowsTheDefaultAndTheForumsModes) {
    loginAs("demo", "demo");
    core::Value config{{"is_open", core::Value(1)},
                       {"api_level", core::Value(4)},
                       {"subscribe_forum_mode", core::Value("013")},
                       {"subscribe_topic_mode", core::Value("0123")}};
    ASSERT_TRUE(ZBDataManager::storeForumConfigAnswer(core::Settings::shared(), forum, config).ok());
    ZBDataManager::sharedInstance()->parseForumConfig();
    auto list = openList(true);
    auto lastParams = [&] {
        const std::vector<std::string> sent = loggedParams("subscribe_forum");
        return sent.empty() ? std::string("(none)") : sent.back();
    };
    struct Case {
        int64_t defaultType;
        const char* sheetChoice;  // nullptr: no sheet
        const char* params;
    } cases[] = {
        {6, "Weekly", R"(["101",3])"},
        {1, nullptr, R"(["101",1])"},
        {2, nullptr, R"(["101"])"},  // a mode the forum does not offer: none sent
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.defaultType);
        core::Settings::shared().set(ZBForumsController::kDefaultSubscriptionTypeKey, core::Value(c.defaultType));
        ASSERT_TRUE(forumtest::tapRightBarButton(*screen, *list));
        if (c.sheetChoice) {
            ui::ActionSheet* sheet = list->modeSheet();
            ASSERT_NE(sheet, nullptr);
            EXPECT_EQ(forumtest::sheetEntries(*sheet),
                      (std::vector<std::string>{"No Notification", "Instantly", "Weekly", "Cancel"}));
            ASSERT_TRUE(forumtest::tapButton(*screen, sheet, c.sheetChoice));
        }
        ASSERT_TRUE(waitUntil([&] { return lastParams() == c.params; })) << lastParams();
        ASSERT_TRUE(waitUntil([&] { return rightTitle(*list) == "Unsubscribe"; }));
        ASSERT_TRUE(forumtest::tapRightBarButton(*screen, *list));
        ASSERT_TRUE(waitUntil([&] { return rightTitle(*list) == "Subscribe"; }));
    }
}

TEST_F(SubForumListTest, MarksFromOtherThreadsMatchTheForumID) {
    auto list = openList(true);
    std::thread poster([] {
        core::NotificationCenter::shared().post("subscribeForum", nullptr, core::Value{{"forum_id", core::Value(102)}});
        core::NotificationCenter::shared().post("update forum read", nullptr, core::Value{{"forum_id", core::Value("102")}});
    });
    poster.join();
    EXPECT_FALSE(list->nodes()[0]["is_subscribed"].boolValue());  // only on the main thread
    screen->runTurn();
    EXPECT_TRUE(list->nodes()[0]["is_subscribed"].boolValue());
    EXPECT_TRUE(list->needsTableRefresh());
    // Unknown ids and the "unsubscribe all" notice.
    core::NotificationCenter::shared().post("subscribeForum", nullptr, core::Value{{"forum_id", core::Value(5)}});
    EXPECT_EQ(list->nodes().size(), 1u);
    core::NotificationCenter::shared().post("unsubscribeForum", nullptr,
                                            core::Value{{"type", core::Value("unsubscribe_all_forum")}});
    EXPECT_FALSE(list->nodes()[0]["is_subscribed"].boolValue());
}

TEST_F(SubForumListTest, LocalSubscriptionAddsAndRemovesEveryRecord) {
    loginAs("demo", "demo");
    // A record of the forum an earlier subscription left in the device's list.
    const std::string listKey = "VTRL_userLocalSubscribedForums:" + forum;
    core::Settings::shared().set(listKey, core::Value(std::vector<core::Value>{
                                              core::Value{{"forum_id", core::Value("101")}, {"local", core::Value(true)}}}));
    auto list = openList(false);
    ASSERT_EQ(list->localListKey(), listKey);
    EXPECT_EQ(rightTitle(*list), "Subscribe");
    ASSERT_TRUE(forumtest::tapRightBarButton(*screen, *list));
    EXPECT_EQ(rightTitle(*list), "Unsubscribe");
    EXPECT_EQ(core::Settings::shared().valueForKey(list->localListKey()).size(), 2u);
    ASSERT_TRUE(forumtest::tapRightBarButton(*screen, *list));
    EXPECT_EQ(core::Settings::shared().valueForKey(list->localListKey()).size(), 0u);
    EXPECT_EQ(rightTitle(*list), "Subscribe");
    EXPECT_TRUE(loggedMethods().size() >= 1);  // only the login reached the forum
    for (const auto& m : loggedMethods()) EXPECT_NE(m, "subscribe_forum");
}

TEST(GuestAddresses, RegistrationAndBrowserAddresses) {
    struct Reg {
        const char* forum;
        const char* regURL;
        bool kunena;
        const char* address;
    } regs[] = {
        {"http://f.example/plugins/kurmatsel/", "ucp.php?mode=register", false, "http://f.example/ucp.php?mode=register"},
        {"http://f.example/", "register.php;", false, "http://f.example/register.php"},
        {"http://f.example/", "", true, "http://f.example/index.php?option=com_users&view=registration"},
        {"http://f.example/", "ab", true, "http://f.example/index.php?option=com_users&view=registration"},
        {"http://f.example/", "", false, "http://f.example/"},
    };
    for (const Reg& r : regs) {
        SCOPED_TRACE(r.regURL);
        EXPECT_EQ(forums::guestRegistrationAddress(r.forum, core::Value{{"reg_url", core::Value(r.regURL)}}, r.kunena),
                  r.address);
    }
    struct Open {
        const char* address;
        const char* opened;  // nullptr: not opened
    } opens[] = {
        {"http://f.example/r", "http://f.example/r"},
        {"HTTPS://f.example/r", "HTTPS://f.example/r"},
        {"f.example/register", "http://f.example/register"},
        {"f.example:8080/register", "http://f.example:8080/register"},
        {"javascript:alert(1)", nullptr},
        {"file:///etc/passwd", nullptr},
        {"ftp://f.example/x", nullptr},
        {"", nullptr},
    };
    for (const Open& o : opens) {
        SCOPED_TRACE(o.address);
        auto got = forums::guestBrowserAddress(o.address);
        if (o.opened)
            EXPECT_EQ(got.value_or("<none>"), o.opened);
        else
            EXPECT_FALSE(got.has_value());
    }
}

class GuestScreenTest : public forumtest::ForumScreensTest {
protected:
    bool inProcess() const override { return true; }
    std::shared_ptr<ZBGuestViewController> openGuest() {
        auto guest = std::dynamic_pointer_cast<ZBGuestViewController>(shell::makeScreen("ZBGuestViewController"));
        EXPECT_NE(guest, nullptr);
        show(guest);
        return guest;
    }
    ZBLoginController* loginForm(ui::ViewController& s) {
        auto* presented = dynamic_cast<ui::NavigationController*>(s.presentedViewController());
        return presented ? dynamic_cast<ZBLoginController*>(presented->topViewController()) : nullptr;
    }
    // Waits for the guest's tree, then taps Login: the form it opened.
    ZBLoginController* loginButtonForm(ZBGuestViewController& guest) {
        EXPECT_TRUE(waitUntil([&] { return guest.isLoaded() && !guest.isLoading(); }));
        EXPECT_TRUE(shelltest::tapText(*screen, "Login"));
        screen->advance(1);
        return loginForm(guest);
    }
    // Fills the form's fields as a user types them and taps its Login button.
    ::testing::AssertionResult logIn(ZBLoginController& form, const std::string& name, const std::string& password) {
        if (auto typed = shelltest::typeAfresh(*screen, *form.nameField(), name); !typed) return typed;
        if (auto typed = shelltest::typeAfresh(*screen, *form.passwordField(), password); !typed) return typed;
        return forumtest::tapRightBarButton(*screen, form);
    }
};

TEST_F(GuestScreenTest, EachOpenAndGuestCase) {
    struct Case {
        const char* config;  // the "set" and "remove" of the control command
        bool treeLoads;
        bool loginOpens;
        const char* status;
    } cases[] = {
        {R"("set":{"is_open":1,"guest_okay":1})", true, false, ""},
        {R"("set":{"is_open":1,"guest_okay":0})", false, true, ""},
        {R"("set":{"is_open":0,"guest_okay":1})", false, false,
         "Access Denied\nThis forum is currently not available, please try again later"},
        {R"("set":{"is_open":0,"guest_okay":0})", false, false,
         "Access Denied\nThis forum is currently not available, please try again later"},
        {R"("remove":["is_open"])", false, false,
         "Failed to connect to forum\nPlease check with the forum administrator if this problem persists."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.config);
        core::Settings::shared().remove("VTRL_forumConfig:" + forum);
        ASSERT_TRUE(control(R"({"action":"reset"})"));
        ASSERT_TRUE(control(std::string(R"({"action":"config",)") + c.config + "}"));
        auto guest = openGuest();
        ASSERT_TRUE(waitUntil([&] {
            return !guest->isCheckingStatus() && !guest->isLoading() &&
                   (guest->isLoaded() || loginForm(*guest) || !guest->statusText().empty());
        })) << screen->window().dumpTree();
        screen->advance(0.5);
        EXPECT_EQ(guest->isLoaded(), c.treeLoads);
        EXPECT_EQ(loginForm(*guest) != nullptr, c.loginOpens);
        EXPECT_EQ(guest->noForumVisibleForGuest(), c.loginOpens);
        EXPECT_EQ(guest->statusText(), c.status);
        EXPECT_FALSE(forums::isActivityLabelShown(*guest));
        if (c.treeLoads) {
            // Link forums stay in the guest's by-name list.
            EXPECT_EQ(guest->lists().flatten.size(), listedNodes(guest->lists().tree, true));
            ASSERT_NE(guest->toolbar(), nullptr);
            std::string items;
            for (const auto& item : guest->toolbar()->items()) items += item->title() + "|";
            EXPECT_EQ(items, "Login|Register||Open in Browser|");
        }
        if (auto* form = loginForm(*guest)) {
            form->dismiss();
            screen->advance(1);
        }
        nav()->popToRootViewController(false);
        screen->advance(0.5);
        core::Settings::shared().eraseAll();
        ShellState::setPushWithoutAnimation(false);
    }
}

// The guest's toolbar on a phone holds Login, Register and Open in Browser:
// wider together than the bar, they give up their padding, so every button
// stays inside the bar and none covers another.
TEST_F(GuestScreenTest, TheToolbarsButtonsStayInsideThePhonesBar) {
    auto guest = openGuest();
    ASSERT_TRUE(waitUntil([&] { return guest->isLoaded() && !guest->isLoading(); })) << screen->window().dumpTree();
    screen->advance(0.5);
    const std::string tree = screen->window().dumpTree();
    // The toolbar's line, then its buttons' lines, one level deeper.
    const size_t bar = tree.find("Toolbar (0,");
    ASSERT_NE(bar, std::string::npos) << tree;
    double barX = 0, barY = 0, barW = 0, barH = 0;
    ASSERT_EQ(std::sscanf(tree.c_str() + bar, "Toolbar (%lf,%lf,%lf,%lf)", &barX, &barY, &barW, &barH), 4);
    std::vector<std::string> titles;
    double right = 0;
    for (size_t at = tree.find('\n', bar) + 1; at < tree.size();) {
        const size_t end = tree.find('\n', at);
        const std::string line = tree.substr(at, end - at);
        at = end == std::string::npos ? tree.size() : end + 1;
        const size_t button = line.find("BarItemButton (");
        if (button == std::string::npos) break;
        double x = 0, y = 0, w = 0, h = 0;
        ASSERT_EQ(std::sscanf(line.c_str() + button, "BarItemButton (%lf,%lf,%lf,%lf)", &x, &y, &w, &h), 4) << line;
        EXPECT_GE(x, right) << line << "\n" << tree;
        EXPECT_LE(x + w, barW) << line << "\n" << tree;
        right = x + w;
        titles.push_back(line.substr(line.find('"')));
    }
    EXPECT_EQ(titles, (std::vector<std::string>{"\"Login\"", "\"Register\"", "\"Open in Browser\""})) << tree;
    EXPECT_EQ(barW, 320);
}

// get_forum answers that hold no forum tree: the screens say that the
// forum's answer was not understood, as they do for other failures (the
// index with an alert, the guest screen with its status label below the
// tabs), instead of staying blank.
TEST_F(GuestScreenTest, AnAnswerThatIsNoTreeIsReportedNotLeftBlank) {
    const char* answers[] = {R"("a text")", "5", R"({"forum_id":"1","forum_name":"Not a list"})", R"(true)"};
    const std::string notUnderstood = "The forum's answer was not understood.";
    for (const char* answer : answers) {
        SCOPED_TRACE(answer);
        // The guest screen: the status label, clear of the tab bar above it.
        ASSERT_TRUE(control(std::string(R"({"method":"get_forum","answer":)") + answer + "}"));
        auto guest = openGuest();
        ASSERT_TRUE(waitUntil([&] { return !guest->isCheckingStatus() && !guest->isLoading() && !guest->statusText().empty(); }))
            << screen->window().dumpTree();
        EXPECT_EQ(guest->statusText(),
                  notUnderstood + "\nPlease check with the forum administrator if this problem persists.");
        EXPECT_FALSE(guest->isLoaded());
        EXPECT_TRUE(guest->lists().tree.empty());
        const ui::View* label = guest->categoryTable()->viewWithTag(ZBGuestViewController::kStatusLabelTag);
        ASSERT_NE(label, nullptr);
        EXPECT_GE(label->frame().minY(), guest->categoryTabs()->frame().maxY()) << screen->window().dumpTree();
        EXPECT_NE(screen->window().dumpTree().find(ui::describeQuoted(guest->statusText())), std::string::npos);
        nav()->popToRootViewController(false);
        screen->advance(0.5);

        // The forum index: an alert, and the list stays as it was.
        ASSERT_TRUE(control(std::string(R"({"method":"get_forum","answer":)") + answer + "}"));
        auto index = std::dynamic_pointer_cast<ZBCategoriesController>(shell::makeScreen("ZBCategoriesController"));
        ASSERT_NE(index, nullptr);
        show(index);
        ASSERT_TRUE(waitUntil([&] { return !index->isLoading() && topAlert() != nullptr; }))
            << screen->window().dumpTree();
        EXPECT_EQ(topAlert()->title(), "Forum Error");
        EXPECT_EQ(topAlert()->message(), notUnderstood);
        EXPECT_FALSE(index->isLoaded());
        EXPECT_FALSE(forums::isActivityLabelShown(*index));
        ASSERT_TRUE(forumtest::tapButton(*screen, topAlert(), 0));
        screen->advance(0.5);
        nav()->popToRootViewController(false);
        screen->advance(0.5);
    }
}

TEST_F(GuestScreenTest, TheStatusCheckAsksOnAWorkerAndSearchWaitsForATree) {
    ASSERT_TRUE(control(R"({"action":"queue","method":"get_config","hold":"config"})"));
    auto guest = openGuest();
    // The screen appeared while the forum had not answered yet.
    EXPECT_TRUE(guest->isCheckingStatus());
    EXPECT_TRUE(forums::isActivityLabelShown(*guest));
    // A tap on the search field, which heads the list by name, takes no
    // keyboard until the tree is in.
    ASSERT_TRUE(forumtest::tapTab(*screen, *guest->categoryTabs(), 1));
    auto tapSearch = [&] {
        ui::SearchBar* bar = guest->searchBar();
        bool shown = bar->window() != nullptr;
        for (const ui::View* v = bar; v && shown; v = v->superview()) shown = !v->isHidden();
        EXPECT_TRUE(shown) << screen->window().dumpTree();
        shelltest::tapView(*screen, *bar);
        const ui::View* focused = screen->window().firstResponderView();
        return focused != nullptr && focused->isDescendantOf(bar);
    };
    EXPECT_FALSE(tapSearch());
    ASSERT_TRUE(control(R"({"action":"release","gate":"config"})"));
    ASSERT_TRUE(waitUntil([&] { return guest->isLoaded() && !guest->isLoading(); }));
    EXPECT_FALSE(forums::isActivityLabelShown(*guest));
    EXPECT_TRUE(tapSearch()) << screen->window().dumpTree();
}

TEST_F(GuestScreenTest, RefusedGuestsCancellingTheFormLeaveTheForum) {
    ASSERT_TRUE(control(R"({"action":"config","set":{"guest_okay":0}})"));
    auto guest = openGuest();
    ASSERT_TRUE(waitUntil([&] { return loginForm(*guest) != nullptr; }));
    ASSERT_TRUE(shelltest::tapTextOnceShown(*screen, "Cancel"));
    ASSERT_TRUE(waitUntil([&] { return nav()->topViewController() != guest.get(); }));
    EXPECT_FALSE(ShellState::pushWithoutAnimation());
    // The form opened by itself once; the Login button opens it every time.
    EXPECT_FALSE(guest->isLoaded());
}

TEST_F(GuestScreenTest, RegisterOpensOnlyWebAddresses) {
    std::vector<std::string> opened;
    ui::setExternalOpenerHookForTesting([&](const std::string& url) {
        opened.push_back(url);
        return core::Status();
    });
    ASSERT_TRUE(control(R"({"action":"config","set":{"reg_url":"javascript:alert(1)//"}})"));
    auto guest = openGuest();
    ASSERT_TRUE(waitUntil([&] { return guest->isLoaded() && !guest->isLoading(); }));
    ASSERT_TRUE(shelltest::tapText(*screen, "Register"));
    ASSERT_TRUE(shelltest::tapText(*screen, "Open in Browser"));
    ui::setExternalOpenerHookForTesting(nullptr);
    // The relative path is joined to the forum's address, so it stays on the forum.
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0], forum + "javascript:alert(1)//");
    EXPECT_EQ(opened[1], forum);
}

TEST_F(GuestScreenTest, LoginFromTheFormWithBadThenGoodPassword) {
    auto guest = openGuest();
    ZBLoginController* form = loginButtonForm(*guest);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->nameField()->text(), "");

    // Empty fields do nothing.
    ASSERT_TRUE(forumtest::tapRightBarButton(*screen, *form));
    EXPECT_EQ(form->loginsStarted(), 0);

    // The forum holds its answer until the second tap is in, so that tap
    // lands while the first login runs.
    for (const char* method : {"login", "authorize_user"})
        ASSERT_TRUE(control(std::string(R"({"hold": "login", "method": ")") + method + "\"}"));
    ASSERT_TRUE(logIn(*form, "  demo ", "wrong"));
    ASSERT_TRUE(forumtest::tapRightBarButton(*screen, *form));  // ignored while the first runs
    EXPECT_EQ(form->loginsStarted(), 1);
    EXPECT_TRUE(form->isLogging());
    ASSERT_TRUE(control(R"({"action": "release", "gate": "login"})"));
    ASSERT_TRUE(waitUntil([&] { return !form->isLogging(); }));
    ASSERT_TRUE(control(R"({"action":"clear_queue"})"));  // the hold of the method not called
    // The forum's own refusal text is shown by the call facade; the form adds nothing.
    ASSERT_TRUE(waitUntil([&] { return topAlert() != nullptr && !form->isLogging(); }));
    EXPECT_EQ(topAlert()->title(), "System Message");
    EXPECT_EQ(loginForm(*guest), form);
    EXPECT_EQ(form->view()->viewWithTag(ZBLoginController::kMaskTag), nullptr);
    ASSERT_TRUE(forumtest::tapButton(*screen, topAlert(), 0));
    screen->advance(0.5);
    EXPECT_EQ(topAlert(), nullptr);

    // A refusal without a text: the form's own alert.
    for (const char* method : {"login", "authorize_user"})
        ASSERT_TRUE(control(std::string(R"({"action":"queue","answer":{"result":false,"authorize_result":false},"method":")") +
                            method + "\"}"));
    ASSERT_TRUE(forumtest::tapRightBarButton(*screen, *form));
    ASSERT_TRUE(waitUntil([&] { return topAlert() != nullptr && !form->isLogging(); }));
    EXPECT_EQ(topAlert()->title(), "Login Failed");
    EXPECT_EQ(form->loginsStarted(), 2);
    ASSERT_TRUE(forumtest::tapButton(*screen, topAlert(), 0));
    screen->advance(0.5);
    ASSERT_TRUE(control(R"({"action":"clear_queue"})"));
    // Refused logins save nothing, but the entered name stays the current account.
    EXPECT_FALSE(PasswordKeeper::sharedInstance().objectForKey(PasswordKeeper::passwordFieldKey(forum + "demo")));
    EXPECT_TRUE(core::Settings::shared().arrayForKey("VTRL_accountsArray").isNull() ||
                core::Settings::shared().arrayForKey("VTRL_accountsArray").size() == 0);
    EXPECT_EQ(ZBCacheManager::sharedInstance().LoadForumConfigStringForumURL("connection_forumCurrentAccount", forum),
              core::Value("demo"));

    ASSERT_TRUE(shelltest::typeAfresh(*screen, *form->passwordField(), "demo"));
    ASSERT_TRUE(forumtest::tapRightBarButton(*screen, *form));
    ASSERT_TRUE(waitUntil([&] { return loginForm(*guest) == nullptr; })) << screen->window().dumpTree();
    const auto name = PasswordKeeper::sharedInstance().objectForKey(PasswordKeeper::nameFieldKey(forum + "demo"));
    EXPECT_EQ(name.value_or(""), "demo");
    EXPECT_EQ(PasswordKeeper::sharedInstance().objectForKey(PasswordKeeper::passwordFieldKey(forum + "demo")).value_or(""),
              "demo");
    // The login went the shell's way: the account is among the saved ones.
    const core::Value accounts = core::Settings::shared().arrayForKey("VTRL_accountsArray");
    ASSERT_EQ(accounts.size(), 1u) << accounts.dump();
    EXPECT_EQ(accounts[0]["MultiAccount"], core::Value("demo"));
    EXPECT_EQ(accounts[0]["id"], core::Value("1"));
    // The user id came with the login: the login log asks no more of the forum.
    for (const auto& m : loggedMethods()) EXPECT_NE(m, "get_user_info");
    // The guest screen goes on to the forum's tab set.
    ASSERT_TRUE(waitUntil([&] { return nav()->topViewController() != guest.get(); }, 10)) << screen->window().dumpTree();
}

TEST_F(GuestScreenTest, TheLoginFormOwnsTheKeyboardAfterACancelledSearch) {
    // The road as a user walks it: search by name, cancel, open the login
    // form, Tab and type the password. The search field behind the form
    // never takes the focus, so the password never lands there.
    auto guest = openGuest();
    ASSERT_TRUE(waitUntil([&] { return guest->isLoaded() && !guest->isLoading(); }));
    shell::ScriptPlayer player(*screen, dir.path() + "/focus");
    auto tapPoint = [&](const ui::View& v) {
        const ui::Rect r = v.convertRectTo(v.bounds(), nullptr);
        return "[" + std::to_string(int(r.midX())) + ", " + std::to_string(int(r.midY())) + "]";
    };
    ASSERT_TRUE(play(player, R"([{"tap": "by Name"}, {"wait": "#"}])"));
    const ui::ViewPtr searchedBar = guest->searchBar()->sharedPtr();
    ASSERT_TRUE(play(player, R"([{"tap": )" + tapPoint(*searchedBar) + R"(}, {"type": "Nim"}, {"tap": "Cancel"}])"));
    ASSERT_FALSE(guest->searchBar()->isEditing());
    ASSERT_TRUE(play(player, R"([{"tap": "Login"}, {"wait": "Your password is only transmitted to the forum you connect to."}])"));
    ZBLoginController* form = loginForm(*guest);
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(form->nameField()->isFirstResponder());

    // Every search field behind the form: the one cancelled and the one in its place.
    std::vector<ui::TextField*> behind{&static_cast<ui::SearchBar&>(*searchedBar).searchField(),
                                       &guest->searchBar()->searchField()};
    std::vector<std::string> textsBehind;
    for (ui::TextField* field : behind) textsBehind.push_back(field->text());
    auto focusedIsInTheForm = [&] {
        ui::View* focused = screen->window().firstResponderView();
        return focused == form->nameField() || focused == form->passwordField();
    };
    struct Step {
        const char* script;
        ui::TextField* focused;
    };
    const Step steps[] = {
        {R"([{"type": "demo"}, {"key": "Tab"}])", form->passwordField()},
        {R"([{"key": "Tab"}])", form->nameField()},
        {R"([{"key": "Tab"}])", form->passwordField()},
        {R"([{"key": "shift+Tab"}])", form->nameField()},
        {R"([{"key": "shift+Tab"}])", form->passwordField()},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.script);
        ASSERT_TRUE(play(player, step.script));
        EXPECT_EQ(screen->window().firstResponderView(), step.focused) << screen->window().dumpTree();
    }
    ASSERT_TRUE(play(player, R"([{"type": "s3cret"}])"));
    EXPECT_EQ(form->passwordField()->text(), "s3cret");
    EXPECT_EQ(form->nameField()->text(), "demo");
    for (size_t i = 0; i < behind.size(); ++i) {
        ui::TextField* field = behind[i];
        EXPECT_EQ(field->text(), textsBehind[i]) << "nothing typed reached a field behind the form";
        // Nor can the program hand it the focus while the form is up.
        EXPECT_FALSE(field->becomeFirstResponder());
        EXPECT_TRUE(focusedIsInTheForm());
    }
    EXPECT_FALSE(guest->searchBar()->becomeFirstResponder());
    EXPECT_TRUE(focusedIsInTheForm());
    EXPECT_EQ(form->passwordField()->text(), "s3cret");
}

// The demo user has 3 unread messages: after a login from the guest screen the
// forum's tab set shows them on its Messages tab once the forum has told.
TEST_F(GuestScreenTest, ALoginFromTheGuestScreenShowsTheUnreadBadges) {
    auto guest = openGuest();
    ZBLoginController* form = loginButtonForm(*guest);
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(logIn(*form, "demo", "demo"));
    ASSERT_TRUE(waitUntil([&] { return nav()->topViewController() != guest.get(); }, 10)) << screen->window().dumpTree();
    ASSERT_TRUE(waitUntil([&] {
        const auto methods = loggedMethods();
        return std::find(methods.begin(), methods.end(), "get_inbox_stat") != methods.end();
    }));
    const std::string badge = R"(badges={"Messages":"3"})";
    ASSERT_TRUE(waitUntil([&] { return screen->window().dumpTree().find(badge) != std::string::npos; }))
        << screen->window().dumpTree();
}

TEST_F(GuestScreenTest, LoginFormKeepsTheCredentialsOfAForumThatIsNotInTheHistory) {
    // The account list records only visited forums; the form's own forum still
    // gets its name and password.
    core::Settings::shared().remove("VTRL_forumsArray");
    auto made = shell::makeScreen("ZBLoginController", core::Value{{"showLabel", core::Value(false)}}, "Login");
    auto* form = dynamic_cast<ZBLoginController*>(made.get());
    ASSERT_NE(form, nullptr);
    ui::ViewController* host = nav()->topViewController();
    host->presentViewController(shell::navigationFor(made), false);
    screen->advance(1);
    ASSERT_TRUE(logIn(*form, "demo", "demo"));
    ASSERT_TRUE(waitUntil([&] { return host->presentedViewController() == nullptr; })) << screen->window().dumpTree();
    PasswordKeeper& keeper = PasswordKeeper::sharedInstance();
    EXPECT_EQ(keeper.objectForKey(PasswordKeeper::nameFieldKey(forum + "demo")).value_or(""), "demo");
    EXPECT_EQ(keeper.objectForKey(PasswordKeeper::passwordFieldKey(forum + "demo")).value_or(""), "demo");
    EXPECT_EQ(core::Settings::shared().arrayForKey("VTRL_accountsArray").size(), 0u);
}

}  // namespace
