/*
 * Keeps the view's geometry, focus and notifications around an editor that owns the text, the
 * selection and the marked text. Input from keys, touches and the clipboard goes down to the
 * editor, which calls back through Impl to ask the delegate, scroll and redraw. Drawing, hit
 * testing and scrolling measure the same layout and shift it by the insets. Typed text is taken
 * only while editing_ is set, which becomeFirstResponder does for an editable view and endEditing
 * undoes. The placeholder variant fills in the drawing hook for empty text.
 */
#include "ui/TextView.h"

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

TextViewDelegate::~TextViewDelegate() = default;

// The editor's way back to the view. Each callback reads the view's present state, so a changed
// delegate, keyboard type or editable flag counts from the next call on.
struct TextView::Impl : textedit::Host {
    explicit Impl(TextView& v) : view(v), editor(*this) {}

    TextView& view;
    textedit::Editor editor;
    textedit::LayoutCache layouts;

    bool editorShouldChange(TextRange range, const std::string& replacement) override {
        auto d = view.delegate();
        // Without a delegate, or once it has been destroyed (the view holds it weakly), every
        // change is allowed.
        return !d || d->textViewShouldChangeTextInRange(view, range, replacement);
    }
    void editorDidChange() override { view.changed(); }
    void editorSelectionDidChange() override {
        // The delegate may drop the last outside reference to the view; this one keeps the view,
        // and the editor it owns, alive until the call returns.
        ViewPtr keep = view.sharedPtr();
        view.scrollRangeToVisible(TextRange{editor.caret(), 0});
        view.setNeedsDisplay();
        if (auto d = view.delegate()) d->textViewDidChangeSelection(view);
    }
    std::string editorFilter(std::string_view input) const override {
        return textedit::filterInput(input, true, view.keyboardType() == KeyboardType::NumberPad);
    }
    const gfx::EditLayout& editorLayout() const override {
        // Everything the layout depends on is handed over on each call, which is why the setters
        // of font, alignment and insets don't reset the cache themselves.
        return layouts.get(editor, editor.displayText(), view.font_, view.wrapWidth(), view.align_);
    }
    bool editorIsEditable() const override { return view.editable_; }
    bool editorIsSecure() const override { return view.isSecureTextEntry(); }
    void editorRedraw() override { view.setNeedsDisplay(); }
};

// d_ is declared before font_, so Impl is built while the font and the later members don't exist
// yet. Its construction must only store the reference, not ask for a layout.
TextView::TextView(const Rect& frame) : View(frame), d_(std::make_unique<Impl>(*this)), font_(gfx::Font::system(17)) {
    setContentMode(ContentMode::Redraw);
    setClipsToBounds(true);
    setBackgroundColor(Color::white());
}

TextView::~TextView() = default;

// ---------------------------------------------------------------- properties

const std::string& TextView::text() const { return d_->editor.text(); }

void TextView::setText(std::string text) {
    ZB_ASSERT_MAIN_THREAD();
    d_->editor.setText(text);
    clampOffset();
    setNeedsDisplay();
}

void TextView::setFont(const gfx::Font& font) {
    font_ = font;
    // Another font changes the height of the content, and the old offset may now lie past its end.
    clampOffset();
    setNeedsDisplay();
}

void TextView::setTextColor(Color color) {
    textColor_ = color;
    setNeedsDisplay();
}

void TextView::setTextAlignment(TextAlign align) {
    align_ = align;
    setNeedsDisplay();
}

void TextView::setTextInsets(EdgeInsets insets) {
    insets_ = insets;
    clampOffset();
    setNeedsDisplay();
}

// The focus stays where it is, but wantsTextInput now answers false. Ending the editing this way
// doesn't ask textViewShouldEndEditing, so the delegate can't refuse; it is still told of the end.
void TextView::setEditable(bool editable) {
    if (editable == editable_) return;
    editable_ = editable;
    if (!editable && editing_) {
        d_->editor.clearMarkedText();
        endEditing(true);
    }
    if (Window* w = window(); w && isFirstResponder()) w->setNeedsComposite();
    setNeedsDisplay();
}

