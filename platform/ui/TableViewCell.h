// A table row's view.
//
// A cell holds a content view (where custom subviews go) and, made on first
// use, a text label, a detail label (not in the default style) and an image
// view, laid out by the cell's style:
//   Default   bold 20-point text after the image;
//   Value1    bold 17-point text on the left, the detail in blue-grey on the right;
//   Value2    a blue 12-point caption right-aligned in a narrow column, then the
//             detail in bold 15 points;
//   Subtitle  bold 18-point text above a grey 14-point detail.
// On the right an accessory: a disclosure chevron, a detail disclosure button
// (a control with its own tap, which the table reports to its delegate), a
// check mark, or a custom view. Behind the content: the background view and,
// while highlighted or selected, the selected background (blue or grey for
// the selection styles; none shows nothing and keeps the labels as they are).
// While highlighted or selected, the labels and image views of the content
// view switch to their highlighted colours and images.
//
// In editing mode the cell shows, per its editing style, a red delete control
// or a green insert control on the left (the content indents by 32 points
// unless told not to) and, when its row can move, a reorder grip on the right
// in place of the accessory. A delete confirmation button appears on the
// right after a swipe, a right click or a tap on the delete control.
//
// Cells with a reuse identifier are handed back to the table's pool when they
// scroll away; prepareForReuse runs when the data source takes one again.
//
// A cell kept ahead for its row (one per row of a long list) may make its
// parts only when they are needed: with a parts maker, the content view's
// subviews, the background view and the built-in accessory are made when the
// cell enters a view tree (a table showing its row) or is looked into
// (contentView(), backgroundView(), the labels, layout, a dump), and let go
// again once the cell is out of every view tree and more such cells hold
// their parts than cellPartsBudget() keeps (PictureBudget.h; those that left a
// view tree longest ago go first). The maker makes them anew the next time,
// from what it holds: it must make the same views every time, so a change of
// what they show goes to what the maker reads (or a new maker). The cell's own state (selection, highlight, editing, accessory
// type, colours, its row) stays with the cell; a cell in a view tree never
// lets its parts go.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/LruBudget.h"
#include "ui/IndexPath.h"
#include "ui/View.h"

namespace ui {

class Label;
class ImageView;
class TableView;
class Control;

enum class TableViewCellStyle { Default = 0, Value1 = 1, Value2 = 2, Subtitle = 3 };
enum class TableViewCellAccessoryType { None = 0, DisclosureIndicator = 1, DetailDisclosureButton = 2, Checkmark = 3 };
enum class TableViewCellSelectionStyle { None = 0, Blue = 1, Gray = 2 };
enum class TableViewCellEditingStyle { None = 0, Delete = 1, Insert = 2 };
enum class TableViewCellSeparatorStyle { None = 0, SingleLine = 1, SingleLineEtched = 2 };

// Where a cell sits in a group of a grouped table (its background's shape).
enum class TableViewCellGroupPosition { None, Top, Middle, Bottom, Single };

class TableViewCell : public View {
public:
    explicit TableViewCell(TableViewCellStyle style = TableViewCellStyle::Default, std::string reuseIdentifier = {});
    ~TableViewCell() override;

    TableViewCellStyle cellStyle() const { return style_; }
    const std::string& reuseIdentifier() const { return reuseIdentifier_; }

    // ---- content ----
    View& contentView() const;
    std::shared_ptr<View> contentViewPtr() const;
    Label& textLabel();
    // Null in the default style.
    Label* detailTextLabel();
    ImageView& imageView();
    // The labels if they were made (no side effect, not even the parts).
    Label* textLabelIfMade() const { return text_.get(); }
    Label* detailTextLabelIfMade() const { return detail_.get(); }
    ImageView* imageViewIfMade() const { return image_.get(); }

    // ---- parts made when needed (see above) ----
    using PartsMaker = std::function<void(TableViewCell&)>;
    // Lets the parts made so far go (made again at once in a view tree).
    void setPartsMaker(PartsMaker maker);
    bool hasPartsMaker() const { return partsMaker_ != nullptr; }
    const PartsMaker& partsMaker() const { return partsMaker_; }
    // Whether the parts are there (always true without a maker).
    bool partsMade() const { return !partsMaker_ || partsMade_; }
    void makePartsIfNeeded();

    // ---- backgrounds ----
    // Behind the content, filling the cell (null: none, or the grouped shape).
    std::shared_ptr<View> backgroundView() const;
    void setBackgroundView(std::shared_ptr<View> view);
    // Shown while highlighted or selected (null: the selection style's own).
    std::shared_ptr<View> selectedBackgroundView() const { return selectedBackground_; }
    void setSelectedBackgroundView(std::shared_ptr<View> view);

    // ---- accessories ----
    TableViewCellAccessoryType accessoryType() const { return accessoryType_; }
    void setAccessoryType(TableViewCellAccessoryType type);
    // A custom view in place of the accessory type.
    std::shared_ptr<View> accessoryView() const { return accessoryView_; }
    void setAccessoryView(std::shared_ptr<View> view);
    // What shows on the right in editing mode (none by default).
    TableViewCellAccessoryType editingAccessoryType() const { return editingAccessoryType_; }
    void setEditingAccessoryType(TableViewCellAccessoryType type);
    std::shared_ptr<View> editingAccessoryView() const { return editingAccessoryView_; }
    void setEditingAccessoryView(std::shared_ptr<View> view);

