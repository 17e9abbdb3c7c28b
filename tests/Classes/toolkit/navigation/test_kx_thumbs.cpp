// Thumbnails and the thumbnail grid: thumbnails loaded from the local HTTP
// server, taps reported to the delegate and opening the photo, and the
// viewer and grid opening each other.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../loading/LoadingTestSupport.h"
#include "PhotoTestSupport.h"
#include "UiTestUtil.h"
#include "toolkit/loading/KXNavigator.h"
#include "toolkit/loading/KXURLCache.h"
#include "toolkit/loading/KXURLMap.h"
#include "toolkit/loading/KXURLRequestQueue.h"
#include "toolkit/navigation/KXPhotoViewController.h"
#include "toolkit/navigation/KXThumbView.h"
#include "toolkit/navigation/KXThumbsViewController.h"
#include "toolkit/style/KXGlobalSheet.h"
#include "toolkit/style/KXStyleSheet.h"
#include "ui/NavigationBar.h"
#include "ui/NavigationController.h"

using loadingtest::runUntil;
using phototest::TestSource;

namespace {

// Keeps the index of each photo reported as chosen and answers the navigation question with what
// the test has set, or not at all.
class GridDelegate : public KXThumbsViewControllerDelegate {
public:
    std::vector<int> selected;
    std::optional<bool> navigate;
    void thumbsViewControllerDidSelectPhoto(KXThumbsViewController&, const std::shared_ptr<KXPhoto>& photo) override {
        selected.push_back(photo->index());
    }
    std::optional<bool> thumbsViewControllerShouldNavigateToPhoto(KXThumbsViewController&,
                                                                  const std::shared_ptr<KXPhoto>&) override {
        return navigate;
    }
};

// Adds six photos to the source of the base fixture and can show them in a grid on a navigation
// stack, with taps sent through the window.
class KXThumbsTest : public phototest::PhotoScreenTest {
protected:
    void SetUp() override {
        PhotoScreenTest::SetUp();
        for (int i = 0; i < 6; ++i) {
            // Each photo gets a path of its own, ending in 70 to 75, so a thumbnail in the wrong
            // place would show up in its address.
            const std::string thumb = phototest::freshURL("/image/75/" + std::to_string(70 + i));
            source->add({{KXPhotoVersionThumbnail, thumb}, {KXPhotoVersionLarge, thumb + "&large"}});
        }
    }
    void TearDown() override {
        // The grid and its stack are let go before the base fixture takes down what it set up.
        grid.reset();
        nav.reset();
        PhotoScreenTest::TearDown();
    }
    // The grid goes on top of a plain controller, so there is something to return to when it is
    // popped. Calling this again replaces both the grid and the stack of the earlier call.
    void showGrid(std::shared_ptr<GridDelegate> d) {
        grid = std::make_shared<KXThumbsViewController>(d);
        grid->setPhotoSource(source);
        nav = std::make_shared<ui::NavigationController>(std::make_shared<ui::ViewController>());
        ui::setRootViewController(window(), nav);
        nav->pushViewController(grid, false);
        screen->advance(0.5);
    }
    void tapThumb(int index) {
        auto thumb = grid->thumbViewAtIndex(index);
        ASSERT_TRUE(thumb);
        // The centre is converted out of the thumbnail's own coordinates because the tap is sent
        // to the screen, not to the view; it has to find the thumbnail the way a finger would.
        const ui::Rect r = thumb->convertRectTo(thumb->bounds(), nullptr);
        screen->tap({r.midX(), r.midY()});
        screen->advance(0.5);
    }

