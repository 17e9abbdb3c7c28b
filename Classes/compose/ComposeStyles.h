// The composers' colours and fonts as data: the post composer, the message
// composer and the prefix picker read these, never literal colours. The
// composer keeps a white page under every theme (it is a sheet of paper).
#pragma once

#include "graphics/Color.h"
#include "graphics/Font.h"

namespace compose {

struct ComposeStyle {
    gfx::Color page;              // the composer's background and the blank under the options strip
    gfx::Font bodyFont;           // the text being written
    gfx::Color patternLine;       // the dotted line above the options strip
    gfx::Color prefixText;        // a prefix row of the picker
    gfx::Color markedPrefixText;  // the chosen prefix's row
};

// Built once per system-font change; main thread only.
ComposeStyle composeStyle();

}  // namespace compose
