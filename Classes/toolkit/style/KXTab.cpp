#include <algorithm>
#include <string>

#include "toolkit/style/KXLabel.h"
#include "toolkit/style/KXStyleSheet.h"
#include "toolkit/style/KXTabBar.h"

// ---- KXTabItem -------------------------------------------------------------------------

void KXTabItem::setBadgeNumber(int number) {
    badgeNumber_ = number < 0 ? 0 : number;
    if (auto tab = tab_.lock()) tab->tabItemBadgeNumberChangedTo(*this, badgeNumber_);
}

// ---- KXTab -----------------------------------------------------------------------------

KXTab::KXTab() = default;

KXTab::~KXTab() {
    // The item's weak reference to this tab has expired; drop it.
    if (tabItem_ && !tabItem_->tabBar()) tabItem_->setTabBar(nullptr);
}

std::shared_ptr<KXTab> KXTab::tabWithItem(std::shared_ptr<KXTabItem> item, KXTabBar*) {
    auto tab = std::make_shared<KXTab>();
    tab->setTabItem(std::move(item));
    return tab;
}

void KXTab::setTabItem(std::shared_ptr<KXTabItem> item) {
    if (item == tabItem_) return;
    if (tabItem_ && tabItem_->tabBar().get() == this) tabItem_->setTabBar(nullptr);
    tabItem_ = std::move(item);
    if (tabItem_) {
        tabItem_->setTabBar(std::static_pointer_cast<KXTab>(sharedPtr()));
        setTitleForState(tabItem_->title(), ui::StateNormal);
        setImageForState(tabItem_->icon(), ui::StateNormal);
    } else {
        setTitleForState(std::nullopt, ui::StateNormal);
        setImageForState(std::string(), ui::StateNormal);
    }
    // A badge left from the previous item must not outlive it, so the badge
    // follows every change of item (a number of 0 hides it).
    updateBadgeNumber();
}

void KXTab::tabItemBadgeNumberChangedTo(KXTabItem&, int) { updateBadgeNumber(); }

void KXTab::updateBadgeNumber() {
    const int number = tabItem_ ? tabItem_->badgeNumber() : 0;
    if (number == 0) {
        if (badge_) badge_->setHidden(true);
        return;
    }
    if (!badge_) {
        badge_ = std::make_shared<KXLabel>();
        badge_->setStyle(KXStyleSheet::globalStyleSheet()->styleWithSelector("badge"));
        badge_->setBackgroundColor(ui::Color::clear());
        badge_->setUserInteractionEnabled(false);
        // Keeps the badge at the top right while the bar resizes the tab.
        badge_->setAutoresizingMask(ui::FlexibleLeftMargin);
        addSubview(badge_);
    }
    badge_->setText(number < 100 ? std::to_string(number) : std::to_string(99) + "+");
    badge_->sizeToFit();
    const ui::Size size = badge_->bounds().size;
    badge_->setFrame(ui::Rect(gfx::roundHalfAway(width() - size.width - 1), 1, size.width, size.height));
    badge_->setHidden(false);
    keepTitleClearOfBadge();
}

void KXTab::layoutSubviews() {
    KXTButton::layoutSubviews();
    keepTitleClearOfBadge();
}

void KXTab::keepTitleClearOfBadge() {
    // Two points between the title's text and the badge, and from the tab's
    // left edge.
    constexpr double kGap = 2;
    setTitleInsets({});
    if (!badge_ || badge_->isHidden()) return;
    const std::optional<TitleLayout> title = titleLayout();
    if (!title) return;
    const double left = kGap, right = badge_->frame().x() - kGap;
    const ui::Rect& text = title->text;
    if (text.maxX() <= right) return;
    if (text.width() <= right - left) {
        // Moved left just enough.
        const double d = text.maxX() - right;
        setTitleInsets({0, -d, 0, d});
        return;
    }
    // Too wide beside the badge: the title gets the room left of it, and
    // its text is drawn smaller to fit.
    setTitleInsets({0, left - title->area.x(), 0, title->area.maxX() - right});
}

std::string KXTab::describe() const {
    std::string out = KXTButton::describe();
    if (!badge_ || badge_->isHidden()) return out;
    if (const std::optional<TitleLayout> title = titleLayout()) {
        const ui::Rect& t = title->text;
        out += " text=(" + ui::describeNumber(t.x()) + "," + ui::describeNumber(t.y()) + "," +
               ui::describeNumber(t.width()) + "," + ui::describeNumber(t.height()) + ")";
    }
    return out;
}
