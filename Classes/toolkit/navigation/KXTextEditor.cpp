/*
 * Both inner controls report to one delegate object, which consults the editor's delegate and then
 * has the editor fit itself while autoresizing is on. Fitting measures the active face's text,
 * swaps faces when the line count calls for it, hands the overflow state to the text view and,
 * unless the delegate declines, resizes the frame last. Typing changes only the face that shows,
 * so each swap carries the text across to the other.
 */
#include "toolkit/navigation/KXTextEditor.h"

#include <cmath>
#include <string_view>

#include "core/MainQueue.h"
#include "graphics/Text.h"
#include "toolkit/style/KXGlobal.h"
#include "ui/ScrollView.h"

KXTextEditorDelegate::~KXTextEditorDelegate() = default;

// ---- KXTextView ----

void KXTextView::setContentOffset(ui::Point offset) {
    if (autoresizesToText_ && !overflowed_) offset = ui::Point(0, 0);
    ui::TextView::setContentOffset(offset);
}

// ---- the inner controls' delegate ----

class KXTextEditorInternal final : public ui::TextFieldDelegate, public ui::TextViewDelegate {
public:
    explicit KXTextEditorInternal(KXTextEditor& editor) : editor_(editor) {}

    // While set, the should-callbacks answer true without asking, so the delegate cannot veto a
    // swap halfway, and the did-callbacks leave editing_ as it was.
    bool ignoreBeginAndEnd = false;

    bool shouldBegin() {
        if (ignoreBeginAndEnd) return true;
        auto d = editor_.delegate();
        return d ? d->textEditorShouldBeginEditing(editor_).value_or(true) : true;
    }
    bool shouldEnd() {
        if (ignoreBeginAndEnd) return true;
        auto d = editor_.delegate();
        return d ? d->textEditorShouldEndEditing(editor_).value_or(true) : true;
    }
    void didBegin() {
        if (ignoreBeginAndEnd) return;
        editor_.editing_ = true;
        if (auto d = editor_.delegate()) d->textEditorDidBeginEditing(editor_);
    }
    void didEnd() {
        if (ignoreBeginAndEnd) return;
        editor_.editing_ = false;
        if (auto d = editor_.delegate()) d->textEditorDidEndEditing(editor_);
    }
    void changed() {
        // Fits first, so that the delegate hears of the change when the editor already has its new
        // face and height.
        editor_.didChangeText(false);
        if (auto d = editor_.delegate()) d->textEditorDidChange(editor_);
    }

    // ---- text view ----
    bool textViewShouldBeginEditing(ui::TextView&) override { return shouldBegin(); }
    bool textViewShouldEndEditing(ui::TextView&) override { return shouldEnd(); }
    void textViewDidBeginEditing(ui::TextView&) override { didBegin(); }
    void textViewDidEndEditing(ui::TextView&) override { didEnd(); }
    bool textViewShouldChangeTextInRange(ui::TextView&, ui::TextRange range, const std::string& text) override {
        auto d = editor_.delegate();
        if (!d) return true;
        // Comparing with false matches only an explicit refusal; an empty answer lets the line
        // feed go on to the ordinary question below.
        if (text == "\n" && d->textEditorShouldReturn(editor_) == false) return false;
        return d->textEditorShouldChangeTextInRange(editor_, range, text).value_or(true);
    }
    void textViewDidChange(ui::TextView&) override { changed(); }

    // ---- text field ----
    bool textFieldShouldBeginEditing(ui::TextField&) override { return shouldBegin(); }
    bool textFieldShouldEndEditing(ui::TextField&) override { return shouldEnd(); }
    void textFieldDidBeginEditing(ui::TextField&) override { didBegin(); }
    void textFieldDidEndEditing(ui::TextField&) override { didEnd(); }
    bool textFieldShouldChangeCharactersInRange(ui::TextField&, ui::TextRange range,
                                                const std::string& replacement) override {
        if (auto d = editor_.delegate()) {
            if (d->textEditorShouldChangeTextInRange(editor_, range, replacement) == false) return false;
        }
        // The field applies the change after this answer: fit afterwards.
        core::MainQueue::shared().post([this] { changed(); }, editor_.weak_from_this());
        return true;
    }
    bool textFieldShouldReturn(ui::TextField&) override {
        auto d = editor_.delegate();
        if (d && d->textEditorShouldReturn(editor_) == false) return false;
        // Return adds a line here instead of ending the edit: the field's text moves into the text
        // view.
        editor_.didChangeText(true);
        // Fetched again because the fitting above calls the delegate, which may have set another
        // one.
        if ((d = editor_.delegate())) d->textEditorDidChange(editor_);
        return true;
    }

private:
    // The editor owns this object; the controls hold it weakly.
    KXTextEditor& editor_;
};

