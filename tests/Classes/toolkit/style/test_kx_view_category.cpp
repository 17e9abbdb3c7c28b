/*
 * Checks the free functions that read and move a view's frame, work out its place on the screen,
 * search the view tree, find the owning controller and slide a view in and out like a keyboard.
 * The fixture puts a 320 by 480 root view into a headless window, and the tests hang their own
 * views below it, so walks up the tree end at a known window. Slides run on the headless screen's
 * clock, so a test can look at the state both before and after the end. Keyboard notices are
 * gathered by a small log that observes the shared notification centre.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "backend/Headless.h"
#include "core/Notifications.h"
#include "toolkit/style/KXGlobal.h"
#include "toolkit/style/UIViewKXCategory.h"
#include "ui/ViewController.h"
#include "ui/Window.h"

using gfx::Point;
using gfx::Rect;
using gfx::Size;
using ui::View;
namespace V = UIViewKXCategory;

namespace {

// The root sits at the window's origin, so it adds nothing to the screen positions worked out in
// the tests.
class ViewCategoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        screen = std::make_unique<backend::HeadlessScreen>();
        root = std::make_shared<View>(Rect(0, 0, 320, 480));
        screen->window().addSubview(root);
        screen->runTurn();
    }
    // The test's own reference to the root goes first, then the screen whose window still has it
    // as a subview.
    void TearDown() override {
        root.reset();
        screen.reset();
    }
    std::unique_ptr<backend::HeadlessScreen> screen;
    std::shared_ptr<View> root;
};

class Leaf : public View {
public:
    using View::View;
};
// Gives the class searches a chain of two: a SpecialLeaf is found when asking for a Leaf, but not
// the other way round.
class SpecialLeaf : public Leaf {
public:
    using Leaf::Leaf;
};

TEST_F(ViewCategoryTest, EdgeAccessorsKeepTheOtherValues) {
    auto v = std::make_shared<View>(Rect(10, 20, 100, 50));
    EXPECT_EQ(V::left(*v), 10);
    EXPECT_EQ(V::top(*v), 20);
    EXPECT_EQ(V::right(*v), 110);
    EXPECT_EQ(V::bottom(*v), 70);
    // The centre is the origin plus half the size: 10 + 100 / 2 = 60 and 20 + 50 / 2 = 45.
    EXPECT_EQ(V::centerX(*v), 60);
    EXPECT_EQ(V::centerY(*v), 45);

    V::setRight(*v, 200);  // moves, keeps the size
    EXPECT_EQ(v->frame(), Rect(100, 20, 100, 50));
    // The top becomes 100 − 50 = 50, just as the left edge above became 200 − 100 = 100.
    V::setBottom(*v, 100);
    EXPECT_EQ(v->frame(), Rect(100, 50, 100, 50));
    V::setLeft(*v, 0);
    V::setTop(*v, 5);
    EXPECT_EQ(v->frame(), Rect(0, 5, 100, 50));
    V::setWidth(*v, 40);
    V::setHeight(*v, 30);
    EXPECT_EQ(v->frame(), Rect(0, 5, 40, 30));
    // The origin is worked back from the centre and the current size: 100 − 40 / 2 = 80 across and
    // 100 − 30 / 2 = 85 down.
    V::setCenterX(*v, 100);
    V::setCenterY(*v, 100);
    EXPECT_EQ(v->frame(), Rect(80, 85, 40, 30));
    V::setOrigin(*v, Point(1, 2));
    EXPECT_EQ(V::origin(*v), Point(1, 2));
    V::setSize(*v, Size(3, 4));
    EXPECT_EQ(V::size(*v), Size(3, 4));
    EXPECT_EQ(v->frame(), Rect(1, 2, 3, 4));
}

TEST_F(ViewCategoryTest, ScreenPositionsAddUpAncestors) {
    auto a = std::make_shared<View>(Rect(10, 20, 300, 400));
    auto b = std::make_shared<View>(Rect(5, 7, 200, 200));
    auto c = std::make_shared<View>(Rect(1.4, 2.6, 50.5, 20.4));
    root->addSubview(a);
    a->addSubview(b);
    b->addSubview(c);
    // The origins add up without rounding: 10 + 5 + 1.4 = 16.4 here, and 20 + 7 + 2.6 = 29.6
    // below.
    EXPECT_DOUBLE_EQ(V::screenX(*c), 16.4);
    EXPECT_DOUBLE_EQ(V::screenY(*c), 29.6);
    // The frame, unlike the single positions, is rounded number by number: 16.4 gives 16, 29.6
    // gives 30, 50.5 gives 51 and 20.4 gives 20.
    EXPECT_EQ(V::screenFrame(*c), Rect(16, 30, 51, 20));
    // The sum stops before the given ancestor, so the origin of a is left out: 5 + 1.4 = 6.4 and 7
    // + 2.6 = 9.6.
    Point fromA = V::offsetFromView(*c, a.get());
    EXPECT_DOUBLE_EQ(fromA.x, 6.4);
    EXPECT_DOUBLE_EQ(fromA.y, 9.6);
    EXPECT_EQ(V::offsetFromView(*c, c.get()), Point(0, 0));
    // Not an ancestor: every frame up to the top counts.
    auto stranger = std::make_shared<View>();
    Point all = V::offsetFromView(*c, stranger.get());
    EXPECT_DOUBLE_EQ(all.x, 16.4);
    EXPECT_DOUBLE_EQ(all.y, 29.6);
}

TEST_F(ViewCategoryTest, ScreenViewPositionsFollowScrolledContent) {
    // A scroll view scrolled down by 100 points shows its content 100 higher.
    auto scroller = std::make_shared<View>(Rect(0, 50, 320, 300));
    auto row = std::make_shared<View>(Rect(0, 120, 320, 44));
    root->addSubview(scroller);
    scroller->addSubview(row);
    scroller->setBounds(Rect(0, 100, 320, 300));
    // screenY adds frames only and knows nothing of the scrolling, 50 + 120 = 170. screenViewY
    // also takes off the bounds origin of the scroller, 170 − 100 = 70. Nothing is scrolled
    // sideways, so the two x answers agree.
    EXPECT_EQ(V::screenY(*row), 170);
    EXPECT_EQ(V::screenViewY(*row), 70);
    EXPECT_EQ(V::screenViewX(*row), V::screenX(*row));
    EXPECT_EQ(V::screenFrame(*row), Rect(0, 70, 320, 44));
    // The result is where the row really is on the screen.
    EXPECT_EQ(row->convertRectTo(row->bounds(), nullptr), Rect(0, 70, 320, 44));
}

TEST_F(ViewCategoryTest, OrientationSizes) {
    auto v = std::make_shared<View>(Rect(0, 0, 100, 40));
    root->addSubview(v);
    EXPECT_EQ(V::orientationWidth(*v), 100);
    EXPECT_EQ(V::orientationHeight(*v), 40);
    // An assert, because the swapped numbers below mean nothing unless the turn took place. After
    // it the width answers with the 40 and the height with the 100.
    ASSERT_TRUE(screen->rotate(4));
    EXPECT_EQ(V::orientationWidth(*v), 40);
    EXPECT_EQ(V::orientationHeight(*v), 100);
}

TEST_F(ViewCategoryTest, SearchingTheTree) {
    auto a = std::make_shared<View>();
    auto leaf1 = std::make_shared<Leaf>();
    auto deep = std::make_shared<View>();
    auto special = std::make_shared<SpecialLeaf>();
    auto leaf2 = std::make_shared<Leaf>();
    root->addSubview(a);
    // This branch is added before leaf1, and special lies one level deeper than leaf1. A search
    // going level by level would therefore answer with leaf1, which tells the two orders apart.
    a->addSubview(deep);
    deep->addSubview(special);
    a->addSubview(leaf1);
    root->addSubview(leaf2);

    // Depth first, subviews in order: the special leaf inside the first branch comes first.
    EXPECT_EQ(V::descendantOrSelfWithClass<Leaf>(root.get()), special.get());
    EXPECT_EQ(V::descendantOrSelfWithClass<SpecialLeaf>(root.get()), special.get());
    EXPECT_EQ(V::descendantOrSelfWithClass<Leaf>(leaf1.get()), leaf1.get());  // itself
    EXPECT_EQ(V::descendantOrSelfWithClass<SpecialLeaf>(leaf2.get()), nullptr);
    EXPECT_EQ(V::descendantOrSelfWithClass<Leaf>(nullptr), nullptr);

    EXPECT_EQ(V::ancestorOrSelfWithClass<Leaf>(special.get()), special.get());
    // The window is itself a view at the top of the chain, so the walk upwards has to include it.
    EXPECT_EQ(V::ancestorOrSelfWithClass<ui::Window>(special.get()), &screen->window());
    EXPECT_EQ(V::ancestorOrSelfWithClass<SpecialLeaf>(deep.get()), nullptr);
}

// Notes each subview as it is about to go. The raw pointers serve only to compare identity and
// order.
class RemovalRecorder : public View {
public:
    std::vector<View*> order;
    void willRemoveSubview(View* v) override { order.push_back(v); }
};

TEST_F(ViewCategoryTest, RemoveAllSubviewsLastFirst) {
    auto holder = std::make_shared<RemovalRecorder>();
    // Holds a reference of its own to each view, so that the pointers compared below and the
    // superview questions stay valid after the removal.
    std::vector<std::shared_ptr<View>> kids;
    for (int i = 0; i < 3; ++i) {
        kids.push_back(std::make_shared<View>());
        holder->addSubview(kids.back());
    }
    V::removeAllSubviews(*holder);
    EXPECT_TRUE(holder->subviews().empty());
    EXPECT_EQ(holder->order, (std::vector<View*>{kids[2].get(), kids[1].get(), kids[0].get()}));
    for (auto& k : kids) EXPECT_EQ(k->superview(), nullptr);
}

TEST_F(ViewCategoryTest, ViewControllerIsLookedUpFromTheSuperview) {
    // Two controllers end up above the leaf: outer by way of screenView, and later own by way of
    // inner. The nearer one must win.
    auto outer = std::make_shared<ui::ViewController>();
    auto own = std::make_shared<ui::ViewController>();
    auto screenView = std::make_shared<View>();
    auto inner = std::make_shared<View>();
    auto leaf = std::make_shared<View>();
    root->addSubview(screenView);
    screenView->addSubview(inner);
    inner->addSubview(leaf);
    outer->setView(screenView);
    EXPECT_EQ(V::viewController(*leaf), outer.get());
    own->setView(inner);
    EXPECT_EQ(V::viewController(*leaf), own.get());
    // A controller's own view does not answer with its controller.
    EXPECT_EQ(V::viewController(*inner), outer.get());
    EXPECT_EQ(V::viewController(*root), nullptr);
    // A responder that is no view controller does not count.
    ui::Responder plain;
    // Detaching own first leaves inner free for the plain responder. The lookup then has to step
    // over that responder and go on up to outer.
    own->setView(nullptr);
    inner->setOwningController(&plain);
    EXPECT_EQ(V::viewController(*leaf), outer.get());
    // The responder is a local that is destroyed before the views, while the root still holds
    // inner, so the pointer to it is taken back here.
    inner->setOwningController(nullptr);
}

TEST_F(ViewCategoryTest, FrameWithKeyboardSubtracted) {
    auto v = std::make_shared<View>(Rect(0, 200, 320, 100));
    root->addSubview(v);
    // No keyboard: the frame as it is, whatever the extra height.
    for (double extra : {0.0, 44.0, 1000.0}) EXPECT_EQ(V::frameWithKeyboardSubtracted(*v, extra), v->frame());

    // A keyboard 216 points high that ends at the bottom edge of the window: 264 + 216 = 480.
    auto keyboard = std::make_shared<KXOnScreenKeyboard>(Rect(0, 264, 320, 216));
    screen->window().addSubview(keyboard);
    // 200 + 100 − (480 − (0 + 216)) = 36 points under the keyboard.
    EXPECT_EQ(V::frameWithKeyboardSubtracted(*v, 0), Rect(0, 200, 320, 64));
    // The extra height comes off on top of the covered part: 100 − 36 − 20 = 44.
    EXPECT_EQ(V::frameWithKeyboardSubtracted(*v, 20), Rect(0, 200, 320, 44));
    // Entirely above the keyboard: unchanged.
    V::setTop(*v, 0);
    // The covered part would be 0 + 100 − 264 = −164 here, and a negative value must not make the
    // frame taller.
    EXPECT_EQ(V::frameWithKeyboardSubtracted(*v, 0), Rect(0, 0, 320, 100));
    keyboard->removeFromSuperview();
}

// Records both keyboard notices in the order they arrive. The callbacks capture this, so a log
// must stay where it was built and must not be copied or moved while it observes.
struct NoticeLog {
    struct Entry {
        std::string name;
        const void* object;
        core::Value info;
    };
    std::vector<Entry> entries;
    core::Observation show, hide;
    NoticeLog() {
        auto& centre = core::NotificationCenter::shared();
        show = centre.addObserver(V::kKeyboardWillShowNotification, nullptr, [this](const core::Notification& n) {
            entries.push_back({n.name, n.object, n.userInfo});
        });
        hide = centre.addObserver(V::kKeyboardWillHideNotification, nullptr, [this](const core::Notification& n) {
            entries.push_back({n.name, n.object, n.userInfo});
        });
    }
};

// Must return void because of the asserts. A failed assert leaves only this helper, not the
// calling test, and the size check comes before the indexing so that no element past the end is
// read.
void expectNumbers(const core::Value& actual, std::vector<double> expected) {
    ASSERT_TRUE(actual.isArray()) << actual.description();
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(actual[i].doubleValue(), expected[i]) << i;
}

TEST_F(ViewCategoryTest, PresentAsKeyboardSlidesInThenAnnounces) {
    NoticeLog log;
    auto picker = std::make_shared<View>(Rect(0, 0, 320, 216));
    V::presentAsKeyboardInView(picker, *root);
    EXPECT_EQ(picker->superview(), root.get());
    EXPECT_EQ(picker->frame(), Rect(0, 264, 320, 216));  // its place once the slide ends
    EXPECT_TRUE(picker->isAnimating());
    EXPECT_TRUE(log.entries.empty());  // announced after the slide, not before

    screen->advance(0.35);
    ASSERT_EQ(log.entries.size(), 1u);
    const auto& e = log.entries[0];
    EXPECT_EQ(e.name, V::kKeyboardWillShowNotification);
    EXPECT_EQ(e.object, picker.get());
    expectNumbers(e.info[V::kKeyboardBoundsUserInfoKey], {0, 0, 320, 216});
    // The y values are centres: 480 + 216 / 2 = 588 before the slide and 264 + 216 / 2 = 372 after
    // it. The x is 0 because the view is as wide as the screen.
    expectNumbers(e.info[V::kKeyboardCenterBeginUserInfoKey], {0, 588});  // below the screen
    expectNumbers(e.info[V::kKeyboardCenterEndUserInfoKey], {0, 372});
}

TEST_F(ViewCategoryTest, DismissAsKeyboardAnnouncesAtOnce) {
    NoticeLog log;
    auto picker = std::make_shared<View>(Rect(0, 0, 200, 100));
    root->addSubview(picker);
    // Puts the view at the bottom edge, 480 − 100 = 380, where a shown keyboard would stand.
    V::setTop(*picker, 380);
    V::dismissAsKeyboard(picker, true);
    ASSERT_EQ(log.entries.size(), 1u);
    EXPECT_EQ(log.entries[0].name, V::kKeyboardWillHideNotification);
    // The centre x is floor((screen width − view width) / 2).
    expectNumbers(log.entries[0].info[V::kKeyboardBoundsUserInfoKey], {0, 0, 320, 100});
    // The x is (320 − 200) / 2 = 60, and the y runs from 380 + 50 = 430 to 480 + 50 = 530. The
    // bounds above carry the screen's width of 320, not the view's 200.
    expectNumbers(log.entries[0].info[V::kKeyboardCenterBeginUserInfoKey], {60, 430});
    expectNumbers(log.entries[0].info[V::kKeyboardCenterEndUserInfoKey], {60, 530});
    EXPECT_EQ(picker->superview(), root.get());  // still sliding out
    // The frame already has its final value during the slide. Only the removal from the superview
    // waits for the end.
    EXPECT_EQ(V::top(*picker), 480);
    screen->advance(0.35);
    EXPECT_EQ(picker->superview(), nullptr);

    // Without animation it leaves at once.
    auto other = std::make_shared<View>(Rect(0, 380, 320, 100));
    root->addSubview(other);
    V::dismissAsKeyboard(other, false);
    EXPECT_EQ(other->superview(), nullptr);
    EXPECT_EQ(V::top(*other), 480);
    // The second entry shows that the notice is sent without animation too.
    EXPECT_EQ(log.entries.size(), 2u);
}

TEST_F(ViewCategoryTest, DismissingAViewOnlyItsSuperviewHolds) {
    auto* raw = new View(Rect(0, 380, 320, 100));
    std::weak_ptr<View> weak;
    {
        std::shared_ptr<View> v(raw);
        weak = v;
        root->addSubview(v);
    }
    // After the block above, the root's subview list holds the last reference, and the argument is
    // read from that same list. The view has to last until the call is done with it and must be
    // gone afterwards.
    V::dismissAsKeyboard(root->subviews().back(), false);
    EXPECT_TRUE(weak.expired());
}

// Agrees to take the focus, so that becomeFirstResponder can succeed in the test below.
class Focusable : public View {
public:
    using View::View;
    bool canBecomeFirstResponder() const override { return true; }
};

TEST_F(ViewCategoryTest, FindFirstResponder) {
    auto a = std::make_shared<View>();
    auto field = std::make_shared<Focusable>();
    root->addSubview(a);
    a->addSubview(field);
    EXPECT_EQ(UIWindowKXCategory::findFirstResponder(screen->window()), nullptr);
    ASSERT_TRUE(field->becomeFirstResponder());
    EXPECT_EQ(UIWindowKXCategory::findFirstResponder(screen->window()), field.get());
    EXPECT_EQ(UIWindowKXCategory::findFirstResponderInView(a.get()), field.get());
    EXPECT_EQ(UIWindowKXCategory::findFirstResponderInView(field.get()), field.get());
    auto elsewhere = std::make_shared<View>();
    // The search covers only the given view and what lies below it, so a focus held elsewhere is
    // not reported.
    EXPECT_EQ(UIWindowKXCategory::findFirstResponderInView(elsewhere.get()), nullptr);
    field->resignFirstResponder();
}

}  // namespace
