/*
 * Runs a one-line text field as a thin shell around a textedit::Editor: the editor holds the text,
 * selection and composition, while the field supplies focus, geometry, drawing and reporting.
 * Keys, presses and input-method text go to the editor, which comes back through Impl to ask the
 * delegate, fetch a layout and announce changes. Two pieces of state tie the rest together:
 * editing_, which selects the text rectangle and what is visible, and scrollX_, which
 * scrollToCaret() maintains and textOrigin() applies. Anything that changes the text, font, width
 * or caret therefore has to rerun scrollToCaret(), and anything that changes what is visible has
 * to request layout.
 */
#include "ui/TextField.h"

#include <algorithm>
#include <cmath>

#include "core/MainQueue.h"
#include "core/Notifications.h"
#include "core/Text.h"
#include "graphics/Context.h"
#include "graphics/EditLayout.h"
#include "ui/Style.h"
#include "ui/TextEditingInternal.h"
#include "ui/Window.h"

namespace ui {

namespace {

constexpr double kClearButtonSize = 19;

// Horizontal room between the border and the text, by border style.
double sidePadding(TextBorderStyle border) {
    // The padding is taken off both ends: with RoundedRect, a field 200 wide keeps its text
    // between 7 and 193 before any side view or button claims room.
    switch (border) {
        case TextBorderStyle::RoundedRect: return 7;
        case TextBorderStyle::Line:
        case TextBorderStyle::Bezel: return 3;
        case TextBorderStyle::None: return 0;
    }
    return 0;
}

// The grey round button with a white cross that empties the field.
class ClearButton : public Control {
public:
    ClearButton() { setContentMode(ContentMode::Redraw); }
    void drawRect(gfx::Context& ctx, const Rect&) override {
        Rect b = bounds();
        // At the usual size of 19 the circle is 15 across, which leaves a margin of 2 on each
        // side.
        double d = std::min(b.width(), b.height()) - 4;
        Rect circle(b.midX() - d / 2, b.midY() - d / 2, d, d);
        ctx.setFillColor(isHighlighted() ? Color::grey(0.45) : Color::grey(0.7));
        ctx.beginPath();
        ctx.addEllipse(circle);
        ctx.fillPath();
        // Half the extent of the cross: 15 * 0.22 = 3.3, so each stroke runs from -3.3 to +3.3
        // around the centre and stays well inside the radius of 7.5.
        double k = d * 0.22;
        ctx.setStrokeColor(Color::white());
        ctx.setLineWidth(1.6);
        ctx.setLineCap(gfx::LineCap::Round);
        ctx.beginPath();
        ctx.moveTo(b.midX() - k, b.midY() - k);
        ctx.lineTo(b.midX() + k, b.midY() + k);
        ctx.moveTo(b.midX() + k, b.midY() - k);
        ctx.lineTo(b.midX() - k, b.midY() + k);
        ctx.strokePath();
    }
    bool isAccessibilityElement() const override { return true; }
    std::string accessibilityLabel() const override { return "Clear text"; }
    uint64_t accessibilityTraits() const override { return Control::accessibilityTraits() | TraitButton; }
};

}  // namespace

TextFieldDelegate::~TextFieldDelegate() = default;

// The editor's view of the field. It is built while the field's own members are still being
// initialized: d_ comes before font_, and editor before clear and layouts. The editor's
// constructor may therefore store the host but must not call back into it.
struct TextField::Impl : textedit::Host {
    explicit Impl(TextField& f) : field(f), editor(*this) {}

    TextField& field;
    textedit::Editor editor;
    std::shared_ptr<ClearButton> clear = std::make_shared<ClearButton>();
    textedit::LayoutCache layouts;

