// The topic list as the user sees it, compared with a stored view-tree dump
// (expected/; ZB_REBASELINE=1 re-makes it): a guest in a forum of three
// topics, one unread, answered in process.
#include <gtest/gtest.h>

#include "forums/ForumScreens.h"
#include "stored_dump_support.h"

namespace {

class ForumsStoredDumpTest : public dumptest::StoredDumpTest {
protected:
    void SetUp() override {
        StoredDumpTest::SetUp();
        forums::registerScreens();
        core::Value topics = core::Value::array();
        for (int i = 1; i <= 3; ++i)
            topics.push(core::Value{{"topic_id", std::to_string(700 + i)},
                                    {"forum_id", "7"},
                                    {"topic_title", core::Value::data("Topic " + std::to_string(i) + " of the garden")},
                                    {"topic_author_name", core::Value::data("gardener" + std::to_string(i))},
                                    {"short_content", core::Value::data("Preview of topic " + std::to_string(i))},
                                    {"last_reply_time", core::Value::date(dumptest::kRecordTime - i * 3600)},
                                    {"reply_number", i * 4},
                                    {"new_post", i == 2}});
        forum.answer("get_topic", core::Value{{"can_post", true}, {"topics", topics}, {"total_topic_num", 3}});
    }
};

TEST_F(ForumsStoredDumpTest, TopicList) {
    ASSERT_NE(open("ZBTopicsController", core::Value{{"forum_id", "7"}, {"forum_name", core::Value::data("Garden")}}),
              nullptr);
    EXPECT_TRUE(matchesStoredDump("forums/expected/topic_list.txt"));
}

}  // namespace
