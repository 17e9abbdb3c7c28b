/*
 * Lays out, measures and draws a label's text, doing the costly text work as seldom as it can.
 * Setters go through changed, which asks for a redraw and, when the text may move, empties the
 * cache. Drawing and textRectForBounds then get their layout from layoutFor, which makes a new one
 * only for a different box. sizeThatFits keeps its own measurement in the same cache, while
 * heightWithin works outside it.
 */
#include "ui/Label.h"

#include <algorithm>
#include <cmath>
#include <typeinfo>

#include "graphics/Context.h"
#include "ui/Style.h"

namespace ui {

// The wrapping and the vertical centring depend on the bounds, hence the Redraw mode: a stretched
// old drawing would be wrong.
Label::Label(const Rect& frame) : View(frame), font_(gfx::Font::system(17)) {
    setUserInteractionEnabled(false);
    setContentMode(ContentMode::Redraw);
}

Label::Label(std::string text, const Rect& frame) : Label(frame) { text_ = std::move(text); }

Label::~Label() = default;

// Emptying the cache drops the layout, the shrunk size and the measurement together. A new setter
// that affects any of them must pass true, since the cache's own checks compare only box, width
// and line count.
void Label::changed(bool relayout) {
    if (relayout) cache_ = LayoutCache();
    setNeedsDisplay();
}

// Only the layout is given up. The shrunk size and the measurement are a few numbers and still
// hold, as neither text nor font has changed.
void Label::drawingWasReleased() {
    cache_.layout.reset();
    cache_.width = -1;
}

void Label::setText(std::string text) {
    if (text == text_) return;
    text_ = std::move(text);
    changed();
}

void Label::setFont(const gfx::Font& font) {
    if (font == font_) return;
    font_ = font;
    changed();
}

void Label::setTextColor(Color color) {
    if (color == textColor_) return;
    textColor_ = color;
    changed(false);
}

// While the label is not highlighted this colour isn't on show, so no redraw is asked for.
void Label::setHighlightedTextColor(std::optional<Color> color) {
    highlightedColor_ = color;
    if (highlighted_) changed(false);
}

void Label::setHighlighted(bool highlighted) {
    if (highlighted == highlighted_) return;
    highlighted_ = highlighted;
    if (highlightedColor_) changed(false);
}

void Label::setEnabled(bool enabled) {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    changed(false);
}

void Label::setShadowColor(std::optional<Color> color) {
    shadowColor_ = color;
    changed(false);
}

void Label::setShadowOffset(Size offset) {
    if (offset == shadowOffset_) return;
    shadowOffset_ = offset;
    changed(false);
}

void Label::setTextAlignment(TextAlign align) {
    if (align == align_) return;
    align_ = align;
    changed();
}

void Label::setNumberOfLines(int lines) {
    // A negative count becomes 0, which means no limit.
    lines = std::max(0, lines);
    if (lines == lines_) return;
    lines_ = lines;
    changed();
}

void Label::setLineBreakMode(LineBreak mode) {
    if (mode == lineBreak_) return;
    lineBreak_ = mode;
    changed();
}

void Label::setAdjustsFontSizeToFitWidth(bool on) {
    if (on == adjusts_) return;
    adjusts_ = on;
    changed();
}

void Label::setMinimumFontSize(double size) {
    size = std::max(0.0, size);
    if (size == minimumFontSize_) return;
    minimumFontSize_ = size;
    changed();
}

// The factor is turned into points at once: 0.5 of a 20 point font stores 10. A later setFont
// leaves that 10 as it is.
void Label::setMinimumScaleFactor(double factor) {
    setMinimumFontSize(font_.pointSize() * std::clamp(factor, 0.0, 1.0));
}

// Shrinks only a one-line label with the option on; otherwise the font comes back as set. With no
// minimum given the floor is 8 points, or the font's own size if that is smaller: 17 gives 8, 6
// gives 6. The result is kept for one width.
gfx::Font Label::fittingFont(double width) const {
    if (!adjusts_ || lines_ != 1 || text_.empty() || width <= 0) return font_;
    if (cache_.fitWidth != width) {
        double minimum = minimumFontSize_ > 0 ? minimumFontSize_ : std::min(font_.pointSize(), 8.0);
        cache_.fitSize = gfx::fittingFontSize(text_, font_, width, minimum);
        cache_.fitWidth = width;
    }
    double size = cache_.fitSize;
    return size < font_.pointSize() ? font_.withSize(size) : font_;
}

const gfx::TextLayout& Label::layoutFor(double width, double height, int lines) const {
    // One line ignores the height, so a box that changes only in height reuses the layout.
    double maxHeight = lines == 1 ? 0 : height;
    LayoutCache& c = cache_;
    if (!c.layout || c.width != width || c.maxHeight != maxHeight || c.lines != lines) {
        gfx::TextOptions o;
        o.width = width;
        o.maxLines = lines;
        o.maxHeight = maxHeight;
        o.lineBreak = lineBreak_;
        o.align = align_;
        c.layout.emplace(text_, fittingFont(width), o);
        c.width = width;
        c.maxHeight = maxHeight;
        c.lines = lines;
        ++layoutCount_;
    }
    // The reference points into the cache: it is good only until a call with another box, a change
    // that relayouts, or the release of the drawing.
    return *c.layout;
}

double Label::drawnFontSize() const { return fittingFont(bounds().width()).pointSize(); }

gfx::TextStyle Label::textStyle() const {
    gfx::TextStyle st;
    Color ink = textColor_;
    if (highlighted_ && highlightedColor_) ink = *highlightedColor_;
    // Comes after the highlight, so a disabled label is grey even when highlighted. A highlighted
    // label also loses its shadow below.
    if (!enabled_) ink = style::disabledInk();
    st.color = ink;
    if (shadowColor_ && !highlighted_) {
        st.hasShadow = true;
        st.shadowColor = *shadowColor_;
        st.shadowOffset = shadowOffset_;
        st.shadowBlur = 0;
    }
    return st;
}

Rect Label::textRectForBounds(const Rect& b, int lines) const {
    if (text_.empty() || b.isEmpty()) return Rect(b.x(), b.midY(), 0, 0);
    Size s = layoutFor(b.width(), b.height(), lines).size();
    // Centres the text: 20 points of text in a box 40 high start 10 down. Text taller than the box
    // starts at its top, not above it.
    double y = b.y() + std::max(0.0, (b.height() - s.height) / 2);
    return Rect(b.x(), y, std::min(s.width, b.width()), s.height);
}

void Label::drawTextInRect(gfx::Context& ctx, const Rect& rect) {
    if (text_.empty() || rect.isEmpty()) return;
    const gfx::TextLayout& layout = layoutFor(rect.width(), rect.height(), lines_);
    Size s = layout.size();
    double y = rect.y() + std::max(0.0, (rect.height() - s.height) / 2);
    // The top is rounded to a whole point, unlike in textRectForBounds: 18 points of text in a box
    // 21 high start at 2, not 1.5.
    layout.draw(ctx, Point(rect.x(), std::round(y)), textStyle());
}

void Label::drawRect(gfx::Context& ctx, const Rect&) { drawTextInRect(ctx, bounds()); }

std::string Label::drawingKey() const {
    // A subclass may draw differently from the same values, so it gets no key that could match a
    // plain label's.
    if (typeid(*this) != typeid(Label) || text_.empty()) return {};
    const gfx::TextStyle st = textStyle();
    const Color ink = st.color.value_or(Color::black());
    // Whatever changes the drawing must be in here or in the two strings below, or two labels that
    // look different would share one drawing. The box is not part of the key.
    const double numbers[] = {ink.r,
                              ink.g,
                              ink.b,
                              ink.a,
                              st.hasShadow ? 1.0 : 0.0,
                              st.shadowColor.r,
                              st.shadowColor.g,
                              st.shadowColor.b,
                              st.shadowColor.a,
                              st.shadowOffset.width,
                              st.shadowOffset.height,
                              st.shadowBlur,
                              double(int(align_)),
                              double(lines_),
                              double(int(lineBreak_)),
                              adjusts_ ? 1.0 : 0.0,
                              minimumFontSize_};
    std::string key;
    key.reserve(text_.size() + font_.key().size() + sizeof numbers + 2);
    key.append(text_).push_back('\0');
    key.append(font_.key()).push_back('\0');
    key.append(reinterpret_cast<const char*>(numbers), sizeof numbers);
    return key;
}

Size Label::sizeThatFits(Size size) const {
    if (text_.empty()) return Size(0, 0);
    // The width asked for is ignored, and the font is measured unshrunk: this is the size at which
    // nothing needs shrinking.
    if (lines_ == 1) return gfx::measureLine(text_, font_);
    double width = size.width > 0 ? size.width : 0;
    if (cache_.measureWidth != width) {
        cache_.measured = gfx::measureText(text_, font_, width, lines_, lineBreak_);
        cache_.measureWidth = width;
        ++layoutCount_;
    }
    return cache_.measured;
}

// Builds a layout of its own on each call, so the one kept for drawing stays untouched and
// layoutCount_ doesn't move.
double Label::heightWithin(double width, double maxHeight) const {
    if (text_.empty() || maxHeight <= 0) return 0;
    gfx::TextOptions o;
    o.width = width > 0 ? width : 0;
    o.maxLines = lines_;
    o.maxHeight = maxHeight;
    o.lineBreak = lines_ == 1 ? gfx::LineBreak::Clip : lineBreak_;
    const gfx::TextLayout layout(text_, font_, o);
    // Lines left out for want of height: the whole text is taller.
    const bool cutByHeight = layout.isTruncated() && (lines_ == 0 || layout.lines().size() < size_t(lines_));
    return cutByHeight ? maxHeight : std::min(layout.size().height, maxHeight);
}

std::string Label::accessibilityLabel() const {
    // A label set on the view wins over the text.
    std::string own = View::accessibilityLabel();
    return own.empty() ? text_ : own;
}

uint64_t Label::accessibilityTraits() const { return View::accessibilityTraits() | TraitStaticText; }

void Label::drawnTexts(std::vector<DrawnText>& out) const {
    if (text_.empty()) return;
    out.push_back({text_, textStyle().color.value_or(textColor_), textRectForBounds(bounds(), lines_)});
}

std::string Label::describe() const {
    std::string out = View::describe() + " " + describeQuoted(text_);
    if (highlighted_) out += " highlighted";
    if (!enabled_) out += " disabled";
    return out;
}

}  // namespace ui
