// The colour scheme editor and its colour picker on the headless screen: each
// slot's picked colour reaches its entries and global colours (and only
// those), the number fields' texts and refusals, grey slots, slots without a
// stored entry, the thread background's button shade, "Reset Color", and what
// the screens show (view-tree dumps).
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "colour_screens_support.h"
#include "settings/SettingsScreens.h"
#include "settings/ZBColorPreviewController.h"
#include "settings/ZBColorSchemeSettingsController.h"
#include "settings/ZBColorSettingsController.h"
#include "toolkit/style/KXStyleSheet.h"
#include "ui/NavigationBar.h"
#include "ui/Slider.h"
#include "ui/TextField.h"

namespace {

using colourtest::colourText;
using colourtest::sameColour;
using settings::ZBColorSchemeSettingsController;
using settings::ZBColorSettingsController;
using shell::ThemeColors;
using shell::ZBColorManager;

// Every global colour, by name.
using GlobalField = gfx::Color ThemeColors::*;
// A pointer to member lets one loop read the same field from two snapshots, as after.*field
// against before.*field. The names are matched as text with the globals lists in the first test,
// so both spellings must agree. A new ThemeColors field goes unchecked until it has a row here.
const std::vector<std::pair<const char*, GlobalField>> kGlobals = {
    {"navBar", &ThemeColors::GlobalNavBarColor},
    {"forumBG", &ThemeColors::GlobalForumBGColor},
    {"viewBG", &ThemeColors::GlobalViewBGColor},
    {"cellBG", &ThemeColors::GlobalCellBGColor},
    {"title", &ThemeColors::GlobalTitleColor},
    {"text", &ThemeColors::GlobalTextColor},
    {"buttonText", &ThemeColors::GlobalButtonTextColor},
    {"detail", &ThemeColors::GlobalDetailTextColor},
    {"threadBG", &ThemeColors::GlobalThreadBGColor},
    {"buttonShade", &ThemeColors::GlobalButtonShadeColor},
    {"threadFrame", &ThemeColors::GlobalThreadFrameColor},
    {"separator", &ThemeColors::GlobalSeparateLineColor},
    {"tabStrip", &ThemeColors::KXTabStripColor},
    {"postText", &ThemeColors::postTextColor},
    {"quoteText", &ThemeColors::quoteTextColor},
    {"subText", &ThemeColors::themeSecondaryTextColor},
    {"timeText", &ThemeColors::themeTimeTextColor},
};

// The helpers work from the user's side: a tap opens a slot, typing fills a field and the view
// dump shows the swatch. They lean on the screen, nav and settings of the base fixture, and
// openSlot expects the editor it is given to be on screen already.
class ColourEditorTest : public colourtest::ColourScreensTest {
protected:
    std::shared_ptr<ZBColorSchemeSettingsController> openEditor() {
        auto editor = ZBColorSchemeSettingsController::create("Custom Colors");
        push(editor);
        return editor;
    }
    // Opens a slot's picker from its row, as a tap does.
    std::shared_ptr<ZBColorSettingsController> openSlot(ZBColorSchemeSettingsController& editor, int slot) {
        // Section 0 holds the slot rows, in slot order. EXPECT is used throughout because a gtest
        // ASSERT returns without a value and so cannot stand in a function that returns a picker.
        // After a failed tap the caller may therefore get null.
        EXPECT_TRUE(shelltest::tapRow(*screen, *editor.table(), ui::IndexPath{0, slot}));
        screen->advance(0.5);
        auto picker = editor.picker();
        EXPECT_NE(picker, nullptr);
        // The picker the editor remembers must be the one in front, or the typing that follows
        // would go to a screen the user does not see.
        EXPECT_EQ(nav->topViewController(), picker.get());
        return picker;
    }
    // Types into a field as the user does: everything in it replaced.
    void type(ZBColorSettingsController& picker, int component, const std::string& text) {
        ui::TextField& f = picker.field(component);
        // Typed text goes to the first responder, so the field has to take that role before the
        // selection and the typing. A failed ASSERT here leaves only this helper, and the calling
        // test goes on.
        ASSERT_TRUE(f.becomeFirstResponder());
        f.selectAll();
        // Typing nothing would leave the old text in place, so an empty text is made by deleting
        // the selection.
        if (text.empty()) f.deleteBackward();
        else ASSERT_TRUE(screen->text(text));
        screen->runTurn();
    }
    // Reads the saved entry and not the theme globals, so a test can tell what was stored from
    // what was merely applied. The result is empty when the entry gives no colour.
    std::optional<gfx::Color> stored(const char* key) const {
        return ZBColorManager::colorOfEntry(settings.valueForKey(key));
    }
    // The swatch of a slot's row as the dump shows it, the row scrolled
    // into sight.
    std::string swatchOf(ZBColorSchemeSettingsController& editor, int slot) {
        ui::TableView& table = *editor.table();
        // A row out of sight may have no cell to dump, so the row is brought to the middle without
        // animation and given a turn of the run loop first.
        table.scrollToRowAtIndexPath(ui::IndexPath{0, slot}, ui::TableViewScrollPosition::Middle, false);
        screen->runTurn();
        auto cell = table.cellForRowAtIndexPath(ui::IndexPath{0, slot});
        if (!cell) return "";
        const std::string d = ui::dumpViewTree(*cell);
        // The quotes around the title make it match as a whole text and not as part of a longer
        // one. An empty result means that the cell, the title or the swatch was not found.
        const size_t title = d.find(std::string("\"") + ZBColorManager::slot(slot).title + "\"");
        const size_t swatch = d.find("ColourSwatchView");
        if (title == std::string::npos || swatch == std::string::npos) return "";
        // Keeps the text from the swatch's class name to the end of its line. Without a newline
        // the count is npos less the start, which is more than is left, and substr then stops at
        // the end of the dump.
        return d.substr(swatch, d.find('\n', swatch) - swatch);
    }
};

TEST_F(ColourEditorTest, EachSlotsPickedColourGoesToItsEntriesAndItsGlobalsOnly) {
    // What a case lists must take the picked colour, and what it leaves out must stay as it was.
    // An empty globals list thus says that the slot changes entries alone. The button shade is the
    // one exception, handled in the loop below.
    struct Case {
        int slot;
        std::vector<const char*> keys;
        std::vector<const char*> globals;
    };
    const Case cases[] = {
        {0, {"GlobalNavBarColor"}, {"navBar"}},
        {1, {"GlobalForumBGColor"}, {"forumBG", "viewBG"}},
        {2, {"GlobalTitleColor"}, {"title", "quoteText"}},
        {3, {"GlobalTextColor"}, {"text", "subText", "detail", "timeText", "postText"}},
        {4, {"GlobalThreadBGColor"}, {"threadBG"}},
        {5, {"GlobalThreadFrameColor"}, {"threadFrame"}},
        {6, {"GlobalSeparateLineColor"}, {"separator"}},
        {7, {"KXKit-TabStripColor", "KXTabStripColor"}, {"tabStrip"}},
        {8, {"KXKit-TabBarSelectedColor", "KXTabSelectedColor"}, {}},
        // The post buttons' text follows the active tab text here.
        {9, {"KXKit-TabSelectedTextColor", "KXTabSelectedTextColor"}, {"buttonText"}},
        {10, {"KXKit-TabUnselectTextColor", "KXTabUnselectTextColor"}, {}},
        {11, {"KXKit-TableSectionHeaderColor", "KXTableSectionHeaderColor"}, {}},
        {12, {"KXKit-TabPageStripColor", "KXTabPageStripColor"}, {}},
    };
    // Whole 255ths, so the numbers typed below, 40, 120 and 200, can give exactly this colour.
    const gfx::Color picked(40 / 255.0, 120 / 255.0, 200 / 255.0);
    // The check loop runs over this list and not over a case's own keys. It must hold every key
    // named in the cases, since one missing here would never be looked at.
    const char* allKeys[] = {"GlobalNavBarColor", "GlobalForumBGColor", "GlobalTitleColor", "GlobalTextColor",
                             "GlobalThreadBGColor", "GlobalThreadFrameColor", "GlobalSeparateLineColor",
                             "KXKit-TabStripColor", "KXTabStripColor", "KXKit-TabBarSelectedColor",
                             "KXTabSelectedColor", "KXKit-TabSelectedTextColor", "KXTabSelectedTextColor",
                             "KXKit-TabUnselectTextColor", "KXTabUnselectTextColor", "KXKit-TableSectionHeaderColor",
                             "KXTableSectionHeaderColor", "KXKit-TabPageStripColor", "KXTabPageStripColor"};
    for (const Case& c : cases) {
        SCOPED_TRACE(ZBColorManager::slot(c.slot).title);
        // Each case starts from empty settings with the theme applied anew, so colours left by the
        // case before cannot hide or fake a change. The snapshots come before the editor opens,
        // because opening a slot already writes to the settings.
        settings.eraseAll();
        ZBColorManager::applyColorTheme(settings);
        const ThemeColors before = shell::themeColors();
        std::vector<std::pair<const char*, core::Value>> entriesBefore;
        for (const char* k : allKeys) entriesBefore.emplace_back(k, settings.valueForKey(k));

        auto editor = openEditor();
        auto picker = openSlot(*editor, c.slot);
        ASSERT_NE(picker, nullptr);
        type(*picker, 0, "40");
        type(*picker, 1, "120");
        type(*picker, 2, "200");
        back();
        EXPECT_EQ(nav->topViewController(), editor.get());
        EXPECT_EQ(editor->selectedIndex(), c.slot);
        EXPECT_TRUE(settings.boolForKey(ZBColorManager::kEnableCustomColorKey, false));

        for (const auto& [key, old] : entriesBefore) {
            // Both sides may be plain character pointers, and == on those compares addresses.
            // Making one a std::string compares the text.
            const bool written = std::find_if(c.keys.begin(), c.keys.end(), [&](const char* k) {
                                     return std::string(k) == key;
                                 }) != c.keys.end();
            if (written) {
                const auto s = stored(key);
                ASSERT_TRUE(s.has_value()) << key;
                EXPECT_TRUE(sameColour(*s, picked)) << key << " " << colourText(*s);
            } else {
                EXPECT_EQ(settings.valueForKey(key), old) << key << " changed";
            }
        }
        const ThemeColors after = shell::themeColors();
        for (const auto& [name, field] : kGlobals) {
            const bool fed = std::find_if(c.globals.begin(), c.globals.end(), [&](const char* g) {
                                 return std::string(g) == name;
                             }) != c.globals.end();
            if (fed) {
                EXPECT_TRUE(sameColour(after.*field, picked)) << name << " " << colourText(after.*field);
            } else if (std::string(name) == "buttonShade" && c.slot == 4) {
                // The shade is derived from the thread background, so slot 4 changes it without
                // giving it the picked colour itself. Hue and saturation stay and the value is
                // scaled by 0.7: 40, 120, 200 becomes 28, 84, 140.
                EXPECT_TRUE(sameColour(after.*field, picked.multiplyHSV(1, 1, 0.7))) << colourText(after.*field);
            } else {
                EXPECT_TRUE(sameColour(after.*field, before.*field)) << name << " changed";
            }
        }
        // The row shows the new colour when the editor is back.
        EXPECT_NE(swatchOf(*editor, c.slot).find("rgb=40,120,200"), std::string::npos) << swatchOf(*editor, c.slot);
        // The earlier back() closed the picker. This one closes the editor, so the next case
        // pushes a new one that has seen none of these colours.
        back();
    }
}

TEST_F(ColourEditorTest, TheFieldsShowTheComponentAndRefuseNumbersAbove255) {
    auto picker = ZBColorSettingsController::initWithRedGreenBlue(0.5, 0.25, 1);
    push(picker);
    // The opening texts are rounded and padded to three characters: 0.5 × 255 is 127.5 and shows
    // as 128, and 0.25 × 255 is 63.75 and shows as 64 after a space.
    EXPECT_EQ(picker->field(0).text(), "128");
    EXPECT_EQ(picker->field(1).text(), " 64");
    EXPECT_EQ(picker->field(2).text(), "255");

    struct Case {
        const char* typed;
        const char* shown;  // the field's text afterwards
        double red;         // the component afterwards
    };
    // The rows share one picker and build on each other, so their order matters. 300 and 256 fall
    // back to the opening 0.5, shown as 127, while 999 falls back to the 255 accepted just before
    // it.
    const Case cases[] = {
        {"300", "127", 0.5},          // refused: the component stays, truncated
        {"256", "127", 0.5},
        {"255", "255", 1.0},
        {"999", "255", 1.0},
        {"0", "0", 0.0},
        {"", "", 0.0},                // an empty field gives 0
        {"64", "64", 64 / 255.0},
    };
    ASSERT_NE(picker->slider(0), nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        const double sliderBefore = picker->slider(0)->value();
        const gfx::Color sampleBefore = *picker->sampleColorView().backgroundColor();
        ui::TextField& f = picker->field(0);
        ASSERT_TRUE(f.becomeFirstResponder());
        f.selectAll();
        if (*c.typed) ASSERT_TRUE(screen->text(c.typed));
        else f.deleteBackward();
        screen->runTurn();
        EXPECT_EQ(f.text(), c.shown);
        EXPECT_NEAR(picker->red(), c.red, 1e-9);
        // An accepted text stays just as typed, so a differing text marks a refusal. This holds
        // only while no row types a refused number whose fallback text is the same.
        const bool refused = std::string(c.shown) != c.typed;
        if (refused) {
            // Compared exactly, since a refusal must leave the slider alone. Reading the fallback
            // text 127 back in would move it from 0.5 to about 0.498.
            EXPECT_EQ(picker->slider(0)->value(), sliderBefore);
            EXPECT_EQ(*picker->sampleColorView().backgroundColor(), sampleBefore);
        } else {
            EXPECT_NEAR(picker->slider(0)->value(), c.red, 1e-9);
            EXPECT_NEAR(picker->sampleColorView().backgroundColor()->r, c.red, 1e-9);
        }
    }
    // A slider moved sets its component and its field, and ends the typing.
    picker->slider(1)->setValue(0.2);
    // This call carries the slider's value into the component, the field and the sample. The red
    // field still has the focus from the loop, so the next check shows that moving one colour's
    // slider ends typing in another's field.
    picker->setGreen();
    EXPECT_FALSE(picker->field(0).isFirstResponder());
    // 0.2 × 255 is 51, padded again as in the opening texts, whereas a typed 64 stayed without a
    // space.
    EXPECT_EQ(picker->field(1).text(), " 51");
    EXPECT_NEAR(picker->green(), 0.2, 1e-6);
    EXPECT_NEAR(picker->sampleColorView().backgroundColor()->g, 0.2, 1e-6);
}

TEST_F(ColourEditorTest, APickerOpensWithTheSlotsColourAGreyInAllThreeFields) {
    struct Case {
        int slot;
        const char* red;
        const char* green;
        const char* blue;
    };
    // The expected texts are the components times 255, rounded: grey 0.85 gives 216.75 and so 217,
    // and the section title's 0.55, 0.61, 0.65 give 140, 156, 166. For a grey, the one number has
    // to appear in all three fields.
    const Case cases[] = {
        {ZBColorManager::CellBackground, "255", "255", "255"},   // white
        {ZBColorManager::PostText, "  0", "  0", "  0"},         // black
        {ZBColorManager::CellSeparator, "217", "217", "217"},    // grey 0.85
        {ZBColorManager::NavigationBackground, "128", "148", "176"},
        // Stored by the first start.
        {ZBColorManager::TabForeground, "119", "140", "168"},
        // Never stored: its built-in colour, as loading the theme reads it.
        {ZBColorManager::SectionTitleBackground, "140", "156", "166"},
    };
    // One editor serves all the rows. Going back stores the visited slot with the colour it
    // already had, and no slot comes twice, so an earlier visit does not alter what a later row
    // expects.
    auto editor = openEditor();
    for (const Case& c : cases) {
        SCOPED_TRACE(ZBColorManager::slot(c.slot).title);
        auto picker = openSlot(*editor, c.slot);
        ASSERT_NE(picker, nullptr);
        EXPECT_EQ(picker->field(0).text(), c.red);
        EXPECT_EQ(picker->field(1).text(), c.green);
        EXPECT_EQ(picker->field(2).text(), c.blue);
        const std::string d = dump();
        for (const char* header : {"\"Sample Color\"", "\"Red\"", "\"Green\"", "\"Blue\""})
            EXPECT_NE(d.find(header), std::string::npos) << header << "\n" << d;
        // Looks in the screen's dump as well, padding included, so the number is known to be shown
        // and not only held by the field.
        EXPECT_NE(d.find(std::string("\"") + c.red + "\""), std::string::npos) << d;
        back();
    }
}

TEST_F(ColourEditorTest, GoingStraightBackStoresTheSlotAndTurnsCustomColoursOn) {
    // The default passed is the opposite of the wanted answer, so a missing entry fails the check.
    // Further down, where the flag should be on, the default is false for the same reason.
    ASSERT_FALSE(settings.boolForKey(ZBColorManager::kEnableCustomColorKey, true));
    // With no entry beforehand, the colour found after going back can only have been written by
    // this visit.
    ASSERT_FALSE(settings.exists("KXKit-TableSectionHeaderColor"));
    auto editor = openEditor();
    auto picker = openSlot(*editor, ZBColorManager::SectionTitleBackground);
    // Checked while the picker is still open: opening it is enough to turn custom colours on,
    // before anything is typed or stored on the way back.
    EXPECT_TRUE(settings.boolForKey(ZBColorManager::kEnableCustomColorKey, false));
    back();
    for (const char* key : {"KXKit-TableSectionHeaderColor", "KXTableSectionHeaderColor"}) {
        const auto s = stored(key);
        ASSERT_TRUE(s.has_value()) << key;
        EXPECT_TRUE(sameColour(*s, gfx::Color(0.55, 0.61, 0.65))) << key << " " << colourText(*s);
    }
    // Loading the stored theme now (custom colours on) keeps what was shown.
    ZBColorManager::LoadCurrentColorStyle(settings);
    EXPECT_TRUE(sameColour(*stored("KXTableSectionHeaderColor"), gfx::Color(0.55, 0.61, 0.65)));
}

TEST_F(ColourEditorTest, TheThreadBackgroundsShadeAndAFreshPostStyleSheetWhenTheEditorIsBack) {
    auto editor = openEditor();
    auto picker = openSlot(*editor, ZBColorManager::ThreadBackground);
    type(*picker, 0, "200");
    type(*picker, 1, "100");
    type(*picker, 2, "50");
    // Taken after the typing and just before going back, so the difference found below comes from
    // the return to the editor and not from the fields.
    const auto sheetBefore = KXStyleSheet::globalStyleSheet();
    back();
    const gfx::Color picked(200 / 255.0, 100 / 255.0, 50 / 255.0);
    const ThemeColors t = shell::themeColors();
    EXPECT_TRUE(sameColour(t.GlobalButtonShadeColor, picked.multiplyHSV(1, 1, 0.7)))
        << colourText(t.GlobalButtonShadeColor);
    EXPECT_NE(KXStyleSheet::globalStyleSheet(), sheetBefore);
    // The value is 0.7 of the picked colour's: 200 → 140 on the largest channel.
    EXPECT_NEAR(t.GlobalButtonShadeColor.r, 140 / 255.0, 1e-3);
}

TEST_F(ColourEditorTest, ResetColorStoresTheBuiltInThemeAsAllSlotsWithCustomColoursOff) {
    // Starting from the dark colours gives the reset something to undo. The first swatch is
    // checked before the tap to show that the editor really opened in them.
    ZBColorManager::SetColorToDarkStyle(settings);
    auto editor = openEditor();
    EXPECT_NE(swatchOf(*editor, 0).find("rgb=18,18,15"), std::string::npos) << swatchOf(*editor, 0);
    ASSERT_TRUE(shelltest::tapRow(*screen, *editor->table(), ui::IndexPath{1, 0}));
    screen->advance(0.5);
    EXPECT_FALSE(settings.boolForKey(ZBColorManager::kEnableCustomColorKey, true));
    for (int i = 0; i < ZBColorManager::kSlotCount; ++i) {
        const shell::ThemeSlot& s = ZBColorManager::slot(i);
        SCOPED_TRACE(s.title);
        std::vector<const char*> keys{s.entryKey};
        // Some slots are stored under a second key for the toolkit, and a null toolkitKey marks a
        // slot without one. Where there are two keys, both must hold the built-in colour.
        if (s.toolkitKey) keys.push_back(s.toolkitKey);
        for (const char* key : keys) {
            const auto c = stored(key);
            ASSERT_TRUE(c.has_value()) << key;
            EXPECT_TRUE(sameColour(*c, s.builtIn)) << key << " " << colourText(*c);
        }
    }
    const ThemeColors t = shell::themeColors();
    const ThemeColors b = ThemeColors::builtIn();
    for (const auto& [name, field] : kGlobals) {
        // The tab strip takes the stored Tab Background slot, not the palette's strip.
        const gfx::Color want = std::string(name) == "tabStrip" ? gfx::Color(0.5, 0.58, 0.69) : b.*field;
        EXPECT_TRUE(sameColour(t.*field, want)) << name << " " << colourText(t.*field);
    }
    // The bar on screen must have been tinted again too. Correct globals alone would not show
    // that.
    EXPECT_EQ(nav->navigationBar().tintColor(), t.GlobalNavBarColor);
    for (int i = 0; i < ZBColorManager::kSlotCount; ++i) {
        const gfx::Color c = ZBColorManager::slot(i).builtIn;
        // Rounds a component as the dump's rgb text does: 0.5, 0.58, 0.69 is looked for as
        // 128,148,176. Cutting off instead would give 127 for the first.
        auto c255 = [](double v) { return std::to_string(int(std::lround(v * 255))); };
        EXPECT_NE(swatchOf(*editor, i).find("rgb=" + c255(c.r) + "," + c255(c.g) + "," + c255(c.b)), std::string::npos)
            << swatchOf(*editor, i);
    }
}

TEST_F(ColourEditorTest, TheEditorListsTheSlotsInOrderAndOpensThePreview) {
    // makeScreen finds the editor by its name, so the screens have to be registered first. The
    // registry outlives this test, which is why it is cleared at the end.
    settings::registerScreens();
    auto editor = std::dynamic_pointer_cast<ZBColorSchemeSettingsController>(
        shell::makeScreen("ZBColorSchemeSettingsController", core::Value{{"title", "Custom Colors"}}));
    ASSERT_NE(editor, nullptr);
    push(editor);
    EXPECT_EQ(editor->title(), "Custom Colors");
    // Every slot's row, its title beside its swatch; the reset row below them.
    for (int i = 0; i < ZBColorManager::kSlotCount; ++i)
        EXPECT_NE(swatchOf(*editor, i), "") << ZBColorManager::slot(i).title;
    editor->table()->scrollToRowAtIndexPath(ui::IndexPath{1, 0}, ui::TableViewScrollPosition::Bottom, false);
    const std::string d = dump();
    EXPECT_NE(d.find("\"Pagination Backgroud\""), std::string::npos) << d;
    EXPECT_NE(d.find("\"Reset Color\""), std::string::npos) << d;
    // Compares the rows' places within the table, which do not depend on how far it is scrolled:
    // the reset row must start below the end of the last slot's row.
    const auto last = editor->table()->rectForRowAtIndexPath(ui::IndexPath{0, ZBColorManager::kSlotCount - 1});
    EXPECT_GT(editor->table()->rectForRowAtIndexPath(ui::IndexPath{1, 0}).y(), last.maxY());
    ASSERT_NE(editor->navigationItem().rightBarButtonItem(), nullptr);
    EXPECT_EQ(editor->navigationItem().rightBarButtonItem()->title(), "Preview");

    editor->PreviewThread();
    screen->advance(0.5);
    auto* preview = dynamic_cast<settings::ZBColorPreviewController*>(nav->topViewController());
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->title(), "Preview");
    shell::clearRegisteredScreens();
}

