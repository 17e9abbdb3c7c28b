// The photo viewer over a photo source whose pictures the URL cache holds:
// paging, the title and buttons, the slideshow, and saving a photo.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "UiTestUtil.h"
#include "graphics/Context.h"
#include "support/TestSupport.h"
#include "toolkit/loading/KXURLCache.h"
#include "toolkit/navigation/KXPhotoViewController.h"
#include "ui/AlertView.h"
#include "ui/NavigationController.h"

namespace {

// A photo source kept in memory feeds a KXPhotoViewController inside a navigation controller, and
// the tests page through it, play it and save from it. Pictures come from the shared URL cache,
// filled before the viewer is shown, so a photo without a cached picture is one that has not
// loaded. Saving is steered into a temporary folder through the user's folder configuration, which
// lets the tests inspect the files written. The viewer acts on screen time, so most steps run a
// turn or advance the clock before checking.
struct ViewerPhoto : KXPhoto {
    std::string url;
    ui::Size natural;
    std::string URLForVersion(int version) const override {
        return version == KXPhotoVersionLarge ? url : std::string();
    }
    ui::Size size() const override { return natural; }
    void setSize(ui::Size s) override { natural = s; }
};

struct ViewerSource : KXPhotoSource {
    std::vector<std::shared_ptr<ViewerPhoto>> photos;
    std::string title() const override { return "Holiday"; }
    int numberOfPhotos() const override { return int(photos.size()); }
    std::shared_ptr<KXPhoto> photoAtIndex(int index) const override {
        // An index outside the list answers null at either end: with three photos, both -1 and 3
        // do.
        return index >= 0 && size_t(index) < photos.size() ? photos[size_t(index)] : nullptr;
    }
};

class KXPhotoViewerTest : public uitest::ScreenTest {
protected:
    void SetUp() override {
        // The configuration file names a Pictures folder inside the temporary one but does not
        // create it. Saving has to do that, and one test relies on being able to block it.
        ScreenTest::SetUp();
        // The pictures folder, through the user's folder settings.
        std::ofstream(dirs.file("user-dirs.dirs")) << "XDG_PICTURES_DIR=\"" << dirs.path() << "/Pictures\"\n";
    }
    void TearDown() override {
        viewer.reset();
        nav.reset();
        // The cache is shared and the photo addresses repeat from test to test. If 1.jpg stayed
        // cached after a test with three photos, the save test could not count on its second photo
        // having no picture.
        KXURLCache::sharedCache().removeAllImages();
        ScreenTest::TearDown();
    }
    // `cached` photos have their picture in the cache; the rest have none yet.
    std::shared_ptr<ViewerSource> source(int count, int cached) {
        auto s = std::make_shared<ViewerSource>();
        for (int i = 0; i < count; ++i) {
            auto p = std::make_shared<ViewerPhoto>();
            p->url = "http://photos.example/" + std::to_string(i) + ".jpg";
            // The first photos get the pictures: source(2, 1) caches 0.jpg and leaves 1.jpg
            // without one.
            if (i < cached) {
                gfx::Context ctx = gfx::Context::bitmap(60, 40);
                // The red share grows with the index, so that neighbouring pictures differ.
                ctx.setFillColor(ui::Color(0.1 * i, 0.5, 0.3));
                ctx.fillRect(ui::Rect(0, 0, 60, 40));
                KXURLCache::sharedCache().storeImage(ctx.makeImage(), p->url);
            }
            s->photos.push_back(p);
        }
        return s;
    }
    // Puts the viewer at the root of a navigation controller, which carries the title and the save
    // button, and allows half a second for the first photo to settle.
    void show(std::shared_ptr<ViewerSource> s) {
        viewer = std::make_shared<KXPhotoViewController>(s);
        nav = std::make_shared<ui::NavigationController>(viewer);
        ui::setRootViewController(window(), nav);
        screen->advance(0.5);
    }
    // Looked up afresh on each call, so a check sees the button the viewer has now and not one
    // kept from before.
    ui::BarButtonItemPtr saveButton() { return viewer->navigationItem().rightBarButtonItem(); }

