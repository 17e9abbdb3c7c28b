/*
 * Runs a search bar over a contents controller's view and lays a table of results beneath the bar.
 * The bar's delegate calls drive everything: editing or typing makes the search active, and
 * cancelling ends it. Text goes to the data source of results_, at once or after a pause, while
 * the table shows whenever the text isn't empty. Hiding the table also cancels loading, clears the
 * search and detaches the table from results_, so leaving the active state goes through the same
 * reset.
 */
#include "toolkit/navigation/KXSearchDisplayController.h"

#include <algorithm>

#include "toolkit/navigation/KXTableViewDataSource.h"
#include "ui/BarButtonItem.h"
#include "ui/NavigationBar.h"

namespace kxsearchdisplay {
constexpr double kFadeSeconds = 0.2;
}  // namespace kxsearchdisplay

// Registering as the bar's delegate has to wait until a shared_ptr owns the controller; the
// constructor has none to hand over.
std::shared_ptr<KXSearchDisplayController> KXSearchDisplayController::make(
    std::shared_ptr<ui::SearchBar> searchBar, std::weak_ptr<ui::ViewController> contentsController) {
    std::shared_ptr<KXSearchDisplayController> controller(
        new KXSearchDisplayController(std::move(searchBar), std::move(contentsController)));
    if (controller->searchBar_) controller->searchBar_->setDelegate(controller);
    return controller;
}

KXSearchDisplayController::KXSearchDisplayController(std::shared_ptr<ui::SearchBar> searchBar,
                                                     std::weak_ptr<ui::ViewController> contentsController)
    : searchBar_(std::move(searchBar)), contents_(std::move(contentsController)) {}

KXSearchDisplayController::~KXSearchDisplayController() {
    // The timer's callback holds a raw this, so it must not outlive the controller.
    pauseTimer_.cancel();
    if (resultsTable_) resultsTable_->removeFromSuperview();
}

// The table is made on first use, so the delegate is kept here as well and handed over when
// searchResultsTableView() creates it.
void KXSearchDisplayController::setSearchResultsDelegate(std::shared_ptr<ui::TableViewDelegate> delegate) {
    searchResultsDelegate_ = std::move(delegate);
    if (resultsTable_) resultsTable_->setDelegate(searchResultsDelegate_);
}

const std::shared_ptr<ui::TableView>& KXSearchDisplayController::searchResultsTableView() {
    if (!resultsTable_) {
        // Starts with an empty frame; showResultsTable() sizes it each time it goes on screen.
        resultsTable_ = ui::View::make<ui::TableView>(ui::Rect(), ui::TableViewStyle::Plain);
        resultsTable_->setDelegate(searchResultsDelegate_);
    }
    return resultsTable_;
}

// ------------------------------------------------------------------ searching

void KXSearchDisplayController::search(const std::string& text) {
    if (!results_) return;
    if (auto dataSource = results_->dataSource()) dataSource->search(text);
}

void KXSearchDisplayController::restartPauseTimer() {
    // The callback carries no text: searchAfterPause() reads the bar when the wait ends, so the
    // search uses what stands there by then.
    pauseTimer_ = core::MainQueue::shared().after(kPauseSeconds, [this] { searchAfterPause(); }, this);
}

void KXSearchDisplayController::searchAfterPause() {
    pauseTimer_.cancel();
    search(searchBar_ ? searchBar_->text() : std::string());
}

void KXSearchDisplayController::searchScopeDidChange() {
    // The text may be unchanged when the scope changes, so the model is invalidated before the
    // same words are searched again.
    if (results_) results_->invalidateModel();
    search(searchBar_ ? searchBar_->text() : std::string());
}

void KXSearchDisplayController::resetResults() {
    if (!results_) return;
    KXModelPtr model = results_->model();
    // A running load is stopped before the empty search replaces its query.
    if (model && model->isLoading()) model->cancel();
    if (auto dataSource = results_->dataSource()) dataSource->search({});
    // Counterpart of the appearing transition in showResultsTable(); it runs while the table is
    // still attached.
    results_->beginAppearanceTransition(false, false);
    results_->endAppearanceTransition();
    results_->setTableView(nullptr);
}

