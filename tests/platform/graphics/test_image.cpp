/*
 * Exercises gfx::Image: telling formats apart, decoding and encoding, size and memory limits,
 * animation, EXIF orientation, scaling and cropping. Pictures are made in memory; quadrants()
 * paints four colours, an encoder or GIF builder turns pictures into bytes, and quadrantCodes()
 * reads a result back as letters. The four colours differ, so any turn or mirroring changes "RGBW"
 * and one string comparison shows whether a picture is the right way round. Failed decodes are
 * expected to return an error value, often with a particular code.
 */
#include <gtest/gtest.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include <random>

#include "GfxTestUtil.h"
#include "graphics/Context.h"
#include "graphics/ImageInternal.h"
#include "support/TestSupport.h"
#include "graphics/Image.h"

using gfx::Color;
using gfx::Image;
using gfx::Rect;
using gfxtest::GifFrame;
using gfxtest::makeGif;
using gfxtest::near;
using gfxtest::solidFrame;

namespace {

using gfxtest::kBlue;
using gfxtest::kClear;
using gfxtest::kRed;
const Color kGreen(0, 1, 0, 1);

// A picture with four coloured quadrants: red, green / blue, white.
Image quadrants(int w, int h) {
    gfx::Context c = gfx::Context::bitmap(w, h);
    c.setFillColor(kRed);
    c.fillRect(Rect(0, 0, w / 2.0, h / 2.0));
    c.setFillColor(kGreen);
    c.fillRect(Rect(w / 2.0, 0, w / 2.0, h / 2.0));
    c.setFillColor(kBlue);
    c.fillRect(Rect(0, h / 2.0, w / 2.0, h / 2.0));
    c.setFillColor(Color::white());
    c.fillRect(Rect(w / 2.0, h / 2.0, w / 2.0, h / 2.0));
    return c.makeImage();
}

// The colour at the centre of each quadrant, as the letters R G B W (? for other).
std::string quadrantCodes(const Image& img) {
    // Letters come in the order top-left, top-right, bottom-left, bottom-right. For 64 × 32 the
    // samples are (16,8), (48,8), (16,24) and (48,24), far from the borders where scaling or JPEG
    // mixes colours; the 0.15 tolerance absorbs the remaining loss.
    std::string out;
    int w = img.pixelWidth(), h = img.pixelHeight();
    for (auto [x, y] : {std::pair{w / 4, h / 4}, {3 * w / 4, h / 4}, {w / 4, 3 * h / 4}, {3 * w / 4, 3 * h / 4}}) {
        Color c = img.pixel(x, y);
        if (near(c, kRed, 0.15))
            out += 'R';
        else if (near(c, kGreen, 0.15))
            out += 'G';
        else if (near(c, kBlue, 0.15))
            out += 'B';
        else if (near(c, Color::white(), 0.15))
            out += 'W';
        else
            out += '?';
    }
    return out;
}

// Rotations written out independently of the decoder: quarter turn clockwise.
Image rotateCW(const Image& src) {
    // Width and height change places because a quarter turn lays the picture on its side.
    gfx::Context c = gfx::Context::bitmap(src.pixelHeight(), src.pixelWidth());
    // With source height H, the turn alone sends (x, y) to (-y, x), left of the canvas. The shift
    // by H makes it (H - y, x), so the top-left corner lands at the top right. The shift has to be
    // set before the rotation, or it would be rotated too.
    c.translate(src.pixelHeight(), 0);
    c.rotate(M_PI / 2);
    c.drawImage(src, Rect(0, 0, src.pixelWidth(), src.pixelHeight()));
    return c.makeImage();
}

}  // namespace

