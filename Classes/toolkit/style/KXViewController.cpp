/*
 * Runs the shared behaviour of a screen: bar looks, the hold on the request queue, saved state,
 * rotation, shake and keyboard. The appearance callbacks drive the queue: viewWillAppear suspends
 * it, and the later callbacks and the destructor all go through releaseRequestQueue, guarded by
 * holdsQueue_. Rotation calls first look for a popup and pass to it. Keyboard notices become a
 * will-hook at once and a did-hook after a delay, and only while autoresizing is on.
 */
#include "toolkit/style/KXViewController.h"

#include "toolkit/loading/KXNavigator.h"
#include "toolkit/loading/KXURLRequestQueue.h"
#include "toolkit/style/KXGlobal.h"
#include "toolkit/style/KXGlobalSheet.h"
#include "ui/Application.h"
#include "ui/Event.h"
#include "ui/Keyboard.h"
#include "ui/NavigationBar.h"
#include "ui/NavigationController.h"

namespace {

// How long the keyboard's own animation takes.
constexpr double kKXViewControllerKeyboardDelay = 0.3;

gfx::Rect keyboardRectFromValue(const core::Value& v) {
    // A missing or short value gives an empty rectangle instead of reading past its end.
    if (v.size() < 4) return {};
    return gfx::Rect(v[0].doubleValue(), v[1].doubleValue(), v[2].doubleValue(), v[3].doubleValue());
}

}  // namespace

int KXVisibleControllerOrientation() {
    // Asks only for a navigator that already exists, so a question about orientation does not
    // create one.
    if (KXNavigator* nav = KXNavigator::existingNavigator()) {
        if (ui::ViewControllerPtr visible = nav->visibleViewController()) return visible->interfaceOrientation();
    }
    return 1;
}

KXViewController::KXViewController() : navigationBarTintColor_(KXGlobalDefaultSheet()->navigationBarTintColor()) {
    // The check keeps a fallback that is already installed, so later screens leave it alone.
    if (!KXHasInterfaceOrientationFallback()) KXSetInterfaceOrientationFallback(&KXVisibleControllerOrientation);
}

KXViewController::~KXViewController() {
    // Requests that name this screen as their delegate must go before it does, or they would call
    // back into a dead object.
    KXURLRequestQueue::mainQueue().cancelRequestsWithDelegate(this);
    releaseRequestQueue();
}

void KXViewController::releaseRequestQueue() {
    // Several callbacks may call this in turn, for instance viewDidAppear and later
    // viewWillDisappear. The flag makes every call after the first do nothing, so a screen resumes
    // the queue only for a hold of its own.
    if (!holdsQueue_) return;
    holdsQueue_ = false;
    KXURLRequestQueue::mainQueue().setSuspended(false);
}

ui::ViewControllerPtr KXViewController::shownPopup() const {
    return UIViewControllerKXCategory::popupViewController(*this);
}

// ------------------------------------------------------------------- the view

void KXViewController::loadView() {
    ui::ViewController::loadView();
    auto view = std::make_shared<ui::View>(wantsFullScreenLayout_ ? KXOrientedScreenBounds()
                                                                  : KXFrameBelowNavigationBar());
    view->setAutoresizesSubviews(true);
    view->setAutoresizingMask(ui::FlexibleSize);
    view->setBackgroundColor(KXGlobalDefaultSheet()->backgroundColor());
    setView(std::move(view));
}

// ----------------------------------------------------------------- appearance

void KXViewController::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    hasViewAppeared_ = true;
    // A second viewWillAppear without a release in between must not take the hold twice.
    if (!holdsQueue_) {
        holdsQueue_ = true;
        KXURLRequestQueue::mainQueue().setSuspended(true);
    }
    // The hold above applies with a popup too; only the bar and status bar looks are left as they
    // are.
    if (shownPopup()) return;
    if (ui::NavigationController* nav = navigationController()) {
        ui::NavigationBar& bar = nav->navigationBar();
        bar.setTintColor(navigationBarTintColor_);
        bar.setBarStyle(static_cast<ui::BarStyle>(navigationBarStyle_));
    }
    ui::Application::shared().setStatusBarStyle(static_cast<ui::StatusBarStyle>(statusBarStyle_), true);
}

void KXViewController::viewDidAppear(bool animated) {
    ui::ViewController::viewDidAppear(animated);
    releaseRequestQueue();
}

void KXViewController::viewWillDisappear(bool animated) {
    ui::ViewController::viewWillDisappear(animated);
    // A push that is given up never reaches viewDidAppear.
    releaseRequestQueue();
}

void KXViewController::viewDidDisappear(bool animated) {
    ui::ViewController::viewDidDisappear(animated);
    releaseRequestQueue();
}

