/*
 * Builds the "load more" footer and switches it between its pulling, normal and loading looks. The
 * constructor makes the labels, arrow and spinner, then applies the normal state once so that they
 * start out filled in. Later changes go through setStateCurrentNumberTotalNumber, which compares
 * the incoming state with the stored one to choose how the arrow moves, and stores the new state
 * last.
 */
#include "shell/EGORefreshTableBottomView.h"

#include <cmath>

#include "core/Format.h"
#include "core/Value.h"
#include "core/NumberFormat.h"
#include "graphics/Image.h"
#include "services/NSStringZubrik.h"
#include "shell/ScreenStyles.h"
#include "shell/ZBTableView.h"
#include "ui/ActivityIndicatorView.h"
#include "ui/ImageView.h"
#include "ui/Label.h"

namespace shell {

namespace {
void egoBottomStyleLabel(ui::Label& label, const gfx::Font& font, const ListChromeStyle& style) {
    label.setFont(font);
    label.setTextColor(style.statusText);
    label.setShadowColor(style.footerShadow);
    label.setShadowOffset(gfx::Size(0, 1));
    label.setBackgroundColor(style.clear);
    label.setTextAlignment(gfx::TextAlign::Center);
    label.setAutoresizingMask(ui::FlexibleWidth);
}
}  // namespace

EGORefreshTableBottomView::EGORefreshTableBottomView(const ui::Rect& frame) : ui::View(frame) {
    setAutoresizingMask(ui::FlexibleWidth);
    const double w = frame.size.width;
    const ListChromeStyle style = listChromeStyle();
    lastUpdatedLabel_ = std::make_shared<ui::Label>(ui::Rect(0, 35, w, 20));
    egoBottomStyleLabel(*lastUpdatedLabel_, style.footerCountFont, style);
    addSubview(lastUpdatedLabel_);
    statusLabel_ = std::make_shared<ui::Label>(ui::Rect(0, 10, w, 20));
    egoBottomStyleLabel(*statusLabel_, style.footerInstructionFont, style);
    addSubview(statusLabel_);
    arrowImage_ = std::make_shared<ui::ImageView>(ui::Rect(25, 15, 30, 55));
    arrowImage_->setContentMode(ui::ContentMode::AspectFit);
    // Without the picture the image view stays empty but still exists, so the state code can turn
    // and hide it unchecked.
    if (auto arrow = gfx::Image::named("blueArrow.png"); arrow.ok()) arrowImage_->setImage(arrow.value());
    addSubview(arrowImage_);
    activityView_ = std::make_shared<ui::ActivityIndicatorView>(ui::ActivityIndicatorStyle::Gray,
                                                                ui::Rect(25, 52, 20, 20));
    // The state code only starts and stops the spinner; this setting makes stopping hide it too.
    activityView_->setHidesWhenStopped(true);
    addSubview(activityView_);
    // Must follow the creation of all four subviews, since it dereferences them. state_ is already
    // normal here, so the arrow is set without animation.
    setStateCurrentNumberTotalNumber(kStateNormal, 0, 0);
}

EGORefreshTableBottomView::~EGORefreshTableBottomView() = default;

// With English texts, 20, 45 and "Topics" give "20 of 45 Topics Loaded"; an empty type gives "20
// of 45 Loaded", with no doubled space.
std::string EGORefreshTableBottomView::countText(int64_t current, int64_t total, const std::string& type) {
    // "<loaded> of <total>", the item word, "Loaded".
    std::string text = core::format(NSStringZubrik::ZBdisplayInEnglish("%@ of %@"),
                                    {core::Value(core::number::groupedCurrent(current)),
                                     core::Value(core::number::groupedCurrent(total))});
    text += " ";
    if (!type.empty()) text += type + " ";
    return text + NSStringZubrik::ZBdisplayInEnglish("Loaded");
}

void EGORefreshTableBottomView::turnArrow(double angle, bool animated) {
    // Holds the final angle at once, even while the animation is still running.
    arrowAngle_ = angle;
    const auto t = gfx::AffineTransform::rotation(angle);
    if (animated) {
        // The closure shares ownership of the image view instead of capturing this, so it does not
        // depend on the footer's lifetime.
        auto arrow = arrowImage_;
        ui::View::animate(kArrowTurnSeconds, [arrow, t] { arrow->setTransform(t); });
    } else {
        arrowImage_->setTransform(t);
    }
}

void EGORefreshTableBottomView::setStateCurrentNumberTotalNumber(int state, int64_t current, int64_t total) {
    switch (state) {
    case kStatePulling:
        statusLabel_->setText(NSStringZubrik::ZBdisplayInEnglish("Release to load more..."));
        lastUpdatedLabel_->setText(countText(current, total, type_));
        turnArrow(M_PI, true);
        break;
    case kStateNormal:
        // state_ still holds the previous state here: a released pull turns the arrow back over
        // 0.18 seconds.
        if (state_ == kStatePulling) turnArrow(0, true);
        statusLabel_->setText(NSStringZubrik::ZBdisplayInEnglish("Pull up to load more..."));
        lastUpdatedLabel_->setText(countText(current, total, type_));
        activityView_->stopAnimating();
        arrowImage_->setHidden(false);
        // Coming from loading, the arrow may still be at π from the pull before it, so it is set
        // upright in one step.
        if (state_ != kStatePulling) turnArrow(0, false);
        break;
    case kStateLoading:
        statusLabel_->setText(NSStringZubrik::ZBdisplayInEnglish("Loading..."));
        lastUpdatedLabel_->setText("");
        activityView_->startAnimating();
        arrowImage_->setHidden(true);
        break;
    // An unknown state leaves the screen alone but is still stored below.
    default:
        break;
    }
    state_ = state;
}

std::string EGORefreshTableBottomView::describe() const {
    return ui::View::describe() + " state=" + std::to_string(state_);
}

}  // namespace shell
