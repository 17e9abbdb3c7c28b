// The progress overlay: a dark rounded box with a spinner and a label in the
// middle of the view it covers. It takes the touches of the whole view while
// it shows, so nothing under it can be started twice.
//
// showWhileExecuting runs one task on a worker thread while the overlay shows
// and hides it when the task returns; the completion then runs on the main
// thread, and not at all when the overlay or the covered view is gone by then.
// showText is the timed variant: a text alone for a few seconds.
//
// Owned by std::shared_ptr (View::make); main thread only (the task aside).
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "core/MainQueue.h"
#include "ui/View.h"

namespace ui {

class ActivityIndicatorView;
class Label;

class ProgressHUD : public View {
public:
    static constexpr double kTextDuration = 3.0;

    explicit ProgressHUD(const Rect& frame = {});
    ~ProgressHUD() override;

    const std::string& labelText() const;
    void setLabelText(std::string text);

    // Covers `host` (on top of its subviews, filling its bounds) and spins.
    void show(View& host);
    // Removes the overlay from the view it covers.
    void hide();
    bool isShowing() const { return showing_; }
    // Whether a task of showWhileExecuting has not come back yet.
    bool isRunningTask() const { return running_; }

    // Shows over `host`, runs `task` on a worker thread and hides when it
    // returns; then `completion` runs on the main thread unless the overlay or
    // `host` has died meanwhile. One task at a time: false (nothing started)
    // while one runs, when the overlay is not owned by a shared_ptr, or when no
    // thread could be started.
    bool showWhileExecuting(View& host, std::function<void()> task, std::function<void()> completion = {});

    // A text without a spinner over `host`, removed after `seconds`.
    static std::shared_ptr<ProgressHUD> showText(View& host, std::string text, double seconds = kTextDuration);

    // ---- View ----
    void layoutSubviews() override;
    std::string describe() const override;

private:
    std::shared_ptr<View> box_;
    std::shared_ptr<ActivityIndicatorView> spinner_;
    std::shared_ptr<Label> label_;
    bool showing_ = false;
    bool running_ = false;
    uint64_t task_ = 0;  // which task the next answer belongs to
    core::ScopedTimer hideTimer_;
};

}  // namespace ui
