/*
 * Draws the pieces of table rows, section titles and the index strip, and turns touches on the
 * grip and the index into calls for the table. Parts paint from their bounds, a few stored values
 * and the pressed or tracking state; a setter asks for a redraw only when its value differs. The
 * reorder grip holds no link to its table: at each touch it climbs its superviews to find it, then
 * drives it through begin, move and end calls. The index maps a finger position to a title number
 * and reports it through a callback when the number changes. Geometry that drawing shares with hit
 * testing or text reporting sits in one method, so both agree.
 */
#include "ui/TableViewParts.h"

#include <algorithm>
#include <cmath>
#include <typeinfo>

#include "graphics/Context.h"
#include "graphics/Text.h"
#include "ui/ControlsInternal.h"
#include "ui/GestureRecognizer.h"
#include "ui/Style.h"
#include "ui/TableView.h"

namespace ui {
namespace tableparts {

// Cuts the base description at its first " (" and puts the given name in front, which keeps the
// frame and states; without " (" only the name remains. The call is qualified as View::describe
// because the parts' own describe() overrides come here, and a virtual call would recurse without
// end.
std::string describeAs(const View& v, const std::string& name, const std::string& extra) {
    std::string base = v.View::describe();
    size_t frame = base.find(" (");
    std::string out = name + (frame == std::string::npos ? std::string() : base.substr(frame));
    if (!extra.empty()) out += " " + extra;
    return out;
}

namespace {

// Leaves a closed path in the context for the caller to clip to or stroke. Only the outer ends of
// a group are rounded; Middle and None keep square corners. For Top with radius 8 in a 300 by 44
// rectangle the path starts at (0, 8), curves to (8, 0), runs to (292, 0), curves to (300, 8),
// then takes the two square bottom corners.
void groupedShape(gfx::Context& ctx, const Rect& r, TableViewCellGroupPosition pos, double radius) {
    double tl = 0, bl = 0;
    switch (pos) {
        case TableViewCellGroupPosition::Top:
            tl = radius;
            break;
        case TableViewCellGroupPosition::Bottom:
            bl = radius;
            break;
        case TableViewCellGroupPosition::Single:
            tl = bl = radius;
            break;
        default:
            break;
    }
    double x0 = r.minX(), x1 = r.maxX(), y0 = r.minY(), y1 = r.maxY();
    ctx.beginPath();
    ctx.moveTo(x0, y0 + tl);
    if (tl > 0) ctx.arcToPoint(x0, y0, x0 + tl, y0, tl);
    ctx.lineTo(x1 - tl, y0);
    if (tl > 0) ctx.arcToPoint(x1, y0, x1, y0 + tl, tl);
    ctx.lineTo(x1, y1 - bl);
    if (bl > 0) ctx.arcToPoint(x1, y1, x1 - bl, y1, bl);
    ctx.lineTo(x0 + bl, y1);
    if (bl > 0) ctx.arcToPoint(x0, y1, x0, y1 - bl, bl);
    ctx.closePath();
}

}  // namespace

// Every style but Gray gets the blue, None included, so whether a selection shows at all has to be
// decided by the caller. The same holds for the bottom colour.
Color selectionTop(TableViewCellSelectionStyle style) {
    return style == TableViewCellSelectionStyle::Gray ? Color::grey(0.78) : Color(0.02, 0.55, 0.96);
}

Color selectionBottom(TableViewCellSelectionStyle style) {
    return style == TableViewCellSelectionStyle::Gray ? Color::grey(0.62) : Color(0.01, 0.37, 0.90);
}

Color accentInk() { return Color(0.22, 0.33, 0.53); }

// ---------------------------------------------------------------- backgrounds

CellBackground::CellBackground(Color top, Color bottom, bool grouped, TableViewCellGroupPosition position,
                               Color border)
    : top_(top), bottom_(bottom), grouped_(grouped), position_(position), border_(border) {
    setUserInteractionEnabled(false);
    // The border, the rounded corners and the gradient depend on the size, so a resize has to draw
    // them again rather than stretch the old picture.
    setContentMode(ContentMode::Redraw);
}

void CellBackground::setShape(bool grouped, TableViewCellGroupPosition position, Color border) {
    // The border is compared too: with the shape unchanged, a new separator colour alone still has
    // to cause a redraw.
    if (grouped == grouped_ && position == position_ && border == border_) return;
    grouped_ = grouped;
    position_ = position;
    border_ = border;
    setNeedsDisplay();
}

void CellBackground::setFill(Color top, Color bottom) {
    if (top == top_ && bottom == bottom_) return;
    top_ = top;
    bottom_ = bottom;
    setNeedsDisplay();
}

void CellBackground::drawRect(gfx::Context& ctx, const Rect&) {
    Rect b = bounds();
    gfx::ContextSaver saver(ctx);
    // A plain background has no border and ignores the position; equal colours take the cheaper
    // flat fill.
    if (!grouped_) {
        if (top_ == bottom_) {
            ctx.setFillColor(top_);
            ctx.fillRect(b);
        } else {
            ctx.clipToRect(b);
            ctx.drawLinearGradient(gfx::Gradient({top_, bottom_}), Point(0, b.minY()), Point(0, b.maxY()));
        }
        return;
    }
    // A 1-point stroke reaches half a point to each side of its path, so the path moves in by 0.5
    // wherever an outer border runs. In bounds of 300 by 44, Single gives (0.5, 0.5, 299, 43), Top
    // gives a height of 43.5 from 0.5, and Middle keeps the full 44 so that the side borders of
    // neighbouring rows meet.
    Rect r = b.insetBy(0.5, 0);
    bool bottomEdge = position_ == TableViewCellGroupPosition::Bottom || position_ == TableViewCellGroupPosition::Single;
    bool topEdge = position_ == TableViewCellGroupPosition::Top || position_ == TableViewCellGroupPosition::Single;
    r.origin.y += topEdge ? 0.5 : 0;
    r.size.height -= (topEdge ? 0.5 : 0) + (bottomEdge ? 0.5 : 0);
    groupedShape(ctx, r, position_, kGroupRadius);
    // The clip holds only for the fill and is undone before the stroke, or it would cut away the
    // outer half of the border. The path is built again for the stroke rather than expected to
    // survive the clip.
    ctx.save();
    ctx.clip();
    if (top_ == bottom_) {
        ctx.setFillColor(top_);
        ctx.fillRect(b);
    } else {
        ctx.drawLinearGradient(gfx::Gradient({top_, bottom_}), Point(0, b.minY()), Point(0, b.maxY()));
    }
    ctx.restore();
    ctx.setStrokeColor(border_);
    ctx.setLineWidth(1);
    groupedShape(ctx, r, position_, kGroupRadius);
    ctx.strokePath();
    if (!bottomEdge) {
        // The line between this cell and the next one.
        ctx.setFillColor(border_);
        // Starts and ends 1 point in, so the line lies between the side borders: in 300 by 44 it
        // covers x 1 to 299 and y 43 to 44. Bottom and Single need none, as the border itself
        // closes the group there.
        ctx.fillRect(Rect(b.minX() + 1, b.maxY() - 1, b.width() - 2, 1));
    }
}

std::string CellBackground::describe() const { return describeAs(*this, "CellBackground"); }

// ---------------------------------------------------------------- accessories

AccessoryGlyph::AccessoryGlyph(TableViewCellAccessoryType kind) : kind_(kind) {
    setUserInteractionEnabled(false);
    // The kind fixes the size once; the drawing then works from the bounds with insets that suit
    // these small sizes.
    setFrame(kind == TableViewCellAccessoryType::Checkmark ? Rect(0, 0, 14, 14) : Rect(0, 0, 10, 14));
}

void AccessoryGlyph::setHighlighted(bool on) {
    if (on == highlighted_) return;
    highlighted_ = on;
    setNeedsDisplay();
}

void AccessoryGlyph::drawRect(gfx::Context& ctx, const Rect&) {
    Rect b = bounds();
    gfx::ContextSaver saver(ctx);
    ctx.setLineCap(gfx::LineCap::Round);
    ctx.setLineJoin(gfx::LineJoin::Round);
    if (kind_ == TableViewCellAccessoryType::Checkmark) {
        ctx.setStrokeColor(highlighted_ ? Color::white() : accentInk());
        ctx.setLineWidth(2.6);
        ctx.beginPath();
        // In the 14 by 14 frame the stroke runs (1.5, 7.5), (5.6, 12), (12.5, 1.5). The insets
        // exceed half the line width, 1.3, so the round caps stay inside the bounds.
        ctx.moveTo(b.minX() + 1.5, b.midY() + 0.5);
        ctx.lineTo(b.minX() + b.width() * 0.4, b.maxY() - 2);
        ctx.lineTo(b.maxX() - 1.5, b.minY() + 1.5);
        ctx.strokePath();
        return;
    }
    ctx.setStrokeColor(highlighted_ ? Color::white() : Color::grey(0.5));
    ctx.setLineWidth(3);
    ctx.beginPath();
    // In the 10 by 14 frame the chevron runs (2, 2), (7.5, 7), (2, 12); a wider line needs larger
    // insets, or its round ends are cut at the edge.
    ctx.moveTo(b.minX() + 2, b.minY() + 2);
    ctx.lineTo(b.maxX() - 2.5, b.midY());
    ctx.lineTo(b.minX() + 2, b.maxY() - 2);
    ctx.strokePath();
}

std::string AccessoryGlyph::describe() const {
    return describeAs(*this, kind_ == TableViewCellAccessoryType::Checkmark ? "Checkmark" : "DisclosureIndicator");
}

// The drawn buttons have spoken names: a screen reader (and a script) finds
// them by what they do.
DetailButton::DetailButton() : Control(Rect(0, 0, 29, 31)) { setAccessibilityLabel("More Info"); }

void DetailButton::drawRect(gfx::Context& ctx, const Rect&) {
    Rect b = bounds();
    double d = 23;
    // Centres the 23-point disc: in the initial 29 by 31 frame it sits at (3, 4), which leaves
    // room around it for the shadow.
    Rect circle((b.width() - d) / 2, (b.height() - d) / 2, d, d);
    gfx::ContextSaver saver(ctx);
    ctx.setShadow(Size(0, 1), 1.5, Color(0, 0, 0, 0.4));
    ctx.setFillColor(Color::white());
    ctx.fillEllipse(circle);
    // Only the white disc casts a shadow; left on, it would also fall from the gradient and the
    // chevron drawn next.
    ctx.clearShadow();
    Rect inner = circle.insetBy(2.5, 2.5);
    ctx.beginPath();
    ctx.addEllipse(inner);
    // Clips the gradient to the inner circle, which leaves a 2.5-point white ring; the restore
    // lifts the clip before the chevron is stroked.
    ctx.save();
    ctx.clip();
    Color top = isHighlighted() ? Color(0.1, 0.35, 0.75) : Color(0.35, 0.6, 0.98);
    Color bottom = isHighlighted() ? Color(0.02, 0.2, 0.55) : Color(0.07, 0.36, 0.85);
    ctx.drawLinearGradient(gfx::Gradient({top, bottom}), Point(0, inner.minY()), Point(0, inner.maxY()));
    ctx.restore();
    ctx.setStrokeColor(Color::white());
    ctx.setLineWidth(2.4);
    ctx.setLineCap(gfx::LineCap::Round);
    ctx.setLineJoin(gfx::LineJoin::Round);
    double cx = inner.midX(), cy = inner.midY();
    ctx.beginPath();
    ctx.moveTo(cx - 2, cy - 4.5);
    ctx.lineTo(cx + 2.5, cy);
    ctx.lineTo(cx - 2, cy + 4.5);
    ctx.strokePath();
}

std::string DetailButton::drawingKey() const {
    // What drawRect reads besides the bounds: whether it is pressed. A
    // subclass may draw more, so it names nothing.
    if (typeid(*this) != typeid(DetailButton)) return {};
    // Buttons with equal keys share one drawing, so any further state that drawRect comes to read
    // must also go into this string, or buttons that should look different would show the same
    // pixels.
    return isHighlighted() ? "DetailButton pressed" : "DetailButton up";
}

std::string DetailButton::describe() const { return describeAs(*this, "DetailDisclosureButton"); }

// ---------------------------------------------------------------- editing

EditingControl::EditingControl(TableViewCellEditingStyle style) : Control(Rect(0, 0, kEditingIndent, 44)), style_(style) {
    setAccessibilityLabel(style == TableViewCellEditingStyle::Insert ? "Insert" : "Delete");
}

// Only the delete control looks different when turned; an insert control stores the flag and
// redraws the same plus.
void EditingControl::setTurned(bool turned) {
    if (turned == turned_) return;
    turned_ = turned;
    setNeedsDisplay();
}

void EditingControl::drawRect(gfx::Context& ctx, const Rect&) {
    Rect b = bounds();
    double d = 22;
    // The disc stays at the left whatever the width, and is centred in the height: at 32 by 44 it
    // covers x 7 to 29 and y 11 to 33. The smaller coloured disc over it leaves a 2-point white
    // ring.
    Rect circle(b.minX() + 7, b.midY() - d / 2, d, d);
    gfx::ContextSaver saver(ctx);
    ctx.setFillColor(Color::white());
    ctx.fillEllipse(circle);
    bool del = style_ == TableViewCellEditingStyle::Delete;
    Color fill = del ? Color(0.85, 0.1, 0.1) : Color(0.15, 0.7, 0.2);
    ctx.setFillColor(fill);
    ctx.fillEllipse(circle.insetBy(2, 2));
    ctx.setFillColor(Color::white());
    double cx = circle.midX(), cy = circle.midY();
    // Both signs are made of the same two 12 by 3 bars: the turned minus is the upright bar alone,
    // the plain minus the level bar alone, and the plus is both.
    if (del && turned_) {
        ctx.fillRect(Rect(cx - 1.5, cy - 6, 3, 12));
    } else {
        ctx.fillRect(Rect(cx - 6, cy - 1.5, 12, 3));
        if (!del) ctx.fillRect(Rect(cx - 1.5, cy - 6, 3, 12));
    }
}

std::string EditingControl::describe() const {
    return describeAs(*this, style_ == TableViewCellEditingStyle::Delete ? "DeleteControl" : "InsertControl",
                      turned_ ? "turned" : "");
}

DeleteButton::DeleteButton(std::string title) : title_(std::move(title)) {}

// Changes the text only, not the frame: a longer title needs the size asked for again through
// sizeThatFits and set by the owner.
void DeleteButton::setTitle(std::string title) {
    if (title == title_) return;
    title_ = std::move(title);
    setNeedsDisplay();
}

// Ignores the offered size. A title 50.3 wide gives 51 + 20 = 71, one 30 wide gives 50 and is
// raised to 64. The font must stay the one drawRect uses; the text box there is 12 narrower than
// the button, so a fitted title is not truncated.
Size DeleteButton::sizeThatFits(Size) const {
    double w = gfx::measureLine(title_, gfx::Font::boldSystem(14)).width;
    return Size(std::max(64.0, std::ceil(w) + 20), 32);
}

void DeleteButton::drawRect(gfx::Context& ctx, const Rect&) {
    Rect b = bounds().insetBy(0.5, 0.5);
    gfx::ContextSaver saver(ctx);
    ctx.beginPath();
    ctx.addRoundedRect(b, 6);
    ctx.save();
    ctx.clip();
    Color top = isHighlighted() ? Color(0.7, 0.05, 0.05) : Color(0.95, 0.35, 0.35);
    Color bottom = isHighlighted() ? Color(0.5, 0.0, 0.0) : Color(0.78, 0.05, 0.05);
    ctx.drawLinearGradient(gfx::Gradient({top, bottom}), Point(0, b.minY()), Point(0, b.maxY()));
    ctx.restore();
    ctx.setStrokeColor(Color(0.5, 0.0, 0.0));
    ctx.setLineWidth(1);
    // The path is added again for the border, after the restore, so the stroke is not cut by the
    // fill's clip.
    ctx.beginPath();
    ctx.addRoundedRect(b, 6);
    ctx.strokePath();
    gfx::TextStyle style;
    style.color = Color::white();
    style.hasShadow = true;
    style.shadowOffset = Size(0, -1);
    style.shadowColor = Color(0, 0, 0, 0.4);
    gfx::drawText(ctx, title_, bounds().insetBy(6, 7), gfx::Font::boldSystem(14), gfx::LineBreak::TruncateTail,
                  gfx::TextAlign::Center, style, 1);
}

std::string DeleteButton::describe() const { return describeAs(*this, "DeleteConfirmationButton", describeQuoted(title_)); }

// ---------------------------------------------------------------- reordering

ReorderControl::ReorderControl() : Control(Rect(0, 0, kReorderWidth, 44)) { setAccessibilityLabel("Reorder"); }

// Claims every pan recognizer, so that a drag starting on the grip moves the row instead of
// scrolling the table; other gestures get the base class's answer.
bool ReorderControl::ownsGesture(const GestureRecognizer& recognizer) const {
    return dynamic_cast<const PanGestureRecognizer*>(&recognizer) != nullptr || Control::ownsGesture(recognizer);
}

namespace {
// The nearest table above the view, or null while the view is in no table. The search starts at
// the superview, so the view itself is not considered.
TableView* tableOf(const View* v) {
    for (View* s = v->superview(); s; s = s->superview()) {
        if (auto* t = dynamic_cast<TableView*>(s)) return t;
    }
    return nullptr;
}
TableViewCell* cellOf(const View* v) {
    for (View* s = v->superview(); s; s = s->superview()) {
        if (auto* c = dynamic_cast<TableViewCell*>(s)) return c;
    }
    return nullptr;
}
}  // namespace

// The base class goes first, so the control's own touch state is kept up. A move starts only when
// both a table and a cell are found and there is a touch. The point is in window coordinates,
// which do not shift when the row or the table's content moves under the finger.
void ReorderControl::touchesBegan(const TouchList& touches, const Event& event) {
    Control::touchesBegan(touches, event);
    TableView* t = tableOf(this);
    TableViewCell* c = cellOf(this);
    if (t && c && !touches.empty()) TableView::Internals::beginReorder(*t, *c, touches.front()->windowLocation());
}

void ReorderControl::touchesMoved(const TouchList& touches, const Event& event) {
    Control::touchesMoved(touches, event);
    // The table is looked up afresh at each event, so no stored pointer can outlive a change of
    // the view tree during the drag.
    if (TableView* t = tableOf(this); t && !touches.empty()) {
        TableView::Internals::moveReorder(*t, touches.front()->windowLocation());
    }
}

void ReorderControl::touchesEnded(const TouchList& touches, const Event& event) {
    Control::touchesEnded(touches, event);
    // Needs only the table, not a touch or a cell, so it is called whether or not beginReorder
    // was. The flag tells a lifted finger (false) from a cancelled touch (true).
    if (TableView* t = tableOf(this)) TableView::Internals::endReorder(*t, false);
}

void ReorderControl::touchesCancelled(const TouchList& touches, const Event& event) {
    Control::touchesCancelled(touches, event);
    if (TableView* t = tableOf(this)) TableView::Internals::endReorder(*t, true);
}

void ReorderControl::drawRect(gfx::Context& ctx, const Rect&) {
    Rect b = bounds();
    gfx::ContextSaver saver(ctx);
    ctx.setFillColor(Color::grey(0.6));
    double w = 18, x = b.midX() - w / 2;
    // Three bars with their tops 5 points apart around the middle: in a height of 44 they start at
    // 16, 21 and 26, each 2 high.
    for (int i = -1; i <= 1; ++i) ctx.fillRect(Rect(x, b.midY() + i * 5 - 1, w, 2));
}

std::string ReorderControl::describe() const { return describeAs(*this, "ReorderControl"); }

// ---------------------------------------------------------------- section titles

SectionTitleView::SectionTitleView(std::string title, bool grouped, bool footer)
    : title_(std::move(title)), grouped_(grouped), footer_(footer) {
    setUserInteractionEnabled(false);
    // Where the title sits, and how a footer wraps, follows from the bounds, so a new size needs a
    // new drawing.
    setContentMode(ContentMode::Redraw);
}

void SectionTitleView::setTextInset(double inset) {
    if (inset == inset_) return;
    inset_ = inset;
    setNeedsDisplay();
}

// Static, so a height can be had before any view exists. Only a grouped footer is measured, in the
// font that font() gives it; the others have fixed heights. At width 320 the text wraps at 280,
// and a measured height of 35.4 gives 36 + 20 = 56. The lower limit of 10 keeps the wrap width
// positive in a very narrow table.
double SectionTitleView::heightFor(const std::string& title, bool grouped, bool footer, double width) {
    if (!grouped) return 22;
    if (!footer) return 46;
    double h = gfx::measureText(title, gfx::Font::system(15), std::max(10.0, width - 40)).height;
    return std::ceil(h) + 20;
}

// An empty optional brings back the built-in colour: ink() picks it for the text, drawRect for the
// shadow.
void SectionTitleView::setTitleColors(std::optional<Color> ink, std::optional<Color> shadow) {
    if (ink == ink_ && shadow == shadow_) return;
    ink_ = ink;
    shadow_ = shadow;
    setNeedsDisplay();
}

Color SectionTitleView::ink() const {
    if (ink_) return *ink_;
    return grouped_ ? Color(0.3, 0.34, 0.42) : Color::white();
}

gfx::Font SectionTitleView::font() const {
    if (!grouped_) return gfx::Font::boldSystem(18);
    return footer_ ? gfx::Font::system(15) : gfx::Font::boldSystem(17);
}

// Used by both drawRect and drawnTexts, so the reported place matches the drawn one. A plain title
// is centred in its strip and ignores inset_. A grouped header hangs from the bottom, close to its
// rows: in a height of 46 with a line height of 20 it starts at 18. A footer starts 6 below the
// top, next to the rows above it.
Rect SectionTitleView::titleRect() const {
    const Rect b = bounds();
    const double lh = font().lineHeight();
    if (!grouped_) return Rect(b.minX() + 12, b.minY() + (b.height() - lh) / 2, b.width() - 24, lh);
    if (footer_) return Rect(b.minX() + inset_, b.minY() + 6, b.width() - 2 * inset_, b.height() - 10);
    return Rect(b.minX() + inset_, b.maxY() - lh - 8, b.width() - 2 * inset_, lh);
}

void SectionTitleView::drawnTexts(std::vector<DrawnText>& out) const {
    if (title_.empty()) return;
    Rect r = titleRect();
    // A header's text is left-aligned, so its box is cut to the text's own width, and never
    // exceeds the space there is when the title is truncated. A footer is centred and may wrap, so
    // it keeps the whole box.
    if (!footer_) r.size.width = std::min(r.width(), gfx::lineWidth(title_, font()));
    out.push_back({title_, ink(), r});
}

void SectionTitleView::drawRect(gfx::Context& ctx, const Rect&) {
    Rect b = bounds();
    gfx::ContextSaver saver(ctx);
    gfx::TextStyle style;
    style.color = ink();
    style.hasShadow = true;
    style.shadowOffset = Size(0, 1);
    if (!grouped_) {
        ctx.save();
        ctx.clipToRect(b);
        // Slightly see-through, so rows passing beneath the strip still show faintly.
        ctx.drawLinearGradient(gfx::Gradient({Color(0.56, 0.62, 0.68, 0.95), Color(0.71, 0.75, 0.79, 0.95)}),
                               Point(0, b.minY()), Point(0, b.maxY()));
        ctx.restore();
        ctx.setFillColor(Color(0.45, 0.5, 0.55));
        ctx.fillRect(Rect(b.minX(), b.minY(), b.width(), 1));
        ctx.fillRect(Rect(b.minX(), b.maxY() - 1, b.width(), 1));
        style.shadowColor = shadow_.value_or(Color(0, 0, 0, 0.45));
        gfx::drawText(ctx, title_, titleRect(), font(), gfx::LineBreak::TruncateTail, gfx::TextAlign::Left, style, 1);
        return;
    }
    style.shadowColor = shadow_.value_or(Color::white());
    if (footer_) {
        gfx::drawText(ctx, title_, titleRect(), font(), gfx::LineBreak::WordWrap, gfx::TextAlign::Center, style, 0);
        return;
    }
    gfx::drawText(ctx, title_, titleRect(), font(), gfx::LineBreak::TruncateTail, gfx::TextAlign::Left, style, 1);
}

std::string SectionTitleView::describe() const {
    return describeAs(*this, footer_ ? "SectionFooter" : "SectionHeader", describeQuoted(title_));
}

// ---------------------------------------------------------------- section index

SectionIndexView::SectionIndexView() { setContentMode(ContentMode::Redraw); }

void SectionIndexView::setTitles(std::vector<std::string> titles) {
    if (titles == titles_) return;
    titles_ = std::move(titles);
    setNeedsDisplay();
}

namespace {
// The most height one title gets; a short list therefore stays together in the middle instead of
// spreading over the whole view.
constexpr double kIndexLine = 16;
}

// In a height of 400, 10 titles take 16 each and start at (400 - 160) / 2 = 120, so title 3 is at
// 168. With 26 titles the step shrinks to 384 / 26, about 14.8, and the list starts at 8. An index
// past the end gives an empty rectangle.
Rect SectionIndexView::rectForTitle(size_t index) const {
    Rect b = bounds();
    size_t n = titles_.size();
    if (n == 0 || index >= n) return Rect();
    double usable = b.height() - 16;
    double step = std::min(kIndexLine, usable / double(n));
    double top = b.minY() + (b.height() - step * double(n)) / 2;
    return Rect(b.minX(), top + step * double(index), b.width(), step);
}

// The inverse of rectForTitle, by height alone, so a finger that strays sideways still counts.
// With 10 titles in a height of 400, y 170 gives 50 / 16 and so 3, while y 50 falls above the list
// and is clamped to 0. Returns -1 only when there are no titles.
int SectionIndexView::indexAt(Point p) const {
    size_t n = titles_.size();
    if (n == 0) return -1;
    Rect first = rectForTitle(0);
    double step = first.height();
    // A view 16 points high or less leaves no room for a step; this keeps the division below from
    // a zero or negative divisor.
    if (step <= 0) return 0;
    int i = int(std::floor((p.y - first.y()) / step));
    return std::clamp(i, 0, int(n) - 1);
}

bool SectionIndexView::ownsGesture(const GestureRecognizer& recognizer) const {
    return dynamic_cast<const PanGestureRecognizer*>(&recognizer) != nullptr || Control::ownsGesture(recognizer);
}

// Drops the -1 of an empty list and repeats of the same title, so a drag within one title reports
// once. last_ is set before the callback, so a nested call with the same index does nothing.
void SectionIndexView::choose(int index) {
    if (index < 0 || index == last_) return;
    last_ = index;
    // The callback may remove this view from its tree; the extra reference keeps the view, and the
    // onChoose member being run, alive until the call returns.
    auto keep = sharedPtr();
    if (onChoose) onChoose(index);
}

bool SectionIndexView::beginTracking(Point location, const Touch&) {
    // Forgets the title of the previous touch, so touching the same one again reports it again.
    // The redraw is for the look while tracking: a dark backdrop and white ink.
    last_ = -1;
    setNeedsDisplay();
    choose(indexAt(location));
    return true;
}

bool SectionIndexView::continueTracking(Point location, const Touch&) {
    choose(indexAt(location));
    return true;
}

void SectionIndexView::endTracking(Point, const Touch&) {
    last_ = -1;
    setNeedsDisplay();
}

// Titles already reported are not taken back; only the tracking look and the remembered title are
// cleared.
void SectionIndexView::cancelTracking() {
    last_ = -1;
    setNeedsDisplay();
}

void SectionIndexView::drawRect(gfx::Context& ctx, const Rect&) {
    Rect b = bounds();
    gfx::ContextSaver saver(ctx);
    if (isTracking()) {
        ctx.setFillColor(Color(0, 0, 0, 0.18));
        ctx.beginPath();
        // The radius is half the inset width, which makes the ends full half circles: at a width
        // of 28 the backdrop is 22 wide with radius 11.
        ctx.addRoundedRect(b.insetBy(3, 2), (b.width() - 6) / 2);
        ctx.fillPath();
    }
    gfx::Font font = gfx::Font::boldSystem(12);
    gfx::TextStyle style;
    Color ink = isTracking() ? Color::white() : Color(0.4, 0.45, 0.5);
    style.color = ink;
    for (size_t i = 0; i < titles_.size(); ++i) {
        Rect r = rectForTitle(i);
        // This one entry stands for a search symbol and is drawn as a glyph, at most 12 points and
        // smaller when the step is; it still takes its slot, so the numbering matches indexAt.
        if (titles_[i] == kTableViewIndexSearch) {
            double s = std::min(12.0, r.height());
            glyph::draw(ctx, glyph::Kind::Search, Rect(r.midX() - s / 2, r.midY() - s / 2, s, s), ink);
            continue;
        }
        // The text box takes the font's full line height, centred on the slot, even when many
        // titles make the slot lower than that.
        double y = r.midY() - font.lineHeight() / 2;
        gfx::drawText(ctx, titles_[i], Rect(r.minX(), y, r.width(), font.lineHeight()), font,
                      gfx::LineBreak::TruncateTail, gfx::TextAlign::Center, style, 1);
    }
}

std::string SectionIndexView::describe() const {
    std::string list;
    for (const auto& t : titles_) list += (list.empty() ? "" : " ") + t;
    return describeAs(*this, "SectionIndex", describeQuoted(list));
}

}  // namespace tableparts
}  // namespace ui
