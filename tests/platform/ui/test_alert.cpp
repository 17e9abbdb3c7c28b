/*
 * Drives modal alerts in a headless window and checks who is told what, and when. A typical test
 * builds an alert, shows it, answers it by tap, key or call, then settles so that the fade ends
 * and the final callback arrives. The fixture's delegate writes its callbacks into one log, which
 * therefore also carries entries from an earlier alert in the same test. The later tests put text
 * fields in the alert and follow typing, focus and the order in which text and click arrive.
 */
#include <gtest/gtest.h>

#include "CtlTestUtil.h"
#include "ui/AlertTextField.h"
#include "ui/AlertView.h"
#include "ui/Label.h"

using namespace ui;
using Log = std::vector<std::string>;

namespace {

// Appends the stage and the button index, so a full press of button 1 reads clicked1, will1, did1.
class Recording : public AlertViewDelegate {
public:
    void alertViewClickedButton(AlertView&, int i) override { log.push_back("clicked" + std::to_string(i)); }
    void alertViewWillDismiss(AlertView&, int i) override { log.push_back("will" + std::to_string(i)); }
    void alertViewDidDismiss(AlertView&, int i) override { log.push_back("did" + std::to_string(i)); }
    Log log;
};

class AlertTest : public ctltest::CtlTest {
protected:
    // The cancel button has index 0 and the others follow from 1, so with the default argument OK
    // is button 1. Alerts made here share the fixture's delegate and hence its log.
    std::shared_ptr<AlertView> makeAlert(std::vector<std::string> others = {"OK"}) {
        auto a = std::make_shared<AlertView>("Application Crash", "Send a crash report?", "No, thanks",
                                             std::move(others));
        a->setTag(4096);
        a->setDelegate(delegate);
        return a;
    }
    std::shared_ptr<Recording> delegate = std::make_shared<Recording>();
};

}  // namespace

TEST_F(AlertTest, TapOnAButtonReportsItsIndexThenFadesAway) {
    auto a = makeAlert({"Send Report"});
    ASSERT_TRUE(a->show());
    EXPECT_TRUE(a->isVisible());
    EXPECT_EQ(topAlertView(window()), a.get());
    EXPECT_EQ(a->cancelButtonIndex(), 0);
    EXPECT_EQ(a->firstOtherButtonIndex(), 1);
    screen->runTurn();
    // Two buttons side by side: cancel on the left.
    View* cancel = a->buttonViewAtIndex(0);
    View* send = a->buttonViewAtIndex(1);
    EXPECT_LT(ctltest::centreOf(*cancel).x, ctltest::centreOf(*send).x);
    EXPECT_NEAR(ctltest::centreOf(*cancel).y, ctltest::centreOf(*send).y, 0.5);
    // A weak pointer follows the alert without keeping it alive; its expiry at the end shows that
    // nothing holds the alert after the fade.
    std::weak_ptr<AlertView> weak = a;
    a.reset();  // the window keeps it while it is up
    tap(*send);
    // did1 is still absent here: the click and the will-dismiss call come with the tap, the
    // did-dismiss call only after the fade.
    EXPECT_EQ(delegate->log, (Log{"clicked1", "will1"}));
    // Fading out, it is still in the window but no longer the alert up: it takes no answer.
    if (auto leaving = weak.lock()) {
        EXPECT_EQ(leaving->superview(), &window());
        EXPECT_TRUE(leaving->isDismissing());
    } else {
        ADD_FAILURE() << "the alert left the window before fading out";
    }
    EXPECT_EQ(topAlertView(window()), nullptr);
    EXPECT_FALSE(answerTopAlert(window(), 0));
    settle();
    EXPECT_EQ(delegate->log, (Log{"clicked1", "will1", "did1"}));
    EXPECT_EQ(topAlertView(window()), nullptr);
    EXPECT_TRUE(weak.expired());
}

TEST_F(AlertTest, PanelIsCentredAndRounded) {
    auto a = makeAlert();
    a->show();
    settle(0.5);
    Rect p = a->panel().convertRectTo(a->panel().bounds(), nullptr);
    // The window is 320 by 480, so a centred panel has its middle at (160, 240).
    EXPECT_NEAR(p.midX(), 160, 1);
    EXPECT_NEAR(p.midY(), 240, 1);
    EXPECT_EQ(p.width(), AlertView::kPanelWidth);
    gfx::Image img = screen->snapshot();
    // Inside the panel: its light colour; the very corner: the dimmed backdrop.
    EXPECT_TRUE(uitest::near(img.pixelARGB(int(p.midX()), int(p.y() + 6)), 0xF9F9F9, 6));
    // One point in from the corner of the frame lies outside the rounded outline, so the pixel
    // must be clearly different from the panel's colour.
    EXPECT_FALSE(uitest::near(img.pixelARGB(int(p.x()) + 1, int(p.y()) + 1), 0xF9F9F9, 30));
    EXPECT_EQ(a->titleLabel().text(), "Application Crash");
    a->dismissWithClickedButtonIndex(0, false);
}

