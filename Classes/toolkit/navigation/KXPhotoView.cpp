/*
 * Shows one photo with a spinner, a status line and a caption, and picks which version of it to
 * load. setPhoto clears the old address, loadPreview or loadImage sets a new one, and the image
 * view's loading hooks then drive showProgress and showStatus. Spinner and status line replace
 * each other, and a status text also displaces the caption. These views are made on first need;
 * their hidden state says whether there is something to show, while their alpha follows
 * hidesExtras_ and hidesCaption_, so the two never overwrite each other.
 */
#include "toolkit/navigation/KXPhotoView.h"

#include <cmath>

#include "toolkit/loading/KXURLCache.h"
#include "toolkit/style/KXGlobal.h"
#include "toolkit/style/KXLabel.h"
#include "toolkit/style/KXStyleSheet.h"
#include "ui/ActivityIndicatorView.h"

KXPhoto::~KXPhoto() = default;
KXPhotoSource::~KXPhotoSource() = default;

namespace kxphotoview {

constexpr double kExtrasFadeSeconds = 0.2;

KXStylePtr globalStyle(const char* name) { return KXStyleSheet::globalStyleSheet()->styleWithSelector(name); }

}  // namespace kxphotoview

// Labels are placed against the superview's area and can lie outside a page smaller than that;
// clipping would cut them off.
KXPhotoView::KXPhotoView(const ui::Rect& frame) : KXImageView(frame) { setClipsToBounds(false); }

KXPhotoView::~KXPhotoView() = default;

bool KXPhotoView::sourceIsLoading() const {
    auto source = photo_ ? photo_->photoSource() : nullptr;
    return source && source->isLoading();
}

// ------------------------------------------------------------------ photo

void KXPhotoView::setPhoto(std::shared_ptr<KXPhoto> photo) {
    // Setting the same photo again keeps its address and version and only refreshes the spinner or
    // status. A null photo always resets, and below it shows the spinner just as a loading source
    // does.
    if (!photo || photo != photo_) {
        photo_ = std::move(photo);
        photoVersion_ = KXPhotoVersionNone;
        setURL({});
        showCaption(photo_ ? photo_->caption() : std::string());
    }
    if (!photo_ || sourceIsLoading()) {
        showProgress(0);
    } else {
        showStatus({});
    }
}

bool KXPhotoView::loadVersion(int version, bool fromNetwork) {
    if (!photo_) return false;
    const std::string url = photo_->URLForVersion(version);
    if (url.empty()) return false;
    // Without network permission, only an image the cache hands back at once will do. Each false
    // return comes before any change, so the caller can try another version; true means the
    // address was set, not that the image has arrived.
    if (!fromNetwork && KXURLCache::sharedCache().imageForURL(url).isNull()) return false;
    photoVersion_ = version;
    setURL(url);
    return true;
}

bool KXPhotoView::loadPreview(bool fromNetwork) {
    // The first version that succeeds ends the search: with only the small one cached, large
    // fails, small is set and the thumbnail is not tried. fromNetwork applies to the thumbnail
    // alone.
    return loadVersion(KXPhotoVersionLarge, false) || loadVersion(KXPhotoVersionSmall, false) ||
           loadVersion(KXPhotoVersionThumbnail, fromNetwork);
}

void KXPhotoView::loadImage() {
    if (!photo_) return;
    // Unlike loadVersion, this asks neither the cache nor whether the address is empty.
    photoVersion_ = KXPhotoVersionLarge;
    setURL(photo_->URLForVersion(KXPhotoVersionLarge));
}

void KXPhotoView::setPhotoImage(const gfx::Image& image) { setImage(image.isNull() ? defaultImage() : image); }

void KXPhotoView::setImage(const gfx::Image& image) {
    const bool isDefault = image.isNull() || image.sameData(defaultImage());
    if (isDefault && photo_ && !URL().empty() && URL() == photo_->URLForVersion(KXPhotoVersionLarge) &&
        isLoaded()) {
        return;  // the full picture is on its way: the preview stays
    }
    if (isDefault) {
        setContentMode(gfx::ContentMode::Center);
    } else {
        const ui::Size size = image.size();
        // Being larger in one direction is enough to scale down: in a 320 x 480 view a 640 x 200
        // picture is fitted, while a 100 x 100 one is centred at its own size.
        const bool larger = size.width > width() || size.height > height();
        setContentMode(larger ? gfx::ContentMode::AspectFit : gfx::ContentMode::Center);
    }
    KXImageView::setImage(image);
}

