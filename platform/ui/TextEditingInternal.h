// Private to platform/ui: the editing that the one-line field and the
// multi-line text view share. The Editor keeps the text, the selection (an
// anchor and a caret, in characters), the text an input method is composing,
// and the caret's blinking; it turns keys, pointer presses and clipboard
// commands into edits, and asks its host (the view) before each change.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/MainQueue.h"
#include "graphics/EditLayout.h"
#include "graphics/Font.h"
#include "ui/Event.h"
#include "ui/MenuController.h"
#include "ui/TextInput.h"

namespace gfx {
class Context;
}

namespace ui {

class View;
using gfx::TextAlign;

namespace textedit {

// What the editor needs from its view.
class Host {
public:
    virtual ~Host();
    // Whether characters `range` of the text may become `replacement` (the delegate's answer).
    virtual bool editorShouldChange(TextRange range, const std::string& replacement) = 0;
    // The user changed the text (after it changed).
    virtual void editorDidChange() = 0;
    // The caret or the selection moved (by the user or by an edit).
    virtual void editorSelectionDidChange() = 0;
    // Typed or pasted text as this input takes it (one line, digits only …).
    virtual std::string editorFilter(std::string_view input) const = 0;
    // The layout of the text as shown (displayText(), at the view's width).
    virtual const gfx::EditLayout& editorLayout() const = 0;
    virtual bool editorIsEditable() const = 0;
    virtual bool editorIsSecure() const = 0;
    // Something drawn changed (the caret blinked, the selection moved).
    virtual void editorRedraw() = 0;
    // Backspace with nothing before the caret and nothing selected.
    virtual void editorDeleteBackwardAtStart() {}
};

// The bullet drawn for each character of secure text.
extern const char* const kBullet;

class Editor {
public:
    explicit Editor(Host& host);
    ~Editor();
    Editor(const Editor&) = delete;
    Editor& operator=(const Editor&) = delete;

    // ---- the text (the program's changes ask nobody and report nothing) ----
    const std::string& text() const { return text_; }
    size_t length() const { return length_; }
    // Replaces the text (made valid UTF-8); the caret goes to the end.
    void setText(std::string_view text);
    TextRange selectedRange() const;
    // Clamped to the text; the caret at its end.
    void setSelectedRange(TextRange range);
    size_t caret() const { return caret_; }
    size_t anchor() const { return anchor_; }
    bool hasSelection() const { return caret_ != anchor_; }

    // ---- composition (input methods) ----
    const std::string& markedText() const { return marked_; }
    // Text being composed, shown in place of the selection; `cursor` counts
    // its characters (negative: at its end). Empty ends the composition.
    void setMarkedText(std::string_view text, int cursor);
    void clearMarkedText();

    // ---- what is drawn ----
    // The text as shown: bullets when secure, the composed text in place.
    std::string displayText() const;
    // Where the composed text lies in displayText() (empty when none).
    TextRange markedDisplayRange() const;
    // The caret's index in displayText().
    size_t displayCaret() const;
    // The text index for an index of displayText() (inside the composed
    // text: where it is being composed).
    size_t textIndex(size_t displayIndex) const;

    // ---- the user's edits: each asks the host; true when the text changed ----
    // Replaces the selection by `input` (filtered; an empty result changes nothing).
    bool insert(std::string_view input);
    // Replaces `range` by `replacement` as it stands.
    bool replace(TextRange range, const std::string& replacement);
    bool deleteBackward();
    bool deleteForward();

    // ---- the user's caret and selection (reported to the host) ----
    void moveCaret(size_t index, bool extend);
    void select(TextRange range);
    void selectAll();
    void selectWord(size_t index);
    // A press at a text index: 1 tap places the caret, 2 select the word, 3
    // select everything. Drags then extend from where the press began.
    void pointerDown(size_t index, int tapCount);
    void pointerDragged(size_t index);
    // A press that opens the edit menu: a selection it falls in stays,
    // otherwise the caret goes there.
    void pressForMenu(size_t index);

    // ---- clipboard ----
    bool canCut() const;
    bool canCopy() const;
    bool canPaste() const;
    bool canSelectAll() const;
    bool copy();
    bool cut();
    bool paste();
    // The applicable commands of Cut, Copy, Paste and Select All, acting on
    // this editor while `owner` lives.
    std::vector<MenuItem> menuItems(const std::weak_ptr<View>& owner);

    // ---- keys: arrows (Shift extends), Home/End, Backspace/Delete, Ctrl+A/C/X/V ----
    // True when the key was taken.
    bool handleKey(const KeyEvent& event);

    // ---- the caret ----
    // Blinking runs while editing; every move and edit shows the caret again.
    void startBlinking();
    void stopBlinking();
    bool isCaretOn() const { return caretOn_; }

    // ---- drawing helpers (view coordinates; `origin` is where the layout's
    // top-left corner is drawn) ----
    // The selection's boxes, when there is a selection and no composition.
    void drawSelection(gfx::Context& ctx, const gfx::EditLayout& layout, Point origin) const;
    // The caret, while on and nothing is selected.
    void drawCaret(gfx::Context& ctx, const gfx::EditLayout& layout, Point origin) const;

private:
    void applyChange(TextRange range, const std::string& replacement);
    void setSelection(size_t anchor, size_t caret, bool notify);
    void touched();
    size_t verticalMove(int direction);
    std::pair<size_t, size_t> selectionBounds() const;

    Host& host_;
    std::string text_;
    size_t length_ = 0;
    size_t anchor_ = 0;
    size_t caret_ = 0;
    std::string marked_;
    size_t markedCursor_ = 0;
    std::optional<double> goalX_;  // kept across Up/Down presses
    size_t dragAnchorStart_ = 0, dragAnchorEnd_ = 0;
    int dragUnit_ = 1;  // 1 characters, 2 words, 3 everything
    bool caretOn_ = true;
    bool blinking_ = false;
    core::ScopedTimer blink_;
};

// Colours of text inputs.
Color selectionColor();
Color caretColor();
Color placeholderColor();

// Typed or pasted text as an input takes it: "\r\n" and "\r" become "\n";
// one line: line breaks and tabs become spaces; controls go; digits only
// keeps 0-9 alone.
std::string filterInput(std::string_view input, bool multiline, bool digitsOnly);

// The layout of what an input shows, made again only when the shown text,
// the composition, the font, the width or the alignment changed.
class LayoutCache {
public:
    const gfx::EditLayout& get(const Editor& editor, std::string shown, const gfx::Font& font, double width,
                               TextAlign align) const;
    void reset() { layout_.reset(); }

private:
    mutable std::optional<gfx::EditLayout> layout_;
    mutable std::string text_;
    mutable TextRange marked_;
    mutable double width_ = -1;
    mutable TextAlign align_ = TextAlign::Left;
    mutable gfx::Font font_;
};

// Shows the shared edit menu with the editor's commands, pointing at the
// selection (else the caret) of `layout` drawn at `origin` in `view`. False
// when no command applies.
bool showEditMenu(Editor& editor, View& view, const gfx::EditLayout& layout, Point origin);


}  // namespace textedit
}  // namespace ui
