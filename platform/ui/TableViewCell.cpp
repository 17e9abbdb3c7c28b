/*
 * Builds, styles and lays out one row of a table: content view, labels, image, accessory, editing
 * controls, backgrounds and separator. Setters store state and hand over to updateHighlight,
 * updateAccessory or updateEditingControls, which add or remove subviews; layoutSubviews then
 * gives the subviews their frames from the same state. With a parts maker set, the content is
 * built on demand and can be dropped again through an entry in the shared cellPartsBudget, so code
 * must go through the accessors rather than assume that labels exist. Taps on the cell's controls
 * find their cell and table by walking up the view tree and end in TableView::Internals.
 */
#include "ui/TableViewCell.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/MainQueue.h"
#include "graphics/Font.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/PictureBudget.h"
#include "ui/TableView.h"
#include "ui/TableViewParts.h"

namespace ui {

using namespace tableparts;

namespace {

// Margin at the left and right of the content, and also the gap between image and text and between
// the Value1 labels.
constexpr double kPad = 10;
constexpr double kValue2Column = 67;
constexpr double kFadeDuration = 0.3;
constexpr double kEditDuration = 0.3;

// Starts at the parent of v, so a cell passed in is not its own answer. The nearest cell wins, and
// a view outside a cell gives null.
TableViewCell* enclosingCell(const View* v) {
    for (View* s = v->superview(); s; s = s->superview()) {
        if (auto* c = dynamic_cast<TableViewCell*>(s)) return c;
    }
    return nullptr;
}

// Tells the table that holds the control's cell.
template <class F>
void withCellAndTable(Control& sender, F f) {
    // The button actions capture nothing and look up their cell when the tap comes, so a control
    // holds no pointer back to its cell. A tap does nothing when the cell is not directly inside a
    // table.
    TableViewCell* cell = enclosingCell(&sender);
    if (!cell) return;
    TableView* table = cell->tableView();
    if (table) f(*table, *cell);
}

// Goes through the whole tree under v, not just the cell's own labels, so labels and images that a
// caller nested in the content view change with the selection too. The view v itself is not
// touched.
void highlightTree(View& v, bool on) {
    for (const auto& s : v.subviews()) {
        if (auto* l = dynamic_cast<Label*>(s.get())) {
            l->setHighlighted(on);
        } else if (auto* i = dynamic_cast<ImageView*>(s.get())) {
            i->setHighlighted(on);
        }
        highlightTree(*s, on);
    }
}

// Makes the label on first use and returns the same one afterwards. Font and colours are set at
// creation only, so what a caller changes later survives further calls to textLabel or
// detailTextLabel.
Label& makeLabel(std::shared_ptr<Label>& slot, View& content, const gfx::Font& font, Color ink) {
    if (!slot) {
        slot = std::make_shared<Label>();
        slot->setFont(font);
        slot->setTextColor(ink);
        slot->setHighlightedTextColor(Color::white());
        // Without a background of its own the label lets the selection behind the content show
        // through.
        slot->setBackgroundColor(std::nullopt);
        content.addSubview(slot);
    }
    return *slot;
}

}  // namespace

// Content view and separator exist for the whole life of the cell; layoutSubviews relies on both.
// The starting frames leave 1 of the 44 in height for the separator, which stays hidden until
// setTableLook decides on it.
TableViewCell::TableViewCell(TableViewCellStyle style, std::string reuseIdentifier)
    : View(Rect(0, 0, 320, 44)), style_(style), reuseIdentifier_(std::move(reuseIdentifier)) {
    content_ = std::make_shared<View>(Rect(0, 0, 320, 43));
    addSubview(content_);
    separator_ = std::make_shared<View>();
    separator_->setUserInteractionEnabled(false);
    separator_->setHidden(true);
    addSubview(separator_);
}

// The budget's callback captures this, so the entry is given up before the members are destroyed.
TableViewCell::~TableViewCell() { partsEntry_.reset(); }

// ---------------------------------------------------------------- content

View& TableViewCell::contentView() const {
    partsForReading();
    return *content_;
}

std::shared_ptr<View> TableViewCell::contentViewPtr() const {
    partsForReading();
    return content_;
}

// Makes the label in the look of the cell's style when it is first asked for. The cell may let go
// of the label in releaseParts, so don't keep the reference across a point where the parts can be
// released.
Label& TableViewCell::textLabel() {
    makePartsIfNeeded();
    switch (style_) {
        case TableViewCellStyle::Value1:
            return makeLabel(text_, *content_, gfx::Font::boldSystem(17), Color::black());
        case TableViewCellStyle::Value2: {
            // The style's alignment is set when the label is made only: an
            // alignment chosen later stays.
            const bool made = text_ != nullptr;
            Label& l = makeLabel(text_, *content_, gfx::Font::boldSystem(12), Color(0.32, 0.4, 0.57));
            if (!made) l.setTextAlignment(TextAlign::Right);
            return l;
        }
        case TableViewCellStyle::Subtitle:
            return makeLabel(text_, *content_, gfx::Font::boldSystem(18), Color::black());
        case TableViewCellStyle::Default:
        default:
            return makeLabel(text_, *content_, gfx::Font::boldSystem(20), Color::black());
    }
}

// Null in the Default style, which has no second label. In the other styles the call itself
// creates the label.
Label* TableViewCell::detailTextLabel() {
    makePartsIfNeeded();
    switch (style_) {
        case TableViewCellStyle::Value1: {
            const bool made = detail_ != nullptr;
            Label& l = makeLabel(detail_, *content_, gfx::Font::system(17), accentInk());
            if (!made) l.setTextAlignment(TextAlign::Right);
            return &l;
        }
        case TableViewCellStyle::Value2:
            return &makeLabel(detail_, *content_, gfx::Font::boldSystem(15), Color::black());
        case TableViewCellStyle::Subtitle:
            return &makeLabel(detail_, *content_, gfx::Font::system(14), Color::grey(0.5));
        case TableViewCellStyle::Default:
        default:
            return nullptr;
    }
}

ImageView& TableViewCell::imageView() {
    makePartsIfNeeded();
    if (!image_) {
        image_ = std::make_shared<ImageView>();
        image_->setContentMode(ContentMode::Center);
        // Index 0 puts the image beneath labels that were made before it.
        content_->insertSubview(image_, 0);
        setNeedsLayout();
    }
    return *image_;
}

// ---------------------------------------------------------------- parts

void TableViewCell::setPartsMaker(PartsMaker maker) {
    // Parts built by the old maker are dropped first, so the two never mix. A cell already in a
    // view tree gets its new parts at once; otherwise they wait for the first use. An empty maker
    // turns the scheme off, and labels are then made one by one on request.
    ZB_ASSERT_MAIN_THREAD();
    if (partsMade_) releaseParts();
    partsMaker_ = std::move(maker);
    if (partsMaker_ && superview()) makePartsIfNeeded();
}

// With parts already there this only marks the entry as recently used. Otherwise it runs the
// maker, adds the accessory, applies the highlight and registers one unit with the budget.
void TableViewCell::makePartsIfNeeded() {
    if (!partsMaker_) return;
    if (partsMade_) {
        partsEntry_.touch();
        return;
    }
    ZB_ASSERT_MAIN_THREAD();
    // Set before the maker runs: the maker calls accessors such as textLabel, which come back here
    // and would otherwise start the maker again without end. updateAccessory below also refuses to
    // build while this is false.
    partsMade_ = true;
    partsMaker_(*this);
    updateAccessory();
    // The new labels take the highlighted colours of a highlighted cell.
    if (highlighted_ || selected_) updateHighlight(false);
    setNeedsLayout();
    // Made room for, other cells' parts may go now; never this cell's (it is
    // being added) nor those of a cell in a view tree (pinned).
    partsEntry_ = cellPartsBudget().add(1, [this] { releaseParts(); }, superview() != nullptr);
}

// Undoes makePartsIfNeeded, called by the budget or when the maker is replaced. Everything inside
// the content view goes, including views a caller added, so the maker must be able to build it all
// again. The content view itself and a custom accessory view stay.
void TableViewCell::releaseParts() {
    partsEntry_.reset();
    partsMade_ = false;
    content_->removeAllSubviews();
    text_.reset();
    detail_.reset();
    image_.reset();
    setBackgroundView(nullptr);
    // Only the built-in accessory is taken off the cell; a custom view shown in its place is not
    // one of the parts.
    if (shownAccessory_ && shownAccessory_ == builtInAccessory_) {
        shownAccessory_->removeFromSuperview();
        shownAccessory_.reset();
    }
    builtInAccessory_.reset();
    // Back to None, so that updateAccessory sees a mismatch and builds the accessory anew.
    builtInKind_ = TableViewCellAccessoryType::None;
}

void TableViewCell::didMoveToSuperview() {
    // In a view tree the parts are there and stay; out of one the cell is the
    // latest to let them go.
    if (superview()) makePartsIfNeeded();
    // Parts just made were registered with the right pinning already; this line matters for parts
    // made earlier, as the cell enters or leaves a view tree.
    if (partsEntry_.active()) partsEntry_.setPinned(superview() != nullptr);
}

// ---------------------------------------------------------------- backgrounds

std::shared_ptr<View> TableViewCell::backgroundView() const {
    partsForReading();
    return background_;
}

void TableViewCell::setBackgroundView(std::shared_ptr<View> view) {
    if (view == background_) return;
    if (background_) background_->removeFromSuperview();
    background_ = std::move(view);
    // A custom background replaces the grouped one, which is hidden rather than removed so that it
    // can return when the custom view is set to null.
    if (groupBackground_) groupBackground_->setHidden(background_ != nullptr);
    if (background_) {
        background_->setUserInteractionEnabled(false);
        insertSubview(background_, 0);
    }
    setNeedsLayout();
}

void TableViewCell::setSelectedBackgroundView(std::shared_ptr<View> view) {
    if (view == selectedBackground_) return;
    if (selectedBackground_) selectedBackground_->removeFromSuperview();
    // The default selection view may be on show at this moment and would otherwise remain beside
    // the custom one. updateHighlight puts the right view in if the cell is selected or
    // highlighted.
    if (defaultSelected_) defaultSelected_->removeFromSuperview();
    selectedBackground_ = std::move(view);
    updateHighlight(false);
}

// Keeps one view and refreshes its colours and shape at each call, so a change of group position
// is picked up. Null for a selection style of None. The casts hold because defaultSelected_ is
// only ever given a CellBackground.
std::shared_ptr<View> TableViewCell::defaultSelectedBackground() {
    if (selectionStyle_ == TableViewCellSelectionStyle::None) return nullptr;
    Color top = selectionTop(selectionStyle_), bottom = selectionBottom(selectionStyle_);
    if (!defaultSelected_) {
        defaultSelected_ = std::make_shared<CellBackground>(top, bottom, grouped_, position_, separatorColor_);
    } else {
        auto* bg = static_cast<CellBackground*>(defaultSelected_.get());
        bg->setFill(top, bottom);
        bg->setShape(grouped_, position_, separatorColor_);
    }
    return defaultSelected_;
}

void TableViewCell::setBackgroundColor(std::optional<Color> color) {
    // Remembered in both table looks: a grouped cell paints it on its group background and leaves
    // the view itself unpainted, and setTableLook restores it to the view when the cell stops
    // being grouped.
    cellColor_ = color;
    if (grouped_) {
        if (groupBackground_) {
            Color c = color.value_or(Color::white());
            static_cast<CellBackground*>(groupBackground_.get())->setFill(c, c);
        }
        View::setBackgroundColor(std::nullopt);
        return;
    }
    View::setBackgroundColor(color);
}

// ---------------------------------------------------------------- accessories

void TableViewCell::setAccessoryType(TableViewCellAccessoryType type) {
    if (type == accessoryType_) return;
    accessoryType_ = type;
    updateAccessory();
}

void TableViewCell::setAccessoryView(std::shared_ptr<View> view) {
    if (view == accessoryView_) return;
    accessoryView_ = std::move(view);
    updateAccessory();
}

void TableViewCell::setEditingAccessoryType(TableViewCellAccessoryType type) {
    if (type == editingAccessoryType_) return;
    editingAccessoryType_ = type;
    updateAccessory();
}

void TableViewCell::setEditingAccessoryView(std::shared_ptr<View> view) {
    if (view == editingAccessoryView_) return;
    editingAccessoryView_ = std::move(view);
    updateAccessory();
}

// Decides what should be visible now, without creating anything. A pending delete confirmation
// hides the accessory, and a custom view goes before a built-in one. The built-in view counts only
// if its kind matches the current mode, as it may have been made for the other mode.
std::shared_ptr<View> TableViewCell::currentAccessory() const {
    if (confirming_) return nullptr;
    if (editing_) {
        if (editingAccessoryView_) return editingAccessoryView_;
        return editingAccessoryType_ == TableViewCellAccessoryType::None || builtInKind_ != editingAccessoryType_
                   ? nullptr
                   : builtInAccessory_;
    }
    if (accessoryView_) return accessoryView_;
    return accessoryType_ == TableViewCellAccessoryType::None || builtInKind_ != accessoryType_ ? nullptr
                                                                                                : builtInAccessory_;
}

void TableViewCell::updateAccessory() {
    if (partsMaker_ && !partsMade_) {
        // The built-in accessory is one of the parts: made with them.
        setNeedsLayout();
        return;
    }
    TableViewCellAccessoryType kind = editing_ ? editingAccessoryType_ : accessoryType_;
    bool custom = editing_ ? editingAccessoryView_ != nullptr : accessoryView_ != nullptr;
    // The built-in view is replaced only when another kind is needed. With accessoryType_
    // DetailDisclosureButton and editingAccessoryType_ None, editing takes the button off the cell
    // but keeps it, and the same button returns when editing ends.
    if (!custom && kind != TableViewCellAccessoryType::None && builtInKind_ != kind) {
        if (kind == TableViewCellAccessoryType::DetailDisclosureButton) {
            auto button = std::make_shared<DetailButton>();
            button->addAction(TouchUpInside, [](Control& sender, ControlEvent) {
                withCellAndTable(sender, [](TableView& t, TableViewCell& c) { TableView::Internals::accessoryTapped(t, c); });
            });
            builtInAccessory_ = button;
        } else {
            builtInAccessory_ = std::make_shared<AccessoryGlyph>(kind);
        }
        builtInKind_ = kind;
    }
    std::shared_ptr<View> want = currentAccessory();
    if (want != shownAccessory_) {
        if (shownAccessory_) shownAccessory_->removeFromSuperview();
        shownAccessory_ = want;
        if (want) insertSubviewAbove(want, content_.get());
    }
    if (auto* glyph = dynamic_cast<AccessoryGlyph*>(shownAccessory_.get())) {
        // A glyph made while the cell is already selected has missed updateHighlight, so its state
        // is set here as well.
        glyph->setHighlighted((highlighted_ || selected_) && selectionStyle_ != TableViewCellSelectionStyle::None);
    }
    setNeedsLayout();
}

// ---------------------------------------------------------------- selection

void TableViewCell::setSelectionStyle(TableViewCellSelectionStyle style) {
    if (style == selectionStyle_) return;
    selectionStyle_ = style;
    // The old view must leave the cell here: for a style of None defaultSelectedBackground returns
    // null, and updateHighlight would then have no view to hide.
    if (defaultSelected_) {
        defaultSelected_->removeFromSuperview();
        defaultSelected_.reset();
    }
    updateHighlight(false);
}

void TableViewCell::setSelected(bool selected, bool animated) {
    ZB_ASSERT_MAIN_THREAD();
    if (selected == selected_) return;
    selected_ = selected;
    updateHighlight(animated);
}

void TableViewCell::setHighlighted(bool highlighted, bool animated) {
    ZB_ASSERT_MAIN_THREAD();
    if (highlighted == highlighted_) return;
    highlighted_ = highlighted;
    updateHighlight(animated);
}

// Brings the selection background, the content's highlighted colours and the accessory glyph in
// line with selected_ and highlighted_. Either flag is enough: clearing the highlight of a
// selected cell leaves it looking selected.
void TableViewCell::updateHighlight(bool animated) {
    bool on = (highlighted_ || selected_) && selectionStyle_ != TableViewCellSelectionStyle::None;
    std::shared_ptr<View> sel = selectedBackground_ ? selectedBackground_ : defaultSelectedBackground();
    if (sel) {
        if (on) {
            if (sel->superview() != this) {
                View* below = content_.get();
                // Placed right under the content, hence above the normal backgrounds, and taking
                // no touches.
                insertSubviewBelow(sel, below);
                sel->setUserInteractionEnabled(false);
                sel->setFrame(bounds());
            }
            // A fade-out may still be running, or have ended with alpha 0. Stopping it and setting
            // alpha to 1 without animation makes the selection appear at once.
            sel->removeAllAnimations();
            sel->setHidden(false);
            performWithoutAnimation([&] { sel->setAlpha(1); });
        } else if (sel->superview() == this && !sel->isHidden()) {
            if (animated && window()) {
                std::weak_ptr<View> weakSel = sel;
                View::animate(kFadeDuration, [&] { sel->setAlpha(0); }, weak_from_this(), [this, weakSel](bool) {
                    // The cell may be selected again during the 0.3 seconds of the fade, so the
                    // state is read afresh and the view hidden only if it is still unwanted. The
                    // weak pointer covers a background replaced in the meantime.
                    auto faded = weakSel.lock();
                    bool shows = (highlighted_ || selected_) && selectionStyle_ != TableViewCellSelectionStyle::None;
                    if (faded && !shows) faded->setHidden(true);
                });
            } else {
                sel->setHidden(true);
            }
        }
    }
    // A selection style of none keeps the content as it is.
    bool inks = on;
    highlightTree(*content_, inks);
    if (auto* glyph = dynamic_cast<AccessoryGlyph*>(shownAccessory_.get())) glyph->setHighlighted(inks);
}

// ---------------------------------------------------------------- editing

void TableViewCell::setShouldIndentWhileEditing(bool on) {
    if (on == indentWhileEditing_) return;
    indentWhileEditing_ = on;
    setNeedsLayout();
}

void TableViewCell::setShowsReorderControl(bool on) {
    if (on == showsReorder_) return;
    // The grip also needs editing_; outside editing the flag is just stored for later.
    showsReorder_ = on;
    updateEditingControls(false);
}

void TableViewCell::setIndentationLevel(int level) {
    // Clamped before the comparison, so -1 on a cell at level 0 changes nothing.
    level = std::max(0, level);
    if (level == indentationLevel_) return;
    indentationLevel_ = level;
    setNeedsLayout();
}

void TableViewCell::setIndentationWidth(double width) {
    if (width == indentationWidth_) return;
    indentationWidth_ = std::max(0.0, width);
    setNeedsLayout();
}

void TableViewCell::setEditing(bool editing, bool animated) {
    ZB_ASSERT_MAIN_THREAD();
    if (editing == editing_) {
        // A repeated value still refreshes the controls, because the one on show may no longer
        // match editingStyle_.
        updateEditingControls(false);
        return;
    }
    editing_ = editing;
    // Leaving editing also ends a pending confirmation, otherwise the delete button would stay and
    // keep the accessory hidden.
    if (!editing) confirming_ = false;
    updateEditingControls(animated);
}

// Adds or removes the editing control, the reorder grip and the delete button to match the fields,
// then updates the accessory, which depends on the same state. Safe to repeat is the aim of each
// branch: it acts only where the subviews differ from what is wanted.
void TableViewCell::updateEditingControls(bool animated) {
    bool wantControl = editing_ && editingStyle_ != TableViewCellEditingStyle::None;
    if (wantControl) {
        auto* existing = dynamic_cast<EditingControl*>(editControl_.get());
        if (!existing || existing->editingStyle() != editingStyle_) {
            if (editControl_) editControl_->removeFromSuperview();
            auto control = std::make_shared<EditingControl>(editingStyle_);
            control->addAction(TouchUpInside, [](Control& sender, ControlEvent) {
                withCellAndTable(sender,
                                 [](TableView& t, TableViewCell& c) { TableView::Internals::editingControlTapped(t, c); });
            });
            editControl_ = control;
            Rect b = bounds();
            // When animated, the control starts just outside the left edge, and the layout at the
            // end of this method slides it to x 0.
            control->setFrame(Rect(animated ? -kEditingIndent : 0, 0, kEditingIndent, b.height() - separatorHeight_));
            addSubview(control);
        }
        static_cast<EditingControl*>(editControl_.get())->setTurned(confirming_);
    } else if (editControl_) {
        editControl_->removeFromSuperview();
        editControl_.reset();
    }
    bool wantGrip = editing_ && showsReorder_;
    if (wantGrip && !reorder_) {
        reorder_ = std::make_shared<ReorderControl>();
        addSubview(reorder_);
        Rect b = bounds();
        // Starts just beyond the right edge; layoutSubviews moves it in by its own width.
        reorder_->setFrame(Rect(b.width(), 0, kReorderWidth, b.height() - separatorHeight_));
    } else if (!wantGrip && reorder_) {
        reorder_->removeFromSuperview();
        reorder_.reset();
    }
    if (confirming_) {
        if (!deleteButton_) {
            auto button = std::make_shared<DeleteButton>("Delete");
            button->addAction(TouchUpInside, [](Control& sender, ControlEvent) {
                withCellAndTable(sender, [](TableView& t, TableViewCell& c) { TableView::Internals::confirmDelete(t, c); });
            });
            deleteButton_ = button;
        }
        // The button is kept after its first use and only taken off the cell, so its superview,
        // not its existence, tells whether it is showing.
        if (deleteButton_->superview() != this) {
            addSubview(deleteButton_);
            Size s = deleteButton_->sizeThatFits(Size());
            Rect b = bounds();
            deleteButton_->setFrame(Rect(b.width() - kPad - s.width, (b.height() - separatorHeight_ - s.height) / 2,
                                         s.width, s.height));
            if (animated && window()) {
                performWithoutAnimation([&] { deleteButton_->setAlpha(0); });
                View::animate(0.2, [&] { deleteButton_->setAlpha(1); });
            }
        }
    } else if (deleteButton_ && deleteButton_->superview() == this) {
        deleteButton_->removeFromSuperview();
    }
    updateAccessory();
    if (animated && window()) {
        // Laying out inside the animation block makes the frame changes themselves animate.
        // Without a window a normal layout request is enough.
        View::animate(kEditDuration, [this] { layoutSubviews(); });
    } else {
        setNeedsLayout();
    }
}

void TableViewCell::setShowingDeleteConfirmation(bool on, bool animated, const std::string& title) {
    // Before the early return, so that a new title reaches a confirmation that is already showing.
    if (on && deleteButton_) static_cast<DeleteButton*>(deleteButton_.get())->setTitle(title);
    if (on == confirming_) return;
    confirming_ = on;
    updateEditingControls(animated);
    // The first confirmation creates its button in updateEditingControls, too late for the
    // assignment above, so the title is set again.
    if (on && deleteButton_) static_cast<DeleteButton*>(deleteButton_.get())->setTitle(title);
}

// Clears selection, highlight, confirmation and index path before the cell serves another row.
// Label texts, image, accessories and editing state remain, so whoever fills the cell must set
// them for the new row.
void TableViewCell::prepareForReuse() {
    setHighlighted(false);
    setSelected(false);
    if (confirming_) setShowingDeleteConfirmation(false, false);
    indexPath_.reset();
}

// Looks at the direct parent only: a cell wrapped in another view reports no table.
TableView* TableViewCell::tableView() const { return dynamic_cast<TableView*>(superview()); }

Control* TableViewCell::deleteConfirmationButton() const {
    // A button left over from an earlier confirmation is not reported.
    return deleteButton_ && deleteButton_->superview() == this ? deleteButton_.get() : nullptr;
}
Control* TableViewCell::editingControl() const { return editControl_.get(); }
View* TableViewCell::reorderControl() const { return reorder_.get(); }
Control* TableViewCell::detailButton() const {
    return shownAccessory_ ? dynamic_cast<Control*>(dynamic_cast<DetailButton*>(shownAccessory_.get())) : nullptr;
}

// ---------------------------------------------------------------- the table's look

void TableViewCell::setTableLook(bool grouped, TableViewCellGroupPosition position,
                                 TableViewCellSeparatorStyle separator, Color separatorColor, double separatorHeight) {
    bool changed = grouped != grouped_ || position != position_ || separator != separatorStyle_ ||
                   separatorColor != separatorColor_ || separatorHeight != separatorHeight_;
    // Repeated calls with the same look cost no layout.
    if (!changed) return;
    bool wasGrouped = grouped_;
    grouped_ = grouped;
    position_ = position;
    separatorStyle_ = separator;
    separatorColor_ = separatorColor;
    separatorHeight_ = separatorHeight;
    if (grouped) {
        // In a grouped table the separator colour draws the border of the group background instead
        // of a line, and a separator style of None makes that border clear.
        Color border = separator == TableViewCellSeparatorStyle::None ? Color::clear() : separatorColor;
        Color fill = cellColor_.value_or(Color::white());
        if (!groupBackground_) {
            groupBackground_ = std::make_shared<CellBackground>(fill, fill, true, position, border);
            insertSubview(groupBackground_, 0);
        } else {
            // Only the shape needs renewing, as setBackgroundColor keeps the fill up to date while
            // the cell is grouped.
            static_cast<CellBackground*>(groupBackground_.get())->setShape(true, position, border);
        }
        groupBackground_->setHidden(background_ != nullptr);
        if (!wasGrouped) View::setBackgroundColor(std::nullopt);
    } else if (groupBackground_) {
        groupBackground_->removeFromSuperview();
        groupBackground_.reset();
        if (wasGrouped) View::setBackgroundColor(cellColor_);
    }
    if (defaultSelected_) {
        static_cast<CellBackground*>(defaultSelected_.get())
            ->setShape(grouped, position, grouped ? separatorColor : Color::clear());
    }
    separator_->setBackgroundColor(separatorColor);
    separator_->setHidden(grouped || separator == TableViewCellSeparatorStyle::None || separatorHeight <= 0);
    setNeedsLayout();
}

// ---------------------------------------------------------------- layout

void TableViewCell::layoutSubviews() {
    // Parts come first, since the frames below depend on which labels, image and accessory exist.
    // The width is then handed out from the edges inward: indent on the left; grip, then delete
    // button or accessory, on the right; the content view gets the rest.
    makePartsIfNeeded();
    Rect b = bounds();
    // A hidden separator takes no height. With a height of 44 and a separator of 1, h is 43; with
    // the separator hidden it is 44.
    double sep = separator_->isHidden() ? 0 : separatorHeight_;
    double h = std::max(0.0, b.height() - sep);
    if (background_) background_->setFrame(Rect(0, 0, b.width(), b.height()));
    if (groupBackground_) groupBackground_->setFrame(Rect(0, 0, b.width(), b.height()));
    for (auto* sel : {selectedBackground_.get(), defaultSelected_.get()}) {
        if (sel && sel->superview() == this) sel->setFrame(Rect(0, 0, b.width(), b.height()));
    }
    separator_->setFrame(Rect(0, b.height() - sep, b.width(), sep));
    // Subviews added later would cover the separator. The check avoids reordering when it is
    // already in front.
    if (separator_ != subviews().back()) bringSubviewToFront(separator_.get());

    double left = 0;
    if (editing_ && indentWhileEditing_) left = kEditingIndent;
    left += indentationLevel_ * indentationWidth_;
    if (editControl_) {
        editControl_->setFrame(Rect(0, 0, kEditingIndent, h));
        editControl_->setAlpha(1);
    }
    double right = b.width();
    if (reorder_) {
        reorder_->setFrame(Rect(b.width() - kReorderWidth, 0, kReorderWidth, h));
        right -= kReorderWidth;
    }
    if (confirming_ && deleteButton_) {
        Size s = deleteButton_->sizeThatFits(Size());
        deleteButton_->setFrame(Rect(right - kPad - s.width, std::round((h - s.height) / 2), s.width, s.height));
        right = deleteButton_->frame().minX() - 4;
    } else if (shownAccessory_) {
        Size s = shownAccessory_->bounds().size;
        double x = right - kPad - s.width;
        // The detail button sits 4 from the edge instead of 10. For a glyph 10 wide in a cell 320
        // wide, x is 300 and the content ends at 298.
        if (dynamic_cast<DetailButton*>(shownAccessory_.get())) x = right - 4 - s.width;
        shownAccessory_->setFrame(Rect(x, std::round((h - s.height) / 2), s.width, s.height));
        right = x - 2;
    }
    // Clamped at 0 for narrow cells where indent and controls use up the whole width.
    content_->setFrame(Rect(left, 0, std::max(0.0, right - left), h));

    // The labels and the image inside the content view.
    Rect cb = content_->bounds();
    double x = kPad;
    if (image_) {
        Size is = image_->image().isNull() ? Size() : image_->sizeThatFits(Size());
        if (is.width > 0) {
            // Each side is capped at the content height. An image of 60 by 30 in a content height
            // of 43 gets a frame of 43 by 30, and the text starts at 10 + 43 + 10 = 63. An empty
            // image leaves the text at 10.
            double iw = std::min(is.width, cb.height()), ih = std::min(is.height, cb.height());
            image_->setFrame(Rect(kPad, std::round((cb.height() - ih) / 2), iw, ih));
            x = kPad + iw + kPad;
        } else {
            image_->setFrame(Rect(kPad, 0, 0, 0));
        }
    }
    double w = std::max(0.0, cb.width() - x - kPad);
    Label* text = text_.get();
    Label* detail = detail_.get();
    bool hasDetail = detail && !detail->text().empty();
    switch (style_) {
        case TableViewCellStyle::Default:
            if (text) text->setFrame(Rect(x, 0, w, cb.height()));
            break;
        case TableViewCellStyle::Subtitle: {
            // An empty detail text counts as none: the main label gets the full height and the
            // detail label a height of 0.
            if (!hasDetail) {
                if (text) text->setFrame(Rect(x, 0, w, cb.height()));
                if (detail) detail->setFrame(Rect(x, cb.height(), w, 0));
                break;
            }
            double th = text ? std::ceil(text->font().lineHeight()) : 0;
            double dh = std::ceil(detail->font().lineHeight());
            // Centres both lines as one block. With line heights of 22 and 18 in 43, top is 1.5
            // rounded to 2, and the detail starts at 24.
            double top = std::round((cb.height() - th - dh) / 2);
            if (text) text->setFrame(Rect(x, top, w, th));
            detail->setFrame(Rect(x, top + th, w, dh));
            break;
        }
        case TableViewCellStyle::Value1: {
            double dw = 0;
            // The detail takes its natural width up to 60 percent of the space. In a content width
            // of 320 without image, w is 300 and the cap 180; a detail of 100 sits at x 210 and
            // leaves the text 190, which ends 10 before it.
            if (hasDetail) dw = std::min(std::ceil(detail->sizeThatFits(Size()).width), w * 0.6);
            if (detail) detail->setFrame(Rect(cb.width() - kPad - dw, 0, dw, cb.height()));
            double tw = std::max(0.0, w - (dw > 0 ? dw + kPad : 0));
            if (text) text->setFrame(Rect(x, 0, tw, cb.height()));
            break;
        }
        case TableViewCellStyle::Value2: {
            // Fixed columns that ignore the image: the text takes 10 to 77 and the detail starts
            // at 83.
            if (text) text->setFrame(Rect(kPad, 0, kValue2Column, cb.height()));
            double dx = kPad + kValue2Column + 6;
            if (detail) detail->setFrame(Rect(dx, 0, std::max(0.0, cb.width() - dx - kPad), cb.height()));
            break;
        }
    }
}

// ---------------------------------------------------------------- dump

void TableViewCell::describeSubviews(std::vector<const View*>& out) const {
    // Asks for the parts first, as describe and the const getters do, before the subviews are
    // listed.
    partsForReading();
    View::describeSubviews(out);
}

std::string TableViewCell::describe() const {
    partsForReading();
    std::string out = View::describe();
    // Adds only what is set, in a fixed order: a selected cell with the identifier row ends in
    // "reuse=row selected".
    if (indexPath_) out.append(" ").append(indexPath_->toString());
    if (text_ && !text_->text().empty()) out.append(" ").append(describeQuoted(text_->text()));
    if (!reuseIdentifier_.empty()) out += " reuse=" + reuseIdentifier_;
    if (selected_) out += " selected";
    if (highlighted_) out += " highlighted";
    if (editing_) out += " editing";
    return out;
}

}  // namespace ui
