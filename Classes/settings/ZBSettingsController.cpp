/*
 * Builds the root settings page and carries out what its rows and bar buttons ask for.
 * RootFacts::current gathers what decides which rows exist, settingsSections turns that into
 * sections_, and the table methods draw and dispatch from sections_, reading the current values
 * from the settings store through detailText. After a change, updateSettingView rebuilds sections_
 * and reloads the table, in that order. A tapped row opens an option page, the sign-in screen or
 * the account sheet, while the switch row reports through switchChanged. Alerts, sheets and
 * background work reach the screen through weak pointers and do nothing once it is gone. The table
 * and colour helpers are free functions, so other settings pages can use them too.
 */
#include "settings/ZBSettingsController.h"

#include <cmath>
#include <cstdio>

#include "core/Clock.h"
#include "core/Format.h"
#include "core/Localization.h"
#include "core/Settings.h"
#include "directory/AccountRecords.h"
#include "directory/IdentitySync.h"
#include "services/NSStringZubrik.h"
#include "services/PasswordKeeper.h"
#include "services/ShellState.h"
#include "services/ZBCacheManager.h"
#include "settings/ColourScreenRotation.h"
#include "settings/ZBAboutViewController.h"
#include "settings/ZBSettingsOptionController.h"
#include "shell/AppDelegate.h"
#include "shell/AppSettings.h"
#include "shell/ScreenStyles.h"
#include "shell/ThemeColors.h"
#include "ui/Label.h"
#include "ui/NavigationBar.h"
#include "ui/NavigationController.h"
#include "ui/Opener.h"
#include "ui/Switch.h"
#include "ui/TableViewCell.h"

