// Forum icons and logos in image views: the content-mode rule for an icon
// shown in a box of a given size, showing cached icon bytes, and the plain
// placeholder drawn while a forum has no icon of its own.
#pragma once

#include <optional>
#include <string_view>

#include "graphics/Image.h"

namespace ui {
class ImageView;
}

namespace shell {

// An image smaller than `size` both ways is centred without scaling or
// clipping; any other is scaled to fill (aspect) and clipped.
void applyIconContentMode(ui::ImageView& view, const gfx::Image& image, double size);

// Decodes `bytes` and sets the image on `view`; with a size, applies the
// content-mode rule. Bytes that do not decode leave the view as it was and
// answer false.
bool setImageFromData(std::string_view bytes, ui::ImageView& view, std::optional<double> size = std::nullopt);

// The plain placeholder of a forum without an icon: a light grey square of
// `points` by `points`.
gfx::Image forumIconPlaceholder(int points = 44);

}  // namespace shell
