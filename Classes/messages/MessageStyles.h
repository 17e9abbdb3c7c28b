// The message screens' colours and fonts as data: the conversation list and
// page, the opened private message and the dashboard read these, never
// literal colours or sizes. Texts that follow the reader's text size (the
// setting) carry their font and how far they sit from that size.
#pragma once

#include "graphics/Color.h"
#include "graphics/Font.h"
#include "shell/ScreenStyles.h"

namespace messages {

using shell::SizedFont;

// Rows of the conversation list.
struct ConversationRowStyle {
    gfx::Font writerFont;         // the last writer's name
    gfx::Font subjectFont;
    gfx::Font participantsFont;   // the "with" line
    gfx::Font timeFont;
    gfx::Font countFont;          // the reply count on the badge
    gfx::Color highlightedText;   // texts of a selected row
};

// The conversation page, the opened private message and the dashboard's
// entries.
struct MessagePageStyle {
    gfx::Color selectedMessage;   // a selected message's row
    gfx::Color messageBoxBorder;  // the panel behind an opened message
    gfx::Font headerLineFont;     // the starter and participants lines
    gfx::Font pageLineFont;       // the "Page x of y." line
    gfx::Font recipientsFont;     // the other recipients of a sent message
    SizedFont titleFont;          // the subject above an opened message
    SizedFont authorFont;         // a message's author
    SizedFont timeFont;           // a message's time and number, a dashboard entry's time
};

// Built once per theme or system-font change; main thread only.
ConversationRowStyle conversationRowStyle();
MessagePageStyle messagePageStyle();

}  // namespace messages