TEST_F(ColourEditorTest, ANotificationWithoutAnEntryChangesNothing) {
    // Opening a slot and going back leaves the editor in front with a slot selected, so a bad
    // payload taken by mistake would have an entry to overwrite.
    auto editor = openEditor();
    auto picker = openSlot(*editor, ZBColorManager::NavigationBackground);
    back();
    const ThemeColors before = shell::themeColors();
    const core::Value kept = settings.valueForKey("GlobalNavBarColor");
    // Three shapes that give no colour: a plain text, an array of a single number, and a
    // dictionary with all three names but a text for Red. The post after the loop carries no
    // payload at all.
    const core::Value payloads[] = {core::Value("0.1,0.2,0.3"), core::Value::array({core::Value(0.1)}),
                                    core::Value{{"Red", "x"}, {"Green", 0.2}, {"Blue", 0.3}}};
    for (const core::Value& p : payloads) {
        core::Notification n;
        n.name = settings::kSetColorParameterNotification;
        n.payload = p;
        core::NotificationCenter::shared().post(n);
    }
    core::NotificationCenter::shared().post(settings::kSetColorParameterNotification);
    EXPECT_EQ(settings.valueForKey("GlobalNavBarColor"), kept);
    EXPECT_TRUE(sameColour(shell::themeColors().GlobalNavBarColor, before.GlobalNavBarColor));
}

