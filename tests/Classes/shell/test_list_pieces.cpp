// The pieces list screens compose: the list loader (state, paging, cache
// restore, one load at a time, the worker road), the list metrics, the pull
// gestures, the empty-list view, the refresh views and the screen-local
// notices; the typed screen arguments.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "core/MainQueue.h"
#include "core/Notifications.h"
#include "core/Worker.h"
#include "shell/ActivityLabel.h"
#include "shell/EGORefreshTableBottomView.h"
#include "shell/ListChrome.h"
#include "shell/ListLoader.h"
#include "shell/ListMetrics.h"
#include "shell/ScreenArgs.h"
#include "shell/Screens.h"
#include "shell/ZBTableView.h"
#include "toolkit/style/KXActivityLabel.h"
#include "ui/Label.h"
#include "ui/PullToRefreshView.h"

using core::Value;

namespace {

Value listPiecesTopics(std::initializer_list<int> ids) {
    Value list = Value::array();
    for (int id : ids) list.push(Value{{"topic_id", id}});
    return list;
}

// ---- the loader ----------------------------------------------------------------

TEST(ListLoaderTest, OneLoadAtATimeEvenWhenClaimedFromManyThreads) {
    shell::ListLoader loader;
    std::atomic<int> won{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&] {
            while (!go.load()) std::this_thread::yield();
            if (loader.claim()) ++won;
        });
    go = true;
    for (auto& t : threads) t.join();
    EXPECT_EQ(won.load(), 1);
    EXPECT_TRUE(loader.isLoading());
    EXPECT_FALSE(loader.claim());
    loader.finish(false);
    EXPECT_FALSE(loader.isLoading());
    EXPECT_TRUE(loader.isLoaded());
    EXPECT_TRUE(loader.claim());  // the next load may start
}

TEST(ListLoaderTest, PagesReplaceOrAppendAndAFailureKeepsWhatIsHeld) {
    shell::ListLoader loader;
    ASSERT_TRUE(loader.claim());
    loader.takePage(listPiecesTopics({1, 2}), true);
    loader.setRows({nullptr, nullptr});
    loader.finish(false);
    EXPECT_EQ(loader.count(), 2u);
    EXPECT_TRUE(loader.rowsBuilt());

    // A later page is appended; the rows no longer match.
    loader.setPage(1);
    ASSERT_TRUE(loader.claim());
    loader.takePage(listPiecesTopics({3}), false);
    EXPECT_FALSE(loader.rowsBuilt());
    loader.finish(false);
    EXPECT_EQ(loader.records(), listPiecesTopics({1, 2, 3}));

    // A failed later page: the page is asked for again, the list stays, and
    // a list holding records does not show the failure text.
    loader.setPage(2);
    ASSERT_TRUE(loader.claim());
    loader.stepBackFrom(2);
    loader.finish(true);
    EXPECT_EQ(loader.page(), 1);
    EXPECT_EQ(loader.count(), 3u);
    EXPECT_FALSE(loader.hasFailed());
    EXPECT_TRUE(loader.isLoaded());

    // A page answer that is no list empties a first page.
    loader.takePage(Value("junk"), true);
    EXPECT_TRUE(loader.isEmpty());
    loader.takePage(Value("junk"), false);  // and adds nothing to a later one
    EXPECT_TRUE(loader.isEmpty());

    // The failure text shows only while the list is empty.
    ASSERT_TRUE(loader.claim());
    loader.finish(true);
    EXPECT_TRUE(loader.hasFailed());
    loader.takePage(listPiecesTopics({4}), true);
    EXPECT_FALSE(loader.hasFailed());

    loader.stepBackFrom(0);  // the first page never steps back
    loader.setPage(-3);
    EXPECT_EQ(loader.page(), 0);
}

struct ListRestoreCase {
    const char* what;
    Value cached;
    bool fresh;
    bool needsRows;
    bool loaded;
};

TEST(ListLoaderTest, CacheRestoreTable) {
    const std::vector<ListRestoreCase> cases = {
        {"same records, fresh", listPiecesTopics({1, 2}), true, false, true},
        {"same records, stale", listPiecesTopics({1, 2}), false, false, false},
        {"other records", listPiecesTopics({1, 5}), true, true, true},
        {"empty list", Value::array(), true, true, true},
        {"nothing kept", Value(), true, false, false},
        {"not a list", Value{{"topic_id", 1}}, true, false, false},
    };
    for (const ListRestoreCase& c : cases) {
        shell::ListLoader loader;
        loader.setRecords(listPiecesTopics({1, 2}));
        loader.setRows({nullptr, nullptr});
        EXPECT_EQ(loader.restore(c.cached, c.fresh), c.needsRows) << c.what;
        EXPECT_EQ(loader.isLoaded(), c.loaded) << c.what;
        EXPECT_EQ(loader.rowsBuilt(), !c.needsRows) << c.what;
        if (c.cached.isArray()) EXPECT_EQ(loader.records(), c.cached) << c.what;
        else EXPECT_EQ(loader.records(), listPiecesTopics({1, 2})) << c.what;  // what was held stays
    }
}

TEST(ListLoaderTest, MorePagesWhileTheReachedPagesCoverLessThanTheTotal) {
    struct Case {
        int64_t perPage, page, total;
        bool more;
    };
    const Case cases[] = {{20, 0, 21, true}, {20, 0, 20, false}, {20, 1, 41, true}, {20, -1, 21, true},
                          {0, 0, 100, false}, {-5, 0, 100, false}, {20, 0, -1, false}};
    for (const Case& c : cases)
        EXPECT_EQ(shell::ListLoader::hasMorePages(c.perPage, c.page, c.total), c.more)
            << c.perPage << " " << c.page << " " << c.total;
}

struct ListLoaderOwner : std::enable_shared_from_this<ListLoaderOwner> {
    shell::ListLoader loader;
    std::vector<int> applied;
};

TEST(ListLoaderTest, FetchAppliesOnTheMainThreadOnlyWhileTheOwnerLives) {
    auto owner = std::make_shared<ListLoaderOwner>();
    ASSERT_TRUE(owner->loader.claim());
    std::atomic<bool> onMain{true};
    auto refused = owner->loader.fetch(
        *owner, [] { return 7; },
        [&onMain](ListLoaderOwner& o, int answer) {
            onMain = core::MainQueue::isMainThread();
            o.applied.push_back(answer);
            o.loader.finish(false);
        },
        "list test");
    ASSERT_FALSE(refused.has_value());
    ASSERT_TRUE(core::MainQueue::shared().runUntil([&] { return !owner->applied.empty(); }, 10));
    EXPECT_TRUE(onMain.load());
    EXPECT_EQ(owner->applied, std::vector<int>{7});
    EXPECT_FALSE(owner->loader.isLoading());

    // The owner goes before the answer is applied: nothing runs.
    std::atomic<bool> release{false};
    std::atomic<bool> ran{false};
    ASSERT_TRUE(owner->loader.claim());
    (void)owner->loader.fetch(
        *owner,
        [&release] {
            while (!release.load()) std::this_thread::yield();
            return 1;
        },
        [&ran](ListLoaderOwner&, int) { ran = true; }, "list test");
    owner.reset();
    release = true;
    ASSERT_TRUE(core::waitForIdle(10));  // runs what the worker posted
    EXPECT_FALSE(ran.load());
}

// ---- metrics and gestures ------------------------------------------------------

TEST(ListMetricsTest, FramesForTheExtentAndOrientation) {
    const shell::ListMetrics& m = shell::ListMetrics::standard();
    using D = shell::ListMetrics::Device;
    EXPECT_EQ(m.tableFrame({320, 480}, true, D::Phone), ui::Rect(0, 0, 320, 367));
    EXPECT_EQ(m.tableFrame({480, 320}, false, D::Phone), ui::Rect(0, 0, 480, 220));
    EXPECT_EQ(m.tableFrame({1024, 768}, false, D::Tablet), ui::Rect(0, 0, 1024, 655));
    EXPECT_EQ(m.tabBarFrame(320), ui::Rect(0, 0, 320, 41));
    EXPECT_EQ(m.refreshHeaderFrame(320), ui::Rect(0, -200, 320, 200));
    EXPECT_EQ(m.footerFrame(540, 320), ui::Rect(0, 540, 320, 200));
    EXPECT_EQ(m.emptyLabelFrame({320, 480}, true), ui::Rect(10, 160, 300, 122));
    EXPECT_EQ(m.emptyLabelFrame({480, 320}, false), ui::Rect(10, 130, 460, 122));
    EXPECT_EQ(m.emptyPictureFrame({320, 480}, true, {64, 64}), ui::Rect(128, 70, 64, 64));
    EXPECT_EQ(m.emptyPictureFrame({320, 481}, true, {65, 64}), ui::Rect(127, 70, 65, 64));  // whole points
    EXPECT_EQ(m.titleWidth(320, true), 140);
    EXPECT_EQ(m.titleWidth(480, false), 310);
    EXPECT_EQ(m.loadMoreThreshold(1000, true, D::Phone), 730);
    EXPECT_EQ(m.loadMoreThreshold(1000, true, D::TallPhone), 600);
    EXPECT_EQ(m.loadMoreThreshold(1000, true, D::Tablet), 186);
    EXPECT_EQ(m.loadMoreThreshold(1000, false, D::Phone), 840);
    EXPECT_EQ(m.loadMoreThreshold(1000, false, D::Tablet), 412);
}

TEST(PullGestureTest, ArmsAndDisarmsAndReleasesOnce) {
    const shell::ListMetrics& m = shell::ListMetrics::standard();
    ui::PullToRefreshView header(m.refreshHeaderFrame(320));
    shell::EGORefreshTableBottomView footer(m.footerFrame(0, 320));
    shell::PullGesture pull;

    pull.scrolledDown(-60, m, &header);  // exactly at the threshold: not yet
    EXPECT_FALSE(pull.armedToRefresh());
    pull.scrolledDown(-61, m, &header);
    EXPECT_TRUE(pull.armedToRefresh());
    EXPECT_EQ(header.state(), ui::PullToRefreshState::Pulling);
    pull.scrolledDown(-10, m, &header);
    EXPECT_FALSE(pull.armedToRefresh());
    EXPECT_EQ(header.state(), ui::PullToRefreshState::Normal);

    pull.scrolledUp(501, 500, &footer, 20, 40);
    EXPECT_TRUE(pull.armedToLoadMore());
    EXPECT_EQ(footer.state(), shell::EGORefreshTableBottomView::kStatePulling);
    EXPECT_EQ(pull.released(false), shell::PullGesture::Release::None);  // more not allowed here
    EXPECT_TRUE(pull.armedToLoadMore());
    EXPECT_EQ(pull.released(true), shell::PullGesture::Release::LoadMore);
    EXPECT_EQ(pull.released(true), shell::PullGesture::Release::None);

    // Both armed: the refresh goes first; more stays armed for the next release.
    pull.scrolledDown(-100, m, nullptr);
    pull.scrolledUp(600, 500, nullptr, 0, 0);
    EXPECT_EQ(pull.released(true), shell::PullGesture::Release::Refresh);
    EXPECT_EQ(pull.released(true), shell::PullGesture::Release::LoadMore);
}

// ---- chrome on a table ------------------------------------------------------------

TEST(ListChromeTest, EmptyViewShowsReplacesAndClears) {
    shell::ZBTableView table(ui::Rect(0, 0, 320, 367));
    const shell::EmptyListView empty{9962, 1001};
    const shell::ListMetrics& m = shell::ListMetrics::standard();
    empty.show(table, "There are no threads to view.", true, m, {320, 480}, true);
    auto* label = dynamic_cast<ui::Label*>(table.viewWithTag(9962));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), "There are no threads to view.");
    EXPECT_EQ(label->frame(), ui::Rect(10, 160, 300, 122));
    ASSERT_NE(table.viewWithTag(1001), nullptr);
    // The picture at its own size.
    EXPECT_EQ(table.viewWithTag(1001)->frame(), ui::Rect(112, 70, 96, 96));
    EXPECT_NE(ui::dumpViewTree(table).find("image=\"message_no_topic\""), std::string::npos);

    const size_t before = table.subviews().size();
    empty.show(table, "There are no threads to view.", true, m, {320, 480}, true);  // the same: kept
    EXPECT_EQ(table.subviews().size(), before);
    EXPECT_EQ(table.viewWithTag(9962), label);

    empty.show(table, "Could not load.", false, m, {320, 480}, true);  // another text, no picture
    ASSERT_NE(dynamic_cast<ui::Label*>(table.viewWithTag(9962)), nullptr);
    EXPECT_EQ(dynamic_cast<ui::Label*>(table.viewWithTag(9962))->text(), "Could not load.");
    EXPECT_EQ(table.viewWithTag(1001), nullptr);

    empty.layout(table, m, {480, 320}, false);
    EXPECT_EQ(table.viewWithTag(9962)->frame(), ui::Rect(10, 130, 460, 122));

    empty.clear(table);
    EXPECT_EQ(table.viewWithTag(9962), nullptr);
    EXPECT_NE(table.viewWithTag(shell::ZBTableView::kHeaderBackgroundTag), nullptr);
}

TEST(ListChromeTest, RefreshHeaderAndLoadMoreFooter) {
    shell::ZBTableView table(ui::Rect(0, 0, 320, 367));
    const shell::ListMetrics& m = shell::ListMetrics::standard();
    auto header = shell::addRefreshHeader(table, m, 320);
    EXPECT_EQ(header->superview(), &table);
    EXPECT_EQ(header->frame(), ui::Rect(0, -200, 320, 200));

    std::shared_ptr<shell::EGORefreshTableBottomView> footer;
    shell::replaceLoadMoreFooter(footer, &table, true, m, 320, "Topics", 20, 45);
    ASSERT_NE(footer, nullptr);
    EXPECT_EQ(footer->superview(), &table);
    EXPECT_EQ(footer->type(), "Topics");
    EXPECT_EQ(footer->state(), shell::EGORefreshTableBottomView::kStateNormal);
    auto first = footer;
    shell::replaceLoadMoreFooter(footer, &table, true, m, 320, "Topics", 40, 45);
    EXPECT_EQ(first->superview(), nullptr);  // one footer at a time
    EXPECT_NE(footer, first);
    shell::replaceLoadMoreFooter(footer, &table, false, m, 320, "Topics", 45, 45);
    EXPECT_EQ(footer, nullptr);
    shell::replaceLoadMoreFooter(footer, nullptr, true, m, 320, "Topics", 0, 45);  // no table: none
    EXPECT_EQ(footer, nullptr);
}

TEST(ListChromeTest, NoticesActOnTheMainThreadForTheirOwnScreenOnly) {
    auto screen = std::make_shared<shell::NamedScreen>("ListScreen", "List");
    auto other = std::make_shared<shell::NamedScreen>("OtherScreen", "Other");
    screen->view()->setFrame(ui::Rect(0, 0, 320, 480));
    other->view()->setFrame(ui::Rect(0, 0, 320, 480));
    std::vector<core::Observation> observations;
    int reloads = 0;
    shell::observeListNotices(*screen, observations, [&reloads](ui::ViewController&) { ++reloads; });
    auto& center = core::NotificationCenter::shared();

    std::thread poster([&] {
        center.post("ShowLabelWithText", static_cast<const ui::ViewController*>(screen.get()),
                    Value{{"text", "Loading..."}});
        center.post("ReloadTableData", static_cast<const ui::ViewController*>(screen.get()));
        center.post("ShowLabelWithText", static_cast<const ui::ViewController*>(other.get()),
                    Value{{"text", "Not mine"}});
    });
    poster.join();
    ASSERT_TRUE(core::MainQueue::shared().runUntil([&] { return reloads == 1; }, 10));
    auto* label = dynamic_cast<KXActivityLabel*>(screen->view()->viewWithTag(shell::kActivityLabelViewTag));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), "Loading...");
    EXPECT_EQ(other->view()->viewWithTag(shell::kActivityLabelViewTag), nullptr);

    center.post("HideActiveLabel", static_cast<const ui::ViewController*>(screen.get()));
    EXPECT_EQ(screen->view()->viewWithTag(shell::kActivityLabelViewTag), nullptr);

    // A notice posted before the screen goes is dropped with it.
    std::thread late([&] { center.post("ReloadTableData", static_cast<const ui::ViewController*>(screen.get())); });
    late.join();
    screen.reset();
    core::MainQueue::shared().runOnce();  // the posted notice's turn
    EXPECT_EQ(reloads, 1);
}

}  // namespace

// ---- typed screen arguments ---------------------------------------------------------

namespace {

TEST(ScreenArgsTest, ForumNodeArgsRoundTripThroughTheDictionary) {
    shell::ForumNodeArgs args;
    args.node = records::ForumNode(Value{{"forum_id", 21}, {"forum_name", Value::data("News")}, {"can_subscribe", "1"}});
    args.hasHiddenTabbars = true;
    const Value made = args.toValue();
    EXPECT_EQ(made["forum_id"].integerValue(), 21);  // the node's own entries stay
    EXPECT_TRUE(made["hasHiddenTabbars"].boolValue());
    EXPECT_FALSE(made.has("popupAfterUnsubscribe"));

    const shell::ForumNodeArgs back = shell::ForumNodeArgs::fromValue(made);
    EXPECT_EQ(back.node.forumID(), "21");
    EXPECT_EQ(back.node.name(), "News");
    EXPECT_TRUE(back.node.canSubscribe());
    EXPECT_TRUE(back.hasHiddenTabbars);
    EXPECT_FALSE(back.popupAfterUnsubscribe);

    // Whatever makeScreen was handed, the arguments read as absent.
    for (const Value& hostile : {Value(), Value("21"), Value::array()}) {
        const shell::ForumNodeArgs none = shell::ForumNodeArgs::fromValue(hostile);
        EXPECT_EQ(none.node.forumID(), "");
        EXPECT_FALSE(none.hasHiddenTabbars);
        EXPECT_TRUE(none.toValue().isDict());
    }
    EXPECT_TRUE(shell::LoginArgs::fromValue(shell::LoginArgs{true}.toValue()).showLabel);
    EXPECT_FALSE(shell::LoginArgs::fromValue(Value()).showLabel);
}

}  // namespace
