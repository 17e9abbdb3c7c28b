// The search display controller: typing into its bar searches the results
// controller's data source at once or after a pause, and cancelling resets
// the results.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "SearchTestSupport.h"
#include "UiTestUtil.h"
#include "toolkit/navigation/KXSearchDisplayController.h"
#include "ui/BarButtonItem.h"
#include "ui/Button.h"
#include "ui/NavigationBar.h"

namespace {

// Stands in for the results screen and records the calls the display controller makes on it. Each
// override logs first and then forwards to the base class, so the real table and appearance
// behaviour still runs.
class ResultsController : public KXTableViewController {
public:
    // Member initialisers run before this body, so `source` already exists here although it is
    // declared further down.
    ResultsController() { setDataSource(source); }
    std::shared_ptr<searchtest::NameSearchSource> source = std::make_shared<searchtest::NameSearchSource>(
        std::vector<std::string>{"Anna", "Andrew", "Bob"});
    std::shared_ptr<ui::TableView> table;
    std::vector<std::string> log;
    // The pointer is copied into `table` before it is moved on to the base class. Swapping those
    // two lines would leave `table` empty.
    void setTableView(std::shared_ptr<ui::TableView> tableView) override {
        log.push_back(tableView ? "table" : "no table");
        table = tableView;
        KXTableViewController::setTableView(std::move(tableView));
    }
    void viewWillAppear(bool animated) override {
        log.push_back("willAppear");
        KXTableViewController::viewWillAppear(animated);
    }
    void viewDidDisappear(bool animated) override {
        log.push_back("didDisappear");
        KXTableViewController::viewDidDisappear(animated);
    }
};

// Builds a screen with a search bar on top of a contents controller, and connects the results
// controller through the display controller under test.
class KXSearchDisplayTest : public uitest::ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        contents = std::make_shared<ui::ViewController>();
        contents->navigationItem().setRightBarButtonItem(ui::BarButtonItem::withTitle("Edit"));
        contents->view()->setFrame(root->bounds());
        root->addSubview(contents->view()->shared_from_this());
        bar = ui::View::make<ui::SearchBar>(ui::Rect(0, 0, 320, 44));
        faded = ui::View::make<ui::View>(ui::Rect(0, 0, 10, 10));
        // The tag is what links this view to the fading: the tests expect alpha 0 while the search
        // is active and 1 after cancelling.
        faded->setTag(KXSearchDisplayController::kFadingSubviewTag);
        bar->addSubview(faded);
        contents->view()->addSubview(bar);
        display = KXSearchDisplayController::make(bar, contents);
        display->setSearchResultsViewController(results);
        screen->runTurn();
    }
    // The display controller is dropped before the contents controller it was made with, and both
    // go before the base fixture takes the screen down.
    void TearDown() override {
        display.reset();
        contents.reset();
        ScreenTest::TearDown();
    }
    std::shared_ptr<ui::ViewController> contents;
    std::shared_ptr<ui::SearchBar> bar;
    std::shared_ptr<ui::View> faded;
    // The fixture owns the results controller, so its log and its source's searches can still be
    // read after `display` has been reset.
    std::shared_ptr<ResultsController> results = std::make_shared<ResultsController>();
    std::shared_ptr<KXSearchDisplayController> display;
};

