// The style context and the structural links of a chain: content, part,
// shape, inset and box, and the chain operations of the base class.
#include <gtest/gtest.h>

#include "StyleTestSupport.h"
#include "toolkit/style/KXShape.h"
#include "toolkit/style/KXStyle.h"
#include "toolkit/style/KXStyleFills.h"
#include "toolkit/style/KXStyleText.h"

using gfx::EdgeInsets;
using gfx::Rect;
using gfx::Size;
using styletest::Probe;

TEST(StyleContext, ShapeDefaultsToTheSharedRectangle) {
    KXStyleContext a, b;
    EXPECT_EQ(a.frame(), Rect());
    EXPECT_EQ(a.contentFrame(), Rect());
    EXPECT_FALSE(a.didDrawContent());
    const KXShapePtr first = a.shape();
    ASSERT_TRUE(first);
    EXPECT_EQ(first.get(), KXRectangleShape::shape().get());
    EXPECT_EQ(a.shape().get(), first.get());
    EXPECT_EQ(b.shape().get(), first.get());

    auto round = KXRoundedRectangleShape::shapeWithRadius(4);
    a.setShape(round);
    EXPECT_EQ(a.shape().get(), round.get());
    a.setShape(nullptr);  // cleared: the plain rectangle again
    EXPECT_EQ(a.shape().get(), KXRectangleShape::shape().get());
}

TEST(StyleChain, NextAddStyleAndLookups) {
    auto text = KXTextStyle::styleWithColor(gfx::Color::black(), nullptr);
    auto otherPart = KXPartStyle::styleWithName("badge", nullptr, text);
    auto imagePart = KXPartStyle::styleWithName("image", nullptr, otherPart);
    auto box = KXBoxStyle::styleWithPadding(EdgeInsets(1, 2, 3, 4), imagePart);
    auto fill = KXSolidFillStyle::styleWithColor(gfx::Color::white(), box);

    EXPECT_EQ(fill->next(), box);
    // The receiver counts: its own class finds itself.
    EXPECT_EQ(fill->firstStyleOfClass<KXSolidFillStyle>(), fill);
    EXPECT_EQ(fill->firstStyleOfClass<KXBoxStyle>(), box);
    EXPECT_EQ(fill->firstStyleOfClass<KXTextStyle>(), text);
    EXPECT_EQ(fill->firstStyleOfClass<KXShadowStyle>(), nullptr);
    // A base class matches its subclasses.
    EXPECT_EQ(fill->firstStyleOfClass<KXStyle>(), fill);
    auto inner = KXInnerShadowStyle::styleWithColor(gfx::Color::black(), 1, Size(), nullptr);
    EXPECT_EQ(inner->firstStyleOfClass<KXShadowStyle>(), inner);

    EXPECT_EQ(fill->styleForPart("image"), imagePart);
    EXPECT_EQ(fill->styleForPart("badge"), otherPart);
    EXPECT_EQ(imagePart->styleForPart("image"), imagePart);  // the receiver itself
    EXPECT_EQ(otherPart->styleForPart("image"), nullptr);    // only links behind
    EXPECT_EQ(fill->styleForPart("missing"), nullptr);

    // addStyle appends after the last link.
    auto tail = Probe::make();
    fill->addStyle(tail);
    EXPECT_EQ(text->next(), tail);
    auto single = Probe::make();
    single->addStyle(tail);
    EXPECT_EQ(single->next(), tail);
}

TEST(StyleChain, BaseDrawAndSizePassOn) {
    auto last = Probe::make();
    last->adds = Size(3, 4);
    auto first = std::make_shared<KXStyle>(last);
    KXStyleContext c;
    c.setFrame(Rect(1, 2, 30, 40));
    first->draw(c);
    ASSERT_EQ(last->seen.size(), 1u);
    EXPECT_EQ(last->seen[0].frame, Rect(1, 2, 30, 40));
    EXPECT_EQ(first->addToSize(Size(1, 1), c), Size(4, 5));
    // The end of the chain answers what it was given.
    auto lone = std::make_shared<KXStyle>();
    EXPECT_EQ(lone->addToSize(Size(7, 8), c), Size(7, 8));
    EXPECT_EQ(lone->addToInsets(EdgeInsets(1, 2, 3, 4), Size(10, 10)), EdgeInsets(1, 2, 3, 4));
}

