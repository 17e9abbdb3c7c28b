// The thread page as the user sees it, compared with a stored view-tree dump
// (expected/; ZB_REBASELINE=1 re-makes it): a topic of two posts opened the
// way a topic row opens it, answered in process.
#include <gtest/gtest.h>

#include "shell/ForumPush.h"
#include "stored_dump_support.h"
#include "thread/ZBPageController.h"

namespace {

// Opens a topic of two posts through the shell and compares the view tree of its page with a
// stored dump. SetUp registers the screens and stores the get_thread answer built from post();
// both must be in place before the test pushes the page. The test then waits for the push, lets
// the new screen settle and takes the dump. Every post value is fixed or derived from its index,
// so the data is equal on each run: index 1 gives post id 8001, author id 41 and a time 600 after
// kRecordTime.
core::Value post(int i, const std::string& author, const std::string& text) {
    return core::Value{{"post_id", std::to_string(8000 + i)},
                       {"post_title", core::Value::data("")},
                       {"post_content", core::Value::data(text)},
                       {"post_author_name", core::Value::data(author)},
                       {"post_author_id", std::to_string(40 + i)},
                       {"post_time", core::Value::date(dumptest::kRecordTime + i * 600)},
                       {"is_online", false}};
}

class ThreadStoredDumpTest : public dumptest::StoredDumpTest {
protected:
    void SetUp() override {
        StoredDumpTest::SetUp();
        threadpage::registerScreens();
        core::Value posts = core::Value::array();
        posts.push(post(0, "hana", "Welcome to the garden.\nThe roses open this week."));
        posts.push(post(1, "lin", "[quote=\"hana\"]The roses open this week.[/quote]\nI will bring the shears."));
        forum.answer("get_thread", core::Value{{"total_post_num", 2},
                                               {"topic_title", core::Value::data("Roses")},
                                               {"topic_id", "77"},
                                               {"forum_id", "7"},
                                               {"forum_name", core::Value::data("Garden")},
                                               {"posts", posts}});
    }
};

TEST_F(ThreadStoredDumpTest, ThreadPage) {
    // Taken before the push, so that the wait ends only when the stack has really grown and
    // topViewController is the new page.
    const size_t depth = nav().viewControllers().size();
    shell::pushThreadViewControllerWithDict(
        nav(), core::Value{{"topic_id", "77"}, {"topic_title", core::Value::data("Roses")}, {"reply_number", 1}}, 0,
        false, false, 1);
    ASSERT_TRUE(waitUntil([&] { return nav().viewControllers().size() > depth; })) << screen->window().dumpTree();
    ASSERT_TRUE(settled(*nav().topViewController()));
    EXPECT_TRUE(matchesStoredDump("thread/expected/thread_page.txt"));
}

}  // namespace
