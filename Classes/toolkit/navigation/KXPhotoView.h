// One page of the picture scroller: an image view that shows a picture
// fitted inside the page (centred at its own size when it is smaller), with
// flags that hide the caption and the extras (during rotation and zoom).
#pragma once

#include <memory>
#include <string>

#include "graphics/Image.h"
#include "ui/ImageView.h"
#include "ui/Label.h"

class KXPhotoView : public ui::ImageView {
public:
    explicit KXPhotoView(const ui::Rect& frame = {});
    ~KXPhotoView() override;

    // The picture shown while nothing else is: centred, never scaled.
    const gfx::Image& defaultImage() const { return defaultImage_; }
    void setDefaultImage(const gfx::Image& image) { defaultImage_ = image; }
    // A null image shows the default one. A smaller picture is centred at its own size; a larger one (taller or
    // wider than the frame) is scaled to fit keeping its proportions.
    void setPhotoImage(const gfx::Image& image);
    // Whether the page shows a picture of its own (not the default one).
    bool hasRealImage() const;

    void showCaption(const std::string& caption);
    const std::shared_ptr<ui::Label>& captionLabel() const { return captionLabel_; }
    bool hidesExtras() const { return hidesExtras_; }
    // Hidden at once; shown again over 0.2 seconds.
    void setHidesExtras(bool hides);
    bool hidesCaption() const { return hidesCaption_; }
    void setHidesCaption(bool hides);

    void layoutSubviews() override;

private:
    double captionAlpha() const { return hidesExtras_ || hidesCaption_ ? 0 : 1; }

    gfx::Image defaultImage_;
    std::shared_ptr<ui::Label> captionLabel_;
    bool showsDefault_ = true;
    bool hidesExtras_ = false;
    bool hidesCaption_ = false;
};
