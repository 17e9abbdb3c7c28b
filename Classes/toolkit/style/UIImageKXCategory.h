// UIImage(KXCategory): placing an image in a rectangle by content mode,
// drawing it clipped to a rounded rectangle, and redrawing it at another size.
//
// Content modes are the platform's numbers (gfx::ContentMode): 0 scale to
// fill, 1 aspect fit, 2 aspect fill, 3 redraw, 4 centre, 5 top, 6 bottom,
// 7 left, 8 right, 9-12 the corners.
#pragma once

#include "graphics/Geometry.h"
#include "graphics/Image.h"

namespace gfx {
class Context;
}

namespace UIImageKXCategory {

// The rectangle an image of `imageSize` is drawn in for the mode:
// - the rectangle itself when the sizes are equal, and for modes 0 and 3;
// - aspect fit and fill follow the image's own shape (not the rectangle's):
//   fit scales a wide image to the rectangle's width, a tall (or square) one
//   to its height; fill the other way round; the result is centred;
// - modes 4-12 keep the image's size and align it.
gfx::Rect convertRect(gfx::Size imageSize, const gfx::Rect& rect, gfx::ContentMode mode);
gfx::Rect convertRect(const gfx::Image& image, const gfx::Rect& rect, gfx::ContentMode mode);
// Draws the image in the rectangle when the sizes are equal; otherwise in the
// converted rectangle, clipped to the given one for every mode except aspect
// fit and aspect fill.
void drawInRect(gfx::Context& ctx, const gfx::Image& image, const gfx::Rect& rect, gfx::ContentMode mode);
// drawInRect with the mode scale to fill, clipped to a rounded rectangle.
void drawInRect(gfx::Context& ctx, const gfx::Image& image, const gfx::Rect& rect, double radius);
// Saves the state; with a radius other than 0 clips to the rounded rectangle
// of addRoundedRectToPath; draws by the mode; restores the state.
void drawInRect(gfx::Context& ctx, const gfx::Image& image, const gfx::Rect& rect, double radius,
                gfx::ContentMode mode);
// Begins a new path and adds a closed rounded rectangle (four arcs through the
// corners, radius `radius`); a plain rectangle for radius 0.
void addRoundedRectToPath(gfx::Context& ctx, const gfx::Rect& rect, double radius);
// A new width × height image (sizes rounded) of the image's stored pixels.
// With `rotate`, the stored pixels are turned by the image's orientation
// (down: half a turn, left and right: a quarter turn) so that the result is
// upright; without, they are only scaled. The null image for a null image or
// an empty size.
gfx::Image transformWidth(const gfx::Image& image, double width, double height, bool rotate);

}  // namespace UIImageKXCategory
