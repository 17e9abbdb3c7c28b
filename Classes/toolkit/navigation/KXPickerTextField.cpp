/*
 * Keeps a row of token views in front of the typed text and grows the field to hold them. Adding
 * or selecting a token goes through setText, which with a data source runs updateHeight, and so
 * layoutCells, before the text changes. layoutCells leaves its result in cursorOrigin_ and
 * lineCount_; the text rects, the scrolling and sizeThatFits read those, so they depend on it
 * having run. insertText and deleteBackward first move the selection onto a marker, and
 * shouldUpdate settles whether a keystroke edits text or tokens. selectedCell_ is a bare pointer
 * to a view owned by cellViews_, so code that drops a token must clear it.
 */
#include "toolkit/navigation/KXPickerTextField.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/Settings.h"
#include "core/Text.h"
#include "graphics/Text.h"
#include "toolkit/navigation/KXTableView.h"
#include "toolkit/navigation/KXTableViewDataSource.h"
#include "toolkit/style/KXGlobal.h"
#include "toolkit/style/KXGlobalSheet.h"
#include "toolkit/style/KXStyleSheet.h"
#include "toolkit/style/UIViewKXCategory.h"
#include "ui/Label.h"
#include "ui/ScrollView.h"
#include "ui/TableView.h"

namespace {

constexpr double kPickerLineGap = 12;      // between two lines of tokens
constexpr double kPickerStartX = 8;        // first token without a left view
constexpr double kPickerTokenGap = 8;      // between tokens, and after the last
constexpr double kPickerRightReserve = 38; // the right view's square
// Less room than this after the last token sends the typed text to a line of its own.
constexpr double kPickerMinTypingWidth = 50;

double pickerRound(double v) { return std::round(v); }

}  // namespace

KXPickerTextFieldDelegate::~KXPickerTextFieldDelegate() = default;

// ---------------------------------------------------------------- token

KXPickerViewCell::KXPickerViewCell(const gfx::Rect& frame) : KXView(frame) {
    labelView_ = ui::View::make<ui::Label>();
    labelView_->setBackgroundColor(ui::Color::clear());
    auto sheet = KXGlobalDefaultSheet();
    labelView_->setTextColor(sheet->textColor());
    labelView_->setHighlightedTextColor(sheet->highlightedTextColor());
    labelView_->setLineBreakMode(gfx::LineBreak::TruncateTail);
    addSubview(labelView_);
    setBackgroundColor(ui::Color::clear());
    updateStyle();
}

KXPickerViewCell::~KXPickerViewCell() = default;

std::string KXPickerViewCell::label() const { return labelView_->text(); }

void KXPickerViewCell::setLabel(const std::string& label) { labelView_->setText(label); }

const gfx::Font& KXPickerViewCell::font() const { return labelView_->font(); }

void KXPickerViewCell::setFont(const gfx::Font& font) { labelView_->setFont(font); }

void KXPickerViewCell::setSelected(bool selected) {
    selected_ = selected;
    labelView_->setHighlighted(selected);
    updateStyle();
    setNeedsDisplay();
}

void KXPickerViewCell::updateStyle() {
    setStyle(KXStyleSheet::globalStyleSheet()->styleWithSelector("pickerCell:", selected_ ? 4u : 0u));
}

void KXPickerViewCell::layoutSubviews() {
    KXView::layoutSubviews();
    // These insets mirror the 16 by 6 that sizeThatFits adds, so a token sized to fit gives its
    // label just the measured text: text of 40 by 18 makes a token of 56 by 24 and a label of 40
    // by 18 again.
    labelView_->setFrame(gfx::Rect(8, 3, pickerRound(width() - 16), pickerRound(height() - 6)));
}

gfx::Size KXPickerViewCell::sizeThatFits(gfx::Size) const {
    gfx::Size text = gfx::measureText(label(), font(), 0, 1);
    // Text 300 wide would need 316 and is held to 250, which leaves the label 234 and makes it
    // truncate its tail.
    return gfx::Size(std::min(text.width + 16, kMaxWidth), text.height + 6);
}

std::string KXPickerViewCell::describe() const {
    std::string line = KXView::describe();
    line += " token=\"" + label() + "\"";
    if (selected_) line += " selected";
    return line;
}

// ---------------------------------------------------------------- field

