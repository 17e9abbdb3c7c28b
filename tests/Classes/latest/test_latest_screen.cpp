// The Latest screen and the forum group screen against a recorded forum, in
// process on the manual clock: sub-tabs, pages with search ids, failed first
// and later pages, grouping by forum and by date, the pull threshold, and
// reading a topic with and without removal from the Unread list.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "core/Format.h"
#include "core/Settings.h"
#include "core/Worker.h"
#include "json/Json.h"
#include "latest/LatestRows.h"
#include "latest/TopicReadNotice.h"
#include "latest/ZBLatestController.h"
#include "latest/ZBLatestTopicsController.h"
#include "forums/ZBTopicsModeration.h"
#include "moderation/ZBModeration.h"
#include "moderation/ModerationDialogs.h"
#include "moderation/screens/ModerationScreens.h"
#include "moderation/screens/ZBMoveController.h"
#include "moderation/screens/ZBThreadDeleteController.h"
#include "recorded_forum.h"
#include "services/ShellState.h"
#include "services/ZBCacheManager.h"
#include "services/ZBDataManager.h"
#include "shell/ActivityLabel.h"
#include "shell/AppDelegate.h"
#include "shell/AutoRefresh.h"
#include "shell/AppSettings.h"
#include "cells/TopicCells.h"
#include "toolkit/style/KXActivityLabel.h"
#include "toolkit/style/KXTabBar.h"
#include "shell/EGORefreshTableBottomView.h"
#include "shell/Screens.h"
#include "shell/ZBTableView.h"
#include "forum_screens_support.h"
#include "shell_test_support.h"
#include "ui/ActionSheet.h"
#include "ui/AlertView.h"
#include "ui/Label.h"
#include "ui/NavigationBar.h"
#include "ui/NavigationController.h"
#include "ui/PullToRefreshView.h"

namespace {

using latest::LatestTab;
using latest::ZBLatestController;
using latest::ZBLatestTopicsController;

// A page of a forum of `total` topics spread over 40 sub-forums, newest
// first; the answer carries a search id named after the first topic.
core::Value latestPage(int64_t total, int64_t first, int64_t last, bool unreadOnly) {
    core::Value topics = core::Value::array();
    for (int64_t i = first; i <= std::min(total - 1, last); ++i) {
        const int64_t forum = i % 40 + 1;
        char name[16];
        std::snprintf(name, sizeof name, "Forum %02d", int(forum));
        topics.push(core::Value{{"topic_id", std::to_string(1000 + i)},
                                {"forum_id", std::to_string(forum)},
                                {"forum_name", core::Value::data(name)},
                                {"topic_title", core::Value::data("Topic " + std::to_string(i))},
                                {"post_author_name", core::Value::data("user" + std::to_string(i % 5))},
                                {"post_time", core::Value::date(2000000000.0 - double(i) * 60)},
                                {"reply_number", i * 3},
                                {"new_post", unreadOnly || i % 3 == 0}});
    }
    return core::Value{{"topics", topics}, {"total_topic_num", total}, {"search_id", "s" + std::to_string(first)}};
}

ui::AlertView* shownAlert(ui::Window& window);

class LatestScreenTest : public shelltest::AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        latest::registerScreens();
        launch(true);
        ShellState::setCurrentForum(forum.url(), "Home Forum", 1);
        ASSERT_TRUE(ZBCacheManager::sharedInstance().setCurrentAccount(forum.url(), "anna").ok());
        setFlag(kZBCurrentAccountKey, "anna");
        setFlag("plugin_canUnread", "1");
        setFlag("plugin_getLatestTopic", "1");
        setFlag("plugin_APILevelKey", "4");
        serve(35);
    }
    void TearDown() override {
        if (screen && screen->window().orientation() != 1) (void)screen->rotate(1);
        shell::displayGlobals().landscape = false;
        EXPECT_TRUE(core::waitForIdle(30)) << core::liveWorkers() << " workers still live";
        shell::clearRegisteredScreens();
        AppFixture::TearDown();
    }
    void setFlag(const char* key, const char* value) {
        ZBCacheManager::sharedInstance().SaveForumConfigStringKeyForumURL(core::Value(value), key, forum.url());
    }
    // Every list of the forum holds `total` topics.
    void serve(int64_t total) {
        forum.handle("get_latest_topic", [total](const core::Value& p) {
            return recorded::Answer::of(latestPage(total, p[0].integerValue(), p[1].integerValue(), false));
        });
        forum.handle("get_unread_topic", [total](const core::Value& p) {
            return recorded::Answer::of(latestPage(total, p[0].integerValue(), p[1].integerValue(), true));
        });
        forum.handle("get_participated_topic", [total](const core::Value& p) {
            return recorded::Answer::of(latestPage(total, p[1].integerValue(), p[2].integerValue(), false));
        });
    }
    ui::NavigationController* nav() { return app->selectedNavigation(); }
    std::shared_ptr<ZBLatestController> open() {
        auto s = std::dynamic_pointer_cast<ZBLatestController>(shell::makeScreen("ZBLatestController"));
        EXPECT_NE(s, nullptr);
        if (!s) return s;
        nav()->pushViewController(s, false);
        screen->advance(0.5);
        EXPECT_TRUE(settled(*s)) << screen->window().dumpTree();
        return s;
    }
    bool settled(ZBLatestController& s) {
        return waitUntil([&] {
            for (LatestTab t : {LatestTab::Unread, LatestTab::Participated, LatestTab::All})
                if (s.hasList(t) && s.isLoading(t)) return false;
            return core::liveWorkers() == 0 && s.isLoaded(s.shownKey()) &&
                   s.view()->viewWithTag(shell::kActivityLabelViewTag) == nullptr;
        });
    }
    std::vector<std::string> calls(const std::string& method) const {
        std::vector<std::string> out;
        for (const auto& c : forum.calls(method)) out.push_back(json::toJson(c.params));
        return out;
    }
    // Pulls the shown list up past its end, as a reader does for the next
    // page, and lets it settle; how many calls of `method` the pull made.
    size_t pullMore(ZBLatestController& s, const std::string& method) {
        const size_t asked = forum.calls(method).size();
        shelltest::pullUpPastTheEnd(*screen, *s.table(s.shownKey()));
        (void)waitUntil([&] { return forum.calls(method).size() > asked; }, 1);
        EXPECT_TRUE(settled(s)) << screen->window().dumpTree();
        return forum.calls(method).size() - asked;
    }
    static std::string emptyText(ZBLatestController& s, LatestTab tab) {
        auto* label = dynamic_cast<ui::Label*>(s.table(tab)->viewWithTag(ZBLatestController::kEmptyLabelTag));
        return label && !label->isHidden() ? label->text() : std::string();
    }
    // The sub-tab bar heads the shown list and scrolls away with it: the
    // reader wheels back to the top, then taps the tab.
    void selectTab(ZBLatestController& s, int index) {
        ASSERT_TRUE(shelltest::scrollToTop(*screen, *s.table(s.shownKey())));
        ASSERT_TRUE(forumtest::tapTab(*screen, *s.tabBar(s.shownKey()), index)) << screen->window().dumpTree();
        ASSERT_TRUE(settled(s));
        EXPECT_EQ(s.tabBar(s.shownKey())->selectedTabIndex(), index);
    }
    // The sheet a row's detail button opens, tapped at the row's end.
    ui::ActionSheet* detailSheet(ZBLatestController& s, ui::TableView& table, const ui::IndexPath& row) {
        if (!shelltest::tapRow(*screen, table, row, true)) return nullptr;
        return s.shownSheet();
    }
    ::testing::AssertionResult tap(const ui::ActionSheet* sheet, const std::string& title) {
        return forumtest::tapButton(*screen, sheet, title);
    }
    ::testing::AssertionResult tap(const ui::ActionSheet* sheet, int index) {
        return forumtest::tapButton(*screen, sheet, index);
    }
    void useSortByForum(bool byForum) { core::Settings::shared().set("sortLatest", core::Value(byForum)); }

    recorded::RecordedForum forum;
};

TEST_F(LatestScreenTest, OpensOnUnreadThenPagesAllWithSearchIds) {
    auto s = open();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->shownKey(), LatestTab::Unread);
    EXPECT_EQ(calls("get_unread_topic"), std::vector<std::string>{"[0,19]"});
    EXPECT_EQ(s->counters(LatestTab::Unread).loaded, 20);
    EXPECT_EQ(s->unreadBadgeNumber(), 35);
    // By date: one section per run of one forum; the rows show the topics.
    const std::string dump = ui::dumpViewTree(*s->table(LatestTab::Unread));
    EXPECT_NE(dump.find("Topic 0"), std::string::npos);
    EXPECT_NE(dump.find("@ Forum 01"), std::string::npos);
    EXPECT_EQ(s->table(LatestTab::Unread)->numberOfSections(), 20);

    selectTab(*s, 2);
    EXPECT_EQ(s->shownKey(), LatestTab::All);
    EXPECT_TRUE(s->table(LatestTab::Unread)->isHidden());
    EXPECT_FALSE(s->table(LatestTab::All)->isHidden());
    ASSERT_EQ(pullMore(*s, "get_latest_topic"), 1u);
    EXPECT_EQ(calls("get_latest_topic"), (std::vector<std::string>{"[0,19]", "[20,39,\"s0\"]"}));
    EXPECT_EQ(s->counters(LatestTab::All).loaded, 35);
    EXPECT_EQ(pullMore(*s, "get_latest_topic"), 0u);  // all 35 are in
    // The saved sub-tab for the account and forum.
    EXPECT_EQ(core::Settings::shared().integerForKey("VTRL_lastestSubTabKey:anna:" + forum.url()), 502);
}

