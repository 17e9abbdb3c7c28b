// The screens of a tab bar controller's More list: the list of the tabs that
// do not fit on the bar (the root of the More navigation controller), and the
// Edit screen where the user reorders the tabs.
//
// The list shows each tab's image, title and badge, with a disclosure
// chevron; a tap opens the tab inside the More navigation controller. Its
// right bar button is "Edit" while some tabs may be rearranged.
//
// The Edit screen ("Configure", with a Done button) lists every tab in two
// groups — those on the bar and those in the More list — in editing mode:
// dragging a tab's grip moves it; the bar keeps its number of tabs, so a tab
// moved onto the bar pushes the bar's last one into the More list and the
// other way round. Tabs that are not customisable do not move. Done applies
// the new order and tells the tab bar controller's delegate.
#pragma once

#include <memory>
#include <vector>

#include "ui/TableView.h"
#include "ui/ViewController.h"

namespace ui {

class TabBarController;

class MoreListController : public ViewController, public TableViewDataSource, public TableViewDelegate {
public:
    explicit MoreListController(TabBarController* tabs);
    ~MoreListController() override;

    TableView& tableView();
    // The tabs listed (those past the bar).
    std::vector<ViewControllerPtr> listedControllers() const;
    // The tabs or their items changed.
    void reload();

    // ---- ViewController ----
    void loadView() override;
    void viewWillAppear(bool animated) override;

    // ---- table ----
    int tableViewNumberOfRowsInSection(TableView& tableView, int section) override;
    std::shared_ptr<TableViewCell> tableViewCellForRowAtIndexPath(TableView& tableView,
                                                                   const IndexPath& indexPath) override;
    void tableViewDidSelectRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) override;

private:
    friend class TabBarController;
    void updateEditButton();

    TabBarController* tabs_;  // cleared by the tab bar controller when it goes
    std::shared_ptr<TableView> table_;
};

class TabCustomizeController : public ViewController, public TableViewDataSource, public TableViewDelegate {
public:
    TabCustomizeController(TabBarController* tabs, std::vector<ViewControllerPtr> order, int barCount);
    ~TabCustomizeController() override;

    TableView& tableView();
    // The order as the user arranged it so far.
    std::vector<ViewControllerPtr> order() const;
    // Applies the order and closes the screen (the Done button).
    void done();

    void loadView() override;

    int numberOfSectionsInTableView(TableView& tableView) override { return 2; }
    int tableViewNumberOfRowsInSection(TableView& tableView, int section) override;
    std::shared_ptr<TableViewCell> tableViewCellForRowAtIndexPath(TableView& tableView,
                                                                   const IndexPath& indexPath) override;
    std::optional<std::string> tableViewTitleForHeaderInSection(TableView& tableView, int section) override;
    bool tableViewCanEditRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) override;
    bool tableViewCanMoveRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) override;
    void tableViewMoveRowAtIndexPathToIndexPath(TableView& tableView, const IndexPath& from,
                                                const IndexPath& to) override;
    TableViewCellEditingStyle tableViewEditingStyleForRowAtIndexPath(TableView& tableView,
                                                                     const IndexPath& indexPath) override;
    bool tableViewShouldIndentWhileEditingRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) override {
        return false;
    }

private:
    friend class TabBarController;
    ViewControllerPtr at(const IndexPath& path) const;

    TabBarController* tabs_;  // cleared by the tab bar controller when it goes
    std::vector<ViewControllerPtr> bar_;
    std::vector<ViewControllerPtr> more_;
    int barCount_;
    std::shared_ptr<TableView> table_;
};

}  // namespace ui
