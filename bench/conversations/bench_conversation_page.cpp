// A conversation page on a phone (320 × 480 points) against the fake forum of
// the tests (tests/fakes/fake_forum.py with conversations.json, on loopback),
// with the program's application delegate launched on the headless screen and
// the member logged in, as the conversation screen tests open it.
//
// - BM_OpenConversationToFirstDraw: from the tap (the screen made and pushed)
//   to the first frame that shows its 20 messages (quotes, pictures, spoilers,
//   links): the get_conversation call to the fake forum and its answer
//   decoded, the bodies translated, the rows laid out and drawn. The forum's
//   short-lived cache is cleared before each round so every round asks the
//   forum; pictures still coming are not waited for. `draw_ms` is the turn
//   that takes the answer and draws, `to_messages_ms` the time before it.
//   Argument: the scale.
// - BM_ScrollConversation: one frame of scrolling the same page on a tablet
//   (768 × 1024 points: 23 points on, laid out, composited, presented), as
//   bench/thread scrolls its page; `max_frame_ms` and `p99_frame_ms` as
//   there. Then the page is refreshed three times while shown (`added_*`,
//   `total_*` as bench/messages has them). Argument: the scale.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "BenchScreen.h"
#include "messages/MessagesScreens.h"
#include "messages/ZBConversationController.h"
#include "shell/Screens.h"
#include "shell/ZBTableView.h"

namespace {

using messages::ZBConversationController;
using bench::Clock;

// The application launched over the fake forum's conversations, the member
// logged in.
class ConversationScene : public bench::ForumScene {
public:
    explicit ConversationScene(double scale, ui::DeviceKind device = ui::DeviceKind::Phone)
        : ForumScene({.dataFile = "conversations.json",
                      .basePath = "/forum/",
                      .forumName = "Conversations",
                      .device = device,
                      .scale = scale}) {
        messages::registerScreens();
        (void)login("alice", "secret");
    }
    ~ConversationScene() override { close(); }

    bool open(const std::string& conversationID) {
        const auto tap = Clock::now();
        page = std::dynamic_pointer_cast<ZBConversationController>(
            shell::makeScreen("ZBConversationController", core::Value{{"conversationID", conversationID}}));
        return pushToFirstDraw(page, [this] { return page->isLoaded() && !page->isLoading(); }, tap);
    }
    bool settle() { return ForumScene::settle(*page); }
    void close() { closeScreen(page); }

    std::shared_ptr<ZBConversationController> page;
};

void BM_OpenConversationToFirstDraw(benchmark::State& state) {
    ConversationScene scene(double(state.range(0)));
    if (!scene.ready(state)) return;
    double loaded = 0, drawn = 0;
    int rounds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        scene.close();
        ZBCacheManager::sharedInstance().ClearForumCache(scene.forum);
        state.ResumeTiming();
        if (!scene.open("802")) {
            state.SkipWithError("the page did not load");
            return;
        }
        state.PauseTiming();
        loaded += scene.loadedMs;
        drawn += scene.drawMs;
        ++rounds;
        if (!scene.settle() || scene.page->messages().size() != 20) {
            state.SkipWithError("the page does not hold 20 messages");
            return;
        }
        state.ResumeTiming();
    }
    state.counters["to_messages_ms"] = rounds ? loaded / rounds : 0;
    state.counters["draw_ms"] = rounds ? drawn / rounds : 0;
}

}  // namespace

BENCHMARK(BM_OpenConversationToFirstDraw)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// One frame of scrolling the page of 20 messages on a tablet (768 × 1024
// points); argument: the scale.
void BM_ScrollConversation(benchmark::State& state) {
    ConversationScene scene(double(state.range(0)), ui::DeviceKind::Tablet);
    if (!scene.ready(state)) return;
    if (!scene.open("802") || !scene.settle() || scene.page->messages().size() != 20) {
        state.SkipWithError("the page did not load");
        return;
    }
    bench::FrameTimes all, added;
    bench::scrollFrames(state, *scene.page->table(), *scene.screen, 23, &all);
    // The page refreshed while shown in its middle (its 20 messages asked
    // again and their rows made again), three times.
    (void)bench::rowsAddedRounds(
        state, *scene.screen, *scene.page->table(), 0.5, 3,
        [&] {
            scene.page->refreshContent();
            return scene.page->isLoading();
        },
        [&] { return scene.page->isLoaded() && !scene.page->isLoading(); }, added, all);
}
BENCHMARK(BM_ScrollConversation)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
