// Search results as the user sees them, compared with a stored view-tree dump
// (expected/; ZB_REBASELINE=1 re-makes it): a topic search of three results,
// one unread, answered in process.
#include <gtest/gtest.h>

#include "core/Settings.h"
#include "search/SearchScreens.h"
#include "stored_dump_support.h"

namespace {

// The base SetUp runs first, then the screens are registered and the answer for search_topic is
// put in place, so opening the result screen needs nothing beyond this fixture. The answer is
// built from fixed values and times counted back from kRecordTime, because the stored dump can
// match only if the screen shows the same rows on each run.
class SearchStoredDumpTest : public dumptest::StoredDumpTest {
protected:
    void SetUp() override {
        StoredDumpTest::SetUp();
        search::registerScreens();
        core::Settings::shared().set("newKLengthKey", core::Value(int64_t(20)));
        core::Value topics = core::Value::array();
        // For i = 1 this gives topic 801 in forum 11, one day before kRecordTime, with 2 replies
        // and new_post true. For i = 3 it gives topic 803 in forum 13, three days before, with 6
        // replies and new_post false.
        for (int i = 1; i <= 3; ++i)
            topics.push(core::Value{{"topic_id", std::to_string(800 + i)},
                                    {"forum_id", std::to_string(10 + i)},
                                    {"forum_name", core::Value::data("Board " + std::to_string(i))},
                                    {"topic_title", core::Value::data("Rain barrels, part " + std::to_string(i))},
                                    {"post_author_name", core::Value::data("grower" + std::to_string(i))},
                                    {"short_content", core::Value::data("Found in post " + std::to_string(i))},
                                    {"post_time", core::Value::date(dumptest::kRecordTime - i * 86400.0)},
                                    {"last_reply_time", core::Value::date(dumptest::kRecordTime - i * 86400.0)},
                                    {"reply_number", i * 2},
                                    {"new_post", i == 1}});
        forum.answer("search_topic", core::Value{{"topics", topics}, {"total_topic_num", 3}, {"search_id", "s1"}});
    }
};

TEST_F(SearchStoredDumpTest, TopicResults) {
    core::Value search = core::Value::dict();
    search.set("str", core::Value("rain"));
    search.set("type", core::Value(int64_t(0)));
    // Stops here if the screen does not open, since there would be no result screen to compare.
    ASSERT_NE(open("ZBNewSearchResultViewController", search), nullptr);
    EXPECT_TRUE(matchesStoredDump("search/expected/topic_results.txt"));
}

}  // namespace