void KXViewController::didReceiveMemoryWarning() {
    if (hasViewAppeared_ && !isViewAppearing()) {
        // The state is read from the view, so it must be saved before the base call, which may let
        // the view go.
        core::Value state = core::Value::dict();
        (void)persistView(state);
        setFrozenState(state);
        ui::ViewController::didReceiveMemoryWarning();
        // Until the screen appears again, another warning skips the saving and so cannot overwrite
        // the frozen state.
        hasViewAppeared_ = false;
        return;
    }
    ui::ViewController::didReceiveMemoryWarning();
}

// ------------------------------------------------------------------- rotation

bool KXViewController::shouldAutorotateToInterfaceOrientation(int orientation) {
    if (auto popup = shownPopup()) return popup->shouldAutorotateToInterfaceOrientation(orientation);
    return ui::ViewController::shouldAutorotateToInterfaceOrientation(orientation);
}

unsigned KXViewController::supportedInterfaceOrientations() { return ui::kOrientationMaskAllButUpsideDown; }

void KXViewController::willAnimateRotationToInterfaceOrientation(int orientation, double duration) {
    if (auto popup = shownPopup()) {
        popup->willAnimateRotationToInterfaceOrientation(orientation, duration);
        return;
    }
    ui::ViewController::willAnimateRotationToInterfaceOrientation(orientation, duration);
}

void KXViewController::didRotateFromInterfaceOrientation(int fromOrientation) {
    if (auto popup = shownPopup()) {
        popup->didRotateFromInterfaceOrientation(fromOrientation);
        return;
    }
    ui::ViewController::didRotateFromInterfaceOrientation(fromOrientation);
}

ui::View* KXViewController::rotatingHeaderView() {
    if (auto popup = shownPopup()) {
        // The header is asked for through KXControllerHooks, which a popup may implement without
        // deriving from this class. The footer method below is declared in KXViewController
        // itself, so there the popup must be one.
        if (auto* hooks = dynamic_cast<KXControllerHooks*>(popup.get())) return hooks->rotatingHeaderView();
    }
    return nullptr;
}

ui::View* KXViewController::rotatingFooterView() {
    if (auto popup = shownPopup()) {
        if (auto* base = dynamic_cast<KXViewController*>(popup.get())) return base->rotatingFooterView();
    }
    return nullptr;
}

// ---------------------------------------------------------------------- shake

void KXViewController::motionBegan(ui::Motion motion, const ui::Event& event) {
    if (event.type() == ui::EventType::Motion) {
        KXNavigator* nav = KXNavigator::existingNavigator();
        // A motion event ends here whether or not it reloads; it does not go on to the base class.
        if (nav && nav->supportsShakeToReload()) nav->reload();
        return;
    }
    ui::ViewController::motionBegan(motion, event);
}

// ------------------------------------------------------------------- keyboard

void KXViewController::setAutoresizesForKeyboard(bool on) {
    // The show observation doubles as the on/off flag, so turning it on twice does not register a
    // second pair of observers.
    if (on == autoresizesForKeyboard()) return;
    if (!on) {
        keyboardShow_.remove();
        keyboardHide_.remove();
        return;
    }
    auto& centre = core::NotificationCenter::shared();
    keyboardShow_ = centre.addObserver(ui::kKeyboardWillShowNotification, nullptr, [this](const core::Notification& n) {
        // Notices reach every observing screen; one that is not showing ignores them.
        if (isViewAppearing()) resizeForKeyboard(n, true);
    });
    keyboardHide_ = centre.addObserver(ui::kKeyboardWillHideNotification, nullptr, [this](const core::Notification& n) {
        if (isViewAppearing()) resizeForKeyboard(n, false);
    });
}

void KXViewController::resizeForKeyboard(const core::Notification& notification, bool appearing) {
    const core::Value& info = notification.userInfo;
    const gfx::Rect bounds = keyboardRectFromValue(info[ui::kKeyboardBoundsUserInfoKey]);
    const core::Value& begin = info[ui::kKeyboardCenterBeginUserInfoKey];
    const core::Value& end = info[ui::kKeyboardCenterEndUserInfoKey];
    // Index 1 is the vertical coordinate: a centre going from 600 to 400 counts as animated, a
    // purely sideways move does not.
    const bool animated = begin[1].doubleValue() != end[1].doubleValue();

    auto willHook = [this, appearing, animated, bounds] {
        if (appearing) {
            keyboardWillAppear(animated, bounds);
        } else {
            keyboardWillDisappear(animated, bounds);
        }
    };
    if (animated) {
        // Running the hook inside the animation block lets the view changes a subclass makes there
        // move along with the keyboard.
        ui::View::animate(kKXViewControllerKeyboardDelay, willHook);
    } else {
        willHook();
    }
    // The did-hooks follow the keyboard's animation; they are dropped when
    // the screen is gone by then.
    core::MainQueue::shared().after(
        kKXViewControllerKeyboardDelay,
        [this, appearing, bounds] {
            // The did-hooks come after the same delay and are told true even when the will-hook
            // was told false.
            if (appearing) {
                keyboardDidAppear(true, bounds);
            } else {
                keyboardDidDisappear(true, bounds);
            }
        },
        std::weak_ptr<const void>(weak_from_this()));
}
