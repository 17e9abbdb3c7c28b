/*
 * Builds the outlines, inverse outlines and single edges of each shape as path segments in a
 * drawing context; filling and stroking are left to the caller. Whole outlines run between
 * openPath and closePath, which move the origin to the rectangle's corner and put it back, while
 * the edge methods expect the origin to be moved already. Outlines run clockwise with y pointing
 * down, and the light source decides which edge draws a shared corner. The bubble first assembles
 * a gfx::Path around its reduced body and then adds that to the context. Shapes hold only their
 * settings; radii are resolved anew for each rectangle.
 */
#include "toolkit/style/KXShape.h"

#include <cmath>

#include "graphics/Context.h"

using gfx::Context;
using gfx::Rect;

// Every closed outline is closed once, by closePath: closing twice would add an
// empty closed subpath, which a stroke with round caps paints as a dot.

namespace {

double shapeRound(double v) { return gfx::roundHalfAway(v); }
double flr(double v) { return std::floor(v); }

// The outer rectangle of every inverse path.
void addOuterRect(Context& ctx, const Rect& rect) {
    // Leaves a margin of 5 on every side: a 100 × 40 rectangle gives −5 to 105 across and −5 to 45
    // down.
    ctx.addRect(Rect(-5, -5, shapeRound(rect.width() + 10), shapeRound(rect.height() + 10)));
}

}  // namespace

// ------------------------------------------------------------------------ KXShape

KXShape::~KXShape() = default;

void KXShape::openPath(Context& ctx, const Rect& rect) const {
    ctx.save();
    ctx.translate(rect.x(), rect.y());
    // Drops whatever path the context held, so one shape's path must be used before the next shape
    // is opened.
    ctx.beginPath();
}

// Pairs with exactly one openPath, whose save the restore undoes. Only the last subpath is closed,
// so earlier ones must already be closed.
void KXShape::closePath(Context& ctx, const Rect& rect) const {
    ctx.closePath();
    ctx.restore();
}

gfx::EdgeInsets KXShape::insetsForSize(gfx::Size) const { return {}; }

void KXShape::addTopEdgeToPath(Context&, const Rect&, int) const {}
void KXShape::addRightEdgeToPath(Context&, const Rect&, int) const {}
void KXShape::addBottomEdgeToPath(Context&, const Rect&, int) const {}
void KXShape::addLeftEdgeToPath(Context&, const Rect&, int) const {}
void KXShape::addToPath(Context&, const Rect&) const {}
// Does not even call openPath, so for a shape that doesn't override this the context keeps the
// path it had before.
void KXShape::addInverseToPath(Context&, const Rect&) const {}

// Height 45 with radius −1 gives 22.5, rounded to 23. Only exactly −1 is special; every other
// value passes through unchanged and unclamped.
double KXShape::resolveRadius(double r, double height) { return r == -1 ? shapeRound(height * 0.5) : r; }

// ---------------------------------------------------------------- KXOutlineShape

void KXOutlineShape::addToPath(Context& ctx, const Rect& rect) const {
    openPath(ctx, rect);
    addOutline(ctx, rect);
    closePath(ctx, rect);
}

void KXOutlineShape::addInverseToPath(Context& ctx, const Rect& rect) const {
    openPath(ctx, rect);
    // The outer rectangle goes first because closePath closes the current subpath, which must be
    // the outline that addOutline leaves open.
    addOuterRect(ctx, rect);
    addOutline(ctx, rect);
    closePath(ctx, rect);
}

// --------------------------------------------------------------- KXRectangleShape

const std::shared_ptr<KXRectangleShape>& KXRectangleShape::shape() {
    // The pointer is allocated and never deleted, so the shared shape and the returned reference
    // stay valid even while static objects are being destroyed at exit.
    static const std::shared_ptr<KXRectangleShape>* shared = new std::shared_ptr<KXRectangleShape>(
        std::make_shared<KXRectangleShape>());
    return *shared;
}

