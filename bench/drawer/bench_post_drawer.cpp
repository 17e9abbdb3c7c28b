// The post drawer over posts of a thread page: the typical bodies of the
// translator benchmark, translated once, each with two images of its own
// (the images the body already had are dropped, so that 20 posts hold 40).
//
// - BM_MeasurePosts/N/S: the heights of N posts (S: with smilies), as a host
//   computes its row heights again (no views, no pictures decoded); the text
//   heights of the round before are kept.
// - BM_MeasurePostsFirstTime/N: the same after a new style sheet each round,
//   as after a theme change: no height the drawer kept counts; the text
//   engine's sizes of words and wrapped texts stay, as they do in the program.
// - BM_MeasurePostsCold/N: the same with the text engine's sizes emptied too
//   (fonts loaded again as well).
// - BM_MeasureNewPosts/N: a thread page that just arrived: N posts whose words
//   were never measured in this process (every word carries the page's
//   number, so no size kept from an earlier page can serve; a word repeated
//   on the page is measured once), with the fonts loaded, as the program has
//   them after its first page.
// - BM_MeasureNewPostsAllWordsNew/N: the same with every word of the page
//   made unique (a number of its own), so that nothing is measured twice.
// - BM_PangoNewPosts/N: the peer of BM_MeasureNewPosts: the text of every
//   text part of the same kind of page (markup taken out) laid out by Pango
//   directly, one PangoLayout per part with the part's width and word
//   wrapping, its pixel size asked: what real shaping and wrapping cost.
// - BM_ShapeNewPostsOnce/N: the floor under both: the same text itemized and
//   shaped once (pango_itemize, pango_shape_full per item), nothing wrapped.
// - BM_DrawThreadPage: 20 posts drawn into a view each, as the thread page
//   builds its cells (the thumbnails are asked of a loader that does nothing).
#include <benchmark/benchmark.h>
#include <pango/pangocairo.h>

#include <memory>
#include <string>
#include <vector>

#include "BenchFont.h"
#include "PostCorpus.h"
#include "content/ZBContentDrawer.h"
#include "content/ZBContentParser.h"
#include "toolkit/style/KXDefaultStyleSheet.h"
#include "core/MainQueue.h"
#include "graphics/Text.h"
#include "ui/View.h"

