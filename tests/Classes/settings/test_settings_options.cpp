// The option pages: what a choice or a switch stores (and the process-wide
// values it sets), the check marks shown, the clear and reset of page 18 run
// once when the page goes away, and the lock code's flows through the PIN
// screen with the code kept in the credential store only.
#include "settings_fixture.h"

#include <filesystem>

#include "core/Files.h"
#include "services/ZBCacheManager.h"
#include "shell/AppLock.h"
#include "shell/PINViewController.h"
#include "ui/ActionSheet.h"
#include "ui/Label.h"
#include "ui/AlertView.h"
#include "ui/Switch.h"
#include "ui/TableViewCell.h"

namespace {

using settings::OptionRow;
using settings::OptionSection;
using settings::ZBSettingsOptionController;

// Drives option pages by touch. SetUp shows the root, a test pushes a page by its number, taps
// rows through choose() or flips a switch by its tag, then compares the settings store, the page's
// flags and the check marks read by checkedRows(). Popping the page is part of several tests,
// since some of the work runs at that moment.
class SettingsOptionTest : public settingstest::SettingsFixture {
protected:
    void SetUp() override {
        SettingsFixture::SetUp();
        showRoot();
    }

    // The texts of the rows that carry the check mark, as the table shows them.
    static std::vector<std::string> checkedRows(ZBSettingsOptionController& page) {
        // Asks the page's own data source methods for the cells instead of reading the visible
        // ones, so a marked row that is scrolled out of view counts too.
        std::vector<std::string> out;
        ui::TableView& table = *page.table();
        for (int s = 0; s < table.numberOfSections(); ++s)
            for (int r = 0; r < page.tableViewNumberOfRowsInSection(table, s); ++r) {
                auto cell = page.tableViewCellForRowAtIndexPath(table, ui::IndexPath(s, r));
                if (cell->accessoryType() == ui::TableViewCellAccessoryType::Checkmark)
                    out.push_back(cell->textLabel().text());
            }
        return out;
    }

    // Searches the page's model, not the table, and the first row with exactly this text wins. A
    // missing text records a failure without stopping the test, and the default path is returned.
    static ui::IndexPath rowNamed(ZBSettingsOptionController& page, const std::string& text) {
        const auto& sections = page.sections();
        for (size_t s = 0; s < sections.size(); ++s)
            for (size_t r = 0; r < sections[s].rows.size(); ++r)
                if (sections[s].rows[r].text == text) return ui::IndexPath(int(s), int(r));
        ADD_FAILURE() << "no row " << text;
        return {};
    }

    // Taps the row showing `text`, as a finger does.
    void choose(ZBSettingsOptionController& page, const std::string& text) {
        // A failed assertion here leaves only choose(), not the calling test, so the message
        // carries the row's text and the screen dump. The short advance afterwards lets the tap
        // take effect before the caller reads the store.
        ASSERT_TRUE(shelltest::tapRow(*screen, *page.table(), rowNamed(page, text))) << text << "\n" << dump();
        screen->advance(0.1);
    }
};

// `row` serves twice: it is the text that gets tapped and the one text expected to carry the check
// mark afterwards.
struct ChoiceCase {
    int type;
    const char* row;
    const char* key;
    int64_t value;
};

TEST_F(SettingsOptionTest, ChoicesStoreTheirValuesAndMoveTheCheckMark) {
    // The stored number need not be the shown one or the row's position. "50" stores 50 itself,
    // "15 min" stores 1, and on page 22 "System Default" stores 5 while "No Notification" stores
    // 0.
    const ChoiceCase cases[] = {
        {2, "20", "newKLengthKey", 20},
        {2, "50", "newKLengthKey", 50},
        {4, "In App", "newOpenLink", 1},
        {4, "Always Ask Me", "newOpenLink", 2},
        {6, "15 min", "newAutoRefreshTime", 1},
        {7, "Very Large", "FontSize", 4},
        {11, "Oldest Post", "newLandingBehavior", 2},
        {13, "Group by category", "sortLatest", 1},
        {19, "No Prefix", "newPrefixString", 0},
        {22, "System Default", "DefaultSubscriptionType", 5},
        {22, "No Notification", "DefaultSubscriptionType", 0},
        {22, "Always Ask Me", "DefaultSubscriptionType", 6},
        {22, "Weekly Digest", "DefaultSubscriptionType", 3},
    };
    // The store is not reset between the rounds, so a later case on the same page starts from the
    // earlier choice. For page 2 the mark has to move from "20" to "50".
    for (const ChoiceCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + " " + c.row);
        auto page = pushPage(c.type);
        choose(*page, c.row);
        EXPECT_EQ(core::Settings::shared().integerForKey(c.key), c.value);
        // Comparing the whole list with one entry proves both halves of the move: the new row has
        // the mark and the old one lost it.
        EXPECT_EQ(checkedRows(*page), std::vector<std::string>{c.row});
        popPage();
    }
}

