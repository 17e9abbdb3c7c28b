#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

#include "GfxTestUtil.h"
#include "graphics/Context.h"
#include "graphics/Text.h"

using gfx::Color;
using gfx::Context;
using gfx::Font;
using gfx::Image;
using gfx::LineBreak;
using gfx::Point;
using gfx::Rect;
using gfx::TextAlign;
using gfx::TextLayout;
using gfx::TextOptions;

namespace {

class Text : public ::testing::Test {
protected:
    void SetUp() override { gfxtest::useTestFont(); }
};

const char* kLong =
    "The quick brown fox jumps over the lazy dog while the forum keeps loading more posts about "
    "nothing in particular, and the reader keeps scrolling down the page.";
const char* kArabicLine = "\xd9\x85\xd8\xb1\xd8\xad\xd8\xa8\xd8\xa7 \xd8\xa8\xd8\xa7\xd9\x84\xd8\xb9\xd8\xa7\xd9\x84\xd9\x85";  // مرحبا بالعالم
const char* kHebrewLine = "\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d \xd7\xa2\xd7\x95\xd7\x9c\xd7\x9d";  // שלום עולם

Image renderText(int w, int h, const std::function<void(Context&)>& draw, double scale = 1) {
    Context c = Context::bitmap(gfx::Size(w, h), scale);
    c.setFillColor(Color::black());
    draw(c);
    return c.makeImage();
}

}  // namespace

TEST_F(Text, TestFontIsTheFixedOne) {
    EXPECT_EQ(Font::systemFamily(), "DejaVu Sans");
    EXPECT_TRUE(Font::familyExists("DejaVu Sans"));
    EXPECT_FALSE(Font::familyExists("No Such Family Zubrik"));
}

TEST_F(Text, FontMetricsAreConsistent) {
    Font f = Font::system(14);
    EXPECT_EQ(f.pointSize(), 14);
    EXPECT_GT(f.ascender(), 0);
    EXPECT_LT(f.descender(), 0);
    EXPECT_DOUBLE_EQ(f.lineHeight(), f.ascender() - f.descender());
    // DejaVu Sans: ascent 0.928 em, descent 0.236 em.
    EXPECT_NEAR(f.lineHeight(), 14 * 1.164, 0.5);
    EXPECT_GT(f.underlinePosition(), 0);
    EXPECT_GT(f.underlineThickness(), 0);
    // Unhinted metrics scale linearly with the size.
    Font big = f.withSize(28);
    EXPECT_NEAR(big.widthOf("Hello"), 2 * f.widthOf("Hello"), 0.01);
    EXPECT_NEAR(big.lineHeight(), 2 * f.lineHeight(), 0.05);
    EXPECT_NEAR(f.widthOf("MM"), 2 * f.widthOfM(), 1e-6);
    EXPECT_DOUBLE_EQ(f.widthOfChar(U'M'), f.widthOfM());
    EXPECT_GT(f.widthOfChar(U'\u00e9'), 0);
    EXPECT_GT(Font::boldSystem(14).widthOf("Hello"), f.widthOf("Hello"));
    EXPECT_TRUE(Font::boldSystem(14).isBold());
    EXPECT_TRUE(Font::italicSystem(14).isItalic());
    EXPECT_EQ(Font::system(14), f);
    EXPECT_NE(Font::system(15), f);
}

TEST_F(Text, MissingFamilyFallsBackToTheSystemFamily) {
    Font missing = Font::named("No Such Family Zubrik", 16);
    EXPECT_EQ(missing.family(), "No Such Family Zubrik");
    EXPECT_NEAR(missing.widthOf("Fallback text"), Font::system(16).widthOf("Fallback text"), 1e-6);
    Font named = Font::named("DejaVu Sans", 16, true);
    EXPECT_NEAR(named.widthOf("Bold"), Font::boldSystem(16).widthOf("Bold"), 1e-6);
}

