/*
 * Checks the scaling of pictures for saving, the loading of pictures from the resource folder and
 * the rounding of corners. The pictures are drawn in memory: blue with a red block in one corner,
 * so a few pixels of the result show both its size and which way it was turned. The resource test
 * writes real files to a temporary folder and changes two things shared by the whole process, the
 * resource root and the cache of named images; it restores the root and empties the cache before
 * it ends.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "graphics/Context.h"
#include "graphics/Resources.h"
#include "services/RoundedRectImage.h"
#include "services/UIImageZubrik.h"
#include "support/TestSupport.h"

using gfx::Color;
using gfx::Image;
using gfx::Rect;

namespace {

const Color kRed(1, 0, 0, 1);
const Color kBlue(0, 0, 1, 1);

// A w × h picture, blue with a red block in its top-left corner.
Image marked(int w, int h) {
    // The red block is painted after the blue ground, because the later fill covers the earlier
    // one.
    gfx::Context c = gfx::Context::bitmap(w, h);
    c.setFillColor(kBlue);
    c.fillRect(Rect(0, 0, w, h));
    c.setFillColor(kRed);
    c.fillRect(Rect(0, 0, w / 4.0, h / 4.0));
    return c.makeImage();
}

// The bounds are loose because scaling may blend neighbouring colours, so exact values cannot be
// expected.
bool isRed(const Color& c) { return c.r > 0.8 && c.b < 0.2; }
bool isBlue(const Color& c) { return c.b > 0.8 && c.r < 0.2; }

// ASSERT macros return without a value, so this helper has to be void. A failure here ends the
// helper only and not the test that called it. The "b" mode keeps the bytes of a picture unchanged
// on every platform.
void writeBytes(const std::string& path, const std::string& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

}  // namespace

TEST(UIImageZubrik, LandscapeAndPortraitScaleToTheLongerSide) {
    struct Case {
        int w, h;
        double size;
        int expectW, expectH;
    } cases[] = {
        {3000, 2000, 1024, 1024, 682},  // 1024 / 1.5 = 682.67, truncated
        {2000, 3000, 1024, 682, 1024},
        {100, 50, 1024, 1024, 512},     // smaller pictures are enlarged
        {500, 500, 1024, 1024, 1024},   // square: ratio 1 is not landscape
        {154, 1000, 154, 23, 154},      // 154 × 0.154 = 23.7
    };
    for (const auto& k : cases) {
        Image out = UIImageZubrik::imageMaxSaveSize(marked(k.w, k.h), k.size);
        EXPECT_EQ(out.pixelWidth(), k.expectW) << k.w << "x" << k.h;
        EXPECT_EQ(out.pixelHeight(), k.expectH) << k.w << "x" << k.h;
        EXPECT_EQ(out.orientation(), gfx::Orientation::Up);
        // The point (2, 2) lies inside the red block even in the smallest result: at 23 pixels
        // wide the block still covers more than 5.
        EXPECT_TRUE(isRed(out.pixel(2, 2))) << k.w << "x" << k.h;
        EXPECT_TRUE(isBlue(out.pixel(out.pixelWidth() - 3, out.pixelHeight() - 3))) << k.w << "x" << k.h;
    }
}

TEST(UIImageZubrik, PortraitPhotoComesOutUpright) {
    // Data 3000 × 2000 taken in portrait: shown turned a quarter clockwise, so
    // the red block of the data's top-left corner ends at the top right.
    Image photo = marked(3000, 2000).withOrientation(gfx::Orientation::Right);
    Image out = UIImageZubrik::imageMaxSaveSize(photo, 1024);
    ASSERT_EQ(out.pixelWidth(), 682);
    ASSERT_EQ(out.pixelHeight(), 1024);
    // In the data the block is 750 × 500. Turned upright it is 500 × 750 in a picture of 2000 ×
    // 3000, and scaled to 682 × 1024 it covers about 170 × 256 at the top right, so a point 20
    // pixels in from that corner is well inside.
    EXPECT_TRUE(isRed(out.pixel(out.pixelWidth() - 20, 20)));
    EXPECT_TRUE(isBlue(out.pixel(20, 20)));
    EXPECT_TRUE(isBlue(out.pixel(out.pixelWidth() - 20, out.pixelHeight() - 20)));
    // The same photo already upright gives the same size and layout.
    Image upright = UIImageZubrik::imageMaxSaveSize(photo.upright(), 1024);
    EXPECT_EQ(upright.pixelWidth(), 682);
    EXPECT_EQ(upright.pixelHeight(), 1024);
    EXPECT_TRUE(isRed(upright.pixel(upright.pixelWidth() - 20, 20)));
}

TEST(UIImageZubrik, OtherOrientationsAndBadInput) {
    Image data = marked(400, 200);
    Image down = UIImageZubrik::imageMaxSaveSize(data.withOrientation(gfx::Orientation::Down), 100);
    ASSERT_EQ(down.pixelWidth(), 100);
    ASSERT_EQ(down.pixelHeight(), 50);
    EXPECT_TRUE(isRed(down.pixel(97, 47)));  // turned half round: the block is bottom right
    Image left = UIImageZubrik::imageMaxSaveSize(data.withOrientation(gfx::Orientation::Left), 100);
    ASSERT_EQ(left.pixelWidth(), 50);
    ASSERT_EQ(left.pixelHeight(), 100);
    EXPECT_TRUE(isRed(left.pixel(2, 97)));  // turned a quarter counter-clockwise: bottom left
    EXPECT_TRUE(UIImageZubrik::imageMaxSaveSize(Image(), 100).isNull());
    // A size of 0 gives a null image, just as a null source does, so callers have one result to
    // test for.
    EXPECT_TRUE(UIImageZubrik::imageMaxSaveSize(data, 0).isNull());
}

TEST(UIImageZubrik, ImagesFromTheResourceFolder) {
    testsupport::TempDir dir;
    std::string previous = gfx::Resources::root();
    gfx::Resources::setRoot(dir.path());
    // Images are cached by name, so one loaded earlier under the same name could be returned in
    // place of the file written here.
    gfx::Image::clearNamedCache();
    writeBytes(dir.file("brokenImage79x79.png"), *marked(79, 79).encodePNG());
    writeBytes(dir.file("photo.jpg"), *marked(32, 16).encodeJPEG(0.9));
    // The extension promises a picture but the content is text, so the lookup further down must
    // fail at decoding and not at finding the file.
    writeBytes(dir.file("notapicture.png"), "<html>");

    Image png = UIImageZubrik::getImageWithFileNameAndExtention("brokenImage79x79", "png");
    ASSERT_FALSE(png.isNull());
    EXPECT_EQ(png.pixelWidth(), 79);
    // The png road is the cached named image: still there after the file went.
    std::filesystem::remove(dir.file("brokenImage79x79.png"));
    EXPECT_FALSE(UIImageZubrik::getImageWithFileNameAndExtention("brokenImage79x79", "png").isNull());

    Image jpg = UIImageZubrik::getImageWithFileNameAndExtention("photo", "jpg");
    ASSERT_FALSE(jpg.isNull());
    EXPECT_EQ(jpg.pixelWidth(), 32);
    EXPECT_TRUE(UIImageZubrik::getImageWithFileNameAndExtention("missing", "jpg").isNull());
    EXPECT_TRUE(UIImageZubrik::getImageWithFileNameAndExtention("missing", "png").isNull());
    EXPECT_TRUE(UIImageZubrik::getImageWithFileNameAndExtention("notapicture", "png").isNull());
    // A name that climbs out of the folder, or an absolute path as in the next line, gives a null
    // image.
    EXPECT_TRUE(UIImageZubrik::getImageWithFileNameAndExtention("../photo", "jpg").isNull());
    EXPECT_TRUE(UIImageZubrik::getImageWithFileNameAndExtention("/etc/hostname", "").isNull());

    gfx::Resources::setRoot(previous);
    // The broken-image picture is still cached although its file is gone, so the cache is emptied
    // to keep it from later tests.
    gfx::Image::clearNamedCache();
}

TEST(RoundedRectImage, EachVariantRoundsItsCorners) {
    Image src = gfx::Image::filled(40, 30, kBlue);
    struct Case {
        // The variants share one signature, so a plain function pointer is enough to run them all
        // through the same checks.
        Image (*make)(const Image&, gfx::Size);
        bool tl, tr, br, bl;  // rounded corners of the result as seen
    } cases[] = {
        {RoundedRectImage::createRoundedRectImage, true, false, false, false},
        {RoundedRectImage::createSingleRoundedRectImage, false, false, false, true},
        {RoundedRectImage::createDoubleRoundedRectImage, true, false, true, false},
        {RoundedRectImage::createFourRoundedRectImage, true, true, true, true},
    };
    for (const auto& k : cases) {
        Image out = k.make(src, gfx::Size(60, 50));
        ASSERT_EQ(out.pixelWidth(), 60);
        ASSERT_EQ(out.pixelHeight(), 50);
        // A rounded corner leaves its outermost pixel fully transparent, while a square corner
        // keeps it painted. Testing the four corner pixels is therefore enough to tell the
        // variants apart.
        auto cornerClear = [&](int x, int y) { return out.pixel(x, y).a == 0; };
        EXPECT_EQ(cornerClear(0, 0), k.tl);
        EXPECT_EQ(cornerClear(59, 0), k.tr);
        EXPECT_EQ(cornerClear(59, 49), k.br);
        EXPECT_EQ(cornerClear(0, 49), k.bl);
        EXPECT_TRUE(isBlue(out.pixel(30, 25)));
        EXPECT_TRUE(isBlue(out.pixel(5, 25)));  // the straight edges are not cut
    }
    EXPECT_TRUE(RoundedRectImage::createFourRoundedRectImage(Image(), gfx::Size(10, 10)).isNull());
}
