/*
 * Presents popovers on a simulated screen and checks where they land, how they are dismissed and
 * which appearance calls their content hears. The fixture installs a root screen and a content
 * screen that write to one shared log; tests clear that log before the change they study and
 * compare what follows. State such as visibility is checked right after a call, while results of
 * animated changes are read only after settle() or waitIdle(). Two longer tests put a navigation
 * stack inside the popover and interrupt its slides and fades. The phone fixture reuses the same
 * setup to show the full-screen form.
 */
#include <gtest/gtest.h>

#include "CtlRecorder.h"
#include "CtlTestUtil.h"
#include "ui/Application.h"
#include "ui/Button.h"
#include "ui/ControlsInternal.h"
#include "ui/Label.h"
#include "ui/NavigationController.h"
#include "ui/Popover.h"

using namespace ui;
using ctltest::appearances;
using ctltest::Log;
using ctltest::recorder;

namespace {

// Stands in for the program's side of a dismissal: allow is the answer given to the next request,
// asked counts the requests and told the dismissals reported as finished.
class DismissLog : public PopoverControllerDelegate {
public:
    bool popoverShouldDismiss(PopoverController&) override {
        ++asked;
        return allow;
    }
    void popoverDidDismiss(PopoverController&) override { ++told; }
    int asked = 0, told = 0;
    bool allow = true;
};

// Each test starts with root in the window and the popover built but not presented. Tests that
// need a stack inside build a second popover of their own.
class PopoverTest : public ctltest::CtlTest {
protected:
    DeviceKind device() const override { return DeviceKind::Tablet; }
    void SetUp() override {
        CtlTest::SetUp();
        root = recorder("Root", log);
        setRootViewController(window(), root);
        content = recorder("Picker", log);
        popover = std::make_shared<PopoverController>(content);
        popover->setDelegate(delegate);
        // Drops what installing root logged, so tests see only what the popover causes.
        log->clear();
    }
    // The popover goes first and without animation, while the root view it was presented from is
    // still installed. Several tests end with it already dismissed, so this call must also work on
    // a hidden popover.
    void TearDown() override {
        popover->dismiss(false);
        setRootViewController(window(), nullptr);
        CtlTest::TearDown();
    }
    // The panel's frame in window coordinates, or an empty Rect when there is no panel, as on
    // phones or after a dismissal.
    Rect panelInWindow() {
        PopoverPanel* p = popover->panel();
        return p ? p->convertRectTo(p->bounds(), nullptr) : Rect();
    }
    std::shared_ptr<Log> log = std::make_shared<Log>();
    std::shared_ptr<ctltest::Recorder> root, content;
    std::shared_ptr<PopoverController> popover;
    std::shared_ptr<DismissLog> delegate = std::make_shared<DismissLog>();
};

// A screen that writes down, with each "did" call, what is still on the move:
// a did-appear while its own view still slides, a did-disappear while its view
// is still in the window.
class WatchedScreen : public ctltest::Recorder {
public:
    // The base class is initialised before the members, so Recorder gets its copy of log before
    // the parameter is moved into log_. An empty title means a screen without a button.
    WatchedScreen(std::string name, std::shared_ptr<Log> log, std::string buttonTitle = {})
        : Recorder(name, log), log_(std::move(log)), button_(std::move(buttonTitle)) {}
    void viewDidLoad() override {
        Recorder::viewDidLoad();
        auto label = std::make_shared<Label>(Rect(10, 10, 200, 30));
        // This text is how a test finds out from the view tree which screen is showing.
        label->setText(name() + " screen");
        view()->addSubview(label);
        if (button_.empty()) return;
        auto b = std::make_shared<Button>(ButtonType::RoundedRect, Rect(10, 60, 200, 44));
        b->setTitle(button_);
        // onButton is looked up at the tap, not here, so a test may set it after the screen is
        // built.
        b->addAction(TouchUpInside, [this] {
            if (onButton) onButton();
        });
        view()->addSubview(b);
        button = b;
    }
    // Recorder has to log first, because the suffix goes onto the line it just wrote. An early
    // call then reads "Detail.didAppear while sliding" and no longer matches the expected
    // "Detail.didAppear".
    void viewDidAppear(bool animated) override {
        Recorder::viewDidAppear(animated);
        if (view()->isAnimating()) log_->back() += " while sliding";
    }
    void viewDidDisappear(bool animated) override {
        Recorder::viewDidDisappear(animated);
        // The view must have left its window by the time this call comes; otherwise the line just
        // logged is marked.
        if (view()->window()) log_->back() += " while shown";
    }
    std::function<void()> onButton;
    // Null until the view has loaded, and for good when the title is empty.
    std::shared_ptr<Button> button;

private:
    std::shared_ptr<Log> log_;
    std::string button_;
};

// Changes just the device, which turns the floating panel into a full-screen presentation.
class PhonePopoverTest : public PopoverTest {
protected:
    DeviceKind device() const override { return DeviceKind::Phone; }
};

}  // namespace

