// Heavy content on the three screens that draw posts and messages: the thread
// page, the message viewer and the conversation page, on a tablet (768 × 1024
// points) against the fake forum of the tests (tests/fakes/fake_forum.py, on
// loopback), the program's application delegate launched on the headless
// screen and the member logged in, as the screens' tests open them.
//
// The forum's data is written by the benchmark (beside copies of the tests'
// conversations.json and basic.json, which it extends): a topic of twenty
// posts of about 1 MB of BBCode each (sentences with bold, italic, links,
// paragraphs and a quote every 64 KB), a topic of one post of 100 000 smilies
// (":) " each, between a first and a last sentence), a topic of twenty short
// posts, and the same three shapes as private messages (one message each) and
// as conversations (twenty messages, one, twenty short).
//
// - BM_HeavyThreadPage/KIND/SCALE, BM_HeavyMessage/KIND/SCALE,
//   BM_HeavyConversation/KIND/SCALE: KIND 0 the short content, 1 the 1 MB
//   texts, 2 the 100 000 smilies. One round per repetition: from the tap
//   (the screen made and pushed) to the first frame that shows the content
//   (`shown_ms`, wall), then until every worker is done and the loading label
//   gone, then the page scrolled a screen at a time to its end so every row
//   is drawn. `max_turn_ms` is the longest turn of the main loop from the tap
//   until the page is settled (the turn that takes the answer and draws it
//   included), `max_scroll_turn_ms` the longest while scrolling (and
//   `max_turn_cpu_ms`, `max_scroll_turn_cpu_ms` the same turns' main-thread
//   processor time, which a loaded machine does not inflate; the push runs
//   in a turn of its own, as a tap's does);
//   `draw_ms` is the turn that draws the content first; `peak_rss_mb` the
//   process's peak resident memory over the round (VmHWM after a reset
//   through /proc/self/clear_refs; the application, window, fonts and
//   libraries in it; the fake forum is another process); `main_cpu_ms` the
//   main thread's processor time from the tap to that first frame;
//   `forum_ms` the fake forum alone answering the same call to a plain HTTP
//   request (Python writing the answer), which the rounds leave out.
// - BM_HeavyThreadPageFromCache/KIND/SCALE, BM_HeavyMessageFromCache/KIND/SCALE,
//   BM_HeavyConversationFromCache/KIND/SCALE:
//   the same pages and messages opened again after a first opening wrote
//   them to the cache: shown from there, no call.
// The forum's answer is prepared before the clock starts: one untimed round
// (the screen opened until it settles, then closed and the forum's cache
// cleared) makes the screen's own call once, its answer is kept in the
// process (bench/KeptAnswers.h), and the timed round takes those bytes at
// once, so `shown_ms` is the program's time (the transfer of the kept bytes,
// decoding, translating, laying out, drawing), not the fake forum's.
// The process sets the allocator up as the program does at start
// (bench/BenchAllocator.h): one malloc arena, raised thresholds.
// Goals: shown within 2 s, peak under 300 MB, no turn over 0.1 s.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "BenchAllocator.h"
#include "BenchScreen.h"
#include "KeptAnswers.h"
#include "core/MainQueue.h"
#include "json/Json.h"
#include "messages/MessagesScreens.h"
#include "messages/ZBConversationController.h"
#include "messages/ZBMPViewController.h"
#include "shell/ForumPush.h"
#include "shell/PostStyle.h"
#include "shell/Screens.h"
#include "shell/ZBTableView.h"
#include "thread/ZBPageController.h"
#include "ui/TableView.h"

namespace {

using bench::Clock;
using bench::msSince;

constexpr size_t kHeavyBytes = 1000 * 1000;
constexpr int kSmilies = 100000;

double statusMB(const std::string& key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key + ":", 0) == 0) return std::stod(line.substr(key.size() + 1)) / 1024.0;
    return 0;
}

