/*
 * Drives a screen controller through its appearance steps by hand and checks what hangs on them:
 * the hold on the shared request queue, the looks of the bars, the state kept after a memory
 * warning, the popup's say in rotation, shake to reload and the keyboard hooks. A recording
 * subclass counts reloads and writes the hooks down as strings, so that their order and arguments
 * are checked together. The request queue and the navigator are shared by the whole process, so
 * the fixture resets both around each test. The last two tests need no screen and cover the
 * drawing and layout of the base view.
 */
#include <gtest/gtest.h>

#include <memory>

#include "../loading/LoadingTestSupport.h"
#include "backend/Headless.h"
#include "core/Notifications.h"
#include "graphics/Context.h"
#include "toolkit/loading/KXNavigator.h"
#include "toolkit/loading/KXURLRequestQueue.h"
#include "toolkit/loading/KXURLResponse.h"
#include "toolkit/loading/UIViewControllerKXCategory.h"
#include "toolkit/style/KXGlobal.h"
#include "toolkit/style/KXGlobalSheet.h"
#include "toolkit/style/KXStyle.h"
#include "toolkit/style/KXView.h"
#include "toolkit/style/KXViewController.h"
#include "ui/Application.h"
#include "ui/Keyboard.h"
#include "ui/NavigationBar.h"
#include "ui/NavigationController.h"

namespace {

// A screen that saves a marker in its state and counts reloads and keyboard hooks.
class VCScreen : public KXViewController {
public:
    int reloads = 0;
    // Answers isModelViewController. Only the shake test turns it on.
    bool model = false;
    std::vector<std::string> keyboard;

    bool persistView(core::Value& state) override {
        // The memory warning test looks for this marker to tell a state saved here from one that
        // was set by hand.
        state.set("marker", core::Value("kept"));
        return true;
    }
    bool isModelViewController() const override { return model; }
    bool shouldAutorotateToInterfaceOrientation(int o) override { return o != 2; }
    void reload() override { ++reloads; }
    void keyboardWillAppear(bool animated, const gfx::Rect& bounds) override {
        // Gives entries such as "willAppear:A:216": A for animated or a dash for not, then the
        // height in whole points. The two disappear hooks leave the height out.
        keyboard.push_back(std::string("willAppear:") + (animated ? "A" : "-") + ":" + std::to_string(int(bounds.height())));
    }
    void keyboardWillDisappear(bool animated, const gfx::Rect&) override {
        keyboard.push_back(std::string("willDisappear:") + (animated ? "A" : "-"));
    }
    void keyboardDidAppear(bool animated, const gfx::Rect& bounds) override {
        keyboard.push_back(std::string("didAppear:") + (animated ? "A" : "-") + ":" + std::to_string(int(bounds.height())));
    }
    void keyboardDidDisappear(bool animated, const gfx::Rect&) override {
        keyboard.push_back(std::string("didDisappear:") + (animated ? "A" : "-"));
    }
};

class KXViewControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The queue outlives a single test, so a hold left over from an earlier one would spoil
        // the first check on it.
        queue().setSuspended(false);
        screen = std::make_unique<backend::HeadlessScreen>();
        KXNavigator::navigator().resetForTesting();
    }
    void TearDown() override {
        // The tests may have handed the navigator this screen's window and a controller, so it is
        // reset, and one more turn is run, while the screen still exists.
        KXNavigator::navigator().resetForTesting();
        screen->runTurn();
        screen.reset();
        // Needed because a test may end with the queue held on purpose.
        queue().setSuspended(false);
    }
    static KXURLRequestQueue& queue() { return KXURLRequestQueue::mainQueue(); }
    // Runs a whole appearance without animation. Tests that need the moment between the two halves
    // make the calls themselves.
    static void appear(ui::ViewController& c) {
        c.beginAppearanceTransition(true, false);
        c.endAppearanceTransition();
    }
    static void disappear(ui::ViewController& c) {
        c.beginAppearanceTransition(false, false);
        c.endAppearanceTransition();
    }
    std::unique_ptr<backend::HeadlessScreen> screen;
};

// ---- the shared request queue is held only while a screen is coming in

TEST_F(KXViewControllerTest, WillAppearSuspendsTheQueueAndDidAppearResumesIt) {
    auto c = std::make_shared<VCScreen>();
    c->beginAppearanceTransition(true, false);
    EXPECT_TRUE(queue().suspended());
    // The queue has one flag for everybody. holdsRequestQueue tells whether this screen is the one
    // that set it, which decides whether the screen may clear it.
    EXPECT_TRUE(c->holdsRequestQueue());
    c->endAppearanceTransition();
    EXPECT_FALSE(queue().suspended());
    EXPECT_FALSE(c->holdsRequestQueue());
}

