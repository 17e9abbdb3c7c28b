// Animated GIFs: frames composited by disposal, per-frame delays, frames
// scaled to the size they are shown at, caps against hostile files, and the
// animated avatar loader against the local picture server.
#include <gtest/gtest.h>

#include <atomic>

#include "content/AnimatedGif.h"
#include "content/GifIconLoader.h"
#include "content/ZBDownloadGate.h"
#include "core/Worker.h"
#include "loader_test_support.h"
#include "services/ShellState.h"
#include "services/ZBCacheManager.h"
#include "ui/ImageView.h"

namespace {

using loadertest::GifFrame;
using loadertest::solidFrame;
using loadertest::waitFor;

constexpr uint32_t kRed = 0xFFFF0000u, kBlue = 0xFF0000FFu, kGreen = 0xFF00FF00u;

// 4 × 4: red everywhere; then blue over the top-left quarter (cleared to
// nothing afterwards); then green over the bottom-right quarter.
std::string threeFrameGif() {
    GifFrame blue = solidFrame(2, 2, 3, 5, 2);
    GifFrame green = solidFrame(2, 2, 2, 20, 1);
    green.left = green.top = 2;
    return loadertest::gif(4, 4, {solidFrame(4, 4, 1, 0, 1), blue, green});
}

TEST(AnimatedGifDecoding, FramesAreCompositedByDisposalWithTheirOwnDelays) {
    auto decoded = AnimatedGifDecoding::decodeFrames(threeFrameGif(), gfx::Size(50, 50), 1.0);
    ASSERT_TRUE(decoded) << decoded.error().describe();
    ASSERT_EQ(decoded->frames.size(), 3u);
    struct Probe {
        size_t frame;
        int x, y;
        uint32_t argb;
    } probes[] = {
        {0, 0, 0, kRed},   {0, 3, 3, kRed},
        {1, 0, 0, kBlue},  {1, 3, 3, kRed},   // drawn over the first frame
        {2, 0, 0, 0},      {2, 3, 0, kRed},   // the blue quarter was cleared to the background
        {2, 3, 3, kGreen},
    };
    for (const Probe& p : probes)
        EXPECT_EQ(decoded->frames[p.frame].pixelARGB(p.x, p.y), p.argb)
            << "frame " << p.frame << " at " << p.x << "," << p.y;
    // A delay of 0 shows as 100 ms, as browsers do; others are kept.
    ASSERT_EQ(decoded->delays.size(), 3u);
    EXPECT_DOUBLE_EQ(decoded->delays[0], 0.1);
    EXPECT_DOUBLE_EQ(decoded->delays[1], 0.05);
    EXPECT_DOUBLE_EQ(decoded->delays[2], 0.2);
    EXPECT_NEAR(decoded->duration, 0.35, 1e-9);
}

TEST(AnimatedGifDecoding, FramesAreScaledToTheSizeTheyAreShownAt) {
    struct Case {
        int w, h;
        double scale;
        bool cover;
        int pw, ph;       // pixels kept
        double pointsW;   // width shown
    } cases[] = {
        {200, 100, 2.0, false, 100, 50, 50},  // inside 50 × 50 points at 2 pixels a point
        {200, 100, 1.0, false, 50, 25, 50},
        {40, 40, 2.0, false, 40, 40, 40},     // smaller pictures are not enlarged
        {30, 300, 2.0, false, 10, 100, 5},
        {400, 200, 2.0, true, 200, 100, 100}, // covering 50 × 50: 100 × 50 points
        {120, 80, 2.0, true, 120, 80, 75},    // never more pixels than the source
        {40, 40, 2.0, true, 40, 40, 40},
        {3000, 10, 2.0, true, 400, 1, 3000},  // a very long side keeps four boxes of pixels
    };
    for (const Case& c : cases) {
        const std::string bytes =
            loadertest::gif(c.w, c.h, {solidFrame(c.w, c.h, 1, 10), solidFrame(c.w, c.h, 3, 10)});
        auto decoded = AnimatedGifDecoding::decodeFrames(bytes, gfx::Size(50, 50), c.scale, c.cover);
        ASSERT_TRUE(decoded) << c.w << "x" << c.h;
        ASSERT_EQ(decoded->frames.size(), 2u);
        for (const auto& f : decoded->frames) {
            EXPECT_EQ(f.pixelWidth(), c.pw) << c.w << "x" << c.h;
            EXPECT_EQ(f.pixelHeight(), c.ph) << c.w << "x" << c.h;
            EXPECT_NEAR(f.size().width, c.pointsW, 1e-9) << c.w << "x" << c.h;
        }
    }
}

TEST(AnimatedGifDecoding, HostileAndBrokenFilesEndCleanly) {
    // A tiny file of a screen past the caps is refused from its header; one
    // whose frames would each be a huge canvas holds one screen and keeps its
    // frames at the size they are shown at.
    std::vector<GifFrame> dots(40, solidFrame(1, 1, 1, 1));
    auto hugeScreen = AnimatedGifDecoding::decodeFrames(loadertest::gif(20000, 20000, dots), gfx::Size(50, 50), 2);
    ASSERT_FALSE(hugeScreen);
    EXPECT_EQ(hugeScreen.error().code, gfx::imageerr::TooLarge);
    auto manyCanvases = AnimatedGifDecoding::decodeFrames(loadertest::gif(3000, 3000, dots), gfx::Size(50, 50), 2);
    ASSERT_TRUE(manyCanvases) << manyCanvases.error().describe();
    ASSERT_EQ(manyCanvases->frames.size(), 40u);
    EXPECT_EQ(manyCanvases->frames.back().pixelWidth(), 100);
    EXPECT_EQ(manyCanvases->frames.back().pixelHeight(), 100);

    // A file cut inside its third frame keeps the two complete ones.
    const std::string whole = threeFrameGif();
    auto cut = AnimatedGifDecoding::decodeFrames(whole.substr(0, whole.size() - 8), gfx::Size(50, 50), 1);
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->frames.size(), 2u);
    // Cut inside the first frame: no picture.
    EXPECT_FALSE(AnimatedGifDecoding::decodeFrames(whole.substr(0, 40), gfx::Size(50, 50), 1));

