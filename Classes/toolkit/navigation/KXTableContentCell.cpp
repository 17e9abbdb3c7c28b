/*
 * Table cells that show an activity label, styled text, a control or a whole view, and the section
 * header view. In the cells, setObject stores the content and hands it to a subview of the content
 * view, and layoutSubviews then places that subview, after the base class has laid out its own
 * part. For styled text and controls rowHeightForObject works the height out from the object
 * alone, so its widths and paddings have to be kept in step with the layout code.
 */
#include "toolkit/navigation/KXTableContentCell.h"

#include <algorithm>
#include <cmath>

#include "toolkit/navigation/KXTableCellSupport.h"
#include "toolkit/navigation/KXTextEditor.h"
#include "toolkit/style/KXActivityLabel.h"
#include "toolkit/style/KXStyleSheet.h"
#include "toolkit/style/KXStyledText.h"
#include "toolkit/style/KXStyledTextLabel.h"
#include "ui/Control.h"
#include "ui/Label.h"
#include "ui/Switch.h"
#include "ui/TextField.h"
#include "ui/TextView.h"

using KXTableCellSupport::sheet;

namespace {

// The styled-text label of the two styled cells: content mode left, added
// to the content view.
std::shared_ptr<KXStyledTextLabel> kxMakeStyledLabel(ui::View& content) {
    auto label = std::make_shared<KXStyledTextLabel>();
    label->setContentMode(gfx::ContentMode::Left);
    content.addSubview(label);
    return label;
}

// Lays the styled text out at `width`, giving it the sheet's font when it has none.
double kxStyledTextHeight(KXStyledText& text, double width) {
    // Font and width must be set before the height is read, because the line breaks depend on
    // both. They stay set on the text object, which is the same one the label later draws.
    if (!text.font()) text.setFont(sheet()->font());
    text.setWidth(width);
    return text.height();
}

// The control and view cells: a bare view, or an item of kind Item with its
// view, replaces the view shown (removed from the content view) unless it is
// the one shown. False when nothing changed.
template <class Item>
bool kxTakeCellView(const KXObject& object, std::shared_ptr<Item>& item, std::shared_ptr<ui::View>& view,
                    const std::shared_ptr<ui::View>& (Item::*viewOf)() const, ui::View& content) {
    // Both tests demand a non-null object, so an empty object never counts as already shown; it
    // goes on, removes the old view and leaves the cell empty.
    if (object.view() && object.view() == view) return false;
    if (object.item() && object.item() == item) return false;
    if (view) view->removeFromSuperview();
    view.reset();
    item.reset();
    // An item of the expected kind wins over a bare view. Its view may be null, in which case the
    // cell keeps the item and shows nothing.
    if (auto newItem = object.itemAs<Item>()) {
        item = newItem;
        view = ((*newItem).*viewOf)();
    } else if (object.view()) {
        view = object.view();
    }
    if (view) content.addSubview(view);
    return true;
}

}  // namespace

// ---- activity ----

KXTableActivityItemCell::KXTableActivityItemCell(ui::TableViewCellStyle style, std::string reuseIdentifier)
    : KXTableViewCell(style, std::move(reuseIdentifier)), activityLabel_(std::make_shared<KXActivityLabel>(1)) {
    contentView().addSubview(activityLabel_);
    setAccessoryType(ui::TableViewCellAccessoryType::None);
    setSelectionStyle(ui::TableViewCellSelectionStyle::None);
}

KXTableActivityItemCell::~KXTableActivityItemCell() = default;

void KXTableActivityItemCell::setObject(const KXObject& object) {
    auto item = object.itemAs<KXTableActivityItem>();
    // Two nulls are also equal here, so an empty object given to an empty cell changes nothing.
    if (item == item_) return;
    item_ = item;
    activityLabel_->setText(item_ && item_->text() ? *item_->text() : std::string());
}