TEST_F(KXViewControllerTest, AScreenThatDisappearsBeforeAppearingResumesTheQueue) {
    auto c = std::make_shared<VCScreen>();
    c->beginAppearanceTransition(true, false);
    ASSERT_TRUE(queue().suspended());
    c->beginAppearanceTransition(false, false);  // the push is given up
    EXPECT_FALSE(queue().suspended());
    // The hold was already given back when the disappearance began, so its end must leave the
    // queue running.
    c->endAppearanceTransition();
    EXPECT_FALSE(queue().suspended());
}

TEST_F(KXViewControllerTest, AScreenDestroyedBeforeAppearingResumesTheQueue) {
    auto c = std::make_shared<VCScreen>();
    c->beginAppearanceTransition(true, false);
    ASSERT_TRUE(queue().suspended());
    // Drops the last reference, so the destructor alone has to give the hold back. Otherwise the
    // queue would stay stopped with nobody left to resume it.
    c.reset();
    EXPECT_FALSE(queue().suspended());
}

TEST_F(KXViewControllerTest, AScreenThatDoesNotHoldTheQueueLeavesAnotherHoldAlone) {
    auto c = std::make_shared<VCScreen>();
    appear(*c);
    // The screen gave back its own hold at the end of its appearance, so neither its disappearance
    // nor its destruction may clear this one.
    queue().setSuspended(true);  // held by someone else (a transition)
    disappear(*c);
    c.reset();
    EXPECT_TRUE(queue().suspended());
}

TEST_F(KXViewControllerTest, APushedScreenHoldsTheQueueUntilThePushEnds) {
    auto root = std::make_shared<VCScreen>();
    auto nav = std::make_shared<ui::NavigationController>(root);
    ui::setRootViewController(screen->window(), nav);
    screen->runTurn();
    // The first screen holds the queue too while it comes in. Its appearance must be over before
    // the push, or the hold seen later could not be put down to the pushed screen.
    screen->advance(1);
    ASSERT_FALSE(queue().suspended());

    auto pushed = std::make_shared<VCScreen>();
    nav->pushViewController(pushed, true);
    // One turn starts the push without moving the clock to its end, so the next check looks at the
    // middle of the transition.
    screen->runTurn();
    EXPECT_TRUE(queue().suspended());
    screen->advance(1);
    EXPECT_EQ(pushed->appearanceState(), ui::AppearanceState::Appeared);
    EXPECT_FALSE(queue().suspended());
    ui::setRootViewController(screen->window(), nullptr);
}

TEST_F(KXViewControllerTest, AScreenThatGoesCancelsItsRequests) {
    auto c = std::make_shared<VCScreen>();
    auto other = std::make_shared<loadingtest::Recorder>();
    const std::string url = loadingtest::serverURL("/delay/2");
    // The request gets the screen as a plain pointer and does not keep it alive. Requests still
    // running when the screen goes must therefore be cancelled, or they would report to a
    // destroyed object.
    auto mine = KXURLRequest::requestWithURL(url, c.get());
    mine->setResponse(std::make_shared<KXURLDataResponse>());
    EXPECT_FALSE(mine->send());
    // The extra query keeps this address different from the first one, and the queue counts two
    // loaders.
    auto theirs = KXURLRequest::requestWithURL(loadingtest::serverURL("/delay/2?other=1"), other.get());
    theirs->setResponse(std::make_shared<KXURLDataResponse>());
    EXPECT_FALSE(theirs->send());
    ASSERT_EQ(queue().loaderCount(), 2u);
    c.reset();
    EXPECT_FALSE(mine->isLoading());
    EXPECT_EQ(queue().loaderCount(), 1u);  // only the screen's own went
    theirs->cancel();
    EXPECT_EQ(other->events, "SC");
}

// ---- looks put on when the screen appears

