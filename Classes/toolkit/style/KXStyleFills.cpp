/*
 * Paints the fills, borders and shadows of a style chain. A link builds a path from the context's
 * shape and frame, paints it inside a saved graphics state, and then lets the next link paint over
 * the result. Borders narrow only the frame, while the outer shadow narrows the content frame as
 * well. These changes are made even without a graphics context, so the links behind see the same
 * rectangles either way. The outer shadow is also the one link that draws the rest of the chain
 * inside its own graphics state; the others restore theirs first.
 */
#include "toolkit/style/KXStyleFills.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "graphics/Context.h"
#include "toolkit/style/KXGlobal.h"
#include "toolkit/style/KXShape.h"
#include "toolkit/style/UIColorCategory.h"

namespace {

double clamp01(double t) { return std::clamp(t, 0.0, 1.0); }

// The colours that exist, in order (a gradient of the ones that are set).
std::vector<gfx::Color> presentColors(const KXOptColor& a, const KXOptColor& b) {
    // A caller that passes stops as well must leave out the stops of unset colours in the same
    // order, or the two lists no longer pair up and newGradient spreads the colours evenly.
    std::vector<gfx::Color> out;
    if (a) out.push_back(*a);
    if (b) out.push_back(*b);
    return out;
}

// Strokes the current path in the colour, or in the clear colour when none is set.
void strokeIn(gfx::Context& ctx, const KXOptColor& color) {
    // An unset side is stroked in clear, not skipped: the edge just added would otherwise stay in
    // the current path and be painted in the next side's colour.
    ctx.setStrokeColor(color ? *color : gfx::Color::clear());
    ctx.strokePath();
}

// The shape's outline as a border of `width` inside the frame, painted by
// `paint(ctx, frame)` over its path (the path on the middle of the line, the
// line width set, the context saved round it); what comes next is drawn
// inside the border.
template <class Paint>
void paintBorder(KXStyleContext& context, double width, Paint paint) {
    const gfx::Rect frame = context.frame();
    if (gfx::Context* ctx = context.graphicsContext()) {
        gfx::ContextSaver saver(*ctx);
        // A line is painted half to each side of its path, so the path goes in by half the width
        // to keep the line inside the frame. With width 4 the path lies 2 inside, the line covers
        // 0 to 4, and the next link starts at 4.
        context.shape()->addToPath(*ctx, frame.insetBy(width / 2, width / 2));
        ctx->setLineWidth(width);
        paint(*ctx, frame);
    }
    // Done outside the block above, so the frame narrows whether or not anything was painted.
    context.setFrame(frame.insetBy(width, width));
}

// The four edges of the shape around the frame, each stroked in its own colour
// (clear where none is set), the line centred on the frame's edge.
void strokeEdges(gfx::Context& ctx, const KXShape& shape, const gfx::Rect& frame, double width, int lightSource,
                 const KXOptColor& top, const KXOptColor& right, const KXOptColor& bottom, const KXOptColor& left) {
    const gfx::Rect strokeRect = frame.insetBy(width / 2, width / 2);
    gfx::ContextSaver saver(ctx);
    // openPath leaves one saved state behind. The restore at the end pairs with it and must run
    // before the saver puts back the outer state, or the saves and restores no longer match.
    shape.openPath(ctx, strokeRect);
    ctx.setLineWidth(width);
    shape.addTopEdgeToPath(ctx, strokeRect, lightSource);
    strokeIn(ctx, top);
    shape.addRightEdgeToPath(ctx, strokeRect, lightSource);
    strokeIn(ctx, right);
    shape.addBottomEdgeToPath(ctx, strokeRect, lightSource);
    strokeIn(ctx, bottom);
    shape.addLeftEdgeToPath(ctx, strokeRect, lightSource);
    strokeIn(ctx, left);
    ctx.restore();  // the state openPath saved
}

// A top-to-bottom gradient over the frame, when any colour is set.
void fillDownwards(gfx::Context& ctx, const gfx::Rect& frame, const std::vector<gfx::Color>& colors,
                   const std::vector<double>& locations = {}) {
    // The gradient is bounded by neither the shape nor the sides of the frame, so a caller has to
    // set its clip first. An empty list paints nothing.
    if (colors.empty()) return;
    ctx.drawLinearGradient(KXStyle::newGradient(colors, locations), {frame.x(), frame.y()},
                           {frame.x(), frame.y() + frame.height()}, gfx::ExtendAfter);
}

}  // namespace

