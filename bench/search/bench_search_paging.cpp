// Reading an advanced search of 5 000 results page by page (20 a page), as
// the results screen does when a page arrives: the page's records added to
// the held results, their rows built, and the section headers of the page
// decided and made (a header where the forum changes from the record
// before; runs of three results share one).
//
// BM_SearchPage/H times one page with H results held before it (the page is
// taken off again outside the timing, as the screen keeps one list and adds
// to it): H = 0 is page 1, H = 980 page 50. The goal: page 50
// costs at most 1.5 times page 1 and under 5 ms. BM_SearchReadTo50 reads
// pages 1 to 50; BM_SearchReadAll all 250 pages.
#include <benchmark/benchmark.h>

#include <string>

#include "BenchFont.h"
#include "search/ResultRows.h"
#include "ui/View.h"

namespace {

constexpr int kSearchPerPage = 20;
constexpr int kSearchTotal = 5000;

core::Value searchResults(int count) {
    core::Value results = core::Value::array();
    for (int i = 0; i < count; ++i) {
        const int board = 1 + (i / 3) % 5;
        core::Value r{{"topic_id", std::to_string(700000 + i)},
                      {"forum_id", std::to_string(board)},
                      {"forum_name", core::Value::data("Board 0" + std::to_string(board))},
                      {"topic_title", core::Value::data("Result " + std::to_string(i) + " for many")},
                      {"post_author_name", core::Value::data("user" + std::to_string(i % 7))},
                      {"short_content", core::Value::data("Text of result " + std::to_string(i) +
                                                          " about many: the lines around the words.")},
                      {"reply_number", (i * 13) % 300},
                      {"post_time", core::Value::date(1706781600.0 - i * 60.0)},
                      {"new_post", i % 4 == 0},
                      {"can_delete", true},
                      {"can_close", true}};
        results.push(std::move(r));
    }
    return results;
}

core::Value pageOf(const core::Value& results, int first) {
    core::Value page = core::Value::array();
    for (int i = first; i < first + kSearchPerPage && size_t(i) < results.size(); ++i) page.push(results[size_t(i)]);
    return page;
}

forums::TopicCellOptions searchOptions() {
    forums::TopicCellOptions o;
    o.width = 768;
    o.canModerate = true;
    o.postAuthorKeys = true;
    o.withoutSignature = true;
    return o;
}

// Adds one page and builds its rows and headers; answers the headers made.
size_t takePage(core::Value& records, search::ResultCells& cells, const core::Value& page,
                const forums::TopicCellOptions& options) {
    const size_t first = search::addResultPage(records, cells, page, search::ResultTab::Topics, options);
    size_t headers = 0;
    for (size_t i = first; i < records.size(); ++i)
        if (search::resultHeaderView(records, i, search::ResultTab::Topics, options.width)) ++headers;
    return headers;
}

void BM_SearchPage(benchmark::State& state) {
    bench::useBenchFont();
    const int held = int(state.range(0));
    const core::Value results = searchResults(held + kSearchPerPage);
    const forums::TopicCellOptions options = searchOptions();
    core::Value heldRecords = core::Value::array();
    search::ResultCells heldCells;
    for (int first = 0; first < held; first += kSearchPerPage)
        takePage(heldRecords, heldCells, pageOf(results, first), options);
    const core::Value page = pageOf(results, held);
    for (auto _ : state) {
        benchmark::DoNotOptimize(takePage(heldRecords, heldCells, page, options));
        // The page taken off again, outside the timing: the held list keeps
        // the room it grew, as the screen's one list does.
        state.PauseTiming();
        while (heldRecords.size() > size_t(held)) heldRecords.removeAt(heldRecords.size() - 1);
        heldCells.resize(size_t(held));
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SearchPage)->Arg(0)->Arg(980)->Arg(4980)->Unit(benchmark::kMicrosecond);

void readPages(benchmark::State& state, int pages) {
    bench::useBenchFont();
    const core::Value results = searchResults(kSearchTotal);
    const forums::TopicCellOptions options = searchOptions();
    for (auto _ : state) {
        core::Value records = core::Value::array();
        search::ResultCells cells;
        for (int p = 0; p < pages; ++p) takePage(records, cells, pageOf(results, p * kSearchPerPage), options);
        benchmark::DoNotOptimize(cells.size());
    }
}

void BM_SearchReadTo50(benchmark::State& state) { readPages(state, 50); }
void BM_SearchReadAll(benchmark::State& state) { readPages(state, kSearchTotal / kSearchPerPage); }
BENCHMARK(BM_SearchReadTo50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchReadAll)->Unit(benchmark::kMillisecond);

}  // namespace
