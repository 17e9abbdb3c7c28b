/*
 * Keeps entries in order of use with a running byte total, and lets the oldest unpinned ones go
 * when the total passes the limit. The budget and its entries share one State, so an entry may
 * outlive the budget object. An entry holds just an id and looks it up under the lock each time,
 * since it may have been released meanwhile. Calls that make room collect the release functions
 * under the lock and run them after it, so that these may call the budget again.
 */
#include "core/LruBudget.h"

#include <algorithm>
#include <list>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace core {

// `used` is the sum of the bytes of the nodes in `order`, and `nodes` has one iterator for each of
// them; all three must change together.
struct LruBudget::State {
    struct Node {
        uint64_t id = 0;
        int64_t bytes = 0;
        bool pinned = false;
        std::function<void()> release;
    };
    using Order = std::list<Node>;  // least recently used first

    std::mutex mutex;
    int64_t limit = 0;
    int64_t used = 0;
    // Starts at 1, so that 0 can stand for no entry, as in makeRoom(0).
    uint64_t nextId = 1;
    uint64_t released = 0;
    Order order;
    // List iterators stay valid when other nodes are erased or nodes are respliced, so they can be
    // kept here.
    std::unordered_map<uint64_t, Order::iterator> nodes;

    Node* find(uint64_t id) {
        auto it = nodes.find(id);
        return it == nodes.end() ? nullptr : &*it->second;
    }
    void moveToBack(uint64_t id) {
        auto it = nodes.find(id);
        // Relinks the node without copying it, so the iterator stored in `nodes` still fits.
        if (it != nodes.end()) order.splice(order.end(), order, it->second);
    }
    void erase(uint64_t id) {
        auto it = nodes.find(id);
        if (it == nodes.end()) return;
        used -= it->second->bytes;
        order.erase(it->second);
        nodes.erase(it);
    }
    // Takes the oldest unpinned entries (never `keep`) out while over the
    // limit, or all unpinned ones with `everything`; answers their release
    // functions, to be run once the lock is let go.
    std::vector<std::function<void()>> makeRoom(uint64_t keep, bool everything = false) {
        std::vector<std::function<void()>> out;
        // With limit 100 and, oldest first, 60 bytes, 30 pinned and 50 just added, `used` is 140:
        // the first goes, 80 remain and the walk stops.
        for (auto it = order.begin(); it != order.end() && (everything || used > limit);) {
            if (it->pinned || it->id == keep) {
                ++it;
                continue;
            }
            out.push_back(std::move(it->release));
            used -= it->bytes;
            // Must come before the list erase, which destroys the node the id is read from.
            nodes.erase(it->id);
            it = order.erase(it);
            ++released;
        }
        return out;
    }
};

namespace {
// Takes the functions by value, so what they captured is also destroyed here, outside the lock.
void runReleases(std::vector<std::function<void()>> releases) {
    for (auto& release : releases)
        if (release) release();
}
}  // namespace

LruBudget::LruBudget(int64_t limitBytes) : state_(std::make_shared<State>()) {
    state_->limit = std::max<int64_t>(0, limitBytes);
}

// Runs no release function; entries still alive keep the State until the last of them goes.
LruBudget::~LruBudget() = default;

LruBudget::Entry LruBudget::add(int64_t bytes, std::function<void()> release, bool pinned) {
    std::vector<std::function<void()>> releases;
    uint64_t id;
    {
        std::lock_guard lock(state_->mutex);
        id = state_->nextId++;
        State::Node node;
        node.id = id;
        node.bytes = std::max<int64_t>(0, bytes);
        node.pinned = pinned;
        node.release = std::move(release);
        state_->used += node.bytes;
        state_->order.push_back(std::move(node));
        state_->nodes.emplace(id, std::prev(state_->order.end()));
        // The new entry itself is spared, so one larger than the limit stays and leaves the budget
        // over it.
        releases = state_->makeRoom(id);
    }
    runReleases(std::move(releases));
    return Entry(state_, id);
}

int64_t LruBudget::limit() const {
    std::lock_guard lock(state_->mutex);
    return state_->limit;
}

