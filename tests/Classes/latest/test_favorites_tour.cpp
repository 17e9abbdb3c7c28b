// The Favorites tab's tour (scripts/tour-favorites.json) against the fake
// forum: a member's subscribed topics in runs of one forum, one mode for all
// of them, the Forums sub-tab, and every topic subscription ended. And the
// tour of a member's subscriptions across the forum's Latest and Favorites
// tabs (scripts/tour-latest-favorites.json).
#include <gtest/gtest.h>

#include <cstdlib>

#include "core/Settings.h"
#include "forum_screens_support.h"
#include "shell_test_support.h"
#include "dump_frames.h"
#include "tried_windows.h"
#include "latest/ZBLatestController.h"
#include "latest/ZBSubscribedController.h"
#include "services/ZBCacheManager.h"
#include "services/ZBDataManager.h"
#include "shell/AppDelegate.h"
#include "shell/ScriptPlayer.h"
#include "shell/Screens.h"
#include "shell/TabSet.h"
#include "ui/Window.h"

namespace {

class FavoritesTourTest : public forumtest::ForumScreensTest {
protected:
    bool inProcess() const override { return true; }
    std::string dataFile() const override { return "subscribed.json"; }
    void TearDown() override {
        // The process keeps the forum's modes: the test ends without.
        (void)ZBDataManager::storeForumConfigAnswer(core::Settings::shared(), forum, core::Value{{"is_open", 1}});
        ZBDataManager::sharedInstance()->parseForumConfig();
        ForumScreensTest::TearDown();
    }

