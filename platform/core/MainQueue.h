// The main thread's queue: posted closures, delayed calls and timers, and the
// program's main loop, which may be entered again (nested) by blocking prompts.
//
// One turn of the loop runs, in this order: the closures that were posted
// before the turn began, the timers that were due when their step began, and
// the turn observers (the UI layer lays out and redraws there). Then the loop
// waits for more work through its Waiter, at most until the next timer.
//
// Closures, timers and observers always run on the main thread. An exception
// that escapes one of them is caught at the loop's edge and logged.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "core/Clock.h"

namespace core {

// A delayed call or timer. A plain handle: dropping it leaves the call
// scheduled. Copies refer to the same call.
class Timer {
public:
    Timer() = default;
    // The call will not start after this returns. Cancelled on the main thread,
    // a call therefore never runs again; a timer cancelled from inside its own
    // call is not rescheduled.
    void cancel();
    // Scheduled (or a repeating timer that is running) and not cancelled.
    bool isActive() const;
    explicit operator bool() const { return state_ != nullptr; }

    struct State;

private:
    friend class MainQueue;
    explicit Timer(std::shared_ptr<State> s) : state_(std::move(s)) {}
    std::shared_ptr<State> state_;
};

// Owns one timer: cancels it when destroyed or when another one is assigned.
// An object keeps its pending delayed call in one, so that its calls die with it.
class ScopedTimer {
public:
    ScopedTimer() = default;
    ScopedTimer(Timer t) : timer_(std::move(t)) {}
    ~ScopedTimer() { timer_.cancel(); }
    ScopedTimer(ScopedTimer&& o) noexcept : timer_(std::move(o.timer_)) { o.timer_ = Timer(); }
    ScopedTimer& operator=(ScopedTimer&& o) noexcept;
    ScopedTimer& operator=(Timer t);
    ScopedTimer(const ScopedTimer&) = delete;
    ScopedTimer& operator=(const ScopedTimer&) = delete;

    void cancel() { timer_.cancel(); }
    bool isActive() const { return timer_.isActive(); }
    const Timer& timer() const { return timer_; }

private:
    Timer timer_;
};

// The stop flag of one level of the loop. stop() may be called from any thread;
// it wakes the loop that runs on the flag.
class StopFlag {
public:
    StopFlag() = default;
    StopFlag(const StopFlag&) = delete;
    StopFlag& operator=(const StopFlag&) = delete;

    void stop();
    bool isStopped() const { return stopped_.load(std::memory_order_acquire); }
    void reset() { stopped_.store(false, std::memory_order_release); }

private:
    friend class MainQueue;
    std::atomic<bool> stopped_{false};
    std::mutex mutex_;
    std::function<void()> wake_;
};

// How the loop waits for work. The default waits on a condition variable; a
// window backend waits for its input events instead (and may hand them out
// while it waits, on the main thread).
class Waiter {
public:
    virtual ~Waiter();
    // Blocks until wake() is called (or was called since the last wait), an
    // outside event arrived, or `timeoutSeconds` passed; a negative time-out
    // means no limit. Always called on the main thread.
    virtual void wait(double timeoutSeconds) = 0;
    // Any thread: ends the current wait, or makes the next one return at once.
    virtual void wake() = 0;
};

// A turn observer's registration; removes the observer when destroyed.
class TurnObserver {
public:
    TurnObserver() = default;
    ~TurnObserver() { remove(); }
    TurnObserver(TurnObserver&& o) noexcept : state_(std::move(o.state_)) {}
    TurnObserver& operator=(TurnObserver&& o) noexcept;
    TurnObserver(const TurnObserver&) = delete;
    TurnObserver& operator=(const TurnObserver&) = delete;
    void remove();

    struct State;

private:
    friend class MainQueue;
    explicit TurnObserver(std::shared_ptr<State> s) : state_(std::move(s)) {}
    std::shared_ptr<State> state_;
};

class MainQueue {
public:
    // The program's queue, created at first use and never destroyed.
    static MainQueue& shared();
    // A separate queue (tests). Its loops, too, run on the main thread.
    MainQueue();
    // Drops whatever is still queued (see shutdown()).
    ~MainQueue();
    MainQueue(const MainQueue&) = delete;
    MainQueue& operator=(const MainQueue&) = delete;

    // The main thread is the thread that started the program, unless another
    // one adopted the role.
    static bool isMainThread();
    static void adoptCurrentThreadAsMain();

