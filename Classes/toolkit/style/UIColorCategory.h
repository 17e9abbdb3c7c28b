// UIColor(Category): colour arithmetic in hue, saturation and value.
//
// Hue is in degrees 0 to 360 (−1 when undefined: black and every grey),
// saturation and value 0 to 1. Nothing is limited: a value or saturation
// multiplied above 1, or a hue above 360, is passed on as it is (a hue of 360
// or more falls to the last sector), and components outside 0 to 1 go into
// the new colour unchanged (drawing clamps them). gfx::Color is always RGB, so
// every colour can take part.
#pragma once

#include "graphics/Color.h"

// Hue, saturation and value of red, green and blue. A grey (largest and
// smallest components equal, black included) has hue −1 and saturation 0;
// nothing is divided by zero.
void KXRGBToHSV(double red, double green, double blue, double* hue, double* saturation, double* value);
// Red, green and blue of a hue, saturation and value (saturation 0: a grey of the value).
void KXHSVToRGB(double hue, double saturation, double value, double* red, double* green, double* blue);

namespace UIColorCategory {

gfx::Color colorWithHue(double hue, double saturation, double value, double alpha);
// Hue, saturation and value multiplied by the factors; alpha kept.
gfx::Color multiplyHue(const gfx::Color& color, double hue, double saturation, double value);
// The three numbers added; alpha kept.
gfx::Color addHue(const gfx::Color& color, double hue, double saturation, double value);
// The same red, green and blue with another alpha.
gfx::Color copyWithAlpha(const gfx::Color& color, double alpha);
// multiplyHue with 1, 0.4 and 1.2.
gfx::Color highlight(const gfx::Color& color);
// multiplyHue with 1, 0.6 and 0.6.
gfx::Color shadow(const gfx::Color& color);
double hue(const gfx::Color& color);
double saturation(const gfx::Color& color);
double value(const gfx::Color& color);

}  // namespace UIColorCategory
