/*
 * Draws the content links of a style chain and adds their share to its size. The context's
 * delegate supplies text, or an image when the style has none, and the same context then travels
 * on through drawNext, so a changed content frame or drawn flag reaches the later links. Text and
 * image links undo their own graphics state before going on, while mask and blend links hold
 * theirs around the rest of the chain. Sizing takes a parallel path through addToSize and nextSize
 * and draws nothing.
 */
#include "toolkit/style/KXStyleText.h"

#include <algorithm>
#include <cmath>

#include "graphics/Context.h"
#include "graphics/Text.h"
#include "toolkit/loading/KXURLCache.h"
#include "toolkit/style/KXShape.h"
#include "toolkit/style/UIImageKXCategory.h"

namespace {

// The range check comes before the cast, so a stray setting cannot become an enum value outside 0
// to 5: both -1 and 6 give TruncateTail.
gfx::LineBreak lineBreakFromInt(int mode) {
    return (mode >= 0 && mode <= 5) ? static_cast<gfx::LineBreak>(mode) : gfx::LineBreak::TruncateTail;
}

// Only 1 and 2 are told apart; 0 and any unknown number align left.
gfx::TextAlign alignFromInt(int align) {
    switch (align) {
    case 1: return gfx::TextAlign::Center;
    case 2: return gfx::TextAlign::Right;
    default: return gfx::TextAlign::Left;
    }
}

// Numbers outside 0 to 12 fall back to ScaleToFill instead of being cast, so 13 stretches the
// image.
gfx::ContentMode contentModeFromInt(int mode) {
    return (mode >= 0 && mode <= 12) ? static_cast<gfx::ContentMode>(mode) : gfx::ContentMode::ScaleToFill;
}

}  // namespace

// ---------------------------------------------------------------- text

std::shared_ptr<KXTextStyle> KXTextStyle::styleWithFont(std::optional<gfx::Font> font, KXStylePtr next) {
    // The factories set only the fields they are given. The rest keep the member defaults: one
    // line, centred both ways, tail truncated, no minimum font size.
    auto s = std::make_shared<KXTextStyle>(std::move(next));
    s->font_ = std::move(font);
    return s;
}

std::shared_ptr<KXTextStyle> KXTextStyle::styleWithColor(KXOptColor color, KXStylePtr next) {
    auto s = std::make_shared<KXTextStyle>(std::move(next));
    s->color_ = color;
    return s;
}

std::shared_ptr<KXTextStyle> KXTextStyle::styleWithFont(std::optional<gfx::Font> font, KXOptColor color,
                                                        KXStylePtr next) {
    auto s = std::make_shared<KXTextStyle>(std::move(next));
    s->font_ = std::move(font);
    s->color_ = color;
    return s;
}

std::shared_ptr<KXTextStyle> KXTextStyle::styleWithFont(std::optional<gfx::Font> font, KXOptColor color,
                                                        int textAlignment, KXStylePtr next) {
    // The longer overloads build on the shorter ones, so a field is assigned in one place along
    // the way. The font and the next link are moved down the calls and must not be used here
    // afterwards.
    auto s = styleWithFont(std::move(font), color, std::move(next));
    s->textAlignment_ = textAlignment;
    return s;
}

std::shared_ptr<KXTextStyle> KXTextStyle::styleWithFont(std::optional<gfx::Font> font, KXOptColor color,
                                                        KXOptColor shadowColor, gfx::Size shadowOffset,
                                                        KXStylePtr next) {
    auto s = styleWithFont(std::move(font), color, std::move(next));
    s->shadowColor_ = shadowColor;
    s->shadowOffset_ = shadowOffset;
    return s;
}

std::shared_ptr<KXTextStyle> KXTextStyle::styleWithFont(std::optional<gfx::Font> font, KXOptColor color,
                                                        double minimumFontSize, KXOptColor shadowColor,
                                                        gfx::Size shadowOffset, KXStylePtr next) {
    auto s = styleWithFont(std::move(font), color, shadowColor, shadowOffset, std::move(next));
    s->minimumFontSize_ = minimumFontSize;
    return s;
}

std::shared_ptr<KXTextStyle> KXTextStyle::styleWithFont(std::optional<gfx::Font> font, KXOptColor color,
                                                        double minimumFontSize, KXOptColor shadowColor,
                                                        gfx::Size shadowOffset, int textAlignment,
                                                        int verticalAlignment, int lineBreakMode, int numberOfLines,
                                                        KXStylePtr next) {
    auto s = styleWithFont(std::move(font), color, minimumFontSize, shadowColor, shadowOffset, std::move(next));
    s->textAlignment_ = textAlignment;
    s->verticalAlignment_ = verticalAlignment;
    s->lineBreakMode_ = lineBreakMode;
    s->numberOfLines_ = numberOfLines;
    return s;
}

