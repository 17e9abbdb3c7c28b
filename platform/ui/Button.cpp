/*
 * Draws and lays out a push button whose title, colours, shadow, picture and background can differ
 * by control state. Setters write into maps keyed by state and then ask for a new layout and
 * redraw; reads go through one fallback lookup. Layout resolves the values for the current state,
 * pushes them into a label and an image view, and places both from the same measurements that
 * sizing uses. The background or bezel and the touch glow are painted by the button itself beneath
 * those subviews. The label and image view are therefore only output: what is written to their
 * text, colours, picture or frame is replaced at the next layout.
 */
#include "ui/Button.h"

#include <algorithm>
#include <cmath>

#include "graphics/Context.h"
#include "graphics/Resources.h"
#include "graphics/Text.h"
#include "ui/ControlsInternal.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/Style.h"

namespace ui {

namespace {

constexpr double kButtonGlyphSide = 22;

// Finds the value for a state: the exact entry first, then the Selected one if that bit is set
// among others, then Normal. Selected plus Highlighted thus falls back to Selected before Normal,
// while Highlighted alone goes straight to Normal. The pointer refers into the map, so it must not
// be kept across a change to that entry.
template <class Map>
const typename Map::mapped_type* lookup(const Map& map, unsigned state) {
    auto it = map.find(state);
    if (it != map.end()) return &it->second;
    if ((state & StateSelected) && state != StateSelected) {
        it = map.find(StateSelected);
        if (it != map.end()) return &it->second;
    }
    it = map.find(StateNormal);
    if (it != map.end()) return &it->second;
    return nullptr;
}

// These types draw their own picture when no image applies, and they bypass the darkening and
// fading done for ordinary images.
bool isGlyphType(ButtonType t) {
    return t == ButtonType::InfoLight || t == ButtonType::InfoDark || t == ButtonType::DetailDisclosure ||
           t == ButtonType::ContactAdd;
}

}  // namespace

// Both subviews start hidden because there is nothing to show until the first layout fills them. A
// picture type given an empty frame keeps its origin and takes the glyph's size; a frame that
// isn't empty is left alone.
Button::Button(ButtonType type, const Rect& frame) : Control(frame), type_(type) {
    setContentMode(ContentMode::Redraw);
    imageView_ = std::make_shared<ImageView>();
    imageView_->setContentMode(ContentMode::Center);
    titleLabel_ = std::make_shared<Label>();
    titleLabel_->setLineBreakMode(LineBreak::TruncateMiddle);
    titleLabel_->setFont(type == ButtonType::RoundedRect ? gfx::Font::boldSystem(15) : gfx::Font::system(15));
    titleLabel_->setShadowOffset(Size(0, 0));
    titleLabel_->setHidden(true);
    imageView_->setHidden(true);
    addSubview(imageView_);
    addSubview(titleLabel_);
    if (isGlyphType(type) && frame.isEmpty()) setFrame(Rect(frame.origin, Size(kButtonGlyphSide, kButtonGlyphSide)));
}

Button::~Button() = default;

// Layout is needed because the label and image view get their values only there; the redraw is
// needed because the background is painted in drawRect.
void Button::contentChanged() {
    setNeedsLayout();
    setNeedsDisplay();
}

// A new state can select other map entries, and so another title width or picture size, which is
// why a repaint alone would not do.
void Button::stateDidChange() {
    Control::stateDidChange();
    contentChanged();
}

// ---------------------------------------------------------------- per-state values

void Button::setTitle(std::string title, unsigned state) {
    // An empty title removes the entry, so the state falls back again. It cannot blank one state:
    // with "Go" set for Normal, an empty Highlighted title still shows "Go".
    if (title.empty()) {
        titles_.erase(state);
    } else {
        titles_[state] = std::move(title);
    }
    contentChanged();
}

std::string Button::title(unsigned state) const {
    const std::string* t = lookup(titles_, state);
    return t ? *t : std::string();
}

void Button::setTitleColor(std::optional<Color> color, unsigned state) {
    if (color) {
        titleColors_[state] = *color;
    } else {
        titleColors_.erase(state);
    }
    contentChanged();
}

Color Button::inkColor() const { return tint_ ? *tint_ : style::tint(); }

// Only an exact entry beats the built-in disabled and pressed colours. A red set for Normal on a
// rounded button therefore does not show while it is disabled or pressed, but on a custom button
// it does, through the lookup's fallback.
Color Button::titleColor(unsigned state) const {
    auto exact = titleColors_.find(state);
    if (exact != titleColors_.end()) return exact->second;
    // Without a colour of their own, a disabled state greys out and a pressed
    // bezel shows white on the tint (custom buttons keep their colours).
    if (type_ != ButtonType::Custom) {
        if (state & StateDisabled) return style::disabledInk();
        if (type_ == ButtonType::RoundedRect && (state & StateHighlighted)) return Color::white();
    }
    if (const Color* c = lookup(titleColors_, state)) return *c;
    if (type_ == ButtonType::Custom) return Color::white();
    return inkColor();
}

void Button::setTitleShadowColor(std::optional<Color> color, unsigned state) {
    if (color) {
        shadowColors_[state] = *color;
    } else {
        shadowColors_.erase(state);
    }
    contentChanged();
}

std::optional<Color> Button::titleShadowColor(unsigned state) const {
    if (const Color* c = lookup(shadowColors_, state)) return *c;
    return std::nullopt;
}

void Button::setImage(const gfx::Image& image, unsigned state) {
    if (image.isNull()) {
        images_.erase(state);
    } else {
        images_[state] = image;
    }
    contentChanged();
}

gfx::Image Button::image(unsigned state) const {
    const gfx::Image* i = lookup(images_, state);
    return i ? *i : gfx::Image();
}

void Button::setBackgroundImage(const gfx::Image& image, unsigned state, EdgeInsets caps) {
    if (image.isNull()) {
        backgrounds_.erase(state);
    } else {
        backgrounds_[state] = Background{image, caps};
    }
    contentChanged();
}

gfx::Image Button::backgroundImage(unsigned state) const {
    const Background* b = lookup(backgrounds_, state);
    return b ? b->image : gfx::Image();
}

// Turns left and top caps into four insets that leave a one-unit stretchable strip. A 21-wide
// image with a left cap of 10 gets a right inset of 21 - 10 - 1 = 10. A zero cap gives zero on the
// opposite side too, and a cap wider than the image gives zero rather than a negative inset.
EdgeInsets Button::stretchableCaps(const gfx::Image& image, double leftCap, double topCap) {
    Size s = image.size();
    double right = leftCap > 0 ? std::max(0.0, s.width - leftCap - 1) : 0;
    double bottom = topCap > 0 ? std::max(0.0, s.height - topCap - 1) : 0;
    return EdgeInsets(topCap, leftCap, bottom, right);
}

// The picture for the current state: one from the map, else the drawn glyph for picture types,
// else a null image. Measuring and layout both call this, so the glyph is kept and drawn again
// only when its ink changes.
gfx::Image Button::currentImage() const {
    unsigned st = state();
    gfx::Image own = image(st);
    if (own.isNull() && isGlyphType(type_)) {
        Color c = inkColor();
        if (type_ == ButtonType::InfoLight) c = tint_ ? *tint_ : Color::white();
        if (!isEnabled()) c = style::disabledInk();
        // Applied after the disabled ink, so the press fades whichever colour was chosen: an alpha
        // of 1 becomes 0.35.
        if (isHighlighted()) c = c.withAlpha(c.a * 0.35);
        if (glyph_.isNull() || glyphColor_ != c) {
            glyph::Kind kind = type_ == ButtonType::ContactAdd ? glyph::Kind::ContactAdd : glyph::Kind::Info;
            glyph_ = glyph::image(kind, Size(kButtonGlyphSide, kButtonGlyphSide), c, gfx::screenScale());
            glyphColor_ = c;
        }
        return glyph_;
    }
    return own;
}

void Button::setTintColor(std::optional<Color> color) {
    tint_ = color;
    glyph_ = gfx::Image();
    contentChanged();
}

// ---------------------------------------------------------------- settings

void Button::setContentEdgeInsets(EdgeInsets insets) {
    contentInsets_ = insets;
    contentChanged();
}

void Button::setTitleEdgeInsets(EdgeInsets insets) {
    titleInsets_ = insets;
    contentChanged();
}

void Button::setImageEdgeInsets(EdgeInsets insets) {
    imageInsets_ = insets;
    contentChanged();
}

void Button::setAdjustsImageWhenHighlighted(bool on) {
    adjustHighlighted_ = on;
    contentChanged();
}

void Button::setAdjustsImageWhenDisabled(bool on) {
    adjustDisabled_ = on;
    contentChanged();
}

void Button::setShowsTouchWhenHighlighted(bool on) {
    showsTouch_ = on;
    setNeedsDisplay();
}

// ---------------------------------------------------------------- geometry

Size Button::titleSize() const {
    std::string t = currentTitle();
    if (t.empty()) return Size(0, 0);
    if (titleLabel_->numberOfLines() == 1) return gfx::measureLine(t, titleLabel_->font());
    return gfx::measureText(t, titleLabel_->font(), 0, titleLabel_->numberOfLines(), titleLabel_->lineBreakMode());
}

Size Button::imageSize() const {
    gfx::Image img = currentImage();
    return img.isNull() ? Size(0, 0) : img.size();
}

Rect Button::backgroundRectForBounds(const Rect& b) const { return b; }

Rect Button::contentRectForBounds(const Rect& b) const { return b.inset(contentInsets_); }

namespace {

double alignX(ContentHorizontalAlignment a, const Rect& content, double width) {
    switch (a) {
        case ContentHorizontalAlignment::Left:
        case ContentHorizontalAlignment::Fill:
            return content.x();
        case ContentHorizontalAlignment::Right:
            return content.maxX() - width;
        case ContentHorizontalAlignment::Center:
        default:
            return content.x() + (content.width() - width) / 2;
    }
}

double alignY(ContentVerticalAlignment a, const Rect& content, double height) {
    switch (a) {
        case ContentVerticalAlignment::Top:
        case ContentVerticalAlignment::Fill:
            return content.y();
        case ContentVerticalAlignment::Bottom:
            return content.maxY() - height;
        case ContentVerticalAlignment::Center:
        default:
            return content.y() + (content.height() - height) / 2;
    }
}

}  // namespace

// Image and title are aligned as one group, image first. With a 20-wide image, a 60-wide title and
// centred content 200 wide, the group is 80 and the image starts at 60. The insets come last, so
// moving the image does not shift the title.
Rect Button::imageRectForContentRect(const Rect& content) const {
    Size is = imageSize();
    if (is.isEmpty()) return Rect(content.x(), content.midY(), 0, 0);
    Size ts = titleSize();
    double iw = std::min(is.width, content.width());
    double total = std::min(content.width(), iw + ts.width);
    double x = alignX(contentHorizontalAlignment(), content, total);
    double h = contentVerticalAlignment() == ContentVerticalAlignment::Fill ? content.height() : is.height;
    double y = alignY(contentVerticalAlignment(), content, h);
    return Rect(std::round(x), std::round(y), iw, h).inset(imageInsets_);
}

// Must compute the group exactly as imageRectForContentRect does, or the two would overlap or
// drift apart. The title takes what the image leaves: with a 20-wide image, a 60-wide title and
// content only 70 wide, it starts at 20 and is cut to 50.
Rect Button::titleRectForContentRect(const Rect& content) const {
    Size ts = titleSize();
    if (ts.isEmpty()) return Rect(content.midX(), content.midY(), 0, 0);
    Size is = imageSize();
    double iw = is.isEmpty() ? 0 : std::min(is.width, content.width());
    double total = std::min(content.width(), iw + ts.width);
    double x = alignX(contentHorizontalAlignment(), content, total) + iw;
    double w = std::max(0.0, std::min(ts.width, content.maxX() - x));
    // Fill starts the group at the left edge and gives the title the whole remaining width, even
    // beyond its measured size.
    if (contentHorizontalAlignment() == ContentHorizontalAlignment::Fill) w = std::max(0.0, content.maxX() - x);
    double h = contentVerticalAlignment() == ContentVerticalAlignment::Fill ? content.height() : ts.height;
    double y = alignY(contentVerticalAlignment(), content, h);
    return Rect(std::round(x), std::round(y), w, h).inset(titleInsets_);
}

// The proposed size is ignored. A rounded button adds 24 to the width and 12 to the height, with a
// minimum height of 30: a title 41.2 by 15 without insets gives 66 by 30. Title and image insets
// are not counted, since they only move or shrink the parts within the content.
Size Button::sizeThatFits(Size) const {
    Size is = imageSize(), ts = titleSize();
    double w = is.width + ts.width + contentInsets_.left + contentInsets_.right;
    double h = std::max(is.height, ts.height) + contentInsets_.top + contentInsets_.bottom;
    if (type_ == ButtonType::RoundedRect) {
        w += 24;
        h = std::max(h + 12, 30.0);
    }
    if (isGlyphType(type_) && titles_.empty() && images_.empty()) return Size(kButtonGlyphSide, kButtonGlyphSide);
    return Size(std::ceil(w), std::ceil(h));
}

void Button::layoutSubviews() {
    unsigned st = state();
    std::string title = currentTitle();
    titleLabel_->setText(title);
    titleLabel_->setTextColor(titleColor(st));
    titleLabel_->setShadowColor(titleShadowColor(st));
    titleLabel_->setHidden(title.empty());

    gfx::Image img = currentImage();
    // An image set for exactly this state is shown as given; only one borrowed through the
    // fallback is darkened or faded to suggest the state.
    bool ownImageForState = images_.find(st) != images_.end();
    if (!img.isNull() && isHighlighted() && adjustHighlighted_ && !ownImageForState && !isGlyphType(type_)) {
        // Keeps the darkened copy until the source picture changes, so repeated layouts during a
        // press do not process the image again.
        if (!darkSource_.sameData(img)) {
            darkSource_ = img;
            dark_ = style::darkened(img);
        }
        img = dark_;
    }
    imageView_->setImage(img);
    imageView_->setHidden(img.isNull());
    imageView_->setAlpha(!isEnabled() && adjustDisabled_ && !ownImageForState && !isGlyphType(type_) ? 0.4 : 1.0);

    Rect content = contentRectForBounds(bounds());
    // Keeps a state or title change made inside an animation from making the image and title slide
    // to their new places.
    performWithoutAnimation([&] {
        imageView_->setFrame(imageRectForContentRect(content));
        titleLabel_->setFrame(titleRectForContentRect(content));
    });
    titleLabel_->setTextAlignment(contentHorizontalAlignment() == ContentHorizontalAlignment::Right
                                      ? TextAlign::Right
                                      : contentHorizontalAlignment() == ContentHorizontalAlignment::Center
                                            ? TextAlign::Center
                                            : TextAlign::Left);
}

void Button::drawRect(gfx::Context& ctx, const Rect&) {
    Rect b = backgroundRectForBounds(bounds());
    unsigned st = state();
    if (const Background* bg = lookup(backgrounds_, st)) {
        gfx::Image img = bg->image;
        // As with images, only a background borrowed from another state is darkened. Unlike them,
        // the result is not kept but made again on each draw.
        if (isHighlighted() && adjustHighlighted_ && backgrounds_.find(st) == backgrounds_.end()) {
            img = style::darkened(img, 0.2);
        }
        style::drawStretchable(ctx, img, b, bg->caps);
    } else if (type_ == ButtonType::RoundedRect) {
        // The outline is 1 wide and centred on its path, so half a unit of inset keeps it inside
        // the bounds.
        Rect r = b.insetBy(0.5, 0.5);
        ctx.beginPath();
        ctx.addRoundedRect(r, 8);
        ctx.setFillColor(isHighlighted() ? inkColor() : Color::white());
        ctx.fillPath();
        ctx.beginPath();
        ctx.addRoundedRect(r, 8);
        ctx.setStrokeColor(isHighlighted() ? inkColor() : Color::hex(0xC7C7CC));
        ctx.setLineWidth(1);
        ctx.strokePath();
    }
    if (showsTouch_ && isHighlighted()) {
        gfx::Gradient g({Color(1, 1, 1, 0.9), Color(1, 1, 1, 0)});
        Point c(b.midX(), b.midY());
        // The glow's radius is the shorter side, at most 20: a button 100 by 30 gets 20, one 100
        // by 12 gets 12.
        ctx.drawRadialGradient(g, c, 0, c, std::min(20.0, std::min(b.width(), b.height())));
    }
}

std::string Button::accessibilityLabel() const {
    std::string own = Control::accessibilityLabel();
    return own.empty() ? currentTitle() : own;
}

uint64_t Button::accessibilityTraits() const { return Control::accessibilityTraits() | TraitButton; }

std::string Button::describe() const {
    std::string out = View::describe() + " " + describeQuoted(currentTitle());
    // Reads the map and not currentImage, so a drawn glyph is never reported as an image here.
    const gfx::Image shown = image(state());
    if (!shown.name().empty()) out += " image=" + describeQuoted(shown.name());
    return out + describeStates();
}

// Leaves out the button's own label and image view, whose title and image describe already covers;
// views added by others are still listed.
void Button::describeSubviews(std::vector<const View*>& out) const {
    for (const auto& s : subviews()) {
        if (s.get() != titleLabel_.get() && s.get() != imageView_.get()) out.push_back(s.get());
    }
}

}  // namespace ui
