#include "directory/ZBNestedCategoryController.h"

#include "directory/DirectoryRows.h"
#include "services/ShellState.h"
#include "shell/Screens.h"
#include "shell/ScreenStyles.h"
#include "ui/NavigationBar.h"
#include "ui/NavigationController.h"

namespace directory {

ZBNestedCategoryController::ZBNestedCategoryController(const core::Value& records)
    : nestedCategoryArray_(records.isArray() ? records : core::Value::array()) {}

ZBNestedCategoryController::~ZBNestedCategoryController() = default;

void ZBNestedCategoryController::loadView() {
    const shell::ListChromeStyle chrome = shell::listChromeStyle();
    const ui::Rect frame(0, 0, ShellState::screenWidth(), ShellState::screenHeight() - 113);
    auto container = std::make_shared<shell::ScreenView>(frame, "ZBNestedCategoryController");
    container->setAutoresizingMask(ui::FlexibleSize);
    container->setBackgroundColor(chrome.background);
    table_ = std::make_shared<ui::TableView>(frame, ui::TableViewStyle::Plain);
    table_->setTag(kNestedCategoryTableTag);
    table_->setAutoresizingMask(ui::FlexibleSize);
    table_->setBackgroundColor(chrome.background);
    auto self = std::static_pointer_cast<ZBNestedCategoryController>(shared_from_this());
    table_->setDataSource(std::weak_ptr<ui::TableViewDataSource>(self));
    table_->setDelegate(std::weak_ptr<ui::TableViewDelegate>(self));
    container->addSubview(table_);
    setView(container);
}

void ZBNestedCategoryController::viewWillAppear(bool animated) {
    (void)animated;
    const shell::ListChromeStyle chrome = shell::listChromeStyle();
    if (ui::NavigationController* nav = navigationController())
        nav->navigationBar().setTintColor(chrome.navBar);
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
