// One option page of the settings, chosen by its option type: 2 posts per
// page, 4 opening links, 6 auto refresh, 7 font size, 8 unread behaviour,
// 10 signature, 11 loading behaviour, 12 colours, 13 latest ordering, 16
// auto-lock, 17 confirmations, 18 clear and reset, 19 prefix display, 22
// notifications, 24 thread display. The opener sets the title.
//
// A choice is stored the moment it is made. Clearing caches and the factory
// reset are only recorded and run once when the page goes away (caches first).
//
// The auto-lock page sets, changes and removes the lock code through the PIN
// screen; the code lives in the credential store only and the page keeps it
// only while a flow compares it. The notification page lists the saved
// accounts of push-capable forums and its master switch tells each of them
// (update_push_status, in order on one worker).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/MainQueue.h"
#include "core/Value.h"
#include "shell/PINViewController.h"
#include "settings/ColourScreenRotation.h"
#include "shell/Screens.h"
#include "ui/ActionSheet.h"
#include "ui/AlertView.h"
#include "ui/TableView.h"
#include "ui/TextView.h"

namespace core {
class Settings;
}

namespace settings {

// A theme of the bundled theme list: its shown name and its colours.
struct ThemeEntry {
    std::string name;
    core::Value colors;
};
// The bundled theme list (ColorThemes.json in the resources); empty when it
// is missing or unreadable.
std::vector<ThemeEntry> bundledThemes();
// The name of the theme applied for a stored colorStyle: "Classic" for 0 and
// whenever custom colours are off, "Green", "Dark" and "Purple" for 2 to 4,
// the list entry's name for 1 and 5 to 12, "" otherwise.
std::string themeNameFor(const core::Settings& settings, const std::vector<ThemeEntry>& themes);
// The name of row r of the colours page's theme section ("" past 12).
std::string themeRowName(int row, const std::vector<ThemeEntry>& themes);
// Applies row r of the theme section (colorStyle = r); false past 12.
bool applyThemeRow(core::Settings& settings, int row, const std::vector<ThemeEntry>& themes);

// The saved accounts whose forum supports push, as push info records.
core::Value pushCapableAccounts(const core::Settings& settings);

// One row of an option page.
struct OptionRow {
    enum class Kind { Choice, Switch, TextBox, Disclosure, Account, Action };
    Kind kind = Kind::Choice;
    std::string text;
    int64_t value = 0;  // a choice's stored value
    int tag = 0;        // a switch's tag
    bool on = false;    // a switch's state; a choice's check mark
    core::Value account;
};
struct OptionSection {
    std::string header;
    std::string footer;
    std::vector<OptionRow> rows;
};
// The sections of page `type` for the stored settings; `accounts` are the
// notification page's push-capable accounts.
std::vector<OptionSection> optionSections(int type, const core::Settings& settings,
                                          const std::vector<ThemeEntry>& themes, const core::Value& accounts);
// The key a choice of page `type` is stored under ("" when none).
std::string choiceKey(int type);
// The key a switch of page `type` with `tag` is stored under, and whether it
// stores the switch's inverse ("" when the tag means nothing there, or the
// switch runs a flow instead).
struct SwitchKey {
    std::string key;
    bool inverted = false;
};
SwitchKey switchKey(int type, int tag);

class ZBSettingsOptionController : public colourscreens::TurningScreen,
                                   public ui::TableViewDataSource,
                                   public ui::TableViewDelegate,
                                   public ui::TextViewDelegate,
                                   public shell::GCPINViewControllerDelegate {
public:
    ZBSettingsOptionController(int type, bool welcomeMode = false);
    ~ZBSettingsOptionController() override;

    int tType() const { return tType_; }
    ui::TableView* table() const { return table_.get(); }
    const std::vector<OptionSection>& sections() const { return sections_; }
    const core::Value& pushNotificationArray() const { return pushNotificationArray_; }
    bool needUpdateCache() const { return needUpdateCache_; }
    bool needUpdateForumContent() const { return needUpdateForumContent_; }
    bool needResetAllSettings() const { return needResetAllSettings_; }
    // The sheet of the clear and reset page while it shows.
    ui::ActionSheet* confirmationSheet() const { return sheet_.get(); }
    ui::AlertView* lastAlert() const { return alert_.get(); }
    // The PIN screen of the code flow while it shows.
    shell::GCPINViewController* pinScreen() const { return pin_.lock().get(); }

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void willAnimateRotationToInterfaceOrientation(int orientation, double duration) override;

    // A switch of the page changed (its tag and new state).
    void switchChanged(int tag, bool on);
    // Reloads the sections and the table.
    void reload();

    // ---- the code flow ----
    void initAppLockPinCode();
    void removeAppLockPinCode();
    void resetAppLockPinCode();
    void showConfirmPinView();
    bool pinViewValidateCode(shell::GCPINViewController& pinView, const std::string& code) override;

    // ---- the master push switch ----
    void updatePushStatus(bool on);

    // ---- table ----
    int numberOfSectionsInTableView(ui::TableView& tableView) override;
    int tableViewNumberOfRowsInSection(ui::TableView& tableView, int section) override;
    std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView& tableView,
                                                                      const ui::IndexPath& indexPath) override;
    double tableViewHeightForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    std::optional<std::string> tableViewTitleForHeaderInSection(ui::TableView& tableView, int section) override;
    std::optional<std::string> tableViewTitleForFooterInSection(ui::TableView& tableView, int section) override;
    double tableViewHeightForHeaderInSection(ui::TableView& tableView, int section) override;
    std::shared_ptr<ui::View> tableViewViewForHeaderInSection(ui::TableView& tableView, int section) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;

    // ---- signature text box ----
    void textViewDidBeginEditing(ui::TextView& view) override;
    void textViewDidChange(ui::TextView& view) override;

private:
    void selectChoice(const ui::IndexPath& indexPath, const OptionRow& row);
    void showConfirmationSheet(bool reset);
    void presentPin(const std::string& title);
    // Starts one PIN flow: `flow` set and the other flows' flags cleared, the
    // typed codes forgotten, the PIN screen shown with `title`.
    void startPinFlow(bool& flow, const std::string& title);
    void dismissPin();
    void showAlert(const std::string& title, const std::string& message);
    void focusSignature();
    void scrollSignatureToTopLater();
    void afterHalfASecond(void (ZBSettingsOptionController::*step)());
    void applyChrome();

    int tType_;
    bool isWelcomeMode_;
    std::vector<ThemeEntry> themes_;
    core::Value pushNotificationArray_ = core::Value::array();
    std::vector<OptionSection> sections_;
    std::shared_ptr<ui::TableView> table_;
    std::shared_ptr<ui::TextView> signatureView_;
    std::shared_ptr<ui::ActionSheet> sheet_;
    std::shared_ptr<ui::AlertView> alert_;
    bool needUpdateCache_ = false;
    bool needUpdateForumContent_ = false;
    bool needResetAllSettings_ = false;
    // The code flow.
    bool isInputingPinCode_ = false;
    bool isConfirmingPinCode_ = false;
    bool isResetingPinCode_ = false;
    bool isRemovingPinCode_ = false;
    std::string newPinCode_;
    std::string confirmPinCode_;
    std::weak_ptr<shell::GCPINViewController> pin_;
    std::shared_ptr<ui::ViewController> pinNavigation_;
    std::vector<core::ScopedTimer> timers_;
};

}  // namespace settings
