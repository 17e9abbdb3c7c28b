// The Favorites tab: the rules of its two lists as tables, and the screen
// against the fake forum (tests/fakes/forum_methods/subscribed.py): pages of
// subscribed topics read to their end, the empty lists, ending a
// subscription refused, faulted and accepted, changing a mode, the bulk
// sheets, ending every subscription, the Latest lists hearing of it, and
// moderating a topic from its row sheet.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Settings.h"
#include "core/Worker.h"
#include "forum_screens_support.h"
#include "latest/SubscribedLists.h"
#include "latest/ZBLatestController.h"
#include "latest/ZBSubscribedController.h"
#include "forums/ZBTopicsModeration.h"
#include "moderation/ZBModeration.h"
#include "moderation/screens/ModerationScreens.h"
#include "moderation/screens/ZBMoveController.h"
#include "services/ShellState.h"
#include "services/ZBCacheManager.h"
#include "services/ZBDataManager.h"
#include "shell/ActivityLabel.h"
#include "shell/AppDelegate.h"
#include "shell/AppSettings.h"
#include "shell/EGORefreshTableBottomView.h"
#include "shell/ListChrome.h"
#include "shell/Screens.h"
#include "shell/Subscriptions.h"
#include "shell/ZBTableView.h"
#include "toolkit/style/KXActivityLabel.h"
#include "ui/ActionSheet.h"
#include "ui/AlertView.h"
#include "ui/BarButtonItem.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/NavigationBar.h"
#include "ui/NavigationController.h"
#include "ui/TabBar.h"
#include "ui/Window.h"

namespace {

using latest::FavoritesTab;
using latest::SubscribedCounters;
using latest::ZBSubscribedController;

// Builds records that hold a forum_id and nothing else, in the order given, because the list tests
// read the result back by position and look only at that field.
core::Value ids(const std::vector<const char*>& list) {
    core::Value out = core::Value::array();
    for (const char* id : list) out.push(core::Value{{"forum_id", id}});
    return out;
}

// ---- the rules ---------------------------------------------------------------------

TEST(SubscribedRulesTest, TheForumsConfigurationGivesSubTabsAndPages) {
    // Sub tabs depend on the level alone and begin at 3, whatever the load flag says. Pages come
    // with level 4 and above even without the flag, and below that when the flag is set: level 2
    // with it has pages but no sub tabs, level 3 without it has sub tabs but no pages.
    struct Case {
        int64_t apiLevel;
        bool subscribeLoad, subTabs, paged;
    };
    const Case cases[] = {{2, false, false, false}, {2, true, false, true}, {3, false, true, false},
                          {3, true, true, true},    {4, false, true, true}, {5, false, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.apiLevel) + (c.subscribeLoad ? " load" : ""));
        // The three trailing arguments stay false in every case, so a difference between two rows
        // can come only from the level or the load flag.
        const auto f = latest::SubscribedFlags::from(c.apiLevel, c.subscribeLoad, false, false, false);
        EXPECT_EQ(f.subTabs, c.subTabs);
        EXPECT_EQ(f.paged, c.paged);
    }
}

TEST(SubscribedRulesTest, PagesAreAskedFromWhereTheHeldTopicsEnd) {
    // For an unpaged forum the optional is empty, not a range starting at 0, and it stays empty
    // even with 20 topics held.
    EXPECT_FALSE(latest::subscribedPageParams(false, 0).has_value());
    EXPECT_FALSE(latest::subscribedPageParams(false, 20).has_value());
    const auto first = latest::subscribedPageParams(true, 0);
    ASSERT_TRUE(first.has_value());
    // Both ends of the range are included, so 0 to 19 asks for twenty topics. The next range
    // starts at the number already held: 20 held gives 20 to 39.
    EXPECT_EQ((*first)[0].integerValue(), 0);
    EXPECT_EQ((*first)[1].integerValue(), 19);
    const auto second = latest::subscribedPageParams(true, 20);
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ((*second)[0].integerValue(), 20);
    EXPECT_EQ((*second)[1].integerValue(), 39);
}

TEST(SubscribedRulesTest, AnAnswerMovesTheCountersAndTheFooter) {
    // The page size and the stated total are set apart from each other, so a case can pair an
    // empty page with a total of 45. The record goes through readSubscribedPage, so reading and
    // counting are tested together.
    auto page = [](int64_t size, int64_t total) {
        core::Value topics = core::Value::array();
        for (int64_t i = 0; i < size; ++i) topics.push(core::Value{{"topic_id", i}});
        return latest::readSubscribedPage(core::Value{{"topics", topics}, {"total_topic_num", total}});
    };
    // `askedFrom` decides whether a page replaces or adds. With {40, 45} before, twenty topics
    // asked from 0 leave 20 loaded, while with {20, 45} before, twenty asked from 20 make 40.
    struct Case {
        const char* name;
        SubscribedCounters before;
        int64_t askedFrom, size, total;
        SubscribedCounters after;
        bool more, footer;
    };
    // An empty page below the total pulls the total down to what is loaded: {20, 45} becomes {20,
    // 20}. Without that there would still seem to be more, and the list would go on asking for a
    // page that brings nothing. In the last case more topics exist, yet five loaded rows are not
    // enough to show the footer.
    const Case cases[] = {
        {"first of 45", {}, 0, 20, 45, {20, 45}, true, true},
        {"second of 45", {20, 45}, 20, 20, 45, {40, 45}, true, true},
        {"last of 45", {40, 45}, 40, 5, 45, {45, 45}, false, false},
        {"a reload replaces", {40, 45}, 0, 20, 45, {20, 45}, true, true},
        {"19 in one", {}, 0, 19, 19, {19, 19}, false, false},
        {"an empty page ends it", {20, 45}, 20, 0, 45, {20, 20}, false, false},
        {"nothing", {}, 0, 0, 0, {0, 0}, false, false},
        {"five are too few for a footer", {}, 0, 5, 45, {5, 45}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The counters are changed in place, so the case's starting value is copied and the
        // questions below are put to the updated copy.
        SubscribedCounters counters = c.before;
        latest::countSubscribedPage(counters, page(c.size, c.total), c.askedFrom);
        EXPECT_EQ(counters.loaded, c.after.loaded);
        EXPECT_EQ(counters.total, c.after.total);
        EXPECT_EQ(latest::hasMoreSubscribed(true, counters), c.more);
        EXPECT_EQ(latest::showsSubscribedFooter(true, counters), c.footer);
        // A forum without pages gets no footer, even with the counters that show one when pages
        // are on.
        EXPECT_FALSE(latest::showsSubscribedFooter(false, counters));
    }
    // A bare number and a bare array are both reported as unusable, so an answer of the wrong
    // shape can be told apart from a usable page with no topics in it.
    EXPECT_FALSE(latest::readSubscribedPage(core::Value(1)).usable);
    EXPECT_FALSE(latest::readSubscribedPage(core::Value::array()).usable);
}

TEST(SubscribedRulesTest, LocallyKeptForumsComeFirst) {
    core::Value local = ids({"31"});
    // The stored local list may hold something other than a record. The string must be dropped, so
    // one local forum and two from the forum make 3 entries, not 4.
    local.push(core::Value("not a record"));
    const core::Value list = latest::subscribedForumList(local, ids({"1", "2"}));
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0]["forum_id"].stringValue(), "31");
    EXPECT_EQ(list[2]["forum_id"].stringValue(), "2");
    // Two null values give an empty list, which is what a forum with nothing stored and nothing
    // fetched looks like.
    EXPECT_EQ(latest::subscribedForumList(core::Value(), core::Value()).size(), 0u);
}

TEST(SubscribedRulesTest, SheetsOfferWhatTheForumAndTheRecordAllow) {
    using Items = std::vector<std::string>;
    // The first argument adds "Email Notification" and the second adds "Moderate". "Unsubscribe"
    // is there in every case and comes first, so the order of the expected items matters as much
    // as their presence.
    EXPECT_EQ(latest::topicSheetItems(false, false), Items{"Unsubscribe"});
    EXPECT_EQ(latest::topicSheetItems(true, false), (Items{"Unsubscribe", "Email Notification"}));
    EXPECT_EQ(latest::topicSheetItems(true, true), (Items{"Unsubscribe", "Email Notification", "Moderate"}));
    EXPECT_EQ(latest::forumSheetItems(true, false), (Items{"Unsubscribe", "Email Notification"}));
    // A forum kept on the device has no notification at the forum.
    EXPECT_EQ(latest::forumSheetItems(true, true), Items{"Unsubscribe"});
    EXPECT_EQ(latest::forumSheetItems(false, false), Items{"Unsubscribe"});
    // A right may arrive as text: "1" grants it and "0" does not. Being allowed to stick is no
    // ground for moderating here, so can_stick beside a refused can_move still gives false.
    EXPECT_TRUE(latest::topicCanModerate(core::Value{{"can_move", "1"}}));
    EXPECT_FALSE(latest::topicCanModerate(core::Value{{"can_move", "0"}, {"can_stick", true}}));
}

