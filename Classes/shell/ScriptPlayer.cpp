#include "shell/ScriptPlayer.h"

#include <cctype>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <thread>

#include "backend/Headless.h"
#include "core/Files.h"
#include "core/MainQueue.h"
#include "core/Worker.h"
#include "json/Json.h"
#include "shell/AppDelegate.h"
#include "ui/ActionSheet.h"
#include "ui/Animation.h"
#include "ui/Application.h"
#include "ui/AlertView.h"
#include "ui/NavigationController.h"
#include "ui/Switch.h"
#include "ui/TabBar.h"
#include "ui/TabBarController.h"
#include "ui/TableViewCell.h"
#include "ui/KeyCommands.h"
#include "ui/ViewController.h"
#include "ui/Window.h"

namespace shell {

namespace scriptdetail {

constexpr size_t kMaxScriptBytes = 4 << 20;
constexpr double kDefaultWaitSeconds = 10;
// The longest times a step may ask for: beyond them a run would not end (the
// manual clock steps through every timer due on the way; a wait runs in
// real time).
constexpr double kMaxClockSeconds = 24 * 3600;  // advance, background
constexpr double kMaxGestureSeconds = 60;       // long_press, drag
constexpr double kMaxWaitSeconds = 600;         // wait, wait_gone
constexpr double kMaxWheelNotches = 100;        // a wheel step's turn, either way
// The sizes a resize may ask for (points): the desktop window's smallest
// side, and more than any display shows.
constexpr double kMinResizeSide = 160;
constexpr double kMaxResizeSide = 8192;

// The number of seconds `value` gives, from 0 (or just above it when
// `positive`) to `max`; otherwise an error that begins with `what`.
core::Result<double> secondsIn(const core::Value& value, const char* what, double max, bool positive) {
    const double seconds = value.isNumber() ? value.doubleValue() : -1;
    const bool low = positive ? !(seconds > 0) : !(seconds >= 0);
    if (low || !(seconds <= max))
        return core::Error("script", 1,
                           std::string(what) + " from " + (positive ? "above 0" : "0") + " to " +
                               ui::describeNumber(max) + " seconds");
    return seconds;
}

// The seconds the step's `key` gives (as secondsIn reads them), or `fallback`
// when the step has no such key.
core::Result<double> optionalSecondsIn(const core::Value& step, const char* key, double fallback, const char* what,
                                       double max, bool positive) {
    if (!step.has(key)) return fallback;
    return secondsIn(step[key], what, max, positive);
}

bool showsOnScreen(const ui::View& v) { return !v.isHidden() && v.alpha() > 0.01; }

// What a search found: the view, and where it shows the text on the window.
struct Found {
    const ui::View* view;
    gfx::Rect rect;
};

// How a search matches a view: by what it shows (its description), by the
// name it has for a screen reader (a picture with a count, such as a post's
// likes), or a switch by its name (the label beside it shows the same words).
enum class By { Shown, Name, SwitchName };

// Depth first, front-most first: later subviews lie over earlier ones.
std::optional<Found> find(const ui::View& v, const ui::Window& window, std::string_view text,
                          const std::string& quoted, By by) {
    if (!showsOnScreen(v)) return std::nullopt;
    const auto& subs = v.subviews();
    for (auto it = subs.rbegin(); it != subs.rend(); ++it) {
        if (*it) {
            if (auto r = find(**it, window, text, quoted, by)) return r;
        }
    }
    if (&v == &window) return std::nullopt;
    const gfx::Rect onWindow = v.convertRectTo(v.bounds(), &window);
    if (!onWindow.intersects(window.bounds())) return std::nullopt;
    const auto* bar = dynamic_cast<const ui::TabBar*>(&v);
    if (bar && by != By::SwitchName) {
        for (size_t i = 0; i < bar->items().size(); ++i) {
            if (bar->items()[i]->title() == text) return Found{&v, v.convertRectTo(bar->rectForItem(i), &window)};
        }
        return std::nullopt;
    }
    bool matches = false;
    switch (by) {
        case By::Shown: matches = v.describe().find(quoted) != std::string::npos; break;
        case By::Name: matches = v.accessibilityLabel() == text; break;
        case By::SwitchName: matches = dynamic_cast<const ui::Switch*>(&v) && v.accessibilityLabel() == text; break;
    }
    if (matches) return Found{&v, onWindow.intersection(window.bounds())};
    return std::nullopt;
}

// By what a view shows first, then by its spoken name, under `root`.
std::optional<Found> findUnder(const ui::View& root, const ui::Window& window, std::string_view text) {
    if (text.empty()) return std::nullopt;
    const std::string quoted = ui::describeQuoted(text);
    if (auto shown = find(root, window, text, quoted, By::Shown)) return shown;
    return find(root, window, text, quoted, By::Name);
}

int32_t keyCode(std::string_view name) {
    struct Named {
        const char* name;
        int32_t code;
    };
    static const Named table[] = {
        {"return", ui::key::Return},   {"enter", ui::key::Return},     {"escape", ui::key::Escape},
        {"esc", ui::key::Escape},      {"backspace", ui::key::Backspace}, {"tab", ui::key::Tab},
        {"space", ui::key::Space},     {"delete", ui::key::Delete},    {"left", ui::key::Left},
        {"right", ui::key::Right},     {"up", ui::key::Up},            {"down", ui::key::Down},
        {"home", ui::key::Home},       {"end", ui::key::End},          {"pageup", ui::key::PageUp},
        {"pagedown", ui::key::PageDown},
    };
    std::string lower;
    for (char c : name) lower += char(std::tolower(static_cast<unsigned char>(c)));
    for (const auto& n : table) {
        if (lower == n.name) return n.code;
    }
    if (lower.size() >= 2 && lower[0] == 'f') {
        int n = 0;
        for (size_t i = 1; i < lower.size(); ++i) {
            if (!std::isdigit(static_cast<unsigned char>(lower[i]))) return ui::key::Unknown;
            n = n * 10 + (lower[i] - '0');
        }
        if (n >= 1 && n <= 12) return ui::key::F1 + (n - 1);
        return ui::key::Unknown;
    }
    if (name.size() == 1 && static_cast<unsigned char>(name[0]) >= 0x20) {
        return std::tolower(static_cast<unsigned char>(name[0]));
    }
    return ui::key::Unknown;
}

// "ctrl+shift+r" → key and modifiers.
core::Result<std::pair<int32_t, unsigned>> parseKey(std::string_view spec) {
    unsigned mods = ui::ModNone;
    std::string_view rest = spec;
    while (true) {
        size_t plus = rest.find('+');
        if (plus == std::string_view::npos || plus + 1 == rest.size()) break;
        std::string mod;
        for (char c : rest.substr(0, plus)) mod += char(std::tolower(static_cast<unsigned char>(c)));
        if (mod == "ctrl" || mod == "control") mods |= ui::ModCtrl;
        else if (mod == "shift") mods |= ui::ModShift;
        else if (mod == "alt") mods |= ui::ModAlt;
        else if (mod == "meta" || mod == "super" || mod == "cmd") mods |= ui::ModMeta;
        else return core::Error("script", 1, "unknown modifier \"" + mod + "\"");
        rest = rest.substr(plus + 1);
    }
    int32_t code = keyCode(rest);
    if (code == ui::key::Unknown) return core::Error("script", 1, "unknown key \"" + std::string(rest) + "\"");
    return std::make_pair(code, mods);
}

core::Result<gfx::Point> pointOf(const core::Value& v) {
    if (v.isArray() && v.size() == 2 && v[0].isNumber() && v[1].isNumber()) {
        return gfx::Point{v[0].doubleValue(), v[1].doubleValue()};
    }
    return core::Error("script", 1, "a point is a list of two numbers");
}

// A drag's "by": one offset ([0, 200]) or a list of them ([[0, -130], [0, -260]]),
// each from the drag's start.
core::Result<std::vector<gfx::Point>> offsetsOf(const core::Value& by) {
    const char* what = "a drag from a text goes \"by\" an offset [dx, dy] or a list of them";
    std::vector<gfx::Point> out;
    if (by.isArray() && by.size() > 0 && by[0].isArray()) {
        for (const auto& o : by.items()) {
            auto p = pointOf(o);
            if (!p.ok()) return core::Error("script", 1, what);
            out.push_back(p.value());
        }
        return out;
    }
    auto p = pointOf(by);
    if (!p.ok()) return core::Error("script", 1, what);
    out.push_back(p.value());
    return out;
}

int buttonCount(const ui::View& overlay) {
    if (const auto* alert = dynamic_cast<const ui::AlertView*>(&overlay)) return alert->numberOfButtons();
    if (const auto* sheet = dynamic_cast<const ui::ActionSheet*>(&overlay)) return sheet->numberOfButtons();
    return 0;
}

std::string buttonTitle(const ui::View& overlay, int index) {
    if (const auto* alert = dynamic_cast<const ui::AlertView*>(&overlay)) return alert->buttonTitleAtIndex(index);
    if (const auto* sheet = dynamic_cast<const ui::ActionSheet*>(&overlay)) return sheet->buttonTitleAtIndex(index);
    return {};
}

}  // namespace scriptdetail

std::optional<gfx::Rect> findTextOnScreen(const ui::Window& window, std::string_view text) {
    if (auto found = scriptdetail::findUnder(window, window, text)) return found->rect;
    return std::nullopt;
}

ScriptPlayer::ScriptPlayer(backend::HeadlessScreen& screen, std::string outDir)
    : screen_(screen),
      outDir_(std::move(outDir)),
      launched_(ui::Application::shared().state() != ui::ApplicationState::NotRunning) {}

core::Result<core::Value> ScriptPlayer::load(const std::string& path) {
    ZB_TRY(std::string text, core::readFile(path, scriptdetail::kMaxScriptBytes));
    auto parsed = json::parse(text);
    if (!parsed.ok()) return core::Error("script", 1, path + ": " + parsed.error().message);
    if (!parsed.value().isArray()) return core::Error("script", 1, path + ": a script is a JSON list of steps");
    return parsed;
}

std::string ScriptPlayer::describeStep(const core::Value& step) {
    if (!step.isDict() || step.size() == 0) return "?";
    const std::string key = step.keys().front();
    const core::Value& arg = step[key];
    if (arg.isString()) return key + " " + ui::describeQuoted(arg.stringValue());
    if (arg.isBool()) return key;
    return key + " " + json::toJson(arg);
}

core::Status ScriptPlayer::play(const core::Value& steps) {
    if (!steps.isArray()) return core::Error("script", 1, "a script is a JSON list of steps");
    for (size_t i = 0; i < steps.size(); ++i) {
        ZB_TRY_STATUS(playStep(steps[i], i + 1));
        if (closed()) {
            // The program was closed (Ctrl+Q, Ctrl+W): the run ends here.
            const size_t left = steps.size() - i - 1;
            if (left > 0 && note_)
                note_("the program was closed at step " + std::to_string(i + 1) + "; " + std::to_string(left) +
                      (left == 1 ? " later step was" : " later steps were") + " not played");
            break;
        }
    }
    return core::okStatus();
}

bool ScriptPlayer::closed() const {
    return launched_ && ui::Application::shared().state() == ui::ApplicationState::NotRunning;
}

core::Status ScriptPlayer::playStep(const core::Value& step, size_t number) {
    if (ui::Application::shared().state() != ui::ApplicationState::NotRunning) launched_ = true;
    core::Status done = run(step);
    if (done.ok()) return done;
    return core::Error("script", 1,
                       "step " + std::to_string(number) + " (" + describeStep(step) + "): " + done.error().message);
}

core::Status ScriptPlayer::settled() {
    screen_.advance(settle_);
    if (!untilIdle_) return core::okStatus();
    return untilIdle();
}

core::Status ScriptPlayer::untilIdle() {
    // The manual seconds moved between two looks: a frame or three.
    constexpr double kSlice = 0.05;
    core::MainQueue& queue = core::MainQueue::shared();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(settleLimit_);
    double moved = 0;
    while (true) {
        // Idle after a turn that posted nothing and neither started nor ended a
        // delayed call (one due now runs in the turn after the one that set it).
        const uint64_t posted = queue.postedCount();
        const size_t timers = queue.pendingTimers();
        screen_.runTurn();
        const bool quiet = queue.postedCount() == posted && queue.pendingTimers() == timers;
        // A worker waiting for the user's answer (a prompt it put up) waits for
        // the next step: while an alert or sheet is up the workers do not count.
        const int workers = ui::frontAlertOrSheet(screen_.window()) ? 0 : core::liveWorkers();
        const size_t animations = ui::runningAnimationCount();
        const bool ignoring = ui::Application::shared().isIgnoringInteractionEvents();
        if (quiet && workers == 0 && animations == 0 && !ignoring) return core::okStatus();
        if (moved >= settleLimit_ || std::chrono::steady_clock::now() >= deadline) {
            std::string still;
            auto add = [&](const std::string& what) { still += (still.empty() ? "" : ", ") + what; };
            if (workers > 0) add(std::to_string(workers) + (workers == 1 ? " worker" : " workers") + " still running");
            if (animations > 0)
                add(std::to_string(animations) + (animations == 1 ? " animation" : " animations") + " still running");
            if (ignoring) add("touches still ignored");
            if (still.empty()) add("the main queue still busy");
            return core::Error("script", 1,
                               "the screen did not settle within " + ui::describeNumber(settleLimit_) + " s: " + still +
                                   "; the screen showed:\n" + screen_.window().dumpTree());
        }
        // A worker answers in real time: the main thread waits for it a
        // moment (applying what arrives) before the clock moves on.
        if (workers > 0) queue.runUntil([] { return core::liveWorkers() == 0; }, 0.01);
        screen_.advance(kSlice);
        if (workers == 0) moved += kSlice;
    }
}

core::Result<gfx::Point> ScriptPlayer::target(const core::Value& where, const core::Value& step) const {
    if (!where.isString()) {
        if (step.has("in")) return core::Error("script", 1, "\"in\" names the row of a text, not of a point");
        return scriptdetail::pointOf(where);
    }
    const ui::Window& window = screen_.window();
    const ui::View* root = &window;
    std::string within;
    if (step.has("in")) {
        // The row (table cell) that shows the "in" text: the target is looked
        // for in it alone, as a user picks the button on one row of many.
        const core::Value& row = step["in"];
        if (!row.isString() || row.stringValue().empty()) return core::Error("script", 1, "\"in\" takes a text");
        auto shown = scriptdetail::findUnder(window, window, row.stringValue());
        if (!shown) return core::Error("script", 1, "no visible view shows " + ui::describeQuoted(row.stringValue()));
        root = shown->view;
        while (root && !dynamic_cast<const ui::TableViewCell*>(root)) root = root->superview();
        if (!root) return core::Error("script", 1, ui::describeQuoted(row.stringValue()) + " is in no row");
        within = " in the row of " + ui::describeQuoted(row.stringValue());
    }
    auto r = scriptdetail::findUnder(*root, window, where.stringValue());
    // The status strip is drawn over the window's views, not one of them.
    if (!r && root == &window) r = scriptdetail::findUnder(screen_.window().statusBar(), window, where.stringValue());
    if (!r) return core::Error("script", 1, "no visible view shows " + ui::describeQuoted(where.stringValue()) + within);
    return gfx::Point{r->rect.midX(), r->rect.midY()};
}

core::Status ScriptPlayer::run(const core::Value& step) {
    if (!step.isDict() || step.size() == 0) return core::Error("script", 1, "a step is an object naming an action");
    screen_.runTurn();
    // A transition still running drops touches: let it end first (two seconds at most).
    for (int i = 0; i < 40 && ui::Application::shared().isIgnoringInteractionEvents(); ++i) screen_.advance(0.05);
    if (step.has("tap")) {
        ZB_TRY(gfx::Point p, target(step["tap"], step));
        int count = step.has("count") ? int(step["count"].integerValue()) : 1;
        if (count < 1 || count > 3) return core::Error("script", 1, "count is 1, 2 or 3");
        screen_.tap(p, count);
        return settled();
    }
    if (step.has("switch")) {
        // A switch is tapped by its name: the label beside it shows the same
        // words and would be found first.
        const core::Value& name = step["switch"];
        if (!name.isString() || name.stringValue().empty()) return core::Error("script", 1, "switch takes a name");
        const ui::Window& window = screen_.window();
        auto sw = scriptdetail::find(window, window, name.stringValue(), {}, scriptdetail::By::SwitchName);
        if (!sw) return core::Error("script", 1, "no visible switch is named " + ui::describeQuoted(name.stringValue()));
        screen_.tap({sw->rect.midX(), sw->rect.midY()});
        return settled();
    }
    if (step.has("long_press")) {
        ZB_TRY(gfx::Point p, target(step["long_press"], step));
        ZB_TRY(double seconds, scriptdetail::optionalSecondsIn(step, "seconds", 0.8, "a long press lasts",
                                                               scriptdetail::kMaxGestureSeconds, false));
        screen_.longPress(p, seconds);
        return settled();
    }
    if (step.has("right_click")) {
        ZB_TRY(gfx::Point p, target(step["right_click"], step));
        screen_.rightClick(p);
        return settled();
    }
    if (step.has("drag")) {
        const core::Value& path = step["drag"];
        std::vector<gfx::Point> points;
        if (path.isString()) {
            // From the view showing the text, on by each offset in turn.
            ZB_TRY(gfx::Point from, target(path, step));
            ZB_TRY(std::vector<gfx::Point> offsets, scriptdetail::offsetsOf(step["by"]));
            points.push_back(from);
            for (const gfx::Point& o : offsets) points.push_back({from.x + o.x, from.y + o.y});
        } else {
            if (!path.isArray() || path.size() < 2)
                return core::Error("script", 1, "drag takes a text or a list of two or more points");
            if (step.has("by") || step.has("in"))
                return core::Error("script", 1, "\"by\" and \"in\" go with a drag from a text");
            for (const auto& p : path.items()) {
                ZB_TRY(gfx::Point q, scriptdetail::pointOf(p));
                points.push_back(q);
            }
        }
        ZB_TRY(double duration, scriptdetail::optionalSecondsIn(step, "duration", 0.3, "a drag lasts",
                                                                scriptdetail::kMaxGestureSeconds, true));
        screen_.drag(points, duration);
        return settled();
    }
    if (step.has("wheel")) {
        ZB_TRY(gfx::Point p, target(step["wheel"], step));
        if (step.has("notches")) {
            // Notches of the mouse wheel, as the desktop window reports them.
            const core::Value& notches = step["notches"];
            const double n = notches.isNumber() ? notches.doubleValue() : 0;
            if (!(n != 0 && std::fabs(n) <= scriptdetail::kMaxWheelNotches))
                return core::Error("script", 1,
                                   "wheel takes from -" + ui::describeNumber(scriptdetail::kMaxWheelNotches) +
                                       " to " + ui::describeNumber(scriptdetail::kMaxWheelNotches) +
                                       " notches, not 0");
            screen_.wheelNotches(p, n);
        } else {
            screen_.wheel(p, step["dx"].doubleValue(), step["dy"].doubleValue());
        }
        return settled();
    }
    if (step.has("type")) {
        if (!step["type"].isString()) return core::Error("script", 1, "type takes a text");
        if (!screen_.window().firstResponderView()) return core::Error("script", 1, "no text field has the focus");
        if (!screen_.text(step["type"].stringValue())) return core::Error("script", 1, "the focused view took no text");
        return settled();
    }
    if (step.has("key")) {
        if (!step["key"].isString()) return core::Error("script", 1, "key takes a key name");
        ZB_TRY(auto k, scriptdetail::parseKey(step["key"].stringValue()));
        screen_.key(k.first, k.second);
        return settled();
    }
    if (step.has("answer")) {
        const ui::View* overlay = ui::frontAlertOrSheet(screen_.window());
        if (!overlay) return core::Error("script", 1, "no alert or sheet is up");
        const int buttons = scriptdetail::buttonCount(*overlay);
        const core::Value& which = step["answer"];
        int index = -1;
        if (which.isString()) {
            for (int i = 0; i < buttons; ++i) {
                if (scriptdetail::buttonTitle(*overlay, i) == which.stringValue()) index = i;
            }
            if (index < 0) return core::Error("script", 1, "the alert has no button " + ui::describeQuoted(which.stringValue()));
        } else if (which.isNumber()) {
            index = int(which.integerValue());
        } else {
            return core::Error("script", 1, "answer takes a button index or title");
        }
        std::optional<std::string> text;
        if (step.has("text")) text = step["text"].stringValue();
        if (!screen_.window().answerTopAlert(index, text)) {
            return core::Error("script", 1, "the alert has no button " + std::to_string(index));
        }
        return settled();
    }
    if (step.has("back")) {
        if (!ui::goBack(screen_.window())) return core::Error("script", 1, "there is no screen to go back from");
        return settled();
    }
    if (step.has("resize")) {
        const core::Value& size = step["resize"];
        const bool ok = size.isArray() && size.size() == 2 && size[0].isNumber() && size[1].isNumber();
        const double w = ok ? size[0].doubleValue() : 0, h = ok ? size[1].doubleValue() : 0;
        if (!(w >= scriptdetail::kMinResizeSide && w <= scriptdetail::kMaxResizeSide && h >= scriptdetail::kMinResizeSide &&
              h <= scriptdetail::kMaxResizeSide))
            return core::Error("script", 1,
                               "resize takes a width and a height from " + ui::describeNumber(scriptdetail::kMinResizeSide) +
                                   " to " + ui::describeNumber(scriptdetail::kMaxResizeSide) + " points");
        screen_.resize(gfx::Size(w, h));
        return settled();
    }
    if (step.has("rotate")) {
        const core::Value& side = step["rotate"];
        const std::string name = side.isString() ? side.stringValue() : std::string();
        if (name != "landscape" && name != "portrait")
            return core::Error("script", 1, "rotate takes \"landscape\" or \"portrait\"");
        // Landscape turns the device to the left (home button on the right).
        if (!screen_.rotate(name == "landscape" ? 3 : 1))
            return core::Error("script", 1, "the shown screen does not turn to " + name);
        return settled();
    }
    if (step.has("wait") || step.has("wait_gone")) {
        const bool gone = step.has("wait_gone");
        const core::Value& text = gone ? step["wait_gone"] : step["wait"];
        if (!text.isString() || text.stringValue().empty()) return core::Error("script", 1, "wait takes a text");
        ZB_TRY(double timeout, scriptdetail::optionalSecondsIn(step, "timeout", scriptdetail::kDefaultWaitSeconds,
                                                               "a wait's timeout is", scriptdetail::kMaxWaitSeconds,
                                                               false));
        return waitFor(text.stringValue(), gone, timeout);
    }
    if (step.has("advance")) {
        ZB_TRY(double seconds, scriptdetail::secondsIn(step["advance"], "advance takes", scriptdetail::kMaxClockSeconds, false));
        screen_.advance(seconds);
        return core::okStatus();
    }
    if (step.has("background")) {
        // The window minimised for that long, then restored.
        ZB_TRY(double seconds,
               scriptdetail::secondsIn(step["background"], "background takes", scriptdetail::kMaxClockSeconds, false));
        screen_.minimize();
        screen_.advance(seconds);
        screen_.restore();
        return settled();
    }
    if (step.has("deliver")) {
        const core::Value& payload = step["deliver"];
        if (!payload.isDict()) return core::Error("script", 1, "deliver takes a payload dictionary");
        AppDelegate* app = AppDelegate::shared();
        if (!app) {
            if (note_) note_("deliver: the program's delegate is not running; the payload changes nothing");
            return core::okStatus();
        }
        // A tapped push opens; with "active" it arrives while the program is in front.
        app->didReceiveRemoteNotification(payload, step["active"].boolValue());
        return settled();
    }
    if (step.has("snap")) {
        if (!step["snap"].isString()) return core::Error("script", 1, "snap takes a name");
        return snap(step["snap"].stringValue());
    }
    if (step.has("comment")) return core::okStatus();
    return core::Error("script", 1, "unknown action \"" + step.keys().front() + "\"");
}

core::Status ScriptPlayer::waitFor(std::string_view text, bool gone, double timeout) {
    // Workers answer in real time, screens animate on the manual clock: both move.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout);
    while (true) {
        screen_.runTurn();
        const bool shown = findTextOnScreen(screen_.window(), text).has_value();
        if (shown != gone) return settled();
        if (std::chrono::steady_clock::now() >= deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        screen_.advance(0.05);
    }
    // What the screen held instead tells why, above all where the run cannot be
    // repeated by hand (a machine the script ran on unattended).
    return core::Error("script", 1,
                       std::string(gone ? "still shown" : "not shown") + " after " + ui::describeNumber(timeout) +
                           " s; the screen showed:\n" + screen_.window().dumpTree());
}

core::Status ScriptPlayer::snap(const std::string& name) {
    if (!core::isSafeComponent(name) || name.find('.') == 0) return core::Error("script", 1, "a snapshot name is a plain file name");
    if (outDir_.empty()) return core::Error("script", 1, "no output folder (--out DIR)");
    ZB_TRY_STATUS(core::createDirectories(outDir_, core::Access::Shared));
    char prefix[16];
    std::snprintf(prefix, sizeof prefix, "%02d-", ++snaps_);
    const std::string base = outDir_ + "/" + prefix + name;
    screen_.runTurn();
    ZB_TRY_STATUS(screen_.writePNG(base + ".png"));
    ZB_TRY_STATUS(core::writeFileAtomic(base + ".txt", screen_.window().dumpTree(), core::Access::Shared));
    written_.push_back(base + ".png");
    written_.push_back(base + ".txt");
    return core::okStatus();
}

}  // namespace shell
