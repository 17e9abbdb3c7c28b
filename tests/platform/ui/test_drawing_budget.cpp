// Views' drawings under the drawing budget: what a window shows keeps its
// picture whatever the budget; drawings of views out of a window go, least
// recently shown first; a view whose drawing went draws again when it is
// shown, and looks as it did; a view that dies takes its drawing out.
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <string>

#include "UiTestUtil.h"
#include "core/Notifications.h"
#include "graphics/DrawingMemory.h"
#include "ui/Label.h"
#include "ui/SharedDrawings.h"
#include "ui/PictureBudget.h"
#include "ui/TableView.h"

namespace {

using uitest::SolidView;

constexpr double kSide = 40;

// Four quarters of their own colours; a change of one redraws that quarter.
class QuarterView : public ui::View {
public:
    explicit QuarterView(const ui::Rect& frame) : View(frame) {}
    void setQuarter(int i, ui::Color c) {
        colors[size_t(i)] = c;
        setNeedsDisplayInRect(quarter(i));
    }
    ui::Rect quarter(int i) const {
        const double w = bounds().width() / 2, h = bounds().height() / 2;
        return ui::Rect((i % 2) * w, (i / 2) * h, w, h);
    }
    void drawRect(gfx::Context& ctx, const ui::Rect&) override {
        for (int i = 0; i < 4; ++i) {
            ctx.setFillColor(colors[size_t(i)]);
            ctx.fillRect(quarter(i));
        }
    }
    std::array<ui::Color, 4> colors{ui::Color(0.8, 0.2, 0.2), ui::Color(0.2, 0.8, 0.2), ui::Color(0.2, 0.2, 0.8),
                                    ui::Color(0.5, 0.5, 0.5)};
};

// Whether two pictures have the same size and the same pixels.
::testing::AssertionResult samePixels(const gfx::Image& a, const gfx::Image& b) {
    if (a.pixelWidth() != b.pixelWidth() || a.pixelHeight() != b.pixelHeight())
        return ::testing::AssertionFailure() << "sizes differ";
    for (int y = 0; y < a.pixelHeight(); ++y) {
        const auto* ra = reinterpret_cast<const uint32_t*>(a.data() + size_t(y) * size_t(a.stride()));
        const auto* rb = reinterpret_cast<const uint32_t*>(b.data() + size_t(y) * size_t(b.stride()));
        for (int x = 0; x < a.pixelWidth(); ++x) {
            if (ra[x] != rb[x]) return ::testing::AssertionFailure() << "pixel " << x << "," << y << " differs";
        }
    }
    return ::testing::AssertionSuccess();
}

class DrawingBudgetTest : public uitest::ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        oldLimit_ = ui::drawingBudget().limit();
        // Drawings labels of earlier tests share stay out of the base.
        ui::SharedDrawings::shared().clear();
        base_ = ui::drawingBudget().used();
        // One square's drawing at the window's scale.
        auto probe = std::make_shared<SolidView>(ui::Rect(0, 0, kSide, kSide));
        root->addSubview(probe);
        window().picture();
        square_ = ui::drawingBudget().used() - base_;
        probe->removeFromSuperview();
        probe.reset();
    }
    void TearDown() override {
        views.clear();
        ui::drawingBudget().setLimit(oldLimit_);
        ScreenTest::TearDown();
    }
    // Room for `squares` drawings beside what the process keeps already.
    void allowSquares(int squares) { ui::drawingBudget().setLimit(base_ + squares * square_); }
    int64_t used() const { return ui::drawingBudget().used() - base_; }

    // A square of its own colour in the window, drawn.
    void show(const std::string& name) {
        const double x = double(views.size()) * kSide;
        auto v = std::make_shared<SolidView>(ui::Rect(x, 0, kSide, kSide),
                                             ui::Color(0.1 * double(views.size()), 0.5, 1));
        views[name] = v;
        root->addSubview(v);
        window().picture();
    }
    // The names of the views that drew more than once, in name order, after
    // all of them came back into the window and were composited.
    std::string redrawnAfterReturning() {
        for (auto& [name, v] : views)
            if (!v->window()) root->addSubview(v);
        window().picture();
        std::string out;
        for (auto& [name, v] : views)
            if (v->draws > 1) out += name;
        return out;
    }

    std::map<std::string, std::shared_ptr<SolidView>> views;
    int64_t oldLimit_ = 0;
    int64_t base_ = 0;
    int64_t square_ = 0;
};

}  // namespace

