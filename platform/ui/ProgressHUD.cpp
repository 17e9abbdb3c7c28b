/*
 * Covers a host view with a box holding a spinner and a label, until hide is called, a timer fires
 * or a worker task returns. The three ways share show and hide, and both of these cancel a pending
 * timer first. The result of a task goes from the worker to a closure on the main queue, which
 * compares the task number, hides the overlay and then calls the completion. New texts only ask
 * for a layout; layoutSubviews works out the size of the box.
 */
#include "ui/ProgressHUD.h"

#include <algorithm>
#include <cmath>

#include "core/Worker.h"
#include "graphics/Font.h"
#include "ui/ActivityIndicatorView.h"
#include "ui/Label.h"

namespace ui {

namespace {

constexpr double kMargin = 20;
constexpr double kGap = 8;
constexpr double kMinBoxSide = 100;
// A text widens the box to at most 240 + 2 * 20 = 280 points.
constexpr double kMaxLabelWidth = 240;

}  // namespace

ProgressHUD::ProgressHUD(const Rect& frame) : View(frame) {
    setAutoresizingMask(FlexibleSize);
    box_ = std::make_shared<View>();
    box_->setBackgroundColor(Color(0, 0, 0, 0.8));
    box_->setCornerRadius(10);
    box_->setUserInteractionEnabled(false);
    addSubview(box_);
    spinner_ = std::make_shared<ActivityIndicatorView>(ActivityIndicatorStyle::WhiteLarge);
    spinner_->setHidesWhenStopped(true);
    box_->addSubview(spinner_);
    label_ = std::make_shared<Label>();
    label_->setFont(gfx::Font::boldSystem(16));
    label_->setTextColor(Color::white());
    label_->setTextAlignment(TextAlign::Center);
    label_->setNumberOfLines(0);
    box_->addSubview(label_);
}

ProgressHUD::~ProgressHUD() = default;

const std::string& ProgressHUD::labelText() const { return label_->text(); }

void ProgressHUD::setLabelText(std::string text) {
    label_->setText(std::move(text));
    setNeedsLayout();
}

void ProgressHUD::layoutSubviews() {
    Rect b = bounds();
    bool spinning = !spinner_->isHidden();
    // An empty text counts as zero size, so it adds neither height nor gap.
    Size text = label_->text().empty() ? Size() : label_->sizeThatFits(Size(kMaxLabelWidth, 0));
    text.width = std::min(text.width, kMaxLabelWidth);
    Size spin = spinning ? spinner_->sizeThatFits(Size()) : Size();
    double inner = std::max(spin.width, text.width);
    double height = spin.height + text.height + (spinning && text.height > 0 ? kGap : 0);
    double w = std::max(kMinBoxSide, inner + 2 * kMargin);
    // The minimum side holds for the height only with a spinner. A text 20 high alone gives 20 +
    // 40 = 60; with a spinner 37 high the content is 37 + 20 + 8 = 65 and the box 105.
    double h = spinning ? std::max(kMinBoxSide, height + 2 * kMargin) : height + 2 * kMargin;
    Rect box(std::round((b.width() - w) / 2), std::round((b.height() - h) / 2), w, h);
    box_->setFrame(box);
    double y = std::round((h - height) / 2);
    if (spinning) {
        spinner_->setFrame(Rect(std::round((w - spin.width) / 2), y, spin.width, spin.height));
        y += spin.height + kGap;
    }
    label_->setFrame(Rect(std::round((w - text.width) / 2), y, text.width, text.height));
}

void ProgressHUD::show(View& host) {
    // A timer left from showText would otherwise take down the overlay that is being shown now.
    hideTimer_.cancel();
    if (superview() != &host) {
        auto self = sharedPtr();
        if (!self) return;
        host.addSubview(self);
    } else {
        host.bringSubviewToFront(this);
    }
    setFrame(host.bounds());
    setHidden(false);
    // Undoes the hiding done by showText, for an overlay that is shown again.
    spinner_->setHidden(false);
    spinner_->startAnimating();
    showing_ = true;
    setNeedsLayout();
}

// Leaves running_ alone: hidden early, the overlay still refuses a second task, and the completion
// still runs when the first returns.
void ProgressHUD::hide() {
    hideTimer_.cancel();
    showing_ = false;
    spinner_->stopAnimating();
    removeFromSuperview();
}

bool ProgressHUD::showWhileExecuting(View& host, std::function<void()> task, std::function<void()> completion) {
    auto self = std::static_pointer_cast<ProgressHUD>(sharedPtr());
    if (!self || running_) return false;
    std::weak_ptr<View> weakHost = host.sharedPtr();
    if (weakHost.expired()) return false;
    std::weak_ptr<ProgressHUD> weakSelf = self;
    uint64_t id = ++task_;
    // The task dies on the main thread, with what it holds.
    auto work = std::make_shared<std::function<void()>>(std::move(task));
    auto done = std::make_shared<std::function<void()>>(std::move(completion));
    show(host);
    running_ = true;
    core::Status started = core::detach(
        [work, done, weakSelf, weakHost, id]() mutable {
            if (*work) (*work)();
            core::releaseOnMain(std::move(work));
            core::MainQueue::shared().post(
                [done = std::move(done), weakSelf, weakHost, id] {
                    auto hud = weakSelf.lock();
                    if (!hud || hud->task_ != id) return;
                    // Cleared before the completion runs, so the completion can start the next
                    // task on this same overlay.
                    hud->running_ = false;
                    hud->hide();
                    if (weakHost.expired() || !*done) return;
                    (*done)();
                },
                weakSelf);
        },
        "progress");
    // Without a worker no closure will ever clear running_ or hide the overlay, so both are undone
    // here.
    if (!started.ok()) {
        running_ = false;
        hide();
        return false;
    }
    return true;
}

std::shared_ptr<ProgressHUD> ProgressHUD::showText(View& host, std::string text, double seconds) {
    auto hud = std::make_shared<ProgressHUD>(host.bounds());
    hud->setLabelText(std::move(text));
    hud->show(host);
    // Has to follow show, which starts the spinner and makes it visible.
    hud->spinner_->stopAnimating();
    hud->spinner_->setHidden(true);
    std::weak_ptr<ProgressHUD> weak = hud;
    // The closure holds the overlay weakly, so the timer does not keep it alive.
    hud->hideTimer_ = core::MainQueue::shared().after(seconds, [weak] {
        if (auto h = weak.lock()) h->hide();
    });
    return hud;
}

std::string ProgressHUD::describe() const {
    std::string out = View::describe() + " " + describeQuoted(label_->text());
    if (running_) out += " busy";
    return out;
}

}  // namespace ui