// A later page holding topics the list shows already (the forum answering a
// page again, or new topics pushing the old ones down): each topic is listed
// once.
TEST_F(LatestScreenTest, ALaterPageRepeatingTopicsListsEachOnce) {
    // A forum with the All list alone.
    setFlag("plugin_canUnread", "0");
    setFlag("plugin_isDZForum", "1");
    struct Case {
        const char* what;
        int64_t secondFirst, secondLast;  // the second page's topics
        size_t listed;
    };
    const Case cases[] = {
        {"the first page again", 0, 19, 20},
        {"overlapping the first", 10, 29, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        forum.clearLog();
        shell::AppDelegate::removeForceRefreshCache();
        forum.answerNext("get_latest_topic", recorded::Answer::of(latestPage(50, 0, 19, false)));
        forum.answerNext("get_latest_topic", recorded::Answer::of(latestPage(50, c.secondFirst, c.secondLast, false)));
        auto s = open();
        ASSERT_NE(s, nullptr);
        ASSERT_EQ(s->shownKey(), LatestTab::All);
        ASSERT_EQ(pullMore(*s, "get_latest_topic"), 1u);
        std::set<std::string> ids;
        size_t rows = 0;
        for (const core::Value& g : s->groups(LatestTab::All).items())
            for (const core::Value& t : g["forum_topics"].items()) {
                ids.insert(t["topic_id"].stringValue());
                ++rows;
            }
        EXPECT_EQ(ids.size(), c.listed);
        EXPECT_EQ(rows, c.listed);
        ui::TableView& table = *s->table(LatestTab::All);
        int shownRows = 0;
        for (int i = 0; i < table.numberOfSections(); ++i) shownRows += table.numberOfRowsInSection(i);
        EXPECT_EQ(size_t(shownRows), c.listed);
        // The last row shown is the last new topic.
        table.scrollToRowAtIndexPath(ui::IndexPath{table.numberOfSections() - 1, 0}, ui::TableViewScrollPosition::Bottom,
                                     false);
        screen->runTurn();
        const std::string last = "Topic " + std::to_string(c.listed - 1);
        EXPECT_NE(ui::dumpViewTree(table).find(ui::describeQuoted(last)), std::string::npos) << ui::dumpViewTree(table);
        nav()->popViewController(false);
        screen->advance(0.5);
        ASSERT_TRUE(core::waitForIdle(15));
    }
}

// Each page is stored on its own: a later page leaves the stored earlier
// ones as they were and adds its own groups, and the list reads back whole
// (a new screen shows it from the store, without asking the forum).
TEST_F(LatestScreenTest, ALaterPageIsStoredBesideTheEarlierOnes) {
    setFlag("plugin_canUnread", "0");
    setFlag("plugin_isDZForum", "1");
    serve(50);
    const char* key = "connection_forumLatestGroupAllArray";
    ZBCacheManager& cache = ZBCacheManager::sharedInstance();
    auto s = open();
    ASSERT_NE(s, nullptr);
    const core::Value firstPage = s->groups(LatestTab::All);
    ASSERT_EQ(latest::topicCount(firstPage), 20u);
    EXPECT_EQ(cache.LoadForumArrayPagesKeyForumID(forum.url(), key, core::Value()), core::Value::array({firstPage}));

    for (size_t pages = 2; pages <= 3; ++pages) {
        SCOPED_TRACE(pages);
        const core::Value before = s->groups(LatestTab::All);
        const core::Value storedBefore = cache.LoadForumArrayPagesKeyForumID(forum.url(), key, core::Value());
        shelltest::pullUpPastTheEnd(*screen, *s->table(LatestTab::All));
        ASSERT_TRUE(waitUntil([&] { return latest::topicCount(s->groups(LatestTab::All)) > latest::topicCount(before); }))
            << screen->window().dumpTree();
        ASSERT_TRUE(settled(*s));
        const core::Value stored = cache.LoadForumArrayPagesKeyForumID(forum.url(), key, core::Value());
        ASSERT_EQ(stored.size(), pages);
        // The pages stored before are untouched; the new one holds the groups it opened.
        for (size_t p = 0; p + 1 < pages; ++p) EXPECT_EQ(stored[p], storedBefore[p]) << p;
        EXPECT_EQ(stored[0], firstPage);
        core::Value added = core::Value::array();
        for (size_t g = before.size(); g < s->groups(LatestTab::All).size(); ++g) added.push(s->groups(LatestTab::All)[g]);
        EXPECT_EQ(stored[pages - 1], added);
        EXPECT_EQ(cache.LoadForumArrayKeyForumID(forum.url(), key, core::Value()), s->groups(LatestTab::All));
    }
    EXPECT_EQ(calls("get_latest_topic"),
              (std::vector<std::string>{"[0,19]", "[20,39,\"s0\"]", "[40,59,\"s20\"]"}));
    // The rows on screen reach the last page's topics.
    shell::ZBTableView& table = *s->table(LatestTab::All);
    ASSERT_TRUE(screen->key(ui::key::End));
    screen->runTurn();
    EXPECT_NE(ui::dumpViewTree(table).find("\"Topic 49\""), std::string::npos) << ui::dumpViewTree(table);

    // A second screen of the run shows the whole stored list.
    const core::Value held = s->groups(LatestTab::All);
    nav()->popViewController(false);
    screen->advance(0.5);
    s.reset();
    auto again = open();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->groups(LatestTab::All), held);
    EXPECT_EQ(calls("get_latest_topic").size(), 3u);
}

// A view's frame "(x,y,w,h)" from its dump line, after `key` (none: the frame).
std::optional<ui::Rect> dumpedBox(const std::string& line, const std::string& key = "") {
    const size_t at = key.empty() ? line.find(" (") + 1 : line.find(key);
    if (at == std::string::npos || at == 0) return std::nullopt;
    double x = 0, y = 0, w = 0, h = 0;
    if (std::sscanf(line.c_str() + at + (key.empty() ? 0 : key.size()), "(%lf,%lf,%lf,%lf)", &x, &y, &w, &h) != 4)
        return std::nullopt;
    return ui::Rect(x, y, w, h);
}

TEST_F(LatestScreenTest, TheUnreadBadgeLeavesTheTitleReadable) {
    // 35 unread topics, then 150 ("99+"); the bar of each sub-tab's table
    // shows the badge at the Unread tab's corner, clear of its title.
    for (int64_t total : {int64_t(35), int64_t(150)}) {
        SCOPED_TRACE(total);
        serve(total);
        shell::AppDelegate::removeForceRefreshCache();
        auto s = open();
        ASSERT_NE(s, nullptr);
        for (const char* tab : {"Unread", "Participated", "All", "Unread"}) {
            SCOPED_TRACE(tab);
            ASSERT_TRUE(shelltest::playSteps(*screen, std::string(R"([{"tap": ")") + tab + R"("}])"));
            ASSERT_TRUE(settled(*s));
            KXTabBar* bar = s->tabBar(s->shownKey());
            ASSERT_NE(bar, nullptr);
            const std::string dump = ui::dumpViewTree(*bar);
            // The Unread tab's line and its badge's line below it.
            const size_t tabAt = dump.find("\"Unread\"");
            ASSERT_NE(tabAt, std::string::npos) << dump;
            const size_t lineStart = dump.rfind('\n', tabAt) + 1;
            const std::string tabLine = dump.substr(lineStart, dump.find('\n', tabAt) - lineStart);
            const size_t badgeAt = dump.find("KXLabel", tabAt);
            ASSERT_NE(badgeAt, std::string::npos) << dump;
            const std::string badgeLine = dump.substr(badgeAt, dump.find('\n', badgeAt) - badgeAt);
            EXPECT_NE(badgeLine.find(total < 100 ? "\"35\"" : "\"99+\""), std::string::npos) << badgeLine;
            const auto tabFrame = dumpedBox(tabLine);
            const auto text = dumpedBox(tabLine, "text=");
            const auto badge = dumpedBox(badgeLine);
            ASSERT_TRUE(tabFrame && text && badge) << dump;
            // The badge at the top right corner; the whole title inside the
            // tab, left of the badge.
            EXPECT_NEAR(badge->maxX(), tabFrame->width() - 1, 0.5) << dump;
            EXPECT_NEAR(badge->y(), 1, 0.5) << dump;
            EXPECT_GE(text->x(), 0) << dump;
            EXPECT_LE(text->maxX(), badge->x()) << dump;
            EXPECT_GT(text->width(), 30) << dump;
        }
        nav()->popViewController(false);
        screen->advance(0.5);
    }
}

TEST_F(LatestScreenTest, TheSavedSubTabOpensNextTime) {
    for (int64_t saved : {int64_t(0), int64_t(503), int64_t(501)}) {
        SCOPED_TRACE(saved);
        core::Settings::shared().set("VTRL_lastestSubTabKey:anna:" + forum.url(), core::Value(saved));
        auto s = open();
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->shownKey(), saved == 501 ? LatestTab::Participated : LatestTab::Unread);
        if (saved == 503) {
            // The second screen of the run shows the Unread list the first
            // one fetched, from the cache store, with its rows.
            EXPECT_TRUE(s->cellsPrepared(LatestTab::Unread));
            EXPECT_EQ(s->table(LatestTab::Unread)->numberOfSections(), 20);
        }
        nav()->popViewController(false);
        screen->advance(0.5);
    }
    // The Unread list was fetched once in the run; the account name goes as bytes.
    EXPECT_EQ(calls("get_unread_topic"), std::vector<std::string>{"[0,19]"});
    EXPECT_EQ(calls("get_participated_topic"), std::vector<std::string>{"[\"YW5uYQ==\",0,19]"});
}

TEST_F(LatestScreenTest, AFailedLaterPageIsAskedForAgain) {
    core::Settings::shared().set("VTRL_lastestSubTabKey:anna:" + forum.url(), core::Value(502));
    auto s = open();
    ASSERT_NE(s, nullptr);
    forum.answerNext("get_latest_topic", recorded::Answer::faultOf(5, "Busy."));
    ASSERT_EQ(pullMore(*s, "get_latest_topic"), 1u);
    // The reader closes the alert the failure shows.
    ASSERT_TRUE(waitUntil([&] { return shownAlert(screen->window()) != nullptr; }));
    ASSERT_TRUE(forumtest::answerFrontOverlay(*screen, 0));
    EXPECT_EQ(s->counters(LatestTab::All).pages, 0);
    EXPECT_EQ(s->counters(LatestTab::All).loaded, 20);
    ASSERT_EQ(pullMore(*s, "get_latest_topic"), 1u);
    EXPECT_EQ(calls("get_latest_topic"), (std::vector<std::string>{"[0,19]", "[20,39,\"s0\"]", "[20,39,\"s0\"]"}));
    EXPECT_EQ(s->counters(LatestTab::All).loaded, 35);
}