    struct Case {
        std::string bytes;
        bool gif;
    } headers[] = {{"GIF89a\x01", true}, {"GIF87a\x01", true}, {"GIF89a", false}, {"GIF88a\x01", false},
                   {"\x89PNG\r\n\x1a\n", false}};
    for (const Case& c : headers) EXPECT_EQ(AnimatedGifDecoding::GIFHeaderCheck(c.bytes), c.gif) << c.bytes;
}

TEST(AnimatedGifIcon, GifsAnimateAndStillsShowAsOnePicture) {
    auto icon = AnimatedGifIcon::create();
    auto animated = icon->getAnimationForGifWithDataWithSize(threeFrameGif(), gfx::Size(50, 50));
    auto still = icon->getAnimationForGifWithDataWithSize(loadertest::png(30, 20), gfx::Size(50, 50));
    auto nothing = icon->getAnimationForGifWithDataWithSize("<html></html>", gfx::Size(50, 50));
    ASSERT_TRUE(waitFor([&] { return animated->isAnimating() && !still->image().isNull(); }));
    EXPECT_EQ(animated->animationImages().size(), 3u);
    EXPECT_EQ(animated->animationRepeatCount(), 0);
    EXPECT_NEAR(animated->animationDuration(), 0.35, 1e-9);
    EXPECT_DOUBLE_EQ(animated->frame().width(), 4);  // resized to its picture
    EXPECT_EQ(still->animationImages().size(), 1u);
    EXPECT_FALSE(still->isAnimating());
    EXPECT_DOUBLE_EQ(still->frame().width(), 30);
    EXPECT_DOUBLE_EQ(still->frame().height(), 20);
    ASSERT_TRUE(core::waitForIdle(15));
    EXPECT_TRUE(nothing->image().isNull());
}

// ---- against the picture server ---------------------------------------------------------------

class GifLoaderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        server_ = new loadertest::PictureServer();
        ASSERT_TRUE(server_->start()) << server_->server.error();
        server_->put("anim.gif", loadertest::gif(400, 200, {solidFrame(400, 200, 1, 10), solidFrame(400, 200, 3, 30)}));
        server_->put("small.gif", loadertest::gif(40, 40, {solidFrame(40, 40, 1, 10), solidFrame(40, 40, 2, 10)}));
    }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }
    // Downloads still running end before the next test.
    void TearDown() override { EXPECT_TRUE(core::waitForIdle(15)); }
    static std::string address(const std::string& path) {
        static std::atomic<int> n{0};
        return server_->url(path) + "?g=" + std::to_string(++n);
    }
    static size_t requestCount(const std::string& url) {
        return server_->requests(url.substr(url.find('/', 7))).size();
    }
    static std::shared_ptr<ui::ImageView> avatarView() {
        return ui::View::make<ui::ImageView>(gfx::Rect(0, 0, 50, 50));
    }
    static loadertest::PictureServer* server_;
};

loadertest::PictureServer* GifLoaderTest::server_ = nullptr;

