// Hostile pictures: the decode caps on scans, work and memory, and GIF frames
// clipped to their screen. Every fixture is made here, small, unless a cap
// has to be shown at its default.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <utility>

#include "GfxTestUtil.h"
#include "core/MainQueue.h"
#include "graphics/Image.h"
#include "graphics/ImageInternal.h"

using gfx::Color;
using gfx::DecodeOptions;
using gfx::Image;
using gfxtest::GifFrame;
using gfxtest::makeGif;
using gfxtest::progressiveJpeg;
using gfxtest::solidFrame;
using gfxtest::webpAnimation;
using gfxtest::webpPicture;

using namespace gfxtest::colours;

namespace {

// Bytes of one w × h bitmap.
int64_t canvas(int64_t w, int64_t h) { return w * h * 4; }

DecodeOptions withBudget(int64_t bytes) {
    DecodeOptions o;
    o.limits.maxTotalBytes = bytes;
    return o;
}

// "ok" or the error code of the decode.
std::string outcome(const core::Result<Image>& r) {
    return r.ok() ? "ok" : "error " + std::to_string(r.error().code);
}
const std::string kOk = "ok";
const std::string kTooLarge = "error " + std::to_string(gfx::imageerr::TooLarge);

}  // namespace

// ---- JPEG scans -----------------------------------------------------------------

TEST(ImageLimits, ThousandsOfJpegScansAreAnError) {
    // 20 000 scans of one coefficient band over a 16 × 16 picture.
    const std::string hostile = progressiveJpeg(16, 16, 20000);
    auto r = Image::decode(hostile);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().code, gfx::imageerr::TooLarge);
    EXPECT_NE(r.error().message.find("more than 1000 scans"), std::string::npos) << r.error().message;
    // The header alone still reads.
    EXPECT_EQ(*Image::peekSize(hostile), gfx::Size(16, 16));
    // A picture of that many scans is refused, one of fewer decodes in full.
    auto fine = Image::decode(progressiveJpeg(16, 16, 1000));
    ASSERT_TRUE(fine.ok()) << fine.error().describe();
    EXPECT_EQ(fine->pixelARGB(9, 9), 0xff606060u);
}

TEST(ImageLimits, JpegScanAndBlockCapsHoldAtTheirEdges) {
    // A 256 × 256 grey picture has 32 × 32 blocks; each of its scans reads all.
    const int64_t blocksPerScan = 32 * 32;
    struct Case {
        int scans;
        int maxScans;
        int maxScanPasses;
        int64_t maxScanBlocks;
        std::string want;
    } cases[] = {
        {40, 40, 100, 0, kOk},
        {41, 40, 100, 0, kTooLarge},
        {12, 1000, 12, 0, kOk},                     // the picture read 12 times over
        {13, 1000, 12, 0, kTooLarge},
        {13, 1000, 12, 13 * blocksPerScan, kOk},    // small pictures get a floor of blocks
        {14, 1000, 12, 13 * blocksPerScan, kTooLarge},
    };
    for (const Case& k : cases) {
        DecodeOptions o;
        o.limits.maxScans = k.maxScans;
        o.limits.maxScanPasses = k.maxScanPasses;
        o.limits.maxScanBlocks = k.maxScanBlocks;
        EXPECT_EQ(outcome(Image::decode(progressiveJpeg(256, 256, k.scans), o)), k.want)
            << k.scans << " scans, caps " << k.maxScans << " / " << k.maxScanPasses << " / " << k.maxScanBlocks;
    }
    // At the default caps, a bigger picture of 600 scans is refused long
    // before the scan cap: its 128 × 128 blocks may be read 64 times (the floor).
    const std::string slow = progressiveJpeg(1024, 1024, 600);
    ASSERT_LT(slow.size(), 20000u);
    auto r = Image::decode(slow);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message, "JPEG: the scans read more than 1048576 blocks");
}