TEST_F(LatestScreenTest, AFailedFirstLoadSaysSo) {
    forum.answerNext("get_unread_topic", recorded::Answer::faultOf(5, "Busy."));
    auto s = open();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(emptyText(*s, LatestTab::Unread), lists::kListLoadFailedText);
    // The reader closes the alert the failure shows and pulls the list down.
    ASSERT_TRUE(waitUntil([&] { return shownAlert(screen->window()) != nullptr; }));
    ASSERT_TRUE(forumtest::answerFrontOverlay(*screen, 0));
    // A forum that has none says that.
    ASSERT_TRUE(shelltest::pullDownToRefresh(*screen, *s->table(LatestTab::Unread)));
    ASSERT_TRUE(settled(*s));
    EXPECT_EQ(emptyText(*s, LatestTab::Unread), "");
    serve(0);
    ASSERT_TRUE(shelltest::pullDownToRefresh(*screen, *s->table(LatestTab::Unread)));
    ASSERT_TRUE(settled(*s));
    EXPECT_EQ(emptyText(*s, LatestTab::Unread), "There are no new threads to view.");
}

// Grouped by forum, the list counts its topics in its last row: a first load
// that failed has nothing to count, and the count comes with the topics.
TEST_F(LatestScreenTest, AFailedFirstLoadGroupedByForumCountsNothing) {
    useSortByForum(true);
    forum.answerNext("get_unread_topic", recorded::Answer::faultOf(5, "Busy."));
    auto s = open();
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(waitUntil([&] { return shownAlert(screen->window()) != nullptr; }));
    ASSERT_TRUE(forumtest::answerFrontOverlay(*screen, 0));
    ASSERT_TRUE(settled(*s));
    ui::TableView& t = *s->table(LatestTab::Unread);
    std::string shown = ui::dumpViewTree(t);
    EXPECT_NE(shown.find("could not be loaded"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("Topics Loaded"), std::string::npos) << shown;
    EXPECT_EQ(shown.find(" of 0"), std::string::npos) << shown;
    ASSERT_TRUE(shelltest::pullDownToRefresh(*screen, t));
    ASSERT_TRUE(settled(*s));
    ASSERT_EQ(t.numberOfRowsInSection(0), 20 + 1);
    ASSERT_TRUE(shelltest::wheelIntoSight(*screen, t, [&]() -> std::optional<ui::Rect> {
        return t.convertRectTo(t.rectForRowAtIndexPath(ui::IndexPath{0, 20}), nullptr);
    }));
    shown = ui::dumpViewTree(t);
    EXPECT_EQ(shown.find("could not be loaded"), std::string::npos) << shown;
    EXPECT_NE(shown.find("20 of 35 Topics Loaded"), std::string::npos) << shown;
}

TEST_F(LatestScreenTest, GroupedByForumWithTheLoadMoreRow) {
    useSortByForum(true);
    auto s = open();
    ASSERT_NE(s, nullptr);
    ui::TableView& t = *s->table(LatestTab::Unread);
    ASSERT_EQ(t.numberOfSections(), 1);
    ASSERT_EQ(t.numberOfRowsInSection(0), 20 + 1);  // 20 forums and the load-more row
    // The reader goes to the list's end (End): the last row offers the rest.
    ASSERT_TRUE(screen->key(ui::key::End));
    auto more = t.cellForRowAtIndexPath(ui::IndexPath{0, 20});
    ASSERT_NE(more, nullptr);
    ASSERT_NE(more->window(), nullptr);
    const std::string dump = ui::dumpViewTree(*more);
    EXPECT_NE(dump.find("Load More Unread Topics"), std::string::npos) << dump;
    EXPECT_NE(dump.find("20 of 35 Topics Loaded"), std::string::npos) << dump;
    EXPECT_EQ(s->loadMoreView(LatestTab::Unread), nullptr);  // no footer while grouped
    ASSERT_TRUE(shelltest::tapRow(*screen, t, ui::IndexPath{0, 20}));
    EXPECT_EQ(s->view()->viewWithTag(shell::kActivityLabelViewTag), nullptr);
    ASSERT_TRUE(settled(*s));
    EXPECT_EQ(calls("get_unread_topic"), (std::vector<std::string>{"[0,19]", "[20,39,\"s0\"]"}));
    // 35 forums of one topic each, in the order of their names; all are in.
    ASSERT_EQ(t.numberOfRowsInSection(0), 35);
    EXPECT_EQ(latest::groupName(s->groups(LatestTab::Unread)[0]), "Forum 01");
    EXPECT_EQ(latest::groupName(s->groups(LatestTab::Unread)[34]), "Forum 35");
}

TEST_F(LatestScreenTest, ReadingInAGroupRemovesItEverywhere) {
    useSortByForum(true);
    core::Settings::shared().set("autoRemoveEnabled", core::Value(true));
    auto s = open();
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(shelltest::tapRow(*screen, *s->table(LatestTab::Unread), ui::IndexPath{0, 0}));  // Forum 01's group
    screen->advance(0.5);
    auto group = std::dynamic_pointer_cast<ZBLatestTopicsController>(nav()->viewControllers().back());
    ASSERT_NE(group, nullptr);
    ASSERT_TRUE(waitUntil([&] { return group->normalCellPrepared(); }));
    EXPECT_EQ(group->strTitle(), "Forum 01");
    EXPECT_EQ(group->table()->numberOfRowsInSection(0), 1);
    ASSERT_TRUE(shelltest::tapRow(*screen, *group->table(), ui::IndexPath{0, 0}));  // opens the thread, marks it read
    screen->advance(0.5);
    EXPECT_EQ(group->table()->numberOfSections(), 0);
    auto* label = dynamic_cast<ui::Label*>(group->table()->viewWithTag(ZBLatestTopicsController::kEmptyLabelTag));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), "There are no threads to view.");
    EXPECT_FALSE(latest::findTopic(s->groups(LatestTab::Unread), "1000"));
    EXPECT_EQ(s->counters(LatestTab::Unread).total, 34);
    EXPECT_EQ(s->unreadBadgeNumber(), 34);
    // Forum 01's group went with its only topic.
    EXPECT_EQ(s->table(LatestTab::Unread)->numberOfRowsInSection(0), 19 + 1);
}

TEST_F(LatestScreenTest, ReadingByDateRestylesTheRowAndKeepsIt) {
    core::Settings::shared().set("autoRemoveEnabled", core::Value(false));
    auto s = open();
    ASSERT_NE(s, nullptr);
    // A topic read elsewhere (the app's notice); read already, it changes nothing.
    latest::postTopicRead(core::Value(int64_t(1001)));
    latest::postTopicRead(core::Value(int64_t(1001)));
    screen->runTurn();
    EXPECT_EQ(s->unreadBadgeNumber(), 34);
    ASSERT_TRUE(shelltest::tapRow(*screen, *s->table(LatestTab::Unread), ui::IndexPath{0, 0}));
    screen->advance(0.5);
    // Back to the list.
    nav()->popToViewController(s.get(), false);
    screen->advance(0.5);
    EXPECT_EQ(s->unreadBadgeNumber(), 33);
    EXPECT_EQ(s->counters(LatestTab::Unread).stillUnread, 18);
    EXPECT_EQ(s->counters(LatestTab::Unread).total, 35);
    ASSERT_EQ(s->cells(LatestTab::Unread).size(), 20u);
    const std::string dump = ui::dumpViewTree(*s->cells(LatestTab::Unread)[0][0]);
    EXPECT_NE(dump.find("badge=outlined"), std::string::npos) << dump;
    EXPECT_EQ(s->moderationTopicIndexSection(), 0);
    // The next page starts at the topics still unread.
    ASSERT_EQ(pullMore(*s, "get_unread_topic"), 1u) << screen->window().dumpTree();
    EXPECT_EQ(calls("get_unread_topic"), (std::vector<std::string>{"[0,19]", "[18,37,\"s0\"]"}));
}

TEST_F(LatestScreenTest, PullingSixtyPointsDoesNotArmTheReload) {
    auto s = open();
    ASSERT_NE(s, nullptr);
    ui::TableView& t = *s->table(LatestTab::Unread);
    ui::PullToRefreshView* header = nullptr;
    for (const auto& v : t.subviews())
        if (auto* h = dynamic_cast<ui::PullToRefreshView*>(v.get())) header = h;
    ASSERT_NE(header, nullptr);
    ASSERT_EQ(t.contentOffset().y, 0);
    // A finger held on the list drags it down; past its top the list follows
    // at half the finger's pace, so 120 points of finger pull it 60.
    const ui::Rect shown = t.convertRectTo(t.bounds(), nullptr);
    const double x = shown.midX(), y = shown.y() + 40;
    auto shows = [&](const std::string& text) { return screen->window().dumpTree().find(text) != std::string::npos; };
    screen->touchDown({x, y});
    for (int step = 1; step <= 12; ++step) {
        screen->advance(0.02);
        screen->touchMove({x, y + 10.0 * step});
    }
    EXPECT_EQ(t.contentOffset().y, -60);
    EXPECT_EQ(header->state(), ui::PullToRefreshState::Normal);
    EXPECT_TRUE(shows("Pull down to refresh...")) << screen->window().dumpTree();
    screen->advance(0.02);
    screen->touchMove({x, y + 122});
    EXPECT_EQ(t.contentOffset().y, -61);
    EXPECT_EQ(header->state(), ui::PullToRefreshState::Pulling);
    EXPECT_TRUE(shows("Release to refresh...")) << screen->window().dumpTree();
    screen->touchUp({x, y + 122});
    ASSERT_TRUE(waitUntil([&] { return calls("get_unread_topic").size() == 2; }));
    ASSERT_TRUE(settled(*s));
    EXPECT_EQ(calls("get_unread_topic"), (std::vector<std::string>{"[0,19]", "[0,19]"}));
}

TEST_F(LatestScreenTest, AForumWithNeitherListShowsAllAlone) {
    setFlag("plugin_canUnread", "0");
    setFlag("plugin_isDZForum", "1");
    auto s = open();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->shownKey(), LatestTab::All);
    EXPECT_EQ(s->tabBar(LatestTab::All), nullptr);
    EXPECT_EQ(s->table(LatestTab::Unread), nullptr);
    EXPECT_EQ(s->table(LatestTab::Participated), nullptr);
    EXPECT_EQ(calls("get_latest_topic"), std::vector<std::string>{"[0,19]"});
    // 20 of 35 by date: the footer offers the next page.
    EXPECT_NE(s->loadMoreView(LatestTab::All), nullptr);
}

// The alert the screen shows last, if any.
ui::AlertView* shownAlert(ui::Window& window) { return ui::topAlertView(window); }

