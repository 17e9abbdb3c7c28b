// Fixtures for the graphics tests, made in code: GIFs written with giflib,
// JPEGs with an EXIF orientation spliced in, ink boxes of rendered pictures.
#pragma once

#include <gif_lib.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "graphics/Font.h"
#include "graphics/Image.h"
#include "graphics/Text.h"

namespace gfxtest {

inline const gfx::Color kRed(1, 0, 0, 1);
inline const gfx::Color kBlue(0, 0, 1, 1);
inline const gfx::Color kClear(0, 0, 0, 0);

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

// Colour comparison with a tolerance in 0..1.
inline bool near(const gfx::Color& a, const gfx::Color& b, double tol = 0.02) {
    return std::abs(a.r - b.r) <= tol && std::abs(a.g - b.g) <= tol && std::abs(a.b - b.b) <= tol &&
           std::abs(a.a - b.a) <= tol;
}

}  // namespace gfxtest
