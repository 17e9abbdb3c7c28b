// A small one-line text field for alerts: a caret, typing through the
// window's text input, Backspace and Delete, the arrows, Home and End, dots in
// place of secure text, digits only for the number pad, a grey placeholder.
// Return, Escape and Tab are left to the responders above it (the alert).
//
// Sends EditingDidBegin and EditingDidEnd as it gains and loses the focus,
// EditingChanged after each change made by typing.
#pragma once

#include <optional>
#include <string>

#include "core/MainQueue.h"
#include "graphics/Font.h"
#include "ui/Control.h"

namespace ui {

class AlertTextField : public Control {
public:
    static constexpr double kHeight = 30;

    explicit AlertTextField(const Rect& frame = {});
    ~AlertTextField() override;

    const std::string& text() const { return text_; }
    // Sets the text from the program (the caret goes to the end; no events).
    void setText(std::string text);
    const std::string& placeholder() const { return placeholder_; }
    void setPlaceholder(std::string placeholder);
    bool isSecureTextEntry() const { return secure_; }
    void setSecureTextEntry(bool on);
    // Default, e-mail or number pad (digits only); Secure is the same as
    // setSecureTextEntry(true).
    TextInputKind keyboardKind() const { return kind_; }
    void setKeyboardKind(TextInputKind kind);
    const gfx::Font& font() const { return font_; }
    void setFont(const gfx::Font& font);
    // The caret's position in characters (0 … length).
    size_t caretIndex() const { return caret_; }
    void setCaretIndex(size_t index);
    // What is drawn for the text (dots when secure).
    std::string displayText() const;
    // Text being composed by an input method (shown at the caret).
    const std::string& markedText() const { return marked_; }

    // ---- Responder / View ----
    bool canBecomeFirstResponder() const override { return isEnabled(); }
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    bool wantsTextInput() const override { return true; }
    TextInputKind textInputKind() const override;
    Rect textInputRect() const override;
    bool insertText(const std::string& text) override;
    bool setMarkedText(const std::string& text, int cursor) override;
    bool keyDown(const KeyEvent& event) override;
    bool beginTracking(Point location, const Touch& touch) override;
    Size sizeThatFits(Size size) const override;
    void drawRect(gfx::Context& ctx, const Rect& dirty) override;
    void didMoveToWindow() override;
    bool isAccessibilityElement() const override { return true; }
    std::string accessibilityLabel() const override;

private:
    void edited();
    void restartBlink();
    double textOffset() const;

    std::string text_;
    std::string placeholder_;
    std::string marked_;
    bool secure_ = false;
    TextInputKind kind_ = TextInputKind::Default;
    gfx::Font font_;
    size_t caret_ = 0;
    bool caretOn_ = true;
    core::ScopedTimer blink_;
};

}  // namespace ui