KXPickerTextField::KXPickerTextField(const gfx::Rect& frame) : KXSearchTextField(frame) {
    // The qualified call goes past this class's own setText, so no height or layout work runs
    // while the field is still being built.
    ui::TextField::setText(kTokenMarker);
    setContentVerticalAlignment(ui::ContentVerticalAlignment::Top);
    setClearButtonMode(ui::TextFieldViewMode::Never);
    setReturnKeyType(ui::ReturnKeyType::Done);
    setEnablesReturnKeyAutomatically(false);
    addAction(ui::EditingDidEnd, [this] { textFieldDidEndEditing(); }, this);
}

KXPickerTextField::~KXPickerTextField() = default;

std::shared_ptr<KXPickerTextFieldDelegate> KXPickerTextField::pickerDelegate() const {
    // Gives null when the delegate is unset or is of another type, which is why each caller tests
    // the result.
    return std::dynamic_pointer_cast<KXPickerTextFieldDelegate>(delegate());
}

void KXPickerTextField::setDataSource(std::shared_ptr<KXTableViewDataSource> dataSource) {
    KXSearchTextField::setDataSource(std::move(dataSource));
    // Whether there is a data source decides how layoutSubviews places the text, so the old
    // placement no longer holds.
    setNeedsLayout();
}

// ---- tokens

std::vector<KXObject> KXPickerTextField::cells() const {
    std::vector<KXObject> objects;
    objects.reserve(cellViews_.size());
    for (const auto& cell : cellViews_) objects.push_back(cell->object());
    return objects;
}

void KXPickerTextField::addCellWithObject(const KXObject& object) {
    auto cell = ui::View::make<KXPickerViewCell>();
    cell->setObject(object);
    // The label is worked out once, here; a later change in what the source answers does not reach
    // tokens already in the field.
    cell->setLabel(labelForObject(object));
    cell->setFont(font());
    // Touches go to the field, which finds the token under them.
    cell->setUserInteractionEnabled(false);
    cellViews_.push_back(cell);
    addSubview(cell);
    // The token must be in cellViews_ by now, since setText measures the height from that list.
    // The marker also replaces whatever was typed to find the object.
    setText(kTokenMarker);
    // Told last, so the delegate finds the token placed and the text reset. The index is that of
    // the new last token: 2 for the third one.
    if (auto d = pickerDelegate()) d->textFieldDidAddCellAtIndex(*this, int(cellViews_.size()) - 1);
}

// The index must be within cellViews_. No layout is redone here; callers follow up with setText or
// updateHeight, so the delegate hears of the removal before the remaining tokens move.
void KXPickerTextField::detachCellAtIndex(size_t index) {
    // This copy keeps the view alive after the erase, until it has left its superview.
    std::shared_ptr<KXPickerViewCell> cell = cellViews_[index];
    // Cleared before the token can go away, as selectedCell_ does not own it.
    if (selectedCell_ == cell.get()) selectedCell_ = nullptr;
    cellViews_.erase(cellViews_.begin() + long(index));
    cell->removeFromSuperview();
    if (auto d = pickerDelegate()) d->textFieldDidRemoveCellAtIndex(*this, int(index));
}

void KXPickerTextField::removeCellWithObject(const KXObject& object) {
    for (size_t i = 0; i < cellViews_.size(); ++i) {
        if (cellViews_[i]->object() != object) continue;
        detachCellAtIndex(i);
        break;
    }
    // The same text is set again for the sake of setText's height and layout pass.
    setText(text());
}

void KXPickerTextField::removeAllCells() {
    for (const auto& cell : cellViews_) cell->removeFromSuperview();
    cellViews_.clear();
    // The tokens it could point to have just been released.
    selectedCell_ = nullptr;
}

// The cell must be one of this field's tokens, or null to clear the selection. Selecting a token
// replaces the typed text with the selection marker, and clearing puts the token marker in its
// place while tokens remain.
void KXPickerTextField::setSelectedCell(KXPickerViewCell* cell) {
    if (selectedCell_) selectedCell_->setSelected(false);
    selectedCell_ = cell;
    if (cell) {
        cell->setSelected(true);
        setText(kSelectionMarker);
    } else if (!cellViews_.empty()) {
        setText(kTokenMarker);
    }
}

void KXPickerTextField::removeSelectedCell() {
    if (!selectedCell_) return;
    KXPickerViewCell* cell = selectedCell_;
    // Cleared up front, with the local pointer kept for the search, so that the delegate call in
    // detachCellAtIndex already sees no selection.
    selectedCell_ = nullptr;
    cell->setSelected(false);
    // Identity of the token itself: two tokens may hold equal plain values.
    for (size_t i = 0; i < cellViews_.size(); ++i) {
        if (cellViews_[i].get() != cell) continue;
        detachCellAtIndex(i);
        break;
    }
    setText(cellViews_.empty() ? "" : kTokenMarker);
}

