// The photo page loading a photo's pictures from the local HTTP server: the
// spinner while loading, previews from what is at hand, the full picture,
// errors as status text, and loads that end with the page.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "../loading/LoadingTestSupport.h"
#include "PhotoTestSupport.h"
#include "UiTestUtil.h"
#include "toolkit/loading/KXURLCache.h"
#include "toolkit/loading/KXURLRequestQueue.h"
#include "toolkit/navigation/KXPhotoView.h"
#include "toolkit/style/KXLabel.h"
#include "ui/ActivityIndicatorView.h"

using loadingtest::runUntil;

namespace {

// These tests drive a single 320 by 480 KXPhotoView through giving it a photo, asking for a
// preview or the full picture, and checking what it shows. Network loads finish only while the
// event loop runs, so the tests check the loading state first and then wait with runUntil.
// Pictures meant to be at hand are put into the shared URL cache beforehand. A small default image
// marks the state in which no real picture is shown.
gfx::Image photoTestImage(int w, int h) { return gfx::Image::filled(w, h, gfx::Color::rgba(0.2, 0.6, 0.2)); }

class KXPhotoViewTest : public phototest::PhotoScreenTest {
protected:
    void SetUp() override {
        PhotoScreenTest::SetUp();
        page = ui::View::make<KXPhotoView>(ui::Rect(0, 0, 320, 480));
        // The default image is set before any photo, so that showsPlaceholder() has something to
        // recognise.
        page->setDefaultImage(placeholder);
        root->addSubview(page);
    }
    void TearDown() override {
        // The page is released before the base class takes down what it was placed in.
        page.reset();
        PhotoScreenTest::TearDown();
    }
    bool showsPlaceholder() const { return page->image().sameData(placeholder); }

