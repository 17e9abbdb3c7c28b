// The Favorites tab's tour (scripts/tour-favorites.json) against the fake
// forum: a member's subscribed topics in runs of one forum, one mode for all
// of them, the Forums sub-tab, and every topic subscription ended.
#include <gtest/gtest.h>

#include <cstdlib>

#include "core/Settings.h"
#include "forum_screens_support.h"
#include "latest/ZBLatestController.h"
#include "latest/ZBSubscribedController.h"
#include "services/ZBCacheManager.h"
#include "services/ZBDataManager.h"
#include "shell/AppDelegate.h"
#include "shell/ScriptPlayer.h"
#include "shell/Screens.h"
#include "ui/Window.h"

namespace {

class FavoritesTourTest : public forumtest::ForumScreensTest {
protected:
    std::string dataFile() const override { return "subscribed.json"; }
    void TearDown() override {
        // The process keeps the forum's modes: the test ends without.
        (void)ZBDataManager::storeForumConfigAnswer(core::Settings::shared(), forum, core::Value{{"is_open", 1}});
        ZBDataManager::sharedInstance()->parseForumConfig();
        ForumScreensTest::TearDown();
    }
};

TEST_F(FavoritesTourTest, WalksTheFavoritesTab) {
    auto script = shell::ScriptPlayer::load(testsupport::sourceDir() + "/scripts/tour-favorites.json");
    ASSERT_TRUE(script.ok()) << script.error().message;
    ASSERT_TRUE(control(R"({"action": "settings", "subscribed": {"topics": 25, "forums": 3}})"));
    loginAs("demo", "demo");
    const core::Value config{{"is_open", 1},           {"api_level", 4},
                             {"subscribe_load", true}, {"mass_subscribe", true},
                             {"subscribe_topic_mode", "0123"}, {"subscribe_forum_mode", "0123"}};
    ASSERT_TRUE(ZBDataManager::storeForumConfigAnswer(core::Settings::shared(), forum, config).ok());
    ZBDataManager::sharedInstance()->parseForumConfig();
    (void)ZBCacheManager::sharedInstance().SaveForumConfigStringKeyForumURL(core::Value("4"), "plugin_APILevelKey",
                                                                            forum);
    shell::AppDelegate::removeForceRefreshCache();
    latest::registerScreens();
    auto favorites =
        std::dynamic_pointer_cast<latest::ZBSubscribedController>(shell::makeScreen("ZBSubscribedController"));
    ASSERT_NE(favorites, nullptr);
    show(favorites);

    shell::ScriptPlayer player(*screen, std::getenv("ZB_FAVORITES_TOUR_OUT") ? std::getenv("ZB_FAVORITES_TOUR_OUT")
                                                                              : dir.path() + "/tour");
    core::Status played = player.play(*script);
    ASSERT_TRUE(played.ok()) << played.error().message << "\n" << screen->window().dumpTree();
    EXPECT_EQ(player.written().size(), 8u);  // a picture and a view tree per snapshot
    auto dumpOf = [&](const std::string& snap) { return forumtest::snapshotText(player, snap); };
    EXPECT_NE(dumpOf("favorites-topics").find("mode=notification_none"), std::string::npos);
    const std::string weekly = dumpOf("favorites-topics-weekly");
    EXPECT_EQ(weekly.find("mode=notification_none"), std::string::npos) << weekly;
    EXPECT_NE(weekly.find("mode=notification_weekly"), std::string::npos) << weekly;
    EXPECT_NE(dumpOf("favorites-forums").find("\"Board 02\""), std::string::npos);
    EXPECT_EQ(shelltest::fakeForumLoggedParams(fake.port(), "subscribe_topic"),
              std::vector<std::string>{"[\"ALL\",3]"});
    EXPECT_EQ(shelltest::fakeForumLoggedParams(fake.port(), "unsubscribe_topic"),
              std::vector<std::string>{"[\"ALL\"]"});
    EXPECT_EQ(latest::topicCount(favorites->groupArrayPosts()), 0u);
}

}  // namespace