TEST(SubscribedRulesTest, TheUsageLogNamesTheHeldTopicsOnlyWhenAllowed) {
    // The mode is what the second case filters on. 501 and 7 have mode 1 and 502 has mode 0, so
    // when the instant ones are asked for, 502 alone drops out.
    auto topic = [](const char* id, int64_t mode) { return core::Value{{"topic_id", id}, {"subscribe_mode", mode}}; };
    core::Value groups = core::Value::array();
    groups.push(core::Value{{"forum_id", "1"},
                            {"forum_topics", core::Value(std::vector<core::Value>{topic("501", 1), topic("502", 0)})}});
    groups.push(core::Value{{"forum_id", "2"}, {"forum_topics", core::Value(std::vector<core::Value>{topic("7", 1)})}});
    // This input meets every condition for sending. The other cases start from it and change one
    // field, so a case that sends nothing shows which condition stopped it.
    latest::SubscribedLogInput on;
    on.notificationsOn = true;
    on.directoryID = "1234";
    on.uid = "2";
    struct Case {
        const char* name;
        latest::SubscribedLogInput in;
        core::Value held;
        std::vector<std::string> ids;  // empty with `sent` false: nothing is sent
        bool sent;
    };
    // Takes a copy of `on` before the change, so one case's change cannot leak into the next.
    auto with = [&](auto change) {
        latest::SubscribedLogInput in = on;
        change(in);
        return in;
    };
    const Case cases[] = {
        {"every topic in list order", on, groups, {"501", "502", "7"}, true},
        {"forum modes: the instant ones",
         with([](auto& in) { in.forumHasForumModes = true; }), groups, {"501", "7"}, true},
        {"the forum pushes", with([](auto& in) { in.forumPushes = true; }), groups, {}, false},
        {"notifications off", with([](auto& in) { in.notificationsOn = false; }), groups, {}, false},
        {"no user id", with([](auto& in) { in.uid.clear(); }), groups, {}, false},
        {"nothing held", on, core::Value::array(), {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<core::Value> log = latest::subscribedTopicsLog(c.held, c.in);
        // This has to be a fatal check: a log that is missing when one was expected would
        // otherwise be skipped by the next line, and its contents would go unchecked.
        ASSERT_EQ(log.has_value(), c.sent);
        if (!log) continue;
        // The log is an array of three parts in a fixed order: the directory id, the user id and
        // the array of topic ids.
        ASSERT_EQ(log->size(), 3u);
        EXPECT_EQ((*log)[0].stringValue(), c.in.directoryID);
        EXPECT_EQ((*log)[1].stringValue(), "2");
        std::vector<std::string> ids;
        for (size_t i = 0; i < (*log)[2].size(); ++i) ids.push_back((*log)[2][i].str());
        EXPECT_EQ(ids, c.ids);
    }
}

TEST(SubscribedRulesTest, TheBulkButtonNeedsSomethingToChange) {
    // Each tab goes by its own count. Topics with 0 stays disabled although the other count is 5,
    // and Forums with 2 is enabled although the topic count is 0.
    EXPECT_TRUE(latest::bulkButtonEnabled(FavoritesTab::Topics, 1, 0, true));
    EXPECT_FALSE(latest::bulkButtonEnabled(FavoritesTab::Topics, 0, 5, false));
    EXPECT_TRUE(latest::bulkButtonEnabled(FavoritesTab::Forums, 0, 2, false));
    // With the last argument true the Forums button is off even with two forums counted, whereas
    // the first line shows Topics enabled under the same value.
    EXPECT_FALSE(latest::bulkButtonEnabled(FavoritesTab::Forums, 3, 2, true));
    EXPECT_FALSE(latest::bulkButtonEnabled(FavoritesTab::Forums, 3, 0, false));
}

TEST(SubscribedRulesTest, WhatCountsAsTheForumsAcceptance) {
    // The two checks agree except on the number 2, which is an acceptance for a forum but not for
    // a topic. The text "1" and a null answer count for neither, so an answer that cannot be read
    // leaves the subscription as it is.
    struct Case {
        core::Value answer;
        bool topic, forum;
    };
    const Case cases[] = {
        {core::Value(1), true, true},
        {core::Value{{"result", 1}}, true, true},
        {core::Value{{"result", true}}, true, true},
        {core::Value(true), true, true},
        {core::Value(0), false, false},
        {core::Value{{"result", false}, {"result_text", "No."}}, false, false},
        {core::Value(2), false, true},
        {core::Value("1"), false, false},
        {core::Value(), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer.stringValue());
        EXPECT_EQ(shell::subscriptionDone(c.answer), c.topic);
        EXPECT_EQ(latest::forumSubscriptionDone(c.answer), c.forum);
    }
}

TEST(SubscribedRulesTest, ModePictures) {
    // Modes 0 to 3 have a picture each, and a mode given as text is read like a number. Mode 4 and
    // a null mode give an empty name, so a caller has to expect that there is nothing to draw.
    EXPECT_EQ(latest::modePictureName(core::Value(0)), "notification_none");
    EXPECT_EQ(latest::modePictureName(core::Value("1")), "notification_instant");
    EXPECT_EQ(latest::modePictureName(core::Value(2)), "notification_daily");
    EXPECT_EQ(latest::modePictureName(core::Value(3)), "notification_weekly");
    EXPECT_EQ(latest::modePictureName(core::Value(4)), "");
    EXPECT_EQ(latest::modePictureName(core::Value()), "");
}

TEST(SubscribedRulesTest, OneForumsKeysNeverReachAnothersEndingOrBeginningAlike) {
    const std::string forum = "http://a.example/forum/";
    // Each key after the first is a near miss for one of the two searches: a host that merely ends
    // alike, an id part that itself contains an address, an empty id, a longer prefix, a longer
    // forum path and an id with a colon in it. A plain test of how a key begins or ends would let
    // some of them through, and bulk changes would then touch another forum's marks.
    const std::vector<std::string> keys = {
        "VTRL_topicIsSubscribed:12:http://a.example/forum/",
        "VTRL_topicIsSubscribed:13:http://b.a.example/forum/",
        "VTRL_topicIsSubscribed:14:http://x:http://a.example/forum/",
        "VTRL_topicIsSubscribed::http://a.example/forum/",
        "VTRL_topicIsSubscribedX:15:http://a.example/forum/",
        "VTRL_userLocalSubscribedForumsStatus:http://a.example/forum/:31",
        "VTRL_userLocalSubscribedForumsStatus:http://a.example/forum/x/:32",
        "VTRL_userLocalSubscribedForumsStatus:http://a.example/forum/:3:1",
    };
    // The last argument tells where the address stands: true for keys that end with it after the
    // id, false for keys that have it between the prefix and the id.
    EXPECT_EQ(latest::forumKeys(keys, "VTRL_topicIsSubscribed:", forum, true),
              std::vector<std::string>{"VTRL_topicIsSubscribed:12:http://a.example/forum/"});
    EXPECT_EQ(latest::forumKeys(keys, "VTRL_userLocalSubscribedForumsStatus:", forum, false),
              std::vector<std::string>{"VTRL_userLocalSubscribedForumsStatus:http://a.example/forum/:31"});
    // Every string ends with the empty string, so an empty forum address has to be turned away on
    // its own; otherwise it could match the marks of every forum.
    EXPECT_TRUE(latest::forumKeys(keys, "VTRL_topicIsSubscribed:", "", true).empty());
}

TEST(SubscribedRulesTest, AForumIsFoundInTheTreeDepthFirst) {
    // Id 31 is there twice, as text below forum 3 and as a number at the top level after it. The
    // `deep` field tells which one was found. A search level by level would return the second;
    // going depth first reaches the nested one, whose text id must also match the number asked
    // for.
    const core::Value tree = core::Value(std::vector<core::Value>{
        core::Value{{"forum_id", "3"},
                    {"child", core::Value(std::vector<core::Value>{core::Value{{"forum_id", "31"}, {"deep", true}}})}},
        core::Value{{"forum_id", 31}, {"deep", false}}});
    const auto found = latest::forumNodeWithID(tree, 31);
    ASSERT_TRUE(found.has_value());
    EXPECT_TRUE((*found)["deep"].boolValue());
    EXPECT_FALSE(latest::forumNodeWithID(tree, 7).has_value());
    EXPECT_FALSE(latest::forumNodeWithID(core::Value(), 3).has_value());
}

// ---- the screen against the fake forum -----------------------------------------------

using forumtest::sheetEntries;
using forumtest::sheetEntryIndex;

// The tests share one rhythm: `subscriptions` tells the fake forum what it holds and refuses,
// `open` shows the screen and waits, the sheet helpers tap as a reader would, and `changed` or
// `settled` waits for the result before the list, the settings or the call log are read. Skipping
// the wait would read the state of a change still under way.
class SubscribedScreenTest : public forumtest::ForumScreensTest {
protected:
    std::string dataFile() const override { return "subscribed.json"; }
    bool inProcess() const override { return true; }
    // The base class goes first, since the login and the configuration below need the forum it
    // sets up. Clearing the refresh cache last gives the first `open` of every test the same
    // starting point.
    void SetUp() override {
        ForumScreensTest::SetUp();
        loginAs("demo", "demo");
        useConfig("0123", "0123");
        latest::registerScreens();
        shell::AppDelegate::removeForceRefreshCache();
    }
    void TearDown() override {
        // The process keeps the forum's modes: every test ends without.
        core::Value config{{"is_open", 1}};
        (void)ZBDataManager::storeForumConfigAnswer(core::Settings::shared(), forum, config);
        // The call takes no configuration, so it has to come after the storing: it is what makes
        // the manager take up the plain configuration just written. The base class is torn down
        // after that, because `forum` is still used above.
        ZBDataManager::sharedInstance()->parseForumConfig();
        ForumScreensTest::TearDown();
    }
    // What get_config gave: API level 4, pages, bulk changes and the modes.
    void useConfig(const char* topicModes, const char* forumModes) {
        // A null pointer leaves the mode key out altogether, which means something different from
        // listing modes: the bulk sheet test passes null for topics and is offered all five.
        core::Value config{{"is_open", 1}, {"api_level", 4}, {"subscribe_load", true}, {"mass_subscribe", true}};
        if (topicModes) config.set("subscribe_topic_mode", topicModes);
        if (forumModes) config.set("subscribe_forum_mode", forumModes);
        // A fatal check inside a helper leaves the helper, not the test. If the storing fails, the
        // parsing below is skipped and the test goes on with the earlier configuration, with the
        // failure recorded.
        ASSERT_TRUE(ZBDataManager::storeForumConfigAnswer(core::Settings::shared(), forum, config).ok());
        ZBDataManager::sharedInstance()->parseForumConfig();
        (void)ZBCacheManager::sharedInstance().SaveForumConfigStringKeyForumURL(core::Value("4"), "plugin_APILevelKey",
                                                                                forum);
    }
    // `extra` is pasted inside the "subscribed" object right behind the forum count, so it must
    // begin with a comma, as in `, "refuse": ["unsubscribe_topic"]`. Calling again without it is
    // how the tests make the forum accept once more after a refusal.
    void subscriptions(int topics, int forums, const char* extra = "") {
        ASSERT_TRUE(control(R"({"action": "settings", "subscribed": {"topics": )" + std::to_string(topics) +
                            R"(, "forums": )" + std::to_string(forums) + extra + "}}"));
    }
    // The function returns a value, so it cannot use the fatal checks. It records the failure and
    // returns null when the screen is of another class, which is why callers check the result
    // before using it.
    std::shared_ptr<ZBSubscribedController> open() {
        auto s = std::dynamic_pointer_cast<ZBSubscribedController>(shell::makeScreen("ZBSubscribedController"));
        EXPECT_NE(s, nullptr);
        if (!s) return s;
        show(s);
        // When the wait runs out, the failure is recorded with the window's tree but the screen is
        // still returned, so later checks in the test may fail as a consequence of this one.
        EXPECT_TRUE(settled(*s)) << screen->window().dumpTree();
        return s;
    }
    // Waits until neither list is loading, no change is running, no worker is alive and the
    // loading label is gone. Only the shown tab has to be loaded: the other list may not have been
    // asked for yet, and demanding it would make the wait run out.
    bool settled(ZBSubscribedController& s) {
        return waitUntil([&] {
            const bool loaded = s.shownKey() == FavoritesTab::Topics ? s.isTopicsLoaded() : s.isForumsLoaded();
            return !s.isTopicsLoading() && !s.isForumsLoading() && !s.isChanging() && loaded &&
                   core::liveWorkers() == 0 && s.view()->viewWithTag(shell::kActivityLabelViewTag) == nullptr;
        });
    }
    // A lighter wait than `settled`, for use after a tap that changes a subscription: it asks
    // neither that the shown list be loaded nor that the loading label be gone.
    bool changed(ZBSubscribedController& s) {
        return waitUntil([&] { return !s.isChanging() && core::liveWorkers() == 0; });
    }
    // A turn runs first so that a change to the list has reached the table before its views are
    // printed.
    std::string dump(ZBSubscribedController& s, FavoritesTab tab) {
        screen->runTurn();
        return ui::dumpViewTree(*s.table(tab));
    }
    // A hidden or absent label reads as "", so one comparison serves both an empty list and a list
    // with rows.
    static std::string emptyText(ZBSubscribedController& s, FavoritesTab tab) {
        auto* label = dynamic_cast<ui::Label*>(s.table(tab)->viewWithTag(ZBSubscribedController::kEmptyLabelTag));
        return label && !label->isHidden() ? label->text() : std::string();
    }
    // The sheet of a row of the tab, opened with the detail button at the row's end.
    ui::ActionSheet* rowSheet(ZBSubscribedController& s, FavoritesTab tab, int section, int row) {
        // The last argument aims the tap at the detail button and not at the row itself. Null
        // means the tap did not succeed, so callers check the sheet before reading it.
        if (!shelltest::tapRow(*screen, *s.table(tab), ui::IndexPath{section, row}, true)) return nullptr;
        return s.shownSheet();
    }
    ui::ActionSheet* topicSheet(ZBSubscribedController& s, int section, int row) {
        return rowSheet(s, FavoritesTab::Topics, section, row);
    }
    // The sheet of the bar's bulk button, opened by a tap on it.
    ui::ActionSheet* bulkSheet(ZBSubscribedController& s) {
        return forumtest::tapRightBarButton(*screen, s) ? s.shownSheet() : nullptr;
    }
    // Taps the shown sheet's button by its title, or the shown alert's button
    // `index`.
    ::testing::AssertionResult tap(const ui::ActionSheet* sheet, const std::string& title) {
        return forumtest::tapButton(*screen, sheet, title);
    }
    ::testing::AssertionResult tap(const ui::AlertView* alert, int index) {
        return forumtest::tapButton(*screen, alert, index);
    }
    std::vector<std::string> logged(const char* method) { return loggedParams(method); }
    // Needs at least one group with at least one topic in it. The id is read from the held list,
    // so after a row is removed the same call names a different topic.
    std::string firstTopicID(ZBSubscribedController& s) {
        return s.groupArrayPosts()[0]["forum_topics"][0]["topic_id"].stringValue();
    }
    size_t heldTopics(ZBSubscribedController& s) { return latest::topicCount(s.groupArrayPosts()); }
};

TEST_F(SubscribedScreenTest, ReadsTheSubscribedTopicsToTheirEnd) {
    // `calls` is the whole log in order. For 45 topics the last range is [40,59], not cut down to
    // the total. For exactly 20 the first page already equals the total, so no second call
    // follows.
    struct Case {
        int topics;
        std::vector<std::string> calls;
        std::string footerAfterFirst;  // "" for none
    };
    const std::vector<Case> cases = {
        {0, {"[0,19]"}, ""},
        {19, {"[0,19]"}, ""},
        {20, {"[0,19]"}, ""},
        {45, {"[0,19]", "[20,39]", "[40,59]"}, "20 of 45 Topics Loaded"},
        {21, {"[0,19]", "[20,39]"}, "20 of 21 Topics Loaded"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.topics);
        subscriptions(c.topics, 0);
        // Emptied for each case, since the log is compared as a whole and the ranges of the case
        // before would otherwise stand in front.
        ASSERT_TRUE(control(R"({"action": "clear_log"})"));
        shell::AppDelegate::removeForceRefreshCache();
        auto s = open();
        ASSERT_NE(s, nullptr);
        // Printed now, before any pull, because the loop below changes the footer and finally
        // removes it.
        const std::string footer = s->loadMoreView() ? ui::dumpViewTree(*s->loadMoreView()) : std::string();
        if (c.footerAfterFirst.empty())
            EXPECT_EQ(s->loadMoreView(), nullptr) << footer;
        else
            EXPECT_NE(footer.find(c.footerAfterFirst), std::string::npos) << footer;
        ZBCacheManager& cache = ZBCacheManager::sharedInstance();
        const core::Value firstStored =
            cache.LoadForumArrayPagesKeyForumID(forum, ZBSubscribedController::kTopicsKey, core::Value());
        // The reader pulls up past the end while the footer shows.
        while (s->loadMoreView()) {
            // Taken before the pull so that the wait can ask for exactly one more call. The loop
            // goes on only while a footer is shown, so 45 topics need two pulls and 21 need one.
            const size_t asked = logged("get_subscribed_topic").size();
            shelltest::pullUpPastTheEnd(*screen, *s->table(FavoritesTab::Topics));
            ASSERT_TRUE(waitUntil([&] { return logged("get_subscribed_topic").size() == asked + 1; }))
                << ui::dumpViewTree(*s->table(FavoritesTab::Topics));
            // The footer is looked at again by the loop's condition, so the page just asked for
            // must have been counted first.
            ASSERT_TRUE(settled(*s));
        }
        // The rows looked for below are the first ones, and the pulls have left the table at its
        // end.
        ASSERT_TRUE(shelltest::scrollToTop(*screen, *s->table(FavoritesTab::Topics)));
        EXPECT_EQ(logged("get_subscribed_topic"), c.calls);
        // Each page is stored on its own, the first as it was written, and
        // the list reads back whole.
        const core::Value stored =
            cache.LoadForumArrayPagesKeyForumID(forum, ZBSubscribedController::kTopicsKey, core::Value());
        // One stored page for each call, so 45 topics give three. With no topics the single empty
        // page is stored as well, so index 0 below exists in every case.
        ASSERT_EQ(stored.size(), c.calls.size());
        // Compared with the copy taken before the pulls: loading more must add pages and leave the
        // first one as it was.
        EXPECT_EQ(stored[0], firstStored[0]);
        // The other way of reading the same key joins the pages, and the result has to equal what
        // the screen holds, groups and all.
        EXPECT_EQ(cache.LoadForumArrayKeyForumID(forum, ZBSubscribedController::kTopicsKey, core::Value()),
                  s->groupArrayPosts());
        EXPECT_EQ(heldTopics(*s), size_t(c.topics));
        EXPECT_EQ(s->counters().total, c.topics);
        EXPECT_EQ(s->loadMoreView(), nullptr);
        const std::string rows = dump(*s, FavoritesTab::Topics);
        EXPECT_EQ(emptyText(*s, FavoritesTab::Topics), c.topics == 0 ? "No subscribed topic" : "");
        if (c.topics > 0) {
            // The data file's own topics come first, under their forums.
            EXPECT_NE(rows.find("\"First followed topic\""), std::string::npos) << rows;
            EXPECT_NE(rows.find("\"@ Board 01\""), std::string::npos) << rows;
            EXPECT_NE(rows.find("mode=notification_none"), std::string::npos) << rows;
        }
        // Each case opens a screen of its own, so this one is taken off the stack and given time
        // to go before the forum's count changes.
        nav()->popViewController(false);
        screen->advance(0.5);
    }
}

TEST_F(SubscribedScreenTest, FiveHundredTopicsShowTheirFirstPageAndTheCount) {
    subscriptions(500, 0);
    auto s = open();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(heldTopics(*s), 20u);
    ASSERT_NE(s->loadMoreView(), nullptr);
    EXPECT_NE(ui::dumpViewTree(*s->loadMoreView()).find("20 of 500 Topics Loaded"), std::string::npos);
    // Every third topic is unread: the tab's badge and the stored count.
    EXPECT_EQ(s->subscribedUnreadCount(), 7);
    EXPECT_EQ(s->tabBarItem().badgeValue().value_or(""), "7");
}

TEST_F(SubscribedScreenTest, ALoadingLabelIsPlacedAgainWhenTheScreenTurns) {
    // The landscape flag belongs to the whole process. Restoring it in the destructor covers the
    // early return of a failed fatal check too, so later tests do not inherit it.
    struct LandscapeOn {
        bool saved = shell::displayGlobals().landscape;
        LandscapeOn() { shell::displayGlobals().landscape = true; }
        ~LandscapeOn() { shell::displayGlobals().landscape = saved; }
    } landscape;
    subscriptions(25, 0);
    auto s = open();
    ASSERT_NE(s, nullptr);
    // Holds the forum's answer at a gate until the release further down. Without it the refresh
    // could finish, and the label be gone, before the screen is turned.
    ASSERT_TRUE(control(R"({"method": "get_subscribed_topic", "hold": "favorites"})"));
    // The opening has already logged this call. With the log empty, the wait below can take any
    // entry as the refresh's own.
    ASSERT_TRUE(control(R"({"action": "clear_log"})"));
    ASSERT_TRUE(shelltest::pullDownToRefresh(*screen, *s->table(FavoritesTab::Topics)));
    // Looked up afresh on every use, so that a label replaced or removed meanwhile is not read
    // through an old pointer.
    auto label = [&] { return dynamic_cast<KXActivityLabel*>(s->view()->viewWithTag(shell::kActivityLabelViewTag)); };
    ASSERT_TRUE(waitUntil([&] { return label() != nullptr && !logged("get_subscribed_topic").empty(); }));
    const std::string text = label()->text();
    EXPECT_EQ(text, "Loading Subscribed Topics...");
    // The label is checked after each turn while the answer is still held. The last turn is to 4,
    // which is why the table is expected to be 480 wide afterwards.
    shelltest::expectLoadingLabelFollowsTurns(*screen, *s, text, {3, 1, 4});
    ASSERT_TRUE(control(R"({"action": "release", "gate": "favorites"})"));
    ASSERT_TRUE(settled(*s));
    const std::string tree = ui::dumpViewTree(*s->view());
    EXPECT_EQ(tree.find("KXActivityLabel"), std::string::npos) << tree;
    EXPECT_NE(tree.find("\"First followed topic\""), std::string::npos) << tree;
    EXPECT_EQ(s->table(FavoritesTab::Topics)->frame().width(), 480);
    // Turned back before the scope ends and the saved landscape flag is restored.
    ASSERT_TRUE(screen->rotate(1));
    screen->advance(0.2);
}

TEST_F(SubscribedScreenTest, ARefusedOrFaultedUnsubscribeKeepsTheRowAndAnAcceptedOneTellsTheLatestLists) {
    subscriptions(3, 0);
    ASSERT_TRUE(control(R"({"action": "settings", "latest_lists": {"topics": 3, "subforums": 2}})"));
    core::Settings::shared().set("VTRL_lastestSubTabKey:demo:" + forum, core::Value(502));
    // The Latest lists show topic 900002 as subscribed.
    auto latestScreen = std::dynamic_pointer_cast<latest::ZBLatestController>(shell::makeScreen("ZBLatestController"));
    ASSERT_NE(latestScreen, nullptr);
    show(latestScreen);
    ASSERT_TRUE(waitUntil([&] {
        return latestScreen->isLoaded(latest::LatestTab::All) && !latestScreen->isLoading(latest::LatestTab::All) &&
               core::liveWorkers() == 0;
    }));
    // The mark is put on the Latest row through that screen's own method, so its later
    // disappearance can be traced to the unsubscribing done in the Favorites tab.
    latestScreen->ChangeSubscribeStatusWithTopicID(core::Value{{"topic_id", int64_t(900002)}, {"is_subscribed", true}});
    // Has a third result, "gone", so that a topic missing from the Latest list cannot pass for one
    // whose mark was taken away.
    auto latestMark = [&] {
        const auto place = latest::findTopic(latestScreen->groups(latest::LatestTab::All), "900002");
        if (!place) return std::string("gone");
        return ui::dumpViewTree(*latestScreen->cells(latest::LatestTab::All)[place->section][place->row])
                           .find("ic_topics_subscribe") != std::string::npos
                   ? std::string("subscribed")
                   : std::string("not subscribed");
    };
    ASSERT_EQ(latestMark(), "subscribed");

    auto s = open();
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(heldTopics(*s), 3u);
    const std::string target = "900002";
    // Worked out anew on each call, because the groups change when a row goes. The result is empty
    // once the topic is out of the list, so it has to be checked before its section and row are
    // used.
    auto place = [&] { return latest::findTopic(s->groupArrayPosts(), target); };
    ASSERT_TRUE(place().has_value());

    // Refused: the forum says no; the row, the mark and Latest stay.
    subscriptions(3, 0, R"(, "refuse": ["unsubscribe_topic"])");
    ui::ActionSheet* sheet = topicSheet(*s, int(place()->section), int(place()->row));
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->tag(), ZBSubscribedController::kTopicSheetTag);
    EXPECT_EQ(sheetEntries(*sheet), (std::vector<std::string>{"Unsubscribe", "Email Notification", "Cancel"}));
    ASSERT_TRUE(tap(sheet, "Unsubscribe"));
    ASSERT_TRUE(changed(*s));
    EXPECT_EQ(logged("unsubscribe_topic"), std::vector<std::string>{"[\"900002\"]"});
    // A refusal leaves all three topics held; the row may go only after the forum has agreed.
    EXPECT_EQ(heldTopics(*s), 3u);
    EXPECT_NE(dump(*s, FavoritesTab::Topics).find("\"Subscribed topic 2\""), std::string::npos);
    // The question is whether the key exists at all, not what it holds: a stored 0 is what an
    // accepted unsubscribe leaves behind, and reading a missing key as a number would look the
    // same.
    EXPECT_FALSE(core::Settings::shared().exists("VTRL_topicIsSubscribed:900002:" + forum));
    EXPECT_EQ(latestMark(), "subscribed");
    // An alert here is closed but not required. Left open it would stand in front of the next
    // sheet.
    if (ui::AlertView* alert = topAlert()) {
        ASSERT_TRUE(tap(alert, 0));
    }

    // The forum answers the next unsubscribe as `answer` says; the Unsubscribe
    // tapped, the alert's message is read and the alert closed; nothing changes.
    auto failedUnsubscribe = [&](const std::string& answer) -> std::string {
        // The answer is queued, so it serves the next unsubscribe and is then used up; the
        // accepted case at the end needs no clean-up after these two.
        EXPECT_TRUE(control(R"({"action": "queue", "method": "unsubscribe_topic", )" + answer + "}"));
        ui::ActionSheet* rowSheet = topicSheet(*s, int(place()->section), int(place()->row));
        // The order matters: the sheet must exist before it is tapped and the change must be over
        // before the alert is awaited. Whichever step fails, the text returned below does not
        // match what the caller expects, so the test fails with a readable value.
        if (!rowSheet || !tap(rowSheet, "Unsubscribe") || !changed(*s) ||
            !waitUntil([&] { return topAlert() != nullptr; }))
            return "(no alert)";
        // Title and message are joined so that one comparison covers both, and they are copied
        // before the tap below closes the alert they come from.
        const std::string said = topAlert()->title() + "|" + topAlert()->message();
        EXPECT_TRUE(tap(topAlert(), 0));
        EXPECT_EQ(heldTopics(*s), 3u);
        EXPECT_EQ(latestMark(), "subscribed");
        return said;
    };

    // Refused without words of the forum's own: the list says the change was
    // not made; the row and the marks stay.
    EXPECT_EQ(failedUnsubscribe(R"("answer": {"result": false})"), "Topic Error|The forum did not make the change.");
    EXPECT_NE(dump(*s, FavoritesTab::Topics).find("\"Subscribed topic 2\""), std::string::npos);

    // Faulted: the error alert names the step; nothing changes.
    subscriptions(3, 0);
    // The standing refusal was lifted just above, so what the alert tells can only come from the
    // queued fault, whose own words are shown in place of the list's general sentence.
    EXPECT_EQ(failedUnsubscribe(R"("fault": [18, "The topic is locked."])"), "Topic Error|The topic is locked.");

    // Accepted: the row goes, the mark is kept and Latest hears of it.
    sheet = topicSheet(*s, int(place()->section), int(place()->row));
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(tap(sheet, "Unsubscribe"));
    ASSERT_TRUE(changed(*s));
    // One of three goes, and the counters follow: the total drops to 2 without the list being
    // fetched again by the test.
    EXPECT_EQ(heldTopics(*s), 2u);
    EXPECT_FALSE(place().has_value());
    EXPECT_EQ(s->counters().total, 2);
    EXPECT_EQ(dump(*s, FavoritesTab::Topics).find("\"Subscribed topic 2\""), std::string::npos);
    // The mark stays with the value 0. Reading 0 alone would also pass for a key that was never
    // written, so its existence is checked next to it.
    EXPECT_EQ(core::Settings::shared().integerForKey("VTRL_topicIsSubscribed:900002:" + forum), 0);
    EXPECT_TRUE(core::Settings::shared().exists("VTRL_topicIsSubscribed:900002:" + forum));
    // Waited for rather than read once, so the check does not depend on the turn in which the
    // Latest row is redrawn.
    ASSERT_TRUE(waitUntil([&] { return latestMark() == "not subscribed"; }));
}

TEST_F(SubscribedScreenTest, AModeChangeShowsOnlyWhenTheForumAccepts) {
    subscriptions(3, 0);
    auto s = open();
    ASSERT_NE(s, nullptr);
    const std::string id = firstTopicID(*s);
    // Gives -1 for a topic that has left the list, since 0 is a real mode and would hide the loss.
    auto modeOf = [&] {
        const auto at = latest::findTopic(s->groupArrayPosts(), id);
        return at ? s->groupArrayPosts()[at->section]["forum_topics"][at->row]["subscribe_mode"].integerValue() : -1;
    };
    ASSERT_EQ(modeOf(), 0);
    // The refusal has to come first. It expects mode 0 and an unset refresh flag, and the
    // acceptance changes both.
    for (bool refused : {true, false}) {
        SCOPED_TRACE(refused ? "refused" : "accepted");
        subscriptions(3, 0, refused ? R"(, "refuse": ["subscribe_topic"])" : "");
        ui::ActionSheet* sheet = topicSheet(*s, 0, 0);
        ASSERT_NE(sheet, nullptr);
        ASSERT_TRUE(tap(sheet, "Email Notification"));
        // The mode sheet follows the row's sheet; a turn has to pass before it can be asked for.
        screen->runTurn();
        ui::ActionSheet* modes = s->shownSheet();
        ASSERT_NE(modes, nullptr);
        EXPECT_EQ(modes->tag(), ZBSubscribedController::kTopicModeSheetTag);
        // The title names the mode the topic has now. It reads "No Notification" in both rounds
        // because the refused change in the first left the mode at 0.
        EXPECT_EQ(modes->title(), "Change <First followed topic> Email Notification from \"No Notification\" to:");
        // The forum gave "0123" for topics, and each digit opens one entry, so the fifth mode,
        // "Only when offline", is not offered here.
        EXPECT_EQ(sheetEntries(*modes),
                  (std::vector<std::string>{"No Notification", "Instantly", "Daily", "Weekly", "Cancel"}));
        ASSERT_TRUE(tap(modes, "Weekly"));
        ASSERT_TRUE(changed(*s));
        // "Weekly" travels as the number 3, after the id as text. The log keeps the refused call
        // as well, so the last entry is the one to read.
        EXPECT_EQ(logged("subscribe_topic").back(), "[\"" + id + "\",3]");
        EXPECT_EQ(modeOf(), refused ? 0 : 3);
        const std::string rows = dump(*s, FavoritesTab::Topics);
        EXPECT_NE(rows.find(refused ? "mode=notification_none" : "mode=notification_weekly"), std::string::npos)
            << rows;
        // The flag is set by the accepted change and not by the refused one, so a refusal does not
        // cause a needless refresh.
        EXPECT_EQ(core::Settings::shared().boolForKey("BookmarkBgRefresh"), !refused);
        // The refusal's own text is told; the reader closes it with OK.
        if (refused) {
            ASSERT_NE(topAlert(), nullptr);
            EXPECT_EQ(topAlert()->title(), "System Message");
            EXPECT_EQ(topAlert()->message(), "The forum refused the change.");
            ASSERT_TRUE(tap(topAlert(), 0));
            EXPECT_EQ(topAlert(), nullptr);
        } else {
            EXPECT_EQ(topAlert(), nullptr);
        }
    }
}

TEST_F(SubscribedScreenTest, TheBulkSheetsOfferTheForumsModes) {
    // Replaces the configuration from SetUp: no topic modes at all, and for forums only the modes
    // 1 and 3. The two sheets below show what each of these leads to.
    useConfig(nullptr, "13");
    subscriptions(3, 2);
    auto s = open();
    ASSERT_NE(s, nullptr);
    ui::BarButtonItem* bulk = s->navigationItem().rightBarButtonItem().get();
    ASSERT_NE(bulk, nullptr);
    EXPECT_TRUE(bulk->isEnabled());
    ui::ActionSheet* sheet = bulkSheet(*s);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->tag(), ZBSubscribedController::kBulkTopicsSheetTag);
    EXPECT_EQ(sheet->title(), "Bulk Manage my Subscribed Topics:");
    EXPECT_EQ(sheetEntries(*sheet), (std::vector<std::string>{"Email Notification", "Unsubscribe All", "Cancel"}));
    ASSERT_TRUE(tap(sheet, "Email Notification"));
    screen->runTurn();
    // A forum that gave no topic modes: all five.
    ASSERT_NE(s->shownSheet(), nullptr);
    EXPECT_EQ(s->shownSheet()->tag(), ZBSubscribedController::kBulkTopicModeSheetTag);
    EXPECT_EQ(sheetEntries(*s->shownSheet()), (std::vector<std::string>{"No Notification", "Instantly", "Daily",
                                                                        "Weekly", "Only when offline", "Cancel"}));
    ASSERT_TRUE(tap(s->shownSheet(), "Daily"));
    ASSERT_TRUE(changed(*s));
    // A bulk change is one call with "ALL" where a single change has the topic's id; "Daily" is
    // sent as 2.
    EXPECT_EQ(logged("subscribe_topic"), std::vector<std::string>{"[\"ALL\",2]"});
    // The new mode has to reach the topics of every group, not just those of the first one.
    for (const core::Value& group : s->groupArrayPosts().items())
        for (const core::Value& topic : latest::groupTopics(group).items())
            EXPECT_EQ(topic["subscribe_mode"].integerValue(), 2);

    // The forums' bulk mode sheet with the modes "13".
    ASSERT_TRUE(shelltest::tapText(*screen, "Forums"));
    // The forums' list has its own loading, and `settled` now goes by the tab just shown.
    ASSERT_TRUE(settled(*s));
    ASSERT_NE(bulkSheet(*s), nullptr);
    EXPECT_EQ(s->shownSheet()->tag(), ZBSubscribedController::kBulkForumsSheetTag);
    ASSERT_TRUE(tap(s->shownSheet(), "Email Notification"));
    screen->runTurn();
    ASSERT_NE(s->shownSheet(), nullptr);
    // The digits 1 and 3 open "Instantly" and "Weekly", in that order, with the sheet's own
    // "Cancel" behind them.
    EXPECT_EQ(sheetEntries(*s->shownSheet()), (std::vector<std::string>{"Instantly", "Weekly", "Cancel"}));
    ASSERT_TRUE(tap(s->shownSheet(), "Weekly"));
    ASSERT_TRUE(changed(*s));
    EXPECT_EQ(logged("subscribe_forum"), std::vector<std::string>{"[\"ALL\",3]"});
    EXPECT_NE(dump(*s, FavoritesTab::Forums).find("mode=notification_weekly"), std::string::npos);
}

