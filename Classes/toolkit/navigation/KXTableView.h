// The toolkit's table view and the base of its cells.
//
// KXTableView is the platform table with three additions: a styled-text
// label inside one of its rows registers itself as the table's highlighted
// label when its link is pressed, and the table fires that link when the
// touch ends (and refuses row selection meanwhile); the highlight ends when
// the link fires, when the table reloads, when another label takes over,
// when the label drops it (after its long press fired), or when the touch
// is cancelled otherwise; and with scrolling turned off the table ignores
// content offsets.
//
// KXTableViewCell is the base of every cell the toolkit's data sources make:
// it is handed the object of its row (the base keeps none) and its class
// answers a row height for an object. KXTableCellClass stands for a cell
// class: its name (the reuse identifier), how to make one, and its row
// height for an object.
//
// Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "toolkit/navigation/KXObject.h"
#include "toolkit/style/KXStyledTextLabel.h"
#include "ui/TableView.h"
#include "ui/TableViewCell.h"

class KXTableView : public ui::TableView, public KXStyledTextLabelContainer {
public:
    explicit KXTableView(const gfx::Rect& frame = {}, ui::TableViewStyle style = ui::TableViewStyle::Plain);
    ~KXTableView() override;

    // The label whose link is pressed now (held); null when none.
    const std::shared_ptr<KXStyledTextLabel>& highlightedLabel() const { return highlightedLabel_; }
    // A different label: the current one drops its highlighted node and the
    // new one is held in its place.
    void setHighlightedLabel(KXStyledTextLabel* label) override;

    // ---- TableView ----
    void reloadData() override;
    // Ignored while a label is highlighted.
    void selectRowAtIndexPath(const ui::IndexPath& path, bool animated, ui::TableViewScrollPosition position) override;
    // Ignored while scrolling is turned off.
    void setContentOffset(gfx::Point offset) override;
    // While a label is highlighted a touch selects no row; its end fires the
    // label's element and ends the highlight.
    void touchesBegan(const ui::TouchList& touches, const ui::Event& event) override;
    void touchesEnded(const ui::TouchList& touches, const ui::Event& event) override;
    void touchesCancelled(const ui::TouchList& touches, const ui::Event& event) override;

private:
    std::shared_ptr<KXStyledTextLabel> highlightedLabel_;
    bool droppingLabel_ = false;
};

class KXTableViewCell;

struct KXTableCellClass {
    using Maker = std::function<std::shared_ptr<KXTableViewCell>(ui::TableViewCellStyle, const std::string&)>;
    using RowHeight = std::function<double(ui::TableView&, const KXObject&)>;
    std::string name;
    Maker make;
    RowHeight rowHeightForObject;

    bool operator==(const KXTableCellClass& o) const { return name == o.name; }
    bool operator!=(const KXTableCellClass& o) const { return name != o.name; }
};

// The class record of a cell class (it has kClassName and a static rowHeightForObject).
template <class Cell>
const KXTableCellClass& KXCellClassOf() {
    static const KXTableCellClass record{
        Cell::kClassName,
        [](ui::TableViewCellStyle style, const std::string& identifier) -> std::shared_ptr<KXTableViewCell> {
            return std::make_shared<Cell>(style, identifier);
        },
        [](ui::TableView& tableView, const KXObject& object) { return Cell::rowHeightForObject(tableView, object); }};
    return record;
}

class KXTableViewCell : public ui::TableViewCell {
public:
    static constexpr const char* kClassName = "KXTableViewCell";

    explicit KXTableViewCell(ui::TableViewCellStyle style = ui::TableViewCellStyle::Default,
                             std::string reuseIdentifier = {});
    ~KXTableViewCell() override;

    // 44 points for any object.
    static double rowHeightForObject(ui::TableView& tableView, const KXObject& object) { return 44; }

    // The object shown (the base keeps none and answers nothing).
    virtual KXObject object() const { return {}; }
    virtual void setObject(const KXObject& object) {}

    // Sets the object to nothing, then the platform's preparation.
    void prepareForReuse() override;
    std::string describe() const override;
};

namespace UITableViewKXCategory {

// 10 for a grouped table, 0 for a plain one.
double tableCellMargin(const ui::TableView& tableView);
// Content offset (0, 0).
void scrollToTop(ui::TableView& tableView, bool animated);
// When there is a section and section 0 has rows: its last row at the bottom.
void scrollToBottom(ui::TableView& tableView, bool animated);
// When section 0 has rows: row 0 at the top, not animated.
void scrollToFirstRow(ui::TableView& tableView);
// When the last section has rows: its last row at the bottom, not animated.
void scrollToLastRow(ui::TableView& tableView);
// The row of the cell that holds the window's first responder, scrolled to
// the middle (animated); nothing when any step finds nothing.
void scrollFirstResponderIntoView(ui::TableView& tableView);
// Acts as a user's tap on the row: reloads when no cell shows there, asks
// the delegate's willSelect, selects the row (scrolling it to the top) and
// tells the delegate's didSelect.
void touchRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& path, bool animated);

}  // namespace UITableViewKXCategory
