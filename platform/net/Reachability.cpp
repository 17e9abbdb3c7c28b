/*
 * Decides whether the network is reachable from a forced answer, a loopback host name or the state
 * of the local interfaces, in that order, and posts a notification when the answer changes. A
 * background thread repeats the question at an interval, and setOverride() asks it at once; both
 * compare the result with the shared lastSeen. One mutex guards the shared state. It is not
 * recursive, so it is released before isReachable() or the installed check is called, as these may
 * take it again.
 */
#include "net/Reachability.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "core/MainQueue.h"
#include "core/SignalStack.h"
#include "core/Notifications.h"
#include "net/Url.h"

namespace net {
namespace {

struct ReachState {
    std::mutex mutex;
    std::optional<bool> forced;
    std::function<bool()> interfaceCheck;

    // The poller.
    std::condition_variable wake;
    std::thread poller;
    bool polling = false;
    bool stopPolling = false;
    double interval = 3.0;
    std::optional<bool> lastSeen;
};

ReachState& reachState() {
    // Never deleted, so the std::thread inside is not destroyed at exit while still joinable,
    // which would end the process through std::terminate.
    static ReachState* s = new ReachState;  // used by the poller thread until exit
    return *s;
}

bool usableAddress(const sockaddr* addr) {
    if (!addr) return false;
    if (addr->sa_family == AF_INET) return true;
    if (addr->sa_family == AF_INET6) {
        const auto* a6 = reinterpret_cast<const sockaddr_in6*>(addr);
        // A link-local address alone does not reach anything beyond the link.
        return !IN6_IS_ADDR_LINKLOCAL(&a6->sin6_addr) && !IN6_IS_ADDR_LOOPBACK(&a6->sin6_addr);
    }
    return false;
}

void postChange(bool reachable) {
    core::MainQueue::shared().postUnowned([reachable] {
        core::NotificationCenter::shared().post(kNetworkReachabilityChangedNotification, nullptr,
                                                core::Value{{"reachable", reachable}});
    });
}

// Records `now` as the last answer seen; posts the change notice when it differs.
void noteAnswer(bool now) {
    ReachState& s = reachState();
    bool changed;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        // The first answer is only a baseline: true, true, false posts one notice, at the false.
        changed = s.lastSeen.has_value() && *s.lastSeen != now;
        s.lastSeen = now;
    }
    if (changed) postChange(now);
}

void pollLoop() {
    ReachState& s = reachState();
    std::unique_lock<std::mutex> lock(s.mutex);
    while (!s.stopPolling) {
        lock.unlock();
        noteAnswer(Reachability::isReachable());
        lock.lock();
        auto wait = std::chrono::duration<double>(s.interval);
        // The predicate holds only for a stop, so other wake-ups go back to waiting and a new
        // interval counts from the next round.
        s.wake.wait_for(lock, wait, [&] { return s.stopPolling; });
    }
    s.polling = false;
}

}  // namespace

bool Reachability::hasNetworkInterface() {
    std::function<bool()> check;
    {
        ReachState& s = reachState();
        std::lock_guard<std::mutex> lock(s.mutex);
        check = s.interfaceCheck;
    }
    if (check) return check();
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return false;
    bool found = false;
    for (ifaddrs* i = list; i && !found; i = i->ifa_next) {
        unsigned flags = i->ifa_flags;
        if (!(flags & IFF_UP) || !(flags & IFF_RUNNING) || (flags & IFF_LOOPBACK)) continue;
        found = usableAddress(i->ifa_addr);
    }
    freeifaddrs(list);
    return found;
}

// A forced false wins even for a loopback host; without an override, such a host is reachable with
// no interface up.
bool Reachability::isReachable(std::string_view host) {
    if (auto forced = override()) return *forced;
    if (!host.empty() && isLoopbackHost(host)) return true;
    return hasNetworkInterface();
}

void Reachability::setOverride(std::optional<bool> reachable) {
    ReachState& s = reachState();
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        s.forced = reachable;
    }
    // Tell observers at once when the forced answer changes what they saw.
    bool now = isReachable();
    bool changed;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        // Unlike in noteAnswer(), an override set before any answer was seen posts a notice too.
        changed = !s.lastSeen.has_value() || *s.lastSeen != now;
        s.lastSeen = now;
    }
    if (changed) postChange(now);
}

// An empty function brings back the built-in interface scan.
void Reachability::setInterfaceCheck(std::function<bool()> check) {
    ReachState& s = reachState();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.interfaceCheck = std::move(check);
}

std::optional<bool> Reachability::override() {
    ReachState& s = reachState();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.forced;
}

void Reachability::startMonitoring(double intervalSeconds) {
    ReachState& s = reachState();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Zero, negative and NaN intervals fail the comparison and become 0.05 s, so the poller cannot
    // spin without a pause.
    s.interval = intervalSeconds > 0.05 ? intervalSeconds : 0.05;
    if (s.polling) {
        s.wake.notify_all();
        return;
    }
    if (s.poller.joinable()) s.poller.join();
    s.polling = true;
    s.stopPolling = false;
    s.poller = std::thread([] {
        core::ThreadSignalStack signalStack;
        pollLoop();
    });
}

void Reachability::stopMonitoring() {
    ReachState& s = reachState();
    std::thread t;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        s.stopPolling = true;
        s.wake.notify_all();
        t = std::move(s.poller);
    }
    // Joined after the mutex is released, because the poller needs it to see stopPolling and
    // leave. Calling this from the interface check on the poller thread would make that thread
    // join itself.
    if (t.joinable()) t.join();
}

}  // namespace net
