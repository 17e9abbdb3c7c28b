// The remaining cells of the table family and the toolkit's section header:
//   KXTableActivityItemCell    an activity item as a busy row;
//   KXStyledTextTableItemCell  a styled-text item in a styled-text label;
//   KXStyledTextTableCell      a bare styled text;
//   KXTableControlCell         a control item, or a bare control, text
//                              view or text editor, beside an optional
//                              caption;
//   KXTableFlushViewCell       a view item, or any other bare view, filling
//                              the row;
//   KXTableHeaderView          a section header: a styled band with a title.
//
// Main thread only.
#pragma once

#include <memory>
#include <string>

#include "toolkit/navigation/KXTableItem.h"
#include "toolkit/navigation/KXTableItemCell.h"
#include "toolkit/navigation/KXTableView.h"
#include "toolkit/style/KXView.h"

class KXActivityLabel;
class KXStyledTextLabel;
namespace ui {
class Label;
}

class KXTableActivityItemCell : public KXTableViewCell {
public:
    static constexpr const char* kClassName = "KXTableActivityItemCell";
    KXTableActivityItemCell(ui::TableViewCellStyle style = ui::TableViewCellStyle::Default,
                            std::string reuseIdentifier = {});
    ~KXTableActivityItemCell() override;

    // The base's 44; object() answers nothing, as the base does.
    const std::shared_ptr<KXTableActivityItem>& item() const { return item_; }
    KXActivityLabel& activityLabel() { return *activityLabel_; }

    void setObject(const KXObject& object) override;
    void layoutSubviews() override;

private:
    std::shared_ptr<KXTableActivityItem> item_;
    std::shared_ptr<KXActivityLabel> activityLabel_;
};

class KXStyledTextTableItemCell : public KXTableLinkedItemCell {
public:
    static constexpr const char* kClassName = "KXStyledTextTableItemCell";
    KXStyledTextTableItemCell(ui::TableViewCellStyle style = ui::TableViewCellStyle::Default,
                              std::string reuseIdentifier = {});
    ~KXStyledTextTableItemCell() override;

    // Lays the item's text out at the row's width (giving it the sheet's font
    // when it has none) and answers its height plus the vertical padding.
    static double rowHeightForObject(ui::TableView& tableView, const KXObject& object);

    KXStyledTextLabel& label() { return *label_; }

    void setObject(const KXObject& object) override;
    void layoutSubviews() override;
    void didMoveToSuperview() override;

private:
    std::shared_ptr<KXStyledTextLabel> label_;
};

class KXStyledTextTableCell : public KXTableViewCell {
public:
    static constexpr const char* kClassName = "KXStyledTextTableCell";
    KXStyledTextTableCell(ui::TableViewCellStyle style = ui::TableViewCellStyle::Default,
                          std::string reuseIdentifier = {});
    ~KXStyledTextTableCell() override;

    static double rowHeightForObject(ui::TableView& tableView, const KXObject& object);

    KXStyledTextLabel& label() { return *label_; }

    // The label's text.
    KXObject object() const override;
    void setObject(const KXObject& object) override;
    void layoutSubviews() override;
    void didMoveToSuperview() override;

private:
    std::shared_ptr<KXStyledTextLabel> label_;
};

class KXTableControlCell : public KXTableViewCell {
public:
    static constexpr const char* kClassName = "KXTableControlCell";
    KXTableControlCell(ui::TableViewCellStyle style = ui::TableViewCellStyle::Default,
                       std::string reuseIdentifier = {});
    ~KXTableControlCell() override;

    // The larger of 44 and the control's height (or, without one, the
    // height it needs: five lines of a text view's or editor's font).
    static double rowHeightForObject(ui::TableView& tableView, const KXObject& object);
    // A switch.
    static bool shouldConsiderControlIntrinsicSize(const ui::View& view);
    // A text view or a text editor: it fills the row.
    static bool shouldSizeControlToFit(const ui::View& view);
    // A text field.
    static bool shouldRespectControlPadding(const ui::View& view);

    const std::shared_ptr<KXTableControlItem>& item() const { return item_; }
    const std::shared_ptr<ui::View>& control() const { return control_; }

    // The item when there is one, else the control.
    KXObject object() const override;
    void setObject(const KXObject& object) override;
    void layoutSubviews() override;

private:
    std::shared_ptr<KXTableControlItem> item_;
    std::shared_ptr<ui::View> control_;
};

class KXTableFlushViewCell : public KXTableViewCell {
public:
    static constexpr const char* kClassName = "KXTableFlushViewCell";
    KXTableFlushViewCell(ui::TableViewCellStyle style = ui::TableViewCellStyle::Default,
                         std::string reuseIdentifier = {});
    ~KXTableFlushViewCell() override;

    const std::shared_ptr<KXTableViewItem>& item() const { return item_; }
    const std::shared_ptr<ui::View>& view() const { return view_; }

    // The item when there is one, else the view.
    KXObject object() const override;
    void setObject(const KXObject& object) override;
    void layoutSubviews() override;

private:
    std::shared_ptr<KXTableViewItem> item_;
    std::shared_ptr<ui::View> view_;
};

// A section header drawn with the sheet's "tableHeader" style; the title
// starts 12 points in.
class KXTableHeaderView : public KXView {
public:
    explicit KXTableHeaderView(const std::string& title);
    ~KXTableHeaderView() override;

    ui::Label& label() { return *label_; }

    void layoutSubviews() override;

private:
    std::shared_ptr<ui::Label> label_;
};
