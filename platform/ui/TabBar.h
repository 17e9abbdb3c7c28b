// The tab bar and its items. Items share the bar's width equally; each shows
// its image (drawn in the tint when selected, grey otherwise, from the image's
// shape) above its title, and a red badge with its badge text when it has one.
// A tap on an enabled item selects it and tells the delegate.
#pragma once

#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "graphics/Image.h"
#include "ui/View.h"

namespace ui {

class TabBar;

class TabBarItem : public std::enable_shared_from_this<TabBarItem> {
public:
    TabBarItem(std::string title = {}, const gfx::Image& image = {}, int tag = 0);
    ~TabBarItem();
    TabBarItem(const TabBarItem&) = delete;
    TabBarItem& operator=(const TabBarItem&) = delete;

    const std::string& title() const { return title_; }
    void setTitle(std::string title);
    const gfx::Image& image() const { return image_; }
    void setImage(const gfx::Image& image);
    // Shown while selected (null: the image in the tint).
    const gfx::Image& selectedImage() const { return selectedImage_; }
    void setSelectedImage(const gfx::Image& image);
    // None: no badge.
    const std::optional<std::string>& badgeValue() const { return badge_; }
    void setBadgeValue(std::optional<std::string> value);
    int tag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled);
    const std::any& userData() const { return userData_; }
    void setUserData(std::any data) { userData_ = std::move(data); }

private:
    friend class TabBar;
    void changed();

    std::string title_;
    gfx::Image image_;
    gfx::Image selectedImage_;
    std::optional<std::string> badge_;
    int tag_ = 0;
    bool enabled_ = true;
    std::any userData_;
    std::vector<TabBar*> bars_;
};

using TabBarItemPtr = std::shared_ptr<TabBarItem>;

class TabBarDelegate {
public:
    virtual ~TabBarDelegate();
    virtual void didSelectItem(TabBar& bar, TabBarItem& item) {}
};

class TabBar : public View {
public:
    explicit TabBar(const Rect& frame = {});
    ~TabBar() override;

    const std::vector<TabBarItemPtr>& items() const { return items_; }
    void setItems(std::vector<TabBarItemPtr> items, bool animated = false);
    TabBarItem* selectedItem() const { return selected_.get(); }
    // Null or an item not on the bar selects none.
    void setSelectedItem(TabBarItem* item);
    // The index of the selected item, -1 for none.
    int selectedIndex() const;

    // The ink of the selected item (none: the system tint).
    std::optional<Color> selectedImageTintColor() const { return tint_; }
    void setSelectedImageTintColor(std::optional<Color> c);

    // The colours of every tab bar of the process (none: the system's light
    // bar): set it, and every bar draws again with it. A bar's own selected
    // tint wins over the appearance's.
    struct Appearance {
        Color background;
        Color hairline;    // along the bar's top
        Color selected;    // the selected item's picture and title
        Color unselected;  // the other items'
        bool operator==(const Appearance&) const = default;
    };
    static std::optional<Appearance> appearance();
    static void setAppearance(std::optional<Appearance> appearance);

    // Told when the user selects an item; held weakly (a delegate that has
    // died is not told).
    std::shared_ptr<TabBarDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<TabBarDelegate> delegate) { delegate_ = std::move(delegate); }
    // Called on every tap on an enabled item, before the selection changes;
    // answering false keeps the selection (used by the tab bar controller).
    std::function<bool(TabBarItem&)> onTap;

    // The rectangle of the item at `index` (empty when out of range).
    Rect rectForItem(size_t index) const;
    // The item under a point in the bar's coordinates, -1 for none.
    int itemIndexAt(Point p) const;

    // ---- View ----
    Size sizeThatFits(Size size) const override;
    // The selected item's title and the badges by item title.
    std::string describe() const override;
    void drawRect(gfx::Context& ctx, const Rect& dirty) override;
    void drawnTexts(std::vector<DrawnText>& out) const override;
    void touchesBegan(const TouchList& touches, const Event& event) override;
    void touchesEnded(const TouchList& touches, const Event& event) override;
    void touchesCancelled(const TouchList& touches, const Event& event) override;

    void itemChanged();

private:
    Color inkForItem(size_t index) const;
    Rect titleRectForItem(size_t index) const;

    std::vector<TabBarItemPtr> items_;
    TabBarItemPtr selected_;
    std::optional<Color> tint_;
    std::weak_ptr<TabBarDelegate> delegate_;
    int pressed_ = -1;
};

}  // namespace ui
