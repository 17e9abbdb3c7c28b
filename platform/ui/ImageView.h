// An image view: shows an image (or its highlighted image while
// highlighted) placed by the view's content mode, without a drawing pass of
// its own (the image becomes the view's layer contents). It can also play a
// list of frames: each frame shows for duration / frames seconds, the list
// repeating `repeatCount` times (0: for ever); the image shows again after
// the last run.
//
// Like the platform's, an image view takes no touches unless enabled.
#pragma once

#include <functional>
#include <vector>

#include "core/MainQueue.h"
#include "graphics/Image.h"
#include "ui/PictureBudget.h"
#include "ui/View.h"

namespace ui {

class ImageView : public View {
public:
    explicit ImageView(const Rect& frame = {});
    // A view the size of the image, at the origin.
    explicit ImageView(const gfx::Image& image);
    ~ImageView() override;

    const gfx::Image& image() const { return image_; }
    void setImage(const gfx::Image& image);
    const gfx::Image& highlightedImage() const { return highlightedImage_; }
    void setHighlightedImage(const gfx::Image& image);
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool highlighted);

    // ---- frame animation ----
    const std::vector<gfx::Image>& animationImages() const { return frames_; }
    void setAnimationImages(std::vector<gfx::Image> frames);
    // Seconds for one run through the frames; 0 means 1/30 s per frame.
    double animationDuration() const { return duration_; }
    void setAnimationDuration(double seconds);
    // Runs before it stops; 0 repeats for ever.
    int animationRepeatCount() const { return repeatCount_; }
    void setAnimationRepeatCount(int count);
    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return animating_; }
    // The frame shown now while animating (-1 when not animating).
    int currentFrameIndex() const { return animating_ ? int(frameIndex_) : -1; }

    // The image shown now (a frame while animating).
    gfx::Image displayedImage() const;

    // ---- the budget of decoded pictures (ui/PictureBudget.h) ----
    // Puts what the view shows now (its image and animation frames) into the
    // budget. Out of a window the budget may take them back when it needs the
    // room: the view then shows nothing but keeps its size, and `restore` runs
    // when the view enters a window again, to put them back (decoded anew from
    // a file cache; it may keep them in the budget again). A later setImage or
    // setAnimationImages takes the view's pictures out of the budget.
    void keepPicturesInBudget(std::function<void(ImageView&)> restore);
    // The budget took the pictures back and they wait to be restored.
    bool picturesReleased() const { return released_; }

    // ---- View ----
    // The size of the image (of the first frame without one); zero without any.
    Size sizeThatFits(Size size) const override;
    void didMoveToWindow() override;
    std::string describe() const override;
    uint64_t accessibilityTraits() const override { return View::accessibilityTraits() | TraitImage; }

private:
    void refresh();
    void step();
    void leaveBudget();
    void releasePictures();

    gfx::Image image_;
    gfx::Image highlightedImage_;
    bool highlighted_ = false;
    std::vector<gfx::Image> frames_;
    double duration_ = 0;
    int repeatCount_ = 0;
    bool animating_ = false;
    size_t frameIndex_ = 0;
    int runsDone_ = 0;
    core::ScopedTimer timer_;
    PictureBudgetShare budget_;
    std::function<void(ImageView&)> restore_;
    bool released_ = false;
    Size releasedSize_;
};

}  // namespace ui
