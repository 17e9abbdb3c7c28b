// The multi-line text view: text wrapped to the view's width inside insets,
// one font and colour, editable or read-only, selection by mouse and keys,
// the clipboard, input methods, and vertical scrolling that follows the
// caret. Return inserts a line feed; Up/Down move between lines; Tab goes up
// the responder chain and then to the next text input; Escape goes up the
// chain. The rest of the keys, the mouse and the edit menu work as in a
// TextField. A read-only view still selects and copies.
//
// Scrolling: the content offset is the bounds' origin, the content size the
// text's height plus the insets; the wheel scrolls while there is more to see
// (and scrolling is enabled); editing and moving the caret scroll it into
// view. Every change of the offset goes through setContentOffset(Point), so a
// subclass can hold the content still (the growing editor's view does while
// it grows). These members carry the scroll view's names; when this view sits
// on the scroll view they become that class's.
//
// The order of the delegate's calls, as the platform makes them:
//   begin:  textViewShouldBeginEditing (no: nothing), the previous first
//           responder ends its editing, textViewDidBeginEditing, then
//           "ui.TextViewTextDidBeginEditing";
//   change: textViewShouldChangeTextInRange (no: nothing changes), the change,
//           textViewDidChangeSelection, textViewDidChange, then
//           "ui.TextViewTextDidChange";
//   moves:  textViewDidChangeSelection;
//   end:    textViewShouldEndEditing (no: it stays first responder), the view
//           resigns, textViewDidEndEditing, "ui.TextViewTextDidEndEditing".
// Changes by the program (setText, setSelectedRange) ask and report nothing.
// A read-only view takes the focus for selecting without editing calls.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "graphics/Font.h"
#include "graphics/Text.h"
#include "ui/TextInput.h"
#include "ui/View.h"

namespace gfx {
class EditLayout;
}

namespace ui {

class TextView;

using gfx::TextAlign;

// Notifications (object: the view).
inline constexpr const char* kTextViewTextDidBeginEditingNotification = "ui.TextViewTextDidBeginEditing";
inline constexpr const char* kTextViewTextDidChangeNotification = "ui.TextViewTextDidChange";
inline constexpr const char* kTextViewTextDidEndEditingNotification = "ui.TextViewTextDidEndEditing";

class TextViewDelegate {
public:
    virtual ~TextViewDelegate();
    virtual bool textViewShouldBeginEditing(TextView& view) { return true; }
    virtual void textViewDidBeginEditing(TextView& view) {}
    virtual bool textViewShouldEndEditing(TextView& view) { return true; }
    virtual void textViewDidEndEditing(TextView& view) {}
    // `range` of the current text (characters) is about to become `text`.
    virtual bool textViewShouldChangeTextInRange(TextView& view, TextRange range, const std::string& text) {
        return true;
    }
    virtual void textViewDidChange(TextView& view) {}
    virtual void textViewDidChangeSelection(TextView& view) {}
};

class TextView : public View, public TextInputTraits {
public:
    explicit TextView(const Rect& frame = {});
    ~TextView() override;

    std::shared_ptr<TextViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<TextViewDelegate> delegate) { delegate_ = std::move(delegate); }

    // ---- text ----
    const std::string& text() const;
    virtual void setText(std::string text);
    bool hasText() const { return !text().empty(); }
    const gfx::Font& font() const { return font_; }
    void setFont(const gfx::Font& font);
    Color textColor() const { return textColor_; }
    void setTextColor(Color color);
    TextAlign textAlignment() const { return align_; }
    void setTextAlignment(TextAlign align);
    // Between the bounds and the text: 8 points on every side by default.
    EdgeInsets textInsets() const { return insets_; }
    void setTextInsets(EdgeInsets insets);
    bool isEditable() const { return editable_; }
    // A view made read-only while editing stops editing.
    void setEditable(bool editable);

