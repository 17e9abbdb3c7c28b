// The search field driven by typing: delayed searches, the results table
// below the field, the two search modes, the dimming screen and the done
// button.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "SearchTestSupport.h"
#include "UiTestUtil.h"
#include "toolkit/navigation/KXSearchTextField.h"
#include "toolkit/navigation/KXTableView.h"
#include "toolkit/style/KXGlobal.h"
#include "toolkit/style/KXView.h"
#include "toolkit/loading/KXNavigator.h"
#include "ui/BarButtonItem.h"
#include "ui/Button.h"
#include "ui/NavigationBar.h"
#include "ui/NavigationController.h"
#include "ui/Event.h"
#include "ui/ScrollView.h"

namespace {

// Records what the field reports to its delegate and lets a test decide whether the return key is
// accepted.
class SelectionDelegate : public KXSearchTextFieldDelegate {
public:
    std::vector<std::string> chosen;
    int returns = 0;
    bool allowReturn = true;
    void textFieldDidSelectObject(KXSearchTextField&, const KXObject& object) override {
        // An object that is no text item, or an item without text, is recorded as "?", so a wrong
        // selection shows up as a failed comparison instead of a null access.
        auto item = object.itemAs<KXTableTextItem>();
        chosen.push_back(item && item->text() ? *item->text() : "?");
    }
    bool textFieldShouldReturn(ui::TextField&) override {
        // Counted before the answer is given, so refused returns count too.
        ++returns;
        return allowReturn;
    }
};

// Puts a search field in a short bar near the top of the screen, backed by five names. The field's
// bottom edge lies at 20 + 7 + 30 = 57 points, the number behind the frames expected below.
class KXSearchTextFieldTest : public uitest::ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        bar = ui::View::make<ui::View>(ui::Rect(0, 20, 320, 44));
        root->addSubview(bar);
        field = ui::View::make<KXSearchTextField>(ui::Rect(10, 7, 300, 30));
        bar->addSubview(field);
        source = std::make_shared<searchtest::NameSearchSource>(
            std::vector<std::string>{"Anna", "Andrew", "Bob", "Annabel", "Boris"});
        field->setDataSource(source);
        field->setDelegate(delegate);
        screen->runTurn();
    }
    // The field goes before the bar that holds it, and both before the screen. Resetting a pointer
    // that a test has already emptied does nothing.
    void TearDown() override {
        field.reset();
        bar.reset();
        ScreenTest::TearDown();
    }
    // Starts editing and runs one pass, so that whatever the field does on gaining focus is done
    // before the test goes on. A failed assertion here leaves only this helper, not the calling
    // test.
    void focus() {
        ASSERT_TRUE(field->becomeFirstResponder());
        screen->runTurn();
    }
    // Reads through the field's table, so call it once results are showing.
    int resultRows() { return field->tableView()->numberOfRowsInSection(0); }

    std::shared_ptr<ui::View> bar;
    std::shared_ptr<KXSearchTextField> field;
    std::shared_ptr<searchtest::NameSearchSource> source;
    std::shared_ptr<SelectionDelegate> delegate = std::make_shared<SelectionDelegate>();
};

