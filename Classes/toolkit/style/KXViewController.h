// The toolkit's base screen.
//
// When the screen appears it puts its navigation-bar tint and style on the
// enclosing navigation bar and its status bar style on the application
// (unless it shows a popup controller). From viewWillAppear until
// viewDidAppear it holds the shared request queue suspended, so that loads
// started while it is pushed wait until it is in place; it never leaves the
// queue held: a screen that disappears, or dies, without having appeared
// lets it go.
//
// A memory warning that finds the view shown before and hidden now saves the
// view's state (persistView) as the frozen state before the platform may
// release the view. Rotation questions go to a popup controller while one is
// shown; a shake reloads the navigator's screen when the navigator allows it.
// With autoresizesForKeyboard on, the keyboard notices reach the four
// keyboard hooks (the did-hooks 0.3 s after the will-hooks).
//
// Every screen of the toolkit installs, once, the interface-orientation
// fallback of KXGlobal.h: the orientation of the navigator's visible screen.
//
// Main thread only.
#pragma once

#include <optional>

#include "core/Notifications.h"
#include "core/Value.h"
#include "graphics/Color.h"
#include "toolkit/loading/KXURLRequest.h"
#include "toolkit/loading/UIViewControllerKXCategory.h"
#include "ui/ViewController.h"

class KXViewController : public ui::ViewController, public KXControllerHooks, public KXURLRequestDelegate {
public:
    KXViewController();
    ~KXViewController() override;

    // ---- looks put on at the next viewWillAppear ----
    int navigationBarStyle() const { return navigationBarStyle_; }
    void setNavigationBarStyle(int style) { navigationBarStyle_ = style; }
    // The global style sheet's navigationBarTintColor at creation.
    const std::optional<gfx::Color>& navigationBarTintColor() const { return navigationBarTintColor_; }
    void setNavigationBarTintColor(std::optional<gfx::Color> color) { navigationBarTintColor_ = color; }
    int statusBarStyle() const { return statusBarStyle_; }
    void setStatusBarStyle(int style) { statusBarStyle_ = style; }
    // Whether loadView makes a view the size of the screen (else below the navigation bar).
    bool wantsFullScreenLayout() const { return wantsFullScreenLayout_; }
    void setWantsFullScreenLayout(bool on) { wantsFullScreenLayout_ = on; }

    // From viewWillAppear until a memory warning takes the hidden view.
    bool hasViewAppeared() const { return hasViewAppeared_; }
    // Whether this screen holds the shared request queue suspended now.
    bool holdsRequestQueue() const { return holdsQueue_; }

    bool autoresizesForKeyboard() const { return keyboardShow_.isActive(); }
    void setAutoresizesForKeyboard(bool on);

    // Keyboard hooks (empty here). `bounds` is the keyboard's (0, 0, w, h).
    virtual void keyboardWillAppear(bool animated, const gfx::Rect& bounds) {}
    virtual void keyboardWillDisappear(bool animated, const gfx::Rect& bounds) {}
    virtual void keyboardDidAppear(bool animated, const gfx::Rect& bounds) {}
    virtual void keyboardDidDisappear(bool animated, const gfx::Rect& bounds) {}
    // What a keyboard notice sets off; animated when the keyboard's centre moves vertically.
    void resizeForKeyboard(const core::Notification& notification, bool appearing);

    // The view that turns along on rotation below the content (the popup's, when one is shown).
    virtual ui::View* rotatingFooterView();

    // ---- KXControllerHooks ----
    core::Value frozenState() const override { return frozenState_; }
    void setFrozenState(const core::Value& state) override { frozenState_ = state; }
    ui::View* rotatingHeaderView() override;

    // ---- ViewController ----
    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void didReceiveMemoryWarning() override;
    bool shouldAutorotateToInterfaceOrientation(int orientation) override;
    bool shouldAutorotate() override { return true; }
    // Portrait and both landscapes (26).
    unsigned supportedInterfaceOrientations() override;
    void willAnimateRotationToInterfaceOrientation(int orientation, double duration) override;
    void didRotateFromInterfaceOrientation(int fromOrientation) override;
    void motionBegan(ui::Motion motion, const ui::Event& event) override;

private:
    void releaseRequestQueue();
    // The popup controller shown now, when there is one.
    ui::ViewControllerPtr shownPopup() const;

    int navigationBarStyle_ = 0;
    std::optional<gfx::Color> navigationBarTintColor_;
    int statusBarStyle_ = 0;
    bool wantsFullScreenLayout_ = false;
    bool hasViewAppeared_ = false;
    bool holdsQueue_ = false;
    core::Value frozenState_;
    core::Observation keyboardShow_;
    core::Observation keyboardHide_;
};

// The interface orientation that KXCurrentInterfaceOrientation falls back to:
// that of the navigator's visible screen; 1 without one.
int KXVisibleControllerOrientation();
