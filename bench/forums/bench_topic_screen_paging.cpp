// A member paging a forum of 5 000 topics to its end in the topic list screen
// itself: the program's application delegate launched on the headless screen
// (a tablet, 768 × 1024 points, at the scale given), the forum answered in
// process (recorded::RecordedForum, `get_topic` answered from the range asked),
// the screen made and pushed as the forum index opens it. Each page goes the
// user's road: the list is at its end, a finger drags it past the end and lets
// go, the screen asks the forum for the next page on its loader (the worker
// stores it in the cache), the answer is applied, the rows built, the table
// reloaded and the frame drawn. The page is over when the screen holds 20
// more topics and nothing runs.
//
// Per page, measured around that whole road: `cpu` the process's processor
// time (main thread and workers: the answer decoded, the cache written, the
// rows built, the frame drawn), `wall` the real time, `written` the bytes the
// process wrote (/proc/self/io wchar: the cache records and settings). The
// counters give the median over ten pages around the 10th and the 250th page
// (pages 6-15 and 241-250) and their ratios; `peak_rss_mb` is the process's
// peak resident memory over the paging (VmHWM after a reset through
// /proc/self/clear_refs), `rows_end` the topics the screen holds at the end.
// Arguments: the scale; whether the headless screen keeps its own copy of the
// frames (1, as a display's texture holds them) or not (0, as the program's
// headless runs have it: pictures are read from the window).
// The process sets the allocator up as the program does at start
// (bench/BenchAllocator.h).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "BenchAllocator.h"
#include "BenchFont.h"
#include "Classes/shell/recorded_forum.h"
#include "TopicBenchData.h"
#include "backend/Headless.h"
#include "core/Files.h"
#include "core/MainQueue.h"
#include "core/Settings.h"
#include "core/Worker.h"
#include "forums/ForumScreens.h"
#include "forums/ZBTopicsController.h"
#include "keychain/Keychain.h"
#include "net/Reachability.h"
#include "services/ShellState.h"
#include "services/ZBCacheManager.h"
#include "shell/AppDelegate.h"
#include "shell/Screens.h"
#include "shell/ZBTableView.h"
#include "ui/Application.h"
#include "ui/NavigationController.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kForumTopics = 5000;
constexpr int kPerPage = 20;

double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

double processCpuMs() {
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// A field of /proc/self/<file> ("key: value"), as a number.
double procField(const char* file, const std::string& key) {
    std::ifstream in(std::string("/proc/self/") + file);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key + ":", 0) == 0) return std::stod(line.substr(key.size() + 1));
    return 0;
}

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

class PagingScene {
public:
    PagingScene(double scale, bool keepsPicture) {
        bench::useBenchFont();
        std::string pattern = (std::filesystem::temp_directory_path() / "zb-bench-paging-XXXXXX").string();
        root_ = ::mkdtemp(pattern.data()) ? pattern : std::string();
        core::Paths::setRoot(root_);
        keychain::Keychain::useInMemory();
        core::Settings::shared().eraseAll();
        ShellState::resetForTesting();
        backend::HeadlessOptions o;
        o.device = ui::DeviceKind::Tablet;
        o.scale = scale;
        o.keepsPicture = keepsPicture;
        screen = std::make_unique<backend::HeadlessScreen>(o);
        net::Reachability::setOverride(true);
        forums::registerScreens();
        shell::AppDelegate::Options appOptions;
        appOptions.crashFile = root_ + "/crash.txt";
        appOptions.installCrashHandlers = false;
        app = std::make_shared<shell::AppDelegate>(appOptions);
        screen->launch(app);
        screen->advance(0.5);
        ShellState::setCurrentForum(forum.url(), "Recorded Forum", 1);
        (void)ZBCacheManager::sharedInstance().setCurrentAccount(forum.url(), "");
        auto topics = std::make_shared<const core::Value>(topicbench::topicForum(kForumTopics));
        forum.handle("get_topic", [topics](const core::Value& params) {
            const int64_t first = std::max<int64_t>(0, params[1].integerValue());
            const int64_t last = std::min<int64_t>(kForumTopics - 1, params[2].integerValue());
            core::Value page = core::Value::array();
            for (int64_t i = first; i <= last; ++i) page.push((*topics)[size_t(i)]);
            return recorded::Answer::of(
                core::Value{{"can_post", true}, {"topics", page}, {"total_topic_num", kForumTopics}});
        });
    }
    ~PagingScene() {
        if (topics) app->selectedNavigation()->popViewController(false);
        topics.reset();
        (void)core::waitForIdle(30);
        ui::Application::shared().terminate();
        screen.reset();
        app.reset();
        shell::clearRegisteredScreens();
        net::Reachability::stopMonitoring();
        net::Reachability::setOverride(std::nullopt);
        ShellState::resetForTesting();
        core::Settings::shared().eraseAll();
        core::Paths::setRoot("");
        std::error_code ec;
        if (!root_.empty()) std::filesystem::remove_all(root_, ec);
    }

