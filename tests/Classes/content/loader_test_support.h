// Helpers of the picture loader tests: small pictures made in code (PNG,
// JPEG, GIF frames written by hand), a local picture server, and waiting on
// the main queue.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/MainQueue.h"
#include "graphics/Image.h"
#include "support/FakeServer.h"
#include "support/TestSupport.h"

namespace loadertest {

inline std::string png(int w, int h, gfx::Color c = gfx::Color::rgb255(200, 40, 40)) {
    return *gfx::Image::filled(w, h, c).encodePNG();
}
inline std::string jpeg(int w, int h, gfx::Color c = gfx::Color::rgb255(40, 120, 200)) {
    return *gfx::Image::filled(w, h, c).encodeJPEG(0.8);
}

inline uint32_t crc32(const std::string& s) {
    uint32_t c = 0xffffffffu;
    for (unsigned char b : s) {
        c ^= b;
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1u)));
    }
    return ~c;
}

inline void put32(std::string& s, uint32_t v) {
    for (int i = 3; i >= 0; --i) s += char((v >> (8 * i)) & 0xff);
}

// A PNG whose header announces w × h but whose data is a few bytes: decoding
// it for real would need w × h × 4 bytes.
inline std::string pngHeaderOnly(uint32_t w, uint32_t h) {
    std::string out("\x89PNG\r\n\x1a\n", 8);
    std::string ihdr = "IHDR";
    put32(ihdr, w);
    put32(ihdr, h);
    ihdr += std::string("\x08\x06\x00\x00\x00", 5);
    put32(out, 13);
    out += ihdr;
    put32(out, crc32(ihdr));
    std::string idat = "IDAT" + std::string("\x78\x9c\x03\x00\x00\x00\x00\x01", 8);
    put32(out, 8);
    out += idat;
    put32(out, crc32(idat));
    return out;
}

// One frame of a hand-made GIF: a rectangle of colour indices (of a
// four-colour table: 0 white, 1 red, 2 green, 3 blue) at a place.
struct GifFrame {
    int left = 0, top = 0, width = 0, height = 0;
    std::vector<uint8_t> pixels;  // width × height indices
    int delayHundredths = 0;
    int disposal = 0;             // 1 keep, 2 background, 3 previous
    int transparent = -1;         // an index drawn as nothing, or -1
};

inline void put16le(std::string& s, int v) {
    s += char(v & 0xff);
    s += char((v >> 8) & 0xff);
}

// A GIF89a with a global four-colour table; every pixel is coded after a
// clear code, so the codes stay 3 bits wide.
inline std::string gif(int screenW, int screenH, const std::vector<GifFrame>& frames, bool loop = true) {
    std::string out = "GIF89a";
    put16le(out, screenW);
    put16le(out, screenH);
    out += char(0xF1);  // global table of 4 entries
    out += char(0);
    out += char(0);
    const uint8_t table[12] = {255, 255, 255, 255, 0, 0, 0, 255, 0, 0, 0, 255};
    out.append(reinterpret_cast<const char*>(table), 12);
    if (loop) out += std::string("\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00", 19);
    for (const GifFrame& f : frames) {
        out += std::string("\x21\xF9\x04", 3);
        out += char((f.disposal << 2) | (f.transparent >= 0 ? 1 : 0));
        put16le(out, f.delayHundredths);
        out += char(f.transparent >= 0 ? f.transparent : 0);
        out += char(0);
        out += char(0x2C);
        put16le(out, f.left);
        put16le(out, f.top);
        put16le(out, f.width);
        put16le(out, f.height);
        out += char(0);
        out += char(2);  // LZW minimum code size
        std::string data;
        uint32_t acc = 0;
        int bits = 0;
        auto code = [&](uint32_t c) {
            acc |= c << bits;
            bits += 3;
            while (bits >= 8) {
                data += char(acc & 0xff);
                acc >>= 8;
                bits -= 8;
            }
        };
        for (uint8_t p : f.pixels) {
            code(4);
            code(p);
        }
        code(5);
        if (bits > 0) data += char(acc & 0xff);
        for (size_t i = 0; i < data.size(); i += 255) {
            const size_t n = std::min<size_t>(255, data.size() - i);
            out += char(n);
            out += data.substr(i, n);
        }
        out += char(0);
    }
    out += char(0x3B);
    return out;
}

inline GifFrame solidFrame(int w, int h, uint8_t index, int delay, int disposal = 1) {
    GifFrame f;
    f.width = w;
    f.height = h;
    f.pixels.assign(size_t(w) * size_t(h), index);
    f.delayHundredths = delay;
    f.disposal = disposal;
    return f;
}

inline bool waitFor(const std::function<bool()>& condition, double seconds = 10) {
    return core::MainQueue::shared().runUntil(condition, seconds);
}

// The picture server with its folder of pictures.
class PictureServer {
public:
    bool start() {
        return server.start(testsupport::sourceDir() + "/tests/Classes/content/fakes/picture_server.py",
                            {"--dir", folder.path()});
    }
    void put(const std::string& name, const std::string& bytes) { testsupport::writeFile(folder.file(name), bytes); }
    std::string url(const std::string& path, const std::string& host = "127.0.0.1") const {
        return server.baseUrl("http", host) + path;
    }
    // Request lines whose path is `path` so far.
    std::vector<std::string> requests(const std::string& path) const {
        std::vector<std::string> out;
        for (const auto& line : server.lines())
            if (line.rfind("REQ " + path + " ", 0) == 0) out.push_back(line);
        return out;
    }
    testsupport::TempDir folder;
    testsupport::FakeServer server;
};

}  // namespace loadertest
