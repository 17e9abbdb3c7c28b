// A hostile forum's thread pages: well-formed answers whose landing
// positions, counts, ids, texts and dates no honest forum sends, each opened
// as a reader opens a topic and read back from the page's view tree.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Worker.h"
#include "shell/ActivityLabel.h"
#include "shell/ForumPush.h"
#include "shell/Screens.h"
#include "shell/ZBTableView.h"
#include "shell_test_support.h"
#include "thread/ThreadLoading.h"
#include "thread/ZBPageController.h"
#include "threads_forum_fixture.h"
#include "ui/NavigationController.h"
#include "ui/TabBar.h"
#include "ui/Window.h"

using threadpage::ZBPageController;

namespace {

class HostileThreadTest : public threadtest::ThreadsForumTest {
protected:
    bool settled(ZBPageController& p) {
        return waitUntil([&] {
            return p.isLoaded() && !p.isLoading() && p.view()->viewWithTag(shell::kActivityLabelViewTag) == nullptr &&
                   core::liveWorkers() == 0;
        });
    }

    // Opens a topic as a pushed notification opens it: logged in again,
    // loaded from the member's first unread post (`post` empty) or around
    // `post`; the page once settled.
    std::shared_ptr<ZBPageController> openPushed(const std::string& topic, const std::string& post) {
        shell::ThreadPageArgs a;
        a.topicID = topic;
        a.topicTitle = "Topic " + topic;
        a.pType = post.empty() ? threadpage::kLoadFirstUnread : threadpage::kLoadAroundPost;
        a.postIDForByPost = post;
        a.isNotification = true;
        auto page = std::dynamic_pointer_cast<ZBPageController>(shell::threadPageScreen(a));
        if (!page) return page;
        show(page);
        EXPECT_TRUE(settled(*page)) << screen->window().dumpTree();
        return page;
    }

    // Opens a topic's page as the topic list does for its first page.
    std::shared_ptr<ZBPageController> openTopic(const std::string& id) {
        shell::ThreadPageArgs a;
        a.topicID = id;
        a.number = 3;
        a.landingBehavior = 1;
        a.topicTitle = "Topic " + id;
        auto page = std::dynamic_pointer_cast<ZBPageController>(shell::threadPageScreen(a));
        if (!page) return page;
        show(page);
        EXPECT_TRUE(settled(*page)) << screen->window().dumpTree();
        return page;
    }

    void leave() {
        nav()->popToRootViewController(false);
        screen->advance(0.5);
        ASSERT_TRUE(core::waitForIdle(30));
    }
};

}  // namespace

// A landing position no topic of the answer's size has: past its posts (as
// a number or as text) it lands on the topic's last page, below 1 on the
// first; the strip and the post numbers never name a page the topic lacks.
TEST_F(HostileThreadTest, ALandingPositionPastTheTopicOpensItsLastPage) {
    loginAs("reader", "reader-pw");
    struct Case {
        const char* what;
        const char* method;
        const char* post;      // the post the page is opened around ("" first unread)
        const char* position;  // as JSON
        const char* total;     // as JSON
        int64_t page;
        const char* firstNumber;
    };
    const Case cases[] = {
        {"first unread far past the end", "get_thread_by_unread", "", "5000", "44", 3, "#41"},
        {"first unread at the largest count, as text", "get_thread_by_unread", "", R"("2147483647")", "44", 3, "#41"},
        {"first unread below the first post", "get_thread_by_unread", "", "-5", "44", 1, "#1"},
        {"around a post past the end, the total as text", "get_thread_by_post", "3040002", "5000", R"("44")", 3,
         "#41"},
        {"in range", "get_thread_by_unread", "", "23", "44", 2, "#21"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(control(std::string(R"({"method":")") + c.method + R"(","answer":{"total_post_num":)" + c.total +
                            R"(,"position":)" + c.position + R"(,"posts":[
            {"post_id":"3040001","post_author_name":{"$b64":"ann"},"post_content":{"$b64":"First of the page."}},
            {"post_id":"3040002","post_author_name":{"$b64":"bob"},"post_content":{"$b64":"Second of the page."}}]}})"));
        // Each case a topic of its own: nothing of the one before is kept for it.
        auto page = openPushed(std::to_string(9001 + (&c - cases)), c.post);
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->curPageNum(), c.page);
        ASSERT_NE(page->strip(), nullptr);
        ASSERT_NE(page->strip()->selectedTabItem(), nullptr);
        EXPECT_EQ(page->strip()->selectedTabItem()->title(), " " + std::to_string(c.page) + " ");
        const std::string shown = ui::dumpViewTree(*page->view());
        EXPECT_NE(shown.find("\"" + std::string(c.firstNumber) + "\""), std::string::npos) << shown;
        EXPECT_NE(shown.find("First of the page."), std::string::npos) << shown;
        leave();
        ASSERT_TRUE(control(R"({"action":"clear_queue"})"));
    }
}

// Posts no honest forum sends, on a page of a topic whose id holds "../":
// names and bodies that are not UTF-8 (a lone continuation byte, an overlong
// form, a surrogate, a NUL inside), the same post id twice, a body of
// closing tags alone, dates of 1900 and 2999 or of the wrong kind, a total
// of 0 beside three posts. Each post has its row with what could be read.
TEST_F(HostileThreadTest, HostilePostsShowWhatCouldBeRead) {
    ASSERT_TRUE(control(R"({"method":"get_thread","answer":{"total_post_num":0,"posts":[
        {"post_id":"1","post_author_name":{"$hex":"80616263"},"post_content":{"$hex":"6f6e65c0af2000f0"},
         "post_time":{"$date":"1900-01-01T00:00:00Z"}},
        {"post_id":"1","post_author_name":{"$hex":"eda080787878"},"post_content":{"$b64":"[/quote][/quote][/list] Closed."},
         "post_time":{"$date":"2999-01-01T00:00:00Z"}},
        {"post_id":"../x","post_author_name":{"$hex":"6e756c00696e"},"post_content":{"$b64":"Third post."},
         "post_time":"yesterday"}]}})"));
    auto page = openTopic("../../etc");
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->posts().size(), 3u);
    const std::string shown = ui::dumpViewTree(*page->view());
    for (const char* text : {"\"Topic ../../etc\"", "\"#1\"", "\"#2\"", "\"#3\"", "Sorry, content not available.",
                             "[/quote][/quote][/list] Closed.", "Third post.", "\"Jan 1, 1900 12:00 AM\"",
                             "\"Jan 1, 2999 12:00 AM\""})
        EXPECT_NE(shown.find(text), std::string::npos) << text << "\n" << shown;
}
