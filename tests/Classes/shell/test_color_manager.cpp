// The colour manager: the stored theme entries and the global colours after
// each operation, theme-list values, broken entries, the toolkit's copies of
// the tab colours, and the styles the list screens build from the theme.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "core/Settings.h"
#include "shell/ScreenStyles.h"
#include "shell/ThemeColors.h"
#include "support/TestSupport.h"
#include "toolkit/style/KXStyleSheet.h"

namespace {

using shell::ThemeColors;
using shell::ZBColorManager;

// Entries hold 32-bit floats: a thousandth is far closer than any two colours
// of a theme and far looser than float rounding.
bool cmSame(const gfx::Color& a, const gfx::Color& b) {
    auto near = [](double x, double y) { return std::abs(x - y) < 1e-4; };
    return near(a.r, b.r) && near(a.g, b.g) && near(a.b, b.b) && near(a.a, b.a);
}

// Used in failure messages. The alpha is printed too because cmSame compares it, and to_string's
// six decimals are enough to show a difference that just misses the 1e-4 limit.
std::string cmText(const gfx::Color& c) {
    return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ", " +
           std::to_string(c.a) + ")";
}

// The text after the check names the expression and both colours, and a caller can stream more
// after it. On a failure both arguments are evaluated a second time for the message, so they must
// have no side effects. A colour has to be passed as gfx::Color(r, g, b): the commas of a bare
// braced list would split it into several macro arguments.
#define EXPECT_COLOR(actual, expected) \
    EXPECT_TRUE(cmSame((actual), (expected))) << #actual << " is " << cmText(actual) << ", not " << cmText(expected)

// Builds the dictionary shape in which a slot's colour is stored, with three components and no
// alpha. Broken entries are written out by hand in the tests that need them.
core::Value cmEntry(double r, double g, double b) { return core::Value{{"Red", r}, {"Green", g}, {"Blue", b}}; }

class ColorManagerTest : public ::testing::Test {
protected:
    // The settings object is shared by the whole process, so what an earlier test stored has to go
    // before applyColorTheme can behave as on a first run.
    void SetUp() override { settings.eraseAll(); }
    void TearDown() override {
        settings.eraseAll();
        // Erasing the settings does not touch the global colours in force, so the reset puts the
        // built-in palette back for the next test. The reset itself writes keys (the custom-colour
        // switch and the toolkit's entries), which is why the settings are erased once more after
        // it.
        ZBColorManager::ResetColorToDefault(settings);
        settings.eraseAll();
    }

    // Reads an entry without going through the colour manager, so the checks do not lean on the
    // code under test. Anything that is not a dictionary, an absent key included, gives no value.
    std::optional<gfx::Color> stored(const char* key) const {
        const core::Value e = settings.valueForKey(key);
        if (!e.isDict()) return std::nullopt;
        return gfx::Color(e["Red"].doubleValue(), e["Green"].doubleValue(), e["Blue"].doubleValue());
    }
    // The ASSERT guards the dereference below it. It leaves only this helper, so the calling test
    // goes on and can report further keys.
    void expectStored(const char* key, const gfx::Color& c) const {
        const auto s = stored(key);
        ASSERT_TRUE(s.has_value()) << key << " is missing";
        EXPECT_TRUE(cmSame(*s, c)) << key << " is " << cmText(*s) << ", not " << cmText(c);
    }
    // The colours every operation derives from the slots.
    static void expectDerived(const ThemeColors& t) {
        EXPECT_COLOR(t.GlobalViewBGColor, t.GlobalForumBGColor);
        EXPECT_COLOR(t.GlobalButtonTextColor, t.GlobalTitleColor);
        // The expected shade is computed from the theme's own thread background and not from a
        // fixed number, so the same check serves the built-in palette, the presets and a
        // customized theme.
        EXPECT_COLOR(t.GlobalButtonShadeColor, t.GlobalThreadBGColor.multiplyHSV(1, 1, 0.7));
        EXPECT_TRUE(t.GlobalCellBGColor.isClear());
    }