TEST(Image, SniffsFormatFromBytes) {
    EXPECT_EQ(gfx::sniffImageFormat("\x89PNG\r\n\x1a\nrest"), gfx::ImageFormat::PNG);
    EXPECT_EQ(gfx::sniffImageFormat("\xff\xd8\xff\xe0"), gfx::ImageFormat::JPEG);
    EXPECT_EQ(gfx::sniffImageFormat("GIF89a..."), gfx::ImageFormat::GIF);
    EXPECT_EQ(gfx::sniffImageFormat("GIF87a..."), gfx::ImageFormat::GIF);
    // The length is passed explicitly because the zero bytes in the RIFF size field would
    // otherwise end the string early.
    EXPECT_EQ(gfx::sniffImageFormat(std::string_view("RIFF\x10\0\0\0WEBPVP8 ", 16)), gfx::ImageFormat::WebP);
    // WAVE files share the RIFF container, so the first four bytes alone must not count as WebP.
    EXPECT_EQ(gfx::sniffImageFormat(std::string_view("RIFF\x10\0\0\0WAVE", 12)), gfx::ImageFormat::Unknown);
    EXPECT_EQ(gfx::sniffImageFormat("<html>"), gfx::ImageFormat::Unknown);
    auto r = Image::decode("<html><body>Not found</body></html>");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().domain, gfx::imageerr::kDomain);
    EXPECT_EQ(r.error().code, gfx::imageerr::UnknownFormat);
    // Empty input has its own code, apart from bytes of an unknown format.
    EXPECT_EQ(Image::decode("").error().code, gfx::imageerr::Empty);
}

TEST(Image, PngRoundTripKeepsPixelsAndAlpha) {
    gfx::Context c = gfx::Context::bitmap(8, 6);
    c.setFillColor(Color(1, 0, 0, 1));
    c.fillRect(Rect(0, 0, 4, 6));
    // An alpha of 0.6 makes the exact comparison below cover partly transparent pixels, where
    // converting colours back and forth could lose a step.
    c.setFillColor(Color(0, 0, 1, 0.6));
    c.fillRect(Rect(4, 0, 4, 3));
    Image img = c.makeImage();
    auto png = img.encodePNG();
    ASSERT_TRUE(png.ok());
    EXPECT_EQ(gfx::sniffImageFormat(*png), gfx::ImageFormat::PNG);
    auto back = Image::decode(*png);
    ASSERT_TRUE(back.ok()) << back.error().describe();
    ASSERT_EQ(back->pixelWidth(), 8);
    ASSERT_EQ(back->pixelHeight(), 6);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x) EXPECT_EQ(back->pixelARGB(x, y), img.pixelARGB(x, y)) << x << "," << y;
    EXPECT_TRUE(back->hasAlpha());
    auto size = Image::peekSize(*png);
    ASSERT_TRUE(size.ok());
    EXPECT_EQ(*size, gfx::Size(8, 6));
}

TEST(Image, JpegRoundTripAndQuality) {
    Image img = quadrants(64, 32);
    auto hi = img.encodeJPEG(1.0), lo = img.encodeJPEG(0.1);
    ASSERT_TRUE(hi.ok());
    ASSERT_TRUE(lo.ok());
    EXPECT_LT(lo->size(), hi->size());
    auto back = Image::decode(*hi);
    ASSERT_TRUE(back.ok()) << back.error().describe();
    EXPECT_EQ(back->pixelWidth(), 64);
    EXPECT_FALSE(back->hasAlpha());
    // JPEG changes pixel values slightly, so the colours are compared with a tolerance and not
    // exactly as for PNG.
    EXPECT_EQ(quadrantCodes(*back), "RGBW");
    // Transparent pixels are laid on white.
    auto clear = Image::filled(16, 16, kClear).encodeJPEG(0.7);
    ASSERT_TRUE(clear.ok());
    EXPECT_TRUE(near(Image::decode(*clear)->pixel(8, 8), Color::white(), 0.02));
    // An image without pixels cannot be encoded and gives an error.
    EXPECT_FALSE(Image().encodeJPEG(0.5).ok());
}

TEST(Image, PngBytesInAJpgFileDecodeByContent) {
    testsupport::TempDir dir;
    auto png = quadrants(16, 16).encodePNG();
    std::string path = dir.file("photo.jpg");
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(png->data(), 1, png->size(), f);
    std::fclose(f);
    auto img = Image::load(path);
    ASSERT_TRUE(img.ok()) << img.error().describe();
    EXPECT_EQ(quadrantCodes(*img), "RGBW");
    EXPECT_EQ(Image::load(dir.file("missing.png")).error().code, gfx::imageerr::NotFound);
}

