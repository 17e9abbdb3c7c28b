// The toolkit's photo viewer in a navigation controller: the second of three
// photos, its title, the save button and the previous / next toolbar.
#include <memory>
#include <string>
#include <vector>

#include "ControlsGallery.h"
#include "Gallery.h"
#include "graphics/Context.h"
#include "graphics/Font.h"
#include "graphics/Text.h"
#include "toolkit/loading/KXURLCache.h"
#include "toolkit/navigation/KXPhotoViewController.h"
#include "ui/NavigationBar.h"
#include "ui/NavigationController.h"

namespace {

struct GalleryPhoto : KXPhoto {
    std::string url;
    ui::Size natural;
    std::string URLForVersion(int version) const override { return version == KXPhotoVersionLarge ? url : ""; }
    ui::Size size() const override { return natural; }
    void setSize(ui::Size s) override { natural = s; }
    std::string caption() const override { return "Harbour at dusk"; }
};

struct GallerySource : KXPhotoSource {
    std::vector<std::shared_ptr<GalleryPhoto>> photos;
    std::string title() const override { return "Holiday"; }
    int numberOfPhotos() const override { return int(photos.size()); }
    std::shared_ptr<KXPhoto> photoAtIndex(int index) const override { return photos[size_t(index)]; }
};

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
    auto source = std::make_shared<GallerySource>();
    for (int i = 0; i < 3; ++i) {
        auto photo = std::make_shared<GalleryPhoto>();
        photo->url = "gallery://photo-" + std::to_string(i);
        KXURLCache::sharedCache().storeImage(samplePhoto(480, 320, i / 2.0), photo->url);
        source->photos.push_back(photo);
    }
    auto viewer = std::make_shared<KXPhotoViewController>(source);
    auto nav = std::make_shared<ui::NavigationController>(viewer);
    nav->navigationBar().setBarStyle(ui::BarStyle::BlackTranslucent);
    ui::View* v = nav->view();
    v->setFrame(page->bounds());
    v->setAutoresizingMask(ui::FlexibleSize);
    page->addSubview(nav->viewPtr());
    page->keep.push_back(nav);
    viewer->showPhotoAtIndex(1);
    return page;
}

const bool photoViewerPageRegistered = gallery::addPage("toolkit-photo-viewer", 74, buildPhotoViewerPage);

}  // namespace
