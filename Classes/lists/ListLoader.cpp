/*
 * Holds a list's records and tracks whether the rows built from them still match. Records arrive
 * as a whole list, as a page that leaves the rows stale, or as a later page whose new records are
 * handed back so that the caller can add their rows. The ids in held_ belong to one key and one
 * record count, and are read again when either differs.
 */
#include "lists/ListLoader.h"

#include "core/Settings.h"
#include "services/Records.h"
#include "services/StoredNumbers.h"

namespace lists {

int64_t topicsPerPage(const core::Value& setting) { return storednumbers::perPage(setting); }

int64_t topicsPerPage() { return topicsPerPage(core::Settings::shared().valueForKey("newKLengthKey")); }

void ListLoader::setRecords(core::Value records) {
    if (!(records_ == records)) rowsBuilt_ = false;
    records_ = std::move(records);
    heldValid_ = false;
}

void ListLoader::setRows(Rows rows) {
    rows_ = std::move(rows);
    rowsBuilt_ = true;
}

void ListLoader::takePage(const core::Value& page, bool replace) {
    failed_ = false;
    if (replace || !records_.isArray()) {
        records_ = page.isArray() ? page : core::Value::array();
        heldValid_ = false;
    } else if (page.isArray()) {
        for (const core::Value& r : page.items()) records_.push(r);
    }
    rowsBuilt_ = false;
}

core::Value ListLoader::appendNewRecords(const core::Value& page, std::string_view idKey) {
    failed_ = false;
    core::Value added = core::Value::array();
    if (!page.isArray()) return added;
    if (!records_.isArray()) {
        records_ = core::Value::array();
        heldValid_ = false;
    }
    // Edits made through records() do not touch held_, so the count is compared: with heldCount_
    // at 20 and one record removed, the size of 19 forces a new reading.
    if (!idKey.empty() && (!heldValid_ || idKey_ != idKey || heldCount_ != records_.size())) {
        idKey_ = std::string(idKey);
        held_.clear();
        for (const core::Value& r : records_.items()) {
            const std::string id = records::idText(r[idKey]);
            if (!id.empty()) held_.insert(id);
        }
        heldValid_ = true;
    }
    for (const core::Value& r : page.items()) {
        const std::string id = idKey.empty() ? std::string() : records::idText(r[idKey]);
        // insert tests and adds in one step, so an id repeated within the page itself is left out
        // too.
        if (!id.empty() && !held_.insert(id).second) continue;
        records_.push(r);
        added.push(r);
    }
    heldCount_ = records_.size();
    if (idKey.empty()) heldValid_ = false;
    return added;
}

void ListLoader::finish(bool failed) {
    failed_ = failed && records_.empty();
    loading_.store(false);
    loaded_ = true;
}

void ListLoader::stepBackFrom(int64_t failedPage) {
    if (failedPage > 0 && page_ == failedPage) --page_;
}

bool ListLoader::restore(core::Value cached, bool fresh) {
    if (!cached.isArray()) {
        loaded_ = false;
        return false;
    }
    setRecords(std::move(cached));
    loaded_ = fresh;
    return !rowsBuilt_;
}

bool ListLoader::hasMorePages(int64_t perPage, int64_t page, int64_t total) {
    if (perPage < 1) return false;
    if (page < 0) page = 0;
    // With 20 per page and page 1 reached, 40 records are covered: a total of 41 has more, a total
    // of 40 has not.
    return perPage * (page + 1) < total;
}

}  // namespace lists