TEST_F(SubscribedScreenTest, UnsubscribingAllTopicsWaitsForTheForum) {
    subscriptions(25, 0);
    core::Settings& settings = core::Settings::shared();
    // Topic 77 is in no list, it has just a mark. The second mark belongs to a forum whose address
    // begins with this one's, so deleting by a loose match of the address would take it along.
    settings.set("VTRL_topicIsSubscribed:77:" + forum, core::Value(int64_t(0)));
    settings.set("VTRL_topicIsSubscribed:77:" + forum + "other/", core::Value(int64_t(0)));
    std::vector<core::Value> heard;
    // The observation is declared after `heard`, so it is destroyed before the vector its callback
    // writes to.
    core::Observation observed = core::NotificationCenter::shared().addObserver(
        "unsubscribe_topic", nullptr, [&](const core::Notification& n) { heard.push_back(n.userInfo); });
    auto s = open();
    ASSERT_NE(s, nullptr);
    // Refused first, because the accepted round empties the list and would leave nothing for the
    // other to keep.
    for (bool refused : {true, false}) {
        SCOPED_TRACE(refused ? "refused" : "accepted");
        subscriptions(25, 0, refused ? R"(, "refuse": ["unsubscribe_topic"])" : "");
        ASSERT_NE(bulkSheet(*s), nullptr);
        ASSERT_TRUE(tap(s->shownSheet(), "Unsubscribe All"));
        screen->runTurn();
        ASSERT_NE(s->shownAlert(), nullptr);
        EXPECT_EQ(s->shownAlert()->tag(), ZBSubscribedController::kUnsubscribeAllTopicsAlertTag);
        EXPECT_EQ(s->shownAlert()->message(), "Are you sure want to unsubscribe all topics from this forum?");
        ASSERT_TRUE(tap(s->shownAlert(), 1));  // "Yes"
        screen->runTurn();
        ASSERT_TRUE(changed(*s));
        ASSERT_FALSE(logged("unsubscribe_topic").empty());
        EXPECT_EQ(logged("unsubscribe_topic").back(), "[\"ALL\"]");
        if (refused) {
            // The forum has 25 topics but one page of 20 was loaded, and a refusal leaves exactly
            // those rows.
            EXPECT_EQ(heldTopics(*s), 20u);
            EXPECT_TRUE(heard.empty());
            EXPECT_TRUE(settings.exists("VTRL_topicIsSubscribed:77:" + forum));
            EXPECT_EQ(emptyText(*s, FavoritesTab::Topics), "");
            if (ui::AlertView* alert = topAlert()) {
                ASSERT_TRUE(tap(alert, 0));
            }
        } else {
            EXPECT_EQ(heldTopics(*s), 0u);
            EXPECT_EQ(emptyText(*s, FavoritesTab::Topics), "No subscribed topic");
            // The footer has to go with the rows, or it would still offer more of a list the forum
            // has just ended.
            EXPECT_EQ(s->loadMoreView(), nullptr);
            // Nothing was heard in the refused round, so the single notice stems from the
            // acceptance. It goes out once for the whole list, not once for each topic.
            ASSERT_EQ(heard.size(), 1u);
            EXPECT_EQ(heard[0]["type"].stringValue(), "unsubscribe_all_topic");
            // This forum's marks only.
            EXPECT_FALSE(settings.exists("VTRL_topicIsSubscribed:77:" + forum));
            EXPECT_TRUE(settings.exists("VTRL_topicIsSubscribed:77:" + forum + "other/"));
            // With no topic left there is nothing for the bulk sheets to change, which is the rule
            // bulkButtonEnabled keeps.
            EXPECT_FALSE(s->navigationItem().rightBarButtonItem()->isEnabled());
        }
    }
    // Put in by this test under another forum's address, so clearing this forum's marks does not
    // reach it and it has to be removed by hand.
    settings.remove("VTRL_topicIsSubscribed:77:" + forum + "other/");
    // Loaded again, the forum holds none.
    ASSERT_TRUE(shelltest::pullDownToRefresh(*screen, *s->table(FavoritesTab::Topics)));
    ASSERT_TRUE(settled(*s));
    EXPECT_EQ(heldTopics(*s), 0u);
}

