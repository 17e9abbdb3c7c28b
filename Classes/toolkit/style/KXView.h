// KXView: a view that draws itself through a style chain and can hand the
// placement of its subviews to a layout object.
//
// The view is the delegate of the style context it draws with, so subclasses
// supply the chain's text, image and custom content by answering the
// KXStyleDelegate operations. Every resize redraws the view (content mode
// Redraw). Main thread only.
#pragma once

#include <memory>

#include "toolkit/style/KXStyle.h"
#include "toolkit/style/KXStyleContext.h"
#include "ui/View.h"

class KXLayout;

class KXView : public ui::View, public KXStyleDelegate {
public:
    // No style, no layout; redraws when resized.
    explicit KXView(const ui::Rect& frame = {});
    ~KXView() override;

    const KXStylePtr& style() const { return style_; }
    // Keeps the style; redraws only when it differs from the current one.
    void setStyle(KXStylePtr style);
    const std::shared_ptr<KXLayout>& layout() const { return layout_; }
    // Keeps the layout without asking for a layout pass.
    void setLayout(std::shared_ptr<KXLayout> layout) { layout_ = std::move(layout); }

    // The style draws into the bounds; drawContent runs when no link drew the
    // content (and always without a style).
    void drawRect(gfx::Context& ctx, const ui::Rect& dirty) override;
    // Hands the subviews, in order, to the layout (its answer is not used).
    void layoutSubviews() override;
    // Ignores the proposed size: what the style adds to a zero size, with no
    // font in the context; a zero size without a style.
    ui::Size sizeThatFits(ui::Size size) const override;
    // The view's own content; empty here.
    virtual void drawContent(gfx::Context& ctx, const ui::Rect& rect);

private:
    KXStylePtr style_;
    std::shared_ptr<KXLayout> layout_;
};
