// Text, image, mask and blend styles.
#include <gtest/gtest.h>

#include <cmath>

#include "StyleTestSupport.h"
#include "graphics/Text.h"
#include "toolkit/loading/KXURLCache.h"
#include "toolkit/style/KXShape.h"
#include "toolkit/style/KXStyleFills.h"
#include "toolkit/style/KXStyleText.h"

using gfx::Color;
using gfx::Font;
using gfx::Rect;
using gfx::Size;
using styletest::colorNear;
using styletest::Delegate;
using styletest::drawChain;
using styletest::Probe;

namespace {

class TextStyleTest : public ::testing::Test {
protected:
    void SetUp() override { styletest::useTestFont(); }
    const Font font = Font::system(14);
};

std::shared_ptr<KXTextStyle> textStyle(int align, int valign, int lines = 1) {
    return KXTextStyle::styleWithFont(Font::system(14), Color::black(), 0, std::nullopt, Size(), align, valign, 4,
                                      lines, nullptr);
}

// The box of the pixels darker than `level` (text on a clear bitmap: alpha).
Rect inkBox(const gfx::Image& img, double minAlpha = 0.3) {
    int x0 = img.pixelWidth(), y0 = img.pixelHeight(), x1 = -1, y1 = -1;
    for (int y = 0; y < img.pixelHeight(); ++y) {
        for (int x = 0; x < img.pixelWidth(); ++x) {
            if (img.pixel(x, y).a >= minAlpha) {
                x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
            }
        }
    }
    return x1 < 0 ? Rect() : Rect(x0, y0, x1 - x0 + 1, y1 - y0 + 1);
}

}  // namespace

TEST_F(TextStyleTest, DefaultsOfANewStyle) {
    auto s = std::make_shared<KXTextStyle>();
    EXPECT_FALSE(s->font());
    EXPECT_FALSE(s->color());
    EXPECT_FALSE(s->shadowColor());
    EXPECT_EQ(s->minimumFontSize(), 0);
    EXPECT_EQ(s->numberOfLines(), 1);
    EXPECT_EQ(s->textAlignment(), 1);
    EXPECT_EQ(s->verticalAlignment(), 0);
    EXPECT_EQ(s->lineBreakMode(), 4);
}

TEST_F(TextStyleTest, MeasuresOneLineWhateverTheWidth) {
    auto one = textStyle(1, 0, 1);
    const std::string text = "A fairly long line of text that would wrap";
    const Size line = gfx::measureLine(text, font);
    EXPECT_EQ(one->sizeOfText(text, font, Size(50, 0)), line);
    EXPECT_EQ(one->sizeOfText(text, font, Size(1000, 0)), line);
}

TEST_F(TextStyleTest, LimitsTheHeightToTheLineCount) {
    const std::string text = "one two three four five six seven eight nine ten eleven twelve";
    auto two = textStyle(0, 1, 2);
    auto any = textStyle(0, 1, 0);
    const Size all = any->sizeOfText(text, font, Size(60, 0));
    ASSERT_GT(all.height, 4 * font.lineHeight());  // five or more lines at width 60
    const Size cut = two->sizeOfText(text, font, Size(60, 0));
    EXPECT_DOUBLE_EQ(cut.height, 2 * font.lineHeight());
    EXPECT_EQ(cut.width, all.width);
    // Fewer lines than the limit keep their own height.
    EXPECT_EQ(two->sizeOfText("short", font, Size(60, 0)).height, any->sizeOfText("short", font, Size(60, 0)).height);
}

TEST_F(TextStyleTest, PlacesTextByItsAlignments) {
    const std::string text = "Hello";
    const Size t = gfx::measureLine(text, font);
    const Size area(100, 20);
    struct Case {
        int align, valign;
        double x, y;
    };
    const Case cases[] = {
        {1, 0, std::round(50 - t.width / 2), std::round(10 - t.height / 2)},  // centred
        {2, 0, 100 - t.width, std::round(10 - t.height / 2)},                  // right
        {0, 1, 0, 0},                                                           // left, top
        {1, 2, std::round(50 - t.width / 2), 20 - t.height},                    // centred, bottom
        {7, 9, 0, 0},                                                           // unknown values: left, top
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.align * 10 + k.valign);
        Rect r = textStyle(k.align, k.valign)->rectForText(text, area, font);
        EXPECT_EQ(r, Rect(k.x, k.y, t.width, t.height));
    }
    // Left and bottom: the whole area, unmeasured.
    EXPECT_EQ(textStyle(0, 2)->rectForText(text, area, font), Rect(0, 0, 100, 20));
    // Text wider than the area starts at 0 whatever the alignment.
    const std::string wide = "A line that is much wider than the area";
    EXPECT_EQ(textStyle(1, 1)->rectForText(wide, Size(40, 20), font).x(), 0);
    EXPECT_EQ(textStyle(2, 1)->rectForText(wide, Size(40, 20), font).x(), 0);
}

