// The model-driven screen of a table: it shows a table data source in the
// table it is given and keeps the table in step with the data source's
// model (KXModelViewController's four states).
//
// The model is the data source's model (the data source itself when it has
// none). While the model is shown the table reads from the data source; an
// empty list or a failed load puts a KXErrorView over the table with what the
// data source says for that state, and the table is emptied beneath it.
// The search display controller uses it as its results controller; it then
// works on the results table the display controller hands it.
//
// Main thread only.
#pragma once

#include <memory>

#include "toolkit/navigation/KXModelViewController.h"

namespace ui {
class TableView;
}
class KXErrorView;
class KXTableViewDataSource;

class KXTableViewController : public KXModelViewController {
public:
    KXTableViewController();
    ~KXTableViewController() override;

    const std::shared_ptr<KXTableViewDataSource>& dataSource() const { return dataSource_; }
    // A new data source: its model becomes the controller's model.
    void setDataSource(std::shared_ptr<KXTableViewDataSource> dataSource);

    const std::shared_ptr<ui::TableView>& tableView() const { return tableView_; }
    // The table to work on, or none; an error or empty view on the old table
    // goes with it.
    virtual void setTableView(std::shared_ptr<ui::TableView> tableView);

    // The view over the table for a failed load or an empty list (null when
    // none is shown).
    const std::shared_ptr<KXErrorView>& errorView() const { return errorView_; }
    const std::shared_ptr<KXErrorView>& emptyView() const { return emptyView_; }

    // ---- KXModelViewController ----
    // The data source's model.
    void createModel() override;
    // The data source has a row to show.
    bool canShowModel() override;
    // The data source rebuilds its items for the table.
    void didLoadModel(bool firstTime) override;
    // The table reads from the data source (or stops reading) and reloads.
    void showModel(bool show) override;
    void showEmpty(bool show) override;
    void showError(bool show) override;

private:
    // Puts the view over the table (on its background colour) when it has a
    // title, subtitle or image; then the table is emptied.
    void installOverTable(std::shared_ptr<KXErrorView>& slot, std::shared_ptr<KXErrorView> view);
    void removeFromTable(std::shared_ptr<KXErrorView>& slot);

    std::shared_ptr<KXTableViewDataSource> dataSource_;
    std::shared_ptr<ui::TableView> tableView_;
    std::shared_ptr<KXErrorView> errorView_;
    std::shared_ptr<KXErrorView> emptyView_;
};