TEST_F(SettingsOptionTest, OpenURLsAlsoGovernsTheLinkOpener) {
    // One page serves for the three choices, so the two keys must stay equal after each tap and
    // not just when a page is opened or left.
    auto page = pushPage(4);
    for (const char* row : {"In Browser", "In App", "Always Ask Me"}) {
        choose(*page, row);
        EXPECT_EQ(core::Settings::shared().integerForKey("openLinkOption"),
                  core::Settings::shared().integerForKey("newOpenLink"))
            << row;
    }
    // Two missing integers would also compare equal, so the last choice is pinned to a number:
    // "Always Ask Me" stores 2.
    EXPECT_EQ(core::Settings::shared().integerForKey("openLinkOption"), 2);
}

TEST_F(SettingsOptionTest, PostsPerPageWithoutAValueChecksNothing) {
    // With the key gone no row matches the stored value. The page must show that as no mark and
    // not fall back to marking some row.
    core::Settings::shared().remove("newKLengthKey");
    auto page = pushPage(2);
    EXPECT_TRUE(checkedRows(*page).empty());
    choose(*page, "20");
    EXPECT_EQ(core::Settings::shared().integerForKey("newKLengthKey"), 20);
    // Choosing a page length also flags that forum content is out of date. The flag is read while
    // the page still shows, before anything that happens on leaving.
    EXPECT_TRUE(page->needUpdateForumContent());
}

TEST_F(SettingsOptionTest, FontSizesTwelveToTwenty) {
    auto page = pushPage(7);
    const char* rows[] = {"Small", "Normal", "Large", "Larger", "Very Large"};
    // Row i stands for 12 + 2 * i points, and the second global stays one above it: "Small" gives
    // 12 and 13, "Very Large" (i = 4) gives 20 and 21.
    for (int i = 0; i < 5; ++i) {
        choose(*page, rows[i]);
        EXPECT_EQ(shell::displayGlobals().postFontSize, 12 + 2 * i) << rows[i];
        EXPECT_EQ(shell::displayGlobals().postFontSizePlusOne, 13 + 2 * i) << rows[i];
    }
}

// `on` is the switch position after the tap and `stored` is the value the key then holds. They are
// separate because a key may say the opposite of its switch: turning on tag 2 of page 6 stores
// false under "autoRefreshForum".
struct SwitchCase {
    int type;
    int tag;
    bool on;
    const char* key;
    bool stored;
};

TEST_F(SettingsOptionTest, SwitchTagsStoreTheirKeys) {
    const SwitchCase cases[] = {
        {6, 1, false, "newAutoRefreshEnabled", false}, {6, 1, true, "newAutoRefreshEnabled", true},
        {6, 2, true, "autoRefreshForum", false},       {6, 2, false, "autoRefreshForum", true},
        {8, 1, false, "autoRemoveEnabled", false},     {10, 1, true, "newEnabledSignature", true},
        {17, 1, false, "markAsReadHint", false},       {17, 2, false, "postCancelConfirm", false},
        {17, 3, false, "KXMessageCancelConfirm", false}, {22, 2, false, "enablePreviouslyVisited", false},
        {24, 1, false, "newSHowAvatarKey", false},     {24, 2, true, "enableGIFAvatarKey", true},
        {24, 3, false, "enableSmiles", false},         {24, 4, false, "enableBBcode", false},
        {24, 5, false, "newShowQuoteImg", false},
    };
    for (const SwitchCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + "/" + std::to_string(c.tag));
        core::Settings::shared().set("newSHowAvatarKey", true);  // the animation row needs avatars
        core::Settings::shared().set("newAutoRefreshEnabled", true);  // the cache row needs the refresh
        // Seeds the opposite of the expected result, so the flip has to write something. This must
        // come after the two prerequisites, because the key under test can be one of them. For
        // "newAutoRefreshEnabled" with stored = true, setting the prerequisite last would leave
        // true, and the tap would turn the switch off instead of on.
        core::Settings::shared().set(c.key, !c.stored);
        auto page = pushPage(c.type);
        // Looked up anew in each round, because the switch belongs to the page pushed in that
        // round.
        ui::Switch* sw = switchTagged(*page->table(), c.tag);
        ASSERT_NE(sw, nullptr) << dump();
        // The switch shows the other state, which the tap turns.
        ASSERT_NE(sw->isOn(), c.on);
        flip(*page->table(), c.tag);
        EXPECT_EQ(core::Settings::shared().boolForKey(c.key), c.stored);
        popPage();
    }
    // Each switch of a page writes its own key and no other.
    auto page = pushPage(17);
    const std::pair<int, const char*> keys[] = {{1, "markAsReadHint"}, {2, "postCancelConfirm"},
                                                {3, "KXMessageCancelConfirm"}};
    // Pins the complete set of tags first, so a switch added to this page without an entry in
    // `keys` makes the test fail here.
    EXPECT_EQ(switchTags(*page->table()), (std::vector<int>{1, 2, 3}));
    for (const auto& [tag, key] : keys) {
        SCOPED_TRACE(key);
        // The snapshot is taken anew before each flip. The keys changed by earlier flips are then
        // part of the starting state and do not show up as differences.
        const auto before = storedSettings();
        flip(*page->table(), tag);
        EXPECT_EQ(changedSettings(before), std::vector<std::string>{key});
    }
}

