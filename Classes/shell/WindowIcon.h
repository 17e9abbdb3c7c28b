// The program's window icon, drawn in code: two speech bubbles, one over the
// other, on a rounded blue square.
#pragma once

#include "graphics/Image.h"

namespace shell {

// The icon `pixels` wide and high (16 to 1024; other sizes are brought into
// that range).
gfx::Image windowIcon(int pixels = 64);

}  // namespace shell
