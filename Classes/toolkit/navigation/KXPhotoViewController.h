// The full-screen photo browser over a photo source: one photo per page of
// the picture scroller, a title giving the position and the count, a bottom
// toolbar with previous and next buttons, bars that hide on a tap, a
// slideshow, and a button that saves the shown photo to the user's pictures
// folder.
//
// The photo source is the screen's model: its load notices keep the pages in
// step, and while no centre photo is set the screen asks it to load more.
// Neighbouring pages show only what is at hand (a cached picture, or the
// thumbnail from the network); the centre page loads its full picture once
// paging settles (0.25 seconds after deceleration ends, 0.5 seconds after a
// page change).
#pragma once

#include <memory>
#include <string>

#include "core/MainQueue.h"
#include "graphics/Image.h"
#include "toolkit/navigation/KXModelViewController.h"
#include "toolkit/navigation/KXPhotoView.h"
#include "toolkit/navigation/KXScrollView.h"
#include "toolkit/navigation/KXThumbsViewController.h"
#include "ui/BarButtonItem.h"
#include "ui/Toolbar.h"

class KXPhotoViewController : public KXModelViewController,
                              public KXScrollViewDataSource,
                              public KXScrollViewDelegate,
                              public KXImageViewDelegate,
                              public KXThumbsViewControllerDelegate {
public:
    static constexpr int kActivityTag = 96;

    explicit KXPhotoViewController(std::shared_ptr<KXPhotoSource> source = nullptr);
    ~KXPhotoViewController() override;
    // A viewer on the photo (and the photo's source).
    static std::shared_ptr<KXPhotoViewController> withPhoto(std::shared_ptr<KXPhoto> photo);

    const std::shared_ptr<KXPhotoSource>& photoSource() const { return photoSource_; }
    void setPhotoSource(std::shared_ptr<KXPhotoSource> source);
    const std::shared_ptr<KXPhoto>& centerPhoto() const { return centerPhoto_; }
    void setCenterPhoto(std::shared_ptr<KXPhoto> photo);
    int centerPhotoIndex() const { return centerPhotoIndex_; }
    // Moves to the index and shows it at once (the full picture loads without delay).
    void showPhotoAtIndex(int index);
    // Moves the centre to the index; the pages follow at the next update.
    void moveToPhotoAtIndex(int index, bool withDelay);
    // Hook: the centre photo changed (empty here).
    virtual void didMoveToPhoto(const std::shared_ptr<KXPhoto>& photo, const std::shared_ptr<KXPhoto>& from) {}

    const std::shared_ptr<KXStyle>& captionStyle() const { return captionStyle_; }
    void setCaptionStyle(std::shared_ptr<KXStyle> style) { captionStyle_ = std::move(style); }
    const gfx::Image& defaultImage() const { return defaultImage_; }
    void setDefaultImage(const gfx::Image& image) { defaultImage_ = image; }

    const std::shared_ptr<KXScrollView>& scrollView() const { return scrollView_; }
    const std::shared_ptr<ui::Toolbar>& toolbar() const { return toolbar_; }
    const ui::BarButtonItemPtr& previousButton() const { return previousButton_; }
    const ui::BarButtonItemPtr& nextButton() const { return nextButton_; }
    std::shared_ptr<KXPhotoView> centerPhotoView() const;
    // The status shown when there is no page to show it on (empty: none).
    std::string statusText() const;
    const std::shared_ptr<KXPhotoView>& photoStatusView() const { return photoStatusView_; }
    bool isLoadTimerRunning() const { return loadTimer_.isActive(); }

    void nextAction();
    void previousAction();
    void playAction();
    void pauseAction();
    bool isPlaying() const { return slideshowTimer_.isActive(); }
    // Writes the centre photo into the user's pictures folder. Done, the
    // button reads "Saved" and stays disabled; a failure is reported and the
    // button stays, so that the user can try again.
    void savePhoto();
    // With text, a busy label covers the pages and paging stops; empty removes it.
    void showActivity(const std::string& text);

    bool isShowingChrome() const;
    void showBars(bool show, bool animated);

    // ---- thumbnails ----
    // Opens the thumbnail grid of the source (made on first use).
    void showThumbnails();
    // Hook: makes the grid (a KXThumbsViewController on the source here).
    virtual std::shared_ptr<KXThumbsViewController> createThumbsViewController();
    // The grid chose a photo: it becomes the centre and the grid goes.
    void thumbsViewControllerDidSelectPhoto(KXThumbsViewController& controller,
                                            const std::shared_ptr<KXPhoto>& photo) override;
    // The viewer moves itself: the grid opens nothing.
    std::optional<bool> thumbsViewControllerShouldNavigateToPhoto(KXThumbsViewController&,
                                                                  const std::shared_ptr<KXPhoto>&) override {
        return false;
    }

    // ---- KXModelViewController ----
    bool shouldLoad() override { return false; }
    bool shouldLoadMore() override { return !centerPhoto_; }
    bool canShowModel() override;
    void didRefreshModel() override;
    void didLoadModel(bool firstTime) override;
    void showLoading(bool show) override;
    void showEmpty(bool show) override;
    void showError(bool show) override;
    void modelDidFinishLoad(KXModel& model) override;
    void modelDidFailLoadWithError(KXModel& model, const core::Error& error) override;
    void modelDidCancelLoad(KXModel& model) override;
    void modelDidDeleteObjectAtIndexPath(KXModel& model, const KXObject& object,
                                         const ui::IndexPath& indexPath) override;

    void loadView() override;
    void viewWillDisappear(bool animated) override;

    // ---- scroller ----
    int numberOfPagesInScrollView(KXScrollView&) override;
    ui::ViewPtr scrollViewPageAtIndex(KXScrollView& scrollView, int index) override;
    std::optional<ui::Size> scrollViewSizeOfPageAtIndex(KXScrollView&, int index) override;
    void scrollViewDidMoveToPageAtIndex(KXScrollView&, int index) override;
    void scrollViewWillBeginDragging(KXScrollView&) override;
    void scrollViewDidEndDecelerating(KXScrollView&) override;
    std::optional<bool> scrollViewShouldZoom(KXScrollView&) override;
    void scrollViewDidBeginZooming(KXScrollView&) override;
    void scrollViewDidEndZooming(KXScrollView&) override;
    void scrollViewTapped(KXScrollView&, const ui::Touch&) override;

    // ---- KXImageViewDelegate ----
    void imageViewDidLoadImage(KXImageView& view, const gfx::Image& image) override;

private:
    void moveToNextValidPhoto();
    void showPhotoInView(const std::shared_ptr<KXPhoto>& photo, KXPhotoView& page);
    void updatePhotoView();
    void loadImages();
    void startLoadTimer(double seconds);
    void updateVisiblePhotoViews();
    void resetVisiblePhotoViews();
    void showCaptions(bool show);
    void updateChrome();
    void showProgress(double progress);
    void showStatus(const std::string& text);
    // The view that shows status while there is no page, made on first use.
    KXPhotoView& statusView();
    // Whether the status view may show something now.
    bool statusViewWanted(bool asks) const;

    std::shared_ptr<KXPhotoSource> photoSource_;
    std::shared_ptr<KXPhoto> centerPhoto_;
    int centerPhotoIndex_ = 0;
    std::shared_ptr<ui::View> innerView_;
    std::shared_ptr<KXScrollView> scrollView_;
    std::shared_ptr<KXPhotoView> photoStatusView_;
    std::shared_ptr<ui::Toolbar> toolbar_;
    ui::BarButtonItemPtr nextButton_;
    ui::BarButtonItemPtr previousButton_;
    ui::BarButtonItemPtr playButton_;
    std::shared_ptr<KXStyle> captionStyle_;
    gfx::Image defaultImage_;
    std::string statusText_;
    std::shared_ptr<KXThumbsViewController> thumbsController_;
    core::ScopedTimer slideshowTimer_;
    core::ScopedTimer loadTimer_;
    bool delayLoad_ = false;
};
