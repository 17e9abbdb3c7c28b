/*
 * Drives action sheets through a simulated screen and compares what the delegate hears, where the
 * buttons land and who holds the focus. The fixture installs a plain screen as the window's root,
 * and its helper builds a two-button sheet wired to one shared recording delegate. Tests show a
 * sheet, answer it by touch, key or script, and let animations settle before they look at the
 * closing state. The click and will-dismiss callbacks arrive at once, while did-dismiss waits for
 * the slide to end, so the point at which time is advanced decides what the log holds. A tablet
 * variant of the fixture covers the popover and centred-panel forms.
 */
#include <gtest/gtest.h>

#include "CtlRecorder.h"
#include "CtlTestUtil.h"
#include "ui/ActionSheet.h"
#include "ui/AlertTextField.h"
#include "ui/AlertView.h"
#include "ui/BarButtonItem.h"
#include "ui/ControlsInternal.h"
#include "ui/NavigationBar.h"
#include "ui/NavigationController.h"
#include "ui/Popover.h"
#include "ui/TabBar.h"
#include "ui/TabBarController.h"

using namespace ui;
using Log = std::vector<std::string>;

namespace {

// Writes the callback name and button index as one string, such as "clicked0", so a single
// comparison covers both the order of the callbacks and the answer they carry.
class SheetLog : public ActionSheetDelegate {
public:
    void actionSheetClickedButton(ActionSheet&, int i) override { log.push_back("clicked" + std::to_string(i)); }
    void actionSheetWillDismiss(ActionSheet&, int i) override { log.push_back("will" + std::to_string(i)); }
    void actionSheetDidDismiss(ActionSheet&, int i) override { log.push_back("did" + std::to_string(i)); }
    Log log;
};

// The fixture keeps the delegate itself, so its log can still be read after a sheet has closed.
// Sheets made in one test share that log, and a test using a second sheet clears it or looks at
// the end.
class SheetTest : public ctltest::CtlTest {
protected:
    void SetUp() override {
        CtlTest::SetUp();
        // The screen records into a log of its own, which keeps its appearance events out of the
        // delegate's log.
        content = std::make_shared<ctltest::Recorder>("Screen", std::make_shared<ctltest::Log>());
        setRootViewController(window(), content);
    }
    void TearDown() override {
        // The root goes before the base class tears down the window that it belongs to.
        setRootViewController(window(), nullptr);
        CtlTest::TearDown();
    }
    std::shared_ptr<ActionSheet> logOffSheet() {
        // The arguments are title, cancel and destructive. The destructive button comes first in
        // the numbering, so "Yes" is index 0 and "No" is index 1, although "No" is passed earlier.
        auto s = std::make_shared<ActionSheet>("Are you sure you want to logoff?", "No", "Yes");
        s->setDelegate(delegate);
        return s;
    }
    std::shared_ptr<ctltest::Recorder> content;
    std::shared_ptr<SheetLog> delegate = std::make_shared<SheetLog>();
};

// A screen that answers the shake while it holds the focus, as a page with a
// shake shortcut does.
class ShakenScreen : public ViewController {
public:
    bool canBecomeFirstResponder() const override { return true; }
    void motionEnded(Motion m, const Event&) override {
        if (m == Motion::Shake) ++shakes;
    }
    int shakes = 0;
};

// Changing the device kind is enough to switch the presentation: the same calls that slide a sheet
// up on the phone give a popover or a centred panel here.
class TabletSheetTest : public SheetTest {
protected:
    DeviceKind device() const override { return DeviceKind::Tablet; }
};

}  // namespace

TEST_F(SheetTest, IndicesPutDestructiveFirstAndCancelLast) {
    // One destructive title, two others and a cancel give the indices 0, 1 to 2, and 3.
    ActionSheet s("Share", "Cancel", "Delete", {"Open in Safari", "Copy"});
    EXPECT_EQ(s.numberOfButtons(), 4);
    EXPECT_EQ(s.destructiveButtonIndex(), 0);
    EXPECT_EQ(s.firstOtherButtonIndex(), 1);
    EXPECT_EQ(s.cancelButtonIndex(), 3);
    EXPECT_EQ(s.buttonTitleAtIndex(2), "Copy");
    // A button added later is appended after cancel and gets index 4. The indices already given
    // out do not shift.
    EXPECT_EQ(s.addButtonWithTitle("More"), 4);
    // Empty titles make no button, and the index of such a missing button reads -1.
    ActionSheet plain("", "", "", {"Only"});
    EXPECT_EQ(plain.cancelButtonIndex(), -1);
    EXPECT_EQ(plain.destructiveButtonIndex(), -1);
}

