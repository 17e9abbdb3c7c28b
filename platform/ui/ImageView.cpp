/*
 * Shows one picture at a time by handing it to the layer, and steps through frames on a main-queue
 * timer. Changes to what shows end in refresh(), which takes the choice of displayedImage(): a
 * running frame, then the highlighted image, then the plain one. New images or frames first give
 * up the view's budget share. A view whose pictures were taken back remembers its size and calls
 * its restore function on entering a window.
 */
#include "ui/ImageView.h"

#include <algorithm>

namespace ui {

ImageView::ImageView(const Rect& frame) : View(frame) { setUserInteractionEnabled(false); }

ImageView::ImageView(const gfx::Image& image) : ImageView(Rect(Point(), image.size())) { setImage(image); }

ImageView::~ImageView() = default;

gfx::Image ImageView::displayedImage() const {
    if (animating_ && !frames_.empty()) return frames_[std::min(frameIndex_, frames_.size() - 1)];
    if (highlighted_ && !highlightedImage_.isNull()) return highlightedImage_;
    return image_;
}

void ImageView::refresh() { setLayerContents(displayedImage()); }

void ImageView::setImage(const gfx::Image& image) {
    if (image.sameData(image_) && image.scale() == image_.scale() && image.orientation() == image_.orientation()) {
        return;
    }
    leaveBudget();
    image_ = image;
    refresh();
}

void ImageView::leaveBudget() {
    budget_.clear();
    restore_ = nullptr;
    released_ = false;
}

void ImageView::keepPicturesInBudget(std::function<void(ImageView&)> restore) {
    int64_t bytes = image_.pixelBytes();
    // A frame that shares its data with image_ adds nothing, as those pixels are already counted;
    // the highlighted image is neither counted nor released.
    for (const gfx::Image& f : frames_)
        if (!f.sameData(image_)) bytes += f.pixelBytes();
    if (bytes == 0 || !restore) {
        leaveBudget();
        return;
    }
    restore_ = std::move(restore);
    released_ = false;
    budget_.keep(bytes, window() != nullptr, weak_from_this(), [this] { releasePictures(); });
}

void ImageView::releasePictures() {
    if (!restore_) return;
    if (window()) {
        // Let go from another thread while the view came on screen: it stays.
        auto restore = std::move(restore_);
        keepPicturesInBudget(std::move(restore));
        return;
    }
    // Measured before the pictures go, since sizeThatFits() would find nothing afterwards. The
    // members are cleared directly because setImage() would run leaveBudget() and drop the
    // restore_ that didMoveToWindow() needs.
    releasedSize_ = sizeThatFits(Size());
    released_ = true;
    animating_ = false;
    timer_.cancel();
    frameIndex_ = 0;
    frames_.clear();
    image_ = gfx::Image();
    refresh();
}

void ImageView::didMoveToWindow() {
    if (!window()) {
        budget_.setOnScreen(false);
        return;
    }
    if (!released_) {
        budget_.setOnScreen(true);
        return;
    }
    released_ = false;
    // Moved to a local first: the function may call setImage() or keepPicturesInBudget(), which
    // overwrite restore_ while it is still running.
    auto restore = std::move(restore_);
    restore_ = nullptr;
    if (restore) restore(*this);
}

void ImageView::setHighlightedImage(const gfx::Image& image) {
    highlightedImage_ = image;
    if (highlighted_) refresh();
}

void ImageView::setHighlighted(bool highlighted) {
    if (highlighted == highlighted_) return;
    highlighted_ = highlighted;
    refresh();
}

void ImageView::setAnimationImages(std::vector<gfx::Image> frames) {
    leaveBudget();
    bool was = animating_;
    if (was) stopAnimating();
    frames_ = std::move(frames);
    if (was && !frames_.empty()) startAnimating();
}

void ImageView::setAnimationDuration(double seconds) { duration_ = std::max(0.0, seconds); }

void ImageView::setAnimationRepeatCount(int count) { repeatCount_ = std::max(0, count); }

void ImageView::startAnimating() {
    if (frames_.empty()) return;
    if (animating_) return;
    animating_ = true;
    frameIndex_ = 0;
    runsDone_ = 0;
    double total = duration_ > 0 ? duration_ : double(frames_.size()) / 30.0;
    // Ten frames without a duration take 1/30 s each; ten frames in 0.01 s would take 0.001 s
    // each, raised to 0.005. The interval is fixed here, so a later setAnimationDuration() waits
    // for the next start.
    double interval = std::max(0.005, total / double(frames_.size()));
    refresh();
    timer_ = core::MainQueue::shared().every(interval, [this] { step(); }, weak_from_this());
}

void ImageView::step() {
    if (!animating_) return;
    ++frameIndex_;
    if (frameIndex_ >= frames_.size()) {
        // With 3 frames and a repeat count of 2, the third tick ends the first run and wraps to
        // frame 0; the sixth ends the second and stops.
        ++runsDone_;
        if (repeatCount_ > 0 && runsDone_ >= repeatCount_) {
            stopAnimating();
            return;
        }
        frameIndex_ = 0;
    }
    refresh();
}

void ImageView::stopAnimating() {
    if (!animating_) return;
    animating_ = false;
    timer_.cancel();
    frameIndex_ = 0;
    refresh();
}

Size ImageView::sizeThatFits(Size) const {
    if (released_) return releasedSize_;
    if (!image_.isNull()) return image_.size();
    if (!frames_.empty()) return frames_.front().size();
    return Size(0, 0);
}

std::string ImageView::describe() const {
    std::string out = View::describe();
    if (!image_.name().empty()) out += " image=" + describeQuoted(image_.name());
    if (isHighlighted()) out += " highlighted";
    return out;
}

}  // namespace ui