// ---------------------------------------------------------------- solid fill

std::shared_ptr<KXSolidFillStyle> KXSolidFillStyle::styleWithColor(KXOptColor color, KXStylePtr next) {
    auto s = std::make_shared<KXSolidFillStyle>(std::move(next));
    s->color_ = color;
    return s;
}

void KXSolidFillStyle::draw(KXStyleContext& context) const {
    if (gfx::Context* ctx = context.graphicsContext()) {
        // The saver ends with this block, before drawNext, so the fill colour set here does not
        // carry over to the links behind.
        gfx::ContextSaver saver(*ctx);
        context.shape()->addToPath(*ctx, context.frame());
        if (color_) ctx->setFillColor(*color_);
        ctx->fillPath();
    }
    drawNext(context);
}

// ---------------------------------------------------------------- linear gradient fill

std::shared_ptr<KXLinearGradientFillStyle> KXLinearGradientFillStyle::styleWithColor1(KXOptColor color1,
                                                                                      KXOptColor color2,
                                                                                      KXStylePtr next) {
    auto s = std::make_shared<KXLinearGradientFillStyle>(std::move(next));
    s->color1_ = color1;
    s->color2_ = color2;
    return s;
}

void KXLinearGradientFillStyle::draw(KXStyleContext& context) const {
    if (gfx::Context* ctx = context.graphicsContext()) {
        const gfx::Rect frame = context.frame();
        gfx::ContextSaver saver(*ctx);
        context.shape()->addToPath(*ctx, frame);
        // The gradient covers whatever the clip allows, so the outline has to be the clip before
        // it is drawn. The clip ends with the saver; kept longer, it would also cut off what later
        // links paint outside this outline.
        ctx->clip();
        fillDownwards(*ctx, frame, presentColors(color1_, color2_));
    }
    drawNext(context);
}

// ---------------------------------------------------------------- reflective fill

std::shared_ptr<KXReflectiveFillStyle> KXReflectiveFillStyle::styleWithColor(KXOptColor color, KXStylePtr next) {
    auto s = std::make_shared<KXReflectiveFillStyle>(std::move(next));
    s->color_ = color;
    return s;
}

// Derives two opaque gloss colours from the hue, saturation and value of the base colour; its
// alpha is not used. The top colour is paler than the middle one, which stays closer to the base.
void KXReflectiveFillStyle::glossColors(const gfx::Color& color, gfx::Color& top, gfx::Color& middle) {
    double h = 0, s = 0, v = 0;
    KXRGBToHSV(color.r, color.g, color.b, &h, &s, &v);
    if (v < 0.5) {
        // Dark colours are lifted by fixed steps, and the clamp catches saturations that fall
        // below zero. Saturation 0.4 and value 0.4 give a top of 0 and 0.65 and a middle of 0.3
        // and 0.5.
        top = UIColorCategory::colorWithHue(h, clamp01(s - 0.5), clamp01(v + 0.25), 1);
        middle = UIColorCategory::colorWithHue(h, clamp01(s - 0.1), clamp01(v + 0.1), 1);
    } else {
        // Deliberately not clamped: a bright colour's gloss may overshoot and
        // is clamped only when drawn.
        top = s > 0.6 ? UIColorCategory::colorWithHue(h, s * 0.3, v, 1)
                      : UIColorCategory::colorWithHue(h, s * 0.4, v * 1.2, 1);
        // With saturation 0.5 and value 0.9 the top gets 0.2 and 1.08, the middle 0.45 and 0.95.
        // With saturation 0.8 the top keeps the value 0.9 and only its saturation drops, to 0.24.
        middle = UIColorCategory::colorWithHue(h, s * 0.9, v + 0.05, 1);
    }
}

void KXReflectiveFillStyle::draw(KXStyleContext& context) const {
    if (gfx::Context* ctx = context.graphicsContext()) {
        const gfx::Rect frame = context.frame();
        gfx::ContextSaver saver(*ctx);
        context.shape()->addToPath(*ctx, frame);
        ctx->clip();
        if (color_) ctx->setFillColor(*color_);
        // The flat colour goes down first because the gloss covers only the upper half; the lower
        // half shows this fill.
        ctx->fillRect(frame);
        // Without a colour the gloss is that of black, as no colour reads as zeros.
        gfx::Color top, middle;
        glossColors(color_ ? *color_ : gfx::Color::black(), top, middle);
        // Extended before its start but not after its end, so the gloss stops at half height: in a
        // frame 100 high it runs from 0 to 50. Extending it after the end would paint over the
        // flat lower half.
        ctx->drawLinearGradient(newGradient({top, middle}), {frame.x(), frame.y()},
                                {frame.x(), frame.y() + frame.height() * 0.5}, gfx::ExtendBefore);
    }
    drawNext(context);
}

// ---------------------------------------------------------------- shadow

std::shared_ptr<KXShadowStyle> KXShadowStyle::styleWithColor(KXOptColor color, double blur, gfx::Size offset,
                                                             KXStylePtr next) {
    auto s = std::make_shared<KXShadowStyle>(std::move(next));
    s->color_ = color;
    s->blur_ = blur;
    s->offset_ = offset;
    return s;
}

gfx::EdgeInsets KXShadowStyle::shadowInsets() const {
    // Half the blur, rounded, is the unit for the margins. An axis without offset gets one unit on
    // both sides; otherwise only the side the shadow falls towards gets room, three units plus the
    // offset. Blur 4 with offset (0, 2) gives left 2, right 2, top 0 and bottom 8.
    const double b = std::round(blur_ * 0.5);
    gfx::EdgeInsets e;
    if (offset_.width < 0) {
        e.left = 3 * b + std::fabs(offset_.width);
    } else if (offset_.width > 0) {
        e.right = 3 * b + std::fabs(offset_.width);
    } else {
        e.left = e.right = b;
    }
    if (offset_.height < 0) {
        e.top = 3 * b + std::fabs(offset_.height);
    } else if (offset_.height > 0) {
        e.bottom = 3 * b + std::fabs(offset_.height);
    } else {
        e.top = e.bottom = b;
    }
    return e;
}

void KXShadowStyle::draw(KXStyleContext& context) const {
    const gfx::EdgeInsets e = shadowInsets();
    // Both rectangles move in by the same insets, so the content keeps its place relative to the
    // narrowed frame and the shadow has room outside it. This must precede drawNext in both
    // branches.
    context.setFrame(KXInsetRect(context.frame(), e));
    context.setContentFrame(KXInsetRect(context.contentFrame(), e));
    gfx::Context* ctx = context.graphicsContext();
    if (!ctx) {
        drawNext(context);
        return;
    }
    gfx::ContextSaver saver(*ctx);
    // Without a colour no shadow is cast; the rest still draws as one layer.
    if (color_) {
        ctx->setShadow(offset_, blur_, *color_);
    } else {
        // Drops a shadow that an earlier link may have left in the graphics state, which the layer
        // would otherwise cast.
        ctx->clearShadow();
    }
    // The links behind paint into one layer, so the shadow follows their combined outline instead
    // of falling from each fill and border onto the one below. The layer must end before the saver
    // restores the state, and drawNext has to stay between the two calls.
    ctx->beginTransparencyLayer();
    drawNext(context);
    ctx->endTransparencyLayer();
}