namespace settings {

namespace rootdetail {

std::string rootTr(std::string_view text) { return NSStringZubrik::ZBdisplayInEnglish(text); }

constexpr int kEnglishSwitchTag = 16;
// Seconds from 1970 to 2001-01-01, the feedback subject's reference date.
constexpr double kReferenceDate = 978307200;

// The id keeps the untranslated text while name and options are translated. detailText,
// feedbackBody and the cell code compare ids with English literals, so a changed id must be
// changed there as well.
RootRow rootOption(const char* id, int optionType, const char* key = "", std::vector<std::string> options = {}) {
    RootRow row;
    row.id = id;
    row.name = rootTr(id);
    row.optionType = optionType;
    row.key = key;
    for (std::string& o : options) o = rootTr(o);
    row.options = std::move(options);
    return row;
}

// The position in this list is the stored value: detailText shows "Always" for 0 and the 30 minute
// text for 2. Reordering the entries would change the meaning of saved settings.
std::vector<std::string> rootMinuteOptions() {
    std::vector<std::string> out{rootTr("Always")};
    for (const char* minutes : {"15", "30", "60"}) out.push_back(core::format(rootTr("%@ min"), {core::Value(minutes)}));
    return out;
}

bool rootIsTablet() { return core::Settings::shared().boolForKey("IsOniPad"); }

std::string onOff(bool on) { return on ? "on" : "off"; }

// Booleans are turned into "1" or "0" here, before the general text conversion, so the feedback
// mail shows them as numbers.
std::string storedText(const core::Settings& settings, const std::string& key) {
    const core::Value value = settings.valueForKey(key);
    if (value.isBool()) return value.boolValue() ? "1" : "0";
    return value.stringValue();
}

}  // namespace rootdetail

using namespace rootdetail;

RootFacts RootFacts::current() {
    core::Settings& settings = core::Settings::shared();
    RootFacts facts;
    facts.multitasking = settings.boolForKey("SupportMultiTask");
    const std::vector<std::string> languages = core::preferredLanguages();
    // With no preferred language the device counts as English, and settingsSections leaves out the
    // "Always in English" switch.
    facts.firstLanguage = languages.empty() ? std::string("en") : languages.front();
    facts.identitySignedIn = settings.boolForKey(directory::identity::kIsLoginKey);
    // The email is looked up for a signed-in user alone. A missing entry becomes an empty string,
    // and the row then keeps its general "Zubrik ID" name.
    if (facts.identitySignedIn)
        facts.identityEmail = PasswordKeeper::sharedInstance().objectForKey(PasswordKeeper::kZubrikIDEmailField).value_or("");
    return facts;
}

// Row positions depend on the facts: "Auto-Lock" is row 3 of "General" with multitasking and row 2
// without it. Code that needs a certain row must therefore go by its id or optionType, not by its
// index.
std::vector<RootSection> settingsSections(const RootFacts& facts) {
    std::vector<RootSection> out;
    auto add = [&out](const char* title, std::vector<RootRow> rows) {
        // A section without rows is dropped, so the table does not show a header with nothing
        // under it.
        if (!rows.empty()) out.push_back({rootTr(title), std::move(rows)});
    };
    RootRow identity = facts.identitySignedIn ? rootOption("Zubrik ID", 1) : rootOption("Sign In or Create One", 0);
    // Just the visible name changes. The id and option type 1 stay, so a tap still opens the
    // account sheet.
    if (facts.identitySignedIn && !facts.identityEmail.empty()) identity.name = facts.identityEmail;
    add("Zubrik ID", {identity});

    std::vector<RootRow> general{rootOption("Colors", 12, "colorStyle"),
                                 rootOption("Open URLs", 4, "newOpenLink", {"In Browser", "In App", "Always Ask Me"})};
    if (facts.multitasking) {
        RootRow refresh = rootOption("Auto Refresh", 6, "newAutoRefreshTime");
        refresh.options = rootMinuteOptions();
        general.push_back(refresh);
    }
    RootRow lock = rootOption("Auto-Lock", 16, "appLockTime");
    lock.options = rootMinuteOptions();
    general.push_back(lock);
    add("General", general);

    // The number after the id is the option type given to ZBSettingsOptionController. Types 2, 8
    // and 13 also make the tap handler request a cache clearing, so renumbering a row means
    // changing that switch too.
    add("Latest", {rootOption("Latest Ordering", 13, "sortLatest", {"Date", "Category"}),
                   rootOption("Unread Behavior", 8, "autoRemoveEnabled")});
    add("Topics & Posts",
        {rootOption("Prefix Display", 19, "newPrefixString",
                {"No Prefix", "Only in Thread View", "Only in Topic View", "Both Thread and Topic"}),
         rootOption("Posts Per Page", 2, "newKLengthKey"),
         rootOption("Loading Behavior", 11, "newLandingBehavior", {"Latest Post", "First Unread", "Oldest Post", "Always Ask Me"}),
         rootOption("Font Size", 7, "FontSize", {"Small", "Normal", "Large", "Larger", "Very Large"})});
    add("Editor", {rootOption("Confirmation", 17), rootOption("Signature", 10, "newEnabledSignature")});

    std::vector<RootRow> advanced{rootOption("Notification & Sync", 22), rootOption("Thread", 24),
                                  rootOption("Reset", 18, "", {"Reset All Settings", "Clear Cache"})};
    const std::string& language = facts.firstLanguage;
    // Matches "en" itself and codes that start with "en_", such as "en_GB". The underscore keeps a
    // longer code that merely begins with the same two letters from counting as English.
    const bool english = language == "en" || language.rfind("en_", 0) == 0;
    if (!english) {
        RootRow sw = rootOption("Always in English", -1, "displayInEnglish");
        // Type 0 marks a switch row: the cell gets a ui::Switch and the tap handler returns early,
        // so the option type -1 never reaches an option page.
        sw.type = 0;
        sw.switchTag = kEnglishSwitchTag;
        advanced.push_back(sw);
    }
    add("Advanced", advanced);
    return out;
}

// Rows whose value is more than a plain number are settled by id first. Of the rest, a row without
// a key shows nothing, a row with options uses the stored number as an index, and others print the
// number. A stored 1 for "Open URLs" gives "In App"; a stored 20 for "Posts Per Page" gives "20".
std::string detailText(const RootRow& row, const core::Settings& s, const std::vector<ThemeEntry>& themes) {
    const std::string& id = row.id;
    // Whether the feature is on lives in a separate key from its interval. When it is on, control
    // falls through to the index lookup below, so a stored 1 shows the 15 minute text.
    if (id == "Auto Refresh" && !s.boolForKey("newAutoRefreshEnabled")) return rootTr("Off");
    if (id == "Auto-Lock" && !s.boolForKey("appLock")) return rootTr("Off");
    if (id == "Unread Behavior") return rootTr(s.boolForKey("autoRemoveEnabled") ? "On" : "Off");
    if (id == "Signature") return s.boolForKey("newEnabledSignature") ? s.stringForKey("newSignatureString") : rootTr("Off");
    if (id == "Colors") return themeNameFor(s, themes);
    if (id == "Confirmation" || id == "Reset") return {};
    if (id == "Prefix Display") {
        // Uses shorter words than the row's own options. The value 1 and any number outside 0 to 3
        // show as "Thread".
        switch (s.integerForKey("newPrefixString")) {
            case 0: return rootTr("Off");
            case 2: return rootTr("Topic");
            case 3: return rootTr("Both");
            default: return rootTr("Thread");
        }
    }
    if (row.key.empty()) return {};
    const int64_t stored = s.integerForKey(row.key);
    // The sign is tested before the cast, because -1 as size_t would be a huge number. A number
    // beyond the list gives an empty text instead of a read past its end.
    if (!row.options.empty())
        return stored >= 0 && size_t(stored) < row.options.size() ? row.options[size_t(stored)] : std::string();
    return std::to_string(stored);
}

// Without withSettings the text ends after the device block, so neither settings nor forum
// addresses are included. The settings part follows the sections passed in: a row that is not on
// the page, such as "Auto Refresh" without multitasking, gets no line. Labels are written
// untranslated.
std::string feedbackBody(const std::vector<RootSection>& sections, const core::Settings& s, const std::string& model,
                         const std::string& systemName, const std::string& systemVersion, bool withSettings) {
    std::string body = "\n\n\n------Device------\n";
    body += "Model: " + model + "\n";
    body += systemName + " Version: " + systemVersion + "\n";
    if (!withSettings) return body;
    body += "\n\n\n------Zubrik App Settings------\n";
    for (const RootSection& section : sections) {
        for (const RootRow& row : section.rows) {
            const std::string& id = row.id;
            if (id == "Open URLs") {
                // Writes the stored index, not the option's text: "In App" appears as 1.
                body += "Open URLs: " + std::to_string(s.integerForKey(row.key)) + "\n";
            } else if (id == "Auto Refresh") {
                body += "Auto Refresh: " + onOff(s.boolForKey("newAutoRefreshEnabled")) + "\n";
                body += "Auto Refresh Interval: " + std::to_string(s.integerForKey(row.key)) + "\n";
            } else if (id == "Unread Behavior") {
                body += "Unread Behavior: " + onOff(s.boolForKey("autoRemoveEnabled")) + "\n";
            } else if (id == "Posts Per Page" || id == "Loading Behavior" || id == "Font Size") {
                body += id + ": " + storedText(s, row.key) + "\n";
            } else if (id == "Signature") {
                body += "Signature: " + onOff(s.boolForKey("newEnabledSignature")) + "\n";
            } else if (id == "Always in English") {
                body += "Always in English: " + onOff(s.boolForKey("displayInEnglish")) + "\n";
            }
        }
    }
    body += "\n\n\n------Forum URLs------\n";
    // Takes just the url out of each history record, one per line.
    for (const core::Value& forum : s.arrayForKey(directory::identity::kHistoryKey).items())
        body += forum["url"].stringValue() + "\n";
    return body;
}

// The number is the count of seconds since the reference date, rounded to a whole one: 978307260
// gives 60, so the subject ends in " - 60".
std::string feedbackSubject(const std::string& displayName, double secondsSince1970) {
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.0f", secondsSince1970 - kReferenceDate);
    return core::format(rootTr("Feedback to %@"), {core::Value(displayName)}) + " - " + seconds;
}

// The account list comes in as an argument because signOut has already removed it from the
// settings by the time this runs. With forgetAccounts false, the saved forum passwords and names
// stay in the keeper.
void signOutIdentity(const core::Value& accounts, bool forgetAccounts) {
    directory::identity::forgetCredentials();
    if (forgetAccounts) {
        PasswordKeeper& keeper = PasswordKeeper::sharedInstance();
        for (const core::Value& account : accounts.items()) {
            const std::string address = directory::accounts::recordAddress(account);
            // A record without an address is skipped, as the key of its credentials is built from
            // the address.
            if (address.empty()) continue;
            const std::string key = PasswordKeeper::credentialKey(address, account["MultiAccount"].stringValue());
            // Password and name are separate entries derived from one key, so both must be removed
            // for each account.
            keeper.removeObjectForKey(PasswordKeeper::passwordFieldKey(key));
            keeper.removeObjectForKey(PasswordKeeper::nameFieldKey(key));
        }
    }
    core::Settings& settings = core::Settings::shared();
    // RootFacts::current reads this flag, so the refresh that follows a sign-out shows the sign-in
    // row again.
    settings.set(directory::identity::kIsLoginKey, false);
    settings.set(directory::identity::kIsFirstLoginKey, false);
}

// ---- the screen ----

ZBSettingsController::ZBSettingsController() : TurningScreen("ZBSettingsController", "Settings") {
    // The items belong to this screen's navigation item: they never outlive it.
    auto self = [this]() { return std::static_pointer_cast<ZBSettingsController>(weak_from_this().lock()); };
    // weak_from_this is still empty while the constructor runs. The handlers therefore ask for the
    // screen when tapped instead of capturing a weak pointer here.
    navigationItem().setLeftBarButtonItem(
        ui::BarButtonItem::withTitle(rootTr("About"), ui::BarButtonItemStyle::Plain, [self](ui::BarButtonItem&) {
            if (auto s = self()) s->openAboutPage();
        }));
    auto compose = ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::Compose, [self](ui::BarButtonItem&) {
        if (auto s = self()) s->openEmailAppForFeedback();
    });
    compose->setTitle(rootTr("Feedback"));
    navigationItem().setRightBarButtonItem(compose);
    // Loaded once per screen; detailText needs the list to name the chosen theme in the "Colors"
    // row.
    themes_ = bundledThemes();
    initVarieties();
}