    // Turns until nothing runs and the list is loaded.
    bool settled() {
        const auto end = Clock::now() + std::chrono::seconds(60);
        for (;;) {
            screen->runTurn();
            const bool idle = core::liveWorkers() == 0 && !topics->isLoading(forums::TopicList::Normal) &&
                              topics->isLoaded(forums::TopicList::Normal);
            if (idle) break;
            if (Clock::now() > end) return false;
            (void)core::MainQueue::shared().runUntil([] { return core::liveWorkers() == 0; }, 0.005);
            screen->advance(0.02);
        }
        screen->advance(0.5);  // the loading label's fade
        screen->runTurn();
        return true;
    }

    bool open() {
        core::Value node{{"forum_id", 25}, {"forum_name", core::Value::data("A busy forum")}};
        topics = std::dynamic_pointer_cast<forums::ZBTopicsController>(shell::makeScreen("ZBTopicsController", node));
        if (!topics) return false;
        app->selectedNavigation()->pushViewController(topics, false);
        return settled() && held() == kPerPage;
    }

    size_t held() const { return topics->list(forums::TopicList::Normal).size(); }

    // The list scrolled to its end, then dragged past it and let go.
    void pullPastTheEnd() {
        shell::ZBTableView* table = topics->table(forums::TopicList::Normal);
        table->layoutIfNeeded();
        table->setContentOffset(ui::Point(0, table->maximumContentOffset().y));
        screen->runTurn();
        const double x = 384, from = 900, to = 300;
        std::vector<gfx::Point> path;
        for (int i = 0; i <= 12; ++i) path.emplace_back(x, from + (to - from) * i / 12);
        screen->drag(path, 0.3);
    }

    std::unique_ptr<backend::HeadlessScreen> screen;
    std::shared_ptr<shell::AppDelegate> app;
    recorded::RecordedForum forum;
    std::shared_ptr<forums::ZBTopicsController> topics;

private:
    std::string root_;
};

void BM_TopicScreenPaging(benchmark::State& state) {
    const double scale = double(state.range(0));
    const bool keepsPicture = state.range(1) != 0;
    std::vector<double> cpu, wall, written;
    size_t end = 0;
    double peak = 0;
    for (auto _ : state) {
        PagingScene scene(scale, keepsPicture);
        if (!scene.open()) {
            state.SkipWithError("the topic list did not open");
            return;
        }
        { std::ofstream("/proc/self/clear_refs") << "5"; }
        for (int page = 1; scene.held() < size_t(kForumTopics); ++page) {
            const size_t before = scene.held();
            const double c = processCpuMs();
            const double w = procField("io", "wchar");
            const auto t = Clock::now();
            scene.pullPastTheEnd();
            if (!scene.settled() || scene.held() != before + kPerPage) {
                state.SkipWithError(("page " + std::to_string(page) + " did not arrive").c_str());
                return;
            }
            wall.push_back(msSince(t));
            cpu.push_back(processCpuMs() - c);
            written.push_back(procField("io", "wchar") - w);
        }
        peak = procField("status", "VmHWM") / 1024.0;
        end = scene.held();
    }
    // cpu[i] is page i + 1 (the first page came with the opening).
    auto around = [](const std::vector<double>& v, size_t from, size_t to) {
        std::vector<double> part;
        for (size_t i = from; i <= to && i - 1 < v.size(); ++i) part.push_back(v[i - 1]);
        return median(part);
    };
    const size_t last = cpu.size();
    const double cpu10 = around(cpu, 6, 15), cpu250 = around(cpu, last - 9, last);
    const double wall10 = around(wall, 6, 15), wall250 = around(wall, last - 9, last);
    const double w10 = around(written, 6, 15), w250 = around(written, last - 9, last);
    state.counters["page10_cpu_ms"] = cpu10;
    state.counters["page250_cpu_ms"] = cpu250;
    state.counters["cpu_ratio"] = cpu10 > 0 ? cpu250 / cpu10 : 0;
    state.counters["page10_wall_ms"] = wall10;
    state.counters["page250_wall_ms"] = wall250;
    state.counters["page10_written_kb"] = w10 / 1024.0;
    state.counters["page250_written_kb"] = w250 / 1024.0;
    state.counters["written_ratio"] = w10 > 0 ? w250 / w10 : 0;
    state.counters["peak_rss_mb"] = peak;
    state.counters["rows_end"] = double(end);
}
BENCHMARK(BM_TopicScreenPaging)->Args({1, 1})->Args({2, 1})->Args({2, 0})->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
