// Immutable images: premultiplied ARGB32 pixels (Cairo's layout), a scale that
// turns pixels into points, an orientation, and for animated images the frames
// with their delays and loop count. Copies are cheap (shared pixels) and images
// may be handed between threads.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/Error.h"
#include "graphics/Color.h"
#include "graphics/Geometry.h"

namespace gfx {

// Error codes of the domain "gfx.image".
namespace imageerr {
inline constexpr const char* kDomain = "gfx.image";
enum : int64_t {
    UnknownFormat = 1,       // not PNG, JPEG, GIF or WebP (judged by the bytes)
    Corrupt = 2,             // malformed or truncated data
    TooLarge = 3,            // a decode cap (pixels, memory, frames, work) exceeded
    FrameOutsideScreen = 4,  // no longer given: GIF frames are clipped to their screen
    NotFound = 5,            // no such file or named image
    ReadFailed = 6,          // the file could not be read
    EncodeFailed = 7,        // the image could not be encoded
    Empty = 8,               // an empty image was given
};
}  // namespace imageerr

enum class ImageFormat { Unknown, PNG, JPEG, GIF, WebP };

// Tells the format from the first bytes (".jpg" files may hold PNG).
ImageFormat sniffImageFormat(std::string_view bytes);

// The orientation the stored pixels still need to be shown upright, with the
// platform's codes. Decoding applies JPEG EXIF orientation unless asked not to.
enum class Orientation : int {
    Up = 0,
    Down = 1,    // rotated 180°
    Left = 2,    // rotated 90° counter-clockwise to show
    Right = 3,   // rotated 90° clockwise to show
    UpMirrored = 4,
    DownMirrored = 5,
    LeftMirrored = 6,
    RightMirrored = 7,
};
// EXIF tag 0x0112 value (1..8) to the orientation; anything else is Up.
Orientation orientationFromExif(int exifValue);

// How an image is placed in a rectangle (the platform's view content modes).
enum class ContentMode : int {
    ScaleToFill = 0,
    AspectFit = 1,
    AspectFill = 2,
    Redraw = 3,
    Center = 4,
    Top = 5,
    Bottom = 6,
    Left = 7,
    Right = 8,
    TopLeft = 9,
    TopRight = 10,
    BottomLeft = 11,
    BottomRight = 12,
};

// The rectangle an image of `imageSize` points occupies when placed in `bounds`
// with the mode: scale to fill and redraw stretch to the bounds; aspect fit and
// fill scale uniformly and centre; the others keep the image's size and align it.
Rect contentModeRect(Size imageSize, const Rect& bounds, ContentMode mode);

// Limits applied before and while decoding, against hostile input. Going over
// one ends the decode with a TooLarge error.
struct DecodeLimits {
    int64_t maxPixels = 32LL * 1024 * 1024;  // per picture (canvas for animations)
    // The memory one decode may hold at once, counted before each allocation:
    // the pixels of every frame, working canvases and copies, and the codec
    // libraries' whole-picture buffers (JPEG coefficients, WebP canvases).
    int64_t maxTotalBytes = 256LL * 1024 * 1024;
    int maxFrames = 4096;
    // Decoding work, which small files can make huge. JPEG: the scans, and
    // the 8×8 blocks they read together (each scan reads every block of its
    // components again): the picture's blocks `maxScanPasses` times over, or
    // `maxScanBlocks`, whichever is more. GIF: frame pixels read (frames may
    // reach far outside their screen; what lies outside is decoded, then dropped).
    int maxScans = 1000;
    int maxScanPasses = 12;
    int64_t maxScanBlocks = 1024 * 1024;
    int64_t maxFramePixelsRead = 128LL * 1024 * 1024;
};

// The caps for pictures from outside the program (downloads and the files
// kept of them): tighter than the defaults, which serve the program's own
// pictures.
DecodeLimits downloadedPictureLimits();

// The memory that all decodes in progress may hold together, on every thread
// (each decode within its own DecodeLimits::maxTotalBytes too): a decode that
// finds too little of it left waits until the others give some back; alone,
// or on the main thread (which never waits), it may take up to its own
// limit. 160 MB by default.
int64_t decodeMemoryLimit();
void setDecodeMemoryLimit(int64_t bytes);
// What the decodes in progress hold now, and how many of them wait for more.
int64_t decodeMemoryInUse();
int decodesWaitingForMemory();

// The largest picture file Image::load reads.
inline constexpr int64_t kMaxImageFileBytes = 64LL * 1024 * 1024;

struct DecodeOptions {
    DecodeLimits limits;
    bool applyOrientation = true;  // rotate JPEGs upright by their EXIF tag
    bool firstFrameOnly = false;   // decode only the first frame of an animation
    double scale = 1.0;            // pixels per point of the result
    // The pixels the picture is needed at, upright (0: no need in that
    // direction; 0 × 0: its own size). A picture larger than that is decoded
    // to the smallest size that still covers it in both directions, aspect
    // kept, and only that smaller picture is held: JPEG through the decoder's
    // own scaling (the smallest of its scales that is large enough) and then
    // row by row, PNG row by row (interlaced ones need all their rows first),
    // still WebP through the decoder's scaling, GIF and animated WebP frame by
    // frame. The result keeps its size in points (its scale falls with its
    // pixels). The caps on the picture's own size still apply: they bound the
    // work of reading it.
    int targetWidth = 0;
    int targetHeight = 0;
};

// The pixels a w × h picture is decoded to under the options' target (its own
// size when there is none or it is not larger).
struct PixelSize {
    int width = 0;
    int height = 0;
    bool operator==(const PixelSize& o) const { return width == o.width && height == o.height; }
    bool operator!=(const PixelSize& o) const { return !(*this == o); }
};
PixelSize decodedPixelSize(int width, int height, int targetWidth, int targetHeight);

class Image {
public:
    // The null image (no pixels).
    Image();

