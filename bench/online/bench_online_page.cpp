// Who is online in a forum of 3 000 members, read 20 at a time as the People
// tab does when a page arrives: the answer read (each member's activity text
// through the dashboard translation), the page applied to the held list (the
// own record looked for), and its 20 rows built with their views, the
// activity text laid out at the row's width (avatars come from the cache or a
// worker and are not part of this).
//
// BM_OnlinePage/H times one page with H members held before it (the held list
// is copied, and the copy let go, outside the timing). The goal: under 5 ms,
// whatever is held.
//
// BM_OnlineNamesSaved/H/B times what follows a page: its 20 shown names saved
// in the forum's table of names, which holds H names before; B 0 saves them
// one at a time (each save copies the table), 1 saves the page at once.
#include <benchmark/benchmark.h>

#include <string>
#include <utility>
#include <vector>

#include "BenchFont.h"
#include "members/OnlineList.h"
#include "members/ZBOnlieController.h"
#include "services/ZBCacheManager.h"
#include "toolkit/style/KXStyledText.h"
#include "toolkit/style/KXStyledTextLabel.h"
#include "ui/TableViewCell.h"

namespace {

constexpr int kOnlineMembers = 3000;

core::Value onlineAnswer(int first, int count) {
    static const char* const kTexts[] = {
        "Viewing topic [TOPIC]Weekend meetup in the old town, who is coming?[/TOPIC]",
        "Replying to [POST]a post[/POST] in [TOPIC]Firmware 2.1 breaks the sync[/TOPIC]",
        "Viewing the profile of [USERNAME]someone_with_a_long_name[/USERNAME]",
        "",
        "Browsing the forum index &amp; the calendar",
    };
    core::Value list = core::Value::array();
    for (int i = first; i < first + count && i < kOnlineMembers; ++i) {
        core::Value r{{"user_id", std::to_string(100000 + i)},
                      {"user_name", core::Value::data("member" + std::to_string(i))},
                      {"display_name", core::Value::data("Member number " + std::to_string(i))},
                      {"display_text", core::Value::data(kTexts[i % 5])},
                      {"topic_id", std::to_string(5000 + i % 97)}};
        list.push(std::move(r));
    }
    return core::Value{{"member_count", kOnlineMembers}, {"guest_count", 1234}, {"list", list}};
}

void BM_OnlinePage(benchmark::State& state) {
    bench::useBenchFont();
    const int held = int(state.range(0));
    members::OnlineList heldList;
    for (int first = 0; first < held; first += int(members::kOnlinePageSize))
        (void)members::applyOnlinePage(heldList, members::readOnlinePage(onlineAnswer(first, 20)),
                                       first / 20 + 1, "nobody");
    const core::Value answer = onlineAnswer(held, 20);
    for (auto _ : state) {
        state.PauseTiming();
        // A list of its own, as the screen holds it: a plain copy would share
        // the held members' storage and copy it all at the first member
        // added, inside the timing.
        members::OnlineList list = heldList;
        list.members = core::Value::array(heldList.members.items());
        state.ResumeTiming();
        const size_t from =
            members::applyOnlinePage(list, members::readOnlinePage(answer), held / 20 + 1, "nobody");
        for (size_t i = from; i < list.members.size(); ++i) {
            auto cell = members::makeOnlineRow(list.members[i], list.activity[i], 768, nullptr, false);
            cell->makePartsIfNeeded();
            auto* text = dynamic_cast<KXStyledTextLabel*>(
                cell->contentView().viewWithTag(members::ZBOnlieController::kActivityTag));
            if (text && text->text()) {
                text->text()->setWidth(768 - 70 - 10);
                benchmark::DoNotOptimize(text->text()->height());
            }
        }
        benchmark::DoNotOptimize(list.members.size());
        state.PauseTiming();
        list = members::OnlineList();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OnlinePage)->Arg(0)->Arg(1000)->Arg(2980)->Unit(benchmark::kMicrosecond);

std::vector<std::pair<std::string, core::Value>> memberNames(int first, int count) {
    std::vector<std::pair<std::string, core::Value>> names;
    for (int i = first; i < first + count; ++i)
        names.emplace_back("member" + std::to_string(i), core::Value("Member number " + std::to_string(i)));
    return names;
}

void BM_OnlineNamesSaved(benchmark::State& state) {
    const int held = int(state.range(0));
    const bool atOnce = state.range(1) == 1;
    const std::string forum = "http://online.example/";
    ZBCacheManager& cache = ZBCacheManager::sharedInstance();
    cache.ClearForumConnection(forum);
    (void)cache.SaveForumConfigStringsUsersForumURL(memberNames(0, held), forum);
    const auto page = memberNames(held, 20);
    for (auto _ : state) {
        if (atOnce) {
            benchmark::DoNotOptimize(cache.SaveForumConfigStringsUsersForumURL(page, forum));
        } else {
            for (const auto& [login, shown] : page)
                benchmark::DoNotOptimize(cache.SaveForumConfigStringUserKeyForumURL(shown, login, forum));
        }
    }
    cache.ClearForumConnection(forum);
}
BENCHMARK(BM_OnlineNamesSaved)
    ->ArgsProduct({{0, 1000, 2980}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
