/*
 * Keeps the theme in two places that must agree: a ThemeColors record in memory, guarded by a
 * mutex and handed out as copies, and colour entries per slot in the settings, from which the
 * record can be rebuilt. applyColorTheme chooses between the stored custom colours and the
 * built-in ones; presets, theme lists and the colour picker change both places together. New
 * colours are published by storeGlobals, which swaps the record, raises the revision and restyles
 * the tab bar. Wholesale changes reach it through setTheme, which first derives the button colours
 * and afterwards installs a new post style sheet.
 */
#include "shell/ThemeColors.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <charconv>
#include <mutex>

#include "core/Settings.h"
#include "shell/PostStyle.h"
#include "shell/ScreenStyles.h"
#include "ui/TabBar.h"

namespace shell {

namespace themedetail {

std::mutex& themeMutex() {
    static std::mutex m;
    return m;
}

// Callers must hold themeMutex while they use the reference, as themeColors and storeGlobals do.
ThemeColors& themeStore() {
    static ThemeColors colors = ThemeColors::builtIn();
    return colors;
}

// Starts at 1, so a holder that remembers 0 as "nothing built yet" finds itself out of date at the
// first comparison.
std::atomic<uint64_t>& revision() {
    static std::atomic<uint64_t> r{1};
    return r;
}

// Entries hold 32-bit float fractions.
double storedFraction(double v) { return double(float(v)); }

// Because of the float step 0.58 is stored as about 0.57999998, so an entry should not be compared
// exactly with the double it came from. Alpha is not stored.
core::Value entryFor(const gfx::Color& c) {
    return core::Value{
        {"Red", storedFraction(c.r)}, {"Green", storedFraction(c.g)}, {"Blue", storedFraction(c.b)}};
}

// An entry's colour, or nothing when it is not a dictionary of three numbers.
std::optional<gfx::Color> colorOfEntry(const core::Value& entry) {
    if (!entry.isDict()) return std::nullopt;
    double c[3];
    const char* names[] = {"Red", "Green", "Blue"};
    for (int i = 0; i < 3; ++i) {
        const core::Value v = entry[names[i]];
        // One missing or non-numeric part rejects the whole entry, and callers fall back to a
        // built-in colour instead of mixing two.
        if (!v.isNumber()) return std::nullopt;
        // Parts out of range are pulled in, not rejected: 1.2, -0.1, 0.5 reads as 1, 0, 0.5.
        c[i] = std::clamp(v.doubleValue(), 0.0, 1.0);
    }
    return gfx::Color(c[0], c[1], c[2]);
}

// Indexed by ZBColorManager's slot constants, so rows and constants must keep the same order. The
// first seven rows have no toolkitKey; code that writes it must check for null or keep to the
// other six. Keys are matched letter for letter against settings and theme lists, so respelling
// one would cut off colours already stored.
const ThemeSlot kSlots[ZBColorManager::kSlotCount] = {
    {"Navigation Background", "Navigation_Background", "GlobalNavBarColor", nullptr, {0.5, 0.58, 0.69}},
    {"Cell Background", "Cell_Background", "GlobalForumBGColor", nullptr, {1, 1, 1}},
    {"Cell Text", "Cell_Text", "GlobalTitleColor", nullptr, {0.3, 0.3, 0.3}},
    {"Post Text", "Post_Text", "GlobalTextColor", nullptr, {0, 0, 0}},
    {"Thread Background", "Thread_Background", "GlobalThreadBGColor", nullptr, {0.89, 0.9, 0.92}},
    {"Post Background", "Post_Background", "GlobalThreadFrameColor", nullptr, {1, 1, 1}},
    {"Cell Separator", "Cell_Separator", "GlobalSeparateLineColor", nullptr, {0.85, 0.85, 0.85}},
    {"Tab Background", "Tab_Background", "KXKit-TabStripColor", "KXTabStripColor", {0.5, 0.58, 0.69}},
    {"Tab Foreground", "Tab_Foreground", "KXKit-TabBarSelectedColor", "KXTabSelectedColor", {0.467, 0.549, 0.659}},
    {"Tab Text Active", "Tab_Text_Active", "KXKit-TabSelectedTextColor", "KXTabSelectedTextColor", {0, 0, 0}},
    {"Tab Text Inactive", "Tab_Text_Inactive", "KXKit-TabUnselectTextColor", "KXTabUnselectTextColor", {1, 1, 1}},
    {"Section Title Background", "Section_Title_Background", "KXKit-TableSectionHeaderColor",
     "KXTableSectionHeaderColor", {0.55, 0.61, 0.65}},
    {"Pagination Backgroud", "Pagination_Backgroud", "KXKit-TabPageStripColor", "KXTabPageStripColor",
     {0.5, 0.58, 0.69}},
};

using Palette = gfx::Color[ZBColorManager::kSlotCount];

// In slot order: navigation, cell background, cell text, post text, thread
// background, post background, separator, tab background, tab foreground,
// active tab text, inactive tab text, section title, pagination.
// Dark's texts are lighter, and its section titles darker, than the preset
// was first drawn with, so that every text reads at least 4.5:1 against its
// background: cell text (was 0.439, 0.62, 0.706: 3.8:1 on the cell
// background), post text (was 0.627: 4.2:1), inactive tab text (was 0.431:
// 2.0:1 on the tab background) and the section titles behind their white
// text (was 1, 0.804, 0.427: 1.4:1).
const Palette kDark = {{0.07, 0.07, 0.058},    {0.235, 0.235, 0.235}, {0.5, 0.706, 0.804},  {0.667, 0.667, 0.667},
                       {0.235, 0.235, 0.235},  {0.157, 0.157, 0.157}, {0.314, 0.314, 0.314}, {0.259, 0.259, 0.259},
                       {0.467, 0.467, 0.467},  {0, 0, 0},             {0.706, 0.706, 0.706}, {0.45, 0.362, 0.192},
                       {0.259, 0.259, 0.259}};
// In the slot order given above Dark: the pagination colour at the end repeats the tab background,
// the eighth entry.
const Palette kPurple = {{0.322, 0.235, 0.479}, {0.961, 0.941, 1},  {0.294, 0.223, 0.416}, {0.392, 0.392, 0.392},
                         {0.961, 0.941, 1},     {1, 1, 1},          {0.752, 0.71, 0.753},  {0.494, 0.424, 0.624},
                         {0.976, 0.953, 0.988}, {0.294, 0.224, 0.416}, {1, 1, 1},          {1, 0.55, 0.608},
                         {0.494, 0.424, 0.624}};
// Green's paging strip is Purple's, not its own tab colour.
const Palette kGreen = {{0.02, 0.288, 0.345}, {0.902, 0.961, 0.973}, {0, 0.325, 0.408},   {0.392, 0.392, 0.392},
                        {1, 0.973, 0.886},    {1, 0.984, 0.945},     {0.725, 0.765, 0.765}, {0.212, 0.482, 0.553},
                        {0.902, 0.961, 0.973}, {0, 0.325, 0.408},    {1, 1, 1},            {0.937, 0.808, 0.35},
                        {0.494, 0.424, 0.624}};

// The global colours a slot feeds, with their copies.
void setSlotGlobals(ThemeColors& t, int slot, const gfx::Color& c) {
    // No two slots feed the same global, so slots may be applied in any order with the same
    // result.
    switch (slot) {
        case ZBColorManager::NavigationBackground: t.GlobalNavBarColor = c; break;
        case ZBColorManager::CellBackground: t.GlobalForumBGColor = t.GlobalViewBGColor = c; break;
        case ZBColorManager::CellText: t.GlobalTitleColor = t.quoteTextColor = t.GlobalButtonTextColor = c; break;
        case ZBColorManager::PostText:
            t.GlobalTextColor = t.postTextColor = t.themeSecondaryTextColor = t.themeTimeTextColor =
                t.GlobalDetailTextColor = c;
            break;
        case ZBColorManager::ThreadBackground: t.GlobalThreadBGColor = c; break;
        case ZBColorManager::PostBackground: t.GlobalThreadFrameColor = c; break;
        case ZBColorManager::CellSeparator: t.GlobalSeparateLineColor = c; break;
        case ZBColorManager::TabBackground: t.KXTabStripColor = c; break;
        // Tab foreground, both tab texts, section titles and pagination have no global here; their
        // colours live in the settings, where slotColor reads them.
        default: break;
    }
}

// Has to run after the slots are set, since it derives from the title and thread background
// colours and overwrites the button colours. The shade keeps hue and saturation at 0.7 of the
// brightness: a white thread background gives 0.7 grey.
void finishGlobals(ThemeColors& t) {
    t.GlobalButtonTextColor = t.GlobalTitleColor;
    t.GlobalButtonShadeColor = t.GlobalThreadBGColor.multiplyHSV(1, 1, 0.7);
}

// The tab bars at the bottom of the window: the theme's while a custom one
// is in force, else the system's look.
void applyTabBarAppearance(const ThemeColors& colors) {
    // Without a custom theme the appearance is cleared, so a preset's tab bar does not outlive the
    // preset.
    if (!colors.customTheme) {
        ui::TabBar::setAppearance(std::nullopt);
        return;
    }
    const ListChromeStyle s = makeListChromeStyle(colors);
    ui::TabBar::setAppearance(
        ui::TabBar::Appearance{s.tabBarBackground, s.tabBarHairline, s.tabBarSelected, s.tabBarUnselected});
}

// New globals: what is built from them from now on is built again.
void storeGlobals(const ThemeColors& colors) {
    {
        // The lock covers the assignment alone. The mutex is not recursive, so holding it while
        // the tab bar is styled would deadlock if that code called themeColors.
        std::lock_guard<std::mutex> lock(themeMutex());
        themeStore() = colors;
    }
    // Raised after the record is in place: whoever sees the new number also reads the new colours.
    // The other way round, old colours could be kept under the new number.
    revision().fetch_add(1);
    applyTabBarAppearance(colors);
}

// The last step of every change: the new globals, then a fresh post style
// sheet so that styles built from now on take them.
void setTheme(ThemeColors colors) {
    // Works on this function's own copy, so no reader sees new slot colours beside old button
    // colours.
    finishGlobals(colors);
    storeGlobals(colors);
    installPostStyleSheet();
}

void storeSlot(core::Settings& settings, int slot, const gfx::Color& c) {
    const ThemeSlot& s = kSlots[slot];
    // The toolkit key mirrors the entry under a second name; both are written together so that
    // they cannot drift apart.
    if (s.toolkitKey) settings.set(s.toolkitKey, entryFor(c));
    settings.set(s.entryKey, entryFor(c));
}

// A palette stored as all thirteen entries and made the globals.
void applyPalette(core::Settings& settings, const Palette& palette, bool custom) {
    settings.set(ZBColorManager::kEnableCustomColorKey, custom);
    // Starts from the colours in force, so globals that no slot feeds keep their value unless they
    // are set below.
    ThemeColors t = themeColors();
    t.customTheme = custom;
    for (int i = 0; i < ZBColorManager::kSlotCount; ++i) {
        setSlotGlobals(t, i, palette[i]);
        storeSlot(settings, i, palette[i]);
    }
    // Needed because one slot feeds several globals. The Cell Text slot has just put 0.3 grey into
    // quoteTextColor, where the built-in palette has 0.5, and Post Text has made the secondary,
    // detail and time texts black.
    if (!custom) {
        // The built-in palette keeps its own shades of the text colours.
        const ThemeColors b = ThemeColors::builtIn();
        t.GlobalCellBGColor = gfx::Color::clear();
        t.quoteTextColor = b.quoteTextColor;
        t.themeSecondaryTextColor = b.themeSecondaryTextColor;
        t.GlobalDetailTextColor = b.GlobalDetailTextColor;
        t.themeTimeTextColor = b.themeTimeTextColor;
        t.postTextColor = b.postTextColor;
    }
    setTheme(t);
}

}  // namespace themedetail

using namespace themedetail;

// Must not call themeColors: the first use of themeStore runs this function while themeMutex is
// held, and locking again would deadlock. finishGlobals comes last and gives 0.3 grey button text
// and a shade of about 0.62, 0.63, 0.64.
ThemeColors ThemeColors::builtIn() {
    ThemeColors t;
    t.GlobalNavBarColor = gfx::Color(0.5, 0.58, 0.69);
    t.GlobalForumBGColor = gfx::Color::white();
    t.GlobalViewBGColor = gfx::Color::white();
    t.GlobalCellBGColor = gfx::Color::clear();
    t.GlobalTitleColor = gfx::Color::grey(0.3);
    t.GlobalTextColor = gfx::Color::black();
    t.themeSecondaryTextColor = gfx::Color::grey(0.6);
    t.GlobalDetailTextColor = gfx::Color(0.31, 0.37, 0.52);
    t.themeTimeTextColor = gfx::Color(0.34, 0.42, 0.58);
    t.GlobalThreadBGColor = gfx::Color(0.89, 0.9, 0.92);
    t.postTextColor = gfx::Color::black();
    t.quoteTextColor = gfx::Color::grey(0.5);
    t.GlobalThreadFrameColor = gfx::Color::white();
    t.GlobalSeparateLineColor = gfx::Color::grey(0.85);
    t.KXTabStripColor = gfx::Color::rgb255(119, 140, 168);
    finishGlobals(t);
    return t;
}

// Returns a copy, which callers may edit and hand to setTheme. It does not follow later changes;
// themeRevision tells when it has become old.
ThemeColors themeColors() {
    std::lock_guard<std::mutex> lock(themeMutex());
    return themeStore();
}

uint64_t themeRevision() { return revision().load(); }

// Clamps instead of failing: -1 gives the first slot and 99 the last, so the reference is valid
// for any index.
const ThemeSlot& ZBColorManager::slot(int index) { return kSlots[std::clamp(index, 0, kSlotCount - 1)]; }

// Touches the settings alone, not the colours in force; applyColorTheme goes on to set those.
void ZBColorManager::InitialColorReference(core::Settings& settings) {
    settings.set(kEnableCustomColorKey, false);
    const std::pair<const char*, gfx::Color> entries[] = {
        {"GlobalNavBarColor", {0.5, 0.58, 0.69}},
        {"GlobalForumBGColor", {1, 1, 1}},
        {"GlobalTitleColor", {0, 0, 0}},
        {"GlobalTextColor", {0, 0, 0}},
        {"GlobalThreadBGColor", {0.89, 0.9, 0.92}},
        {"GlobalThreadFrameColor", {1, 1, 1}},
        {"KXKit-TabStripColor", {0.5, 0.58, 0.69}},
        {"KXKit-TabBarSelectedColor", {0.467, 0.549, 0.659}},
        {"KXKit-TabSelectedTextColor", {0, 0, 0}},
        {"KXKit-TabUnselectTextColor", {1, 1, 1}},
    };
    for (const auto& [key, color] : entries)
        if (!settings.exists(key)) settings.set(key, entryFor(color));
    settings.set(kColorStyleKey, int64_t(0));
}

// Resets the toolkit's copies and the colours in memory but leaves the slots' own entries alone.
// Custom colours thus stay stored, and LoadCurrentColorStyle brings them back once the flag is on
// again.
void ZBColorManager::ResetColorToDefault(core::Settings& settings) {
    settings.set(kEnableCustomColorKey, false);
    const gfx::Color nav(0.5, 0.58, 0.69);
    settings.set("KXTabStripColor", entryFor(nav));
    settings.set("KXTabPageStripColor", entryFor(nav));
    settings.set("KXTabUnselectTextColor", entryFor(gfx::Color::white()));
    settings.set("KXTabSelectedColor", entryFor(gfx::Color(0.467, 0.549, 0.659)));
    settings.set("KXTabSelectedTextColor", entryFor(gfx::Color::black()));
    settings.set("KXTableSectionHeaderColor", entryFor(gfx::Color(0.55, 0.61, 0.65)));
    setTheme(ThemeColors::builtIn());
}

// Unlike ResetColorToDefault this overwrites all the slots' entries with the built-in colours, so
// earlier custom ones are gone.
void ZBColorManager::setColorAsDefaultStyle(core::Settings& settings) {
    Palette builtInPalette;
    for (int i = 0; i < kSlotCount; ++i) builtInPalette[i] = kSlots[i].builtIn;
    applyPalette(settings, builtInPalette, false);
}

// These three presets switch the custom flag on, so the next applyColorTheme loads the entries
// they stored instead of resetting.
void ZBColorManager::SetColorToDarkStyle(core::Settings& settings) { applyPalette(settings, kDark, true); }
void ZBColorManager::SetColorToPurpleStyle(core::Settings& settings) { applyPalette(settings, kPurple, true); }
void ZBColorManager::SetColorToGreenStyle(core::Settings& settings) { applyPalette(settings, kGreen, true); }

// Takes exactly three parts between commas: "0.5,0.58,0.69" is a colour, "0.5,0.58" is not. A part
// that is no number counts as 0 and does not reject the text, so "1,,0" gives 1, 0, 0.
std::optional<gfx::Color> ZBColorManager::parseListColor(const std::string& text) {
    double parts[3];
    int count = 0;
    size_t start = 0;
    while (true) {
        const size_t comma = text.find(',', start);
        const std::string part = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        // Checked before the write because `parts` has room for three. A trailing comma counts as
        // a fourth, empty part, so "1,1,1," is refused here.
        if (count == 3) return std::nullopt;
        parts[count++] = decimalValue(part);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    if (count != 3) return std::nullopt;
    return gfx::Color(parts[0], parts[1], parts[2]);
}

// Reads the number at the start of the text and ignores what follows: " +0.5abc" gives 0.5. Text
// without a number, or with one too large for a double, gives 0.
double ZBColorManager::decimalValue(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    // from_chars accepts neither leading spaces nor a plus sign, so both are skipped first. It
    // also ignores the locale, so the decimal mark is a point whatever the device's language.
    if (i < text.size() && text[i] == '+') ++i;
    double v = 0;
    const auto [end, ec] = std::from_chars(text.data() + i, text.data() + text.size(), v);
    (void)end;
    return ec == std::errc() ? v : 0.0;
}

void ZBColorManager::setColorToCustomizationWithDict(core::Settings& settings, const core::Value& colors) {
    // Set before the check, so a call without a dictionary still turns custom colours on for the
    // next applyColorTheme, while the colours in force stay as they are.
    settings.set(kEnableCustomColorKey, true);
    if (!colors.isDict()) return;
    static constexpr int kOrder[kSlotCount] = {CellBackground, NavigationBackground, CellSeparator, PostText,
                                               ThreadBackground, PostBackground, CellText, TabBackground,
                                               PaginationBackground, TabForeground, TabTextActive, TabTextInactive,
                                               SectionTitleBackground};
    ThemeColors t = themeColors();
    t.customTheme = true;
    for (int index : kOrder) {
        const core::Value value = colors[kSlots[index].listKey];
        // A slot that the theme leaves out, or whose text does not parse, keeps its present
        // colour; the others are still applied.
        if (!value.isString()) continue;
        const std::optional<gfx::Color> c = parseListColor(value.stringValue());
        if (!c) continue;
        // Memory gets the clamped colour and the entry the raw one. They agree again on loading,
        // as colorOfEntry clamps: "1.5,0,0" is red 1 now and red 1 after a restart.
        setSlotGlobals(t, index, c->clamped());
        storeSlot(settings, index, *c);
    }
    setTheme(t);
}

// Rebuilds the record from the stored entries and marks it custom without looking at the flag, so
// callers check the flag first, as applyColorTheme does.
void ZBColorManager::LoadCurrentColorStyle(core::Settings& settings) {
    auto stored = [&](int index) {
        // A missing or malformed entry falls back to its own slot's built-in colour, so one bad
        // entry does not spoil the rest.
        return colorOfEntry(settings.valueForKey(kSlots[index].entryKey)).value_or(kSlots[index].builtIn);
    };
    ThemeColors t = themeColors();
    t.customTheme = true;
    // Relies on the slot constants from NavigationBackground to CellSeparator being consecutive.
    for (int i = NavigationBackground; i <= CellSeparator; ++i) setSlotGlobals(t, i, stored(i));
    static constexpr int kToolkitOrder[] = {TabBackground,  PaginationBackground, TabForeground,
                                            TabTextActive, TabTextInactive,      SectionTitleBackground};
    // Brings the toolkit's copies back in line with the entries, which matters after
    // ResetColorToDefault has overwritten just the copies. These six slots all have a toolkitKey,
    // so no null check is needed.
    for (int index : kToolkitOrder) settings.set(kSlots[index].toolkitKey, entryFor(stored(index)));
    // Of the six slots in the list above this is the one that also feeds a global.
    setSlotGlobals(t, TabBackground, stored(TabBackground));
    t.GlobalCellBGColor = gfx::Color::clear();
    setTheme(t);
}

// The first seven slots are answered from the colours in force, the tab, section and pagination
// slots from their stored entries. With custom colours off, the two sources can therefore belong
// to different themes.
gfx::Color ZBColorManager::slotColor(const core::Settings& settings, int slot) {
    const ThemeColors t = themeColors();
    switch (slot) {
        case NavigationBackground: return t.GlobalNavBarColor;
        case CellBackground: return t.GlobalForumBGColor;
        case CellText: return t.GlobalTitleColor;
        case PostText: return t.GlobalTextColor;
        case ThreadBackground: return t.GlobalThreadBGColor;
        case PostBackground: return t.GlobalThreadFrameColor;
        case CellSeparator: return t.GlobalSeparateLineColor;
        default: break;
    }
    const ThemeSlot& s = ZBColorManager::slot(slot);
    return themedetail::colorOfEntry(settings.valueForKey(s.entryKey)).value_or(s.builtIn);
}

void ZBColorManager::setPickedSlotColor(core::Settings& settings, int slot, const core::Value& entry) {
    // Refuses a bad index instead of clamping it as slot() does, since clamping would overwrite
    // the colour of a slot nobody picked.
    if (slot < 0 || slot >= kSlotCount) return;
    const std::optional<gfx::Color> c = themedetail::colorOfEntry(entry);
    if (!c) return;
    const ThemeSlot& s = kSlots[slot];
    settings.set(s.entryKey, entryFor(*c));
    if (s.toolkitKey) settings.set(s.toolkitKey, entryFor(*c));
    ThemeColors t = themeColors();
    // Picking the cell text must not recolour the buttons, but setSlotGlobals writes that global
    // too. The old value is therefore saved here and put back, and only the active tab text slot
    // changes it, below.
    const gfx::Color buttonText = t.GlobalButtonTextColor;
    setSlotGlobals(t, slot, *c);
    t.GlobalButtonTextColor = buttonText;
    // finishGlobals is not run on this path, so the shade is derived here with the same 0.7
    // factor.
    if (slot == ThreadBackground) t.GlobalButtonShadeColor = c->multiplyHSV(1, 1, 0.7);
    if (slot == TabTextActive) t.GlobalButtonTextColor = *c;
    // Not setTheme: its finishGlobals would replace the button text just settled with the title
    // colour. The post style sheet is not installed anew here either.
    storeGlobals(t);
}

core::Value ZBColorManager::entryForColor(const gfx::Color& color) { return entryFor(color); }

std::optional<gfx::Color> ZBColorManager::colorOfEntry(const core::Value& entry) {
    return themedetail::colorOfEntry(entry);
}

void ZBColorManager::applyColorTheme(core::Settings& settings) {
    // On a first run the flag does not exist yet. This stores it as false along with the missing
    // entries, so the check below then ends in ResetColorToDefault.
    if (!settings.exists(kEnableCustomColorKey)) InitialColorReference(settings);
    if (settings.boolForKey(kEnableCustomColorKey, false))
        LoadCurrentColorStyle(settings);
    else
        ResetColorToDefault(settings);
}

// Items without a `color` dictionary are dropped, so a position in the result need not match the
// position in `list`. A missing name becomes an empty string, and a value that is not an array
// gives no themes.
std::vector<ZBColorManager::ListTheme> ZBColorManager::themeList(const core::Value& list) {
    std::vector<ListTheme> themes;
    if (!list.isArray()) return themes;
    for (size_t i = 0; i < list.size(); ++i) {
        const core::Value& item = list[i];
        if (!item.isDict() || !item["color"].isDict()) continue;
        themes.push_back({item["name"].isString() ? item["name"].stringValue() : std::string(), item["color"]});
    }
    return themes;
}

}  // namespace shell
