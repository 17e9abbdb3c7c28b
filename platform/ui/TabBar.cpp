/*
 * Lays out, draws and hit-tests a row of items, and turns a tap into a selection. Items and bars
 * know each other: a bar owns its items through shared pointers, while an item lists the bars
 * showing it as raw pointers and asks them to redraw when it changes. Setting the items and
 * destroying the bar must therefore both keep those lists in step. An optional appearance shared
 * by the process overrides the default colours, and a list of live bars lets a change of it reach
 * them.
 */
#include "ui/TabBar.h"

#include <algorithm>
#include <cmath>

#include "graphics/Context.h"
#include "graphics/Text.h"
#include "ui/Style.h"

namespace ui {

// ---------------------------------------------------------------- item

TabBarItem::TabBarItem(std::string title, const gfx::Image& image, int tag)
    : title_(std::move(title)), image_(image), tag_(tag) {}

TabBarItem::~TabBarItem() = default;

void TabBarItem::changed() {
    // An item can sit on several bars at once, and each of them has to redraw.
    for (TabBar* b : bars_) b->itemChanged();
}

void TabBarItem::setTitle(std::string title) {
    if (title == title_) return;
    title_ = std::move(title);
    changed();
}

void TabBarItem::setImage(const gfx::Image& image) {
    image_ = image;
    changed();
}

void TabBarItem::setSelectedImage(const gfx::Image& image) {
    selectedImage_ = image;
    changed();
}

void TabBarItem::setBadgeValue(std::optional<std::string> value) {
    if (value == badge_) return;
    badge_ = std::move(value);
    changed();
}

void TabBarItem::setEnabled(bool enabled) {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    changed();
}

TabBarDelegate::~TabBarDelegate() = default;

// ---------------------------------------------------------------- bar

namespace {

// Empty means the default colours. Being a function-local static, it is created on first use.
std::optional<TabBar::Appearance>& sharedAppearance() {
    static std::optional<TabBar::Appearance> appearance;
    return appearance;
}

// The bars alive now (main thread only), told when the appearance changes.
std::vector<TabBar*>& liveBars() {
    static std::vector<TabBar*> bars;
    return bars;
}

}  // namespace

TabBar::TabBar(const Rect& frame) : View(frame) {
    setContentMode(ContentMode::Redraw);
    if (frame.size == Size()) setSize(Size(320, style::kTabBarHeight));
    liveBars().push_back(this);
}

// The items and the live list hold raw pointers to this bar, and an item may outlive it, so both
// must forget it here.
TabBar::~TabBar() {
    auto& bars = liveBars();
    bars.erase(std::remove(bars.begin(), bars.end(), this), bars.end());
    for (auto& item : items_) {
        auto& list = item->bars_;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
}

void TabBar::itemChanged() { setNeedsDisplay(); }

void TabBar::setItems(std::vector<TabBarItemPtr> items, bool) {
    // Nulls go first, because the rest of the class dereferences items without checking.
    items.erase(std::remove(items.begin(), items.end(), nullptr), items.end());
    // The old items let go of the bar before the new ones register it, so an item in both lists
    // does not end up registered twice.
    for (auto& item : items_) {
        auto& list = item->bars_;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
    items_ = std::move(items);
    for (auto& item : items_) item->bars_.push_back(this);
    // A selection survives if its item is still on the bar, even at another index.
    if (selected_ && std::find(items_.begin(), items_.end(), selected_) == items_.end()) selected_.reset();
    // The pressed index referred to the old list and could now be out of range.
    pressed_ = -1;
    setNeedsDisplay();
}

void TabBar::setSelectedItem(TabBarItem* item) {
    // Stays null when nothing matches, so a null or foreign item clears the selection.
    TabBarItemPtr found;
    for (auto& i : items_) {
        if (i.get() == item) found = i;
    }
    if (found == selected_) return;
    selected_ = found;
    setNeedsDisplay();
}

int TabBar::selectedIndex() const {
    for (size_t i = 0; i < items_.size(); ++i) {
        if (items_[i] == selected_) return int(i);
    }
    return -1;
}

void TabBar::setSelectedImageTintColor(std::optional<Color> c) {
    tint_ = c;
    setNeedsDisplay();
}

Rect TabBar::rectForItem(size_t index) const {
    if (index >= items_.size()) return Rect();
    Rect b = bounds();
    // On a wide bar (a tablet) the items keep a comfortable width and centre.
    double each = b.width() / double(items_.size());
    double maxEach = 110;
    double w = std::min(each, maxEach);
    // Centres the row: 5 items on a bar 768 wide would get 153.6 each, are held to 110, and start
    // at (768 - 550) / 2 = 109. On a bar 320 wide they get 64 each and start at 0.
    double start = b.x() + (b.width() - w * double(items_.size())) / 2;
    return Rect(start + w * double(index), b.y(), w, b.height());
}

int TabBar::itemIndexAt(Point p) const {
    if (!bounds().contains(p)) return -1;
    // Disabled items are reported too; touchesBegan() is what rejects them. On a wide bar the
    // margins beside the row match no item.
    for (size_t i = 0; i < items_.size(); ++i) {
        if (rectForItem(i).contains(p)) return int(i);
    }
    return -1;
}

Size TabBar::sizeThatFits(Size size) const {
    return Size(size.width > 0 ? size.width : 320, style::kTabBarHeight);
}

Color TabBar::inkForItem(size_t i) const {
    const bool selected = items_[i] == selected_;
    const std::optional<Appearance>& look = sharedAppearance();
    // For the selected item the bar's own tint comes first, then the appearance, then the system
    // tint. The bar's tint has no effect on unselected items.
    Color ink = selected ? (tint_ ? *tint_ : look ? look->selected : style::tint())
                         : (look ? look->unselected : Color::hex(0x929292));
    if (!items_[i]->isEnabled()) ink = ink.withAlpha(0.4);
    // Scales the alpha already there instead of replacing it, so a translucent ink keeps its
    // relative strength while pressed.
    if (int(i) == pressed_) ink = ink.withAlpha(ink.a * 0.6);
    return ink;
}

Rect TabBar::titleRectForItem(size_t i) const {
    const Rect r = rectForItem(i);
    const double th = gfx::Font::system(10).lineHeight();
    const TabBarItem& item = *items_[i];
    const bool selected = items_[i] == selected_;
    // Picks the image the same way as drawRect(), so the title leaves room for a picture exactly
    // when one is drawn; otherwise it is centred vertically.
    const bool pictured = !(selected && !item.selectedImage().isNull() ? item.selectedImage() : item.image()).isNull();
    const double ty = pictured ? r.maxY() - th - 3 : r.midY() - th / 2;
    return Rect(r.x() + 2, std::round(ty), r.width() - 4, th + 1);
}

void TabBar::drawnTexts(std::vector<DrawnText>& out) const {
    const gfx::Font titleFont = gfx::Font::system(10);
    for (size_t i = 0; i < items_.size(); ++i) {
        const Rect r = titleRectForItem(i);
        // Reports the width the text takes, centred as drawRect() places it, and no wider than the
        // title's rectangle.
        const double w = std::min(r.width(), gfx::lineWidth(items_[i]->title(), titleFont));
        out.push_back({items_[i]->title(), inkForItem(i), Rect(r.midX() - w / 2, r.y(), w, r.height())});
    }
}

std::optional<TabBar::Appearance> TabBar::appearance() { return sharedAppearance(); }

void TabBar::setAppearance(std::optional<Appearance> appearance) {
    if (appearance == sharedAppearance()) return;
    sharedAppearance() = appearance;
    for (TabBar* bar : liveBars()) bar->setNeedsDisplay();
}

void TabBar::drawRect(gfx::Context& ctx, const Rect&) {
    Rect b = bounds();
    const std::optional<Appearance>& look = sharedAppearance();
    ctx.setFillColor(look ? look->background : style::barBackground());
    ctx.fillRect(b);
    ctx.setFillColor(look ? look->hairline : style::barHairline());
    ctx.fillRect(Rect(b.x(), b.y(), b.width(), 0.5));
    gfx::Font titleFont = gfx::Font::system(10);
    gfx::Font badgeFont = gfx::Font::system(12);
    for (size_t i = 0; i < items_.size(); ++i) {
        const TabBarItem& item = *items_[i];
        Rect r = rectForItem(i);
        bool selected = items_[i] == selected_;
        const Color ink = inkForItem(i);
        Rect icon(std::round(r.midX() - 15), r.y() + 4, 30, 30);
        const gfx::Image& img = selected && !item.selectedImage().isNull() ? item.selectedImage() : item.image();
        if (!img.isNull()) {
            Size is = img.size();
            // Shrinks to fit 30 by 30 but never enlarges: a 60 by 40 image gets scale 0.5 and
            // becomes 30 by 20. The inner max() guards against dividing by a zero size.
            double scale = std::min(1.0, std::min(30.0 / std::max(1.0, is.width), 30.0 / std::max(1.0, is.height)));
            Size s(is.width * scale, is.height * scale);
            Rect ir(std::round(icon.midX() - s.width / 2), std::round(icon.midY() - s.height / 2), s.width, s.height);
            // A dedicated selected image keeps its own colours; other images serve only as a shape
            // filled with the ink.
            if (selected && !item.selectedImage().isNull()) {
                ctx.drawImage(img, ir);
            } else {
                style::drawTemplate(ctx, img, ir, ink);
            }
        }
        gfx::TextStyle st;
        st.color = ink;
        gfx::drawText(ctx, item.title(), titleRectForItem(i), titleFont, gfx::LineBreak::TruncateTail,
                      gfx::TextAlign::Center, st, 1);
        if (item.badgeValue()) {
            const std::string& text = *item.badgeValue();
            double tw = text.empty() ? 0 : std::ceil(gfx::lineWidth(text, badgeFont));
            // At least as wide as high, so an empty or short text gives a circle of 18; a text 20
            // wide gives a pill of 30.
            double h = 18, w = std::max(h, tw + 10);
            double bx = std::round(icon.midX() + 6), by = r.y() + 2;
            // Keeps the badge inside its item: in a first item 64 wide the badge starts at 32 + 6
            // = 38, and a width of 30 would reach 68, so it moves back to 34.
            if (bx + w > r.maxX()) bx = r.maxX() - w;
            Rect badge(bx, by, w, h);
            ctx.beginPath();
            ctx.addRoundedRect(badge, h / 2);
            ctx.setFillColor(style::badge());
            ctx.fillPath();
            gfx::TextStyle bs;
            bs.color = Color::white();
            double bh = badgeFont.lineHeight();
            gfx::drawText(ctx, text, Rect(badge.x(), std::round(badge.midY() - bh / 2), w, bh + 1), badgeFont,
                          gfx::LineBreak::Clip, gfx::TextAlign::Center, bs, 1);
        }
    }
}

void TabBar::touchesBegan(const TouchList& touches, const Event&) {
    if (touches.empty()) return;
    pressed_ = itemIndexAt(touches.front()->locationInView(this));
    // A disabled item never becomes pressed, which also keeps touchesEnded() from selecting it.
    if (pressed_ >= 0 && !items_[size_t(pressed_)]->isEnabled()) pressed_ = -1;
    setNeedsDisplay();
}

void TabBar::touchesEnded(const TouchList& touches, const Event&) {
    if (touches.empty()) return;
    int hit = itemIndexAt(touches.front()->locationInView(this));
    // Copied before the reset, so the highlight is already cleared when the callbacks run.
    int pressed = pressed_;
    pressed_ = -1;
    setNeedsDisplay();
    // A tap counts only if it ends on the item where it began.
    if (pressed < 0 || hit != pressed) return;
    // onTap and the delegate may replace the items or release the bar, so both are held until the
    // end of the call.
    TabBarItemPtr item = items_[size_t(pressed)];
    ViewPtr keep = sharedPtr();
    // Answering false skips the delegate as well as the selection.
    if (onTap && !onTap(*item)) return;
    setSelectedItem(item.get());
    if (auto d = delegate_.lock()) d->didSelectItem(*this, *item);
}

void TabBar::touchesCancelled(const TouchList&, const Event&) {
    pressed_ = -1;
    setNeedsDisplay();
}

std::string TabBar::describe() const {
    std::string out = View::describe();
    if (TabBarItem* item = selectedItem()) out += " selected=" + describeQuoted(item->title());
    std::string badges;
    for (const auto& item : items()) {
        // Only items with a badge are listed; an empty badge text still counts as one.
        if (!item->badgeValue()) continue;
        badges.append(badges.empty() ? "" : ",").append(describeQuoted(item->title())).append(":").append(describeQuoted(*item->badgeValue()));
    }
    if (!badges.empty()) out += " badges={" + badges + "}";
    return out;
}

}  // namespace ui
