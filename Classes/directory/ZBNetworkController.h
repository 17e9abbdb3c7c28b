// The directory's top-level category tree: the root screen of the start
// screen's first tab. It loads the whole tree in one request on a worker,
// keeps the answer in the settings store for the run (shown at once the next
// time, and fetched again only after the force-refresh mark goes), and opens
// a category's sub-categories or its forum list. A list screen of the one
// list frame: its loading label and table reload go through the screen-local
// notices, its table takes no touches while the tree loads, and it lays out
// again when the orientation changes.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/Value.h"
#include "lists/ListScreenFrame.h"
#include "shell/ZBTableView.h"
#include "shell/AutoRefresh.h"
#include "lists/ListLoader.h"
#include "ui/TableView.h"

namespace directory {

inline constexpr int kCategoryTableTag = 9103;
inline constexpr const char* kForumCategoryKey = "VTRD_forumCategory";

class ZBNetworkController : public lists::ListScreenFrame, public shell::RefreshableScreen {
public:
    ZBNetworkController();
    ~ZBNetworkController() override;

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;

    // Clears the loaded flag, shows "Loading..." and loads the tree again.
    void refreshContent() override;
    void resetLoadedFlags() override { categories_.setLoaded(false); }
    // Starts a load on a worker unless the list is loaded or a load runs.
    void getCategoryInAnotherThread();

    const core::Value& categories() const { return categories_.records(); }
    int64_t totalForumsNumber() const { return totalForumsNumber_; }
    bool isBrowseLoaded() const { return categories_.isLoaded(); }
    bool isLoading() const { return categories_.isLoading(); }
    ui::TableView* table() const { return table_.get(); }

    // ---- table ----
    int tableViewNumberOfRowsInSection(ui::TableView& tableView, int section) override;
    std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView& tableView,
                                                                      const ui::IndexPath& indexPath) override;
    double tableViewHeightForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    double tableViewHeightForHeaderInSection(ui::TableView& tableView, int section) override;
    std::shared_ptr<ui::View> tableViewViewForHeaderInSection(ui::TableView& tableView, int section) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;

protected:
    void reloadShownTable() override;
    std::vector<shell::ZBTableView*> frameTables() const override;
    void layoutForOrientation() override;

private:
    void categoryLoaded(const core::Value& answer);

    // The directory's categories and where their loading stands.
    lists::ListLoader categories_;
    std::shared_ptr<shell::ZBTableView> table_;
    int64_t totalForumsNumber_ = 0;
};

}  // namespace directory
