// A category's sub-categories: the whole tree came with the top level's
// answer, so this screen loads nothing; it opens itself again for a deeper
// level, or the forum list of a category without sub-categories. On the
// list frame for its layout: turned sideways it lays out again.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/Value.h"
#include "directory/CategoryListScreen.h"
#include "ui/TableViewCell.h"

namespace directory {

inline constexpr int kNestedCategoryTableTag = 1001;

class ZBNestedCategoryController : public CategoryListScreen {
public:
    // The child records of the chosen category (copied).
    explicit ZBNestedCategoryController(const core::Value& records);

    void setPublicForumsNumber(int64_t count) { publicForumsNumber_ = count; }
    int64_t publicForumsNumber() const { return publicForumsNumber_; }
    const core::Value& records() const { return nestedCategoryArray_; }

    void loadView() override;
    void viewWillAppear(bool animated) override;
    // Builds one row per record for the current width and reloads the table;
    // the rows keep their width until the screen shows again.
    void prepareTableCells();

protected:
    const core::Value& categoryRecords() const override { return nestedCategoryArray_; }
    int64_t forumsCount() const override { return publicForumsNumber_; }
    int categoryRowCount() const override { return int(nestedCategoryTableCell_.size()); }
    std::shared_ptr<ui::TableViewCell> categoryCell(ui::TableView& tableView, int row) override;

private:
    core::Value nestedCategoryArray_;
    std::vector<std::shared_ptr<ui::TableViewCell>> nestedCategoryTableCell_;
    int64_t publicForumsNumber_ = 0;
};

}  // namespace directory
