// The toolkit's built-in style sheet: the sheet that
// KXStyleSheet::globalStyleSheet() makes when nothing else is installed, and
// the base of the application's own sheet.
//
// It answers the named styles that toolkit views ask for ("tabStrip",
// "blackBezel", "linkText:" …), each built anew by a function of the sheet
// registered under that name (one table, in the .cpp), and a fixed set of
// colours and fonts. Nine of the colours (and the "tableHeader" gradient) follow the
// user's colour theme: with the setting `enableCustomColor` on they come from
// theme colour entries of the settings store (dictionaries of Red, Green and
// Blue fractions; a missing number reads as 0). The theme (the flag and the
// six entries) is read from the store once and kept until the store changes
// (its change count moves) or reloadPalette() is called, so every colour asked
// for reflects the store as it is, without a store read per colour; a theme
// change shows in styles built after it (the settings screens install a new
// sheet, which empties the registry's cache).
//
// Styles read the colours through the virtual properties of the sheet that
// builds them, so a subclass that overrides a colour changes every style
// built from it.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "graphics/Color.h"
#include "graphics/Font.h"
#include "toolkit/style/KXStyleSheet.h"

namespace core {
class Settings;
}

class KXDefaultStyleSheet : public KXStyleSheet {
public:
    // Settings keys of the theme.
    static constexpr const char* kEnableCustomColorKey = "enableCustomColor";
    static constexpr const char* kTableSectionHeaderColorKey = "KXTableSectionHeaderColor";
    static constexpr const char* kTabSelectedTextColorKey = "KXTabSelectedTextColor";
    static constexpr const char* kTabUnselectTextColorKey = "KXTabUnselectTextColor";
    static constexpr const char* kTabSelectedColorKey = "KXTabSelectedColor";
    static constexpr const char* kTabStripColorKey = "KXTabStripColor";
    static constexpr const char* kTabPageStripColorKey = "KXTabPageStripColor";

    // Reads the theme from `settings` (not owned; null: the program's shared store).
    explicit KXDefaultStyleSheet(core::Settings* settings = nullptr);
    ~KXDefaultStyleSheet() override;

    // ---- theme ----
    core::Settings& settings() const;
    // The setting `enableCustomColor` (absent: off).
    virtual bool customColorEnabled() const;
    // The opaque colour of a theme colour entry (missing numbers read as 0).
    virtual gfx::Color themeColor(const std::string& key) const;
    // Reads the theme from the settings store again at the next colour.
    void reloadPalette() const;
    // How many times the theme was read from the store (tests, diagnostics).
    uint64_t paletteLoadCount() const { return palette_.loads; }

