// Table data sources: the cell-class choice, cell reuse, labels, the stand-in
// model, and the list and sectioned data sources.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "toolkit/navigation/KXTableContentCell.h"
#include "toolkit/navigation/KXTableItemCell.h"
#include "toolkit/navigation/KXTableViewDataSource.h"
#include "toolkit/navigation/KXTextEditor.h"
#include "toolkit/style/KXStyledText.h"
#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/Switch.h"
#include "ui/TextField.h"
#include "ui/TextView.h"

namespace {

// Records, per cell handed out, the object the cell held when willAppear ran.
class RecordingListSource : public KXListDataSource {
public:
    using KXListDataSource::KXListDataSource;
    // Holds one entry per willAppear call, in call order. A cell that is not a KXTableViewCell, or
    // that holds no object yet, adds a null object, so setting the object too late would show up
    // here.
    std::vector<KXObject> seenAtWillAppear;
    void tableViewCellWillAppearAtIndexPath(ui::TableView&, ui::TableViewCell& cell, const ui::IndexPath&) override {
        auto* kx = dynamic_cast<KXTableViewCell*>(&cell);
        seenAtWillAppear.push_back(kx ? kx->object() : KXObject());
    }
};

}  // namespace

// Several special kinds are built through a more general kind's constructor but need their own
// cell: a KXTableMoreButton must give KXTableMoreButtonCell and not stop at
// KXTableSubtitleItemCell. Others share a cell on purpose, as KXTableRightImageItem does with
// KXTableImageItem. Objects that are not items are chosen by type too: controls and text editors,
// other views, styled text, then the base cell for strings, numbers and null.
TEST(KXTableViewDataSourceTest, TheCellClassFollowsTheObjectsKindFirstMatchWinning) {
    KXTableView table(gfx::Rect(0, 0, 320, 480));
    KXTableViewDataSource source;
    struct Case {
        KXObject object;
        const char* cellClass;
    };
    const std::vector<Case> cases = {
        {KXTableSubtitleItem::itemWithTextSubtitle<KXTableMoreButton>("More", "s"), "KXTableMoreButtonCell"},
        {KXTableCaptionItem::itemWithTextCaption<KXTableSubtextItem>("t", "c"), "KXTableSubtextItemCell"},
        {KXTableCaptionItem::itemWithTextCaption<KXTableRightCaptionItem>("t", "c"), "KXTableRightCaptionItemCell"},
        {KXTableCaptionItem::itemWithTextCaption("t", "c"), "KXTableCaptionItemCell"},
        {KXTableSubtitleItem::itemWithTextSubtitle("t", "s"), "KXTableSubtitleItemCell"},
        {KXTableMessageItem::itemWithTitle("t", "c", "x", 0.0), "KXTableMessageItemCell"},
        {KXTableImageItem::itemWithTextImageURL("t", "u"), "KXTableImageItemCell"},
        {KXTableImageItem::itemWithTextImageURL<KXTableRightImageItem>("t", "u"), "KXTableImageItemCell"},
        {KXTableStyledTextItem::itemWithText(KXStyledText::textFromXHTML("<b>x</b>")), "KXStyledTextTableItemCell"},
        {KXTableActivityItem::itemWithText("busy"), "KXTableActivityItemCell"},
        {KXTableControlItem::itemWithCaption("c", std::make_shared<ui::Switch>()), "KXTableControlCell"},
        {KXTableViewItem::itemWithCaption("c", std::make_shared<ui::View>()), "KXTableFlushViewCell"},
        {KXTableTextItem::itemWithText("t"), "KXTableTextItemCell"},
        {KXTableTextItem::itemWithText<KXTableButton>("t"), "KXTableTextItemCell"},
        {KXTableTextItem::itemWithText<KXTableLongTextItem>("t"), "KXTableTextItemCell"},
        {std::make_shared<KXTableItem>(), "KXTableTextItemCell"},
        {KXStyledText::textFromXHTML("plain"), "KXStyledTextTableCell"},
        {std::make_shared<ui::Switch>(), "KXTableControlCell"},
        {std::make_shared<ui::Button>(), "KXTableControlCell"},
        {std::make_shared<ui::TextField>(), "KXTableControlCell"},
        {std::make_shared<ui::TextView>(), "KXTableControlCell"},
        {std::make_shared<KXTextEditor>(), "KXTableControlCell"},
        {std::make_shared<ui::Label>(), "KXTableFlushViewCell"},
        {std::make_shared<ui::View>(), "KXTableFlushViewCell"},
        {KXObject("a string"), "KXTableViewCell"},
        {KXObject(core::Value(int64_t(3))), "KXTableViewCell"},
        {KXObject(), "KXTableViewCell"},
    };
    for (const Case& c : cases) {
        // The table entries carry no names of their own, so the object's description is printed to
        // tell which one failed.
        EXPECT_EQ(source.tableViewCellClassForObject(table, c.object).name, c.cellClass) << c.object.description();
    }
}