TEST(Image, TruncatedDataIsAnError) {
    auto jpeg = quadrants(64, 64).encodeJPEG(0.9);
    ASSERT_TRUE(jpeg.ok());
    // Two thirds of the file keeps the header but loses pixel data; the result must be an error
    // and not a partly filled picture.
    auto cutJpeg = Image::decode(jpeg->substr(0, jpeg->size() * 2 / 3));
    ASSERT_FALSE(cutJpeg.ok());
    EXPECT_EQ(cutJpeg.error().code, gfx::imageerr::Corrupt);
    auto headerOnly = Image::decode(jpeg->substr(0, 20));
    EXPECT_FALSE(headerOnly.ok());

    auto png = quadrants(64, 64).encodePNG();
    // The closing IEND chunk of a PNG takes 12 bytes, so removing 30 also damages the chunk before
    // it.
    auto cutPng = Image::decode(png->substr(0, png->size() - 30));
    ASSERT_FALSE(cutPng.ok());
    EXPECT_EQ(cutPng.error().code, gfx::imageerr::Corrupt);
}

TEST(Image, PixelCapIsCheckedBeforeDecoding) {
    auto png = quadrants(100, 100).encodePNG();
    gfx::DecodeOptions o;
    // The pictures have 100 × 100 = 10000 pixels, twice this limit.
    o.limits.maxPixels = 5000;
    auto r = Image::decode(*png, o);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().code, gfx::imageerr::TooLarge);
    auto jpeg = quadrants(100, 100).encodeJPEG(0.8);
    EXPECT_EQ(Image::decode(*jpeg, o).error().code, gfx::imageerr::TooLarge);
}

TEST(Image, HugeGifScreenIsRefusedWithoutAllocating) {
    // The screen has 3.6 billion pixels, more than a signed 32-bit integer holds and about 14 GB
    // at four bytes each, though its only frame is 2 × 2. The declared screen size decides, not
    // the frame's. Reading the size alone still succeeds.
    std::string gif = makeGif(60000, 60000, {solidFrame(0, 0, 2, 2, 1)});
    auto size = Image::peekSize(gif);
    ASSERT_TRUE(size.ok());
    EXPECT_EQ(size->width, 60000);
    auto r = Image::decode(gif);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().code, gfx::imageerr::TooLarge);
}

TEST(Image, GifFrameOutsideItsScreenIsAnError) {
    // The second frame covers 8 to 12 on a screen of 10. It is not clipped, and the valid first
    // frame does not rescue the file.
    std::string gif = makeGif(10, 10, {solidFrame(0, 0, 10, 10, 1), solidFrame(8, 8, 4, 4, 2)});
    auto r = Image::decode(gif);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().code, gfx::imageerr::FrameOutsideScreen);
}

TEST(Image, GifFramesAreCompositedByDisposal) {
    // 1: all red (keep). 2: green 2×2 at the top-left, restore to previous.
    // 3: blue 1×1 at (3,3), restore to background. 4: nothing new (transparent pixel).
    GifFrame f1 = solidFrame(0, 0, 4, 4, 1);
    f1.delay = 20;
    GifFrame f2 = solidFrame(0, 0, 2, 2, 2);
    // Disposal takes effect after its frame has been shown, so the result of each mode is visible
    // only in the frame that follows.
    f2.disposal = 3;
    f2.delay = 1;  // clamped like browsers do
    GifFrame f3 = solidFrame(3, 3, 1, 1, 3);
    f3.disposal = 2;
    f3.delay = 5;
    GifFrame f4 = solidFrame(0, 0, 1, 1, 0);
    f4.transparent = 0;
    f4.delay = 0;
    auto r = Image::decode(makeGif(4, 4, {f1, f2, f3, f4}, 3));
    ASSERT_TRUE(r.ok()) << r.error().describe();
    const Image& a = *r;
    ASSERT_EQ(a.frameCount(), 4u);
    EXPECT_TRUE(a.isAnimated());
    EXPECT_EQ(a.loopCount(), 3);
    // Delays of 20 and 5 become 0.2 s and 0.05 s, while 1 and 0 are both raised to 0.1 s. The sum
    // is 0.2 + 0.1 + 0.05 + 0.1 = 0.45.
    EXPECT_DOUBLE_EQ(a.frameDelay(0), 0.2);
    EXPECT_DOUBLE_EQ(a.frameDelay(1), 0.1);
    EXPECT_DOUBLE_EQ(a.frameDelay(2), 0.05);
    EXPECT_DOUBLE_EQ(a.frameDelay(3), 0.1);
    EXPECT_NEAR(a.duration(), 0.45, 1e-9);

    Image fr2 = a.frame(1), fr3 = a.frame(2), fr4 = a.frame(3);
    EXPECT_EQ(a.frame(0).pixel(1, 1), kRed);
    EXPECT_EQ(fr2.pixel(1, 1), kGreen);
    EXPECT_EQ(fr2.pixel(3, 3), kRed);
    EXPECT_EQ(fr3.pixel(1, 1), kRed);  // frame 2 restored what was there before it
    EXPECT_EQ(fr3.pixel(3, 3), kBlue);
    EXPECT_EQ(fr4.pixel(3, 3), kClear);  // frame 3's area went back to the background
    EXPECT_EQ(fr4.pixel(0, 0), kRed);    // the transparent index left the pixel alone
    // A frame taken out of an animation is a still image of its own.
    EXPECT_EQ(fr4.frameCount(), 1u);
    EXPECT_EQ(a.pixel(1, 1), kRed);  // the image itself is the first frame
}

