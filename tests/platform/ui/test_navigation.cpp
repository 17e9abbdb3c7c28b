/*
 * Runs a NavigationController in a phone window and checks its stack, the order of the callbacks
 * around each change, and the layout of bar, toolbar and content. The fixture installs a
 * controller with one root screen, and its recorders and delegate write to the same log, so their
 * calls can be compared in order. Changes without animation are read at once, while animated ones
 * need settle() first. After a change to a navigation item, screen->runTurn() lets the bar rebuild
 * its views before they are read.
 */
#include <gtest/gtest.h>

#include "CtlRecorder.h"
#include "CtlTestUtil.h"
#include "ui/Application.h"
#include "ui/BarButtonItem.h"
#include "ui/Label.h"
#include "ui/NavigationBar.h"
#include "ui/NavigationController.h"
#include "ui/Toolbar.h"

using namespace ui;
using ctltest::appearances;
using ctltest::Log;
using ctltest::recorder;

namespace {

// Writes the delegate's calls into the recorders' log. The "delegate." prefix keeps them apart
// from the screens' own entries, and the animated flag is not recorded.
class ShowLog : public NavigationControllerDelegate {
public:
    explicit ShowLog(std::shared_ptr<Log> l) : log(std::move(l)) {}
    void willShowViewController(NavigationController&, ViewController& c, bool) override {
        log->push_back("delegate.willShow." + c.title());
    }
    void didShowViewController(NavigationController&, ViewController& c, bool) override {
        log->push_back("delegate.didShow." + c.title());
    }
    std::shared_ptr<Log> log;
};

class NavigationTest : public ctltest::CtlTest {
protected:
    void SetUp() override {
        CtlTest::SetUp();
        root = recorder("Root", log);
        nav = std::make_shared<NavigationController>(root);
        delegate = std::make_shared<ShowLog>(log);
        nav->setDelegate(delegate);
        setRootViewController(window(), nav);
        // The root has already appeared by now, so its first callbacks are dropped and a test
        // starts with an empty log.
        log->clear();
    }
    void TearDown() override {
        // The window gives up the controller before the fixture drops its own reference and the
        // base fixture tears down.
        setRootViewController(window(), nullptr);
        nav.reset();
        CtlTest::TearDown();
    }
    std::shared_ptr<Log> log = std::make_shared<Log>();
    std::shared_ptr<ctltest::Recorder> root;
    std::shared_ptr<NavigationController> nav;
    std::shared_ptr<ShowLog> delegate;
};

}  // namespace

TEST_F(NavigationTest, RootSitsBelowTheBar) {
    EXPECT_EQ(nav->topViewController(), root.get());
    EXPECT_EQ(root->navigationController(), nav.get());
    // The bar's frame is relative to the navigation controller's view, which is 460 points high:
    // 44 for the bar and 416 for the content.
    EXPECT_EQ(nav->navigationBar().frame(), Rect(0, 0, 320, 44));
    EXPECT_EQ(nav->contentFrame(), Rect(0, 44, 320, 416));
    // Converting to nullptr gives window coordinates. The controller's view starts 20 points down,
    // so the content begins at 20 + 44 = 64 and ends at 64 + 416 = 480.
    EXPECT_EQ(root->view()->convertRectTo(root->view()->bounds(), nullptr), Rect(0, 64, 320, 416));
    EXPECT_EQ(root->appearanceState(), AppearanceState::Appeared);
}

