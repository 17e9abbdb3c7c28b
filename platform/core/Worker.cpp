#include "core/Worker.h"

#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "core/MainQueue.h"
#include "core/SignalStack.h"

namespace core {

Status detach(std::function<void()> fn, std::string_view name) {
    if (!fn) return Error("core.thread", 1, "nothing to run");
    std::string threadName(name.substr(0, 15));
    try {
        std::thread([fn = std::move(fn), threadName]() mutable {
            // The crash handler can record a stack overflow on this thread too.
            ThreadSignalStack signalStack;
            if (!threadName.empty()) pthread_setname_np(pthread_self(), threadName.c_str());
            try {
                fn();
            } catch (const std::exception& e) {
                logEdgeFailure(threadName.empty() ? "worker" : threadName, e.what());
            } catch (...) {
                logEdgeFailure(threadName.empty() ? "worker" : threadName, "unknown exception");
            }
            // What the closure captured dies here, still inside the guard's reach.
            try {
                fn = nullptr;
            } catch (...) {
                logEdgeFailure("worker", "exception while releasing the worker's objects");
            }
        }).detach();
    } catch (const std::system_error& e) {
        return Error("core.thread", e.code().value(), std::string("cannot start a thread: ") + e.what());
    }
    return okStatus();
}

namespace {

struct RoadCount {
    std::mutex mutex;
    std::condition_variable idle;
    int live = 0;
};

RoadCount& roadCount() {
    // Never destroyed: tickets may die on workers while the program exits.
    static auto* count = new RoadCount();
    return *count;
}

}  // namespace

namespace workerdetail {

Ticket::Ticket() {
    RoadCount& c = roadCount();
    std::lock_guard<std::mutex> lock(c.mutex);
    ++c.live;
}

Ticket::~Ticket() {
    RoadCount& c = roadCount();
    bool nowIdle = false;
    {
        std::lock_guard<std::mutex> lock(c.mutex);
        nowIdle = --c.live == 0;
    }
    if (!nowIdle) return;
    c.idle.notify_all();
    // A main thread waiting in waitForIdle looks again at once.
    MainQueue::shared().wake();
}

Status start(std::function<void()> fn, std::shared_ptr<Ticket> ticket, std::string_view name) {
    // The ticket rides along with the closure: it dies with the closure's
    // last copy (the worker's, or the posted answer's on the main thread).
    Status started = detach([fn = std::move(fn), ticket = std::move(ticket)]() mutable { fn(); }, name);
    if (!started.ok()) logEdgeFailure(name.empty() ? "worker road" : name, started.error().describe());
    return started;
}

}  // namespace workerdetail

Status runInBackground(std::function<void()> work, std::string_view name) {
    if (!work) return Error("core.thread", 1, "nothing to run");
    auto ticket = std::make_shared<workerdetail::Ticket>();
    std::weak_ptr<workerdetail::Ticket> mine = ticket;
    return workerdetail::start(
        [work = std::move(work), mine]() mutable {
            work();
            // What the work posted to the main thread runs before the worker
            // counts as ended: the ticket's last copy goes there, after it.
            if (auto t = mine.lock()) MainQueue::shared().postUnowned([t] {});
        },
        std::move(ticket), name);
}

std::shared_ptr<const void> keepLive() { return std::make_shared<workerdetail::Ticket>(); }

int liveWorkers() {
    RoadCount& c = roadCount();
    std::lock_guard<std::mutex> lock(c.mutex);
    return c.live;
}

bool waitForIdle(double timeoutSeconds) {
    if (MainQueue::isMainThread())
        return MainQueue::shared().runUntil([] { return liveWorkers() == 0; }, timeoutSeconds);
    RoadCount& c = roadCount();
    std::unique_lock<std::mutex> lock(c.mutex);
    return c.idle.wait_for(lock, std::chrono::duration<double>(timeoutSeconds), [&] { return c.live == 0; });
}

void releaseOnMain(std::shared_ptr<const void> object) {
    if (!object) return;
    if (MainQueue::isMainThread()) {
        object.reset();
        return;
    }
    // When the queue no longer takes closures, the closure (and the object) dies here.
    MainQueue::shared().postUnowned([object = std::move(object)]() mutable { object.reset(); });
}

void logEdgeFailure(std::string_view where, std::string_view what) {
    static std::mutex m;
    std::lock_guard<std::mutex> lock(m);
    std::fprintf(stderr, "zubrik: %.*s: %.*s\n", static_cast<int>(where.size()), where.data(),
                 static_cast<int>(what.size()), what.data());
}

}  // namespace core
