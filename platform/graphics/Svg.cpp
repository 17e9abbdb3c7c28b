/*
 * Turns SVG bytes into a bitmap through librsvg and cairo, and recolours images by their alpha.
 * The file variant loads the bytes and hands them to the in-memory renderer, which checks limits,
 * parses, draws into a fresh bitmap context and, if a tint is set, recolours the result. Rendering
 * failures come back as errors of one domain.
 */
#include "graphics/Svg.h"

#include <librsvg/rsvg.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <vector>

#include "graphics/Context.h"

namespace gfx {

namespace {

core::Error svgError(int64_t code, std::string message) {
    return core::Error(svgerr::kDomain, code, std::move(message));
}

// Frees a GLib error or object at the end of a scope.
struct SvgGError {
    GError* error = nullptr;
    ~SvgGError() {
        if (error) g_error_free(error);
    }
    std::string text() const { return error && error->message ? error->message : "unknown error"; }
};
struct SvgHandle {
    RsvgHandle* handle = nullptr;
    ~SvgHandle() {
        if (handle) g_object_unref(handle);
    }
};

}  // namespace

Image tinted(const Image& image, Color tint) {
    if (image.isNull()) return {};
    const int w = image.pixelWidth(), h = image.pixelHeight();
    std::vector<uint8_t> rgba(size_t(w) * size_t(h) * 4);
    // Clamping comes first, since converting an out-of-range value to a byte would wrap.
    const auto channel = [](double v) { return uint8_t(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
    const uint8_t r = channel(tint.r), g = channel(tint.g), b = channel(tint.b);
    for (int y = 0; y < h; ++y) {
        uint8_t* out = rgba.data() + size_t(y) * size_t(w) * 4;
        for (int x = 0; x < w; ++x, out += 4) {
            const double coverage = double(image.pixelARGB(x, y) >> 24) / 255.0;
            out[0] = r;
            out[1] = g;
            out[2] = b;
            out[3] = channel(coverage * tint.a);
        }
    }
    return Image::fromRGBA(w, h, rgba.data(), w * 4, image.scale());
}

core::Result<Image> renderSVG(std::string_view document, const SVGOptions& options) {
    const Size size = options.size;
    // Written as negated comparisons so that NaN is rejected too.
    if (!(size.width > 0 && size.height > 0) || !(options.scale > 0 && options.scale <= 16))
        return svgError(svgerr::BadSize, "no picture of that size");
    // Counted in double, so a huge size cannot overflow before the limit is applied. Partial
    // pixels round up: 10.2 points at scale 2 count as 21.
    const double pixels = std::ceil(size.width * options.scale) * std::ceil(size.height * options.scale);
    if (pixels > double(DecodeLimits{}.maxPixels)) return svgError(svgerr::BadSize, "picture too large");
    if (document.size() > kMaxSVGBytes) return svgError(svgerr::Unreadable, "document too large");

    // Shared by both librsvg calls: the second is reached only after the first succeeded, so the
    // error is still null, as GLib requires.
    SvgGError error;
    SvgHandle svg;
    svg.handle = rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(document.data()), gsize(document.size()),
                                           &error.error);
    if (!svg.handle) return svgError(svgerr::Corrupt, "not an SVG document: " + error.text());

    Context ctx = Context::bitmap(size, options.scale);
    if (!ctx.cairo()) return svgError(svgerr::RenderFailed, "no memory for the picture");
    // The document's viewport: the glyph square centred in the picture, or the whole picture.
    RsvgRectangle viewport{0, 0, size.width, size.height};
    if (options.glyph > 0) {
        // The square shrinks to the shorter side: glyph 40 in a 44 by 30 picture becomes 30,
        // placed at (7, 0).
        const double g = std::min({options.glyph, size.width, size.height});
        viewport = RsvgRectangle{(size.width - g) / 2, (size.height - g) / 2, g, g};
    }
    if (!rsvg_handle_render_document(svg.handle, ctx.cairo(), &viewport, &error.error))
        return svgError(svgerr::RenderFailed, "cannot draw the document: " + error.text());
    Image image = ctx.makeImage();
    if (image.isNull()) return svgError(svgerr::RenderFailed, "no memory for the picture");
    return options.tint ? tinted(image, *options.tint) : image;
}

core::Result<Image> renderSVGFile(const std::string& path, const SVGOptions& options) {
    // Opened at the end, so the position read next is the file's length.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return svgError(svgerr::Unreadable, "cannot open " + path);
    const std::streamoff length = in.tellg();
    // The negative test must precede the cast, which would turn -1 into a huge size.
    if (length < 0 || size_t(length) > kMaxSVGBytes) return svgError(svgerr::Unreadable, "cannot read " + path);
    std::string bytes(size_t(length), '\0');
    in.seekg(0);
    if (!in.read(bytes.data(), length)) return svgError(svgerr::Unreadable, "cannot read " + path);
    return renderSVG(bytes, options);
}

}  // namespace gfx