// About `bytes` of a post's BBCode, the same for the same arguments. "{n}"
// stands for the post's number (the fake forum fills it in).
std::string heavyText(size_t bytes) {
    static const char* const kWords[] = {"the",     "battery", "lasted",  "longer",  "than",    "expected",
                                         "after",   "update",  "screen",  "settings", "forum",  "thread",
                                         "reply",   "picture", "because", "morning", "weekend", "engine",
                                         "garden",  "window",  "kitchen", "people",  "answer",  "question"};
    constexpr size_t kCount = sizeof kWords / sizeof kWords[0];
    std::string out = "First words of post {n}. ";
    uint32_t seed = 12345;
    auto next = [&] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7fff;
    };
    size_t sentence = 0;
    while (out.size() < bytes - 64) {
        const int words = 6 + int(next() % 14);
        for (int w = 0; w < words; ++w) {
            std::string word = kWords[next() % kCount];
            if (w == 0) word[0] = char(std::toupper(static_cast<unsigned char>(word[0])));
            const unsigned style = next() % 40;
            if (style == 0) word = "[b]" + word + "[/b]";
            else if (style == 1) word = "[i]" + word + "[/i]";
            else if (style == 2) word = "[url=http://example.com/" + word + "]" + word + "[/url]";
            out += word;
            out += w + 1 < words ? " " : ". ";
        }
        if (++sentence % 12 == 0) out += "\n\n";
        if (sentence % 1200 == 0) out += "[quote]A quoted sentence of post {n}, number " + std::to_string(sentence) + ".[/quote]\n";
    }
    out += "Last words of post {n}.";
    return out;
}

std::string smileyText(int smilies) {
    std::string out = "First words of post {n}. ";
    out.reserve(out.size() + size_t(smilies) * 3 + 32);
    for (int i = 0; i < smilies; ++i) out += ":) ";
    out += "Last words of post {n}.";
    return out;
}

core::Value topic(int id, const std::string& title, int count, const std::string& text) {
    return core::Value{{"topic_id", id},
                       {"forum_id", 2},
                       {"topic_title", title},
                       {"generated_posts", core::Value{{"count", count},
                                                       {"authors", core::Value::array({"alice", "bob"})},
                                                       {"texts", core::Value::array({text})}}}};
}

core::Value message(int id, const std::string& subject, const std::string& body) {
    return core::Value{{"msg_id", id},
                       {"box", "inbox"},
                       {"from", "bob"},
                       {"to", core::Value::array({"alice"})},
                       {"subject", subject},
                       {"body", body},
                       {"state", 2},
                       {"sent", "now-1h"}};
}

core::Value conversation(int id, const std::string& title, int count, const std::string& text) {
    return core::Value{{"conv_id", id},
                       {"title", title},
                       {"participants", core::Value::array({"alice", "bob"})},
                       {"count", count},
                       {"texts", core::Value::array({text})}};
}