// Checks that the one alert up has this title and message and answers it:
// nothing waits below it.
void answerTheOneAlert(backend::HeadlessScreen& screen, const char* title, const char* message) {
    ui::AlertView* alert = shownAlert(screen.window());
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->title(), title);
    EXPECT_EQ(alert->message(), message);
    ASSERT_TRUE(forumtest::tapButton(screen, alert, 0));
    screen.advance(0.5);
    EXPECT_EQ(shownAlert(screen.window()), nullptr);
}

TEST_F(LatestScreenTest, OnlyAForumThatMarksReadHasTheMarkReadButton) {
    for (const char* canMarkRead : {"0", "1"}) {
        SCOPED_TRACE(canMarkRead);
        setFlag("plugin_canMarkRead", canMarkRead);
        auto s = open();
        ASSERT_NE(s, nullptr);
        auto right = s->navigationItem().rightBarButtonItem();
        EXPECT_EQ(right != nullptr, std::string(canMarkRead) == "1");
        nav()->popViewController(false);
        screen->advance(0.5);
    }
}

// Whether the table shows a row's swipe button titled `title`.
bool showsRowButton(ui::TableView& table, const std::string& title) {
    return ui::dumpViewTree(table).find("\"" + title + "\"") != std::string::npos;
}

TEST_F(LatestScreenTest, SwipingAnUnreadRowMarksItReadOnceTheForumAccepts) {
    struct Case {
        const char* what;
        const char* api;
        const char* markTopicRead;  // the forum says it has mark_topic_read
        const char* method;
        const char* params;
        recorded::Answer answer;
        const char* alertTitle;    // nullptr: accepted, no alert
        const char* alertMessage;
    };
    const recorded::Answer accepted = recorded::Answer::of(core::Value{{"result", true}});
    // Case i swipes the row of topic 100i (one topic per section by date).
    const Case cases[] = {
        {"level 4", "4", "0", "mark_topic_read", "[[\"1000\"]]", accepted, nullptr, nullptr},
        {"level 3 with the call", "3", "1", "mark_topic_read", "[[\"1001\"]]", accepted, nullptr, nullptr},
        {"level 3 without it", "3", "0", "get_thread_by_unread", "[\"1002\",20]", accepted, nullptr, nullptr},
        {"refused with a text", "4", "0", "mark_topic_read", "[[\"1003\"]]",
         recorded::Answer::of(core::Value{{"result", false}, {"result_text", core::Value::data("Not now")}}),
         "System Message", "Not now"},
        {"refused without one", "3", "0", "get_thread_by_unread", "[\"1004\",20]",
         recorded::Answer::of(core::Value{{"result", false}}), "System Message",
         "The forum did not mark the topics as read."},
        {"a fault", "4", "0", "mark_topic_read", "[[\"1005\"]]", recorded::Answer::faultOf(18, "Topic gone"),
         "Topic Error", "Topic gone"},
    };
    core::Settings::shared().set("autoRemoveEnabled", core::Value(false));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        setFlag("plugin_APILevelKey", c.api);
        setFlag("plugin_forumSupportMarkTopicRead:%@", c.markTopicRead);
        forum.answerNext(c.method, c.answer);
        auto s = open();
        ASSERT_NE(s, nullptr);
        ui::TableView& table = *s->table(LatestTab::Unread);
        const ui::IndexPath row{int(i), 0};
        // A sideways drag on the unread row brings up its button.
        ASSERT_TRUE(shelltest::swipeRow(*screen, table, row));
        ASSERT_EQ(table.rowShowingDeleteConfirmation(), row);
        ASSERT_TRUE(showsRowButton(table, "Mark as Read")) << ui::dumpViewTree(table);
        const size_t before = forum.calls(c.method).size();
        ASSERT_TRUE(shelltest::playSteps(*screen, R"([{"tap": "Mark as Read"}])"));
        ASSERT_TRUE(forum.waitForCalls(c.method, before + 1, 30));
        ASSERT_TRUE(core::waitForIdle(30));
        screen->advance(0.2);
        EXPECT_EQ(calls(c.method).back(), c.params);
        EXPECT_FALSE(showsRowButton(table, "Mark as Read"));
        const std::string dump = ui::dumpViewTree(*s->cells(LatestTab::Unread)[i][0]);
        if (!c.alertTitle) {
            EXPECT_EQ(shownAlert(screen->window()), nullptr);
            EXPECT_NE(dump.find("badge=outlined"), std::string::npos) << dump;
            // Read now, the row no longer swipes.
            ASSERT_TRUE(shelltest::swipeRow(*screen, table, row));
            EXPECT_FALSE(showsRowButton(table, "Mark as Read")) << ui::dumpViewTree(table);
        } else {
            // Nothing is marked: the row stays unread and still swipes.
            answerTheOneAlert(*screen, c.alertTitle, c.alertMessage);
            EXPECT_NE(dump.find("badge=filled"), std::string::npos) << dump;
            const std::string after = ui::dumpViewTree(*s->cells(LatestTab::Unread)[i][0]);
            EXPECT_NE(after.find("badge=filled"), std::string::npos) << after;
            ASSERT_TRUE(shelltest::swipeRow(*screen, table, row));
            EXPECT_TRUE(showsRowButton(table, "Mark as Read")) << ui::dumpViewTree(table);
        }
        // Grouped by forum, no row swipes.
        useSortByForum(true);
        nav()->popViewController(false);
        screen->advance(0.5);
        ASSERT_TRUE(core::waitForIdle(30));
        auto grouped = open();
        ASSERT_NE(grouped, nullptr);
        ui::TableView& groups = *grouped->table(LatestTab::Unread);
        ASSERT_TRUE(shelltest::swipeRow(*screen, groups, ui::IndexPath{0, 1}));
        EXPECT_FALSE(groups.rowShowingDeleteConfirmation().has_value());
        EXPECT_FALSE(showsRowButton(groups, "Mark as Read"));
        useSortByForum(false);
        nav()->popViewController(false);
        screen->advance(0.5);
    }
}

TEST_F(LatestScreenTest, AReadRowHasNoSwipe) {
    // The All list by date: every third topic is unread.
    core::Settings::shared().set("VTRL_lastestSubTabKey:anna:" + forum.url(), core::Value(502));
    auto s = open();
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->shownKey(), LatestTab::All);
    ui::TableView& table = *s->table(LatestTab::All);
    ASSERT_TRUE(shelltest::swipeRow(*screen, table, ui::IndexPath{1, 0}));  // topic 1001, read
    EXPECT_FALSE(table.rowShowingDeleteConfirmation().has_value());
    EXPECT_FALSE(showsRowButton(table, "Mark as Read"));
    ASSERT_TRUE(shelltest::swipeRow(*screen, table, ui::IndexPath{0, 0}));  // topic 1000, unread
    EXPECT_EQ(table.rowShowingDeleteConfirmation(), (ui::IndexPath{0, 0}));
    EXPECT_TRUE(showsRowButton(table, "Mark as Read")) << ui::dumpViewTree(table);
}

TEST_F(LatestScreenTest, MarkReadShowsEveryListReadOnceTheForumAccepts) {
    setFlag("plugin_canMarkRead", "1");
    core::Settings::shared().set("VTRL_lastestSubTabKey:anna:" + forum.url(), core::Value(502));
    auto s = open();
    ASSERT_NE(s, nullptr);
    selectTab(*s, 0);  // Unread
    selectTab(*s, 2);  // back to All
    ASSERT_EQ(s->shownKey(), LatestTab::All);
    ASSERT_NE(ui::dumpViewTree(*s->table(LatestTab::All)).find("badge=filled"), std::string::npos);
    ASSERT_EQ(s->unreadBadgeNumber(), 35);

    // Asked first while the hint is on; "Cancel" does nothing.
    core::Settings::shared().set("markAsReadHint", core::Value(true));
    ASSERT_TRUE(forumtest::tapRightBarButton(*screen, *s));
    ui::AlertView* alert = shownAlert(screen->window());
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->message(), "Are you sure to mark all the unread posts as read?");
    ASSERT_TRUE(forumtest::tapButton(*screen, alert, 0));
    screen->advance(0.5);
    EXPECT_TRUE(calls("mark_all_as_read").empty());

    // A refusal or a fault says so and marks nothing.
    core::Settings::shared().set("markAsReadHint", core::Value(false));
    struct Refusal {
        const char* what;
        recorded::Answer answer;
        const char* title;
        const char* message;
    };
    const Refusal refusals[] = {
        {"refused", recorded::Answer::of(core::Value{{"result", false}, {"result_text", core::Value::data("Later")}}),
         "System Message", "Later"},
        {"a fault", recorded::Answer::faultOf(18, "Busy."), "Topic Error", "Busy."},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.what);
        forum.answerNext("mark_all_as_read", r.answer);
        ASSERT_TRUE(forumtest::tapRightBarButton(*screen, *s));
        ASSERT_TRUE(waitUntil([&] { return !s->isMarkingAllRead(); }));
        ASSERT_TRUE(core::waitForIdle(30));
        answerTheOneAlert(*screen, r.title, r.message);
        ASSERT_TRUE(settled(*s));
        const std::string still = ui::dumpViewTree(*s->table(LatestTab::All));
        EXPECT_NE(still.find("badge=filled"), std::string::npos) << still;
        EXPECT_EQ(s->unreadBadgeNumber(), 35);
        EXPECT_FALSE(s->groups(LatestTab::Unread).empty());
        EXPECT_EQ(s->counters(LatestTab::Unread).total, 35);
        EXPECT_NE(s->navigationItem().rightBarButtonItem(), nullptr);
    }

    // Accepted: every list shows read.
    forum.answerNext("mark_all_as_read", recorded::Answer::of(core::Value{{"result", true}}));
    ASSERT_TRUE(forumtest::tapRightBarButton(*screen, *s));
    ASSERT_TRUE(waitUntil([&] { return !s->isMarkingAllRead(); }));
    screen->advance(0.5);
    ASSERT_TRUE(settled(*s));
    EXPECT_EQ(shownAlert(screen->window()), nullptr);
    EXPECT_EQ(calls("mark_all_as_read"), (std::vector<std::string>{"[]", "[]", "[]"}));
    const std::string all = ui::dumpViewTree(*s->table(LatestTab::All));
    EXPECT_EQ(all.find("badge=filled"), std::string::npos) << all;
    EXPECT_NE(all.find("badge=outlined"), std::string::npos) << all;
    EXPECT_NE(all.find("Topic 0"), std::string::npos);
    EXPECT_EQ(s->unreadBadgeNumber(), 0);
    EXPECT_TRUE(s->groups(LatestTab::Unread).empty());
    EXPECT_EQ(s->counters(LatestTab::Unread).total, 0);
    for (const auto& group : s->groups(LatestTab::Participated).items())
        for (const auto& topic : group["forum_topics"].items()) EXPECT_FALSE(topic["new_post"].boolValue());

    EXPECT_EQ(s->numberOfSectionsInTableView(*s->table(LatestTab::Unread)), 0);
    // The emptied Unread list is asked for again when it is shown.
    selectTab(*s, 0);
    EXPECT_EQ(calls("get_unread_topic"), (std::vector<std::string>{"[0,19]", "[0,19]"}));
}

}  // namespace

