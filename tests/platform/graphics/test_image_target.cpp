// Decoding to the size a picture is shown at: tables of crafted pictures of
// every format (huge declared sizes, truncated data, 1 × 1, pictures at the
// exact caps) and what each decodes to or why it is refused; the smaller
// picture is all that is held, keeps its size in points and its colours.
// Every fixture is made here.
#include <gtest/gtest.h>

#include "GfxTestUtil.h"
#include "graphics/Image.h"

using gfx::Color;
using gfx::DecodeOptions;
using gfx::Image;
using gfxtest::makeGif;
using gfxtest::solidFrame;

using namespace gfxtest::colours;

namespace {

int64_t pixelsBytes(int64_t w, int64_t h) { return w * h * 4; }

// "W x H" of the decoded pixels, or the error code.
std::string decodedTo(const core::Result<Image>& r) {
    if (!r.ok()) return "error " + std::to_string(r.error().code);
    return std::to_string(r->pixelWidth()) + " x " + std::to_string(r->pixelHeight());
}
const std::string kRefusedTooLarge = "error " + std::to_string(gfx::imageerr::TooLarge);
const std::string kRefusedCorrupt = "error " + std::to_string(gfx::imageerr::Corrupt);

DecodeOptions shownAt(int w, int h, int64_t memory = 0, int64_t pixels = 0) {
    DecodeOptions o;
    o.targetWidth = w;
    o.targetHeight = h;
    if (memory > 0) o.limits.maxTotalBytes = memory;
    if (pixels > 0) o.limits.maxPixels = pixels;
    return o;
}

// Four quadrants: red, green, blue and (where the format has it) clear.
uint32_t quadrantColour(int x, int y, int w, int h) {
    const bool right = x >= w / 2, bottom = y >= h / 2;
    if (!right && !bottom) return 0xffff0000u;
    if (right && !bottom) return 0xff00ff00u;
    if (!right && bottom) return 0xff0000ffu;
    return 0x00000000u;
}

}  // namespace

TEST(ImageTarget, DecodedSizesFollowTheTarget) {
    struct Case {
        int w, h, tw, th, ow, oh;
    } cases[] = {
        {100, 50, 0, 0, 100, 50},     // no target
        {100, 50, 10, 0, 10, 5},      // one side asked for
        {100, 50, 0, 10, 20, 10},
        {100, 50, 30, 30, 60, 30},    // covers both: the shorter side decides
        {100, 50, 200, 200, 100, 50}, // never enlarged
        {100, 50, 100, 50, 100, 50},  // exactly its size
        {3, 1000, 1, 1, 1, 334},      // sides rounded up, at least one pixel
        {64, 32, 32, 16, 32, 16},
        {5790, 5790, 100, 100, 100, 100},
    };
    for (const Case& c : cases) {
        const gfx::PixelSize out = gfx::decodedPixelSize(c.w, c.h, c.tw, c.th);
        EXPECT_EQ(out.width, c.ow) << c.w << "x" << c.h << " for " << c.tw << "x" << c.th;
        EXPECT_EQ(out.height, c.oh) << c.w << "x" << c.h << " for " << c.tw << "x" << c.th;
    }
}

