/*
 * Puts a table view through layout, cell reuse, selection, swipe-to-delete, editing, row changes
 * and the section index on a simulated 320 by 480 screen. The tests fill a scripted data source
 * that doubles as the delegate, hand it to the table through show(), and then act by touch, wheel
 * or direct call. Results are read from the table's geometry, the cells' texts, the log of
 * delegate calls and pixels of a snapshot. For changes to rows the model is altered first and the
 * table told afterwards, because the table checks the new counts against what was announced.
 * Frames hold their final values at once while animations run, so tests advance the clock before
 * they look at presentation values or tap something that is moving.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "CtlTestUtil.h"
#include "TableTestUtil.h"
#include "ui/Button.h"
#include "ui/GestureRecognizer.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/Style.h"
#include "ui/TableView.h"

using namespace ui;
using scrolltest::dragPath;
using tabletest::CountedCell;
using tabletest::Log;
using tabletest::Rows;
using tabletest::visibleTexts;

namespace {

// A phone screen with a plain table filling it.
class TableTest : public tabletest::TableScreenTest {
protected:
    void TearDown() override {
        // Lets go of the data source before the base class takes down the screen.
        rows.reset();
        TableScreenTest::TearDown();
    }
    void show(std::shared_ptr<Rows> r) {
        // The fixture has to keep the data source alive, since the table holds it weakly. A source
        // passed in as a temporary would otherwise be gone when the table next asked.
        rows = std::move(r);
        table->setDataSource(rows);
        table->setDelegate(rows);
        // One turn of the loop lays the table out, so cells exist when show() returns.
        screen->runTurn();
    }
    // The window point in the middle of a row (it must be on screen).
    Point rowPoint(const IndexPath& p, double x = 100) {
        // The row's rectangle is in content coordinates. Converting it to the window takes the
        // current scroll offset into account, so the result is valid only until the table scrolls
        // again.
        Rect r = table->rectForRowAtIndexPath(p);
        return table->convertPointTo(Point(x, r.midY()), nullptr);
    }
    std::shared_ptr<Rows> rows;
};

// Repeats five heights by row number, so positions deep in the table can be worked out by hand.
// Row 1002 gives 1002 % 5 = 2 and is 88 points high.
double mixedHeight(const IndexPath& p) {
    static const double kHeights[] = {44, 60, 88, 120, 52};
    return kHeights[p.row % 5];
}

}  // namespace

// ---------------------------------------------------------------- layout

TEST_F(TableTest, RowsStackFromSummedHeights) {
    auto r = Rows::make({Rows::numbered("r", 2000)});
    r->height = mixedHeight;
    show(r);
    EXPECT_EQ(table->numberOfSections(), 1);
    EXPECT_EQ(table->numberOfRowsInSection(0), 2000);
    // 400 rounds of 44 + 60 + 88 + 120 + 52 = 364.
    EXPECT_EQ(table->contentSize(), Size(320, 400 * 364));
    EXPECT_EQ(table->rectForRowAtIndexPath(IndexPath(0, 0)), Rect(0, 0, 320, 44));
    // Rows 0 to 2 add up to 44 + 60 + 88 = 192, the top of row 3.
    EXPECT_EQ(table->rectForRowAtIndexPath(IndexPath(0, 3)), Rect(0, 192, 320, 120));
    // Row 1002 comes after 200 full rounds and two more rows, and 44 + 60 = 104.
    EXPECT_EQ(table->rectForRowAtIndexPath(IndexPath(0, 1002)), Rect(0, 200 * 364 + 104, 320, 88));
    // A row includes its top edge but not its bottom one: 191.5 is still row 2, and 192 is already
    // row 3.
    EXPECT_EQ(table->indexPathForRowAtPoint(Point(10, 191.5)), IndexPath(0, 2));
    EXPECT_EQ(table->indexPathForRowAtPoint(Point(10, 192)), IndexPath(0, 3));
    EXPECT_FALSE(table->indexPathForRowAtPoint(Point(10, 400 * 364 + 5)));
    EXPECT_FALSE(table->indexPathForRowAtPoint(Point(10, -5)));
    // With 2000 rows the last is 1999. Asking for row 2000 gives an empty rectangle and does not
    // fail.
    EXPECT_FALSE(table->rectForRowAtIndexPath(IndexPath(0, 2000)).width() > 0);
    // Every height asked once at load.
    EXPECT_EQ(r->heightRequests, 2000);
}

TEST_F(TableTest, OnlyVisibleRowsHaveCells) {
    auto r = Rows::make({Rows::numbered("r", 2000)});
    r->height = mixedHeight;
    show(r);
    auto cells = table->visibleCells();
    // 0..480: rows 0-5 (364 + 44 + 60 = 468, row 7 starts at 468).
    EXPECT_EQ(visibleTexts(*table), (std::vector<std::string>{"r0", "r1", "r2", "r3", "r4", "r5", "r6", "r7"}));
    // Rows 0 to 4 fill 364 points, row 5 ends at 408 and row 6 at 468. Row 7 shows its top 12
    // points, which makes eight cells, each requested once.
    EXPECT_EQ(r->cellRequests, 8);
    for (auto& c : cells) {
        EXPECT_EQ(c->superview(), table.get());
        EXPECT_EQ(c->frame(), table->rectForRowAtIndexPath(*c->lastIndexPath()));
    }
    // Counts the cells among the actual subviews, which would expose extra ones that
    // visibleCells() does not report.
    size_t cellViews = 0;
    for (auto& s : table->subviews()) cellViews += dynamic_cast<TableViewCell*>(s.get()) != nullptr;
    EXPECT_EQ(cellViews, 8u);
    // Hit-testing finds the visible cell's content.
    View* hit = window().hitTest(Point(100, 20));
    ASSERT_TRUE(hit);
    EXPECT_TRUE(hit->isDescendantOf(cells[0].get()));
}

TEST_F(TableTest, ScrollingTwoThousandRowsReusesABoundedSetOfCells) {
    // The counter is shared by all cells of this class, so it is set to zero before the table
    // creates its own.
    CountedCell::alive() = 0;
    auto r = Rows::make({Rows::numbered("r", 2000)});
    r->height = mixedHeight;
    show(r);
    int most = 0;
    double end = table->maximumContentOffset().y;
    // A step of 337 is shorter than the screen and no multiple of the 364-point round, so
    // successive stops cut through rows at varying places.
    for (double at = 0; at < end; at += 337) {
        table->setContentOffset(Point(0, at));
        screen->runTurn();
        most = std::max(most, CountedCell::alive());
        auto texts = visibleTexts(*table);
        ASSERT_FALSE(texts.empty());
        // The cells show the rows that are on screen.
        auto first = table->indexPathsForVisibleRows().front();
        EXPECT_EQ(texts.front(), "r" + std::to_string(first.row));
        Rect fr = table->rectForRowAtIndexPath(first);
        // The first visible row must contain the offset itself. Equality is allowed at its top
        // edge but not at its bottom, where the next row begins.
        EXPECT_LE(fr.minY(), at);
        EXPECT_GT(fr.maxY(), at);
    }
    // Together these two limits prove the reuse: over 1900 requests were served while no more than
    // 20 cells existed at any stop.
    EXPECT_LE(most, 20);
    EXPECT_GT(r->cellRequests, 1900);
    // The pool holds the rest.
    EXPECT_LE(table->reusableCellCount(), 12u);
    // The parent view holds a reference as well, so the table has to leave it before the reset can
    // destroy the table. The count then shows that visible and pooled cells go with it.
    table->removeFromSuperview();
    table.reset();
    EXPECT_EQ(CountedCell::alive(), 0);
}

TEST_F(TableTest, DrawsTheRowsThatAreVisible) {
    auto r = Rows::make({Rows::numbered("r", 100)});
    r->reuseId = "";
    r->configure = [](TableViewCell& c, const IndexPath& p) {
        c.setBackgroundColor(p.row % 2 ? Color(1, 0, 0) : Color(0, 0, 1));
        // Empty text keeps glyphs away from the pixels that are sampled.
        c.textLabel().setText("");
    };
    show(r);
    // The offset is 462. Row 10 covers 440 to 484 and so takes the top 22 points of the screen,
    // and row 11 takes the next 44. The samples at 10 and 40 lie inside them, and 21 is the last
    // line of row 10.
    table->setContentOffset(Point(0, 44 * 10 + 22));
    gfx::Image img = screen->snapshot();
    // Row 10 (blue) shows its lower half at the top, row 11 (red) under it.
    EXPECT_TRUE(uitest::near(img.pixelARGB(100, 10), 0x0000ff));
    EXPECT_TRUE(uitest::near(img.pixelARGB(100, 40), 0xff0000));
    // The separator at the bottom of row 10.
    EXPECT_TRUE(uitest::near(img.pixelARGB(100, 21), 0xe0e0e0, 12));
}

TEST_F(TableTest, PlainHeadersStayAtTheTopOfTheirSection) {
    auto r = Rows::make({Rows::numbered("a", 10), Rows::numbered("b", 10)});
    r->headerTitles = {{0, "A"}, {1, "B"}};
    show(r);
    EXPECT_EQ(table->rectForHeaderInSection(0), Rect(0, 0, 320, 22));
    EXPECT_EQ(table->rectForRowAtIndexPath(IndexPath(0, 0)).y(), 22);
    // Ten rows of 44 follow the 22-point header, so the second header starts at 22 + 440 = 462.
    EXPECT_EQ(table->rectForHeaderInSection(1), Rect(0, 22 + 440, 320, 22));
    table->setContentOffset(Point(0, 200));
    screen->runTurn();
    auto a = table->headerViewForSection(0);
    ASSERT_TRUE(a);
    // The header's own place is 0, but at offset 200 it is moved along to stay at the top edge of
    // the screen.
    EXPECT_EQ(a->frame().y(), 200);
    EXPECT_NE(a->describe().find("\"A\""), std::string::npos);
    // The next header pushes it up.
    table->setContentOffset(Point(0, 450));
    screen->runTurn();
    // At offset 450 a pinned header would reach down to 472, past the next one at 462. It is held
    // at 440 so that the two touch and do not overlap.
    EXPECT_EQ(a->frame().y(), 462 - 22);
    auto b = table->headerViewForSection(1);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->frame().y(), 462);
    table->setContentOffset(Point(0, 700));
    screen->runTurn();
    // The first section has scrolled out completely, so its header view is released and the second
    // one takes the pinned place.
    EXPECT_FALSE(table->headerViewForSection(0));
    EXPECT_EQ(b->frame().y(), 700);
}

TEST_F(TableTest, GroupedSectionsAreInsetGroups) {
    // The style is given at construction, so this test puts a table of its own in the fixture's
    // pointer. show() and the other helpers then work on it.
    table = std::make_shared<TableView>(Rect(0, 0, 320, 480), TableViewStyle::Grouped);
    root->addSubview(table);
    auto r = Rows::make({Rows::numbered("a", 3), Rows::numbered("b", 1)});
    r->headerTitles = {{1, "Second"}};
    r->footerTitles = {{1, "A footer that explains the section."}};
    show(r);
    // Groups are inset 10 points on each side, which leaves 300 of the 320, and the first one
    // starts 10 points from the top.
    EXPECT_EQ(table->rectForRowAtIndexPath(IndexPath(0, 0)), Rect(10, 10, 300, 44));
    EXPECT_EQ(table->rectForHeaderInSection(1).height(), 46);
    EXPECT_GT(table->rectForFooterInSection(1).height(), 20);
    gfx::Image img = screen->snapshot();
    // The grouped background beside the group, white inside it.
    Color g = style::groupBackground();
    // Packs the colour as 0xRRGGBB, rounding each part to a byte, which is the form the pixel
    // comparison takes.
    uint32_t bg = (uint32_t(std::lround(g.r * 255)) << 16) | (uint32_t(std::lround(g.g * 255)) << 8) |
                  uint32_t(std::lround(g.b * 255));
    EXPECT_TRUE(uitest::near(img.pixelARGB(4, 30), bg));
    EXPECT_TRUE(uitest::near(img.pixelARGB(160, 30), 0xffffff));
    // Corners are rounded: the very corner shows the background.
    EXPECT_TRUE(uitest::near(img.pixelARGB(10, 10), bg, 30));
    auto cells = table->visibleCells();
    ASSERT_EQ(cells.size(), 4u);
    // The description begins with the cell's class and includes its index path. The fourth cell is
    // therefore the single row of section 1, "[1, 0]".
    EXPECT_EQ(cells[0]->describe().find("tabletest::CountedCell ("), 0u);
    EXPECT_NE(cells[3]->describe().find("[1, 0]"), std::string::npos);
}

TEST_F(TableTest, TableHeaderFooterAndBackgroundViews) {
    auto r = Rows::make({Rows::numbered("r", 3)});
    show(r);
    auto header = std::make_shared<View>(Rect(0, 0, 100, 80));
    auto footer = std::make_shared<View>(Rect(0, 0, 100, 30));
    table->setTableHeaderView(header);
    table->setTableFooterView(footer);
    screen->runTurn();
    // The table stretches the header from 100 to its own width of 320 and keeps the height of 80,
    // which pushes the first row down to 80.
    EXPECT_EQ(header->frame(), Rect(0, 0, 320, 80));
    EXPECT_EQ(table->rectForRowAtIndexPath(IndexPath(0, 0)).y(), 80);
    // The footer follows the three rows: 80 + 3 * 44 = 212. Its 30 points complete the content
    // height of 242.
    EXPECT_EQ(footer->frame(), Rect(0, 80 + 132, 320, 30));
    EXPECT_EQ(table->contentSize().height, 80 + 132 + 30);
    auto bg = std::make_shared<View>();
    table->setBackgroundView(bg);
    table->setContentOffset(Point(0, 20));
    screen->runTurn();
    // The background view moves with the offset, so it covers the visible area wherever the table
    // is scrolled. Being the first subview, it is behind the cells.
    EXPECT_EQ(bg->frame(), Rect(0, 20, 320, 480));
    EXPECT_EQ(table->subviews().front(), bg);
}

TEST_F(TableTest, PrebuiltTallCellsComeBackAsTheSameObjects) {
    // Pages of posts: cells built ahead, up to 5000 points, many subviews.
    std::vector<std::shared_ptr<TableViewCell>> built;
    for (int i = 0; i < 6; ++i) {
        auto c = std::make_shared<TableViewCell>();
        // The heights alternate between 300 and 5000, so the rows start at 0, 300, 5300, 5600,
        // 10600 and 10900.
        c->setFrame(Rect(0, 0, 320, i % 2 ? 5000 : 300));
        for (int k = 0; k < 150; ++k) {
            auto l = std::make_shared<Label>("line " + std::to_string(k), Rect(5, 5 + 30 * k, 300, 20));
            c->contentView().addSubview(l);
        }
        built.push_back(c);
    }
    // Hands out the same cell objects on each request and counts the requests.
    class Prebuilt : public TableViewDataSource, public TableViewDelegate {
    public:
        // Points at the test's own vector and does not own it, so the vector has to outlive the
        // table's use of this source.
        std::vector<std::shared_ptr<TableViewCell>>* cells = nullptr;
        int asked = 0;
        int tableViewNumberOfRowsInSection(TableView&, int) override { return int(cells->size()); }
        std::shared_ptr<TableViewCell> tableViewCellForRowAtIndexPath(TableView&, const IndexPath& p) override {
            ++asked;
            return (*cells)[size_t(p.row)];
        }
        // The height comes from the cell's frame. This works only as long as the table leaves that
        // height unchanged when it places the cell.
        double tableViewHeightForRowAtIndexPath(TableView&, const IndexPath& p) override {
            return (*cells)[size_t(p.row)]->frame().height();
        }
    };
    auto ds = std::make_shared<Prebuilt>();
    ds->cells = &built;
    table->setDataSource(ds);
    table->setDelegate(ds);
    screen->runTurn();
    EXPECT_EQ(table->contentSize().height, 3 * 300 + 3 * 5000);
    EXPECT_EQ(table->visibleCells().size(), 2u);  // row 0 (300) and row 1 (5000)
    EXPECT_EQ(table->visibleCells()[1], built[1]);
    table->setContentOffset(Point(0, 6000));
    // Offset 6000 lies inside row 3, which runs from 5600 to 10600. Rows 0 and 1 have left the
    // table, but the vector keeps them alive.
    screen->runTurn();
    EXPECT_EQ(table->cellForRowAtIndexPath(IndexPath(0, 3)), built[3]);
    EXPECT_EQ(built[0]->superview(), nullptr);
    table->setContentOffset(Point(0, 0));
    screen->runTurn();
    EXPECT_EQ(table->cellForRowAtIndexPath(IndexPath(0, 0)), built[0]);
    // A reload takes the same cells back without dropping them.
    int before = ds->asked;
    table->reloadData();
    EXPECT_EQ(table->cellForRowAtIndexPath(IndexPath(0, 1)), built[1]);
    EXPECT_EQ(built[1]->superview(), table.get());
    // Just the two rows on screen are asked for again, not all six.
    EXPECT_EQ(ds->asked, before + 2);
    screen->snapshot();
}

TEST_F(TableTest, KeptCellsWithAReuseIdentifierStayShownThroughReloads) {
    // A list screen that builds its rows once, with a reuse identifier, and
    // hands the same cells back (it never takes them from the pool).
    class Kept : public TableViewDataSource, public TableViewDelegate {
    public:
        std::vector<std::shared_ptr<TableViewCell>> cells;
        int tableViewNumberOfRowsInSection(TableView&, int) override { return int(cells.size()); }
        // Returns the kept cell without trying the pool, so a cell may be in the pool and handed
        // out again at the same time. The table has to sort that out.
        std::shared_ptr<TableViewCell> tableViewCellForRowAtIndexPath(TableView&, const IndexPath& p) override {
            return cells[size_t(p.row)];
        }
    };
    auto ds = std::make_shared<Kept>();
    for (int i = 0; i < 30; ++i) {
        // The identifier makes these cells eligible for the pool, unlike cells that are built
        // without one.
        auto c = std::make_shared<TableViewCell>(TableViewCellStyle::Default, "topic");
        c->textLabel().setText("topic " + std::to_string(i));
        ds->cells.push_back(c);
    }
    table->setDataSource(ds);
    table->setDelegate(ds);
    screen->runTurn();
    const std::vector<std::string> firstScreen = visibleTexts(*table);
    ASSERT_EQ(firstScreen.size(), 11u);  // 480 / 44

    // What a user sees: every visible row is a cell in the table, with its text.
    auto expectShown = [&](const std::string& when) {
        SCOPED_TRACE(when);
        const std::string dump = dumpViewTree(*table);
        for (const auto& c : table->visibleCells()) {
            EXPECT_EQ(c->superview(), table.get()) << c->textLabel().text();
            // The whole view tree is searched for the quoted text, so a cell whose label has
            // dropped out of it would be noticed even if the cell itself is in place.
            EXPECT_NE(dump.find("\"" + c->textLabel().text() + "\""), std::string::npos) << dump;
        }
        // A shown cell is never also waiting in the pool.
        for (auto cell = table->dequeueReusableCellWithIdentifier("topic"); cell;
             cell = table->dequeueReusableCellWithIdentifier("topic")) {
            EXPECT_NE(cell->superview(), table.get()) << cell->textLabel().text();
        }
    };
    for (int round = 0; round < 3; ++round) {
        table->reloadData();
        screen->runTurn();
        EXPECT_EQ(visibleTexts(*table), firstScreen);
        expectShown("reload " + std::to_string(round));
    }
    // Rows that scrolled away went to the pool; when the data source hands
    // them back (not through the pool) and the table reloads, they stay.
    table->setContentOffset(Point(0, 600));
    // At offset 600 the first visible row is 13, since 600 / 44 is about 13.6. The whole first
    // screen but for none of its 11 rows has therefore left the table by now.
    screen->runTurn();
    table->setContentOffset(Point(0, 0));
    screen->runTurn();
    expectShown("scrolled back");
    table->reloadData();
    screen->runTurn();
    EXPECT_EQ(visibleTexts(*table), firstScreen);
    expectShown("scrolled back and reloaded");
    // A touch on the fourth row finds that row's cell.
    View* hit = window().hitTest(table->convertPointTo(Point(100, 44 * 3 + 10), nullptr));
    ASSERT_NE(hit, nullptr);
    // The touched point is 10 points into the fourth row, which covers 132 to 176.
    EXPECT_TRUE(hit->isDescendantOf(ds->cells[3].get())) << hit->describe();
}

// ---------------------------------------------------------------- selection

TEST_F(TableTest, TapSelectsAfterAskingAndTells) {
    show(Rows::make({Rows::numbered("r", 20)}));
    screen->tap(rowPoint(IndexPath(0, 2)));
    // calls() leaves out the touch entries, which stay in the raw log and are looked at further
    // down.
    EXPECT_EQ(rows->calls(), (Log{"willSelect[0, 2]", "didSelect[0, 2]"}));
    EXPECT_EQ(table->indexPathForSelectedRow(), IndexPath(0, 2));
    auto cell = table->cellForRowAtIndexPath(IndexPath(0, 2));
    EXPECT_TRUE(cell->isSelected());
    EXPECT_TRUE(cell->textLabel().isHighlighted());
    gfx::Image img = screen->snapshot();
    // Row 2 starts at 88, so this is its middle. The point at x 300 is well to the right of the
    // short text.
    EXPECT_TRUE(uitest::near(img.pixelARGB(300, 88 + 22), 0x0070e0, 60));  // the blue selection
    rows->log.clear();
    screen->tap(rowPoint(IndexPath(0, 5)));
    // The old row is let go between the question and the confirmation for the new one. A refused
    // question would therefore leave the old selection alone.
    EXPECT_EQ(rows->calls(), (Log{"willSelect[0, 5]", "willDeselect[0, 2]", "didDeselect[0, 2]", "didSelect[0, 5]"}));
    EXPECT_FALSE(cell->isSelected());
    EXPECT_FALSE(cell->textLabel().isHighlighted());
    // Touches reach the delegate too.
    EXPECT_EQ(rows->log.front(), "touchesBegan");
    EXPECT_EQ(rows->log.back(), "touchesEnded");
}

TEST_F(TableTest, WillSelectMayRedirectOrRefuse) {
    show(Rows::make({Rows::numbered("r", 20)}));
    // The answer to the question names another row: a tap on row 1 selects row 7, and the tapped
    // row gives up its highlight.
    rows->redirect = IndexPath(0, 7);
    screen->tap(rowPoint(IndexPath(0, 1)));
    EXPECT_EQ(table->indexPathForSelectedRow(), IndexPath(0, 7));
    EXPECT_FALSE(table->cellForRowAtIndexPath(IndexPath(0, 1))->isHighlighted());
    rows->redirect.reset();
    rows->refuseSelection = true;
    rows->log.clear();
    screen->tap(rowPoint(IndexPath(0, 3)));
    EXPECT_EQ(rows->calls(), (Log{"willSelect[0, 3]"}));
    // A refusal leaves the earlier selection in place and does not clear it.
    EXPECT_EQ(table->indexPathForSelectedRow(), IndexPath(0, 7));
    EXPECT_FALSE(table->cellForRowAtIndexPath(IndexPath(0, 3))->isHighlighted());
    // No selection at all while switched off.
    rows->refuseSelection = false;
    table->setAllowsSelection(false);
    rows->log.clear();
    screen->tap(rowPoint(IndexPath(0, 4)));
    // With selection off the delegate is not even asked.
    EXPECT_EQ(rows->calls(), Log{});
}

TEST_F(TableTest, HighlightFollowsThePressAndADragSelectsNothing) {
    show(Rows::make({Rows::numbered("r", 50)}));
    screen->touchDown(rowPoint(IndexPath(0, 3)));
    auto cell = table->cellForRowAtIndexPath(IndexPath(0, 3));
    EXPECT_FALSE(cell->isHighlighted());  // not at once: it may be a scroll
    // Holding still for 0.2 seconds is long enough for the press to count as one, and the row
    // lights up.
    screen->advance(0.2);
    EXPECT_TRUE(cell->isHighlighted());
    for (int i = 1; i <= 5; ++i) {
        screen->advance(0.05);
        // The point is worked out again at each step from where the row is now. As the table
        // scrolls the row moves up, so the finger travels further than 20 points a step.
        screen->touchMove(rowPoint(IndexPath(0, 3)) + Point(0, -20.0 * i));
    }
    EXPECT_FALSE(cell->isHighlighted());
    screen->touchUp(Point(100, 40));
    EXPECT_EQ(rows->calls(), Log{});
    // Shows that the drag really scrolled, which is the reason for the lost highlight and the
    // missing selection.
    EXPECT_GT(y(), 50);
}

TEST_F(TableTest, TapThatStopsMomentumSelectsNothing) {
    show(Rows::make({Rows::numbered("r", 200)}));
    // A short, fast upward flick of 150 points in 0.06 seconds, which leaves the table coasting
    // after the finger lifts.
    dragPath(*screen, Point(100, 400), Point(100, 250), 4, 0.06);
    screen->advance(0.1);
    // The tap proves something only if the table is still moving, so the test stops here if it is
    // not.
    ASSERT_TRUE(table->isDecelerating());
    screen->tap(Point(100, 200));
    EXPECT_EQ(rows->calls(), Log{});
    EXPECT_FALSE(table->indexPathForSelectedRow());
}

TEST_F(TableTest, ProgrammaticSelectionAndAnimatedDeselection) {
    show(Rows::make({Rows::numbered("r", 100)}));
    // The middle of row 60 is at 60 * 44 + 22 = 2662, and half the screen is 240, so the offset
    // becomes 2422. Selecting from code makes no delegate calls.
    table->selectRowAtIndexPath(IndexPath(0, 60), false, TableViewScrollPosition::Middle);
    EXPECT_EQ(rows->calls(), Log{});
    EXPECT_EQ(table->indexPathForSelectedRow(), IndexPath(0, 60));
    // Scrolled so that the row is in the middle.
    EXPECT_NEAR(y(), 60 * 44 + 22 - 240, 0.01);
    auto cell = table->cellForRowAtIndexPath(IndexPath(0, 60));
    ASSERT_TRUE(cell);
    EXPECT_TRUE(cell->isSelected());
    table->deselectRowAtIndexPath(IndexPath(0, 60), true);
    // The state changes at once and the animation affects only what is drawn, so the snapshots
    // below find a row that is deselected but still tinted.
    EXPECT_FALSE(cell->isSelected());
    screen->advance(0.15);
    View* sel = cell->selectedBackgroundView() ? cell->selectedBackgroundView().get() : nullptr;
    EXPECT_EQ(sel, nullptr);  // the default one is used
    // Half way through, the blue is fading.
    gfx::Image img = screen->snapshot();
    // Taken in window coordinates, since the table is scrolled and the snapshot is of the screen.
    Rect r = table->convertRectTo(table->rectForRowAtIndexPath(IndexPath(0, 60)), nullptr);
    uint32_t px = img.pixelARGB(300, int(r.midY()));
    // Neither white nor the full selection colour: the fade has started and has not finished.
    EXPECT_FALSE(uitest::near(px, 0xffffff, 10));
    EXPECT_FALSE(uitest::near(px, 0x0070e0, 40));
    screen->advance(0.5);
    img = screen->snapshot();
    EXPECT_TRUE(uitest::near(img.pixelARGB(300, int(r.midY())), 0xffffff, 10));
    // A selected row that scrolls away and back is still selected.
    table->selectRowAtIndexPath(IndexPath(0, 60), false, TableViewScrollPosition::None);
    // Row 60 leaves the screen, so the selection has to be remembered by the table and applied
    // again when the row gets a cell.
    table->setContentOffset(Point(0, 0));
    screen->runTurn();
    table->scrollToRowAtIndexPath(IndexPath(0, 60), TableViewScrollPosition::Top, false);
    EXPECT_EQ(y(), 60 * 44);
    EXPECT_TRUE(table->cellForRowAtIndexPath(IndexPath(0, 60))->isSelected());
    // A reload forgets the selection.
    table->reloadData();
    EXPECT_FALSE(table->indexPathForSelectedRow());
}

TEST_F(TableTest, ScrollToRowPositions) {
    show(Rows::make({Rows::numbered("r", 100)}));
    table->scrollToRowAtIndexPath(IndexPath(0, 50), TableViewScrollPosition::Bottom, true);
    screen->advance(0.5);
    // Row 50 ends at 51 * 44 = 2244, which minus the screen height gives 1764.
    EXPECT_EQ(y(), 51 * 44 - 480);
    // Row 99 starts at 4356, but the last valid offset is 4400 - 480 = 3920, so the scroll stops
    // there.
    table->scrollToRowAtIndexPath(IndexPath(0, 99), TableViewScrollPosition::Top, false);
    EXPECT_DOUBLE_EQ(y(), 100 * 44 - 480);  // no further than the end
    // Row 95 covers 4180 to 4224, inside the visible 3920 to 4400, so None has nothing to do.
    table->scrollToRowAtIndexPath(IndexPath(0, 95), TableViewScrollPosition::None, false);
    EXPECT_DOUBLE_EQ(y(), 100 * 44 - 480);  // already visible
    // Row 10 is above the visible part. None then scrolls only as far as needed and leaves the row
    // at the top edge, at 440.
    table->scrollToRowAtIndexPath(IndexPath(0, 10), TableViewScrollPosition::None, false);
    EXPECT_EQ(y(), 440);
}

TEST_F(TableTest, CellStylesLayOutTheirLabels) {
    struct Case {
        TableViewCellStyle style;
        bool detailRight;  // the detail sits right of the text
        bool detailBelow;  // the detail sits under the text
    };
    for (Case c : {Case{TableViewCellStyle::Value1, true, false}, Case{TableViewCellStyle::Value2, true, false},
                   Case{TableViewCellStyle::Subtitle, false, true}}) {
        auto cell = std::make_shared<TableViewCell>(c.style, "x");
        // The cell is in no table, so the test gives it a size and asks for the layout itself.
        cell->setFrame(Rect(0, 0, 320, 44));
        cell->textLabel().setText("Name");
        ASSERT_TRUE(cell->detailTextLabel());
        cell->detailTextLabel()->setText("Detail");
        cell->layoutIfNeeded();
        Rect t = cell->textLabel().frame(), d = cell->detailTextLabel()->frame();
        // The flag is compared with the measured result, so a label placed right of the text in a
        // style that should not have it there fails as well.
        EXPECT_EQ(c.detailRight, d.minX() >= t.maxX()) << int(c.style);
        EXPECT_EQ(c.detailBelow, d.minY() >= t.maxY() - 0.5) << int(c.style);
        EXPECT_LE(d.maxX(), 320);
    }
    auto plain = std::make_shared<TableViewCell>();
    // The default style has no second label, and callers get null.
    EXPECT_EQ(plain->detailTextLabel(), nullptr);
    // An image pushes the text right.
    plain->setFrame(Rect(0, 0, 320, 44));
    plain->textLabel().setText("x");
    gfx::Context ctx = gfx::Context::bitmap(Size(30, 30), 1);
    plain->imageView().setImage(ctx.makeImage());
    plain->layoutIfNeeded();
    // The image starts 10 points in and is centred in the height: (44 - 30) / 2 = 7. The text
    // follows after another 10 points, at 10 + 30 + 10 = 50.
    EXPECT_EQ(plain->imageView().frame(), Rect(10, 7, 30, 30));
    EXPECT_EQ(plain->textLabel().frame().x(), 50);
}

TEST_F(TableTest, AccessoriesAndTheDetailButton) {
    auto r = Rows::make({Rows::numbered("r", 5)});
    r->configure = [](TableViewCell& c, const IndexPath& p) {
        // Indexed by row, so the table has exactly as many entries as there are rows. Row 4 has no
        // built-in accessory and gets a custom view below.
        static const TableViewCellAccessoryType kinds[] = {
            TableViewCellAccessoryType::None, TableViewCellAccessoryType::DisclosureIndicator,
            TableViewCellAccessoryType::DetailDisclosureButton, TableViewCellAccessoryType::Checkmark,
            TableViewCellAccessoryType::None};
        c.setAccessoryType(kinds[p.row]);
        if (p.row == 4) c.setAccessoryView(std::make_shared<View>(Rect(0, 0, 50, 20)));
    };
    show(r);
    auto cells = table->visibleCells();
    // Without an accessory the content takes the full width. With one it gives up room on the
    // right.
    EXPECT_EQ(cells[0]->contentView().frame().width(), 320);
    EXPECT_LT(cells[1]->contentView().frame().width(), 300);
    ASSERT_TRUE(cells[2]->detailButton());
    // The custom view ends 10 points from the right edge, 320 - 10 - 50 = 260, and is centred in
    // the height at (44 - 20) / 2 = 12.
    EXPECT_EQ(cells[4]->accessoryView()->frame(), Rect(260, 12, 50, 20));
    // The button's tap goes to the delegate and selects nothing.
    screen->tap(ctltest::centreOf(*cells[2]->detailButton()));
    EXPECT_EQ(rows->calls(), (Log{"accessory[0, 2]"}));
    EXPECT_FALSE(table->indexPathForSelectedRow());
    // A tap elsewhere on the row selects it.
    screen->tap(rowPoint(IndexPath(0, 2), 60));
    EXPECT_EQ(table->indexPathForSelectedRow(), IndexPath(0, 2));
}

TEST_F(TableTest, SelectionStyleNoneKeepsTheLook) {
    auto r = Rows::make({Rows::numbered("r", 5)});
    r->configure = [](TableViewCell& c, const IndexPath&) { c.setSelectionStyle(TableViewCellSelectionStyle::None); };
    show(r);
    screen->tap(rowPoint(IndexPath(0, 1)));
    auto cell = table->cellForRowAtIndexPath(IndexPath(0, 1));
    // The style changes only the look: the row is selected in state, yet its text and background
    // stay as they were.
    EXPECT_TRUE(cell->isSelected());
    EXPECT_FALSE(cell->textLabel().isHighlighted());
    gfx::Image img = screen->snapshot();
    // Row 1 covers 44 to 88, so 66 is its middle.
    EXPECT_TRUE(uitest::near(img.pixelARGB(300, 66), 0xffffff));
}

// ---------------------------------------------------------------- swipe to delete

TEST_F(TableTest, SwipeShowsTheDeleteButtonAndItsTapCommits) {
    // The fixture's row source removes the row and tells the table from inside the commit call,
    // using the animation set in deleteOnCommit.
    auto r = Rows::make({Rows::numbered("r", 10)});
    r->editable = true;
    r->deleteTitle = "Mark as Read";
    r->deleteOnCommit = TableViewRowAnimation::Fade;
    show(r);
    // A leftward drag of 130 points that stays within the row.
    dragPath(*screen, rowPoint(IndexPath(0, 2), 250), rowPoint(IndexPath(0, 2), 120), 5, 0.2);
    EXPECT_EQ(table->rowShowingDeleteConfirmation(), IndexPath(0, 2));
    EXPECT_EQ(r->calls(), (Log{"willBeginEditing[0, 2]"}));
    // The sideways drag belongs to the swipe alone and must not scroll the table.
    EXPECT_EQ(y(), 0);
    auto cell = table->cellForRowAtIndexPath(IndexPath(0, 2));
    Control* button = cell->deleteConfirmationButton();
    ASSERT_TRUE(button);
    EXPECT_NE(button->describe().find("Mark as Read"), std::string::npos);
    // The button ends 10 points short of the 320-point width.
    EXPECT_NEAR(button->frame().maxX(), 310, 0.01);
    // Gives the button time to slide into place before its centre is tapped.
    screen->advance(0.3);
    r->log.clear();
    screen->tap(ctltest::centreOf(*button));
    // The commit comes while the row is still being edited, and the end of editing is reported
    // after it.
    EXPECT_EQ(r->calls(), (Log{"commitDelete[0, 2]", "didEndEditing[0, 2]"}));
    EXPECT_FALSE(table->rowShowingDeleteConfirmation());
    screen->advance(0.5);
    EXPECT_EQ(table->numberOfRowsInSection(0), 9);
    // With r2 gone, r3 is the third row and sits at 2 * 44 = 88.
    EXPECT_EQ(visibleTexts(*table)[2], "r3");
    EXPECT_EQ(table->cellForRowAtIndexPath(IndexPath(0, 2))->frame().y(), 88);
}

TEST_F(TableTest, SwipeNeedsAnEditableRowAndASidewaysDrag) {
    // The same drag is repeated with one condition changed each time: a row that is not editable,
    // a row with the insert style, and the recognizer switched off. Each alone is enough to keep
    // the button away.
    auto r = Rows::make({Rows::numbered("r", 30)});
    show(r);
    dragPath(*screen, rowPoint(IndexPath(0, 2), 250), rowPoint(IndexPath(0, 2), 120), 5, 0.2);
    EXPECT_FALSE(table->rowShowingDeleteConfirmation());
    r->editable = true;
    r->editStyle = TableViewCellEditingStyle::Insert;
    dragPath(*screen, rowPoint(IndexPath(0, 2), 250), rowPoint(IndexPath(0, 2), 120), 5, 0.2);
    EXPECT_FALSE(table->rowShowingDeleteConfirmation());
    r->editStyle = TableViewCellEditingStyle::Delete;
    // A screen may switch the table's own swipe off.
    table->swipeToDeleteGestureRecognizer().setEnabled(false);
    dragPath(*screen, rowPoint(IndexPath(0, 2), 250), rowPoint(IndexPath(0, 2), 120), 5, 0.2);
    EXPECT_FALSE(table->rowShowingDeleteConfirmation());
    table->swipeToDeleteGestureRecognizer().setEnabled(true);
    // Up and down scrolls.
    dragPath(*screen, Point(200, 400), Point(190, 200), 5, 0.3, 0.2);
    EXPECT_FALSE(table->rowShowingDeleteConfirmation());
    // The last drag goes 200 points up and just 10 sideways, so the table takes it as a scroll.
    EXPECT_GT(y(), 100);
}

TEST_F(TableTest, TapElsewhereOrScrollingHidesTheButton) {
    auto r = Rows::make({Rows::numbered("r", 30)});
    r->editable = true;
    show(r);
    // A right click is a second way to the button. It returns true when the table used it.
    EXPECT_TRUE(screen->rightClick(rowPoint(IndexPath(0, 1))));
    EXPECT_EQ(table->rowShowingDeleteConfirmation(), IndexPath(0, 1));
    r->log.clear();
    screen->tap(rowPoint(IndexPath(0, 4)));
    EXPECT_FALSE(table->rowShowingDeleteConfirmation());
    // The tap is spent on closing the button, which is why no selection question follows.
    EXPECT_EQ(r->calls(), (Log{"didEndEditing[0, 1]"}));  // and no selection
    EXPECT_FALSE(table->cellForRowAtIndexPath(IndexPath(0, 1))->deleteConfirmationButton());
    screen->rightClick(rowPoint(IndexPath(0, 1)));
    // Any button left showing would scroll along with its row, so wheel movement closes it too.
    screen->wheel(Point(100, 100), 0, 40);
    EXPECT_FALSE(table->rowShowingDeleteConfirmation());
    // A right click on a row that cannot be deleted is left to others.
    r->editable = false;
    EXPECT_FALSE(screen->rightClick(rowPoint(IndexPath(0, 3))));
}

// ---------------------------------------------------------------- editing mode

TEST_F(TableTest, EditingModeShowsControlsAndIndents) {
    // The rows are editable but not movable, which is why a delete control appears and a grip does
    // not.
    auto r = Rows::make({Rows::numbered("r", 10)});
    r->editable = true;
    r->deleteOnCommit = TableViewRowAnimation::None;
    show(r);
    table->setEditing(true, true);
    screen->advance(0.4);
    auto cell = table->cellForRowAtIndexPath(IndexPath(0, 1));
    ASSERT_TRUE(cell->editingControl());
    EXPECT_TRUE(cell->isEditing());
    // The content moves 32 points to the right to make room for the control.
    EXPECT_EQ(cell->contentView().frame().x(), 32);
    EXPECT_FALSE(cell->reorderControl());
    // Tapping the minus shows the button; tapping it deletes.
    screen->tap(ctltest::centreOf(*cell->editingControl()));
    ASSERT_TRUE(cell->deleteConfirmationButton());
    // The control's description tells whether the minus has turned to its open position.
    EXPECT_NE(cell->editingControl()->describe().find("turned"), std::string::npos);
    screen->advance(0.3);
    screen->tap(ctltest::centreOf(*cell->deleteConfirmationButton()));
    // In editing mode the log has only the commit. The begin and end calls seen with a swipe are
    // not sent here.
    EXPECT_EQ(r->calls(), (Log{"commitDelete[0, 1]"}));
    EXPECT_EQ(table->numberOfRowsInSection(0), 9);
    // No selection while editing unless allowed.
    r->log.clear();
    // At x 200 the tap is on the content, clear of the control at the left.
    screen->tap(rowPoint(IndexPath(0, 3), 200));
    EXPECT_EQ(r->calls(), Log{});
    table->setAllowsSelectionDuringEditing(true);
    screen->advance(0.5);  // rows moving into place take no touches
    screen->tap(rowPoint(IndexPath(0, 3), 200));
    EXPECT_EQ(r->calls(), (Log{"willSelect[0, 3]", "didSelect[0, 3]"}));
    table->setEditing(false, false);
    screen->runTurn();
    // Leaving editing mode takes the controls away again and returns the content to the left edge.
    EXPECT_FALSE(table->cellForRowAtIndexPath(IndexPath(0, 3))->editingControl());
    EXPECT_EQ(table->cellForRowAtIndexPath(IndexPath(0, 3))->contentView().frame().x(), 0);
}

TEST_F(TableTest, InsertControlCommitsAnInsert) {
    auto r = Rows::make({Rows::numbered("r", 3)});
    r->editable = true;
    r->editStyle = TableViewCellEditingStyle::Insert;
    show(r);
    table->setEditing(true, false);
    screen->runTurn();
    auto cell = table->cellForRowAtIndexPath(IndexPath(0, 2));
    ASSERT_TRUE(cell->editingControl());
    EXPECT_NE(cell->editingControl()->describe().find("InsertControl"), std::string::npos);
    // An insert needs no confirmation: the first tap on the control commits it.
    screen->tap(ctltest::centreOf(*cell->editingControl()));
    EXPECT_EQ(r->calls(), (Log{"commitInsert[0, 2]"}));
}

TEST_F(TableTest, ReorderMovesARowAndTellsTheDataSource) {
    auto r = Rows::make({Rows::numbered("a", 5), Rows::numbered("b", 5)});
    r->editable = true;
    r->movable = true;
    show(r);
    table->setEditing(true, false);
    screen->runTurn();
    auto cell = table->cellForRowAtIndexPath(IndexPath(0, 0));
    ASSERT_TRUE(cell->reorderControl());
    // The grip's position is read once, before the drag starts, because the cell moves with the
    // finger.
    Point grip = ctltest::centreOf(*cell->reorderControl());
    // Down by two and a half rows: a0 lands after a2.
    dragPath(*screen, grip, grip + Point(0, 44 * 2 + 10), 10, 0.5);
    screen->advance(0.3);
    // The grip starts at the middle of row 0, at 22, and moves 98 points to 120. That is inside
    // row 2, which covers 88 to 132.
    EXPECT_EQ(r->calls(), (Log{"move[0, 0]->[0, 2]"}));
    EXPECT_EQ(r->sections[0], (std::vector<std::string>{"a1", "a2", "a0", "a3", "a4"}));
    // The dragged cell itself is kept for the new position and is not replaced by a fresh one.
    EXPECT_EQ(table->cellForRowAtIndexPath(IndexPath(0, 2)), cell);
    EXPECT_EQ(cell->frame().y(), 88);
    EXPECT_EQ(visibleTexts(*table)[0], "a1");
    EXPECT_EQ(y(), 0);  // the table did not scroll meanwhile

    // Into the other section: refused, the row snaps back.
    r->sameSectionMovesOnly = true;
    r->log.clear();
    // Row 4 is the last of its section. With no headers, the next section follows directly below
    // it.
    cell = table->cellForRowAtIndexPath(IndexPath(0, 4));
    grip = ctltest::centreOf(*cell->reorderControl());
    dragPath(*screen, grip, grip + Point(0, 44 * 2), 10, 0.5);
    screen->advance(0.3);
    EXPECT_EQ(r->calls(), Log{});
    EXPECT_EQ(table->cellForRowAtIndexPath(IndexPath(0, 4)), cell);
    // Allowed, it moves across.
    r->sameSectionMovesOnly = false;
    // The earlier grip point still fits, because the refused row went back to its old place.
    dragPath(*screen, grip, grip + Point(0, 44 * 2), 10, 0.5);
    screen->advance(0.3);
    // Two rows down: past b0 and b1 (the rows above close up as it leaves).
    EXPECT_EQ(r->calls(), (Log{"move[0, 4]->[1, 2]"}));
    // The table's counts have to follow the move across sections: 5 and 5 become 4 and 6.
    EXPECT_EQ(table->numberOfRowsInSection(0), 4);
    EXPECT_EQ(table->numberOfRowsInSection(1), 6);
    EXPECT_EQ(r->sections[1], (std::vector<std::string>{"b0", "b1", "a4", "b2", "b3", "b4"}));
}

// ---------------------------------------------------------------- changes

TEST_F(TableTest, InsertedRowsFadeInAndOthersMoveDown) {
    auto r = Rows::make({Rows::numbered("r", 10)});
    show(r);
    // Kept so that the test can show that the row's existing cell moves, and is not built again.
    auto third = table->cellForRowAtIndexPath(IndexPath(0, 2));
    // The model gets the new row before the table is told, since the table asks for the new count
    // during the insert.
    r->sections[0].insert(r->sections[0].begin() + 1, "new");
    table->insertRowsAtIndexPaths({IndexPath(0, 1)}, TableViewRowAnimation::Fade);
    EXPECT_EQ(table->numberOfRowsInSection(0), 11);
    EXPECT_TRUE(table->isAnimatingUpdates());
    auto fresh = table->cellForRowAtIndexPath(IndexPath(0, 1));
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->textLabel().text(), "new");
    // The old row 2 is row 3 after the insert at 1, and it still has the same cell.
    EXPECT_EQ(table->cellForRowAtIndexPath(IndexPath(0, 3)), third);
    EXPECT_EQ(third->frame().y(), 132);  // the model value at once …
    screen->advance(0.15);
    // … while the screen shows them on their way.
    EXPECT_GT(third->presentationFrame().y(), 88);
    // The cell is on its way from 2 * 44 = 88 to 3 * 44 = 132, and the new row is partly faded in.
    EXPECT_LT(third->presentationFrame().y(), 132);
    EXPECT_GT(fresh->presentationAlpha(), 0);
    EXPECT_LT(fresh->presentationAlpha(), 1);
    screen->advance(0.3);
    // 0.45 seconds after the insert the animation is over and the drawn position has caught up
    // with the frame.
    EXPECT_FALSE(table->isAnimatingUpdates());
    EXPECT_EQ(third->presentationFrame().y(), 132);
    EXPECT_EQ(visibleTexts(*table)[1], "new");
}

TEST_F(TableTest, DeletedRowsSlideAwayAndAreRecycled) {
    auto r = Rows::make({Rows::numbered("r", 20)});
    show(r);
    auto gone = table->cellForRowAtIndexPath(IndexPath(0, 1));
    r->sections[0].erase(r->sections[0].begin() + 1);
    table->deleteRowsAtIndexPaths({IndexPath(0, 1)}, TableViewRowAnimation::Right);
    EXPECT_EQ(gone->superview(), table.get());  // still leaving
    // During the slide the cell is still a subview but no longer stands for a row, so looking it
    // up finds no index path.
    EXPECT_FALSE(table->indexPathForCell(*gone));
    screen->advance(0.15);
    EXPECT_GT(gone->presentationFrame().x(), 0);
    screen->advance(0.3);
    // Once the slide has ended, the cell leaves the table and becomes available for reuse.
    EXPECT_EQ(gone->superview(), nullptr);
    EXPECT_EQ(visibleTexts(*table)[1], "r2");
    // It went back to the pool: the next row that needs one gets it.
    size_t pooled = table->reusableCellCount();
    EXPECT_GE(pooled, 1u);
    // A row scrolled in from below slid up from where it was.
    EXPECT_EQ(table->visibleCells().size(), 11u);
}

TEST_F(TableTest, BatchedChangesAndSections) {
    auto r = Rows::make({Rows::numbered("a", 3), Rows::numbered("b", 3)});
    r->headerTitles = {{0, "A"}, {1, "B"}};
    show(r);
    // Delete a1 and insert x at 0, in one batch: deletions name old rows.
    r->sections[0] = {"x", "a0", "a2"};
    // Inside a batch, insertions name rows of the new model and deletions rows of the old one,
    // whatever the order of the calls. Deleting row 1 therefore removes a1. Done one after the
    // other, the insert would have moved a0 there.
    table->beginUpdates();
    table->insertRowsAtIndexPaths({IndexPath(0, 0)}, TableViewRowAnimation::Fade);
    table->deleteRowsAtIndexPaths({IndexPath(0, 1)}, TableViewRowAnimation::Fade);
    // The changes take effect together here, and the row counts have to match the model by then.
    table->endUpdates();
    screen->advance(0.5);
    EXPECT_EQ(visibleTexts(*table), (std::vector<std::string>{"x", "a0", "a2", "b0", "b1", "b2"}));
    // Insert a section between them.
    r->sections.insert(r->sections.begin() + 1, {"m0", "m1"});
    r->headerTitles = {{0, "A"}, {1, "M"}, {2, "B"}};
    table->insertSections({1}, TableViewRowAnimation::Fade);
    screen->advance(0.5);
    EXPECT_EQ(table->numberOfSections(), 3);
    EXPECT_EQ(visibleTexts(*table), (std::vector<std::string>{"x", "a0", "a2", "m0", "m1", "b0", "b1", "b2"}));
    // Above this header are the first section, 22 + 3 * 44 = 154, and the new one, 22 + 2 * 44 =
    // 110, which makes 264.
    EXPECT_EQ(table->rectForHeaderInSection(2).y(), 22 + 132 + 22 + 88);
    // Delete the first section.
    r->sections.erase(r->sections.begin());
    r->headerTitles = {{0, "M"}, {1, "B"}};
    table->deleteSections({0}, TableViewRowAnimation::None);
    // With no animation the rows can be read immediately after the call.
    EXPECT_EQ(visibleTexts(*table), (std::vector<std::string>{"m0", "m1", "b0", "b1", "b2"}));
    // Reload a row: a new cell with the new text.
    r->sections[1][1] = "changed";
    table->reloadRowsAtIndexPaths({IndexPath(1, 1)}, TableViewRowAnimation::Fade);
    screen->advance(0.5);
    EXPECT_EQ(table->cellForRowAtIndexPath(IndexPath(1, 1))->textLabel().text(), "changed");
    // Reload a section with a different number of rows.
    r->sections[0] = {"m0"};
    // A section reload may change its number of rows, here from two to one, without any
    // announcement for the single rows.
    table->reloadSections({0}, TableViewRowAnimation::Fade);
    screen->advance(0.5);
    EXPECT_EQ(visibleTexts(*table), (std::vector<std::string>{"m0", "b0", "changed", "b2"}));
}

TEST_F(TableTest, ChangesThatDoNotAddUpReloadEverything) {
    auto r = Rows::make({Rows::numbered("r", 5)});
    show(r);
    r->sections[0].push_back("extra");
    r->sections[0].push_back("more");
    // Only one insert announced for two new rows.
    table->insertRowsAtIndexPaths({IndexPath(0, 5)}, TableViewRowAnimation::Fade);
    // Five old rows and one insert make 6, but the model has 7. The table then drops the announced
    // change and reads everything again, so both new rows appear.
    EXPECT_EQ(table->numberOfRowsInSection(0), 7);
    EXPECT_EQ(visibleTexts(*table).back(), "more");
}

TEST_F(TableTest, SelectionFollowsChanges) {
    auto r = Rows::make({Rows::numbered("r", 10)});
    show(r);
    table->selectRowAtIndexPath(IndexPath(0, 4), false, TableViewScrollPosition::None);
    r->sections[0].erase(r->sections[0].begin());
    table->deleteRowsAtIndexPaths({IndexPath(0, 0)}, TableViewRowAnimation::None);
    // Deleting a row above the selected one moves the selection from 4 to 3, so it stays on the
    // same item.
    EXPECT_EQ(table->indexPathForSelectedRow(), IndexPath(0, 3));
    r->sections[0].erase(r->sections[0].begin() + 3);
    table->deleteRowsAtIndexPaths({IndexPath(0, 3)}, TableViewRowAnimation::None);
    // This time the selected row itself is deleted, and the selection is cleared and not handed to
    // its neighbour.
    EXPECT_FALSE(table->indexPathForSelectedRow());
}

// ---------------------------------------------------------------- section index

TEST_F(TableTest, SectionIndexJumpsToSections) {
    std::vector<std::vector<std::string>> s;
    // Makes five sections, A to E, of eight rows each. A section with its header is 22 + 8 * 44 =
    // 374 points high.
    for (int i = 0; i < 5; ++i) s.push_back(Rows::numbered(std::string(1, char('A' + i)), 8));
    auto r = Rows::make(s);
    r->indexTitles = {kTableViewIndexSearch, "A", "B", "C", "D", "E", "F"};
    // F is in the list of titles but has no entry here, which gives the test a title that leads to
    // no section.
    r->indexSections = {{"A", 0}, {"B", 1}, {"C", 2}, {"D", 3}, {"E", 4}};
    for (int i = 0; i < 5; ++i) r->headerTitles[i] = std::string(1, char('A' + i));
    show(r);
    EXPECT_EQ(table->sectionIndexTitles().size(), 7u);
    // Cells leave room for the index.
    EXPECT_EQ(table->visibleCells()[0]->frame().width(), 320 - 28);
    table->chooseSectionIndexTitle(3);  // C
    // The search symbol is entry 0, so entry 3 is C, the third section, which starts at 2 * 374 =
    // 748.
    EXPECT_EQ(y(), 2 * (22 + 8 * 44));
    EXPECT_EQ(r->log.back(), "index.C");
    // A title without a section moves nothing.
    table->chooseSectionIndexTitle(6);
    EXPECT_EQ(y(), 2 * (22 + 8 * 44));
    // The search symbol goes to the very top.
    table->setContentInset(EdgeInsets(0, 0, 0, 0));
    table->chooseSectionIndexTitle(0);
    EXPECT_EQ(y(), 0);
    // By touch: the index view at the right edge.
    screen->runTurn();
    // The index view is an internal subview with no accessor used here, so it is found by the
    // start of its description.
    View* index = nullptr;
    for (auto& v : table->subviews()) {
        if (v->describe().rfind("SectionIndex", 0) == 0) index = v.get();
    }
    ASSERT_TRUE(index);
    EXPECT_EQ(index->frame().maxX(), 320);
    Rect e = static_cast<Control*>(index)->convertRectTo(Rect(0, 0, 28, 480), nullptr);
    (void)e;
    // Drag down the index from B to E: the table follows, nothing is selected.
    Point top = index->convertPointTo(Point(14, 240 - 7 * 8 + 16 * 2 + 8), nullptr);
    // The seven titles are 16 points high each and centred on 240, so they start at 184. B is the
    // third, with its middle at 184 + 32 + 8 = 224, and a drag of 48 points passes three titles to
    // reach E.
    dragPath(*screen, top, top + Point(0, 16 * 3), 6, 0.3);
    // Section E starts at 4 * 374 = 1496, but the content of 1870 points allows an offset of at
    // most 1390, so the table stops at its end.
    EXPECT_EQ(y(), std::min(4 * (22 + 8 * 44.0), table->maximumContentOffset().y));
    EXPECT_FALSE(table->indexPathForSelectedRow());
}

// ---------------------------------------------------------------- hooks

namespace {

// Stands for a table subclass that listens to the end of touches while keeping the normal
// behaviour.
class HookTable : public TableView {
public:
    using TableView::TableView;
    void touchesEnded(const TouchList& touches, const Event& event) override {
        // The base class runs first. Without this call the tap would count here but would not
        // select the row.
        TableView::touchesEnded(touches, event);
        ++ended;
    }
    int ended = 0;
};

}  // namespace

TEST_F(TableTest, SubclassSeesTouchesEnded) {
    auto hooked = std::make_shared<HookTable>(Rect(0, 0, 320, 480));
    // The fixture's table leaves the screen so that the subclass alone gets the touches. The
    // second pointer, hooked, keeps access to the counter.
    table->removeFromSuperview();
    table = hooked;
    root->addSubview(table);
    show(Rows::make({Rows::numbered("r", 5)}));
    screen->tap(rowPoint(IndexPath(0, 1)));
    EXPECT_EQ(hooked->ended, 1);
    EXPECT_EQ(table->indexPathForSelectedRow(), IndexPath(0, 1));
}

TEST_F(TableTest, ShortListStillPullsForRefresh) {
    show(Rows::make({Rows::numbered("r", 2)}));
    // Two rows are 88 points, far less than the screen, yet the table can still be pulled more
    // than 60 points past its top before it springs back.
    for (int i = 0; i < 4; ++i) screen->wheel(Point(100, 100), 0, -40);
    EXPECT_LT(y(), -60);
    screen->advance(1.5);
    EXPECT_EQ(y(), 0);
}

TEST_F(TableTest, LoadMoreDepthIsReachableByDrag) {
    // A phone list's table is 367 points high; load-more arms 97 points past the end.
    table->setFrame(Rect(0, 0, 320, 367));
    show(Rows::make({Rows::numbered("r", 30)}));
    double contentHeight = table->contentSize().height;
    // Starts at the very end, 30 * 44 - 367 = 953, so further upward movement goes beyond the
    // content.
    table->setContentOffset(Point(0, table->maximumContentOffset().y));
    double deepest = 0;
    rows->log.clear();
    screen->touchDown(Point(160, 340));
    for (int i = 1; i <= 12; ++i) {
        screen->advance(0.04);
        screen->touchMove(Point(160, 340 - 20.0 * i));
        deepest = std::max(deepest, y());
    }
    // 1320 - 270 = 1050, which is 97 points past the end at 953. The finger travels 240 points, so
    // the resistance past the end must let enough of that through.
    EXPECT_GT(deepest, contentHeight - 270);
    // Resting before the release leaves no momentum, so what follows is only the spring back to
    // the end.
    screen->advance(0.3);
    screen->touchUp(Point(160, 100));
    screen->advance(1.5);
    EXPECT_EQ(y(), table->maximumContentOffset().y);
}

TEST_F(TableTest, ShrinkingContentBringsTheEndIntoView) {
    auto r = Rows::make({Rows::numbered("r", 100)});
    show(r);
    table->setContentOffset(Point(0, table->maximumContentOffset().y));
    r->sections[0].resize(20);
    table->reloadData();
    // Twenty rows are 880 points high, so the old offset is pulled back to 880 - 480 = 400. Five
    // rows fit on the screen, and then only 0 remains.
    EXPECT_EQ(y(), 20 * 44 - 480);
    r->sections[0].resize(5);
    table->reloadData();
    EXPECT_EQ(y(), 0);
}

TEST_F(TableTest, SeparatorsFollowStyleAndColour) {
    auto r = Rows::make({Rows::numbered("r", 5)});
    r->configure = [](TableViewCell& c, const IndexPath&) { c.textLabel().setText(""); };
    show(r);
    table->setSeparatorColor(Color(1, 0, 0));
    gfx::Image img = screen->snapshot();
    // Row 0 covers 0 to 44, so 43 is its last line, where the separator is drawn.
    EXPECT_TRUE(uitest::near(img.pixelARGB(100, 43), 0xff0000));
    table->setSeparatorStyle(TableViewCellSeparatorStyle::None);
    img = screen->snapshot();
    EXPECT_TRUE(uitest::near(img.pixelARGB(100, 43), 0xffffff));
    // Without a separator the content view has the full 44 points of the row.
    EXPECT_EQ(table->cellForRowAtIndexPath(IndexPath(0, 0))->contentView().frame().height(), 44);
}

TEST_F(TableTest, CustomSelectedBackgroundShowsWhileSelected) {
    auto r = Rows::make({Rows::numbered("r", 5)});
    r->configure = [](TableViewCell& c, const IndexPath&) {
        auto bg = std::make_shared<View>();
        // A green of 0.8 becomes 204, or 0xCC, in the snapshot, which is the value compared below.
        bg->setBackgroundColor(Color(0, 0.8, 0));
        c.setSelectedBackgroundView(bg);
    };
    show(r);
    // Selecting and deselecting without animation lets each snapshot show the final look with no
    // waiting.
    table->selectRowAtIndexPath(IndexPath(0, 1), false, TableViewScrollPosition::None);
    gfx::Image img = screen->snapshot();
    EXPECT_TRUE(uitest::near(img.pixelARGB(300, 66), 0x00cc00));
    table->deselectRowAtIndexPath(IndexPath(0, 1), false);
    img = screen->snapshot();
    EXPECT_TRUE(uitest::near(img.pixelARGB(300, 66), 0xffffff));
}

TEST_F(TableTest, DelegateAndDataSourceAreHeldWeakly) {
    auto r = Rows::make({Rows::numbered("r", 5)});
    show(r);
    // The fixture and the test each hold a reference, and both have to go before the source is
    // destroyed.
    rows.reset();
    r.reset();
    table->reloadData();
    // A table whose source has vanished reports no sections. The snapshot after it shows that
    // drawing copes with this as well.
    EXPECT_EQ(table->numberOfSections(), 0);
    screen->snapshot();
}

TEST(TableViewCellLabels, AnAlignmentChosenForAStyledLabelStays) {
    for (TableViewCellStyle style : {TableViewCellStyle::Value1, TableViewCellStyle::Value2}) {
        // The cell needs no table or screen, so this test runs without the fixture.
        TableViewCell cell(style);
        cell.textLabel().setTextAlignment(TextAlign::Center);
        cell.detailTextLabel()->setTextAlignment(TextAlign::Center);
        EXPECT_EQ(cell.textLabel().textAlignment(), TextAlign::Center) << int(style);
        EXPECT_EQ(cell.detailTextLabel()->textAlignment(), TextAlign::Center) << int(style);
    }
    // These are the alignments the two styles set by themselves. They give the loop above its
    // meaning: choosing Center there has to win over a style default of Right.
    EXPECT_EQ(TableViewCell(TableViewCellStyle::Value2).textLabel().textAlignment(), TextAlign::Right);
    EXPECT_EQ(TableViewCell(TableViewCellStyle::Value1).detailTextLabel()->textAlignment(), TextAlign::Right);
}

namespace {

// A data source that sets the separators by its row count while the table
// asks for it: the cells still on screen name rows of the model being built.
class RestylingRows : public Rows {
public:
    int tableViewNumberOfRowsInSection(ui::TableView& t, int s) override {
        // Adds up all sections, not just the one asked about, so an empty section beside a filled
        // one still gets separators.
        size_t all = 0;
        for (const auto& section : sections) all += section.size();
        // This calls back into the table in the middle of its reload, when its cells still belong
        // to the previous rows.
        t.setSeparatorStyle(all > 0 ? TableViewCellSeparatorStyle::SingleLine : TableViewCellSeparatorStyle::None);
        return Rows::tableViewNumberOfRowsInSection(t, s);
    }
};

TEST_F(TableTest, DataSourceMayRestyleTheTableWhileItCountsRows) {
    auto r = std::make_shared<RestylingRows>();
    r->sections = {{"a", "b"}, {"c"}};
    show(r);
    EXPECT_EQ(visibleTexts(*table), (std::vector<std::string>{"a", "b", "c"}));
    // The hardest case for the callback: three cells are on screen while the new model has no rows
    // for any of them to match.
    r->sections = {{}, {}};
    table->reloadData();
    EXPECT_TRUE(visibleTexts(*table).empty());
    EXPECT_EQ(table->separatorStyle(), TableViewCellSeparatorStyle::None);
    r->sections = {{"d"}, {"e"}};
    table->reloadData();
    EXPECT_EQ(visibleTexts(*table), (std::vector<std::string>{"d", "e"}));
    EXPECT_EQ(table->separatorStyle(), TableViewCellSeparatorStyle::SingleLine);
    // The first section is now empty and the second is not, so the count is 1 and the remaining
    // row keeps its separator style.
    r->sections = {{}, {"e"}};
    table->reloadData();
    EXPECT_EQ(visibleTexts(*table), std::vector<std::string>{"e"});
}

}  // namespace
