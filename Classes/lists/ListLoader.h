// One list of a list screen: its records, the rows built from them, and where
// its loading stands (not loaded, loading, loaded, failed), with the page it
// reached and the total the forum reported. A list screen holds one loader per
// sub-tab and composes it with the list chrome (ListChrome.h) and the list
// metrics (ListMetrics.h).
//
// Everything but isLoading() and claim() belongs to the main thread. A load
// is claimed in one step (an atomic exchange), so two pulls, a tab switch and
// an appearance never start two loads of one list; the screen's answer
// handler ends it with finish() on the main thread.
//
//   if (!loader.claim()) return;                      // one runs already
//   auto started = loader.fetch(*this, [args] { return callTheForum(args); },
//                               [](Screen& s, Answer a) { s.apply(std::move(a)); }, "name");
//   ... apply(): loader.takePage(...) or loader.finish(false), build rows, reload
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/Error.h"
#include "core/Value.h"
#include "core/Worker.h"

namespace ui {
class TableViewCell;
}

namespace lists {

// Topics per page: the setting "newKLengthKey"; missing or out of range
// (storednumbers::perPage) counts as 20.
int64_t topicsPerPage();
int64_t topicsPerPage(const core::Value& setting);

class ListLoader {
public:
    using Rows = std::vector<std::shared_ptr<ui::TableViewCell>>;

    ListLoader() = default;
    ListLoader(const ListLoader&) = delete;
    ListLoader& operator=(const ListLoader&) = delete;

    // ---- records and rows ----
    const core::Value& records() const { return records_; }
    // For edits of single records (a read mark, a moderation result); the
    // rows are the caller's to build again.
    core::Value& records() { return records_; }
    size_t count() const { return records_.size(); }
    bool isEmpty() const { return records_.empty(); }
    // Replaces the records; rows built for other records are stale.
    void setRecords(core::Value records);
    const Rows& rows() const { return rows_; }
    bool rowsBuilt() const { return rowsBuilt_; }
    void setRows(Rows rows);
    // The rows no longer match the records (they are built again when shown).
    void invalidateRows() { rowsBuilt_ = false; }
    // The row of a record that left the list (the records are the caller's).
    void removeRow(size_t index) {
        if (index < rows_.size()) rows_.erase(rows_.begin() + std::ptrdiff_t(index));
    }
    // The row of one record built again (a record changed in place).
    void replaceRow(size_t index, std::shared_ptr<ui::TableViewCell> row) {
        if (index < rows_.size()) rows_[index] = std::move(row);
    }

    // ---- state ----
    bool isLoaded() const { return loaded_; }
    void setLoaded(bool loaded) { loaded_ = loaded; }
    bool isLoading() const { return loading_.load(); }
    // The last load failed while the list was empty (the empty view says so).
    bool hasFailed() const { return failed_; }
    // The page reached (0 the first), and the total the forum reported.
    int64_t page() const { return page_; }
    void setPage(int64_t page) { page_ = page < 0 ? 0 : page; }
    int64_t total() const { return total_; }
    void setTotal(int64_t total) { total_ = total; }

    // ---- a load ----
    // Claims the list's load: false when one runs already (any thread).
    bool claim() { return !loading_.exchange(true); }
    // Runs `work` on the worker road and `apply(owner, answer)` on the main
    // thread while the owner lives (see core::runInBackground). The error when
    // no worker could start: the caller then ends the load itself.
    template <class Owner, class Work, class Apply>
    std::optional<core::Error> fetch(Owner& owner, Work work, Apply apply, std::string_view name) {
        core::Status started = core::runInBackground(core::weakOwner(owner), std::move(work), std::move(apply), name);
        if (started.ok()) return std::nullopt;
        return started.error();
    }
    // A page arrived: the first page (page 0, or `replace`) replaces the
    // records, a later one is appended. The rows are stale after it.
    void takePage(const core::Value& page, bool replace);
    // A later page: appends its records and answers those appended. With an
    // `idKey`, a record whose id under it (as records::idText reads it) is
    // held already is left out (records whose id reads as none are always
    // appended), so that a page the forum answers twice is not listed twice.
    // The rows built so far stay (addRows adds the new records' rows). Costs the page, not the list: the
    // identities held are kept from page to page.
    core::Value appendNewRecords(const core::Value& page, std::string_view idKey = {});
    // The rows of `added`, records just appended: only theirs are made when
    // the rows built cover the records before them, else the rows of every
    // record. `make(records)` answers the rows of the records it is given.
    template <class MakeRows>
    void addRows(const core::Value& added, MakeRows make) {
        if (!rowsBuilt_ || rows_.size() + added.size() != records_.size()) {
            setRows(make(records_));
            return;
        }
        for (auto& row : make(added)) rows_.push_back(std::move(row));
    }
    // Ends the load: the list counts as loaded (a failed load keeps what it
    // held and is fetched again by the next pull); `failed` marks the empty
    // view's failure text while the list holds nothing (a load that did not
    // fail clears it).
    void finish(bool failed);
    // Ends the load and nothing else: the screen says what it holds.
    void endLoading() { loading_.store(false); }
    // A later page that failed is asked for again by the next pull.
    void stepBackFrom(int64_t failedPage);

    // ---- the cache ----
    // Takes a list the cache store kept (anything but an array: nothing kept,
    // the list is not loaded). `fresh`: the list needs no fetch now. Answers
    // whether the rows must be built.
    bool restore(core::Value cached, bool fresh);

    // Whether a page after the reached one exists: the pages up to it cover
    // fewer records than the total.
    static bool hasMorePages(int64_t perPage, int64_t page, int64_t total);

private:
    core::Value records_ = core::Value::array();
    Rows rows_;
    bool rowsBuilt_ = false;
    // The identities held under idKey_, for appendNewRecords; they describe
    // the records while heldCount_ matches the records' count (an edit that
    // removes or replaces records makes them be read again).
    std::string idKey_;
    std::unordered_set<std::string> held_;
    size_t heldCount_ = 0;
    bool heldValid_ = false;
    bool loaded_ = false;
    bool failed_ = false;
    std::atomic<bool> loading_{false};
    int64_t page_ = 0;
    int64_t total_ = 0;
};

}  // namespace lists
