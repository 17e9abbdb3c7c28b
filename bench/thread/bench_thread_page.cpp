// The thread page on a tablet (768 × 1024 points) against the fake forum of
// the tests (tests/fakes/fake_forum.py with threads.json, on loopback), with
// the program's application delegate launched on the headless screen, as the
// page's screen tests open it.
//
// - BM_OpenPageToFirstDraw: from the tap (the page made and pushed) to the
//   first frame that shows its 20 posts: the get_thread call to the fake
//   forum and its answer decoded, the posts translated, the rows laid out
//   and drawn. The forum's short-lived cache is cleared before each round so
//   every round asks the forum. The fake forum (Python) answers within it;
//   pictures of the posts still coming are not waited for. `draw_ms` is the
//   turn that takes the answer, lays the rows out and draws them,
//   `to_posts_ms` the time before it.
// - BM_PangoSamePosts: the peer, Pango used directly over the same 20 post
//   texts as the forum sends them, markup and all (each a PangoLayout at the
//   post's width, wrapped by word or character, measured and drawn into a
//   picture of the screen's size).
// - BM_ReadThousandPostsScale2: a topic of 1 000 posts read page by page
//   (50 pages of 20) at two pixels a point, each page scrolled a screen at a
//   time to its end so every row is drawn; `peak_rss_mb` is the process's
//   peak resident memory (VmHWM after a reset through /proc/self/clear_refs).
// - BM_ScrollPage: one frame of scrolling a page of 20 posts (23 points on,
//   laid out, composited, presented); `max_frame_ms` is the slowest frame,
//   `p99_frame_ms` the slowest of the fastest 99 %; `moved_frames` the share
//   of frames that moved the window's kept pixels and drew only the strip
//   the scroll uncovered.
//   Argument: the scale.
// - BM_RotatePage: the page of 20 posts of a 200-post topic turned between
//   portrait and landscape, laid out again and drawn; `first_ms` is the first
//   turn to landscape (heights measured for a width never seen), the rounds
//   after it find the heights of both widths kept (`max_ms`, `p99_ms` as
//   for scrolling).
#include <benchmark/benchmark.h>
#include <pango/pangocairo.h>
#include <malloc.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "BenchScreen.h"
#include "shell/ForumPush.h"
#include "shell/ZBTableView.h"
#include "thread/ZBPageController.h"

namespace {

using threadpage::ZBPageController;
using bench::Clock;
using bench::msSince;
using bench::percentile99;

double statusMB(const std::string& key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key + ":", 0) == 0) return std::stod(line.substr(key.size() + 1)) / 1024.0;
    return 0;
}

// The application launched on a tablet over the fake forum's threads.
class PageScene : public bench::ForumScene {
public:
    explicit PageScene(double scale)
        : ForumScene({.dataFile = "threads.json", .forumName = "Threads", .device = ui::DeviceKind::Tablet, .scale = scale}) {
        (void)ZBCacheManager::sharedInstance().SaveForumConfigStringKeyForumURL(
            core::Value(""), "connection_forumCurrentAccount", forum);
        threadpage::registerScreens();
    }
    ~PageScene() override { close(); }

    // Makes the page of a topic (oldest post first) and pushes it; the first
    // frame that shows its posts is drawn before this returns (pictures may
    // still be on their way).
    bool open(const std::string& topicID, int64_t replies) {
        const auto tap = Clock::now();
        shell::ThreadPageArgs a;
        a.topicID = topicID;
        a.number = replies;
        a.landingBehavior = 1;
        a.topicTitle = "Topic " + topicID;
        page = std::dynamic_pointer_cast<ZBPageController>(shell::threadPageScreen(a));
        return pushToFirstDraw(page, [this] { return in(); }, tap);
    }
    bool settle() { return ForumScene::settle(*page); }
    // Shows another page of the topic, to its first draw and settled.
    bool showPage(int64_t p) {
        page->showPage(p);
        return firstDraw([this] { return in(); }, Clock::now()) && settle() && page->curPageNum() == p;
    }
    void close() { closeScreen(page); }
    // A screen at a time to the end of the page, a frame each.
    void scrollThrough() {
        shell::ZBTableView& table = *page->table();
        table.layoutIfNeeded();
        const double step = table.bounds().size.height;
        const double end = table.maximumContentOffset().y;
        for (double y = table.contentOffset().y; y < end;) {
            y = std::min(end, y + step);
            table.setContentOffset(ui::Point(0, y));
            screen->runTurn();
        }
    }

    std::shared_ptr<ZBPageController> page;

private:
    bool in() const { return page->isLoaded() && !page->isLoading(); }
};

void BM_OpenPageToFirstDraw(benchmark::State& state) {
    PageScene scene(double(state.range(0)));
    if (!scene.ready(state)) return;
    double width = 0, loaded = 0, drawn = 0;
    int rounds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        scene.close();
        ZBCacheManager::sharedInstance().ClearForumCache(scene.forum);
        state.ResumeTiming();
        if (!scene.open("302", 19)) {
            state.SkipWithError("the page did not load");
            return;
        }
        state.PauseTiming();
        loaded += scene.loadedMs;
        drawn += scene.drawMs;
        ++rounds;
        if (!scene.settle() || scene.page->posts().size() != 20) {
            state.SkipWithError("the page does not hold 20 posts");
            return;
        }
        width = scene.page->table()->bounds().size.width;
        state.ResumeTiming();
    }
    state.counters["table_width"] = width;
    state.counters["to_posts_ms"] = rounds ? loaded / rounds : 0;
    state.counters["draw_ms"] = rounds ? drawn / rounds : 0;
}

