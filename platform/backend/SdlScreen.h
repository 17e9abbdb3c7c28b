// The real window on SDL2: the ui::Window shown through an SDL renderer and a
// streaming texture fed from the window's picture, SDL input turned into
// touches, keys, text, wheel and pinches, window events into application life
// (focus → active, minimised → background, close → what going to the
// background saves, then terminate). The main queue waits for SDL events
// through its Waiter, so timers keep firing.
//
// The desktop window can be resized: its size chooses the device layout that
// fits and, unless a scale was asked for, the scale that shows it largest
// (ui::fitDesktopLayout: phone, tall phone or tablet, a wide window is a
// rotation), which the ui::Window lays out and draws at that scale; the
// picture is copied pixel for pixel, centred, never stretched.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/Error.h"
#include "core/Value.h"
#include "graphics/Image.h"
#include "ui/Application.h"
#include "ui/Window.h"

namespace backend {

struct SdlOptions {
    // The layout the window opens with; none: the largest layout the display
    // holds (ui::fitDesktopLayout over its usable area).
    std::optional<ui::DeviceKind> device;
    // Pixels per point: 1 or 2, kept however the window is resized; 0: the
    // window's size chooses (at start, the largest that fits the display).
    double scale = 0;
    int orientation = 1;
    std::string title = "Zubrik";
    // The window's icon (the null image: the desktop's default).
    gfx::Image icon;
};

// The room a window has on a display whose usable area is `usable` pixels:
// the area less room for the window's frame.
gfx::Size windowRoomOnDisplay(gfx::Size usable);
// The scale for a window of `points` on a display whose usable area is
// `usable` pixels: `asked` when it is 1 or 2, else the largest of the
// desktop window's scales (ui::kDesktopScaleStep steps from 1) at which the
// window and its frame fit there, at least 1.
double chooseWindowScale(double asked, gfx::Size points, gfx::Size usable);
// The layout a window opens with on a display whose usable area is `usable`
// pixels (empty: not known): the asked device turned to `orientation` at
// chooseWindowScale's scale; with no device asked, the layout that fills the
// window's room on the display (ui::fitDesktopLayout, the asked scale kept),
// or a phone upright at the asked scale (else 1) where the display is not known.
ui::DeviceLayout chooseStartLayout(const SdlOptions& options, gfx::Size usable);

class SdlScreen : public ui::WindowHost {
public:
    // Opens the window (an error when SDL has no display).
    static core::Result<std::shared_ptr<SdlScreen>> open(const SdlOptions& options);
    ~SdlScreen() override;
    SdlScreen(const SdlScreen&) = delete;
    SdlScreen& operator=(const SdlScreen&) = delete;

    ui::Window& window();
    std::shared_ptr<ui::Window> windowPtr();

    // Runs the main queue's loop with SDL as its waiter until the application
    // terminates (window closed) or the loop is stopped.
    void run();
    // Handles the SDL events waiting now (tests, nested loops).
    void pumpEvents();
    // What the SDL renderer shows now, read back (tests; null when it cannot).
    gfx::Image screenshot();
    // Asks for another size of the desktop window in pixels, as the user's
    // dragging of its edge does; the window follows when SDL reports the
    // new size (pumpEvents).
    void resizeWindow(int pixelWidth, int pixelHeight);

    // WindowHost
    void present(ui::Window& window, const ui::Frame& frame) override;
    void windowSizeChanged(ui::Window& window, gfx::Size points) override;
    void setTextInputActive(bool active, const gfx::Rect& windowRect, ui::TextInputKind kind) override;
    void setTitle(const std::string& title) override;
    void bringToFront() override;

    struct Impl;

private:
    SdlScreen();
    // Shared so that posted input and timers can name it as their owner.
    std::shared_ptr<Impl> d_;
};

// A message in a box of the desktop's own, before any window of the program
// (a second start that will not run); false when there is no desktop to show
// it on.
bool showStartupNotice(const std::string& title, const std::string& text);

// Start-up options read from the command line.
struct StartOptions {
    ui::DeviceKind device = ui::DeviceKind::Phone;
    bool deviceAsked = false;  // --phone, --tall-phone or --tablet given
    double scale = 0;          // 0: from the display
    int orientation = 1;
    bool headless = false;
    std::string outDir;        // where a headless run writes its pictures
    std::vector<std::string> rest;  // arguments not recognised here, in order
};

// Reads --phone, --tall-phone, --tablet, --scale N, --landscape, --headless,
// --out DIR (also in the --name=value form). Bad values are errors.
core::Result<StartOptions> parseStartOptions(const std::vector<std::string>& args);

// The program's main loop: opens the window, launches the delegate with the
// options, makes it active and runs until the window closes. Answers the exit code.
int runApplication(std::shared_ptr<ui::ApplicationDelegate> delegate, const SdlOptions& options,
                   const core::Value& launchOptions = {});

}  // namespace backend
