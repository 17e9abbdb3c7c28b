// The drawing context, on Cairo. User space is in points with the origin at the
// top left and y growing downwards; the device scale turns points into pixels.
//
// Painting follows the platform's model: one current path that fill, stroke and
// clip consume; separate fill and stroke colours; a shadow that, while set,
// falls behind every drawing operation (or behind a whole transparency layer);
// save/restore of everything, clipping and masks included.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "graphics/Color.h"
#include "graphics/Geometry.h"
#include "graphics/Image.h"
#include "graphics/Path.h"

typedef struct _cairo cairo_t;

namespace gfx {

enum class FillRule { NonZero, EvenOdd };
enum class LineCap { Butt = 0, Round = 1, Square = 2 };
enum class LineJoin { Miter = 0, Round = 1, Bevel = 2 };

// Compositing modes with the platform's numbering (0 normal … 27 plus-lighter).
enum class BlendMode : int {
    Normal = 0, Multiply, Screen, Overlay, Darken, Lighten, ColorDodge, ColorBurn, SoftLight, HardLight,
    Difference, Exclusion, Hue, Saturation, Color, Luminosity,
    Clear, Copy, SourceIn, SourceOut, SourceAtop, DestinationOver, DestinationIn, DestinationOut,
    DestinationAtop, XOR, PlusDarker, PlusLighter,
};
// A blend mode from its number; unknown numbers are Normal.
BlendMode blendModeFromInt(int mode);

// Colour stops along 0..1.
class Gradient {
public:
    struct Stop {
        double location;
        Color color;
    };
    Gradient() = default;
    // Colours at the given locations, or spread evenly from 0 to 1 when
    // `locations` is empty (a single colour sits at 0 and 1).
    explicit Gradient(const std::vector<Color>& colors, const std::vector<double>& locations = {});
    void addStop(double location, Color color) { stops_.push_back({location, color}); }
    const std::vector<Stop>& stops() const { return stops_; }
    bool empty() const { return stops_.empty(); }

private:
    std::vector<Stop> stops_;
};

// Whether a gradient paints before its start and after its end.
enum GradientExtend : unsigned { ExtendNone = 0, ExtendBefore = 1, ExtendAfter = 2, ExtendBoth = 3 };

struct Shadow {
    Size offset;       // points, in the context's base space (y down), unaffected by transforms
    double blur = 0;   // blur radius in points
    Color color = Color(0, 0, 0, 1.0 / 3);
};

// Context::movePixels on rows of 32-bit pixels held elsewhere (`data`,
// `stride` bytes a row, `pixelWidth` × `pixelHeight`): a host's copy of a
// picture follows the same move as the picture did.
void movePixelRows(uint8_t* data, size_t stride, int pixelWidth, int pixelHeight, int x, int y, int width, int height,
                   int dx, int dy);

class Context {
public:
    // An off-screen ARGB32 bitmap of pixelWidth × pixelHeight pixels, cleared to
    // transparent, with `scale` pixels per point. Not `cleared`, its pixels
    // are whatever the memory held: for a caller that draws over every one.
    static Context bitmap(int pixelWidth, int pixelHeight, double scale = 1.0, bool cleared = true);
    // A bitmap for a size in points: ceil(points × scale) pixels.
    static Context bitmap(Size points, double scale = 1.0, bool cleared = true);
    // Draws through a Cairo context that the caller owns (the window's), whose
    // surface has `scale` pixels per user unit.
    static Context wrap(cairo_t* cr, double scale = 1.0);

    Context();  // an invalid context; every call does nothing
    ~Context();
    Context(Context&&) noexcept;
    Context& operator=(Context&&) noexcept;
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    bool valid() const noexcept;
    // The underlying Cairo context, for the platform's own UI layer.
    cairo_t* cairo() const noexcept;
    double scale() const noexcept;
    // The bitmap's size in points (zero for wrapped contexts).
    Size size() const noexcept;
    // A copy of the bitmap's pixels (bitmap contexts only; call with every
    // layer and mask closed).
    Image makeImage() const;
    // The bitmap's pixels as an image without a copy (bitmap contexts only,
    // as makeImage); the context is spent: it is no longer valid afterwards.
    Image takeImage();
    // The bitmap's own pixels, read in place (premultiplied ARGB32 rows, Cairo's
    // layout) after pending drawing is flushed: no copy. Null data for a
    // context that is not a bitmap. Valid until the next drawing call.
    struct Pixels {
        const uint8_t* data = nullptr;
        int stride = 0;
        int width = 0;
        int height = 0;
    };
    Pixels pixels() const;
    // Moves the bitmap's pixels inside the rectangle (x, y, width, height) of
    // whole pixels by (dx, dy) pixels: each pixel takes the value of the one
    // (dx, dy) before it when that one lies inside the rectangle; the pixels
    // moved in from outside keep their old values (the caller draws them).
    // Nothing outside the rectangle changes. Bitmap contexts only, with no
    // transparency layer open.
    void movePixels(int x, int y, int width, int height, int dx, int dy);

    // ---- state ----
    void save();
    void restore();
    void translate(double dx, double dy);
    void scaleBy(double sx, double sy);
    void rotate(double radians);
    void concat(const AffineTransform& t);
    AffineTransform ctm() const;
    // Makes the origin the bottom-left corner of a `height`-point tall area with
    // y growing upwards (how bitmap code with a bottom-left origin draws).
    void flipVertical(double height);
    Point userToDevice(Point p) const;  // device = pixels
    Point deviceToUser(Point p) const;

