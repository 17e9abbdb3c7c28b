/*
 * Runs posted closures, timers and observers on the main thread, one turn after another. A turn
 * takes the posts, then the timers that are due, then the observers, and then sleeps on the Waiter
 * until a timer is near or a thread that added work wakes it. Shared state lives in Impl under one
 * mutex, which is let go before user functions run, so these may post, schedule, cancel or start a
 * nested loop. Timer and observer handles link back weakly and may outlive the queue. Once shut
 * down, a queue takes no more posts or timers.
 */
#include "core/MainQueue.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <condition_variable>
#include <deque>
#include <exception>
#include <map>
#include <thread>
#include <utility>
#include <vector>

#include "core/Worker.h"

namespace core {

namespace {

// The thread that ran static initialisation is the one that started the program.
std::atomic<std::thread::id> gMainThread{std::this_thread::get_id()};

// Floor for repeating timers, in seconds: every(0, …) fires at most about 200 times a second
// instead of keeping the loop busy.
constexpr double kMinInterval = 0.005;
// The longest single wait of runUntil, so that a condition changed without a wake is noticed
// within about 10 ms.
constexpr double kPollSlice = 0.010;
constexpr double kLongestWait = 3600.0;
// Zero-delay calls that keep scheduling themselves would make a manual clock's
// advance endless; it gives up after this many steps.
constexpr int kMaxManualSteps = 1000000;

// An exception ends just the function that threw it: it is logged, and the loop goes on with the
// rest of the turn.
void runGuarded(const std::function<void()>& fn, const char* where) {
    try {
        fn();
    } catch (const std::exception& e) {
        logEdgeFailure(where, e.what());
    } catch (...) {
        logEdgeFailure(where, "unknown exception");
    }
}

// A wake that comes before the wait is not lost: `woken_` stays set until a wait uses it up.
// Several wakes in between count as one.
class ConditionWaiter final : public Waiter {
public:
    void wait(double timeoutSeconds) override {
        std::unique_lock<std::mutex> lock(m_);
        if (timeoutSeconds < 0) {
            cv_.wait(lock, [&] { return woken_; });
        } else {
            cv_.wait_for(lock, std::chrono::duration<double>(timeoutSeconds), [&] { return woken_; });
        }
        // Cleared while the lock is still held, so a wake from now on counts for the next wait.
        woken_ = false;
    }
    void wake() override {
        {
            std::lock_guard<std::mutex> lock(m_);
            woken_ = true;
        }
        cv_.notify_all();
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    bool woken_ = false;
};

}  // namespace

Waiter::~Waiter() = default;

using TimerKey = std::pair<double, uint64_t>;

// Shared by the handle and the queue. The link to the queue is weak, since the queue owns these
// states through its timer map.
struct Timer::State {
    std::weak_ptr<MainQueue::Impl> queue;
    // Everything below is guarded by the queue's mutex.
    std::function<void()> fn;  // empty while the call runs
    // Due time, then sequence number: timers due at the same instant fire in the order they were
    // scheduled, and keys stay unique.
    TimerKey key{0.0, 0};
    double interval = 0.0;  // 0: a one-shot call
    // Only compared by address in cancelAll, never dereferenced.
    const void* owner = nullptr;
    std::weak_ptr<const void> life;
    // Tells a timer made without a tracked owner from one whose owner has died; the weak pointer
    // alone is empty in both cases.
    bool hasLife = false;
    bool scheduled = false;
    bool running = false;
    bool cancelled = false;
    bool finished = false;
};

struct TurnObserver::State {
    std::weak_ptr<MainQueue::Impl> queue;
    std::function<void()> fn;
    // Atomic because runObservers tests it without the mutex while another thread may be removing
    // the observer.
    std::atomic<bool> active{true};
};

// The loops hold their own shared_ptr to this, so it lasts until they return.
struct MainQueue::Impl : std::enable_shared_from_this<MainQueue::Impl> {
    mutable std::mutex m;
    std::deque<std::function<void()>> posts;
    std::map<TimerKey, std::shared_ptr<Timer::State>> timers;
    // Timers whose call is in progress, several when a nested loop fires more. They are no longer
    // in `timers`, so cancelAll finds them here.
    std::vector<std::shared_ptr<Timer::State>> running;
    std::vector<std::shared_ptr<TurnObserver::State>> observers;
    // The next timer number. A turn also notes it at its start to tell older timers from those
    // made during the turn.
    uint64_t seq = 1;
    // Closures posted so far, and the signal of each new one (waitForPostAfter).
    uint64_t posted = 0;
    mutable std::condition_variable postedSignal;
    bool closed = false;
    int depth = 0;
    // Kept beside `waiter` so that setWaiter(nullptr) can go back to it.
    std::shared_ptr<Waiter> defaultWaiter = std::make_shared<ConditionWaiter>();
    std::shared_ptr<Waiter> waiter = defaultWaiter;
    std::shared_ptr<Clock> clock = Clock::real();
    uint64_t driverId = 0;