void KXPickerTextField::selectLastCell() {
    if (!cellViews_.empty()) setSelectedCell(cellViews_.back().get());
}

std::string KXPickerTextField::labelForObject(const KXObject& object) {
    if (const auto& source = dataSource()) {
        std::string label = source->tableViewLabelForObject(*tableView(), object);
        if (!label.empty()) return label;
    }
    return object.description();
}

// ---- geometry

double KXPickerTextField::marginY() const { return std::floor(font().lineHeight() / 1.75); }

double KXPickerTextField::topOfLine(int line) const {
    if (line <= 0) return 0;
    double l = font().lineHeight();
    return marginY() + line * l + kPickerLineGap * line - kPickerLineGap;
}

double KXPickerTextField::centerOfLine(int line) const {
    return topOfLine(line) + std::floor((font().lineHeight() + kPickerLineGap) / 2);
}

double KXPickerTextField::heightWithLines(int lines) const {
    double m = marginY();
    if (lines <= 0) return 2 * m;
    // Must agree with what layoutCells returns for the same number of lines. With a line height of
    // 20, two lines give 40 + 12 + 22 = 74 in both.
    return lines * font().lineHeight() + kPickerLineGap * (lines - 1) + 2 * m;
}

double KXPickerTextField::rightReserve() const { return rightView() ? kPickerRightReserve : 0; }

// Fills lines from left to right and leaves cursorOrigin_ where the typed text starts. It moves
// the tokens but not the field's own frame, so layoutSubviews can call it without setting off a
// resize.
double KXPickerTextField::layoutCells() {
    const double l = font().lineHeight();
    const double m = marginY();
    // The left view sits 8 in, so adding 12 to its width leaves 4 between it and the first token.
    const double startX = leftView() ? leftView()->width() + 12 : kPickerStartX;
    const double reserve = rightReserve();
    const double w = width();
    cursorOrigin_ = gfx::Point(startX, m);
    lineCount_ = 1;
    // A field without a width would wrap at each token, so it reports the height of one line and
    // places nothing.
    if (w == 0) return cursorOrigin_.y + l + m;
    for (const auto& cell : cellViews_) {
        cell->sizeToFit();
        const double cw = cell->width();
        // At a width of 200 with no side views, a token 90 wide fits at x 8, as 8 + 90 + 8 = 106.
        // A second one would reach 106 + 90 + 8 = 204 and wraps back to x 8. The right view's
        // reserve counts on each line, not just on the last.
        if (cursorOrigin_.x + cw + reserve + kPickerTokenGap >= w) {
            cursorOrigin_.x = startX;
            cursorOrigin_.y += l + kPickerLineGap;
            ++lineCount_;
        }
        // Raised by the label's top inset of 3, so that the token's text lines up with the typed
        // text.
        cell->setFrame(gfx::Rect(pickerRound(cursorOrigin_.x), cursorOrigin_.y - 3, cw, cell->height()));
        cursorOrigin_.x += cw + kPickerTokenGap;
    }
    // In the same example the text would start at 106 on the second line with 200 - 114 = 86 left,
    // so it stays there. With under 50 left it would open a further line, which adds to the height
    // even though it holds no token.
    if (w - (cursorOrigin_.x + reserve + kPickerTokenGap) < kPickerMinTypingWidth) {
        cursorOrigin_.x = startX;
        cursorOrigin_.y += l + kPickerLineGap;
        ++lineCount_;
    }
    return cursorOrigin_.y + l + m;
}

void KXPickerTextField::updateHeight() {
    // Run before the early return, because the tokens need placing even when the height stays the
    // same.
    const double needed = layoutCells();
    // A height of 0 means the field has not been given a size yet, and it is left that way.
    if (height() == 0 || height() == needed) return;
    gfx::Rect f = frame();
    f.size.height = needed;
    setFrame(f);
    setNeedsDisplay();
    // The new frame is already set, so the delegate can read the height from the field.
    if (auto d = pickerDelegate()) d->textFieldDidResize(*this);
    scrollToVisibleLine(true);
}

