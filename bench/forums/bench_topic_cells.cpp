// Building the cells of one page of 20 topics of a forum of 5 000 (the
// records as a `get_topic` answer decodes them: base64 texts as data, a date,
// marks), at phone width with avatars; each iteration builds the page after
// the last one, wrapping round the forum. The goal is under 5 ms a page.
#include <benchmark/benchmark.h>

#include <string>

#include "BenchFont.h"
#include "forums/TopicCells.h"

namespace {

core::Value benchTopicForum(int count) {
    core::Value topics = core::Value::array();
    for (int i = 1; i <= count; ++i) {
        core::Value t{{"topic_id", std::to_string(2500000 + i)},
                      {"forum_id", "25"},
                      {"topic_title", core::Value::data("Topic " + std::to_string(i) + " of a busy forum with a longer title")},
                      {"topic_author_name", core::Value::data("user" + std::to_string(i % 7))},
                      {"short_content", core::Value::data("Preview of topic " + std::to_string(i) +
                                                          ": the first lines of its first post, cut by the forum.")},
                      {"reply_number", (i * 37) % 12000},
                      {"last_reply_time", core::Value::date(1709287200.0 + i * 60.0)},
                      {"new_post", i % 3 == 0},
                      {"is_closed", i % 11 == 0},
                      {"is_sticky", false}};
        if (i % 5 == 0) t.set("prefix", core::Value::data("Question"));
        topics.push(std::move(t));
    }
    return topics;
}

void BM_TopicPageCells(benchmark::State& state) {
    bench::useBenchFont();
    const core::Value forum = benchTopicForum(5000);
    forums::TopicCellOptions options;
    options.width = 320;
    options.prefixSetting = 3;
    options.now = 1709287200.0 + 5000 * 60.0;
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
