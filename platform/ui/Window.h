// The window: the root of a view tree, phone or tablet sized, turned by
// orientation, with a 20-point status strip drawn over its top edge.
//
// The window lays out and redraws its tree once per turn of the main queue
// (at the end of the turn) and hands the picture to its host, a backend (the
// SDL window or the headless screen). Backends feed it input through the
// handle… entry points; the window turns mouse buttons and fingers into
// touches, hit-tests them, runs gesture recognisers, sends keys and text to
// the first responder, the wheel to the view under the pointer, and answers
// the debug shortcuts: Ctrl+R turns the window clockwise (Ctrl+Shift+R the
// other way), Ctrl+Shift+S shakes, Ctrl+Shift+M sends a memory warning.
// Ctrl+Q and Ctrl+W close the program; a key nobody took does what the
// desktop's keys do (KeyCommands.h: back, list selection, paging, refresh).
//
// Orientation numbers: 1 portrait, 2 portrait upside down, 3 landscape left,
// 4 landscape right. In 3 and 4 the window's width and height are swapped;
// 2 shows the same way as 1.
//
// The screens keep their device geometry (phone 320 x 480, tall phone 320 x 568,
// tablet 768 x 1024 points, turned for landscape); a desktop window only chooses
// among them. fitDesktopLayout is the one rule, a function of the window's
// pixels; the SDL window applies it on every resize and, at start, to the
// display's usable area (backend::chooseStartLayout). The picture is drawn at
// the chosen scale and copied pixel for pixel, never stretched.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/MainQueue.h"
#include "graphics/Image.h"
#include "ui/View.h"

namespace ui {

class Window;

// Notification names posted by the window (object: the window).
// userInfo {"orientation": new, "previous": old}.
inline constexpr const char* kDeviceOrientationDidChangeNotification = "ui.DeviceOrientationDidChange";
// Posted by the status strip (object: the window); userInfo {"frame": [x, y, w, h]}.
inline constexpr const char* kStatusBarWillChangeFrameNotification = "ui.StatusBarWillChangeFrame";
inline constexpr const char* kStatusBarDidChangeFrameNotification = "ui.StatusBarDidChangeFrame";
// A tap on the status strip (scroll views scroll to the top).
inline constexpr const char* kStatusBarTappedNotification = "ui.StatusBarTapped";
// The window took another device kind (its size chose another layout),
// posted before its size changes and the screens lay out again, so that
// whoever keeps the device's metrics can follow. userInfo {"kind": new,
// "previous": old} (DeviceKind numbers).
inline constexpr const char* kWindowDeviceKindDidChangeNotification = "ui.WindowDeviceKindDidChange";

enum class DeviceKind { Phone = 0, TallPhone = 1, Tablet = 2 };

// The portrait size of a device kind: 320 × 480, 320 × 568 or 768 × 1024.
Size deviceScreenSize(DeviceKind kind);
bool isLandscape(int orientation);

// What a desktop window of some size shows: a device kind, turned to an
// orientation, drawn at a scale (pixels per point). The screens keep their
// device geometry; the window's size only chooses among the layouts.
struct DeviceLayout {
    DeviceKind kind = DeviceKind::Phone;
    int orientation = 1;
    double scale = 1;
    bool operator==(const DeviceLayout&) const = default;
};
// The layout for a host area of `pixels`: landscape when it is wider than
// high (keeping `orientation` when that already is the right way, else 1 or
// 3), the largest kind (tablet, tall phone, phone) that fits at `scale`; when
// none fits and `scale` is above 1, the same at scale 1; when none fits at
// all, a phone at scale 1 (shown cut).
DeviceLayout fitDeviceLayout(Size pixels, double scale, int orientation);
// The scales a desktop window may choose for itself: from 1 up to 4 in
// quarter steps, so that a layout fills most of the window and the points of
// its views fall on whole pixels every few points.
inline constexpr double kDesktopScaleStep = 0.25;
inline constexpr double kMaxDesktopScale = 4;
// The layout for a desktop window of `pixels`. With `fixedScale` at 1 or
// more (asked for on the command line), fitDeviceLayout at that scale.
// Otherwise the window's size chooses the scale too: the largest kind that
// fits at scale 1, turned as fitDeviceLayout turns it, at the largest scale
// of kDesktopScaleStep steps (at most kMaxDesktopScale) at which it still
// fits; when no kind fits at scale 1, a phone at scale 1 (shown cut).
DeviceLayout fitDesktopLayout(Size pixels, double fixedScale, int orientation);
// Shows in `window` the layout that fits a host area of `pixels`: its scale
// and device layout as fitDesktopLayout chooses them; when the screens refuse
// to turn, the largest layout that fits the way they stay. Answers what shows.
DeviceLayout showFittingLayout(Window& window, Size pixels, double fixedScale);
// Where a picture of `picture` pixels sits in a host area of `host` pixels:
// centred on whole pixels, at the top-left edge on a side where it does not
// fit. Never scaled.
Point pictureOriginInHost(Size host, Size picture);
// The colour around the picture in a host larger than it.
Color windowMarginColor();

enum class StatusBarStyle { Default = 0, BlackOpaque = 1, BlackTranslucent = 2 };

// The strip at the top of the window: style, hidden, the network activity
// spinner. Not one of the window's subviews; drawn over them.
class StatusBar : public View {
public:
    static constexpr double kHeight = 20;

