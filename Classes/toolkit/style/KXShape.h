// Shapes: the outlines that the fills, borders, shadows and image clips of a
// style chain follow.
//
// A shape adds its whole outline to the drawing context's current path
// (addToPath), the area just outside it (addInverseToPath, for inner shadows:
// an even-odd fill of that path covers only the outside), each of its four
// edges as an open path (for borders that colour each side differently), and
// says how much of a box it keeps free of content (insetsForSize: the arrow
// points).
//
// Coordinates: openPath saves the graphics state, moves the origin to the
// rectangle's top-left corner and begins a new path, so every shape works in
// (0, 0) … (w, h). closePath closes the current subpath and restores the
// state; the path stays in the context (a path is not part of the saved
// state), ready to be filled, stroked or clipped to.
//
// The edge operations do not bracket themselves: a border style calls
// openPath first, adds one edge, strokes it and restores the state itself.
//
// A light source is an angle in degrees. It only decides which edge draws a
// shared corner: "light from above-left" means 0 ≤ angle ≤ 90 with the angle
// compared as an unsigned number (a negative angle counts as outside).
//
// Radius −1 means round ends: where a radius r is used, the shape uses
// round(h × 0.5) of the rectangle being drawn instead (halves away from zero).
//
// Shapes are shared through std::shared_ptr (a style holds its shape); a shape
// is not changed once a style sheet has handed it out. Main thread only.
#pragma once

#include <memory>

#include "graphics/Geometry.h"
#include "graphics/Path.h"

namespace gfx {
class Context;
}

class KXShape;
using KXShapePtr = std::shared_ptr<KXShape>;

class KXShape {
public:
    KXShape() = default;
    virtual ~KXShape();
    KXShape(const KXShape&) = delete;
    KXShape& operator=(const KXShape&) = delete;

    // Saves the graphics state, moves the origin to the rectangle's top-left
    // corner and begins a new path.
    void openPath(gfx::Context& ctx, const gfx::Rect& rect) const;
    // Closes the current subpath and restores the graphics state.
    void closePath(gfx::Context& ctx, const gfx::Rect& rect) const;

    // How much of a box of `size` the shape keeps free of content: zero here.
    virtual gfx::EdgeInsets insetsForSize(gfx::Size size) const;

    // One edge as an open path in the coordinates set by openPath (nothing in
    // the base class).
    virtual void addTopEdgeToPath(gfx::Context& ctx, const gfx::Rect& rect, int lightSource) const;
    virtual void addRightEdgeToPath(gfx::Context& ctx, const gfx::Rect& rect, int lightSource) const;
    virtual void addBottomEdgeToPath(gfx::Context& ctx, const gfx::Rect& rect, int lightSource) const;
    virtual void addLeftEdgeToPath(gfx::Context& ctx, const gfx::Rect& rect, int lightSource) const;

    // The whole closed outline, bracketed by openPath and closePath (nothing in
    // the base class).
    virtual void addToPath(gfx::Context& ctx, const gfx::Rect& rect) const;
    // The rectangle (−5, −5, round(w + 10), round(h + 10)) and the outline as
    // two closed subpaths of one path, bracketed by openPath and closePath
    // (nothing in the base class).
    virtual void addInverseToPath(gfx::Context& ctx, const gfx::Rect& rect) const;

    // ---- helpers shared by the shapes ----
    // r, or round(h × 0.5) when r is −1.
    static double resolveRadius(double r, double height);
    // Whether the light comes from above-left (0 ≤ angle ≤ 90, unsigned).
    static bool isLitFromTopLeft(int lightSource) { return static_cast<unsigned>(lightSource) <= 90u; }
};

// A shape drawn as one closed outline: the whole path and the inverse path
// both come from addOutline, in the coordinates set by openPath.
class KXOutlineShape : public KXShape {
public:
    void addToPath(gfx::Context& ctx, const gfx::Rect& rect) const override;
    void addInverseToPath(gfx::Context& ctx, const gfx::Rect& rect) const override;

protected:
    virtual void addOutline(gfx::Context& ctx, const gfx::Rect& rect) const = 0;
};