TEST_F(NavigationTest, AnimatedPushRunsTheCallbacksInOrder) {
    auto next = recorder("Next", log);
    nav->pushViewController(next, true);
    EXPECT_TRUE(nav->isTransitioning());
    // The stack changes at once; only the views and the "did" callbacks wait for the slide.
    EXPECT_EQ(nav->topViewController(), next.get());
    // The delegate is told before the new screen loads its view, and the incoming screen's
    // callback comes before the outgoing one's.
    EXPECT_EQ(*log, (Log{"delegate.willShow.Next", "Next.loadView", "Next.didLoad", "Next.willAppear",
                         "Root.willDisappear"}));
    // Both screens are on show while the slide runs.
    EXPECT_NE(root->view()->superview(), nullptr);
    settle();
    EXPECT_FALSE(nav->isTransitioning());
    // At the end the order turns round: the old screen finishes disappearing before the new one
    // has appeared, and the delegate comes last.
    EXPECT_EQ(*log, (Log{"delegate.willShow.Next", "Next.loadView", "Next.didLoad", "Next.willAppear",
                         "Root.willDisappear", "Root.didDisappear", "Next.didAppear", "delegate.didShow.Next"}));
    EXPECT_EQ(root->view()->superview(), nullptr);
    // The origin is zero because the frame is relative to the content area, not to the window.
    EXPECT_EQ(next->view()->frame(), Rect(0, 0, 320, 416));
    // Input must not stay blocked once the slide is over, or the app would no longer react to
    // touches.
    EXPECT_FALSE(Application::shared().isIgnoringInteractionEvents());
}

TEST_F(NavigationTest, AnimatedPopMirrorsThePush) {
    auto next = recorder("Next", log);
    // Only prepares the stack; the log is emptied afterwards so that it holds the pop alone.
    nav->pushViewController(next, false);
    log->clear();
    auto popped = nav->popViewController(true);
    EXPECT_EQ(popped, next);
    EXPECT_EQ(nav->topViewController(), root.get());
    // Until the slide ends the popped controller still belongs to the stack's owner.
    EXPECT_EQ(next->navigationController(), nav.get());
    settle();
    // appearances() leaves out the delegate's entries, so the screens' callbacks can be compared
    // by themselves.
    EXPECT_EQ(appearances(*log),
              (Log{"Root.willAppear", "Next.willDisappear", "Next.didDisappear", "Root.didAppear"}));
    // The link to the navigation controller is cut only after the slide, so the popped screen can
    // still use it in its disappearing callbacks.
    EXPECT_EQ(next->navigationController(), nullptr);
    EXPECT_EQ(log->back(), "delegate.didShow.Root");
    // The root itself is never popped.
    EXPECT_EQ(nav->popViewController(false), nullptr);
}

TEST_F(NavigationTest, BackButtonCarriesThePreviousTitleAndPops) {
    // The item's title differs from the controller's title "Root", which shows that the back
    // button takes its text from the item.
    root->navigationItem().setTitle("Forums");
    auto next = recorder("Topics", log);
    nav->pushViewController(next, false);
    // The bar is brought up to date in a turn of the run loop, so its views are read only after
    // one has run.
    screen->runTurn();
    NavigationBar& bar = nav->navigationBar();
    ASSERT_NE(bar.backButton(), nullptr);
    EXPECT_EQ(bar.backButtonTitle(), "Forums");
    EXPECT_EQ(bar.titleLabel()->text(), "Topics");
    // A back title given by the screen below wins.
    root->navigationItem().setBackTitle("List");
    screen->runTurn();
    EXPECT_EQ(bar.backButtonTitle(), "List");
    // Too long a title falls back to "Back".
    root->navigationItem().setBackTitle("An unreasonably long back button title");
    screen->runTurn();
    // The fallback applies to a back title that was set explicitly, too.
    EXPECT_EQ(bar.backButtonTitle(), "Back");
    tap(*bar.backButton());
    settle();
    EXPECT_EQ(nav->topViewController(), root.get());
    // With only the root left there is nothing to go back to, so the button is gone and not just
    // disabled.
    EXPECT_EQ(bar.backButton(), nullptr);
}

