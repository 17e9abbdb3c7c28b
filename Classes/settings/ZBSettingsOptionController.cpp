/*
 * Builds the option pages, one class serving them all, with the page's type number choosing its
 * rows, setting keys and side effects. Data runs in a circle: optionSections turns the settings
 * store into sections, the table callbacks draw them, and a tap or switch writes the store and
 * then, where the rows depend on it, calls reload to build them again. Costly work such as
 * clearing caches or resetting is only flagged and runs in viewDidDisappear. The auto-lock page
 * writes its switch through a chain of PIN screens, whose current step is held in four flags.
 */
#include "settings/ZBSettingsOptionController.h"

#include "settings/ColourScreenRotation.h"
#include "settings/ZBSettingsController.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "core/Format.h"
#include "core/Settings.h"
#include "graphics/Resources.h"
#include "json/Json.h"
#include "services/NSStringZubrik.h"
#include "services/ShellState.h"
#include "services/ZBCacheManager.h"
#include "settings/ZBPushOptionController.h"
#include "shell/AppDelegate.h"
#include "shell/AppLock.h"
#include "shell/AppSettings.h"
#include "shell/PostStyle.h"
#include "shell/ScreenStyles.h"
#include "shell/ThemeColors.h"
#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/NavigationBar.h"
#include "ui/NavigationController.h"
#include "ui/Switch.h"
#include "ui/TableViewCell.h"

