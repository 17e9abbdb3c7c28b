// A memory budget over things that can let go of their memory and make it
// again later: pictures decoded from a file cache, drawings that can be drawn
// anew. Each holder puts an entry into the budget with its size in bytes and a
// release function. When the entries together pass the limit, the least
// recently used entries that are not pinned are released, oldest first, until
// the rest fits: each leaves the budget and its release function runs (the
// holder drops its memory and remembers to make it again when it is needed).
//
// Pinned entries (what is on screen now) are never released; they may take the
// budget past its limit, and then only unpinned entries are let go. An entry
// that is being added, resized or touched is never released by that same call.
//
// Budgets are independent of each other: one for decoded pictures, another for
// the views' drawings can sit side by side, each with its own limit.
//
// Thread-safe. Release functions run on the thread whose call made room, after
// the budget's lock has been let go; a release function may drop or reset its
// own entry and may call the budget again.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace core {

class LruBudget {
public:
    struct State;

    // One holder's share of the budget. Move-only; destroying or resetting it
    // takes it out of the budget without running its release function.
    class Entry {
    public:
        Entry() = default;
        ~Entry();
        Entry(Entry&& other) noexcept;
        Entry& operator=(Entry&& other) noexcept;
        Entry(const Entry&) = delete;
        Entry& operator=(const Entry&) = delete;

        // In the budget: neither released nor reset.
        bool active() const;
        // Now the most recently used.
        void touch();
        // A pinned entry is never released. Unpinning counts as a use.
        void setPinned(bool pinned);
        bool pinned() const;
        // A new size; the budget makes room when it grew.
        void setBytes(int64_t bytes);
        int64_t bytes() const;
        // Leaves the budget (its release function does not run).
        void reset();

    private:
        friend class LruBudget;
        Entry(std::shared_ptr<State> state, uint64_t id) : state_(std::move(state)), id_(id) {}
        std::shared_ptr<State> state_;
        uint64_t id_ = 0;
    };

    explicit LruBudget(int64_t limitBytes);
    ~LruBudget();
    LruBudget(const LruBudget&) = delete;
    LruBudget& operator=(const LruBudget&) = delete;

    // Adds an entry of `bytes` as the most recently used one, then releases
    // older unpinned entries while the budget is over its limit.
    [[nodiscard]] Entry add(int64_t bytes, std::function<void()> release, bool pinned = false);

    int64_t limit() const;
    // A lower limit releases what no longer fits at once.
    void setLimit(int64_t bytes);
    // Bytes of the entries in the budget, pinned ones included.
    int64_t used() const;
    size_t count() const;
    // Entries released since the budget was made (diagnostics, tests).
    uint64_t releasedCount() const;
    // Releases every entry that is not pinned (memory is short).
    void releaseUnpinned();

private:
    std::shared_ptr<State> state_;
};

}  // namespace core
