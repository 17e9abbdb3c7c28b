// The toolkit's photo viewer in a navigation controller: the second of three
// photos, its title, the save button and the previous / next toolbar.
#include <memory>
#include <string>
#include <vector>

#include "Gallery.h"
#include "GalleryPhotos.h"
#include "graphics/Context.h"
#include "graphics/Font.h"
#include "graphics/Text.h"
#include "toolkit/loading/KXURLCache.h"
#include "toolkit/navigation/KXPhotoViewController.h"

namespace {

// A drawn stand-in for a photo: sky, sea and a sun.
gfx::Image samplePhoto(int w, int h, double hue) {
    gfx::Context ctx = gfx::Context::bitmap(w, h);
    ctx.setFillColor(ui::Color(0.95, 0.6 + hue * 0.2, 0.35));
    ctx.fillRect(ui::Rect(0, 0, w, h * 0.6));
    ctx.setFillColor(ui::Color(0.15, 0.3 + hue * 0.2, 0.5));
    ctx.fillRect(ui::Rect(0, h * 0.6, w, h * 0.4));
    ctx.setFillColor(ui::Color(1, 0.9, 0.5));
    ctx.fillEllipse(ui::Rect(w * 0.6, h * 0.3, h * 0.2, h * 0.2));
    return ctx.makeImage();
}

std::shared_ptr<ui::View> buildPhotoViewerPage(ui::Size size) {
    auto page = std::make_shared<gallery::ControllerHost>(ui::Rect(0, 0, size.width, size.height));
    auto source = std::make_shared<gallery::GallerySource>();
    source->name = "Holiday";
    for (int i = 0; i < 3; ++i) {
        auto photo = std::make_shared<gallery::GalleryPhoto>();
        photo->url = "gallery://photo-" + std::to_string(i);
        photo->captionText = "Harbour at dusk";
        KXURLCache::sharedCache().storeImage(samplePhoto(480, 320, i / 2.0), photo->url);
        source->photos.push_back(photo);
    }
    auto viewer = std::make_shared<KXPhotoViewController>(source);
    gallery::showInNavigation(*page, viewer);
    viewer->showPhotoAtIndex(1);
    return page;
}

const bool photoViewerPageRegistered = gallery::addPage("toolkit-photo-viewer", 74, buildPhotoViewerPage);

}  // namespace