    // ---- path ----
    void beginPath();
    void moveTo(double x, double y);
    void lineTo(double x, double y);
    void curveTo(double c1x, double c1y, double c2x, double c2y, double x, double y);
    void quadCurveTo(double cx, double cy, double x, double y);
    // An arc of the circle around (cx, cy), angles in radians. `clockwise`: the
    // angle grows from start to end, which is clockwise on screen while y points
    // down. A line joins the current point to the arc's start.
    void arc(double cx, double cy, double radius, double startAngle, double endAngle, bool clockwise);
    // The tangent arc: from the current point towards (x1, y1), turning with the
    // radius towards (x2, y2); a straight line first when needed. Degenerate
    // cases (radius 0, coincident or collinear points) add a line to (x1, y1).
    void arcToPoint(double x1, double y1, double x2, double y2, double radius);
    void addRect(const Rect& r);
    // A rectangle with rounded corners; radius -1 means half the height (round ends).
    void addRoundedRect(const Rect& r, double radius);
    void addEllipse(const Rect& r);
    void addPath(const Path& p);
    void closePath();
    bool hasCurrentPoint() const;
    Point currentPoint() const;
    // The current path in user space (arcs as curves), for inspection.
    Path copyPath() const;
    Rect pathBoundingBox() const;
    // Whether the point lies inside the current path by the rule.
    bool pathContains(Point p, FillRule rule = FillRule::NonZero) const;

    // ---- paint settings ----
    void setFillColor(Color c);
    void setStrokeColor(Color c);
    Color fillColor() const;
    Color strokeColor() const;
    // Fills repeat the image from `phase` (user space); a fill colour replaces it.
    void setFillPattern(const Image& tile, Point phase = {});
    void setAlpha(double alpha);  // applies to everything drawn from now on
    void setBlendMode(BlendMode mode);
    void setLineWidth(double w);
    void setLineCap(LineCap cap);
    void setLineJoin(LineJoin join);
    void setMiterLimit(double limit);
    // Dash lengths in points from `phase`; an empty list draws solid lines.
    void setLineDash(double phase, const std::vector<double>& lengths);
    void setShouldAntialias(bool on);

    // ---- painting (each consumes the current path where it uses one) ----
    void fillPath(FillRule rule = FillRule::NonZero);
    void strokePath();
    void fillRect(const Rect& r);
    void strokeRect(const Rect& r);
    void fillEllipse(const Rect& r);
    // Makes the rectangle transparent.
    void clearRect(const Rect& r);
    // Fills the whole clip area.
    void paint();

    // ---- clipping ----
    void clip(FillRule rule = FillRule::NonZero);
    void clipToRect(const Rect& r);
    // Limits drawing to where the stroke of the current path would paint (the
    // stroke's outline as a mask), with the current line settings; consumes the path.
    void clipToStroke();
    // The stroke of the current path as a coverage mask in device pixels of the
    // bitmap (alpha only); the path is kept.
    Image strokeMask() const;
    // Limits drawing to the mask placed in `r`: its alpha where it has an alpha
    // channel, its brightness where it is opaque. Lasts until the matching restore().
    void clipToMask(const Rect& r, const Image& mask);
    // The bounding box of the clip in user space.
    Rect clipBoundingBox() const;

    // ---- gradients ----
    void drawLinearGradient(const Gradient& g, Point start, Point end, unsigned extend = ExtendNone);
    void drawRadialGradient(const Gradient& g, Point startCenter, double startRadius, Point endCenter,
                            double endRadius, unsigned extend = ExtendNone);

    // ---- shadows and layers ----
    // While set, every operation (or a whole transparency layer) casts the shadow.
    void setShadow(Size offset, double blur, Color color = Color(0, 0, 0, 1.0 / 3));
    void setShadow(const Shadow& s) { setShadow(s.offset, s.blur, s.color); }
    void clearShadow();
    // Starts collecting drawing into a layer; endTransparencyLayer() composites
    // it with `alpha` and casts the shadow set at the start behind it as one.
    void beginTransparencyLayer(double alpha = 1.0);
    void endTransparencyLayer();

    // ---- images ----
    // The picture scaled into `r`, upright in user space (its first row at r's top).
    void drawImage(const Image& img, const Rect& r, double alpha = 1.0);
    // The picture as a bottom-left-origin bitmap draws it: its first row at
    // r's maximum y, so it shows upright after flipVertical().
    void drawImageFlipped(const Image& img, const Rect& r, double alpha = 1.0);
    // The picture at its size in points with its top-left corner at p.
    void drawImageAt(const Image& img, Point p, double alpha = 1.0);
    // Placed by the content mode; clipped to `r` when `clip` is set.
    void drawImage(const Image& img, const Rect& r, ContentMode mode, bool clip, double alpha = 1.0);
    // The picture repeated to fill `r`, tiles starting at r's origin.
    void drawTiledImage(const Image& img, const Rect& r);

    struct Impl;
    // The state behind the context, for the graphics module's own code.
    Impl* implementation() const noexcept { return d_.get(); }

private:
    explicit Context(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> d_;
};

// Saves on construction, restores on destruction.
class ContextSaver {
public:
    explicit ContextSaver(Context& c) : c_(c) { c_.save(); }
    ~ContextSaver() { c_.restore(); }
    ContextSaver(const ContextSaver&) = delete;
    ContextSaver& operator=(const ContextSaver&) = delete;

private:
    Context& c_;
};

}  // namespace gfx
