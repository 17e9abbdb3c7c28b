// The Latest screen's All list against the fake forum's data in process: forums of
// 0, 5, 6, 19, 20 and 21 topics in 40 sub-forums, in both answer shapes, with
// and without search ids, read to their end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Settings.h"
#include "forum_screens_support.h"
#include "latest/ZBLatestController.h"
#include "services/ZBCacheManager.h"
#include "shell/ActivityLabel.h"
#include "shell/AppDelegate.h"
#include "shell/Screens.h"
#include "shell/ZBTableView.h"
#include "ui/Label.h"
#include "ui/AlertView.h"
#include "ui/NavigationController.h"
#include "ui/Window.h"

namespace {

using latest::LatestTab;
using latest::ZBLatestController;

// Each test sets the size and answer shape of the forum's latest topics through control(), opens a
// Latest screen on the All list, and pulls the list up until a pull asks for nothing more. The
// logged get_latest_topic calls are then compared with the pages expected, along with the counters
// and the grouped topics. Opening and pulling both start background fetches, so settled() has to
// hold before anything is read or pulled again. The base class supplies the login, the call log
// and the navigation stack that the helpers use.
class LatestFakeForumTest : public forumtest::ForumScreensTest {
protected:
    std::string dataFile() const override { return "../demo_forum.json"; }
    bool inProcess() const override { return true; }
    void SetUp() override {
        ForumScreensTest::SetUp();
        loginAs("demo", "demo");
        ZBCacheManager& cache = ZBCacheManager::sharedInstance();
        // With getLatestTopic off the All list would ask get_new_topic, and these tests look for
        // get_latest_topic in the log. The flags are stored under this forum's URL before any
        // screen is made.
        for (const char* flag : {"plugin_canUnread", "plugin_getLatestTopic"})
            (void)cache.SaveForumConfigStringKeyForumURL(core::Value("1"), flag, forum);
        (void)cache.SaveForumConfigStringKeyForumURL(core::Value("4"), "plugin_APILevelKey", forum);
        latest::registerScreens();
    }
    // A new Latest screen on the All list, its first page fetched.
    std::shared_ptr<ZBLatestController> openAll() {
        shell::AppDelegate::removeForceRefreshCache();
        // 502 is the saved value of the All sub-tab, so the screen starts there instead of on
        // Unread, the default when canUnread is set.
        core::Settings::shared().set("VTRL_lastestSubTabKey:demo:" + forum, core::Value(502));
        auto s = std::dynamic_pointer_cast<ZBLatestController>(shell::makeScreen("ZBLatestController"));
        EXPECT_NE(s, nullptr);
        // An ASSERT cannot be used in a method that returns a value, so a failed cast hands back
        // null and each caller asserts on it.
        if (!s) return s;
        show(s);
        EXPECT_TRUE(settled(*s)) << screen->window().dumpTree();
        return s;
    }
    // Pulls the All list up past its end, as a reader does for the next
    // page; whether that asked the forum for one.
    bool pullAsksAPage(ZBLatestController& s) {
        return shelltest::pullUpAsksAPage(*screen, *s.table(LatestTab::All), [&] {
            return loggedParams("get_latest_topic").size();
        });
    }
    bool settled(ZBLatestController& s) {
        return waitUntil([&] {
            // A finished load alone is not enough: worker threads must have ended and the activity
            // label must be gone, or the next pull could meet a fetch still under way.
            return !s.isLoading(LatestTab::All) && s.isLoaded(LatestTab::All) && core::liveWorkers() == 0 &&
                   s.view()->viewWithTag(shell::kActivityLabelViewTag) == nullptr;
        });
    }
};

TEST_F(LatestFakeForumTest, ReadsEachForumToItsEnd) {
    struct Case {
        int topics;
        bool searchIds, bareArray;
        std::vector<std::string> calls;
        int64_t loaded, total;
    };
    // Twenty topics fit the first page exactly and must cause no second call, while 21 need
    // [20,39]. The search id sent there is the one the page starting at 0 was answered with.
    const Case cases[] = {
        {0, true, false, {"[0,19]"}, 0, 0},
        {5, true, false, {"[0,19]"}, 5, 5},
        {6, false, false, {"[0,19]"}, 6, 6},
        {19, true, false, {"[0,19]"}, 19, 19},
        {20, true, false, {"[0,19]"}, 20, 20},
        {21, true, false, {"[0,19]", "[20,39,\"get_latest_topic-0\"]"}, 21, 21},
        {21, false, false, {"[0,19]", "[20,39]"}, 21, 21},
        // An older connector's bare array has no total: what came is all there is.
        {21, true, true, {"[0,19]"}, 20, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.topics) + (c.searchIds ? " ids" : "") + (c.bareArray ? " bare" : ""));
        ASSERT_TRUE(control(R"({"action": "settings", "latest_lists": {"topics": )" + std::to_string(c.topics) +
                            R"(, "subforums": 40, "search_ids": )" + (c.searchIds ? "true" : "false") +
                            R"(, "bare_array": )" + (c.bareArray ? "true" : "false") + "}}"));
        // The log is emptied before the screen opens, because opening already fetches [0,19],
        // which belongs to this case's expected calls.
        ASSERT_TRUE(control(R"({"action": "clear_log"})"));
        auto s = openAll();
        ASSERT_NE(s, nullptr);
        while (pullAsksAPage(*s)) ASSERT_TRUE(settled(*s));
        EXPECT_EQ(loggedParams("get_latest_topic"), c.calls);
        EXPECT_EQ(s->counters(LatestTab::All).loaded, c.loaded);
        EXPECT_EQ(s->counters(LatestTab::All).total, c.total);
        EXPECT_EQ(latest::topicCount(s->groups(LatestTab::All)), size_t(c.loaded));
        auto* empty = dynamic_cast<ui::Label*>(s->table(LatestTab::All)->viewWithTag(ZBLatestController::kEmptyLabelTag));
        // A label that is missing and one that is hidden both read as empty text, so only the
        // forum of 0 topics needs it visible.
        EXPECT_EQ(empty && !empty->isHidden() ? empty->text() : std::string(),
                  c.topics == 0 ? "There are no threads to view." : "");
        nav()->popViewController(false);
        screen->advance(0.5);
    }
}

