// Reading the forum's answer to a read mark (one topic, a forum or every
// topic) and telling the user when the forum did not make it. Shared by the
// topic lists that mark topics read.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/Error.h"
#include "core/Value.h"

namespace ui {
class AlertView;
class ViewController;
}

namespace forums {

// What the forum made of a mark: accepted, or the call's error, or the text
// of its refusal (empty when it gave none).
struct TopicMarkAnswer {
    bool accepted = false;
    std::optional<core::Error> error;
    std::string text;
};

// Accepted means no error and no `result` false (worker or main thread).
TopicMarkAnswer topicMarkAnswer(const core::Result<core::Value>& r);

// On the main thread, over `screen` (none: the screen that asked was left
// before the answer): nothing for an accepted mark; the error's alert
// ("Topic Error") for a failed call; for a refusal "The forum did not mark
// the topics as read." unless the forum gave its own text, which the call has
// shown already.
void topicMarksReport(const std::shared_ptr<ui::ViewController>& screen, const TopicMarkAnswer& answer);

// A mark-read button's question (main thread): while the "markAsReadHint"
// setting is on, an alert held in `alert` (tagged `tag`) asks `question`
// with Cancel and Yes, and Yes runs `mark`; otherwise `mark` runs at once.
// An answer that comes after the screen has gone does nothing.
void askBeforeMarkingRead(ui::ViewController& screen, std::shared_ptr<ui::AlertView>& alert, int tag,
                          const char* question, std::function<void(ui::ViewController&)> mark);
template <class Screen>
void askBeforeMarkingRead(Screen& screen, std::shared_ptr<ui::AlertView>& alert, int tag, const char* question,
                          void (Screen::*mark)()) {
    askBeforeMarkingRead(screen, alert, tag, question, [mark](ui::ViewController& s) {
        if (auto* target = dynamic_cast<Screen*>(&s)) (target->*mark)();
    });
}

}  // namespace forums