TEST_F(KXViewControllerTest, AppearingPutsTheBarLooksOnUnlessAPopupIsShown) {
    auto c = std::make_shared<VCScreen>();
    // Until a colour is set, the controller answers with the one from the default sheet.
    EXPECT_EQ(c->navigationBarTintColor(), KXGlobalDefaultSheet()->navigationBarTintColor());
    c->setNavigationBarTintColor(gfx::Color::rgba(1, 0, 0));
    // The plain numbers stand for the bar styles checked below: 1 ends up as Black on the
    // navigation bar, and 2 as BlackTranslucent on the status bar.
    c->setNavigationBarStyle(1);
    c->setStatusBarStyle(2);
    auto nav = std::make_shared<ui::NavigationController>(c);
    ui::setRootViewController(screen->window(), nav);
    screen->advance(1);
    EXPECT_EQ(nav->navigationBar().tintColor(), gfx::Color::rgba(1, 0, 0));
    EXPECT_EQ(nav->navigationBar().barStyle(), ui::BarStyle::Black);
    EXPECT_EQ(ui::Application::shared().statusBarStyle(), ui::StatusBarStyle::BlackTranslucent);

    // Shown again with a popup: the queue is still held, the bars stay.
    nav->navigationBar().setTintColor(gfx::Color::rgba(0, 0, 1));
    auto popup = std::make_shared<ui::ViewController>();
    UIViewControllerKXCategory::setPopupViewController(*c, popup);
    disappear(*c);
    c->beginAppearanceTransition(true, false);
    EXPECT_TRUE(queue().suspended());
    // The blue was put on the bar directly, so finding it here shows that the screen did not put
    // its own red back while the popup was set.
    EXPECT_EQ(nav->navigationBar().tintColor(), gfx::Color::rgba(0, 0, 1));
    c->endAppearanceTransition();
    EXPECT_FALSE(queue().suspended());
    UIViewControllerKXCategory::setPopupViewController(*c, nullptr);
    // The status bar style belongs to the shared application and would carry over into later
    // tests.
    ui::Application::shared().setStatusBarStyle(ui::StatusBarStyle::Default);
    ui::setRootViewController(screen->window(), nullptr);
}

TEST_F(KXViewControllerTest, TheViewFillsTheRoomBelowTheBarOrTheScreen) {
    auto c = std::make_shared<VCScreen>();
    EXPECT_EQ(c->view()->frame(), KXFrameBelowNavigationBar());
    EXPECT_EQ(c->view()->autoresizingMask(), unsigned(ui::FlexibleSize));
    EXPECT_EQ(c->view()->backgroundColor(), KXGlobalDefaultSheet()->backgroundColor());
    auto full = std::make_shared<VCScreen>();
    // Set before the first call of view(), because that call makes the view and picks its frame.
    full->setWantsFullScreenLayout(true);
    EXPECT_EQ(full->view()->frame(), KXOrientedScreenBounds());
}

// ---- memory warnings

TEST_F(KXViewControllerTest, AMemoryWarningFreezesOnlyAShownAndNowHiddenScreen) {
    auto c = std::make_shared<VCScreen>();
    (void)c->view();
    c->didReceiveMemoryWarning();  // never appeared
    EXPECT_TRUE(c->frozenState().isNull());

    // Two conditions must hold together before the state is saved: the screen has appeared at some
    // time, and it is hidden now. The warnings above and below this line each meet only part of
    // that.
    appear(*c);
    c->didReceiveMemoryWarning();  // visible
    EXPECT_TRUE(c->frozenState().isNull());
    EXPECT_TRUE(c->hasViewAppeared());

    disappear(*c);
    c->didReceiveMemoryWarning();
    EXPECT_EQ(c->frozenState()["marker"].stringValue(), "kept");
    EXPECT_FALSE(c->hasViewAppeared());
    EXPECT_FALSE(c->isViewLoaded());  // the hidden view went

    // hasViewAppeared is already false here, so the next warning must not save again. If it did,
    // the marker would show up in place of this value.
    c->setFrozenState(core::Value("untouched"));
    c->didReceiveMemoryWarning();  // nothing shown since
    EXPECT_EQ(c->frozenState().stringValue(), "untouched");
    // The navigator's category reads the same state.
    EXPECT_EQ(UIViewControllerKXCategory::frozenState(*c).stringValue(), "untouched");
}

// ---- rotation, shake, orientation fallback