void KXPickerTextField::scrollToVisibleLine(bool animated) {
    if (!isEditing()) return;
    auto* scroll = UIViewKXCategory::ancestorOrSelfWithClass<ui::ScrollView>(superview());
    if (!scroll) return;
    gfx::Point top = UIViewKXCategory::offsetFromView(*this, scroll);
    // Brings the field's top to the top of the scroll view and keeps the sideways offset.
    scroll->setContentOffset(gfx::Point(scroll->contentOffset().x, top.y), animated);
}

void KXPickerTextField::scrollToEditingLine(bool animated) {
    auto* scroll = UIViewKXCategory::ancestorOrSelfWithClass<ui::ScrollView>(superview());
    if (!scroll) return;
    gfx::Point top = UIViewKXCategory::offsetFromView(*this, scroll);
    // With two lines of height 20 this aims 31 below the field's top, which hides the first line
    // and keeps the line being typed in view.
    double y = top.y + (lineCount_ > 1 ? topOfLine(lineCount_ - 1) : 0);
    scroll->setContentOffset(gfx::Point(scroll->contentOffset().x, y), animated);
}

// ---- typing

bool KXPickerTextField::hasText() const {
    const std::string& t = text();
    // A single space typed by the user equals the token marker and so counts as no text.
    return !t.empty() && t != kTokenMarker && t != kSelectionMarker;
}

bool KXPickerTextField::shouldUpdate(bool deleting) {
    if (deleting) {
        if (!hasText() && !selectedCell_ && !cellViews_.empty()) {
            selectLastCell();
            // Refusing the change keeps the selection marker that selectLastCell has just set from
            // being erased.
            return false;
        }
        if (selectedCell_) {
            removeSelectedCell();
            (void)KXSearchTextField::shouldUpdate(true);
            // removeSelectedCell has already set the text, so a further deletion must not follow.
            // The search field is still called for the search it schedules, and its answer is
            // dropped.
            return false;
        }
    } else if (!hasText() && selectedCell_) {
        // The typed character takes the selection marker's place (insertText
        // replaces the marker), so only the token goes here.
        for (size_t i = 0; i < cellViews_.size(); ++i) {
            if (cellViews_[i].get() != selectedCell_) continue;
            selectedCell_->setSelected(false);
            detachCellAtIndex(i);
            break;
        }
        selectedCell_ = nullptr;
        // updateHeight is called directly because setText would overwrite the text in the middle
        // of the keystroke.
        if (dataSource()) updateHeight();
        setNeedsLayout();
    }
    return KXSearchTextField::shouldUpdate(deleting);
}

void KXPickerTextField::deleteBackward() {
    // A backspace always reaches a marker, wherever the caret was put.
    if (!hasText() && !text().empty()) setSelectedRange(ui::TextRange{core::text::length(text()), 0});
    KXSearchTextField::deleteBackward();
}

bool KXPickerTextField::insertText(const std::string& typed) {
    // What is typed over a marker takes its place: the change covers it.
    if (!hasText() && !text().empty()) setSelectedRange(ui::TextRange{0, core::text::length(text())});
    return KXSearchTextField::insertText(typed);
}

void KXPickerTextField::setText(std::string newText) {
    // The height depends on the tokens and not on the text, so it can be settled first;
    // cursorOrigin_ is then current when the new text arrives.
    if (dataSource()) updateHeight();
    KXSearchTextField::setText(std::move(newText));
    setNeedsLayout();
}

void KXPickerTextField::textFieldDidEndEditing() {
    // Without this test, ending the edit would replace typed text with the token marker whenever
    // the field holds tokens.
    if (selectedCell_) setSelectedCell(nullptr);
}

bool KXPickerTextField::beginTracking(gfx::Point location, const ui::Touch& touch) {
    // The search field handles the touch first, and its answer is returned whether or not a token
    // was hit.
    bool tracking = KXSearchTextField::beginTracking(location, touch);
    if (!dataSource()) return tracking;
    for (const auto& cell : cellViews_) {
        if (cell->frame().contains(location)) {
            setSelectedCell(cell.get());
            if (!isFirstResponder()) becomeFirstResponder();
            return tracking;
        }
    }
    if (selectedCell_) setSelectedCell(nullptr);
    return tracking;
}

// ---- search results

