// The list loader: state, paging, cache restore, one load at a time, the
// worker road.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "core/MainQueue.h"
#include "core/Worker.h"
#include "lists/ListLoader.h"
#include "shell/ZBTableView.h"

using core::Value;

namespace {

Value listPiecesTopics(std::initializer_list<int> ids) {
    Value list = Value::array();
    for (int id : ids) list.push(Value{{"topic_id", id}});
    return list;
}

// ---- the loader ----------------------------------------------------------------

TEST(ListLoaderTest, OneLoadAtATimeEvenWhenClaimedFromManyThreads) {
    lists::ListLoader loader;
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
    lists::ListLoader loader;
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

    // A list that keeps its records in its own shape (takes no page) and
    // loads without fault after a failure: the empty list is the forum's
    // answer, not a failure.
    loader.setRecords(Value::array());
    ASSERT_TRUE(loader.claim());
    loader.finish(true);
    EXPECT_TRUE(loader.hasFailed());
    ASSERT_TRUE(loader.claim());
    loader.finish(false);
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
        lists::ListLoader loader;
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
        EXPECT_EQ(lists::ListLoader::hasMorePages(c.perPage, c.page, c.total), c.more)
            << c.perPage << " " << c.page << " " << c.total;
}

struct ListLoaderOwner : std::enable_shared_from_this<ListLoaderOwner> {
    lists::ListLoader loader;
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

}  // namespace