TEST_F(AlertTest, ReturnPressesTheDefaultButtonEscapeTheCancel) {
    auto a = makeAlert({"Send", "Later"});
    a->show();
    // Button 0 is the cancel button, so the default is the first of the others even when several
    // exist.
    EXPECT_EQ(a->defaultButtonIndex(), 1);
    screen->key(key::Return);
    EXPECT_EQ(delegate->log.front(), "clicked1");
    settle();
    // The log is shared with the next alert; without clearing it, front() would still return
    // clicked1 from this one.
    delegate->log.clear();
    auto b = makeAlert({"Send"});
    b->show();
    screen->key(key::Escape);
    EXPECT_EQ(delegate->log.front(), "clicked0");
    settle();
}

TEST_F(AlertTest, HandlersRunAfterTheDelegate) {
    auto a = std::make_shared<AlertView>("Title", "", "Cancel", std::vector<std::string>{"OK"});
    Log order;
    // This alert has no delegate, so the list holds only what the two handlers add. They capture
    // it by reference, so the alert must be answered and settled before the test returns.
    a->setClickedHandler([&](AlertView&, int i) { order.push_back("clicked" + std::to_string(i)); });
    a->setDidDismissHandler([&](AlertView&, int i) { order.push_back("did" + std::to_string(i)); });
    a->show();
    EXPECT_TRUE(answerTopAlert(window(), 1));
    settle();
    EXPECT_EQ(order, (Log{"clicked1", "did1"}));
    EXPECT_FALSE(answerTopAlert(window(), 0));  // nothing up any more
}

TEST_F(AlertTest, ProgrammaticDismissSkipsClicked) {
    auto a = makeAlert();
    a->show();
    // Dismissing from code names a button but presses none, hence a log with will0 and did0 and no
    // clicked entry.
    a->dismissWithClickedButtonIndex(0, true);
    settle();
    EXPECT_EQ(delegate->log, (Log{"will0", "did0"}));
    EXPECT_FALSE(a->isVisible());
}

TEST_F(AlertTest, ThreeButtonsStackWithCancelLast) {
    auto a = makeAlert({"One", "Two"});
    a->show();
    screen->runTurn();
    double y0 = ctltest::centreOf(*a->buttonViewAtIndex(0)).y;
    double y1 = ctltest::centreOf(*a->buttonViewAtIndex(1)).y;
    double y2 = ctltest::centreOf(*a->buttonViewAtIndex(2)).y;
    // With y growing downwards, the order from the top is button 1, button 2, then cancel,
    // although cancel has index 0.
    EXPECT_LT(y1, y2);
    EXPECT_LT(y2, y0);
    // Three buttons have indices 0 to 2. An answer of 3 is refused and leaves the alert up, so the
    // next answer still finds it.
    EXPECT_FALSE(answerTopAlert(window(), 3));
    EXPECT_TRUE(answerTopAlert(window(), 2));
    settle();
    EXPECT_EQ(delegate->log.front(), "clicked2");
}

TEST_F(AlertTest, DeadDelegateIsNotCalled) {
    auto a = makeAlert();
    a->show();
    // With the delegate gone its log cannot be read, so the alert's own record of the dismissing
    // button is checked instead.
    delegate.reset();
    EXPECT_TRUE(answerTopAlert(window(), 1));
    settle();
    EXPECT_EQ(a->dismissedButtonIndex(), 1);
}

TEST_F(AlertTest, SecondAlertWaitsOnTopOfTheFirst) {
    auto first = makeAlert();
    // The second alert gets no delegate, so a log that stays empty shows that the first alert was
    // not answered by mistake.
    auto second = std::make_shared<AlertView>("Second", "", "OK");
    first->show();
    second->show();
    EXPECT_TRUE(first->isHidden());
    EXPECT_EQ(topAlertView(window()), second.get());
    // The answer goes to the topmost alert, the second one; the first is unhidden at once, without
    // waiting for the fade.
    answerTopAlert(window(), 0);
    EXPECT_FALSE(first->isHidden());
    EXPECT_EQ(topAlertView(window()), first.get());  // the answered one is fading out above it
    settle();
    EXPECT_EQ(topAlertView(window()), first.get());
    EXPECT_TRUE(delegate->log.empty());
    answerTopAlert(window(), 0);
    settle();
}

// ---------------------------------------------------------------- text fields