void KXRectangleShape::addToPath(Context& ctx, const Rect& rect) const {
    // Only this outline is rounded: a width of 99.5 becomes 100 here but stays 99.5 in the inverse
    // path and in the edges.
    const double w = shapeRound(rect.width()), h = shapeRound(rect.height());
    openPath(ctx, rect);
    ctx.moveTo(0, 0);
    ctx.lineTo(w, 0);
    ctx.lineTo(w, h);
    ctx.lineTo(0, h);
    closePath(ctx, rect);
}

void KXRectangleShape::addInverseToPath(Context& ctx, const Rect& rect) const {
    openPath(ctx, rect);
    addOuterRect(ctx, rect);
    ctx.moveTo(0, 0);
    ctx.lineTo(rect.width(), 0);
    ctx.lineTo(rect.width(), rect.height());
    ctx.lineTo(0, rect.height());
    closePath(ctx, rect);
}

// The four edges follow one another clockwise, each starting at the corner where the one before
// ended. Corners are sharp, so there is no arc to assign and the light source is ignored.
void KXRectangleShape::addTopEdgeToPath(Context& ctx, const Rect& rect, int) const {
    ctx.moveTo(0, 0);
    ctx.lineTo(rect.width(), 0);
}

void KXRectangleShape::addRightEdgeToPath(Context& ctx, const Rect& rect, int) const {
    ctx.moveTo(rect.width(), 0);
    ctx.lineTo(rect.width(), rect.height());
}

void KXRectangleShape::addBottomEdgeToPath(Context& ctx, const Rect& rect, int) const {
    ctx.moveTo(rect.width(), rect.height());
    ctx.lineTo(0, rect.height());
}

void KXRectangleShape::addLeftEdgeToPath(Context& ctx, const Rect& rect, int) const {
    ctx.moveTo(0, rect.height());
    ctx.lineTo(0, 0);
}

// -------------------------------------------------------- KXRoundedRectangleShape

std::shared_ptr<KXRoundedRectangleShape> KXRoundedRectangleShape::shapeWithRadius(double radius) {
    return shapeWithTopLeft(radius, radius, radius, radius);
}

std::shared_ptr<KXRoundedRectangleShape> KXRoundedRectangleShape::shapeWithTopLeft(double topLeft, double topRight,
                                                                                   double bottomRight,
                                                                                   double bottomLeft) {
    auto s = std::make_shared<KXRoundedRectangleShape>();
    // Radii are stored as given. A −1 is resolved against the height only when a path is built, so
    // one shared shape gives round ends at any height.
    s->topLeft_ = topLeft;
    s->topRight_ = topRight;
    s->bottomRight_ = bottomRight;
    s->bottomLeft_ = bottomLeft;
    return s;
}

void KXRoundedRectangleShape::addOutline(Context& ctx, const Rect& rect) const {
    const double w = rect.width(), h = rect.height();
    const double tl = resolveRadius(topLeft_, h), tr = resolveRadius(topRight_, h);
    const double br = resolveRadius(bottomRight_, h), bl = resolveRadius(bottomLeft_, h);
    // Starts halfway down the right side rather than at a corner, so each corner is one whole arc.
    // Every arcToPoint names the corner and then a point on the next side, and the straight run up
    // to the arc comes with it. For 100 × 40 the path starts at (100, 20) and aims in turn at (50,
    // 40), (0, 20), (50, 0) and (100, 20).
    ctx.moveTo(w, flr(h / 2));
    ctx.arcToPoint(w, h, flr(w / 2), h, br);
    ctx.arcToPoint(0, h, 0, flr(h / 2), bl);
    ctx.arcToPoint(0, 0, flr(w / 2), 0, tl);
    ctx.arcToPoint(w, 0, w, flr(h / 2), tr);
}

void KXRoundedRectangleShape::addTopEdgeToPath(Context& ctx, const Rect& rect, int lightSource) const {
    const double w = rect.width(), h = rect.height();
    const double tl = resolveRadius(topLeft_, h), tr = resolveRadius(topRight_, h);
    // With light from 0 to 90 degrees this edge starts after the top-left corner, which the left
    // edge then draws; at any other angle the corner is drawn here. The test in addLeftEdgeToPath
    // must stay the opposite of this one, or the corner would be stroked twice or not at all.
    if (isLitFromTopLeft(lightSource)) {
        ctx.moveTo(tl, 0);
    } else {
        ctx.moveTo(0, tl);
        ctx.arcToPoint(0, 0, tl, 0, tl);
    }
    ctx.arcToPoint(w, 0, w, tr, tr);
    // Ends at (w, tr), where the right edge starts; the top-right corner always belongs to the top
    // edge.
    ctx.lineTo(w, tr);
}

// Takes the bottom-right corner along and stops at (w − br, h), the bottom edge's starting point.
void KXRoundedRectangleShape::addRightEdgeToPath(Context& ctx, const Rect& rect, int) const {
    const double w = rect.width(), h = rect.height();
    const double tr = resolveRadius(topRight_, h), br = resolveRadius(bottomRight_, h);
    ctx.moveTo(w, tr);
    ctx.arcToPoint(w, h, w - br, h, br);
    ctx.lineTo(w - br, h);
}

void KXRoundedRectangleShape::addBottomEdgeToPath(Context& ctx, const Rect& rect, int) const {
    const double w = rect.width(), h = rect.height();
    const double br = resolveRadius(bottomRight_, h), bl = resolveRadius(bottomLeft_, h);
    ctx.moveTo(w - br, h);
    ctx.lineTo(bl, h);
    // The bottom-left corner belongs to this edge, and the left edge goes on from (0, h − bl).
    ctx.arcToPoint(0, h, 0, h - bl, bl);
}

void KXRoundedRectangleShape::addLeftEdgeToPath(Context& ctx, const Rect& rect, int lightSource) const {
    const double h = rect.height();
    const double tl = resolveRadius(topLeft_, h), bl = resolveRadius(bottomLeft_, h);
    ctx.moveTo(0, h - bl);
    ctx.lineTo(0, tl);
    if (isLitFromTopLeft(lightSource)) ctx.arcToPoint(0, 0, tl, 0, tl);
}

// ------------------------------------------------------- KXRoundedRightArrowShape

namespace {

struct ArrowMetrics {
    double w, h, r, p, r2;
};

// Height 30 with radius 5 gives r 5, p 10 (30 / 2.8 is about 10.7, floored) and r2 10. The doubled
// radius rounds the two shoulders where the straight sides bend towards the tip; r rounds the
// corners at the blunt end.
ArrowMetrics arrowMetrics(const Rect& rect, double radius) {
    ArrowMetrics m;
    m.w = rect.width();
    m.h = rect.height();
    m.r = KXShape::resolveRadius(radius, m.h);
    m.p = flr(m.h / 2.8);
    m.r2 = 2 * m.r;
    return m;
}

// An arrow of either direction with its radius.
template <class Arrow>
std::shared_ptr<Arrow> arrowWithRadius(double radius) {
    auto s = std::make_shared<Arrow>();
    s->setRadius(radius);
    return s;
}

// The room an arrow's point keeps free of content.
double arrowInset(double radius, double height) {
    // Height 44 with radius −1 gives 7.33, rounded to 7; a radius of 5.5 gives 5. The height plays
    // no part unless the radius is −1.
    return radius == -1 ? flr(shapeRound(height / 3 * 0.5)) : flr(radius);
}

}  // namespace

std::shared_ptr<KXRoundedRightArrowShape> KXRoundedRightArrowShape::shapeWithRadius(double radius) {
    return arrowWithRadius<KXRoundedRightArrowShape>(radius);
}

void KXRoundedRightArrowShape::addToPath(Context& ctx, const Rect& rect) const {
    const ArrowMetrics m = arrowMetrics(rect, radius_);
    openPath(ctx, rect);
    // Starts at the tip and goes round by the lower shoulder, the blunt left end and the upper
    // shoulder. For 100 × 30 with radius 5 the tip is (100, 15) and the shoulders bend around x =
    // 90.
    ctx.moveTo(m.w, flr(m.h / 2));
    ctx.arcToPoint(m.w - m.p, m.h, 0, m.h, m.r2);
    ctx.arcToPoint(0, m.h, 0, 0, m.r);
    ctx.arcToPoint(0, 0, m.w - m.p, 0, m.r);
    ctx.arcToPoint(m.w - m.p, 0, m.w, flr(m.h / 2), m.r2);
    // The shoulder's arc ends short of the tip, so this line finishes the upper slope and keeps
    // the tip sharp.
    ctx.lineTo(m.w, flr(m.h / 2));
    closePath(ctx, rect);
}

void KXRoundedRightArrowShape::addTopEdgeToPath(Context& ctx, const Rect& rect, int lightSource) const {
    const ArrowMetrics m = arrowMetrics(rect, radius_);
    if (isLitFromTopLeft(lightSource)) {
        ctx.moveTo(m.r, 0);
    } else {
        ctx.moveTo(0, m.r);
        ctx.arcToPoint(0, 0, m.r, 0, m.r);
    }
    // Stops r2 before the shoulder: 100 − (10 + 10) = 80 for a 100 × 30 arrow with radius 5. The
    // arc and the line after it carry the edge up the slope to the tip, so the upper slope is
    // coloured as part of the top.
    ctx.lineTo(m.w - (m.p + m.r2), 0);
    ctx.arcToPoint(m.w - m.p, 0, m.w, flr(m.h / 2), m.r2);
    ctx.lineTo(m.w, flr(m.h / 2));
}

void KXRoundedRightArrowShape::addRightEdgeToPath(Context& ctx, const Rect& rect, int) const {
    const ArrowMetrics m = arrowMetrics(rect, radius_);
    // Covers only the lower slope, from the tip to just past the lower shoulder, since the upper
    // slope belongs to the top edge.
    ctx.moveTo(m.w, flr(m.h / 2));
    ctx.arcToPoint(m.w - m.p, m.h, m.w - (m.p + m.r2), m.h, m.r2);
    ctx.lineTo(m.w - (m.p + m.r2), m.h);
}

void KXRoundedRightArrowShape::addBottomEdgeToPath(Context& ctx, const Rect& rect, int) const {
    const ArrowMetrics m = arrowMetrics(rect, radius_);
    ctx.moveTo(flr(m.w - (m.p + m.r2)), m.h);
    ctx.arcToPoint(0, m.h, 0, flr(m.h - m.r), m.r);
}

void KXRoundedRightArrowShape::addLeftEdgeToPath(Context& ctx, const Rect& rect, int lightSource) const {
    const ArrowMetrics m = arrowMetrics(rect, radius_);
    ctx.moveTo(0, flr(m.h - m.r));
    ctx.lineTo(0, flr(m.r));
    // Same split as in the rounded rectangle: the corner is drawn here exactly when the top edge
    // leaves it out.
    if (isLitFromTopLeft(lightSource)) ctx.arcToPoint(0, 0, flr(m.r), 0, m.r);
}

gfx::EdgeInsets KXRoundedRightArrowShape::insetsForSize(gfx::Size size) const {
    return gfx::EdgeInsets(0, 0, 0, arrowInset(radius_, size.height));
}

// -------------------------------------------------------- KXRoundedLeftArrowShape

std::shared_ptr<KXRoundedLeftArrowShape> KXRoundedLeftArrowShape::shapeWithRadius(double radius) {
    return arrowWithRadius<KXRoundedLeftArrowShape>(radius);
}

void KXRoundedLeftArrowShape::addOutline(Context& ctx, const Rect& rect) const {
    const ArrowMetrics m = arrowMetrics(rect, radius_);
    // Starts at the tip and runs over the upper shoulder to the blunt right end. The last arc
    // stops on the lower shoulder, and the closing line made by closePath draws the rest of the
    // lower slope back to the tip.
    ctx.moveTo(0, flr(m.h / 2));
    ctx.arcToPoint(m.p, 0, flr(m.w - m.r), 0, m.r2);
    ctx.arcToPoint(m.w, 0, m.w, flr(m.r), m.r);
    ctx.arcToPoint(m.w, m.h, flr(m.p + m.r2), m.h, m.r);
    ctx.arcToPoint(m.p, m.h, 0, flr(m.h / 2), m.r2);
}

void KXRoundedLeftArrowShape::addTopEdgeToPath(Context& ctx, const Rect& rect, int lightSource) const {
    const ArrowMetrics m = arrowMetrics(rect, radius_);
    ctx.moveTo(0, flr(m.h / 2));
    ctx.arcToPoint(m.p, 0, flr(m.w - m.r), 0, m.r2);
    // The shared corner is the top-right one here. With light from 0 to 90 degrees the edge stops
    // before it and the right edge draws it; otherwise its arc ends this edge.
    if (isLitFromTopLeft(lightSource))
        ctx.lineTo(flr(m.w - m.r), 0);
    else
        ctx.arcToPoint(m.w, 0, m.w, flr(m.r), m.r);
}

void KXRoundedLeftArrowShape::addRightEdgeToPath(Context& ctx, const Rect& rect, int lightSource) const {
    const ArrowMetrics m = arrowMetrics(rect, radius_);
    if (isLitFromTopLeft(lightSource)) {
        ctx.moveTo(flr(m.w - m.r), 0);
        ctx.arcToPoint(m.w, 0, m.w, flr(m.r), m.r);
    } else {
        ctx.moveTo(m.w, m.r);
        ctx.lineTo(m.w, m.h - m.r);
    }
}

void KXRoundedLeftArrowShape::addBottomEdgeToPath(Context& ctx, const Rect& rect, int) const {
    const ArrowMetrics m = arrowMetrics(rect, radius_);
    // The end of the bottom edge uses the radius as stored (for −1 that is
    // floor(p − 2)), which is where the left edge's arc takes over.
    const double e = flr(m.p + 2 * radius_);
    ctx.moveTo(m.w, flr(m.h - m.r));
    ctx.arcToPoint(m.w, m.h, e, m.h, m.r);
    // For height 30 and radius 5, p is 10 and e is 20. The line runs on to 19, one unit past the
    // point where the left edge starts.
    ctx.lineTo(e - 1, m.h);
}

// Draws the lower shoulder and the lower slope up to the tip, where the top edge begins.
void KXRoundedLeftArrowShape::addLeftEdgeToPath(Context& ctx, const Rect& rect, int) const {
    const ArrowMetrics m = arrowMetrics(rect, radius_);
    ctx.moveTo(flr(m.p + m.r2), m.h);
    ctx.arcToPoint(m.p, m.h, 0, flr(m.h / 2), m.r2);
    ctx.lineTo(0, flr(m.h / 2));
}

gfx::EdgeInsets KXRoundedLeftArrowShape::insetsForSize(gfx::Size size) const {
    return gfx::EdgeInsets(0, arrowInset(radius_, size.height), 0, 0);
}

// ------------------------------------------------------------ KXSpeechBubbleShape

std::shared_ptr<KXSpeechBubbleShape> KXSpeechBubbleShape::shapeWithRadius(double radius, double pointLocation,
                                                                         double pointAngle, gfx::Size pointSize) {
    auto s = std::make_shared<KXSpeechBubbleShape>();
    s->radius_ = radius;
    s->pointLocation_ = pointLocation;
    s->pointAngle_ = pointAngle;
    s->pointSize_ = pointSize;
    return s;
}