namespace settings {

namespace optiondetail {

using Kind = OptionRow::Kind;

std::string optionTr(std::string_view text) { return NSStringZubrik::ZBdisplayInEnglish(text); }

// Lets focusSignature find the text view again inside its cell. Switches elsewhere also use tag 1,
// but the text box cell holds no switch, so the two don't meet.
constexpr int kSignatureTag = 1;
// In seconds. Used between two PIN screens and before the signature row is scrolled up.
constexpr double kStepDelay = 0.5;

// Takes a text that is ready to show. The row is checked when its value equals the stored one, so
// a stored value that no row offers leaves the page without a checkmark: 25 on page 2, say, whose
// rows are 10 to 50.
OptionRow choice(std::string text, int64_t value, int64_t stored) {
    OptionRow row;
    row.kind = Kind::Choice;
    row.text = std::move(text);
    row.value = value;
    row.on = value == stored;
    return row;
}

// Translates the text itself, unlike choice and plainRow. The tag is what switchKey later maps
// back to a setting, and `on` is the state to show, which may be the opposite of the stored value.
OptionRow switchRow(const std::string& text, int tag, bool on) {
    OptionRow row;
    row.kind = Kind::Switch;
    row.text = optionTr(text);
    row.tag = tag;
    row.on = on;
    return row;
}

// The text is taken as it stands because it can be the user's own, such as the signature or an
// account name; callers translate the fixed labels first.
OptionRow plainRow(Kind kind, const std::string& text) {
    OptionRow row;
    row.kind = kind;
    row.text = text;
    return row;
}

// Choices whose texts are their stored values' indexes.
std::vector<OptionRow> indexedChoices(std::initializer_list<const char*> texts, int64_t stored) {
    std::vector<OptionRow> rows;
    int64_t i = 0;
    // The position in the list is the value written to the store, so a text added in the middle
    // would change what existing stored values mean. On page 4 "Always Ask Me" is third and is
    // stored as 2.
    for (const char* text : texts) rows.push_back(choice(optionTr(text), i++, stored));
    return rows;
}

// "Always" and the 15, 30 and 60 minute rows.
std::vector<OptionRow> minuteChoices(int64_t stored) {
    // Stores the row's index, not the minutes: "Always" is 0, "15 min" is 1, "30 min" is 2 and "60
    // min" is 3. Pages 6 and 16 share these rows.
    std::vector<OptionRow> rows{choice(optionTr("Always"), 0, stored)};
    int64_t i = 1;
    for (const char* minutes : {"15", "30", "60"})
        rows.push_back(choice(core::format(optionTr("%@ min"), {core::Value(minutes)}), i++, stored));
    return rows;
}

std::string header(const char* text) { return optionTr(text); }

// The e-mail notification modes in the order the page shows them.
struct SubscriptionMode {
    // Kept untranslated here, since the table is a compile-time constant; optionSections
    // translates it when it builds the page.
    const char* label;
    int64_t value;
};
// The values are spelled out because the display order differs from them: the first row stores 5
// and the last stores 0. Rows can be moved here without touching stored settings.
constexpr SubscriptionMode kSubscriptionModes[] = {
    {"System Default", 5}, {"Always Ask Me", 6},     {"Instant Email", 1}, {"Daily Digest", 2},
    {"Weekly Digest", 3},  {"Only When Offline", 4}, {"No Notification", 0},
};

// Prefers the device description held by the running app; without an app delegate it builds one
// from the stored tablet flag. The settings reset needs it.
shell::DeviceInfo currentDevice() {
    if (shell::AppDelegate* app = shell::AppDelegate::shared()) return app->device();
    return shell::DeviceInfo::current(core::Settings::shared().boolForKey("IsOniPad"), false, 1);
}

bool optionIsTablet() { return core::Settings::shared().boolForKey("IsOniPad"); }

// x of a row's switch by the device kind.
double switchX(double width) {
    // On a phone 320 wide the switch starts at 320 - 102 = 218 with this flag set and at 198
    // without it. A tablet keeps 70 more free on the right in both cases.
    const bool newSystem = core::Settings::shared().boolForKey("IsOniOS5", true);
    if (optionIsTablet()) return width - (newSystem ? 172 : 192);
    return width - (newSystem ? 102 : 122);
}

}  // namespace optiondetail

using namespace optiondetail;

// ---- themes ----

std::vector<ThemeEntry> bundledThemes() {
    // A file that can't be opened or parsed gives an empty list, not an error; page 12 then offers
    // Classic alone.
    std::vector<ThemeEntry> themes;
    std::ifstream in(gfx::Resources::root() + "/ColorThemes.json", std::ios::binary);
    if (!in) return themes;
    std::stringstream text;
    text << in.rdbuf();
    auto parsed = json::parse(text.str());
    if (!parsed.ok()) return themes;
    const core::Value& list = (*parsed)["ColorThemes"];
    for (const core::Value& item : list.items()) {
        // A skipped entry takes no place, so the ones after it move up. That matters because a
        // theme's row number, which is also what gets stored, is its index in this list plus one.
        if (!item.isDict() || !item["color"].isDict()) continue;
        themes.push_back({item["ProductName"].stringValue(), item["color"]});
    }
    return themes;
}

// Row 0 is Classic and row n stands for the list's entry n - 1, so row 5 shows themes[4]. Rows 2
// to 4 have fixed names even when the list is short. A row outside 0 to 12, or past the list's
// end, gives an empty name.
std::string themeRowName(int row, const std::vector<ThemeEntry>& themes) {
    switch (row) {
        case 0: return optionTr("Classic");
        // These rows apply the built-in presets, whatever the list holds there.
        case 2: return optionTr("Green");
        case 3: return optionTr("Dark");
        case 4: return optionTr("Purple");
        default: break;
    }
    if (row < 1 || row > 12 || size_t(row - 1) >= themes.size()) return {};
    return optionTr(themes[size_t(row - 1)].name);
}

// The custom colour flag decides first: while it is off the answer is Classic, whatever row number
// is still stored.
std::string themeNameFor(const core::Settings& settings, const std::vector<ThemeEntry>& themes) {
    if (!settings.boolForKey(shell::ZBColorManager::kEnableCustomColorKey)) return optionTr("Classic");
    return themeRowName(int(settings.integerForKey(shell::ZBColorManager::kColorStyleKey)), themes);
}

// Makes a theme row the current one. Returns false before anything is written when the row can't
// be applied, so a refused row leaves the store as it was.
bool applyThemeRow(core::Settings& settings, int row, const std::vector<ThemeEntry>& themes) {
    using shell::ZBColorManager;
    if (row < 0 || row > 12) return false;
    // Rows 0 and 2 to 4 use built-in colours and need no list entry. The others read themes[row -
    // 1]: with five themes row 5 passes, since 4 is below 5, and row 6 is refused.
    if (row != 0 && row != 2 && row != 3 && row != 4 && size_t(row - 1) >= themes.size()) return false;
    // The row number itself is stored; page 12 compares it with its rows to place the checkmark,
    // and themeNameFor turns it back into a name.
    settings.set(ZBColorManager::kColorStyleKey, int64_t(row));
    switch (row) {
        case 0: ZBColorManager::ResetColorToDefault(settings); break;
        case 2: ZBColorManager::SetColorToGreenStyle(settings); break;
        case 3: ZBColorManager::SetColorToDarkStyle(settings); break;
        case 4: ZBColorManager::SetColorToPurpleStyle(settings); break;
        default: ZBColorManager::setColorToCustomizationWithDict(settings, themes[size_t(row - 1)].colors); break;
    }
    return true;
}

// ---- accounts ----

core::Value pushCapableAccounts(const core::Settings& settings) {
    // Recasts each stored account in the form the push functions work on and keeps those whose
    // forum supports push. Entries that aren't dictionaries are passed over.
    core::Value out = core::Value::array();
    for (const core::Value& account : settings.arrayForKey("VTRL_accountsArray").items()) {
        if (!account.isDict()) continue;
        // Built before the test because pushInfoAddress works on this form. Note the changed key:
        // the account's "MultiAccount" becomes "username", which the account rows and
        // updatePushStatus read.
        core::Value info{{"push", "1"}, {"url", account["url"]}, {"name", account["name"]},
                         {"username", account["MultiAccount"]}};
        if (forumSupportsPush(settings, pushInfoAddress(info))) out.push(std::move(info));
    }
    return out;
}

// ---- the pages ----

std::string choiceKey(int type) {
    // The setting in which a page keeps its chosen row. An empty result means the page stores no
    // choice: optionSections then reads nothing and selectChoice writes nothing. A page that gains
    // Choice rows needs an entry here, or no tap on them will be stored.
    switch (type) {
        case 2: return "newKLengthKey";
        case 4: return "newOpenLink";
        case 6: return "newAutoRefreshTime";
        case 7: return "FontSize";
        case 11: return "newLandingBehavior";
        case 12: return shell::ZBColorManager::kColorStyleKey;
        case 13: return "sortLatest";
        case 16: return "appLockTime";
        case 19: return "newPrefixString";
        case 22: return "DefaultSubscriptionType";
        default: return {};
    }
}

// The way back from a switch to its setting. The tags must agree with those given to switchRow in
// optionSections; an unknown pair yields an empty key, which switchChanged ignores. Page 16 has no
// entry because its switch is settled by the PIN flow.
SwitchKey switchKey(int type, int tag) {
    switch (type) {
        case 6:
            if (tag == 1) return {"newAutoRefreshEnabled"};
            // Inverted: the row reads "Cache Forums" while the setting says to refresh. Switching
            // the row on stores false, and optionSections negates the value again to show it.
            if (tag == 2) return {"autoRefreshForum", true};
            return {};
        case 8: return tag == 1 ? SwitchKey{"autoRemoveEnabled"} : SwitchKey{};
        case 10: return tag == 1 ? SwitchKey{"newEnabledSignature"} : SwitchKey{};
        case 17: {
            // Indexed by tag - 1, so the order here has to follow the tags of the page's three
            // rows: tag 2, "Post Cancel", gives postCancelConfirm.
            static const char* const keys[] = {"markAsReadHint", "postCancelConfirm", "KXMessageCancelConfirm"};
            return tag >= 1 && tag <= 3 ? SwitchKey{keys[tag - 1]} : SwitchKey{};
        }
        case 22:
            if (tag == 2) return {"enablePreviouslyVisited"};
            if (tag == 3) return {"NotificationAllNotificationsKey"};
            return {};
        case 24: {
            static const char* const keys[] = {"newSHowAvatarKey", "enableGIFAvatarKey", "enableSmiles", "enableBBcode",
                                               "newShowQuoteImg"};
            return tag >= 1 && tag <= 5 ? SwitchKey{keys[tag - 1]} : SwitchKey{};
        }
        default: return {};
    }
}

// Builds a page's sections from scratch out of the store and the two lists handed in; a type
// without a case gives no sections. Positions count: the row heights, the signature focus and the
// Reset PIN header address sections by fixed index, so a section inserted ahead of those must be
// followed by changes there.
std::vector<OptionSection> optionSections(int type, const core::Settings& s, const std::vector<ThemeEntry>& themes,
                                          const core::Value& accounts) {
    std::vector<OptionSection> out;
    // Pages without a choice key get 0, which is harmless as they have no Choice rows to compare
    // it with.
    const int64_t stored = choiceKey(type).empty() ? 0 : s.integerForKey(choiceKey(type));
    switch (type) {
        case 2: {
            OptionSection values;
            // Here the stored value is the number itself, 10 to 50 in tens, not the row's index.
            for (int64_t n = 10; n <= 50; n += 10) values.rows.push_back(choice(std::to_string(n), n, stored));
            // A note is a section with a header and no rows, placed ahead of the section that
            // holds the choices. Several pages below are built the same way.
            out = {{header("This setting allows you to set how many topics or posts to be retrieved from server per "
                           "request."), {}, {}},
                   values};
            break;
        }
        case 4: out = {{{}, {}, indexedChoices({"In Browser", "In App", "Always Ask Me"}, stored)}}; break;
        case 6:
            out = {{header("This setting allows the app to refresh the current screen after you restored the app from "
                           "the background if the app has stayed in the background longer than certain amount of "
                           "minutes. Useful to keep the current view up-to-date with latest posts and messages."),
                    {}, {}},
                   {{}, {}, {switchRow("Auto Refresh", 1, s.boolForKey("newAutoRefreshEnabled"))}}};
            // The minutes and the forum cache switch exist only while auto refresh is on.
            // switchChanged reloads this page so that they come and go with the switch.
            if (s.boolForKey("newAutoRefreshEnabled")) {
                out.push_back({{}, {}, minuteChoices(stored)});
                out.push_back({header("This settings allow you to save the entire forum structure without having to "
                                      "reload it for each session. Useful if the forum contains many different "
                                      "categories. You can still refresh the forum structure by pull-to-refresh in "
                                      "Forums tab.\n\n"),
                               {}, {switchRow("Cache Forums", 2, !s.boolForKey("autoRefreshForum"))}});
            }
            break;
        case 7:
            out = {{header("This setting allows you to change the font size in thread and private message viewing "
                           "screen."), {}, {}},
                   {{}, {}, indexedChoices({"Small", "Normal", "Large", "Larger", "Very Large"}, stored)}};
            break;
        case 8:
            out = {{header("Immediately remove thread from Unread tab once it is read"), {}, {}},
                   {{}, {}, {switchRow("Unread Behavior", 1, s.boolForKey("autoRemoveEnabled"))}}};
            break;
        case 10:
            out = {{{}, {}, {switchRow("Signature", 1, s.boolForKey("newEnabledSignature"))}}};
            // With the signature on, the note becomes section 1 and the text box section 2.
            // focusSignature, the delayed scroll and the row height all rely on that 2.
            if (s.boolForKey("newEnabledSignature")) {
                out.push_back({header("Your forum admin may override this setting."), {}, {}});
                out.push_back({{}, {}, {plainRow(Kind::TextBox, s.stringForKey("newSignatureString"))}});
                // An empty section still gets the 28 points of a header without text, which leaves
                // space under the text box.
                out.push_back({});
            }
            break;
        case 11:
            out = {{header("Set the default behavior when entering a thread from topic list. Certain forum systems "
                           "support loading the first unread post. If this feature is not available, the app will "
                           "attempt to load the latest post."), {}, {}},
                   {{}, {}, indexedChoices({"Latest Post", "First Unread", "Oldest Post", "Always Ask Me"}, stored)}};
            break;
        case 12: {
            OptionSection list{header("Designed by Zubrik"), {}, {}};
            // Classic plus at most twelve themes, matching the limit of 12 in applyThemeRow. Five
            // themes give rows 0 to 5; twenty give rows 0 to 12.
            const size_t rows = 1 + std::min<size_t>(themes.size(), 12);
            for (size_t r = 0; r < rows; ++r) list.rows.push_back(choice(themeRowName(int(r), themes), int64_t(r), stored));
            out = {{header("Build Your Own"), {}, {plainRow(Kind::Disclosure, optionTr("Color Editor"))}}, list};
            break;
        }
        case 13:
            out = {{header("This settings allows you to change the default topic order behavior in under the Latest "
                           "tab. You can also tapping any of the Unread, Participated or All tab to instantly reorder "
                           "topics."), {}, {}},
                   {{}, {}, indexedChoices({"Sort by date", "Group by category"}, stored)}};
            break;
        case 16:
            out = {{header("Auto-Lock allows you to PIN protect your Zubrik app from un-authorize access. Ideal if you "
                           "are a moderator or if you do not want anyone to know the forums you are "
                           "participating.\n\n"),
                    {}, {switchRow("Auto-Lock", 1, s.boolForKey("appLock"))}}};
            // The timeouts appear only while the lock is on, and so does the way to change the
            // code.
            if (s.boolForKey("appLock")) {
                out.push_back({{}, {}, minuteChoices(stored)});
                // Section 2 has no rows: it exists for its header, in which
                // tableViewViewForHeaderInSection places the Reset PIN button.
                out.push_back({});
            }
            break;
        case 17:
            out = {{header("This settings allow you to enable or disable confirmation alert for various actions.\n\n"),
                    {},
                    {switchRow("Mark Read", 1, s.boolForKey("markAsReadHint")),
                     switchRow("Post Cancel", 2, s.boolForKey("postCancelConfirm")),
                     switchRow("PM Cancel", 3, s.boolForKey("KXMessageCancelConfirm"))}}};
            break;
        case 18:
            // The order is part of the behaviour: a tap on row 1 is taken as the reset and row 0
            // as the cache.
            out = {{{}, {}, {plainRow(Kind::Action, optionTr("Clear Cache")), plainRow(Kind::Action, optionTr("Reset All Settings"))}}};
            break;
        case 19:
            out = {{header("This setting allows you to have prefix in topic or thread when the thread has prefix."), {},
                    {}},
                   {{},
                    {},
                    indexedChoices({"No Prefix", "Only in Thread View", "Only in Topic View", "Both Thread and Topic"},
                                   stored)}};
            break;
        case 22: {
            // The line break is added outside the translation, so the text handed to it stays the
            // bare word.
            OptionSection history{"\n" + optionTr("Accounts"),
                                  optionTr("Turn off \"Show History\" to hide previously visited forums from the Me tab."),
                                  {switchRow("Show History", 2, s.boolForKey("enablePreviouslyVisited"))}};
            OptionSection push{optionTr("Push Notification"),
                               optionTr("Depends on the version of Zubrik plugin installed in the forum, Push Notification "
                                  "may or may not work, please contact us or your forum admin if you would like to "
                                  "receive Push Notification."),
                               {switchRow("Receive Notification", 3, s.boolForKey("NotificationAllNotificationsKey"))}};
            // Accounts are listed only while the master switch is on. They follow the switch in
            // the same section, so they start at row 1, which the row height counts on.
            if (s.boolForKey("NotificationAllNotificationsKey")) {
                for (const core::Value& account : accounts.items()) {
                    OptionRow row = plainRow(Kind::Account, pushText(account["username"]));
                    // The whole entry travels with the row: the cell takes the forum's name from
                    // it, and a tap hands it to the account's push page.
                    row.account = account;
                    push.rows.push_back(std::move(row));
                }
            }
            OptionSection mail{optionTr("Email Notification"),
                               optionTr("Depends on the version of Zubrik plugin installed in the forum, adjustment to your "
                                  "Email Notification settings may or may not work, please contact us or your forum "
                                  "admin if you are unsure."),
                               {}};
            for (const SubscriptionMode& mode : kSubscriptionModes)
                mail.rows.push_back(choice(optionTr(mode.label), mode.value, stored));
            out = {history, push, mail};
            break;
        }
        case 24: {
            OptionSection display;
            display.rows.push_back(switchRow("Avatar", 1, s.boolForKey("newSHowAvatarKey")));
            // Animation has no meaning without avatars, so its row is left out then. Tags don't
            // follow positions: with avatars off "Smilies" is the second row but keeps tag 3, and
            // switchKey still finds its setting.
            if (s.boolForKey("newSHowAvatarKey"))
                display.rows.push_back(switchRow("Avatar Animation", 2, s.boolForKey("enableGIFAvatarKey")));
            display.rows.push_back(switchRow("Smilies", 3, s.boolForKey("enableSmiles")));
            display.rows.push_back(switchRow("BBCode", 4, s.boolForKey("enableBBcode")));
            display.rows.push_back(switchRow("Quoted Image", 5, s.boolForKey("newShowQuoteImg")));
            out = {display};
            break;
        }
        default: break;
    }
    return out;
}

// ---- the screen ----

ZBSettingsOptionController::ZBSettingsOptionController(int type, bool welcomeMode)
    : TurningScreen("ZBSettingsOptionController", ""), tType_(type), isWelcomeMode_(welcomeMode) {
    // Only the theme page needs the list, so only there is the file read, once for the life of the
    // screen. Other pages pass an empty list on.
    if (tType_ == 12) themes_ = bundledThemes();
}

ZBSettingsOptionController::~ZBSettingsOptionController() = default;

void ZBSettingsOptionController::loadView() {
    // Hands out weak pointers to this screen as data source and delegate, so the screen must
    // already be owned by a shared pointer; this can't be moved into the constructor.
    setView(groupedTableRoot(*this, table_));
    if (isWelcomeMode_) table_->setScrollEnabled(false);
}

void ZBSettingsOptionController::viewDidLoad() {
    // Gathered once, when the page loads. reload and updatePushStatus work on this same list, so
    // they don't go through the stored accounts again.
    if (tType_ == 22) pushNotificationArray_ = pushCapableAccounts(core::Settings::shared());
    sections_ = optionSections(tType_, core::Settings::shared(), themes_, pushNotificationArray_);
}

void ZBSettingsOptionController::applyChrome() { applySettingsChrome(*this, table_.get()); }

// Also runs on the way back from a page opened here, so colours or settings changed there show up
// at once.
void ZBSettingsOptionController::viewWillAppear(bool) {
    applyChrome();
    reload();
}

void ZBSettingsOptionController::viewDidAppear(bool) {
    // Waits until the page is on screen before giving the signature box the focus; with the
    // signature off this does nothing.
    if (tType_ == 10) focusSignature();
}

void ZBSettingsOptionController::willAnimateRotationToInterfaceOrientation(int orientation, double) {
    (void)colourscreens::notePortraitFor(orientation);
    // Cells and header views are laid out for the screen width at the moment they are built, so a
    // turn has to build them anew. That drops the text box too, which is why page 10 takes the
    // focus again afterwards.
    reload();
    if (tType_ == 10) focusSignature();
}

// The one way to bring the page in line with the store: rows are computed again, not patched.
// Pointers and references into sections_ end here.
void ZBSettingsOptionController::reload() {
    sections_ = optionSections(tType_, core::Settings::shared(), themes_, pushNotificationArray_);
    // The table will make new cells, so the remembered text view is about to be out of use.
    // Clearing it makes focusSignature look for the new one.
    signatureView_.reset();
    if (table_) table_->reloadData();
}

// Does the work that choices on the page only asked for, so that several taps cost one clearing.
// Each flag is dropped before its work starts, so the next disappearance doesn't repeat it. "Clear
// Cache" sets the first two flags, a new page size only the second, and the reset the third.
void ZBSettingsOptionController::viewDidDisappear(bool) {
    core::Settings& settings = core::Settings::shared();
    ZBCacheManager& cache = ZBCacheManager::sharedInstance();
    if (needUpdateCache_) {
        needUpdateCache_ = false;
        for (const char* key : {"VTRL_accountForceRefresh", "VTRL_historyForceRefresh", "VTRL_recommendForceRefresh"})
            settings.set(key, true);
        cache.ClearCookie();
        cache.ClearForumConnections();
        cache.ClearLongTermCache();
    }
    if (needUpdateForumContent_) {
        needUpdateForumContent_ = false;
        shell::AppDelegate::removeImageFiles();
        shell::AppDelegate::removeTopicAndThreadCache();
        cache.ClearCache();
    }
    // Comes last, after the refresh flags above have been written to the same store.
    if (needResetAllSettings_) {
        needResetAllSettings_ = false;
        shell::resetAllSettings(settings, currentDevice());
        // The link opener reads its own key: it follows the reset choice too.
        settings.set("openLinkOption", settings.integerForKey("newOpenLink"));
    }
}

// ---- table ----

int ZBSettingsOptionController::numberOfSectionsInTableView(ui::TableView&) { return int(sections_.size()); }

// A section out of range counts as having no rows.
int ZBSettingsOptionController::tableViewNumberOfRowsInSection(ui::TableView&, int section) {
    return section >= 0 && size_t(section) < sections_.size() ? int(sections_[size_t(section)].rows.size()) : 0;
}

// Builds a fresh cell at each call, so no state is left over from another row: what it shows comes
// from sections_ and the current style. A path outside the sections gives an empty cell with the
// right background.
std::shared_ptr<ui::TableViewCell> ZBSettingsOptionController::tableViewCellForRowAtIndexPath(
    ui::TableView&, const ui::IndexPath& indexPath) {
    auto cell = std::make_shared<ui::TableViewCell>();
    cell->setBackgroundColor(shell::settingsStyle().cellBackground);
    const OptionRow* found = rowAt(sections_, indexPath);
    if (!found) return cell;
    const OptionRow& row = *found;
    const shell::SettingsStyle style = shell::settingsStyle();
    const double w = ShellState::screenWidth();
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::Blue);
    cell->textLabel().setTextColor(style.rowTitle);
    switch (row.kind) {
        case Kind::Choice:
            cell->textLabel().setText(row.text);
            if (row.on) {
                cell->setAccessoryType(ui::TableViewCellAccessoryType::Checkmark);
                cell->textLabel().setTextColor(style.checkedRow);
            }
            break;
        case Kind::Switch: {
            cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
            // The label ends at w - 110 and leaves the right side to the switch: on a 320 wide
            // phone it runs from 10 to 210.
            auto label = std::make_shared<ui::Label>(ui::Rect(10, 10, w - 120, 22));
            label->setText(row.text);
            label->setBackgroundColor(style.clear);
            if (tType_ == 17 || tType_ == 22 || tType_ == 24) {
                label->setFont(style.switchTitleFont);
                label->setTextColor(style.rowTitle);
            }
            cell->contentView().addSubview(label);
            auto sw = std::make_shared<ui::Switch>(ui::Rect(switchX(w), 8, 100, 22));
            // The state is set before the handler is attached, so filling the cell can't be
            // mistaken for a change by the user.
            sw->setOn(row.on);
            sw->setTag(row.tag);
            sw->setAccessibilityLabel(row.text);
            // The handler lives in a switch inside the screen's own table, so a strong pointer
            // would tie the screen to itself and keep it alive. Once the screen is gone the
            // handler does nothing.
            std::weak_ptr<ui::ViewController> weak = weak_from_this();
            sw->addAction(ui::ValueChanged, [weak](ui::Control& sender, ui::ControlEvent) {
                auto self = std::static_pointer_cast<ZBSettingsOptionController>(weak.lock());
                if (self) self->switchChanged(sender.tag(), static_cast<ui::Switch&>(sender).isOn());
            });
            cell->contentView().addSubview(sw);
            break;
        }
        case Kind::TextBox: {
            cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
            auto text = std::make_shared<ui::TextView>(ui::Rect(10, 10, optionIsTablet() ? w - 110 : w - 40, 80));
            text->setTag(kSignatureTag);
            text->setFont(style.signatureFont);
            text->setBackgroundColor(style.clear);
            // Set before the delegate, so that showing the stored signature isn't reported to
            // textViewDidChange as an edit.
            text->setText(row.text);
            text->setDelegate(std::weak_ptr<ui::TextViewDelegate>(
                std::static_pointer_cast<ZBSettingsOptionController>(shared_from_this())));
            // Remembered so that focusSignature can reach the box without searching the table.
            signatureView_ = text;
            cell->contentView().addSubview(text);
            break;
        }
        case Kind::Disclosure:
            cell->textLabel().setText(row.text);
            cell->setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
            break;
        case Kind::Account: {
            // Two lines, the user above and the forum below. The lower one ends at 24 + 22 = 46,
            // inside the 50 points such a row is given.
            auto user = std::make_shared<ui::Label>(ui::Rect(10, 4, w - 30, 19));
            user->setText(row.text);
            user->setFont(style.accountUserFont);
            user->setTextColor(style.secondaryText);
            user->setBackgroundColor(style.clear);
            auto forum = std::make_shared<ui::Label>(ui::Rect(10, 24, w - 40, 22));
            forum->setText(pushText(row.account["name"]));
            forum->setFont(style.switchTitleFont);
            forum->setTextColor(style.rowTitle);
            forum->setBackgroundColor(style.clear);
            cell->contentView().addSubview(user);
            cell->contentView().addSubview(forum);
            cell->setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
            break;
        }
        case Kind::Action:
            cell->textLabel().setText(row.text);
            cell->textLabel().setTextAlignment(gfx::TextAlign::Center);
            cell->textLabel().setFont(style.actionRowFont);
            break;
    }
    return cell;
}

