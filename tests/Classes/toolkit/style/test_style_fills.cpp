// Fills, borders and shadows: what they leave to the links behind them, the
// sizes they answer and the pixels they paint.
#include <gtest/gtest.h>

#include "StyleTestSupport.h"
#include "toolkit/style/KXShape.h"
#include "toolkit/style/KXStyleFills.h"
#include "toolkit/style/UIColorCategory.h"

using gfx::Color;
using gfx::EdgeInsets;
using gfx::Rect;
using gfx::Size;
using styletest::colorNear;
using styletest::drawChain;
using styletest::Probe;

namespace {

// The frame and content frame the link behind `style` receives when the chain
// draws over `frame` (with a bitmap, so the painting code runs too).
Probe::Seen frameAfter(const std::shared_ptr<KXStyle>& style, Rect frame) {
    auto probe = Probe::make();
    style->addStyle(probe);
    gfx::Context ctx = gfx::Context::bitmap(Size(frame.x() + frame.width() + 10, frame.y() + frame.height() + 10));
    KXStyleContext c(&ctx);
    c.setFrame(frame);
    c.setContentFrame(frame);
    style->draw(c);
    EXPECT_EQ(probe->seen.size(), 1u);
    return probe->seen.empty() ? Probe::Seen{} : probe->seen[0];
}

}  // namespace

TEST(FillStyles, FramesLeftToTheLinksBehind) {
    const Rect f(0, 0, 100, 40);
    // Fills leave the frame.
    EXPECT_EQ(frameAfter(KXSolidFillStyle::styleWithColor(Color::black(), nullptr), f).frame, f);
    EXPECT_EQ(frameAfter(KXLinearGradientFillStyle::styleWithColor1(Color::black(), Color::white(), nullptr), f).frame,
              f);
    EXPECT_EQ(frameAfter(KXReflectiveFillStyle::styleWithColor(Color::black(), nullptr), f).frame, f);
    EXPECT_EQ(frameAfter(KXInnerShadowStyle::styleWithColor(Color::black(), 3, Size(0, 2), nullptr), f).frame, f);
    // Borders take their width (unrounded for the solid and gradient border).
    EXPECT_EQ(frameAfter(KXSolidBorderStyle::styleWithColor(Color::black(), 2, nullptr), f).frame, Rect(2, 2, 96, 36));
    EXPECT_EQ(frameAfter(KXSolidBorderStyle::styleWithColor(Color::black(), 1.5, nullptr), f).frame,
              Rect(1.5, 1.5, 97, 37));
    EXPECT_EQ(frameAfter(KXLinearGradientBorderStyle::styleWithColor1(Color::black(), Color::white(), 1, nullptr), f)
                  .frame,
              Rect(1, 1, 98, 38));
    // A four border takes room only on the sides that have a colour.
    EXPECT_EQ(frameAfter(KXFourBorderStyle::styleWithTop(Color::black(), 1, nullptr), f).frame, Rect(0, 1, 100, 39));
    EXPECT_EQ(frameAfter(KXFourBorderStyle::styleWithTop(Color::black(), Color::black(), std::nullopt, Color::black(),
                                                         2, nullptr),
                         f)
                  .frame,
              Rect(2, 2, 96, 38));
    EXPECT_EQ(frameAfter(KXFourBorderStyle::styleWithBottom(Color::black(), 1.4, nullptr), f).frame,
              Rect(0, 0, 100, 39));  // rounded: 40 − 1.4 = 38.6 → 39
    // A bevel lit from 125 without a shadow colour shrinks only top and left.
    EXPECT_EQ(frameAfter(KXBevelBorderStyle::styleWithHighlight(Color::white(), std::nullopt, 1, 125, nullptr), f).frame,
              Rect(1, 1, 99, 39));
    EXPECT_EQ(frameAfter(KXBevelBorderStyle::styleWithHighlight(Color::white(), Color::black(), 1, 125, nullptr), f)
                  .frame,
              Rect(1, 1, 98, 38));
    // Light from 270 with only a shadow colour: only the top edge is shaded.
    EXPECT_EQ(frameAfter(KXBevelBorderStyle::styleWithHighlight(std::nullopt, Color::black(), 1, 270, nullptr), f).frame,
              Rect(0, 1, 100, 39));
}

