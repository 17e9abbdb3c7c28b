// The one-line text field: text typed through the window's text input (and
// input methods), a placeholder, a font, colour and alignment, a border
// style, a clear button, views at the left and right ends, secure entry, the
// keyboard traits (TextInput.h), a caret that blinks, selection by mouse and
// keys, and the clipboard.
//
// Editing. A press in the field makes it the first responder (editing
// begins) and places the caret; a drag selects, a double press selects a
// word, a triple one everything. Keys: Left/Right/Home/End move (Shift
// extends the selection; Up/Down go to the start and end), Backspace and
// Delete delete, Ctrl+A/C/X/V select all, copy, cut and paste; a right click
// shows the Cut / Copy / Paste / Select All menu. Return asks the delegate
// (textFieldShouldReturn) and sends EditingDidEndOnExit; when the field has
// neither a delegate nor an action for that event, Return goes on up the
// responder chain (an alert presses its default button). Tab goes up the
// chain first and, when nobody takes it, moves to the next text input of the
// window (Shift+Tab: the previous one). Escape goes up the chain.
//
// The order of the calls, as the platform makes them:
//   begin:  textFieldShouldBeginEditing (no: nothing happens), the previous
//           first responder ends its editing, the field becomes the first
//           responder, textFieldDidBeginEditing, EditingDidBegin, then the
//           "ui.TextFieldTextDidBeginEditing" notification;
//   change: textFieldShouldChangeCharactersInRange (no: nothing changes), the
//           change, EditingChanged, "ui.TextFieldTextDidChange";
//   clear:  textFieldShouldClear (no: nothing), the text emptied,
//           EditingChanged and the notification when there was text;
//   return: textFieldShouldReturn, then EditingDidEndOnExit when it said yes
//           (an action for that event ends the editing);
//   end:    textFieldShouldEndEditing (no: the field stays first responder),
//           the field resigns, textFieldDidEndEditing, EditingDidEnd,
//           "ui.TextFieldTextDidEndEditing".
// A field taken out of its window, or disabled, while editing ends without
// being asked. Text set by the program (setText) asks and reports nothing.
// Ranges count characters (code points). Backspace in an empty field changes
// nothing and calls textFieldDidDeleteBackwardWhenEmpty (the recipient
// picker removes a token with it).
//
// The rectangle methods are virtual so that a subclass can move the text and
// the side views (the picker lays its text out after its tokens).
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "graphics/Font.h"
#include "graphics/Text.h"
#include "ui/Control.h"
#include "ui/TextInput.h"

namespace gfx {
class EditLayout;
}

namespace ui {

class TextField;

using gfx::TextAlign;

// Notifications (object: the field).
inline constexpr const char* kTextFieldTextDidBeginEditingNotification = "ui.TextFieldTextDidBeginEditing";
inline constexpr const char* kTextFieldTextDidChangeNotification = "ui.TextFieldTextDidChange";
inline constexpr const char* kTextFieldTextDidEndEditingNotification = "ui.TextFieldTextDidEndEditing";

class TextFieldDelegate {
public:
    virtual ~TextFieldDelegate();
    virtual bool textFieldShouldBeginEditing(TextField& field) { return true; }
    virtual void textFieldDidBeginEditing(TextField& field) {}
    virtual bool textFieldShouldEndEditing(TextField& field) { return true; }
    virtual void textFieldDidEndEditing(TextField& field) {}
    // `range` of the current text (characters) is about to become `replacement`.
    virtual bool textFieldShouldChangeCharactersInRange(TextField& field, TextRange range,
                                                        const std::string& replacement) {
        return true;
    }
    virtual bool textFieldShouldClear(TextField& field) { return true; }
    virtual bool textFieldShouldReturn(TextField& field) { return true; }
    // Backspace was pressed in the empty field.
    virtual void textFieldDidDeleteBackwardWhenEmpty(TextField& field) {}
};

// The platform's numbering.
enum class TextBorderStyle { None = 0, Line = 1, Bezel = 2, RoundedRect = 3 };
// When the clear button and the side views show.
enum class TextFieldViewMode { Never = 0, WhileEditing = 1, UnlessEditing = 2, Always = 3 };

class TextField : public Control, public TextInputTraits {
public:
    explicit TextField(const Rect& frame = {});
    ~TextField() override;

    std::shared_ptr<TextFieldDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<TextFieldDelegate> delegate) { delegate_ = std::move(delegate); }

    // ---- text ----
    const std::string& text() const;
    // From the program: asks and reports nothing; the caret goes to the end.
    virtual void setText(std::string text);
    bool hasText() const { return !text().empty(); }
    const std::string& placeholder() const { return placeholder_; }
    void setPlaceholder(std::string placeholder);
    const gfx::Font& font() const { return font_; }
    void setFont(const gfx::Font& font);
    Color textColor() const { return textColor_; }
    void setTextColor(Color color);
    // Grey by default.
    Color placeholderColor() const;
    void setPlaceholderColor(std::optional<Color> color);
    TextAlign textAlignment() const { return align_; }
    void setTextAlignment(TextAlign align);
    TextBorderStyle borderStyle() const { return border_; }
    void setBorderStyle(TextBorderStyle style);

