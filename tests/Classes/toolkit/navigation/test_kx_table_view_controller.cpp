// The table controller: the table follows the data source's model through
// loading, content, an empty list and a failed load.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "UiTestUtil.h"
#include "toolkit/navigation/KXTableItem.h"
#include "toolkit/navigation/KXTableViewController.h"
#include "toolkit/navigation/KXTableViewDataSource.h"
#include "toolkit/style/KXErrorView.h"
#include "ui/TableView.h"

namespace {

// A model that loads when told and reports what the test says.
class TableControllerModel : public KXModel {
public:
    bool loaded = false;
    bool loading = false;
    int cancels = 0;
    bool isLoaded() const override { return loaded; }
    bool isLoading() const override { return loading; }
    // Only starts a load: the flag goes up before didStartLoad() so that a listener asking
    // isLoading() from inside the notification gets true. Nothing completes by itself; the test
    // must call finish() or fail().
    void load(int32_t, bool) override {
        loading = true;
        didStartLoad();
    }
    void cancel() override {
        ++cancels;
        loading = false;
        didCancelLoad();
    }
    // Both flags are settled before didFinishLoad(), so a listener that reads the model during the
    // call sees it loaded. Nothing in this class sets loaded back to false.
    void finish() {
        loading = false;
        loaded = true;
        didFinishLoad();
    }
    // Leaves loaded as it was. Before the first finish() this is a failure with nothing loaded;
    // after one, it is a failure over a model that still counts as loaded.
    void fail(const core::Error& error) {
        loading = false;
        didFailLoadWithError(error);
    }
};

// Items, and the words it gives (or not) for the empty and error states.
class TableControllerSource : public KXListDataSource {
public:
    // When false, the three texts below come back empty, and an empty list is then expected to
    // leave the table blank instead of showing an empty view.
    bool speaks = true;
    int rebuilds = 0;
    std::string titleForEmpty() override { return speaks ? "No users" : ""; }
    std::string subtitleForEmpty() override { return speaks ? "Try another name" : ""; }
    std::string titleForError(const core::Error& error) override { return speaks ? "Failed: " + error.message : ""; }
    void tableViewDidLoadModel(ui::TableView&) override { ++rebuilds; }
    // Replaces the items and tells nobody, so the table catches up only when the test makes the
    // model report or calls invalidateView().
    void setNames(const std::vector<std::string>& names) {
        items().clear();
        for (const auto& n : names) items().push_back(KXObject(KXTableTextItem::itemWithText(n)));
    }
};

// Wires model, source, controller and table together and plays the appearance, so each test starts
// with a load already under way and decides how it ends.
class KXTableViewControllerTest : public uitest::ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        // The model goes into the source first, then the source and the table into the controller,
        // so that everything is in place when the appearance below sets off the load.
        source->setModel(model);
        controller->setDataSource(source);
        table = ui::View::make<ui::TableView>(ui::Rect(0, 0, 320, 300), ui::TableViewStyle::Plain);
        // An uncommon tint, so that the error view matching it later says more than two defaults
        // agreeing.
        table->setBackgroundColor(ui::Color(0.9, 0.9, 0.8));
        root->addSubview(table);
        controller->setTableView(table);
        controller->beginAppearanceTransition(true, false);
        controller->endAppearanceTransition();
        screen->runTurn();
    }
    void TearDown() override {
        controller.reset();
        table.reset();
        ScreenTest::TearDown();
    }
    // What the table shows: "rows:N", "empty:<title>", "error:<title>" or "blank".
    std::string shown() {
        // The views are asked before the rows, and the rows only when the table has a data source.
        // "blank" therefore means no error view, no empty view and no data source.
        if (auto v = controller->errorView()) return "error:" + v->title();
        if (auto v = controller->emptyView()) return "empty:" + v->title();
        if (!table->dataSource()) return "blank";
        return "rows:" + std::to_string(table->numberOfRowsInSection(0));
    }

    std::shared_ptr<TableControllerModel> model = std::make_shared<TableControllerModel>();
    std::shared_ptr<TableControllerSource> source = std::make_shared<TableControllerSource>();
    std::shared_ptr<KXTableViewController> controller = std::make_shared<KXTableViewController>();
    std::shared_ptr<ui::TableView> table;
};