// The signature row is 100 high: the box is 80 and sits 10 from the top, which leaves 10 below. On
// page 22 the accounts get 50 and the master switch above them, row 0, keeps the usual 44.
double ZBSettingsOptionController::tableViewHeightForRowAtIndexPath(ui::TableView&, const ui::IndexPath& indexPath) {
    if (tType_ == 10 && indexPath.section == 2) return 100;
    if (tType_ == 22 && indexPath.section == 1 && indexPath.row > 0) return 50;
    return 44;
}

// Only page 22 gives its sections footers; elsewhere this answers with none.
std::optional<std::string> ZBSettingsOptionController::tableViewTitleForFooterInSection(ui::TableView&, int section) {
    if (section < 0 || size_t(section) >= sections_.size() || sections_[size_t(section)].footer.empty())
        return std::nullopt;
    return sections_[size_t(section)].footer;
}

namespace optiondetail {

// A header's note: the settings' note font and colour with a shadow, as many lines as it takes.
std::shared_ptr<ui::Label> headerLabel(const std::string& text) {
    // Measures as well as builds: the height and the view callbacks both call this with the same
    // text, which keeps the space reserved for a note equal to what it fills.
    const double w = ShellState::screenWidth();
    const shell::SettingsStyle style = shell::settingsStyle();
    auto label = std::make_shared<ui::Label>();
    label->setText(text);
    label->setFont(style.noteFont);
    label->setTextColor(style.noteText);
    label->setShadowColor(style.noteShadow);
    label->setShadowOffset(ui::Size(0, 1));
    label->setNumberOfLines(0);
    label->setBackgroundColor(style.clear);
    // The margin is the same on both sides: a 320 wide phone leaves 320 - 36 = 284 for the text, a
    // 768 wide tablet 768 - 90 = 678.
    const double x = optionIsTablet() ? 45 : 18;
    const double width = optionIsTablet() ? w - 90 : w - 36;
    // A blank line above the note.
    label->setFrame(ui::Rect(x, 10, width, std::ceil(label->heightWithin(width, 2000))));
    return label;
}

}  // namespace optiondetail

