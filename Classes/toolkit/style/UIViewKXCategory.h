// UIView(KXCategory): frame accessors by edge and centre, positions on the
// screen, searches up and down the view tree, a view that slides in and out
// like the keyboard and announces itself with the keyboard's notifications,
// and a frame shortened by a visible keyboard. UIWindow(KXCategory): the
// first responder inside a window.
//
// Frame values are the view's frame in its superview; screen positions add up
// the frames of all ancestors. Orientation comes from
// KXCurrentInterfaceOrientation (KXGlobal.h). Main thread only.
#pragma once

#include <memory>
#include <string>

#include "graphics/Geometry.h"
#include "ui/Keyboard.h"
#include "ui/View.h"

namespace ui {
class ViewController;
class Window;
}  // namespace ui

// The on-screen keyboard, when a backend shows one: a view of this class placed
// directly in a window (what KXIsKeyboardVisible looks for). The desktop
// backends show none, so no keyboard is ever visible there.
class KXOnScreenKeyboard : public ui::View {
public:
    using ui::View::View;
};

namespace UIViewKXCategory {

// ---- keyboard notifications -------------------------------------------------------
//
// Posted by presentAsKeyboardInView / dismissAsKeyboard with the view as the
// object and a user info of three entries: the keyboard bounds [x, y, w, h],
// the begin centre [x, y] and the end centre [x, y]. The toolkit's view
// controller reads them as it would the keyboard's own.
// The platform's names (ui/Keyboard.h).
using ui::kKeyboardBoundsUserInfoKey;
using ui::kKeyboardCenterBeginUserInfoKey;
using ui::kKeyboardCenterEndUserInfoKey;
using ui::kKeyboardWillHideNotification;
using ui::kKeyboardWillShowNotification;

// ---- accessors (reads use the current frame or centre; writes keep the rest) -------

double left(const ui::View& view);
void setLeft(ui::View& view, double x);
double top(const ui::View& view);
void setTop(ui::View& view, double y);
// origin x + width; setting it moves the origin so that x = value − width.
double right(const ui::View& view);
void setRight(ui::View& view, double right);
// origin y + height; setting it moves the origin so that y = value − height.
double bottom(const ui::View& view);
void setBottom(ui::View& view, double bottom);
double centerX(const ui::View& view);
void setCenterX(ui::View& view, double x);
double centerY(const ui::View& view);
void setCenterY(ui::View& view, double y);
double width(const ui::View& view);
void setWidth(ui::View& view, double width);
double height(const ui::View& view);
void setHeight(ui::View& view, double height);
gfx::Point origin(const ui::View& view);
void setOrigin(ui::View& view, gfx::Point origin);
gfx::Size size(const ui::View& view);
void setSize(ui::View& view, gfx::Size size);

// ---- positions on the screen ------------------------------------------------------

// The sum of `left` (resp. `top`) of the view and of every ancestor.
double screenX(const ui::View& view);
double screenY(const ui::View& view);
// The same sums less the content offset of every scroll view among the view
// and its ancestors. A scroll view's content offset is its bounds origin
// here (other views keep a zero bounds origin, so only scroll views count).
double screenViewX(const ui::View& view);
double screenViewY(const ui::View& view);
// (round(screenViewX), round(screenViewY), round(width), round(height)).
gfx::Rect screenFrame(const ui::View& view);
// The sums of `left` and `top` of the view and its ancestors up to, not
// including, `ancestor` (all of them when it is no ancestor); (0, 0) for the
// view itself.
gfx::Point offsetFromView(const ui::View& view, const ui::View* ancestor);
// In the interface orientations 3 and 4 the height (resp. width), otherwise
// the width (resp. height).
double orientationWidth(const ui::View& view);
double orientationHeight(const ui::View& view);

// ---- the tree ---------------------------------------------------------------------

// The view when it is a T; else the first match depth first among the
// subviews in order; null when none.
template <class T>
T* descendantOrSelfWithClass(ui::View* view) {
    if (!view) return nullptr;
    if (auto* match = dynamic_cast<T*>(view)) return match;
    for (const ui::ViewPtr& child : view->subviews()) {
        if (T* found = descendantOrSelfWithClass<T>(child.get())) return found;
    }
    return nullptr;
}
// The view when it is a T; else the nearest ancestor that is one; null at the top.
template <class T>
T* ancestorOrSelfWithClass(ui::View* view) {
    for (ui::View* v = view; v; v = v->superview()) {
        if (auto* match = dynamic_cast<T*>(v)) return match;
    }
    return nullptr;
}
// Removes the last subview until none is left.
void removeAllSubviews(ui::View& view);
// Walking up from the superview (the view's own controller is not looked at),
// the first view that is a view controller's view: that controller; null
// when there is none.
ui::ViewController* viewController(const ui::View& view);

// ---- keyboard ---------------------------------------------------------------------

// The frame, shortened when a keyboard is visible: by the overlap
// screenY + height − (screen height − (extra + keyboard height)) when that is
// above 0 (screen height from KXOrientedScreenBounds).
gfx::Rect frameWithKeyboardSubtracted(const ui::View& view, double extraHeight);
// Puts the view just below the container's bottom edge, adds it to the
// container and slides it up by its own height in 0.3 s; when the slide ends,
// posts the will-show notification.
void presentAsKeyboardInView(const ui::ViewPtr& view, ui::View& container);
// Posts the will-hide notification at once, then slides the view down by its
// height (0.3 s when animated, at once otherwise) and removes it.
void dismissAsKeyboard(const ui::ViewPtr& view, bool animated);
// The slides' end handlers: post the will-show notification; remove the view.
void presentAsKeyboardAnimationDidStop(ui::View& view);
void dismissAsKeyboardAnimationDidStop(ui::View& view);

}  // namespace UIViewKXCategory

namespace UIWindowKXCategory {

// findFirstResponderInView of the window.
ui::View* findFirstResponder(ui::Window& window);
// The view when it is the first responder; else the first result of the same
// search in its subviews in order; null when none.
ui::View* findFirstResponderInView(ui::View* view);

}  // namespace UIWindowKXCategory