TEST_F(SheetTest, RisesFromTheBottomWithCancelApart) {
    auto s = logOffSheet();
    s->showInView(*content->view());
    EXPECT_FALSE(s->isShownAsPopover());
    // The positions below are only final once the sheet has finished rising.
    settle(0.5);
    View* yes = s->buttonViewAtIndex(0);
    View* no = s->buttonViewAtIndex(1);
    ASSERT_NE(yes, nullptr);
    ASSERT_NE(no, nullptr);
    Rect noRect = no->convertRectTo(no->bounds(), nullptr);
    Rect yesRect = yes->convertRectTo(yes->bounds(), nullptr);
    // Cancel ends 8 points above the bottom of the 480-point screen, at 472. The next check
    // demands a gap of more than 4 points between it and the button above.
    EXPECT_NEAR(noRect.maxY(), 480 - 8, 0.5);
    EXPECT_LT(yesRect.maxY(), noRect.y() - 4);
    // The destructive button is red.
    gfx::Image img = screen->snapshot();
    EXPECT_GT(ctltest::countNear(img, yesRect, 0xFF3B30, 40), 10);
    tap(*yes);
    // No time has passed since the tap, so "did0" must still be absent here. It arrives with the
    // settle that follows.
    EXPECT_EQ(delegate->log, (Log{"clicked0", "will0"}));
    settle();
    EXPECT_EQ(delegate->log, (Log{"clicked0", "will0", "did0"}));
    EXPECT_FALSE(s->isVisible());
    EXPECT_EQ(s->superview(), nullptr);
}

TEST_F(SheetTest, BackdropTapAndEscapeAnswerCancel) {
    auto s = logOffSheet();
    s->showInView(*content->view());
    settle(0.5);
    // This point is in the upper part of the screen, above the risen sheet, so the tap lands on
    // the backdrop.
    screen->tap(Point(160, 100));
    EXPECT_EQ(delegate->log.front(), "clicked1");
    settle();
    // Without clearing, front() below would still return the first sheet's click and the Escape
    // check could not fail.
    delegate->log.clear();
    auto t = logOffSheet();
    t->showInView(*content->view());
    // Escape is pressed with no settling after the show, so a sheet that is still rising must
    // accept it too.
    screen->key(key::Escape);
    EXPECT_EQ(delegate->log.front(), "clicked1");
    settle();
}

// The focus the sheet takes goes back, after a tap on one of its buttons or
// on the backdrop, to what held it: the screen or a field on it. Either way
// the screen answers the shake again (through the field it passes up).
TEST_F(SheetTest, AClosedSheetGivesTheFocusBack) {
    auto shaken = std::make_shared<ShakenScreen>();
    setRootViewController(window(), shaken);
    screen->runTurn();
    auto field = std::make_shared<AlertTextField>(Rect(10, 100, 200, 30));
    shaken->view()->addSubview(field);
    struct Case {
        const char* name;
        Responder* holder;
        int button;  // -1: a tap on the backdrop
    };
    for (const Case& c : {Case{"screen, Yes", shaken.get(), 0}, Case{"screen, backdrop", shaken.get(), -1},
                          Case{"field, No", field.get(), 1}}) {
        SCOPED_TRACE(c.name);
        // One screen serves all three cases, so the count starts again for each of them.
        shaken->shakes = 0;
        ASSERT_TRUE(c.holder->becomeFirstResponder());
        auto s = logOffSheet();
        s->showInView(*shaken->view());
        ASSERT_TRUE(waitIdle());
        // The sheet must really have taken the focus. Otherwise the check after closing would pass
        // without anything having been given back.
        EXPECT_FALSE(c.holder->isFirstResponder());
        // The sheet is modal: the shake does not reach the screen behind it.
        window().shake();
        EXPECT_EQ(shaken->shakes, 0);
        if (c.button < 0) {
            screen->tap(Point(160, 100));
        } else {
            View* button = s->buttonViewAtIndex(c.button);
            ASSERT_NE(button, nullptr);
            tap(*button);
        }
        ASSERT_TRUE(waitIdle());
        EXPECT_FALSE(s->isVisible());
        EXPECT_TRUE(c.holder->isFirstResponder());
        window().shake();
        EXPECT_EQ(shaken->shakes, 1);
    }
}

TEST_F(SheetTest, ScriptCanAnswerASheet) {
    auto s = logOffSheet();
    std::vector<int> handled;
    s->setClickedHandler([&](ActionSheet&, int i) { handled.push_back(i); });
    s->showInView(*content->view());
    // The script's answer needs no touch and no waiting: the handler has run by the time the call
    // returns.
    EXPECT_TRUE(answerTopAlert(window(), 0));
    EXPECT_EQ(handled, std::vector<int>{0});
    // Sliding away, it is still in the window but takes no second answer.
    EXPECT_TRUE(s->isDismissing());
    EXPECT_NE(s->superview(), nullptr);
    EXPECT_FALSE(answerTopAlert(window(), 1));
    settle();
    auto t = logOffSheet();
    t->showInView(*content->view());
    // Without animation the whole closing happens inside the call, so "did1" is in the log with no
    // settle.
    t->dismissWithClickedButtonIndex(1, false);
    EXPECT_FALSE(t->isVisible());
    EXPECT_EQ(delegate->log.back(), "did1");
}

