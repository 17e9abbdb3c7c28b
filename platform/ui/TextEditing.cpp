/*
 * Edits one text on behalf of a view, and holds the helpers its text inputs share: focus stepping,
 * input filtering, a layout cache and the edit menu. The user's edits, whether typed, pasted or
 * deleted, come down to replace(), which asks the host, applies the change and then reports it;
 * setText() skips the asking and the reporting. Positions count characters and become byte offsets
 * only where the string is cut. Composed text is laid over the selection for display and leaves
 * the stored text alone until insert() commits. Changes to text or selection end in touched(),
 * which shows the caret and asks for a redraw.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/Localization.h"
#include "core/Text.h"
#include "graphics/Context.h"
#include "ui/Clipboard.h"
#include "ui/Style.h"
#include "ui/TextEditingInternal.h"
#include "ui/View.h"
#include "ui/Window.h"

namespace ui {

TextInputTraits::~TextInputTraits() = default;

// The keyboard type and the secure flag go through their setters, so whatever work those do
// happens here as well; the rest is plain assignment.
void TextInputTraits::copyTraitsFrom(const TextInputTraits& other) {
    setKeyboardType(other.keyboardType_);
    returnKeyType_ = other.returnKeyType_;
    returnNeedsText_ = other.returnNeedsText_;
    autocapitalization_ = other.autocapitalization_;
    autocorrection_ = other.autocorrection_;
    appearance_ = other.appearance_;
    setSecureTextEntry(other.secure_);
}

TextInputKind TextInputTraits::inputKind() const {
    // Secure wins over the keyboard type: a secure number pad reports Secure.
    if (secure_) return TextInputKind::Secure;
    switch (keyboardType_) {
        case KeyboardType::NumberPad: return TextInputKind::NumberPad;
        case KeyboardType::EmailAddress: return TextInputKind::Email;
        default: return TextInputKind::Default;
    }
}

namespace {

// Shown, not under a modal layer, and taking text.
bool canTakeFocus(const View& v) {
    const Window* w = v.window();
    return w && v.canBecomeFirstResponder() && v.wantsTextInput() && w->acceptsFocus(v);
}

// Goes depth first, a view before its subviews, so the focus order is that of the tree and not of
// positions on screen. A hidden view takes its whole subtree out.
void collectInputs(View& v, std::vector<View*>& out) {
    if (v.isHidden()) return;
    if (canTakeFocus(v)) out.push_back(&v);
    for (const auto& s : v.subviews()) collectInputs(*s, out);
}

}  // namespace

bool focusNextTextInput(View& root, const Responder* current, bool backwards) {
    std::vector<View*> inputs;
    collectInputs(root, inputs);
    if (inputs.empty()) return false;
    auto at = std::find(inputs.begin(), inputs.end(), current);
    size_t n = inputs.size();
    size_t next;
    // When `current` is null or not among the inputs, stepping starts at the first one, or at the
    // last when going backwards.
    if (at == inputs.end()) {
        next = backwards ? n - 1 : 0;
    } else {
        // The only input already is the current one, so there is nowhere to go.
        if (n == 1) return false;
        size_t i = size_t(at - inputs.begin());
        // Wraps at both ends. Adding n before taking 1 away keeps the unsigned index from going
        // below zero: with three inputs, back from 0 is (0 + 3 - 1) % 3 = 2.
        next = backwards ? (i + n - 1) % n : (i + 1) % n;
    }
    return inputs[next]->becomeFirstResponder();
}

namespace textedit {

Host::~Host() = default;

const char* const kBullet = "\u2022";

Color selectionColor() { return Color(0.70, 0.84, 1.0); }
Color caretColor() { return style::tint(); }
Color placeholderColor() { return Color::grey(0.7); }

Editor::Editor(Host& host) : host_(host) {}

Editor::~Editor() = default;

void Editor::setText(std::string_view text) {
    // The length and both ends of the selection come from the cleaned string, so they hold even
    // when the input had invalid bytes.
    text_ = core::text::sanitizeUtf8(text);
    length_ = core::text::length(text_);
    anchor_ = caret_ = length_;
    marked_.clear();
    markedCursor_ = 0;
    goalX_.reset();
    touched();
}

// Drops the direction: an anchor at 7 with the caret at 3 gives location 3, length 4.
TextRange Editor::selectedRange() const {
    auto [a, b] = selectionBounds();
    return TextRange{a, b - a};
}

std::pair<size_t, size_t> Editor::selectionBounds() const {
    return {std::min(anchor_, caret_), std::max(anchor_, caret_)};
}

void Editor::setSelectedRange(TextRange range) {
    size_t a = std::min(range.location, length_);
    // The length is cut to the text before it is added, so a huge one can't overflow the sum: in
    // ten characters, location 4 with the largest length ends at 10.
    size_t b = std::min(range.location + std::min(range.length, length_), length_);
    goalX_.reset();
    setSelection(a, std::max(a, b), false);
}

// ---------------------------------------------------------------- composition

void Editor::setMarkedText(std::string_view text, int cursor) {
    if (!host_.editorIsEditable()) return;
    marked_ = core::text::sanitizeUtf8(text);
    size_t n = core::text::length(marked_);
    // With three composed characters, a cursor of -1 or 9 both give 3.
    markedCursor_ = cursor < 0 ? n : std::min(size_t(cursor), n);
    touched();
}

// Throws the composed characters away without inserting them; the text and the selection stay as
// they were.
void Editor::clearMarkedText() {
    if (marked_.empty()) return;
    marked_.clear();
    markedCursor_ = 0;
    host_.editorRedraw();
}

std::string Editor::displayText() const {
    std::string shown;
    if (marked_.empty()) {
        shown = text_;
    } else {
        auto [a, b] = selectionBounds();
        // The composed text stands where the selection was: "abcd" with 1 to 3 selected and "xyz"
        // composed shows "axyzd".
        shown = text_.substr(0, core::text::byteOffset(text_, a)) + marked_ +
                text_.substr(core::text::byteOffset(text_, b));
    }
    if (!host_.editorIsSecure()) return shown;
    std::string bullets;
    size_t n = core::text::length(shown);
    // One bullet per character, so indices into the shown text mean the same with or without
    // bullets.
    for (size_t i = 0; i < n; ++i) bullets += kBullet;
    return bullets;
}

TextRange Editor::markedDisplayRange() const {
    if (marked_.empty()) return {};
    return TextRange{selectionBounds().first, core::text::length(marked_)};
}

size_t Editor::displayCaret() const { return marked_.empty() ? caret_ : selectionBounds().first + markedCursor_; }

// Undoes the shift that composed text causes. With "abcd", 1 to 3 selected and "xyz" composed,
// display index 4 (the "d") gives 4 - 3 + 2 = 3, and an index within "xyz" gives 1.
size_t Editor::textIndex(size_t displayIndex) const {
    if (marked_.empty()) return std::min(displayIndex, length_);
    auto [a, b] = selectionBounds();
    size_t m = core::text::length(marked_);
    if (displayIndex <= a) return displayIndex;
    if (displayIndex >= a + m) return std::min(displayIndex - m + (b - a), length_);
    return a;
}

// ---------------------------------------------------------------- edits

bool Editor::insert(std::string_view input) {
    if (!host_.editorIsEditable()) return false;
    // The host's filter sees valid UTF-8, and what it returns is what gets inserted.
    std::string clean = host_.editorFilter(core::text::sanitizeUtf8(input));
    bool composing = !marked_.empty();
    // The composition ends before the edit, whatever comes of it. The new text goes over the
    // selection, just where the composed text was shown.
    marked_.clear();
    markedCursor_ = 0;
    if (clean.empty()) {
        // Nothing gets inserted, but the composed text has to vanish from the screen.
        if (composing) touched();
        return false;
    }
    return replace(selectedRange(), clean);
}

bool Editor::replace(TextRange range, const std::string& replacement) {
    if (!host_.editorIsEditable()) return false;
    size_t from = std::min(range.location, length_);
    // Both ends are cut to the text, so the host is asked about the range that would really
    // change.
    size_t to = std::min(from + std::min(range.length, length_), length_);
    TextRange r{from, to - from};
    if (r.empty() && replacement.empty()) return false;
    if (!host_.editorShouldChange(r, replacement)) {
        // insert() may have just dropped a composition, so a refusal still needs the redraw.
        touched();
        return false;
    }
    applyChange(r, replacement);
    // The host hears of the change only once text, length and caret agree, so it can read the
    // editor from these calls; the selection is reported before the text.
    host_.editorSelectionDidChange();
    host_.editorDidChange();
    return true;
}

// Expects a range already cut to the text, as replace() passes it, and asks nobody.
void Editor::applyChange(TextRange range, const std::string& replacement) {
    size_t from = core::text::byteOffset(text_, range.location);
    size_t to = core::text::byteOffset(text_, range.end());
    // replace() can be called without insert(), so the replacement is cleaned here too. The caret
    // lands after it: "hello" with range 1, length 3 replaced by "a" becomes "hao", caret at 2.
    std::string clean = core::text::sanitizeUtf8(replacement);
    text_.replace(from, to - from, clean);
    length_ = core::text::length(text_);
    anchor_ = caret_ = std::min(range.location + core::text::length(clean), length_);
    goalX_.reset();
    touched();
}

bool Editor::deleteBackward() {
    // While text is being composed, deleting is left to the input method.
    if (!host_.editorIsEditable() || !marked_.empty()) return false;
    if (hasSelection()) return replace(selectedRange(), "");
    if (caret_ == 0) {
        // The text doesn't change, so the answer is false; the host alone decides what such a
        // press means.
        host_.editorDeleteBackwardAtStart();
        return false;
    }
    // The layout decides how many characters one press removes, so deleting follows the same steps
    // as the Left arrow.
    size_t from = host_.editorLayout().previousPosition(caret_);
    return replace(TextRange{from, caret_ - from}, "");
}

bool Editor::deleteForward() {
    if (!host_.editorIsEditable() || !marked_.empty()) return false;
    if (hasSelection()) return replace(selectedRange(), "");
    // Unlike Backspace at the start, Delete at the end tells the host nothing.
    if (caret_ >= length_) return false;
    size_t to = host_.editorLayout().nextPosition(caret_);
    return replace(TextRange{caret_, to - caret_}, "");
}

// ---------------------------------------------------------------- caret and selection

void Editor::setSelection(size_t anchor, size_t caret, bool notify) {
    anchor = std::min(anchor, length_);
    caret = std::min(caret, length_);
    // Compared before the fields are overwritten. A move to the same place still shows the caret
    // afresh but isn't reported.
    bool changed = anchor != anchor_ || caret != caret_;
    anchor_ = anchor;
    caret_ = caret;
    touched();
    if (changed && notify) host_.editorSelectionDidChange();
}

// Extending leaves the anchor and moves only the caret. The remembered column goes, since this
// move sets a new one for Up and Down.
void Editor::moveCaret(size_t index, bool extend) {
    goalX_.reset();
    index = std::min(index, length_);
    setSelection(extend ? anchor_ : index, index, true);
}

void Editor::select(TextRange range) {
    goalX_.reset();
    size_t a = std::min(range.location, length_);
    setSelection(a, std::min(a + std::min(range.length, length_), length_), true);
}

void Editor::selectAll() { select(TextRange{0, length_}); }

void Editor::selectWord(size_t index) {
    // The layout of a secure text holds bullets, so there are no words to find in it.
    if (host_.editorIsSecure()) {
        selectAll();
        return;
    }
    auto [a, b] = host_.editorLayout().wordAt(std::min(index, length_));
    select(TextRange{a, b - a});
}

void Editor::pointerDown(size_t index, int tapCount) {
    clearMarkedText();
    index = std::min(index, length_);
    // Further taps act like the third: everything stays selected.
    dragUnit_ = std::clamp(tapCount, 1, 3);
    if (dragUnit_ == 1) {
        moveCaret(index, false);
    } else if (dragUnit_ == 2) {
        selectWord(index);
    } else {
        selectAll();
    }
    // Remembers the unit first pressed, so that a drag can grow from either of its ends.
    auto [a, b] = selectionBounds();
    dragAnchorStart_ = a;
    dragAnchorEnd_ = b;
}

void Editor::pointerDragged(size_t index) {
    index = std::min(index, length_);
    goalX_.reset();
    // Everything is selected already, so a drag has nothing to add.
    if (dragUnit_ == 3) return;
    if (dragUnit_ == 1) {
        setSelection(dragAnchorStart_, index, true);
        return;
    }
    // Secure text has no words to snap to, so the drag goes by single characters.
    auto [ws, we] = host_.editorIsSecure() ? std::pair<size_t, size_t>{index, index} : host_.editorLayout().wordAt(index);
    // The anchor goes to the far end of the first word, which therefore stays selected. With 6 to
    // 11 pressed, dragging into a word at 0 to 5 anchors at 11 and puts the caret at 0; dragging
    // into one at 12 to 17 anchors at 6 with the caret at 17.
    if (index < dragAnchorStart_) {
        setSelection(dragAnchorEnd_, std::min(ws, index), true);
    } else {
        setSelection(dragAnchorStart_, std::max(we, index), true);
    }
}

// Returns the index one line up or down without moving the caret, but does store the column aimed
// for.
size_t Editor::verticalMove(int direction) {
    const gfx::EditLayout& layout = host_.editorLayout();
    Rect r = layout.caretRect(caret_);
    // The first of several presses takes the caret's own x and later ones reuse it, so passing
    // through a short line doesn't lose the column.
    double x = goalX_ ? *goalX_ : r.x();
    size_t line = layout.lineOf(caret_);
    // Past the first or last line the caret goes to the start or end of the text.
    if (direction < 0 && line == 0) return 0;
    if (direction > 0 && line + 1 >= layout.lineCount()) return length_;
    size_t target = direction < 0 ? line - 1 : line + 1;
    // Aims at the middle of the line's height, clear of its borders with the neighbouring lines.
    size_t index = layout.indexAt(Point(x, layout.lineTop(target) + layout.lineHeight(target) / 2));
    goalX_ = x;
    return index;
}

// ---------------------------------------------------------------- clipboard

bool Editor::canCopy() const { return hasSelection() && marked_.empty() && !host_.editorIsSecure(); }
// Builds on canCopy(), so secure or composing text can't be cut either.
bool Editor::canCut() const { return canCopy() && host_.editorIsEditable(); }
bool Editor::canPaste() const { return host_.editorIsEditable() && Clipboard::general().hasText(); }
// False once everything is selected, which also takes the command off the menu.
bool Editor::canSelectAll() const { return length_ > 0 && selectedRange().length < length_; }

bool Editor::copy() {
    if (!canCopy()) return false;
    TextRange r = selectedRange();
    Clipboard::general().setText(core::text::substring(text_, r.location, r.length));
    return true;
}

bool Editor::cut() {
    if (!canCut()) return false;
    TextRange r = selectedRange();
    // Taken before the edit, while the range still fits the text.
    std::string taken = core::text::substring(text_, r.location, r.length);
    if (!replace(r, "")) return false;
    // Written only after the host agreed; a refused cut leaves the clipboard as it was.
    Clipboard::general().setText(taken);
    return true;
}

bool Editor::paste() {
    if (!canPaste()) return false;
    // Pasted text goes the way of typed text, through the host's filter and its consent.
    return insert(Clipboard::general().text());
}

std::vector<MenuItem> Editor::menuItems(const std::weak_ptr<View>& owner) {
    std::vector<MenuItem> items;
    auto add = [&](const char* title, void (*command)(Editor&)) {
        // The item may be chosen after the view is gone. Locking the owner guards `this` and keeps
        // the view alive while the command runs, provided the editor lives as long as its owner.
        items.emplace_back(core::toolkitText(title), [owner, this, command] {
            if (auto alive = owner.lock()) command(*this);
        });
    };
    if (canCut()) add("Cut", [](Editor& e) { e.cut(); });
    if (canCopy()) add("Copy", [](Editor& e) { e.copy(); });
    if (canPaste()) add("Paste", [](Editor& e) { e.paste(); });
    if (canSelectAll()) add("Select All", [](Editor& e) { e.selectAll(); });
    return items;
}

// ---------------------------------------------------------------- keys

bool Editor::handleKey(const KeyEvent& e) {
    if (!e.down) return false;
    const bool editable = host_.editorIsEditable();
    const bool shift = e.has(ModShift);
    // Alt or Meta held as well rules out the shortcuts, as with AltGr, which some systems report
    // as Ctrl+Alt.
    const bool ctrl = e.has(ModCtrl) && !(e.modifiers & (ModAlt | ModMeta));
    if (!marked_.empty()) {
        // The input method owns these keys while it composes.
        switch (e.key) {
            case key::Backspace:
            case key::Delete:
            case key::Left:
            case key::Right:
            case key::Up:
            case key::Down:
            case key::Home:
            case key::End: return true;
            default: break;
        }
    }
    // The key counts as taken even when its command can do nothing, such as Ctrl+C without a
    // selection.
    if (ctrl && !shift) {
        switch (e.key) {
            case 'a': selectAll(); return true;
            case 'c': copy(); return true;
            case 'x': cut(); return true;
            case 'v': paste(); return true;
            default: break;
        }
    }
    const gfx::EditLayout& layout = host_.editorLayout();
    auto [selStart, selEnd] = selectionBounds();
    switch (e.key) {
        case key::Left:
        case key::Right: {
            bool left = e.key == key::Left;
            if (hasSelection() && !shift) {
                // An arrow collapses a selection to its end on that side.
                moveCaret(left ? selStart : selEnd, false);
            } else {
                // With Shift held, a selection is not collapsed: its caret end moves and the
                // anchor stays.
                moveCaret(left ? layout.previousPosition(caret_) : layout.nextPosition(caret_), shift);
            }
            return true;
        }
        case key::Home:
            // Ctrl goes to the start of the whole text, otherwise to that of the caret's line; End
            // mirrors this.
            moveCaret(ctrl ? 0 : layout.lineStart(layout.lineOf(caret_)), shift);
            return true;
        case key::End:
            moveCaret(ctrl ? length_ : layout.lineEnd(layout.lineOf(caret_)), shift);
            return true;
        case key::Up:
        case key::Down: {
            size_t to = verticalMove(e.key == key::Up ? -1 : 1);
            // Kept aside because setSelection() calls the host, which may set the selection itself
            // and so clear the column. moveCaret() is not used here, as it would clear it
            // outright.
            std::optional<double> goal = goalX_;
            setSelection(shift ? anchor_ : to, to, true);
            goalX_ = goal;
            return true;
        }
        case key::Backspace:
            // A read-only text leaves the key to others. An editable one takes it even when there
            // is nothing to delete.
            if (!editable) return false;
            deleteBackward();
            return true;
        case key::Delete:
            if (!editable) return false;
            deleteForward();
            return true;
        default:
            // A plain key that types a character: its text comes as text
            // input, so the press stops here rather than reach the screen.
            return editable && !(e.modifiers & (ModCtrl | ModAlt | ModMeta)) && e.key >= key::Space &&
                   e.key < key::Special && e.key != key::Delete;
    }
}

// ---------------------------------------------------------------- caret

void Editor::touched() {
    caretOn_ = true;
    if (blinking_) {
        // Starting the timer anew counts the half second from the latest move or edit, so the
        // caret stays solid during steady typing.
        blink_ = core::MainQueue::shared().every(0.5, [this] {
            caretOn_ = !caretOn_;
            host_.editorRedraw();
        });
    }
    host_.editorRedraw();
}

void Editor::startBlinking() {
    // Set first, since touched() starts the timer only while this is true.
    blinking_ = true;
    touched();
}

void Editor::stopBlinking() {
    // Cleared so that later changes, which also call touched(), don't start the timer again.
    blinking_ = false;
    blink_.cancel();
    caretOn_ = true;
    host_.editorRedraw();
}

void Editor::drawSelection(gfx::Context& ctx, const gfx::EditLayout& layout, Point origin) const {
    // Composed text stands in place of the selection, and these indices count the stored text
    // rather than the shown one.
    if (!hasSelection() || !marked_.empty()) return;
    auto [a, b] = selectionBounds();
    ctx.setFillColor(selectionColor());
    for (const Rect& r : layout.rangeRects(a, b)) ctx.fillRect(r.offsetBy(origin.x, origin.y));
}

void Editor::drawCaret(gfx::Context& ctx, const gfx::EditLayout& layout, Point origin) const {
    // A selection hides the caret, except during composition, when the selection isn't drawn.
    if (!caretOn_ || (hasSelection() && marked_.empty())) return;
    Rect r = layout.caretRect(displayCaret());
    ctx.setFillColor(caretColor());
    // Two points wide around the rounded position: x = 10.4 is drawn from 9 to 11.
    ctx.fillRect(Rect(std::round(origin.x + r.x()) - 1, origin.y + r.y(), 2, r.height()));
}

void Editor::pressForMenu(size_t index) {
    auto [a, b] = selectionBounds();
    // Both edges count as inside: with 3 to 7 selected, a press at 7 keeps the selection and one
    // at 8 places the caret.
    if (a == b || index < a || index > b) pointerDown(index, 1);
}

// ---------------------------------------------------------------- helpers

std::string filterInput(std::string_view input, bool multiline, bool digitsOnly) {
    std::string out;
    for (size_t i = 0; i < input.size();) {
        size_t start = i;
        // decodeAt() moves `i` past the character, which is why the loop has no step of its own.
        char32_t c = core::text::decodeAt(input, i);
        if (c == '\r') {
            // Takes the pair as one break, so "a\r\nb" on one line becomes "a b" with a single
            // space.
            if (i < input.size() && input[i] == '\n') ++i;
            c = '\n';
        }
        if (digitsOnly) {
            // Everything else is dropped here, line breaks included: "12 a3" becomes "123".
            if (c >= '0' && c <= '9') out += char(c);
        } else if (core::text::isNewline(c) || c == '\t') {
            // One line: line breaks and tabs become spaces.
            if (multiline) {
                out.append(core::text::isNewline(c) ? std::string_view("\n") : std::string_view("\t"));
            } else {
                out += ' ';
            }
        } else if (!core::text::isControl(c)) {
            // Copies the original bytes of the character, so nothing has to be encoded again.
            out.append(input, start, i - start);
        }
    }
    return out;
}

const gfx::EditLayout& LayoutCache::get(const Editor& editor, std::string shown, const gfx::Font& font,
                                        double width, TextAlign align) const {
    TextRange marked = editor.markedDisplayRange();
    // The composed range is compared as well, since the same shown text may need its underline
    // elsewhere. The returned reference holds until a later call builds a new layout or reset()
    // drops it.
    if (!layout_ || shown != text_ || marked != marked_ || width != width_ || align != align_ || font != font_) {
        gfx::EditLayout::Options o;
        o.width = width;
        o.align = align;
        o.underlineStart = marked.location;
        o.underlineEnd = marked.end();
        // Built before `shown` is moved into the cache on the next line.
        layout_.emplace(shown, font, o);
        text_ = std::move(shown);
        marked_ = marked;
        width_ = width;
        align_ = align;
        font_ = font;
    }
    return *layout_;
}

bool showEditMenu(Editor& editor, View& view, const gfx::EditLayout& layout, Point origin) {
    Rect target;
    TextRange sel = editor.selectedRange();
    if (!sel.empty() && editor.markedText().empty()) {
        for (const Rect& r : layout.rangeRects(sel.location, sel.end())) {
            Rect moved = r.offsetBy(origin.x, origin.y);
            // Joins the boxes of all selected lines into one. An empty target is replaced rather
            // than united, so it doesn't pull the box towards its own origin.
            target = target.isEmpty() ? moved : target.united(moved);
        }
    }
    // Nothing selected, or text being composed: the menu points at the caret instead.
    if (target.isEmpty()) {
        Rect c = layout.caretRect(editor.displayCaret());
        target = Rect(origin.x + c.x() - 1, origin.y + c.y(), 2, c.height());
    }
    Rect b = view.bounds();
    target = target.intersection(b);
    // The target may be scrolled out of the view; a thin strip at the middle of the view then
    // stands in, at least one point high.
    if (target.isEmpty()) target = Rect(b.midX(), b.y(), 1, std::max(1.0, b.height()));

    std::vector<MenuItem> items = editor.menuItems(view.sharedPtr());
    MenuController& menu = MenuController::shared();
    if (items.empty()) {
        // Takes down a menu that may still be showing commands that no longer apply.
        menu.setMenuVisible(false);
        return false;
    }
    menu.setMenuItems(std::move(items));
    menu.setTargetRect(target, view);
    menu.setMenuVisible(true);
    // Reports what the controller says, so a menu it did not show gives false as well.
    return menu.isMenuVisible();
}


}  // namespace textedit
}  // namespace ui
