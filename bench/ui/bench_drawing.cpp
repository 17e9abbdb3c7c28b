// The cost of showing a change: one row of a 20-row list on a tablet window
// (768 × 1024 points at scale 2, 1536 × 2048 pixels) gets a new text, and the
// window lays out, composites and hands the picture to a host that keeps a
// screen image up to date, as the SDL texture is.
//
// - BM_OneRowChanged: what the window does now (only the damaged rectangle is
//   composited, and only it is copied to the host).
// - BM_OneRowChangedFullRedraw: the whole window composited and copied, and a
//   copy of the frame made, as every change cost before damaged rectangles.
// - BM_LabelRedraw: one label's text drawn again without a change of text
//   (its layout is kept).
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "BenchFont.h"
#include "graphics/Font.h"
#include "ui/Label.h"
#include "ui/Window.h"

namespace {

// Keeps a screen image from the frames, copying what changed.
class ScreenHost : public ui::WindowHost {
public:
    void present(ui::Window&, const ui::Frame& f) override {
        size_t row = size_t(f.pixelWidth) * 4;
        if (pixels.size() != row * size_t(f.pixelHeight)) pixels.assign(row * size_t(f.pixelHeight), 0);
        auto copy = [&](const ui::PixelRect& r) {
            for (int y = r.y; y < r.y + r.height; ++y) {
                std::memcpy(pixels.data() + size_t(y) * row + size_t(r.x) * 4,
                            f.data + size_t(y) * size_t(f.stride) + size_t(r.x) * 4, size_t(r.width) * 4);
            }
        };
        if (f.full) {
            copy(ui::PixelRect{0, 0, f.pixelWidth, f.pixelHeight});
        } else {
            for (const auto& r : f.damage) copy(r);
        }
    }
    std::vector<uint8_t> pixels;
};

struct ListScene {
    std::shared_ptr<ui::Window> window;
    ScreenHost host;
    std::vector<std::shared_ptr<ui::Label>> titles;

    ListScene() {
        bench::useBenchFont();
        window = std::make_shared<ui::Window>(ui::DeviceKind::Tablet, 2.0);
        window->setHost(&host);
        auto list = std::make_shared<ui::View>(ui::Rect(0, 64, 768, 960));
        list->setBackgroundColor(ui::Color::white());
        window->addSubview(list);
        for (int i = 0; i < 20; ++i) {
            auto row = std::make_shared<ui::View>(ui::Rect(0, i * 48.0, 768, 47));
            row->setBackgroundColor(i % 2 ? ui::Color::white() : ui::Color(0.96, 0.97, 1));
            auto title = std::make_shared<ui::Label>("Topic number " + std::to_string(i), ui::Rect(15, 4, 600, 22));
            title->setFont(gfx::Font::boldSystem(17));
            auto detail = std::make_shared<ui::Label>("Last post by someone, 5 minutes ago", ui::Rect(15, 26, 600, 18));
            detail->setFont(gfx::Font::system(13));
            detail->setTextColor(ui::Color::grey(0.45));
            row->addSubview(title);
            row->addSubview(detail);
            list->addSubview(row);
            titles.push_back(title);
        }
        window->updateIfNeeded();
    }
    ~ListScene() { window->setHost(nullptr); }
};

void BM_OneRowChanged(benchmark::State& state) {
    ListScene scene;
    int n = 0;
    for (auto _ : state) {
        scene.titles[7]->setText(n++ % 2 ? "Topic number 7 (new reply)" : "Topic number 7");
        scene.window->updateIfNeeded();
    }
    benchmark::DoNotOptimize(scene.host.pixels.data());
}
BENCHMARK(BM_OneRowChanged)->Unit(benchmark::kMicrosecond);

void BM_OneRowChangedFullRedraw(benchmark::State& state) {
    ListScene scene;
    int n = 0;
    for (auto _ : state) {
        scene.titles[7]->setText(n++ % 2 ? "Topic number 7 (new reply)" : "Topic number 7");
        scene.window->setNeedsComposite();
        scene.window->updateIfNeeded();
        gfx::Image copy = scene.window->picture();  // the frame copy made at every composite before
        benchmark::DoNotOptimize(copy.data());
    }
}
BENCHMARK(BM_OneRowChangedFullRedraw)->Unit(benchmark::kMicrosecond);

void BM_LabelRedraw(benchmark::State& state) {
    ListScene scene;
    for (auto _ : state) {
        scene.titles[3]->setNeedsDisplay();
        scene.window->updateIfNeeded();
    }
}
BENCHMARK(BM_LabelRedraw)->Unit(benchmark::kMicrosecond);

}  // namespace