    // ---- colours ----
    virtual gfx::Color textColor() const;
    virtual gfx::Color tabSelectTextColor() const;
    virtual gfx::Color tabUnselectTextColor() const;
    virtual gfx::Color tabUnselectShadowColor() const;
    virtual gfx::Color highlightedTextColor() const;
    virtual gfx::Color placeholderTextColor() const;
    virtual gfx::Color timestampTextColor() const;
    virtual gfx::Color linkTextColor() const;
    virtual gfx::Color moreLinkTextColor() const;
    virtual gfx::Color selectedTextColor() const;
    virtual gfx::Color photoCaptionTextColor() const;
    virtual gfx::Color navigationBarTintColor() const;
    virtual gfx::Color toolbarTintColor() const;
    virtual gfx::Color searchBarTintColor() const;
    virtual gfx::Color screenBackgroundColor() const;
    virtual gfx::Color backgroundColor() const;
    virtual gfx::Color tableActivityTextColor() const;
    virtual gfx::Color tableErrorTextColor() const;
    virtual gfx::Color tableSubTextColor() const;
    virtual gfx::Color tableTitleTextColor() const;
    // None: the platform's colour.
    virtual std::optional<gfx::Color> tableHeaderTextColor() const;
    // None: no shadow.
    virtual std::optional<gfx::Color> tableHeaderShadowColor() const;
    // None: the platform's section header.
    virtual std::optional<gfx::Color> tableHeaderTintColor() const;
    virtual gfx::Color tableSeparatorColor() const;
    // None: the table keeps its background.
    virtual std::optional<gfx::Color> tablePlainBackgroundColor() const;
    virtual gfx::Color tableGroupedBackgroundColor() const;
    virtual gfx::Color searchTableBackgroundColor() const;
    virtual gfx::Color searchTableSeparatorColor() const;
    virtual gfx::Color tabTintColor() const;
    virtual gfx::Color tabBarSelectedColor() const;
    virtual gfx::Color tabBarTintSelectColor() const;
    virtual gfx::Color tabBarTintColor() const;
    virtual gfx::Color tabBarTextColor() const;
    virtual gfx::Color tabBarPageTextColor() const;
    virtual gfx::Color tabBarTintColorNew() const;
    virtual gfx::Color messageFieldTextColor() const;
    virtual gfx::Color messageFieldSeparatorColor() const;
    virtual gfx::Color thumbnailBackgroundColor() const;
    virtual gfx::Color postButtonColor() const;
    virtual gfx::Color testColor() const;
    // The two colours of the "tableHeader" gradient (top, bottom).
    virtual std::pair<gfx::Color, gfx::Color> tableHeaderGradientColors() const;

    // ---- fonts ----
    virtual gfx::Font font() const;
    virtual gfx::Font buttonFont() const;
    virtual gfx::Font tableFont() const;
    virtual gfx::Font tableSmallFont() const;
    virtual gfx::Font tableTitleFont() const;
    virtual gfx::Font tableTimestampFont() const;
    virtual gfx::Font tableButtonFont() const;
    virtual gfx::Font tableSummaryFont() const;
    virtual gfx::Font tableHeaderPlainFont() const;
    virtual gfx::Font tableHeaderGroupedFont() const;
    virtual gfx::Font photoCaptionFont() const;
    virtual gfx::Font messageFont() const;
    virtual gfx::Font messageContentFont() const;
    virtual gfx::Font errorTitleFont() const;
    virtual gfx::Font errorSubtitleFont() const;
    virtual gfx::Font activityLabelFont() const;
    virtual gfx::Font activityBannerFont() const;
    // The platform's cell selection style: 1, blue.
    virtual int tableSelectionStyle() const;

    // ---- builders shared with subclasses ----
    // The toolbar button chain for a state, shape, tint and font (none: the
    // text style's default font).
    KXStylePtr toolbarButtonForState(unsigned state, KXShapePtr shape, gfx::Color tintColor,
                                     std::optional<gfx::Font> font) const;
    gfx::Color toolbarButtonColorWithTintColor(gfx::Color tintColor, unsigned state) const;
    gfx::Color toolbarButtonTextColorForState(unsigned state) const;
    // A blue selection gradient in front of `next`.
    KXStylePtr selectionFillStyle(KXStylePtr next) const;
    KXStylePtr pageDotWithColor(gfx::Color color) const;
    KXStylePtr badgeWithFontSize(double fontSize) const;
    // Corner 1 top-left, 2 top-right, 3 bottom-right, 4 bottom-left, 5 left,
    // 6 right, anything else a plain rectangle.
    KXStylePtr tabGridTab(unsigned state, int corner) const;

    // Every name this sheet registers, in the sheet's order (names ending in
    // ":" take a control state).
    static const std::vector<std::string>& styleNames();

private:
    // The theme as last read from the store.
    struct Palette {
        static constexpr size_t kEntries = 6;
        bool loaded = false;
        uint64_t storeChange = 0;  // the store's change count when read
        bool custom = false;
        gfx::Color entries[kEntries];
        uint64_t loads = 0;
    };
    const Palette& palette() const;

    core::Settings* settings_;
    mutable Palette palette_;
};
