// The Convos tab's tour (scripts/tour-conversations.json) against the fake
// forum: the list, a conversation paged through its strip, a reply sent
// through the composer landing on the last page, and the conversation left
// from its action sheet.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "compose/ZBConversationComposeController.h"
#include "forum_screens_support.h"
#include "messages/MessagesScreens.h"
#include "messages/ZBConversationListController.h"
#include "services/ShellState.h"
#include "services/ZBCacheManager.h"
#include "shell/ScriptPlayer.h"
#include "shell/Screens.h"
#include "ui/Window.h"

namespace {

class ConversationTourTest : public forumtest::ForumScreensTest {
protected:
    bool inProcess() const override { return true; }
    std::string dataFile() const override { return "conversations.json"; }
};

TEST_F(ConversationTourTest, PagesRepliesAndLeaves) {
    auto script = shell::ScriptPlayer::load(testsupport::sourceDir() + "/scripts/tour-conversations.json");
    ASSERT_TRUE(script.ok()) << script.error().message;
    loginAs("alice", "secret");
    (void)ZBCacheManager::sharedInstance().SaveForumConfigStringKeyForumURL(core::Value("1"), "plugin_isXenForoForum",
                                                                          forum);
    messages::registerScreens();
    compose::registerMessageComposer();
    auto list = shell::makeScreen("ZBConversationListController");
    ASSERT_NE(std::dynamic_pointer_cast<messages::ZBConversationListController>(list), nullptr);
    show(list);

    const char* out = std::getenv("ZB_CONVERSATIONS_TOUR_OUT");
    shell::ScriptPlayer player(*screen, out ? out : dir.path() + "/tour");
    core::Status played = player.play(*script);
    ASSERT_TRUE(played.ok()) << played.error().message << "\n" << screen->window().dumpTree();
    EXPECT_EQ(player.written().size(), 10u);  // a picture and a view tree per snapshot
    EXPECT_EQ(loggedParams("get_conversation"),
              (std::vector<std::string>{"[\"803\",0,19]", "[\"803\",20,39]", "[\"803\",20,39]"}));
    EXPECT_EQ(loggedParams("delete_conversation"),
              (std::vector<std::string>{"[\"803\",2]"}));
    std::vector<std::string> replies = loggedParams("reply_conversation");
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_NE(replies[0].find("803"), std::string::npos) << replies[0];
}

}  // namespace
