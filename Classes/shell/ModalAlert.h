// Blocking prompts: one line of text, or a password, asked in an alert with a
// text field; the answer comes back as a plain result.
//
// On the main thread the call runs a nested loop until a button is pressed
// (timers, notifications and posted work keep running inside it). From a
// worker thread the alert is shown on the main thread and the worker waits
// for the answer, so the main thread stays free.
#pragma once

#include <optional>
#include <string>

namespace shell {

inline constexpr int kModalAlertTag = 58368;

namespace ModalAlert {

// The text when the second button was pressed (empty when nothing was typed),
// nothing for the first (even when text was typed).
std::optional<std::string> textQueryWith(const std::string& question, const std::string& prefix,
                                         const std::string& prompt, const std::string& button1,
                                         const std::string& button2, bool isSecurity);
// "Cancel" and "OK", plain entry.
std::optional<std::string> ask(const std::string& question, const std::string& prefix, const std::string& prompt);
// "Cancel" and "OK", secure entry, no initial text.
std::optional<std::string> passwordForQuestion(const std::string& question, const std::string& prompt);

}  // namespace ModalAlert

}  // namespace shell
