// The Latest tab's tour (scripts/tour-latest.json) against the fake forum:
// a member's unread, participated and latest topics grouped by forum, the
// sub-tabs switched, a pull that reloads, the load-more row, a forum group
// opened and an unread topic in it opened and come back to, read, and a topic
// of the group locked and unlocked from its moderation sheet.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "core/Settings.h"
#include "forum_screens_support.h"
#include "latest/ZBLatestController.h"
#include "latest/ZBLatestTopicsController.h"
#include "services/ShellState.h"
#include "services/ZBCacheManager.h"
#include "shell/ScriptPlayer.h"
#include "shell/Screens.h"
#include "ui/NavigationController.h"
#include "ui/Window.h"

namespace {

class LatestTourTest : public forumtest::ForumScreensTest {
protected:
    bool inProcess() const override { return true; }
    std::string dataFile() const override { return "../demo_forum.json"; }
};

TEST_F(LatestTourTest, WalksTheLatestTab) {
    auto script = shell::ScriptPlayer::load(testsupport::sourceDir() + "/scripts/tour-latest.json");
    ASSERT_TRUE(script.ok()) << script.error().message;
    // The member may lock every topic; the forum accepts the lock and the unlock.
    ASSERT_TRUE(control(
        R"({"action": "settings", "latest_lists": {"topics": 25, "subforums": 3, "fields": {"can_close": true}}})"));
    ASSERT_TRUE(control(R"({"method": "m_close_topic", "answer": {"result": true, "is_login_mod": true}, "times": 2})"));
    loginAs("demo", "demo");
    ZBCacheManager& cache = ZBCacheManager::sharedInstance();
    // What the forum's configuration gives: unread topics, latest topics
    // paged, and search ids (API level 4).
    for (const char* flag : {"plugin_canUnread", "plugin_getLatestTopic"})
        (void)cache.SaveForumConfigStringKeyForumURL(core::Value("1"), flag, forum);
    (void)cache.SaveForumConfigStringKeyForumURL(core::Value("4"), "plugin_APILevelKey", forum);
    core::Settings::shared().set("sortLatest", core::Value(true));
    core::Settings::shared().set("autoRemoveEnabled", core::Value(false));
    latest::registerScreens();
    auto latestScreen = std::dynamic_pointer_cast<latest::ZBLatestController>(shell::makeScreen("ZBLatestController"));
    ASSERT_NE(latestScreen, nullptr);
    show(latestScreen);

    shell::ScriptPlayer player(*screen, std::getenv("ZB_LATEST_TOUR_OUT") ? std::getenv("ZB_LATEST_TOUR_OUT")
                                                                          : dir.path() + "/tour");
    core::Status played = player.play(*script);
    ASSERT_TRUE(played.ok()) << played.error().message << "\n" << screen->window().dumpTree();
    EXPECT_EQ(player.written().size(), 16u);  // a picture and a view tree per snapshot
    auto dumpOf = [&](const std::string& snap) { return forumtest::snapshotText(player, snap); };
    EXPECT_NE(dumpOf("latest-unread-by-forum").find("\"20 of 25 Topics Loaded\""), std::string::npos)
        << dumpOf("latest-unread-by-forum");
    // The pull asked for the first page again; the row for the next one.
    std::vector<std::string> unread = loggedParams("get_unread_topic");
    EXPECT_EQ(unread, (std::vector<std::string>{"[0,19]", "[0,19]", "[20,39,\"get_unread_topic-0\"]"}));
    // Back from the thread page, the topic's row shows read.
    auto* group = dynamic_cast<latest::ZBLatestTopicsController*>(nav()->viewControllers().back().get());
    ASSERT_NE(group, nullptr);
    const std::string after = dumpOf("group-board-01-after-reading");
    const size_t row = after.find("\"Latest topic 3\"");
    ASSERT_NE(row, std::string::npos) << after;
    EXPECT_NE(after.find("badge=outlined", after.rfind("TableViewCell", row)), std::string::npos) << after;
    const std::string before = dumpOf("group-board-01");
    EXPECT_EQ(before.find("badge=outlined"), std::string::npos) << before;
    EXPECT_FALSE(latestScreen->groups(latest::LatestTab::Unread)[0]["forum_topics"][1]["new_post"].boolValue());

    // Locked and unlocked from the group's moderation sheet: the forum was
    // asked each time, and the row showed the lock only in between.
    EXPECT_EQ(loggedParams("m_close_topic"),
              (std::vector<std::string>{"[\"900000\",2]", "[\"900000\",1]"}));
    auto firstRow = [&](const std::string& snap) {
        const std::string text = dumpOf(snap);
        const size_t title = text.find("\"Latest topic 0\"");
        const size_t cell = text.rfind("TableViewCell", title);
        const size_t next = text.find("TableViewCell", title);
        return title == std::string::npos ? std::string() : text.substr(cell, next - cell);
    };
    EXPECT_NE(dumpOf("group-moderation-sheet").find("\"Lock\""), std::string::npos);
    EXPECT_NE(firstRow("group-board-01-locked").find("picture=lock"), std::string::npos) << dumpOf("group-board-01-locked");
    EXPECT_EQ(firstRow("group-board-01-unlocked").find("picture=lock"), std::string::npos) << dumpOf("group-board-01-unlocked");
    EXPECT_EQ(group->arrayPosts()[0]["is_closed"].stringValue(), "0");
}

}  // namespace
