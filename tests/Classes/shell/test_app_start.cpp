// Start-up: the first activation's settings, the top-level tab bar, the
// network check with its retry screen, the start-up clean-up and the crash
// report offer.
#include <gtest/gtest.h>

#include "core/Launch.h"
#include "core/Settings.h"
#include "net/Reachability.h"
#include "services/PasswordKeeper.h"
#include "shell/AppDelegate.h"
#include "shell/CrashCapture.h"
#include "shell/ScriptPlayer.h"
#include "shell_test_support.h"
#include "ui/AlertView.h"
#include "ui/Button.h"
#include "ui/TabBar.h"
#include "ui/TabBarController.h"
#include "ui/Window.h"

namespace {

using shelltest::AppFixture;

std::vector<std::string> tabTitles(ui::TabBarController& tabs) {
    std::vector<std::string> out;
    for (const auto& c : tabs.viewControllers()) out.push_back(c->tabBarItem().title());
    return out;
}

bool hasTag(ui::Window& w, int tag) {
    for (const auto& v : w.subviews()) {
        if (v->tag() == tag) return true;
    }
    return false;
}

class AppStartTest : public AppFixture {};

TEST_F(AppStartTest, FirstActivationWritesTheDefaultsAndBuildsTheTopLevelTabs) {
    launch(true);
    core::Settings& s = core::Settings::shared();
    EXPECT_EQ(s.integerForKey("newKLengthKey"), 20);
    EXPECT_EQ(s.integerForKey("userAgentType"), 1);
    EXPECT_EQ(s.stringForKey("userAgentstring"), "Mozilla/5.0 Firefox/3.5.6 Zubrik/1.0");
    EXPECT_EQ(s.integerForKey("newImageQuality"), 0);
    EXPECT_EQ(s.integerForKey("newOpenLink"), 1);  // a phone: no multitasking fact
    EXPECT_EQ(s.stringForKey("newSignatureString"), "Sent from my iPhone using Zubrik");
    EXPECT_TRUE(s.exists("AppAbnormallyAbort"));
    EXPECT_FALSE(s.boolForKey("AppAbnormallyAbort"));
    EXPECT_TRUE(s.boolForKey("VTRL_isKeychainCleaned"));
    EXPECT_TRUE(s.boolForKey("Upgraded Logo Cache"));
    EXPECT_FALSE(s.boolForKey("IsOniPad"));
    EXPECT_FALSE(s.boolForKey("IsOniPhone5"));
    EXPECT_TRUE(s.boolForKey("VTRL_canTwitterKey"));
    EXPECT_TRUE(s.boolForKey("VTRL_twitterValueKey"));

    ASSERT_NE(app->tabBarController(), nullptr);
    EXPECT_EQ(tabTitles(*app->tabBarController()),
              (std::vector<std::string>{"Directory", "Search", "Accounts", "Settings"}));
    EXPECT_EQ(app->tabBarController()->selectedIndex(), 0);
    EXPECT_FALSE(hasTag(screen->window(), shell::kRetryScreenTag));
    const std::string tree = screen->window().dumpTree();
    EXPECT_NE(tree.find("screen=ZBNetworkController"), std::string::npos) << tree;
}

TEST_F(AppStartTest, LaterRunsOnlyFillWhatIsMissing) {
    core::Settings& s = core::Settings::shared();
    s.set("newKLengthKey", int64_t(50));
    s.set("newEnableLandScapeMode", false);
    s.set("FontSize", int64_t(3));
    launch(true);
    EXPECT_EQ(s.integerForKey("newKLengthKey"), 50);
    EXPECT_FALSE(s.exists("newEnabledSignature"));  // a first-run-only key stays absent
    EXPECT_FALSE(s.boolForKey("newEnableLandScapeMode"));
    EXPECT_EQ(s.integerForKey("FontSize"), 3);
    EXPECT_EQ(shell::displayGlobals().postFontSize, 18);
    EXPECT_TRUE(s.boolForKey("newSHowAvatarKey"));  // missing: written
    EXPECT_EQ(s.integerForKey("newImageQuality"), 0);
}

TEST_F(AppStartTest, TheStartingTabFollowsFavoritesAndTheLastTab) {
    struct Case {
        bool favorites;
        std::optional<int64_t> last;
        int selected;
    } cases[] = {
        {false, std::nullopt, 0}, {true, std::nullopt, 2}, {true, 1, 0},
        {false, 3, 2},            {true, 4, 3},            {true, 5, 2},
    };
    for (const auto& c : cases) {
        TearDown();
        SetUp();
        core::Settings& s = core::Settings::shared();
        if (c.favorites) s.set("VTRL_favoritesArray", core::Value(std::vector<core::Value>{core::Value("x")}));
        if (c.last) s.set("VTRL_lastMainViewTabIndex", *c.last);
        launch(true);
        ASSERT_NE(app->tabBarController(), nullptr);
        EXPECT_EQ(app->tabBarController()->selectedIndex(), c.selected)
            << "favorites " << c.favorites << " last " << c.last.value_or(-1);
    }
}

TEST_F(AppStartTest, OfflineStartShowsTheRetryScreenAndTheNetworkNoticeBuildsTheTabs) {
    auto up = std::make_shared<bool>(false);
    useInterfaceCheck(up);
    launch(std::nullopt);
    net::Reachability::stopMonitoring();
    EXPECT_EQ(app->tabBarController(), nullptr);
    EXPECT_FALSE(app->isFirstCheckingNetwork());
    EXPECT_FALSE(hasTag(screen->window(), shell::kRetryScreenTag));
    screen->advance(3.0);  // the one scheduled re-check, still offline
    EXPECT_TRUE(hasTag(screen->window(), shell::kRetryScreenTag));
    ASSERT_TRUE(hasTag(screen->window(), shell::kRetryButtonTag));
    EXPECT_TRUE(shell::findTextOnScreen(screen->window(), "Cannot Connect\nto Network").has_value());

    // Retry while offline: the button hides, the spinner turns, ten seconds later the button is back.
    shell::ScriptPlayer player(*screen, dir.path());
    ASSERT_TRUE(player.play(core::Value(std::vector<core::Value>{core::Value{{"tap", "Retry"}}})).ok());
    ui::View* button = screen->window().viewWithTag(shell::kRetryButtonTag);
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->isHidden());
    EXPECT_TRUE(hasTag(screen->window(), shell::kSpinnerTag));
    screen->advance(10.0);
    EXPECT_FALSE(button->isHidden());
    EXPECT_EQ(app->tabBarController(), nullptr);

