// The forum's Search tab: a grouped form with the keywords, the Saved /
// Advanced switch, and either the saved searches (run one by tapping it,
// swipe to delete) or the advanced rows (title only, one forum through the
// forum picker, an author). Go! (or Return) starts a search of three
// characters or more: the search is saved (once) and its results pushed.
// Switching between Saved and Advanced and deleting a saved search fade the
// sections and rows in and out; a tap outside the fields puts the keyboard
// away; turning the device lays the form out for its new width.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "core/Value.h"
#include "lists/ListRotation.h"
#include "moderation/ModerationDialogs.h"
#include "ui/TableView.h"
#include "ui/TextField.h"

namespace search {

class ZBNewSearchController : public lists::rotation::TurningScreen,
                              public ui::TableViewDataSource,
                              public ui::TableViewDelegate,
                              public ui::TextFieldDelegate {
public:
    static constexpr int kKeywordFieldTag = 9950;
    static constexpr int kAuthorFieldTag = 9949;

    static std::shared_ptr<ZBNewSearchController> create();
    ZBNewSearchController();
    ~ZBNewSearchController() override;

    const core::Value& savedSearches() const { return savedSearches_; }
    bool advancedOptionIsOn() const { return advancedOptionIsOn_; }
    bool canAdvancedSearch() const { return canAdvancedSearch_; }
    const std::string& searchFieldText() const { return searchFieldText_; }
    ui::TableView* table() const { return table_.get(); }

    // The form's actions, as its controls send them.
    void searchAction();
    void textDidChange(int tag, const std::string& text);
    void setAdvanced(bool on);
    void setTitleOnly(bool on) { isSearchByTitleOnly_ = on; }
    // Opens the saved search at `row` (its results pushed).
    void runSavedSearch(int row);
    void deleteSavedSearch(int row);
    // The forum picker of the search filter; the forum it hands back is the
    // filter until the next pick, "Reset" or switch between Saved and Advanced.
    void chooseForum();
    const std::optional<moderation::PickedForum>& filterForum() const { return filterForum_; }

    // Lays the title and the rows out again when the device turned.
    void UpdateLandScapeMode() override;
    bool isPortrait() const { return isPortrait_; }

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;

    int numberOfSectionsInTableView(ui::TableView& tableView) override;
    int tableViewNumberOfRowsInSection(ui::TableView& tableView, int section) override;
    std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView& tableView,
                                                                      const ui::IndexPath& indexPath) override;
    std::optional<std::string> tableViewTitleForHeaderInSection(ui::TableView& tableView, int section) override;
    std::optional<std::string> tableViewTitleForFooterInSection(ui::TableView& tableView, int section) override;
    bool tableViewCanEditRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    void tableViewCommitEditingStyleForRowAtIndexPath(ui::TableView& tableView, ui::TableViewCellEditingStyle style,
                                                      const ui::IndexPath& indexPath) override;
    double tableViewHeightForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    ui::TableViewCellEditingStyle tableViewEditingStyleForRowAtIndexPath(ui::TableView& tableView,
                                                                         const ui::IndexPath& indexPath) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    void tableViewWillDisplayCellForRowAtIndexPath(ui::TableView& tableView, ui::TableViewCell& cell,
                                                   const ui::IndexPath& indexPath) override;
    // A touch outside the fields ends their editing.
    void tableViewTouchesBeganWithEvent(ui::TableView& tableView, const ui::TouchList& touches,
                                        const ui::Event& event) override;
    bool textFieldShouldReturn(ui::TextField& field) override;

private:
    double width() const;
    bool hasSavedSection() const { return !advancedOptionIsOn_ && !savedSearches_.empty(); }
    void setTitle();
    // Gives the keyword field the keyboard when the form shows for the first
    // time without saved searches and the field can take it.
    void takeKeyboardAtFirstShowing(ui::View* field);
    void pushResults(const core::Value& record);
    std::shared_ptr<ui::TableViewCell> fieldCell(int tag, const std::string& text, const char* placeholder);
    std::shared_ptr<ui::TableViewCell> savedSearchCell(const core::Value& record);

    core::Value savedSearches_ = core::Value::array();
    std::string searchFieldText_;
    std::string authorFieldText_;
    std::optional<moderation::PickedForum> filterForum_;
    bool advancedOptionIsOn_ = false;
    bool canAdvancedSearch_ = false;
    bool isSearchByTitleOnly_ = false;
    bool firstTimeLoadTableView_ = true;
    bool isPortrait_ = true;
    std::shared_ptr<ui::TableView> table_;
};

}  // namespace search