TEST_F(PopoverTest, HangsBelowItsAnchorAtTheDefaultSize) {
    popover->presentFromRect(Rect(100, 100, 60, 40), *root->view(), ArrowAny, false);
    EXPECT_TRUE(popover->isPopoverVisible());
    // The direction is the way the arrow points: up at the anchor means that the panel hangs below
    // it.
    EXPECT_EQ(popover->popoverArrowDirection(), unsigned(ArrowUp));
    Rect p = panelInWindow();
    // Anchor in the window: (100, 120) to (160, 160).
    EXPECT_NEAR(p.y(), 160, 0.5);
    // The panel is taller than its content by the arrow's height; the content itself keeps the
    // full 320 by 480.
    EXPECT_EQ(p.size, Size(320, 480 + PopoverPanel::kArrowHeight));
    EXPECT_EQ(content->view()->bounds().size, Size(320, 480));
    EXPECT_EQ(appearances(*log), (Log{"Picker.willAppear", "Picker.didAppear"}));
    // The anchor's middle is under the arrow's tip.
    EXPECT_GE(p.x(), 10);
}

// The root view starts 20 points down, so this anchor spans 920 to 960 in a window 1024 high. The
// 64 points left below cannot hold the panel, which goes above and ends at the anchor's top, 920.
TEST_F(PopoverTest, PicksAnotherSideWhenBelowHasNoRoom) {
    popover->presentFromRect(Rect(300, 900, 40, 40), *root->view(), ArrowAny, false);
    EXPECT_EQ(popover->popoverArrowDirection(), unsigned(ArrowDown));
    Rect p = panelInWindow();
    EXPECT_NEAR(p.maxY(), 920, 0.5);
    popover->dismiss(false);
    // Only sideways allowed: to the right of an anchor at the left edge.
    popover->presentFromRect(Rect(10, 400, 40, 40), *root->view(), ArrowLeft | ArrowRight, false);
    EXPECT_EQ(popover->popoverArrowDirection(), unsigned(ArrowLeft));
    // The anchor's right edge is 10 + 40 = 50, and the panel starts there.
    EXPECT_NEAR(panelInWindow().x(), 50, 0.5);
}

// The size set on the content controller applies when the popover is presented; the one set on the
// popover replaces it at once while it is up.
TEST_F(PopoverTest, ContentSizeComesFromTheControllerOrTheCaller) {
    content->setContentSizeForViewInPopover(Size(280, 200));
    popover->presentFromRect(Rect(100, 100, 10, 10), *root->view(), ArrowUp, false);
    EXPECT_EQ(content->view()->bounds().size, Size(280, 200));
    popover->setPopoverContentSize(Size(300, 150));
    EXPECT_EQ(content->view()->bounds().size, Size(300, 150));
}