TEST(BevelBorderStyle, SideColoursFollowTheLightSource) {
    const Color h = Color::white(), s = Color::black();
    struct Case {
        int light;
        bool top, right, bottom, left;  // true: highlight
    };
    const Case cases[] = {
        {125, true, false, false, true},  {270, false, true, true, true},  {0, true, true, true, false},
        {90, true, true, false, true},    {180, true, false, true, true},  {360, false, true, true, false},
        {45, true, true, false, false},   {-1, false, false, false, false},  // negative: very large
    };
    for (const Case& k : cases) {
        auto bevel = KXBevelBorderStyle::styleWithHighlight(h, s, 1, k.light, nullptr);
        auto sides = bevel->sideColors();
        SCOPED_TRACE(k.light);
        EXPECT_EQ(*sides.top == h, k.top);
        EXPECT_EQ(*sides.right == h, k.right);
        EXPECT_EQ(*sides.bottom == h, k.bottom);
        EXPECT_EQ(*sides.left == h, k.left);
    }
    // One colour gives its highlight and shadow, lit from 125.
    auto one = KXBevelBorderStyle::styleWithColor(Color(0.2, 0.4, 0.8), 2, nullptr);
    EXPECT_EQ(*one->highlight(), UIColorCategory::highlight(Color(0.2, 0.4, 0.8)));
    EXPECT_EQ(*one->shadow(), UIColorCategory::shadow(Color(0.2, 0.4, 0.8)));
    EXPECT_EQ(one->lightSource(), 125);
    EXPECT_EQ(one->width(), 2);
}

TEST(ShadowStyle, ShrinksAwayFromTheShadowAndAnswersItsSize) {
    struct Case {
        double blur;
        Size offset;
        Rect frame;   // left to the links behind, from (0, 0, 100, 40)
        Size sized;   // answer for (10, 10) without a next link
    };
    const Case cases[] = {
        {4, Size(0, 2), Rect(2, 0, 96, 32), Size(14, 18)},
        {0, Size(-2, 0), Rect(2, 0, 98, 40), Size(8, 10)},   // a negative offset makes it smaller
        {3, Size(0, 4), Rect(2, 0, 96, 30), Size(14, 20)},   // the badge's shadow: b = round(1.5) = 2
        {0, Size(0, 1), Rect(0, 0, 100, 39), Size(10, 11)},  // the toolbar button's etched edge
        {1, Size(1, -1), Rect(0, 4, 96, 36), Size(14, 12)},  // b = round(0.5) = 1
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.blur);
        auto style = KXShadowStyle::styleWithColor(Color::black(), k.blur, k.offset, nullptr);
        Probe::Seen seen = frameAfter(style, Rect(0, 0, 100, 40));
        EXPECT_EQ(seen.frame, k.frame);
        EXPECT_EQ(seen.contentFrame, k.frame);  // the content frame shrinks alike
        KXStyleContext c;
        auto lone = KXShadowStyle::styleWithColor(Color::black(), k.blur, k.offset, nullptr);
        EXPECT_EQ(lone->addToSize(Size(10, 10), c), k.sized);
    }
    // The inner shadow adds nothing.
    KXStyleContext c;
    EXPECT_EQ(KXInnerShadowStyle::styleWithColor(Color::black(), 4, Size(0, 2), nullptr)->addToSize(Size(10, 10), c),
              Size(10, 10));
}

TEST(ReflectiveFillStyle, GlossColours) {
    Color top, middle;
    // Pure white: s = 0, v = 1; not clamped before the colours are made.
    KXReflectiveFillStyle::glossColors(Color::white(), top, middle);
    EXPECT_NEAR(UIColorCategory::saturation(top), 0, 1e-9);
    EXPECT_NEAR(UIColorCategory::value(top), 1.2, 1e-9);
    EXPECT_NEAR(UIColorCategory::value(middle), 1.05, 1e-9);

    // A dark saturated colour: saturation and value clamped into 0..1.
    const Color dark = UIColorCategory::colorWithHue(240, 0.9, 0.3, 1);
    KXReflectiveFillStyle::glossColors(dark, top, middle);
    EXPECT_NEAR(UIColorCategory::saturation(top), 0.4, 1e-9);
    EXPECT_NEAR(UIColorCategory::value(top), 0.55, 1e-9);
    EXPECT_NEAR(UIColorCategory::saturation(middle), 0.8, 1e-9);
    EXPECT_NEAR(UIColorCategory::value(middle), 0.4, 1e-9);
    EXPECT_NEAR(UIColorCategory::hue(top), 240, 1e-6);

    // A bright saturated colour (s > 0.6): saturation × 0.3, value kept.
    const Color bright = UIColorCategory::colorWithHue(0, 0.8, 0.9, 1);
    KXReflectiveFillStyle::glossColors(bright, top, middle);
    EXPECT_NEAR(UIColorCategory::saturation(top), 0.24, 1e-9);
    EXPECT_NEAR(UIColorCategory::value(top), 0.9, 1e-9);
    EXPECT_NEAR(UIColorCategory::saturation(middle), 0.72, 1e-9);
    EXPECT_NEAR(UIColorCategory::value(middle), 0.95, 1e-9);
}