namespace {

struct NoLoader : ZBContentImageSource {
    int asked = 0;
    void getImageFromURLImageViewPostInfo(const std::string&, const std::shared_ptr<ui::ImageView>&,
                                          const core::Value&) override {
        ++asked;
    }
};

// How the words of a page are made new (never measured in this process).
enum class NewWords {
    None,     // the corpus as it is
    PerPage,  // every word carries the page's number: a word repeated on the page is measured once
    PerWord,  // every word carries a number of its own: nothing is measured twice
};

// The body with the words of its text made new: a word of the corpus
// (lower-case letters, digits, ' and . between spaces or tags, not a part of
// an address or a smiley code) gets a number, written in letters, before its
// full stop.
std::string withNewWords(const std::string& body, NewWords mode, uint64_t page) {
    static uint64_t wordCounter = 26 * 26 * 26;  // far from the page numbers
    auto isWordChar = [](char ch) {
        return (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '\'' || ch == '.';
    };
    std::string out;
    out.reserve(body.size() + body.size() / 2);
    size_t i = 0;
    while (i < body.size()) {
        if (!isWordChar(body[i])) {
            out += body[i++];
            continue;
        }
        size_t end = i;
        while (end < body.size() && isWordChar(body[end])) ++end;
        const char before = i == 0 ? ' ' : body[i - 1];
        const char after = end == body.size() ? ' ' : body[end];
        size_t stem = end;
        while (stem > i && body[stem - 1] == '.') --stem;
        const bool word = (before == ' ' || before == '\n' || before == ']') &&
                          (after == ' ' || after == '\n' || after == '[') && stem > i;
        out.append(body, i, stem - i);
        if (word) {
            for (uint64_t n = mode == NewWords::PerWord ? wordCounter++ : page; n; n /= 26) out += char('a' + n % 26);
        }
        out.append(body, stem, end - stem);
        i = end;
    }
    return out;
}

std::vector<core::Value> pagePosts(size_t count, bool smilies = true, NewWords mode = NewWords::None,
                                   uint64_t page = 0) {
    ZBContentParser::setForumProvider([] { return ZBContentForum{"http://forum.example/", ZBForumSystem::VBulletin}; });
    auto& parser = ZBContentParser::sharedInstance();
    std::vector<core::Value> posts;
    for (size_t i = 0; i < count; ++i) {
        std::string body = postcorpus::typicalPost(static_cast<uint32_t>(i * 7919 + 1));
        if (mode != NewWords::None) body = withNewWords(body, mode, page);
        core::Value parts = parser.parseContentAllowBBcodeAllowSmiliesForumDisableBBCodeIsDeleted(body, true, smilies,
                                                                                                  false, false);
        core::Value kept = core::Value::array();
        for (const auto& p : parts.items())
            if (!p.has("img")) kept.push(p);
        for (int k = 0; k < 2; ++k)
            kept.push(core::Value{{"img", "http://i.example.com/p/" + std::to_string(i) + "-" + std::to_string(k) + ".jpg"}});
        posts.push_back(std::move(kept));
    }
    return posts;
}

void BM_MeasurePosts(benchmark::State& state) {
    bench::useBenchFont();
    const auto posts = pagePosts(size_t(state.range(0)), state.range(1) != 0);
    ZBPostDrawingState drawing;
    const core::Value flags = core::Value::dict();
    double total = 0;
    for (auto _ : state) {
        for (size_t row = 0; row < posts.size(); ++row) {
            drawing.beginPost(int(row));
            total += ZBContentDrawer::sharedInstance().HeightForContentViewWidthMaxHeightRowNumberFontSizeIsQuoteSpoilerFlag(
                posts[row], 300, 1960, int(row), 14, false, flags, drawing);
        }
    }
    benchmark::DoNotOptimize(total);
    state.counters["posts"] = double(posts.size());
}
// The same, each round after a new style sheet was installed, so that no
// height kept from the round before counts: the cost of the first measuring.
// With `emptyTextCaches` the text engine's kept sizes go too (a cold start).
void measureAfterNewStyleSheet(benchmark::State& state, bool emptyTextCaches) {
    bench::useBenchFont();
    const auto posts = pagePosts(size_t(state.range(0)), true);
    ZBPostDrawingState drawing;
    const core::Value flags = core::Value::dict();
    double total = 0;
    for (auto _ : state) {
        state.PauseTiming();
        KXStyleSheet::setGlobalStyleSheet(std::make_shared<KXDefaultStyleSheet>());
        if (emptyTextCaches) gfx::clearTextCaches();
        state.ResumeTiming();
        for (size_t row = 0; row < posts.size(); ++row) {
            drawing.beginPost(int(row));
            total += ZBContentDrawer::sharedInstance().HeightForContentViewWidthMaxHeightRowNumberFontSizeIsQuoteSpoilerFlag(
                posts[row], 300, 1960, int(row), 14, false, flags, drawing);
        }
    }
    benchmark::DoNotOptimize(total);
}

void BM_MeasurePostsFirstTime(benchmark::State& state) { measureAfterNewStyleSheet(state, false); }
BENCHMARK(BM_MeasurePostsFirstTime)->Arg(100)->Unit(benchmark::kMillisecond);

void BM_MeasurePostsCold(benchmark::State& state) { measureAfterNewStyleSheet(state, true); }
BENCHMARK(BM_MeasurePostsCold)->Arg(100)->Unit(benchmark::kMillisecond);

// Posts that just arrived: each round measures N posts made (outside the
// timing) of words never measured before; the style sheet and the fonts stay.
void measureNewPosts(benchmark::State& state, NewWords mode) {
    bench::useBenchFont();
    ZBPostDrawingState drawing;
    const core::Value flags = core::Value::dict();
    double total = 0;
    auto measure = [&](const std::vector<core::Value>& posts) {
        for (size_t row = 0; row < posts.size(); ++row) {
            drawing.beginPost(int(row));
            total += ZBContentDrawer::sharedInstance().HeightForContentViewWidthMaxHeightRowNumberFontSizeIsQuoteSpoilerFlag(
                posts[row], 300, 1960, int(row), 14, false, flags, drawing);
        }
    };
    measure(pagePosts(1));  // fonts and smiley pictures, as after a first page
    static uint64_t page = 1;
    std::vector<core::Value> posts;
    for (auto _ : state) {
        state.PauseTiming();
        posts = pagePosts(size_t(state.range(0)), true, mode, page++);
        state.ResumeTiming();
        measure(posts);
    }
    benchmark::DoNotOptimize(total);
}
// The text a part's markup shows (tags out, the entities the translator
// writes decoded), with the width and the font size it is measured at;
// quotes and spoilers nest as the drawer nests them.
struct PeerText {
    std::string text;
    double width;
    double fontSize;
};

std::string peerPlainText(const std::string& markup) {
    std::string out;
    for (size_t i = 0; i < markup.size();) {
        if (markup[i] == '<') {
            const size_t close = markup.find('>', i);
            if (markup.compare(i, 3, "<br") == 0) out += '\n';
            i = close == std::string::npos ? markup.size() : close + 1;
        } else if (markup[i] == '&') {
            static const std::pair<const char*, char> kEntities[] = {
                {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&#39;", '\''}, {"&apos;", '\''}};
            bool decoded = false;
            for (const auto& [name, ch] : kEntities) {
                const size_t n = std::char_traits<char>::length(name);
                if (markup.compare(i, n, name) == 0) {
                    out += ch;
                    i += n;
                    decoded = true;
                    break;
                }
            }
            if (!decoded) out += markup[i++];
        } else {
            out += markup[i++];
        }
    }
    return out;
}

void collectPeerTexts(const core::Value& parts, double width, double fontSize, std::vector<PeerText>& out) {
    for (const core::Value& part : parts.items()) {
        if (!part.isDict()) continue;
        if (part.has("str") && part["str"].isString()) {
            out.push_back({peerPlainText(part["str"].str()), width - 10, fontSize});
        } else if (part.has("quote")) {
            collectPeerTexts(part["quote"], width - 20, 13, out);
        } else if (part.has("spoil")) {
            collectPeerTexts(part["spoil"], width - 20, 13, out);
        }
    }
}

// The text parts of a page of `posts` new posts (words of page `page`), as
// the drawer measures them.
std::vector<PeerText> newPagePeerTexts(size_t posts, uint64_t page) {
    std::vector<PeerText> texts;
    for (const core::Value& post : pagePosts(posts, true, NewWords::PerPage, page)) collectPeerTexts(post, 300, 14, texts);
    return texts;
}

// The text engine's settings: one point a unit, unhinted metrics.
PangoContext* peerContext() {
    static PangoContext* context = [] {
        PangoFontMap* map = pango_cairo_font_map_new();
        pango_cairo_font_map_set_resolution(PANGO_CAIRO_FONT_MAP(map), 72.0);
        PangoContext* c = pango_font_map_create_context(map);
        cairo_font_options_t* options = cairo_font_options_create();
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
        cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
        pango_cairo_context_set_font_options(c, options);
        cairo_font_options_destroy(options);
        pango_context_set_round_glyph_positions(c, FALSE);
        return c;
    }();
    return context;
}

void BM_PangoNewPosts(benchmark::State& state) {
    bench::useBenchFont();
    PangoContext* context = peerContext();
    PangoFontDescription* fonts[2];
    for (int k = 0; k < 2; ++k) {
        fonts[k] = pango_font_description_from_string("DejaVu Sans");
        pango_font_description_set_absolute_size(fonts[k], (k ? 13 : 14) * PANGO_SCALE);
    }
    static uint64_t page = 1u << 20;  // words none of the other rounds made
    std::vector<PeerText> texts;
    int64_t total = 0;
    for (auto _ : state) {
        state.PauseTiming();
        texts = newPagePeerTexts(size_t(state.range(0)), page++);
        state.ResumeTiming();
        for (const PeerText& t : texts) {
            PangoLayout* layout = pango_layout_new(context);
            pango_layout_set_font_description(layout, fonts[t.fontSize == 14 ? 0 : 1]);
            pango_layout_set_width(layout, int(t.width * PANGO_SCALE));
            pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
            pango_layout_set_text(layout, t.text.data(), int(t.text.size()));
            int w = 0, h = 0;
            pango_layout_get_pixel_size(layout, &w, &h);
            total += h;
            g_object_unref(layout);
        }
    }
    benchmark::DoNotOptimize(total);
    state.counters["parts"] = double(texts.size());
    size_t bytes = 0;
    for (const PeerText& t : texts) bytes += t.text.size();
    state.counters["text_bytes"] = double(bytes);
    for (PangoFontDescription* f : fonts) pango_font_description_free(f);
}
BENCHMARK(BM_PangoNewPosts)->Arg(100)->Unit(benchmark::kMillisecond);

void BM_ShapeNewPostsOnce(benchmark::State& state) {
    bench::useBenchFont();
    PangoContext* context = peerContext();
    PangoAttrList* attrs[2];
    for (int k = 0; k < 2; ++k) {
        PangoFontDescription* font = pango_font_description_from_string("DejaVu Sans");
        pango_font_description_set_absolute_size(font, (k ? 13 : 14) * PANGO_SCALE);
        attrs[k] = pango_attr_list_new();
        pango_attr_list_insert(attrs[k], pango_attr_font_desc_new(font));
        pango_font_description_free(font);
    }
    static uint64_t page = 1u << 21;
    std::vector<PeerText> texts;
    int64_t total = 0;
    PangoGlyphString* glyphs = pango_glyph_string_new();
    for (auto _ : state) {
        state.PauseTiming();
        texts = newPagePeerTexts(size_t(state.range(0)), page++);
        state.ResumeTiming();
        for (const PeerText& t : texts) {
            const int length = int(t.text.size());
            GList* items = pango_itemize(context, t.text.data(), 0, length, attrs[t.fontSize == 14 ? 0 : 1], nullptr);
            for (GList* l = items; l; l = l->next) {
                auto* item = static_cast<PangoItem*>(l->data);
                pango_shape_full(t.text.data() + item->offset, item->length, t.text.data(), length, &item->analysis,
                                 glyphs);
                total += pango_glyph_string_get_width(glyphs);
            }
            g_list_free_full(items, reinterpret_cast<GDestroyNotify>(pango_item_free));
        }
    }
    pango_glyph_string_free(glyphs);
    benchmark::DoNotOptimize(total);
    for (PangoAttrList* a : attrs) pango_attr_list_unref(a);
}
BENCHMARK(BM_ShapeNewPostsOnce)->Arg(100)->Unit(benchmark::kMillisecond);

void BM_MeasureNewPosts(benchmark::State& state) { measureNewPosts(state, NewWords::PerPage); }
BENCHMARK(BM_MeasureNewPosts)->Arg(100)->Unit(benchmark::kMillisecond);

void BM_MeasureNewPostsAllWordsNew(benchmark::State& state) { measureNewPosts(state, NewWords::PerWord); }
BENCHMARK(BM_MeasureNewPostsAllWordsNew)->Arg(100)->Unit(benchmark::kMillisecond);

BENCHMARK(BM_MeasurePosts)->Args({20, 1})->Args({100, 1})->Args({100, 0})->Unit(benchmark::kMillisecond);

void BM_DrawThreadPage(benchmark::State& state) {
    bench::useBenchFont();
    core::MainQueue::adoptCurrentThreadAsMain();
    const auto posts = pagePosts(20);
    ZBPostDrawingState drawing;
    NoLoader loader;
    const core::Value flags = core::Value::dict();
    std::shared_ptr<ZBContentHost> host;
    for (auto _ : state) {
        std::vector<std::shared_ptr<ui::View>> cells;
        for (size_t row = 0; row < posts.size(); ++row) {
            auto cell = std::make_shared<ui::View>(ui::Rect(0, 0, 320, 2000));
            drawing.beginPost(int(row));
            const double bottom = ZBContentDrawer::sharedInstance()
                .DrawContentInViewWithControllerViewPositionViewWidthCurrentHeightMaxHeightRowNumberWithContentQuoteFontSizeImageLoaderIsDeletedSpoilFlagPostInfo(
                    *cell, host, 10, 300, 0, 1960, int(row), posts[row], 14,
                    {.ImageLoader = &loader, .SpoilFlag = flags, .state = &drawing});
            cell->setHeight(bottom);
            cells.push_back(std::move(cell));
        }
        benchmark::DoNotOptimize(cells.data());
    }
    state.counters["thumbnails"] = benchmark::Counter(double(loader.asked), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_DrawThreadPage)->Unit(benchmark::kMillisecond);

}  // namespace