TEST_F(ColourEditorTest, TheColourScreensTurnOnlyAsTheLandscapeSettingAllows) {
    struct Case {
        bool landscape, tablet;
        bool turns[4];  // to orientations 1 to 4
    };
    // With landscape off only orientation 1 is allowed, on a tablet too. With it on, a phone adds
    // 3 and 4, and only a tablet adds 2 as well.
    const Case cases[] = {
        {false, false, {true, false, false, false}},
        {false, true, {true, false, false, false}},
        {true, false, {true, false, true, true}},
        {true, true, {true, true, true, true}},
    };
    auto editor = ZBColorSchemeSettingsController::create("Colors");
    auto picker = ZBColorSettingsController::initWithRedGreenBlue(0, 0, 0);
    auto preview = settings::ZBColorPreviewController::create();
    const std::pair<const char*, ui::ViewController*> screens[] = {
        {"editor", editor.get()}, {"picker", picker.get()}, {"preview", preview.get()}};
    for (const Case& c : cases) {
        // The three screens were made before this loop, so they must look up both settings
        // whenever they are asked. A value kept from their creation would fail in the later rows.
        shell::displayGlobals().landscape = c.landscape;
        settings.set("IsOniPad", c.tablet);
        for (const auto& [name, s] : screens) {
            SCOPED_TRACE(std::string(name) + (c.landscape ? ", landscape allowed" : ", portrait only") +
                         (c.tablet ? ", tablet" : ", phone"));
            for (int o = 1; o <= 4; ++o) EXPECT_EQ(s->shouldAutorotateToInterfaceOrientation(o), c.turns[o - 1]) << o;
            // The mask leaves out upside down in every row, even for the tablet with landscape on,
            // where the older question just above allows orientation 2.
            EXPECT_EQ(s->supportedInterfaceOrientations() & ui::kOrientationMaskPortraitUpsideDown, 0u);
        }
    }
    // A turn sets the process-wide portrait flag and the screen's own.
    push(editor);
    editor->willAnimateRotationToInterfaceOrientation(3, 0);
    EXPECT_FALSE(ShellState::isPortrait());
    EXPECT_FALSE(editor->isPortrait());
    // Turning back checks the other direction and also leaves the process-wide flag at portrait
    // for whatever runs next.
    editor->willAnimateRotationToInterfaceOrientation(1, 0);
    EXPECT_TRUE(ShellState::isPortrait());
    EXPECT_TRUE(editor->isPortrait());
}

}  // namespace