ZBSettingsController::~ZBSettingsController() = default;

void ZBSettingsController::initVarieties() { sections_ = settingsSections(RootFacts::current()); }

// Returns the root view and hands the table back through the reference, which replaces whatever
// the caller held there. The screen is passed as weak pointers, so these arguments alone do not
// keep it alive.
std::shared_ptr<shell::ScreenView> groupedTableRootFor(const std::string& className, std::shared_ptr<ui::TableView>& table,
                                                       std::weak_ptr<ui::TableViewDataSource> dataSource,
                                                       std::weak_ptr<ui::TableViewDelegate> delegate) {
    auto root = std::make_shared<shell::ScreenView>(
        ui::Rect(0, 0, ShellState::screenWidth(), ShellState::screenHeight()), className);
    root->setAutoresizingMask(ui::FlexibleSize);
    table = addGroupedTable(*root, std::move(dataSource), std::move(delegate));
    return root;
}

std::shared_ptr<ui::TableView> addGroupedTable(ui::View& root, std::weak_ptr<ui::TableViewDataSource> dataSource,
                                               std::weak_ptr<ui::TableViewDelegate> delegate) {
    // The table takes its first frame from the root's bounds, so the root must have its size
    // before this call.
    auto table = std::make_shared<ui::TableView>(root.bounds(), ui::TableViewStyle::Grouped);
    table->setAutoresizingMask(ui::FlexibleSize);
    table->setDataSource(std::move(dataSource));
    table->setDelegate(std::move(delegate));
    root.addSubview(table);
    return table;
}

