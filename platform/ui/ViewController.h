// View controllers: a screen's controller, its life, its place among other
// controllers (parents, navigation and tab bar containers, presentation),
// rotation and the items it gives the bars.
//
// Life. The view is made on first use: view() calls loadView() (a plain white
// view by default) and then viewDidLoad(). Appearance callbacks come in pairs
// around every change of what is on screen — viewWillAppear, viewDidAppear,
// viewWillDisappear, viewDidDisappear — each at most once per change (a
// controller that is already appearing is not told again). A change that
// begins while the opposite one still runs ends that one first, so the calls
// always come in that order. Containers pass them to the children they show;
// a child ends its change with its container's, unless a change of its own
// (a push inside the container) began since: that one ends at its own end. A memory warning releases the view of a
// controller that is not on screen, and then calls viewDidUnload(); the view
// is made again at the next use.
//
// Ownership. Controllers are std::shared_ptr (make them with std::make_shared);
// parents own their children, a presenter owns the controller it presents, a
// window owns its root controller; the way back (parent, presenting
// controller) is weak (the parent clears its children's link when it goes).
// Completions of animated changes belong to the controller that started them
// and are dropped once it has died. Main thread only (checked in debug builds).
//
// Orientation masks: bit (1 << orientation); 26 means portrait and both
// landscapes (orientations 1, 3 and 4), 30 all four.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/Notifications.h"
#include "ui/Responder.h"
#include "ui/View.h"

namespace ui {

class Window;
class NavigationController;
class TabBarController;
class NavigationItem;
class TabBarItem;
class BarButtonItem;

inline constexpr unsigned kOrientationMaskPortrait = 1u << 1;
inline constexpr unsigned kOrientationMaskPortraitUpsideDown = 1u << 2;
inline constexpr unsigned kOrientationMaskLandscapeLeft = 1u << 3;   // orientation 3
inline constexpr unsigned kOrientationMaskLandscapeRight = 1u << 4;  // orientation 4
inline constexpr unsigned kOrientationMaskLandscape = kOrientationMaskLandscapeLeft | kOrientationMaskLandscapeRight;
inline constexpr unsigned kOrientationMaskAllButUpsideDown = kOrientationMaskPortrait | kOrientationMaskLandscape;  // 26
inline constexpr unsigned kOrientationMaskAll = kOrientationMaskAllButUpsideDown | kOrientationMaskPortraitUpsideDown;

// How a presented controller is shown. On phones page and form sheets show
// full screen.
enum class ModalPresentationStyle { FullScreen = 0, PageSheet = 1, FormSheet = 2, CurrentContext = 3 };
// How it comes in: sliding up, or fading (flips and curls fade).
enum class ModalTransitionStyle { CoverVertical = 0, FlipHorizontal = 1, CrossDissolve = 2, PartialCurl = 3 };

enum class AppearanceState { Disappeared, Appearing, Appeared, Disappearing };

class ViewController : public Responder, public std::enable_shared_from_this<ViewController> {
public:
    using Ptr = std::shared_ptr<ViewController>;

    ViewController();
    ~ViewController() override;

    // A process-wide step that runs first in every controller's destructor,
    // with the controller's identity (only its address may be used: the
    // subclass parts are gone by then). The toolkit forgets there what it
    // kept about the controller. An empty function removes it.
    using DestructionHook = std::function<void(const ViewController* controller)>;
    static void setDestructionHook(DestructionHook hook);

    // ---- the view ----
    // The view, made (loadView, viewDidLoad) when there is none yet.
    View* view();
    ViewPtr viewPtr();
    bool isViewLoaded() const { return view_ != nullptr; }
    // Replaces the view (null releases it without viewDidUnload).
    void setView(ViewPtr view);
    // Makes the view: a plain white view the size of the application frame
    // that stretches with its superview. Overrides call setView().
    virtual void loadView();
    virtual void viewDidLoad() {}
    virtual void viewDidUnload() {}
    virtual void viewWillAppear(bool animated) {}
    virtual void viewDidAppear(bool animated) {}
    virtual void viewWillDisappear(bool animated) {}
    virtual void viewDidDisappear(bool animated) {}
    // Called on the application's memory warning. The base releases the view
    // when it is loaded but not in a window, then calls viewDidUnload().
    virtual void didReceiveMemoryWarning();