TEST(Image, GifLoopCountAndStills) {
    auto forever = Image::decode(makeGif(2, 2, {solidFrame(0, 0, 2, 2, 1), solidFrame(0, 0, 2, 2, 2)}, 0));
    ASSERT_TRUE(forever.ok());
    EXPECT_EQ(forever->loopCount(), 0);
    auto once = Image::decode(makeGif(2, 2, {solidFrame(0, 0, 2, 2, 1), solidFrame(0, 0, 2, 2, 2)}));
    // With no loop argument given to makeGif the count is -1, kept apart from the explicit 0
    // above.
    EXPECT_EQ(once->loopCount(), -1);
    GifFrame plain = solidFrame(0, 0, 2, 2, 3);
    plain.control = false;
    auto still = Image::decode(makeGif(2, 2, {plain}));
    ASSERT_TRUE(still.ok());
    EXPECT_EQ(still->frameCount(), 1u);
    EXPECT_FALSE(still->isAnimated());
    // A still reports no delay at all, whereas a zero delay inside an animation becomes 0.1 s.
    EXPECT_EQ(still->frameDelay(0), 0);
    EXPECT_EQ(still->pixel(0, 0), kBlue);
    gfx::DecodeOptions first;
    first.firstFrameOnly = true;
    EXPECT_EQ(Image::decode(makeGif(2, 2, {solidFrame(0, 0, 2, 2, 1), solidFrame(0, 0, 2, 2, 2)}), first)->frameCount(),
              1u);
}

TEST(Image, InterlacedGifRowsLandInPlace) {
    GifFrame f;
    // Interlaced GIF rows are stored in four passes: 0 and 8, then 4, then 2 and 6, then the odd
    // rows. Ten rows reach every pass. Left in stored order, row 1 would show row 8's blue instead
    // of green.
    f.width = 3, f.height = 10, f.interlace = true;
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 3; ++x) f.indices.push_back(uint8_t(1 + y % 3));
    auto r = Image::decode(makeGif(3, 10, {f}));
    ASSERT_TRUE(r.ok());
    const Color want[3] = {kRed, kGreen, kBlue};
    for (int y = 0; y < 10; ++y) EXPECT_EQ(r->pixel(1, y), want[y % 3]) << y;
}

TEST(Image, GifCutShortKeepsCompleteFrames) {
    std::string full = makeGif(8, 8, {solidFrame(0, 0, 8, 8, 1), solidFrame(0, 0, 8, 8, 2)});
    std::string one = makeGif(8, 8, {solidFrame(0, 0, 8, 8, 1)});
    // Cut inside the second frame's data: the first frame survives.
    auto r = Image::decode(full.substr(0, full.size() - 4));
    ASSERT_TRUE(r.ok()) << r.error().describe();
    // The broken second frame is dropped without an error, so a caller sees only a smaller frame
    // count.
    EXPECT_EQ(r->frameCount(), 1u);
    EXPECT_EQ(r->pixel(2, 2), kRed);
    // Cut inside the only frame: nothing complete, an error.
    auto bad = Image::decode(one.substr(0, one.size() - 6));
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.error().code, gfx::imageerr::Corrupt);
}

TEST(Image, GifFrameMemoryIsCapped) {
    std::vector<GifFrame> frames;
    for (int i = 0; i < 20; ++i) frames.push_back(solidFrame(0, 0, 50, 50, uint8_t(1 + i % 3)));
    gfx::DecodeOptions o;
    // Each frame takes 50 × 50 × 4 = 10000 bytes, so twenty need 200000 and this limit stops at
    // 100000. No single frame is too big; the sum is what fails.
    o.limits.maxTotalBytes = 50 * 50 * 4 * 10;  // room for ten frames
    auto r = Image::decode(makeGif(50, 50, frames), o);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().code, gfx::imageerr::TooLarge);
    // Exactly the needed amount is accepted, so the limit is inclusive.
    o.limits.maxTotalBytes = 50 * 50 * 4 * 20;
    EXPECT_TRUE(Image::decode(makeGif(50, 50, frames), o).ok());
}

TEST(Image, ExifOrientationsComeOutUpright) {
    // The upright picture U is 32 × 16 with quadrants R G / B W. Each file
    // stores U turned the other way, with the tag saying how to turn it back.
    Image upright = quadrants(32, 16);
    struct Case {
        // Tag 6 asks for one clockwise quarter turn on display. The file therefore stores U after
        // three such turns, and the fourth completes the circle. Tag 8 is the reverse case, with
        // one turn stored and three to go.
        int exif;
        int quarterTurnsCW;  // of U, to get what the file stores
    } cases[] = {{1, 0}, {3, 2}, {6, 3}, {8, 1}};
    for (const auto& k : cases) {
        Image stored = upright;
        for (int i = 0; i < k.quarterTurnsCW; ++i) stored = rotateCW(stored);
        auto jpeg = stored.encodeJPEG(1.0);
        ASSERT_TRUE(jpeg.ok());
        // EXIF data carries its own byte order, and both have to be read correctly.
        for (bool bigEndian : {false, true}) {
            auto r = Image::decode(gfxtest::withExifOrientation(*jpeg, k.exif, bigEndian));
            ASSERT_TRUE(r.ok()) << k.exif << " " << r.error().describe();
            EXPECT_EQ(r->pixelWidth(), 32) << k.exif;
            EXPECT_EQ(r->pixelHeight(), 16) << k.exif;
            // Once the turn is applied to the pixels the orientation must read Up, or the picture
            // would be turned a second time when shown.
            EXPECT_EQ(r->orientation(), gfx::Orientation::Up);
            EXPECT_EQ(quadrantCodes(*r), "RGBW") << "orientation " << k.exif;
        }
        // Asked not to apply it, the decoder reports the orientation instead.
        gfx::DecodeOptions keep;
        keep.applyOrientation = false;
        auto raw = Image::decode(gfxtest::withExifOrientation(*jpeg, k.exif), keep);
        ASSERT_TRUE(raw.ok());
        EXPECT_EQ(raw->orientation(), gfx::orientationFromExif(k.exif));
        // For tags 6 and 8 the stored pixels are 16 × 32, yet size() already has the sides
        // exchanged.
        EXPECT_EQ(raw->size(), gfx::Size(32, 16)) << k.exif;  // size as shown
        EXPECT_EQ(quadrantCodes(raw->upright()), "RGBW") << k.exif;
    }
}

TEST(Image, DamagedExifIsIgnored) {
    auto jpeg = quadrants(16, 16).encodeJPEG(0.9);
    std::string bad = gfxtest::withExifOrientation(*jpeg, 6);
    // Point IFD0 far beyond the segment.
    size_t tiff = bad.find("Exif") + 6;
    bad[tiff + 4] = '\x7f';
    auto r = Image::decode(bad);
    ASSERT_TRUE(r.ok());
    // Tag 6 would have turned the picture; unturned quadrants show that the damaged block had no
    // effect.
    EXPECT_EQ(quadrantCodes(*r), "RGBW");
    // A little-endian TIFF header whose directory, at offset 8, announces 200 entries, but the
    // data ends right after that count. The reader must stop at the given size and return 0,
    // meaning no orientation found.
    uint8_t junk[] = {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0, 200, 0};
    EXPECT_EQ(gfx::exifOrientation(junk, sizeof junk), 0);
}

