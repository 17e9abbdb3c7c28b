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
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "BenchFont.h"
#include "backend/Headless.h"
#include "core/Files.h"
#include "core/Settings.h"
#include "core/Worker.h"
#include "keychain/Keychain.h"
#include "messages/MessagesScreens.h"
#include "messages/ZBConversationController.h"
#include "net/Reachability.h"
#include "services/PasswordKeeper.h"
#include "services/ShellState.h"
#include "services/ZBCacheManager.h"
#include "services/ZBDataManager.h"
#include "shell/ActivityLabel.h"
#include "shell/AppDelegate.h"
#include "shell/Screens.h"
#include "support/FakeServer.h"
#include "ui/Application.h"
#include "ui/NavigationController.h"

// The fake server finds the tests' fakes under the source tree.
namespace testsupport {
std::string sourceDir() {
    const char* s = std::getenv("ZB_SOURCE_DIR");
    return s ? s : ZB_SOURCE_DIR;
}
}  // namespace testsupport

namespace {

using messages::ZBConversationController;
using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

class ConversationScene {
public:
    explicit ConversationScene(double scale) {
        bench::useBenchFont();
        std::string pattern = (std::filesystem::temp_directory_path() / "zb-bench-conv-XXXXXX").string();
        root_ = ::mkdtemp(pattern.data()) ? pattern : std::string();
        core::Paths::setRoot(root_);
        keychain::Keychain::useInMemory();
        core::Settings::shared().eraseAll();
        ShellState::resetForTesting();
        backend::HeadlessOptions o;
        o.scale = scale;
        screen = std::make_unique<backend::HeadlessScreen>(o);
        const std::string fakes = testsupport::FakeServer::fakesDir();
        ready_ = fake_.start(fakes + "/fake_forum.py", {"--data", fakes + "/forum_data/conversations.json"});
        if (!ready_) error_ = fake_.error();
        net::Reachability::setOverride(true);
        shell::AppDelegate::Options options;
        options.crashFile = root_ + "/crash.txt";
        options.installCrashHandlers = false;
        app = std::make_shared<shell::AppDelegate>(options);
        screen->launch(app);
        screen->advance(0.5);
        forum = "http://127.0.0.1:" + std::to_string(fake_.port()) + "/forum/";
        ShellState::setCurrentForum(forum, "Conversations", 1);
        core::Value record{{"id", "1"}, {"name", "Conversations"}, {"url", forum}};
        core::Settings::shared().set("VTRL_forumsArray", core::Value(std::vector<core::Value>{record}));
        messages::registerScreens();
        if (ready_) ready_ = login("alice", "secret");
    }
    ~ConversationScene() {
        close();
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

    bool ready(benchmark::State& state) {
        if (!ready_) state.SkipWithError(("the fake forum is not ready: " + error_).c_str());
        return ready_;
    }

    bool open(const std::string& conversationID) {
        const auto tap = Clock::now();
        page = std::dynamic_pointer_cast<ZBConversationController>(
            shell::makeScreen("ZBConversationController", core::Value{{"conversationID", conversationID}}));
        if (!page) return false;
        app->selectedNavigation()->pushViewController(page, false);
        const auto end = Clock::now() + std::chrono::seconds(60);
        auto in = [&] { return page->isLoaded() && !page->isLoading(); };
        uint64_t presents = screen->presentCount();
        auto turn = Clock::now();
        while (!in()) {
            if (Clock::now() > end) return false;
            presents = screen->presentCount();
            turn = Clock::now();
            screen->runTurn();
            if (!in()) std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
        if (screen->presentCount() == presents) {
            turn = Clock::now();
            screen->runTurn();
        }
        drawMs = msSince(turn);
        loadedMs = msSince(tap) - drawMs;
        return screen->presentCount() > presents;
    }
    bool settle() {
        const auto end = Clock::now() + std::chrono::seconds(60);
        while (core::liveWorkers() != 0 || page->view()->viewWithTag(shell::kActivityLabelViewTag) != nullptr) {
            if (Clock::now() > end) return false;
            screen->runTurn();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            screen->advance(0.05);
        }
        screen->runTurn();
        return true;
    }
    void close() {
        if (!page) return;
        app->selectedNavigation()->popViewController(false);
        page.reset();
        (void)core::waitForIdle(30);
        screen->runTurn();
    }

    std::unique_ptr<backend::HeadlessScreen> screen;
    std::shared_ptr<shell::AppDelegate> app;
    std::shared_ptr<ZBConversationController> page;
    std::string forum;
    double loadedMs = 0, drawMs = 0;

private:
    bool login(const std::string& user, const std::string& password) {
        (void)ZBCacheManager::sharedInstance().SaveForumConfigStringKeyForumURL(core::Value(user),
                                                                                "connection_forumCurrentAccount", forum);
        PasswordKeeper::sharedInstance().setObjectForKey(user, PasswordKeeper::nameFieldKey(forum + user));
        PasswordKeeper::sharedInstance().setObjectForKey(password, PasswordKeeper::passwordFieldKey(forum + user));
        auto done = std::make_shared<std::atomic<int>>(-1);
        if (!core::detach([done, user, password] {
                 done->store(int(ZBDataManager::sharedInstance()->authorizeWithUserNameAndPassword(user, password)));
             }).ok())
            return false;
        const auto end = Clock::now() + std::chrono::seconds(30);
        while (done->load() < 0 && Clock::now() < end) screen->runTurn();
        if (done->load() != int(ZBLoginResult::Succeeded)) error_ = "the login failed";
        return done->load() == int(ZBLoginResult::Succeeded);
    }

    std::string root_;
    testsupport::FakeServer fake_;
    bool ready_ = false;
    std::string error_;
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
