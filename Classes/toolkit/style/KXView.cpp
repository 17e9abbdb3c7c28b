/*
 * Draws, measures and lays out a view through its style chain and optional layout object. Drawing
 * and measuring each build a short-lived style context with this view as delegate, so no drawing
 * state outlasts a call.
 */
#include "toolkit/style/KXView.h"

#include "graphics/Context.h"
#include "toolkit/style/KXStyle.h"

KXLayout::~KXLayout() = default;

KXView::KXView(const gfx::Rect& frame) : ui::View(frame) { setContentMode(gfx::ContentMode::Redraw); }

KXView::~KXView() = default;

void KXView::setStyle(KXStylePtr style) {
    if (style == style_) return;
    style_ = std::move(style);
    setNeedsDisplay();
}

void KXView::drawContent(gfx::Context& /*ctx*/, const gfx::Rect& /*rect*/) {}

void KXView::drawRect(gfx::Context& ctx, const gfx::Rect& /*dirty*/) { drawStyle(ctx); }

void KXView::drawStyle(gfx::Context& ctx) {
    if (!style_) {
        drawContent(ctx, bounds());
        return;
    }
    KXStyleContext context(&ctx);
    context.setDelegate(this);
    context.setFrame(bounds());
    context.setContentFrame(bounds());
    style_->draw(context);
    if (!context.didDrawContent()) drawContent(ctx, bounds());
}

void KXView::layoutSubviews() {
    if (!layout_) return;
    // Borrowed pointers, good for this call only; subviews() keeps the owners.
    std::vector<ui::View*> views;
    views.reserve(subviews().size());
    for (const ui::ViewPtr& v : subviews()) views.push_back(v.get());
    (void)layout_->layoutSubviews(views, *this);
}

gfx::Size KXView::sizeThatFits(gfx::Size /*size*/) const {
    if (!style_) return gfx::Size();
    KXStyleContext context;
    // The context wants a mutable delegate though measuring is const. It has no graphics context,
    // since nothing is drawn here.
    context.setDelegate(const_cast<KXView*>(this));
    return style_->addToSize(gfx::Size(), context);
}