TEST_F(DrawingBudgetTest, ShownDrawingsStayAndOffScreenOnesGoLeastRecentlyShownFirst) {
    ASSERT_GT(square_, 0);
    allowSquares(3);
    for (const char* name : {"a", "b", "c", "d"}) show(name);
    // Everything is on screen: the budget is passed and nothing goes.
    EXPECT_EQ(used(), 4 * square_);
    // Off screen now, but a view is not let go by its own leaving.
    views["a"]->removeFromSuperview();
    EXPECT_EQ(used(), 4 * square_);
    views["b"]->removeFromSuperview();  // still over the budget: a goes
    EXPECT_EQ(used(), 3 * square_);

    // A new drawing in the window makes room from what is off screen (b),
    // never from what shows (c, d) in the middle of the frame.
    show("e");
    EXPECT_EQ(used(), 3 * square_);
    views["c"]->removeFromSuperview();
    views["d"]->removeFromSuperview();
    show("f");  // c left the window before d: c goes
    EXPECT_EQ(used(), 3 * square_);
    EXPECT_EQ(redrawnAfterReturning(), "abc");
    // What shows covers the budget's limit and more: every drawing stays.
    EXPECT_EQ(used(), 6 * square_);
}

TEST_F(DrawingBudgetTest, AViewDrawnAgainLooksAsBefore) {
    // Drawings of several kinds: a text, a square, a partly redrawn square,
    // in a box with a background and a border.
    auto box = std::make_shared<ui::View>(ui::Rect(10, 10, 300, 120));
    box->setBackgroundColor(ui::Color(0.9, 0.95, 1));
    box->setBorderWidth(2);
    auto label = std::make_shared<ui::Label>(ui::Rect(8, 8, 284, 40));
    label->setText("Eviction keeps the same pixels: Ünïcødé, عربى, 漢字");
    label->setNumberOfLines(2);
    auto square = std::make_shared<SolidView>(ui::Rect(8, 60, 50, 50), ui::Color(0, 0.6, 0.2));
    auto partial = std::make_shared<QuarterView>(ui::Rect(70, 60, 50, 50));
    for (const auto& v : std::initializer_list<ui::ViewPtr>{label, square, partial}) box->addSubview(v);
    root->addSubview(box);
    window().picture();
    partial->setQuarter(1, ui::Color(0.9, 0.9, 0.1));
    const gfx::Image before = window().picture();
    const uint64_t labelDraws = label->drawCount();
    const int64_t kept = used();
    ASSERT_GT(kept, 0);

    // Off screen, then memory runs short: every drawing goes.
    box->removeFromSuperview();
    core::NotificationCenter::shared().post(ui::kApplicationDidReceiveMemoryWarningNotification);
    EXPECT_EQ(used(), 0);

    root->addSubview(box);
    const gfx::Image after = window().picture();
    EXPECT_EQ(label->drawCount(), labelDraws + 1);
    EXPECT_EQ(square->draws, 2);
    EXPECT_TRUE(samePixels(before, after));
    EXPECT_EQ(used(), kept);
}

// A drawing of a small black mark in its top left corner, nothing else.
class MarkView : public ui::View {
public:
    explicit MarkView(const ui::Rect& frame) : View(frame) {}
    void drawRect(gfx::Context& ctx, const ui::Rect&) override {
        ctx.setFillColor(ui::Color::black());
        ctx.fillRect(ui::Rect(0, 0, 4, 4));
    }
};

// The pixel of a picture at a point.
uint32_t pixelAt(const gfx::Image& img, double x, double y) {
    const int px = int(x * img.scale()), py = int(y * img.scale());
    return reinterpret_cast<const uint32_t*>(img.data() + size_t(py) * size_t(img.stride()))[px];
}