void LruBudget::setLimit(int64_t bytes) {
    std::vector<std::function<void()>> releases;
    {
        std::lock_guard lock(state_->mutex);
        state_->limit = std::max<int64_t>(0, bytes);
        // No entry has id 0, so here no unpinned entry is spared.
        releases = state_->makeRoom(0);
    }
    runReleases(std::move(releases));
}

int64_t LruBudget::used() const {
    std::lock_guard lock(state_->mutex);
    return state_->used;
}

size_t LruBudget::count() const {
    std::lock_guard lock(state_->mutex);
    return state_->nodes.size();
}

uint64_t LruBudget::releasedCount() const {
    std::lock_guard lock(state_->mutex);
    return state_->released;
}

void LruBudget::releaseUnpinned() {
    std::vector<std::function<void()>> releases;
    {
        std::lock_guard lock(state_->mutex);
        releases = state_->makeRoom(0, true);
    }
    runReleases(std::move(releases));
}

// ---- entries ----------------------------------------------------------------------------

LruBudget::Entry::~Entry() { reset(); }

// The source ends without state, so its destructor leaves the moved entry in the budget.
LruBudget::Entry::Entry(Entry&& other) noexcept : state_(std::move(other.state_)), id_(other.id_) { other.id_ = 0; }

LruBudget::Entry& LruBudget::Entry::operator=(Entry&& other) noexcept {
    if (this != &other) {
        // The entry held so far leaves the budget first, without its release function being run.
        reset();
        state_ = std::move(other.state_);
        id_ = other.id_;
        other.id_ = 0;
    }
    return *this;
}

bool LruBudget::Entry::active() const {
    if (!state_) return false;
    std::lock_guard lock(state_->mutex);
    return state_->find(id_) != nullptr;
}

void LruBudget::Entry::touch() {
    if (!state_) return;
    std::lock_guard lock(state_->mutex);
    state_->moveToBack(id_);
}

void LruBudget::Entry::setPinned(bool pinned) {
    if (!state_) return;
    std::vector<std::function<void()>> releases;
    {
        std::lock_guard lock(state_->mutex);
        State::Node* node = state_->find(id_);
        // Setting the same value again is not a use: the entry keeps its place in the order.
        if (!node || node->pinned == pinned) return;
        node->pinned = pinned;
        if (!pinned) {
            state_->moveToBack(id_);
            // Pinned entries may have kept the budget over its limit.
            releases = state_->makeRoom(id_);
        }
    }
    runReleases(std::move(releases));
}

bool LruBudget::Entry::pinned() const {
    if (!state_) return false;
    std::lock_guard lock(state_->mutex);
    const State::Node* node = state_->find(id_);
    return node && node->pinned;
}

void LruBudget::Entry::setBytes(int64_t bytes) {
    if (!state_) return;
    std::vector<std::function<void()>> releases;
    {
        std::lock_guard lock(state_->mutex);
        State::Node* node = state_->find(id_);
        if (!node) return;
        bytes = std::max<int64_t>(0, bytes);
        // Adds the difference: growing from 30 to 50 adds 20, shrinking back takes 20 off.
        state_->used += bytes - node->bytes;
        node->bytes = bytes;
        releases = state_->makeRoom(id_);
    }
    runReleases(std::move(releases));
}

int64_t LruBudget::Entry::bytes() const {
    if (!state_) return 0;
    std::lock_guard lock(state_->mutex);
    const State::Node* node = state_->find(id_);
    return node ? node->bytes : 0;
}

void LruBudget::Entry::reset() {
    if (!state_) return;
    // Destroying the closure may run destructors that call this budget, which would deadlock on
    // the mutex if it were still held.
    std::function<void()> dropped;  // destroyed after the lock is let go
    {
        std::lock_guard lock(state_->mutex);
        auto it = state_->nodes.find(id_);
        if (it != state_->nodes.end()) {
            dropped = std::move(it->second->release);
            state_->erase(id_);
        }
    }
    // Comes after the lock's scope, because this may be the last reference and would destroy the
    // mutex. A second reset then returns at once.
    state_.reset();
    id_ = 0;
}

}  // namespace core