double ZBSettingsOptionController::tableViewHeightForHeaderInSection(ui::TableView& tableView, int section) {
    // Room for the Reset PIN button; must stay equal to the height of the holder made in
    // tableViewViewForHeaderInSection.
    if (tType_ == 16 && section == 2) return 150;
    if (tType_ == 22 || section < 0 || size_t(section) >= sections_.size())
        return ui::TableViewDelegate::tableViewHeightForHeaderInSection(tableView, section);
    const std::string& text = sections_[size_t(section)].header;
    // The label starts 10 down and 10 more are kept below it, so a note 30 high takes 50. A
    // section without a note gets 28.
    double height = text.empty() ? 28 : headerLabel(text)->frame().maxY() + 10;
    if (tType_ == 12) height += 5;
    return height;
}

std::optional<std::string> ZBSettingsOptionController::tableViewTitleForHeaderInSection(ui::TableView&, int section) {
    // Page 22 titles its sections; the others carry notes in header views.
    if (tType_ != 22 || section < 0 || size_t(section) >= sections_.size() || sections_[size_t(section)].header.empty())
        return std::nullopt;
    return sections_[size_t(section)].header;
}

std::shared_ptr<ui::View> ZBSettingsOptionController::tableViewViewForHeaderInSection(ui::TableView&, int section) {
    // Every other header is a plain note or nothing. Page 22 returns no view, because its headers
    // are given as titles, and so does a section whose header is empty.
    if (tType_ != 16 || section != 2) {
        if (tType_ == 22 || section < 0 || size_t(section) >= sections_.size()) return nullptr;
        const std::string& text = sections_[size_t(section)].header;
        if (text.empty()) return nullptr;
        auto label = headerLabel(text);
        auto holder = std::make_shared<ui::View>(
            ui::Rect(0, 0, ShellState::screenWidth(), label->frame().maxY() + 10));
        holder->setBackgroundColor(shell::settingsStyle().clear);
        holder->addSubview(label);
        return holder;
    }
    const double w = ShellState::screenWidth();
    auto holder = std::make_shared<ui::View>(ui::Rect(0, 0, w, 150));
    holder->setBackgroundColor(shell::settingsStyle().clear);
    auto button = std::make_shared<ui::Button>(ui::ButtonType::RoundedRect);
    button->setFrame(optionIsTablet() ? ui::Rect(45, 25, w - 90, 40) : ui::Rect(5, 5, w - 10, 40));
    button->setTitle(optionTr("Reset PIN"));
    if (ui::Label* title = button->titleLabel()) title->setFont(shell::settingsStyle().resetPinFont);
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    // Starts by asking for the present code; a new one can be entered only after that matches.
    button->addAction(ui::TouchUpInside, [weak] {
        if (auto self = std::static_pointer_cast<ZBSettingsOptionController>(weak.lock())) self->resetAppLockPinCode();
    });
    holder->addSubview(button);
    return holder;
}