TEST(Image, WebpStillAndLossless) {
    Image src = quadrants(16, 16);
    std::vector<uint8_t> rgba(16 * 16 * 4);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            uint32_t p = src.pixelARGB(x, y);
            uint8_t* o = &rgba[size_t((y * 16 + x) * 4)];
            // pixelARGB keeps alpha in the top byte, while WebP wants the bytes in the order R, G,
            // B, A.
            o[0] = uint8_t(p >> 16), o[1] = uint8_t(p >> 8), o[2] = uint8_t(p), o[3] = uint8_t(p >> 24);
        }
    uint8_t* out = nullptr;
    // The stride of 64 is 16 pixels × 4 bytes. libwebp allocates the output, so it is copied into
    // a string and then released with WebPFree.
    size_t n = WebPEncodeLosslessRGBA(rgba.data(), 16, 16, 64, &out);
    ASSERT_GT(n, 0u);
    std::string bytes(reinterpret_cast<char*>(out), n);
    WebPFree(out);
    auto r = Image::decode(bytes);
    ASSERT_TRUE(r.ok()) << r.error().describe();
    // Lossless coding and opaque colours allow an exact comparison.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) EXPECT_EQ(r->pixelARGB(x, y), src.pixelARGB(x, y));
    EXPECT_EQ(*Image::peekSize(bytes), gfx::Size(16, 16));
    EXPECT_FALSE(Image::decode(bytes.substr(0, bytes.size() / 2)).ok());
}

TEST(Image, AnimatedWebpFramesAndDelays) {
    WebPAnimEncoderOptions eo;
    ASSERT_TRUE(WebPAnimEncoderOptionsInit(&eo));
    eo.anim_params.loop_count = 2;
    WebPAnimEncoder* enc = WebPAnimEncoderNew(8, 8, &eo);
    ASSERT_NE(enc, nullptr);
    WebPConfig cfg;
    WebPConfigInit(&cfg);
    // Lossless frames let the colours below be compared with ==.
    cfg.lossless = 1;
    int ts = 0;
    const uint32_t colours[3] = {0xffff0000u, 0xff00ff00u, 0xff0000ffu};
    const int durations[3] = {100, 5, 300};
    for (int i = 0; i < 3; ++i) {
        WebPPicture pic;
        WebPPictureInit(&pic);
        pic.use_argb = 1;
        pic.width = 8, pic.height = 8;
        ASSERT_TRUE(WebPPictureAlloc(&pic));
        for (int p = 0; p < 64; ++p) pic.argb[p] = colours[i];
        // The encoder takes start times, not durations: the frames start at 0, 100 and 105 ms, and
        // each lasts until the next one starts.
        ASSERT_TRUE(WebPAnimEncoderAdd(enc, &pic, ts, &cfg));
        WebPPictureFree(&pic);
        ts += durations[i];
    }
    // The closing call without a picture marks the end at 405 ms; without it the last frame's 300
    // ms would not be known.
    WebPAnimEncoderAdd(enc, nullptr, ts, nullptr);
    WebPData data;
    WebPDataInit(&data);
    ASSERT_TRUE(WebPAnimEncoderAssemble(enc, &data));
    // The bytes must be copied before WebPDataClear frees them.
    std::string bytes(reinterpret_cast<const char*>(data.bytes), data.size);
    WebPDataClear(&data);
    WebPAnimEncoderDelete(enc);

    auto r = Image::decode(bytes);
    ASSERT_TRUE(r.ok()) << r.error().describe();
    ASSERT_EQ(r->frameCount(), 3u);
    EXPECT_EQ(r->loopCount(), 2);
    EXPECT_EQ(r->frame(0).pixel(4, 4), kRed);
    EXPECT_EQ(r->frame(1).pixel(4, 4), kGreen);
    EXPECT_EQ(r->frame(2).pixel(4, 4), kBlue);
    EXPECT_DOUBLE_EQ(r->frameDelay(0), 0.1);
    EXPECT_DOUBLE_EQ(r->frameDelay(1), 0.1);  // 5 ms shown as 100 ms
    EXPECT_DOUBLE_EQ(r->frameDelay(2), 0.3);
    gfx::DecodeOptions o;
    // Room for two frames of 256 bytes, while the file has three.
    o.limits.maxTotalBytes = 8 * 8 * 4 * 2;
    EXPECT_EQ(Image::decode(bytes, o).error().code, gfx::imageerr::TooLarge);
}

