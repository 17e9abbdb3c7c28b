// Long texts are laid out by parts and cut to what their box can show; what
// shows must be what one layout of the whole text shows. The reference here
// is Pango itself: one PangoLayout over the whole text, set up as the text
// engine sets up its own (72 dpi, unhinted metrics, unrounded positions).
#include <gtest/gtest.h>
#include <pango/pangocairo.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "GfxTestUtil.h"
#include "graphics/Text.h"

using gfx::Font;
using gfx::LineBreak;
using gfx::TextLayout;
using gfx::TextOptions;

namespace {

const std::string kEllipsisText = "\xE2\x80\xA6";

struct WholeLine {
    std::string text;
    double top = 0, height = 0, width = 0;
    bool rightToLeft = false;
};

// The lines of one Pango layout over the whole text.
std::vector<WholeLine> wholeLayoutLines(const std::string& text, const Font& font, double width, bool charWrap) {
    static PangoFontMap* map = [] {
        PangoFontMap* m = pango_cairo_font_map_new();
        pango_cairo_font_map_set_resolution(PANGO_CAIRO_FONT_MAP(m), 72.0);
        return m;
    }();
    PangoContext* context = pango_font_map_create_context(map);
    cairo_font_options_t* fo = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(fo, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(fo, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_antialias(fo, CAIRO_ANTIALIAS_GRAY);
    pango_cairo_context_set_font_options(context, fo);
    cairo_font_options_destroy(fo);
    pango_context_set_round_glyph_positions(context, FALSE);
    pango_context_set_base_dir(context, PANGO_DIRECTION_WEAK_LTR);
    PangoLayout* layout = pango_layout_new(context);
    PangoFontDescription* desc = pango_font_description_new();
    pango_font_description_set_family(desc, Font::systemFamily().c_str());
    pango_font_description_set_absolute_size(desc, font.pointSize() * PANGO_SCALE);
    pango_font_description_set_weight(desc, font.isBold() ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_layout_set_font_description(layout, desc);
    pango_layout_set_text(layout, text.data(), int(text.size()));
    pango_layout_set_width(layout, int(width * PANGO_SCALE));
    pango_layout_set_wrap(layout, charWrap ? PANGO_WRAP_CHAR : PANGO_WRAP_WORD_CHAR);
    std::vector<WholeLine> out;
    PangoLayoutIter* it = pango_layout_get_iter(layout);
    do {
        PangoLayoutLine* line = pango_layout_iter_get_line_readonly(it);
        PangoRectangle lr, logical;
        pango_layout_iter_get_line_extents(it, nullptr, &lr);
        pango_layout_line_get_extents(line, nullptr, &logical);
        WholeLine w;
        w.text = text.substr(size_t(line->start_index), size_t(line->length));
        while (!w.text.empty() && (w.text.back() == '\n' || w.text.back() == '\r')) w.text.pop_back();
        w.top = double(lr.y) / PANGO_SCALE;
        w.height = double(lr.height) / PANGO_SCALE;
        w.width = std::min(double(logical.width) / PANGO_SCALE, width);
        w.rightToLeft = pango_layout_line_get_resolved_direction(line) == PANGO_DIRECTION_RTL;
        out.push_back(std::move(w));
    } while (pango_layout_iter_next_line(it));
    pango_layout_iter_free(it);
    pango_font_description_free(desc);
    g_object_unref(layout);
    g_object_unref(context);
    return out;
}

std::string repeat(const std::string& piece, size_t bytes) {
    std::string s;
    while (s.size() < bytes) s += piece;
    return s;
}

std::string spaceless(size_t bytes) {
    std::string s;
    for (size_t i = 0; i < bytes; ++i) s += char('a' + i % 26);
    return s;
}

const std::string kHebrewWord = "\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d";                  // שלום
const std::string kArabicWord = "\xd9\x85\xd8\xb1\xd8\xad\xd8\xa8\xd8\xa7";          // مرحبا
const std::string kCjk = "\xe6\xbc\xa2\xe5\xad\x97\xe3\x81\x8b\xe3\x81\xaa\xed\x95\x9c";  // 漢字かな한
const std::string kMarked = "e\xcc\x81\xcc\xa3";                                    // e with two marks

struct LongCase {
    const char* name;
    std::function<std::string()> text;
    double width;
    int maxLines;
    double maxHeight;
    LineBreak mode;
};

// Several parts of every kind: spaceless runs, words, right to left,
// wide characters, marks, paragraphs, and a paragraph whose direction comes
// from a letter far after its start.
const std::vector<LongCase>& longCases() {
    static const std::vector<LongCase> cases = {
        {"spaceless, all lines", [] { return spaceless(6000); }, 250, 0, 0, LineBreak::WordWrap},
        {"spaceless, two lines", [] { return spaceless(6000); }, 250, 2, 0, LineBreak::WordWrap},
        {"spaceless, char wrap", [] { return spaceless(6000); }, 180, 0, 0, LineBreak::CharWrap},
        {"words, all lines", [] { return repeat("forum thread reply quote ", 6000); }, 200, 0, 0, LineBreak::WordWrap},
        {"words, as high as 3 lines", [] { return repeat("forum thread reply quote ", 6000); }, 200, 0, 60,
         LineBreak::WordWrap},
        {"hebrew, spaceless", [] { return repeat(kHebrewWord, 6000); }, 220, 0, 0, LineBreak::WordWrap},
        {"arabic words, four lines", [] { return repeat(kArabicWord + " ", 6000); }, 220, 4, 0, LineBreak::WordWrap},
        {"right to left after neutrals",
         [] { return repeat("1234-5678.", 3000) + repeat(kHebrewWord + " abc ", 3000); }, 240, 0, 0,
         LineBreak::WordWrap},
        {"mixed directions", [] { return repeat("abc " + kHebrewWord + " 2024 " + kArabicWord + " (x) ", 7000); },
         210, 0, 0, LineBreak::WordWrap},
        {"cjk", [] { return repeat(kCjk, 6000); }, 230, 0, 0, LineBreak::WordWrap},
        {"combining marks", [] { return repeat(kMarked, 6000); }, 200, 0, 0, LineBreak::WordWrap},
        {"emoji", [] { return repeat("\xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd\xf0\x9f\x87\xab\xf0\x9f\x87\xb7", 6000); },
         200, 0, 0, LineBreak::WordWrap},
        {"paragraphs", [] { return repeat("short one\n\nand another\n", 1500) + spaceless(3000) + "\n" +
                                   repeat("tail words ", 1500) + "\n"; },
         260, 0, 0, LineBreak::WordWrap},
    };
    return cases;
}

}  // namespace

class LongText : public ::testing::TestWithParam<size_t> {
protected:
    void SetUp() override { gfxtest::useTestFont(); }
};

// Every line shown is the line of the whole layout: the same text, height,
// top and width, in the same direction.
TEST_P(LongText, ShowsTheLinesOfTheWholeLayout) {
    const LongCase& c = longCases()[GetParam()];
    const std::string text = c.text();
    for (const Font& font : {Font::system(14), Font::boldSystem(16)}) {
        const std::vector<WholeLine> whole = wholeLayoutLines(text, font, c.width, c.mode == LineBreak::CharWrap);
        TextOptions o;
        o.width = c.width;
        o.maxLines = c.maxLines;
        o.maxHeight = c.maxHeight;
        o.lineBreak = c.mode;
        const TextLayout layout(text, font, o);
        const auto& lines = layout.lines();
        size_t expected = whole.size();
        if (c.maxLines > 0) expected = std::min(expected, size_t(c.maxLines));
        if (c.maxHeight > 0) {
            size_t fit = 0;
            while (fit < expected && whole[fit].top + whole[fit].height <= c.maxHeight + 1e-6) ++fit;
            expected = std::max<size_t>(1, fit);
        }
        ASSERT_EQ(lines.size(), expected) << c.name;
        EXPECT_EQ(layout.isTruncated(), expected < whole.size()) << c.name;
        for (size_t i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(lines[i].text, whole[i].text) << c.name << ", line " << i;
            EXPECT_NEAR(lines[i].frame.y(), whole[i].top, 1e-3) << c.name << ", line " << i;
            EXPECT_NEAR(lines[i].frame.height(), whole[i].height, 1e-3) << c.name << ", line " << i;
            EXPECT_NEAR(lines[i].frame.width(), whole[i].width, 1e-3) << c.name << ", line " << i;
            EXPECT_EQ(lines[i].rightToLeft, whole[i].rightToLeft) << c.name << ", line " << i;
            if (::testing::Test::HasFailure()) return;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, LongText, ::testing::Range<size_t>(0, longCases().size()),
                         [](const ::testing::TestParamInfo<size_t>& param) {
                             std::string name = longCases()[param.param].name;
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });

namespace {

class LongTextCuts : public ::testing::Test {
protected:
    void SetUp() override { gfxtest::useTestFont(); }
};

// Whether `shown` ends (or begins) with whole clusters of `text`: the cut
// never leaves a mark without its letter or a letter without its marks.
bool isWholeClusterStart(const std::string& text, const std::string& start) {
    return text.compare(0, start.size(), start) == 0 &&
           (start.size() == text.size() || static_cast<unsigned char>(text[start.size()]) != 0xCC);
}

}  // namespace

// Truncation of a long text: the ellipsis where the label truncates, the most
// that fits, whole clusters on both sides of the cut.
TEST_F(LongTextCuts, TruncatedLinesKeepWholeClustersAndFillTheBox) {
    const Font font = Font::system(14);
    const std::string marked = repeat(kMarked, 64 * 1024);
    const std::string plain = spaceless(64 * 1024);
    for (const std::string* text : {&marked, &plain}) {
        TextOptions o;
        o.width = 200;
        o.maxLines = 1;
        o.lineBreak = LineBreak::TruncateTail;
        TextLayout tail(*text, font, o);
        ASSERT_EQ(tail.lines().size(), 1u);
        EXPECT_TRUE(tail.isTruncated());
        std::string shown = tail.lines()[0].text;
        ASSERT_GE(shown.size(), 3u);
        ASSERT_EQ(shown.substr(shown.size() - 3), kEllipsisText);
        shown.resize(shown.size() - 3);
        EXPECT_TRUE(isWholeClusterStart(*text, shown)) << shown;
        EXPECT_LE(gfx::lineWidth(shown + kEllipsisText, font), 200);
        // One more cluster would not fit.
        const size_t more = text == &marked ? kMarked.size() : 1;
        EXPECT_GT(gfx::lineWidth(text->substr(0, shown.size() + more) + kEllipsisText, font), 200);

        o.lineBreak = LineBreak::TruncateHead;
        TextLayout head(*text, font, o);
        std::string end = head.lines()[0].text;
        ASSERT_EQ(end.substr(0, 3), kEllipsisText);
        end.erase(0, 3);
        EXPECT_EQ(text->compare(text->size() - end.size(), end.size(), end), 0);
        EXPECT_NE(static_cast<unsigned char>(end[0]), 0xCC) << "a mark without its letter";
        EXPECT_LE(gfx::lineWidth(kEllipsisText + end, font), 200);

        o.lineBreak = LineBreak::TruncateMiddle;
        TextLayout middle(*text, font, o);
        const std::string both = middle.lines()[0].text;
        const size_t at = both.find(kEllipsisText);
        ASSERT_NE(at, std::string::npos);
        EXPECT_TRUE(isWholeClusterStart(*text, both.substr(0, at)));
        const std::string back = both.substr(at + 3);
        EXPECT_EQ(text->compare(text->size() - back.size(), back.size(), back), 0);
        EXPECT_NEAR(double(at), double(back.size()), double(more) + 1);
        EXPECT_LE(middle.size().width, 200);
    }
}

// The last of several lines takes the rest of the text, cut with an
// ellipsis; the lines before it are the whole layout's.
TEST_F(LongTextCuts, TheLastOfSeveralLinesEndsWithAnEllipsis) {
    const Font font = Font::boldSystem(16);
    for (const std::string& text : {spaceless(64 * 1024), repeat(kHebrewWord, 64 * 1024), repeat(kCjk, 64 * 1024)}) {
        const std::vector<WholeLine> whole =
            wholeLayoutLines(text.substr(0, 3000), font, 250, false);  // the same start: the same first lines
        TextOptions o;
        o.width = 250;
        o.maxLines = 2;
        o.lineBreak = LineBreak::TruncateTail;
        const TextLayout layout(text, font, o);
        ASSERT_EQ(layout.lines().size(), 2u);
        EXPECT_TRUE(layout.isTruncated());
        EXPECT_EQ(layout.lines()[0].text, whole[0].text);
        EXPECT_EQ(layout.lines()[0].rightToLeft, whole[0].rightToLeft);
        const std::string& last = layout.lines()[1].text;
        ASSERT_GE(last.size(), 3u);
        EXPECT_EQ(last.substr(last.size() - 3), kEllipsisText);
        EXPECT_EQ(last.compare(0, whole[1].text.size() / 2, whole[1].text, 0, whole[1].text.size() / 2), 0);
        EXPECT_LE(layout.lines()[1].frame.width(), 250);
    }
}

// One line of a long text in every mode: the wrapping modes show the first
// line of the whole layout, clipping the start of the line, truncation an
// ellipsis; the measured size is the box's.
TEST_F(LongTextCuts, OneLineOfALongTextInEveryMode) {
    const Font font = Font::system(15);
    const std::string text = spaceless(64 * 1024);
    const std::vector<WholeLine> whole = wholeLayoutLines(text.substr(0, 3000), font, 150, false);
    const std::vector<WholeLine> wholeChars = wholeLayoutLines(text.substr(0, 3000), font, 150, true);
    struct Mode {
        LineBreak mode;
        std::string expected;  // empty: ends with an ellipsis
    };
    for (const Mode& m : {Mode{LineBreak::WordWrap, whole[0].text}, Mode{LineBreak::CharWrap, wholeChars[0].text},
                          Mode{LineBreak::TruncateTail, ""}, Mode{LineBreak::TruncateHead, ""},
                          Mode{LineBreak::TruncateMiddle, ""}}) {
        TextOptions o;
        o.width = 150;
        o.maxLines = 1;
        o.lineBreak = m.mode;
        const TextLayout layout(text, font, o);
        ASSERT_EQ(layout.lines().size(), 1u);
        EXPECT_TRUE(layout.isTruncated());
        EXPECT_LE(layout.size().width, 150);
        if (!m.expected.empty())
            EXPECT_EQ(layout.lines()[0].text, m.expected) << int(m.mode);
        else
            EXPECT_NE(layout.lines()[0].text.find(kEllipsisText), std::string::npos) << int(m.mode);
    }
    // Clipped: the line is the text's start, wider than the box, drawn to its edge.
    TextOptions o;
    o.width = 150;
    o.maxLines = 1;
    o.lineBreak = LineBreak::Clip;
    const TextLayout clipped(text, font, o);
    ASSERT_EQ(clipped.lines().size(), 1u);
    EXPECT_TRUE(clipped.isTruncated());
    EXPECT_EQ(clipped.size().width, 150);
    const std::string& start = clipped.lines()[0].text;
    EXPECT_EQ(text.compare(0, start.size(), start), 0);
    EXPECT_GT(gfx::lineWidth(start, font), 150);
    // A right-to-left line that is clipped is laid out whole: its left end is its text's end.
    const std::string hebrew = repeat(kHebrewWord, 4000);
    const TextLayout rtl(hebrew, font, o);
    ASSERT_EQ(rtl.lines().size(), 1u);
    EXPECT_EQ(rtl.lines()[0].text, hebrew);
    EXPECT_TRUE(rtl.lines()[0].rightToLeft);
}

// Measuring all lines of a long text gives the whole layout's size.
TEST_F(LongTextCuts, MeasuredSizeOfAllLinesIsTheWholeLayouts) {
    const Font font = Font::system(13);
    for (const std::string& text : {spaceless(5000), repeat("word " + kHebrewWord + " ", 5000)}) {
        const std::vector<WholeLine> whole = wholeLayoutLines(text, font, 230, false);
        const gfx::Size size = gfx::measureText(text, font, 230);
        const double bottom = whole.back().top + whole.back().height;
        EXPECT_EQ(size.height, std::ceil(bottom - 1e-6));
        double widest = 0;
        for (const WholeLine& l : whole) widest = std::max(widest, l.width);
        EXPECT_EQ(size.width, std::ceil(widest - 1e-6));
    }
}