void ZBSettingsOptionController::tableViewDidSelectRowAtIndexPath(ui::TableView& tableView,
                                                                   const ui::IndexPath& indexPath) {
    const OptionRow* found = rowAt(sections_, indexPath);
    if (!found) return;
    // Copied, not referenced: selectChoice and the colour editor case call reload, which replaces
    // sections_ and would leave a reference pointing at a row that no longer exists.
    const OptionRow row = *found;
    switch (row.kind) {
        case Kind::Choice: selectChoice(indexPath, row); return;
        case Kind::Disclosure: {
            tableView.deselectRowAtIndexPath(indexPath, true);
            auto editor = shell::makeScreen("ZBColorSchemeSettingsController",
                                            core::Value{{"title", optionTr("Color Editor")}}, optionTr("Color Editor"));
            if (ui::NavigationController* nav = navigationController()) nav->pushViewController(editor, true);
            reload();
            return;
        }
        case Kind::Account: {
            auto page = std::make_shared<ZBPushOptionController>(row.account);
            if (ui::NavigationController* nav = navigationController()) nav->pushViewController(page, true);
            return;
        }
        case Kind::Action:
            tableView.deselectRowAtIndexPath(indexPath, false);
            // Row 1 is "Reset All Settings", row 0 "Clear Cache".
            showConfirmationSheet(indexPath.row == 1);
            return;
        case Kind::Switch:
        // Nothing to do on a tap: the switch and the text box inside the cell report their own
        // changes.
        case Kind::TextBox: return;
    }
}

