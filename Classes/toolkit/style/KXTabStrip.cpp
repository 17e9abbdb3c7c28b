#include <algorithm>

#include "toolkit/style/KXStyleSheet.h"
#include "toolkit/style/KXTabBar.h"
#include "ui/GestureRecognizer.h"

// ---- KXTabStripScrollView ----------------------------------------------------------------

KXTabStripScrollView::KXTabStripScrollView(const ui::Rect& frame) : View(frame) {
    setClipsToBounds(true);
    auto pan = std::make_shared<ui::PanGestureRecognizer>([this](ui::GestureRecognizer& g) {
        if (!scrollEnabled_) return;
        auto& recognizer = static_cast<ui::PanGestureRecognizer&>(g);
        if (g.state() == ui::GestureState::Began) dragStartX_ = contentOffset().x;
        if (g.state() == ui::GestureState::Began || g.state() == ui::GestureState::Changed) {
            const double x = dragStartX_ - recognizer.translationInView(this).x;
            setContentOffset(ui::Point(std::clamp(x, 0.0, maximumOffsetX()), 0));
        }
    });
    addGestureRecognizer(pan);
}

KXTabStripScrollView::~KXTabStripScrollView() = default;

double KXTabStripScrollView::maximumOffsetX() const { return std::max(0.0, contentSize_.width - bounds().width()); }

void KXTabStripScrollView::setContentOffset(ui::Point offset) {
    if (offset == contentOffset()) return;
    setBounds(ui::Rect(offset, bounds().size));
    if (auto* strip = dynamic_cast<KXTabStrip*>(superview())) strip->updateOverflow();
}

bool KXTabStripScrollView::scrollWheel(const ui::ScrollEvent& event) {
    const double delta = event.dx != 0 ? event.dx : event.dy;
    if (!scrollEnabled_ || delta == 0 || maximumOffsetX() <= 0) return View::scrollWheel(event);
    const double x = std::clamp(contentOffset().x + delta, 0.0, maximumOffsetX());
    setContentOffset(ui::Point(x, contentOffset().y));
    return true;
}

// ---- KXTabStrip --------------------------------------------------------------------------

KXTabStrip::KXTabStrip(const ui::Rect& frame) : KXTabBar(frame) {
    setStyle(KXStyleSheet::globalStyleSheet()->styleWithSelector("tabStrip"));
    setTabStyle("tabRound:");
    scrollView_ = std::make_shared<KXTabStripScrollView>(bounds());
    addSubview(scrollView_);
}

KXTabStrip::~KXTabStrip() = default;

void KXTabStrip::resetOffset() { scrollView_->setContentOffset(ui::Point(0, 0)); }

void KXTabStrip::addTab(const std::shared_ptr<KXTab>& tab) { scrollView_->addSubview(tab); }

ui::Size KXTabStrip::layoutTabs() {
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
    arrow->setUserInteractionEnabled(false);
    arrow->setBackgroundColor(ui::Color::clear());
    arrow->sizeToFit();
    addSubview(arrow);
    return arrow;
}

void KXTabStrip::updateOverflow() {
    const double o = scrollView_->contentOffset().x;
    const double c = scrollView_->contentSize().width;
    const double w = width();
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
