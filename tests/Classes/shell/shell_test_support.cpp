#include "shell_test_support.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "core/Format.h"
#include "core/MainQueue.h"
#include "core/Settings.h"
#include "core/StorageTrouble.h"
#include "core/Worker.h"
#include "json/Json.h"
#include "net/Http.h"
#include "keychain/Keychain.h"
#include "net/Reachability.h"
#include "services/DirectoryConfig.h"
#include "services/ShellState.h"
#include "services/XMLRPCConnection.h"
#include "services/ZBAlertPresenter.h"
#include "shell/ActivityLabel.h"
#include "shell/CrashCapture.h"
#include "shell/Screens.h"
#include "shell/ScriptPlayer.h"
#include "toolkit/style/KXActivityLabel.h"
#include "ui/Application.h"
#include "ui/Event.h"
#include "ui/TextField.h"
#include "ui/ViewController.h"
#include "ui/Window.h"

namespace shelltest {

void AppFixture::SetUp() {
    // A refused write of an earlier test of the process is not this one's.
    core::resetStorageRefusedForTesting();
    keychain::Keychain::useInMemory();
    core::Settings::shared().eraseAll();
    ShellState::resetForTesting();
    screen = std::make_unique<backend::HeadlessScreen>();
}

void AppFixture::TearDown() {
    if (app) ui::Application::shared().terminate();
    screen.reset();
    app.reset();
    net::Reachability::stopMonitoring();
    net::Reachability::setOverride(std::nullopt);
    net::Reachability::setInterfaceCheck(nullptr);
    DirectoryConfig::reload();
    ShellState::resetForTesting();
    shell::CrashCapture::uninstall();
    ZBAlertPresenter::setShared(nullptr);
    core::resetStorageRefusedForTesting();
    core::Settings::shared().eraseAll();
}

void AppFixture::launch(std::optional<bool> online, shell::AppDelegate::Options options) {
    if (online) net::Reachability::setOverride(*online);
    if (options.crashFile.empty()) options.crashFile = dir.file("crash.txt");
    options.installCrashHandlers = false;
    app = std::make_shared<shell::AppDelegate>(options);
    screen->launch(app);
    screen->advance(0.5);
}

void AppFixture::useInterfaceCheck(const std::shared_ptr<bool>& up) {
    DirectoryConfig config = DirectoryConfig::current();
    config.primaryHost = "https://directory.invalid";
    DirectoryConfig::setCurrent(config);
    // The check first: ending the override records the answer it gives, so the
    // poller that the launch starts finds nothing changed (the machine's real
    // interfaces would otherwise be the last answer seen, and the poller's
    // first turn would post a change while the test looks at the first check).
    net::Reachability::setInterfaceCheck([up] { return *up; });
    net::Reachability::setOverride(std::nullopt);
    screen->runTurn();  // the notice of the override's end goes by before anyone listens
}

bool inProcessAndIdle() { return XMLRPCConnection::transport() && core::liveWorkers() == 0; }

bool runScreenUntil(backend::HeadlessScreen& screen, const std::function<bool()>& condition, double seconds) {
    constexpr double kStep = 0.05;
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // The manual time moved on without waiting: with the forum answered in
    // process and no worker running, nothing can come from outside the
    // process but a download or a store write, so the clock moves on without
    // a slice, for at most `seconds` of manual time. After that (or while a
    // worker runs) each step blocks until the next posted call or a slice
    // ends: the wait never spins a core while another test needs it.
    double unwaited = 0;
    while (std::chrono::steady_clock::now() < end) {
        screen.runTurn();
        if (condition()) return true;
        if (unwaited < seconds && inProcessAndIdle())
            unwaited += kStep;
        else if (core::MainQueue::shared().runUntil(condition, 0.01))
            return true;
        screen.advance(kStep);
    }
    return condition();
}

bool AppFixture::waitUntil(const std::function<bool()>& condition, double seconds) {
    return runScreenUntil(*screen, condition, seconds);
}

bool fakeForumControl(int port, const std::string& json) {
    net::Request r;
    r.url = "http://127.0.0.1:" + std::to_string(port) + "/__control";
    r.method = "POST";
    r.body = json;
    r.headers.add("Content-Type", "application/json");
    r.timeout = 10;
    auto res = net::perform(r);
    return res.ok() && res->status == 200;
}

std::vector<std::string> fakeForumLoggedParams(int port, const std::string& method) {
    net::Request r;
    r.url = "http://127.0.0.1:" + std::to_string(port) + "/__log";
    r.timeout = 10;
    std::vector<std::string> out;
    auto res = net::perform(r);
    if (!res.ok()) return out;
    auto log = json::parse(res->body);
    if (!log.ok()) return out;
    for (const auto& e : log->items())
        if (e["method"].stringValue() == method) out.push_back(json::toJson(e["params"]));
    return out;
}

std::vector<std::string> fakeForumLoggedMethods(int port) {
    net::Request r;
    r.url = "http://127.0.0.1:" + std::to_string(port) + "/__log";
    r.timeout = 10;
    auto res = net::perform(r);
    std::vector<std::string> out;
    if (!res.ok()) return out;
    auto log = json::parse(res->body);
    if (!log.ok()) return out;
    for (const auto& e : log->items()) out.push_back(e["method"].stringValue());
    return out;
}

ScreenRecorder::ScreenRecorder(const std::vector<std::string>& classNames) {
    std::weak_ptr<std::vector<Made>> weak = made_;
    for (const auto& name : classNames) {
        shell::registerScreen(name, [weak, name](const core::Value& args) -> std::shared_ptr<ui::ViewController> {
            auto screen = std::make_shared<shell::NamedScreen>(name, name);
            if (auto made = weak.lock()) made->push_back({name, args, screen});
            return screen;
        });
    }
}

ScreenRecorder::~ScreenRecorder() { shell::clearRegisteredScreens(); }

::testing::AssertionResult playSteps(backend::HeadlessScreen& screen, const std::string& steps) {
    auto parsed = json::parse(steps);
    if (!parsed.ok()) return ::testing::AssertionFailure() << "not a script: " << steps;
    shell::ScriptPlayer player(screen, std::string());
    // A single tap or turn of the wheel may come while an answer the test
    // holds back is still out: it settles by the clock alone.
    player.setSettleUntilIdle(false);
    const core::Status played = player.play(*parsed);
    if (!played.ok()) return ::testing::AssertionFailure() << played.error().message << "\n" << screen.window().dumpTree();
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult wheelIntoSight(backend::HeadlessScreen& screen, const ui::View& scroller,
                                          const std::function<std::optional<ui::Rect>()>& at, double topRoom) {
    for (int notches = 0;; ++notches) {
        const std::optional<ui::Rect> r = at();
        if (!r || r->height() <= 0) return ::testing::AssertionFailure() << "nothing to bring into sight";
        const ui::Rect shown = scroller.convertRectTo(scroller.bounds(), nullptr);
        const bool above = r->y() < shown.y() + topRoom, below = r->maxY() > shown.maxY();
        if (!above && !below) return ::testing::AssertionSuccess();
        if (notches == 200) return ::testing::AssertionFailure() << "it stays out of sight";
        const double cx = shown.x() + shown.width() / 2, cy = shown.y() + shown.height() / 2;
        auto wheeled = playSteps(screen, core::format(R"([{"wheel": [%g, %g], "dy": %d}])", {cx, cy, below ? 40 : -40}));
        if (!wheeled) return wheeled;
    }
}

::testing::AssertionResult swipeRow(backend::HeadlessScreen& screen, ui::TableView& table, const ui::IndexPath& row) {
    if (table.isHidden()) return ::testing::AssertionFailure() << "the table is hidden";
    // A row out of sight is brought in clear of its section's header, which
    // floats over the rows of a plain table (the first row sits right under it).
    const double headerRoom =
        table.style() == ui::TableViewStyle::Plain ? table.rectForHeaderInSection(row.section).height() : 0;
    auto rowRect = [&] { return table.convertRectTo(table.rectForRowAtIndexPath(row), nullptr); };
    if (auto seen = wheelIntoSight(screen, table, [&] { return std::optional<ui::Rect>(rowRect()); }, headerRoom); !seen)
        return ::testing::AssertionFailure() << "row [" << row.section << ", " << row.row << "]: " << seen.message();
    const ui::Rect r = rowRect();
    const double y = r.y() + r.height() / 2;
    const double from = r.maxX() - 30, to = r.x() + 60;
    return playSteps(screen, core::format(R"([{"drag": [[%g, %g], [%g, %g], [%g, %g]], "duration": 0.3}])",
                                          {from, y, (from + to) / 2, y, to, y}));
}

namespace {
// Runs turns until the table rests: no finger or wheel holds it, no
// momentum or spring moves it.
bool tableRests(backend::HeadlessScreen& screen, const ui::TableView& table) {
    return runScreenUntil(screen, [&] {
        return !table.isDragging() && !table.isDecelerating() && !table.isScrollAnimating();
    });
}
}  // namespace

void backToAPhonesWindow(backend::HeadlessScreen* screen) {
    if (screen && ui::Application::shared().state() != ui::ApplicationState::NotRunning &&
        screen->window().deviceKind() != ui::DeviceKind::Phone)
        (void)screen->resize(gfx::Size(320, 480));
}

void pullUpPastTheEnd(backend::HeadlessScreen& screen, ui::TableView& table) {
    table.layoutIfNeeded();
    // The wheel brings the end of the rows into sight once the table rests
    // (a spring back from an earlier pull would carry it away again).
    tableRests(screen, table);
    const ui::Rect shown = table.convertRectTo(table.bounds(), nullptr);
    for (int notches = 0; notches < 400 && table.contentOffset().y < table.maximumContentOffset().y; ++notches) {
        screen.wheel(gfx::Point(shown.x() + shown.width() / 2, shown.y() + shown.height() / 2), 0, 40);
        screen.runTurn();
    }
    tableRests(screen, table);
    const ui::Rect window = screen.window().bounds();
    std::vector<gfx::Point> path;
    for (int i = 0; i <= 10; ++i) path.emplace_back(window.size.width / 2, window.size.height * (0.85 - 0.6 * i / 10));
    screen.drag(path, 0.3);
}

bool pullUpAsksAPage(backend::HeadlessScreen& screen, ui::TableView& table, const std::function<size_t()>& asked) {
    const size_t before = asked();
    pullUpPastTheEnd(screen, table);
    (void)core::waitForIdle(15);
    // The list springs back into its bounds first.
    (void)runScreenUntil(screen, [&] { return !table.isDecelerating() && !table.isScrollAnimating(); });
    return asked() > before;
}

namespace {
// A transition still running drops touches, as it does for a finger: wait
// (on the manual clock) until it ended.
void waitUntilTouchable(backend::HeadlessScreen& screen) {
    for (int i = 0; i < 40 && ui::Application::shared().isIgnoringInteractionEvents(); ++i) screen.advance(0.05);
}
}  // namespace

::testing::AssertionResult scrollToTop(backend::HeadlessScreen& screen, ui::TableView& table) {
    if (table.isHidden() || !table.window()) return ::testing::AssertionFailure() << "the table is not shown";
    table.layoutIfNeeded();
    const ui::Rect shown = table.convertRectTo(table.bounds(), nullptr);
    for (int notches = 0; table.contentOffset().y > 0; ++notches) {
        if (notches == 400) return ::testing::AssertionFailure() << "the table stays away from its top";
        screen.wheel(gfx::Point(shown.x() + shown.width() / 2, shown.y() + 40), 0, -40);
        screen.runTurn();
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult pullDownToRefresh(backend::HeadlessScreen& screen, ui::TableView& table) {
    waitUntilTouchable(screen);
    if (auto top = scrollToTop(screen, table); !top) return top;
    const ui::Rect shown = table.convertRectTo(table.bounds(), nullptr);
    const double x = shown.x() + shown.width() / 2, y = shown.y() + 40;
    std::vector<gfx::Point> path;
    for (int i = 0; i <= 10; ++i) path.emplace_back(x, y + 20.0 * i);
    screen.drag(path, 0.4);
    screen.runTurn();
    return ::testing::AssertionSuccess();
}

void tapView(backend::HeadlessScreen& screen, const ui::View& v) {
    waitUntilTouchable(screen);
    const ui::Rect r = v.convertRectTo(v.bounds(), nullptr);
    screen.tap(gfx::Point(r.x() + r.width() / 2, r.y() + r.height() / 2));
    screen.runTurn();
}

::testing::AssertionResult typeAfresh(backend::HeadlessScreen& screen, ui::TextField& field, const std::string& text) {
    tapView(screen, field);
    if (!field.isFirstResponder())
        return ::testing::AssertionFailure() << "the field took no keyboard\n" << screen.window().dumpTree();
    screen.key(ui::key::End);
    for (size_t n = field.text().size(); n > 0; --n) screen.key(ui::key::Backspace);
    if (!text.empty() && !screen.text(text)) return ::testing::AssertionFailure() << "typing " << text << " failed";
    screen.runTurn();
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult tapText(backend::HeadlessScreen& screen, const std::string& text) {
    waitUntilTouchable(screen);
    const std::optional<gfx::Rect> r = shell::findTextOnScreen(screen.window(), text);
    if (!r) return ::testing::AssertionFailure() << "nothing shows \"" << text << "\"\n" << screen.window().dumpTree();
    screen.tap(gfx::Point(r->x() + r->width() / 2, r->y() + r->height() / 2));
    screen.runTurn();
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult tapRow(backend::HeadlessScreen& screen, ui::TableView& table, const ui::IndexPath& path,
                                  bool detail) {
    waitUntilTouchable(screen);
    if (table.isHidden() || !table.window()) return ::testing::AssertionFailure() << "the table is not shown";
    if (path.section < 0 || path.section >= table.numberOfSections() || path.row < 0 ||
        path.row >= table.numberOfRowsInSection(path.section))
        return ::testing::AssertionFailure() << "the table has no row [" << path.section << ", " << path.row << "]";
    tableRests(screen, table);
    table.layoutIfNeeded();
    // The part of the table a finger reaches: inside the window, clear of the
    // section's header that floats over the rows of a plain table.
    const double headerRoom =
        table.style() == ui::TableViewStyle::Plain ? table.rectForHeaderInSection(path.section).height() : 0;
    auto band = [&] {
        ui::Rect shown = table.convertRectTo(table.bounds(), nullptr).intersection(screen.window().bounds());
        return ui::Rect(shown.x(), shown.y() + headerRoom, shown.width(), std::max(0.0, shown.height() - headerRoom));
    };
    auto rowRect = [&] { return table.convertRectTo(table.rectForRowAtIndexPath(path), nullptr); };
    // How far the row lies out of sight (below: positive); a row taller than
    // the band is in sight once its middle is.
    auto outOfSight = [&] {
        const ui::Rect b = band(), r = rowRect();
        const double top = r.height() <= b.height() ? r.y() : r.midY(), bottom = r.height() <= b.height() ? r.maxY() : r.midY();
        if (top < b.y()) return top - b.y();
        if (bottom > b.maxY()) return bottom - b.maxY();
        return 0.0;
    };
    // The wheel turns a line (40 points) at a time near the row and whole
    // lines up to nearly a screenful while it is far, as a reader spins it.
    constexpr double kLine = 40;
    for (int notches = 0; outOfSight() != 0; ++notches) {
        if (notches == 400)
            return ::testing::AssertionFailure() << "row [" << path.section << ", " << path.row
                                                 << "] stays out of sight\n" << screen.window().dumpTree();
        const double away = outOfSight(), lines = std::max(1.0, std::floor((band().height() - kLine) / kLine));
        const double dy = std::copysign(kLine * std::clamp(std::floor(std::abs(away) / kLine), 1.0, lines), away);
        const ui::Rect b = band();
        screen.wheel(gfx::Point(b.x() + b.width() / 2, b.y() + b.height() / 2), 0, dy);
        screen.runTurn();
        // Once in sight, the wheel rests (a spring back past an end may carry
        // the row away again).
        if (outOfSight() == 0) tableRests(screen, table);
    }
    auto cell = table.cellForRowAtIndexPath(path);
    if (!cell || !cell->window()) return ::testing::AssertionFailure() << "the row in sight shows no cell";
    const ui::Rect r = cell->convertRectTo(cell->bounds(), nullptr);
    const gfx::Point at(detail ? r.x() + r.width() - 22 : r.x() + r.width() / 2, r.y() + r.height() / 2);
    // What the finger lands on: the cell, not something drawn over it (a
    // table that takes no touches just now leaves the touch to what holds it).
    const ui::View* hit = screen.window().hitTest(at);
    if (hit && !hit->isDescendantOf(cell.get()) && !table.isDescendantOf(hit))
        return ::testing::AssertionFailure() << "row [" << path.section << ", " << path.row << "] is covered by "
                                             << (hit ? hit->describe() : std::string("nothing")) << "\n"
                                             << screen.window().dumpTree();
    screen.tap(at);
    screen.runTurn();
    return ::testing::AssertionSuccess();
}

void expectLoadingLabelFollowsTurns(backend::HeadlessScreen& screen, ui::ViewController& shown, const std::string& text,
                                    const std::vector<int>& orientations) {
    for (int orientation : orientations) {
        SCOPED_TRACE(orientation);
        ASSERT_TRUE(screen.rotate(orientation));
        screen.advance(0.2);
        auto* label = dynamic_cast<KXActivityLabel*>(shown.view()->viewWithTag(shell::kActivityLabelViewTag));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text(), text);
        const ui::Rect frame = label->frame();
        EXPECT_EQ(frame.width(), screen.window().bounds().width());
        const double middle = shown.view()->bounds().height() / 2;
        EXPECT_LT(frame.minY(), middle);
        EXPECT_GT(frame.maxY(), middle - 90);
        const std::string tree = ui::dumpViewTree(*shown.view());
        const size_t at = tree.find("KXActivityLabel");
        EXPECT_NE(at, std::string::npos) << tree;
        EXPECT_EQ(at, tree.rfind("KXActivityLabel")) << tree;
    }
}

core::Value ScreenRecorder::lastArgs(const std::string& className) const {
    for (auto it = made_->rbegin(); it != made_->rend(); ++it) {
        if (it->className == className) return it->args;
    }
    return {};
}

}  // namespace shelltest