// Stores the tapped value, runs what depends on it, then reloads so that the checkmark moves.
// Themes take their own path because a single row there changes a whole set of colours.
void ZBSettingsOptionController::selectChoice(const ui::IndexPath& indexPath, const OptionRow& row) {
    core::Settings& settings = core::Settings::shared();
    if (tType_ == 12) {
        if (!applyThemeRow(settings, int(row.value), themes_)) return;
        // The new colours concern this screen as well, so its bar and backgrounds are redone at
        // once instead of at the next appearance.
        applyChrome();
    } else {
        const std::string key = choiceKey(tType_);
        if (key.empty()) return;
        settings.set(key, row.value);
        switch (tType_) {
            // Content fetched with the old page size is dropped when the page is left, not at each
            // tap.
            case 2: needUpdateForumContent_ = true; break;
            // The link opener reads openLinkOption (same values): the choice takes effect there.
            case 4: settings.set("openLinkOption", row.value); break;
            // The new size in points, and a post style sheet built with it.
            case 7: shell::fontSizeSettingChanged(settings); break;
            default: break;
        }
    }
    reload();
    if (table_) table_->deselectRowAtIndexPath(indexPath, true);
}

void ZBSettingsOptionController::switchChanged(int tag, bool on) {
    core::Settings& settings = core::Settings::shared();
    // Nothing is stored here for the lock: the switch only starts a PIN flow, and appLock changes
    // in pinViewValidateCode once the code has been checked or stored.
    if (tType_ == 16) {
        if (tag != 1) return;
        if (on)
            initAppLockPinCode();
        else
            removeAppLockPinCode();
        return;
    }
    const SwitchKey key = switchKey(tType_, tag);
    if (key.key.empty()) return;
    // For "Cache Forums", the one inverted key, switching on writes false.
    settings.set(key.key, key.inverted ? !on : on);
    // The display options are also held in memory, so page 24 has to change both the store and
    // these values, or the two would disagree.
    shell::DisplayGlobals& globals = shell::displayGlobals();
    switch (tType_) {
        case 6: reload(); break;
        case 10:
            // Has to come before the focus: the text box section exists only after the rows are
            // rebuilt with the signature on.
            reload();
            if (on) {
                focusSignature();
                scrollSignatureToTopLater();
            }
            break;
        case 22:
            if (tag == 3) {
                // Works on the accounts first; the reload then shows or hides their rows.
                updatePushStatus(on);
                reload();
            }
            break;
        case 24:
            if (tag == 1) {
                // Kept in the opposite sense to the switch, like hideQuoteImages below. The reload
                // adds or removes the animation row.
                globals.hideAvatars = !on;
                reload();
            }
            if (tag == 2) globals.animatedAvatars = on;
            if (tag == 3) globals.smilies = on;
            if (tag == 4) globals.bbcode = on;
            if (tag == 5) globals.hideQuoteImages = !on;
            break;
        default: break;
    }
}

