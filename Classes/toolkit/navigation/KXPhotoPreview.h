// The screen that shows a picture just picked from the photo library, full
// screen and zoomable, and lets the user choose where it goes: attached and
// uploaded to the forum, or to the hosted image service. It uploads nothing:
// it hands the picture to the composer through the settings store (and, on
// tablets, a notification), then leaves.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/Error.h"
#include "graphics/Image.h"
#include "toolkit/navigation/KXModelViewController.h"
#include "toolkit/navigation/KXPhotoView.h"
#include "toolkit/navigation/KXScrollView.h"
#include "ui/BarButtonItem.h"
#include "ui/Toolbar.h"
#include "ui/ViewController.h"

// The settings switch of the tablet layout (the connector reads the same one).
inline constexpr const char* kKXIsOniPadKey = "IsOniPad";
// Per forum (the forum's base address in place of %@).
inline constexpr const char* kKXEnableHostedAttachmentKey = "VTRS_enableZBAttachment:%@";
inline constexpr const char* kKXMaxAttachmentsKey = "VTRS_maxAttachments:%@";
// The hosted picture service's address: no built-in value; without one the
// hosted road is not offered, whatever the forum allows.
inline constexpr const char* kKXHostedImageServiceKey = "VTRL_hostedImageServiceURL";
// The hosted service's base address as the hosted road posts to it: the
// setting without its trailing slashes, when it is an https address with a
// host part and no blanks or control characters; nothing otherwise (the
// road is then not offered, and an upload is refused).
std::optional<std::string> kxHostedServiceBase(std::string_view serviceURL);
inline constexpr const char* kKXMaxJPGFileSizeKey = "VTRS_maxJPGFileSize:%@";
// What the composer reads back.
inline constexpr const char* kKXAttachedImageKey = "VTRS_attachedImage";
inline constexpr const char* kKXHasAttachedImageKey = "VTRS_hasAttachedImage";
inline constexpr const char* kKXUploadToHostedKey = "VTRS_uploadToZubrik";
// Posted on tablets once the picture is stored.
inline constexpr const char* kKXImageChosenNotification = "imageChoosenNotification";

class KXPhotoPreviewController : public KXModelViewController,
                                 public KXScrollViewDataSource,
                                 public KXScrollViewDelegate {
public:
    KXPhotoPreviewController();
    explicit KXPhotoPreviewController(const gfx::Image& image);
    ~KXPhotoPreviewController() override;

    const gfx::Image& previewImage() const { return previewImage_; }
    void setPreviewImage(const gfx::Image& image) { previewImage_ = image; }
    // Both are read when the view loads.
    const std::string& forumURL() const { return forumURL_; }
    void setForumURL(std::string url) { forumURL_ = std::move(url); }
    bool canUpload() const { return canUpload_; }
    void setCanUpload(bool on) { canUpload_ = on; }

    // What loadView offered.
    bool offersForumUpload() const { return offersForum_; }
    bool offersHostedUpload() const { return offersHosted_; }
    const std::shared_ptr<ui::Toolbar>& toolbar() const { return toolbar_; }
    const std::shared_ptr<KXScrollView>& scrollView() const { return scrollView_; }
    std::shared_ptr<KXPhotoView> centerPhotoView() const;

    // Store the picture for the composer (forum attachment or hosted
    // service) and leave. A picture that cannot be stored is reported and
    // the screen stays.
    void uploadToForum();
    void uploadToHosted();

    bool isShowingChrome() const;
    void showBars(bool show, bool animated);

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    bool shouldAutorotateToInterfaceOrientation(int orientation) override;
    void willAnimateRotationToInterfaceOrientation(int orientation, double duration) override;

    // ---- scroller ----
    int numberOfPagesInScrollView(KXScrollView&) override { return 1; }
    ui::ViewPtr scrollViewPageAtIndex(KXScrollView& scrollView, int index) override;
    std::optional<ui::Size> scrollViewSizeOfPageAtIndex(KXScrollView&, int) override { return ui::Size(); }
    void scrollViewDidMoveToPageAtIndex(KXScrollView&, int) override {}
    void scrollViewWillBeginDragging(KXScrollView&) override { showBars(false, true); }
    void scrollViewWillRotate(KXScrollView&, int) override;
    void scrollViewDidRotate(KXScrollView&) override;
    void scrollViewDidBeginZooming(KXScrollView&) override;
    void scrollViewDidEndZooming(KXScrollView&) override;
    std::optional<bool> scrollViewShouldZoom(KXScrollView&) override { return true; }
    void scrollViewTapped(KXScrollView&, const ui::Touch&) override;

private:
    core::Status storePicture(bool hosted);
    void upload(bool hosted);
    void updatePhotoView();
    void updateToolbarWithOrientation(int orientation);
    void setExtrasHidden(bool hidden);

    std::shared_ptr<ui::View> innerView_;
    std::shared_ptr<KXScrollView> scrollView_;
    std::shared_ptr<ui::Toolbar> toolbar_;
    gfx::Image previewImage_;
    std::string forumURL_;
    bool canUpload_ = false;
    bool isOniPad_ = false;
    bool offersForum_ = false;
    bool offersHosted_ = false;
};