    // ---- selection (characters) ----
    TextRange selectedRange() const;
    void setSelectedRange(TextRange range);
    // The caret (the selection's moving end).
    size_t caretIndex() const;
    const std::string& markedText() const;
    std::string displayText() const;
    bool isEditing() const { return editing_; }
    bool cut();
    bool copy();
    bool paste();
    void selectAll();
    bool showEditMenu();
    // The caret's rectangle now, in content coordinates.
    Rect caretRect() const;
    // The boxes a range of characters covers, in content coordinates.
    std::vector<Rect> rectsForRange(TextRange range) const;
    // Scrolls just enough to show the characters (the caret's line for an
    // empty range).
    void scrollRangeToVisible(TextRange range);
    // Lines of the text at the current width.
    size_t lineCount() const;

    // ---- scrolling ----
    Point contentOffset() const { return bounds().origin; }
    // Moves the content (limited to the content's range, horizontally none).
    virtual void setContentOffset(Point offset);
    // Animated or not, the offset is set at once.
    void setContentOffset(Point offset, bool animated);
    Size contentSize() const;
    void scrollRectToVisible(const Rect& rect, bool animated);
    bool isScrollEnabled() const { return scrollEnabled_; }
    void setScrollEnabled(bool on) { scrollEnabled_ = on; }
    bool scrollsToTop() const { return scrollsToTop_; }
    void setScrollsToTop(bool on) { scrollsToTop_ = on; }
    bool showsVerticalScrollIndicator() const { return showsVertical_; }
    void setShowsVerticalScrollIndicator(bool on) { showsVertical_ = on; }
    bool showsHorizontalScrollIndicator() const { return showsHorizontal_; }
    void setShowsHorizontalScrollIndicator(bool on) { showsHorizontal_ = on; }

    // ---- TextInputTraits ----
    void setSecureTextEntry(bool on) override;

    // ---- View / Responder ----
    bool canBecomeFirstResponder() const override { return true; }
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    bool wantsTextInput() const override { return editable_; }
    TextInputKind textInputKind() const override;
    Rect textInputRect() const override;
    bool insertText(const std::string& text) override;
    bool setMarkedText(const std::string& text, int cursor) override;
    bool keyDown(const KeyEvent& event) override;
    bool scrollWheel(const ScrollEvent& event) override;
    bool secondaryClick(Point windowLocation) override;
    void touchesBegan(const TouchList& touches, const Event& event) override;
    void touchesMoved(const TouchList& touches, const Event& event) override;
    void touchesEnded(const TouchList& touches, const Event& event) override;
    void touchesCancelled(const TouchList& touches, const Event& event) override;
    Size sizeThatFits(Size size) const override;
    void setFrame(const Rect& frame) override;
    void setBounds(const Rect& bounds) override;
    void drawRect(gfx::Context& ctx, const Rect& dirty) override;
    void didMoveToWindow() override;
    bool isAccessibilityElement() const override { return true; }
    std::string accessibilityLabel() const override;
    std::string describe() const override;

    struct Impl;

protected:
    // Called after every change of the offset.
    virtual void contentOffsetDidChange() {}
    // Drawn where there is no text (the placeholder variant).
    virtual void drawEmptyText(gfx::Context& ctx, const Rect& textRect) {}

private:
    friend struct Impl;
    void endEditing(bool notify);
    void changed();
    const gfx::EditLayout& layout() const;
    double wrapWidth() const;
    size_t indexAt(Point contentPoint) const;
    void clampOffset();

    std::unique_ptr<Impl> d_;
    std::weak_ptr<TextViewDelegate> delegate_;
    gfx::Font font_;
    Color textColor_ = Color::black();
    TextAlign align_ = TextAlign::Left;
    EdgeInsets insets_{8, 8, 8, 8};
    bool editable_ = true;
    bool editing_ = false;
    bool scrollEnabled_ = true;
    bool scrollsToTop_ = true;
    bool showsVertical_ = true;
    bool showsHorizontal_ = true;
    uint64_t touchId_ = 0;
    bool tracking_ = false;
};

// A text view that shows a grey placeholder while it has no text.
class PlaceholderTextView : public TextView {
public:
    using TextView::TextView;
    const std::string& placeholder() const { return placeholder_; }
    void setPlaceholder(std::string placeholder);
    Color placeholderColor() const;
    void setPlaceholderColor(std::optional<Color> color);
    std::string describe() const override;

protected:
    void drawEmptyText(gfx::Context& ctx, const Rect& textRect) override;

private:
    std::string placeholder_;
    std::optional<Color> placeholderColor_;
};

}  // namespace ui
