/*
 * Checks animations against a headless screen whose clock moves only as the tests advance it, so
 * values along the way can be computed exactly. Tests change a view inside an animation block,
 * compare the model value, which jumps at once, with the presentation value, which travels, and
 * then look at the completion calls. Completions arrive on a later turn, which is why a turn is
 * run or time advanced before they are counted. Explicit animations added by key, grouped
 * animations and touches during an animation are covered as well.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "UiTestUtil.h"
#include "ui/Animation.h"
#include "ui/View.h"

using namespace ui;
using uitest::near;
using uitest::ScreenTest;

TEST(AnimationCurve, EndsAndMiddles) {
    for (auto c : {AnimationCurve::EaseInOut, AnimationCurve::EaseIn, AnimationCurve::EaseOut, AnimationCurve::Linear}) {
        EXPECT_DOUBLE_EQ(animationCurveValue(c, 0), 0);
        EXPECT_DOUBLE_EQ(animationCurveValue(c, 1), 1);
        // Input outside 0 to 1 is clamped, so -3 gives the start value and 7 the end value.
        EXPECT_DOUBLE_EQ(animationCurveValue(c, -3), 0);
        EXPECT_DOUBLE_EQ(animationCurveValue(c, 7), 1);
    }
    EXPECT_DOUBLE_EQ(animationCurveValue(AnimationCurve::Linear, 0.25), 0.25);
    EXPECT_DOUBLE_EQ(animationCurveValue(AnimationCurve::EaseInOut, 0.5), 0.5);
    // At half time ease-in is still behind the linear curve and ease-out already ahead of it.
    EXPECT_LT(animationCurveValue(AnimationCurve::EaseIn, 0.5), 0.5);
    EXPECT_GT(animationCurveValue(AnimationCurve::EaseOut, 0.5), 0.5);
}

TEST_F(ScreenTest, FrameAnimationReachesItsEndAndCompletesOnce) {
    auto v = std::make_shared<View>(Rect(0, 0, 100, 100));
    root->addSubview(v);
    int completions = 0;
    bool finishedFlag = false;
    View::animate(
        0.3, 0, AnimationCurve::Linear, [&] { v->setFrame(Rect(100, 0, 100, 100)); },
        root, [&](bool finished) {
            ++completions;
            finishedFlag = finished;
        });
    // The model value changes at once; the screen moves over time.
    EXPECT_EQ(v->frame(), Rect(100, 0, 100, 100));
    EXPECT_EQ(v->presentationFrame(), Rect(0, 0, 100, 100));
    EXPECT_TRUE(v->isAnimating());

    screen->advance(0.15);
    // 0.15 of 0.3 seconds on a linear curve is half the way from x 0 to x 100.
    EXPECT_NEAR(v->presentationFrame().x(), 50, 1e-6);
    EXPECT_EQ(completions, 0);
    screen->advance(0.15);
    EXPECT_EQ(v->presentationFrame(), Rect(100, 0, 100, 100));
    EXPECT_EQ(completions, 1);
    EXPECT_TRUE(finishedFlag);
    EXPECT_FALSE(v->isAnimating());
    // A further second past the end shows that the completion is not called again.
    screen->advance(1);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(runningAnimationCount(), 0u);
}

TEST_F(ScreenTest, AnimatedPixelsMoveAlongTheWay) {
    auto v = std::make_shared<View>(Rect(0, 0, 40, 40));
    v->setBackgroundColor(Color(1, 0, 0));
    root->addSubview(v);
    // The centre starts at x 20, so halfway it is at 20 + 200 / 2 = 120. The 40-point view then
    // covers x 100 to 140, which leaves both the start and the end position white.
    View::animate(1.0, 0, AnimationCurve::Linear, [&] { v->setCenter(Point(220, 20)); });
    screen->advance(0.5);
    gfx::Image img = screen->snapshot();
    EXPECT_TRUE(near(img.pixelARGB(120, 20), 0xff0000));  // centre at x 120 halfway
    EXPECT_TRUE(near(img.pixelARGB(20, 20), 0xffffff));
    EXPECT_TRUE(near(img.pixelARGB(220, 20), 0xffffff));
    screen->advance(0.5);
    img = screen->snapshot();
    EXPECT_TRUE(near(img.pixelARGB(220, 20), 0xff0000));
}

TEST_F(ScreenTest, AlphaTransformAndColourAnimate) {
    auto v = std::make_shared<View>(Rect(0, 0, 100, 100));
    v->setBackgroundColor(Color(0, 0, 0));
    root->addSubview(v);
    View::animate(0.4, 0, AnimationCurve::Linear, [&] {
        v->setAlpha(0);
        v->setTransform(AffineTransform::rotation(M_PI / 2));
        v->setBackgroundColor(Color(1, 1, 1));
    });
    screen->advance(0.2);
    EXPECT_NEAR(v->presentationAlpha(), 0.5, 1e-9);
    AffineTransform t = v->presentationTransform();
    EXPECT_NEAR(std::atan2(t.b, t.a), M_PI / 4, 1e-9);  // rotations turn, not squash
    // Blending the matrices entry by entry would give a = b = 0.5 halfway, a length of about 0.71.
    // A length of 1 shows that the angle itself is interpolated.
    EXPECT_NEAR(std::hypot(t.a, t.b), 1, 1e-9);
    screen->advance(0.2);
    EXPECT_EQ(v->presentationAlpha(), 0);
    EXPECT_EQ(v->presentationTransform(), AffineTransform::rotation(M_PI / 2));
}

TEST_F(ScreenTest, DelayHoldsTheStartValue) {
    auto v = std::make_shared<View>(Rect(0, 0, 10, 10));
    root->addSubview(v);
    bool done = false;
    View::animate(
        0.2, 0.3, AnimationCurve::Linear, [&] { v->setAlpha(0); }, root, [&](bool) { done = true; });
    // The delay is 0.3 seconds, so at 0.25 nothing has moved. At 0.4 the fade is 0.1 into its 0.2
    // seconds, giving alpha 0.5, and at 0.5 it ends.
    screen->advance(0.25);
    EXPECT_EQ(v->presentationAlpha(), 1);
    screen->advance(0.15);  // 0.1 into the animation
    EXPECT_NEAR(v->presentationAlpha(), 0.5, 1e-9);
    EXPECT_FALSE(done);
    screen->advance(0.1);
    EXPECT_TRUE(done);
}

TEST_F(ScreenTest, ReplacedAnimationCompletesUnfinishedFromCurrentValue) {
    auto v = std::make_shared<View>(Rect(0, 0, 10, 10));
    root->addSubview(v);
    std::vector<bool> first, second;
    View::animate(
        1.0, 0, AnimationCurve::Linear, [&] { v->setCenter(Point(105, 5)); }, root, [&](bool f) { first.push_back(f); });
    screen->advance(0.5);
    // The first animation has taken the centre from 5 to 55 by now. The second starts from that
    // 55, not from the model's 105, so its own halfway point is (55 + 5) / 2 = 30.
    View::animate(
        1.0, 0, AnimationCurve::Linear, [&] { v->setCenter(Point(5, 5)); }, root, [&](bool f) { second.push_back(f); });
    EXPECT_NEAR(v->presentationCenter().x, 55, 1e-9);  // starts where the screen was
    screen->runTurn();
    // The replaced animation reports false, once, on the next turn; the size check at the end
    // makes sure no second call follows.
    EXPECT_EQ(first, (std::vector<bool>{false}));
    screen->advance(0.5);
    EXPECT_NEAR(v->presentationCenter().x, 30, 1e-9);
    screen->advance(0.5);
    EXPECT_EQ(second, (std::vector<bool>{true}));
    EXPECT_EQ(first.size(), 1u);
}

TEST_F(ScreenTest, NoChangeOrZeroDurationCompletesNextTurn) {
    auto v = std::make_shared<View>(Rect(0, 0, 10, 10));
    root->addSubview(v);
    int calls = 0;
    // A block that changes nothing has nothing to animate, yet its completion still runs and
    // reports true.
    View::animate(0.5, [] {}, root, [&](bool f) {
        EXPECT_TRUE(f);
        ++calls;
    });
    View::animate(0, [&] { v->setAlpha(0.3); }, root, [&](bool) { ++calls; });
    EXPECT_EQ(v->presentationAlpha(), 0.3);
    // Neither completion has run inside animate itself; both wait for the next turn, so callers
    // can rely on animate returning first.
    EXPECT_EQ(calls, 0);
    screen->runTurn();
    EXPECT_EQ(calls, 2);

    // This switch belongs to no view, so it is turned back on straight after the block; left off,
    // later animations would jump to their end.
    setAnimationsEnabled(false);
    View::animate(0.5, [&] { v->setAlpha(1); }, root, [&](bool) { ++calls; });
    setAnimationsEnabled(true);
    EXPECT_FALSE(v->isAnimating());
    screen->runTurn();
    EXPECT_EQ(calls, 3);

    // The inner call wins over the surrounding animation block, so the change takes effect without
    // an animation.
    View::animate(0.5, [&] { performWithoutAnimation([&] { v->setAlpha(0.5); }); });
    EXPECT_FALSE(v->isAnimating());
}

TEST_F(ScreenTest, SubviewsAutoresizedInsideTheBlockAnimateToo) {
    auto parent = std::make_shared<View>(Rect(0, 0, 100, 100));
    auto child = std::make_shared<View>(Rect(0, 0, 100, 100));
    child->setAutoresizingMask(FlexibleSize);
    parent->addSubview(child);
    root->addSubview(parent);
    // Only the parent's frame is set; the child follows through its autoresizing mask. Because
    // that happens inside the block, the child animates too, from 100 wide through 150 to 200.
    View::animate(0.2, 0, AnimationCurve::Linear, [&] { parent->setFrame(Rect(0, 0, 200, 200)); });
    EXPECT_EQ(child->frame(), Rect(0, 0, 200, 200));
    screen->advance(0.1);
    EXPECT_NEAR(child->presentationFrame().width(), 150, 1e-9);
    screen->advance(0.1);
    EXPECT_EQ(child->presentationFrame(), Rect(0, 0, 200, 200));
}

TEST_F(ScreenTest, GroupStyleWithDidStopHandler) {
    auto v = std::make_shared<View>(Rect(0, 0, 10, 10));
    root->addSubview(v);
    std::vector<std::string> stops;
    // Begin and commit bracket the group: duration, curve and stop handler are set before the
    // change they are to govern. The centre runs from 5 to 35, so it is at 20 halfway, and the
    // handler is given the group's name.
    beginAnimations("slide");
    setAnimationDuration(0.3);
    setAnimationCurve(AnimationCurve::Linear);
    setAnimationDidStopHandler(root, [&](const std::string& name, bool finished) {
        stops.push_back(name + (finished ? ":done" : ":cut"));
    });
    v->setCenter(Point(35, 5));
    commitAnimations();
    screen->advance(0.15);
    EXPECT_NEAR(v->presentationCenter().x, 20, 1e-9);
    screen->advance(0.15);
    EXPECT_EQ(stops, (std::vector<std::string>{"slide:done"}));
}

TEST_F(ScreenTest, RemoveAllAnimationsJumpsToTheEnd) {
    auto v = std::make_shared<View>(Rect(0, 0, 10, 10));
    root->addSubview(v);
    std::vector<bool> results;
    View::animate(1, [&] { v->setAlpha(0); }, root, [&](bool f) { results.push_back(f); });
    screen->advance(0.5);
    // The presentation value drops to the model's 0 at once, but the completion, with false, comes
    // only on the next turn.
    v->removeAllAnimations();
    EXPECT_EQ(v->presentationAlpha(), 0);
    screen->runTurn();
    EXPECT_EQ(results, (std::vector<bool>{false}));
    screen->advance(1);
    EXPECT_EQ(results.size(), 1u);
}

TEST_F(ScreenTest, DestroyedViewCompletesItsAnimationOnlyForALiveOwner) {
    // Owned by a view that lives on: told that the animation was cut short.
    auto v = std::make_shared<View>(Rect(0, 0, 10, 10));
    root->addSubview(v);
    std::vector<bool> results;
    View::animate(1, [&] { v->setAlpha(0); }, root, [&](bool f) { results.push_back(f); });
    // Both the parent and the local pointer hold the view, so it has to be removed and reset
    // before it is destroyed.
    v->removeFromSuperview();
    v.reset();
    screen->advance(2);
    EXPECT_EQ(results, (std::vector<bool>{false}));
    EXPECT_EQ(runningAnimationCount(), 0u);

    // Owned by the dying view itself: never run.
    auto w = std::make_shared<View>(Rect(0, 0, 10, 10));
    root->addSubview(w);
    int ran = 0;
    // The view passed after the block is the owner. Here it is the animated view itself, so its
    // death discards the completion, whereas the case above, owned by root, was told false.
    View::animate(1, [&] { w->setAlpha(0); }, w, [&ran](bool) { ++ran; });
    w->removeFromSuperview();
    w.reset();
    screen->advance(2);
    EXPECT_EQ(ran, 0);
    EXPECT_EQ(runningAnimationCount(), 0u);
}

TEST_F(ScreenTest, ExplicitRotationRepeatsUntilRemoved) {
    auto v = std::make_shared<View>(Rect(100, 100, 40, 40));
    root->addSubview(v);
    BasicAnimation spin;
    spin.value = AnimatedValue::Rotation;
    spin.from = 0;
    spin.to = 2 * M_PI;
    spin.duration = 1;
    // A count of -1 repeats without end, so only removal can finish this animation, and its
    // completion then gets false.
    spin.repeatCount = -1;
    bool ended = false;
    spin.completion = [&](bool f) { ended = true; EXPECT_FALSE(f); };
    v->addAnimation("spin", spin);
    screen->advance(2.25);  // a quarter turn into the third run
    Rect f = v->presentationFrame();
    // After 2.25 one-second turns the view stands at 90 degrees, where a square's bounding box is
    // again 40 wide; at 45 degrees it would be about 56.6.
    EXPECT_NEAR(f.width(), 40, 1e-6);
    EXPECT_EQ(v->transform(), AffineTransform());  // the model is untouched
    EXPECT_TRUE(v->isAnimating());
    v->removeAnimation("spin");
    screen->runTurn();
    EXPECT_TRUE(ended);
    EXPECT_FALSE(v->isAnimating());

    BasicAnimation fade;
    fade.value = AnimatedValue::Opacity;
    fade.from = 1;
    fade.to = 0;
    fade.duration = 0.5;
    // The way back takes another 0.5 seconds, so one run lasts 1 second: transparent at 0.5, with
    // the white root showing, and black again at 1.
    fade.autoreverses = true;
    int done = 0;
    // A finished run adds 1 and a cut one adds 100, so a total of 1 means exactly one completion,
    // and a finished one.
    fade.completion = [&](bool finished) { done += finished ? 1 : 100; };
    v->setBackgroundColor(Color(0, 0, 0));
    v->addAnimation("blink", fade);
    screen->advance(0.5);
    EXPECT_TRUE(near(screen->snapshot().pixelARGB(120, 120), 0xffffff));
    screen->advance(0.5);
    EXPECT_EQ(done, 1);
    EXPECT_TRUE(near(screen->snapshot().pixelARGB(120, 120), 0x000000));
}

TEST_F(ScreenTest, AnimatingViewTakesNoTouchesUnlessAllowed) {
    struct Counter : View {
        using View::View;
        int touches = 0;
        void touchesBegan(const TouchList&, const Event&) override { ++touches; }
    };
    auto v = std::make_shared<Counter>(Rect(0, 0, 100, 100));
    root->addSubview(v);
    View::animate(0.5, [&] { v->setAlpha(0.5); });
    screen->tap(Point(50, 50));
    // The tap is not delivered while the view animates; once the 0.5 seconds have passed, the same
    // tap counts.
    EXPECT_EQ(v->touches, 0);
    screen->advance(0.5);
    screen->tap(Point(50, 50));
    EXPECT_EQ(v->touches, 1);

    AnimationOptions o;
    // Interaction is allowed per animation through its options, so the tap arrives although this
    // fade is still running.
    o.allowUserInteraction = true;
    View::animate(0.5, o, [&] { v->setAlpha(1); });
    screen->tap(Point(50, 50));
    EXPECT_EQ(v->touches, 2);
}