void KXTableActivityItemCell::layoutSubviews() {
    KXTableViewCell::layoutSubviews();
    gfx::Rect content = contentView().bounds();
    ui::TableView* table = tableView();
    // Outside plain tables the label reaches one point past the content on each side: 300 by 44
    // becomes 302 by 46 at (-1, -1). A cell that is in no table yet is laid out as in a plain one.
    if (table && table->style() != ui::TableViewStyle::Plain) {
        activityLabel_->setFrame(content.insetBy(-1, -1));
    } else {
        activityLabel_->setFrame(content);
    }
}

// ---- styled-text item ----

KXStyledTextTableItemCell::KXStyledTextTableItemCell(ui::TableViewCellStyle style, std::string reuseIdentifier)
    : KXTableLinkedItemCell(style, std::move(reuseIdentifier)), label_(kxMakeStyledLabel(contentView())) {}

KXStyledTextTableItemCell::~KXStyledTextTableItemCell() = default;

double KXStyledTextTableItemCell::rowHeightForObject(ui::TableView& tableView, const KXObject& object) {
    auto item = object.itemAs<KXTableStyledTextItem>();
    if (!item || !item->text()) return 44;
    const gfx::EdgeInsets& padding = item->padding();
    // For a table 320 wide with a margin of 10 and paddings of 6 left and right, the text gets 320
    // - (20 + 12) = 288 points, or 265 when a URL brings the indicator. Top and bottom padding are
    // added to the height afterwards.
    double width = tableView.bounds().size.width -
                   (2 * UITableViewKXCategory::tableCellMargin(tableView) + padding.left + padding.right);
    if (item->URL()) width -= 23;  // room for the disclosure indicator
    return kxStyledTextHeight(*item->text(), width) + padding.top + padding.bottom;
}

void KXStyledTextTableItemCell::setObject(const KXObject& object) {
    // Only a real item ends the call early; an empty object always goes through, so that a reused
    // cell loses its old text and padding.
    if (isShowing(object) && object.item()) return;
    KXTableLinkedItemCell::setObject(object);
    auto item = object.itemAs<KXTableStyledTextItem>();
    label_->setText(item ? item->text() : nullptr);
    label_->setContentInset(item ? item->padding() : gfx::EdgeInsets());
    setNeedsLayout();
}

void KXStyledTextTableItemCell::layoutSubviews() {
    KXTableLinkedItemCell::layoutSubviews();
    gfx::Rect frame = contentView().bounds();
    // The margin only moves the label's origin; the padding is applied inside the label, as its
    // content inset.
    if (auto item = std::dynamic_pointer_cast<KXTableStyledTextItem>(object().item())) {
        frame.origin.x += item->margin().left;
        frame.origin.y += item->margin().top;
    }
    label_->setFrame(frame);
}

void KXStyledTextTableItemCell::didMoveToSuperview() {
    KXTableLinkedItemCell::didMoveToSuperview();
    // The label takes over the cell's colour each time the cell enters a superview; on leaving one
    // there is nothing to match.
    if (superview()) label_->setBackgroundColor(backgroundColor());
}

// ---- bare styled text ----

KXStyledTextTableCell::KXStyledTextTableCell(ui::TableViewCellStyle style, std::string reuseIdentifier)
    : KXTableViewCell(style, std::move(reuseIdentifier)), label_(kxMakeStyledLabel(contentView())) {
    setSelectionStyle(ui::TableViewCellSelectionStyle::None);
}

KXStyledTextTableCell::~KXStyledTextTableCell() = default;

double KXStyledTextTableCell::rowHeightForObject(ui::TableView& tableView, const KXObject& object) {
    if (!object.styledText()) return 44;
    // Bare text has no item and so no padding or link: a table 320 wide with a margin of 10 leaves
    // 300 points.
    double width = tableView.bounds().size.width - 2 * UITableViewKXCategory::tableCellMargin(tableView);
    return kxStyledTextHeight(*object.styledText(), width);
}

