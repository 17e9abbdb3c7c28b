/*
 * Drives the controls with simulated touches and simulated time, then checks the events they send,
 * their values and the pixels they draw. Touches are given in window coordinates and go through
 * the headless screen to the control under test, which calls the actions added to it; those
 * actions count or record into locals of the test. A control must be in the root view before
 * touches can reach it or its pixels can be read. The tests of plain value rules build a control
 * on its own, without a screen.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CtlTestUtil.h"
#include "ui/ActivityIndicatorView.h"
#include "ui/Control.h"
#include "ui/ImageView.h"
#include "ui/ProgressView.h"
#include "ui/SegmentedControl.h"
#include "ui/Slider.h"
#include "ui/Switch.h"

using namespace ui;
using ctltest::centreOf;

namespace {

// A control that records every event it sends, by name.
struct EventLog {
    std::vector<std::string> events;
    void attach(Control& c) {
        // The action keeps a pointer to this log, so the log must stay where it is for as long as
        // the control may send events.
        c.addAction(AllEvents, [this](Control&, ControlEvent e) { events.push_back(name(e)); });
    }
    static std::string name(ControlEvent e) {
        switch (e) {
            case TouchDown: return "down";
            case TouchDownRepeat: return "repeat";
            case TouchDragInside: return "dragIn";
            case TouchDragOutside: return "dragOut";
            case TouchDragEnter: return "enter";
            case TouchDragExit: return "exit";
            case TouchUpInside: return "upIn";
            case TouchUpOutside: return "upOut";
            case TouchCancel: return "cancel";
            case ValueChanged: return "value";
            // An event without a name here is still recorded, so an unexpected one makes the
            // comparison of the lists fail.
            default: return "other";
        }
    }
};

class ControlTest : public ctltest::ViewTreeTest {
protected:
    // The root view shares ownership with the caller. A control added later lies above the earlier
    // ones, which decides who gets a touch where they overlap.
    std::shared_ptr<Control> addControl(Rect frame) {
        auto c = std::make_shared<Control>(frame);
        root->addSubview(c);
        return c;
    }
};

}  // namespace

// ---------------------------------------------------------------- Control

TEST_F(ControlTest, StateBitsAreThePlatformsNumbers) {
    EXPECT_EQ(StateNormal, 0u);
    EXPECT_EQ(StateHighlighted, 1u);
    EXPECT_EQ(StateDisabled, 2u);
    EXPECT_EQ(StateSelected, 4u);
    auto c = addControl(Rect(10, 10, 50, 50));
    EXPECT_EQ(c->state(), StateNormal);
    c->setSelected(true);
    c->setEnabled(false);
    // The state is a bit mask, so both conditions show at once: 4 | 2 = 6.
    EXPECT_EQ(c->state(), StateSelected | StateDisabled);
}

TEST_F(ControlTest, TapSendsDownThenUpInsideAndHighlightsMeanwhile) {
    auto c = addControl(Rect(50, 50, 100, 40));
    EventLog log;
    log.attach(*c);
    screen->touchDown(Point(100, 70));
    EXPECT_TRUE(c->isHighlighted());
    EXPECT_TRUE(c->isTracking());
    screen->touchUp(Point(100, 70));
    EXPECT_FALSE(c->isHighlighted());
    EXPECT_EQ(log.events, (std::vector<std::string>{"down", "upIn"}));
}

TEST_F(ControlTest, DraggingFarAwayExitsAndEndsOutside) {
    auto c = addControl(Rect(50, 50, 100, 40));
    EventLog log;
    log.attach(*c);
    screen->touchDown(Point(100, 70));
    screen->touchMove(Point(120, 100));  // within the 70-point slop: still inside
    EXPECT_TRUE(c->isHighlighted());
    // The control ends at x 150 and y 90, so this point is 150 points to the right and 310 below,
    // well past the slop. The one move sends both the exit and the first drag outside, in that
    // order.
    screen->touchMove(Point(300, 400));
    EXPECT_FALSE(c->isHighlighted());
    screen->touchUp(Point(300, 400));
    EXPECT_EQ(log.events, (std::vector<std::string>{"down", "dragIn", "exit", "dragOut", "upOut"}));
}

TEST_F(ControlTest, CancelledTouchClearsHighlightAndSendsCancel) {
    auto c = addControl(Rect(50, 50, 100, 40));
    EventLog log;
    log.attach(*c);
    screen->touchDown(Point(100, 70));
    // No touchUp follows: the cancel ends the touch, and neither of the up events is sent.
    window().cancelAllTouches();
    EXPECT_FALSE(c->isHighlighted());
    EXPECT_EQ(log.events, (std::vector<std::string>{"down", "cancel"}));
}

TEST_F(ControlTest, DisabledControlSwallowsTouchesSilently) {
    // Lies under the disabled control at the tapped point. Its empty log shows that the touch
    // stops at the disabled control and does not fall through.
    auto behind = addControl(Rect(0, 0, 320, 480));
    auto c = addControl(Rect(50, 50, 100, 40));
    EventLog log, behindLog;
    log.attach(*c);
    behindLog.attach(*behind);
    c->setEnabled(false);
    screen->tap(Point(100, 70));
    EXPECT_TRUE(log.events.empty());
    EXPECT_TRUE(behindLog.events.empty());
    EXPECT_FALSE(c->isHighlighted());
}

TEST_F(ControlTest, ActionsAreRemovedByOwnerIdAndDuringDispatch) {
    auto c = addControl(Rect(0, 0, 10, 10));
    int a = 0, b = 0, d = 0;
    // Only the addresses of these two serve, as owner ids; their values are never read. token2
    // owns two actions, token1 one.
    int token1 = 0, token2 = 0;
    c->addAction(ValueChanged, [&] { ++a; }, &token1);
    // Declared ahead of the action that captures it by reference, because the id is known only
    // once the later addAction returns. It must be set before the first send.
    int idB = 0;
    // The first action removes the second one while the event is being sent.
    c->addAction(ValueChanged, [&] {
        ++d;
        c->removeAction(idB);
    }, &token2);
    idB = c->addAction(ValueChanged, [&] { ++b; }, &token2);
    c->sendActions(ValueChanged);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(d, 1);
    // The removed action was still waiting its turn in the running send, and a removal must count
    // at once.
    EXPECT_EQ(b, 0);
    // Takes away only the first action. The one owned by token2 runs again, and asks to remove an
    // id that is already gone, which must do no harm.
    c->removeActions(&token1);
    c->sendActions(ValueChanged);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(d, 2);
    EXPECT_TRUE(c->hasActions(ValueChanged));
    // A null owner matches actions of any owner, so the remaining one goes although it was added
    // under token2.
    c->removeActions(nullptr, ValueChanged);
    EXPECT_FALSE(c->hasActions(ValueChanged));
}

TEST_F(ControlTest, ActionMayRemoveItsControlFromTheTree) {
    auto c = addControl(Rect(50, 50, 100, 40));
    bool ran = false;
    // The actions capture a plain pointer. A captured shared_ptr would have the control own
    // itself, and it would never be down to the tree as its last owner.
    Control* raw = c.get();
    c->addAction(TouchUpInside, [&ran, raw] {
        ran = true;
        raw->removeFromSuperview();
    });
    // By now the first action has taken the control out of the tree, its last owner. The send has
    // to keep the control alive until its whole list of actions has run.
    c->addAction(TouchUpInside, [raw] { EXPECT_EQ(raw->superview(), nullptr); });
    c.reset();  // only the tree owns it now
    screen->tap(Point(100, 70));
    EXPECT_TRUE(ran);
    EXPECT_TRUE(root->subviews().empty());
}

TEST_F(ControlTest, TypedPayloadTravelsWithTheControl) {
    struct Row {
        int section;
        int row;
    };
    auto c = addControl(Rect(0, 0, 10, 10));
    c->setUserData(Row{2, 7});
    ASSERT_NE(c->userDataAs<Row>(), nullptr);
    EXPECT_EQ(c->userDataAs<Row>()->row, 7);
    // Asking for another type than the stored one gives null, not a reinterpreted payload.
    EXPECT_EQ(c->userDataAs<std::string>(), nullptr);
}

// ---------------------------------------------------------------- Switch

TEST_F(ControlTest, SwitchTogglesOnTapAndReportsOnce) {
    auto s = std::make_shared<Switch>(Rect(20, 20, 0, 0));
    root->addSubview(s);
    // The size passed in was zero: a switch takes its own fixed size and uses only the origin of
    // the frame.
    EXPECT_EQ(s->frame().size, Size(Switch::kWidth, Switch::kHeight));
    int changes = 0;
    s->addAction(ValueChanged, [&] { ++changes; });
    tap(*s);
    EXPECT_TRUE(s->isOn());
    EXPECT_EQ(changes, 1);
    s->setOn(false);  // from the program: no event
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(s->isOn());
}

TEST_F(ControlTest, SwitchDragDecidesBySideLetGo) {
    auto s = std::make_shared<Switch>(Rect(20, 20, 0, 0));
    root->addSubview(s);
    int changes = 0;
    s->addAction(ValueChanged, [&] { ++changes; });
    screen->drag({Point(30, 35), Point(45, 35), Point(68, 35)});
    EXPECT_TRUE(s->isOn());
    // Dragged back only a little: stays on, nothing reported.
    screen->drag({Point(60, 35), Point(55, 35)});
    EXPECT_TRUE(s->isOn());
    // Counts both drags: the first turned the switch on, and the second ended in the state it
    // began in, so it sent nothing.
    EXPECT_EQ(changes, 1);
    // The change of state is animated, so the colour is read only after time has passed. The pixel
    // is 6 points in from the left edge, on the track beside the thumb.
    settle();
    EXPECT_TRUE(uitest::near(pixel(26, 35), 0x34C759, 40));
}

// ---------------------------------------------------------------- Slider

TEST_F(ControlTest, SliderFollowsTheThumbContinuously) {
    auto s = std::make_shared<Slider>(Rect(10, 100, 228, 31));
    root->addSubview(s);
    std::vector<double> values;
    s->addAction(ValueChanged, [&] { values.push_back(s->value()); });
    Rect thumb = s->thumbRectForValue(0);
    // The thumb's rectangle is in the slider's own coordinates, while the screen takes window
    // points; null as the target converts to the window.
    Point start = s->convertPointTo(Point(thumb.midX(), thumb.midY()), nullptr);
    // A width of 228 leaves the thumb 200 points of travel. The first move gives 100 / 200 = 0.5,
    // the second runs past the end and is held at 1.
    screen->drag({start, Point(start.x + 100, start.y), Point(start.x + 400, start.y)});
    EXPECT_DOUBLE_EQ(s->value(), 1.0);
    ASSERT_GE(values.size(), 2u);
    EXPECT_NEAR(values.front(), 0.5, 0.01);  // 100 of 200 points of travel
}

TEST_F(ControlTest, NonContinuousSliderReportsOnceAtTheEnd) {
    auto s = std::make_shared<Slider>(Rect(10, 100, 228, 31));
    s->setContinuous(false);
    root->addSubview(s);
    int changes = 0;
    s->addAction(ValueChanged, [&] { ++changes; });
    Rect thumb = s->thumbRectForValue(0);
    Point start = s->convertPointTo(Point(thumb.midX(), thumb.midY()), nullptr);
    // Two moves, which a continuous slider would report one by one. Here the only event comes at
    // the end, with 100 / 200 = 0.5.
    screen->drag({start, Point(start.x + 50, start.y), Point(start.x + 100, start.y)});
    EXPECT_EQ(changes, 1);
    EXPECT_NEAR(s->value(), 0.5, 0.01);
}

TEST(SliderValues, ClampToTheRange) {
    Slider s(Rect(0, 0, 200, 31));
    s.setMinimumValue(10);
    s.setMaximumValue(20);
    s.setValue(5);
    EXPECT_DOUBLE_EQ(s.value(), 10);
    s.setValue(50);
    EXPECT_DOUBLE_EQ(s.value(), 20);
    // Narrowing the range pulls the stored value in as well, from 20 to 15, without another
    // setValue.
    s.setMaximumValue(15);
    EXPECT_DOUBLE_EQ(s.value(), 15);
}

// ---------------------------------------------------------------- SegmentedControl

TEST_F(ControlTest, SegmentedControlSelectsOnTapAndReports) {
    auto seg = std::make_shared<SegmentedControl>(std::vector<std::string>{"One", "Two", "Three"},
                                                  Rect(10, 10, 300, 29));
    root->addSubview(seg);
    EXPECT_EQ(seg->selectedSegmentIndex(), SegmentedControl::kNoSegment);
    std::vector<int> reported;
    seg->addAction(ValueChanged, [&] { reported.push_back(seg->selectedSegmentIndex()); });
    Rect second = seg->rectForSegment(1);
    screen->tap(seg->convertPointTo(Point(second.midX(), second.midY()), nullptr));
    EXPECT_EQ(seg->selectedSegmentIndex(), 1);
    // The selected segment again: nothing new.
    screen->tap(seg->convertPointTo(Point(second.midX(), second.midY()), nullptr));
    EXPECT_EQ(reported, std::vector<int>{1});
    // A disabled segment cannot be chosen.
    seg->setEnabled(false, 2);
    // The tap on the disabled segment must neither move the selection nor send an event.
    Rect third = seg->rectForSegment(2);
    screen->tap(seg->convertPointTo(Point(third.midX(), third.midY()), nullptr));
    EXPECT_EQ(seg->selectedSegmentIndex(), 1);
    EXPECT_EQ(reported.size(), 1u);
}

TEST_F(ControlTest, MomentarySegmentReportsAndLetsGo) {
    auto seg = std::make_shared<SegmentedControl>(std::vector<std::string>{"A", "B"}, Rect(10, 10, 200, 29));
    seg->setMomentary(true);
    root->addSubview(seg);
    // A start value that is no segment's index, so the 0 seen below proves that the action ran.
    int seen = -5;
    seg->addAction(ValueChanged, [&] { seen = seg->selectedSegmentIndex(); });
    Rect first = seg->rectForSegment(0);
    screen->tap(seg->convertPointTo(Point(first.midX(), first.midY()), nullptr));
    EXPECT_EQ(seen, 0);
    // The selection is dropped only after the actions have run, so a handler must read the index
    // while it is being called.
    EXPECT_EQ(seg->selectedSegmentIndex(), SegmentedControl::kNoSegment);
}

TEST(SegmentedControlSegments, SelectionFollowsInsertsAndRemovals) {
    SegmentedControl seg({"A", "B", "C"});
    seg.setSelectedSegmentIndex(1);
    // The order becomes Z, A, B, C. The selection stays with B, whose index moves from 1 to 2.
    seg.insertSegment("Z", 0);
    EXPECT_EQ(seg.selectedSegmentIndex(), 2);
    EXPECT_EQ(seg.titleForSegment(2), "B");
    // Removing the selected segment leaves nothing selected; the selection does not pass to C,
    // which moves into its place.
    seg.removeSegment(2);
    EXPECT_EQ(seg.selectedSegmentIndex(), SegmentedControl::kNoSegment);
    // Three segments are left, so 7 is out of range and must not be kept as the index.
    seg.setSelectedSegmentIndex(7);
    EXPECT_EQ(seg.selectedSegmentIndex(), SegmentedControl::kNoSegment);
    EXPECT_GT(seg.sizeThatFits(Size()).width, 0);
}

// ---------------------------------------------------------------- ProgressView

TEST_F(ControlTest, ProgressFillsItsShareInTheTint) {
    auto p = std::make_shared<ProgressView>(ProgressViewStyle::Default, Rect(10, 10, 200, 4));
    root->addSubview(p);
    p->setProgress(1.7);
    EXPECT_DOUBLE_EQ(p->progress(), 1.0);
    p->setProgress(0.5);
    gfx::Image img = screen->snapshot();
    // The bar runs from x 10 to 210, so half of it ends at 110: x 60 lies in the filled part and x
    // 160 in the empty one.
    EXPECT_TRUE(uitest::near(img.pixelARGB(60, 11), 0x0066CC, 20));
    EXPECT_FALSE(uitest::near(img.pixelARGB(160, 11), 0x0066CC, 60));
}

// ---------------------------------------------------------------- ActivityIndicatorView

TEST_F(ControlTest, SpinnerTurnsOnlyWhileAnimatingInAWindow) {
    auto big = std::make_shared<ActivityIndicatorView>(ActivityIndicatorStyle::WhiteLarge);
    EXPECT_EQ(big->frame().size, Size(37, 37));
    EXPECT_EQ(ActivityIndicatorView(ActivityIndicatorStyle::Gray).frame().size, Size(20, 20));
    // Hidden before its first start, because hiding while stopped is on by default.
    EXPECT_TRUE(big->isHidden());
    big->startAnimating();
    EXPECT_FALSE(big->isHidden());
    int before = big->step();
    settle(0.5);
    EXPECT_EQ(big->step(), before);  // not in a window yet
    // Joining a window is enough to set it turning: the earlier start is remembered and not
    // repeated here.
    root->addSubview(big);
    settle(0.5);
    EXPECT_NE(big->step(), before);
    big->stopAnimating();
    EXPECT_TRUE(big->isHidden());
    // Takes effect at once on a spinner that is already stopped.
    big->setHidesWhenStopped(false);
    EXPECT_FALSE(big->isHidden());
}

TEST_F(ControlTest, SpinnerDrawsToAnyFrame) {
    auto s = std::make_shared<ActivityIndicatorView>(ActivityIndicatorStyle::Gray, Rect(100, 100, 80, 80));
    s->startAnimating();
    root->addSubview(s);
    gfx::Image img = screen->snapshot();
    // Spokes reach close to the edge of the larger frame.
    int grey = ctltest::countNear(img, Rect(100, 100, 80, 20), 0x8E8E93, 60);
    // A spinner left at its natural 20 points and centred in the frame would cover only y 130 to
    // 150, and leave the counted strip, y 100 to 120, empty.
    EXPECT_GT(grey, 5);
}

// ---------------------------------------------------------------- ImageView

namespace {
gfx::Image solid(uint32_t rgb, int w = 4, int h = 4) { return gfx::Image::filled(w, h, Color::hex(rgb)); }
}  // namespace

TEST_F(ControlTest, ImageViewPlaysFramesAndStopsAfterItsRuns) {
    auto iv = std::make_shared<ImageView>(Rect(0, 0, 10, 10));
    iv->setImage(solid(0x000000));
    iv->setAnimationImages({solid(0xff0000), solid(0x00ff00), solid(0x0000ff)});
    // The duration is for one run through all the images: 0.3 seconds over three frames is 0.1
    // each, and two runs end at 0.6.
    iv->setAnimationDuration(0.3);
    iv->setAnimationRepeatCount(2);
    root->addSubview(iv);
    iv->startAnimating();
    std::vector<int> seen;
    seen.push_back(iv->currentFrameIndex());
    // Five steps after the first reading reach 0.5 seconds, the last frame of the second run. The
    // step after the loop reaches 0.6 and ends the animation.
    for (int i = 0; i < 5; ++i) {
        screen->advance(0.1);
        seen.push_back(iv->currentFrameIndex());
    }
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 0, 1, 2}));
    screen->advance(0.1);
    EXPECT_FALSE(iv->isAnimating());
    // After the last run the view goes back to its still image and does not stay on the last
    // frame.
    EXPECT_TRUE(iv->displayedImage().sameData(iv->image()));
}

TEST_F(ControlTest, ImageViewRepeatCountZeroRunsForEver) {
    auto iv = std::make_shared<ImageView>(Rect(0, 0, 10, 10));
    iv->setAnimationImages({solid(0xff0000), solid(0x00ff00)});
    iv->setAnimationDuration(0.2);
    root->addSubview(iv);
    iv->startAnimating();
    // Ten seconds are 50 runs of 0.2. No repeat count was set, so this also pins zero as the
    // default.
    screen->advance(10);
    EXPECT_TRUE(iv->isAnimating());
    iv->stopAnimating();
    // -1 stands for no animation frame being shown.
    EXPECT_EQ(iv->currentFrameIndex(), -1);
}

TEST_F(ControlTest, ImageViewShowsHighlightedImageAndSizesToIt) {
    auto iv = std::make_shared<ImageView>(solid(0xff0000, 30, 20));
    EXPECT_EQ(iv->frame().size, Size(30, 20));
    iv->setHighlightedImage(solid(0x00ff00, 30, 20));
    root->addSubview(iv);
    EXPECT_TRUE(uitest::near(pixel(5, 5), 0xff0000));
    iv->setHighlighted(true);
    EXPECT_TRUE(uitest::near(pixel(5, 5), 0x00ff00));
    // Image views do not take touches unless told to, unlike the controls above.
    EXPECT_FALSE(iv->isUserInteractionEnabled());
    ImageView empty;
    // Without an image the fitting size is zero, whatever size is offered.
    EXPECT_EQ(empty.sizeThatFits(Size(50, 50)), Size(0, 0));
}