TEST_F(SubscribedScreenTest, ASidewaysDragOnARowUnsubscribesOnceTheForumAccepts) {
    subscriptions(3, 2);
    auto s = open();
    ASSERT_NE(s, nullptr);
    ui::TableView& topics = *s->table(FavoritesTab::Topics);
    // Looks for the button's quoted text in the table's dump, so the same check serves the topics
    // and the forums.
    auto button = [&](ui::TableView& t) { return ui::dumpViewTree(t).find("\"Unsubscribe\"") != std::string::npos; };
    // The newest topic, first, is the unread one.
    const std::string id = firstTopicID(*s);
    ASSERT_TRUE(s->groupArrayPosts()[0]["forum_topics"][0]["new_post"].boolValue());
    // Every third topic is unread from the first on, so of three topics only the first counts. The
    // swipe takes out just that one, which is what makes the count's fall to 0 visible.
    ASSERT_EQ(s->subscribedUnreadCount(), 1);

    // Refused: the row stays and an alert says so.
    subscriptions(3, 2, R"(, "refuse": ["unsubscribe_topic"])");
    ASSERT_TRUE(shelltest::swipeRow(*screen, topics, {0, 0}));
    // A swipe only uncovers the button; the row named here is the one a tap on it will end.
    ASSERT_EQ(topics.rowShowingDeleteConfirmation(), (ui::IndexPath{0, 0}));
    ASSERT_TRUE(button(topics)) << ui::dumpViewTree(topics);
    ASSERT_TRUE(shelltest::playSteps(*screen, R"([{"tap": "Unsubscribe"}])"));
    ASSERT_TRUE(changed(*s));
    EXPECT_EQ(logged("unsubscribe_topic"), std::vector<std::string>{"[\"" + id + "\"]"});
    // The alert may come after the worker is done, so it is waited for before it is closed.
    ASSERT_TRUE(waitUntil([&] { return topAlert() != nullptr; }));
    ASSERT_TRUE(tap(topAlert(), 0));
    EXPECT_EQ(heldTopics(*s), 3u);
    EXPECT_EQ(firstTopicID(*s), id);
    EXPECT_EQ(s->subscribedUnreadCount(), 1);

    // Accepted: the row goes, and with it the unread count's topic.
    subscriptions(3, 2);
    ASSERT_TRUE(shelltest::swipeRow(*screen, topics, {0, 0}));
    ASSERT_TRUE(button(topics)) << ui::dumpViewTree(topics);
    ASSERT_TRUE(shelltest::playSteps(*screen, R"([{"tap": "Unsubscribe"}])"));
    ASSERT_TRUE(changed(*s));
    // The log was not cleared between the rounds: one call from the refusal and one from the
    // acceptance.
    EXPECT_EQ(logged("unsubscribe_topic").size(), 2u);
    EXPECT_EQ(heldTopics(*s), 2u);
    EXPECT_FALSE(latest::findTopic(s->groupArrayPosts(), id).has_value());
    EXPECT_EQ(s->subscribedUnreadCount(), 0);
    // At zero the badge is taken away altogether; it does not show "0".
    EXPECT_EQ(s->tabBarItem().badgeValue(), std::nullopt);
    EXPECT_FALSE(button(topics));

    // A forum row swipes the same way.
    ASSERT_TRUE(shelltest::playSteps(*screen, R"([{"tap": "Forums"}])"));
    ASSERT_TRUE(settled(*s));
    ASSERT_EQ(s->shownKey(), FavoritesTab::Forums);
    ui::TableView& forums = *s->table(FavoritesTab::Forums);
    ASSERT_EQ(s->arrayForums().size(), 2u);
    const std::string forumID = s->arrayForums()[0]["forum_id"].stringValue();
    ASSERT_TRUE(shelltest::swipeRow(*screen, forums, {0, 0}));
    ASSERT_EQ(forums.rowShowingDeleteConfirmation(), (ui::IndexPath{0, 0}));
    ASSERT_TRUE(button(forums)) << ui::dumpViewTree(forums);
    ASSERT_TRUE(shelltest::playSteps(*screen, R"([{"tap": "Unsubscribe"}])"));
    ASSERT_TRUE(changed(*s));
    EXPECT_EQ(logged("unsubscribe_forum"), std::vector<std::string>{"[\"" + forumID + "\"]"});
    EXPECT_EQ(s->arrayForums().size(), 1u);
    // Once the row has gone, no uncovered button may be left behind on the row that moved up into
    // its place.
    EXPECT_EQ(dump(*s, FavoritesTab::Forums).find("\"Unsubscribe\""), std::string::npos);
}

