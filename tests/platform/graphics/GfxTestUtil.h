// Fixtures for the graphics tests, made in code: GIFs written with giflib,
// JPEGs with an EXIF orientation spliced in, progressive JPEGs with many scans,
// tiny arithmetic-coded JPEGs of huge flat pictures, PNGs written row by row
// (interlaced or not), headers rewritten to declare other sizes, animated
// WebPs assembled frame by frame, ink boxes of rendered pictures.
#pragma once

#include <cstdio>  // before jpeglib.h, which uses FILE
#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>
#include <webp/encode.h>
#include <webp/mux.h>
#include <zlib.h>

#include <functional>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "graphics/Font.h"
#include "graphics/Image.h"
#include "graphics/Text.h"

namespace gfxtest {

// The colours the fixtures draw with (`using namespace gfxtest::colours;`).
namespace colours {
inline const gfx::Color kRed(1, 0, 0, 1);
inline const gfx::Color kGreen(0, 1, 0, 1);
inline const gfx::Color kBlue(0, 0, 1, 1);
inline const gfx::Color kClear(0, 0, 0, 0);
}  // namespace colours

inline constexpr const char* kTestFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// One fixed font everywhere, so sizes agree on every machine.
inline void useTestFont() {
    static bool done = [] {
        gfx::Font::addFontFile(kTestFontFile);
        gfx::Font::addFontFile("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf");
        gfx::Font::setSystemFamily("DejaVu Sans");
        return true;
    }();
    (void)done;
}

struct GifFrame {
    int left = 0, top = 0, width = 0, height = 0;
    std::vector<uint8_t> indices;  // width × height colour indices, row by row
    int disposal = 0;              // 0..3
    int delay = 0;                 // hundredths of a second
    int transparent = -1;
    bool interlace = false;
    bool control = true;           // write a graphic control extension
};

// Palette: 0 black, 1 red, 2 green, 3 blue.
inline std::string makeGif(int screenW, int screenH, const std::vector<GifFrame>& frames, int loop = -1) {
    struct Sink {
        std::string bytes;
    } sink;
    auto write = [](GifFileType* g, const GifByteType* b, int n) -> int {
        static_cast<Sink*>(g->UserData)->bytes.append(reinterpret_cast<const char*>(b), size_t(n));
        return n;
    };
    int err = 0;
    GifFileType* g = EGifOpen(&sink, write, &err);
    GifColorType colors[4] = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    ColorMapObject* map = GifMakeMapObject(4, colors);
    EGifSetGifVersion(g, true);
    EGifPutScreenDesc(g, screenW, screenH, 8, 0, map);
    if (loop >= 0) {
        EGifPutExtensionLeader(g, APPLICATION_EXT_FUNC_CODE);
        EGifPutExtensionBlock(g, 11, "NETSCAPE2.0");
        unsigned char sub[3] = {1, uint8_t(loop & 0xff), uint8_t(loop >> 8)};
        EGifPutExtensionBlock(g, 3, sub);
        EGifPutExtensionTrailer(g);
    }
    for (const GifFrame& f : frames) {
        if (f.control) {
            GraphicsControlBlock gcb;
            gcb.DisposalMode = f.disposal;
            gcb.UserInputFlag = false;
            gcb.DelayTime = f.delay;
            gcb.TransparentColor = f.transparent;
            GifByteType ext[4];
            EGifGCBToExtension(&gcb, ext);
            EGifPutExtension(g, GRAPHICS_EXT_FUNC_CODE, 4, ext);
        }
        EGifPutImageDesc(g, f.left, f.top, f.width, f.height, f.interlace, nullptr);
        std::vector<int> order;
        if (f.interlace) {
            const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
            for (int p = 0; p < 4; ++p)
                for (int y = start[p]; y < f.height; y += step[p]) order.push_back(y);
        } else {
            for (int y = 0; y < f.height; ++y) order.push_back(y);
        }
        for (int y : order) {
            std::vector<GifPixelType> row(f.indices.begin() + y * f.width, f.indices.begin() + (y + 1) * f.width);
            EGifPutLine(g, row.data(), f.width);
        }
    }
    EGifCloseFile(g, &err);
    GifFreeMapObject(map);
    return sink.bytes;
}

inline GifFrame solidFrame(int left, int top, int w, int h, uint8_t index) {
    GifFrame f;
    f.left = left, f.top = top, f.width = w, f.height = h;
    f.indices.assign(size_t(w * h), index);
    return f;
}

// Inserts an APP1 EXIF segment with the orientation tag right after SOI.
inline std::string withExifOrientation(const std::string& jpeg, int orientation, bool bigEndian = false) {
    std::string tiff;
    auto put16 = [&](uint16_t v) {
        if (bigEndian) {
            tiff += char(v >> 8), tiff += char(v & 0xff);
        } else {
            tiff += char(v & 0xff), tiff += char(v >> 8);
        }
    };
    auto put32 = [&](uint32_t v) {
        if (bigEndian) {
            put16(uint16_t(v >> 16)), put16(uint16_t(v & 0xffff));
        } else {
            put16(uint16_t(v & 0xffff)), put16(uint16_t(v >> 16));
        }
    };
    tiff += bigEndian ? "MM" : "II";
    put16(42);
    put32(8);
    put16(1);           // one entry
    put16(0x0112);      // orientation
    put16(3);           // SHORT
    put32(1);           // count
    put16(uint16_t(orientation));
    put16(0);           // value padding
    put32(0);           // no next IFD
    std::string payload = std::string("Exif\0\0", 6) + tiff;
    size_t len = payload.size() + 2;
    std::string seg = "\xff\xe1";
    seg += char(len >> 8), seg += char(len & 0xff);
    seg += payload;
    return jpeg.substr(0, 2) + seg + jpeg.substr(2);
}

// A flat picture of one grey as a JPEG of 1 or 3 components; `setup` sets
// the coding (scans, arithmetic coding) after the defaults.
inline std::string flatJpeg(int width, int height, uint8_t grey, int components,
                            const std::function<void(jpeg_compress_struct&)>& setup) {
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &buffer, &size);
    c.image_width = JDIMENSION(width);
    c.image_height = JDIMENSION(height);
    c.input_components = components;
    c.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&c);
    if (setup) setup(c);
    jpeg_start_compress(&c, TRUE);
    std::vector<JSAMPLE> row(size_t(width) * size_t(components), grey);
    for (int y = 0; y < height; ++y) {
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&c, &r, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    std::string bytes(reinterpret_cast<const char*>(buffer), size);
    std::free(buffer);
    return bytes;
}