void TextView::setSecureTextEntry(bool on) {
    TextInputTraits::setSecureTextEntry(on);
    setNeedsDisplay();
}

TextInputKind TextView::textInputKind() const { return inputKind(); }

TextRange TextView::selectedRange() const { return d_->editor.selectedRange(); }
void TextView::setSelectedRange(TextRange range) { d_->editor.setSelectedRange(range); }
size_t TextView::caretIndex() const { return d_->editor.caret(); }
const std::string& TextView::markedText() const { return d_->editor.markedText(); }
std::string TextView::displayText() const { return d_->editor.displayText(); }

std::string TextView::accessibilityLabel() const {
    std::string own = View::accessibilityLabel();
    return own.empty() ? text() : own;
}

std::string TextView::describe() const {
    std::string out = View::describe();
    out += ' ' + describeQuoted(isSecureTextEntry() ? displayText() : text());
    if (editing_) out += " editing";
    if (!editable_) out += " read-only";
    return out;
}

// ---------------------------------------------------------------- geometry

double TextView::wrapWidth() const { return std::max(1.0, bounds().width() - insets_.left - insets_.right); }

const gfx::EditLayout& TextView::layout() const { return d_->editorLayout(); }

size_t TextView::lineCount() const { return layout().lineCount(); }

Size TextView::contentSize() const {
    return Size(bounds().width(), insets_.top + layout().size().height + insets_.bottom);
}

// Measures with a layout of its own, since the width asked about need not be the current one. The
// height passed in is ignored, and a width of zero or less means the present width. With the
// default insets a width of 200 wraps the text at 184.
Size TextView::sizeThatFits(Size size) const {
    double w = size.width > 0 ? size.width : bounds().width();
    gfx::EditLayout::Options o;
    o.width = std::max(1.0, w - insets_.left - insets_.right);
    o.align = align_;
    gfx::EditLayout l(d_->editor.displayText(), font_, o);
    return Size(w, insets_.top + l.size().height + insets_.bottom);
}

Rect TextView::caretRect() const {
    // Uses the caret's place in the displayed text, which can differ from its index in text()
    // while there is marked text.
    Rect r = layout().caretRect(d_->editor.displayCaret());
    return Rect(insets_.left + r.x(), insets_.top + r.y(), 2, r.height());
}

// The range goes to the layout as it stands, so it counts characters of the displayed text.
// scrollRangeToVisible therefore uses the boxes only when nothing is marked.
std::vector<Rect> TextView::rectsForRange(TextRange range) const {
    std::vector<Rect> out;
    for (const Rect& r : layout().rangeRects(range.location, range.end())) {
        out.push_back(r.offsetBy(insets_.left, insets_.top));
    }
    return out;
}

// Takes content coordinates: the offset is the bounds' origin, so only the insets have to be
// subtracted. The layout answers with an index into the displayed text, which the editor turns
// into one of text().
size_t TextView::indexAt(Point p) const {
    size_t shown = layout().indexAt(Point(p.x - insets_.left, p.y - insets_.top));
    return d_->editor.textIndex(shown);
}

// ---------------------------------------------------------------- scrolling

void TextView::setContentOffset(Point offset) {
    Rect b = bounds();
    if (b.origin == offset) return;
    // Calls the base version on purpose: the override below clamps, and clamping comes back here.
    View::setBounds(Rect(offset, b.size));
    contentOffsetDidChange();
}

void TextView::setContentOffset(Point offset, bool) { setContentOffset(offset); }

// The bottom edge is fitted first and the top edge last, so the top wins when the rectangle is
// taller than the view. In a view 100 high at offset 0, a rectangle from 150 to 170 gives offset
// 70; one from 50 to 200 gives 100 first and then 50.
void TextView::scrollRectToVisible(const Rect& rect, bool animated) {
    Rect b = bounds();
    double maxY = std::max(0.0, contentSize().height - b.height());
    double y = b.y();
    if (rect.maxY() > y + b.height()) y = rect.maxY() - b.height();
    if (rect.minY() < y) y = rect.minY();
    y = std::clamp(y, 0.0, maxY);
    if (y != b.y() || b.x() != 0) setContentOffset(Point(0, y), animated);
}