TEST_F(KXViewControllerTest, RotationQuestionsGoToAShownPopup) {
    // Accepts only orientation 2, while the controller below accepts 1 when it has no popup. Each
    // answer therefore shows who was asked.
    class Upright : public ui::ViewController {
    public:
        bool shouldAutorotateToInterfaceOrientation(int o) override { return o == 2; }
    };
    auto c = std::make_shared<KXViewController>();
    // 26 is 2 + 8 + 16, the bits for orientations 1, 3 and 4. Orientation 2 is left out.
    EXPECT_EQ(c->supportedInterfaceOrientations(), 26u);
    EXPECT_TRUE(c->shouldAutorotate());
    auto popup = std::make_shared<Upright>();
    UIViewControllerKXCategory::setPopupViewController(*c, popup);
    EXPECT_TRUE(c->shouldAutorotateToInterfaceOrientation(2));
    EXPECT_FALSE(c->shouldAutorotateToInterfaceOrientation(1));
    UIViewControllerKXCategory::setPopupViewController(*c, nullptr);
    EXPECT_TRUE(c->shouldAutorotateToInterfaceOrientation(1));
}

TEST_F(KXViewControllerTest, AShakeReloadsTheVisibleScreenOnlyWhenTheNavigatorAllowsIt) {
    auto c = std::make_shared<VCScreen>();
    c->model = true;
    KXNavigator& nav = KXNavigator::navigator();
    nav.setWindow(screen->windowPtr());
    nav.setRootViewController(c);
    screen->runTurn();
    const ui::Event shake(ui::EventType::Motion, 0, {}, ui::Motion::Shake);
    // The screen is visible and counts as a model screen, so the navigator's switch is the only
    // thing still missing.
    c->motionBegan(ui::Motion::Shake, shake);
    EXPECT_EQ(c->reloads, 0);
    nav.setSupportsShakeToReload(true);
    c->motionBegan(ui::Motion::Shake, shake);
    EXPECT_EQ(c->reloads, 1);
    const ui::Event touches(ui::EventType::Touches, 0, {}, ui::Motion::None);
    c->motionBegan(ui::Motion::None, touches);  // only motion events reload
    EXPECT_EQ(c->reloads, 1);
    // The navigator is shared, so the switch is put back.
    nav.setSupportsShakeToReload(false);
}

TEST_F(KXViewControllerTest, TheOrientationFallbackIsTheVisibleScreens) {
    // Clears the fallback first, so that the one found after building the screen can only come
    // from building it.
    KXSetInterfaceOrientationFallback({});
    auto c = std::make_shared<VCScreen>();
    EXPECT_TRUE(KXHasInterfaceOrientationFallback());
    EXPECT_EQ(KXVisibleControllerOrientation(), 1);  // no navigator screen yet

    KXNavigator& nav = KXNavigator::navigator();
    nav.setWindow(screen->windowPtr());
    nav.setRootViewController(c);
    screen->runTurn();
    // The recording screen refuses only orientation 2, so this turn is allowed and the answer
    // below can follow it.
    ASSERT_TRUE(screen->rotate(3));
    screen->advance(1);
    EXPECT_EQ(KXVisibleControllerOrientation(), 3);

    // A fallback installed by someone else stays.
    KXSetInterfaceOrientationFallback([] { return 4; });
    auto other = std::make_shared<VCScreen>();
    EXPECT_TRUE(KXHasInterfaceOrientationFallback());
    // The fallback is a global setting, and the fixed 4 must not reach later tests.
    KXSetInterfaceOrientationFallback({});
}

// ---- keyboard notices