TEST_F(TextStyleTest, DrawsTheDelegatesTextAndMarksTheContent) {
    Delegate d;
    d.text = "Hi";
    d.drawsCustom = true;
    auto style = KXTextStyle::styleWithFont(Font::boldSystem(14), Color(1, 0, 0), nullptr);
    KXStyleContext out;
    gfx::Image img = drawChain(style, Size(60, 30), &d, std::nullopt, &out);
    EXPECT_TRUE(out.didDrawContent());
    EXPECT_EQ(d.customCalls, 0);  // text drawn: no custom content
    // Centred, one line: the content frame is where the text went, relative to the area.
    const Size t = gfx::measureLine("Hi", Font::boldSystem(14));
    EXPECT_EQ(out.contentFrame(), Rect(std::round(30 - t.width / 2), std::round(15 - t.height / 2), t.width, t.height));
    Rect ink = inkBox(img);
    ASSERT_FALSE(ink.isEmpty());
    EXPECT_GE(ink.x(), out.contentFrame().x() - 1);
    EXPECT_LE(ink.x() + ink.width(), out.contentFrame().x() + t.width + 1);
    // The ink is red.
    bool sawRed = false;
    for (int y = int(ink.y()); y < ink.y() + ink.height(); ++y) {
        for (int x = int(ink.x()); x < ink.x() + ink.width(); ++x) {
            Color p = img.pixel(x, y);
            if (p.a > 0.9 && p.r > 0.9 && p.g < 0.1 && p.b < 0.1) sawRed = true;
        }
    }
    EXPECT_TRUE(sawRed);
}

TEST_F(TextStyleTest, WithoutTextTheDelegateDrawsItsOwnContent) {
    Delegate d;  // no text
    d.drawsCustom = true;
    auto probe = Probe::make();
    auto style = KXTextStyle::styleWithColor(Color::black(), probe);
    KXStyleContext out;
    drawChain(style, Size(40, 20), &d, std::nullopt, &out);
    EXPECT_EQ(d.customCalls, 1);
    EXPECT_TRUE(out.didDrawContent());
    EXPECT_EQ(probe->seen.size(), 1u);  // and passes on

    // Content already drawn by an earlier link: no second custom drawing.
    Delegate d2;
    d2.drawsCustom = true;
    auto chain = KXContentStyle::styleWithNext(KXTextStyle::styleWithColor(Color::black(), nullptr));
    drawChain(chain, Size(40, 20), &d2);
    EXPECT_EQ(d2.customCalls, 1);

    // A delegate that neither gives text nor draws leaves the flag unset.
    Delegate quiet;
    KXStyleContext q;
    drawChain(KXTextStyle::styleWithColor(Color::black(), nullptr), Size(40, 20), &quiet, std::nullopt, &q);
    EXPECT_FALSE(q.didDrawContent());
}

TEST_F(TextStyleTest, MultiLineTextWrapsInsideTheArea) {
    Delegate d;
    d.text = "one two three four five six";
    auto style = KXTextStyle::styleWithFont(font, Color::black(), 0, std::nullopt, Size(), 0, 1, 0, 0, nullptr);
    KXStyleContext out;
    gfx::Image img = drawChain(style, Size(70, 120), &d, std::nullopt, &out);
    const Size measured = gfx::measureText(*d.text, font, 70);
    EXPECT_EQ(out.contentFrame(), Rect(0, 0, measured.width, measured.height));
    Rect ink = inkBox(img);
    EXPECT_LE(ink.x() + ink.width(), 70);
    EXPECT_GT(ink.height(), 2 * font.lineHeight());  // several lines
}

