/*
 * Tests the outlines, inverse paths, single edges and content insets of the style shapes:
 * rectangle, rounded rectangle, left and right arrows, and speech bubble. The fixture's helpers
 * add a shape to one shared bitmap context and copy the resulting path, which the tests flatten
 * into lines to compare points and bounds. Hit tests ask the context itself, so they refer to the
 * path added last. Outlines and inverses are read in user space, single edges relative to the
 * rectangle's corner. Y grows downwards, so a top edge has the smaller y.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "ToolkitTestSupport.h"
#include "graphics/Context.h"
#include "toolkit/style/KXShape.h"

using gfx::Point;
using gfx::Rect;
using kxtest::flatten;
using kxtest::passesThrough;

namespace {

class ShapeTest : public ::testing::Test {
protected:
    // Shared by the helpers within a test; the fixture, and with it the context, is built anew for
    // each test.
    gfx::Context ctx = gfx::Context::bitmap(300, 300);

    // The whole outline added to a fresh path, read back in user space.
    gfx::Path outline(const KXShape& shape, const Rect& rect) {
        // Starts an empty path, since the context would otherwise still hold the one from an
        // earlier call.
        ctx.beginPath();
        shape.addToPath(ctx, rect);
        return ctx.copyPath();
    }
    // The inverse is an outer rectangle plus the shape's outline. Filled with the even-odd rule,
    // it covers the ring between the two and leaves the shape's inside empty.
    gfx::Path inverse(const KXShape& shape, const Rect& rect) {
        ctx.beginPath();
        shape.addInverseToPath(ctx, rect);
        return ctx.copyPath();
    }
    // One edge, added after openPath as a border style does, in the shape's
    // own coordinates (relative to the rectangle's corner).
    template <class Fn>
    gfx::Path edge(const KXShape& shape, const Rect& rect, Fn add) {
        shape.openPath(ctx, rect);
        add(shape, rect);
        // Copied before restore(), while the shape's translation is in force, so the points come
        // out relative to the corner.
        gfx::Path p = ctx.copyPath();
        // Undoes the state openPath left on the context. Without it the translation would carry
        // over into the next path.
        ctx.restore();
        return p;
    }
    // Tests the path now in the context, not a copied one, so it must follow the outline or
    // inverse call it is about.
    bool contains(Point p, gfx::FillRule rule = gfx::FillRule::NonZero) { return ctx.pathContains(p, rule); }
};

TEST_F(ShapeTest, RectangleSharedInstance) {
    // Both calls must return the same object, not just equal ones.
    EXPECT_EQ(KXRectangleShape::shape().get(), KXRectangleShape::shape().get());
    EXPECT_NE(KXRectangleShape::shape(), nullptr);
}

TEST_F(ShapeTest, RectangleOutlineIsRoundedAndRestoresState) {
    gfx::Path p = outline(*KXRectangleShape::shape(), Rect(10, 20, 100.4, 30.6));
    // The state (translation) is restored; the path stays, in user space.
    EXPECT_TRUE(ctx.ctm().isIdentity());
    auto lines = flatten(p);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].closed);
    // The size is rounded, 100.4 to 100 and 30.6 to 31, so the far corner is at (10 + 100, 20 +
    // 31) = (110, 51).
    EXPECT_TRUE(passesThrough(lines[0], {{10, 20}, {110, 20}, {110, 51}, {10, 51}}));
    EXPECT_EQ(p.boundingBox(), Rect(10, 20, 100, 31));
}

TEST_F(ShapeTest, RectangleInverseCoversOnlyTheOutside) {
    gfx::Path p = inverse(*KXRectangleShape::shape(), Rect(10, 10, 40, 20));
    auto lines = flatten(p);
    ASSERT_EQ(lines.size(), 2u);
    // The outer rectangle lies 5 beyond the shape on each side: 10 - 5 = 5 for the origin, 40 + 10
    // = 50 and 20 + 10 = 30 for the size.
    EXPECT_EQ(kxtest::flatBounds({lines[0]}), Rect(5, 5, 50, 30));
    EXPECT_EQ(kxtest::flatBounds({lines[1]}), Rect(10, 10, 40, 20));
    // (7, 7) is inside the outer rectangle only, so it counts once and is filled. (30, 20) is
    // inside both and counts twice, and (60, 40) is inside neither, so both stay empty.
    EXPECT_TRUE(contains({7, 7}, gfx::FillRule::EvenOdd));
    EXPECT_FALSE(contains({30, 20}, gfx::FillRule::EvenOdd));
    EXPECT_FALSE(contains({60, 40}, gfx::FillRule::EvenOdd));
}

TEST_F(ShapeTest, RectangleEdges) {
    const KXShape& s = *KXRectangleShape::shape();
    const Rect r(5, 5, 40, 20);
    // The edges run clockwise, each starting where the one before ended. The rectangle sits at (5,
    // 5), yet the points start from (0, 0) because edges are relative to its corner.
    struct Case {
        const char* name;
        // A member pointer lets one loop call the four edge methods, which share this signature;
        // the int is the light source angle.
        void (KXShape::*add)(gfx::Context&, const Rect&, int) const;
        Point from, to;
    } cases[] = {
        {"top", &KXShape::addTopEdgeToPath, {0, 0}, {40, 0}},
        {"right", &KXShape::addRightEdgeToPath, {40, 0}, {40, 20}},
        {"bottom", &KXShape::addBottomEdgeToPath, {40, 20}, {0, 20}},
        {"left", &KXShape::addLeftEdgeToPath, {0, 20}, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gfx::Path p = edge(s, r, [&](const KXShape& sh, const Rect& rc) { (sh.*c.add)(ctx, rc, 0); });
        auto lines = flatten(p);
        // An edge has to be one open line, so that stroking it does not draw a closing side.
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_FALSE(lines[0].closed);
        EXPECT_EQ(lines[0].points.front(), c.from);
        EXPECT_EQ(lines[0].points.back(), c.to);
    }
}

TEST_F(ShapeTest, BaseShapeAddsNothingAndHasNoInsets) {
    KXShape base;
    EXPECT_TRUE(outline(base, Rect(0, 0, 10, 10)).isEmpty());
    EXPECT_EQ(base.insetsForSize({100, 30}), gfx::EdgeInsets());
}

TEST_F(ShapeTest, RoundedRectangleRoundEndsFollowTheHeight) {
    // Radius −1: half the height, rounded (15 for 30, round(15.5) = 16 for 31).
    struct Case {
        double height, radius;
    } cases[] = {{30, 15}, {31, 16}, {20, 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.height);
        auto shape = KXRoundedRectangleShape::shapeWithRadius(-1);
        const double w = 100, h = c.height, r = c.radius;
        gfx::Path p = outline(*shape, Rect(0, 0, w, h));
        auto lines = flatten(p);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_TRUE(lines[0].closed);
        // The outline starts halfway down the right side, with the half height rounded down: for
        // 31 that is y = 15, although the radius there is 16.
        EXPECT_EQ(lines[0].points.front(), Point(w, std::floor(h / 2)));
        // The arc's middle lies at 45 degrees, so it is r - r / √2 in from both sides. For a
        // radius of 10 that is about 2.93.
        const double d = r * (1 - M_SQRT1_2);  // a corner arc's middle, in from the corner
        EXPECT_TRUE(passesThrough(lines[0], {{w, h - r},
                                             {w - d, h - d},
                                             {w - r, h},
                                             {r, h},
                                             {d, h - d},
                                             {0, r},
                                             {d, d},
                                             {r, 0},
                                             {w - r, 0},
                                             {w - d, d}}));
        // (1, 1) falls in the cut-off corner even at the smallest radius here: it is 9 * √2, about
        // 12.7, from the arc's centre at (10, 10), which is more than 10.
        EXPECT_FALSE(contains({1, 1}));
        EXPECT_TRUE(contains({r, h / 2}));
    }
}

TEST_F(ShapeTest, RoundedRectangleCornersEach) {
    // The radii are given clockwise from the top left. They all differ, so a swapped pair would
    // show up.
    auto shape = KXRoundedRectangleShape::shapeWithTopLeft(2, 4, 6, 8);
    EXPECT_EQ(shape->topLeftRadius(), 2);
    EXPECT_EQ(shape->topRightRadius(), 4);
    EXPECT_EQ(shape->bottomRightRadius(), 6);
    EXPECT_EQ(shape->bottomLeftRadius(), 8);
    gfx::Path p = outline(*shape, Rect(10, 10, 60, 40));
    auto lines = flatten(p);
    ASSERT_EQ(lines.size(), 1u);
    // The rectangle spans 10 to 70 across and 10 to 50 down, and each arc begins and ends its
    // radius away from the corner. For the bottom right, with radius 6, these are (70, 44) and
    // (64, 50).
    EXPECT_TRUE(passesThrough(lines[0], {{70, 30}, {70, 44}, {64, 50}, {18, 50}, {10, 42}, {10, 12}, {12, 10},
                                         {66, 10}, {70, 14}}));
    shape->setBottomLeftRadius(0);
    p = outline(*shape, Rect(10, 10, 60, 40));
    // With the former radius of 8 this point was outside, about 10.6 from the arc's centre at (18,
    // 42).
    EXPECT_TRUE(contains({10.5, 49.5}));  // a square corner now
}

TEST_F(ShapeTest, RoundedRectangleInverseUsesTheSameOutline) {
    auto shape = KXRoundedRectangleShape::shapeWithRadius(10);
    gfx::Path p = inverse(*shape, Rect(20, 20, 60, 40));
    auto lines = flatten(p);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(kxtest::flatBounds({lines[0]}), Rect(15, 15, 70, 50));
    // The corner arc is centred on (30, 30), about 12.7 away, beyond its radius of 10. The point
    // is thus outside the outline but inside the outer rectangle.
    EXPECT_TRUE(contains({21, 21}, gfx::FillRule::EvenOdd));   // outside the rounded corner
    EXPECT_FALSE(contains({50, 40}, gfx::FillRule::EvenOdd));  // inside the outline
    EXPECT_TRUE(contains({17, 40}, gfx::FillRule::EvenOdd));   // the ring around it
}

TEST_F(ShapeTest, RoundedRectangleLightSourceDecidesTheTopLeftCorner) {
    auto shape = KXRoundedRectangleShape::shapeWithRadius(5);
    const Rect r(0, 0, 50, 30);
    // Light from above-left (0…90): the top edge starts after the corner and
    // the left edge draws the corner arc.
    for (int light : {0, 45, 90}) {
        SCOPED_TRACE(light);
        auto top = flatten(edge(*shape, r, [&](const KXShape& s, const Rect& rc) {
            s.addTopEdgeToPath(ctx, rc, light);
        }));
        ASSERT_EQ(top.size(), 1u);
        EXPECT_EQ(top[0].points.front(), Point(5, 0));
        EXPECT_EQ(top[0].points.back(), Point(50, 5));
        auto left = flatten(edge(*shape, r, [&](const KXShape& s, const Rect& rc) {
            s.addLeftEdgeToPath(ctx, rc, light);
        }));
        ASSERT_EQ(left.size(), 1u);
        EXPECT_EQ(left[0].points.front(), Point(0, 25));
        // This end comes from an arc, so it is compared with a tolerance instead of exactly.
        EXPECT_NEAR(left[0].points.back().x, 5, 1e-9);
        EXPECT_NEAR(left[0].points.back().y, 0, 1e-9);
    }
    // Otherwise (270, 91, and a negative angle, which counts as unsigned) the
    // top edge begins with the corner and the left edge stops at (0, tl).
    for (int light : {270, 91, -10}) {
        SCOPED_TRACE(light);
        auto top = flatten(edge(*shape, r, [&](const KXShape& s, const Rect& rc) {
            s.addTopEdgeToPath(ctx, rc, light);
        }));
        ASSERT_EQ(top.size(), 1u);
        EXPECT_EQ(top[0].points.front(), Point(0, 5));
        EXPECT_TRUE(passesThrough(top[0], {{0, 5}, {5, 0}, {45, 0}, {50, 5}}));
        auto left = flatten(edge(*shape, r, [&](const KXShape& s, const Rect& rc) {
            s.addLeftEdgeToPath(ctx, rc, light);
        }));
        ASSERT_EQ(left.size(), 1u);
        EXPECT_EQ(left[0].points.back(), Point(0, 5));
    }
}

TEST_F(ShapeTest, RoundedRectangleRightAndBottomEdges) {
    auto shape = KXRoundedRectangleShape::shapeWithRadius(5);
    const Rect r(0, 0, 50, 30);
    auto right = flatten(edge(*shape, r, [&](const KXShape& s, const Rect& rc) {
        s.addRightEdgeToPath(ctx, rc, 0);
    }));
    ASSERT_EQ(right.size(), 1u);
    EXPECT_EQ(right[0].points.front(), Point(50, 5));
    // The right edge includes the bottom right arc, down to (45, 30), which is where the bottom
    // edge starts. That one in turn draws the bottom left arc up to (0, 25).
    EXPECT_TRUE(passesThrough(right[0], {{50, 25}, {45, 30}}));
    auto bottom = flatten(edge(*shape, r, [&](const KXShape& s, const Rect& rc) {
        s.addBottomEdgeToPath(ctx, rc, 0);
    }));
    ASSERT_EQ(bottom.size(), 1u);
    EXPECT_EQ(bottom[0].points.front(), Point(45, 30));
    EXPECT_NEAR(bottom[0].points.back().x, 0, 1e-9);
    EXPECT_NEAR(bottom[0].points.back().y, 25, 1e-9);
}

TEST_F(ShapeTest, RightArrowPointAndInsets) {
    // 100 × 30: the point is floor(30 / 2.8) = 10 wide.
    auto shape = KXRoundedRightArrowShape::shapeWithRadius(-1);
    // With radius -1 the right inset is half the point's width, rounded: 10 / 2 = 5. At height 33
    // the point is floor(11.79) = 11 wide, and 5.5 rounds up to 6.
    EXPECT_EQ(shape->insetsForSize({100, 30}), gfx::EdgeInsets(0, 0, 0, 5));  // round(5) → 5
    EXPECT_EQ(shape->insetsForSize({100, 33}), gfx::EdgeInsets(0, 0, 0, 6));  // round(5.5) → 6
    shape->setRadius(7.6);
    // A radius set explicitly is used as the inset itself, with its fraction dropped: 7.6 gives 7,
    // not 8.
    EXPECT_EQ(shape->insetsForSize({100, 30}), gfx::EdgeInsets(0, 0, 0, 7));
    shape->setRadius(4);
    gfx::Path p = outline(*shape, Rect(0, 0, 100, 30));
    auto lines = flatten(p);
    ASSERT_EQ(lines.size(), 1u);
    // The outline starts at the tip, halfway down the right side.
    EXPECT_EQ(lines[0].points.front(), Point(100, 15));
    EXPECT_TRUE(lines[0].closed);
    Rect box = kxtest::flatBounds(lines);
    // The tolerance allows for curves that were flattened into short lines.
    EXPECT_NEAR(box.maxX(), 100, 1e-6);
    EXPECT_NEAR(box.minX(), 0, 1e-6);
    EXPECT_TRUE(contains({50, 15}));
    EXPECT_TRUE(contains({97, 15}));   // inside the tip
    EXPECT_FALSE(contains({99, 2}));   // beside the tip
    EXPECT_FALSE(contains({99, 28}));
    EXPECT_TRUE(contains({2, 15}));    // the round back end
}

TEST_F(ShapeTest, RightArrowHasNoInversePath) {
    auto shape = KXRoundedRightArrowShape::shapeWithRadius(5);
    // The right arrow adds nothing here, not even the outer rectangle, unlike the left arrow.
    EXPECT_TRUE(inverse(*shape, Rect(0, 0, 100, 30)).isEmpty());
}

TEST_F(ShapeTest, RightArrowEdgesMeet) {
    auto shape = KXRoundedRightArrowShape::shapeWithRadius(4);  // r 4, r2 8, p 10
    const Rect r(0, 0, 100, 30);
    auto top = flatten(edge(*shape, r, [&](const KXShape& s, const Rect& rc) { s.addTopEdgeToPath(ctx, rc, 0); }));
    ASSERT_EQ(top.size(), 1u);
    EXPECT_EQ(top[0].points.front(), Point(4, 0));
    // The slanted part begins p + r2 before the right end: 100 - 10 - 8 = 82. The top edge runs on
    // from there to the tip, and the right edge goes back from the tip to (82, 30).
    EXPECT_TRUE(passesThrough(top[0], {{4, 0}, {82, 0}}));
    EXPECT_EQ(top[0].points.back(), Point(100, 15));
    auto right = flatten(edge(*shape, r, [&](const KXShape& s, const Rect& rc) { s.addRightEdgeToPath(ctx, rc, 0); }));
    EXPECT_EQ(right[0].points.front(), Point(100, 15));
    EXPECT_EQ(right[0].points.back(), Point(82, 30));
    auto bottom = flatten(edge(*shape, r, [&](const KXShape& s, const Rect& rc) { s.addBottomEdgeToPath(ctx, rc, 0); }));
    EXPECT_EQ(bottom[0].points.front(), Point(82, 30));
    EXPECT_NEAR(bottom[0].points.back().y, 26, 1e-9);
    // Light 270 makes the left edge stop below the corner, at (0, 4). The top edge above was drawn
    // with light 0 and so began after the corner, at (4, 0).
    auto left = flatten(edge(*shape, r, [&](const KXShape& s, const Rect& rc) { s.addLeftEdgeToPath(ctx, rc, 270); }));
    EXPECT_EQ(left[0].points.front(), Point(0, 26));
    EXPECT_EQ(left[0].points.back(), Point(0, 4));
}

TEST_F(ShapeTest, LeftArrowMirrorsTheRightArrow) {
    auto shape = KXRoundedLeftArrowShape::shapeWithRadius(-1);
    // The same amount as for the right arrow, but as the left inset.
    EXPECT_EQ(shape->insetsForSize({100, 30}), gfx::EdgeInsets(0, 5, 0, 0));
    shape->setRadius(4);
    EXPECT_EQ(shape->insetsForSize({100, 30}), gfx::EdgeInsets(0, 4, 0, 0));
    gfx::Path p = outline(*shape, Rect(0, 0, 100, 30));
    auto lines = flatten(p);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].points.front(), Point(0, 15));
    EXPECT_TRUE(contains({3, 15}));
    EXPECT_FALSE(contains({1, 2}));
    EXPECT_FALSE(contains({1, 28}));
    EXPECT_TRUE(contains({98, 15}));
    // Its inverse path has the outer rectangle and the outline.
    auto inv = flatten(inverse(*shape, Rect(0, 0, 100, 30)));
    ASSERT_EQ(inv.size(), 2u);
    EXPECT_TRUE(contains({1, 2}, gfx::FillRule::EvenOdd));
    EXPECT_FALSE(contains({50, 15}, gfx::FillRule::EvenOdd));
}

TEST_F(ShapeTest, LeftArrowBottomEdgeEndsByTheStoredRadius) {
    const Rect r(0, 0, 100, 30);  // p = 10
    struct Case {
        double radius;
        Point end;
    } cases[] = {
        {-1, {7, 30}},  // E = floor(p − 2) = 8, the edge ends at E − 1
        {4, {17, 30}},  // E = floor(p + 8) = 18
    };
    // Here p = floor(30 / 2.8) = 10, and E adds twice the stored radius to it. A stored -1 goes in
    // as it is, giving 10 - 2, and is not replaced by a radius worked out from the height.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.radius);
        auto shape = KXRoundedLeftArrowShape::shapeWithRadius(c.radius);
        auto bottom = flatten(edge(*shape, r, [&](const KXShape& s, const Rect& rc) {
            s.addBottomEdgeToPath(ctx, rc, 0);
        }));
        ASSERT_EQ(bottom.size(), 1u);
        EXPECT_EQ(bottom[0].points.back(), c.end);
    }
}

TEST_F(ShapeTest, LeftArrowLightSourceMovesTheTopRightCorner) {
    auto shape = KXRoundedLeftArrowShape::shapeWithRadius(4);
    const Rect r(0, 0, 100, 30);
    auto topLit = flatten(edge(*shape, r, [&](const KXShape& s, const Rect& rc) { s.addTopEdgeToPath(ctx, rc, 45); }));
    // The tip is on the left, so the light decides about the top right corner instead. In the lit
    // range the top edge stops at 100 - 4 = 96 and the right edge draws the arc; at 200 the top
    // edge draws it, down to (100, 4).
    EXPECT_EQ(topLit[0].points.back(), Point(96, 0));
    auto topDark = flatten(edge(*shape, r, [&](const KXShape& s, const Rect& rc) { s.addTopEdgeToPath(ctx, rc, 200); }));
    EXPECT_NEAR(topDark[0].points.back().x, 100, 1e-9);
    EXPECT_NEAR(topDark[0].points.back().y, 4, 1e-9);
    auto rightLit = flatten(edge(*shape, r, [&](const KXShape& s, const Rect& rc) { s.addRightEdgeToPath(ctx, rc, 45); }));
    EXPECT_EQ(rightLit[0].points.front(), Point(96, 0));
    auto rightDark = flatten(edge(*shape, r, [&](const KXShape& s, const Rect& rc) { s.addRightEdgeToPath(ctx, rc, 200); }));
    EXPECT_EQ(rightDark[0].points.front(), Point(100, 4));
    EXPECT_EQ(rightDark[0].points.back(), Point(100, 26));
    auto left = flatten(edge(*shape, r, [&](const KXShape& s, const Rect& rc) { s.addLeftEdgeToPath(ctx, rc, 0); }));
    // The left edge is the lower slant of the point, from x = 10 + 8 = 18 on the bottom up to the
    // tip.
    EXPECT_EQ(left[0].points.front(), Point(18, 30));
    EXPECT_EQ(left[0].points.back(), Point(0, 15));
}

TEST_F(ShapeTest, SpeechBubbleBodyLeavesRoomForThePoint) {
    // A point at the top or bottom takes its height of 8 from the body, 50 - 8 = 42; one at a side
    // takes its width of 10, 100 - 10 = 90. At the top or left the body also moves by that amount.
    // In the last case both apply: x is 10, the width 90 and the height 42.
    struct Case {
        double location, angle;
        Rect body;
    } cases[] = {
        {90, 90, {0, 8, 100, 42}},    // top, pointing up
        {90, 270, {0, 0, 100, 50}},   // top, pointing into the box: no room taken
        {270, 270, {0, 0, 100, 42}},  // bottom, pointing down
        {315, 200, {0, 0, 100, 42}},  // 315 still counts as the bottom
        {20, 300, {10, 0, 90, 50}},   // left
        {180, 180, {0, 0, 90, 50}},   // right
        {180, 0, {0, 0, 100, 50}},
        {315, 300, {10, 0, 90, 42}},  // 315 is both the left side and the bottom
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.location);
        auto shape = KXSpeechBubbleShape::shapeWithRadius(5, c.location, c.angle, {10, 8});
        // The rectangle's origin (30, 40) is not carried over: the body is relative to the
        // rectangle's corner.
        EXPECT_EQ(shape->subtractPointFromRect(Rect(30, 40, 100, 50)), c.body);
    }
}

TEST_F(ShapeTest, SpeechBubbleTopPoint) {
    // Location 90, angle 90, point 10 × 8 in 100 × 50: the body is (0, 8, 100,
    // 42) and the tip (50, −8) above the body, at the rectangle's top edge.
    auto shape = KXSpeechBubbleShape::shapeWithRadius(5, 90, 90, {10, 8});
    gfx::Path p = outline(*shape, Rect(20, 30, 100, 50));
    auto lines = flatten(p);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].closed);
    EXPECT_EQ(lines[0].points.front(), Point(25, 38));
    // The body's top is at 30 + 8 = 38. The point is centred at x = 20 + 50 = 70, its base reaches
    // 5 to either side, 65 to 75, and its tip touches the rectangle's top at y = 30.
    EXPECT_TRUE(passesThrough(lines[0], {{25, 38}, {65, 38}, {70, 30}, {75, 38}, {115, 38}, {120, 43}, {120, 75},
                                         {115, 80}, {25, 80}, {20, 75}, {20, 43}}));
    // At y = 33 the point is 3 below its tip, so it reaches 5 * 3 / 8, about 1.9, to either side
    // of x = 70.
    EXPECT_TRUE(contains({70, 33}));   // inside the point
    EXPECT_FALSE(contains({60, 33}));  // beside it
    EXPECT_TRUE(ctx.ctm().isIdentity());
}

TEST_F(ShapeTest, SpeechBubbleBottomPointAndEdges) {
    auto shape = KXSpeechBubbleShape::shapeWithRadius(-1, 270, 270, {10, 8});
    const Rect r(0, 0, 100, 50);  // body (0, 0, 100, 42), r = 21
    gfx::Path p = outline(*shape, r);
    auto lines = flatten(p);
    ASSERT_EQ(lines.size(), 1u);
    // Radius -1 takes half the body's height, 42 / 2 = 21, not half of the full 50. The straight
    // bottom therefore runs from 100 - 21 = 79 to 21, broken by the point between 55 and 45.
    EXPECT_TRUE(passesThrough(lines[0], {{79, 42}, {55, 42}, {50, 50}, {45, 42}, {21, 42}}));
    EXPECT_TRUE(contains({50, 46}));

    auto bottom = flatten(edge(*shape, r, [&](const KXShape& s, const Rect& rc) { s.addBottomEdgeToPath(ctx, rc, 0); }));
    ASSERT_EQ(bottom.size(), 1u);
    EXPECT_EQ(bottom[0].points.front(), Point(79, 42));
    EXPECT_NEAR(bottom[0].points.back().x, 0, 1e-9);
    EXPECT_NEAR(bottom[0].points.back().y, 21, 1e-9);

    // Each edge alone starts with its own move.
    auto small = KXSpeechBubbleShape::shapeWithRadius(5, 270, 270, {10, 8});  // body 100 × 42
    auto left = flatten(edge(*small, r, [&](const KXShape& s, const Rect& rc) { s.addLeftEdgeToPath(ctx, rc, 180); }));
    ASSERT_EQ(left.size(), 1u);
    // The left edge starts above the bottom left arc, at 42 - 5 = 37, measured on the body and not
    // on the full height. Light 180 is outside the lit range, so it stops at (0, 5) before the top
    // corner.
    EXPECT_EQ(left[0].points.front(), Point(0, 37));
    EXPECT_EQ(left[0].points.back(), Point(0, 5));
    auto top = flatten(edge(*small, r, [&](const KXShape& s, const Rect& rc) { s.addTopEdgeToPath(ctx, rc, 0); }));
    ASSERT_EQ(top.size(), 1u);
    EXPECT_EQ(top[0].points.front(), Point(5, 0));
    auto right = flatten(edge(*small, r, [&](const KXShape& s, const Rect& rc) { s.addRightEdgeToPath(ctx, rc, 0); }));
    ASSERT_EQ(right.size(), 1u);
    EXPECT_EQ(right[0].points.front(), Point(100, 5));
}

TEST_F(ShapeTest, SpeechBubbleInverse) {
    auto shape = KXSpeechBubbleShape::shapeWithRadius(5, 90, 90, {10, 8});
    auto lines = flatten(inverse(*shape, Rect(10, 10, 100, 50)));
    ASSERT_EQ(lines.size(), 2u);
    // The outer rectangle surrounds the body, not the whole bubble. The body is (10, 18, 100, 42),
    // and 5 more on each side gives (5, 13, 110, 52), so the tip at y = 10 reaches above it.
    EXPECT_EQ(kxtest::flatBounds({lines[0]}), Rect(5, 13, 110, 52));
    EXPECT_TRUE(contains({8, 30}, gfx::FillRule::EvenOdd));
    EXPECT_FALSE(contains({60, 40}, gfx::FillRule::EvenOdd));
}

TEST_F(ShapeTest, FilledRoundedRectangleLeavesCornersClear) {
    // The outline drives real painting: a filled pill leaves its corners clear.
    gfx::Context bitmap = gfx::Context::bitmap(60, 20);
    bitmap.beginPath();
    KXRoundedRectangleShape::shapeWithRadius(-1)->addToPath(bitmap, Rect(0, 0, 60, 20));
    bitmap.setFillColor(gfx::Color(1, 0, 0));
    bitmap.fillPath();
    gfx::Image img = bitmap.makeImage();
    // Opposite corners have alpha 0, as the radius of 10 cuts them off completely.
    EXPECT_EQ(img.pixelARGB(0, 0) >> 24, 0u);
    EXPECT_EQ(img.pixelARGB(59, 19) >> 24, 0u);
    EXPECT_EQ(img.pixelARGB(30, 10), 0xffff0000u);
    // (10, 10) is the centre of the left round end, so the full colour has to reach there too.
    EXPECT_EQ(img.pixelARGB(10, 10), 0xffff0000u);
}

}  // namespace
