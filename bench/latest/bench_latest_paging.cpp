// Reading a forum of 5 000 latest topics in 40 sub-forums page by page, as
// the Latest screen does when a page arrives: the page (20 topics) merged
// into the held forum groups and the rows it needs built: by date the topic
// rows of the groups the page opened (earlier groups are never joined), by
// forum none (a row per group is made when the table shows it) but the
// groups are put in the order of their names again.
//
// BM_LatestPageByDate/H and BM_LatestPageByForum/H time one page with H
// topics held before it (the held list is copied outside the timing, with
// lists and groups of its own, as the screen keeps one list that shares
// nothing and merges into it). The goal: a page with 2 000 held
// costs at most 2.2 times a page with 1 000 held. BM_LatestReadAll reads the
// 5 000 topics to their end, by date (0) or by forum (1).
#include <benchmark/benchmark.h>

#include <string>

#include "BenchAllocator.h"
#include "BenchFont.h"
#include "cells/TopicCells.h"
#include "latest/LatestLists.h"
#include "latest/LatestRows.h"

namespace {

constexpr int kLatestPerPage = 20;

core::Value latestForum(int count) {
    core::Value topics = core::Value::array();
    for (int i = 0; i < count; ++i) {
        const int board = 1 + i % 40;
        core::Value t{{"topic_id", std::to_string(900000 + i)},
                      {"forum_id", std::to_string(board)},
                      {"forum_name", core::Value::data("Board " + std::to_string(board))},
                      {"topic_title", core::Value::data("Latest topic " + std::to_string(i) + " of a busy forum")},
                      {"post_author_name", core::Value::data("user" + std::to_string(i % 7))},
                      {"short_content", core::Value::data("Preview of latest topic " + std::to_string(i) +
                                                          ": the first lines of its last post.")},
                      {"reply_number", (i * 37) % 12000},
                      {"post_time", core::Value::date(1709287200.0 - i * 60.0)},
                      {"new_post", i % 3 == 0}};
        topics.push(std::move(t));
    }
    return topics;
}

core::Value pageOf(const core::Value& forum, int first) {
    core::Value page = core::Value::array();
    for (int i = first; i < first + kLatestPerPage && size_t(i) < forum.size(); ++i) page.push(forum[size_t(i)]);
    return page;
}

forums::TopicCellOptions latestOptions() {
    forums::TopicCellOptions o;
    o.width = 768;
    o.postAuthorKeys = true;
    o.subscribeDetail = true;
    return o;
}

// A copy of the held groups whose list, groups and topic lists are its own
// (the topics stay shared: a merge only reads them). A plain copy shares
// them with the held groups, and the merge's first write into each would
// copy it inside the timing.
core::Value ownGroups(const core::Value& held) {
    std::vector<core::Value> groups;
    groups.reserve(held.size());
    for (const core::Value& g : held.items()) {
        core::Value group = core::Value::dict();
        for (const auto& [key, value] : g.entries())
            group.set(key, value.isArray() ? core::Value::array(value.items()) : value);
        groups.push_back(std::move(group));
    }
    return core::Value::array(std::move(groups));
}

// Merges one page and builds what it needs; answers the rows built.
size_t takePage(core::Value& groups, latest::GroupRows& rows, const core::Value& page, bool byForum,
                const forums::TopicCellOptions& options) {
    const size_t from = latest::addSortedForumTopics(groups, page, byForum, "Home");
    return byForum ? 0 : latest::buildGroupRows(rows, groups, from, options);
}

void pageWithHeld(benchmark::State& state, bool byForum) {
    bench::useBenchFont();
    const int held = int(state.range(0));
    const core::Value forum = latestForum(held + kLatestPerPage);
    const forums::TopicCellOptions options = latestOptions();
    core::Value heldGroups = core::Value::array();
    latest::GroupRows heldRows;
    for (int first = 0; first < held; first += kLatestPerPage)
        takePage(heldGroups, heldRows, pageOf(forum, first), byForum, options);
    const core::Value page = pageOf(forum, held);
    for (auto _ : state) {
        state.PauseTiming();
        core::Value groups = ownGroups(heldGroups);
        auto rows = heldRows;
        state.ResumeTiming();
        benchmark::DoNotOptimize(takePage(groups, rows, page, byForum, options));
        state.PauseTiming();
        groups = core::Value();
        rows.clear();
        state.ResumeTiming();
    }
}

void BM_LatestPageByDate(benchmark::State& state) { pageWithHeld(state, false); }
void BM_LatestPageByForum(benchmark::State& state) { pageWithHeld(state, true); }
BENCHMARK(BM_LatestPageByDate)->Arg(1000)->Arg(2000)->Arg(4000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LatestPageByForum)->Arg(1000)->Arg(2000)->Arg(4000)->Unit(benchmark::kMicrosecond);

void BM_LatestReadAll(benchmark::State& state) {
    bench::useBenchFont();
    const bool byForum = state.range(0) != 0;
    const core::Value forum = latestForum(5000);
    const forums::TopicCellOptions options = latestOptions();
    for (auto _ : state) {
        core::Value groups = core::Value::array();
        latest::GroupRows rows;
        for (int first = 0; first < 5000; first += kLatestPerPage)
            takePage(groups, rows, pageOf(forum, first), byForum, options);
        benchmark::DoNotOptimize(groups.size());
    }
}
BENCHMARK(BM_LatestReadAll)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