gfx::Size KXShadowStyle::addToSize(gfx::Size size, KXStyleContext& context) const {
    // The same rounded unit as in shadowInsets. Blur 4 with offset (0, 2) adds 4 to the width and
    // 4 + 2 + 2 = 8 to the height, as much as the insets take from the frame.
    const double b = std::round(blur_ * 0.5);
    size.width += 2 * b + offset_.width + (offset_.width != 0 ? b : 0);
    size.height += 2 * b + offset_.height + (offset_.height != 0 ? b : 0);
    return nextSize(size, context);
}

// ---------------------------------------------------------------- inner shadow

std::shared_ptr<KXInnerShadowStyle> KXInnerShadowStyle::styleWithColor(KXOptColor color, double blur,
                                                                       gfx::Size offset, KXStylePtr next) {
    auto s = std::make_shared<KXInnerShadowStyle>(std::move(next));
    s->color_ = color;
    s->blur_ = blur;
    s->offset_ = offset;
    return s;
}

void KXInnerShadowStyle::draw(KXStyleContext& context) const {
    gfx::Context* ctx = context.graphicsContext();
    const gfx::Rect frame = context.frame();
    // An invisible colour or an empty frame skips the bitmap work altogether; the chain still goes
    // on below.
    if (ctx && color_ && color_->clamped().a > 0 && frame.width() > 0 && frame.height() > 0) {
        // The area just outside the outline (a ring 5 points wide) casts its
        // shadow inwards. The ring lies outside the clip and may lie outside
        // the surface, and a shadow is made only from what was painted, so
        // the ring and its shadow are painted off-screen, the ring is then
        // taken out again, and what is left (the shadow) is laid into the
        // outline.
        const KXShapePtr& shape = context.shape();
        const gfx::AffineTransform ctm = ctx->ctm();
        // The length of the transformed x axis is the zoom, whatever the rotation: at 45 degrees a
        // and b are both about 0.707 and give 1. Matching it keeps the off-screen image as fine as
        // the target, and the lower bound keeps the scale above zero.
        const double scale = ctx->scale() * std::max(1e-3, std::hypot(ctm.a, ctm.b));
        // Only the part that can reach the visible area is painted (a tall
        // view drawn in pieces does not need its whole ring each time).
        const double reach = 2 * blur_ + std::fabs(offset_.width) + std::fabs(offset_.height) + 8;
        // The frame grown by 6 holds the ring of 5 and one point more. Whole-number edges let the
        // bitmap's size and the rectangle it is drawn back into agree.
        const gfx::Rect area =
            frame.insetBy(-6, -6).intersection(ctx->clipBoundingBox().insetBy(-reach, -reach)).integral();
        if (area.isEmpty()) {
            drawNext(context);
            return;
        }
        gfx::Context off = gfx::Context::bitmap(area.size, scale);
        // Lets the bitmap be painted in the same coordinates as the frame; drawing the image into
        // area later undoes the shift.
        off.translate(-area.x(), -area.y());
        shape->addInverseToPath(off, frame);
        off.setShadow(offset_, blur_, *color_);
        // The fill colour does not show in the result, since the ring is erased again. It has to
        // be opaque, so that the shadow gets its full strength.
        off.setFillColor(gfx::Color::white());
        off.fillPath(gfx::FillRule::EvenOdd);
        // Switched off before the erasing fill, which should only remove the ring and not cast a
        // shadow of its own.
        off.clearShadow();
        off.setBlendMode(gfx::BlendMode::Clear);
        // The path is built anew for the second fill. It must match the first one exactly, or
        // parts of the white ring would stay in the image.
        shape->addInverseToPath(off, frame);
        off.fillPath(gfx::FillRule::EvenOdd);
        const gfx::Image shadowImage = off.makeImage();

        gfx::ContextSaver saver(*ctx);
        shape->addToPath(*ctx, frame);
        // The image also holds shadow that fell outside the outline; the clip keeps that part off
        // the target.
        ctx->clip();
        ctx->drawImage(shadowImage, area);
    }
    drawNext(context);
}

