// The number of network transfers running now, for the activity spinner.
//
// Synchronous and asynchronous requests count themselves in while they run.
// The count never goes below zero: an unmatched end is ignored. Observers are
// called with the new count on the thread that changed it (a view posts to the
// main queue before it touches anything).
#pragma once

#include <cstdint>
#include <functional>

namespace net {

int activityCount();
void activityBegin();
void activityEnd();

using ActivityObserverId = uint64_t;
ActivityObserverId addActivityObserver(std::function<void(int)> observer);
void removeActivityObserver(ActivityObserverId id);

// Counts one transfer for its lifetime.
class ActivityScope {
public:
    ActivityScope() { activityBegin(); }
    ~ActivityScope() { activityEnd(); }
    ActivityScope(const ActivityScope&) = delete;
    ActivityScope& operator=(const ActivityScope&) = delete;
};

}  // namespace net
