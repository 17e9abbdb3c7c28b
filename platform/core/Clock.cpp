/*
 * Supplies the time to timers from the system's steady clock or from a manual clock whose advance
 * lets its registered drivers step to the target before it moves there itself, with one mutex
 * guarding the time and the driver list.
 */
#include "core/Clock.h"

#include <algorithm>
#include <chrono>

namespace core {

Clock::~Clock() = default;

namespace {

class RealClock final : public Clock {
public:
    double now() const override { return monotonicSeconds(); }
};

}  // namespace

std::shared_ptr<Clock> Clock::real() {
    static const std::shared_ptr<Clock> clock = std::make_shared<RealClock>();
    return clock;
}

double monotonicSeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

double secondsSince1970() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

ManualClock::ManualClock(double start) : now_(start) {}
ManualClock::~ManualClock() = default;

double ManualClock::now() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return now_;
}

void ManualClock::moveTo(double time) {
    std::lock_guard<std::mutex> lock(mutex_);
    now_ = std::max(now_, time);
}

void ManualClock::advance(double seconds) {
    std::vector<Driver> drivers;
    double target;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        target = now_ + std::max(0.0, seconds);
        // Copied so that the drivers run after the lock is released: they step through moveTo,
        // which takes this same non-recursive mutex and would deadlock.
        for (const auto& d : drivers_) drivers.push_back(d.second);
    }
    // The drivers step their queues to the target; the time ends there in any case.
    for (const auto& d : drivers) d(target);
    moveTo(target);
}

uint64_t ManualClock::addDriver(Driver driver) {
    std::lock_guard<std::mutex> lock(mutex_);
    uint64_t id = nextId_++;
    drivers_.emplace_back(id, std::move(driver));
    return id;
}

void ManualClock::removeDriver(uint64_t id) {
    // Declared before the lock, so the callback is destroyed after the mutex is released;
    // destroying what it captured may then call this clock again.
    Driver dropped;
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = std::find_if(drivers_.begin(), drivers_.end(), [&](const auto& d) { return d.first == id; });
    if (it != drivers_.end()) {
        dropped = std::move(it->second);
        drivers_.erase(it);
    }
}

}  // namespace core