    *up = true;
    core::NotificationCenter::shared().post(net::kNetworkReachabilityChangedNotification, nullptr,
                                            core::Value{{"reachable", true}});
    screen->advance(0.5);
    ASSERT_NE(app->tabBarController(), nullptr);
    EXPECT_FALSE(hasTag(screen->window(), shell::kRetryScreenTag)) << screen->window().dumpTree();
    EXPECT_FALSE(hasTag(screen->window(), shell::kRetryButtonTag));
}

TEST_F(AppStartTest, TheScheduledRecheckThatFindsTheNetworkBuildsTheTabs) {
    auto up = std::make_shared<bool>(false);
    useInterfaceCheck(up);
    launch(std::nullopt);
    net::Reachability::stopMonitoring();
    ASSERT_EQ(app->tabBarController(), nullptr);
    *up = true;  // no change notice comes
    screen->advance(3.0);
    EXPECT_NE(app->tabBarController(), nullptr);
}

TEST_F(AppStartTest, ARetryThatFindsTheNetworkBuildsTheTabs) {
    auto up = std::make_shared<bool>(false);
    useInterfaceCheck(up);
    launch(std::nullopt);
    net::Reachability::stopMonitoring();
    screen->advance(3.0);
    ASSERT_TRUE(hasTag(screen->window(), shell::kRetryButtonTag));
    *up = true;
    app->recheckingNetwork();
    EXPECT_NE(app->tabBarController(), nullptr);
    screen->advance(11.0);  // the spinner's end finds nothing left to do
    EXPECT_FALSE(hasTag(screen->window(), shell::kRetryButtonTag));
}

