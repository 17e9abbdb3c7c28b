// The picker text field: a one-line text field with a row of tokens in front
// of the text being typed. Each token (KXPickerViewCell) shows the label of
// one chosen object; tokens wrap onto further lines and the field grows in
// height with them. While the user types, the field searches its data source
// the way every search field does (KXSearchTextField: a search on the next
// pass of the run loop, results shown as the model reports) and lays the
// matches out in a results table below itself; choosing a match adds it as a
// token.
//
// Text markers. Besides what the user typed, the field's text carries one of
// two one-character markers: a single space while tokens exist and nothing is
// typed, and a grave accent while a token is selected (never drawn).
// hasText() is true only for text that is neither marker. Typing over a
// marker replaces it, so typed text never starts with the marker.
//
// Backspace: with nothing typed, the first press selects the last token and
// the next one removes it. Typing while a token is selected removes the token
// and keeps the character. A tap on a token selects it and focuses the field;
// a tap elsewhere in the field, or the end of editing, clears the selection.
//
// Without a data source the field is a plain one-line text field (no tokens
// laid out, no search, no growth), whose text still starts as the single
// space.
//
// Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "toolkit/navigation/KXObject.h"
#include "toolkit/navigation/KXSearchTextField.h"
#include "toolkit/style/KXView.h"
#include "ui/IndexPath.h"

namespace ui {
class Label;
}  // namespace ui
class KXPickerTextField;

// What the field's delegate may hear besides the text-field calls.
class KXPickerTextFieldDelegate : public KXSearchTextFieldDelegate {
public:
    ~KXPickerTextFieldDelegate() override;
    virtual void textFieldDidAddCellAtIndex(KXPickerTextField& field, int index) {}
    virtual void textFieldDidRemoveCellAtIndex(KXPickerTextField& field, int index) {}
    // The field took a new height for its tokens.
    virtual void textFieldDidResize(KXPickerTextField& field) {}
};

// One token.
class KXPickerViewCell : public KXView {
public:
    static constexpr double kMaxWidth = 250;

    explicit KXPickerViewCell(const gfx::Rect& frame = {});
    ~KXPickerViewCell() override;

    const KXObject& object() const { return object_; }
    void setObject(KXObject object) { object_ = std::move(object); }
    std::string label() const;
    void setLabel(const std::string& label);
    const gfx::Font& font() const;
    void setFont(const gfx::Font& font);
    bool isSelected() const { return selected_; }
    // Highlights the label and redraws with the selected style.
    void setSelected(bool selected);
    ui::Label& labelView() const { return *labelView_; }

    void layoutSubviews() override;
    // The label's size plus 16 by 6, at most kMaxWidth wide.
    gfx::Size sizeThatFits(gfx::Size size) const override;
    std::string describe() const override;

private:
    void updateStyle();

    KXObject object_;
    std::shared_ptr<ui::Label> labelView_;
    bool selected_ = false;
};

class KXPickerTextField : public KXSearchTextField {
public:
    static constexpr const char* kTokenMarker = " ";
    static constexpr const char* kSelectionMarker = "`";

    explicit KXPickerTextField(const gfx::Rect& frame = {});
    ~KXPickerTextField() override;

    void setDataSource(std::shared_ptr<KXTableViewDataSource> dataSource) override;

    // ---- tokens ----
    const std::vector<std::shared_ptr<KXPickerViewCell>>& cellViews() const { return cellViews_; }
    // The tokens' objects, in order.
    std::vector<KXObject> cells() const;
    void addCellWithObject(const KXObject& object);
    // The first token holding that very object (identity for items); the
    // layout is redone with or without a match.
    void removeCellWithObject(const KXObject& object);
    // No delegate call, no new layout.
    void removeAllCells();
    KXPickerViewCell* selectedCell() const { return selectedCell_; }
    void setSelectedCell(KXPickerViewCell* cell);
    void removeSelectedCell();
    void selectLastCell();
    // The data source's label for the object; else its description.
    std::string labelForObject(const KXObject& object);

    // ---- geometry ----
    int lineCount() const { return lineCount_; }
    gfx::Point cursorOrigin() const { return cursorOrigin_; }
    // The largest whole number not above the line height / 1.75.
    double marginY() const;
    double topOfLine(int line) const;
    double centerOfLine(int line) const;
    double heightWithLines(int lines) const;
    // Places the tokens; answers the height they need.
    double layoutCells();
    // Takes the height the tokens need (and tells the delegate).
    void updateHeight();
    void scrollToVisibleLine(bool animated);
    void scrollToEditingLine(bool animated);

    // ---- typing ----
    // Typed text that is neither marker.
    bool hasText() const override;
    // The backspace rules, then the search field's scheduled search; answers
    // whether the change may go ahead.
    bool shouldUpdate(bool deleting) override;

    // ---- search results ----
    // The search field's showing and hiding, then the enclosing scroll view
    // moves to the editing line (showing) or to the field's top (hiding).
    void showSearchResults(bool show) override;
    // Below the field, down to the keyboard (when asked) less one line.
    gfx::Rect rectForSearchResults(bool withKeyboard) override;
    // Adds the row's object as a token (in place of the delegate's call).
    void tableViewDidSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;

    // ---- TextField ----
    void setText(std::string text) override;
    void deleteBackward() override;
    bool insertText(const std::string& text) override;
    bool beginTracking(gfx::Point location, const ui::Touch& touch) override;
    gfx::Rect textRectForBounds(const gfx::Rect& bounds) const override;
    gfx::Rect editingRectForBounds(const gfx::Rect& bounds) const override;
    gfx::Rect placeholderRectForBounds(const gfx::Rect& bounds) const override;
    gfx::Rect leftViewRectForBounds(const gfx::Rect& bounds) const override;
    gfx::Rect rightViewRectForBounds(const gfx::Rect& bounds) const override;
    gfx::Size sizeThatFits(gfx::Size size) const override;
    void layoutSubviews() override;
    std::string describe() const override;

private:
    std::shared_ptr<KXPickerTextFieldDelegate> pickerDelegate() const;
    double rightReserve() const;
    // Takes the token out of the list and the view, and tells the delegate.
    void detachCellAtIndex(size_t index);
    void textFieldDidEndEditing();

    std::vector<std::shared_ptr<KXPickerViewCell>> cellViews_;
    KXPickerViewCell* selectedCell_ = nullptr;
    int lineCount_ = 1;
    gfx::Point cursorOrigin_;
};