namespace {

using forumtest::sheetEntries;
using forumtest::sheetEntryIndex;

class LatestSubscriptionTest : public LatestScreenTest {
protected:
    void SetUp() override {
        LatestScreenTest::SetUp();
        // Every topic may be subscribed; topics 1001, 1005, ... are.
        forum.handle("get_latest_topic", [](const core::Value& p) {
            core::Value page = latestPage(35, p[0].integerValue(), p[1].integerValue(), false);
            core::Value topics = core::Value::array();
            for (size_t i = 0; i < page["topics"].size(); ++i) {
                core::Value t = page["topics"][i];
                t.set("can_subscribe", true);
                t.set("is_subscribed", t["topic_id"].integerValue() % 4 == 1);
                topics.push(t);
            }
            page.set("topics", topics);
            return recorded::Answer::of(page);
        });
        core::Settings::shared().set("VTRL_lastestSubTabKey:anna:" + forum.url(), core::Value(502));
    }
    void TearDown() override {
        useTopicModes(nullptr);
        LatestScreenTest::TearDown();
    }
    // The forum's topic modes as get_config gave them (none: the forum takes
    // no mode); the process keeps them, so every test ends without. Storing
    // the answer stores the forum's flags anew: the lists' flags come back.
    void useTopicModes(const char* modes) {
        core::Value config{{"is_open", 1}, {"api_level", 4}};
        if (modes) config.set("subscribe_topic_mode", modes);
        ASSERT_TRUE(ZBDataManager::storeForumConfigAnswer(core::Settings::shared(), forum.url(), config).ok());
        ZBDataManager::sharedInstance()->parseForumConfig();
        setFlag("plugin_canUnread", "1");
        setFlag("plugin_getLatestTopic", "1");
        setFlag("plugin_APILevelKey", "4");
    }
    // The row sheet of the All list's row (by date: one topic per section).
    ui::ActionSheet* rowSheet(ZBLatestController& s, int section) {
        ui::ActionSheet* sheet = detailSheet(s, *s.table(LatestTab::All), ui::IndexPath{section, 0});
        return sheet && sheet->tag() == ZBLatestController::kTopicSheetTag ? sheet : nullptr;
    }
    bool subscribedMarkShown(ZBLatestController& s, int section) {
        return ui::dumpViewTree(*s.cells(LatestTab::All)[size_t(section)][0]).find("ic_topics_subscribe") !=
               std::string::npos;
    }
    bool finished(ZBLatestController& s) {
        return waitUntil([&] { return !s.isChangingSubscription() && core::liveWorkers() == 0; });
    }
};

TEST_F(LatestSubscriptionTest, OnlyTheLatestListsShowTheSubscribedMark) {
    auto s = open();
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(subscribedMarkShown(*s, 1));  // topic 1001, of Forum 02
    EXPECT_FALSE(subscribedMarkShown(*s, 2));
    nav()->popViewController(false);
    screen->advance(0.5);
    // A forum's group of the same list: its rows carry no mark.
    useSortByForum(true);
    s = open();
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(shelltest::playSteps(*screen, R"([{"tap": "Forum 02"}])"));
    auto group = std::dynamic_pointer_cast<ZBLatestTopicsController>(nav()->viewControllers().back());
    ASSERT_NE(group, nullptr);
    ASSERT_TRUE(waitUntil([&] { return group->normalCellPrepared(); }));
    ASSERT_TRUE(group->arrayPosts()[0]["is_subscribed"].boolValue());
    const std::string rows = ui::dumpViewTree(*group->table());
    EXPECT_NE(rows.find("\"Topic 1\""), std::string::npos) << rows;
    EXPECT_EQ(rows.find("ic_topics_subscribe"), std::string::npos) << rows;
    useSortByForum(false);
}

TEST_F(LatestSubscriptionTest, SubscribingTakesTheModeTheForumAndTheDefaultCallFor) {
    struct Case {
        const char* modes;        // the forum's topic modes (none: no modes)
        std::optional<int64_t> defaultType;
        std::vector<std::string> sheet;  // the mode sheet's buttons (empty: no sheet)
        const char* chosen;       // the mode tapped on the sheet
        const char* params;       // subscribe_topic's parameters
    };
    const Case cases[] = {
        {"0124", 6, {"No Notification", "Instantly", "Daily", "Only when offline", "Cancel"}, "Daily", R"(["%@",2])"},
        {"013", 1, {}, nullptr, R"(["%@",1])"},
        {"23", 1, {}, nullptr, R"(["%@"])"},
        {"012", 3, {}, nullptr, R"(["%@"])"},
        {nullptr, 6, {}, nullptr, R"(["%@"])"},
        {"0123", std::nullopt, {}, nullptr, R"(["%@"])"},
    };
    forum.handle("subscribe_topic", [](const core::Value&) { return recorded::Answer::of(core::Value(1)); });
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.modes ? c.modes : "-") + " default " +
                     (c.defaultType ? std::to_string(*c.defaultType) : "-"));
        useTopicModes(c.modes);
        if (c.defaultType)
            core::Settings::shared().set("DefaultSubscriptionType", core::Value(*c.defaultType));
        else
            core::Settings::shared().remove("DefaultSubscriptionType");
        core::Settings::shared().set("BookmarkBgRefresh", core::Value(false));
        // Each case its own topic: the lists are kept from one case to the next.
        const int section = 2 * int(&c - cases);
        const std::string topic = std::to_string(1000 + section);
        auto s = open();
        ASSERT_NE(s, nullptr);
        ASSERT_FALSE(subscribedMarkShown(*s, section));
        ui::ActionSheet* sheet = rowSheet(*s, section);
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(sheet->title(), "Select <Topic " + std::to_string(section) + ">");
        EXPECT_EQ(sheetEntries(*sheet), (std::vector<std::string>{"Subscribe", "Cancel"}));
        EXPECT_TRUE(s->navigationItem().hidesBackButton());
        const size_t before = forum.calls("subscribe_topic").size();
        ASSERT_TRUE(tap(sheet, "Subscribe"));
        screen->runTurn();
        if (!c.sheet.empty()) {
            ui::ActionSheet* modes = s->shownSheet();
            ASSERT_NE(modes, nullptr);
            EXPECT_EQ(modes->tag(), ZBLatestController::kModeSheetTag);
            EXPECT_EQ(modes->title(), "Subscribe <Topic " + std::to_string(section) + "> with notification type:");
            EXPECT_EQ(sheetEntries(*modes), c.sheet);
            // The row sheet went; the way back stays shut while the mode sheet is up.
            EXPECT_TRUE(s->navigationItem().hidesBackButton());
            ASSERT_TRUE(tap(modes, c.chosen));
            screen->runTurn();
        }
        ASSERT_TRUE(forum.waitForCalls("subscribe_topic", before + 1, 30));
        ASSERT_TRUE(finished(*s));
        screen->advance(0.2);
        EXPECT_EQ(calls("subscribe_topic").back(), core::format(c.params, {core::Value(topic)}));
        EXPECT_TRUE(subscribedMarkShown(*s, section));
        EXPECT_TRUE(core::Settings::shared().boolForKey("BookmarkBgRefresh"));
        EXPECT_FALSE(s->navigationItem().hidesBackButton());
        nav()->popViewController(false);
        screen->advance(0.5);
        ASSERT_TRUE(core::waitForIdle(30));
    }
}

TEST_F(LatestSubscriptionTest, ASubscribedTopicEndsOrChangesItsModeAndARefusalChangesNothing) {
    useTopicModes("013");
    core::Settings::shared().set("DefaultSubscriptionType", core::Value(int64_t(1)));
    auto s = open();
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(subscribedMarkShown(*s, 1));  // topic 1001

    // "Email Notification" always asks, whatever the default.
    forum.handle("subscribe_topic", [](const core::Value&) { return recorded::Answer::of(core::Value{{"result", true}}); });
    ui::ActionSheet* sheet = rowSheet(*s, 1);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheetEntries(*sheet), (std::vector<std::string>{"Unsubscribe", "Email Notification", "Cancel"}));
    ASSERT_TRUE(tap(sheet, "Email Notification"));
    screen->runTurn();
    ASSERT_NE(s->shownSheet(), nullptr);
    EXPECT_EQ(sheetEntries(*s->shownSheet()), (std::vector<std::string>{"No Notification", "Instantly", "Weekly", "Cancel"}));
    ASSERT_TRUE(tap(s->shownSheet(), 2));
    ASSERT_TRUE(forum.waitForCalls("subscribe_topic", 1, 30));
    ASSERT_TRUE(finished(*s));
    EXPECT_EQ(calls("subscribe_topic").back(), R"(["1001",3])");

    // A refused unsubscription keeps the mark; an error says so.
    const std::string markKey = "VTRL_topicIsSubscribed:1001:" + forum.url();
    forum.handle("unsubscribe_topic", [](const core::Value&) {
        return recorded::Answer::of(core::Value{{"result", false}, {"result_text", core::Value::data("No")}});
    });
    sheet = rowSheet(*s, 1);
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(tap(sheet, "Unsubscribe"));
    ASSERT_TRUE(forum.waitForCalls("unsubscribe_topic", 1, 30));
    ASSERT_TRUE(finished(*s));
    screen->advance(0.2);
    EXPECT_TRUE(subscribedMarkShown(*s, 1));
    EXPECT_FALSE(core::Settings::shared().exists(markKey));
    if (ui::AlertView* refusal = shownAlert(screen->window())) {
        ASSERT_TRUE(forumtest::tapButton(*screen, refusal, 0));
    }

    // Refused without words of the forum's own: the list says it was not made.
    forum.handle("unsubscribe_topic", [](const core::Value&) { return recorded::Answer::of(core::Value{{"result", false}}); });
    sheet = rowSheet(*s, 1);
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(tap(sheet, "Unsubscribe"));
    ASSERT_TRUE(forum.waitForCalls("unsubscribe_topic", 2, 30));
    ASSERT_TRUE(finished(*s));
    screen->advance(0.2);
    ui::AlertView* unsaid = shownAlert(screen->window());
    ASSERT_NE(unsaid, nullptr);
    EXPECT_EQ(unsaid->title(), "Topic Error");
    EXPECT_EQ(unsaid->message(), "The forum did not unsubscribe you from this topic.");
    ASSERT_TRUE(forumtest::tapButton(*screen, unsaid, 0));
    screen->advance(0.5);
    EXPECT_TRUE(subscribedMarkShown(*s, 1));
    EXPECT_FALSE(core::Settings::shared().exists(markKey));

    forum.handle("unsubscribe_topic", [](const core::Value&) { return recorded::Answer::faultOf(18, "Topic gone"); });
    sheet = rowSheet(*s, 1);
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(tap(sheet, "Unsubscribe"));
    ASSERT_TRUE(forum.waitForCalls("unsubscribe_topic", 3, 30));
    ASSERT_TRUE(finished(*s));
    screen->advance(0.2);
    ui::AlertView* alert = shownAlert(screen->window());
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->title(), "Topic Error");
    EXPECT_EQ(alert->message(), "Topic gone");
    ASSERT_TRUE(forumtest::tapButton(*screen, alert, 0));
    screen->advance(0.5);
    EXPECT_TRUE(subscribedMarkShown(*s, 1));

    // Accepted: the mark goes and the setting records it.
    forum.handle("unsubscribe_topic", [](const core::Value&) { return recorded::Answer::of(core::Value(1)); });
    sheet = rowSheet(*s, 1);
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(tap(sheet, "Unsubscribe"));
    ASSERT_TRUE(forum.waitForCalls("unsubscribe_topic", 4, 30));
    ASSERT_TRUE(finished(*s));
    screen->advance(0.2);
    EXPECT_EQ(calls("unsubscribe_topic").back(), R"(["1001"])");
    EXPECT_FALSE(subscribedMarkShown(*s, 1));
    EXPECT_EQ(core::Settings::shared().integerForKey(markKey, -1), 0);
}