TEST_F(Text, MeasureLineRoundsUpAndTreatsNewlinesAsSpaces) {
    Font f = Font::system(14);
    gfx::Size s = gfx::measureLine("Hello, World", f);
    EXPECT_EQ(s.width, std::ceil(gfx::lineWidth("Hello, World", f) - 1e-6));
    EXPECT_EQ(s.height, std::ceil(f.lineHeight() - 1e-6));
    EXPECT_EQ(gfx::measureLine("a\nb", f), gfx::measureLine("a b", f));
    EXPECT_EQ(gfx::measureLine("", f), gfx::Size());
    // The trailing space of a word counts.
    EXPECT_GT(gfx::lineWidth("word ", f), gfx::lineWidth("word", f));
    // Cached and uncached answers agree.
    EXPECT_EQ(gfx::measureLine("Hello, World", f), s);
    gfx::clearTextCaches();
    EXPECT_EQ(gfx::measureLine("Hello, World", f), s);
    // Broken UTF-8 is measured, not refused.
    EXPECT_GT(gfx::measureLine(std::string("ab\xff\xfe" "cd"), f).width, 0);
}

TEST_F(Text, MeasuredSizeIsTheDrawnBox) {
    Font f = Font::system(20);
    for (double scale : {1.0, 2.0}) {
        gfx::Size s = gfx::measureLine("Hello, World", f);
        Image img = renderText(200, 60, [&](Context& c) { gfx::drawText(c, "Hello, World", Point(10, 10), f); }, scale);
        gfxtest::Box b = gfxtest::inkBox(img);
        ASSERT_FALSE(b.empty());
        // Ink stays inside the measured box and reaches near its right edge.
        EXPECT_GE(b.x0, int(10 * scale));
        EXPECT_LE(b.x1, int((10 + s.width) * scale));
        EXPECT_GE(b.x1, int((10 + s.width - 4) * scale));
        EXPECT_GE(b.y0, int(10 * scale));
        EXPECT_LE(b.y1, int((10 + s.height) * scale));
    }
    // Wrapped: the last line's ink ends inside the measured height.
    TextOptions o;
    o.width = 150;
    TextLayout l(kLong, f, o);
    Image img = renderText(170, 600, [&](Context& c) { l.draw(c, Point(0, 0)); });
    gfxtest::Box b = gfxtest::inkBox(img);
    EXPECT_LE(b.y1, int(l.size().height));
    EXPECT_GE(b.y1, int(l.size().height - f.lineHeight()));
    EXPECT_LE(b.x1, 150);
}

TEST_F(Text, WrappedHeightGrowsWithLines) {
    Font f = Font::system(14);
    double lh = f.lineHeight();
    gfx::Size one = gfx::measureText("short", f, 200);
    gfx::Size many = gfx::measureText(kLong, f, 200);
    gfx::Size more = gfx::measureText(std::string(kLong) + " " + kLong, f, 200);
    EXPECT_EQ(one.height, std::ceil(lh - 1e-6));
    EXPECT_GT(many.height, 3 * lh);
    EXPECT_GT(more.height, many.height + 2 * lh);
    EXPECT_LE(many.width, 200);
    // Lines are whole multiples of the line height.
    TextOptions o;
    o.width = 200;
    TextLayout l(kLong, f, o);
    size_t n = l.lines().size();
    EXPECT_NEAR(l.size().height, std::ceil(n * lh - 1e-6), 1);
    // A line limit of two keeps two lines; a height limit keeps the lines that fit.
    EXPECT_EQ(gfx::measureText(kLong, f, 200, 2).height, std::ceil(2 * lh - 1e-6));
    EXPECT_EQ(gfx::measureText(kLong, f, 200, 0, LineBreak::WordWrap, 3.5 * lh).height, std::ceil(3 * lh - 1e-6));
    EXPECT_EQ(gfx::measureText(kLong, f, 200, 0, LineBreak::WordWrap, 1).height, std::ceil(lh - 1e-6));
    // A single line ignores the width for its height.
    EXPECT_EQ(gfx::measureText(kLong, f, 200, 1).height, std::ceil(lh - 1e-6));
    // Newlines break lines even without a width.
    EXPECT_EQ(TextLayout("a\nb\nc", f).lines().size(), 3u);
}

TEST_F(Text, WordWrapBreaksLongWordsAndCharWrapCutsWords) {
    Font f = Font::system(14);
    TextOptions o;
    o.width = 60;
    TextLayout word("supercalifragilisticexpialidocious", f, o);
    EXPECT_GT(word.lines().size(), 1u);  // a word wider than the line is broken
    for (const auto& ln : word.lines()) EXPECT_LE(ln.frame.width(), 60);
    o.width = 100;
    TextLayout w("alpha beta gamma delta", f, o);
    EXPECT_EQ(w.lines()[0].text.rfind("alpha", 0), 0u);
    EXPECT_EQ(w.lines()[0].text.find("gam"), std::string::npos);
    o.lineBreak = LineBreak::CharWrap;
    TextLayout c("alpha beta gamma delta", f, o);
    // Char wrap fills the line up to a character, possibly inside a word.
    EXPECT_GE(c.lines()[0].text.size(), w.lines()[0].text.size());
}

TEST_F(Text, TruncationModesShowTheExpectedText) {
    Font f = Font::system(14);
    const std::string text = "abcdefghijklmnopqrstuvwxyz";
    double width = f.widthOf("abcdefghij");
    auto visible = [&](LineBreak mode) {
        TextOptions o;
        o.width = width;
        o.maxLines = 1;
        o.lineBreak = mode;
        TextLayout l(text, f, o);
        EXPECT_TRUE(l.isTruncated());
        EXPECT_LE(l.size().width, std::ceil(width));
        return l.visibleText();
    };
    const std::string ell = "\xE2\x80\xA6";
    std::string tail = visible(LineBreak::TruncateTail);
    EXPECT_EQ(tail.rfind("abcdefg", 0), 0u) << tail;
    EXPECT_EQ(tail.substr(tail.size() - 3), ell) << tail;
    std::string head = visible(LineBreak::TruncateHead);
    EXPECT_EQ(head.rfind(ell, 0), 0u) << head;
    EXPECT_EQ(head.substr(head.size() - 4), "wxyz") << head;
    std::string middle = visible(LineBreak::TruncateMiddle);
    EXPECT_EQ(middle.front(), 'a') << middle;
    EXPECT_EQ(middle.back(), 'z') << middle;
    size_t at = middle.find(ell);
    ASSERT_NE(at, std::string::npos);
    EXPECT_NEAR(double(at), double(middle.size() - at - 3), 1.0) << middle;  // balanced
    EXPECT_EQ(visible(LineBreak::Clip), text);  // clipped when drawn, text kept
    std::string cw = visible(LineBreak::CharWrap);
    EXPECT_EQ(text.rfind(cw, 0), 0u) << cw;
    EXPECT_LT(cw.size(), text.size());

    // Nothing is cut when the text fits.
    TextOptions o;
    o.width = 500;
    o.maxLines = 1;
    o.lineBreak = LineBreak::TruncateTail;
    TextLayout fits(text, f, o);
    EXPECT_FALSE(fits.isTruncated());
    EXPECT_EQ(fits.visibleText(), text);
    // Too narrow for anything: the ellipsis alone.
    o.width = 3;
    EXPECT_EQ(TextLayout(text, f, o).visibleText(), ell);
}

TEST_F(Text, TailTruncationOnTheLastOfSeveralLines) {
    Font f = Font::system(14);
    TextOptions o;
    o.width = 150;
    o.maxLines = 2;
    o.lineBreak = LineBreak::TruncateTail;
    TextLayout l(kLong, f, o);
    ASSERT_EQ(l.lines().size(), 2u);
    EXPECT_TRUE(l.isTruncated());
    EXPECT_FALSE(l.lines()[0].truncated);
    EXPECT_TRUE(l.lines()[1].truncated);
    const std::string& last = l.lines()[1].text;
    EXPECT_EQ(last.substr(last.size() - 3), "\xE2\x80\xA6");
    EXPECT_LE(l.lines()[1].frame.width(), 150);
    // With word wrap the extra lines are simply dropped.
    o.lineBreak = LineBreak::WordWrap;
    TextLayout w(kLong, f, o);
    EXPECT_EQ(w.lines().size(), 2u);
    EXPECT_EQ(w.lines()[1].text.find("\xE2\x80\xA6"), std::string::npos);
}

