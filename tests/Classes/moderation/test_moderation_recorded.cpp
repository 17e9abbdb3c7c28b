// Moderation actions against a recorded forum, in process on the manual
// clock: the acting screen hears the result through its completion as well
// as the result notification; a screen left while the action runs gets
// neither, and dies on the main thread.
#include <gtest/gtest.h>

#include <algorithm>

#include "moderation/ZBModeration.h"
#include "moderation_test_support.h"
#include "recorded_screens_support.h"

namespace {

using moderation::ZBModeration;

class RecordedModerationTest : public recordedtest::RecordedScreensTest {
protected:
    void SetUp() override {
        RecordedScreensTest::SetUp();
        host = std::make_shared<shell::NamedScreen>("Host", "Host");
        show(host);
        moderation = ZBModeration::initWithViewController(host);
        moderation->setCompletion([this](const std::string& name, const moderation::ZBModerationResult& r) {
            heard.push_back(name + (r.result ? " yes " : " no ") + r.key);
        });
    }
    void TearDown() override {
        moderation.reset();
        host.reset();
        RecordedScreensTest::TearDown();
    }

    std::shared_ptr<shell::NamedScreen> host;
    std::shared_ptr<ZBModeration> moderation;
    std::vector<std::string> heard;
};

TEST_F(RecordedModerationTest, TheActingScreenHearsTheResultAfterTheNotification) {
    modtest::ResultLog log;
    forum.answer("m_close_topic", core::Value{{"result", true}});
    forum.answer("m_stick_topic", core::Value{{"result", false}, {"result_text", core::Value::data("No.")}});
    moderation->closeTopicShowActivity("31", false);
    moderation->stickTopicShowActivity("32", false);
    ASSERT_TRUE(settled());
    std::vector<std::string> methods = forum.methods();
    std::sort(methods.begin(), methods.end());  // the two calls run at once
    EXPECT_EQ(methods, (std::vector<std::string>{"m_close_topic", "m_stick_topic"}));
    EXPECT_EQ(heard.size(), 2u);
    EXPECT_NE(std::find(heard.begin(), heard.end(), std::string(moderation::kCloseTopicFinished) + " yes 31"),
              heard.end());
    EXPECT_NE(std::find(heard.begin(), heard.end(), std::string(moderation::kStickTopicFinished) + " no 32"),
              heard.end());
    ASSERT_EQ(log.size(), 2u);
    for (const auto& p : log.all()) {
        EXPECT_EQ(p.screen, static_cast<const void*>(host.get()));
        EXPECT_TRUE(p.onMainThread);
    }
}

TEST_F(RecordedModerationTest, AScreenLeftWhileItsActionRunsHearsNothingAndDiesOnTheMainThread) {
    modtest::ResultLog log;
    forum.answer("m_close_topic", core::Value{{"result", true}});
    forum.hold("m_close_topic");
    moderation->closeTopicShowActivity("31", true);
    ASSERT_TRUE(forum.waitForCalls("m_close_topic"));
    // The user leaves: the stack and the test let the screen go.
    std::weak_ptr<shell::NamedScreen> watch = host;
    nav()->popViewController(false);
    host.reset();
    screen->advance(0.2);
    EXPECT_TRUE(watch.expired());  // gone here, on the main thread: the worker never held it
    forum.release("m_close_topic");
    ASSERT_TRUE(settled());
    EXPECT_TRUE(heard.empty());
    EXPECT_EQ(log.size(), 0u);
}

}  // namespace
