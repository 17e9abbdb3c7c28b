// The default sheet's colours, fonts and colour theme.
#include <iterator>

#include "core/Settings.h"
#include "toolkit/style/KXDefaultStyleSheet.h"
#include "toolkit/style/UIColorCategory.h"

using gfx::Color;
using gfx::Font;

namespace {

// Channels here are whole numbers from 0 to 255, as in themeRgb(36, 112, 216), while the Color
// constructor used elsewhere takes fractions from 0 to 1. It serves the fixed colours; the user's
// own entries go through readThemeColor().
constexpr Color themeRgb(int r, int g, int b) { return Color::rgb255(r, g, b); }

}  // namespace

// ---------------------------------------------------------------- theme

core::Settings& KXDefaultStyleSheet::settings() const { return settings_ ? *settings_ : core::Settings::shared(); }

namespace {

// The theme entries kept in the palette, in its order.
constexpr const char* kPaletteKeys[] = {
    KXDefaultStyleSheet::kTableSectionHeaderColorKey, KXDefaultStyleSheet::kTabSelectedTextColorKey,
    KXDefaultStyleSheet::kTabUnselectTextColorKey,    KXDefaultStyleSheet::kTabSelectedColorKey,
    KXDefaultStyleSheet::kTabStripColorKey,           KXDefaultStyleSheet::kTabPageStripColorKey,
};
// The literal 6 has to match Palette::kEntries, which is private to the sheet and so can't be
// named here. A new theme entry needs a key in the list and a change to both numbers, since
// palette() walks the keys by that count.
static_assert(std::size(kPaletteKeys) == 6);

Color readThemeColor(const core::Settings& settings, const std::string& key) {
    const core::Value entry = settings.dictForKey(key);
    // Each fraction is read as a float, as the theme screens store them.
    auto component = [&](const char* name) { return double(float(entry[name].doubleValue())); };
    // Alpha is always 1: an entry supplies only its three fractions, so an entry with just Red at
    // 0.5 gives an opaque dark red.
    return Color(component("Red"), component("Green"), component("Blue"), 1);
}

}  // namespace

namespace {

// The theme is read again by whichever thread asks after the store changed
// (styles may be built on a worker): its readers hold this lock.
std::recursive_mutex& paletteLock() {
    // One lock serves all sheets. It is recursive because customColorEnabled() and themeColor()
    // take it and then call palette(), which takes it again on the same thread; a plain mutex
    // would hang there.
    static std::recursive_mutex lock;
    return lock;
}

}  // namespace

// The returned reference points into the shared cache, and the lock taken here ends with the call.
// A caller must therefore hold paletteLock() itself until it has copied what it needs, or another
// thread could refill the palette under it.
const KXDefaultStyleSheet::Palette& KXDefaultStyleSheet::palette() const {
    std::lock_guard<std::recursive_mutex> hold(paletteLock());
    core::Settings& store = settings();
    // The count is taken before the entries are read. If the store changes during the read, the
    // older count is the one kept, so the next call sees a difference and reads again; taking it
    // afterwards could hide that change.
    uint64_t change = store.changeCount();
    // The loaded flag forces the first read even when the store's count is 0, the same as the
    // initial storeChange. It is also how reloadPalette() forces a read while the count stands
    // still.
    if (!palette_.loaded || palette_.storeChange != change) {
        palette_.custom = store.boolForKey(kEnableCustomColorKey, false);
        // All six entries are read even with the custom flag off, in the order of kPaletteKeys, so
        // index i means the same key here and in themeColor().
        for (size_t i = 0; i < Palette::kEntries; ++i) palette_.entries[i] = readThemeColor(store, kPaletteKeys[i]);
        palette_.storeChange = change;
        palette_.loaded = true;
        ++palette_.loads;
    }
    return palette_;
}

void KXDefaultStyleSheet::reloadPalette() const {
    std::lock_guard<std::recursive_mutex> hold(paletteLock());
    // Only the flag is cleared; the old values stay until the next palette() call overwrites them,
    // and nothing is read from the store here.
    palette_.loaded = false;
}

bool KXDefaultStyleSheet::customColorEnabled() const {
    std::lock_guard<std::recursive_mutex> hold(paletteLock());
    // The flag is copied into the return value before the lock is released.
    return palette().custom;
}