void TextView::scrollRangeToVisible(TextRange range) {
    Rect target;
    if (!range.empty() && d_->editor.markedText().empty()) {
        for (const Rect& r : rectsForRange(range)) target = target.isEmpty() ? r : target.united(r);
    }
    // Reached for an empty range, for one without boxes and while text is marked: a single
    // position is shown instead. At the caret the displayed index is needed, because
    // range.location doesn't count the marked text.
    if (target.isEmpty()) {
        bool atCaret = range.location == d_->editor.caret();
        Rect r = layout().caretRect(atCaret ? d_->editor.displayCaret() : range.location);
        target = Rect(insets_.left + r.x(), insets_.top + r.y(), 1, r.height());
    }
    // The insets around the text stay in view with it.
    target = Rect(target.x(), target.y() - insets_.top, std::max(1.0, target.width()),
                  target.height() + insets_.top + insets_.bottom);
    // With the default insets, a caret 20 high at y 8 becomes a target from 0 to 36, so reaching
    // the first line also reveals the margin above it.
    scrollRectToVisible(target, false);
}

// Brings the offset back after the content shrank or the view grew. With a view 200 high at offset
// 300, content cut from 500 to 250 leaves a maximum of 50, and the offset becomes 50.
void TextView::clampOffset() {
    Rect b = bounds();
    double maxY = std::max(0.0, contentSize().height - b.height());
    if (b.y() > maxY || b.x() != 0) setContentOffset(Point(0, std::min(b.y(), maxY)));
}

bool TextView::scrollWheel(const ScrollEvent& e) {
    Rect b = bounds();
    double maxY = std::max(0.0, contentSize().height - b.height());
    if (!scrollEnabled_ || maxY <= 0 || e.dy == 0) return View::scrollWheel(e);
    double y = std::clamp(b.y() + e.dy, 0.0, maxY);
    // At either end the clamped offset equals the old one, and the event is left to the base class
    // instead of being swallowed. With a maximum of 100, a dy of 10 at offset 100 does this.
    if (y == b.y()) return View::scrollWheel(e);
    setContentOffset(Point(0, y));
    return true;
}

void TextView::setFrame(const Rect& frame) {
    // A new width wraps the text anew and so changes the content's height; the clamp has to come
    // after it.
    View::setFrame(frame);
    clampOffset();
}

void TextView::setBounds(const Rect& bounds) {
    View::setBounds(bounds);
    clampOffset();
}

// ---------------------------------------------------------------- focus

bool TextView::becomeFirstResponder() {
    ZB_ASSERT_MAIN_THREAD();
    if (isFirstResponder()) return true;
    // Out of sight or under a modal layer: refused before the delegate is asked.
    if (!window() || !window()->acceptsFocus(*this)) return false;
    ViewPtr keep = sharedPtr();
    if (editable_) {
        if (auto d = delegate(); d && !d->textViewShouldBeginEditing(*this)) return false;
    }
    if (!View::becomeFirstResponder()) return false;
    // A read-only view has the focus from here on, but editing_ stays false: no caret is drawn and
    // insertText refuses.
    if (!editable_) {
        setNeedsDisplay();
        return true;
    }
    // Set before the delegate and the observers hear of it, since insertText and setMarkedText do
    // nothing without it.
    editing_ = true;
    d_->editor.startBlinking();
    scrollRangeToVisible(TextRange{d_->editor.caret(), 0});
    if (auto d = delegate()) d->textViewDidBeginEditing(*this);
    core::NotificationCenter::shared().post(kTextViewTextDidBeginEditingNotification, this);
    return true;
}