TEST_F(Text, ClipModeDrawsNothingPastTheWidth) {
    Font f = Font::system(14);
    Image img = renderText(300, 30, [&](Context& c) {
        gfx::drawText(c, "abcdefghijklmnopqrstuvwxyz", Rect(0, 0, 60, 20), f, LineBreak::Clip, TextAlign::Left, {}, 1);
    });
    gfxtest::Box b = gfxtest::inkBox(img);
    ASSERT_FALSE(b.empty());
    EXPECT_LT(b.x1, 60);
    EXPECT_GT(b.x1, 50);
}

TEST_F(Text, AlignmentPlacesLines) {
    Font f = Font::system(14);
    double w = gfx::lineWidth("Centre me", f);
    for (auto [align, expectX] : {std::pair{TextAlign::Left, 0.0}, {TextAlign::Center, (200 - w) / 2},
                                  {TextAlign::Right, 200 - w}, {TextAlign::Natural, 0.0}}) {
        TextOptions o;
        o.width = 200;
        o.align = align;
        TextLayout l("Centre me", f, o);
        ASSERT_EQ(l.lines().size(), 1u);
        EXPECT_NEAR(l.lines()[0].frame.x(), expectX, 1e-6) << int(align);
    }
}

TEST_F(Text, RightToLeftTextMeasuresAndRightAligns) {
    Font f = Font::system(16);
    for (const char* t : {kArabicLine, kHebrewLine}) {
        gfx::Size s = gfx::measureLine(t, f);
        EXPECT_GT(s.width, 20) << t;
        EXPECT_EQ(s.height, std::ceil(f.lineHeight() - 1e-6));
        TextOptions o;
        o.width = 300;
        o.align = TextAlign::Natural;
        TextLayout l(t, f, o);
        ASSERT_EQ(l.lines().size(), 1u);
        EXPECT_TRUE(l.lines()[0].rightToLeft);
        EXPECT_NEAR(l.lines()[0].frame.maxX(), 300, 1e-6);
        Image img = renderText(320, 40, [&](Context& c) { l.draw(c, Point(0, 0)); });
        gfxtest::Box b = gfxtest::inkBox(img);
        ASSERT_FALSE(b.empty());
        EXPECT_GE(b.x1, 295);
        EXPECT_GT(b.x0, 150);
    }
    // Mixed text shapes into one line with both scripts.
    std::string mixed = std::string("abc ") + kHebrewLine + " def";
    EXPECT_GT(gfx::lineWidth(mixed, f), gfx::lineWidth("abc  def", f) + 20);
    TextLayout m(mixed, f);
    EXPECT_FALSE(m.lines()[0].rightToLeft);
}

TEST_F(Text, CaretOffsetsAndHitTests) {
    Font f = Font::system(14);
    const std::string t = "Hello world";
    double prev = -1;
    for (size_t i = 0; i <= 11; ++i) {
        double x = gfx::caretOffset(t, f, i);
        EXPECT_GT(x, prev) << i;
        prev = x;
        EXPECT_EQ(gfx::caretIndexAt(t, f, x + 0.5), i) << i;
    }
    EXPECT_NEAR(gfx::caretOffset(t, f, 11), gfx::lineWidth(t, f), 1e-6);
    EXPECT_NEAR(gfx::caretOffset(t, f, 5), gfx::lineWidth("Hello", f), 1e-6);
    EXPECT_EQ(gfx::caretOffset(t, f, 99), gfx::caretOffset(t, f, 11));
    EXPECT_EQ(gfx::caretIndexAt(t, f, -10), 0u);
    EXPECT_EQ(gfx::caretIndexAt(t, f, 1000), 11u);
    // Indices count characters, not bytes.
    const std::string u = "h\xc3\xa9llo";  // héllo
    EXPECT_NEAR(gfx::caretOffset(u, f, 2), gfx::lineWidth("h\xc3\xa9", f), 1e-6);
    EXPECT_EQ(gfx::caretIndexAt(u, f, gfx::caretOffset(u, f, 2) + 0.5), 2u);
    // Right to left: the caret before the first character stands at the right end.
    EXPECT_NEAR(gfx::caretOffset(kHebrewLine, f, 0), gfx::lineWidth(kHebrewLine, f), 0.01);
    EXPECT_EQ(gfx::caretIndexAt(kHebrewLine, f, gfx::lineWidth(kHebrewLine, f) - 0.5), 0u);
}