gfx::Size KXInnerShadowStyle::addToSize(gfx::Size size, KXStyleContext& context) const {
    // The shadow falls inside the outline, so it needs no room of its own.
    return nextSize(size, context);
}

// ---------------------------------------------------------------- solid border

std::shared_ptr<KXSolidBorderStyle> KXSolidBorderStyle::styleWithColor(KXOptColor color, double width,
                                                                       KXStylePtr next) {
    auto s = std::make_shared<KXSolidBorderStyle>(std::move(next));
    s->color_ = color;
    s->width_ = width;
    return s;
}

void KXSolidBorderStyle::draw(KXStyleContext& context) const {
    paintBorder(context, width_, [&](gfx::Context& ctx, const gfx::Rect&) {
        // Without a colour the line takes the stroke colour the graphics context already has, and
        // the frame still narrows by the width on all sides.
        if (color_) ctx.setStrokeColor(*color_);
        ctx.strokePath();
    });
    drawNext(context);
}

// ---------------------------------------------------------------- four border

std::shared_ptr<KXFourBorderStyle> KXFourBorderStyle::styleWithTop(KXOptColor top, KXOptColor right,
                                                                   KXOptColor bottom, KXOptColor left, double width,
                                                                   KXStylePtr next) {
    auto s = std::make_shared<KXFourBorderStyle>(std::move(next));
    s->top_ = top;
    s->right_ = right;
    s->bottom_ = bottom;
    s->left_ = left;
    s->width_ = width;
    return s;
}

std::shared_ptr<KXFourBorderStyle> KXFourBorderStyle::styleWithTop(KXOptColor top, double width, KXStylePtr next) {
    // The three sides left unset are stroked in clear and take no room from the frame.
    return styleWithTop(top, std::nullopt, std::nullopt, std::nullopt, width, std::move(next));
}

std::shared_ptr<KXFourBorderStyle> KXFourBorderStyle::styleWithRight(KXOptColor right, double width,
                                                                     KXStylePtr next) {
    return styleWithTop(std::nullopt, right, std::nullopt, std::nullopt, width, std::move(next));
}

std::shared_ptr<KXFourBorderStyle> KXFourBorderStyle::styleWithBottom(KXOptColor bottom, double width,
                                                                      KXStylePtr next) {
    return styleWithTop(std::nullopt, std::nullopt, bottom, std::nullopt, width, std::move(next));
}

std::shared_ptr<KXFourBorderStyle> KXFourBorderStyle::styleWithLeft(KXOptColor left, double width,
                                                                    KXStylePtr next) {
    return styleWithTop(std::nullopt, std::nullopt, std::nullopt, left, width, std::move(next));
}

void KXFourBorderStyle::draw(KXStyleContext& context) const {
    const gfx::Rect frame = context.frame();
    if (gfx::Context* ctx = context.graphicsContext())
        strokeEdges(*ctx, *context.shape(), frame, width_, 125, top_, right_, bottom_, left_);
    // Only sides with a colour take room. Width 2 with top and left set turns a 100 by 40 frame at
    // the origin into 98 by 38 at (2, 2). The insets are given as top, left, bottom, right,
    // another order than the colours.
    const double t = top_ ? width_ : 0, r = right_ ? width_ : 0, b = bottom_ ? width_ : 0, l = left_ ? width_ : 0;
    context.setFrame(KXInsetRect(frame, gfx::EdgeInsets(t, l, b, r)));
    drawNext(context);
}

// ---------------------------------------------------------------- bevel border

std::shared_ptr<KXBevelBorderStyle> KXBevelBorderStyle::styleWithColor(gfx::Color color, double width,
                                                                       KXStylePtr next) {
    return styleWithHighlight(UIColorCategory::highlight(color), UIColorCategory::shadow(color), width, 125,
                              std::move(next));
}

std::shared_ptr<KXBevelBorderStyle> KXBevelBorderStyle::styleWithHighlight(KXOptColor highlight, KXOptColor shadow,
                                                                           double width, int lightSource,
                                                                           KXStylePtr next) {
    auto s = std::make_shared<KXBevelBorderStyle>(std::move(next));
    s->highlight_ = highlight;
    s->shadow_ = shadow;
    s->width_ = width;
    s->lightSource_ = lightSource;
    return s;
}

KXBevelBorderStyle::Sides KXBevelBorderStyle::sideColors() const {
    // Compared unsigned: a negative angle counts as very large.
    const unsigned a = static_cast<unsigned>(lightSource_);
    Sides s;
    // The ranges overlap at their ends, so a light on an axis brightens three sides: 90 lights
    // top, left and right. At 125 top and left get the highlight, bottom and right the shadow.
    // Angles are not wrapped, so one above 360 gives all four sides the shadow colour.
    s.top = a <= 180 ? highlight_ : shadow_;
    s.left = (a >= 90 && a <= 270) ? highlight_ : shadow_;
    s.bottom = ((a >= 180 && a <= 360) || a == 0) ? highlight_ : shadow_;
    s.right = ((a >= 270 && a <= 360) || a <= 90) ? highlight_ : shadow_;
    return s;
}

void KXBevelBorderStyle::draw(KXStyleContext& context) const {
    const gfx::Rect frame = context.frame();
    const Sides sides = sideColors();
    // The room left for the links behind is worked out side by side, because a side whose colour
    // is unset takes none. Top and left also move the origin, while right and bottom only shorten
    // the size. The edges themselves are stroked round the original frame.
    gfx::Rect r = frame;
    if (sides.top) {
        r.origin.y += width_;
        r.size.height -= width_;
    }
    if (sides.right) r.size.width -= width_;
    if (sides.bottom) r.size.height -= width_;
    if (sides.left) {
        r.origin.x += width_;
        r.size.width -= width_;
    }
    if (gfx::Context* ctx = context.graphicsContext())
        strokeEdges(*ctx, *context.shape(), frame, width_, lightSource_, sides.top, sides.right, sides.bottom,
                    sides.left);
    context.setFrame(r);
    drawNext(context);
}

// ---------------------------------------------------------------- linear gradient border

std::shared_ptr<KXLinearGradientBorderStyle> KXLinearGradientBorderStyle::styleWithColor1(KXOptColor color1,
                                                                                          KXOptColor color2,
                                                                                          double width,
                                                                                          KXStylePtr next) {
    // Puts the first colour at the top of the frame and the second at the bottom.
    return styleWithColor1(color1, 0, color2, 1, width, std::move(next));
}

std::shared_ptr<KXLinearGradientBorderStyle> KXLinearGradientBorderStyle::styleWithColor1(
    KXOptColor color1, double location1, KXOptColor color2, double location2, double width, KXStylePtr next) {
    auto s = std::make_shared<KXLinearGradientBorderStyle>(std::move(next));
    s->color1_ = color1;
    s->location1_ = location1;
    s->color2_ = color2;
    s->location2_ = location2;
    s->width_ = width;
    return s;
}

void KXLinearGradientBorderStyle::draw(KXStyleContext& context) const {
    paintBorder(context, width_, [&](gfx::Context& ctx, const gfx::Rect& frame) {
        // Turns the line itself into the clip, so the gradient, which is laid over the whole
        // frame, shows only in the border. The line width must already be set, as paintBorder does
        // before calling this.
        ctx.clipToStroke();
        std::vector<double> locations;
        // Stops are left out together with their colours to keep both lists equally long. If only
        // color2_ is set, with location 0.8, the lists are one colour and 0.8. With neither set
        // nothing is painted, yet the frame still narrows.
        if (color1_) locations.push_back(location1_);
        if (color2_) locations.push_back(location2_);
        fillDownwards(ctx, frame, presentColors(color1_, color2_), locations);
    });
    drawNext(context);
}