TEST_F(NavigationTest, HiddenBackButtonAndLeftItemsReplaceIt) {
    auto next = recorder("Next", log);
    nav->pushViewController(next, false);
    auto left = BarButtonItem::withTitle("Log off");
    next->navigationItem().setLeftBarButtonItem(left);
    screen->runTurn();
    EXPECT_EQ(nav->navigationBar().backButton(), nullptr);
    // The item's view is checked after the bar has been laid out, and before it is used below.
    ASSERT_NE(left->view(), nullptr);
    EXPECT_LT(left->view()->frame().x(), 20);
    // Taking the left item away brings the back button back, which shows that it was only
    // replaced.
    next->navigationItem().setLeftBarButtonItem(nullptr);
    screen->runTurn();
    EXPECT_NE(nav->navigationBar().backButton(), nullptr);
    // This flag removes the button without putting anything in its place.
    next->navigationItem().setHidesBackButton(true);
    screen->runTurn();
    EXPECT_EQ(nav->navigationBar().backButton(), nullptr);
}

TEST_F(NavigationTest, BarLaysOutRightItemsTitleAndPrompt) {
    int tapped = 0;
    auto right = BarButtonItem::withSystemItem(BarButtonSystemItem::Refresh, [&](BarButtonItem&) { ++tapped; });
    root->navigationItem().setRightBarButtonItem(right);
    root->navigationItem().setTitle("Latest");
    screen->runTurn();
    NavigationBar& bar = nav->navigationBar();
    ASSERT_NE(right->view(), nullptr);
    // The right edge lies within 20 points of the 320-point bar's end.
    EXPECT_GT(right->view()->frame().maxX(), 300);
    // 160 is the middle of the bar: the title stays centred although there is an item on the right
    // only.
    EXPECT_NEAR(bar.titleLabel()->frame().midX(), 160, 1);
    tap(*right->view());
    EXPECT_EQ(tapped, 1);
    // The second tap hits the same view, but a disabled item must not run its action, so the count
    // stays at 1.
    right->setEnabled(false);
    tap(*right->view());
    EXPECT_EQ(tapped, 1);
    // A prompt makes the bar 30 points taller and pushes the content down.
    root->navigationItem().setPrompt("Signed in as guest");
    // The taller bar also moves the content, which is laid out by the controller's view, so that
    // view is asked for a new layout.
    nav->view()->setNeedsLayout();
    screen->runTurn();
    // 44 points plus 30 for the prompt.
    EXPECT_EQ(bar.frame().height(), 74);
    EXPECT_EQ(nav->contentFrame().y(), 74);
    EXPECT_EQ(bar.promptLabel()->text(), "Signed in as guest");
}

TEST_F(NavigationTest, PopToRootSkipsTheMiddle) {
    auto a = recorder("A", log), b = recorder("B", log), c = recorder("C", log);
    nav->pushViewController(a, false);
    nav->pushViewController(b, false);
    nav->pushViewController(c, false);
    log->clear();
    auto popped = nav->popToRootViewController(true);
    settle();
    ASSERT_EQ(popped.size(), 3u);
    // The popped screens come back in stack order, lowest first: A, B, C.
    EXPECT_EQ(popped[0], a);
    EXPECT_EQ(popped[2], c);
    // Only the screen that leaves the display and the one that returns get callbacks. A and B were
    // covered already and hear nothing.
    EXPECT_EQ(appearances(*log), (Log{"Root.willAppear", "C.willDisappear", "C.didDisappear", "Root.didAppear"}));
    for (auto& p : popped) EXPECT_EQ(p->parentViewController(), nullptr);
    EXPECT_EQ(nav->viewControllers().size(), 1u);
    // The bar keeps one item for each controller on the stack, so the two counts must agree.
    EXPECT_EQ(nav->navigationBar().items().size(), 1u);
}

TEST_F(NavigationTest, PopToAControllerInTheMiddle) {
    auto a = recorder("A", log), b = recorder("B", log);
    nav->pushViewController(a, false);
    nav->pushViewController(b, false);
    // Takes off what lies above the target and leaves the target in place: from Root, A, B only B
    // goes.
    auto popped = nav->popToViewController(a.get(), false);
    ASSERT_EQ(popped.size(), 1u);
    EXPECT_EQ(popped[0], b);
    EXPECT_EQ(nav->topViewController(), a.get());
    // A is on top already, so nothing is popped and the result is empty.
    EXPECT_TRUE(nav->popToViewController(a.get(), false).empty());
}

