#include "ui/TabBarController.h"

#include <algorithm>

#include "core/MainQueue.h"
#include "ui/Application.h"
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
    TabBarController* owner = nullptr;
    void layoutSubviews() override {
        if (owner) owner->layoutContainer();
    }
};

}  // namespace

TabBarControllerDelegate::~TabBarControllerDelegate() = default;

TabBarController::TabBarController() {
    bar_ = std::make_shared<TabBar>();
    bar_->setAutoresizingMask(FlexibleWidth | FlexibleTopMargin);
    bar_->onTap = [this](TabBarItem& item) {
        for (size_t i = 0; i < tabs_.size(); ++i) {
            if (tabs_[i]->tabBarItemPtr().get() == &item) {
                tapTab(int(i));
                break;
            }
        }
        return false;
    };
}

TabBarController::~TabBarController() {
    bar_->onTap = nullptr;
    if (isViewLoaded()) {
        if (auto* tv = dynamic_cast<TabView*>(view())) tv->owner = nullptr;
    }
}

TabBar& TabBarController::tabBar() { return *bar_; }

ViewController* TabBarController::selectedViewController() const {
    return selected_ >= 0 && size_t(selected_) < tabs_.size() ? tabs_[size_t(selected_)].get() : nullptr;
}

void TabBarController::setViewControllers(std::vector<ViewControllerPtr> controllers, bool animated) {
    ZB_ASSERT_MAIN_THREAD();
    std::vector<ViewControllerPtr> list;
    for (auto& c : controllers) {
        if (!c || c.get() == this || std::find(list.begin(), list.end(), c) != list.end()) continue;
        if (c->parentViewController() && c->parentViewController() != this) continue;
        list.push_back(c);
    }
    ViewControllerPtr oldSelected = selected_ >= 0 ? tabs_[size_t(selected_)] : nullptr;
    for (auto& c : tabs_) {
        if (std::find(list.begin(), list.end(), c) != list.end()) continue;
        if (c == oldSelected && isViewLoaded() && c->isViewLoaded()) {
            bool visible = isViewAppearing();
            if (visible) c->beginAppearanceTransition(false, false);
            c->view()->removeFromSuperview();
            if (visible) c->endAppearanceTransition();
        }
        c->removeFromParentViewController();
    }
    for (auto& c : list) {
        if (c->parentViewController() != this) addChildViewController(c);
    }
    tabs_ = list;
    std::vector<TabBarItemPtr> items;
    for (auto& c : tabs_) items.push_back(c->tabBarItemPtr());
    bar_->setItems(items, animated);
    int keep = kNone;
    for (size_t i = 0; i < tabs_.size(); ++i) {
        if (tabs_[i] == oldSelected) keep = int(i);
    }
    if (keep != kNone) {
        selected_ = keep;
        bar_->setSelectedItem(tabs_[size_t(keep)]->tabBarItemPtr().get());
        updateTabBarVisibility(false);
        return;
    }
    selected_ = kNone;
    if (!tabs_.empty()) select(0);
    updateTabBarVisibility(false);
}

void TabBarController::setSelectedIndex(int index) {
    if (index < 0 || size_t(index) >= tabs_.size()) return;
    select(index);
}

void TabBarController::setSelectedViewController(ViewController* controller) {
    for (size_t i = 0; i < tabs_.size(); ++i) {
        if (tabs_[i].get() == controller) {
            select(int(i));
            return;
        }
    }
}

void TabBarController::select(int index) {
    ZB_ASSERT_MAIN_THREAD();
    if (index == selected_) return;
    ViewControllerPtr from = selectedViewController() ? tabs_[size_t(selected_)] : nullptr;
    ViewControllerPtr to = tabs_[size_t(index)];
    selected_ = index;
    bar_->setSelectedItem(to->tabBarItemPtr().get());
    if (isViewLoaded()) {
        bool visible = isViewAppearing();
        if (visible) {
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
        performWithoutAnimation([&] { layoutContainer(); });
        if (visible) {
            if (from) from->endAppearanceTransition();
            to->endAppearanceTransition();
        }
    }
}

void TabBarController::tapTab(int index) {
    ZB_ASSERT_MAIN_THREAD();
    if (index < 0 || size_t(index) >= tabs_.size()) return;
    ViewControllerPtr target = tabs_[size_t(index)];
    if (!target->tabBarItem().isEnabled()) return;
    auto self = shared_from_this();
    auto d = delegate_.lock();
    if (d && !d->shouldSelectViewController(*this, *target)) return;
    if (index == selected_) {
        if (auto* nav = dynamic_cast<NavigationController*>(target.get())) nav->popToRootViewController(true);
    } else {
        select(index);
    }
    if (d) d->didSelectViewController(*this, *target);
}

bool TabBarController::wantsBarHidden() const {
    auto* nav = dynamic_cast<NavigationController*>(selectedViewController());
    if (!nav) return false;
    const auto& stack = nav->viewControllers();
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
    if (!hidden) bar_->setHidden(false);
    auto done = [this, hidden](bool) {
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
    v->addSubview(bar_);
    setView(v);
    barHidden_ = wantsBarHidden();
    bar_->setHidden(barHidden_);
    if (ViewController* sel = selectedViewController()) {
        ViewPtr sv = sel->viewPtr();
        sv->setAutoresizingMask(FlexibleSize);
        container_->addSubview(sv);
    }
    layoutContainer();
}

void TabBarController::layoutContainer() {
    if (!isViewLoaded()) return;
    Rect b = view()->bounds();
    double h = style::kTabBarHeight;
    bar_->setFrame(Rect(0, barHidden_ ? b.height() : b.height() - h, b.width(), h));
    container_->setFrame(contentFrame());
    if (ViewController* sel = selectedViewController()) {
        if (sel->isViewLoaded() && sel->view()->superview() == container_.get()) {
            sel->view()->setFrame(container_->bounds());
        }
    }
}

std::vector<ViewController*> TabBarController::appearanceChildren() const {
    std::vector<ViewController*> out;
    if (ViewController* s = selectedViewController()) out.push_back(s);
    return out;
}

bool TabBarController::shouldAutorotateToInterfaceOrientation(int orientation) {
    if (ViewController* s = selectedViewController()) return s->shouldAutorotateToInterfaceOrientation(orientation);
    return ViewController::shouldAutorotateToInterfaceOrientation(orientation);
}

bool TabBarController::shouldAutorotate() {
    if (ViewController* s = selectedViewController()) return s->shouldAutorotate();
    return ViewController::shouldAutorotate();
}

unsigned TabBarController::supportedInterfaceOrientations() {
    if (ViewController* s = selectedViewController()) return s->supportedInterfaceOrientations();
    return ViewController::supportedInterfaceOrientations();
}

void TabBarController::willRotateToInterfaceOrientation(int o, double d) { forwardRotation(0, o, d); }

void TabBarController::willAnimateRotationToInterfaceOrientation(int o, double d) { forwardRotation(1, o, d); }

void TabBarController::didRotateFromInterfaceOrientation(int from) { forwardRotation(2, from, 0); }

}  // namespace ui
