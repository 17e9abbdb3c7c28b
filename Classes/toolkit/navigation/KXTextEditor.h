// The growing text editor: a one-line text field that turns into a
// multi-line text view as soon as its text needs a second line (or Return is
// pressed), and grows its own height with the text between a minimum and an
// optional maximum number of lines. The message composer uses one for the
// body.
//
// Three classes make it: KXTextEditor (the view and its sizing rules),
// KXTextView (the multi-line face, which grows instead of scrolling) and
// KXTextEditorInternal (the delegate of both inner controls; it turns their
// callbacks into the editor's steps and the editor delegate's calls). While
// the editor swaps its faces, the begin- and end-of-editing callbacks are
// silenced until the next turn of the main queue, so that the delegate sees
// one continuous stretch of editing.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "ui/TextField.h"
#include "ui/TextView.h"
#include "toolkit/style/KXView.h"
#include "ui/View.h"

namespace ui {
class ScrollView;
}

class KXTextEditor;

// Every call is optional: the answering ones return std::nullopt when the
// delegate has nothing to say (the editor then uses its default).
class KXTextEditorDelegate {
public:
    virtual ~KXTextEditorDelegate();
    virtual std::optional<bool> textEditorShouldBeginEditing(KXTextEditor&) { return std::nullopt; }
    virtual std::optional<bool> textEditorShouldEndEditing(KXTextEditor&) { return std::nullopt; }
    virtual void textEditorDidBeginEditing(KXTextEditor&) {}
    virtual void textEditorDidEndEditing(KXTextEditor&) {}
    virtual std::optional<bool> textEditorShouldChangeTextInRange(KXTextEditor&, ui::TextRange,
                                                                  const std::string&) {
        return std::nullopt;
    }
    virtual void textEditorDidChange(KXTextEditor&) {}
    // False: the delegate resized the editor itself.
    virtual std::optional<bool> textEditorShouldResizeBy(KXTextEditor&, double) { return std::nullopt; }
    virtual std::optional<bool> textEditorShouldReturn(KXTextEditor&) { return std::nullopt; }
};

// The multi-line face. While it grows with the text and is not overflowed,
// every content offset asked of it becomes the origin.
class KXTextView : public ui::TextView {
public:
    using ui::TextView::TextView;
    bool autoresizesToText() const { return autoresizesToText_; }
    void setAutoresizesToText(bool on) { autoresizesToText_ = on; }
    bool overflowed() const { return overflowed_; }
    void setOverflowed(bool on) { overflowed_ = on; }
    using ui::TextView::setContentOffset;
    void setContentOffset(ui::Point offset) override;

private:
    bool autoresizesToText_ = false;
    bool overflowed_ = false;
};

class KXTextEditorInternal;

class KXTextEditor : public KXView {
public:
    explicit KXTextEditor(const ui::Rect& frame = {});
    ~KXTextEditor() override;

    std::shared_ptr<KXTextEditorDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<KXTextEditorDelegate> delegate);

    // The active face's text.
    std::string text() const;
    void setText(const std::string& text);

    // Kept by the text field; the text view copies them (not the
    // placeholder) once, when it is made.
    const std::string& placeholder() const { return textField_->placeholder(); }
    void setPlaceholder(std::string placeholder) { textField_->setPlaceholder(std::move(placeholder)); }
    const gfx::Font& font() const { return textField_->font(); }
    void setFont(const gfx::Font& font) { textField_->setFont(font); }
    ui::Color textColor() const { return textField_->textColor(); }
    void setTextColor(ui::Color color) { textField_->setTextColor(color); }
    ui::AutocapitalizationType autocapitalizationType() const { return textField_->autocapitalizationType(); }
    void setAutocapitalizationType(ui::AutocapitalizationType t) { textField_->setAutocapitalizationType(t); }
    ui::AutocorrectionType autocorrectionType() const { return textField_->autocorrectionType(); }
    void setAutocorrectionType(ui::AutocorrectionType t) { textField_->setAutocorrectionType(t); }
    ui::KeyboardType keyboardType() const { return textField_->keyboardType(); }
    void setKeyboardType(ui::KeyboardType t) { textField_->setKeyboardType(t); }
    ui::KeyboardAppearance keyboardAppearance() const { return textField_->keyboardAppearance(); }
    void setKeyboardAppearance(ui::KeyboardAppearance a) { textField_->setKeyboardAppearance(a); }
    ui::ReturnKeyType returnKeyType() const { return textField_->returnKeyType(); }
    void setReturnKeyType(ui::ReturnKeyType t) { textField_->setReturnKeyType(t); }
    bool enablesReturnKeyAutomatically() const { return textField_->enablesReturnKeyAutomatically(); }
    void setEnablesReturnKeyAutomatically(bool on) { textField_->setEnablesReturnKeyAutomatically(on); }
    bool isSecureTextEntry() const { return textField_->isSecureTextEntry(); }
    void setSecureTextEntry(bool on) { textField_->setSecureTextEntry(on); }

    int minNumberOfLines() const { return minNumberOfLines_; }
    void setMinNumberOfLines(int n) { minNumberOfLines_ = n; }
    // 0: no maximum.
    int maxNumberOfLines() const { return maxNumberOfLines_; }
    void setMaxNumberOfLines(int n) { maxNumberOfLines_ = n; }
    // One empty line below the text counts in the height.
    bool showsExtraLine() const { return showsExtraLine_; }
    void setShowsExtraLine(bool on) { showsExtraLine_ = on; }
    bool autoresizesToText() const { return autoresizesToText_; }
    void setAutoresizesToText(bool on);
    bool isEditing() const { return editing_; }

    // The inner controls (the text view is null until first needed).
    const std::shared_ptr<ui::TextField>& textField() const { return textField_; }
    const std::shared_ptr<KXTextView>& textView() const { return textView_; }
    // Whether the multi-line face shows.
    bool isMultiline() const { return textView_ && !textView_->isHidden(); }

    // Forwarded to the active face; the editor itself never holds the focus.
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    // Only the text view has a selection to set.
    void setSelectedRange(ui::TextRange range);

    ui::Size sizeThatFits(ui::Size size) const override;
    // The fitted height; `overflowed` and `numberOfLines` are filled when given.
    double heightThatFits(bool* overflowed = nullptr, int* numberOfLines = nullptr) const;
    // Scrolls a scroll view holding the editor so that the end of the text shows.
    void scrollContainerToCursor(ui::ScrollView& scrollView);

    void layoutSubviews() override;
    std::string describe() const override;

private:
    friend class KXTextEditorInternal;
    ui::View& activeControl() const;
    void makeTextView();
    void switchToTextView(std::string text);
    void switchToTextField(std::string text);
    void ignoreBeginAndEndUntilNextTurn();
    void constrainToText();
    void didChangeText(bool insertsNewLine);

    std::weak_ptr<KXTextEditorDelegate> delegate_;
    std::shared_ptr<KXTextEditorInternal> internal_;
    std::shared_ptr<ui::TextField> textField_;
    std::shared_ptr<KXTextView> textView_;
    int minNumberOfLines_ = 0;
    int maxNumberOfLines_ = 0;
    bool showsExtraLine_ = false;
    bool autoresizesToText_ = true;
    bool editing_ = false;
    bool overflowed_ = false;
};
