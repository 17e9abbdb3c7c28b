// Controls against gesture recognisers on their superviews: a control's own
// default action (a tap on a button, switch or segmented control, a sideways
// drag on a slider) wins over a recogniser further up; other gestures, and
// recognisers on the control itself, still go ahead.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CtlTestUtil.h"
#include "ui/Button.h"
#include "ui/Control.h"
#include "ui/GestureRecognizer.h"
#include "ui/SegmentedControl.h"
#include "ui/Slider.h"
#include "ui/Switch.h"

using namespace ui;
using ctltest::centreOf;

namespace {

using Events = std::vector<std::string>;

// Records the touch events a control sends, by name.
struct GestureEventLog {
    Events events;
    void attach(Control& c) {
        c.addAction(AllTouchEvents | ValueChanged, [this](Control&, ControlEvent e) { events.push_back(name(e)); });
    }
    static std::string name(ControlEvent e) {
        switch (e) {
            case TouchDown: return "down";
            case TouchDownRepeat: return "repeat";
            case TouchUpInside: return "upIn";
            case TouchUpOutside: return "upOut";
            case TouchCancel: return "cancel";
            case ValueChanged: return "value";
            default: return "drag";
        }
    }
};

// A card (the upper half of the screen) holding a button, with a counting
// tap recogniser on the card: a table cell with a button in it.
class GestureControlTest : public ctltest::ViewTreeTest {
protected:
    void SetUp() override {
        ViewTreeTest::SetUp();
        card = std::make_shared<View>(Rect(0, 0, 320, 240));
        root->addSubview(card);
        button = std::make_shared<Button>(ButtonType::Custom, Rect(60, 60, 120, 44));
        card->addSubview(button);
        log.attach(*button);
        cardTap = std::make_shared<TapGestureRecognizer>([this](GestureRecognizer&) { ++cardTaps; });
        card->addGestureRecognizer(cardTap);
        screen->runTurn();
    }
    void TearDown() override {
        button.reset();
        card.reset();
        cardTap.reset();
        ViewTreeTest::TearDown();
    }
    // Far enough in time that the next tap does not count as a repeat.
    void pause() { screen->advance(1); }

    std::shared_ptr<View> card;
    std::shared_ptr<Button> button;
    std::shared_ptr<TapGestureRecognizer> cardTap;
    GestureEventLog log;
    int cardTaps = 0;
};

}  // namespace

TEST_F(GestureControlTest, TapOnButtonRunsItsActionAndSuperviewTapStaysQuiet) {
    tap(*button);
    EXPECT_EQ(log.events, (Events{"down", "upIn"}));
    EXPECT_EQ(cardTaps, 0);
    EXPECT_FALSE(button->isHighlighted());
    EXPECT_EQ(cardTap->state(), GestureState::Possible);  // ready for the next gesture

    // Beside the button the card's tap is recognised, and the button hears nothing.
    pause();
    screen->tap(Point(20, 200));
    EXPECT_EQ(cardTaps, 1);
    EXPECT_EQ(log.events, (Events{"down", "upIn"}));

    // And back on the button, the button again.
    pause();
    tap(*button);
    EXPECT_EQ(log.events, (Events{"down", "upIn", "down", "upIn"}));
    EXPECT_EQ(cardTaps, 1);
}

TEST_F(GestureControlTest, RecognizerFurtherUpAndNotCancellingStaysQuietToo) {
    // On the root, two levels above the button, and not cancelling touches.
    int rootTaps = 0;
    auto rootTap = std::make_shared<TapGestureRecognizer>([&](GestureRecognizer&) { ++rootTaps; });
    rootTap->setCancelsTouchesInView(false);
    root->addGestureRecognizer(rootTap);
    bool asked = false;
    rootTap->shouldBegin = [&](GestureRecognizer&) { return asked = true; };
    tap(*button);
    EXPECT_EQ(log.events, (Events{"down", "upIn"}));
    EXPECT_EQ(rootTaps, 0);
    EXPECT_EQ(cardTaps, 0);
    EXPECT_FALSE(asked);  // refused before the delegate is asked

    pause();
    screen->tap(Point(20, 400));  // outside the card
    EXPECT_EQ(rootTaps, 1);
    EXPECT_TRUE(asked);
}

