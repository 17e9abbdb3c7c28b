/*
 * Turns key presses into actions on whatever is in front in a window: going back, closing a form,
 * moving a list's selection, scrolling, refreshing. performKeyCommand() is the entry; it offers
 * the key to a visible alert or sheet first, then tries the commands that may work during text
 * entry, and last the list and scrolling keys. The front... functions find their target anew from
 * the window's controllers and views on each call, so nothing is remembered between keys. The
 * result tells whether the key was used.
 */
#include "ui/KeyCommands.h"

#include <algorithm>
#include <optional>

#include "core/Localization.h"
#include "ui/ActionSheet.h"
#include "ui/AlertView.h"
#include "ui/BarButtonItem.h"
#include "ui/NavigationBar.h"
#include "ui/NavigationController.h"
#include "ui/PullToRefreshView.h"
#include "ui/TabBarController.h"
#include "ui/TableView.h"
#include "ui/TextInput.h"
#include "ui/ViewController.h"
#include "ui/Window.h"

namespace ui {

namespace {

// How far the refresh key pulls past the top: beyond a refresh header's
// threshold, as a decided pull goes.
constexpr double kRefreshPull = PullToRefreshView::kThreshold + 20;
// A page keeps this much of the previous one in view.
constexpr double kPageOverlap = 40;
// Bounds both the descent through subviews and the walk along controllers, so a very deep or
// circular chain ends.
constexpr int kMaxDepth = 64;

// A view that fails this test takes its whole subtree out of the search in frontMost().
bool shown(const View& v) { return !v.isHidden() && v.alpha() >= 0.01 && v.isUserInteractionEnabled(); }

// Depth first, front-most first, only through shown views.
template <class T>
T* frontMost(View& v, int depth = 0) {
    if (depth > kMaxDepth || !shown(v)) return nullptr;
    const auto& subs = v.subviews();
    for (auto it = subs.rbegin(); it != subs.rend(); ++it) {
        if (*it) {
            if (T* found = frontMost<T>(**it, depth + 1)) return found;
        }
    }
    // The view itself is tried after its subviews, so a scroll view nested in another one wins
    // over the outer one.
    return dynamic_cast<T*>(&v);
}

bool takesText(const Window& window) {
    Responder* r = window.firstResponder();
    return r && r->wantsTextInput();
}

// ---- lists

std::optional<IndexPath> firstRow(const TableView& t, int fromSection) {
    for (int s = std::max(0, fromSection); s < t.numberOfSections(); ++s) {
        if (t.numberOfRowsInSection(s) > 0) return IndexPath(s, 0);
    }
    return std::nullopt;
}

std::optional<IndexPath> lastRow(const TableView& t, int fromSection) {
    // Without sections the start is -1 and the loop does not run, so an empty table gives no row.
    for (int s = std::min(fromSection, t.numberOfSections() - 1); s >= 0; --s) {
        const int rows = t.numberOfRowsInSection(s);
        if (rows > 0) return IndexPath(s, rows - 1);
    }
    return std::nullopt;
}

std::optional<IndexPath> nextRow(const TableView& t, const IndexPath& p, int step) {
    // Empty sections are stepped over. With 3, 0 and 2 rows, down from [0, 2] gives [2, 0], and up
    // from [2, 0] gives [0, 2].
    if (step > 0) {
        if (p.row + 1 < t.numberOfRowsInSection(p.section)) return IndexPath(p.section, p.row + 1);
        return firstRow(t, p.section + 1);
    }
    if (p.row > 0) return IndexPath(p.section, p.row - 1);
    return lastRow(t, p.section - 1);
}

// Down or Up: the row after (before) the selected one; with none selected,
// the first (last) row in view.
bool moveSelection(TableView& table, int step) {
    // A false result means the table takes no selection or has no rows. Being at an end still
    // counts as handled.
    if (!table.takesSelection()) return false;
    std::optional<IndexPath> to;
    if (auto selected = table.indexPathForSelectedRow()) {
        to = nextRow(table, *selected, step);
        if (!to) return true;  // at an end: the selection stays
    } else {
        std::vector<IndexPath> visible = table.indexPathsForVisibleRows();
        if (!visible.empty()) {
            to = step > 0 ? visible.front() : visible.back();
        } else {
            // No row is in view, so the search covers the whole table instead.
            to = step > 0 ? firstRow(table, 0) : lastRow(table, table.numberOfSections() - 1);
        }
    }
    if (!to) return false;
    table.selectRowAtIndexPath(*to, false, TableViewScrollPosition::None);
    table.scrollToRowAtIndexPath(*to, TableViewScrollPosition::None, false);
    return true;
}

bool openSelection(TableView& table) {
    auto selected = table.indexPathForSelectedRow();
    if (!selected) return false;
    table.activateRowAtIndexPath(*selected);
    return true;
}

bool scrollPage(ScrollView& scroll, int32_t k, bool shift) {
    const Point lo = scroll.minimumContentOffset(), hi = scroll.maximumContentOffset();
    const Point at = scroll.contentOffset();
    // A view 480 high pages by 440. One only 30 high would give -10 and page the wrong way, hence
    // the floor of 1.
    const double page = std::max(1.0, scroll.bounds().height() - kPageOverlap);
    double y = at.y;
    switch (k) {
        case key::PageUp: y -= page; break;
        case key::PageDown: y += page; break;
        case key::Space: y += shift ? -page : page; break;
        case key::Home: y = lo.y; break;
        case key::End: y = hi.y; break;
        default: return false;
    }
    // The upper bound is raised to lo.y when the range is inverted, because std::clamp needs low
    // <= high. From 100 with a page of 440 and an end at 500, PageDown asks for 540 and lands on
    // 500. A key that cannot move any further is still reported as used.
    y = std::clamp(y, lo.y, std::max(lo.y, hi.y));
    if (y != at.y) scroll.setContentOffset(Point(at.x, y));
    return true;
}

// ---- forms

// The button that closes the front presented screen (its own, or its stack's
// top screen's): the one the screen names, else its Cancel button.
BarButtonItemPtr cancelButtonOf(ViewController& presented) {
    ViewController* shownScreen = &presented;
    if (auto* nav = dynamic_cast<NavigationController*>(&presented)) shownScreen = nav->topViewController();
    if (!shownScreen) return nullptr;
    // A close button that is disabled does not end the search; the bar items are tried next, left
    // before right.
    if (BarButtonItemPtr close = shownScreen->closeButtonItem(); close && close->isEnabled()) return close;
    const std::string cancel = core::toolkitText("Cancel");
    NavigationItem& item = shownScreen->navigationItem();
    for (const auto* list : {&item.leftBarButtonItems(), &item.rightBarButtonItems()}) {
        for (const BarButtonItemPtr& b : *list) {
            if (!b || !b->isEnabled()) continue;
            // The title is compared both translated and in plain English, so a button made with a
            // custom title is found as well as the system one.
            if (b->systemItem() == BarButtonSystemItem::Cancel || b->displayTitle() == cancel || b->title() == "Cancel")
                return b;
        }
    }
    return nullptr;
}

// Escape on a presented form: its close or Cancel button, as a tap on it. A
// form without one (a lock screen) stays.
bool cancelFrontForm(Window& window) {
    ViewController* root = rootViewController(window);
    ViewController* top = topPresentedViewController(window);
    // When the top controller is the root, nothing is presented and there is no form to close.
    if (!top || top == root) return false;
    BarButtonItemPtr cancel = cancelButtonOf(*top);
    if (!cancel) return false;
    cancel->trigger();
    return true;
}

}  // namespace

NavigationController* frontNavigationController(const Window& window) {
    NavigationController* found = nullptr;
    ViewController* c = rootViewController(window);
    for (int guard = 0; c && guard < kMaxDepth; ++guard) {
        if (c->presentedViewController()) {
            c = c->presentedViewController();
            // A presented controller covers the stack found so far. Forgetting that stack keeps a
            // back key from popping screens hidden behind the form.
            found = nullptr;
            continue;
        }
        if (auto* nav = dynamic_cast<NavigationController*>(c)) {
            // The walk goes on into the top screen, so with nested stacks the innermost one is
            // returned.
            found = nav;
            c = nav->topViewController();
            continue;
        }
        if (auto* tabs = dynamic_cast<TabBarController*>(c)) {
            c = tabs->shownController();
            continue;
        }
        break;
    }
    return found;
}

ViewController* frontScreen(const Window& window) {
    ViewController* c = rootViewController(window);
    ViewController* last = c;
    for (int guard = 0; c && guard < kMaxDepth; ++guard) {
        // Keeps the last controller that was not null: a navigation controller with an empty stack
        // is itself the answer.
        last = c;
        if (c->presentedViewController()) {
            c = c->presentedViewController();
        } else if (auto* nav = dynamic_cast<NavigationController*>(c)) {
            c = nav->topViewController();
        } else if (auto* tabs = dynamic_cast<TabBarController*>(c)) {
            c = tabs->shownController();
        } else {
            break;
        }
    }
    return last;
}

TableView* frontTableView(const Window& window) {
    ViewController* screen = frontScreen(window);
    // The view must be loaded and sit in this very window; otherwise there is no target and the
    // key is left unused.
    if (!screen || !screen->isViewLoaded() || screen->view()->window() != &window) return nullptr;
    return frontMost<TableView>(*screen->view());
}

ScrollView* frontScrollView(const Window& window) {
    // A table is preferred even if another scroll view lies in front of it, so paging and
    // refreshing act on the same list as the arrow keys.
    if (TableView* table = frontTableView(window)) return table;
    ViewController* screen = frontScreen(window);
    if (!screen || !screen->isViewLoaded() || screen->view()->window() != &window) return nullptr;
    return frontMost<ScrollView>(*screen->view());
}

View* frontAlertOrSheet(const Window& window) {
    // Looks only at the window's direct subviews, last one first, so of two overlays the front one
    // is returned.
    const auto& subs = window.subviews();
    for (auto it = subs.rbegin(); it != subs.rend(); ++it) {
        if (auto* a = dynamic_cast<AlertView*>(it->get()); a && a->isVisible() && !a->isHidden()) return a;
        if (auto* s = dynamic_cast<ActionSheet*>(it->get()); s && s->isVisible() && !s->isHidden()) return s;
    }
    return nullptr;
}

bool goBack(Window& window) {
    NavigationController* nav = frontNavigationController(window);
    // The first screen of a stack is not popped. The false result lets Escape go on to
    // cancelFrontForm(): in a form two screens deep, the first Escape goes back and the next one
    // triggers Cancel.
    if (!nav || nav->viewControllers().size() < 2) return false;
    nav->popViewController(true);
    return true;
}

// Ctrl+Q or Ctrl+W on the press, with no other modifier. performKeyCommand() does not test for
// these, so its caller has to ask here.
bool isCloseKey(const KeyEvent& e) {
    return e.down && e.only(ModCtrl) && (e.key == 'q' || e.key == 'w');
}

bool performKeyCommand(Window& window, const KeyEvent& e) {
    if (!e.down) return false;
    // An alert or a sheet owns the keyboard while it is up.
    if (View* overlay = frontAlertOrSheet(window)) {
        // The key is passed on only if the overlay is not the first responder. Either way the
        // function returns here, so the screens behind get no commands.
        if (window.firstResponder() != overlay) return overlay->keyDown(e);
        return false;
    }
    const bool typing = takesText(window);
    const bool plain = e.only(ModNone);
    switch (e.key) {
        case key::Escape:
            if (!plain) return false;
            return goBack(window) || cancelFrontForm(window);
        case key::Left:
            return e.only(ModAlt) && goBack(window);
        case key::Backspace:
            // During text entry Backspace is left to the field, while Escape and Alt+Left above go
            // back even then.
            return plain && !typing && goBack(window);
        case key::Tab:
            if (!(plain || e.only(ModShift))) return false;
            return focusNextTextInput(window, window.firstResponder(), e.has(ModShift));
        case key::F1 + 4:  // F5
            if (!plain) return false;
            if (ScrollView* scroll = frontScrollView(window)) {
                scroll->pullDownAndRelease(kRefreshPull);
                return true;
            }
            return false;
        default:
            break;
    }
    // The keys below also move the caret or enter text, so a focused text field keeps them. Tab
    // and F5 come before this test and work while typing.
    if (typing) return false;
    switch (e.key) {
        case key::Up:
        case key::Down:
            if (!plain) return false;
            if (TableView* table = frontTableView(window)) return moveSelection(*table, e.key == key::Down ? 1 : -1);
            return false;
        case key::Return:
        case key::KeypadEnter:
            if (!plain) return false;
            if (TableView* table = frontTableView(window)) return openSelection(*table);
            return false;
        case key::PageUp:
        case key::PageDown:
        case key::Home:
        case key::End:
        case key::Space:
            // Shift is accepted with Space alone, where it reverses the direction; Shift with Home
            // or PageDown is left unused.
            if (!(plain || (e.key == key::Space && e.only(ModShift)))) return false;
            if (ScrollView* scroll = frontScrollView(window)) return scrollPage(*scroll, e.key, e.has(ModShift));
            return false;
        default:
            return false;
    }
}

}  // namespace ui
