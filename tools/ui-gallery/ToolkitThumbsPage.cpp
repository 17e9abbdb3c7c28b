// The toolkit's thumbnail grid in a navigation controller: ten photos of a
// source in rows of four, the source's title and the Done button.
#include <memory>
#include <string>
#include <vector>

#include "Gallery.h"
#include "GalleryPhotos.h"
#include "graphics/Context.h"
#include "toolkit/loading/KXURLCache.h"
#include "toolkit/navigation/KXThumbsViewController.h"

namespace {

// A drawn stand-in for a thumbnail: sky, sea and a sun, tinted per photo.
gfx::Image thumbsGalleryPicture(int i) {
    gfx::Context ctx = gfx::Context::bitmap(75, 75);
    const double t = (i % 5) / 4.0;
    ctx.setFillColor(ui::Color(0.95 - t * 0.4, 0.6 + t * 0.2, 0.35 + t * 0.5));
    ctx.fillRect(ui::Rect(0, 0, 75, 45));
    ctx.setFillColor(ui::Color(0.15, 0.3 + t * 0.3, 0.5));
    ctx.fillRect(ui::Rect(0, 45, 75, 30));
    ctx.setFillColor(ui::Color(1, 0.9, 0.5));
    ctx.fillEllipse(ui::Rect(10 + i * 5, 15, 16, 16));
    return ctx.makeImage();
}

struct ThumbsGalleryDelegate : KXThumbsViewControllerDelegate {
    void thumbsViewControllerDidSelectPhoto(KXThumbsViewController&, const std::shared_ptr<KXPhoto>&) override {}
};

std::shared_ptr<ui::View> buildThumbsPage(ui::Size size) {
    auto page = std::make_shared<gallery::ControllerHost>(ui::Rect(0, 0, size.width, size.height));
    auto source = std::make_shared<gallery::GallerySource>();
    source->name = "Harbour walk";
    for (int i = 0; i < 10; ++i) {
        auto photo = std::make_shared<gallery::GalleryPhoto>();
        photo->version = KXPhotoVersionThumbnail;
        photo->url = "gallery://thumb-" + std::to_string(i);
        KXURLCache::sharedCache().storeImage(thumbsGalleryPicture(i), photo->url);
        source->photos.push_back(photo);
    }
    auto delegate = std::make_shared<ThumbsGalleryDelegate>();
    auto grid = std::make_shared<KXThumbsViewController>(delegate);
    grid->setPhotoSource(source);
    gallery::showInNavigation(*page, grid);
    page->keep.push_back(delegate);
    return page;
}

const bool thumbsPageRegistered = gallery::addPage("toolkit-thumbnails", 76, buildThumbsPage);

}  // namespace
