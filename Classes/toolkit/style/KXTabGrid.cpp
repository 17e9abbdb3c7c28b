/*
 * Arranges tabs in rows of columnCount_ and styles each by its place in the grid. New items go to
 * the base class first, because the styles are then dealt out by walking tabViews(). Layout and
 * measuring use the same column count, so the height asked for matches the rows that are laid out.
 */
#include "toolkit/style/KXLayout.h"
#include "toolkit/style/KXStyleSheet.h"
#include "toolkit/style/KXTabBar.h"

KXTabGrid::KXTabGrid(const ui::Rect& frame) : KXTabBar(frame) {
    setStyle(KXStyleSheet::globalStyleSheet()->styleWithSelector("tabGrid"));
}

KXTabGrid::~KXTabGrid() = default;

int KXTabGrid::rowCount() const {
    const int n = static_cast<int>(tabViews().size());
    // Rounds up so that a part-filled last row counts: 7 tabs in 3 columns give (7 + 2) / 3 = 3.
    // columnCount_ must not be 0.
    return (n + columnCount_ - 1) / columnCount_;
}

void KXTabGrid::updateTabStyles() {
    const int c = columnCount_, r = rowCount();
    const int n = static_cast<int>(tabViews().size());
    for (int i = 0; i < n; ++i) {
        const char* name = "tabGridTabCenter:";
        // More than one row: 9 tabs in 3 columns have their corners at 0, 2, 6 and 8.
        if (n > c) {
            if (i == 0) {
                name = "tabGridTabTopLeft:";
            } else if (i == c - 1) {
                name = "tabGridTabTopRight:";
            } else if (i == c * r - c) {
                name = "tabGridTabBottomLeft:";
            } else if (i == c * r - 1) {
                name = "tabGridTabBottomRight:";
            }
        } else if (i == 0) {
            name = "tabGridTabLeft:";
        } else if (i == c - 1) {
            name = "tabGridTabRight:";
        }
        tabViews()[static_cast<size_t>(i)]->setStylesWithSelector(name);
    }
}

void KXTabGrid::setTabItems(std::vector<std::shared_ptr<KXTabItem>> items) {
    KXTabBar::setTabItems(std::move(items));
    updateTabStyles();
}

ui::Size KXTabGrid::layoutTabs() {
    if (width() == 0 || height() == 0) return bounds().size;
    KXGridLayout layout;
    layout.setPadding(1);
    layout.setColumnCount(columnCount_);
    std::vector<ui::View*> views;
    for (const auto& tab : tabViews()) views.push_back(tab.get());
    return layout.layoutSubviews(views, *this);
}

ui::Size KXTabGrid::sizeThatFits(ui::Size size) const {
    if (tabViews().empty()) return size;
    // Calls KXView's version directly, for the style's own height without tabs; every row then
    // counts as high as the first tab.
    const double own = KXView::sizeThatFits(size).height;
    const double tab = tabViews().front()->sizeThatFits(size).height;
    return ui::Size(size.width, own + tab * rowCount());
}