TEST_F(KXSearchTextFieldTest, TypingSearchesOnceOnTheNextPassAndShowsTheResultsBelowTheField) {
    focus();
    // Three characters within one pass make one search with all three.
    window().handleText("a");
    // `handleText` delivers a character without running a pass, unlike `screen->text`, after which
    // the tests find the search already done.
    window().handleText("n");
    window().handleText("n");
    EXPECT_TRUE(source->searches.empty()) << "the search waits for the next pass";
    EXPECT_TRUE(field->isSearchPending());
    screen->runTurn();
    ASSERT_EQ(source->searches, std::vector<std::string>{"ann"});
    ASSERT_TRUE(field->isShowingSearchResults());
    EXPECT_EQ(resultRows(), 2);  // Anna, Annabel
    // The field sits in a 44-point bar: the results go in the first ancestor taller than 150 points.
    EXPECT_EQ(field->tableView()->superview(), root.get());
    // Down to the keyboard's top edge.
    EXPECT_EQ(field->tableView()->frame(), ui::Rect(0, 20 + 7 + 30 - 1, 320, 480 - 57 - KXCurrentKeyboardHeight() + 1));
    ASSERT_TRUE(field->shadowView());
    EXPECT_EQ(field->shadowView()->superview(), root.get());
    // The shadow starts one point above the table, at 55.
    EXPECT_EQ(field->shadowView()->frame(), ui::Rect(0, 55, 320, 24));

    // One character typed in its own pass: one more search. Nothing matches: the results go.
    screen->text("x");
    EXPECT_EQ(source->searches.back(), "annx");
    EXPECT_EQ(source->searches.size(), 2u);
    EXPECT_FALSE(field->isShowingSearchResults());
    // Deleting brings them back.
    screen->key(ui::key::Backspace);
    EXPECT_EQ(source->searches.back(), "ann");
    EXPECT_TRUE(field->isShowingSearchResults());
}

TEST_F(KXSearchTextFieldTest, TheSearchTextIsTrimmedAndTheRowHeightComesFromTheCellClass) {
    focus();
    // Two spaces before and one after the word must not reach the data source.
    screen->text("  bo ");
    EXPECT_EQ(source->searches.back(), "bo");
    ASSERT_TRUE(field->isShowingSearchResults());
    EXPECT_EQ(resultRows(), 2);
    KXTableView& table = *field->tableView();
    // With no row height set on the field, it passes on the height that the data source gets for
    // the object. Once 30 is set, that fixed value wins.
    const double byCell = source->tableViewHeightForRowByObject(table, ui::IndexPath(0, 0));
    EXPECT_GT(byCell, 0);
    EXPECT_EQ(field->tableViewHeightForRowAtIndexPath(table, ui::IndexPath(0, 0)), byCell);
    field->setRowHeight(30);
    EXPECT_EQ(field->tableViewHeightForRowAtIndexPath(table, ui::IndexPath(0, 0)), 30);
}

TEST_F(KXSearchTextFieldTest, WithoutAutomaticSearchOnlyReturnAndClearingSearch) {
    // The mode also decides the return key: Search here, and Done in the automatic mode.
    field->setSearchesAutomatically(false);
    EXPECT_EQ(field->returnKeyType(), ui::ReturnKeyType::Search);
    EXPECT_TRUE(field->enablesReturnKeyAutomatically());
    focus();
    screen->text("an");
    EXPECT_TRUE(source->searches.empty());
    EXPECT_FALSE(field->isShowingSearchResults());

    screen->key(ui::key::Return);
    // The delegate is asked before the search runs, and it accepts by default.
    EXPECT_EQ(delegate->returns, 1);
    ASSERT_EQ(source->searches, std::vector<std::string>{"an"});
    EXPECT_TRUE(field->isShowingSearchResults());
    EXPECT_TRUE(field->isFirstResponder()) << "return searches and keeps editing";

    // The clear button searches with the empty text, which finds nothing here.
    field->clearButtonPressed();
    screen->runTurn();
    EXPECT_EQ(source->searches.back(), "");
    EXPECT_FALSE(field->isShowingSearchResults());
}

// With automatic searching, return means "finished" instead of "search": the field gives up focus
// and its text goes, which in turn searches with the empty text and hides the results.
TEST_F(KXSearchTextFieldTest, ReturnInAutomaticModeEndsEditingAndEmptiesTheField) {
    EXPECT_EQ(field->returnKeyType(), ui::ReturnKeyType::Done);
    focus();
    screen->text("an");
    ASSERT_TRUE(field->isShowingSearchResults());

    // A delegate that refuses return stops everything.
    delegate->allowReturn = false;
    screen->key(ui::key::Return);
    // The refusal comes first, so neither the focus nor the text has changed.
    EXPECT_TRUE(field->isFirstResponder());
    EXPECT_EQ(field->text(), "an");

    delegate->allowReturn = true;
    screen->key(ui::key::Return);
    EXPECT_FALSE(field->isFirstResponder());
    EXPECT_EQ(field->text(), "");
    EXPECT_EQ(source->searches.back(), "");
    EXPECT_FALSE(field->isShowingSearchResults());
}