// Asks before clearing or resetting. Confirming only raises flags; the work itself waits for
// viewDidDisappear.
void ZBSettingsOptionController::showConfirmationSheet(bool reset) {
    sheet_ = std::make_shared<ui::ActionSheet>(
        reset ? optionTr("Reset Zubrik App Settings to factory default")
              : optionTr("Clear the Zubrik forum cache. Accounts and Settings will not be affected"),
        optionTr("Cancel"), reset ? optionTr("Reset") : optionTr("Clear"));
    sheet_->setTag(reset ? 501 : 500);
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    sheet_->setClickedHandler([weak, reset](ui::ActionSheet& sheet, int index) {
        auto self = std::static_pointer_cast<ZBSettingsOptionController>(weak.lock());
        // Any button other than the destructive one leaves the flags as they were, as does an
        // answer that arrives after the screen is gone.
        if (!self || index != sheet.destructiveButtonIndex()) return;
        if (reset) {
            self->needResetAllSettings_ = true;
        } else {
            // Both flags are needed: one covers cookies, connections and the long-term cache, the
            // other images, topics and the ordinary cache.
            self->needUpdateCache_ = true;
            self->needUpdateForumContent_ = true;
        }
    });
    ui::ViewController* host = this;
    // Shows the sheet from as far out as two levels up: the parent's parent if there is one, else
    // the parent, else this screen.
    if (ui::ViewController* up = parentViewController()) host = up->parentViewController() ? up->parentViewController() : up;
    if (host->view()) sheet_->showInView(*host->view());
}

// ---- signature ----

void ZBSettingsOptionController::focusSignature() {
    // With the signature off the page has no text box to focus.
    if (!core::Settings::shared().boolForKey("newEnabledSignature")) return;
    // After a reload the box is unknown until its cell is built. The layout pass makes the table
    // build its cells, which may already set the pointer; the search by tag covers a cell that was
    // there before.
    if (!signatureView_ && table_) {
        table_->layoutIfNeeded();
        if (auto cell = table_->cellForRowAtIndexPath(ui::IndexPath::forRow(0, 2)))
            signatureView_ = std::dynamic_pointer_cast<ui::TextView>(cell->contentView().viewPtrWithTag(kSignatureTag));
    }
    if (signatureView_) signatureView_->becomeFirstResponder();
}

void ZBSettingsOptionController::scrollSignatureToTopLater() {
    // Held weakly, so a scroll still waiting doesn't keep the table of a closed page alive.
    std::weak_ptr<ui::TableView> weakTable = table_;
    timers_.emplace_back(core::MainQueue::shared().after(kStepDelay, [weakTable] {
        auto t = weakTable.lock();
        if (t && t->numberOfSections() >= 2)
            t->scrollToRowAtIndexPath(ui::IndexPath::forRow(0, 2), ui::TableViewScrollPosition::Top, true);
    }, weak_from_this()));
}

void ZBSettingsOptionController::textViewDidBeginEditing(ui::TextView&) { scrollSignatureToTopLater(); }

void ZBSettingsOptionController::textViewDidChange(ui::TextView& view) {
    // Saved at each edit, so there is no separate save step. A reload in mid-edit, as on a turn of
    // the screen, fills the new box with the latest text from here.
    core::Settings::shared().set("newSignatureString", view.text());
}

// ---- the code flow ----

void ZBSettingsOptionController::presentPin(const std::string& title) {
    // Each step gets a new PIN screen with this one as its delegate, so whatever the step, the
    // code entered comes back through pinViewValidateCode.
    auto pin = std::make_shared<shell::GCPINViewController>();
    pin->setDelegate(std::static_pointer_cast<ZBSettingsOptionController>(shared_from_this()));
    pin->setMessageText(optionTr("PIN"));
    pin->setErrorText(optionTr("Invalid"));
    pin->setTitle(optionTr(title));
    pin_ = pin;
    pinNavigation_ = pin->presentViewFromViewController(*this, true);
}

