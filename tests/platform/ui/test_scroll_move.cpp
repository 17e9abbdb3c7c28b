// Scrolling moves the pixels the window keeps and draws only what the move
// uncovers: the picture must equal a full redraw, whichever way and however
// far the content went, with views drawn over the scroll view, changes made
// in the same turn, and offsets that are not whole pixels.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <iterator>
#include <string>

#include "CtlTestUtil.h"
#include "TableTestUtil.h"
#include "UiTestUtil.h"
#include "graphics/Context.h"
#include "ui/Label.h"
#include "ui/ScrollView.h"
#include "ui/TableView.h"
#include "ui/Window.h"

using namespace ui;

namespace {

// A phone at scale 2 with the status strip showing over a scroll view that
// fills the top of the window; over the scroll view a translucent bar and,
// inside a container that draws nothing, a round badge.
class ScrollMoveTest : public ::testing::Test {
public:
    void SetUp() override {
        ctltest::useTestFont();
        backend::HeadlessOptions o;
        o.device = DeviceKind::Phone;
        o.scale = 2;
        screen = std::make_unique<backend::HeadlessScreen>(o);
        root = std::make_shared<View>(Rect(0, 0, 320, 480));
        root->setBackgroundColor(Color::grey(0.9));
        screen->window().addSubview(root);
        scroll = std::make_shared<ScrollView>(Rect(0, 0, 320, 400));
        scroll->setBackgroundColor(Color::white());
        scroll->setContentSize(Size(480, 60 * 50));
        for (int i = 0; i < 60; ++i) {
            auto row = std::make_shared<View>(Rect(0, i * 50, 480, 49));
            row->setBackgroundColor(i % 2 ? Color(0.95, 0.95, 1) : Color(1, 0.97, 0.9));
            auto label = std::make_shared<Label>("Row " + std::to_string(i) + " of the list", Rect(12.25, 8.5, 220, 30));
            row->addSubview(label);
            auto mark = std::make_shared<uitest::SolidView>(Rect(260.5, 10, 30, 30), Color(0.2, 0.6 - i * 0.005, 0.3));
            row->addSubview(mark);
            scroll->addSubview(row);
            rows.push_back(row);
            labels.push_back(label);
        }
        root->addSubview(scroll);
        bar = std::make_shared<View>(Rect(0, 20, 320, 44));
        bar->setBackgroundColor(Color(0.1, 0.3, 0.6, 0.85));
        bar->addSubview(std::make_shared<Label>("Bar", Rect(140, 10, 60, 24)));
        root->addSubview(bar);
        auto holder = std::make_shared<View>(Rect(0, 0, 320, 480));  // draws nothing itself
        badge = std::make_shared<View>(Rect(250.5, 300, 40, 24));
        badge->setBackgroundColor(Color(0.9, 0.1, 0.1));
        badge->setCornerRadius(12);
        badge->addSubview(std::make_shared<Label>("3", Rect(14, 2, 14, 20)));
        holder->addSubview(badge);
        root->addSubview(holder);
        scroll->setContentOffset(Point(0, 100));
        screen->runTurn();
    }
    void TearDown() override {
        rows.clear();
        labels.clear();
        bar.reset();
        badge.reset();
        scroll.reset();
        root.reset();
        screen.reset();
    }

    Window& window() { return screen->window(); }

    void expectSameAsFullRedraw() { uitest::expectSameAsFullRedraw(*screen); }

    void scrollBy(double dx, double dy) {
        Point o = scroll->contentOffset();
        scroll->setContentOffset(Point(o.x + dx, o.y + dy));
    }

    std::unique_ptr<backend::HeadlessScreen> screen;
    std::shared_ptr<View> root, bar, badge;
    std::shared_ptr<ScrollView> scroll;
    std::vector<std::shared_ptr<View>> rows;
    std::vector<std::shared_ptr<Label>> labels;
};

}  // namespace

TEST_F(ScrollMoveTest, AScrollDrawsOnlyTheUncoveredStripAndTheViewsOverIt) {
    screen->snapshot();
    const uint64_t moved = window().movedCompositeCount();
    const uint64_t markDraws = std::static_pointer_cast<uitest::SolidView>(rows[5]->subviews()[1])->draws;
    scrollBy(0, 23);
    // Not the scroll view: the strip it uncovers and what is drawn over it
    // (the status strip, the bar and the badge, where they are and where
    // their pixels went).
    std::vector<Rect> damage = window().pendingDamage();
    EXPECT_FALSE(damage.empty());
    for (const Rect& r : damage) EXPECT_LE(r.height(), 44) << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
    expectSameAsFullRedraw();
    EXPECT_EQ(window().movedCompositeCount(), moved + 1);
    // A row that stayed in sight was not drawn again.
    EXPECT_EQ(std::static_pointer_cast<uitest::SolidView>(rows[5]->subviews()[1])->draws, markDraws);
}

TEST_F(ScrollMoveTest, EveryMoveGivesWhatAFullRedrawGives) {
    struct Case {
        const char* name;
        std::function<void(ScrollMoveTest&)> change;
        bool pixelsMove;  // whether the kept pixels can be moved
    };
    const Case cases[] = {
        {"down", [](ScrollMoveTest& t) { t.scrollBy(0, 23); }, true},
        {"up", [](ScrollMoveTest& t) { t.scrollBy(0, -37); }, true},
        {"half a point (one pixel)", [](ScrollMoveTest& t) { t.scrollBy(0, 0.5); }, true},
        // A column uncovered crosses the bar and the status strip: together
        // they make most of the window, which is then drawn whole.
        {"sideways", [](ScrollMoveTest& t) { t.scrollBy(15, 0); }, false},
        {"both ways", [](ScrollMoveTest& t) { t.scrollBy(0, 40); t.scrollBy(31, 0); }, false},
        {"several moves in one turn",
         [](ScrollMoveTest& t) {
             t.scrollBy(0, 10);
             t.scrollBy(0, 13);
             t.scrollBy(0, -5);
         },
         true},
        {"more than a screen", [](ScrollMoveTest& t) { t.scrollBy(0, 800); }, false},
        {"there and back", [](ScrollMoveTest& t) { t.scrollBy(0, 30); t.scrollBy(0, -30); }, false},
        {"a quarter point (half a pixel)", [](ScrollMoveTest& t) { t.scrollBy(0, 10.25); }, false},
        {"a change in the content, then the move",
         [](ScrollMoveTest& t) {
             t.labels[4]->setText("Row four, changed before the move");
             t.scrollBy(0, 23);
         },
         true},
        {"the move, then a change in the content",
         [](ScrollMoveTest& t) {
             t.scrollBy(0, 23);
             t.labels[6]->setText("Row six, changed after the move");
             t.scrollBy(0, 7);
         },
         true},
        {"a row added during the move",
         [](ScrollMoveTest& t) {
             t.scrollBy(0, 12);
             auto v = std::make_shared<View>(Rect(100.25, 330.5, 80, 40));
             v->setBackgroundColor(Color(0, 0.7, 0.2));
             t.scroll->addSubview(v);
             t.scrollBy(0, 12);
         },
         true},
        {"a row removed during the move",
         [](ScrollMoveTest& t) {
             t.scrollBy(0, -12);
             t.rows[4]->removeFromSuperview();
             t.scrollBy(0, -20);
         },
         true},
        {"the badge moves during the move",
         [](ScrollMoveTest& t) {
             t.scrollBy(0, 20);
             t.badge->setFrame(Rect(30, 200.5, 40, 24));
             t.scrollBy(0, 20);
         },
         true},
        {"the bar changes colour during the move",
         [](ScrollMoveTest& t) {
             t.scrollBy(0, 20);
             t.bar->setBackgroundColor(Color(0.6, 0.2, 0.2, 0.7));
             t.scrollBy(0, -9);
         },
         true},
        {"the status strip changes during the move",
         [](ScrollMoveTest& t) {
             t.scrollBy(0, 20);
             t.window().statusBar().setTitleText("12:34");
             t.scrollBy(0, 20);
         },
         true},
        {"the view holding it all changes colour",
         [](ScrollMoveTest& t) {
             t.scrollBy(0, 20);
             t.root->setBackgroundColor(Color::grey(0.7));
         },
         false},
        {"the scroll view changes size", [](ScrollMoveTest& t) {
             t.scrollBy(0, 20);
             t.scroll->setFrame(Rect(0, 0, 320, 380));
         }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        screen->snapshot();
        const uint64_t moved = window().movedCompositeCount();
        c.change(*this);
        expectSameAsFullRedraw();
        EXPECT_EQ(window().movedCompositeCount(), moved + (c.pixelsMove ? 1 : 0));
        // And a move on top of the first one's picture.
        scrollBy(0, 17);
        expectSameAsFullRedraw();
    }
}

TEST_F(ScrollMoveTest, AfterAFractionalOffsetWholePixelMovesStayExact) {
    scrollBy(0, 10.25);
    screen->snapshot();
    const uint64_t moved = window().movedCompositeCount();
    // Frame after frame without a full redraw between them: any error would pile up.
    for (double step : {0.5, 23.0, -7.5, 46.0, -0.5, 1.0}) {
        scrollBy(0, step);
        screen->runTurn();
    }
    EXPECT_EQ(window().movedCompositeCount(), moved + 6);
    expectSameAsFullRedraw();
}

TEST_F(ScrollMoveTest, ScrollViewsThatCannotMoveTheirPixelsAreDrawnAgain) {
    struct Case {
        const char* name;
        std::function<void(ScrollMoveTest&)> setUp;
    };
    const Case cases[] = {
        {"translucent background", [](ScrollMoveTest& t) { t.scroll->setBackgroundColor(Color(1, 1, 1, 0.5)); }},
        {"no background", [](ScrollMoveTest& t) { t.scroll->setBackgroundColor(std::nullopt); }},
        {"round corners", [](ScrollMoveTest& t) { t.scroll->setCornerRadius(8); }},
        {"a border", [](ScrollMoveTest& t) {
             t.scroll->setBorderWidth(2);
             t.scroll->setBorderColor(Color(0, 0, 0));
         }},
        {"a faded holder", [](ScrollMoveTest& t) { t.root->setAlpha(0.9); }},
        {"not clipping", [](ScrollMoveTest& t) { t.scroll->setClipsToBounds(false); }},
        {"scaled", [](ScrollMoveTest& t) { t.scroll->setTransform(AffineTransform::scaling(0.9, 0.9)); }},
        {"at half a pixel", [](ScrollMoveTest& t) { t.scroll->setFrame(Rect(0, 0.25, 320, 400)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        c.setUp(*this);
        screen->snapshot();
        const uint64_t moved = window().movedCompositeCount();
        scrollBy(0, 23);
        expectSameAsFullRedraw();
        EXPECT_EQ(window().movedCompositeCount(), moved);
    }
}

TEST(ScrollMoveTable, ScrollingATableFrameByFrameMatchesAFullRedraw) {
    ctltest::useTestFont();
    backend::HeadlessOptions o;
    o.device = DeviceKind::Tablet;
    o.scale = 2;
    backend::HeadlessScreen screen(o);
    auto rows = tabletest::Rows::make({tabletest::Rows::numbered("Post ", 120)});
    rows->height = [](const IndexPath& p) { return 40.0 + (p.row % 7) * 23.5; };
    rows->configure = [](TableViewCell& cell, const IndexPath& p) {
        cell.contentView().setBackgroundColor(p.row % 2 ? Color(0.95, 0.95, 1) : Color::white());
    };
    auto table = std::make_shared<TableView>(Rect(0, 64, 768, 900));
    table->setBackgroundColor(Color::white());
    table->setDataSource(rows);
    table->setDelegate(rows);
    screen.window().addSubview(table);
    auto bar = std::make_shared<View>(Rect(0, 20, 768, 44));
    bar->setBackgroundColor(Color(0.2, 0.2, 0.25));
    screen.window().addSubview(bar);
    table->reloadData();
    screen.runTurn();
    const uint64_t moved = screen.window().movedCompositeCount();
    int frames = 0;
    for (double y = 23; y < 1500; y += 23) {
        table->setContentOffset(Point(0, y));
        screen.runTurn();
        ++frames;
    }
    // Rows came into sight and left it (cells reused); every frame moved pixels.
    EXPECT_EQ(screen.window().movedCompositeCount(), moved + uint64_t(frames));
    uitest::expectSameAsFullRedraw(screen);
    // And back up, in larger steps.
    for (double y = 1500; y > 0; y -= 101) {
        table->setContentOffset(Point(0, y));
        screen.runTurn();
    }
    uitest::expectSameAsFullRedraw(screen);
    EXPECT_NE(dumpViewTree(*table).find("Post "), std::string::npos);
}

namespace {

// Keeps what the frames handed over, as a display keeps its texture: the
// moved area shifted on its own pixels, then only the parts drawn afresh
// copied in. Records how many pixels each frame copied.
class MovingHost : public WindowHost {
public:
    void present(Window&, const Frame& f) override {
        const size_t row = size_t(f.pixelWidth) * 4;
        auto copy = [&](const PixelRect& r) {
            copied += long(r.width) * r.height;
            for (int y = r.y; y < r.y + r.height; ++y) {
                std::memcpy(pixels.data() + size_t(y) * row + size_t(r.x) * 4,
                            f.data + size_t(y) * size_t(f.stride) + size_t(r.x) * 4, size_t(r.width) * 4);
            }
        };
        if (f.full || pixels.size() != row * size_t(f.pixelHeight)) {
            pixels.assign(row * size_t(f.pixelHeight), 0);
            width = f.pixelWidth;
            height = f.pixelHeight;
            copy(PixelRect{0, 0, f.pixelWidth, f.pixelHeight});
            return;
        }
        copied = 0;
        if (f.moved) {
            ++moves;
            gfx::movePixelRows(pixels.data(), row, width, height, f.moved->area.x, f.moved->area.y,
                               f.moved->area.width, f.moved->area.height, f.moved->dx, f.moved->dy);
            for (const PixelRect& r : f.drawn) copy(r);
        } else {
            for (const PixelRect& r : f.damage) copy(r);
        }
    }
    gfx::Image picture() const { return gfx::Image::fromARGB32(width, height, pixels.data(), width * 4, 2); }
    std::vector<uint8_t> pixels;
    int width = 0, height = 0;
    int moves = 0;
    long copied = 0;  // pixels copied by the last frame
};

}  // namespace

TEST_F(ScrollMoveTest, AFingerScrollHandsTheHostTheMoveAndOnlyTheStripsDrawn) {
    // The badge's holder covers the window: touches pass through it.
    root->subviews().back()->setUserInteractionEnabled(false);
    MovingHost host;
    window().setHost(&host);
    window().setNeedsComposite();
    screen->runTurn();
    ASSERT_EQ(host.width, 640);
    const long whole = long(host.width) * host.height;
    // A finger drags the list up slowly, a frame at each step.
    screen->touchDown(Point(160, 300));
    for (int i = 1; i <= 6; ++i) {
        screen->advance(1.0 / 60);
        screen->touchMove(Point(160, 300 - 11 * i));
        screen->runTurn();
        SCOPED_TRACE(i);
        // Each frame of the drag copies the strips it drew, not the moved area.
        EXPECT_LT(host.copied, whole / 4);
    }
    EXPECT_GE(host.moves, 5);
    EXPECT_GT(scroll->contentOffset().y, 120);
    // What the host shows is what a full redraw of the window gives.
    const gfx::Image kept = host.picture();
    window().setNeedsComposite();
    EXPECT_EQ(uitest::differingPixels(kept, window().picture()), 0);
    screen->advance(0.3);
    screen->touchUp(Point(160, 234));
    window().setHost(screen.get());
    EXPECT_NE(dumpViewTree(*scroll).find("Row 3 of the list"), std::string::npos);
}

TEST_F(ScrollMoveTest, AFingerScrollOfUnevenStepsKeepsTheScreensPictureExact) {
    // The badge's holder covers the window: touches pass through it.
    root->subviews().back()->setUserInteractionEnabled(false);
    screen->snapshot();
    const uint64_t moved = window().movedCompositeCount();
    // Frames of a finger moving by a point, then by many, with rows changed
    // on some of them: the strips each frame hands the screen differ in size
    // from one frame to the next, in both directions.
    const double steps[] = {2, 37, 1, 61, 5, -44, 3, 23, -2, 52, 1};
    double y = 380;
    screen->touchDown(Point(160, y));
    for (size_t i = 0; i < std::size(steps); ++i) {
        screen->advance(1.0 / 60);
        if (i % 3 == 1) labels[i + 2]->setText("Row " + std::to_string(i + 2) + " changed while moving");
        y -= steps[i];
        screen->touchMove(Point(160, y));
        screen->runTurn();
    }
    EXPECT_GE(window().movedCompositeCount(), moved + 8);
    expectSameAsFullRedraw();
    screen->advance(0.3);
    screen->touchUp(Point(160, y));
    EXPECT_NE(dumpViewTree(*scroll).find("Row 6 changed while moving"), std::string::npos);
}

TEST_F(ScrollMoveTest, FortyFramesOfAFingerBackToBackLeaveTheScreensPictureExact) {
    // The badge's holder covers the window: touches pass through it.
    root->subviews().back()->setUserInteractionEnabled(false);
    screen->snapshot();
    const uint64_t moved = window().movedCompositeCount();
    // Frame after frame with no picture asked for between them: each one
    // draws where the frame before it drew its strip, while the screen may
    // still be copying that strip in.
    double y = 395;
    screen->touchDown(Point(160, y));
    for (int i = 0; i < 40; ++i) {
        screen->advance(1.0 / 60);
        if (i % 5 == 2) labels[10 + i / 5]->setText("Row " + std::to_string(10 + i / 5) + " changed while moving");
        y -= 9;
        screen->touchMove(Point(160, y));
        screen->runTurn();
    }
    EXPECT_GE(window().movedCompositeCount(), moved + 30);
    EXPECT_GT(scroll->contentOffset().y, 400);
    expectSameAsFullRedraw();
    screen->advance(0.3);
    screen->touchUp(Point(160, y));
    EXPECT_NE(dumpViewTree(*scroll).find("Row 14 changed while moving"), std::string::npos);
}
