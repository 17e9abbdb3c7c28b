// Start-up: the first activation's settings, the top-level tab bar, the
// network check with its retry screen, the start-up clean-up and the crash
// report offer.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "core/Files.h"
#include "core/Launch.h"
#include "core/Plist.h"
#include "core/Settings.h"
#include "core/Worker.h"
#include "net/Reachability.h"
#include "services/PasswordKeeper.h"
#include "shell/AppDelegate.h"
#include "shell/CrashCapture.h"
#include "shell/ScriptPlayer.h"
#include "overlay_taps.h"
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
              (std::vector<std::string>{"Network", "Search", "Me", "Settings"}));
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
    ui::AlertView* alert() { return ui::topAlertView(screen->window()); }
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
    ASSERT_TRUE(shelltest::tapButtonAt(*screen, *alert(), 1));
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
    launch(false);  // offline: the screen saying so comes behind the offer
    ASSERT_EQ(app->tabBarController(), nullptr);
    ASSERT_NE(alert(), nullptr);
    // The offer stays in front of that screen, and a tap reaches it.
    ASSERT_TRUE(hasTag(screen->window(), shell::kRetryScreenTag));
    ASSERT_TRUE(shelltest::tapButtonAt(*screen, *alert(), 1));
    screen->advance(0.5);
    EXPECT_EQ(alert(), nullptr) << screen->window().dumpTree();
    EXPECT_EQ(core::Settings::shared().stringForKey("AppCrashReportSymbols"), "Crash:SIGSEGV\n");
    EXPECT_TRUE(core::Settings::shared().boolForKey("AppAbnormallyAbort"));
}

// A recursion with no end: each call keeps a buffer on the stack until the
// stack runs out. The way out is never taken (the depth is never negative),
// but the compiler cannot know that.
int overflowTheStack(int depth) {
    volatile char frame[512];
    frame[0] = static_cast<char>(depth);
    if (depth < 0) return frame[0];
    return overflowTheStack(depth + 1) + frame[0];
}

// A real crash in a child process: a stack overflow, which leaves no stack
// for a handler but its own. The text it writes is offered at the next start.
TEST_F(CrashOfferTest, AStackOverflowWritesTheCrashTextAndTheNextStartOffersIt) {
    // The child runs this test again from its start, in its own temporary
    // folder: it writes where the parent said.
    const char* given = std::getenv("ZB_TEST_CRASH_FILE");
    const std::string path = given ? std::string(given) : dir.file("crash.txt");
    ::setenv("ZB_TEST_CRASH_FILE", path.c_str(), 1);
    ASSERT_TRUE(core::removeFile(path).ok());
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            if (!shell::CrashCapture::install(path, {"x86_64", "Linux", "6.1", "Zubrik", "1.0"})) std::_Exit(3);
            shell::CrashCapture::setCurrentForum("http://deep.example/");
            std::_Exit(overflowTheStack(0));
        },
        testing::KilledBySignal(SIGSEGV), "");
    ::unsetenv("ZB_TEST_CRASH_FILE");
    const std::string written = testsupport::readFile(path);
    EXPECT_NE(written.find("Crash:SIGSEGV\nReason:fatal signal\n"), std::string::npos) << written;
    EXPECT_NE(written.find("Back trace:\n"), std::string::npos) << written;

    launch(true);
    ui::AlertView* a = alert();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->title(), "Application Crash");
    core::Settings& s = core::Settings::shared();
    EXPECT_EQ(s.stringForKey("AppCrashReportSymbols").rfind("x86_64\nLinux 6.1\nZubrik 1.0\nCrash:SIGSEGV\n", 0), 0u);
    EXPECT_EQ(s.stringForKey("AppCrashReportForum"), "http://deep.example/");
    EXPECT_EQ(testsupport::readFile(path), "");  // taken
}

// The same on a worker thread: the workers run their crash handler on a
// stack of their own too, so the overflow leaves its text. (A sanitizer
// gives its threads an alternate stack of its own: the child runs without
// it, as the shipped program does.)
TEST_F(CrashOfferTest, AStackOverflowOnAWorkerWritesTheCrashText) {
    const char* given = std::getenv("ZB_TEST_CRASH_FILE");
    const std::string path = given ? std::string(given) : dir.file("crash.txt");
    ::setenv("ZB_TEST_CRASH_FILE", path.c_str(), 1);
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::string asanBefore = asan ? asan : "";
    const bool hadAsan = asan != nullptr;
    ::setenv("ASAN_OPTIONS", (asanBefore + (asanBefore.empty() ? "" : ":") + "use_sigaltstack=0").c_str(), 1);
    ASSERT_TRUE(core::removeFile(path).ok());
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            if (!shell::CrashCapture::install(path, {"x86_64", "Linux", "6.1", "Zubrik", "1.0"})) std::_Exit(3);
            shell::CrashCapture::setCurrentForum("http://worker.example/");
            if (!core::detach([] { std::_Exit(overflowTheStack(0)); }, "deep-worker").ok()) std::_Exit(4);
            // The main thread waits for the signal that ends the process.
            for (;;) ::pause();
        },
        testing::KilledBySignal(SIGSEGV), "");
    ::unsetenv("ZB_TEST_CRASH_FILE");
    if (hadAsan) ::setenv("ASAN_OPTIONS", asanBefore.c_str(), 1);
    else ::unsetenv("ASAN_OPTIONS");
    const std::string written = testsupport::readFile(path);
    EXPECT_EQ(written.rfind("Forum:http://worker.example/\nx86_64\nLinux 6.1\nZubrik 1.0\nCrash:SIGSEGV\nReason:fatal signal\n", 0),
              0u)
        << written;
    EXPECT_NE(written.find("Back trace:\n"), std::string::npos) << written;
}

