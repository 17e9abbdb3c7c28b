// Whole screens for the benchmarks: the program's application delegate
// launched on the headless screen over the tests' fake forum
// (tests/fakes/fake_forum.py with one of its data files, on loopback), in a
// folder of its own (settings, caches) removed at the end, as the screen
// tests open it; the turns that bring a pushed screen to its first draw and
// let it settle; and one frame of scrolling per benchmark iteration.
//
// A benchmark program includes this header once (it defines the fake
// server's source folder); its CMakeLists.txt adds
// ${PROJECT_SOURCE_DIR}/tests/support/FakeServer.cpp and the tests' include
// folder, as bench/thread does.
#pragma once

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "BenchFont.h"
#include "backend/Headless.h"
#include "core/Files.h"
#include "core/Settings.h"
#include "core/Worker.h"
#include "keychain/Keychain.h"
#include "net/Http.h"
#include "net/Reachability.h"
#include "services/PasswordKeeper.h"
#include "services/ShellState.h"
#include "services/ZBCacheManager.h"
#include "services/ZBDataManager.h"
#include "shell/ActivityLabel.h"
#include "shell/AppDelegate.h"
#include "support/FakeServer.h"
#include "ui/Application.h"
#include "ui/NavigationController.h"
#include "ui/PictureBudget.h"
#include "ui/SharedDrawings.h"
#include "ui/Window.h"
#include "ui/ScrollView.h"

// The fake server finds the tests' fakes under the source tree.
namespace testsupport {
std::string sourceDir() {
    const char* s = std::getenv("ZB_SOURCE_DIR");
    return s ? s : ZB_SOURCE_DIR;
}
}  // namespace testsupport