TEST_F(TextStyleTest, ShrinksToTheMinimumFontSizeToFit) {
    Delegate d;
    d.text = "Moderation";
    const Font big = Font::boldSystem(14);
    auto fixed = KXTextStyle::styleWithFont(big, Color::black(), 0, std::nullopt, Size(), 0, 1, 2, 1, nullptr);
    auto shrinking = KXTextStyle::styleWithFont(big, Color::black(), 8, std::nullopt, Size(), 0, 1, 2, 1, nullptr);
    const double full = gfx::lineWidth(*d.text, big);
    const double area = std::floor(full * 0.75);
    KXStyleContext a, b;
    drawChain(fixed, Size(area, 30), &d, std::nullopt, &a);
    drawChain(shrinking, Size(area, 30), &d, std::nullopt, &b);
    // Clipped at full size versus shrunk: the shrunk line is lower.
    EXPECT_LT(b.contentFrame().height(), a.contentFrame().height());
    EXPECT_LE(b.contentFrame().width(), area);
}

TEST_F(TextStyleTest, SizeOfTheDelegatesText) {
    Delegate d;
    d.text = "Inbox";
    const Font bold = Font::boldSystem(14);
    auto style = KXTextStyle::styleWithFont(bold, Color::black(), KXStylePtr(nullptr));
    EXPECT_EQ(styletest::chainSize(style, &d), gfx::measureLine("Inbox", bold));
    // The context's font serves a style without one.
    auto plain = KXTextStyle::styleWithColor(Color::black(), nullptr);
    EXPECT_EQ(styletest::chainSize(plain, &d, Font::system(20)), gfx::measureLine("Inbox", Font::system(20)));
    // No text: nothing added.
    Delegate none;
    EXPECT_EQ(styletest::chainSize(style, &none), Size());
    EXPECT_EQ(styletest::chainSize(style, nullptr), Size());
    // Two lines at most, in the content frame's width.
    d.text = "one two three four five six seven eight nine ten";
    auto two = KXTextStyle::styleWithFont(bold, Color::black(), 0, std::nullopt, Size(), 0, 1, 0, 2, nullptr);
    KXStyleContext c;
    c.setDelegate(&d);
    c.setContentFrame(Rect(0, 0, 80, 0));
    EXPECT_DOUBLE_EQ(two->addToSize(Size(), c).height, 2 * bold.lineHeight());
}

TEST_F(TextStyleTest, TextShadowFallsInTheOffsetsDirection) {
    Delegate d;
    d.text = "III";
    auto style = KXTextStyle::styleWithFont(Font::boldSystem(20), Color::white(), 0, Color::black(), Size(0, 3),
                                            nullptr);
    gfx::Image img = drawChain(style, Size(60, 40), &d);
    // Find a white column of the text and look below its lowest white pixel.
    Rect ink = inkBox(img, 0.9);
    ASSERT_FALSE(ink.isEmpty());
    bool darkBelow = false;
    for (int x = int(ink.x()); x < ink.x() + ink.width(); ++x) {
        int lastWhite = -1;
        for (int y = 0; y < 40; ++y) {
            Color p = img.pixel(x, y);
            if (p.a > 0.9 && p.r > 0.9) lastWhite = y;
        }
        if (lastWhite >= 0 && lastWhite + 2 < 40) {
            Color below = img.pixel(x, lastWhite + 2);
            if (below.a > 0.8 && below.r < 0.2) darkBelow = true;
        }
    }
    EXPECT_TRUE(darkBelow);
}

// ---------------------------------------------------------------- image

TEST(ImageStyle, SizeRules) {
    const gfx::Image pic = gfx::Image::filled(30, 20, Color(0, 1, 0));
    Delegate d;
    d.image = pic;
    struct Case {
        int mode;
        Size size;
        bool withImage;
        Size expected;
    };
    const Case cases[] = {
        {1, Size(40, 40), true, Size(40, 40)},   // a set size wins
        {0, Size(40, 0), false, Size(40, 0)},    // either side counts
        {1, Size(), true, Size()},               // aspect fit: nothing
        {0, Size(), true, Size()},               // scale to fill: nothing
        {2, Size(), true, Size()},               // aspect fill: nothing
        {4, Size(), true, Size(30, 20)},         // centre: the image's size
        {7, Size(), true, Size(30, 20)},
        {4, Size(), false, Size()},              // no image
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.mode);
        auto s = KXImageStyle::styleWithImage(gfx::Image(), gfx::Image(), k.mode, k.size, nullptr);
        EXPECT_EQ(styletest::chainSize(s, k.withImage ? &d : nullptr), k.expected);
    }
    // The style's own image comes before the delegate's.
    auto own = KXImageStyle::styleWithImage(gfx::Image::filled(8, 6, Color::black()), gfx::Image(), 4, Size(), nullptr);
    EXPECT_EQ(styletest::chainSize(own, &d), Size(8, 6));
}