    bool isNull() const noexcept;
    explicit operator bool() const noexcept { return !isNull(); }

    // Pixels of the stored data (before orientation).
    int pixelWidth() const noexcept;
    int pixelHeight() const noexcept;
    // The stored data's pixels had the picture been decoded at its full size:
    // a picture decoded smaller for a target keeps its file's size here; any
    // other image answers its pixel size.
    int sourcePixelWidth() const noexcept;
    int sourcePixelHeight() const noexcept;
    // Bytes of the pixels of every frame (frames that share pixels once).
    int64_t pixelBytes() const noexcept;
    // Pixels per point.
    double scale() const noexcept { return scale_; }
    // The size in points as shown: pixels / scale, width and height swapped for
    // the quarter-turn orientations.
    Size size() const noexcept;
    Orientation orientation() const noexcept { return orientation_; }
    // False when every pixel is opaque.
    bool hasAlpha() const noexcept;

    // Raw premultiplied ARGB32 rows in native byte order (Cairo's layout).
    const uint8_t* data() const noexcept;
    int stride() const noexcept;
    // One pixel of the stored data, unpremultiplied, 0..1; clear outside the image.
    Color pixel(int x, int y) const noexcept;
    // One pixel as 0xAARRGGBB, unpremultiplied.
    uint32_t pixelARGB(int x, int y) const noexcept;

    // ---- animation ----
    // Frames of an animation (1 for a still image, 0 for the null image); each
    // frame is a complete picture of the canvas.
    size_t frameCount() const noexcept;
    // One frame as a still image (the image itself for a still image).
    Image frame(size_t index) const;
    // Seconds the frame stays on screen (0 for stills).
    double frameDelay(size_t index) const noexcept;
    // Sum of all delays.
    double duration() const noexcept;
    // How often the animation repeats: 0 without end; N from the file's loop
    // extension (the animation is shown N + 1 times in all); -1 when the file
    // has no loop extension (shown once).
    int loopCount() const noexcept;
    bool isAnimated() const noexcept { return frameCount() > 1; }

    // ---- making images ----
    // From premultiplied ARGB32 rows (copied).
    static Image fromARGB32(int width, int height, const uint8_t* data, int stride, double scale = 1.0);
    // From unpremultiplied 8-bit RGBA rows (copied).
    static Image fromRGBA(int width, int height, const uint8_t* rgba, int stride, double scale = 1.0);
    // A width × height image filled with one colour.
    static Image filled(int width, int height, Color color, double scale = 1.0);
    // An animation from still frames of one size with delays in seconds.
    static core::Result<Image> animation(const std::vector<Image>& frames, const std::vector<double>& delays,
                                         int loopCount = 0);

    // Decodes PNG, JPEG, GIF or WebP from bytes (format from the bytes).
    static core::Result<Image> decode(std::string_view bytes, const DecodeOptions& options = {});
    // Reads and decodes a file (at most kMaxImageFileBytes are read).
    static core::Result<Image> load(const std::string& path, const DecodeOptions& options = {});
    // The width and height in pixels from the header alone (no pixels decoded).
    static core::Result<Size> peekSize(std::string_view bytes);

    // A named image from the resource folder, cached: "name" finds name.png (or
    // name@2x.png on a screen of scale 2 and more, then with scale 2), a name with
    // an extension is taken as it is. Names are single relative paths inside the
    // resource folder; "..", absolute paths and symlink escapes are refused.
    // A name with no file behind it is looked up in the picture table
    // (Pictures::image, natural size, screen scale).
    static core::Result<Image> named(const std::string& name);
    // Forgets the cached named images (tests; after the resource folder changed).
    static void clearNamedCache();

    // ---- encoding ----
    core::Result<core::Bytes> encodePNG() const;
    // JPEG at quality 0..1; transparent pixels are laid on white.
    core::Result<core::Bytes> encodeJPEG(double quality) const;

    // ---- new images (the first frame of an animation; orientation applied) ----
    // Scaled to width × height pixels (same scale).
    Image scaledTo(int pixelWidth, int pixelHeight) const;
    // Scaled so that the longer side is `longerSide` pixels, aspect kept (sides
    // truncated, at least 1). Smaller images are enlarged only when asked.
    Image scaledToLongerSide(int longerSide, bool enlarge = false) const;
    // The pixels inside the rectangle (in pixels, clipped to the image).
    Image cropped(int x, int y, int width, int height) const;
    // The centred square of the shorter side.
    Image centreSquare() const;
    // The same pixels at another scale.
    Image withScale(double scale) const;
    // The same pixels marked with another orientation (nothing is rotated).
    Image withOrientation(Orientation o) const;
    // The pixels rotated/mirrored so that the orientation is Up.
    Image upright() const;
    // The image drawn in `rect` by the content mode on a width × height canvas
    // of points at this image's scale (what an image view shows).
    Image placedIn(Size canvas, const Rect& rect, ContentMode mode) const;

    // True when both share the same pixels, or both are null.
    bool sameData(const Image& other) const noexcept;

    // The name a named image was loaded by (empty for other images, and for
    // new images made from a named one).
    const std::string& name() const noexcept;

    struct Bitmap;
    struct Frames;

private:
    Image(std::shared_ptr<const Frames> frames, size_t index, double scale, Orientation o);
    const Bitmap* bitmap() const noexcept;
    friend class Context;
    friend struct ImageAccess;

    std::shared_ptr<const Frames> frames_;
    size_t index_ = 0;
    double scale_ = 1.0;
    Orientation orientation_ = Orientation::Up;
    std::shared_ptr<const std::string> name_;
};

}  // namespace gfx