// The plain rectangle; used where no other shape is set.
class KXRectangleShape : public KXShape {
public:
    // One shared instance, made on first use and kept for the life of the process.
    static const std::shared_ptr<KXRectangleShape>& shape();

    // The outline (0, 0, round(w), round(h)).
    void addToPath(gfx::Context& ctx, const gfx::Rect& rect) const override;
    // The outer rectangle and (0, 0, w, h).
    void addInverseToPath(gfx::Context& ctx, const gfx::Rect& rect) const override;
    // top (0,0)→(w,0); right (w,0)→(w,h); bottom (w,h)→(0,h); left (0,h)→(0,0).
    void addTopEdgeToPath(gfx::Context& ctx, const gfx::Rect& rect, int lightSource) const override;
    void addRightEdgeToPath(gfx::Context& ctx, const gfx::Rect& rect, int lightSource) const override;
    void addBottomEdgeToPath(gfx::Context& ctx, const gfx::Rect& rect, int lightSource) const override;
    void addLeftEdgeToPath(gfx::Context& ctx, const gfx::Rect& rect, int lightSource) const override;
};

// A rectangle with one radius per corner (−1: round ends). The top-left corner
// belongs to the top edge when the light comes from above-left, to the left
// edge otherwise.
class KXRoundedRectangleShape : public KXOutlineShape {
public:
    static std::shared_ptr<KXRoundedRectangleShape> shapeWithRadius(double radius);
    static std::shared_ptr<KXRoundedRectangleShape> shapeWithTopLeft(double topLeft, double topRight,
                                                                      double bottomRight, double bottomLeft);

    void addTopEdgeToPath(gfx::Context& ctx, const gfx::Rect& rect, int lightSource) const override;
    void addRightEdgeToPath(gfx::Context& ctx, const gfx::Rect& rect, int lightSource) const override;
    void addBottomEdgeToPath(gfx::Context& ctx, const gfx::Rect& rect, int lightSource) const override;
    void addLeftEdgeToPath(gfx::Context& ctx, const gfx::Rect& rect, int lightSource) const override;

    double topLeftRadius() const { return topLeft_; }
    void setTopLeftRadius(double r) { topLeft_ = r; }
    double topRightRadius() const { return topRight_; }
    void setTopRightRadius(double r) { topRight_ = r; }
    double bottomRightRadius() const { return bottomRight_; }
    void setBottomRightRadius(double r) { bottomRight_ = r; }
    double bottomLeftRadius() const { return bottomLeft_; }
    void setBottomLeftRadius(double r) { bottomLeft_ = r; }

private:
    void addOutline(gfx::Context& ctx, const gfx::Rect& rect) const override;
    double topLeft_ = 0, topRight_ = 0, bottomRight_ = 0, bottomLeft_ = 0;
};

// A rounded box whose right end is a point (a forward button). The point is
// floor(h / 2.8) wide; insetsForSize keeps room on the right free of content.
// It has no inverse path (an inner shadow on it draws nothing).
class KXRoundedRightArrowShape : public KXShape {
public:
    static std::shared_ptr<KXRoundedRightArrowShape> shapeWithRadius(double radius);

    void addToPath(gfx::Context& ctx, const gfx::Rect& rect) const override;
    void addTopEdgeToPath(gfx::Context& ctx, const gfx::Rect& rect, int lightSource) const override;
    void addRightEdgeToPath(gfx::Context& ctx, const gfx::Rect& rect, int lightSource) const override;
    void addBottomEdgeToPath(gfx::Context& ctx, const gfx::Rect& rect, int lightSource) const override;
    void addLeftEdgeToPath(gfx::Context& ctx, const gfx::Rect& rect, int lightSource) const override;
    // Right inset floor(radius), or floor(round(h / 3 × 0.5)) for radius −1.
    gfx::EdgeInsets insetsForSize(gfx::Size size) const override;

    double radius() const { return radius_; }
    void setRadius(double r) { radius_ = r; }

private:
    double radius_ = 0;
};

// The mirror image of the right arrow: the point on the left (a back button).
class KXRoundedLeftArrowShape : public KXOutlineShape {
public:
    static std::shared_ptr<KXRoundedLeftArrowShape> shapeWithRadius(double radius);