    bool editorShouldChange(TextRange range, const std::string& replacement) override {
        // The weak delegate is locked into d for the whole call, so it can't be destroyed while it
        // answers. Without a delegate every change is allowed.
        auto d = field.delegate();
        return !d || d->textFieldShouldChangeCharactersInRange(field, range, replacement);
    }
    void editorDidChange() override { field.textChanged(); }
    void editorSelectionDidChange() override {
        field.scrollToCaret();
        field.setNeedsDisplay();
    }
    std::string editorFilter(std::string_view input) const override {
        // The keyboard type is read on each call, so a new type applies from the next input on;
        // text already in the field is not filtered again.
        return textedit::filterInput(input, false, field.keyboardType() == KeyboardType::NumberPad);
    }
    const gfx::EditLayout& editorLayout() const override {
        // The layout is requested as Left whatever align_ says, because textOrigin() does the
        // aligning by moving the whole line. Passing align_ here as well would risk shifting the
        // text twice.
        return layouts.get(editor, field.displayText(), field.font_, 0, TextAlign::Left);
    }
    bool editorIsEditable() const override { return field.isEnabled(); }
    bool editorIsSecure() const override { return field.isSecureTextEntry(); }
    void editorRedraw() override { field.setNeedsDisplay(); }
    void editorDeleteBackwardAtStart() override {
        // Backspace with the caret before existing text ends here silently; only a field without
        // text tells its delegate.
        if (!field.hasText()) {
            if (auto d = field.delegate()) d->textFieldDidDeleteBackwardWhenEmpty(field);
        }
    }
};

TextField::TextField(const Rect& frame)
    : Control(frame), d_(std::make_unique<Impl>(*this)), font_(gfx::Font::system(17)) {
    setContentMode(ContentMode::Redraw);
    d_->clear->setHidden(true);
    // The action holds a plain pointer to the field, so the button must not be pressed after the
    // field is gone. The button starts hidden, and layoutSubviews() shows it when its conditions
    // hold.
    d_->clear->addAction(TouchUpInside, [this] { clearButtonPressed(); });
    addSubview(d_->clear);
}

// Defined here because unique_ptr needs the complete Impl to delete it, and the header only
// declares that type.
TextField::~TextField() = default;

// ---------------------------------------------------------------- properties

const std::string& TextField::text() const { return d_->editor.text(); }

void TextField::setText(std::string text) {
    ZB_ASSERT_MAIN_THREAD();
    d_->editor.setText(text);
    scrollToCaret();
    // Whether the clear button shows depends on there being text, and only layoutSubviews() brings
    // its hidden flag up to date.
    setNeedsLayout();
    setNeedsDisplay();
}

void TextField::setPlaceholder(std::string placeholder) {
    placeholder_ = std::move(placeholder);
    setNeedsDisplay();
}

void TextField::setFont(const gfx::Font& font) {
    font_ = font;
    // The same text has a different width in the new font, so the old scroll offset may no longer
    // show the caret.
    scrollToCaret();
    setNeedsDisplay();
}

void TextField::setTextColor(Color color) {
    textColor_ = color;
    setNeedsDisplay();
}

Color TextField::placeholderColor() const { return placeholderColor_ ? *placeholderColor_ : textedit::placeholderColor(); }

void TextField::setPlaceholderColor(std::optional<Color> color) {
    placeholderColor_ = color;
    setNeedsDisplay();
}

void TextField::setTextAlignment(TextAlign align) {
    align_ = align;
    setNeedsDisplay();
}

void TextField::setBorderStyle(TextBorderStyle style) {
    border_ = style;
    // The border style also moves the clear button, which sits 5 in from the right edge with
    // RoundedRect and flush with it otherwise.
    setNeedsLayout();
    setNeedsDisplay();
}

void TextField::setKeyboardType(KeyboardType type) { TextInputTraits::setKeyboardType(type); }

void TextField::setSecureTextEntry(bool on) {
    TextInputTraits::setSecureTextEntry(on);
    // Secure entry changes the displayed string and with it the caret's x position, so the offset
    // is worked out again.
    scrollToCaret();
    setNeedsDisplay();
}

TextInputKind TextField::textInputKind() const { return inputKind(); }

TextRange TextField::selectedRange() const { return d_->editor.selectedRange(); }

void TextField::setSelectedRange(TextRange range) {
    d_->editor.setSelectedRange(range);
    scrollToCaret();
}

size_t TextField::caretIndex() const { return d_->editor.caret(); }

void TextField::setCaretIndex(size_t index) { setSelectedRange(TextRange{index, 0}); }

const std::string& TextField::markedText() const { return d_->editor.markedText(); }

std::string TextField::displayText() const {
    std::string shown = d_->editor.displayText();
    // One line: whatever line breaks the program's text holds show as spaces.
    for (char& c : shown) {
        // One byte replaces one byte, so positions in the displayed text still match the editor's.
        // A "\r\n" pair shows as two spaces.
        if (c == '\n' || c == '\r') c = ' ';
    }
    return shown;
}

const gfx::EditLayout& TextField::layout() const { return d_->editorLayout(); }

std::string TextField::accessibilityLabel() const {
    std::string own = Control::accessibilityLabel();
    return own.empty() ? placeholder_ : own;
}

std::string TextField::describe() const {
    std::string out = Control::describe();
    // A secure field is described by what it displays, not by its stored text, which keeps that
    // text out of descriptions.
    out += ' ' + describeQuoted(isSecureTextEntry() ? displayText() : text());
    if (!placeholder_.empty()) out += " placeholder=" + describeQuoted(placeholder_);
    if (isSecureTextEntry()) out += " secure";
    if (editing_) out += " editing";
    if (!isEnabled()) out += " disabled";
    return out;
}

// ---------------------------------------------------------------- side views and clear button

bool TextField::visibleInMode(TextFieldViewMode mode) const {
    // Two of the modes follow editing_, which is why both beginning and ending an edit call
    // setNeedsLayout().
    switch (mode) {
        case TextFieldViewMode::Never: return false;
        case TextFieldViewMode::WhileEditing: return editing_;
        case TextFieldViewMode::UnlessEditing: return !editing_;
        case TextFieldViewMode::Always: return true;
    }
    return false;
}

void TextField::setClearButtonMode(TextFieldViewMode mode) {
    clearMode_ = mode;
    setNeedsLayout();
}

// Text still being composed does not count as text, so the button stays hidden until something is
// committed.
bool TextField::isClearButtonVisible() const { return hasText() && visibleInMode(clearMode_); }

void TextField::replaceSideView(std::shared_ptr<View>& slot, std::shared_ptr<View> view) {
    // Setting the same view again must not take it out of the hierarchy and put it back. A null
    // view just empties the slot.
    if (slot == view) return;
    if (slot) slot->removeFromSuperview();
    slot = std::move(view);
    if (slot) addSubview(slot);
    setNeedsLayout();
}

void TextField::setLeftView(std::shared_ptr<View> view) { replaceSideView(leftView_, std::move(view)); }

void TextField::setLeftViewMode(TextFieldViewMode mode) {
    leftMode_ = mode;
    setNeedsLayout();
}

void TextField::setRightView(std::shared_ptr<View> view) { replaceSideView(rightView_, std::move(view)); }

void TextField::setRightViewMode(TextFieldViewMode mode) {
    rightMode_ = mode;
    setNeedsLayout();
}

bool TextField::isLeftViewVisible() const { return leftView_ && visibleInMode(leftMode_); }
bool TextField::isRightViewVisible() const { return rightView_ && visibleInMode(rightMode_); }

void TextField::clearButtonPressed() {
    // The delegate and the actions may release the last outside reference to the field; keep holds
    // it until the method returns. The other methods that call out do the same.
    ViewPtr keep = sharedPtr();
    if (!isEnabled()) return;
    if (auto d = delegate(); d && !d->textFieldShouldClear(*this)) return;
    // Remembered before the text goes, since hasText() is false afterwards. Clearing a field that
    // held only a composition reports no change.
    bool had = hasText();
    d_->editor.clearMarkedText();
    d_->editor.setText("");
    if (had) textChanged();
    if (!editing_) becomeFirstResponder();
}

// ---------------------------------------------------------------- rectangles

Rect TextField::borderRectForBounds(const Rect& bounds) const { return bounds; }

// Starts from the padded edges and lets each visible item push its side inwards. With RoundedRect,
// bounds 200 wide and the clear button showing, the button starts at 200 - 5 - 19 = 176, so the
// text runs from 7 to 176. A left view 30 wide would move the start to 30. Width and height stop
// at zero when the items leave no room.
Rect TextField::textRectForBounds(const Rect& bounds) const {
    double pad = sidePadding(border_);
    double left = bounds.minX() + pad, right = bounds.maxX() - pad;
    if (isLeftViewVisible()) left = std::max(left, leftViewRectForBounds(bounds).maxX());
    if (isRightViewVisible()) right = std::min(right, rightViewRectForBounds(bounds).minX());
    if (isClearButtonVisible()) right = std::min(right, clearButtonRectForBounds(bounds).minX());
    double vpad = border_ == TextBorderStyle::Line || border_ == TextBorderStyle::Bezel ? 2 : 0;
    return Rect(left, bounds.y() + vpad, std::max(0.0, right - left), std::max(0.0, bounds.height() - 2 * vpad));
}

Rect TextField::editingRectForBounds(const Rect& bounds) const { return textRectForBounds(bounds); }

Rect TextField::placeholderRectForBounds(const Rect& bounds) const { return textRectForBounds(bounds); }

Rect TextField::clearButtonRectForBounds(const Rect& bounds) const {
    // A visible right view takes the outer edge and the button goes to its left: with bounds 200
    // wide and a right view 24 wide, the button starts at 176 - 19 = 157.
    double right = isRightViewVisible() ? rightViewRectForBounds(bounds).minX()
                                        : bounds.maxX() - (border_ == TextBorderStyle::RoundedRect ? 5 : 0);
    return Rect(std::round(right - kClearButtonSize), std::round(bounds.midY() - kClearButtonSize / 2),
                kClearButtonSize, kClearButtonSize);
}

Rect TextField::leftViewRectForBounds(const Rect& bounds) const {
    if (!leftView_) return Rect();
    // The size comes from the view itself and is handed back unchanged in layoutSubviews(), so
    // side views are positioned but never stretched. Visibility is not checked here; callers test
    // it first.
    Size s = leftView_->bounds().size;
    return Rect(bounds.x(), std::round(bounds.midY() - s.height / 2), s.width, s.height);
}

Rect TextField::rightViewRectForBounds(const Rect& bounds) const {
    if (!rightView_) return Rect();
    Size s = rightView_->bounds().size;
    return Rect(bounds.maxX() - s.width, std::round(bounds.midY() - s.height / 2), s.width, s.height);
}

Rect TextField::currentTextRect() const {
    return editing_ ? editingRectForBounds(bounds()) : textRectForBounds(bounds());
}

// Where the layout's top left corner lands in the field. Drawing, caretRect() and indexAt() all
// use it, so what is drawn and what is pressed agree.
Point TextField::textOrigin() const {
    Rect r = currentTextRect();
    const gfx::EditLayout& l = layout();
    double h = l.size().height;
    double y;
    switch (contentVerticalAlignment()) {
        case ContentVerticalAlignment::Top:
        case ContentVerticalAlignment::Fill: y = r.y(); break;
        case ContentVerticalAlignment::Bottom: y = r.maxY() - h; break;
        default: y = std::round(r.midY() - h / 2); break;
    }
    double w = l.naturalWidth();
    double x = r.x() - scrollX_;
    // Alignment applies only to text that fits; longer text is placed by scrollX_ alone. For a
    // rectangle from 7 to 193 and text 100 wide, Center gives 7 + 43 = 50 and Right gives 193 -
    // 100 = 93.
    if (w <= r.width()) {
        if (align_ == TextAlign::Center) x = r.x() + std::round((r.width() - w) / 2);
        if (align_ == TextAlign::Right) x = r.maxX() - w;
    }
    return Point(x, y);
}

void TextField::scrollToCaret() {
    // A field that is not being edited shows the beginning of its text, so the offset is dropped.
    if (!editing_) {
        scrollX_ = 0;
        return;
    }
    const gfx::EditLayout& l = layout();
    double room = currentTextRect().width();
    double w = l.naturalWidth();
    // The extra 2 is the width of the caret, which must still fit after the last character.
    if (w + 2 <= room) {
        scrollX_ = 0;
    } else {
        // Moves the text only as far as needed to keep the caret in view. With room 100, text 300
        // wide and the caret at 150, the offset becomes 150 - 100 + 2 = 52, which puts the caret
        // at 98 to 100. Moving the caret back to 40 then sets the offset to 40.
        double caretX = l.caretRect(d_->editor.displayCaret()).x();
        if (caretX - scrollX_ > room - 2) scrollX_ = caretX - room + 2;
        if (caretX - scrollX_ < 0) scrollX_ = caretX;
        // Pulls the text back after deletions so no gap is left at the right end. The upper bound
        // is above zero here because w + 2 > room, and std::clamp needs its bounds in order.
        scrollX_ = std::clamp(scrollX_, 0.0, w - room + 2);
    }
    setNeedsDisplay();
}

Rect TextField::caretRect() const {
    Point o = textOrigin();
    Rect r = layout().caretRect(d_->editor.displayCaret());
    return Rect(o.x + r.x(), o.y + r.y(), 2, r.height());
}

size_t TextField::indexAt(Point location) const {
    Point o = textOrigin();
    const gfx::EditLayout& l = layout();
    // The press's height is ignored: the middle of the line is used instead, so a press above or
    // below the text still finds the character at its x. The result counts displayed characters
    // and is converted to an index in the text.
    size_t shown = l.indexAt(Point(location.x - o.x, l.lineHeight(0) / 2));
    return d_->editor.textIndex(shown);
}

// ---------------------------------------------------------------- focus

bool TextField::canBecomeFirstResponder() const { return isEnabled(); }

bool TextField::becomeFirstResponder() {
    ZB_ASSERT_MAIN_THREAD();
    if (isFirstResponder()) return true;
    // Out of sight or under a modal layer: refused before the delegate is asked.
    if (!canBecomeFirstResponder() || !window() || !window()->acceptsFocus(*this)) return false;
    ViewPtr keep = sharedPtr();
    if (auto d = delegate(); d && !d->textFieldShouldBeginEditing(*this)) return false;
    if (!Control::becomeFirstResponder()) return false;
    // Set only once the focus is really won, and before scrollToCaret(), which would otherwise
    // just reset the offset.
    editing_ = true;
    // This clearing asks no textFieldShouldClear and sends no EditingChanged.
    if (clearsOnBegin_) d_->editor.setText("");
    // Editing starts with the caret at the end; when a press began it, beginTracking() moves the
    // caret to the pressed character afterwards.
    d_->editor.setSelectedRange(TextRange{d_->editor.length(), 0});
    d_->editor.startBlinking();
    scrollToCaret();
    setNeedsLayout();
    if (auto d = delegate()) d->textFieldDidBeginEditing(*this);
    sendActions(EditingDidBegin);
    core::NotificationCenter::shared().post(kTextFieldTextDidBeginEditingNotification, this);
    return true;
}

bool TextField::resignFirstResponder() {
    if (!isFirstResponder()) {
        // The focus has already gone elsewhere, so there is nothing left to refuse: the editing is
        // closed and reported without asking the delegate.
        if (editing_) endEditing(true);
        return true;
    }
    ViewPtr keep = sharedPtr();
    if (auto d = delegate(); d && !d->textFieldShouldEndEditing(*this)) return false;
    if (!Control::resignFirstResponder()) return false;
    endEditing(true);
    return true;
}

void TextField::endEditing(bool notify) {
    if (!editing_) return;
    ViewPtr keep = sharedPtr();
    // Cleared before anything is reported, so a delegate or action that ends the editing again is
    // stopped by the check at the top and the end is reported once.
    editing_ = false;
    d_->editor.clearMarkedText();
    d_->editor.stopBlinking();
    // With editing_ now false this sets the offset to 0, bringing the start of a long text back
    // into view.
    scrollToCaret();
    setNeedsLayout();
    setNeedsDisplay();
    if (!notify) return;
    if (auto d = delegate()) d->textFieldDidEndEditing(*this);
    sendActions(EditingDidEnd);
    core::NotificationCenter::shared().post(kTextFieldTextDidEndEditingNotification, this);
}

// The base class is disabled first, so the field can't take the focus back from inside
// textFieldDidEndEditing. The qualified Responder call bypasses this class's
// resignFirstResponder() and with it the delegate's right to refuse.
void TextField::setEnabled(bool enabled) {
    Control::setEnabled(enabled);
    if (!enabled && isFirstResponder()) {
        // Disabled while editing: the editing ends without asking.
        Responder::resignFirstResponder();
        endEditing(true);
    }
}

void TextField::didMoveToWindow() {
    // Taken out of the window while editing: the window let go of the field.
    if (editing_ && !isFirstResponder()) endEditing(true);
}

// The common end of editor changes and of the clear button. Offset and redraw requests come before
// the reports, so a handler that asks for caretRect() gets the position for the new text.
void TextField::textChanged() {
    ViewPtr keep = sharedPtr();
    scrollToCaret();
    setNeedsLayout();
    setNeedsDisplay();
    sendActions(EditingChanged);
    core::NotificationCenter::shared().post(kTextFieldTextDidChangeNotification, this);
}

// ---------------------------------------------------------------- input

Rect TextField::textInputRect() const { return convertRectTo(caretRect(), nullptr); }

bool TextField::insertText(const std::string& text) {
    if (!isEnabled()) return false;
    ViewPtr keep = sharedPtr();
    d_->editor.insert(text);
    // True means the field took the input, not that the text changed: what the editor did with it
    // is not looked at.
    return true;
}

bool TextField::setMarkedText(const std::string& text, int cursor) {
    if (!isEnabled()) return false;
    d_->editor.setMarkedText(text, cursor);
    // The composition is part of the displayed text, so it can push the caret out of view just as
    // typing does.
    scrollToCaret();
    return true;
}

void TextField::deleteBackward() {
    ViewPtr keep = sharedPtr();
    d_->editor.deleteBackward();
}

bool TextField::cut() {
    ViewPtr keep = sharedPtr();
    return d_->editor.cut();
}

bool TextField::copy() { return d_->editor.copy(); }

bool TextField::paste() {
    ViewPtr keep = sharedPtr();
    return d_->editor.paste();
}

void TextField::selectAll() { d_->editor.selectAll(); }

bool TextField::showEditMenu() { return textedit::showEditMenu(d_->editor, *this, layout(), textOrigin()); }

bool TextField::keyDown(const KeyEvent& e) {
    if (!e.down) return Control::keyDown(e);
    ViewPtr keep = sharedPtr();
    // Shift is left out on purpose of this test, so Shift+Backspace counts as a plain Backspace.
    const bool plain = (e.modifiers & (ModCtrl | ModAlt | ModMeta)) == 0;
    switch (e.key) {
        case key::Return:
        case key::KeypadEnter: {
            // During a composition Return is swallowed: neither the delegate nor the responder
            // chain sees it.
            if (!markedText().empty()) return true;
            auto d = delegate();
            // Read before the delegate is asked, so actions it adds or removes in
            // textFieldShouldReturn don't change whether this Return ends the editing.
            bool ends = hasActions(EditingDidEndOnExit);
            if (!d && !ends) return Control::keyDown(e);
            if (enablesReturnKeyAutomatically() && !hasText()) return true;
            if (d && !d->textFieldShouldReturn(*this)) return true;
            sendActions(EditingDidEndOnExit);
            // This is an ordinary resign, so textFieldShouldEndEditing can still keep the field
            // focused.
            if (ends) resignFirstResponder();
            return true;
        }
        case key::Tab:
            if (Control::keyDown(e)) return true;
            if (Window* w = window()) focusNextTextInput(*w, this, e.has(ModShift));
            return true;
        case key::Escape: return Control::keyDown(e);
        case key::Backspace:
            // Goes through the virtual deleteBackward() so that a subclass's override also sees
            // the key. With a composition or another modifier, the editor handles the key itself.
            if (plain && isEnabled() && markedText().empty()) {
                deleteBackward();
                return true;
            }
            break;
        default: break;
    }
    if (d_->editor.handleKey(e)) return true;
    return Control::keyDown(e);
}

bool TextField::secondaryClick(Point windowLocation) {
    if (!isEnabled()) return Control::secondaryClick(windowLocation);
    ViewPtr keep = sharedPtr();
    // A refused focus still uses up the click; no menu appears and nobody else receives it.
    if (!isFirstResponder() && !becomeFirstResponder()) return true;
    d_->editor.pressForMenu(indexAt(convertPointFrom(windowLocation, nullptr)));
    showEditMenu();
    return true;
}

bool TextField::beginTracking(Point location, const Touch& touch) {
    if (!isEnabled()) return false;
    ViewPtr keep = sharedPtr();
    if (!isFirstResponder() && !becomeFirstResponder()) return false;
    // The index has to be worked out after the field has the focus: beginning to edit may empty
    // the text, switch to the editing rectangle or change the offset, and an earlier index would
    // point at the wrong character.
    d_->editor.pointerDown(indexAt(location), touch.tapCount());
    return true;
}

bool TextField::continueTracking(Point location, const Touch&) {
    // Editing can end in the middle of a drag, for instance when the field is disabled; returning
    // false then stops the selection from following the pointer.
    if (!editing_) return false;
    d_->editor.pointerDragged(indexAt(location));
    return true;
}

// drawRect() picks the ink by isEnabled(), so a change of state needs a repaint.
void TextField::stateDidChange() { setNeedsDisplay(); }

// ---------------------------------------------------------------- layout and drawing

Size TextField::sizeThatFits(Size size) const {
    double pad = border_ == TextBorderStyle::RoundedRect ? 12 : border_ == TextBorderStyle::None ? 0 : 8;
    // A width of zero or less means the current width is kept; the offered height is ignored. The
    // height is rounded up: a line height of 20.3 with RoundedRect gives 32.3, so 33.
    double w = size.width > 0 ? size.width : bounds().width();
    return Size(w, std::ceil(font_.lineHeight() + pad));
}

void TextField::setFrame(const Rect& frame) {
    Control::setFrame(frame);
    // The room for the text depends on the width, so a resized field may have to scroll
    // differently.
    scrollToCaret();
}

void TextField::layoutSubviews() {
    Rect b = bounds();
    bool clearShown = isClearButtonVisible();
    // Hidden items are not given a new frame; they get one in the pass that shows them again.
    d_->clear->setHidden(!clearShown);
    if (clearShown) d_->clear->setFrame(clearButtonRectForBounds(b));
    if (leftView_) {
        leftView_->setHidden(!isLeftViewVisible());
        if (isLeftViewVisible()) leftView_->setFrame(leftViewRectForBounds(b));
    }
    if (rightView_) {
        rightView_->setHidden(!isRightViewVisible());
        if (isRightViewVisible()) rightView_->setFrame(rightViewRectForBounds(b));
    }
    scrollToCaret();
    setNeedsDisplay();
}

void TextField::drawRect(gfx::Context& ctx, const Rect&) {
    Rect b = borderRectForBounds(bounds());
    switch (border_) {
        case TextBorderStyle::RoundedRect:
            ctx.setFillColor(Color::white());
            ctx.beginPath();
            ctx.addRoundedRect(b.insetBy(0.5, 0.5), 6);
            ctx.fillPath();
            ctx.setStrokeColor(Color::grey(0.72));
            ctx.setLineWidth(1);
            ctx.beginPath();
            ctx.addRoundedRect(b.insetBy(0.5, 0.5), 6);
            ctx.strokePath();
            break;
        case TextBorderStyle::Line:
            ctx.setStrokeColor(Color::grey(0.2));
            ctx.setLineWidth(1);
            ctx.strokeRect(b.insetBy(0.5, 0.5));
            break;
        case TextBorderStyle::Bezel:
            ctx.setStrokeColor(Color::grey(0.62));
            ctx.setLineWidth(1);
            ctx.strokeRect(b.insetBy(0.5, 0.5));
            // Painted over the stroke just drawn, so the top edge comes out darker than the other
            // three.
            ctx.setFillColor(Color::grey(0.35));
            ctx.fillRect(Rect(b.x(), b.y(), b.width(), 1));
            break;
        case TextBorderStyle::None: break;
    }

    gfx::ContextSaver saver(ctx);
    Rect r = currentTextRect();
    // Widened by 2 at each end for the caret: after right-aligned text ending at 193 it occupies
    // 193 to 195 and would otherwise be cut off. The saver above lifts the clip when the method
    // ends.
    ctx.clipToRect(r.insetBy(-2, 0));
    const gfx::EditLayout& l = layout();
    Point o = textOrigin();
    // A composition hides the placeholder too, since both would be drawn in the same place. The
    // placeholder follows the field's alignments but not scrollX_, and is cut with an ellipsis
    // when too long.
    if (!hasText() && markedText().empty() && !placeholder_.empty()) {
        Rect pr = placeholderRectForBounds(bounds());
        gfx::TextStyle st;
        st.color = placeholderColor();
        double h = font_.lineHeight();
        double y = contentVerticalAlignment() == ContentVerticalAlignment::Top ||
                           contentVerticalAlignment() == ContentVerticalAlignment::Fill
                       ? pr.y()
                   : contentVerticalAlignment() == ContentVerticalAlignment::Bottom ? pr.maxY() - h
                                                                                    : std::round(pr.midY() - h / 2);
        gfx::drawText(ctx, placeholder_, Rect(pr.x(), y, pr.width(), h), font_, gfx::LineBreak::TruncateTail,
                      align_, st, 1);
    }
    // The order matters: the selection lies under the text, and the caret goes on top of it.
    if (editing_) d_->editor.drawSelection(ctx, l, o);
    l.draw(ctx, o, isEnabled() ? textColor_ : style::disabledInk());
    if (editing_) d_->editor.drawCaret(ctx, l, o);
}

}  // namespace ui
