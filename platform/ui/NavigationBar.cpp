/*
 * Keeps a stack of navigation items and shows the top one, with a back button named after the item
 * below it. An item's setters call changed, which reaches the bar through the raw pointer bar_ and
 * asks for a new layout; an item in no bar just stores the value. layoutSubviews then rebuilds the
 * bar's content from the two items, so the stack must be up to date before a layout or fade
 * starts. Whatever takes an item out of the stack must also clear or redirect its bar_. Colours
 * come from style and tint: the background in drawRect, the inks during layout.
 */
#include "ui/NavigationBar.h"

#include <algorithm>
#include <cmath>

#include "core/Localization.h"
#include "graphics/Context.h"
#include "graphics/Text.h"
#include "ui/BarInternal.h"
#include "ui/Label.h"
#include "ui/Style.h"

namespace ui {

namespace {
constexpr double kEdge = 6;
constexpr double kTitleGap = 8;
}  // namespace

// ---------------------------------------------------------------- item

NavigationItem::NavigationItem(std::string title) : title_(std::move(title)) {}

NavigationItem::~NavigationItem() = default;

// With no bar this does nothing; a bar that gets the item later reads the stored values in its
// layout.
void NavigationItem::changed(bool animated) {
    if (bar_) bar_->itemChanged(this, animated);
}

void NavigationItem::setTitle(std::string title) {
    if (title == title_) return;
    title_ = std::move(title);
    changed(false);
}

void NavigationItem::setTitleView(ViewPtr view) {
    if (view == titleView_) return;
    // The old view is removed only while it is still in this bar; if it has since been put under
    // another parent it is left there.
    if (titleView_ && bar_ && titleView_->superview() == bar_) titleView_->removeFromSuperview();
    titleView_ = std::move(view);
    changed(false);
}

void NavigationItem::setPrompt(std::string prompt) {
    if (prompt == prompt_) return;
    prompt_ = std::move(prompt);
    changed(false);
}

// This button is not shown while its own item is on top: its title labels the back button of the
// item above.
void NavigationItem::setBackBarButtonItem(BarButtonItemPtr item) {
    backItem_ = std::move(item);
    changed(false);
}

// Empty means no title of its own, and computeBackTitle then takes the item's title.
std::string NavigationItem::backTitle() const { return backItem_ ? backItem_->displayTitle() : std::string(); }

void NavigationItem::setBackTitle(std::string title) {
    setBackBarButtonItem(title.empty() ? nullptr : BarButtonItem::withTitle(std::move(title)));
}

void NavigationItem::setHidesBackButton(bool hides, bool animated) {
    if (hides == hidesBack_) return;
    hidesBack_ = hides;
    changed(animated);
}

void NavigationItem::setLeftItemsSupplementBackButton(bool on) {
    supplement_ = on;
    changed(false);
}

// A null item gives an empty list and so removes all the left items.
void NavigationItem::setLeftBarButtonItem(BarButtonItemPtr item, bool animated) {
    std::vector<BarButtonItemPtr> list;
    if (item) list.push_back(std::move(item));
    setLeftBarButtonItems(std::move(list), animated);
}

void NavigationItem::setLeftBarButtonItems(std::vector<BarButtonItemPtr> items, bool animated) {
    // Nulls are dropped here because the layout dereferences each item without a test.
    items.erase(std::remove(items.begin(), items.end(), nullptr), items.end());
    left_ = std::move(items);
    changed(animated);
}

void NavigationItem::setRightBarButtonItem(BarButtonItemPtr item, bool animated) {
    std::vector<BarButtonItemPtr> list;
    if (item) list.push_back(std::move(item));
    setRightBarButtonItems(std::move(list), animated);
}

// The first item is the outermost, at the bar's right edge; layoutSubviews reverses the list to
// place it there.
void NavigationItem::setRightBarButtonItems(std::vector<BarButtonItemPtr> items, bool animated) {
    items.erase(std::remove(items.begin(), items.end(), nullptr), items.end());
    right_ = std::move(items);
    changed(animated);
}

NavigationBarDelegate::~NavigationBarDelegate() = default;

// ---------------------------------------------------------------- bar

NavigationBar::NavigationBar(const Rect& frame) : View(frame), buttons_(std::make_unique<BarButtons>()) {
    setContentMode(ContentMode::Redraw);
    // A frame without a size gets 320 points by the standard bar height. The labels' text and
    // frames are left to layoutSubviews.
    if (frame.size == Size()) setSize(Size(320, style::kBarHeight));
    titleLabel_ = std::make_shared<Label>();
    titleLabel_->setFont(gfx::Font::boldSystem(17));
    titleLabel_->setTextAlignment(TextAlign::Center);
    titleLabel_->setLineBreakMode(LineBreak::TruncateTail);
    promptLabel_ = std::make_shared<Label>();
    promptLabel_->setFont(gfx::Font::system(13));
    promptLabel_->setTextAlignment(TextAlign::Center);
    promptLabel_->setHidden(true);
    addSubview(titleLabel_);
    addSubview(promptLabel_);
}

NavigationBar::~NavigationBar() {
    // Items are shared and may outlive the bar, so their raw pointers are cleared; a later setter
    // would otherwise call into a destroyed bar. An item that already points at another bar is
    // left alone.
    for (auto& item : items_) {
        if (item->bar_ == this) item->bar_ = nullptr;
    }
    buttons_->clear(*this);
}

void NavigationBar::pushNavigationItem(NavigationItemPtr item, bool animated) {
    if (!item) return;
    // A null item, one already in the stack or one the delegate refuses ends the call before
    // anything has changed.
    if (std::find(items_.begin(), items_.end(), item) != items_.end()) return;
    auto d = delegate_.lock();
    if (d && !d->shouldPushItem(*this, *item)) return;
    // An item belongs to one bar at a time, so it is taken out of its former bar's stack, and that
    // bar is laid out again without it.
    if (item->bar_ && item->bar_ != this) {
        NavigationBar* other = item->bar_;
        auto& list = other->items_;
        list.erase(std::remove(list.begin(), list.end(), item), list.end());
        other->setNeedsLayout();
    }
    item->bar_ = this;
    items_.push_back(item);
    setNeedsLayout();
    if (animated) fadeIn();
    if (d) d->didPushItem(*this, *item);
}

// The delegate hears of the pop but can't refuse it here; that question is asked in tapBackButton.
// The local pointer keeps the item alive for the delegate and the caller after it has left the
// stack.
NavigationItemPtr NavigationBar::popNavigationItem(bool animated) {
    if (items_.empty()) return nullptr;
    NavigationItemPtr item = items_.back();
    items_.pop_back();
    if (item->bar_ == this) item->bar_ = nullptr;
    setNeedsLayout();
    if (animated) fadeIn();
    if (auto d = delegate_.lock()) d->didPopItem(*this, *item);
    return item;
}

void NavigationBar::setItems(std::vector<NavigationItemPtr> items, bool animated) {
    items.erase(std::remove(items.begin(), items.end(), nullptr), items.end());
    // The old items are released before the new ones are claimed, so an item in both lists ends up
    // pointing at this bar. The delegate is not told about a replacement of the whole stack.
    for (auto& old : items_) {
        if (old->bar_ == this) old->bar_ = nullptr;
    }
    items_ = std::move(items);
    for (auto& item : items_) item->bar_ = this;
    setNeedsLayout();
    if (animated) fadeIn();
}

void NavigationBar::itemChanged(NavigationItem* item, bool animated) {
    // The item below the top one counts too, since it supplies the back button's title. Changes to
    // deeper items need no layout until a pop brings them up.
    if (item != topItem() && item != backItem()) return;
    setNeedsLayout();
    if (animated) fadeIn();
}

void NavigationBar::fadeIn() {
    // The new content fades in over the bar's own background.
    layoutIfNeeded();
    for (auto& v : subviews()) {
        if (v->isHidden()) continue;
        v->setAlpha(0);
        View::animate(0.3, [&] { v->setAlpha(1); });
    }
}

void NavigationBar::setBarStyle(BarStyle style) {
    style_ = style;
    // BlackTranslucent turns translucency on; other styles leave the flag as it was.
    if (style == BarStyle::BlackTranslucent) translucent_ = true;
    setNeedsDisplay();
    setNeedsLayout();
}

// Needs a layout as well as a redraw, because the title and button inks that depend on the tint
// are set in layoutSubviews. Translucency alone affects just drawRect.
void NavigationBar::setTintColor(std::optional<Color> color) {
    tint_ = color;
    setNeedsDisplay();
    setNeedsLayout();
}

void NavigationBar::setTranslucent(bool on) {
    translucent_ = on;
    setNeedsDisplay();
}

Color NavigationBar::itemInk() const { return barItemInk(style_, tint_); }

Color NavigationBar::titleInk() const {
    // Goes by the resulting bar colour, not the style's name, so a light tint gets the dark title
    // even on a black style.
    return style::isDark(barColor(style_, tint_)) ? Color::white() : style::barTitle();
}

double NavigationBar::preferredHeight() const {
    double h = style::barHeight(window());
    if (topItem() && !topItem()->prompt().empty()) h += style::kPromptHeight;
    return h;
}

Size NavigationBar::sizeThatFits(Size size) const {
    // The proposed height is ignored; a width of 0 or less becomes 320.
    return Size(size.width > 0 ? size.width : 320, preferredHeight());
}

bool NavigationBar::tapBackButton() {
    if (!back_ || !back_->superview()) return false;
    if (backAction_) {
        // The action is copied before it runs, so it may replace backAction_ without destroying
        // the function being executed. When it is set, the bar pops nothing and asks no delegate:
        // both are left to the action.
        auto action = backAction_;
        action();
        return true;
    }
    NavigationItem* top = topItem();
    if (!top) return false;
    // True means that the tap was handled, so a refusal by the delegate returns it as well. False
    // is for a bar that shows no back button or has no top item.
    if (auto d = delegate_.lock(); d && !d->shouldPopItem(*this, *top)) return true;
    popNavigationItem(true);
    return true;
}

// back_ is kept for reuse after it leaves the bar, so its superview, not the pointer, tells
// whether it is shown.
View* NavigationBar::backButton() const { return back_ && back_->superview() == this ? back_.get() : nullptr; }

std::string NavigationBar::backButtonTitle() const { return backButton() ? back_->backTitle() : std::string(); }

std::string NavigationBar::computeBackTitle(double maxWidth) const {
    NavigationItem* below = backItem();
    if (!below) return {};
    std::string t = below->backTitle();
    if (t.empty()) t = below->title();
    std::string fallback = core::toolkitText("Back");
    if (t.empty()) return fallback;
    // The text needs its own width plus 35 points. With a maxWidth of 106 a title up to 71 wide is
    // kept; a wider one is replaced whole by the localized "Back", not cut.
    double w = gfx::lineWidth(t, gfx::Font::system(17)) + 13 + 6 + 16;
    if (w > maxWidth) return fallback;
    return t;
}

// The order matters, as each step takes room from the next: the prompt, the back button, the left
// items, the right items, and the title in what remains between leftEdge and rightEdge.
void NavigationBar::layoutSubviews() {
    Rect b = bounds();
    NavigationItem* top = topItem();
    double promptH = top && !top->prompt().empty() ? style::kPromptHeight : 0;
    // The prompt takes its height from the top and the rest lies in the row beneath; the maximum
    // keeps the row from going negative in a bar lower than the prompt.
    Rect row(b.x(), b.y() + promptH, b.width(), std::max(0.0, b.height() - promptH));

    // The prompt line.
    promptLabel_->setHidden(promptH == 0);
    if (promptH > 0) {
        promptLabel_->setText(top->prompt());
        promptLabel_->setTextColor(style::isDark(barColor(style_, tint_)) ? Color(1, 1, 1, 0.8) : Color::hex(0x6D6D72));
        promptLabel_->setFrame(Rect(b.x() + 8, b.y() + 6, std::max(0.0, b.width() - 16), promptH - 6));
    }

    std::vector<BarButtonItemPtr> left, right;
    bool showBack = false;
    if (top) {
        left = top->leftBarButtonItems();
        right = top->rightBarButtonItems();
        // Left items take the place of the back button unless the top item says that they
        // supplement it.
        showBack = backItem() && !top->hidesBackButton() && (left.empty() || top->leftItemsSupplementBackButton());
    }
    std::vector<BarButtonItemPtr> all = left;
    all.insert(all.end(), right.begin(), right.end());
    buttons_->prune(*this, all);

    // Views shown for the previous state that are not wanted now leave the bar.
    std::vector<ViewPtr> wanted;
    for (const auto& i : all) {
        if (i->customView()) wanted.push_back(i->customView());
    }
    if (top && top->titleView()) wanted.push_back(top->titleView());
    // extraViews_ remembers the custom and title views of the last layout, which is how those of a
    // popped item are found. A view that has moved to another parent is not pulled out of it.
    for (auto& v : extraViews_) {
        if (std::find(wanted.begin(), wanted.end(), v) == wanted.end() && v->superview() == this) {
            v->removeFromSuperview();
        }
    }
    extraViews_ = wanted;

    Color ink = itemInk();
    double leftEdge = row.x() + kEdge;
    if (showBack) {
        // The back button may take the room the title leaves on its side.
        std::string title = top ? top->title() : std::string();
        double titleW = top && top->titleView() ? top->titleView()->frame().width()
                                                 : gfx::lineWidth(title, titleLabel_->font());
        // The limit is a third of the bar or the space beside a centred title, whichever is
        // larger. On a bar 320 wide, a title of 60 leaves (320 - 60) / 2 - 4 = 126, while a title
        // of 100 leaves 106, so the third, about 106.7, wins.
        std::string t = computeBackTitle(std::max(b.width() / 3, (b.width() - titleW) / 2 - 4));
        // Built once and then reused, so that the tap action is added a single time; adding it at
        // each layout would pop several items for one tap.
        if (!back_) {
            back_ = BarItemButton::makeBack(t);
            back_->addAction(TouchUpInside, [this] { tapBackButton(); });
        }
        back_->setBackTitle(t);
        back_->setInk(ink);
        if (back_->superview() != this) addSubview(back_);
        double w = back_->preferredWidth();
        back_->setFrame(Rect(row.x(), row.y(), w, row.height()));
        leftEdge = row.x() + w;
    } else if (back_ && back_->superview() == this) {
        back_->removeFromSuperview();
    }
    if (!left.empty()) {
        double used = layoutBarItems(*this, *buttons_, left,
                                     Rect(leftEdge + (showBack ? 0 : 0), row.y(),
                                          std::max(0.0, row.maxX() - kEdge - leftEdge), row.height()),
                                     ink);
        leftEdge += used;
    }
    double rightEdge = row.maxX() - kEdge;
    if (!right.empty()) {
        // Right items run from the right edge inwards: lay them out reversed.
        std::vector<BarButtonItemPtr> reversed(right.rbegin(), right.rend());
        double w = barItemsWidth(*this, *buttons_, reversed);
        // The items get at most what the left side leaves: with leftEdge 200 and rightEdge 314
        // that is 114 points.
        w = std::min(w, std::max(0.0, rightEdge - leftEdge));
        layoutBarItems(*this, *buttons_, reversed, Rect(rightEdge - w, row.y(), w, row.height()), ink);
        rightEdge -= w;
    }

    // The title: centred on the bar where it fits between the sides.
    double minX = leftEdge + kTitleGap, maxX = rightEdge - kTitleGap;
    double room = std::max(0.0, maxX - minX);
    if (top && top->titleView()) {
        titleLabel_->setHidden(true);
        View& tv = *top->titleView();
        if (tv.superview() != this) addSubview(top->titleView());
        double w = std::min(tv.frame().width(), room), h = std::min(tv.frame().height(), row.height());
        // Centred on the whole bar, then pushed just far enough to clear the sides. The inner
        // maximum keeps the upper bound from falling below minX when there is no room, since
        // std::clamp requires ordered bounds.
        double x = std::clamp(b.midX() - w / 2, minX, std::max(minX, maxX - w));
        tv.setFrame(Rect(std::round(x), std::round(row.midY() - h / 2), w, h));
        // One order whichever came first, the title view or the right items:
        // the right items above the title view.
        auto indexOf = [this](const View* v) {
            // A view that is not in the bar yields the subview count, so it never compares as
            // lying below the title view.
            const auto& subs = subviews();
            return size_t(std::find_if(subs.begin(), subs.end(), [v](const ViewPtr& p) { return p.get() == v; }) -
                          subs.begin());
        };
        // Spaces are left out, and an item with a custom view is represented by that view instead
        // of a button.
        std::vector<const View*> rightViews;
        for (const auto& i : right) {
            if (i->customView()) rightViews.push_back(i->customView().get());
            else if (!i->isSpace()) rightViews.push_back(buttons_->buttonFor(*this, i).get());
        }
        const size_t title = indexOf(&tv);
        // Nothing is reordered unless a right view lies under the title view. Then all of them are
        // raised in list order, so they keep a fixed order among themselves.
        if (std::any_of(rightViews.begin(), rightViews.end(), [&](const View* v) { return indexOf(v) < title; }))
            for (const View* v : rightViews) bringSubviewToFront(v);
    } else {
        std::string title = top ? top->title() : std::string();
        titleLabel_->setHidden(title.empty());
        titleLabel_->setText(title);
        titleLabel_->setTextColor(titleInk());
        // Rounded up so that a fraction of a point does not make the label truncate a title that
        // fits.
        double natural = std::ceil(gfx::lineWidth(title, titleLabel_->font()));
        double w = std::min(natural, room);
        // With minX 120, maxX 306 and a title of 100 on a bar 320 wide, the centred x would be
        // 110; it is clamped to 120, so the title sits a little right of centre.
        double x = std::clamp(b.midX() - w / 2, minX, std::max(minX, maxX - w));
        double h = titleLabel_->font().lineHeight() + 2;
        titleLabel_->setFrame(Rect(std::round(x), std::round(row.midY() - h / 2), w, h));
    }
}

void NavigationBar::drawRect(gfx::Context& ctx, const Rect&) {
    Rect b = bounds();
    Color c = barColor(style_, tint_);
    // Scales the colour's own alpha, so a tint that is already half clear goes to 0.46 instead of
    // 0.92.
    if (translucent_) c = c.withAlpha(c.a * 0.92);
    ctx.setFillColor(c);
    ctx.fillRect(b);
    // The hairline is the lowest half point inside the bounds, drawn after the fill so that it
    // stays visible.
    ctx.setFillColor(style::isDark(c) ? Color(0, 0, 0, 0.6) : style::barHairline());
    ctx.fillRect(Rect(b.x(), b.maxY() - 0.5, b.width(), 0.5));
}

std::string NavigationBar::describe() const {
    std::string out = View::describe();
    if (NavigationItem* top = topItem()) out.append(" ").append(describeQuoted(top->title()));
    return out;
}

}  // namespace ui
