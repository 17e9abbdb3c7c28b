// The responder chain. A view's next responder is its view controller when it
// is a controller's view, else its superview; a controller's is the superview
// of its view; the window's is the application; the application's is nothing.
// Every handler's default passes the event to the next responder, so an event
// climbs until someone takes it. Key events, text and motions start at the
// window's first responder.
#pragma once

#include <memory>
#include <string>

#include "graphics/Geometry.h"
#include "ui/Event.h"

namespace ui {

class Window;

// What kind of text the first responder takes (backends may show hints).
enum class TextInputKind { Default = 0, Email = 1, NumberPad = 2, Secure = 3 };

class Responder {
public:
    Responder() = default;
    virtual ~Responder();
    Responder(const Responder&) = delete;
    Responder& operator=(const Responder&) = delete;

    virtual Responder* nextResponder() const { return nullptr; }

    // ---- first responder ----
    virtual bool canBecomeFirstResponder() const { return false; }
    // Becomes the window's first responder when it can and the current one
    // resigns; false otherwise. Overrides call the base and check its answer.
    virtual bool becomeFirstResponder();
    virtual bool canResignFirstResponder() const { return true; }
    // Gives the role up (true when it was not held). Overrides call the base.
    virtual bool resignFirstResponder();
    bool isFirstResponder() const;
    // The window whose first responder this can be (a view's window; a
    // controller answers its view's). Null: cannot become first responder.
    virtual Window* responderWindow() const { return nullptr; }
    // A shared handle on this responder (null when nothing shares it): a view
    // or a controller answers its own.
    virtual std::shared_ptr<Responder> sharedResponder() { return nullptr; }

    // ---- touches (the defaults forward to the next responder) ----
    virtual void touchesBegan(const TouchList& touches, const Event& event);
    virtual void touchesMoved(const TouchList& touches, const Event& event);
    virtual void touchesEnded(const TouchList& touches, const Event& event);
    // The touches stopped without ending (a recogniser took them, the view
    // left the window, the application resigned): clear highlights.
    virtual void touchesCancelled(const TouchList& touches, const Event& event);

    // ---- motion (a shake) ----
    virtual void motionBegan(Motion motion, const Event& event);
    virtual void motionEnded(Motion motion, const Event& event);
    virtual void motionCancelled(Motion motion, const Event& event);

    // ---- keys and text: answer true when handled (the defaults forward) ----
    virtual bool keyDown(const KeyEvent& event);
    virtual bool keyUp(const KeyEvent& event);
    // Committed text from the keyboard or an input method.
    virtual bool insertText(const std::string& text);
    // An input method's text being composed (empty when composition ended);
    // `cursor` counts characters.
    virtual bool setMarkedText(const std::string& text, int cursor);
    // Whether the window should collect text input while this is first responder.
    virtual bool wantsTextInput() const { return false; }
    virtual TextInputKind textInputKind() const { return TextInputKind::Default; }
    // Where composed text shows, in window coordinates (input method windows).
    virtual gfx::Rect textInputRect() const { return {}; }

    // ---- wheel, pinch and secondary click (the defaults forward) ----
    virtual bool scrollWheel(const ScrollEvent& event);
    // A right click (or another secondary press) at a window location.
    virtual bool secondaryClick(gfx::Point windowLocation);

private:
    friend class Window;
    Window* firstResponderOf_ = nullptr;  // the window where this is first responder
};

// The focus a modal layer (alert, sheet, presented controller) takes from
// its window and gives back when it goes: remember() notes the window's first
// responder, view or controller (nothing without a window), without keeping
// it alive; giveBack() makes it
// first responder again if it is still in a window and nothing else took the
// focus meanwhile.
class FocusReturn {
public:
    void remember(const Window* window);
    void giveBack();

private:
    std::weak_ptr<Responder> responder_;
};

}  // namespace ui
