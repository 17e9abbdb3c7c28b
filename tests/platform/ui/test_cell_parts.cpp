// Cells kept ahead for every row whose parts (content subviews, background,
// built-in accessory) are made from what the cell's maker holds: made when
// the cell enters a view tree or is looked into, let go when the cell has
// been out of every tree while more such cells were made since than the
// parts budget keeps, made again identically (the same dump, the same
// pixels) with the cell's own state (selection, accessory, editing) kept.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "TableTestUtil.h"
#include "core/Notifications.h"
#include "ui/Application.h"
#include "ui/PictureBudget.h"

namespace {

using tabletest::TableScreenTest;

constexpr int kRows = 60;
constexpr double kRowHeight = 60;
constexpr int64_t kShown = 9;  // rows a 480-point table shows at most (8 whole ones)
constexpr int64_t kKeptCells = 4;  // beside the cells on screen

// What a row shows; the list changes it, the cell's maker reads it.
struct RowRecord {
    std::string title;
    bool unread = false;
};

// A picture of the row's state in its own drawing (a drawRect view).
class UnreadMark : public ui::View {
public:
    UnreadMark(const ui::Rect& frame, bool unread) : View(frame), unread_(unread) {}
    void drawRect(gfx::Context& ctx, const ui::Rect&) override {
        ctx.setFillColor(unread_ ? ui::Color(0.9, 0.2, 0.1) : ui::Color(0.7, 0.7, 0.7));
        ctx.fillRect(bounds());
    }
    std::string describe() const override { return View::describe() + (unread_ ? " unread" : " read"); }

private:
    bool unread_;
};

// One cell per row, built ahead and handed back each time (as the topic list does).
class KeptRows : public ui::TableViewDataSource, public ui::TableViewDelegate {
public:
    std::vector<std::shared_ptr<RowRecord>> records;
    std::vector<std::shared_ptr<ui::TableViewCell>> cells;
    int made = 0;  // how often a maker ran
    std::vector<std::string> log;

    void build(int rows) {
        for (int i = 0; i < rows; ++i) {
            auto record = std::make_shared<RowRecord>(RowRecord{"Row " + std::to_string(i), i % 3 == 0});
            auto cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "kept");
            cell->setPartsMaker([this, record](ui::TableViewCell& c) {
                ++made;
                c.setBackgroundView(std::make_shared<ui::View>());
                c.backgroundView()->setBackgroundColor(ui::Color(0.95, 0.95, 0.85));
                auto title = std::make_shared<ui::Label>(record->title, ui::Rect(40, 10, 200, 24));
                title->setTag(2);
                title->setHighlightedTextColor(ui::Color::white());
                c.contentView().addSubview(title);
                c.contentView().addSubview(std::make_shared<UnreadMark>(ui::Rect(8, 14, 20, 20), record->unread));
            });
            cell->setAccessoryType(i % 2 ? ui::TableViewCellAccessoryType::DetailDisclosureButton
                                         : ui::TableViewCellAccessoryType::DisclosureIndicator);
            records.push_back(record);
            cells.push_back(cell);
        }
    }

    int tableViewNumberOfRowsInSection(ui::TableView&, int) override { return int(cells.size()); }
    std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView&, const ui::IndexPath& p) override {
        return cells[size_t(p.row)];
    }
    double tableViewHeightForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override { return kRowHeight; }
    bool tableViewCanEditRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override { return true; }
    void tableViewAccessoryButtonTappedForRowWithIndexPath(ui::TableView&, const ui::IndexPath& p) override {
        log.push_back("accessory" + p.toString());
    }
    void tableViewDidSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath& p) override {
        log.push_back("didSelect" + p.toString());
    }
};

