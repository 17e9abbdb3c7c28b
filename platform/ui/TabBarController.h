// The tab bar controller: a tab bar at the bottom and the selected tab's
// controller above it. Each tab shows its controller's tab bar item. A tap on
// a tab asks the delegate (shouldSelect), selects it and tells the delegate
// (didSelect) — also when the tab was already selected, which in addition
// pops a navigation controller there back to its root. Selecting from the
// program tells nobody.
//
// More tabs than the bar holds (more than 4 on a phone, 7 on a tablet): the
// bar shows the first 4 (7) and a "More" item, whose navigation controller
// (moreNavigationController) lists the others. A tab chosen there shows
// inside that navigation controller: a tab that is itself a navigation
// controller lends its screens to it while chosen and gets them back when the
// user goes back to the list or chooses another tab. While the list itself
// shows, selectedIndex is kMoreListIndex and selectedViewController the More
// navigation controller. The list's Edit button opens a screen where the
// user reorders the tabs; the delegate hears when it opens and closes (and
// whether the order changed).
//
// The bar hides while the selected tab is a navigation controller whose stack
// holds a pushed controller (any above the root) that hides the bottom bar
// when pushed; the content then takes the bar's room. Its view covers the
// window's application frame and is where sheets shown from the tab bar go.
#pragma once

#include <memory>
#include <vector>

#include "core/Notifications.h"
#include "ui/ViewController.h"

namespace ui {

class TabBar;
class TabBarController;

class TabBarControllerDelegate {
public:
    virtual ~TabBarControllerDelegate();
    virtual bool shouldSelectViewController(TabBarController& tabs, ViewController& controller) { return true; }
    virtual void didSelectViewController(TabBarController& tabs, ViewController& controller) {}
    // The Edit screen of the More list opens, is about to close and closed.
    virtual void willBeginCustomizingViewControllers(TabBarController& tabs,
                                                     const std::vector<std::shared_ptr<ViewController>>& controllers) {}
    virtual void willEndCustomizingViewControllers(TabBarController& tabs,
                                                   const std::vector<std::shared_ptr<ViewController>>& controllers,
                                                   bool changed) {}
    virtual void didEndCustomizingViewControllers(TabBarController& tabs,
                                                  const std::vector<std::shared_ptr<ViewController>>& controllers,
                                                  bool changed) {}
};

class NavigationController;
class MoreListController;
class TabCustomizeController;

class TabBarController : public ViewController {
public:
    static constexpr int kNone = -1;
    // The selected index while the More list itself shows.
    static constexpr int kMoreListIndex = 0x7fffffff;

    TabBarController();
    ~TabBarController() override;

    const std::vector<ViewControllerPtr>& viewControllers() const { return tabs_; }
    // Keeps the selected controller when it is in the new list, else selects the first.
    void setViewControllers(std::vector<ViewControllerPtr> controllers, bool animated = false);
    // kNone without controllers, kMoreListIndex while the More list shows.
    int selectedIndex() const { return selected_; }
    // Out-of-range indices are ignored; kMoreListIndex shows the More list.
    void setSelectedIndex(int index);
    ViewController* selectedViewController() const;
    void setSelectedViewController(ViewController* controller);
    // The controller whose view the tab bar controller shows: the selected
    // tab, or the More navigation controller for a tab in the More list.
    ViewController* shownController() const;

    // ---- the More list ----
    // How many tabs the bar shows when they do not all fit (4 on a phone,
    // 7 on a tablet; the More item takes the next place).
    int maximumVisibleTabs() const;
    // Whether there are more tabs than the bar holds.
    bool hasMoreList() const;
    // Its root is the More list; tinted, given bar items and titles like any other.
    NavigationController& moreNavigationController();
    // The tabs the user may move in the Edit screen (all, after setViewControllers).
    const std::vector<ViewControllerPtr>& customizableViewControllers() const { return customizable_; }
    void setCustomizableViewControllers(std::vector<ViewControllerPtr> controllers);
    // Opens the Edit screen (the More list's Edit button).
    void beginCustomizingTabBar();
    bool isCustomizing() const;
    // The Edit screen while it is open.
    TabCustomizeController* customizeController() const { return customize_.get(); }
    // Shows a tab that is in the More list, as a tap on its row does (the
    // delegate is asked and told).
    void chooseFromMoreList(int index, bool animated);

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

    struct MoreNavWatcher;

private:
    friend class TabCustomizeController;
    void select(int index);
    bool wantsBarHidden() const;
    bool isInMoreList(int index) const;
    void ensureMore();
    void updateBarItems(bool animated);
    // Lends the tab's screens to the More navigation controller, or gives them back.
    void lendToMore(int index, bool animated);
    void takeBackFromMore();
    void moreListShown();
    void tapMore();
    void finishCustomizing(const std::vector<ViewControllerPtr>& order);
    // Takes the shown controller's view out of the container.
    void hideShown();
    // The window took another device kind: as many tabs as it shows (4 or
    // 7) stand on the bar again, the rest in the More list.
    void deviceKindChanged();

    std::vector<ViewControllerPtr> tabs_;
    int selected_ = kNone;
    std::shared_ptr<TabBar> bar_;
    ViewPtr container_;
    bool barHidden_ = false;
    std::weak_ptr<TabBarControllerDelegate> delegate_;
    std::shared_ptr<NavigationController> moreNav_;
    std::shared_ptr<MoreListController> moreList_;
    std::shared_ptr<MoreNavWatcher> moreWatcher_;
    int lent_ = kNone;               // the tab whose screens the More navigation shows
    ViewControllerPtr lentRoot_;     // the root of a lent navigation controller
    std::vector<ViewControllerPtr> customizable_;
    std::shared_ptr<TabCustomizeController> customize_;
    std::weak_ptr<ViewController> shown_;  // whose view is in the container
    core::Observation kindObservation_;
};

}  // namespace ui
