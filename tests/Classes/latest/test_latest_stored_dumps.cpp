// The latest topics screen as the user sees it, compared with a stored
// view-tree dump (expected/; ZB_REBASELINE=1 re-makes it), answered in process.
#include <gtest/gtest.h>

#include "latest/ZBLatestController.h"
#include "stored_dump_support.h"

namespace {

class LatestStoredDumpTest : public dumptest::StoredDumpTest {
protected:
    void SetUp() override {
        StoredDumpTest::SetUp();
        latest::registerScreens();
        core::Value topics = core::Value::array();
        for (int i = 1; i <= 3; ++i)
            topics.push(core::Value{{"topic_id", std::to_string(900 + i)},
                                    {"forum_id", std::to_string(i)},
                                    {"forum_name", core::Value::data("Forum " + std::to_string(i))},
                                    {"topic_title", core::Value::data("Latest topic " + std::to_string(i))},
                                    {"post_author_name", core::Value::data("writer" + std::to_string(i))},
                                    {"post_time", core::Value::date(dumptest::kRecordTime - i * 60)},
                                    {"reply_number", i * 3},
                                    {"new_post", i == 1}});
        forum.answer("get_latest_topic", core::Value{{"topics", topics}, {"total_topic_num", 3}, {"search_id", "s1"}});
        // The tab shown first: its rows, not the failure text.
        forum.answer("get_participated_topic",
                     core::Value{{"topics", topics}, {"total_topic_num", 3}, {"search_id", "s2"}});
    }
};

TEST_F(LatestStoredDumpTest, LatestList) {
    ASSERT_NE(open("ZBLatestController"), nullptr);
    EXPECT_TRUE(matchesStoredDump("latest/expected/latest_list.txt"));
}

}  // namespace
