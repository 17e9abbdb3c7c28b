/*
 * Makes the two style structs of the message screens and hands them out through
 * shell::cachedStyle, which takes each maker as a template argument. The makers leave their theme
 * parameter unnamed because no value here depends on it.
 */
#include "messages/MessageStyles.h"

#include "shell/ScreenStyles.h"

namespace messages {

namespace {

ConversationRowStyle makeConversationRowStyle(const shell::ThemeColors&) {
    ConversationRowStyle s;
    s.writerFont = gfx::Font::system(14);
    s.subjectFont = gfx::Font::boldSystem(16);
    s.participantsFont = gfx::Font::system(13);
    s.timeFont = gfx::Font::system(12);
    s.countFont = gfx::Font::boldSystem(14);
    s.highlightedText = gfx::Color::white();
    return s;
}

MessagePageStyle makeMessagePageStyle(const shell::ThemeColors&) {
    MessagePageStyle s;
    s.selectedMessage = gfx::Color(1, 1, 0.8);
    s.messageBoxBorder = gfx::Color(158 / 255.0, 163 / 255.0, 172 / 255.0);
    s.headerLineFont = gfx::Font::system(13);
    s.pageLineFont = gfx::Font::system(14);
    s.recipientsFont = gfx::Font::system(12);
    // The second number is added to the reader's text size: at 14 the title and author are drawn
    // at 16 and the time at 12.
    s.titleFont = {gfx::Font::boldSystem(12), 2};
    s.authorFont = {gfx::Font::boldSystem(12), 2};
    s.timeFont = {gfx::Font::system(12), -2};
    return s;
}

}  // namespace

ConversationRowStyle conversationRowStyle() { return shell::cachedStyle<makeConversationRowStyle>(); }

MessagePageStyle messagePageStyle() { return shell::cachedStyle<makeMessagePageStyle>(); }

}  // namespace messages