// The crash file is the program's own: a link in its place is neither read
// into the settings nor emptied through, and a regular file takes its place.
TEST_F(CrashOfferTest, ALinkInPlaceOfTheCrashFileIsNotFollowed) {
    const std::string path = dir.file("crash.txt");
    const std::string target = dir.file("precious.txt");
    ASSERT_TRUE(testsupport::writeFile(target, "Crash:somebody else's text\n"));
    ASSERT_TRUE(core::removeFile(path).ok());
    ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0);
    core::Settings& s = core::Settings::shared();
    EXPECT_FALSE(shell::CrashCapture::collect(path, s));
    EXPECT_FALSE(s.exists("AppCrashReportSymbols"));
    EXPECT_EQ(testsupport::readFile(target), "Crash:somebody else's text\n");
    // The link is gone; the capture makes a regular file and writes there.
    ASSERT_TRUE(shell::CrashCapture::install(path, {"x86_64", "Linux", "6.1", "Zubrik", "1.0"}));
    shell::CrashCapture::writeCrashForTesting("SIGSEGV", "fatal signal");
    shell::CrashCapture::uninstall();
    struct stat st {};
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(testsupport::readFile(target), "Crash:somebody else's text\n");
    // A link put there again is refused again, its target left as it was.
    ASSERT_TRUE(core::removeFile(path).ok());
    ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0);
    EXPECT_FALSE(shell::CrashCapture::collect(path, s));
    EXPECT_EQ(testsupport::readFile(target), "Crash:somebody else's text\n");
    // Anything else that is no regular file is left alone and not read.
    ASSERT_TRUE(core::removeFile(path).ok());
    ASSERT_TRUE(core::createDirectories(path).ok());
    EXPECT_FALSE(shell::CrashCapture::collect(path, s));
    EXPECT_FALSE(shell::CrashCapture::install(path, {"x86_64", "Linux", "6.1", "Zubrik", "1.0"}));
    EXPECT_TRUE(core::isDirectory(path));
}

// A crash text that is not UTF-8 (a message of the crash cut mid-character)
// is stored as text the settings file can hold.
TEST_F(CrashOfferTest, ACrashTextThatIsNotUtf8IsStoredRepaired) {
    const std::string path = dir.file("crash.txt");
    ASSERT_TRUE(testsupport::writeFile(path, "Forum:http://f.example/\xff\nCrash:SIGSEGV\nReason:caf\xc3\n\x01"));
    core::Settings& s = core::Settings::shared();
    ASSERT_TRUE(shell::CrashCapture::collect(path, s));
    const std::string text = s.stringForKey("AppCrashReportSymbols");
    EXPECT_EQ(text, "Crash:SIGSEGV\nReason:caf\xef\xbf\xbd\n\x01");
    EXPECT_EQ(s.stringForKey("AppCrashReportForum"), "http://f.example/\xef\xbf\xbd");
    // The settings file written with it is a property list that reads back.
    ASSERT_TRUE(s.synchronize().ok());
    auto bytes = core::readFile(s.filePath(), 1 << 20);
    ASSERT_TRUE(bytes.ok());
    auto back = core::plist::parse(*bytes);
    ASSERT_TRUE(back.ok()) << back.error().message;
    EXPECT_EQ((*back)["AppCrashReportSymbols"].stringValue(), "Crash:SIGSEGV\nReason:caf\xef\xbf\xbd\n\xef\xbf\xbd");
}

TEST_F(CrashOfferTest, NoAddressMeansNoOfferAndTheTextStays) {
    core::Settings::shared().remove(shell::kCrashReportAddressKey);
    launch(true);
    EXPECT_EQ(alert(), nullptr);
    EXPECT_FALSE(core::Settings::shared().boolForKey("AppAbnormallyAbort"));
    EXPECT_EQ(core::Settings::shared().stringForKey("AppCrashReportSymbols"), "Crash:SIGSEGV\n");
}

}  // namespace
