/*
 * Builds the header-row fonts afresh on each call and returns them by value, so callers share no
 * state.
 */
#include "messages/MessageBoxStyles.h"

namespace messages {

MessageBoxRowStyle messageBoxRowStyle() {
    MessageBoxRowStyle s;
    s.person = gfx::Font::system(14);
    s.others = gfx::Font::system(12);
    s.time = gfx::Font::system(12);
    s.subject = gfx::Font::boldSystem(16);
    s.preview = gfx::Font::system(13);
    return s;
}

}  // namespace messages
