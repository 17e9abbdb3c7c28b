/*
 * Keeps one process-wide count and tells the registered observers when it changes. A change is
 * stored under the state mutex; delivery then runs under a second, recursive lock with the first
 * one released, so an observer may read the count, add or remove observers, or change the count
 * again on the same thread.
 */
#include "net/Activity.h"

#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace net {
namespace {

struct ActivityState {
    std::mutex mutex;
    // Serialises deliveries; each delivery reads the count afresh, so the last
    // one an observer sees is always the current count.
    std::recursive_mutex deliver;
    int count = 0;
    ActivityObserverId nextId = 1;
    std::map<ActivityObserverId, std::shared_ptr<std::function<void(int)>>> observers;
};

ActivityState& state() {
    static ActivityState* s = new ActivityState;  // lives until exit, used by detached threads
    return *s;
}

void change(int delta) {
    ActivityState& s = state();
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        int next = s.count + delta;
        if (next < 0) next = 0;
        // An end at count 0 gives next = 0 again, so nothing is stored and no observer is called.
        if (next == s.count) return;
        s.count = next;
    }
    std::lock_guard<std::recursive_mutex> deliver(s.deliver);
    int now;
    std::vector<std::shared_ptr<std::function<void(int)>>> observers;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        now = s.count;
        // Holding shared pointers keeps each function alive during the loop, even when an observer
        // removes itself; one removed after this copy may still get this call.
        for (auto& [id, fn] : s.observers) observers.push_back(fn);
    }
    for (auto& o : observers) (*o)(now);
}

}  // namespace

int activityCount() {
    ActivityState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.count;
}

void activityBegin() { change(+1); }
void activityEnd() { change(-1); }

ActivityObserverId addActivityObserver(std::function<void(int)> observer) {
    ActivityState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    ActivityObserverId id = s.nextId++;
    s.observers[id] = std::make_shared<std::function<void(int)>>(std::move(observer));
    return id;
}

void removeActivityObserver(ActivityObserverId id) {
    ActivityState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.observers.erase(id);
}

}  // namespace net
