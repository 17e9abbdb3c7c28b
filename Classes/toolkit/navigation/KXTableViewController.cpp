/*
 * Moves a table between three displays: the data source's rows, a KXErrorView for an empty list
 * and a KXErrorView for a failed load. The controller's model comes from the data source, and
 * canShowModel counts that source's rows to tell whether there is a list to show. Showing the
 * model attaches the source to the table, while installOverTable detaches it, so a table under an
 * overlay has no rows of its own. Each overlay sits in its own slot and leaves both the table and
 * the slot through removeFromTable.
 */
#include "toolkit/navigation/KXTableViewController.h"

#include "toolkit/navigation/KXTableViewDataSource.h"
#include "toolkit/style/KXErrorView.h"
#include "ui/TableView.h"

KXTableViewController::KXTableViewController() = default;

// The table is shared and can outlive the controller, so the overlays are taken off it here;
// otherwise it would keep them as subviews.
KXTableViewController::~KXTableViewController() {
    removeFromTable(errorView_);
    removeFromTable(emptyView_);
}

void KXTableViewController::setDataSource(std::shared_ptr<KXTableViewDataSource> dataSource) {
    if (dataSource == dataSource_) return;
    dataSource_ = std::move(dataSource);
    // Only a table that is showing the model is switched at once. Under an overlay the table's
    // source has been cleared, and showModel(true) attaches the new one.
    if (tableView_ && isShowingModel()) tableView_->setDataSource(dataSource_);
    // The next model asked for is the new data source's.
    invalidateModel();
}

void KXTableViewController::setTableView(std::shared_ptr<ui::TableView> tableView) {
    if (tableView == tableView_) return;
    // This has to come before tableView_ changes hands: the overlays are subviews of the old
    // table, and the slots must be empty for the new one.
    removeFromTable(errorView_);
    removeFromTable(emptyView_);
    tableView_ = std::move(tableView);
    if (tableView_ && isShowingModel()) {
        tableView_->setDataSource(dataSource_);
        tableView_->reloadData();
    }
}

void KXTableViewController::createModel() {
    if (dataSource_) setModel(dataSource_->model());
}

bool KXTableViewController::canShowModel() {
    if (!dataSource_) return false;
    // Rows can't be counted without a table to pass to the data source, so having a source is
    // enough here.
    if (!tableView_) return true;
    const int sections = dataSource_->numberOfSectionsInTableView(*tableView_);
    for (int s = 0; s < sections; ++s) {
        // One row anywhere will do: sections of 0, 0 and 3 rows answer true at the third, while no
        // sections, or only empty ones, answer false.
        if (dataSource_->tableViewNumberOfRowsInSection(*tableView_, s) > 0) return true;
    }
    return false;
}

void KXTableViewController::didLoadModel(bool) {
    if (dataSource_ && tableView_) dataSource_->tableViewDidLoadModel(*tableView_);
}

void KXTableViewController::showModel(bool show) {
    if (!tableView_) return;
    if (show) {
        tableView_->setDataSource(dataSource_);
    } else {
        tableView_->setDataSource({});
    }
    tableView_->reloadData();
}

void KXTableViewController::showEmpty(bool show) {
    if (!show) {
        removeFromTable(emptyView_);
        return;
    }
    if (!dataSource_) return;
    installOverTable(emptyView_, ui::View::make<KXErrorView>(dataSource_->titleForEmpty(),
                                                             dataSource_->subtitleForEmpty(),
                                                             dataSource_->imageForEmpty()));
}

void KXTableViewController::showError(bool show) {
    if (!show) {
        removeFromTable(errorView_);
        return;
    }
    // A model that loaded keeps its rows on screen: the error is not shown over them.
    if (!dataSource_ || !modelError() || model()->isLoaded()) return;
    const core::Error& error = *modelError();
    installOverTable(errorView_, ui::View::make<KXErrorView>(dataSource_->titleForError(error),
                                                             dataSource_->subtitleForError(error),
                                                             dataSource_->imageForError(error)));
}

void KXTableViewController::installOverTable(std::shared_ptr<KXErrorView>& slot, std::shared_ptr<KXErrorView> view) {
    // The previous overlay goes first, so the slot stays null when there is no table or the new
    // view has nothing to show.
    removeFromTable(slot);
    if (!tableView_) return;
    if (!view->title().empty() || !view->subtitle().empty() || view->image()) {
        view->setFrame(tableView_->bounds());
        view->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
        view->setBackgroundColor(tableView_->backgroundColor());
        tableView_->addSubview(view);
        // The move comes last because it leaves view null, and the lines above still use it.
        slot = std::move(view);
    }
    // The table is emptied even when no view was added, so a state without title, subtitle and
    // image shows a blank table and not old rows.
    tableView_->setDataSource({});
    tableView_->reloadData();
}

void KXTableViewController::removeFromTable(std::shared_ptr<KXErrorView>& slot) {
    if (!slot) return;
    slot->removeFromSuperview();
    slot.reset();
}
