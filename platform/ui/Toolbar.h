// A toolbar: a bar of items laid out from the left, flexible spaces sharing
// the room left over. Light grey by default; a tint colours the bar itself
// (its items then draw white on dark tints), the black styles make it dark.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "ui/BarButtonItem.h"
#include "ui/View.h"

namespace ui {

class BarButtons;

enum class BarStyle { Default = 0, Black = 1, BlackTranslucent = 2 };

class Toolbar : public View {
public:
    explicit Toolbar(const Rect& frame = {});
    ~Toolbar() override;

    const std::vector<BarButtonItemPtr>& items() const { return items_; }
    void setItems(std::vector<BarButtonItemPtr> items, bool animated = false);
    // The first item with the tag, or null.
    BarButtonItemPtr itemWithTag(int tag) const;
    // Replaces the first item with the tag (nothing when none has it).
    void replaceItemWithTag(int tag, BarButtonItemPtr item);

    BarStyle barStyle() const { return style_; }
    void setBarStyle(BarStyle style);
    // The bar's colour (none: the style's).
    std::optional<Color> tintColor() const { return tint_; }
    void setTintColor(std::optional<Color> color);
    bool isTranslucent() const { return translucent_; }
    void setTranslucent(bool on);

    // The ink of the items on this bar.
    Color itemInk() const;

    // ---- View ----
    Size sizeThatFits(Size size) const override;
    void layoutSubviews() override;
    void drawRect(gfx::Context& ctx, const Rect& dirty) override;

private:
    std::vector<BarButtonItemPtr> items_;
    std::unique_ptr<BarButtons> buttons_;
    BarStyle style_ = BarStyle::Default;
    std::optional<Color> tint_;
    bool translucent_ = false;
};

// The bar colour and the item ink of a bar style and tint.
Color barColor(BarStyle style, const std::optional<Color>& tint);
Color barItemInk(BarStyle style, const std::optional<Color>& tint);

}  // namespace ui
