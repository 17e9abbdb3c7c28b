/*
 * Exercises modal presentation: which controller ends up presenting which, the order of appearance
 * callbacks, where the presented view lands on phone and tablet, and who holds the keyboard while
 * something covers a field. Controllers made by recorder() write their callbacks into one shared
 * log, which the tests compare as a whole list, clearing it first when earlier entries would get
 * in the way. An animated step is checked twice, right after the call and again after settle().
 * The keyboard tests send keys and text through the screen and then read the fields, so they cover
 * the path from input to focused field. The later ones share a small form whose button presents a
 * second screen.
 */
#include <gtest/gtest.h>

#include <functional>

#include "CtlRecorder.h"
#include "CtlTestUtil.h"
#include "ui/AlertTextField.h"
#include "ui/AlertView.h"
#include "ui/Application.h"
#include "ui/Button.h"
#include "ui/Event.h"
#include "ui/MenuController.h"
#include "ui/NavigationController.h"
#include "ui/TextField.h"
#include "ui/ViewController.h"

using namespace ui;
using ctltest::appearances;
using ctltest::Log;
using ctltest::recorder;

namespace {

// Puts a recording controller at the root of the window before each test. The log is held by
// shared pointer because the recorders made during a test write to the same one.
class ModalTest : public ctltest::CtlTest {
protected:
    void SetUp() override {
        CtlTest::SetUp();
        root = recorder("Root", log);
        setRootViewController(window(), root);
        // Making root the window's controller logs its own appearance. Clearing that here lets a
        // test compare the whole log with just the events it caused.
        log->clear();
    }
    void TearDown() override {
        // The controller leaves the window while the window still exists, so this has to come
        // before the base class tears down.
        setRootViewController(window(), nullptr);
        root.reset();
        CtlTest::TearDown();
    }
    std::shared_ptr<Log> log = std::make_shared<Log>();
    std::shared_ptr<ctltest::Recorder> root;
};

// The same fixture on a tablet, where sheets are panels instead of full screen. Upright, the
// window is 768 points wide, and the expected positions below are worked out from that.
class TabletModalTest : public ModalTest {
protected:
    DeviceKind device() const override { return DeviceKind::Tablet; }
};

}  // namespace

// An animated presentation has two halves. The links between the controllers and the "will"
// callbacks are in place as soon as the call returns, while the "did" callbacks and the completion
// wait for the animation to end.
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
    // Passing nullptr converts to window coordinates. The top 20 points are left free for the
    // status bar, so a 480 point high window leaves 460 for the view.
    EXPECT_EQ(modal->view()->convertRectTo(modal->view()->bounds(), nullptr), Rect(0, 20, 320, 460));
    EXPECT_EQ(topPresentedViewController(window()), modal.get());
}

// The mirror of presenting: the "will" callbacks come at once, but the links between the
// controllers last until the animation ends. Only then does the view leave the window.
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
    // Touches must be let through again once the transition is over, or the screen below would be
    // visible but dead.
    EXPECT_FALSE(Application::shared().isIgnoringInteractionEvents());
}

// Presenting from a controller that already presents does not replace its screen. The new one is
// chained to the front-most, giving root, first, second, and dismissing at root unwinds the whole
// chain.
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

// The child stays recorded as the presenter although the whole navigation controller is covered.
// The callbacks reach the list through its container, and the container's visible controller
// becomes the modal.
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

// The form sheet style is ignored on a phone: the expected frame is the same as for a plain
// full-screen presentation.
TEST_F(ModalTest, SheetsAreFullScreenOnPhones) {
    auto sheet = recorder("Sheet", log);
    sheet->setModalPresentationStyle(ModalPresentationStyle::FormSheet);
    root->presentViewController(sheet, false);
    EXPECT_EQ(sheet->view()->convertRectTo(sheet->view()->bounds(), nullptr), Rect(0, 20, 320, 460));
}

// The alert is shown first on purpose. A view simply added on top would cover it, so the
// presentation has to slip in underneath; the last subview is the front-most.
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

// With a dissolve the view sits at its final place from the start and its superview fades in. The
// alpha is read before settle(), while the fade has barely begun, hence below 0.5.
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
    // Centred across the 768 point wide window: 768 / 2 = 384.
    EXPECT_NEAR(r.midX(), 384, 1);
    // The sheet does not hide the screen below: no disappearance.
    EXPECT_EQ(root->appearanceState(), AppearanceState::Appeared);
    // The dimmed backdrop is darker than the white screen below it.
    uint32_t corner = pixel(20, 40);
    EXPECT_LT(int((corner >> 8) & 0xff), 200);
}