TEST(StyleChain, GradientSpreadsColoursWithoutStops) {
    gfx::Gradient even = KXStyle::newGradient({gfx::Color::black(), gfx::Color::grey(0.5), gfx::Color::white()});
    ASSERT_EQ(even.stops().size(), 3u);
    EXPECT_DOUBLE_EQ(even.stops()[0].location, 0);
    EXPECT_DOUBLE_EQ(even.stops()[1].location, 0.5);
    EXPECT_DOUBLE_EQ(even.stops()[2].location, 1);
    gfx::Gradient placed = KXStyle::newGradient({gfx::Color::black(), gfx::Color::white()}, {0.25, 0.75});
    ASSERT_EQ(placed.stops().size(), 2u);
    EXPECT_DOUBLE_EQ(placed.stops()[0].location, 0.25);
    EXPECT_DOUBLE_EQ(placed.stops()[1].location, 0.75);
}

TEST(StyleChain, LongChainsReleaseWithoutDeepRecursion) {
    auto tail = std::make_shared<KXStyle>();
    std::weak_ptr<KXStyle> lastLink = tail;
    KXStylePtr head = std::move(tail);
    for (int i = 0; i < 200000; ++i) head = std::make_shared<KXStyle>(std::move(head));
    std::weak_ptr<KXStyle> firstLink = head;
    head.reset();  // must not overflow the stack
    EXPECT_TRUE(firstLink.expired());
    EXPECT_TRUE(lastLink.expired());  // the whole chain went, down to its end
}

TEST(ContentStyle, LetsTheDelegateDrawAndMarksTheContent) {
    styletest::Delegate d;
    d.drawsCustom = true;
    auto probe = Probe::make();
    auto content = KXContentStyle::styleWithNext(probe);
    KXStyleContext c;
    c.setDelegate(&d);
    content->draw(c);
    EXPECT_EQ(d.customCalls, 1);
    EXPECT_TRUE(c.didDrawContent());
    ASSERT_EQ(probe->seen.size(), 1u);
    EXPECT_TRUE(probe->seen[0].didDrawContent);

    // A delegate without custom drawing leaves the flag alone.
    styletest::Delegate plain;
    KXStyleContext c2;
    c2.setDelegate(&plain);
    content->draw(c2);
    EXPECT_FALSE(c2.didDrawContent());
    KXStyleContext none;  // no delegate at all
    content->draw(none);
    EXPECT_FALSE(none.didDrawContent());
}

TEST(PartStyle, OnlyDrawPartDrawsItsChain) {
    auto own = Probe::make();
    auto behind = Probe::make();
    auto part = KXPartStyle::styleWithName("image", own, behind);
    KXStyleContext c;
    c.setFrame(Rect(0, 0, 20, 20));
    part->draw(c);
    EXPECT_TRUE(own->seen.empty());
    EXPECT_EQ(behind->seen.size(), 1u);
    part->drawPart(c);
    EXPECT_EQ(own->seen.size(), 1u);
    EXPECT_EQ(behind->seen.size(), 1u);  // drawPart does not go on along the main chain
    EXPECT_EQ(part->name(), "image");
}

TEST(ShapeStyle, SetsTheShapeAndKeepsItsInsetsFreeOfContent) {
    auto arrow = KXRoundedRightArrowShape::shapeWithRadius(-1);
    auto probe = Probe::make();
    auto style = KXShapeStyle::styleWithShape(arrow, probe);
    KXStyleContext c;
    c.setFrame(Rect(0, 0, 100, 30));
    c.setContentFrame(Rect(0, 0, 100, 30));
    style->draw(c);
    ASSERT_EQ(probe->seen.size(), 1u);
    EXPECT_EQ(probe->seen[0].shape.get(), arrow.get());
    // Radius −1 and height 30: the right inset is 5; the frame stays.
    EXPECT_EQ(probe->seen[0].contentFrame, Rect(0, 0, 95, 30));
    EXPECT_EQ(probe->seen[0].frame, Rect(0, 0, 100, 30));

    // Links in front of a shape style draw with the shared rectangle.
    auto front = Probe::make(style);
    KXStyleContext c2;
    c2.setFrame(Rect(0, 0, 100, 30));
    front->draw(c2);
    EXPECT_EQ(front->seen[0].shape.get(), KXRectangleShape::shape().get());
}

TEST(ShapeStyle, SizeIsTheShapesInsetsAroundWhatFollows) {
    auto arrow = KXRoundedLeftArrowShape::shapeWithRadius(4.5);  // left inset floor(4.5) = 4
    KXStyleContext c;
    // Without a next link: the insets alone, whatever size was given.
    EXPECT_EQ(KXShapeStyle::styleWithShape(arrow, nullptr)->addToSize(Size(50, 50), c), Size(4, 0));
    // With one: next's answer first, then widened.
    auto inner = Probe::make();
    inner->adds = Size(10, 20);
    EXPECT_EQ(KXShapeStyle::styleWithShape(arrow, inner)->addToSize(Size(1, 1), c), Size(15, 21));
    // A rounded rectangle keeps no room.
    EXPECT_EQ(KXShapeStyle::styleWithShape(KXRoundedRectangleShape::shapeWithRadius(5), inner)->addToSize(Size(), c),
              Size(10, 20));
}

