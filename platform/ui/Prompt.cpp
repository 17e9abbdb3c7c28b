/*
 * Turns an alert with a text field into a call that returns the typed text. promptOnMain shows the
 * alert and runs the main queue until a flag stops it; the dismissal handler stores the answer and
 * sets that flag. runPrompt picks the thread, and askText and askPassword just fill in the
 * options.
 */
#include "ui/Prompt.h"

#include <memory>

#include "core/Localization.h"
#include "core/MainQueue.h"
#include "ui/AlertTextField.h"
#include "ui/AlertView.h"
#include "ui/Application.h"
#include "ui/Window.h"

namespace ui {

namespace {

std::optional<std::string> promptOnMain(const PromptOptions& o) {
    Window* w = Application::shared().keyWindow();
    if (!w) return std::nullopt;
    std::string cancel = o.cancelTitle.empty() ? core::toolkitText("Cancel") : o.cancelTitle;
    std::string ok = o.okTitle.empty() ? core::toolkitText("OK") : o.okTitle;
    auto alert = std::make_shared<AlertView>(o.title, o.message, cancel, std::vector<std::string>{ok});
    alert->setAlertViewStyle(o.secure ? AlertViewStyle::SecureTextInput : AlertViewStyle::PlainTextInput);
    AlertTextField* field = alert->textFieldAtIndex(0);
    field->setPlaceholder(o.placeholder);
    if (o.kind != TextInputKind::Secure) field->setKeyboardKind(o.kind);
    field->setText(o.text);

    // Shared with the handler, which may live longer than this call while the alert fades out.
    auto flag = std::make_shared<core::StopFlag>();
    auto answer = std::make_shared<std::optional<std::string>>();
    auto answered = std::make_shared<bool>(false);
    // The answer is taken when the dismissal starts: the nested loop must not
    // wait for the fade-out, whose clock may stand still.
    alert->setWillDismissHandler([flag, answer, answered](AlertView& a, int index) {
        // Cancel and negative indexes leave the answer without a value, while OK on an empty field
        // stores an empty string.
        if (index >= 0 && index != a.cancelButtonIndex()) {
            AlertTextField* f = a.textFieldAtIndex(0);
            *answer = f ? f->text() : std::string();
        }
        *answered = true;
        flag->stop();
    });
    alert->show();
    // Should the alert leave its window some other way, the loop ends too.
    std::weak_ptr<AlertView> weak = alert;
    core::TurnObserver watch = core::MainQueue::shared().addTurnObserver([weak, flag, answered] {
        auto a = weak.lock();
        if (!*answered && (!a || !a->window())) flag->stop();
    });
    // The local reference goes before the loop starts; held on to, it would keep weak from ever
    // expiring.
    alert.reset();
    core::MainQueue::shared().runUntilStopped(*flag);
    watch.remove();
    // When the loop ended with the alert still up, it is closed as Cancel, an index for which the
    // handler leaves the answer untouched.
    if (auto a = weak.lock()) {
        if (a->isVisible()) a->dismissWithClickedButtonIndex(a->cancelButtonIndex(), false);
    }
    return *answer;
}

}  // namespace

std::optional<std::string> runPrompt(const PromptOptions& options) {
    if (core::MainQueue::isMainThread()) return promptOnMain(options);
    std::optional<std::string> result;
    PromptOptions copy = options;
    // Writing to result by reference works because this thread stays in postAndWait until the
    // closure is done.
    if (!core::MainQueue::shared().postAndWait([&result, copy] { result = promptOnMain(copy); })) return std::nullopt;
    return result;
}

std::optional<std::string> askText(const std::string& question, const std::string& initialText,
                                   const std::string& placeholder) {
    PromptOptions o;
    o.title = question;
    o.text = initialText;
    o.placeholder = placeholder;
    return runPrompt(o);
}

std::optional<std::string> askPassword(const std::string& question, const std::string& placeholder) {
    PromptOptions o;
    o.title = question;
    o.placeholder = placeholder;
    o.secure = true;
    return runPrompt(o);
}

}  // namespace ui
