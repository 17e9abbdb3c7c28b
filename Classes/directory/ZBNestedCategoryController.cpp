#include "directory/ZBNestedCategoryController.h"

#include "directory/DirectoryRows.h"
#include "services/ShellState.h"
#include "shell/Screens.h"
#include "shell/ScreenStyles.h"
#include "shell/ZBTableView.h"
#include "ui/NavigationBar.h"
#include "ui/NavigationController.h"

namespace directory {

ZBNestedCategoryController::ZBNestedCategoryController(const core::Value& records)
    : lists::ListScreenFrame("ZBNestedCategoryController", std::string()),
      nestedCategoryArray_(records.isArray() ? records : core::Value::array()) {}

ZBNestedCategoryController::~ZBNestedCategoryController() { detachTables({table_.get()}); }

void ZBNestedCategoryController::loadView() {
    ListScreenFrame::loadView();
    view()->setBackgroundColor(shell::listChromeStyle().background);
    table_ = addListTable(kNestedCategoryTableTag, false);
}

std::vector<shell::ZBTableView*> ZBNestedCategoryController::frameTables() const { return {table_.get()}; }

void ZBNestedCategoryController::reloadShownTable() {
    if (table_) table_->reloadData();
}

void ZBNestedCategoryController::layoutForOrientation() {
    if (table_) layoutListTable(*table_, nullptr, nullptr);
}

void ZBNestedCategoryController::viewWillAppear(bool animated) {
    (void)animated;
    const shell::ListChromeStyle chrome = shell::listChromeStyle();
    if (ui::NavigationController* nav = navigationController())
        nav->navigationBar().setTintColor(chrome.navBar);
    UpdateLandScapeMode();
    prepareTableCells();
}

void ZBNestedCategoryController::prepareTableCells() {
    if (!table_) return;
    nestedCategoryTableCell_.clear();
    const double width = table_->bounds().width();
    for (const auto& record : nestedCategoryArray_.items()) {
        nestedCategoryTableCell_.push_back(makeCategoryCell(nullptr, record, width));
    }
    table_->reloadData();
}

int ZBNestedCategoryController::tableViewNumberOfRowsInSection(ui::TableView& tableView, int section) {
    (void)section;
    if (tableView.tag() != kNestedCategoryTableTag) return 0;
    const int rows = int(nestedCategoryTableCell_.size());
    styleDirectoryTable(tableView, rows);
    return rows;
}

std::shared_ptr<ui::TableViewCell> ZBNestedCategoryController::tableViewCellForRowAtIndexPath(
    ui::TableView& tableView, const ui::IndexPath& indexPath) {
    (void)tableView;
    if (indexPath.row >= 0 && size_t(indexPath.row) < nestedCategoryTableCell_.size())
        return nestedCategoryTableCell_[size_t(indexPath.row)];
    return std::make_shared<ui::TableViewCell>();
}

double ZBNestedCategoryController::tableViewHeightForRowAtIndexPath(ui::TableView& tableView,
                                                                    const ui::IndexPath& indexPath) {
    (void)tableView;
    (void)indexPath;
    return kCategoryRowHeight;
}

double ZBNestedCategoryController::tableViewHeightForHeaderInSection(ui::TableView& tableView, int section) {
    (void)tableView;
    (void)section;
    return kDirectoryHeaderHeight;
}

std::shared_ptr<ui::View> ZBNestedCategoryController::tableViewViewForHeaderInSection(ui::TableView& tableView,
                                                                                      int section) {
    (void)section;
    return makeForumsCountHeader(tableView.bounds().width(), publicForumsNumber_);
}

void ZBNestedCategoryController::tableViewDidSelectRowAtIndexPath(ui::TableView& tableView,
                                                                  const ui::IndexPath& indexPath) {
    (void)tableView;
    if (indexPath.row < 0 || size_t(indexPath.row) >= nestedCategoryArray_.size()) return;
    openCategory(*this, nestedCategoryArray_[size_t(indexPath.row)], 1);
}

}  // namespace directory