    explicit StatusBar(Window* window);
    StatusBarStyle style() const { return style_; }
    void setStyle(StatusBarStyle style, bool animated = false);
    bool isStripHidden() const { return stripHidden_; }
    // Hides or shows the strip (posting the frame-change notices).
    void setStripHidden(bool hidden, bool animated = false);
    // The strip's frame in window coordinates (zero height while hidden).
    Rect stripFrame() const;
    bool isNetworkActivityIndicatorVisible() const { return activity_; }
    void setNetworkActivityIndicatorVisible(bool visible);
    // The text in the middle (the time by default); empty for the time.
    void setTitleText(std::string text);
    // What the middle shows now: the title, else the time of day in the
    // user's locale's short time, as lists write their times.
    std::string shownText() const;

    void drawRect(gfx::Context& ctx, const Rect& dirty) override;
    void touchesEnded(const TouchList& touches, const Event& event) override;
    void drawnTexts(std::vector<DrawnText>& out) const override;
    // Names, with the frame, where the time sits in the strip's last drawing
    // and the size that drawing was made for.
    std::string describe() const override;

private:
    friend class Window;
    // The time's place in a strip of `bounds`.
    static Rect timeRect(const Rect& bounds, const std::string& text);
    void relayout();
    void startClock();
    Window* owner_;
    StatusBarStyle style_ = StatusBarStyle::Default;
    bool stripHidden_ = false;
    bool activity_ = false;
    int spinnerStep_ = 0;
    std::string title_;
    Size drawnFor_;
    double drawnTimeTop_ = 0, drawnTimeHeight_ = 0;
    core::ScopedTimer tick_;
    core::ScopedTimer spinner_;
};

// Told by the window about its root view controller's wishes on rotation
// (the view-controller layer implements it). Defaults: every orientation.
class RotationDelegate {
public:
    virtual ~RotationDelegate();
    virtual bool shouldRotateTo(int orientation) { return true; }
    // Before the size changes, and after (with the old orientation).
    virtual void willRotateTo(int orientation, double duration) {}
    virtual void didRotateFrom(int orientation) {}
};

// A rectangle of pixels.
struct PixelRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const PixelRect&) const = default;
};

// A picture of the window handed to its host: the window's own pixels, lent
// for the call (no copy is made), and the parts that changed since the
// previous frame. Pixels: points × scale.
struct Frame {
    const uint8_t* data = nullptr;  // premultiplied ARGB32 rows (Cairo's layout)
    int stride = 0;
    int pixelWidth = 0;
    int pixelHeight = 0;
    double scale = 1;
    // True when every pixel may have changed; otherwise only the pixels inside
    // `damage` did (rectangles within the frame).
    bool full = true;
    std::vector<PixelRect> damage;
    // A scroll: the pixels of `area` moved `dx`, `dy` within it (what moves
    // past its edges is gone). `damage` holds the whole area, for a host that
    // copies changed parts only; a host that keeps the previous picture can
    // instead shift its own pixels of the area the same way and then copy
    // `drawn`, the parts drawn afresh (every pixel the shift leaves wrong,
    // inside the area or out of it, lies in them).
    struct Move {
        PixelRect area;
        int dx = 0;
        int dy = 0;
    };
    std::optional<Move> moved;
    std::vector<PixelRect> drawn;
};

// What a backend gives the window.
class WindowHost {
public:
    virtual ~WindowHost();
    // A new picture. The pixels belong to the window and change with the next
    // frame: the host copies what it needs (the changed parts) during the call,
    // or reads them until willDraw().
    virtual void present(Window& window, const Frame& frame) = 0;
    // The window is about to draw into its picture again (the pixels of the
    // last frame presented change or go). A host that went on reading them
    // after present() returned finishes with them first.
    virtual void willDraw(Window& window) {}
    // The window's size in points changed (rotation); the picture follows.
    virtual void windowSizeChanged(Window& window, Size points) {}
    // Start or stop collecting text input (the first responder changed).
    virtual void setTextInputActive(bool active, const Rect& windowRect, TextInputKind kind) {}
    virtual void setTitle(const std::string& title) {}
    // Shows the window in front of the desktop's others (restored when it
    // was minimised), where the desktop allows it.
    virtual void bringToFront() {}
};