TEST_F(KXSearchDisplayTest, TypingSearchesAtOnceAndShowsTheResultsOverTheContents) {
    ASSERT_TRUE(bar->becomeFirstResponder());
    screen->advance(0.3);
    EXPECT_TRUE(display->isActive());
    EXPECT_FALSE(contents->navigationItem().rightBarButtonItem()->isEnabled());
    EXPECT_EQ(faded->alpha(), 0);

    screen->text("a");
    EXPECT_EQ(results->source->searches, std::vector<std::string>{"a"});
    screen->text("n");
    EXPECT_EQ(results->source->searches.back(), "an");
    ASSERT_TRUE(display->isShowingSearchResults());
    // The results start under the 44-point bar and take the other 436 of the screen's 480 points.
    EXPECT_EQ(display->searchResultsTableView()->frame(), ui::Rect(0, 44, 320, 480 - 44));
    EXPECT_EQ(results->table, display->searchResultsTableView());
    // "an" matches Anna and Andrew but not Bob.
    EXPECT_EQ(display->searchResultsTableView()->numberOfRowsInSection(0), 2);

    // Cancel: the text goes, the results are reset and the button comes back.
    bar->cancelButton().sendActions(ui::TouchUpInside);
    screen->advance(0.3);
    EXPECT_FALSE(display->isActive());
    EXPECT_FALSE(display->isShowingSearchResults());
    EXPECT_EQ(bar->text(), "");
    // Cancelling runs one more search, with the empty text, and that resets the data source.
    EXPECT_EQ(results->source->searches.back(), "");
    EXPECT_EQ(results->table, nullptr);
    // The whole exchange in order: the table is handed over before the view appears and taken away
    // only after it has disappeared. Typing the second character adds no entry.
    EXPECT_EQ(results->log, (std::vector<std::string>{"table", "willAppear", "didDisappear", "no table"}));
    EXPECT_TRUE(contents->navigationItem().rightBarButtonItem()->isEnabled());
    EXPECT_EQ(faded->alpha(), 1);
}

TEST_F(KXSearchDisplayTest, TheResultsControllersViewFollowsEachSearch) {
    ASSERT_TRUE(bar->becomeFirstResponder());
    screen->advance(0.3);
    // One reference serves all the steps, so the same table has to stay in use while its data
    // source is taken away and given back.
    auto& table = *display->searchResultsTableView();
    // Each text typed: what the results controller shows afterwards.
    struct Step {
        const char* text;
        bool showingModel;
        int rows;  // -1: the table reads from no data source
    };
    // The steps build on each other. The bar reads "a", "az", "a" again, "an" and "and", so the
    // matches go from two names to none, back to two, and end with Andrew alone.
    const Step steps[] = {{"a", true, 2}, {"z", false, -1}, {"", true, 2}, {"n", true, 2}, {"d", true, 1}};
    for (const Step& s : steps) {
        // An empty text stands for Backspace, which here removes the "z".
        if (*s.text) {
            screen->text(s.text);
        } else {
            screen->key(ui::key::Backspace);
        }
        EXPECT_EQ(results->isShowingModel(), s.showingModel) << bar->text();
        EXPECT_EQ(results->isShowingEmpty(), !s.showingModel) << bar->text();
        if (s.rows < 0) {
            EXPECT_EQ(table.dataSource(), nullptr) << bar->text();
        } else {
            // Stops the test before the row count, which needs a data source to read from.
            ASSERT_NE(table.dataSource(), nullptr) << bar->text();
            EXPECT_EQ(table.numberOfRowsInSection(0), s.rows) << bar->text();
        }
    }
    EXPECT_EQ(bar->text(), "and");
}

TEST_F(KXSearchDisplayTest, WithAPauseFourQuickCharactersSearchOnce) {
    display->setPausesBeforeSearching(true);
    ASSERT_TRUE(bar->becomeFirstResponder());
    // The gaps of 0.1 s are shorter than the pause, so each character starts the wait again and
    // nothing is searched between them.
    for (const char* c : {"a", "n", "d", "r"}) {
        screen->text(c);
        screen->advance(0.1);
    }
    EXPECT_TRUE(results->source->searches.empty());
    // The loop already let 0.1 s pass after the "r", so this reaches 0.39 s and the next step 0.41
    // s, one on each side of the limit.
    screen->advance(0.29);
    EXPECT_TRUE(results->source->searches.empty());
    screen->advance(0.02);  // 0.4 s after the last character
    EXPECT_EQ(results->source->searches, std::vector<std::string>{"andr"});
    // A further second shows that the earlier characters left no search of their own waiting.
    screen->advance(1);
    EXPECT_EQ(results->source->searches.size(), 1u);
}

TEST_F(KXSearchDisplayTest, ADestroyedControllerSearchesNothingLater) {
    display->setPausesBeforeSearching(true);
    ASSERT_TRUE(bar->becomeFirstResponder());
    screen->text("a");
    // Without a pending search at this point, the empty list at the end would prove nothing.
    ASSERT_TRUE(display->isSearchPending());
    display.reset();
    screen->advance(1);
    EXPECT_TRUE(results->source->searches.empty());
}

}  // namespace
