#include "ui/PictureBudget.h"

#include "core/MainQueue.h"
#include "core/Notifications.h"
#include "ui/Application.h"

namespace ui {

namespace {
constexpr int64_t kDecodedPictureBudgetBytes = 64LL * 1024 * 1024;
constexpr int64_t kDrawingBudgetBytes = 48LL * 1024 * 1024;
constexpr int64_t kCellPartsBudgetCells = 16;

// A budget that a memory warning empties of what is not on screen.
struct ScreenBudget {
    explicit ScreenBudget(int64_t limit)
        : budget(limit),
          warning(core::NotificationCenter::shared().addObserver(
              kApplicationDidReceiveMemoryWarningNotification, nullptr,
              [this](const core::Notification&) { budget.releaseUnpinned(); })) {}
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
    static ScreenBudget* kept = new ScreenBudget(kDrawingBudgetBytes);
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

}  // namespace ui