TEST(ImageLimits, ProgressiveJpegCoefficientsCountAgainstTheBudget) {
    // Beside the bitmap, a progressive picture needs 128 bytes per block to
    // gather its scans in; a baseline one does not.
    const int64_t bitmap = canvas(256, 256), coefficients = 32 * 32 * 128;
    EXPECT_EQ(outcome(Image::decode(progressiveJpeg(256, 256, 2, false), withBudget(bitmap))), kOk);
    EXPECT_EQ(outcome(Image::decode(progressiveJpeg(256, 256, 2), withBudget(bitmap + coefficients - 1))), kTooLarge);
    EXPECT_EQ(outcome(Image::decode(progressiveJpeg(256, 256, 2), withBudget(bitmap + coefficients))), kOk);
}

TEST(ImageLimits, TurningAJpegUprightCountsItsCopy) {
    auto jpeg = Image::filled(64, 32, kBlue).encodeJPEG(0.9);
    ASSERT_TRUE(jpeg.ok());
    const std::string turned = gfxtest::withExifOrientation(*jpeg, 6);
    EXPECT_EQ(outcome(Image::decode(turned, withBudget(canvas(64, 32) * 2 - 1))), kTooLarge);
    auto r = Image::decode(turned, withBudget(canvas(64, 32) * 2));
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r->pixelWidth(), 32);
    DecodeOptions keep = withBudget(canvas(64, 32));
    keep.applyOrientation = false;
    EXPECT_EQ(outcome(Image::decode(turned, keep)), kOk);
}

// ---- GIF --------------------------------------------------------------------------

TEST(ImageLimits, GifFrameReachingOutsideItsScreenIsClipped) {
    // An 8 × 8 screen; frame 1 at (5,5), 10 × 10, in stripes of red, green and
    // blue by column, removed afterwards; frame 2 a green 2 × 2 in the corner.
    GifFrame f1 = solidFrame(5, 5, 10, 10, 0);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) f1.indices[size_t(y * 10 + x)] = uint8_t(1 + x % 3);
    f1.disposal = 2;
    f1.interlace = true;
    GifFrame f2 = solidFrame(0, 0, 2, 2, 2);
    GifFrame outside = solidFrame(20, 3, 4, 4, 3);  // wholly off the screen
    auto r = Image::decode(makeGif(8, 8, {f1, f2, outside}));
    ASSERT_TRUE(r.ok()) << r.error().describe();
    ASSERT_EQ(r->frameCount(), 3u);
    EXPECT_EQ(r->pixelWidth(), 8);
    Image first = r->frame(0), second = r->frame(1), third = r->frame(2);
    const Color stripes[3] = {kRed, kGreen, kBlue};
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            Color want = (x >= 5 && y >= 5) ? stripes[(x - 5) % 3] : kClear;
            EXPECT_EQ(first.pixel(x, y), want) << x << "," << y;
        }
    // The clipped area went back to the background; the rest is frame 2.
    EXPECT_EQ(second.pixel(6, 6), kClear);
    EXPECT_EQ(second.pixel(7, 7), kClear);
    EXPECT_EQ(second.pixel(1, 1), kGreen);
    EXPECT_EQ(third.pixel(1, 1), kGreen);
    EXPECT_EQ(third.pixel(7, 3), kClear);
}

TEST(ImageLimits, GifFramesAndKeptCopiesShareOneBudget) {
    // Frames of 20 × 20 on a 20 × 20 screen; "restore to previous" keeps a
    // copy of the screen beside the frames.
    const int64_t C = canvas(20, 20);
    auto gif = [](int disposalOfSecond) {
        GifFrame second = solidFrame(0, 0, 20, 20, 2);
        second.disposal = disposalOfSecond;
        return makeGif(20, 20, {solidFrame(0, 0, 20, 20, 1), second, solidFrame(5, 5, 2, 2, 3)});
    };
    struct Case {
        int disposal;
        int64_t budget;
        std::string want;
    } cases[] = {
        {1, 3 * C, kOk},
        {1, 3 * C - 1, kTooLarge},
        {3, 3 * C, kTooLarge},  // three frames and the copy
        {3, 4 * C, kOk},
    };
    for (const Case& k : cases) {
        auto r = Image::decode(gif(k.disposal), withBudget(k.budget));
        EXPECT_EQ(outcome(r), k.want) << "disposal " << k.disposal << ", budget " << k.budget;
        if (r.ok()) {
            EXPECT_EQ(r->frame(2).pixel(0, 0), k.disposal == 3 ? kRed : kGreen);
        }
    }
}

