// The pictures the fake forum draws for its addresses, byte for byte as it
// draws them (tests/fakes/fake_forum.py), so that the in-process forum serves
// the same files: a member's avatar (a symmetric 5 × 5 pattern in a colour of
// the name), an animated avatar (two frames of a square in that colour), and
// a post picture or its thumbnail (a sky, a sun and two rows of hills). Each
// is a PNG (RGB, rows unfiltered, the pixels compressed at zlib level 9) or
// a GIF89a whose 3-bit codes never grow the decoder's table.
#pragma once

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "crypto/Crypto.h"

namespace recordedtest::drawn {

namespace detail {

using RGB = std::array<uint8_t, 3>;

// The drawing's arithmetic is the fake's, step for step, so that every pixel
// rounds the same way: Python's float floor division and modulo, its
// colorsys.hsv_to_rgb, and round() (half to even, the default rounding mode).
inline double floorDivision(double a, double b) {
    double mod = std::fmod(a, b);
    double div = (a - mod) / b;
    if (mod != 0 && ((b < 0) != (mod < 0))) div -= 1.0;
    if (div == 0) return std::copysign(0.0, a / b);
    double floored = std::floor(div);
    if (div - floored > 0.5) floored += 1.0;
    return floored;
}

inline double modulo(double a, double b) {
    double mod = std::fmod(a, b);
    if (mod != 0 && ((b < 0) != (mod < 0))) mod += b;
    return mod;
}

// colorsys's own steps (the hue in turns, times 6.0): gfx::hsvToRgb takes
// degrees, which would round some pixels the other way.
inline RGB rgb(double hue, double saturation, double value) {
    const double h = modulo(hue, 1.0);
    const int i = int(h * 6.0);
    const double f = (h * 6.0) - i;
    const double v = value, p = value * (1.0 - saturation), q = value * (1.0 - saturation * f),
                 t = value * (1.0 - saturation * (1.0 - f));
    const double sectors[6][3] = {{v, t, p}, {q, v, p}, {p, v, t}, {p, q, v}, {t, p, v}, {v, p, q}};
    // (No saturation makes p, q and t the value: the grey colorsys answers.)
    const double* c = sectors[i % 6];
    auto byte = [](double channel) { return uint8_t(std::nearbyint(channel * 255)); };
    return {byte(c[0]), byte(c[1]), byte(c[2])};
}

inline std::string digestOf(const std::string& name) { return crypto::md5(name); }
inline int digestByte(const std::string& digest, size_t i) { return int(uint8_t(digest[i])); }

inline void put32(std::string& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out += char((v >> shift) & 0xff);
}
inline void put16le(std::string& out, int v) {
    out += char(v & 0xff);
    out += char((v >> 8) & 0xff);
}

inline std::string chunk(const std::string& tag, const std::string& data) {
    std::string out;
    put32(out, uint32_t(data.size()));
    const std::string tagged = tag + data;
    out += tagged;
    put32(out, uint32_t(crc32(0, reinterpret_cast<const Bytef*>(tagged.data()), uInt(tagged.size()))));
    return out;
}

inline std::string png(int width, int height, const std::function<RGB(int, int)>& pixel) {
    std::string rows;
    for (int y = 0; y < height; ++y) {
        rows += '\0';
        for (int x = 0; x < width; ++x) {
            const RGB c = pixel(x, y);
            rows.append(reinterpret_cast<const char*>(c.data()), 3);
        }
    }
    uLongf size = compressBound(uLong(rows.size()));
    std::string packed(size, '\0');
    compress2(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(rows.data()),
              uLong(rows.size()), 9);
    packed.resize(size);
    std::string header;
    put32(header, uint32_t(width));
    put32(header, uint32_t(height));
    header += std::string("\x08\x02\x00\x00\x00", 5);
    return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", packed) + chunk("IEND", "");
}

// Animated GIF bytes: four colours, frames of colour indices shown `delay`
// hundredths of a second each, looping; a clear code before every two pixels.
inline std::string gif(int width, int height, const std::array<RGB, 4>& palette,
                const std::vector<std::function<int(int, int)>>& frames, int delay = 20) {
    std::string out = "GIF89a";
    put16le(out, width);
    put16le(out, height);
    out += char(0xF1);
    out += char(0);
    out += char(0);
    for (const RGB& c : palette) out.append(reinterpret_cast<const char*>(c.data()), 3);
    out += std::string("\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00", 19);
    for (const auto& frame : frames) {
        out += std::string("\x21\xF9\x04\x04", 4);
        put16le(out, delay);
        out += std::string("\x00\x00", 2);
        out += char(0x2C);
        for (int v : {0, 0, width, height}) put16le(out, v);
        out += char(0);
        std::vector<int> codes;
        int i = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x, ++i) {
                if (i % 2 == 0) codes.push_back(4);  // clear
                codes.push_back(frame(x, y));
            }
        codes.push_back(5);  // end of information
        uint32_t bits = 0;
        int count = 0;
        std::string data;
        for (int code : codes) {
            bits |= uint32_t(code) << count;
            count += 3;
            while (count >= 8) {
                data += char(bits & 0xff);
                bits >>= 8;
                count -= 8;
            }
        }
        if (count) data += char(bits & 0xff);
        out += char(2);
        for (size_t at = 0; at < data.size(); at += 255) {
            const std::string block = data.substr(at, 255);
            out += char(block.size());
            out += block;
        }
        out += char(0);
    }
    return out + char(0x3B);
}

}  // namespace detail

