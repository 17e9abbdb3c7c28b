/*
 * Runs a stack of view controllers and the slides between them, keeping the navigation bar, the
 * toolbar and one clipping container view in step with the stack. Push, pop and setViewControllers
 * first finish a running transition, then change the stack and the bar's items, and then, when the
 * top changes, hand the old and new top to transition(). That swaps the views and leaves the
 * closing work in a Pending record, run at once without a slide, else by the slide's end or by
 * finishPending(), whichever comes first. layoutContainer() places the bars and the container from
 * the two hidden flags, so hiding a bar means setting its flag and laying out again.
 */
#include "ui/NavigationController.h"

#include <algorithm>
#include <cstdio>

#include "core/MainQueue.h"
#include "ui/Application.h"
#include "ui/NavigationBar.h"
#include "ui/Style.h"
#include "ui/TabBarController.h"
#include "ui/Toolbar.h"
#include "ui/Window.h"

namespace ui {

namespace {

// Seconds a bar takes to slide in or out when hidden or shown with animation.
constexpr double kBarDuration = 0.25;

// The navigation controller's view lays out its bar, toolbar and content.
class NavigationView : public View {
public:
    using View::View;
    // A plain pointer back to the controller, which clears it in its destructor, since the view
    // may outlive it; a layout after that does nothing.
    NavigationController* owner = nullptr;
    void layoutSubviews() override {
        if (owner) owner->layoutContainer();
    }
};

}  // namespace

NavigationControllerDelegate::~NavigationControllerDelegate() = default;

// The state of one transition, shared by the controller and the slide's completion. `finish` does
// the closing work, `views` are those whose animations must stop when it is cut short, and `done`
// makes the closing work run once, whichever side gets there first.
struct NavigationController::Pending {
    std::function<void()> finish;
    std::vector<ViewPtr> views;
    bool done = false;
};

// The root is put in place by hand, not pushed: transition() needs shared_from_this(), which does
// not work inside a constructor. Without a root the stack starts empty and top lookups give null.
NavigationController::NavigationController(ViewControllerPtr root) {
    bar_ = std::make_shared<NavigationBar>();
    toolbar_ = std::make_shared<Toolbar>();
    // Calls the virtual bool overload, so a tap goes through subclass overrides and the pop hook.
    // The action holds a plain `this`, hence the reset in the destructor.
    bar_->setBackAction([this] { popViewController(true); });
    if (root) {
        addChildViewController(root);
        stack_.push_back(root);
        bar_->setItems(stackItems());
    }
}

// A pending record that is not done means a slide is running with touches ignored. Marking it done
// and ending the ignoring here keeps the begin and end calls balanced; a completion that arrives
// later finds `done` set and does not end it a second time.
NavigationController::~NavigationController() {
    if (pending_ && !pending_->done) {
        pending_->done = true;
        Application::shared().endIgnoringInteractionEvents();
    }
    if (isViewLoaded()) {
        if (auto* nv = dynamic_cast<NavigationView*>(view())) nv->owner = nullptr;
    }
    bar_->setBackAction({});
}

NavigationBar& NavigationController::navigationBar() { return *bar_; }

Toolbar& NavigationController::toolbar() { return *toolbar_; }

std::vector<std::shared_ptr<NavigationItem>> NavigationController::stackItems() const {
    std::vector<std::shared_ptr<NavigationItem>> items;
    for (const auto& c : stack_) items.push_back(c->navigationItemPtr());
    return items;
}

// What this controller presents wins over what its top controller presents. It looks one level
// deep, and an empty stack gives null even when something is presented.
ViewController* NavigationController::visibleViewController() const {
    ViewController* top = topViewController();
    if (!top) return nullptr;
    if (ViewController* p = presentedViewController()) return p;
    if (ViewController* p = top->presentedViewController()) return p;
    return top;
}

// Turns false as soon as the closing work starts, not when it ends, because `done` is set first
// there. The callbacks made from it, such as didShow, already see an idle controller.
bool NavigationController::isTransitioning() const { return pending_ && !pending_->done; }

// ---------------------------------------------------------------- view

void NavigationController::loadView() {
    Rect frame;
    if (Window* w = Application::shared().keyWindow()) {
        frame = Rect(Point(), w->applicationFrame().size);
    } else {
        frame = Rect(0, 0, 320, 460);
    }
    auto v = std::make_shared<NavigationView>(frame);
    v->owner = this;
    v->setAutoresizingMask(FlexibleSize);
    v->setBackgroundColor(Color::white());
    v->setClipsToBounds(true);
    container_ = std::make_shared<View>();
    container_->setClipsToBounds(true);
    // Order matters: the bars are added after the container and so lie above it, which lets
    // content run underneath a translucent bar.
    v->addSubview(container_);
    v->addSubview(toolbar_);
    v->addSubview(bar_);
    setView(v);
    toolbar_->setHidden(toolbarHidden_);
    bar_->setHidden(barHidden_);
    // The present top goes in without a transition, which covers all pushes made before the view
    // was loaded: these changed the stack alone. Its frame is set by layoutContainer() below.
    if (ViewController* top = topViewController()) {
        View* tv = top->view();
        container_->addSubview(top->viewPtr());
        tv->setAutoresizingMask(FlexibleSize);
    }
    updateToolbarItems(false);
    layoutContainer();
}

// An opaque, visible bar takes its height from the content; a hidden or translucent one takes
// nothing. In a 320 x 460 view with a 44 point opaque bar and the toolbar hidden this gives (0,
// 44, 320, 416); a prompt makes the bar 74 points and the content 386. The height stops at 0 when
// the bars need more than there is.
Rect NavigationController::contentFrame() const {
    View* v = const_cast<NavigationController*>(this)->isViewLoaded()
                  ? const_cast<NavigationController*>(this)->view()
                  : nullptr;
    Rect b = v ? v->bounds() : Rect(0, 0, 320, 460);
    double barH = bar_->preferredHeight();
    double tbH = style::barHeight(v ? v->window() : nullptr);
    double top = barHidden_ || bar_->isTranslucent() ? 0 : barH;
    double bottom = toolbarHidden_ || toolbar_->isTranslucent() ? b.height() : b.height() - tbH;
    return Rect(0, top, b.width(), std::max(0.0, bottom - top));
}

// A hidden bar is placed just outside its edge (y = -barH above, y = the view's height below), so
// running this inside an animation slides it.
void NavigationController::layoutContainer() {
    if (!isViewLoaded()) return;
    Rect b = view()->bounds();
    double barH = bar_->preferredHeight();
    double tbH = style::barHeight(view()->window());
    bar_->setFrame(Rect(0, barHidden_ ? -barH : 0, b.width(), barH));
    toolbar_->setFrame(Rect(0, toolbarHidden_ ? b.height() : b.height() - tbH, b.width(), tbH));
    Rect content = contentFrame();
    container_->setFrame(content);
    // During a slide the top view's position belongs to the animation, and setting its frame would
    // disturb it; the closing work fits it to the container instead. The superview check passes
    // over a top whose view has not been put in the container.
    if (!isTransitioning()) {
        if (ViewController* top = topViewController()) {
            if (top->isViewLoaded() && top->view()->superview() == container_.get()) {
                top->view()->setFrame(container_->bounds());
            }
        }
    }
}

// Covered controllers are left out, so just the top one is offered for appearance changes.
std::vector<ViewController*> NavigationController::appearanceChildren() const {
    std::vector<ViewController*> out;
    if (ViewController* top = topViewController()) out.push_back(top);
    return out;
}

// ---------------------------------------------------------------- bars

void NavigationController::setNavigationBarHidden(bool hidden, bool animated) {
    ZB_ASSERT_MAIN_THREAD();
    if (hidden == barHidden_) return;
    // The flag goes first because layoutContainer() and contentFrame() read it. Before the view is
    // loaded the flag is enough, as loadView() applies it.
    barHidden_ = hidden;
    if (!isViewLoaded()) return;
    // A bar being shown must be visible before it slides in, while one being hidden stays visible
    // until its slide ends.
    if (!hidden) bar_->setHidden(false);
    // Acts only if the flag still has the value this call set. When a hide is followed by a show
    // within the 0.25 s, the hide's completion sees barHidden_ false and leaves the bar visible.
    auto done = [this, hidden](bool) {
        if (barHidden_ == hidden) bar_->setHidden(hidden);
    };
    if (animated && view()->window()) {
        View::animate(kBarDuration, [this] { layoutContainer(); }, weak_from_this(), done);
    } else {
        performWithoutAnimation([this] { layoutContainer(); });
        done(true);
    }
}

// Works as setNavigationBarHidden() does, with the toolbar moving between the bottom edge and its
// own height above it.
void NavigationController::setToolbarHidden(bool hidden, bool animated) {
    ZB_ASSERT_MAIN_THREAD();
    if (hidden == toolbarHidden_) return;
    toolbarHidden_ = hidden;
    if (!isViewLoaded()) return;
    if (!hidden) toolbar_->setHidden(false);
    auto done = [this, hidden](bool) {
        if (toolbarHidden_ == hidden) toolbar_->setHidden(hidden);
    };
    if (animated && view()->window()) {
        View::animate(kBarDuration, [this] { layoutContainer(); }, weak_from_this(), done);
    } else {
        performWithoutAnimation([this] { layoutContainer(); });
        done(true);
    }
}

// Reads the current top, so it must run after the stack has changed. An empty stack clears the
// toolbar.
void NavigationController::updateToolbarItems(bool animated) {
    ViewController* top = topViewController();
    toolbar_->setItems(top ? top->toolbarItems() : std::vector<BarButtonItemPtr>{}, animated);
}

// ---------------------------------------------------------------- rotation

bool NavigationController::shouldAutorotateToInterfaceOrientation(int orientation) {
    // The top screen decides about rotation; the base class answers for an empty stack. The two
    // methods below do the same.
    if (ViewController* top = topViewController()) return top->shouldAutorotateToInterfaceOrientation(orientation);
    return ViewController::shouldAutorotateToInterfaceOrientation(orientation);
}

bool NavigationController::shouldAutorotate() {
    if (ViewController* top = topViewController()) return top->shouldAutorotate();
    return ViewController::shouldAutorotate();
}

unsigned NavigationController::supportedInterfaceOrientations() {
    if (ViewController* top = topViewController()) return top->supportedInterfaceOrientations();
    return ViewController::supportedInterfaceOrientations();
}

void NavigationController::willRotateToInterfaceOrientation(int o, double d) { forwardRotation(0, o, d); }

// The three rotation callbacks share forwardRotation(), told apart by its first argument: 0
// before, 1 during, 2 after. This one also marks the view and the bar for layout, so that both are
// laid out for the new size.
void NavigationController::willAnimateRotationToInterfaceOrientation(int o, double d) {
    if (isViewLoaded()) view()->setNeedsLayout();
    bar_->setNeedsLayout();
    forwardRotation(1, o, d);
}

void NavigationController::didRotateFromInterfaceOrientation(int from) { forwardRotation(2, from, 0); }

// ---------------------------------------------------------------- push and pop

void NavigationController::finishPending() {
    if (!pending_ || pending_->done) return;
    // The local copy keeps the record alive while its callbacks run, since a didShow handler may
    // push again and replace pending_. `done` is checked once more after the animations are
    // removed, in case that already ran the slide's completion.
    auto p = pending_;
    for (auto& v : p->views) v->removeAllAnimations();
    if (!p->done && p->finish) p->finish();
    // What the finished transition held (popped controllers) is let go.
    p->finish = nullptr;
    p->views.clear();
}

void NavigationController::appearanceWillChange() { finishPending(); }

// Both steps depend on which controller is on top, so call this after stack_ is updated.
void NavigationController::stackChanged(bool animated) {
    updateToolbarItems(animated);
    if (TabBarController* tabs = tabBarController()) tabs->updateTabBarVisibility(animated);
}

void NavigationController::pushViewController(ViewControllerPtr controller, bool animated) {
    pushViewController(std::move(controller), animated ? NavigationTransition::Push : NavigationTransition::None,
                       kPushDuration);
}

void NavigationController::pushViewController(ViewControllerPtr controller, NavigationTransition kind,
                                              double duration) {
    ZB_ASSERT_MAIN_THREAD();
    if (!controller) return;
    // Refusal comes before finishPending(), so a bad push leaves a running slide alone. A
    // controller still sliding out from a pop has this one as parent but is no longer in the
    // stack: it passes, and finishPending() clears its parent before it is added again.
    if (std::find(stack_.begin(), stack_.end(), controller) != stack_.end() ||
        (controller->parentViewController() && controller->parentViewController() != this) ||
        controller->presentingViewController() || controller.get() == this) {
        std::fprintf(stderr, "ui: pushViewController: the controller is already in a stack or has a parent\n");
        return;
    }
    finishPending();
    ViewControllerPtr from = stack_.empty() ? nullptr : stack_.back();
    addChildViewController(controller);
    stack_.push_back(controller);
    bool animated = kind != NavigationTransition::None;
    bar_->pushNavigationItem(controller->navigationItemPtr(), animated);
    transition(from, controller, kind, duration, true, {});
}

namespace {
NavigationController::PopHook& popHook() {
    // Built on first use, so a hook can be set even while other statics are being initialised.
    static NavigationController::PopHook hook;
    return hook;
}
}  // namespace

void NavigationController::setPopHook(PopHook hook) { popHook() = std::move(hook); }

ViewControllerPtr NavigationController::popViewController(bool animated) {
    // The hook is copied so that it can replace or remove itself while it runs. It must pop
    // through the overload that takes a transition: calling this one would ask the hook again. If
    // it answers false, whatever it put in `popped` is dropped.
    if (PopHook hook = popHook()) {
        ViewControllerPtr popped;
        if (hook(*this, animated, popped)) return popped;
    }
    return popViewController(animated ? NavigationTransition::Push : NavigationTransition::None, kPushDuration);
}

ViewControllerPtr NavigationController::popViewController(NavigationTransition kind, double duration) {
    ZB_ASSERT_MAIN_THREAD();
    finishPending();
    // The last controller stays, so `to` below exists.
    if (stack_.size() < 2) return nullptr;
    ViewControllerPtr from = stack_.back();
    stack_.pop_back();
    ViewControllerPtr to = stack_.back();
    bar_->setItems(stackItems(), kind != NavigationTransition::None);
    transition(from, to, kind, duration, false, {from});
    return from;
}

std::vector<ViewControllerPtr> NavigationController::popToRootViewController(bool animated) {
    if (stack_.empty()) return {};
    return popToViewController(stack_.front().get(), animated);
}

std::vector<ViewControllerPtr> NavigationController::popToViewController(ViewController* controller, bool animated) {
    ZB_ASSERT_MAIN_THREAD();
    finishPending();
    // With a stack A B C D, popping to B answers C, D and slides from D to B; C just leaves. A
    // controller that is not in the stack, or is already on top, gives an empty answer and no
    // change.
    auto it = std::find_if(stack_.begin(), stack_.end(), [&](const auto& c) { return c.get() == controller; });
    if (it == stack_.end() || it + 1 == stack_.end()) return {};
    std::vector<ViewControllerPtr> popped(it + 1, stack_.end());
    ViewControllerPtr from = stack_.back();
    stack_.erase(it + 1, stack_.end());
    ViewControllerPtr to = stack_.back();
    bar_->setItems(stackItems(), animated);
    transition(from, to, animated ? NavigationTransition::Push : NavigationTransition::None, kPushDuration, false,
               popped);
    return popped;
}

void NavigationController::setViewControllers(std::vector<ViewControllerPtr> controllers, bool animated) {
    ZB_ASSERT_MAIN_THREAD();
    finishPending();
    std::vector<ViewControllerPtr> list;
    for (auto& c : controllers) {
        // Silently drops nulls, this controller itself, repeats (the first one counts) and
        // controllers with another parent.
        if (!c || c.get() == this || std::find(list.begin(), list.end(), c) != list.end()) continue;
        if (c->parentViewController() && c->parentViewController() != this) continue;
        list.push_back(c);
    }
    ViewControllerPtr oldTop = stack_.empty() ? nullptr : stack_.back();
    // Must be worked out before stack_ is replaced, as must wasInStack below. From A B C to A D, B
    // and C are removed and D, being new, comes in as a push; from A B C to A B, B was there
    // before, so the change runs as a pop.
    std::vector<ViewControllerPtr> removed;
    for (auto& c : stack_) {
        if (std::find(list.begin(), list.end(), c) == list.end()) removed.push_back(c);
    }
    for (auto& c : list) {
        if (c->parentViewController() != this) addChildViewController(c);
    }
    bool wasInStack = false;
    ViewControllerPtr newTop = list.empty() ? nullptr : list.back();
    if (newTop) wasInStack = std::find(stack_.begin(), stack_.end(), newTop) != stack_.end();
    stack_ = list;
    bar_->setItems(stackItems(), animated);
    if (newTop != oldTop && newTop) {
        transition(oldTop, newTop, animated ? NavigationTransition::Push : NavigationTransition::None,
                   kPushDuration, !wasInStack, removed);
        return;
    }
    // The top stays: the others leave at once.
    for (auto& c : removed) {
        if (c->isViewLoaded() && container_ && c->view()->superview() == container_.get()) {
            c->view()->removeFromSuperview();
        }
        c->removeFromParentViewController();
    }
    // An emptied stack has no new screen to run a transition for, so the old top's disappearance
    // is begun and ended here.
    if (!newTop && oldTop && oldTop->isViewLoaded()) {
        bool visible = isViewAppearing();
        if (visible) oldTop->beginAppearanceTransition(false, false);
        oldTop->view()->removeFromSuperview();
        if (visible) oldTop->endAppearanceTransition();
    }
    stackChanged(animated);
}

// Expects stack_ and the bar to be updated already. `push` sets the direction and the layering,
// and `removed` lists the controllers that lose their parent at the end.
void NavigationController::transition(ViewControllerPtr from, ViewControllerPtr to, NavigationTransition kind,
                                      double duration, bool push, std::vector<ViewControllerPtr> removed) {
    auto self = std::static_pointer_cast<NavigationController>(shared_from_this());
    bool animated = kind != NavigationTransition::None;
    if (!isViewLoaded()) {
        // Nothing on screen yet: the stack alone changes.
        for (auto& c : removed) c->removeFromParentViewController();
        stackChanged(false);
        return;
    }
    bool visible = isViewAppearing();
    if (auto d = delegate_.lock()) d->willShowViewController(*this, *to, animated);

    View* box = container_.get();
    ViewPtr toView = to->viewPtr();
    toView->setAutoresizingMask(FlexibleSize);
    Rect full = box->bounds();
    // An earlier transition may have left this view shifted, so it starts again from a plain state
    // that fills the container.
    performWithoutAnimation([&] {
        toView->setTransform(AffineTransform());
        toView->setAlpha(1);
        toView->setFrame(full);
    });
    ViewPtr fromView = from && from->isViewLoaded() ? from->viewPtr() : nullptr;
    // An old view that is not in the container cannot slide; the new one then simply appears.
    if (fromView && fromView->superview() != box) fromView = nullptr;
    if (push || !fromView) {
        box->addSubview(toView);
    } else {
        box->insertSubviewBelow(toView, fromView.get());
    }
    if (visible) {
        to->beginAppearanceTransition(true, animated);
        if (from && from != to) from->beginAppearanceTransition(false, animated);
    }
    // The slide's end ends these changes only: one begun meanwhile (this
    // controller going away while the slide runs) ends with its own.
    const unsigned toChange = to->appearanceChange();
    const unsigned fromChange = from ? from->appearanceChange() : 0;
    stackChanged(animated);

    auto pending = std::make_shared<Pending>();
    pending_ = pending;
    // True when there really is a slide to run: one was asked for, the controller is on screen and
    // there is an old view to move. Otherwise the closing work runs at once, further down.
    bool ignoring = animated && visible && fromView && view()->window();
    std::weak_ptr<NavigationController> weak = self;
    // The closure lives in `pending`: it refers to it by a plain pointer.
    Pending* raw = pending.get();
    pending->finish = [weak, raw, from, to, fromView, toView, removed, visible, animated, ignoring, toChange,
                       fromChange] {
        if (raw->done) return;
        // Set before anything else, so that a callback below that starts another push or pop does
        // not run this a second time. Touches come back even if the controller is gone.
        raw->done = true;
        auto nav = weak.lock();
        if (ignoring) Application::shared().endIgnoringInteractionEvents();
        if (!nav) return;
        if (fromView && fromView != toView && from.get() != nav->topViewController()) {
            fromView->removeFromSuperview();
        }
        // Undoes a fade or transform so the view can be shown again. Its shifted centre may stay,
        // as the next transition to it sets its frame.
        if (fromView) {
            performWithoutAnimation([&] {
                fromView->setTransform(AffineTransform());
                fromView->setAlpha(1);
            });
        }
        if (nav->isViewLoaded() && nav->container_ && toView->superview() == nav->container_.get()) {
            performWithoutAnimation([&] { toView->setFrame(nav->container_->bounds()); });
        }
        for (auto& c : removed) {
            if (c->isViewLoaded() && c->view()->superview() == nav->container_.get() &&
                c.get() != nav->topViewController()) {
                c->view()->removeFromSuperview();
            }
        }
        if (visible) {
            if (from && from != to) from->endAppearanceTransition(fromChange);
            to->endAppearanceTransition(toChange);
        }
        // Parents are cleared after the disappearance callbacks, which can therefore still reach
        // this controller. The checks pass over a controller that such a callback has put back in
        // the stack or moved elsewhere.
        for (auto& c : removed) {
            if (c->parentViewController() == nav.get() &&
                std::find(nav->stack_.begin(), nav->stack_.end(), c) == nav->stack_.end()) {
                c->removeFromParentViewController();
            }
        }
        if (auto d = nav->delegate_.lock()) d->didShowViewController(*nav, *to, animated);
    };

    if (!ignoring) {
        pending->finish();
        // The closure holds the popped controllers; dropping it lets them go, though pending_
        // keeps the record.
        pending->finish = nullptr;
        return;
    }
    pending->views = {toView, fromView};
    Application::shared().beginIgnoringInteractionEvents();
    // Points are view centres in the container. At 320 wide the middle is x = 160: a push brings
    // the new view from 480 to 160 and moves the old one to 64, 30% of the width, and a pop takes
    // the old view to 480 while the new one comes from 64.
    double w = full.width(), h = full.height();
    Point mid(full.midX(), full.midY());
    // Where the new view starts and where the old one goes.
    Point toStart = mid, fromEnd = mid;
    bool fade = false;
    switch (kind) {
        case NavigationTransition::Push:
            toStart = Point(mid.x + (push ? w : -w * 0.3), mid.y);
            fromEnd = Point(mid.x + (push ? -w * 0.3 : w), mid.y);
            break;
        case NavigationTransition::FromLeft:
            toStart = Point(mid.x - w, mid.y);
            fromEnd = Point(mid.x + w, mid.y);
            break;
        case NavigationTransition::FromRight:
            toStart = Point(mid.x + w, mid.y);
            fromEnd = Point(mid.x - w, mid.y);
            break;
        case NavigationTransition::Up:
            // The moving view has to be in front: the new one when it rises, the old one when it
            // falls. The other stays still, and a pop would otherwise have the new view below.
            box->bringSubviewToFront(toView.get());
            toStart = Point(mid.x, mid.y + h);
            break;
        case NavigationTransition::Down:
            box->bringSubviewToFront(fromView.get());
            fromEnd = Point(mid.x, mid.y + h);
            break;
        case NavigationTransition::Fade:
        default:
            fade = true;
            break;
    }
    if (!push && kind == NavigationTransition::Push) {
        // Popping: the old screen slides off to the right above the new one.
        box->bringSubviewToFront(fromView.get());
    }
    // The start is set without animation, so that the block below animates from there to the
    // middle.
    performWithoutAnimation([&] {
        toView->setCenter(toStart);
        if (fade) toView->setAlpha(0);
    });
    View::animate(duration, [&] {
        toView->setCenter(mid);
        fromView->setCenter(fromEnd);
        if (fade) toView->setAlpha(1);
    }, weak_from_this(), [pending](bool) {
        if (!pending->done && pending->finish) pending->finish();
        pending->finish = nullptr;
        pending->views.clear();
    });
}

}  // namespace ui
