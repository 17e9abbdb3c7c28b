// zubrik-image: a picture seen through the program's decoder.
//
//   zubrik-image info [--shown WxH] FILE
//                            decode FILE with the decoder, caps and memory budget
//                            the program uses for pictures from outside and print
//                            its format, the size its header declares, the caps,
//                            the size it was decoded to (with --shown: for that
//                            many pixels shown, as the loaders decode), frame
//                            count, frame delays and the time the decode took, or
//                            the error it ended in
//
// What comes from outside (the file name, error messages) is printed without
// terminal control characters. Exit status: 0 when the picture decoded, 1 when it
// could not be read or decoded, 2 for a usage error.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "core/Files.h"
#include "core/Text.h"
#include "graphics/Image.h"

namespace {

using Args = std::vector<std::string>;

// The text without control and format characters (escape sequences, carriage
// returns, bidirectional overrides); malformed UTF-8 reads as U+FFFD.
std::string printable(std::string_view s) {
    std::string out;
    for (size_t i = 0; i < s.size();) {
        const char32_t c = core::text::decodeAt(s, i);
        if (!core::text::isControl(c)) core::text::appendUtf8(out, c);
    }
    return out;
}

const char* formatName(gfx::ImageFormat f) {
    switch (f) {
        case gfx::ImageFormat::PNG: return "PNG";
        case gfx::ImageFormat::JPEG: return "JPEG";
        case gfx::ImageFormat::GIF: return "GIF";
        case gfx::ImageFormat::WebP: return "WebP";
        case gfx::ImageFormat::Unknown: break;
    }
    return "unknown";
}

std::string seconds(double s) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", s);
    return buf;
}

const char kUsage[] =
    "usage: zubrik-image info [--shown WxH] FILE\n\n"
    "  info FILE   decode FILE as the program decodes pictures from outside; print its\n"
    "              format, declared size, the caps, the decoded size, frames, delays and\n"
    "              the decode time, or the error (exit status 1)\n"
    "  --shown WxH decode it for W x H pixels shown, as the picture loaders do\n";

int usageError(const std::string& message) {
    std::cerr << "zubrik-image: " << message << "\n" << kUsage;
    return 2;
}

// "WxH" of two positive whole numbers.
bool parseShown(std::string_view text, gfx::PixelSize& out) {
    const size_t x = text.find('x');
    if (x == std::string_view::npos) return false;
    auto number = [](std::string_view digits, int& n) {
        if (digits.empty() || digits.size() > 6) return false;
        n = 0;
        for (char c : digits) {
            if (c < '0' || c > '9') return false;
            n = n * 10 + (c - '0');
        }
        return n > 0;
    };
    return number(text.substr(0, x), out.width) && number(text.substr(x + 1), out.height);
}

int runInfo(Args args) {
    gfx::PixelSize shown;
    if (!args.empty() && args[0] == "--shown") {
        if (args.size() < 2 || !parseShown(args[1], shown))
            return usageError("--shown takes WxH, two whole numbers of pixels");
        args.erase(args.begin(), args.begin() + 2);
    }
    if (args.size() != 1) return usageError("info takes one FILE");
    std::cout << "file: " << printable(args[0]) << "\n";
    auto bytes = core::readFile(args[0], size_t(gfx::kMaxImageFileBytes));
    if (!bytes.ok()) {
        std::cout << "error: " << printable(bytes.error().message) << "\n";
        return 1;
    }
    std::cout << "format: " << formatName(gfx::sniffImageFormat(*bytes)) << "\n";
    gfx::DecodeOptions options;
    options.limits = gfx::downloadedPictureLimits();
    options.targetWidth = shown.width;
    options.targetHeight = shown.height;
    if (auto declared = gfx::Image::peekSize(*bytes); declared.ok())
        std::cout << "declared: " << declared->width << " x " << declared->height << " pixels\n";
    std::cout << "caps: " << options.limits.maxPixels << " pixels, " << options.limits.maxFrames << " frames, "
              << options.limits.maxTotalBytes / (1024 * 1024) << " MB a decode\n";
    const auto start = std::chrono::steady_clock::now();
    auto image = gfx::Image::decode(*bytes, options);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (image.ok()) {
        std::cout << "size: " << image->pixelWidth() << " x " << image->pixelHeight() << " pixels";
        if (shown.width > 0) std::cout << " (decoded for " << shown.width << " x " << shown.height << " shown)";
        std::cout << "\n";
        std::cout << "frames: " << image->frameCount() << "\n";
        if (image->isAnimated()) {
            std::cout << "delays:";
            for (size_t i = 0; i < image->frameCount(); ++i) std::cout << " " << seconds(image->frameDelay(i));
            std::cout << " s\n";
        }
    } else {
        std::cout << "error: " << printable(image.error().message) << " (" << printable(image.error().domain) << " "
                  << image.error().code << ")\n";
    }
    char took[32];
    std::snprintf(took, sizeof took, "%.2f", ms);
    std::cout << "decode: " << took << " ms\n";
    return image.ok() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const Args args(argv + std::min(argc, 2), argv + argc);
    const std::string_view command = argc >= 2 ? argv[1] : "";
    if (command == "info") return runInfo(args);
    if (command == "help" || command == "--help") {
        std::cout << kUsage;
        return 0;
    }
    return usageError(command.empty() ? "no command" : "unknown command '" + printable(command) + "'");
}
