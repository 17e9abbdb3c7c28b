// Redrawing only what changed: the damaged rectangles, the frames handed to
// the host, and pixels equal to a full redraw.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

#include "CtlTestUtil.h"
#include "UiTestUtil.h"
#include "ui/Label.h"
#include "ui/Window.h"

using namespace ui;

namespace {

// A host that keeps what it was given.
class RecordingHost : public WindowHost {
public:
    void present(Window&, const Frame& frame) override {
        frames.push_back(frame);
        frames.back().data = nullptr;  // lent for the call only
    }
    std::vector<Frame> frames;
};

// A scene with most of what the compositor draws: backgrounds, corner radii,
// borders, alpha, a turned view, clipping, overflowing subviews, labels and
// drawn content, on a tablet at scale 2 with the status strip showing.
class DamageTest : public ::testing::Test {
public:
    void SetUp() override {
        ctltest::useTestFont();
        backend::HeadlessOptions o;
        o.device = DeviceKind::Phone;
        o.scale = 2;
        screen = std::make_unique<backend::HeadlessScreen>(o);
        root = std::make_shared<View>(Rect(0, 20, 320, 460));
        root->setBackgroundColor(Color::grey(0.95));
        screen->window().addSubview(root);
        for (int i = 0; i < 8; ++i) {
            auto row = std::make_shared<View>(Rect(0, 10 + i * 44.5, 320, 44));
            row->setBackgroundColor(i % 2 ? Color::white() : Color(0.9, 0.95, 1));
            auto label = std::make_shared<Label>("Row " + std::to_string(i), Rect(12.25, 6, 200, 30));
            row->addSubview(label);
            labels.push_back(label);
            root->addSubview(row);
            rows.push_back(row);
        }
        card = std::make_shared<View>(Rect(200, 60, 100, 80));
        card->setBackgroundColor(Color(0.2, 0.5, 0.8));
        card->setCornerRadius(12);
        card->setBorderWidth(3);
        card->setBorderColor(Color(0.1, 0.1, 0.1));
        card->setAlpha(0.8);
        root->addSubview(card);
        overflow = std::make_shared<uitest::SolidView>(Rect(60, 50, 50, 50), Color(1, 0.5, 0));
        card->addSubview(overflow);  // reaches past the card, which does not clip
        clipper = std::make_shared<View>(Rect(30, 300, 120, 60));
        clipper->setClipsToBounds(true);
        clipper->setBackgroundColor(Color(0.8, 1, 0.8));
        auto inner = std::make_shared<uitest::SolidView>(Rect(-20, 20, 200, 20), Color(0.5, 0, 0.5));
        clipper->addSubview(inner);
        root->addSubview(clipper);
        turned = std::make_shared<View>(Rect(180, 320, 80, 40));
        turned->setBackgroundColor(Color(0.9, 0.2, 0.2));
        turned->setTransform(AffineTransform::rotation(0.4));
        root->addSubview(turned);
        screen->runTurn();
    }
    void TearDown() override {
        rows.clear();
        labels.clear();
        marks.clear();
        turnedContent.reset();
        root.reset();
        screen.reset();
    }

    void expectSameAsFullRedraw() { uitest::expectSameAsFullRedraw(*screen); }

    std::unique_ptr<backend::HeadlessScreen> screen;
    std::shared_ptr<View> root, card, clipper, turned;
    std::shared_ptr<uitest::SolidView> overflow;
    std::vector<std::shared_ptr<View>> rows;
    std::vector<std::shared_ptr<Label>> labels;
    std::vector<std::shared_ptr<View>> marks;  // made by the tests that use them
    std::shared_ptr<uitest::SolidView> turnedContent;
};

}  // namespace

