/*
 * Exercises Reachability's shared static state: the answer for a host, the forced override and the
 * polling monitor. Changes arrive as notifications on the main queue, so a test adds an observer,
 * alters the override or the faked interface check, and runs the queue until the observer's vector
 * has grown. That state and the queue outlive a test, so the observing tests drain the queue first
 * and undo their settings afterwards.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "core/MainQueue.h"
#include "core/Notifications.h"
#include "net/Reachability.h"

using net::Reachability;

namespace {

// Clears the forced answer when the scope ends, even if a failed ASSERT returns early. The first
// test requires that no override is set.
struct OverrideReset {
    ~OverrideReset() { Reachability::setOverride(std::nullopt); }
};

// Delivers whatever earlier tests left on the main queue.
void drainMain() { core::MainQueue::shared().runUntil([] { return false; }, 0.05); }

}  // namespace

TEST(Reachability, LoopbackTargetsAreAlwaysReachable) {
    ASSERT_FALSE(Reachability::override());
    for (const char* host : {"127.0.0.1", "localhost", "::1", "[::1]"})
        EXPECT_TRUE(Reachability::isReachable(host)) << host;
    // Elsewhere the answer is whether a real interface is up.
    EXPECT_EQ(Reachability::isReachable("forum.example.com"), Reachability::hasNetworkInterface());
    EXPECT_EQ(Reachability::isReachable(), Reachability::hasNetworkInterface());
}

TEST(Reachability, OverrideWinsAndPostsAChangeOnMain) {
    OverrideReset reset;
    drainMain();
    std::vector<bool> seen;
    bool offMain = false;
    auto obs = core::NotificationCenter::shared().addObserver(
        net::kNetworkReachabilityChangedNotification, nullptr, [&](const core::Notification& n) {
            if (!core::MainQueue::isMainThread()) offMain = true;
            seen.push_back(n.userInfo["reachable"].boolValue());
        });

    Reachability::setOverride(false);
    EXPECT_FALSE(Reachability::isReachable());
    // A forced false covers loopback too, which is otherwise reachable without any interface.
    EXPECT_FALSE(Reachability::isReachable("127.0.0.1"));
    ASSERT_TRUE(core::MainQueue::shared().runUntil([&] { return !seen.empty(); }, 5));
    EXPECT_FALSE(seen.back());

    Reachability::setOverride(true);
    EXPECT_TRUE(Reachability::isReachable("forum.example.com"));
    ASSERT_TRUE(core::MainQueue::shared().runUntil([&] { return seen.size() >= 2; }, 5));
    EXPECT_TRUE(seen.back());

    // The same answer again is no change.
    Reachability::setOverride(true);
    // The condition is never true, so the full 0.1 seconds pass and a wrongly posted third notice
    // would have time to arrive.
    core::MainQueue::shared().runUntil([] { return false; }, 0.1);
    EXPECT_EQ(seen.size(), 2u);
    EXPECT_FALSE(offMain);
}

TEST(Reachability, PollerReportsChanges) {
    OverrideReset reset;
    // Atomic, so the check may read it on whatever thread calls it while the test writes.
    std::atomic<bool> up{true};
    Reachability::setInterfaceCheck([&] { return up.load(); });
    drainMain();
    std::vector<bool> seen;
    auto obs = core::NotificationCenter::shared().addObserver(
        net::kNetworkReachabilityChangedNotification, nullptr,
        [&](const core::Notification& n) { seen.push_back(n.userInfo["reachable"].boolValue()); });
    auto& main = core::MainQueue::shared();

    Reachability::startMonitoring(0.05);
    Reachability::startMonitoring(0.05);  // a second start only changes the interval
    // The first poll may report the step from an earlier answer; after it,
    // nothing changes and nothing is posted.
    main.runUntil([] { return false; }, 0.2);
    seen.clear();
    main.runUntil([] { return false; }, 0.2);
    EXPECT_TRUE(seen.empty());

    up = false;
    ASSERT_TRUE(main.runUntil([&] { return !seen.empty(); }, 5));
    EXPECT_FALSE(seen.back());
    EXPECT_FALSE(Reachability::isReachable("forum.example.com"));
    EXPECT_TRUE(Reachability::isReachable("127.0.0.1"));

    up = true;
    ASSERT_TRUE(main.runUntil([&] { return seen.size() >= 2; }, 5));
    EXPECT_TRUE(seen.back());

    Reachability::stopMonitoring();
    Reachability::stopMonitoring();
    // Taken after the stop; the step to false that follows is one a running poller would post.
    size_t count = seen.size();
    up = false;
    main.runUntil([] { return false; }, 0.2);
    EXPECT_EQ(seen.size(), count);  // stopped: no more notices
    // The installed check refers to the local flag, so it has to go before that variable does.
    Reachability::setInterfaceCheck(nullptr);
}
