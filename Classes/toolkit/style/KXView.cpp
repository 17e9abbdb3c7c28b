#include "toolkit/style/KXView.h"

#include "toolkit/style/KXLayout.h"

KXView::KXView(const ui::Rect& frame) : View(frame) { setContentMode(ui::ContentMode::Redraw); }

KXView::~KXView() = default;

void KXView::setStyle(KXStylePtr style) {
    if (style == style_) return;
    style_ = std::move(style);
    setNeedsDisplay();
}

void KXView::drawRect(gfx::Context& ctx, const ui::Rect&) {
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
    // The layout may move subviews around; it works on a copy of the list.
    const std::vector<ui::ViewPtr> views = subviews();
    (void)layout_->layoutSubviewsForView(views, *this);
}

ui::Size KXView::sizeThatFits(ui::Size) const {
    if (!style_) return {};
    KXStyleContext context;
    context.setDelegate(const_cast<KXView*>(this));
    return style_->addToSize(ui::Size(), context);
}

void KXView::drawContent(gfx::Context&, const ui::Rect&) {}
