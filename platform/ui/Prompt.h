// Blocking prompts: an alert with a text field that returns its answer to the
// caller as a plain value. While the alert is up, the main queue runs a
// nested loop (posted closures, timers, input and redraws keep going), so the
// caller must not count on the main thread standing still until it returns.
//
// Answers: the field's text for OK (an empty text for OK on an empty field),
// nothing for Cancel, and nothing when no window can show the alert or the
// queue shuts down. Called from a worker thread, the prompt runs on the main
// thread through postAndWait and the worker waits for the answer.
#pragma once

#include <optional>
#include <string>

#include "ui/Responder.h"

namespace ui {

struct PromptOptions {
    std::string title;        // the question
    std::string message;
    std::string text;         // the field's initial text
    std::string placeholder;  // shown while the field is empty
    std::string cancelTitle;  // empty: "Cancel"
    std::string okTitle;      // empty: "OK"
    bool secure = false;      // dots in place of the text
    TextInputKind kind = TextInputKind::Default;  // NumberPad takes digits only
};

std::optional<std::string> runPrompt(const PromptOptions& options);
// A plain text question with an initial text and a placeholder.
std::optional<std::string> askText(const std::string& question, const std::string& initialText = {},
                                   const std::string& placeholder = {});
// A password question (secure entry, no initial text).
std::optional<std::string> askPassword(const std::string& question, const std::string& placeholder = {});

}  // namespace ui
