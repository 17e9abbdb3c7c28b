// Inside the graphics module only: the storage behind gfx::Image and the
// helpers that decoders and the drawing context share.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "graphics/Image.h"

typedef struct _cairo_surface cairo_surface_t;

namespace gfx {

struct Image::Bitmap {
    struct FreePixels {
        // Nonzero for pixels of a drawing that is kept and let go again: the
        // bytes the memory holds, handed back to the store of free pixels
        // (DrawingMemory.h) instead of freed.
        size_t reusable;
        FreePixels() noexcept : reusable(0) {}
        void operator()(uint8_t* p) const;
    };
    int width = 0;
    int height = 0;
    int stride = 0;
    bool hasAlpha = true;
    std::unique_ptr<uint8_t[], FreePixels> pixels;  // premultiplied ARGB32, native endian

    uint32_t* row(int y) { return reinterpret_cast<uint32_t*>(pixels.get() + size_t(y) * size_t(stride)); }
    const uint32_t* row(int y) const {
        return reinterpret_cast<const uint32_t*>(pixels.get() + size_t(y) * size_t(stride));
    }
    // A zeroed bitmap, or null when the size is invalid or memory is short.
    // Large ones come as fresh zero pages that cost nothing until written.
    // Not `zeroed`: the pixels are left as they come, for a caller that
    // writes every one of them. Zeroed within a ReusedPixelsScope
    // (DrawingMemory.h), the memory may be that of a drawing let go before,
    // and goes back to the store when the bitmap goes.
    static std::shared_ptr<Bitmap> make(int width, int height, bool zeroed = true);
    // Sets hasAlpha from the pixels.
    void detectAlpha();
};

struct Image::Frames {
    std::vector<std::shared_ptr<const Bitmap>> bitmaps;
    std::vector<double> delays;
    int loopCount = -1;
    // The stored data's pixels at full size, when the frames were decoded
    // smaller (0 otherwise).
    int sourceWidth = 0;
    int sourceHeight = 0;
};

struct ImageAccess {
    static Image make(std::shared_ptr<const Image::Bitmap> bmp, double scale = 1.0,
                      Orientation o = Orientation::Up);
    static Image make(std::shared_ptr<const Image::Frames> frames, double scale = 1.0,
                      Orientation o = Orientation::Up);
    // A still picture decoded smaller than its file's w × h pixels.
    static Image makeReduced(std::shared_ptr<const Image::Bitmap> bmp, double scale, Orientation o, int sourceWidth,
                             int sourceHeight);
    static const Image::Bitmap* bitmap(const Image& img) { return img.bitmap(); }
    // The shared pixels of the image's frame (null for the null image).
    static std::shared_ptr<const Image::Bitmap> sharedBitmap(const Image& img) {
        if (img.isNull()) return nullptr;
        return img.frames_->bitmaps[img.index_];
    }
    // A Cairo surface over the image's pixels (read-only use; the image must
    // outlive the surface). Null for the null image.
    static cairo_surface_t* surface(const Image& img);
    // Names the image (the name dumps show for a named picture).
    static void setName(Image& img, std::string name) {
        img.name_ = std::make_shared<const std::string>(std::move(name));
    }
};

// The memory one decode may hold at once (DecodeLimits::maxTotalBytes). Every
// buffer of the size of a picture that the decode allocates, itself or inside a
// codec library, is taken from it first; buffers the decode frees again are
// given back. Small per-row scratch is not counted.
//
// What a decode takes also comes out of the memory all decodes in progress
// share (decodeMemoryLimit(), every thread): a decode that finds too little
// of it left waits until the others give some back. It does not wait when it
// is the only decode holding any (then its own limit alone counts) or when
// every other decode that holds some is waiting too (then nobody would give
// any back): it is refused, as when its own limit is reached. A decode on the
// main thread never waits (the program's loop would stand still): it takes
// what its own limit allows. Whatever the
// decode still holds goes back to the shared memory when its budget ends
// (the pictures it made belong to their callers from then on).
class DecodeBudget {
public:
    explicit DecodeBudget(const DecodeLimits& limits) : limit_(limits.maxTotalBytes) {}
    ~DecodeBudget();
    DecodeBudget(const DecodeBudget&) = delete;
    DecodeBudget& operator=(const DecodeBudget&) = delete;
    // Takes `bytes`, waiting for the shared memory when it must; false, with
    // nothing taken, when they do not fit.
    [[nodiscard]] bool take(int64_t bytes);
    void give(int64_t bytes);
    int64_t left() const { return limit_ - used_; }
    // A zeroed width × height bitmap taken from the budget; null when it does
    // not fit or memory is short (nothing stays taken then).
    std::shared_ptr<Image::Bitmap> bitmap(int width, int height);

private:
    int64_t limit_;
    int64_t used_ = 0;
};

// A decode's one large scratch block (a JPEG's coefficients): memory mapped
// on its own, zeroed, so that the system has it back when the decodes are
// over, rather than the allocator keeping it (below its mmap threshold, or in
// the arena of the thread that decoded). Null when the system has none. A
// block given back while other decodes hold or wait for the shared memory is
// kept for them (a few blocks, the latest), so that a queue of large
// pictures does not fault fresh pages in for every one; they are unmapped
// when the last decode in progress ends. Its bytes count against the decode's budget like
// any buffer (DecodeBudget::take), not here. `held` answers the block's
// whole size (a spare may be a little larger than asked), which is what goes
// back.
void* takeDecodeScratch(size_t bytes, size_t& held);
void giveDecodeScratch(void* block, size_t held);

// Bytes of a width × height ARGB32 bitmap.
inline int64_t bitmapBytes(int64_t width, int64_t height) { return width * height * 4; }

// "FORMAT: the picture needs more memory than a decode may use" (TooLarge).
core::Error overBudget(const char* format);

// The pixels a w × h picture is decoded to under the options' target.
PixelSize decodedPixelSize(int width, int height, const DecodeOptions& o);
// The scale of a w × h picture decoded to `out`: it keeps its size in points
// (exactly along its longer side).
double reducedScale(double scale, int width, int height, PixelSize out);

// Reduces a picture row by row into a smaller bitmap, averaging the area each
// output pixel covers (premultiplied colours, so transparent pixels do not
// darken their neighbours). Only one row of sums is held beside the output.
// The source rows arrive top to bottom; output rows are written as they are
// complete. Holds no pointers into the source.
class RowReducer {
public:
    // `out` (smaller or equal in both directions) must outlive the reducer.
    RowReducer(int sourceWidth, int sourceHeight, Image::Bitmap& out);
    // The next source row: sourceWidth premultiplied ARGB32 pixels.
    void addRow(const uint32_t* row);
    // Every source row has arrived.
    bool done() const { return y_ >= sourceHeight_; }

private:
    struct Column {
        int out = 0;        // the output column the source column starts in
        float first = 0;    // its share of that one
        float second = 0;   // its share of the next one
    };
    void emit(int row, const std::vector<float>& sums);

