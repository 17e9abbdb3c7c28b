// Closures that run after the call that made them — posted calls, delayed
// calls and timers — against the death of their owner, and the debug check
// that UI entry points run on the main thread.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/Clock.h"
#include "core/MainQueue.h"
#include "core/Worker.h"

using core::MainQueue;
using core::ManualClock;

namespace {

constexpr double kPatience = 10.0;

struct ManualQueue {
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(100.0);
    MainQueue queue;
    ManualQueue() { queue.setClock(clock); }
};

// An object whose pending call uses its raw `this`: run after its death it
// would read freed memory (a report under AddressSanitizer).
struct Screen : std::enable_shared_from_this<Screen> {
    std::vector<std::string> log;
    void note(const std::string& what) { log.push_back(what); }
};

// The three ways to hand a closure to the queue for later, each owned by `owner`.
struct Way {
    const char* name;
    std::function<bool(MainQueue&, std::function<void()>, std::weak_ptr<const void>)> schedule;
};

const std::vector<Way>& ways() {
    static const std::vector<Way> list = {
        {"post", [](MainQueue& q, std::function<void()> fn, std::weak_ptr<const void> owner) {
             return q.post(std::move(fn), std::move(owner));
         }},
        {"after", [](MainQueue& q, std::function<void()> fn, std::weak_ptr<const void> owner) {
             return bool(q.after(0.1, std::move(fn), std::move(owner)));
         }},
        {"every", [](MainQueue& q, std::function<void()> fn, std::weak_ptr<const void> owner) {
             return bool(q.every(0.1, std::move(fn), std::move(owner)));
         }},
    };
    return list;
}

void runFor(ManualQueue& m, double seconds) {
    m.queue.runOnce();
    m.clock->advance(seconds);
    m.queue.runOnce();
}

}  // namespace

TEST(Lifetime, AnOwnedCallRunsWhileItsOwnerLivesAndKeepsItAliveMeanwhile) {
    for (const Way& way : ways()) {
        SCOPED_TRACE(way.name);
        ManualQueue m;
        auto screen = std::make_shared<Screen>();
        std::weak_ptr<Screen> weak = screen;
        Screen* raw = screen.get();
        bool aliveDuringCall = false;
        ASSERT_TRUE(way.schedule(
            m.queue,
            [raw, weak, &aliveDuringCall, &screen] {
                // The last outside reference goes while the call runs: the
                // queue's own keeps the owner whole until the call returns.
                screen.reset();
                aliveDuringCall = !weak.expired();
                raw->note("ran");
            },
            screen));
        runFor(m, 0.15);
        EXPECT_TRUE(aliveDuringCall);
        EXPECT_TRUE(weak.expired());  // and it is let go afterwards
    }
}

TEST(Lifetime, AnOwnedCallNeverRunsOnceItsOwnerHasDied) {
    for (const Way& way : ways()) {
        SCOPED_TRACE(way.name);
        ManualQueue m;
        auto screen = std::make_shared<Screen>();
        Screen* raw = screen.get();
        auto captured = std::make_shared<int>(0);
        std::weak_ptr<int> capturedWatch = captured;
        int ran = 0;
        ASSERT_TRUE(way.schedule(
            m.queue,
            [raw, captured, &ran] {
                raw->note("too late");
                ++ran;
            },
            screen));
        captured.reset();
        screen.reset();
        runFor(m, 1.0);
        EXPECT_EQ(ran, 0);
        // The dropped closure let go of what it held.
        m.queue.runOnce();
        EXPECT_TRUE(capturedWatch.expired());
    }
}

TEST(Lifetime, AnOwnerAlreadyGoneRefusesThePost) {
    ManualQueue m;
    std::weak_ptr<Screen> gone;
    {
        auto screen = std::make_shared<Screen>();
        gone = screen;
    }
    auto captured = std::make_shared<int>(0);
    int ran = 0;
    EXPECT_FALSE(m.queue.post([captured, &ran] { ++ran; }, gone));
    EXPECT_EQ(captured.use_count(), 1);  // not kept by the queue
    // An owner that was never set is as good as gone.
    EXPECT_FALSE(m.queue.post([&ran] { ++ran; }, std::weak_ptr<const void>()));
    runFor(m, 1.0);
    EXPECT_EQ(ran, 0);
}

TEST(Lifetime, AWorkersAnswerIsDroppedWhenItsScreenDiesBeforeItRuns) {
    // The worker posts while the screen lives; the screen dies before the
    // main thread gets to the answer, which is then dropped unrun.
    // The worker owns the queue and the flags it writes, so a wait that times
    // out cannot leave it writing to this test's gone locals.
    struct Shared {
        MainQueue q;
        std::atomic<bool> posted{false};
        std::atomic<int> ran{0};
    };
    auto shared = std::make_shared<Shared>();
    auto screen = std::make_shared<Screen>();
    Screen* raw = screen.get();
    std::weak_ptr<Screen> weak = screen;
    ASSERT_TRUE(core::detach([shared, raw, weak] {
                    // The answer lives in the queue, inside `shared`: it may
                    // point at it without keeping it.
                    Shared* s = shared.get();
                    s->q.post(
                        [raw, s] {
                            raw->note("answer");
                            ++s->ran;
                        },
                        weak);
                    s->posted = true;
                }).ok());
    auto until = core::monotonicSeconds() + kPatience;
    while (!shared->posted.load() && core::monotonicSeconds() < until) std::this_thread::yield();
    ASSERT_TRUE(shared->posted.load());
    screen.reset();
    shared->q.runOnce();
    EXPECT_EQ(shared->ran.load(), 0);
}

TEST(Lifetime, AnUnownedPostRunsItsValuesAsBefore) {
    ManualQueue m;
    auto value = std::make_shared<std::string>("kept");
    std::string seen;
    EXPECT_TRUE(m.queue.postUnowned([value, &seen] { seen = *value; }));
    value.reset();
    m.queue.runOnce();
    EXPECT_EQ(seen, "kept");
}

#ifndef NDEBUG

namespace {

void uiEntryPoint() { ZB_ASSERT_MAIN_THREAD(); }

}  // namespace

TEST(MainThreadCheck, AbortsOffTheMainThreadWithAClearMessage) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    uiEntryPoint();  // the main thread passes
    EXPECT_DEATH(
        {
            std::thread t(uiEntryPoint);
            t.join();
        },
        "uiEntryPoint called off the main thread");
}

TEST(MainThreadCheck, AThreadThatAdoptsTheRolePasses) {
    bool ran = false;
    std::thread t([&] {
        MainQueue::adoptCurrentThreadAsMain();
        uiEntryPoint();
        ran = true;
    });
    t.join();
    MainQueue::adoptCurrentThreadAsMain();  // back to the test's thread
    EXPECT_TRUE(ran);
    EXPECT_TRUE(MainQueue::isMainThread());
}

#endif
