/*
 * Checks which observers a post reaches, in what order and on which thread, and the ways a
 * registration can end. addObserver returns an Observation that owns the registration, so the
 * tests keep it in a variable for as long as they expect calls. A post calls its observers before
 * it returns, which lets the tests check results right after it. Several tests change the
 * registrations from inside a callback, where the order of registration decides what is still to
 * come.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/Notifications.h"

using core::Notification;
using core::NotificationCenter;
using core::Observation;
using core::Value;

TEST(Notifications, FiltersByNameAndSender) {
    NotificationCenter center;
    int senderA = 0, senderB = 0;
    std::vector<std::string> got;
    auto record = [&](std::string tag) {
        return [&got, tag](const Notification& n) { got.push_back(tag + ":" + n.name); };
    };
    // An empty name matches each name and a null sender matches each sender. Delivery follows the
    // order of registration: "Changed" from senderB skips nameA and gives name, anyB, all.
    Observation byName = center.addObserver("Changed", nullptr, record("name"));
    Observation byNameAndSender = center.addObserver("Changed", &senderA, record("nameA"));
    Observation anyName = center.addObserver("", &senderB, record("anyB"));
    Observation everything = center.addObserver("", nullptr, record("all"));

    struct Case {
        std::string name;
        const void* sender;
        std::vector<std::string> expected;
    } cases[] = {
        {"Changed", &senderA, {"name:Changed", "nameA:Changed", "all:Changed"}},
        {"Changed", &senderB, {"name:Changed", "anyB:Changed", "all:Changed"}},
        {"Changed", nullptr, {"name:Changed", "all:Changed"}},
        {"Other", &senderB, {"anyB:Other", "all:Other"}},
        {"Other", nullptr, {"all:Other"}},
    };
    for (const auto& c : cases) {
        got.clear();
        center.post(c.name, c.sender);
        EXPECT_EQ(got, c.expected) << c.name;
    }
}

TEST(Notifications, UserInfoAndTypedPayload) {
    struct Screen {
        int id;
    };
    NotificationCenter center;
    std::optional<Value> info;
    std::shared_ptr<Screen> screen;
    bool wrongTypeIsNull = false;
    Observation o = center.addObserver("ModerationDone", nullptr, [&](const Notification& n) {
        info = n.userInfo;
        // The type asked for must be the one stored, here the shared_ptr and not Screen itself. A
        // mismatch gives null, as the next line checks with int.
        if (auto p = n.payloadAs<std::shared_ptr<Screen>>()) screen = *p;
        wrongTypeIsNull = n.payloadAs<int>() == nullptr;
    });
    Notification n;
    n.name = "ModerationDone";
    n.userInfo = Value({{"result", true}, {"id", "42"}});
    n.payload = std::make_shared<Screen>(Screen{7});
    center.post(n);
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ((*info)["id"], Value("42"));
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->id, 7);
    EXPECT_TRUE(wrongTypeIsNull);
}

TEST(Notifications, DestroyedObservationIsNotCalled) {
    NotificationCenter center;
    int calls = 0;
    {
        Observation o = center.addObserver("N", nullptr, [&](const Notification&) { ++calls; });
        center.post("N");
        EXPECT_TRUE(o.isActive());
    }
    center.post("N");
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(center.observerCount(), 0u);

    Observation moved = center.addObserver("N", nullptr, [&](const Notification&) { ++calls; });
    // Moving hands over the one registration, so the next post adds one call, not two.
    Observation target = std::move(moved);
    center.post("N");
    EXPECT_EQ(calls, 2);
    target = Observation();  // assigning ends the old registration
    center.post("N");
    EXPECT_EQ(calls, 2);
}

TEST(Notifications, ObserverRemovedDuringDeliveryIsNotCalledAfter) {
    NotificationCenter center;
    std::vector<std::string> order;
    // Declared before first so that its callback can capture it, but registered after it, so that
    // it is still waiting for its turn when it is removed.
    Observation second;
    Observation first = center.addObserver("N", nullptr, [&](const Notification&) {
        order.push_back("first");
        second.remove();  // removed while this delivery runs
    });
    second = center.addObserver("N", nullptr, [&](const Notification&) { order.push_back("second"); });
    center.post("N");
    EXPECT_EQ(order, std::vector<std::string>{"first"});

    // An observer that removes itself is not called again, by the same post either.
    order.clear();
    Observation self;
    // Declared and assigned in two steps so that the callback can name its own handle.
    self = center.addObserver("Self", nullptr, [&](const Notification&) {
        order.push_back("self");
        self.remove();
        // If the removal took effect only after the delivery, this post would call the same
        // observer again and recurse without end.
        center.post("Self");  // re-entrant post after removal
    });
    center.post("Self");
    EXPECT_EQ(order, std::vector<std::string>{"self"});
}

TEST(Notifications, ObserversMayPostAndRegisterDuringDelivery) {
    NotificationCenter center;
    std::vector<std::string> order;
    std::vector<Observation> added;
    Observation a = center.addObserver("A", nullptr, [&](const Notification&) {
        order.push_back("A");
        // The new handle is stored because dropping it would end the registration at once, and the
        // test would then prove nothing about delivery.
        added.push_back(center.addObserver("A", nullptr, [&](const Notification&) { order.push_back("late"); }));
        // Delivered in full inside A's callback, hence B directly after A.
        center.post("B");
    });
    Observation b = center.addObserver("B", nullptr, [&](const Notification&) { order.push_back("B"); });
    center.post("A");
    // A registration made during a delivery waits for the next post.
    EXPECT_EQ(order, (std::vector<std::string>{"A", "B"}));
}

TEST(Notifications, RemoveObserverEndsAllOfAnOwnersRegistrations) {
    NotificationCenter center;
    int owner = 0, other = 0;
    int ownerCalls = 0, otherCalls = 0;
    Observation o1 = center.addObserver("X", nullptr, [&](const Notification&) { ++ownerCalls; }, &owner);
    // detach gives up the handle without ending the registration; from then on it can be ended
    // through its owner.
    center.addObserver("Y", nullptr, [&](const Notification&) { ++ownerCalls; }, &owner).detach();
    Observation o3 = center.addObserver("X", nullptr, [&](const Notification&) { ++otherCalls; }, &other);
    center.post("X");
    center.post("Y");
    EXPECT_EQ(ownerCalls, 2);
    // Ends both registrations under this owner, the one with a handle and the detached one. The
    // two posts that follow then raise only otherCalls, from 1 to 2.
    center.removeObserver(&owner);
    EXPECT_FALSE(o1.isActive());
    center.post("X");
    center.post("Y");
    EXPECT_EQ(ownerCalls, 2);
    EXPECT_EQ(otherCalls, 2);
    EXPECT_EQ(center.observerCount(), 1u);
}

TEST(Notifications, DeliveredOnThePostingThread) {
    NotificationCenter center;
    std::thread::id seen;
    Observation o = center.addObserver("N", nullptr, [&](const Notification&) { seen = std::this_thread::get_id(); });
    std::thread::id poster;
    std::thread t([&] {
        poster = std::this_thread::get_id();
        center.post("N");
    });
    // seen and poster are plain variables written on the other thread, so they are read only after
    // the join.
    t.join();
    EXPECT_EQ(seen, poster);
}

TEST(Notifications, RegistrationsEndFromAnyThread) {
    NotificationCenter center;
    std::atomic<int> calls{0};
    std::vector<std::thread> threads;
    std::atomic<bool> done{false};
    // Posts without pause while four threads make and drop 800 registrations, so removals overlap
    // with deliveries.
    std::thread poster([&] {
        while (!done) center.post("N");
    });
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                // The handle dies at the end of each pass. How many calls happen depends on
                // timing, so the test checks only that no registration is left.
                Observation o = center.addObserver("N", nullptr, [&](const Notification&) { ++calls; });
            }
        });
    }
    for (auto& t : threads) t.join();
    done = true;
    poster.join();
    EXPECT_EQ(center.observerCount(), 0u);
}

TEST(Notifications, AThrowingObserverDoesNotStopTheOthers) {
    NotificationCenter center;
    bool secondCalled = false;
    Observation a = center.addObserver("N", nullptr, [](const Notification&) { throw std::runtime_error("boom"); });
    // Registered after the throwing observer, so it is reached only if delivery goes on past the
    // exception.
    Observation b = center.addObserver("N", nullptr, [&](const Notification&) { secondCalled = true; });
    center.post("N");
    EXPECT_TRUE(secondCalled);
}

TEST(Notifications, SharedCentreIsOne) {
    EXPECT_EQ(&NotificationCenter::shared(), &NotificationCenter::shared());
}