class CellPartsTest : public TableScreenTest {
protected:
    void SetUp() override {
        TableScreenTest::SetUp();
        savedLimit_ = ui::cellPartsBudget().limit();
        rows = std::make_shared<KeptRows>();
        rows->build(kRows);
        table->setDataSource(rows);
        table->setDelegate(rows);
        table->reloadData();
        screen->runTurn();
        // The budget counts the cells on screen too.
        ui::cellPartsBudget().setLimit(kShown + kKeptCells);
    }
    void TearDown() override {
        table.reset();
        rows.reset();
        ui::cellPartsBudget().setLimit(savedLimit_);
        TableScreenTest::TearDown();
    }
    ui::TableViewCell& cell(int row) { return *rows->cells[size_t(row)]; }
    void scrollTo(double y) {
        table->setContentOffset(ui::Point(0, y));
        screen->runTurn();
    }
    // To the end and back: every row passes through the screen, so the first
    // rows are far more than the budget's cells away in between.
    void scrollAwayAndBack() {
        scrollTo(table->maximumContentOffset().y);
        scrollTo(0);
    }

    std::shared_ptr<KeptRows> rows;
    int64_t savedLimit_ = 0;
};

TEST_F(CellPartsTest, OnlyCellsNearTheScreenHoldTheirParts) {
    // The first screen's rows are made; rows never shown are not.
    EXPECT_TRUE(cell(0).partsMade());
    EXPECT_FALSE(cell(40).partsMade());
    EXPECT_TRUE(cell(40).hasPartsMaker());
    const int shown = int(table->visibleCells().size());
    EXPECT_EQ(rows->made, shown);

    scrollTo(table->maximumContentOffset().y);
    // On screen: made, whatever the budget; out of it: at most the budget's cells.
    int kept = 0;
    for (int i = 0; i < kRows; ++i) {
        const bool onScreen = cell(i).superview() != nullptr;
        if (onScreen) {
            EXPECT_TRUE(cell(i).partsMade()) << i;
        } else if (cell(i).partsMade()) {
            ++kept;
        }
    }
    EXPECT_EQ(kept, kShown + kKeptCells - int64_t(table->visibleCells().size()));
    EXPECT_FALSE(cell(0).partsMade());
    // A released cell holds no views but its content and separator.
    EXPECT_TRUE(cell(0).contentViewPtr() != nullptr);
}

TEST_F(CellPartsTest, ARowScrolledBackShowsTheSameTreeAndPixels) {
    const std::string before = ui::dumpViewTree(*table);
    const gfx::Image pixels = screen->snapshot();
    scrollAwayAndBack();
    EXPECT_EQ(ui::dumpViewTree(*table), before);
    const gfx::Image again = screen->snapshot();
    ASSERT_EQ(again.pixelHeight(), pixels.pixelHeight());
    ASSERT_EQ(again.pixelWidth(), pixels.pixelWidth());
    int differing = 0;
    for (int y = 0; y < pixels.pixelHeight(); ++y) {
        for (int x = 0; x < pixels.pixelWidth(); ++x) {
            if (again.pixelARGB(x, y) != pixels.pixelARGB(x, y)) ++differing;
        }
    }
    EXPECT_EQ(differing, 0);
}

// What a row keeps of its own while its parts are let go, and shows again.
struct KeptState {
    const char* name;
    std::function<void(ui::TableView&, ui::TableViewCell&)> apply;
    const char* expected;  // in the row's dump line, or in its subtree
};

