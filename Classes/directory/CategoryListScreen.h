// The frame both category screens stand on: one table of category rows under
// a section header with the forum count, where a tap opens the chosen
// category (its sub-categories or its forum list). A screen supplies the
// records, the count shown in the header and how a row's cell is made; the
// table, its layout on the list frame and the table answers live here.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/Value.h"
#include "lists/ListScreenFrame.h"
#include "shell/ZBTableView.h"
#include "ui/TableView.h"

namespace directory {

class CategoryListScreen : public lists::ListScreenFrame {
public:
    ~CategoryListScreen() override;

    ui::TableView* table() const { return table_.get(); }

protected:
    // `entranceType` is what a chosen category's next screen is opened with
    // (0 from the top level, 1 from a nested level).
    CategoryListScreen(std::string className, std::string title, int tableTag, int entranceType);

    // Adds the category table (loadView, after the frame's own view).
    void addCategoryTable();

    void reloadShownTable() override;

    // The one list: a section of category rows; it neither pulls nor pages.
    int sectionCount(ListTab&) override { return 1; }
    int rowCount(ListTab& list, int section) override;
    std::shared_ptr<ui::TableViewCell> rowAt(ListTab& list, const ui::IndexPath& indexPath) override;
    std::shared_ptr<ui::View> headerView(ListTab& list, int section) override;
    void rowTapped(ListTab& list, const ui::IndexPath& indexPath) override;
    bool pullsNow(ListTab&) override { return false; }

    // The category records the rows show, in order.
    virtual const core::Value& categoryRecords() const = 0;
    // The forum count the section header shows.
    virtual int64_t forumsCount() const = 0;
    // How many rows the table shows (by default one per record).
    virtual int categoryRowCount() const { return int(categoryRecords().size()); }
    // The cell of a row (by default made for the record at the table's width).
    virtual std::shared_ptr<ui::TableViewCell> categoryCell(ui::TableView& tableView, int row);

    std::shared_ptr<shell::ZBTableView> table_;

private:
    ListTab& categories_;
    int tableTag_;
    int entranceType_;
};

}  // namespace directory
