// Vector pictures: SVG documents drawn with librsvg into images of any size
// and scale, optionally tinted (every painted pixel takes one colour and keeps
// its coverage, as a symbolic icon is meant to be drawn).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/Error.h"
#include "graphics/Color.h"
#include "graphics/Geometry.h"
#include "graphics/Image.h"

namespace gfx {

// Error codes of the domain "gfx.svg".
namespace svgerr {
inline constexpr const char* kDomain = "gfx.svg";
enum : int64_t {
    BadSize = 1,       // an empty size, a scale outside 0..16, or more pixels than a picture may have
    Unreadable = 2,    // the file could not be read, or is larger than kMaxSVGBytes
    Corrupt = 3,       // librsvg could not parse the document
    RenderFailed = 4,  // librsvg could not draw it
};
}  // namespace svgerr

// The largest SVG document read (icons are a few kilobytes).
inline constexpr size_t kMaxSVGBytes = 1024 * 1024;

struct SVGOptions {
    Size size;                  // points of the picture made
    double scale = 1.0;         // pixels per point of the result
    // The document's own picture is fitted (aspect kept) into this square of
    // `glyph` points centred in the picture; 0: into the whole picture.
    double glyph = 0;
    std::optional<Color> tint;  // every painted pixel in this colour
};

// The document drawn into a picture of `options.size` points.
core::Result<Image> renderSVG(std::string_view document, const SVGOptions& options);
// The same for a file (at most kMaxSVGBytes are read).
core::Result<Image> renderSVGFile(const std::string& path, const SVGOptions& options);

// Paints every pixel of `image` in `tint`, keeping its coverage (alpha times
// the tint's alpha). The null image stays null.
Image tinted(const Image& image, Color tint);

}  // namespace gfx