    std::shared_ptr<KXThumbsViewController> grid;
    std::shared_ptr<ui::NavigationController> nav;
};

TEST(KXThumbView, IsAStyledButtonOnTheThumbnailBackground) {
    auto thumb = ui::View::make<KXThumbView>(ui::Rect(0, 0, 75, 75));
    EXPECT_EQ(thumb->backgroundColor(), KXGlobalDefaultSheet()->thumbnailBackgroundColor());
    // The expected style is looked up in the sheet for each state, so the test follows the style
    // sheet and holds no copy of its values.
    for (unsigned state : {0u, 1u}) {
        auto expected = KXStyleSheet::globalStyleSheet()->styleWithSelector("thumbView:", state);
        EXPECT_EQ(thumb->styleForState(state), expected);
    }
    thumb->setThumbURL("bundle://nothing.png");
    EXPECT_EQ(thumb->thumbURL(), "bundle://nothing.png");
}

TEST_F(KXThumbsTest, TheGridShowsEachPhotosThumbnailFromTheNetwork) {
    showGrid(nullptr);
    EXPECT_EQ(grid->title(), "Holiday");
    // Four places to a row: photos 0 to 3 fill the first, photos 4 and 5 begin the second, and
    // places 6 and 7 stay free.
    EXPECT_EQ(grid->tableView()->numberOfRowsInSection(0), 2);
    EXPECT_FALSE(grid->navigationItem().rightBarButtonItem()) << "no delegate, no Done button";
    for (int i = 0; i < 6; ++i) {
        auto thumb = grid->thumbViewAtIndex(i);
        ASSERT_TRUE(thumb) << i;
        EXPECT_FALSE(thumb->isHidden());
        EXPECT_EQ(thumb->thumbURL(), source->photos[size_t(i)]->URLForVersion(KXPhotoVersionThumbnail));
    }
    // A free place still has a view, only a hidden one, so code that walks the grid has to check
    // isHidden() as well as null.
    EXPECT_TRUE(grid->thumbViewAtIndex(6)->isHidden()) << "the second row has two free places";
    EXPECT_TRUE(grid->thumbViewAtIndex(7)->isHidden());
    auto last = grid->thumbViewAtIndex(5);
    // The picture arrives over HTTP some time after the layout, so the test has to wait for it
    // before it can ask for the size.
    ASSERT_TRUE(runUntil([&] { return !last->imageForCurrentState().isNull(); }));
    EXPECT_EQ(last->imageForCurrentState().size(), ui::Size(75, 75));
}

TEST_F(KXThumbsTest, ATappedThumbnailIsReportedAndOpensThePhotoUnlessTheDelegateDeclines) {
    struct Case {
        std::optional<bool> navigate;
        bool opens;
    } cases[] = {{std::nullopt, true}, {true, true}, {false, false}};
    // The choice is reported in all three cases. Opening is the default: no answer works like
    // true, and only an explicit false keeps the grid on top.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.navigate ? (*c.navigate ? "yes" : "no") : "no answer");
        auto d = std::make_shared<GridDelegate>();
        d->navigate = c.navigate;
        showGrid(d);
        ASSERT_TRUE(grid->navigationItem().rightBarButtonItem());
        tapThumb(5);
        EXPECT_EQ(d->selected, std::vector<int>{5});
        // The cast gives null when the top controller is still the grid, which is how the declined
        // case is recognised.
        auto* viewer = dynamic_cast<KXPhotoViewController*>(nav->topViewController());
        EXPECT_EQ(viewer != nullptr, c.opens);
        if (viewer) {
            EXPECT_EQ(viewer->centerPhotoIndex(), 5);
            EXPECT_EQ(viewer->photoSource(), source);
        }
        // Takes this round's stack off the window before the next round builds its own.
        ui::setRootViewController(window(), nullptr);
    }
}

TEST_F(KXThumbsTest, DoneTakesTheGridOffTheStack) {
    auto d = std::make_shared<GridDelegate>();
    showGrid(d);
    // Runs the button's action directly, without a tap on the bar.
    grid->navigationItem().rightBarButtonItem()->trigger();
    screen->advance(0.5);
    EXPECT_NE(nav->topViewController(), grid.get());
}

