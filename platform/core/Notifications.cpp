/*
 * Keeps a locked list of observer registrations and runs the matching handlers on the posting
 * thread. The list holds shared pointers, while an Observation token shares the same registration,
 * which points back to the list only weakly. Delivery copies the matches under the lock and calls
 * them after releasing it, checking each one's active flag just before the call. Removal therefore
 * both clears the flag, which copies already taken can see, and erases the list entry.
 */
#include "core/Notifications.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <vector>

#include "core/Worker.h"

namespace core {

struct Observation::Registration {
    std::string name;
    const void* object = nullptr;
    NotificationCenter::Handler handler;
    const void* owner = nullptr;
    std::atomic<bool> active{true};
    // Weak, so a token that outlives its centre finds nothing to lock and just lets go.
    std::weak_ptr<NotificationCenter::Impl> center;
};

struct NotificationCenter::Impl {
    mutable std::mutex m;
    std::vector<std::shared_ptr<Observation::Registration>> regs;

    void erase(const std::shared_ptr<Observation::Registration>& r) {
        std::lock_guard<std::mutex> lock(m);
        regs.erase(std::remove(regs.begin(), regs.end(), r), regs.end());
    }
};

Observation& Observation::operator=(Observation&& o) noexcept {
    // Without this check, a self-move would end the registration it should keep.
    if (this != &o) {
        remove();
        reg_ = std::move(o.reg_);
    }
    return *this;
}

void Observation::remove() {
    if (!reg_) return;
    reg_->active.store(false, std::memory_order_release);
    if (auto c = reg_->center.lock()) c->erase(reg_);
    reg_.reset();
}

// Also false after detach(), although the registration then still receives notifications.
bool Observation::isActive() const { return reg_ && reg_->active.load(std::memory_order_acquire); }

NotificationCenter& NotificationCenter::shared() {
    static NotificationCenter* center = new NotificationCenter();
    return *center;
}

NotificationCenter::NotificationCenter() : impl_(std::make_shared<Impl>()) {}

NotificationCenter::~NotificationCenter() {
    // Swapped out so that the handlers are destroyed after the lock is released; their captures
    // may run code that locks it again.
    std::vector<std::shared_ptr<Observation::Registration>> regs;
    {
        std::lock_guard<std::mutex> lock(impl_->m);
        regs.swap(impl_->regs);
    }
    for (auto& r : regs) r->active.store(false);
}

Observation NotificationCenter::addObserver(std::string name, const void* object, Handler handler,
                                            const void* owner) {
    if (!handler) return Observation();
    auto r = std::make_shared<Observation::Registration>();
    r->name = std::move(name);
    r->object = object;
    r->handler = std::move(handler);
    r->owner = owner;
    r->center = impl_;
    std::lock_guard<std::mutex> lock(impl_->m);
    impl_->regs.push_back(r);
    return Observation(std::move(r));
}

void NotificationCenter::post(const Notification& n) {
    // The shared pointers keep a handler alive even if it removes itself while running. With A and
    // B registered, if A removes B and adds C, this delivery runs only A.
    std::vector<std::shared_ptr<Observation::Registration>> matching;
    {
        std::lock_guard<std::mutex> lock(impl_->m);
        for (const auto& r : impl_->regs) {
            if ((r->name.empty() || r->name == n.name) && (!r->object || r->object == n.object)) matching.push_back(r);
        }
    }
    for (const auto& r : matching) {
        // Removed by an earlier observer of this same delivery: skipped.
        if (!r->active.load(std::memory_order_acquire)) continue;
        try {
            r->handler(n);
        } catch (const std::exception& e) {
            logEdgeFailure("notification " + n.name, e.what());
        } catch (...) {
            logEdgeFailure("notification " + n.name, "unknown exception");
        }
    }
}

void NotificationCenter::post(std::string name, const void* object, Value userInfo) {
    Notification n;
    n.name = std::move(name);
    n.object = object;
    n.userInfo = std::move(userInfo);
    post(n);
}

void NotificationCenter::removeObserver(const void* owner) {
    // Null is the default owner, so going on would end every registration made without one.
    if (!owner) return;
    // Declared before the lock, hence destroyed after it: a captured Observation would otherwise
    // lock the same non-recursive mutex in remove() and deadlock.
    std::vector<std::shared_ptr<Observation::Registration>> removed;
    std::lock_guard<std::mutex> lock(impl_->m);
    auto& regs = impl_->regs;
    for (auto it = regs.begin(); it != regs.end();) {
        if ((*it)->owner == owner) {
            (*it)->active.store(false, std::memory_order_release);
            removed.push_back(std::move(*it));
            it = regs.erase(it);
        } else {
            ++it;
        }
    }
}

size_t NotificationCenter::observerCount() const {
    std::lock_guard<std::mutex> lock(impl_->m);
    return impl_->regs.size();
}

}  // namespace core
