/*
 * Turns addresses into screens: an address is completed, matched to a controller through the URL
 * map, given a parent and then shown as root, subcontroller, modal or popup. The openURL forms run
 * into one full method, which consults the weakly held delegate before anything is made and again
 * before it is shown. Where a new screen lands, and which one a "#name" address speaks to, is
 * worked out by walking down from the root controller. The same walk saves the open screens to the
 * settings as a list of addresses with state, and restoring opens that list again in order. All of
 * it shares one navigator, created on first use.
 */
#include "toolkit/loading/KXNavigator.h"

#include <chrono>
#include <cstdio>

#include "core/Settings.h"
#include "toolkit/loading/UIViewControllerKXCategory.h"
#include "ui/Application.h"
#include "ui/NavigationController.h"
#include "ui/Opener.h"
#include "ui/TabBarController.h"
#include "ui/ViewController.h"

namespace VC = UIViewControllerKXCategory;

namespace {

// Holds the pointer apart from navigator(), so that existingNavigator() can look without creating
// anything. It answers by reference because navigator() fills it in place.
KXNavigator*& instanceSlot() {
    static KXNavigator* instance = nullptr;
    return instance;
}

// Null for a null controller as well as for one without the hooks, so callers test only the
// result; reload() relies on this when no screen is visible.
KXControllerHooks* hooksOf(ui::ViewController* controller) { return dynamic_cast<KXControllerHooks*>(controller); }

// Gives an owning pointer for a raw one. The result is null when the controller is null or no
// shared_ptr owns it any more, and the walks below then stop there.
ui::ViewControllerPtr shared(ui::ViewController* controller) {
    return controller ? controller->weak_from_this().lock() : nullptr;
}

// Wall-clock seconds with a fraction, the unit in which the history time is saved and compared
// with the expiration age.
double secondsSince1970() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

}  // namespace

KXNavigatorDelegate::~KXNavigatorDelegate() = default;

void KXNavigatorWindow::motionBegan(ui::Motion motion, const ui::Event& event) {
    // A shake that reloads is consumed here and does not reach the base window; with
    // shake-to-reload off, the base handles it as usual.
    if (event.type() == ui::EventType::Motion && KXNavigator::navigator().supportsShakeToReload()) {
        KXNavigator::navigator().reload();
        return;
    }
    ui::Window::motionBegan(motion, event);
}

// ---------------------------------------------------------------- life

KXNavigator& KXNavigator::navigator() {
    KXNavigator*& slot = instanceSlot();
    // Never destroyed: controllers may die after static destruction began.
    if (!slot) slot = new KXNavigator();
    return *slot;
}

KXNavigator* KXNavigator::existingNavigator() { return instanceSlot(); }

// The slot is still empty while this runs, so existingNavigator() answers null until the
// constructor has returned.
KXNavigator::KXNavigator() : URLMap_(std::make_unique<KXURLMap>()) {
    VC::installHooks();
    // From here on, pops of navigation controllers run through the category's own pop, which hands
    // back the popped controller in `popped`.
    ui::NavigationController::setPopHook([](ui::NavigationController& nav, bool animated, ui::ViewControllerPtr& popped) {
        popped = UINavigationControllerKXCategory::popViewControllerAnimated2(nav, animated);
        return true;
    });
    // The block holds a bare `this`, which stays valid because navigator() never destroys its
    // instance.
    terminateObservation_ = core::NotificationCenter::shared().addObserver(
        ui::kApplicationWillTerminateNotification, nullptr,
        [this](const core::Notification&) { applicationWillTerminateNotification(); });
}

KXNavigator::~KXNavigator() = default;

void KXNavigator::applicationWillTerminateNotification() {
    // Mode 0 turns saving off at termination. Any other mode saves, and mode 1 also shortens what
    // restoreViewControllers() opens.
    if (persistenceMode_ != 0) persistViewControllers();
}

// Order matters: the delegate goes first so it hears nothing of the teardown, and the controllers
// go while window_ is still set, since removeAllViewControllers() needs it to detach the root. The
// new map starts without the old one's registrations. The hooks and the termination observer stay
// installed.
void KXNavigator::resetForTesting() {
    delegate_.reset();
    if (root_) removeAllViewControllers();
    root_.reset();
    window_.reset();
    ownWindow_.reset();
    delayedControllers_.clear();
    delayCount_ = 0;
    persistenceMode_ = 0;
    persistenceExpirationAge_ = 0;
    supportsShakeToReload_ = false;
    opensExternalURLs_ = false;
    URLMap_ = std::make_unique<KXURLMap>();
}

// ---------------------------------------------------------------- window and root

std::shared_ptr<ui::Window> KXNavigator::window() {
    // The window is looked for in three steps: the one remembered, the application's key window,
    // and last a window made here. window_ is weak, so after an outside window is gone the next
    // call searches again; only a window made here is kept alive, by ownWindow_.
    if (auto kept = window_.lock()) return kept;
    if (ui::Window* key = ui::Application::shared().keyWindow()) {
        auto keyPtr = std::static_pointer_cast<ui::Window>(key->sharedPtr());
        if (keyPtr) {
            window_ = keyPtr;
            return keyPtr;
        }
    }
    ownWindow_ = std::make_shared<KXNavigatorWindow>();
    window_ = ownWindow_;
    ownWindow_->makeKeyAndVisible();
    return ownWindow_;
}

void KXNavigator::setWindow(std::shared_ptr<ui::Window> window) {
    // Lets go of the window made here unless that same window is being passed back in, in which
    // case ownWindow_ must go on holding it.
    if (window != ownWindow_) ownWindow_.reset();
    window_ = window;
}

void KXNavigator::setRootViewController(ui::ViewControllerPtr controller) {
    // Setting the same root again must not install it in the window a second time.
    if (controller == root_) return;
    root_ = std::move(controller);
    // A null root leaves the window as it is; detaching is the work of removeAllViewControllers().
    // Calling window() here may create the window.
    if (root_) ui::setRootViewController(*window(), root_);
}

// ---------------------------------------------------------------- front and top screens

ui::ViewControllerPtr KXNavigator::frontViewControllerForController(const ui::ViewControllerPtr& controller) {
    // Goes down one container level only: a tab controller gives its selected tab, or the first
    // tab when none is selected, and a navigation controller gives its top. A selected tab that is
    // itself a navigation controller therefore comes back as that navigation controller, not as
    // its top page.
    auto front = [](const ui::ViewControllerPtr& c) -> ui::ViewControllerPtr {
        if (auto* tabs = dynamic_cast<ui::TabBarController*>(c.get())) {
            if (ui::ViewController* selected = tabs->selectedViewController()) return shared(selected);
            return tabs->viewControllers().empty() ? nullptr : tabs->viewControllers().front();
        }
        if (auto* nav = dynamic_cast<ui::NavigationController*>(c.get())) return shared(nav->topViewController());
        return c;
    };
    // After the first step, follows each presented controller and opens its container again. With
    // page A presenting a navigation controller that holds B, the walk goes from A to that
    // navigation controller and answers B.
    ui::ViewControllerPtr result = front(controller);
    while (result && result->presentedViewController()) result = front(shared(result->presentedViewController()));
    return result;
}

// With a tab root this answers the selected tab whatever its kind, so callers must not assume a
// navigation controller. It is null when the root is neither a tab nor a navigation controller.
ui::ViewControllerPtr KXNavigator::frontNavigationController() {
    if (auto* tabs = dynamic_cast<ui::TabBarController*>(root_.get())) {
        if (ui::ViewController* selected = tabs->selectedViewController()) return shared(selected);
        return tabs->viewControllers().empty() ? nullptr : tabs->viewControllers().front();
    }
    if (dynamic_cast<ui::NavigationController*>(root_.get())) return root_;
    return nullptr;
}

