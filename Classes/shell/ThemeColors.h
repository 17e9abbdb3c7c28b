// The colour theme: the process-wide colours that screens read when they
// build their views, kept in the settings store as theme entries (dictionaries
// of Red, Green and Blue fractions) and set by ZBColorManager from the
// built-in palette, a preset, a theme-list entry or the stored entries.
//
//
// After each change ZBColorManager bumps themeRevision() and installs a fresh
// post style sheet; a broken or missing entry reads as its slot's built-in
// colour. The Dark preset's test reads every main screen through
// ui::dumpTextColours (platform/ui/TextColours.h): at least 4.5:1 everywhere.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Value.h"
#include "graphics/Color.h"

namespace core {
class Settings;
}

namespace shell {

// The global colours. Four of them keep the names the list screens have read
// them by since before the theme had all its colours: KXTabStripColor is the
// tab strip colour, postTextColor the post text, quoteTextColor the quoted
// text, themeSecondaryTextColor the secondary texts of rows and
// themeTimeTextColor their times.
struct ThemeColors {
    gfx::Color GlobalNavBarColor;        // navigation bars, toolbars, search-bar tint, badges and marks in rows
    gfx::Color GlobalForumBGColor;       // table and list backgrounds inside a forum
    gfx::Color GlobalViewBGColor;        // top-level screens, settings pages and dialogs
    gfx::Color GlobalCellBGColor;        // cell backgrounds (clear in every theme)
    gfx::Color GlobalTitleColor;         // row titles and labels
    gfx::Color GlobalTextColor;          // the stored text colour; status and footer labels
    gfx::Color GlobalButtonTextColor;    // the post buttons' text
    gfx::Color GlobalDetailTextColor;    // value texts of settings rows and composer fields
    gfx::Color GlobalThreadBGColor;      // behind posts, messages and profiles
    gfx::Color GlobalButtonShadeColor;   // lower end of the post buttons' gradient
    gfx::Color GlobalThreadFrameColor;   // the panel behind each post
    gfx::Color GlobalSeparateLineColor;  // table separators
    gfx::Color KXTabStripColor;          // pull-to-refresh areas and strips of list screens
    gfx::Color postTextColor;            // body text of posts and messages
    gfx::Color quoteTextColor;           // quoted and deleted post text
    gfx::Color themeSecondaryTextColor;  // author names and excerpts in rows
    gfx::Color themeTimeTextColor;       // times in rows
    gfx::Color clearColor = gfx::Color::clear();
    // A custom theme is in force (a preset, a theme-list entry, the stored
    // theme): the tab bars follow it too.
    bool customTheme = false;

    // The built-in palette.
    static ThemeColors builtIn();
};

// The theme colours in use (the built-in palette until a theme is loaded).
// Any thread may read them; they change on the main thread.
ThemeColors themeColors();
// Counts the changes of the theme colours: a value built from them is current
// while this has not moved.
uint64_t themeRevision();

// One user-visible colour of a theme.
struct ThemeSlot {
    const char* title;       // in the colour editor
    const char* listKey;     // in a theme-list entry
    const char* entryKey;    // the stored entry the theme is read back from
    const char* toolkitKey;  // the toolkit's own copy (nullptr: none)
    gfx::Color builtIn;      // the editor's built-in value; also what a broken entry reads as
};

class ZBColorManager {
public:
    static constexpr int kSlotCount = 13;
    enum Slot {
        NavigationBackground,
        CellBackground,
        CellText,
        PostText,
        ThreadBackground,
        PostBackground,
        CellSeparator,
        TabBackground,
        TabForeground,
        TabTextActive,
        TabTextInactive,
        SectionTitleBackground,
        PaginationBackground,
    };
    static const ThemeSlot& slot(int index);

    // The entries a first start writes.
    static constexpr const char* kEntryKeys[] = {
        "GlobalNavBarColor",   "GlobalForumBGColor",     "GlobalTitleColor",          "GlobalTextColor",
        "GlobalThreadBGColor", "GlobalThreadFrameColor", "KXKit-TabStripColor",       "KXKit-TabBarSelectedColor",
        "KXKit-TabSelectedTextColor", "KXKit-TabUnselectTextColor"};
    static constexpr const char* kEnableCustomColorKey = "enableCustomColor";
    static constexpr const char* kColorStyleKey = "colorStyle";

    // First-start defaults: custom colours off, the first-start entries (an
    // entry already stored is the user's and stays), colorStyle 0. Sets no
    // global colour.
    static void InitialColorReference(core::Settings& settings);
    // The globals from the stored entries; the toolkit's keys from their
    // KXKit- copies. An entry that is missing or broken (not a dictionary, a
    // component missing or not a number) reads as its slot's built-in colour.
    static void LoadCurrentColorStyle(core::Settings& settings);
    // Custom colours off and the built-in palette; the stored entries stay.
    static void ResetColorToDefault(core::Settings& settings);
    // The built-in palette stored as all thirteen entries, custom colours off.
    static void setColorAsDefaultStyle(core::Settings& settings);
    // The three presets, stored as entries, custom colours on.
    static void SetColorToDarkStyle(core::Settings& settings);
    static void SetColorToPurpleStyle(core::Settings& settings);
    static void SetColorToGreenStyle(core::Settings& settings);
    // One theme-list entry: theme-list keys to "red,green,blue" fractions. A
    // value that is not three comma-separated parts leaves its slot as it
    // was; an argument that is not a dictionary only turns custom colours on.
    static void setColorToCustomizationWithDict(core::Settings& settings, const core::Value& colors);

    // The colour the colour editor shows and opens for a slot: slots 0 to 6
    // from the global colours, 7 to 12 from their stored KXKit- entry (a
    // missing or broken entry reads as the slot's built-in colour, as loading
    // the theme reads it).
    static gfx::Color slotColor(const core::Settings& settings, int slot);
    // A colour picked in the colour editor, stored into one slot: the entry
    // (a dictionary of Red, Green and Blue numbers) under the slot's keys and
    // into the global colours the slot feeds. The text colour of the post
    // buttons follows the active tab text here (slot 9), not the cell text;
    // the next full load of the theme puts it back. Anything but an entry, or
    // a slot outside 0 to 12, changes nothing. The post style sheet is not
    // installed again: the editor does that when it shows again.
    static void setPickedSlotColor(core::Settings& settings, int slot, const core::Value& entry);
    // A theme colour entry for a colour (32-bit float fractions), and the
    // colour of an entry (nothing unless a dictionary of three numbers).
    static core::Value entryForColor(const gfx::Color& color);
    static std::optional<gfx::Color> colorOfEntry(const core::Value& entry);

    // The start-up step: the first-start defaults when the theme was never
    // set, then the stored theme when custom colours are on, else the
    // built-in palette.
    static void applyColorTheme(core::Settings& settings);

    // A theme-list value ("0.2, 0.4, 0.6") as red, green and blue; nothing
    // unless it has exactly three comma-separated parts. A part's leading
    // blanks are skipped; a part without digits reads as 0.
    static std::optional<gfx::Color> parseListColor(const std::string& text);
    // The decimal number a colour text starts with (leading blanks skipped):
    // a theme-list part, a colour picker's field; 0 when no digits come.
    static double decimalValue(std::string_view text);
    // The theme list in the resources: its entries' names and colour
    // dictionaries (an entry without a `color` dictionary is left out).
    struct ListTheme {
        std::string name;
        core::Value colors;
    };
    static std::vector<ListTheme> themeList(const core::Value& list);
};

}  // namespace shell