    // Any thread: runs `fn` on the main thread in a later turn, in posting
    // order, as long as `owner` lives: once the owner has died the closure is
    // dropped unrun, and the owner is kept alive while it runs, so `fn` may
    // use the owner's `this`. Pass weak_from_this() (or any weak_ptr whose
    // object must outlive what `fn` touches). False when the owner is already
    // gone (`fn` is then dropped on the main thread) or the queue is shut down.
    bool post(std::function<void()> fn, std::weak_ptr<const void> owner);
    // The same without an owner, for closures that hold nothing that can die
    // before they run: values and shared_ptrs only, never a raw `this`, a
    // reference or a plain pointer. There is deliberately no one-argument
    // post(): choosing this form is a statement about the captures.
    bool postUnowned(std::function<void()> fn);
    // Runs `fn` on the main thread and returns when it has run: inline on the
    // main thread, otherwise blocking until a turn (a nested loop's too) ran it.
    // False when the queue was shut down before `fn` could run. The caller
    // waits, so `fn` may use what the caller's frame holds; it never runs
    // after this returns.
    bool postAndWait(std::function<void()> fn);

    // Runs `fn` once after `seconds` (0: the next turn). With a weak owner,
    // the call is skipped when the owner has died by then (and the owner is
    // kept alive while the call runs): the form to use whenever `fn` touches
    // an object. A plain `owner` only groups calls for cancelAll; that form
    // is for value-only closures, or for a Timer kept in a ScopedTimer by the
    // very object `fn` uses (its calls then die with it).
    Timer after(double seconds, std::function<void()> fn, std::weak_ptr<const void> owner);
    Timer after(double seconds, std::function<void()> fn, const void* owner = nullptr);
    // Runs `fn` every `interval` seconds (at least 5 ms) until cancelled (or,
    // with a weak owner, until the owner has died). Late turns do not make it
    // fire in bursts.
    Timer every(double interval, std::function<void()> fn, std::weak_ptr<const void> owner);
    Timer every(double interval, std::function<void()> fn, const void* owner = nullptr);
    // Cancels every delayed call and timer of `owner`.
    void cancelAll(const void* owner);
    // Number of scheduled delayed calls and timers (diagnostics, tests).
    size_t pendingTimers() const;

    // The program's main loop: runs turns until stop().
    void run();
    void stop();
    // A nested loop: runs turns until `flag` is stopped (or the queue is shut
    // down). Posted closures, timers and observers keep running inside it.
    void runUntilStopped(StopFlag& flag);
    // Runs turns until `condition` holds or `timeoutSeconds` of real time
    // passed; answers the condition. The condition is checked at least every
    // 10 ms, so it may watch state that other threads change.
    bool runUntil(const std::function<bool()>& condition, double timeoutSeconds);
    // One turn without waiting.
    void runOnce();
    // How many loops are running on the main thread (0 outside any loop).
    int loopDepth() const;

    // Called at the end of every turn, in registration order.
    [[nodiscard]] TurnObserver addTurnObserver(std::function<void()> fn);

    // Replaces how the loop waits (nullptr: the default condition variable).
    void setWaiter(std::shared_ptr<Waiter> waiter);
    // Any thread: makes a waiting loop run a turn.
    void wake();

    // How many closures were posted so far (post, postUnowned, postAndWait).
    uint64_t postedCount() const;
    // Any thread: blocks the calling thread, without running a turn, until
    // more than `seen` closures were posted (postedCount() moved past it) or
    // `timeoutSeconds` of real time passed; answers whether they were. A test
    // waits here for a worker's answer to reach the queue while the main loop
    // stands still.
    bool waitForPostAfter(uint64_t seen, double timeoutSeconds) const;

    // The clock timers use (the real monotonic clock by default).
    void setClock(std::shared_ptr<Clock> clock);
    std::shared_ptr<Clock> clock() const;
    double now() const;

    // Drops every queued closure and timer and refuses new ones; loops return.
    // Blocked postAndWait callers return false.
    void shutdown();

    struct Impl;

private:
    Timer schedule(double delay, double interval, std::function<void()> fn, const void* owner,
                   std::weak_ptr<const void> life, bool hasLife);
    std::shared_ptr<Impl> impl_;
    StopFlag topStop_;
};

// Aborts the program with a message that names the function that was called
// off the main thread. Used through ZB_ASSERT_MAIN_THREAD().
[[noreturn]] void mainThreadViolation(const char* function, const char* file, int line);

}  // namespace core

// Views, controllers and windows belong to the main thread. Their entry points
// check it in debug and test builds (the program stops with a message naming
// the function); release builds compile the check out.
#ifdef NDEBUG
#define ZB_ASSERT_MAIN_THREAD() ((void)0)
#else
#define ZB_ASSERT_MAIN_THREAD()                                                                     \
    (::core::MainQueue::isMainThread() ? (void)0                                                    \
                                       : ::core::mainThreadViolation(__func__, __FILE__, __LINE__))
#endif