TEST_F(LatestFakeForumTest, AScriptedFaultOnTheSecondPageIsAskedForAgain) {
    ASSERT_TRUE(control(R"({"action": "settings", "latest_lists": {"topics": 45}})"));
    auto s = openAll();
    ASSERT_NE(s, nullptr);
    // Queued after the first page has arrived, so the fault meets the call for [20,39].
    ASSERT_TRUE(control(R"({"action": "queue", "method": "get_latest_topic", "fault": [5, "Busy."]})"));
    ASSERT_TRUE(pullAsksAPage(*s));
    ASSERT_TRUE(settled(*s));
    EXPECT_EQ(s->counters(LatestTab::All).loaded, 20);
    // The fault is said in an alert, which the reader closes.
    if (ui::AlertView* alert = topAlert()) {
        ASSERT_TRUE(forumtest::tapButton(*screen, alert, 0));
    }
    while (pullAsksAPage(*s)) ASSERT_TRUE(settled(*s));
    // The failed page is asked again with the same range and search id, so no topics are skipped.
    // The last call starts at 40 and brings the remaining 5 of 45.
    EXPECT_EQ(loggedParams("get_latest_topic"),
              (std::vector<std::string>{"[0,19]", "[20,39,\"get_latest_topic-0\"]", "[20,39,\"get_latest_topic-0\"]",
                                        "[40,59,\"get_latest_topic-20\"]"}));
    EXPECT_EQ(s->counters(LatestTab::All).loaded, 45);
}

}  // namespace
