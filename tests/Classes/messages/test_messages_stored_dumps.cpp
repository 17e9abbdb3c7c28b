// The conversation screens as the user sees them, compared with stored
// view-tree dumps (expected/; ZB_REBASELINE=1 re-makes them): a member's list
// of two conversations and one conversation of three messages, answered in
// process.
#include <gtest/gtest.h>

#include "core/Settings.h"
#include "messages/MessagesScreens.h"
#include "stored_dump_support.h"

namespace {

// The name goes in as a data value, like the subjects and message texts below, while ids stay
// plain strings. The result is the inner part of a participants map, which is keyed by user id.
core::Value participant(const std::string& name) { return core::Value{{"username", core::Value::data(name)}}; }

class MessagesStoredDumpTest : public dumptest::StoredDumpTest {
protected:
    void SetUp() override {
        StoredDumpTest::SetUp();
        messages::registerScreens();
        ASSERT_TRUE(ZBCacheManager::sharedInstance().setCurrentAccount(forum.url(), "alice").ok());
        // Id 10 is alice's key in both participants maps and the author of message 2, so the
        // signed-in account matches one side of the conversation.
        core::Settings::shared().set("accountStr:" + forum.url() + ":alice", "10");
        core::Value list = core::Value::array();
        // The two rows differ on purpose: conversation 500 has no replies and is new, 501 has
        // three replies and is read. That agrees with the unread_count of 1 in the answer.
        for (int i = 0; i < 2; ++i)
            list.push(core::Value{{"conv_id", std::to_string(500 + i)},
                                  {"conv_subject", core::Value::data("Conversation " + std::to_string(i))},
                                  {"reply_count", i * 3},
                                  {"new_post", i == 0},
                                  {"participants", core::Value{{"10", participant("alice")}, {"11", participant("bob")}}},
                                  {"last_user_id", "11"},
                                  {"time_string", core::Value::data("Yesterday")}});
        forum.answer("get_conversations",
                     core::Value{{"list", list}, {"conversation_count", 2}, {"unread_count", 1}});
        core::Value messages = core::Value::array();
        // The authors alternate: messages 1 and 3 come from 11 (bob), message 2 from 10 (alice),
        // so the dump holds both the member's own message and the other side's.
        for (int i = 0; i < 3; ++i)
            messages.push(core::Value{{"msg_id", std::to_string(i + 1)},
                                      {"msg_author_id", i % 2 == 0 ? "11" : "10"},
                                      {"msg_content", core::Value::data("Message " + std::to_string(i + 1))},
                                      {"time_string", core::Value::data("Today")},
                                      {"is_online", false}});
        forum.answer("get_conversation",
                     core::Value{{"list", messages},
                                 {"conv_title", core::Value::data("Weekend plans")},
                                 {"participants", core::Value{{"10", participant("alice")}, {"11", participant("bob")}}},
                                 {"total_message_num", 3}});
    }
};

TEST_F(MessagesStoredDumpTest, ConversationList) {
    ASSERT_NE(open("ZBConversationListController"), nullptr);
    EXPECT_TRUE(matchesStoredDump("messages/expected/conversation_list.txt"));
}

TEST_F(MessagesStoredDumpTest, Conversation) {
    // The title passed in equals the conv_title of the answer, so the dump reads the same
    // whichever of the two the screen shows.
    ASSERT_NE(open("ZBConversationController",
                   core::Value{{"conversationID", "500"}, {"conversationTitle", "Weekend plans"}}),
              nullptr);
    EXPECT_TRUE(matchesStoredDump("messages/expected/conversation.txt"));
}

}  // namespace
