// The forum picker over a forum site of thousands of forums: a tree made in
// the program (deterministic, as the fake forum's "generated_forums" makes
// it: at most six deep, every tenth node at the top, every seventh above the
// last level a category, names in Latin, Cyrillic, Greek, Han, Hangul,
// Hebrew and Arabic script and some empty).
//
// - BM_PickerLists/N: what the picker's download does with get_forum's
//   answer of N forums: its light entries (name, id, the forum each sits
//   in) made, sorted without regard to case, the letter sections and the row
//   positions. The goals: 10 000 forums cost at most 2.2 times 5 000, and
//   50 000 at most 3 times 20 000 (bench/forum-picker-scale runs each size
//   in a process of its own, the 20 000 beside the 50 000 in one run).
//   BM_PickerListsWhole/N builds the forum index's whole lists instead (the
//   picker's road before), BM_PickerRecords/N the index's records from the
//   light list (made on the worker to be written).
// - BM_PickerSearchKey: a key typed into the search of the picker over 5 000
//   forums at tablet size (768 × 1024): the results are made again, the
//   table reloads, lays out and is drawn. The goal is under 8 ms a frame.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "BenchFont.h"
#include "backend/Headless.h"
#include "cells/ForumTree.h"
#include "graphics/Context.h"
#include "moderation/screens/ZBMoveController.h"
#include "ui/NavigationController.h"
#include "ui/ViewController.h"

namespace {

const char* const kPickerBenchNames[] = {"General {n}", "general chat {n}", "Ötzi {n}",  "Éclair {n}",
                                         "Форум {n}",   "ελληνικά {n}",     "日本語 {n}", "한국어 {n}",
                                         "עברית {n}",   "العربية {n}",      "{n} numbers", "",
                                         "  ",          "ıstanbul {n}",     "_under {n}", "zebra {n}"};

std::string pickerBenchName(size_t n) {
    std::string name = kPickerBenchNames[n % (sizeof kPickerBenchNames / sizeof *kPickerBenchNames)];
    const size_t at = name.find("{n}");
    if (at != std::string::npos) name.replace(at, 3, std::to_string(n));
    return name;
}

// The get_forum answer of `count` forums (names as data, as the forum sends them).
core::Value pickerBenchTree(size_t count, int depth = 6) {
    struct Made {
        core::Value node;
        int level;
        std::vector<size_t> children;
    };
    std::vector<Made> made;
    std::vector<size_t> parents;
    std::vector<size_t> roots;
    for (size_t n = 1; n <= count; ++n) {
        core::Value record{{"forum_id", core::Value(std::to_string(100000 + n))},
                           {"forum_name", core::Value::data(pickerBenchName(n))},
                           {"new_post", core::Value(n % 4 == 0)}};
        long parent = -1;
        if (n <= size_t(depth))
            parent = made.empty() ? -1 : long(made.size() - 1);
        else if (n % 10 != 0 && !parents.empty())
            parent = long(parents[(n * 7919) % parents.size()]);
        const int level = parent >= 0 ? made[size_t(parent)].level + 1 : 1;
        if (parent >= 0) {
            record.set("parent_id", made[size_t(parent)].node["forum_id"]);
            made[size_t(parent)].children.push_back(made.size());
        } else {
            roots.push_back(made.size());
        }
        if (level < depth) {
            parents.push_back(made.size());
            if (n % 7 == 0) record.set("sub_only", core::Value(true));
        }
        made.push_back({std::move(record), level, {}});
    }
    // Children into their parents, deepest first.
    for (size_t i = made.size(); i-- > 0;) {
        if (made[i].children.empty()) continue;
        core::Value kids = core::Value::array();
        for (size_t c : made[i].children) kids.push(made[c].node);
        made[i].node.set("child", std::move(kids));
    }
    core::Value tree = core::Value::array();
    for (size_t r : roots) tree.push(made[r].node);
    return tree;
}

void BM_PickerLists(benchmark::State& state) {
    const core::Value tree = pickerBenchTree(size_t(state.range(0)));
    size_t rows = 0;
    for (auto _ : state) {
        forums::ForumNameList list = forums::buildForumNameList(tree, forums::LinkForums::Keep);
        rows = list.entries.size();
        benchmark::DoNotOptimize(list.rows);
    }
    state.counters["rows"] = double(rows);
}
BENCHMARK(BM_PickerLists)->Arg(5000)->Arg(10000)->Arg(20000)->Arg(50000)->Unit(benchmark::kMillisecond);

// The same lists built whole, as the forum index keeps them (every entry a
// copy of its record, the name table a dictionary): what the picker built
// before its light entries.
void BM_PickerListsWhole(benchmark::State& state) {
    const core::Value tree = pickerBenchTree(size_t(state.range(0)));
    size_t rows = 0;
    for (auto _ : state) {
        forums::ForumLists lists = forums::buildForumLists(tree, forums::LinkForums::Keep, forums::ChildLists::Drop);
        rows = lists.flatten.size();
        benchmark::DoNotOptimize(lists.rows);
    }
    state.counters["rows"] = double(rows);
}
BENCHMARK(BM_PickerListsWhole)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond);

