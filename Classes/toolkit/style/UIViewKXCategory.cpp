/*
 * Reads and changes view frames, sums positions along the chain of superviews, searches the view
 * tree, and slides a view in and out in the manner of a keyboard. Most of it builds on the small
 * edge accessors, which rewrite the frame or centre as a whole. Showing a sliding view posts its
 * notice after the slide, while dismissing posts before it; both describe the movement with the
 * same user info, its ends exchanged. The window part looks for the first responder, starting from
 * the window as the root view.
 */
#include "toolkit/style/UIViewKXCategory.h"

#include <cmath>

#include "core/Notifications.h"
#include "core/Value.h"
#include "toolkit/style/KXGlobal.h"
#include "ui/ViewController.h"
#include "ui/Window.h"

using ui::View;

namespace UIViewKXCategory {

namespace {

double viewRound(double v) { return gfx::roundHalfAway(v); }

core::Value pointValue(double x, double y) { return core::Value(std::vector<core::Value>{x, y}); }

// The user info of the keyboard notices for a view sliding between the
// screen's bottom edge (`fromBelow`) and its place above it.
core::Value keyboardUserInfo(const View& view, bool showing) {
    const gfx::Rect screen = KXOrientedScreenBounds();
    const double w = view.width(), h = view.height();
    const double x = std::floor(screen.width() / 2 - w / 2);
    // Centres of the view when it is just off the screen and when it rests on the bottom edge.
    // With a screen height of 480 and a view height of 216 these are 588 and 372.
    const double below = screen.height() + std::floor(h / 2);
    const double above = screen.height() - std::floor(h / 2);
    core::Value info = core::Value::dict();
    // The bounds start at (0, 0) and take the screen's width, whatever the view's own width is;
    // only the height comes from the view.
    info.set(kKeyboardBoundsUserInfoKey, core::Value(std::vector<core::Value>{0.0, 0.0, viewRound(screen.width()), viewRound(h)}));
    info.set(kKeyboardCenterBeginUserInfoKey, pointValue(x, showing ? below : above));
    info.set(kKeyboardCenterEndUserInfoKey, pointValue(x, showing ? above : below));
    return info;
}

}  // namespace

// ---------------------------------------------------------------------- accessors

namespace {

// Sets the view's frame to its current frame as `change` alters it.
template <class Change>
void changeFrame(View& view, Change change) {
    // The change works on a copy, and the view sees one setFrame with the parts that were not
    // touched carried over.
    gfx::Rect f = view.frame();
    change(f);
    view.setFrame(f);
}

}  // namespace

double left(const View& view) { return view.frame().x(); }
void setLeft(View& view, double x) { changeFrame(view, [&](gfx::Rect& f) { f.origin.x = x; }); }
double top(const View& view) { return view.frame().y(); }
void setTop(View& view, double y) { changeFrame(view, [&](gfx::Rect& f) { f.origin.y = y; }); }
double right(const View& view) { return view.frame().x() + view.frame().width(); }
// The width is read from the frame as it is now, so when both change, set the width first: a later
// setWidth keeps the origin and moves the right edge.
void setRight(View& view, double r) { changeFrame(view, [&](gfx::Rect& f) { f.origin.x = r - f.width(); }); }
double bottom(const View& view) { return view.frame().y() + view.frame().height(); }
void setBottom(View& view, double b) { changeFrame(view, [&](gfx::Rect& f) { f.origin.y = b - f.height(); }); }
double centerX(const View& view) { return view.center().x; }
void setCenterX(View& view, double x) { view.setCenter(gfx::Point(x, view.center().y)); }
double centerY(const View& view) { return view.center().y; }
void setCenterY(View& view, double y) { view.setCenter(gfx::Point(view.center().x, y)); }
double width(const View& view) { return view.frame().width(); }
void setWidth(View& view, double w) { changeFrame(view, [&](gfx::Rect& f) { f.size.width = w; }); }
double height(const View& view) { return view.frame().height(); }
void setHeight(View& view, double h) { changeFrame(view, [&](gfx::Rect& f) { f.size.height = h; }); }
gfx::Point origin(const View& view) { return view.frame().origin; }
void setOrigin(View& view, gfx::Point p) { changeFrame(view, [&](gfx::Rect& f) { f.origin = p; }); }
gfx::Size size(const View& view) { return view.frame().size; }
void setSize(View& view, gfx::Size s) { changeFrame(view, [&](gfx::Rect& f) { f.size = s; }); }

// ------------------------------------------------------------ positions on screen

double screenX(const View& view) {
    double x = 0;
    for (const View* v = &view; v; v = v->superview()) x += left(*v);
    return x;
}

double screenY(const View& view) {
    double y = 0;
    for (const View* v = &view; v; v = v->superview()) y += top(*v);
    return y;
}

double screenViewX(const View& view) {
    double x = 0;
    // The view's own bounds origin is subtracted too, not just those of its ancestors. A view at
    // left 50 in a scroll view at left 10 scrolled by 30 gives 50 + 10 − 30 = 30.
    for (const View* v = &view; v; v = v->superview()) x += left(*v) - v->bounds().x();
    return x;
}

double screenViewY(const View& view) {
    double y = 0;
    for (const View* v = &view; v; v = v->superview()) y += top(*v) - v->bounds().y();
    return y;
}

gfx::Rect screenFrame(const View& view) {
    return gfx::Rect(viewRound(screenViewX(view)), viewRound(screenViewY(view)), viewRound(width(view)), viewRound(height(view)));
}

gfx::Point offsetFromView(const View& view, const View* ancestor) {
    double x = 0, y = 0;
    // With a null ancestor the walk runs to the root, and the result equals (screenX, screenY).
    for (const View* v = &view; v && v != ancestor; v = v->superview()) {
        x += left(*v);
        y += top(*v);
    }
    return gfx::Point(x, y);
}

double orientationWidth(const View& view) {
    int o = KXCurrentInterfaceOrientation();
    return (o == 3 || o == 4) ? height(view) : width(view);
}

double orientationHeight(const View& view) {
    int o = KXCurrentInterfaceOrientation();
    return (o == 3 || o == 4) ? width(view) : height(view);
}

// ----------------------------------------------------------------------- the tree

void removeAllSubviews(View& view) {
    while (!view.subviews().empty()) {
        // Holds a reference across the removal, since the entry in the list being changed may be
        // the last one keeping the subview alive.
        ui::ViewPtr last = view.subviews().back();
        last->removeFromSuperview();
    }
}

ui::ViewController* viewController(const View& view) {
    for (const View* v = view.superview(); v; v = v->superview()) {
        // An owner that is not a ui::ViewController fails the cast, and the climb goes on past it.
        if (auto* controller = dynamic_cast<ui::ViewController*>(v->owningController())) return controller;
    }
    return nullptr;
}

// ----------------------------------------------------------------------- keyboard

gfx::Rect frameWithKeyboardSubtracted(const View& view, double extraHeight) {
    gfx::Rect frame = view.frame();
    if (KXIsKeyboardVisible()) {
        const double screenHeight = KXOrientedScreenBounds().height();
        // How far the view's bottom edge reaches below the keyboard's top edge. For top 100,
        // height 300, screen 480, keyboard 216 and no extra, that is 400 − 264 = 136, so the
        // height becomes 164. A view that ends above the keyboard gives 0 or less and keeps its
        // frame.
        const double overlap = screenY(view) + frame.height() - (screenHeight - (extraHeight + KXCurrentKeyboardHeight()));
        if (overlap > 0) frame.size.height -= overlap;
    }
    return frame;
}

void presentAsKeyboardInView(const ui::ViewPtr& view, View& container) {
    if (!view) return;
    // Placed before it is added, so it enters the container already below the edge and does not
    // appear at its old position first.
    setTop(*view, container.height());
    container.addSubview(view);
    View* v = view.get();
    View::animate(
        0.3, [&] { setTop(*view, top(*view) - height(*view)); }, view,
        [v](bool) { presentAsKeyboardAnimationDidStop(*v); });
}

void dismissAsKeyboard(const ui::ViewPtr& view, bool animated) {
    if (!view) return;
    ui::ViewPtr keep = view;  // removing it may drop the superview's reference
    // Posted while the view is still in its superview, so observers can act before the slide and
    // the removal.
    core::NotificationCenter::shared().post(kKeyboardWillHideNotification, keep.get(),
                                            keyboardUserInfo(*keep, false));
    if (animated) {
        View* v = keep.get();
        View::animate(
            0.3, [&] { setTop(*keep, top(*keep) + height(*keep)); }, keep,
            [v](bool) { dismissAsKeyboardAnimationDidStop(*v); });
    } else {
        // Takes the same last step as the animated branch, calling the end handler directly, so
        // removal happens in one place.
        setTop(*keep, top(*keep) + height(*keep));
        dismissAsKeyboardAnimationDidStop(*keep);
    }
}

void presentAsKeyboardAnimationDidStop(View& view) {
    // The user info is worked out from the screen and the view's size, not its position, so it
    // still describes the whole slide although the view has already arrived.
    core::NotificationCenter::shared().post(kKeyboardWillShowNotification, &view, keyboardUserInfo(view, true));
}

void dismissAsKeyboardAnimationDidStop(View& view) {
    // The superview may own the last reference; this one keeps the view alive until
    // removeFromSuperview has returned.
    ui::ViewPtr keep = view.sharedPtr();
    view.removeFromSuperview();
}

}  // namespace UIViewKXCategory

namespace UIWindowKXCategory {

View* findFirstResponder(ui::Window& window) { return findFirstResponderInView(&window); }

View* findFirstResponderInView(View* view) {
    if (!view) return nullptr;
    // The view is tested before its subviews, and the first hit ends the search at all levels of
    // the recursion, so later siblings are not visited.
    if (view->isFirstResponder()) return view;
    for (const ui::ViewPtr& child : view->subviews()) {
        if (View* found = findFirstResponderInView(child.get())) return found;
    }
    return nullptr;
}

}  // namespace UIWindowKXCategory
