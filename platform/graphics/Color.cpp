/*
 * Converts colours between RGB and hue, saturation and value, and does colour arithmetic through
 * that form. multiplyHSV and addHSV take a colour apart with hsv(), change the three numbers and
 * put it together with fromHSV, carrying alpha over unchanged. Results are not limited until
 * clamped() is called.
 */
#include "graphics/Color.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace gfx {

HSV rgbToHsv(double red, double green, double blue) {
    HSV out;
    double mx = std::max({red, green, blue});
    double mn = std::min({red, green, blue});
    out.value = mx;
    double delta = mx - mn;
    // Black and every grey: no hue, no saturation (and no division by zero).
    if (mx == 0 || delta == 0 || !std::isfinite(delta)) {
        out.saturation = 0;
        out.hue = -1;
        return out;
    }
    out.saturation = delta / mx;
    double h;
    // The largest component picks a third of the circle, the other two the place in it. (1, 0.5,
    // 0) gives 0.5, or 30 degrees; (1, 0, 0.5) gives -0.5, which turns into 330.
    if (red == mx)
        h = (green - blue) / delta;
    else if (green == mx)
        h = 2 + (blue - red) / delta;
    else
        h = 4 + (red - green) / delta;
    h *= 60;
    if (h < 0) h += 360;
    out.hue = h;
    return out;
}

void hsvToRgb(double hue, double saturation, double value, double& red, double& green, double& blue) {
    // A grey returns here, so its hue of -1 is not used.
    if (saturation == 0) {
        red = green = blue = value;
        return;
    }
    double h = hue / 60;
    double i = std::floor(h);
    double f = h - i;
    double p = value * (1 - saturation);
    double q = value * (1 - saturation * f);
    double t = value * (1 - saturation * (1 - f));
    // The range is checked before the cast, which is undefined for NaN or huge values; those go to
    // the default case. Hue 30 at full saturation and value is sector 0 with f 0.5: (1, 0.5, 0).
    int sector = (i >= 0 && i <= 5) ? int(i) : -1;
    switch (sector) {
        case 0: red = value, green = t, blue = p; break;
        case 1: red = q, green = value, blue = p; break;
        case 2: red = p, green = value, blue = t; break;
        case 3: red = p, green = q, blue = value; break;
        case 4: red = t, green = p, blue = value; break;
        default: red = value, green = p, blue = q; break;
    }
}

Color Color::fromHSV(double hue, double saturation, double value, double alpha) {
    Color c;
    hsvToRgb(hue, saturation, value, c.r, c.g, c.b);
    c.a = alpha;
    return c;
}

Color Color::clamped() const {
    // std::clamp alone would pass NaN through.
    auto cl = [](double v) { return std::isnan(v) ? 0.0 : std::clamp(v, 0.0, 1.0); };
    return {cl(r), cl(g), cl(b), cl(a)};
}

Color Color::multiplyHSV(double hf, double sf, double vf) const {
    HSV h = hsv();
    return fromHSV(h.hue * hf, h.saturation * sf, h.value * vf, a);
}

Color Color::addHSV(double hd, double sd, double vd) const {
    HSV h = hsv();
    return fromHSV(h.hue + hd, h.saturation + sd, h.value + vd, a);
}

std::string Color::describe() const {
    char buf[96];
    std::snprintf(buf, sizeof buf, "rgba(%.3f,%.3f,%.3f,%.3f)", r, g, b, a);
    return buf;
}

}  // namespace gfx