TEST(ImageTarget, CraftedPicturesDecodeSmallerOrAreRefused) {
    // The avatar that cost 134 MB: 5790 × 5790 pixels in a few hundred bytes.
    const std::string hostileJpeg = gfxtest::flatArithmeticJpeg(5790, 5790);
    ASSERT_LT(hostileJpeg.size(), 1000u);
    const std::string photo = gfxtest::flatArithmeticJpeg(640, 480, 0x40);
    const std::string bigPng = gfxtest::pngOf(2000, 1500, [](int x, int y) { return quadrantColour(x, y, 2000, 1500); });
    const std::string interlaced =
        gfxtest::pngOf(600, 400, [](int x, int y) { return quadrantColour(x, y, 600, 400); }, true);
    const std::string smallPng = *Image::filled(40, 30, kGreen).encodePNG();
    const std::string plainJpeg = *Image::filled(400, 300, kBlue).encodeJPEG(0.9);
    const std::string bigGif = makeGif(2000, 2000, {solidFrame(0, 0, 2000, 2000, 1), solidFrame(0, 0, 10, 10, 2)});
    const std::string smallGif = makeGif(20, 20, {solidFrame(0, 0, 20, 20, 1), solidFrame(5, 5, 10, 10, 2)});
    const int64_t bigGifScreen = pixelsBytes(2000, 2000);
    struct Case {
        const char* name;
        std::string bytes;
        DecodeOptions options;
        std::string want;
    } cases[] = {
        // JPEG: libjpeg's own scaling, then row by row; the bitmap is the target's.
        {"jpeg 5790 x 5790 at avatar size", hostileJpeg, shownAt(100, 100), "100 x 100"},
        {"jpeg 5790 x 5790 in 64 KB", hostileJpeg, shownAt(100, 100, 64 * 1024), "100 x 100"},
        {"jpeg 5790 x 5790 whole in 64 KB", hostileJpeg, shownAt(0, 0, 64 * 1024), kRefusedTooLarge},
        {"jpeg declaring 60000 x 60000", gfxtest::withJpegSize(plainJpeg, 60000, 60000), shownAt(100, 100), kRefusedTooLarge},
        {"jpeg cut in half", plainJpeg.substr(0, plainJpeg.size() / 2), shownAt(50, 50), kRefusedCorrupt},
        {"jpeg 1 x 1", *Image::filled(1, 1, kRed).encodeJPEG(0.9), shownAt(100, 100), "1 x 1"},
        {"jpeg at the pixel cap", photo, shownAt(64, 64, 0, 640 * 480), "86 x 64"},
        {"jpeg one pixel past the cap", photo, shownAt(64, 64, 0, 640 * 480 - 1), kRefusedTooLarge},
        {"jpeg at an eighth exactly", photo, shownAt(80, 60), "80 x 60"},
        // PNG: row by row, unless interlaced (its passes fill every row again).
        {"png 2000 x 1500 in 64 KB", bigPng, shownAt(100, 100, 64 * 1024), "134 x 100"},
        {"png at its memory cap", bigPng, shownAt(100, 100, pixelsBytes(134, 100)), "134 x 100"},
        {"png under its memory cap", bigPng, shownAt(100, 100, pixelsBytes(134, 100) - 1), kRefusedTooLarge},
        {"png whole in 64 KB", bigPng, shownAt(0, 0, 64 * 1024), kRefusedTooLarge},
        {"png interlaced", interlaced, shownAt(60, 60), "90 x 60"},
        {"png interlaced in 64 KB", interlaced, shownAt(60, 60, 64 * 1024), kRefusedTooLarge},
        {"png declaring 100000 x 100000", gfxtest::withPngSize(smallPng, 100000, 100000), shownAt(50, 50), kRefusedTooLarge},
        {"png cut short", bigPng.substr(0, bigPng.size() / 2), shownAt(100, 100), kRefusedCorrupt},
        {"png declaring more rows than it has", gfxtest::withPngSize(smallPng, 40, 3000), shownAt(10, 10), kRefusedCorrupt},
        {"png 1 x 1", *Image::filled(1, 1, kRed).encodePNG(), shownAt(100, 100), "1 x 1"},
        // GIF: one screen of full size, frames kept small.
        {"gif 2000 x 2000 frames", bigGif, shownAt(50, 50, bigGifScreen + 2 * pixelsBytes(50, 50)), "50 x 50"},
        {"gif 2000 x 2000 whole frames", bigGif, shownAt(0, 0, bigGifScreen + 2 * pixelsBytes(50, 50)), kRefusedTooLarge},
        {"gif declaring 65535 x 65535", makeGif(65535, 65535, {solidFrame(0, 0, 1, 1, 1)}), shownAt(50, 50), kRefusedTooLarge},
        {"gif cut in its first frame", smallGif.substr(0, 40), shownAt(10, 10), kRefusedCorrupt},
        {"gif 1 x 1", makeGif(1, 1, {solidFrame(0, 0, 1, 1, 1)}), shownAt(10, 10), "1 x 1"},
        // WebP: the decoder scales a still; animation frames are reduced one by one.
        {"webp lossy 1000 x 800", gfxtest::webpPicture(1000, 800, 0xff336699u, false), shownAt(100, 100), "125 x 100"},
        {"webp lossless 1000 x 800", gfxtest::webpPicture(1000, 800, 0xff336699u), shownAt(100, 100), "125 x 100"},
        {"webp declaring 16384 x 16384",
         gfxtest::withWebpLosslessSize(gfxtest::webpPicture(4, 4, 0xff0000ffu), 16384, 16384), shownAt(50, 50),
         kRefusedTooLarge},
        {"webp cut short", gfxtest::webpPicture(300, 200, 0xff336699u, false).substr(0, 60), shownAt(30, 30), kRefusedCorrupt},
        {"webp animation 400 x 400", gfxtest::webpAnimation(400, 400, gfxtest::webpPicture(4, 4, 0xffff0000u), 3),
         shownAt(40, 40), "40 x 40"},
        {"webp 1 x 1", gfxtest::webpPicture(1, 1, 0xff00ff00u), shownAt(100, 100), "1 x 1"},
    };
    for (const Case& c : cases) EXPECT_EQ(decodedTo(Image::decode(c.bytes, c.options)), c.want) << c.name;
}