using namespace detail;

// A member's avatar, a post picture (at 120 × 75: its thumbnail) and a
// member's animated avatar.
inline std::string avatarPNG(const std::string& name, int size = 64) {
    const std::string digest = digestOf(name);
    const double hue = digestByte(digest, 0) / 255.0;
    const RGB ink = rgb(hue, 0.6, 0.72);
    const RGB paper = rgb(hue, 0.1, 0.97);
    bool cells[5][5];
    for (int row = 0; row < 5; ++row)
        for (int col = 0; col < 5; ++col) cells[row][col] = (digestByte(digest, size_t(1 + row * 3 + std::min(col, 4 - col))) & 1) == 1;
    const int margin = size / 10;
    const double step = (size - 2 * margin) / 5.0;
    return png(size, size, [&](int x, int y) {
        const int col = int(floorDivision(x - margin, step));
        const int row = int(floorDivision(y - margin, step));
        if (0 <= col && col < 5 && 0 <= row && row < 5 && x >= margin && y >= margin && cells[row][col]) return ink;
        return paper;
    });
}

inline std::string scenePNG(const std::string& name, int width = 320, int height = 200) {
    const std::string digest = digestOf(name);
    const double hue = digestByte(digest, 0) / 255.0;
    const double sunX = width * (0.2 + 0.6 * digestByte(digest, 1) / 255.0);
    const double sunY = height * 0.3;
    const double sunR = height * 0.12;
    std::array<double, 4> far{}, near{};
    for (size_t i = 0; i < 4; ++i) {
        far[i] = height * (0.55 + 0.08 * ((digestByte(digest, 2 + i) / 255.0) - 0.5));
        near[i] = height * (0.75 + 0.08 * ((digestByte(digest, 6 + i) / 255.0) - 0.5));
    }
    auto ridge = [width](const std::array<double, 4>& points, int x) {
        const double pos = x / double(width) * double(points.size() - 1);
        const int i = std::min(int(pos), int(points.size()) - 2);
        double t = pos - i;
        t = t * t * (3 - 2 * t);
        return points[size_t(i)] * (1 - t) + points[size_t(i) + 1] * t;
    };
    return png(width, height, [&](int x, int y) {
        if (y >= ridge(near, x)) return rgb(hue + 0.3, 0.55, 0.45);
        if (y >= ridge(far, x)) return rgb(hue + 0.35, 0.35, 0.65);
        if ((x - sunX) * (x - sunX) + (y - sunY) * (y - sunY) <= sunR * sunR) return rgb(0.13, 0.55, 1.0);
        return rgb(hue + 0.55, 0.25 + 0.35 * y / height, 1.0);
    });
}

inline std::string avatarGIF(const std::string& name, int size = 48) {
    const double hue = digestByte(digestOf(name), 0) / 255.0;
    const std::array<RGB, 4> palette = {rgb(hue, 0.1, 0.97), rgb(hue, 0.6, 0.72), RGB{0, 0, 0}, RGB{255, 255, 255}};
    const int half = size / 2;
    return gif(size, size, palette,
               {[half](int x, int y) { return x < half && y < half ? 1 : 0; },
                [half](int x, int y) { return x >= half && y >= half ? 1 : 0; }});
}

// The picture of a kind of the forum's picture folders ("avatars",
// "images", "thumbs") for a name, drawn once and kept; nothing for another kind.
inline std::optional<std::string> picture(const std::string& kind, const std::string& name) {
    static std::mutex mutex;
    static std::map<std::pair<std::string, std::string>, std::string> kept;
    std::function<std::string()> draw;
    if (kind == "avatars") draw = [&] { return avatarPNG(name); };
    else if (kind == "images") draw = [&] { return scenePNG(name); };
    else if (kind == "thumbs") draw = [&] { return scenePNG(name, 120, 75); };
    else return std::nullopt;
    std::lock_guard<std::mutex> lock(mutex);
    const auto key = std::make_pair(kind, name);
    auto it = kept.find(key);
    if (it == kept.end()) {
        if (kept.size() > 512) kept.clear();
        it = kept.emplace(key, draw()).first;
    }
    return it->second;
}

}  // namespace recordedtest::drawn