TEST(KXTableViewDataSourceTest, AnEmptySourceAnswersNoRowsAndNoObjectAndStandsInAsItsOwnModel) {
    // The source is held by a shared pointer because the table is given it that way and model()
    // must later hand back this same object.
    auto source = std::make_shared<KXTableViewDataSource>();
    KXTableView table(gfx::Rect(0, 0, 320, 200));
    table.setDataSource(source);
    table.reloadData();
    EXPECT_EQ(table.numberOfRowsInSection(0), 0);
    EXPECT_TRUE(table.visibleCells().empty());
    EXPECT_TRUE(source->tableViewObjectForRowAtIndexPath(table, ui::IndexPath(0, 0)).isNull());
    // A lookup that finds nothing gives an empty result, not an index path such as (0, 0) that
    // could pass for a real row.
    EXPECT_FALSE(source->tableViewIndexPathForObject(table, KXObject("x")));

    // Until setModel is called, model() answers with the source itself. The cast makes both sides
    // KXModel pointers, so the addresses compared are those of the same base part.
    KXModelPtr model = source->model();
    EXPECT_EQ(model.get(), static_cast<KXModel*>(source.get()));
    EXPECT_TRUE(model->isLoaded());
    EXPECT_FALSE(model->isLoading() || model->isLoadingMore() || model->isOutdated());
    EXPECT_EQ(model->delegates(), nullptr) << "observers are not kept";
    // delegates() is null here, so the notification has to cope with a missing observer list;
    // returning at all is what is tested.
    model->didStartLoad();  // nobody to tell

    auto attached = std::make_shared<KXModel>();
    source->setModel(attached);
    EXPECT_EQ(source->model(), attached);
}

TEST(KXTableViewDataSourceTest, ACellWithoutAKindOfItsOwnIgnoresItsObject) {
    // A plain string matches none of the specific kinds, so its row gets the base cell class.
    auto source = KXListDataSource::dataSourceWithItems({KXObject("just text")});
    KXTableView table(gfx::Rect(0, 0, 320, 200));
    table.setDataSource(source);
    table.reloadData();
    auto cell = std::dynamic_pointer_cast<KXTableViewCell>(table.cellForRowAtIndexPath(ui::IndexPath(0, 0)));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->reuseIdentifier(), "KXTableViewCell");
    // The row's object is "just text", yet the cell reports null: the base cell drops what it is
    // given, and showing an object is left to the derived cells.
    EXPECT_TRUE(cell->object().isNull());
    // Passes when the label was never made and also when it exists with empty text;
    // textLabelIfMade is used so that the check itself does not create the label.
    EXPECT_FALSE(cell->textLabelIfMade() && !cell->textLabelIfMade()->text().empty());
}