gfx::Font KXTextStyle::fontForContext(const KXStyleContext& context) const {
    // The style's own font wins over the context's, and measuring and drawing both come through
    // here, so that a text is drawn in the font it was sized with.
    if (font_) return *font_;
    if (context.font()) return *context.font();
    return gfx::Font::system(12);
}

gfx::Size KXTextStyle::sizeOfText(const std::string& text, const gfx::Font& font, gfx::Size size) const {
    // With a single line the passed size plays no part, so the result may be wider than the area.
    // rectForText and drawText deal with that overflow.
    if (numberOfLines_ == 1) return gfx::measureLine(text, font);
    // A negative width is raised to 0, which means unlimited, so an area shrunk below nothing
    // measures the text unwrapped.
    gfx::Size s = gfx::measureText(text, font, std::max(0.0, size.width), 0, lineBreakFromInt(lineBreakMode_), 0);
    // The text is measured in full first and its height cut afterwards: five lines of 15 with
    // numberOfLines 2 give 30 instead of 75. The width still comes from all five lines. Zero or a
    // negative count leaves the height alone.
    if (numberOfLines_ > 0) s.height = std::min(s.height, font.lineHeight() * numberOfLines_);
    return s;
}

gfx::Rect KXTextStyle::rectForText(const std::string& text, gfx::Size size, const gfx::Font& font) const {
    if (textAlignment_ == AlignLeft && verticalAlignment_ == VAlignBottom) {
        // Left and bottom: the whole area, unmeasured (the text draws from its top).
        return {0, 0, size.width, size.height};
    }
    const gfx::Size t = sizeOfText(text, font, size);
    // Taking the wider of area and text keeps x from going negative. Text 80 wide in an area 50
    // wide starts at 0 for right and centre alignment alike, so its beginning stays visible. The
    // height has no such guard: centred text 16 high in an area 10 high gets y = -3.
    const double w = std::max(size.width, t.width);
    double x = 0, y = 0;
    if (textAlignment_ == AlignRight) {
        x = w - t.width;
    } else if (textAlignment_ == AlignCenter) {
        // Rounded to a whole unit, so centred text does not start at a fraction: an area 100 wide
        // and text 33 wide give 33.5, which becomes 34.
        x = std::round(w * 0.5 - t.width * 0.5);
    }
    if (verticalAlignment_ == VAlignBottom) {
        y = size.height - t.height;
    } else if (verticalAlignment_ == VAlignCenter) {
        y = std::round(size.height * 0.5 - t.height * 0.5);
    }
    return {x, y, t.width, t.height};
}

void KXTextStyle::drawText(const std::string& text, KXStyleContext& context) const {
    gfx::Context* ctx = context.graphicsContext();
    if (!ctx) return;
    // The fill colour set below ends with this function, so the links drawn after the text do not
    // inherit it.
    gfx::ContextSaver saver(*ctx);
    const gfx::Font font = fontForContext(context);
    gfx::TextStyle look;
    if (shadowColor_) {
        look.hasShadow = true;
        look.shadowOffset = shadowOffset_;
        look.shadowBlur = 0;
        look.shadowColor = *shadowColor_;
    }
    // Without a colour of its own the style leaves the context's fill colour as it found it.
    if (color_) {
        ctx->setFillColor(*color_);
        look.color = *color_;
    }
    const gfx::Rect r = context.contentFrame();
    const gfx::LineBreak mode = lineBreakFromInt(lineBreakMode_);
    if (numberOfLines_ == 1) {
        // rectForText answers relative to the area's corner, so the corner is added again when the
        // line is drawn.
        const gfx::Rect t = rectForText(text, r.size, font);
        // An area without width does not limit the line (nor shrinks it).
        const double width = r.width() > 0 ? r.width() : 0;
        // Shrinking needs both a minimum size and a width to fit into. Otherwise the minimum
        // equals the font's own size, which leaves no room to shrink.
        const double minimum = (minimumFontSize_ > 0 && width > 0) ? minimumFontSize_ : font.pointSize();
        const gfx::Size drawn = gfx::drawLineFitting(*ctx, text, {r.x() + t.x(), r.y() + t.y()}, width, font,
                                                     minimum, mode, true, look);
        context.setContentFrame({t.x(), t.y(), drawn.width, drawn.height});
    } else {
        // The rectangle is moved into the context's coordinates here because the wrapped text is
        // laid out inside it, not just started at a point.
        const gfx::Rect t = rectForText(text, r.size, font).offsetBy(r.x(), r.y());
        const gfx::Size drawn = gfx::drawText(*ctx, text, t, font, mode, alignFromInt(textAlignment_), look);
        context.setContentFrame({r.x(), r.y(), drawn.width, drawn.height});
    }
}

void KXTextStyle::draw(KXStyleContext& context) const {
    KXStyleDelegate* d = context.delegate();
    if (d) {
        if (std::optional<std::string> text = d->textForLayerWithStyle(*this)) {
            // Set before drawing and even when there is no graphics context to draw into:
            // supplying a text is what counts, and it keeps the delegate's own drawing below from
            // running as well.
            context.setDidDrawContent(true);
            drawText(*text, context);
        }
        // The flag belongs to the whole chain. If an earlier link has already drawn the content, a
        // text link without text does not ask the delegate to draw it a second time.
        if (!context.didDrawContent() && d->drawLayerWithStyle(context, *this)) context.setDidDrawContent(true);
    }
    drawNext(context);
}

gfx::Size KXTextStyle::addToSize(gfx::Size size, KXStyleContext& context) const {
    if (KXStyleDelegate* d = context.delegate()) {
        if (std::optional<std::string> text = d->textForLayerWithStyle(*this)) {
            // Uses the same font choice as drawText, and wraps to the content frame's width. The
            // measured size is added to what earlier links asked for: 10 by 10 plus a text of 60
            // by 15 becomes 70 by 25. Without a delegate or a text the size passes on unchanged.
            const gfx::Font font = fontForContext(context);
            // Height is limited through numberOfLines in sizeOfText.
            const gfx::Size measured = sizeOfText(*text, font, {context.contentFrame().width(), 0});
            size.width += measured.width;
            size.height += measured.height;
        }
    }
    return nextSize(size, context);
}

// ---------------------------------------------------------------- image

std::shared_ptr<KXImageStyle> KXImageStyle::make(std::string url, gfx::Image image, gfx::Image defaultImage,
                                                 int contentMode, gfx::Size size, KXStylePtr next) {
    // All the public factories end here, so a field added to the style needs its value passed from
    // each of them.
    auto s = std::make_shared<KXImageStyle>(std::move(next));
    s->imageURL_ = std::move(url);
    s->image_ = std::move(image);
    s->defaultImage_ = std::move(defaultImage);
    s->contentMode_ = contentMode;
    s->size_ = size;
    return s;
}

std::shared_ptr<KXImageStyle> KXImageStyle::styleWithImageURL(std::string url, KXStylePtr next) {
    // A zero size stands for none given; addToSize then decides from the content mode whether the
    // image's own size counts.
    return make(std::move(url), {}, {}, 0, {}, std::move(next));
}

std::shared_ptr<KXImageStyle> KXImageStyle::styleWithImageURL(std::string url, gfx::Image defaultImage,
                                                              KXStylePtr next) {
    return make(std::move(url), {}, std::move(defaultImage), 0, {}, std::move(next));
}

std::shared_ptr<KXImageStyle> KXImageStyle::styleWithImageURL(std::string url, gfx::Image defaultImage,
                                                              int contentMode, gfx::Size size, KXStylePtr next) {
    return make(std::move(url), {}, std::move(defaultImage), contentMode, size, std::move(next));
}

std::shared_ptr<KXImageStyle> KXImageStyle::styleWithImage(gfx::Image image, KXStylePtr next) {
    return make({}, std::move(image), {}, 0, {}, std::move(next));
}

std::shared_ptr<KXImageStyle> KXImageStyle::styleWithImage(gfx::Image image, gfx::Image defaultImage,
                                                           KXStylePtr next) {
    return make({}, std::move(image), std::move(defaultImage), 0, {}, std::move(next));
}

std::shared_ptr<KXImageStyle> KXImageStyle::styleWithImage(gfx::Image image, gfx::Image defaultImage,
                                                           int contentMode, gfx::Size size, KXStylePtr next) {
    return make({}, std::move(image), std::move(defaultImage), contentMode, size, std::move(next));
}

gfx::Image KXImageStyle::image() const {
    if (!image_.isNull()) return image_;
    if (!imageURL_.empty()) {
        // The cache is asked again on each call until it has the image, so a style made before the
        // download finishes picks the picture up later. The result is stored in a mutable member,
        // which lets this const method keep it.
        gfx::Image cached = KXURLCache::sharedCache().imageForURL(imageURL_);
        if (!cached.isNull()) image_ = cached;
        return cached;
    }
    return {};
}