// ------------------------------------------------------------------ loading hooks

void KXPhotoView::imageViewDidStartLoad() { showProgress(0); }

void KXPhotoView::imageViewDidLoadImage(const gfx::Image& image) {
    // While the source itself is still loading, the spinner stays even though this image has
    // arrived.
    if (!sourceIsLoading()) {
        showProgress(-1);
        showStatus({});
    }
    // A width of 0 marks a size not yet known. The first image loaded, even a preview, fills it
    // in, and the superview lays out again with the new size.
    if (photo_ && photo_->size().width == 0) {
        photo_->setSize(image.size());
        if (ui::View* scroller = superview()) scroller->setNeedsLayout();
    }
}

void KXPhotoView::imageViewDidFailLoadWithError(const core::Error* error) {
    showProgress(0);
    // A non-empty description replaces the spinner started just above; with no error given, the
    // spinner stays.
    if (error) showStatus(KXErrorDescription(*error));
}

// ------------------------------------------------------------------ status

bool KXPhotoView::isShowingProgress() const { return statusSpinner_ && !statusSpinner_->isHidden(); }

std::string KXPhotoView::statusText() const {
    return statusLabel_ && !statusLabel_->isHidden() ? statusLabel_->text() : std::string();
}

void KXPhotoView::showProgress(double progress) {
    // Only the sign counts: 0 and 0.5 both start the spinner, -1 stops it.
    if (progress >= 0) {
        if (!statusSpinner_) {
            statusSpinner_ = ui::View::make<ui::ActivityIndicatorView>(ui::ActivityIndicatorStyle::WhiteLarge);
            statusSpinner_->setAlpha(hidesExtras_ ? 0 : 1);
            addSubview(statusSpinner_);
        }
        statusSpinner_->startAnimating();
        statusSpinner_->setHidden(false);
        showStatus({});
        setNeedsLayout();
    } else {
        if (statusSpinner_) {
            statusSpinner_->stopAnimating();
            statusSpinner_->setHidden(true);
        }
        // The caption comes back only if no status text is left. This reads the text, not the
        // hidden state, so showStatus must empty the text as well.
        if (captionLabel_) captionLabel_->setHidden(statusLabel_ && !statusLabel_->text().empty());
    }
}

void KXPhotoView::showStatus(const std::string& text) {
    if (!text.empty()) {
        if (!statusLabel_) {
            statusLabel_ = ui::View::make<KXLabel>();
            statusLabel_->setStyle(kxphotoview::globalStyle("photoStatusLabel"));
            statusLabel_->setOpaque(false);
            statusLabel_->setBackgroundColor(std::nullopt);
            statusLabel_->setAlpha(hidesExtras_ ? 0 : 1);
            addSubview(statusLabel_);
        }
        statusLabel_->setHidden(false);
        if (statusSpinner_) {
            statusSpinner_->stopAnimating();
            statusSpinner_->setHidden(true);
        }
        setNeedsLayout();
        if (captionLabel_) captionLabel_->setHidden(true);
    } else {
        if (statusLabel_) statusLabel_->setHidden(true);
        if (captionLabel_) captionLabel_->setHidden(false);
    }
    // Also runs for an empty text, as showProgress and placeLabel both judge the label by its
    // text.
    if (statusLabel_) statusLabel_->setText(text);
}

void KXPhotoView::showCaption(const std::string& caption) {
    // An empty caption makes no label, but an existing label is still emptied so that the previous
    // photo's caption does not linger. captionStyle_ is read only when the label is made.
    if (!caption.empty() && !captionLabel_) {
        captionLabel_ = ui::View::make<KXLabel>();
        captionLabel_->setStyle(captionStyle_ ? captionStyle_ : kxphotoview::globalStyle("photoCaption"));
        captionLabel_->setOpaque(false);
        captionLabel_->setBackgroundColor(std::nullopt);
        captionLabel_->setAlpha(hidesCaption_ || hidesExtras_ ? 0 : 1);
        addSubview(captionLabel_);
    }
    if (captionLabel_) captionLabel_->setText(caption);
    setNeedsLayout();
}

