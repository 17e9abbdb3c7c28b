// The thread page on a tablet (768 × 1024 points) against the fake forum of
// the tests (tests/fakes/fake_forum.py with threads.json, on loopback), with
// the program's application delegate launched on the headless screen, as the
// page's screen tests open it.
//
// - BM_OpenPageToFirstDraw: from the tap (the page made and pushed) to the
//   first frame that shows its 20 posts: the get_thread call and its answer
//   decoded, the posts translated, the rows laid out and drawn. The forum's
//   short-lived cache is cleared before each round so every round makes the
//   call; its answer was kept in the process by an untimed first opening
//   (bench/KeptAnswers.h), so the fake forum's Python is not timed.
//   Pictures of the posts still coming are not waited for. `draw_ms` is the
//   turn that takes the answer, lays the rows out and draws them (median of
//   the rounds; `draw_cpu_ms` its main-thread processor time),
//   `to_posts_ms` the time before it, `main_cpu_ms` the main thread's
//   processor time from the tap to the first frame (median). The peer is
//   timed in the same benchmark, between the rounds: `pango_ms` is Pango
//   laying out and drawing the same 20 texts as BM_PangoSamePosts does
//   (median), `draw_per_pango` the draw turn's median over Pango's.
//   Argument: the scale.
// - BM_PangoSamePosts: the peer, Pango used directly over the same 20 post
//   texts as the forum sends them, markup and all (each a PangoLayout at the
//   post's width, wrapped by word or character, measured and drawn into a
//   picture of the screen's size).
// - BM_ReadPostsScale2/N: a topic of N posts (1 000 or 3 000) read page by
//   page (pages of 20) at two pixels a point, each page scrolled a screen at
//   a time to its end so every row is drawn; `peak_rss_mb` is the process's
//   peak resident memory (VmHWM after a reset through /proc/self/clear_refs),
//   `rss_mb_at_<n>` the resident memory after n posts were read. Run each N
//   as its own process (--benchmark_filter=BM_ReadPostsScale2/3000$): a
//   process's peak is its own.
// - BM_OpenReadLeaveScale2: the resident memory before the page is opened
//   (the application settled on its first screen), after 1 000 posts of
//   the topic were read as above, and after the page was left (popped and
//   released, workers done): `left_over_mb` is the last less the first,
//   `anon_left_over_mb` and `file_left_over_mb` its parts in memory of the
//   process's own and in pages of mapped files (fonts, libraries' code run
//   for the first time). `drawing_store_mb`, `drawing_budget_mb`,
//   `picture_budget_mb`, `shared_drawings_mb` and `styled_spare_mb` are what
//   the process-wide holders keep after leaving (the free pixels of
//   drawings, the views' kept drawings, the decoded pictures, the drawings
//   shared among equal labels, the styled-text arena's spare blocks);
//   `drawing_store_before_mb` what the first held before opening.
//   Its own process too.
// - BM_ScrollPage: one frame of scrolling a page of 20 posts (23 points on,
//   laid out, composited, presented); `max_frame_ms` is the slowest frame,
//   `p99_frame_ms` the slowest of the fastest 99 %; `moved_frames` the share
//   of frames that moved the window's kept pixels and drew only the strip
//   the scroll uncovered; `jump_*` the jumps back to the top. Then the page
//   is refreshed three times while shown (`added_*`: the frames from the
//   refresh until the screen rests; `total_*`: every frame).
//   Argument: the scale.
// - BM_RotatePage: the page of 20 posts of a 200-post topic turned between
//   portrait and landscape, laid out again and drawn; `first_ms` is the first
//   turn to landscape (heights measured for a width never seen), the rounds
//   after it find the heights of both widths kept (`max_ms`, `p99_ms` as
//   for scrolling).
// The process sets the allocator up as the program does at start
// (bench/BenchAllocator.h).
#include <benchmark/benchmark.h>
#include <pango/pangocairo.h>
#include <malloc.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "BenchAllocator.h"
#include "BenchScreen.h"
#include "KeptAnswers.h"
#include "core/Files.h"
#include "graphics/DrawingMemory.h"
#include "toolkit/style/KXStyledArena.h"
#include "ui/PictureBudget.h"
#include "ui/SharedDrawings.h"
#include "json/Json.h"
#include "shell/ForumPush.h"
#include "shell/ShellMemory.h"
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
    explicit PageScene(double scale, const std::string& dataPath = {})
        : ForumScene({.dataFile = "threads.json",
                      .dataPath = dataPath,
                      .forumName = "Threads",
                      .device = ui::DeviceKind::Tablet,
                      .scale = scale}) {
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

// Pango laying out and drawing `texts` as a post's text at the page's width
// into a picture of the window's size at `scale` (the peer of the page).
class PangoPeer {
public:
    PangoPeer(double scale) {
        surface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(768 * scale), int(1024 * scale));
        cr_ = cairo_create(surface_);
        cairo_scale(cr_, scale, scale);
        map_ = pango_cairo_font_map_new();
        pango_cairo_font_map_set_resolution(PANGO_CAIRO_FONT_MAP(map_), 72.0);
        context_ = pango_font_map_create_context(map_);
        font_ = pango_font_description_from_string("DejaVu Sans 15");
    }
    ~PangoPeer() {
        pango_font_description_free(font_);
        g_object_unref(context_);
        g_object_unref(map_);
        cairo_destroy(cr_);
        cairo_surface_destroy(surface_);
    }
    PangoPeer(const PangoPeer&) = delete;
    PangoPeer& operator=(const PangoPeer&) = delete;

    double draw(const std::vector<std::string>& texts) {
        const int width = 768 - 2 * 10;
        double y = 0;
        for (const auto& text : texts) {
            PangoLayout* layout = pango_layout_new(context_);
            pango_layout_set_font_description(layout, font_);
            pango_layout_set_width(layout, width * PANGO_SCALE);
            pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
            pango_layout_set_text(layout, text.data(), int(text.size()));
            int w = 0, h = 0;
            pango_layout_get_pixel_size(layout, &w, &h);
            cairo_move_to(cr_, 10, y);
            pango_cairo_show_layout(cr_, layout);
            y += h + 60;
            g_object_unref(layout);
        }
        return y;
    }

private:
    cairo_surface_t* surface_ = nullptr;
    cairo_t* cr_ = nullptr;
    PangoFontMap* map_ = nullptr;
    PangoContext* context_ = nullptr;
    PangoFontDescription* font_ = nullptr;
};

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The post texts of the page shown, as the forum sent them.
std::vector<std::string> shownTexts(const ZBPageController& page) {
    std::vector<std::string> texts;
    const core::Value& posts = page.posts();
    for (size_t i = 0; i < posts.size(); ++i) {
        const core::Value& v = posts[i]["post_content"];
        texts.push_back(v.isData() ? std::string(v.bytes()) : v.stringValue());
    }
    return texts;
}

