// A list of the Latest and Favorites screens whose records are forum groups
// of topics (one group per forum, its topics inside).
#pragma once

#include <cstdint>

#include "core/Value.h"
#include "lists/ListScreenFrame.h"

namespace latest {

// The groups are the loader's records; beside them, what the list's pages
// counted and how many later pages the cache store holds beside the list's
// record.
template <class Counters>
struct TopicGroupsList : lists::ListTab {
    using ListTab::ListTab;
    core::Value& groups() { return loader.records(); }
    const core::Value& groups() const { return loader.records(); }
    Counters counters;
    int64_t storedPages = 0;
};

}  // namespace latest
