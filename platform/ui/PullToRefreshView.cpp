/*
 * Runs a refresh header as a machine of three states fed by the callbacks of a scroll view. A drag
 * moves it between Normal and Pulling, a release past the threshold enters Loading through
 * startLoading, and refreshScrollViewDataSourceDidFinishLoading leads back to Normal. setState
 * switches the arrow and the spinner and ends in updateTexts, which derives texts, inks and
 * spinner style from the state, the background and the text colour. startLoading saves the top
 * inset of the list and the finishing call puts it back, so both need the same scroll view.
 */
#include "ui/PullToRefreshView.h"

#include <cmath>
#include <cstdio>

#include "core/DateFormat.h"
#include "core/MainQueue.h"
#include "graphics/Context.h"
#include "ui/ActivityIndicatorView.h"
#include "ui/Label.h"
#include "ui/ScrollView.h"
#include "ui/Style.h"

namespace ui {

namespace {

constexpr double kArrowTurn = 0.18;

// The refresh arrow: a shaft and a head pointing down.
class RefreshArrow : public View {
public:
    RefreshArrow() {
        setUserInteractionEnabled(false);
        setContentMode(ContentMode::Redraw);
    }
    Color ink = Color(0.34, 0.42, 0.54);
    void drawRect(gfx::Context& ctx, const Rect&) override {
        Rect b = bounds();
        double cx = b.midX();
        double head = std::min(b.width(), 22.0);
        // In the 30 by 55 bounds set by layoutSubviews the head is 22 wide and starts at 55 - 19.8
        // = 35.2. The shaft runs from 6 to 36.2, one point into the head, so no seam shows between
        // them.
        double shaftTop = b.minY() + 6, headTop = b.maxY() - head * 0.9;
        gfx::ContextSaver saver(ctx);
        ctx.setFillColor(ink);
        ctx.fillRect(Rect(cx - 3.5, shaftTop, 7, headTop - shaftTop + 1));
        ctx.beginPath();
        ctx.moveTo(cx - head / 2, headTop);
        ctx.lineTo(cx + head / 2, headTop);
        ctx.lineTo(cx, b.maxY() - 2);
        ctx.closePath();
        ctx.fillPath();
    }
};

}  // namespace

PullToRefreshDelegate::~PullToRefreshDelegate() = default;

PullToRefreshView::PullToRefreshView(const Rect& frame) : View(frame) {
    setAutoresizingMask(FlexibleWidth);
    status_ = std::make_shared<Label>();
    status_->setFont(gfx::Font::boldSystem(13));
    status_->setTextAlignment(TextAlign::Center);
    updated_ = std::make_shared<Label>();
    updated_->setFont(gfx::Font::system(12));
    updated_->setTextAlignment(TextAlign::Center);
    for (auto* l : {status_.get(), updated_.get()}) {
        l->setBackgroundColor(std::nullopt);
        l->setShadowOffset(Size(0, 1));
    }
    addSubview(status_);
    addSubview(updated_);
    arrow_ = std::make_shared<RefreshArrow>();
    addSubview(arrow_);
    spinner_ = std::make_shared<ActivityIndicatorView>(ActivityIndicatorStyle::Gray);
    addSubview(spinner_);
    // Calls the base class directly, since the override would run updateTexts once more. The
    // labels, arrow and spinner must exist before updateTexts, which uses them all.
    View::setBackgroundColor(Color(0.467, 0.549, 0.659));
    updateTexts();
}

PullToRefreshView::~PullToRefreshView() = default;

void PullToRefreshView::setBackgroundColor(std::optional<Color> color) {
    View::setBackgroundColor(color);
    updateTexts();
}

void PullToRefreshView::setTextColor(std::optional<Color> color) {
    textColor_ = color;
    updateTexts();
}

void PullToRefreshView::setTexts(Texts texts) {
    texts_ = std::move(texts);
    updateTexts();
}

std::string PullToRefreshView::statusText() const {
    switch (state_) {
        case PullToRefreshState::Pulling:
            return texts_.release;
        case PullToRefreshState::Loading:
            return texts_.loading;
        case PullToRefreshState::Normal:
        default:
            return texts_.pull;
    }
}

std::string PullToRefreshView::lastUpdatedText() const {
    if (!lastUpdated_) return {};
    return texts_.lastUpdated + core::date::format(*lastUpdated_, texts_.datePattern);
}

void PullToRefreshView::updateTexts() {
    // Without a background colour the view counts as light.
    bool dark = backgroundColor() && style::isDark(*backgroundColor());
    Color ink = textColor_.value_or(dark ? Color::white() : Color(0.34, 0.42, 0.54));
    std::optional<Color> shadow = dark ? Color(0, 0, 0, 0.35) : Color(1, 1, 1, 0.9);
    for (auto* l : {status_.get(), updated_.get()}) {
        l->setTextColor(ink);
        l->setShadowColor(shadow);
        // The shadow falls above the letters on a dark background and below them on a light one.
        l->setShadowOffset(dark ? Size(0, -1) : Size(0, 1));
    }
    status_->setText(statusText());
    updated_->setText(lastUpdatedText());
    auto* arrow = static_cast<RefreshArrow*>(arrow_.get());
    if (arrow->ink != ink) {
        arrow->ink = ink;
        arrow->setNeedsDisplay();
    }
    spinner_->setActivityIndicatorViewStyle(dark ? ActivityIndicatorStyle::White : ActivityIndicatorStyle::Gray);
    setNeedsLayout();
}

void PullToRefreshView::setLastUpdatedDate(std::optional<double> secondsSince1970) {
    lastUpdated_ = secondsSince1970;
    updateTexts();
}

void PullToRefreshView::refreshLastUpdatedDate() { setLastUpdatedDate(core::date::now()); }

void PullToRefreshView::setState(PullToRefreshState state) {
    ZB_ASSERT_MAIN_THREAD();
    PullToRefreshState old = state_;
    state_ = state;
    switch (state) {
        case PullToRefreshState::Pulling:
            arrow_->setHidden(false);
            spinner_->stopAnimating();
            View::animate(kArrowTurn, [this] { arrow_->setTransform(AffineTransform::rotation(M_PI)); });
            break;
        case PullToRefreshState::Normal:
            // Only a pull that was given up turns the arrow back visibly. Coming from Loading the
            // arrow was hidden, so it is set upright at once and appears already pointing down.
            if (old == PullToRefreshState::Pulling) {
                View::animate(kArrowTurn, [this] { arrow_->setTransform(AffineTransform()); });
            } else {
                arrow_->removeAllAnimations();
                performWithoutAnimation([this] { arrow_->setTransform(AffineTransform()); });
            }
            spinner_->stopAnimating();
            arrow_->setHidden(false);
            break;
        case PullToRefreshState::Loading:
            spinner_->startAnimating();
            // Ends a turn still under way from Pulling, then resets the hidden arrow so that it
            // points down when it next appears.
            arrow_->removeAllAnimations();
            arrow_->setHidden(true);
            performWithoutAnimation([this] { arrow_->setTransform(AffineTransform()); });
            break;
    }
    updateTexts();
}

double PullToRefreshView::arrowAngle() const {
    AffineTransform t = arrow_->presentationTransform();
    // For a turn by angle t, a is cos t and b is sin t, so atan2 gives the angle back. Near a half
    // turn its sign can flip between π and -π, which fabs evens out.
    return std::fabs(std::atan2(t.b, t.a));
}

bool PullToRefreshView::isSpinning() const { return spinner_->isAnimating(); }

void PullToRefreshView::layoutSubviews() {
    Rect b = bounds();
    double w = b.width(), h = b.height();
    // Everything hangs from the bottom edge, the part a pull reveals first. At a height of 200 the
    // status line starts at 152 and the date line at 170.
    status_->setFrame(Rect(0, h - 48, w, 20));
    updated_->setFrame(Rect(0, h - 30, w, 20));
    Point c(40, h - 37.5);
    // Bounds and centre are set in place of the frame, because they do not depend on the turn the
    // arrow has at the moment.
    arrow_->setBounds(Rect(0, 0, 30, 55));
    arrow_->setCenter(c);
    spinner_->setFrame(Rect(25, h - 38, 20, 20));
}

// ---------------------------------------------------------------- scroll view

void PullToRefreshView::refreshScrollViewDidScroll(ScrollView& s) {
    if (state_ == PullToRefreshState::Loading) return;
    double y = s.contentOffset().y;
    // Movement without a finger, such as the list settling after a release, neither arms nor
    // disarms the view.
    if (!s.isDragging()) return;
    // The raw offset is compared, without the content inset: -61 arms the view and -60 disarms it
    // again.
    if (y < -kThreshold && state_ == PullToRefreshState::Normal) {
        setState(PullToRefreshState::Pulling);
    } else if (y >= -kThreshold && state_ == PullToRefreshState::Pulling) {
        setState(PullToRefreshState::Normal);
    }
}

void PullToRefreshView::refreshScrollViewDidEndDragging(ScrollView& s) {
    if (state_ != PullToRefreshState::Pulling) return;
    if (s.contentOffset().y >= -kThreshold) {
        setState(PullToRefreshState::Normal);
        return;
    }
    startLoading(s);
}

void PullToRefreshView::beginRefreshing(ScrollView& s) {
    if (state_ == PullToRefreshState::Loading) return;
    startLoading(s);
    // The inset is read afresh, since the delegate may have finished the refresh inside
    // startLoading. With no inset before, the list moves to -60 while loading, or to 0 if it is
    // already done.
    if (!s.isDragging()) s.setContentOffset(Point(s.contentOffset().x, -s.contentInset().top), true);
}

void PullToRefreshView::startLoading(ScrollView& s) {
    // Keeps the view alive through the delegate call, which may drop the last other reference to
    // it.
    auto keep = sharedPtr();
    // The state changes before the inset does, so scroll reports caused by the new inset are
    // ignored.
    setState(PullToRefreshState::Loading);
    EdgeInsets in = s.contentInset();
    insetBeforeLoading_ = in.top;
    in.top = insetBeforeLoading_ + kLoadingInset;
    s.setContentInset(in);
    // Comes last, so a delegate that finishes within this call finds the state and the saved inset
    // in place.
    if (auto d = delegate()) d->pullToRefreshDidTriggerRefresh(*this);
}

void PullToRefreshView::refreshScrollViewDataSourceDidFinishLoading(ScrollView& s) {
    // Outside Loading the saved inset may be out of date, and writing it back would overwrite the
    // present one.
    if (state_ != PullToRefreshState::Loading) return;
    EdgeInsets in = s.contentInset();
    // Only the top is restored; the other edges keep changes made during loading.
    in.top = insetBeforeLoading_;
    s.setContentInset(in);
    setState(PullToRefreshState::Normal);
    refreshLastUpdatedDate();
    Point o = s.contentOffset();
    // Scrolls back only a list that rests above its top: with a top inset of 0, an offset of -60
    // goes to 0 and one of 300 stays.
    if (!s.isDragging() && o.y < -in.top) s.setContentOffset(Point(o.x, -in.top), true);
}

std::string PullToRefreshView::describe() const {
    // The order follows the values of PullToRefreshState, which serve as the index.
    const char* names[] = {"pulling", "normal", "loading"};
    return View::describe() + " " + names[int(state_)] + " " + describeQuoted(statusText());
}

}  // namespace ui
