/*
 * Tests that labels and views size and paint themselves through their style chain, and that the
 * flow and grid layouts place subviews at exact frames. The screen tests use a headless screen: a
 * view added to the root is laid out and drawn when a turn runs, so draw counts and frames are
 * read after runTurn(). The plain layout tests need no screen; they call a layout through
 * kxlayoutRun, then compare the frames it set and the size it returned. Two helpers feed these
 * checks, one noting the font at each draw, the other answering with a fixed height.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include "StyleTestSupport.h"
#include "backend/Headless.h"
#include "toolkit/style/KXDefaultStyleSheet.h"
#include "toolkit/style/KXLabel.h"
#include "toolkit/style/KXLayout.h"
#include "toolkit/style/KXStyleFills.h"
#include "toolkit/style/KXStyleText.h"
#include "toolkit/style/KXView.h"
#include "ui/Window.h"

using gfx::Point;
using gfx::Rect;
using gfx::Size;

namespace {

// A link that records the font each drawing context carried.
class FontProbe : public KXStyle {
public:
    using KXStyle::KXStyle;
    // Gains one entry per draw, so its size also counts the draws. Mutable because draw() is
    // const.
    mutable std::vector<std::optional<gfx::Font>> fonts;
    void draw(KXStyleContext& c) const override {
        fonts.push_back(c.font());
        // Hands the drawing on, so the probe can sit in a chain without cutting it short.
        drawNext(c);
    }
};

// A view whose fitted height is fixed, whatever the width proposed.
class FixedHeightView : public ui::View {
public:
    FixedHeightView(Rect frame, double fitHeight) : View(frame), fit(fitHeight) {}
    // The proposed width comes back unchanged, so a frame built from this answer shows which width
    // the layout offered.
    Size sizeThatFits(Size size) const override {
        asked.push_back(size);
        return Size(size.width, fit);
    }
    double fit;
    // Proposals in the order received, so back() is the latest one.
    mutable std::vector<Size> asked;
};

// Gives each test its own screen with a 320 by 480 root view in the window. The global style sheet
// is cleared before and after, so a sheet in use during one test does not carry over to the next.
class KXLabelTest : public ::testing::Test {
protected:
    void SetUp() override {
        styletest::useTestFont();
        KXStyleSheet::setGlobalStyleSheet(nullptr);
        backend::HeadlessOptions o;
        o.statusBarHidden = true;
        screen = std::make_unique<backend::HeadlessScreen>(o);
        root = std::make_shared<ui::View>(Rect(0, 0, 320, 480));
        screen->window().addSubview(root);
        // One turn with only the root in the window, before a test adds its view and starts
        // counting draws.
        screen->runTurn();
    }
    void TearDown() override {
        root.reset();
        screen.reset();
        KXStyleSheet::setGlobalStyleSheet(nullptr);
    }
    std::unique_ptr<backend::HeadlessScreen> screen;
    std::shared_ptr<ui::View> root;
};

TEST_F(KXLabelTest, WithoutStyleDrawsNothingAndIsStillSpoken) {
    auto label = KXLabel::labelWithText("Hello");
    EXPECT_EQ(label->frame(), Rect());
    label->setFrame(Rect(0, 0, 60, 20));
    // With no background colour, any pixel that is not clear would have to come from the label's
    // own drawing.
    label->setBackgroundColor(std::nullopt);
    EXPECT_EQ(label->sizeThatFits(Size(200, 100)), Size());
    const gfx::Image picture = label->snapshot();
    // Samples every third pixel in both directions; the shift by 24 leaves the alpha byte of the
    // ARGB value, which is 0 where nothing was painted.
    for (int y = 0; y < 20; y += 3) {
        for (int x = 0; x < 60; x += 3) ASSERT_EQ(picture.pixelARGB(x, y) >> 24, 0u) << x << "," << y;
    }
    EXPECT_TRUE(label->isAccessibilityElement());
    EXPECT_EQ(label->accessibilityLabel(), "Hello");
    EXPECT_TRUE(label->accessibilityTraits() & ui::TraitStaticText);
}

TEST_F(KXLabelTest, FitsTheTextThroughItsStyle) {
    // Padding around a text link: the label asks for the text's size plus the padding.
    const gfx::Font font = gfx::Font::system(13);
    auto text = KXTextStyle::styleWithFont(font, nullptr);
    auto label = KXLabel::labelWithText("12");
    // The insets are top 1, left 7, bottom 2 and right 5, so the width grows by 7 + 5 = 12 and the
    // height by 1 + 2 = 3.
    label->setStyle(KXBoxStyle::styleWithPadding(gfx::EdgeInsets(1, 7, 2, 5), text));
    const Size textSize = text->sizeOfText("12", font, Size());
    const Size fitted = label->sizeThatFits(Size(300, 300));
    EXPECT_DOUBLE_EQ(fitted.width, textSize.width + 12);
    EXPECT_DOUBLE_EQ(fitted.height, textSize.height + 3);

    label->setText("99+");
    EXPECT_GT(label->sizeThatFits(Size()).width, fitted.width);
    label->setText("");
    // Empty text adds no width, which leaves just the 12 of side padding.
    EXPECT_DOUBLE_EQ(label->sizeThatFits(Size()).width, 12);
}

TEST_F(KXLabelTest, FontFieldIsEmptyUntilReadThenTheSheetsFont) {
    auto probe = std::make_shared<FontProbe>();
    auto label = std::make_shared<KXLabel>(Rect(0, 0, 40, 20));
    label->setStyle(probe);
    root->addSubview(label);
    screen->runTurn();
    ASSERT_EQ(probe->fonts.size(), 1u);
    EXPECT_FALSE(probe->fonts[0].has_value());  // never set or read: no font

    // SetUp set the global sheet to null, yet asking for it here must yield a default sheet.
    auto sheet = std::dynamic_pointer_cast<KXDefaultStyleSheet>(KXStyleSheet::globalStyleSheet());
    ASSERT_TRUE(sheet);
    EXPECT_FALSE(label->hasFont());
    // Reading the font has a side effect: the label stores the sheet's font. The hasFont() check
    // above therefore has to come before this line.
    EXPECT_EQ(label->font(), sheet->font());
    EXPECT_TRUE(label->hasFont());  // kept
    // The probe records only while drawing, so a redraw is requested to see the stored font reach
    // the context.
    label->setNeedsDisplay();
    screen->runTurn();
    ASSERT_EQ(probe->fonts.size(), 2u);
    EXPECT_EQ(probe->fonts[1], sheet->font());
}

TEST_F(KXLabelTest, SameTextOrFontDoesNotRedraw) {
    auto label = std::make_shared<KXLabel>(Rect(0, 0, 40, 20));
    label->setStyle(KXTextStyle::styleWithFont(gfx::Font::system(12), nullptr));
    label->setText("a");
    label->setFont(gfx::Font::system(12));
    root->addSubview(label);
    screen->runTurn();
    // Baseline after the first draw. Setters only lead to drawing when a turn runs, so each later
    // count is read after runTurn().
    const uint64_t draws = label->drawCount();
    label->setText("a");
    // This is a newly built font equal to the one already set, so the label has to compare fonts
    // by value to skip the redraw.
    label->setFont(gfx::Font::system(12));
    screen->runTurn();
    EXPECT_EQ(label->drawCount(), draws);
    label->setText("b");
    screen->runTurn();
    EXPECT_EQ(label->drawCount(), draws + 1);
    label->setFont(gfx::Font::system(14));
    screen->runTurn();
    EXPECT_EQ(label->drawCount(), draws + 2);
}

TEST_F(KXLabelTest, DrawsItsTextWithTheStyleChain) {
    auto label = KXLabel::labelWithText("8");
    label->setFrame(Rect(0, 0, 30, 30));
    label->setStyle(KXSolidFillStyle::styleWithColor(gfx::Color(0, 0, 1),
                                                     KXTextStyle::styleWithFont(gfx::Font::boldSystem(24),
                                                                                gfx::Color(1, 1, 1), nullptr)));
    const gfx::Image picture = label->snapshot();
    int white = 0, blue = 0;
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 30; ++x) {
            // Drops the alpha byte and counts exact colours, so the blended pixels along the
            // glyph's edge fall into neither count. The picture has 900 pixels in all.
            const uint32_t p = picture.pixelARGB(x, y) & 0xffffff;
            white += p == 0xffffff;
            blue += p == 0x0000ff;
        }
    }
    EXPECT_GT(white, 20);  // the glyph
    EXPECT_GT(blue, 400);  // the fill around it
}

TEST_F(KXLabelTest, ViewRunsItsLayoutAndSizesByItsStyle) {
    auto view = std::make_shared<KXView>(Rect(0, 0, 100, 100));
    EXPECT_EQ(view->contentMode(), ui::ContentMode::Redraw);
    EXPECT_EQ(view->sizeThatFits(Size(50, 50)), Size());
    auto a = std::make_shared<ui::View>(Rect(0, 0, 40, 20));
    auto b = std::make_shared<ui::View>(Rect(0, 0, 40, 20));
    view->addSubview(a);
    view->addSubview(b);
    auto flow = std::make_shared<KXFlowLayout>();
    flow->setSpacing(5);
    view->setLayout(flow);
    EXPECT_FALSE(a->frame().x() != 0);  // setting the layout alone moves nothing
    root->addSubview(view);
    screen->runTurn();
    // The second view starts after the first one's width and the spacing: 0 + 40 + 5 = 45.
    EXPECT_EQ(b->frame(), Rect(45, 0, 40, 20));

    auto probe = styletest::Probe::make();
    probe->adds = Size(7, 9);
    view->setStyle(probe);
    // With a style set, the size comes from the style alone; the two subviews and the layout do
    // not add to it.
    EXPECT_EQ(view->sizeThatFits(Size(1, 1)), Size(7, 9));
    screen->runTurn();
    const uint64_t draws = view->drawCount();
    view->setStyle(probe);  // the same style: no redraw
    screen->runTurn();
    EXPECT_EQ(view->drawCount(), draws);
}

// Runs the layout over the views, in order.
Size kxlayoutRun(KXLayout& layout, const std::vector<ui::ViewPtr>& views, ui::View& container) {
    // The layout takes plain pointers; the caller's list keeps the views alive during the call.
    std::vector<ui::View*> raw;
    for (const auto& v : views) raw.push_back(v.get());
    return layout.layoutSubviews(raw, container);
}

// One flow layout run: the container's width, the layout's settings, the subviews' sizes in order,
// and the expected origins and returned size. Origins and sizes are matched by index.
struct FlowCase {
    const char* name;
    double width, padding, spacing;
    std::vector<Size> sizes;
    std::vector<Point> origins;
    Size answer;
};

TEST(KXFlowLayoutTest, PlacesSubviewsInRows) {
    // In the "padding" case the third view would start at 5 + 32 + 32 = 69, too far right, so it
    // wraps. The row step already counts its height of 12: 5 + 12 + 2 = 19. The answer's width is
    // the furthest x reached, trailing spacing included, plus one padding: 69 + 5 = 74. Its height
    // is 19 + 12 + 5 = 36.
    const std::vector<FlowCase> cases = {
        {"three in two rows", 100, 0, 10, {{40, 20}, {40, 20}, {40, 20}}, {{0, 0}, {50, 0}, {0, 30}}, {100, 50}},
        {"no subviews", 100, 6, 10, {}, {}, {6, 12}},
        {"padding", 100, 5, 2, {{30, 10}, {30, 10}, {30, 12}}, {{5, 5}, {37, 5}, {5, 19}}, {74, 36}},
        // A subview wider than W - 3P starts a new row even when it comes first.
        {"too wide first", 100, 0, 4, {{120, 10}, {20, 10}}, {{0, 14}, {0, 28}}, {124, 38}},
    };
    for (const FlowCase& c : cases) {
        SCOPED_TRACE(c.name);
        ui::View container(Rect(0, 0, c.width, 200));
        std::vector<ui::ViewPtr> views;
        // Starting at (99, 99), which is no expected origin, shows that the layout really moved
        // the view.
        for (Size s : c.sizes) views.push_back(std::make_shared<ui::View>(Rect(99, 99, s.width, s.height)));
        KXFlowLayout layout;
        layout.setPadding(c.padding);
        layout.setSpacing(c.spacing);
        EXPECT_EQ(kxlayoutRun(layout, views, container), c.answer);
        for (size_t i = 0; i < views.size(); ++i) {
            EXPECT_EQ(views[i]->frame().origin, c.origins[i]) << i;
            EXPECT_EQ(views[i]->frame().size, c.sizes[i]) << i;  // sizes are kept
        }
    }
}

TEST(KXGridLayoutTest, TwoColumnsWithPaddingAndSpacing) {
    ui::View container(Rect(0, 0, 100, 300));
    // Both lists hold the same objects: this one keeps the concrete type to reach the recorded
    // proposals, the other has the type kxlayoutRun takes.
    std::vector<std::shared_ptr<FixedHeightView>> views;
    std::vector<ui::ViewPtr> list;
    for (int i = 0; i < 4; ++i) {
        views.push_back(std::make_shared<FixedHeightView>(Rect(0, 0, 5, 5), 30));
        list.push_back(views.back());
    }
    KXGridLayout grid;
    grid.setColumnCount(2);
    grid.setPadding(10);
    grid.setSpacing(5);
    // Width is 55 + 40 + 5 + 10 = 110, with the trailing spacing counted, so it exceeds the
    // container's 100. Height is 50 + 30 + 10 = 90.
    EXPECT_EQ(kxlayoutRun(grid, list, container), Size(110, 90));
    // Cells are (100 - 2 * 10) / 2 = 40 wide, as spacing is not taken off first. The second column
    // starts at 10 + 40 + 5 = 55. Spacing also precedes the first row, at 10 + 5 = 15, and the
    // next is at 15 + 30 + 5 = 50.
    const std::vector<Rect> expected = {{10, 15, 40, 30}, {55, 15, 40, 30}, {10, 50, 40, 30}, {55, 50, 40, 30}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(views[i]->frame(), expected[i]) << i;
        ASSERT_FALSE(views[i]->asked.empty());
        EXPECT_EQ(views[i]->asked.back(), Size(40, 0)) << i;  // asked for the cell width
    }
}

TEST(KXGridLayoutTest, OneColumnStacksAndRowsStepByTheLastFittedHeight) {
    ui::View container(Rect(0, 0, 51, 300));
    std::vector<ui::ViewPtr> list = {std::make_shared<FixedHeightView>(Rect(), 20),
                                     std::make_shared<FixedHeightView>(Rect(), 35),
                                     std::make_shared<FixedHeightView>(Rect(), 10)};
    KXGridLayout grid;
    grid.setPadding(3);
    grid.setSpacing(4);
    // Cell width ceil(51 - 6) = 45; rows start at 3 + 4, then 7 + 20 + 4, then 31 + 35 + 4.
    const Size answer = kxlayoutRun(grid, list, container);
    EXPECT_EQ(list[0]->frame(), Rect(3, 7, 45, 20));
    EXPECT_EQ(list[1]->frame(), Rect(3, 31, 45, 35));
    EXPECT_EQ(list[2]->frame(), Rect(3, 70, 45, 10));
    // Width 3 + 45 + 4 + 3 = 55 and height 70 + 10 + 3 = 83.
    EXPECT_EQ(answer, Size(55, 83));

    KXGridLayout empty;
    empty.setPadding(3);
    // Without subviews the width holds one padding and the height two.
    EXPECT_EQ(kxlayoutRun(empty, {}, container), Size(3, 6));
}

TEST(KXGridLayoutTest, CellWidthRoundsUpAndFramesAreRounded) {
    ui::View container(Rect(0, 0, 100, 300));
    std::vector<ui::ViewPtr> list = {std::make_shared<FixedHeightView>(Rect(), 10.4),
                                     std::make_shared<FixedHeightView>(Rect(), 10.6),
                                     std::make_shared<FixedHeightView>(Rect(), 10)};
    KXGridLayout grid;
    grid.setColumnCount(3);
    // ceil(100 / 3) = 34 per cell.
    (void)kxlayoutRun(grid, list, container);
    // Heights are rounded to whole numbers, 10.4 to 10 and 10.6 to 11. The rounded-up widths add
    // up to 102, slightly more than the container's 100.
    EXPECT_EQ(list[0]->frame(), Rect(0, 0, 34, 10));
    EXPECT_EQ(list[1]->frame(), Rect(34, 0, 34, 11));
    EXPECT_EQ(list[2]->frame(), Rect(68, 0, 34, 10));
}

}  // namespace
