// Input events: touches (a mouse button is one finger), keys, text input,
// wheel scrolling, pinches and motions. Events reach views through the window
// (Window.h): touches go to the view under the finger and its gesture
// recognisers, keys and text to the first responder, the wheel to the view
// under the pointer; every handler that does not take an event passes it up
// the responder chain (Responder.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "graphics/Geometry.h"

namespace ui {

class View;
class Window;
class GestureRecognizer;

enum class TouchPhase { Began, Moved, Stationary, Ended, Cancelled };

// One finger on the screen, from the moment it went down until it was lifted
// (or the touch was cancelled). The same object travels through all phases.
class Touch {
public:
    Touch(uint64_t identifier, std::shared_ptr<View> view, Window* window, gfx::Point windowLocation,
          double timestamp, int tapCount);

    uint64_t identifier() const { return id_; }
    TouchPhase phase() const { return phase_; }
    // Taps in quick succession at nearly the same place: 1, 2, 3 …
    int tapCount() const { return tapCount_; }
    // Seconds on the main queue's clock of the latest change.
    double timestamp() const { return timestamp_; }
    // The view the touch began in (the hit-tested view); null once it died.
    std::shared_ptr<View> view() const { return view_.lock(); }
    Window* window() const { return window_; }
    // The location in `view`'s coordinates (null: the window's).
    gfx::Point locationInView(const View* view) const;
    gfx::Point previousLocationInView(const View* view) const;
    gfx::Point windowLocation() const { return location_; }
    // The recognisers that receive this touch.
    const std::vector<std::shared_ptr<GestureRecognizer>>& gestureRecognizers() const { return recognizers_; }

    // Used by the window while it delivers the touch.
    void update(TouchPhase phase, gfx::Point windowLocation, double timestamp);
    void setPhase(TouchPhase phase) { phase_ = phase; }
    void setRecognizers(std::vector<std::shared_ptr<GestureRecognizer>> r) { recognizers_ = std::move(r); }

private:
    uint64_t id_;
    TouchPhase phase_ = TouchPhase::Began;
    int tapCount_;
    double timestamp_;
    std::weak_ptr<View> view_;
    Window* window_;
    gfx::Point location_;
    gfx::Point previous_;
    std::vector<std::shared_ptr<GestureRecognizer>> recognizers_;
};

using TouchList = std::vector<std::shared_ptr<Touch>>;

enum class EventType { Touches = 0, Motion = 1, Key = 2, Scroll = 3, Pinch = 4 };
// Motion kinds; a shake is the only one.
enum class Motion { None = 0, Shake = 1 };

// A touch event: every touch currently on the screen.
class Event {
public:
    EventType type() const { return type_; }
    double timestamp() const { return timestamp_; }
    Motion motion() const { return motion_; }
    const TouchList& allTouches() const { return touches_; }
    // The touches whose view is `view`.
    TouchList touchesForView(const View* view) const;

    Event() = default;
    Event(EventType type, double timestamp, TouchList touches = {}, Motion motion = Motion::None)
        : type_(type), timestamp_(timestamp), motion_(motion), touches_(std::move(touches)) {}

private:
    EventType type_ = EventType::Touches;
    double timestamp_ = 0;
    Motion motion_ = Motion::None;
    TouchList touches_;
};

// Key codes: printable keys are their (lower-case) character; the others below.
namespace key {
inline constexpr int32_t Unknown = 0;
inline constexpr int32_t Return = '\r';
inline constexpr int32_t Escape = 27;
inline constexpr int32_t Backspace = 8;
inline constexpr int32_t Tab = '\t';
inline constexpr int32_t Space = ' ';
inline constexpr int32_t Delete = 127;
inline constexpr int32_t Special = 0x40000000;
inline constexpr int32_t Left = Special + 1;
inline constexpr int32_t Right = Special + 2;
inline constexpr int32_t Up = Special + 3;
inline constexpr int32_t Down = Special + 4;
inline constexpr int32_t Home = Special + 5;
inline constexpr int32_t End = Special + 6;
inline constexpr int32_t PageUp = Special + 7;
inline constexpr int32_t PageDown = Special + 8;
inline constexpr int32_t Insert = Special + 9;
inline constexpr int32_t KeypadEnter = Special + 10;
inline constexpr int32_t F1 = Special + 0x100;  // F1 … F12 follow on
}  // namespace key

// Modifier bits.
enum Modifier : unsigned { ModNone = 0, ModShift = 1, ModCtrl = 2, ModAlt = 4, ModMeta = 8 };

struct KeyEvent {
    int32_t key = key::Unknown;
    unsigned modifiers = ModNone;
    bool down = true;      // false for a release
    bool repeat = false;   // held down: auto-repeated press
    double timestamp = 0;

    bool has(unsigned mods) const { return (modifiers & mods) == mods; }
    // Only these modifiers (Shift, Ctrl, Alt, Meta compared) are held.
    bool only(unsigned mods) const { return (modifiers & 15u) == mods; }
};

// A wheel or trackpad scroll at a window location. Positive dy scrolls the
// content up (the wheel turned towards the user shows what lies below).
struct ScrollEvent {
    gfx::Point windowLocation;
    double dx = 0;  // points
    double dy = 0;  // points
    double lines = 0;  // wheel notches (vertical), for line-based scrolling
    unsigned modifiers = ModNone;
    double timestamp = 0;
};

// How far one notch of a mouse wheel scrolls: three lines of text in the
// labels' default font, as desktop programs scroll.
inline constexpr int kWheelLinesPerNotch = 3;
double wheelNotchDistance();
// The scroll of a wheel turned by `notches` (positive: towards the user,
// showing what lies below; fractions from fine-grained wheels) and tilted by
// `sideNotches` (the sign of dx), as every backend reports it.
ScrollEvent wheelScroll(gfx::Point windowLocation, double notches, double sideNotches, unsigned modifiers,
                        double timestamp);

enum class PinchPhase { Began, Changed, Ended };

// A two-finger pinch from a trackpad (or Ctrl + wheel): the scale relative to
// the start of the pinch, at a window location.
struct PinchEvent {
    PinchPhase phase = PinchPhase::Began;
    gfx::Point windowLocation;
    double scale = 1.0;
    double timestamp = 0;
};

}  // namespace ui