    // The same object is handed to each colour manager call, so the tests see the entries that
    // those calls write.
    core::Settings& settings = core::Settings::shared();
};

// A copy made during static initialization, before a test runs, so no later operation can change
// what the tests compare with. It also means that builtIn() must work before main starts.
const ThemeColors kBuiltIn = ThemeColors::builtIn();

TEST_F(ColorManagerTest, TheBuiltInPaletteHasTheDocumentedGlobals) {
    // The built-in palette gives its texts separate shades, for example 0.3 for titles, 0.5 for
    // quotes and 0.6 for secondary text. A custom theme folds these together, so the values here
    // cannot be derived from the slots alone.
    const std::pair<gfx::Color, gfx::Color> cases[] = {
        {kBuiltIn.GlobalNavBarColor, {0.5, 0.58, 0.69}},
        {kBuiltIn.GlobalForumBGColor, gfx::Color::white()},
        {kBuiltIn.GlobalViewBGColor, gfx::Color::white()},
        {kBuiltIn.GlobalCellBGColor, gfx::Color::clear()},
        {kBuiltIn.GlobalTitleColor, gfx::Color::grey(0.3)},
        {kBuiltIn.quoteTextColor, gfx::Color::grey(0.5)},
        {kBuiltIn.GlobalButtonTextColor, gfx::Color::grey(0.3)},
        {kBuiltIn.GlobalTextColor, gfx::Color::black()},
        {kBuiltIn.postTextColor, gfx::Color::black()},
        {kBuiltIn.themeSecondaryTextColor, gfx::Color::grey(0.6)},
        {kBuiltIn.themeTimeTextColor, {0.34, 0.42, 0.58}},
        {kBuiltIn.GlobalDetailTextColor, {0.31, 0.37, 0.52}},
        {kBuiltIn.GlobalThreadBGColor, {0.89, 0.9, 0.92}},
        {kBuiltIn.GlobalButtonShadeColor, gfx::Color(0.89, 0.9, 0.92).multiplyHSV(1, 1, 0.7)},
        {kBuiltIn.GlobalThreadFrameColor, gfx::Color::white()},
        {kBuiltIn.GlobalSeparateLineColor, gfx::Color::grey(0.85)},
        {kBuiltIn.KXTabStripColor, gfx::Color::rgb255(119, 140, 168)},
    };
    int i = 0;
    for (const auto& [actual, expected] : cases) EXPECT_COLOR(actual, expected) << " row " << i++;
}

TEST_F(ColorManagerTest, AFirstRunStoresTheFirstRunEntriesOnlyAndUsesTheBuiltInPalette) {
    ZBColorManager::applyColorTheme(settings);
    EXPECT_TRUE(settings.exists("enableCustomColor"));
    // The fallback passed is the opposite of the expected value, so a key that is not there cannot
    // pass as a stored NO. The -1 for colorStyle below serves the same end.
    EXPECT_FALSE(settings.boolForKey("enableCustomColor", true));
    EXPECT_TRUE(settings.exists("colorStyle"));
    EXPECT_EQ(settings.integerForKey("colorStyle", -1), 0);
    // Ten of the thirteen slots get an entry on a first run. The separator, the paging strip and
    // the section header are left out, and the loop below checks that they stay absent.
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
    for (const auto& [key, color] : entries) expectStored(key, color);
    for (const char* absent : {"GlobalSeparateLineColor", "KXKit-TabPageStripColor", "KXKit-TableSectionHeaderColor"})
        EXPECT_FALSE(settings.exists(absent)) << absent;
    // The built-in palette is in force, not the stored (black) title.
    const ThemeColors t = shell::themeColors();
    EXPECT_COLOR(t.GlobalTitleColor, kBuiltIn.GlobalTitleColor);
    EXPECT_COLOR(t.GlobalNavBarColor, kBuiltIn.GlobalNavBarColor);
    // The global strip colour is 119, 140, 168 out of 255, about 0.467, 0.549, 0.659. The toolkit
    // entry of the same name, checked below, holds 0.5, 0.58, 0.69. Under the built-in palette the
    // two are separate values and must not be taken for one another.
    EXPECT_COLOR(t.KXTabStripColor, kBuiltIn.KXTabStripColor);
    expectDerived(t);
    // The toolkit's keys for the built-in palette.
    expectStored("KXTabStripColor", {0.5, 0.58, 0.69});
    // The paging strip and the section header have toolkit entries here although their own KXKit-
    // entries were just found absent: the toolkit's keys are filled for the built-in palette
    // whether or not a slot has been stored.
    expectStored("KXTabPageStripColor", {0.5, 0.58, 0.69});
    expectStored("KXTableSectionHeaderColor", {0.55, 0.61, 0.65});
}

// One preset's expected globals and entries, slot by slot.
struct PresetCase {
    const char* name;
    std::function<void(core::Settings&)> apply;
    // The expected state of enableCustomColor after the preset. It also picks the rule for the
    // text colours: they follow the slots when it is true and keep their built-in shades when it
    // is false.
    bool custom;
    // Indexed by the colour manager's slot numbers, both through slot(i) and through its named
    // constants, so the order of the colours in each row has to match that numbering.
    gfx::Color slots[ZBColorManager::kSlotCount];
};

// Each row runs from the navigation background at 0 to the paging strip at 12. The last row is not
// what a first run stores: its cell text, at index 2, is 0.3 grey, while a first run writes black
// under the same key.
const PresetCase kPresets[] = {
    {"Dark", ZBColorManager::SetColorToDarkStyle, true,
     {{0.07, 0.07, 0.058}, {0.235, 0.235, 0.235}, {0.5, 0.706, 0.804}, {0.667, 0.667, 0.667},
      {0.235, 0.235, 0.235}, {0.157, 0.157, 0.157}, {0.314, 0.314, 0.314}, {0.259, 0.259, 0.259},
      {0.467, 0.467, 0.467}, {0, 0, 0}, {0.706, 0.706, 0.706}, {0.45, 0.362, 0.192}, {0.259, 0.259, 0.259}}},
    {"Purple", ZBColorManager::SetColorToPurpleStyle, true,
     {{0.322, 0.235, 0.479}, {0.961, 0.941, 1}, {0.294, 0.223, 0.416}, {0.392, 0.392, 0.392}, {0.961, 0.941, 1},
      {1, 1, 1}, {0.752, 0.71, 0.753}, {0.494, 0.424, 0.624}, {0.976, 0.953, 0.988}, {0.294, 0.224, 0.416},
      {1, 1, 1}, {1, 0.55, 0.608}, {0.494, 0.424, 0.624}}},
    // Green's paging strip is Purple's colour, not Green's tab colour.
    {"Green", ZBColorManager::SetColorToGreenStyle, true,
     {{0.02, 0.288, 0.345}, {0.902, 0.961, 0.973}, {0, 0.325, 0.408}, {0.392, 0.392, 0.392}, {1, 0.973, 0.886},
      {1, 0.984, 0.945}, {0.725, 0.765, 0.765}, {0.212, 0.482, 0.553}, {0.902, 0.961, 0.973}, {0, 0.325, 0.408},
      {1, 1, 1}, {0.937, 0.808, 0.35}, {0.494, 0.424, 0.624}}},
    {"built-in stored", ZBColorManager::setColorAsDefaultStyle, false,
     {{0.5, 0.58, 0.69}, {1, 1, 1}, {0.3, 0.3, 0.3}, {0, 0, 0}, {0.89, 0.9, 0.92}, {1, 1, 1}, {0.85, 0.85, 0.85},
      {0.5, 0.58, 0.69}, {0.467, 0.549, 0.659}, {0, 0, 0}, {1, 1, 1}, {0.55, 0.61, 0.65}, {0.5, 0.58, 0.69}}},
};

TEST_F(ColorManagerTest, EachPresetStoresAllThirteenSlotsInBothSpellingsAndSetsTheGlobals) {
    for (const PresetCase& c : kPresets) {
        SCOPED_TRACE(c.name);
        // Each row starts from empty settings. Otherwise an entry left by the preset before it
        // could satisfy a check that this preset fails to meet.
        settings.eraseAll();
        ZBColorManager::applyColorTheme(settings);
        // Kept so that the check further down can tell that the preset installed another style
        // sheet. Styles built from the old colours would otherwise stay in use.
        const auto sheetBefore = KXStyleSheet::globalStyleSheet();
        c.apply(settings);
        EXPECT_EQ(settings.boolForKey("enableCustomColor", !c.custom), c.custom);
        for (int i = 0; i < ZBColorManager::kSlotCount; ++i) {
            const shell::ThemeSlot& slot = ZBColorManager::slot(i);
            SCOPED_TRACE(slot.title);
            expectStored(slot.entryKey, c.slots[i]);
            // Not each slot has a counterpart in the toolkit; its key is null where there is none.
            // Where there is one, the two stored values must be equal as they stand, which is
            // stricter than the tolerance of expectStored.
            if (slot.toolkitKey) {
                expectStored(slot.toolkitKey, c.slots[i]);
                EXPECT_EQ(settings.valueForKey(slot.toolkitKey), settings.valueForKey(slot.entryKey));
            }
        }
        const ThemeColors t = shell::themeColors();
        // Eight slots have a global colour to compare. The other five (the tab foreground, the two
        // tab texts, the section title and the paging strip) are checked through their stored
        // entries alone.
        EXPECT_COLOR(t.GlobalNavBarColor, c.slots[ZBColorManager::NavigationBackground]);
        EXPECT_COLOR(t.GlobalForumBGColor, c.slots[ZBColorManager::CellBackground]);
        EXPECT_COLOR(t.GlobalTitleColor, c.slots[ZBColorManager::CellText]);
        EXPECT_COLOR(t.GlobalTextColor, c.slots[ZBColorManager::PostText]);
        EXPECT_COLOR(t.GlobalThreadBGColor, c.slots[ZBColorManager::ThreadBackground]);
        EXPECT_COLOR(t.GlobalThreadFrameColor, c.slots[ZBColorManager::PostBackground]);
        EXPECT_COLOR(t.GlobalSeparateLineColor, c.slots[ZBColorManager::CellSeparator]);
        // This holds for the last row as well: storing the built-in style moves the strip to the
        // slot's 0.5, 0.58, 0.69, away from the 119, 140, 168 of the built-in palette.
        EXPECT_COLOR(t.KXTabStripColor, c.slots[ZBColorManager::TabBackground]);
        if (c.custom) {
            // The texts follow the slots in a custom theme ...
            EXPECT_COLOR(t.quoteTextColor, t.GlobalTitleColor);
            // Under Dark, for instance, the quote text takes the title's 0.5, 0.706, 0.804, while
            // these four all take the post text's 0.667 grey.
            for (const gfx::Color& text : {t.postTextColor, t.themeSecondaryTextColor, t.themeTimeTextColor,
                                           t.GlobalDetailTextColor})
                EXPECT_COLOR(text, t.GlobalTextColor);
        } else {
            // ... and keep their own shades under the built-in palette.
            EXPECT_COLOR(t.quoteTextColor, kBuiltIn.quoteTextColor);
            EXPECT_COLOR(t.themeSecondaryTextColor, kBuiltIn.themeSecondaryTextColor);
            EXPECT_COLOR(t.themeTimeTextColor, kBuiltIn.themeTimeTextColor);
            EXPECT_COLOR(t.GlobalDetailTextColor, kBuiltIn.GlobalDetailTextColor);
        }
        expectDerived(t);
        EXPECT_NE(KXStyleSheet::globalStyleSheet(), sheetBefore);
        // A restart with this theme stored gives the same globals.
        ZBColorManager::ResetColorToDefault(settings);
        // The reset has put the built-in globals back and turned the switch off, but it leaves the
        // slot entries in place. With the switch on again, applyColorTheme has to rebuild the
        // globals from those entries, so the matches below cannot come from colours left in
        // memory.
        settings.set("enableCustomColor", true);
        ZBColorManager::applyColorTheme(settings);
        const ThemeColors again = shell::themeColors();
        EXPECT_COLOR(again.GlobalNavBarColor, t.GlobalNavBarColor);
        EXPECT_COLOR(again.GlobalSeparateLineColor, t.GlobalSeparateLineColor);
        EXPECT_COLOR(again.KXTabStripColor, t.KXTabStripColor);
        EXPECT_COLOR(again.GlobalTitleColor, t.GlobalTitleColor);
    }
}

TEST_F(ColorManagerTest, ResetAfterAPresetRestoresTheBuiltInGlobalsAndKeepsTheStoredEntries) {
    ZBColorManager::applyColorTheme(settings);
    ZBColorManager::SetColorToDarkStyle(settings);
    ZBColorManager::ResetColorToDefault(settings);
    EXPECT_FALSE(settings.boolForKey("enableCustomColor", true));
    const ThemeColors t = shell::themeColors();
    EXPECT_COLOR(t.GlobalNavBarColor, kBuiltIn.GlobalNavBarColor);
    EXPECT_COLOR(t.GlobalTitleColor, kBuiltIn.GlobalTitleColor);
    EXPECT_COLOR(t.themeTimeTextColor, kBuiltIn.themeTimeTextColor);
    EXPECT_COLOR(t.GlobalButtonShadeColor, kBuiltIn.GlobalButtonShadeColor);
    // The user's Dark entries stay for the editor; the toolkit keys are the built-in ones.
    expectStored("GlobalNavBarColor", {0.07, 0.07, 0.058});
    // The two spellings part here. The KXKit- entry still holds Dark's 0.259, while the toolkit's
    // KXTabStripColor below is back at 0.5, 0.58, 0.69.
    expectStored("KXKit-TabStripColor", {0.259, 0.259, 0.259});
    expectStored("KXKit-TableSectionHeaderColor", {0.45, 0.362, 0.192});
    expectStored("KXTabStripColor", {0.5, 0.58, 0.69});
    expectStored("KXTableSectionHeaderColor", {0.55, 0.61, 0.65});
    // Custom colours off: a start-up applies the built-in palette again.
    ZBColorManager::applyColorTheme(settings);
    // Dark's navigation colour is still stored at this point, so the match shows that the switch,
    // not the presence of entries, decides which palette a start-up uses.
    EXPECT_COLOR(shell::themeColors().GlobalNavBarColor, kBuiltIn.GlobalNavBarColor);
}

TEST_F(ColorManagerTest, ThemeListValuesNeedExactlyThreeParts) {
    struct Case {
        const char* text;
        std::optional<gfx::Color> color;
    };
    // Parts are counted by the commas, empty ones included. "abc,0.5," therefore has three parts,
    // the last one empty and read as 0, and gives a colour, while "0.1,0.2,0.3," has four and
    // gives none.
    const Case cases[] = {
        {"0.2,0.4,0.6", gfx::Color(0.2, 0.4, 0.6)},
        {"0.2, 0.4, 0.6", gfx::Color(0.2, 0.4, 0.6)},  // blanks after the commas are skipped
        {"  1,\t0 ,.5", gfx::Color(1, 0, 0.5)},
        {"abc,0.5,", gfx::Color(0, 0.5, 0)},           // a part without digits reads as 0
        {"0.2,0.4", std::nullopt},                      // two parts
        {"0.1,0.2,0.3,0.4", std::nullopt},              // four parts
        {"0.1,0.2,0.3,", std::nullopt},                 // a trailing comma is a fourth part
        {"0.5", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto parsed = ZBColorManager::parseListColor(c.text);
        // An ASSERT, because the comparison below dereferences both sides and needs them to agree
        // on whether there is a colour.
        ASSERT_EQ(parsed.has_value(), c.color.has_value()) << "'" << c.text << "'";
        if (parsed) {
            EXPECT_COLOR(*parsed, *c.color) << " from '" << c.text << "'";
        }
    }
}

TEST_F(ColorManagerTest, AThemeListEntrySetsTheSlotsItCanReadAndLeavesTheOthers) {
    ZBColorManager::applyColorTheme(settings);
    ZBColorManager::SetColorToPurpleStyle(settings);
    // Purple is in force at this point, so a slot that is left alone can be told from one that
    // falls back to its built-in colour.
    const ThemeColors before = shell::themeColors();
    // The keys are looked up as spelled here. Pagination_Backgroud has to stay as it is: the check
    // of the paging strip below expects its 0.6, 0.6, 0.1 to arrive.
    const core::Value entry{
        {"Navigation_Background", "0.1, 0.2, 0.3"},
        {"Cell_Text", "0.9,0.8"},             // two parts: the slot stays Purple
        {"Post_Text", "0.1,0.1,0.1,0.1"},     // four parts: the slot stays Purple
        {"Cell_Separator", "0.5,0.5,0.5"},
        {"Tab_Background", "0.4,0.3,0.2"},
        {"Pagination_Backgroud", "0.6,0.6,0.1"},
        {"Thread_Background", 7},             // not text: stays
    };
    const auto sheetBefore = KXStyleSheet::globalStyleSheet();
    ZBColorManager::setColorToCustomizationWithDict(settings, entry);
    EXPECT_TRUE(settings.boolForKey("enableCustomColor", false));
    const ThemeColors t = shell::themeColors();
    EXPECT_COLOR(t.GlobalNavBarColor, gfx::Color(0.1, 0.2, 0.3));
    EXPECT_COLOR(t.GlobalSeparateLineColor, gfx::Color::grey(0.5));
    EXPECT_COLOR(t.KXTabStripColor, gfx::Color(0.4, 0.3, 0.2));
    EXPECT_COLOR(t.GlobalTitleColor, before.GlobalTitleColor);
    EXPECT_COLOR(t.GlobalTextColor, before.GlobalTextColor);
    EXPECT_COLOR(t.GlobalThreadBGColor, before.GlobalThreadBGColor);
    expectDerived(t);
    expectStored("GlobalNavBarColor", {0.1, 0.2, 0.3});
    expectStored("GlobalTitleColor", {0.294, 0.223, 0.416});
    expectStored("GlobalTextColor", {0.392, 0.392, 0.392});
    // The paging strip has no global colour, so the change is looked for in the settings, under
    // the slot's own key and under the toolkit's.
    expectStored("KXKit-TabPageStripColor", {0.6, 0.6, 0.1});
    expectStored("KXTabPageStripColor", {0.6, 0.6, 0.1});
    EXPECT_NE(KXStyleSheet::globalStyleSheet(), sheetBefore);

    // An argument that is not a dictionary only turns custom colours on.
    settings.set("enableCustomColor", false);
    // The switch was put off just above so that the call can be seen to turn it on. The sheet is
    // taken again because the entry applied before has already replaced the first one.
    const auto sheet = KXStyleSheet::globalStyleSheet();
    ZBColorManager::setColorToCustomizationWithDict(settings, core::Value("0.1,0.2,0.3"));
    EXPECT_TRUE(settings.boolForKey("enableCustomColor", false));
    EXPECT_EQ(KXStyleSheet::globalStyleSheet(), sheet);
    // The navigation colour is still the one from the dictionary applied earlier. The text passed
    // here spells the same three numbers, but they are not read as a colour for any slot.
    EXPECT_COLOR(shell::themeColors().GlobalNavBarColor, gfx::Color(0.1, 0.2, 0.3));
}

TEST_F(ColorManagerTest, TheThemeListKeepsEntriesWithAColourDictionary) {
    // Two of the four survive. The second has no colour dictionary and the third is plain text, so
    // both are dropped; the fourth lacks a name but is kept, with an empty one.
    const core::Value list = core::Value::array({
        core::Value{{"name", "Sea"}, {"color", core::Value{{"Navigation_Background", "0,0.3,0.6"}}}},
        core::Value{{"name", "No colours"}},
        core::Value("not an entry"),
        core::Value{{"color", core::Value{{"Cell_Text", "1,1,1"}}}},
    });
    const auto themes = ZBColorManager::themeList(list);
    // The size has to be settled before themes[0] and themes[1] are read.
    ASSERT_EQ(themes.size(), 2u);
    EXPECT_EQ(themes[0].name, "Sea");
    EXPECT_EQ(themes[0].colors["Navigation_Background"].stringValue(), "0,0.3,0.6");
    EXPECT_EQ(themes[1].name, "");
    EXPECT_TRUE(ZBColorManager::themeList(core::Value("x")).empty());
}

TEST_F(ColorManagerTest, AMissingOrBrokenEntryReadsAsItsSlotsBuiltInColourNeverBlack) {
    // Custom colours on with only the first-run entries stored, and some of
    // them damaged: a component missing, a component that is not a number.
    ZBColorManager::applyColorTheme(settings);
    settings.set("enableCustomColor", true);
    // A damaged entry is replaced as a whole, not component by component: the result expected
    // below is 0.5, 0.58, 0.69, not the stored 0.1 and 0.2 with a built-in blue added.
    settings.set("GlobalNavBarColor", core::Value{{"Red", 0.1}, {"Green", 0.2}});
    settings.set("GlobalThreadBGColor", core::Value{{"Red", 0.1}, {"Green", "x"}, {"Blue", 0.3}});
    settings.set("KXKit-TabStripColor", core::Value{{"Green", 0.5}});
    // A sound entry among the broken ones, to show that damage in one slot does not make the
    // others fall back.
    settings.set("GlobalForumBGColor", cmEntry(0.9, 0.8, 0.7));
    // The entries were changed directly in the settings, which leaves the globals as they were.
    // This second start-up reads them, now with custom colours on.
    ZBColorManager::applyColorTheme(settings);
    const ThemeColors t = shell::themeColors();
    EXPECT_COLOR(t.GlobalNavBarColor, gfx::Color(0.5, 0.58, 0.69));
    EXPECT_COLOR(t.GlobalThreadBGColor, gfx::Color(0.89, 0.9, 0.92));
    EXPECT_COLOR(t.KXTabStripColor, gfx::Color(0.5, 0.58, 0.69));
    EXPECT_COLOR(t.GlobalSeparateLineColor, gfx::Color::grey(0.85));  // no entry at all
    EXPECT_COLOR(t.GlobalForumBGColor, gfx::Color(0.9, 0.8, 0.7));     // a sound entry is read
    // The toolkit's keys of the absent slots hold their built-in colours.
    const std::pair<const char*, gfx::Color> toolkit[] = {
        {"KXTabStripColor", {0.5, 0.58, 0.69}},
        {"KXTabPageStripColor", {0.5, 0.58, 0.69}},
        {"KXTableSectionHeaderColor", {0.55, 0.61, 0.65}},
        {"KXTabSelectedColor", {0.467, 0.549, 0.659}},
    };
    for (const auto& [key, color] : toolkit) expectStored(key, color);
    for (int i = 0; i < ZBColorManager::kSlotCount; ++i) {
        const shell::ThemeSlot& slot = ZBColorManager::slot(i);
        if (!slot.toolkitKey) continue;
        const auto c = stored(slot.toolkitKey);
        ASSERT_TRUE(c.has_value()) << slot.toolkitKey;
        // The active tab text is exempt because its built-in colour is black. For the other slots
        // with a toolkit key, black would mean that a missing component had been read as 0.
        if (i != ZBColorManager::TabTextActive) {
            EXPECT_FALSE(cmSame(*c, gfx::Color::black())) << slot.toolkitKey;
        }
    }
}

TEST_F(ColorManagerTest, ListStylesAreBuiltFromTheThemeAndRebuiltAfterEachChange) {
    ZBColorManager::applyColorTheme(settings);
    // The style is held by value, so it can be compared again after the theme has changed. Code
    // that wants the new colours has to ask for the style again.
    const shell::TopicRowStyle builtIn = shell::topicRowStyle();
    EXPECT_COLOR(builtIn.title, gfx::Color::grey(0.3));
    EXPECT_COLOR(builtIn.secondaryText, gfx::Color::grey(0.6));
    EXPECT_COLOR(builtIn.timeText, gfx::Color(0.34, 0.42, 0.58));
    EXPECT_COLOR(builtIn.badge, gfx::Color(0.5, 0.58, 0.69));
    EXPECT_COLOR(shell::listChromeStyle().separator, gfx::Color::grey(0.85));

    ZBColorManager::SetColorToDarkStyle(settings);
    const shell::TopicRowStyle dark = shell::topicRowStyle();
    EXPECT_COLOR(dark.title, gfx::Color(0.5, 0.706, 0.804));
    // The secondary and the time text differ under the built-in palette. A custom theme gives both
    // the post text colour, here 0.667.
    EXPECT_COLOR(dark.secondaryText, gfx::Color::grey(0.667));
    EXPECT_COLOR(dark.timeText, gfx::Color::grey(0.667));
    EXPECT_COLOR(dark.badge, gfx::Color(0.07, 0.07, 0.058));
    // The list background is the cell background slot, and the separator and the tab strip are the
    // slots of those names. The unread icon below shares the navigation colour with the topic
    // badge.
    const shell::ListChromeStyle chrome = shell::listChromeStyle();
    EXPECT_COLOR(chrome.background, gfx::Color::grey(0.235));
    EXPECT_COLOR(chrome.separator, gfx::Color::grey(0.314));
    EXPECT_COLOR(chrome.tabStrip, gfx::Color::grey(0.259));
    EXPECT_COLOR(shell::forumRowStyle().unreadIcon, gfx::Color(0.07, 0.07, 0.058));
    EXPECT_COLOR(shell::directoryRowStyle().description, gfx::Color::grey(0.667));
    // A style taken before the change keeps its colours.
    EXPECT_COLOR(builtIn.title, gfx::Color::grey(0.3));

    ZBColorManager::ResetColorToDefault(settings);
    EXPECT_COLOR(shell::topicRowStyle().title, gfx::Color::grey(0.3));
}

TEST_F(ColorManagerTest, APickedColourChangesOnlyAValidSlotAndOnlyFromAnEntry) {
    ZBColorManager::applyColorTheme(settings);
    const ThemeColors before = shell::themeColors();
    const uint64_t revision = shell::themeRevision();
    const core::Value sound = cmEntry(0.2, 0.4, 0.6);
    struct Case {
        const char* name;
        int slot;
        core::Value entry;
    };
    // Valid slots run from 0 to 12, so -1 and kSlotCount (13) are the nearest numbers outside on
    // either side. The other rows name a valid slot but bring an entry without three numeric
    // components.
    const Case cases[] = {
        {"slot -1", -1, sound},
        {"slot 13", ZBColorManager::kSlotCount, sound},
        {"not a dictionary", ZBColorManager::NavigationBackground, core::Value("0.2,0.4,0.6")},
        {"a component missing", ZBColorManager::NavigationBackground, core::Value{{"Red", 0.2}, {"Green", 0.4}}},
        {"a component not a number", ZBColorManager::CellText, core::Value{{"Red", 0.2}, {"Green", "x"}, {"Blue", 0.6}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Read anew for each row and compared as raw values, so even a partly written entry would
        // be noticed. The two keys belong to the slots that the broken entries are aimed at.
        const core::Value nav = settings.valueForKey("GlobalNavBarColor");
        const core::Value title = settings.valueForKey("GlobalTitleColor");
        ZBColorManager::setPickedSlotColor(settings, c.slot, c.entry);
        EXPECT_EQ(settings.valueForKey("GlobalNavBarColor"), nav);
        EXPECT_EQ(settings.valueForKey("GlobalTitleColor"), title);
        EXPECT_COLOR(shell::themeColors().GlobalNavBarColor, before.GlobalNavBarColor);
        EXPECT_COLOR(shell::themeColors().GlobalTitleColor, before.GlobalTitleColor);
        // A refused pick must not move the revision either, or the list styles would be rebuilt
        // with nothing changed.
        EXPECT_EQ(shell::themeRevision(), revision);
    }
    // A sound one moves the revision, so styles are built again.
    ZBColorManager::setPickedSlotColor(settings, ZBColorManager::CellSeparator, sound);
    // Only growth is asked for, not a step of one, so an operation may raise the revision more
    // than once. The pick shows in the list style at once, although custom colours were off before
    // it.
    EXPECT_GT(shell::themeRevision(), revision);
    EXPECT_COLOR(shell::listChromeStyle().separator, gfx::Color(0.2, 0.4, 0.6));
}

TEST_F(ColorManagerTest, TheEditorsSlotColoursComeFromTheGlobalsAndTheKitEntries) {
    ZBColorManager::applyColorTheme(settings);
    settings.set("KXKit-TabUnselectTextColor", core::Value{{"Red", 0.3}});  // broken
    settings.set("KXKit-TabBarSelectedColor", cmEntry(0.1, 0.2, 0.3));
    settings.set("GlobalThreadBGColor", cmEntry(0.1, 0.1, 0.1));  // stored, but not the global in force
    // The slots stored under Global keys answer with the colour in force: the thread background
    // gives 0.89, 0.9, 0.92 and not the 0.1 just stored. The KXKit- slots answer from their
    // entries. That is why the tab background is 0.5, 0.58, 0.69 here and not the global strip's
    // 119, 140, 168.
    const std::pair<int, gfx::Color> cases[] = {
        {ZBColorManager::NavigationBackground, {0.5, 0.58, 0.69}},
        {ZBColorManager::CellBackground, gfx::Color::white()},
        {ZBColorManager::CellText, gfx::Color::grey(0.3)},
        {ZBColorManager::PostText, gfx::Color::black()},
        {ZBColorManager::ThreadBackground, {0.89, 0.9, 0.92}},
        {ZBColorManager::PostBackground, gfx::Color::white()},
        {ZBColorManager::CellSeparator, gfx::Color::grey(0.85)},
        {ZBColorManager::TabBackground, {0.5, 0.58, 0.69}},
        {ZBColorManager::TabForeground, {0.1, 0.2, 0.3}},
        {ZBColorManager::TabTextActive, gfx::Color::black()},
        {ZBColorManager::TabTextInactive, gfx::Color::white()},        // broken: built-in
        {ZBColorManager::SectionTitleBackground, {0.55, 0.61, 0.65}},  // absent: built-in
        {ZBColorManager::PaginationBackground, {0.5, 0.58, 0.69}},
    };
    for (const auto& [slot, color] : cases)
        EXPECT_COLOR(ZBColorManager::slotColor(settings, slot), color) << ZBColorManager::slot(slot).title;
}

// Every entry and global colour as text, after each operation in turn: the
// expected file is the reviewed record of what each operation stores.
std::string cmThemeRecord(const core::Settings& settings) {
    // Three decimals keep float rounding out of the record: 119 out of 255 prints as 0.467. Alpha
    // is left out here and added for the globals further down.
    auto text = [](const gfx::Color& c) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.3f %.3f %.3f", c.r, c.g, c.b);
        return std::string(buf);
    };
    std::string out = "enableCustomColor: ";
    out += settings.exists("enableCustomColor") ? (settings.boolForKey("enableCustomColor", false) ? "YES" : "NO")
                                                : "absent";
    out += "\ncolorStyle: " +
           (settings.exists("colorStyle") ? std::to_string(settings.integerForKey("colorStyle", 0)) : "absent") + "\n";
    for (int i = 0; i < ZBColorManager::kSlotCount; ++i) {
        const shell::ThemeSlot& slot = ZBColorManager::slot(i);
        // The slot's own key comes before the toolkit's. The record is compared as text, so this
        // order is part of what the expected file holds.
        for (const char* key : {slot.entryKey, slot.toolkitKey}) {
            if (!key) continue;
            // No colour comes back for a damaged entry or for a missing one, so the next line asks
            // whether the key exists to write "broken" or "absent".
            const auto c = ZBColorManager::colorOfEntry(settings.valueForKey(key));
            out += std::string(key) + ": " + (c ? text(*c) : settings.exists(key) ? "broken" : "absent") + "\n";
        }
    }
    const ThemeColors t = shell::themeColors();
    // The labels are the record's own wording and differ from the field names, as
    // globalQuoteTextColor does for quoteTextColor. Changing a label or the order changes the text
    // that is compared.
    const std::pair<const char*, gfx::Color> globals[] = {
        {"globalNavBarColor", t.GlobalNavBarColor},         {"globalForumBGColor", t.GlobalForumBGColor},
        {"globalViewBGColor", t.GlobalViewBGColor},         {"globalCellBGColor", t.GlobalCellBGColor},
        {"globalTitleColor", t.GlobalTitleColor},           {"globalQuoteTextColor", t.quoteTextColor},
        {"globalButtonTextColor", t.GlobalButtonTextColor}, {"globalTextColor", t.GlobalTextColor},
        {"globalPostTextColor", t.postTextColor},           {"globalSubTextColor", t.themeSecondaryTextColor},
        {"globalTimeTextColor", t.themeTimeTextColor},      {"globalDetailTextColor", t.GlobalDetailTextColor},
        {"globalThreadBGColor", t.GlobalThreadBGColor},     {"globalButtonShadeColor", t.GlobalButtonShadeColor},
        {"globalThreadFrameColor", t.GlobalThreadFrameColor}, {"globalSeparateLineColor", t.GlobalSeparateLineColor},
        {"globalTabStripColor", t.KXTabStripColor},
    };
    // Alpha is written only for colours that are not fully opaque, as a whole percentage with the
    // fraction cut off: 0.5 gives "alpha 50%".
    for (const auto& [name, c] : globals)
        out += std::string(name) + " = " + text(c) + (c.a < 1 ? " alpha " + std::to_string(int(c.a * 100)) + "%" : "") +
               "\n";
    return out;
}

TEST_F(ColorManagerTest, EntriesAndGlobalsAfterEachOperationMatchTheRecord) {
    // The steps build on one another: each starts from the settings and globals the one before it
    // left. Moving or removing a step changes the record of those after it.
    const std::pair<const char*, std::function<void()>> steps[] = {
        {"first run", [&] { ZBColorManager::applyColorTheme(settings); }},
        {"Green", [&] { ZBColorManager::SetColorToGreenStyle(settings); }},
        {"Dark", [&] { ZBColorManager::SetColorToDarkStyle(settings); }},
        {"built-in palette after Dark", [&] { ZBColorManager::ResetColorToDefault(settings); }},
        {"start-up with custom colours off", [&] { ZBColorManager::applyColorTheme(settings); }},
        {"Purple", [&] { ZBColorManager::SetColorToPurpleStyle(settings); }},
        {"theme-list entry (two, three, four parts)",
         [&] {
             // Two of the four values have three parts and are taken. The navigation background
             // has two and the cell text four, so both keep the Purple of the step before.
             ZBColorManager::setColorToCustomizationWithDict(
                 settings, core::Value{{"Navigation_Background", "0.1,0.2"},
                                       {"Cell_Background", "0.2, 0.4, 0.6"},
                                       {"Cell_Text", "0.1,0.2,0.3,0.4"},
                                       {"Pagination_Backgroud", "1,0,0"}});
         }},
        {"picked: Thread Background", [&] {
             // The button shade is derived from the thread background, so this one pick should
             // show in two of the recorded globals.
             ZBColorManager::setPickedSlotColor(settings, ZBColorManager::ThreadBackground, cmEntry(0.8, 0.4, 0.2));
         }},
        {"picked: Tab Text Active", [&] {
             // The active tab text has no global in the record, so this pick can be seen only in
             // the lines for the stored entries.
             ZBColorManager::setPickedSlotColor(settings, ZBColorManager::TabTextActive, cmEntry(0, 0.5, 0));
         }},
        {"start-up with custom colours on", [&] { ZBColorManager::applyColorTheme(settings); }},
        {"editor reset", [&] {
             // The switch goes off first because the step before ran with custom colours on. The
             // built-in colours are then stored in all thirteen slots, replacing the customized
             // entries, which ResetColorToDefault would have kept.
             settings.set("enableCustomColor", false);
             ZBColorManager::setColorAsDefaultStyle(settings);
         }},
    };
    std::string record;
    for (const auto& [name, step] : steps) {
        step();
        record += std::string("## ") + name + "\n" + cmThemeRecord(settings) + "\n";
    }
    // The whole run is compared as one text. A deliberate change to a preset, a step or the layout
    // of the record needs the expected file changed along with it.
    EXPECT_TRUE(testsupport::matchesExpectedFile(record, "tests/Classes/shell/expected/theme_operations.txt"));
}

}  // namespace
