// The frame time of a scrolling table: a 2 000-row table of mixed heights
// (44 to 120 points) filling a tablet window (768 × 1024 points, one pixel a
// point), its cells made by the data source with a reuse identifier (subtitle
// style, an image, a disclosure chevron). Each iteration is one frame: the
// offset moves, the table lays out what came into view (reusing cells that
// left), and the window composites and presents its picture.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "backend/Headless.h"
#include "graphics/Context.h"
#include "BenchFont.h"
#include "graphics/Font.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/TableView.h"

namespace {

class Topics : public ui::TableViewDataSource, public ui::TableViewDelegate {
public:
    explicit Topics(int rows) : rows_(rows) {
        gfx::Context ctx = gfx::Context::bitmap(ui::Size(32, 32), 1);
        ctx.setFillColor(ui::Color(0.3, 0.5, 0.8));
        ctx.fillEllipse(ui::Rect(0, 0, 32, 32));
        avatar_ = ctx.makeImage();
    }
    int tableViewNumberOfRowsInSection(ui::TableView&, int) override { return rows_; }
    std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView& t,
                                                                       const ui::IndexPath& p) override {
        auto cell = t.dequeueReusableCellWithIdentifier("topic");
        if (!cell) {
            cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Subtitle, "topic");
            cell->setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
            cell->textLabel().setFont(gfx::Font::boldSystem(16));
        }
        cell->textLabel().setText("Topic number " + std::to_string(p.row) + ": what everyone is talking about");
        cell->detailTextLabel()->setText(std::to_string(p.row % 97) + " replies, last by member" +
                                         std::to_string(p.row % 13));
        cell->imageView().setImage(avatar_);
        return cell;
    }
    double tableViewHeightForRowAtIndexPath(ui::TableView&, const ui::IndexPath& p) override {
        static const double kHeights[] = {44, 60, 88, 120, 52, 72};
        return kHeights[p.row % 6];
    }

private:
    int rows_;
    gfx::Image avatar_;
};

// A tablet window with the table filling it, loaded and drawn once.
struct Scene {
    Scene() {
        bench::useBenchFont();
        backend::HeadlessOptions o;
        o.device = ui::DeviceKind::Tablet;
        o.statusBarHidden = true;
        screen = std::make_unique<backend::HeadlessScreen>(o);
        table = std::make_shared<ui::TableView>(ui::Rect(0, 0, 768, 1024));
        data = std::make_shared<Topics>(2000);
        table->setDataSource(data);
        table->setDelegate(data);
        screen->window().addSubview(table);
        screen->runTurn();
        end = table->maximumContentOffset().y;
    }
    // The next offset, `step` points on (back to the top at the end).
    ui::Point next(double step) {
        y += step;
        if (y > end) y = 0;
        return ui::Point(0, y);
    }
    std::unique_ptr<backend::HeadlessScreen> screen;
    std::shared_ptr<ui::TableView> table;
    std::shared_ptr<Topics> data;
    double end = 0;
    double y = 0;
};

// One frame per iteration: scroll, lay out, composite, present.
void scrollFrames(benchmark::State& state, double step) {
    Scene scene;
    for (auto _ : state) {
        scene.table->setContentOffset(scene.next(step));
        scene.screen->runTurn();
    }
    state.counters["cells"] = double(scene.table->visibleCells().size() + scene.table->reusableCellCount());
}

// An ordinary scroll: a few rows come in each frame.
void BM_TableScroll(benchmark::State& state) { scrollFrames(state, 23); }
// A fast flick: more than a screen's worth of new rows every frame.
void BM_TableFlick(benchmark::State& state) { scrollFrames(state, 1100); }

// Layout only (no compositing): the table's own share of a frame.
void BM_TableScrollLayoutOnly(benchmark::State& state) {
    Scene scene;
    for (auto _ : state) {
        scene.table->setContentOffset(scene.next(23));
        scene.table->layoutIfNeeded();
    }
}

BENCHMARK(BM_TableScroll)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TableFlick)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TableScrollLayoutOnly)->Unit(benchmark::kMicrosecond);

}  // namespace
