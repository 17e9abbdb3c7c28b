// The topic list screen end to end against the fake forum's paging forums of
// 0, 1, 19, 20, 21 and 5 000 topics: the cache store, the sticky and
// announcement tabs, marks, moderation results and the sheet. (Pages,
// refresh, failed lists and opening a topic are tested in process against a
// recorded forum: test_topic_screens_recorded.cpp.)
#include <gtest/gtest.h>

#include <algorithm>

#include "core/Settings.h"
#include "core/Worker.h"
#include "forum_screens_support.h"
#include "cells/ForumRows.h"
#include "cells/TopicCells.h"
#include "forums/TopicLoading.h"
#include "forums/ZBForumsController.h"
#include "forums/ZBTopicsController.h"
#include "moderation/ModerationDialogs.h"
#include "moderation/ZBModeration.h"
#include "moderation/screens/ModerationScreens.h"
#include "core/Notifications.h"
#include "json/Json.h"
#include "net/Http.h"
#include "services/Records.h"
#include "services/ShellState.h"
#include "services/ZBCacheManager.h"
#include "services/ZBDataManager.h"
#include "shell/EGORefreshTableBottomView.h"
#include "shell/Screens.h"
#include "shell/ScriptPlayer.h"
#include "shell/ZBTableView.h"
#include "ui/PictureBudget.h"
#include "ui/ActionSheet.h"
#include "ui/AlertView.h"
#include "ui/Label.h"
#include "ui/NavigationBar.h"
#include "ui/NavigationController.h"
#include "ui/Window.h"

namespace {

using forums::TopicList;
using forums::ZBTopicsController;

class TopicListTest : public forumtest::TopicListsTest {
protected:
    bool inProcess() const override { return true; }
    std::shared_ptr<ZBTopicsController> openForum(int forumID, bool waitLoaded = true) {
        const std::string name = "Forum " + std::to_string(forumID);
        return waitLoaded ? openTopicList(forumID, name) : showTopicList(forumID, name);
    }


    // The parameters of every get_topic call so far, as JSON texts.
    std::vector<std::string> topicCalls() { return loggedParams("get_topic"); }

