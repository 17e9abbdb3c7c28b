// The Dark preset as a user meets it: chosen on the settings' Colors page,
// then the settings, a forum's index, a topic list, a thread page and Latest
// with its tab bars, each read from the window: every text shown reads at
// least 4.5:1 against what lies behind it, and the lists, their rows and the
// tab bars are dark.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/Settings.h"
#include "latest/ZBLatestController.h"
#include "search/SearchScreens.h"
#include "settings_app_fixture.h"
#include "shell/ScriptPlayer.h"
#include "shell/ThemeColors.h"
#include "thread/ZBPageController.h"
#include "ui/NavigationController.h"
#include "ui/TextColours.h"
#include "ui/Window.h"

namespace {

class DarkThemeTest : public settingstest::SettingsAppTest {
protected:
    void SetUp() override {
        SettingsAppTest::SetUp();
        latest::registerScreens();
        threadpage::registerScreens();
        search::registerScreens();
        // Threads open at their first post without asking.
        core::Settings::shared().set("newLandingBehavior", core::Value(int64_t(1)));
    }
    void TearDown() override {
        shell::ZBColorManager::ResetColorToDefault(core::Settings::shared());
        SettingsAppTest::TearDown();
    }

    // The texts of the window now that read below 4.5:1, one line each, and
    // the window's colour dump after them.
    std::string unreadable(const std::string& where) {
        screen->advance(0.5);
        std::string out;
        for (const ui::ShownText& t : ui::shownTexts(screen->window())) {
            if (t.contrast >= 4.5) continue;
            out += where + ": " + t.view + " \"" + t.text + "\" " + ui::colourHex(t.ink) + " on " +
                   ui::colourHex(t.background) + " " + std::to_string(t.contrast) + ":1\n";
        }
        return out.empty() ? out : out + ui::dumpTextColours(screen->window());
    }
    // The colour the window shows behind the text `text` (the first shown).
    std::optional<gfx::Color> behind(const std::string& text) {
        for (const ui::ShownText& t : ui::shownTexts(screen->window()))
            if (t.text == text) return t.background;
        return std::nullopt;
    }
    ::testing::AssertionResult dark(const std::string& text) {
        const std::optional<gfx::Color> c = behind(text);
        if (!c) return ::testing::AssertionFailure() << "\"" << text << "\" not shown\n" << ui::dumpTextColours(screen->window());
        if (ui::relativeLuminance(*c) > 0.1)
            return ::testing::AssertionFailure() << "\"" << text << "\" on " << ui::colourHex(*c) << "\n"
                                                 << ui::dumpTextColours(screen->window());
        return ::testing::AssertionSuccess();
    }
};

TEST_F(DarkThemeTest, EveryMainScreenReadsWellInTheDarkPreset) {
    // ZB_DARK_THEME_OUT=DIR keeps the screens' pictures and view trees.
    const char* out = std::getenv("ZB_DARK_THEME_OUT");
    shell::ScriptPlayer player(*screen, out ? out : dir.path() + "/dark");
    // Chosen on the Colors page of the settings, as a user chooses it.
    ASSERT_TRUE(play(player, R"([
        {"tap": "Settings"},
        {"wait": "Colors"},
        {"tap": "Colors"},
        {"wait": "Dark"},
        {"tap": "Dark"},
        {"back": true},
        {"wait": "Open URLs"},
        {"snap": "dark-settings"}
    ])"));
    EXPECT_TRUE(core::Settings::shared().boolForKey(shell::ZBColorManager::kEnableCustomColorKey, false));
    std::string faults = unreadable("settings");
    EXPECT_TRUE(dark("Open URLs"));
    EXPECT_TRUE(dark("Settings"));  // the tab bar's item

    // The demo forum entered as a guest, logged in from its guest screen.
    ASSERT_TRUE(play(player, R"([{"tap": "Network"}])"));
    ASSERT_TRUE(logInFromGuestScreen(player));
    ASSERT_TRUE(play(player, R"([
        {"tap": "Forum"},
        {"wait": "Zubrik Reader", "timeout": 15},
        {"advance": 1},
        {"snap": "dark-forum-index"}
    ])"));
    faults += unreadable("forum index");
    EXPECT_TRUE(dark("Announcements"));
    EXPECT_TRUE(dark("Latest"));

    ASSERT_TRUE(play(player, R"([
        {"tap": "Off-Topic"},
        {"wait": "Count to 10 000, one post at a time", "timeout": 15},
        {"wait_gone": "Loading\nOff-Topic...", "timeout": 15},
        {"advance": 1},
        {"snap": "dark-topic-list"}
    ])"));
    faults += unreadable("topic list");
    EXPECT_TRUE(dark("Count to 10 000, one post at a time"));

    ASSERT_TRUE(play(player, R"([
        {"tap": "Count to 10 000, one post at a time"},
        {"wait": "#1,205", "timeout": 15},
        {"advance": 1},
        {"snap": "dark-thread-page"}
    ])"));
    faults += unreadable("thread page");

    ASSERT_TRUE(play(player, R"([
        {"back": true},
        {"back": true},
        {"tap": "Latest"},
        {"wait": "Participated", "timeout": 15},
        {"advance": 1},
        {"snap": "dark-latest"}
    ])"));
    faults += unreadable("latest");
    EXPECT_TRUE(dark("All"));  // the sub-tabs' strip (the chosen tab is light)
    EXPECT_TRUE(faults.empty()) << faults;
}

}  // namespace
