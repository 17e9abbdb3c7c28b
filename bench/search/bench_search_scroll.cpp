// The search results screen on a tablet (768 × 1024 points) against the fake
// forum of the tests (search.json, on loopback), its moderator logged in: an
// advanced search of "many" (5 000 results) read page by page, 20 a page,
// each page asked of the forum as a pull at the bottom asks it, until 1 000
// results are held; then:
//
// - BM_ScrollSearchResults: one frame of scrolling the 1 000 result rows
//   (23 points on, laid out, composited, presented; past the end back to
//   the top), as bench/thread scrolls its page; `max_frame_ms` is the
//   slowest frame, `p99_frame_ms` the slowest of the fastest 99 %,
//   `moved_frames` the share of frames that moved the kept pixels and drew
//   only the uncovered strip. A run passes every row once (4 700 frames).
//   Then five pages more are asked at the end of the shown list and the
//   search is made again (`added_*`: the frames from each ask until the
//   screen rests); `total_*` is every frame.
//   Argument: the scale. The goal: under 8 ms a frame.
//
// The program's allocator settings (bench/BenchAllocator.h): with glibc's
// defaults a drawing's new pixel memory past 128 KB is mapped afresh and
// faulted in on the main thread, which the program never does.
#include <benchmark/benchmark.h>

#include <memory>

#include "BenchAllocator.h"
#include "BenchScreen.h"
#include "search/SearchScreens.h"
#include "search/ZBNewSearchResultViewController.h"
#include "shell/ZBTableView.h"

namespace {

using search::ResultTab;
using search::ZBNewSearchResultViewController;

constexpr size_t kHeld = 1000;

void BM_ScrollSearchResults(benchmark::State& state) {
    bench::ForumScene scene({.dataFile = "search.json",
                             .basePath = "/forum/",
                             .forumName = "Search",
                             .device = ui::DeviceKind::Tablet,
                             .scale = double(state.range(0))});
    if (!scene.login("mod", "mod") || !scene.ready(state)) {
        (void)scene.ready(state);
        return;
    }
    // Advanced (paged) searches, 20 results a page.
    (void)ZBCacheManager::sharedInstance().SaveForumConfigStringKeyForumURL(core::Value("1"),
                                                                            "plugin_forumsAdvancedSearch", scene.forum);
    core::Settings::shared().set("newKLengthKey", core::Value(int64_t(20)));
    search::registerScreens();
    core::Value record = core::Value::dict();
    record.set("str", core::Value("many"));
    record.set("type", core::Value(int64_t(0)));
    auto results = ZBNewSearchResultViewController::initWithSearchInfo(record);
    auto settled = [&] {
        return !results->isSearching(ResultTab::Topics) && results->isLoaded(ResultTab::Topics);
    };
    bool read = results && scene.pushToFirstDraw(results, settled, bench::Clock::now()) && scene.settle(*results);
    while (read && results->records(ResultTab::Topics).size() < kHeld && results->loadMore())
        read = scene.turnUntil(settled) && scene.settle(*results);
    if (!read || results->records(ResultTab::Topics).size() != kHeld) {
        state.SkipWithError("the search was not read to 1 000 results");
        scene.closeScreen(results);
        return;
    }
    bench::FrameTimes all, added;
    shell::ZBTableView& table = *results->table(ResultTab::Topics);
    bench::scrollFrames(state, table, *scene.screen, 23, &all);
    // Five pages more asked at the end of the shown list, then the search
    // made again while the list is shown in its middle (the refresh button).
    const bool more = bench::rowsAddedRounds(state, *scene.screen, table, 1, 5, [&] { return results->loadMore(); },
                                             settled, added, all);
    if (more)
        (void)bench::rowsAddedRounds(
            state, *scene.screen, table, 0.5, 1,
            [&] {
                results->refreshContent();
                return results->isSearching(ResultTab::Topics);
            },
            settled, added, all);
    state.counters["results"] = double(results->records(ResultTab::Topics).size());
    scene.closeScreen(results);
}
// Enough frames to pass every one of the 1 000 rows (about 106 700 points at
// 23 a frame) and come back to the top once.
BENCHMARK(BM_ScrollSearchResults)->Arg(1)->Arg(2)->Iterations(4700)->Unit(benchmark::kMillisecond);

}  // namespace