namespace bench {

using Clock = std::chrono::steady_clock;

inline double msSince(Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

// The calling thread's processor time (ms).
inline double threadCpuMs() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// The slowest of the fastest 99 % of the times (ms).
inline double percentile99(std::vector<double> times) {
    if (times.empty()) return 0;
    std::sort(times.begin(), times.end());
    return times[std::min(times.size() - 1, size_t(double(times.size()) * 0.99))];
}

struct SceneOptions {
    // A data file of tests/fakes/forum_data.
    std::string dataFile;
    // Or a data file elsewhere (a whole path), as a benchmark writes one.
    std::string dataPath;
    // The connector's base path as the data file has it ("/", "/forum/").
    std::string basePath = "/";
    std::string forumName = "Forum";
    ui::DeviceKind device = ui::DeviceKind::Phone;
    double scale = 1;
};

class ForumScene {
public:
    explicit ForumScene(const SceneOptions& options) {
        useBenchFont();
        std::string pattern = (std::filesystem::temp_directory_path() / "zb-bench-scene-XXXXXX").string();
        root_ = ::mkdtemp(pattern.data()) ? pattern : std::string();
        core::Paths::setRoot(root_);
        keychain::Keychain::useInMemory();
        core::Settings::shared().eraseAll();
        ShellState::resetForTesting();
        backend::HeadlessOptions o;
        o.device = options.device;
        o.scale = options.scale;
        screen = std::make_unique<backend::HeadlessScreen>(o);
        const std::string fakes = testsupport::FakeServer::fakesDir();
        const std::string data =
            options.dataPath.empty() ? fakes + "/forum_data/" + options.dataFile : options.dataPath;
        ready_ = fake_.start(fakes + "/fake_forum.py", {"--data", data});
        if (!ready_) error_ = fake_.error();
        net::Reachability::setOverride(true);
        shell::AppDelegate::Options appOptions;
        appOptions.crashFile = root_ + "/crash.txt";
        appOptions.installCrashHandlers = false;
        app = std::make_shared<shell::AppDelegate>(appOptions);
        screen->launch(app);
        screen->advance(0.5);
        forum = "http://127.0.0.1:" + std::to_string(fake_.port()) + options.basePath;
        ShellState::setCurrentForum(forum, options.forumName, 1);
        core::Value record{{"id", "1"}, {"name", options.forumName}, {"url", forum}};
        core::Settings::shared().set("VTRL_forumsArray", core::Value(std::vector<core::Value>{record}));
    }
    virtual ~ForumScene() {
        ui::Application::shared().terminate();
        screen.reset();
        app.reset();
        fake_.stop();
        net::Reachability::stopMonitoring();
        net::Reachability::setOverride(std::nullopt);
        ShellState::resetForTesting();
        core::Settings::shared().eraseAll();
        core::Paths::setRoot("");
        std::error_code ec;
        if (!root_.empty()) std::filesystem::remove_all(root_, ec);
    }
    ForumScene(const ForumScene&) = delete;
    ForumScene& operator=(const ForumScene&) = delete;

    bool ready(benchmark::State& state) {
        if (!ready_) state.SkipWithError(("the fake forum is not ready: " + error_).c_str());
        return ready_;
    }

    // Scripts the fake forum (a JSON command, as the tests send them); a
    // refusal leaves the scene not ready.
    bool control(const std::string& json) {
        net::Request r;
        r.url = "http://127.0.0.1:" + std::to_string(fake_.port()) + "/__control";
        r.method = "POST";
        r.body = json;
        r.headers.add("Content-Type", "application/json");
        r.timeout = 10;
        auto res = net::perform(r);
        const bool ok = res.ok() && res->status == 200;
        if (!ok) fail("the fake forum refused " + json);
        return ok;
    }

    // Logs the member in at the fake forum as the program does it (a failure
    // leaves the scene not ready).
    bool login(const std::string& user, const std::string& password) {
        if (!ready_) return false;
        (void)ZBCacheManager::sharedInstance().SaveForumConfigStringKeyForumURL(core::Value(user),
                                                                                "connection_forumCurrentAccount", forum);
        PasswordKeeper::sharedInstance().setObjectForKey(user, PasswordKeeper::nameFieldKey(forum + user));
        PasswordKeeper::sharedInstance().setObjectForKey(password, PasswordKeeper::passwordFieldKey(forum + user));
        auto done = std::make_shared<std::atomic<int>>(-1);
        if (!core::detach([done, user, password] {
                 done->store(int(ZBDataManager::sharedInstance()->authorizeWithUserNameAndPassword(user, password)));
             }).ok())
            return fail("the login could not start");
        const auto end = Clock::now() + std::chrono::seconds(30);
        while (done->load() < 0 && Clock::now() < end) screen->runTurn();
        if (done->load() != int(ZBLoginResult::Succeeded)) return fail("the login failed");
        return true;
    }

    // Turns until `shown()` holds and a frame that shows it is presented: the
    // turn that takes the forum's answer lays the rows out and draws them
    // too. drawMs is that turn (drawCpuMs its main-thread processor time),
    // loadedMs the time from `since` before it.
    bool firstDraw(const std::function<bool()>& shown, Clock::time_point since) {
        const auto end = Clock::now() + std::chrono::seconds(60);
        uint64_t presents = screen->presentCount();
        auto turn = Clock::now();
        double turnCpu = threadCpuMs();
        while (!shown()) {
            if (Clock::now() > end) return false;
            presents = screen->presentCount();
            turn = Clock::now();
            turnCpu = threadCpuMs();
            screen->runTurn();
            if (!shown()) std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
        if (screen->presentCount() == presents) {
            turn = Clock::now();
            turnCpu = threadCpuMs();
            screen->runTurn();
        }
        drawMs = msSince(turn);
        drawCpuMs = threadCpuMs() - turnCpu;
        loadedMs = msSince(since) - drawMs;
        return screen->presentCount() > presents;
    }
    // Pushes the screen on the selected tab's navigation and brings it to
    // its first draw (firstDraw from the push).
    bool pushToFirstDraw(const std::shared_ptr<ui::ViewController>& pushed, const std::function<bool()>& shown,
                         Clock::time_point since) {
        if (!pushed) return false;
        app->selectedNavigation()->pushViewController(pushed, false);
        return firstDraw(shown, since);
    }
    // Waits for the rest: workers (pictures, avatars) and the loading label's
    // fade (manual clock).
    bool settle(ui::ViewController& shownScreen) {
        const auto end = Clock::now() + std::chrono::seconds(60);
        while (core::liveWorkers() != 0 || shownScreen.view()->viewWithTag(shell::kActivityLabelViewTag) != nullptr) {
            if (Clock::now() > end) return false;
            screen->runTurn();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            screen->advance(0.05);
        }
        screen->runTurn();
        return true;
    }
    // Turns until `done()` holds (a minute at most), letting workers run.
    bool turnUntil(const std::function<bool()>& done) {
        const auto end = Clock::now() + std::chrono::seconds(60);
        while (!done()) {
            if (Clock::now() > end) return false;
            screen->runTurn();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            screen->advance(0.02);
        }
        return true;
    }
    // Pops the pushed screen and lets it go once nothing of it runs.
    template <typename Screen>
    void closeScreen(std::shared_ptr<Screen>& pushed) {
        if (!pushed) return;
        app->selectedNavigation()->popViewController(false);
        pushed.reset();
        (void)core::waitForIdle(30);
        screen->runTurn();
    }

    const std::string& error() const { return error_; }

    std::unique_ptr<backend::HeadlessScreen> screen;
    std::shared_ptr<shell::AppDelegate> app;
    std::string forum;
    double loadedMs = 0, drawMs = 0, drawCpuMs = 0;

protected:
    // A step of the scene's making failed: the scene is not ready.
    bool fail(std::string why) {
        error_ = std::move(why);
        ready_ = false;
        return false;
    }

private:
    std::string root_;
    testsupport::FakeServer fake_;
    bool ready_ = false;
    std::string error_;
};

// Frames' times (ms): the wall time and the main thread's own time of each.
struct FrameTimes {
    std::vector<double> wall, cpu;
    void add(double w, double c) {
        wall.push_back(w);
        cpu.push_back(c);
    }
    void add(const FrameTimes& o) {
        wall.insert(wall.end(), o.wall.begin(), o.wall.end());
        cpu.insert(cpu.end(), o.cpu.begin(), o.cpu.end());
    }
    static double slowest(const std::vector<double>& v) { return v.empty() ? 0 : *std::max_element(v.begin(), v.end()); }
    // `<prefix>p99_cpu_ms`, `<prefix>max_cpu_ms`, `<prefix>max_ms`, `<prefix>frames`.
    void report(benchmark::State& state, const std::string& prefix) const {
        state.counters[prefix + "p99_cpu_ms"] = percentile99(cpu);
        state.counters[prefix + "max_cpu_ms"] = slowest(cpu);
        state.counters[prefix + "max_ms"] = slowest(wall);
        state.counters[prefix + "frames"] = double(wall.size());
    }
};

// What the drawing caches did over some frames: drawings the budget let go,
// look-ups of shared label drawings that found one and that did not, per
// frame; and what building the look-up keys costs (µs a label, measured over
// the labels `root` shows, and ms a frame at the frames' look-up rate).
class DrawingCounts {
public:
    DrawingCounts()
        : released_(ui::drawingBudget().releasedCount()),
          hits_(ui::SharedDrawings::shared().hits()),
          misses_(ui::SharedDrawings::shared().misses()) {}
    void report(benchmark::State& state, const std::string& prefix, size_t frames, ui::View& root) const {
        const double n = double(std::max<size_t>(frames, 1));
        const double hits = double(ui::SharedDrawings::shared().hits() - hits_);
        const double misses = double(ui::SharedDrawings::shared().misses() - misses_);
        state.counters[prefix + "evicted_per_frame"] = double(ui::drawingBudget().releasedCount() - released_) / n;
        state.counters[prefix + "shared_hits_per_frame"] = hits / n;
        state.counters[prefix + "shared_misses_per_frame"] = misses / n;
        const double keyUs = keyMicroseconds(root);
        state.counters[prefix + "key_us_per_label"] = keyUs;
        state.counters[prefix + "key_ms_per_frame"] = keyUs * (hits + misses) / n / 1000;
    }

private:
    // The mean time of one look-up key over the labels under `root`.
    static double keyMicroseconds(ui::View& root) {
        std::vector<ui::View*> keyed;
        std::function<void(ui::View&)> walk = [&](ui::View& v) {
            if (!v.drawingKey().empty()) keyed.push_back(&v);
            for (auto& s : v.subviews()) walk(*s);
        };
        walk(root);
        if (keyed.empty()) return 0;
        constexpr int kRounds = 200;
        size_t sink = 0;
        const auto t = Clock::now();
        for (int i = 0; i < kRounds; ++i)
            for (ui::View* v : keyed) sink += ui::SharedDrawings::keyFor(v->drawingKey(), v->bounds(), 2).size();
        benchmark::DoNotOptimize(sink);
        return msSince(t) * 1000 / double(kRounds) / double(keyed.size());
    }
    uint64_t released_, hits_, misses_;
};

// One frame of scrolling per iteration: `step` points on (back to the top
// past the end), the view laid out, the window composited and presented.
// `max_frame_ms` is the slowest frame, `p99_frame_ms` the slowest of the
// fastest 99 %; `p99_step_cpu_ms` and `max_step_cpu_ms` the same of the
// main thread's own time, over the frames that step on; `all_*` the main
// thread's time over every frame, the jumps back to the top included
// (`jump_*` those alone); `content_height` the points scrolled over. The
// frames' times are added to `all` when given.
inline void scrollFrames(benchmark::State& state, ui::ScrollView& view, backend::HeadlessScreen& screen,
                         double step = 23, FrameTimes* all = nullptr) {
    view.layoutIfNeeded();
    const double end = view.maximumContentOffset().y;
    double y = 0;
    std::vector<double> frames, steps;
    FrameTimes every, jumps;
    const uint64_t movedBefore = screen.window().movedCompositeCount();
    const DrawingCounts counts;
    for (auto _ : state) {
        const auto t = Clock::now();
        const double c = threadCpuMs();
        y += step;
        const bool back = y > end;
        if (back) y = 0;
        view.setContentOffset(ui::Point(0, y));
        screen.runTurn();
        const double cpu = threadCpuMs() - c;
        frames.push_back(msSince(t));
        every.add(frames.back(), cpu);
        if (back)
            jumps.add(frames.back(), cpu);
        else
            steps.push_back(cpu);
    }
    state.counters["max_frame_ms"] = FrameTimes::slowest(frames);
    state.counters["p99_frame_ms"] = percentile99(frames);
    // The main thread's own time of the frames that step on (not the jumps
    // back to the top): what a scroll frame costs, without the waits a
    // loaded machine adds.
    state.counters["p99_step_cpu_ms"] = percentile99(steps);
    state.counters["max_step_cpu_ms"] = FrameTimes::slowest(steps);
    every.report(state, "all_");
    state.counters["jump_max_cpu_ms"] = FrameTimes::slowest(jumps.cpu);
    state.counters["jump_max_ms"] = FrameTimes::slowest(jumps.wall);
    state.counters["content_height"] = end + view.bounds().size.height;
    // The frames whose kept pixels moved (only the uncovered strip drawn).
    state.counters["moved_frames"] =
        frames.empty() ? 0 : double(screen.window().movedCompositeCount() - movedBefore) / double(frames.size());
    counts.report(state, "", frames.size(), view);
    if (all) all->add(every);
}

// Rows added to a list on screen (a load-more, a refresh): `start` asks
// (false: nothing asked, nothing timed), then the scene turns until `done`
// holds, the forum answering meanwhile, with the clock moving 1/60 s a turn
// so that the footer's and the pull's animations run as on a screen. Every
// turn that drew (presented a frame) is timed into `times`; the turns that
// only waited for the answer are not frames. False when `done` did not come
// within a minute.
inline bool rowsAddedFrames(backend::HeadlessScreen& screen, const std::function<bool()>& start,
                            const std::function<bool()>& done, FrameTimes& times) {
    if (!start()) return false;
    const auto end = Clock::now() + std::chrono::seconds(60);
    // The turns that draw until the screen rests: the answer's turn, then
    // the footer's or the pull's animations ending.
    int quiet = 0;
    bool finished = false;
    while (quiet < 30) {
        if (Clock::now() > end) return false;
        const uint64_t presents = screen.presentCount();
        const auto t = Clock::now();
        const double c = threadCpuMs();
        screen.runTurn();
        const double cpu = threadCpuMs() - c;
        const double wall = msSince(t);
        if (screen.presentCount() != presents) {
            times.add(wall, cpu);
            quiet = 0;
        } else if (finished) {
            ++quiet;
        }
        finished = finished || done();
        if (!finished) std::this_thread::sleep_for(std::chrono::microseconds(200));
        screen.advance(1.0 / 60);
    }
    return true;
}

// `rounds` of rowsAddedFrames into `added`, the view first scrolled to `at`
// of its content (0 the top, 0.5 the middle, 1 the end, as a pull at the
// bottom asks for more). Then reports `added_*` (every frame in `added`, of
// this call and earlier ones) and `total_*` (those and the `scrolled` ones).
inline bool rowsAddedRounds(benchmark::State& state, backend::HeadlessScreen& screen, ui::ScrollView& view,
                            double at, int rounds, const std::function<bool()>& start,
                            const std::function<bool()>& done, FrameTimes& added, const FrameTimes& scrolled) {
    bool ok = true;
    for (int i = 0; ok && i < rounds; ++i) {
        view.layoutIfNeeded();
        view.setContentOffset(ui::Point(0, std::floor(view.maximumContentOffset().y * at)));
        screen.runTurn();
        ok = rowsAddedFrames(screen, start, done, added);
    }
    if (!ok) state.SkipWithError("rows were not added to the shown list");
    added.report(state, "added_");
    FrameTimes all = scrolled;
    all.add(added);
    all.report(state, "total_");
    return ok;
}

}  // namespace bench