TEST_F(SettingsOptionTest, SwitchesThatReshapeTheirPage) {
    // `sectionsOff` and `sectionsOn` are the section counts with the key false and true. Page 22
    // has three in both states, so that case checks the stored key and that the number of sections
    // holds.
    struct Case {
        int type;
        int tag;
        const char* key;
        int sectionsOff;
        int sectionsOn;
    };
    for (const Case c : {Case{6, 1, "newAutoRefreshEnabled", 2, 4}, Case{10, 1, "newEnabledSignature", 1, 4},
                         Case{22, 3, "NotificationAllNotificationsKey", 3, 3}}) {
        SCOPED_TRACE(c.type);
        core::Settings::shared().set(c.key, false);
        auto page = pushPage(c.type);
        EXPECT_EQ(page->table()->numberOfSections(), c.sectionsOff);
        // The page is neither pushed again nor reloaded by the test, so the new section count has
        // to come from the page's own answer to the switch.
        flip(*page->table(), c.tag);
        EXPECT_EQ(page->table()->numberOfSections(), c.sectionsOn);
        EXPECT_TRUE(core::Settings::shared().boolForKey(c.key));
        popPage();
    }
    // The thread page: "Avatar Animation" only with avatars, as the second row.
    core::Settings::shared().set("newSHowAvatarKey", false);
    auto page = pushPage(24);
    ASSERT_EQ(page->sections().size(), 1u);
    // Without avatars the animation row is left out and "Smilies" moves up to index 1, yet it
    // keeps tag 3. Tags name the setting and not the position, so handlers must not derive one
    // from the other.
    EXPECT_EQ(page->sections()[0].rows.size(), 4u);
    EXPECT_EQ(page->sections()[0].rows[1].text, "Smilies");
    EXPECT_EQ(page->sections()[0].rows[1].tag, 3);
    flip(*page->table(), 1);
    // The global is the inverse of the key: showing avatars stores true but sets hideAvatars to
    // false.
    EXPECT_FALSE(shell::displayGlobals().hideAvatars);
    EXPECT_EQ(page->sections()[0].rows[1].text, "Avatar Animation");
}

TEST_F(SettingsOptionTest, ThemeRowsApplyWhatTheyAreNamedAfter) {
    auto page = pushPage(12);
    ASSERT_EQ(page->sections().size(), 2u);
    std::vector<std::string> names;
    // Section 1 holds the theme rows. The names are copied out so that their order can be compared
    // as one list.
    for (const OptionRow& row : page->sections()[1].rows) names.push_back(row.text);
    // Must stop the test when there are fewer than six names, as the next check forms
    // names.begin() + 6. More than six are allowed, and those after the sixth are not compared.
    ASSERT_GE(names.size(), 6u);
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 6),
              (std::vector<std::string>{"Classic", "Ocean", "Green", "Dark", "Purple", "Sand"}));
    struct Case {
        const char* row;
        int64_t style;
        bool custom;
    };
    // "Classic" is the odd one: it stores style 0 and turns the custom flag off. It comes last,
    // after three custom themes, so the flag really has to go from true to false.
    for (const Case c : {Case{"Dark", 3, true}, Case{"Ocean", 1, true}, Case{"Green", 2, true}, Case{"Classic", 0, false}}) {
        SCOPED_TRACE(c.row);
        choose(*page, c.row);
        EXPECT_EQ(core::Settings::shared().integerForKey("colorStyle"), c.style);
        EXPECT_EQ(core::Settings::shared().boolForKey("enableCustomColor"), c.custom);
        // Goes the other way, from the stored style and flag back to a name, so that writing and
        // reading agree on what each number means.
        EXPECT_EQ(settings::themeNameFor(core::Settings::shared(), settings::bundledThemes()), c.row);
    }
    // Dark applied: the navigation colour is the dark preset's.
    choose(*page, "Dark");
    const gfx::Color bar = shell::themeColors().GlobalNavBarColor;
    // The colour is compared with a tolerance, since its components are fractions.
    EXPECT_NEAR(bar.r, 0.07, 0.01);
    popPage();
    EXPECT_TRUE(shows("Dark")) << dump();  // the root names it
}

TEST_F(SettingsOptionTest, ClearThenResetInOneVisitRunOnceWhenThePageGoes) {
    const std::string longCache = core::Paths::cache() + "/LongCache";
    const std::string shortCache = core::Paths::cache() + "/Cache";
    auto page = pushPage(18);
    // 50 differs from the value a reset leaves (20), so the check after the page has gone can tell
    // whether the reset ran.
    core::Settings::shared().set("newKLengthKey", 50);
    std::filesystem::create_directories(longCache);
    std::filesystem::create_directories(shortCache);
    // Both rows are confirmed in the same visit. The half second after each sheet lets it go away
    // before the next row is tapped.
    for (const char* row : {"Clear Cache", "Reset All Settings"}) {
        choose(*page, row);
        ui::ActionSheet* sheet = page->confirmationSheet();
        ASSERT_NE(sheet, nullptr);
        ASSERT_TRUE(shelltest::tapButtonAt(*screen, *sheet, sheet->destructiveButtonIndex()));
        screen->advance(0.5);
    }
    // Nothing while the page shows.
    EXPECT_EQ(core::Settings::shared().integerForKey("newKLengthKey"), 50);
    EXPECT_TRUE(std::filesystem::exists(longCache));
    // The confirmations only set flags. These three tell the page what to do when it goes, which
    // is why the store and the folders are still untouched here.
    EXPECT_TRUE(page->needUpdateCache() && page->needUpdateForumContent() && page->needResetAllSettings());
    popPage();
    EXPECT_FALSE(std::filesystem::exists(longCache));
    EXPECT_FALSE(std::filesystem::exists(shortCache));
    EXPECT_TRUE(core::Settings::shared().boolForKey("VTRL_accountForceRefresh"));
    EXPECT_TRUE(core::Settings::shared().boolForKey("VTRL_historyForceRefresh"));
    // The reset puts back the default of 20 in place of 50.
    EXPECT_EQ(core::Settings::shared().integerForKey("newKLengthKey"), 20);
    // The reset must bring the link opener's own key back in step with "newOpenLink", just as a
    // choice on page 4 does.
    EXPECT_EQ(core::Settings::shared().integerForKey("openLinkOption"), core::Settings::shared().integerForKey("newOpenLink"));
    // The test's shared pointer keeps the popped page alive, so its flags can still be read. They
    // must be cleared after the work, or the next time the page goes the work would run again.
    EXPECT_FALSE(page->needUpdateCache() || page->needUpdateForumContent() || page->needResetAllSettings());
    // Shown and left again without a confirmation: nothing more happens.
    core::Settings::shared().set("newKLengthKey", 40);
    // The folder and the value 40 are markers: a second run would delete the one and set the other
    // back to 20.
    std::filesystem::create_directories(longCache);
    // The same page object is pushed again rather than a new one, because a new page would start
    // with fresh flags and prove nothing about leftovers.
    nav->pushViewController(page, false);
    screen->advance(0.5);
    popPage();
    EXPECT_EQ(core::Settings::shared().integerForKey("newKLengthKey"), 40);
    EXPECT_TRUE(std::filesystem::exists(longCache));
    // "Cancel" records nothing.
    page = pushPage(18);
    choose(*page, "Reset All Settings");
    ASSERT_NE(page->confirmationSheet(), nullptr);
    // The sheet is confirmed to exist first, since both arguments here dereference it.
    ASSERT_TRUE(shelltest::tapButtonAt(*screen, *page->confirmationSheet(), page->confirmationSheet()->cancelButtonIndex()));
    screen->advance(0.5);
    EXPECT_FALSE(page->needResetAllSettings());
}