// The six palette keys are answered from the cache. Any other key falls through the loop to a
// fresh store read on each call, without the palette lock.
Color KXDefaultStyleSheet::themeColor(const std::string& key) const {
    for (size_t i = 0; i < Palette::kEntries; ++i) {
        if (key != kPaletteKeys[i]) continue;
        std::lock_guard<std::recursive_mutex> hold(paletteLock());
        return palette().entries[i];
    }
    return readThemeColor(settings(), key);
}

// ---------------------------------------------------------------- colours

Color KXDefaultStyleSheet::textColor() const { return Color::black(); }

// Like the other themed colours, this asks the virtual customColorEnabled() and themeColor(), so a
// subclass that overrides either one steers them all.
Color KXDefaultStyleSheet::tabSelectTextColor() const {
    return customColorEnabled() ? themeColor(kTabSelectedTextColorKey) : Color(0.26, 0.34, 0.45);
}

Color KXDefaultStyleSheet::tabUnselectTextColor() const {
    return customColorEnabled() ? themeColor(kTabUnselectTextColorKey) : Color::white();
}

Color KXDefaultStyleSheet::tabUnselectShadowColor() const {
    // No theme entry is involved: the flag only chooses between black at half opacity and a denser
    // black at 0.8.
    return customColorEnabled() ? Color(0, 0, 0, 0.5) : Color(0, 0, 0, 0.8);
}

Color KXDefaultStyleSheet::highlightedTextColor() const { return Color::white(); }

Color KXDefaultStyleSheet::placeholderTextColor() const { return themeRgb(180, 180, 180); }

Color KXDefaultStyleSheet::timestampTextColor() const { return themeRgb(36, 112, 216); }

Color KXDefaultStyleSheet::linkTextColor() const { return themeRgb(87, 107, 149); }

Color KXDefaultStyleSheet::moreLinkTextColor() const { return themeRgb(36, 112, 216); }

Color KXDefaultStyleSheet::selectedTextColor() const { return Color::white(); }

Color KXDefaultStyleSheet::photoCaptionTextColor() const { return Color::white(); }

Color KXDefaultStyleSheet::navigationBarTintColor() const { return themeRgb(119, 140, 168); }

Color KXDefaultStyleSheet::toolbarTintColor() const { return themeRgb(109, 132, 162); }

Color KXDefaultStyleSheet::searchBarTintColor() const { return themeRgb(200, 200, 200); }

Color KXDefaultStyleSheet::screenBackgroundColor() const { return Color(0, 0, 0, 0.8); }

Color KXDefaultStyleSheet::backgroundColor() const { return Color::white(); }

Color KXDefaultStyleSheet::tableActivityTextColor() const { return themeRgb(99, 109, 125); }

Color KXDefaultStyleSheet::tableErrorTextColor() const { return themeRgb(96, 103, 111); }

Color KXDefaultStyleSheet::tableSubTextColor() const { return themeRgb(79, 89, 105); }

Color KXDefaultStyleSheet::tableTitleTextColor() const { return themeRgb(99, 109, 125); }

std::optional<Color> KXDefaultStyleSheet::tableHeaderTextColor() const { return std::nullopt; }

std::optional<Color> KXDefaultStyleSheet::tableHeaderShadowColor() const { return std::nullopt; }

std::optional<Color> KXDefaultStyleSheet::tableHeaderTintColor() const { return std::nullopt; }

Color KXDefaultStyleSheet::tableSeparatorColor() const { return Color::grey(0.9); }

std::optional<Color> KXDefaultStyleSheet::tablePlainBackgroundColor() const { return std::nullopt; }

// The platform's grouped-table background: a cool light grey.
Color KXDefaultStyleSheet::tableGroupedBackgroundColor() const { return themeRgb(197, 204, 212); }

Color KXDefaultStyleSheet::searchTableBackgroundColor() const { return themeRgb(235, 235, 235); }

Color KXDefaultStyleSheet::searchTableSeparatorColor() const { return Color::grey(0.85); }

Color KXDefaultStyleSheet::tabTintColor() const {
    // The first two factors stay at 1 and only the last one varies: 1.5 here, while
    // tabBarPageTextColor() uses 0.4 on the same entry.
    return customColorEnabled() ? UIColorCategory::multiplyHue(themeColor(kTabPageStripColorKey), 1, 1, 1.5)
                                : themeRgb(228, 230, 235);
}

