/*
 * Checks views by example, from frame arithmetic and the subview tree through autoresizing, layout
 * and coordinate conversion to drawn pixels. Tests of pure state build views with makeView and
 * need no window. Those on ScreenTest add views to its root, then either call screen->runTurn() to
 * carry out pending layout and drawing, or take a snapshot and compare pixels with colours worked
 * out by hand. Small local subclasses count or log the hooks they are called through. Marks are
 * acted on at the next turn or snapshot, so the order of marking, running and checking matters
 * there.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "UiTestUtil.h"
#include "graphics/Context.h"
#include "ui/ScrollView.h"
#include "ui/View.h"
#include "ui/Window.h"

using namespace ui;
using uitest::near;
using uitest::ScreenTest;
using uitest::SolidView;

namespace {

// Returns a shared_ptr because the tree functions take shared ownership of the views they are
// given. The tag lets a test tell otherwise identical views apart.
std::shared_ptr<View> makeView(Rect frame, int tag = 0) {
    auto v = std::make_shared<View>(frame);
    v->setTag(tag);
    return v;
}

// Compares with a small tolerance because a frame may be derived from centre, size and transform,
// where halving and trigonometry leave rounding errors. A failure is reported at these lines, not
// at the caller's.
void expectRect(const Rect& r, double x, double y, double w, double h) {
    EXPECT_NEAR(r.x(), x, 1e-9);
    EXPECT_NEAR(r.y(), y, 1e-9);
    EXPECT_NEAR(r.width(), w, 1e-9);
    EXPECT_NEAR(r.height(), h, 1e-9);
}

}  // namespace

// ---------------------------------------------------------------- geometry

TEST(ViewGeometry, FrameBoundsAndCentreStayConsistent) {
    View v(Rect(10, 20, 100, 50));
    expectRect(v.frame(), 10, 20, 100, 50);
    expectRect(v.bounds(), 0, 0, 100, 50);
    // The centre is in the superview's coordinates: 10 + 100/2 = 60 and 20 + 50/2 = 45.
    EXPECT_EQ(v.center(), Point(60, 45));

    v.setCenter(Point(100, 100));
    expectRect(v.frame(), 50, 75, 100, 50);

    v.setBounds(Rect(5, 5, 40, 20));  // the centre stays, the size changes
    // Around the kept centre (100, 100), a size of 40×20 puts the origin at 100 - 20 = 80 and 100
    // - 10 = 90. The new bounds origin (5, 5) has no part in the frame.
    expectRect(v.frame(), 80, 90, 40, 20);
    EXPECT_EQ(v.bounds().origin, Point(5, 5));

    v.setFrame(Rect(0, 0, 10, 10));  // keeps the bounds origin
    EXPECT_EQ(v.bounds().origin, Point(5, 5));
    expectRect(v.frame(), 0, 0, 10, 10);
}

TEST(ViewGeometry, EdgeSettersKeepTheSize) {
    View v(Rect(10, 10, 30, 40));
    // Right and bottom are set by moving the view: x becomes 100 - 30 = 70, and below y becomes
    // 100 - 40 = 60. Setting the width instead holds the left edge, so the right edge goes to 70 +
    // 50 = 120.
    v.setRight(100);
    expectRect(v.frame(), 70, 10, 30, 40);
    v.setBottom(100);
    expectRect(v.frame(), 70, 60, 30, 40);
    v.setWidth(50);
    expectRect(v.frame(), 70, 60, 50, 40);
    EXPECT_DOUBLE_EQ(v.right(), 120);
}

TEST(ViewGeometry, TransformChangesFrameButNotBounds) {
    View v(Rect(0, 0, 100, 50));
    v.setTransform(AffineTransform::rotation(M_PI / 2));
    expectRect(v.bounds(), 0, 0, 100, 50);
    // The frame is the box around the turned view. The turn is about the centre (50, 25), so a
    // 50×100 box starts at 50 - 25 = 25 and 25 - 50 = -25.
    Rect f = v.frame();
    EXPECT_NEAR(f.x(), 25, 1e-9);
    EXPECT_NEAR(f.y(), -25, 1e-9);
    EXPECT_NEAR(f.width(), 50, 1e-9);
    EXPECT_NEAR(f.height(), 100, 1e-9);
    // A new transform replaces the old one. Doubling 100×50 about (50, 25) gives 200×100 from
    // (-50, -25); had it been added to the rotation, the box would be 100×200.
    v.setTransform(AffineTransform::scaling(2, 2));
    expectRect(v.frame(), -50, -25, 200, 100);
}

TEST(ViewGeometry, NegativeSizesAreStandardisedAndNaNIgnored) {
    // A width of -20 from x = 10 covers -10 to 10, so the stored frame starts at -10 with width
    // 20.
    View v(Rect(10, 10, -20, 30));
    expectRect(v.frame(), -10, 10, 20, 30);
    // One NaN component makes the whole call a no-op; the valid height and y are not taken over
    // either. Alpha, in contrast, is clamped to the range 0 to 1.
    v.setFrame(Rect(NAN, 0, 1, 1));
    expectRect(v.frame(), -10, 10, 20, 30);
    v.setAlpha(2);
    EXPECT_EQ(v.alpha(), 1.0);
    v.setAlpha(-1);
    EXPECT_EQ(v.alpha(), 0.0);
}

// ---------------------------------------------------------------- tree

TEST(ViewTree, SubviewOrderOperations) {
    auto parent = makeView(Rect(0, 0, 100, 100));
    auto a = makeView({}, 1), b = makeView({}, 2), c = makeView({}, 3), d = makeView({}, 4);
    parent->addSubview(a);
    parent->addSubview(b);
    parent->insertSubview(c, 0);          // c a b
    parent->insertSubviewAbove(d, a.get());  // c a d b
    // Spells the tags from back to front as one digit each, so tags here must stay below 10.
    auto order = [&] {
        std::string s;
        for (auto& v : parent->subviews()) s += char('0' + v->tag());
        return s;
    };
    EXPECT_EQ(order(), "3142");
    parent->bringSubviewToFront(c.get());
    EXPECT_EQ(order(), "1423");
    parent->sendSubviewToBack(b.get());
    EXPECT_EQ(order(), "2143");
    // The view leaves its old place before the new one is found: 2143 without b is 143, and b then
    // goes in just before c, giving 1423.
    parent->insertSubviewBelow(b, c.get());  // moving an existing subview
    EXPECT_EQ(order(), "1423");
    // Swaps the views at the two indices and leaves the middle alone: 1423 becomes 3421.
    parent->exchangeSubviews(0, 3);
    EXPECT_EQ(order(), "3421");
    d->removeFromSuperview();
    EXPECT_EQ(order(), "321");
    EXPECT_EQ(d->superview(), nullptr);
    parent->insertSubview(d, 99);  // past the end: on top
    EXPECT_EQ(order(), "3214");
}

TEST(ViewTree, AddingToAnotherParentMovesAndRefusesCycles) {
    auto p1 = makeView({}), p2 = makeView({}), child = makeView({});
    p1->addSubview(child);
    // A view has one superview at a time, so adding it here also takes it out of p1. Without that,
    // two parents would list the same child.
    p2->addSubview(child);
    EXPECT_TRUE(p1->subviews().empty());
    EXPECT_EQ(child->superview(), p2.get());
    child->addSubview(p2);  // p2 is an ancestor of child: refused
    EXPECT_TRUE(child->subviews().empty());
    // Adding a view to itself is refused as well. The size stays 1 because child is still the one
    // subview.
    p2->addSubview(p2);
    EXPECT_EQ(p2->subviews().size(), 1u);
}

TEST(ViewTree, SuperviewKeepsSubviewsAlive) {
    auto parent = makeView({});
    std::weak_ptr<View> weak;
    {
        // The local pointer ends with this block, which leaves the parent's list as the sole owner
        // of the child.
        auto child = makeView({});
        weak = child;
        parent->addSubview(child);
    }
    EXPECT_FALSE(weak.expired());
    // Removal drops the last strong reference, so the view is destroyed at once and not at the end
    // of a turn.
    parent->subviews().front()->removeFromSuperview();
    EXPECT_TRUE(weak.expired());
}

TEST(ViewTree, TagLookupIsDepthFirstWithinOneParent) {
    auto top = makeView({}, 1);
    auto a = makeView({}, 2), a1 = makeView({}, 7), b = makeView({}, 7);
    top->addSubview(a);
    a->addSubview(a1);
    // The second view tagged 7 sits higher in the tree than a1 but comes later in depth-first
    // order, so a breadth-first search would fail the lookup from top.
    top->addSubview(b);
    EXPECT_EQ(top->viewWithTag(1), top.get());
    EXPECT_EQ(top->viewWithTag(7), a1.get());  // depth first, in order
    EXPECT_EQ(b->viewWithTag(7), b.get());
    EXPECT_EQ(a1->viewWithTag(2), nullptr);     // never looks upwards
    EXPECT_EQ(top->viewWithTag(99), nullptr);
    EXPECT_EQ(top->viewPtrWithTag(2), a);
}

TEST(ViewTree, RemoveAllSubviewsRemovesLastFirst) {
    struct Recorder : View {
        std::vector<int> removed;
        // Notes the tag while the view is still alive. The parent holds the last reference to
        // these views, so a stored pointer would dangle after removal.
        void willRemoveSubview(View* v) override { removed.push_back(v->tag()); }
    };
    auto r = std::make_shared<Recorder>();
    for (int i = 1; i <= 3; ++i) r->addSubview(makeView({}, i));
    r->removeAllSubviews();
    EXPECT_TRUE(r->subviews().empty());
    EXPECT_EQ(r->removed, (std::vector<int>{3, 2, 1}));
}

// The hooked view is a grandchild of root, which shows that the hooks reach the whole subtree and
// not just the view being added. Joining a holder that has no window logs nothing. The did hook
// takes no argument and reads window(), so the window must already be updated when it runs.
TEST_F(ScreenTest, MovingIntoAndOutOfTheWindowCallsHooks) {
    struct Hooked : View {
        std::vector<std::string> log;
        void willMoveToWindow(Window* w) override { log.push_back(w ? "will+" : "will-"); }
        void didMoveToWindow() override { log.push_back(window() ? "did+" : "did-"); }
    };
    auto holder = makeView(Rect(0, 0, 10, 10));
    auto h = std::make_shared<Hooked>();
    holder->addSubview(h);
    EXPECT_TRUE(h->log.empty());
    root->addSubview(holder);
    EXPECT_EQ(h->window(), &window());
    holder->removeFromSuperview();
    EXPECT_EQ(h->window(), nullptr);
    EXPECT_EQ(h->log, (std::vector<std::string>{"will+", "did+", "will-", "did-"}));
}

// ---------------------------------------------------------------- autoresizing

struct ResizeCase {
    const char* name;  // the test's name
    unsigned mask;
    // The parent grows by 100 in width and 50 in height, and the flexible parts of each axis share
    // that growth.
    Rect expected;  // child frame after the parent goes from 100×100 to 200×150
};

// Carries no state of its own; TEST_P needs a fixture class that fixes the parameter type.
class AutoresizeTest : public ::testing::TestWithParam<ResizeCase> {};

TEST_P(AutoresizeTest, ChildFollowsParentResize) {
    auto parent = makeView(Rect(0, 0, 100, 100));
    auto child = makeView(Rect(10, 20, 30, 40));  // right margin 60, bottom margin 40
    child->setAutoresizingMask(GetParam().mask);
    parent->addSubview(child);
    parent->setFrame(Rect(0, 0, 200, 150));
    Rect e = GetParam().expected;
    expectRect(child->frame(), e.x(), e.y(), e.width(), e.height());
}

// A single flexible part takes the whole change: the width goes from 30 to 130, or the left margin
// from 10 to 110. Several parts share it by their old sizes: with left margin and width at 10 :
// 30, the 100 splits into 25 and 75, giving x = 35 and width 105. The lambda turns the case names
// into test names, so they must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Masks, AutoresizeTest,
    ::testing::Values(ResizeCase{"Fixed", AutoresizeNone, Rect(10, 20, 30, 40)},
                      ResizeCase{"FlexibleSize", FlexibleWidth | FlexibleHeight, Rect(10, 20, 130, 90)},
                      ResizeCase{"LeftAndTopMargins", FlexibleLeftMargin | FlexibleTopMargin, Rect(110, 70, 30, 40)},
                      ResizeCase{"RightAndBottomMargins", FlexibleRightMargin | FlexibleBottomMargin,
                                 Rect(10, 20, 30, 40)},
                      // both margins: the delta is shared in proportion (10 : 60, 20 : 40)
                      ResizeCase{"AllMargins",
                                 FlexibleLeftMargin | FlexibleRightMargin | FlexibleTopMargin | FlexibleBottomMargin,
                                 Rect(10 + 100.0 * 10 / 70, 20 + 50.0 * 20 / 60, 30, 40)},
                      // margin and width: 10 : 30
                      ResizeCase{"LeftMarginAndWidth", FlexibleLeftMargin | FlexibleWidth, Rect(35, 20, 105, 40)}),
    [](const ::testing::TestParamInfo<ResizeCase>& c) { return c.param.name; });

TEST(ViewLayout, AutoresizingCanBeSwitchedOff) {
    auto parent = makeView(Rect(0, 0, 100, 100));
    auto child = makeView(Rect(0, 0, 100, 100));
    child->setAutoresizingMask(FlexibleSize);
    parent->addSubview(child);
    // The switch sits on the parent and overrides the child's mask, which would otherwise shrink
    // the child to 50×50 here.
    parent->setAutoresizesSubviews(false);
    parent->setFrame(Rect(0, 0, 50, 50));
    expectRect(child->frame(), 0, 0, 100, 100);
}

// ---------------------------------------------------------------- layout pass

namespace {
// Counts its layout passes and gives its subviews its own width, so a test can see both how often
// layout ran and which size it saw.
struct CountingLayout : View {
    using View::View;
    int layouts = 0;
    void layoutSubviews() override {
        ++layouts;
        for (auto& s : subviews()) s->setFrame(Rect(0, 0, bounds().width(), 10));
    }
};
}  // namespace

TEST_F(ScreenTest, LayoutRunsOncePerTurnForMarkedViews) {
    auto v = std::make_shared<CountingLayout>(Rect(0, 0, 100, 100));
    auto child = makeView({});
    v->addSubview(child);
    root->addSubview(v);
    EXPECT_EQ(v->layouts, 0);  // not before the end of the turn
    screen->runTurn();
    EXPECT_EQ(v->layouts, 1);  // a new view is laid out once
    EXPECT_EQ(child->frame().width(), 100);

    // Marks are merged: three requests in one turn lead to a single pass.
    v->setNeedsLayout();
    v->setNeedsLayout();
    v->setNeedsLayout();
    screen->runTurn();
    EXPECT_EQ(v->layouts, 2);
    screen->runTurn();
    EXPECT_EQ(v->layouts, 2);  // nothing marked: no pass

    v->setFrame(Rect(0, 0, 200, 100));  // a size change asks by itself
    // The pass runs after both changes and sees just the final size, hence one more layout and a
    // child width of 250, not 200.
    v->setFrame(Rect(0, 0, 250, 100));
    screen->runTurn();
    EXPECT_EQ(v->layouts, 3);
    EXPECT_EQ(child->frame().width(), 250);

    v->setCenter(Point(5, 5));  // moving does not
    screen->runTurn();
    EXPECT_EQ(v->layouts, 3);
}

TEST_F(ScreenTest, LayoutIfNeededRunsAtOnce) {
    auto v = std::make_shared<CountingLayout>(Rect(0, 0, 100, 100));
    root->addSubview(v);
    // Runs the pending pass and clears the mark, so the turn that follows finds nothing left to do
    // and the count stays at 1.
    v->layoutIfNeeded();
    EXPECT_EQ(v->layouts, 1);
    screen->runTurn();
    EXPECT_EQ(v->layouts, 1);
}

TEST(ViewLayout, SizeToFitUsesSizeThatFitsAndKeepsOrigin) {
    struct Fitting : View {
        using View::View;
        // The argument is the view's current size, so a width of 100 gives 50. The fixed height
        // shows that the answer is used as returned.
        Size sizeThatFits(Size s) const override { return Size(s.width / 2, 17); }
    };
    Fitting f(Rect(5, 6, 100, 100));
    // The top-left corner is held, not the centre as with setBounds: the origin stays (5, 6) while
    // the size drops to 50×17.
    f.sizeToFit();
    expectRect(f.frame(), 5, 6, 50, 17);
    View plain(Rect(1, 2, 30, 40));
    // Without an override the answer is the view's own size, whatever size is offered.
    EXPECT_EQ(plain.sizeThatFits(Size(1, 1)), Size(30, 40));
}

// ---------------------------------------------------------------- conversion

TEST(ViewConversion, PointsAndRectsBetweenViews) {
    auto top = makeView(Rect(0, 0, 320, 480));
    auto a = makeView(Rect(10, 20, 100, 100));
    auto b = makeView(Rect(5, 5, 50, 50));
    auto c = makeView(Rect(200, 300, 50, 50));
    top->addSubview(a);
    a->addSubview(b);
    top->addSubview(c);
    // With no window, null stands for the top of the tree. Adding the origins on the way up gives
    // 1 + 5 + 10 = 16 and 1 + 5 + 20 = 26. Going down into c subtracts its origin: 16 - 200 = -184
    // and 26 - 300 = -274.
    EXPECT_EQ(b->convertPointTo(Point(1, 1), nullptr), Point(16, 26));
    EXPECT_EQ(b->convertPointTo(Point(1, 1), c.get()), Point(-184, -274));
    EXPECT_EQ(c->convertPointFrom(Point(1, 1), b.get()), Point(-184, -274));
    EXPECT_EQ(b->convertPointFrom(Point(16, 26), nullptr), Point(1, 1));

    a->setBounds(Rect(0, 30, 100, 100));  // scrolled: content moves up
    // A bounds origin is subtracted on the way up: y is 5 - 30 + 20 = -5, while x stays 5 + 10 =
    // 15.
    EXPECT_EQ(b->convertPointTo(Point(0, 0), top.get()), Point(15, -5));

    Rect r = b->convertRectTo(Rect(0, 0, 10, 10), top.get());
    expectRect(r, 15, -5, 10, 10);
    Rect back = b->convertRectFrom(r, top.get());
    expectRect(back, 0, 0, 10, 10);
}

TEST(ViewConversion, ThroughRotation) {
    auto top = makeView(Rect(0, 0, 200, 200));
    auto v = makeView(Rect(50, 50, 100, 100));
    top->addSubview(v);
    v->setTransform(AffineTransform::rotation(M_PI / 2));
    // The view turns about its centre (100, 100). The corner lies at (-50, -50) from there and
    // moves to (50, -50), which is (150, 50) in the parent. The way back must apply the inverse
    // transform.
    Point p = v->convertPointTo(Point(0, 0), top.get());  // top-left corner turns to top-right
    EXPECT_NEAR(p.x, 150, 1e-9);
    EXPECT_NEAR(p.y, 50, 1e-9);
    Point q = v->convertPointFrom(Point(150, 50), top.get());
    EXPECT_NEAR(q.x, 0, 1e-9);
    EXPECT_NEAR(q.y, 0, 1e-9);
}

// ---------------------------------------------------------------- drawing

TEST_F(ScreenTest, RedViewInsideAClippedParent) {
    auto parent = makeView(Rect(50, 50, 100, 100));
    parent->setClipsToBounds(true);
    parent->setBackgroundColor(Color(0, 0, 1));
    // The frame is relative to the parent, so on screen red covers 110 to 210 while the parent
    // ends at 150. The point (170, 170) is therefore red or white depending on clipping alone.
    auto red = std::make_shared<SolidView>(Rect(60, 60, 100, 100));  // reaches past the parent
    parent->addSubview(red);
    root->addSubview(parent);
    gfx::Image img = screen->snapshot();
    EXPECT_TRUE(near(img.pixelARGB(80, 80), 0x0000ff));   // parent only
    EXPECT_TRUE(near(img.pixelARGB(120, 120), 0xff0000)); // red inside the parent
    EXPECT_TRUE(near(img.pixelARGB(170, 170), 0xffffff)); // clipped away
    EXPECT_TRUE(near(img.pixelARGB(20, 20), 0xffffff));

    parent->setClipsToBounds(false);
    img = screen->snapshot();
    EXPECT_TRUE(near(img.pixelARGB(170, 170), 0xff0000));
}

TEST_F(ScreenTest, AlphaBlendsAndHiddenOrTransparentViewsVanish) {
    auto v = makeView(Rect(0, 0, 100, 100));
    v->setBackgroundColor(Color(0, 0, 0));
    v->setAlpha(0.5);
    root->addSubview(v);
    auto hidden = makeView(Rect(100, 0, 50, 50));
    hidden->setBackgroundColor(Color(1, 0, 0));
    hidden->setHidden(true);
    root->addSubview(hidden);
    gfx::Image img = screen->snapshot();
    // Half-transparent black over white leaves half of 255 in each channel, about 0x80.
    EXPECT_TRUE(near(img.pixelARGB(50, 50), 0x808080, 3));
    EXPECT_TRUE(near(img.pixelARGB(120, 20), 0xffffff));

    // Group opacity: an opaque child of a half-transparent parent is blended once.
    auto child = makeView(Rect(0, 0, 50, 50));
    child->setBackgroundColor(Color(0, 0, 0));
    v->addSubview(child);
    img = screen->snapshot();
    // Applying the alpha to parent and child separately would darken this point twice, to about
    // 0x40. Staying at 0x80 shows that the subtree is composed first and faded as a whole.
    EXPECT_TRUE(near(img.pixelARGB(25, 25), 0x808080, 3));
}

TEST_F(ScreenTest, RotatedViewDrawsTurned) {
    auto bar = makeView(Rect(110, 200, 100, 20));  // a wide bar centred at (160, 210)
    bar->setBackgroundColor(Color(0, 1, 0));
    root->addSubview(bar);
    gfx::Image img = screen->snapshot();
    EXPECT_TRUE(near(img.pixelARGB(120, 210), 0x00ff00));
    EXPECT_TRUE(near(img.pixelARGB(160, 250), 0xffffff));
    // The turn about (160, 210) makes the bar cover x 150 to 170 and y 160 to 260, so the two
    // points above and below the centre become green and the old left end is uncovered.
    bar->setTransform(AffineTransform::rotation(M_PI / 2));  // now tall
    img = screen->snapshot();
    EXPECT_TRUE(near(img.pixelARGB(120, 210), 0xffffff));
    EXPECT_TRUE(near(img.pixelARGB(160, 250), 0x00ff00));
    EXPECT_TRUE(near(img.pixelARGB(160, 170), 0x00ff00));
}

TEST_F(ScreenTest, CornerRadiusAndBorder) {
    auto v = makeView(Rect(100, 100, 100, 100));
    v->setBackgroundColor(Color(1, 0, 0));
    v->setCornerRadius(30);
    v->setBorderWidth(4);
    v->setBorderColor(Color(0, 0, 1));
    root->addSubview(v);
    gfx::Image img = screen->snapshot();
    // The corner arc has its centre at (130, 130). This point is about 41 away from it, beyond the
    // radius of 30.
    EXPECT_TRUE(near(img.pixelARGB(101, 101), 0xffffff));  // the rounded corner is empty
    // The border lies inside the frame, covering y 100 to 104 here.
    EXPECT_TRUE(near(img.pixelARGB(150, 101), 0x0000ff));  // border along the top edge
    EXPECT_TRUE(near(img.pixelARGB(150, 150), 0xff0000));
}

TEST_F(ScreenTest, DrawRectRunsOnlyWhenMarked) {
    auto v = std::make_shared<SolidView>(Rect(0, 0, 100, 100));
    root->addSubview(v);
    screen->runTurn();
    EXPECT_EQ(v->draws, 1);
    v->setCenter(Point(60, 60));  // moving composites but does not redraw
    v->setAlpha(0.9);
    screen->runTurn();
    EXPECT_EQ(v->draws, 1);
    v->setNeedsDisplay();
    v->setNeedsDisplay();
    screen->runTurn();
    EXPECT_EQ(v->draws, 2);
    // A mark without a rect covers the full bounds, and the two marks above were merged into one
    // draw.
    EXPECT_EQ(v->dirtyRects.back(), v->bounds());

    // Back to opaque, or the white behind the view would tint the colours compared below.
    v->setAlpha(1);
    v->setNeedsDisplayInRect(Rect(10, 10, 5, 5));
    // Changing this field marks nothing, so the new colour can reach just the rect marked above.
    // The snapshot then draws the pending part without a separate turn.
    v->color = Color(0, 0, 1);
    gfx::Image img = screen->snapshot();
    EXPECT_EQ(v->draws, 3);
    EXPECT_EQ(v->dirtyRects.back(), Rect(10, 10, 5, 5));
    // Only the marked part was repainted: blue there, red kept elsewhere.
    EXPECT_TRUE(near(img.pixelARGB(10 + 12, 10 + 12), 0x0000ff));
    // The view's origin is at (10, 10) since its centre moved to (60, 60), hence the offset in
    // both points.
    EXPECT_TRUE(near(img.pixelARGB(10 + 50, 10 + 50), 0xff0000));
}

TEST_F(ScreenTest, ResizeStretchesCacheUnlessRedrawMode) {
    auto v = std::make_shared<SolidView>(Rect(0, 0, 50, 50));
    root->addSubview(v);
    screen->runTurn();
    EXPECT_EQ(v->draws, 1);
    v->setFrame(Rect(0, 0, 100, 100));  // scale to fill: the old picture is stretched
    gfx::Image img = screen->snapshot();
    EXPECT_EQ(v->draws, 1);
    // This point lies outside the original 50×50 picture, so red here without another draw can
    // come just from stretching.
    EXPECT_TRUE(near(img.pixelARGB(90, 90), 0xff0000));
    v->setContentMode(ContentMode::Redraw);
    v->setFrame(Rect(0, 0, 120, 120));
    screen->runTurn();
    EXPECT_EQ(v->draws, 2);
}

TEST_F(ScreenTest, PlainViewsHaveNoCachedDrawing) {
    struct CallsBase : View {
        using View::View;
        // Draws in the view's own coordinates: the square at (0, 0) appears at (100, 100) on
        // screen, which is why (105, 105) is checked.
        void drawRect(gfx::Context& ctx, const Rect& r) override {
            View::drawRect(ctx, r);
            ctx.setFillColor(Color(0, 1, 0));
            ctx.fillRect(Rect(0, 0, 10, 10));
        }
    };
    auto plain = makeView(Rect(0, 0, 40, 40));
    auto callsBase = std::make_shared<CallsBase>(Rect(100, 100, 40, 40));
    root->addSubview(plain);
    root->addSubview(callsBase);
    gfx::Image img = screen->snapshot();
    EXPECT_EQ(plain->drawCount(), 0u);
    EXPECT_FALSE(plain->needsDisplay());
    // An override that calls the base first still shows what it drew.
    EXPECT_TRUE(near(img.pixelARGB(105, 105), 0x00ff00));
}

TEST_F(ScreenTest, ContainersOfThePlatformKeepNoDrawingWithoutBeingDrawn) {
    // Plain views, cells, scroll and table views keep the base drawing: they
    // end without content and without a bitmap of their size drawn; a
    // subclass that draws after calling the base still shows what it drew.
    struct CallsBase : View {
        using View::View;
        void drawRect(gfx::Context& ctx, const Rect& r) override {
            View::drawRect(ctx, r);
            ctx.setFillColor(Color(0, 1, 0));
            ctx.fillRect(Rect(200, 200, 10, 10));
        }
    };
    // A subclass that overrides nothing must behave like a plain view, so the outcome can't depend
    // on the object being exactly a View.
    struct Container : View {
        using View::View;
    };
    auto plain = makeView(Rect(0, 0, 600, 600));
    auto scroll = std::make_shared<ScrollView>(Rect(0, 0, 600, 600));
    auto container = std::make_shared<Container>(Rect(0, 0, 600, 600));
    auto callsBase = std::make_shared<CallsBase>(Rect(0, 0, 600, 600));
    // The views overlap completely, and callsBase goes in last so that nothing can cover its green
    // square.
    for (const auto& v : std::vector<std::shared_ptr<View>>{plain, scroll, container, callsBase}) root->addSubview(v);
    gfx::Image img = screen->snapshot();
    for (const auto& v : std::vector<std::shared_ptr<View>>{plain, scroll, container}) {
        EXPECT_EQ(v->drawCount(), 0u);
        EXPECT_FALSE(v->needsDisplay());
    }
    EXPECT_EQ(callsBase->drawCount(), 1u);
    EXPECT_TRUE(near(img.pixelARGB(205, 205), 0x00ff00));
}

TEST_F(ScreenTest, LayerContentsPlacedByContentMode) {
    auto v = makeView(Rect(0, 0, 100, 100));
    // The 20×10 image is smaller than the view, so its placement shows. Centred, it covers x 40 to
    // 60 and y 45 to 55, which leaves (35, 50) white. At the top left it ends at (20, 10), between
    // the last two points checked.
    v->setLayerContents(gfx::Image::filled(20, 10, Color(1, 0, 0)));
    v->setContentMode(ContentMode::Center);
    root->addSubview(v);
    gfx::Image img = screen->snapshot();
    EXPECT_TRUE(near(img.pixelARGB(50, 50), 0xff0000));
    EXPECT_TRUE(near(img.pixelARGB(35, 50), 0xffffff));
    v->setContentMode(ContentMode::ScaleToFill);
    img = screen->snapshot();
    EXPECT_TRUE(near(img.pixelARGB(5, 95), 0xff0000));
    v->setContentMode(ContentMode::TopLeft);
    img = screen->snapshot();
    EXPECT_TRUE(near(img.pixelARGB(19, 9), 0xff0000));
    EXPECT_TRUE(near(img.pixelARGB(21, 11), 0xffffff));
}

TEST(ViewSnapshot, RendersSubtreeWithoutWindow) {
    auto v = makeView(Rect(0, 0, 20, 20));
    v->setBackgroundColor(Color(0, 0, 1));
    auto c = std::make_shared<SolidView>(Rect(10, 10, 10, 10));
    v->addSubview(c);
    // Two pixels per point turn 20 points into 40 pixels. Pixel (35, 35) is point (17.5, 17.5),
    // inside the child, whose own drawing is made here without a window or a turn.
    gfx::Image img = v->snapshot(2.0);
    // Stops the test on a wrong size, before pixels are read at positions that might not exist.
    ASSERT_EQ(img.pixelWidth(), 40);
    EXPECT_TRUE(near(img.pixelARGB(5, 5), 0x0000ff));
    EXPECT_TRUE(near(img.pixelARGB(35, 35), 0xff0000));
}

// The accessibility values are stored and read back unchanged, and a new view is not an element
// until told so.
TEST(ViewAccessibility, DataOnly) {
    View v;
    EXPECT_FALSE(v.isAccessibilityElement());
    v.setIsAccessibilityElement(true);
    v.setAccessibilityLabel("Reply");
    v.setAccessibilityTraits(TraitButton | TraitSelected);
    EXPECT_EQ(v.accessibilityLabel(), "Reply");
    EXPECT_EQ(v.accessibilityTraits(), uint64_t(TraitButton | TraitSelected));
}

TEST(ViewLayout, AutoresizingKeepsATurnedViewsSizeAndTurn) {
    auto parent = makeView(Rect(0, 0, 100, 100));
    auto child = makeView(Rect(10, 10, 40, 20));
    child->setTransform(AffineTransform::rotation(M_PI / 2));
    // The shares come from the unturned rect, 10 margin to 40 width. The visible frame of the
    // turned view starts at x = 20 and is 20 wide, so using it would split the 50 evenly and give
    // the wrong size.
    child->setAutoresizingMask(FlexibleLeftMargin | FlexibleWidth);
    parent->addSubview(child);
    parent->setFrame(Rect(0, 0, 150, 100));  // 50 more: 10 : 40 → +10 margin, +40 width
    EXPECT_EQ(child->bounds().size, Size(80, 20));
    // The unturned rect becomes x = 20 with width 80, so its centre is 20 + 40 = 60.
    EXPECT_EQ(child->center(), Point(10 + 10 + 40, 20));
    EXPECT_EQ(child->transform(), AffineTransform::rotation(M_PI / 2));
}