TEST(Image, ScaleCropAndSquare) {
    Image img = quadrants(300, 200);
    Image s = img.scaledToLongerSide(150);
    EXPECT_EQ(s.pixelWidth(), 150);
    EXPECT_EQ(s.pixelHeight(), 100);
    EXPECT_EQ(quadrantCodes(s), "RGBW");
    EXPECT_EQ(quadrants(30, 20).scaledToLongerSide(150).pixelWidth(), 30);  // not enlarged
    EXPECT_EQ(quadrants(30, 20).scaledToLongerSide(150, true).pixelWidth(), 150);
    Image portrait = quadrants(200, 300).scaledToLongerSide(100);
    EXPECT_EQ(portrait.pixelWidth(), 66);  // 200 × 100/300, truncated
    EXPECT_EQ(portrait.pixelHeight(), 100);

    Image crop = img.cropped(0, 0, 150, 100);
    EXPECT_EQ(crop.pixelWidth(), 150);
    EXPECT_EQ(crop.pixel(140, 90), kRed);
    // The requested area runs to (350, 250) and is clipped to the 300 × 200 picture, which leaves
    // 50 × 50.
    Image clipped = img.cropped(250, 150, 100, 100);
    EXPECT_EQ(clipped.pixelWidth(), 50);
    EXPECT_EQ(clipped.pixelHeight(), 50);
    // An area wholly outside the picture gives a null image.
    EXPECT_TRUE(img.cropped(400, 0, 10, 10).isNull());

    // The square takes x from 50 to 250, so the border between the quadrants stays in its middle
    // and all four colours remain.
    Image sq = img.centreSquare();
    EXPECT_EQ(sq.pixelWidth(), 200);
    EXPECT_EQ(sq.pixelHeight(), 200);
    EXPECT_EQ(quadrantCodes(sq), "RGBW");
    // Both sides are set as asked: 3:2 becomes 3:1, without cropping.
    Image scaled = img.scaledTo(30, 10);
    EXPECT_EQ(scaled.pixelWidth(), 30);
    EXPECT_EQ(quadrantCodes(scaled), "RGBW");
}

TEST(Image, ScaleMakesPointsFromPixels) {
    // At scale 2, 40 × 20 pixels measure 20 × 10 points. Changing the scale changes only the
    // measured size; the pixel data is shared.
    Image img = Image::filled(40, 20, kRed, 2.0);
    EXPECT_EQ(img.size(), gfx::Size(20, 10));
    EXPECT_EQ(img.withScale(1).size(), gfx::Size(40, 20));
    EXPECT_TRUE(img.withScale(1).sameData(img));
    // Centred without resizing, the picture covers points (5, 10) to (25, 20), which are pixels
    // (10, 20) to (50, 40). So (30, 30) is red and (30, 5) lies above it.
    Image placed = img.placedIn(gfx::Size(30, 30), Rect(0, 0, 30, 30), gfx::ContentMode::Center);
    EXPECT_EQ(placed.pixelWidth(), 60);  // canvas at the image's scale
    EXPECT_EQ(placed.pixel(30, 30), kRed);
    EXPECT_EQ(placed.pixel(30, 5), kClear);
}

