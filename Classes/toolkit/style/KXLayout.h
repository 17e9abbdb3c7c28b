// Layouts for KXView (the KXLayout base is in KXView.h): set one as a view's
// `layout` and it places the view's subviews on every layout pass. Callers
// that size the container themselves use the size a layout answers.
#pragma once

#include <vector>

#include "toolkit/style/KXView.h"

// A layout with a margin around its subviews (`padding`) and a gap between
// them (`spacing`).
class KXSpacedLayout : public KXLayout {
public:
    double padding() const { return padding_; }
    void setPadding(double padding) { padding_ = padding; }
    double spacing() const { return spacing_; }
    void setSpacing(double spacing) { spacing_ = spacing; }

protected:
    double padding_ = 0;
    double spacing_ = 0;
};

// Left to right in rows: a subview that would reach past the width less twice
// the padding starts a new row. Subviews keep their sizes.
class KXFlowLayout : public KXSpacedLayout {
public:
    ui::Size layoutSubviews(const std::vector<ui::View*>& subviews, ui::View& view) override;
};

// Equal columns; each subview takes the cell width and the height it answers
// to sizeThatFits for that width.
class KXGridLayout : public KXSpacedLayout {
public:
    int columnCount() const { return columnCount_; }
    // At least 1; smaller values are taken as 1.
    void setColumnCount(int count) { columnCount_ = count < 1 ? 1 : count; }

    ui::Size layoutSubviews(const std::vector<ui::View*>& subviews, ui::View& view) override;

private:
    int columnCount_ = 1;
};