// The index's records made from the picker's light list, as its download
// makes them on the worker before writing them (the writing not counted).
void BM_PickerRecords(benchmark::State& state) {
    const core::Value tree = pickerBenchTree(size_t(state.range(0)));
    const forums::ForumNameList list = forums::buildForumNameList(tree, forums::LinkForums::Keep);
    for (auto _ : state) {
        forums::ForumLists records = forums::forumListsOf(list);
        benchmark::DoNotOptimize(records.flatten);
    }
}
BENCHMARK(BM_PickerRecords)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_PickerSearchKey(benchmark::State& state) {
    bench::useBenchFont();
    backend::HeadlessOptions o;
    o.device = ui::DeviceKind::Tablet;
    o.statusBarHidden = true;
    backend::HeadlessScreen screen(o);
    auto picker = moderation::ZBMoveController::initWithMoveType(moderation::ZBMoveController::kSearchFilter);
    auto nav = std::make_shared<ui::NavigationController>(picker);
    ui::setRootViewController(screen.window(), nav);
    screen.runTurn();
    picker->showForumNameList(forums::buildForumNameList(pickerBenchTree(5000), forums::LinkForums::Keep));
    ui::TableView& table = *picker->table();
    table.layoutIfNeeded();
    gfx::Context ctx = gfx::Context::bitmap(table.bounds().size, 1);
    // Typing and taking back keys: a few letters, then a miss.
    const char* const texts[] = {"g", "ge", "gen", "gene", "e", "ф", "фо", "x"};
    size_t i = 0;
    using Clock = std::chrono::steady_clock;
    const auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
    double searched = 0, laidOut = 0, drawn = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        picker->setSearchText(texts[i++ % (sizeof texts / sizeof *texts)]);
        const auto t1 = Clock::now();
        table.layoutIfNeeded();
        const auto t2 = Clock::now();
        gfx::ContextSaver saver(ctx);
        const ui::Rect b = table.bounds();
        ctx.translate(-b.x(), -b.y());
        table.renderInContext(ctx);
        const auto t3 = Clock::now();
        searched += ms(t1 - t0);
        laidOut += ms(t2 - t1);
        drawn += ms(t3 - t2);
    }
    const double n = double(state.iterations());
    state.counters["width"] = table.bounds().size.width;
    // Where a frame goes: the results made and the table reloaded, the rows
    // laid out, the table drawn (wall time).
    state.counters["search_ms"] = n > 0 ? searched / n : 0;
    state.counters["layout_ms"] = n > 0 ? laidOut / n : 0;
    state.counters["draw_ms"] = n > 0 ? drawn / n : 0;
}
BENCHMARK(BM_PickerSearchKey)->Unit(benchmark::kMillisecond);

}  // namespace