TEST(ImageLimits, GifPixelsReadAreCapped) {
    // Frames far larger than their 8 × 8 screen are decoded in full, then clipped.
    const std::string gif = makeGif(8, 8, {solidFrame(0, 0, 300, 200, 1), solidFrame(0, 0, 300, 200, 2)});
    DecodeOptions o;
    o.limits.maxFramePixelsRead = 2 * 300 * 200;
    EXPECT_EQ(outcome(Image::decode(gif, o)), kOk);
    o.limits.maxFramePixelsRead = 2 * 300 * 200 - 1;
    EXPECT_EQ(outcome(Image::decode(gif, o)), kTooLarge);

    // A frame that claims 65535 × 65535 pixels is refused before its data is read.
    std::string claims = makeGif(1, 1, {solidFrame(0, 0, 1, 1, 1)});
    const size_t desc = 6 + 7 + 4 * 3 + 8;  // header, screen, palette, graphic control
    ASSERT_EQ(claims[desc], ',');
    for (size_t i : {desc + 5, desc + 6, desc + 7, desc + 8}) claims[i] = '\xff';
    auto r = Image::decode(claims);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().code, gfx::imageerr::TooLarge);
}

TEST(ImageLimits, GifsOfAThousandDotsEndInAnError) {
    std::vector<GifFrame> dots;
    for (int i = 0; i < 1000; ++i) dots.push_back(solidFrame(i % 10, 0, 1, 1, uint8_t(1 + i % 3)));
    // Too large a screen for the pixel cap.
    const std::string huge = makeGif(10000, 10000, dots);
    ASSERT_LT(huge.size(), 30000u);
    EXPECT_EQ(outcome(Image::decode(huge)), kTooLarge);
    // Within the pixel cap, the frames of a screen meet the memory budget
    // (40 KB a frame here, 1 MB a decode: 26 frames).
    const std::string big = makeGif(100, 100, dots);
    auto r = Image::decode(big, withBudget(1 << 20));
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().code, gfx::imageerr::TooLarge);
    EXPECT_NE(r.error().message.find("more memory"), std::string::npos) << r.error().message;
    // A picture of it alone is fine.
    DecodeOptions first = withBudget(1 << 20);
    first.firstFrameOnly = true;
    EXPECT_EQ(outcome(Image::decode(big, first)), kOk);
}

// ---- WebP -------------------------------------------------------------------------

TEST(ImageLimits, AnimatedWebpCountsTheDecodersCanvases) {
    // The animation decoder holds two canvases of its own beside our frames.
    const std::string anim = webpAnimation(100, 100, webpPicture(1, 1, 0xffff0000u), 3);
    const int64_t C = canvas(100, 100);
    EXPECT_EQ(outcome(Image::decode(anim, withBudget(3 * C))), kTooLarge);
    EXPECT_EQ(outcome(Image::decode(anim, withBudget(5 * C))), kTooLarge);
    auto r = Image::decode(anim, withBudget(6 * C));
    ASSERT_TRUE(r.ok()) << r.error().describe();
    EXPECT_EQ(r->frameCount(), 3u);
    EXPECT_EQ(r->frame(2).pixel(0, 0), kRed);
    EXPECT_EQ(r->frame(2).pixel(50, 50), kClear);

    // At the default caps: a 5000 × 5000 canvas needs 300 MB before the
    // first frame, and is refused before anything is allocated.
    const std::string big = webpAnimation(5000, 5000, webpPicture(1, 1, 0xff00ff00u), 2);
    ASSERT_LT(big.size(), 600u);
    EXPECT_EQ(outcome(Image::decode(big)), kTooLarge);
}

TEST(ImageLimits, WebpFrameCountIsCheckedBeforeDemuxing) {
    const std::string anim = webpAnimation(4, 4, webpPicture(1, 1, 0xff0000ffu), 12);
    DecodeOptions o;
    o.limits.maxFrames = 12;
    EXPECT_EQ(outcome(Image::decode(anim, o)), kOk);
    o.limits.maxFrames = 11;
    EXPECT_EQ(outcome(Image::decode(anim, o)), kTooLarge);
}

