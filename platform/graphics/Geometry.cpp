/*
 * Computes overlaps, unions and whole-number bounds of rectangles, and builds, chains and inverts
 * affine transforms. The rectangle code first passes its input through standardized(), so a
 * negative width or height acts as the same area written with positive sizes. Nothing here keeps
 * state: each method returns a new value.
 */
#include "graphics/Geometry.h"

#include <algorithm>

namespace gfx {

bool Rect::intersects(const Rect& o) const {
    Rect a = standardized(), b = o.standardized();
    if (a.isEmpty() || b.isEmpty()) return false;
    // Strict comparisons: rectangles that only share an edge do not intersect, as with x 0 to 10
    // beside x 10 to 15.
    return a.minX() < b.maxX() && b.minX() < a.maxX() && a.minY() < b.maxY() && b.minY() < a.maxY();
}

Rect Rect::intersection(const Rect& o) const {
    // Without this return, rectangles lying apart would give negative sizes below.
    if (!intersects(o)) return {};
    Rect a = standardized(), b = o.standardized();
    double x0 = std::max(a.minX(), b.minX()), y0 = std::max(a.minY(), b.minY());
    double x1 = std::min(a.maxX(), b.maxX()), y1 = std::min(a.maxY(), b.maxY());
    return {x0, y0, x1 - x0, y1 - y0};
}

Rect Rect::united(const Rect& o) const {
    Rect a = standardized(), b = o.standardized();
    if (a.isEmpty()) return b;
    if (b.isEmpty()) return a;
    double x0 = std::min(a.minX(), b.minX()), y0 = std::min(a.minY(), b.minY());
    double x1 = std::max(a.maxX(), b.maxX()), y1 = std::max(a.maxY(), b.maxY());
    return {x0, y0, x1 - x0, y1 - y0};
}

Rect Rect::integral() const {
    Rect a = standardized();
    // Rounds the edges, not the size: x 0.6 with width 1 spans 0.6 to 1.6 and becomes 0 to 2.
    double x0 = std::floor(a.minX()), y0 = std::floor(a.minY());
    double x1 = std::ceil(a.maxX()), y1 = std::ceil(a.maxY());
    return {x0, y0, x1 - x0, y1 - y0};
}

AffineTransform AffineTransform::rotation(double radians) {
    double s = std::sin(radians), c = std::cos(radians);
    return {c, s, -s, c, 0, 0};
}

AffineTransform AffineTransform::concat(const AffineTransform& t) const {
    return {a * t.a + b * t.c,          a * t.b + b * t.d,          c * t.a + d * t.c,
            c * t.b + d * t.d,          tx * t.a + ty * t.c + t.tx, tx * t.b + ty * t.d + t.ty};
}

AffineTransform AffineTransform::inverted() const {
    double det = a * d - b * c;
    if (det == 0 || !std::isfinite(det)) return {};
    // The offset is undone through the inverse matrix too: scale 2 with tx 10 gives scale 0.5 with
    // tx -5.
    return {d / det, -b / det, -c / det, a / det, (c * ty - d * tx) / det, (b * tx - a * ty) / det};
}

Rect AffineTransform::applyToRect(const Rect& r) const {
    Rect s = r.standardized();
    // A rotation can make any corner the outermost, so all four are mapped.
    Point p[4] = {apply({s.minX(), s.minY()}), apply({s.maxX(), s.minY()}), apply({s.minX(), s.maxY()}),
                  apply({s.maxX(), s.maxY()})};
    double x0 = p[0].x, x1 = p[0].x, y0 = p[0].y, y1 = p[0].y;
    for (auto& q : p) {
        x0 = std::min(x0, q.x);
        x1 = std::max(x1, q.x);
        y0 = std::min(y0, q.y);
        y1 = std::max(y1, q.y);
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

}  // namespace gfx
