// The start screen's Search tab: a search bar over the user's saved forum
// searches. While the bar is edited a suggestion table covers the saved
// searches: a first row that searches the typed text, then the saved
// searches containing it. A search (at least two characters once blanks at
// both ends are removed) saves its text and opens the directory's result
// list (ZBEntranceController, entrance type 2) for it; a saved search opened
// from its row keeps its place. The saved searches live in the settings
// under VTRL_savedForumSearches, newest distinct text first, and are removed
// by swiping their rows. Main thread only; no network call of its own.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/Value.h"
#include "shell/Screens.h"
#include "ui/SearchBar.h"
#include "ui/TableView.h"

namespace directory {

inline constexpr int kSavedSearchesTableTag = 9102;
inline constexpr int kSearchSuggestionsTableTag = 9103;
inline constexpr int kForumSearchBarTag = 9122;
inline constexpr int kSearchEmptyLabelTag = 9960;
inline constexpr int kSearchRowLabelTag = 9999;
inline constexpr double kSearchRowHeight = 54;

class ZBSearchForumController : public shell::NamedScreen,
                                public ui::TableViewDataSource,
                                public ui::TableViewDelegate,
                                public ui::SearchBarDelegate {
public:
    ZBSearchForumController();
    ~ZBSearchForumController() override;

    const core::Value& savedSearches() const { return saved_; }
    const std::vector<std::string>& suggestions() const { return suggestions_; }
    bool isSearching() const { return isSearching_; }
    ui::SearchBar* searchBar() const { return searchBar_.get(); }
    ui::TableView* savedSearchesTable() const { return savedTable_.get(); }
    ui::TableView* suggestionsTable() const { return resultsTable_.get(); }

    // Saves a text (in place of the same text in other letter case, else
    // first) and writes the list to the settings.
    void addSavedSearchesObject(const std::string& text);
    void removeSavedSearchesObject(const std::string& text);
    static bool checkSearchStringLength(const std::string& text);
    void showSearchLengthAlert();
    // Pushes the directory's result list for `text` (as typed).
    void openSearchTopicsViewController(const std::string& text);
    // The three ways into a search: the keyboard's search button, a
    // suggestion row, a saved-search row.
    void searchTyped();
    void chooseSuggestion(int row);
    void chooseSavedSearch(int row);
    void updateSuggestions(const std::string& typed);

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void willAnimateRotationToInterfaceOrientation(int orientation, double duration) override;

    // ---- tables ----
    int tableViewNumberOfRowsInSection(ui::TableView& tableView, int section) override;
    std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView& tableView,
                                                                      const ui::IndexPath& indexPath) override;
    bool tableViewCanEditRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    void tableViewCommitEditingStyleForRowAtIndexPath(ui::TableView& tableView, ui::TableViewCellEditingStyle style,
                                                      const ui::IndexPath& indexPath) override;
    double tableViewHeightForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    double tableViewHeightForHeaderInSection(ui::TableView& tableView, int section) override;
    std::shared_ptr<ui::View> tableViewViewForHeaderInSection(ui::TableView& tableView, int section) override;
    ui::TableViewCellEditingStyle tableViewEditingStyleForRowAtIndexPath(ui::TableView& tableView,
                                                                         const ui::IndexPath& indexPath) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;

    // ---- search bar ----
    void searchBarTextDidBeginEditing(ui::SearchBar& bar) override;
    void searchBarTextDidChange(ui::SearchBar& bar, const std::string& text) override;
    void searchBarSearchButtonClicked(ui::SearchBar& bar) override;
    void searchBarCancelButtonClicked(ui::SearchBar& bar) override;

private:
    // Searches `text` (saving it first with `save`), or shows the length alert.
    void searchText(const std::string& text, bool save);
    void storeSaved();
    void updateEmptyState();
    void endSearching();
    void layoutForOrientation();

    core::Value saved_;
    std::vector<std::string> suggestions_;
    bool isSearching_ = false;
    std::shared_ptr<ui::SearchBar> searchBar_;
    std::shared_ptr<ui::TableView> savedTable_;
    std::shared_ptr<ui::TableView> resultsTable_;
};

}  // namespace directory
