// The headless screen: the same window without SDL. It renders the tree into
// an image, takes scripted touches, keys and text, moves time with a manual
// clock (timers and animations run without sleeping) and writes PNG files.
// Every UI test uses it.
//
// Creating one installs a manual clock on the main queue and makes its window
// the key window; destroying it restores the real clock and resets the
// application (delegate, state, status strip settings). It installs an
// in-memory clipboard of its own and, when destroyed, clears the clipboard
// and the edit menu. One at a time, on the main thread.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/Clock.h"
#include "core/Error.h"
#include "core/Value.h"
#include "ui/Application.h"
#include "ui/Window.h"

namespace backend {

struct HeadlessOptions {
    ui::DeviceKind device = ui::DeviceKind::Phone;
    double scale = 1.0;
    // The manual clock's start time (seconds on the queue's monotonic scale).
    double startTime = 1000.0;
    bool statusBarHidden = false;
    // The screen keeps its own copy of the presented frames, each copied in
    // by its damaged parts as a display's texture is (snapshot() shows what
    // those frames made, so a part left out of the damage shows there). Off:
    // snapshot() reads the window's own picture and the screen holds no
    // pixels (four bytes a pixel less: 12.6 MB for a tablet at scale 2), as
    // the program's headless runs have it.
    bool keepsPicture = true;
};

class HeadlessScreen : public ui::WindowHost {
public:
    explicit HeadlessScreen(const HeadlessOptions& options = {});
    ~HeadlessScreen() override;
    HeadlessScreen(const HeadlessScreen&) = delete;
    HeadlessScreen& operator=(const HeadlessScreen&) = delete;

    ui::Window& window() { return *window_; }
    std::shared_ptr<ui::Window> windowPtr() { return window_; }
    core::ManualClock& clock() { return *clock_; }
    double now() const;

    // ---- time ----
    // One turn of the main queue (posted closures, due timers, layout, drawing).
    void runTurn();
    // Moves the clock, running every timer and animation step on the way, then one more turn.
    void advance(double seconds);

    // ---- pictures ----
    // The screen as it shows now (lays out and composites first): the frames
    // the window presented, each copied in by its changed parts only (the
    // window's own picture when the screen keeps no copy).
    gfx::Image snapshot();
    // Writes snapshot() as a PNG file (folders created as needed).
    core::Status writePNG(const std::string& path);
    // How many pictures the window presented.
    uint64_t presentCount() const { return presents_; }

    // ---- touches (window coordinates) ----
    // Finger down and up 0.05 s later; more taps follow 0.1 s apart.
    void tap(gfx::Point p, int taps = 1);
    void touchDown(gfx::Point p, uint64_t id = 0);
    void touchMove(gfx::Point p, uint64_t id = 0);
    void touchUp(gfx::Point p, uint64_t id = 0);
    // Down at the first point, through the others spread over `duration`, up at the last.
    void drag(const std::vector<gfx::Point>& path, double duration = 0.3, uint64_t id = 0);
    // Down, held for `seconds` (the clock moves), up.
    void longPress(gfx::Point p, double seconds = 0.6);
    // Two fingers about `centre`, from `fromDistance` apart to `toDistance`, in steps.
    void pinch(gfx::Point centre, double fromDistance, double toDistance, int steps = 5);
    // A trackpad pinch from scale 1 to `scale`.
    void trackpadPinch(gfx::Point p, double scale, int steps = 5);
    bool rightClick(gfx::Point p);

    // ---- keys, text, wheel ----
    // A press and release; answers whether the press was taken.
    bool key(int32_t key, unsigned modifiers = ui::ModNone);
    bool text(const std::string& text);
    // An input method's composition (empty text ends it); `cursor` counts
    // its characters (negative: at its end).
    bool marked(const std::string& text, int cursor = -1);
    bool wheel(gfx::Point p, double dx, double dy, unsigned modifiers = ui::ModNone);
    // The mouse wheel turned by `notches` (see ui::wheelScroll), as the
    // desktop window reports it.
    bool wheelNotches(gfx::Point p, double notches, unsigned modifiers = ui::ModNone);
    void shake();
    bool rotate(int orientation);

    // ---- the desktop window's size ----
    // As if the desktop window were resized to `points` at the scale the
    // screen was made with: the window shows the device layout that fits
    // (ui::fitDeviceLayout: a new kind, a rotation, scale 1 when the
    // preferred one leaves no room), drawn crisp at its own scale and centred
    // in the area; from then on snapshot() shows the whole area. Answers the
    // layout shown.
    ui::DeviceLayout resize(gfx::Size points);
    // The area's size in pixels (the window's picture until a resize).
    gfx::Size hostPixels() const;

    // ---- application life ----
    // Sets the delegate, launches with the options and becomes active.
    void launch(std::shared_ptr<ui::ApplicationDelegate> delegate, const core::Value& options = {});
    // The desktop window's life events, as the SDL screen maps them:
    // minimised (resigns active, enters the background), restored (back to the
    // foreground and active), focus lost or gained (resigns or becomes active).
    void minimize();
    void restore();
    void setFocused(bool focused);

    // What the window asked of text input: whether it runs, the rectangle
    // (window coordinates), the kind, and how often it was started or stopped.
    bool textInputActive() const { return textInput_; }
    gfx::Rect textInputRect() const { return textInputRect_; }
    ui::TextInputKind textInputKind() const { return textInputKind_; }
    int textInputSwitches() const { return textInputSwitches_; }

    // WindowHost
    void present(ui::Window& window, const ui::Frame& frame) override;
    void willDraw(ui::Window& window) override;
    void setTextInputActive(bool active, const gfx::Rect& windowRect, ui::TextInputKind kind) override;

private:
    std::shared_ptr<core::ManualClock> clock_;
    std::shared_ptr<ui::Window> window_;
    uint64_t presents_ = 0;
    // The screen's pixels, kept up to date from the presented frames (when
    // the options say so).
    bool keepsPicture_ = true;
    // A scroll's move of the kept pixels and the strips drawn with it are
    // applied on the screen's own thread, as a display moves its texture off
    // the program's main thread; whatever reads or writes `pixels_` on the
    // main thread, and the window before it draws again (the strips are read
    // from its picture), waits for that work first (settlePicture).
    struct PictureWork;
    std::unique_ptr<PictureWork> work_;
    void settlePicture();
    std::vector<uint8_t> pixels_;
    int pixelWidth_ = 0;
    int pixelHeight_ = 0;
    double scale_ = 1;
    // The scale the screen was made with, and the resized area (pixels).
    double preferredScale_ = 1;
    std::optional<gfx::Size> host_;
    bool textInput_ = false;
    gfx::Rect textInputRect_;
    ui::TextInputKind textInputKind_ = ui::TextInputKind::Default;
    int textInputSwitches_ = 0;
};

}  // namespace backend
