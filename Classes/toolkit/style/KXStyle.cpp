/*
 * Runs style chains by delegation: a link does its own step on the shared context, the insets or
 * the size, then hands the result on until a link has no next. Changes to the frame, content frame
 * and shape reach only the links behind and are not undone afterwards, so the order of links
 * decides the picture. The structural links here paint nothing themselves. KXShapeStyle sizes in
 * the other direction: it asks the rest first and widens the answer.
 */
#include "toolkit/style/KXStyle.h"

#include "graphics/Context.h"
#include "toolkit/style/KXShape.h"
#include "toolkit/style/KXGlobal.h"

// ---------------------------------------------------------------- KXStyle

KXStyle::KXStyle(KXStylePtr next) : next_(std::move(next)) {}

KXStyle::~KXStyle() {
    // Let long chains go link by link instead of recursing through every
    // destructor (a chain may be built by appending many links).
    KXStylePtr n = std::move(next_);
    // Only a link that nobody else holds may be taken apart: moving next_ out of a shared link
    // would cut the chain for its other owner. At the first shared link the loop stops and just
    // drops its reference.
    while (n && n.use_count() == 1) {
        KXStylePtr after = std::move(n->next_);
        n = std::move(after);
    }
}

gfx::Gradient KXStyle::newGradient(const std::vector<gfx::Color>& colors, const std::vector<double>& locations) {
    if (!locations.empty() && locations.size() != colors.size()) {
        // Stops and colours that do not pair up: spread the colours evenly.
        return gfx::Gradient(colors);
    }
    return gfx::Gradient(colors, locations);
}

void KXStyle::draw(KXStyleContext& context) const { drawNext(context); }

gfx::EdgeInsets KXStyle::addToInsets(gfx::EdgeInsets insets, gfx::Size size) const {
    return nextInsets(insets, size);
}

gfx::Size KXStyle::addToSize(gfx::Size size, KXStyleContext& context) const { return nextSize(size, context); }

void KXStyle::addStyle(KXStylePtr style) {
    // The style must not already be in this chain: that would close a loop, and walks to the end
    // would not finish. Whoever shares the last link sees the appended style too.
    KXStyle* last = this;
    while (last->next_) last = last->next_.get();
    last->next_ = std::move(style);
}

// Looks only along next_, not into the side chains that parts hold, so a nested part is not found.
// Of two parts with the same name the first wins.
std::shared_ptr<KXPartStyle> KXStyle::styleForPart(const std::string& name) const {
    for (const KXStyle* s = this; s; s = s->next_.get()) {
        if (auto* part = dynamic_cast<const KXPartStyle*>(s); part && part->name() == name) {
            return std::static_pointer_cast<KXPartStyle>(s->self());
        }
    }
    return nullptr;
}

void KXStyle::drawNext(KXStyleContext& context) const {
    if (next_) next_->draw(context);
}

gfx::EdgeInsets KXStyle::nextInsets(gfx::EdgeInsets insets, gfx::Size size) const {
    return next_ ? next_->addToInsets(insets, size) : insets;
}

gfx::Size KXStyle::nextSize(gfx::Size size, KXStyleContext& context) const {
    return next_ ? next_->addToSize(size, context) : size;
}

KXStylePtr KXStyle::self() const {
    // Gives null when no shared_ptr owns this link. The cast lets const searches return a link
    // that can be changed, for every holder of the chain.
    return std::const_pointer_cast<KXStyle>(weak_from_this().lock());
}

// ---------------------------------------------------------------- KXContentStyle

std::shared_ptr<KXContentStyle> KXContentStyle::styleWithNext(KXStylePtr next) {
    return std::make_shared<KXContentStyle>(std::move(next));
}

void KXContentStyle::draw(KXStyleContext& context) const {
    if (KXStyleDelegate* d = context.delegate()) {
        // The flag is only raised here, so a mark left by an earlier link survives a delegate that
        // answers false.
        if (d->drawLayerWithStyle(context, *this)) context.setDidDrawContent(true);
    }
    drawNext(context);
}

// ---------------------------------------------------------------- KXPartStyle

std::shared_ptr<KXPartStyle> KXPartStyle::styleWithName(std::string name, KXStylePtr style, KXStylePtr next) {
    auto s = std::make_shared<KXPartStyle>(std::move(next));
    s->name_ = std::move(name);
    s->style_ = std::move(style);
    return s;
}

void KXPartStyle::draw(KXStyleContext& context) const { drawNext(context); }

void KXPartStyle::drawPart(KXStyleContext& context) const {
    // The side chain works on the caller's own context, so frame or shape changes made by its
    // links remain after the call.
    if (style_) style_->draw(context);
}

// ---------------------------------------------------------------- KXShapeStyle