TEST_F(LatestSubscriptionTest, OtherScreensSubscriptionsShowInEveryList) {
    useTopicModes(nullptr);
    auto s = open();
    ASSERT_NE(s, nullptr);
    // No topic modes: no "Email Notification".
    ui::ActionSheet* sheet = rowSheet(*s, 1);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheetEntries(*sheet), (std::vector<std::string>{"Unsubscribe", "Cancel"}));
    ASSERT_TRUE(tap(sheet, sheet->cancelButtonIndex()));
    screen->runTurn();

    auto& center = core::NotificationCenter::shared();
    center.post("subscribe_topic", nullptr, core::Value{{"topic_id", "1002"}, {"is_subscribed", true}});
    screen->advance(0.2);
    EXPECT_TRUE(subscribedMarkShown(*s, 2));
    center.post("unsubscribe_topic", nullptr, core::Value{{"topic_id", int64_t(1001)}, {"is_subscribed", false}});
    screen->advance(0.2);
    EXPECT_FALSE(subscribedMarkShown(*s, 1));
    center.post("unsubscribe_topic", nullptr, core::Value{{"type", "unsubscribe_all_topic"}});
    screen->advance(0.2);
    for (size_t i = 0; i < s->cells(LatestTab::All).size(); ++i)
        EXPECT_FALSE(subscribedMarkShown(*s, int(i))) << i;
}

TEST_F(LatestScreenTest, TheShellsAutoRefreshReloadsTheShownList) {
    auto s = open();
    ASSERT_NE(s, nullptr);
    ASSERT_NE(dynamic_cast<shell::RefreshableScreen*>(s.get()), nullptr);
    // The program goes to the background and comes back past the chosen
    // interval (every return): the shown list is marked unloaded and fetched.
    core::Settings::shared().set("newAutoRefreshEnabled", true);
    core::Settings::shared().set("newAutoRefreshTime", int64_t(0));
    forum.hold("get_unread_topic");
    screen->minimize();
    screen->advance(1);
    screen->restore();
    ASSERT_TRUE(waitUntil([&] { return s->isLoading(LatestTab::Unread); }));
    EXPECT_FALSE(s->isLoaded(LatestTab::Unread));
    forum.release("get_unread_topic");
    ASSERT_TRUE(settled(*s));
    EXPECT_EQ(calls("get_unread_topic"), (std::vector<std::string>{"[0,19]", "[0,19]"}));
    EXPECT_TRUE(s->isLoaded(LatestTab::Unread));
}

}  // namespace

namespace {

TEST_F(LatestScreenTest, TurningSidewaysMovesTheLabelAndBuildsTheRowsAtTheNewWidth) {
    shell::displayGlobals().landscape = true;
    auto s = open();
    ASSERT_NE(s, nullptr);
    auto titleWidth = [&] {
        ui::View* title = s->cells(LatestTab::Unread)[0][0]->contentView().viewWithTag(forums::kTopicTitleTag);
        return title ? title->frame().size.width : -1.0;
    };
    EXPECT_EQ(titleWidth(), 320 - 76);
    forum.hold("get_unread_topic");
    ASSERT_TRUE(shelltest::pullDownToRefresh(*screen, *s->table(LatestTab::Unread)));
    screen->advance(0.2);
    auto labelText = [&] {
        auto* label = dynamic_cast<KXActivityLabel*>(s->view()->viewWithTag(shell::kActivityLabelViewTag));
        return label ? label->text() : std::string();
    };
    EXPECT_EQ(labelText(), "Loading Unread Topics...");
    ASSERT_TRUE(screen->rotate(3));
    screen->advance(0.5);
    EXPECT_FALSE(s->isPortrait());
    EXPECT_EQ(labelText(), "Loading Unread Topics...");
    EXPECT_EQ(s->view()->viewWithTag(shell::kActivityLabelViewTag)->frame().size.width, 480);
    EXPECT_EQ(s->table(LatestTab::Unread)->frame(), ui::Rect(0, 0, 480, 320 - 100));
    forum.release("get_unread_topic");
    ASSERT_TRUE(settled(*s));
    EXPECT_EQ(titleWidth(), 480 - 76);
    ASSERT_TRUE(screen->rotate(1));
    screen->advance(0.5);
    EXPECT_EQ(titleWidth(), 320 - 76);
}

}  // namespace

namespace {

// Moderating from the Latest lists and from a forum group's topics. Topics
// 1000 to 1019 are in every list; 1000 gives no right, 1003 only the right
// to lock, 1004 the right to ban a banned author, 1002 every right on a
// deleted, approved, locked and sticky topic; the others every right, the
// right to ban on even ids only. The latest post's author is user<i % 5>.
class LatestModerationTest : public LatestSubscriptionTest {
protected:
    void SetUp() override {
        LatestSubscriptionTest::SetUp();
        moderation::registerScreens();
        useTopicModes(nullptr);
        for (const char* method : {"get_latest_topic", "get_unread_topic", "get_participated_topic"}) {
            const bool unread = std::string(method) == "get_unread_topic";
            const int first = std::string(method) == "get_participated_topic" ? 1 : 0;
            forum.handle(method, [this, unread, first](const core::Value& p) {
                core::Value page = latestPage(35, p[first].integerValue(), p[first + 1].integerValue(), unread);
                core::Value topics = core::Value::array();
                for (size_t i = 0; i < page["topics"].size(); ++i) topics.push(withRights(page["topics"][i]));
                page.set("topics", topics);
                return recorded::Answer::of(page);
            });
        }
        for (const char* method : {"m_delete_topic", "m_undelete_topic", "m_approve_topic", "m_close_topic",
                                   "m_stick_topic", "m_move_topic", "m_ban_user"})
            forum.answer(method, core::Value{{"result", true}});
        core::Settings::shared().set("StickBgRefreshStick", core::Value(false));
        core::Settings::shared().set("StickBgRefreshTopics", core::Value(false));
    }
    void TearDown() override {
        moderation::setDialogs({});
        LatestSubscriptionTest::TearDown();
    }
    core::Value withRights(core::Value t) const {
        // Every topic may be subscribed, so each row has its detail button.
        t.set("can_subscribe", true);
        const int64_t id = t["topic_id"].integerValue();
        if (!rights || id == 1000) return t;
        if (id == 1003) {
            t.set("can_close", "1");
            return t;
        }
        if (id == 1004) {
            t.set("can_ban", true);
            t.set("is_ban", true);
            return t;
        }
        for (const char* right : {"can_delete", "can_approve", "can_close", "can_stick", "can_move"}) t.set(right, "1");
        t.set("can_ban", id % 2 == 0);
        if (id == 1002)
            for (const char* state : {"is_deleted", "is_approved", "is_closed", "is_sticky"}) t.set(state, "1");
        return t;
    }
    // Opens the screen with every list loaded, the shown one last.
    std::shared_ptr<ZBLatestController> openAll(int shownIndex = 2) {
        auto s = open();
        if (!s) return s;
        for (int index : {1, 0, shownIndex}) {
            if (s->tabBar(s->shownKey())->selectedTabIndex() == index) continue;
            selectTab(*s, index);
        }
        for (LatestTab t : {LatestTab::Unread, LatestTab::Participated, LatestTab::All})
            EXPECT_TRUE(s->cellsPrepared(t)) << int(t);
        return s;
    }
    // The row sheet of a topic of the shown list, by id.
    ui::ActionSheet* rowSheetOf(ZBLatestController& s, int64_t topicID) {
        const auto place = latest::findTopic(s.groups(s.shownKey()), std::to_string(topicID));
        if (!place) return nullptr;
        ui::ActionSheet* sheet =
            detailSheet(s, *s.table(s.shownKey()), ui::IndexPath{int(place->section), int(place->row)});
        return sheet && sheet->tag() == ZBLatestController::kTopicSheetTag ? sheet : nullptr;
    }
    ui::ActionSheet* moderationSheetOf(ZBLatestController& s, int64_t topicID) {
        ui::ActionSheet* sheet = rowSheetOf(s, topicID);
        if (!sheet || sheetEntryIndex(*sheet, "Moderate") < 0) return nullptr;
        const auto tapped = tap(sheet, "Moderate");
        EXPECT_TRUE(tapped);
        if (!tapped) return nullptr;
        ui::ActionSheet* shown = s.shownSheet();
        return shown && shown->tag() == ZBLatestController::kModerationSheetTag ? shown : nullptr;
    }
    void choose(ZBLatestController& s, int64_t topicID, const std::string& entry) {
        ui::ActionSheet* sheet = moderationSheetOf(s, topicID);
        ASSERT_NE(sheet, nullptr);
        ASSERT_GE(sheetEntryIndex(*sheet, entry), 0) << entry;
        ASSERT_TRUE(tap(sheet, entry));
        screen->runTurn();
    }
    // The record of a topic in a list (null: not listed).
    static const core::Value* record(ZBLatestController& s, LatestTab tab, int64_t topicID) {
        const auto place = latest::findTopic(s.groups(tab), std::to_string(topicID));
        return place ? &s.groups(tab)[place->section]["forum_topics"][place->row] : nullptr;
    }
    // What the topic's row in a list shows ("" when the list has no row for it).
    static std::string rowDump(ZBLatestController& s, LatestTab tab, int64_t topicID) {
        const auto place = latest::findTopic(s.groups(tab), std::to_string(topicID));
        if (!place || place->section >= s.cells(tab).size() || place->row >= s.cells(tab)[place->section].size())
            return {};
        return ui::dumpViewTree(*s.cells(tab)[place->section][place->row]);
    }
    bool waitForAlertSaying(const std::string& message) {
        return waitUntil([&] {
            ui::AlertView* a = shownAlert(screen->window());
            return a && a->message() == message;
        });
    }
    bool answered(const std::string& method, size_t count) {
        return forum.waitForCalls(method, count, 30) && waitUntil([&] { return core::liveWorkers() == 0; });
    }
    // "Move" chosen in the topic's moderation sheet: the picker opens for
    // the topic, which is in the forum `forumID`; its first forum is tapped
    // and the move confirmed.
    void moveByTaps(ZBLatestController& s, int64_t topicID, const std::string& forumID) {
        choose(s, topicID, "Move");
        pickFirstForum(s, topicID, forumID);
    }
    // The picker `s` shows for the topic: its first forum tapped, the move confirmed.
    void pickFirstForum(ui::ViewController& s, int64_t topicID, const std::string& forumID) {
        moderation::ZBMoveController* picker = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (picker = forumtest::loadedMovePicker(s)) != nullptr; }));
        EXPECT_EQ(picker->itemID(), std::to_string(topicID));
        EXPECT_EQ(picker->itemForumID(), forumID);
        ASSERT_TRUE(shelltest::tapRow(*screen, *picker->table(), {0, 0}));
        ASSERT_TRUE(waitForAlertSaying("Move to \"Archive\"?"));
        ASSERT_TRUE(forumtest::answerFrontOverlay(*screen, 1));
    }

    bool rights = true;
};

