#include "core/Hash.h"

#include <gtest/gtest.h>

// Files are named by this hash: these values must never change.
TEST(Hash, FixedFnv1a32Values) {
    struct Case {
        std::string text;
        uint32_t hash;
        const char* asSigned;
        const char* asUnsigned;
    } cases[] = {
        {"", 0x811C9DC5u, "-2128831035", "2166136261"},
        {"a", 0xE40C292Cu, "-468965076", "3826002220"},
        {"foobar", 0xBF9CF968u, "-1080231576", "3214735720"},
        {"http://forum.example.com/", 0xDD418094u, "-582909804", "3712057492"},
        {"\xE4\xB8\xAD\xE6\x96\x87", 0xC488F045u, "-997658555", "3297308741"},  // UTF-8 bytes of 中文
        {"Zubrik", 0x9C483594u, "-1672989292", "2621978004"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(core::stringHash(c.text), c.hash) << c.text;
        EXPECT_EQ(core::stringHashSigned(c.text), c.asSigned) << c.text;
        EXPECT_EQ(core::stringHashUnsigned(c.text), c.asUnsigned) << c.text;
    }
}

TEST(Hash, PositiveSignedHashHasNoSign) {
    // Find a text whose hash fits a signed 32-bit value and check both forms agree.
    for (int i = 0; i < 100; ++i) {
        const std::string s = "key" + std::to_string(i);
        if (core::stringHash(s) < 0x80000000u) {
            EXPECT_EQ(core::stringHashSigned(s), core::stringHashUnsigned(s));
            return;
        }
    }
    FAIL() << "no positive hash among 100 keys";
}

TEST(Hash, BytesAfterNulCount) {
    EXPECT_NE(core::stringHash(std::string("a\0b", 3)), core::stringHash("a"));
}