TEST_F(DamageTest, OneLabelChangeMarksOnlyItsRectangle) {
    Window& w = screen->window();
    ASSERT_FALSE(w.needsComposite());
    labels[3]->setText("Row three, changed");
    ASSERT_TRUE(w.needsComposite());
    std::vector<Rect> damage = w.pendingDamage();
    ASSERT_EQ(damage.size(), 1u);
    EXPECT_EQ(damage[0], labels[3]->convertRectTo(labels[3]->bounds(), nullptr));
    uint64_t otherDraws = overflow->draws;
    screen->runTurn();
    EXPECT_EQ(overflow->draws, otherDraws);  // outside the damage: not drawn again
    EXPECT_EQ(labels[3]->drawCount(), 2u);
    expectSameAsFullRedraw();
}

TEST_F(DamageTest, TheHostGetsTheDamagedPixelsOnly) {
    RecordingHost host;
    Window& w = screen->window();
    w.setHost(&host);
    screen->runTurn();
    ASSERT_EQ(host.frames.size(), 1u);
    EXPECT_TRUE(host.frames[0].full);  // a new host gets everything
    EXPECT_EQ(host.frames[0].pixelWidth, 640);
    EXPECT_EQ(host.frames[0].pixelHeight, 960);
    // Row 1's label: (12.25, 20 + 10 + 44.5 + 6) = window (12.25, 80.5), 200 × 30; at
    // scale 2 whole pixels around it.
    labels[1]->setText("Changed");
    screen->runTurn();
    ASSERT_EQ(host.frames.size(), 2u);
    EXPECT_FALSE(host.frames[1].full);
    ASSERT_EQ(host.frames[1].damage.size(), 1u);
    EXPECT_EQ(host.frames[1].damage[0], (PixelRect{24, 161, 401, 60}));
    // Nothing changed: nothing presented.
    screen->runTurn();
    EXPECT_EQ(host.frames.size(), 2u);
    w.setHost(screen.get());
}

TEST_F(DamageTest, ManyChangesBecomeAFullRedraw) {
    for (auto& row : rows) row->setBackgroundColor(Color(1, 1, 0.8));
    EXPECT_TRUE(screen->window().pendingDamage().empty());  // empty: the whole window
    EXPECT_TRUE(screen->window().needsComposite());
    expectSameAsFullRedraw();
}

TEST_F(DamageTest, EveryKindOfChangeDrawsWhatAFullRedrawDraws) {
    struct Case {
        const char* name;
        std::function<void(DamageTest&)> change;
    };
    const Case cases[] = {
        {"text", [](DamageTest& t) { t.labels[2]->setText("A much longer text than before, cut at the end"); }},
        {"text colour", [](DamageTest& t) { t.labels[0]->setTextColor(Color(0.8, 0, 0)); }},
        {"move", [](DamageTest& t) { t.card->setFrame(Rect(150, 180, 100, 80)); }},
        {"resize", [](DamageTest& t) { t.rows[5]->setFrame(Rect(20, 230, 250, 30)); }},
        {"hide", [](DamageTest& t) { t.card->setHidden(true); }},
        {"alpha", [](DamageTest& t) { t.rows[4]->setAlpha(0.3); }},
        {"background", [](DamageTest& t) { t.clipper->setBackgroundColor(Color(0.3, 0.3, 0.3)); }},
        {"turn", [](DamageTest& t) { t.turned->setTransform(AffineTransform::rotation(-0.9)); }},
        {"remove", [](DamageTest& t) { t.overflow->removeFromSuperview(); }},
        {"add", [](DamageTest& t) {
             auto v = std::make_shared<View>(Rect(5.3, 5.7, 33.3, 21.1));
             v->setBackgroundColor(Color(0, 0.6, 0));
             t.rows[6]->addSubview(v);
         }},
        {"to front", [](DamageTest& t) { t.root->sendSubviewToBack(t.card.get()); }},
        {"part redraw", [](DamageTest& t) {
             t.overflow->color = Color(0, 0, 1);
             t.overflow->setNeedsDisplayInRect(Rect(10, 10, 20, 20));
         }},
        {"clipped content", [](DamageTest& t) { t.clipper->subviews()[0]->setCenter(Point(40, 30)); }},
        {"border", [](DamageTest& t) { t.card->setBorderWidth(7); }},
        {"status strip", [](DamageTest& t) { t.screen->window().statusBar().setTitleText("12:34"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        screen->snapshot();
        c.change(*this);
        EXPECT_FALSE(screen->window().pendingDamage().empty());  // a partial composite
        expectSameAsFullRedraw();
        // And a second change on top of the first.
        labels[7]->setText("Last row again");
        expectSameAsFullRedraw();
    }
}

TEST_F(DamageTest, SeparateRectanglesOverATurnedViewDrawWhatAFullRedrawDraws) {
    // The turned view carries drawn content and text too, so its edges, a
    // kept drawing and glyphs are all drawn turned.
    struct Case {
        const char* name;
        std::function<void(DamageTest&)> change;
    };
    const Case cases[] = {
        {"a mark under each end of it",
         [](DamageTest& t) {
             t.marks[0]->setBackgroundColor(Color(0.1, 0.7, 0.7));
             t.marks[1]->setBackgroundColor(Color(0.7, 0.7, 0.1));
         }},
        {"itself and a mark beside it",
         [](DamageTest& t) {
             t.turned->setBackgroundColor(Color(0.2, 0.2, 0.9));
             t.marks[2]->setBackgroundColor(Color(0.9, 0.5, 0.1));
         }},
        {"its content and a mark",
         [](DamageTest& t) {
             t.turnedContent->color = Color(0, 0.4, 0);
             t.turnedContent->setNeedsDisplay();
             t.marks[1]->setBackgroundColor(Color(0.3, 0.3, 0.3));
         }},
        {"the rows it lies on",
         [](DamageTest& t) {
             t.rows[6]->setBackgroundColor(Color(1, 0.9, 0.9));
             t.rows[7]->setBackgroundColor(Color(0.9, 1, 0.9));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        // Under the turned view, one at each end of it, apart; the third
        // beside it, level with it.
        const Rect markFrames[] = {Rect(168, 318, 24, 14), Rect(245, 352, 24, 14), Rect(10, 325, 24, 14)};
        for (const Rect& frame : markFrames) {
            auto mark = std::make_shared<View>(frame);
            mark->setBackgroundColor(Color(0.6, 0.9, 0.6));
            root->insertSubviewBelow(mark, turned.get());
            marks.push_back(mark);
        }
        turnedContent = std::make_shared<uitest::SolidView>(Rect(6.5, 5, 30, 14), Color(1, 0.8, 0));
        turned->addSubview(turnedContent);
        turned->addSubview(std::make_shared<Label>("Tilted", Rect(38, 10, 40, 22)));
        screen->snapshot();
        c.change(*this);
        EXPECT_GE(screen->window().pendingDamage().size(), 2u);  // a partial composite of several rectangles
        expectSameAsFullRedraw();
    }
}

// A headless screen that keeps no copy of the frames (the program's headless
// runs) shows what one that keeps it shows, after a partial redraw and in a
// resized area.
TEST(HeadlessPicture, WithoutAKeptCopyTheSnapshotIsWhatTheFramesShowed) {
    ctltest::useTestFont();
    struct Shown {
        gfx::Image before, after, area;
    };
    auto show = [](bool keeps) {
        backend::HeadlessOptions o;
        o.device = DeviceKind::Phone;
        o.scale = 2;
        o.keepsPicture = keeps;
        auto screen = std::make_unique<backend::HeadlessScreen>(o);
        auto row = std::make_shared<View>(Rect(0, 40, 320, 60));
        row->setBackgroundColor(Color(0.9, 0.95, 1));
        auto label = std::make_shared<Label>("Before", Rect(12, 10, 200, 30));
        row->addSubview(label);
        screen->window().addSubview(row);
        screen->runTurn();
        Shown shown;
        shown.before = screen->snapshot();
        label->setText("After, longer");
        screen->runTurn();  // a partial redraw: the label's rectangle
        shown.after = screen->snapshot();
        (void)screen->resize(Size(400, 600));  // the window's picture placed in its margins
        shown.area = screen->snapshot();
        label.reset();
        row.reset();
        screen.reset();
        return shown;
    };
    const Shown kept = show(true), read = show(false);
    EXPECT_GT(uitest::differingPixels(read.before, read.after), 0);
    EXPECT_EQ(read.after.pixelWidth(), 640);
    EXPECT_EQ(uitest::differingPixels(kept.after, read.after), 0);
    EXPECT_EQ(read.area.pixelWidth(), 800);
    EXPECT_EQ(uitest::differingPixels(kept.area, read.area), 0);
}

namespace {

// A phone at scale 2 without the status strip: the window's own views only.
backend::HeadlessOptions phoneAtScale2() {
    backend::HeadlessOptions o;
    o.statusBarHidden = true;
    o.scale = 2;
    return o;
}

}  // namespace

// A fill under a subview shows wherever that subview does not paint every
// pixel opaque: a redraw of a small part inside it gives the pixels a whole
// redraw gives.
TEST(CoveredFillTest, APartlyCoveringSubviewLeavesTheFillUnderItShowing) {
    struct Case {
        const char* name;
        Rect frame;  // the subview's, within the red parent
        double alpha;
        double radius;
    };
    const Case cases[] = {
        {"whole pixels", Rect(0, 0, 200, 100), 1, 0},
        {"half a pixel in", Rect(0.25, 0.25, 199.5, 99.5), 1, 0},
        {"translucent", Rect(0, 0, 200, 100), 0.5, 0},
        {"rounded", Rect(0, 0, 200, 100), 1, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        backend::HeadlessScreen screen(phoneAtScale2());
        auto root = std::make_shared<View>(Rect(0, 0, 320, 480));
        root->setBackgroundColor(Color::black());
        screen.window().addSubview(root);
        auto parent = std::make_shared<View>(Rect(20, 100, 200, 100));
        parent->setBackgroundColor(Color(1, 0, 0));
        root->addSubview(parent);
        auto cover = std::make_shared<View>(c.frame);
        cover->setBackgroundColor(Color(0, 0, 1));
        cover->setAlpha(c.alpha);
        cover->setCornerRadius(c.radius);
        parent->addSubview(cover);
        // A small view at the cover's top left corner, changed later.
        auto mark = std::make_shared<uitest::SolidView>(Rect(0, 0, 10, 10), Color(0, 0.5, 0));
        cover->addSubview(mark);
        screen.runTurn();
        mark->color = Color(0, 1, 0);
        mark->setNeedsDisplay();
        screen.runTurn();
        uitest::expectSameAsFullRedraw(screen);
        // The top left pixel the mark and the cover paint: where they do
        // not paint it whole and opaque, the parent's red shows under them
        // (never the black above the parent).
        if (c.alpha < 1 || c.frame.minY() > 0) {
            const gfx::Image shown = screen.snapshot();
            const uint32_t px = reinterpret_cast<const uint32_t*>(shown.data() + size_t(200) * size_t(shown.stride()))[50];
            EXPECT_GT((px >> 16) & 0xff, 0x20u) << std::hex << px;
        }
    }
}

// Fills that opaque subviews hide are left out where they hide whole pixels:
// the window shows what painting every fill whole, one over the other, shows,
// with subviews that reach past a container, cut by a clipping one, on half
// pixels, and under a dimming view, a half-faded panel, a fading container
// and a panel fading in.
TEST(CoveredFillTest, LeavingOutHiddenFillsShowsWhatEveryFillPaintedWholeShows) {
    enum class Over { Nothing, Dimming, FadedPanel, FadingContainer, PanelFadingIn };
    struct Case {
        const char* name;
        bool clips;  // the rows' container
        Over over;
    };
    const Case cases[] = {
        {"rows in a container", false, Over::Nothing},
        {"rows cut by their container", true, Over::Nothing},
        {"under a dimming view", false, Over::Dimming},
        {"under a half-faded panel", true, Over::FadedPanel},
        {"in a fading container", false, Over::FadingContainer},
        {"in a clipping fading container", true, Over::FadingContainer},
        {"under a panel fading in", false, Over::PanelFadingIn},
    };
    struct Fill {
        Rect rect;  // in the window
        Color color;
    };
    const Color grey = Color::grey(0.9), red(1, 0, 0), yellow(1, 1, 0), dim(0, 0, 0, 0.4);
    const Rect parentFrame(20.25, 30.5, 280, 300), containerFrame(10, 10.75, 250, 200);
    // The container's rows: whole pixels, half pixels, and one reaching past it.
    const Fill rows[] = {{Rect(0, 0, 250, 44), Color::white()},
                         {Rect(0, 44.25, 250, 44), Color(0.2, 0.4, 0.9)},
                         {Rect(-6.5, 150, 270, 80), Color(0.1, 0.7, 0.3)}};
    const Rect panelFrame(40, 60, 200, 120);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        backend::HeadlessScreen screen(phoneAtScale2());
        const Rect all = screen.window().bounds();
        auto root = std::make_shared<View>(all);
        root->setBackgroundColor(grey);
        screen.window().addSubview(root);
        auto parent = std::make_shared<View>(parentFrame);
        parent->setBackgroundColor(red);
        root->addSubview(parent);
        auto container = std::make_shared<View>(containerFrame);
        container->setClipsToBounds(c.clips);
        if (c.over == Over::FadingContainer) container->setAlpha(0.5);
        parent->addSubview(container);
        for (const Fill& f : rows) {
            auto row = std::make_shared<View>(f.rect);
            row->setBackgroundColor(f.color);
            container->addSubview(row);
        }
        std::shared_ptr<View> over;
        if (c.over == Over::Dimming) {
            over = std::make_shared<View>(all);
            over->setBackgroundColor(dim);
        } else if (c.over == Over::FadedPanel || c.over == Over::PanelFadingIn) {
            over = std::make_shared<View>(panelFrame);
            over->setBackgroundColor(yellow);
            over->setAlpha(c.over == Over::FadedPanel ? 0.5 : 0);
        }
        if (over) root->addSubview(over);
        screen.runTurn();
        if (c.over == Over::PanelFadingIn) {
            View::animate(1, 0, AnimationCurve::Linear, [&] { over->setAlpha(1); });
            screen.advance(0.4);
        }
        // The fills painted whole, in the order the views are drawn.
        gfx::Context ctx = gfx::Context::bitmap(all.size, 2, true);
        auto fill = [&ctx](const Rect& r, Color color) {
            ctx.setFillColor(color);
            ctx.beginPath();
            ctx.addRect(r);
            ctx.fillPath();
        };
        fill(all, grey);
        fill(parentFrame, red);
        const Point at(parentFrame.minX() + containerFrame.minX(), parentFrame.minY() + containerFrame.minY());
        {
            gfx::ContextSaver saver(ctx);
            const double alpha = container->alpha();
            if (alpha < 1) ctx.beginTransparencyLayer(alpha);
            if (c.clips) {
                ctx.beginPath();
                ctx.addRect(Rect(at, containerFrame.size));
                ctx.clip();
            }
            for (const Fill& f : rows) fill(f.rect.offsetBy(at.x, at.y), f.color);
            if (alpha < 1) ctx.endTransparencyLayer();
        }
        if (over) {
            gfx::ContextSaver saver(ctx);
            const double alpha = over->presentationAlpha();
            if (c.over == Over::PanelFadingIn) {
                EXPECT_NEAR(alpha, 0.4, 1e-9);
            }
            if (alpha < 1) ctx.beginTransparencyLayer(alpha);
            fill(over->frame(), *over->backgroundColor());
            if (alpha < 1) ctx.endTransparencyLayer();
        }
        const gfx::Image expected = ctx.makeImage();
        // A whole redraw, and the frame the fade's step drew.
        const gfx::Image shown = screen.snapshot();
        screen.window().setNeedsComposite();
        EXPECT_EQ(uitest::differingPixels(screen.window().picture(), expected), 0);
        EXPECT_EQ(uitest::differingPixels(shown, expected), 0);
    }
}
