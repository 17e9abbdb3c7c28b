// The navigation bar and its items.
//
// A navigation item holds what the bar shows for one screen: a title (or a
// title view in its place), a prompt line above, left and right bar items,
// the title its screen gives the back button of the screen above it, and
// whether the back button is hidden. The bar keeps a stack of items and shows
// the top one: a back button titled after the item below (its back title, or
// else its title, or else "Back" when that does not fit) unless the item hides
// it or has left items of its own; the left items; the title centred on the
// bar where it fits between them; the right items at the right edge. A bar
// whose top item has a prompt is 30 points taller.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/BarButtonItem.h"
#include "ui/Toolbar.h"
#include "ui/View.h"

namespace ui {

class NavigationBar;
class Label;
class BarItemButton;
class BarButtons;

class NavigationItem : public std::enable_shared_from_this<NavigationItem> {
public:
    explicit NavigationItem(std::string title = {});
    ~NavigationItem();
    NavigationItem(const NavigationItem&) = delete;
    NavigationItem& operator=(const NavigationItem&) = delete;

    const std::string& title() const { return title_; }
    void setTitle(std::string title);
    // Shown in place of the title (a button the user can double-tap, say).
    const ViewPtr& titleView() const { return titleView_; }
    void setTitleView(ViewPtr view);
    // A line of text above the title (empty: none).
    const std::string& prompt() const { return prompt_; }
    void setPrompt(std::string prompt);

    // The item the screen above shows as its back button (null: one titled
    // after this item).
    const BarButtonItemPtr& backBarButtonItem() const { return backItem_; }
    void setBackBarButtonItem(BarButtonItemPtr item);
    // The back button's title for the screen above: the back item's title.
    std::string backTitle() const;
    // Sets a back item with this title (empty: no back item).
    void setBackTitle(std::string title);
    bool hidesBackButton() const { return hidesBack_; }
    void setHidesBackButton(bool hides, bool animated = false);
    // With left items, whether the back button still shows (before them).
    bool leftItemsSupplementBackButton() const { return supplement_; }
    void setLeftItemsSupplementBackButton(bool on);

    BarButtonItemPtr leftBarButtonItem() const { return left_.empty() ? nullptr : left_.front(); }
    void setLeftBarButtonItem(BarButtonItemPtr item, bool animated = false);
    const std::vector<BarButtonItemPtr>& leftBarButtonItems() const { return left_; }
    void setLeftBarButtonItems(std::vector<BarButtonItemPtr> items, bool animated = false);
    BarButtonItemPtr rightBarButtonItem() const { return right_.empty() ? nullptr : right_.front(); }
    void setRightBarButtonItem(BarButtonItemPtr item, bool animated = false);
    // Right items from the right edge inwards (the first is rightmost).
    const std::vector<BarButtonItemPtr>& rightBarButtonItems() const { return right_; }
    void setRightBarButtonItems(std::vector<BarButtonItemPtr> items, bool animated = false);

    // The bar showing this item (null when on none).
    NavigationBar* navigationBar() const { return bar_; }

private:
    friend class NavigationBar;
    void changed(bool animated);

    std::string title_;
    ViewPtr titleView_;
    std::string prompt_;
    BarButtonItemPtr backItem_;
    bool hidesBack_ = false;
    bool supplement_ = false;
    std::vector<BarButtonItemPtr> left_;
    std::vector<BarButtonItemPtr> right_;
    NavigationBar* bar_ = nullptr;
};

using NavigationItemPtr = std::shared_ptr<NavigationItem>;

// Asked before the bar pops an item by itself (back button of a bar that is
// not run by a navigation controller) and told after pushes and pops.
class NavigationBarDelegate {
public:
    virtual ~NavigationBarDelegate();
    virtual bool shouldPushItem(NavigationBar& bar, NavigationItem& item) { return true; }
    virtual void didPushItem(NavigationBar& bar, NavigationItem& item) {}
    virtual bool shouldPopItem(NavigationBar& bar, NavigationItem& item) { return true; }
    virtual void didPopItem(NavigationBar& bar, NavigationItem& item) {}
};

class NavigationBar : public View {
public:
    explicit NavigationBar(const Rect& frame = {});
    ~NavigationBar() override;

    // ---- the item stack ----
    const std::vector<NavigationItemPtr>& items() const { return items_; }
    NavigationItem* topItem() const { return items_.empty() ? nullptr : items_.back().get(); }
    NavigationItem* backItem() const { return items_.size() < 2 ? nullptr : items_[items_.size() - 2].get(); }
    void pushNavigationItem(NavigationItemPtr item, bool animated = false);
    // Answers the popped item (null when there was none to pop).
    NavigationItemPtr popNavigationItem(bool animated = false);
    void setItems(std::vector<NavigationItemPtr> items, bool animated = false);

    // ---- look ----
    BarStyle barStyle() const { return style_; }
    void setBarStyle(BarStyle style);
    // The bar's colour (none: the style's light grey or black).
    std::optional<Color> tintColor() const { return tint_; }
    void setTintColor(std::optional<Color> color);
    bool isTranslucent() const { return translucent_; }
    void setTranslucent(bool on);
    Color itemInk() const;
    Color titleInk() const;

    // Held weakly: a delegate that has died is simply not asked.
    std::shared_ptr<NavigationBarDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<NavigationBarDelegate> delegate) { delegate_ = std::move(delegate); }
    // What a tap on the back button does (a navigation controller pops its
    // screen); by default the bar pops its top item when the delegate agrees.
    void setBackAction(std::function<void()> action) { backAction_ = std::move(action); }
    // Runs the back button's action, as a tap does (false without a back button).
    bool tapBackButton();

    // ---- what is shown (after layout) ----
    // The back button (null when none shows).
    View* backButton() const;
    std::string backButtonTitle() const;
    // The label of the title (hidden when a title view shows).
    Label* titleLabel() const { return titleLabel_.get(); }
    Label* promptLabel() const { return promptLabel_.get(); }
    // The height for a width with the top item's prompt (or without).
    double preferredHeight() const;

    // ---- View ----
    Size sizeThatFits(Size size) const override;
    void layoutSubviews() override;
    std::string describe() const override;
    void drawRect(gfx::Context& ctx, const Rect& dirty) override;

    // Used by NavigationItem when it changes.
    void itemChanged(NavigationItem* item, bool animated);

private:
    void fadeIn();
    std::string computeBackTitle(double maxWidth) const;

    std::vector<NavigationItemPtr> items_;
    BarStyle style_ = BarStyle::Default;
    std::optional<Color> tint_;
    bool translucent_ = false;
    std::weak_ptr<NavigationBarDelegate> delegate_;
    std::function<void()> backAction_;
    std::unique_ptr<BarButtons> buttons_;
    std::shared_ptr<BarItemButton> back_;
    std::shared_ptr<Label> titleLabel_;
    std::shared_ptr<Label> promptLabel_;
    std::vector<ViewPtr> extraViews_;  // title views and custom item views shown now
};

}  // namespace ui