TEST_F(GifLoaderTest, OneDownloadServesEveryViewAndIsStoredScaledForTheLoadersForum) {
    // The screen's forum, not whichever forum is current when the download ends.
    const std::string forum = server_->url("/forum-a/");
    ShellState::setCurrentForum(server_->url("/forum-b/"), "B", 2);
    auto loader = GifIconLoader::initWithURLString(forum);
    const std::string url = address("/slow/0.2/anim.gif");
    std::vector<std::shared_ptr<ui::ImageView>> views;
    for (int i = 0; i < 5; ++i) {
        views.push_back(avatarView());
        loader->getIconGifFromURLIconViewIconGifURL("dora", views.back(), url);
    }
    ASSERT_TRUE(waitFor([&] {
        for (auto& v : views)
            if (!v->isAnimating()) return false;
        return true;
    }));
    EXPECT_EQ(requestCount(url), 1u);
    for (auto& v : views) {
        ASSERT_EQ(v->animationImages().size(), 2u);
        // 400 × 200 shown in 50 points: kept as 200 × 100 pixels, not full
        // size; it covers the view, which fills and clips.
        EXPECT_EQ(v->animationImages()[0].pixelWidth(), 200);
        EXPECT_EQ(v->animationImages()[0].pixelHeight(), 100);
        EXPECT_EQ(v->contentMode(), gfx::ContentMode::AspectFill);
        EXPECT_TRUE(v->clipsToBounds());
    }
    EXPECT_NEAR(views[0]->animationDuration(), 0.4, 1e-6);
    ASSERT_TRUE(waitFor([&] { return loader->runningDownloads() == 0; }));
    auto record = ZBCacheManager::sharedInstance().LoadUserGifIconForumURL(url, forum);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->frames.size(), 2u);
    EXPECT_LE(record->frames[0].pixelWidth(), 200);
    EXPECT_FALSE(ZBCacheManager::sharedInstance().LoadUserGifIconForumURL(url, server_->url("/forum-b/")));

    // Another screen of the forum shows the record at once, without the network.
    auto other = GifIconLoader::initWithURLString(forum);
    auto view = avatarView();
    other->getIconGifFromURLIconViewIconGifURL("dora", view, url);
    EXPECT_TRUE(view->isAnimating());
    EXPECT_EQ(requestCount(url), 1u);
    ShellState::resetCurrentForum();
}

TEST_F(GifLoaderTest, ANonPictureGivesUpAtOnceAndStoresNothing) {
    const std::string forum = server_->url("/forum-a/");
    auto loader = GifIconLoader::initWithURLString(forum);
    const std::string url = address("/html/a.gif");
    auto view = avatarView();
    loader->getIconGifFromURLIconViewIconGifURL("eve", view, url);
    // At once: the download's end, not a poll, ends the request.
    ASSERT_TRUE(waitFor([&] { return requestCount(url) == 1 && loader->runningDownloads() == 0; }, 5));
    EXPECT_FALSE(ZBCacheManager::sharedInstance().LoadUserGifIconForumURL(url, forum));
    EXPECT_TRUE(view->image().isNull());
    loader->getIconGifFromURLIconViewIconGifURL("eve", view, url);
    ASSERT_TRUE(waitFor([&] { return requestCount(url) == 2 && loader->runningDownloads() == 0; }, 5));

    // No user name, or no address: nothing at all.
    const std::string quiet = address("/files/small.gif");
    loader->getIconGifFromURLIconViewIconGifURL("", view, quiet);
    loader->getIconGifFromURLIconViewIconGifURL("eve", view, "");
    ASSERT_TRUE(core::waitForIdle(15));
    EXPECT_EQ(requestCount(quiet), 0u);
}

TEST_F(GifLoaderTest, BannerAnimatesAndLosesItsSpinner) {
    auto banner = AnimatedGif::create();
    auto view = banner->getAnimationImageFromURLWithWidthAndHeight(address("/files/anim.gif"), 300, 50);
    auto spinner = ui::View::make<ui::View>(gfx::Rect(0, 0, 10, 10));
    spinner->setTag(kZBAnimatedGifSpinnerTag);
    view->addSubview(spinner);
    banner.reset();  // the object may go at once: its worker keeps what it needs
    ASSERT_TRUE(waitFor([&] { return view->isAnimating() && view->subviews().empty(); }));
    EXPECT_EQ(view->animationImages().size(), 2u);
    EXPECT_EQ(view->contentMode(), gfx::ContentMode::AspectFit);

    auto failed = AnimatedGif::create()->getAnimationImageFromURLWithWidthAndHeight(address("/html/b.gif"), 300, 50);
    auto spinner2 = ui::View::make<ui::View>(gfx::Rect(0, 0, 10, 10));
    spinner2->setTag(kZBAnimatedGifSpinnerTag);
    failed->addSubview(spinner2);
    ASSERT_TRUE(waitFor([&] { return failed->subviews().empty(); }));
    EXPECT_TRUE(failed->animationImages().empty());
}

}  // namespace
