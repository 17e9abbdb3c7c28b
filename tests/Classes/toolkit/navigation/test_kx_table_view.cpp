// The toolkit's table view: links tapped and long-pressed in styled-text
// labels of its rows (real touches), selection while a link is pressed,
// scrolling turned off, the base cell.
#include <gtest/gtest.h>

#include <memory>

#include "../style/StyleTestSupport.h"
#include "backend/Headless.h"
#include "toolkit/navigation/KXTableContentCell.h"
#include "toolkit/navigation/KXTableView.h"
#include "toolkit/navigation/KXTableViewDataSource.h"
#include "toolkit/style/KXStyledNode.h"
#include "toolkit/style/KXStyledText.h"
#include "toolkit/style/KXStyledTextLabel.h"

namespace {

// A touchable element that counts its default and long-press actions.
class CountingLink : public KXStyledElement {
public:
    explicit CountingLink(const std::string& text) : KXStyledElement(text) { setClassName("linkText:"); }
    // Taps and long presses are counted apart, so a test can show that one gesture did not also
    // trigger the other.
    int fired = 0;
    int longPressed = 0;
    void performDefaultAction() override { ++fired; }
    void performLongPressAction() override { ++longPressed; }
};

// Counts what the table reports to its delegate. Touches and selections are kept apart because a
// tap on a link is still reported as a touch but must not select the row.
class SelectionLog : public ui::TableViewDelegate {
public:
    int selected = 0;
    int touchesBegan = 0;
    int touchesEnded = 0;
    void tableViewDidSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override { ++selected; }
    void tableViewTouchesBeganWithEvent(ui::TableView&, const ui::TouchList&, const ui::Event&) override {
        ++touchesBegan;
    }
    void tableViewTouchesEndedWithEvent(ui::TableView&, const ui::TouchList&, const ui::Event&) override {
        ++touchesEnded;
    }
};

class KXTableViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The font is set before any text is laid out, because the tests touch fixed coordinates
        // that must land on the link's text.
        styletest::useTestFont();
        backend::HeadlessOptions o;
        o.statusBarHidden = true;
        screen = std::make_unique<backend::HeadlessScreen>(o);
        table = std::make_shared<KXTableView>(gfx::Rect(0, 0, 320, 480));
        link = std::make_shared<CountingLink>("press here");
        text = std::make_shared<KXStyledText>(link);
        // The styled text is itself the object of row 0 and gets a KXStyledTextTableCell. The two
        // text items follow in rows of 44 points, at y 44 to 88 and 88 to 132, which is where the
        // touch points in the tests come from.
        source = KXListDataSource::dataSourceWithItems(
            {KXObject(text), KXTableTextItem::itemWithText("second"), KXTableTextItem::itemWithText("third")});
        table->setDataSource(source);
        table->setDelegate(log);
        screen->window().addSubview(table);
        table->reloadData();
        // The turn runs before the cell is fetched, so that the table has had its chance to lay
        // out its rows.
        screen->runTurn();
        cell = std::dynamic_pointer_cast<KXStyledTextTableCell>(table->cellForRowAtIndexPath(ui::IndexPath(0, 0)));
        // A fatal failure in SetUp keeps the test body from running, so the tests can use cell
        // without checking it.
        ASSERT_TRUE(cell);
    }
    void TearDown() override {
        // Drops the fixture's hold on the table before the screen goes. The cell, source and log
        // stay until the fixture itself is destroyed.
        table.reset();
        screen.reset();
    }

    // A point on the link's text, in window coordinates.
    gfx::Point onLink() const { return gfx::Point(12, 8); }

    std::unique_ptr<backend::HeadlessScreen> screen;
    std::shared_ptr<KXTableView> table;
    std::shared_ptr<CountingLink> link;
    std::shared_ptr<KXStyledText> text;
    std::shared_ptr<KXListDataSource> source;
    // Made together with the fixture, so it already exists when SetUp hands it to the table.
    std::shared_ptr<SelectionLog> log = std::make_shared<SelectionLog>();
    std::shared_ptr<KXStyledTextTableCell> cell;
};

}  // namespace