TEST_F(SubscribedScreenTest, RowsShowTheModePictureWithoutTheSubscribedMarkAndAnEmptyListItsPicture) {
    subscriptions(3, 0);
    auto s = open();
    ASSERT_NE(s, nullptr);
    // Every record says it is subscribed; the rows show the notification
    // mode in their corner, not the Latest lists' subscribed mark.
    ASSERT_TRUE(s->groupArrayPosts()[0]["forum_topics"][0]["is_subscribed"].boolValue());
    const std::string rows = dump(*s, FavoritesTab::Topics);
    EXPECT_NE(rows.find("mode=notification_none"), std::string::npos) << rows;
    EXPECT_EQ(rows.find("ic_topics_subscribe"), std::string::npos) << rows;
    // The first screen still holds three topics, so it leaves the stack before the forum is
    // emptied and a new one is opened.
    nav()->popViewController(false);
    screen->advance(0.5);

    // No subscription: the picture above the text.
    subscriptions(0, 0);
    shell::AppDelegate::removeForceRefreshCache();
    s = open();
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(emptyText(*s, FavoritesTab::Topics), "No subscribed topic");
    ui::TableView& table = *s->table(FavoritesTab::Topics);
    auto* picture = dynamic_cast<ui::ImageView*>(table.viewWithTag(shell::kEmptyListPictureTag));
    ASSERT_NE(picture, nullptr) << ui::dumpViewTree(table);
    auto* label = dynamic_cast<ui::Label*>(table.viewWithTag(ZBSubscribedController::kEmptyLabelTag));
    ASSERT_NE(label, nullptr);
    const std::string tree = ui::dumpViewTree(table);
    EXPECT_NE(tree.find("image=\"message_no_topic\""), std::string::npos) << tree;
    // Being in the tree is not enough: a hidden picture or one without width would still be found
    // by its tag.
    EXPECT_FALSE(picture->isHidden());
    EXPECT_GT(picture->frame().width(), 0);
    // Above the label's text (its box is taller than its one line).
    const ui::Rect text = label->textRectForBounds(label->bounds(), 0);
    EXPECT_LE(picture->frame().maxY(), label->frame().y() + text.y());
    // The picture's middle may lie up to one point off the table's middle, which leaves room for
    // rounding.
    EXPECT_NEAR(picture->frame().x() + picture->frame().width() / 2, table.bounds().width() / 2, 1);
}