    Image::Bitmap& out_;
    int sourceWidth_ = 0;
    int sourceHeight_ = 0;
    int y_ = 0;
    std::vector<Column> columns_;
    std::vector<float> line_;   // the source row reduced across
    std::vector<float> sums_[2];  // the output row being gathered, and the next
    int current_ = 0;
};

// Reduces again the part of `in` inside [x0, x1) × [y0, y1) into the pixels
// of `out` it touches (the rest of `out` is left as it is): when one region
// of a picture changed, only it is read.
void reduceRegion(const Image::Bitmap& in, Image::Bitmap& out, int x0, int y0, int x1, int y1);

// A bitmap reduced to `out` (taken from the budget); null when it does not fit.
std::shared_ptr<Image::Bitmap> reduceBitmap(const Image::Bitmap& in, PixelSize out, DecodeBudget& budget);

// Decoders. Each reads the size first and applies the limits before it
// allocates any pixel memory.
core::Result<Image> decodePNG(std::string_view bytes, const DecodeOptions& o);
core::Result<Image> decodeJPEG(std::string_view bytes, const DecodeOptions& o);
core::Result<Image> decodeGIF(std::string_view bytes, const DecodeOptions& o);
core::Result<Image> decodeWebP(std::string_view bytes, const DecodeOptions& o);

core::Result<Size> peekPNG(std::string_view bytes);
core::Result<Size> peekJPEG(std::string_view bytes);
core::Result<Size> peekGIF(std::string_view bytes);
core::Result<Size> peekWebP(std::string_view bytes);

// Reads the EXIF orientation (1..8) from the payload of a JPEG APP1 segment
// ("Exif\0\0" + TIFF); 0 when absent or unreadable.
int exifOrientation(const uint8_t* data, size_t size);

inline core::Error imageError(int64_t code, std::string message) {
    return core::Error(imageerr::kDomain, code, std::move(message));
}

// Premultiplies 8-bit components.
inline uint32_t premultiply(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    if (a == 255) return 0xff000000u | (uint32_t(r) << 16) | (uint32_t(g) << 8) | b;
    if (a == 0) return 0;
    auto m = [a](uint8_t c) { return uint32_t((c * a + 127) / 255); };
    return (uint32_t(a) << 24) | (m(r) << 16) | (m(g) << 8) | m(b);
}

// Unpremultiplies one ARGB32 pixel into 0xAARRGGBB.
inline uint32_t unpremultiply(uint32_t p) {
    uint32_t a = p >> 24;
    if (a == 255) return p;
    if (a == 0) return 0;
    auto u = [a](uint32_t c) { return std::min<uint32_t>(255, (c * 255 + a / 2) / a); };
    return (a << 24) | (u((p >> 16) & 0xff) << 16) | (u((p >> 8) & 0xff) << 8) | u(p & 0xff);
}

}  // namespace gfx