TEST_F(KXViewControllerTest, KeyboardNoticesReachTheHooksOnlyWhileObservedAndAppearing) {
    auto c = std::make_shared<VCScreen>();
    auto& centre = core::NotificationCenter::shared();
    // Builds the details of a keyboard notice: the bounds as x, y, width and height, the centres
    // as x and y. Only the vertical centres vary, since the screen compares them to tell whether
    // the keyboard moves: 600 to 372 counts as animated, 372 to 372 does not.
    auto notice = [](double beginY, double endY) {
        core::Value info = core::Value::dict();
        info.set(ui::kKeyboardBoundsUserInfoKey, core::Value::array({core::Value(0.0), core::Value(0.0),
                                                                      core::Value(320.0), core::Value(216.0)}));
        info.set(ui::kKeyboardCenterBeginUserInfoKey, core::Value::array({core::Value(160.0), core::Value(beginY)}));
        info.set(ui::kKeyboardCenterEndUserInfoKey, core::Value::array({core::Value(160.0), core::Value(endY)}));
        return info;
    };
    appear(*c);
    centre.post(ui::kKeyboardWillShowNotification, nullptr, notice(600, 372));
    EXPECT_TRUE(c->keyboard.empty());  // not observing

    c->setAutoresizesForKeyboard(true);
    c->setAutoresizesForKeyboard(true);  // registers nothing twice
    centre.post(ui::kKeyboardWillShowNotification, nullptr, notice(600, 372));
    // Exactly one entry, although observing was turned on twice. A double registration would have
    // called the hook two times.
    ASSERT_EQ(c->keyboard.size(), 1u);
    EXPECT_EQ(c->keyboard[0], "willAppear:A:216");
    // The did hook follows the notice after a delay, and 0.31 seconds is enough to get past it.
    screen->advance(0.31);
    ASSERT_EQ(c->keyboard.size(), 2u);
    EXPECT_EQ(c->keyboard[1], "didAppear:A:216");

    // Same vertical centre: not animated, but the did-hook still says animated.
    centre.post(ui::kKeyboardWillHideNotification, nullptr, notice(372, 372));
    screen->advance(0.31);
    ASSERT_EQ(c->keyboard.size(), 4u);
    EXPECT_EQ(c->keyboard[2], "willDisappear:-");
    EXPECT_EQ(c->keyboard[3], "didDisappear:A");

    disappear(*c);
    centre.post(ui::kKeyboardWillShowNotification, nullptr, notice(600, 372));
    EXPECT_EQ(c->keyboard.size(), 4u);  // not appearing

    // Now the other condition is missing: the screen has appeared again but no longer observes.
    appear(*c);
    c->setAutoresizesForKeyboard(false);
    centre.post(ui::kKeyboardWillShowNotification, nullptr, notice(600, 372));
    EXPECT_EQ(c->keyboard.size(), 4u);

    // A delayed hook never reaches a screen that is gone.
    c->setAutoresizesForKeyboard(true);
    // Leaves a did hook waiting while the screen is destroyed. Nothing can be checked on the
    // screen afterwards, so the test passes if moving the clock past the delay does not call into
    // it.
    centre.post(ui::kKeyboardWillShowNotification, nullptr, notice(600, 372));
    c.reset();
    screen->advance(0.31);
}

// ---- the base view

TEST(KXViewTest, AStylelessViewAnswersZeroAndDrawsOnlyItsContent) {
    // Counts calls of drawContent, which tells the view's own content apart from anything a style
    // draws.
    class Content : public KXView {
    public:
        using KXView::KXView;
        int contentDraws = 0;
        void drawContent(gfx::Context&, const gfx::Rect&) override { ++contentDraws; }
    };
    auto v = std::make_shared<Content>(gfx::Rect(0, 0, 40, 30));
    EXPECT_EQ(v->contentMode(), gfx::ContentMode::Redraw);
    // Without a style there is nothing to measure, so the answer is an empty size however much
    // room is offered.
    EXPECT_EQ(v->sizeThatFits(gfx::Size(500, 500)), gfx::Size());
    (void)v->snapshot();
    EXPECT_EQ(v->contentDraws, 1);

    // A style that draws no content still lets the view draw it.
    auto inset = KXInsetStyle::styleWithInset(gfx::EdgeInsets(1, 2, 3, 4), nullptr);
    v->setStyle(inset);
    (void)v->snapshot();
    EXPECT_EQ(v->contentDraws, 2);
    // Compares the draw count before and after, so the test holds however many draws came earlier.
    // The next snapshot has to manage without a new one.
    const uint64_t draws = v->drawCount();
    v->setStyle(inset);  // the same chain again: no redraw
    (void)v->snapshot();
    EXPECT_EQ(v->drawCount(), draws);
}

TEST(KXViewTest, TheLayoutPlacesTheSubviewsInOrder) {
    // Stacks the subviews in rows 10 points high over the full width and returns the space used.
    // With two subviews the rows start at 0 and 10, so swapped subviews would show up in the
    // frames.
    class Stack : public KXLayout {
    public:
        gfx::Size layoutSubviews(const std::vector<ui::View*>& subviews, ui::View& view) override {
            double y = 0;
            for (ui::View* s : subviews) {
                s->setFrame(gfx::Rect(0, y, view.width(), 10));
                y += 10;
            }
            return gfx::Size(view.width(), y);
        }
    };
    auto v = std::make_shared<KXView>(gfx::Rect(0, 0, 50, 100));
    auto a = std::make_shared<ui::View>(), b = std::make_shared<ui::View>();
    v->addSubview(a);
    v->addSubview(b);
    v->setLayout(std::make_shared<Stack>());
    // No screen runs here to lay the view out, so the test asks for the pass itself.
    v->layoutIfNeeded();
    EXPECT_EQ(a->frame(), gfx::Rect(0, 0, 50, 10));
    EXPECT_EQ(b->frame(), gfx::Rect(0, 10, 50, 10));
}

}  // namespace