TEST_F(KXThumbsTest, TheViewerOpensTheGridAndTheGridMovesTheViewer) {
    auto viewer = std::make_shared<KXPhotoViewController>(source);
    // Here the viewer is the root and opens the grid itself, so choosing a photo should go back to
    // this viewer and not push another.
    nav = std::make_shared<ui::NavigationController>(viewer);
    ui::setRootViewController(window(), nav);
    screen->advance(0.5);
    viewer->showThumbnails();
    screen->advance(1);
    // The stack hands out a plain pointer; going through shared_from_this() gives the test a share
    // in the grid. If the viewer were still on top the cast would be null and the next line would
    // stop the test.
    grid = std::dynamic_pointer_cast<KXThumbsViewController>(nav->topViewController()->shared_from_this());
    ASSERT_TRUE(grid);
    EXPECT_EQ(grid->photoSource(), source);
    // Indexes count from 0 and the title from 1, so thumbnail 3 is shown as "4 of 6".
    tapThumb(3);
    screen->advance(1);
    EXPECT_EQ(nav->topViewController(), viewer.get()) << "the grid went back to the viewer";
    EXPECT_EQ(viewer->centerPhotoIndex(), 3);
    EXPECT_EQ(viewer->title(), "4 of 6");
    EXPECT_EQ(nav->viewControllers().size(), 1u) << "no second viewer";
}


// A source whose grid has an address of its own.
class AddressedThumbsSource : public TestSource {
public:
    // Gives an address for this one name only; asked for another name, it returns an empty string.
    std::string URLValueWithName(const std::string& name) const override {
        return name == "KXThumbsViewController" ? "zbtest://holiday/grid" : std::string();
    }
};

TEST_F(KXThumbsTest, AnAddressedGridIsMadeOnceForTheViewerAndOpenedByItsAddress) {
    KXNavigator& navigator = KXNavigator::navigator();
    // The navigator is shared by the whole process, so it is reset here and again at the end;
    // otherwise the window and the mapping of one test would reach the next.
    navigator.resetForTesting();
    navigator.setWindow(screen->windowPtr());
    // The address must be mapped before showThumbnails() is called, since the viewer opens the
    // grid through it.
    navigator.URLMap().fromToViewController("zbtest://holiday/grid", KXThumbsViewController::targetClass());
    auto addressed = std::make_shared<AddressedThumbsSource>();
    // These photos have no addresses at all; the test needs only their number and order.
    for (int i = 0; i < 4; ++i) addressed->add({});
    auto viewer = std::make_shared<KXPhotoViewController>(addressed);
    nav = std::make_shared<ui::NavigationController>(viewer);
    navigator.setRootViewController(nav);
    screen->advance(0.5);

    viewer->showThumbnails();
    screen->advance(1);
    grid = std::dynamic_pointer_cast<KXThumbsViewController>(nav->topViewController()->shared_from_this());
    ASSERT_TRUE(grid) << "the address opened the grid on the viewer's stack";
    EXPECT_EQ(grid->delegate(), std::dynamic_pointer_cast<KXThumbsViewControllerDelegate>(viewer))
        << "the grid was made with the viewer as its delegate";
    EXPECT_EQ(navigator.URLMap().storedObjectForURL("zbtest://holiday/grid"), grid);

    // The grid's choice moves the viewer and takes the grid off the stack.
    grid->delegate()->thumbsViewControllerDidSelectPhoto(*grid, addressed->photos[2]);
    screen->advance(1);
    EXPECT_EQ(nav->topViewController(), viewer.get());
    EXPECT_EQ(viewer->centerPhotoIndex(), 2);

    // Opened again: the same grid, by the same address.
    std::weak_ptr<KXThumbsViewController> first = grid;
    // Gives up the test's own share, so that the grid, now off the stack, lives on only if the
    // viewer holds it.
    grid.reset();
    viewer->showThumbnails();
    screen->advance(1);
    EXPECT_EQ(nav->topViewController(), first.lock().get()) << "the viewer keeps its grid";
    // The viewer and its grid: opening the grid a second time does not stack up another.
    EXPECT_EQ(nav->viewControllers().size(), 2u);

    // The stack, the viewer and the navigator, which was given the stack as its root, must all let
    // go before the grid can die. The turn afterwards lets any work put off until then run before
    // the weak pointer is checked.
    nav.reset();
    viewer.reset();
    navigator.resetForTesting();
    screen->runTurn();
    EXPECT_TRUE(first.expired()) << "the map does not keep the grid alive";
}

}  // namespace
