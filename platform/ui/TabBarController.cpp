/*
 * Shows one of several child controllers above a tab bar, and gathers those that do not fit into a
 * list under a More tab. A tap on the bar asks the delegate, then goes through select(), which
 * swaps the child's view in the container; programmatic selection goes there without asking. A tab
 * chosen from the list is lent: its screens move onto the More navigation stack and must be taken
 * back before another tab is lent or the tabs change. selected_ names the logical tab, lent_ the
 * one whose screens are away, and shown_ the controller whose view is on screen.
 */
#include "ui/TabBarController.h"

#include <algorithm>

#include "core/MainQueue.h"
#include "graphics/Context.h"
#include "ui/Application.h"
#include "ui/MoreListController.h"
#include "ui/NavigationController.h"
#include "ui/Style.h"
#include "ui/TabBar.h"
#include "ui/Window.h"

namespace ui {

namespace {

constexpr double kTabBarDuration = 0.25;

class TabView : public View {
public:
    using View::View;
    // A raw back pointer, because the view may outlive the controller; the controller's destructor
    // clears it.
    TabBarController* owner = nullptr;
    void layoutSubviews() override {
        if (owner) owner->layoutContainer();
    }
};

// The More item's picture: three dots.
gfx::Image moreImage() {
    gfx::Context ctx = gfx::Context::bitmap(Size(30, 30), 2);
    ctx.setFillColor(Color::black());
    // The dots start at x = 3, 12 and 21 and are 6 wide, so the last ends at 27 and both margins
    // are 3. Black is only a placeholder, since the bar fills the shape with its ink.
    for (int i = 0; i < 3; ++i) ctx.fillEllipse(Rect(3 + i * 9, 12, 6, 6));
    return ctx.makeImage();
}

}  // namespace

// Hears the More navigation controller show its list again (the user went back).
struct TabBarController::MoreNavWatcher : public NavigationControllerDelegate {
    TabBarController* owner = nullptr;
    bool quiet = false;  // the tab bar controller is rearranging the stack itself
    void didShowViewController(NavigationController&, ViewController& controller, bool) override {
        // Other screens on the stack are ignored; only the return of the list itself ends a loan.
        if (owner && !quiet && owner->moreList_ && &controller == owner->moreList_.get()) owner->moreListShown();
    }
};

TabBarControllerDelegate::~TabBarControllerDelegate() = default;

TabBarController::TabBarController() {
    bar_ = std::make_shared<TabBar>();
    bar_->setAutoresizingMask(FlexibleWidth | FlexibleTopMargin);
    // Answers false on each path, so the bar never selects by itself. The controller sets the
    // bar's selection once the delegate has agreed and the child has been switched.
    bar_->onTap = [this](TabBarItem& item) {
        if (moreNav_ && moreNav_->tabBarItemPtr().get() == &item) {
            tapMore();
            return false;
        }
        for (size_t i = 0; i < tabs_.size(); ++i) {
            if (tabs_[i]->tabBarItemPtr().get() == &item) {
                tapTab(int(i));
                break;
            }
        }
        return false;
    };
    kindObservation_ = core::NotificationCenter::shared().addObserver(
        kWindowDeviceKindDidChangeNotification, nullptr, [this](const core::Notification& n) {
            // The loaded check comes first, so that a notification does not make the controller
            // load its view.
            if (isViewLoaded() && view()->window() == n.object) deviceKindChanged();
        });
}

void TabBarController::deviceKindChanged() {
    // Set again, the same tabs go where the new kind puts them; the user's
    // choice of customisable tabs stays.
    const std::vector<ViewControllerPtr> customizable = customizable_;
    // Runs the whole assignment again because the number of visible tabs depends on the device: a
    // selected tab at index 5 has its own place on a tablet but is lent to More on a phone. The
    // call also resets customizable_, hence the copy.
    setViewControllers(tabs_, false);
    customizable_ = customizable;
}

// The bar, the view, the watcher and the list controllers can be held elsewhere and live on, so
// their ways back to this object are cut here.
TabBarController::~TabBarController() {
    bar_->onTap = nullptr;
    if (isViewLoaded()) {
        if (auto* tv = dynamic_cast<TabView*>(view())) tv->owner = nullptr;
    }
    if (moreWatcher_) moreWatcher_->owner = nullptr;
    if (moreList_) moreList_->tabs_ = nullptr;
    if (customize_) customize_->tabs_ = nullptr;
}

TabBar& TabBarController::tabBar() { return *bar_; }

// Gives the tab itself even while its screens are lent to More; shownController() gives the
// controller whose view is on screen.
ViewController* TabBarController::selectedViewController() const {
    if (selected_ == kMoreListIndex) return moreNav_.get();
    return selected_ >= 0 && size_t(selected_) < tabs_.size() ? tabs_[size_t(selected_)].get() : nullptr;
}

int TabBarController::maximumVisibleTabs() const {
    Window* w = nullptr;
    if (isViewLoaded() && const_cast<TabBarController*>(this)->view()->window()) {
        w = const_cast<TabBarController*>(this)->view()->window();
    } else {
        w = Application::shared().keyWindow();
    }
    // Without any window the phone limit of 4 applies.
    return w && w->deviceKind() == DeviceKind::Tablet ? 7 : 4;
}

// The More item comes on top of the limit: on a phone 4 tabs all fit, while 5 tabs become 4 items
// plus More, with the fifth tab (index 4) in the list.
bool TabBarController::hasMoreList() const { return int(tabs_.size()) > maximumVisibleTabs(); }

bool TabBarController::isInMoreList(int index) const {
    return index == kMoreListIndex || (hasMoreList() && index >= maximumVisibleTabs());
}

ViewController* TabBarController::shownController() const {
    if (selected_ == kNone) return nullptr;
    // Tabs in the list never have their own view in the container; the More navigation controller
    // stands in for them.
    if (isInMoreList(selected_)) return moreNav_.get();
    return size_t(selected_) < tabs_.size() ? tabs_[size_t(selected_)].get() : nullptr;
}

void TabBarController::ensureMore() {
    // Built on first need and then kept, even if the tabs later fit on the bar again.
    if (moreNav_) return;
    moreList_ = std::make_shared<MoreListController>(this);
    moreNav_ = std::make_shared<NavigationController>(moreList_);
    moreNav_->setTitle("More");
    auto item = std::make_shared<TabBarItem>("More", moreImage());
    moreNav_->setTabBarItem(item);
    moreWatcher_ = std::make_shared<MoreNavWatcher>();
    moreWatcher_->owner = this;
    moreNav_->setDelegate(moreWatcher_);
    addChildViewController(moreNav_);
}

NavigationController& TabBarController::moreNavigationController() {
    ensureMore();
    return *moreNav_;
}

void TabBarController::updateBarItems(bool animated) {
    std::vector<TabBarItemPtr> items;
    bool more = hasMoreList();
    size_t shown = more ? size_t(maximumVisibleTabs()) : tabs_.size();
    // Bar items keep the order of tabs_, so the first ones are visible and the rest belong to the
    // list.
    for (size_t i = 0; i < shown && i < tabs_.size(); ++i) items.push_back(tabs_[i]->tabBarItemPtr());
    if (more) {
        ensureMore();
        items.push_back(moreNav_->tabBarItemPtr());
    }
    bar_->setItems(items, animated);
    ViewController* sel = shownController();
    // Has to follow setItems(), since the bar can only select an item it already holds.
    bar_->setSelectedItem(sel ? sel->tabBarItemPtr().get() : nullptr);
    if (moreList_) moreList_->reload();
}

void TabBarController::setViewControllers(std::vector<ViewControllerPtr> controllers, bool animated) {
    ZB_ASSERT_MAIN_THREAD();
    // Must come before tabs_ changes: lent_ is an index into the old list, and the screens have to
    // return to the tab they came from.
    takeBackFromMore();
    std::vector<ViewControllerPtr> list;
    for (auto& c : controllers) {
        // Drops nulls, this controller, the More controller and repeats, so each entry in tabs_ is
        // a distinct, non-null child.
        if (!c || c.get() == this || c == moreNav_ || std::find(list.begin(), list.end(), c) != list.end()) continue;
        // A controller that belongs to another parent is skipped, not taken away from it.
        if (c->parentViewController() && c->parentViewController() != this) continue;
        list.push_back(c);
    }
    ViewControllerPtr oldSelected =
        selected_ >= 0 && size_t(selected_) < tabs_.size() ? tabs_[size_t(selected_)] : nullptr;
    bool moreSelected = selected_ == kMoreListIndex;
    ViewControllerPtr shown = shown_.lock();
    for (auto& c : tabs_) {
        if (std::find(list.begin(), list.end(), c) != list.end()) continue;
        // The view on screen leaves the container, with its disappearance calls, before its
        // controller stops being a child.
        if (c == shown) {
            hideShown();
            shown.reset();
        }
        c->removeFromParentViewController();
    }
    for (auto& c : list) {
        if (c->parentViewController() != this) addChildViewController(c);
    }
    tabs_ = list;
    customizable_ = list;
    // The selection follows the controller, not the index: going from A, B, C with B selected to
    // C, B gives keep = 1. If the selected tab is gone, the first one is chosen.
    int keep = kNone;
    for (size_t i = 0; i < tabs_.size(); ++i) {
        if (tabs_[i] == oldSelected) keep = int(i);
    }
    if (moreSelected && hasMoreList()) keep = kMoreListIndex;
    if (keep == kNone && !tabs_.empty()) keep = 0;
    // Cleared so that select() does not return early when the index is the same as before; a tab
    // that now falls under More must still be lent.
    selected_ = kNone;
    if (keep != kNone) {
        select(keep);
    } else {
        hideShown();
    }
    // select() ran while the bar still held the old items, so the bar's items and its selection
    // are set here.
    updateBarItems(animated);
    updateTabBarVisibility(false);
}

void TabBarController::setSelectedIndex(int index) {
    if (index == kMoreListIndex) {
        // The list can be selected only while there are too many tabs; an index out of range is
        // ignored too.
        if (hasMoreList()) select(kMoreListIndex);
        return;
    }
    if (index < 0 || size_t(index) >= tabs_.size()) return;
    select(index);
}

void TabBarController::setSelectedViewController(ViewController* controller) {
    // The null check matters: before More exists moreNav_ is null as well, and a null argument
    // would otherwise match it.
    if (controller && controller == moreNav_.get()) {
        setSelectedIndex(kMoreListIndex);
        return;
    }
    for (size_t i = 0; i < tabs_.size(); ++i) {
        if (tabs_[i].get() == controller) {
            select(int(i));
            return;
        }
    }
}

void TabBarController::hideShown() {
    ViewControllerPtr c = shown_.lock();
    shown_.reset();
    // A view that was never loaded, or that already sits elsewhere, is left alone.
    if (!c || !isViewLoaded() || !c->isViewLoaded() || c->view()->superview() != container_.get()) return;
    bool visible = isViewAppearing();
    if (visible) c->beginAppearanceTransition(false, false);
    c->view()->removeFromSuperview();
    if (visible) c->endAppearanceTransition();
}

void TabBarController::select(int index) {
    ZB_ASSERT_MAIN_THREAD();
    // Choosing the current tab again does nothing here; tapTab() handles that case by popping to
    // the root.
    if (index == selected_) return;
    // Appearance callbacks of the children may release this controller, so it holds itself until
    // the end.
    auto self = shared_from_this();
    ViewControllerPtr from = shown_.lock();
    // Only one tab is lent at a time, so the previous one gets its screens back first.
    if (lent_ != kNone && lent_ != index) takeBackFromMore();
    selected_ = index;
    if (isInMoreList(index)) {
        ensureMore();
        if (index != kMoreListIndex) lendToMore(index, false);
    }
    ViewController* toShown = shownController();
    ViewControllerPtr to = toShown ? toShown->shared_from_this() : nullptr;
    bar_->setSelectedItem(to ? to->tabBarItemPtr().get() : nullptr);
    // Before the view is loaded only the choice is recorded; loadView() puts the child's view in
    // place later.
    if (!isViewLoaded() || !to) return;
    shown_ = to;
    // Two tabs from the list share the More controller, so its view stays where it is, but the new
    // screens may want the bar hidden or shown.
    if (from == to) {
        updateTabBarVisibility(false);
        return;
    }
    bool visible = isViewAppearing();
    if (visible) {
        // Both children hear the begin before the views are swapped and the end after the layout,
        // and only while this controller is itself visible.
        to->beginAppearanceTransition(true, false);
        if (from) from->beginAppearanceTransition(false, false);
    }
    if (from && from->isViewLoaded() && from->view()->superview() == container_.get()) {
        from->view()->removeFromSuperview();
    }
    ViewPtr tv = to->viewPtr();
    tv->setAutoresizingMask(FlexibleSize);
    container_->addSubview(tv);
    updateTabBarVisibility(false);
    // Needed even after the line above, which lays out only when the bar's visibility changes.
    performWithoutAnimation([&] { layoutContainer(); });
    if (visible) {
        if (from) from->endAppearanceTransition();
        to->endAppearanceTransition();
    }
}

void TabBarController::tapTab(int index) {
    ZB_ASSERT_MAIN_THREAD();
    if (index < 0 || size_t(index) >= tabs_.size()) return;
    if (isInMoreList(index)) {
        chooseFromMoreList(index, true);
        return;
    }
    ViewControllerPtr target = tabs_[size_t(index)];
    if (!target->tabBarItem().isEnabled()) return;
    auto self = shared_from_this();
    auto d = delegate_.lock();
    // A refusal leaves the selection, the navigation stack and the bar as they were.
    if (d && !d->shouldSelectViewController(*this, *target)) return;
    if (index == selected_) {
        // Tapping the current tab takes its navigation stack back to the first screen.
        if (auto* nav = dynamic_cast<NavigationController*>(target.get())) nav->popToRootViewController(true);
    } else {
        select(index);
    }
    // Also told when the tab was already selected.
    if (d) d->didSelectViewController(*this, *target);
}

void TabBarController::tapMore() {
    if (!moreNav_ || !hasMoreList()) return;
    auto self = shared_from_this();
    auto keepNav = moreNav_;
    auto d = delegate_.lock();
    if (d && !d->shouldSelectViewController(*this, *moreNav_)) return;
    // Also true while a tab is lent. Popping then uncovers the list, the watcher hears it, and
    // moreListShown() returns the tab's screens.
    if (shownController() == moreNav_.get()) {
        moreNav_->popToRootViewController(true);
    } else {
        select(kMoreListIndex);
    }
    if (d) d->didSelectViewController(*this, *keepNav);
}

void TabBarController::chooseFromMoreList(int index, bool animated) {
    ZB_ASSERT_MAIN_THREAD();
    if (!isInMoreList(index) || index == kMoreListIndex || size_t(index) >= tabs_.size()) return;
    ViewControllerPtr target = tabs_[size_t(index)];
    if (!target->tabBarItem().isEnabled()) return;
    auto self = shared_from_this();
    auto d = delegate_.lock();
    if (d && !d->shouldSelectViewController(*this, *target)) return;
    // Choosing the tab that is already lent changes nothing and only informs the delegate.
    if (index != selected_ || lent_ != index) {
        // Brings More on screen first, so the chosen tab can slide in over the list.
        if (shownController() != moreNav_.get()) select(kMoreListIndex);
        if (lent_ != kNone) takeBackFromMore();
        // Set directly instead of through select(), which would lend the tab without animation.
        selected_ = index;
        lendToMore(index, animated);
        bar_->setSelectedItem(moreNav_->tabBarItemPtr().get());
        updateTabBarVisibility(animated);
    }
    if (d) d->didSelectViewController(*this, *target);
}

void TabBarController::lendToMore(int index, bool animated) {
    ensureMore();
    ViewControllerPtr c = tabs_[size_t(index)];
    std::vector<ViewControllerPtr> stack{moreList_};
    // Keeps the watcher from taking this rearrangement for the user going back, which would end
    // the loan halfway.
    moreWatcher_->quiet = true;
    if (auto* nav = dynamic_cast<NavigationController*>(c.get())) {
        auto screens = nav->viewControllers();
        lentRoot_ = screens.empty() ? nullptr : screens.front();
        // The tab gives up its screens before More takes them, so they are never on two stacks. A
        // tab with screens A, B makes the More stack list, A, B.
        nav->setViewControllers({}, false);
        stack.insert(stack.end(), screens.begin(), screens.end());
    } else {
        // A plain controller is lent whole, so it leaves this parent and becomes a screen of the
        // More stack.
        c->removeFromParentViewController();
        stack.push_back(c);
    }
    moreNav_->setViewControllers(stack, animated);
    moreWatcher_->quiet = false;
    lent_ = index;
}

void TabBarController::takeBackFromMore() {
    if (lent_ == kNone || !moreNav_) return;
    int index = lent_;
    // Cleared first, so that a nested call during the rearrangement returns at once.
    lent_ = kNone;
    auto self = shared_from_this();
    std::vector<ViewControllerPtr> screens;
    // Reads the stack as it is now, so screens the user pushed or popped during the loan are
    // accounted for.
    for (auto& c : moreNav_->viewControllers()) {
        if (c != moreList_) screens.push_back(c);
    }
    moreWatcher_->quiet = true;
    moreNav_->setViewControllers({moreList_}, false);
    moreWatcher_->quiet = false;
    if (size_t(index) >= tabs_.size()) return;
    ViewControllerPtr c = tabs_[size_t(index)];
    if (auto* nav = dynamic_cast<NavigationController*>(c.get())) {
        // If the user went back to the list, no screens remain and the remembered root is
        // restored: list, A, B, C gives the tab A, B, C, while the list alone gives it A.
        if (screens.empty() && lentRoot_) screens.push_back(lentRoot_);
        nav->setViewControllers(screens, false);
    } else if (c->parentViewController() != this) {
        addChildViewController(c);
    }
    lentRoot_.reset();
}

void TabBarController::moreListShown() {
    // The user went back to the list: the lent screens were popped.
    if (lent_ != kNone) takeBackFromMore();
    // Otherwise selected_ would go on naming the returned tab, and choosing it through select()
    // would do nothing.
    if (isInMoreList(selected_)) selected_ = kMoreListIndex;
}

void TabBarController::setCustomizableViewControllers(std::vector<ViewControllerPtr> controllers) {
    ZB_ASSERT_MAIN_THREAD();
    customizable_ = std::move(controllers);
    if (moreList_) moreList_->reload();
}

bool TabBarController::isCustomizing() const { return customize_ != nullptr; }

void TabBarController::beginCustomizingTabBar() {
    ZB_ASSERT_MAIN_THREAD();
    // A non-null customize_ marks an editing session, so a second one cannot start until
    // finishCustomizing() clears it.
    if (customize_ || tabs_.empty()) return;
    auto self = shared_from_this();
    if (auto d = delegate_.lock()) d->willBeginCustomizingViewControllers(*this, tabs_);
    customize_ = std::make_shared<TabCustomizeController>(this, tabs_, maximumVisibleTabs());
    auto nav = std::make_shared<NavigationController>(customize_);
    presentViewController(nav, true);
}

void TabBarController::finishCustomizing(const std::vector<ViewControllerPtr>& order) {
    if (!customize_) return;
    auto self = std::static_pointer_cast<TabBarController>(shared_from_this());
    bool changed = order != tabs_;
    auto d = delegate_.lock();
    // The delegate hears the new order before it is applied, so tabs_ still holds the old one.
    if (d) d->willEndCustomizingViewControllers(*this, order, changed);
    if (changed) {
        // setViewControllers() makes the whole new list customisable, so the earlier choice is
        // saved and put back.
        auto keepCustomizable = customizable_;
        setViewControllers(order, false);
        customizable_ = keepCustomizable;
        if (moreList_) moreList_->reload();
    }
    // The presented navigation controller can keep this screen alive while it is dismissed, so its
    // back pointer is cut first.
    customize_->tabs_ = nullptr;
    customize_.reset();
    std::weak_ptr<TabBarController> weak = self;
    std::weak_ptr<TabBarControllerDelegate> weakDelegate = delegate_;
    std::vector<ViewControllerPtr> now = tabs_;
    // Holds the tab controller and the delegate weakly: the dismissal ends later, and the delegate
    // is told only if both still exist.
    dismissViewController(true, [weak, weakDelegate, now, changed] {
        auto tabs = weak.lock();
        auto delegate = weakDelegate.lock();
        if (tabs && delegate) delegate->didEndCustomizingViewControllers(*tabs, now, changed);
    });
}

bool TabBarController::wantsBarHidden() const {
    auto* nav = dynamic_cast<NavigationController*>(shownController());
    if (!nav) return false;
    const auto& stack = nav->viewControllers();
    // Starts at 1 because the first screen was not pushed. One hiding screen is enough: with root,
    // A, B and A hiding the bar, it stays hidden while B is on top.
    for (size_t i = 1; i < stack.size(); ++i) {
        if (stack[i]->hidesBottomBarWhenPushed()) return true;
    }
    return false;
}

void TabBarController::updateTabBarVisibility(bool animated) {
    ZB_ASSERT_MAIN_THREAD();
    bool hidden = wantsBarHidden();
    if (hidden == barHidden_) return;
    barHidden_ = hidden;
    if (!isViewLoaded()) return;
    // Made visible before the layout, so the bar can be seen sliding in; when hiding, it is turned
    // off only in done().
    if (!hidden) bar_->setHidden(false);
    auto done = [this, hidden](bool) {
        // Another change may have come during the animation, and a late completion must not undo
        // it.
        if (barHidden_ == hidden) bar_->setHidden(hidden);
    };
    if (animated && view()->window()) {
        View::animate(kTabBarDuration, [this] { layoutContainer(); }, weak_from_this(), done);
    } else {
        performWithoutAnimation([this] { layoutContainer(); });
        done(true);
    }
}

Rect TabBarController::contentFrame() const {
    Rect b = container_ && container_->superview() ? container_->superview()->bounds() : Rect(0, 0, 320, 460);
    // A view 460 high leaves 411 for the child with the bar and all 460 without; a view lower than
    // the bar gives 0, not a negative height.
    double h = barHidden_ ? b.height() : std::max(0.0, b.height() - style::kTabBarHeight);
    return Rect(0, 0, b.width(), h);
}

void TabBarController::loadView() {
    Rect frame;
    if (Window* w = Application::shared().keyWindow()) {
        frame = Rect(Point(), w->applicationFrame().size);
    } else {
        frame = Rect(0, 0, 320, 460);
    }
    auto v = std::make_shared<TabView>(frame);
    v->owner = this;
    v->setAutoresizingMask(FlexibleSize);
    v->setBackgroundColor(Color::white());
    container_ = std::make_shared<View>();
    container_->setClipsToBounds(true);
    v->addSubview(container_);
    // Added after the container, so the bar lies above the child's view.
    v->addSubview(bar_);
    setView(v);
    // Computed afresh, because the tabs may have been chosen before there was a view.
    barHidden_ = wantsBarHidden();
    bar_->setHidden(barHidden_);
    if (ViewController* sel = shownController()) {
        ViewPtr sv = sel->viewPtr();
        sv->setAutoresizingMask(FlexibleSize);
        container_->addSubview(sv);
        // Recorded so that the next select() knows which view to remove.
        shown_ = sel->shared_from_this();
    }
    layoutContainer();
}

void TabBarController::layoutContainer() {
    if (!isViewLoaded()) return;
    Rect b = view()->bounds();
    double h = style::kTabBarHeight;
    // A hidden bar is parked just below the bottom edge, which makes it slide: in a view 460 high,
    // y goes from 411 to 460.
    bar_->setFrame(Rect(0, barHidden_ ? b.height() : b.height() - h, b.width(), h));
    container_->setFrame(contentFrame());
    if (ViewController* sel = shownController()) {
        // The child's view is resized only when it is loaded and in this container.
        if (sel->isViewLoaded() && sel->view()->superview() == container_.get()) {
            sel->view()->setFrame(container_->bounds());
        }
    }
}

std::vector<ViewController*> TabBarController::appearanceChildren() const {
    std::vector<ViewController*> out;
    // Only the child on screen is listed, so tabs in the background are left out.
    if (ViewController* s = shownController()) out.push_back(s);
    return out;
}

bool TabBarController::shouldAutorotateToInterfaceOrientation(int orientation) {
    // The child on screen decides about rotation; the base class answers only when no tab is
    // shown.
    if (ViewController* s = shownController()) return s->shouldAutorotateToInterfaceOrientation(orientation);
    return ViewController::shouldAutorotateToInterfaceOrientation(orientation);
}

bool TabBarController::shouldAutorotate() {
    if (ViewController* s = shownController()) return s->shouldAutorotate();
    return ViewController::shouldAutorotate();
}

unsigned TabBarController::supportedInterfaceOrientations() {
    if (ViewController* s = shownController()) return s->supportedInterfaceOrientations();
    return ViewController::supportedInterfaceOrientations();
}

// The first argument tells the three stages of a rotation apart; the last stage passes the old
// orientation and no duration.
void TabBarController::willRotateToInterfaceOrientation(int o, double d) { forwardRotation(0, o, d); }

void TabBarController::willAnimateRotationToInterfaceOrientation(int o, double d) { forwardRotation(1, o, d); }

void TabBarController::didRotateFromInterfaceOrientation(int from) { forwardRotation(2, from, 0); }

}  // namespace ui
