// Worker threads: one detached thread per call, and handing objects back to
// the main thread to die there.
//
// The worker road (runInBackground) is how the program runs work off the
// main thread and applies its answer there:
//
//   core::runInBackground(core::weakOwner(*this),
//       [forum, id] { return fetchTopics(forum, id); },          // a worker: values only
//       [](TopicsScreen& s, TopicFetch f) { s.fetchFinished(f); },  // the main thread
//       "get_topic");
//
//  - The worker never holds the owner: it gets only what the work closure
//    captured (values, shared_ptrs of objects that are not screens).
//  - The owner is locked on the main thread only, for the apply step; an
//    owner that has died by then gets nothing, and an owner whose last
//    reference goes while its work runs dies on the main thread.
//  - Every road worker is live from its start until its answer was applied
//    or dropped; waitForIdle() waits for that count to reach 0 (tests and
//    shutdown wait for work instead of sleeping).
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string_view>
#include <type_traits>
#include <utility>

#include "core/Error.h"
#include "core/MainQueue.h"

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

// ---- the worker road ------------------------------------------------------------

namespace workerdetail {

// One live road worker: counted while any copy of the ticket lives.
class Ticket {
public:
    Ticket();
    ~Ticket();
    Ticket(const Ticket&) = delete;
    Ticket& operator=(const Ticket&) = delete;
};

// Starts `fn` on a worker thread holding `ticket`; a worker that cannot start
// drops both at once (the count goes down), is logged and answers the error.
Status start(std::function<void()> fn, std::shared_ptr<Ticket> ticket, std::string_view name);

}  // namespace workerdetail

// Runs `work` on a worker thread, then `applyOnMain` on the main thread with
// the owner and what `work` answered: applyOnMain(Owner&, Answer) (or
// applyOnMain(Owner&) when `work` answers nothing), only while the owner
// lives. Neither closure may capture the owner (or anything a screen owns)
// by reference or as a shared_ptr. Fails only when no thread can start; then
// nothing runs (and the failure is logged: a caller with nothing to undo may
// ignore it).
template <class Owner, class Work, class Apply>
Status runInBackground(std::weak_ptr<Owner> owner, Work work, Apply applyOnMain, std::string_view name = {}) {
    using Answer = std::invoke_result_t<Work&>;
    auto ticket = std::make_shared<workerdetail::Ticket>();
    auto job = [owner = std::move(owner), work = std::move(work), apply = std::move(applyOnMain), ticket]() mutable {
        if constexpr (std::is_void_v<Answer>) {
            work();
            MainQueue::shared().post(
                [owner, apply = std::move(apply), ticket]() mutable {
                    if (auto o = owner.lock()) apply(*o);
                },
                owner);
        } else {
            auto answer = std::make_shared<Answer>(work());
            MainQueue::shared().post(
                [owner, apply = std::move(apply), answer, ticket]() mutable {
                    if (auto o = owner.lock()) apply(*o, std::move(*answer));
                },
                owner);
        }
    };
    return workerdetail::start(std::move(job), std::move(ticket), name);
}

// A road worker with nothing to apply (a log, a call whose answer is stored):
// counted like the others until `work` has returned.
Status runInBackground(std::function<void()> work, std::string_view name = {});

// The owner of runInBackground for an object held by shared_ptr (through
// std::enable_shared_from_this of any base), typed as the object itself.
// Call it on the thread the object belongs to (the main thread for screens):
// it takes a reference for a moment. Empty when no shared_ptr owns the object.
template <class T>
std::weak_ptr<T> weakOwner(T& self) {
    auto strong = self.weak_from_this().lock();
    if (!strong) return {};
    return std::weak_ptr<T>(std::shared_ptr<T>(strong, &self));
}

// Road workers whose answer is not yet applied or dropped. A worker without
// an owner counts until what it posted to the main thread before it ended
// has run there.
int liveWorkers();
// A handle counted as one live road worker while any copy of it lives: an
// answer applied over more than one turn of the main loop holds one until
// its last part has run (or was dropped), so waitForIdle() waits for it all.
std::shared_ptr<const void> keepLive();
// Waits until no road worker is live: on the main thread it runs the main
// queue meanwhile (answers are applied there); elsewhere it blocks, and the
// main thread must keep turning. True when idle, false after
// `timeoutSeconds` of real time.
bool waitForIdle(double timeoutSeconds);

// Writes one line about a failure caught at the edge of a thread, a loop or a
// callback to the standard error stream. Never pass secrets.
void logEdgeFailure(std::string_view where, std::string_view what);

}  // namespace core