class Window : public View {
public:
    // A window for the device kind in portrait, `scale` pixels per point.
    explicit Window(DeviceKind kind = DeviceKind::Phone, double scale = 1.0);
    // A window of any size (tests).
    Window(Size size, double scale);
    ~Window() override;

    DeviceKind deviceKind() const { return kind_; }
    double scale() const { return scale_; }
    void setScale(double scale);

    // ---- the host ----
    void setHost(WindowHost* host);
    WindowHost* host() const { return host_; }

    // ---- key window ----
    // Makes this the application's key window and shows it.
    void makeKeyAndVisible();
    bool isKeyWindow() const;

    // ---- orientation ----
    int orientation() const { return orientation_; }
    // Turns the window (1-4): swaps the size for landscape, lays out the tree,
    // tells the rotation delegate and posts the orientation notices. Refused
    // (false) when the rotation delegate says no. Unknown numbers are refused.
    bool setOrientation(int orientation);
    // Clockwise: 1 → 4 → 2 → 3 → 1; the other way back.
    bool rotateClockwise();
    bool rotateCounterClockwise();
    void setRotationDelegate(RotationDelegate* delegate) { rotationDelegate_ = delegate; }
    // Shows a device layout (fitDeviceLayout): another kind takes its
    // portrait size (kWindowDeviceKindDidChangeNotification first; the key
    // window also updates ui::Device), the orientation turns as
    // setOrientation does, and when only the kind changed (or the rotation
    // was refused) the window still takes the new size and the rotation
    // callbacks run with the orientation kept, so the screens lay out again.
    // Answers whether the window now shows that orientation.
    bool setDeviceLayout(DeviceKind kind, int orientation);
    RotationDelegate* rotationDelegate() const { return rotationDelegate_; }

    // ---- status strip ----
    StatusBar& statusBar() { return *statusBar_; }
    const StatusBar& statusBar() const { return *statusBar_; }
    // The window's bounds less the visible status strip.
    Rect applicationFrame() const;

    // ---- first responder ----
    Responder* firstResponder() const { return firstResponder_; }
    // The first responder when it is a view; null otherwise.
    View* firstResponderView() const;
    // Whether `view` may hold the keyboard focus: it is in this window, it
    // and its ancestors are shown and not transparent, and no modal layer
    // (Overlay.h: a presented screen, an alert, an action sheet) lies above
    // the part of the window that holds it. A view that may not is refused
    // the focus, loses it before the next key or text and at the end of the
    // turn, and is passed over by Tab.
    bool acceptsFocus(const View& view) const;

    // ---- the on-screen keyboard (Keyboard.h) ----
    // Off by default: the desktop's keyboard covers nothing and no keyboard
    // notices are posted. On (tests of screens that lay out around a
    // keyboard), a text input taking the focus brings up a notional keyboard
    // along the window's bottom edge (nothing is drawn) and losing the focus
    // takes it away; at the end of the turn the window posts will-show then
    // did-show (or will-hide then did-hide). Focus moving from one input to
    // another posts nothing.
    void setOnScreenKeyboardEnabled(bool on);
    bool isOnScreenKeyboardEnabled() const { return keyboardEnabled_; }
    bool isKeyboardVisible() const { return keyboardShown_; }
    // The keyboard's frame in window coordinates (empty while none shows).
    Rect keyboardFrame() const;

    // ---- rendering ----
    // Lays out marked views and, when something changed, composites the tree
    // and presents it. Runs by itself at the end of every main-queue turn.
    void updateIfNeeded();
    // Forces the next update to composite the whole window and present it.
    // (Views mark only what they cover: see View::setNeedsDisplay.)
    void setNeedsComposite();
    bool needsComposite() const { return needsComposite_; }
    // The latest composited picture, a copy (composites and presents first when needed).
    gfx::Image picture();
    // How many times the window composited (tests).
    uint64_t compositeCount() const { return compositeCount_; }
    // How many of those composites moved the pixels of a scrolled view that
    // they kept, drawing only what the scroll uncovered (tests, benchmarks).
    // A scroll is moved that way when the view clips, has an opaque
    // background, no corners or border, draws nothing of its own, sits on its
    // window unturned and unscaled, and the move is whole pixels; otherwise it
    // is drawn again as any change is.
    uint64_t movedCompositeCount() const { return movedCompositeCount_; }
    // The parts the next composite redraws, in window points (empty: the whole window).
    std::vector<Rect> pendingDamage() const;
    // Marks a rectangle (window points) for the next composite.
    void setNeedsCompositeInRect(const Rect& rect);