    std::shared_ptr<Waiter> currentWaiter() const {
        std::lock_guard<std::mutex> lock(m);
        return waiter;
    }
    // The waiter is copied under the lock but woken outside it, so its own code never runs with
    // the queue locked.
    void wake() { currentWaiter()->wake(); }

    double clockNow() const {
        std::lock_guard<std::mutex> lock(m);
        return clock->now();
    }

    void runPosts() {
        size_t n;
        {
            std::lock_guard<std::mutex> lock(m);
            // The batch is fixed here: with three posts waiting, one added by the first of them is
            // left for the next turn.
            n = posts.size();
        }
        // Closures posted meanwhile wait for the next turn; a nested loop run by
        // one of these takes the rest of the batch from the same queue.
        for (size_t i = 0; i < n; ++i) {
            std::function<void()> fn;
            {
                std::lock_guard<std::mutex> lock(m);
                if (posts.empty()) break;
                fn = std::move(posts.front());
                posts.pop_front();
            }
            runGuarded(fn, "main queue");
        }
    }

    // Fires the timers that are due now and were scheduled before the turn
    // began (numbered below `limit`): a zero delay means the next turn.
    void runTimers(uint64_t limit) {
        double now;
        {
            std::lock_guard<std::mutex> lock(m);
            // Read once, so that timers coming due while others run wait for the next turn and
            // cannot hold this one up.
            now = clock->now();
        }
        for (;;) {
            std::shared_ptr<Timer::State> t;
            std::function<void()> fn;
            {
                std::lock_guard<std::mutex> lock(m);
                for (auto it = timers.begin(); it != timers.end() && it->first.first <= now; ++it) {
                    // If the turn began with `limit` 7, a zero-delay timer made by a post in it is
                    // number 7 or more and is passed over. The scan starts afresh for each timer,
                    // as the map may change while the lock is off.
                    if (it->first.second < limit) {
                        t = it->second;
                        timers.erase(it);
                        break;
                    }
                }
                if (!t) return;
                t->scheduled = false;
                t->running = true;
                // The closure is held locally during the call, so a timer that cancels itself does
                // not destroy the function it is running in. The explicit null is needed because a
                // moved-from std::function has no defined content.
                fn = std::move(t->fn);
                t->fn = nullptr;
                running.push_back(t);
            }
            std::shared_ptr<const void> keep;
            bool skip = false;
            if (t->hasLife) {
                // Keeps the owner alive during the call. If it is already gone, the call is
                // skipped and even a repeating timer ends.
                keep = t->life.lock();
                skip = !keep;
            }
            if (!skip) runGuarded(fn, "timer");
            // This may drop the last reference and run the owner's destructor, so it must happen
            // before the mutex is taken; a cancel made there is still seen below.
            keep.reset();

            std::function<void()> drop;
            {
                std::lock_guard<std::mutex> lock(m);
                t->running = false;
                running.erase(std::find(running.begin(), running.end(), t));
                if (t->interval > 0 && !t->cancelled && !skip && !closed) {
                    double current = clock->now();
                    // Counted from the due time, not from the end of the call, so the beat does
                    // not drift. Missed beats are not made up: with interval 1, due at 10 and
                    // finished at 10.2 the next is 11, but finished at 12.5 it is 13.5.
                    double next = t->key.first + t->interval;
                    if (next <= current) next = current + t->interval;
                    // The fresh number is not below this turn's `limit`, so the timer cannot fire
                    // twice in one turn.
                    t->key = TimerKey(next, seq++);
                    t->fn = std::move(fn);
                    t->scheduled = true;
                    timers.emplace(t->key, t);
                } else {
                    t->finished = true;
                    drop = std::move(fn);
                }
            }
            // `drop` (with what it captured) dies here, outside the lock.
        }
    }