bool TextView::resignFirstResponder() {
    if (!isFirstResponder()) {
        // The focus has already gone elsewhere, so there is nothing left to refuse; the editing is
        // closed without asking the delegate.
        if (editing_) endEditing(true);
        return true;
    }
    ViewPtr keep = sharedPtr();
    if (editing_) {
        if (auto d = delegate(); d && !d->textViewShouldEndEditing(*this)) return false;
    }
    // The base class can refuse as well, so editing ends only after it has agreed.
    if (!View::resignFirstResponder()) return false;
    endEditing(true);
    setNeedsDisplay();
    return true;
}

void TextView::endEditing(bool notify) {
    if (!editing_) return;
    ViewPtr keep = sharedPtr();
    // Cleared before anything else is called, so that a nested call returns at the top and the end
    // is reported once.
    editing_ = false;
    d_->editor.clearMarkedText();
    d_->editor.stopBlinking();
    setNeedsDisplay();
    if (!notify) return;
    if (auto d = delegate()) d->textViewDidEndEditing(*this);
    core::NotificationCenter::shared().post(kTextViewTextDidEndEditingNotification, this);
}

void TextView::didMoveToWindow() {
    // A view that lost the focus along with its window would otherwise go on blinking and count as
    // editing.
    if (editing_ && !isFirstResponder()) endEditing(true);
}

void TextView::changed() {
    ViewPtr keep = sharedPtr();
    // The offset is made valid for the new text first and then moved to the caret, all before the
    // delegate is told, so the delegate sees the final scroll position.
    clampOffset();
    scrollRangeToVisible(TextRange{d_->editor.caret(), 0});
    setNeedsDisplay();
    if (auto d = delegate()) d->textViewDidChange(*this);
    core::NotificationCenter::shared().post(kTextViewTextDidChangeNotification, this);
}

// ---------------------------------------------------------------- input

Rect TextView::textInputRect() const { return convertRectTo(caretRect(), nullptr); }

bool TextView::insertText(const std::string& text) {
    if (!editing_) return false;
    ViewPtr keep = sharedPtr();
    d_->editor.insert(text);
    // True means the input was taken by this view, even if the delegate turned the change down.
    return true;
}

bool TextView::setMarkedText(const std::string& text, int cursor) {
    if (!editing_) return false;
    d_->editor.setMarkedText(text, cursor);
    scrollRangeToVisible(TextRange{d_->editor.caret(), 0});
    return true;
}

bool TextView::cut() {
    // The change can reach the delegate, which may release the view while its editor is still at
    // work.
    ViewPtr keep = sharedPtr();
    return d_->editor.cut();
}

bool TextView::copy() { return d_->editor.copy(); }

bool TextView::paste() {
    ViewPtr keep = sharedPtr();
    return d_->editor.paste();
}

void TextView::selectAll() { d_->editor.selectAll(); }

bool TextView::showEditMenu() {
    return textedit::showEditMenu(d_->editor, *this, layout(), Point(insets_.left, insets_.top));
}

bool TextView::keyDown(const KeyEvent& e) {
    if (!e.down) return View::keyDown(e);
    ViewPtr keep = sharedPtr();
    switch (e.key) {
        case key::Return:
        case key::KeypadEnter:
            if (!editing_) return View::keyDown(e);
            // While text is marked, Return is consumed without adding a line feed.
            if (markedText().empty()) d_->editor.insert("\n");
            return true;
        case key::Tab:
            if (View::keyDown(e)) return true;
            if (Window* w = window()) focusNextTextInput(*w, this, e.has(ModShift));
            return true;
        case key::Escape: return View::keyDown(e);
        case key::PageUp:
        case key::PageDown: {
            Rect b = bounds();
            // A page is one line less than the view's height, so a line of context remains: 180
            // for a view of 200 with lines of 20. The caret stays put, and returning here avoids
            // the scroll back to it below.
            double page = std::max(1.0, b.height() - font_.lineHeight());
            double maxY = std::max(0.0, contentSize().height - b.height());
            double y = std::clamp(b.y() + (e.key == key::PageUp ? -page : page), 0.0, maxY);
            setContentOffset(Point(0, y));
            return true;
        }
        default: break;
    }
    if (d_->editor.handleKey(e)) {
        // A key that moved nothing still brings the caret into view.
        scrollRangeToVisible(TextRange{d_->editor.caret(), 0});
        return true;
    }
    return View::keyDown(e);
}

