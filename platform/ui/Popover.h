// Popovers: a controller's view in a rounded panel (320 × 480 unless the
// controller or the caller asks for another size) with an arrow pointing at a
// rectangle of a view or at a bar button item. The panel goes on the side
// where it fits, in the order up, down, left, right among the allowed arrow
// directions (an arrow pointing up means the panel hangs below the anchor),
// and follows its anchor when the window is laid out again (a rotation).
//
// A tap outside the panel (except on a pass-through view) or Escape asks the
// delegate (shouldDismiss), dismisses it and tells the delegate (didDismiss);
// dismissals by the program tell nobody. On phones a popover presents its
// controller full screen instead, from the window's front-most controller.
//
// While shown, the popover is kept alive by its panel in the window.
#pragma once

#include <memory>
#include <vector>

#include "ui/Overlay.h"
#include "ui/ViewController.h"

namespace ui {

class BarButtonItem;
class PopoverController;
class PopoverPanel;

enum PopoverArrowDirection : unsigned {
    ArrowUp = 1,
    ArrowDown = 2,
    ArrowLeft = 4,
    ArrowRight = 8,
    ArrowAny = 15,
    ArrowUnknown = 0xFFFFFFFFu,
};

class PopoverControllerDelegate {
public:
    virtual ~PopoverControllerDelegate();
    virtual bool popoverShouldDismiss(PopoverController& popover) { return true; }
    virtual void popoverDidDismiss(PopoverController& popover) {}
};

class PopoverController : public std::enable_shared_from_this<PopoverController> {
public:
    static constexpr double kDefaultWidth = 320;
    static constexpr double kDefaultHeight = 480;

    explicit PopoverController(ViewControllerPtr content);
    ~PopoverController();
    PopoverController(const PopoverController&) = delete;
    PopoverController& operator=(const PopoverController&) = delete;

    const ViewControllerPtr& contentViewController() const { return content_; }
    void setContentViewController(ViewControllerPtr content, bool animated = false);
    // The content's size (its contentSizeForViewInPopover until set).
    Size popoverContentSize() const;
    void setPopoverContentSize(Size size, bool animated = false);

    // Shows the panel pointing at `rect` in `view`'s coordinates.
    void presentFromRect(const Rect& rect, View& view, unsigned arrowDirections, bool animated);
    // Shows it pointing at the item's view on its bar (at the window's top
    // middle when the item is on no bar).
    void presentFromBarButtonItem(BarButtonItem& item, unsigned arrowDirections, bool animated);
    void dismiss(bool animated);
    bool isPopoverVisible() const { return visible_; }
    // The direction used (ArrowUnknown when not shown as a panel).
    unsigned popoverArrowDirection() const { return arrow_; }
    // Views that keep taking touches while the popover is up.
    void setPassthroughViews(std::vector<std::weak_ptr<View>> views) { passthrough_ = std::move(views); }
    const std::vector<std::weak_ptr<View>>& passthroughViews() const { return passthrough_; }

    void setDelegate(std::weak_ptr<PopoverControllerDelegate> delegate) { delegate_ = std::move(delegate); }
    std::shared_ptr<PopoverControllerDelegate> delegate() const { return delegate_.lock(); }

    // The panel while shown as one (null otherwise).
    PopoverPanel* panel() const;
    // As a tap outside the panel does: asks the delegate, dismisses, tells it.
    void dismissByUser();

    struct Overlay;

private:
    friend struct Overlay;
    void present(std::function<Rect(View& host)> anchor, unsigned arrows, bool animated, View& where);
    void place();

    ViewControllerPtr content_;
    Size size_;
    bool sizeSet_ = false;
    bool visible_ = false;
    bool modal_ = false;
    unsigned arrow_ = ArrowUnknown;
    unsigned allowed_ = ArrowAny;
    std::vector<std::weak_ptr<View>> passthrough_;
    std::weak_ptr<PopoverControllerDelegate> delegate_;
    std::weak_ptr<View> overlay_;
    std::function<Rect(View& host)> anchor_;
};

using PopoverControllerPtr = std::shared_ptr<PopoverController>;

}  // namespace ui
