// Who is online with 3 000 members on a tablet (768 × 1024 points) against
// the fake forum of the tests (online.json, its "online_members" set to 3 000,
// on loopback), the member logged in, the People screen pushed: the forum
// answers every member at once (the forum's setting turns paging off), the
// avatars come from its avatar script.
//
// - BM_ScrollOnline: one frame of scrolling the list (23 points on, laid
//   out, composited, presented; past the end back to the top), as
//   bench/thread scrolls its page; `max_frame_ms` is the slowest frame,
//   `p99_frame_ms` the slowest of the fastest 99 %. Avatars that a frame
//   asks for are fetched by workers meanwhile and put in on later turns.
//   Then the list is refreshed three times while shown (`added_*`: the
//   frames from the refresh until the screen rests); `total_*` is every
//   frame, scrolled, jumped back to the top or refreshed.
//   Argument: the scale. The goal: under 8 ms a frame.
//
// The program's allocator settings (bench/BenchAllocator.h): with glibc's
// defaults a drawing's new pixel memory past 128 KB is mapped afresh and
// faulted in on the main thread, which the program never does.
#include <benchmark/benchmark.h>

#include <memory>

#include "BenchAllocator.h"
#include "BenchScreen.h"
#include "members/ZBOnlieController.h"
#include "shell/ZBTableView.h"

namespace {

void BM_ScrollOnline(benchmark::State& state) {
    bench::ForumScene scene({.dataFile = "online.json",
                             .basePath = "/forum/",
                             .forumName = "Online",
                             .device = ui::DeviceKind::Tablet,
                             .scale = double(state.range(0))});
    if (!scene.control(R"({"action": "settings", "online_members": 3000})") || !scene.login("alice", "secret") ||
        !scene.ready(state)) {
        (void)scene.ready(state);
        return;
    }
    // Not paged: the forum's advanced setting says so, one answer holds all.
    (void)ZBCacheManager::sharedInstance().SaveForumConfigStringKeyForumURL(
        core::Value("0"), "VTRS_forumsAdvancedOnlineUsersKey:%@", scene.forum);
    auto people = members::ZBOnlieController::create();
    if (!scene.pushToFirstDraw(people, [&] { return people->isLoaded() && !people->isLoading(); },
                               bench::Clock::now()) ||
        !scene.settle(*people) || people->onlineList().members.size() < 3000) {
        state.SkipWithError("the list did not load 3 000 members");
        scene.closeScreen(people);
        return;
    }
    bench::FrameTimes all, added;
    bench::scrollFrames(state, *people->table(), *scene.screen, 23, &all);
    // The list refreshed while it is shown, scrolled to its middle (the 3 000
    // members read again, their rows made again).
    (void)bench::rowsAddedRounds(
        state, *scene.screen, *people->table(), 0.5, 3,
        [&] {
            people->refreshContent();
            return people->isLoading();
        },
        [&] { return people->isLoaded() && !people->isLoading(); }, added, all);
    state.counters["members"] = double(people->onlineList().members.size());
    scene.closeScreen(people);
}
// Enough frames to pass every one of the 3 000 rows (about 198 200 points at
// 23 a frame) and come back to the top once.
BENCHMARK(BM_ScrollOnline)->Arg(1)->Arg(2)->Iterations(8700)->Unit(benchmark::kMillisecond);

}  // namespace
