// Laying out a thread page: 100 posts of forum markup as the post translator
// writes it (paragraphs, line breaks, bold and italic words, links, user
// references, coloured spans, quote boxes and smilies), at phone width (320)
// and tablet width (768), beside Pango laying out the same plain text with one
// PangoLayout per post.
//
// - BM_StyledFirstLayout: fresh node trees (parsed outside the timing) laid
//   out; measured word widths come from the shared measuring cache, warm as it
//   is on a page after the first.
// - BM_StyledFirstLayoutCold: the same with the measuring cache emptied first
//   (a page of words never seen).
// - BM_StyledRelayout: the same trees laid out again at the other width (a
//   rotation): words are not measured again.
// - BM_Pango: pango_layout_set_text + set_width + get_size per post.
// - BM_StyledParse/0: the 100 posts' markup read into node trees; /1: the
//   same posts as a forum's HTML leaves them (line breaks without a slash,
//   HTML's named entities, the last element left open, a stray end tag), which
//   the reader mends.
// - BM_StyledSmilies/0: the first 200 KB of a post of 100 000 smilies as the
//   post translator writes it (each an emoji picture of the program's picture
//   table, a space between) read into a node tree; /1: read and laid out at a
//   tablet's width down to a row's greatest height (4 960 points), as the
//   post drawer measures such a post; /2: the same laid out, then drawn.
// The counters page_bytes and tree_bytes are the heap held by the laid-out
// page (node trees, measured words and frames) and by the trees alone.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <pango/pangocairo.h>

#include <stdlib.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "BenchFont.h"
#include "core/Files.h"
#include "graphics/Context.h"
#include "graphics/Font.h"
#include "graphics/Resources.h"
#include "graphics/Text.h"
#include "toolkit/style/KXDefaultStyleSheet.h"
#include "toolkit/style/KXStyleText.h"
#include "toolkit/style/KXStyledText.h"
#include "toolkit/style/KXStyledTextParser.h"

namespace {

void setUpStyledBench() {
    static bool done = [] {
        // The layout reads the settings store: keep it out of the user's folders.
        char dir[] = "/tmp/zb-bench-styled-XXXXXX";
        if (mkdtemp(dir)) core::Paths::setRoot(dir);
        bench::useBenchFont();
        auto sheet = KXStyleSheet::globalStyleSheet();
        sheet->setBuilder("quote", [](unsigned) -> KXStylePtr {
            return KXBoxStyle::styleWithMargin(gfx::EdgeInsets(4, 6, 4, 6), gfx::EdgeInsets(6, 8, 6, 8), nullptr);
        });
        sheet->setBuilder("red", [](unsigned) -> KXStylePtr {
            return KXTextStyle::styleWithColor(gfx::Color(1, 0, 0), nullptr);
        });
        return true;
    }();
    (void)done;
}

// 100 posts of markup, deterministic.
const std::vector<std::string>& postMarkup() {
    static const std::vector<std::string> posts = [] {
        const char* vocab[] = {
            "the", "a", "forum", "thread", "post", "reply", "quote", "I", "think", "that", "this", "is",
            "really", "not", "what", "you", "said", "earlier", "about", "engine", "oil", "change", "every",
            "5000", "miles", "km", "thanks!", "lol", "anyone", "know", "how", "to", "fix", "it?", "update:",
            "worked", "perfectly", "after", "reboot.", "moderator", "edited", "because", "however,", "probably",
            "definitely", "question", "answer", "solution", "problem", "settings", "wheel", "brake", "pads",
            "\xd0\xbf\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82", "\xd0\xb4\xd1\x80\xd1\x83\xd0\xb7\xd1\x8c\xd1\x8f",
        };
        const size_t n = sizeof vocab / sizeof *vocab;
        std::mt19937 rng(11);
        std::vector<std::string> out;
        for (int post = 0; post < 100; ++post) {
            std::string m;
            if (rng() % 3 == 0) {
                m += "<div class=\"quote\"><b>someone</b> wrote:<br/>";
                for (int i = 0, len = 10 + int(rng() % 30); i < len; ++i) m += std::string(vocab[rng() % n]) + " ";
                m += "</div>";
            }
            for (int i = 0, len = 20 + int(rng() % 160); i < len; ++i) {
                const unsigned r = rng() % 40;
                const std::string w = vocab[rng() % n];
                if (r == 0)
                    m += "<b>" + w + "</b> ";
                else if (r == 1)
                    m += "<i>" + w + "</i> ";
                else if (r == 2)
                    m += "<a href=\"http://example.com/t/" + std::to_string(i) + "\">" + w + " link</a> ";
                else if (r == 3)
                    m += "<span class=\"red\">" + w + "</span> ";
                else if (r == 4)
                    m += "<img src=\"bench://smile\" width=\"16\" height=\"16\"/> ";
                else if (r == 5)
                    m += "<username>" + w + "</username> ";
                else if (r < 8)
                    m += w + "<br/>";
                else
                    m += w + " ";
            }
            out.push_back(std::move(m));
        }
        return out;
    }();
    return posts;
}

std::vector<std::shared_ptr<KXStyledText>> parsePage() {
    std::vector<std::shared_ptr<KXStyledText>> page;
    for (const auto& m : postMarkup()) page.push_back(KXStyledText::textFromXHTML(m, true, false));
    return page;
}

size_t heapInUse() { return mallinfo2().uordblks; }

// Times the first layout of fresh pages at `width` (parsing and freeing them
// untimed); with `emptyCaches` the measuring caches are emptied before each.
void timeFirstLayouts(benchmark::State& state, double width, bool emptyCaches) {
    double height = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto page = parsePage();
        if (emptyCaches) gfx::clearTextCaches();
        state.ResumeTiming();
        for (auto& t : page) {
            t->setWidth(width);
            height += t->height();
        }
        state.PauseTiming();
        page.clear();
        state.ResumeTiming();
    }
    benchmark::DoNotOptimize(height);
}

void BM_StyledFirstLayout(benchmark::State& state) {
    setUpStyledBench();
    const double width = double(state.range(0));
    { // warm the shared word cache as a page after the first finds it
        auto page = parsePage();
        for (auto& t : page) t->setWidth(width), (void)t->height();
    }
    timeFirstLayouts(state, width, false);
    // Memory of one laid-out page.
    const size_t before = heapInUse();
    auto page = parsePage();
    const size_t parsed = heapInUse();
    for (auto& t : page) t->setWidth(width), (void)t->height();
    state.counters["tree_bytes"] = double(parsed - before);
    state.counters["page_bytes"] = double(heapInUse() - before);
}

// The first layout of a page whose words no cache holds (the measuring cache
// is emptied before each page).
void BM_StyledFirstLayoutCold(benchmark::State& state) {
    setUpStyledBench();
    const double width = double(state.range(0));
    timeFirstLayouts(state, width, true);
}

void BM_StyledRelayout(benchmark::State& state) {
    setUpStyledBench();
    const double width = double(state.range(0));
    const double other = width == 320 ? 768 : 320;
    auto page = parsePage();
    double height = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (auto& t : page) t->setWidth(other), (void)t->height();
        state.ResumeTiming();
        for (auto& t : page) {
            t->setWidth(width);
            height += t->height();
        }
    }
    benchmark::DoNotOptimize(height);
}

void BM_Pango(benchmark::State& state) {
    setUpStyledBench();
    const double width = double(state.range(0));
    std::vector<std::string> texts;
    for (const auto& t : parsePage()) texts.push_back(t->plainText());
    PangoFontMap* map = pango_cairo_font_map_get_default();
    PangoContext* context = pango_font_map_create_context(map);
    PangoFontDescription* desc = pango_font_description_from_string("DejaVu Sans");
    pango_font_description_set_absolute_size(desc, 14 * PANGO_SCALE);
    long height = 0;
    for (auto _ : state) {
        for (const auto& text : texts) {
            PangoLayout* layout = pango_layout_new(context);
            pango_layout_set_font_description(layout, desc);
            pango_layout_set_width(layout, int(width * PANGO_SCALE));
            pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
            pango_layout_set_text(layout, text.data(), int(text.size()));
            int w = 0, h = 0;
            pango_layout_get_size(layout, &w, &h);
            height += h;
            g_object_unref(layout);
        }
    }
    benchmark::DoNotOptimize(height);
    pango_font_description_free(desc);
    g_object_unref(context);
}

// The posts as a forum's HTML may leave them: not well formed.
std::vector<std::string> looseMarkup() {
    std::vector<std::string> out;
    for (std::string m : postMarkup()) {
        for (size_t at = m.find("<br/>"); at != std::string::npos; at = m.find("<br/>", at)) m.replace(at, 5, "<br>");
        const size_t end = m.rfind("</");
        if (end != std::string::npos) m.erase(end, m.find('>', end) + 1 - end);
        out.push_back("caf&eacute; &rsquo;" + m + "</i>");
    }
    return out;
}

void BM_StyledParse(benchmark::State& state) {
    setUpStyledBench();
    const std::vector<std::string> posts = state.range(0) ? looseMarkup() : postMarkup();
    size_t nodes = 0;
    for (auto _ : state) {
        for (const auto& m : posts) {
            KXStyledTextParser parser;
            parser.setParseLineBreaks(true);
            parser.parseXHTML(m);
            nodes += parser.rootNode() ? 1 : 0;
        }
    }
    benchmark::DoNotOptimize(nodes);
}

// The first 200 KB of a post of 100 000 smilies, cut before a tag.
const std::string& smileyMarkup() {
    static const std::string markup = [] {
        std::string m = "First words of the post. ";
        while (m.size() < 200 * 1024) m += "<img src=\"bundle://VB_smile.gif\"/> ";
        return m;
    }();
    return markup;
}

void BM_StyledSmilies(benchmark::State& state) {
    setUpStyledBench();
    gfx::Resources::setRoot(std::string(ZB_SOURCE_DIR) + "/resources");
    const int64_t stage = state.range(0);
    auto ctx = gfx::Context::bitmap(gfx::Size(768, 1024), 1);
    double height = 0;
    for (auto _ : state) {
        auto text = KXStyledText::textFromXHTML(smileyMarkup(), true, false);
        if (!text) {
            state.SkipWithError("the smilies made no node");
            return;
        }
        if (stage >= 1) {
            text->setWidth(752);
            text->setMaxHeight(4960);
            height += text->height();
        }
        if (stage >= 2) text->drawAtPoint(ctx, gfx::Point(0, 0), false, gfx::Rect(0, 0, 752, 1024));
    }
    state.counters["height"] = height / double(state.iterations());
    benchmark::DoNotOptimize(height);
}

BENCHMARK(BM_StyledFirstLayout)->Arg(320)->Arg(768)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StyledFirstLayoutCold)->Arg(320)->Arg(768)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StyledRelayout)->Arg(320)->Arg(768)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Pango)->Arg(320)->Arg(768)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StyledParse)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StyledSmilies)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace
