/*
 * Checks the life of a view controller: loading its view on demand, appearing as a window's root
 * or as a child, unloading on a memory warning, rotating, and its place in the responder chain.
 * The recorder controllers write their callbacks into one shared log, and the tests compare that
 * log to prove both which calls came and in what order. Several tests clear the log after their
 * setup, so that just the calls under test remain.
 */
#include <gtest/gtest.h>

#include "CtlRecorder.h"
#include "CtlTestUtil.h"
#include "ui/Application.h"
#include "ui/BarButtonItem.h"
#include "ui/NavigationBar.h"
#include "ui/TabBar.h"
#include "ui/ViewController.h"

using namespace ui;
using ctltest::Log;
using ctltest::recorder;

namespace {

class ViewControllerTest : public ctltest::CtlTest {
protected:
    // The root goes first, while the base fixture's window still exists to be asked for.
    void TearDown() override {
        setRootViewController(window(), nullptr);
        CtlTest::TearDown();
    }
    // Handed to each recorder a test makes, so calls from several controllers land in one list in
    // the order they happen.
    std::shared_ptr<Log> log = std::make_shared<Log>();
};

}  // namespace

TEST_F(ViewControllerTest, ViewLoadsOnceOnFirstUse) {
    auto c = recorder("A", log);
    EXPECT_FALSE(c->isViewLoaded());
    View* v = c->view();
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(c->view(), v);
    // Two calls to view() left one load in the log: the first creates the view, the second returns
    // the same one.
    EXPECT_EQ(*log, (Log{"A.loadView", "A.didLoad"}));
    EXPECT_EQ(v->owningController(), c.get());
    EXPECT_EQ(v->autoresizingMask(), unsigned(FlexibleSize));
    EXPECT_EQ(v->backgroundColor(), Color::white());
}

TEST_F(ViewControllerTest, RootFillsTheApplicationFrameAndAppears) {
    auto c = recorder("Root", log);
    setRootViewController(window(), c);
    EXPECT_EQ(rootViewController(window()), c.get());
    // The status strip takes 20 points at the top, leaving 480 - 20 = 460.
    EXPECT_EQ(c->view()->frame(), Rect(0, 20, 320, 460));
    EXPECT_EQ(c->view()->superview(), &window());
    EXPECT_EQ(ctltest::appearances(*log), (Log{"Root.willAppear", "Root.didAppear"}));
    // Hiding the status strip gives the root the whole window.
    Application::shared().setStatusBarHidden(true);
    EXPECT_EQ(c->view()->frame(), Rect(0, 0, 320, 480));
    // Replacing the root makes the old one disappear.
    auto d = recorder("Next", log);
    setRootViewController(window(), d);
    EXPECT_EQ(c->view()->superview(), nullptr);
    EXPECT_EQ(c->appearanceState(), AppearanceState::Disappeared);
    EXPECT_EQ(d->appearanceState(), AppearanceState::Appeared);
}

TEST_F(ViewControllerTest, MemoryWarningReleasesOnlyHiddenViews) {
    auto shown = recorder("Shown", log);
    auto hidden = recorder("Hidden", log);
    setRootViewController(window(), shown);
    // Loads the view without showing it, which makes it the one that may be released.
    hidden->view();
    log->clear();
    Application::shared().receiveMemoryWarning();
    EXPECT_TRUE(shown->isViewLoaded());
    EXPECT_FALSE(hidden->isViewLoaded());
    EXPECT_EQ(*log, (Log{"Hidden.didUnload"}));
    // The view is made again at the next use.
    hidden->view();
    EXPECT_EQ(log->back(), "Hidden.didLoad");
}

TEST_F(ViewControllerTest, ChildrenKnowTheirParentWhileItLives) {
    auto parent = recorder("P", log);
    auto child = recorder("C", log);
    parent->addChildViewController(child);
    EXPECT_EQ(child->parentViewController(), parent.get());
    ASSERT_EQ(parent->childViewControllers().size(), 1u);
    child->removeFromParentViewController();
    EXPECT_EQ(child->parentViewController(), nullptr);
    EXPECT_TRUE(parent->childViewControllers().empty());
    parent->addChildViewController(child);
    // Destroys the parent, as a child holds no owning reference to it. The child's link must then
    // read null and not dangle.
    parent.reset();
    EXPECT_EQ(child->parentViewController(), nullptr);
}

