// The memory budget: least recently used entries are released first, pinned
// ones never, the entry being added or resized is never released by its own
// call, and releases may come back into the budget.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "core/LruBudget.h"

namespace {

// Holders named by letters; `released` records the order they were let go.
struct Holders {
    core::LruBudget budget;
    std::map<std::string, core::LruBudget::Entry> entries;
    std::vector<std::string> released;

    explicit Holders(int64_t limit) : budget(limit) {}
    void add(const std::string& name, int64_t bytes, bool pinned = false) {
        entries[name] = budget.add(bytes, [this, name] { released.push_back(name); }, pinned);
    }
    std::string releasedText() const {
        std::string out;
        for (const auto& r : released) out += r;
        return out;
    }
};

}  // namespace

TEST(LruBudget, ReleasesTheLeastRecentlyUsedFirstAndNeverThePinned) {
    struct Step {
        const char* action;  // "add", "touch", "pin", "unpin", "grow", "limit"
        const char* name;
        int64_t bytes;
        const char* releasedSoFar;
        int64_t used;
    } steps[] = {
        {"add", "a", 40, "", 40},
        {"add", "b", 30, "", 70},
        {"add", "c", 30, "", 100},       // exactly at the limit: nothing goes
        {"add", "d", 10, "a", 70},       // over: the oldest goes
        {"touch", "b", 0, "a", 70},      // b is now the most recent
        {"add", "e", 40, "ac", 80},      // c is older than b now
        {"pin", "b", 0, "ac", 80},
        {"add", "f", 50, "acde", 80},    // b is pinned: d and e go instead
        {"grow", "f", 90, "acde", 120},  // only b (pinned) is left: over the limit it stays
        {"unpin", "b", 0, "acdef", 30},  // unpinned, b is the most recent: f, the older, goes
        {"limit", "", 20, "acdefb", 0},  // a lower limit lets go at once
    };
    Holders h(100);
    for (const Step& s : steps) {
        const std::string a = s.action;
        if (a == "add") h.add(s.name, s.bytes);
        else if (a == "touch") h.entries[s.name].touch();
        else if (a == "pin") h.entries[s.name].setPinned(true);
        else if (a == "unpin") h.entries[s.name].setPinned(false);
        else if (a == "grow") h.entries[s.name].setBytes(s.bytes);
        else if (a == "limit") h.budget.setLimit(s.bytes);
        EXPECT_EQ(h.releasedText(), s.releasedSoFar) << a << " " << s.name;
        EXPECT_EQ(h.budget.used(), s.used) << a << " " << s.name;
    }
    EXPECT_EQ(h.budget.releasedCount(), 6u);
    EXPECT_FALSE(h.entries["a"].active());
    EXPECT_EQ(h.budget.count(), 0u);
}

TEST(LruBudget, AnEntryIsNeverReleasedByItsOwnCall) {
    Holders h(100);
    h.add("a", 30);
    // Larger than the whole budget: the others go, the new one stays.
    h.add("big", 500);
    EXPECT_EQ(h.releasedText(), "a");
    EXPECT_TRUE(h.entries["big"].active());
    // Growing keeps it too; it goes when the next one needs the room.
    h.entries["big"].setBytes(800);
    EXPECT_TRUE(h.entries["big"].active());
    h.add("b", 10);
    EXPECT_EQ(h.releasedText(), "abig");
    EXPECT_EQ(h.budget.used(), 10);
}

TEST(LruBudget, ResetEntriesLeaveWithoutBeingReleased) {
    Holders h(100);
    h.add("a", 60);
    h.add("b", 30);
    h.entries["a"].reset();
    EXPECT_EQ(h.budget.used(), 30);
    h.entries.erase("b");  // destroyed
    EXPECT_EQ(h.budget.used(), 0);
    EXPECT_EQ(h.budget.count(), 0u);
    EXPECT_EQ(h.releasedText(), "");
    // A moved entry is the same share.
    h.add("c", 50);
    core::LruBudget::Entry moved = std::move(h.entries["c"]);
    EXPECT_FALSE(h.entries["c"].active());
    EXPECT_TRUE(moved.active());
    EXPECT_EQ(moved.bytes(), 50);
}

TEST(LruBudget, ReleaseFunctionsMayUseTheBudgetAgain) {
    // A holder that lets go makes a smaller copy of itself, as a view showing
    // a placeholder would; another drops its own entry from inside.
    core::LruBudget budget(100);
    core::LruBudget::Entry a, b, small;
    a = budget.add(60, [&] { small = budget.add(5, nullptr); });
    b = budget.add(30, [&] { b.reset(); });
    core::LruBudget::Entry c = budget.add(50, nullptr);
    EXPECT_FALSE(a.active());
    EXPECT_TRUE(small.active());
    EXPECT_TRUE(b.active());
    EXPECT_EQ(budget.used(), 85);
    budget.releaseUnpinned();
    EXPECT_EQ(budget.used(), 0);
    EXPECT_FALSE(b.active());
}

TEST(LruBudget, ManyThreadsKeepTheCountsRight) {
    core::LruBudget budget(1000);
    std::vector<std::thread> threads;
    std::atomic<int> releases{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            std::vector<core::LruBudget::Entry> mine;
            for (int i = 0; i < 200; ++i) {
                mine.push_back(budget.add(10, [&releases] { ++releases; }, i % 7 == 0));
                if (i % 3 == 0) mine[size_t(i / 2)].touch();
                if (i % 5 == 0) mine[size_t(i / 3)].setPinned(false);
            }
        });
    for (auto& t : threads) t.join();
    // Every entry has been destroyed with its thread.
    EXPECT_EQ(budget.used(), 0);
    EXPECT_EQ(budget.count(), 0u);
    EXPECT_GT(releases.load(), 0);
}