// The data file, written once per process into a folder of its own, which
// goes with what it holds when the process ends (every scene, and the fake
// forum reading the file, is gone by then).
const std::string& heavyDataFile() {
    static const std::string path = [] {
        namespace fs = std::filesystem;
        std::string pattern = (fs::temp_directory_path() / "zb-bench-heavy-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) return std::string();
        struct RemovedAtExit {
            fs::path dir;
            ~RemovedAtExit() {
                std::error_code ec;
                fs::remove_all(dir, ec);
            }
        };
        static const RemovedAtExit removal{pattern};
        const fs::path dir(pattern);
        const fs::path data = fs::path(testsupport::FakeServer::fakesDir()) / "forum_data";
        std::error_code ec;
        for (const char* f : {"conversations.json", "basic.json"}) fs::copy_file(data / f, dir / f, ec);
        const std::string heavy = heavyText(kHeavyBytes), smilies = smileyText(kSmilies);
        const std::string shortText = "A short post, number {n}, with [b]a bold word[/b] and :) a smiley.";
        core::Value file{
            {"extends", "conversations.json"},
            {"name", "Heavy content"},
            {"topics", core::Value::array({topic(960, "Short posts", 20, shortText),
                                           topic(961, "Twenty long posts", 20, heavy),
                                           topic(962, "A post of smilies", 1, smilies)})},
            {"messages", core::Value::array({message(970, "Short", "A short message with :) a smiley."),
                                             message(971, "Long", heavy), message(972, "Smilies", smilies)})},
            {"conversation_sets",
             core::Value::array({conversation(980, "Short", 20, shortText), conversation(981, "Long", 20, heavy),
                                 conversation(982, "Smilies", 1, smilies)})}};
        const fs::path out = dir / "heavy.json";
        std::ofstream(out) << json::toJson(file);
        return out.string();
    }();
    return path;
}

class HeavyScene : public bench::ForumScene {
public:
    explicit HeavyScene(double scale)
        : ForumScene({.dataPath = heavyDataFile(),
                      .basePath = "/forum/",
                      .forumName = "Heavy",
                      .device = ui::DeviceKind::Tablet,
                      .scale = scale}) {
        threadpage::registerScreens();
        messages::registerScreens();
        (void)login("alice", "secret");
    }

    // Answers of the screens' calls, kept after the untimed round.
    bench::KeptAnswers answers{{"get_thread", "get_message", "get_conversation"}};

    // The untimed round: the screen opened until it settles, then closed and
    // the forum's cache cleared (unless `keepCache`); its call's answer is
    // kept for the timed one.
    template <typename Screen>
    bool prime(std::shared_ptr<Screen> pushed, const std::function<bool()>& shown, bool keepCache = false) {
        if (!pushed) return false;
        app->selectedNavigation()->pushViewController(pushed, false);
        const bool ok = turnUntil(shown) && settle(*pushed);
        closeScreen(pushed);
        if (!keepCache) ZBCacheManager::sharedInstance().ClearForumCache(forum);
        return ok && answers.kept() > 0;
    }

    // The fake forum alone answering `method` with `params` (XML-RPC values as
    // markup) to a plain request: the time until its last byte is in (ms).
    double forumMs(const std::string& method, const std::string& params) {
        net::Request r;
        r.url = forum + "plexo/plexo.php";
        r.method = "POST";
        r.body = "<?xml version=\"1.0\"?><methodCall><methodName>" + method + "</methodName><params>" + params +
                 "</params></methodCall>";
        r.headers.add("Content-Type", "text/xml");
        r.timeout = 60;
        const auto t = Clock::now();
        auto res = net::perform(r);
        return res.ok() && res->status == 200 ? msSince(t) : -1;
    }

    // Pushes `pushed` and turns until `shown()`, then until it settles, then
    // scrolls `table` a screen at a time to its end; the round's figures go
    // into the counters.
    // `called`: the screen's call is expected (a screen shown from the cache makes none).
    bool round(benchmark::State& state, const std::shared_ptr<ui::ViewController>& pushed,
               const std::function<bool()>& shown, const std::function<ui::TableView*()>& table,
               Clock::time_point tap, bool called = true) {
        double maxTurn = 0, maxScroll = 0, drawn = 0, maxTurnCpu = 0, maxScrollCpu = 0;
        const double cpuAtTap = tapCpu_;
        const size_t servedBefore = answers.served();
        auto turn = [&](double& worst, double& worstCpu) {
            const auto t = Clock::now();
            const double c = bench::threadCpuMs();
            screen->runTurn();
            const double ms = msSince(t);
            worst = std::max(worst, ms);
            worstCpu = std::max(worstCpu, bench::threadCpuMs() - c);
            return ms;
        };
        const auto end = tap + std::chrono::seconds(300);
        // The push runs in a turn of its own, as a tap's does: what it reads,
        // lays out and draws counts there, what it posts in the next turns.
        std::weak_ptr<ui::ViewController> owner = pushed;
        core::MainQueue::shared().post(
            [this, owner] {
                if (auto p = owner.lock()) app->selectedNavigation()->pushViewController(p, false);
            },
            owner);
        turn(maxTurn, maxTurnCpu);
        uint64_t presents = screen->presentCount();
        while (!shown()) {
            if (Clock::now() > end) return false;
            presents = screen->presentCount();
            drawn = turn(maxTurn, maxTurnCpu);
            if (!shown()) std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
        if (screen->presentCount() == presents) drawn = turn(maxTurn, maxTurnCpu);
        const double shownMs = msSince(tap);
        const double shownCpu = bench::threadCpuMs() - cpuAtTap;
        while (core::liveWorkers() != 0 || pushed->view()->viewWithTag(shell::kActivityLabelViewTag) != nullptr) {
            if (Clock::now() > end) return false;
            turn(maxTurn, maxTurnCpu);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            screen->advance(0.05);
        }
        turn(maxTurn, maxTurnCpu);
        const double settledMs = msSince(tap);
        if (ui::TableView* t = table()) {
            t->layoutIfNeeded();
            const double step = t->bounds().size.height;
            for (double y = t->contentOffset().y; y < t->maximumContentOffset().y;) {
                y = std::min(t->maximumContentOffset().y, y + step);
                t->setContentOffset(ui::Point(0, y));
                turn(maxScroll, maxScrollCpu);
            }
            state.counters["content_height"] = t->contentSize().height;
        }
        if (called && answers.served() == servedBefore) {
            state.SkipWithError("the screen's call was not answered from the kept answers");
            return false;
        }
        state.counters["shown_ms"] = shownMs;
        state.counters["main_cpu_ms"] = shownCpu;
        state.counters["settled_ms"] = settledMs;
        state.counters["draw_ms"] = drawn;
        state.counters["max_turn_ms"] = maxTurn;
        state.counters["max_scroll_turn_ms"] = maxScroll;
        state.counters["max_turn_cpu_ms"] = maxTurnCpu;
        state.counters["max_scroll_turn_cpu_ms"] = maxScrollCpu;
        state.counters["peak_rss_mb"] = statusMB("VmHWM");
        return true;
    }

    template <typename Screen>
    void finish(std::shared_ptr<Screen>& pushed) {
        closeScreen(pushed);
    }

    // The tap: the clock of a round starts (wall and the main thread's).
    Clock::time_point tap() {
        tapCpu_ = bench::threadCpuMs();
        return Clock::now();
    }

private:
    double tapCpu_ = 0;
};

// Before a timed round: the post drawer's kept text heights and layouts of
// the untimed round are forgotten (a new post style sheet, as after a theme
// change), so the round measures and draws its posts as a first opening
// does; then the allocator gives back what it keeps free and the peak of
// resident memory is reset.
void resetPeak() {
    shell::installPostStyleSheet();
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
}

const char* const kKinds[] = {"short", "1 MB texts", "100 000 smilies"};

// Every case: KIND 0, 1, 2 at scales 1 and 2, one round each, in milliseconds of wall time.
void heavyCases(benchmark::internal::Benchmark* b) {
    b->ArgsProduct({{0, 1, 2}, {1, 2}})->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
}

// A thread page opened in the timed round: from the forum, or (`fromCache`)
// from the cache the untimed round's opening wrote, with no call.
void heavyThreadPage(benchmark::State& state, bool fromCache) {
    const int kind = int(state.range(0));
    HeavyScene scene(double(state.range(1)));
    if (!scene.ready(state)) return;
    const std::string topicID = std::to_string(960 + kind);
    const int posts = kind == 2 ? 1 : 20;
    state.counters["forum_ms"] = scene.forumMs(
        "get_thread", "<param><value><string>" + topicID +
                          "</string></value></param><param><value><int>0</int></value></param><param><value><int>19"
                          "</int></value></param><param><value><boolean>1</boolean></value></param>");
    state.SetLabel(kKinds[kind]);
    auto make = [&] {
        shell::ThreadPageArgs a;
        a.topicID = topicID;
        a.number = posts - 1;
        a.landingBehavior = 1;
        a.topicTitle = "Topic " + topicID;
        return std::dynamic_pointer_cast<threadpage::ZBPageController>(shell::threadPageScreen(a));
    };
    auto in = [](const std::shared_ptr<threadpage::ZBPageController>& page) {
        return [page] { return page->isLoaded() && !page->isLoading(); };
    };
    if (auto page = make(); !scene.prime(page, in(page), fromCache)) {
        state.SkipWithError("the page did not load before the timed round");
        return;
    }
    for (auto _ : state) {
        resetPeak();
        const size_t servedBefore = scene.answers.served();
        const auto tap = scene.tap();
        auto page = make();
        if (!page || !scene.round(state, page, in(page),
                                  [&] { return static_cast<ui::TableView*>(page->table()); }, tap, !fromCache)) {
            state.SkipWithError("the page did not load");
            return;
        }
        if (int(page->posts().size()) != posts) {
            state.SkipWithError("the page does not hold its posts");
            return;
        }
        if (fromCache && scene.answers.served() != servedBefore) {
            state.SkipWithError("the page called the forum instead of showing from the cache");
            return;
        }
        scene.finish(page);
        if (!fromCache) ZBCacheManager::sharedInstance().ClearForumCache(scene.forum);
    }
}

void BM_HeavyThreadPage(benchmark::State& state) { heavyThreadPage(state, false); }
BENCHMARK(BM_HeavyThreadPage)->Apply(heavyCases);

void BM_HeavyThreadPageFromCache(benchmark::State& state) { heavyThreadPage(state, true); }
BENCHMARK(BM_HeavyThreadPageFromCache)->Apply(heavyCases);

// A message opened in the timed round: from the forum, or (`fromCache`) from
// the cache the untimed round's opening wrote, with no call.
void heavyMessage(benchmark::State& state, bool fromCache) {
    const int kind = int(state.range(0));
    HeavyScene scene(double(state.range(1)));
    if (!scene.ready(state)) return;
    const std::string id = std::to_string(970 + kind);
    state.SetLabel(kKinds[kind]);
    auto make = [&] {
        return std::dynamic_pointer_cast<messages::ZBMPViewController>(shell::makeScreen(
            "ZBMPViewController", core::Value{{"msgID", id}, {"boxID", "1"}, {"title", "Message"}}));
    };
    auto in = [](const std::shared_ptr<messages::ZBMPViewController>& viewer) {
        return [viewer] { return viewer->isLoaded() && !viewer->isLoading(); };
    };
    if (auto viewer = make(); !scene.prime(viewer, in(viewer), fromCache)) {
        state.SkipWithError("the message did not open before the timed round");
        return;
    }
    for (auto _ : state) {
        resetPeak();
        const auto tap = scene.tap();
        auto viewer = make();
        if (!viewer || !scene.round(state, viewer, in(viewer), [&] { return viewer->messageTableView(); }, tap,
                                    !fromCache)) {
            state.SkipWithError("the message did not open");
            return;
        }
        scene.finish(viewer);
        if (!fromCache) ZBCacheManager::sharedInstance().ClearForumCache(scene.forum);
    }
}

void BM_HeavyMessage(benchmark::State& state) { heavyMessage(state, false); }
BENCHMARK(BM_HeavyMessage)->Apply(heavyCases);

void BM_HeavyMessageFromCache(benchmark::State& state) { heavyMessage(state, true); }
BENCHMARK(BM_HeavyMessageFromCache)->Apply(heavyCases);

// A conversation page opened in the timed round: from the forum, or
// (`fromCache`) from the cache the untimed round's opening wrote, with no call.
void heavyConversation(benchmark::State& state, bool fromCache) {
    const int kind = int(state.range(0));
    HeavyScene scene(double(state.range(1)));
    if (!scene.ready(state)) return;
    const std::string id = std::to_string(980 + kind);
    const size_t count = kind == 2 ? 1 : 20;
    state.SetLabel(kKinds[kind]);
    auto make = [&] {
        return std::dynamic_pointer_cast<messages::ZBConversationController>(
            shell::makeScreen("ZBConversationController", core::Value{{"conversationID", id}}));
    };
    auto in = [](const std::shared_ptr<messages::ZBConversationController>& page) {
        return [page] { return page->isLoaded() && !page->isLoading(); };
    };
    if (auto page = make(); !scene.prime(page, in(page), fromCache)) {
        state.SkipWithError("the conversation did not open before the timed round");
        return;
    }
    for (auto _ : state) {
        resetPeak();
        const size_t servedBefore = scene.answers.served();
        const auto tap = scene.tap();
        auto page = make();
        if (!page || !scene.round(state, page, in(page),
                                  [&] { return static_cast<ui::TableView*>(page->table()); }, tap, !fromCache)) {
            state.SkipWithError("the conversation did not open");
            return;
        }
        if (page->messages().size() != count) {
            state.SkipWithError("the page does not hold its messages");
            return;
        }
        if (fromCache && scene.answers.served() != servedBefore) {
            state.SkipWithError("the conversation called the forum instead of showing from the cache");
            return;
        }
        scene.finish(page);
        if (!fromCache) ZBCacheManager::sharedInstance().ClearForumCache(scene.forum);
    }
}

void BM_HeavyConversation(benchmark::State& state) { heavyConversation(state, false); }
BENCHMARK(BM_HeavyConversation)->Apply(heavyCases);

void BM_HeavyConversationFromCache(benchmark::State& state) { heavyConversation(state, true); }
BENCHMARK(BM_HeavyConversationFromCache)->Apply(heavyCases);

}  // namespace
