// The root of the Settings tab: every setting in a grouped list built from a
// table of sections and rows, rebuilt at each appearance so the detail texts
// and the identity row are current. A row opens its option page; the root
// holds the "Always in English" switch, the identity's sign-in, password
// change and sign-out, the feedback mail (with an optional dump of the
// settings, never the signature, passwords or the lock code) and the About
// button.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/Value.h"
#include "settings/ColourScreenRotation.h"
#include "shell/Screens.h"
#include "ui/ActionSheet.h"
#include "ui/AlertView.h"
#include "ui/ProgressHUD.h"
#include "ui/TableView.h"

namespace core {
class Settings;
}

namespace settings {

struct ThemeEntry;

// The setting holding the maker's feedback address (no built-in value).
inline constexpr const char* kFeedbackAddressKey = "ZBFeedbackAddress";

// What the root's rows depend on besides the settings store.
struct RootFacts {
    bool multitasking = true;       // SupportMultiTask
    std::string firstLanguage;      // the first preferred language ("en_US", "de", ...)
    bool identitySignedIn = false;  // "Zubrik ID Is Login"
    std::string identityEmail;      // from the credential store
    // The facts of this device now (reads the credential store).
    static RootFacts current();
};

struct RootRow {
    std::string id;    // the untranslated name the row is known by
    std::string name;  // shown
    int type = 1;      // 1 an option row, 0 a switch row
    int optionType = -1;
    std::string key;
    std::vector<std::string> options;
    int switchTag = 0;
};
struct RootSection {
    std::string title;
    std::vector<RootRow> rows;
};

std::vector<RootSection> settingsSections(const RootFacts& facts);

// The row at `path` of `sections` (each holding its `rows`): null past their
// ends. The root and the option pages look rows up through it.
template <class Section>
auto rowAt(const std::vector<Section>& sections, const ui::IndexPath& path) -> decltype(&sections[0].rows[0]) {
    if (path.section < 0 || size_t(path.section) >= sections.size()) return nullptr;
    const auto& rows = sections[size_t(path.section)].rows;
    if (path.row < 0 || size_t(path.row) >= rows.size()) return nullptr;
    return &rows[size_t(path.row)];
}
std::string detailText(const RootRow& row, const core::Settings& settings, const std::vector<ThemeEntry>& themes);
// The feedback mail's text (with or without the settings dump).
std::string feedbackBody(const std::vector<RootSection>& sections, const core::Settings& settings,
                         const std::string& model, const std::string& systemName, const std::string& systemVersion,
                         bool withSettings);
// "Feedback to <name> - <seconds since 2001-01-01>".
std::string feedbackSubject(const std::string& displayName, double secondsSince1970);

// Signs the identity out (a worker's part): forgets its four credential
// entries and the identity flags; with `forgetAccounts` also the stored names
// and passwords of the `accounts` (the saved accounts just removed).
void signOutIdentity(const core::Value& accounts, bool forgetAccounts);

// What the settings screens share: the screen's root view holding a grouped
// table with `screen` as its data source and delegate (stored in `table`),
// and the theme's bar tint and backgrounds applied when a screen appears.
std::shared_ptr<shell::ScreenView> groupedTableRootFor(const std::string& className, std::shared_ptr<ui::TableView>& table,
                                                       std::weak_ptr<ui::TableViewDataSource> dataSource,
                                                       std::weak_ptr<ui::TableViewDelegate> delegate);
// A grouped table filling `root` (and growing with it), added to it.
std::shared_ptr<ui::TableView> addGroupedTable(ui::View& root, std::weak_ptr<ui::TableViewDataSource> dataSource,
                                               std::weak_ptr<ui::TableViewDelegate> delegate);
template <class Screen>
std::shared_ptr<ui::TableView> addGroupedTable(Screen& screen, ui::View& root) {
    auto self = std::static_pointer_cast<Screen>(screen.shared_from_this());
    return addGroupedTable(root, std::weak_ptr<ui::TableViewDataSource>(self),
                           std::weak_ptr<ui::TableViewDelegate>(self));
}
template <class Screen>
std::shared_ptr<shell::ScreenView> groupedTableRoot(Screen& screen, std::shared_ptr<ui::TableView>& table) {
    auto self = std::static_pointer_cast<Screen>(screen.shared_from_this());
    return groupedTableRootFor(screen.className(), table, std::weak_ptr<ui::TableViewDataSource>(self),
                               std::weak_ptr<ui::TableViewDelegate>(self));
}
void applySettingsChrome(ui::ViewController& screen, ui::TableView* table);

class ZBSettingsController : public colourscreens::TurningScreen,
                             public ui::TableViewDataSource,
                             public ui::TableViewDelegate {
public:
    ZBSettingsController();
    ~ZBSettingsController() override;

    const std::vector<RootSection>& settingsArray() const { return sections_; }
    ui::TableView* table() const { return table_.get(); }
    bool needUpdateForumContent() const { return needUpdateForumContent_; }
    ui::AlertView* lastAlert() const { return alert_.get(); }
    ui::ActionSheet* identitySheet() const { return sheet_.get(); }
    bool isSigningOut() const { return hud_ && hud_->isRunningTask(); }

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void willAnimateRotationToInterfaceOrientation(int orientation, double duration) override;

    void initVarieties();
    void openAboutPage();
    void openEmailAppForFeedback();
    void composeEmailWithSettings(bool withSettings);
    void switchChanged(int tag, bool on);
    void selectZubrikIDOption();
    // The sign-out after its question; `forgetSaved`: the "Yes" answer.
    void signOut(bool forgetSaved);
    void updateSettingView();

    int numberOfSectionsInTableView(ui::TableView& tableView) override;
    int tableViewNumberOfRowsInSection(ui::TableView& tableView, int section) override;
    std::optional<std::string> tableViewTitleForHeaderInSection(ui::TableView& tableView, int section) override;
    std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView& tableView,
                                                                      const ui::IndexPath& indexPath) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;

private:
    void openOptionPage(const RootRow& row);
    void showAlert(std::shared_ptr<ui::AlertView> alert);

    std::vector<RootSection> sections_;
    std::vector<ThemeEntry> themes_;
    std::shared_ptr<ui::TableView> table_;
    std::shared_ptr<ui::ProgressHUD> hud_;
    std::shared_ptr<ui::AlertView> alert_;
    std::shared_ptr<ui::ActionSheet> sheet_;
    bool needUpdateForumContent_ = false;
};

}  // namespace settings