    AppearanceState appearanceState() const { return appearance_; }
    // From viewWillAppear until viewWillDisappear.
    bool isViewAppearing() const {
        return appearance_ == AppearanceState::Appearing || appearance_ == AppearanceState::Appeared;
    }
    // Starts or ends an appearance change; the callbacks run only when the
    // state really changes, and go on to appearanceChildren().
    void beginAppearanceTransition(bool appearing, bool animated);
    void endAppearanceTransition();
    // The change running now, as a number that grows with every change
    // begun. An animation's end passes the number it took at its start: a
    // change begun since (a dismissal during a fade-in) is left to its own end.
    unsigned appearanceChange() const { return appearanceChange_; }
    void endAppearanceTransition(unsigned change);
    // The children that appear and disappear with this controller: by
    // default those whose views are inside this controller's view.
    virtual std::vector<ViewController*> appearanceChildren() const;

    // ---- title and bar items ----
    const std::string& title() const { return title_; }
    // Also the navigation item's and the tab bar item's title.
    virtual void setTitle(std::string title);
    NavigationItem& navigationItem();
    std::shared_ptr<NavigationItem> navigationItemPtr();
    TabBarItem& tabBarItem();
    std::shared_ptr<TabBarItem> tabBarItemPtr();
    void setTabBarItem(std::shared_ptr<TabBarItem> item);
    // Pushed on a navigation controller inside a tab bar controller, this
    // screen hides the tab bar.
    bool hidesBottomBarWhenPushed() const { return hidesBottomBar_; }
    void setHidesBottomBarWhenPushed(bool hides) { hidesBottomBar_ = hides; }
    // What the navigation controller's toolbar shows while this is on top.
    const std::vector<std::shared_ptr<BarButtonItem>>& toolbarItems() const { return toolbarItems_; }
    void setToolbarItems(std::vector<std::shared_ptr<BarButtonItem>> items, bool animated = false);
    // The bar item that closes this screen when it is presented: Escape
    // presses it while the screen is in front and its stack cannot go back
    // (none: the screen's Cancel button, when it has one).
    std::shared_ptr<BarButtonItem> closeButtonItem() const { return closeItem_.lock(); }
    void setCloseButtonItem(const std::shared_ptr<BarButtonItem>& item) { closeItem_ = item; }
    // The size a popover gives this controller (320 × 480 by default).
    Size contentSizeForViewInPopover() const { return popoverSize_; }
    void setContentSizeForViewInPopover(Size size) { popoverSize_ = size; }

    // ---- editing ----
    bool isEditing() const { return editing_; }
    // The base keeps the flag and retitles the edit button item (Edit / Done).
    virtual void setEditing(bool editing, bool animated);
    // An item that toggles editing (made on first use).
    std::shared_ptr<BarButtonItem> editButtonItem();

    // ---- family ----
    ViewController* parentViewController() const { return parent_; }
    const std::vector<Ptr>& childViewControllers() const { return children_; }
    // Adopts a child (from its previous parent); the caller places its view.
    void addChildViewController(Ptr child);
    void removeFromParentViewController();
    virtual void willMoveToParentViewController(ViewController* parent) {}
    virtual void didMoveToParentViewController(ViewController* parent) {}
    // The nearest navigation or tab bar controller among the ancestors.
    NavigationController* navigationController() const;
    TabBarController* tabBarController() const;

    // ---- presentation ----
    ModalPresentationStyle modalPresentationStyle() const { return presentationStyle_; }
    void setModalPresentationStyle(ModalPresentationStyle style) { presentationStyle_ = style; }
    ModalTransitionStyle modalTransitionStyle() const { return transitionStyle_; }
    void setModalTransitionStyle(ModalTransitionStyle style) { transitionStyle_ = style; }
    // Shows `controller` over this one (over the one this already presents,
    // when it does). The completion runs when it is on screen. A controller
    // that already has a parent or a presenter is refused.
    void presentViewController(Ptr controller, bool animated, std::function<void()> completion = {});
    // Dismisses what this controller presents (and what that presents);
    // called on a presented controller without one of its own, dismisses it.
    // The view that had the keyboard focus when the controller was presented
    // gets it back once the controller is gone, unless something else took
    // it in between or the view can no longer take it.
    void dismissViewController(bool animated, std::function<void()> completion = {});
    ViewController* presentedViewController() const { return presented_.get(); }
    ViewController* presentingViewController() const { return presenting_.lock().get(); }
    bool isBeingPresented() const { return beingPresented_; }
    bool isBeingDismissed() const { return beingDismissed_; }