TEST_F(KXSearchTextFieldTest, AStartOfLoadReloadsOnlyInTheManualMode) {
    struct Case {
        bool automatic;
        bool shownAfterStart;
    } cases[] = {{true, true}, {false, false}};
    // Both modes run on the same field. The first round ends with no rows and no results, so the
    // search at the top of the second has to fill the source again.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.automatic);
        field->setSearchesAutomatically(c.automatic);
        // Searching the source directly, with no typing and no focus, shows that the results
        // appear because the field listens to the model.
        source->search("an");
        ASSERT_TRUE(field->isShowingSearchResults());
        // The data source loses its rows while the model starts loading again.
        source->items().clear();
        // The start of a load finds no rows in the source. The manual mode reloads at once and
        // hides the table, while the automatic mode leaves the old results up until the load ends.
        source->plainModel()->didStartLoad();
        EXPECT_EQ(field->isShowingSearchResults(), c.shownAfterStart);
        // A failed load reloads like a finished one.
        source->plainModel()->didFailLoadWithError(core::Error("test", 1, "down"));
        EXPECT_FALSE(field->isShowingSearchResults());
    }
}

TEST_F(KXSearchTextFieldTest, TappingAResultTellsTheDelegate) {
    focus();
    screen->text("b");
    ASSERT_TRUE(field->isShowingSearchResults());
    screen->runTurn();
    const ui::Rect table = field->tableView()->frame();
    // The row's rectangle is in the table's own coordinates, so the table's top is added to get
    // the point on the screen.
    const double row = field->tableView()->rectForRowAtIndexPath(ui::IndexPath(0, 1)).midY();
    screen->tap({160, table.y() + row});  // the second row
    // Choosing a result does not end editing.
    EXPECT_TRUE(field->isFirstResponder());
    ASSERT_EQ(delegate->chosen, std::vector<std::string>{"Boris"});
}

TEST_F(KXSearchTextFieldTest, InsideAScrollViewTheResultsGoInTheScrollView) {
    auto scroller = ui::View::make<ui::ScrollView>(ui::Rect(0, 100, 320, 300));
    root->addSubview(scroller);
    // The bar moves from the root into the scroll view and keeps its frame, so the field's bottom
    // is still at 57, now counted from the scroll view's top. At 300 points the scroll view is the
    // first ancestor tall enough for the results.
    scroller->addSubview(bar);
    screen->runTurn();
    focus();
    EXPECT_FALSE(scroller->isScrollEnabled()) << "the host stops scrolling while the field edits";
    EXPECT_FALSE(scroller->scrollsToTop());
    screen->text("a");
    ASSERT_TRUE(field->isShowingSearchResults());
    EXPECT_EQ(field->tableView()->superview(), scroller.get());
    EXPECT_EQ(field->tableView()->frame().y(), 20 + 7 + 30 - 1);
    (void)field->resignFirstResponder();
    screen->runTurn();
    // Ending editing gives back both settings that focus took away.
    EXPECT_TRUE(scroller->isScrollEnabled());
    EXPECT_TRUE(scroller->scrollsToTop());
    EXPECT_FALSE(field->isShowingSearchResults());
}