    // ---- selection ----
    TableViewCellSelectionStyle selectionStyle() const { return selectionStyle_; }
    void setSelectionStyle(TableViewCellSelectionStyle style);
    bool isSelected() const { return selected_; }
    // Animated: the selected background fades (0.3 s) rather than vanishing.
    virtual void setSelected(bool selected, bool animated = false);
    bool isHighlighted() const { return highlighted_; }
    virtual void setHighlighted(bool highlighted, bool animated = false);

    // ---- editing ----
    bool isEditing() const { return editing_; }
    virtual void setEditing(bool editing, bool animated = false);
    bool showingDeleteConfirmation() const { return confirming_; }
    bool shouldIndentWhileEditing() const { return indentWhileEditing_; }
    void setShouldIndentWhileEditing(bool on);
    // Whether the grip shows in editing mode (the table sets it from the data
    // source's answer whether the row can move).
    bool showsReorderControl() const { return showsReorder_; }
    void setShowsReorderControl(bool on);
    TableViewCellEditingStyle editingStyle() const { return editingStyle_; }
    int indentationLevel() const { return indentationLevel_; }
    void setIndentationLevel(int level);
    double indentationWidth() const { return indentationWidth_; }
    void setIndentationWidth(double width);

    // Back to a fresh state before the cell shows another row: not selected,
    // not highlighted, not editing. Subclasses reset their own state and call this.
    virtual void prepareForReuse();

    // The table showing the cell (null when none).
    TableView* tableView() const;
    // The row the cell showed last (set by the table).
    const std::optional<IndexPath>& lastIndexPath() const { return indexPath_; }

    // The controls of editing mode and the detail button (tests, the gallery).
    Control* deleteConfirmationButton() const;
    Control* editingControl() const;
    View* reorderControl() const;
    Control* detailButton() const;

    // ---- View ----
    void layoutSubviews() override;
    void setBackgroundColor(std::optional<Color> color) override;
    std::string describe() const override;
    void describeSubviews(std::vector<const View*>& out) const override;
    void didMoveToSuperview() override;

    struct Internals;

private:
    friend class TableView;
    friend struct Internals;
    void updateHighlight(bool animated);
    void updateAccessory();
    void updateEditingControls(bool animated);
    void setShowingDeleteConfirmation(bool on, bool animated, const std::string& title = "Delete");
    void setTableLook(bool grouped, TableViewCellGroupPosition position, TableViewCellSeparatorStyle separator,
                      Color separatorColor, double separatorHeight);
    void setEditingStyle(TableViewCellEditingStyle style) { editingStyle_ = style; }
    std::shared_ptr<View> defaultSelectedBackground();
    std::shared_ptr<View> currentAccessory() const;
    // Parts made when looked into through a const road.
    void partsForReading() const { const_cast<TableViewCell*>(this)->makePartsIfNeeded(); }
    void releaseParts();

    TableViewCellStyle style_;
    std::string reuseIdentifier_;
    std::shared_ptr<View> content_;
    std::shared_ptr<Label> text_;
    std::shared_ptr<Label> detail_;
    std::shared_ptr<ImageView> image_;
    std::shared_ptr<View> background_;
    std::shared_ptr<View> selectedBackground_;
    std::shared_ptr<View> defaultSelected_;    // made for the selection style
    std::shared_ptr<View> groupBackground_;    // the grouped shape when no background view is set
    std::shared_ptr<View> separator_;
    TableViewCellAccessoryType accessoryType_ = TableViewCellAccessoryType::None;
    TableViewCellAccessoryType editingAccessoryType_ = TableViewCellAccessoryType::None;
    std::shared_ptr<View> accessoryView_;
    std::shared_ptr<View> editingAccessoryView_;
    std::shared_ptr<View> builtInAccessory_;  // the view made for the accessory type
    TableViewCellAccessoryType builtInKind_ = TableViewCellAccessoryType::None;
    std::shared_ptr<View> shownAccessory_;
    TableViewCellSelectionStyle selectionStyle_ = TableViewCellSelectionStyle::Blue;
    bool selected_ = false;
    bool highlighted_ = false;
    bool editing_ = false;
    bool confirming_ = false;
    bool indentWhileEditing_ = true;
    bool showsReorder_ = false;
    TableViewCellEditingStyle editingStyle_ = TableViewCellEditingStyle::Delete;
    int indentationLevel_ = 0;
    double indentationWidth_ = 10;
    std::shared_ptr<Control> editControl_;
    std::shared_ptr<Control> deleteButton_;
    std::shared_ptr<Control> reorder_;
    bool grouped_ = false;
    TableViewCellGroupPosition position_ = TableViewCellGroupPosition::None;
    TableViewCellSeparatorStyle separatorStyle_ = TableViewCellSeparatorStyle::SingleLine;
    Color separatorColor_ = Color::grey(0.88);
    double separatorHeight_ = 0;
    std::optional<IndexPath> indexPath_;
    std::optional<Color> cellColor_;  // a grouped cell's fill
    PartsMaker partsMaker_;
    bool partsMade_ = false;
    core::LruBudget::Entry partsEntry_;  // in cellPartsBudget() while the parts are made
};


using TableViewCellPtr = std::shared_ptr<TableViewCell>;

}  // namespace ui
