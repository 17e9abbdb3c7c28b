// The post image loader behind the screens that use it: the photo gallery
// hears only its own loader's notifications, and the post drawer's
// thumbnails are filled by the loader from the local picture server.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "backend/Headless.h"
#include "content/TextTestStyleSheet.h"
#include "content/ZBContentDrawer.h"
#include "content/ZBImageLoader.h"
#include "content/ZBPhotoFullScreenController.h"
#include "core/Files.h"
#include "core/Worker.h"
#include "graphics/Font.h"
#include "loader_test_support.h"
#include "toolkit/style/KXStyleSheet.h"
#include "ui/Button.h"
#include "ui/ImageView.h"
#include "ui/NavigationController.h"
#include "ui/Window.h"

namespace {

using core::Value;
using loadertest::waitFor;

// Runs real loaders against a picture server shared by the suite, with a fresh headless screen for
// each test. One test pins the sender that a loader puts on its notifications, the next relies on
// it to show that a gallery ignores another loader's picture, and the last draws post thumbnails
// and follows them from download to view and file. This host only satisfies the drawer's
// interface, so its actions do nothing.
struct WiringHost : ZBContentHost {
    void fullScreenShowTime(const ZBContentAction&) override {}
    void gotoEmbedURL(const ZBContentAction&) override {}
    void gotoYoutube(const ZBContentAction&) override {}
    void gotoURL(const ZBContentAction&) override {}
    void spoilerShowTime(const ZBContentAction&) override {}
};

class LoaderWiringTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        server_ = new loadertest::PictureServer();
        // A failed assertion returns from this function at once, so no pictures are put on a
        // server that did not start.
        ASSERT_TRUE(server_->start()) << server_->server.error();
        server_->put("a.png", loadertest::png(400, 300));
        server_->put("b.png", loadertest::png(200, 100, gfx::Color::rgb255(10, 200, 10)));
    }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }
    void SetUp() override { screen = std::make_unique<backend::HeadlessScreen>(); }
    // The order matters: the controllers go first, then running downloads get up to 15 seconds to
    // end while the screen still exists, and the screen goes last.
    void TearDown() override {
        gallery.reset();
        nav.reset();
        EXPECT_TRUE(core::waitForIdle(15));
        screen.reset();
    }
    // The counter makes every address new, as in "?wiring=1" and then "?wiring=2". Cache files are
    // named after the address, so a repeated one could be answered from a file, and the checks for
    // a null first answer would fail.
    static std::string address(const std::string& path) {
        static int n = 0;
        return server_->url(path) + "?wiring=" + std::to_string(++n);
    }
    void open(const Value& info, std::shared_ptr<ZBImageLoader> loader) {
        gallery = ZBPhotoFullScreenController::initWithInfoDict(info, std::move(loader));
        // The navigation controller is built around the gallery, so the fixture keeps both and
        // drops both in TearDown.
        nav = std::make_shared<ui::NavigationController>(gallery);
        ui::setRootViewController(screen->window(), nav);
        screen->advance(0.2);
    }

    static loadertest::PictureServer* server_;
    std::unique_ptr<backend::HeadlessScreen> screen;
    std::shared_ptr<ZBPhotoFullScreenController> gallery;
    std::shared_ptr<ui::NavigationController> nav;
};

loadertest::PictureServer* LoaderWiringTest::server_ = nullptr;

TEST_F(LoaderWiringTest, LoaderIsItsOwnNotificationSender) {
    auto loader = ZBImageLoader::create();
    const ZBGalleryImageSource& source = *loader;
    // Senders are compared as plain addresses. A base class part may lie at another address than
    // the whole object, so the source has to report the loader's own pointer.
    EXPECT_EQ(source.notificationSender(), static_cast<const void*>(loader.get()));
    const void* seen = nullptr;
    // The null sender filter lets the observer hear whichever object posts, so the check below
    // tests the real sender instead of presuming it.
    auto obs = core::NotificationCenter::shared().addObserver(
        kZBLoadThumbnailImageSucceed, nullptr, [&](const core::Notification& n) { seen = n.object; });
    EXPECT_TRUE(loader->getGalleryThumbnailImageFromURLIndexPostInfo(address("/files/b.png"), 0, Value()).isNull());
    ASSERT_TRUE(waitFor([&] { return seen != nullptr; }));
    EXPECT_EQ(seen, source.notificationSender());
}

