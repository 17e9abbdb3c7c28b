// Where the composers place their editor, the options strip (edge shadow,
// white band, pattern line, options button), the closed and open options
// table and the picture buttons, for a screen of W x H points, a keyboard of
// K points (shown or not), the orientation, the device and the in-call
// status-bar gap G. The post composer and the message composer differ in a
// few rows; both tables are here. Without an on-screen keyboard (a desktop)
// the composers use the keyboard-hidden rows; a window with its on-screen
// keyboard switched on tells its keyboard by notices (KeyboardWatch).
//
//
// The post composer and the message composer share their rules where the logic
// is one: these layout tables, the options strip's views (OptionsStrip), and
// what a failed send shows (shell/SendFailure.h). Each composer is reached by class
// name with a dictionary of its arguments, never by include.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "core/Notifications.h"
#include "graphics/Geometry.h"

namespace ui {
class Button;
class ImageView;
class View;
class Window;
}

namespace compose {

struct LayoutInput {
    double W = 320;
    double H = 480;
    double K = 216;              // the keyboard's height
    bool keyboardShown = false;
    bool portrait = true;
    bool tablet = false;
    double gap = 0;              // 20 while the status bar is 40 high
};

// A desktop window (no on-screen keyboard): the root view spans `width` and
// ends `bottom` points below the window's top edge, which stands for the
// screen height of the tables. The frames the tables give are the root view's
// (the body starts at its top, the strip ends at its bottom edge).
LayoutInput desktopLayout(double width, double bottom);
// desktopLayout for a composer's root view as it stands in its window, with
// the device (phone or tablet) of the settings' "IsOniPad".
LayoutInput rootViewLayout(const ui::View& root);

// The keyboard height assumed while none is known (or it is hidden): phone
// 216 / 162, tablet 264 / 352 (portrait / landscape).
double standardKeyboardHeight(bool tablet, bool portrait);

// The tags of the options strip both composers build (a composer class
// takes them as its own: ZBPostController::kOptionsTableTag).
struct OptionStripTags {
    static constexpr int kOptionsButtonTag = 9213;
    static constexpr int kOptionsTableTag = 9212;
    static constexpr int kPatternLineTag = 9214;
    static constexpr int kAlbumButtonTag = 9215;
};

struct StripFrames {
    gfx::Rect edgeShadow, whiteBand, patternLine, optionsButton, closedTable;
};

// The post composer's strip.
StripFrames postStripFrames(const LayoutInput& in);
// The post composer's body (`newTopic`: below the subject; `report`: no
// options strip under it).
gfx::Rect postBodyFrame(const LayoutInput& in, bool newTopic, bool report);
// The message composer's strip.
StripFrames messageStripFrames(const LayoutInput& in);

// The open options table: 0, 0, W, H - 65 (portrait) or H - 50 (landscape).
gfx::Rect openTableFrame(const LayoutInput& in);
// Where the post composer's table goes when it closes.
gfx::Rect postClosingTableFrame(const LayoutInput& in);

// The options button of both composers, 64 x 41 at `frame`: the pictures
// "advanced_open" and, while pressed, "advanced_open_pressed" (no title:
// the button is too narrow for one); a screen reader names it "Options".
// `pressed` runs on each press.
std::shared_ptr<ui::Button> makeOptionsButton(const gfx::Rect& frame, int tag, std::function<void()> pressed);

// The options strip's views, owned by the composer that shows them: the
// shadow over the strip's top edge, the blank band behind it, the pattern
// line, the options button and, where pictures are allowed, the album button
// left of it (the shadows lie under the options table, the buttons above).
class PictureChooser;
struct OptionsStrip {
    std::shared_ptr<ui::ImageView> edgeShadow;
    std::shared_ptr<ui::View> blankShadow;
    std::shared_ptr<ui::View> patternLine;
    std::shared_ptr<ui::Button> optionsButton;
    std::shared_ptr<ui::Button> albumButton;

    // Adds the shadow, the band, the line and the options button (whose press
    // runs `options`) to `root` at the frames of `at`; the layout places them
    // again.
    void add(ui::View& root, const StripFrames& at, std::function<void()> options);
    // Adds the album button at `frame` to `root`; its press runs `pressed`.
    void addAlbumButton(ui::View& root, const gfx::Rect& frame, std::function<void()> pressed);
    // Places the strip by `f`, the album button left of the options button,
    // where the chooser's popover follows it.
    void place(const StripFrames& f, PictureChooser& chooser) const;
    // Hides the buttons and the line while the options table is open, and
    // shows them again.
    void setButtonsHidden(bool hidden) const;
    // Takes the shadows out of the view (the composer is going).
    void removeShadows() const;
};

// The picture buttons (27 x 27) to the left of the options button, in the
// order given: the first 47 left of the button's x, each further one 67
// further left; tops at the button's y + 7.
std::vector<gfx::Rect> imageButtonFrames(const gfx::Rect& optionsButton, size_t count);

// The on-screen keyboard of a composer's window, as the window's keyboard
// notices tell it: shown from the did-show notice, hidden from the will-hide
// notice; its height is the window's keyboard frame (which follows a turn of
// the window), else the will-show notice's. A window without an on-screen
// keyboard sends none, and the keyboard counts as hidden.
class KeyboardWatch {
public:
    KeyboardWatch() = default;
    KeyboardWatch(const KeyboardWatch&) = delete;
    KeyboardWatch& operator=(const KeyboardWatch&) = delete;

    // `window` names the composer's window now (null while it has none);
    // notices of other windows are ignored. `changed` runs after each notice
    // that concerned it (on the main thread, where notices are posted). The
    // watch ends when it is destroyed, so both may refer to its owner.
    void start(std::function<ui::Window*()> window, std::function<void()> changed);
    bool isShown() const { return shown_; }
    double height() const;
    // The keyboard's state in a layout input (its height only while shown).
    void applyTo(LayoutInput& in) const;

private:
    std::function<ui::Window*()> window_;
    bool shown_ = false;
    double noticedHeight_ = 0;
    core::Observation willShow_, didShow_, willHide_;
};

}  // namespace compose