TEST_F(GestureControlTest, EveryKindOfControlKeepsItsOwnTap) {
    struct Case {
        const char* name;
        std::function<std::shared_ptr<Control>()> make;
        // Where to tap, in the control's coordinates (null: the centre).
        std::function<Point(Control&)> where;
        // Whether the control did what a tap on it does.
        std::function<bool(Control&, const Events&)> acted;
    };
    const std::vector<Case> cases = {
        {"plain control", [] { return std::make_shared<Control>(Rect(40, 150, 100, 40)); }, nullptr,
         [](Control&, const Events& e) { return e == Events{"down", "upIn"}; }},
        {"rounded button", [] { return std::make_shared<Button>(ButtonType::RoundedRect, Rect(40, 150, 100, 40)); },
         nullptr, [](Control&, const Events& e) { return e == Events{"down", "upIn"}; }},
        {"switch", [] { return std::make_shared<Switch>(Rect(40, 150, 0, 0)); }, nullptr,
         [](Control& c, const Events& e) {
             return static_cast<Switch&>(c).isOn() && e == Events{"down", "value", "upIn"};
         }},
        {"segmented control",
         [] {
             return std::make_shared<SegmentedControl>(std::vector<std::string>{"A", "B", "C"}, Rect(10, 150, 300, 29));
         },
         [](Control& c) { return Point(c.bounds().width() / 2, 14); },
         [](Control& c, const Events&) { return static_cast<SegmentedControl&>(c).selectedSegmentIndex() == 1; }},
        {"slider track", [] { return std::make_shared<Slider>(Rect(10, 150, 228, 31)); },
         [](Control& c) {
             auto& s = static_cast<Slider&>(c);
             Rect a = s.thumbRectForValue(0), b = s.thumbRectForValue(1);
             return Point(a.midX() + 0.75 * (b.midX() - a.midX()), a.midY());
         },
         [](Control& c, const Events&) {
             double v = static_cast<Slider&>(c).value();
             return v > 0.7 && v < 0.8;
         }},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        auto c = k.make();
        card->addSubview(c);
        GestureEventLog events;
        events.attach(*c);
        screen->runTurn();
        Point p = k.where ? c->convertPointTo(k.where(*c), nullptr) : centreOf(*c);
        pause();
        screen->tap(p);
        EXPECT_TRUE(k.acted(*c, events.events)) << ::testing::PrintToString(events.events);
        EXPECT_EQ(cardTaps, 0);
        c->removeFromSuperview();
    }
}

TEST_F(GestureControlTest, TouchOnAControlsChildStillCountsAsOnTheControl) {
    // A control whose content is a touchable subview: the hit view is the
    // child, yet the control lies between it and the card.
    auto c = std::make_shared<Control>(Rect(40, 140, 100, 60));
    auto child = std::make_shared<View>(Rect(10, 10, 80, 40));
    c->addSubview(child);
    card->addSubview(c);
    GestureEventLog events;
    events.attach(*c);
    screen->tap(centreOf(*child));
    EXPECT_EQ(cardTaps, 0);
    EXPECT_EQ(events.events, (Events{"down", "upIn"}));  // the child passed the touch on

    // A recogniser on the child (inside the control) is not held back.
    int childTaps = 0;
    child->addGestureRecognizer(std::make_shared<TapGestureRecognizer>([&](GestureRecognizer&) { ++childTaps; }));
    pause();
    screen->tap(centreOf(*child));
    EXPECT_EQ(childTaps, 1);
    EXPECT_EQ(cardTaps, 0);
}