// A progressive JPEG of `width` × `height` pixels of one grey (0x60) made of
// `scans` scans, at least 2: the DC scan, one scan of a single AC coefficient
// band (a few bytes: the band is zero), and copies of that scan. libjpeg writes each band only
// once per bit position, so the further scans are copies of the last one;
// decoders read them all (with a warning), which is what makes such files slow.
// With `progressive` false the picture is one baseline scan.
inline std::string progressiveJpeg(int width, int height, int scans, bool progressive = true) {
    jpeg_scan_info script[2] = {};
    script[0].comps_in_scan = 1;  // DC, all of it
    script[1].comps_in_scan = 1;  // AC coefficient 1 alone
    script[1].Ss = 1, script[1].Se = 1;
    const std::string bytes = flatJpeg(width, height, 0x60, 1, [&](jpeg_compress_struct& c) {
        if (progressive) {
            c.scan_info = script;
            c.num_scans = 2;
        }
    });
    if (!progressive) return bytes;
    // The last scan runs from its SOS marker to the EOI marker at the end.
    const size_t sos = bytes.rfind("\xff\xda"), eoi = bytes.size() - 2;
    const std::string last = bytes.substr(sos, eoi - sos);
    std::string out = bytes.substr(0, eoi);
    out.reserve(out.size() + last.size() * size_t(scans - 2) + 2);
    for (int i = 2; i < scans; ++i) out += last;
    return out + bytes.substr(eoi);
}

// A flat grey picture of `width` × `height` as a baseline JPEG with
// arithmetic coding: every block is the same, so even a picture of tens of
// millions of pixels takes a few hundred bytes.
inline std::string flatArithmeticJpeg(int width, int height, uint8_t grey = 0x80, int components = 3) {
    return flatJpeg(width, height, grey, components, [](jpeg_compress_struct& c) { c.arith_code = TRUE; });
}

// The JPEG with the size in its frame header (SOF0) rewritten.
inline std::string withJpegSize(std::string jpeg, int width, int height) {
    const size_t sof = jpeg.find("\xff\xc0");
    if (sof == std::string::npos) return jpeg;
    jpeg[sof + 5] = char(height >> 8), jpeg[sof + 6] = char(height & 0xff);
    jpeg[sof + 7] = char(width >> 8), jpeg[sof + 8] = char(width & 0xff);
    return jpeg;
}

// An 8-bit RGBA PNG of `width` × `height` whose pixels (unpremultiplied
// 0xAARRGGBB) come from `pixel`, written row by row, interlaced (Adam7) or not.
inline std::string pngOf(int width, int height, const std::function<uint32_t(int x, int y)>& pixel,
                         bool interlaced = false) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    std::string out;
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, size_t n) {
            static_cast<std::string*>(png_get_io_ptr(p))->append(reinterpret_cast<const char*>(data), n);
        },
        nullptr);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB_ALPHA,
                 interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<std::vector<png_byte>> rows(size_t(height), std::vector<png_byte>(size_t(width) * 4));
    std::vector<png_bytep> pointers;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const uint32_t p = pixel(x, y);
            png_byte* o = &rows[size_t(y)][size_t(x) * 4];
            o[0] = png_byte(p >> 16), o[1] = png_byte(p >> 8), o[2] = png_byte(p), o[3] = png_byte(p >> 24);
        }
        pointers.push_back(rows[size_t(y)].data());
    }
    png_write_image(png, pointers.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// The PNG with the size in its header chunk rewritten (its checksum too).
inline std::string withPngSize(std::string png, uint32_t width, uint32_t height) {
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) png[at + size_t(i)] = char((v >> (24 - 8 * i)) & 0xff);
    };
    put32(16, width);
    put32(20, height);
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(png.data() + 12), 17);
    put32(29, uint32_t(crc));
    return png;
}

