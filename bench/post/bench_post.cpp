// The post-markup translator: 100 typical posts, and hostile bodies of
// growing size (work must grow linearly with the body).
#include <benchmark/benchmark.h>

#include "PostCorpus.h"
#include "content/ZBContentParser.h"

namespace {

// Each benchmark here gets the one shared parser through this function. The static's initializer
// runs on the first call only, so the forum provider is set once, before the shared instance is
// taken, and later calls just return the reference.
ZBContentParser& benchParser() {
    static ZBContentParser& parser = [] () -> ZBContentParser& {
        ZBContentParser::setForumProvider([] { return ZBContentForum{"http://forum.example/", ZBForumSystem::VBulletin}; });
        return ZBContentParser::sharedInstance();
    }();
    return parser;
}

// Times one pass over all the bodies per iteration. The bodies are built by the caller before the
// loop starts, so making them costs no measured time.
void translate(benchmark::State& state, const std::vector<std::string>& bodies) {
    auto& parser = benchParser();
    size_t bytes = 0;
    for (const auto& b : bodies) bytes += b.size();
    for (auto _ : state) {
        for (const auto& b : bodies) {
            auto parts = parser.parseContentAllowBBcodeAllowSmiliesForumDisableBBCodeIsDeleted(b, false, true, true, false);
            // Keeps the result observable, so the compiler can't drop the translation as unused
            // work.
            benchmark::DoNotOptimize(parts);
        }
    }
    // The library wants the total over the whole run, hence iterations times the bytes of one
    // pass; "chars" below stays the size of a single pass.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
    state.counters["chars"] = static_cast<double>(bytes);
}

void BM_TypicalPosts100(benchmark::State& state) { translate(state, postcorpus::typicalPosts(100)); }
BENCHMARK(BM_TypicalPosts100)->Unit(benchmark::kMillisecond);

void BM_UnclosedTags(benchmark::State& state) {
    translate(state, {postcorpus::unclosedTags(static_cast<size_t>(state.range(0)))});
}
// The sizes double, so linear work should about double the time at each step, where quadratic work
// would make it four times as long.
BENCHMARK(BM_UnclosedTags)->Arg(15000)->Arg(30000)->Arg(60000)->Unit(benchmark::kMillisecond);

void BM_SmileyCodes(benchmark::State& state) {
    translate(state, {postcorpus::smileyCodes(static_cast<size_t>(state.range(0)))});
}
BENCHMARK(BM_SmileyCodes)->Arg(5000)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_Links(benchmark::State& state) { translate(state, {postcorpus::links(static_cast<size_t>(state.range(0)))}); }
BENCHMARK(BM_Links)->Arg(30000)->Arg(60000)->Arg(130000)->Unit(benchmark::kMillisecond);

// Many mention tags and many numbered image tags: each tag costs its own
// size, so time grows with the body, not with its square.
std::string repeated(const std::string& unit, size_t chars) {
    // Adds whole units only, so the result can run past `chars` by less than one unit: 15000 with
    // the 26-character mention gives 577 units, 15002 characters. The unit must not be empty, or
    // the loop would never end.
    std::string out;
    while (out.size() < chars) out += unit;
    return out;
}

void BM_Mentions(benchmark::State& state) {
    auto& parser = benchParser();
    const std::string body = repeated("[mention]member[/mention] ", size_t(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(parser.translateMentionBBCode(body));
    state.counters["chars"] = double(body.size());
}
BENCHMARK(BM_Mentions)->Arg(15000)->Arg(30000)->Arg(60000)->Arg(120000)->Arg(240000)->Unit(benchmark::kMillisecond);

void BM_NumberedImages(benchmark::State& state) {
    auto& parser = benchParser();
    // Openings of many numbers first, their closings after them all.
    const size_t n = size_t(state.range(0)) / 24;
    std::string body;
    // Numbers cycle through 0 to 49, so with n = 625 (15000 / 24) each one opens 12 or 13 times. A
    // pair takes 20 or 22 characters, which leaves the body a little under the argument, at 13490;
    // the counter reports the real size.
    for (size_t k = 0; k < n; ++k) body += "[IMG" + std::to_string(k % 50) + "]a.png ";
    for (size_t k = 0; k < n; ++k) body += "[/IMG" + std::to_string(k % 50) + "] ";
    for (auto _ : state) benchmark::DoNotOptimize(parser.TranslateSpecialImageCode(body));
    state.counters["chars"] = double(body.size());
}
BENCHMARK(BM_NumberedImages)->Arg(15000)->Arg(30000)->Arg(60000)->Arg(120000)->Unit(benchmark::kMillisecond);

void BM_Hostile60000(benchmark::State& state) { translate(state, {postcorpus::hostile60000()}); }
BENCHMARK(BM_Hostile60000)->Unit(benchmark::kMillisecond);

void BM_MixedHostile(benchmark::State& state) { translate(state, {postcorpus::mixedHostile()}); }
BENCHMARK(BM_MixedHostile)->Unit(benchmark::kMillisecond);

}  // namespace
