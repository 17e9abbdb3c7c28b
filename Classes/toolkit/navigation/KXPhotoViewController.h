// The full-screen photo browser over a photo source: one photo per page of
// the picture scroller, a title giving the position and the count, a bottom
// toolbar with previous and next buttons, bars that hide on a tap, a
// slideshow, and a button that saves the shown photo to the user's pictures
// folder.
//
// Pages show the pictures the toolkit's URL cache holds for a photo: the full
// picture (version 1), else the smaller one (3), else the thumbnail (4).
#pragma once

#include <memory>
#include <string>

#include "core/MainQueue.h"
#include "graphics/Image.h"
#include "toolkit/navigation/KXPhotoView.h"
#include "toolkit/navigation/KXScrollView.h"
#include "ui/BarButtonItem.h"
#include "ui/Label.h"
#include "ui/Toolbar.h"
#include "ui/ViewController.h"

class KXPhotoSource;

// Versions of a photo's picture.
enum KXPhotoVersion { KXPhotoVersionNone = 0, KXPhotoVersionLarge = 1, KXPhotoVersionSmall = 3,
                      KXPhotoVersionThumbnail = 4 };

class KXPhoto {
public:
    virtual ~KXPhoto();
    // The address of a version of the picture, empty for none.
    virtual std::string URLForVersion(int version) const = 0;
    // The natural size; a zero width means not yet known.
    virtual ui::Size size() const = 0;
    virtual void setSize(ui::Size size) = 0;
    virtual std::string caption() const { return {}; }
};

class KXPhotoSource {
public:
    virtual ~KXPhotoSource();
    virtual std::string title() const = 0;
    virtual int numberOfPhotos() const = 0;
    // Null for a hole.
    virtual std::shared_ptr<KXPhoto> photoAtIndex(int index) const = 0;
};

class KXPhotoViewController : public ui::ViewController,
                              public KXScrollViewDataSource,
                              public KXScrollViewDelegate {
public:
    explicit KXPhotoViewController(std::shared_ptr<KXPhotoSource> source = nullptr);
    ~KXPhotoViewController() override;

    const std::shared_ptr<KXPhotoSource>& photoSource() const { return photoSource_; }
    void setPhotoSource(std::shared_ptr<KXPhotoSource> source);
    int centerPhotoIndex() const { return centerPhotoIndex_; }
    void moveToPhotoAtIndex(int index);

    const std::shared_ptr<KXScrollView>& scrollView() const { return scrollView_; }
    const std::shared_ptr<ui::Toolbar>& toolbar() const { return toolbar_; }
    const ui::BarButtonItemPtr& previousButton() const { return previousButton_; }
    const ui::BarButtonItemPtr& nextButton() const { return nextButton_; }
    std::shared_ptr<KXPhotoView> centerPhotoView() const;
    // The text shown when there is nothing to page through (empty: none).
    std::string statusText() const { return statusLabel_ ? statusLabel_->text() : std::string(); }

    void nextAction();
    void previousAction();
    void playAction();
    void pauseAction();
    bool isPlaying() const { return slideshowTimer_.isActive(); }
    // Writes the centre photo into the user's pictures folder. Done, the
    // button reads "Saved" and stays disabled; a failure is reported and the
    // button stays, so that the user can try again.
    void savePhoto();

    bool isShowingChrome() const;
    void showBars(bool show, bool animated);

    void loadView() override;
    void viewWillDisappear(bool animated) override;

    // ---- scroller ----
    int numberOfPagesInScrollView(KXScrollView&) override;
    ui::ViewPtr scrollViewPageAtIndex(KXScrollView& scrollView, int index) override;
    std::optional<ui::Size> scrollViewSizeOfPageAtIndex(KXScrollView&, int index) override;
    void scrollViewDidMoveToPageAtIndex(KXScrollView&, int index) override;
    void scrollViewWillBeginDragging(KXScrollView&) override;
    std::optional<bool> scrollViewShouldZoom(KXScrollView&) override;
    void scrollViewDidBeginZooming(KXScrollView&) override;
    void scrollViewDidEndZooming(KXScrollView&) override;
    void scrollViewTapped(KXScrollView&, const ui::Touch&) override;

private:
    void showPhotoInView(int index, KXPhotoView& page);
    void updatePhotoView();
    void updateChrome();
    void showStatus(const std::string& text);

    std::shared_ptr<KXPhotoSource> photoSource_;
    int centerPhotoIndex_ = 0;
    std::shared_ptr<ui::View> innerView_;
    std::shared_ptr<KXScrollView> scrollView_;
    std::shared_ptr<ui::Toolbar> toolbar_;
    std::shared_ptr<ui::Label> statusLabel_;
    ui::BarButtonItemPtr previousButton_;
    ui::BarButtonItemPtr nextButton_;
    ui::BarButtonItemPtr playButton_;
    gfx::Image defaultImage_;
    core::ScopedTimer slideshowTimer_;
};