    // This must stay declared before config, whose initialiser asks it for the path. Destruction
    // runs the other way, so the environment override ends before the folder object does.
    testsupport::TempDir dirs;
    testsupport::ScopedEnv config{"XDG_CONFIG_HOME", dirs.path()};
    std::shared_ptr<KXPhotoViewController> viewer;
    std::shared_ptr<ui::NavigationController> nav;
};

TEST_F(KXPhotoViewerTest, TitleAndButtonsFollowThePage) {
    show(source(3, 3));
    EXPECT_EQ(viewer->title(), "1 of 3");
    EXPECT_FALSE(viewer->previousButton()->isEnabled());
    EXPECT_TRUE(viewer->nextButton()->isEnabled());
    viewer->nextButton()->trigger();
    screen->runTurn();
    EXPECT_EQ(viewer->centerPhotoIndex(), 1);
    // Indexes start at 0 and titles at 1, so index 1 reads as the second of three.
    EXPECT_EQ(viewer->title(), "2 of 3");
    EXPECT_TRUE(viewer->previousButton()->isEnabled());
    viewer->nextAction();
    screen->runTurn();
    EXPECT_EQ(viewer->title(), "3 of 3");
    EXPECT_FALSE(viewer->nextButton()->isEnabled());
    // The action is called directly because the button is already disabled here, and the viewer
    // itself has to stop at the last photo.
    viewer->nextAction();
    screen->runTurn();
    EXPECT_EQ(viewer->centerPhotoIndex(), 2) << "no page past the last";
}

TEST_F(KXPhotoViewerTest, OnePhotoShowsTheSourceTitleAndNoPaging) {
    show(source(1, 1));
    // With a single photo a count would say little, so the source's own title is shown instead of
    // "1 of 1".
    EXPECT_EQ(viewer->title(), "Holiday");
    EXPECT_FALSE(viewer->previousButton()->isEnabled());
    EXPECT_FALSE(viewer->nextButton()->isEnabled());
}

TEST_F(KXPhotoViewerTest, EmptySourceSaysSo) {
    show(source(0, 0));
    EXPECT_EQ(viewer->statusText(), "This photo set contains no photos.");
    EXPECT_EQ(viewer->centerPhotoView(), nullptr);
    EXPECT_FALSE(saveButton()->isEnabled());
}

TEST_F(KXPhotoViewerTest, SwipingPagesUpdatesTheTitle) {
    show(source(3, 3));
    // The finger moves 100 points to the left, which brings in the next photo. The half second
    // after it lifts lets the scroll come to rest.
    screen->touchDown({200, 240});
    screen->touchMove({100, 240});
    screen->touchUp({100, 240});
    screen->advance(0.5);
    EXPECT_EQ(viewer->centerPhotoIndex(), 1);
    EXPECT_EQ(viewer->title(), "2 of 3");
}

TEST_F(KXPhotoViewerTest, SlideshowAdvancesAndWraps) {
    show(source(2, 2));
    viewer->playAction();
    // The slideshow steps every two seconds. The extra hundredth puts the clock just past the
    // first step, and two more seconds pass the second, which wraps from index 1 back to 0.
    screen->advance(2.01);
    EXPECT_EQ(viewer->centerPhotoIndex(), 1);
    screen->advance(2.0);
    EXPECT_EQ(viewer->centerPhotoIndex(), 0);
    viewer->pauseAction();
    screen->advance(4.0);
    EXPECT_EQ(viewer->centerPhotoIndex(), 0);
}

TEST_F(KXPhotoViewerTest, SaveWaitsForARealPictureAndThenReadsSaved) {
    show(source(2, 1));
    viewer->nextAction();
    screen->runTurn();
    EXPECT_FALSE(saveButton()->isEnabled()) << "the second photo has no picture yet";
    viewer->previousAction();
    screen->runTurn();
    ASSERT_TRUE(saveButton()->isEnabled());
    // Saving finishes within the trigger, so the title and the button are checked without running
    // a turn.
    saveButton()->trigger();
    EXPECT_EQ(saveButton()->title(), "Saved");
    EXPECT_FALSE(saveButton()->isEnabled());
    std::vector<std::filesystem::path> files;
    // The folder exists only because the save made it, and exactly one file shows that the picture
    // was written once.
    for (const auto& entry : std::filesystem::directory_iterator(dirs.path() + "/Pictures")) files.push_back(entry.path());
    ASSERT_EQ(files.size(), 1u);
    // The file is a PNG although the photo's address ends in .jpg: the extension does not follow
    // the address.
    EXPECT_EQ(files[0].extension(), ".png");
    auto decoded = gfx::Image::decode(testsupport::readFile(files[0].string()));
    ASSERT_TRUE(decoded.ok());
    EXPECT_EQ(decoded.value().size(), ui::Size(60, 40));
}

TEST_F(KXPhotoViewerTest, FailedSaveIsReportedAndCanBeTriedAgain) {
    // The pictures folder cannot be made: a file is in its way.
    std::ofstream(dirs.file("Pictures")) << "not a folder";
    show(source(1, 1));
    ASSERT_TRUE(saveButton()->isEnabled());
    saveButton()->trigger();
    screen->runTurn();
    EXPECT_NE(saveButton()->title(), "Saved");
    // The button stays enabled after the failure, unlike after a successful save, so the user can
    // try again.
    EXPECT_TRUE(saveButton()->isEnabled());
    ui::AlertView* alert = ui::topAlertView(window());
    // The alert is asserted before its title is read, since the pointer is null when none is
    // showing.
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "The photo could not be saved.");
}

}  // namespace
