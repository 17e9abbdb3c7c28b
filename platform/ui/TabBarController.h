// The tab bar controller: a tab bar at the bottom and the selected tab's
// controller above it. Each tab shows its controller's tab bar item. A tap on
// a tab asks the delegate (shouldSelect), selects it and tells the delegate
// (didSelect) — also when the tab was already selected, which in addition
// pops a navigation controller there back to its root. Selecting from the
// program tells nobody.
//
// The bar hides while the selected tab is a navigation controller whose stack
// holds a pushed controller (any above the root) that hides the bottom bar
// when pushed; the content then takes the bar's room. Its view covers the
// window's application frame and is where sheets shown from the tab bar go.
#pragma once

#include <memory>
#include <vector>

#include "ui/ViewController.h"

namespace ui {

class TabBar;
class TabBarController;

class TabBarControllerDelegate {
public:
    virtual ~TabBarControllerDelegate();
    virtual bool shouldSelectViewController(TabBarController& tabs, ViewController& controller) { return true; }
    virtual void didSelectViewController(TabBarController& tabs, ViewController& controller) {}
};

class TabBarController : public ViewController {
public:
    static constexpr int kNone = -1;

    TabBarController();
    ~TabBarController() override;

    const std::vector<ViewControllerPtr>& viewControllers() const { return tabs_; }
    // Keeps the selected controller when it is in the new list, else selects the first.
    void setViewControllers(std::vector<ViewControllerPtr> controllers, bool animated = false);
    // kNone without controllers.
    int selectedIndex() const { return selected_; }
    // Out-of-range indices are ignored.
    void setSelectedIndex(int index);
    ViewController* selectedViewController() const;
    void setSelectedViewController(ViewController* controller);

    TabBar& tabBar();
    // Whether the bar is hidden because a pushed screen asked for it.
    bool isTabBarHidden() const { return barHidden_; }
    // Looks again at the selected tab's stack (navigation controllers call it).
    void updateTabBarVisibility(bool animated);

    std::shared_ptr<TabBarControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<TabBarControllerDelegate> delegate) { delegate_ = std::move(delegate); }

    // Acts as a user's tap on the tab at `index` (delegate asked and told).
    void tapTab(int index);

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

    void layoutContainer();

private:
    void select(int index);
    bool wantsBarHidden() const;

    std::vector<ViewControllerPtr> tabs_;
    int selected_ = kNone;
    std::shared_ptr<TabBar> bar_;
    ViewPtr container_;
    bool barHidden_ = false;
    std::weak_ptr<TabBarControllerDelegate> delegate_;
};

}  // namespace ui
