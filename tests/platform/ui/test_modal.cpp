#include <gtest/gtest.h>

#include "CtlRecorder.h"
#include "CtlTestUtil.h"
#include "ui/AlertView.h"
#include "ui/Application.h"
#include "ui/NavigationController.h"
#include "ui/ViewController.h"

using namespace ui;
using ctltest::appearances;
using ctltest::Log;
using ctltest::recorder;

namespace {

class ModalTest : public ctltest::CtlTest {
protected:
    void SetUp() override {
        CtlTest::SetUp();
        root = recorder("Root", log);
        setRootViewController(window(), root);
        log->clear();
    }
    void TearDown() override {
        setRootViewController(window(), nullptr);
        root.reset();
        CtlTest::TearDown();
    }
    std::shared_ptr<Log> log = std::make_shared<Log>();
    std::shared_ptr<ctltest::Recorder> root;
};

class TabletModalTest : public ModalTest {
protected:
    DeviceKind device() const override { return DeviceKind::Tablet; }
};

}  // namespace

TEST_F(ModalTest, PresentCoversTheScreenAndTellsBothSides) {
    auto modal = recorder("Compose", log);
    bool completed = false;
    root->presentViewController(modal, true, [&] { completed = true; });
    EXPECT_EQ(root->presentedViewController(), modal.get());
    EXPECT_EQ(modal->presentingViewController(), root.get());
    EXPECT_TRUE(modal->isBeingPresented());
    EXPECT_EQ(appearances(*log), (Log{"Compose.willAppear", "Root.willDisappear"}));
    EXPECT_FALSE(completed);
    settle();
    EXPECT_TRUE(completed);
    EXPECT_FALSE(modal->isBeingPresented());
    EXPECT_EQ(appearances(*log),
              (Log{"Compose.willAppear", "Root.willDisappear", "Compose.didAppear", "Root.didDisappear"}));
    EXPECT_EQ(modal->view()->convertRectTo(modal->view()->bounds(), nullptr), Rect(0, 20, 320, 460));
    EXPECT_EQ(topPresentedViewController(window()), modal.get());
}

TEST_F(ModalTest, DismissRestoresTheScreenBelow) {
    auto modal = recorder("Compose", log);
    root->presentViewController(modal, false);
    log->clear();
    bool completed = false;
    modal->dismissViewController(true, [&] { completed = true; });  // asks its presenter
    EXPECT_TRUE(modal->isBeingDismissed());
    EXPECT_EQ(root->presentedViewController(), modal.get());  // until the slide ends
    settle();
    EXPECT_TRUE(completed);
    EXPECT_EQ(appearances(*log),
              (Log{"Compose.willDisappear", "Root.willAppear", "Compose.didDisappear", "Root.didAppear"}));
    EXPECT_EQ(root->presentedViewController(), nullptr);
    EXPECT_EQ(modal->presentingViewController(), nullptr);
    EXPECT_EQ(modal->view()->window(), nullptr);
    EXPECT_FALSE(Application::shared().isIgnoringInteractionEvents());
}

TEST_F(ModalTest, PresentingAgainStacksOnTheFrontMostAndDismissTakesAllDown) {
    auto first = recorder("First", log), second = recorder("Second", log);
    root->presentViewController(first, false);
    root->presentViewController(second, false);  // goes over `first`
    EXPECT_EQ(first->presentedViewController(), second.get());
    EXPECT_EQ(second->presentingViewController(), first.get());
    EXPECT_EQ(first->appearanceState(), AppearanceState::Disappeared);
    root->dismissViewController(false);
    EXPECT_EQ(root->presentedViewController(), nullptr);
    EXPECT_EQ(first->presentedViewController(), nullptr);
    EXPECT_EQ(second->view()->window(), nullptr);
    EXPECT_EQ(root->appearanceState(), AppearanceState::Appeared);
    EXPECT_EQ(second->appearanceState(), AppearanceState::Disappeared);
}