TEST_F(AlertTest, PlainFieldTakesTypingAndBackspace) {
    auto a = makeAlert();
    a->setAlertViewStyle(AlertViewStyle::PlainTextInput);
    AlertTextField* f = a->textFieldAtIndex(0);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(a->textFieldAtIndex(1), nullptr);
    f->setText("pre");
    a->show();
    EXPECT_TRUE(f->isFirstResponder());
    EXPECT_TRUE(screen->textInputActive());
    // Typing continues after the preset text: "pre" plus "fix é" gives "prefix é".
    screen->text("fix é");
    EXPECT_EQ(f->text(), "prefix é");
    // Two presses remove the é and the space. The é takes more than one byte in UTF-8, so deletion
    // has to go by character, not by byte.
    screen->key(key::Backspace);
    screen->key(key::Backspace);
    EXPECT_EQ(f->text(), "prefix");
    // Moves the caret between the i and the x, so the underscore lands before the last letter.
    screen->key(key::Left);
    screen->text("_");
    EXPECT_EQ(f->text(), "prefi_x");
    // Return still presses the default button from inside the field.
    screen->key(key::Return);
    EXPECT_EQ(delegate->log.front(), "clicked1");
    settle();
    EXPECT_FALSE(screen->textInputActive());
}

TEST_F(AlertTest, SecureFieldShowsDotsAndNumberPadTakesDigits) {
    auto a = makeAlert();
    a->setAlertViewStyle(AlertViewStyle::SecureTextInput);
    AlertTextField* f = a->textFieldAtIndex(0);
    a->show();
    screen->text("pa55");
    EXPECT_EQ(f->text(), "pa55");
    // One bullet stands for each of the four characters, while text() still returns what was
    // typed.
    EXPECT_EQ(f->displayText(), "\u2022\u2022\u2022\u2022");
    EXPECT_EQ(f->textInputKind(), TextInputKind::Secure);
    answerTopAlert(window(), 0);
    settle();

    auto b = makeAlert();
    b->setAlertViewStyle(AlertViewStyle::PlainTextInput);
    b->textFieldAtIndex(0)->setKeyboardKind(TextInputKind::NumberPad);
    b->show();
    // The number pad kind filters what arrives: the letters and the line break are dropped and 1,
    // 2 and 3 remain.
    screen->text("a1b2\n3");
    EXPECT_EQ(b->textFieldAtIndex(0)->text(), "123");
    answerTopAlert(window(), 0);
    settle();
}

TEST_F(AlertTest, ScriptedAnswerFillsTheFieldFirst) {
    auto a = makeAlert();
    a->setAlertViewStyle(AlertViewStyle::PlainTextInput);
    std::string seen;
    // The handler reads the field during the click, so the value seen proves that the scripted
    // text was filled in before the click was reported.
    a->setClickedHandler([&](AlertView& alert, int) { seen = alert.textFieldAtIndex(0)->text(); });
    a->show();
    EXPECT_TRUE(window().answerTopAlert(1, std::string("typed by script")));
    EXPECT_EQ(seen, "typed by script");
    settle();
}

TEST_F(AlertTest, LoginAndPasswordFieldsTakeTurnsWithTab) {
    auto a = makeAlert();
    a->setAlertViewStyle(AlertViewStyle::LoginAndPasswordInput);
    a->show();
    AlertTextField* login = a->textFieldAtIndex(0);
    AlertTextField* password = a->textFieldAtIndex(1);
    ASSERT_NE(password, nullptr);
    EXPECT_TRUE(password->isSecureTextEntry());
    screen->text("admin");
    screen->key(key::Tab);
    EXPECT_TRUE(password->isFirstResponder());
    screen->text("secret");
    EXPECT_EQ(login->text(), "admin");
    EXPECT_EQ(password->text(), "secret");
    // A tap puts the focus back in the first field.
    screen->runTurn();
    tap(*login);
    EXPECT_TRUE(login->isFirstResponder());
    answerTopAlert(window(), 0);
    settle();
}

TEST_F(AlertTest, FocusReturnsWhereItWasAfterTheAlert) {
    auto field = std::make_shared<AlertTextField>(Rect(10, 100, 200, 30));
    window().addSubview(field);
    ASSERT_TRUE(field->becomeFirstResponder());
    auto a = makeAlert();
    a->show();
    // The alert has no text field of its own, yet showing it still takes the focus from the field
    // behind.
    EXPECT_FALSE(field->isFirstResponder());
    // Keys go to the alert, not to the field behind it.
    screen->text("x");
    EXPECT_EQ(field->text(), "");
    answerTopAlert(window(), 0);
    settle();
    EXPECT_TRUE(field->isFirstResponder());
}
