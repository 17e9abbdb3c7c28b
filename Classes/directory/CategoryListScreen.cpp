#include "directory/CategoryListScreen.h"

#include "directory/DirectoryRows.h"

namespace directory {

CategoryListScreen::CategoryListScreen(std::string className, std::string title, int tableTag, int entranceType)
    : lists::ListScreenFrame(std::move(className), std::move(title)), tableTag_(tableTag), entranceType_(entranceType) {}

CategoryListScreen::~CategoryListScreen() { detachTables({table_.get()}); }

void CategoryListScreen::addCategoryTable() { table_ = addListTable(tableTag_, false); }

std::vector<shell::ZBTableView*> CategoryListScreen::frameTables() const { return {table_.get()}; }

void CategoryListScreen::reloadShownTable() {
    if (table_) table_->reloadData();
}

void CategoryListScreen::layoutForOrientation() {
    if (table_) layoutListTable(*table_, nullptr, nullptr);
}

std::shared_ptr<ui::TableViewCell> CategoryListScreen::categoryCell(ui::TableView& tableView, int row) {
    return makeCategoryCell(&tableView, categoryRecords()[size_t(row)], tableView.bounds().width());
}

int CategoryListScreen::tableViewNumberOfRowsInSection(ui::TableView& tableView, int) {
    if (tableView.tag() != tableTag_) return 0;
    const int rows = categoryRowCount();
    styleDirectoryTable(tableView, rows);
    return rows;
}

std::shared_ptr<ui::TableViewCell> CategoryListScreen::tableViewCellForRowAtIndexPath(ui::TableView& tableView,
                                                                                      const ui::IndexPath& indexPath) {
    return categoryCell(tableView, indexPath.row);
}

double CategoryListScreen::tableViewHeightForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) {
    return kCategoryRowHeight;
}

double CategoryListScreen::tableViewHeightForHeaderInSection(ui::TableView&, int) {
    return kDirectoryHeaderHeight;
}

std::shared_ptr<ui::View> CategoryListScreen::tableViewViewForHeaderInSection(ui::TableView& tableView, int) {
    return makeForumsCountHeader(tableView.bounds().width(), forumsCount());
}

void CategoryListScreen::tableViewDidSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) {
    if (tableView.tag() != tableTag_) return;
    const core::Value& records = categoryRecords();
    if (indexPath.row < 0 || size_t(indexPath.row) >= records.size()) return;
    openCategory(*this, records[size_t(indexPath.row)], entranceType_);
}

}  // namespace directory