// The label is the only place the text is kept, so the object is rebuilt from it.
KXObject KXStyledTextTableCell::object() const { return label_->text() ? KXObject(label_->text()) : KXObject(); }

void KXStyledTextTableCell::setObject(const KXObject& object) {
    // The comparison is by identity: the same text object is not set on the label again, even if
    // its contents have changed.
    if (object.styledText() != label_->text()) label_->setText(object.styledText());
}

void KXStyledTextTableCell::layoutSubviews() {
    KXTableViewCell::layoutSubviews();
    label_->setFrame(contentView().bounds());
}

void KXStyledTextTableCell::didMoveToSuperview() {
    KXTableViewCell::didMoveToSuperview();
    if (superview()) label_->setBackgroundColor(backgroundColor());
}

// ---- control ----

KXTableControlCell::KXTableControlCell(ui::TableViewCellStyle style, std::string reuseIdentifier)
    : KXTableViewCell(style, std::move(reuseIdentifier)) {
    setSelectionStyle(ui::TableViewCellSelectionStyle::None);
}

KXTableControlCell::~KXTableControlCell() = default;

// These controls keep their own width and are pushed to the right end of the space in
// layoutSubviews.
bool KXTableControlCell::shouldConsiderControlIntrinsicSize(const ui::View& view) {
    return dynamic_cast<const ui::Switch*>(&view) != nullptr;
}

// These controls fill the cell, and layoutSubviews ignores any caption for them.
bool KXTableControlCell::shouldSizeControlToFit(const ui::View& view) {
    return dynamic_cast<const ui::TextView*>(&view) != nullptr || dynamic_cast<const KXTextEditor*>(&view) != nullptr;
}

// These controls run to the right edge of the content; others stop 8 points before it.
bool KXTableControlCell::shouldRespectControlPadding(const ui::View& view) {
    return dynamic_cast<const ui::TextField*>(&view) != nullptr;
}

double KXTableControlCell::rowHeightForObject(ui::TableView& tableView, const KXObject& object) {
    std::shared_ptr<ui::View> view = object.view();
    if (auto item = object.itemAs<KXTableControlItem>()) view = item->control();
    if (!view) return 44;
    double height = view->frame().size.height;
    // A height already set on the view wins. With none, a font whose lines are 18 high gives a
    // text view or editor 5 * 18 = 90 points and a text field 18 + 12 = 30, which the minimum
    // below raises to 44. Any other view is sized to fit, which changes its frame.
    if (height == 0) {
        if (auto* textView = dynamic_cast<ui::TextView*>(view.get())) {
            height = textView->font().lineHeight() * 5;
        } else if (auto* editor = dynamic_cast<KXTextEditor*>(view.get())) {
            height = editor->font().lineHeight() * 5;
        } else if (auto* field = dynamic_cast<ui::TextField*>(view.get())) {
            height = field->font().lineHeight() + 12;
        } else {
            view->sizeToFit();
            height = view->frame().size.height;
        }
    }
    return std::max(44.0, height);
}

KXObject KXTableControlCell::object() const {
    // The item comes first, because a cell filled from an item holds its control as well, and
    // returning only that would lose the caption.
    if (item_) return item_;
    if (control_) return control_;
    return {};
}

void KXTableControlCell::setObject(const KXObject& object) {
    if (!kxTakeCellView(object, item_, control_, &KXTableControlItem::control, contentView())) return;
    // The caption is written even when there is none, so that a reused cell does not keep the
    // previous row's.
    textLabel().setText(item_ && item_->caption() ? *item_->caption() : std::string());
    if (control_) control_->setBackgroundColor(gfx::Color::clear());
    setNeedsLayout();
}