TEST_F(SettingsOptionTest, TheSignatureBoxStoresEveryChange) {
    // The switch must be on before the page is built. With it off the page has one section, and
    // the text box in section 2 does not exist.
    core::Settings::shared().set("newEnabledSignature", true);
    auto page = pushPage(10);
    ASSERT_EQ(page->table()->numberOfSections(), 4);
    auto cell = page->table()->cellForRowAtIndexPath(ui::IndexPath(2, 0));
    ASSERT_NE(cell, nullptr);
    // The box is found by its tag inside the cell. The cast gives null if the view is missing or
    // is no text view, and the next check stops the test then.
    auto* box = dynamic_cast<ui::TextView*>(cell->contentView().viewWithTag(1));
    ASSERT_NE(box, nullptr);
    // Typed over what the box held.
    shelltest::tapView(*screen, *box);
    // Keys go to the focused view, so typing has to wait until the box has the focus.
    ASSERT_TRUE(waitUntil([&] { return box->isFirstResponder(); })) << dump();
    // Selects the existing text, so that the typed text replaces it. Without this the box would
    // hold the old signature as well and the exact comparison would fail.
    ASSERT_TRUE(screen->key('a', ui::ModCtrl));
    ASSERT_TRUE(screen->text("-- typed here"));
    screen->runTurn();
    EXPECT_EQ(box->text(), "-- typed here");
    // Read while the page is still open, so the text is stored while typing and not just when the
    // page goes away.
    EXPECT_EQ(core::Settings::shared().stringForKey("newSignatureString"), "-- typed here");
    popPage();
    // The root's Signature row reads it.
    const settings::RootRow* signature = nullptr;
    for (const auto& section : root->settingsArray())
        for (const auto& row : section.rows)
            if (row.id == "Signature") signature = &row;
    ASSERT_NE(signature, nullptr);
    // The theme list is left empty because the Signature row's text comes from the store alone.
    EXPECT_EQ(settings::detailText(*signature, core::Settings::shared(), {}), "-- typed here");
}

// ---- the lock code ----

class LockCodeTest : public SettingsOptionTest {
protected:
    // Held by the fixture because enter() and lockSwitchOn() follow this one page through several
    // PIN screens.
    std::shared_ptr<ZBSettingsOptionController> page;

    void SetUp() override {
        SettingsOptionTest::SetUp();
        page = pushPage(16, "Auto-Lock");
    }
    void TearDown() override {
        // The fixture lets go of the page before the base class takes its own surroundings down.
        page.reset();
        SettingsOptionTest::TearDown();
    }

    // Types the code into the PIN screen once it shows, and waits for it to go.
    void enter(const std::string& code) {
        // The screen and its input field are awaited together, since the next lines use both.
        // Typing then also waits for the focus, or the first digits could be lost.
        ASSERT_TRUE(waitUntil([&] { return page->pinScreen() && page->pinScreen()->inputField(); })) << dump();
        shell::GCPINViewController* pin = page->pinScreen();
        ASSERT_TRUE(waitUntil([&] { return pin->inputField()->isFirstResponder(); })) << dump();
        ASSERT_TRUE(screen->text(code));
        // `pin` is only compared as an address here and not followed, so it does not matter if
        // that screen is already destroyed. Waiting until nothing is presented keeps the next code
        // from being typed into the old screen.
        ASSERT_TRUE(waitUntil([&] { return page->pinScreen() != pin && !page->presentedViewController(); })) << dump();
    }

    // No value of the settings store is the code.
    static bool settingsHold(const std::string& code) {
        for (const std::string& key : core::Settings::shared().allKeys()) {
            const core::Value v = core::Settings::shared().valueForKey(key);
            // Searches for the code inside longer strings too, so "x1234" would count as holding
            // "1234". Values that are not strings are passed over.
            if (v.isString() && v.str().find(code) != std::string::npos) return true;
        }
        return false;
    }

    // Each state other than Found becomes an empty string, which matches how PinCase writes "no
    // code" in `before` and `after`.
    std::string storedPin() {
        const shell::StoredAppLockPin stored = shell::readAppLockPin();
        return stored.state == shell::StoredAppLockPin::State::Found ? stored.pin : std::string();
    }

