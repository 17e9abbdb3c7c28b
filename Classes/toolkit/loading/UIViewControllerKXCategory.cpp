/*
 * Gives view controllers a URL, a logical parent and a popup through one process-wide table keyed
 * by controller address, and answers the container operations by testing with dynamic_cast for a
 * navigation controller, a tab bar controller or KXControllerHooks. The first stored value creates
 * the table and installs the destruction hook, which later erases the controller's entry and may
 * clear its place in the URL map. Pushes and pops with a numbered transition suspend the shared
 * request queue and resume it by a timer as long as the transition. The table has no lock, so the
 * calls belong on one thread.
 */
#include "toolkit/loading/UIViewControllerKXCategory.h"

#include <algorithm>
#include <unordered_map>

#include "core/MainQueue.h"
#include "toolkit/loading/KXNavigator.h"
#include "toolkit/loading/KXRequestQueueHook.h"
#include "toolkit/loading/KXURLPattern.h"
#include "ui/Application.h"
#include "ui/NavigationBar.h"
#include "ui/NavigationController.h"
#include "ui/TabBarController.h"
#include "ui/ViewController.h"

KXControllerHooks::~KXControllerHooks() = default;

namespace {

// Serves both as the length of a screen transition and as the delay before the request queue
// resumes, so the two stay in step.
constexpr double kTransitionDuration = 0.7;
constexpr double kBarsDuration = 0.3;

// Parent and popup are weak, so an entry keeps no screen alive and two controllers that name each
// other can still be freed.
struct SideEntry {
    std::optional<std::string> URL;
    std::weak_ptr<ui::ViewController> parent;
    std::weak_ptr<ui::ViewController> popup;
};
using SideTable = std::unordered_map<const ui::ViewController*, SideEntry>;

// Never destroyed: controllers may die after static destruction began.
SideTable*& tableSlot() {
    // Stays null until something is stored, so readers can tell an unused table without creating
    // it.
    static SideTable* table = nullptr;
    return table;
}

// Only writes come through here; lookups and clearing use tableSlot and leave a missing table
// missing.
SideTable& table() {
    SideTable*& slot = tableSlot();
    if (!slot) {
        slot = new SideTable();
        // An entry must go when its controller does, or a later controller
        // at the same address would inherit it.
        UIViewControllerKXCategory::installHooks();
    }
    return *slot;
}

// The pointer survives insertions for other controllers, as unordered_map does not move its
// elements, but not the erasing of this entry.
const SideEntry* findEntry(const ui::ViewController& controller) {
    SideTable* t = tableSlot();
    if (!t) return nullptr;
    auto it = t->find(&controller);
    return it == t->end() ? nullptr : &it->second;
}

// Clears part of the controller's entry (when there is one) and drops the
// entry once nothing is left in it.
template <class Clear>
void clearEntry(const ui::ViewController& controller, Clear clear) {
    SideTable* t = tableSlot();
    if (!t) return;
    auto it = t->find(&controller);
    if (it == t->end()) return;
    clear(it->second);
    // An expired parent or popup counts as empty, so clearing the URL of an entry whose parent has
    // died removes the entry too.
    if (!it->second.URL && it->second.parent.expired() && it->second.popup.expired()) t->erase(it);
}

// Sets one slot of the controller's entry, or empties it for an empty value
// (see clearEntry).
template <class Slot, class Value>
void setEntrySlot(const ui::ViewController& controller, Slot SideEntry::*slot, Value value) {
    // Works for an optional and for a shared pointer, as both test false when empty. An optional
    // that holds an empty string still counts as a value and is stored.
    if (!value) {
        clearEntry(controller, [slot](SideEntry& e) { (e.*slot).reset(); });
        return;
    }
    // Makes the entry when the controller has none yet; the other two slots keep what they hold.
    table()[&controller].*slot = std::move(value);
}

// Turns a raw pointer of the platform into an owning one. For a controller that no shared_ptr
// owns, weak_from_this leads to null where shared_from_this would throw.
ui::ViewControllerPtr shared(ui::ViewController* controller) {
    return controller ? controller->weak_from_this().lock() : nullptr;
}

// A cross cast between sibling bases: a screen that does not derive from KXControllerHooks gives
// null, and the callers then use their default.
KXControllerHooks* hooksOf(ui::ViewController& controller) { return dynamic_cast<KXControllerHooks*>(&controller); }

ui::NavigationTransition screenTransition(int transition) {
    switch (transition) {
        case 1: return ui::NavigationTransition::FromLeft;
        case 2: return ui::NavigationTransition::FromRight;
        case 3: return ui::NavigationTransition::Up;
        case 4: return ui::NavigationTransition::Down;
        // Numbers outside 1 to 4 end here, 0 included.
        default: return ui::NavigationTransition::Fade;
    }
}

// The queue resumes when the transition has run, whatever became of the
// screens meanwhile: the call belongs to no screen.
void resumeQueueAfterTransition() {
    // Its address is the owner handed to the timer; being static, it outlives the screens
    // involved.
    static const int owner = 0;
    core::MainQueue::shared().after(kTransitionDuration, [] { UINavigationControllerKXCategory::pushAnimationDidStop(); },
                                    &owner);
}

}  // namespace