TEST(ShapeStyle, InsetsAddSideBySide) {
    auto arrow = KXRoundedRightArrowShape::shapeWithRadius(-1);
    auto chain = KXInsetStyle::styleWithInset(EdgeInsets(1, 2, 3, 4), KXShapeStyle::styleWithShape(arrow, nullptr));
    // Right inset of the arrow at height 30: 5.
    EXPECT_EQ(chain->addToInsets(EdgeInsets(10, 10, 10, 10), Size(100, 30)), EdgeInsets(11, 12, 13, 19));
}

TEST(InsetStyle, MovesTheFrameInAndRounds) {
    struct Case {
        EdgeInsets inset;
        Rect frame, expected;
    };
    const Case cases[] = {
        {EdgeInsets(1.5, 1.5, 1.5, 1.5), Rect(0, 0, 100, 30), Rect(2, 2, 97, 27)},
        {EdgeInsets(-1, -1, -1, -1), Rect(10, 10, 20, 20), Rect(9, 9, 22, 22)},  // negative insets grow it
        {EdgeInsets(5, 1, 0, 1), Rect(0, 0, 80, 40), Rect(1, 5, 78, 35)},
    };
    for (const Case& k : cases) {
        auto probe = Probe::make();
        KXStyleContext c;
        c.setFrame(k.frame);
        c.setContentFrame(Rect(1, 1, 5, 5));
        KXInsetStyle::styleWithInset(k.inset, probe)->draw(c);
        ASSERT_EQ(probe->seen.size(), 1u);
        EXPECT_EQ(probe->seen[0].frame, k.expected);
        EXPECT_EQ(probe->seen[0].contentFrame, Rect(1, 1, 5, 5));  // untouched
    }
    // An inset adds no size.
    KXStyleContext c;
    EXPECT_EQ(KXInsetStyle::styleWithInset(EdgeInsets(3, 3, 3, 3), nullptr)->addToSize(Size(10, 10), c), Size(10, 10));
}

TEST(BoxStyle, PaddingMovesTheContentFrameAndAddsToTheSize) {
    KXStyleContext c;
    auto box = KXBoxStyle::styleWithPadding(EdgeInsets(4, 6, 4, 6), nullptr);
    EXPECT_EQ(box->addToSize(Size(10, 10), c), Size(22, 18));

    auto probe = Probe::make();
    auto boxed = KXBoxStyle::styleWithMargin(EdgeInsets(9, 9, 9, 9), EdgeInsets(1, 2, 3, 4), probe);
    c.setFrame(Rect(0, 0, 50, 50));
    c.setContentFrame(Rect(0, 0, 50, 50));
    boxed->draw(c);
    // Padding applies, the margin does not; the frame stays.
    EXPECT_EQ(probe->seen[0].contentFrame, Rect(2, 1, 44, 46));
    EXPECT_EQ(probe->seen[0].frame, Rect(0, 0, 50, 50));

    auto full = KXBoxStyle::styleWithMargin(EdgeInsets(0, 0, 5, 5), EdgeInsets(), Size(3, 4), 2, nullptr);
    EXPECT_EQ(full->margin(), EdgeInsets(0, 0, 5, 5));
    EXPECT_EQ(full->minSize(), Size(3, 4));
    EXPECT_EQ(full->position(), KXBoxStyle::FloatLeft);
    EXPECT_EQ(KXBoxStyle::styleWithFloats(3, nullptr)->position(), 3);
}

TEST(StyleChain, SizingOrderAddsBeforeOrAfterWhatFollows) {
    // box → shape(right arrow −1) → probe(10 × 30): the box pads first, the
    // shape widens the answer of what follows it by its insets at that size.
    auto probe = Probe::make();
    probe->adds = Size(10, 30);
    auto chain = KXBoxStyle::styleWithPadding(
        EdgeInsets(1, 1, 1, 1), KXShapeStyle::styleWithShape(KXRoundedRightArrowShape::shapeWithRadius(-1), probe));
    KXStyleContext c;
    // Padding (2, 2) + probe (10, 30) = (12, 32); the arrow's inset for
    // height 32 is floor(round(32 / 3 × 0.5)) = 5.
    EXPECT_EQ(chain->addToSize(Size(), c), Size(17, 32));
}
