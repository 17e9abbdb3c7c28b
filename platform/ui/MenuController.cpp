/*
 * Shows a strip of commands with an arrow next to a target rectangle, and takes it away when it no
 * longer applies. One shared controller holds the items, the target and the visible layer.
 * setMenuVisible installs the layer, has it build its buttons, then calls place, which does all
 * the geometry and runs again whenever target, direction, items or layout change. A tapped button
 * comes back through performItem. A touch outside, a lost target or a change of first responder
 * hides the menu, so a first responder must exist before it is shown.
 */
#include "ui/MenuController.h"

#include <algorithm>
#include <cmath>

#include "graphics/Context.h"
#include "graphics/Font.h"
#include "graphics/Text.h"
#include "ui/Control.h"
#include "ui/ControlsInternal.h"
#include "ui/Overlay.h"
#include "ui/Window.h"

namespace ui {

namespace {

constexpr double kBarHeight = 38;
constexpr double kArrowHeight = 9;
constexpr double kArrowHalfWidth = 9;
constexpr double kRadius = 7;
constexpr double kItemPadding = 12;     // each side of a title, with room to spare
constexpr double kMinItemPadding = 5;   // the least, on a narrow window
constexpr double kMenuMargin = 4;  // from the window's edges
const Color kBarColor = Color(0.08, 0.08, 0.08, 0.92);
const Color kHighlight = Color(1, 1, 1, 0.22);
const Color kSeparator = Color(1, 1, 1, 0.25);

gfx::Font itemFont() { return gfx::Font::boldSystem(14); }

// One command of the strip.
class MenuItemButton : public Control {
public:
    explicit MenuItemButton(std::string title) : title_(std::move(title)) { setContentMode(ContentMode::Redraw); }
    const std::string& title() const { return title_; }
    // The room left on each side of the title (the strip sets it with the frame).
    void setPadding(double padding) {
        // place sets the padding on every pass, so an unchanged value must not cost a redraw.
        if (padding == padding_) return;
        padding_ = padding;
        setNeedsDisplay();
    }
    void drawRect(gfx::Context& ctx, const Rect&) override {
        Rect b = bounds();
        if (isHighlighted()) {
            ctx.setFillColor(kHighlight);
            ctx.fillRect(b);
        }
        gfx::TextStyle st;
        st.color = Color::white();
        titleLayout().draw(ctx, Point(b.x() + padding_, b.midY() - itemFont().lineHeight() / 2), st);
    }
    bool isAccessibilityElement() const override { return true; }
    std::string accessibilityLabel() const override { return title_; }
    uint64_t accessibilityTraits() const override { return Control::accessibilityTraits() | TraitButton; }
    // The title as drawn: a dump shows a cut one as the reader sees it.
    std::string describe() const override {
        return Control::describe() + " " + describeQuoted(titleLayout().visibleText()) + describeStates();
    }

private:
    gfx::TextLayout titleLayout() const {
        gfx::TextOptions o;
        // Kept positive for a button that is narrower than its padding or has no frame yet: 20
        // wide with 12 on each side would give -4.
        o.width = std::max(1.0, bounds().width() - 2 * padding_);
        o.maxLines = 1;
        o.lineBreak = gfx::LineBreak::TruncateTail;
        o.align = gfx::TextAlign::Center;
        return gfx::TextLayout(title_, itemFont(), o);
    }

    std::string title_;
    double padding_ = kItemPadding;
};

}  // namespace

// The window-covering layer of a visible menu: only the strip takes touches;
// a touch anywhere else hides the menu and goes on to the views below.
class MenuController::MenuView : public OverlayView {
public:
    MenuView() {
        strip = std::make_shared<View>();
        // Clipping to the rounded corners keeps the highlight of the first and last buttons inside
        // the bar's shape.
        strip->setClipsToBounds(true);
        strip->setCornerRadius(kRadius);
        addSubview(strip);
        setUserInteractionEnabled(true);
    }

