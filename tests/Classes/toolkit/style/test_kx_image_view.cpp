#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "../loading/LoadingTestSupport.h"
#include "graphics/Resources.h"
#include "toolkit/loading/KXURLCache.h"
#include "toolkit/loading/KXURLRequestQueue.h"
#include "toolkit/loading/KXURLResponse.h"
#include "toolkit/style/KXImageView.h"
#include "toolkit/style/KXShape.h"
#include "toolkit/style/KXStyle.h"
#include "toolkit/style/KXStyleFills.h"

using gfx::Rect;
using loadingtest::runUntil;
using loadingtest::serverURL;

namespace {

class ImageRecorder : public KXImageViewDelegate {
public:
    std::string events;  // S start, L loaded, E failed with an error, C failed without one
    std::vector<gfx::Image> loaded;
    std::vector<bool> loadingWhenLoaded;
    std::vector<int64_t> errorCodes;
    void imageViewDidStartLoad(KXImageView&) override { events += "S"; }
    void imageViewDidLoadImage(KXImageView& view, const gfx::Image& image) override {
        events += "L";
        loaded.push_back(image);
        loadingWhenLoaded.push_back(view.isLoading());
    }
    void imageViewDidFailLoadWithError(KXImageView&, const core::Error* error) override {
        events += error ? "E" : "C";
        if (error) errorCodes.push_back(error->code);
    }
};

// An address of the fake server for this test, with nothing of it in the
// URL cache (so a repeated run loads it from the network again).
std::string freshURL(const std::string& path) {
    const std::string url = serverURL(path);
    (void)KXURLCache::sharedCache().removeKey(KXURLCache::keyForURL(url));
    return url;
}

gfx::Image imageViewTestImage(int w, int h) { return gfx::Image::filled(w, h, gfx::Color::rgba(0, 0, 1)); }

class ImageViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        KXURLRequestQueue::mainQueue().setSuspended(false);
        KXURLCache::sharedCache().removeAllImages();  // a repeated run starts from the network again
        view = std::make_shared<KXImageView>(Rect(0, 0, 100, 0));
        recorder = std::make_shared<ImageRecorder>();
        view->setDelegate(recorder);
        placeholder = imageViewTestImage(4, 4);
        view->setDefaultImage(placeholder);
    }
    std::shared_ptr<KXImageView> view;
    std::shared_ptr<ImageRecorder> recorder;
    gfx::Image placeholder;
};

TEST_F(ImageViewTest, LoadsFromTheNetworkShowingTheDefaultMeanwhile) {
    const std::string url = freshURL("/image/200/50");
    const int before = loadingtest::hits(url);
    view->setURL(url);
    EXPECT_TRUE(view->isLoading());
    EXPECT_TRUE(view->image().sameData(placeholder));
    EXPECT_FALSE(view->isLoaded());
    EXPECT_EQ(recorder->events, "S");  // the default image is no load

    ASSERT_TRUE(runUntil([&] { return !view->isLoading(); }));
    EXPECT_EQ(recorder->events, "SL");
    EXPECT_EQ(view->image().size(), gfx::Size(200, 50));
    EXPECT_TRUE(view->isLoaded());
    EXPECT_TRUE(recorder->loadingWhenLoaded.at(0));  // told before the request is given up
    // The square default image made the 100 × 0 view square; the loaded image keeps that.
    EXPECT_EQ(view->frame(), Rect(0, 0, 100, 100));
    EXPECT_EQ(loadingtest::hits(url), before + 1);

    // The same address again while an image is shown: nothing happens.
    view->setURL(url);
    EXPECT_FALSE(view->isLoading());
    EXPECT_EQ(recorder->events, "SL");

    // Another view finds the image in the memory cache at once.
    auto second = std::make_shared<KXImageView>();
    second->setURL(url);
    EXPECT_FALSE(second->isLoading());
    EXPECT_EQ(second->image().size(), gfx::Size(200, 50));
    EXPECT_EQ(second->frame(), Rect(0, 0, 200, 50));
    EXPECT_EQ(loadingtest::hits(url), before + 1);
}