// Starting from the tab's controller rather than the root gets past both levels: for tabs holding
// a navigation controller with page A, the first call gives the navigation controller and the
// second gives A. Any other root is used directly.
ui::ViewControllerPtr KXNavigator::frontViewController() {
    ui::ViewControllerPtr nav = frontNavigationController();
    return frontViewControllerForController(nav ? nav : root_);
}

// Walks down from the root, a presented controller taking precedence over a subcontroller, until
// nothing lies deeper. Null only when there is no root.
ui::ViewControllerPtr KXNavigator::topViewController() {
    ui::ViewControllerPtr controller = root_;
    while (controller) {
        ui::ViewControllerPtr next = controller->presentedViewController()
                                         ? shared(controller->presentedViewController())
                                         : VC::topSubcontroller(*controller);
        if (!next) return controller;
        // Ends the walk if the links lead back to the root, which would otherwise loop forever.
        if (next == root_) return root_;
        controller = next;
    }
    return nullptr;
}

// Same walk as topViewController(), except that an active search results controller comes before
// the subcontrollers. Reloading and "#name" addresses use this one, while URL() uses the top
// controller, so the two can differ during a search.
ui::ViewControllerPtr KXNavigator::visibleViewController() {
    ui::ViewControllerPtr controller = root_;
    while (controller) {
        ui::ViewControllerPtr next;
        if (controller->presentedViewController()) {
            next = shared(controller->presentedViewController());
        } else if (KXControllerHooks* hooks = hooksOf(controller.get());
                   hooks && hooks->activeSearchResultsViewController()) {
            next = hooks->activeSearchResultsViewController();
        } else {
            next = VC::topSubcontroller(*controller);
        }
        if (!next) return controller;
        if (next == root_) return root_;
        controller = next;
    }
    return nullptr;
}

// No value both when there is no screen and when the top screen has no address; a "#name" address
// cannot be opened then.
std::optional<std::string> KXNavigator::URL() {
    ui::ViewControllerPtr top = topViewController();
    return top ? VC::navigatorURL(*top) : std::nullopt;
}

void KXNavigator::setURL(std::string_view url) { (void)openURLAnimated(url, true); }

// ---------------------------------------------------------------- presenting

ui::ViewControllerPtr KXNavigator::parentForControllerParent(const ui::ViewControllerPtr& controller,
                                                             std::string_view parentURL) {
    // The root has no parent; null tells the caller to add it to nothing.
    if (controller == root_) return nullptr;
    // A first screen that cannot hold others gets a navigation controller as root, so that it has
    // something to be added to. A first screen that is a container skips this and becomes the root
    // itself in presentControllerParentModeAnimatedTransition().
    if (!root_ && controller && !VC::canContainControllers(*controller)) {
        setRootViewController(std::make_shared<ui::NavigationController>());
    }
    // The parent is opened like any other address, delegate included, but without animation, so
    // only the requested screen moves.
    if (!parentURL.empty()) return openURLParentAnimated(parentURL, {}, false);
    ui::ViewControllerPtr top = topViewController();
    // A controller must not become its own parent.
    return top == controller ? nullptr : top;
}

void KXNavigator::presentPopupControllerParentAnimated(const ui::ViewControllerPtr& controller,
                                                       const ui::ViewControllerPtr& parent, bool animated) {
    if (!controller || !parent) return;
    // Both links are needed: persistControllerPath() follows a popup only if the popup's super
    // controller points back to the same parent.
    VC::setPopupViewController(*parent, controller);
    VC::setSuperController(*controller, parent);
    if (KXControllerHooks* hooks = hooksOf(controller.get())) hooks->showInView(*parent->view(), animated);
}

