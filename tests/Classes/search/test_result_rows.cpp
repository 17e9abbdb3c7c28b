// The rows of search results as pages arrive: a further page adds the rows
// of its own records and keeps those built before; headers where the forum
// (Topics) or the topic (Posts) changes.
#include <gtest/gtest.h>

#include <string>

#include "search/ResultRows.h"
#include "ui/TableViewCell.h"
#include "ui/View.h"

namespace {

using search::ResultTab;

// Records count on from `first`, so two calls make adjoining pages of one result list. Integer
// division sets the runs: two records share a topic and three share a board, with the boards
// repeating after fifteen. Records 2 and 3 thus have the same topic (700001) but different boards
// (1 and 2), which keeps the two kinds of header apart.
core::Value resultsFrom(int first, int count) {
    core::Value out = core::Value::array();
    for (int i = first; i < first + count; ++i) {
        const std::string board = std::to_string(1 + (i / 3) % 5);
        out.push(core::Value{{"topic_id", std::to_string(700000 + i / 2)},
                             {"post_id", std::to_string(800000 + i)},
                             {"forum_id", board},
                             {"forum_name", core::Value::data("Board " + board)},
                             {"topic_title", core::Value::data("Topic " + std::to_string(i / 2))},
                             {"short_content", core::Value::data("Result " + std::to_string(i))}});
    }
    return out;
}

TEST(ResultRows, AFurtherPageAddsItsOwnRowsAndKeepsTheOthers) {
    for (ResultTab tab : {ResultTab::Topics, ResultTab::Posts}) {
        SCOPED_TRACE(tab == ResultTab::Topics ? "topics" : "posts");
        forums::TopicCellOptions options;
        core::Value records = resultsFrom(0, 20);
        search::ResultCells cells = search::makeResultRows(records, tab, options);
        ASSERT_EQ(cells.size(), 20u);
        // The copy holds the same cell pointers, so the comparison below is by identity: a row
        // rebuilt with equal content would fail it.
        const search::ResultCells before = cells;
        // The call extends both `records` and `cells`, which must stay the same length, since a
        // row is found by its record's index.
        EXPECT_EQ(search::addResultPage(records, cells, resultsFrom(20, 20), tab, options), 20u);
        ASSERT_EQ(records.size(), 40u);
        ASSERT_EQ(cells.size(), 40u);
        for (size_t i = 0; i < before.size(); ++i) EXPECT_EQ(cells[i], before[i]) << i;
        // The new rows show their own records.
        cells[25]->layoutIfNeeded();
        EXPECT_NE(ui::dumpViewTree(*cells[25]).find("\"Result 25\""), std::string::npos) << ui::dumpViewTree(*cells[25]);
        // An empty page adds nothing.
        EXPECT_EQ(search::addResultPage(records, cells, core::Value::array(), tab, options), 40u);
        EXPECT_EQ(cells.size(), 40u);
    }
}

TEST(ResultRows, HeadersWhereTheForumOrTheTopicChanges) {
    // Seven records give boards 1,1,1,2,2,2,3 and topics 0,0,1,1,2,2,3.
    const core::Value records = resultsFrom(0, 7);
    struct Case {
        ResultTab tab;
        // One flag per record, true where its board (Topics) or topic (Posts) differs from the
        // record before; record 0 has none before it and gets a header.
        std::vector<bool> headers;
        const char* first;
    };
    const Case cases[] = {
        {ResultTab::Topics, {true, false, false, true, false, false, true}, "@ Board 1"},
        {ResultTab::Posts, {true, false, true, false, true, false, true}, "Topic 0"},
    };
    for (const Case& c : cases) {
        // A null view means the record continues the section above.
        std::vector<bool> shown;
        for (size_t i = 0; i < records.size(); ++i)
            shown.push_back(search::resultHeaderView(records, i, c.tab, 320) != nullptr);
        EXPECT_EQ(shown, c.headers);
        auto header = search::resultHeaderView(records, 0, c.tab, 320);
        ASSERT_NE(header, nullptr);
        EXPECT_NE(ui::dumpViewTree(*header).find(c.first), std::string::npos) << ui::dumpViewTree(*header);
    }
}

}  // namespace
