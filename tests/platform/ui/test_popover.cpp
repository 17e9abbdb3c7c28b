#include <gtest/gtest.h>

#include "CtlRecorder.h"
#include "CtlTestUtil.h"
#include "ui/Application.h"
#include "ui/Button.h"
#include "ui/ControlsInternal.h"
#include "ui/NavigationController.h"
#include "ui/Popover.h"

using namespace ui;
using ctltest::appearances;
using ctltest::Log;
using ctltest::recorder;

namespace {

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
        log->clear();
    }
    void TearDown() override {
        popover->dismiss(false);
        setRootViewController(window(), nullptr);
        CtlTest::TearDown();
    }
    Rect panelInWindow() {
        PopoverPanel* p = popover->panel();
        return p ? p->convertRectTo(p->bounds(), nullptr) : Rect();
    }
    std::shared_ptr<Log> log = std::make_shared<Log>();
    std::shared_ptr<ctltest::Recorder> root, content;
    std::shared_ptr<PopoverController> popover;
    std::shared_ptr<DismissLog> delegate = std::make_shared<DismissLog>();
};

class PhonePopoverTest : public PopoverTest {
protected:
    DeviceKind device() const override { return DeviceKind::Phone; }
};

}  // namespace

TEST_F(PopoverTest, HangsBelowItsAnchorAtTheDefaultSize) {
    popover->presentFromRect(Rect(100, 100, 60, 40), *root->view(), ArrowAny, false);
    EXPECT_TRUE(popover->isPopoverVisible());
    EXPECT_EQ(popover->popoverArrowDirection(), unsigned(ArrowUp));
    Rect p = panelInWindow();
    // Anchor in the window: (100, 120) to (160, 160).
    EXPECT_NEAR(p.y(), 160, 0.5);
    EXPECT_EQ(p.size, Size(320, 480 + PopoverPanel::kArrowHeight));
    EXPECT_EQ(content->view()->bounds().size, Size(320, 480));
    EXPECT_EQ(appearances(*log), (Log{"Picker.willAppear", "Picker.didAppear"}));
    // The anchor's middle is under the arrow's tip.
    EXPECT_GE(p.x(), 10);
}

TEST_F(PopoverTest, PicksAnotherSideWhenBelowHasNoRoom) {
    popover->presentFromRect(Rect(300, 900, 40, 40), *root->view(), ArrowAny, false);
    EXPECT_EQ(popover->popoverArrowDirection(), unsigned(ArrowDown));
    Rect p = panelInWindow();
    EXPECT_NEAR(p.maxY(), 920, 0.5);
    popover->dismiss(false);
    // Only sideways allowed: to the right of an anchor at the left edge.
    popover->presentFromRect(Rect(10, 400, 40, 40), *root->view(), ArrowLeft | ArrowRight, false);
    EXPECT_EQ(popover->popoverArrowDirection(), unsigned(ArrowLeft));
    EXPECT_NEAR(panelInWindow().x(), 50, 0.5);
}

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
    screen->tap(Point(700, 1000));
    EXPECT_EQ(delegate->asked, 1);
    EXPECT_TRUE(popover->isPopoverVisible());
    delegate->allow = true;
    log->clear();
    screen->tap(Point(700, 1000));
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
    popover->setPassthroughViews({below});
    popover->presentFromRect(Rect(100, 100, 60, 40), *root->view(), ArrowAny, false);
    Rect p = panelInWindow();
    screen->tap(Point(p.midX(), p.midY()));
    tap(*below);
    EXPECT_EQ(taps, 1);
    EXPECT_TRUE(popover->isPopoverVisible());
    EXPECT_EQ(delegate->asked, 0);
}

TEST_F(PopoverTest, ProgramDismissTellsNobodyAndEscapeIsAUserDismissal) {
    popover->presentFromRect(Rect(100, 100, 60, 40), *root->view(), ArrowAny, false);
    popover->dismiss(false);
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
    ASSERT_TRUE(screen->rotate(3));
    screen->runTurn();
    Rect after = panelInWindow();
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
        stack.reset();
        stacked->presentFromRect(Rect(100, 100, 60, 40), *root->view(), ArrowAny, true);
        auto detail = recorder("Detail", log);
        // The push starts while the popover still fades in.
        weakStack.lock()->pushViewController(detail, true);
        screen->advance(escapeAfter);
        ASSERT_TRUE(weakStack.lock()->isTransitioning());
        log->clear();

        EXPECT_TRUE(screen->key(key::Escape));
        EXPECT_FALSE(stacked->isPopoverVisible());
        ASSERT_TRUE(waitIdle());
        const std::string tree = dumpViewTree(window());
        EXPECT_EQ(tree.find("PopoverPanel"), std::string::npos) << tree;
        EXPECT_EQ(list->view()->window(), nullptr);
        EXPECT_EQ(detail->view()->window(), nullptr);
        EXPECT_EQ(detail->view()->frame().origin, Point()) << "the push ended in its place";
        Log detailSaw;
        for (const auto& e : appearances(*log))
            if (e.rfind("Detail.", 0) == 0) detailSaw.push_back(e);
        EXPECT_EQ(detailSaw, (Log{"Detail.willDisappear", "Detail.didDisappear"}));
        EXPECT_FALSE(Application::shared().isIgnoringInteractionEvents());

        stacked.reset();
        EXPECT_TRUE(weakStack.expired()) << "nothing keeps the stack once the popover has gone";
    }
}

TEST_F(PhonePopoverTest, OnPhonesTheContentIsPresentedFullScreen) {
    popover->presentFromRect(Rect(100, 100, 60, 40), *root->view(), ArrowAny, true);
    EXPECT_TRUE(popover->isPopoverVisible());
    EXPECT_EQ(popover->panel(), nullptr);
    EXPECT_EQ(root->presentedViewController(), content.get());
    settle();
    EXPECT_EQ(content->view()->convertRectTo(content->view()->bounds(), nullptr), Rect(0, 20, 320, 460));
    popover->dismiss(true);
    settle();
    EXPECT_EQ(root->presentedViewController(), nullptr);
    EXPECT_FALSE(popover->isPopoverVisible());
}
