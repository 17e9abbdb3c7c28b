/*
 * Builds the cells and header views for lists of search records, with the tab choosing between
 * topic and post builders. The record list and the cell list must stay the same length and order,
 * so both grow together in addResultPage.
 */
#include "search/ResultRows.h"

#include "cells/ForumRows.h"
#include "ui/TableViewCell.h"

namespace search {

ResultCells makeResultRows(const core::Value& records, ResultTab tab, const forums::TopicCellOptions& options) {
    return tab == ResultTab::Topics ? forums::makeTopicCells(records, options)
                                    : forums::makePostCells(records, options);
}

size_t addResultPage(core::Value& records, ResultCells& cells, const core::Value& page, ResultTab tab,
                     const forums::TopicCellOptions& options) {
    // Taken before the push: with 20 records held it is 20, the index of the page's first row.
    const size_t first = records.size();
    for (const core::Value& r : page.items()) records.push(r);
    ResultCells added = makeResultRows(page, tab, options);
    cells.insert(cells.end(), std::make_move_iterator(added.begin()), std::make_move_iterator(added.end()));
    return first;
}

std::shared_ptr<ui::View> resultHeaderView(const core::Value& records, size_t index, ResultTab tab, double width) {
    if (!resultHasHeader(records, index, tab)) return nullptr;
    return forums::makeSectionHeader(resultHeaderText(records[index], tab), width);
}

}  // namespace search
