#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/DateFormat.h"
#include "core/Files.h"
#include "core/Notifications.h"
#include "graphics/Image.h"
#include "graphics/Resources.h"
#include "support/TestSupport.h"
#include "toolkit/loading/KXURLCache.h"
#include "ui/Application.h"
#include "ui/PictureBudget.h"

namespace {

void writePNG(const std::string& path, int w, int h, gfx::Color c) {
    auto bytes = gfx::Image::filled(w, h, c).encodePNG();
    ASSERT_TRUE(bytes.ok());
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << *bytes;
}

class URLCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        savedRoot_ = gfx::Resources::root();
        writePNG(dir.file("res/KXKit.bundle/images/dot.png"), 4, 3, gfx::Color(1, 0, 0));
        writePNG(dir.file("docs/photo.png"), 5, 5, gfx::Color(0, 0, 1));
        writePNG(dir.file("outside.png"), 2, 2, gfx::Color(0, 1, 0));
        std::ofstream(dir.file("res/broken.png")) << "not an image";
        gfx::Resources::setRoot(dir.file("res"));
        gfx::Resources::setDocumentsFolder(dir.file("docs"));
    }
    void TearDown() override {
        gfx::Resources::setRoot(savedRoot_);
        gfx::Resources::setDocumentsFolder("");
    }
    testsupport::TempDir dir;
    KXURLCache cache{"KXKitTest"};

private:
    std::string savedRoot_;
};

TEST_F(URLCacheTest, BundleImagesLoadOnceAndStayInMemory) {
    const std::string url = "bundle://KXKit.bundle/images/dot.png";
    // Without the disk, an image never loaded is not there, and nothing is read.
    EXPECT_TRUE(cache.imageForURL(url, false).isNull());
    EXPECT_FALSE(cache.hasImageForURL(url));

    gfx::Image first = cache.imageForURL(url);
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(first.size(), gfx::Size(4, 3));
    EXPECT_EQ(first.pixelARGB(0, 0), 0xffff0000u);
    EXPECT_TRUE(cache.hasImageForURL(url));
    // The second call answers from memory, even when the file is gone.
    std::filesystem::remove(dir.file("res/KXKit.bundle/images/dot.png"));
    gfx::Image second = cache.imageForURL(url, false);
    EXPECT_TRUE(second.sameData(first));
}

TEST_F(URLCacheTest, BundleAddressesWithoutAFileTakeThePictureTable) {
    std::ofstream(dir.file("res/pictures.table")) << "avatar50x50 drawn silhouette 50x50\n"
                                                     "KXKit.bundle/images/dot.png drawn silhouette 9x9\n";
    // The table's drawing, by the address's path (with or without extension).
    for (const char* url : {"bundle://avatar50x50", "bundle://avatar50x50.png"}) {
        gfx::Image avatar = cache.imageForURL(url);
        ASSERT_FALSE(avatar.isNull()) << url;
        EXPECT_EQ(avatar.size(), gfx::Size(50, 50));
        EXPECT_EQ(avatar.name(), std::string(url).substr(9));
        EXPECT_TRUE(cache.hasImageForURL(url));
    }
    // A file comes first.
    EXPECT_EQ(cache.imageForURL("bundle://KXKit.bundle/images/dot.png").size(), gfx::Size(4, 3));
    // Neither a file nor a line: nothing, remembered as missing.
    EXPECT_TRUE(cache.imageForURL("bundle://noSuchPicture").isNull());
    EXPECT_FALSE(cache.hasImageForURL("bundle://noSuchPicture"));
}

TEST_F(URLCacheTest, DocumentsImages) {
    gfx::Image img = cache.imageForURL("documents://photo.png");
    ASSERT_FALSE(img.isNull());
    EXPECT_EQ(img.pixelARGB(2, 2), 0xff0000ffu);
    EXPECT_TRUE(cache.hasImageForURL("documents://photo.png"));
}

TEST_F(URLCacheTest, AddressesThatGiveNothing) {
    const char* urls[] = {
        "bundle://",                       // the resource folder itself
        "BUNDLE://KXKit.bundle/images/dot.png",  // the prefix is case-sensitive
        "bundle://missing.png",
        "bundle://broken.png",             // not an image
        "bundle://../outside.png",         // outside the resource folder
        "documents://../outside.png",
        "documents:///etc/passwd",
        "http://example.com/dot.png",      // never fetched from here
        "",
    };
    for (const char* url : urls) {
        EXPECT_TRUE(cache.imageForURL(url).isNull()) << url;
        EXPECT_FALSE(cache.hasImageForURL(url)) << url;
    }
}

