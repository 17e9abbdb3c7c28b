/*
 * Places a view's subviews in rows, from the padding corner rightwards and down, and answers the
 * extent they took up. The flow layout only moves subviews and keeps their sizes, while the grid
 * sets whole frames. Neither resizes the container: the answered size is for the caller.
 */
#include "toolkit/style/KXLayout.h"

#include <algorithm>
#include <cmath>

ui::Size KXFlowLayout::layoutSubviews(const std::vector<ui::View*>& subviews, ui::View& view) {
    const double p = padding_, s = spacing_;
    const double limit = view.width() - 2 * p;
    double x = p, y = p, maxRight = 0, lastHeight = 0;
    for (ui::View* sub : subviews) {
        const double w = sub->width(), h = sub->height();
        if (x + w > limit) {
            x = p;
            y += h + s;
        }
        sub->setOrigin(ui::Point(x, y));
        x += w + s;
        maxRight = std::max(maxRight, x);
        lastHeight = h;
    }
    return ui::Size(maxRight + p, y + lastHeight + p);
}

ui::Size KXGridLayout::layoutSubviews(const std::vector<ui::View*>& subviews, ui::View& view) {
    const double p = padding_, s = spacing_;
    const size_t n = static_cast<size_t>(columnCount_);
    // n is at least 1, so neither this division nor i % n meets zero. Rounds up: width 100 without
    // padding in 3 columns gives 34.
    const double cellWidth = std::ceil((view.width() - 2 * p) / static_cast<double>(n));
    double x = p, y = p, rowHeight = 0, maxRight = 0, lastHeight = 0;
    for (size_t i = 0; i < subviews.size(); ++i) {
        ui::View& sub = *subviews[i];
        if (i % n == 0) {
            x = p;
            y += rowHeight + s;
        }
        const double h = sub.sizeThatFits(ui::Size(cellWidth, 0)).height;
        rowHeight = h;
        sub.setFrame(ui::Rect(gfx::roundHalfAway(x), gfx::roundHalfAway(y), gfx::roundHalfAway(cellWidth),
                              gfx::roundHalfAway(h)));
        // Advances by the rounded width just set.
        x += sub.width() + s;
        maxRight = std::max(maxRight, x);
        lastHeight = sub.height();
    }
    return ui::Size(maxRight + p, y + lastHeight + p);
}