    // A missing switch counts as off, so the assertion for the on state also covers its presence.
    bool lockSwitchOn() {
        ui::Switch* sw = switchTagged(*page->table(), 1);
        return sw && sw->isOn();
    }
};

// `codes` are typed in order, one for each PIN screen, and `start` picks the tap that opens the
// first screen. `after` and `lockOn` describe the state once the last screen has gone.
struct PinCase {
    const char* what;
    std::string before;  // the stored code ("" none: the lock is off)
    enum { TurnOn, TurnOff, Reset } start;
    std::vector<std::string> codes;
    std::string after;
    bool lockOn;
    const char* alert;  // the alert's title, "" none
};

TEST_F(LockCodeTest, PinSequences) {
    // Turning on asks for the code twice, turning off asks once, and a reset asks for the old code
    // and then twice for the new one. A wrong old code ends the flow at once. In the last case
    // 5555 and 6666 differ, so 4321 stays: the old code is replaced only after both entries match.
    const PinCase cases[] = {
        {"on, the same code twice", "", PinCase::TurnOn, {"1234", "1234"}, "1234", true, ""},
        {"on, two different codes", "", PinCase::TurnOn, {"1234", "4321"}, "", false, "Confirm PIN"},
        {"off with the right code", "4321", PinCase::TurnOff, {"4321"}, "", false, ""},
        {"off with a wrong code", "4321", PinCase::TurnOff, {"0000"}, "4321", true, "Invalid PIN"},
        {"reset with a wrong code", "4321", PinCase::Reset, {"0000"}, "4321", true, "Invalid PIN"},
        {"reset, then a new code twice", "4321", PinCase::Reset, {"4321", "5555", "5555"}, "5555", true, ""},
        {"reset, then two different codes", "4321", PinCase::Reset, {"4321", "5555", "6666"}, "4321", true, "Confirm PIN"},
    };
    for (const PinCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Brings the credential store and the "appLock" key to the case's starting point together.
        // The previous case may have left a code, and a lock that is on without a code would be a
        // state no case describes.
        shell::deleteAppLockPin();
        core::Settings::shared().set("appLock", !c.before.empty());
        if (!c.before.empty()) {
            ASSERT_TRUE(shell::storeAppLockPin(c.before));
        }
        // One page serves for all the cases, so it has to read the newly seeded state before its
        // switch or its "Reset PIN" row is used.
        page->reload();
        // The page remembers its last alert across the cases. Whether this case raised one is
        // therefore told by a changed pointer, not by a non-null one.
        const ui::AlertView* alertBefore = page->lastAlert();
        switch (c.start) {
            case PinCase::TurnOn:
                ASSERT_FALSE(lockSwitchOn());
                flip(*page->table(), 1);
                break;
            case PinCase::TurnOff:
                ASSERT_TRUE(lockSwitchOn());
                flip(*page->table(), 1);
                break;
            case PinCase::Reset: ASSERT_TRUE(shelltest::tapTextOnceShown(*screen, "Reset PIN")); break;
        }
        for (const std::string& code : c.codes) {
            enter(code);
            // An assertion that fails inside enter() returns only from enter(). Without this check
            // the loop would go on typing into a screen that is not there.
            if (HasFatalFailure()) return;
        }
        screen->advance(1);
        EXPECT_EQ(storedPin(), c.after);
        EXPECT_EQ(core::Settings::shared().boolForKey("appLock"), c.lockOn);
        EXPECT_EQ(lockSwitchOn(), c.lockOn);  // the switch shows what holds
        // With the lock on the page has three sections, with it off just the one, so the table
        // must have been rebuilt along with the switch.
        EXPECT_EQ(page->table()->numberOfSections(), c.lockOn ? 3 : 1);
        EXPECT_EQ(page->lastAlert() != alertBefore, *c.alert != '\0');
        if (*c.alert) {
            ASSERT_NE(page->lastAlert(), nullptr);
            EXPECT_EQ(page->lastAlert()->title(), c.alert);
            // The alert has to be dismissed before the next case, whose taps are meant for the
            // page beneath it.
            ASSERT_TRUE(shelltest::tapButtonAt(*screen, *page->lastAlert(), 0));
            screen->advance(0.5);
        }
        // Checks the typed codes as well as the kept one, so rejected and mismatched entries must
        // not reach the settings either.
        for (const std::string& code : c.codes) EXPECT_FALSE(settingsHold(code)) << code;
        EXPECT_FALSE(core::Settings::shared().exists("appLockPin"));
    }
}

}  // namespace