// Navigation bar, view and table are coloured independently, and a missing one is skipped. Called
// on each appearance, it picks up a colour style that was changed on a page opened from here.
void applySettingsChrome(ui::ViewController& screen, ui::TableView* table) {
    const shell::ListChromeStyle chrome = shell::listChromeStyle();
    if (ui::NavigationController* nav = screen.navigationController()) nav->navigationBar().setTintColor(chrome.navBar);
    if (screen.view()) screen.view()->setBackgroundColor(chrome.viewBackground);
    if (table) {
        table->setBackgroundColor(chrome.viewBackground);
        const shell::SettingsStyle style = shell::settingsStyle();
        table->setSectionTitleColors(style.sectionTitle, style.sectionTitleShadow);
    }
}

void ZBSettingsController::loadView() { setView(groupedTableRoot(*this, table_)); }

void ZBSettingsController::viewWillAppear(bool) {
    // Drops a clearing request left from an earlier tap, so that a later departure for another
    // reason does not empty the caches.
    needUpdateForumContent_ = false;
    applySettingsChrome(*this, table_.get());
    updateSettingView();
}

void ZBSettingsController::viewDidAppear(bool) {
    if (!table_) return;
    // A tapped row stays selected while its page is on top and fades back when the user returns.
    if (auto selected = table_->indexPathForSelectedRow()) table_->deselectRowAtIndexPath(*selected, true);
}

void ZBSettingsController::viewDidDisappear(bool) {
    // The request is set by a tap on option types 2, 8 and 13. The caches are emptied when the
    // option page has covered this screen, and the flag is cleared first so that one tap clears
    // them once.
    if (!needUpdateForumContent_) return;
    needUpdateForumContent_ = false;
    shell::AppDelegate::removeImageFiles();
    shell::AppDelegate::removeTopicAndThreadCache();
    ZBCacheManager::sharedInstance().ClearCache();
}

void ZBSettingsController::willAnimateRotationToInterfaceOrientation(int orientation, double) {
    (void)colourscreens::notePortraitFor(orientation);
    // Cells compute their frames from the screen width when they are built, so they must be built
    // anew for the turned screen.
    if (table_) table_->reloadData();
}

// The sections must be rebuilt before the reload, since the table takes its counts, headers and
// cells from sections_.
void ZBSettingsController::updateSettingView() {
    initVarieties();
    if (table_) table_->reloadData();
}

void ZBSettingsController::openAboutPage() {
    if (ui::NavigationController* nav = navigationController())
        nav->pushViewController(std::make_shared<ZBAboutViewController>(), true);
}

void ZBSettingsController::showAlert(std::shared_ptr<ui::AlertView> alert) {
    // The member keeps the alert alive after the calling method returns. A newer alert replaces
    // the older one.
    alert_ = std::move(alert);
    alert_->show();
}

void ZBSettingsController::openEmailAppForFeedback() {
    if (!ui::MailComposer::canSendMail()) {
        showAlert(std::make_shared<ui::AlertView>(rootTr("No Mail Accounts"),
                                                  rootTr("Please set up a Mail account in order to send email."), rootTr("OK")));
        return;
    }
    auto alert = std::make_shared<ui::AlertView>(
        "", rootTr("Do you want to include Zubrik settings and your forum URL as part of the message, for us to help you better?"),
        rootTr("No"), std::vector<std::string>{rootTr("Sure")});
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    // Both buttons lead to a mail: "No" is the cancel button and leaves out the settings and forum
    // addresses, "Sure" includes them.
    alert->setClickedHandler([weak](ui::AlertView& a, int index) {
        if (auto self = std::static_pointer_cast<ZBSettingsController>(weak.lock()))
            self->composeEmailWithSettings(index != a.cancelButtonIndex());
    });
    showAlert(alert);
}

void ZBSettingsController::composeEmailWithSettings(bool withSettings) {
    core::Settings& settings = core::Settings::shared();
    // Without an application delegate the device facts are read afresh, with the stored tablet
    // flag.
    shell::DeviceInfo device = shell::AppDelegate::shared() ? shell::AppDelegate::shared()->device()
                                                            : shell::DeviceInfo::current(rootIsTablet(), false, 1);
    ui::MailMessage mail;
    const std::string address = settings.stringForKey(kFeedbackAddressKey);
    // With no address configured the mail is still composed, just without a recipient.
    if (!address.empty()) mail.to.push_back(address);
    mail.subject = feedbackSubject(device.displayName, core::secondsSince1970());
    // Prefers the machine identifier and falls back to the model name when it is empty.
    mail.body = feedbackBody(sections_, settings, device.machine.empty() ? device.model : device.machine,
                             device.systemName, device.systemVersion, withSettings);
    core::Status sent = ui::MailComposer::compose(mail);
    if (!sent.ok()) std::fprintf(stderr, "zubrik: the feedback mail could not be handed over: %s\n", sent.error().describe().c_str());
}

void ZBSettingsController::switchChanged(int tag, bool on) {
    // The tag is what ties a switch to its setting. A new switch row needs its own tag and a
    // branch here, or its changes are ignored.
    if (tag != kEnglishSwitchTag) return;
    // The choice is kept in three places: the stored setting for the next start, the display
    // globals and ShellState for the running app. They must be changed together to agree.
    core::Settings::shared().set("displayInEnglish", on);
    shell::displayGlobals().english = on;
    ShellState::setDisplayInEnglish(on);
    showAlert(std::make_shared<ui::AlertView>("", rootTr("Language change will be effective after the app is restarted."),
                                              rootTr("OK")));
    updateSettingView();
}

