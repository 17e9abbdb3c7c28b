// The messages tour (scripts/tour-messages.json) against the fake forum: the
// inbox read, a message with a picture opened and turned sideways, a message
// answered to all through the message composer, one deleted, the sent box with the reply, a
// message opened from a push payload, and the dashboard's sub-tabs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "compose/ZBPostController.h"
#include "core/Settings.h"
#include "forum_screens_support.h"
#include "json/Json.h"
#include "messages/MessagesScreens.h"
#include "messages/ZBDashboardController.h"
#include "messages/ZBPMsController.h"
#include "services/ZBCacheManager.h"
#include "shell/ScriptPlayer.h"
#include "shell/Screens.h"
#include "ui/NavigationController.h"
#include "ui/Window.h"

namespace {

class MessagesTourTest : public forumtest::ForumScreensTest {
protected:
    bool inProcess() const override { return true; }
    std::string dataFile() const override { return "../demo_forum.json"; }
    void TearDown() override {
        for (const char* key : {"VTRS_ReplyMessageResult", "VTRS_ForwardMessageResult", "SentBoxRefresh",
                                "VTRS_PMNoReplyButton", "VTRL_accountsArray"})
            core::Settings::shared().remove(key);
        ForumScreensTest::TearDown();
    }
};

TEST_F(MessagesTourTest, WalksTheMessagesAndTheDashboard) {
    auto script = shell::ScriptPlayer::load(testsupport::sourceDir() + "/scripts/tour-messages.json");
    ASSERT_TRUE(script.ok()) << script.error().message;
    ASSERT_TRUE(control(R"({"action": "settings", "messages": {"inbox": 8, "sent": 3, "unread": 3},
                            "dashboard": {"alerts": 3, "feed": 0, "likes": 2, "new_alerts": 2}})"));
    loginAs("demo", "demo");
    (void)ZBCacheManager::sharedInstance().SaveForumConfigStringKeyForumURL(core::Value("4"), "plugin_APILevelKey",
                                                                            forum);
    // The saved account a payload names (forum 1, member 2).
    core::Settings::shared().set(
        "VTRL_accountsArray",
        core::Value(std::vector<core::Value>{core::Value{{"id", 1}, {"url", forum}, {"name", "Demo Forum"},
                                                         {"MultiAccount", "demo"}}}));
    compose::registerScreens();
    messages::registerScreens();
    show(shell::makeScreen("ZBDashboardController"));
    auto boxes = std::dynamic_pointer_cast<messages::ZBPMsController>(shell::makeScreen("ZBPMsController"));
    ASSERT_NE(boxes, nullptr);
    show(boxes);

    shell::ScriptPlayer player(*screen, std::getenv("ZB_MESSAGES_TOUR_OUT") ? std::getenv("ZB_MESSAGES_TOUR_OUT")
                                                                            : dir.path() + "/tour");
    core::Status played = player.play(*script);
    ASSERT_TRUE(played.ok()) << played.error().message << "\n" << screen->window().dumpTree();
    EXPECT_EQ(player.written().size(), 18u);  // a picture and a view tree per snapshot
    auto dumpOf = [&](const std::string& snap) {
        for (const auto& path : player.written()) {
            if (path.find(snap + ".txt") == std::string::npos) continue;
            std::ifstream in(path);
            return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        }
        return std::string();
    };
    // The reply went to the sender and the other recipient, not to the member.
    const std::vector<std::string> sent = loggedParams("create_message");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].find("\"demo\""), std::string::npos) << sent[0];
    EXPECT_NE(sent[0].find("Re:Meeting 0"), std::string::npos) << sent[0];
    // The deleted message went to the forum; the payload's message was asked for by its id alone.
    EXPECT_EQ(loggedParams("delete_message"),
              std::vector<std::string>{R"(["500002"])"});
    const std::vector<std::string> read = loggedParams("get_message");
    ASSERT_FALSE(read.empty());
    EXPECT_EQ(read.back(), R"(["500004"])");
    // The body's text and the picture's thumbnail.
    const std::string picture = dumpOf("message-with-picture");
    EXPECT_NE(picture.find("Look at this picture:"), std::string::npos) << picture;
    EXPECT_NE(picture.find("frame79x79"), std::string::npos) << picture;
    // Turned sideways: the message's table spans the landscape width (a
    // phone's 480 less nothing, 320 high less the bars), the text still shown.
    const std::string wide = dumpOf("message-landscape");
    EXPECT_NE(wide.find("(0,0,480,220)"), std::string::npos) << wide;
    EXPECT_NE(wide.find("Look at this picture:"), std::string::npos) << wide;
    EXPECT_EQ(picture.find("(0,0,480,220)"), std::string::npos) << picture;
    const std::string afterReply = dumpOf("inbox-after-reply");
    EXPECT_NE(afterReply.find("reply"), std::string::npos) << afterReply;
    EXPECT_NE(dumpOf("dashboard-likes").find("liked your post"), std::string::npos) << dumpOf("dashboard-likes");
    EXPECT_EQ(loggedParams("get_dashboard"), std::vector<std::string>{"[false]"});
}

}  // namespace