// The 20 post texts of the topic's first page, as the forum sends them.
std::vector<std::string> postTexts() {
    PageScene scene(1);
    std::vector<std::string> texts;
    if (!scene.open("302", 19) || !scene.settle()) return texts;
    const core::Value& posts = scene.page->posts();
    for (size_t i = 0; i < posts.size(); ++i) {
        const core::Value& v = posts[i]["post_content"];
        texts.push_back(v.isData() ? std::string(v.bytes()) : v.stringValue());
    }
    return texts;
}

void BM_PangoSamePosts(benchmark::State& state) {
    const std::vector<std::string> texts = postTexts();
    if (texts.size() != 20) {
        state.SkipWithError("the page did not load");
        return;
    }
    const double scale = double(state.range(0));
    const int width = 768 - 2 * 10;
    cairo_surface_t* surface =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(768 * scale), int(1024 * scale));
    cairo_t* cr = cairo_create(surface);
    cairo_scale(cr, scale, scale);
    PangoFontMap* map = pango_cairo_font_map_new();
    pango_cairo_font_map_set_resolution(PANGO_CAIRO_FONT_MAP(map), 72.0);
    PangoContext* context = pango_font_map_create_context(map);
    PangoFontDescription* font = pango_font_description_from_string("DejaVu Sans 15");
    size_t bytes = 0;
    for (const auto& t : texts) bytes += t.size();
    for (auto _ : state) {
        double y = 0;
        for (const auto& text : texts) {
            PangoLayout* layout = pango_layout_new(context);
            pango_layout_set_font_description(layout, font);
            pango_layout_set_width(layout, width * PANGO_SCALE);
            pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
            pango_layout_set_text(layout, text.data(), int(text.size()));
            int w = 0, h = 0;
            pango_layout_get_pixel_size(layout, &w, &h);
            cairo_move_to(cr, 10, y);
            pango_cairo_show_layout(cr, layout);
            y += h + 60;
            g_object_unref(layout);
        }
        benchmark::DoNotOptimize(y);
    }
    state.counters["text_bytes"] = double(bytes);
    pango_font_description_free(font);
    g_object_unref(context);
    g_object_unref(map);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

void BM_ReadThousandPostsScale2(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        malloc_trim(0);
        std::ofstream("/proc/self/clear_refs") << "5";
        state.ResumeTiming();
        PageScene scene(2);
        if (!scene.ready(state)) return;
        if (!scene.open("306", 999) || !scene.settle()) {
            state.SkipWithError("the page did not load");
            return;
        }
        scene.scrollThrough();
        for (int64_t p = 2; p <= 50; ++p) {
            if (!scene.showPage(p)) {
                state.SkipWithError("a page did not load");
                return;
            }
            scene.scrollThrough();
        }
        state.counters["peak_rss_mb"] = statusMB("VmHWM");
        state.counters["rss_end_mb"] = statusMB("VmRSS");
        state.counters["cached_heights"] = double(scene.page->cachedHeights());
    }
}

void BM_ScrollPage(benchmark::State& state) {
    PageScene scene(double(state.range(0)));
    if (!scene.ready(state)) return;
    if (!scene.open("302", 19) || !scene.settle()) {
        state.SkipWithError("the page did not load");
        return;
    }
    bench::scrollFrames(state, *scene.page->table(), *scene.screen);
}

void BM_RotatePage(benchmark::State& state) {
    PageScene scene(double(state.range(0)));
    if (!scene.ready(state)) return;
    if (!scene.open("305", 199) || !scene.settle()) {
        state.SkipWithError("the page did not load");
        return;
    }
    const double portrait = scene.page->table()->bounds().size.width;
    auto t = Clock::now();
    scene.screen->rotate(3);
    const double first = msSince(t);
    const double landscape = scene.page->table()->bounds().size.width;
    if (landscape <= portrait) {
        state.SkipWithError("the page did not turn");
        return;
    }
    int orientation = 3;
    std::vector<double> turns;
    for (auto _ : state) {
        orientation = orientation == 3 ? 1 : 3;
        t = Clock::now();
        scene.screen->rotate(orientation);
        turns.push_back(msSince(t));
    }
    state.counters["first_ms"] = first;
    state.counters["max_ms"] = turns.empty() ? 0 : *std::max_element(turns.begin(), turns.end());
    state.counters["p99_ms"] = percentile99(turns);
    state.counters["portrait_width"] = portrait;
    state.counters["landscape_width"] = landscape;
}

BENCHMARK(BM_OpenPageToFirstDraw)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PangoSamePosts)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadThousandPostsScale2)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScrollPage)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RotatePage)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace
