// Pictures with rounded corners: a bitmap of the given size, clipped to a
// rectangle whose chosen corners are rounded with a radius of 10 points, with
// the picture drawn into the whole rectangle. Corners are named as in a bitmap
// whose origin is the bottom left, which are the picture's own corners.
#pragma once

#include "graphics/Context.h"
#include "graphics/Image.h"

class RoundedRectImage {
public:
    enum Corner : unsigned { TopLeft = 1, TopRight = 2, BottomRight = 4, BottomLeft = 8, AllCorners = 15 };

    // The top-left corner rounded.
    static gfx::Image createRoundedRectImage(const gfx::Image& image, gfx::Size size);
    // The bottom-left corner rounded.
    static gfx::Image createSingleRoundedRectImage(const gfx::Image& image, gfx::Size size);
    // The top-left and bottom-right corners rounded.
    static gfx::Image createDoubleRoundedRectImage(const gfx::Image& image, gfx::Size size);
    // All four corners rounded.
    static gfx::Image createFourRoundedRectImage(const gfx::Image& image, gfx::Size size);

    // Adds a closed rectangle to the context's path whose `corners` are rounded
    // with `radius`, in coordinates whose y grows upwards (top = larger y).
    static void addRoundedRectToPath(gfx::Context& ctx, const gfx::Rect& rect, double radius, unsigned corners);

    static constexpr double kRadius = 10;

private:
    static gfx::Image make(const gfx::Image& image, gfx::Size size, unsigned corners);
};
