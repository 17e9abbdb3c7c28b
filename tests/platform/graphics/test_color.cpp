/*
 * Checks the colour arithmetic on plain numbers, without drawing: conversion to hue, saturation
 * and value and back, scaling by factors, clamping, and the derived highlight and shadow tones.
 * Hue is in degrees, with -1 for a colour that has none; the other components normally run from 0
 * to 1 but may leave that range until they are clamped. Rounding in the conversions is absorbed by
 * a tolerance of 1e-9.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "graphics/Color.h"

using gfx::Color;

// For (0.5, 0.25, 0.25) the largest component is 0.5 and the spread 0.25, so saturation is 0.25 /
// 0.5 = 0.5. Greys have no spread and expect hue -1; black must also give saturation 0 although
// its value is 0.
TEST(Color, RgbToHsvOfPrimariesAndGreys) {
    struct Case {
        Color c;
        double h, s, v;
    } cases[] = {
        {{1, 0, 0}, 0, 1, 1},      {{0, 1, 0}, 120, 1, 1},   {{0, 0, 1}, 240, 1, 1},
        {{1, 0, 1}, 300, 1, 1},    {{0.5, 0.25, 0.25}, 0, 0.5, 0.5},
        {{0, 0, 0}, -1, 0, 0},     {{0.5, 0.5, 0.5}, -1, 0, 0.5},  {{1, 1, 1}, -1, 0, 1},
    };
    for (const auto& k : cases) {
        gfx::HSV h = k.c.hsv();
        EXPECT_NEAR(h.hue, k.h, 1e-9) << k.c.describe();
        EXPECT_NEAR(h.saturation, k.s, 1e-9) << k.c.describe();
        EXPECT_NEAR(h.value, k.v, 1e-9) << k.c.describe();
    }
}

// No triple here is a grey, since r and g never match, so each one has a real hue to come back
// from.
TEST(Color, HsvRoundTrip) {
    for (double r : {0.0, 0.2, 0.9})
        for (double g : {0.1, 0.5, 1.0})
            for (double b : {0.0, 0.3, 0.7}) {
                Color c(r, g, b, 0.5);
                gfx::HSV h = c.hsv();
                Color back = Color::fromHSV(h.hue, h.saturation, h.value, 0.5);
                EXPECT_NEAR(back.r, r, 1e-9);
                EXPECT_NEAR(back.g, g, 1e-9);
                EXPECT_NEAR(back.b, b, 1e-9);
                EXPECT_EQ(back.a, 0.5);
            }
}

TEST(Color, ArithmeticIsNotLimitedButDrawingClamps) {
    // Pure white with the gloss factors: value above 1 is passed on.
    Color top = Color::fromHSV(-1, 0, 1.2);
    EXPECT_DOUBLE_EQ(top.r, 1.2);
    EXPECT_EQ(top.clamped(), Color(1, 1, 1, 1));
    // A hue of 360 or more falls into the last sector: (value, p, q).
    Color c = Color::fromHSV(400, 1, 1);
    // 400 / 60 is about 6.67, which leaves blue at about 0.33. Wrapping to hue 40 would raise
    // green instead.
    EXPECT_DOUBLE_EQ(c.r, 1);
    EXPECT_DOUBLE_EQ(c.g, 0);
    EXPECT_NEAR(c.b, 1 - (400.0 / 60 - 6), 1e-9);
    // Factors (0, 0, v) give a grey of the value times v.
    Color grey = Color(0.8, 0.4, 0.2, 0.7).multiplyHSV(0, 0, 0.5);
    EXPECT_NEAR(grey.r, 0.4, 1e-9);
    EXPECT_NEAR(grey.g, 0.4, 1e-9);
    EXPECT_NEAR(grey.b, 0.4, 1e-9);
    EXPECT_EQ(grey.a, 0.7);
    // NaN must come out as 0; it compares false with every number, so a clamp made of plain
    // comparisons can let it through.
    EXPECT_EQ(Color(2, -1, std::nan(""), 5).clamped(), Color(1, 0, 0, 1));
}

TEST(Color, HighlightShadowAndWhite) {
    Color base(0.2, 0.4, 0.8);
    gfx::HSV b = base.hsv();
    gfx::HSV hi = base.highlight().hsv(), sh = base.shadow().hsv();
    EXPECT_NEAR(hi.hue, b.hue, 1e-9);
    // The base has saturation 0.75 and value 0.8, so the highlight expects 0.3 and 0.96, still
    // below 1 where clamping would distort the check.
    EXPECT_NEAR(hi.saturation, b.saturation * 0.4, 1e-9);
    EXPECT_NEAR(hi.value, b.value * 1.2, 1e-9);
    EXPECT_NEAR(sh.saturation, b.saturation * 0.6, 1e-9);
    EXPECT_NEAR(sh.value, b.value * 0.6, 1e-9);
    EXPECT_TRUE(Color::white().isPlainWhite());
    EXPECT_FALSE(Color(1, 1, 1, 0.99).isPlainWhite());
    EXPECT_EQ(Color::hex(0xff8000), Color(1, 128 / 255.0, 0, 1));
}