    // ---- selection (characters) ----
    TextRange selectedRange() const;
    void setSelectedRange(TextRange range);
    // The caret (the selection's moving end).
    size_t caretIndex() const;
    void setCaretIndex(size_t index);
    // Text an input method is composing (shown underlined at the caret).
    const std::string& markedText() const;
    // What is drawn for the text (bullets when secure, the composition in place).
    std::string displayText() const;

    // ---- editing ----
    bool isEditing() const { return editing_; }
    // The Backspace key: deletes the selection or the character before the
    // caret; in an empty field, tells the delegate.
    virtual void deleteBackward();
    // Cut, copy, paste, select all (what the menu and Ctrl+X/C/V/A do).
    bool cut();
    bool copy();
    bool paste();
    void selectAll();
    // Shows the edit menu at the selection (false when no command applies).
    bool showEditMenu();

    // ---- clear button and side views ----
    TextFieldViewMode clearButtonMode() const { return clearMode_; }
    void setClearButtonMode(TextFieldViewMode mode);
    // Whether the clear button shows now (it needs text).
    bool isClearButtonVisible() const;
    // Presses the clear button.
    void clearButtonPressed();
    bool clearsOnBeginEditing() const { return clearsOnBegin_; }
    void setClearsOnBeginEditing(bool on) { clearsOnBegin_ = on; }
    const std::shared_ptr<View>& leftView() const { return leftView_; }
    void setLeftView(std::shared_ptr<View> view);
    TextFieldViewMode leftViewMode() const { return leftMode_; }
    void setLeftViewMode(TextFieldViewMode mode);
    const std::shared_ptr<View>& rightView() const { return rightView_; }
    void setRightView(std::shared_ptr<View> view);
    TextFieldViewMode rightViewMode() const { return rightMode_; }
    void setRightViewMode(TextFieldViewMode mode);
    bool isLeftViewVisible() const;
    bool isRightViewVisible() const;

    // ---- rectangles (in the field's coordinates; overridable) ----
    virtual Rect borderRectForBounds(const Rect& bounds) const;
    // Where the text goes when not editing; editing and the placeholder use
    // it too unless overridden.
    virtual Rect textRectForBounds(const Rect& bounds) const;
    virtual Rect editingRectForBounds(const Rect& bounds) const;
    virtual Rect placeholderRectForBounds(const Rect& bounds) const;
    virtual Rect clearButtonRectForBounds(const Rect& bounds) const;
    virtual Rect leftViewRectForBounds(const Rect& bounds) const;
    virtual Rect rightViewRectForBounds(const Rect& bounds) const;
    // The caret's rectangle now (field coordinates).
    Rect caretRect() const;

    // ---- TextInputTraits ----
    void setKeyboardType(KeyboardType type) override;
    void setSecureTextEntry(bool on) override;

    // ---- Control / View / Responder ----
    void setEnabled(bool enabled) override;
    bool canBecomeFirstResponder() const override;
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    bool wantsTextInput() const override { return true; }
    TextInputKind textInputKind() const override;
    Rect textInputRect() const override;
    bool insertText(const std::string& text) override;
    bool setMarkedText(const std::string& text, int cursor) override;
    bool keyDown(const KeyEvent& event) override;
    bool secondaryClick(Point windowLocation) override;
    bool beginTracking(Point location, const Touch& touch) override;
    bool continueTracking(Point location, const Touch& touch) override;
    Size sizeThatFits(Size size) const override;
    void layoutSubviews() override;
    void drawRect(gfx::Context& ctx, const Rect& dirty) override;
    void setFrame(const Rect& frame) override;
    void didMoveToWindow() override;
    bool isAccessibilityElement() const override { return true; }
    std::string accessibilityLabel() const override;
    std::string describe() const override;

    struct Impl;

protected:
    void stateDidChange() override;

private:
    friend struct Impl;
    bool visibleInMode(TextFieldViewMode mode) const;
    void replaceSideView(std::shared_ptr<View>& slot, std::shared_ptr<View> view);
    void endEditing(bool notify);
    void textChanged();
    const gfx::EditLayout& layout() const;
    Rect currentTextRect() const;
    Point textOrigin() const;
    void scrollToCaret();
    size_t indexAt(Point location) const;

    std::unique_ptr<Impl> d_;
    std::weak_ptr<TextFieldDelegate> delegate_;
    std::string placeholder_;
    gfx::Font font_;
    Color textColor_ = Color::black();
    std::optional<Color> placeholderColor_;
    TextAlign align_ = TextAlign::Left;
    TextBorderStyle border_ = TextBorderStyle::None;
    TextFieldViewMode clearMode_ = TextFieldViewMode::Never;
    TextFieldViewMode leftMode_ = TextFieldViewMode::Never;
    TextFieldViewMode rightMode_ = TextFieldViewMode::Never;
    std::shared_ptr<View> leftView_;
    std::shared_ptr<View> rightView_;
    bool editing_ = false;
    bool clearsOnBegin_ = false;
    double scrollX_ = 0;  // how far long text is moved left to show the caret
};

}  // namespace ui
