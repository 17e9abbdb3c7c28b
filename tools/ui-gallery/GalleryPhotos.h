// Photos for the toolkit's photo pages: each answers the address of one
// version (the picture stored under it in the URL cache), and a source of
// such photos; and the navigation controller that shows a page's screen.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ControlsGallery.h"
#include "toolkit/navigation/KXPhotoView.h"
#include "ui/NavigationBar.h"
#include "ui/NavigationController.h"

namespace gallery {

struct GalleryPhoto : KXPhoto {
    int version = KXPhotoVersionLarge;  // the one version it has
    std::string url;
    std::string captionText;
    ui::Size natural;
    std::string URLForVersion(int v) const override { return v == version ? url : ""; }
    ui::Size size() const override { return natural; }
    void setSize(ui::Size s) override { natural = s; }
    std::string caption() const override { return captionText; }
};

struct GallerySource : KXPhotoSource {
    std::string name;
    std::vector<std::shared_ptr<GalleryPhoto>> photos;
    std::string title() const override { return name; }
    int numberOfPhotos() const override { return int(photos.size()); }
    std::shared_ptr<KXPhoto> photoAtIndex(int index) const override { return photos[size_t(index)]; }
};

// The screen in a navigation controller with a black translucent bar,
// filling the page, which keeps it.
inline void showInNavigation(ControllerHost& page, const std::shared_ptr<ui::ViewController>& screen) {
    auto nav = std::make_shared<ui::NavigationController>(screen);
    nav->navigationBar().setBarStyle(ui::BarStyle::BlackTranslucent);
    ui::View* v = nav->view();
    v->setFrame(page.bounds());
    v->setAutoresizingMask(ui::FlexibleSize);
    page.addSubview(nav->viewPtr());
    page.keep.push_back(nav);
}

}  // namespace gallery