TEST_F(KXSearchTextFieldTest, TheDarkScreenFadesInWhileEditingAndATapOnItEnds) {
    // Set before the field gains focus, as the dimming view is expected as soon as editing starts.
    field->setShowsDarkScreen(true);
    focus();
    // This local pointer keeps the view alive, so its superview can still be checked after it has
    // left the screen.
    auto dim = field->screenView();
    ASSERT_TRUE(dim);
    EXPECT_EQ(dim->superview(), root.get());
    // Starts at 56 like the results table, but its 424 points run down to the bottom of the screen
    // with nothing taken off for the keyboard.
    EXPECT_EQ(dim->frame(), ui::Rect(0, 56, 320, 480 - 27 - 30 + 1));
    screen->advance(0.5);
    EXPECT_EQ(dim->alpha(), 1);
    screen->text("bo");
    screen->tap({160, 400});  // below the two results: the dim screen
    // A tap on the dimming view ends editing as return does in the automatic mode, and the text
    // goes too.
    EXPECT_FALSE(field->isFirstResponder());
    EXPECT_EQ(field->text(), "");
    screen->advance(0.5);
    EXPECT_EQ(dim->superview(), nullptr) << "a faded screen leaves";
}

TEST_F(KXSearchTextFieldTest, TheDoneButtonStandsInForTheVisibleScreensRightButtonWhileEditing) {
    auto screenController = std::make_shared<ui::ViewController>();
    auto edit = ui::BarButtonItem::withTitle("Edit");
    screenController->navigationItem().setRightBarButtonItem(edit);
    auto nav = std::make_shared<ui::NavigationController>(screenController);
    // The navigator is shared by the whole process, so it is reset here and again at the end to
    // keep this window and its controllers out of other tests.
    KXNavigator::navigator().resetForTesting();
    KXNavigator::navigator().setWindow(screen->windowPtr());
    KXNavigator::navigator().setRootViewController(nav);
    screen->advance(0.5);
    // The field must sit in the visible controller's view before it gains focus, since that
    // controller's right button is the one replaced.
    screenController->view()->addSubview(bar);
    screen->runTurn();

    field->setShowsDoneButton(true);
    focus();
    auto done = screenController->navigationItem().rightBarButtonItem();
    ASSERT_TRUE(done);
    EXPECT_NE(done, edit);
    EXPECT_EQ(done->systemItem(), ui::BarButtonSystemItem::Done);
    screen->text("an");
    // Fires the button's action directly instead of tapping the bar.
    done->trigger();
    screen->advance(0.5);
    EXPECT_FALSE(field->isFirstResponder());
    EXPECT_EQ(field->text(), "");
    // Compares pointers: the very same Edit item has to return, not a copy.
    EXPECT_EQ(screenController->navigationItem().rightBarButtonItem(), edit) << "the kept button is back";
    KXNavigator::navigator().resetForTesting();
}

TEST_F(KXSearchTextFieldTest, WithoutADataSourceItIsAPlainField) {
    // Detaching the source has to turn off the search features as well: typing stays in the field,
    // and the dark screen asked for next never appears.
    field->setDataSource(nullptr);
    field->setShowsDarkScreen(true);
    focus();
    screen->text("an");
    EXPECT_TRUE(source->searches.empty());
    EXPECT_FALSE(field->isShowingSearchResults());
    EXPECT_FALSE(field->screenView());
    EXPECT_EQ(field->text(), "an");
    // The old data source's model no longer reaches the field.
    source->plainModel()->didFinishLoad();
    EXPECT_FALSE(field->isShowingSearchResults());
}

TEST_F(KXSearchTextFieldTest, AFieldDestroyedWithASearchPendingSearchesNothing) {
    focus();
    // No pass runs after this character, so the search is still waiting when the field goes away.
    window().handleText("a");
    ASSERT_TRUE(field->isSearchPending());
    // Bar and field are taken out of their superviews before the fixture's pointers are reset, so
    // that no parent view keeps the field alive.
    bar->removeFromSuperview();
    field->removeFromSuperview();
    field.reset();
    bar.reset();
    // Gives the waiting search time to fire, had it outlived the field.
    screen->advance(0.1);
    EXPECT_TRUE(source->searches.empty());
    source->plainModel()->didFinishLoad();  // no observer left behind
}

}  // namespace