TEST(ImageTarget, ReducedPicturesKeepTheirPointSizeAndTheFilesSize) {
    // 300 × 200 at 2 pixels a point is 150 × 100 points, decoded to 45 × 30 pixels.
    const std::string png = gfxtest::pngOf(300, 200, [](int x, int y) { return quadrantColour(x, y, 300, 200); });
    const std::string gif = makeGif(300, 200, {solidFrame(0, 0, 300, 200, 1), solidFrame(0, 0, 150, 100, 2)});
    const std::string jpeg = gfxtest::flatArithmeticJpeg(300, 200);
    const std::string webp = gfxtest::webpPicture(300, 200, 0xff336699u);
    for (const std::string* bytes : {&png, &gif, &jpeg, &webp}) {
        DecodeOptions o = shownAt(30, 30);
        o.scale = 2;
        auto r = Image::decode(*bytes, o);
        ASSERT_TRUE(r.ok()) << r.error().describe();
        EXPECT_EQ(r->pixelWidth(), 45);
        EXPECT_EQ(r->pixelHeight(), 30);
        EXPECT_NEAR(r->size().width, 150, 1e-9);
        EXPECT_NEAR(r->size().height, 100, 1e-9);
        EXPECT_EQ(r->sourcePixelWidth(), 300);
        EXPECT_EQ(r->sourcePixelHeight(), 200);
        EXPECT_EQ(r->pixelBytes(), int64_t(r->frameCount()) * pixelsBytes(45, 30));
        // Every frame knows the file's size too; a picture made from it does not.
        EXPECT_EQ(r->frame(r->frameCount() - 1).sourcePixelWidth(), 300);
        EXPECT_EQ(r->scaledTo(10, 10).sourcePixelWidth(), 10);
    }
    // Decoded whole, the sizes are the pixels.
    auto whole = Image::decode(png);
    ASSERT_TRUE(whole.ok());
    EXPECT_EQ(whole->sourcePixelWidth(), 300);
    EXPECT_EQ(whole->pixelWidth(), 300);
}

TEST(ImageTarget, ColoursSurviveTheReduction) {
    // 300 × 300 in quadrants, to 25 × 25: the quadrants meet inside output
    // row and column 12. Colours keep, the clear quadrant stays clear and
    // what is half clear keeps its colour at half its alpha (no dark fringe).
    const int S = 300;
    auto pixel = [S](int x, int y) { return quadrantColour(x, y, S, S); };
    const std::string png = gfxtest::pngOf(S, S, pixel);
    const std::string pngInterlaced = gfxtest::pngOf(S, S, pixel, true);
    gfxtest::GifFrame all = solidFrame(0, 0, S, S, 0);
    for (int y = 0; y < S; ++y)
        for (int x = 0; x < S; ++x) {
            const uint32_t p = pixel(x, y);
            all.indices[size_t(y * S + x)] = p == 0xffff0000u ? 1 : p == 0xff00ff00u ? 2 : p == 0xff0000ffu ? 3 : 0;
        }
    all.transparent = 0;
    const std::string gif = makeGif(S, S, {all});
    for (const std::string* bytes : {&png, &pngInterlaced, &gif}) {
        auto r = Image::decode(*bytes, shownAt(25, 25));
        ASSERT_TRUE(r.ok()) << r.error().describe();
        ASSERT_EQ(r->pixelWidth(), 25);
        EXPECT_EQ(r->pixel(2, 2), kRed);
        EXPECT_EQ(r->pixel(22, 2), kGreen);
        EXPECT_EQ(r->pixel(2, 22), kBlue);
        EXPECT_EQ(r->pixel(22, 22).a, 0);
        EXPECT_TRUE(gfxtest::near(r->pixel(2, 12), Color(0.5, 0, 0.5, 1))) << r->pixelARGB(2, 12);
        EXPECT_TRUE(gfxtest::near(r->pixel(22, 12), Color(0, 1, 0, 0.5))) << r->pixelARGB(22, 12);
        EXPECT_TRUE(r->hasAlpha());
    }
    // A one-pixel checkerboard of black and white reduces to an even grey.
    const std::string checker =
        gfxtest::pngOf(256, 256, [](int x, int y) { return (x + y) % 2 ? 0xffffffffu : 0xff000000u; });
    auto grey = Image::decode(checker, shownAt(32, 32));
    ASSERT_TRUE(grey.ok());
    EXPECT_TRUE(gfxtest::near(grey->pixel(10, 20), Color(0.5, 0.5, 0.5, 1), 0.01)) << grey->pixelARGB(10, 20);
    EXPECT_FALSE(grey->hasAlpha());
    // A flat JPEG stays flat, its grey unchanged.
    auto flat = Image::decode(gfxtest::flatArithmeticJpeg(1000, 1000, 0x40), shownAt(50, 50));
    ASSERT_TRUE(flat.ok());
    EXPECT_TRUE(gfxtest::near(flat->pixel(25, 25), Color(0x40 / 255.0, 0x40 / 255.0, 0x40 / 255.0, 1), 0.01))
        << flat->pixelARGB(25, 25);
}

