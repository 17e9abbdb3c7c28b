// The navigation controller: a stack of screens under a navigation bar, with
// an optional toolbar at the bottom that shows the top screen's toolbar items.
//
// Pushing slides the new screen in from the right (0.35 s) while the old one
// leaves to the left; popping does the reverse; the bar fades to the new top
// item. Pushes and pops with a transition (flips and curls of the toolkit)
// slide from the left, the right, the bottom or to the bottom instead, so that
// each keeps its inverse. While a transition runs, touches are ignored; a new
// push or pop first finishes the running one.
//
// Appearance order on a push (and the same with the roles swapped on a pop):
//   delegate willShow(new), new.viewWillAppear, old.viewWillDisappear,
//   [the slide], old.viewDidDisappear, new.viewDidAppear, delegate didShow(new).
// A controller popped from the middle of the stack (pop to root or to a
// controller) gets no appearance callbacks. Popped controllers leave the
// navigation controller (their parent is cleared) when the transition ends.
//
// The back button pops through popViewController(bool), which subclasses may
// override to run their own transition (the toolkit's inverse transitions).
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "ui/ViewController.h"

namespace ui {

class NavigationBar;
class Toolbar;
class NavigationController;

class NavigationControllerDelegate {
public:
    virtual ~NavigationControllerDelegate();
    virtual void willShowViewController(NavigationController& nav, ViewController& controller, bool animated) {}
    virtual void didShowViewController(NavigationController& nav, ViewController& controller, bool animated) {}
};

// How a transition moves the screens.
enum class NavigationTransition {
    None = 0,
    Push = 1,       // the new screen from the right (a pop: from the left)
    FromLeft = 2,   // the new screen slides in from the left
    FromRight = 3,  // the new screen slides in from the right
    Up = 4,         // the new screen rises from the bottom
    Down = 5,       // the old screen falls away to the bottom
    Fade = 6,
};

class NavigationController : public ViewController {
public:
    static constexpr double kPushDuration = 0.35;

    explicit NavigationController(ViewControllerPtr root = nullptr);
    ~NavigationController() override;

    // ---- the stack ----
    const std::vector<ViewControllerPtr>& viewControllers() const { return stack_; }
    // Replaces the stack; animated like a push when the new top is new, like
    // a pop when it was in the stack.
    void setViewControllers(std::vector<ViewControllerPtr> controllers, bool animated = false);
    ViewController* topViewController() const { return stack_.empty() ? nullptr : stack_.back().get(); }
    // The top controller, or what it presents.
    ViewController* visibleViewController() const;

    // A controller already in a stack (or with another parent) is refused.
    void pushViewController(ViewControllerPtr controller, bool animated);
    void pushViewController(ViewControllerPtr controller, NavigationTransition transition,
                            double duration = kPushDuration);
    // Pops the top controller (never the root); answers it, or null. The back
    // button calls this with animated = true. The pop hook, when set, is
    // asked first.
    virtual ViewControllerPtr popViewController(bool animated);
    // A process-wide step that may take over popViewController(bool) of every
    // navigation controller (the toolkit's inverse transitions): it answers
    // true when it popped, with the popped controller in `popped`. An empty
    // function removes it.
    using PopHook = std::function<bool(NavigationController& nav, bool animated, ViewControllerPtr& popped)>;
    static void setPopHook(PopHook hook);
    ViewControllerPtr popViewController(NavigationTransition transition, double duration = kPushDuration);
    // Answer the popped controllers, bottom first.
    std::vector<ViewControllerPtr> popToRootViewController(bool animated);
    std::vector<ViewControllerPtr> popToViewController(ViewController* controller, bool animated);
    // Whether a push or pop is running.
    bool isTransitioning() const;

    // ---- bars ----
    NavigationBar& navigationBar();
    bool isNavigationBarHidden() const { return barHidden_; }
    void setNavigationBarHidden(bool hidden, bool animated = false);
    // The toolbar (hidden by default).
    Toolbar& toolbar();
    bool isToolbarHidden() const { return toolbarHidden_; }
    void setToolbarHidden(bool hidden, bool animated = false);

    std::shared_ptr<NavigationControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<NavigationControllerDelegate> delegate) { delegate_ = std::move(delegate); }

    // Where the top controller's view goes, in the navigation controller's view.
    Rect contentFrame() const;

    // ---- ViewController ----
    void loadView() override;
    std::vector<ViewController*> appearanceChildren() const override;
    bool shouldAutorotateToInterfaceOrientation(int orientation) override;
    bool shouldAutorotate() override;
    unsigned supportedInterfaceOrientations() override;
    void willRotateToInterfaceOrientation(int orientation, double duration) override;
    void willAnimateRotationToInterfaceOrientation(int orientation, double duration) override;
    void didRotateFromInterfaceOrientation(int fromOrientation) override;

    // Used by controllers whose toolbar items changed, and by the view's layout.
    void updateToolbarItems(bool animated);
    void layoutContainer();

    struct Pending;

protected:
    // A push or pop still sliding ends at once.
    void appearanceWillChange() override;

private:
    void transition(ViewControllerPtr from, ViewControllerPtr to, NavigationTransition kind, double duration,
                    bool push, std::vector<ViewControllerPtr> removed);
    void finishPending();
    void stackChanged(bool animated);
    std::vector<std::shared_ptr<NavigationItem>> stackItems() const;

    std::vector<ViewControllerPtr> stack_;
    std::shared_ptr<NavigationBar> bar_;
    std::shared_ptr<Toolbar> toolbar_;
    ViewPtr container_;
    bool barHidden_ = false;
    bool toolbarHidden_ = true;
    std::weak_ptr<NavigationControllerDelegate> delegate_;
    std::shared_ptr<Pending> pending_;
};

}  // namespace ui
