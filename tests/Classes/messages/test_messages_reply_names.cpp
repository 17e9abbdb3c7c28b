// A reply to a private message goes to the person's user name, never to the
// name the message shows for them: the forum knows members by user name and
// refuses any other ("Unknown recipient: ..."). Played as marta on the demo
// forum, where demo shows as "Demo User": a reply from the inbox (the Reply
// button) and one from the sent box (shake to reply, the sent box offering
// no Reply button), each sent through the real composer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compose/ZBConversationComposeController.h"
#include "core/Settings.h"
#include "core/Worker.h"
#include "forum_screens_support.h"
#include "messages/MessagesScreens.h"
#include "messages/ZBMPRules.h"
#include "messages/ZBMPViewController.h"
#include "messages/ZBPMsController.h"
#include "services/ZBCacheManager.h"
#include "shell/ActivityLabel.h"
#include "shell/Screens.h"
#include "shell/ScriptPlayer.h"
#include "ui/AlertView.h"
#include "ui/NavigationController.h"
#include "ui/Window.h"

namespace {

using compose::ZBConversationComposeController;
using messages::ZBMPViewController;

class MessageReplyNamesTest : public forumtest::ForumScreensTest {
protected:
    std::string dataFile() const override { return "../demo_forum.json"; }
    bool inProcess() const override { return true; }
    void SetUp() override {
        ForumScreensTest::SetUp();
        loginAs("marta", "marta-demo-pw");
        (void)ZBCacheManager::sharedInstance().SaveForumConfigStringKeyForumURL(core::Value("4"),
                                                                                "plugin_APILevelKey", forum);
        messages::registerScreens();
        compose::registerMessageComposer();
        // Three messages each way; the first of each is between marta and demo.
        ASSERT_TRUE(control(R"({"action": "settings", "messages": {"inbox": 3, "sent": 3, "unread": 0}})"));
        ASSERT_TRUE(control(R"({"action": "clear_log"})"));
    }
    void TearDown() override {
        for (const char* key : {messages::kReplyResultKey, messages::kNoReplyButtonKey, "newEnableShakeToReply"})
            core::Settings::shared().remove(key);
        ForumScreensTest::TearDown();
    }
    std::vector<std::string> calls(const std::string& method) {
        return loggedParams(method);
    }
    std::string dump() { return screen->window().dumpTree(); }
    // The message viewer on top, once its message is read.
    ZBMPViewController* shownViewer() {
        ZBMPViewController* v = nullptr;
        const bool shown = waitUntil([&] {
            ui::ViewController* top = nav()->topViewController();
            v = dynamic_cast<ZBMPViewController*>(top);
            return v && v->isLoaded() && !v->isLoading() && core::liveWorkers() == 0 &&
                   v->view()->viewWithTag(shell::kActivityLabelViewTag) == nullptr;
        });
        return shown ? v : nullptr;
    }
    // The composer presented over the viewer, once it shows.
    ZBConversationComposeController* shownComposer(ui::ViewController& over) {
        ZBConversationComposeController* composer = nullptr;
        const bool shown = waitUntil([&] {
            auto* holder = dynamic_cast<ui::NavigationController*>(over.presentedViewController());
            composer = holder ? dynamic_cast<ZBConversationComposeController*>(holder->topViewController()) : nullptr;
            return composer && composer->appearanceState() == ui::AppearanceState::Appeared;
        });
        return shown ? composer : nullptr;
    }
    // In the composer that shows: a body typed below the recipients, then
    // the send button (named after the reply); answers once it closed.
    ::testing::AssertionResult writeAndSend(shell::ScriptPlayer& player, ui::ViewController& over) {
        ZBConversationComposeController* composer = shownComposer(over);
        if (!composer) return ::testing::AssertionFailure() << "no composer\n" << dump();
        const std::string shown = dump();
        ::testing::AssertionResult played =
            play(player, R"([{"tap": [160, 160]}, {"type": "Thanks, see you."}, {"tap": "Reply"}])");
        if (!played) return played;
        if (!waitUntil([&] { return over.presentedViewController() == nullptr && core::liveWorkers() == 0; }))
            return ::testing::AssertionFailure() << "the composer stays\n" << dump();
        if (shown.find("token=\"demo\"") == std::string::npos)
            return ::testing::AssertionFailure() << "demo was not the recipient\n" << shown;
        return ::testing::AssertionSuccess();
    }
};

TEST_F(MessageReplyNamesTest, AReplyFromTheInboxGoesToTheSendersUserName) {
    auto boxes = shell::makeScreen("ZBPMsController");
    ASSERT_NE(boxes, nullptr);
    show(boxes);
    shell::ScriptPlayer player(*screen, dir.path() + "/inbox-reply");
    ASSERT_TRUE(play(player, R"([{"wait": "Meeting 0", "timeout": 15}, {"tap": "Meeting 0"}])"));
    ZBMPViewController* viewer = shownViewer();
    ASSERT_NE(viewer, nullptr) << dump();
    // The header shows the sender as the forum shows them.
    EXPECT_NE(dump().find("\"Demo User\""), std::string::npos) << dump();

    ASSERT_TRUE(play(player, R"([{"tap": "Reply"}, {"wait": "Reply with Quote"}, {"answer": "Reply"}])"));
    ASSERT_TRUE(writeAndSend(player, *viewer));
    EXPECT_EQ(topAlert(), nullptr) << "no refusal: " << (topAlert() ? topAlert()->message() : "");
    const std::vector<std::string> sent = calls("create_message");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].substr(0, sent[0].find(']') + 1), R"([[{"base64":"demo"}])") << sent[0];
    EXPECT_TRUE(core::Settings::shared().boolForKey(messages::kReplyResultKey));
}

TEST_F(MessageReplyNamesTest, AReplyFromTheSentBoxGoesToTheFirstRecipientsUserName) {
    core::Settings::shared().set("newEnableShakeToReply", core::Value(true));
    auto boxes = shell::makeScreen("ZBPMsController");
    ASSERT_NE(boxes, nullptr);
    show(boxes);
    shell::ScriptPlayer player(*screen, dir.path() + "/sent-reply");
    ASSERT_TRUE(play(player, R"js([{"wait": "Meeting 0", "timeout": 15}, {"tap": "Sent Items"},
                                   {"wait": "and 2 other(s)", "timeout": 15}, {"tap": "Meeting 0"}])js"));
    ZBMPViewController* viewer = shownViewer();
    ASSERT_NE(viewer, nullptr) << dump();
    // Sent to demo and two more; no Reply button in the sent box.
    const std::string header = dump();
    EXPECT_NE(header.find("\"Demo User\""), std::string::npos) << header;
    EXPECT_EQ(header.find("\"Reply\""), std::string::npos) << header;

    screen->shake();
    ASSERT_TRUE(play(player, R"([{"wait": "Reply with Quote"}, {"answer": "Reply"}])"));
    ASSERT_TRUE(writeAndSend(player, *viewer));
    EXPECT_EQ(topAlert(), nullptr) << "no refusal: " << (topAlert() ? topAlert()->message() : "");
    const std::vector<std::string> sent = calls("create_message");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].substr(0, sent[0].find(']') + 1), R"([[{"base64":"demo"}])") << sent[0];
}

}  // namespace
