// The settings tour (scripts/tour-settings.json): the root turned sideways
// and back, every page opened from the root and left, the Dark theme chosen
// and named by the root, the app lock set with a code typed twice and
// removed with it, a cache clear confirmed, and the About page.
#include "settings_fixture.h"

#include <cstdlib>

#include "dump_frames.h"
#include "shell/AppLock.h"
#include "shell_test_support.h"
#include "tried_windows.h"
#include "support/TestSupport.h"

namespace {

class SettingsTourTest : public settingstest::SettingsFixture {};

TEST_F(SettingsTourTest, WalksEveryPage) {
    auto script = shell::ScriptPlayer::load(testsupport::sourceDir() + "/scripts/tour-settings.json");
    ASSERT_TRUE(script.ok()) << script.error().message;
    showRoot();
    testsupport::TempDir out;
    shell::ScriptPlayer tour(*screen, std::getenv("ZB_SETTINGS_TOUR_OUT") ? std::getenv("ZB_SETTINGS_TOUR_OUT")
                                                                          : out.path() + "/tour");
    core::Status played = tour.play(*script);
    ASSERT_TRUE(played.ok()) << played.error().message << "\n" << screen->window().dumpTree();
    auto dumpOf = [&](const std::string& snap) {
        for (const auto& path : tour.written())
            if (path.find(snap + ".txt") != std::string::npos) return testsupport::readFile(path);
        return std::string();
    };
    EXPECT_EQ(tour.written().size(), 16u);  // a picture and a view tree per snapshot
    // Turned sideways, the rows were laid out again for the landscape width
    // (a disclosure row's title spans the width less 10).
    const std::string wide = dumpOf("settings-landscape");
    EXPECT_NE(wide.find("(10,10,470,22)"), std::string::npos) << wide;
    EXPECT_EQ(wide.find("(10,10,310,22)"), std::string::npos) << wide;
    EXPECT_NE(dumpOf("settings-root").find("(10,10,310,22)"), std::string::npos);
    EXPECT_NE(dumpOf("colors-dark").find("\"Dark\""), std::string::npos);
    EXPECT_NE(dumpOf("auto-lock-on").find("\"Reset PIN\""), std::string::npos) << dumpOf("auto-lock-on");
    EXPECT_EQ(dumpOf("auto-lock-off").find("\"Reset PIN\""), std::string::npos) << dumpOf("auto-lock-off");
    EXPECT_EQ(core::Settings::shared().integerForKey("colorStyle"), 3);
    EXPECT_EQ(core::Settings::shared().integerForKey("openLinkOption"), 1);
    EXPECT_FALSE(core::Settings::shared().boolForKey("appLock"));
    EXPECT_EQ(shell::readAppLockPin().state, shell::StoredAppLockPin::State::Missing);
    EXPECT_TRUE(core::Settings::shared().boolForKey("VTRL_accountForceRefresh"));  // the clear ran on leaving
}

}  // namespace

namespace {

// The status strip's time shows whole over the settings root in each window
// the member may give the app, and after the window turns sideways and back.
TEST_F(SettingsTourTest, TheStripsTimeShowsWholeInEveryWindowAndTurn) {
    showRoot();
    for (const shelltest::TriedWindow& window : shelltest::kTabletAndPhoneWindows) {
        SCOPED_TRACE(window.resize);
        ASSERT_TRUE(shelltest::playSteps(*screen, std::string(R"([{"resize": )") + window.resize +
                                                      R"(}, {"wait": "Sign In or Create One"}])"));
        EXPECT_TRUE(shelltest::stripShowsTheTimeWhole(screen->window().dumpTree(), window.width));
        const gfx::Size size = screen->window().bounds().size;
        ASSERT_TRUE(shelltest::playSteps(*screen, R"([{"rotate": "landscape"}, {"wait": "Sign In or Create One"}])"));
        EXPECT_TRUE(shelltest::stripShowsTheTimeWhole(screen->window().dumpTree(), std::max(size.width, size.height)));
        ASSERT_TRUE(shelltest::playSteps(*screen, R"([{"rotate": "portrait"}, {"wait": "Sign In or Create One"}])"));
        EXPECT_TRUE(shelltest::stripShowsTheTimeWhole(screen->window().dumpTree(), std::min(size.width, size.height)));
    }
}

}  // namespace
