// The Messages screen on a tablet (768 × 1024 points) against the fake forum
// of the tests (demo_forum.json, its inbox set to 2 000 real-shaped messages,
// on loopback), the member logged in: the inbox read page by page to its end
// (each page asked of the forum, as a pull at the bottom asks it), then:
//
// - BM_ScrollInbox: one frame of scrolling the 2 000 rows (23 points on,
//   laid out, composited, presented; past the end back to the top), as
//   bench/thread scrolls its page; `max_frame_ms` is the slowest frame,
//   `p99_frame_ms` the slowest of the fastest 99 %. Argument: the scale. The
//   goal: under 8 ms a frame.
#include <benchmark/benchmark.h>

#include <memory>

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
        return !boxes->isLoading(Box::Inbox) && !boxes->isLoading(Box::Sent) && boxes->isLoaded(boxes->boxType());
    };
    bool read = boxes && scene.pushToFirstDraw(boxes, settled, bench::Clock::now()) && scene.settle(*boxes);
    while (read && boxes->loadMore()) read = scene.turnUntil(settled) && scene.settle(*boxes);
    if (!read || boxes->records(Box::Inbox).size() != size_t(kInbox)) {
        state.SkipWithError("the inbox was not read to its end");
        scene.closeScreen(boxes);
        return;
    }
    bench::scrollFrames(state, *boxes->table(Box::Inbox), *scene.screen);
    state.counters["messages"] = double(boxes->records(Box::Inbox).size());
    scene.closeScreen(boxes);
}
BENCHMARK(BM_ScrollInbox)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace
