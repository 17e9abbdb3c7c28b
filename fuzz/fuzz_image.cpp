// Fuzzes the picture decoders (PNG, JPEG, GIF, WebP, told apart by the bytes)
// with the program's caps and memory budget: every input ends in a picture that
// keeps to the caps or in an error value of the image domain. One input in
// three is decoded whole; the others for a size shown (37 × 23 or 1 × 1
// pixels), which must give a picture no larger than its file's and covering
// that size where the file's does.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "graphics/Image.h"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    gfx::DecodeOptions options;
    if (size % 3 == 1) options.targetWidth = 37, options.targetHeight = 23;
    if (size % 3 == 2) options.targetWidth = 1, options.targetHeight = 1;
    const gfx::DecodeLimits& caps = options.limits;
    auto header = gfx::Image::peekSize(bytes);
    if (!header.ok()) check(header.error().domain == gfx::imageerr::kDomain);
    auto r = gfx::Image::decode(bytes, options);
    if (!r.ok()) {
        check(r.error().domain == gfx::imageerr::kDomain);
        check(r.error().code >= gfx::imageerr::UnknownFormat && r.error().code <= gfx::imageerr::Empty);
        return 0;
    }
    const gfx::Image& img = *r;
    const int64_t w = img.pixelWidth(), h = img.pixelHeight();
    const int64_t sw = img.sourcePixelWidth(), sh = img.sourcePixelHeight();
    check(w > 0 && h > 0 && w * h <= caps.maxPixels && sw * sh <= caps.maxPixels);
    check(w <= sw && h <= sh);
    check((w == sw || w >= options.targetWidth) && (h == sh || h >= options.targetHeight));
    check(img.frameCount() >= 1 && int64_t(img.frameCount()) <= caps.maxFrames);
    check(int64_t(img.frameCount()) * w * h * 4 <= caps.maxTotalBytes);
    uint32_t mix = 0;
    for (size_t i = 0; i < img.frameCount(); ++i) {
        const gfx::Image f = img.frame(i);
        check(f.pixelWidth() == w && f.pixelHeight() == h);
        check(img.frameDelay(i) >= 0);
        mix ^= f.pixelARGB(int(w - 1), int(h - 1)) ^ f.pixelARGB(0, 0);  // corners are readable
    }
    (void)mix;
    return 0;
}