TEST_F(DrawingBudgetTest, AViewDrawnInMemoryAnotherLetGoShowsOnlyItsOwnInk) {
    gfx::releaseReusedPixels();
    const ui::Rect place(20, 100, 120, 80);
    auto red = std::make_shared<SolidView>(place, ui::Color(1, 0, 0));
    root->addSubview(red);
    EXPECT_TRUE(uitest::near(pixelAt(window().picture(), 80, 140), 0xff0000));
    red->removeFromSuperview();
    red.reset();
    // Its drawing's memory waits for the next drawing of about its size
    // (cleared by then, beside one made for a drawing of its size).
    ASSERT_TRUE(gfx::waitForReusedPixelsWork(30));
    const int64_t held = gfx::reusedPixelsHeld();
    ASSERT_GT(held, 0);

    auto mark = std::make_shared<MarkView>(place);
    root->addSubview(mark);
    const gfx::Image shown = window().picture();
    EXPECT_LT(gfx::reusedPixelsHeld(), held);  // drawn in that memory
    EXPECT_TRUE(uitest::near(pixelAt(shown, 21, 101), 0x000000));
    for (const ui::Point p : {ui::Point(80, 140), ui::Point(26, 101), ui::Point(139, 179)}) {
        EXPECT_TRUE(uitest::near(pixelAt(shown, p.x, p.y), 0xffffff)) << p.x << "," << p.y;
    }
}

TEST_F(DrawingBudgetTest, ADrawingOfANewSizeLeavesMemoryMadeForTheNextAndAMemoryWarningFreesIt) {
    gfx::releaseReusedPixels();
    ASSERT_TRUE(gfx::waitForReusedPixelsWork(30));
    ASSERT_EQ(gfx::reusedPixelsHeld(), 0);
    // A size no drawing asked for before: the store has nothing for it.
    const ui::Rect place(30, 120, 131, 77);
    auto first = std::make_shared<SolidView>(place, ui::Color(0, 0, 1));
    root->addSubview(first);
    EXPECT_TRUE(uitest::near(pixelAt(window().picture(), 90, 150), 0x0000ff));
    // Memory of that size waits for the next such drawing.
    ASSERT_TRUE(gfx::waitForReusedPixelsWork(30));
    const int64_t ahead = gfx::reusedPixelsHeld();
    ASSERT_GT(ahead, 0);

    // The next one draws there and shows its own ink alone; the store makes
    // another for the one after.
    auto mark = std::make_shared<MarkView>(ui::Rect(place.x(), place.y() + 200, place.width(), place.height()));
    root->addSubview(mark);
    const gfx::Image shown = window().picture();
    EXPECT_TRUE(uitest::near(pixelAt(shown, 31, 321), 0x000000));
    for (const ui::Point p : {ui::Point(90, 350), ui::Point(36, 321), ui::Point(160, 396)}) {
        EXPECT_TRUE(uitest::near(pixelAt(shown, p.x, p.y), 0xffffff)) << p.x << "," << p.y;
    }
    EXPECT_TRUE(uitest::near(pixelAt(shown, 90, 150), 0x0000ff));
    ASSERT_TRUE(gfx::waitForReusedPixelsWork(30));
    EXPECT_EQ(gfx::reusedPixelsHeld(), ahead);

    // Memory runs short: what the store holds goes, and nothing is made
    // after it.
    core::NotificationCenter::shared().post(ui::kApplicationDidReceiveMemoryWarningNotification);
    EXPECT_EQ(gfx::reusedPixelsHeld(), 0);
    ASSERT_TRUE(gfx::waitForReusedPixelsWork(30));
    EXPECT_EQ(gfx::reusedPixelsHeld(), 0);
    EXPECT_TRUE(uitest::near(pixelAt(window().picture(), 31, 321), 0x000000));
}

TEST_F(DrawingBudgetTest, DrawingsLeaveTheBudgetWithTheirView) {
    show("a");
    show("b");
    ASSERT_EQ(used(), 2 * square_);
    // Out of the window it is still kept; once released it is gone.
    views["a"]->removeFromSuperview();
    EXPECT_EQ(used(), 2 * square_);
    views.erase("a");
    EXPECT_EQ(used(), square_);
    // A view that stops keeping its drawing takes it out too.
    views["b"]->setCachesDrawing(false);
    EXPECT_EQ(used(), 0);
    views["b"]->removeFromSuperview();
    views.clear();
    EXPECT_EQ(used(), 0);
}

