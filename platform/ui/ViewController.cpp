/*
 * Runs a controller's life: its view is built on first use, appearance changes go down through
 * child controllers, and other controllers are presented over it and dismissed again. Each
 * appearance change has a begin and an end, and a counter tells a late end from the current one.
 * Presenting records the link between the two controllers, puts a host view in the window, begins
 * both appearance changes and ends them when the slide or fade is done; dismissing runs the same
 * path backwards. The last part ties a root controller to a window through a record that also
 * answers rotation and status bar changes.
 */
#include "ui/ViewController.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/Localization.h"
#include "core/MainQueue.h"
#include "core/Notifications.h"
#include "ui/Application.h"
#include "ui/BarButtonItem.h"
#include "ui/ControlsInternal.h"
#include "ui/Device.h"
#include "ui/NavigationBar.h"
#include "ui/NavigationController.h"
#include "ui/Overlay.h"
#include "ui/Style.h"
#include "ui/TabBar.h"
#include "ui/TabBarController.h"
#include "ui/ViewInternal.h"
#include "ui/Window.h"

namespace ui {

namespace {

constexpr double kPresentDuration = 0.35;

void note(const char* what) { std::fprintf(stderr, "ui: %s\n", what); }

// Without a window the device itself decides, so a controller can be asked about rotation before
// its view is shown.
bool isTabletWindow(const Window* w) {
    return w ? w->deviceKind() == DeviceKind::Tablet : Device::isTablet();
}

// The view that holds a presented controller's view in the window: plain for
// full screen and current context, a dimmed backdrop with a centred panel for
// page and form sheets.
// Holds a presented controller's view in the window; the screens below it
// are covered and take no keyboard focus.
class PresentationHost : public View, public ModalLayer {
public:
    using View::View;
};

}  // namespace

// ---------------------------------------------------------------- life

ViewController::ViewController() {
    // The observer holds a bare pointer to this object, so the destructor has to remove it. A
    // warning posted off the main thread is dropped, because the handler may take views down.
    memoryWarning_ = core::NotificationCenter::shared().addObserver(
        kApplicationDidReceiveMemoryWarningNotification, nullptr, [this](const core::Notification&) {
            if (core::MainQueue::isMainThread()) didReceiveMemoryWarning();
        });
}

namespace {
// A static inside a function is built on first use, so the hook can be set or read during static
// initialisation of other code.
ViewController::DestructionHook& destructionHook() {
    static ViewController::DestructionHook hook;
    return hook;
}
}  // namespace

// There is one hook for the whole process: a new one replaces the last, and an empty function
// turns it off.
void ViewController::setDestructionHook(DestructionHook hook) { destructionHook() = std::move(hook); }

// The hook runs first, while children and view are still in place, but the derived parts of the
// object are already destroyed by then. Children and view can outlive the controller through other
// owners, so their back pointers are cleared, each only if it still points here.
ViewController::~ViewController() {
    if (const auto& hook = destructionHook()) hook(this);
    memoryWarning_.remove();
    for (auto& c : children_) {
        if (c->parent_ == this) c->parent_ = nullptr;
    }
    if (view_ && view_->owningController() == this) view_->setOwningController(nullptr);
    if (presentationHost_) presentationHost_->removeFromSuperview();
}

View* ViewController::view() { return viewPtr().get(); }

// Loads the view on first use. While loadView() runs, the flag makes a nested view() call return
// null instead of starting a second load, so an override must build its view and hand it to
// setView() before asking for it.
ViewPtr ViewController::viewPtr() {
    ZB_ASSERT_MAIN_THREAD();
    if (!view_ && !loadingView_) {
        loadingView_ = true;
        loadView();
        // An override that set no view gets the plain default one; the qualified call goes past
        // the override.
        if (!view_) ViewController::loadView();
        loadingView_ = false;
        // Runs with the view set and the flag cleared, so view() works normally inside it.
        viewDidLoad();
    }
    return view_;
}

void ViewController::setView(ViewPtr view) {
    ZB_ASSERT_MAIN_THREAD();
    if (view == view_) return;
    // The old view may already belong to another controller, and then its owner is left alone.
    if (view_ && view_->owningController() == this) view_->setOwningController(nullptr);
    view_ = std::move(view);
    if (view_) view_->setOwningController(this);
}

void ViewController::loadView() {
    Rect frame;
    if (Window* w = Application::shared().keyWindow()) {
        // Only the size is taken and the origin stays at zero, since the place in the window is
        // given later by whoever inserts the view.
        frame = Rect(Point(), w->applicationFrame().size);
    } else {
        Size s = Device::screenSize();
        frame = Rect(0, 0, s.width, std::max(0.0, s.height - StatusBar::kHeight));
    }
    auto v = std::make_shared<View>(frame);
    v->setBackgroundColor(Color::white());
    v->setAutoresizingMask(FlexibleSize);
    setView(v);
}

// Drops the view so that the next viewPtr() builds a new one. The state is set straight to
// Disappeared with no will or did calls, so this is meant for a view that is not on show.
void ViewController::releaseView() {
    if (!view_) return;
    // Held until viewDidUnload() has returned, since setView(nullptr) may drop the last other
    // reference.
    ViewPtr keep = view_;
    keep->removeFromSuperview();
    setView(nullptr);
    appearance_ = AppearanceState::Disappeared;
    viewDidUnload();
}

void ViewController::didReceiveMemoryWarning() {
    // A view in a window, or one whose controller counts as appearing, is kept; others can be
    // rebuilt on demand.
    if (view_ && !view_->window() && !isViewAppearing()) releaseView();
}

// ---------------------------------------------------------------- appearance

std::vector<ViewController*> ViewController::appearanceChildren() const {
    std::vector<ViewController*> out;
    if (!view_) return out;
    // Reads the field rather than calling view(), so that asking who is visible does not load a
    // child's view. A child whose view sits outside this view's tree gets no appearance or
    // rotation calls through here.
    for (const auto& c : children_) {
        if (c->view_ && c->view_->isDescendantOf(view_.get())) out.push_back(c.get());
    }
    return out;
}

void ViewController::beginAppearanceTransition(bool appearing, bool animated) {
    changeAppearance(appearing, animated, false);
}

// Starts a change in one direction and passes it to the visible children. withParent marks a
// change that came from above, which endAppearanceTransition() uses to decide which children end
// together with this one.
void ViewController::changeAppearance(bool appearing, bool animated, bool withParent) {
    ZB_ASSERT_MAIN_THREAD();
    // Keeps the object alive if a callback drops its last owner. Unlike shared_from_this(), this
    // gives null rather than throwing when no shared_ptr owns the object.
    ViewControllerPtr keep = weak_from_this().lock();
    const AppearanceState opposite = appearing ? AppearanceState::Disappearing : AppearanceState::Appearing;
    // A repeated call in the same direction does nothing, so will and did calls stay paired.
    if (appearing ? isViewAppearing() : !isViewAppearing()) return;
    // The opposite change cut short ends here, before this one begins: the
    // calls keep their order (will, did, will, did).
    if (appearance_ == opposite) endAppearanceTransition();
    appearanceWillChange();
    if (appearing) {
        // Loads the view before the state changes, so viewDidLoad() comes ahead of
        // viewWillAppear().
        view();
        appearance_ = AppearanceState::Appearing;
    } else {
        appearance_ = AppearanceState::Disappearing;
    }
    // Stamps this change. If a slide in began as change 5 and a dismissal halfway makes it 6, the
    // slide's late end passes 5 and is ignored, and the dismissal's end passes 6 and counts.
    ++appearanceChange_;
    appearanceAnimated_ = animated;
    appearanceWithParent_ = withParent;
    if (appearing) {
        viewWillAppear(animated);
    } else {
        viewWillDisappear(animated);
    }
    // The children are looked up after the callback above, so one added in viewWillAppear() is
    // included.
    for (ViewController* c : appearanceChildren()) c->changeAppearance(appearing, animated, true);
}

// For ends that arrive later, such as from an animation: it does nothing if another change has
// begun since the number was taken.
void ViewController::endAppearanceTransition(unsigned change) {
    if (change == appearanceChange_) endAppearanceTransition();
}

// Ends whichever change is running and does nothing when none is. The state moves on before the
// did call, so a callback that starts a new change starts from a settled state.
void ViewController::endAppearanceTransition() {
    ZB_ASSERT_MAIN_THREAD();
    ViewControllerPtr keep = weak_from_this().lock();
    bool animated = appearanceAnimated_;
    if (appearance_ == AppearanceState::Appearing) {
        appearance_ = AppearanceState::Appeared;
        viewDidAppear(animated);
    } else if (appearance_ == AppearanceState::Disappearing) {
        appearance_ = AppearanceState::Disappeared;
        viewDidDisappear(animated);
    } else {
        return;
    }
    // The children whose change began with this one end with it (whether or
    // not they are shown now); a child whose own change began since (a push
    // inside a container still fading in) ends when that change does.
    auto kids = children_;
    // Goes over a copy that also owns the children, because their callbacks may add or remove
    // some.
    for (auto& c : kids) {
        if (c->appearanceWithParent_ &&
            (c->appearance_ == AppearanceState::Appearing || c->appearance_ == AppearanceState::Disappearing)) {
            c->endAppearanceTransition();
        }
    }
}

// ---------------------------------------------------------------- title and items

void ViewController::setTitle(std::string title) {
    title_ = std::move(title);
    // Both items are made here if they do not exist yet, so a title set early is not lost.
    navigationItem().setTitle(title_);
    tabBarItem().setTitle(title_);
}

NavigationItem& ViewController::navigationItem() { return *navigationItemPtr(); }

std::shared_ptr<NavigationItem> ViewController::navigationItemPtr() {
    if (!navigationItem_) navigationItem_ = std::make_shared<NavigationItem>(title_);
    return navigationItem_;
}

TabBarItem& ViewController::tabBarItem() { return *tabBarItemPtr(); }

std::shared_ptr<TabBarItem> ViewController::tabBarItemPtr() {
    if (!tabBarItem_) tabBarItem_ = std::make_shared<TabBarItem>(title_);
    return tabBarItem_;
}

void ViewController::setTabBarItem(std::shared_ptr<TabBarItem> item) {
    tabBarItem_ = std::move(item);
    if (auto* tabs = tabBarController()) {
        // A copy of the list, so that the tab bar controller is not given a reference into its own
        // storage while it replaces it.
        auto list = tabs->viewControllers();
        tabs->setViewControllers(list);
    }
}

void ViewController::setToolbarItems(std::vector<std::shared_ptr<BarButtonItem>> items, bool animated) {
    toolbarItems_ = std::move(items);
    if (NavigationController* nav = navigationController()) {
        // A controller lower in the stack only stores its items; the toolbar belongs to the top
        // one.
        if (nav->topViewController() == this) nav->updateToolbarItems(animated);
    }
}

void ViewController::setEditing(bool editing, bool) {
    editing_ = editing;
    // The button exists only once editButtonItem() has been asked for; until then just the flag
    // changes.
    if (editItem_) {
        editItem_->setTitle(editing ? core::toolkitText("Done") : std::string());
        editItem_->setStyle(editing ? BarButtonItemStyle::Done : BarButtonItemStyle::Bordered);
    }
}

std::shared_ptr<BarButtonItem> ViewController::editButtonItem() {
    if (!editItem_) {
        // The controller owns the item and the item owns this handler, so a strong pointer here
        // would keep both alive for ever.
        std::weak_ptr<ViewController> weak = weak_from_this();
        editItem_ = BarButtonItem::withSystemItem(BarButtonSystemItem::Edit, [weak](BarButtonItem&) {
            if (auto c = weak.lock()) c->setEditing(!c->isEditing(), true);
        });
        // Editing may have begun before the button was made, so it has to catch up with the flag.
        if (editing_) {
            editItem_->setTitle(core::toolkitText("Done"));
            editItem_->setStyle(BarButtonItemStyle::Done);
        }
    }
    return editItem_;
}

// ---------------------------------------------------------------- family

void ViewController::addChildViewController(Ptr child) {
    ZB_ASSERT_MAIN_THREAD();
    if (!child || child.get() == this) return;
    if (child->parentViewController() == this) return;
    if (ViewController* old = child->parentViewController()) {
        (void)old;
        child->removeFromParentViewController();
    }
    child->willMoveToParentViewController(this);
    children_.push_back(child);
    child->parent_ = this;
    child->didMoveToParentViewController(this);
}

void ViewController::removeFromParentViewController() {
    ZB_ASSERT_MAIN_THREAD();
    ViewController* parent = parent_;
    if (!parent) return;
    // The parent's list may hold the last reference, and the erase below would then destroy this
    // object before its did call.
    Ptr keep = weak_from_this().lock();
    willMoveToParentViewController(nullptr);
    auto& list = parent->children_;
    list.erase(std::remove_if(list.begin(), list.end(), [&](const Ptr& c) { return c.get() == this; }), list.end());
    parent_ = nullptr;
    didMoveToParentViewController(nullptr);
}

NavigationController* ViewController::navigationController() const {
    // The search starts at the parent, so a navigation controller asked for its own finds an outer
    // one or null, not itself.
    for (ViewController* p = parent_; p; p = p->parent_) {
        if (auto* nav = dynamic_cast<NavigationController*>(p)) return nav;
    }
    return nullptr;
}

TabBarController* ViewController::tabBarController() const {
    for (ViewController* p = parent_; p; p = p->parent_) {
        if (auto* tabs = dynamic_cast<TabBarController*>(p)) return tabs;
    }
    return nullptr;
}

// ---------------------------------------------------------------- rotation

bool ViewController::shouldAutorotateToInterfaceOrientation(int orientation) {
    if (isTabletWindow(view_ ? view_->window() : nullptr)) return true;
    // Away from tablets, only orientation 1 is accepted unless a subclass overrides this.
    return orientation == 1;
}

unsigned ViewController::supportedInterfaceOrientations() {
    return isTabletWindow(view_ ? view_->window() : nullptr) ? kOrientationMaskAll : kOrientationMaskAllButUpsideDown;
}

// All three questions must agree. Orientation 3 tests mask bit 1 << 3 = 8; even with that bit set,
// the default answer away from tablets is no, because the last check accepts only 1. The range
// test comes first so that the shift stays within the mask's bits.
bool ViewController::canRotateTo(int orientation) {
    if (orientation < 1 || orientation > 4) return false;
    return shouldAutorotate() && (supportedInterfaceOrientations() & (1u << orientation)) != 0 &&
           shouldAutorotateToInterfaceOrientation(orientation);
}

// Asks the controller's own window, then the key window, and falls back to 1 when there is
// neither.
int ViewController::interfaceOrientation() const {
    if (view_ && view_->window()) return view_->window()->orientation();
    if (Window* w = Application::shared().keyWindow()) return w->orientation();
    return 1;
}

// Kind 0 is before the turn, 1 is within it, and other values are after it. For the last,
// orientation is the one turned away from, not the new one.
void ViewController::forwardRotation(int kind, int orientation, double duration) {
    for (ViewController* c : appearanceChildren()) {
        switch (kind) {
            case 0: c->willRotateToInterfaceOrientation(orientation, duration); break;
            case 1: c->willAnimateRotationToInterfaceOrientation(orientation, duration); break;
            default: c->didRotateFromInterfaceOrientation(orientation); break;
        }
    }
}

// ---------------------------------------------------------------- responder

Responder* ViewController::nextResponder() const {
    if (view_ && view_->superview()) return view_->superview();
    if (parent_) return parent_;
    if (auto p = presenting_.lock()) return p.get();
    return nullptr;
}

Window* ViewController::responderWindow() const { return view_ ? view_->window() : nullptr; }

// ---------------------------------------------------------------- presentation

namespace {

// The controller whose view a full-screen presentation covers: the top of
// the presenter's family (the root, or a presented controller).
ViewController* familyTop(ViewController* c) {
    while (c->parentViewController()) c = c->parentViewController();
    return c;
}

}  // namespace

void ViewController::presentViewController(Ptr controller, bool animated, std::function<void()> completion) {
    ZB_ASSERT_MAIN_THREAD();
    if (!controller || controller.get() == this) return;
    if (controller->parentViewController() || controller->presentingViewController()) {
        note("presentViewController: the controller already has a parent or a presenter");
        return;
    }
    // A controller presents one other at a time, so a request goes to the end of the chain: if A
    // already shows B, asking A to present C makes B present it.
    ViewController* target = this;
    while (target->presented_) target = target->presented_.get();
    target->presentFrom(std::move(controller), animated, std::move(completion));
}

// Works out the window and the style, builds the host, begins the appearance changes and then
// animates or finishes at once. The controller must be owned by a shared_ptr, or
// shared_from_this() throws.
void ViewController::presentFrom(Ptr vc, bool animated, std::function<void()> completion) {
    Ptr self = shared_from_this();
    Window* w = view_ ? view_->window() : nullptr;
    if (!w) {
        // A controller whose view is not in a window borrows that of its nearest ancestor that has
        // one. The fields are read directly, so no view is loaded by the search.
        for (ViewController* c = this; c && !w; c = c->parentViewController()) {
            if (c->view_) w = c->view_->window();
        }
    }
    if (!w) w = Application::shared().keyWindow();
    // The presenter owns the presented controller and is only weakly known to it, which avoids a
    // cycle.
    presented_ = vc;
    vc->presenting_ = weak_from_this();
    vc->focusBeforePresenting_.remember(w);
    if (!w) {
        // Nothing to show it in: the pair is recorded and the call completes.
        if (completion) completion();
        return;
    }
    bool tablet = isTabletWindow(w);
    ModalPresentationStyle style = vc->presentationStyle_;
    // Sheets are for tablets; elsewhere they cover the screen.
    if (!tablet && (style == ModalPresentationStyle::FormSheet || style == ModalPresentationStyle::PageSheet)) {
        style = ModalPresentationStyle::FullScreen;
    }
    // Covering this view needs its place in the window, so without one the style becomes full
    // screen.
    if (style == ModalPresentationStyle::CurrentContext && !(view_ && view_->window() == w)) {
        style = ModalPresentationStyle::FullScreen;
    }
    // The style really used, which dismissal and status bar changes go by; the requested one is
    // left as it was.
    vc->shownStyle_ = style;

    auto host = std::make_shared<PresentationHost>();
    ViewPtr content = vc->viewPtr();
    View* moving = content.get();
    bool sheet = style == ModalPresentationStyle::FormSheet || style == ModalPresentationStyle::PageSheet;
    if (style == ModalPresentationStyle::CurrentContext) {
        // The host goes into the window and not into this view, so the bounds have to be converted
        // first.
        host->setFrame(view_->convertRectTo(view_->bounds(), nullptr));
        host->setAutoresizingMask(AutoresizeNone);
    } else if (sheet) {
        host->setFrame(w->bounds());
        host->setAutoresizingMask(FlexibleSize);
        host->setBackgroundColor(style::dimming());
    } else {
        host->setFrame(w->applicationFrame());
        host->setAutoresizingMask(FlexibleSize);
    }
    if (sheet) {
        Rect b = host->bounds();
        // The space above the application frame is kept free. With a host of 768 by 1024 and top
        // at 20, a form sheet lands at x = 384 - 270 = 114 and y = 20 + (1004 - 620) / 2 = 212,
        // and a page sheet is 768 by 1004 at 0, 20. In a host of 1024 by 768 the page sheet is 768
        // by 748 at x = 128. The std::min calls shrink a sheet to fit a smaller window.
        double top = w->applicationFrame().y();
        Size s = style == ModalPresentationStyle::FormSheet ? Size(540, 620) : Size(768, b.height() - top);
        s.width = std::min(s.width, b.width());
        s.height = std::min(s.height, b.height() - top);
        Rect pr(std::round(b.midX() - s.width / 2),
                style == ModalPresentationStyle::FormSheet ? std::round(top + (b.height() - top - s.height) / 2) : top,
                s.width, s.height);
        auto panel = std::make_shared<View>(pr);
        panel->setClipsToBounds(true);
        panel->setCornerRadius(style == ModalPresentationStyle::FormSheet ? 8 : 0);
        // A form sheet stays its size in the middle; a page sheet keeps its
        // width and fills the height below the status bar, upright or turned.
        panel->setAutoresizingMask(style == ModalPresentationStyle::FormSheet
                                       ? FlexibleLeftMargin | FlexibleRightMargin | FlexibleTopMargin |
                                             FlexibleBottomMargin
                                       : FlexibleLeftMargin | FlexibleRightMargin | FlexibleHeight);
        content->setFrame(panel->bounds());
        content->setAutoresizingMask(FlexibleSize);
        panel->addSubview(content);
        host->addSubview(panel);
        // For a sheet the panel slides while the backdrop behind it stays put and fades.
        moving = panel.get();
    } else {
        content->setFrame(host->bounds());
        content->setAutoresizingMask(FlexibleSize);
        host->addSubview(content);
    }
    vc->presentationHost_ = host;
    // A bare pointer, valid as long as the host keeps the view; dismissal clears it together with
    // the host.
    vc->presentationContent_ = moving;
    overlay::insertBelowOverlays(*w, host);

    // Under a sheet the presenter stays partly visible, so nothing counts as covered and no
    // disappearance is sent.
    Ptr covered;
    if (style == ModalPresentationStyle::CurrentContext) {
        covered = self;
    } else if (style == ModalPresentationStyle::FullScreen) {
        covered = familyTop(this)->shared_from_this();
    }
    vc->covered_ = covered;
    vc->beingPresented_ = true;
    vc->beginAppearanceTransition(true, animated);
    if (covered) covered->beginAppearanceTransition(false, animated);
    // The numbers are read after both changes have begun, so that finish ends exactly these two.
    const unsigned change = vc->appearanceChange();
    const unsigned coveredChange = covered ? covered->appearanceChange() : 0;

    // The covered controller may be this one: held weakly, so that the
    // presenter can die while the presentation runs (its end is then dropped).
    // A dismissal begun before the slide's end ends with its own slide.
    std::weak_ptr<ViewController> weakCovered = covered;
    auto finish = [vc, weakCovered, change, coveredChange, completion = std::move(completion)] {
        vc->beingPresented_ = false;
        vc->endAppearanceTransition(change);
        if (auto c = weakCovered.lock()) c->endAppearanceTransition(coveredChange);
        if (completion) completion();
    };
    // Without animation the did calls and the completion run before this function returns.
    if (!animated) {
        finish();
        return;
    }
    // Touches stay off as long as a copy of this hold lives. The end handler lets go of it before
    // finish, so the completion does not run under it, and destroying the handler lets go too.
    auto deaf = Application::shared().ignoreInteractionEventsWhileHeld();
    auto done = [finish, deaf](bool) mutable {
        deaf.reset();
        finish();
    };
    bool fade = vc->transitionStyle_ != ModalTransitionStyle::CoverVertical;
    if (fade) {
        host->setAlpha(0);
        View::animate(kPresentDuration, [&] { host->setAlpha(1); }, weak_from_this(), done);
    } else {
        // The view is already laid out in its final place, so it is first moved down by the host's
        // height and then slid back. With a host 460 high and a centre at y = 230 it starts at
        // 690, its top just at the host's lower edge. The jump is made without animation so that
        // an animation around this call does not pick it up.
        Point end = moving->center();
        performWithoutAnimation([&] { moving->setCenter(Point(end.x, end.y + host->bounds().height())); });
        if (sheet) host->setAlpha(0);
        View::animate(kPresentDuration, [&] {
            moving->setCenter(end);
            if (sheet) host->setAlpha(1);
        }, weak_from_this(), done);
    }
}

// Takes down what this controller presents, or, if it presents nothing, asks its presenter to take
// this one down. With A showing B showing C, a call on B removes C and leaves B. With neither link
// only the completion runs.
void ViewController::dismissViewController(bool animated, std::function<void()> completion) {
    ZB_ASSERT_MAIN_THREAD();
    if (presented_) {
        dismissPresented(animated, std::move(completion));
        return;
    }
    if (auto p = presenting_.lock()) {
        p->dismissPresented(animated, std::move(completion));
        return;
    }
    if (completion) completion();
}

void ViewController::dismissPresented(bool animated, std::function<void()> completion) {
    Ptr vc = presented_;
    if (!vc) {
        if (completion) completion();
        return;
    }
    // A dismissal already running goes on by itself; this call starts no second one and does not
    // run its completion.
    if (vc->beingDismissed_) return;
    Ptr self = shared_from_this();  // alive through the call
    // What the presented controller presents goes first, at once.
    if (vc->presented_) vc->dismissPresented(false, {});
    vc->beingDismissed_ = true;
    Ptr covered = vc->covered_.lock();
    ViewPtr host = vc->presentationHost_;
    View* moving = vc->presentationContent_;
    vc->beginAppearanceTransition(false, animated);
    if (covered) covered->beginAppearanceTransition(true, animated);
    const unsigned change = vc->appearanceChange();
    const unsigned coveredChange = covered ? covered->appearanceChange() : 0;
    // Runs while this controller lives (the animation's owner keeps it alive
    // then); the covered one may be this one, so it is held weakly.
    std::weak_ptr<ViewController> weakCovered = covered;
    auto finish = [this, vc, weakCovered, host, change, coveredChange, completion = std::move(completion)] {
        if (host) host->removeFromSuperview();
        // In a sheet the content sits in the panel, so removing the host alone would leave it
        // there. Taking it out frees the view to be shown elsewhere.
        if (vc->view_ && vc->view_->superview()) vc->view_->removeFromSuperview();
        vc->presentationHost_.reset();
        vc->presentationContent_ = nullptr;
        // The links are cleared before the did calls and the completion, so those can present
        // again at once, even the same controller, which presentViewController() would refuse
        // while it still had a presenter.
        if (presented_ == vc) presented_.reset();
        vc->presenting_.reset();
        vc->covered_.reset();
        vc->beingDismissed_ = false;
        vc->endAppearanceTransition(change);
        if (auto c = weakCovered.lock()) c->endAppearanceTransition(coveredChange);
        // The focus goes back where it was (unless something else took it).
        vc->focusBeforePresenting_.giveBack();
        if (completion) completion();
    };
    // A presentation that never had a window has no host, and a host outside a window has nothing
    // to animate.
    if (!animated || !host || !host->window()) {
        finish();
        return;
    }
    auto deaf = Application::shared().ignoreInteractionEventsWhileHeld();
    auto done = [finish, deaf](bool) mutable {
        deaf.reset();
        finish();
    };
    bool fade = vc->transitionStyle_ != ModalTransitionStyle::CoverVertical;
    bool sheet = vc->shownStyle_ == ModalPresentationStyle::FormSheet ||
                 vc->shownStyle_ == ModalPresentationStyle::PageSheet;
    if (fade || !moving) {
        View::animate(kPresentDuration, [&] { host->setAlpha(0); }, weak_from_this(), done);
    } else {
        View::animate(kPresentDuration, [&] {
            // Slides from where the view is now, down by the host's height, the reverse of the way
            // in.
            Point c = moving->center();
            moving->setCenter(Point(c.x, c.y + host->bounds().height()));
            if (sheet) host->setAlpha(0);
        }, weak_from_this(), done);
    }
}

// ---------------------------------------------------------------- window roots

struct ViewController::Internals {
    static ViewPtr host(ViewController& c) { return c.presentationHost_; }
    static ModalPresentationStyle shownStyle(ViewController& c) { return c.shownStyle_; }
    static const ViewControllerPtr& presented(ViewController& c) { return c.presented_; }
};

namespace {

// The link between a window and its root controller. The window owns the record and so points back
// safely by a bare pointer, while the record shares ownership of the root.
class RootRecord : public RotationDelegate {
public:
    Window* window = nullptr;
    ViewControllerPtr root;
    core::Observation statusObservation;

