/*
 * Builds a row of tab buttons from a list of items, keeps one index as the selection and places
 * the buttons across the bar. Items and tabs are parallel vectors, so one index serves both. A
 * touch goes through tabTouchedUp and setSelectedTabView to setSelectedTabIndex, which updates the
 * buttons and then tells the delegate. Layout runs separately, whenever the view lays out its
 * subviews.
 */
#include "toolkit/style/KXTabBar.h"

#include <algorithm>
#include <cmath>

#include "core/Settings.h"
#include "toolkit/style/KXHost.h"
#include "toolkit/style/KXStyleSheet.h"

namespace {
// The settings key that lets a touch on the selected tab select it again.
constexpr const char* kKXTabBarReselectKey = "enableSelectCurrentTabbar";
// The title of the page strips' "more pages" tab, which acts on every touch.
constexpr const char* kKXTabBarMoreTitle = " . . . ";
}  // namespace

KXTabDelegate::~KXTabDelegate() = default;

KXTabBar::KXTabBar(const ui::Rect& frame) : KXView(frame) {
    setStyle(KXStyleSheet::globalStyleSheet()->styleWithSelector("tabBar"));
}

std::shared_ptr<KXTabBar> KXTabBar::barForModerationWithFrame(const ui::Rect& frame) {
    auto bar = std::make_shared<KXTabBar>(frame);
    // Set before any items are given, because setTabItems reads the tab style while it makes each
    // tab.
    bar->setTabStyle("tabForModeration:");
    return bar;
}

KXTabBar::~KXTabBar() = default;

void KXTabBar::setTabItems(std::vector<std::shared_ptr<KXTabItem>> items) {
    tabItems_ = std::move(items);
    // The superview holds the tabs too, so clearing the vector alone would leave the old ones on
    // screen.
    for (const auto& tab : tabViews_) tab->removeFromSuperview();
    tabViews_.clear();
    selectedTabIndex_ = 0;
    // The bar owns the tabs and the tabs own their actions, so a strong pointer would form a
    // cycle. The bar must already be held by a shared_ptr here, otherwise the weak pointer is
    // empty and touches do nothing.
    const std::weak_ptr<ui::View> weakBar = weak_from_this();
    for (size_t i = 0; i < tabItems_.size(); ++i) {
        auto tab = KXTab::tabWithItem(tabItems_[i], this);
        tab->setStylesWithSelector(tabStyle_);
        tab->addAction(
            ui::TouchUpInside,
            [weakBar](ui::Control& sender, ui::ControlEvent) {
                if (auto bar = weakBar.lock()) static_cast<KXTabBar&>(*bar).tabTouchedUp(static_cast<KXTab&>(sender));
            },
            this);
        addTab(tab);
        tabViews_.push_back(tab);
        // Marks the first tab directly instead of through setSelectedTabIndex, which would involve
        // the delegate.
        if (i == static_cast<size_t>(selectedTabIndex_)) tab->setSelected(true);
    }
    setNeedsLayout();
}

void KXTabBar::setSelectedTabIndex(int index) {
    bool reselect = false;
    core::Settings& settings = core::Settings::shared();
    if (settings.exists(kKXTabBarReselectKey)) reselect = settings.boolForKey(kKXTabBarReselectKey);
    // Also stops kNoSelection, so an unknown item or tab passed to the setters below leaves the
    // selection as it is.
    if (index < 0 || static_cast<size_t>(index) >= tabItems_.size()) return;
    if (index != selectedTabIndex_ || reselect) {
        // Deselecting comes first: on a reselect both calls reach the same tab, and the reverse
        // order would leave it unselected.
        if (auto previous = selectedTabView()) previous->setSelected(false);
        selectedTabIndex_ = index;
        if (static_cast<size_t>(index) < tabViews_.size()) tabViews_[static_cast<size_t>(index)]->setSelected(true);
        // Told last, so a delegate that asks for the selected item or tab gets the new one.
        tellDelegate();
    } else if (tabItems_[static_cast<size_t>(index)]->title() == kKXTabBarMoreTitle) {
        tellDelegate();
    }
}

void KXTabBar::tellDelegate() {
    if (auto d = delegate()) d->tabBarTabSelected(*this, selectedTabIndex_);
}

std::shared_ptr<KXTabItem> KXTabBar::selectedTabItem() const {
    // With no selection the index is 2147483647, which lies past the end and gives null.
    if (selectedTabIndex_ < 0 || static_cast<size_t>(selectedTabIndex_) >= tabItems_.size()) return nullptr;
    return tabItems_[static_cast<size_t>(selectedTabIndex_)];
}