TEST_F(PopoverTest, OutsideTapAsksAndDismisses) {
    popover->presentFromRect(Rect(100, 100, 60, 40), *root->view(), ArrowAny, false);
    delegate->allow = false;
    // Far from the panel, which hangs near the top left. The delegate is asked once and its
    // refusal keeps the popover up.
    screen->tap(Point(700, 1000));
    EXPECT_EQ(delegate->asked, 1);
    EXPECT_TRUE(popover->isPopoverVisible());
    delegate->allow = true;
    log->clear();
    screen->tap(Point(700, 1000));
    // It counts as hidden as soon as the dismissal starts. The delegate's notice, the didDisappear
    // call and the view's removal are checked after the animation.
    EXPECT_FALSE(popover->isPopoverVisible());
    settle();
    EXPECT_EQ(delegate->told, 1);
    EXPECT_EQ(appearances(*log), (Log{"Picker.willDisappear", "Picker.didDisappear"}));
    EXPECT_EQ(content->view()->window(), nullptr);
}

TEST_F(PopoverTest, TapsInsideAndOnPassthroughViewsKeepItUp) {
    auto below = std::make_shared<Button>(ButtonType::RoundedRect, Rect(600, 900, 100, 40));
    root->view()->addSubview(below);
    int taps = 0;
    below->addAction(TouchUpInside, [&] { ++taps; });
    // A tap on a listed view reaches that view instead of counting as a tap outside.
    popover->setPassthroughViews({below});
    popover->presentFromRect(Rect(100, 100, 60, 40), *root->view(), ArrowAny, false);
    Rect p = panelInWindow();
    screen->tap(Point(p.midX(), p.midY()));
    tap(*below);
    EXPECT_EQ(taps, 1);
    EXPECT_TRUE(popover->isPopoverVisible());
    // Neither tap may even raise the question of dismissal.
    EXPECT_EQ(delegate->asked, 0);
}

TEST_F(PopoverTest, ProgramDismissTellsNobodyAndEscapeIsAUserDismissal) {
    popover->presentFromRect(Rect(100, 100, 60, 40), *root->view(), ArrowAny, false);
    popover->dismiss(false);
    // The count is still 0 here, so the single notice found at the end can only come from Escape.
    EXPECT_EQ(delegate->told, 0);
    popover->presentFromRect(Rect(100, 100, 60, 40), *root->view(), ArrowAny, false);
    screen->key(key::Escape);
    settle();
    EXPECT_EQ(delegate->told, 1);
}

TEST_F(PopoverTest, FollowsItsAnchorWhenTheWindowTurns) {
    root->rotates = true;
    popover->presentFromRect(Rect(600, 100, 60, 40), *root->view(), ArrowUp | ArrowDown, false);
    Rect before = panelInWindow();
    // Without a real turn, comparing before and after would prove nothing.
    ASSERT_TRUE(screen->rotate(3));
    screen->runTurn();
    Rect after = panelInWindow();
    // The turned window is 1024 wide, and the panel keeps its margin of 10 from the right edge;
    // 0.5 allows for rounding.
    EXPECT_LE(after.maxX(), 1024 - 10 + 0.5);
    EXPECT_NE(before, after);
    // Still pointing at the anchor, which kept its place in the root view.
    EXPECT_NEAR(after.y(), 20 + 140, 0.5);
}

