/*
 * Asks for a line of text in an alert and blocks the caller until there is an answer. Both short
 * forms go through textQueryWith, which creates a shared Answer and has present build the alert on
 * the main thread; the button handler fills the Answer and sets done. A main-thread caller waits
 * in a nested run loop, a worker on the condition variable.
 */
#include "shell/ModalAlert.h"

#include <condition_variable>
#include <memory>
#include <mutex>

#include "core/MainQueue.h"
#include "services/NSStringZubrik.h"
#include "ui/AlertTextField.h"
#include "ui/AlertView.h"

namespace shell {

namespace modaldetail {

constexpr int kModalFieldTag = 9999;

// The answer, filled on the main thread, read by the asking thread.
struct Answer {
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    // Stays 0, the first button's index, when no alert could be shown, so that case also ends as
    // no answer.
    int index = 0;
    std::string text;
};

// Shows the alert on the main thread; the answer arrives through `answer`.
void present(const std::string& question, const std::string& prefix, const std::string& prompt,
             const std::string& button1, const std::string& button2, bool secure,
             const std::shared_ptr<Answer>& answer) {
    auto alert = std::make_shared<ui::AlertView>(question, "", button1, std::vector<std::string>{button2});
    alert->setTag(kModalAlertTag);
    alert->setAlertViewStyle(secure ? ui::AlertViewStyle::SecureTextInput : ui::AlertViewStyle::PlainTextInput);
    if (ui::AlertTextField* field = alert->textFieldAtIndex(0)) {
        field->setTag(kModalFieldTag);
        if (!prompt.empty()) field->setPlaceholder(prompt);
        if (!prefix.empty()) field->setText(prefix);
    }
    // Holds the Answer by shared pointer, so it exists for as long as the handler may write to it.
    alert->setClickedHandler([answer](ui::AlertView& a, int index) {
        std::string text;
        if (ui::AlertTextField* field = a.textFieldAtIndex(0)) text = field->text();
        {
            // Index and text are stored under the same lock as done, so a waiter that sees done
            // also sees both.
            std::lock_guard<std::mutex> lock(answer->m);
            answer->index = index;
            answer->text = text;
            answer->done = true;
        }
        answer->cv.notify_all();
    });
    if (!alert->show()) {
        std::lock_guard<std::mutex> lock(answer->m);
        answer->done = true;  // no window: the same as Cancel
        answer->cv.notify_all();
    }
}

}  // namespace modaldetail

namespace ModalAlert {

std::optional<std::string> textQueryWith(const std::string& question, const std::string& prefix,
                                         const std::string& prompt, const std::string& button1,
                                         const std::string& button2, bool isSecurity) {
    auto answer = std::make_shared<modaldetail::Answer>();
    if (core::MainQueue::isMainThread()) {
        modaldetail::present(question, prefix, prompt, button1, button2, isSecurity, answer);
        core::StopFlag flag;
        auto stopper = std::make_shared<int>(0);
        // Pressing a button sets done but does not end the nested loop; this timer notices done
        // from inside the loop and stops it.
        auto poll = core::MainQueue::shared().every(
            0.05,
            [answer, &flag] {
                std::lock_guard<std::mutex> lock(answer->m);
                if (answer->done) flag.stop();
            },
            std::weak_ptr<const void>(stopper));
        {
            // When the alert could not be shown, done is already set here and the loop is not
            // entered.
            std::lock_guard<std::mutex> lock(answer->m);
            if (answer->done) flag.stop();
        }
        if (!flag.isStopped()) core::MainQueue::shared().runUntilStopped(flag);
        // The timer's callback refers to flag on this stack, so it has to end before the function
        // returns.
        poll.cancel();
    } else {
        // The capture copies the strings and the shared pointer, so the posted work does not
        // depend on the caller's arguments.
        if (!core::MainQueue::shared().postUnowned([=] {
                modaldetail::present(question, prefix, prompt, button1, button2, isSecurity, answer);
            })) {
            return std::nullopt;
        }
        std::unique_lock<std::mutex> lock(answer->m);
        // The predicate covers an answer that came before the wait began, as well as spurious
        // wake-ups.
        answer->cv.wait(lock, [&] { return answer->done; });
    }
    std::lock_guard<std::mutex> lock(answer->m);
    if (answer->index == 0) return std::nullopt;
    return answer->text;
}

std::optional<std::string> ask(const std::string& question, const std::string& prefix, const std::string& prompt) {
    return textQueryWith(question, prefix, prompt, NSStringZubrik::ZBdisplayInEnglish("Cancel"),
                         NSStringZubrik::ZBdisplayInEnglish("OK"), false);
}

std::optional<std::string> passwordForQuestion(const std::string& question, const std::string& prompt) {
    return textQueryWith(question, "", prompt, NSStringZubrik::ZBdisplayInEnglish("Cancel"),
                         NSStringZubrik::ZBdisplayInEnglish("OK"), true);
}

}  // namespace ModalAlert

}  // namespace shell