TEST_F(SheetTest, TapOnTheTitleIsNotACancel) {
    auto s = logOffSheet();
    s->showInView(*content->view());
    settle(0.5);
    Rect group = s->panel().convertRectTo(s->panel().bounds(), nullptr);
    // Ten points below the top edge of the panel is the title area, which belongs to the sheet but
    // is not a button.
    screen->tap(Point(group.midX(), group.y() + 10));
    EXPECT_TRUE(delegate->log.empty());
    EXPECT_TRUE(s->isVisible());
    s->dismissWithClickedButtonIndex(1, false);
}

TEST_F(SheetTest, ShownFromTheTabBarGoesOverTheTabController) {
    auto tabs = std::make_shared<TabBarController>();
    tabs->setViewControllers({std::make_shared<ctltest::Recorder>("A", std::make_shared<ctltest::Log>())});
    setRootViewController(window(), tabs);
    auto s = logOffSheet();
    s->showFromTabBar(tabs->tabBar());
    settle(0.5);
    Rect no = s->buttonViewAtIndex(1)->convertRectTo(s->buttonViewAtIndex(1)->bounds(), nullptr);
    // 472 is 480 - 8, the same place as over a plain screen. A sheet kept above the 49-point tab
    // bar would end higher.
    EXPECT_NEAR(no.maxY(), 472, 0.5);
    answerTopAlert(window(), 1);
    settle();
}

TEST_F(TabletSheetTest, FromARectItIsAPopoverWithoutCancel) {
    auto s = logOffSheet();
    // Shown without animation, the popover can be measured straight away.
    s->showFromRect(Rect(300, 200, 40, 30), *content->view(), false);
    EXPECT_TRUE(s->isShownAsPopover());
    EXPECT_EQ(s->buttonViewAtIndex(1), nullptr);  // cancel has no button
    ASSERT_NE(s->buttonViewAtIndex(0), nullptr);
    auto* bubble = dynamic_cast<PopoverPanel*>(&s->panel());
    ASSERT_NE(bubble, nullptr);
    // The arrow points up at the rectangle because the bubble hangs below it.
    EXPECT_EQ(bubble->arrowDirection(), unsigned(ArrowUp));
    Rect b = bubble->convertRectTo(bubble->bounds(), nullptr);
    // Below the rectangle (content at y 20 + 200 + 30).
    EXPECT_NEAR(b.y(), 250, 0.5);
    // A tap outside answers the cancel button.
    screen->tap(Point(700, 900));
    // Cancel has no button in a popover, yet its index 1 is still what a dismissal reports.
    EXPECT_EQ(delegate->log.front(), "clicked1");
    settle();
}

TEST_F(TabletSheetTest, FromABarItemItPointsAtTheItem) {
    auto nav = std::make_shared<NavigationController>(content);
    setRootViewController(window(), nav);
    auto share = BarButtonItem::withSystemItem(BarButtonSystemItem::Action);
    content->navigationItem().setRightBarButtonItem(share);
    // The item gets its view when the navigation bar is laid out, and the popover needs that view
    // to point at.
    screen->runTurn();
    ASSERT_NE(share->view(), nullptr);
    auto s = std::make_shared<ActionSheet>("", "Cancel", "", std::vector<std::string>{"Open in Safari"});
    s->showFromBarButtonItem(*share, false);
    auto* bubble = dynamic_cast<PopoverPanel*>(&s->panel());
    ASSERT_NE(bubble, nullptr);
    Rect item = share->view()->convertRectTo(share->view()->bounds(), nullptr);
    Rect b = bubble->convertRectTo(bubble->bounds(), nullptr);
    EXPECT_NEAR(b.y(), item.maxY(), 0.5);
    // The item sits at the right end of the bar, so the bubble is held back to stay 10 points
    // inside the 768-point width.
    EXPECT_LE(b.maxX(), 768 - 10 + 0.5);
    answerTopAlert(window(), 0);
    settle();
}

TEST_F(TabletSheetTest, InAViewItIsACentredPanel) {
    auto s = logOffSheet();
    s->showInView(*content->view());
    settle(0.5);
    Rect b = s->panel().convertRectTo(s->panel().bounds(), nullptr);
    EXPECT_NEAR(b.midX(), 384, 1);
    // The area below the 20-point status bar is 1004 points high, which puts its middle at 20 +
    // 502 = 522.
    EXPECT_NEAR(b.midY(), 20 + 1004 / 2.0, 1);
    s->dismissWithClickedButtonIndex(1, false);
}
