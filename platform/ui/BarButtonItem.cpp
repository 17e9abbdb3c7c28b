/*
 * Turns bar button items, which hold a title, image, system kind or custom view, into controls
 * placed along a bar. layoutBarItems() measures the items, shares out spare or missing width and
 * sets the frames, taking buttons from BarButtons, which keeps one per item between passes. An
 * item holds weak links to its bar and button, set by attach(), through which its setters ask for
 * a redraw or a new layout. A tap runs back the other way, from the button to the item's
 * trigger(). Measuring and drawing choose between image, glyph and title in the same order and
 * must stay in step.
 */
#include "ui/BarButtonItem.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/Localization.h"
#include "graphics/Context.h"
#include "graphics/Text.h"
#include "ui/BarInternal.h"
#include "ui/ControlsInternal.h"
#include "ui/Style.h"

namespace ui {

namespace {

// Counted on both sides when a button is measured, while titles are drawn kTitleInset from the
// edge. The difference, up to 2 * (8 - 4) = 8 points a button, is what a crowded bar takes back
// first.
constexpr double kButtonPadding = 8;
// The room left free on either side of a title inside its button.
constexpr double kTitleInset = 4;
// Side of the square a system glyph is drawn in, centred in its button.
constexpr double kGlyphSide = 22;
// Added between neighbours, spaces included, but not after the last item.
constexpr double kItemGap = 4;

gfx::Font itemFont(bool done) { return done ? gfx::Font::boldSystem(17) : gfx::Font::system(17); }

// The system items drawn as a picture: the glyph drawn, and the name a
// reader hears for it.
struct PictureItem {
    BarButtonSystemItem item;
    glyph::Kind glyph;
    const char* name;
};
// A system item missing here has no glyph: it shows a title from displayTitle() or is a space. The
// names are passed through toolkitText() before a reader hears them.
constexpr PictureItem kPictureItems[] = {
    {BarButtonSystemItem::Add, glyph::Kind::Add, "Add"},
    {BarButtonSystemItem::Compose, glyph::Kind::Compose, "Compose"},
    {BarButtonSystemItem::Reply, glyph::Kind::Reply, "Reply"},
    {BarButtonSystemItem::Action, glyph::Kind::Action, "Action"},
    {BarButtonSystemItem::Organize, glyph::Kind::Organize, "Organize"},
    {BarButtonSystemItem::Bookmarks, glyph::Kind::Bookmarks, "Bookmarks"},
    {BarButtonSystemItem::Search, glyph::Kind::Search, "Search"},
    {BarButtonSystemItem::Refresh, glyph::Kind::Refresh, "Refresh"},
    {BarButtonSystemItem::Stop, glyph::Kind::Stop, "Stop"},
    {BarButtonSystemItem::Camera, glyph::Kind::Camera, "Camera"},
    {BarButtonSystemItem::Trash, glyph::Kind::Trash, "Trash"},
    {BarButtonSystemItem::Play, glyph::Kind::Play, "Play"},
    {BarButtonSystemItem::Pause, glyph::Kind::Pause, "Pause"},
    {BarButtonSystemItem::Rewind, glyph::Kind::Rewind, "Rewind"},
    {BarButtonSystemItem::FastForward, glyph::Kind::FastForward, "Fast Forward"},
    {BarButtonSystemItem::Undo, glyph::Kind::Undo, "Undo"},
    {BarButtonSystemItem::Redo, glyph::Kind::Redo, "Redo"},
};

const PictureItem* pictureItem(BarButtonSystemItem item) {
    for (const PictureItem& p : kPictureItems)
        if (p.item == item) return &p;
    return nullptr;
}

}  // namespace

// Writes `kind` only when it returns true; the int carries a glyph::Kind, which drawRect() casts
// back.
bool systemGlyph(BarButtonSystemItem item, int& kind) {
    const PictureItem* p = pictureItem(item);
    if (!p) return false;
    kind = int(p->glyph);
    return true;
}

// ---------------------------------------------------------------- the item

BarButtonItem::BarButtonItem() = default;
BarButtonItem::~BarButtonItem() = default;

BarButtonItemPtr BarButtonItem::withTitle(std::string title, BarButtonItemStyle style, Action action) {
    auto i = std::make_shared<BarButtonItem>();
    i->title_ = std::move(title);
    i->style_ = style;
    i->action_ = std::move(action);
    return i;
}

BarButtonItemPtr BarButtonItem::withImage(const gfx::Image& image, BarButtonItemStyle style, Action action) {
    auto i = std::make_shared<BarButtonItem>();
    i->image_ = image;
    i->style_ = style;
    i->action_ = std::move(action);
    return i;
}

BarButtonItemPtr BarButtonItem::withSystemItem(BarButtonSystemItem item, Action action) {
    auto i = std::make_shared<BarButtonItem>();
    i->system_ = item;
    i->action_ = std::move(action);
    // Done and Save get the style that itemFont() turns into bold; system items not named here
    // keep the default style.
    if (item == BarButtonSystemItem::Done || item == BarButtonSystemItem::Save) {
        i->style_ = BarButtonItemStyle::Done;
    } else if (item == BarButtonSystemItem::Cancel || item == BarButtonSystemItem::Edit) {
        i->style_ = BarButtonItemStyle::Bordered;
    }
    return i;
}

BarButtonItemPtr BarButtonItem::withCustomView(ViewPtr view) {
    auto i = std::make_shared<BarButtonItem>();
    i->customView_ = std::move(view);
    return i;
}

BarButtonItemPtr BarButtonItem::flexibleSpace() { return withSystemItem(BarButtonSystemItem::FlexibleSpace); }

BarButtonItemPtr BarButtonItem::fixedSpace(double width) {
    auto i = withSystemItem(BarButtonSystemItem::FixedSpace);
    // Negative widths become 0, as in setWidth().
    i->width_ = std::max(0.0, width);
    return i;
}

// Both links are weak and empty until a layout attaches the item, so setters called earlier just
// store their value. `resize` is for changes that can alter the width and so move the neighbours.
void BarButtonItem::changed(bool resize) {
    if (auto b = button_.lock()) b->setNeedsDisplay();
    if (resize) {
        if (auto bar = bar_.lock()) bar->setNeedsLayout();
    }
}

void BarButtonItem::setTitle(std::string title) {
    if (title == title_) return;
    title_ = std::move(title);
    changed(true);
}

void BarButtonItem::setImage(const gfx::Image& image) {
    // Images are not compared, so setting the same one again still costs a redraw and a layout.
    image_ = image;
    changed(true);
}

void BarButtonItem::setStyle(BarButtonItemStyle style) {
    if (style == style_) return;
    style_ = style;
    changed(true);
}

void BarButtonItem::setCustomView(ViewPtr view) {
    if (customView_ && customView_ != view) {
        if (auto bar = bar_.lock()) {
            // The old view is taken out only if it still sits in this bar; one that has since
            // moved to another parent is left there. The new view is added by the next
            // layoutBarItems().
            if (customView_->superview() == bar.get()) customView_->removeFromSuperview();
        }
    }
    customView_ = std::move(view);
    changed(true);
}

void BarButtonItem::setWidth(double width) {
    width_ = std::max(0.0, width);
    changed(true);
}

void BarButtonItem::setEnabled(bool enabled) {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    // Passed on directly, as no layout is requested here; a custom view follows only if it is a
    // Control.
    if (auto b = button_.lock()) b->setEnabled(enabled);
    if (auto c = std::dynamic_pointer_cast<Control>(customView_)) c->setEnabled(enabled);
}

void BarButtonItem::setTintColor(std::optional<Color> color) {
    tint_ = color;
    // Colour does not affect the width, so a redraw is enough.
    changed(false);
}

bool BarButtonItem::isSpace() const {
    return system_ && (*system_ == BarButtonSystemItem::FlexibleSpace || *system_ == BarButtonSystemItem::FixedSpace);
}

bool BarButtonItem::isFlexibleSpace() const { return system_ && *system_ == BarButtonSystemItem::FlexibleSpace; }

// An explicit title wins over the system one. Picture items come out empty here, and that empty
// result is what makes preferredWidth() and drawRect() turn to the glyph.
std::string BarButtonItem::displayTitle() const {
    if (!title_.empty() || !system_) return title_;
    switch (*system_) {
        case BarButtonSystemItem::Done: return core::toolkitText("Done");
        case BarButtonSystemItem::Cancel: return core::toolkitText("Cancel");
        case BarButtonSystemItem::Edit: return core::toolkitText("Edit");
        case BarButtonSystemItem::Save: return core::toolkitText("Save");
        default: return title_;
    }
}

void BarButtonItem::trigger() {
    if (!enabled_ || !action_) return;
    // The action may drop the last outside reference to this item or replace the stored action, so
    // both the item and the function being run are held until the call returns.
    auto keep = shared_from_this();
    Action a = action_;
    a(*this);
}

// Gives null until a layout has put the view or button into a parent, so a caller gets something
// it can anchor to on screen.
View* BarButtonItem::view() const {
    if (customView_) return customView_->superview() ? customView_.get() : nullptr;
    auto b = button_.lock();
    return b && b->superview() ? b.get() : nullptr;
}

// For a custom view `button` is null: the item then knows its bar but has no button to redraw.
void BarButtonItem::attach(View* bar, const std::shared_ptr<Control>& button) {
    bar_ = bar ? bar->sharedPtr() : nullptr;
    button_ = button;
}

void BarButtonItem::detach(const View* bar) {
    auto b = bar_.lock();
    // An item that was meanwhile attached to another bar keeps its new links when the old bar lets
    // go of it.
    if (b.get() != bar) return;
    bar_.reset();
    button_.reset();
}

// ---------------------------------------------------------------- the button

BarItemButton::BarItemButton(BarButtonItemPtr item) : Control(Rect()), item_(std::move(item)) {
    // What is drawn depends on the bounds (centring, truncation), so a new size needs a fresh
    // drawing.
    setContentMode(ContentMode::Redraw);
    if (item_) setEnabled(item_->isEnabled());
    // Looks the item up at tap time. A back button has no item, so this does nothing there and its
    // creator has to add an action.
    addAction(TouchUpInside, [this] {
        if (item_) item_->trigger();
    });
}

std::shared_ptr<BarItemButton> BarItemButton::makeBack(std::string title) {
    auto b = std::make_shared<BarItemButton>(nullptr);
    b->back_ = true;
    b->backTitle_ = std::move(title);
    return b;
}

void BarItemButton::setBackTitle(std::string title) {
    if (title == backTitle_) return;
    backTitle_ = std::move(title);
    setNeedsDisplay();
}

void BarItemButton::setInk(Color ink) {
    if (ink == ink_) return;
    ink_ = ink;
    setNeedsDisplay();
}

std::string BarItemButton::shownTitle() const {
    if (back_) return backTitle_;
    return item_ ? item_->displayTitle() : std::string();
}

std::string BarItemButton::accessibilityLabel() const {
    // A label set on the control wins, then the visible title, then the name of the pictured
    // system item, so that a glyph is not left silent.
    std::string own = Control::accessibilityLabel();
    if (!own.empty()) return own;
    std::string title = shownTitle();
    if (!title.empty() || back_ || !item_ || !item_->systemItem()) return title;
    const PictureItem* p = pictureItem(*item_->systemItem());
    return p ? core::toolkitText(p->name) : title;
}

double BarItemButton::preferredWidth() const {
    if (back_) {
        // Text 40.2 points wide gives 41 + 6 = 47, and the button 13 + 47 + 16 = 76. drawRect()
        // then leaves 76 - 29 = 47 points for the text, enough to show it whole.
        double w = backTitle_.empty() ? 0 : std::ceil(gfx::lineWidth(backTitle_, itemFont(false))) + 6;
        return 13 + w + 2 * kButtonPadding;
    }
    if (!item_) return 0;
    // A width set on the item overrides whatever it shows.
    if (item_->width() > 0) return item_->width();
    int kind = 0;
    if (!item_->image().isNull()) return std::max(44.0, item_->image().size().width + 2 * kButtonPadding);
    std::string t = item_->displayTitle();
    if (t.empty() && item_->systemItem() && systemGlyph(*item_->systemItem(), kind)) return 44;
    bool done = item_->style() == BarButtonItemStyle::Done;
    // Rounded up so the title is not cut by a fraction of a point: 30.4 gives 31 + 16 = 47, while
    // a title of 10 gives 26 and is raised to 32.
    return std::max(32.0, std::ceil(gfx::lineWidth(t, itemFont(done))) + 2 * kButtonPadding);
}

// The width squeezeButtons() may go down to without cutting the title. A title of 31 points
// prefers 47 and can shrink to 39; back buttons, images, glyphs and fixed widths have nothing to
// give and return their preferred width.
double BarItemButton::narrowestWidth() const {
    const double preferred = preferredWidth();
    if (back_ || !item_ || item_->width() > 0 || !item_->image().isNull()) return preferred;
    const std::string t = item_->displayTitle();
    if (t.empty()) return preferred;
    const bool done = item_->style() == BarButtonItemStyle::Done;
    return std::min(preferred, std::max(32.0, std::ceil(gfx::lineWidth(t, itemFont(done))) + 2 * kTitleInset));
}

Color BarItemButton::shownInk() const {
    // The item's own tint goes before the bar's ink. The two fades multiply, so a button both
    // disabled and highlighted keeps 0.35 * 0.3 = 0.105 of its alpha.
    Color ink = item_ && item_->tintColor() ? *item_->tintColor() : ink_;
    if (!isEnabled()) ink = ink.withAlpha(ink.a * 0.35);
    if (isHighlighted()) ink = ink.withAlpha(ink.a * 0.3);
    return ink;
}

// Reports the texts with the rectangles drawRect() uses. The geometry is written out in both
// places, so a change to one must be made in the other.
void BarItemButton::drawnTexts(std::vector<DrawnText>& out) const {
    const Rect b = bounds();
    if (back_) {
        const gfx::Font f = itemFont(false);
        const double lh = f.lineHeight();
        out.push_back({backTitle_, shownInk(),
                       Rect(b.x() + 6 + 13 + 4, std::round(b.midY() - lh / 2), std::max(0.0, b.width() - 29), lh + 1)});
        return;
    }
    if (!item_ || !item_->image().isNull()) return;
    const std::string t = item_->displayTitle();
    const gfx::Font f = itemFont(item_->style() == BarButtonItemStyle::Done);
    const double lh = f.lineHeight();
    out.push_back({t, shownInk(),
                   Rect(b.x() + kTitleInset, std::round(b.midY() - lh / 2), std::max(0.0, b.width() - 2 * kTitleInset), lh + 1)});
}

void BarItemButton::drawRect(gfx::Context& ctx, const Rect&) {
    Rect b = bounds();
    const Color ink = shownInk();
    gfx::TextStyle st;
    st.color = ink;
    if (back_) {
        double h = 21;
        glyph::draw(ctx, glyph::Kind::BackChevron, Rect(b.x() + 6, std::round(b.midY() - h / 2), 13, h), ink);
        gfx::Font f = itemFont(false);
        double lh = f.lineHeight();
        // The text starts at 6 + 13 + 4 = 23, after the chevron, and ends 6 points before the
        // right edge, which makes the 29 taken off the width. The max() keeps a very narrow button
        // from giving a negative width.
        gfx::drawText(ctx, backTitle_,
                      Rect(b.x() + 6 + 13 + 4, std::round(b.midY() - lh / 2), std::max(0.0, b.width() - 29), lh + 1),
                      f, gfx::LineBreak::TruncateTail, gfx::TextAlign::Left, st, 1);
        return;
    }
    if (!item_) return;
    if (!item_->image().isNull()) {
        Size is = item_->image().size();
        // Drawn at its own size, centred and rounded to whole points, without being scaled to the
        // button.
        Rect r(std::round(b.midX() - is.width / 2), std::round(b.midY() - is.height / 2), is.width, is.height);
        style::drawTemplate(ctx, item_->image(), r, ink);
        return;
    }
    std::string t = item_->displayTitle();
    int kind = 0;
    if (t.empty() && item_->systemItem() && systemGlyph(*item_->systemItem(), kind)) {
        Rect r(std::round(b.midX() - kGlyphSide / 2), std::round(b.midY() - kGlyphSide / 2), kGlyphSide, kGlyphSide);
        glyph::draw(ctx, glyph::Kind(kind), r, ink);
        return;
    }
    gfx::Font f = itemFont(item_->style() == BarButtonItemStyle::Done);
    double lh = f.lineHeight();
    gfx::drawText(ctx, t, Rect(b.x() + kTitleInset, std::round(b.midY() - lh / 2), std::max(0.0, b.width() - 2 * kTitleInset), lh + 1), f,
                  gfx::LineBreak::TruncateTail, gfx::TextAlign::Center, st, 1);
}

// ---------------------------------------------------------------- layout

std::shared_ptr<BarItemButton> BarButtons::buttonFor(View& bar, const BarButtonItemPtr& item) {
    // Matched by identity, not content, so an item keeps its button, and any touch on it, through
    // repeated layouts. A new button is linked to its item here, but joins the bar only in
    // layoutBarItems().
    for (auto& b : buttons_) {
        if (b->item() == item) return b;
    }
    auto b = std::make_shared<BarItemButton>(item);
    buttons_.push_back(b);
    item->attach(&bar, b);
    return b;
}

// Drops the buttons of items no longer listed, unlinking each from the bar and its item before it
// leaves the list. Custom views have no entry in buttons_, so they are not touched here.
void BarButtons::prune(View& bar, const std::vector<BarButtonItemPtr>& keep) {
    auto it = std::remove_if(buttons_.begin(), buttons_.end(), [&](const std::shared_ptr<BarItemButton>& b) {
        bool kept = std::find(keep.begin(), keep.end(), b->item()) != keep.end();
        if (!kept) {
            if (b->superview() == &bar) b->removeFromSuperview();
            b->item()->detach(&bar);
        }
        return !kept;
    });
    buttons_.erase(it, buttons_.end());
}

void BarButtons::clear(View& bar) { prune(bar, {}); }

namespace {

double naturalWidth(View& bar, BarButtons& buttons, const BarButtonItemPtr& item) {
    // Tested first because isSpace() is true for flexible spaces too; their width comes later,
    // from what is left over.
    if (item->isFlexibleSpace()) return 0;
    if (item->isSpace()) return item->width();
    if (item->customView()) return item->width() > 0 ? item->width() : item->customView()->frame().width();
    // Measuring creates the button if there is none yet, so even barItemsWidth() can add to the
    // list.
    return buttons.buttonFor(bar, item)->preferredWidth();
}

// Whether the item is drawn as a button of its own (not a space, not a view).
bool isButton(const BarButtonItemPtr& item) { return !item->customView() && !item->isSpace() && !item->isFlexibleSpace(); }

// Items wider than their area give back `excess` points: the buttons lose
// their padding first, down to the inset their titles are drawn in; past that
// every button narrows by its share and its title ends in an ellipsis. No
// item runs past the area's edge.
void squeezeButtons(View& bar, BarButtons& buttons, const std::vector<BarButtonItemPtr>& items, std::vector<double>& widths,
                    double excess) {
    // Example: buttons of 60 and 100 with 8 points of slack each and an excess of 24. Padding
    // gives 16, leaving 52 and 92; the remaining 8 is shared over 144, a factor of about 0.944,
    // giving roughly 49.1 and 86.9, together 136.
    std::vector<double> slack(items.size(), 0.0);
    double slackSum = 0, buttonSum = 0;
    for (size_t i = 0; i < items.size(); ++i) {
        if (!isButton(items[i])) continue;
        slack[i] = std::max(0.0, widths[i] - buttons.buttonFor(bar, items[i])->narrowestWidth());
        slackSum += slack[i];
    }
    const double fromPadding = std::min(excess, slackSum);
    for (size_t i = 0; i < items.size(); ++i) {
        // Spaces and custom views have zero slack, so this leaves them unchanged; the test avoids
        // dividing by zero.
        if (slackSum > 0) widths[i] -= slack[i] * fromPadding / slackSum;
        if (isButton(items[i])) buttonSum += widths[i];
    }
    excess -= fromPadding;
    if (excess <= 0 || buttonSum <= 0) return;
    // Held at 0 or more, since an excess larger than all the buttons together would turn the
    // widths negative. Buttons with a fixed width are narrowed here as well.
    const double keep = std::max(0.0, 1 - excess / buttonSum);
    for (size_t i = 0; i < items.size(); ++i) {
        if (isButton(items[i])) widths[i] *= keep;
    }
}

}  // namespace

// The natural width with gaps: three glyph buttons need 3 * 44 + 2 * 4 = 140. Flexible spaces add
// nothing but their gaps.
double barItemsWidth(View& bar, BarButtons& buttons, const std::vector<BarButtonItemPtr>& items) {
    double total = 0;
    for (size_t i = 0; i < items.size(); ++i) {
        total += naturalWidth(bar, buttons, items[i]);
        if (i + 1 < items.size()) total += kItemGap;
    }
    return total;
}

// Places the items from left to right and returns the width used, which is the whole area once a
// flexible space is present. Buttons of items dropped from the list stay in the bar until prune()
// is called.
double layoutBarItems(View& bar, BarButtons& buttons, const std::vector<BarButtonItemPtr>& items, const Rect& area,
                      Color ink) {
    size_t flexible = 0;
    for (const auto& item : items) {
        if (item->isFlexibleSpace()) ++flexible;
    }
    double natural = barItemsWidth(bar, buttons, items);
    // The spare width is split evenly: an area of 320 with a natural width of 100 and two flexible
    // spaces gives each 110. When the items do not fit, the spaces collapse to 0.
    double flexWidth = flexible ? std::max(0.0, (area.width() - natural) / double(flexible)) : 0;
    std::vector<double> widths(items.size());
    for (size_t i = 0; i < items.size(); ++i) widths[i] = items[i]->isFlexibleSpace() ? flexWidth : naturalWidth(bar, buttons, items[i]);
    if (natural > area.width()) squeezeButtons(bar, buttons, items, widths, natural - area.width());
    double x = area.x();
    for (size_t i = 0; i < items.size(); ++i) {
        const auto& item = items[i];
        double w = widths[i];
        if (item->customView()) {
            View& v = *item->customView();
            // A view keeps its own height, centred, unless it is taller than the area.
            double h = std::min(v.frame().height(), area.height());
            if (v.superview() != &bar) bar.addSubview(item->customView());
            v.setFrame(Rect(std::round(x), std::round(area.midY() - h / 2), w, h));
            // Links the item to the bar so that setWidth() or setCustomView() can ask for a new
            // layout.
            item->attach(&bar, nullptr);
        } else if (!item->isSpace()) {
            auto b = buttons.buttonFor(bar, item);
            b->setInk(ink);
            // Copied at each layout along with the ink, so a reused button matches its item's
            // present state.
            b->setEnabled(item->isEnabled());
            if (b->superview() != &bar) bar.addSubview(b);
            b->setFrame(Rect(std::round(x), area.y(), std::round(w), area.height()));
        }
        // Advances by the unrounded width; only the frames are rounded, so rounding errors do not
        // add up along the bar.
        x += w;
        if (i + 1 < items.size()) x += kItemGap;
    }
    return flexible ? area.width() : x - area.x();
}

}  // namespace ui
