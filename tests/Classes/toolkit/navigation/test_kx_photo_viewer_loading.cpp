// The photo viewer over a source that loads: the source as the screen's
// model, progress and status without a page, pictures fetched from the
// local HTTP server, and the full picture held back while paging settles.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "../loading/LoadingTestSupport.h"
#include "PhotoTestSupport.h"
#include "UiTestUtil.h"
#include "toolkit/loading/KXURLCache.h"
#include "toolkit/loading/KXURLRequestQueue.h"
#include "toolkit/navigation/KXPhotoViewController.h"
#include "ui/NavigationBar.h"
#include "ui/NavigationController.h"

using loadingtest::runUntil;

namespace {

// Drives a photo viewer on a headless screen and checks how it follows its source. A test changes
// the shared source first, then sends the matching notice and runs a turn, because the viewer
// reads the source's state in answer to the notice. Paging delays pass on the screen's own clock
// through advance, while pictures come over HTTP and have to be awaited with runUntil.
class KXPhotoViewerLoadingTest : public phototest::PhotoScreenTest {
protected:
    void TearDown() override {
        viewer.reset();
        nav.reset();
        PhotoScreenTest::TearDown();
    }
    // Photo i asks for a large picture of 100 + i points a side, so the size that arrives tells
    // which photo was loaded: photo 1 gives 101 by 101. No notice is sent, so call this before
    // show() or follow it with didFinishLoad().
    void addPhotos(int count) {
        for (int i = 0; i < count; ++i) {
            const std::string n = std::to_string(100 + i);
            source->add({{KXPhotoVersionLarge, phototest::freshURL("/image/" + n + "/" + n)},
                         {KXPhotoVersionThumbnail, phototest::freshURL("/image/20/" + std::to_string(20 + i))}});
        }
    }
    void show() {
        viewer = std::make_shared<KXPhotoViewController>(source);
        nav = std::make_shared<ui::NavigationController>(viewer);
        ui::setRootViewController(window(), nav);
        screen->advance(0.5);
    }

    std::shared_ptr<KXPhotoViewController> viewer;
    std::shared_ptr<ui::NavigationController> nav;
};

TEST_F(KXPhotoViewerLoadingTest, ALoadingSourceShowsProgressThenItsPhotosFromTheNetwork) {
    show();
    // Comparing the whole list also shows that just one load was asked for.
    EXPECT_EQ(source->loads, std::vector<bool>{true}) << "no centre photo yet: the viewer asks for more";
    source->loading = true;
    source->didStartLoad();
    screen->runTurn();
    ASSERT_TRUE(viewer->photoStatusView());
    EXPECT_FALSE(viewer->photoStatusView()->isHidden());
    EXPECT_TRUE(viewer->photoStatusView()->isShowingProgress());

    addPhotos(2);
    // The photos are in place and the flag is down before the notice goes out, so the viewer finds
    // two finished photos when it looks.
    source->loading = false;
    source->didFinishLoad();
    screen->runTurn();
    EXPECT_TRUE(viewer->photoStatusView()->isHidden());
    EXPECT_EQ(viewer->title(), "1 of 2");
    auto page = viewer->centerPhotoView();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->photo(), source->photos[0]);
    // The page has its photo but no picture yet, so there is nothing to save.
    EXPECT_FALSE(viewer->navigationItem().rightBarButtonItem()->isEnabled());
    ASSERT_TRUE(runUntil([&] { return page->hasRealImage(); }));
    EXPECT_EQ(page->image().size(), ui::Size(100, 100));
    EXPECT_TRUE(viewer->navigationItem().rightBarButtonItem()->isEnabled()) << "the loaded picture can be saved";
}

TEST_F(KXPhotoViewerLoadingTest, AnEmptyOrFailedSourceSaysSoWithoutAPage) {
    show();
    EXPECT_EQ(viewer->statusText(), "This photo set contains no photos.");
    source->loading = true;
    source->didStartLoad();
    screen->runTurn();
    // The source stays empty throughout, so only the failure notice can turn the text from the
    // empty message into the error.
    source->loading = false;
    source->didFailLoadWithError(core::Error("test", 5, "broken"));
    screen->runTurn();
    EXPECT_EQ(viewer->statusText(), "Error");
}