TEST_F(Text, ShrinkToFitFindsTheLargestSize) {
    Font f = Font::system(20);
    const std::string t = "A title that is too long";
    double width = gfx::lineWidth(t, f) * 0.7;
    double s = gfx::fittingFontSize(t, f, width, 8);
    EXPECT_LT(s, 20);
    EXPECT_GE(s, 8);
    EXPECT_LE(gfx::lineWidth(t, f.withSize(s)), width);
    EXPECT_GT(gfx::lineWidth(t, f.withSize(s + 0.5)), width);
    EXPECT_EQ(gfx::fittingFontSize(t, f, 5, 12), 12);         // nothing fits: the minimum
    EXPECT_EQ(gfx::fittingFontSize(t, f, 10000, 12), 20);     // fits: the font's size
    EXPECT_EQ(gfx::fittingFontSize(t, f, width, 0), 20);      // no minimum: never shrinks

    double used = 0;
    Image img = renderText(400, 40, [&](Context& c) {
        gfx::drawLineFitting(c, t, Point(0, 0), width, f, 8, LineBreak::TruncateTail, true, {}, &used);
    });
    EXPECT_EQ(used, s);
    EXPECT_LE(gfxtest::inkBox(img).x1, int(std::ceil(width)));
}

TEST_F(Text, DrawingColourUnderlineAndShadow) {
    Font f = Font::system(20);
    gfx::TextStyle red;
    red.color = Color(1, 0, 0, 1);
    Image img = renderText(200, 40, [&](Context& c) { gfx::drawText(c, "IIII", Point(5, 5), f, red); });
    gfxtest::Box b = gfxtest::inkBox(img, 250);
    ASSERT_FALSE(b.empty());
    Color ink = img.pixel(b.x0 + 1, (b.y0 + b.y1) / 2);
    EXPECT_GT(ink.r, 0.9);
    EXPECT_LT(ink.g, 0.1);

    gfx::TextStyle under;
    under.underline = true;
    Image plain = renderText(200, 40, [&](Context& c) { gfx::drawText(c, "IIII", Point(5, 5), f); });
    Image lined = renderText(200, 40, [&](Context& c) { gfx::drawText(c, "IIII", Point(5, 5), f, under); });
    int underlineY = int(5 + f.ascender() + f.underlinePosition() + f.underlineThickness() / 2);
    int between = int(5 + gfx::lineWidth("I", f) * 1.5);  // between two strokes of "I"
    EXPECT_EQ(plain.pixel(between, underlineY).a, 0);
    EXPECT_GT(lined.pixel(between, underlineY).a, 0.5);

    gfx::TextStyle shadow;
    shadow.hasShadow = true;
    shadow.shadowOffset = gfx::Size(0, 10);
    shadow.shadowColor = Color(0, 0, 1, 1);
    Image shadowed = renderText(200, 60, [&](Context& c) { gfx::drawText(c, "IIII", Point(5, 5), f, shadow); });
    gfxtest::Box sb = gfxtest::inkBox(shadowed);
    EXPECT_GE(sb.y1, b.y1 + 9);
    Color below = shadowed.pixel(sb.x0 + 1, sb.y1 - 1);
    EXPECT_GT(below.b, 0.9);
}

TEST_F(Text, DrawInRectUsesTheRectHeightForLines) {
    Font f = Font::system(14);
    Image img = renderText(220, 200, [&](Context& c) {
        gfx::Size s = gfx::drawText(c, kLong, Rect(0, 0, 200, 2.5 * f.lineHeight()), f, LineBreak::TruncateTail);
        EXPECT_EQ(s.height, std::ceil(2 * f.lineHeight() - 1e-6));
    });
    gfxtest::Box b = gfxtest::inkBox(img);
    EXPECT_LE(b.y1, int(2 * f.lineHeight()) + 1);
}

