// The shell's thread pushes that ask the forum first (a topic without its
// reply count, a post): against a recorded forum, in process on the manual
// clock. The forum is asked on a worker while the window goes on; the screen
// that asked shows "Loading Thread..." meanwhile; the page comes with the
// answer, only while its navigation stack lives.
#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "core/MainQueue.h"
#include "core/Notifications.h"
#include "core/Worker.h"
#include "recorded_forum.h"
#include "services/ShellState.h"
#include "shell/ForumPush.h"
#include "shell/Screens.h"
#include "shell_test_support.h"
#include "ui/NavigationController.h"

namespace {

class ThreadPushTest : public shelltest::AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        launch(true);
        ASSERT_NE(app->tabBarController(), nullptr);
        ShellState::setCurrentForum(forum.url(), "Recorded Forum", 1);
        forum.answer("get_thread", core::Value{{"total_post_num", 5},
                                               {"topic_title", core::Value::data("Asked")},
                                               {"forum_id", "3"},
                                               {"forum_name", core::Value::data("News")}});
        forum.answer("get_thread_by_post", core::Value{{"total_post_num", 12},
                                                       {"topic_title", core::Value::data("Around a post")},
                                                       {"topic_id", "88"},
                                                       {"forum_id", "4"}});
    }
    void TearDown() override {
        EXPECT_TRUE(core::waitForIdle(30));
        recorder.reset();
        AppFixture::TearDown();
    }
    ui::NavigationController& nav() { return *app->selectedNavigation(); }
    // The loading notices posted to `asking`, as "show <text>" and "hide".
    std::vector<core::Observation> watch(const ui::ViewController* asking) {
        std::vector<core::Observation> o;
        auto& center = core::NotificationCenter::shared();
        o.push_back(center.addObserver("ShowLabelWithText", asking, [this](const core::Notification& n) {
            notices.push_back("show " + n.userInfo["text"].stringValue());
        }));
        o.push_back(center.addObserver("HideActiveLabel", asking, [this](const core::Notification&) {
            notices.push_back("hide");
        }));
        return o;
    }

    recorded::RecordedForum forum;
    std::unique_ptr<shelltest::ScreenRecorder> recorder =
        std::make_unique<shelltest::ScreenRecorder>(std::vector<std::string>{"ZBPageController"});
    std::vector<std::string> notices;
};

TEST_F(ThreadPushTest, TheForumIsAskedOnAWorkerWhileTheAskingScreenSaysLoading) {
    forum.hold("get_thread");
    auto observations = watch(nav().topViewController());
    const size_t depth = nav().viewControllers().size();
    auto opened = std::make_shared<std::optional<bool>>();
    shell::pushThreadViewControllerWithDict(nav(), core::Value{{"topic_id", "77"}, {"post_id", "1"}}, 0, false, false,
                                            1, false, [opened](bool pushed) { *opened = pushed; });
    // The window goes on while the forum is asked: timers fire, nothing is pushed.
    bool fired = false;
    core::ScopedTimer timer = core::MainQueue::shared().after(0.1, [&fired] { fired = true; });
    ASSERT_TRUE(forum.waitForCalls("get_thread"));
    screen->advance(0.3);
    EXPECT_TRUE(fired);
    EXPECT_EQ(forum.methods(), std::vector<std::string>{"get_thread"});
    EXPECT_EQ(notices, std::vector<std::string>{"show Loading Thread..."});
    EXPECT_EQ(nav().viewControllers().size(), depth);
    EXPECT_FALSE(opened->has_value());
    // Another thread push on the same stack meanwhile opens nothing.
    EXPECT_FALSE(shell::pushThreadViewControllerWithPostID(nav(), 5, false, false));

    forum.release("get_thread");
    ASSERT_TRUE(core::waitForIdle(15));
    screen->advance(0.5);
    ASSERT_TRUE(opened->has_value());
    EXPECT_TRUE(**opened);
    ASSERT_EQ(nav().viewControllers().size(), depth + 1);
    const core::Value args = recorder->lastArgs("ZBPageController");
    EXPECT_EQ(args["number"].integerValue(), 4);
    EXPECT_EQ(args["landingBehavior"].integerValue(), 1);
    EXPECT_EQ(args["topicID"].stringValue(), "77");
    EXPECT_EQ(args["topicTitle"].stringValue(), "Asked");
    EXPECT_EQ(args["forumName"].stringValue(), "News");
    EXPECT_EQ(notices, (std::vector<std::string>{"show Loading Thread...", "hide"}));

    // The stack is free again: a push around a post asks get_thread_by_post.
    notices.clear();
    forum.clearLog();
    nav().popViewController(false);
    screen->advance(0.5);
    ASSERT_TRUE(shell::pushThreadViewControllerWithPostID(nav(), 1234, true, false));
    ASSERT_TRUE(core::waitForIdle(15));
    screen->advance(0.5);
    EXPECT_EQ(forum.methods(), std::vector<std::string>{"get_thread_by_post"});
    EXPECT_EQ(recorder->lastArgs("ZBPageController")["number"].integerValue(), 11);
    EXPECT_EQ(recorder->lastArgs("ZBPageController")["postIDForByPost"].stringValue(), "1234");
}

TEST_F(ThreadPushTest, AFailedCallStillOpensATopicButNotAPost) {
    forum.set("get_thread", recorded::Answer::faultOf(4, "The topic does not exist."));
    forum.set("get_thread_by_post", recorded::Answer::faultOf(4, "The post does not exist."));
    const size_t depth = nav().viewControllers().size();
    auto post = std::make_shared<std::optional<bool>>();
    ASSERT_TRUE(shell::pushThreadViewControllerWithPostID(nav(), 9, false, false, false,
                                                          [post](bool pushed) { *post = pushed; }));
    ASSERT_TRUE(core::waitForIdle(15));
    screen->advance(0.5);
    ASSERT_TRUE(post->has_value());
    EXPECT_FALSE(**post);
    EXPECT_EQ(nav().viewControllers().size(), depth);

    auto topic = std::make_shared<std::optional<bool>>();
    shell::pushThreadViewControllerWithDict(nav(), core::Value{{"topic_id", "5"}, {"topic_title", core::Value::data("Own")}},
                                            0, false, false, 0, false, [topic](bool pushed) { *topic = pushed; });
    ASSERT_TRUE(core::waitForIdle(15));
    screen->advance(0.5);
    ASSERT_TRUE(topic->has_value());
    EXPECT_TRUE(**topic);
    EXPECT_EQ(recorder->lastArgs("ZBPageController")["number"].integerValue(), 0);
    EXPECT_EQ(recorder->lastArgs("ZBPageController")["topicTitle"].stringValue(), "Own");
}

TEST_F(ThreadPushTest, AStackGoneBeforeTheAnswerGetsNothing) {
    forum.hold("get_thread");
    auto root = std::make_shared<shell::NamedScreen>("Root", "Root");
    auto other = std::make_shared<ui::NavigationController>(root);
    std::weak_ptr<ui::NavigationController> watch = other;
    auto opened = std::make_shared<std::optional<bool>>();
    shell::pushThreadViewControllerWithDict(*other, core::Value{{"topic_id", "77"}}, 0, false, false, 1, false,
                                            [opened](bool pushed) { *opened = pushed; });
    other.reset();
    root.reset();
    EXPECT_TRUE(watch.expired());  // the worker holds neither the stack nor its screens
    forum.release("get_thread");
    ASSERT_TRUE(core::waitForIdle(15));
    screen->advance(0.5);
    EXPECT_FALSE(opened->has_value());
    EXPECT_TRUE(recorder->made().empty());
}

}  // namespace
