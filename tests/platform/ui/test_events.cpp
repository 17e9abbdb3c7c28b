/*
 * Drives a simulated screen through touches, keys, wheel turns, clicks and pinches, and checks
 * which view or recogniser gets each one and in what order. Input goes in through the fixture's
 * screen, the window picks a target by position or by first responder, and what that target does
 * not take climbs the responder chain. Probe views write what reaches them into a log owned by the
 * test, so comparing the log checks both delivery and order. Time moves by explicit advance calls,
 * which part one tap from the next and let timed recognisers fire or give up.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "UiTestUtil.h"
#include "ui/Application.h"
#include "ui/GestureRecognizer.h"
#include "ui/View.h"
#include "ui/Window.h"

using namespace ui;
using uitest::ScreenTest;

namespace {

// Records every touch and key event it gets; takes them or passes them on.
class Probe : public View {
public:
    // The log is a raw pointer, shared by several probes so that their entries interleave in order
    // of arrival; it has to outlive them. With takes false, a probe still notes the event and then
    // hands it to View, which sends it up the chain.
    Probe(Rect frame, std::string name, std::vector<std::string>* log, bool takes = true)
        : View(frame), name_(std::move(name)), log_(log), takes_(takes) {}

    void touchesBegan(const TouchList& t, const Event& e) override {
        // Noted before it is passed on, so the log reads from the inner view outwards:
        // inner:began, then outer:began.
        note("began", t);
        if (!takes_) View::touchesBegan(t, e);
    }
    void touchesMoved(const TouchList& t, const Event& e) override {
        note("moved", t);
        if (!takes_) View::touchesMoved(t, e);
    }
    void touchesEnded(const TouchList& t, const Event& e) override {
        note("ended", t);
        if (!takes_) View::touchesEnded(t, e);
    }
    void touchesCancelled(const TouchList& t, const Event& e) override {
        note("cancelled", t);
        if (!takes_) View::touchesCancelled(t, e);
    }
    bool keyDown(const KeyEvent& e) override {
        // The key is logged as its decimal code, so 'x' shows up as a:key:120 and Escape as 27.
        log_->push_back(name_ + ":key:" + std::to_string(e.key));
        return takes_ ? true : View::keyDown(e);
    }
    bool insertText(const std::string& text) override {
        log_->push_back(name_ + ":text:" + text);
        return takes_ ? true : View::insertText(text);
    }
    bool scrollWheel(const ScrollEvent& e) override {
        // Only the vertical part is logged, cut to a whole number, so expected entries read like
        // inner:wheel:40.
        log_->push_back(name_ + ":wheel:" + std::to_string(int(e.dy)));
        return takes_ ? true : View::scrollWheel(e);
    }
    void motionBegan(Motion m, const Event& e) override {
        log_->push_back(name_ + ":shake");
        if (!takes_) View::motionBegan(m, e);
    }
    // One flag answers both questions, so a probe that can take focus also turns text input on
    // when it gets it. It starts false, so a test has to set it before asking for the role.
    bool canBecomeFirstResponder() const override { return focusable; }
    bool wantsTextInput() const override { return focusable; }

    bool focusable = false;
    int lastTapCount = 0;
    Point lastLocation;

private:
    void note(const char* what, const TouchList& t) {
        // Reads the first touch alone, so the list must not be empty; further fingers leave no
        // trace here.
        lastTapCount = t.front()->tapCount();
        // Kept in this view's own coordinates: a touch at (130, 140) in a view placed at (100,
        // 100) is stored as (30, 40).
        lastLocation = t.front()->locationInView(this);
        log_->push_back(name_ + ":" + what);
    }
    std::string name_;
    std::vector<std::string>* log_;
    bool takes_;
};

// A stand-in for a view controller in the chain.
class ControllerProbe : public Responder {
public:
    ControllerProbe(View* view, std::vector<std::string>* log) : view_(view), log_(log) {}
    // The controller sits between its view and that view's parent, so the chain goes on from the
    // superview. Returning the view itself would send an event round in a circle.
    Responder* nextResponder() const override { return view_->superview(); }
    // Does not call the base class, so the touch stops here and the views further up never hear of
    // it.
    void touchesBegan(const TouchList&, const Event&) override { log_->push_back("controller:began"); }
    bool keyDown(const KeyEvent& e) override {
        log_->push_back("controller:key");
        return true;
    }

private:
    View* view_;
    std::vector<std::string>* log_;
};

// Adds nothing to the delegate's defaults; it is there because launch wants a delegate.
struct RecordingApp : ApplicationDelegate {};

}  // namespace

// ---------------------------------------------------------------- hit-testing

TEST_F(ScreenTest, HitTestFollowsZOrderVisibilityAndInteraction) {
    std::vector<std::string> log;
    auto below = std::make_shared<Probe>(Rect(0, 0, 200, 200), "below", &log);
    auto above = std::make_shared<Probe>(Rect(50, 50, 100, 100), "above", &log);
    root->addSubview(below);
    root->addSubview(above);
    Window& w = window();
    // The point lies in both probes, as the second one spans 50 to 150 each way; the one added
    // later is on top and wins.
    EXPECT_EQ(w.hitTest(Point(60, 60)), above.get());
    EXPECT_EQ(w.hitTest(Point(10, 10)), below.get());
    EXPECT_EQ(w.hitTest(Point(300, 300)), root.get());

    root->bringSubviewToFront(below.get());
    EXPECT_EQ(w.hitTest(Point(60, 60)), below.get());
    // Puts the order back, so that the checks below hide, fade and disable the view that is on top
    // again.
    root->sendSubviewToBack(below.get());

    above->setHidden(true);
    EXPECT_EQ(w.hitTest(Point(60, 60)), below.get());
    above->setHidden(false);
    // The two alphas bracket the cut-off: at 0.005 a view is passed over as if hidden, at 0.02 it
    // is hit although it is hardly visible.
    above->setAlpha(0.005);
    EXPECT_EQ(w.hitTest(Point(60, 60)), below.get());
    above->setAlpha(0.02);
    EXPECT_EQ(w.hitTest(Point(60, 60)), above.get());
    above->setUserInteractionEnabled(false);
    EXPECT_EQ(w.hitTest(Point(60, 60)), below.get());

    // A subview reaching outside its parent is not hit outside the parent.
    auto small = std::make_shared<Probe>(Rect(250, 250, 20, 20), "small", &log);
    // In window coordinates this child covers 280 to 320, wholly past its parent's edge at 270. So
    // (285, 285) is inside the child yet falls to the root, and (265, 265) is in the parent alone.
    auto outside = std::make_shared<Probe>(Rect(30, 30, 40, 40), "outside", &log);
    small->addSubview(outside);
    root->addSubview(small);
    EXPECT_EQ(w.hitTest(Point(285, 285)), root.get());
    EXPECT_EQ(w.hitTest(Point(265, 265)), small.get());
}

TEST_F(ScreenTest, HitTestThroughTransforms) {
    std::vector<std::string> log;
    auto bar = std::make_shared<Probe>(Rect(110, 200, 100, 20), "bar", &log);
    root->addSubview(bar);
    EXPECT_EQ(window().hitTest(Point(120, 210)), bar.get());
    EXPECT_EQ(window().hitTest(Point(160, 250)), root.get());
    // The turn is about the centre, (160, 210). The 100 by 20 bar becomes 20 by 100, covering x
    // 150 to 170 and y 160 to 260, so the two points checked above swap their answers.
    bar->setTransform(AffineTransform::rotation(M_PI / 2));
    EXPECT_EQ(window().hitTest(Point(120, 210)), root.get());
    EXPECT_EQ(window().hitTest(Point(160, 250)), bar.get());
    bar->setTransform(AffineTransform::scaling(0, 0));  // collapsed: never hit
    // The point is the bar's centre, the one spot it shrinks to, so a miss here means a miss
    // everywhere.
    EXPECT_EQ(window().hitTest(Point(160, 210)), root.get());
}

// ---------------------------------------------------------------- touches

TEST_F(ScreenTest, TouchPhasesTapCountsAndLocations) {
    std::vector<std::string> log;
    auto v = std::make_shared<Probe>(Rect(100, 100, 100, 100), "v", &log);
    root->addSubview(v);
    // The first point is the touch down and the second a move, and the finger lifts where it last
    // was: one entry for each phase.
    screen->drag({Point(110, 120), Point(130, 140)});
    EXPECT_EQ(log, (std::vector<std::string>{"v:began", "v:moved", "v:ended"}));
    EXPECT_EQ(v->lastLocation, Point(30, 40));

    screen->advance(1);
    screen->tap(Point(150, 150), 2);
    EXPECT_EQ(v->lastTapCount, 2);
    // The second of rest ends the run of taps, so the next one counts from 1 rather than 3.
    screen->advance(1);
    screen->tap(Point(150, 150));
    EXPECT_EQ(v->lastTapCount, 1);
}

TEST_F(ScreenTest, TouchesClimbTheResponderChainThroughAController) {
    std::vector<std::string> log;
    auto outer = std::make_shared<Probe>(Rect(0, 0, 300, 300), "outer", &log);
    auto inner = std::make_shared<Probe>(Rect(10, 10, 100, 100), "inner", &log, false);
    outer->addSubview(inner);
    root->addSubview(outer);
    screen->tap(Point(20, 20));
    // The inner view passes on each phase separately, so both views see the whole touch, phase by
    // phase.
    EXPECT_EQ(log, (std::vector<std::string>{"inner:began", "outer:began", "inner:ended", "outer:ended"}));

    log.clear();
    ControllerProbe controller(inner.get(), &log);
    // From here the inner view's next responder is the controller instead of its superview.
    inner->setOwningController(&controller);
    screen->advance(1);
    screen->touchDown(Point(20, 20));
    EXPECT_EQ(log, (std::vector<std::string>{"inner:began", "controller:began"}));
    screen->touchUp(Point(20, 20));
    // The controller is a local declared after the view and dies before it, so the link is cut
    // while both still exist.
    inner->setOwningController(nullptr);

    // The chain's end: window, then the application.
    EXPECT_EQ(window().nextResponder(), &Application::shared());
    EXPECT_EQ(Application::shared().nextResponder(), nullptr);
    EXPECT_EQ(root->nextResponder(), &window());
}

TEST_F(ScreenTest, RemovingTheTouchedViewMidTouchIsSafe) {
    std::vector<std::string> log;
    auto v = std::make_shared<Probe>(Rect(0, 0, 100, 100), "v", &log);
    root->addSubview(v);
    screen->touchDown(Point(10, 10));
    // A weak pointer shows that the touch in progress does not keep the view alive: once the
    // parent and the test let go, it is gone.
    std::weak_ptr<View> weak = v;
    v->removeFromSuperview();
    v.reset();
    EXPECT_TRUE(weak.expired());
    // The finger is still down although its view has died. The rest of the touch must reach nobody
    // and still be counted out, leaving no active touch.
    screen->touchMove(Point(20, 20));
    screen->touchUp(Point(20, 20));
    EXPECT_EQ(window().activeTouchCount(), 0u);
}

TEST_F(ScreenTest, ResigningActiveCancelsTouches) {
    std::vector<std::string> log;
    auto v = std::make_shared<Probe>(Rect(0, 0, 100, 100), "v", &log);
    root->addSubview(v);
    screen->launch(std::make_shared<RecordingApp>());
    screen->touchDown(Point(10, 10));
    Application::shared().resignActive();
    // No finger is lifted in this test: resigning alone has to tell the view and empty the
    // window's list of touches.
    EXPECT_EQ(log.back(), "v:cancelled");
    EXPECT_EQ(window().activeTouchCount(), 0u);
}

TEST_F(ScreenTest, IgnoringInteractionDropsTouches) {
    std::vector<std::string> log;
    auto v = std::make_shared<Probe>(Rect(0, 0, 100, 100), "v", &log);
    root->addSubview(v);
    Application::shared().beginIgnoringInteractionEvents();
    screen->tap(Point(10, 10));
    EXPECT_TRUE(log.empty());
    Application::shared().endIgnoringInteractionEvents();
    screen->tap(Point(10, 10));
    // Just the began and ended of the second tap; the one made while events were ignored is
    // dropped, not kept for later.
    EXPECT_EQ(log.size(), 2u);
}

// ---------------------------------------------------------------- first responder and keys

TEST_F(ScreenTest, FirstResponderTakesKeysAndText) {
    std::vector<std::string> log;
    // Both probes have the same frame and b lies on top, so keys that reach a show that focus, not
    // position, chooses the receiver.
    auto a = std::make_shared<Probe>(Rect(0, 0, 10, 10), "a", &log);
    auto b = std::make_shared<Probe>(Rect(0, 0, 10, 10), "b", &log);
    root->addSubview(a);
    root->addSubview(b);

    EXPECT_FALSE(a->becomeFirstResponder());  // cannot
    a->focusable = true;
    b->focusable = true;
    EXPECT_TRUE(a->becomeFirstResponder());
    EXPECT_TRUE(a->isFirstResponder());
    EXPECT_EQ(window().firstResponder(), a.get());
    EXPECT_TRUE(screen->textInputActive());

    EXPECT_TRUE(screen->key('x'));
    EXPECT_TRUE(screen->text("héllo"));
    EXPECT_EQ(log, (std::vector<std::string>{"a:key:120", "a:text:héllo"}));

    // The role has one holder per window: b gets it only by a giving it up, with no separate
    // resign call.
    EXPECT_TRUE(b->becomeFirstResponder());
    EXPECT_FALSE(a->isFirstResponder());
    log.clear();
    screen->key(key::Return);
    EXPECT_EQ(log, (std::vector<std::string>{"b:key:13"}));

    EXPECT_TRUE(b->resignFirstResponder());
    EXPECT_EQ(window().firstResponder(), nullptr);
    EXPECT_FALSE(screen->textInputActive());
    EXPECT_FALSE(screen->text("lost"));  // no first responder: nobody takes text
}

TEST_F(ScreenTest, FirstResponderThatRefusesToResignKeepsTheRole) {
    struct Sticky : View {
        bool canBecomeFirstResponder() const override { return true; }
        // The flag is the answer itself: false, as it starts, refuses to give the role up, and
        // true lets it go.
        bool canResignFirstResponder() const override { return sticky; }
        bool sticky = false;
    };
    auto a = std::make_shared<Sticky>(), b = std::make_shared<Sticky>();
    root->addSubview(a);
    root->addSubview(b);
    a->becomeFirstResponder();
    // The old holder is asked first, and its refusal makes the whole request fail, with the role
    // left where it was.
    EXPECT_FALSE(b->becomeFirstResponder());
    EXPECT_TRUE(a->isFirstResponder());
    a->sticky = true;
    EXPECT_TRUE(b->becomeFirstResponder());
}

TEST_F(ScreenTest, FirstResponderLeavesWithItsViewOrDeath) {
    std::vector<std::string> log;
    auto a = std::make_shared<Probe>(Rect(0, 0, 10, 10), "a", &log);
    a->focusable = true;
    root->addSubview(a);
    ASSERT_TRUE(a->becomeFirstResponder());
    a->removeFromSuperview();
    // Leaving the window is enough to lose the role, even though the view itself is still alive
    // here.
    EXPECT_EQ(window().firstResponder(), nullptr);
    EXPECT_FALSE(a->becomeFirstResponder());  // outside a window

    auto b = std::make_shared<Probe>(Rect(0, 0, 10, 10), "b", &log);
    b->focusable = true;
    root->addSubview(b);
    ASSERT_TRUE(b->becomeFirstResponder());
    // A responder that is not a view (a controller) dying while first responder.
    struct Controller : Responder {
        Window* w;
        explicit Controller(Window* win) : w(win) {}
        bool canBecomeFirstResponder() const override { return true; }
        // A responder that is not a view has no superview to find its window through, so it names
        // the window whose first responder it becomes.
        Window* responderWindow() const override { return w; }
    };
    {
        // The inner block ends the controller's life while it holds the role. The window must
        // forget it then, or it would keep a pointer to a dead object; the role does not return to
        // b.
        Controller c(&window());
        EXPECT_TRUE(c.becomeFirstResponder());
        EXPECT_FALSE(b->isFirstResponder());
    }
    EXPECT_EQ(window().firstResponder(), nullptr);
}

TEST_F(ScreenTest, UnhandledKeysClimbTheChain) {
    std::vector<std::string> log;
    auto outer = std::make_shared<Probe>(Rect(0, 0, 100, 100), "outer", &log);
    auto inner = std::make_shared<Probe>(Rect(0, 0, 10, 10), "inner", &log, false);
    inner->focusable = true;
    outer->addSubview(inner);
    root->addSubview(outer);
    // The receiver of keys is the inner view, which takes nothing, so the key goes on to its
    // parent. True from the screen means that somebody on the way took it.
    inner->becomeFirstResponder();
    EXPECT_TRUE(screen->key(key::Escape));
    EXPECT_EQ(log, (std::vector<std::string>{"inner:key:27", "outer:key:27"}));
    // Takes the inner view out along with its parent, so the role is lost and no probe is left on
    // the key's way.
    outer->removeFromSuperview();
    EXPECT_FALSE(screen->key(key::Escape));  // nobody: the window and the application pass
}

TEST_F(ScreenTest, WheelGoesToTheViewUnderThePointerAndUp) {
    std::vector<std::string> log;
    auto outer = std::make_shared<Probe>(Rect(0, 0, 100, 100), "outer", &log);
    auto inner = std::make_shared<Probe>(Rect(0, 0, 50, 50), "inner", &log, false);
    outer->addSubview(inner);
    root->addSubview(outer);
    // Unlike keys, the wheel is aimed by position: (10, 10) is in both views and starts at the
    // inner one, while (70, 70) is past its 50 points and starts at the outer.
    EXPECT_TRUE(screen->wheel(Point(10, 10), 0, 40));
    EXPECT_EQ(log, (std::vector<std::string>{"inner:wheel:40", "outer:wheel:40"}));
    log.clear();
    EXPECT_TRUE(screen->wheel(Point(70, 70), 0, -40));
    EXPECT_EQ(log, (std::vector<std::string>{"outer:wheel:-40"}));
    log.clear();
    // Only the root lies under this point, and it has no use for the wheel, so the answer is
    // false.
    EXPECT_FALSE(screen->wheel(Point(200, 300), 0, 40));
    EXPECT_TRUE(log.empty());
}

TEST_F(ScreenTest, ShakeShortcutReachesFirstResponder) {
    std::vector<std::string> log;
    auto v = std::make_shared<Probe>(Rect(0, 0, 10, 10), "v", &log);
    v->focusable = true;
    root->addSubview(v);
    v->becomeFirstResponder();
    EXPECT_TRUE(screen->key('s', ModCtrl | ModShift));
    // The shortcut arrives as a motion in place of a key: the probe would have logged a key entry
    // as well if it had been sent both.
    EXPECT_EQ(log, (std::vector<std::string>{"v:shake"}));
}

// ---------------------------------------------------------------- recognisers

TEST_F(ScreenTest, TapRecognizerFiresAndCancelsViewTouches) {
    std::vector<std::string> log;
    auto v = std::make_shared<Probe>(Rect(0, 0, 100, 100), "v", &log);
    root->addSubview(v);
    int taps = 0;
    Point where;
    auto tap = std::make_shared<TapGestureRecognizer>([&](GestureRecognizer& g) {
        ++taps;
        where = g.locationInView(v.get());
    });
    v->addGestureRecognizer(tap);
    screen->tap(Point(30, 40));
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(where, Point(30, 40));
    // The view hears of the touch at once, before anyone knows it is a tap. When the recogniser
    // fires, the view gets a cancel where the end would have been.
    EXPECT_EQ(log, (std::vector<std::string>{"v:began", "v:cancelled"}));
    EXPECT_EQ(tap->state(), GestureState::Possible);  // ready for the next one

    // A drag is not a tap.
    screen->advance(1);
    screen->drag({Point(10, 10), Point(40, 10)});
    EXPECT_EQ(taps, 1);

    // With this off the recogniser still fires, but the view sees its touch through to the end.
    tap->setCancelsTouchesInView(false);
    log.clear();
    screen->advance(1);
    screen->tap(Point(30, 40));
    EXPECT_EQ(taps, 2);
    EXPECT_EQ(log, (std::vector<std::string>{"v:began", "v:ended"}));
}

TEST_F(ScreenTest, DoubleTapWinsOverSingleThatWaitsForIt) {
    auto v = std::make_shared<View>(Rect(0, 0, 100, 100));
    root->addSubview(v);
    int singles = 0, doubles = 0;
    auto single = std::make_shared<TapGestureRecognizer>([&](GestureRecognizer&) { ++singles; });
    auto dbl = std::make_shared<TapGestureRecognizer>([&](GestureRecognizer&) { ++doubles; });
    dbl->setNumberOfTapsRequired(2);
    // Makes the single tap wait until the double tap has failed; without it the first tap of a
    // pair would count as a single too.
    single->requireToFail(dbl);
    v->addGestureRecognizer(single);
    v->addGestureRecognizer(dbl);

    screen->tap(Point(50, 50), 2);
    EXPECT_EQ(doubles, 1);
    EXPECT_EQ(singles, 0);
    // A late check: the single tap must have been given up for good, not merely put off until the
    // wait is over.
    screen->advance(1);
    EXPECT_EQ(singles, 0);

    screen->tap(Point(50, 50));
    EXPECT_EQ(singles, 0);  // still waiting for a second tap
    // The two steps bracket the wait: 0.2 s after the tap a second one could still come, and by
    // 0.5 s the double tap has failed and the held single fires.
    screen->advance(0.2);
    EXPECT_EQ(singles, 0);
    screen->advance(0.3);   // the double tap gave up
    EXPECT_EQ(singles, 1);
    EXPECT_EQ(doubles, 1);

    screen->advance(1);
    screen->tap(Point(50, 50), 2);
    EXPECT_EQ(doubles, 2);
    EXPECT_EQ(singles, 1);
}

TEST_F(ScreenTest, LongPressBeginsAfterHalfASecond) {
    auto v = std::make_shared<View>(Rect(0, 0, 100, 100));
    root->addSubview(v);
    std::vector<GestureState> states;
    int taps = 0;
    // The action runs at each change of state, so the list holds the press's whole course and not
    // just its start.
    auto press = std::make_shared<LongPressGestureRecognizer>([&](GestureRecognizer& g) { states.push_back(g.state()); });
    auto tap = std::make_shared<TapGestureRecognizer>([&](GestureRecognizer&) { ++taps; });
    v->addGestureRecognizer(press);
    v->addGestureRecognizer(tap);

    screen->touchDown(Point(50, 50));
    // 0.49 s and then 0.51 s in all, one step on either side of the half second.
    screen->advance(0.49);
    EXPECT_TRUE(states.empty());
    screen->advance(0.02);
    EXPECT_EQ(states, (std::vector<GestureState>{GestureState::Began}));
    // Once the press has begun, moving 10 points is a change and no longer a reason to fail.
    screen->touchMove(Point(60, 50));
    screen->touchUp(Point(60, 50));
    EXPECT_EQ(states, (std::vector<GestureState>{GestureState::Began, GestureState::Changed, GestureState::Ended}));
    EXPECT_EQ(taps, 0);  // the press took the touch

    // A quick tap is not a long press, and moving too far before 0.5 s fails it.
    states.clear();
    screen->advance(1);
    screen->tap(Point(50, 50));
    EXPECT_EQ(taps, 1);
    screen->advance(1);
    EXPECT_TRUE(states.empty());
    screen->drag({Point(10, 10), Point(40, 10)}, 0.1);
    screen->advance(1);
    EXPECT_TRUE(states.empty());
}

TEST_F(ScreenTest, PanReportsTranslationAndVelocity) {
    auto v = std::make_shared<View>(Rect(0, 0, 300, 300));
    root->addSubview(v);
    std::vector<Point> translations;
    std::vector<GestureState> states;
    Point velocity;
    auto pan = std::make_shared<PanGestureRecognizer>();
    pan->addAction([&](GestureRecognizer& g) {
        // The action gets the base type; the cast holds because this action is added to a pan
        // alone.
        auto& p = static_cast<PanGestureRecognizer&>(g);
        states.push_back(p.state());
        translations.push_back(p.translationInView(v.get()));
        velocity = p.velocityInView(v.get());
    });
    v->addGestureRecognizer(pan);
    // The move to 15 is too short to start the pan. The one to 60 begins it, the one to 110
    // changes it, and lifting the finger ends it, which makes three calls.
    screen->drag({Point(10, 10), Point(15, 10), Point(60, 10), Point(110, 30)}, 0.3);
    ASSERT_EQ(states.size(), 3u);  // the first 5 points are below the threshold
    EXPECT_EQ(states[0], GestureState::Began);
    EXPECT_EQ(states[1], GestureState::Changed);
    EXPECT_EQ(states[2], GestureState::Ended);
    // Measured from where the finger went down, 60 - 10, so the points spent below the threshold
    // are not lost. The last value is (110 - 10, 30 - 10).
    EXPECT_EQ(translations[0], Point(50, 0));
    EXPECT_EQ(translations.back(), Point(100, 20));
    // A loose bound, as the drag covers 100 points in 0.3 s, over 300 points a second on average.
    EXPECT_GT(velocity.x, 100);

    // should-begin can refuse.
    states.clear();
    // The refusal comes before the pan begins, so the action is not called at all, not even with a
    // failure.
    pan->shouldBegin = [](GestureRecognizer&) { return false; };
    screen->drag({Point(10, 10), Point(60, 10), Point(110, 10)});
    EXPECT_TRUE(states.empty());
}

TEST_F(ScreenTest, PanTranslationInAScrolledOrScaledView) {
    auto v = std::make_shared<View>(Rect(0, 0, 300, 300));
    v->setTransform(AffineTransform::scaling(2, 2));
    root->addSubview(v);
    Point t;
    auto pan = std::make_shared<PanGestureRecognizer>(
        [&](GestureRecognizer& g) { t = static_cast<PanGestureRecognizer&>(g).translationInView(v.get()); });
    v->addGestureRecognizer(pan);
    screen->drag({Point(100, 100), Point(140, 100), Point(160, 120)});
    // The finger goes from (100, 100) to (160, 120), 60 by 20 in the window; a view at twice the
    // size sees 30 by 10.
    EXPECT_EQ(t, Point(30, 10));  // window movement halved in the view's scale
}

TEST_F(ScreenTest, PinchFromTwoFingersTrackpadAndCtrlWheel) {
    auto v = std::make_shared<View>(Rect(0, 0, 320, 480));
    root->addSubview(v);
    double scale = 0;
    std::vector<GestureState> states;
    auto pinch = std::make_shared<PinchGestureRecognizer>([&](GestureRecognizer& g) {
        states.push_back(g.state());
        scale = static_cast<PinchGestureRecognizer&>(g).scale();
    });
    v->addGestureRecognizer(pinch);
    // The two-finger pinch below puts both touches in this one view at the same time.
    v->setMultipleTouchEnabled(true);

    // The fingers' distance goes from 100 to 200, and the scale is their ratio, 2.
    screen->pinch(Point(160, 240), 100, 200);
    EXPECT_NEAR(scale, 2.0, 1e-9);
    EXPECT_EQ(states.front(), GestureState::Began);
    EXPECT_EQ(states.back(), GestureState::Ended);

    states.clear();
    screen->trackpadPinch(Point(160, 240), 0.5);
    // Each pinch starts again from 1: the earlier scale of 2 is not carried over, or this would
    // read 1.
    EXPECT_NEAR(scale, 0.5, 1e-9);
    EXPECT_EQ(states.back(), GestureState::Ended);

    states.clear();
    screen->wheel(Point(160, 240), 0, 40, ModCtrl);   // one notch: ×1.1
    screen->wheel(Point(160, 240), 0, 40, ModCtrl);
    // Both notches belong to one pinch and multiply, 1.1 × 1.1.
    EXPECT_NEAR(scale, 1.21, 1e-9);
    EXPECT_NE(states.back(), GestureState::Ended);
    screen->advance(0.5);  // the wheel pinch ends when the wheel rests
    EXPECT_EQ(states.back(), GestureState::Ended);
}

TEST_F(ScreenTest, DisabledRecognizerSeesNothing) {
    auto v = std::make_shared<View>(Rect(0, 0, 100, 100));
    root->addSubview(v);
    int taps = 0;
    auto tap = std::make_shared<TapGestureRecognizer>([&](GestureRecognizer&) { ++taps; });
    v->addGestureRecognizer(tap);
    tap->setEnabled(false);
    screen->tap(Point(10, 10));
    EXPECT_EQ(taps, 0);
    // Enabled again before it is removed, so that the silence after the next tap can only come
    // from the removal.
    tap->setEnabled(true);
    v->removeGestureRecognizer(tap.get());
    screen->advance(1);
    screen->tap(Point(10, 10));
    EXPECT_EQ(taps, 0);
    // Removal clears the link back to the view, though the test still holds the recogniser.
    EXPECT_EQ(tap->view(), nullptr);
}

TEST_F(ScreenTest, RightClickClimbsTheChain) {
    struct Clicky : View {
        using View::View;
        Point at;
        bool secondaryClick(Point p) override {
            at = p;
            return true;
        }
    };
    auto outer = std::make_shared<Clicky>(Rect(0, 0, 100, 100));
    auto inner = std::make_shared<View>(Rect(10, 10, 20, 20));
    outer->addSubview(inner);
    root->addSubview(outer);
    EXPECT_TRUE(screen->rightClick(Point(15, 15)));
    // The inner view does not take the click and the outer one does. The point is in the outer
    // view's coordinates; in the inner view's it would be (5, 5).
    EXPECT_EQ(outer->at, Point(15, 15));
    // Outside both views nobody takes the click, and the caller learns that from the false.
    EXPECT_FALSE(screen->rightClick(Point(200, 200)));
}
