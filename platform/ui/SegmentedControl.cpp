/*
 * Draws a row of segments and turns taps on it into a selection. Widths are not stored as laid
 * out: drawing and hit testing both go through rectForSegment, which works them out from the
 * current bounds, so what is seen and what is tapped agree. A touch passes from beginTracking,
 * which notes the pressed segment, to endTracking, which selects it if the finger lifts over the
 * same one. Edits to the row keep the selected index in step and ask for a redraw, but leave the
 * frame as it is.
 */
#include "ui/SegmentedControl.h"

#include <algorithm>
#include <cmath>

#include "graphics/Context.h"
#include "graphics/Font.h"
#include "graphics/Text.h"
#include "ui/Style.h"

namespace ui {

namespace {
// Measuring and drawing both take their font here; if they differed, titles could be cut in a
// control sized to fit.
gfx::Font segmentFont(SegmentedControlStyle style) {
    return style == SegmentedControlStyle::Bar ? gfx::Font::system(12) : gfx::Font::system(13);
}
}  // namespace

SegmentedControl::SegmentedControl(const std::vector<std::string>& titles, const Rect& frame) : Control(frame) {
    setContentMode(ContentMode::Redraw);
    for (const auto& t : titles) segments_.push_back(Segment{t, {}, true, 0});
    // Only an exactly zero size is fitted to the titles, so the segments must already be in place
    // here.
    if (frame.size == Size()) sizeToFit();
}

SegmentedControl::~SegmentedControl() = default;

void SegmentedControl::insertSegment(const std::string& title, size_t index) {
    index = std::min(index, segments_.size());
    segments_.insert(segments_.begin() + long(index), Segment{title, {}, true, 0});
    // With segment 1 selected, inserting at 1 moves the selection to 2, while inserting at 2
    // leaves it. kNoSegment is -1, below any index, so it is never shifted.
    if (selected_ >= int(index)) ++selected_;
    setNeedsDisplay();
}

void SegmentedControl::insertSegment(const gfx::Image& image, size_t index) {
    index = std::min(index, segments_.size());
    segments_.insert(segments_.begin() + long(index), Segment{{}, image, true, 0});
    if (selected_ >= int(index)) ++selected_;
    setNeedsDisplay();
}

void SegmentedControl::removeSegment(size_t index) {
    if (index >= segments_.size()) return;
    segments_.erase(segments_.begin() + long(index));
    // Removing the selected segment leaves none selected rather than passing the selection to a
    // neighbour. Removing an earlier one shifts it: selected 2 becomes 1 when segment 0 goes.
    if (selected_ == int(index)) {
        selected_ = kNoSegment;
    } else if (selected_ > int(index)) {
        --selected_;
    }
    setNeedsDisplay();
}

void SegmentedControl::removeAllSegments() {
    segments_.clear();
    selected_ = kNoSegment;
    setNeedsDisplay();
}

std::string SegmentedControl::titleForSegment(size_t index) const {
    return index < segments_.size() ? segments_[index].title : std::string();
}

void SegmentedControl::setTitle(const std::string& title, size_t index) {
    if (index >= segments_.size()) return;
    segments_[index].title = title;
    // A segment shows either a title or an image. drawRect and naturalWidth look at the image
    // first, so a leftover one would hide the new title.
    segments_[index].image = gfx::Image();
    setNeedsDisplay();
}

gfx::Image SegmentedControl::imageForSegment(size_t index) const {
    return index < segments_.size() ? segments_[index].image : gfx::Image();
}

void SegmentedControl::setImage(const gfx::Image& image, size_t index) {
    if (index >= segments_.size()) return;
    segments_[index].image = image;
    segments_[index].title.clear();
    setNeedsDisplay();
}

bool SegmentedControl::isEnabledForSegment(size_t index) const {
    return index < segments_.size() && segments_[index].enabled;
}

void SegmentedControl::setEnabled(bool enabled, size_t index) {
    if (index >= segments_.size()) return;
    segments_[index].enabled = enabled;
    setNeedsDisplay();
}

double SegmentedControl::widthForSegment(size_t index) const {
    return index < segments_.size() ? segments_[index].width : 0;
}

void SegmentedControl::setWidth(double width, size_t index) {
    if (index >= segments_.size()) return;
    // A negative width becomes 0, which makes the segment automatic again.
    segments_[index].width = std::max(0.0, width);
    setNeedsDisplay();
}

void SegmentedControl::setSelectedSegmentIndex(int index) {
    // The range check comes before the comparison, so a bad index with nothing selected counts as
    // no change and causes no redraw.
    if (index < 0 || index >= int(segments_.size())) index = kNoSegment;
    if (index == selected_) return;
    selected_ = index;
    setNeedsDisplay();
}

void SegmentedControl::setSegmentedControlStyle(SegmentedControlStyle style) {
    style_ = style;
    setNeedsDisplay();
}

void SegmentedControl::setTintColor(std::optional<Color> c) {
    tint_ = c;
    setNeedsDisplay();
}

// The 24 points are side room around the content: a title 40.2 wide gives 41 + 24 = 65. drawRect
// insets the title by 4 on each side, so a fitted title is not truncated.
double SegmentedControl::naturalWidth(const Segment& s) const {
    if (s.width > 0) return s.width;
    if (!s.image.isNull()) return s.image.size().width + 24;
    return std::ceil(gfx::lineWidth(s.title, segmentFont(style_))) + 24;
}

// Fixed widths are taken first and the automatic segments split the rest equally: in 300 points
// with one segment fixed at 60 and two automatic, each automatic one gets 120. When the fixed
// widths exceed the bounds the share is 0, and the row runs past the right edge instead of
// shrinking.
std::vector<double> SegmentedControl::segmentWidths() const {
    std::vector<double> out(segments_.size(), 0);
    if (segments_.empty()) return out;
    double total = bounds().width();
    double fixed = 0;
    size_t autos = 0;
    for (const auto& s : segments_) {
        if (s.width > 0) {
            fixed += s.width;
        } else {
            ++autos;
        }
    }
    double share = autos ? std::max(0.0, (total - fixed) / double(autos)) : 0;
    for (size_t i = 0; i < segments_.size(); ++i) out[i] = segments_[i].width > 0 ? segments_[i].width : share;
    return out;
}

// The left edge is the sum of the widths before it: with widths 120, 60 and 120, segment 2 starts
// 180 from the left of the bounds.
Rect SegmentedControl::rectForSegment(size_t index) const {
    if (index >= segments_.size()) return Rect();
    auto widths = segmentWidths();
    double x = bounds().x();
    for (size_t i = 0; i < index; ++i) x += widths[i];
    return Rect(x, bounds().y(), widths[index], bounds().height());
}

int SegmentedControl::segmentAt(Point p) const {
    // Fixed widths can carry segments beyond the bounds, where nothing is drawn, so points out
    // there are turned away first.
    if (!bounds().contains(p)) return kNoSegment;
    for (size_t i = 0; i < segments_.size(); ++i) {
        if (rectForSegment(i).contains(p)) return int(i);
    }
    return kNoSegment;
}

// Ignores the offered size. Each automatic segment is counted at the widest one's width because
// segmentWidths gives them equal shares: naturals of 50 and 70 beside a fixed 60 make 60 + 2 * 70
// = 200, which is later split back into 70 each.
Size SegmentedControl::sizeThatFits(Size) const {
    double widest = 0;
    double fixed = 0;
    size_t autos = 0;
    for (const auto& s : segments_) {
        if (s.width > 0) {
            fixed += s.width;
        } else {
            widest = std::max(widest, naturalWidth(s));
            ++autos;
        }
    }
    double h = style_ == SegmentedControlStyle::Bar ? 30 : 29;
    return Size(std::ceil(fixed + widest * double(autos)), h);
}

void SegmentedControl::drawRect(gfx::Context& ctx, const Rect&) {
    // Half a point in, so that the 1 point outline, centred on this path, lies wholly inside the
    // bounds.
    Rect b = bounds().insetBy(0.5, 0.5);
    Color ink = tint_ ? *tint_ : style::tint();
    if (!isEnabled()) ink = style::disabledInk();
    double radius = 5;
    gfx::Font font = segmentFont(style_);
    {
        // The rounded clip ends with this block. It runs along the middle of the outline, so
        // stroking under it would cut off the outer half of the line.
        gfx::ContextSaver saver(ctx);
        ctx.beginPath();
        ctx.addRoundedRect(b, radius);
        ctx.clip();
        ctx.setFillColor(style_ == SegmentedControlStyle::Bar ? Color(1, 1, 1, 0.0) : Color::white());
        ctx.fillRect(bounds());
        for (size_t i = 0; i < segments_.size(); ++i) {
            Rect r = rectForSegment(i);
            if (int(i) == selected_) {
                ctx.setFillColor(ink);
                ctx.fillRect(r);
            } else if (int(i) == pressed_ && isHighlighted()) {
                ctx.setFillColor(ink.withAlpha(0.15));
                ctx.fillRect(r);
            }
            // On the selected (filled) segment the text takes a colour that shows on the tint.
            Color onTint = style::isDark(ink) ? Color::white() : Color::hex(0x1C1C1E);
            Color textInk = int(i) == selected_ ? onTint : ink;
            // Comes last so that a disabled segment looks disabled even when it is selected.
            if (!segments_[i].enabled) textInk = style::disabledInk();
            const Segment& s = segments_[i];
            if (!s.image.isNull()) {
                Size is = s.image.size();
                Rect ir(std::round(r.midX() - is.width / 2), std::round(r.midY() - is.height / 2), is.width,
                        is.height);
                style::drawTemplate(ctx, s.image, ir, textInk);
            } else {
                gfx::TextStyle st;
                st.color = textInk;
                double h = font.lineHeight();
                gfx::drawText(ctx, s.title, Rect(r.x() + 4, std::round(r.midY() - h / 2), r.width() - 8, h + 1), font,
                              gfx::LineBreak::TruncateTail, gfx::TextAlign::Center, st, 1);
            }
            // The divider straddles the edge shared with the previous segment, so it is painted
            // after both fills. The first segment has none, since the outline closes the row
            // there.
            if (i > 0) {
                ctx.setFillColor(ink);
                ctx.fillRect(Rect(std::round(r.x()) - 0.5, r.y(), 1, r.height()));
            }
        }
    }
    ctx.beginPath();
    ctx.addRoundedRect(b, radius);
    ctx.setStrokeColor(ink);
    ctx.setLineWidth(1);
    ctx.strokePath();
}

// Tracking goes on even when the touch lands on a disabled segment or none; pressed_ is then
// kNoSegment and endTracking does nothing with it.
bool SegmentedControl::beginTracking(Point location, const Touch&) {
    pressed_ = segmentAt(location);
    if (pressed_ != kNoSegment && !segments_[size_t(pressed_)].enabled) pressed_ = kNoSegment;
    setNeedsDisplay();
    return true;
}

bool SegmentedControl::continueTracking(Point location, const Touch&) {
    // The pressed segment stays the one first touched, wherever the finger goes; the redraw lets
    // its wash follow the highlight.
    setNeedsDisplay();
    (void)location;
    return true;
}

void SegmentedControl::endTracking(Point location, const Touch&) {
    int hit = segmentAt(location);
    int pressed = pressed_;
    // Cleared before any action runs, so handlers find no press in progress; the local copy
    // carries the index on.
    pressed_ = kNoSegment;
    setNeedsDisplay();
    if (pressed == kNoSegment || hit != pressed) return;
    if (momentary_) {
        // Selected just while the actions run, so handlers can read the index. It is reset
        // afterwards, even if a handler set another selection.
        selected_ = pressed;
        sendActions(ValueChanged);
        selected_ = kNoSegment;
        setNeedsDisplay();
        return;
    }
    if (pressed == selected_) return;
    // Set before sending, so that handlers read the new index.
    selected_ = pressed;
    sendActions(ValueChanged);
}

void SegmentedControl::cancelTracking() {
    pressed_ = kNoSegment;
    setNeedsDisplay();
}

std::string SegmentedControl::describe() const {
    return View::describe() + " selected=" + std::to_string(selected_) + describeStates();
}

}  // namespace ui
