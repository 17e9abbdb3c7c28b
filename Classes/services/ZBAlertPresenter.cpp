/*
 * Carries alerts and the login form from the calling thread to the one installed presenter. The
 * functions in ZBAlerts pack their arguments into a closure, and onMain runs it on the main
 * thread. The presenter is looked up only when the closure runs, so one installed in the meantime
 * is the one used. A mutex guards the slot, and shared() hands out its own shared_ptr, so the lock
 * is free again before the presenter is called.
 */
#include "services/ZBAlertPresenter.h"

#include <mutex>
#include <utility>

#include "core/MainQueue.h"
#include "core/Text.h"

namespace {

std::mutex& presenterMutex() {
    static std::mutex m;
    return m;
}

std::shared_ptr<ZBAlertPresenter>& presenterSlot() {
    // The slot is allocated once and never freed, so a thread still running while the program
    // exits finds it intact.
    static auto* slot = new std::shared_ptr<ZBAlertPresenter>();
    return *slot;
}

}  // namespace

ZBAlertPresenter::~ZBAlertPresenter() = default;

void ZBAlertPresenter::presentLoginController(const ShellState::Screen& target, bool showLabel) {
    ShellState::presentLoginController(target, showLabel);
}

void ZBAlertPresenter::setShared(std::shared_ptr<ZBAlertPresenter> presenter) {
    std::lock_guard<std::mutex> lock(presenterMutex());
    presenterSlot() = std::move(presenter);
}

std::shared_ptr<ZBAlertPresenter> ZBAlertPresenter::shared() {
    std::lock_guard<std::mutex> lock(presenterMutex());
    return presenterSlot();
}

namespace ZBAlerts {

void onMain(std::function<void()> fn, bool wait) {
    if (!fn) return;
    core::MainQueue& queue = core::MainQueue::shared();
    // On the main thread the closure runs at once: waiting for a later turn of
    // the queue from inside a turn would never end.
    if (core::MainQueue::isMainThread()) {
        fn();
        return;
    }
    if (wait)
        queue.postAndWait(std::move(fn));
    else
        queue.postUnowned(std::move(fn));
}

std::string readableText(std::string text) {
    if (core::text::byteOffset(text, kMaxTextChars) >= text.size()) return text;
    // The ellipsis takes the last place: a text of 1500 characters keeps at most 999 and gets "…",
    // which stays within the limit of 1000.
    return core::text::cutClusters(text, kMaxTextChars - 1) + "\u2026";
}

void showAlert(std::string title, std::string message, std::vector<std::string> buttons, int64_t tag, bool wait) {
    title = readableText(std::move(title));
    message = readableText(std::move(message));
    onMain(
        [title = std::move(title), message = std::move(message), buttons = std::move(buttons), tag] {
            if (auto presenter = ZBAlertPresenter::shared()) presenter->showAlert(title, message, buttons, tag);
        },
        wait);
}

void presentLoginController(ShellState::Screen target, bool showLabel) {
    if (!target) return;
    onMain(
        [target = std::move(target), showLabel] {
            if (auto presenter = ZBAlertPresenter::shared())
                presenter->presentLoginController(target, showLabel);
            else
                ShellState::presentLoginController(target, showLabel);
        },
        false);
}

}  // namespace ZBAlerts