TEST_F(NavigationTest, SetViewControllersReplacesTheStack) {
    auto a = recorder("A", log), b = recorder("B", log);
    nav->setViewControllers({a, b}, false);
    EXPECT_EQ(nav->topViewController(), b.get());
    // The root isn't in the new list, so it loses its parent as well as its place on screen.
    EXPECT_EQ(root->parentViewController(), nullptr);
    EXPECT_EQ(root->appearanceState(), AppearanceState::Disappeared);
    EXPECT_EQ(b->appearanceState(), AppearanceState::Appeared);
    EXPECT_EQ(a->appearanceState(), AppearanceState::Disappeared);
    EXPECT_EQ(nav->navigationBar().items().size(), 2u);
    // Compared by address: the back item is A's own navigation item and not a copy.
    EXPECT_EQ(nav->navigationBar().backItem(), &a->navigationItem());
}

TEST_F(NavigationTest, PushingTwiceIsRefused) {
    auto a = recorder("A", log);
    nav->pushViewController(a, false);
    // A push of a controller already on the stack is quietly ignored, which leaves Root and A.
    nav->pushViewController(a, false);
    EXPECT_EQ(nav->viewControllers().size(), 2u);
    auto other = std::make_shared<NavigationController>();
    // The same goes for a controller owned by another stack: it stays where it is and the new
    // stack remains empty.
    other->pushViewController(root, false);  // has a parent already
    EXPECT_TRUE(other->viewControllers().empty());
}

TEST_F(NavigationTest, APushDuringASlideFinishesTheFirst) {
    auto a = recorder("A", log), b = recorder("B", log);
    nav->pushViewController(a, true);
    nav->pushViewController(b, true);
    // The second push ends the first slide at once, so A has already appeared and is on its way
    // out again, before any settling.
    EXPECT_EQ(a->appearanceState(), AppearanceState::Disappearing);
    settle();
    EXPECT_EQ(a->appearanceState(), AppearanceState::Disappeared);
    EXPECT_EQ(b->appearanceState(), AppearanceState::Appeared);
    EXPECT_EQ(root->appearanceState(), AppearanceState::Disappeared);
    // Two slides were started and one was cut short, so this also shows that no block on input is
    // left over from the first.
    EXPECT_FALSE(Application::shared().isIgnoringInteractionEvents());
}

TEST_F(NavigationTest, BarHidesAnimatedAndContentTakesItsPlace) {
    nav->setNavigationBarHidden(true, true);
    // The content frame takes its final value at once, while the bar itself is reported hidden
    // only after the animation.
    EXPECT_EQ(nav->contentFrame().y(), 0);
    settle();
    EXPECT_TRUE(nav->navigationBar().isHidden());
    // The content gains the bar's height: 416 + 44 = 460.
    EXPECT_EQ(root->view()->frame(), Rect(0, 0, 320, 460));
    nav->setNavigationBarHidden(false, false);
    EXPECT_FALSE(nav->navigationBar().isHidden());
    EXPECT_EQ(root->view()->frame(), Rect(0, 0, 320, 416));
}

