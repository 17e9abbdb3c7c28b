// The sizes a picked picture is offered in and the shrink steps under a byte
// limit.
#include <gtest/gtest.h>

#include <vector>

#include "compose/PictureSizes.h"

namespace {

// A picture with detail, so that JPEG sizes follow quality and pixels.
gfx::Image scene(int w, int h) {
    std::vector<uint8_t> rgba(size_t(w) * size_t(h) * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &rgba[(size_t(y) * size_t(w) + size_t(x)) * 4];
            p[0] = uint8_t((x * 7) ^ (y * 3)), p[1] = uint8_t(x * y), p[2] = uint8_t(x + y * 5), p[3] = 255;
        }
    return gfx::Image::fromRGBA(w, h, rgba.data(), w * 4);
}

core::Bytes jpeg(const gfx::Image& p, double q = 1.0) {
    auto data = p.encodeJPEG(q);
    EXPECT_TRUE(data.ok());
    return data.ok() ? *data : core::Bytes();
}

}  // namespace

TEST(PictureSizes, TheChooserOffersTheSizesAPictureHas) {
    struct Case {
        int w, h;
        std::vector<std::string> titles;
        bool atOnce;
    };
    const Case cases[] = {
        {1024, 768, {"Best 1024x768", "Medium 640x480", "Small 320x240"}, false},
        {768, 1024, {"Best 768x1024", "Medium 480x640", "Small 240x320"}, false},
        {600, 400, {"Best 600x400", "Small 320x213"}, false},
        {320, 320, {"Best 320x320"}, true},  // nothing smaller to offer: sent at once
        {300, 200, {"Best 300x200"}, true},
    };
    for (const Case& c : cases) {
        const core::Bytes data = jpeg(scene(c.w, c.h));
        auto chooser = compose::sizeChooser(data, static_cast<int64_t>(data.size()));
        ASSERT_TRUE(chooser.ok()) << c.w << "x" << c.h;
        std::vector<std::string> titles;
        for (const auto& choice : chooser->choices) titles.push_back(choice.title);
        EXPECT_EQ(titles, c.titles) << c.w << "x" << c.h;
        EXPECT_EQ(chooser->uploadAtOnce, c.atOnce);
        // Best of data that fits is the data itself.
        EXPECT_EQ(chooser->choices.front().data, data);
        for (const auto& choice : chooser->choices) {
            auto decoded = gfx::Image::decode(choice.data);
            ASSERT_TRUE(decoded.ok()) << choice.title;
            EXPECT_NE(choice.title.find(std::to_string(decoded->pixelWidth()) + "x"), std::string::npos);
        }
    }
    auto broken = compose::sizeChooser("not a picture", 100);
    EXPECT_FALSE(broken.ok());
}

TEST(PictureSizes, ShrinkingBringsTheDataUnderTheLimit) {
    const gfx::Image p = scene(1024, 768);
    const core::Bytes data = jpeg(p);
    const auto n = static_cast<int64_t>(data.size());
    for (int64_t limit : {n, n / 2, n / 8, n / 40}) {
        auto shrunk = compose::shrinkToLimit(data, p, limit);
        ASSERT_TRUE(shrunk.ok());
        EXPECT_LE(static_cast<int64_t>(shrunk->data.size()), limit) << limit;
        EXPECT_EQ(shrunk->shrunk, limit < n);
        EXPECT_DOUBLE_EQ(shrunk->quality, limit < n ? double(limit) / double(n) : 1.0);
        auto decoded = gfx::Image::decode(shrunk->data);
        ASSERT_TRUE(decoded.ok());
        EXPECT_EQ(decoded->pixelWidth(), shrunk->picture.pixelWidth());
    }
}

TEST(PictureSizes, TheForumLimitFallsBackToTheDataSize) {
    struct Case {
        int64_t maxJPG;
        size_t size;
        int64_t limit;
    };
    const Case cases[] = {{-1, 500, 500}, {0, 500, 500}, {100, 500, 100}, {500, 500, 500}, {1000, 500, 500}};
    for (const Case& c : cases) EXPECT_EQ(compose::forumUploadLimit(c.maxJPG, c.size), c.limit) << c.maxJPG;
}