void KXTabBar::setSelectedTabItem(const std::shared_ptr<KXTabItem>& item) {
    auto it = std::find(tabItems_.begin(), tabItems_.end(), item);
    setSelectedTabIndex(it == tabItems_.end() ? kNoSelection : static_cast<int>(it - tabItems_.begin()));
}

std::shared_ptr<KXTab> KXTabBar::selectedTabView() const {
    if (selectedTabIndex_ < 0 || static_cast<size_t>(selectedTabIndex_) >= tabViews_.size()) return nullptr;
    return tabViews_[static_cast<size_t>(selectedTabIndex_)];
}

void KXTabBar::setSelectedTabView(const KXTab* tab) {
    auto it = std::find_if(tabViews_.begin(), tabViews_.end(), [tab](const auto& t) { return t.get() == tab; });
    setSelectedTabIndex(it == tabViews_.end() ? kNoSelection : static_cast<int>(it - tabViews_.begin()));
}

void KXTabBar::showTabAtIndex(int index) {
    if (index >= 0 && static_cast<size_t>(index) < tabViews_.size()) tabViews_[static_cast<size_t>(index)]->setHidden(false);
}

void KXTabBar::hideTabAtIndex(int index) {
    // A hidden tab keeps its place, since layoutTabs does not skip hidden tabs.
    if (index >= 0 && static_cast<size_t>(index) < tabViews_.size()) tabViews_[static_cast<size_t>(index)]->setHidden(true);
}

void KXTabBar::tabTouchedUp(KXTab& tab) { setSelectedTabView(&tab); }

void KXTabBar::addTab(const std::shared_ptr<KXTab>& tab) { addSubview(tab); }

void KXTabBar::layoutSubviews() {
    KXView::layoutSubviews();
    (void)layoutTabs();
}

ui::Size KXTabBar::layoutTabs() {
    using gfx::roundHalfAway;
    const double h = roundHalfAway(height());
    const size_t n = tabViews_.size();
    double x = 10;
    auto place = [&](KXTab& tab, double w) {
        tab.setFrame(ui::Rect(roundHalfAway(x), 0, roundHalfAway(w), h));
        // Advances by the rounded width, so neighbouring tabs meet without gaps or overlaps.
        x += roundHalfAway(w);
    };
    if (contentMode() != ui::ContentMode::ScaleToFill) {
        if (type_ == 1) {
            if (!tabItems_.empty()) {
                const int screenWidth = KXHost::screenWidth();
                // A 320 wide screen with 4 items gives 300 / 4 = 75 each. With 7 items the
                // division gives 42 and the 6 points left over stay empty at the right.
                const int t = (screenWidth - 20) / static_cast<int>(tabItems_.size());
                for (const auto& tab : tabViews_) place(*tab, t);
            }
        } else {
            for (const auto& tab : tabViews_) {
                tab->sizeToFit();
                place(*tab, tab->width());
            }
        }
        return ui::Size(x, h);
    }
    // Tabs squeezed or stretched to fill the bar's own width.
    if (n == 0) return ui::Size(x, h);
    const double barWidth = width();
    // Sets aside 10 points per tab that are never squeezed and 20 for the two ends. For 3 tabs in
    // a 320 wide bar, 270 remain.
    const double available = barWidth - (10.0 * static_cast<double>(n) + 20);
    std::vector<double> widths;
    double squeezable = 0, total = 20, widest = 0;
    for (const auto& tab : tabViews_) {
        tab->sizeToFit();
        const double w = tab->width();
        widths.push_back(w);
        squeezable += w - 10;
        total += w;
        widest = std::max(widest, w);
    }
    if (squeezable > available) {
        // Shrinks only the part above 10. Natural widths 120, 130 and 140 have 360 to squeeze into
        // 270, a factor of 0.75, and become 93, 100 and 108; rounding up can overrun slightly.
        for (double& w : widths) w = std::ceil(available / squeezable * (w - 10)) + 10;
    } else {
        const double even = std::ceil((barWidth - 20) / static_cast<double>(n));
        // Equal widths, unless a tab is wider than its share and under 10 points are spare. In a
        // 320 wide bar, 80, 90 and 125 total 315 with the ends and stay; 50, 60 and 70 each become
        // 100.
        if (!(widest > even && barWidth - total < 10)) std::fill(widths.begin(), widths.end(), even);
    }
    for (size_t i = 0; i < n; ++i) place(*tabViews_[i], widths[i]);
    return ui::Size(x, h);
}