TEST(KXTableViewDataSourceTest, ReusedCellsGetTheNewObjectBeforeTheyAppear) {
    // A short table: rows scroll out and their cells are reused further down.
    std::vector<KXObject> items;
    // Odd rows are text items and even rows are links. Both kinds map to KXTableTextItemCell, so a
    // reused cell may go from one kind to the other and must take on the new object fully.
    for (int i = 0; i < 40; ++i) {
        if (i % 2) {
            items.push_back(KXTableTextItem::itemWithText("text " + std::to_string(i)));
        } else {
            items.push_back(KXTableTextItem::itemWithText<KXTableLink>("link " + std::to_string(i)));
        }
    }
    auto source = std::make_shared<RecordingListSource>(items);
    // With rows of 44 points, 132 points show three rows at a time, far fewer than the 40 items.
    KXTableView table(gfx::Rect(0, 0, 320, 132));
    table.setDataSource(source);
    table.reloadData();
    // This first layout makes cells for the top rows; without it there would be nothing to reuse
    // after the jump.
    table.layoutIfNeeded();
    // An offset of 44 * 30 = 1320 puts row 30 at the top, so rows 30 to 32 are in view and row 31,
    // read below, has a cell.
    table.setContentOffset(gfx::Point(0, 44 * 30));
    table.layoutIfNeeded();
    EXPECT_LE(table.reusableCellCount(), 10u) << "two kinds share one cell class and its pool";

    // Guards the back() call below, which is undefined on an empty vector.
    ASSERT_FALSE(source->seenAtWillAppear.empty());
    auto cell = std::dynamic_pointer_cast<KXTableTextItemCell>(table.cellForRowAtIndexPath(ui::IndexPath(0, 31)));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->object(), items[31]);
    EXPECT_EQ(cell->textLabel().text(), "text 31");
    // Rows are prepared from top to bottom, so the last entry belongs to the last visible row. If
    // willAppear ran before the object was set, the entry would be null or the object of the row
    // the cell served before.
    EXPECT_EQ(source->seenAtWillAppear.back().item(), items[static_cast<size_t>(table.indexPathsForVisibleRows().back().row)].item());
}

TEST(KXTableViewDataSourceTest, LabelsStandForTheirObjects) {
    KXTableView table;
    KXTableViewDataSource source;
    // An item is labelled by its text, and a missing text gives an empty string instead of no
    // label. Values that are not items stand for themselves: the string unchanged, the integer 12
    // in decimal digits.
    EXPECT_EQ(source.tableViewLabelForObject(table, KXTableTextItem::itemWithText("Ann")), "Ann");
    EXPECT_EQ(source.tableViewLabelForObject(table, KXTableTextItem::itemWithText(std::nullopt)), "");
    EXPECT_EQ(source.tableViewLabelForObject(table, KXObject("Bob")), "Bob");
    EXPECT_EQ(source.tableViewLabelForObject(table, KXObject(core::Value(int64_t(12)))), "12");
}

TEST(KXTableViewDataSourceTest, RowHeightsComeFromTheObjectsCellClass) {
    KXTableView table(gfx::Rect(0, 0, 320, 480));
    // The source is never attached to the table: the height is worked out from the object's cell
    // class, with the table passed in as an argument. A text item without text still gets a
    // height, and the string falls back to the base cell's 44.
    auto source = KXListDataSource::dataSourceWithItems(
        {KXTableTextItem::itemWithText(std::nullopt), KXTableMessageItem::itemWithTitle("t", "c", "x", 0.0),
         KXObject("other")});
    EXPECT_EQ(source->tableViewHeightForRowByObject(table, ui::IndexPath(0, 0)), 20);
    EXPECT_EQ(source->tableViewHeightForRowByObject(table, ui::IndexPath(0, 1)), 90);
    EXPECT_EQ(source->tableViewHeightForRowByObject(table, ui::IndexPath(0, 2)), 44);
}

