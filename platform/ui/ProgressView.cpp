/*
 * Builds a progress bar from two views: the view itself is the track, and a child view is the
 * fill. Colours and corners are worked out in setProgressViewStyle, which the tint setters call
 * again, and the frame of the fill in place, which setProgress and layout share.
 */
#include "ui/ProgressView.h"

#include <algorithm>
#include <cmath>

#include "ui/Style.h"

namespace ui {

// A frame of zero size keeps its origin and becomes 150 by 4.
ProgressView::ProgressView(ProgressViewStyle style, const Rect& frame)
    : View(frame.size == Size() ? Rect(frame.origin, Size(150, kHeight)) : frame), style_(style) {
    setClipsToBounds(true);
    fill_ = std::make_shared<View>();
    fill_->setUserInteractionEnabled(false);
    addSubview(fill_);
    setProgressViewStyle(style);
    place(false);
}

ProgressView::~ProgressView() = default;

void ProgressView::setProgressViewStyle(ProgressViewStyle style) {
    style_ = style;
    Color track = trackTint_ ? *trackTint_
                             : (style == ProgressViewStyle::Bar ? Color(0, 0, 0, 0.08) : Color::hex(0xDCDCE0));
    setBackgroundColor(track);
    fill_->setBackgroundColor(progressTint_ ? *progressTint_ : style::tint());
    setCornerRadius(style == ProgressViewStyle::Bar ? 0 : kHeight / 2);
    fill_->setCornerRadius(style == ProgressViewStyle::Bar ? 0 : kHeight / 2);
}

void ProgressView::setProgress(double progress, bool animated) {
    // NaN would pass through std::clamp and reach the width of the fill; the old value stays
    // instead.
    if (std::isnan(progress)) return;
    progress = std::clamp(progress, 0.0, 1.0);
    // Setting the same value again leaves a running animation of the fill alone.
    if (progress == progress_) return;
    progress_ = progress;
    place(animated);
}

void ProgressView::setProgressTintColor(std::optional<Color> c) {
    progressTint_ = c;
    setProgressViewStyle(style_);
}

void ProgressView::setTrackTintColor(std::optional<Color> c) {
    trackTint_ = c;
    setProgressViewStyle(style_);
}

Size ProgressView::sizeThatFits(Size size) const { return Size(size.width > 0 ? size.width : 150, kHeight); }

void ProgressView::place(bool animated) {
    Rect b = bounds();
    // Rounded to whole points: 0.333 of a width of 150 is 49.95, so the fill is 50 wide.
    Rect r(b.x(), b.y(), std::round(b.width() * progress_), b.height());
    if (animated) {
        View::animate(0.25, [&] { fill_->setFrame(r); });
    } else {
        performWithoutAnimation([&] { fill_->setFrame(r); });
    }
}

void ProgressView::layoutSubviews() { place(false); }

std::string ProgressView::describe() const { return View::describe() + " value=" + describeNumber(progress_); }

}  // namespace ui
