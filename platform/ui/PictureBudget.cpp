#include "ui/PictureBudget.h"

#include "core/MainQueue.h"
#include "core/Notifications.h"
#include "ui/Application.h"

namespace ui {

namespace {
constexpr int64_t kDecodedPictureBudgetBytes = 64LL * 1024 * 1024;
}  // namespace

core::LruBudget& decodedPictureBudget() {
    // Never destroyed: views may still leave it while the program exits.
    static core::LruBudget* budget = [] {
        auto* b = new core::LruBudget(kDecodedPictureBudgetBytes);
        static core::Observation* warning = new core::Observation(core::NotificationCenter::shared().addObserver(
            kApplicationDidReceiveMemoryWarningNotification, nullptr,
            [b](const core::Notification&) { b->releaseUnpinned(); }));
        (void)warning;
        return b;
    }();
    return *budget;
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