TEST(FillPixels, SolidFillFollowsTheShapeAndTheCurrentColour) {
    auto chain = KXShapeStyle::styleWithShape(KXRoundedRectangleShape::shapeWithRadius(10),
                                              KXSolidFillStyle::styleWithColor(Color(0, 0, 1), nullptr));
    gfx::Image img = drawChain(chain, Size(60, 40));
    EXPECT_TRUE(colorNear(img.pixel(30, 20), Color(0, 0, 1)));
    EXPECT_TRUE(colorNear(img.pixel(0, 0), Color::clear()));  // cut corner
    EXPECT_TRUE(colorNear(img.pixel(59, 39), Color::clear()));

    // Without a colour the context's fill colour paints.
    gfx::Context ctx = gfx::Context::bitmap(Size(20, 20));
    ctx.setFillColor(Color(1, 0, 0));
    KXStyleContext c(&ctx);
    c.setFrame(Rect(0, 0, 20, 20));
    KXSolidFillStyle::styleWithColor(std::nullopt, nullptr)->draw(c);
    EXPECT_TRUE(colorNear(ctx.makeImage().pixel(10, 10), Color(1, 0, 0)));
}

TEST(FillPixels, LinearGradientRunsTopToBottomInsideTheOutline) {
    auto chain = KXShapeStyle::styleWithShape(
        KXRoundedRectangleShape::shapeWithRadius(8),
        KXLinearGradientFillStyle::styleWithColor1(Color(1, 0, 0), Color(0, 0, 1), nullptr));
    gfx::Image img = drawChain(chain, Size(100, 40));
    const Color top = img.pixel(50, 0), mid = img.pixel(50, 20), bottom = img.pixel(50, 39);
    EXPECT_GT(top.r, 0.95);
    EXPECT_LT(top.b, 0.05);
    EXPECT_GT(bottom.b, 0.95);
    EXPECT_LT(bottom.r, 0.05);
    EXPECT_NEAR(mid.r, 0.5, 0.05);
    EXPECT_NEAR(mid.b, 0.5, 0.05);
    EXPECT_NEAR(img.pixel(5, 20).r, mid.r, 0.02);  // the same along a row
    EXPECT_TRUE(colorNear(img.pixel(0, 0), Color::clear()));  // clipped to the rounded outline
}

TEST(FillPixels, ReflectiveFillGlossesTheTopHalfOnly) {
    const Color base = Color::rgb255(221, 17, 27);
    gfx::Image img = drawChain(KXReflectiveFillStyle::styleWithColor(base, nullptr), Size(40, 40));
    Color top, middle;
    KXReflectiveFillStyle::glossColors(base, top, middle);
    EXPECT_TRUE(colorNear(img.pixel(20, 0), top, 0.03));
    EXPECT_TRUE(colorNear(img.pixel(20, 19), middle, 0.05));
    EXPECT_TRUE(colorNear(img.pixel(20, 30), base));  // the lower half keeps the plain fill
}

TEST(FillPixels, BevelBorderLightsTopAndLeftShadesBottomAndRight) {
    const Color hi(1, 1, 0), sh(0, 0, 1);
    auto chain = KXSolidFillStyle::styleWithColor(
        Color::grey(0.5), KXBevelBorderStyle::styleWithHighlight(hi, sh, 2, 125, nullptr));
    gfx::Image img = drawChain(chain, Size(50, 30));
    EXPECT_TRUE(colorNear(img.pixel(25, 0), hi));
    EXPECT_TRUE(colorNear(img.pixel(0, 15), hi));
    EXPECT_TRUE(colorNear(img.pixel(25, 29), sh));
    EXPECT_TRUE(colorNear(img.pixel(49, 15), sh));
    EXPECT_TRUE(colorNear(img.pixel(25, 15), Color::grey(0.5)));  // the inside stays
}

TEST(FillPixels, FourBorderStrokesOnlyColouredSides) {
    auto chain = KXFourBorderStyle::styleWithTop(Color(1, 0, 0), std::nullopt, Color(0, 1, 0), std::nullopt, 2,
                                                 nullptr);
    gfx::Image img = drawChain(chain, Size(40, 20));
    EXPECT_TRUE(colorNear(img.pixel(20, 0), Color(1, 0, 0)));
    EXPECT_TRUE(colorNear(img.pixel(20, 19), Color(0, 1, 0)));
    EXPECT_TRUE(colorNear(img.pixel(0, 10), Color::clear()));
    EXPECT_TRUE(colorNear(img.pixel(39, 10), Color::clear()));
}