const LatestTab kAllLists[] = {LatestTab::Unread, LatestTab::Participated, LatestTab::All};

TEST_F(LatestModerationTest, TheSheetsOfferWhatTheTopicAllows) {
    struct Case {
        int64_t topic;
        std::vector<std::string> entries;
    };
    const Case cases[] = {
        {1001, {"Delete", "Approve", "Lock", "Stick", "Move", "Cancel"}},
        {1006, {"Delete", "Approve", "Lock", "Stick", "Move", "Ban User", "Cancel"}},
        {1002, {"Undelete", "Unapprove", "Unlock", "Unstick", "Move", "Ban User", "Cancel"}},
        {1003, {"Lock", "Cancel"}},
        {1004, {"Cancel"}},  // the author is banned already
        {1000, {"Cancel"}},  // no right at all
    };
    auto s = openAll();
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(s->canModerate());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.topic);
        ui::ActionSheet* row = rowSheetOf(*s, c.topic);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(sheetEntries(*row), (std::vector<std::string>{"Subscribe", "Moderate", "Cancel"}));
        ASSERT_TRUE(tap(row, "Moderate"));
        screen->runTurn();
        ui::ActionSheet* sheet = s->shownSheet();
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(sheet->tag(), ZBLatestController::kModerationSheetTag);
        EXPECT_EQ(sheet->title(), "Moderate <Topic " + std::to_string(c.topic - 1000) + ">");
        EXPECT_EQ(sheetEntries(*sheet), c.entries);
        EXPECT_TRUE(s->navigationItem().hidesBackButton());
        ASSERT_TRUE(tap(sheet, sheet->cancelButtonIndex()));
        screen->runTurn();
        EXPECT_FALSE(s->navigationItem().hidesBackButton());
    }
    EXPECT_TRUE(forum.calls("m_close_topic").empty());
}

TEST_F(LatestModerationTest, AListWithoutRightsOffersNoModeration) {
    rights = false;
    auto s = open();
    ASSERT_NE(s, nullptr);
    EXPECT_FALSE(s->canModerate());
    selectTab(*s, 2);
    ui::ActionSheet* row = rowSheetOf(*s, 1001);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(sheetEntries(*row), (std::vector<std::string>{"Subscribe", "Cancel"}));
}

TEST_F(LatestModerationTest, EachResultChangesTheTopicInEveryList) {
    struct Case {
        const char* entry;
        int64_t topic;
        const char* method;
        const char* params;
        const char* mark;   // the record's flag afterwards (nullptr: the row left every list)
        const char* value;
        const char* shown;  // what the row's dump shows afterwards ("" nothing checked)
    };
    const Case cases[] = {
        {"Lock", 1005, "m_close_topic", R"(["1005",2])", "is_closed", "1", "picture=lock"},
        {"Unlock", 1002, "m_close_topic", R"(["1002",1])", "is_closed", "0", ""},
        {"Stick", 1007, "m_stick_topic", R"(["1007",1])", "is_sticky", "1", "picture=sticky"},
        {"Unapprove", 1002, "m_approve_topic", R"(["1002",2])", "is_approved", "0", ""},
        {"Approve", 1009, "m_approve_topic", R"(["1009",1])", "is_approved", "1", ""},
        {"Undelete", 1002, "m_undelete_topic", R"(["1002"])", "is_deleted", "0", ""},
        // A plain delete asks first; this forum keeps deleted topics in its lists.
        {"Delete", 1009, "m_delete_topic", R"(["1009",1])", "is_deleted", "1", ""},
    };
    auto s = openAll();
    ASSERT_NE(s, nullptr);
    ASSERT_NE(forumtest::rowOfDump(ui::dumpViewTree(*s->table(LatestTab::All)), "Topic 2").find("picture=lock"), std::string::npos);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        const size_t before = forum.calls(c.method).size();
        forum.hold(c.method);
        choose(*s, c.topic, c.entry);
        if (std::string(c.entry) == "Delete") {
            ASSERT_TRUE(waitForAlertSaying("Are you sure you want to delete this topic?"));
            ASSERT_TRUE(forumtest::answerFrontOverlay(*screen, 1));
        }
        ASSERT_TRUE(forum.waitForCalls(c.method, before + 1, 30));
        // Nothing changes before the forum has answered.
        screen->runTurn();
        for (LatestTab t : kAllLists) EXPECT_NE((*record(*s, t, c.topic))[c.mark].stringValue(), c.value) << int(t);
        forum.release(c.method);
        ASSERT_TRUE(answered(c.method, before + 1));
        ASSERT_TRUE(waitUntil([&] { return (*record(*s, LatestTab::Unread, c.topic))[c.mark].stringValue() == c.value; }));
        EXPECT_EQ(calls(c.method).back(), c.params);
        for (LatestTab t : kAllLists) {
            SCOPED_TRACE(int(t));
            EXPECT_EQ((*record(*s, t, c.topic))[c.mark].stringValue(), c.value);
            if (*c.shown) {
                EXPECT_NE(rowDump(*s, t, c.topic).find(c.shown), std::string::npos) << rowDump(*s, t, c.topic);
            }
            // Saved: the list the store holds has the change.
            const char* key = t == LatestTab::Unread ? "connection_forumLatestGroupUnreadArray"
                              : t == LatestTab::All  ? "connection_forumLatestGroupAllArray"
                                                     : "connection_forumLatestGroupParticipatedArray";
            ASSERT_TRUE(core::waitForIdle(30));
            const core::Value stored =
                ZBCacheManager::sharedInstance().LoadForumArrayKeyForumID(forum.url(), key, core::Value());
            EXPECT_EQ(stored, s->groups(t));
        }
        EXPECT_TRUE(s->view()->isUserInteractionEnabled());
    }
    // Sticking tells the forum's own topic lists to fetch again.
    EXPECT_TRUE(core::Settings::shared().boolForKey("StickBgRefreshStick"));
    EXPECT_TRUE(core::Settings::shared().boolForKey("StickBgRefreshTopics"));
    // The shown table draws the changed row: topic 1002 is no longer locked
    // (nor greyed), and still sticky. The detail taps scrolled the list: the
    // row is brought back into view first.
    const auto place = latest::findTopic(s->groups(LatestTab::All), "1002");
    ASSERT_TRUE(place.has_value());
    s->table(LatestTab::All)->scrollToRowAtIndexPath(ui::IndexPath{int(place->section), int(place->row)},
                                                      ui::TableViewScrollPosition::Middle, false);
    screen->runTurn();
    const std::string row = forumtest::rowOfDump(ui::dumpViewTree(*s->table(LatestTab::All)), "Topic 2");
    ASSERT_FALSE(row.empty());
    EXPECT_EQ(row.find("picture=lock"), std::string::npos) << row;
    EXPECT_NE(row.find("picture=sticky"), std::string::npos) << row;
}

// Topics leaving the lists, bans, refusals, results from elsewhere and the
// forum group screen: a suite of their own, so that each suite stays short.
class LatestModerationOutcomesTest : public LatestModerationTest {};