TEST(KXTableViewDataSourceTest, ATextEditorRowIsAControlRowFiveLinesHighThatTheEditorFills) {
    auto editor = std::make_shared<KXTextEditor>();
    // The font must be set before the height is asked for, since the height is five times this
    // font's line height.
    editor->setFont(gfx::Font::system(15));
    auto source = KXListDataSource::dataSourceWithItems({KXObject(editor), KXTableTextItem::itemWithText("below")});
    KXTableView table(gfx::Rect(0, 0, 320, 480));
    const double height = source->tableViewHeightForRowByObject(table, ui::IndexPath(0, 0));
    EXPECT_DOUBLE_EQ(height, 5 * editor->font().lineHeight());
    // Makes sure that the measured height differs from the ordinary row's 44, so the checks below
    // cannot pass with a default row.
    ASSERT_GT(height, 44);
    // Set before the reload so that the cell is built at the measured height; it applies to the
    // text row below as well.
    table.setRowHeight(height);
    table.setDataSource(source);
    table.reloadData();
    auto cell = std::dynamic_pointer_cast<KXTableControlCell>(table.cellForRowAtIndexPath(ui::IndexPath(0, 0)));
    ASSERT_NE(cell, nullptr);
    // The editor's frame is assigned during layout, so it has to run before the frame is read.
    cell->layoutIfNeeded();
    // The row's object is the control itself: the same editor is moved into the cell's content
    // view, not a copy of it.
    EXPECT_EQ(cell->control(), editor);
    EXPECT_EQ(editor->superview(), &cell->contentView());
    // The editor leaves 2 points free at the left and right and 4 at the top and bottom.
    EXPECT_EQ(editor->frame(), cell->contentView().bounds().insetBy(2, 4));
}

// ---- list ----

TEST(KXListDataSourceTest, ItemsAreMadeOnReadingAndRowsPastTheEndAreEmpty) {
    KXListDataSource source;
    KXTableView table;
    // hasItems has to be asked before items(), because reading items() creates the empty list and
    // turns the answer to true. Counting rows works without a list and gives 0.
    EXPECT_FALSE(source.hasItems());
    EXPECT_EQ(source.tableViewNumberOfRowsInSection(table, 0), 0);
    EXPECT_TRUE(source.items().empty());
    EXPECT_TRUE(source.hasItems());

    auto a = KXTableTextItem::itemWithText("a");
    auto b = KXTableTextItem::itemWithText("b");
    // items() returns a reference to the stored list, so assigning to it replaces the rows of the
    // source.
    source.items() = {a, b};
    EXPECT_EQ(source.tableViewNumberOfRowsInSection(table, 3), 2) << "any section";
    EXPECT_EQ(source.tableViewObjectForRowAtIndexPath(table, ui::IndexPath(0, 1)).item(), b);
    // With two items the valid rows are 0 and 1; row 2 gives a null object instead of reading past
    // the end.
    EXPECT_TRUE(source.tableViewObjectForRowAtIndexPath(table, ui::IndexPath(0, 2)).isNull());
    EXPECT_EQ(source.tableViewIndexPathForObject(table, b), ui::IndexPath(0, 1));
    EXPECT_FALSE(source.tableViewIndexPathForObject(table, KXTableTextItem::itemWithText("b")))
        << "an equal-looking but different item is another object";
}

TEST(KXListDataSourceTest, UserInfoIsFoundByIdentity) {
    auto info = std::make_shared<std::string>("ann");
    auto twin = std::make_shared<std::string>("ann");
    auto first = KXTableTextItem::itemWithText("first");
    // The first item carries an equal string in another object. A search by value would stop at
    // row 1, whereas the search by identity must go on to row 2.
    first->setUserInfo(twin);
    auto second = KXTableTextItem::itemWithText("second");
    second->setUserInfo(info);
    // The string at row 0 has no user info to compare; the search passes over it but still counts
    // it as a row.
    KXListDataSource source({KXObject("not an item"), first, second});
    EXPECT_EQ(source.indexPathOfItemWithUserInfo(info), ui::IndexPath(0, 2));
    EXPECT_FALSE(source.indexPathOfItemWithUserInfo(std::make_shared<std::string>("ann")));
}

// ---- sectioned ----