// A stack in the popover: Escape while a push inside it still slides takes
// the popover away all the same, whether the popover's own fade-in has ended
// or not, the push ended on the way, and the stack it held is let go once it
// has left.
TEST_F(PopoverTest, EscapeDuringAPushInsideStillTakesThePopoverAway) {
    for (double escapeAfter : {0.1, 0.25}) {
        SCOPED_TRACE(escapeAfter);
        auto list = recorder("List", log);
        auto stack = std::make_shared<NavigationController>(list);
        std::weak_ptr<NavigationController> weakStack = stack;
        auto stacked = std::make_shared<PopoverController>(stack);
        // From here the test holds the stack only weakly, so the expiry check at the end tells
        // whether anything else still keeps it.
        stack.reset();
        stacked->presentFromRect(Rect(100, 100, 60, 40), *root->view(), ArrowAny, true);
        auto detail = recorder("Detail", log);
        // The push starts while the popover still fades in.
        weakStack.lock()->pushViewController(detail, true);
        screen->advance(escapeAfter);
        // Both delays must land inside the slide, or Escape would not interrupt anything.
        ASSERT_TRUE(weakStack.lock()->isTransitioning());
        log->clear();

        EXPECT_TRUE(screen->key(key::Escape));
        EXPECT_FALSE(stacked->isPopoverVisible());
        ASSERT_TRUE(waitIdle());
        const std::string tree = dumpViewTree(window());
        EXPECT_EQ(tree.find("PopoverPanel"), std::string::npos) << tree;
        EXPECT_EQ(list->view()->window(), nullptr);
        EXPECT_EQ(detail->view()->window(), nullptr);
        // A slide stopped halfway would leave the view with a shifted origin.
        EXPECT_EQ(detail->view()->frame().origin, Point()) << "the push ended in its place";
        Log detailSaw;
        // Keeps the lines that begin with "Detail.", since the order of List's own calls is not
        // the subject here.
        for (const auto& e : appearances(*log))
            if (e.rfind("Detail.", 0) == 0) detailSaw.push_back(e);
        // Its push ends at once as the popover goes, and then it disappears.
        EXPECT_EQ(detailSaw, (Log{"Detail.didAppear", "Detail.willDisappear", "Detail.didDisappear"}));
        // Input blocked for a transition must be let through again even though the transition was
        // cut short.
        EXPECT_FALSE(Application::shared().isIgnoringInteractionEvents());

        stacked.reset();
        EXPECT_TRUE(weakStack.expired()) << "nothing keeps the stack once the popover has gone";
    }
}