TEST(ImageStyle, WithoutAnyImageDrawsNothingAndPassesOn) {
    auto probe = Probe::make();
    auto s = KXImageStyle::styleWithImageURL("bundle://no/such/image.png", probe);
    Delegate d;  // no image either
    gfx::Image img = drawChain(s, Size(20, 20), &d);
    EXPECT_TRUE(colorNear(img.pixel(10, 10), Color::clear()));
    EXPECT_EQ(probe->seen.size(), 1u);
    EXPECT_TRUE(s->image().isNull());
}

TEST(ImageStyle, DrawsClippedToTheShape) {
    Delegate d;
    d.image = gfx::Image::filled(40, 40, Color(0, 0, 1));
    auto chain = KXShapeStyle::styleWithShape(
        KXRoundedRectangleShape::shapeWithRadius(-1),
        KXImageStyle::styleWithImage(gfx::Image(), gfx::Image(), 0, Size(), nullptr));
    gfx::Image img = drawChain(chain, Size(40, 40), &d);
    EXPECT_TRUE(colorNear(img.pixel(20, 20), Color(0, 0, 1)));
    EXPECT_TRUE(colorNear(img.pixel(1, 1), Color::clear()));  // outside the round outline
}

TEST(ImageStyle, URLImageComesFromTheSharedCacheAndIsKept) {
    const std::string url = "bundle://test/kx-style-image.png";
    auto s = KXImageStyle::styleWithImageURL(url, nullptr);
    EXPECT_TRUE(s->image().isNull());  // not in the cache yet: asked again next time
    gfx::Image pic = gfx::Image::filled(4, 4, Color(1, 0, 0));
    KXURLCache::sharedCache().storeImage(pic, url);
    gfx::Image got = s->image();
    ASSERT_FALSE(got.isNull());
    EXPECT_TRUE(got.sameData(pic));
    KXURLCache::sharedCache().removeAllImages();
    EXPECT_TRUE(s->image().sameData(pic));  // kept by the style
}

// ---------------------------------------------------------------- mask and blend

TEST(BlendStyle, ModeZeroChangesNothingAndOtherModesApplyBehindOnly) {
    auto red = [] { return KXSolidFillStyle::styleWithColor(Color(1, 0, 0), nullptr); };
    gfx::Image normal = drawChain(KXBlendStyle::styleWithBlend(0, red()), Size(10, 10));
    gfx::Image plain = drawChain(red(), Size(10, 10));
    EXPECT_TRUE(colorNear(normal.pixel(5, 5), plain.pixel(5, 5)));

    // Source-atop draws only where something is already painted: a blue
    // 10-point box, then red over a frame grown to 30 points.
    auto half = KXSolidFillStyle::styleWithColor(
        Color(0, 0, 1), KXBlendStyle::styleWithBlend(20, KXInsetStyle::styleWithInset(gfx::EdgeInsets(0, 0, 0, -20),
                                                                                        red())));
    gfx::Context ctx = gfx::Context::bitmap(Size(30, 10));
    KXStyleContext c(&ctx);
    c.setFrame(Rect(0, 0, 10, 10));
    half->draw(c);
    gfx::Image img = ctx.makeImage();
    EXPECT_TRUE(colorNear(img.pixel(5, 5), Color(1, 0, 0)));    // red over blue
    EXPECT_TRUE(colorNear(img.pixel(20, 5), Color::clear()));  // nothing under it: nothing drawn
}

TEST(MaskStyle, LimitsTheLinksBehindToTheMask) {
    // An opaque white 10 × 10 mask (white lets paint through) in a 20 × 20
    // frame: it shows at the bottom left (the space is flipped over the
    // frame's height).
    auto mask = gfx::Image::filled(10, 10, Color::white());
    auto chain = KXMaskStyle::styleWithMask(mask, KXSolidFillStyle::styleWithColor(Color(0, 1, 0), nullptr));
    gfx::Image img = drawChain(chain, Size(20, 20));
    EXPECT_TRUE(colorNear(img.pixel(5, 15), Color(0, 1, 0)));
    EXPECT_TRUE(colorNear(img.pixel(5, 5), Color::clear()));
    EXPECT_TRUE(colorNear(img.pixel(15, 15), Color::clear()));
    // Without a mask the chain draws as it is.
    gfx::Image open = drawChain(KXMaskStyle::styleWithMask(gfx::Image(), KXSolidFillStyle::styleWithColor(
                                                                              Color(0, 1, 0), nullptr)),
                                Size(20, 20));
    EXPECT_TRUE(colorNear(open.pixel(5, 5), Color(0, 1, 0)));
}
