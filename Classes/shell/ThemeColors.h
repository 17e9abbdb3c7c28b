// The colour theme: the process-wide colours that screens read when they
// build their views, loaded at start-up from the theme entries of the settings
// store (dictionaries of Red, Green and Blue fractions named after the colour)
// or set to the built-in palette.
#pragma once

#include "graphics/Color.h"

namespace core {
class Settings;
}

namespace shell {

struct ThemeColors {
    gfx::Color GlobalNavBarColor;        // navigation bars, toolbars, search-bar tint, table header area
    gfx::Color GlobalForumBGColor;       // screen and table backgrounds
    gfx::Color GlobalTitleColor;         // row titles
    gfx::Color GlobalTextColor;          // status and footer labels
    gfx::Color GlobalSeparateLineColor;  // table separators
    gfx::Color KXTabStripColor;          // pull-to-refresh views
    gfx::Color GlobalThreadBGColor;      // behind posts; the post buttons' gradient ends darker
    gfx::Color postTextColor;            // post text (GlobalTextColor in custom themes)
    gfx::Color quoteTextColor;           // quoted and deleted post text (GlobalTitleColor in custom themes)
    gfx::Color themeSecondaryTextColor;
    gfx::Color themeTimeTextColor;
    gfx::Color clearColor = gfx::Color::clear();

    // The built-in palette.
    static ThemeColors builtIn();
};

// The theme colours in use (the built-in palette until a theme is loaded).
// Any thread may read them; they change on the main thread.
ThemeColors themeColors();

class ZBColorManager {
public:
    // The theme entries a custom theme is read from, in the order written.
    static constexpr const char* kEntryKeys[] = {"GlobalNavBarColor", "GlobalForumBGColor",      "GlobalTitleColor",
                                                 "GlobalTextColor",   "GlobalSeparateLineColor", "KXTabStripColor",
                                                 "GlobalThreadBGColor"};
    static constexpr const char* kEnableCustomColorKey = "enableCustomColor";

    // Writes the built-in palette as theme entries when none of them exists.
    static void InitialColorReference(core::Settings& settings);
    // The theme colours from the stored entries (an entry that is missing or
    // not a dictionary keeps the built-in colour); installs a fresh post style
    // sheet.
    static void LoadCurrentColorStyle(core::Settings& settings);
    // Custom colours off, the built-in palette, a fresh post style sheet.
    static void ResetColorToDefault(core::Settings& settings);
    // The start-up step: the entries on a first start, then the stored theme
    // when custom colours are on, else the built-in palette.
    static void applyColorTheme(core::Settings& settings);
};

}  // namespace shell