void KXNavigator::presentModalControllerParentAnimatedTransition(const ui::ViewControllerPtr& controller,
                                                                 const ui::ViewControllerPtr& parent, bool animated,
                                                                 int transition) {
    if (!controller || !parent) return;
    ui::ModalTransitionStyle style = ui::ModalTransitionStyle::CoverVertical;
    // Only 0 to 3 are taken as styles. A transition of 2 is cast as it is, while 7 or -1 falls
    // back to CoverVertical.
    if (transition >= 0 && transition <= 3) style = static_cast<ui::ModalTransitionStyle>(transition);
    controller->setModalTransitionStyle(style);
    ui::ViewControllerPtr shown = controller;
    // A modal screen is shown inside a navigation controller, so later screens can be pushed on
    // it; one that already is a navigation controller is not wrapped again.
    if (!dynamic_cast<ui::NavigationController*>(controller.get())) {
        shown = std::make_shared<ui::NavigationController>(controller);
    }
    parent->presentViewController(shown, animated);
}

bool KXNavigator::presentControllerParentModeAnimatedTransition(const ui::ViewControllerPtr& controller,
                                                                const ui::ViewControllerPtr& parent, int32_t mode,
                                                                bool animated, int transition) {
    // False means nothing new was put on show, either for lack of a controller or because it
    // already sits in a container. The opening method cancels its delay on that answer.
    if (!controller) return false;
    // Without a root the controller becomes the root, and parent, mode and transition are ignored.
    if (!root_) {
        setRootViewController(controller);
        return true;
    }
    if (ui::ViewControllerPtr super = VC::superController(*controller)) {
        if (super == parent) return false;
        // Already on show inside some container: each container brings its
        // child to the front, animated only at the outermost one.
        ui::ViewControllerPtr child = controller;
        for (ui::ViewControllerPtr container = super; container;) {
            ui::ViewControllerPtr outer = VC::superController(*container);
            VC::bringControllerToFrontAnimated(*container, child.get(), animated && !outer);
            child = container;
            container = outer;
        }
        return false;
    }
    // Reached with a null parent for the root itself, which is on show already, so there is
    // nothing to add.
    if (!parent) return true;
    KXControllerHooks* hooks = hooksOf(controller.get());
    // Being a popup outranks the mode: a popup controller opened with a modal pattern is still
    // shown as a popup.
    if (hooks && hooks->isPopupViewController()) {
        presentPopupControllerParentAnimated(controller, parent, animated);
    } else if (mode == KXNavigationModeModal) {
        presentModalControllerParentAnimatedTransition(controller, parent, animated, transition);
    } else {
        VC::addSubcontrollerAnimatedTransition(*parent, controller, animated, transition);
    }
    return true;
}

bool KXNavigator::presentControllerParentWithPatternAnimatedTransition(const ui::ViewControllerPtr& controller,
                                                                       std::string_view parentURL,
                                                                       const KXURLNavigatorPatternPtr& pattern,
                                                                       bool animated, int transition) {
    // The screen already on top is left alone, so opening its address twice does not stack it.
    if (!controller || controller == topViewController()) return false;
    std::string parentAddress(parentURL);
    // A parent address given by the caller wins; the pattern's own is used only when the caller
    // gave none.
    if (parentAddress.empty() && pattern && pattern->parentURL()) parentAddress = *pattern->parentURL();
    ui::ViewControllerPtr parent = parentForControllerParent(controller, parentAddress);
    // A parent buried in its containers is brought to the front first, without animation, so the
    // new screen is not added to something out of sight. The null parent passed here selects the
    // bring-to-front path.
    if (parent && parent != topViewController()) {
        presentControllerParentModeAnimatedTransition(parent, nullptr, KXNavigationModeNone, false, 0);
    }
    return presentControllerParentModeAnimatedTransition(controller, parent,
                                                         pattern ? pattern->navigationMode() : KXNavigationModeNone,
                                                         animated, transition);
}

// ---------------------------------------------------------------- opening

void KXNavigator::openOutside(const std::string& url) {
    core::Status opened = ui::openExternalURL(url);
    if (!opened.ok()) std::fprintf(stderr, "navigator: not opened outside: %s\n", opened.error().describe().c_str());
}