    // A member with 25 subscribed topics and 3 subscribed forums, each with a
    // notification mode, and the Favorites tab shown.
    void showFavorites(std::shared_ptr<latest::ZBSubscribedController>& favorites) {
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
        favorites =
            std::dynamic_pointer_cast<latest::ZBSubscribedController>(shell::makeScreen("ZBSubscribedController"));
        ASSERT_NE(favorites, nullptr);
        show(favorites);
    }
};

TEST_F(FavoritesTourTest, WalksTheFavoritesTab) {
    auto script = shell::ScriptPlayer::load(testsupport::sourceDir() + "/scripts/tour-favorites.json");
    ASSERT_TRUE(script.ok()) << script.error().message;
    std::shared_ptr<latest::ZBSubscribedController> favorites;
    ASSERT_NO_FATAL_FAILURE(showFavorites(favorites));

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
    EXPECT_EQ(loggedParams("subscribe_topic"),
              std::vector<std::string>{"[\"ALL\",3]"});
    EXPECT_EQ(loggedParams("unsubscribe_topic"),
              std::vector<std::string>{"[\"ALL\"]"});
    EXPECT_EQ(latest::topicCount(favorites->groupArrayPosts()), 0u);
}

// Every row's mode picture sits whole in its row's content, above the
// separator, and the status strip's time whole in the strip, in each window
// the member may give the app.
TEST_F(FavoritesTourTest, ModePicturesAndTheStripsTimeShowWholeInEveryWindow) {
    std::shared_ptr<latest::ZBSubscribedController> favorites;
    ASSERT_NO_FATAL_FAILURE(showFavorites(favorites));
    shell::ScriptPlayer player(*screen, dir.path() + "/snaps");
    for (const shelltest::TriedWindow& window : shelltest::kTabletAndPhoneWindows) {
        SCOPED_TRACE(window.resize);
        ASSERT_TRUE(shelltest::playSteps(*screen, std::string(R"([{"resize": )") + window.resize +
                                                      R"(}, {"wait": "First followed topic", "timeout": 15}])"));
        const std::string dump = screen->window().dumpTree();
        const auto pictures = shelltest::framesWithParents(dump, "::ModePictureView");
        ASSERT_FALSE(pictures.empty()) << dump;
        for (const auto& [picture, content] : pictures) {
            EXPECT_EQ(picture.x(), 0) << dump;
            EXPECT_GE(picture.y(), 0) << dump;
            // On the content's bottom edge, not past it.
            EXPECT_EQ(picture.maxY(), content.height()) << dump;
        }
        EXPECT_TRUE(shelltest::stripShowsTheTimeWhole(dump, window.width)) << dump;
    }
}

// A moderator's forum with latest topics and subscribed topics of its own,
// served by the fake forum itself.
class LatestFavoritesTourTest : public FavoritesTourTest {
protected:
    std::string dataFile() const override { return "latest_favorites.json"; }
    bool inProcess() const override { return false; }
};

TEST_F(LatestFavoritesTourTest, SubscribesModeratesAndUnsubscribesAcrossLatestAndFavorites) {
    auto script = shell::ScriptPlayer::load(testsupport::sourceDir() + "/scripts/tour-latest-favorites.json");
    ASSERT_TRUE(script.ok()) << script.error().message;
    loginAs("demo", "demo");
    // The fake forum's configuration, as the forum entry stores it.
    const core::Value config{{"is_open", 1},           {"api_level", 4},           {"can_unread", true},
                             {"get_latest_topic", true}, {"mark_topic_read", true}, {"subscribe_load", true},
                             {"mass_subscribe", true}, {"subscribe_topic_mode", "0123"},
                             {"subscribe_forum_mode", "0123"}};
    ASSERT_TRUE(ZBDataManager::storeForumConfigAnswer(core::Settings::shared(), forum, config).ok());
    ZBDataManager::sharedInstance()->parseForumConfig();
    ZBCacheManager& cache = ZBCacheManager::sharedInstance();
    (void)cache.SaveForumConfigStringKeyForumURL(core::Value("4"), "plugin_APILevelKey", forum);
    core::Settings& settings = core::Settings::shared();
    settings.set("sortLatest", core::Value(false));
    settings.set("autoRemoveEnabled", core::Value(false));
    settings.set("DefaultSubscriptionType", core::Value(int64_t(6)));  // asked each time
    settings.set("VTRL_tabBarOrder", core::Value(std::vector<core::Value>{core::Value("Latest"), core::Value("Favorites")}));
    shell::AppDelegate::removeForceRefreshCache();
    latest::registerScreens();
    shell::pushTabBarViewController(*nav());
    screen->advance(0.5);

    shell::ScriptPlayer player(*screen, std::getenv("ZB_LATEST_FAVORITES_TOUR_OUT")
                                            ? std::getenv("ZB_LATEST_FAVORITES_TOUR_OUT")
                                            : dir.path() + "/tour");
    core::Status played = player.play(*script);
    ASSERT_TRUE(played.ok()) << played.error().message << "\n" << screen->window().dumpTree();
    EXPECT_EQ(player.written().size(), 20u);  // a picture and a view tree per snapshot
    auto dumpOf = [&](const std::string& snap) { return forumtest::snapshotText(player, snap); };
    // The cell of the topic titled `title` in a snapshot's dump ("" when not listed).
    auto rowOf = [&](const std::string& snap, const std::string& title) {
        return forumtest::rowOfDump(dumpOf(snap), title);
    };
    auto shows = [](const std::string& row, const std::string& what) { return row.find(what) != std::string::npos; };
    const std::string subscribed = "picture=ic_topics_subscribe";

    // Latest: no latest topic subscribed at first; the mark once the forum
    // accepted the subscription, the lock once it accepted the lock.
    EXPECT_FALSE(shows(dumpOf("latest"), subscribed)) << dumpOf("latest");
    ASSERT_FALSE(rowOf("latest", "Latest topic 0").empty());
    EXPECT_TRUE(shows(rowOf("latest-subscribed", "Latest topic 0"), subscribed)) << dumpOf("latest-subscribed");
    EXPECT_FALSE(shows(rowOf("latest-subscribed", "Latest topic 0"), "picture=lock"));
    EXPECT_TRUE(shows(rowOf("latest-locked", "Latest topic 0"), "picture=lock")) << dumpOf("latest-locked");

    // Favorites: the topic with the mode chosen in Latest, then the mode
    // changed; the second row stuck from its own sheet; the row gone once
    // its subscription ended.
    const std::string found = rowOf("favorites", "Latest topic 0");
    EXPECT_TRUE(shows(found, "mode=notification_daily")) << dumpOf("favorites");
    EXPECT_TRUE(shows(found, "picture=lock")) << found;
    EXPECT_FALSE(shows(rowOf("favorites", "Followed topic 1"), "picture=sticky"));
    const std::string weekly = rowOf("favorites-weekly", "Latest topic 0");
    EXPECT_TRUE(shows(weekly, "mode=notification_weekly")) << dumpOf("favorites-weekly");
    EXPECT_FALSE(shows(weekly, "mode=notification_daily")) << weekly;
    EXPECT_TRUE(shows(rowOf("favorites-stuck", "Followed topic 1"), "picture=sticky")) << dumpOf("favorites-stuck");
    EXPECT_TRUE(rowOf("favorites-unsubscribed", "Latest topic 0").empty()) << dumpOf("favorites-unsubscribed");
    EXPECT_FALSE(rowOf("favorites-unsubscribed", "Followed topic 1").empty());

    // Latest heard of the ended subscription: the mark gone, the lock kept.
    const std::string after = rowOf("latest-unsubscribed", "Latest topic 0");
    EXPECT_FALSE(shows(after, subscribed)) << dumpOf("latest-unsubscribed");
    EXPECT_TRUE(shows(after, "picture=lock")) << after;

    // Every subscription ended: the empty list, and no mark left in Latest.
    const std::string none = dumpOf("favorites-none");
    EXPECT_TRUE(shows(none, "\"No subscribed topic\"")) << none;
    EXPECT_FALSE(shows(none, "Followed topic")) << none;
    EXPECT_FALSE(shows(dumpOf("latest-none"), subscribed)) << dumpOf("latest-none");

    // What the forum was asked, in order.
    EXPECT_EQ(loggedParams("subscribe_topic"),
              (std::vector<std::string>{"[\"900000\",2]", "[\"900000\",3]"}));
    EXPECT_EQ(loggedParams("unsubscribe_topic"),
              (std::vector<std::string>{"[\"900000\"]", "[\"ALL\"]"}));
    EXPECT_EQ(loggedParams("m_close_topic"),
              std::vector<std::string>{"[\"900000\",2]"});
    EXPECT_EQ(loggedParams("m_stick_topic"), std::vector<std::string>{"[\"501\",1]"});
}

}  // namespace
