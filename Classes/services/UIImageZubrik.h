// The application's image helpers: scaling a picture before it is uploaded or
// stored, and loading pictures from the application's resources.
#pragma once

#include <string>

#include "graphics/Image.h"

namespace UIImageZubrik {

// The picture redrawn so that its longer side is `size` pixels and its aspect
// (that of its file, for a picture decoded smaller) is kept (smaller pictures
// are enlarged the same way). Sides are truncated to
// whole pixels; the picture's orientation is applied, so the result is upright
// (orientation Up, scale 1). The null image for a null picture or a size ≤ 0.
// Safe on any thread.
gfx::Image imageMaxSaveSize(const gfx::Image& image, double size);

// A picture from the application's resources: for the extension "png" the
// cached named image (which also finds "name@2x.png" on a double-scale
// screen); otherwise the file "name.extension" read anew. The null image when
// there is no such file or it is no picture. Names leading outside the
// resource folder are refused.
gfx::Image getImageWithFileNameAndExtention(const std::string& fileName, const std::string& extension);

}  // namespace UIImageZubrik
