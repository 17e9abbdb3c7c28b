// The colour editor's tour (scripts/tour-colours.json) on the headless
// screen: a slot changed with the picker's fields (a number above 255
// refused), the editor's list and the preview seen in the new theme, and the
// built-in theme back after "Reset Color".
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "colour_screens_support.h"
#include "settings/ZBColorSchemeSettingsController.h"
#include "shell/ScriptPlayer.h"
#include "support/TestSupport.h"
#include "ui/NavigationBar.h"

namespace {

using shell::ZBColorManager;

class ColoursTourTest : public colourtest::ColourScreensTest {};

TEST_F(ColoursTourTest, ChangesASlotAndSeesTheListInTheNewTheme) {
    auto script = shell::ScriptPlayer::load(testsupport::sourceDir() + "/scripts/tour-colours.json");
    ASSERT_TRUE(script.ok()) << script.error().message;
    auto editor = settings::ZBColorSchemeSettingsController::create("Custom Colors");
    push(editor);
    testsupport::TempDir dir;
    const char* out = std::getenv("ZB_COLOURS_TOUR_OUT");
    shell::ScriptPlayer player(*screen, out ? out : dir.path() + "/tour");
    bool sawNewTheme = false;
    for (size_t i = 0; i < script->size(); ++i) {
        const core::Status played = player.playStep((*script)[i], i + 1);
        ASSERT_TRUE(played.ok()) << played.error().message << "\n" << screen->window().dumpTree();
        // The editor's list back in front: its bar in the picked colour.
        if ((*script)[i]["snap"].stringValue() == "editor-red-navigation") {
            ASSERT_TRUE(nav->navigationBar().tintColor().has_value());
            EXPECT_TRUE(colourtest::sameColour(*nav->navigationBar().tintColor(),
                                               gfx::Color(200 / 255.0, 40 / 255.0, 1)))
                << colourtest::colourText(*nav->navigationBar().tintColor());
            sawNewTheme = true;
        }
    }
    EXPECT_TRUE(sawNewTheme);

    auto dumpOf = [&](const std::string& snap) {
        for (const auto& path : player.written()) {
            if (path.find(snap + ".txt") == std::string::npos) continue;
            std::ifstream in(path);
            return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        }
        return std::string();
    };
    const std::string picker = dumpOf("picker-navigation-background");
    for (const char* text : {"\"128\"", "\"148\"", "\"176\""}) EXPECT_NE(picker.find(text), std::string::npos) << picker;
    // 300 typed over 255 for blue: refused, the field shows the component.
    const std::string refused = dumpOf("picker-refused");
    EXPECT_NE(refused.find("\"255\""), std::string::npos) << refused;
    EXPECT_EQ(refused.find("\"300\""), std::string::npos) << refused;
    EXPECT_NE(dumpOf("editor-red-navigation").find("rgb=200,40,255"), std::string::npos)
        << dumpOf("editor-red-navigation");
    EXPECT_NE(dumpOf("preview-red-navigation").find("\"Preview Post\""), std::string::npos)
        << dumpOf("preview-red-navigation");
    EXPECT_NE(dumpOf("editor-reset").find("rgb=128,148,176"), std::string::npos) << dumpOf("editor-reset");
    EXPECT_FALSE(settings.boolForKey(ZBColorManager::kEnableCustomColorKey, true));
}

}  // namespace
