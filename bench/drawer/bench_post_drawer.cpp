// The post drawer over posts of a thread page: the typical bodies of the
// translator benchmark, translated once, each with two images of its own
// (the images the body already had are dropped, so that 20 posts hold 40).
//
// - BM_MeasurePosts/N/S: the heights of N posts (S: with smilies), as a host
//   computes its row heights again (no views, no pictures decoded); the text
//   heights of the round before are kept.
// - BM_MeasurePostsFirstTime/N: the same after a new style sheet each round,
//   as after a theme change: no height the drawer kept counts; the text
//   engine's sizes of words and wrapped texts stay, as they do in the program.
// - BM_MeasurePostsCold/N: the same with the text engine's sizes emptied too:
//   posts never measured before.
// - BM_DrawThreadPage: 20 posts drawn into a view each, as the thread page
//   builds its cells (the thumbnails are asked of a loader that does nothing).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "BenchFont.h"
#include "PostCorpus.h"
#include "content/ZBContentDrawer.h"
#include "content/ZBContentParser.h"
#include "toolkit/style/KXDefaultStyleSheet.h"
#include "core/MainQueue.h"
#include "graphics/Text.h"
#include "ui/View.h"

namespace {

struct NoLoader : ZBContentImageSource {
    int asked = 0;
    void getImageFromURLImageViewPostInfo(const std::string&, const std::shared_ptr<ui::ImageView>&,
                                          const core::Value&) override {
        ++asked;
    }
};

std::vector<core::Value> pagePosts(size_t count, bool smilies = true) {
    ZBContentParser::setForumProvider([] { return ZBContentForum{"http://forum.example/", ZBForumSystem::VBulletin}; });
    auto& parser = ZBContentParser::sharedInstance();
    std::vector<core::Value> posts;
    for (size_t i = 0; i < count; ++i) {
        const std::string body = postcorpus::typicalPost(static_cast<uint32_t>(i * 7919 + 1));
        core::Value parts = parser.parseContentAllowBBcodeAllowSmiliesForumDisableBBCodeIsDeleted(body, true, smilies,
                                                                                                  false, false);
        core::Value kept = core::Value::array();
        for (const auto& p : parts.items())
            if (!p.has("img")) kept.push(p);
        for (int k = 0; k < 2; ++k)
            kept.push(core::Value{{"img", "http://i.example.com/p/" + std::to_string(i) + "-" + std::to_string(k) + ".jpg"}});
        posts.push_back(std::move(kept));
    }
    return posts;
}

void BM_MeasurePosts(benchmark::State& state) {
    bench::useBenchFont();
    const auto posts = pagePosts(size_t(state.range(0)), state.range(1) != 0);
    ZBPostDrawingState drawing;
    const core::Value flags = core::Value::dict();
    double total = 0;
    for (auto _ : state) {
        for (size_t row = 0; row < posts.size(); ++row) {
            drawing.beginPost(int(row));
            total += ZBContentDrawer::sharedInstance().HeightForContentViewWidthMaxHeightRowNumberFontSizeIsQuoteSpoilerFlag(
                posts[row], 300, 1960, int(row), 14, false, flags, drawing);
        }
    }
    benchmark::DoNotOptimize(total);
    state.counters["posts"] = double(posts.size());
}
// The same, each round after a new style sheet was installed, so that no
// height kept from the round before counts: the cost of the first measuring.
// With `emptyTextCaches` the text engine's kept sizes go too (a cold start).
void measureAfterNewStyleSheet(benchmark::State& state, bool emptyTextCaches) {
    bench::useBenchFont();
    const auto posts = pagePosts(size_t(state.range(0)), true);
    ZBPostDrawingState drawing;
    const core::Value flags = core::Value::dict();
    double total = 0;
    for (auto _ : state) {
        state.PauseTiming();
        KXStyleSheet::setGlobalStyleSheet(std::make_shared<KXDefaultStyleSheet>());
        if (emptyTextCaches) gfx::clearTextCaches();
        state.ResumeTiming();
        for (size_t row = 0; row < posts.size(); ++row) {
            drawing.beginPost(int(row));
            total += ZBContentDrawer::sharedInstance().HeightForContentViewWidthMaxHeightRowNumberFontSizeIsQuoteSpoilerFlag(
                posts[row], 300, 1960, int(row), 14, false, flags, drawing);
        }
    }
    benchmark::DoNotOptimize(total);
}

void BM_MeasurePostsFirstTime(benchmark::State& state) { measureAfterNewStyleSheet(state, false); }
BENCHMARK(BM_MeasurePostsFirstTime)->Arg(100)->Unit(benchmark::kMillisecond);

void BM_MeasurePostsCold(benchmark::State& state) { measureAfterNewStyleSheet(state, true); }
BENCHMARK(BM_MeasurePostsCold)->Arg(100)->Unit(benchmark::kMillisecond);

BENCHMARK(BM_MeasurePosts)->Args({20, 1})->Args({100, 1})->Args({100, 0})->Unit(benchmark::kMillisecond);

void BM_DrawThreadPage(benchmark::State& state) {
    bench::useBenchFont();
    core::MainQueue::adoptCurrentThreadAsMain();
    const auto posts = pagePosts(20);
    ZBPostDrawingState drawing;
    NoLoader loader;
    const core::Value flags = core::Value::dict();
    std::shared_ptr<ZBContentHost> host;
    for (auto _ : state) {
        std::vector<std::shared_ptr<ui::View>> cells;
        for (size_t row = 0; row < posts.size(); ++row) {
            auto cell = std::make_shared<ui::View>(ui::Rect(0, 0, 320, 2000));
            drawing.beginPost(int(row));
            const double bottom = ZBContentDrawer::sharedInstance()
                .DrawContentInViewWithControllerViewPositionViewWidthCurrentHeightMaxHeightRowNumberWithContentQuoteFontSizeImageLoaderIsDeletedSpoilFlagPostInfo(
                    *cell, host, 10, 300, 0, 1960, int(row), posts[row], false, 14, &loader, false, flags, {}, drawing);
            cell->setHeight(bottom);
            cells.push_back(std::move(cell));
        }
        benchmark::DoNotOptimize(cells.data());
    }
    state.counters["thumbnails"] = benchmark::Counter(double(loader.asked), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_DrawThreadPage)->Unit(benchmark::kMillisecond);

}  // namespace
