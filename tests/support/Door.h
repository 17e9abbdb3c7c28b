// A door that work waits at until the test opens it: a test holds a download,
// a forum answer or any worker in the middle, looks at what the program shows
// meanwhile, then lets it go on. Share it by shared_ptr with the worker, so
// that a worker still waiting when the test ends finds it alive.
#pragma once

#include <condition_variable>
#include <mutex>

namespace testsupport {

class Door {
public:
    void open() {
        std::lock_guard<std::mutex> lock(mutex_);
        open_ = true;
        cv_.notify_all();
    }
    // Blocks until the door is open (at once when it is).
    void pass() {
        std::unique_lock<std::mutex> lock(mutex_);
        cv_.wait(lock, [&] { return open_; });
    }
    bool isOpen() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return open_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    bool open_ = false;
};

}  // namespace testsupport