// Turned, the window is 1024 by 768. The sheet keeps the upright width of 768, so it starts at
// (1024 - 768) / 2 = 128, and its height is 768 less the 20 point status bar, 748.
TEST_F(TabletModalTest, PageSheetKeepsPortraitWidthInLandscape) {
    root->rotates = true;
    ASSERT_TRUE(screen->rotate(3));
    auto sheet = recorder("Page", log);
    sheet->setModalPresentationStyle(ModalPresentationStyle::PageSheet);
    root->presentViewController(sheet, false);
    Rect r = sheet->view()->convertRectTo(sheet->view()->bounds(), nullptr);
    EXPECT_EQ(r, Rect(128, 20, 768, 748));
}

TEST_F(TabletModalTest, ATurnWhileASheetShowsKeepsItWholeOnTheScreen) {
    root->rotates = true;
    const struct {
        // The expected size of a style. For the page sheet the height is left at 0 and not
        // compared, since it follows the screen: 1004 upright and 748 turned.
        ModalPresentationStyle style;
        Size size;
        bool fillsTheHeight;  // else it keeps its size
    } cases[] = {
        {ModalPresentationStyle::PageSheet, Size(768, 0), true},
        {ModalPresentationStyle::FormSheet, Size(540, 620), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.style));
        auto sheet = recorder("Sheet", log);
        sheet->setModalPresentationStyle(c.style);
        root->presentViewController(sheet, false);
        // Upright, turned and upright again: in the middle, below the status
        // bar, inside the screen.
        for (int orientation : {1, 3, 1}) {
            SCOPED_TRACE(orientation);
            ASSERT_TRUE(screen->rotate(orientation));
            const Rect screenRect = window().bounds();
            const Rect r = sheet->view()->convertRectTo(sheet->view()->bounds(), nullptr);
            EXPECT_EQ(r.width(), c.size.width);
            EXPECT_EQ(r.height(), c.fillsTheHeight ? screenRect.height() - 20 : c.size.height);
            EXPECT_NEAR(r.midX(), screenRect.midX(), 1);
            EXPECT_GE(r.y(), 20);
            EXPECT_LE(r.maxY(), screenRect.maxY());
        }
        // The sheet has to be gone before the next case, because presenting while one is up would
        // stack the new sheet on the old one.
        root->dismissViewController(false);
        settle();
    }
}

// The modal takes the frame of the part that presents it. The part is at y 100 in the root view,
// which itself starts 20 points down, so the window position is y 120. Root is only partly covered
// and therefore stays appeared.
TEST_F(TabletModalTest, CurrentContextCoversOnlyThePresenter) {
    auto part = recorder("Part", log);
    root->addChildViewController(part);
    part->view()->setFrame(Rect(100, 100, 300, 200));
    // Without this a layout of the root view could resize the part, and the expected frame depends
    // on its exact size.
    part->view()->setAutoresizingMask(AutoresizeNone);
    root->view()->addSubview(part->viewPtr());
    auto modal = recorder("Modal", log);
    modal->setModalPresentationStyle(ModalPresentationStyle::CurrentContext);
    part->presentViewController(modal, false);
    EXPECT_EQ(modal->view()->convertRectTo(modal->view()->bounds(), nullptr), Rect(100, 120, 300, 200));
    EXPECT_EQ(root->appearanceState(), AppearanceState::Appeared);
}

// ---------------------------------------------------------------- the keyboard

namespace {

// Adds a field of fixed size at height y in the parent's own coordinates. The parent keeps the
// field alive as well, so a caller may hold just a weak pointer to it.
std::shared_ptr<TextField> addFieldTo(View& parent, double y) {
    auto f = std::make_shared<TextField>(Rect(20, y, 200, 31));
    f->setFont(gfx::Font::system(15));
    parent.addSubview(f);
    return f;
}

}  // namespace

