// Runs of styled text in different fonts (italic, bold, plain) placed one
// after the other: each run starts where the one before it ends as drawn,
// and lines break where the text engine breaks them. The reference is one
// Pango layout of the same markup, set up as the text engine sets up its own
// (72 dpi, unhinted metrics, unrounded positions).
#include <gtest/gtest.h>
#include <pango/pangocairo.h>

#include <cmath>
#include <string>
#include <vector>

#include "StyledTextTestSupport.h"
#include "toolkit/style/KXDefaultStyleSheet.h"
#include "toolkit/style/KXStyledFrame.h"
#include "toolkit/style/KXStyledText.h"

namespace {

// Where Pango puts a character: its line and its x on that line.
struct PangoPlace {
    int line = -1;
    double x = 0;
};

class PangoReference {
public:
    // `markup` in Pango's markup (<i>, <b>) over `plain`, the same text
    // without tags, laid out `width` wide in `font`.
    PangoReference(const std::string& markup, const gfx::Font& font, double width) {
        static PangoFontMap* map = [] {
            PangoFontMap* m = pango_cairo_font_map_new();
            pango_cairo_font_map_set_resolution(PANGO_CAIRO_FONT_MAP(m), 72.0);
            return m;
        }();
        context_ = pango_font_map_create_context(map);
        cairo_font_options_t* fo = cairo_font_options_create();
        cairo_font_options_set_hint_metrics(fo, CAIRO_HINT_METRICS_OFF);
        cairo_font_options_set_hint_style(fo, CAIRO_HINT_STYLE_NONE);
        cairo_font_options_set_antialias(fo, CAIRO_ANTIALIAS_GRAY);
        pango_cairo_context_set_font_options(context_, fo);
        cairo_font_options_destroy(fo);
        pango_context_set_round_glyph_positions(context_, FALSE);
        pango_context_set_base_dir(context_, PANGO_DIRECTION_WEAK_LTR);
        layout_ = pango_layout_new(context_);
        PangoFontDescription* desc = pango_font_description_new();
        pango_font_description_set_family(desc, gfx::Font::systemFamily().c_str());
        pango_font_description_set_absolute_size(desc, font.pointSize() * PANGO_SCALE);
        pango_layout_set_font_description(layout_, desc);
        pango_font_description_free(desc);
        pango_layout_set_markup(layout_, markup.data(), int(markup.size()));
        pango_layout_set_width(layout_, int(width * PANGO_SCALE));
        pango_layout_set_wrap(layout_, PANGO_WRAP_WORD_CHAR);
    }
    ~PangoReference() {
        g_object_unref(layout_);
        g_object_unref(context_);
    }
    PangoReference(const PangoReference&) = delete;
    PangoReference& operator=(const PangoReference&) = delete;

    std::string text() const { return pango_layout_get_text(layout_); }
    PangoPlace place(size_t index) const {
        PangoPlace p;
        int x = 0;
        pango_layout_index_to_line_x(layout_, int(index), FALSE, &p.line, &x);
        p.x = double(x) / PANGO_SCALE;
        return p;
    }

private:
    PangoContext* context_ = nullptr;
    PangoLayout* layout_ = nullptr;
};

class StyledRunsTest : public styledtest::StyledTextTest {};

TEST_F(StyledRunsTest, EachRunStartsWhereTheTextEnginePutsItAtSeveralWidths) {
    const auto sheet = std::dynamic_pointer_cast<KXDefaultStyleSheet>(KXStyleSheet::globalStyleSheet());
    ASSERT_NE(sheet, nullptr);
    const gfx::Font font = sheet->font();
    struct Case {
        const char* markup;  // the same in the styled text's XHTML and in Pango's markup
    };
    const Case cases[] = {
        {"I read it through <i>The Left Hand of Darkness</i>. Slow at first, then I could not put it down; "
         "the winter chapters most of all."},
        {"It's the first of the month, so: what are you reading? I just started <i>Piranesi</i> by Susanna Clarke "
         "and I'm completely lost, in a good way."},
        {"Hello <b>bold</b> and <i>italic</i> words, <b>a longer bold run over words</b>, then plain words that wrap "
         "over several lines of text."},
    };
    for (const Case& c : cases) {
        for (double width : {120.0, 183.0, 250.0, 317.0, 461.0, 738.0}) {
            SCOPED_TRACE(std::string(c.markup) + " at " + std::to_string(width));
            auto text = KXStyledText::textFromXHTML(c.markup, true, false);
            ASSERT_TRUE(text);
            text->setWidth(width);
            const PangoReference pango(c.markup, font, width);
            const std::string plain = pango.text();
            size_t from = 0;
            int line = 0;
            double lastY = 0;
            int runs = 0;
            for (KXStyledFrame* f = text->rootFrame().get(); f; f = f->nextFrame().get()) {
                if (f->kind() != KXStyledFrame::Kind::Text) continue;
                const std::string run(static_cast<KXStyledTextFrame*>(f)->text());
                if (run.empty()) continue;
                const size_t at = plain.find(run, from);
                ASSERT_NE(at, std::string::npos) << run;
                from = at + run.size();
                if (runs > 0 && f->y() > lastY + 2) ++line;  // lower down: the next line
                lastY = f->y();
                const PangoPlace p = pango.place(at);
                EXPECT_EQ(line, p.line) << "\"" << run << "\"";
                EXPECT_NEAR(f->x(), p.x, 0.25) << "\"" << run << "\"";
                ++runs;
            }
            EXPECT_EQ(from, plain.size());
            EXPECT_GE(runs, 3);
        }
    }
}

}  // namespace
