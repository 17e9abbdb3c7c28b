// Plays a script of user actions on a headless screen: the program's scripted
// mode (`zubrik --headless --script FILE --out DIR`) and the screen tests use
// the same steps.
//
// A script is a JSON list of steps; each step is an object naming one action:
//
//   {"tap": "Forums"}                 the front-most visible view showing the text
//                                     (or, when none does, named so for a screen reader)
//   {"tap": [160, 240], "count": 2}   a point (window points); count taps
//   {"switch": "Auto-Lock"}           the switch a screen reader names so (tapped)
//   {"long_press": "Title", "seconds": 0.8}
//   {"right_click": "Title" or [x, y]}   a long press where one is recognised, else the view's own
//   {"drag": [[160, 400], [160, 100]], "duration": 0.3}
//   {"drag": "Meeting 2", "by": [-220, 0]}   from the view showing the text, by
//                                     an offset (or a list: [[0, -130], [0, -260]])
//   {"tap": "More Info", "in": "Topic 1"}   a text or name within the row (table
//                                     cell) that shows the "in" text; for tap,
//                                     long_press, right_click, wheel and drag
//   {"wheel": [160, 240], "dy": -3, "dx": 0}   points
//   {"wheel": [160, 240], "notches": 3}  the mouse wheel turned three notches
//                                     towards the user (negative: away)
//   {"type": "hello"}                 text into the focused field
//   {"key": "Return"}                 a key; "ctrl+r", "shift+Tab", "alt+Left", "F5", "a"
//   {"answer": 1, "text": "secret"}   the top alert or sheet: button index or title
//   {"back": true}                    pops the front-most navigation stack
//   {"resize": [1024, 768]}           the desktop window resized to that many
//                                     points: the layout that fits shows
//   {"rotate": "landscape"}           the device turned ("portrait": upright
//                                     again), when the shown screen turns
//   {"wait": "Latest", "timeout": 10} until the text shows (real seconds)
//   {"wait_gone": "Connecting to forum..."}
//   {"advance": 3.5}                  moves the manual clock
//   {"background": 960}              minimised for that long (manual clock), then restored
//   {"deliver": {...}}                a push payload the user tapped (opens it);
//                                     "active": true: arrives while in front
//   {"snap": "forums"}                DIR/NN-forums.png and DIR/NN-forums.txt
//   {"comment": "..."}                nothing
//
// Input steps let the screen settle afterwards, so that the next step looks at
// what the user would: half a second of the manual clock (transitions end),
// then on until the program is idle: no worker running or answer waiting to be
// applied (unless an alert or sheet is up, waiting for the user), nothing
// posted to the main queue, no animation running and touches taken again. Meanwhile the manual clock moves on a little at a time (timers
// and animations end) and the player waits for the workers in real time. A
// step that does not settle within the bound fails, its error naming what
// still ran. A step that
// closes the program (Ctrl+Q) ends the run: the steps after it are not
// played (a note says how many).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Error.h"
#include "core/Value.h"
#include "graphics/Geometry.h"

namespace backend {
class HeadlessScreen;
}
namespace ui {
class View;
class Window;
}  // namespace ui

namespace shell {

// Where a visible view shows `text`, in window points: the front-most such view
// (later siblings and subviews first), or a tab bar item with that title; when
// none shows it, the front-most view a screen reader names so.
// Hidden, transparent and off-window views do not count.
std::optional<gfx::Rect> findTextOnScreen(const ui::Window& window, std::string_view text);

class ScriptPlayer {
public:
    // `outDir` receives the snapshots (made when the first one is written).
    ScriptPlayer(backend::HeadlessScreen& screen, std::string outDir);

    // Reads a script file (a JSON list of step objects).
    static core::Result<core::Value> load(const std::string& path);

    // Plays every step in order; the first failure stops the script and its
    // error names the step ("step 3 (tap \"Forums\"): ...").
    core::Status play(const core::Value& steps);
    // One step; `number` counts from 1 and only names the step in errors.
    core::Status playStep(const core::Value& step, size_t number);

    // Written files, in order (pictures and dumps).
    const std::vector<std::string>& written() const { return written_; }
    // Messages for the user (steps accepted without effect).
    void setNoteSink(std::function<void(const std::string&)> sink) { note_ = std::move(sink); }
    // Settling time after each input step (manual clock seconds).
    void setSettleTime(double seconds) { settle_ = seconds; }
    // Whether a step settles until the program is idle (the default) or by the
    // settling time alone: a test that looks at a screen while its work still
    // runs (an answer it holds back) plays its steps so.
    void setSettleUntilIdle(bool on) { untilIdle_ = on; }
    // The longest a step may take to settle: real seconds, and as many
    // seconds of the manual clock moved while no worker runs.
    void setSettleLimit(double seconds) { settleLimit_ = seconds; }

    // A short text naming a step ("tap \"Forums\"").
    static std::string describeStep(const core::Value& step);
    // Whether the program ran while the player played and has been closed since.
    bool closed() const;

private:
    core::Status run(const core::Value& step);
    // Where a step acts: a point, or the middle of the view showing a text
    // (within the row of the step's "in" text, when it has one).
    core::Result<gfx::Point> target(const core::Value& where, const core::Value& step) const;
    core::Status waitFor(std::string_view text, bool gone, double timeout);
    core::Status snap(const std::string& name);
    // Lets the screen settle (see above); an error names what still runs
    // past the limit.
    core::Status settled();
    core::Status untilIdle();

    backend::HeadlessScreen& screen_;
    std::string outDir_;
    int snaps_ = 0;
    bool launched_ = false;
    double settle_ = 0.5;
    bool untilIdle_ = true;
    // A connector call's own time limit, and some more.
    double settleLimit_ = 60;
    std::vector<std::string> written_;
    std::function<void(const std::string&)> note_;
};

}  // namespace shell