// ------------------------------------------------------------------ the bar

void KXSearchDisplayController::fadeBarSubview(double alpha) {
    if (!searchBar_) return;
    ui::View* faded = searchBar_->viewWithTag(kFadingSubviewTag);
    // The lookup may yield the bar itself, which must not fade as a whole.
    if (!faded || faded == searchBar_.get()) return;
    std::weak_ptr<ui::View> weak = faded->weak_from_this();
    ui::View::animate(kxsearchdisplay::kFadeSeconds, [weak, alpha] {
        if (auto v = weak.lock()) v->setAlpha(alpha);
    });
}

void KXSearchDisplayController::setActive(bool active) {
    // Both the start of editing and a text change may ask for activation; the repeat ends here.
    if (active == active_) return;
    active_ = active;
    auto contents = contents_.lock();
    ui::BarButtonItemPtr right = contents ? contents->navigationItem().rightBarButtonItem() : nullptr;
    if (active) {
        if (right) right->setEnabled(false);
        fadeBarSubview(0);
        if (searchBar_) searchBar_->setShowsCancelButton(true, true);
        if (results_) results_->updateView();
        // A bar that already holds text shows its table without waiting for typing.
        if (searchBar_ && !searchBar_->text().empty()) showResultsTable(true);
    } else {
        if (right) right->setEnabled(true);
        fadeBarSubview(1);
        // Otherwise a pending search would still run after the bar has been cleared.
        pauseTimer_.cancel();
        if (searchBar_) {
            searchBar_->setShowsCancelButton(false, true);
            searchBar_->setText({});
            (void)searchBar_->resignFirstResponder();
        }
        // Hiding the table resets the results; without one shown they are reset here.
        if (isShowingSearchResults()) {
            showResultsTable(false);
        } else {
            resetResults();
        }
    }
}

void KXSearchDisplayController::showResultsTable(bool show) {
    auto contents = contents_.lock();
    if (show) {
        if (isShowingSearchResults() || !contents || !searchBar_) return;
        ui::TableView& table = *searchResultsTableView();
        ui::View& host = *contents->view();
        const ui::Rect bar = searchBar_->superview() ? searchBar_->convertRectTo(searchBar_->bounds(), &host)
                                                     : searchBar_->frame();
        // The table fills the host below the bar. With a 320 by 480 host and a bar ending at y
        // 108, it gets y 108 and height 372; a bar ending below the host gives height 0, not a
        // negative one.
        table.setFrame(ui::Rect(0, bar.maxY(), host.width(), std::max(0.0, host.height() - bar.maxY())));
        if (results_) table.setDataSource(results_->dataSource());
        host.addSubview(resultsTable_);
        if (results_) {
            results_->setTableView(resultsTable_);
            // Appearing, its view state follows each later model notice.
            results_->beginAppearanceTransition(true, false);
            results_->endAppearanceTransition();
        }
        // Reloads last, once the frame, data source and results_ are in place.
        table.reloadData();
    } else {
        if (!isShowingSearchResults()) return;
        resetResults();
        resultsTable_->removeFromSuperview();
    }
}

void KXSearchDisplayController::searchBarTextDidBeginEditing(ui::SearchBar&) { setActive(true); }

void KXSearchDisplayController::searchBarTextDidChange(ui::SearchBar&, const std::string& text) {
    if (!active_) setActive(true);
    if (pausesBeforeSearching_) {
        restartPauseTimer();
    } else {
        search(text);
    }
    // Doesn't wait for the pause: the first character brings up the table at once, and emptying
    // the bar hides it and resets the results.
    showResultsTable(!text.empty());
}

void KXSearchDisplayController::searchBarCancelButtonClicked(ui::SearchBar&) { setActive(false); }