TEST(ImageTarget, GifFramesReducedWhereTheyChangedMatchWholeFramesReduced) {
    // Odd sizes, frames that clear, restore, draw partly transparent and
    // reach outside the screen: each reduced frame (only its changes reduced
    // again) matches the whole frame reduced on its own.
    gfxtest::GifFrame first = solidFrame(0, 0, 97, 61, 1);
    gfxtest::GifFrame cleared = solidFrame(10, 7, 30, 20, 2);
    cleared.disposal = 2;
    gfxtest::GifFrame restored = solidFrame(50, 30, 60, 40, 3);
    restored.disposal = 3;
    gfxtest::GifFrame holes = solidFrame(3, 40, 41, 13, 2);
    for (size_t i = 0; i < holes.indices.size(); i += 3) holes.indices[i] = 0;
    holes.transparent = 0;
    const std::string gif = makeGif(97, 61, {first, cleared, restored, holes, solidFrame(90, 55, 20, 20, 3)});
    auto reduced = Image::decode(gif, shownAt(23, 23));
    auto whole = Image::decode(gif);
    ASSERT_TRUE(reduced.ok() && whole.ok());
    ASSERT_EQ(reduced->frameCount(), 5u);
    for (size_t f = 0; f < reduced->frameCount(); ++f) {
        auto alone = Image::decode(*whole->frame(f).encodePNG(), shownAt(23, 23));
        ASSERT_TRUE(alone.ok());
        const Image mine = reduced->frame(f);
        ASSERT_EQ(mine.pixelWidth(), alone->pixelWidth());
        ASSERT_EQ(mine.pixelHeight(), alone->pixelHeight());
        for (int y = 0; y < mine.pixelHeight(); ++y)
            for (int x = 0; x < mine.pixelWidth(); ++x)
                ASSERT_TRUE(gfxtest::near(mine.pixel(x, y), alone->pixel(x, y), 0.01))
                    << "frame " << f << " at " << x << "," << y << ": " << std::hex << mine.pixelARGB(x, y) << " "
                    << alone->pixelARGB(x, y);
    }
}

TEST(ImageTarget, TurnedJpegsAreReducedTheRightWayRound) {
    // Stored 64 wide and 32 high, shown turned a quarter: 32 × 64 upright.
    auto jpeg = Image::filled(64, 32, kBlue).encodeJPEG(0.9);
    ASSERT_TRUE(jpeg.ok());
    const std::string turned = gfxtest::withExifOrientation(*jpeg, 6);
    auto r = Image::decode(turned, shownAt(16, 32));
    ASSERT_TRUE(r.ok()) << r.error().describe();
    EXPECT_EQ(r->pixelWidth(), 16);
    EXPECT_EQ(r->pixelHeight(), 32);
    EXPECT_EQ(r->orientation(), gfx::Orientation::Up);
    EXPECT_EQ(r->sourcePixelWidth(), 32);
    EXPECT_EQ(r->sourcePixelHeight(), 64);
    EXPECT_NEAR(r->size().height, 64, 1e-9);
    // Kept as stored, the target meets the stored picture as it is.
    DecodeOptions stored = shownAt(16, 32);
    stored.applyOrientation = false;
    auto s = Image::decode(turned, stored);
    ASSERT_TRUE(s.ok());
    EXPECT_EQ(s->pixelWidth(), 64);
    EXPECT_EQ(s->pixelHeight(), 32);
}