TEST_F(GestureControlTest, LongPressOnSuperviewBeginsOverTheButtonWhichKeepsItsTap) {
    std::vector<GestureState> states;
    auto press = std::make_shared<LongPressGestureRecognizer>([&](GestureRecognizer& g) { states.push_back(g.state()); });
    card->addGestureRecognizer(press);

    Point p = centreOf(*button);
    screen->touchDown(p);
    EXPECT_TRUE(button->isHighlighted());
    screen->advance(0.6);
    EXPECT_EQ(states, (std::vector<GestureState>{GestureState::Began}));
    EXPECT_FALSE(button->isHighlighted());
    EXPECT_EQ(log.events, (Events{"down", "cancel"}));  // the press took the touch
    screen->touchUp(p);
    EXPECT_EQ(states, (std::vector<GestureState>{GestureState::Began, GestureState::Ended}));
    EXPECT_EQ(log.events, (Events{"down", "cancel"}));
    EXPECT_EQ(cardTaps, 0);

    // A quick tap is still the button's.
    states.clear();
    log.events.clear();
    pause();
    tap(*button);
    EXPECT_EQ(log.events, (Events{"down", "upIn"}));
    EXPECT_TRUE(states.empty());
    EXPECT_EQ(cardTaps, 0);
}

TEST_F(GestureControlTest, RecognizerOnTheButtonItselfStillFires) {
    int own = 0;
    auto ownTap = std::make_shared<TapGestureRecognizer>([&](GestureRecognizer&) { ++own; });
    button->addGestureRecognizer(ownTap);
    tap(*button);
    EXPECT_EQ(own, 1);
    EXPECT_EQ(cardTaps, 0);                            // the button's recogniser won
    EXPECT_EQ(log.events, (Events{"down", "cancel"}));  // and, cancelling touches, took the touch

    ownTap->setCancelsTouchesInView(false);
    log.events.clear();
    pause();
    tap(*button);
    EXPECT_EQ(own, 2);
    EXPECT_EQ(log.events, (Events{"down", "upIn"}));
    EXPECT_EQ(cardTaps, 0);
}

TEST_F(GestureControlTest, DisabledButtonLetsTheSuperviewTapThrough) {
    button->setEnabled(false);
    tap(*button);
    EXPECT_EQ(cardTaps, 1);
    EXPECT_TRUE(log.events.empty());

    button->setEnabled(true);
    pause();
    tap(*button);
    EXPECT_EQ(cardTaps, 1);
    EXPECT_EQ(log.events, (Events{"down", "upIn"}));
}

TEST_F(GestureControlTest, DoubleTapAndPanOnSuperviewAreNotTheButtons) {
    int doubles = 0;
    auto dbl = std::make_shared<TapGestureRecognizer>([&](GestureRecognizer&) { ++doubles; });
    dbl->setNumberOfTapsRequired(2);
    card->addGestureRecognizer(dbl);
    screen->tap(centreOf(*button), 2);
    EXPECT_EQ(doubles, 1);
    EXPECT_EQ(cardTaps, 0);
    // The first tap was the button's; the double tap took the second.
    EXPECT_EQ(log.events, (Events{"down", "upIn", "down", "repeat", "cancel"}));

    std::vector<GestureState> states;
    auto pan = std::make_shared<PanGestureRecognizer>([&](GestureRecognizer& g) { states.push_back(g.state()); });
    card->addGestureRecognizer(pan);
    log.events.clear();
    pause();
    Point p = centreOf(*button);
    screen->drag({p, Point(p.x + 30, p.y), Point(p.x + 60, p.y)});
    ASSERT_FALSE(states.empty());
    EXPECT_EQ(states.front(), GestureState::Began);
    EXPECT_EQ(states.back(), GestureState::Ended);
    ASSERT_FALSE(log.events.empty());
    EXPECT_EQ(log.events.back(), "cancel");
}

