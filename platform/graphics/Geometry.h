// Points, sizes, rectangles, edge insets and affine transforms. Points are the
// unit of every coordinate; the origin is the top-left corner, y grows downwards.
#pragma once

#include <cmath>

namespace gfx {

struct Point {
    double x = 0;
    double y = 0;
    constexpr Point() = default;
    constexpr Point(double px, double py) : x(px), y(py) {}
    bool operator==(const Point& o) const { return x == o.x && y == o.y; }
    bool operator!=(const Point& o) const { return !(*this == o); }
    Point operator+(const Point& o) const { return {x + o.x, y + o.y}; }
    Point operator-(const Point& o) const { return {x - o.x, y - o.y}; }
};

struct Size {
    double width = 0;
    double height = 0;
    constexpr Size() = default;
    constexpr Size(double w, double h) : width(w), height(h) {}
    bool operator==(const Size& o) const { return width == o.width && height == o.height; }
    bool operator!=(const Size& o) const { return !(*this == o); }
    bool isEmpty() const { return width <= 0 || height <= 0; }
};

struct EdgeInsets {
    double top = 0;
    double left = 0;
    double bottom = 0;
    double right = 0;
    constexpr EdgeInsets() = default;
    constexpr EdgeInsets(double t, double l, double b, double r) : top(t), left(l), bottom(b), right(r) {}
    bool operator==(const EdgeInsets& o) const {
        return top == o.top && left == o.left && bottom == o.bottom && right == o.right;
    }
    bool operator!=(const EdgeInsets& o) const { return !(*this == o); }
};

struct Rect {
    Point origin;
    Size size;
    constexpr Rect() = default;
    constexpr Rect(double x, double y, double w, double h) : origin(x, y), size(w, h) {}
    constexpr Rect(Point o, Size s) : origin(o), size(s) {}

    double x() const { return origin.x; }
    double y() const { return origin.y; }
    double width() const { return size.width; }
    double height() const { return size.height; }
    double minX() const { return std::fmin(origin.x, origin.x + size.width); }
    double minY() const { return std::fmin(origin.y, origin.y + size.height); }
    double maxX() const { return std::fmax(origin.x, origin.x + size.width); }
    double maxY() const { return std::fmax(origin.y, origin.y + size.height); }
    double midX() const { return origin.x + size.width / 2; }
    double midY() const { return origin.y + size.height / 2; }
    bool isEmpty() const { return size.isEmpty(); }

    bool operator==(const Rect& o) const { return origin == o.origin && size == o.size; }
    bool operator!=(const Rect& o) const { return !(*this == o); }

    // The rectangle with non-negative width and height covering the same area.
    // A rectangle with no negative size is already standard and comes back
    // unchanged (recomputing max − min would round the size at large origins).
    Rect standardized() const {
        if (size.width >= 0 && size.height >= 0) return *this;
        return {minX(), minY(), maxX() - minX(), maxY() - minY()};
    }
    bool contains(Point p) const { return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY(); }
    bool intersects(const Rect& o) const;
    // The overlap of two rectangles; an empty rectangle at the origin when they do not overlap.
    Rect intersection(const Rect& o) const;
    // The smallest rectangle containing both (an empty one does not count).
    Rect united(const Rect& o) const;
    // Moved by dx, dy.
    Rect offsetBy(double dx, double dy) const { return {origin.x + dx, origin.y + dy, size.width, size.height}; }
    // Grown on every side by dx, dy (negative values shrink it).
    Rect insetBy(double dx, double dy) const {
        return {origin.x + dx, origin.y + dy, size.width - 2 * dx, size.height - 2 * dy};
    }
    // Moved in by edge insets (negative insets grow it).
    Rect inset(const EdgeInsets& e) const {
        return {origin.x + e.left, origin.y + e.top, size.width - (e.left + e.right), size.height - (e.top + e.bottom)};
    }
    // The smallest rectangle of whole numbers that contains this one.
    Rect integral() const;
};

// A 2-D affine transform: x' = a·x + c·y + tx, y' = b·x + d·y + ty.
struct AffineTransform {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    static AffineTransform identity() { return {}; }
    static AffineTransform translation(double x, double y) { return {1, 0, 0, 1, x, y}; }
    static AffineTransform scaling(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
    static AffineTransform rotation(double radians);

    bool isIdentity() const { return a == 1 && b == 0 && c == 0 && d == 1 && tx == 0 && ty == 0; }
    bool operator==(const AffineTransform& o) const {
        return a == o.a && b == o.b && c == o.c && d == o.d && tx == o.tx && ty == o.ty;
    }
    // `this` applied first, then `then`.
    AffineTransform concat(const AffineTransform& then) const;
    // Transforms applied before this one (as the drawing context's translate/scale/rotate do).
    AffineTransform translated(double x, double y) const { return translation(x, y).concat(*this); }
    AffineTransform scaled(double sx, double sy) const { return scaling(sx, sy).concat(*this); }
    AffineTransform rotated(double radians) const { return rotation(radians).concat(*this); }
    // The inverse, or identity when the transform cannot be inverted.
    AffineTransform inverted() const;

    Point apply(Point p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    Size applyToSize(Size s) const { return {a * s.width + c * s.height, b * s.width + d * s.height}; }
    // The bounding box of the transformed rectangle.
    Rect applyToRect(const Rect& r) const;
};

// Rounds to the nearest whole number, halves away from zero (the rounding the screens use).
inline double roundHalfAway(double v) { return std::round(v); }

}  // namespace gfx
