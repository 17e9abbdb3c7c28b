// Named notifications, delivered synchronously on the posting thread.
//
// An observer picks a name (or every name) and a sender (or every sender). Its
// registration is an Observation that unregisters when destroyed, on any
// thread. The centre never holds its lock while an observer runs, so observers
// may post and register freely. An observer removed during a delivery is not
// called after its removal; a call already running on another thread at that
// moment finishes (observers reachable from other threads hold weak
// references to what they touch).
#pragma once

#include <any>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "core/Value.h"

namespace core {

struct Notification {
    std::string name;
    // The sender's identity (compared, never dereferenced); null for none.
    const void* object = nullptr;
    Value userInfo;
    // A typed payload for what a Value cannot carry (a screen, for instance).
    std::any payload;

    // The payload when it holds a T, otherwise null.
    template <class T>
    const T* payloadAs() const {
        return std::any_cast<T>(&payload);
    }
};

// A registration with a notification centre; ends when destroyed.
class Observation {
public:
    Observation() = default;
    ~Observation() { remove(); }
    Observation(Observation&& o) noexcept : reg_(std::move(o.reg_)) {}
    Observation& operator=(Observation&& o) noexcept;
    Observation(const Observation&) = delete;
    Observation& operator=(const Observation&) = delete;

    // Ends the registration now.
    void remove();
    // Lets go of the token but keeps the registration; it then ends only with
    // NotificationCenter::removeObserver(owner).
    void detach() { reg_.reset(); }
    bool isActive() const;

    struct Registration;

private:
    friend class NotificationCenter;
    explicit Observation(std::shared_ptr<Registration> r) : reg_(std::move(r)) {}
    std::shared_ptr<Registration> reg_;
};

class NotificationCenter {
public:
    using Handler = std::function<void(const Notification&)>;

    // The program's centre, created at first use and never destroyed.
    static NotificationCenter& shared();
    NotificationCenter();
    ~NotificationCenter();
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    // Calls `handler` for notifications named `name` (empty: any name) from
    // `object` (null: any sender). `owner` groups registrations for
    // removeObserver.
    [[nodiscard]] Observation addObserver(std::string name, const void* object, Handler handler,
                                          const void* owner = nullptr);

    // Delivers to the matching observers, in registration order, on this
    // thread, before returning. An exception that escapes an observer is
    // caught and logged.
    void post(const Notification& notification);
    void post(std::string name, const void* object = nullptr, Value userInfo = {});

    // Ends every registration made with this owner.
    void removeObserver(const void* owner);

    size_t observerCount() const;

    struct Impl;

private:
    std::shared_ptr<Impl> impl_;
};

}  // namespace core