TEST(ImageLimits, LosslessWebpCountsItsDecodeBuffer) {
    // The lossless decoder keeps a whole picture of its own beside ours.
    const int64_t C = canvas(64, 64);
    EXPECT_EQ(outcome(Image::decode(webpPicture(64, 64, 0xff336699u, false), withBudget(C))), kOk);
    EXPECT_EQ(outcome(Image::decode(webpPicture(64, 64, 0xff336699u, true), withBudget(C))), kTooLarge);
    EXPECT_EQ(outcome(Image::decode(webpPicture(64, 64, 0xff336699u, true), withBudget(3 * C))), kOk);
}

// ---- every format -------------------------------------------------------------------

TEST(ImageLimits, StillPicturesFitTheirBitmapExactly) {
    const Image src = Image::filled(40, 30, kGreen);
    const std::string png = *src.encodePNG(), jpeg = *src.encodeJPEG(0.9);
    const std::string gif = makeGif(40, 30, {solidFrame(0, 0, 40, 30, 2)});
    for (const std::string* bytes : {&png, &jpeg, &gif}) {
        EXPECT_EQ(outcome(Image::decode(*bytes, withBudget(canvas(40, 30)))), kOk);
        EXPECT_EQ(outcome(Image::decode(*bytes, withBudget(canvas(40, 30) - 1))), kTooLarge);
    }
}

// ---- decodes in progress together -----------------------------------------------

namespace {

// Sets the memory shared by decodes in progress for one test.
struct SharedDecodeMemory {
    explicit SharedDecodeMemory(int64_t bytes) { gfx::setDecodeMemoryLimit(bytes); }
    ~SharedDecodeMemory() { gfx::setDecodeMemoryLimit(was); }
    int64_t was = gfx::decodeMemoryLimit();
};

// Waits (a minute at most) until `n` decodes wait for memory.
bool untilWaiting(int n) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (gfx::decodesWaitingForMemory() != n) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::yield();
    }
    return true;
}

gfx::DecodeLimits ownLimit(int64_t bytes) {
    gfx::DecodeLimits l;
    l.maxTotalBytes = bytes;
    return l;
}

}  // namespace

// The rule: alone, a decode may take up to its own limit; beside others it
// waits for the shared memory to be given back, unless every other decode
// holding some waits as well, when it is refused.
TEST(ImageLimits, DecodesInProgressShareOneMemory) {
    SharedDecodeMemory shared(100);
    ASSERT_EQ(gfx::decodeMemoryInUse(), 0);
    {
        gfx::DecodeBudget alone(ownLimit(200));
        EXPECT_TRUE(alone.take(150));
        EXPECT_FALSE(alone.take(51));  // its own limit still holds
        EXPECT_EQ(gfx::decodeMemoryInUse(), 150);
    }
    EXPECT_EQ(gfx::decodeMemoryInUse(), 0);  // given back when the decode ends

    // A second decode waits until the first gives back.
    auto first = std::make_unique<gfx::DecodeBudget>(ownLimit(200));
    ASSERT_TRUE(first->take(60));
    gfx::DecodeBudget second(ownLimit(200));
    std::atomic<int> took{-1};
    std::thread t([&] { took = second.take(60) ? 1 : 0; });
    ASSERT_TRUE(untilWaiting(1));
    EXPECT_EQ(took.load(), -1);
    first.reset();
    t.join();
    EXPECT_EQ(took.load(), 1);
    EXPECT_EQ(gfx::decodeMemoryInUse(), 60);
    second.give(60);

    // Two holders: when one waits for more, the other cannot wait for it.
    auto a = std::make_unique<gfx::DecodeBudget>(ownLimit(200));
    auto b = std::make_unique<gfx::DecodeBudget>(ownLimit(200));
    ASSERT_TRUE(a->take(60));
    ASSERT_TRUE(b->take(30));
    std::thread more([&] { took = a->take(30) ? 1 : 0; });
    ASSERT_TRUE(untilWaiting(1));
    bool refused = false;
    std::thread([&] { refused = !b->take(30); }).join();
    EXPECT_TRUE(refused);
    b.reset();
    more.join();
    EXPECT_EQ(took.load(), 1);
    a.reset();
    EXPECT_EQ(gfx::decodeMemoryInUse(), 0);

    // The main thread never waits: it takes what its own limit allows.
    core::MainQueue::adoptCurrentThreadAsMain();
    auto worker = std::make_unique<gfx::DecodeBudget>(ownLimit(200));
    std::thread([&] { took = worker->take(90) ? 1 : 0; }).join();
    ASSERT_EQ(took.load(), 1);
    gfx::DecodeBudget onMain(ownLimit(200));
    EXPECT_TRUE(onMain.take(60));
    EXPECT_EQ(gfx::decodeMemoryInUse(), 150);
}