gfx::Image KXImageStyle::imageForContext(const KXStyleContext& context) const {
    gfx::Image img = image();
    if (!img.isNull()) return img;
    // The delegate's image is not stored in the style, since one style can serve many views, each
    // with a picture of its own.
    if (KXStyleDelegate* d = context.delegate()) return d->imageForLayerWithStyle(*this);
    return {};
}

void KXImageStyle::draw(KXStyleContext& context) const {
    gfx::Context* ctx = context.graphicsContext();
    // Without a graphics context the image is not looked up at all, which spares the cache and the
    // delegate a pointless request.
    const gfx::Image img = ctx ? imageForContext(context) : gfx::Image();
    if (!img.isNull()) {
        gfx::ContextSaver saver(*ctx);
        const gfx::Rect f = context.contentFrame();
        const gfx::ContentMode mode = contentModeFromInt(contentMode_);
        // The outline is laid around the rectangle the picture takes up under this mode, not
        // around the content frame, so that rounded corners fall on the picture's edges even when
        // it fills only part of the frame.
        const gfx::Rect imageRect = UIImageKXCategory::convertRect(img, f, mode);
        context.shape()->addToPath(*ctx, imageRect);
        ctx->clip();
        // Must follow the clip, or the picture's corners would show outside the outline. The clip
        // ends with this block, before the next links draw.
        UIImageKXCategory::drawInRect(*ctx, img, f, mode);
    }
    drawNext(context);
}

gfx::Size KXImageStyle::addToSize(gfx::Size size, KXStyleContext& context) const {
    // One nonzero dimension is enough for the set size to win: 40 by 0 adds 40 to the width and
    // nothing to the height, and the image is not consulted.
    if (size_.width != 0 || size_.height != 0) {
        size.width += size_.width;
        size.height += size_.height;
    } else if (contentMode_ > 2) {
        // Only modes above 2 let the picture's own size count; modes 0 to 2 add nothing. An image
        // that is not available yet adds nothing either.
        gfx::Image img = imageForContext(context);
        if (!img.isNull()) {
            size.width += img.size().width;
            size.height += img.size().height;
        }
    }
    return nextSize(size, context);
}

// ---------------------------------------------------------------- mask

std::shared_ptr<KXMaskStyle> KXMaskStyle::styleWithMask(gfx::Image mask, KXStylePtr next) {
    auto s = std::make_shared<KXMaskStyle>(std::move(next));
    s->mask_ = std::move(mask);
    return s;
}

void KXMaskStyle::draw(KXStyleContext& context) const {
    gfx::Context* ctx = context.graphicsContext();
    // Without a mask the rest of the chain draws unmasked instead of disappearing.
    if (mask_.isNull() || !ctx) {
        drawNext(context);
        return;
    }
    // Held until the links behind have drawn, because the mask and the flip have to apply to them
    // and end when this method returns.
    gfx::ContextSaver saver(*ctx);
    const double height = context.frame().height();
    // In a frame 100 high, a mask 30 high is placed at y = 70. The flip over that height maps 70
    // to 100 onto 0 to 30.
    const double mw = std::round(mask_.size().width), mh = std::round(mask_.size().height);
    // The mask sits at (0, 0) of the space flipped over the frame's height,
    // the picture upright as a bottom-left bitmap shows there: on screen that
    // is the rectangle at the bottom of that height.
    ctx->clipToMask(gfx::Rect(0, height - mh, mw, mh), mask_);
    // Has to come after the mask is set, since the mask's rectangle was worked out in the
    // unflipped space. The links behind draw in the flipped one.
    ctx->flipVertical(height);
    drawNext(context);
}

// ---------------------------------------------------------------- blend

std::shared_ptr<KXBlendStyle> KXBlendStyle::styleWithBlend(int blendMode, KXStylePtr next) {
    auto s = std::make_shared<KXBlendStyle>(std::move(next));
    s->blendMode_ = blendMode;
    return s;
}

void KXBlendStyle::draw(KXStyleContext& context) const {
    gfx::Context* ctx = context.graphicsContext();
    // Mode 0 is normal drawing, so no state needs to be saved or changed for it.
    if (blendMode_ == 0 || !ctx) {
        drawNext(context);
        return;
    }
    // Lives past drawNext, so the mode covers the whole remaining chain and is gone for whatever
    // the caller draws next.
    gfx::ContextSaver saver(*ctx);
    ctx->setBlendMode(gfx::blendModeFromInt(blendMode_));
    drawNext(context);
}
