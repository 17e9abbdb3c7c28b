/*
 * Builds the rows of the sub-category table ahead of time and hands them out by index. The
 * constructor fixes the records, and loadView creates the table. Each appearance then rebuilds the
 * cells for the table's current width, and the row count is taken from those built cells, not from
 * the records.
 */
#include "directory/ZBNestedCategoryController.h"

#include "directory/DirectoryRows.h"
#include "shell/ScreenStyles.h"
#include "shell/ZBTableView.h"

namespace directory {

// Records that are not an array become an empty one, so the table then simply has no rows.
ZBNestedCategoryController::ZBNestedCategoryController(const core::Value& records)
    : CategoryListScreen("ZBNestedCategoryController", std::string(), kNestedCategoryTableTag, 1),
      nestedCategoryArray_(records.isArray() ? records : core::Value::array()) {}

void ZBNestedCategoryController::loadView() {
    ListScreenFrame::loadView();
    view()->setBackgroundColor(shell::listChromeStyle().background);
    addCategoryTable();
}

void ZBNestedCategoryController::viewWillAppear(bool) {
    tintNavigationBar(*this);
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

std::shared_ptr<ui::TableViewCell> ZBNestedCategoryController::categoryCell(ui::TableView&, int row) {
    if (row >= 0 && size_t(row) < nestedCategoryTableCell_.size()) return nestedCategoryTableCell_[size_t(row)];
    return std::make_shared<ui::TableViewCell>();
}

}  // namespace directory