TEST_F(DrawingBudgetTest, ADrawingHeldByManyLabelsIsChargedOnce) {
    auto label = [&](double y) {
        auto l = std::make_shared<ui::Label>(ui::Rect(10, y, 200, 24));
        l->setText("Shared: 12 replies");
        return l;
    };
    // One label's drawing, kept by nobody else.
    ui::SharedDrawings::shared().setEnabled(false);
    auto alone = label(300);
    root->addSubview(alone);
    window().picture();
    const int64_t one = used();
    ASSERT_GT(one, 0);
    alone->removeFromSuperview();
    alone.reset();
    ASSERT_EQ(used(), 0);
    ui::SharedDrawings::shared().setEnabled(true);

    // The first label's drawing goes into the store, the second takes it:
    // one picture, one charge, wherever it is held.
    auto a = label(10), b = label(60);
    root->addSubview(a);
    window().picture();
    EXPECT_EQ(used(), one);
    root->addSubview(b);
    window().picture();
    ASSERT_EQ(b->textLayoutCount(), 0u);
    EXPECT_EQ(used(), one);

    // While one holder shows it, a budget with no room lets none of it go.
    b->removeFromSuperview();
    allowSquares(0);
    EXPECT_EQ(used(), one);
    root->addSubview(b);
    window().picture();
    EXPECT_EQ(b->drawCount(), 1u);

    // Out of the window, a new drawing makes room: every holder lets it
    // go, and each draws again when shown.
    a->removeFromSuperview();
    b->removeFromSuperview();
    show("x");
    EXPECT_EQ(used(), square_);
    EXPECT_EQ(ui::SharedDrawings::shared().count(), 0u);
    ui::drawingBudget().setLimit(oldLimit_);
    root->addSubview(a);
    root->addSubview(b);
    window().picture();
    EXPECT_EQ(a->drawCount() + b->drawCount(), 4u);
    EXPECT_EQ(used(), one + square_);

    // The charge leaves with the last holder, the store included.
    a->removeFromSuperview();
    b->removeFromSuperview();
    a.reset();
    b.reset();
    EXPECT_EQ(used(), one + square_);
    ui::SharedDrawings::shared().clear();
    EXPECT_EQ(used(), square_);
}

namespace {

// A list that keeps a finished cell per row, as the topic list does: rows
// scrolled away leave the window but their cells live on.
class KeptRows : public ui::TableViewDataSource, public ui::TableViewDelegate {
public:
    std::vector<std::shared_ptr<ui::TableViewCell>> cells;
    int tableViewNumberOfRowsInSection(ui::TableView&, int) override { return int(cells.size()); }
    std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView&,
                                                                      const ui::IndexPath& p) override {
        return cells[size_t(p.row)];
    }
};

}  // namespace

TEST_F(DrawingBudgetTest, PagingThroughAListStaysWithinTheBudget) {
    auto rows = std::make_shared<KeptRows>();
    for (int i = 0; i < 300; ++i) {
        auto cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Subtitle, "");
        cell->textLabel().setText("Topic " + std::to_string(i) + " of a long list");
        cell->detailTextLabel()->setText("Its preview, row " + std::to_string(i));
        rows->cells.push_back(cell);
    }
    auto table = std::make_shared<ui::TableView>(ui::Rect(0, 0, 320, 480));
    table->setDataSource(rows);
    table->setDelegate(rows);
    root->addSubview(table);
    const gfx::Image top = window().picture();
    const int64_t screenful = used();
    ASSERT_GT(screenful, 0);
    // Room for three screens of rows.
    const int64_t limit = 3 * screenful;
    ui::drawingBudget().setLimit(base_ + limit);

    // A page at a time to the end: every row is drawn once on the way.
    int64_t most = 0;
    for (double y = 0; y < table->maximumContentOffset().y; y += 480) {
        table->setContentOffset(ui::Point(0, std::min(y + 480, table->maximumContentOffset().y)));
        window().picture();
        most = std::max(most, used());
    }
    EXPECT_LE(most, limit);
    for (const auto& cell : rows->cells) EXPECT_GE(cell->textLabel().drawCount(), 1u);

    // What shows kept its drawings: a composite of it draws nothing again.
    std::map<const ui::View*, uint64_t> draws;
    for (const auto& cell : table->visibleCells()) draws[&cell->textLabel()] = cell->textLabel().drawCount();
    window().setNeedsComposite();
    window().picture();
    for (const auto& cell : table->visibleCells()) EXPECT_EQ(cell->textLabel().drawCount(), draws[&cell->textLabel()]);

    // Back at the top the first rows look as they did: their labels' drawings
    // stayed, kept as the list's top, and none is drawn again.
    table->setContentOffset(ui::Point(0, 0));
    EXPECT_TRUE(samePixels(window().picture(), top));
    EXPECT_EQ(rows->cells[0]->textLabel().drawCount(), 1u);
    EXPECT_LE(used(), limit);
}

