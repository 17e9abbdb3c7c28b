/*
 * Does colour arithmetic by converting red, green and blue to hue, saturation and value, changing
 * those three numbers and converting back. The two free functions expose the bare conversions, and
 * the namespace works on whole colours, carrying alpha across unchanged unless it is given.
 * Nothing is stored between calls.
 */
#include "toolkit/style/UIColorCategory.h"

void KXRGBToHSV(double red, double green, double blue, double* hue, double* saturation, double* value) {
    // The platform's conversion gives a grey (largest = smallest component)
    // hue −1 and saturation 0 without dividing by the zero difference.
    gfx::HSV hsv = gfx::rgbToHsv(red, green, blue);
    // A null pointer skips that output, so a caller can ask for just the parts it needs.
    if (hue) *hue = hsv.hue;
    if (saturation) *saturation = hsv.saturation;
    if (value) *value = hsv.value;
}

void KXHSVToRGB(double hue, double saturation, double value, double* red, double* green, double* blue) {
    // The conversion writes through references, so locals receive all three parts before the
    // optional outputs are filled.
    double r = 0, g = 0, b = 0;
    gfx::hsvToRgb(hue, saturation, value, r, g, b);
    if (red) *red = r;
    if (green) *green = g;
    if (blue) *blue = b;
}

namespace UIColorCategory {

gfx::Color colorWithHue(double hue, double saturation, double value, double alpha) {
    return gfx::Color::fromHSV(hue, saturation, value, alpha);
}

gfx::Color multiplyHue(const gfx::Color& color, double h, double s, double v) {
    gfx::HSV hsv = gfx::rgbToHsv(color.r, color.g, color.b);
    return gfx::Color::fromHSV(hsv.hue * h, hsv.saturation * s, hsv.value * v, color.a);
}

gfx::Color addHue(const gfx::Color& color, double h, double s, double v) {
    gfx::HSV hsv = gfx::rgbToHsv(color.r, color.g, color.b);
    return gfx::Color::fromHSV(hsv.hue + h, hsv.saturation + s, hsv.value + v, color.a);
}

gfx::Color copyWithAlpha(const gfx::Color& color, double alpha) { return color.withAlpha(alpha); }

// Paler and brighter: (1, 0.5, 0.5) has saturation 0.5 and value 1, which become 0.2 and 1.2,
// giving (1.2, 0.96, 0.96).
gfx::Color highlight(const gfx::Color& color) { return multiplyHue(color, 1, 0.4, 1.2); }

// Duller and darker: the same (1, 0.5, 0.5) goes to saturation 0.3 and value 0.6, giving (0.6,
// 0.42, 0.42).
gfx::Color shadow(const gfx::Color& color) { return multiplyHue(color, 1, 0.6, 0.6); }

double hue(const gfx::Color& color) { return gfx::rgbToHsv(color.r, color.g, color.b).hue; }
double saturation(const gfx::Color& color) { return gfx::rgbToHsv(color.r, color.g, color.b).saturation; }
double value(const gfx::Color& color) { return gfx::rgbToHsv(color.r, color.g, color.b).value; }

}  // namespace UIColorCategory
