// Action sheets: a column of buttons for a choice about the current screen.
// On phones it rises from the bottom of the window over a dimmed screen, the
// cancel button in its own block below the others; on tablets, shown from a
// bar item or a rectangle, it is a popover pointing there without the cancel
// button (a tap outside answers the cancel button), and shown in a view it is
// a panel in the middle of that view.
//
// Indices: buttons are numbered in the order they were added; the
// constructor adds the destructive button first, then the others, then the
// cancel button. Every answer is reported by index, never by title:
// clicked(index), willDismiss(index), then didDismiss(index) once the sheet
// is gone. Escape answers the cancel button; the arrow keys choose a button
// (shown highlighted) and Return presses it. The window keeps a shown sheet
// alive until it is dismissed; the delegate is held weakly.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/Overlay.h"

namespace ui {

class ActionSheet;
class BarButtonItem;
class Label;
class PanelButton;
class PopoverPanel;
class TabBar;
class Toolbar;

class ActionSheetDelegate {
public:
    virtual ~ActionSheetDelegate();
    virtual void actionSheetClickedButton(ActionSheet& sheet, int index) {}
    virtual void actionSheetWillDismiss(ActionSheet& sheet, int index) {}
    virtual void actionSheetDidDismiss(ActionSheet& sheet, int index) {}
    virtual void willPresentActionSheet(ActionSheet& sheet) {}
    virtual void didPresentActionSheet(ActionSheet& sheet) {}
};

class ActionSheet : public OverlayView, public ModalLayer {
public:
    using Handler = std::function<void(ActionSheet& sheet, int index)>;

    ActionSheet(std::string title = {}, std::string cancelButtonTitle = {}, std::string destructiveButtonTitle = {},
                std::vector<std::string> otherButtonTitles = {});
    ~ActionSheet() override;

    const std::string& title() const { return title_; }
    void setTitle(std::string title);

    // ---- buttons ----
    int addButtonWithTitle(std::string title);
    int numberOfButtons() const { return int(buttons_.size()); }
    std::string buttonTitleAtIndex(int index) const;
    int cancelButtonIndex() const { return cancel_; }
    void setCancelButtonIndex(int index);
    int destructiveButtonIndex() const { return destructive_; }
    void setDestructiveButtonIndex(int index);
    int firstOtherButtonIndex() const;
    // The button's view (null for a bad index, or for the cancel button of a
    // popover, which has none).
    View* buttonViewAtIndex(int index) const;

    void setDelegate(std::weak_ptr<ActionSheetDelegate> delegate) { delegate_ = std::move(delegate); }
    std::shared_ptr<ActionSheetDelegate> delegate() const { return delegate_.lock(); }
    void setClickedHandler(Handler handler) { onClicked_ = std::move(handler); }
    void setWillDismissHandler(Handler handler) { onWillDismiss_ = std::move(handler); }
    void setDidDismissHandler(Handler handler) { onDidDismiss_ = std::move(handler); }

    // ---- showing ----
    void showInView(View& view);
    void showFromToolbar(Toolbar& toolbar);
    void showFromTabBar(TabBar& tabBar);
    void showFromBarButtonItem(BarButtonItem& item, bool animated = true);
    // `rect` in `view`'s coordinates.
    void showFromRect(const Rect& rect, View& view, bool animated = true);
    bool isVisible() const { return visible_; }
    // True from the dismissal until the sheet has left the window.
    bool isDismissing() const { return dismissing_; }
    bool isShownAsPopover() const { return popover_; }
    // The view the visible sheet was shown in or from (null while hidden or
    // once that view is gone).
    std::shared_ptr<View> shownFrom() const { return visible_ ? shownFrom_.lock() : nullptr; }
    void clickButton(int index);
    void dismissWithClickedButtonIndex(int index, bool animated);

    View& panel() const;

    // ---- View / Responder ----
    void layoutSubviews() override;
    View* hitTest(Point point, const Event* event = nullptr) override;
    void touchesEnded(const TouchList& touches, const Event& event) override;
    bool canBecomeFirstResponder() const override { return visible_; }
    bool keyDown(const KeyEvent& event) override;

private:
    void rebuildButtons();
    void present(View& anchorView, std::function<Rect(View&)> anchor, bool asPopover, bool centred, bool animated);
    void finishDismiss();
    void outsideTap();

    std::string title_;
    std::vector<std::string> buttons_;
    int cancel_ = -1;
    int destructive_ = -1;
    std::weak_ptr<ActionSheetDelegate> delegate_;
    Handler onClicked_, onWillDismiss_, onDidDismiss_;
    bool visible_ = false;
    bool dismissing_ = false;
    bool popover_ = false;
    bool centred_ = false;
    int dismissedIndex_ = -1;
    // The button the arrow keys chose (-1: none; Return then presses nothing).
    int keyChoice_ = -1;
    std::function<Rect(View&)> anchor_;
    std::weak_ptr<View> shownFrom_;
    // What had the focus before the sheet took it.
    FocusReturn previousResponder_;
    std::shared_ptr<View> group_;       // the buttons (and title) block
    std::shared_ptr<View> cancelBlock_;  // the cancel button's block (phones)
    std::shared_ptr<PopoverPanel> bubble_;  // the popover panel (tablets)
    std::shared_ptr<Label> titleLabel_;
    std::vector<std::shared_ptr<PanelButton>> buttonViews_;
    std::vector<ViewPtr> separators_;
};

}  // namespace ui
