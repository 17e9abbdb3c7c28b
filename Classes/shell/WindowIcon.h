// The program's window icon: the picture table's "Icon" (the program's own
// icon, a speech bubble on a rounded blue square).
#pragma once

#include "graphics/Image.h"

namespace shell {

// The icon `pixels` wide and high (16 to 1024; other sizes are brought into
// that range); null when the picture table cannot make it (the window then
// has the desktop's default icon).
gfx::Image windowIcon(int pixels = 64);

}  // namespace shell
