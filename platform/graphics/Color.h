// Colours: red, green, blue and alpha as doubles. Components outside 0..1 are
// kept as they are (colour arithmetic may overshoot) and clamped only when drawn.
#pragma once

#include <cstdint>
#include <string>

namespace gfx {

struct HSV {
    double hue = -1;  // degrees 0..360, -1 when undefined (a grey)
    double saturation = 0;
    double value = 0;
};

// Hue, saturation and value of an RGB colour. A grey (largest and smallest
// components equal, black included) has hue -1 and saturation 0.
HSV rgbToHsv(double red, double green, double blue);
// RGB of a hue, saturation and value. Nothing is limited: a hue of 360 or more
// falls into the last sector, values above 1 give components above 1.
void hsvToRgb(double hue, double saturation, double value, double& red, double& green, double& blue);

struct Color {
    double r = 0, g = 0, b = 0, a = 0;

    constexpr Color() = default;
    constexpr Color(double red, double green, double blue, double alpha = 1.0) : r(red), g(green), b(blue), a(alpha) {}

    static constexpr Color rgba(double red, double green, double blue, double alpha = 1.0) {
        return {red, green, blue, alpha};
    }
    // Components 0..255 (alpha 0..1), as style sheets write them.
    static constexpr Color rgb255(int red, int green, int blue, double alpha = 1.0) {
        return {red / 255.0, green / 255.0, blue / 255.0, alpha};
    }
    // 0xRRGGBB.
    static constexpr Color hex(uint32_t rgb, double alpha = 1.0) {
        return rgb255(int((rgb >> 16) & 0xff), int((rgb >> 8) & 0xff), int(rgb & 0xff), alpha);
    }
    static constexpr Color grey(double white, double alpha = 1.0) { return {white, white, white, alpha}; }
    static constexpr Color clear() { return {0, 0, 0, 0}; }
    static constexpr Color black() { return {0, 0, 0, 1}; }
    static constexpr Color white() { return {1, 1, 1, 1}; }
    static Color fromHSV(double hue, double saturation, double value, double alpha = 1.0);

    bool operator==(const Color& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
    bool operator!=(const Color& o) const { return !(*this == o); }

    // Every component limited to 0..1 (what drawing uses).
    Color clamped() const;
    // The same red, green and blue with another alpha.
    Color withAlpha(double alpha) const { return {r, g, b, alpha}; }
    // Opaque white exactly.
    bool isPlainWhite() const { return r == 1 && g == 1 && b == 1 && a == 1; }
    bool isClear() const { return a <= 0; }

    HSV hsv() const { return rgbToHsv(r, g, b); }
    double hue() const { return hsv().hue; }
    double saturation() const { return hsv().saturation; }
    double value() const { return hsv().value; }
    // Through HSV: hue, saturation and value multiplied by the factors (alpha kept).
    Color multiplyHSV(double hue, double saturation, double value) const;
    // Through HSV: the three numbers added (alpha kept).
    Color addHSV(double hue, double saturation, double value) const;
    // multiplyHSV(1, 0.4, 1.2) and multiplyHSV(1, 0.6, 0.6).
    Color highlight() const { return multiplyHSV(1, 0.4, 1.2); }
    Color shadow() const { return multiplyHSV(1, 0.6, 0.6); }

    // "rgba(r,g,b,a)" with components 0..1, for logs and test messages.
    std::string describe() const;
};

}  // namespace gfx