TEST_F(ViewControllerTest, AppearanceGoesToChildrenShownInTheView) {
    auto parent = recorder("P", log);
    auto inside = recorder("In", log);
    auto outside = recorder("Out", log);
    parent->addChildViewController(inside);
    parent->addChildViewController(outside);
    parent->view()->addSubview(inside->viewPtr());
    // This view is loaded but not placed in the parent's view. Being a child controller is not
    // enough to get appearance calls.
    outside->view();
    log->clear();
    setRootViewController(window(), parent);
    EXPECT_EQ(ctltest::appearances(*log), (Log{"P.willAppear", "In.willAppear", "P.didAppear", "In.didAppear"}));
    // Twice is once: no second call while already appeared.
    parent->beginAppearanceTransition(true, false);
    parent->endAppearanceTransition();
    EXPECT_EQ(ctltest::appearances(*log).size(), 4u);
}

TEST_F(ViewControllerTest, TitleNamesTheNavigationAndTabItems) {
    auto c = recorder("First", log);
    c->setTitle("Forums");
    EXPECT_EQ(c->navigationItem().title(), "Forums");
    EXPECT_EQ(c->tabBarItem().title(), "Forums");
}

TEST_F(ViewControllerTest, EditButtonTogglesEditingAndItsTitle) {
    auto c = recorder("E", log);
    auto item = c->editButtonItem();
    EXPECT_EQ(item->displayTitle(), "Edit");
    item->trigger();
    EXPECT_TRUE(c->isEditing());
    EXPECT_EQ(item->displayTitle(), "Done");
    EXPECT_EQ(item->style(), BarButtonItemStyle::Done);
    // Editing changed directly, not through the button, must also reset the title.
    c->setEditing(false, false);
    EXPECT_EQ(item->displayTitle(), "Edit");
}

TEST_F(ViewControllerTest, RotationAsksTheRootAndTellsIt) {
    auto c = recorder("R", log);
    setRootViewController(window(), c);
    log->clear();
    // Phones default to portrait only.
    EXPECT_FALSE(screen->rotate(3));
    EXPECT_EQ(window().orientation(), 1);
    c->rotates = true;
    // The mask still leaves out upside down (26).
    EXPECT_EQ(c->supportedInterfaceOrientations(), 26u);
    EXPECT_FALSE(screen->rotate(2));
    EXPECT_TRUE(screen->rotate(4));
    // The first two calls carry the new orientation, the last one the orientation just left.
    EXPECT_EQ(*log, (Log{"R.willRotate4", "R.willAnimate4", "R.didRotate1"}));
    // Turned, the window is 480×320, and the strip again takes 20 off the height.
    EXPECT_EQ(c->view()->frame(), Rect(0, 20, 480, 300));
    EXPECT_EQ(c->interfaceOrientation(), 4);
}

TEST_F(ViewControllerTest, ResponderChainRunsThroughTheController) {
    auto c = recorder("Chain", log);
    setRootViewController(window(), c);
    auto sub = std::make_shared<View>(Rect(0, 0, 10, 10));
    c->view()->addSubview(sub);
    EXPECT_EQ(sub->nextResponder(), c->view());
    // The controller sits between its view and that view's superview, here the window.
    EXPECT_EQ(c->view()->nextResponder(), c.get());
    EXPECT_EQ(c->nextResponder(), &window());
    EXPECT_EQ(c->responderWindow(), &window());
}

TEST_F(ViewControllerTest, DestroyedControllerLeavesNoDanglingOwner) {
    auto c = recorder("Gone", log);
    // Keeps the view alive beyond its controller, so the back link can be checked after the reset.
    // With no owner and no superview, the chain ends at the view.
    ViewPtr v = c->viewPtr();
    c.reset();
    EXPECT_EQ(v->owningController(), nullptr);
    EXPECT_EQ(v->nextResponder(), nullptr);
}
