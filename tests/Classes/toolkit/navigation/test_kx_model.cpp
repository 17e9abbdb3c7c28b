// Models and the screen that follows a model through loading, empty, error
// and content.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/DateFormat.h"
#include "toolkit/loading/KXNavigator.h"
#include "toolkit/loading/KXURLCache.h"
#include "toolkit/loading/KXURLRequest.h"
#include "toolkit/navigation/KXModel.h"
#include "toolkit/navigation/KXModelViewController.h"

namespace {

// Records every notice it hears, one word each.
class NoticeLog : public KXModelDelegate {
public:
    // Words in order of arrival. Notices about objects add the description and the path, as in
    // "insert:x[0, 1]".
    std::vector<std::string> heard;
    // Runs inside the start notice, so a test can change the list of observers while it is being
    // walked.
    std::function<void()> onStart;
    void modelDidStartLoad(KXModel&) override {
        heard.push_back("start");
        if (onStart) onStart();
    }
    void modelDidFinishLoad(KXModel&) override { heard.push_back("finish"); }
    void modelDidFailLoadWithError(KXModel&, const core::Error& e) override { heard.push_back("fail:" + e.message); }
    void modelDidCancelLoad(KXModel&) override { heard.push_back("cancel"); }
    void modelDidChange(KXModel&) override { heard.push_back("change"); }
    void modelDidUpdateObjectAtIndexPath(KXModel&, const KXObject& o, const ui::IndexPath& p) override {
        heard.push_back("update:" + o.description() + p.toString());
    }
    void modelDidInsertObjectAtIndexPath(KXModel&, const KXObject& o, const ui::IndexPath& p) override {
        heard.push_back("insert:" + o.description() + p.toString());
    }
    void modelDidDeleteObjectAtIndexPath(KXModel&, const KXObject& o, const ui::IndexPath& p) override {
        heard.push_back("delete:" + o.description() + p.toString());
    }
    void modelDidBeginUpdates(KXModel&) override { heard.push_back("begin"); }
    void modelDidEndUpdates(KXModel&) override { heard.push_back("end"); }
};

// A model whose state a test sets by hand; it records the loads asked of it.
class ScriptedModel : public KXModel {
public:
    // The three answers are plain fields that a test sets before or between notices.
    bool loaded = false;
    bool loading = false;
    bool outdated = false;
    // One pair per request: the cache policy and whether more was asked for.
    std::vector<std::pair<int32_t, bool>> loads;
    bool isLoaded() const override { return loaded; }
    bool isLoading() const override { return loading; }
    bool isOutdated() const override { return outdated; }
    // Only records the request. The load begins when the test calls start(), so the screen can be
    // looked at in between.
    void load(int32_t policy, bool more) override { loads.emplace_back(policy, more); }

    void start() {
        // The state changes before the notice goes out, because the screen asks the model for its
        // state when it hears one. The same order holds in finish() and fail().
        loading = true;
        didStartLoad();
    }
    void finish() {
        loading = false;
        loaded = true;
        didFinishLoad();
    }
    void fail(const std::string& message) {
        // The loaded flag is left as it was, so a failed reload does not turn a loaded model into
        // an unloaded one.
        loading = false;
        didFailLoadWithError(core::Error("test", 1, message));
    }
};

// Records the hooks in the order they run.
class RecordingScreen : public KXModelViewController {
public:
    std::vector<std::string> calls;
    // When this is null no model is set here, and the screen ends up with a plain model that
    // counts as loaded.
    KXModelPtr modelToCreate;
    bool showsModel = true;
    // Runs in the middle of an update, to try calls that arrive while the screen is changing its
    // views.
    std::function<void()> insideShowModel;