TEST_F(GestureControlTest, SingleTapWaitingForDoubleStaysQuietOverTheButton) {
    int doubles = 0;
    auto dbl = std::make_shared<TapGestureRecognizer>([&](GestureRecognizer&) { ++doubles; });
    dbl->setNumberOfTapsRequired(2);
    card->addGestureRecognizer(dbl);
    cardTap->requireToFail(dbl);
    tap(*button);
    pause();  // the double tap gives up; the single one must not fire late
    EXPECT_EQ(cardTaps, 0);
    EXPECT_EQ(doubles, 0);
    EXPECT_EQ(log.events, (Events{"down", "upIn"}));

    screen->tap(Point(20, 200));
    pause();
    EXPECT_EQ(cardTaps, 1);
}

TEST_F(GestureControlTest, SliderKeepsSidewaysDragsButNotVerticalOnes) {
    auto s = std::make_shared<Slider>(Rect(10, 150, 228, 31));
    card->addSubview(s);
    GestureEventLog events;
    events.attach(*s);
    std::vector<GestureState> states;
    auto pan = std::make_shared<PanGestureRecognizer>([&](GestureRecognizer& g) { states.push_back(g.state()); });
    card->addGestureRecognizer(pan);
    screen->runTurn();

    Rect thumb = s->thumbRectForValue(0);
    Point start = s->convertPointTo(Point(thumb.midX(), thumb.midY()), nullptr);
    screen->drag({start, Point(start.x + 50, start.y + 5), Point(start.x + 100, start.y + 10)});
    EXPECT_TRUE(states.empty());  // the slider's own drag
    EXPECT_NEAR(s->value(), 0.5, 0.01);
    ASSERT_FALSE(events.events.empty());
    EXPECT_EQ(events.events.back(), "upIn");

    // A vertical drag over the slider is the card's (a list scrolling).
    events.events.clear();
    pause();
    Point mid = centreOf(*s);
    screen->drag({mid, Point(mid.x, mid.y - 30), Point(mid.x, mid.y - 60)});
    ASSERT_FALSE(states.empty());
    EXPECT_EQ(states.front(), GestureState::Began);
    ASSERT_FALSE(events.events.empty());
    EXPECT_EQ(events.events.back(), "cancel");

    // A pan attached to the slider itself is not held back either.
    states.clear();
    int own = 0;
    s->addGestureRecognizer(std::make_shared<PanGestureRecognizer>([&](GestureRecognizer&) { ++own; }));
    pause();
    screen->drag({start, Point(start.x + 50, start.y), Point(start.x + 100, start.y)});
    EXPECT_GT(own, 0);
    EXPECT_TRUE(states.empty());
}

// A screen that stops input while its tap's work runs (taking it back when the
// work ends) gets the next tap and the next drag at once, also when the next
// tap lands on the same spot soon enough to count as a repeat.
TEST_F(GestureControlTest, AViewStoppedDuringItsTapAnswersTheNextTapAndDrag) {
    std::vector<GestureState> pans;
    auto pan = std::make_shared<PanGestureRecognizer>([&](GestureRecognizer& g) { pans.push_back(g.state()); });
    card->addGestureRecognizer(pan);
    cardTap->addAction([this](GestureRecognizer&) { card->setUserInteractionEnabled(false); });
    for (const bool soon : {false, true}) {
        SCOPED_TRACE(soon ? "the next tap soon after" : "the next tap later");
        const int before = cardTaps;
        screen->tap(Point(20, 200));
        EXPECT_EQ(cardTaps, before + 1);
        EXPECT_FALSE(card->isUserInteractionEnabled());
        card->setUserInteractionEnabled(true);
        if (!soon) pause();
        screen->tap(Point(20, 200));
        EXPECT_EQ(cardTaps, before + 2);
        card->setUserInteractionEnabled(true);
        pans.clear();
        pause();
        screen->drag({Point(20, 200), Point(60, 200), Point(100, 200)});
        ASSERT_FALSE(pans.empty());
        EXPECT_EQ(pans.front(), GestureState::Began);
        EXPECT_EQ(pans.back(), GestureState::Ended);
        card->setUserInteractionEnabled(true);
        pause();
    }
}
