#include "ui/PictureBudget.h"

#include <algorithm>
#include <vector>

#include "core/MainQueue.h"
#include "core/Notifications.h"
#include "graphics/DrawingMemory.h"
#include "ui/Application.h"

namespace ui {

namespace {
constexpr int64_t kDecodedPictureBudgetBytes = 64LL * 1024 * 1024;
constexpr int64_t kDrawingBudgetBytes = 48LL * 1024 * 1024;
constexpr int64_t kCellPartsBudgetCells = 16;

// A budget that a memory warning empties of what is not on screen.
// `alsoOnWarning` lets go of what else it holds.
struct ScreenBudget {
    explicit ScreenBudget(int64_t limit, std::function<void()> alsoOnWarning = nullptr)
        : budget(limit),
          warning(core::NotificationCenter::shared().addObserver(
              kApplicationDidReceiveMemoryWarningNotification, nullptr,
              [this, also = std::move(alsoOnWarning)](const core::Notification&) {
                  budget.releaseUnpinned();
                  if (also) also();
              })) {}
    core::LruBudget budget;
    core::Observation warning;
};
}  // namespace

// Never destroyed: views may still leave them while the program exits.
core::LruBudget& decodedPictureBudget() {
    static ScreenBudget* kept = new ScreenBudget(kDecodedPictureBudgetBytes);
    return kept->budget;
}

core::LruBudget& drawingBudget() {
    // The memory of drawings let go, kept for the next ones, goes too (the
    // drawings let go just now first go there, then all of it is freed).
    static ScreenBudget* kept = new ScreenBudget(kDrawingBudgetBytes, [] { gfx::releaseReusedPixels(); });
    return kept->budget;
}

core::LruBudget& cellPartsBudget() {
    static ScreenBudget* kept = new ScreenBudget(kCellPartsBudgetCells);
    return kept->budget;
}

void PictureBudgetShare::keep(int64_t bytes, bool onScreen, std::weak_ptr<const void> owner,
                              std::function<void()> release) {
    ZB_ASSERT_MAIN_THREAD();
    entry_.reset();
    const uint64_t generation = ++generation_;
    // The budget may make room from any thread; views change on the main one.
    auto onMain = [this, generation, release = std::move(release)] {
        if (generation_ == generation) release();
    };
    auto run = [onMain, owner] {
        if (core::MainQueue::isMainThread()) {
            if (auto alive = owner.lock()) onMain();
        } else {
            core::MainQueue::shared().post(onMain, owner);
        }
    };
    entry_ = decodedPictureBudget().add(bytes, std::move(run), onScreen);
}

void PictureBudgetShare::setOnScreen(bool onScreen) { entry_.setPinned(onScreen); }

void PictureBudgetShare::clear() {
    entry_.reset();
    ++generation_;
}


struct SharedCharge::State {
    struct Holder {
        uint64_t id;
        bool pinned;
        std::function<void()> release;
    };
    core::LruBudget::Entry entry;
    std::vector<Holder> holders;
    uint64_t lastId = 0;

    uint64_t join(bool pinned, std::function<void()> release) {
        holders.push_back({++lastId, pinned, std::move(release)});
        return lastId;
    }
    void leave(uint64_t id) {
        auto it = std::find_if(holders.begin(), holders.end(), [id](const Holder& h) { return h.id == id; });
        if (it == holders.end()) return;
        holders.erase(it);
        repin();
    }
    void repin() {
        if (!entry.active()) return;
        const bool any = std::any_of(holders.begin(), holders.end(), [](const Holder& h) { return h.pinned; });
        if (entry.pinned() != any) entry.setPinned(any);
    }
    bool holds(uint64_t id) const {
        return std::any_of(holders.begin(), holders.end(), [id](const Holder& h) { return h.id == id; });
    }
};

SharedCharge::Hold SharedCharge::add(core::LruBudget& budget, int64_t bytes, bool pinned,
                                     std::function<void()> release) {
    ZB_ASSERT_MAIN_THREAD();
    auto state = std::make_shared<State>();
    const uint64_t id = state->join(pinned, std::move(release));
    std::weak_ptr<State> weak = state;
    // The budget lets the picture go: every holder drops its copy. The
    // releases may reset their holds (already out of the list) or free the
    // state (kept alive here until they are done).
    state->entry = budget.add(
        bytes,
        [weak] {
            auto alive = weak.lock();
            if (!alive) return;
            std::vector<State::Holder> holders = std::move(alive->holders);
            alive->holders.clear();
            for (auto& h : holders)
                if (h.release) h.release();
        },
        pinned);
    return Hold(std::move(state), id);
}

SharedCharge::Hold::~Hold() { reset(); }

SharedCharge::Hold::Hold(Hold&& other) noexcept : state_(std::move(other.state_)), id_(other.id_) { other.id_ = 0; }

SharedCharge::Hold& SharedCharge::Hold::operator=(Hold&& other) noexcept {
    if (this != &other) {
        reset();
        state_ = std::move(other.state_);
        id_ = other.id_;
        other.id_ = 0;
    }
    return *this;
}

bool SharedCharge::Hold::active() const { return state_ && state_->entry.active() && state_->holds(id_); }

void SharedCharge::Hold::touch() {
    if (active()) state_->entry.touch();
}

void SharedCharge::Hold::setPinned(bool pinned) {
    if (!state_) return;
    for (auto& h : state_->holders)
        if (h.id == id_) h.pinned = pinned;
    state_->repin();
}

SharedCharge::Hold SharedCharge::Hold::share(bool pinned, std::function<void()> release) const {
    if (!active()) return Hold();
    const uint64_t id = state_->join(pinned, std::move(release));
    Hold other(state_, id);
    state_->repin();
    return other;
}

void SharedCharge::Hold::reset() {
    // The last holder's state takes the charge out of the budget as it goes.
    if (auto state = std::move(state_)) state->leave(id_);
    id_ = 0;
}

}  // namespace ui