    void createModel() override {
        if (modelToCreate) setModel(modelToCreate);
    }
    bool canShowModel() override { return showsModel; }
    // The hooks from here on only record and do not call the base class, so the tests see the
    // order of calls and not real views.
    void didRefreshModel() override { calls.push_back("refresh"); }
    void willLoadModel() override { calls.push_back("willLoad"); }
    void didLoadModel(bool first) override { calls.push_back(first ? "didLoad(first)" : "didLoad"); }
    void didShowModel(bool first) override { calls.push_back(first ? "didShow(first)" : "didShow"); }
    void showLoading(bool show) override { calls.push_back(show ? "+loading" : "-loading"); }
    void showModel(bool show) override {
        calls.push_back(show ? "+model" : "-model");
        if (show && insideShowModel) insideShowModel();
    }
    void showEmpty(bool show) override { calls.push_back(show ? "+empty" : "-empty"); }
    void showError(bool show) override { calls.push_back(show ? "+error" : "-error"); }

    // Hands over the calls and empties the list, so the next comparison covers only what happened
    // since.
    std::vector<std::string> take() { return std::exchange(calls, {}); }
    // Joins one letter per visible state in the fixed order L, M, E, X. States can overlap:
    // content with a reload running gives "LM".
    std::string states() const {
        std::string s;
        if (isShowingLoading()) s += "L";
        if (isShowingModel()) s += "M";
        if (isShowingEmpty()) s += "E";
        if (isShowingError()) s += "X";
        return s;
    }
};

using Calls = std::vector<std::string>;

}  // namespace

// ---- the model and its observers ----

TEST(KXModelTest, APlainModelIsLoadedAndEmptyAndTellsEveryObserverInOrder) {
    KXModel model;
    EXPECT_TRUE(model.isLoaded());
    EXPECT_FALSE(model.isLoading());
    EXPECT_FALSE(model.isLoadingMore());
    EXPECT_FALSE(model.isOutdated());

    NoticeLog a, b;
    model.delegates()->add(a);
    model.delegates()->add(b);
    model.delegates()->add(a);  // once only
    EXPECT_EQ(model.delegates()->size(), 2u);

    model.didStartLoad();
    model.beginUpdates();
    model.didInsertObject(KXObject("x"), ui::IndexPath(0, 1));
    model.didUpdateObject(KXObject("y"), ui::IndexPath(1, 0));
    // An empty object is allowed and shows up as "(null)" in the expected words.
    model.didDeleteObject(KXObject(), ui::IndexPath(0, 0));
    model.endUpdates();
    model.didChange();
    model.didCancelLoad();
    model.didFailLoadWithError(core::Error("d", 2, "gone"));
    model.didFinishLoad();
    const Calls expected = {"start",  "begin", "insert:x[0, 1]", "update:y[1, 0]", "delete:(null)[0, 0]",
                            "end",    "change", "cancel",        "fail:gone",      "finish"};
    EXPECT_EQ(a.heard, expected);
    EXPECT_EQ(b.heard, expected);
}

TEST(KXModelTest, ObserversAreNotOwnedAndMayLeaveWhileBeingTold) {
    KXModel model;
    NoticeLog stays;
    {
        NoticeLog gone;
        model.delegates()->add(gone);
        EXPECT_EQ(model.delegates()->size(), 1u);
    }
    // A destroyed observer drops out without removing itself.
    EXPECT_EQ(model.delegates()->size(), 0u);

    NoticeLog first;
    // The first observer removes the second during the walk. It is added first below, so the
    // second has not had its turn yet.
    first.onStart = [&] { model.delegates()->remove(stays); };
    model.delegates()->add(first);
    model.delegates()->add(stays);
    model.didStartLoad();
    EXPECT_EQ(first.heard, Calls{"start"});
    EXPECT_TRUE(stays.heard.empty()) << "an observer removed before its turn is not told";

    // A copy of an observer is on no list.
    NoticeLog copy = first;
    // Membership belongs to the object that was added; copying an observer does not carry it over.
    EXPECT_FALSE(model.delegates()->contains(copy));
}

// ---- the request model ----

TEST(KXURLRequestModelTest, LoadedStateAndOutdatedFollowTheRequestAndTheCacheKey) {
    KXURLRequestModel model;
    NoticeLog log;
    model.delegates()->add(log);
    EXPECT_FALSE(model.isLoaded());
    EXPECT_FALSE(model.isOutdated()) << "nothing loaded yet";

    // The request is only created, never sent. The test calls the model's request callbacks
    // itself, so no network is involved.
    auto request = KXURLRequest::requestWithURL("http://example.invalid/list", &model);
    model.requestDidStartLoad(*request);
    EXPECT_TRUE(model.isLoading());
    // The timestamp has to be recent, or the finished load would count as outdated straight away.
    request->setTimestamp(core::date::now());
    model.requestDidFinishLoad(*request);
    EXPECT_FALSE(model.isLoading());
    EXPECT_TRUE(model.isLoaded());
    EXPECT_EQ(model.cacheKey(), request->cacheKey());
    EXPECT_FALSE(model.isOutdated()) << "fresh data under a cache key";

    // Ten seconds beyond the allowed age, which is just enough to cross the limit whatever its
    // value is.
    model.setLoadedTime(core::date::now() - KXURLCache::sharedCache().invalidationAge() - 10);
    EXPECT_TRUE(model.isOutdated()) << "older than the cache's invalidation age";

    model.reset();
    EXPECT_FALSE(model.isLoaded());
    // Setting a loaded time alone makes the model count as loaded again. With no cache key to
    // judge by, even data from this moment is outdated.
    model.setLoadedTime(core::date::now());
    EXPECT_TRUE(model.isOutdated()) << "without a cache key, outdated once loaded";

    model.requestDidStartLoad(*request);
    model.requestDidFailLoadWithError(*request, core::Error("net", 5, "down"));
    EXPECT_FALSE(model.isLoading());
    model.requestDidStartLoad(*request);
    model.requestDidCancelLoad(*request);
    // Six notices for six request callbacks: reset() and the setters in between tell the observers
    // nothing.
    EXPECT_EQ(log.heard, (Calls{"start", "finish", "start", "fail:down", "start", "cancel"}));
}

TEST(KXURLRequestModelTest, ALoadThatAppendsKeepsTheLoadedTimeAndKey) {
    KXURLRequestModel model;
    model.setLoadedTime(100);
    model.setCacheKey("old");
    // Has to be set before the request finishes, as it decides that the result is added to what is
    // there.
    model.setIsLoadingMore(true);
    auto request = KXURLRequest::requestWithURL("http://example.invalid/more", &model);
    request->setTimestamp(500);
    model.requestDidStartLoad(*request);
    model.requestDidFinishLoad(*request);
    // The time stays at 100 and does not become 500, so adding a page does not make the older
    // content look fresh.
    EXPECT_EQ(model.loadedTime(), 100);
    EXPECT_EQ(model.cacheKey(), "old");
}

// ---- the screen's states ----

class KXModelViewControllerTest : public ::testing::Test {
protected:
    // Runs the begin and end of an appearance as a container would, without animation. Hidden
    // screens keep their updates until this happens.
    void appear() {
        screen->beginAppearanceTransition(true, false);
        screen->endAppearanceTransition();
    }
    void disappear() {
        screen->beginAppearanceTransition(false, false);
        screen->endAppearanceTransition();
    }

    // The fixture holds the owning pointer, so a test can destroy the screen by resetting it.
    std::shared_ptr<RecordingScreen> screen = std::make_shared<RecordingScreen>();
    std::shared_ptr<ScriptedModel> model = std::make_shared<ScriptedModel>();
};

TEST_F(KXModelViewControllerTest, APlainModelShowsContentAtOnceOnTheFirstAppearance) {
    appear();
    // No loading state appears because a plain model is loaded from the start. For the same reason
    // didLoad comes without "first", while the content is shown for the first time.
    EXPECT_EQ(screen->take(), (Calls{"refresh", "didLoad", "+model", "didShow(first)"}));
    EXPECT_EQ(screen->states(), "M");
    ASSERT_TRUE(screen->isModelCreated());
    EXPECT_TRUE(screen->model()->isLoaded());
}

