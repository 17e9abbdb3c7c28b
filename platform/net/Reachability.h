// Is the network reachable?
//
// Reachable means some interface other than loopback is up and has an address,
// or the target host is a loopback address or "localhost" (a local server needs
// no network). Tests and the settings can force an answer with setOverride.
//
// A poller, started on demand, re-checks every few seconds and, when the answer
// changes, posts kNetworkReachabilityChangedNotification on the main queue
// (no object; the user info holds "reachable": Bool). Changing the override
// posts it too.
#pragma once

#include <functional>
#include <optional>
#include <string_view>

namespace net {

inline constexpr const char* kNetworkReachabilityChangedNotification =
    "kNetworkReachabilityChangedNotification";

class Reachability {
public:
    // Whether requests can go out: to `host` when it is given, to the Internet
    // when it is empty.
    static bool isReachable(std::string_view host = {});
    // Some interface other than loopback is up and holds an address.
    static bool hasNetworkInterface();

    // Forces every answer (true or false); nothing returns to the real check.
    static void setOverride(std::optional<bool> reachable);
    static std::optional<bool> override();
    // Replaces the interface check (tests of the poller); nullptr restores it.
    static void setInterfaceCheck(std::function<bool()> check);

    // Starts the change poller (once; later calls only change the interval).
    static void startMonitoring(double intervalSeconds = 3.0);
    static void stopMonitoring();
};

}  // namespace net