std::shared_ptr<KXShapeStyle> KXShapeStyle::styleWithShape(KXShapePtr shape, KXStylePtr next) {
    auto s = std::make_shared<KXShapeStyle>(std::move(next));
    s->shape_ = std::move(shape);
    return s;
}

gfx::EdgeInsets KXShapeStyle::shapeInsets(gfx::Size size) const {
    return shape_ ? shape_->insetsForSize(size) : gfx::EdgeInsets();
}

void KXShapeStyle::draw(KXStyleContext& context) const {
    // The insets are measured from the frame but taken from the content frame, so fills behind
    // this link still cover the whole frame. A null shape_ gives zero insets and clears the
    // context's shape.
    gfx::EdgeInsets shapeInset = shapeInsets(context.frame().size);
    context.setContentFrame(KXInsetRect(context.contentFrame(), shapeInset));
    context.setShape(shape_);
    drawNext(context);
}

gfx::EdgeInsets KXShapeStyle::addToInsets(gfx::EdgeInsets insets, gfx::Size size) const {
    gfx::EdgeInsets s = shapeInsets(size);
    insets.top += s.top;
    insets.left += s.left;
    insets.bottom += s.bottom;
    insets.right += s.right;
    // The size goes on unreduced, so a shape further back measures its insets from the whole box.
    return nextInsets(insets, size);
}

gfx::Size KXShapeStyle::addToSize(gfx::Size size, KXStyleContext& context) const {
    gfx::Size inner = next() ? next()->addToSize(size, context) : gfx::Size();
    // Measured from the inner size, as the outer one is not known yet. An inner 40 by 20 with
    // insets of 5 at the sides and 2 above and below gives 50 by 24.
    gfx::EdgeInsets s = shapeInsets(inner);
    return {inner.width + s.left + s.right, inner.height + s.top + s.bottom};
}

// ---------------------------------------------------------------- KXInsetStyle

std::shared_ptr<KXInsetStyle> KXInsetStyle::styleWithInset(gfx::EdgeInsets inset, KXStylePtr next) {
    auto s = std::make_shared<KXInsetStyle>(std::move(next));
    s->inset_ = inset;
    return s;
}

void KXInsetStyle::draw(KXStyleContext& context) const {
    context.setFrame(KXInsetRect(context.frame(), inset_));
    drawNext(context);
}

gfx::EdgeInsets KXInsetStyle::addToInsets(gfx::EdgeInsets insets, gfx::Size size) const {
    insets.top += inset_.top;
    insets.left += inset_.left;
    insets.bottom += inset_.bottom;
    insets.right += inset_.right;
    return nextInsets(insets, size);
}

// ---------------------------------------------------------------- KXBoxStyle

std::shared_ptr<KXBoxStyle> KXBoxStyle::styleWithMargin(gfx::EdgeInsets margin, KXStylePtr next) {
    auto s = std::make_shared<KXBoxStyle>(std::move(next));
    s->margin_ = margin;
    return s;
}

std::shared_ptr<KXBoxStyle> KXBoxStyle::styleWithPadding(gfx::EdgeInsets padding, KXStylePtr next) {
    auto s = std::make_shared<KXBoxStyle>(std::move(next));
    s->padding_ = padding;
    return s;
}

std::shared_ptr<KXBoxStyle> KXBoxStyle::styleWithFloats(int position, KXStylePtr next) {
    auto s = std::make_shared<KXBoxStyle>(std::move(next));
    s->position_ = position;
    return s;
}

std::shared_ptr<KXBoxStyle> KXBoxStyle::styleWithMargin(gfx::EdgeInsets margin, gfx::EdgeInsets padding,
                                                        KXStylePtr next) {
    auto s = std::make_shared<KXBoxStyle>(std::move(next));
    s->margin_ = margin;
    s->padding_ = padding;
    return s;
}

std::shared_ptr<KXBoxStyle> KXBoxStyle::styleWithMargin(gfx::EdgeInsets margin, gfx::EdgeInsets padding,
                                                        gfx::Size minSize, int position, KXStylePtr next) {
    auto s = std::make_shared<KXBoxStyle>(std::move(next));
    s->margin_ = margin;
    s->padding_ = padding;
    s->minSize_ = minSize;
    s->position_ = position;
    return s;
}

void KXBoxStyle::draw(KXStyleContext& context) const {
    // The frame stays as it is, so fills and borders behind this link still cover the padding.
    context.setContentFrame(KXInsetRect(context.contentFrame(), padding_));
    drawNext(context);
}

gfx::Size KXBoxStyle::addToSize(gfx::Size size, KXStyleContext& context) const {
    // Added before the later links are asked; margin_ and minSize_ do not count here.
    size.width += padding_.left + padding_.right;
    size.height += padding_.top + padding_.bottom;
    return nextSize(size, context);
}