void BM_OpenPageToFirstDraw(benchmark::State& state) {
    const double scale = double(state.range(0));
    PageScene scene(scale);
    if (!scene.ready(state)) return;
    bench::KeptAnswers answers({"get_thread"});
    // The untimed first opening: its answer is kept for the rounds.
    if (!scene.open("302", 19) || !scene.settle() || answers.kept() == 0) {
        state.SkipWithError("the page did not load");
        return;
    }
    const std::vector<std::string> texts = shownTexts(*scene.page);
    PangoPeer pango(scale);
    double width = 0;
    std::vector<double> loaded, drawn, drawnCpu, mainCpu, peer;
    for (auto _ : state) {
        state.PauseTiming();
        scene.close();
        ZBCacheManager::sharedInstance().ClearForumCache(scene.forum);
        const size_t served = answers.served();
        state.ResumeTiming();
        const double cpu = bench::threadCpuMs();
        if (!scene.open("302", 19)) {
            state.SkipWithError("the page did not load");
            return;
        }
        state.PauseTiming();
        mainCpu.push_back(bench::threadCpuMs() - cpu);
        loaded.push_back(scene.loadedMs);
        drawn.push_back(scene.drawMs);
        drawnCpu.push_back(scene.drawCpuMs);
        if (answers.served() == served) {
            state.SkipWithError("the call was not answered from the kept answer");
            return;
        }
        if (!scene.settle() || scene.page->posts().size() != 20) {
            state.SkipWithError("the page does not hold 20 posts");
            return;
        }
        width = scene.page->table()->bounds().size.width;
        // The peer, in the same round.
        const auto t = Clock::now();
        benchmark::DoNotOptimize(pango.draw(texts));
        peer.push_back(msSince(t));
        state.ResumeTiming();
    }
    state.counters["table_width"] = width;
    state.counters["to_posts_ms"] = median(loaded);
    state.counters["draw_ms"] = median(drawn);
    state.counters["draw_cpu_ms"] = median(drawnCpu);
    state.counters["main_cpu_ms"] = median(mainCpu);
    state.counters["max_main_cpu_ms"] = mainCpu.empty() ? 0 : *std::max_element(mainCpu.begin(), mainCpu.end());
    state.counters["pango_ms"] = median(peer);
    state.counters["draw_per_pango"] = median(peer) > 0 ? median(drawn) / median(peer) : 0;
}