TEST_F(DrawingBudgetTest, ALabelLetsItsTextLayoutGoWithItsDrawing) {
    struct Case {
        const char* text;
        int lines;
        gfx::TextAlign align;
        gfx::LineBreak lineBreak;
        bool shrinks;
    };
    const Case cases[] = {
        {"One line on the left", 1, gfx::TextAlign::Left, gfx::LineBreak::TruncateTail, false},
        {"Centred, Ünïcødé", 1, gfx::TextAlign::Center, gfx::LineBreak::TruncateTail, false},
        {"A long line shrunk to fit its narrow box before it is cut", 1, gfx::TextAlign::Left,
         gfx::LineBreak::TruncateTail, true},
        {"Two wrapped lines of mixed scripts: عربى, 漢字, and a tail that does not fit in them", 2,
         gfx::TextAlign::Right, gfx::LineBreak::WordWrap, false},
        {"As many lines as the box holds, cut in the middle when they do not all fit in it", 0,
         gfx::TextAlign::Natural, gfx::LineBreak::TruncateMiddle, false},
    };
    enum class Way { MemoryWarning, BudgetFull };
    for (Way way : {Way::MemoryWarning, Way::BudgetFull}) {
        SCOPED_TRACE(way == Way::MemoryWarning ? "memory warning" : "budget full");
        // Labels drawn afresh: none takes a drawing the last round's labels left.
        ui::SharedDrawings::shared().clear();
        auto box = std::make_shared<ui::View>(ui::Rect(10, 60, 300, 300));
        box->setBackgroundColor(ui::Color(1, 0.97, 0.9));
        std::vector<std::shared_ptr<ui::Label>> labels;
        double y = 4;
        for (const Case& c : cases) {
            const double h = c.lines == 1 ? 24 : 60;
            auto label = std::make_shared<ui::Label>(ui::Rect(6, y, 200, h));
            label->setText(c.text);
            label->setNumberOfLines(c.lines);
            label->setTextAlignment(c.align);
            label->setLineBreakMode(c.lineBreak);
            label->setAdjustsFontSizeToFitWidth(c.shrinks);
            box->addSubview(label);
            labels.push_back(label);
            y += h + 4;
        }
        // A label that stays shown keeps its layout whatever happens to the others.
        auto shown = std::make_shared<ui::Label>(ui::Rect(10, 380, 200, 24));
        shown->setText("Always on screen");
        root->addSubview(box);
        root->addSubview(shown);
        const gfx::Image before = window().picture();
        std::vector<uint64_t> layouts;
        for (const auto& label : labels) {
            ASSERT_TRUE(label->keepsTextLayout()) << label->text();
            layouts.push_back(label->textLayoutCount());
        }
        const uint64_t shownLayouts = shown->textLayoutCount();

        box->removeFromSuperview();
        if (way == Way::MemoryWarning) {
            core::NotificationCenter::shared().post(ui::kApplicationDidReceiveMemoryWarningNotification);
        } else {
            allowSquares(0);
            show("x");  // its drawing makes room: everything out of the window goes
            views["x"]->removeFromSuperview();
        }
        for (const auto& label : labels) EXPECT_FALSE(label->keepsTextLayout()) << label->text();
        EXPECT_TRUE(shown->keepsTextLayout());

        // Shown again: laid out once more and drawn exactly as before.
        root->addSubview(box);
        EXPECT_TRUE(samePixels(before, window().picture()));
        for (size_t i = 0; i < labels.size(); ++i) {
            EXPECT_TRUE(labels[i]->keepsTextLayout()) << labels[i]->text();
            EXPECT_EQ(labels[i]->textLayoutCount(), layouts[i] + 1) << labels[i]->text();
        }
        EXPECT_EQ(shown->textLayoutCount(), shownLayouts);

        box->removeFromSuperview();
        shown->removeFromSuperview();
        views.clear();
        ui::drawingBudget().setLimit(oldLimit_);
    }
}