// The buttons are told apart by their translated titles, not by index, so the titles given here
// and the ones compared in the handler must come from the same texts. "Cancel" matches neither and
// just deselects the row.
void ZBSettingsController::selectZubrikIDOption() {
    sheet_ = std::make_shared<ui::ActionSheet>("", rootTr("Cancel"), "",
                                               std::vector<std::string>{rootTr("Sign Out"), rootTr("Change Password")});
    // The screen owns the sheet and the sheet owns its handler. A strong pointer in the handler
    // would close that circle and keep both alive.
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    sheet_->setClickedHandler([weak](ui::ActionSheet& sheet, int index) {
        auto self = std::static_pointer_cast<ZBSettingsController>(weak.lock());
        if (!self) return;
        if (self->table_)
            if (auto selected = self->table_->indexPathForSelectedRow())
                self->table_->deselectRowAtIndexPath(*selected, true);
        const std::string title = sheet.buttonTitleAtIndex(index);
        if (title == rootTr("Change Password")) {
            auto form = shell::makeScreen("ZBChangeIDPasswordViewController");
            auto nav = std::make_shared<ui::NavigationController>(form);
            // Presents from the navigation controller when there is one, otherwise from this
            // screen itself.
            ui::ViewController* from = self->navigationController();
            (from ? *from : static_cast<ui::ViewController&>(*self)).presentViewController(nav, true);
        } else if (title == rootTr("Sign Out")) {
            auto alert = std::make_shared<ui::AlertView>(
                rootTr("Sign Out"), rootTr("Do you also want to clear your forum and account settings from this device?"),
                rootTr("No"), std::vector<std::string>{rootTr("Yes")});
            // Either answer signs the user out. "No" keeps the forum and account records, "Yes"
            // removes them too.
            alert->setClickedHandler([weak](ui::AlertView& a, int answer) {
                if (auto s = std::static_pointer_cast<ZBSettingsController>(weak.lock()))
                    s->signOut(answer != a.cancelButtonIndex());
            });
            self->showAlert(alert);
        }
    });
    ui::ViewController* host = this;
    // Climbs at most two parents, for example to the navigation controller and then to its
    // container, and stops earlier where there is no parent. The sheet is then shown in that outer
    // view.
    for (int up = 0; up < 2 && host->parentViewController(); ++up) host = host->parentViewController();
    if (host->view()) sheet_->showInView(*host->view());
}

void ZBSettingsController::signOut(bool forgetSaved) {
    core::Settings& settings = core::Settings::shared();
    core::Value removed = core::Value::array();
    if (forgetSaved) {
        // The list is copied before it is removed, because signOutIdentity needs the records to
        // find the credentials that belong to them.
        removed = settings.arrayForKey(directory::identity::kAccountsKey);
        settings.remove(directory::identity::kAccountsKey);
        settings.remove(directory::identity::kHistoryKey);
    }
    if (!view()) return;
    if (!hud_) hud_ = std::make_shared<ui::ProgressHUD>();
    hud_->setLabelText(rootTr("Signing out..."));
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    // The work captures plain values and never touches the screen. The second function runs
    // afterwards and refreshes the page if the screen still exists.
    hud_->showWhileExecuting(*view(), [removed, forgetSaved] { signOutIdentity(removed, forgetSaved); }, [weak] {
        if (auto self = std::static_pointer_cast<ZBSettingsController>(weak.lock())) self->updateSettingView();
    });
}

void ZBSettingsController::openOptionPage(const RootRow& row) {
    auto page = std::make_shared<ZBSettingsOptionController>(row.optionType, false);
    page->setTitle(row.name);
    if (ui::NavigationController* nav = navigationController()) nav->pushViewController(page, true);
}

// ---- table ----

int ZBSettingsController::numberOfSectionsInTableView(ui::TableView&) { return int(sections_.size()); }

int ZBSettingsController::tableViewNumberOfRowsInSection(ui::TableView&, int section) {
    // The range is checked before indexing, and an unknown section counts as having no rows.
    return section >= 0 && size_t(section) < sections_.size() ? int(sections_[size_t(section)].rows.size()) : 0;
}

std::optional<std::string> ZBSettingsController::tableViewTitleForHeaderInSection(ui::TableView&, int section) {
    if (section < 0 || size_t(section) >= sections_.size()) return std::nullopt;
    return sections_[size_t(section)].title;
}

