// Private to platform/ui: the button a bar makes for a bar button item, and
// the row layout shared by toolbars and navigation bars.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "graphics/Font.h"
#include "ui/BarButtonItem.h"
#include "ui/Control.h"

namespace ui {

class BarItemButton : public Control {
public:
    // A button for `item`; a back button shows a chevron and `backTitle`.
    explicit BarItemButton(BarButtonItemPtr item);
    static std::shared_ptr<BarItemButton> makeBack(std::string title);

    const BarButtonItemPtr& item() const { return item_; }
    bool isBackButton() const { return back_; }
    const std::string& backTitle() const { return backTitle_; }
    void setBackTitle(std::string title);
    // The bar's ink (the item's tint wins).
    void setInk(Color ink);
    // The width the button wants on a bar.
    double preferredWidth() const;
    // The narrowest width that still shows the whole title: the padding taken
    // down to the inset the title is drawn in (the preferred width for a
    // button without a title).
    double narrowestWidth() const;
    std::string shownTitle() const;

    void drawRect(gfx::Context& ctx, const Rect& dirty) override;
    void drawnTexts(std::vector<DrawnText>& out) const override;
    bool isAccessibilityElement() const override { return true; }
    // The name a reader hears: one given to the button, else its title, else
    // what a system item's picture stands for.
    std::string accessibilityLabel() const override;
    std::string describe() const override {
        return View::describe() + " " + describeQuoted(shownTitle()) + describeStates();
    }
    uint64_t accessibilityTraits() const override { return Control::accessibilityTraits() | TraitButton; }

private:
    // The ink of the title or picture now (tint, enabled, pressed).
    Color shownInk() const;
    BarButtonItemPtr item_;
    bool back_ = false;
    std::string backTitle_;
    Color ink_;
};

// Buttons kept by a bar between layouts, one per item.
class BarButtons {
public:
    // The button for the item (made on first use).
    std::shared_ptr<BarItemButton> buttonFor(View& bar, const BarButtonItemPtr& item);
    // Forgets buttons of items not in `keep` (and removes them from the bar).
    void prune(View& bar, const std::vector<BarButtonItemPtr>& keep);
    void clear(View& bar);

private:
    std::vector<std::shared_ptr<BarItemButton>> buttons_;
};

// Lays the items out from left to right in `area`: flexible spaces share the
// room left over; answers the width used (the whole area with a flexible
// space). Custom views keep their height and are centred vertically; buttons
// take the whole height.
double layoutBarItems(View& bar, BarButtons& buttons, const std::vector<BarButtonItemPtr>& items, const Rect& area,
                      Color ink);
// The width the items want without flexible spaces.
double barItemsWidth(View& bar, BarButtons& buttons, const std::vector<BarButtonItemPtr>& items);

// The glyph of a system item, if it has one (else false).
bool systemGlyph(BarButtonSystemItem item, int& kind);

}  // namespace ui