TEST_F(KXPhotoViewerLoadingTest, PagingHoldsTheFullPictureBackUntilItSettles) {
    addPhotos(3);
    show();
    auto first = viewer->centerPhotoView();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->photoVersion(), KXPhotoVersionLarge) << "the first page loads its picture at once";

    viewer->nextAction();
    screen->runTurn();
    ASSERT_EQ(viewer->centerPhotoIndex(), 1);
    auto second = viewer->centerPhotoView();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->photo(), source->photos[1]);
    EXPECT_NE(second->photoVersion(), KXPhotoVersionLarge) << "only a preview while paging";
    EXPECT_TRUE(viewer->isLoadTimerRunning());
    // The two advances bracket the delay: still a preview after 0.4 seconds, the large version by
    // about 0.55.
    screen->advance(0.4);
    EXPECT_NE(second->photoVersion(), KXPhotoVersionLarge);
    screen->advance(0.15);
    EXPECT_EQ(second->photoVersion(), KXPhotoVersionLarge);
    ASSERT_TRUE(runUntil([&] { return second->hasRealImage() && !second->isLoading(); }));
    EXPECT_EQ(second->image().size(), ui::Size(101, 101));
    EXPECT_GT(source->photos[1]->size().width, 0) << "the first picture at hand gave the photo a size";
}

TEST_F(KXPhotoViewerLoadingTest, AViewerGoneDuringALoadStopsIt) {
    addPhotos(1);
    // The delayed answer keeps the request in flight while the viewer is taken down.
    source->photos[0]->urls[KXPhotoVersionLarge] = phototest::freshURL("/image/90/90?delay=3");
    show();
    auto page = viewer->centerPhotoView();
    ASSERT_TRUE(page);
    // The queue may hand the request out a turn later on a busy machine.
    ASSERT_TRUE(runUntil([&] { return page->request() != nullptr; }));
    auto request = page->request();
    ASSERT_TRUE(request->isLoading());
    // The page, the window's root, the controller and the viewer all have to be let go; one
    // reference left would keep the viewer alive and its request running.
    page.reset();
    ui::setRootViewController(window(), nullptr);
    nav.reset();
    viewer.reset();
    screen->runTurn();
    EXPECT_FALSE(request->isLoading());
    (void)runUntil([] { return false; }, 1.2);
}

TEST_F(KXPhotoViewerLoadingTest, DeletingTheCentrePhotoMovesToTheNextValidOne) {
    addPhotos(3);
    show();
    // Index 2 is the last of three, so once it is deleted no later photo can take its place.
    viewer->showPhotoAtIndex(2);
    screen->runTurn();
    viewer->showActivity("Deleting");
    ASSERT_TRUE(viewer->view()->viewWithTag(KXPhotoViewController::kActivityTag));
    EXPECT_FALSE(viewer->scrollView()->scrollEnabled());

    // Another photo's deletion leaves the screen as it is.
    source->didDeleteObject(KXObject(), ui::IndexPath(0, 0));
    EXPECT_TRUE(viewer->view()->viewWithTag(KXPhotoViewController::kActivityTag));

    source->photos.pop_back();
    // The object passed is empty, so the row is what names the photo. With two photos left, old
    // index 2 is out of range and the viewer falls back to 1.
    source->didDeleteObject(KXObject(), ui::IndexPath(0, 2));
    screen->runTurn();
    EXPECT_FALSE(viewer->view()->viewWithTag(KXPhotoViewController::kActivityTag));
    EXPECT_TRUE(viewer->scrollView()->scrollEnabled());
    EXPECT_EQ(viewer->centerPhotoIndex(), 1);
    EXPECT_EQ(viewer->title(), "2 of 2");
    ASSERT_TRUE(viewer->centerPhotoView());
    EXPECT_EQ(viewer->centerPhotoView()->photo(), source->photos[1]);
}

}  // namespace
