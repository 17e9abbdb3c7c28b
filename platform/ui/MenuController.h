// The edit menu: a dark strip of commands (title + action) with an arrow that
// points at a rectangle of a view, as the platform shows over selected text.
// There is one, shared by the program: a screen sets its items and target and
// makes it visible (the post menu's "Quote", "Thanks" …; the one-item "Reply"
// menu); the text inputs use it for their Cut / Copy / Paste / Select All
// menu on a right click.
//
// The menu shows only with at least one item, a target view in a window and
// a first responder in that window. It sits above the target when there is
// room there (arrow down), else below it (arrow up). It hides by itself when
// an item is chosen (before the item's action runs), when a touch, a wheel
// turn or a right click lands anywhere else (the event then goes on to what
// lies below), when the window's first responder changes and when the target
// view leaves its window; hidden, it keeps its items.
//
// Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/MainQueue.h"
#include "ui/View.h"

namespace ui {

class Responder;

struct MenuItem {
    MenuItem() = default;
    MenuItem(std::string itemTitle, std::function<void()> itemAction)
        : title(std::move(itemTitle)), action(std::move(itemAction)) {}
    std::string title;
    std::function<void()> action;
};

enum class MenuArrowDirection { Default = 0, Up = 1, Down = 2 };

class MenuController {
public:
    static MenuController& shared();

    const std::vector<MenuItem>& menuItems() const { return items_; }
    // New items (a visible menu is laid out again with them; none hides it).
    void setMenuItems(std::vector<MenuItem> items);

    // The rectangle the arrow points at, in `view`'s coordinates (the view is
    // not kept alive by the menu).
    void setTargetRect(const Rect& rect, View& view);
    Rect targetRect() const { return target_; }
    std::shared_ptr<View> targetView() const { return targetView_.lock(); }

    // Up: the menu below the target, arrow up; Down: above it, arrow down;
    // Default: above when there is room.
    MenuArrowDirection arrowDirection() const { return arrowDirection_; }
    void setArrowDirection(MenuArrowDirection direction);

    bool isMenuVisible() const;
    // Shows (see above for when it cannot) or hides the menu. Animated, it
    // fades in.
    void setMenuVisible(bool visible, bool animated = false);
    // Places a visible menu again (after the target moved).
    void update();
    // The menu's frame in its window's coordinates, arrow included (empty
    // while hidden), and the frames of the item buttons there.
    Rect menuFrame() const;
    std::vector<Rect> itemFrames() const;
    // The direction the visible menu's arrow points.
    MenuArrowDirection visibleArrowDirection() const;

    // Chooses item `index` as a tap would: the menu hides, then the action
    // runs. False while hidden or for a bad index.
    bool performItem(size_t index);

    // Hides the menu and forgets items and target (a screen's tear-down,
    // the headless screen's end).
    void reset();

    class MenuView;

private:
    MenuController();
    void place();
    void watch();

    std::vector<MenuItem> items_;
    Rect target_;
    std::weak_ptr<View> targetView_;
    MenuArrowDirection arrowDirection_ = MenuArrowDirection::Default;
    std::shared_ptr<MenuView> view_;
    const Responder* responder_ = nullptr;  // compared, never called
    core::TurnObserver watcher_;
    bool watching_ = false;
    core::ScopedTimer pendingHide_;
};

}  // namespace ui