// ---- KXTextEditor ----

KXTextEditor::KXTextEditor(const ui::Rect& frame) : KXView(frame) {
    internal_ = std::make_shared<KXTextEditorInternal>(*this);
    textField_ = std::make_shared<ui::TextField>();
    textField_->setDelegate(internal_);
    addSubview(textField_);
}

KXTextEditor::~KXTextEditor() {
    // The controls are shared and may outlive the editor, while their delegate refers to it by
    // plain reference; detaching them prevents calls into a destroyed editor.
    textField_->setDelegate({});
    if (textView_) textView_->setDelegate({});
}

void KXTextEditor::setDelegate(std::weak_ptr<KXTextEditorDelegate> delegate) { delegate_ = std::move(delegate); }

ui::View& KXTextEditor::activeControl() const {
    if (isMultiline()) return *textView_;
    return *textField_;
}

std::string KXTextEditor::text() const {
    if (isMultiline()) return textView_->text();
    return textField_->text();
}

void KXTextEditor::setText(const std::string& text) {
    textField_->setText(text);
    // The text view takes the text before the fitting measures it, so that a
    // shorter text brings the one-line face back and the height follows.
    if (textView_) textView_->setText(text);
    if (autoresizesToText_) constrainToText();
}

void KXTextEditor::setAutoresizesToText(bool on) {
    autoresizesToText_ = on;
    if (textView_) textView_->setAutoresizesToText(on);
}

void KXTextEditor::makeTextView() {
    if (textView_) return;
    textView_ = std::make_shared<KXTextView>();
    textView_->setDelegate(internal_);
    textView_->setEditable(true);
    textView_->setBackgroundColor(std::nullopt);
    textView_->setScrollsToTop(false);
    textView_->setShowsHorizontalScrollIndicator(false);
    textView_->setFont(textField_->font());
    textView_->setTextColor(textField_->textColor());
    textView_->copyTraitsFrom(*textField_);
    textView_->setAutoresizesToText(autoresizesToText_);
    addSubview(textView_);
    setNeedsLayout();
    // Laid out at once, so that the new view has its frame before it takes the text and the focus.
    layoutSubviews();
}

// The flag is cleared by a posted block, not at the end of the swap, so that callbacks arriving
// later in this turn are silenced too.
void KXTextEditor::ignoreBeginAndEndUntilNextTurn() {
    internal_->ignoreBeginAndEnd = true;
    std::weak_ptr<KXTextEditorInternal> internal = internal_;
    core::MainQueue::shared().post([internal] {
        if (auto i = internal.lock()) i->ignoreBeginAndEnd = false;
    }, weak_from_this());
}

void KXTextEditor::switchToTextView(std::string text) {
    makeTextView();
    // Visibility decides which face is active: from here on text() and the focus calls go to the
    // text view.
    textField_->setHidden(true);
    textView_->setHidden(false);
    textView_->setText(std::move(text));
    ignoreBeginAndEndUntilNextTurn();
    (void)textView_->becomeFirstResponder();
}

void KXTextEditor::switchToTextField(std::string text) {
    textField_->setHidden(false);
    textView_->setHidden(true);
    textField_->setText(std::move(text));
    ignoreBeginAndEndUntilNextTurn();
    (void)textField_->becomeFirstResponder();
}

bool KXTextEditor::becomeFirstResponder() { return activeControl().becomeFirstResponder(); }

bool KXTextEditor::resignFirstResponder() { return activeControl().resignFirstResponder(); }

void KXTextEditor::setSelectedRange(ui::TextRange range) {
    if (textView_) textView_->setSelectedRange(range);
}

