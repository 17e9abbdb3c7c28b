// Rows of tabs: KXTabBar makes one styled button (KXTab) per KXTabItem, lays
// them out, keeps one selected and tells its delegate when the user picks
// one. KXTabStrip scrolls its tabs sideways and shows an arrow at each edge
// beyond which tabs lie; KXTabGrid lays its tabs out in rows and columns.
//
// The look comes from named styles of the global sheet: "tabBar", "tab:",
// "tabForModeration:", "tabStrip", "tabRound:", "tabGrid", the grid-tab
// styles, "badge", "tabOverflowLeft" and "tabOverflowRight".
//
// Main thread only.
#pragma once

#include <any>
#include <memory>
#include <string>
#include <vector>

#include "toolkit/style/KXTButton.h"
#include "toolkit/style/KXView.h"

namespace ui {
class ScrollView;
}

class KXLabel;
class KXTab;
class KXTabBar;

// One tab's data: its title, picture address, badge number and the caller's object.
class KXTabItem {
public:
    KXTabItem() = default;
    explicit KXTabItem(std::string title) : title_(std::move(title)) {}
    static std::shared_ptr<KXTabItem> itemWithTitle(std::string title) {
        return std::make_shared<KXTabItem>(std::move(title));
    }

    const std::string& title() const { return title_; }
    void setTitle(std::string title) { title_ = std::move(title); }
    // The address of the tab's picture; empty for none.
    const std::string& icon() const { return icon_; }
    void setIcon(std::string icon) { icon_ = std::move(icon); }
    const std::any& object() const { return object_; }
    void setObject(std::any object) { object_ = std::move(object); }
    int badgeNumber() const { return badgeNumber_; }
    // Negative numbers become 0; the tab showing the item updates its badge.
    void setBadgeNumber(int number);

    // The tab showing the item (weak: null once that tab has ended).
    std::shared_ptr<KXTab> tabBar() const { return tab_.lock(); }
    void setTabBar(const std::shared_ptr<KXTab>& tab) { tab_ = tab; }

private:
    std::string title_;
    std::string icon_;
    std::any object_;
    int badgeNumber_ = 0;
    std::weak_ptr<KXTab> tab_;
};

// A styled button showing one item, with a number badge at its top right.
// While the badge shows, the title moves left as far as it must to end
// before the badge (and, when even that is too little, is drawn smaller in
// the room left of it), so that both stay readable.
class KXTab : public KXTButton {
public:
    KXTab();
    ~KXTab() override;
    // A tab with no badge showing `item` (the bar is not kept).
    static std::shared_ptr<KXTab> tabWithItem(std::shared_ptr<KXTabItem> item, KXTabBar* bar);

    const std::shared_ptr<KXTabItem>& tabItem() const { return tabItem_; }
    // Shows another item: its title and icon become the normal-state title and
    // image; its badge shows when its number is not 0.
    void setTabItem(std::shared_ptr<KXTabItem> item);
    void tabItemBadgeNumberChangedTo(KXTabItem& item, int number);
    // Shows, hides and places the badge for the item's number.
    void updateBadgeNumber();
    // The badge label, null until a number first needed it.
    const std::shared_ptr<KXLabel>& badge() const { return badge_; }

    void layoutSubviews() override;
    // Adds where the title's text is drawn ("text=(x,y,w,h)") while a badge shows.
    std::string describe() const override;

private:
    // Moves the title clear of a shown badge.
    void keepTitleClearOfBadge();

    std::shared_ptr<KXTabItem> tabItem_;
    std::shared_ptr<KXLabel> badge_;
};

class KXTabDelegate {
public:
    virtual ~KXTabDelegate();
    virtual void tabBarTabSelected(KXTabBar& tabBar, int index) = 0;
};

class KXTabBar : public KXView {
public:
    // The selected index while nothing is selected.
    static constexpr int kNoSelection = 2147483647;

    // No selection, no items; style "tabBar", tab style "tab:".
    explicit KXTabBar(const ui::Rect& frame = {});
    // The same with the tab style "tabForModeration:".
    static std::shared_ptr<KXTabBar> barForModerationWithFrame(const ui::Rect& frame);
    ~KXTabBar() override;