TEST_F(AppStartTest, AFailedCleanupStepIsSkippedAndErasesNothing) {
    core::Settings& s = core::Settings::shared();
    s.set("userChoice", "kept");
    PasswordKeeper::sharedInstance().setObjectForKey("secret", "Password Field:http://f/demo");
    std::vector<std::string> ran;
    auto step = [&ran](std::string name, int outcome) {
        return shell::AppDelegate::CleanupStep{name, [&ran, name, outcome]() -> core::Status {
                                                   ran.push_back(name);
                                                   if (outcome == 1) return core::Error("test", 1, "disk full");
                                                   if (outcome == 2) throw std::runtime_error("boom");
                                                   return core::okStatus();
                                               }};
    };
    app = std::make_shared<shell::AppDelegate>(shell::AppDelegate::Options{dir.file("crash.txt"), false});
    app->setStartupCleanupStepsForTesting({step("a", 0), step("b", 1), step("c", 2), step("d", 0)});
    net::Reachability::setOverride(true);
    screen->launch(app);
    EXPECT_EQ(ran, (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_EQ(s.stringForKey("userChoice"), "kept");
    EXPECT_EQ(PasswordKeeper::sharedInstance().objectForKey("Password Field:http://f/demo").value_or(""), "secret");
}

TEST_F(AppStartTest, TheStartupCleanupDropsSessionFamiliesAndKeepsLongTermOnes) {
    core::Settings& s = core::Settings::shared();
    for (const char* key : {"VTRS_a", "VTRR_b", "VTRD_c", "VTRL_d", "VTRT_e", "VTRL_favoriteForumLogo:x"}) s.set(key, true);
    launch(true);
    EXPECT_FALSE(s.exists("VTRS_a"));
    EXPECT_FALSE(s.exists("VTRR_b"));
    EXPECT_FALSE(s.exists("VTRD_c"));
    EXPECT_TRUE(s.exists("VTRL_d"));
    EXPECT_TRUE(s.exists("VTRT_e"));
    EXPECT_FALSE(s.exists("VTRL_favoriteForumLogo:x"));  // the one-time logo upgrade
}

// ---- crash capture and the report offer ----

TEST_F(AppStartTest, ACrashTextIsWrittenToThePreparedFileAndBecomesTheCrashRecord) {
    const std::string path = dir.file("crash.txt");
    ASSERT_TRUE(shell::CrashCapture::install(path, {"x86_64", "Linux", "6.1", "Zubrik", "1.0"}));
    shell::CrashCapture::setCurrentForum("http://forum.example/\nx");
    shell::CrashCapture::writeCrashForTesting("SIGSEGV", "fatal signal");
    shell::CrashCapture::uninstall();
    core::Settings& s = core::Settings::shared();
    ASSERT_TRUE(shell::CrashCapture::collect(path, s));
    const std::string text = s.stringForKey("AppCrashReportSymbols");
    EXPECT_EQ(text.rfind("x86_64\nLinux 6.1\nZubrik 1.0\nCrash:SIGSEGV\nReason:fatal signal\nUser info:", 0), 0u) << text;
    EXPECT_NE(text.find("Back trace:\n"), std::string::npos);
    EXPECT_EQ(s.stringForKey("AppCrashReportForum"), "http://forum.example/ x");
    EXPECT_TRUE(s.boolForKey("AppAbnormallyAbort"));
    EXPECT_FALSE(shell::CrashCapture::collect(path, s));  // taken once
}

class CrashOfferTest : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        launcher = std::make_shared<core::RecordingLauncher>();
        launcher->setAvailable({"xdg-email"});
        previous = core::ProgramLauncher::shared();
        core::ProgramLauncher::setShared(launcher);
        core::Settings& s = core::Settings::shared();
        s.set(shell::kCrashReportAddressKey, "crash@zubrik.example");
        // An earlier run crashed inside a forum.
        ASSERT_TRUE(testsupport::writeFile(dir.file("crash.txt"), "Forum:http://f.example/\nCrash:SIGSEGV\n"));
    }
    void TearDown() override {
        core::ProgramLauncher::setShared(previous);
        AppFixture::TearDown();
    }
    ui::AlertView* alert() {
        for (const auto& v : screen->window().subviews()) {
            if (auto* a = dynamic_cast<ui::AlertView*>(v.get()); a && a->isVisible()) return a;
        }
        return nullptr;
    }
    std::shared_ptr<core::RecordingLauncher> launcher;
    std::shared_ptr<core::ProgramLauncher> previous;
};

TEST_F(CrashOfferTest, SendReportHandsTheTextToTheMailProgramAndForgetsIt) {
    launch(true);
    ui::AlertView* a = alert();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->title(), "Application Crash");
    EXPECT_EQ(a->tag(), shell::kCrashReportAlertTag);
    EXPECT_FALSE(core::Settings::shared().boolForKey("AppAbnormallyAbort"));
    ASSERT_TRUE(screen->window().answerTopAlert(1));
    screen->advance(0.5);
    ASSERT_EQ(launcher->launched().size(), 1u);
    std::string command;
    const auto launched = launcher->launched();
    for (const auto& arg : launched[0]) command += arg + " ";
    EXPECT_NE(command.find("crash@zubrik.example"), std::string::npos) << command;
    EXPECT_NE(command.find("Crash%3ASIGSEGV"), std::string::npos) << command;
    EXPECT_NE(command.find("Forum%3Ahttp%3A%2F%2Ff.example%2F"), std::string::npos) << command;
    EXPECT_FALSE(core::Settings::shared().exists("AppCrashReportSymbols"));
}

TEST_F(CrashOfferTest, AReportTheMailProgramDidNotTakeIsKeptForTheNextStart) {
    launcher->setAnswer(core::Error("test", 1, "cannot start"));
    launch(false);  // offline: no tab bar behind the offer
    ASSERT_EQ(app->tabBarController(), nullptr);
    ASSERT_NE(alert(), nullptr);
    ASSERT_TRUE(screen->window().answerTopAlert(1));
    screen->advance(0.5);
    EXPECT_EQ(core::Settings::shared().stringForKey("AppCrashReportSymbols"), "Crash:SIGSEGV\n");
    EXPECT_TRUE(core::Settings::shared().boolForKey("AppAbnormallyAbort"));
}

TEST_F(CrashOfferTest, NoAddressMeansNoOfferAndTheTextStays) {
    core::Settings::shared().remove(shell::kCrashReportAddressKey);
    launch(true);
    EXPECT_EQ(alert(), nullptr);
    EXPECT_FALSE(core::Settings::shared().boolForKey("AppAbnormallyAbort"));
    EXPECT_EQ(core::Settings::shared().stringForKey("AppCrashReportSymbols"), "Crash:SIGSEGV\n");
}

}  // namespace