    void runObservers() {
        std::vector<std::shared_ptr<TurnObserver::State>> list;
        {
            std::lock_guard<std::mutex> lock(m);
            // Works on a copy, as observers may add or remove others. A removed one is skipped
            // through `active`; an added one waits for the next turn.
            list = observers;
        }
        for (const auto& o : list) {
            if (o->active.load()) runGuarded(o->fn, "turn observer");
        }
    }

    // How long the loop may wait: negative for no limit.
    double waitTime() const {
        std::lock_guard<std::mutex> lock(m);
        if (!posts.empty() || closed) return 0;
        if (timers.empty()) return -1;
        double now = clock->now();
        double first = timers.begin()->first.first;
        if (first <= now) return 0;
        // Sleeping does not move a manual clock, so there is no time to wait for; a wake has to
        // end the wait.
        if (clock->isManual()) return -1;
        return first - now;
    }

    // One turn. `maxWait` < 0 waits without limit, 0 does not wait.
    void turn(double maxWait, const std::function<bool()>& done) {
        uint64_t limit;
        {
            std::lock_guard<std::mutex> lock(m);
            // Taken before the posts run, so that timers they schedule belong to the next turn.
            limit = seq;
        }
        runPosts();
        runTimers(limit);
        runObservers();
        // `done` is asked after the work and before the wait, so a stop made in this turn does not
        // leave the loop asleep.
        if (maxWait == 0 || (done && done())) return;
        double w = waitTime();
        if (w == 0) return;
        // With `maxWait` 0.010 and the next timer 0.25 s away, or none at all, the wait is 0.010.
        if (maxWait > 0 && (w < 0 || w > maxWait)) w = maxWait;
        // Far-away timers: wake now and then rather than overflow a deadline.
        if (w > kLongestWait) w = kLongestWait;
        currentWaiter()->wait(w);
    }

    bool isClosed() const {
        std::lock_guard<std::mutex> lock(m);
        return closed;
    }

    // A manual clock's advance on the main thread: step through every timer due
    // up to `target`, one turn per instant.
    void driveTo(ManualClock& manual, double target) {
        // Timers fire on the main thread alone; from elsewhere the loop is just woken and reads
        // the clock in its own turn.
        if (!MainQueue::isMainThread()) {
            wake();
            return;
        }
        for (int step = 0; step < kMaxManualSteps; ++step) {
            double next;
            {
                std::lock_guard<std::mutex> lock(m);
                if (timers.empty() || closed) break;
                next = timers.begin()->first.first;
            }
            // With timers at 1.0 and 2.5 and a target of 2.0, the clock stops at 1.0 for a turn
            // and then goes to 2.0; the other timer stays.
            if (next > target) break;
            manual.moveTo(next);
            turn(0, nullptr);
            if (step + 1 == kMaxManualSteps) logEdgeFailure("manual clock", "too many timer steps; advance stopped");
        }
        manual.moveTo(target);
        // A last turn at the target itself, which also runs posts when no timer was due.
        turn(0, nullptr);
    }

