// json::toJson of one dictionary of N members (short keys, integer values),
// and, as the floor, appending the same number of bytes to a string in pieces
// of the same size: the writer looks up nothing, so both grow alike with N.
#include <benchmark/benchmark.h>

#include <string>

#include "core/Value.h"
#include "json/Json.h"

namespace {

core::Value members(int64_t n) {
    core::Value v = core::Value::dict();
    for (int64_t i = 0; i < n; ++i) v.set("member" + std::to_string(n - i), i);
    return v;
}

void BM_ToJsonMembers(benchmark::State& state) {
    const core::Value v = members(state.range(0));
    size_t bytes = 0;
    for (auto _ : state) {
        std::string text = json::toJson(v);
        bytes = text.size();
        benchmark::DoNotOptimize(text);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.counters["bytes"] = static_cast<double>(bytes);
}

void BM_AppendSameBytes(benchmark::State& state) {
    const std::string text = json::toJson(members(state.range(0)));
    const size_t piece = text.size() / static_cast<size_t>(state.range(0));
    for (auto _ : state) {
        std::string out;
        for (size_t at = 0; at < text.size(); at += piece) out.append(text, at, piece);
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_ToJsonMembers)->Arg(10000)->Arg(100000)->Arg(300000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AppendSameBytes)->Arg(10000)->Arg(100000)->Arg(300000)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace
