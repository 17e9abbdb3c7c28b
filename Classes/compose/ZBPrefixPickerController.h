// The list from which a new topic's prefix is chosen. Every tap stores the
// choice at once under VTRS_selectedPrefixID / VTRS_selectedPrefixName of the
// current forum; Done stores the marked row (the first when none) and closes.
#pragma once

#include <memory>
#include <optional>

#include "core/Value.h"
#include "shell/Screens.h"
#include "ui/TableView.h"

namespace compose {

class ZBPrefixPickerController : public shell::NamedScreen,
                                 public ui::TableViewDataSource,
                                 public ui::TableViewDelegate {
public:
    // A list of {prefix_id, prefix_display_name} records.
    explicit ZBPrefixPickerController(core::Value prefixArray);
    ~ZBPrefixPickerController() override;

    ui::TableView* table() const { return table_.get(); }
    std::optional<int> markedRow() const { return marked_; }
    void dismissController();

    void loadView() override;
    int tableViewNumberOfRowsInSection(ui::TableView& tableView, int section) override;
    std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView& tableView,
                                                                      const ui::IndexPath& indexPath) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;

private:
    void store(int row) const;

    core::Value prefixArray_;
    std::shared_ptr<ui::TableView> table_;
    std::optional<int> marked_;
};

}  // namespace compose