void ZBSettingsOptionController::dismissPin() {
    if (presentedViewController()) dismissViewController(true);
    pinNavigation_.reset();
}

// Runs the next step once the closing PIN screen has had time to go. If this screen has gone by
// then, the step is skipped.
void ZBSettingsOptionController::afterHalfASecond(void (ZBSettingsOptionController::*step)()) {
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    timers_.emplace_back(core::MainQueue::shared().after(kStepDelay, [weak, step] {
        if (auto self = std::static_pointer_cast<ZBSettingsOptionController>(weak.lock())) ((*self).*step)();
    }, weak_from_this()));
}

void ZBSettingsOptionController::startPinFlow(bool& flow, const std::string& title) {
    // `flow` refers to one of these four flags, so all are cleared first and it is set afterwards;
    // the other way round would wipe it. Just one flag is then set, and codes from an abandoned
    // attempt are emptied.
    isInputingPinCode_ = isConfirmingPinCode_ = isResetingPinCode_ = isRemovingPinCode_ = false;
    flow = true;
    newPinCode_.clear();
    confirmPinCode_.clear();
    presentPin(title);
}

void ZBSettingsOptionController::initAppLockPinCode() { startPinFlow(isInputingPinCode_, "Enter PIN"); }

// Goes straight to presentPin: startPinFlow would clear newPinCode_, the code this second entry is
// to be compared with, and the confirming flag too.
void ZBSettingsOptionController::showConfirmPinView() { presentPin("Confirm PIN"); }

void ZBSettingsOptionController::resetAppLockPinCode() { startPinFlow(isResetingPinCode_, "PIN to Unlock"); }

void ZBSettingsOptionController::removeAppLockPinCode() { startPinFlow(isRemovingPinCode_, "PIN to Unlock"); }

void ZBSettingsOptionController::showAlert(const std::string& title, const std::string& message) {
    alert_ = std::make_shared<ui::AlertView>(optionTr(title), optionTr(message), optionTr("OK"));
    alert_->show();
}

// Receives the code of every PIN step and tells the steps apart by the flags. A reset runs through
// three calls: the present code, the new code, and the new code again. Returns true for a wrong
// code too, as this screen closes the PIN view and shows its own alert.
bool ZBSettingsOptionController::pinViewValidateCode(shell::GCPINViewController&, const std::string& code) {
    core::Settings& settings = core::Settings::shared();
    // The stored code is read for the comparison only and not kept.
    auto storedMatches = [&code] {
        // Anything but a code actually found counts as no match, so an entry can't pass because
        // the stored code is absent or couldn't be read.
        const shell::StoredAppLockPin stored = shell::readAppLockPin();
        return stored.state == shell::StoredAppLockPin::State::Found && stored.pin == code;
    };
    if (isRemovingPinCode_) {
        isRemovingPinCode_ = false;
        dismissPin();
        if (storedMatches()) {
            // The code and the flag go together, so switching the lock off leaves no old code
            // behind.
            shell::deleteAppLockPin();
            settings.set("appLock", false);
        } else {
            showAlert("Invalid PIN", "You have input an invalid PIN code!");
        }
        // Either way the switch shows what holds: a wrong code leaves the lock on.
        reload();
    } else if (isResetingPinCode_) {
        const bool matches = storedMatches();
        dismissPin();
        if (matches) {
            // The stored code stays in place for now. The reset flag is cleared by startPinFlow
            // when the next screen opens, and from there on a reset is the same as setting a first
            // code.
            afterHalfASecond(&ZBSettingsOptionController::initAppLockPinCode);
        } else {
            isResetingPinCode_ = false;
            showAlert("Invalid PIN", "You have input an invalid PIN code!");
        }
    } else if (isInputingPinCode_) {
        // Kept until the second entry. The confirming flag alone is set now, so the next call ends
        // up in the last branch.
        newPinCode_ = code;
        isInputingPinCode_ = isResetingPinCode_ = false;
        isConfirmingPinCode_ = true;
        dismissPin();
        afterHalfASecond(&ZBSettingsOptionController::showConfirmPinView);
    } else {
        confirmPinCode_ = code;
        isInputingPinCode_ = isConfirmingPinCode_ = isResetingPinCode_ = isRemovingPinCode_ = false;
        dismissPin();
        // Storing is tried only when both entries agree, and the lock goes on only if it succeeds,
        // so this path can't switch on a lock without a code. Entering 1234 and then 1243 reaches
        // the mismatch alert with nothing stored, and during a reset the old code stays in force.
        if (confirmPinCode_ == newPinCode_ && shell::storeAppLockPin(confirmPinCode_)) {
            settings.set("appLock", true);
        } else if (confirmPinCode_ != newPinCode_) {
            showAlert("Confirm PIN", "The PINs you have entered do not match each other. Please try again.");
        } else {
            showAlert("Auto-Lock", "The PIN could not be stored.");
        }
        // The typed codes aren't held longer than the comparison needs. The reload that follows
        // also turns the switch back if the lock wasn't set.
        newPinCode_.clear();
        confirmPinCode_.clear();
        reload();
    }
    return true;
}

// ---- the master push switch ----

void ZBSettingsOptionController::updatePushStatus(bool on) {
    // Carries the master switch over to the accounts gathered in viewDidLoad: writes a flag for
    // each one, then sends all their states in one batch.
    core::Settings& settings = core::Settings::shared();
    std::vector<PushSend> sends;
    for (const core::Value& info : pushNotificationArray_.items()) {
        const std::string address = pushInfoAddress(info);
        const std::string user = pushText(info["username"]);
        // Address and user both go into the key, so two accounts on the same forum keep separate
        // flags.
        settings.set("forumNotification:" + address + ":" + user, on);
        // An account without stored choices gets both on.
        sends.push_back({address, user, on ? pushStatusOrDefault(settings, info) : core::Value{{"all", "0"}}});
    }
    // No push service answers on this machine: the device token is neither
    // registered nor removed.
    std::fprintf(stderr, "zubrik: push token %s is not available here\n", on ? "registration" : "removal");
    // The list is handed over whole after the loop, so the flags of all accounts are in the store
    // before the sending starts.
    sendPushStatus(std::move(sends));
}

}  // namespace settings
