// Scrolling the topic list of a forum of 5 000 topics after ten load-mores:
// 220 finished cells (built once, as the list does, at tablet width with
// avatars and prefixes) handed out by a data source to a 768 × 911 table
// (a tablet's 1024 points less the bars) under its tab bar header. Each
// iteration is one frame: the offset moves, the table lays out the rows that
// came into view, and the table is drawn into an offscreen context of its
// size. The goal is under 8 ms a frame.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "BenchFont.h"
#include "TopicBenchData.h"
#include "backend/Headless.h"
#include "cells/ForumRows.h"
#include "cells/TopicCells.h"
#include "graphics/Context.h"
#include "shell/ZBTableView.h"
#include "toolkit/style/KXTabBar.h"

namespace {

constexpr double kTopicScrollWidth = 768;
constexpr double kTopicScrollHeight = 1024 - 113;

class TopicScrollSource : public ui::TableViewDataSource, public ui::TableViewDelegate {
public:
    std::vector<std::shared_ptr<ui::TableViewCell>> cells;

    int tableViewNumberOfRowsInSection(ui::TableView&, int) override { return int(cells.size()); }
    std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView&,
                                                                      const ui::IndexPath& p) override {
        return cells[size_t(p.row)];
    }
    double tableViewHeightForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override {
        return forums::kTopicRowHeight;
    }
    double tableViewHeightForHeaderInSection(ui::TableView&, int) override { return forums::kSectionHeaderHeight; }
    std::shared_ptr<ui::View> tableViewViewForHeaderInSection(ui::TableView& t, int) override {
        return forums::makeSectionHeader("Topics (220 of 5,000)", t.bounds().size.width);
    }
};

struct TopicScrollScene {
    TopicScrollScene() : ctx(gfx::Context::bitmap(ui::Size(kTopicScrollWidth, kTopicScrollHeight), 1)) {
        bench::useBenchFont();
        backend::HeadlessOptions o;
        o.device = ui::DeviceKind::Tablet;
        o.statusBarHidden = true;
        screen = std::make_unique<backend::HeadlessScreen>(o);
        const core::Value forum = topicbench::topicForum(5000);
        core::Value loaded = core::Value::array();
        for (size_t i = 0; i < 220; ++i) loaded.push(forum[i]);
        forums::TopicCellOptions options;
        options.width = kTopicScrollWidth;
        options.prefixSetting = 3;
        options.now = topicbench::kForumNow;
        records = std::move(loaded);
        cellOptions = options;
        source = std::make_shared<TopicScrollSource>();
        source->cells = forums::makeTopicCells(records, cellOptions);
        table = std::make_shared<shell::ZBTableView>(ui::Rect(0, 0, kTopicScrollWidth, kTopicScrollHeight));
        auto tabs = std::make_shared<KXTabBar>(ui::Rect(0, 0, kTopicScrollWidth, 41));
        tabs->setType(1);
        tabs->setTabItems({KXTabItem::itemWithTitle("Topics"), KXTabItem::itemWithTitle("Stickies"),
                           KXTabItem::itemWithTitle("Announce")});
        table->setTableHeaderView(tabs);
        table->setDataSource(source);
        table->setDelegate(source);
        screen->window().addSubview(table);
        table->layoutIfNeeded();
        end = table->maximumContentOffset().y;
    }
    // Cells never drawn, as after a load-more or a rotation (not timed).
    void freshCells(benchmark::State& state) {
        state.PauseTiming();
        source->cells = forums::makeTopicCells(records, cellOptions);
        table->reloadData();
        table->setContentOffset(ui::Point(0, 0));
        table->layoutIfNeeded();
        y = 0;
        state.ResumeTiming();
    }
    // Whether the next frame of `step` points wraps round to the top.
    bool wraps(double step) const { return y + step > end; }
    // One frame `step` points further (back to the top at the end).
    void frame(double step) {
        y += step;
        if (y > end) y = 0;
        table->setContentOffset(ui::Point(0, y));
        table->layoutIfNeeded();
        // The context's user space is the table's bounds: the scrolled-to part.
        gfx::ContextSaver saver(ctx);
        const ui::Rect b = table->bounds();
        ctx.translate(-b.x(), -b.y());
        table->renderInContext(ctx);
    }

    std::unique_ptr<backend::HeadlessScreen> screen;
    core::Value records;
    forums::TopicCellOptions cellOptions;
    std::shared_ptr<TopicScrollSource> source;
    std::shared_ptr<shell::ZBTableView> table;
    gfx::Context ctx;
    double end = 0;
    double y = 0;
};

// An ordinary scroll: a row or so comes in every few frames.
void BM_TopicListScroll(benchmark::State& state) {
    TopicScrollScene scene;
    for (auto _ : state) scene.frame(23);
    state.counters["visible"] = double(scene.table->visibleCells().size());
}

// A fast flick: a screen's worth of new rows every frame.
void BM_TopicListFlick(benchmark::State& state) {
    TopicScrollScene scene;
    for (auto _ : state) scene.frame(kTopicScrollHeight);
}

// Rows drawn for the first time as they come into view: every lap runs on
// cells never drawn (the frame where a new row appears pays for its text).
void BM_TopicListScrollFirstDraw(benchmark::State& state) {
    TopicScrollScene scene;
    for (auto _ : state) {
        if (scene.wraps(23)) scene.freshCells(state);
        scene.frame(23);
    }
}

// The worst case: a screen's worth of rows never drawn, every frame.
void BM_TopicListFlickFirstDraw(benchmark::State& state) {
    TopicScrollScene scene;
    for (auto _ : state) {
        if (scene.wraps(kTopicScrollHeight)) scene.freshCells(state);
        scene.frame(kTopicScrollHeight);
    }
}

BENCHMARK(BM_TopicListScroll)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TopicListScrollFirstDraw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TopicListFlickFirstDraw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TopicListFlick)->Unit(benchmark::kMillisecond);

}  // namespace
