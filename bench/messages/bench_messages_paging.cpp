// Reading an inbox of 2 000 messages to its end, as the Messages screen does
// when a page arrives: the 20 records appended to the held ones, and a header
// row built for each (its views made, as when the table shows it) at tablet
// width, 768 points. Every fifth message goes to three members (the
// recipients line), subjects and previews are real-shaped.
//
// BM_MessagesPage/H times one page with H messages held before it (the held
// list is copied outside the timing); the goal is a page's rows under 5 ms.
// BM_MessagesReadAll reads the 2 000 messages to their end.
#include <benchmark/benchmark.h>

#include <string>

#include "BenchFont.h"
#include "messages/ZBPMsController.h"
#include "ui/TableViewCell.h"

namespace {

constexpr int kPerPage = 20;

core::Value data(const std::string& s) { return core::Value::data(core::Bytes(s.begin(), s.end())); }

core::Value inbox(int count) {
    core::Value records = core::Value::array();
    for (int i = 0; i < count; ++i) {
        core::Value to = core::Value::array();
        to.push(core::Value{{"username", data("demo")}});
        if (i % 5 == 0) {
            to.push(core::Value{{"username", data("oleg")}, {"display_name", data("Oleg K.")}});
            to.push(core::Value{{"username", data("Zoë")}});
        }
        records.push(core::Value{
            {"msg_id", std::to_string(500000 + i)},
            {"msg_state", i % 9 == 0 ? 1 : i % 7 == 5 ? 3 : 2},
            {"msg_from", data("member" + std::to_string(i % 13))},
            {"msg_to", to},
            {"msg_subject", data((i % 4 == 1 ? "RE: Meeting about the plans for week " : "Meeting about the plans for week ") +
                                 std::to_string(i))},
            {"short_content", data("Hello, this is message " + std::to_string(i) +
                                   ". What did you think of the meeting? We should talk about the next steps soon.")},
            {"sent_date", core::Value::date(1709287200.0 - i * 3600.0)}});
    }
    return records;
}

// Appends one page and makes its rows; answers the rows made.
size_t takePage(core::Value& held, const core::Value& all, int first, const messages::MessageRowOptions& o) {
    size_t made = 0;
    for (int i = first; i < first + kPerPage && size_t(i) < all.size(); ++i) {
        held.push(all[size_t(i)]);
        auto cell = messages::makeMessageCell(all[size_t(i)], o);
        cell->makePartsIfNeeded();
        made += cell->partsMade() ? 1 : 0;
    }
    return made;
}

void BM_MessagesPage(benchmark::State& state) {
    bench::useBenchFont();
    const int held = int(state.range(0));
    const core::Value all = inbox(held + kPerPage);
    const messages::MessageRowOptions o{messages::Box::Inbox, 768, false, {}};
    core::Value before = core::Value::array();
    for (int i = 0; i < held; ++i) before.push(all[size_t(i)]);
    for (auto _ : state) {
        state.PauseTiming();
        core::Value list = before;
        state.ResumeTiming();
        benchmark::DoNotOptimize(takePage(list, all, held, o));
        state.PauseTiming();
        list = core::Value();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_MessagesPage)->Arg(0)->Arg(1000)->Arg(1980)->Unit(benchmark::kMicrosecond);

void BM_MessagesSentPage(benchmark::State& state) {
    bench::useBenchFont();
    const core::Value all = inbox(kPerPage);
    const messages::MessageRowOptions o{messages::Box::Sent, 768, false, {}};
    for (auto _ : state) {
        core::Value list = core::Value::array();
        benchmark::DoNotOptimize(takePage(list, all, 0, o));
    }
}
BENCHMARK(BM_MessagesSentPage)->Unit(benchmark::kMicrosecond);

void BM_MessagesReadAll(benchmark::State& state) {
    bench::useBenchFont();
    const core::Value all = inbox(2000);
    const messages::MessageRowOptions o{messages::Box::Inbox, 768, false, {}};
    for (auto _ : state) {
        core::Value list = core::Value::array();
        for (int first = 0; first < 2000; first += kPerPage) takePage(list, all, first, o);
        benchmark::DoNotOptimize(list.size());
    }
}
BENCHMARK(BM_MessagesReadAll)->Unit(benchmark::kMillisecond);

}  // namespace