TEST_F(ModalTest, ChildPresentsOverTheWholeFamily) {
    auto nav = std::make_shared<NavigationController>(recorder("List", log));
    setRootViewController(window(), nav);
    auto list = nav->topViewController();
    log->clear();
    auto modal = recorder("Login", log);
    list->presentViewController(modal, false);
    EXPECT_EQ(modal->presentingViewController(), list);
    // The navigation controller (and through it its top screen) disappears.
    EXPECT_EQ(appearances(*log), (Log{"Login.willAppear", "List.willDisappear", "Login.didAppear", "List.didDisappear"}));
    EXPECT_EQ(nav->appearanceState(), AppearanceState::Disappeared);
    EXPECT_EQ(nav->visibleViewController(), modal.get());
}

TEST_F(ModalTest, SheetsAreFullScreenOnPhones) {
    auto sheet = recorder("Sheet", log);
    sheet->setModalPresentationStyle(ModalPresentationStyle::FormSheet);
    root->presentViewController(sheet, false);
    EXPECT_EQ(sheet->view()->convertRectTo(sheet->view()->bounds(), nullptr), Rect(0, 20, 320, 460));
}

TEST_F(ModalTest, PresentedViewsStayBelowAlerts) {
    auto alert = std::make_shared<AlertView>("Note", "", "OK");
    alert->show();
    auto modal = recorder("Modal", log);
    root->presentViewController(modal, false);
    const auto& subs = window().subviews();
    ASSERT_FALSE(subs.empty());
    EXPECT_EQ(subs.back().get(), alert.get());
    answerTopAlert(window(), 0);
    settle();
}

TEST_F(ModalTest, CrossDissolveFadesInstead) {
    auto modal = recorder("Fade", log);
    modal->setModalTransitionStyle(ModalTransitionStyle::CrossDissolve);
    root->presentViewController(modal, true);
    View* host = modal->view()->superview();
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(modal->view()->frame().y(), 0);  // no slide
    EXPECT_LT(host->presentationAlpha(), 0.5);
    settle();
    EXPECT_DOUBLE_EQ(host->presentationAlpha(), 1.0);
}

TEST_F(TabletModalTest, FormSheetIsACentredPanelOverADimmedScreen) {
    auto sheet = recorder("Sheet", log);
    sheet->setModalPresentationStyle(ModalPresentationStyle::FormSheet);
    root->presentViewController(sheet, false);
    Rect r = sheet->view()->convertRectTo(sheet->view()->bounds(), nullptr);
    EXPECT_EQ(r.size, Size(540, 620));
    EXPECT_NEAR(r.midX(), 384, 1);
    // The sheet does not hide the screen below: no disappearance.
    EXPECT_EQ(root->appearanceState(), AppearanceState::Appeared);
    // The dimmed backdrop is darker than the white screen below it.
    uint32_t corner = pixel(20, 40);
    EXPECT_LT(int((corner >> 8) & 0xff), 200);
}

TEST_F(TabletModalTest, PageSheetKeepsPortraitWidthInLandscape) {
    root->rotates = true;
    ASSERT_TRUE(screen->rotate(3));
    auto sheet = recorder("Page", log);
    sheet->setModalPresentationStyle(ModalPresentationStyle::PageSheet);
    root->presentViewController(sheet, false);
    Rect r = sheet->view()->convertRectTo(sheet->view()->bounds(), nullptr);
    EXPECT_EQ(r, Rect(128, 20, 768, 748));
}

TEST_F(TabletModalTest, CurrentContextCoversOnlyThePresenter) {
    auto part = recorder("Part", log);
    root->addChildViewController(part);
    part->view()->setFrame(Rect(100, 100, 300, 200));
    part->view()->setAutoresizingMask(AutoresizeNone);
    root->view()->addSubview(part->viewPtr());
    auto modal = recorder("Modal", log);
    modal->setModalPresentationStyle(ModalPresentationStyle::CurrentContext);
    part->presentViewController(modal, false);
    EXPECT_EQ(modal->view()->convertRectTo(modal->view()->bounds(), nullptr), Rect(100, 120, 300, 200));
    EXPECT_EQ(root->appearanceState(), AppearanceState::Appeared);
}