TEST_F(KXTableViewControllerTest, TheTableFollowsTheModelThroughItsStates) {
    EXPECT_EQ(controller->model(), model) << "the controller watches the data source's model";
    EXPECT_TRUE(model->loading) << "a model not loaded is loaded when the screen appears";
    struct Step {
        const char* what;
        std::vector<std::string> names;  // the source's items when the model reports
        bool speaks;
        std::string shown;
    };
    // The steps share one controller, so each starts from the state the last one left. The first
    // finish sets loaded for good, which makes the closing failure one over a loaded model; the
    // source has words for it, yet the table stays blank.
    const Step steps[] = {
        {"finish with rows", {"anna", "bob"}, true, "rows:2"},
        {"finish empty", {}, true, "empty:No users"},
        {"finish with one row", {"carl"}, true, "rows:1"},
        {"finish empty, no words", {}, false, "blank"},
        {"fail while loaded", {}, true, "blank"},  // the error is not shown over a loaded model
    };
    for (const Step& s : steps) {
        source->setNames(s.names);
        source->speaks = s.speaks;
        const std::string what = s.what;
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test.
        if (what.rfind("fail", 0) == 0) {
            model->fail(core::Error("test", 1, "offline"));
        } else {
            model->finish();
        }
        EXPECT_EQ(shown(), s.shown) << what;
    }
    // Four of the five steps finish a load, hence the floor of 4; extra rebuilds are allowed.
    EXPECT_GE(source->rebuilds, 4) << "each finished load rebuilds the items for the table";
}

TEST_F(KXTableViewControllerTest, AFailedFirstLoadShowsTheErrorOverAnEmptiedTable) {
    // With one item in the source, the missing rows under the error come from the failure and not
    // from an empty list. The same item gives "rows:1" once the load succeeds.
    source->setNames({"anna"});
    model->fail(core::Error("test", 7, "no network"));
    ASSERT_EQ(shown(), "error:Failed: no network");
    // Holding the view here lets the test still ask for its superview after the controller has
    // taken it away.
    std::shared_ptr<KXErrorView> error = controller->errorView();
    EXPECT_EQ(error->superview(), table.get());
    EXPECT_EQ(error->frame(), table->bounds());
    EXPECT_EQ(error->backgroundColor(), table->backgroundColor());
    EXPECT_EQ(table->dataSource(), nullptr) << "no rows under the error";

    // A later good load takes the error away and shows the rows.
    model->finish();
    EXPECT_EQ(shown(), "rows:1");
    EXPECT_EQ(error->superview(), nullptr);
}

TEST_F(KXTableViewControllerTest, LeavingTheTableOrChangingTheSourceStartsAfresh) {
    source->setNames({});
    model->finish();
    ASSERT_EQ(shown(), "empty:No users");
    // A weak pointer, so the test itself does not keep the view alive and expired() tells whether
    // anyone else does.
    std::weak_ptr<KXErrorView> empty = controller->emptyView();
    controller->setTableView(nullptr);
    EXPECT_EQ(controller->emptyView(), nullptr);
    EXPECT_TRUE(empty.expired()) << "the empty view leaves with the table";

    // A new source brings its own model, which the controller watches.
    auto other = std::make_shared<TableControllerSource>();
    other->setNames({"dora", "emil", "fritz"});
    auto otherModel = std::make_shared<TableControllerModel>();
    // Set directly, without didFinishLoad(), so the controller meets a model that is already
    // loaded and hears no report from it; invalidateView() below is what brings the rows up.
    otherModel->loaded = true;
    other->setModel(otherModel);
    controller->setDataSource(other);
    controller->setTableView(table);
    EXPECT_EQ(controller->model(), otherModel);
    controller->invalidateView();
    EXPECT_EQ(shown(), "rows:3");
    model->finish();
    EXPECT_EQ(shown(), "rows:3") << "the old model is no longer heard";
}

}  // namespace
