// The two rows of the Latest screen's lists shown by forum: a forum group
// (its name and how many topics it holds, opening the group) and the row
// after the last group that loads the next page.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <vector>

#include "cells/TopicCells.h"
#include "core/Value.h"
#include "ui/TableViewCell.h"

namespace latest {

inline constexpr double kGroupRowHeight = 54;
inline constexpr int kGroupCountTag = 8;
inline constexpr int kLoadMoreTitleTag = 9964;
inline constexpr int kLoadMoreCountTag = 9963;
inline constexpr int kLoadMoreSpinnerTag = 9965;

std::shared_ptr<ui::TableViewCell> makeForumGroupCell(const core::Value& group, double width);
// `title`: "Load More Topics" and its twins (shown through the display
// language); the second line "%d of %d Topics Loaded".
std::shared_ptr<ui::TableViewCell> makeLoadMoreCell(const std::string& title, int64_t loaded, int64_t total,
                                                    double width);
// The topic rows of a group list shown by date, one array per group: the
// arrays of groups before `from` are kept (a page merged by date never joins
// an earlier group), the rest are built anew. Answers the rows built.
using GroupRows = std::vector<std::vector<std::shared_ptr<ui::TableViewCell>>>;
size_t buildGroupRows(GroupRows& rows, const core::Value& groups, size_t from,
                      const forums::TopicCellOptions& options);

// The row says it is loading: its spinner turns and its title changes.
void showLoadMoreBusy(ui::TableViewCell& cell, const std::string& title);

}  // namespace latest