TEST_F(CellPartsTest, TheCellsOwnStateSurvivesItsParts) {
    const std::vector<KeptState> cases = {
        {"selected",
         [](ui::TableView& t, ui::TableViewCell&) {
             t.selectRowAtIndexPath(ui::IndexPath(0, 1), false, ui::TableViewScrollPosition::None);
         },
         " selected"},
        {"editing", [](ui::TableView& t, ui::TableViewCell&) { t.setEditing(true, false); }, " editing"},
        {"custom accessory",
         [](ui::TableView&, ui::TableViewCell& c) {
             // Row 1 is read: only its accessory shows "unread".
             c.setAccessoryView(std::make_shared<UnreadMark>(ui::Rect(0, 0, 12, 12), true));
         },
         " unread"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        scrollTo(0);
        k.apply(*table, cell(1));
        screen->runTurn();
        const std::string before = ui::dumpViewTree(cell(1));
        ASSERT_NE(before.find(k.expected), std::string::npos) << before;
        scrollTo(table->maximumContentOffset().y);
        ASSERT_FALSE(cell(1).partsMade());
        scrollTo(0);
        EXPECT_EQ(ui::dumpViewTree(cell(1)), before);
        // Back to the plain state for the next case.
        table->setEditing(false, false);
        if (auto sel = table->indexPathForSelectedRow()) table->deselectRowAtIndexPath(*sel, false);
        cell(1).setAccessoryView(nullptr);
        screen->runTurn();
    }
}

TEST_F(CellPartsTest, AChangeToTheRecordShowsWhenTheRowComesBack) {
    scrollTo(table->maximumContentOffset().y);
    ASSERT_FALSE(cell(0).partsMade());
    // The list marks the far row read and gives it new parts, as it restyles.
    rows->records[0]->unread = false;
    rows->records[0]->title = "Row 0 (read)";
    scrollTo(0);
    const std::string dump = ui::dumpViewTree(cell(0));
    EXPECT_NE(dump.find("\"Row 0 (read)\""), std::string::npos) << dump;
    EXPECT_NE(dump.find(" read"), std::string::npos) << dump;
    EXPECT_EQ(dump.find(" unread"), std::string::npos) << dump;
}

TEST_F(CellPartsTest, TheRebuiltDetailButtonAndSelectionStillWork) {
    scrollAwayAndBack();
    ui::Control* detail = cell(1).detailButton();
    ASSERT_NE(detail, nullptr);
    screen->tap(detail->convertPointTo(ui::Point(detail->bounds().width() / 2, detail->bounds().height() / 2), nullptr));
    screen->tap(cell(2).convertPointTo(ui::Point(100, kRowHeight / 2), nullptr));
    screen->advance(0.5);
    EXPECT_EQ(rows->log, (std::vector<std::string>{"accessory[0, 1]", "didSelect[0, 2]"}));
}

TEST_F(CellPartsTest, LookingIntoAFarCellMakesItsParts) {
    ui::TableViewCell& far = cell(50);
    ASSERT_FALSE(far.partsMade());
    const auto* title = dynamic_cast<const ui::Label*>(far.contentView().viewWithTag(2));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), "Row 50");
    EXPECT_NE(far.backgroundView(), nullptr);
    EXPECT_NE(ui::dumpViewTree(far).find("DisclosureIndicator"), std::string::npos) << ui::dumpViewTree(far);
    // A new maker lets the parts go; the next look makes the new ones.
    far.setPartsMaker([](ui::TableViewCell& c) { c.contentView().addSubview(std::make_shared<ui::View>()); });
    EXPECT_FALSE(far.partsMade());
    EXPECT_EQ(far.contentView().subviews().size(), 1u);
    EXPECT_EQ(far.backgroundView(), nullptr);
}

TEST_F(CellPartsTest, AMemoryWarningLetsGoOfEveryFarCellsParts) {
    scrollTo(table->maximumContentOffset().y);
    core::NotificationCenter::shared().post(ui::kApplicationDidReceiveMemoryWarningNotification);
    for (int i = 0; i < kRows; ++i) EXPECT_EQ(cell(i).partsMade(), cell(i).superview() != nullptr) << i;
}

TEST_F(CellPartsTest, ACellWithoutMakerKeepsEverything) {
    auto plain = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "plain");
    plain->textLabel().setText("Plain");
    plain->setAccessoryType(ui::TableViewCellAccessoryType::Checkmark);
    for (int i = 0; i < 3; ++i) scrollAwayAndBack();
    EXPECT_TRUE(plain->partsMade());
    EXPECT_EQ(plain->textLabel().text(), "Plain");
    EXPECT_NE(ui::dumpViewTree(*plain).find("Checkmark"), std::string::npos) << ui::dumpViewTree(*plain);
}

}  // namespace
