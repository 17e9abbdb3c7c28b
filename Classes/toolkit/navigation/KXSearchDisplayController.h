// Searching a table controller's data source from a search bar.
//
// The display controller is the search bar's delegate. Editing the bar
// begins a search: the contents controller's right navigation button is
// disabled and the bar's subview tagged 18942, when it has one, fades out.
// Each change of the text sends the results controller's data source
// search, at once or, with pausesBeforeSearching, 0.4 seconds after the last
// change. While the bar holds text the results table lies over the contents
// below the bar and the results controller works on it; the Cancel button
// ends the search, empties the bar and resets the results.
//
// Main thread only.
#pragma once

#include <memory>
#include <string>

#include "core/MainQueue.h"
#include "toolkit/navigation/KXTableViewController.h"
#include "ui/SearchBar.h"
#include "ui/TableView.h"

class KXSearchDisplayController : public ui::SearchBarDelegate,
                                  public std::enable_shared_from_this<KXSearchDisplayController> {
public:
    static constexpr int kFadingSubviewTag = 18942;
    static constexpr double kPauseSeconds = 0.4;

    // Becomes the bar's delegate; the contents controller is held weakly.
    static std::shared_ptr<KXSearchDisplayController> make(std::shared_ptr<ui::SearchBar> searchBar,
                                                           std::weak_ptr<ui::ViewController> contentsController);
    ~KXSearchDisplayController() override;

    const std::shared_ptr<ui::SearchBar>& searchBar() const { return searchBar_; }
    std::shared_ptr<ui::ViewController> contentsController() const { return contents_.lock(); }
    const std::shared_ptr<KXTableViewController>& searchResultsViewController() const { return results_; }
    void setSearchResultsViewController(std::shared_ptr<KXTableViewController> controller) {
        results_ = std::move(controller);
    }
    // Kept (the results table holds its delegate weakly).
    void setSearchResultsDelegate(std::shared_ptr<ui::TableViewDelegate> delegate);
    bool pausesBeforeSearching() const { return pausesBeforeSearching_; }
    void setPausesBeforeSearching(bool on) { pausesBeforeSearching_ = on; }

    bool isActive() const { return active_; }
    // The results table, made on first use.
    const std::shared_ptr<ui::TableView>& searchResultsTableView();
    bool isShowingSearchResults() const { return resultsTable_ && resultsTable_->superview(); }
    bool isSearchPending() const { return pauseTimer_.isActive(); }

    // Begins or ends the search (the bar's editing and Cancel do this).
    void setActive(bool active);
    // The scope changed: the results controller's model is made again and
    // the bar's text searched at once.
    void searchScopeDidChange();

    // ---- SearchBarDelegate ----
    void searchBarTextDidBeginEditing(ui::SearchBar& bar) override;
    void searchBarTextDidChange(ui::SearchBar& bar, const std::string& text) override;
    void searchBarCancelButtonClicked(ui::SearchBar& bar) override;

private:
    KXSearchDisplayController(std::shared_ptr<ui::SearchBar> searchBar,
                              std::weak_ptr<ui::ViewController> contentsController);
    void search(const std::string& text);
    void restartPauseTimer();
    void searchAfterPause();
    void resetResults();
    void showResultsTable(bool show);
    void fadeBarSubview(double alpha);

    std::shared_ptr<ui::SearchBar> searchBar_;
    std::weak_ptr<ui::ViewController> contents_;
    std::shared_ptr<KXTableViewController> results_;
    std::shared_ptr<ui::TableViewDelegate> searchResultsDelegate_;
    std::shared_ptr<ui::TableView> resultsTable_;
    core::ScopedTimer pauseTimer_;
    bool pausesBeforeSearching_ = false;
    bool active_ = false;
};
