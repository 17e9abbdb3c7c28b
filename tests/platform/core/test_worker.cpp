// The worker road: work on a worker, its answer on the main thread while the
// owner lives, the owner never held by the worker, and the live count that
// waitForIdle waits on.
#include <gtest/gtest.h>

#include <signal.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

#include "core/MainQueue.h"
#include "core/SignalStack.h"
#include "core/Worker.h"
#include "support/Door.h"

namespace {

constexpr double kPatience = 10.0;  // seconds a test waits before it fails

using testsupport::Door;

struct Base : std::enable_shared_from_this<Base> {
    virtual ~Base() = default;
};

// An owner that notes where it died and what it was given.
struct Screen : Base {
    std::shared_ptr<std::atomic<bool>> diedOnMain;
    std::thread::id appliedOn;
    std::string answer;
    int applied = 0;
    explicit Screen(std::shared_ptr<std::atomic<bool>> flag) : diedOnMain(std::move(flag)) {}
    ~Screen() override { diedOnMain->store(core::MainQueue::isMainThread()); }
};

class WorkerRoad : public ::testing::Test {
protected:
    void TearDown() override { ASSERT_TRUE(core::waitForIdle(kPatience)); }
    std::shared_ptr<std::atomic<bool>> diedOnMain = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace

TEST_F(WorkerRoad, TheAnswerIsAppliedOnTheMainThreadWhileTheOwnerLives) {
    auto screen = std::make_shared<Screen>(diedOnMain);
    std::atomic<bool> workedOffMain{false};
    ASSERT_TRUE(core::runInBackground(
                    core::weakOwner(*screen),
                    [&workedOffMain] {
                        workedOffMain = !core::MainQueue::isMainThread();
                        return std::string("topics");
                    },
                    [](Screen& s, std::string answer) {
                        s.appliedOn = std::this_thread::get_id();
                        s.answer = std::move(answer);
                        ++s.applied;
                    },
                    "test")
                    .ok());
    ASSERT_TRUE(core::waitForIdle(kPatience));
    EXPECT_TRUE(workedOffMain);
    EXPECT_EQ(screen->applied, 1);
    EXPECT_EQ(screen->answer, "topics");
    EXPECT_EQ(screen->appliedOn, std::this_thread::get_id());
    EXPECT_EQ(core::liveWorkers(), 0);
}

TEST_F(WorkerRoad, AWorkerCountsAsLiveUntilItsAnswerIsApplied) {
    auto screen = std::make_shared<Screen>(diedOnMain);
    auto door = std::make_shared<Door>();
    std::atomic<bool> worked{false};
    ASSERT_TRUE(core::runInBackground(
                    core::weakOwner(*screen),
                    [door, &worked] {
                        door->pass();
                        worked = true;
                    },
                    [](Screen& s) { ++s.applied; })
                    .ok());
    EXPECT_EQ(core::liveWorkers(), 1);
    door->open();
    // The work ends on the worker; the worker stays live until the main
    // thread has applied its answer.
    while (!worked) std::this_thread::yield();
    EXPECT_EQ(core::liveWorkers(), 1);
    ASSERT_TRUE(core::waitForIdle(kPatience));
    EXPECT_EQ(screen->applied, 1);
}

TEST_F(WorkerRoad, AScreenLeftWhileItsWorkRunsDiesOnTheMainThreadAndGetsNothing) {
    auto screen = std::make_shared<Screen>(diedOnMain);
    auto door = std::make_shared<Door>();
    std::atomic<int> applied{0};
    ASSERT_TRUE(core::runInBackground(
                    core::weakOwner(*screen), [door] { door->pass(); return 1; },
                    [&applied](Screen&, int) { ++applied; })
                    .ok());
    // The user leaves: the last reference goes while the work runs.
    std::weak_ptr<Screen> watch = screen;
    screen.reset();
    EXPECT_TRUE(watch.expired());
    EXPECT_TRUE(diedOnMain->load());
    door->open();
    ASSERT_TRUE(core::waitForIdle(kPatience));
    EXPECT_EQ(applied.load(), 0);
}

TEST_F(WorkerRoad, AnOwnerGoneBeforeTheAnswerArrivesIsSkipped) {
    auto screen = std::make_shared<Screen>(diedOnMain);
    std::atomic<bool> worked{false};
    int applied = 0;
    ASSERT_TRUE(core::runInBackground(
                    core::weakOwner(*screen), [&worked] { worked = true; }, [&applied](Screen&) { ++applied; })
                    .ok());
    // The answer is posted but not yet applied when the owner goes.
    while (!worked) std::this_thread::yield();
    screen.reset();
    ASSERT_TRUE(core::waitForIdle(kPatience));
    EXPECT_EQ(applied, 0);
    EXPECT_EQ(core::liveWorkers(), 0);
}

TEST_F(WorkerRoad, TheOwnerIsTypedAsTheObjectEvenWhenTheBaseSharesItself) {
    auto screen = std::make_shared<Screen>(diedOnMain);
    std::weak_ptr<Screen> weak = core::weakOwner(*screen);
    ASSERT_FALSE(weak.expired());
    EXPECT_EQ(weak.lock().get(), screen.get());
    EXPECT_EQ(screen.use_count(), 1);  // the owner is not kept
    // An object that no shared_ptr owns has no owner to give.
    Screen unowned(diedOnMain);
    EXPECT_TRUE(core::weakOwner(unowned).expired());
}

TEST_F(WorkerRoad, WaitForIdleOffTheMainThreadBlocksUntilTheWorkersEnd) {
    auto door = std::make_shared<Door>();
    std::atomic<bool> ran{false};
    ASSERT_TRUE(core::runInBackground([door, &ran] {
                    door->pass();
                    ran = true;
                }).ok());
    std::atomic<bool> idle{false};
    std::atomic<bool> waited{false};
    std::thread waiter([&] {
        idle = core::waitForIdle(kPatience);
        waited = true;
    });
    door->open();
    // The main thread runs its queue meanwhile: what a worker posted runs
    // there before the worker counts as ended.
    ASSERT_TRUE(core::MainQueue::shared().runUntil([&] { return waited.load(); }, kPatience));
    waiter.join();
    EXPECT_TRUE(idle);
    EXPECT_TRUE(ran);
    // With a worker that never ends, the wait gives up after its time.
    auto shut = std::make_shared<Door>();
    ASSERT_TRUE(core::runInBackground([shut] { shut->pass(); }).ok());
    std::thread shortWaiter([&] { idle = core::waitForIdle(0.05); });
    shortWaiter.join();
    EXPECT_FALSE(idle);
    shut->open();
}

TEST_F(WorkerRoad, WhatAWorkerPostsRunsBeforeItCountsAsEnded) {
    int posted = 0;
    ASSERT_TRUE(core::runInBackground([&posted] {
                    core::MainQueue::shared().postUnowned([&posted] { ++posted; });
                }).ok());
    ASSERT_TRUE(core::waitForIdle(kPatience));
    EXPECT_EQ(posted, 1);
}

TEST_F(WorkerRoad, AWorkerThatThrowsIsLoggedAndLeavesTheCount) {
    auto screen = std::make_shared<Screen>(diedOnMain);
    int applied = 0;
    ASSERT_TRUE(core::runInBackground(
                    core::weakOwner(*screen), []() -> int { throw std::runtime_error("broken answer"); },
                    [&applied](Screen&, int) { ++applied; }, "throws")
                    .ok());
    ASSERT_TRUE(core::waitForIdle(kPatience));
    EXPECT_EQ(applied, 0);
}

// ---- the crash handler's stack on workers ---------------------------------------

// A worker runs with an alternate signal stack of its own, so that a crash
// handler installed with SA_ONSTACK can still run after a stack overflow
// there; the stack that was in place before comes back when the body ends.
TEST(WorkerSignalStack, AWorkerHasItsOwnAlternateStackForItsLife) {
    struct Seen {
        bool set = false;
        size_t size = 0;
        void* where = nullptr;
    };
    auto seen = std::make_shared<Seen>();
    auto done = std::make_shared<Door>();
    ASSERT_TRUE(core::detach([seen, done] {
                    stack_t current{};
                    if (::sigaltstack(nullptr, &current) == 0) {
                        seen->set = !(current.ss_flags & SS_DISABLE);
                        seen->size = current.ss_size;
                        seen->where = current.ss_sp;
                    }
                    done->open();
                }).ok());
    done->pass();
    EXPECT_TRUE(seen->set);
    EXPECT_EQ(seen->size, core::ThreadSignalStack::kBytes);

    // On a thread of its own: the object's stack while it lives, the earlier
    // one (none here) after.
    std::thread([] {
        stack_t off{};
        off.ss_flags = SS_DISABLE;
        ASSERT_EQ(::sigaltstack(&off, nullptr), 0);
        {
            core::ThreadSignalStack stack;
            EXPECT_TRUE(stack.active());
            stack_t current{};
            ASSERT_EQ(::sigaltstack(nullptr, &current), 0);
            EXPECT_EQ(current.ss_size, core::ThreadSignalStack::kBytes);
        }
        stack_t after{};
        ASSERT_EQ(::sigaltstack(nullptr, &after), 0);
        EXPECT_TRUE(after.ss_flags & SS_DISABLE);
    }).join();
}
