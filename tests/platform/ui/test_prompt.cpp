/*
 * Checks the calls that ask the user for a text and return only once the alert is answered. While
 * they wait they run a nested loop of the main queue, so a test has to post its answer before it
 * asks; the posted closure then runs inside that loop and finds the alert up. Button 1 is OK and
 * returns the text, button 0 is Cancel and returns nothing. The last tests cover timers during the
 * wait, a question from another thread and an alert that is removed unanswered.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "CtlTestUtil.h"
#include "core/MainQueue.h"
#include "ui/AlertTextField.h"
#include "ui/AlertView.h"
#include "ui/Prompt.h"

using namespace ui;

namespace {

class PromptTest : public ctltest::CtlTest {
protected:
    // Answers the prompt from inside its nested loop, once it is up.
    void answerWhenUp(int index, std::optional<std::string> text = std::nullopt, std::string typed = {}) {
        auto* w = &window();
        core::MainQueue::shared().post([w, index, text, typed] {
            AlertView* a = topAlertView(*w);
            // A failed assert leaves just this closure, not the test that posted it.
            ASSERT_NE(a, nullptr);
            // Typed text goes in as keyboard input and adds to what the field holds, "Hello"
            // becoming "Hello there". It must come before the answer, which closes the alert.
            if (!typed.empty()) w->handleText(typed);
            answerTopAlert(*w, index, text);
        }, screen->windowPtr());
    }
};

}  // namespace

TEST_F(PromptTest, OkAnswersTheText) {
    answerWhenUp(1, std::nullopt, " there");
    auto answer = askText("Move to", "Hello", "Title");
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(*answer, "Hello there");
    // The nested loop has been left again.
    EXPECT_EQ(core::MainQueue::shared().loopDepth(), 0);
}

TEST_F(PromptTest, CancelAnswersNothingEvenWithText) {
    answerWhenUp(0, std::string("typed"));
    EXPECT_FALSE(askPassword("Protected Forum", "Password").has_value());
}

TEST_F(PromptTest, OkOnAnEmptyFieldAnswersAnEmptyText) {
    answerWhenUp(1);
    auto answer = askText("Reason");
    // An empty text and no answer are different results: OK on an empty field gives "", Cancel
    // gives nullopt.
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(*answer, "");
}

TEST_F(PromptTest, PasswordFieldIsSecureAndStartsEmpty) {
    auto* w = &window();
    // Both start with values that fail the checks below, in case the closure never looks at the
    // field.
    bool secure = false;
    std::string start = "unset";
    core::MainQueue::shared().post([&, w] {
        AlertView* a = topAlertView(*w);
        ASSERT_NE(a, nullptr);
        secure = a->textFieldAtIndex(0)->isSecureTextEntry();
        start = a->textFieldAtIndex(0)->text();
        answerTopAlert(*w, 1, std::string("s3cret"));
    }, screen->windowPtr());
    auto answer = askPassword("Protected Forum", "Password");
    EXPECT_TRUE(secure);
    EXPECT_EQ(start, "");
    EXPECT_EQ(answer, std::optional<std::string>("s3cret"));
}

TEST_F(PromptTest, TimersKeepFiringWhileThePromptWaits) {
    int fired = 0;
    core::Timer t = core::MainQueue::shared().after(1.0, [&] { ++fired; });
    // Inside the nested loop: time passes (the timer fires), then the answer comes.
    core::MainQueue::shared().post([&] {
        screen->advance(2.0);
        // Checked before the answer is given, so the timer fired during the wait and not after it.
        EXPECT_EQ(fired, 1);
        answerTopAlert(window(), 1, std::string("later"));
    }, screen->windowPtr());
    auto answer = askText("Wait");
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(answer, std::optional<std::string>("later"));
    settle();
    EXPECT_EQ(topAlertView(window()), nullptr);
}

TEST_F(PromptTest, WorkerThreadGetsTheAnswerThroughTheMainQueue) {
    std::atomic<bool> done{false};
    std::optional<std::string> answer;
    // Answer the alert as soon as a turn of the main queue finds it up.
    auto* w = &window();
    core::TurnObserver watcher = core::MainQueue::shared().addTurnObserver([w] {
        if (topAlertView(*w)) answerTopAlert(*w, 1, std::string("from worker"));
    });
    // The worker blocks in askText while this thread keeps the main queue turning, which is what
    // lets the alert appear and the watcher answer it.
    std::thread worker([&] {
        answer = askText("Worker question");
        done = true;
    });
    bool finished = core::MainQueue::shared().runUntil([&] { return done.load(); }, 10.0);
    // The worker writes answer, so it is read only after the join; the atomic flag just ends the
    // wait.
    worker.join();
    EXPECT_TRUE(finished);
    EXPECT_EQ(answer, std::optional<std::string>("from worker"));
}

TEST_F(PromptTest, AlertTakenAwayEndsThePrompt) {
    core::MainQueue::shared().post([&] {
        AlertView* a = topAlertView(window());
        ASSERT_NE(a, nullptr);
        a->removeFromSuperview();
    }, screen->windowPtr());
    // Removing the alert without pressing a button counts as no answer and must still end the
    // nested loop.
    EXPECT_FALSE(askText("Gone").has_value());
}
