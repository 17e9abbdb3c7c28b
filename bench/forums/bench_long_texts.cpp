// Hostile lengths: a forum's texts shown as the program shows them, a short
// one beside one of 64 or 100 KB without a single space (a line-breaking
// engine finds no place to wrap it but between characters).
//
// - BM_TopicCell/N: a topic cell (phone width, avatars) whose title is N
//   bytes, built as the list builds it, laid out and drawn once.
// - BM_TopicPreview/N: the same with a preview of N bytes.
// - BM_ForumRow/N: a forum row (two-line name) with a name of N bytes.
// - BM_Alert/N: an alert whose message is N bytes, laid out and drawn.
// - BM_Sheet/N: an action sheet whose title is N bytes (a link), laid out
//   and drawn.
// - BM_PangoTwoLines/N: the peer, Pango used directly as a two-line label
//   (width, word-or-character wrapping, at most two lines, an ellipsis at the
//   end) over the same text: set text, get the size, draw.
// - BM_AllLines/N: every line of N bytes without a space wrapped at 300
//   points by the text engine (gfx::TextLayout, nothing kept between rounds);
//   BM_PangoAllLines/N: the peer, one PangoLayout over the same text.
// - BM_StyledText/N: the styled-text engine laying out a text node of N bytes
//   without a space at 300 points (up to 8 KB it is wrapped as one block by
//   the text engine, past that word by word by the styled layout itself).
// The goal: a long text within 0.1 s of a short one.
#include <benchmark/benchmark.h>
#include <pango/pangocairo.h>

#include <memory>
#include <string>

#include "BenchFont.h"
#include "TopicBenchData.h"
#include "backend/Headless.h"
#include "cells/ForumRows.h"
#include "cells/TopicCells.h"
#include "graphics/Context.h"
#include "graphics/Text.h"
#include "toolkit/style/KXStyledText.h"
#include "ui/ActionSheet.h"
#include "ui/AlertView.h"

namespace {

// `bytes` letters without a space.
std::string spaceless(size_t bytes) {
    std::string s;
    s.reserve(bytes);
    for (size_t i = 0; i < bytes; ++i) s += char('a' + i % 26);
    return s;
}

struct LongTextScene {
    LongTextScene() : ctx(gfx::Context::bitmap(ui::Size(320, 480), 1)) {
        bench::useBenchFont();
        screen = std::make_unique<backend::HeadlessScreen>();
    }
    // Lays the view out in the window and draws it once.
    void show(const std::shared_ptr<ui::View>& view) {
        screen->window().addSubview(view);
        view->layoutIfNeeded();
        for (const auto& sub : view->subviews()) sub->layoutIfNeeded();
        gfx::ContextSaver saver(ctx);
        view->renderInContext(ctx);
        view->removeFromSuperview();
    }
    std::unique_ptr<backend::HeadlessScreen> screen;
    gfx::Context ctx;
};

forums::TopicCellOptions cellOptions() {
    forums::TopicCellOptions o;
    o.width = 320;
    o.now = topicbench::kForumNow;
    return o;
}

void topicCell(benchmark::State& state, const char* field) {
    LongTextScene scene;
    core::Value record = topicbench::topicForum(1)[0];
    record.set(field, core::Value::data(spaceless(size_t(state.range(0)))));
    const forums::TopicCellOptions options = cellOptions();
    for (auto _ : state) {
        auto cell = forums::makeTopicCell(record, options);
        cell->setFrame(ui::Rect(0, 0, 320, forums::kTopicRowHeight));
        scene.show(cell);
    }
}

void BM_TopicCell(benchmark::State& state) { topicCell(state, "topic_title"); }
BENCHMARK(BM_TopicCell)->Arg(40)->Arg(64 * 1024)->Unit(benchmark::kMillisecond);

void BM_TopicPreview(benchmark::State& state) { topicCell(state, "short_content"); }
BENCHMARK(BM_TopicPreview)->Arg(40)->Arg(64 * 1024)->Unit(benchmark::kMillisecond);

void BM_ForumRow(benchmark::State& state) {
    LongTextScene scene;
    const core::Value node{{"forum_id", "7"}, {"forum_name", core::Value::data(spaceless(size_t(state.range(0))))}};
    forums::ForumRowOptions options;
    for (auto _ : state) {
        auto cell = forums::makeForumRow(node, options);
        cell->setFrame(ui::Rect(0, 0, 320, 52));
        scene.show(cell);
    }
}
BENCHMARK(BM_ForumRow)->Arg(40)->Arg(100 * 1024)->Unit(benchmark::kMillisecond);

void BM_Alert(benchmark::State& state) {
    LongTextScene scene;
    const std::string message = spaceless(size_t(state.range(0)));
    for (auto _ : state) {
        auto alert = std::make_shared<ui::AlertView>("Broadcast", message, "Okay");
        alert->setFrame(scene.screen->window().bounds());
        scene.show(alert);
    }
}
BENCHMARK(BM_Alert)->Arg(40)->Arg(64 * 1024)->Unit(benchmark::kMillisecond);

void BM_Sheet(benchmark::State& state) {
    LongTextScene scene;
    const std::string link = "https://example.com/" + spaceless(size_t(state.range(0)));
    for (auto _ : state) {
        auto sheet = std::make_shared<ui::ActionSheet>(link, "Cancel", "",
                                                       std::vector<std::string>{"View in Safari", "View in App"});
        sheet->setFrame(scene.screen->window().bounds());
        scene.show(sheet);
    }
}
BENCHMARK(BM_Sheet)->Arg(40)->Arg(70 * 1024)->Unit(benchmark::kMillisecond);

// The peer: one PangoLayout as a two-line label 250 points wide.
void BM_PangoTwoLines(benchmark::State& state) {
    bench::useBenchFont();
    const std::string text = spaceless(size_t(state.range(0)));
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 320, 480);
    cairo_t* cr = cairo_create(surface);
    PangoFontMap* map = pango_cairo_font_map_new();
    pango_cairo_font_map_set_resolution(PANGO_CAIRO_FONT_MAP(map), 72.0);
    PangoContext* context = pango_font_map_create_context(map);
    PangoFontDescription* desc = pango_font_description_from_string("DejaVu Sans Bold");
    pango_font_description_set_absolute_size(desc, 16 * PANGO_SCALE);
    for (auto _ : state) {
        PangoLayout* layout = pango_layout_new(context);
        pango_layout_set_font_description(layout, desc);
        pango_layout_set_width(layout, 250 * PANGO_SCALE);
        pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
        pango_layout_set_height(layout, -2);
        pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
        pango_layout_set_text(layout, text.data(), int(text.size()));
        int w = 0, h = 0;
        pango_layout_get_size(layout, &w, &h);
        benchmark::DoNotOptimize(w + h);
        pango_cairo_show_layout(cr, layout);
        g_object_unref(layout);
    }
    pango_font_description_free(desc);
    g_object_unref(context);
    g_object_unref(map);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}