TEST(KXSectionedDataSourceTest, WithoutTitlesItIsOneUntitledSection) {
    auto a = KXTableTextItem::itemWithText("a");
    // The vector type is spelled out to choose the constructor for a flat list without titles.
    KXSectionedDataSource source(std::vector<KXObject>{a, KXTableTextItem::itemWithText("b")});
    KXTableView table;
    EXPECT_EQ(source.numberOfSectionsInTableView(table), 1);
    EXPECT_EQ(source.tableViewNumberOfRowsInSection(table, 0), 2);
    EXPECT_FALSE(source.tableViewTitleForHeaderInSection(table, 0));
    EXPECT_EQ(source.tableViewIndexPathForObject(table, a), ui::IndexPath(0, 0));
    // The result tells whether a section was removed, not whether an item was: it is false here
    // although the row count falls from 2 to 1.
    EXPECT_FALSE(source.removeItemAtIndexPath(ui::IndexPath(0, 0), true));
    EXPECT_EQ(source.tableViewNumberOfRowsInSection(table, 0), 1);
    EXPECT_FALSE(source.removeItemAtIndexPath(ui::IndexPath(1, 0)));
    EXPECT_EQ(source.tableViewNumberOfRowsInSection(table, 0), 1) << "only section 0 holds items";

    // Building without arguments gives one empty section, unlike the empty title list below, which
    // gives none.
    KXSectionedDataSource none;
    EXPECT_EQ(none.numberOfSectionsInTableView(table), 1);
    EXPECT_EQ(none.tableViewNumberOfRowsInSection(table, 0), 0);
    EXPECT_TRUE(none.tableViewObjectForRowAtIndexPath(table, ui::IndexPath(0, 0)).isNull());

    KXSectionedDataSource noTitles(std::vector<std::vector<KXObject>>{}, std::vector<std::string>{});
    EXPECT_EQ(noTitles.numberOfSectionsInTableView(table), 0) << "an empty title list means no sections";
}

TEST(KXSectionedDataSourceTest, ObjectListsOpenSectionsAtEachTitle) {
    auto early = KXTableTextItem::itemWithText("before any title");
    auto a = KXTableTextItem::itemWithText("a");
    auto b = KXTableTextItem::itemWithText("b");
    auto c = KXTableTextItem::itemWithText("c");
    // Strings act as titles and never become rows. Traced: early comes before any title and is
    // dropped, "First" opens section 0 with a and b, and "Second" opens section 1 with c.
    auto source = KXSectionedDataSource::dataSourceWithObjects({early, KXObject("First"), a, b, KXObject("Second"), c});
    KXTableView table;
    EXPECT_EQ(source->numberOfSectionsInTableView(table), 2);
    EXPECT_EQ(source->tableViewTitleForHeaderInSection(table, 1), "Second");
    EXPECT_EQ(source->tableViewNumberOfRowsInSection(table, 0), 2);
    EXPECT_FALSE(source->tableViewIndexPathForObject(table, early)) << "items before the first title are dropped";
    EXPECT_EQ(source->tableViewIndexPathForObject(table, c), ui::IndexPath(1, 0));
    EXPECT_EQ(source->tableViewObjectForRowAtIndexPath(table, ui::IndexPath(0, 1)).item(), b);
    // A section past the end is answered with a null object, just as a row past the end is.
    EXPECT_TRUE(source->tableViewObjectForRowAtIndexPath(table, ui::IndexPath(5, 0)).isNull());

    // The user info is set after the source was built and is still found, because the source holds
    // the same item and not a copy.
    auto info = std::make_shared<int>(7);
    c->setUserInfo(info);
    EXPECT_EQ(source->indexPathOfItemWithUserInfo(info), ui::IndexPath(1, 0));

    // Removing the last item of a titled section removes the section: later
    // sections move up by one.
    auto arrays = KXSectionedDataSource::dataSourceWithArrays({"A", "B", "C"}, {{a}, {b}, {c}});
    EXPECT_FALSE(arrays->removeItemAtIndexPath(ui::IndexPath(5, 0))) << "outside the data: nothing";
    // Section 1 holds just b, so removing it takes title "B" along and the result is true. "C"
    // then moves from section 2 to section 1.
    EXPECT_TRUE(arrays->removeItemAtIndexPath(ui::IndexPath(1, 0)));
    EXPECT_EQ(arrays->numberOfSectionsInTableView(table), 2);
    EXPECT_EQ(arrays->tableViewTitleForHeaderInSection(table, 1), "C");
    // Item c is shared with the source above and still carries info, so it can be used to check
    // that the rows moved up together with their title.
    EXPECT_EQ(arrays->indexPathOfItemWithUserInfo(info), ui::IndexPath(1, 0));
}