    // Answering null lets the touch reach the views below. The test has a side effect: asking
    // about a point outside the panel schedules the hiding of the menu.
    View* hitTest(Point point, const Event* event) override {
        if (isHidden() || !bounds().contains(point)) return nullptr;
        if (panelRect().contains(point)) {
            if (View* hit = OverlayView::hitTest(point, event); hit && hit != this) return hit;
            // The arrow and any gap in the strip count as the panel, so a touch there is swallowed
            // and the menu stays.
            return strip.get();
        }
        MenuController& mc = MenuController::shared();
        // Hiding removes this layer from its superview, which must not happen while the hit test
        // is still walking the views, so it waits for the main queue. setMenuVisible cancels the
        // wait, so a menu shown again in the meantime stays up.
        mc.pendingHide_ = core::MainQueue::shared().after(0, [&mc] { mc.setMenuVisible(false); });
        return nullptr;
    }

    // The strip's frame grown by the arrow on the side where it stands: a strip at y 100, 38 high,
    // with the arrow up gives y 91 and height 47.
    Rect panelRect() const {
        Rect s = strip->frame();
        return arrowUp ? Rect(s.x(), s.y() - kArrowHeight, s.width(), s.height() + kArrowHeight)
                       : Rect(s.x(), s.y(), s.width(), s.height() + kArrowHeight);
    }

    // The layer draws the bar and arrow itself because the strip clips its contents and the arrow
    // lies outside it. The two shapes meet at the strip's edge without overlapping, as the
    // translucent colour would show darker where it was laid twice.
    void drawRect(gfx::Context& ctx, const Rect&) override {
        Rect s = strip->frame();
        ctx.setFillColor(kBarColor);
        ctx.beginPath();
        ctx.addRoundedRect(s, kRadius);
        ctx.fillPath();
        ctx.beginPath();
        if (arrowUp) {
            ctx.moveTo(arrowX - kArrowHalfWidth, s.minY());
            ctx.lineTo(arrowX, s.minY() - kArrowHeight);
            ctx.lineTo(arrowX + kArrowHalfWidth, s.minY());
        } else {
            ctx.moveTo(arrowX - kArrowHalfWidth, s.maxY());
            ctx.lineTo(arrowX, s.maxY() + kArrowHeight);
            ctx.lineTo(arrowX + kArrowHalfWidth, s.maxY());
        }
        ctx.closePath();
        ctx.fillPath();
    }

    // A change of the window's size reaches the menu here and moves it along with its target.
    void layoutSubviews() override { MenuController::shared().place(); }

    // Rebuilds the item buttons for the controller's items.
    void setItems(const std::vector<MenuItem>& items) {
        strip->removeAllSubviews();
        buttons.clear();
        separators.clear();
        for (size_t i = 0; i < items.size(); ++i) {
            // There is one separator fewer than buttons, and separators[i - 1] belongs to the left
            // edge of button i. place relies on this.
            if (i > 0) {
                auto line = makeHairline(Rect(), kSeparator);
                strip->addSubview(line);
                separators.push_back(line);
            }
            auto b = std::make_shared<MenuItemButton>(items[i].title);
            // The button keeps an index, not the item, so the buttons must be rebuilt whenever
            // items_ changes under a visible menu, as setMenuItems does.
            b->addAction(TouchUpInside, [i] { MenuController::shared().performItem(i); });
            strip->addSubview(b);
            buttons.push_back(b);
        }
        setContentMode(ContentMode::Redraw);
        setNeedsLayout();
    }

