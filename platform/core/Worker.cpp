#include "core/Worker.h"

#include <pthread.h>

#include <cstdio>
#include <exception>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "core/MainQueue.h"

namespace core {

Status detach(std::function<void()> fn, std::string_view name) {
    if (!fn) return Error("core.thread", 1, "nothing to run");
    std::string threadName(name.substr(0, 15));
    try {
        std::thread([fn = std::move(fn), threadName]() mutable {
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