    // No test picture is 8 by 8, so a size check cannot confuse the default image with a loaded
    // one. As a member initialiser it is ready before SetUp uses it.
    gfx::Image placeholder = photoTestImage(8, 8);
    std::shared_ptr<KXPhotoView> page;
};

TEST_F(KXPhotoViewTest, TheFullPictureLoadsWithASpinnerAndGivesThePhotoItsSize) {
    auto photo = source->add({{KXPhotoVersionLarge, phototest::freshURL("/image/200/100")}}, "Beach");
    page->setPhoto(photo);
    // Setting a photo only shows its caption and the default image. Nothing is fetched until
    // loadImage is called.
    EXPECT_FALSE(page->isShowingProgress());
    ASSERT_TRUE(page->captionLabel());
    EXPECT_EQ(page->captionLabel()->text(), "Beach");
    EXPECT_TRUE(showsPlaceholder());

    page->loadImage();
    EXPECT_EQ(page->photoVersion(), KXPhotoVersionLarge);
    // These checks run before the event loop gets a turn, so the answer cannot have arrived yet.
    EXPECT_TRUE(page->isLoading());
    EXPECT_TRUE(page->isShowingProgress());
    EXPECT_TRUE(page->statusSpinner()->isAnimating());

    ASSERT_TRUE(runUntil([&] { return !page->isLoading(); }));
    EXPECT_EQ(page->image().size(), ui::Size(200, 100));
    EXPECT_FALSE(page->isShowingProgress());
    EXPECT_EQ(page->contentMode(), gfx::ContentMode::Center) << "a smaller picture keeps its size";
    // The photo learns its size from the loaded picture: the page writes 200 by 100 back into it.
    EXPECT_EQ(photo->size(), ui::Size(200, 100));
    EXPECT_TRUE(page->hasRealImage());
}

// A picture is scaled as soon as either side exceeds the page: 640 is wider than 320, and 900 is
// taller than 480. One of exactly 320 by 480 still counts as fitting and stays centred.
TEST_F(KXPhotoViewTest, PicturesLargerThanThePageAreScaledToFit) {
    struct Case {
        int w, h;
        gfx::ContentMode mode;
    } cases[] = {{200, 100, gfx::ContentMode::Center},
                 {640, 100, gfx::ContentMode::AspectFit},
                 {100, 900, gfx::ContentMode::AspectFit},
                 {320, 480, gfx::ContentMode::Center}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        page->setPhotoImage(photoTestImage(c.w, c.h));
        EXPECT_EQ(page->contentMode(), c.mode);
    }
    // An empty image brings the default one back, and its 8 by 8 size means centring again.
    page->setPhotoImage(gfx::Image());
    EXPECT_TRUE(showsPlaceholder());
    EXPECT_EQ(page->contentMode(), gfx::ContentMode::Center);
}

TEST_F(KXPhotoViewTest, AFailedLoadShowsTheShortErrorWithoutASpinner) {
    auto photo = source->add({{KXPhotoVersionLarge, phototest::freshURL("/status/404")}}, "Beach");
    page->setPhoto(photo);
    page->loadImage();
    ASSERT_TRUE(runUntil([&] { return !page->isLoading(); }));
    EXPECT_FALSE(page->isShowingProgress());
    // Either wording passes, so the test does not depend on how the failed request is classified.
    EXPECT_TRUE(page->statusText() == "Connection Error" || page->statusText() == "Error") << page->statusText();
    EXPECT_TRUE(showsPlaceholder());
    EXPECT_TRUE(page->captionLabel()->isHidden()) << "a status hides the caption";
    // An empty status takes the message away, and the caption comes back.
    page->showStatus({});
    EXPECT_FALSE(page->captionLabel()->isHidden());
}

// A cached picture wins over the network, and the full version wins over the small one. The
// thumbnail is fetched only if the network is allowed. In the fourth row the small picture is
// cached, so version 3 is taken although a thumbnail could be fetched; in the last both are cached
// and version 1 is taken. Version 0 means that no preview was found.
TEST_F(KXPhotoViewTest, PreviewsComeFromWhatIsAtHand) {
    const std::string large = phototest::freshURL("/image/300/300");
    const std::string small = phototest::freshURL("/image/150/150");
    const std::string thumb = phototest::freshURL("/image/75/75");
    struct Case {
        const char* name;
        std::map<int, std::string> urls;
        std::vector<std::string> cached;
        bool fromNetwork;
        bool taken;
        int version;
    } cases[] = {
        {"nothing cached, no thumbnail", {{1, large}}, {}, true, false, 0},
        {"thumbnail without network", {{1, large}, {4, thumb}}, {}, false, false, 0},
        {"thumbnail from the network", {{1, large}, {4, thumb}}, {}, true, true, 4},
        {"cached small picture", {{1, large}, {3, small}, {4, thumb}}, {small}, true, true, 3},
        {"cached full picture first", {{1, large}, {3, small}}, {small, large}, false, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cache is shared, so a picture stored for one row must not count as being at hand in
        // the next.
        KXURLCache::sharedCache().removeAllImages();
        for (const std::string& url : c.cached) KXURLCache::sharedCache().storeImage(photoTestImage(10, 10), url);
        auto photo = std::make_shared<phototest::TestPhoto>();
        photo->urls = c.urls;
        page->setPhoto(photo);
        EXPECT_EQ(page->loadPreview(c.fromNetwork), c.taken);
        EXPECT_EQ(page->photoVersion(), c.version);
        if (!c.taken) {
            EXPECT_TRUE(showsPlaceholder());
        }
        // The row that takes its thumbnail from the network has only started a request. It is
        // ended here so that it cannot finish during a later row.
        page->stopLoading();
    }
}

TEST_F(KXPhotoViewTest, APreviewStaysWhileTheFullPictureLoads) {
    const std::string small = phototest::freshURL("/image/150/150");
    KXURLCache::sharedCache().storeImage(photoTestImage(150, 150), small);
    // The server's delay keeps the full picture pending long enough to check what the page shows
    // meanwhile.
    auto photo = source->add({{KXPhotoVersionLarge, phototest::freshURL("/image/300/300?delay=0.3")},
                              {KXPhotoVersionSmall, small}});
    page->setPhoto(photo);
    // The network is not allowed here, so the 150 by 150 picture can only come from the cache.
    ASSERT_TRUE(page->loadPreview(false));
    EXPECT_EQ(page->image().size(), ui::Size(150, 150));
    page->loadImage();
    ASSERT_TRUE(page->isLoading());
    EXPECT_EQ(page->image().size(), ui::Size(150, 150)) << "the default image does not replace the preview";
    ASSERT_TRUE(runUntil([&] { return !page->isLoading(); }));
    EXPECT_EQ(page->image().size(), ui::Size(300, 300));
}

TEST_F(KXPhotoViewTest, WhileTheSourceLoadsTheSpinnerStays) {
    // The spinner depends on more than the page's own request: it also shows while the source
    // loads or when there is no photo. The source's flag is set before the photo is given to the
    // page.
    source->loading = true;
    auto photo = source->add({{KXPhotoVersionLarge, phototest::freshURL("/image/20/20")}});
    page->setPhoto(photo);
    EXPECT_TRUE(page->isShowingProgress());
    page->loadImage();
    ASSERT_TRUE(runUntil([&] { return !page->isLoading(); }));
    EXPECT_TRUE(page->hasRealImage());
    EXPECT_TRUE(page->isShowingProgress()) << "the source is still loading";
    // No photo at all: the spinner shows too.
    source->loading = false;
    page->setPhoto(nullptr);
    EXPECT_TRUE(page->isShowingProgress());
    EXPECT_TRUE(showsPlaceholder());
}

TEST_F(KXPhotoViewTest, APageThatGoesAwayCancelsItsLoad) {
    const std::string url = phototest::freshURL("/image/60/60?delay=1");
    auto photo = source->add({{KXPhotoVersionLarge, url}});
    page->setPhoto(photo);
    page->loadImage();
    // This reference keeps the request alive after the page is gone, so that its state can still
    // be read.
    std::shared_ptr<KXURLRequest> request = page->request();
    ASSERT_TRUE(request);
    ASSERT_TRUE(request->isLoading());
    // The superview holds the page as well, so dropping the test's own pointer alone would not
    // destroy it.
    page->removeFromSuperview();
    page.reset();
    EXPECT_FALSE(request->isLoading());
    // The answer that would have come finds nobody.
    (void)runUntil([] { return false; }, 1.3);
    // The wait above never meets its condition and so lasts the full 1.3 seconds, past the
    // server's delay of one second. An answer that was still being handled would have reached the
    // cache by now.
    EXPECT_TRUE(KXURLCache::sharedCache().imageForURL(url).isNull());
}

// The caption shows only while both flags are off. These flags work through alpha, whereas a
// status text hides the caption through isHidden, so the caption's alpha can be checked while a
// status is showing.
TEST_F(KXPhotoViewTest, HidingExtrasAndTheCaption) {
    auto photo = source->add({}, "Sunset");
    page->setPhoto(photo);
    page->showStatus("Loading");
    page->setHidesExtras(true);
    EXPECT_EQ(page->statusLabel()->alpha(), 0);
    EXPECT_EQ(page->captionLabel()->alpha(), 0);
    page->setHidesCaption(true);
    page->setHidesExtras(false);
    // Bringing the extras back is given time to fade in, whereas hiding them above is checked at
    // once.
    screen->advance(0.3);
    EXPECT_EQ(page->statusLabel()->alpha(), 1);
    EXPECT_EQ(page->captionLabel()->alpha(), 0) << "the caption stays hidden on its own flag";
    page->setHidesCaption(false);
    EXPECT_EQ(page->captionLabel()->alpha(), 1);
}

}  // namespace