// A solid-colour picture encoded as WebP (lossless or lossy).
inline std::string webpPicture(int width, int height, uint32_t argb, bool lossless = true) {
    std::vector<uint8_t> rgba(size_t(width) * size_t(height) * 4);
    for (size_t i = 0; i < rgba.size(); i += 4) {
        rgba[i] = uint8_t(argb >> 16), rgba[i + 1] = uint8_t(argb >> 8), rgba[i + 2] = uint8_t(argb);
        rgba[i + 3] = uint8_t(argb >> 24);
    }
    uint8_t* out = nullptr;
    size_t n = lossless ? WebPEncodeLosslessRGBA(rgba.data(), width, height, width * 4, &out)
                        : WebPEncodeRGBA(rgba.data(), width, height, width * 4, 90, &out);
    std::string bytes(reinterpret_cast<const char*>(out), n);
    WebPFree(out);
    return bytes;
}

// A lossless WebP with the size in its header rewritten (14 bits a side).
inline std::string withWebpLosslessSize(std::string webp, int width, int height) {
    if (webp.size() < 25 || webp.compare(12, 4, "VP8L") != 0) return webp;
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t(uint8_t(webp[21 + size_t(i)])) << (8 * i);
    v = (v & ~0x0fffffffu) | uint32_t(width - 1) | (uint32_t(height - 1) << 14);
    for (int i = 0; i < 4; ++i) webp[21 + size_t(i)] = char((v >> (8 * i)) & 0xff);
    return webp;
}

// An animated WebP: a canvas of its own size and `frames` frames, each the
// small picture `frame` at the top-left corner, 100 ms apiece.
inline std::string webpAnimation(int canvasWidth, int canvasHeight, const std::string& frame, int frames) {
    WebPMux* mux = WebPMuxNew();
    WebPMuxAnimParams params = {0xffffffffu, 0};
    WebPMuxSetAnimationParams(mux, &params);
    WebPMuxSetCanvasSize(mux, canvasWidth, canvasHeight);
    for (int i = 0; i < frames; ++i) {
        WebPMuxFrameInfo info = {};
        info.bitstream.bytes = reinterpret_cast<const uint8_t*>(frame.data());
        info.bitstream.size = frame.size();
        info.id = WEBP_CHUNK_ANMF;
        info.duration = 100;
        info.dispose_method = WEBP_MUX_DISPOSE_NONE;
        info.blend_method = WEBP_MUX_NO_BLEND;
        WebPMuxPushFrame(mux, &info, 1);
    }
    WebPData assembled;
    WebPDataInit(&assembled);
    WebPMuxAssemble(mux, &assembled);
    std::string bytes(reinterpret_cast<const char*>(assembled.bytes), assembled.size);
    WebPDataClear(&assembled);
    WebPMuxDelete(mux);
    return bytes;
}

struct Box {
    int x0 = 0, y0 = 0, x1 = -1, y1 = -1;  // inclusive; empty when x1 < x0
    bool empty() const { return x1 < x0; }
};

// The box of pixels whose alpha exceeds `threshold` (0..255).
inline Box inkBox(const gfx::Image& img, int threshold = 40) {
    Box b;
    b.x0 = img.pixelWidth(), b.y0 = img.pixelHeight();
    for (int y = 0; y < img.pixelHeight(); ++y)
        for (int x = 0; x < img.pixelWidth(); ++x)
            if (int(img.pixelARGB(x, y) >> 24) > threshold) {
                b.x0 = std::min(b.x0, x), b.y0 = std::min(b.y0, y);
                b.x1 = std::max(b.x1, x), b.y1 = std::max(b.y1, y);
            }
    return b;
}

// Same size and every pixel the same.
inline bool samePixels(const gfx::Image& a, const gfx::Image& b) {
    if (a.pixelWidth() != b.pixelWidth() || a.pixelHeight() != b.pixelHeight()) return false;
    for (int y = 0; y < a.pixelHeight(); ++y)
        for (int x = 0; x < a.pixelWidth(); ++x)
            if (a.pixelARGB(x, y) != b.pixelARGB(x, y)) return false;
    return true;
}

// Colour comparison with a tolerance in 0..1.
inline bool near(const gfx::Color& a, const gfx::Color& b, double tol = 0.02) {
    return std::abs(a.r - b.r) <= tol && std::abs(a.g - b.g) <= tol && std::abs(a.b - b.b) <= tol &&
           std::abs(a.a - b.a) <= tol;
}

}  // namespace gfxtest