    // ---- diagnostics ----
    // The view tree as text (see dumpViewTree), the status strip last.
    std::string dumpTree() const;

    // ---- input from the backend (window coordinates in points) ----
    // A finger (or the left mouse button, id 0) went down, moved or lifted.
    void handleTouchDown(uint64_t id, Point location, double timestamp);
    void handleTouchMove(uint64_t id, Point location, double timestamp);
    void handleTouchUp(uint64_t id, Point location, double timestamp);
    // Every touch stops (focus lost, application resigned).
    void cancelAllTouches();
    // A key; answers whether someone took it.
    bool handleKey(const KeyEvent& event);
    bool handleText(const std::string& text);
    bool handleMarkedText(const std::string& text, int cursor);
    bool handleScroll(const ScrollEvent& event);
    void handlePinch(const PinchEvent& event);
    // A right click. Where a view under it recognises a long press, it is
    // one: a finger goes down there now and lifts once the press has had its
    // time (a timer of the main queue). Elsewhere the view under it has its
    // secondaryClick (a table row's delete button, a text field's menu).
    bool handleSecondaryClick(Point location);
    // A shake (Ctrl+Shift+S): motion began and ended at the first responder (or the window).
    void shake();
    // The number of touches on the screen now.
    size_t activeTouchCount() const;
    // Scripted input (tests, tools): answers the front-most alert or action
    // sheet as a tap on button `index` would, after putting `text` in the
    // alert's first text field when given. False when none is up or the
    // index is out of range. (Defined with the alerts, in AlertView.cpp.)
    bool answerTopAlert(int index, const std::optional<std::string>& text = std::nullopt);

    // Windows that exist now (oldest first).
    static std::vector<Window*> allWindows();

    // ---- View ----
    Responder* nextResponder() const override;
    Window* responderWindow() const override { return const_cast<Window*>(this); }
    View* hitTest(Point point, const Event* event = nullptr) override;

    struct Internals;
    struct State;

private:
    friend class Responder;
    friend class View;
    friend class GestureRecognizer;
    friend struct Internals;
    void setFirstResponderRaw(Responder* r);
    void responderGone(Responder* r);
    // Takes the focus from a first responder that went out of sight or under
    // a modal layer (acceptsFocus).
    void dropFocusOutOfSight();
    void updateTextInput();
    void updateKeyboard();
    void composite();
    void presentFrame();
    void setSizeForOrientation();
    // Tells the rotation delegate and posts the orientation and strip notices
    // around a change of size to `orientation` (which may be the current one).
    void turn(int orientation);
    // Marks the part of the window a view covers (with its subviews).
    void damageView(const View& view);
    // Marks a rectangle (window points) where `view` changed.
    void damageViewRect(const View& view, const Rect& rect);
    // The content of a clipping view moved by `delta` points (its bounds'
    // origin changed, nothing else). Answers whether the next composite moves
    // the kept pixels instead (the view then marks nothing itself).
    bool noteContentMoved(const View& view, Point delta);
    // The part of the window (points) where the pixels of `view`'s content
    // can be moved when it scrolls; empty when they cannot (see
    // movedCompositeCount).
    Rect movableArea(const View& view) const;
    // Marks a rectangle for the next composite, folded into the others.
    void addDamage(const Rect& rect);
    // What a pending move leaves to draw (window points, added to
    // `toDraw`) and the move in pixels; nothing when everything must be
    // drawn again.
    struct PixelMove {
        PixelRect area;
        int dx = 0;
        int dy = 0;
    };
    std::optional<PixelMove> planMove(std::vector<Rect>& toDraw) const;
    // Where the turned views lie (a view turned or slanted from its
    // superview, with all it holds; window points).
    std::vector<Rect> turnedAreas() const;

    DeviceKind kind_;
    double scale_;
    Size portraitSize_;
    int orientation_ = 1;
    WindowHost* host_ = nullptr;
    RotationDelegate* rotationDelegate_ = nullptr;
    std::shared_ptr<StatusBar> statusBar_;
    Responder* firstResponder_ = nullptr;
    bool needsComposite_ = true;
    bool layoutPending_ = true;
    uint64_t compositeCount_ = 0;
    uint64_t movedCompositeCount_ = 0;
    // While the focus moves from one responder to the next, the host's text
    // input is left as it is.
    int handover_ = 0;
    bool keyboardEnabled_ = false;
    bool keyboardShown_ = false;
    std::unique_ptr<State> st_;
    // The root view controller's record (see ViewController.h); released
    // first when the window dies, while the window is still whole.
    std::shared_ptr<void> rootRecord_;
};

}  // namespace ui