BENCHMARK(BM_PangoTwoLines)->Arg(40)->Arg(64 * 1024)->Arg(100 * 1024)->Unit(benchmark::kMillisecond);

// The peer's context, set up as the text engine sets up its own.
PangoContext* peerContext() {
    static PangoContext* context = [] {
        PangoFontMap* map = pango_cairo_font_map_new();
        pango_cairo_font_map_set_resolution(PANGO_CAIRO_FONT_MAP(map), 72.0);
        PangoContext* c = pango_font_map_create_context(map);
        cairo_font_options_t* fo = cairo_font_options_create();
        cairo_font_options_set_hint_metrics(fo, CAIRO_HINT_METRICS_OFF);
        cairo_font_options_set_hint_style(fo, CAIRO_HINT_STYLE_NONE);
        pango_cairo_context_set_font_options(c, fo);
        cairo_font_options_destroy(fo);
        pango_context_set_round_glyph_positions(c, FALSE);
        return c;
    }();
    return context;
}

void BM_AllLines(benchmark::State& state) {
    bench::useBenchFont();
    const std::string text = spaceless(size_t(state.range(0)));
    const gfx::Font font = gfx::Font::system(14);
    gfx::TextOptions o;
    o.width = 300;
    for (auto _ : state) {
        gfx::TextLayout layout(text, font, o);
        benchmark::DoNotOptimize(layout.size());
    }
}
BENCHMARK(BM_AllLines)->Arg(40)->Arg(4096)->Arg(16384)->Arg(64 * 1024)->Unit(benchmark::kMillisecond);

void BM_PangoAllLines(benchmark::State& state) {
    bench::useBenchFont();
    const std::string text = spaceless(size_t(state.range(0)));
    PangoFontDescription* desc = pango_font_description_from_string("DejaVu Sans");
    pango_font_description_set_absolute_size(desc, 14 * PANGO_SCALE);
    for (auto _ : state) {
        PangoLayout* layout = pango_layout_new(peerContext());
        pango_layout_set_font_description(layout, desc);
        pango_layout_set_width(layout, 300 * PANGO_SCALE);
        pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
        pango_layout_set_text(layout, text.data(), int(text.size()));
        int w = 0, h = 0;
        pango_layout_get_size(layout, &w, &h);
        benchmark::DoNotOptimize(w + h);
        g_object_unref(layout);
    }
    pango_font_description_free(desc);
}
BENCHMARK(BM_PangoAllLines)->Arg(40)->Arg(4096)->Arg(16384)->Unit(benchmark::kMillisecond);

void BM_StyledText(benchmark::State& state) {
    bench::useBenchFont();
    std::string text = spaceless(size_t(state.range(0)));
    static uint64_t round = 0;  // across runs too: every round a new text
    for (auto _ : state) {
        // A text never measured before (the text engine keeps the sizes of
        // wrapped texts up to 8 KB): the round's number in its first letters.
        for (size_t i = 0, n = ++round; i < 8 && i < text.size(); ++i, n /= 26) text[i] = char('a' + n % 26);
        KXStyledText styled;
        styled.setFont(gfx::Font::system(14));
        styled.addText(text);
        styled.setWidth(300);
        benchmark::DoNotOptimize(styled.height());
    }
}
BENCHMARK(BM_StyledText)->Arg(40)->Arg(8000)->Arg(64 * 1024)->Unit(benchmark::kMillisecond);

}  // namespace
