/*
 * Exercises the process-wide shell state through its free functions: the current forum, switches,
 * screen metrics, text conversion and a replaceable table of hooks. Since that state outlives a
 * single test, a shared fixture resets it around each one, and the tests rely on starting from
 * defaults. Most tests write through a setter and read back through a getter, while the hook tests
 * install lambdas that record calls in local variables. The last test runs writers and readers in
 * parallel to check that a forum is read as one consistent snapshot.
 */
#include "services/ShellState.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "core/Localization.h"
#include "net/Reachability.h"

namespace S = ShellState;
using core::Value;

namespace {

// Resets on both sides of a test, so neither earlier state nor an early failure leaks into the
// next one. The reachability override belongs to another module and is cleared separately; left in
// place, it would go on forcing the network answer in later tests.
class ShellStateTest : public testing::Test {
protected:
    void SetUp() override { S::resetForTesting(); }
    void TearDown() override {
        S::resetForTesting();
        net::Reachability::setOverride(std::nullopt);
    }
};

TEST_F(ShellStateTest, DefaultsOfAFreshProcess) {
    const S::CurrentForum f = S::currentForum();
    EXPECT_EQ(f.url, "");
    EXPECT_EQ(f.name, "");
    EXPECT_EQ(f.label, "");
    EXPECT_EQ(f.forumID, 0);
    EXPECT_EQ(S::userAgent(), "Zubrik");
    EXPECT_FALSE(S::usageAnalyticsEnabled());
    EXPECT_FALSE(S::displayInEnglish());
    EXPECT_FALSE(S::pushWithoutAnimation());
    EXPECT_TRUE(S::isPortrait());
    // Portrait 320 by 480 is the same size the metrics test expects for a device that is neither
    // tablet nor tall.
    EXPECT_EQ(S::screenWidth(), 320);
    EXPECT_EQ(S::screenHeight(), 480);
}

TEST_F(ShellStateTest, CurrentForumIsSetNormalisedAndReset) {
    S::setCurrentForum("forum.example.com", "Example Forum", 1234);
    EXPECT_EQ(S::currentForumURL(), "http://forum.example.com/");
    EXPECT_EQ(S::currentForumName(), "Example Forum");
    EXPECT_EQ(S::currentForumLabel(), "Forum-1234");
    EXPECT_EQ(S::currentForumID(), 1234);

    // An address that already has a scheme and a closing slash must come through unchanged, with
    // https kept.
    S::setCurrentForum("https://x.org/board/", "X", 7);
    EXPECT_EQ(S::currentForumURL(), "https://x.org/board/");
    EXPECT_EQ(S::currentForumLabel(), "Forum-7");

    S::resetCurrentForum();
    EXPECT_EQ(S::currentForumURL(), "");
    EXPECT_EQ(S::currentForumLabel(), "");
    EXPECT_EQ(S::currentForumID(), 0);

    // A real forum is set first so that the empty address has something to clear; otherwise the
    // checks would pass on the state left by the reset above.
    S::setCurrentForum("https://x.org/", "X", 7);
    S::setCurrentForum("", "ignored", 9);  // an empty address leaves no forum current
    EXPECT_EQ(S::currentForumURL(), "");
    EXPECT_EQ(S::currentForumName(), "");
}

TEST_F(ShellStateTest, SwitchesAndUserAgent) {
    S::setUserAgent("Mozilla/5.0 Firefox/3.5.6 Zubrik/1.0");
    EXPECT_EQ(S::userAgent(), "Mozilla/5.0 Firefox/3.5.6 Zubrik/1.0");
    S::setUsageAnalyticsEnabled(true);
    EXPECT_TRUE(S::usageAnalyticsEnabled());

    // Display in English is the switch the localisation reads.
    S::setDisplayInEnglish(true);
    EXPECT_TRUE(core::displayInEnglish());
    // Writing through core and reading through the shell checks the opposite direction, which a
    // private copy of the flag would fail.
    core::setDisplayInEnglish(false);
    EXPECT_FALSE(S::displayInEnglish());
}

TEST_F(ShellStateTest, NoAnimationFlagIsOneShot) {
    EXPECT_FALSE(S::takePushWithoutAnimation());
    S::setPushWithoutAnimation(true);
    EXPECT_TRUE(S::pushWithoutAnimation());
    // Taking the flag returns its value and clears it in one call, whereas the plain getter on the
    // line before leaves it set.
    EXPECT_TRUE(S::takePushWithoutAnimation());
    EXPECT_FALSE(S::pushWithoutAnimation());
    EXPECT_FALSE(S::takePushWithoutAnimation());
}

// One row of input flags with the portrait and landscape sizes expected for them.
struct MetricsCase {
    bool tablet;
    bool tall;
    int pw, ph, lw, lh;
};

TEST_F(ShellStateTest, DeviceMetricsAndOrientation) {
    // The first two rows differ only in the tall flag yet expect the same size: tall matters only
    // when the device is not a tablet.
    const std::vector<MetricsCase> cases = {
        {true, false, 768, 1024, 1024, 768},
        {true, true, 768, 1024, 1024, 768},
        {false, true, 320, 568, 568, 320},
        {false, false, 320, 480, 480, 320},
    };
    for (const auto& c : cases) {
        S::setDeviceMetrics(c.tablet, c.tall);
        const S::ScreenMetrics m = S::screenMetrics();
        EXPECT_EQ(m.portraitWidth, c.pw);
        EXPECT_EQ(m.portraitHeight, c.ph);
        EXPECT_EQ(m.landscapeWidth, c.lw);
        EXPECT_EQ(m.landscapeHeight, c.lh);
        // Orientation is set explicitly because the previous row leaves the state in landscape.
        S::setPortrait(true);
        EXPECT_EQ(S::screenWidth(), c.pw);
        EXPECT_EQ(S::screenHeight(), c.ph);
        S::setPortrait(false);
        EXPECT_FALSE(S::isPortrait());
        EXPECT_EQ(S::screenWidth(), c.lw);
        EXPECT_EQ(S::screenHeight(), c.lh);
    }
}

TEST_F(ShellStateTest, CheckNetworkStatusFollowsReachability) {
    net::Reachability::setOverride(false);
    EXPECT_FALSE(S::checkNetworkStatus());
    net::Reachability::setOverride(true);
    EXPECT_TRUE(S::checkNetworkStatus());
    // The forced answer must go first; with it still true, the loopback check below would pass
    // whatever the forum address was.
    net::Reachability::setOverride(std::nullopt);
    // A forum on this machine is reachable without a network.
    S::setCurrentForum("http://127.0.0.1:8123/", "Local", 1);
    EXPECT_TRUE(S::checkNetworkStatus());
}

TEST_F(ShellStateTest, GetStrFromData) {
    EXPECT_EQ(S::getStrFromData(Value("text")), std::optional<std::string>("text"));
    // An empty string is a present value, distinct from the empty optional expected for null,
    // numbers and arrays.
    EXPECT_EQ(S::getStrFromData(Value("")), std::optional<std::string>(""));
    EXPECT_EQ(S::getStrFromData(Value::data("h\xC3\xA9")), std::optional<std::string>("hé"));
    // These bytes are ISO-2022-JP, where escape sequences switch to a two-byte Japanese set and
    // back to ASCII. They are all 7-bit, so they would also pass as valid UTF-8, and the escapes
    // have to be recognised to get the Japanese text.
    EXPECT_EQ(S::getStrFromData(Value::data("\x1b$B$3$s\x1b(B")), std::optional<std::string>("こん"));
    // Neither byte can occur in UTF-8, and the result is no value rather than replacement
    // characters.
    EXPECT_FALSE(S::getStrFromData(Value::data("\xFF\xFE")).has_value());
    EXPECT_FALSE(S::getStrFromData(Value()).has_value());
    EXPECT_FALSE(S::getStrFromData(Value(12)).has_value());
    EXPECT_FALSE(S::getStrFromData(Value::array({Value("a")})).has_value());
}

TEST_F(ShellStateTest, HooksDoNothingUntilSet) {
    EXPECT_FALSE(S::passwordForQuestionPrompt("Please enter your password to proceed", "Password").has_value());
    S::presentLoginController(nullptr, true);
    S::pushTabBarViewController(nullptr);
    S::pushGuestViewController(nullptr);
    S::addAccountForumIDAccountPassword("http://f.com/", 1, "bob", "secret");
    S::removeImageFiles();
    S::updateUnreadBadges(3, 4);
    const S::Hooks h = S::hooks();
    EXPECT_FALSE(h.passwordForQuestionPrompt);
    EXPECT_FALSE(h.pushTabBarViewController);
}

TEST_F(ShellStateTest, InstalledHooksReceiveTheirArguments) {
    std::vector<std::string> calls;
    S::Hooks h;
    // The lambdas hold references to the local call list, so they must not run after this test
    // body returns.
    h.passwordForQuestionPrompt = [&](const std::string& q, const std::string& p) -> std::optional<std::string> {
        calls.push_back("prompt:" + q + "|" + p);
        return std::string("typed");
    };
    h.presentLoginController = [&](const S::Screen& s, bool label) {
        calls.push_back(std::string("login:") + (s ? "screen" : "none") + (label ? ":1" : ":0"));
    };
    h.pushTabBarViewController = [&](const S::Screen&) { calls.push_back("tabbar"); };
    h.pushGuestViewController = [&](const S::Screen&) { calls.push_back("guest"); };
    h.addAccountForumIDAccountPassword = [&](const std::string& url, int64_t id, const std::string& account,
                                             const std::string& password) {
        // Records the password's length instead of its text, so "pw" appears as 2 in the expected
        // list.
        calls.push_back("account:" + url + "|" + std::to_string(id) + "|" + account + "|" +
                        std::to_string(password.size()));
    };
    h.removeImageFiles = [&] { calls.push_back("images"); };
    h.updateUnreadBadges = [&](int64_t m, int64_t f) {
        calls.push_back("badges:" + std::to_string(m) + "," + std::to_string(f));
    };
    S::setHooks(std::move(h));

    EXPECT_EQ(S::passwordForQuestionPrompt("Q?", "Password"), std::optional<std::string>("typed"));
    S::presentLoginController(nullptr, true);
    S::pushTabBarViewController(nullptr);
    S::pushGuestViewController(nullptr);
    S::addAccountForumIDAccountPassword("http://f.com/", 42, "bob", "pw");
    S::removeImageFiles();
    S::updateUnreadBadges(2, 0);
    const std::vector<std::string> expected = {
        "prompt:Q?|Password", "login:none:1", "tabbar", "guest", "account:http://f.com/|42|bob|2", "images",
        "badges:2,0",
    };
    // Comparing the whole list checks the order and that each hook ran exactly once, as well as
    // the arguments.
    EXPECT_EQ(calls, expected);
}

TEST_F(ShellStateTest, EditHooksChangesOnlyWhatItTouches) {
    int tab = 0, guest = 0;
    S::editHooks([&](S::Hooks& h) { h.pushTabBarViewController = [&](const S::Screen&) { ++tab; }; });
    // The second edit must start from the current table; starting from an empty one would drop the
    // tab bar hook and leave its count at 0.
    S::editHooks([&](S::Hooks& h) { h.pushGuestViewController = [&](const S::Screen&) { ++guest; }; });
    S::pushTabBarViewController(nullptr);
    S::pushGuestViewController(nullptr);
    EXPECT_EQ(tab, 1);
    EXPECT_EQ(guest, 1);
    S::setHooks({});
    S::pushTabBarViewController(nullptr);
    EXPECT_EQ(tab, 1);
}

TEST_F(ShellStateTest, HooksMayCallBackIntoTheState) {
    // A hook runs outside the lock: it can read and change the state, even
    // replace the hooks.
    S::setCurrentForum("http://f.com/", "F", 5);
    std::string seen;
    S::editHooks([&](S::Hooks& h) {
        h.pushTabBarViewController = [&](const S::Screen&) {
            seen = S::currentForumURL();
            S::setPushWithoutAnimation(false);
            // The running hook clears the table it was installed in, so the callable has to stay
            // alive until the call returns.
            S::setHooks({});
        };
    });
    S::pushTabBarViewController(nullptr);
    EXPECT_EQ(seen, "http://f.com/");
    EXPECT_FALSE(S::hooks().pushTabBarViewController);
}

TEST_F(ShellStateTest, ReadersSeeWholeForumStatesWhileWritersChangeIt) {
    std::atomic<bool> stop{false};
    std::atomic<int> bad{0};
    std::vector<std::thread> threads;
    for (int w = 0; w < 2; ++w) {
        threads.emplace_back([&, w] {
            for (int i = 1; i <= 2000; ++i) {
                // The writers use separate ID ranges, 1 to 2000 and 10001 to 12000, so a mixture
                // of their values cannot look like a valid forum.
                const int id = w * 10000 + i;
                S::setCurrentForum("http://f" + std::to_string(id) + ".com/", "F" + std::to_string(id), id);
                S::setUserAgent("UA" + std::to_string(id));
            }
        });
    }
    for (int r = 0; r < 3; ++r) {
        threads.emplace_back([&] {
            while (!stop.load()) {
                // All fields come from one call; separate getters could straddle a write and
                // report a mismatch that is not an error.
                const S::CurrentForum f = S::currentForum();
                // Until the first write lands there is no forum to compare.
                if (f.url.empty()) continue;
                const std::string id = std::to_string(f.forumID);
                if (f.url != "http://f" + id + ".com/" || f.name != "F" + id || f.label != "Forum-" + id) ++bad;
                (void)S::userAgent();
                (void)S::checkNetworkStatus();
            }
        });
    }
    // The first two threads are the writers. They are joined before the stop flag is raised so
    // that readers keep running for the whole of the writing; joining a reader first would wait
    // forever.
    threads[0].join();
    threads[1].join();
    stop = true;
    for (size_t i = 2; i < threads.size(); ++i) threads[i].join();
    EXPECT_EQ(bad.load(), 0);
}

}  // namespace