// A real decode takes its buffers from the shared memory: beside a decode
// that holds it all, it waits, and decodes once that one has ended; alone,
// only its own limit counts.
TEST(ImageLimits, ADecodeWaitsForTheMemoryOthersHold) {
    const std::string jpeg = progressiveJpeg(256, 256, 2);
    const int64_t need = canvas(256, 256) + 32 * 32 * 128;
    SharedDecodeMemory shared(need);
    auto other = std::make_unique<gfx::DecodeBudget>(ownLimit(need));
    ASSERT_TRUE(other->take(need));
    std::atomic<bool> done{false};
    core::Result<Image> r = core::Error("test", 1, "not decoded");
    std::thread t([&] {
        r = Image::decode(jpeg);
        done = true;
    });
    ASSERT_TRUE(untilWaiting(1));
    EXPECT_FALSE(done.load());
    other.reset();
    t.join();
    ASSERT_TRUE(r.ok()) << r.error().describe();
    EXPECT_EQ(r->pixelARGB(9, 9), 0xff606060u);
    // Alone, a decode is not held to the shared memory.
    gfx::setDecodeMemoryLimit(1);
    std::string alone;
    std::thread([&] { alone = outcome(Image::decode(jpeg)); }).join();
    EXPECT_EQ(alone, kOk);
}

namespace {

// The process's mappings of between `least` and twice `least` bytes (start,
// end): those a block of `least` bytes, mapped on its own, would add.
std::set<std::pair<unsigned long, unsigned long>> mappingsOfAbout(unsigned long least) {
    std::set<std::pair<unsigned long, unsigned long>> out;
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        unsigned long start = 0, end = 0;
        if (std::sscanf(line.c_str(), "%lx-%lx", &start, &end) != 2) continue;
        if (end - start >= least && end - start < 2 * least) out.emplace(start, end);
    }
    return out;
}

}  // namespace

// The coefficients of a picture in several scans (8 MB here, for a picture
// decoded to 64 × 64) are memory the system has back once the decodes are
// over: no mapping of their size stays behind, whether the decode ends in a
// picture or is stopped in its scans, nor when another decode held memory
// beside it (its block is kept for such decodes until the last one ends).
TEST(ImageLimits, ProgressiveJpegCoefficientsGoBackWhenTheDecodesEnd) {
    const unsigned long coefficients = 256 * 256 * 128;
    DecodeOptions small;
    small.targetWidth = small.targetHeight = 64;
    DecodeOptions fewScans = small;
    fewScans.limits.maxScans = 3;
    struct Case {
        const char* name;
        std::string bytes;
        DecodeOptions options;
        bool beside;  // another decode holds memory meanwhile
        std::string want;
    };
    const Case cases[] = {
        {"decoded", progressiveJpeg(2048, 2048, 2), small, false, kOk},
        {"stopped in its scans", progressiveJpeg(2048, 2048, 10), fewScans, false, kTooLarge},
        {"decoded twice beside another decode", progressiveJpeg(2048, 2048, 2), small, true, kOk},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto before = mappingsOfAbout(coefficients);
        auto other = std::make_unique<gfx::DecodeBudget>(ownLimit(100));
        if (c.beside) {
            ASSERT_TRUE(other->take(100));
        }
        for (int round = 0; round < (c.beside ? 2 : 1); ++round) {
            auto r = Image::decode(c.bytes, c.options);
            EXPECT_EQ(outcome(r), c.want);
            if (!r.ok()) continue;
            EXPECT_EQ(r->pixelWidth(), 64);
            EXPECT_EQ(r->pixelARGB(9, 9), 0xff606060u);
        }
        other.reset();
        for (const auto& m : mappingsOfAbout(coefficients))
            EXPECT_TRUE(before.count(m)) << "a mapping of " << (m.second - m.first) << " bytes stayed";
        EXPECT_EQ(gfx::decodeMemoryInUse(), 0);
    }
}