ui::ViewControllerPtr KXNavigator::openURLParentQueryStateAnimatedTransitionWithDelay(
    std::string_view url, std::string_view parentURL, const KXURLQuery* query, const core::Value* state,
    bool animated, int transition, bool withDelay) {
    if (url.empty()) return nullptr;
    std::string address(url);
    // The map's app addresses leave at once, without asking the delegate and regardless of
    // opensExternalURLs_.
    if (URLMap_->isAppURL(address)) {
        openOutside(address);
        return nullptr;
    }
    if (!KXURLParts::parse(address).scheme) {
        if (address[0] == '#') {
            // "#name" addresses the current screen.
            std::optional<std::string> current = URL();
            if (!current) return nullptr;
            address = *current + address;
        } else {
            address = "http://" + address;
        }
    }
    // Locked once and held, so the delegate cannot vanish between the calls below. It sees the
    // completed address and can refuse before a controller is made.
    std::shared_ptr<KXNavigatorDelegate> delegate = delegate_.lock();
    if (delegate && !delegate->navigatorShouldOpenURL(*this, address)) return nullptr;
    // Must come before the controller is made, because viewControllerForURLQueryPattern() collects
    // controllers only while the delay count is above zero.
    if (withDelay) beginDelay();

    KXURLNavigatorPatternPtr pattern;
    ui::ViewControllerPtr controller = viewControllerForURLQueryPattern(address, query, &pattern);
    if (controller) {
        // Saved state goes in before the screen is presented, so it appears already restored; a
        // model controller is then told to prepare its model.
        if (state) {
            VC::restoreView(*controller, *state);
            VC::setFrozenState(*controller, *state);
            KXControllerHooks* hooks = hooksOf(controller.get());
            if (hooks && hooks->isModelViewController()) hooks->prepareModel();
        }
        // A delegate answering true takes over the presenting: the controller is returned to the
        // caller without being shown here.
        if (delegate && delegate->navigatorWillOpenURLInViewController(*this, address, controller)) return controller;
        // Transition 0 means the caller has no wish, so the pattern's applies; a caller's 2 stays
        // 2.
        if (transition == 0 && pattern) transition = pattern->transition();
        bool shown =
            presentControllerParentWithPatternAnimatedTransition(controller, parentURL, pattern, animated, transition);
        // When the screen was shown, the delay stays open until somebody calls endDelay().
        if (withDelay && !shown) cancelDelay();
        return controller;
    }
    // No controller matched. The address leaves the application only if external opening was
    // switched on; the delegate is then told with a null controller and its answer has no effect.
    if (!opensExternalURLs_) return nullptr;
    if (delegate) (void)delegate->navigatorWillOpenURLInViewController(*this, address, nullptr);
    openOutside(address);
    return nullptr;
}

// This and the following short forms fill in what the caller leaves out: no parent, query or
// state, transition 0 so that the pattern decides, and no delay.
ui::ViewControllerPtr KXNavigator::openURLAnimated(std::string_view url, bool animated) {
    return openURLParentQueryStateAnimatedTransitionWithDelay(url, {}, nullptr, nullptr, animated, 0, false);
}

ui::ViewControllerPtr KXNavigator::openURLAnimatedTransition(std::string_view url, bool animated, int transition) {
    return openURLParentQueryStateAnimatedTransitionWithDelay(url, {}, nullptr, nullptr, animated, transition, false);
}

ui::ViewControllerPtr KXNavigator::openURLParentAnimated(std::string_view url, std::string_view parentURL,
                                                         bool animated) {
    return openURLParentQueryStateAnimatedTransitionWithDelay(url, parentURL, nullptr, nullptr, animated, 0, false);
}

ui::ViewControllerPtr KXNavigator::openURLQueryAnimated(std::string_view url, const KXURLQuery* query, bool animated) {
    return openURLParentQueryStateAnimatedTransitionWithDelay(url, {}, query, nullptr, animated, 0, false);
}

ui::ViewControllerPtr KXNavigator::openURLParentQueryAnimated(std::string_view url, std::string_view parentURL,
                                                              const KXURLQuery* query, bool animated) {
    return openURLParentQueryStateAnimatedTransitionWithDelay(url, parentURL, query, nullptr, animated, 0, false);
}

