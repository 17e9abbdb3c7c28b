#include "toolkit/navigation/KXPhotoView.h"

#include <cmath>

#include "toolkit/style/KXGlobal.h"

KXPhotoView::KXPhotoView(const ui::Rect& frame) : ui::ImageView(frame) { setClipsToBounds(false); }

KXPhotoView::~KXPhotoView() = default;

void KXPhotoView::setPhotoImage(const gfx::Image& image) {
    if (image.isNull()) {
        showsDefault_ = true;
        setContentMode(gfx::ContentMode::Center);
        setImage(defaultImage_);
        return;
    }
    showsDefault_ = false;
    const ui::Size size = image.size();
    const bool larger = size.width > width() || size.height > height();
    setContentMode(larger ? gfx::ContentMode::AspectFit : gfx::ContentMode::Center);
    setImage(image);
}

bool KXPhotoView::hasRealImage() const { return !showsDefault_ && !image().isNull(); }

void KXPhotoView::showCaption(const std::string& caption) {
    if (!caption.empty() && !captionLabel_) {
        captionLabel_ = ui::View::make<ui::Label>();
        captionLabel_->setOpaque(false);
        captionLabel_->setBackgroundColor(ui::Color(0, 0, 0, 0.5));
        captionLabel_->setTextColor(ui::Color::white());
        captionLabel_->setTextAlignment(gfx::TextAlign::Center);
        captionLabel_->setNumberOfLines(0);
        captionLabel_->setAlpha(hidesCaption_ ? 0 : 1);
        addSubview(captionLabel_);
    }
    if (captionLabel_) captionLabel_->setText(caption);
    setNeedsLayout();
}

void KXPhotoView::setHidesExtras(bool hides) {
    hidesExtras_ = hides;
    if (!captionLabel_) return;
    if (hides) {
        captionLabel_->setAlpha(0);
    } else {
        ui::View::animate(0.2, [label = captionLabel_, alpha = captionAlpha()] { label->setAlpha(alpha); });
    }
}

void KXPhotoView::setHidesCaption(bool hides) {
    hidesCaption_ = hides;
    if (captionLabel_) captionLabel_->setAlpha(captionAlpha());
}

void KXPhotoView::layoutSubviews() {
    ui::ImageView::layoutSubviews();
    if (!captionLabel_) return;
    if (captionLabel_->text().empty()) {
        captionLabel_->setFrame({});
        return;
    }
    // At the bottom of the area the page is shown in (the scroller, else the
    // screen), above the toolbar; the page sits centred in that area.
    const ui::Rect area = superview() ? superview()->bounds() : KXOrientedScreenBounds();
    const double sw = area.width(), sh = area.height();
    const ui::Size fit = captionLabel_->sizeThatFits(ui::Size(sw, 0));
    const double cx = bounds().midX(), cy = bounds().midY();
    captionLabel_->setFrame(ui::Rect(std::round(cx - sw / 2),
                                     std::round(cy + std::floor(sh / 2 - (fit.height + KXCurrentBarHeight()))),
                                     std::round(sw), std::round(fit.height)));
}