gfx::Rect KXPickerTextField::rectForSearchResults(bool withKeyboard) {
    ui::View* host = superviewForSearchResults();
    if (!host) return {};
    // The field's bottom in the host (its own frame's bottom when it sits
    // directly in the host, as the composer's rows do).
    const double y = UIViewKXCategory::offsetFromView(*this, host).y + height() - 1;
    const double keyboard = withKeyboard ? KXCurrentKeyboardHeight() : 0;
    const double hostTop =
        core::Settings::shared().boolForKey("IsOniPad") ? 64 : UIViewKXCategory::screenY(*host);
    // Room is left for one line of the field, however many it has, in step with
    // scrollToEditingLine bringing the last line to the top. On a screen of 480 with a keyboard of
    // 216, a line height of 20 and a host top of 64, this is 480 - 216 - 42 - 64 + 1 = 159.
    const double h = KXOrientedScreenBounds().size.height - keyboard - heightWithLines(1) - hostTop + 1;
    return gfx::Rect(0, pickerRound(y), pickerRound(host->width()), pickerRound(h));
}

void KXPickerTextField::showSearchResults(bool show) {
    KXSearchTextField::showSearchResults(show);
    if (show) {
        scrollToEditingLine(true);
        return;
    }
    // Unlike scrollToVisibleLine, this scrolls back even when the field is no longer being edited.
    if (auto* scroll = UIViewKXCategory::ancestorOrSelfWithClass<ui::ScrollView>(superview())) {
        gfx::Point top = UIViewKXCategory::offsetFromView(*this, scroll);
        scroll->setContentOffset(gfx::Point(scroll->contentOffset().x, top.y), true);
    }
}

void KXPickerTextField::tableViewDidSelectRowAtIndexPath(ui::TableView& table, const ui::IndexPath& indexPath) {
    table.deselectRowAtIndexPath(indexPath, false);
    const auto& source = dataSource();
    if (!source) return;
    KXObject object = source->tableViewObjectForRowAtIndexPath(table, indexPath);
    // A row may stand for no object, and such a row adds no token.
    if (object.isNull()) return;
    addCellWithObject(object);
}

// ---- placement

gfx::Rect KXPickerTextField::textRectForBounds(const gfx::Rect& bounds) const {
    // An empty rect left of the field keeps the selection marker out of sight.
    if (dataSource() && text() == kSelectionMarker) return gfx::Rect(-10, 0, 0, 0);
    gfx::Rect r = bounds;
    r.origin.x += cursorOrigin_.x;
    r.origin.y += cursorOrigin_.y;
    r.size.width -= cursorOrigin_.x + kPickerTokenGap + rightReserve();
    // One line high at most, and not below 0 when the bounds are still shorter than the line the
    // tokens have reached.
    r.size.height = std::max(0.0, std::min(r.size.height - cursorOrigin_.y, font().lineHeight()));
    return r;
}

gfx::Rect KXPickerTextField::editingRectForBounds(const gfx::Rect& bounds) const { return textRectForBounds(bounds); }

gfx::Rect KXPickerTextField::placeholderRectForBounds(const gfx::Rect& bounds) const {
    return textRectForBounds(bounds);
}

gfx::Rect KXPickerTextField::leftViewRectForBounds(const gfx::Rect& bounds) const {
    if (!leftView()) return bounds;
    return gfx::Rect(bounds.origin.x + 8, marginY(), pickerRound(leftView()->width()),
                     pickerRound(leftView()->height()));
}

gfx::Rect KXPickerTextField::rightViewRectForBounds(const gfx::Rect& bounds) const {
    if (!rightView()) return bounds;
    // Anchored to the bottom right corner, so the view stays beside the last line as the field
    // grows.
    return gfx::Rect(bounds.size.width - kPickerRightReserve, bounds.size.height - kPickerRightReserve,
                     kPickerRightReserve, kPickerRightReserve);
}

gfx::Size KXPickerTextField::sizeThatFits(gfx::Size size) const {
    auto* self = const_cast<KXPickerTextField*>(this);
    // Despite the const, this moves the tokens and updates lineCount_. It wraps at the field's
    // current width, not at size.width.
    if (dataSource()) self->layoutCells();
    return gfx::Size(size.width, heightWithLines(lineCount_));
}

void KXPickerTextField::layoutSubviews() {
    if (dataSource()) {
        // Done before the base class lays out, since the text rects are computed from
        // cursorOrigin_.
        layoutCells();
    } else {
        cursorOrigin_ = gfx::Point(leftView() ? kPickerStartX + leftView()->width() + 4 : kPickerStartX, marginY());
    }
    KXSearchTextField::layoutSubviews();
}

std::string KXPickerTextField::describe() const {
    std::string line = KXSearchTextField::describe();
    line += " lines=" + std::to_string(lineCount_);
    if (selectedCell_) line += " token-selected";
    return line;
}