TEST_F(LoaderWiringTest, GalleryTakesItsOwnLoadersPicturesAndNotAnothers) {
    // Six pictures, the first at the centre: the gallery asks for the centre
    // and its neighbour only, so the last position is never its own.
    std::vector<Value> full, thumbs;
    // Full sizes and thumbnails use opposite files at each position, and each call makes a new
    // address, so the twelve pictures are twelve separate downloads.
    for (int i = 0; i < 6; ++i) {
        full.emplace_back(address(i % 2 ? "/files/b.png" : "/files/a.png"));
        thumbs.emplace_back(address(i % 2 ? "/files/a.png" : "/files/b.png"));
    }
    auto other = ZBImageLoader::create();
    auto loader = ZBImageLoader::create();
    open(Value{{"selected_index", 0},
               {"description", "Six pictures"},
               {"full_size_url", Value(full)},
               {"thumbnail_url", Value(thumbs)}},
         loader);

    // Its own loader's downloads arrive: the centre picture enables "Save"
    // and the strip gets its thumbnails.
    ASSERT_TRUE(waitFor([&] {
        // The strip fills all six positions while full sizes load only near the centre, so
        // thumbnail 5 arrives although full size 5 must not.
        screen->runTurn();
        return gallery->fullSizeLoaded(0) && !gallery->scrubber()->thumbnail(0).isNull() &&
               !gallery->scrubber()->thumbnail(5).isNull();
    }));
    EXPECT_TRUE(gallery->saveButton()->isEnabled());
    // Downloads have to end and the screen has to move on before the negative check, or a late
    // picture for position 5 would go unnoticed.
    ASSERT_TRUE(waitFor([&] { return loader->runningDownloads() == 0; }));
    screen->advance(0.1);
    EXPECT_FALSE(gallery->fullSizeLoaded(5));

    // Another screen's loader delivers a picture for the last position: the
    // gallery does not take it.
    const std::string stranger = address("/files/a.png");
    // Index 5 is a valid position that is still empty, so only the sender can make the gallery
    // refuse this picture.
    EXPECT_TRUE(other->getFullSizeImageFromURLIndexPostInfo(stranger, 5, Value()).isNull());
    // The stored file proves that the download succeeded; without it the final check would also
    // pass after a failure.
    ASSERT_TRUE(waitFor([&] {
        return other->runningDownloads() == 0 && core::fileExists(ZBImageLoader::fullSizePath(stranger));
    }));
    screen->advance(0.1);
    screen->runTurn();
    EXPECT_FALSE(gallery->fullSizeLoaded(5));
}

TEST_F(LoaderWiringTest, DrawerThumbnailsAreFilledByTheLoader) {
    gfx::Font::setSystemFamily("DejaVu Sans");
    // The style sheet is global, so it is set before drawing and cleared at the end to keep it
    // from later tests.
    KXStyleSheet::setGlobalStyleSheet(std::make_shared<TextTestStyleSheet>());
    auto canvas = std::make_shared<ui::View>(ui::Rect(0, 0, 320, 2000));
    auto host = std::make_shared<WiringHost>();
    auto loader = ZBImageLoader::create();
    ZBPostDrawingState state;
    state.beginPost(0);
    const std::string good = address("/files/a.png"), bad = address("/missing/a.png");
    const Value parts(std::vector<Value>{Value{{"img", good}}, Value{{"img", bad}}});
    // The drawer gets a bare loader pointer, so the test's own shared pointer keeps the loader
    // alive until the downloads are done.
    ZBContentDrawer::sharedInstance()
        .DrawContentInViewWithControllerViewPositionViewWidthCurrentHeightMaxHeightRowNumberWithContentQuoteFontSizeImageLoaderIsDeletedSpoilFlagPostInfo(
            *canvas, host, 10, 300, 10, 1800, 0, parts, 14, {.ImageLoader = loader.get(), .state = &state});
    // The picture view of each thumbnail button: the 73-point image view.
    std::vector<std::shared_ptr<ui::ImageView>> pictures;
    // A lambda that calls itself needs a named std::function. The walk is depth first in subview
    // order, and the exact width leaves out image views of other sizes.
    std::function<void(const std::shared_ptr<ui::View>&)> walk = [&](const std::shared_ptr<ui::View>& v) {
        if (auto iv = std::dynamic_pointer_cast<ui::ImageView>(v);
            iv && iv->width() == ZBContentDrawer::kThumbImageSize)
            pictures.push_back(iv);
        for (const auto& s : v->subviews()) walk(s);
    };
    walk(canvas);
    ASSERT_EQ(pictures.size(), 2u);
    // Both views must fill, the second with the placeholder, so a null image here means still
    // waiting and not failed.
    ASSERT_TRUE(waitFor([&] { return !pictures[0]->image().isNull() && !pictures[1]->image().isNull(); }));
    ASSERT_TRUE(waitFor([&] { return loader->runningDownloads() == 0; }));
    // The longer side is reduced from 400 to 154.
    EXPECT_EQ(pictures[0]->image().pixelWidth(), 154);  // the list thumbnail of 400 × 300
    EXPECT_TRUE(core::fileExists(ZBImageLoader::thumbnailPath(good)));
    // A failed download shows the placeholder and stores nothing.
    EXPECT_FALSE(core::fileExists(ZBImageLoader::thumbnailPath(bad)));
    canvas.reset();
    KXStyleSheet::setGlobalStyleSheet(nullptr);
}

}  // namespace