    static std::string emptyText(ZBTopicsController& s, TopicList which) {
        auto* label = dynamic_cast<ui::Label*>(s.table(which)->viewWithTag(ZBTopicsController::kEmptyLabelTag));
        return label ? label->text() : std::string();
    }
};

// Forum answers that a user would otherwise see as nonsense: a negative or
// textual total ("20 of -5"), and a page the forum answers again (its topics
// listed twice). Each case scripts the fake forum's get_topic answers.
TEST_F(TopicListTest, HostileTotalsAndRepeatedPages) {
    auto topics = [](std::initializer_list<const char*> ids) {
        std::string out = "[";
        for (const char* id : ids) {
            if (out.size() > 1) out += ",";
            out += std::string(R"({"topic_id":")") + id + R"(","forum_id":"25","topic_title":"Topic )" + id + R"("})";
        }
        return out + "]";
    };
    auto page = [](const std::string& total, const std::string& list, int times = 1) {
        return R"({"method":"get_topic","times":)" + std::to_string(times) + R"(,"answer":{"total_topic_num":)" + total +
               R"(,"topics":)" + list + "}}";
    };
    struct Case {
        const char* name;
        std::vector<std::string> queued;  // control commands, in order
        bool nextPage;                    // a second page is asked for
        std::vector<std::string> shown;   // topic ids listed at the end
        const char* header;
        int64_t total;
    };
    const Case cases[] = {
        {"a negative total", {page("-5", topics({"a", "b"}))}, false, {"a", "b"}, "Topics (2 of 2)", 0},
        {"a negative total as text", {page(R"("-7")", topics({"a"}))}, false, {"a"}, "Topics (1 of 1)", 0},
        {"a total smaller than the page", {page("1", topics({"a", "b", "c"}))}, false, {"a", "b", "c"},
         "Topics (3 of 3)", 1},
        {"the same page twice", {page("40", topics({"a", "b", "c"}), 2)}, true, {"a", "b", "c"}, "Topics (3 of 40)",
         40},
        {"a page overlapping the one before",
         {page("40", topics({"a", "b", "c"})), page("40", topics({"c", "d", "a"}))}, true, {"a", "b", "c", "d"},
         "Topics (4 of 40)", 40},
        {"topics that are not a list", {page("5", R"("many")")}, false, {}, "Topics (0 of 5)", 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(control(R"({"action":"clear_queue"})"));
        for (const auto& q : c.queued) {
            ASSERT_TRUE(control(q));
        }
        // Each case asks the forum (the list of the case before is not current).
        core::Settings::shared().removeKeysWithPrefix("VTRR_hasForceRefreshed:");
        auto s = openForum(25);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(shelltest::pullUpAsksAPage(*screen, *s->table(TopicList::Normal), [&] { return topicCalls().size(); }), c.nextPage);
        if (c.nextPage) {
            ASSERT_TRUE(topicListSettled(*s));
        }
        std::vector<std::string> ids;
        for (const auto& t : s->list(TopicList::Normal).items()) ids.push_back(t["topic_id"].stringValue());
        EXPECT_EQ(ids, c.shown);
        EXPECT_EQ(s->table(TopicList::Normal)->numberOfRowsInSection(0), int(c.shown.size()));
        EXPECT_EQ(s->totalTopicNumber(), c.total);
        EXPECT_EQ(forums::cachedTopicTotal("25", ShellState::currentForumURL()), c.total);
        // What the user reads: the section header over the rows.
        const std::string tree = screen->window().dumpTree();
        EXPECT_NE(tree.find(c.header), std::string::npos) << tree;
        EXPECT_EQ(tree.find(" of -"), std::string::npos);
        // The stored list holds each topic once too.
        EXPECT_EQ(forums::cachedTopicList(TopicList::Normal, "25", ShellState::currentForumURL()).size(),
                  c.shown.size());
        nav()->popViewController(false);
        screen->advance(0.3);
    }
}

TEST(TopicLoading, NewTopicsAreAppendedOnce) {
    using core::Value;
    Value list = Value::array({Value{{"topic_id", "1"}}, Value{{"topic_id", "2"}}});
    const Value page = Value::array({Value{{"topic_id", "2"}}, Value{{"topic_id", "3"}}, Value{{"topic_id", "3"}},
                                     Value{{"title", "no id"}}, Value{{"topic_id", 1}}});
    EXPECT_EQ(forums::appendNewTopics(list, page), 2u);
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[2]["topic_id"].stringValue(), "3");
    EXPECT_EQ(list[3]["title"].stringValue(), "no id");
    EXPECT_EQ(forums::appendNewTopics(list, Value("not a list")), 0u);
    for (const auto& [total, want] : std::vector<std::pair<Value, int64_t>>{
             {Value(-5), 0}, {Value("-7"), 0}, {Value(12), 12}, {Value("12"), 12}, {Value(), 0}})
        EXPECT_EQ(forums::topicTotalFromAnswer(total), want) << total.description();
}

TEST_F(TopicListTest, CachedListsServeTheNextVisitWithTheirPageCounter) {
    {
        auto s = openForum(25);
        ASSERT_TRUE(shelltest::pullUpAsksAPage(*screen, *s->table(TopicList::Normal), [&] { return topicCalls().size(); }));
        ASSERT_TRUE(topicListSettled(*s));
        nav()->popViewController(false);
        screen->advance(0.3);
    }
    ASSERT_TRUE(control(R"({"action":"clear_log"})"));
    auto again = openForum(25);
    EXPECT_TRUE(waitUntil([&] { return again->cellsPrepared(TopicList::Normal); }));
    EXPECT_TRUE(topicCalls().empty());
    EXPECT_EQ(again->list(TopicList::Normal).size(), 40u);
    EXPECT_EQ(again->table(TopicList::Normal)->numberOfRowsInSection(0), 40);
    EXPECT_EQ(again->getThreadCounter(), 1);
    ASSERT_TRUE(shelltest::pullUpAsksAPage(*screen, *again->table(TopicList::Normal), [&] { return topicCalls().size(); }));
    ASSERT_TRUE(topicListSettled(*again));
    EXPECT_EQ(topicCalls(), std::vector<std::string>{R"(["25",40,59])"});
    nav()->popViewController(false);
    screen->advance(0.3);

    // Without the force-refresh mark (a new run) the list is fetched again.
    core::Settings::shared().remove(
        forums::topicForceRefreshKey(TopicList::Normal, "25", ShellState::currentForumURL()));
    ASSERT_TRUE(control(R"({"action":"clear_log"})"));
    auto fresh = openForum(25);
    EXPECT_EQ(topicCalls(), std::vector<std::string>{R"(["25",0,19])"});
    EXPECT_EQ(fresh->list(TopicList::Normal).size(), 20u);
}

TEST_F(TopicListTest, StickyAndAnnouncementTabsAndTheForumFacts) {
    // A phpBB forum that lists announcements: the list offers their tab.
    for (const char* flag : {"plugin_isPBForum", "plugin_forumSupportAnnounce:%@"})
        (void)ZBCacheManager::sharedInstance().SaveForumConfigValueKeyForumURL(core::Value("1"), flag, forum);
    auto s = openForum(21);
    ASSERT_NE(screen->window().dumpTree().find("\"Announce\""), std::string::npos) << screen->window().dumpTree();
    const std::string url = ShellState::currentForumURL();
    ZBCacheManager& cache = ZBCacheManager::sharedInstance();
    EXPECT_TRUE(cache.LoadForumInfoKeyKeyForumID(url, "connection_forumGetTopicCanPost", core::Value("21")).boolValue());
    EXPECT_TRUE(
        cache.LoadForumInfoKeyKeyForumID(url, "connection_forumGetTopicCanUpload", core::Value("21")).boolValue());
    const core::Value prefixes = core::Settings::shared().arrayForKey(forums::topicPrefixKey("21", url));
    ASSERT_EQ(prefixes.size(), 2u);
    EXPECT_EQ(prefixes[0]["prefix_id"].stringValue(), "ZB_DUMMYID");
    EXPECT_EQ(prefixes[1]["prefix_id"].stringValue(), "q");

    ASSERT_TRUE(control(R"({"action":"clear_log"})"));
    ASSERT_TRUE(forumtest::tapTab(*screen, *s->tabBar(TopicList::Normal), 1));
    ASSERT_TRUE(topicListSettled(*s));
    EXPECT_EQ(s->subTab(), 1);
    EXPECT_TRUE(s->table(TopicList::Normal)->isHidden());
    EXPECT_FALSE(s->table(TopicList::Sticky)->isHidden());
    ASSERT_EQ(s->list(TopicList::Sticky).size(), 1u);
    EXPECT_EQ(s->list(TopicList::Sticky)[0]["topic_id"].stringValue(), "2101");
    ASSERT_TRUE(forumtest::tapTab(*screen, *s->tabBar(TopicList::Sticky), 2));
    ASSERT_TRUE(topicListSettled(*s));
    ASSERT_EQ(s->list(TopicList::Announcements).size(), 1u);
    EXPECT_EQ(topicCalls(), (std::vector<std::string>{R"(["21",0,20,"TOP"])", R"(["21",0,20,"ANN"])"}));
    // A loaded, non-empty tab is shown again without a call.
    ASSERT_TRUE(forumtest::tapTab(*screen, *s->tabBar(TopicList::Announcements), 0));
    screen->advance(0.2);
    EXPECT_EQ(topicCalls().size(), 2u);
    EXPECT_EQ(s->headerText(TopicList::Sticky), "Sticky Topics (1 of 1)");
}

TEST_F(TopicListTest, RowsStayShownThroughTabSwitchesAndReloads) {
    // Topics -> Stickies -> Topics with the tab strip, as a user does it;
    // after each step the shown table holds its rows as cells in the view
    // tree (not only in the data), and a tap on a row finds its cell.
    auto s = openForum(21);
    shell::ScriptPlayer player(*screen, dir.path() + "/tabs");
    auto expectRows = [&](TopicList which, const std::vector<std::string>& titles, const std::string& when) {
        SCOPED_TRACE(when);
        shell::ZBTableView* table = s->table(which);
        ASSERT_FALSE(table->isHidden());
        EXPECT_EQ(table->numberOfRowsInSection(0), int(titles.size()));
        const std::string dump = ui::dumpViewTree(*table);
        EXPECT_EQ(table->visibleCells().size(), titles.size()) << dump;
        for (const auto& cell : table->visibleCells()) EXPECT_EQ(cell->superview(), table) << dump;
        for (size_t row = 0; row < titles.size(); ++row) {
            EXPECT_NE(dump.find("\"" + titles[row] + "\""), std::string::npos) << titles[row] << "\n" << dump;
            const ui::Rect r = table->rectForRowAtIndexPath(ui::IndexPath{0, int(row)});
            ui::View* hit = screen->window().hitTest(table->convertPointTo(ui::Point(r.midX(), r.midY()), nullptr));
            ASSERT_NE(hit, nullptr);
            EXPECT_TRUE(hit->isDescendantOf(s->cells(which)[row].get())) << hit->describe();
        }
    };
    const std::vector<std::string> topics{"Topic 1 of forum 21"};
    const std::vector<std::string> stickies{"Pinned rules"};
    expectRows(TopicList::Normal, topics, "opened");
    ASSERT_TRUE(play(player, R"([{"tap": "Stickies"}, {"wait": "Pinned rules"}])"));
    ASSERT_TRUE(topicListSettled(*s));
    expectRows(TopicList::Sticky, stickies, "stickies, loaded");
    ASSERT_TRUE(play(player, R"([{"tap": "Topics"}, {"wait": "Topic 1 of forum 21"}])"));
    expectRows(TopicList::Normal, topics, "topics again");
    // Both lists are loaded now: a switch only reloads the table.
    ASSERT_TRUE(play(player, R"([{"tap": "Stickies"}, {"wait": "Pinned rules"}])"));
    expectRows(TopicList::Sticky, stickies, "stickies again");
    ASSERT_TRUE(play(player, R"([{"tap": "Topics"}, {"wait": "Topic 1 of forum 21"}])"));
    expectRows(TopicList::Normal, topics, "topics a third time");
    s->table(TopicList::Normal)->reloadData();
    screen->runTurn();
    expectRows(TopicList::Normal, topics, "reloaded");
    ASSERT_TRUE(control(R"({"action":"clear_log"})"));
    ASSERT_TRUE(shelltest::pullDownToRefresh(*screen, *s->table(TopicList::Normal)));
    ASSERT_TRUE(waitUntil([&] { return !topicCalls().empty(); }));
    ASSERT_TRUE(topicListSettled(*s));
    expectRows(TopicList::Normal, topics, "refreshed");
}

}  // namespace

namespace {

using forums::TopicList;
using forums::ZBTopicsController;

class TopicMarksTest : public forumtest::TopicListsTest {
protected:
    bool inProcess() const override { return true; }
    std::shared_ptr<ZBTopicsController> openForum(int forumID) {
        auto s = showTopicList(forumID, "Marks");
        EXPECT_TRUE(waitUntil([&] { return s->cellsPrepared(TopicList::Normal) && !s->isLoading(TopicList::Normal); }));
        return s;
    }
    void logInAtApiLevel4() {
        loginAs("demo", "demo");
        (void)ZBCacheManager::sharedInstance().SaveForumConfigValueKeyForumURL(core::Value(4), "plugin_APILevelKey",
                                                                               forum);
    }
    std::vector<std::string> calls(const std::string& method) { return loggedParams(method); }
    // The mark held at the gate "mark" answered: released and applied; the
    // alert of a refusal answered (one shows when `said`, none otherwise).
    ::testing::AssertionResult releaseTheMark(bool said) {
        if (!control(R"({"action":"release","gate":"mark"})") || !core::waitForIdle(15))
            return ::testing::AssertionFailure() << "the answer was not applied";
        screen->runTurn();
        if (!said) {
            if (topAlert()) return ::testing::AssertionFailure() << "an alert: " << topAlert()->message();
            return ::testing::AssertionSuccess();
        }
        if (!topAlert()) return ::testing::AssertionFailure() << "nothing said\n" << screen->window().dumpTree();
        return forumtest::answerFrontOverlay(*screen, 0);
    }
    static bool subscribedMark(ZBTopicsController& s, size_t row) {
        for (const auto& v : s.cells(TopicList::Normal)[row]->contentView().subviews())
            if (v->describe().find("ic_topics_subscribe") != std::string::npos) return true;
        return false;
    }
};

TEST_F(TopicMarksTest, SubscriptionNotificationsChangeTheNamedTopicWhoeverSendsThem) {
    auto s = openForum(24);
    auto other = ZBTopicsController::create(core::Value{{"forum_id", 24}}, "Other");
    auto& center = core::NotificationCenter::shared();
    struct Case {
        const char* name;
        const void* sender;
        core::Value topicID;
        bool subscribed;
    };
    const Case cases[] = {
        {"subscribe_topic", other.get(), core::Value("2400003"), true},   // another topic list
        {"subscribe_topic", nullptr, core::Value(2400005), true},         // the id as a number
        {"unsubscribe_topic", s.get(), core::Value("2400003"), false},
    };
    for (const Case& c : cases) {
        center.post(c.name, c.sender, core::Value{{"topic_id", c.topicID}, {"is_subscribed", c.subscribed}});
        screen->runTurn();
        const size_t row = size_t(c.topicID.integerValue() - 2400001);
        EXPECT_EQ(s->list(TopicList::Normal)[row]["is_subscribed"].boolValue(), c.subscribed) << c.topicID.dump();
        EXPECT_EQ(subscribedMark(*s, row), c.subscribed) << c.topicID.dump();
    }
    center.post("unsubscribe_topic", nullptr, core::Value{{"type", "unsubscribe_all_topic"}});
    screen->runTurn();
    for (const auto& t : s->list(TopicList::Normal).items()) EXPECT_FALSE(t["is_subscribed"].boolValue());
}

TEST_F(TopicMarksTest, SwipeMarksATopicReadAndPutsTheMarkBackWhenRefused) {
    logInAtApiLevel4();
    auto s = openForum(22);
    shell::ZBTableView& table = *s->table(TopicList::Normal);
    auto button = [&] { return ui::dumpViewTree(table).find("\"Mark as Read\"") != std::string::npos; };
    // Topic 1 is read: a sideways drag on its row brings up nothing.
    ASSERT_TRUE(shelltest::swipeRow(*screen, table, {0, 0}));
    EXPECT_FALSE(table.rowShowingDeleteConfirmation().has_value());
    EXPECT_FALSE(button());
    // Topic 3 is unread: its row shows "Mark as Read", and the button marks it.
    ASSERT_TRUE(shelltest::swipeRow(*screen, table, {0, 2}));
    ASSERT_EQ(table.rowShowingDeleteConfirmation(), (ui::IndexPath{0, 2}));
    ASSERT_TRUE(button()) << ui::dumpViewTree(table);
    ASSERT_TRUE(shelltest::playSteps(*screen, R"([{"tap": "Mark as Read"}])"));
    EXPECT_FALSE(s->list(TopicList::Normal)[2]["new_post"].boolValue());
    ASSERT_TRUE(waitUntil([&] { return !calls("mark_topic_read").empty(); }));
    EXPECT_EQ(calls("mark_topic_read"), std::vector<std::string>{R"([["2200003"]])"});
    ASSERT_TRUE(core::waitForIdle(15));
    screen->runTurn();
    EXPECT_FALSE(s->list(TopicList::Normal)[2]["new_post"].boolValue());
    EXPECT_NE(ui::dumpViewTree(*s->cells(TopicList::Normal)[2]).find("badge=outlined"), std::string::npos);
    EXPECT_EQ(topAlert(), nullptr);
    EXPECT_FALSE(button());
    // The cached list keeps the change.
    const core::Value cached = forums::cachedTopicList(TopicList::Normal, "22", forum);
    EXPECT_FALSE(cached[2]["new_post"].boolValue());

    // Refused: the mark comes back and an alert says so.
    ASSERT_TRUE(control(R"({"method":"mark_topic_read","answer":{"result":false,"result_text":{"$b64":"Not now"}}})"));
    ASSERT_TRUE(shelltest::swipeRow(*screen, table, {0, 5}));
    ASSERT_TRUE(button()) << ui::dumpViewTree(table);
    ASSERT_TRUE(shelltest::playSteps(*screen, R"([{"tap": "Mark as Read"}])"));
    ASSERT_TRUE(waitUntil([&] { return s->list(TopicList::Normal)[5]["new_post"].boolValue(); }));
    EXPECT_NE(topAlert(), nullptr);
    EXPECT_TRUE(forums::cachedTopicList(TopicList::Normal, "22", forum)[5]["new_post"].boolValue());
    screen->runTurn();
    EXPECT_NE(ui::dumpViewTree(*s->cells(TopicList::Normal)[5]).find("badge=filled"), std::string::npos);
}

// The forum's answer to a row's mark comes while the reader has scrolled far
// away: the row, built again when it comes back, shows the mark the list
// holds then (kept when accepted, put back when refused).
TEST_F(TopicMarksTest, ARowsMarkAnsweredFarFromTheScreenShowsWhenItComesBack) {
    // Every row off screen lets its views go at once.
    struct KeepNoFarRows {
        int64_t saved = ui::cellPartsBudget().limit();
        KeepNoFarRows() { ui::cellPartsBudget().setLimit(0); }
        ~KeepNoFarRows() { ui::cellPartsBudget().setLimit(saved); }
    } keepNone;
    logInAtApiLevel4();
    auto s = openForum(22);
    shell::ZBTableView& table = *s->table(TopicList::Normal);
    screen->runTurn();
    auto badge = [&](size_t row) {
        return s->cells(TopicList::Normal)[row]->contentView().viewWithTag(forums::kTopicBadgeTag)->describe();
    };
    struct Case {
        const char* name;
        size_t row;
        const char* topic;
        const char* hold;  // the scripted answer, held until released
        bool refused;
        const char* shown;
    };
    const Case cases[] = {
        {"accepted", 2, "2200003", R"({"method":"mark_topic_read","hold":"mark"})", false, "badge=outlined"},
        {"refused", 5, "2200006",
         R"({"method":"mark_topic_read","hold":"mark","answer":{"result":false,"result_text":{"$b64":"Not now"}}})",
         true, "badge=filled"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int row = int(c.row);
        EXPECT_NE(badge(c.row).find("badge=filled"), std::string::npos);
        ASSERT_TRUE(control(c.hold));
        ASSERT_TRUE(control(R"({"action":"clear_log"})"));
        ASSERT_TRUE(shelltest::swipeRow(*screen, table, {0, row}));
        ASSERT_TRUE(shelltest::playSteps(*screen, R"([{"tap": "Mark as Read"}])"));
        ASSERT_TRUE(waitUntil([&] { return !calls("mark_topic_read").empty(); }));
        EXPECT_EQ(calls("mark_topic_read"), std::vector<std::string>{std::string("[[\"") + c.topic + "\"]]"});
        // The reader wheels down to the list's end while the answer is held.
        const int last = table.numberOfRowsInSection(0) - 1;
        ASSERT_TRUE(shelltest::wheelIntoSight(*screen, table, [&] {
            return std::optional<ui::Rect>(table.convertRectTo(table.rectForRowAtIndexPath({0, last}), nullptr));
        }));
        ASSERT_EQ(s->cells(TopicList::Normal)[c.row]->superview(), nullptr);
        ASSERT_FALSE(s->cells(TopicList::Normal)[c.row]->partsMade());

        ASSERT_TRUE(releaseTheMark(c.refused));
        EXPECT_EQ(s->cells(TopicList::Normal)[c.row]->superview(), nullptr);
        // The reader wheels back up to the row.
        ASSERT_TRUE(shelltest::wheelIntoSight(*screen, table, [&] {
            return std::optional<ui::Rect>(table.convertRectTo(table.rectForRowAtIndexPath({0, row}), nullptr));
        }));
        ASSERT_EQ(s->cells(TopicList::Normal)[c.row]->superview(), &table);
        EXPECT_NE(badge(c.row).find(c.shown), std::string::npos) << badge(c.row);
        const std::string dump = ui::dumpViewTree(table);
        EXPECT_NE(dump.find("[0, " + std::to_string(row) + "]"), std::string::npos) << dump;
    }
}

TEST_F(TopicMarksTest, GuestsGetNoSwipe) {
    auto s = openForum(22);
    shell::ZBTableView& table = *s->table(TopicList::Normal);
    ASSERT_TRUE(s->list(TopicList::Normal)[2]["new_post"].boolValue());
    ASSERT_TRUE(shelltest::swipeRow(*screen, table, {0, 2}));
    EXPECT_FALSE(table.rowShowingDeleteConfirmation().has_value());
    EXPECT_EQ(ui::dumpViewTree(table).find("\"Mark as Read\""), std::string::npos);
}

TEST_F(TopicMarksTest, MarkingTheForumReadFollowsTheForumsAnswer) {
    logInAtApiLevel4();
    // The forum said it marks a forum read (its configuration's "mark_forum").
    (void)ZBCacheManager::sharedInstance().SaveForumConfigValueKeyForumURL(core::Value(true),
                                                                           "plugin_markSubForumAsRead", forum);
    auto s = openForum(25);
    auto unread = [&] {
        size_t n = 0;
        for (const auto& t : s->list(TopicList::Normal).items()) n += t["new_post"].boolValue() ? 1 : 0;
        return n;
    };
    ASSERT_GT(unread(), 0u);
    std::atomic<int> told{0};
    auto seen = core::NotificationCenter::shared().addObserver(
        "update forum read", nullptr, [&](const core::Notification& n) {
            if (n.userInfo["forum_id"].stringValue() == "25") ++told;
        });
    // Asked first while the hint is on; "Cancel" does nothing.
    core::Settings::shared().set("markAsReadHint", core::Value(true));
    ASSERT_TRUE(chooseOnForumSheet(*s, "Mark as Read"));
    ASSERT_TRUE(waitUntil([&] { return topAlert() != nullptr; }));
    EXPECT_EQ(topAlert()->message(), "Are you sure to mark all posts under this sub-forum as read?");
    ASSERT_TRUE(forumtest::tapButton(*screen, topAlert(), 0));
    screen->advance(0.5);
    EXPECT_TRUE(calls("mark_all_as_read").empty());
    core::Settings::shared().set("markAsReadHint", core::Value(false));
    ASSERT_TRUE(control(R"({"method":"mark_all_as_read","fault":[5,"Server busy"]})"));
    ASSERT_TRUE(chooseOnForumSheet(*s, "Mark as Read"));
    ASSERT_TRUE(waitUntil([&] { return !calls("mark_all_as_read").empty() && s->view()->viewWithTag(forums::kActivityLabelTag) == nullptr; }));
    EXPECT_GT(unread(), 0u);
    EXPECT_EQ(told.load(), 0);
    // The fault's alert is answered before the sheet is opened again.
    if (ui::AlertView* alert = topAlert()) {
        ASSERT_TRUE(forumtest::tapButton(*screen, alert, 0));
    }
    ASSERT_TRUE(chooseOnForumSheet(*s, "Mark as Read"));
    ASSERT_TRUE(waitUntil([&] { return unread() == 0; }));
    EXPECT_EQ(told.load(), 1);
    const core::Value cached = forums::cachedTopicList(TopicList::Normal, "25", forum);
    ASSERT_EQ(cached.size(), 20u);
    for (const auto& t : cached.items()) EXPECT_FALSE(t["new_post"].boolValue());
}

// The forum answers a mark after the reader went back from the list: a row's
// mark it refused, or the whole forum marked read. The list opened again
// (from its kept copy: nothing is fetched) shows the topics as the forum
// keeps them, a refusal is still said, and the forum rows learn of a forum
// marked read.
TEST_F(TopicMarksTest, AMarkAnsweredAfterTheListWasLeftShowsWhenItOpensAgain) {
    logInAtApiLevel4();
    (void)ZBCacheManager::sharedInstance().SaveForumConfigValueKeyForumURL(core::Value(true),
                                                                           "plugin_markSubForumAsRead", forum);
    core::Settings::shared().set("markAsReadHint", core::Value(false));
    std::atomic<int> told{0};
    auto seen = core::NotificationCenter::shared().addObserver(
        "update forum read", nullptr, [&](const core::Notification& n) {
            if (n.userInfo["forum_id"].stringValue() == "25") ++told;
        });
    // The rows of the list on screen whose badge shows the topic unread.
    auto unreadRows = [&](ZBTopicsController& s) {
        screen->runTurn();
        std::vector<size_t> rows;
        const auto& cells = s.cells(TopicList::Normal);
        for (size_t i = 0; i < cells.size(); ++i) {
            ui::View* badge = cells[i]->contentView().viewWithTag(forums::kTopicBadgeTag);
            if (badge && badge->describe().find("badge=filled") != std::string::npos) rows.push_back(i);
        }
        return rows;
    };
    struct Case {
        const char* name;
        int forumID;
        const char* held;
        bool byRow;               // the row's swipe (else the forum sheet's "Mark as Read")
        bool said;   // an alert over what shows after
        int told;    // "update forum read" for forum 25
    };
    const Case cases[] = {
        {"row refused", 22,
         R"({"method":"mark_topic_read","hold":"mark","answer":{"result":false,"result_text":{"$b64":"Not now"}}})",
         true, true, 0},
        {"forum accepted", 25, R"({"method":"mark_all_as_read","hold":"mark"})", false, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = openForum(c.forumID);
        ASSERT_NE(s, nullptr);
        const std::vector<size_t> before = unreadRows(*s);
        if (c.byRow)
            ASSERT_NE(std::find(before.begin(), before.end(), size_t(5)), before.end()) << "row 5 starts unread";
        else
            ASSERT_FALSE(before.empty());
        ASSERT_TRUE(control(c.held));
        if (c.byRow) {
            shell::ZBTableView& table = *s->table(TopicList::Normal);
            ASSERT_TRUE(shelltest::swipeRow(*screen, table, {0, 5}));
            ASSERT_TRUE(shelltest::playSteps(*screen, R"([{"tap": "Mark as Read"}])"));
            ASSERT_TRUE(waitUntil([&] { return calls("mark_topic_read").size() == 1; }));
        } else {
            ASSERT_TRUE(chooseOnForumSheet(*s, "Mark as Read"));
            ASSERT_TRUE(waitUntil([&] { return calls("mark_all_as_read").size() == 1; }));
        }
        // Back while the forum holds the answer: the list is gone.
        std::weak_ptr<ZBTopicsController> gone = s;
        s.reset();
        ui::View* back = nav()->navigationBar().backButton();
        ASSERT_NE(back, nullptr);
        shelltest::tapView(*screen, *back);
        ASSERT_TRUE(waitUntil([&] { return gone.expired(); }));

        ASSERT_TRUE(releaseTheMark(c.said));
        EXPECT_EQ(told.load(), c.told);
        const size_t loads = calls("get_topic").size();
        auto again = openForum(c.forumID);
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(calls("get_topic").size(), loads);
        const std::vector<size_t> after = unreadRows(*again);
        if (c.byRow)
            EXPECT_EQ(after, before);  // row 5 unread again, as the forum keeps it
        else
            EXPECT_TRUE(after.empty()) << after.size() << " rows unread";
        again.reset();
        nav()->popViewController(false);
        screen->advance(0.5);
        ASSERT_TRUE(control(R"({"action":"clear_log"})"));
    }
}

}  // namespace

namespace {

using forums::TopicList;
using forums::ZBTopicsController;

// A moderator's list: the moderation forum's topics (forum 30: six rows with
// their rights and states), each action chosen on the row's moderation sheet
// and answered by the forum as queued.
class TopicModerationTest : public forumtest::TopicListsTest {
protected:
    std::string dataFile() const override { return "moderation.json"; }
    bool inProcess() const override { return true; }
    void SetUp() override {
        TopicListsTest::SetUp();
        // The move picker and the delete dialog, as the program installs them.
        moderation::installDialogs();
        loginAs("mod", "mod");
    }
    void TearDown() override {
        TopicListsTest::TearDown();
        moderation::setDialogs({});
    }
    std::shared_ptr<ZBTopicsController> openForum(const std::string& name = "Moderated Forum") {
        auto s = showTopicList(30, name);
        EXPECT_TRUE(waitUntil([&] { return s->cellsPrepared(TopicList::Normal) && !s->isLoading(TopicList::Normal); }));
        return s;
    }
    // Taps the detail button at the end of row `row` and the sheet's `entry`.
    ::testing::AssertionResult choose(ZBTopicsController& s, int row, const std::string& entry) {
        if (!shelltest::tapRow(*screen, *s.table(TopicList::Normal), {0, row}, true))
            return ::testing::AssertionFailure() << "no detail button on row " << row << "\n"
                                                 << screen->window().dumpTree();
        return forumtest::tapButton(*screen, s.moderationSheet(), entry);
    }
    bool waitForAlert(const std::string& text) {
        return waitUntil([&] {
            ui::AlertView* a = topAlert();
            return a && (a->title() == text || a->message() == text);
        });
    }
    // What the list's table shows: its row count, and whether a row with the
    // title is on screen.
    static int shownRows(ZBTopicsController& s) {
        const std::string dump = ui::dumpViewTree(*s.table(TopicList::Normal));
        const size_t at = dump.find(" rows=");
        return at == std::string::npos ? -1 : std::atoi(dump.c_str() + at + 6);
    }
    static bool titleShown(ZBTopicsController& s, const std::string& title) {
        for (const auto& row : forumtest::topicRowsOfDump(ui::dumpViewTree(*s.table(TopicList::Normal))))
            if (row.title == title) return true;
        return false;
    }
};

TEST_F(TopicModerationTest, EachResultChangesTheRowItNamesAndTheStoredList) {
    auto s = openForum();
    const core::Value& list = s->list(TopicList::Normal);
    ASSERT_EQ(list.size(), 6u);
    const int64_t total = forums::cachedTopicTotal("30", forum);
    ASSERT_EQ(total, 6);
    struct Case {
        const char* entry;
        int row;
        const char* method;
        const char* key;    // nullptr: the row leaves the list
        const char* value;
        size_t size;        // the list's size afterwards
    };
    const Case cases[] = {
        {"Lock", 0, "m_close_topic", "is_closed", "1", 6},
        {"Unlock", 0, "m_close_topic", "is_closed", "0", 6},
        {"Approve", 0, "m_approve_topic", "is_approved", "1", 6},
        {"Unapprove", 0, "m_approve_topic", "is_approved", "0", 6},
        {"Undelete", 1, "m_undelete_topic", "is_deleted", "0", 6},
        {"Delete", 4, "m_delete_topic", "is_deleted", "1", 6},  // stays on a phpBB-like forum
        {"Stick", 4, "m_stick_topic", nullptr, nullptr, 5},
        {"Move", 1, "m_move_topic", nullptr, nullptr, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        const core::Value before = list;
        const std::string title = records::TopicRecord(before[size_t(c.row)]).title();
        ASSERT_TRUE(control(std::string(R"({"action":"queue","method":")") + c.method +
                            R"(","answer":{"result":true,"is_login_mod":true}})"));
        ASSERT_TRUE(choose(*s, c.row, c.entry));
        if (std::string(c.entry) == "Delete") {
            ASSERT_TRUE(waitForAlert("Are you sure you want to delete this topic?"));
            ASSERT_TRUE(forumtest::answerFrontOverlay(*screen, 1));
        } else if (std::string(c.entry) == "Move") {
            ASSERT_TRUE(waitUntil([&] { return shell::findTextOnScreen(screen->window(), "Archive").has_value(); }))
                << screen->window().dumpTree();
            ASSERT_TRUE(shelltest::tapText(*screen, "Archive"));
            ASSERT_TRUE(waitForAlert("Move to \"Archive\"?"));
            ASSERT_TRUE(forumtest::answerFrontOverlay(*screen, 1));
        }
        ASSERT_TRUE(waitUntil([&] { return !(list == before) && s->view()->isUserInteractionEnabled(); }));
        screen->runTurn();
        ASSERT_EQ(list.size(), c.size);
        EXPECT_EQ(shownRows(*s), int(c.size)) << ui::dumpViewTree(*s->table(TopicList::Normal));
        EXPECT_EQ(forums::cachedTopicList(TopicList::Normal, "30", forum), list);
        if (c.key) {
            EXPECT_EQ(list[size_t(c.row)][c.key].stringValue(), c.value);
        } else {
            // The next topic took the row; the one that left shows no more.
            EXPECT_NE(list[size_t(c.row)]["topic_id"], before[size_t(c.row)]["topic_id"]);
            EXPECT_FALSE(titleShown(*s, title)) << ui::dumpViewTree(*s->table(TopicList::Normal));
        }
        EXPECT_EQ(topAlert(), nullptr);
    }
    // Two rows left: the stored total went down with them.
    EXPECT_EQ(forums::cachedTopicTotal("30", forum), total - 2);
    EXPECT_EQ(s->totalTopicNumber(), total - 2);

    // A ban marks every topic of the author.
    const core::Value before = list;
    const std::string author(list[0]["topic_author_name"].bytes());
    ASSERT_EQ(author, "alice");
    ASSERT_TRUE(control(R"({"action":"queue","method":"m_ban_user","answer":{"result":true,"is_login_mod":true}})"));
    ASSERT_TRUE(choose(*s, 0, "Ban User"));
    ASSERT_TRUE(waitForAlert("Ban \"alice\""));
    ASSERT_TRUE(forumtest::answerFrontOverlay(*screen, 1, std::string("")));
    ASSERT_TRUE(waitForAlert("Also delete posts and threads started by alice?"));
    ASSERT_TRUE(forumtest::answerFrontOverlay(*screen, 0));
    ASSERT_TRUE(waitUntil([&] { return !(list == before) && s->view()->isUserInteractionEnabled(); }));
    size_t banned = 0;
    for (size_t i = 0; i < list.size(); ++i) {
        const core::Value& t = list[i];
        const bool same = t["topic_author_name"].bytes() == author;
        EXPECT_EQ(t["is_ban"].boolValue(), same || before[i]["is_ban"].boolValue()) << i;
        EXPECT_EQ(t["is_deleted"].boolValue(), same || before[i]["is_deleted"].boolValue()) << i;
        banned += same;
    }
    EXPECT_GE(banned, 2u);
    EXPECT_EQ(forums::cachedTopicList(TopicList::Normal, "30", forum), list);
}

TEST_F(TopicModerationTest, DeletedTopicsLeaveTheListOnSmfAndIpBoard) {
    (void)ZBCacheManager::sharedInstance().SaveForumConfigValueKeyForumURL(core::Value(true), "plugin_isSMFForum",
                                                                           forum);
    auto s = openForum();
    ASSERT_EQ(s->list(TopicList::Normal).size(), 6u);
    ASSERT_TRUE(control(R"({"action":"queue","method":"m_delete_topic","answer":{"result":true,"is_login_mod":true}})"));
    ASSERT_TRUE(choose(*s, 4, "Delete"));
    ASSERT_TRUE(waitForAlert("Are you sure you want to delete this topic?"));
    ASSERT_TRUE(forumtest::answerFrontOverlay(*screen, 1));
    ASSERT_TRUE(waitUntil([&] { return s->list(TopicList::Normal).size() == 5u; }));
    screen->runTurn();
    EXPECT_EQ(shownRows(*s), 5);
}

// Results the list cannot place: a refused one, a notification that carries
// no result, and another list's result must leave the list, its store and
// its rows as they were.
TEST_F(TopicModerationTest, ResultsItCannotPlaceLeaveTheListAsItWas) {
    auto s = openForum();
    const core::Value before = s->list(TopicList::Normal);
    ASSERT_EQ(before.size(), 6u);
    auto expectAsItWas = [&](bool stored) {
        EXPECT_EQ(s->list(TopicList::Normal), before);
        if (stored) {
            EXPECT_EQ(forums::cachedTopicList(TopicList::Normal, "30", forum), before);
        }
        EXPECT_EQ(shownRows(*s), 6) << ui::dumpViewTree(*s->table(TopicList::Normal));
    };
    {
        SCOPED_TRACE("the forum refuses the lock of the last row");
        ASSERT_TRUE(control(R"({"action":"queue","method":"m_close_topic","answer":{"result":false}})"));
        ASSERT_TRUE(choose(*s, 5, "Lock"));
        ASSERT_TRUE(waitForAlert("The forum did not accept this action."));
        ASSERT_TRUE(core::waitForIdle(15));
        screen->runTurn();
        expectAsItWas(true);
        ASSERT_TRUE(forumtest::answerFrontOverlay(*screen, 0));
    }
    {
        SCOPED_TRACE("a notification of the name with no result in it");
        core::NotificationCenter::shared().post(moderation::kCloseTopicFinished,
                                                static_cast<const ui::ViewController*>(s.get()),
                                                core::Value{{"result", true}});
        screen->runTurn();
        expectAsItWas(true);
    }
    {
        SCOPED_TRACE("another list of the forum locks the same topic");
        auto other = openForum("Other");
        ASSERT_TRUE(choose(*other, 5, "Lock"));
        ASSERT_TRUE(waitUntil([&] { return other->list(TopicList::Normal)[5]["is_closed"].boolValue(); }));
        screen->runTurn();
        // The store is the other list's now; this list keeps what it shows.
        expectAsItWas(false);
    }
}

TEST_F(TopicModerationTest, ResultsApplyOnlyForThisScreenAndAnAcceptedCall) {
    auto s = openForum();
    ASSERT_FALSE(s->list(TopicList::Normal)[2]["is_closed"].boolValue());
    // Another list of the same forum, opened over it, locks the same topic:
    // its result names that list only.
    auto other = openForum("Other");
    ASSERT_TRUE(choose(*other, 2, "Lock"));
    ASSERT_TRUE(waitUntil([&] { return other->list(TopicList::Normal)[2]["is_closed"].boolValue(); }));
    EXPECT_FALSE(s->list(TopicList::Normal)[2]["is_closed"].boolValue());
    ui::View* back = nav()->navigationBar().backButton();
    ASSERT_NE(back, nullptr);
    shelltest::tapView(*screen, *back);
    ASSERT_TRUE(waitUntil([&] { return nav()->topViewController() == s.get() && !nav()->isTransitioning(); }));
    other.reset();
    // Shown again, the list is the stored one, which the other list wrote.
    EXPECT_TRUE(s->list(TopicList::Normal)[2]["is_closed"].boolValue());

    // A refused call changes nothing, and says so.
    const core::Value shown = s->list(TopicList::Normal);
    ASSERT_TRUE(control(R"({"action":"queue","method":"m_close_topic","answer":{"result":false}})"));
    ASSERT_TRUE(choose(*s, 2, "Unlock"));
    ASSERT_TRUE(waitForAlert("The forum did not accept this action."));
    ASSERT_TRUE(core::waitForIdle(15));
    screen->runTurn();
    EXPECT_EQ(s->list(TopicList::Normal), shown);
    ASSERT_TRUE(forumtest::answerFrontOverlay(*screen, 0));

    // Accepted: the answer comes on a worker and is applied on the main thread.
    ASSERT_TRUE(choose(*s, 2, "Unlock"));
    ASSERT_TRUE(waitUntil([&] { return !s->list(TopicList::Normal)[2]["is_closed"].boolValue(); }));
    ASSERT_TRUE(choose(*s, 0, "Move"));
    ASSERT_TRUE(waitUntil([&] { return shell::findTextOnScreen(screen->window(), "Archive").has_value(); }));
    ASSERT_TRUE(shelltest::tapText(*screen, "Archive"));
    ASSERT_TRUE(waitForAlert("Move to \"Archive\"?"));
    ASSERT_TRUE(forumtest::answerFrontOverlay(*screen, 1));
    ASSERT_TRUE(waitUntil([&] { return s->list(TopicList::Normal).size() == 5u; }));
}

}  // namespace

namespace {

using forums::TopicList;
using forums::ZBTopicsController;

TEST_F(TopicListTest, PullDownRefreshesAndPullUpLoadsTheNextPage) {
    auto s = openForum(25);
    shell::ZBTableView& table = *s->table(TopicList::Normal);
    shell::ScriptPlayer player(*screen, dir.path() + "/pull");
    const ui::Rect shown = table.convertRectTo(table.bounds(), nullptr);
    const double x = shown.midX();
    // A finger put on the list at `fromY`, moved by `dy` points in steps and
    // held still (past an edge the list follows it at half its movement).
    auto hold = [&](double fromY, double dy) {
        screen->touchDown(gfx::Point(x, fromY));
        for (int i = 1; i <= 10; ++i) {
            screen->touchMove(gfx::Point(x, fromY + dy * i / 10));
            screen->advance(0.02);
        }
        screen->advance(0.2);
    };
    // Lifted where it is; what the release started has ended on return.
    auto lift = [&](double y) {
        screen->touchUp(gfx::Point(x, y));
        (void)core::waitForIdle(15);
        screen->runTurn();
    };
    auto atTop = [&] { return table.contentOffset().y == table.minimumContentOffset().y; };

    // A pull of exactly 60 points does not arm the refresh.
    ASSERT_TRUE(control(R"({"action":"clear_log"})"));
    const double top = shown.y() + 20;
    hold(top, 120);
    EXPECT_DOUBLE_EQ(table.contentOffset().y, -60);
    lift(top + 120);
    EXPECT_TRUE(topicCalls().empty());
    // 61 does.
    ASSERT_TRUE(waitUntil(atTop));
    hold(top, 122);
    EXPECT_DOUBLE_EQ(table.contentOffset().y, -61);
    lift(top + 122);
    ASSERT_TRUE(waitUntil([&] { return !topicCalls().empty(); }));
    ASSERT_TRUE(topicListSettled(*s));
    EXPECT_EQ(topicCalls(), std::vector<std::string>{R"(["25",0,19])"});

    // Past the footer's threshold (a guest on a phone: content height − 318),
    // from the list's end.
    ASSERT_TRUE(waitUntil(atTop));
    ASSERT_TRUE(control(R"({"action":"clear_log"})"));
    ASSERT_TRUE(play(player, R"([{"key": "End"}])"));
    ASSERT_DOUBLE_EQ(table.contentOffset().y, table.maximumContentOffset().y);
    const double limit = table.contentSize().height - 318;
    const double way = 2 * (limit - table.maximumContentOffset().y);  // the finger's way to the threshold
    const double bottom = top + 280;  // in the list's shown part, the way up above it
    hold(bottom, -way);
    EXPECT_DOUBLE_EQ(table.contentOffset().y, limit);
    ASSERT_NE(s->loadMoreView(), nullptr);
    EXPECT_EQ(s->loadMoreView()->state(), shell::EGORefreshTableBottomView::kStateNormal);
    screen->touchMove(gfx::Point(x, bottom - way - 2));
    screen->advance(0.2);
    EXPECT_DOUBLE_EQ(table.contentOffset().y, limit + 1);
    EXPECT_EQ(s->loadMoreView()->state(), shell::EGORefreshTableBottomView::kStatePulling);
    lift(bottom - way - 2);
    ASSERT_TRUE(topicListSettled(*s));
    EXPECT_EQ(topicCalls(), std::vector<std::string>{R"(["25",20,39])"});
    EXPECT_EQ(s->list(TopicList::Normal).size(), 40u);
}

}  // namespace

namespace {

using forums::TopicList;
using forums::ZBTopicsController;

class TopicSheetTest : public TopicMarksTest {};

TEST_F(TopicSheetTest, ForumSubscriptionIsNeverSentWithTheAskingType) {
    logInAtApiLevel4();
    core::Value node{{"forum_id", 24}, {"forum_name", core::Value::data("Twenty-one")}, {"can_subscribe", true}};
    auto s = std::dynamic_pointer_cast<ZBTopicsController>(shell::makeScreen("ZBTopicsController", node));
    show(s);
    ASSERT_TRUE(waitUntil([&] { return s->cellsPrepared(TopicList::Normal) && !s->isLoading(TopicList::Normal); }));
    struct Case {
        const char* forumModes;  // nullptr: the forum lists none
        int64_t defaultType;
        const char* params;      // nullptr: the mode sheet asks
    };
    const Case cases[] = {
        {"013", 6, nullptr},
        {nullptr, 6, R"(["24"])"},
        {nullptr, 2, R"(["24",2])"},
        {"013", 2, R"(["24"])"},
        {"013", 3, R"(["24",3])"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.forumModes ? c.forumModes : "-") + " " + std::to_string(c.defaultType));
        core::Value config{{"is_open", 1}, {"api_level", 4}, {"subscribe_topic_mode", "0123"}};
        if (c.forumModes) config.set("subscribe_forum_mode", c.forumModes);
        ASSERT_TRUE(ZBDataManager::storeForumConfigAnswer(core::Settings::shared(), forum, config).ok());
        ZBDataManager::sharedInstance()->parseForumConfig();
        (void)ZBCacheManager::sharedInstance().SaveForumConfigValueKeyForumURL(core::Value(4), "plugin_APILevelKey",
                                                                               forum);
        core::Settings::shared().set("DefaultSubscriptionType", core::Value(c.defaultType));
        ASSERT_TRUE(control(R"({"action":"clear_log"})"));
        ASSERT_TRUE(chooseOnForumSheet(*s, "Subscribe"));
        if (!c.params) {
            ASSERT_NE(s->modeSheet(), nullptr);
            EXPECT_EQ(s->modeSheet()->buttonTitleAtIndex(0), "No Notification");
            ASSERT_TRUE(forumtest::tapButton(*screen, s->modeSheet(), s->modeSheet()->cancelButtonIndex()));
            screen->advance(0.3);
            EXPECT_TRUE(calls("subscribe_forum").empty());
            continue;
        }
        ASSERT_TRUE(waitUntil([&] { return !calls("subscribe_forum").empty() && s->isSubscribed(); }));
        EXPECT_EQ(calls("subscribe_forum"), std::vector<std::string>{c.params});
        // Back to not subscribed for the next case.
        ASSERT_TRUE(chooseOnForumSheet(*s, "Unsubscribe"));
        ASSERT_TRUE(waitUntil([&] { return !s->isSubscribed(); }));
    }
}

TEST_F(TopicSheetTest, OpenInSafariOnlyWhenAnAddressRuleFits) {
    logInAtApiLevel4();
    auto s = openForum(22);
    auto titles = [&] {
        ui::ActionSheet* sheet = openForumSheet(*s);
        EXPECT_NE(sheet, nullptr);
        if (!sheet) return std::vector<std::string>{};
        std::vector<std::string> out = forumtest::sheetEntries(*sheet);
        EXPECT_TRUE(forumtest::tapButton(*screen, sheet, sheet->cancelButtonIndex()));
        return out;
    };
    auto has = [](const std::vector<std::string>& v, const char* t) { return std::find(v.begin(), v.end(), t) != v.end(); };
    auto first = titles();
    EXPECT_EQ(first.front(), "Refresh");
    EXPECT_TRUE(has(first, "New Topic"));
    EXPECT_FALSE(has(first, "Open in Browser"));
    (void)ZBCacheManager::sharedInstance().SaveForumConfigValueKeyForumURL(core::Value(true), "plugin_isPBForum", forum);
    EXPECT_TRUE(has(titles(), "Open in Browser"));
    EXPECT_EQ(s->getSubforumUrlWithSubforumID("22"), forum + "viewforum.php?f=22");
}

}  // namespace

namespace {

TEST_F(TopicSheetTest, SubForumListNeverSendsTheAskingTypeEither) {
    logInAtApiLevel4();
    core::Value config{{"is_open", 1}, {"api_level", 4}, {"subscribe_topic_mode", "0123"}};
    ASSERT_TRUE(ZBDataManager::storeForumConfigAnswer(core::Settings::shared(), forum, config).ok());
    ZBDataManager::sharedInstance()->parseForumConfig();
    core::Settings::shared().set("DefaultSubscriptionType", core::Value(6));
    core::Value node{{"forum_id", 10}, {"forum_name", core::Value::data("Paging")}, {"can_subscribe", true},
                     {"child", core::Value(std::vector<core::Value>{core::Value{{"forum_id", 20}}})}};
    auto list = forums::ZBForumsController::create("ZBForumsController", node, "Paging");
    show(list);
    ASSERT_TRUE(forumtest::tapRightBarButton(*screen, *list));
    EXPECT_EQ(list->modeSheet(), nullptr);
    ASSERT_TRUE(waitUntil([&] { return !calls("subscribe_forum").empty(); }));
    EXPECT_EQ(calls("subscribe_forum"), std::vector<std::string>{R"(["10"])"});
}

}  // namespace

// Topic records no honest forum sends: reply counts below zero or past any
// forum's (as numbers and as text), ids with "../", a kilobyte long, empty
// or a number, dates of 1800 and 2999 or of the wrong kind. Each row shows
// its title, a reply count between 0 and what a forum can hold, and the
// date as sent (none for one that is no date).
TEST_F(TopicListTest, HostileRecordsShowSensibleCountsAndDates) {
    ASSERT_TRUE(control(R"({"method":"get_topic","answer":{"total_topic_num":4,"topics":[
        {"topic_id":"../../x","topic_title":"Negative replies","reply_number":-4,
         "last_reply_time":{"$date":"1800-01-01T00:00:00Z"}},
        {"topic_id":")" + std::string(1024, '9') + R"(","topic_title":"Replies past any count as text",
         "reply_number":"9223372036854775807","last_reply_time":{"$date":"2999-12-31T00:00:00Z"}},
        {"topic_id":"","topic_title":"Replies as text","reply_number":"12","last_reply_time":"yesterday"},
        {"topic_id":42,"topic_title":"Replies past any count","reply_number":9223372036854775807}]}})"));
    core::Settings::shared().removeKeysWithPrefix("VTRR_hasForceRefreshed:");
    auto s = openForum(25);
    ASSERT_NE(s, nullptr);
    (void)screen->snapshot();
    const std::string tree = screen->window().dumpTree();
    struct Shown {
        const char* title;
        const char* time;
        const char* count;
    };
    const Shown expected[] = {{"Negative replies", "Jan 1, 1800 12:00 AM", "0"},
                              {"Replies past any count as text", "Dec 31, 2999 12:00 AM", "0"},
                              {"Replies as text", "", "12"},
                              {"Replies past any count", "", "0"}};
    const std::vector<forumtest::TopicRowTexts> rows = forumtest::topicRowsOfDump(tree);
    for (const Shown& e : expected) {
        SCOPED_TRACE(e.title);
        const auto row = std::find_if(rows.begin(), rows.end(), [&](const auto& r) { return r.title == e.title; });
        ASSERT_NE(row, rows.end()) << tree;
        EXPECT_EQ(row->time, e.time);
        EXPECT_EQ(row->count, e.count);
    }
    EXPECT_NE(tree.find("Topics (4 of 4)"), std::string::npos) << tree;
}