TEST_F(URLCacheTest, MissingBundleImagesAreRememberedUntilForgotten) {
    // Bundle addresses that give nothing are not looked for again: a file
    // that appears later is not seen until the cache forgets its misses.
    const char* urls[] = {"bundle://smilies/late.png", "bundle://broken.png"};
    for (const char* url : urls) EXPECT_TRUE(cache.imageForURL(url).isNull()) << url;
    writePNG(dir.file("res/smilies/late.png"), 2, 2, gfx::Color(0, 1, 0));
    writePNG(dir.file("res/broken.png"), 2, 2, gfx::Color(0, 1, 0));
    for (const char* url : urls) EXPECT_TRUE(cache.imageForURL(url).isNull()) << url;
    cache.removeAllImages();
    for (const char* url : urls) EXPECT_FALSE(cache.imageForURL(url).isNull()) << url;

    // Misses belong to the resource folder they were looked up in.
    EXPECT_TRUE(cache.imageForURL("bundle://other.png").isNull());
    writePNG(dir.file("res2/other.png"), 2, 2, gfx::Color(0, 0, 1));
    gfx::Resources::setRoot(dir.file("res2"));
    EXPECT_FALSE(cache.imageForURL("bundle://other.png").isNull());

    // Documents change while the program runs: a missing one is looked for
    // again at the next use.
    EXPECT_TRUE(cache.imageForURL("documents://saved.png").isNull());
    writePNG(dir.file("docs/saved.png"), 2, 2, gfx::Color(0, 0, 1));
    EXPECT_FALSE(cache.imageForURL("documents://saved.png").isNull());
}

TEST_F(URLCacheTest, LinkLeadingOutOfTheBundleIsRefused) {
    std::filesystem::create_symlink(dir.file("outside.png"), dir.file("res/link.png"));
    EXPECT_TRUE(cache.imageForURL("bundle://link.png").isNull());
}

TEST_F(URLCacheTest, LargeImagesStayOutOfMemory) {
    cache.storeImage(gfx::Image::filled(400, 600, gfx::Color::white()), "big");     // 240,000 pixels
    cache.storeImage(gfx::Image::filled(399, 600, gfx::Color::white()), "small");   // 239,400
    cache.storeImage(gfx::Image(), "null");
    EXPECT_FALSE(cache.hasImageForURL("big"));
    EXPECT_TRUE(cache.hasImageForURL("small"));
    EXPECT_FALSE(cache.hasImageForURL("null"));
    // Points count, not pixels: a double-scale 500 × 500 image is 250 × 250 points.
    cache.storeImage(gfx::Image::filled(500, 500, gfx::Color::white(), 2.0), "retina");
    EXPECT_TRUE(cache.hasImageForURL("retina"));
    // A later image for the same address replaces the earlier.
    gfx::Image other = gfx::Image::filled(3, 3, gfx::Color::black());
    cache.storeImage(other, "small");
    EXPECT_TRUE(cache.imageForURL("small", false).sameData(other));
}

TEST_F(URLCacheTest, MemoryWarningEmptiesTheMemoryTable) {
    cache.storeImage(gfx::Image::filled(3, 3, gfx::Color::black()), "a");
    ASSERT_FALSE(cache.imageForURL("bundle://KXKit.bundle/images/dot.png").isNull());
    core::NotificationCenter::shared().post(ui::kApplicationDidReceiveMemoryWarningNotification);
    EXPECT_TRUE(cache.imageForURL("a", false).isNull());
    EXPECT_TRUE(cache.imageForURL("bundle://KXKit.bundle/images/dot.png", false).isNull());
    // A bundle image comes back from its file.
    EXPECT_FALSE(cache.imageForURL("bundle://KXKit.bundle/images/dot.png").isNull());
}

TEST_F(URLCacheTest, KeptImagesShareTheBudgetOfDecodedPictures) {
    // Room for two 100 × 100 images beside what the process keeps: a third
    // lets the least recently used one go; a look-up counts as a use.
    core::LruBudget& budget = ui::decodedPictureBudget();
    const int64_t oldLimit = budget.limit(), image = 100 * 100 * 4;
    budget.setLimit(budget.used() + 2 * image);
    cache.storeImage(gfx::Image::filled(100, 100, gfx::Color::black()), "a");
    cache.storeImage(gfx::Image::filled(100, 100, gfx::Color::black()), "b");
    EXPECT_FALSE(cache.imageForURL("a", false).isNull());  // a is now the most recent
    cache.storeImage(gfx::Image::filled(100, 100, gfx::Color::black()), "c");
    EXPECT_TRUE(cache.hasImageForURL("a"));
    EXPECT_FALSE(cache.hasImageForURL("b"));
    EXPECT_TRUE(cache.hasImageForURL("c"));
    // A bundle image that went is read from its file again.
    ASSERT_FALSE(cache.imageForURL("bundle://KXKit.bundle/images/dot.png").isNull());
    budget.releaseUnpinned();
    EXPECT_FALSE(cache.hasImageForURL("bundle://KXKit.bundle/images/dot.png"));
    EXPECT_FALSE(cache.imageForURL("bundle://KXKit.bundle/images/dot.png").isNull());
    // Images the table forgets leave the budget.
    const int64_t before = budget.used();
    cache.removeAllImages();
    EXPECT_EQ(budget.used(), before - 4 * 3 * 4);
    budget.setLimit(oldLimit);
}