// The 20 post texts of the topic's first page, as the forum sends them.
std::vector<std::string> postTexts() {
    PageScene scene(1);
    if (!scene.open("302", 19) || !scene.settle()) return {};
    return shownTexts(*scene.page);
}

void BM_PangoSamePosts(benchmark::State& state) {
    const std::vector<std::string> texts = postTexts();
    if (texts.size() != 20) {
        state.SkipWithError("the page did not load");
        return;
    }
    PangoPeer pango(double(state.range(0)));
    size_t bytes = 0;
    for (const auto& t : texts) bytes += t.size();
    for (auto _ : state) benchmark::DoNotOptimize(pango.draw(texts));
    state.counters["text_bytes"] = double(bytes);
}

// The tests' threads with one more topic of 3 000 posts (the 1 000-post
// topic's texts), written once per process (a data file's "topics" replaces
// the one it extends, so all of them are written).
const std::string& longTopicsFile() {
    static const std::string path = [] {
        namespace fs = std::filesystem;
        std::string pattern = (fs::temp_directory_path() / "zb-bench-thread-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) return std::string();
        const fs::path dir(pattern);
        const fs::path data = fs::path(testsupport::FakeServer::fakesDir()) / "forum_data";
        std::error_code ec;
        fs::copy_file(data / "threads.json", dir / "threads.json", ec);
        const core::Value base =
            json::parse(core::readFile((data / "threads.json").string(), 64 << 20).valueOr("")).valueOr(core::Value());
        core::Value longTopic;
        for (const core::Value& t : base["topics"].items())
            if (t["topic_id"].integerValue() == 306) longTopic = t;
        longTopic.set("topic_id", 312);
        longTopic.set("topic_title", "Three thousand posts, counting");
        core::Value spec = longTopic["generated_posts"];
        spec.set("count", 3000);
        longTopic.set("generated_posts", spec);
        core::Value topics = base["topics"];
        topics.push(longTopic);
        const core::Value file{{"extends", "threads.json"}, {"name", "Long threads"}, {"topics", topics}};
        const fs::path out = dir / "long-threads.json";
        std::ofstream(out) << json::toJson(file);
        return out.string();
    }();
    return path;
}

// The bytes the program's allocations hold (MB), whatever the allocator
// keeps of the freed ones.
double heapInUseMB() {
    const struct mallinfo2 m = mallinfo2();
    return double(m.uordblks + m.hblkhd) / (1024.0 * 1024.0);
}

void resetPeak() {
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
}

// Reads `posts` posts of topic `topicID` page by page, each page scrolled
// through; the resident memory after each multiple of `every` posts goes
// into the counters.
bool readPosts(benchmark::State& state, PageScene& scene, const std::string& topicID, int64_t posts,
               int64_t every) {
    if (!scene.open(topicID, posts - 1) || !scene.settle()) {
        state.SkipWithError("the page did not load");
        return false;
    }
    scene.scrollThrough();
    const int64_t pages = posts / 20;
    for (int64_t p = 2; p <= pages; ++p) {
        if (!scene.showPage(p)) {
            state.SkipWithError("a page did not load");
            return false;
        }
        scene.scrollThrough();
        if (every > 0 && (p * 20) % every == 0) {
            state.counters["rss_mb_at_" + std::to_string(p * 20)] = statusMB("VmRSS");
            state.counters["heap_mb_at_" + std::to_string(p * 20)] = heapInUseMB();
        }
    }
    return true;
}

void BM_ReadPostsScale2(benchmark::State& state) {
    const int64_t posts = state.range(0);
    for (auto _ : state) {
        state.PauseTiming();
        resetPeak();
        state.ResumeTiming();
        PageScene scene(2, posts > 1000 ? longTopicsFile() : std::string());
        if (!scene.ready(state)) return;
        if (!readPosts(state, scene, posts > 1000 ? "312" : "306", posts, 500)) return;
        state.counters["peak_rss_mb"] = statusMB("VmHWM");
        state.counters["rss_end_mb"] = statusMB("VmRSS");
        state.counters["cached_heights"] = double(scene.page->rows().cachedHeights());
    }
}

void BM_OpenReadLeaveScale2(benchmark::State& state) {
    // Argument 0: the free pages are not handed back when the page goes
    // (the program before it did so), 1: as the program does.
    if (state.range(0) == 0) shell::setFreedMemoryReturner([] {});
    for (auto _ : state) {
        PageScene scene(2);
        if (!scene.ready(state)) return;
        // The application settled on its first screen.
        if (!scene.turnUntil([] { return core::liveWorkers() == 0; })) {
            state.SkipWithError("the application did not settle");
            return;
        }
        scene.screen->runTurn();
        const double before = statusMB("VmRSS");
        const double heapBefore = heapInUseMB();
        const double anonBefore = statusMB("RssAnon");
        const double fileBefore = statusMB("RssFile");
        const double storeBefore = double(gfx::reusedPixelsHeld());
        if (!readPosts(state, scene, "306", 1000, 0)) return;
        const double read = statusMB("VmRSS");
        std::weak_ptr<ZBPageController> page = scene.page;
        scene.close();
        (void)scene.turnUntil([] { return core::liveWorkers() == 0; });
        scene.screen->runTurn();
        // The hand-back runs on a worker started by that turn.
        (void)scene.turnUntil([] { return core::liveWorkers() == 0; });
        const double left = statusMB("VmRSS");
        state.counters["before_mb"] = before;
        state.counters["read_mb"] = read;
        state.counters["left_mb"] = left;
        state.counters["left_over_mb"] = left - before;
        state.counters["heap_left_over_mb"] = heapInUseMB() - heapBefore;
        state.counters["anon_left_over_mb"] = statusMB("RssAnon") - anonBefore;
        state.counters["file_left_over_mb"] = statusMB("RssFile") - fileBefore;
        state.counters["page_released"] = page.expired() ? 1 : 0;
        // What the process-wide holders keep after the page is gone.
        const double mb = 1024.0 * 1024.0;
        state.counters["drawing_store_before_mb"] = storeBefore / mb;
        state.counters["drawing_store_mb"] = double(gfx::reusedPixelsHeld()) / mb;
        state.counters["drawing_budget_mb"] = double(ui::drawingBudget().used()) / mb;
        state.counters["picture_budget_mb"] = double(ui::decodedPictureBudget().used()) / mb;
        state.counters["shared_drawings_mb"] = double(ui::SharedDrawings::shared().bytes()) / mb;
        state.counters["styled_spare_mb"] = double(KXStyledArena::spareBytes()) / mb;
    }
}

void BM_ScrollPage(benchmark::State& state) {
    PageScene scene(double(state.range(0)));
    if (!scene.ready(state)) return;
    if (!scene.open("302", 19) || !scene.settle()) {
        state.SkipWithError("the page did not load");
        return;
    }
    bench::FrameTimes all, added;
    bench::scrollFrames(state, *scene.page->table(), *scene.screen, 23, &all);
    // The page refreshed while shown in its middle, three times (its posts
    // asked again, their rows made again).
    (void)bench::rowsAddedRounds(
        state, *scene.screen, *scene.page->table(), 0.5, 3,
        [&] {
            scene.page->refreshContent();
            // Asked (the answer may come from the short-lived cache at once).
            return !scene.page->isLoaded() || scene.page->isLoading();
        },
        [&] { return scene.page->isLoaded() && !scene.page->isLoading(); }, added, all);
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
BENCHMARK(BM_ReadPostsScale2)->Arg(1000)->Arg(3000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenReadLeaveScale2)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScrollPage)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RotatePage)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace
