// The toolkit's base view: it draws a style chain as its background and
// content, and may hand the placement of its subviews to a layout object.
//
// Drawing makes a fresh style context whose delegate is the view and whose
// frame and content frame are the bounds; when no link of the chain drew the
// content, drawContent runs (empty here; subclasses draw their own there).
// The view answers the style delegate's operations (text, image, custom
// content) with nothing; subclasses override what their styles ask for.
//
// Main thread only.
#pragma once

#include <memory>
#include <vector>

#include "graphics/Geometry.h"
#include "toolkit/style/KXStyleContext.h"
#include "ui/View.h"

class KXStyle;
using KXStylePtr = std::shared_ptr<KXStyle>;

// Places a container's subviews and answers the size they take.
class KXLayout {
public:
    virtual ~KXLayout();
    virtual gfx::Size layoutSubviews(const std::vector<ui::View*>& subviews, ui::View& view) = 0;
};
using KXLayoutPtr = std::shared_ptr<KXLayout>;

class KXView : public ui::View, public KXStyleDelegate {
public:
    // No style, no layout; every resize redraws the view.
    explicit KXView(const gfx::Rect& frame = {});
    ~KXView() override;

    const KXStylePtr& style() const { return style_; }
    // Keeps the style; redraws only when it is another chain than the current one.
    virtual void setStyle(KXStylePtr style);
    const KXLayoutPtr& layout() const { return layout_; }
    // Keeps the layout; the next layout pass uses it.
    void setLayout(KXLayoutPtr layout) { layout_ = std::move(layout); }

    // The view's own content, drawn when no style drew it; empty here.
    virtual void drawContent(gfx::Context& ctx, const gfx::Rect& rect);

    // ---- View ----
    void drawRect(gfx::Context& ctx, const gfx::Rect& dirty) override;
    // The layout, when there is one, places the subviews (its answer is not used).
    void layoutSubviews() override;
    // Whatever is proposed: what the style chain adds to a zero size; zero without a style.
    gfx::Size sizeThatFits(gfx::Size size) const override;

protected:
    // Draws the style chain as drawRect does (the image view draws only when styled).
    void drawStyle(gfx::Context& ctx);

private:
    KXStylePtr style_;
    KXLayoutPtr layout_;
};
