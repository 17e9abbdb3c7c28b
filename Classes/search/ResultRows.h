// The rows and section headers of a list of search results, as the results
// screen keeps them: one row per record, built when its page arrives; a
// header where a section's forum (Topics) or topic (Posts) differs from the
// one before. A further page builds the rows of its own records only.
#pragma once

#include <memory>
#include <vector>

#include "cells/TopicCells.h"
#include "core/Value.h"
#include "search/SearchQueries.h"

namespace ui {
class TableViewCell;
class View;
}  // namespace ui

namespace search {

using ResultCells = std::vector<std::shared_ptr<ui::TableViewCell>>;

// The rows of every record of a list.
ResultCells makeResultRows(const core::Value& records, ResultTab tab, const forums::TopicCellOptions& options);
// Appends a page's records to the list and their rows to `cells` (which
// holds the rows of the records before them); answers the first new index.
size_t addResultPage(core::Value& records, ResultCells& cells, const core::Value& page, ResultTab tab,
                     const forums::TopicCellOptions& options);
// The header view of the section of record `index`, or null where it has none.
std::shared_ptr<ui::View> resultHeaderView(const core::Value& records, size_t index, ResultTab tab, double width);

}  // namespace search