    // The controller that decides about rotation: the front-most presented
    // one along the visible path, else the root.
    ViewController* decider() const {
        // Goes down from the root, taking a presented controller where there is one and the first
        // visible child otherwise. If the root's visible child presents P, P decides; if nothing
        // is presented, the root does, not the child. The guard bounds the walk to 64 steps.
        ViewController* c = root.get();
        ViewController* d = c;
        for (int guard = 0; c && guard < 64; ++guard) {
            if (ViewController* p = c->presentedViewController()) {
                c = p;
                d = p;
                continue;
            }
            auto kids = c->appearanceChildren();
            if (kids.empty()) break;
            c = kids.front();
        }
        return d;
    }

    // Sends one rotation step to the controller, to what it presents, and to whatever is presented
    // along its line of first visible children. Those children are only searched here and get no
    // call of their own from this function.
    void dispatch(ViewController* c, int kind, int orientation, double duration, int depth = 0) {
        if (!c || depth > 64) return;
        switch (kind) {
            case 0: c->willRotateToInterfaceOrientation(orientation, duration); break;
            case 1: c->willAnimateRotationToInterfaceOrientation(orientation, duration); break;
            default: c->didRotateFromInterfaceOrientation(orientation); break;
        }
        if (ViewController* p = c->presentedViewController()) dispatch(p, kind, orientation, duration, depth + 1);
        // Presented controllers of the visible children.
        for (ViewController* k = c; k; ) {
            auto kids = k->appearanceChildren();
            if (kids.empty()) break;
            k = kids.front();
            if (ViewController* p = k->presentedViewController()) dispatch(p, kind, orientation, duration, depth + 1);
        }
    }

