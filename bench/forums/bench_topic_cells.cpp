// Building the cells of one page of 20 topics of a forum of 5 000 (the
// records as a `get_topic` answer decodes them: base64 texts as data, a date,
// marks), at phone width with avatars; each iteration builds the page after
// the last one, wrapping round the forum. The goal is under 5 ms a page.
#include <benchmark/benchmark.h>

#include <string>

#include "BenchFont.h"
#include "TopicBenchData.h"
#include "cells/TopicCells.h"

namespace {

void BM_TopicPageCells(benchmark::State& state) {
    bench::useBenchFont();
    const core::Value forum = topicbench::topicForum(5000);
    forums::TopicCellOptions options;
    options.width = 320;
    options.prefixSetting = 3;
    options.now = topicbench::kForumNow;
    size_t page = 0;
    for (auto _ : state) {
        core::Value records = core::Value::array();
        const size_t first = (page++ % 250) * 20;
        for (size_t i = first; i < first + 20; ++i) records.push(forum[i]);
        auto cells = forums::makeTopicCells(records, options);
        benchmark::DoNotOptimize(cells.data());
    }
}
BENCHMARK(BM_TopicPageCells)->Unit(benchmark::kMillisecond);

}  // namespace
