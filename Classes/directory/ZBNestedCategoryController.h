// A category's sub-categories: the whole tree came with the top level's
// answer, so this screen loads nothing; it opens itself again for a deeper
// level, or the forum list of a category without sub-categories. On the
// list frame for its layout: turned sideways it lays out again.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/Value.h"
#include "lists/ListScreenFrame.h"
#include "shell/ZBTableView.h"
#include "ui/TableView.h"

namespace directory {

inline constexpr int kNestedCategoryTableTag = 1001;

class ZBNestedCategoryController : public lists::ListScreenFrame {
public:
    // The child records of the chosen category (copied).
    explicit ZBNestedCategoryController(const core::Value& records);
    ~ZBNestedCategoryController() override;

    void setPublicForumsNumber(int64_t count) { publicForumsNumber_ = count; }
    int64_t publicForumsNumber() const { return publicForumsNumber_; }
    const core::Value& records() const { return nestedCategoryArray_; }
    ui::TableView* table() const { return table_.get(); }

    void loadView() override;
    void viewWillAppear(bool animated) override;
    // Builds one row per record for the current width and reloads the table.
    void prepareTableCells();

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
    // The table's frame; its rows keep their width until the screen shows again.
    void layoutForOrientation() override;

private:
    core::Value nestedCategoryArray_;
    std::vector<std::shared_ptr<ui::TableViewCell>> nestedCategoryTableCell_;
    std::shared_ptr<shell::ZBTableView> table_;
    int64_t publicForumsNumber_ = 0;
};

}  // namespace directory