bool TextView::secondaryClick(Point windowLocation) {
    ViewPtr keep = sharedPtr();
    // The click counts as handled even when the focus is refused; no menu appears then.
    if (!isFirstResponder() && !becomeFirstResponder()) return true;
    d_->editor.pressForMenu(indexAt(convertPointFrom(windowLocation, nullptr)));
    showEditMenu();
    return true;
}

void TextView::touchesBegan(const TouchList& touches, const Event&) {
    // One touch at a time drives the selection; others are ignored until it ends or is cancelled.
    if (touches.empty() || tracking_) return;
    ViewPtr keep = sharedPtr();
    const auto& touch = touches.front();
    // Tracking starts only once the view has the focus, so after a refusal later moves of this
    // touch select nothing.
    if (!isFirstResponder() && !becomeFirstResponder()) return;
    tracking_ = true;
    touchId_ = touch->identifier();
    d_->editor.pointerDown(indexAt(touch->locationInView(this)), touch->tapCount());
}

void TextView::touchesMoved(const TouchList& touches, const Event&) {
    for (const auto& touch : touches) {
        if (!tracking_ || touch->identifier() != touchId_) continue;
        d_->editor.pointerDragged(indexAt(touch->locationInView(this)));
    }
}

void TextView::touchesEnded(const TouchList& touches, const Event&) {
    for (const auto& touch : touches) {
        if (touch->identifier() == touchId_) tracking_ = false;
    }
}

void TextView::touchesCancelled(const TouchList& touches, const Event& event) { touchesEnded(touches, event); }

// ---------------------------------------------------------------- drawing

void TextView::drawRect(gfx::Context& ctx, const Rect&) {
    const gfx::EditLayout& l = layout();
    Point o(insets_.left, insets_.top);
    // Marked text isn't part of text() yet, so it is checked too; otherwise the placeholder would
    // be drawn beneath it.
    if (!hasText() && markedText().empty()) {
        drawEmptyText(ctx, Rect(o.x, o.y, wrapWidth(), std::max(0.0, bounds().height() - insets_.top - insets_.bottom)));
    }
    // The selection goes under the text and the caret over it. Focus is enough for the selection,
    // so a read-only view shows it as well.
    if (isFirstResponder()) d_->editor.drawSelection(ctx, l, o);
    l.draw(ctx, o, textColor_);
    if (editing_) d_->editor.drawCaret(ctx, l, o);
}

// ---------------------------------------------------------------- placeholder

void PlaceholderTextView::setPlaceholder(std::string placeholder) {
    placeholder_ = std::move(placeholder);
    setNeedsDisplay();
}

Color PlaceholderTextView::placeholderColor() const {
    // With no colour set, the one shared by the text inputs is used.
    return placeholderColor_ ? *placeholderColor_ : textedit::placeholderColor();
}

void PlaceholderTextView::setPlaceholderColor(std::optional<Color> color) {
    placeholderColor_ = color;
    setNeedsDisplay();
}

std::string PlaceholderTextView::describe() const {
    std::string out = TextView::describe();
    if (!placeholder_.empty()) out += " placeholder=" + describeQuoted(placeholder_);
    return out;
}

// Wraps with the view's own font, alignment and width, so the placeholder stands where typed text
// will appear. It isn't counted in contentSize, so a long one doesn't make the view scroll.
void PlaceholderTextView::drawEmptyText(gfx::Context& ctx, const Rect& textRect) {
    if (placeholder_.empty()) return;
    gfx::EditLayout::Options o;
    o.width = textRect.width();
    o.align = textAlignment();
    gfx::EditLayout l(placeholder_, font(), o);
    l.draw(ctx, textRect.origin, placeholderColor());
}

}  // namespace ui
