#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "graphics/Image.h"
#include "graphics/Resources.h"
#include "support/TestSupport.h"

using gfx::Image;
using gfx::Resources;

namespace {

void writeBytes(const std::string& path, const std::string& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

// Points the resource and documents folders at temporary folders for one test.
class ResourceFolders : public ::testing::Test {
protected:
    void SetUp() override {
        oldRoot_ = Resources::root();
        std::filesystem::create_directories(res.file("images"));
        std::filesystem::create_directories(docs.file("drafts"));
        Resources::setRoot(res.path());
        Resources::setDocumentsFolder(docs.path());
        Image::clearNamedCache();
        gfx::setScreenScale(1);
    }
    void TearDown() override {
        Resources::setRoot(oldRoot_);
        Resources::setDocumentsFolder("");
        Image::clearNamedCache();
        gfx::setScreenScale(1);
    }
    testsupport::TempDir res, docs, outside;
    std::string oldRoot_;
};

}  // namespace

TEST_F(ResourceFolders, AddressesResolveInsideTheirFolders) {
    auto b = Resources::resolve("bundle://images/icon.png");
    ASSERT_TRUE(b.ok()) << b.error().describe();
    EXPECT_EQ(*b, std::filesystem::canonical(res.path()).string() + "/images/icon.png");
    auto d = Resources::resolve("documents://drafts/one.plist");
    ASSERT_TRUE(d.ok());
    EXPECT_EQ(*d, std::filesystem::canonical(docs.path()).string() + "/drafts/one.plist");
    // "." components and doubled slashes stay inside.
    EXPECT_TRUE(Resources::resolve("bundle://./images//icon.png").ok());
}

TEST_F(ResourceFolders, EscapesAreRefused) {
    const char* bad[] = {
        "bundle://../secret",          "bundle://images/../../secret", "bundle:///etc/passwd",
        "documents://../x",            "documents://drafts/../..",      "bundle://..",
    };
    for (const char* a : bad) {
        auto r = Resources::resolve(a);
        ASSERT_FALSE(r.ok()) << a;
        EXPECT_EQ(r.error().code, gfx::resourceerr::Escape) << a;
    }
    EXPECT_EQ(Resources::resolve("bundle://").error().code, gfx::resourceerr::BadAddress);
    EXPECT_EQ(Resources::resolve("file:///etc/passwd").error().code, gfx::resourceerr::BadAddress);
    EXPECT_EQ(Resources::resolve("http://example.com/a.png").error().code, gfx::resourceerr::BadAddress);
    EXPECT_FALSE(Resources::resolve(std::string("bundle://a\0b", 12)).ok());
    // Even ".." that would land back inside is refused.
    EXPECT_FALSE(Resources::resolve("bundle://images/../images/icon.png").ok());
}

TEST_F(ResourceFolders, SymlinksLeadingOutsideAreRefused) {
    writeBytes(outside.file("secret.png"), "secret");
    ASSERT_EQ(symlink(outside.path().c_str(), res.file("images/out").c_str()), 0);
    ASSERT_EQ(symlink(outside.file("secret.png").c_str(), res.file("link.png").c_str()), 0);
    EXPECT_EQ(Resources::resolve("bundle://images/out/secret.png").error().code, gfx::resourceerr::Escape);
    EXPECT_EQ(Resources::resolve("bundle://link.png").error().code, gfx::resourceerr::Escape);
    EXPECT_EQ(Resources::resolve("bundle://images/out/new.png").error().code, gfx::resourceerr::Escape);
    EXPECT_FALSE(Image::named("link").ok());
    // A link that stays inside is fine.
    writeBytes(res.file("images/real.png"), "x");
    ASSERT_EQ(symlink(res.file("images/real.png").c_str(), res.file("alias.png").c_str()), 0);
    EXPECT_TRUE(Resources::resolve("bundle://alias.png").ok());
}

TEST_F(ResourceFolders, NamedImagesPickTheScaleAndAreCached) {
    writeBytes(res.file("icon.png"), *Image::filled(10, 8, gfx::Color(1, 0, 0)).encodePNG());
    writeBytes(res.file("icon@2x.png"), *Image::filled(20, 16, gfx::Color(0, 0, 1)).encodePNG());
    writeBytes(res.file("images/pic.jpg"), *Image::filled(6, 6, gfx::Color(0, 1, 0)).encodeJPEG(0.9));

    auto one = Image::named("icon");
    ASSERT_TRUE(one.ok()) << one.error().describe();
    EXPECT_EQ(one->pixelWidth(), 10);
    EXPECT_EQ(one->scale(), 1);

    gfx::setScreenScale(2);
    auto two = Image::named("icon");
    ASSERT_TRUE(two.ok());
    EXPECT_EQ(two->pixelWidth(), 20);
    EXPECT_EQ(two->scale(), 2);
    EXPECT_EQ(two->size(), gfx::Size(10, 8));  // same size in points

    auto jpg = Image::named("images/pic.jpg");
    ASSERT_TRUE(jpg.ok()) << jpg.error().describe();
    EXPECT_EQ(jpg->pixelWidth(), 6);

    // Cached: the same pixels come back after the file is gone.
    std::filesystem::remove(res.file("icon@2x.png"));
    auto again = Image::named("icon");
    ASSERT_TRUE(again.ok());
    EXPECT_TRUE(again->sameData(*two));

    // They remember the name they were loaded by; images made from them do not.
    EXPECT_EQ(one->name(), "icon");
    EXPECT_EQ(again->name(), "icon");
    EXPECT_EQ(jpg->name(), "images/pic.jpg");
    EXPECT_EQ(one->scaledTo(5, 4).name(), "");
    EXPECT_EQ(Image::filled(2, 2, gfx::Color(0, 0, 0)).name(), "");

    EXPECT_EQ(Image::named("missing").error().code, gfx::imageerr::NotFound);
    EXPECT_FALSE(Image::named("../icon").ok());
}

TEST(Screen, ScaleIsSetByTheWindow) {
    gfx::setScreenScale(2);
    EXPECT_EQ(gfx::screenScale(), 2);
    gfx::setScreenScale(-1);  // ignored
    EXPECT_EQ(gfx::screenScale(), 2);
    gfx::setScreenScale(1);
}
