// The Messages screen on a tablet (768 × 1024 points) against the fake forum
// of the tests (demo_forum.json, its inbox set to 2 000 real-shaped messages,
// on loopback), the member logged in: the inbox read page by page to its end
// (each page asked of the forum, as a pull at the bottom asks it), then:
//
// - BM_ScrollInbox: one frame of scrolling the 2 000 rows (23 points on,
//   laid out, composited, presented; past the end back to the top), as
//   bench/thread scrolls its page; `max_frame_ms` is the slowest frame,
//   `p99_frame_ms` the slowest of the fastest 99 %. Then the inbox is
//   refreshed while shown (the first page again) and four pages more are
//   asked at its end (`added_*`: the frames from each ask until the screen
//   rests); `total_*` is every frame. Argument: the scale. The goal: under
//   8 ms a frame.
//
// The program's allocator settings (bench/BenchAllocator.h): with glibc's
// defaults a drawing's new pixel memory past 128 KB is mapped afresh and
// faulted in on the main thread, which the program never does.
#include <benchmark/benchmark.h>

#include <memory>

#include "BenchAllocator.h"
#include "BenchScreen.h"
#include "messages/MessagesScreens.h"
#include "messages/ZBPMsController.h"
#include "shell/Screens.h"
#include "shell/ZBTableView.h"

namespace {

using messages::Box;
using messages::ZBPMsController;

constexpr int kInbox = 2000;

void BM_ScrollInbox(benchmark::State& state) {
    bench::ForumScene scene({.dataFile = "../demo_forum.json",
                             .basePath = "/forum/",
                             .forumName = "Demo",
                             .device = ui::DeviceKind::Tablet,
                             .scale = double(state.range(0))});
    if (!scene.control(R"({"action": "settings", "messages": {"inbox": )" + std::to_string(kInbox) + "}}") ||
        !scene.login("demo", "demo") || !scene.ready(state)) {
        (void)scene.ready(state);
        return;
    }
    (void)ZBCacheManager::sharedInstance().SaveForumConfigStringKeyForumURL(core::Value("4"), "plugin_APILevelKey",
                                                                            scene.forum);
    messages::registerScreens();
    auto boxes = std::dynamic_pointer_cast<ZBPMsController>(shell::makeScreen("ZBPMsController"));
    auto settled = [&] {
        return !boxes->isLoading(Box::Inbox) && !boxes->isLoading(Box::Sent) && boxes->isLoaded(boxes->shownKey());
    };
    bool read = boxes && scene.pushToFirstDraw(boxes, settled, bench::Clock::now()) && scene.settle(*boxes);
    while (read && boxes->loadMore()) read = scene.turnUntil(settled) && scene.settle(*boxes);
    if (!read || boxes->records(Box::Inbox).size() != size_t(kInbox)) {
        state.SkipWithError("the inbox was not read to its end");
        scene.closeScreen(boxes);
        return;
    }
    bench::FrameTimes all, added;
    bench::scrollFrames(state, *boxes->table(Box::Inbox), *scene.screen, 23, &all);
    // The inbox refreshed while shown in its middle (the first page again,
    // replacing the 2 000), then four pages more asked at its end.
    const bool refreshed = bench::rowsAddedRounds(
        state, *scene.screen, *boxes->table(Box::Inbox), 0.5, 1,
        [&] {
            boxes->refreshContent();
            return boxes->isLoading(Box::Inbox);
        },
        settled, added, all);
    if (refreshed)
        (void)bench::rowsAddedRounds(state, *scene.screen, *boxes->table(Box::Inbox), 1, 4,
                                     [&] { return boxes->loadMore(); }, settled, added, all);
    state.counters["messages"] = double(boxes->records(Box::Inbox).size());
    scene.closeScreen(boxes);
}
// Enough frames to pass every one of the 2 000 rows (about 170 100 points at
// 23 a frame) and come back to the top once.
BENCHMARK(BM_ScrollInbox)->Arg(1)->Arg(2)->Iterations(7500)->Unit(benchmark::kMillisecond);

}  // namespace
