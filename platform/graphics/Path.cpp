/*
 * Builds outlines as a flat list of moves, lines, cubic curves and closes. Rectangles, arcs,
 * ellipses and added paths all go through moveTo, lineTo, curveTo and close, which append the
 * elements and keep the current point and subpath start in step with them. A line or curve without
 * a current point starts a subpath itself, so a list that is not empty begins with a move. The
 * helpers in detail only compute geometry and leave the path alone.
 */
#include "graphics/Path.h"

#include <algorithm>
#include <cmath>

namespace gfx {

namespace detail {

// Fits a circle of the given radius into the corner at p1. For (0,0), (10,0), (10,10) and radius
// 2, half is 45 degrees and dist is 2, so the tangent points are (8,0) and (10,2), the centre is
// (8,2) and the angles grow from -pi/2 to 0. Without a usable corner the result is a plain line to
// p1.
TangentArc tangentArc(Point p0, Point p1, Point p2, double radius) {
    TangentArc t;
    t.lineTo = p1;
    double v1x = p0.x - p1.x, v1y = p0.y - p1.y;
    double v2x = p2.x - p1.x, v2y = p2.y - p1.y;
    double l1 = std::hypot(v1x, v1y), l2 = std::hypot(v2x, v2y);
    if (radius <= 0 || l1 < 1e-12 || l2 < 1e-12) return t;
    v1x /= l1, v1y /= l1, v2x /= l2, v2y /= l2;
    double cosTheta = std::clamp(v1x * v2x + v1y * v2y, -1.0, 1.0);
    double cross = v1x * v2y - v1y * v2x;
    // Legs that run straight on or fold back have no corner to round; for a fold, tan(half) would
    // be zero and dist would divide by it.
    if (std::fabs(cross) < 1e-12) return t;  // collinear
    double half = std::acos(cosTheta) / 2;   // half the angle between the two legs
    double dist = radius / std::tan(half);   // from the corner to each tangent point
    Point t1(p1.x + v1x * dist, p1.y + v1y * dist);
    Point t2(p1.x + v2x * dist, p1.y + v2y * dist);
    double bx = v1x + v2x, by = v1y + v2y;
    double bl = std::hypot(bx, by);
    if (bl < 1e-12) return t;
    double cd = radius / std::sin(half);
    t.center = Point(p1.x + bx / bl * cd, p1.y + by / bl * cd);
    t.arc = true;
    t.lineTo = t1;
    t.radius = radius;
    t.startAngle = std::atan2(t1.y - t.center.y, t1.x - t.center.x);
    t.endAngle = std::atan2(t2.y - t.center.y, t2.x - t.center.x);
    // Travelling p0 → p1 → p2 turns towards growing angles when the turn is positive.
    double turn = (p1.x - p0.x) * (p2.y - p1.y) - (p1.y - p0.y) * (p2.x - p1.x);
    t.increasing = turn > 0;
    return t;
}

double effectiveCornerRadius(const Rect& r, double radius) {
    Rect s = r.standardized();
    // The later limit still applies to the rounded value: a 100x25 rectangle gets round(12.5) = 13
    // here and ends with 12.5.
    if (radius == -1) radius = std::round(s.height() * 0.5);
    if (radius < 0) radius = 0;
    return std::min({radius, s.width() / 2, s.height() / 2});
}

}  // namespace detail

void Path::append(const Element& e) { elements_.push_back(e); }

void Path::moveTo(double x, double y) {
    append({Op::Move, {Point(x, y), {}, {}}});
    current_ = subpathStart_ = Point(x, y);
    hasCurrent_ = true;
}

void Path::lineTo(double x, double y) {
    if (!hasCurrent_) return moveTo(x, y);
    append({Op::Line, {Point(x, y), {}, {}}});
    current_ = Point(x, y);
}

void Path::curveTo(double c1x, double c1y, double c2x, double c2y, double x, double y) {
    if (!hasCurrent_) moveTo(c1x, c1y);
    append({Op::Curve, {Point(c1x, c1y), Point(c2x, c2y), Point(x, y)}});
    current_ = Point(x, y);
}

void Path::quadCurveTo(double cx, double cy, double x, double y) {
    if (!hasCurrent_) moveTo(cx, cy);
    Point p0 = current_;
    // The same curve written as a cubic: from (0,0) with control (3,3) to (6,0), the two controls
    // become (2,2) and (4,2).
    curveTo(p0.x + 2.0 / 3 * (cx - p0.x), p0.y + 2.0 / 3 * (cy - p0.y), x + 2.0 / 3 * (cx - x),
            y + 2.0 / 3 * (cy - y), x, y);
}

void Path::addArc(double cx, double cy, double r, double a0, double a1, bool clockwise) {
    // Written as a negation so that a NaN radius also ends up here, along with zero and negative
    // ones.
    if (!(r > 0)) {
        lineTo(cx, cy);
        return;
    }
    const double twoPi = 2 * M_PI;
    if (clockwise) {
        // Brings the end angle to within one turn after the start. fmod keeps the sign of the
        // negative difference, so from 0 to -pi/2 becomes 0 to 3*pi/2, and a difference of exactly
        // -2*pi becomes a full circle.
        if (a1 < a0) a1 = a0 + std::fmod(a1 - a0, twoPi) + twoPi;
        if (a1 - a0 > twoPi) a1 = a0 + twoPi;
    } else {
        if (a1 > a0) a1 = a0 - twoPi + std::fmod(a1 - a0, twoPi);
        if (a0 - a1 > twoPi) a1 = a0 - twoPi;
    }
    Point start(cx + r * std::cos(a0), cy + r * std::sin(a0));
    if (hasCurrent_)
        lineTo(start.x, start.y);
    else
        moveTo(start.x, start.y);
    double sweep = a1 - a0;
    // One curve spans at most a quarter turn, so a full circle takes four. The 1e-9 stops rounding
    // error from adding a fifth, and a zero sweep still gets one segment, which avoids dividing by
    // zero.
    int segments = std::max(1, int(std::ceil(std::fabs(sweep) / (M_PI / 2) - 1e-9)));
    double step = sweep / segments;
    // Length of the control handles for a unit circle, about 0.5523 for a quarter turn. It takes
    // the sign of step, so the handles also point along the travel when angles shrink.
    double k = 4.0 / 3.0 * std::tan(step / 4);
    double a = a0;
    for (int i = 0; i < segments; ++i) {
        double b = a + step;
        double ca = std::cos(a), sa = std::sin(a), cb = std::cos(b), sb = std::sin(b);
        curveTo(cx + r * (ca - k * sa), cy + r * (sa + k * ca), cx + r * (cb + k * sb), cy + r * (sb - k * cb),
                cx + r * cb, cy + r * sb);
        a = b;
    }
}

void Path::addArcToPoint(double x1, double y1, double x2, double y2, double radius) {
    if (!hasCurrent_) moveTo(x1, y1);
    detail::TangentArc t = detail::tangentArc(current_, Point(x1, y1), Point(x2, y2), radius);
    lineTo(t.lineTo.x, t.lineTo.y);
    if (t.arc) addArc(t.center.x, t.center.y, t.radius, t.startAngle, t.endAngle, t.increasing);
}

void Path::addRect(const Rect& r) {
    moveTo(r.x(), r.y());
    lineTo(r.x() + r.width(), r.y());
    lineTo(r.x() + r.width(), r.y() + r.height());
    lineTo(r.x(), r.y() + r.height());
    close();
}

void Path::addRoundedRect(const Rect& rect, double radius) {
    Rect r = rect.standardized();
    double rad = detail::effectiveCornerRadius(r, radius);
    if (rad <= 0) return addRect(r);
    double x0 = r.minX(), y0 = r.minY(), x1 = r.maxX(), y1 = r.maxY();
    moveTo(x0 + rad, y0);
    // Each addArc first draws a line to its own start, and these lines form the straight sides.
    addArc(x1 - rad, y0 + rad, rad, -M_PI / 2, 0, true);
    addArc(x1 - rad, y1 - rad, rad, 0, M_PI / 2, true);
    addArc(x0 + rad, y1 - rad, rad, M_PI / 2, M_PI, true);
    addArc(x0 + rad, y0 + rad, rad, M_PI, 3 * M_PI / 2, true);
    close();
}

void Path::addEllipse(const Rect& rect) {
    Rect r = rect.standardized();
    if (r.isEmpty()) return;
    Path unit;
    unit.addArc(0, 0, 1, 0, 2 * M_PI, true);
    unit.close();
    // The scaling has to act before the move, or the centre would be scaled too.
    AffineTransform t = AffineTransform::scaling(r.width() / 2, r.height() / 2)
                            .concat(AffineTransform::translation(r.midX(), r.midY()));
    addPath(unit, t);
}

void Path::addPath(const Path& other) { addPath(other, AffineTransform::identity()); }

void Path::addPath(const Path& other, const AffineTransform& t) {
    for (const Element& e : other.elements_) {
        switch (e.op) {
            case Op::Move: {
                Point p = t.apply(e.p[0]);
                moveTo(p.x, p.y);
                break;
            }
            case Op::Line: {
                Point p = t.apply(e.p[0]);
                lineTo(p.x, p.y);
                break;
            }
            case Op::Curve: {
                Point a = t.apply(e.p[0]), b = t.apply(e.p[1]), c = t.apply(e.p[2]);
                curveTo(a.x, a.y, b.x, b.y, c.x, c.y);
                break;
            }
            case Op::Close: close(); break;
        }
    }
}

// The current point stays valid after closing, so a following lineTo continues from the subpath
// start without a new move.
void Path::close() {
    if (!hasCurrent_) return;
    append({Op::Close, {}});
    current_ = subpathStart_;
}

Rect Path::boundingBox() const {
    bool any = false;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    for (const Element& e : elements_) {
        int n = e.op == Op::Curve ? 3 : (e.op == Op::Close ? 0 : 1);
        for (int i = 0; i < n; ++i) {
            const Point& p = e.p[i];
            // The first point seeds the box; starting from the zeros above would wrongly pull the
            // origin in.
            if (!any) {
                x0 = x1 = p.x, y0 = y1 = p.y, any = true;
            } else {
                x0 = std::min(x0, p.x), x1 = std::max(x1, p.x), y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
            }
        }
    }
    return any ? Rect(x0, y0, x1 - x0, y1 - y0) : Rect();
}

Path Path::transformed(const AffineTransform& t) const {
    Path p;
    p.addPath(*this, t);
    return p;
}

void Path::clear() {
    elements_.clear();
    hasCurrent_ = false;
    current_ = subpathStart_ = Point();
}

}  // namespace gfx