// Works from the size alone; the origin is left out because openPath has already moved to it. Room
// is taken only when the tip points away from the body. For a 100 × 50 box with a 20 × 10 point at
// location 90 and angle 90, the body is (0, 10, 100, 40).
Rect KXSpeechBubbleShape::subtractPointFromRect(const Rect& rect) const {
    double x = 0, y = 0, w = rect.width(), h = rect.height();
    const double loc = pointLocation_, ang = pointAngle_;
    // Each rule is checked on its own (a location of 315 belongs to the left
    // side and to the bottom).
    if (((loc >= 0 && loc < 45) || (loc >= 315 && loc < 360)) &&
        ((ang >= 270 && ang < 360) || (ang >= 0 && ang < 90))) {
        x += pointSize_.width;
        w -= pointSize_.width;
    }
    if ((loc >= 45 && loc < 135) && (ang >= 0 && ang < 180)) {
        y += pointSize_.height;
        h -= pointSize_.height;
    }
    if ((loc >= 135 && loc < 225) && (ang >= 90 && ang < 270)) w -= pointSize_.width;
    if ((loc >= 225 && loc <= 315) && (ang >= 180 && ang < 360)) h -= pointSize_.height;
    return Rect(shapeRound(x), shapeRound(y), shapeRound(w), shapeRound(h));
}

// Without reset the edge continues from the path's current point, so the path must already have
// one. The light source assigns the top-left corner between this edge and addLeftEdge as in the
// rounded rectangle.
void KXSpeechBubbleShape::addTopEdge(gfx::Size size, int lightSource, gfx::Path& path, bool reset) const {
    const double w = size.width, r = resolveRadius(radius_, size.height);
    if (isLitFromTopLeft(lightSource)) {
        if (reset) path.moveTo(r, 0);
    } else {
        if (reset) path.moveTo(0, r);
        path.addArcToPoint(0, 0, r, 0, r);
    }
    if (pointLocation_ >= 45 && pointLocation_ <= 135) {
        // Maps 45 to 135 degrees onto the body's width: at width 100, location 45 gives 0, 90
        // gives 50 and 135 gives 100.
        const double x = w * (pointLocation_ - 45) / 90;
        // Half the base, floored: a point 15 wide gets a base of 14.
        const double b = flr(pointSize_.width * 0.5);
        path.lineTo(x - b, 0);
        const bool up = pointAngle_ >= 0 && pointAngle_ < 180;
        // An outward tip has a negative y, above the body. subtractPointFromRect lowered the body
        // by the same height, so the tip touches the top of the box.
        path.lineTo(x, up ? -pointSize_.height : pointSize_.height);
        path.lineTo(x + b, 0);
    }
    path.addArcToPoint(w, 0, w, r, r);
}

void KXSpeechBubbleShape::addRightEdge(gfx::Size size, int, gfx::Path& path, bool reset) const {
    const double w = size.width, h = size.height, r = resolveRadius(radius_, h);
    if (reset) path.moveTo(w, r);
    path.addArcToPoint(w, h, w - r, h, r);
}

void KXSpeechBubbleShape::addBottomEdge(gfx::Size size, int, gfx::Path& path, bool reset) const {
    const double w = size.width, h = size.height, r = resolveRadius(radius_, h);
    if (reset) path.moveTo(w - r, h);
    if (pointLocation_ >= 225 && pointLocation_ <= 315) {
        path.lineTo(w - r, h);
        // Runs right to left to match the path's direction: at width 100, location 225 gives 100,
        // 270 gives 50 and 315 gives 0. That is also why the right end of the base, x + b, is
        // added before the left one.
        const double x = w - w * (pointLocation_ - 225) / 90;
        const double b = flr(pointSize_.width * 0.5);
        path.lineTo(x + b, h);
        const bool up = pointAngle_ >= 0 && pointAngle_ < 180;
        // The sense is reversed from the top side: angles from 0 to below 180 turn the tip into
        // the body, the others push it out below.
        path.lineTo(x, up ? h - pointSize_.height : h + pointSize_.height);
        path.lineTo(x - b, h);
        path.lineTo(r, h);
    }
    path.addArcToPoint(0, h, 0, h - r, r);
}

