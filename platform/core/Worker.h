// Worker threads: one detached thread per call, and handing objects back to
// the main thread to die there.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string_view>

#include "core/Error.h"

namespace core {

// Runs `fn` on a new detached thread (named `name` for debuggers, at most 15
// bytes kept). `fn` should hold shared_ptrs to what it uses. An exception that
// escapes `fn` is caught at the thread's edge and logged. Fails only when the
// system cannot start a thread.
Status detach(std::function<void()> fn, std::string_view name = {});

// Drops this reference to `object` on the main thread: inline there, posted
// from elsewhere. Pass the caller's last reference (std::move it) so that a
// screen whose last owner is a worker dies on the main thread.
void releaseOnMain(std::shared_ptr<const void> object);

// A cancellation flag shared between the one who asks and the worker that
// checks. Copies share the flag.
class CancelToken {
public:
    CancelToken() : flag_(std::make_shared<std::atomic<bool>>(false)) {}
    void cancel() const { flag_->store(true, std::memory_order_release); }
    bool isCancelled() const { return flag_->load(std::memory_order_acquire); }

private:
    std::shared_ptr<std::atomic<bool>> flag_;
};

// Writes one line about a failure caught at the edge of a thread, a loop or a
// callback to the standard error stream. Never pass secrets.
void logEdgeFailure(std::string_view where, std::string_view what);

}  // namespace core