    void addTopEdgeToPath(gfx::Context& ctx, const gfx::Rect& rect, int lightSource) const override;
    void addRightEdgeToPath(gfx::Context& ctx, const gfx::Rect& rect, int lightSource) const override;
    void addBottomEdgeToPath(gfx::Context& ctx, const gfx::Rect& rect, int lightSource) const override;
    void addLeftEdgeToPath(gfx::Context& ctx, const gfx::Rect& rect, int lightSource) const override;
    // Left inset floor(radius), or floor(round(h / 3 × 0.5)) for radius −1.
    gfx::EdgeInsets insetsForSize(gfx::Size size) const override;

    double radius() const { return radius_; }
    void setRadius(double r) { radius_ = r; }

private:
    void addOutline(gfx::Context& ctx, const gfx::Rect& rect) const override;
    double radius_ = 0;
};

// A rounded box with a pointed tip on its top or bottom side (no style of the
// program uses it at present). The point location runs around the box in
// degrees: 0-45 and 315-360 the left side, 45-135 the top (left to right),
// 135-225 the right side, 225-315 the bottom (right to left); only points on
// the top and bottom are drawn. The point angle gives the tip's direction
// (0 ≤ angle < 180: outwards above, otherwise below); pointSize is the base
// width and the height of the point.
class KXSpeechBubbleShape : public KXShape {
public:
    static std::shared_ptr<KXSpeechBubbleShape> shapeWithRadius(double radius, double pointLocation,
                                                                 double pointAngle, gfx::Size pointSize);

    // The body rectangle (the box less the point's room), relative to the
    // rectangle's corner, every value rounded.
    gfx::Rect subtractPointFromRect(const gfx::Rect& rect) const;
    // The edges of a body of `size` into `path`; `reset` starts the edge with
    // its own move (the outline resets only on the top edge).
    void addTopEdge(gfx::Size size, int lightSource, gfx::Path& path, bool reset) const;
    void addRightEdge(gfx::Size size, int lightSource, gfx::Path& path, bool reset) const;
    void addBottomEdge(gfx::Size size, int lightSource, gfx::Path& path, bool reset) const;
    void addLeftEdge(gfx::Size size, int lightSource, gfx::Path& path, bool reset) const;
    // The four edges in order (light source 0), only the top resetting.
    void addToPath(gfx::Size size, gfx::Path& path) const;
    // Adds `path` to the context moved by the rectangle's origin.
    static void drawPath(gfx::Context& ctx, const gfx::Path& path, const gfx::Rect& rect);

    void addToPath(gfx::Context& ctx, const gfx::Rect& rect) const override;
    void addInverseToPath(gfx::Context& ctx, const gfx::Rect& rect) const override;
    void addTopEdgeToPath(gfx::Context& ctx, const gfx::Rect& rect, int lightSource) const override;
    void addRightEdgeToPath(gfx::Context& ctx, const gfx::Rect& rect, int lightSource) const override;
    void addBottomEdgeToPath(gfx::Context& ctx, const gfx::Rect& rect, int lightSource) const override;
    void addLeftEdgeToPath(gfx::Context& ctx, const gfx::Rect& rect, int lightSource) const override;

    double radius() const { return radius_; }
    void setRadius(double r) { radius_ = r; }
    double pointLocation() const { return pointLocation_; }
    void setPointLocation(double degrees) { pointLocation_ = degrees; }
    double pointAngle() const { return pointAngle_; }
    void setPointAngle(double degrees) { pointAngle_ = degrees; }
    gfx::Size pointSize() const { return pointSize_; }
    void setPointSize(gfx::Size size) { pointSize_ = size; }

private:
    double radius_ = 0;
    double pointLocation_ = 0;
    double pointAngle_ = 0;
    gfx::Size pointSize_;

    using EdgeAdder = void (KXSpeechBubbleShape::*)(gfx::Size, int, gfx::Path&, bool) const;
    // One edge of the body, as an open path starting with its own move.
    void addEdgeToPath(gfx::Context& ctx, const gfx::Rect& rect, int lightSource, EdgeAdder edge) const;
    // The whole body (after the outer rectangle for the inverse), bracketed by
    // openPath and closePath.
    void addBodyToPath(gfx::Context& ctx, const gfx::Rect& rect, bool inverse) const;
};