    // Must be called with `lock` held, and returns with it held again, but lets go of it in
    // between. Timers whose call is running are not touched; `closed` keeps them from repeating.
    void drop(std::unique_lock<std::mutex>& lock) {
        std::deque<std::function<void()>> oldPosts;
        std::vector<std::function<void()>> oldFns;
        oldPosts.swap(posts);
        for (auto& [key, t] : timers) {
            t->scheduled = false;
            t->cancelled = true;
            oldFns.push_back(std::move(t->fn));
        }
        timers.clear();
        lock.unlock();
        // Closures die outside the lock; a dropped postAndWait releases its caller here.
        oldPosts.clear();
        oldFns.clear();
        lock.lock();
    }
};

// ---------------------------------------------------------------- Timer

void Timer::cancel() {
    if (!state_) return;
    auto q = state_->queue.lock();
    if (!q) return;
    // Declared outside the locked scope so that the closure, and what it captured, dies after the
    // mutex is released.
    std::function<void()> dropped;
    {
        std::lock_guard<std::mutex> lock(q->m);
        if (state_->cancelled) return;
        state_->cancelled = true;
        if (state_->scheduled) {
            // The stored key matches the map because both are changed together under this mutex,
            // also when the clock is replaced.
            q->timers.erase(state_->key);
            state_->scheduled = false;
        }
        // Empty while the timer's call runs: that call goes on to its end, and `cancelled` stops
        // the repeat.
        dropped = std::move(state_->fn);
        state_->fn = nullptr;
    }
}

bool Timer::isActive() const {
    if (!state_) return false;
    auto q = state_->queue.lock();
    if (!q) return false;
    std::lock_guard<std::mutex> lock(q->m);
    // Still true inside the timer's own call, even for a one-shot, unless it has been cancelled.
    return !state_->cancelled && !state_->finished && (state_->scheduled || state_->running);
}

ScopedTimer& ScopedTimer::operator=(ScopedTimer&& o) noexcept {
    if (this != &o) {
        timer_.cancel();
        timer_ = std::move(o.timer_);
        // Leaves the source without a timer, so that it cannot cancel the one now held here.
        o.timer_ = Timer();
    }
    return *this;
}

ScopedTimer& ScopedTimer::operator=(Timer t) {
    timer_.cancel();
    timer_ = std::move(t);
    return *this;
}

// ---------------------------------------------------------------- StopFlag

void StopFlag::stop() {
    // Set before the wake, so that the woken loop finds the flag up when it checks.
    stopped_.store(true, std::memory_order_release);
    std::function<void()> wake;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Copied so that it is called without this mutex; waking takes the queue's lock.
        wake = wake_;
    }
    if (wake) wake();
}

// ---------------------------------------------------------------- TurnObserver

TurnObserver& TurnObserver::operator=(TurnObserver&& o) noexcept {
    if (this != &o) {
        remove();
        state_ = std::move(o.state_);
    }
    return *this;
}

void TurnObserver::remove() {
    if (!state_) return;
    // Comes first so that a turn already walking its copy of the list skips this observer. A call
    // in progress is not waited for.
    state_->active.store(false);
    if (auto q = state_->queue.lock()) {
        std::lock_guard<std::mutex> lock(q->m);
        auto& v = q->observers;
        // `state_` still holds a reference here, so the observer's function is not destroyed under
        // the lock.
        v.erase(std::remove(v.begin(), v.end(), state_), v.end());
    }
    state_.reset();
}

// ---------------------------------------------------------------- MainQueue

MainQueue& MainQueue::shared() {
    // Never destroyed: detached workers may still post while the program exits.
    static MainQueue* queue = new MainQueue();
    return *queue;
}

MainQueue::MainQueue() : impl_(std::make_shared<Impl>()) {}

MainQueue::~MainQueue() {
    shutdown();
    // Takes this queue's driver off a manual clock, which may live longer than the queue.
    setClock(nullptr);
}

bool MainQueue::isMainThread() { return std::this_thread::get_id() == gMainThread.load(); }

void MainQueue::adoptCurrentThreadAsMain() { gMainThread.store(std::this_thread::get_id()); }

void mainThreadViolation(const char* function, const char* file, int line) {
    std::fprintf(stderr,
                 "zubrik: %s called off the main thread (%s:%d); views, controllers and windows belong to the "
                 "main thread: hand the work over with MainQueue::post\n",
                 function, file, line);
    std::fflush(stderr);
    std::abort();
}

bool MainQueue::post(std::function<void()> fn, std::weak_ptr<const void> owner) {
    if (!fn) return false;
    // An empty weak pointer counts as expired too, so this needs a living owner; postUnowned is
    // the way without one.
    if (owner.expired()) {
        // Refused; what the closure holds still dies on the main thread.
        if (!isMainThread()) postUnowned([dropped = std::move(fn)] {});
        return false;
    }
    // A true result means queued, not run: the owner is looked at again when the closure's turn
    // comes.
    return postUnowned([fn = std::move(fn), owner = std::move(owner)] {
        // The owner stays alive while the closure runs; a dead one drops it.
        if (auto keep = owner.lock()) fn();
    });
}

bool MainQueue::postUnowned(std::function<void()> fn) {
    if (!fn) return false;
    {
        std::lock_guard<std::mutex> lock(impl_->m);
        if (impl_->closed) return false;
        impl_->posts.push_back(std::move(fn));
        ++impl_->posted;
    }
    // Two separate sleepers: this reaches threads in waitForPostAfter, the wake below reaches the
    // loop.
    impl_->postedSignal.notify_all();
    impl_->wake();
    return true;
}

uint64_t MainQueue::postedCount() const {
    std::lock_guard<std::mutex> lock(impl_->m);
    return impl_->posted;
}

bool MainQueue::waitForPostAfter(uint64_t seen, double timeoutSeconds) const {
    std::shared_ptr<Impl> impl = impl_;  // a queue destroyed meanwhile is shut down first
    std::unique_lock<std::mutex> lock(impl->m);
    // Callers take postedCount() first and pass it as `seen`. If it was 5 and a post came in
    // between, the count is 6 and the wait ends at once, so no post is missed. A negative timeout
    // just checks.
    impl->postedSignal.wait_for(lock, std::chrono::duration<double>(std::max(0.0, timeoutSeconds)),
                                [&] { return impl->posted > seen || impl->closed; });
    return impl->posted > seen;
}

namespace {

// `finished` says the closure is gone, `ran` that it was executed; a closure dropped by shutdown
// sets just the first.
struct WaitSignal {
    std::mutex m;
    std::condition_variable cv;
    bool finished = false;
    bool ran = false;
};

// Wakes the waiting caller when the closure is destroyed: after it ran, or
// when a shut-down queue dropped it.
struct WaitRelease {
    std::shared_ptr<WaitSignal> s;
    ~WaitRelease() {
        {
            std::lock_guard<std::mutex> lock(s->m);
            s->finished = true;
        }
        s->cv.notify_all();
    }
};

}  // namespace

bool MainQueue::postAndWait(std::function<void()> fn) {
    if (!fn) return false;
    // Waiting here for the main thread would never end, so the function runs on the spot, ahead of
    // posts already queued.
    if (isMainThread()) {
        runGuarded(fn, "main queue");
        return true;
    }
    auto signal = std::make_shared<WaitSignal>();
    {
        // The local reference must end with this block, before the wait. If it lasted longer,
        // destroying the closure would not run ~WaitRelease and the caller would wait forever.
        auto release = std::make_shared<WaitRelease>();
        release->s = signal;
        bool posted = postUnowned([fn = std::move(fn), release] {
            runGuarded(fn, "main queue");
            std::lock_guard<std::mutex> lock(release->s->m);
            // Also set when `fn` threw, as runGuarded has caught and logged that.
            release->s->ran = true;
        });
        if (!posted) return false;
    }
    std::unique_lock<std::mutex> lock(signal->m);
    signal->cv.wait(lock, [&] { return signal->finished; });
    return signal->ran;
}

Timer MainQueue::schedule(double delay, double interval, std::function<void()> fn, const void* owner,
                          std::weak_ptr<const void> life, bool hasLife) {
    if (!fn) return Timer();
    if (!(delay > 0)) delay = 0;  // negative and NaN too
    auto t = std::make_shared<Timer::State>();
    t->queue = impl_;
    t->fn = std::move(fn);
    t->interval = interval;
    t->owner = owner;
    t->life = std::move(life);
    t->hasLife = hasLife;
    {
        std::lock_guard<std::mutex> lock(impl_->m);
        if (impl_->closed) return Timer();
        // With the clock at 100 and a delay of 0.5 the timer is due at 100.5. Clock and number are
        // read under one lock with the insert.
        t->key = TimerKey(impl_->clock->now() + delay, impl_->seq++);
        t->scheduled = true;
        impl_->timers.emplace(t->key, t);
    }
    // The loop may be asleep until a later timer, so it must work out its wait again.
    impl_->wake();
    return Timer(std::move(t));
}

Timer MainQueue::after(double seconds, std::function<void()> fn, const void* owner) {
    return schedule(seconds, 0, std::move(fn), owner, {}, false);
}

Timer MainQueue::after(double seconds, std::function<void()> fn, std::weak_ptr<const void> owner) {
    // The address lets cancelAll find this timer as well. For a dead owner it is null, and
    // runTimers drops the call when it comes due.
    const void* key = owner.lock().get();
    return schedule(seconds, 0, std::move(fn), key, std::move(owner), true);
}

Timer MainQueue::every(double interval, std::function<void()> fn, const void* owner) {
    interval = std::max(interval, kMinInterval);
    // The first call comes after one full interval, not at once.
    return schedule(interval, interval, std::move(fn), owner, {}, false);
}

Timer MainQueue::every(double interval, std::function<void()> fn, std::weak_ptr<const void> owner) {
    interval = std::max(interval, kMinInterval);
    const void* key = owner.lock().get();
    return schedule(interval, interval, std::move(fn), key, std::move(owner), true);
}

void MainQueue::cancelAll(const void* owner) {
    // Timers without an owner store null, so a null argument would cancel all of those.
    if (!owner) return;
    std::vector<std::function<void()>> dropped;
    std::lock_guard<std::mutex> lock(impl_->m);
    for (auto it = impl_->timers.begin(); it != impl_->timers.end();) {
        auto& t = it->second;
        if (t->owner == owner) {
            t->cancelled = true;
            t->scheduled = false;
            dropped.push_back(std::move(t->fn));
            it = impl_->timers.erase(it);
        } else {
            ++it;
        }
    }
    for (auto& t : impl_->running) {
        // Already taken out of the map: the current call ends normally, but the timer is not
        // scheduled again.
        if (t->owner == owner) t->cancelled = true;
    }
    // `dropped` is destroyed after the lock is released (declared before it).
}

size_t MainQueue::pendingTimers() const {
    std::lock_guard<std::mutex> lock(impl_->m);
    // Leaves out timers whose call is running at the moment.
    return impl_->timers.size();
}

namespace {

// Counts nested loops; the destructor lowers the count on every way out, an exception included.
struct DepthScope {
    MainQueue::Impl& impl;
    explicit DepthScope(MainQueue::Impl& i) : impl(i) {
        std::lock_guard<std::mutex> lock(impl.m);
        ++impl.depth;
    }
    ~DepthScope() {
        std::lock_guard<std::mutex> lock(impl.m);
        --impl.depth;
    }
};

bool requireMain(const char* what) {
    if (MainQueue::isMainThread()) return true;
    logEdgeFailure(what, "called off the main thread; ignored");
    return false;
}

}  // namespace

void MainQueue::run() {
    topStop_.reset();
    runUntilStopped(topStop_);
}

void MainQueue::stop() { topStop_.stop(); }

void MainQueue::runUntilStopped(StopFlag& flag) {
    if (!requireMain("MainQueue::runUntilStopped")) return;
    std::shared_ptr<Impl> impl = impl_;
    std::weak_ptr<Impl> weak = impl;
    std::function<void()> previousWake;
    {
        std::lock_guard<std::mutex> lock(flag.mutex_);
        // The flag may already serve an outer loop, so its wake function is saved and put back at
        // the end.
        previousWake = flag.wake_;
        // A weak link, so that the flag does not keep the queue's state alive.
        flag.wake_ = [weak] {
            if (auto q = weak.lock()) q->wake();
        };
    }
    DepthScope depth(*impl);
    auto done = [&] { return flag.isStopped() || impl->isClosed(); };
    while (!done()) impl->turn(-1, done);
    std::lock_guard<std::mutex> lock(flag.mutex_);
    flag.wake_ = previousWake;
}

bool MainQueue::runUntil(const std::function<bool()>& condition, double timeoutSeconds) {
    // Off the main thread no turn is run and nothing is waited for; the condition is tested once.
    if (!requireMain("MainQueue::runUntil")) return condition && condition();
    if (!condition) return false;
    std::shared_ptr<Impl> impl = impl_;
    DepthScope depth(*impl);
    // The deadline does not use the queue's own clock, so a manual clock neither shortens nor
    // prolongs the timeout.
    double end = monotonicSeconds() + std::max(0.0, timeoutSeconds);
    auto done = [&] { return condition() || impl->isClosed(); };
    while (!condition()) {
        double left = end - monotonicSeconds();
        // The condition has the last word: one that became true just as the time ran out still
        // counts.
        if (left <= 0 || impl->isClosed()) return condition();
        impl->turn(std::min(left, kPollSlice), done);
    }
    return true;
}

void MainQueue::runOnce() {
    if (!requireMain("MainQueue::runOnce")) return;
    std::shared_ptr<Impl> impl = impl_;
    DepthScope depth(*impl);
    impl->turn(0, nullptr);
}

int MainQueue::loopDepth() const {
    std::lock_guard<std::mutex> lock(impl_->m);
    return impl_->depth;
}

TurnObserver MainQueue::addTurnObserver(std::function<void()> fn) {
    if (!fn) return TurnObserver();
    auto s = std::make_shared<TurnObserver::State>();
    s->queue = impl_;
    s->fn = std::move(fn);
    std::lock_guard<std::mutex> lock(impl_->m);
    // Added from a post or timer, it already runs in the current turn; added from an observer, in
    // the next.
    impl_->observers.push_back(s);
    return TurnObserver(s);
}

void MainQueue::setWaiter(std::shared_ptr<Waiter> waiter) {
    std::shared_ptr<Waiter> old;
    {
        std::lock_guard<std::mutex> lock(impl_->m);
        old = impl_->waiter;
        impl_->waiter = waiter ? std::move(waiter) : impl_->defaultWaiter;
    }
    // A loop may be waiting on the old waiter right now.
    old->wake();
}

void MainQueue::wake() { impl_->wake(); }

void MainQueue::setClock(std::shared_ptr<Clock> clock) {
    if (!clock) clock = Clock::real();
    std::shared_ptr<Clock> old;
    uint64_t oldDriver;
    {
        std::lock_guard<std::mutex> lock(impl_->m);
        old = impl_->clock;
        oldDriver = impl_->driverId;
        impl_->driverId = 0;
    }
    // Done without the queue's mutex, which the driver's own code takes.
    if (auto* manual = dynamic_cast<ManualClock*>(old.get()); manual && oldDriver) manual->removeDriver(oldDriver);
    uint64_t driver = 0;
    if (auto* manual = dynamic_cast<ManualClock*>(clock.get())) {
        std::weak_ptr<Impl> weak = impl_;
        // Holds the queue weakly, so that the clock does not keep it alive.
        driver = manual->addDriver([weak, manual](double target) {
            if (auto q = weak.lock()) q->driveTo(*manual, target);
        });
    }
    {
        std::lock_guard<std::mutex> lock(impl_->m);
        // Timers keep their remaining time across the change of scale.
        double oldNow = old->now();
        double newNow = clock->now();
        std::map<TimerKey, std::shared_ptr<Timer::State>> moved;
        for (auto& [key, t] : impl_->timers) {
            // A timer due at 105 when the old clock shows 100 and the new one 0 becomes due at 5.
            // The number stays, so equal times keep their order.
            t->key = TimerKey(key.first - oldNow + newNow, key.second);
            moved.emplace(t->key, t);
        }
        impl_->timers.swap(moved);
        impl_->clock = std::move(clock);
        impl_->driverId = driver;
    }
    // The wait in progress was worked out on the old clock, so the loop must start it anew.
    impl_->wake();
}

std::shared_ptr<Clock> MainQueue::clock() const {
    std::lock_guard<std::mutex> lock(impl_->m);
    return impl_->clock;
}

double MainQueue::now() const { return impl_->clockNow(); }

void MainQueue::shutdown() {
    {
        std::unique_lock<std::mutex> lock(impl_->m);
        // Set before drop(), which unlocks while closures die; anything they try to post or
        // schedule then is refused.
        impl_->closed = true;
        impl_->drop(lock);
    }
    // Frees threads in waitForPostAfter, which check `closed`; the wake below lets the loops
    // notice it and return.
    impl_->postedSignal.notify_all();
    impl_->wake();
}

}  // namespace core