    std::shared_ptr<View> strip;
    std::vector<std::shared_ptr<MenuItemButton>> buttons;
    std::vector<ViewPtr> separators;
    bool arrowUp = false;
    double arrowX = 0;
};

MenuController& MenuController::shared() {
    // Never deleted, so queued callbacks that hold a reference to the controller stay valid until
    // the program ends.
    static MenuController* controller = new MenuController();
    return *controller;
}

MenuController::MenuController() = default;

void MenuController::setMenuItems(std::vector<MenuItem> items) {
    ZB_ASSERT_MAIN_THREAD();
    items_ = std::move(items);
    if (!isMenuVisible()) return;
    if (items_.empty()) {
        setMenuVisible(false);
        return;
    }
    view_->setItems(items_);
    place();
}

void MenuController::setTargetRect(const Rect& rect, View& view) {
    ZB_ASSERT_MAIN_THREAD();
    target_ = rect;
    // Held weakly: the menu doesn't keep its target alive, and each use has to lock it and check.
    targetView_ = view.sharedPtr();
    if (isMenuVisible()) place();
}

void MenuController::setArrowDirection(MenuArrowDirection direction) {
    arrowDirection_ = direction;
    if (isMenuVisible()) place();
}

bool MenuController::isMenuVisible() const { return view_ && view_->window() && !view_->isHidden(); }

// Shows or hides the menu. A request to show is turned into hiding when there are no items, the
// target is gone or in no window, or that window has no first responder; a menu already up then
// goes too.
void MenuController::setMenuVisible(bool visible, bool animated) {
    ZB_ASSERT_MAIN_THREAD();
    pendingHide_.cancel();
    if (!visible) {
        watcher_.remove();
        watching_ = false;
        responder_ = nullptr;
        if (view_) {
            // view_ is emptied before the layer is removed, so anything called during the removal
            // finds the menu hidden already. The local pointer keeps the layer alive until it is
            // out.
            auto v = std::move(view_);
            v->removeFromSuperview();
        }
        return;
    }
    auto target = targetView_.lock();
    Window* w = target ? target->window() : nullptr;
    if (items_.empty() || !w || !w->firstResponder()) {
        setMenuVisible(false);
        return;
    }
    // Remembered so that watch can tell when the focus moves elsewhere.
    responder_ = w->firstResponder();
    if (!view_ || view_->window() != w) {
        if (view_) view_->removeFromSuperview();
        view_ = std::make_shared<MenuView>();
        overlay::install(*w, view_);
    } else {
        w->bringSubviewToFront(view_.get());
    }
    view_->setItems(items_);
    // If the caller is inside an animation, the strip would otherwise slide in from its old or
    // empty frame.
    performWithoutAnimation([&] { place(); });
    if (animated) {
        // As alerts and sheets do, the menu takes a tap while it fades in.
        AnimationOptions o;
        o.allowUserInteraction = true;
        view_->setAlpha(0);
        View::animate(0.12, o, [v = view_] { v->setAlpha(1); });
    }
    watch();
}

// Adds one observer for as long as the menu shows; showing it again while visible keeps the first.
// The observer reads the members afresh each turn, so a new target or responder is followed.
void MenuController::watch() {
    if (watching_) return;
    watching_ = true;
    watcher_ = core::MainQueue::shared().addTurnObserver([this] {
        if (!view_) return;
        auto target = targetView_.lock();
        Window* w = view_->window();
        // The menu goes when its target is destroyed, leaves the window or moves to another one,
        // or when the first responder is no longer the one it was shown for.
        if (!target || !w || target->window() != w || w->firstResponder() != responder_) setMenuVisible(false);
    });
}

// For a target that has moved on screen: target_ is in the target view's coordinates and is
// converted anew by each place.
void MenuController::update() {
    if (isMenuVisible()) place();
}

// Works in three steps: the widths of the buttons, the side of the target and the strip's
// position, then the frames within the strip. It may run at any time and does nothing without a
// layer, a target or a window.
void MenuController::place() {
    if (!view_) return;
    auto target = targetView_.lock();
    Window* w = view_->window();
    if (!target || !w) return;
    MenuView& v = *view_;
    gfx::Font f = itemFont();
    std::vector<double> widths;
    double titles = 0;
    for (const auto& b : v.buttons) {
        // Rounded up so that a fraction of a point doesn't cut the title.
        widths.push_back(std::ceil(gfx::lineWidth(b->title(), f)));
        titles += widths.back();
    }
    Rect area = w->bounds().insetBy(kMenuMargin, kMenuMargin);
    // Moves the top down to the application frame and keeps the bottom. In a 320 x 480 window
    // whose application frame starts at 20, the area is 312 wide and runs from 20 to 476.
    area = Rect(area.x(), std::max(area.y(), w->applicationFrame().y()), area.width(),
                area.maxY() - std::max(area.y(), w->applicationFrame().y()));
    // A narrow window takes the room from around the titles first; the
    // titles shrink (and are cut) only when even the least padding leaves
    // too little for them.
    const double sides = 2.0 * double(v.buttons.size());
    double padding = kItemPadding;
    if (titles + sides * padding > area.width())
        padding = std::max(kMinItemPadding, std::floor((area.width() - titles) / sides));
    double total = 0;
    for (double& width : widths) {
        width += 2 * padding;
        total += width;
    }
    // Below 1 only when the least padding is still too much: titles of 300 with 5 on each of 8
    // sides make 340, so widths and padding shrink by 312 / 340.
    double scale = total > area.width() ? area.width() / total : 1.0;
    double width = std::min(total, area.width());
    Rect anchor = target->convertRectTo(target_, nullptr);
    double roomAbove = anchor.minY() - area.minY();
    bool below;
    switch (arrowDirection_) {
        case MenuArrowDirection::Up: below = true; break;
        case MenuArrowDirection::Down: below = false; break;
        // By default the menu stands above the target and goes below only when fewer than 47
        // points, bar plus arrow, are free there.
        default: below = roomAbove < kBarHeight + kArrowHeight; break;
    }
    double y = below ? anchor.maxY() + kArrowHeight : anchor.minY() - kArrowHeight - kBarHeight;
    // Staying inside the area comes before clearing the target, so the strip may cover a tall one.
    // The inner max keeps the upper limit from falling under the lower, which std::clamp requires.
    y = std::clamp(y, area.minY(), std::max(area.minY(), area.maxY() - kBarHeight));
    double x = std::clamp(std::round(anchor.midX() - width / 2), area.minX(), area.maxX() - width);
    v.strip->setFrame(Rect(x, std::round(y), width, kBarHeight));
    v.arrowUp = below;
    // The arrow follows the target's middle but keeps its whole base off the rounded corners, so
    // its tip stays at least 16 points from either end of the strip.
    v.arrowX = std::clamp(anchor.midX(), x + kRadius + kArrowHalfWidth, x + width - kRadius - kArrowHalfWidth);
    double bx = 0;
    for (size_t i = 0; i < v.buttons.size(); ++i) {
        double bw = std::round(widths[i] * scale);
        // The last button takes what is left, so rounding leaves no gap: widths of 100.4, 100.4
        // and 111.2 in a strip of 312 become 100, 100 and 112.
        if (i + 1 == v.buttons.size()) bw = width - bx;
        if (i > 0) v.separators[i - 1]->setFrame(Rect(bx, 0, 1, kBarHeight));
        v.buttons[i]->setFrame(Rect(bx, 0, bw, kBarHeight));
        v.buttons[i]->setPadding(padding * scale);
        bx += bw;
    }
    // The bar and arrow are drawn by the layer, so moving the strip's frame alone would leave them
    // at the old place.
    v.setNeedsDisplay();
}

// Includes the arrow, in the same window coordinates as itemFrames.
Rect MenuController::menuFrame() const {
    if (!isMenuVisible()) return {};
    return view_->convertRectTo(view_->panelRect(), nullptr);
}

std::vector<Rect> MenuController::itemFrames() const {
    std::vector<Rect> out;
    if (!isMenuVisible()) return out;
    for (const auto& b : view_->buttons) out.push_back(b->convertRectTo(b->bounds(), nullptr));
    return out;
}

MenuArrowDirection MenuController::visibleArrowDirection() const {
    if (!isMenuVisible()) return MenuArrowDirection::Default;
    // The arrow points at the target, so Up means that the strip is below it.
    return view_->arrowUp ? MenuArrowDirection::Up : MenuArrowDirection::Down;
}

bool MenuController::performItem(size_t index) {
    if (!isMenuVisible() || index >= items_.size()) return false;
    // Copied first, and the menu hidden before it runs: the action may then set new items or show
    // the menu again without destroying the function being run or having its menu hidden
    // afterwards.
    std::function<void()> action = items_[index].action;
    setMenuVisible(false);
    if (action) action();
    // True for an item without an action too: it was chosen and the menu has closed.
    return true;
}

void MenuController::reset() {
    setMenuVisible(false);
    items_.clear();
    target_ = Rect();
    targetView_.reset();
    arrowDirection_ = MenuArrowDirection::Default;
}

}  // namespace ui