// Covered here means belonging to a screen under a presented one, even if the field can still be
// seen. Such a field loses the focus, refuses to take it back, and is skipped by Tab until the
// sheet is dismissed.
TEST_F(TabletModalTest, APresentedSheetOwnsTheKeyboardAndTabStaysOnIt) {
    // The screen below stays in sight around a form sheet; its field is covered all the same.
    auto below = addFieldTo(*root->view(), 60);
    auto sheet = recorder("Sheet", log);
    sheet->setModalPresentationStyle(ModalPresentationStyle::FormSheet);
    auto name = addFieldTo(*sheet->view(), 40);
    auto password = addFieldTo(*sheet->view(), 80);
    password->setSecureTextEntry(true);
    screen->runTurn();
    ASSERT_TRUE(below->becomeFirstResponder());
    root->presentViewController(sheet, false);
    screen->runTurn();
    EXPECT_FALSE(below->isFirstResponder()) << "a covered field lets the focus go";
    // text() returns false when no field took the typed text.
    EXPECT_FALSE(screen->text("typed"));
    EXPECT_EQ(below->text(), "");
    EXPECT_FALSE(below->becomeFirstResponder()) << "nor can it take it back";

    ASSERT_TRUE(name->becomeFirstResponder());
    struct Step {
        unsigned modifiers;
        TextField* focused;
    };
    // Starting from name, Tab goes to password, wraps to name and goes on to password; Shift-Tab
    // then walks back and wraps the other way. With two fields on the sheet, a step that leaked to
    // the screen below would show up as a wrong focus.
    const Step steps[] = {{ModNone, password.get()}, {ModNone, name.get()},       {ModNone, password.get()},
                          {ModShift, name.get()},    {ModShift, password.get()}, {ModShift, name.get()}};
    for (const Step& s : steps) {
        screen->key(key::Tab, s.modifiers);
        EXPECT_EQ(window().firstResponderView(), s.focused);
    }
    // The last step left the focus on name, so one more Tab puts it on password before the secret
    // is typed.
    screen->key(key::Tab);
    EXPECT_TRUE(screen->text("secret"));
    EXPECT_EQ(password->text(), "secret");
    EXPECT_EQ(below->text(), "");

    // The sheet gone, the screen below has the keyboard again.
    root->dismissViewController(false);
    screen->runTurn();
    EXPECT_FALSE(name->isFirstResponder());
    EXPECT_TRUE(below->becomeFirstResponder());
    EXPECT_TRUE(screen->text("ok"));
    EXPECT_EQ(below->text(), "ok");
}

TEST_F(ModalTest, AFieldThatIsHiddenOrCoveredLosesTheFocusBeforeTheNextKey) {
    // Each way a focused field goes out of sight; the text typed right after
    // (in the same turn) reaches no field.
    struct Case {
        const char* name;
        std::function<void(View& field, View& box)> hide;
    };
    const Case cases[] = {
        {"field hidden", [](View& f, View&) { f.setHidden(true); }},
        {"its box hidden", [](View&, View& b) { b.setHidden(true); }},
        {"its box transparent", [](View&, View& b) { b.setAlpha(0); }},
        {"a full-screen screen presented over it",
         [this](View&, View&) { root->presentViewController(recorder("Over", log), false); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a new box and field, so a hidden or transparent state does not carry over
        // into the next one.
        auto box = std::make_shared<View>(Rect(0, 40, 320, 100));
        root->view()->addSubview(box);
        auto field = addFieldTo(*box, 10);
        screen->runTurn();
        ASSERT_TRUE(field->becomeFirstResponder());
        // No turn is run between hiding and typing. The focus must therefore be given up by the
        // time the text arrives, not at some later layout pass.
        c.hide(*field, *box);
        EXPECT_FALSE(screen->text("leak"));
        EXPECT_EQ(field->text(), "");
        EXPECT_FALSE(field->isFirstResponder());
        EXPECT_FALSE(field->isEditing());
        EXPECT_FALSE(screen->textInputActive());
        // Only the last case presents a screen; the others have nothing to dismiss.
        if (root->presentedViewController()) root->dismissViewController(false);
        box->removeFromSuperview();
        screen->runTurn();
    }
}

// The focus moves from the form to the alert's field and back. While the alert is up the form's
// fields can neither be tabbed to nor take the focus directly, and the typed text lands in the
// alert alone.
TEST_F(ModalTest, AnAlertAboveAFormTakesTheKeyboardAndGivesItBack) {
    auto form = recorder("Form", log);
    auto name = addFieldTo(*form->view(), 40);
    auto other = addFieldTo(*form->view(), 80);
    root->presentViewController(form, false);
    screen->runTurn();
    ASSERT_TRUE(name->becomeFirstResponder());
    auto alert = std::make_shared<AlertView>("Code", "", "Cancel", std::vector<std::string>{"OK"});
    alert->setAlertViewStyle(AlertViewStyle::PlainTextInput);
    alert->show();
    settle();
    AlertTextField* code = alert->textFieldAtIndex(0);
    ASSERT_NE(code, nullptr);
    EXPECT_TRUE(code->isFirstResponder());
    screen->key(key::Tab);
    EXPECT_TRUE(code->isFirstResponder()) << "Tab stays on the alert";
    EXPECT_FALSE(other->becomeFirstResponder());
    EXPECT_TRUE(screen->text("42"));
    EXPECT_EQ(code->text(), "42");
    EXPECT_EQ(name->text(), "");
    answerTopAlert(window(), 0);
    settle();
    EXPECT_TRUE(name->isFirstResponder()) << "the focus goes back where it was";
    // Tab works within the form again: from name, which got the focus back, to the field after it.
    screen->key(key::Tab);
    EXPECT_TRUE(other->isFirstResponder());
}

// Showing the edit menu must not count as losing the field. The focus stays, and so does the caret
// after the text, so typing "s" turns "word" into "words".
TEST_F(ModalTest, TheEditMenuOverAFormLeavesTheFocusInTheForm) {
    auto form = recorder("Form", log);
    auto name = addFieldTo(*form->view(), 40);
    root->presentViewController(form, false);
    screen->runTurn();
    ASSERT_TRUE(name->becomeFirstResponder());
    ASSERT_TRUE(screen->text("word"));
    ASSERT_TRUE(screen->rightClick(name->convertPointTo(Point(190, 15), nullptr)));  // after the text
    screen->runTurn();
    ASSERT_TRUE(MenuController::shared().isMenuVisible());
    EXPECT_TRUE(name->isFirstResponder());
    EXPECT_TRUE(screen->text("s"));
    EXPECT_EQ(name->text(), "words");
    // The menu controller is shared by the whole process, so the menu is taken down here instead
    // of being left up.
    MenuController::shared().setMenuVisible(false);
    screen->runTurn();
}

namespace {

// A form under test: two fields and a "Compose" button that presents a
// screen with a field of its own and a "Close" button that dismisses it
// (both animated, as the program's screens do).
struct PresentingForm {
    std::shared_ptr<TextField> to, note;
    std::shared_ptr<Button> compose;
    // Filled in when the Compose button is pressed and empty before that. They are weak so that
    // this struct does not keep a closed screen alive; a test has to lock them and check the
    // result.
    std::weak_ptr<ViewController> presented;
    std::weak_ptr<TextField> presentedField;
    std::weak_ptr<Button> close;

    // The owner must already be held by a shared pointer, since shared_from_this() needs one.
    PresentingForm(ViewController& owner, const std::shared_ptr<Log>& log) {
        to = addFieldTo(*owner.view(), 40);
        note = addFieldTo(*owner.view(), 80);
        compose = std::make_shared<Button>(ButtonType::RoundedRect, Rect(20, 140, 120, 40));
        compose->setTitle("Compose");
        std::weak_ptr<ViewController> weakOwner = owner.shared_from_this();
        // The action keeps the address of this struct, so the struct must stay where it is for as
        // long as the button can be pressed. The owner is captured weakly because its view holds
        // the button, and a strong pointer would close a reference cycle.
        compose->addAction(TouchUpInside, [this, weakOwner, log] {
            auto o = weakOwner.lock();
            if (!o) return;
            auto screen = recorder("Composer", log);
            auto field = addFieldTo(*screen->view(), 60);
            auto button = std::make_shared<Button>(ButtonType::RoundedRect, Rect(20, 120, 120, 40));
            button->setTitle("Close");
            // Weak for the same reason: the screen's view owns the button that would otherwise own
            // the screen.
            std::weak_ptr<ViewController> weakScreen = screen;
            button->addAction(TouchUpInside, [weakScreen] {
                if (auto s = weakScreen.lock()) s->dismissViewController(true);
            });
            screen->view()->addSubview(button);
            presented = screen;
            presentedField = field;
            close = button;
            // From here on the presentation keeps the new screen alive; the local pointer ends
            // with the action.
            o->presentViewController(screen, true);
        });
        owner.view()->addSubview(compose);
    }
};

// A screen that puts the keyboard into its second field each time it appears.
class FocusingScreen : public ctltest::Recorder {
public:
    using Recorder::Recorder;
    // May be null, in which case appearing leaves the focus alone.
    std::shared_ptr<TextField> second;
    // Runs on the first appearance and again when a screen above is dismissed, which is what lets
    // it compete with the focus being handed back.
    void viewDidAppear(bool animated) override {
        Recorder::viewDidAppear(animated);
        if (second) second->becomeFirstResponder();
    }
};

}  // namespace

TEST_F(ModalTest, AScreenPresentedOverAFormGivesTheKeyboardBackWhenItCloses) {
    // Typed into a field, a screen presented and closed, typed again: the
    // text goes on in the field that had the keyboard, whether or not the
    // presented screen took the keyboard meanwhile.
    struct Case {
        const char* name;
        bool secondField;
        bool typeInPresented;
    };
    const Case cases[] = {
        {"first field, the screen types", false, true},
        {"second field, the screen types", true, true},
        {"first field, the screen takes no keyboard", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto owner = recorder("Form", log);
        // Each case has its own form as the window's root, so text and focus start out empty.
        setRootViewController(window(), owner);
        PresentingForm form(*owner, log);
        screen->runTurn();
        TextField& field = c.secondField ? *form.note : *form.to;
        tap(field);
        ASSERT_TRUE(field.isFirstResponder());
        ASSERT_TRUE(screen->text("Dear"));
        tap(*form.compose);
        settle();
        ASSERT_NE(owner->presentedViewController(), nullptr);
        EXPECT_FALSE(field.isFirstResponder());
        if (c.typeInPresented) {
            auto other = form.presentedField.lock();
            ASSERT_NE(other, nullptr);
            tap(*other);
            ASSERT_TRUE(screen->text("Subject"));
            EXPECT_EQ(other->text(), "Subject");
        }
        auto close = form.close.lock();
        ASSERT_NE(close, nullptr);
        tap(*close);
        settle();
        ASSERT_EQ(owner->presentedViewController(), nullptr);
        // Typed without tapping the field again: it arrives only if closing the screen gave the
        // focus back, and with the caret still after "Dear".
        EXPECT_TRUE(screen->text(" friend"));
        const std::string tree = window().dumpTree();
        EXPECT_EQ(field.text(), "Dear friend") << tree;
        EXPECT_NE(tree.find("first-responder \"Dear friend\""), std::string::npos) << tree;
        // The form's other field must not have caught part of the text.
        EXPECT_EQ((c.secondField ? *form.to : *form.note).text(), "");
        EXPECT_TRUE(screen->textInputActive());
        // Takes this form off the window before the struct goes out of scope, as its button's
        // action still points to it.
        setRootViewController(window(), root);
        screen->runTurn();
    }
}

TEST_F(ModalTest, AClosedScreenLeavesTheKeyboardWhereTheScreenBelowPutIt) {
    // The screen below chooses its own field as it appears again: it keeps it.
    auto owner = std::make_shared<FocusingScreen>("Form", log);
    setRootViewController(window(), owner);
    PresentingForm form(*owner, log);
    // Set after the controller has become the root and appeared, so the first appearance moved no
    // focus. It takes effect when the composer closes.
    owner->second = form.note;
    screen->runTurn();
    tap(*form.to);
    ASSERT_TRUE(screen->text("Dear"));
    tap(*form.compose);
    settle();
    auto close = form.close.lock();
    ASSERT_NE(close, nullptr);
    tap(*close);
    settle();
    // The field tapped before presenting was the first one, but the screen's own choice in
    // viewDidAppear wins over giving the focus back.
    EXPECT_TRUE(form.note->isFirstResponder());
    EXPECT_TRUE(screen->text("x"));
    EXPECT_EQ(form.note->text(), "x");
    EXPECT_EQ(form.to->text(), "Dear");

    // A field taken out of the form while covered gets nothing back.
    tap(*form.to);
    tap(*form.compose);
    settle();
    // The form still holds a pointer to the field, so the field stays alive. What rules it out is
    // that it is no longer in the window.
    form.to->removeFromSuperview();
    // Otherwise viewDidAppear would focus the second field and hide whether the removed one was
    // handed the focus.
    owner->second.reset();
    // Locked anew because each press of Compose builds another screen with its own Close button.
    close = form.close.lock();
    ASSERT_NE(close, nullptr);
    tap(*close);
    settle();
    EXPECT_EQ(owner->presentedViewController(), nullptr);
    EXPECT_EQ(window().firstResponder(), nullptr);
    EXPECT_FALSE(screen->text("y"));
    setRootViewController(window(), root);
    screen->runTurn();
}