TEST_F(Text, MeasuringAndDrawingFromSeveralThreads) {
    Font f = Font::system(13);
    const double expected = gfx::lineWidth("steady width", f);
    std::vector<std::thread> threads;
    std::atomic<int> mismatches{0};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            Context c = Context::bitmap(200, 40);
            for (int i = 0; i < 50; ++i) {
                if (gfx::lineWidth("steady width", f) != expected) ++mismatches;
                gfx::measureText(kLong, Font::system(10 + t), 120);
                gfx::drawText(c, "thread " + std::to_string(i), Point(0, 0), f);
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(mismatches.load(), 0);
}

// Wrapped sizes are kept between calls: the kept size is the one a new layout
// gives, for every option, and a change of the system family is seen.
TEST_F(Text, KeptWrappedSizesMatchNewLayoutsAndFollowTheFamily) {
    Font f = Font::system(14);
    const struct {
        double width;
        int maxLines;
        LineBreak mode;
        double maxHeight;
    } cases[] = {{200, 0, LineBreak::WordWrap, 0}, {120, 0, LineBreak::WordWrap, 0}, {200, 2, LineBreak::WordWrap, 0},
                 {200, 0, LineBreak::CharWrap, 0}, {200, 0, LineBreak::WordWrap, 40},  {0, 0, LineBreak::WordWrap, 0}};
    for (const auto& c : cases) {
        TextOptions o;
        o.width = c.width;
        o.maxLines = c.maxLines;
        o.lineBreak = c.mode;
        o.maxHeight = c.maxHeight;
        const gfx::Size fresh = TextLayout(kLong, f, o).size();
        for (int round = 0; round < 2; ++round)
            EXPECT_EQ(gfx::measureText(kLong, f, c.width, c.maxLines, c.mode, c.maxHeight), fresh) << c.width;
    }
    const gfx::Size sans = gfx::measureText(kLong, f, 200);
    gfx::Font::addFontFile("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf");
    gfx::Font::setSystemFamily("DejaVu Sans Mono");
    const gfx::Size mono = gfx::measureText(kLong, Font::system(14), 200);
    gfx::Font::setSystemFamily("DejaVu Sans");
    EXPECT_NE(mono, sans);
    EXPECT_EQ(gfx::measureText(kLong, Font::system(14), 200), sans);
}

// A single line is measured without a layout: every kind of text measures
// what a one-line layout of it gives, to the last unit (width and height,
// fallback fonts, both directions, marks, joiners, tabs, invisible characters).
TEST_F(Text, SingleLineSizesAreTheOnesOfALayout) {
    const char* texts[] = {
        "AVATAR Ty. Yo, WAVE. ",                                                   // kerning pairs
        "firmware update 2.3 ",                                                    // plain words, trailing space
        "   ",                                                                     // white space only
        kArabicLine,                                                               // joined right-to-left
        kHebrewLine,
        "abc \xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d 2024 \xd9\x85\xd8\xb1\xd8\xad\xd8\xa8\xd8\xa7 (edit) ",  // mixed
        "\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d (2024) ",                               // neutrals in a right-to-left line
        "e\xcc\x81 a\xcc\x88\xcc\x81 n\xcc\x83",                                   // combining marks
        "\xcc\x81" "abc",                                                          // a mark with nothing before it
        "\xf0\x9f\x98\x80 \xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd ok",                    // emoji, skin tone
        "\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x91\xa7",  // joined emoji family
        "\xe6\xbc\xa2\xe5\xad\x97\xe3\x81\x8b\xe3\x81\xaa \xed\x95\x9c\xea\xb8\x80",  // CJK, kana, hangul
        "\xe0\xa4\xa8\xe0\xa4\xae\xe0\xa4\xb8\xe0\xa5\x8d\xe0\xa4\xa4\xe0\xa5\x87",  // Devanagari conjunct
        "a\tb\tc",                                                                 // tab stops (the layout's)
        "co\xc2\xad" "operate",                                                    // soft hyphen
        "zero\xe2\x80\x8bwidth\xe2\x80\x8djoin",                                   // ZWSP, ZWJ
        "non\xc2\xa0" "breaking",                                                  // no-break space
        "bell\x07 unit\x1f vt\x0b",                                               // control characters
        "http://example.org/docs?page=78&x=1",
        "a long line of words that goes well past the sixty-four bytes kept for single words, measured each time",
    };
    for (const Font& f : {Font::system(14), Font::boldSystem(13), Font::italicSystem(17)}) {
        for (const char* text : texts) {
            TextOptions one;
            one.maxLines = 1;
            const TextLayout layout(text, f, one);
            ASSERT_EQ(layout.lines().size(), 1u) << text;
            const gfx::Rect line = layout.lines()[0].frame;
            EXPECT_EQ(f.widthOf(text), line.width()) << text;
            EXPECT_EQ(gfx::lineWidth(text, f), line.width()) << text;
            EXPECT_EQ(gfx::measureLine(text, f), layout.size()) << text;
            EXPECT_GT(line.height(), 0) << text;
        }
    }
}

// Single-line sizes are kept for a bounded number of texts: past the bound the
// oldest go, and every text still measures what a layout of it gives (kept,
// dropped and measured again, or touched again just before the bound).
TEST_F(Text, KeptLineSizesStayRightPastTheirBound) {
    const Font f = Font::system(15);
    auto word = [](int i) { return "w" + std::to_string(i * 7) + (i % 3 ? " " : "\xc3\xa9 "); };
    auto layoutSize = [&](const std::string& text) {
        TextOptions one;
        one.maxLines = 1;
        return TextLayout(text, f, one).size();
    };
    const int count = 9000;  // more than the texts kept
    for (int i = 0; i < count; ++i) {
        gfx::measureLine(word(i), f);
        if (i % 1000 == 999) gfx::measureLine(word(1), f);  // kept in use
    }
    for (int i : {0, 1, 2, 500, 4000, count - 2, count - 1})
        EXPECT_EQ(gfx::measureLine(word(i), f), layoutSize(word(i))) << word(i);
}

// Short lines drawn at a point keep their shaped layout: what they draw and
// the size they return stay those of a new layout, for each font and scale,
// also after the kept layouts were emptied for being too many.
TEST_F(Text, KeptLinesDrawWhatANewLayoutDraws) {
    const Font fonts[] = {Font::system(14), Font::system(20), Font::boldSystem(14), Font::italicSystem(14)};
    const char* texts[] = {":)", "Hello, World", kArabicLine, "\xF0\x9F\x98\x80"};  // 😀
    TextOptions one;
    one.maxLines = 1;
    auto check = [&](const char* text, const Font& f, double scale) {
        const TextLayout fresh(text, f, one);
        const Image expected = renderText(240, 60, [&](Context& c) { fresh.draw(c, Point(3.5, 4)); }, scale);
        for (int round = 0; round < 2; ++round) {
            gfx::Size drawn;
            const Image got = renderText(240, 60, [&](Context& c) { drawn = gfx::drawText(c, text, Point(3.5, 4), f); },
                                         scale);
            EXPECT_EQ(drawn, fresh.size()) << text << " at " << f.pointSize();
            EXPECT_TRUE(gfxtest::samePixels(got, expected)) << text << " at " << f.pointSize() << " scale " << scale;
        }
    };
    for (double scale : {1.0, 2.0})
        for (const Font& f : fonts)
            for (const char* t : texts) check(t, f, scale);
    // The same text in two sizes is two drawings.
    Context small = Context::bitmap(gfx::Size(1, 1));
    EXPECT_LT(gfx::drawText(small, ":)", Point(), fonts[0]).width, gfx::drawText(small, ":)", Point(), fonts[1]).width);
    // Past the bound of what is kept.
    for (int i = 0; i < 600; ++i) {
        Context c = Context::bitmap(gfx::Size(10, 10));
        gfx::drawText(c, "w" + std::to_string(i), Point(), fonts[0]);
    }
    check(":)", fonts[0], 1);
}