ui::ViewControllerPtr KXNavigator::openURLParentQueryAnimatedTransition(std::string_view url,
                                                                        std::string_view parentURL,
                                                                        const KXURLQuery* query, bool animated,
                                                                        int transition) {
    return openURLParentQueryStateAnimatedTransitionWithDelay(url, parentURL, query, nullptr, animated, transition,
                                                              false);
}

ui::ViewControllerPtr KXNavigator::openURLParentQueryAnimatedTransitionWithDelay(std::string_view url,
                                                                                 std::string_view parentURL,
                                                                                 const KXURLQuery* query,
                                                                                 bool animated, int transition,
                                                                                 bool withDelay) {
    return openURLParentQueryStateAnimatedTransitionWithDelay(url, parentURL, query, nullptr, animated, transition,
                                                              withDelay);
}

// Opens in the given order without animation. The answer belongs to the last address alone, so it
// can be null although earlier ones opened; an empty list also gives null.
ui::ViewControllerPtr KXNavigator::openURLs(const std::vector<std::string>& urls) {
    ui::ViewControllerPtr last;
    for (const std::string& url : urls) last = openURLAnimated(url, false);
    return last;
}

// This request and the four like it below are passed to the delegate and nothing else; without a
// living delegate they do nothing.
void KXNavigator::openUserInfo(const std::string& userName) {
    if (auto d = delegate_.lock()) d->navigatorWillOpenUserInfo(*this, userName);
}

void KXNavigator::openPost(const std::string& postId) {
    if (auto d = delegate_.lock()) d->navigatorWillOpenPost(*this, postId);
}

void KXNavigator::openTopic(const std::string& topicId) {
    if (auto d = delegate_.lock()) d->navigatorWillOpenTopic(*this, topicId);
}

void KXNavigator::openEmail(const std::string& address) {
    if (auto d = delegate_.lock()) d->navigatorWillOpenEmail(*this, address);
}

void KXNavigator::openLongPressURL(const std::string& url) {
    if (auto d = delegate_.lock()) d->navigatorWillOpenLongPress(*this, url);
}

ui::ViewControllerPtr KXNavigator::viewControllerForURLQueryPattern(std::string_view url, const KXURLQuery* query,
                                                                    KXURLNavigatorPatternPtr* pattern) {
    if (url.empty()) return nullptr;
    // The last '#' divides the address, so "a#b#c" has the base "a#b".
    size_t hash = url.rfind('#');
    if (hash == std::string_view::npos) {
        ui::ViewControllerPtr controller = URLMap_->objectForURLQueryPattern(url, query, pattern);
        if (!controller) return nullptr;
        VC::setOriginalNavigatorURL(*controller, std::string(url));
        // Remembered so that endDelay() can notify it; outside a delay nothing is collected.
        if (delayCount_ > 0) delayedControllers_.push_back(controller);
        return controller;
    }
    std::string_view base = url.substr(0, hash);
    std::optional<std::string> current = URL();
    // If the base is the address already on top, the message goes to the screen now visible and no
    // controller is asked of the map. Otherwise the base is looked up without the query, which is
    // passed on to the dispatch instead.
    ui::ViewControllerPtr target = current && *current == base
                                       ? visibleViewController()
                                       : URLMap_->objectForURLQueryPattern(base, nullptr, pattern);
    if (!target) return nullptr;
    ui::ViewControllerPtr result = URLMap_->dispatchURLToTargetQuery(url, target.get(), query);
    // The dispatch may name another controller to show; if it gives none, the target itself is the
    // answer.
    return result ? result : target;
}

// ---------------------------------------------------------------- delays

void KXNavigator::beginDelay() {
    // The count stops at 255 rather than going on.
    if (delayCount_ < UINT8_MAX) ++delayCount_;
}

