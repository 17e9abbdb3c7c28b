// What every view controller answers for the navigator and the toolkit's
// screens: a navigator URL, a logical parent (superController) and a popup
// controller kept in process-wide side tables keyed by the controller's
// identity, the neighbours in its navigation stack, saving and restoring its
// view state, the sub-controller operations through which the navigator
// presents, brings to front, finds and saves screens, showing and hiding the
// bars, and a clean-up when any controller is destroyed.
//
// The navigation and tab bar controllers answer the sub-controller
// operations as containers (UINavigationControllerKXCategory,
// UITabBarControllerKXCategory); every other controller with the defaults.
// Screens that keep state or have a model answer the navigator through
// KXControllerHooks, which the toolkit's base screens derive from.
//
// Method exchange has no form here: the platform's view controller runs a
// destruction hook and the navigation controller a pop hook, which the
// toolkit installs (installHooks) — the destruction step as soon as a side
// table or the navigator exists, the pop step when the navigator is made.
//
// Parents and popups are held weakly: an entry reads null once its
// controller is gone. Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Value.h"

namespace ui {
class View;
class ViewController;
class NavigationController;
class TabBarController;
using ViewControllerPtr = std::shared_ptr<ViewController>;
}  // namespace ui

// What a screen may answer beyond the platform controller. Derive a
// controller from it (beside ui::ViewController) and override; every
// default is what a plain controller answers.
class KXControllerHooks {
public:
    virtual ~KXControllerHooks();
    // Adds the screen's state to `state` (a dictionary) and answers whether
    // the entry should be kept.
    virtual bool persistView(core::Value& state) { return true; }
    virtual void restoreView(const core::Value& state) {}
    // The state kept while the view is released (the base screen keeps one).
    virtual core::Value frozenState() const { return {}; }
    virtual void setFrozenState(const core::Value& state) {}
    // A navigator delay that held this screen back has ended.
    virtual void delayDidEnd() {}
    // Screens that watch a model: a shake reloads them, and a restored
    // screen makes its model before it appears.
    virtual bool isModelViewController() const { return false; }
    virtual void reload() {}
    virtual void prepareModel() {}
    // Popup screens are shown over their parent's view. The navigator keeps
    // no reference to a popup: showInView keeps it alive (a KXPopupView does).
    virtual bool isPopupViewController() const { return false; }
    virtual void showInView(ui::View& view, bool animated) {}
    // The results controller of an active search display, when there is one.
    virtual ui::ViewControllerPtr activeSearchResultsViewController() const { return nullptr; }
    // The view that turns along on rotation above the content.
    virtual ui::View* rotatingHeaderView() { return nullptr; }
};

namespace UIViewControllerKXCategory {

// Installs the destruction step (once).
void installHooks();

// The clean-up at destruction: the URL map forgets the controller kept for
// its navigator URL (when that controller is gone), then its URL, parent and
// popup entries go.
void ttdealloc(const ui::ViewController* controller);

std::optional<std::string> navigatorURL(const ui::ViewController& controller);
std::optional<std::string> originalNavigatorURL(const ui::ViewController& controller);
// Nothing removes the entry.
void setOriginalNavigatorURL(const ui::ViewController& controller, std::optional<std::string> url);

core::Value frozenState(const ui::ViewController& controller);
void setFrozenState(ui::ViewController& controller, const core::Value& state);

// Yes for navigation and tab bar controllers.
bool canContainControllers(const ui::ViewController& controller);
// The platform parent when there is one, else the logical parent.
ui::ViewControllerPtr superController(const ui::ViewController& controller);
// Null removes the entry.
void setSuperController(const ui::ViewController& controller, const ui::ViewControllerPtr& parent);
// A navigation controller's top controller, a tab bar controller's selected one; else null.
ui::ViewControllerPtr topSubcontroller(const ui::ViewController& controller);
// The controller just below (above) this one in its navigation stack; null
// when it is not in one, is the first (the top) one, or the stack is shorter than two.
ui::ViewControllerPtr previousViewController(const ui::ViewController& controller);
ui::ViewControllerPtr nextViewController(const ui::ViewController& controller);
ui::ViewControllerPtr popupViewController(const ui::ViewController& controller);
void setPopupViewController(const ui::ViewController& controller, const ui::ViewControllerPtr& popup);

// A navigation controller pushes (with the transition when animated and it is
// not 0), a tab bar controller selects, any other controller passes the call
// to its navigation controller.
void addSubcontrollerAnimatedTransition(ui::ViewController& container, ui::ViewControllerPtr controller,
                                        bool animated, int transition);
// Pops the top of the controller's navigation controller (animated).
void removeFromSupercontroller(ui::ViewController& controller);
void removeFromSupercontrollerAnimated(ui::ViewController& controller, bool animated);
// A navigation controller pops back to the controller (when it is in the
// stack and not on top), a tab bar controller selects it; others do nothing.
void bringControllerToFrontAnimated(ui::ViewController& container, ui::ViewController* controller, bool animated);
// A navigation controller: the controller's index as decimal text; others nothing.
std::optional<std::string> keyForSubcontroller(const ui::ViewController& container,
                                               const ui::ViewController* controller);
// A navigation controller: the controller at the key's number (a key that is
// no number reads 0); null past the stack; others null.
ui::ViewControllerPtr subcontrollerForKey(const ui::ViewController& container, std::string_view key);

bool persistView(ui::ViewController& controller, core::Value& state);
void restoreView(ui::ViewController& controller, const core::Value& state);
// A container saves its children (bottom first) through the navigator; others nothing.
void persistNavigationPath(ui::ViewController& container, core::Value& path);
void delayDidEnd(ui::ViewController& controller);

// Shows or hides the status strip and fades the navigation bar (0.3 s when animated).
void showBarsAnimated(ui::ViewController& controller, bool show, bool animated);
// Dismisses, animated, what the controller presents — or, when it presents
// nothing, the presented controller it sits in.
void dismissModalViewController(ui::ViewController& controller);

}  // namespace UIViewControllerKXCategory

namespace UINavigationControllerKXCategory {

// 1 ↔ 2 (flip from the left, from the right), 3 ↔ 4 (curl up, curl down); anything else 0.
int invertTransition(int transition);
// Holds the shared request queue, pushes without the platform slide and runs
// the transition for 0.7 s; the queue resumes when it ends. The new screen
// comes in from the left (1), from the right (2), rises (3); with 4 the old
// one falls away; other numbers fade.
void pushViewControllerAnimatedWithTransition(ui::NavigationController& nav, ui::ViewControllerPtr controller,
                                              int transition);
ui::ViewControllerPtr popViewControllerAnimatedWithTransition(ui::NavigationController& nav, int transition);
// Resumes the shared request queue.
void pushAnimationDidStop();
// Every pop of a navigation controller: animated, of a screen whose
// navigator URL's pattern has a transition, it runs the inverse transition;
// otherwise the platform's pop.
ui::ViewControllerPtr popViewControllerAnimated2(ui::NavigationController& nav, bool animated);
// The popup controller's rotating header view, when there is a popup.
ui::View* rotatingHeaderView(ui::NavigationController& nav);

}  // namespace UINavigationControllerKXCategory

namespace UITabBarControllerKXCategory {

// The controller itself when it can contain controllers; otherwise a new
// navigation controller holding it.
ui::ViewControllerPtr rootControllerForController(ui::ViewControllerPtr controller);
// A screen for each address (through the navigator), wrapped as above; addresses without one are skipped.
void setTabURLs(ui::TabBarController& tabs, const std::vector<std::string>& urls);

}  // namespace UITabBarControllerKXCategory
