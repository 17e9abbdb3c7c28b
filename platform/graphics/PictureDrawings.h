// Inside the graphics module only: the pictures the program draws itself,
// by drawing name (the "drawn" lines of the picture table).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Error.h"
#include "graphics/Color.h"
#include "graphics/Geometry.h"

namespace gfx {

class Context;

namespace drawings {

// Draws the picture `name` (with the part after ':' of the table's source as
// `argument`) over the whole canvas of `size` points; `ink` replaces the
// drawing's main colour; `pixelsPerPoint` is how finely the canvas ends up
// on the screen (for the icons a drawing holds). An unknown name or a bad
// argument is an error.
core::Status draw(Context& ctx, std::string_view name, std::string_view argument, Size size,
                  std::optional<Color> ink, double pixelsPerPoint);

std::vector<std::string> names();

}  // namespace drawings
}  // namespace gfx
