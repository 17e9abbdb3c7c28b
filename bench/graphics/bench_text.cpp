// Text measurement at the rate a thread page needs: the styled layout measures
// every word of every post on its own. The input is 100 posts of forum-like
// text made from a fixed word list (with some Cyrillic, Arabic and Hebrew).
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "BenchFont.h"
#include "graphics/Font.h"
#include "graphics/Text.h"

namespace {

// Words of 100 posts, each with its trailing white space, as the layout cuts them.
const std::vector<std::string>& postWords() {
    static const std::vector<std::string> words = [] {
        const char* vocab[] = {
            "the", "a", "forum", "thread", "post", "reply", "quote", "I", "think", "that", "this", "is",
            "really", "not", "what", "you", "said", "earlier", "about", "engine", "oil", "change", "every",
            "5000", "miles", "km", "thanks!", "lol", "anyone", "know", "how", "to", "fix", "it?", "update:",
            "worked", "perfectly", "after", "reboot.", "https://example.com/page?id=42", "moderator", "edited",
            "\xd0\xbf\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82", "\xd0\xb4\xd1\x80\xd1\x83\xd0\xb7\xd1\x8c\xd1\x8f",
            "\xd9\x85\xd8\xb1\xd8\xad\xd8\xa8\xd8\xa7", "\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d", "(edit)", "2024",
            "because", "however,", "probably", "definitely", "question", "answer", "solution", "problem",
        };
        const size_t n = sizeof vocab / sizeof *vocab;
        std::mt19937 rng(7);
        std::vector<std::string> out;
        for (int post = 0; post < 100; ++post) {
            int length = 20 + int(rng() % 180);  // 20..200 words
            for (int i = 0; i < length; ++i) {
                std::string w = vocab[rng() % n];
                w += (rng() % 12 == 0) ? "\n" : " ";
                out.push_back(std::move(w));
            }
        }
        return out;
    }();
    return words;
}

// Steady state: a page laid out again (rotation, a reload): the word cache is warm.
void BM_MeasurePostWordsWarm(benchmark::State& state) {
    bench::useBenchFont();
    gfx::Font font = gfx::Font::system(14);
    const auto& words = postWords();
    for (const auto& w : words) gfx::measureLine(w, font);
    for (auto _ : state) {
        double total = 0;
        for (const auto& w : words) total += gfx::measureLine(w, font).width;
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(words.size()));
}
BENCHMARK(BM_MeasurePostWordsWarm)->Unit(benchmark::kMillisecond);

// First layout of a page: every distinct word is shaped once.
void BM_MeasurePostWordsCold(benchmark::State& state) {
    bench::useBenchFont();
    gfx::Font font = gfx::Font::system(14);
    const auto& words = postWords();
    for (auto _ : state) {
        state.PauseTiming();
        gfx::clearTextCaches();
        gfx::Font fresh = gfx::Font::system(14);
        state.ResumeTiming();
        double total = 0;
        for (const auto& w : words) total += gfx::measureLine(w, fresh).width;
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(words.size()));
}
BENCHMARK(BM_MeasurePostWordsCold)->Unit(benchmark::kMillisecond);

// Whole posts wrapped at a phone's width (the single-node fast path).
void BM_MeasureWrappedPosts(benchmark::State& state) {
    bench::useBenchFont();
    gfx::Font font = gfx::Font::system(14);
    std::vector<std::string> posts;
    std::string cur;
    for (const auto& w : postWords()) {
        cur += w;
        if (cur.size() > 600) posts.push_back(std::move(cur)), cur.clear();
    }
    for (auto _ : state) {
        double total = 0;
        for (const auto& p : posts) total += gfx::measureText(p, font, 300).height;
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(posts.size()));
}
BENCHMARK(BM_MeasureWrappedPosts)->Unit(benchmark::kMillisecond);

}  // namespace
