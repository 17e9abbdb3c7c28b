#include "ui/AlertTextField.h"

#include <algorithm>
#include <cmath>

#include "core/Text.h"
#include "graphics/Context.h"
#include "graphics/Text.h"
#include "ui/Style.h"
#include "ui/Window.h"

namespace ui {

namespace {
constexpr double kInset = 7;
const char* const kDot = "\u2022";
}  // namespace

AlertTextField::AlertTextField(const Rect& frame) : Control(frame), font_(gfx::Font::system(15)) {
    setContentMode(ContentMode::Redraw);
    setBackgroundColor(Color::white());
    setCornerRadius(5);
    setBorderWidth(0.5);
    setBorderColor(Color::hex(0xB4B4B9));
    setClipsToBounds(true);
}

AlertTextField::~AlertTextField() = default;

void AlertTextField::setText(std::string text) {
    text_ = core::text::sanitizeUtf8(text);
    caret_ = core::text::length(text_);
    marked_.clear();
    setNeedsDisplay();
}

void AlertTextField::setPlaceholder(std::string placeholder) {
    placeholder_ = std::move(placeholder);
    setNeedsDisplay();
}

void AlertTextField::setSecureTextEntry(bool on) {
    secure_ = on;
    setNeedsDisplay();
    if (Window* w = window(); w && isFirstResponder()) w->setNeedsComposite();
}

void AlertTextField::setKeyboardKind(TextInputKind kind) {
    if (kind == TextInputKind::Secure) {
        setSecureTextEntry(true);
        return;
    }
    kind_ = kind;
}

TextInputKind AlertTextField::textInputKind() const { return secure_ ? TextInputKind::Secure : kind_; }

void AlertTextField::setFont(const gfx::Font& font) {
    font_ = font;
    setNeedsDisplay();
}

void AlertTextField::setCaretIndex(size_t index) {
    caret_ = std::min(index, core::text::length(text_));
    restartBlink();
}

std::string AlertTextField::displayText() const {
    if (!secure_) return text_;
    std::string dots;
    size_t n = core::text::length(text_);
    for (size_t i = 0; i < n; ++i) dots += kDot;
    return dots;
}

std::string AlertTextField::accessibilityLabel() const {
    std::string own = Control::accessibilityLabel();
    return own.empty() ? placeholder_ : own;
}

Rect AlertTextField::textInputRect() const { return convertRectTo(bounds(), nullptr); }

Size AlertTextField::sizeThatFits(Size size) const { return Size(size.width > 0 ? size.width : 238, kHeight); }

// ---------------------------------------------------------------- focus

bool AlertTextField::becomeFirstResponder() {
    bool was = isFirstResponder();
    if (!Control::becomeFirstResponder()) return false;
    if (!was) {
        restartBlink();
        sendActions(EditingDidBegin);
    }
    return true;
}

bool AlertTextField::resignFirstResponder() {
    bool was = isFirstResponder();
    if (!Control::resignFirstResponder()) return false;
    if (was) {
        blink_.cancel();
        marked_.clear();
        setNeedsDisplay();
        sendActions(EditingDidEnd);
    }
    return true;
}

void AlertTextField::didMoveToWindow() {
    if (!window()) blink_.cancel();
}

void AlertTextField::restartBlink() {
    caretOn_ = true;
    setNeedsDisplay();
    if (!isFirstResponder()) return;
    blink_ = core::MainQueue::shared().every(
        0.5,
        [this] {
            caretOn_ = !caretOn_;
            setNeedsDisplay();
        },
        weak_from_this());
}

// ---------------------------------------------------------------- editing

void AlertTextField::edited() {
    restartBlink();
    sendActions(EditingChanged);
}

bool AlertTextField::insertText(const std::string& input) {
    if (!isEnabled()) return false;
    std::string clean;
    std::string safe = core::text::sanitizeUtf8(input);
    for (size_t i = 0; i < safe.size();) {
        size_t start = i;
        char32_t c = core::text::decodeAt(safe, i);
        // One line: line breaks and other controls are not text here.
        if (core::text::isNewline(c) || (c < 0x20) || c == 0x7f) continue;
        if (kind_ == TextInputKind::NumberPad && !(c >= '0' && c <= '9')) continue;
        clean.append(safe, start, i - start);
    }
    marked_.clear();
    if (clean.empty()) {
        setNeedsDisplay();
        return true;
    }
    size_t at = core::text::byteOffset(text_, caret_);
    text_.insert(at, clean);
    caret_ += core::text::length(clean);
    edited();
    return true;
}

bool AlertTextField::setMarkedText(const std::string& text, int) {
    if (!isEnabled()) return false;
    marked_ = core::text::sanitizeUtf8(text);
    setNeedsDisplay();
    return true;
}

bool AlertTextField::keyDown(const KeyEvent& e) {
    if (!e.down) return Control::keyDown(e);
    size_t len = core::text::length(text_);
    switch (e.key) {
        case key::Backspace:
            if (caret_ > 0) {
                size_t from = core::text::byteOffset(text_, caret_ - 1), to = core::text::byteOffset(text_, caret_);
                text_.erase(from, to - from);
                --caret_;
                edited();
            }
            return true;
        case key::Delete:
            if (caret_ < len) {
                size_t from = core::text::byteOffset(text_, caret_), to = core::text::byteOffset(text_, caret_ + 1);
                text_.erase(from, to - from);
                edited();
            }
            return true;
        case key::Left:
            if (caret_ > 0) --caret_;
            restartBlink();
            return true;
        case key::Right:
            if (caret_ < len) ++caret_;
            restartBlink();
            return true;
        case key::Home:
        case key::Up:
            caret_ = 0;
            restartBlink();
            return true;
        case key::End:
        case key::Down:
            caret_ = len;
            restartBlink();
            return true;
        default:
            return Control::keyDown(e);
    }
}

bool AlertTextField::beginTracking(Point location, const Touch&) {
    becomeFirstResponder();
    double x = location.x - kInset + textOffset();
    size_t idx = gfx::caretIndexAt(displayText(), font_, std::max(0.0, x));
    setCaretIndex(idx);
    return false;
}

// ---------------------------------------------------------------- drawing

double AlertTextField::textOffset() const {
    // Long text scrolls so that the caret stays in view.
    double room = bounds().width() - 2 * kInset;
    double caretX = gfx::caretOffset(displayText(), font_, caret_);
    return caretX > room ? caretX - room + 2 : 0;
}

void AlertTextField::drawRect(gfx::Context& ctx, const Rect&) {
    Rect b = bounds();
    double h = font_.lineHeight();
    double y = std::round(b.midY() - h / 2);
    gfx::ContextSaver saver(ctx);
    ctx.clipToRect(b.insetBy(kInset - 2, 0));
    if (text_.empty() && marked_.empty()) {
        gfx::TextStyle st;
        st.color = Color::hex(0xC7C7CD);
        gfx::drawText(ctx, placeholder_, Point(b.x() + kInset, y), font_, st);
    }
    std::string shown = displayText();
    double offset = textOffset();
    double x0 = b.x() + kInset - offset;
    gfx::TextStyle st;
    st.color = isEnabled() ? Color::hex(0x111111) : style::disabledInk();
    double caretX = x0 + gfx::caretOffset(shown, font_, caret_);
    if (marked_.empty()) {
        gfx::drawText(ctx, shown, Point(x0, y), font_, st);
    } else {
        size_t cut = core::text::byteOffset(shown, caret_);
        std::string before = shown.substr(0, cut), after = shown.substr(cut);
        gfx::drawText(ctx, before, Point(x0, y), font_, st);
        gfx::TextStyle ms = st;
        ms.underline = true;
        double mx = x0 + gfx::lineWidth(before, font_);
        gfx::drawText(ctx, marked_, Point(mx, y), font_, ms);
        double mw = gfx::lineWidth(marked_, font_);
        gfx::drawText(ctx, after, Point(mx + mw, y), font_, st);
        caretX = mx + mw;
    }
    if (isFirstResponder() && caretOn_) {
        ctx.setFillColor(style::tint());
        ctx.fillRect(Rect(std::round(caretX), y, 2, h));
    }
}

}  // namespace ui
