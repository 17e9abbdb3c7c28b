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
#include <benchmark/benchmark.h>

#include <string>

#include "BenchFont.h"
#include "members/OnlineList.h"
#include "members/ZBOnlieController.h"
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

}  // namespace
