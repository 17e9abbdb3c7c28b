// Going to the background and coming back: the stamps, the auto refresh of
// the visible screen by the chosen interval, the version check with its
// update offer, the "where am I" hint and the window's size change.
#include "test_resume_support.h"

#include "overlay_taps.h"
#include "services/DirectoryConfig.h"
#include "shell/AppDelegate.h"
#include "shell/AppSettings.h"
#include "support/FakeServer.h"
#include "ui/Opener.h"
#include "ui/TabBarController.h"

namespace {

using resumetest::probe;

// The probe takes the place of the directory screen and records the calls made to it. It is
// registered in SetUp because the screens are created at the launch each test makes later.
class ResumeTest : public resumetest::ResumeFixture {
protected:
    void SetUp() override {
        ResumeFixture::SetUp();
        resumetest::registerProbes({{"ZBNetworkController", "Network"}});
    }
};

// The tab to come back to depends on the saved history: index 1 when it is empty, index 3 once it
// holds a forum.
TEST_F(ResumeTest, GoingToTheBackgroundStampsTheForumAndTheLock) {
    startForum();
    launch(true);
    ShellState::setCurrentForum(forum, "Shell test forum", 1);
    core::Settings& s = core::Settings::shared();
    screen->minimize();
    const double now = shell::resumeClockNow();
    // The clock is moved by hand, so the stamp can be compared for equality with the time read
    // just after.
    EXPECT_DOUBLE_EQ(s.doubleForKey("VTRL_refreshCacheTime:" + forum), now);
    EXPECT_DOUBLE_EQ(s.doubleForKey("VTRL_lockRefreshTime"), now);
    EXPECT_EQ(s.integerForKey("VTRL_lastMainViewTabIndex"), 1);  // no history, no accounts

    // The stamps follow the manual clock; with a forum in the history the
    // accounts tab is the one to come back to.
    screen->restore();
    // Work started by the return has to end before the settings are changed for the second round.
    settleWorkers();
    s.set("VTRL_forumsArray", core::Value(std::vector<core::Value>{core::Value{{"id", "1"}}}));
    screen->advance(42);
    screen->minimize();
    EXPECT_DOUBLE_EQ(s.doubleForKey("VTRL_lockRefreshTime"), shell::resumeClockNow());
    // At least 42 seconds more, not exactly, as the steps between the two stamps may move the
    // clock too.
    EXPECT_GE(s.doubleForKey("VTRL_lockRefreshTime"), now + 42);
    EXPECT_EQ(s.integerForKey("VTRL_lastMainViewTabIndex"), 3);
}

TEST_F(ResumeTest, TheVisibleScreenReloadsOnlyAfterTheChosenInterval) {
    startForum();
    launch(true);
    ShellState::setCurrentForum(forum, "Shell test forum", 1);
    auto directory = probe("ZBNetworkController");
    ASSERT_NE(directory, nullptr);
    struct Case {
        bool enabled;
        int64_t choice;
        double away;
        bool reloads;
    };
    // Choice 1 starts to reload between 14 and 16 minutes, 2 between 29 and 31, 3 between 59 and
    // 61. Choice 0 and the unknown 7 reload after a single second. Switched off, even an hour away
    // changes nothing.
    const Case cases[] = {
        {true, 1, 14 * 60, false}, {true, 1, 16 * 60, true},  {true, 2, 29 * 60, false},
        {true, 2, 31 * 60, true},  {true, 3, 59 * 60, false}, {true, 3, 61 * 60, true},
        {true, 0, 1, true},        {true, 7, 1, true},        {false, 0, 3600, false},
    };
    core::Settings& s = core::Settings::shared();
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "enabled " << c.enabled << ", choice " << c.choice << ", away " << c.away);
        s.set("newAutoRefreshEnabled", c.enabled);
        s.set("newAutoRefreshTime", c.choice);
        // Stands for a mark left by an earlier forced refresh. A reload has to clear it, and a
        // return without one must leave it alone.
        s.set("VTRR_hasForceRefreshed:probe", true);
        shell::AppDelegate::setClearOnExit(false);
        // The counts below are then those of this one return.
        directory->calls.clear();
        goAway(c.away);
        ASSERT_TRUE(settleWorkers());
        EXPECT_EQ(directory->count("resetLoadedFlags"), c.reloads ? 1 : 0);
        EXPECT_EQ(directory->count("refreshContent"), c.reloads ? 1 : 0);
        EXPECT_EQ(shell::AppDelegate::clearOnExit(), c.reloads);
        EXPECT_EQ(s.exists("VTRR_hasForceRefreshed:probe"), !c.reloads);
        // The hint is asked at every return.
        EXPECT_EQ(directory->count("showWhereAmIPrompt"), 1);
    }
    // Views were only touched on the main thread, the flags reset before the reload.
    EXPECT_TRUE(directory->allOnMainThread);
    const auto methods = loggedMethods();
    // Five of the nine rows reload, and each should ask the forum for its configuration. Other
    // steps may ask as well, hence "at least".
    EXPECT_GE(std::count(methods.begin(), methods.end(), "get_config"), 5);
}

// With choice 0 a return would reload after any time away, so only the lack of a current forum
// holds it back here. The stamp is still written, under a key with nothing after the colon.
TEST_F(ResumeTest, OutsideAForumNothingIsRefreshed) {
    launch(true);
    auto directory = probe("ZBNetworkController");
    ASSERT_NE(directory, nullptr);
    core::Settings::shared().set("newAutoRefreshTime", int64_t(0));
    goAway(5);
    ASSERT_TRUE(settleWorkers());
    EXPECT_TRUE(core::Settings::shared().exists("VTRL_refreshCacheTime:"));
    EXPECT_EQ(directory->count("refreshContent"), 0);
    EXPECT_FALSE(shell::AppDelegate::clearOnExit());
}

