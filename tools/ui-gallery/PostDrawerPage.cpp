// The post drawer and the photo gallery: a drawn post with text, a quote, an
// open and a closed spoiler, a row of images, a video, a link and
// attachments (the thumbnails filled at once by a stand-in loader); and the
// gallery opened on the second of four photos.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "ControlsGallery.h"
#include "Gallery.h"
#include "content/TextTestStyleSheet.h"
#include "content/ZBContentDrawer.h"
#include "content/ZBPhotoFullScreenController.h"
#include "graphics/Context.h"
#include "ui/ImageView.h"
#include "ui/NavigationBar.h"
#include "ui/NavigationController.h"
#include "ui/ScrollView.h"

namespace {

// A drawn stand-in for a photo: sky, sea and a sun.
gfx::Image postDrawerPhoto(int w, int h, double hue) {
    // `hue` is meant to run from 0 to 1: it raises green and blue, so the sky goes from (0.95,
    // 0.5, 0.35) to (0.95, 0.9, 0.65). The sea starts at 60% of the height, and the sun ends at
    // 50%, just above it.
    gfx::Context ctx = gfx::Context::bitmap(w, h);
    ctx.setFillColor(ui::Color(0.95, 0.5 + hue * 0.4, 0.35 + hue * 0.3));
    ctx.fillRect(ui::Rect(0, 0, w, h * 0.6));
    ctx.setFillColor(ui::Color(0.15, 0.3 + hue * 0.3, 0.5));
    ctx.fillRect(ui::Rect(0, h * 0.6, w, h * 0.4));
    ctx.setFillColor(ui::Color(1, 0.9, 0.5));
    ctx.fillEllipse(ui::Rect(w * 0.55, h * 0.25, h * 0.25, h * 0.25));
    return ctx.makeImage();
}

// Fills every thumbnail at once with a photo of its own.
struct PostDrawerPageLoader : ZBContentImageSource, ZBGalleryImageSource {
    // Number of thumbnails filled so far. It picks the next hue, and after 0, 0.25, 0.5, 0.75 and
    // 1 the series starts again.
    int count = 0;
    // The image is set before the call returns, so the page is complete as soon as it is built.
    // The address is ignored: the colour depends only on the order of the calls.
    void getImageFromURLImageViewPostInfo(const std::string&, const std::shared_ptr<ui::ImageView>& view,
                                          const core::Value&) override {
        view->setBackgroundColor(ui::Color::white());
        view->setImage(postDrawerPhoto(146, 146, (count++ % 5) / 4.0));
    }
    // Indexes 0 to 3 spread the hue from 0 to 1. The gallery thumbnail below uses the same
    // formula, so a photo and its thumbnail match in colour.
    gfx::Image getFullSizeImageFromURLIndexPostInfo(const std::string&, int index, const core::Value&) override {
        return postDrawerPhoto(480, 320, index / 3.0);
    }
    gfx::Image getGalleryThumbnailImageFromURLIndexPostInfo(const std::string&, int index,
                                                            const core::Value&) override {
        return postDrawerPhoto(60, 60, index / 3.0);
    }
    // No originals are held here, so the answer is an empty image.
    gfx::Image getOriginalSizeImageFromCache(const std::string&) override { return {}; }
    // Nothing to stop, as each image is made within the call that asks for it.
    void ThreadCancel() override {}
};

// The post as a list of parts, where the key of each object tells its kind. Quotes, spoilers and
// attachments hold a list of their own.
core::Value postDrawerParts() {
    using core::Value;
    auto img = [](int i) { return Value{{"img", "http://pics.example/" + std::to_string(i) + ".jpg"}}; };
    // Used for both spoilers below, so that they differ only in being open or closed.
    std::vector<Value> spoiled{Value{{"str", "The ending: <b>they all lived</b>."}}};
    return Value(std::vector<Value>{
        Value{{"quote", Value(std::vector<Value>{Value{{"str", "Any pictures from the trip to the coast?"}}})}},
        Value{{"str", "Here they are, <b>four</b> from the harbour and one <i>video</i> of the boats:"}},
        img(0), img(1), img(2), img(3),
        Value{{"youtube", Value{{"youtube", "http://img.example/v.jpg"}, {"youtube_url", "http://video.example/v"}}}},
        Value{{"url", "http://forum.example/showthread.php?t=1234"}},
        Value{{"spoil", Value(spoiled)}},
        Value{{"spoil", Value(spoiled)}},
        Value{{"attach", Value(std::vector<Value>{
                             Value{{"content_type", "image"}, {"url", "http://files.example/map.jpg"}},
                             Value{{"content_type", "other"}, {"url", "http://files.example/route.gpx"}},
                             Value{{"content_type", "other"}, {"url", "http://files.example/notes.pdf"}}})}},
    });
}

// Draws the whole post into a view first, then puts that view in a scroll view of the page's size.
// With `end` the page starts at the bottom of the post instead of the top.
std::shared_ptr<ui::View> buildPostDrawerPageAt(ui::Size size, bool end) {
    // This is a global setting: it has to be in place before the post is drawn, and it stays in
    // force for pages built afterwards.
    KXStyleSheet::setGlobalStyleSheet(std::make_shared<TextTestStyleSheet>());
    auto page = std::make_shared<gallery::ControllerHost>(ui::Rect(0, 0, size.width, size.height));
    page->setBackgroundColor(ui::Color::white());
    auto post = std::make_shared<ui::View>(ui::Rect(0, 0, size.width, size.height));
    auto loader = std::make_shared<PostDrawerPageLoader>();
    ZBPostDrawingState& state = ZBPostDrawingState::shared();
    // The drawing state is shared, so it is started afresh for post 0, the same row number that
    // the call below passes.
    state.beginPost(0);
    // Spoilers by position: the first is open, the second closed.
    const core::Value flags{{"0", "1"}, {"1", "0"}};
    // Returns where the drawn content ends. That height isn't known beforehand, so the post view
    // starts at the page's height and is corrected afterwards.
    const double bottom = ZBContentDrawer::sharedInstance()
        .DrawContentInViewWithControllerViewPositionViewWidthCurrentHeightMaxHeightRowNumberWithContentQuoteFontSizeImageLoaderIsDeletedSpoilFlagPostInfo(
            *post, {}, 10, size.width - 20, 0, 1960, 0, postDrawerParts(), 14,
            {.ImageLoader = loader.get(), .SpoilFlag = flags, .state = &state});
    post->setHeight(bottom);
    auto scroll = std::make_shared<ui::ScrollView>(page->bounds());
    scroll->setContentSize(ui::Size(size.width, bottom));
    scroll->addSubview(post);
    // The lower limit of 0 matters for a post shorter than the page. With a page of 480, a bottom
    // of 1200 gives an offset of 720, while 400 would give -80 and becomes 0.
    if (end) scroll->setContentOffset(ui::Point(0, std::max(0.0, bottom - size.height)));
    page->addSubview(scroll);
    // The drawer got only a raw pointer, which doesn't keep the loader alive; the page does that
    // from here on.
    page->keep.push_back(loader);
    return page;
}

// addPage takes a function of the size alone, so each variant has its own wrapper.
std::shared_ptr<ui::View> buildPostDrawerPage(ui::Size size) { return buildPostDrawerPageAt(size, false); }
// The end of the same post: the spoilers and the attachments.
std::shared_ptr<ui::View> buildPostDrawerEndPage(ui::Size size) { return buildPostDrawerPageAt(size, true); }

std::shared_ptr<ui::View> buildPhotoGalleryPage(ui::Size size) {
    auto page = std::make_shared<gallery::ControllerHost>(ui::Rect(0, 0, size.width, size.height));
    std::vector<core::Value> full, thumbs;
    // The two lists run in parallel: the same index must mean the same photo in both.
    for (int i = 0; i < 4; ++i) {
        full.emplace_back("http://pics.example/full/" + std::to_string(i) + ".jpg");
        thumbs.emplace_back("http://pics.example/thumb/" + std::to_string(i) + ".jpg");
    }
    // The index counts from 0, so 1 opens the second of the four photos.
    const core::Value info{{"selected_index", 1}, {"description", "Harbour at dusk, from the north pier"},
                           {"full_size_url", core::Value(full)}, {"thumbnail_url", core::Value(thumbs)}};
    auto gallery = ZBPhotoFullScreenController::initWithInfoDict(info, std::make_shared<PostDrawerPageLoader>());
    auto nav = std::make_shared<ui::NavigationController>(gallery);
    nav->navigationBar().setBarStyle(ui::BarStyle::BlackTranslucent);
    ui::View* v = nav->view();
    v->setFrame(page->bounds());
    v->setAutoresizingMask(ui::FlexibleSize);
    page->addSubview(nav->viewPtr());
    // Keeps the navigation controller, and the gallery within it, alive after this function
    // returns.
    page->keep.push_back(nav);
    // A page is not presented: the gallery is told it appears.
    gallery->viewWillAppear(false);
    return page;
}

// This page and the next share rank 80, so their names decide: "post-drawer" comes before
// "post-drawer-end".
const bool postDrawerPageRegistered = gallery::addPage("post-drawer", 80, buildPostDrawerPage);
const bool postDrawerEndPageRegistered = gallery::addPage("post-drawer-end", 80, buildPostDrawerEndPage);
const bool photoGalleryPageRegistered = gallery::addPage("post-photo-gallery", 81, buildPhotoGalleryPage);

}  // namespace