std::shared_ptr<ui::TableViewCell> ZBSettingsController::tableViewCellForRowAtIndexPath(ui::TableView&,
                                                                                        const ui::IndexPath& indexPath) {
    auto cell = std::make_shared<ui::TableViewCell>();
    cell->setBackgroundColor(shell::settingsStyle().cellBackground);
    const RootRow* found = rowAt(sections_, indexPath);
    // The table must be given a cell in any case, so an unknown position gets an empty one with
    // just the background set.
    if (!found) return cell;
    const RootRow& row = *found;
    const shell::SettingsStyle style = shell::settingsStyle();
    const double w = ShellState::screenWidth();
    auto title = std::make_shared<ui::Label>();
    title->setText(row.name);
    title->setFont(style.rowTitleFont);
    title->setBackgroundColor(style.clear);
    title->setTextColor(style.rowTitle);
    title->setHighlightedTextColor(style.highlightedText);
    if (row.type == 0) {
        cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
        title->setFrame(ui::Rect(10, 10, w - 120, 22));
        const bool newSystem = core::Settings::shared().boolForKey("IsOniOS5", true);
        // Places the switch by its distance from the right edge. On a phone 320 wide x is 218 when
        // IsOniOS5 is set or missing, and 198 when it is off; on a tablet 768 wide the values are
        // 596 and 576.
        const double x = rootIsTablet() ? w - (newSystem ? 172 : 192) : w - (newSystem ? 102 : 122);
        auto sw = std::make_shared<ui::Switch>(ui::Rect(x, 8, 100, 22));
        sw->setOn(core::Settings::shared().boolForKey(row.key));
        if (row.switchTag > 0) sw->setTag(row.switchTag);
        sw->setAccessibilityLabel(row.name);
        std::weak_ptr<ui::ViewController> weak = weak_from_this();
        // The handler passes on the tag and the new state, and switchChanged does the storing. The
        // weak pointer covers a cell that outlives the screen.
        sw->addAction(ui::ValueChanged, [weak](ui::Control& sender, ui::ControlEvent) {
            if (auto self = std::static_pointer_cast<ZBSettingsController>(weak.lock()))
                self->switchChanged(sender.tag(), static_cast<ui::Switch&>(sender).isOn());
        });
        cell->contentView().addSubview(title);
        cell->contentView().addSubview(sw);
        return cell;
    }
    cell->setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::Blue);
    const bool wide = row.id == "Unread Behavior" || row.id == "Signature";
    // Limits the title of the two marked rows to half the width plus 20: at 320 it is 180 wide,
    // where other rows get 310. On a phone of that width the value beside it gets 85 points,
    // against 120 in other rows.
    title->setFrame(ui::Rect(10, 10, wide ? w / 2 + 20 : w - 10, 22));
    auto detail = std::make_shared<ui::Label>();
    detail->setText(detailText(row, core::Settings::shared(), themes_));
    detail->setFont(style.detailFont);
    detail->setTextAlignment(gfx::TextAlign::Right);
    detail->setBackgroundColor(style.clear);
    detail->setTextColor(style.detailText);
    detail->setHighlightedTextColor(style.highlightedText);
    // The value ends at the content's right edge, beside the arrow, and
    // stays there as the row takes the table's width.
    const double detailWidth =
        wide ? (rootIsTablet() ? w / 2 - 145 : w / 2 - 75) : (rootIsTablet() ? w / 2 - 115 : w / 2 - 40);
    // Measured from the cell's content width, not the screen's: with a content width of 300 and a
    // detail width of 120 the label starts at 180.
    detail->setFrame(ui::Rect(cell->contentView().bounds().width() - detailWidth, 10, detailWidth, 22));
    detail->setAutoresizingMask(ui::FlexibleLeftMargin);
    cell->contentView().addSubview(title);
    cell->contentView().addSubview(detail);
    return cell;
}

void ZBSettingsController::tableViewDidSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath& indexPath) {
    const RootRow* found = rowAt(sections_, indexPath);
    if (!found) return;
    // A copy, because updateSettingView replaces sections_ and a pointer into it would then
    // dangle.
    const RootRow row = *found;
    if (row.type == 0) return;
    switch (row.optionType) {
        case 0: {
            auto signIn = shell::makeScreen("ZBLoginIDViewController", core::Value{{"type", 0}});
            if (ui::NavigationController* nav = navigationController()) nav->pushViewController(signIn, true);
            return;
        }
        case 1: selectZubrikIDOption(); return;
        case 2:
        case 8:
        case 13:
            // Set before the page is pushed, since viewDidDisappear reads the flag once the new
            // page has covered this one.
            needUpdateForumContent_ = true;
            openOptionPage(row);
            return;
        default: openOptionPage(row); return;
    }
}

}  // namespace settings