TEST(FillPixels, GradientBorderPaintsOnlyTheStroke) {
    auto chain = KXLinearGradientBorderStyle::styleWithColor1(Color(1, 0, 0), Color(0, 0, 1), 2, nullptr);
    gfx::Image img = drawChain(chain, Size(40, 40));
    EXPECT_GT(img.pixel(20, 0).r, 0.9);
    EXPECT_GT(img.pixel(20, 39).b, 0.9);
    EXPECT_TRUE(colorNear(img.pixel(20, 20), Color::clear()));
}

TEST(FillPixels, ShadowFallsBehindTheWholeRestOfTheChain) {
    // A white box on nothing with a black shadow offset down by 6, no blur.
    auto chain = KXShadowStyle::styleWithColor(Color::black(), 0, Size(0, 6),
                                               KXSolidFillStyle::styleWithColor(Color::white(), nullptr));
    gfx::Image img = drawChain(chain, Size(40, 40));
    // The box shrank to (0, 0, 40, 34); the shadow shows in the 6 rows below it.
    EXPECT_TRUE(colorNear(img.pixel(20, 10), Color::white()));
    EXPECT_TRUE(colorNear(img.pixel(20, 36), Color::black()));
    EXPECT_TRUE(colorNear(img.pixel(20, 33), Color::white()));

    // With blur the shadow fades out beyond the box.
    auto blurred = KXShadowStyle::styleWithColor(Color::black(), 4, Size(0, 2),
                                                 KXSolidFillStyle::styleWithColor(Color::white(), nullptr));
    gfx::Image soft = drawChain(blurred, Size(40, 40));
    // Frame (2, 0, 36, 32): below it the shadow is partly transparent and darker further up.
    const Color near = soft.pixel(20, 33), far = soft.pixel(20, 38);
    EXPECT_GT(near.a, 0.2);
    EXPECT_LT(far.a, near.a);
    EXPECT_TRUE(colorNear(soft.pixel(20, 10), Color::white()));
}

TEST(FillPixels, InnerShadowDarkensTheInnerEdgeOnTheOffsetSide) {
    auto chain = KXSolidFillStyle::styleWithColor(
        Color::white(), KXInnerShadowStyle::styleWithColor(Color::black(), 3, Size(0, 2), nullptr));
    gfx::Image img = drawChain(chain, Size(60, 40));
    const double topEdge = styletest::brightness(img.pixel(30, 1));
    const double bottomEdge = styletest::brightness(img.pixel(30, 38));
    const double centre = styletest::brightness(img.pixel(30, 20));
    EXPECT_NEAR(centre, 1, 0.02);
    EXPECT_LT(topEdge, centre - 0.1);
    EXPECT_LT(topEdge, bottomEdge);  // the offset pushes the shadow down from the top
    EXPECT_TRUE(colorNear(img.pixel(30, 20), Color::white()));

    // Drawn through a small clip (a view redrawing a strip) it looks the same there.
    gfx::Context strip = gfx::Context::bitmap(Size(60, 40));
    strip.clipToRect(Rect(0, 0, 60, 5));
    KXStyleContext sc(&strip);
    sc.setFrame(Rect(0, 0, 60, 40));
    chain->draw(sc);
    gfx::Image clipped = strip.makeImage();
    EXPECT_TRUE(colorNear(clipped.pixel(30, 1), img.pixel(30, 1), 0.01));
    EXPECT_TRUE(colorNear(clipped.pixel(2, 3), img.pixel(2, 3), 0.01));
    EXPECT_TRUE(colorNear(clipped.pixel(30, 20), Color::clear()));

    // On a right arrow (no inverse path) it draws nothing.
    auto arrow = KXShapeStyle::styleWithShape(
        KXRoundedRightArrowShape::shapeWithRadius(4),
        KXSolidFillStyle::styleWithColor(Color::white(),
                                         KXInnerShadowStyle::styleWithColor(Color::black(), 3, Size(0, 2), nullptr)));
    gfx::Image plain = drawChain(arrow, Size(60, 40));
    EXPECT_TRUE(colorNear(plain.pixel(20, 1), Color::white()));
}

TEST(FillPixels, DrawingWithoutAGraphicsContextOnlyPassesOn) {
    auto probe = Probe::make();
    auto chain = KXSolidFillStyle::styleWithColor(
        Color::white(), KXShadowStyle::styleWithColor(Color::black(), 4, Size(0, 2),
                                                      KXSolidBorderStyle::styleWithColor(Color::black(), 1, probe)));
    KXStyleContext c;
    c.setFrame(Rect(0, 0, 100, 40));
    chain->draw(c);
    ASSERT_EQ(probe->seen.size(), 1u);
    EXPECT_EQ(probe->seen[0].frame, Rect(3, 1, 94, 30));
}