TEST_F(KXTableViewTest, ALinkPressedInARowFiresWhenTheTouchEnds) {
    screen->touchDown(onLink());
    // Pressing down marks the label in the table but fires nothing; the action waits for the touch
    // to end.
    EXPECT_EQ(table->highlightedLabel().get(), &cell->label()) << "the label registered itself";
    EXPECT_EQ(link->fired, 0);
    screen->touchUp(onLink());
    EXPECT_EQ(link->fired, 1);
    // The delegate hears of both ends of the touch even though the link took it; what is held back
    // is the selection.
    EXPECT_EQ(log->touchesBegan, 1);
    EXPECT_EQ(log->touchesEnded, 1);
    EXPECT_EQ(log->selected, 0) << "the link fired instead of the row";

    // The press is over once the link fired: the label lets go, and the
    // table selects rows again.
    EXPECT_FALSE(table->highlightedLabel());
    EXPECT_FALSE(cell->label().highlightedNode());
    // Selects through the table directly and not by touch, which would fail if the finished press
    // still blocked selection.
    table->selectRowAtIndexPath(ui::IndexPath(0, 1), false, ui::TableViewScrollPosition::None);
    EXPECT_EQ(table->indexPathForSelectedRow(), ui::IndexPath(0, 1));
}

TEST_F(KXTableViewTest, LaterTouchesElsewhereDoNotFireTheLinkAgain) {
    screen->tap(onLink());
    screen->runTurn();
    ASSERT_EQ(link->fired, 1);
    struct Case {
        const char* where;
        gfx::Point point;
        // A running total over the cases, not a count for one tap, so the cases depend on their
        // order.
        int selectedAfter;
    };
    // Traced: the second row brings the total to 1, and the link's own row at x 300, past the
    // text, to 2. The point at y 400 lies below the last row, which ends at 132, so the total
    // stays 2, and the third row makes it 3.
    const Case cases[] = {
        {"another row", gfx::Point(160, 44 + 22), 1},
        {"the link's row, beside the link", gfx::Point(300, 22), 2},
        {"below the rows", gfx::Point(160, 400), 2},
        {"the third row", gfx::Point(160, 88 + 22), 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        screen->tap(c.point);
        screen->runTurn();
        EXPECT_EQ(link->fired, 1);
        EXPECT_EQ(log->selected, c.selectedAfter);
        EXPECT_FALSE(table->highlightedLabel());
    }
    // The link itself fires again when it is tapped again.
    screen->tap(onLink());
    screen->runTurn();
    EXPECT_EQ(link->fired, 2);
    // Still 3 from the loop above: the second tap on the link did not select its row.
    EXPECT_EQ(log->selected, 3);
}

TEST_F(KXTableViewTest, ALongPressOnALinkInARowFiresItsLongPressAction) {
    screen->longPress(onLink(), 0.8);
    screen->runTurn();
    EXPECT_EQ(link->longPressed, 1);
    // Lifting the finger after a long press must not run the default action as well.
    EXPECT_EQ(link->fired, 0) << "a long press is not a tap";
    EXPECT_EQ(log->selected, 0);
    EXPECT_FALSE(table->highlightedLabel());
    EXPECT_FALSE(cell->label().highlightedNode());
    // Nothing is left armed: the next touch elsewhere fires nothing.
    screen->tap(gfx::Point(160, 44 + 22));
    screen->runTurn();
    EXPECT_EQ(link->longPressed, 1);
    EXPECT_EQ(link->fired, 0);
    EXPECT_EQ(log->selected, 1);
    // A short press afterwards is a tap again.
    screen->tap(onLink());
    screen->runTurn();
    EXPECT_EQ(link->fired, 1);
    EXPECT_EQ(link->longPressed, 1);
}

TEST_F(KXTableViewTest, ATouchThatEndsWithoutAHighlightedLabelSelectsAsUsual) {
    screen->tap(gfx::Point(160, 44 + 22));
    screen->runTurn();
    EXPECT_EQ(log->selected, 1);
    EXPECT_EQ(link->fired, 0);
}

TEST_F(KXTableViewTest, ACancelledTouchClearsTheHighlightedLabel) {
    screen->touchDown(onLink());
    // Without a highlight at this point, the checks for a cleared one would prove nothing.
    ASSERT_TRUE(table->highlightedLabel());
    // The finger moves far: the table scrolls and the touch is taken over.
    screen->touchMove(gfx::Point(12, 150));
    // The finger goes from y 8 to 150 and then 300 with x unchanged, a vertical drag that the
    // table takes as scrolling.
    screen->touchMove(gfx::Point(12, 300));
    screen->touchUp(gfx::Point(12, 300));
    EXPECT_FALSE(table->highlightedLabel());
    EXPECT_FALSE(cell->label().highlightedNode());
    // The finger is lifted after the table took over, so the end of the touch must not fire the
    // link that it began on.
    EXPECT_EQ(link->fired, 0);
}

TEST_F(KXTableViewTest, AnotherLabelTakesTheHighlightFromTheFirst) {
    screen->touchDown(onLink());
    ASSERT_EQ(table->highlightedLabel().get(), &cell->label());
    ASSERT_TRUE(cell->label().highlightedNode());
    // This label belongs to no row. It is held by a shared pointer because setHighlightedLabel
    // takes a raw pointer while highlightedLabel() gives back a shared one to the same label.
    auto second = std::make_shared<KXStyledTextLabel>();
    table->setHighlightedLabel(second.get());
    EXPECT_EQ(table->highlightedLabel(), second);
    EXPECT_FALSE(cell->label().highlightedNode()) << "the old label drops its node";
    table->setHighlightedLabel(second.get());  // the same label: nothing changes
    EXPECT_EQ(table->highlightedLabel(), second);
}

TEST_F(KXTableViewTest, WithScrollingOffTheTableKeepsStill) {
    table->setScrollEnabled(false);
    // Turning scrolling off also blocks offsets set from code, not just those made by dragging.
    table->setContentOffset(gfx::Point(0, 40));
    EXPECT_EQ(table->contentOffset(), gfx::Point(0, 0));
    table->setScrollEnabled(true);
    // The offset refused earlier is not kept for later. Once scrolling is on again a new one is
    // taken as given, even though three rows are shorter than the table.
    table->setContentOffset(gfx::Point(0, 10));
    EXPECT_EQ(table->contentOffset().y, 10);
}

TEST(KXTableViewCellTest, TheBaseCellIs44PointsAndKeepsNoObject) {
    KXTableView table;
    KXTableViewCell cell;
    // The height is a static question put to the class, so no cell is needed and the item's text
    // plays no part.
    EXPECT_EQ(KXTableViewCell::rowHeightForObject(table, KXTableTextItem::itemWithText("t")), 44);
    cell.setObject(KXTableTextItem::itemWithText("t"));
    EXPECT_TRUE(cell.object().isNull());
    // The label is made on demand: asking through textLabelIfMade gives null, which shows that
    // setObject did not create it.
    EXPECT_EQ(cell.textLabelIfMade(), nullptr);
}

TEST(UITableViewKXCategoryTest, MarginsAndScrollingHelpers) {
    // Plain ui::TableView objects are used on purpose: the helpers take any table view, not just a
    // KXTableView.
    ui::TableView plainTable(gfx::Rect(0, 0, 320, 100));
    ui::TableView groupedTable(gfx::Rect(0, 0, 320, 100), ui::TableViewStyle::Grouped);
    EXPECT_EQ(UITableViewKXCategory::tableCellMargin(plainTable), 0);
    // The margin depends on the table's style: a grouped table sets its cells in by 10 points, a
    // plain one not at all.
    EXPECT_EQ(UITableViewKXCategory::tableCellMargin(groupedTable), 10);

    // Section 0 empty, section 1 full: scrolling to the bottom does nothing.
    auto source = KXSectionedDataSource::dataSourceWithArrays({"A", "B"}, {{}, {}});
    std::vector<KXObject> many;
    for (int i = 0; i < 20; ++i) many.push_back(KXTableTextItem::itemWithText(std::to_string(i)));
    // Replaces the rows but leaves titles "A" and "B" as they are, giving no rows in section 0 and
    // 20 in section 1, more than 100 points can show.
    source->setSectionItems({{}, many});
    plainTable.setDataSource(source);
    plainTable.reloadData();
    UITableViewKXCategory::scrollToBottom(plainTable, false);
    EXPECT_EQ(plainTable.contentOffset().y, 0);
    // Unlike scrollToBottom, this finds the last row even when the first section is empty. It also
    // moves the table away from 0, without which the scrollToTop check below would pass by itself.
    UITableViewKXCategory::scrollToLastRow(plainTable);
    EXPECT_GT(plainTable.contentOffset().y, 0);
    UITableViewKXCategory::scrollToTop(plainTable, false);
    EXPECT_EQ(plainTable.contentOffset().y, 0);
}