TEST_F(LatestModerationOutcomesTest, ADeletedOrMovedTopicLeavesEveryListWhereTheForumDropsIt) {
    auto s = openAll();
    ASSERT_NE(s, nullptr);
    const int64_t allBefore = s->counters(LatestTab::All).loaded;
    forum.answer("get_forum", core::Value::array({core::Value{{"forum_id", "7"}, {"forum_name", core::Value::data("Archive")}}}));
    // Moving on a forum that keeps moved topics listed changes nothing.
    {
        const core::Value before = s->groups(LatestTab::All);
        ASSERT_NE(ui::dumpViewTree(*s->table(LatestTab::All)).find("\"Topic 2\""), std::string::npos);
        ASSERT_NO_FATAL_FAILURE(moveByTaps(*s, 1002, "3"));
        ASSERT_TRUE(answered("m_move_topic", 1));
        screen->runTurn();
        EXPECT_EQ(calls("m_move_topic").back(), R"(["1002","7"])");
        EXPECT_EQ(s->groups(LatestTab::All), before);
        EXPECT_NE(ui::dumpViewTree(*s->table(LatestTab::All)).find("\"Topic 2\""), std::string::npos);
    }
    setFlag("plugin_isSMFForum", "1");
    // The move picker opens for the topic; the moved topic leaves all three lists.
    ASSERT_NE(ui::dumpViewTree(*s->table(LatestTab::All)).find("\"Topic 1\""), std::string::npos);
    ASSERT_NO_FATAL_FAILURE(moveByTaps(*s, 1001, "2"));
    ASSERT_TRUE(answered("m_move_topic", 2));
    ASSERT_TRUE(waitUntil([&] { return record(*s, LatestTab::All, 1001) == nullptr; }));
    EXPECT_EQ(calls("m_move_topic").back(), R"(["1001","7"])");
    for (LatestTab t : kAllLists) EXPECT_EQ(record(*s, t, 1001), nullptr) << int(t);
    EXPECT_EQ(s->counters(LatestTab::All).loaded, allBefore - 1);
    EXPECT_EQ(ui::dumpViewTree(*s->table(LatestTab::All)).find("\"Topic 1\""), std::string::npos);

    // Deleting on such a forum takes the topic out too; its section goes
    // with it (by date, one topic per section here).
    const size_t sections = s->cells(LatestTab::Unread).size();
    choose(*s, 1009, "Delete");
    ASSERT_TRUE(waitForAlertSaying("Are you sure you want to delete this topic?"));
    ASSERT_TRUE(forumtest::answerFrontOverlay(*screen, 1));
    ASSERT_TRUE(answered("m_delete_topic", 1));
    ASSERT_TRUE(waitUntil([&] { return record(*s, LatestTab::Unread, 1009) == nullptr; }));
    for (LatestTab t : kAllLists) EXPECT_EQ(record(*s, t, 1009), nullptr) << int(t);
    EXPECT_EQ(s->cells(LatestTab::Unread).size(), sections - 1);
    selectTab(*s, 0);
    EXPECT_EQ(s->table(LatestTab::Unread)->numberOfSections(), int(sections - 1));
    EXPECT_EQ(ui::dumpViewTree(*s->table(LatestTab::Unread)).find("\"Topic 9\""), std::string::npos);
}

TEST_F(LatestModerationOutcomesTest, BanningMarksTheMembersTopicsAndTheDialogOpensForDeletesThatCanBan) {
    auto s = openAll();
    ASSERT_NE(s, nullptr);
    // A topic whose author may be banned is deleted through the dialog.
    choose(*s, 1006, "Delete");
    screen->advance(0.5);
    auto* nav = dynamic_cast<ui::NavigationController*>(s->presentedViewController());
    auto* dialog = nav ? dynamic_cast<moderation::ZBThreadDeleteController*>(nav->topViewController()) : nullptr;
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->info()["topic_id"].stringValue(), "1006");
    EXPECT_EQ(dialog->deleteMode(), 1);
    dialog->dismiss();
    ASSERT_TRUE(waitUntil([&] { return s->presentedViewController() == nullptr; }));

    // "Ban User" bans the latest post's author: user1 wrote 1001, 1006, 1011 and 1016.
    choose(*s, 1006, "Ban User");
    ASSERT_TRUE(waitUntil([&] {
        ui::AlertView* a = shownAlert(screen->window());
        return a && a->title() == "Ban \"user1\"";
    }));
    ASSERT_TRUE(forumtest::answerFrontOverlay(*screen, 1, std::string("spam")));
    ASSERT_TRUE(waitUntil([&] {
        ui::AlertView* a = shownAlert(screen->window());
        return a && a->message().find("user1") != std::string::npos && a->title() != "Ban \"user1\"";
    }));
    ASSERT_TRUE(forumtest::answerFrontOverlay(*screen, 0));
    ASSERT_TRUE(answered("m_ban_user", 1));
    ASSERT_TRUE(waitUntil([&] { return (*record(*s, LatestTab::All, 1016))["is_ban"].stringValue() == "1"; }));
    for (LatestTab t : kAllLists)
        for (int64_t id : {1001, 1006, 1011, 1016}) EXPECT_EQ((*record(*s, t, id))["is_ban"].stringValue(), "1") << id;
    EXPECT_FALSE((*record(*s, LatestTab::All, 1008)).has("is_ban"));
    ui::ActionSheet* sheet = moderationSheetOf(*s, 1016);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheetEntryIndex(*sheet, "Ban User"), -1);
    ASSERT_TRUE(tap(sheet, sheet->cancelButtonIndex()));
}

TEST_F(LatestModerationOutcomesTest, ARefusalOrAFaultSaysSoAndChangesNothing) {
    auto s = openAll();
    ASSERT_NE(s, nullptr);
    const core::Value all = s->groups(LatestTab::All);
    const core::Value unread = s->groups(LatestTab::Unread);
    struct Case {
        recorded::Answer answer;
        const char* title;
        const char* message;
    };
    const Case cases[] = {
        {recorded::Answer::of(core::Value{{"result", false}}), nullptr, "The forum did not accept this action."},
        {recorded::Answer::faultOf(18, "Topic gone"), "Topic Error", "Topic gone"},
    };
    size_t calls = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        forum.answerNext("m_close_topic", c.answer);
        choose(*s, 1005, "Lock");
        ASSERT_TRUE(answered("m_close_topic", ++calls));

        ASSERT_TRUE(waitForAlertSaying(c.message));
        if (c.title) {
            EXPECT_EQ(shownAlert(screen->window())->title(), c.title);
        }
        ASSERT_TRUE(forumtest::answerFrontOverlay(*screen, 0));
        screen->advance(0.5);
        EXPECT_EQ(s->groups(LatestTab::All), all);
        EXPECT_EQ(s->groups(LatestTab::Unread), unread);
        EXPECT_EQ(rowDump(*s, LatestTab::All, 1005).find("\"lock\""), std::string::npos);
    }
}

// Results no action of this screen gave: another screen's, one naming no
// screen, and a refused one; the lists and their rows stay as they were.
TEST_F(LatestModerationOutcomesTest, ResultsItDidNotAskForLeaveTheListsAsTheyWere) {
    auto s = openAll();
    ASSERT_NE(s, nullptr);
    const core::Value all = s->groups(LatestTab::All);
    int other = 0;
    const void* self = static_cast<const ui::ViewController*>(s.get());
    moderation::postResult(moderation::kCloseTopicFinished, {&other, true, "1005", {}});
    moderation::postResult(moderation::kCloseTopicFinished, {nullptr, true, "1005", {}});
    moderation::postResult(moderation::kCloseTopicFinished, {self, false, "1005", {}});
    moderation::postResult(moderation::kMoveTopicFinished, {self, false, "1005", {"7"}});
    ASSERT_TRUE(core::waitForIdle(15));
    screen->runTurn();
    EXPECT_EQ(s->groups(LatestTab::All), all);
    const std::string row = rowDump(*s, LatestTab::All, 1005);
    EXPECT_NE(row.find("\"Topic 5\""), std::string::npos) << row;
    EXPECT_EQ(row.find("picture=lock"), std::string::npos) << row;
}

TEST_F(LatestModerationOutcomesTest, TheForumGroupScreenModeratesItsTopics) {
    useSortByForum(true);
    auto s = openAll();
    ASSERT_NE(s, nullptr);
    // The group of forum 8: topic 1007 alone among the listed topics.
    core::Value group;
    for (size_t g = 0; g < s->groups(LatestTab::All).size(); ++g)
        if (latest::groupForumID(s->groups(LatestTab::All)[g]) == "8") group = s->groups(LatestTab::All)[g];
    ASSERT_TRUE(group.isDict());
    auto topics = ZBLatestTopicsController::create(group);
    nav()->pushViewController(topics, false);
    ASSERT_TRUE(waitUntil([&] { return topics->normalCellPrepared() && core::liveWorkers() == 0; }));
    ASSERT_EQ(topics->arrayPosts().size(), 1u);  // topic 1007
    EXPECT_EQ(topics->normalCellArray()[0]->accessoryType(), ui::TableViewCellAccessoryType::DetailDisclosureButton);
    ASSERT_TRUE(shelltest::tapRow(*screen, *topics->table(), {0, 0}, true));
    ui::ActionSheet* sheet = topics->moderationSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->tag(), ZBLatestTopicsController::kModerationSheetTag);
    EXPECT_EQ(sheetEntries(*sheet), (std::vector<std::string>{"Delete", "Approve", "Lock", "Stick", "Move", "Cancel"}));
    ASSERT_TRUE(tap(sheet, "Lock"));
    ASSERT_TRUE(answered("m_close_topic", 1));
    ASSERT_TRUE(waitUntil([&] { return topics->arrayPosts()[0]["is_closed"].stringValue() == "1"; }));
    EXPECT_NE(ui::dumpViewTree(*topics->table()).find("picture=lock"), std::string::npos);
    // The lock was this screen's: the Latest lists below it keep their row as it was.
    EXPECT_NE((*record(*s, LatestTab::All, 1007))["is_closed"].stringValue(), "1");
    // Moved: the row leaves and the table has no section left.
    forum.answer("get_forum", core::Value::array({core::Value{{"forum_id", "7"}, {"forum_name", core::Value::data("Archive")}}}));
    ASSERT_TRUE(shelltest::tapRow(*screen, *topics->table(), {0, 0}, true));
    sheet = topics->moderationSheet();
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(tap(sheet, "Move"));
    ASSERT_NO_FATAL_FAILURE(pickFirstForum(*topics, 1007, "8"));
    ASSERT_TRUE(answered("m_move_topic", 1));
    ASSERT_TRUE(waitUntil([&] { return topics->arrayPosts().empty(); }));
    screen->runTurn();
    EXPECT_EQ(calls("m_move_topic").back(), R"(["1007","7"])");
    EXPECT_EQ(topics->table()->numberOfSections(), 0);
    EXPECT_EQ(ui::dumpViewTree(*topics->table()).find("\"Topic 7\""), std::string::npos);
    nav()->popViewController(false);
    screen->advance(0.5);
}

}  // namespace