// Delays nest, and only the end that brings the count to zero notifies. After two begins, the
// first end leaves 1 and does nothing; the second reaches 0 and calls every collected controller.
// An end without a begin is ignored.
void KXNavigator::endDelay() {
    if (delayCount_ == 0) return;
    if (--delayCount_ > 0) return;
    // The list is emptied before the calls, so a controller that starts a new delay from
    // delayDidEnd collects into a fresh list and does not disturb this loop.
    std::vector<ui::ViewControllerPtr> delayed = std::move(delayedControllers_);
    delayedControllers_.clear();
    for (const auto& controller : delayed) VC::delayDidEnd(*controller);
}

// Counts down like endDelay(), but at zero the collected controllers are forgotten without being
// notified.
void KXNavigator::cancelDelay() {
    if (delayCount_ == 0) return;
    if (--delayCount_ == 0) delayedControllers_.clear();
}

// ---------------------------------------------------------------- saving and restoring

void KXNavigator::persistControllerPath(const ui::ViewControllerPtr& controller, core::Value& path) {
    ui::ViewControllerPtr current = controller;
    while (current) {
        // A controller without an address gets no entry, yet the walk still goes on through it to
        // what it contains or presents.
        if (std::optional<std::string> url = VC::navigatorURL(*current)) {
            core::Value state = core::Value::dict();
            state.set("__navigatorURL__", *url);
            // The controller can decline to be saved, in which case its entry is dropped.
            if (VC::persistView(*current, state)) path.push(std::move(state));
        }
        VC::persistNavigationPath(*current, path);
        ui::ViewController* modal = current->presentedViewController();
        // A modal is followed only from the controller that presented it, so it is not entered
        // under another one.
        if (modal && modal->presentingViewController() == current.get()) {
            current = shared(modal);
            continue;
        }
        ui::ViewControllerPtr popup = VC::popupViewController(*current);
        if (popup && VC::superController(*popup) == current) {
            current = popup;
            continue;
        }
        break;
    }
}

void KXNavigator::persistViewControllers() {
    core::Value path = core::Value::array();
    if (root_) persistControllerPath(root_, path);
    core::Settings& settings = core::Settings::shared();
    // With nothing to save, an older history is removed, so that the next restore does not bring
    // back screens that were no longer open.
    if (path.empty()) {
        resetDefaults();
        return;
    }
    bool important = false;
    // One entry with the key is enough to mark the whole history; the key's value is not looked
    // at.
    for (const core::Value& entry : path.items()) important = important || entry.has("__important__");
    settings.set(kHistoryKey, path);
    settings.set(kHistoryTimeKey, core::Value::date(secondsSince1970()));
    settings.set(kHistoryImportantKey, important ? 1 : 0);
    (void)settings.synchronize();  // a failed write is logged by the store
}

void KXNavigator::resetDefaults() {
    core::Settings& settings = core::Settings::shared();
    settings.remove(kHistoryKey);
    settings.remove(kHistoryTimeKey);
    settings.remove(kHistoryImportantKey);
    (void)settings.synchronize();  // a failed write is logged by the store
}

ui::ViewControllerPtr KXNavigator::restoreViewControllers() {
    core::Settings& settings = core::Settings::shared();
    core::Value history = settings.arrayForKey(kHistoryKey);
    core::Value time = settings.dateForKey(kHistoryTimeKey);
    bool important = settings.integerForKey(kHistoryImportantKey) != 0;
    // An age of 0 means the history does not expire, and an important one is exempt. With an age
    // of 3600, a history saved 4000 seconds ago is ignored, and so is one without a saved date.
    if (persistenceExpirationAge_ != 0 && !important) {
        bool expired = !time.isDate() || secondsSince1970() - time.dateValue() > persistenceExpirationAge_;
        if (expired) return nullptr;
    }
    ui::ViewControllerPtr last;
    bool passedContainer = false;
    for (const core::Value& entry : history.items()) {
        std::string url = entry["__navigatorURL__"].stringValue();
        // The whole entry is handed over as the state, so each screen gets back the dictionary it
        // filled when saving. Animation is off because several screens may open in a row.
        ui::ViewControllerPtr controller =
            openURLParentQueryStateAnimatedTransitionWithDelay(url, {}, nullptr, &entry, false, 0, false);
        // An entry that opens no controller is skipped and the rest are still tried.
        if (!controller) continue;
        last = controller;
        // Mode 1 stops at the first screen after a container. The test comes before the flag is
        // set, so the container does not end the loop itself: from container, A, B it opens the
        // container and A, not B.
        if (persistenceMode_ == 1 && passedContainer) break;
        if (VC::canContainControllers(*controller)) passedContainer = true;
    }
    window()->makeKeyAndVisible();
    return last;
}