// With a line height of 20 and a maximum of 2 lines, "a\nb\n" is measured as "a\nb": h is 40 and
// numberOfLines 2. The final line feed brings h2 to 60, which is 20 over the maximum of 40, so
// overflowed becomes true, h2 is cut to 40 and the answer is 58.
double KXTextEditor::heightThatFits(bool* overflowed, int* numberOfLines) const {
    const gfx::Font& f = font();
    double lineHeight = f.lineHeight();
    std::string measured = text();
    // An empty editor keeps the height of one line.
    if (measured.empty()) measured.push_back('M');
    // The layout counts the empty line after a final line feed; the drawn
    // height here is that of the text without it, and the line is added below.
    const bool endsInLineFeed = measured.back() == '\n';
    // The view points into measured, which must stay unchanged until the text has been measured.
    std::string_view drawn(measured);
    if (endsInLineFeed) drawn.remove_suffix(1);
    double h = gfx::measureText(drawn.empty() ? std::string_view("M") : drawn, f, width() - 31).height;
    double h2 = h;
    if (endsInLineFeed) h2 += lineHeight;
    if (showsExtraLine_) h2 += lineHeight;
    double maxHeight = maxNumberOfLines_ * lineHeight;
    double minHeight = minNumberOfLines_ * lineHeight;
    // Measured heights are rounded up to whole points: less than a point
    // over the maximum is not a line more.
    if (overflowed) *overflowed = maxHeight != 0 && h2 - maxHeight >= 1;
    // Counted from h, without the added lines, so the extra line never changes the face. A font
    // without height gives 0, for which constrainToText swaps nothing.
    if (numberOfLines) *numberOfLines = lineHeight > 0 ? int(std::floor(h / lineHeight)) : 0;
    if (h2 < minHeight) h2 = minHeight;
    // Applied after the minimum, so the maximum wins a conflict: a minimum of 5 and a maximum of 3
    // give three lines.
    if (maxHeight != 0 && h2 > maxHeight) h2 = maxHeight;
    return h2 + 18;
}

ui::Size KXTextEditor::sizeThatFits(ui::Size size) const { return ui::Size(size.width, heightThatFits()); }

void KXTextEditor::constrainToText() {
    double oldHeight = height();
    int lines = 0;
    double newHeight = heightThatFits(&overflowed_, &lines);
    // Testing which face shows makes the swap happen once per crossing, not at each keystroke.
    if (lines >= 2 && !textField_->isHidden()) {
        switchToTextView(textField_->text());
    } else if (lines == 1 && textField_->isHidden()) {
        switchToTextField(textView_->text());
    }
    // Comes after the swap, which may just have made the text view.
    if (textView_) {
        textView_->setOverflowed(overflowed_);
        textView_->setScrollEnabled(overflowed_);
    }
    double diff = newHeight - oldHeight;
    // An editor without a height yet is not resized, though its face and overflow state are
    // already updated.
    if (oldHeight == 0 || diff == 0) return;
    if (auto d = delegate()) {
        if (d->textEditorShouldResizeBy(*this, diff) == false) return;
    }
    // Shrinking by a negative amount grows the frame: from 38 to 58, diff is 20 and -20 is passed.
    setFrame(KXShrinkRect(frame(), 0, -diff));
}

void KXTextEditor::didChangeText(bool insertsNewLine) {
    // The space keeps the line feed from being last. heightThatFits leaves out a final one, so
    // "a\n" would count as one line and constrainToText would bring the field straight back.
    if (insertsNewLine) switchToTextView(textField_->text() + "\n ");
    if (autoresizesToText_) constrainToText();
}

void KXTextEditor::scrollContainerToCursor(ui::ScrollView& scrollView) {
    if (!textView_ || !textView_->hasText()) return;
    ui::Size content = scrollView.contentSize();
    if (content.height > scrollView.height()) {
        const std::string& t = textView_->text();
        size_t length = 0;
        // Counts UTF-8 characters, not bytes, by skipping continuation bytes (10xxxxxx): a
        // two-byte "é" adds 1.
        for (unsigned char c : t) length += (c & 0xC0) != 0x80;
        // Scrolls only when the cursor stands at the very end, so editing in the middle does not
        // make the container jump.
        if (textView_->selectedRange().location == length) {
            scrollView.scrollRectToVisible(ui::Rect(0, std::round(content.height - 1), 1, 1), false);
        }
    } else {
        // Content that fits goes back to the top.
        scrollView.scrollRectToVisible(ui::Rect(0, 0, 1, 1), false);
    }
}

void KXTextEditor::layoutSubviews() {
    double w = std::round(width() - 16);
    double h = std::round(height());
    // A 316 by 38 editor gives the text view (0, 2, 300, 38) and the field (7, 10, 293, 30).
    ui::Rect viewFrame(0, 2, w, h);
    if (textView_) textView_->setFrame(viewFrame);
    textField_->setFrame(ui::Rect(7, 10, w - 7, h - 8));
}

std::string KXTextEditor::describe() const {
    std::string s = KXView::describe();
    s += isMultiline() ? " multi-line" : " one-line";
    if (editing_) s += " editing";
    if (overflowed_) s += " overflowed";
    return s;
}