TEST_F(KXModelViewControllerTest, APlainModelThatCannotBeShownShowsEmpty) {
    screen->showsModel = false;
    appear();
    // The model is loaded but may not be shown, so the empty state takes the place of the content
    // and didShow is not called.
    EXPECT_EQ(screen->take(), (Calls{"refresh", "didLoad", "+empty"}));
    EXPECT_EQ(screen->states(), "E");
}

TEST_F(KXModelViewControllerTest, AnUnloadedModelLoadsThenGoesThroughLoadingToContent) {
    screen->modelToCreate = model;
    appear();
    ASSERT_EQ(model->loads.size(), 1u);
    EXPECT_EQ(model->loads[0], std::make_pair(int32_t(7), false)) << "first load allows every cache";
    // The load has been asked for but has not started, so the screen shows empty and not loading.
    EXPECT_EQ(screen->take(), (Calls{"refresh", "+empty"}));

    model->start();
    EXPECT_EQ(screen->take(), (Calls{"willLoad", "-empty", "+loading"}));
    EXPECT_EQ(screen->states(), "L");

    model->finish();
    // Loading is taken away before the content appears, and didShow comes last, when the content
    // is in place.
    EXPECT_EQ(screen->take(), (Calls{"didLoad(first)", "-loading", "+model", "didShow(first)"}));
    EXPECT_EQ(screen->states(), "M");

    // A second load: loading shows beside the content, which is shown afresh after it.
    model->start();
    EXPECT_EQ(screen->take(), (Calls{"willLoad", "+loading"}));
    EXPECT_EQ(screen->states(), "LM");
    model->finish();
    // The two "first" marks differ: didLoad carries it again after this second finish, while
    // didShow had it only when the content appeared for the first time.
    EXPECT_EQ(screen->take(), (Calls{"didLoad(first)", "-loading", "+model", "didShow"}));
}

TEST_F(KXModelViewControllerTest, AFailedLoadShowsTheErrorUntilALoadFinishesAndStartsNoReload) {
    screen->modelToCreate = model;
    appear();
    model->start();
    screen->take();
    model->outdated = true;  // an error must not start reload loops
    model->fail("offline");
    EXPECT_EQ(screen->take(), (Calls{"-loading", "+error"}));
    EXPECT_EQ(screen->states(), "X");
    ASSERT_TRUE(screen->modelError());
    EXPECT_EQ(screen->modelError()->message, "offline");
    // The single request is the one from the first appearance. The failure asked for no other,
    // although the model says it is outdated.
    EXPECT_EQ(model->loads.size(), 1u);

    // Set back so that the load which now succeeds is not followed by a reload of its own.
    model->outdated = false;
    model->start();
    model->finish();
    EXPECT_FALSE(screen->modelError());
    EXPECT_EQ(screen->states(), "M");
}

TEST_F(KXModelViewControllerTest, AnOutdatedLoadedModelReloadsFromTheNetwork) {
    model->loaded = true;
    model->outdated = true;
    screen->modelToCreate = model;
    appear();
    ASSERT_FALSE(model->loads.empty());
    // Policy 4 and not the 7 of a first load: data already known to be old must not be answered
    // from a cache again.
    EXPECT_EQ(model->loads[0], std::make_pair(int32_t(4), false));
}

TEST_F(KXModelViewControllerTest, NoticesWhileHiddenWaitForTheNextAppearance) {
    screen->modelToCreate = model;
    (void)screen->model();
    // Asking for the model above created it and made the screen its observer, so these notices
    // arrive while the screen is hidden.
    model->start();
    model->finish();
    EXPECT_TRUE(screen->take().empty());
    EXPECT_TRUE(screen->isViewInvalid());
    appear();
    // The hooks are caught up in order, but loading is never shown because the load was over
    // before the screen appeared.
    EXPECT_EQ(screen->take(), (Calls{"refresh", "willLoad", "didLoad(first)", "+model", "didShow(first)"}));
}

