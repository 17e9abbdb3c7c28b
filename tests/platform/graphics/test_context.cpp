/*
 * Draws small scenes into bitmap contexts and reads pixels back to check fills, gradients,
 * shadows, layers, clips, strokes, blending and image placement. Many tests pass a drawing
 * function to one helper, which creates the context, runs the function and returns the picture;
 * others keep the context to look at its state, path or transform. Coordinates grow downwards, and
 * a pixel is judged by its centre, so pixel 10 samples 10.5. Exact comparison suits pixels wholly
 * inside or outside a shape, while tolerances and thresholds cover gradients, blur and partial
 * opacity.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "GfxTestUtil.h"
#include "graphics/Context.h"

using gfx::Color;
using gfx::Context;
using gfx::Image;
using gfx::Point;
using gfx::Rect;
using gfxtest::near;

using namespace gfxtest::colours;

namespace {

// The size is passed already multiplied by the scale, as the shadow test does, while the drawing
// function works in points. The check is EXPECT_TRUE because googletest's ASSERT macros return
// without a value, which does not compile in a function that returns an image.
Image render(int w, int h, const std::function<void(Context&)>& draw, double scale = 1.0) {
    Context c = Context::bitmap(w, h, scale);
    EXPECT_TRUE(c.valid());
    draw(c);
    return c.makeImage();
}

}  // namespace

TEST(Context, BitmapStartsClearAndKnowsItsSize) {
    // 10.5 points at scale 2 are 21 pixels, so a half point survives and the image must report
    // 10.5 again as its width.
    Context c = Context::bitmap(gfx::Size(10.5, 4), 2.0);
    ASSERT_TRUE(c.valid());
    EXPECT_EQ(c.scale(), 2.0);
    Image img = c.makeImage();
    EXPECT_EQ(img.pixelWidth(), 21);
    EXPECT_EQ(img.pixelHeight(), 8);
    EXPECT_EQ(img.scale(), 2.0);
    EXPECT_DOUBLE_EQ(img.size().width, 10.5);
    EXPECT_EQ(img.pixel(3, 3), kClear);
    // A zero side gives an invalid context rather than an empty picture, and a default-constructed
    // one behaves as a null object in the lines below.
    EXPECT_FALSE(Context::bitmap(0, 10).valid());
    Context none;
    none.fillRect(Rect(0, 0, 1, 1));  // does nothing, does not crash
    EXPECT_TRUE(none.makeImage().isNull());
}

TEST(Context, TakenImageIsTheBitmapAndSpendsTheContext) {
    Context c = Context::bitmap(gfx::Size(20, 10), 2.0);
    c.setFillColor(Color(1, 0, 0));
    c.fillRect(Rect(5, 0, 5, 10));
    // The copy has to be made first, because taking the image leaves the context invalid and a
    // second take returns a null image.
    const Image copy = c.makeImage();
    const Image taken = c.takeImage();
    EXPECT_FALSE(c.valid());
    EXPECT_TRUE(c.takeImage().isNull());
    ASSERT_EQ(taken.pixelWidth(), copy.pixelWidth());
    ASSERT_EQ(taken.pixelHeight(), copy.pixelHeight());
    EXPECT_EQ(taken.scale(), 2.0);
    for (int y = 0; y < taken.pixelHeight(); ++y)
        for (int x = 0; x < taken.pixelWidth(); ++x) ASSERT_EQ(taken.pixelARGB(x, y), copy.pixelARGB(x, y)) << x << "," << y;
    // At scale 2 the filled rectangle covers pixel columns 10 to 19, so column 12 is red and
    // column 3 was never painted.
    EXPECT_EQ(taken.pixel(12, 3), kRed);
    EXPECT_EQ(taken.pixel(3, 3), kClear);
}

TEST(Context, MovedPixelsComeFromInsideTheRectangleOnly) {
    // Every pixel a colour of its own; a rectangle's pixels moved every way.
    struct Case {
        int dx, dy;
    };
    // Small offsets make source and destination overlap, and both signs on both axes would expose
    // a copy that runs in the wrong order and reads pixels it has already overwritten. The last
    // two offsets are at least as large as the rectangle of 10 by 8, so nothing lands inside it
    // and the bitmap must stay as it was.
    for (const Case c : {Case{0, 3}, Case{0, -3}, Case{4, 0}, Case{-4, 0}, Case{2, -5}, Case{-1, 1}, Case{0, 9},
                         Case{10, 0}}) {
        SCOPED_TRACE(std::to_string(c.dx) + "," + std::to_string(c.dy));
        Context ctx = Context::bitmap(16, 12);
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 16; ++x) {
                // Red steps by 1/15 per column and green by 1/11 per row, so all 192 pixels differ
                // even after rounding to 8 bits and a wrong source pixel cannot go unnoticed.
                ctx.setFillColor(Color(x / 15.0, y / 11.0, 0.5));
                ctx.fillRect(Rect(x, y, 1, 1));
            }
        const Image before = ctx.makeImage();
        const int rx = 3, ry = 2, rw = 10, rh = 8;  // the rectangle moved within
        ctx.movePixels(rx, ry, rw, rh, c.dx, c.dy);
        const Image after = ctx.makeImage();
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 16; ++x) {
                const bool inside = x >= rx && x < rx + rw && y >= ry && y < ry + rh;
                const int sx = x - c.dx, sy = y - c.dy;
                const bool fromInside = sx >= rx && sx < rx + rw && sy >= ry && sy < ry + rh;
                // A pixel changes only if both it and its source lie in the rectangle. With dy =
                // 3, row 5 takes row 2, but rows 2 to 4 would need rows -1 to 1 and so keep their
                // old contents.
                const uint32_t want = inside && fromInside ? before.pixelARGB(sx, sy) : before.pixelARGB(x, y);
                ASSERT_EQ(after.pixelARGB(x, y), want) << x << "," << y;
            }
    }
}

TEST(Context, FilledRoundedRectangleLeavesCornersClear) {
    Image img = render(100, 60, [](Context& c) {
        c.setFillColor(kRed);
        c.addRoundedRect(Rect(0, 0, 100, 60), 20);
        c.fillPath();
    });
    // The centre of pixel (1, 1) is about 26 away from the arc's centre at (20, 20), beyond the
    // radius of 20; the other three corners mirror it.
    EXPECT_EQ(img.pixel(1, 1), kClear);
    EXPECT_EQ(img.pixel(98, 1), kClear);
    EXPECT_EQ(img.pixel(1, 58), kClear);
    EXPECT_EQ(img.pixel(98, 58), kClear);
    EXPECT_EQ(img.pixel(50, 30), kRed);
    EXPECT_EQ(img.pixel(50, 1), kRed);   // straight top edge
    EXPECT_EQ(img.pixel(1, 30), kRed);   // straight left edge
    EXPECT_EQ(img.pixel(8, 8), kRed);    // inside the corner arc (distance from centre ~17 < 20)
}

TEST(Context, RoundedRectangleRadiusMinusOneMakesRoundEnds) {
    gfx::Path p;
    p.addRoundedRect(Rect(0, 0, 100, 31), -1);
    // Radius round(31 / 2) = 16 is capped at half the height.
    EXPECT_DOUBLE_EQ(gfx::detail::effectiveCornerRadius(Rect(0, 0, 100, 30), -1), 15);
    EXPECT_DOUBLE_EQ(gfx::detail::effectiveCornerRadius(Rect(0, 0, 100, 40), -1), 20);
    Image img = render(100, 30, [](Context& c) {
        c.setFillColor(kRed);
        c.addRoundedRect(Rect(0, 0, 100, 30), -1);
        c.fillPath();
    });
    // The arc's centre is (15, 15) and this pixel's centre is about 17.7 away, outside the radius
    // of 15.
    EXPECT_EQ(img.pixel(2, 2), kClear);
    EXPECT_EQ(img.pixel(1, 15), kRed);  // the round end reaches the middle of the left side
}

TEST(Context, EvenOddLeavesAHoleNonZeroDoesNot) {
    auto draw = [](gfx::FillRule rule) {
        return render(40, 40, [rule](Context& c) {
            c.setFillColor(kBlue);
            c.addRect(Rect(0, 0, 40, 40));
            // Both rectangles wind the same way, so the middle has a winding number of 2: even,
            // hence a hole under even-odd, but not zero, hence filled under non-zero.
            c.addRect(Rect(10, 10, 20, 20));  // same winding direction
            c.fillPath(rule);
        });
    };
    Image eo = draw(gfx::FillRule::EvenOdd);
    EXPECT_EQ(eo.pixel(20, 20), kClear);
    EXPECT_EQ(eo.pixel(5, 5), kBlue);
    Image nz = draw(gfx::FillRule::NonZero);
    EXPECT_EQ(nz.pixel(20, 20), kBlue);
}

TEST(Context, LinearGradientEndsAndExtension) {
    gfx::Gradient g({kRed, kBlue});
    auto draw = [&](unsigned ext) {
        return render(100, 4, [&](Context& c) { c.drawLinearGradient(g, Point(10, 0), Point(90, 0), ext); });
    };
    Image none = draw(gfx::ExtendNone);
    EXPECT_EQ(none.pixel(5, 2).a, 0);
    EXPECT_EQ(none.pixel(95, 2).a, 0);
    // Pixel 10 is sampled at 10.5, which is 0.5 / 80 of the way along the line, so it is nearly
    // but not exactly red; the tolerance covers that.
    EXPECT_TRUE(near(none.pixel(10, 2), kRed, 0.03)) << none.pixel(10, 2).describe();
    EXPECT_TRUE(near(none.pixel(89, 2), kBlue, 0.03)) << none.pixel(89, 2).describe();
    Color mid = none.pixel(50, 2);
    EXPECT_NEAR(mid.r, 0.5, 0.03);
    EXPECT_NEAR(mid.b, 0.5, 0.03);

    Image both = draw(gfx::ExtendBoth);
    // Past the ends the end colour continues flat, so exact equality holds here.
    EXPECT_EQ(both.pixel(2, 2), kRed);
    EXPECT_EQ(both.pixel(97, 2), kBlue);

    Image after = draw(gfx::ExtendAfter);
    EXPECT_EQ(after.pixel(2, 2).a, 0);
    EXPECT_EQ(after.pixel(97, 2), kBlue);

    Image before = draw(gfx::ExtendBefore);
    EXPECT_EQ(before.pixel(2, 2), kRed);
    EXPECT_EQ(before.pixel(97, 2).a, 0);
}

TEST(Context, GradientStopsAtLocations) {
    // The middle stop sits at a quarter of the 100-point line, at x = 25. If the locations were
    // ignored and the stops spread evenly, that pixel would be about half red.
    gfx::Gradient g({kRed, Color(0, 1, 0), kBlue}, {0, 0.25, 1});
    Image img = render(101, 2, [&](Context& c) { c.drawLinearGradient(g, Point(0, 0), Point(100, 0)); });
    EXPECT_TRUE(near(img.pixel(25, 1), Color(0, 1, 0), 0.03)) << img.pixel(25, 1).describe();
}

TEST(Context, RadialGradientCentreAndRim) {
    gfx::Gradient g({Color::white(), Color::black()});
    Image img = render(60, 60, [&](Context& c) {
        c.drawRadialGradient(g, Point(30, 30), 0, Point(30, 30), 20, gfx::ExtendNone);
    });
    EXPECT_GT(img.pixel(30, 30).r, 0.9);
    // The sample lies about 19.5 from the centre, 0.975 of the radius, so only some 2.5 % of white
    // is left.
    EXPECT_LT(img.pixel(30, 49).r, 0.1);
    EXPECT_EQ(img.pixel(1, 1).a, 0);  // outside the end circle, not extended
}

TEST(Context, ShadowFallsAtItsOffsetInPoints) {
    for (double scale : {1.0, 2.0}) {
        Image img = render(int(60 * scale), int(60 * scale), [](Context& c) {
            // The offset must follow the scale: 6 by 8 points are 12 by 16 pixels at scale 2. An
            // unscaled offset would end the shadow at y = 34 and miss the sample at (33, 35). Zero
            // blur keeps the edges hard, so exact colours can be expected.
            c.setShadow(gfx::Size(6, 8), 0, Color(0, 0, 0, 1));
            c.setFillColor(kRed);
            c.fillRect(Rect(10, 10, 20, 20));
        }, scale);
        auto at = [&](double x, double y) { return img.pixel(int(x * scale), int(y * scale)); };
        EXPECT_EQ(at(20, 20), kRed) << scale;
        EXPECT_EQ(at(33, 35), Color(0, 0, 0, 1)) << scale;  // shadow only, right and below
        EXPECT_EQ(at(8, 8).a, 0) << scale;                  // nothing up-left
        EXPECT_EQ(at(34, 20), Color(0, 0, 0, 1)) << scale;  // shadow spans x 16..36, y 18..38
        EXPECT_EQ(at(34, 16).a, 0) << scale;                // above the shadow's top
        EXPECT_EQ(at(37, 20).a, 0) << scale;                // right of it
    }
}

TEST(Context, BlurredShadowIsSoftAndClearedShadowIsGone) {
    Image img = render(80, 80, [](Context& c) {
        c.save();
        // With no offset the blur spreads evenly round the box, which spans 30 to 50. The samples
        // on row 40 lie about 1.5, 9.5 and 24.5 points from its left edge, so opacity has to fall
        // from one to the next and reach zero.
        c.setShadow(gfx::Size(0, 0), 8, Color(0, 0, 0, 1));
        c.setFillColor(kRed);
        c.fillRect(Rect(30, 30, 20, 20));
        c.restore();
        c.setFillColor(kBlue);
        c.fillRect(Rect(0, 70, 10, 10));  // after restore: no shadow
    });
    double near1 = img.pixel(28, 40).a, far1 = img.pixel(20, 40).a, gone = img.pixel(5, 40).a;
    EXPECT_GT(near1, 0.2);
    EXPECT_LT(near1, 1.0);
    EXPECT_LT(far1, near1);
    EXPECT_EQ(gone, 0);
    // This pixel is only 2.5 points from the blue box, well within reach of the blur had the
    // shadow outlived the restore.
    EXPECT_EQ(img.pixel(12, 75).a, 0);  // the blue box cast nothing
}

TEST(Context, ShadowOfALayerIsCastOnceBehindTheWholeGroup) {
    Image img = render(60, 40, [](Context& c) {
        // The shadow is set before the layer begins, so it belongs to the finished group. The
        // group covers y 0 to 20 and its shadow y 10 to 30, of which only the part below 20 stays
        // visible.
        c.setShadow(gfx::Size(0, 10), 0, Color(0, 0, 0, 1));
        c.beginTransparencyLayer();
        c.setFillColor(kRed);
        c.fillRect(Rect(0, 0, 30, 20));
        c.setFillColor(kBlue);
        c.fillRect(Rect(20, 0, 30, 20));  // overlaps the red one
        c.endTransparencyLayer();
    });
    // Where the blue box covers the red one's shadow area the blue box is on top.
    EXPECT_EQ(img.pixel(25, 15), kBlue);
    EXPECT_EQ(img.pixel(10, 15), kRed);
    EXPECT_EQ(img.pixel(10, 25), Color(0, 0, 0, 1));
}

TEST(Context, TransparencyLayerAppliesItsAlphaOnce) {
    Image img = render(40, 10, [](Context& c) {
        // The two rectangles overlap from x = 10 to 30. Inside the layer they merge at full
        // opacity, and 0.5 is applied once to the result.
        c.beginTransparencyLayer(0.5);
        c.setFillColor(kRed);
        c.fillRect(Rect(0, 0, 30, 10));
        c.fillRect(Rect(10, 0, 30, 10));
        c.endTransparencyLayer();
    });
    EXPECT_NEAR(img.pixel(5, 5).a, 0.5, 0.01);
    EXPECT_NEAR(img.pixel(20, 5).a, 0.5, 0.01);  // overlap is not darker
    Image plain = render(40, 10, [](Context& c) {
        c.setAlpha(0.5);
        c.setFillColor(kRed);
        c.fillRect(Rect(0, 0, 30, 10));
        c.fillRect(Rect(10, 0, 30, 10));
    });
    // Drawn one by one, the second half-opaque fill covers half of what the first let through: 0.5
    // + 0.5 × 0.5 = 0.75.
    EXPECT_NEAR(plain.pixel(20, 5).a, 0.75, 0.01);  // without a layer both count
}

TEST(Context, ClipWithBothRulesAndRestore) {
    Image img = render(40, 40, [](Context& c) {
        c.save();
        c.addRect(Rect(0, 0, 40, 40));
        c.addRect(Rect(10, 10, 20, 20));
        c.clip(gfx::FillRule::EvenOdd);
        c.setFillColor(kRed);
        c.fillRect(Rect(0, 0, 40, 40));
        // The restore has to lift the even-odd clip: the small clip that follows lies within its
        // hole, so the two together would let nothing through and pixel (17, 17) would stay clear.
        c.restore();
        c.save();
        c.clipToRect(Rect(15, 15, 5, 5));
        c.setFillColor(kBlue);
        c.fillRect(Rect(0, 0, 40, 40));
        c.restore();
    });
    // Still being red also shows that the later blue fill, which covers the whole picture, was
    // held inside its small clip.
    EXPECT_EQ(img.pixel(2, 2), kRed);
    EXPECT_EQ(img.pixel(25, 25).a, 0);  // the hole, outside the small clip
    EXPECT_EQ(img.pixel(17, 17), kBlue);
    EXPECT_EQ(img.pixel(22, 12).a, 0);
}

TEST(Context, SaveRestoreKeepsColoursTransformAndPath) {
    Context c = Context::bitmap(20, 20);
    c.setFillColor(kRed);
    c.save();
    c.setFillColor(kBlue);
    c.translate(5, 5);
    // The fill colour and the translation were both changed after the save, so this one call must
    // undo both.
    c.restore();
    EXPECT_EQ(c.fillColor(), kRed);
    EXPECT_TRUE(c.ctm().isIdentity());
    c.moveTo(1, 1);
    c.lineTo(5, 1);
    c.fillRect(Rect(0, 0, 2, 2));  // does not eat the current path
    EXPECT_TRUE(c.hasCurrentPoint());
    EXPECT_EQ(c.currentPoint(), Point(5, 1));
}

TEST(Context, ClipToMaskUsesAlphaUntilRestore) {
    // Left half of the mask opaque, right half transparent.
    Context m = Context::bitmap(10, 10);
    // The mask is painted black on purpose: read by brightness it would hide everything, so red at
    // pixel (3, 10) shows that its alpha is what counts.
    m.setFillColor(Color::black());
    m.fillRect(Rect(0, 0, 5, 10));
    Image mask = m.makeImage();

    Image img = render(40, 20, [&](Context& c) {
        c.save();
        // The 10-pixel mask is stretched over 20 points, so its opaque half lets drawing through
        // for x below 10 and hides it from 10 to 20.
        c.clipToMask(Rect(0, 0, 20, 20), mask);
        c.setFillColor(kRed);
        c.fillRect(Rect(0, 0, 40, 20));
        c.restore();
        c.setFillColor(kBlue);
        c.fillRect(Rect(30, 0, 10, 20));
    });
    EXPECT_EQ(img.pixel(3, 10), kRed);
    EXPECT_EQ(img.pixel(15, 10).a, 0);  // masked out
    EXPECT_EQ(img.pixel(25, 10).a, 0);  // outside the mask's rectangle
    EXPECT_EQ(img.pixel(35, 10), kBlue);
}

TEST(Context, ClipToOpaqueMaskUsesBrightness) {
    Context m = Context::bitmap(20, 10);
    // Black is laid over the whole bitmap first, so no transparent pixel remains and the mask
    // counts as having no alpha; white then marks the part that lets drawing through.
    m.setFillColor(Color::black());
    m.fillRect(Rect(0, 0, 20, 10));
    m.setFillColor(Color::white());
    m.fillRect(Rect(0, 0, 10, 10));
    Image mask = m.makeImage();
    // The rest of the test means something only for a mask without alpha, hence an assertion that
    // stops here.
    ASSERT_FALSE(mask.hasAlpha());
    Image img = render(20, 10, [&](Context& c) {
        c.save();
        c.clipToMask(Rect(0, 0, 20, 10), mask);
        c.setFillColor(kRed);
        c.fillRect(Rect(0, 0, 20, 10));
        c.restore();
    });
    EXPECT_EQ(img.pixel(2, 5), kRed);
    EXPECT_EQ(img.pixel(17, 5).a, 0);
}

TEST(Context, ClipToStrokeKeepsOnlyTheOutline) {
    Image img = render(40, 40, [](Context& c) {
        c.save();
        c.setLineWidth(4);
        c.addRect(Rect(10, 10, 20, 20));
        // Clipping uses up the current path, as the next check confirms. The clip is a band 4 wide
        // centred on the rectangle's edges, so the left side covers x 8 to 12.
        c.clipToStroke();
        EXPECT_FALSE(c.hasCurrentPoint());
        gfx::Gradient g({kRed, kBlue});
        // The band reaches 2 points beyond the gradient's ends at y 10 and 30, so both ends must
        // be extended or its outer half would stay unpainted.
        c.drawLinearGradient(g, Point(0, 10), Point(0, 30), gfx::ExtendBoth);
        c.restore();
    });
    EXPECT_GT(img.pixel(10, 20).a, 0.9);   // on the outline
    EXPECT_EQ(img.pixel(20, 20).a, 0);     // inside
    EXPECT_EQ(img.pixel(3, 3).a, 0);       // outside
    EXPECT_GT(img.pixel(20, 10).r, 0.8);   // top edge near the red end
    EXPECT_GT(img.pixel(20, 30).b, 0.8);   // bottom edge near the blue end
}

TEST(Context, StrokeWidthCapsAndDashes) {
    Image img = render(100, 20, [](Context& c) {
        c.setStrokeColor(kRed);
        c.setLineWidth(6);
        c.setLineCap(gfx::LineCap::Butt);
        // Dashes run from 0 to 10, 20 to 30 and so on, which puts x = 5 and x = 25 in a dash and x
        // = 15 in the middle of a gap.
        c.setLineDash(0, {10, 10});
        c.moveTo(0, 10);
        c.lineTo(100, 10);
        c.strokePath();
    });
    EXPECT_EQ(img.pixel(5, 10), kRed);
    EXPECT_EQ(img.pixel(15, 10).a, 0);
    EXPECT_EQ(img.pixel(25, 8), kRed);
    EXPECT_EQ(img.pixel(25, 14).a, 0);  // 6 wide: 7..12
    Image round = render(40, 20, [](Context& c) {
        c.setStrokeColor(kRed);
        c.setLineWidth(10);
        // A square cap adds half the width of 10, so the line starts at x = 5 instead of 10: pixel
        // 7 is painted, pixel 3 is not.
        c.setLineCap(gfx::LineCap::Square);
        c.moveTo(10, 10);
        c.lineTo(30, 10);
        c.strokePath();
    });
    EXPECT_EQ(round.pixel(7, 10), kRed);  // the square cap reaches 5 beyond the end
    EXPECT_EQ(round.pixel(3, 10).a, 0);
}

TEST(Context, StrokeMaskCoversTheStroke) {
    Context c = Context::bitmap(30, 30);
    c.setLineWidth(2);
    c.addRect(Rect(5, 5, 20, 20));
    // Unlike clipping to the stroke, this leaves the path in place. The mask has the bitmap's size
    // in pixels, and the stroke, 2 wide, covers x 4 to 6 on the left side.
    Image mask = c.strokeMask();
    EXPECT_TRUE(c.hasCurrentPoint());  // the path is kept
    ASSERT_EQ(mask.pixelWidth(), 30);
    EXPECT_GT(mask.pixel(5, 15).a, 0.9);
    EXPECT_EQ(mask.pixel(15, 15).a, 0);
}

TEST(Context, ArcToPointMakesTangentCorner) {
    Context c = Context::bitmap(100, 100);
    c.moveTo(0, 0);
    // The corner at (50, 0) is a right angle, so each tangent point lies one radius away from it:
    // a line runs to (40, 0) and the arc ends at (50, 10).
    c.arcToPoint(50, 0, 50, 50, 10);
    gfx::Point end = c.currentPoint();
    EXPECT_NEAR(end.x, 50, 1e-9);
    EXPECT_NEAR(end.y, 10, 1e-9);
    gfx::Path p = c.copyPath();
    // Guards the indexing below: the move, the straight part and at least one curve must exist.
    ASSERT_GE(p.elements().size(), 3u);
    EXPECT_EQ(p.elements()[1].op, gfx::Path::Op::Line);
    EXPECT_NEAR(p.elements()[1].p[0].x, 40, 1e-9);  // straight part up to the tangent point
    EXPECT_EQ(p.elements()[2].op, gfx::Path::Op::Curve);
    // Collinear points give a plain line.
    c.beginPath();
    c.moveTo(0, 0);
    c.arcToPoint(10, 0, 20, 0, 5);
    // The line stops at the corner point (10, 0) and does not run on to the second point at (20,
    // 0).
    EXPECT_EQ(c.currentPoint(), Point(10, 0));
    // The same geometry from a free-standing path.
    gfx::Path q;
    q.moveTo(0, 0);
    q.addArcToPoint(50, 0, 50, 50, 10);
    EXPECT_NEAR(q.currentPoint().x, 50, 1e-9);
    EXPECT_NEAR(q.currentPoint().y, 10, 1e-9);
}

TEST(Context, ArcDirectionAndTransforms) {
    // A clockwise (angle-growing) half circle from 0 to π goes through the bottom (y down).
    Context c = Context::bitmap(100, 100);
    c.arc(50, 50, 20, 0, M_PI, true);
    // The box must span y 50 to 70, the lower half of the circle; the opposite direction below
    // gives the upper half, starting at 30.
    EXPECT_NEAR(c.pathBoundingBox().maxY(), 70, 0.5);
    EXPECT_NEAR(c.pathBoundingBox().minY(), 50, 0.5);
    c.beginPath();
    c.arc(50, 50, 20, 0, M_PI, false);
    EXPECT_NEAR(c.pathBoundingBox().minY(), 30, 0.5);

    c.beginPath();
    c.save();
    c.translate(10, 20);
    c.scaleBy(2, 2);
    // The later call acts on the point first: (1, 1) is doubled to (2, 2), then moved by (10, 20).
    // The other order would give (22, 42).
    EXPECT_EQ(c.userToDevice(Point(1, 1)), Point(12, 22));
    c.restore();
    c.flipVertical(100);
    // The flip maps y to 100 - y, and the restore has already removed the earlier transform, so no
    // other change mixes in.
    EXPECT_EQ(c.userToDevice(Point(0, 0)), Point(0, 100));
    EXPECT_EQ(c.deviceToUser(Point(0, 100)), Point(0, 0));
}

TEST(Context, FlippedImageDrawsUprightAfterFlip) {
    // A 2 × 2 picture: top row red, bottom row blue.
    Context src = Context::bitmap(2, 2);
    src.setFillColor(kRed);
    src.fillRect(Rect(0, 0, 2, 1));
    src.setFillColor(kBlue);
    src.fillRect(Rect(0, 1, 2, 1));
    Image pic = src.makeImage();
    Image flipped = render(20, 20, [&](Context& c) {
        // The flip alone would show the picture upside down; drawing it flipped as well cancels
        // that, so red has to be on top again, just as in the plain drawing below.
        c.flipVertical(20);
        c.drawImageFlipped(pic, Rect(0, 0, 20, 20));
    });
    // Rows 2 and 17 keep clear of the middle, where enlarging two rows to twenty may blend red
    // with blue.
    EXPECT_EQ(flipped.pixel(10, 2), kRed);
    EXPECT_EQ(flipped.pixel(10, 17), kBlue);
    Image plain = render(20, 20, [&](Context& c) { c.drawImage(pic, Rect(0, 0, 20, 20)); });
    EXPECT_EQ(plain.pixel(10, 2), kRed);
    EXPECT_EQ(plain.pixel(10, 17), kBlue);
}

TEST(Context, BlendModes) {
    Image img = render(10, 10, [](Context& c) {
        c.setFillColor(Color(1, 1, 0));
        c.fillRect(Rect(0, 0, 10, 10));
        c.setBlendMode(gfx::BlendMode::Multiply);
        c.setFillColor(Color(0, 1, 1));
        c.fillRect(Rect(0, 0, 10, 10));
        c.setBlendMode(gfx::BlendMode::Clear);
        // Clearing ignores the fill colour still in force and erases the left half, while the
        // right half keeps the product of yellow and cyan, (1 × 0, 1 × 1, 0 × 1), which is green.
        c.fillRect(Rect(0, 0, 5, 10));
    });
    EXPECT_EQ(img.pixel(7, 5), Color(0, 1, 0));
    EXPECT_EQ(img.pixel(2, 5).a, 0);
    EXPECT_EQ(gfx::blendModeFromInt(20), gfx::BlendMode::SourceAtop);
    // A number that matches no mode must fall back to Normal rather than pass through as an
    // invalid value.
    EXPECT_EQ(gfx::blendModeFromInt(99), gfx::BlendMode::Normal);
}

TEST(Context, TiledPatternRepeatsTheImage) {
    Context t = Context::bitmap(4, 4);
    t.setFillColor(kRed);
    t.fillRect(Rect(0, 0, 2, 4));
    t.setFillColor(kBlue);
    t.fillRect(Rect(2, 0, 2, 4));
    Image tile = t.makeImage();
    Image img = render(16, 4, [&](Context& c) { c.drawTiledImage(tile, Rect(0, 0, 16, 4)); });
    for (int x : {0, 4, 8, 12}) {
        // The first and last columns of each tile are checked, so a seam that is shifted or
        // smoothed into its neighbour would show.
        EXPECT_EQ(img.pixel(x, 1), kRed) << x;
        EXPECT_EQ(img.pixel(x + 3, 1), kBlue) << x;
    }
}

TEST(Context, ColoursAreClampedWhenDrawn) {
    Image img = render(4, 4, [](Context& c) {
        c.setFillColor(Color(1.5, -0.5, 0.5, 2));
        c.fillRect(Rect(0, 0, 4, 4));
    });
    // Half intensity has no exact 8-bit value, so the comparison needs a small tolerance.
    EXPECT_TRUE(near(img.pixel(1, 1), Color(1, 0, 0.5, 1), 0.01)) << img.pixel(1, 1).describe();
}

TEST(Context, ContentModeRectangles) {
    gfx::Size img(40, 20);
    Rect box(0, 0, 100, 100);
    struct Case {
        gfx::ContentMode mode;
        Rect expected;
    } cases[] = {
        {gfx::ContentMode::ScaleToFill, Rect(0, 0, 100, 100)},  {gfx::ContentMode::AspectFit, Rect(0, 25, 100, 50)},
        {gfx::ContentMode::AspectFill, Rect(-50, 0, 200, 100)}, {gfx::ContentMode::Redraw, Rect(0, 0, 100, 100)},
        {gfx::ContentMode::Center, Rect(30, 40, 40, 20)},       {gfx::ContentMode::Top, Rect(30, 0, 40, 20)},
        {gfx::ContentMode::Bottom, Rect(30, 80, 40, 20)},       {gfx::ContentMode::Left, Rect(0, 40, 40, 20)},
        {gfx::ContentMode::Right, Rect(60, 40, 40, 20)},        {gfx::ContentMode::TopLeft, Rect(0, 0, 40, 20)},
        {gfx::ContentMode::TopRight, Rect(60, 0, 40, 20)},      {gfx::ContentMode::BottomLeft, Rect(0, 80, 40, 20)},
        {gfx::ContentMode::BottomRight, Rect(60, 80, 40, 20)},
    };
    for (const auto& k : cases) {
        // Fitting scales by the smaller ratio, 100 / 40 = 2.5, giving 100 by 50 with 25 left above
        // and below. Filling scales by the larger, 100 / 20 = 5, giving 200 by 100, which starts
        // at -50. The placing modes keep 40 by 20 and only move it; centred, it starts at 30 and
        // 40.
        Rect r = gfx::contentModeRect(img, box, k.mode);
        EXPECT_EQ(r, k.expected) << int(k.mode);
    }
}

TEST(Context, DrawImageByContentModeClips) {
    Image wide = Image::filled(40, 20, kRed);
    // Filling 10 by 10 scales the picture by 0.5 to 20 by 10, centred over x 0 to 20. It overhangs
    // the rectangle by 5 on each side, and only the clip flag decides whether pixel (2, 10) is
    // painted.
    Image fill = render(20, 20, [&](Context& c) { c.drawImage(wide, Rect(5, 5, 10, 10), gfx::ContentMode::AspectFill, true); });
    EXPECT_EQ(fill.pixel(6, 10), kRed);
    EXPECT_EQ(fill.pixel(2, 10).a, 0);  // clipped to the rectangle
    Image unclipped = render(20, 20, [&](Context& c) { c.drawImage(wide, Rect(5, 5, 10, 10), gfx::ContentMode::AspectFill, false); });
    EXPECT_EQ(unclipped.pixel(2, 10), kRed);
    // Here the picture shrinks to 20 by 10 and lies at y 5 to 15, leaving clear bars above and
    // below.
    Image fit = render(20, 20, [&](Context& c) { c.drawImage(wide, Rect(0, 0, 20, 20), gfx::ContentMode::AspectFit, true); });
    EXPECT_EQ(fit.pixel(10, 10), kRed);
    EXPECT_EQ(fit.pixel(10, 2).a, 0);  // letterboxed
}
