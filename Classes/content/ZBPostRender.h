// Draws a translated post the way the styled-text engine lays it out with the
// post style sheet, into a picture: for zubrik-post's render command and for
// tests that look at the drawn styles. Main thread (the styled text is).
#pragma once

#include <string>

#include "core/Value.h"
#include "graphics/Image.h"

namespace ZBPostRender {

// The styled-text markup of content parts: text parts as they are; quotes and
// spoilers under a small heading; pictures, links and videos as short labels.
std::string markupForParts(const core::Value& parts);

// The markup laid out at `width` points (less a margin of 8 on every side)
// with TextTestStyleSheet as the global style sheet, drawn on white.
gfx::Image renderMarkup(const std::string& markup, double width, double scale = 1.0);

}  // namespace ZBPostRender