TEST_F(SubscribedScreenTest, TheForumsListShowsLocalForumsFirstAndEndsSubscriptionsOnlyWhenAccepted) {
    subscriptions(1, 3);
    core::Settings& settings = core::Settings::shared();
    // A forum kept on the device, marked by `local`. Its name is given as a data value, and the
    // row still has to show it as text.
    const core::Value local{{"forum_id", "31"},
                            {"forum_name", core::Value::data("Kept here")},
                            {"is_subscribed", true},
                            {"local", true}};
    // A local forum takes two entries: its record in the forum's list and a status under a key
    // that ends with its id. Ending the subscription has to change both, as checked further down.
    settings.set("VTRL_userLocalSubscribedForums:" + forum, core::Value(std::vector<core::Value>{local}));
    settings.set("VTRL_userLocalSubscribedForumsStatus:" + forum + ":31", core::Value(true));
    // The stored sub tab decides what the screen opens with; 1 brings up the forums, which the
    // check after `open` confirms.
    settings.set("VTRL_favoritesSubTabKey:demo:" + forum, core::Value(int64_t(1)));
    auto s = open();
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->shownKey(), FavoritesTab::Forums);
    // One forum from the device and three from the server.
    ASSERT_EQ(s->arrayForums().size(), 4u);
    const std::string rows = dump(*s, FavoritesTab::Forums);
    const size_t kept = rows.find("\"Kept here\""), first = rows.find("\"Board 01\"");
    ASSERT_NE(kept, std::string::npos) << rows;
    ASSERT_NE(first, std::string::npos) << rows;
    EXPECT_EQ(s->arrayForums()[0]["forum_id"].stringValue(), "31");
    EXPECT_EQ(s->arrayForums()[1]["forum_id"].stringValue(), "1");

    // A local forum's sheet has no notification; ending it makes no call.
    ASSERT_NE(rowSheet(*s, FavoritesTab::Forums, 0, 0), nullptr);
    EXPECT_EQ(sheetEntries(*s->shownSheet()), (std::vector<std::string>{"Unsubscribe", "Cancel"}));
    ASSERT_TRUE(tap(s->shownSheet(), "Unsubscribe"));
    ASSERT_TRUE(changed(*s));
    // The device alone knows of this subscription, so an unsubscribe call would name something the
    // forum has not subscribed.
    EXPECT_TRUE(logged("unsubscribe_forum").empty());
    EXPECT_EQ(s->arrayForums().size(), 3u);
    EXPECT_FALSE(settings.boolForKey("VTRL_userLocalSubscribedForumsStatus:" + forum + ":31"));
    EXPECT_EQ(settings.valueForKey("VTRL_userLocalSubscribedForums:" + forum).size(), 0u);

    // A server forum: refused, faulted, then accepted.
    const std::string id = s->arrayForums()[0]["forum_id"].stringValue();
    // A lambda without a result, so fatal checks may be used in it; one that fails leaves the
    // lambda, and the test itself goes on. It takes row 0, which is a server forum now that the
    // local one is gone.
    auto unsubscribeFirst = [&] {
        ASSERT_NE(rowSheet(*s, FavoritesTab::Forums, 0, 0), nullptr);
        EXPECT_EQ(sheetEntries(*s->shownSheet()),
                  (std::vector<std::string>{"Unsubscribe", "Email Notification", "Cancel"}));
        ASSERT_TRUE(tap(s->shownSheet(), "Unsubscribe"));
        ASSERT_TRUE(changed(*s));
    };
    subscriptions(1, 3, R"(, "refuse": ["unsubscribe_forum"])");
    unsubscribeFirst();
    EXPECT_EQ(s->arrayForums().size(), 3u);
    if (ui::AlertView* alert = topAlert()) {
        ASSERT_TRUE(tap(alert, 0));
    }
    subscriptions(1, 3);
    // Queued after the refusal was lifted, so it answers the next unsubscribe and no other. The
    // third try below needs no further setting and is accepted.
    ASSERT_TRUE(control(R"({"action": "queue", "method": "unsubscribe_forum", "fault": [18, "Not now."]})"));
    unsubscribeFirst();
    EXPECT_EQ(s->arrayForums().size(), 3u);
    ASSERT_TRUE(waitUntil([&] { return topAlert() != nullptr; }));
    EXPECT_EQ(topAlert()->title(), "Topic Error");
    ASSERT_TRUE(tap(topAlert(), 0));
    unsubscribeFirst();
    EXPECT_EQ(s->arrayForums().size(), 2u);
    EXPECT_EQ(logged("unsubscribe_forum").back(), "[\"" + id + "\"]");
    // Ending one forum keeps its mark with the value false. Existence is checked too, because a
    // missing key also reads as false.
    EXPECT_TRUE(settings.exists("VTRL_forumIsSubscribed:" + id + ":" + forum));
    EXPECT_FALSE(settings.boolForKey("VTRL_forumIsSubscribed:" + id + ":" + forum));

    // Every forum: the list empties when the forum accepts, with this
    // forum's marks.
    ASSERT_TRUE(tap(bulkSheet(*s), "Unsubscribe All"));
    ASSERT_NE(s->shownAlert(), nullptr);
    EXPECT_EQ(s->shownAlert()->tag(), ZBSubscribedController::kUnsubscribeAllForumsAlertTag);
    ASSERT_TRUE(tap(s->shownAlert(), 1));  // "Yes"
    ASSERT_TRUE(changed(*s));
    EXPECT_EQ(logged("unsubscribe_forum").back(), "[\"ALL\"]");
    EXPECT_EQ(s->arrayForums().size(), 0u);
    EXPECT_EQ(emptyText(*s, FavoritesTab::Forums), "No subscribed forum");
    // Here the mark is removed, not set to false: ending every forum clears this forum's marks,
    // including the one left by the single unsubscribe above.
    EXPECT_FALSE(settings.exists("VTRL_forumIsSubscribed:" + id + ":" + forum));
}

