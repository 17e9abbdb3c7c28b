/*
 * A tab bar whose tabs scroll sideways, with an arrow at each end that has more to show. The tabs
 * live in an inner scroll view, while the arrows are subviews of the strip itself and so stay put.
 * Scrolling, layout and new items all end in updateOverflow, which compares offset, content width
 * and strip width to show or hide the arrows.
 */
#include <algorithm>

#include "toolkit/style/KXStyleSheet.h"
#include "toolkit/style/KXTabBar.h"
#include "ui/ScrollView.h"

namespace {

// Tells the strip that holds it about every move of its content.
class KXTabStripScrollView : public ui::ScrollView {
public:
    using ScrollView::ScrollView;

protected:
    void contentOffsetDidChange() override {
        // The cast gives null while the scroll view has no strip above it, as during the strip's
        // constructor, and the move is then ignored.
        if (auto* strip = dynamic_cast<KXTabStrip*>(superview())) strip->updateOverflow();
    }
};

}  // namespace

// ---- KXTabStrip --------------------------------------------------------------------------

KXTabStrip::KXTabStrip(const ui::Rect& frame) : KXTabBar(frame) {
    setStyle(KXStyleSheet::globalStyleSheet()->styleWithSelector("tabStrip"));
    setTabStyle("tabRound:");
    scrollView_ = std::make_shared<KXTabStripScrollView>(bounds());
    scrollView_->setScrollEnabled(true);
    scrollView_->setScrollsToTop(false);
    scrollView_->setShowsHorizontalScrollIndicator(false);
    scrollView_->setShowsVerticalScrollIndicator(false);
    addSubview(scrollView_);
}

KXTabStrip::~KXTabStrip() = default;

void KXTabStrip::resetOffset() { scrollView_->setContentOffset(ui::Point(0, 0)); }

void KXTabStrip::addTab(const std::shared_ptr<KXTab>& tab) { scrollView_->addSubview(tab); }

ui::Size KXTabStrip::layoutTabs() {
    // The offset is read before the frame and content size are set and put back after them, so a
    // relayout keeps the scroll position.
    const ui::Point offset = scrollView_->contentOffset();
    const ui::Size size = KXTabBar::layoutTabs();
    scrollView_->setFrame(bounds());
    scrollView_->setContentSize(ui::Size(size.width + 10, height()));
    scrollView_->setContentOffset(offset);
    return size;
}

void KXTabStrip::layoutSubviews() {
    KXTabBar::layoutSubviews();
    updateOverflow();
}

void KXTabStrip::setTabItems(std::vector<std::shared_ptr<KXTabItem>> items) {
    KXTabBar::setTabItems(std::move(items));
    updateOverflow();
}

std::shared_ptr<KXView> KXTabStrip::makeArrow(const char* styleName) {
    auto arrow = std::make_shared<KXView>();
    arrow->setStyle(KXStyleSheet::globalStyleSheet()->styleWithSelector(styleName));
    // An arrow lies over the tabs and must not take their touches.
    arrow->setUserInteractionEnabled(false);
    arrow->setBackgroundColor(ui::Color::clear());
    // Needs the style set first: the size comes from it.
    arrow->sizeToFit();
    addSubview(arrow);
    return arrow;
}

void KXTabStrip::updateOverflow() {
    const double o = scrollView_->contentOffset().x;
    const double c = scrollView_->contentSize().width;
    const double w = width();
    // With 500 of content in a width of 320, the right arrow shows while the offset is below 180.
    // Arrows are made when first needed, then only hidden.
    if (o < c - w) {
        if (!overflowRight_) overflowRight_ = makeArrow("tabOverflowRight");
        overflowRight_->setLeft(w - overflowRight_->width());
        overflowRight_->setHidden(false);
    } else if (overflowRight_) {
        overflowRight_->setHidden(true);
    }
    if (o > 0) {
        if (!overflowLeft_) overflowLeft_ = makeArrow("tabOverflowLeft");
        overflowLeft_->setLeft(0);
        overflowLeft_->setHidden(false);
    } else if (overflowLeft_) {
        overflowLeft_->setHidden(true);
    }
}
