// A path kept as a list of elements (arcs become cubic curves), built away
// from any context and added to one later, possibly moved or transformed.
#pragma once

#include <vector>

#include "graphics/Geometry.h"

namespace gfx {

class Path {
public:
    enum class Op { Move, Line, Curve, Close };
    struct Element {
        Op op;
        Point p[3];  // Move/Line: p[0]; Curve: control 1, control 2, end
    };

    void moveTo(double x, double y);
    void lineTo(double x, double y);
    void curveTo(double c1x, double c1y, double c2x, double c2y, double x, double y);
    void quadCurveTo(double cx, double cy, double x, double y);
    // Angles in radians; `clockwise`: the angle grows from start to end
    // (clockwise on screen while y points down).
    void addArc(double cx, double cy, double radius, double startAngle, double endAngle, bool clockwise);
    // The tangent arc, as the drawing context's arcToPoint.
    void addArcToPoint(double x1, double y1, double x2, double y2, double radius);
    void addRect(const Rect& r);
    // Radius -1 means half the height.
    void addRoundedRect(const Rect& r, double radius);
    void addEllipse(const Rect& r);
    void addPath(const Path& other);
    void addPath(const Path& other, const AffineTransform& t);
    void close();

    bool isEmpty() const { return elements_.empty(); }
    bool hasCurrentPoint() const { return hasCurrent_; }
    Point currentPoint() const { return current_; }
    const std::vector<Element>& elements() const { return elements_; }
    // The box of every point, control points included.
    Rect boundingBox() const;
    Path transformed(const AffineTransform& t) const;
    void clear();

private:
    void append(const Element& e);
    std::vector<Element> elements_;
    Point current_;
    Point subpathStart_;
    bool hasCurrent_ = false;
};

namespace detail {
// The geometry of a tangent arc (shared by Path and Context).
struct TangentArc {
    bool arc = false;     // false: a line to `lineTo` only
    Point lineTo;         // where the straight part ends (the first tangent point)
    Point center;
    double radius = 0;
    double startAngle = 0, endAngle = 0;
    bool increasing = true;  // angles grow from start to end
};
TangentArc tangentArc(Point p0, Point p1, Point p2, double radius);
// The corner radius used for a rectangle: -1 → round(h / 2); never more than half a side.
double effectiveCornerRadius(const Rect& r, double radius);
}  // namespace detail

}  // namespace gfx