TEST_F(ImageViewTest, AFailedLoadKeepsTheDefaultImageAndTellsTheDelegate) {
    struct Case {
        const char* path;
        int64_t code;
    } cases[] = {{"/status/404", 404}, {"/echo", kKXErrorInvalidImage}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        recorder->events.clear();
        recorder->errorCodes.clear();
        view->setURL(freshURL(c.path));
        ASSERT_TRUE(runUntil([&] { return !view->isLoading(); }));
        EXPECT_EQ(recorder->events, "SE");
        ASSERT_EQ(recorder->errorCodes.size(), 1u);
        if (c.code == kKXErrorInvalidImage) {
            EXPECT_EQ(recorder->errorCodes[0], c.code);
        }
        EXPECT_TRUE(view->image().sameData(placeholder));
        EXPECT_FALSE(view->isLoaded());
    }
}

TEST_F(ImageViewTest, AMissingAddressCancelsTheLoadAndShowsTheDefault) {
    view->setImage(imageViewTestImage(10, 10));
    recorder->events.clear();
    view->setURL(freshURL("/image/30/30?delay=2"));
    ASSERT_TRUE(view->isLoading());
    view->setURL("");
    EXPECT_FALSE(view->isLoading());
    EXPECT_EQ(recorder->events, "SC");
    EXPECT_TRUE(view->image().sameData(placeholder));

    // Stopping and destroying cancel too; a destroyed view tells nobody.
    view->setURL(freshURL("/image/31/31?delay=2"));
    ASSERT_TRUE(view->isLoading());
    view->stopLoading();
    EXPECT_FALSE(view->isLoading());
    EXPECT_EQ(recorder->events, "SCSC");
    view->setURL(freshURL("/image/32/32?delay=2"));
    view.reset();
    EXPECT_EQ(recorder->events, "SCSCS");
}

TEST_F(ImageViewTest, TheStoredAddressReloadsWhenNoImageIsShown) {
    auto bare = std::make_shared<KXImageView>();
    bare->setDelegate(recorder);
    const std::string url = freshURL("/image/12/12?delay=1");
    bare->setURL(url);
    ASSERT_TRUE(bare->isLoading());
    bare->setURL(url);  // no image shown: cancels and loads again
    EXPECT_TRUE(bare->isLoading());
    EXPECT_EQ(recorder->events, "SCS");
    ASSERT_TRUE(runUntil([&] { return !bare->isLoading(); }));
    EXPECT_EQ(bare->image().size(), gfx::Size(12, 12));
}

TEST_F(ImageViewTest, FramesFollowTheImage) {
    struct Case {
        Rect frame;
        bool autoresizes;
        Rect expected;
    } cases[] = {
        {Rect(5, 6, 100, 0), false, Rect(5, 6, 100, 25)},  // 200 × 50 → 25 high
        {Rect(5, 6, 0, 30), false, Rect(5, 6, 120, 30)},   // → 120 wide
        {Rect(5, 6, 0, 0), false, Rect(5, 6, 200, 50)},
        {Rect(5, 6, 10, 10), false, Rect(5, 6, 10, 10)},
        {Rect(5, 6, 10, 10), true, Rect(5, 6, 200, 50)},
        {Rect(5, 6, 100, 0), false, Rect(5, 6, 100, 25)},
    };
    const gfx::Image image = imageViewTestImage(200, 50);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.frame.width() << "x" << c.frame.height() << " " << c.autoresizes);
        KXImageView v(c.frame);
        v.setAutoresizesToImage(c.autoresizes);
        v.setImage(image);
        EXPECT_EQ(v.frame(), c.expected);
    }
    // 3 × 7 into 10 wide: floor(23.33).
    KXImageView odd(Rect(0, 0, 10, 0));
    odd.setImage(imageViewTestImage(3, 7));
    EXPECT_EQ(odd.frame(), Rect(0, 0, 10, 23));
    // No image: resizing views shrink to nothing, the others keep their frame.
    KXImageView resizing(Rect(1, 2, 30, 30));
    resizing.setAutoresizesToImage(true);
    resizing.setImage(image);
    resizing.setImage(gfx::Image());
    EXPECT_EQ(resizing.frame(), Rect(1, 2, 0, 0));
    KXImageView keeping(Rect(1, 2, 30, 0));
    keeping.setImage(gfx::Image());
    EXPECT_EQ(keeping.frame(), Rect(1, 2, 30, 0));
}

TEST_F(ImageViewTest, WithoutAStyleTheLayerShowsTheImageWithoutDrawing) {
    auto v = std::make_shared<KXImageView>(Rect(0, 0, 20, 20));
    EXPECT_EQ(v->imageLayer().overrideView(), v.get());
    (void)v->snapshot();
    const uint64_t draws = v->drawCount();
    const gfx::Image red = gfx::Image::filled(20, 20, gfx::Color::rgba(1, 0, 0));
    v->setImage(red);
    EXPECT_TRUE(v->layerContents().sameData(red));
    gfx::Image shot = v->snapshot();
    EXPECT_EQ(v->drawCount(), draws);
    EXPECT_EQ(shot.pixelARGB(10, 10), 0xFFFF0000u);

    // With a style the view draws: the fill, then the image inside the shape.
    v->setStyle(KXSolidFillStyle::styleWithColor(gfx::Color::rgba(0, 1, 0), KXContentStyle::styleWithNext(nullptr)));
    EXPECT_EQ(v->imageLayer().overrideView(), nullptr);
    EXPECT_TRUE(v->layerContents().isNull());
    shot = v->snapshot();
    EXPECT_GT(v->drawCount(), draws);
    EXPECT_EQ(shot.pixelARGB(10, 10), 0xFFFF0000u);
    v->setStyle(nullptr);
    EXPECT_EQ(v->imageLayer().overrideView(), v.get());
}

}  // namespace

TEST_F(ImageViewTest, ImagesAreDecodedAtTheSizeTheViewShowsThem) {
    // A 1200 × 900 picture in a 60 × 40 view that fills and clips: decoded to
    // cover the view on this screen, its size in points kept; not kept in the
    // memory table, where a larger view would find it too small.
    const std::string url = freshURL("/image/1200/900");
    auto small = std::make_shared<KXImageView>(Rect(0, 0, 60, 40));
    small->setContentMode(gfx::ContentMode::AspectFill);
    small->setURL(url);
    ASSERT_TRUE(runUntil([&] { return !small->isLoading(); }));
    const double scale = std::max(1.0, gfx::screenScale());
    EXPECT_EQ(small->image().pixelWidth(), int(std::ceil(60 * scale)));
    EXPECT_EQ(small->image().sourcePixelWidth(), 1200);
    EXPECT_EQ(small->image().size(), gfx::Size(1200, 900));
    EXPECT_FALSE(KXURLCache::sharedCache().hasImageForURL(url));
    // A view that takes the image's size, or places it without scaling, gets it whole.
    for (auto mode : {gfx::ContentMode::Center, gfx::ContentMode::TopLeft}) {
        auto whole = std::make_shared<KXImageView>(Rect(0, 0, 60, 40));
        whole->setContentMode(mode);
        whole->setURL(url);
        ASSERT_TRUE(runUntil([&] { return !whole->isLoading(); }));
        EXPECT_EQ(whole->image().pixelWidth(), 1200);
    }
    auto sized = std::make_shared<KXImageView>(Rect(0, 0, 60, 40));
    sized->setAutoresizesToImage(true);
    sized->setURL(url);
    ASSERT_TRUE(runUntil([&] { return !sized->isLoading(); }));
    EXPECT_EQ(sized->image().pixelWidth(), 1200);
}
