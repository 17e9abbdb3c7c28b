// Paging a forum of 5 000 topics to its end on a tablet at two pixels a point
// (768 × 1024 points, 1536 × 2048 pixels), as the topic list shows it: a table
// of 768 × 911 points under its tab bar header in the window, a finished cell
// per topic kept by the list. Each page brings 20 more topics (their cells are
// built and the table reloads); the list then scrolls a screen at a time to
// its new end, the window compositing every step. So every one of the 5 000
// rows is drawn once on the way down. The cells make their views when shown
// and let them go far from the screen (ui::cellPartsBudget()).
//
// `peak_rss_mb` is the process's peak resident memory over the run
// (/proc/self/status VmHWM, reset through /proc/self/clear_refs first: the
// window, fonts and libraries are in it); `drawings_mb` the most the views'
// kept drawings held at once (the drawing budget's count) and `drawings_end_mb`
// what they hold at the end; `redrawn` the drawings the budget let go.
//
// BM_TopicListScrollScale2 is the frame of an ordinary scroll (23 points) of
// the same list after the paging, composited by the window at scale 2: rows
// coming into view whose drawings went are drawn again in that frame.
//
// Argument 1 lifts the drawing budget's limit (every drawing is kept, as
// before the budget). Built with -DZB_BENCH_BEFORE against code that has no
// drawing budget, the counts of the budget are left out.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <fstream>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "BenchFont.h"
#include "TopicBenchData.h"
#include "backend/Headless.h"
#include "cells/ForumRows.h"
#include "cells/TopicCells.h"
#include "shell/ZBTableView.h"
#include "toolkit/style/KXTabBar.h"
#ifndef ZB_BENCH_BEFORE
#include "ui/PictureBudget.h"
#endif

namespace {

constexpr double kPagingWidth = 768;
constexpr double kPagingHeight = 1024 - 113;
constexpr int kForumTopics = 5000;
constexpr int kPerPage = 20;

double statusMB(const std::string& key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key + ":", 0) == 0) return std::stod(line.substr(key.size() + 1)) / 1024.0;
    return 0;
}

double drawingMB() {
#ifndef ZB_BENCH_BEFORE
    return double(ui::drawingBudget().used()) / (1024.0 * 1024.0);
#else
    return 0;
#endif
}

class PagedTopics : public ui::TableViewDataSource, public ui::TableViewDelegate {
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
        return forums::makeSectionHeader("Topics (" + std::to_string(cells.size()) + " of 5,000)",
                                         t.bounds().size.width);
    }
};

struct PagingScene {
    explicit PagingScene(bool liftBudget) {
        bench::useBenchFont();
#ifndef ZB_BENCH_BEFORE
        savedLimit = ui::drawingBudget().limit();
        if (liftBudget) ui::drawingBudget().setLimit(std::numeric_limits<int64_t>::max() / 2);
#else
        (void)liftBudget;
#endif
        backend::HeadlessOptions o;
        o.device = ui::DeviceKind::Tablet;
        o.scale = 2;
        o.statusBarHidden = true;
        screen = std::make_unique<backend::HeadlessScreen>(o);
        forum = topicbench::topicForum(kForumTopics);
        options.width = kPagingWidth;
        options.prefixSetting = 3;
        options.now = topicbench::kForumNow;
        source = std::make_shared<PagedTopics>();
        table = std::make_shared<shell::ZBTableView>(ui::Rect(0, 113, kPagingWidth, kPagingHeight));
        auto tabs = std::make_shared<KXTabBar>(ui::Rect(0, 0, kPagingWidth, 41));
        tabs->setType(1);
        tabs->setTabItems({KXTabItem::itemWithTitle("Topics"), KXTabItem::itemWithTitle("Stickies"),
                           KXTabItem::itemWithTitle("Announce")});
        table->setTableHeaderView(tabs);
        table->setDataSource(source);
        table->setDelegate(source);
        screen->window().addSubview(table);
        screen->runTurn();
    }
    ~PagingScene() {
        screen->window().picture();
#ifndef ZB_BENCH_BEFORE
        ui::drawingBudget().setLimit(savedLimit);
#endif
    }
    // The next 20 topics: their cells, then the table shows them.
    void nextPage() {
        core::Value page = core::Value::array();
        const size_t from = source->cells.size();
        for (size_t i = from; i < from + kPerPage && i < forum.size(); ++i) page.push(forum[i]);
        for (auto& cell : forums::makeTopicCells(page, options)) source->cells.push_back(std::move(cell));
        table->reloadData();
        screen->runTurn();
    }
    // A screen at a time to the end of what is loaded, a frame each.
    void scrollToEnd() {
        table->layoutIfNeeded();
        const double end = table->maximumContentOffset().y;
        for (double y = table->contentOffset().y; y < end;) {
            y = std::min(end, y + kPagingHeight);
            table->setContentOffset(ui::Point(0, y));
            frame();
        }
    }
    void frame() {
        screen->runTurn();
        most = std::max(most, drawingMB());
    }
    bool complete() const { return source->cells.size() >= forum.size(); }

    std::unique_ptr<backend::HeadlessScreen> screen;
    core::Value forum;
    forums::TopicCellOptions options;
    std::shared_ptr<PagedTopics> source;
    std::shared_ptr<shell::ZBTableView> table;
    int64_t savedLimit = 0;
    double most = 0;
};

void report(benchmark::State& state, const PagingScene& scene) {
    state.counters["peak_rss_mb"] = statusMB("VmHWM");
    state.counters["rows"] = double(scene.source->cells.size());
#ifndef ZB_BENCH_BEFORE
    state.counters["drawings_mb"] = scene.most;
    state.counters["drawings_end_mb"] = drawingMB();
    state.counters["redrawn"] = double(ui::drawingBudget().releasedCount());
#endif
}

void BM_TopicListPagingScale2(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        malloc_trim(0);
        std::ofstream("/proc/self/clear_refs") << "5";
        state.ResumeTiming();
        PagingScene scene(state.range(0) == 1);
        while (!scene.complete()) {
            scene.nextPage();
            scene.scrollToEnd();
        }
        report(state, scene);
    }
}

void BM_TopicListScrollScale2(benchmark::State& state) {
    PagingScene scene(state.range(0) == 1);
    while (!scene.complete()) {
        scene.nextPage();
        scene.scrollToEnd();
    }
    scene.table->setContentOffset(ui::Point(0, 0));
    scene.frame();
    double y = 0;
    const double end = scene.table->maximumContentOffset().y;
    for (auto _ : state) {
        y += 23;
        if (y > end) y = 0;
        scene.table->setContentOffset(ui::Point(0, y));
        scene.frame();
    }
    state.counters["drawings_mb"] = drawingMB();
}

BENCHMARK(BM_TopicListPagingScale2)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TopicListScrollScale2)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
