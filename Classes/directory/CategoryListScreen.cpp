/*
 * Answers the list frame's questions about one table of category records and pushes the next
 * screen when a row is tapped. The constructor makes the list entry without a table, and
 * addCategoryTable fills it in. That call must come before the row, cell and header answers run,
 * because they dereference the list's table.
 */
#include "directory/CategoryListScreen.h"

#include "directory/DirectoryRows.h"

namespace directory {

CategoryListScreen::CategoryListScreen(std::string className, std::string title, int tableTag, int entranceType)
    : lists::ListScreenFrame(std::move(className), std::move(title)),
      categories_(addTab(0, {kCategoryRowHeight, kDirectoryHeaderHeight})),
      tableTag_(tableTag),
      entranceType_(entranceType) {}

CategoryListScreen::~CategoryListScreen() { detachTables({table_.get()}); }

void CategoryListScreen::addCategoryTable() {
    table_ = addListTable(tableTag_, false);
    categories_.table = table_;
}

void CategoryListScreen::reloadShownTable() {
    if (table_) table_->reloadData();
}

std::shared_ptr<ui::TableViewCell> CategoryListScreen::categoryCell(ui::TableView& tableView, int row) {
    return makeCategoryCell(&tableView, categoryRecords()[size_t(row)], tableView.bounds().width());
}

int CategoryListScreen::rowCount(ListTab& list, int) {
    // Separators are set along with the count, so they follow the records each time the table asks
    // for its rows.
    const int rows = categoryRowCount();
    styleDirectoryTable(*list.table, rows);
    return rows;
}

std::shared_ptr<ui::TableViewCell> CategoryListScreen::rowAt(ListTab& list, const ui::IndexPath& indexPath) {
    return categoryCell(*list.table, indexPath.row);
}

std::shared_ptr<ui::View> CategoryListScreen::headerView(ListTab& list, int) {
    return makeForumsCountHeader(list.table->bounds().width(), forumsCount());
}

void CategoryListScreen::rowTapped(ListTab&, const ui::IndexPath& indexPath) {
    const core::Value& records = categoryRecords();
    // categoryRowCount can be overridden, so the tap is checked against the records themselves:
    // with 3 records, row 3 is ignored.
    if (indexPath.row < 0 || size_t(indexPath.row) >= records.size()) return;
    openCategory(*this, records[size_t(indexPath.row)], entranceType_);
}

}  // namespace directory
