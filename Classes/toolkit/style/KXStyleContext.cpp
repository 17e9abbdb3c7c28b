/*
 * Supplies the delegate defaults, which answer that there is nothing to draw, and fills in the
 * context's outline on demand.
 */
#include "toolkit/style/KXStyleContext.h"

#include "toolkit/style/KXShape.h"

KXStyleDelegate::~KXStyleDelegate() = default;

std::optional<std::string> KXStyleDelegate::textForLayerWithStyle(const KXStyle&) { return std::nullopt; }

gfx::Image KXStyleDelegate::imageForLayerWithStyle(const KXStyle&) { return {}; }

bool KXStyleDelegate::drawLayerWithStyle(KXStyleContext&, const KXStyle&) { return false; }

KXStyleContext::KXStyleContext() = default;

KXStyleContext::KXStyleContext(gfx::Context* graphics) : graphics_(graphics) {}

KXStyleContext::~KXStyleContext() = default;

const KXShapePtr& KXStyleContext::shape() {
    // Filled on the first read, which is why reading is not const; the reference returned is to
    // the member itself.
    if (!shape_) shape_ = KXRectangleShape::shape();
    return shape_;
}
