// The base of every control: states (normal, highlighted, disabled,
// selected), touch tracking, and target-actions by control event.
//
// A finger that goes down on an enabled control highlights it and sends
// TouchDown; moving it sends drag events and keeps the highlight while the
// finger stays within 70 points of the bounds; lifting it sends TouchUpInside
// (or TouchUpOutside) and clears the highlight; a cancelled touch sends
// TouchCancel. A disabled control takes touches but does nothing with them.
//
// Actions are std::function handlers registered for a set of events, each
// with an optional owner token so that an owner can remove all of its own at
// once. They run in the order they were added; one removed while the actions
// of an event are being sent is not called after its removal.
//
// A control owns the gestures that are its default action (a single tap by
// default; subclasses add theirs): while a touch is on an enabled control, a
// gesture recogniser on one of its superviews does not begin such a gesture,
// so the control keeps the touch. A disabled control owns nothing.
//
// Every control can carry a typed payload (`userData`) for its owner: the row
// a button belongs to, a spoiler's content, never hidden in titles or tags.
#pragma once

#include <any>
#include <functional>
#include <memory>
#include <vector>

#include "ui/View.h"

namespace ui {

// State bits; a control's state is their union (normal is none of them).
enum ControlState : unsigned {
    StateNormal = 0,
    StateHighlighted = 1,
    StateDisabled = 2,
    StateSelected = 4,
};

// Control events (bits; the platform's numbering).
enum ControlEvent : unsigned {
    TouchDown = 1u << 0,
    TouchDownRepeat = 1u << 1,  // a second (third …) tap went down
    TouchDragInside = 1u << 2,
    TouchDragOutside = 1u << 3,
    TouchDragEnter = 1u << 4,
    TouchDragExit = 1u << 5,
    TouchUpInside = 1u << 6,
    TouchUpOutside = 1u << 7,
    TouchCancel = 1u << 8,
    ValueChanged = 1u << 12,
    EditingDidBegin = 1u << 16,
    EditingChanged = 1u << 17,
    EditingDidEnd = 1u << 18,
    EditingDidEndOnExit = 1u << 19,  // Return ended the editing
    AllTouchEvents = 0x00000FFFu,
    AllEditingEvents = 0x000F0000u,
    AllEvents = 0xFFFFFFFFu,
};

enum class ContentHorizontalAlignment { Center = 0, Left = 1, Right = 2, Fill = 3 };
enum class ContentVerticalAlignment { Center = 0, Top = 1, Bottom = 2, Fill = 3 };

class Control : public View {
public:
    // The control that sent the action and the event (one bit) that fired it.
    using Action = std::function<void(Control& sender, ControlEvent event)>;

    explicit Control(const Rect& frame = {});
    ~Control() override;

    // ---- states ----
    bool isEnabled() const { return enabled_; }
    virtual void setEnabled(bool enabled);
    bool isSelected() const { return selected_; }
    virtual void setSelected(bool selected);
    bool isHighlighted() const { return highlighted_; }
    virtual void setHighlighted(bool highlighted);
    // The union of the state bits.
    unsigned state() const;

    ContentHorizontalAlignment contentHorizontalAlignment() const { return hAlign_; }
    void setContentHorizontalAlignment(ContentHorizontalAlignment a);
    ContentVerticalAlignment contentVerticalAlignment() const { return vAlign_; }
    void setContentVerticalAlignment(ContentVerticalAlignment a);

    // ---- target-actions ----
    // Runs `action` for the events (bits); answers an id for removeAction.
    // `owner` (may be null) groups actions for removeActions(owner).
    int addAction(unsigned events, Action action, const void* owner = nullptr);
    // The same for a handler that takes no arguments.
    int addAction(unsigned events, std::function<void()> action, const void* owner = nullptr);
    void removeAction(int id);
    // Removes the owner's actions for the events (all events by default); a
    // null owner removes every action for those events.
    void removeActions(const void* owner, unsigned events = AllEvents);
    // Whether an action is registered for any of the events.
    bool hasActions(unsigned events) const;
    // The events (bits) that have actions.
    unsigned allControlEvents() const;
    // Runs the actions of each event bit in `events`, lowest bit first.
    void sendActions(unsigned events);

    // ---- payload ----
    const std::any& userData() const { return userData_; }
    void setUserData(std::any data) { userData_ = std::move(data); }
    // The payload when it holds a T, else null.
    template <class T>
    const T* userDataAs() const {
        return std::any_cast<T>(&userData_);
    }

    // ---- tracking ----
    bool isTracking() const { return tracking_; }
    bool isTouchInside() const { return touchInside_; }
    // Hooks for subclasses, in the control's coordinates. beginTracking
    // answering false stops tracking (no drag events follow).
    virtual bool beginTracking(Point location, const Touch& touch);
    virtual bool continueTracking(Point location, const Touch& touch);
    virtual void endTracking(Point location, const Touch& touch);
    virtual void cancelTracking();
    // Whether a point still counts as inside while tracking (70 points around
    // the bounds by default).
    virtual bool isInsideForTracking(Point location) const;

    // ---- gestures ----
    // Whether the gesture `recognizer` is making is this control's own default
    // action, so that a recogniser on one of its superviews must not begin it
    // while the touch is on the control (asked only while enabled, when the
    // recogniser is about to begin). By default: a single one-finger tap.
    virtual bool ownsGesture(const GestureRecognizer& recognizer) const;

    // ---- View / Responder ----
    void touchesBegan(const TouchList& touches, const Event& event) override;
    void touchesMoved(const TouchList& touches, const Event& event) override;
    void touchesEnded(const TouchList& touches, const Event& event) override;
    void touchesCancelled(const TouchList& touches, const Event& event) override;
    uint64_t accessibilityTraits() const override;
    std::string describe() const override;

protected:
    // The state words of describe(): " selected", " highlighted", " disabled".
    std::string describeStates() const;
    // Called after a state bit changed; redraws by default.
    virtual void stateDidChange();

private:
    struct Target {
        int id;
        unsigned events;
        const void* owner;
        Action action;
        bool removed = false;
    };
    std::vector<std::shared_ptr<Target>> targets_;
    int nextTargetId_ = 1;
    bool enabled_ = true;
    bool selected_ = false;
    bool highlighted_ = false;
    bool tracking_ = false;
    bool touchInside_ = false;
    uint64_t trackedTouch_ = 0;
    bool touchActive_ = false;
    ContentHorizontalAlignment hAlign_ = ContentHorizontalAlignment::Center;
    ContentVerticalAlignment vAlign_ = ContentVerticalAlignment::Center;
    std::any userData_;
};

}  // namespace ui
