// Time sources for the main queue's timers.
//
// The real clock is the system's monotonic clock. A ManualClock stands still
// until a test advances it; advancing fires, in order, every timer of the main
// queues that use it and that fall due on the way, without sleeping.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace core {

class Clock {
public:
    virtual ~Clock();
    // Seconds on a monotonic scale (the origin is arbitrary).
    virtual double now() const = 0;
    // True for a clock that moves only when told to (timers then never wait
    // in real time).
    virtual bool isManual() const { return false; }

    // The process's monotonic clock.
    static std::shared_ptr<Clock> real();
};

// Seconds since 1970 from the system's wall clock.
double secondsSince1970();
// The monotonic clock's seconds, as Clock::real()->now().
double monotonicSeconds();

class ManualClock final : public Clock {
public:
    explicit ManualClock(double start = 0.0);
    ~ManualClock() override;

    double now() const override;
    bool isManual() const override { return true; }

    // Moves the time forward by `seconds` (negative counts as 0). Called on the
    // main thread, it runs the main queues driven by this clock through every
    // due timer on the way, in time order, one turn per instant; called on
    // another thread, it moves the time and wakes those queues.
    void advance(double seconds);

    // Used by MainQueue: a driver receives the target time of an advance and
    // steps the queue up to it (through moveTo).
    using Driver = std::function<void(double target)>;
    uint64_t addDriver(Driver driver);
    void removeDriver(uint64_t id);
    // Sets the time; never moves backwards. For drivers stepping through timers.
    void moveTo(double time);

private:
    mutable std::mutex mutex_;
    double now_;
    uint64_t nextId_ = 1;
    std::vector<std::pair<uint64_t, Driver>> drivers_;
};

}  // namespace core