void KXNavigator::removeAllViewControllers() {
    if (root_) {
        // Uses window_ directly, because window() could create a window just to empty it.
        std::shared_ptr<ui::Window> w = window_.lock();
        // The window's root is cleared only if it is ours. Otherwise just our view is taken out,
        // and only if loaded, since asking for view() could load it.
        if (w && ui::rootViewController(*w) == root_.get()) {
            ui::setRootViewController(*w, nullptr);
        } else if (root_->isViewLoaded()) {
            root_->view()->removeFromSuperview();
        }
    }
    root_.reset();
    // The map's objects go too, so a later opening does not meet controllers from the screens just
    // removed.
    URLMap_->removeAllObjects();
}

// Walks up the super controllers and writes the innermost key first: a page with key "0" in a tab
// with key "1" of the root gives "0/1". A null controller gives no value, while one without a
// super controller gives an empty path.
std::optional<std::string> KXNavigator::pathForObject(const ui::ViewController* controller) {
    if (!controller) return std::nullopt;
    std::string path;
    ui::ViewControllerPtr child = std::const_pointer_cast<ui::ViewController>(controller->weak_from_this().lock());
    if (!child) return path;
    while (ui::ViewControllerPtr parent = VC::superController(*child)) {
        // A level whose parent has no key for the child is left out of the path, but the walk goes
        // on upward.
        if (std::optional<std::string> key = VC::keyForSubcontroller(*parent, child.get())) {
            if (!path.empty()) path += '/';
            path += *key;
        }
        child = parent;
    }
    return path;
}

ui::ViewControllerPtr KXNavigator::objectForPath(std::string_view path) {
    std::vector<std::string_view> keys;
    size_t start = 0;
    while (true) {
        size_t end = path.find('/', start);
        keys.push_back(path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    ui::ViewControllerPtr controller = root_;
    // Paths run from the inside out, so the keys are used from the end: for "0/1" the root is
    // asked for "1" and that controller for "0". A key that finds nothing ends the loop with null.
    for (auto it = keys.rbegin(); it != keys.rend() && controller; ++it) {
        controller = VC::subcontrollerForKey(*controller, *it);
    }
    return controller;
}

void KXNavigator::reload() {
    ui::ViewControllerPtr visible = visibleViewController();
    KXControllerHooks* hooks = hooksOf(visible.get());
    // Only a model controller reloads; with another kind of screen, or none, the request is
    // dropped.
    if (hooks && hooks->isModelViewController()) hooks->reload();
}

// ---------------------------------------------------------------- free functions

ui::ViewControllerPtr KXNavigatorOpenURL(std::string_view url) { return KXNavigator::navigator().openURLAnimated(url, true); }
// These shortcuts create the navigator if there is none yet, and have no effect until it has a
// delegate.
void KXNavigatorOpenUserInfo(const std::string& userName) { KXNavigator::navigator().openUserInfo(userName); }
void KXNavigatorOpenPost(const std::string& postId) { KXNavigator::navigator().openPost(postId); }
void KXNavigatorOpenTopic(const std::string& topicId) { KXNavigator::navigator().openTopic(topicId); }
void KXNavigatorOpenEmail(const std::string& address) { KXNavigator::navigator().openEmail(address); }
void KXNavigatorOpenLongPressURL(const std::string& url) { KXNavigator::navigator().openLongPressURL(url); }
