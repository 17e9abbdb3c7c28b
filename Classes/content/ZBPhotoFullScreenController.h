// ZBPhotoFullScreenController: the images of a post (or of a thread page)
// full screen, one page at a time on the paged picture scroller, with a strip
// of thumbnails to jump between them, a caption, "Done" and "Save".
//
// Pictures come from the screen's own gallery image source (the post image
// loader): a cached picture at once, otherwise later through the
// notifications below, which the screen accepts only from its own source.
// "Save" writes the original picture of the centre page into the user's
// pictures folder under a name of the program's own.
//
// Main thread only; the notifications may be posted on any thread.
#pragma once

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/Error.h"
#include "core/Notifications.h"
#include "core/Value.h"
#include "graphics/Image.h"
#include "toolkit/navigation/KXPhotoView.h"
#include "toolkit/navigation/KXScrollView.h"
#include "ui/BarButtonItem.h"
#include "ui/Label.h"
#include "ui/Toolbar.h"
#include "ui/ViewController.h"

// What the gallery asks of its loader. A picture that is not cached yet is
// answered null and arrives later as a notification posted with
// notificationSender() as its sender, userInfo {"index": n} and the picture
// as its payload (a gfx::Image).
class ZBGalleryImageSource {
public:
    static constexpr const char* kFullSizeImageSucceed = "LOAD_FULL_SIZE_IMAGE_SUCCEED";
    static constexpr const char* kThumbnailImageSucceed = "LOAD_THUMBNAIL_IMAGE_SUCCEED";

    virtual ~ZBGalleryImageSource();
    virtual gfx::Image getFullSizeImageFromURLIndexPostInfo(const std::string& url, int index,
                                                            const core::Value& postInfo) = 0;
    virtual gfx::Image getGalleryThumbnailImageFromURLIndexPostInfo(const std::string& url, int index,
                                                                    const core::Value& postInfo) = 0;
    // The original picture from the file cache; null when missing. Never
    // downloads.
    virtual gfx::Image getOriginalSizeImageFromCache(const std::string& url) = 0;
    virtual void ThreadCancel() = 0;
    // The sender of the loader's notifications (this source by default; an
    // adapter answers the loader it forwards to).
    virtual const void* notificationSender() const { return this; }
};

// The strip of thumbnails under the pictures: one slot per picture, shrunk
// so that all fit the width; a tap (or a drag) selects the slot under the
// finger.
class ZBPhotoThumbnailScrubber : public ui::View {
public:
    static constexpr double kSlot = 40;
    static constexpr double kHeight = 44;

    explicit ZBPhotoThumbnailScrubber(const ui::Rect& frame = {});

    std::function<int()> numberOfThumbnails;
    std::function<gfx::Image(int index)> thumbnailAtIndex;
    // The user picked another slot.
    std::function<void(int index)> didSelect;

    void reloadData();
    int selectedIndex() const { return selected_; }
    void setSelectedIndex(int index);
    void setThumbnailAtIndex(const gfx::Image& image, int index);
    const gfx::Image& thumbnail(int index) const;
    int count() const { return int(images_.size()); }
    // The frame of a slot (view coordinates).
    ui::Rect frameOfSlot(int index) const;

    void drawRect(gfx::Context& ctx, const ui::Rect& dirty) override;
    void touchesBegan(const ui::TouchList& touches, const ui::Event& event) override;
    void touchesMoved(const ui::TouchList& touches, const ui::Event& event) override;
    std::string describe() const override;

private:
    void pickAt(ui::Point point);
    std::vector<gfx::Image> images_;
    int selected_ = -1;
};

class ZBPhotoFullScreenController : public ui::ViewController,
                                    public KXScrollViewDataSource,
                                    public KXScrollViewDelegate {
public:
    using PictureWriter = std::function<core::Result<std::string>(const gfx::Image&)>;

    // `info`: selected_index, description, postInfo (optional),
    // full_size_url and thumbnail_url (arrays of addresses).
    static std::shared_ptr<ZBPhotoFullScreenController> initWithInfoDict(const core::Value& info,
                                                                        std::shared_ptr<ZBGalleryImageSource> loader);
    ~ZBPhotoFullScreenController() override;

    int selectedIndex() const { return selectedIndex_; }
    const std::string& description() const { return description_; }
    const core::Value& postInfo() const { return postInfo_; }
    const std::vector<std::string>& fullSizeImageURLArray() const { return fullSizeURLs_; }
    const std::vector<std::string>& thumbnailURLArray() const { return thumbnailURLs_; }
    bool fullSizeLoaded(int index) const { return fullSizeLoaded_.count(index) > 0; }
    const std::shared_ptr<ZBGalleryImageSource>& imageLoader() const { return loader_; }

    const ui::BarButtonItemPtr& doneButton() const { return doneButton_; }
    const ui::BarButtonItemPtr& saveButton() const { return saveButton_; }
    const std::shared_ptr<KXScrollView>& albumView() const { return albumView_; }
    const std::shared_ptr<ZBPhotoThumbnailScrubber>& scrubber() const { return scrubber_; }
    const std::shared_ptr<ui::Label>& captionLabel() const { return captionLabel_; }
    const std::shared_ptr<ui::Toolbar>& toolbar() const { return toolbar_; }
    int centerIndex() const { return albumView_ ? albumView_->centerPageIndex() : selectedIndex_; }

    // Where "Save" writes (the pictures folder by default).
    void setPictureWriter(PictureWriter writer) { writer_ = std::move(writer); }

    void dismissModalVC();
    void saveImage();
    void enableRightBarButtonOnMainThread(bool enabled);

    // The album's and the scrubber's questions.
    gfx::Image photoAtIndex(int index);
    gfx::Image thumbnailAtIndex(int index);

    void loadView() override;
    void viewWillAppear(bool animated) override;

    int numberOfPagesInScrollView(KXScrollView&) override;
    ui::ViewPtr scrollViewPageAtIndex(KXScrollView& scrollView, int index) override;
    void scrollViewDidMoveToPageAtIndex(KXScrollView&, int index) override;

private:
    ZBPhotoFullScreenController(const core::Value& info, std::shared_ptr<ZBGalleryImageSource> loader);
    void observeLoader();
    void loadFullSizeImageSucceedOnMainThread(const gfx::Image& image, int64_t index);
    void loadThumbnailImageSucceedOnMainThread(const gfx::Image& image, int64_t index);

    int selectedIndex_ = 0;
    std::string description_;
    core::Value postInfo_;
    std::vector<std::string> fullSizeURLs_;
    std::vector<std::string> thumbnailURLs_;
    std::set<int> fullSizeLoaded_;
    std::shared_ptr<ZBGalleryImageSource> loader_;
    PictureWriter writer_;

    ui::BarButtonItemPtr doneButton_;
    ui::BarButtonItemPtr saveButton_;
    std::shared_ptr<KXScrollView> albumView_;
    std::shared_ptr<ZBPhotoThumbnailScrubber> scrubber_;
    std::shared_ptr<ui::Label> captionLabel_;
    std::shared_ptr<ui::Toolbar> toolbar_;
    core::Observation fullSizeObservation_;
    core::Observation thumbnailObservation_;
};