TEST_F(ResumeTest, ADailyVersionCheckOffersTheUpdate) {
    testsupport::FakeServer directoryServer;
    ASSERT_TRUE(directoryServer.start(testsupport::FakeServer::fakesDir() + "/fake_directory.py",
                                      {"--app-key", "resume-test-key"}))
        << directoryServer.error();
    // Checked before the first port is used below.
    ASSERT_EQ(directoryServer.ports().size(), 3u);
    DirectoryConfig config = DirectoryConfig::current();
    config.primaryHost = "http://127.0.0.1:" + std::to_string(directoryServer.ports()[0]);
    config.appKey = "resume-test-key";
    config.appVersion = "1.0";  // the fake directory knows 2.0
    config.timeoutSeconds = 5;
    DirectoryConfig::setCurrent(config);
    launch(true);
    std::vector<std::string> opened;
    ui::setExternalOpenerHookForTesting([&opened](const std::string& url) {
        opened.push_back(url);
        return core::okStatus();
    });
    core::Settings& s = core::Settings::shared();
    s.set(shell::kAppStorePageKey, "https://apps.example.com/zubrik");

    struct Case {
        double hoursSinceLastCheck;
        bool offers;
    };
    for (const Case c : {Case{23, false}, Case{24, true}, Case{30, true}}) {
        SCOPED_TRACE(::testing::Message() << c.hoursSinceLastCheck << " hours");
        // goAway(1) adds one second, which the + 1 makes up for, so exactly the given hours have
        // passed at the check. At 24 hours that is 86400 seconds, which shows that the limit
        // itself already counts as due.
        s.set("VTRL_checkAppVersionRefreshTime", shell::resumeClockNow() + 1 - c.hoursSinceLastCheck * 3600);
        goAway(1);
        ASSERT_TRUE(settleWorkers());
        // The answer arrives on a worker, so the main loop gets a turn to show the alert before
        // the test looks.
        screen->runTurn();
        if (!c.offers) {
            EXPECT_EQ(topAlert(), nullptr);
            continue;
        }
        ASSERT_NE(topAlert(), nullptr);
        EXPECT_EQ(topAlert()->title(), "Zubrik Update");
        EXPECT_EQ(topAlert()->tag(), shell::kUpdateAppAlertTag);
        // The check renews its stamp, or the offer would come back at each return.
        EXPECT_NEAR(s.doubleForKey("VTRL_checkAppVersionRefreshTime"), shell::resumeClockNow(), 1.0);
        ASSERT_TRUE(shelltest::tapTextOnceShown(*screen, "Update"));
        ASSERT_TRUE(shelltest::runScreenUntil(*screen, [&] { return topAlert() == nullptr; }));
    }
    // One address for each of the two rows that offer the update; the 23-hour row adds none.
    EXPECT_EQ(opened, (std::vector<std::string>{"https://apps.example.com/zubrik", "https://apps.example.com/zubrik"}));

    // "Cancel" opens nothing; no page set, "Update" opens nothing either, and
    // nothing breaks.
    for (const char* answer : {"Cancel", "Update"}) {
        SCOPED_TRACE(answer);
        if (std::string(answer) == "Update") s.remove(shell::kAppStorePageKey);
        // A stamp of zero makes the check due, whatever the rows above have stored.
        s.set("VTRL_checkAppVersionRefreshTime", 0.0);
        goAway(1);
        ASSERT_TRUE(settleWorkers());
        screen->runTurn();
        ASSERT_NE(topAlert(), nullptr);
        ASSERT_TRUE(shelltest::tapTextOnceShown(*screen, answer));
        ASSERT_TRUE(shelltest::runScreenUntil(*screen, [&] { return topAlert() == nullptr; }));
        EXPECT_EQ(opened.size(), 2u);
    }
    // The hook refers to the local `opened`, so it must be taken out before this function returns.
    ui::setExternalOpenerHookForTesting(nullptr);
    directoryServer.stop();
}

TEST_F(ResumeTest, ARotationUpdatesThePortraitFlagAndTellsTheScreens) {
    // The fixture's screen is dropped and a tablet put in its place before the launch, so the app
    // knows only the tablet.
    screen.reset();
    backend::HeadlessOptions tablet;
    tablet.device = ui::DeviceKind::Tablet;
    screen = std::make_unique<backend::HeadlessScreen>(tablet);
    launch(true);
    int posted = 0;
    core::Observation seen = core::NotificationCenter::shared().addObserver(
        "STATUS_FRAME_CHANGED", nullptr, [&posted](const core::Notification&) { ++posted; });
    ASSERT_TRUE(screen->rotate(3));
    screen->advance(1);
    // One notification for each rotation, not one for every step of the size change.
    EXPECT_EQ(posted, 1);
    EXPECT_FALSE(ShellState::isPortrait());
    // The portrait flag is held in two places, and both must follow the rotation.
    EXPECT_FALSE(shell::displayGlobals().portrait);
    ASSERT_TRUE(screen->rotate(1));
    screen->advance(1);
    EXPECT_EQ(posted, 2);
    EXPECT_TRUE(ShellState::isPortrait());
}

}  // namespace
