#include "shell/WindowIcon.h"

#include <algorithm>

#include "graphics/Pictures.h"

namespace shell {

gfx::Image windowIcon(int pixels) {
    const int side = std::clamp(pixels, 16, 1024);
    auto icon = gfx::Pictures::image("Icon", gfx::PictureRequest{gfx::Size(side, side), 1, std::nullopt});
    return icon ? *icon : gfx::Image();
}

}  // namespace shell