    // ---- rotation ----
    // Defaults: portrait only on phones, every orientation on tablets.
    virtual bool shouldAutorotateToInterfaceOrientation(int orientation);
    virtual bool shouldAutorotate() { return true; }
    // Defaults: 26 on phones, 30 on tablets.
    virtual unsigned supportedInterfaceOrientations();
    virtual void willRotateToInterfaceOrientation(int orientation, double duration) {}
    // After the size changed, inside the rotation.
    virtual void willAnimateRotationToInterfaceOrientation(int orientation, double duration) {}
    virtual void didRotateFromInterfaceOrientation(int fromOrientation) {}
    // Whether all three answers allow the orientation.
    bool canRotateTo(int orientation);
    // The orientation of the window showing this controller (else the key window's).
    int interfaceOrientation() const;

    // ---- Responder ----
    Responder* nextResponder() const override;
    Window* responderWindow() const override;
    std::shared_ptr<Responder> sharedResponder() override { return weak_from_this().lock(); }

    struct Internals;

protected:
    // Containers pass the rotation callbacks to the children they show.
    void forwardRotation(int kind, int orientation, double duration);
    // Called as this controller's own appearance begins to change, before its
    // children hear of it: a container ends here a change of its children
    // that still runs (a push still sliding), so that theirs end in order.
    virtual void appearanceWillChange() {}

private:
    friend struct Internals;
    friend class NavigationController;
    friend class TabBarController;
    void releaseView();
    // Begins a change; `withParent`: the parent's change carries this one
    // (it then ends with the parent's).
    void changeAppearance(bool appearing, bool animated, bool withParent);
    void presentFrom(Ptr controller, bool animated, std::function<void()> completion);
    void dismissPresented(bool animated, std::function<void()> completion);

    ViewPtr view_;
    bool loadingView_ = false;
    AppearanceState appearance_ = AppearanceState::Disappeared;
    bool appearanceAnimated_ = false;
    bool appearanceWithParent_ = false;
    unsigned appearanceChange_ = 0;
    std::string title_;
    std::shared_ptr<NavigationItem> navigationItem_;
    std::shared_ptr<TabBarItem> tabBarItem_;
    bool hidesBottomBar_ = false;
    std::vector<std::shared_ptr<BarButtonItem>> toolbarItems_;
    std::weak_ptr<BarButtonItem> closeItem_;
    Size popoverSize_ = Size(320, 480);
    bool editing_ = false;
    std::shared_ptr<BarButtonItem> editItem_;
    ViewController* parent_ = nullptr;  // cleared by the parent when it goes
    std::vector<Ptr> children_;
    ModalPresentationStyle presentationStyle_ = ModalPresentationStyle::FullScreen;
    ModalTransitionStyle transitionStyle_ = ModalTransitionStyle::CoverVertical;
    Ptr presented_;
    std::weak_ptr<ViewController> presenting_;
    bool beingPresented_ = false;
    bool beingDismissed_ = false;
    // While presented: the view holding this controller's view in the window,
    // the controller it covers (told of disappearing) and the style used.
    ViewPtr presentationHost_;
    View* presentationContent_ = nullptr;
    std::weak_ptr<ViewController> covered_;
    // What had the window's focus when this controller was presented.
    FocusReturn focusBeforePresenting_;
    ModalPresentationStyle shownStyle_ = ModalPresentationStyle::FullScreen;
    core::Observation memoryWarning_;
};

using ViewControllerPtr = std::shared_ptr<ViewController>;

// The window's root controller: its view fills the application frame (and
// follows the status strip), it answers the window's rotation questions and
// appears at once when the window shows. The window keeps it (and what it
// presents) until it is replaced or the window dies. Null removes the root.
void setRootViewController(Window& window, ViewControllerPtr controller);
ViewController* rootViewController(const Window& window);
// The controller whose view is on top: the front-most presented controller,
// or the root.
ViewController* topPresentedViewController(const Window& window);

}  // namespace ui
