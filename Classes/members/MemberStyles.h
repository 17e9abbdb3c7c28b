// The colours and fonts of the member screens: the profile (its rows, its
// Topics and Posts tables) and the rows of the online list. Built from the
// theme's colours when read; main thread.
#pragma once

#include "graphics/Color.h"
#include "graphics/Font.h"

namespace members {

struct ProfileStyle {
    gfx::Color background;       // the profile's table behind the rows
    gfx::Color listBackground;   // the Topics and Posts tables
    gfx::Color title;            // the name and the values
    gfx::Color caption;          // captions and the banned row
    gfx::Color action;           // the action rows
    gfx::Color highlighted;
    gfx::Color clear;
    gfx::Color emptyText;
    gfx::Color onlineMark;       // the dot on the avatar of a member online
    gfx::Font nameFont, actionFont, captionFont, valueFont, emptyFont;
};
ProfileStyle profileStyle();

// A row of the online list: its background and the avatar's, behind the picture.
struct OnlineRowStyle {
    gfx::Color rowBackground;
    gfx::Color avatarBackground;
};
OnlineRowStyle onlineRowStyle();

}  // namespace members