void KXSpeechBubbleShape::addLeftEdge(gfx::Size size, int lightSource, gfx::Path& path, bool reset) const {
    const double h = size.height, r = resolveRadius(radius_, h);
    if (reset) path.moveTo(0, h - r);
    if (isLitFromTopLeft(lightSource))
        path.addArcToPoint(0, 0, r, 0, r);
    else
        path.lineTo(0, r);
}

void KXSpeechBubbleShape::addToPath(gfx::Size size, gfx::Path& path) const {
    // Light source 0 counts as lit from above-left, so the top starts at (r, 0) and the left edge
    // ends with the corner arc back to that point. A reset on a later edge would split the outline
    // into several subpaths, of which closePath would close only the last.
    addTopEdge(size, 0, path, true);
    addRightEdge(size, 0, path, false);
    addBottomEdge(size, 0, path, false);
    addLeftEdge(size, 0, path, false);
}

void KXSpeechBubbleShape::drawPath(Context& ctx, const gfx::Path& path, const Rect& rect) {
    ctx.addPath(path.transformed(gfx::AffineTransform::translation(rect.x(), rect.y())));
}

void KXSpeechBubbleShape::addBodyToPath(Context& ctx, const Rect& rect, bool inverse) const {
    openPath(ctx, rect);
    const Rect body = subtractPointFromRect(rect);
    gfx::Path path;
    // Measured from the body rather than the whole box, and moved together with it by drawPath. It
    // goes in before the outline so that the outline is the subpath left for closePath.
    if (inverse) path.addRect(Rect(-5, -5, shapeRound(body.width() + 10), shapeRound(body.height() + 10)));
    addToPath(body.size, path);
    drawPath(ctx, path, body);
    closePath(ctx, rect);
}

void KXSpeechBubbleShape::addToPath(Context& ctx, const Rect& rect) const { addBodyToPath(ctx, rect, false); }

void KXSpeechBubbleShape::addInverseToPath(Context& ctx, const Rect& rect) const { addBodyToPath(ctx, rect, true); }

// The body's origin is relative to the box, so the caller must have called openPath for the same
// rectangle first. The local path starts empty, which is why the edge is asked to begin with its
// own move.
void KXSpeechBubbleShape::addEdgeToPath(Context& ctx, const Rect& rect, int lightSource, EdgeAdder edge) const {
    const Rect body = subtractPointFromRect(rect);
    gfx::Path path;
    (this->*edge)(body.size, lightSource, path, true);
    drawPath(ctx, path, body);
}

void KXSpeechBubbleShape::addTopEdgeToPath(Context& ctx, const Rect& rect, int lightSource) const {
    addEdgeToPath(ctx, rect, lightSource, &KXSpeechBubbleShape::addTopEdge);
}

void KXSpeechBubbleShape::addRightEdgeToPath(Context& ctx, const Rect& rect, int lightSource) const {
    addEdgeToPath(ctx, rect, lightSource, &KXSpeechBubbleShape::addRightEdge);
}

void KXSpeechBubbleShape::addBottomEdgeToPath(Context& ctx, const Rect& rect, int lightSource) const {
    addEdgeToPath(ctx, rect, lightSource, &KXSpeechBubbleShape::addBottomEdge);
}

void KXSpeechBubbleShape::addLeftEdgeToPath(Context& ctx, const Rect& rect, int lightSource) const {
    addEdgeToPath(ctx, rect, lightSource, &KXSpeechBubbleShape::addLeftEdge);
}