// ================================================================ UIViewController

namespace UIViewControllerKXCategory {

void installHooks() {
    static bool installed = false;
    if (installed) return;
    // Later calls leave the platform's hook alone, so one set there afterwards is not overwritten.
    installed = true;
    ui::ViewController::setDestructionHook([](const ui::ViewController* controller) { ttdealloc(controller); });
}

// Runs while the controller is being destroyed, so the pointer is used as a key and is not
// dereferenced.
void ttdealloc(const ui::ViewController* controller) {
    SideTable* t = tableSlot();
    if (!t || !controller) return;
    auto it = t->find(controller);
    if (it == t->end()) return;
    if (it->second.URL) {
        // Without a navigator there is no map to tidy, but the side entry still goes.
        if (KXNavigator* navigator = KXNavigator::existingNavigator()) {
            KXURLMap& map = navigator->URLMap();
            // Only the entry of this controller (gone by now), never another
            // controller kept for the same address since.
            if (!map.storedObjectForURL(*it->second.URL)) map.removeObjectForURL(*it->second.URL);
        }
    }
    // Erased last, because the URL used above lives inside this entry.
    t->erase(it);
}

std::optional<std::string> navigatorURL(const ui::ViewController& controller) {
    return originalNavigatorURL(controller);
}

std::optional<std::string> originalNavigatorURL(const ui::ViewController& controller) {
    const SideEntry* entry = findEntry(controller);
    return entry ? entry->URL : std::nullopt;
}

// Passing nothing clears the slot, and drops the whole entry when neither parent nor popup is
// left.
void setOriginalNavigatorURL(const ui::ViewController& controller, std::optional<std::string> url) {
    setEntrySlot(controller, &SideEntry::URL, std::move(url));
}

core::Value frozenState(const ui::ViewController& controller) {
    auto* hooks = dynamic_cast<const KXControllerHooks*>(&controller);
    return hooks ? hooks->frozenState() : core::Value();
}

void setFrozenState(ui::ViewController& controller, const core::Value& state) {
    if (KXControllerHooks* hooks = hooksOf(controller)) hooks->setFrozenState(state);
}

bool canContainControllers(const ui::ViewController& controller) {
    return dynamic_cast<const ui::NavigationController*>(&controller) ||
           dynamic_cast<const ui::TabBarController*>(&controller);
}

// The platform parent wins over a stored one, so the logical parent shows only while the
// controller stands outside a platform container. A platform parent without a shared owner gives
// null and does not fall back to the stored one.
ui::ViewControllerPtr superController(const ui::ViewController& controller) {
    if (ui::ViewController* parent = controller.parentViewController()) return shared(parent);
    const SideEntry* entry = findEntry(controller);
    return entry ? entry->parent.lock() : nullptr;
}

// Stored weakly: the caller must see to it that something else keeps the parent alive.
void setSuperController(const ui::ViewController& controller, const ui::ViewControllerPtr& parent) {
    setEntrySlot(controller, &SideEntry::parent, parent);
}

ui::ViewControllerPtr topSubcontroller(const ui::ViewController& controller) {
    if (auto* nav = dynamic_cast<const ui::NavigationController*>(&controller)) return shared(nav->topViewController());
    if (auto* tabs = dynamic_cast<const ui::TabBarController*>(&controller)) {
        return shared(tabs->selectedViewController());
    }
    return nullptr;
}

namespace {

// The controller's place in its navigation stack, or nothing.
std::optional<size_t> stackIndex(const ui::ViewController& controller,
                                 const std::vector<ui::ViewControllerPtr>** stack) {
    // The stack pointer is written only on success and refers to the navigation controller's own
    // list, so a caller must use it before that list changes.
    ui::NavigationController* nav = controller.navigationController();
    if (!nav) return std::nullopt;
    const auto& list = nav->viewControllers();
    auto it = std::find_if(list.begin(), list.end(), [&](const auto& c) { return c.get() == &controller; });
    if (it == list.end()) return std::nullopt;
    *stack = &list;
    return static_cast<size_t>(it - list.begin());
}

}  // namespace

ui::ViewControllerPtr previousViewController(const ui::ViewController& controller) {
    const std::vector<ui::ViewControllerPtr>* stack = nullptr;
    std::optional<size_t> index = stackIndex(controller, &stack);
    // The test for index 0 keeps the subtraction below from wrapping round in size_t. In a stack
    // of A, B, C, controller B has index 1 and gets A at index 0.
    if (!index || stack->size() < 2 || *index == 0) return nullptr;
    return (*stack)[*index - 1];
}

ui::ViewControllerPtr nextViewController(const ui::ViewController& controller) {
    const std::vector<ui::ViewControllerPtr>* stack = nullptr;
    std::optional<size_t> index = stackIndex(controller, &stack);
    // With three controllers the top one has index 2, and 2 + 1 >= 3 gives null.
    if (!index || stack->size() < 2 || *index + 1 >= stack->size()) return nullptr;
    return (*stack)[*index + 1];
}

ui::ViewControllerPtr popupViewController(const ui::ViewController& controller) {
    const SideEntry* entry = findEntry(controller);
    return entry ? entry->popup.lock() : nullptr;
}

void setPopupViewController(const ui::ViewController& controller, const ui::ViewControllerPtr& popup) {
    setEntrySlot(controller, &SideEntry::popup, popup);
}

void addSubcontrollerAnimatedTransition(ui::ViewController& container, ui::ViewControllerPtr controller,
                                        bool animated, int transition) {
    if (!controller) return;
    if (auto* nav = dynamic_cast<ui::NavigationController*>(&container)) {
        if (animated && transition != 0) {
            UINavigationControllerKXCategory::pushViewControllerAnimatedWithTransition(*nav, std::move(controller),
                                                                                       transition);
        } else {
            nav->pushViewController(std::move(controller), animated);
        }
        return;
    }
    if (auto* tabs = dynamic_cast<ui::TabBarController*>(&container)) {
        // Only a raw pointer is passed on, so no ownership moves here: the controller must already
        // be held elsewhere, or it goes when this parameter is released.
        tabs->setSelectedViewController(controller.get());
        return;
    }
    // The call repeats one time at most, as the target is a navigation controller and the first
    // branch takes it. Without a navigation controller nothing is shown and the reference is
    // dropped.
    if (ui::NavigationController* nav = container.navigationController()) {
        addSubcontrollerAnimatedTransition(*nav, std::move(controller), animated, transition);
    }
}

void removeFromSupercontroller(ui::ViewController& controller) { removeFromSupercontrollerAnimated(controller, true); }

void removeFromSupercontrollerAnimated(ui::ViewController& controller, bool animated) {
    // The bool overload is the one a pop hook can take over, so a screen that came with a
    // transition can leave by its inverse. The popped controller is let go here and lives on only
    // if something else holds it.
    if (ui::NavigationController* nav = controller.navigationController()) (void)nav->popViewController(animated);
}

void bringControllerToFrontAnimated(ui::ViewController& container, ui::ViewController* controller, bool animated) {
    if (!controller) return;
    if (auto* nav = dynamic_cast<ui::NavigationController*>(&container)) {
        const auto& stack = nav->viewControllers();
        auto it = std::find_if(stack.begin(), stack.end(), [&](const auto& c) { return c.get() == controller; });
        // Searching first means popToViewController is asked only for a controller that is in the
        // stack, below the top.
        if (it != stack.end() && controller != nav->topViewController()) {
            (void)nav->popToViewController(controller, animated);
        }
        return;
    }
    if (auto* tabs = dynamic_cast<ui::TabBarController*>(&container)) tabs->setSelectedViewController(controller);
}

std::optional<std::string> keyForSubcontroller(const ui::ViewController& container,
                                               const ui::ViewController* controller) {
    auto* nav = dynamic_cast<const ui::NavigationController*>(&container);
    if (!nav || !controller) return std::nullopt;
    const auto& stack = nav->viewControllers();
    auto it = std::find_if(stack.begin(), stack.end(), [&](const auto& c) { return c.get() == controller; });
    if (it == stack.end()) return std::nullopt;
    // The key is a position counted from the bottom, not an identity: the root is "0" and the
    // third controller "2". It finds the same screen again only if the stack is rebuilt in the
    // same order.
    return std::to_string(it - stack.begin());
}

ui::ViewControllerPtr subcontrollerForKey(const ui::ViewController& container, std::string_view key) {
    auto* nav = dynamic_cast<const ui::NavigationController*>(&container);
    if (!nav) return nullptr;
    int index = KXURLArgumentText::intValue(key);
    const auto& stack = nav->viewControllers();
    // With three controllers, key "2" gives the top one and "3" gives null; a negative number must
    // be caught before the cast to size_t turns it into a huge one.
    if (index < 0 || static_cast<size_t>(index) >= stack.size()) return nullptr;
    return stack[static_cast<size_t>(index)];
}

bool persistView(ui::ViewController& controller, core::Value& state) {
    KXControllerHooks* hooks = hooksOf(controller);
    // True for a screen without hooks, so its entry is kept although it added no state.
    return hooks ? hooks->persistView(state) : true;
}

void restoreView(ui::ViewController& controller, const core::Value& state) {
    if (KXControllerHooks* hooks = hooksOf(controller)) hooks->restoreView(state);
}

void persistNavigationPath(ui::ViewController& container, core::Value& path) {
    if (auto* nav = dynamic_cast<ui::NavigationController*>(&container)) {
        // A copy: saving must not trip over a stack that changes meanwhile.
        std::vector<ui::ViewControllerPtr> stack = nav->viewControllers();
        for (const auto& child : stack) KXNavigator::navigator().persistControllerPath(child, path);
        return;
    }
    if (auto* tabs = dynamic_cast<ui::TabBarController*>(&container)) {
        // Only the selected tab is saved; the others leave nothing in the path.
        if (ui::ViewControllerPtr selected = shared(tabs->selectedViewController())) {
            KXNavigator::navigator().persistControllerPath(selected, path);
        }
    }
}

void delayDidEnd(ui::ViewController& controller) {
    if (KXControllerHooks* hooks = hooksOf(controller)) hooks->delayDidEnd();
}

void showBarsAnimated(ui::ViewController& controller, bool show, bool animated) {
    // Comes before the test for a navigation controller, so the status bar changes even for a
    // screen that has no navigation bar to fade.
    ui::Application::shared().setStatusBarHidden(!show, animated);
    ui::NavigationController* nav = controller.navigationController();
    if (!nav) return;
    ui::NavigationBar& bar = nav->navigationBar();
    double alpha = show ? 1.0 : 0.0;
    if (animated) {
        ui::View::animate(kBarsDuration, [&bar, alpha] { bar.setAlpha(alpha); });
    } else {
        bar.setAlpha(alpha);
    }
}

void dismissModalViewController(ui::ViewController& controller) {
    // What this controller presents; else the presented controller that holds
    // it (a screen inside the navigation controller it was presented in).
    ui::ViewController* dismissing = &controller;
    if (!dismissing->presentedViewController()) {
        while (dismissing && !dismissing->presentingViewController()) dismissing = dismissing->parentViewController();
        // No controller up the chain of parents was presented, so there is nothing to dismiss.
        if (!dismissing) return;
    }
    dismissing->dismissViewController(true);
}

}  // namespace UIViewControllerKXCategory

// ================================================================ UINavigationController

namespace UINavigationControllerKXCategory {

// Lets a screen leave by the reverse of the way it came: pushed with 3, it is popped with 4.
int invertTransition(int transition) {
    switch (transition) {
        case 1: return 2;
        case 2: return 1;
        case 3: return 4;
        case 4: return 3;
        // A number such as 7 fades on push, becomes 0 here and then fades again on pop, since
        // screenTransition treats both alike.
        default: return 0;
    }
}

void pushAnimationDidStop() { KXSetRequestQueueSuspended(false); }

void pushViewControllerAnimatedWithTransition(ui::NavigationController& nav, ui::ViewControllerPtr controller,
                                              int transition) {
    // Whoever suspends the queue must also start the timer with resumeQueueAfterTransition, or
    // requests would stay held.
    KXSetRequestQueueSuspended(true);
    nav.pushViewController(std::move(controller), screenTransition(transition), kTransitionDuration);
    resumeQueueAfterTransition();
}

ui::ViewControllerPtr popViewControllerAnimatedWithTransition(ui::NavigationController& nav, int transition) {
    KXSetRequestQueueSuspended(true);
    ui::ViewControllerPtr popped = nav.popViewController(screenTransition(transition), kTransitionDuration);
    // Started whatever the pop returned, since the queue is already held.
    resumeQueueAfterTransition();
    return popped;
}

// Answers the bool overload of popViewController, so it must itself pop only with the overload
// that takes a transition and a duration; the bool one would lead back here.
ui::ViewControllerPtr popViewControllerAnimated2(ui::NavigationController& nav, bool animated) {
    if (animated) {
        // The transition comes from the screen about to leave, so it is looked up before the pop.
        // Without a stored URL or a navigator it is 0, and the platform's pop runs.
        if (ui::ViewController* top = nav.topViewController()) {
            std::optional<std::string> url = UIViewControllerKXCategory::navigatorURL(*top);
            KXNavigator* navigator = KXNavigator::existingNavigator();
            int transition = url && navigator ? navigator->URLMap().transitionForURL(*url) : 0;
            if (transition != 0) return popViewControllerAnimatedWithTransition(nav, invertTransition(transition));
        }
    }
    // The platform's own pop (the overload that no hook takes over).
    return nav.popViewController(animated ? ui::NavigationTransition::Push : ui::NavigationTransition::None,
                                 ui::NavigationController::kPushDuration);
}

ui::View* rotatingHeaderView(ui::NavigationController& nav) {
    // Looks at the popup stored for the navigation controller itself, not for its top screen. The
    // view comes back as a raw pointer, so something else must keep the popup alive while it is
    // used.
    ui::ViewControllerPtr popup = UIViewControllerKXCategory::popupViewController(nav);
    KXControllerHooks* hooks = popup ? hooksOf(*popup) : nullptr;
    return hooks ? hooks->rotatingHeaderView() : nullptr;
}

}  // namespace UINavigationControllerKXCategory

// ================================================================ UITabBarController

namespace UITabBarControllerKXCategory {

ui::ViewControllerPtr rootControllerForController(ui::ViewControllerPtr controller) {
    // A null controller is passed back as null and does not get wrapped.
    if (!controller || UIViewControllerKXCategory::canContainControllers(*controller)) return controller;
    return std::make_shared<ui::NavigationController>(std::move(controller));
}

void setTabURLs(ui::TabBarController& tabs, const std::vector<std::string>& urls) {
    std::vector<ui::ViewControllerPtr> controllers;
    for (const std::string& url : urls) {
        // Skipping closes the gap, so tab positions can differ from positions in the list: of
        // three addresses with no screen for the second, the third becomes tab 1.
        if (ui::ViewControllerPtr controller = KXNavigator::navigator().viewControllerForURL(url)) {
            controllers.push_back(rootControllerForController(std::move(controller)));
        }
    }
    tabs.setViewControllers(std::move(controllers));
}

}  // namespace UITabBarControllerKXCategory