    std::shared_ptr<KXTabDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<KXTabDelegate> delegate) { delegate_ = std::move(delegate); }

    const std::vector<std::shared_ptr<KXTabItem>>& tabItems() const { return tabItems_; }
    // Replaces the items and their tabs; selects the first without telling the delegate.
    virtual void setTabItems(std::vector<std::shared_ptr<KXTabItem>> items);
    const std::vector<std::shared_ptr<KXTab>>& tabViews() const { return tabViews_; }

    const std::string& tabStyle() const { return tabStyle_; }
    // Applies to tabs made afterwards.
    void setTabStyle(std::string style) { tabStyle_ = std::move(style); }
    // 1: tabs share the screen's width equally; otherwise each takes its natural width.
    int type() const { return type_; }
    void setType(int type) { type_ = type; }

    int selectedTabIndex() const { return selectedTabIndex_; }
    // Selects the tab and tells the delegate (see the reselect rule in the source).
    void setSelectedTabIndex(int index);
    std::shared_ptr<KXTabItem> selectedTabItem() const;
    void setSelectedTabItem(const std::shared_ptr<KXTabItem>& item);
    std::shared_ptr<KXTab> selectedTabView() const;
    void setSelectedTabView(const KXTab* tab);

    void showTabAtIndex(int index);
    void hideTabAtIndex(int index);

    // What a tab's touch-up-inside does: selects it.
    void tabTouchedUp(KXTab& tab);
    // Adds the tab to the view that holds the tabs.
    virtual void addTab(const std::shared_ptr<KXTab>& tab);
    // Places the tabs; answers (x after the last tab, bar height).
    virtual ui::Size layoutTabs();

    void layoutSubviews() override;

protected:
    // Tells the delegate about the selected index.
    void tellDelegate();

private:
    std::weak_ptr<KXTabDelegate> delegate_;
    std::vector<std::shared_ptr<KXTabItem>> tabItems_;
    std::vector<std::shared_ptr<KXTab>> tabViews_;
    std::string tabStyle_ = "tab:";
    int selectedTabIndex_ = kNoSelection;
    int type_ = 0;
};

class KXTabStrip : public KXTabBar {
public:
    // Style "tabStrip", tab style "tabRound:", tabs in a scroll view (no
    // scroll-to-top, no indicators) whose every move updates the arrows.
    explicit KXTabStrip(const ui::Rect& frame = {});
    ~KXTabStrip() override;

    const std::shared_ptr<ui::ScrollView>& scrollView() const { return scrollView_; }
    // The arrows, null until first needed.
    const std::shared_ptr<KXView>& overflowLeft() const { return overflowLeft_; }
    const std::shared_ptr<KXView>& overflowRight() const { return overflowRight_; }

    // Scrolls back to the start.
    void resetOffset();
    // Shows the right arrow while tabs lie beyond the right edge and the left
    // one while scrolled away from the start.
    void updateOverflow();

    void setTabItems(std::vector<std::shared_ptr<KXTabItem>> items) override;
    void addTab(const std::shared_ptr<KXTab>& tab) override;
    ui::Size layoutTabs() override;
    void layoutSubviews() override;

private:
    std::shared_ptr<KXView> makeArrow(const char* styleName);

    std::shared_ptr<ui::ScrollView> scrollView_;
    std::shared_ptr<KXView> overflowLeft_;
    std::shared_ptr<KXView> overflowRight_;
};

class KXTabGrid : public KXTabBar {
public:
    // Style "tabGrid", 3 columns.
    explicit KXTabGrid(const ui::Rect& frame = {});
    ~KXTabGrid() override;

    int columnCount() const { return columnCount_; }
    void setColumnCount(int count) { columnCount_ = count < 1 ? 1 : count; }
    // The number of tabs divided by the column count, rounded up.
    int rowCount() const;
    // Gives each tab the grid-tab style of its place.
    void updateTabStyles();

    void setTabItems(std::vector<std::shared_ptr<KXTabItem>> items) override;
    ui::Size layoutTabs() override;
    ui::Size sizeThatFits(ui::Size size) const override;

private:
    int columnCount_ = 3;
};
