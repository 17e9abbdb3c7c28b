// How the services show alerts and the forum login form: through ONE presenter
// that the user-interface layer installs at start-up. The services never touch
// a view themselves.
//
//   class Shell : public ZBAlertPresenter { ... };
//   ZBAlertPresenter::setShared(std::make_shared<Shell>());
//
// The presenter's operations are always called on the main thread (see
// ZBAlerts below). Until a presenter is installed, alerts are dropped and the
// login form goes to the shell's presentLoginController hook.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "services/ShellState.h"

class ZBAlertPresenter {
public:
    virtual ~ZBAlertPresenter();

    // Shows an alert: title and message (either may be empty: none), the
    // buttons in order (the first one cancels), and an integer tag that
    // nothing reads back. Returns once the alert is on screen.
    virtual void showAlert(const std::string& title, const std::string& message,
                           const std::vector<std::string>& buttons, int64_t tag) = 0;
    // Presents the forum login form modally over the screen (showLabel: the
    // form shows its notice label). The default asks the shell's hook.
    virtual void presentLoginController(const ShellState::Screen& target, bool showLabel);

    // The process-wide presenter (nullptr: none installed). Any thread.
    static void setShared(std::shared_ptr<ZBAlertPresenter> presenter);
    static std::shared_ptr<ZBAlertPresenter> shared();
};

namespace ZBAlerts {

// Runs `fn` on the main thread: at once when called there; otherwise posted to
// the main queue, and with `wait` the caller blocks until it has run. Without
// `wait` the closure may run after the caller is gone: it must hold values and
// shared_ptrs only (it reaches the presenter through ZBAlertPresenter::shared()).
void onMain(std::function<void()> fn, bool wait);

// The most characters an alert's title or message shows: a forum's text
// (result_text, a fault string) may be megabytes long.
inline constexpr size_t kMaxTextChars = 1000;

// The text cut to at most kMaxTextChars characters, ending with "…" when it
// was longer; never cut inside a character (or a letter and its marks).
std::string readableText(std::string text);

// An alert through the shared presenter, on the main thread (see onMain). The
// title and the message are cut with readableText.
void showAlert(std::string title, std::string message, std::vector<std::string> buttons, int64_t tag, bool wait);

// The forum login form through the shared presenter, on the main thread,
// without waiting. Nothing happens without a target screen.
void presentLoginController(ShellState::Screen target, bool showLabel);

}  // namespace ZBAlerts