TEST_F(URLCacheTest, KeysAndTheirFiles) {
    EXPECT_EQ(KXURLCache::keyForURL(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(KXURLCache::keyForURL("http://example.com/a.png"), KXURLCache::keyForURL("http://example.com/a.png"));
    EXPECT_NE(KXURLCache::keyForURL("http://example.com/a.png"), KXURLCache::keyForURL("http://example.com/b.png"));
    EXPECT_EQ(cache.name(), "KXKitTest");
    EXPECT_EQ(cache.cachePath(), core::Paths::cache() + "/KXKitTest");
    EXPECT_TRUE(core::isDirectory(cache.cachePath()));

    const std::string key = KXURLCache::keyForURL("http://example.com/a.png");
    auto path = cache.cachePathForKey(key);
    ASSERT_TRUE(path.ok());
    EXPECT_EQ(*path, cache.cachePath() + "/" + key);
    ASSERT_TRUE(core::writeFileAtomic(*path, "data").ok());

    // Invalidating keeps the file but dates it back by the invalidation age.
    EXPECT_EQ(cache.invalidationAge(), 86400);
    cache.setInvalidationAge(3600);
    ASSERT_TRUE(cache.invalidateKey(key).ok());
    EXPECT_TRUE(core::fileExists(*path));
    auto modified = core::modificationDate(*path);
    ASSERT_TRUE(modified.ok());
    EXPECT_NEAR(*modified, core::date::now() - 3600, 5);

    ASSERT_TRUE(cache.removeKey(key).ok());
    EXPECT_FALSE(core::fileExists(*path));
    EXPECT_TRUE(cache.removeKey(key).ok());  // nothing left to remove
    EXPECT_FALSE(cache.invalidateKey(key).ok());

    // A key is one plain file name, never a path.
    for (const char* bad : {"../x", "a/b", "", ".."}) {
        EXPECT_FALSE(cache.cachePathForKey(bad).ok()) << bad;
        EXPECT_FALSE(cache.removeKey(bad).ok()) << bad;
    }
}

TEST_F(URLCacheTest, DataFilesByKey) {
    const std::string key = KXURLCache::keyForURL("http://example.com/data");
    EXPECT_FALSE(cache.dataForKey(key, 0));
    ASSERT_TRUE(cache.storeData(core::Bytes("first\0bytes", 11), key).ok());
    ASSERT_TRUE(cache.storeData(core::Bytes("second", 6), key).ok());  // replaces

    double stamp = 0;
    auto data = cache.dataForKey(key, 0, &stamp);
    ASSERT_TRUE(data);
    EXPECT_EQ(*data, "second");
    EXPECT_NEAR(stamp, core::date::now(), 5);

    // A file older than the age limit counts as missing and stays.
    auto path = cache.cachePathForKey(key);
    ASSERT_TRUE(path.ok());
    ASSERT_TRUE(core::setModificationDate(*path, core::date::now() - 100).ok());
    EXPECT_FALSE(cache.dataForKey(key, 60));
    EXPECT_TRUE(core::fileExists(*path));
    EXPECT_TRUE(cache.dataForKey(key, 0));    // no limit
    EXPECT_TRUE(cache.dataForKey(key, 600));  // within the limit

    // Another cache over the same folder (the next run) finds the file.
    KXURLCache again("KXKitTest");
    auto reread = again.dataForKey(key, 0);
    ASSERT_TRUE(reread);
    EXPECT_EQ(*reread, "second");

    // Keys that are no plain file name are refused.
    EXPECT_FALSE(cache.storeData("x", "../escape").ok());
    EXPECT_FALSE(cache.dataForKey("../escape", 0));
}

TEST(URLCacheShared, OneInstanceNamedKXKit) {
    EXPECT_EQ(&KXURLCache::sharedCache(), &KXURLCache::sharedCache());
    EXPECT_EQ(KXURLCache::sharedCache().name(), "KXKit");
}

}  // namespace