    bool shouldRotateTo(int orientation) override {
        ViewController* d = decider();
        return d ? d->canRotateTo(orientation) : true;
    }
    void willRotateTo(int orientation, double duration) override { dispatch(root.get(), 0, orientation, duration); }
    // Two steps are sent from here: kind 1 with the window's current orientation and then kind 2
    // with the previous one.
    void didRotateFrom(int orientation) override {
        if (!window) return;
        dispatch(root.get(), 1, window->orientation(), 0.3);
        dispatch(root.get(), 2, orientation, 0);
    }

    void fitToStatusBar() {
        if (!window || !root) return;
        Rect app = window->applicationFrame();
        // isViewLoaded() is asked first because view() would load the view. A root view that sits
        // elsewhere than directly in the window keeps its frame.
        if (root->isViewLoaded() && root->view()->superview() == window) root->view()->setFrame(app);
        fitPresented(root.get(), app, 0);
    }

    // Goes through all children, visible or not, since any of them may have presented something.
    void fitPresented(ViewController* c, const Rect& app, int depth) {
        if (!c || depth > 64) return;
        for (const auto& k : c->childViewControllers()) fitPresented(k.get(), app, depth + 1);
        ViewController* p = c->presentedViewController();
        if (!p) return;
        ViewPtr host = ViewController::Internals::host(*p);
        // Only full-screen hosts were given the application frame. Sheet hosts span the window's
        // bounds and current-context hosts the presenter's view, so both are left as they are.
        if (host && ViewController::Internals::shownStyle(*p) == ModalPresentationStyle::FullScreen) {
            host->setFrame(app);
        }
        fitPresented(p, app, depth + 1);
    }
};

// The window keeps its record (and so its root controller): both go with it.
// A record whose rotation role someone else took is dropped.
RootRecord* recordFor(const Window& w) {
    auto& slot = Window::Internals::rootRecord(const_cast<Window&>(w));
    auto* r = static_cast<RootRecord*>(slot.get());
    if (r && w.rotationDelegate() != r) {
        // The slot is emptied before the record dies, so code run by the root's destruction finds
        // no record instead of a half-destroyed one.
        auto dead = std::move(slot);
        return nullptr;
    }
    return r;
}

}  // namespace

// Replaces the window's root: the old one disappears and leaves, the record is made or reused, and
// the new view goes in below the overlays. A null controller removes the record, and setting the
// same root again does nothing.
void setRootViewController(Window& window, ViewControllerPtr controller) {
    ZB_ASSERT_MAIN_THREAD();
    RootRecord* rec = recordFor(window);
    if (rec && rec->root == controller) return;
    ViewControllerPtr old = rec ? rec->root : nullptr;
    if (old) {
        // Only a root really shown in this window gets disappearance calls, with the removal
        // between will and did.
        bool shown = old->isViewLoaded() && old->view()->window() == &window;
        if (shown) old->beginAppearanceTransition(false, false);
        if (old->isViewLoaded() && old->view()->superview() == &window) old->view()->removeFromSuperview();
        if (shown) old->endAppearanceTransition();
    }
    if (!controller) {
        if (rec) {
            // The window must drop its pointer to the record before the record is destroyed on the
            // next line.
            if (window.rotationDelegate() == rec) window.setRotationDelegate(nullptr);
            auto dead = std::move(Window::Internals::rootRecord(window));
        }
        return;
    }
    if (!rec) {
        auto made = std::make_shared<RootRecord>();
        made->window = &window;
        rec = made.get();
        Window::Internals::rootRecord(window) = std::move(made);
        RootRecord* raw = rec;
        rec->statusObservation = core::NotificationCenter::shared().addObserver(
            kStatusBarDidChangeFrameNotification, &window, [raw](const core::Notification&) { raw->fitToStatusBar(); });
    }
    rec->root = controller;
    // Has to come before the view is loaded: recordFor() discards a record that is not the
    // window's rotation delegate, so a viewDidLoad() asking for the root would otherwise destroy
    // it.
    window.setRotationDelegate(rec);
    // A root has no parent, so the controller leaves any container it was in.
    if (controller->parentViewController()) controller->removeFromParentViewController();
    View* v = controller->view();
    v->setFrame(window.applicationFrame());
    v->setAutoresizingMask(FlexibleSize);
    overlay::insertBelowOverlays(window, controller->viewPtr());
    // In a hidden window the view is put in place but no appearance calls are sent from here.
    if (!window.isHidden()) {
        controller->beginAppearanceTransition(true, false);
        controller->endAppearanceTransition();
    }
}

ViewController* rootViewController(const Window& window) {
    RootRecord* rec = recordFor(window);
    return rec ? rec->root.get() : nullptr;
}

// Follows the same path as the rotation decider and gives the last presented controller on it, the
// root if nothing is presented, or null if the window has no root.
ViewController* topPresentedViewController(const Window& window) {
    ViewController* c = rootViewController(window);
    if (!c) return nullptr;
    ViewController* front = c;
    for (int guard = 0; c && guard < 64; ++guard) {
        if (ViewController* p = c->presentedViewController()) {
            c = p;
            front = p;
            continue;
        }
        auto kids = c->appearanceChildren();
        if (kids.empty()) break;
        c = kids.front();
    }
    return front;
}

}  // namespace ui