TEST(Image, UprightTurnsEveryOrientation) {
    // A 3 × 2 picture with one red pixel at the top-left corner.
    Image base = Image::filled(3, 2, kBlue);
    gfx::Context c = gfx::Context::bitmap(3, 2);
    c.drawImage(base, Rect(0, 0, 3, 2));
    c.setFillColor(kRed);
    c.fillRect(Rect(0, 0, 1, 1));
    base = c.makeImage();
    struct Case {
        gfx::Orientation o;
        // Size and red corner together differ for all eight orientations, so no two can be
        // mistaken for each other. Right is a clockwise quarter turn: the top-left pixel goes to
        // the top right of a 2 × 3 picture, at (1, 0).
        int w, h, rx, ry;  // size after turning, where the red pixel lands
    } cases[] = {
        {gfx::Orientation::Up, 3, 2, 0, 0},           {gfx::Orientation::Down, 3, 2, 2, 1},
        {gfx::Orientation::Left, 2, 3, 0, 2},         {gfx::Orientation::Right, 2, 3, 1, 0},
        {gfx::Orientation::UpMirrored, 3, 2, 2, 0},   {gfx::Orientation::DownMirrored, 3, 2, 0, 1},
        {gfx::Orientation::LeftMirrored, 2, 3, 0, 0}, {gfx::Orientation::RightMirrored, 2, 3, 1, 2},
    };
    for (const auto& k : cases) {
        Image u = base.withOrientation(k.o).upright();
        EXPECT_EQ(u.pixelWidth(), k.w) << int(k.o);
        EXPECT_EQ(u.pixelHeight(), k.h) << int(k.o);
        EXPECT_EQ(u.pixel(k.rx, k.ry), kRed) << int(k.o);
        EXPECT_EQ(u.orientation(), gfx::Orientation::Up);
    }
}

TEST(Image, AnimationFromFrames) {
    // Delays are given in seconds, one for each frame, followed by the loop count.
    auto a = Image::animation({Image::filled(2, 2, kRed), Image::filled(2, 2, kBlue)}, {0.5, 0.25}, 2);
    ASSERT_TRUE(a.ok());
    EXPECT_EQ(a->frameCount(), 2u);
    EXPECT_DOUBLE_EQ(a->duration(), 0.75);
    EXPECT_EQ(a->frame(1).pixel(0, 0), kBlue);
    // Frames of different sizes, and an empty list of frames, both end in an error.
    EXPECT_FALSE(Image::animation({Image::filled(2, 2, kRed), Image::filled(3, 2, kBlue)}, {}).ok());
    EXPECT_FALSE(Image::animation({}, {}).ok());
}

TEST(Image, HostileBytesNeverCrash) {
    // Every format, cut at many places and with random bytes flipped: each
    // decode ends in an image or an error value.
    std::vector<std::string> samples;
    samples.push_back(*quadrants(24, 24).encodePNG());
    samples.push_back(*quadrants(24, 24).encodeJPEG(0.8));
    GifFrame f = solidFrame(1, 1, 20, 20, 2);
    // Interlacing and an offset frame bring more of the GIF decoder's paths into reach of the
    // damage.
    f.interlace = true;
    samples.push_back(makeGif(24, 24, {solidFrame(0, 0, 24, 24, 1), f}, 0));
    {
        // Filling every byte with 200 also makes alpha 200, so this lossy sample carries
        // transparency.
        std::vector<uint8_t> rgba(24 * 24 * 4, 200);
        uint8_t* out = nullptr;
        size_t n = WebPEncodeRGBA(rgba.data(), 24, 24, 96, 80, &out);
        samples.emplace_back(reinterpret_cast<char*>(out), n);
        WebPFree(out);
    }
    // The fixed seed repeats the same damage on every run, so a failure can be reproduced.
    std::mt19937 rng(1234);
    int decoded = 0, failed = 0;
    for (const std::string& s : samples) {
        // About 40 cuts for each sample. The step is at least 1, since a sample under 40 bytes
        // would otherwise give a step of 0 and an endless loop.
        for (size_t cut = 1; cut < s.size(); cut += std::max<size_t>(1, s.size() / 40)) {
            auto r = Image::decode(s.substr(0, cut));
            (r.ok() ? decoded : failed)++;
        }
        for (int round = 0; round < 60; ++round) {
            std::string m = s;
            // One to four bytes are overwritten in a fresh copy each round, so damage does not
            // pile up.
            int flips = 1 + int(rng() % 4);
            for (int i = 0; i < flips; ++i) m[rng() % m.size()] = char(rng());
            auto r = Image::decode(m);
            (r.ok() ? decoded : failed)++;
            // Damaged bytes may still decode, but then the image must not be empty.
            if (r.ok()) {
                EXPECT_GT(r->pixelWidth(), 0);
            }
        }
    }
    // Guards the test itself: if nothing failed, the damage was not reaching the decoders.
    EXPECT_GT(failed, 0);
}
