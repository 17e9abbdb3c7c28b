// The fonts of a message box's header rows (the inbox and the sent box): the
// person, the other recipients, the time, the subject and the preview. Their
// colours are the topic rows' (shell::TopicRowStyle). Main thread.
#pragma once

#include "graphics/Font.h"

namespace messages {

struct MessageBoxRowStyle {
    gfx::Font person;
    gfx::Font others;
    gfx::Font time;
    gfx::Font subject;
    gfx::Font preview;
};
MessageBoxRowStyle messageBoxRowStyle();

}  // namespace messages