// ---- moderating a subscribed topic -----------------------------------------------------

class SubscribedModerationTest : public SubscribedScreenTest {
protected:
    // The base class comes first because it logs in and sets the configuration. The two flags
    // start as false so that the sticking test can tell that it was the action that raised them.
    void SetUp() override {
        SubscribedScreenTest::SetUp();
        moderation::registerScreens();
        core::Settings::shared().set("StickBgRefreshStick", core::Value(false));
        core::Settings::shared().set("StickBgRefreshTopics", core::Value(false));
    }
    // Three subscribed topics, each with the given rights.
    void withRights(const std::string& fields) { subscriptions(3, 0, (R"(, "fields": )" + fields).c_str()); }
    // The moderation sheet of the topic's row (null when the row sheet has no "Moderate").
    ui::ActionSheet* moderationSheetOf(ZBSubscribedController& s, const std::string& topicID) {
        const auto at = latest::findTopic(s.groupArrayPosts(), topicID);
        // A topic that is not held gives null, like the other failures here, so the callers need
        // one check only.
        if (!at) return nullptr;
        ui::ActionSheet* row = topicSheet(s, int(at->section), int(at->row));
        // Looks for the entry before tapping, so a topic without rights gives null and no failed
        // tap. The row's sheet is then still open.
        if (!row || sheetEntryIndex(*row, "Moderate") < 0) return nullptr;
        const auto tapped = tap(row, "Moderate");
        EXPECT_TRUE(tapped);
        if (!tapped) return nullptr;
        ui::ActionSheet* shown = s.shownSheet();
        // The tag makes sure that the sheet shown is the moderation sheet and not the row's sheet
        // left standing.
        return shown && shown->tag() == forums::kTopicModerationSheetTag ? shown : nullptr;
    }
    void choose(ZBSubscribedController& s, const std::string& topicID, const std::string& entry) {
        ui::ActionSheet* sheet = moderationSheetOf(s, topicID);
        ASSERT_NE(sheet, nullptr);
        // The index is negative when the entry is missing, and the entry's name is printed, which
        // tells a missing right from a tap that did not work.
        ASSERT_GE(sheetEntryIndex(*sheet, entry), 0) << entry;
        ASSERT_TRUE(tap(sheet, entry));
        screen->runTurn();
    }
    // The part of the Topics table's dump that is the row titled `title`
    // ("" when no row has it).
    std::string rowTitled(ZBSubscribedController& s, const std::string& title) {
        // Only this row's part of the dump is returned, so a lock or sticky picture on another row
        // cannot satisfy a check about this one.
        return forumtest::rowOfDump(dump(s, FavoritesTab::Topics), title);
    }
    // "Move" chosen in the topic's moderation sheet, the forum titled
    // `forumName` tapped in the forum picker and the move confirmed.
    void moveByTaps(ZBSubscribedController& s, const std::string& topicID, const std::string& forumName) {
        // A fatal failure inside `choose` comes back here as a recorded failure and does not stop
        // this helper. Callers wrap the whole in ASSERT_NO_FATAL_FAILURE so that the test itself
        // ends.
        choose(s, topicID, "Move");
        // The picker has a list of its own to load, and a tap on a forum's name before that would
        // find nothing.
        ASSERT_TRUE(waitUntil([&] { return forumtest::loadedMovePicker(s) != nullptr; })) << screen->window().dumpTree();
        ASSERT_TRUE(shelltest::tapText(*screen, forumName));
        // The question repeats the chosen forum's name, so a tap that hit another row is caught
        // before the move is confirmed.
        ASSERT_TRUE(alertSaying("Move to \"" + forumName + "\"?")) << screen->window().dumpTree();
        ASSERT_TRUE(forumtest::answerFrontOverlay(*screen, 1));
    }
    bool alertSaying(const std::string& message) {
        // The alert may not be up yet, so it is tested for null before its message is read, on
        // every try.
        return waitUntil([&] { return topAlert() && topAlert()->message() == message; });
    }
    bool answered(const char* method, size_t count) {
        // `count` is the number of calls since the log began, not since the last action: after one
        // refused move, the next has to wait for 2.
        return waitUntil([&] { return logged(method).size() >= count && core::liveWorkers() == 0; });
    }
    // A pointer to a base class may hold another address than the pointer to the whole object.
    // Converting to ViewController before dropping the type gives the address under which results
    // name their screen; a direct conversion could fail to match.
    static const void* identity(ZBSubscribedController& s) { return static_cast<const ui::ViewController*>(&s); }
};