TEST_F(KXModelViewControllerTest, ARefreshDuringALoadIsKeptForTheNextUpdate) {
    screen->modelToCreate = model;
    appear();
    model->start();
    screen->take();
    // Remembered so that the check below counts only requests made by refresh().
    size_t loads = model->loads.size();
    disappear();
    screen->refresh();
    EXPECT_EQ(model->loads.size(), loads) << "no second load while one runs";
    EXPECT_TRUE(screen->take().empty());
    appear();
    Calls calls = screen->take();
    ASSERT_FALSE(calls.empty());
    // Only the first call matters here: the refresh asked for while hidden has not been lost.
    EXPECT_EQ(calls.front(), "refresh");
}

TEST_F(KXModelViewControllerTest, UpdatesInsideAHookOrABatchWait) {
    screen->modelToCreate = model;
    screen->insideShowModel = [this] {
        screen->invalidateView();  // ignored: the view is being updated
    };
    // Loaded from the start, so the first appearance reaches showModel and with it the hook above.
    model->loaded = true;
    appear();
    EXPECT_EQ(screen->states(), "M");
    screen->take();

    model->beginUpdates();
    // The notice arrives inside the batch. The screen takes note of it but calls no hook until
    // endUpdates().
    model->start();
    EXPECT_TRUE(screen->take().empty()) << "held until the batch ends";
    model->endUpdates();
    EXPECT_EQ(screen->take(), (Calls{"willLoad", "+loading"}));
}

TEST_F(KXModelViewControllerTest, ANewModelDetachesTheOldOneAndReportsOfOthersAreIgnored) {
    screen->setModel(model);
    EXPECT_TRUE(model->delegates()->contains(*screen));
    auto other = std::make_shared<ScriptedModel>();
    screen->setModel(other);
    // Without this the old model would keep changing a screen that shows another one.
    EXPECT_FALSE(model->delegates()->contains(*screen));
    EXPECT_TRUE(other->delegates()->contains(*screen));
    appear();
    screen->take();
    model->start();  // no longer watched
    EXPECT_TRUE(screen->take().empty());
}

TEST_F(KXModelViewControllerTest, InvalidatingTheModelMakesTheNextOneAtOnce) {
    screen->modelToCreate = model;
    appear();
    screen->take();
    auto next = std::make_shared<ScriptedModel>();
    screen->modelToCreate = next;
    screen->invalidateModel();
    // The replacement is there without another appearance, and the old model has lost its
    // observer.
    EXPECT_EQ(screen->model(), next);
    EXPECT_FALSE(model->delegates()->contains(*screen));
}

TEST_F(KXModelViewControllerTest, AMemoryWarningRefreshesOnlyAScreenThatIsNotVisible) {
    screen->modelToCreate = model;
    model->loaded = true;
    appear();
    screen->take();
    screen->didReceiveMemoryWarning();
    EXPECT_TRUE(screen->take().empty()) << "a visible screen is left alone";

    EXPECT_FALSE(screen->isViewInvalid());

    disappear();
    // Nothing is reloaded yet; the screen is only marked invalid and does the work when it appears
    // again.
    screen->didReceiveMemoryWarning();
    EXPECT_TRUE(screen->isViewInvalid()) << "a hidden screen is refreshed at its next appearance";
    appear();
    Calls calls = screen->take();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front(), "refresh");
}

TEST_F(KXModelViewControllerTest, TheScreenLeavesItsModelsObserversWhenDestroyed) {
    screen->setModel(model);
    EXPECT_EQ(model->delegates()->size(), 1u);
    // The fixture held the owning pointer. The screen is really destroyed here, which also shows
    // that the model does not keep its observers alive.
    screen.reset();
    EXPECT_EQ(model->delegates()->size(), 0u);
    model->start();  // nobody to tell, nothing breaks
}