TEST_F(NavigationTest, ToolbarShowsTheTopControllersItems) {
    auto refresh = BarButtonItem::withSystemItem(BarButtonSystemItem::Refresh);
    // The tag lets the item be found and replaced later without knowing its position.
    refresh->setTag(3);
    auto action = BarButtonItem::withSystemItem(BarButtonSystemItem::Action);
    root->setToolbarItems({BarButtonItem::fixedSpace(20), refresh, BarButtonItem::flexibleSpace(), action});
    nav->setToolbarHidden(false);
    screen->runTurn();
    Toolbar& tb = nav->toolbar();
    // The toolbar takes the last 44 of the 460 points, so it starts at 416. The content keeps 460
    // - 44 - 44 = 372.
    EXPECT_EQ(tb.frame(), Rect(0, 416, 320, 44));
    EXPECT_EQ(nav->contentFrame(), Rect(0, 44, 320, 372));
    ASSERT_NE(refresh->view(), nullptr);
    ASSERT_NE(action->view(), nullptr);
    EXPECT_NEAR(refresh->view()->frame().x(), 6 + 20 + 4, 0.5);  // edge, fixed space, gap
    // 320 less the edge of 6 points is 314.
    EXPECT_NEAR(action->view()->frame().maxX(), 314, 0.5);     // the flexible space pushes it right
    // The system items draw their glyphs in the tint.
    Rect glyph = refresh->view()->convertRectTo(refresh->view()->bounds(), nullptr);
    // Counts the pixels close to the tint inside the button's rectangle. A lower bound is used, so
    // the test doesn't depend on the exact shape of the glyph.
    EXPECT_GT(ctltest::countNear(screen->snapshot(), glyph, 0x0066CC, 60), 15);
    EXPECT_EQ(tb.itemWithTag(3), refresh);
    tb.replaceItemWithTag(3, BarButtonItem::withSystemItem(BarButtonSystemItem::Stop));
    // Index 1 is where the refresh item stood, after the fixed space at index 0.
    EXPECT_NE(tb.items()[1], refresh);
    tb.replaceItemWithTag(99, refresh);  // no such tag: nothing changes
    EXPECT_EQ(tb.items().size(), 4u);
    // Another controller on top brings its own (empty) items.
    nav->pushViewController(recorder("Next", log), false);
    EXPECT_TRUE(tb.items().empty());
}

namespace {
// A navigation controller whose pops go through a hook first (the toolkit's
// inverse transitions).
class HookedNav : public NavigationController {
public:
    using NavigationController::NavigationController;
    // Ignores the flag and always asks for a transition from the left. The call names the base
    // class and picks its overload with a transition, so it doesn't come back into this method.
    ViewControllerPtr popViewController(bool animated) override {
        ++hookCalls;
        return NavigationController::popViewController(NavigationTransition::FromLeft, 0.7);
    }
    int hookCalls = 0;
};
}  // namespace

TEST_F(NavigationTest, BackButtonGoesThroughThePopHook) {
    auto base = recorder("Base", log);
    auto hooked = std::make_shared<HookedNav>(base);
    // Takes the place of the fixture's own controller as the window's root.
    setRootViewController(window(), hooked);
    hooked->pushViewController(recorder("Top", log), NavigationTransition::FromRight, 0.7);
    // Waits longer than the 0.7 given to the transition, so the push is over before the back
    // button is used.
    settle(1.0);
    screen->runTurn();
    ASSERT_NE(hooked->navigationBar().backButton(), nullptr);
    tap(*hooked->navigationBar().backButton());
    // Exactly one call shows that the button pops through the virtual method and not by a way of
    // its own past the override.
    EXPECT_EQ(hooked->hookCalls, 1);
    // Read before settling, because the transition the hook asked for must still be running.
    EXPECT_TRUE(hooked->isTransitioning());
    settle(1.0);
    EXPECT_EQ(hooked->topViewController(), base.get());
    EXPECT_EQ(base->appearanceState(), AppearanceState::Appeared);
}

TEST_F(NavigationTest, VisibleControllerIsWhatTheTopPresents) {
    auto a = recorder("A", log);
    nav->pushViewController(a, false);
    EXPECT_EQ(nav->visibleViewController(), a.get());
    auto modal = recorder("Modal", log);
    a->presentViewController(modal, false);
    // The visible controller follows the modal screen that the top one presents, although nothing
    // was pushed on the stack.
    EXPECT_EQ(nav->visibleViewController(), modal.get());
    a->dismissViewController(false);
    // Without animation the dismissal takes effect at once, so no settling is needed.
    EXPECT_EQ(nav->visibleViewController(), a.get());
}