TEST_F(SubscribedModerationTest, TheRowSheetOffersModerateOnlyWithRights) {
    // The rights to stick and to ban do not bring up "Moderate" on their own, while the right to
    // close does. A closed topic is offered "Unlock" in place of "Lock", and the text "1" grants a
    // right like true.
    struct Case {
        const char* fields;
        std::vector<std::string> row;
        std::vector<std::string> moderation;  // empty: no moderation sheet
    };
    const Case cases[] = {
        {"{}", {"Unsubscribe", "Email Notification", "Cancel"}, {}},
        {R"({"can_stick": true, "can_ban": true})", {"Unsubscribe", "Email Notification", "Cancel"}, {}},
        {R"({"can_close": true})", {"Unsubscribe", "Email Notification", "Moderate", "Cancel"}, {"Lock", "Cancel"}},
        {R"({"can_delete": true, "can_move": true, "is_closed": true, "can_close": "1"})",
         {"Unsubscribe", "Email Notification", "Moderate", "Cancel"},
         {"Delete", "Unlock", "Move", "Cancel"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fields);
        withRights(c.fields);
        shell::AppDelegate::removeForceRefreshCache();
        auto s = open();
        ASSERT_NE(s, nullptr);
        const std::string id = firstTopicID(*s);
        ui::ActionSheet* row = topicSheet(*s, 0, 0);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(sheetEntries(*row), c.row);
        if (c.moderation.empty()) {
            // Closed by its cancel button, since an open sheet would still be up when the screen
            // is popped.
            ASSERT_TRUE(forumtest::tapButton(*screen, row, row->cancelButtonIndex()));
        } else {
            ASSERT_TRUE(tap(row, "Moderate"));
            screen->runTurn();
            ui::ActionSheet* sheet = s->shownSheet();
            ASSERT_NE(sheet, nullptr);
            EXPECT_EQ(sheet->tag(), forums::kTopicModerationSheetTag);
            EXPECT_EQ(sheet->title(), "Moderate <First followed topic>");
            EXPECT_EQ(sheetEntries(*sheet), c.moderation);
            // The back button is hidden while the moderation sheet is up and has to return once
            // the sheet is cancelled, which is checked after the branch for both kinds of case.
            EXPECT_TRUE(s->navigationItem().hidesBackButton());
            ASSERT_TRUE(forumtest::tapButton(*screen, sheet, sheet->cancelButtonIndex()));
        }
        screen->runTurn();
        EXPECT_FALSE(s->navigationItem().hidesBackButton());
        nav()->popViewController(false);
        screen->advance(0.5);
    }
    // Opening and cancelling the sheets must not have sent anything to the forum.
    EXPECT_TRUE(logged("m_close_topic").empty());
}

TEST_F(SubscribedModerationTest, ALockShowsTheMarkAndADeleteTakesTheRowOut) {
    withRights(R"({"can_close": true, "can_delete": true, "can_stick": true})");
    // These answers are set for the methods before any tap. They carry is_login_mod beside the
    // result, and the three actions below then run on taps alone.
    ASSERT_TRUE(control(R"({"method": "m_close_topic", "answer": {"result": true, "is_login_mod": true}})"));
    ASSERT_TRUE(control(R"({"method": "m_stick_topic", "answer": {"result": true, "is_login_mod": true}})"));
    ASSERT_TRUE(control(R"({"method": "m_delete_topic", "answer": {"result": true, "is_login_mod": true}})"));
    auto s = open();
    ASSERT_NE(s, nullptr);
    const std::string id = firstTopicID(*s);
    const std::string title = "First followed topic";
    // Checks that the row starts without the lock, so that finding it later is the result of the
    // action.
    ASSERT_EQ(rowTitled(*s, title).find("picture=lock"), std::string::npos) << rowTitled(*s, title);

    choose(*s, id, "Lock");
    ASSERT_TRUE(answered("m_close_topic", 1));
    // The call being answered does not mean that the row has been redrawn, so the picture is
    // waited for on its own.
    ASSERT_TRUE(waitUntil([&] { return rowTitled(*s, title).find("picture=lock") != std::string::npos; }))
        << rowTitled(*s, title);
    EXPECT_EQ(logged("m_close_topic"), std::vector<std::string>{"[\"" + id + "\",2]"});
    const auto at = latest::findTopic(s->groupArrayPosts(), id);
    ASSERT_TRUE(at.has_value());
    // The held record is changed as well, with the text "1"; a mark drawn on the row alone would
    // be lost when the row is built again from the list.
    EXPECT_EQ(s->groupArrayPosts()[at->section]["forum_topics"][at->row]["is_closed"].stringValue(), "1");
    // Kept: the stored list has the mark.
    ASSERT_TRUE(core::waitForIdle(30));
    // The store is read after the wait for idle, so that a save still running in the background is
    // not compared halfway.
    EXPECT_EQ(ZBCacheManager::sharedInstance().LoadForumArrayKeyForumID(forum, ZBSubscribedController::kTopicsKey,
                                                                        core::Value()),
              s->groupArrayPosts());
    // The view has to take taps again once the action is over; the next action starts with one.
    EXPECT_TRUE(s->view()->isUserInteractionEnabled());

    // Sticking marks the row and tells the forum's own lists to fetch again.
    choose(*s, id, "Stick");
    ASSERT_TRUE(answered("m_stick_topic", 1));
    ASSERT_TRUE(waitUntil([&] { return rowTitled(*s, title).find("picture=sticky") != std::string::npos; }))
        << rowTitled(*s, title);
    // Both flags were set to false in SetUp, so the sticking has raised them.
    EXPECT_TRUE(core::Settings::shared().boolForKey("StickBgRefreshStick"));
    EXPECT_TRUE(core::Settings::shared().boolForKey("StickBgRefreshTopics"));

    // A delete asks first, then the row leaves the list (its group with it
    // when it was the group's only topic).
    choose(*s, id, "Delete");
    ASSERT_TRUE(alertSaying("Are you sure you want to delete this topic?"));
    ASSERT_TRUE(forumtest::answerFrontOverlay(*screen, 1));
    ASSERT_TRUE(answered("m_delete_topic", 1));
    ASSERT_TRUE(waitUntil([&] { return !latest::findTopic(s->groupArrayPosts(), id).has_value(); }));
    EXPECT_EQ(heldTopics(*s), 2u);
    // The total follows the removed row, as it does for an ended subscription; otherwise it would
    // still count three topics against two held.
    EXPECT_EQ(s->counters().total, 2);
    EXPECT_EQ(rowTitled(*s, title), "");
    EXPECT_NE(dump(*s, FavoritesTab::Topics).find("\"Second followed topic\""), std::string::npos);
}

// Results no action of this screen gave: another screen's, one naming no
// screen, one naming no held topic and a refused one; the list, its store and
// its rows stay as they were.
TEST_F(SubscribedModerationTest, ResultsItDidNotAskForOrCannotPlaceLeaveTheListAsItWas) {
    withRights(R"({"can_move": true, "can_close": true})");
    auto s = open();
    ASSERT_NE(s, nullptr);
    const std::string second = "502";
    const core::Value before = s->groupArrayPosts();
    // Serves only for its address, which no screen can have.
    int other = 0;
    moderation::postResult(moderation::kMoveTopicFinished, {&other, true, second, {}});
    moderation::postResult(moderation::kMoveTopicFinished, {nullptr, true, second, {}});
    moderation::postResult(moderation::kMoveTopicFinished, {identity(*s), true, "42", {}});
    // Names this screen and a topic it holds, so that the refusal alone is what keeps the row.
    moderation::postResult(moderation::kMoveTopicFinished, {identity(*s), false, second, {"4"}});
    moderation::postResult(moderation::kCloseTopicFinished, {identity(*s), false, second, {}});
    // A result might be handled after the post has returned. The wait and the turn give it time to
    // do its work, so an unchanged list means that it was ignored and not just late.
    ASSERT_TRUE(core::waitForIdle(15));
    screen->runTurn();
    EXPECT_EQ(s->groupArrayPosts(), before);
    EXPECT_EQ(ZBCacheManager::sharedInstance().LoadForumArrayKeyForumID(forum, ZBSubscribedController::kTopicsKey,
                                                                        core::Value()),
              before);
    const std::string row = rowTitled(*s, "Second followed topic");
    EXPECT_NE(row, "");
    EXPECT_EQ(row.find("picture=lock"), std::string::npos) << row;
}

TEST_F(SubscribedModerationTest, AMoveTakesOutTheRowItNamesAndABanLoadsTheListAgain) {
    withRights(R"({"can_move": true, "can_ban": true})");
    auto s = open();
    ASSERT_NE(s, nullptr);
    const core::Value before = s->groupArrayPosts();
    const std::string second = "502";
    ASSERT_TRUE(latest::findTopic(before, second).has_value());

    // A move the forum refuses changes nothing.
    ASSERT_TRUE(control(R"({"method": "m_move_topic", "answer": {"result": false}})"));
    ASSERT_NO_FATAL_FAILURE(moveByTaps(*s, second, "Board 04"));
    ASSERT_TRUE(answered("m_move_topic", 1));
    ASSERT_TRUE(waitUntil([&] { return topAlert() != nullptr; }));
    ASSERT_TRUE(forumtest::answerFrontOverlay(*screen, 0));
    screen->advance(0.2);
    // The whole list is compared, since a refused move must alter neither the row nor anything
    // about it.
    EXPECT_EQ(s->groupArrayPosts(), before);

    // A move takes the moved topic's row out, whichever row's sheet was opened before.
    const std::string first = firstTopicID(*s);
    // Opens the first topic's sheet and cancels it, so the last row touched is not the one moved
    // next. A screen that removed the row it remembered, and not the one the result names, would
    // take out the wrong topic.
    ASSERT_NE(topicSheet(*s, 0, 0), nullptr);
    ASSERT_TRUE(forumtest::tapButton(*screen, s->shownSheet(), s->shownSheet()->cancelButtonIndex()));
    ASSERT_TRUE(control(R"({"method": "m_move_topic", "answer": {"result": true, "is_login_mod": true}})"));
    ASSERT_NO_FATAL_FAILURE(moveByTaps(*s, second, "Board 04"));
    // The refused move is in the log as well, so the accepted one is the second.
    ASSERT_TRUE(answered("m_move_topic", 2));
    // The target is sent as the forum's id, "4" for "Board 04", and as text like the topic's id.
    EXPECT_EQ(logged("m_move_topic").back(), "[\"" + second + "\",\"4\"]");
    ASSERT_TRUE(waitUntil([&] { return !latest::findTopic(s->groupArrayPosts(), second).has_value(); }));
    EXPECT_TRUE(latest::findTopic(s->groupArrayPosts(), first).has_value());
    EXPECT_EQ(dump(*s, FavoritesTab::Topics).find("\"Second followed topic\""), std::string::npos);

    // A ban loads the whole list again.
    const size_t loads = logged("get_subscribed_topic").size();
    ASSERT_TRUE(control(R"({"method": "m_ban_user", "answer": {"result": true, "is_login_mod": true}})"));
    choose(*s, first, "Ban User");
    // Only the beginning is compared, because the user's name follows the opening quote.
    ASSERT_TRUE(waitUntil([&] { return topAlert() && topAlert()->title().rfind("Ban \"", 0) == 0; }))
        << screen->window().dumpTree();
    ASSERT_TRUE(forumtest::answerFrontOverlay(*screen, 1, std::string("spam")));
    ASSERT_TRUE(waitUntil([&] {
        // A second question follows the reason. Matching on its text keeps the next answer from
        // going to the first alert while that is still up.
        return topAlert() && topAlert()->message().rfind("Also delete posts and threads started by", 0) == 0;
    }));
    ASSERT_TRUE(forumtest::answerFrontOverlay(*screen, 0));  // "No": the ban alone
    ASSERT_TRUE(answered("m_ban_user", 1));
    ASSERT_TRUE(waitUntil([&] { return logged("get_subscribed_topic").size() == loads + 1; }));
    ASSERT_TRUE(settled(*s));
    // The moved topic is back. The move had a set answer and the forum's subscriptions were not
    // changed by it, so the row can return only through a fresh load; a list merely kept would
    // still lack it.
    EXPECT_NE(dump(*s, FavoritesTab::Topics).find("\"Second followed topic\""), std::string::npos);
}

TEST_F(SubscribedModerationTest, ARefusalOrAFaultSaysSoAndChangesNothing) {
    withRights(R"({"can_close": true})");
    auto s = open();
    ASSERT_NE(s, nullptr);
    const std::string id = firstTopicID(*s);
    const core::Value before = s->groupArrayPosts();
    struct Case {
        const char* queued;
        // Null where only the message is compared; for the fault the title has to match too.
        const char* title;  // nullptr: not checked
        const char* message;
    };
    const Case cases[] = {
        {R"({"method": "m_close_topic", "answer": {"result": false, "is_login_mod": true}})", nullptr,
         "The forum did not accept this action."},
        {R"({"method": "m_close_topic", "fault": [18, "Topic gone"]})", "Topic Error", "Topic gone"},
    };
    size_t calls = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        ASSERT_TRUE(control(c.queued));
        choose(*s, id, "Lock");
        // The log goes on through both rounds, so the count is raised first: 1 for the refusal, 2
        // for the fault.
        ASSERT_TRUE(answered("m_close_topic", ++calls));
        ASSERT_TRUE(alertSaying(c.message));
        if (c.title) {
            EXPECT_EQ(topAlert()->title(), c.title);
        }
        // The alert has to be closed before the next round, which begins with a tap on the row.
        ASSERT_TRUE(forumtest::answerFrontOverlay(*screen, 0));
        screen->advance(0.5);
        EXPECT_EQ(s->groupArrayPosts(), before);
        EXPECT_EQ(rowTitled(*s, "First followed topic").find("picture=lock"), std::string::npos);
        // A failed action must give the view back as a successful one does, or the list would stay
        // deaf to taps.
        EXPECT_TRUE(s->view()->isUserInteractionEnabled());
    }
}

}  // namespace