void KXPhotoView::setHidesExtras(bool hides) {
    hidesExtras_ = hides;
    // Works on copies of the pointers and flags, so it holds its views itself when handed to the
    // animation.
    auto apply = [spinner = statusSpinner_, status = statusLabel_, caption = captionLabel_, hides,
                  captionHidden = hides || hidesCaption_] {
        if (spinner) spinner->setAlpha(hides ? 0 : 1);
        if (status) status->setAlpha(hides ? 0 : 1);
        if (caption) caption->setAlpha(captionHidden ? 0 : 1);
    };
    if (hides) {
        apply();
    } else {
        ui::View::animate(kxphotoview::kExtrasFadeSeconds, apply);
    }
}

void KXPhotoView::setHidesCaption(bool hides) {
    hidesCaption_ = hides;
    if (captionLabel_) captionLabel_->setAlpha(hides || hidesExtras_ ? 0 : 1);
}

// ------------------------------------------------------------------ layout

void KXPhotoView::placeLabel(KXLabel& label, double sw, double sh, double bar) {
    if (label.text().empty()) {
        // The zero height tells layoutSubviews that there is no caption to put the spinner above.
        label.setFrame({});
        return;
    }
    const ui::Size fit = label.sizeThatFits(ui::Size(sw, 0));
    const double cx = bounds().midX(), cy = bounds().midY();
    // In an area 320 x 480 with a 44 bar and a text 20 high, a full-size page gives 240 +
    // floor(240 - 64) = 416, so the label ends at 436, right on the bar. A page 200 high gives
    // 276, the same spot once the page is centred in the area.
    label.setFrame(ui::Rect(std::round(cx - sw / 2), std::round(cy + std::floor(sh / 2 - (fit.height + bar))),
                            std::round(sw), std::round(fit.height)));
}

void KXPhotoView::layoutSubviews() {
    KXImageView::layoutSubviews();
    // The labels sit at the bottom of the area the page is shown in (the
    // scroller, else the screen), above the toolbar; the page is centred in it.
    const ui::Rect area = superview() ? superview()->bounds() : KXOrientedScreenBounds();
    const double sw = area.width(), sh = area.height(), bar = KXCurrentBarHeight();
    if (statusLabel_) placeLabel(*statusLabel_, sw, sh, bar);
    // Must come before the spinner, whose position is taken from the caption's new frame.
    if (captionLabel_) placeLabel(*captionLabel_, sw, sh, bar);
    if (statusSpinner_) {
        const ui::Size spin = statusSpinner_->sizeThatFits({});
        const double d = defaultImage().isNull() ? 0 : defaultImage().size().height / 2;
        const double x = bounds().x() + std::floor(bounds().width() / 2 - spin.width / 2);
        const double captionHeight = captionLabel_ ? captionLabel_->height() : 0;
        // Above a caption at 416, a spinner 36 high starts at 416 - 54 = 362. Without one it goes
        // below the default image: with page and area 480 high and an image 100 high, 240 + 50 - 0
        // + 18 = 308.
        const double y = captionHeight > 0
                             ? captionLabel_->frame().y() - std::floor(1.5 * spin.height)
                             : sh / 2 + d - std::floor(sh / 2 - height() / 2) + std::floor(spin.height / 2);
        statusSpinner_->setFrame(
            ui::Rect(std::round(x), std::round(y), std::round(spin.width), std::round(spin.height)));
    }
}

std::string KXPhotoView::describe() const {
    std::string line = KXImageView::describe();
    // Reports by hidden state, so a spinner faded out through hidesExtras_ is still listed.
    if (isShowingProgress()) line += " progress";
    if (!statusText().empty()) line += " status=" + ui::describeQuoted(statusText());
    return line;
}