// A stack in a popover opened by a button on the screen below: every screen
// in it hears willAppear, didAppear, willDisappear and didDisappear once each,
// in that order, each "did" when its own change has ended: a change cut short
// by the opposite one ends where that one begins, and a push still sliding
// when the popover goes ends at once. The steps come while the popover still
// fades in or while a push inside it still slides.
TEST_F(PopoverTest, ScreensInsideHearTheirChangesOnceInOrderAtTheirOwnEnds) {
    // The user actions and waits a case is built from. Idle runs all motion to its end; Frame
    // moves the clock by a twentieth of a second, short enough to stay inside a fade or slide.
    enum Step { Open, Next, Outside, Escape, Idle, Frame };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        Log heard;
        bool shown;  // the popover is still up at the end
    };
    // In the first case Open starts List appearing, and 50 ms later Next starts the push.
    // Detail.willAppear is logged, then List's unfinished appearance is closed with didAppear
    // before it hears willDisappear and didDisappear. Detail.didAppear waits for the end of the
    // slide.
    const Case cases[] = {
        {"a push tapped during the fade-in",
         {Open, Frame, Next, Idle},
         {"List.willAppear", "Detail.willAppear", "List.didAppear", "List.willDisappear", "List.didDisappear",
          "Detail.didAppear"},
         true},
        {"a tap outside during the fade-in",
         {Open, Frame, Outside, Idle},
         {"List.willAppear", "List.didAppear", "List.willDisappear", "List.didDisappear"},
         false},
        {"Escape during the fade-in",
         {Open, Frame, Escape, Idle},
         {"List.willAppear", "List.didAppear", "List.willDisappear", "List.didDisappear"},
         false},
        {"Escape during a push inside",
         {Open, Idle, Next, Frame, Escape, Idle},
         {"List.willAppear", "List.didAppear", "Detail.willAppear", "List.willDisappear", "List.didDisappear",
          "Detail.didAppear", "Detail.willDisappear", "Detail.didDisappear"},
         false},
        {"Escape during a push tapped during the fade-in",
         {Open, Frame, Next, Frame, Escape, Idle},
         {"List.willAppear", "Detail.willAppear", "List.didAppear", "List.willDisappear", "List.didDisappear",
          "Detail.didAppear", "Detail.willDisappear", "Detail.didDisappear"},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh screens for every case, as the loaded views and the pushed stack would carry over
        // to the next one.
        auto list = std::make_shared<WatchedScreen>("List", log, "Next");
        auto detail = std::make_shared<WatchedScreen>("Detail", log);
        auto stack = std::make_shared<NavigationController>(list);
        auto stacked = std::make_shared<PopoverController>(stack);
        std::weak_ptr<NavigationController> weakStack = stack;
        // Held weakly, because list owns this closure and sits in the stack itself; a strong
        // reference would let the two keep each other alive.
        list->onButton = [weakStack, detail] {
            if (auto s = weakStack.lock()) s->pushViewController(detail, true);
        };
        auto open = std::make_shared<Button>(ButtonType::RoundedRect, Rect(100, 100, 120, 44));
        open->setTitle("Open");
        std::weak_ptr<Button> weakOpen = open;
        // The button owns this closure, so a strong reference to the button would keep it alive
        // for good. The popover is held strongly and lives as long as the action.
        open->addAction(TouchUpInside, [stacked, weakOpen] {
            if (auto b = weakOpen.lock()) stacked->presentFromRect(b->bounds(), *b, ArrowAny, true);
        });
        root->view()->addSubview(open);
        log->clear();
        for (Step step : c.steps) {
            switch (step) {
                case Open: tap(*open); break;
                case Next:
                    // The button exists only once opening the popover has loaded List's view.
                    ASSERT_NE(list->button, nullptr);
                    tap(*list->button);
                    break;
                case Outside: screen->tap(Point(700, 1000)); break;
                case Escape: EXPECT_TRUE(screen->key(key::Escape)); break;
                case Idle: ASSERT_TRUE(waitIdle()); break;
                case Frame: screen->advance(1.0 / 20); break;
            }
        }
        ASSERT_TRUE(waitIdle());
        EXPECT_EQ(appearances(*log), c.heard);
        const std::string tree = dumpViewTree(window());
        EXPECT_EQ(tree.find("PopoverPanel") != std::string::npos, c.shown) << tree;
        EXPECT_EQ(stacked->isPopoverVisible(), c.shown);
        // Only the first case ends with the popover up. List's label must have left the tree after
        // the push, and closing from rest must be heard by Detail alone.
        if (c.shown) {
            EXPECT_NE(tree.find("\"Detail screen\""), std::string::npos) << tree;
            EXPECT_EQ(tree.find("\"List screen\""), std::string::npos) << tree;
            log->clear();
            EXPECT_TRUE(screen->key(key::Escape));
            ASSERT_TRUE(waitIdle());
            EXPECT_EQ(appearances(*log), (Log{"Detail.willDisappear", "Detail.didDisappear"}));
        }
        EXPECT_EQ(dumpViewTree(window()).find("alpha=0"), std::string::npos) << "nothing faded out is left";
        EXPECT_FALSE(Application::shared().isIgnoringInteractionEvents());
        // The next case puts its own button at the same place.
        open->removeFromSuperview();
    }
}

// On a phone there is no panel and the anchor plays no part in the placement: root presents the
// content as a full-screen controller, yet isPopoverVisible() and dismiss() work as on a tablet.
TEST_F(PhonePopoverTest, OnPhonesTheContentIsPresentedFullScreen) {
    popover->presentFromRect(Rect(100, 100, 60, 40), *root->view(), ArrowAny, true);
    EXPECT_TRUE(popover->isPopoverVisible());
    EXPECT_EQ(popover->panel(), nullptr);
    EXPECT_EQ(root->presentedViewController(), content.get());
    settle();
    // Measured after the slide: the content starts below the top 20 points and ends at 20 + 460 =
    // 480.
    EXPECT_EQ(content->view()->convertRectTo(content->view()->bounds(), nullptr), Rect(0, 20, 320, 460));
    popover->dismiss(true);
    settle();
    EXPECT_EQ(root->presentedViewController(), nullptr);
    EXPECT_FALSE(popover->isPopoverVisible());
}
