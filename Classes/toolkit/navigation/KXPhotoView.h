// One page of the picture scroller: an image view that shows a picture
// fitted inside the page (centred at its own size when it is smaller), a
// spinner while it loads, a status line for an empty set or a load error,
// and an optional caption.
//
// The page shows either a picture handed to it directly (setPhotoImage) or a
// photo that names addresses for several sizes of one picture: previews come
// from what the URL cache holds (or the thumbnail from the network), the full
// picture through the toolkit's request queue. A page that goes away cancels
// its loads.
//
// Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "graphics/Image.h"
#include "toolkit/navigation/KXModel.h"
#include "toolkit/style/KXImageView.h"

class KXLabel;
class KXPhotoSource;
class KXStyle;
namespace ui {
class ActivityIndicatorView;
}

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
    // An address naming the photo itself, for the navigator (empty: none).
    virtual std::string URLValue() const { return {}; }

    // The source the photo belongs to (held weakly) and its place there.
    std::shared_ptr<KXPhotoSource> photoSource() const { return photoSource_.lock(); }
    void setPhotoSource(std::weak_ptr<KXPhotoSource> source) { photoSource_ = std::move(source); }
    int index() const { return index_; }
    void setIndex(int index) { index_ = index; }

private:
    std::weak_ptr<KXPhotoSource> photoSource_;
    int index_ = 0;
};

// A model that gives photos by position.
class KXPhotoSource : public KXModel {
public:
    ~KXPhotoSource() override;
    virtual std::string title() const = 0;
    virtual int numberOfPhotos() const = 0;
    // Null for a hole.
    virtual std::shared_ptr<KXPhoto> photoAtIndex(int index) const = 0;
    // An address the source keeps under a name (empty: none).
    virtual std::string URLValueWithName(const std::string& name) const { return {}; }
};

class KXPhotoView : public KXImageView {
public:
    explicit KXPhotoView(const ui::Rect& frame = {});
    ~KXPhotoView() override;

    // ---- a photo ----
    const std::shared_ptr<KXPhoto>& photo() const { return photo_; }
    // Another photo (or none) resets the page to its default image and the
    // photo's caption; a spinner shows while there is no photo or its source loads.
    void setPhoto(std::shared_ptr<KXPhoto> photo);
    // The version whose address is set (0: none yet).
    int photoVersion() const { return photoVersion_; }
    // The full picture when the cache holds it, else the smaller one, else the
    // thumbnail, from the network only with `fromNetwork`; whether one was taken.
    bool loadPreview(bool fromNetwork);
    bool loadVersion(int version, bool fromNetwork);
    // The full picture, fetched when not cached.
    void loadImage();

    // ---- a picture handed over ----
    // A null image shows the default one.
    void setPhotoImage(const gfx::Image& image);
    // Whether the page shows a picture of its own (not the default one).
    bool hasRealImage() const { return isLoaded(); }

    // ---- status, spinner, caption ----
    // 0 or more shows the spinner, negative hides it.
    void showProgress(double progress);
    // Empty hides the status line.
    void showStatus(const std::string& text);
    void showCaption(const std::string& caption);
    bool isShowingProgress() const;
    // The status line's text ("" when hidden).
    std::string statusText() const;
    const std::shared_ptr<KXLabel>& statusLabel() const { return statusLabel_; }
    const std::shared_ptr<KXLabel>& captionLabel() const { return captionLabel_; }
    const std::shared_ptr<ui::ActivityIndicatorView>& statusSpinner() const { return statusSpinner_; }
    const std::shared_ptr<KXStyle>& captionStyle() const { return captionStyle_; }
    void setCaptionStyle(std::shared_ptr<KXStyle> style) { captionStyle_ = std::move(style); }

    bool hidesExtras() const { return hidesExtras_; }
    // Hidden at once; shown again over 0.2 seconds.
    void setHidesExtras(bool hides);
    bool hidesCaption() const { return hidesCaption_; }
    void setHidesCaption(bool hides);

    // ---- KXImageView ----
    // The default image does not replace a preview while the full picture is
    // on its way. The default image is centred; a picture larger than the
    // frame is scaled to fit keeping its proportions, a smaller one centred.
    void setImage(const gfx::Image& image) override;
    // Photos are zoomed: decoded at their own size (under the caps).
    gfx::PixelSize decodeTarget() const override { return {}; }
    void imageViewDidStartLoad() override;
    void imageViewDidLoadImage(const gfx::Image& image) override;
    void imageViewDidFailLoadWithError(const core::Error* error) override;

    void layoutSubviews() override;
    std::string describe() const override;

private:
    bool sourceIsLoading() const;
    void placeLabel(KXLabel& label, double sw, double sh, double bar);

    std::shared_ptr<KXPhoto> photo_;
    std::shared_ptr<ui::ActivityIndicatorView> statusSpinner_;
    std::shared_ptr<KXLabel> statusLabel_;
    std::shared_ptr<KXLabel> captionLabel_;
    std::shared_ptr<KXStyle> captionStyle_;
    int photoVersion_ = KXPhotoVersionNone;
    bool hidesExtras_ = false;
    bool hidesCaption_ = false;
};
