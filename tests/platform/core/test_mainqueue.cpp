/*
 * Exercises the main-thread queue with its timers, stop flags and pluggable waiter, then the
 * helpers that start workers and hand work back. Tests of exact timing use ManualQueue, where time
 * moves only when the test advances the clock; the others drive a real queue with run, runUntil or
 * runUntilStopped. Closures here often capture locals by reference, which holds because the
 * threads that run or post them are joined before the test ends. Detached workers cannot be
 * joined, so they own a share of what they write.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/Clock.h"
#include "core/MainQueue.h"
#include "core/Notifications.h"
#include "core/Worker.h"

using core::MainQueue;
using core::ManualClock;
using core::ScopedTimer;
using core::StopFlag;
using core::Timer;

namespace {

// An upper bound, not a delay: runUntil returns as soon as its condition holds.
constexpr double kPatience = 10.0;  // seconds a test waits before it fails

// The clock starts at 100.0, so tests that record times subtract 100.0 to get offsets. Advancing
// the clock fires the timers that fall due before advance returns, which is why tests check
// results right after it without running a turn.
struct ManualQueue {
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(100.0);
    MainQueue queue;
    ManualQueue() { queue.setClock(clock); }
};

}  // namespace

TEST(MainQueue, PostRunsInOrderOnTheMainThread) {
    MainQueue q;
    ASSERT_TRUE(MainQueue::isMainThread());
    std::vector<int> order;
    std::atomic<bool> offMain{false};
    std::thread worker([&] {
        offMain = !MainQueue::isMainThread();
        for (int i = 0; i < 5; ++i) q.postUnowned([&order, i] { order.push_back(i); });
    });
    // Joined before any turn runs, so the empty list below shows that posting only queues. The
    // pushes then happen on this thread inside runUntil, and order needs no lock.
    worker.join();
    EXPECT_TRUE(offMain);
    EXPECT_TRUE(order.empty());
    EXPECT_TRUE(q.runUntil([&] { return order.size() == 5; }, kPatience));
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST(MainQueue, PostAndWaitRunsInlineOnMainAndBlocksElsewhere) {
    MainQueue q;
    bool inlineRan = false;
    // The calling thread is the one that would run the closure, so waiting for a turn here would
    // block for good; the closure runs on the spot instead.
    EXPECT_TRUE(q.postAndWait([&] { inlineRan = true; }));
    EXPECT_TRUE(inlineRan);  // no turn needed

    std::atomic<bool> workerDone{false};
    std::thread::id ranOn;
    bool ranBeforeReturn = false;
    std::thread worker([&] {
        bool ran = false;
        EXPECT_TRUE(q.postAndWait([&] {
            ranOn = std::this_thread::get_id();
            ran = true;
        }));
        // Read straight after the wait returns: it is true only if the closure had finished by
        // then, not merely been queued.
        ranBeforeReturn = ran;
        workerDone = true;
    });
    // The loop must run before the join. The worker is blocked until a turn here runs its closure,
    // so joining first would leave both threads waiting.
    EXPECT_TRUE(q.runUntil([&] { return workerDone.load(); }, kPatience));
    worker.join();
    EXPECT_TRUE(ranBeforeReturn);
    EXPECT_EQ(ranOn, std::this_thread::get_id());
}

TEST(MainQueue, NestedLoopStillFiresTimersAndWorkersPostAndWait) {
    MainQueue q;
    StopFlag prompt;
    bool timerFired = false;
    bool workerGotAnswer = false;
    bool notified = false;
    bool nestedReturned = false;
    int depthInside = 0;
    core::NotificationCenter center;
    core::Observation obs = center.addObserver("Ping", nullptr, [&](const core::Notification&) { notified = true; });
    std::thread worker;

    // The timer, the worker's answer and the notification may come in different orders; whichever
    // check finds the three flags set ends the prompt.
    auto maybeStop = [&] {
        if (timerFired && workerGotAnswer && notified) prompt.stop();
    };
    // The prompt: a closure that blocks in a nested loop until its flag stops.
    q.postUnowned([&] {
        q.after(0.02, [&] {
            timerFired = true;
            depthInside = q.loopDepth();
            maybeStop();
        });
        worker = std::thread([&] {
            // The notification is posted from inside the waited-for closure, so its observer runs
            // on the main thread and notified is not shared between threads.
            bool ok = q.postAndWait([&] { center.post("Ping"); });
            // ok is copied because it is a local of the worker, which may have ended by the time
            // this closure runs. The result is posted back so that the main thread writes
            // workerGotAnswer.
            q.postUnowned([&, ok] {
                workerGotAnswer = ok;
                maybeStop();
            });
        });
        // This blocks inside a closure the outer loop is still running. The timer and the worker's
        // closures can therefore run only if the nested loop serves them.
        q.runUntilStopped(prompt);
        nestedReturned = true;
        q.stop();
    });
    // run() has no time limit, so this timer asks the loop to stop if the expected events do not
    // come.
    Timer watchdog = q.after(kPatience, [&] { q.stop(); });
    q.run();
    watchdog.cancel();
    worker.join();
    EXPECT_TRUE(timerFired);
    EXPECT_TRUE(workerGotAnswer);
    EXPECT_TRUE(notified);
    EXPECT_TRUE(nestedReturned);
    // run() is the first level and runUntilStopped inside its closure the second; once both have
    // returned the depth is back to 0.
    EXPECT_EQ(depthInside, 2);
    EXPECT_EQ(q.loopDepth(), 0);
}

TEST(MainQueue, EachNestedLevelHasItsOwnStopFlag) {
    MainQueue q;
    StopFlag outer, inner;
    std::vector<std::string> log;
    q.postUnowned([&] {
        q.postUnowned([&] {
            q.after(0.01, [&] {
                log.push_back("stop inner");
                inner.stop();
            });
            // Three loops are active at this point: run, the wait on outer and the wait on inner.
            // Stopping inner must end just this one.
            q.runUntilStopped(inner);
            log.push_back("inner returned");
            // Scheduled after the inner loop has returned, so the order of the log does not depend
            // on how the two short delays are timed.
            q.after(0.01, [&] {
                log.push_back("stop outer");
                outer.stop();
            });
        });
        q.runUntilStopped(outer);
        log.push_back("outer returned");
        q.stop();
    });
    Timer watchdog = q.after(kPatience, [&] { q.stop(); });
    q.run();
    watchdog.cancel();
    EXPECT_EQ(log, (std::vector<std::string>{"stop inner", "inner returned", "stop outer", "outer returned"}));
}

TEST(MainQueue, StopFlagFromAnotherThreadWakesTheLoop) {
    MainQueue q;
    StopFlag flag;
    // The pause gives the main thread time to go to sleep in its loop. Nothing is posted, so the
    // stop itself has to wake it.
    std::thread t([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        flag.stop();
    });
    q.runUntilStopped(flag);  // returns only when woken
    t.join();
    EXPECT_TRUE(flag.isStopped());
}

TEST(MainQueue, TimersFireInTimeOrderWithAManualClock) {
    ManualQueue m;
    MainQueue& q = m.queue;
    std::vector<std::pair<std::string, double>> fired;
    // Builds a callback that records its tag and the clock's offset from the start. The offset
    // shows that advance steps through the due times: "a" records 0.125 even though the clock is
    // moved by 1.0 in one call.
    auto rec = [&](std::string tag) { return [&fired, &m, tag] { fired.emplace_back(tag, m.clock->now() - 100.0); }; };
    // Binary fractions keep the expected instants exact.
    q.after(0.5, rec("c"));
    q.after(0.125, rec("a"));
    q.after(0.375, rec("b"));
    q.after(0.125, rec("a2"));  // same time: scheduling order
    Timer repeat = q.every(0.25, rec("r"));
    q.runOnce();
    EXPECT_TRUE(fired.empty());  // time stands still

    m.clock->advance(1.0);
    // One advance of 1.0 covers four periods of the repeating timer, the last due exactly at the
    // end. At 0.5 both c and r are due, and c, scheduled earlier, goes first.
    std::vector<std::pair<std::string, double>> expected = {{"a", 0.125},  {"a2", 0.125}, {"r", 0.25}, {"b", 0.375},
                                                            {"c", 0.5},    {"r", 0.5},    {"r", 0.75}, {"r", 1.0}};
    // Ends the test on a mismatch, since the loop below indexes both lists by the expected size.
    ASSERT_EQ(fired.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(fired[i].first, expected[i].first) << i;
        EXPECT_NEAR(fired[i].second, expected[i].second, 1e-9) << i;
    }
    EXPECT_TRUE(repeat.isActive());
    repeat.cancel();
    m.clock->advance(1.0);
    EXPECT_EQ(fired.size(), expected.size());
    EXPECT_EQ(q.pendingTimers(), 0u);
}

TEST(MainQueue, NothingFiresBeforeItsTime) {
    ManualQueue m;
    int fired = 0;
    m.queue.after(1.0, [&] { ++fired; });
    m.clock->advance(0.999);
    EXPECT_EQ(fired, 0);
    // Brings the clock to the due time itself: a timer is due on reaching its instant, not after
    // passing it.
    m.clock->advance(0.001);
    EXPECT_EQ(fired, 1);
}

TEST(MainQueue, ZeroDelayRunsOnTheNextTurnAndRepeatsAreAtLeastFiveMilliseconds) {
    ManualQueue m;
    std::vector<std::string> log;
    m.queue.postUnowned([&] {
        // Scheduled from inside a running turn. Even with no delay it waits for the following
        // turn, so the first runOnce logs just "posted".
        m.queue.after(0, [&] { log.push_back("delayed"); });
        log.push_back("posted");
    });
    m.queue.runOnce();
    EXPECT_EQ(log, std::vector<std::string>{"posted"});
    m.queue.runOnce();
    EXPECT_EQ(log, (std::vector<std::string>{"posted", "delayed"}));

    int ticks = 0;
    Timer fast = m.queue.every(0.0001, [&] { ++ticks; });
    // The requested 0.0001 is raised to 0.005, and 0.0525 / 0.005 = 10.5 gives 10 ticks. The half
    // period left over keeps rounding from changing the count.
    m.clock->advance(0.0525);
    EXPECT_EQ(ticks, 10);
    fast.cancel();
}

TEST(MainQueue, CancelledCallsNeverRun) {
    ManualQueue m;
    MainQueue& q = m.queue;
    int ran = 0;
    Timer t = q.after(0.1, [&] { ++ran; });
    EXPECT_TRUE(t.isActive());
    t.cancel();
    EXPECT_FALSE(t.isActive());

    // Cancelled by another call due at the same instant.
    Timer victim;
    // Scheduled before its victim, so at 0.2 it runs first. It captures the variable by reference,
    // and the timer it cancels is assigned on the next line, before the clock moves.
    q.after(0.2, [&] { victim.cancel(); });
    victim = q.after(0.2, [&] { ++ran; });

    // Cancelled from another thread before it is due.
    Timer remote = q.after(0.3, [&] { ++ran; });
    // Joined at once, so the cancellation is complete before the clock is advanced.
    std::thread([&] { remote.cancel(); }).join();

    // A repeating timer that cancels itself runs once.
    Timer self;
    int selfRuns = 0;
    // The closure reaches its own handle through the captured variable, which is assigned before
    // the first tick. Without the cancel, advancing by 1.0 would run it about 20 times.
    self = q.every(0.05, [&] {
        ++selfRuns;
        self.cancel();
    });

    m.clock->advance(1.0);
    EXPECT_EQ(ran, 0);
    EXPECT_EQ(selfRuns, 1);
    EXPECT_EQ(q.pendingTimers(), 0u);
}

TEST(MainQueue, ADeadOwnersCallsNeverRun) {
    ManualQueue m;
    MainQueue& q = m.queue;
    int ran = 0;

    struct Keeper {
        ScopedTimer pending;
    };
    auto keeper = std::make_unique<Keeper>();
    keeper->pending = q.after(0.1, [&] { ++ran; });
    // Destroying the keeper destroys its ScopedTimer, and that cancels the call.
    keeper.reset();

    auto weakOwner = std::make_shared<int>(1);
    // The queue gets a weak reference, so it does not keep the owner alive; once the last
    // shared_ptr is reset the call is dropped.
    q.after(0.1, [&] { ++ran; }, std::weak_ptr<const void>(weakOwner));
    q.every(0.05, [&] { ++ran; }, std::weak_ptr<const void>(weakOwner));
    weakOwner.reset();

    struct Owner {
        MainQueue& q;
        // With a plain pointer as owner the queue cannot notice the owner's death, so the
        // destructor has to cancel under the same address the calls were scheduled with.
        ~Owner() { q.cancelAll(this); }
    };
    // The temporary Owner also runs cancelAll when this statement ends, but under its own address
    // and before the calls below are scheduled.
    auto owner = std::make_unique<Owner>(Owner{q});
    q.after(0.1, [&] { ++ran; }, owner.get());
    q.every(0.1, [&] { ++ran; }, owner.get());
    owner.reset();

    // Assigning a new call to a ScopedTimer cancels the previous one.
    ScopedTimer replaced = q.after(0.1, [&] { ran += 100; });
    int kept = 0;
    replaced = q.after(0.1, [&] { ++kept; });

    m.clock->advance(1.0);
    EXPECT_EQ(ran, 0);
    EXPECT_EQ(kept, 1);
}

TEST(MainQueue, WeakOwnerIsAliveDuringItsCall) {
    ManualQueue m;
    auto owner = std::make_shared<int>(5);
    int seen = 0;
    std::weak_ptr<int> weak = owner;
    // The value tells the outcomes apart: 0 means the call did not run, -1 that the owner was
    // gone, 5 that it could be locked.
    m.queue.after(0.1, [&] { seen = weak.lock() ? *weak.lock() : -1; }, std::weak_ptr<const void>(owner));
    m.clock->advance(0.2);
    EXPECT_EQ(seen, 5);
}

TEST(MainQueue, RunUntilTimesOut) {
    MainQueue q;
    auto start = core::monotonicSeconds();
    EXPECT_FALSE(q.runUntil([] { return false; }, 0.05));
    EXPECT_GE(core::monotonicSeconds() - start, 0.05);
    // A condition changed by another thread without posting is still seen.
    std::atomic<bool> flag{false};
    // No wake-up comes with this change, so runUntil must look at its condition again without one.
    std::thread t([&] { flag = true; });
    EXPECT_TRUE(q.runUntil([&] { return flag.load(); }, kPatience));
    t.join();
}

TEST(MainQueue, RealTimersFire) {
    MainQueue q;
    bool oneShot = false;
    int ticks = 0;
    q.after(0.01, [&] { oneShot = true; });
    Timer t = q.every(0.005, [&] { ++ticks; });
    // Real time can slip, so the test asks for at least three ticks rather than an exact number.
    EXPECT_TRUE(q.runUntil([&] { return oneShot && ticks >= 3; }, kPatience));
    t.cancel();
}

TEST(MainQueue, TurnObserversRunOncePerTurn) {
    ManualQueue m;
    int turns = 0;
    {
        // The observer lives as long as this handle; leaving the block ends it, and the turn after
        // that is not counted.
        core::TurnObserver o = m.queue.addTurnObserver([&] { ++turns; });
        m.queue.postUnowned([] {});
        m.queue.postUnowned([] {});
        m.queue.runOnce();
        EXPECT_EQ(turns, 1);  // two closures, one turn
        // A turn with nothing queued still counts as a turn.
        m.queue.runOnce();
        EXPECT_EQ(turns, 2);
    }
    m.queue.runOnce();
    EXPECT_EQ(turns, 2);
}

namespace {

// A waiter built on a condition variable that counts its calls. A wake is remembered in woken
// until a wait consumes it, so one that arrives before the loop starts waiting is not lost;
// several wakes before one wait merge into one.
class CountingWaiter final : public core::Waiter {
public:
    void wait(double timeoutSeconds) override {
        ++waits;
        std::unique_lock<std::mutex> lock(m);
        // Checking the flag also guards against spurious wake-ups of the condition variable.
        auto pred = [&] { return woken; };
        // A negative time-out means no limit.
        if (timeoutSeconds < 0) cv.wait(lock, pred);
        else cv.wait_for(lock, std::chrono::duration<double>(timeoutSeconds), pred);
        woken = false;
    }
    void wake() override {
        std::lock_guard<std::mutex> lock(m);
        woken = true;
        ++wakes;
        cv.notify_all();
    }
    std::atomic<int> waits{0};
    std::atomic<int> wakes{0};

private:
    std::mutex m;
    std::condition_variable cv;
    bool woken = false;
};

}  // namespace

TEST(MainQueue, APluggedWaiterIsUsedAndWoken) {
    MainQueue q;
    auto waiter = std::make_shared<CountingWaiter>();
    q.setWaiter(waiter);
    std::atomic<bool> done{false};
    std::thread t([&] {
        // Lets the loop reach its wait first, so that the post has a sleeping waiter to wake.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        q.postUnowned([&] { done = true; });
    });
    EXPECT_TRUE(q.runUntil([&] { return done.load(); }, kPatience));
    t.join();
    EXPECT_GT(waiter->waits.load(), 0);
    EXPECT_GT(waiter->wakes.load(), 0);
    q.setWaiter(nullptr);
}

TEST(MainQueue, ExceptionsAreCaughtAtTheLoopsEdge) {
    MainQueue q;
    bool after = false;
    q.postUnowned([] { throw std::runtime_error("boom"); });
    // Queued behind the throwing closure: it runs only if the loop goes on after the exception.
    q.postUnowned([&] { after = true; });
    EXPECT_TRUE(q.runUntil([&] { return after; }, kPatience));
}

TEST(MainQueue, ShutdownReleasesWaitingWorkers) {
    auto q = std::make_unique<MainQueue>();
    std::atomic<int> result{-1};
    // Taken before the worker starts, so a post made before waitForPostAfter is called still
    // counts as newer.
    const uint64_t seen = q->postedCount();
    // The result starts at -1, which keeps "no answer yet" apart from a wait that answered false.
    std::thread worker([&] { result = q->postAndWait([] {}) ? 1 : 0; });
    // The closure is queued; shut down without running it. (No ASSERT: the
    // worker must be joined whatever the wait answers.)
    EXPECT_TRUE(q->waitForPostAfter(seen, kPatience));
    q->shutdown();
    worker.join();
    EXPECT_EQ(result.load(), 0);
    // After a shutdown new posts and timers are refused, and the return value says so.
    EXPECT_FALSE(q->postUnowned([] {}));
    EXPECT_FALSE(q->after(0, [] {}));
}

// A wait for a post ends when a worker posts, with no turn run: the closure
// is still queued. It ends unposted after its time-out, or at once when the
// queue shuts down.
TEST(MainQueue, AWaitForAPostEndsWhenAWorkerPostsWithoutATurn) {
    MainQueue q;
    // The queued closure owns the flag it writes: should it outlive this
    // test's locals (a turn that never came), it writes to nothing gone.
    auto ran = std::make_shared<std::atomic<bool>>(false);
    const uint64_t seen = q.postedCount();
    std::thread worker([&q, ran] { q.postUnowned([ran] { *ran = true; }); });
    EXPECT_TRUE(q.waitForPostAfter(seen, kPatience));
    worker.join();
    EXPECT_EQ(q.postedCount(), seen + 1);
    EXPECT_FALSE(ran->load());
    EXPECT_TRUE(q.runUntil([ran] { return ran->load(); }, kPatience));

    EXPECT_FALSE(q.waitForPostAfter(q.postedCount(), 0.01));

    std::atomic<int> answered{-1};
    // The wait may begin before or after the shutdown; both must answer false. Its limit is 100
    // seconds, so a prompt join comes from the shutdown and not from the time-out.
    std::thread waiting([&] { answered = q.waitForPostAfter(q.postedCount(), kPatience * 10) ? 1 : 0; });
    q.shutdown();
    waiting.join();
    EXPECT_EQ(answered.load(), 0);
}

TEST(Worker, DetachCatchesExceptionsAtItsEdge) {
    // The worker owns the flag it writes: a wait that times out leaves it
    // nothing of this test's to write to.
    auto reached = std::make_shared<std::atomic<bool>>(false);
    // An exception that leaves a thread's function ends the whole program, so detach has to catch
    // it inside the worker.
    ASSERT_TRUE(core::detach([] { throw std::runtime_error("worker failure"); }, "thrower").ok());
    ASSERT_TRUE(core::detach([reached] { *reached = true; }).ok());
    MainQueue q;
    // The queue serves only as a bounded wait here; the worker posts nothing to it.
    EXPECT_TRUE(q.runUntil([&] { return reached->load(); }, kPatience));
    EXPECT_FALSE(core::detach(nullptr).ok());
}

TEST(Worker, ReleaseOnMainDropsTheLastReferenceOnTheMainThread) {
    // Where the screen died is kept in a record the screen owns a share of,
    // so a screen that dies after a timed-out wait writes to no gone local.
    struct Death {
        std::atomic<bool> died{false};
        std::thread::id on;
    };
    struct Screen {
        std::shared_ptr<Death> death;
        ~Screen() {
            // Written before the atomic flag, so a thread that sees died set also sees this id.
            death->on = std::this_thread::get_id();
            death->died = true;
        }
    };
    auto death = std::make_shared<Death>();
    auto screen = std::make_shared<Screen>(Screen{death});
    // The lambda must be mutable: its captured pointer would otherwise be const, and std::move
    // would copy the reference instead of giving it up.
    ASSERT_TRUE(core::detach([screen = std::move(screen)]() mutable { core::releaseOnMain(std::move(screen)); }).ok());
    ASSERT_TRUE(MainQueue::shared().runUntil([&] { return death->died.load(); }, kPatience));
    EXPECT_EQ(death->on, std::this_thread::get_id());
}

TEST(Worker, CancelTokenIsShared) {
    core::CancelToken token;
    // A copy refers to the same state, so a worker can hold one while the starter cancels through
    // the other.
    core::CancelToken copy = token;
    EXPECT_FALSE(copy.isCancelled());
    token.cancel();
    EXPECT_TRUE(copy.isCancelled());
}