void KXTableControlCell::layoutSubviews() {
    KXTableViewCell::layoutSubviews();
    if (!control_) return;
    gfx::Rect content = contentView().bounds();
    if (shouldSizeControlToFit(*control_)) {
        control_->setFrame(content.insetBy(2, 4));
        return;
    }
    // With content 300 wide and a caption of 80, the width goes from 300 - 8 - 8 = 284 to 284 - 88
    // = 196 and x becomes 96, so the control ends at 292. Without a caption it starts at 8, is 284
    // wide and ends at 292 too. A text field keeps 8 points more and ends at 300.
    double width = content.size.width - 8;
    if (!shouldRespectControlPadding(*control_)) width -= 8;
    double x = 8;
    // Asks only for a label that exists already, so that layout does not create one for a cell
    // without a caption.
    ui::Label* caption = textLabelIfMade();
    if (caption && !caption->text().empty()) {
        gfx::Size size = caption->sizeThatFits(content.size);
        x = size.width + 8;
        width -= x;
        x += 8;
    }
    // A control without a height is sized now, since the lines below read its size to place and
    // centre it.
    if (control_->frame().size.height == 0) control_->sizeToFit();
    // With the numbers above, a switch 94 wide starts at 96 + 196 - 94 = 198, so that its own
    // width ends at 292.
    if (shouldConsiderControlIntrinsicSize(*control_)) x += width - control_->frame().size.width;
    // A view has one superview at a time, so a control that has been moved elsewhere is taken back
    // before it is placed.
    if (control_->superview() != &contentView()) contentView().addSubview(control_);
    double height = control_->frame().size.height;
    // Rounding down keeps the control on whole points: 27 high in 44 gives 22 - 13.5 = 8.5, so y
    // is 8.
    control_->setFrame(gfx::Rect(x, std::floor(content.size.height / 2 - height / 2), width, height));
}

// ---- flush view ----

KXTableFlushViewCell::KXTableFlushViewCell(ui::TableViewCellStyle style, std::string reuseIdentifier)
    : KXTableViewCell(style, std::move(reuseIdentifier)) {
    setSelectionStyle(ui::TableViewCellSelectionStyle::None);
}

KXTableFlushViewCell::~KXTableFlushViewCell() = default;

KXObject KXTableFlushViewCell::object() const {
    if (item_) return item_;
    if (view_) return view_;
    return {};
}

void KXTableFlushViewCell::setObject(const KXObject& object) {
    // Unlike the control cell, this one leaves the view's background as it is.
    if (!kxTakeCellView(object, item_, view_, &KXTableViewItem::view, contentView())) return;
    setNeedsLayout();
}

void KXTableFlushViewCell::layoutSubviews() {
    KXTableViewCell::layoutSubviews();
    // The view gets the whole content area, without margins or centring; its former size is not
    // kept.
    if (view_) view_->setFrame(contentView().bounds());
}

// ---- section header ----

KXTableHeaderView::KXTableHeaderView(const std::string& title) : KXView(gfx::Rect()) {
    auto s = sheet();
    setBackgroundColor(gfx::Color::clear());
    setStyle(KXStyleSheet::globalStyleSheet()->styleWithSelector("tableHeader"));
    label_ = std::make_shared<ui::Label>(title);
    label_->setBackgroundColor(gfx::Color::clear());
    // The sheet may leave the header colours unset: the title then takes the link colour, and its
    // shadow becomes invisible.
    label_->setTextColor(s->tableHeaderTextColor().value_or(s->linkTextColor()));
    label_->setShadowColor(s->tableHeaderShadowColor().value_or(gfx::Color::clear()));
    label_->setShadowOffset(gfx::Size(0, -1));
    label_->setFont(s->tableHeaderPlainFont());
    addSubview(label_);
}

KXTableHeaderView::~KXTableHeaderView() = default;

void KXTableHeaderView::layoutSubviews() {
    KXView::layoutSubviews();
    gfx::Size size = bounds().size;
    // The title starts 12 points in from the left and takes the full height the header is given,
    // since the view is made with an empty frame.
    label_->setFrame(gfx::Rect(12, 0, size.width, size.height));
}