Color KXDefaultStyleSheet::tabBarSelectedColor() const {
    return customColorEnabled() ? themeColor(kTabSelectedColorKey) : themeRgb(231, 233, 235);
}

Color KXDefaultStyleSheet::tabBarTintSelectColor() const {
    return customColorEnabled() ? UIColorCategory::multiplyHue(themeColor(kTabStripColorKey), 1, 1, 3.5)
                                : themeRgb(228, 230, 235);
}

Color KXDefaultStyleSheet::tabBarTintColor() const {
    return customColorEnabled() ? themeColor(kTabStripColorKey) : themeRgb(119, 140, 168);
}

Color KXDefaultStyleSheet::tabBarTextColor() const {
    return customColorEnabled() ? UIColorCategory::multiplyHue(themeColor(kTabStripColorKey), 1, 1, 0.4)
                                : linkTextColor();
}

Color KXDefaultStyleSheet::tabBarPageTextColor() const {
    return customColorEnabled() ? UIColorCategory::multiplyHue(themeColor(kTabPageStripColorKey), 1, 1, 0.4)
                                : linkTextColor();
}

Color KXDefaultStyleSheet::tabBarTintColorNew() const { return Color(0.19, 0.31, 0.54); }

Color KXDefaultStyleSheet::messageFieldTextColor() const { return Color::grey(0.5); }

Color KXDefaultStyleSheet::messageFieldSeparatorColor() const { return Color::grey(0.7); }

Color KXDefaultStyleSheet::thumbnailBackgroundColor() const { return Color::grey(0.95); }

Color KXDefaultStyleSheet::postButtonColor() const { return themeRgb(117, 144, 181); }

Color KXDefaultStyleSheet::testColor() const { return UIColorCategory::multiplyHue(Color(1, 1, 1), 1, 1, 1); }

std::pair<Color, Color> KXDefaultStyleSheet::tableHeaderGradientColors() const {
    if (customColorEnabled()) {
        // The entry is fetched once, so both ends of the gradient derive from the same value even
        // if the store changes meanwhile.
        const Color e = themeColor(kTableSectionHeaderColorKey);
        return {e, UIColorCategory::multiplyHue(e, 1, 1, 1.2)};
    }
    return {Color(0.55, 0.61, 0.65), Color(0.73, 0.77, 0.79)};
}

// ---------------------------------------------------------------- fonts

Font KXDefaultStyleSheet::font() const { return Font::system(14); }
// Each font is built on its own: overriding font() or buttonFont() leaves the rest unchanged, even
// those of equal size such as photoCaptionFont().
Font KXDefaultStyleSheet::buttonFont() const { return Font::boldSystem(12); }
Font KXDefaultStyleSheet::tableFont() const { return Font::boldSystem(17); }
Font KXDefaultStyleSheet::tableSmallFont() const { return Font::boldSystem(15); }
Font KXDefaultStyleSheet::tableTitleFont() const { return Font::boldSystem(13); }
Font KXDefaultStyleSheet::tableTimestampFont() const { return Font::system(13); }
Font KXDefaultStyleSheet::tableButtonFont() const { return Font::boldSystem(13); }
Font KXDefaultStyleSheet::tableSummaryFont() const { return Font::system(17); }
Font KXDefaultStyleSheet::tableHeaderPlainFont() const { return Font::boldSystem(16); }
Font KXDefaultStyleSheet::tableHeaderGroupedFont() const { return Font::boldSystem(18); }
Font KXDefaultStyleSheet::photoCaptionFont() const { return Font::boldSystem(12); }
Font KXDefaultStyleSheet::messageFont() const { return Font::system(15); }
Font KXDefaultStyleSheet::messageContentFont() const { return Font::system(17); }
Font KXDefaultStyleSheet::errorTitleFont() const { return Font::boldSystem(18); }
Font KXDefaultStyleSheet::errorSubtitleFont() const { return Font::boldSystem(12); }
Font KXDefaultStyleSheet::activityLabelFont() const { return Font::system(15); }
Font KXDefaultStyleSheet::activityBannerFont() const { return Font::boldSystem(11); }
int KXDefaultStyleSheet::tableSelectionStyle() const { return 1; }
