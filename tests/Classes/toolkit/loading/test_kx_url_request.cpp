/*
 * Builds requests from address strings and checks what they carry, then runs response objects on
 * payloads made in the test, with no network in between. A request supplies the address and cache
 * key. A response receives that request, an optional head and a payload, and turns the payload
 * into an image or plain bytes. Decoded images can also land in the shared KXURLCache, so the
 * image tests check both the response and that cache. Since the cache outlives a single test, the
 * fixture clears its images before and after.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "LoadingTestSupport.h"
#include "crypto/Crypto.h"
#include "graphics/Image.h"
#include "net/AsyncHttp.h"
#include "toolkit/loading/KXURLCache.h"
#include "toolkit/loading/KXURLRequest.h"
#include "toolkit/loading/KXURLResponse.h"

using loadingtest::Recorder;

namespace {

// Encodes a solid image so that the decoder gets a real payload of known size. If encoding fails,
// the expectation is recorded and empty bytes come back, which avoids reading the value of a
// failed result.
core::Bytes pngBytes(int w, int h) {
    auto bytes = gfx::Image::filled(w, h, gfx::Color(0, 1, 0)).encodePNG();
    EXPECT_TRUE(bytes.ok());
    return bytes.ok() ? *bytes : core::Bytes();
}

TEST(URLRequest, FourPartAddresses) {
    struct Case {
        std::string given;
        std::string url;
        bool headers;
        std::string cookie, userAgent, refer;
    };
    // The headers flag tells "present but empty" from "absent". Three separators alone give four
    // empty parts, so the three headers exist and hold empty strings, while a plain address leaves
    // them without a value.
    const Case cases[] = {
        {"http://a/x.png<->sid=1<->Agent/1<->http://a/t", "http://a/x.png", true, "sid=1", "Agent/1", "http://a/t"},
        {"<-><-><->", "", true, "", "", ""},
        // Three or five parts: the whole string, separators included, is the address.
        {"http://a/x.png<->sid=1<->Agent/1", "http://a/x.png<->sid=1<->Agent/1", false, "", "", ""},
        {"a<->b<->c<->d<->e", "a<->b<->c<->d<->e", false, "", "", ""},
        {"http://a/x.png", "http://a/x.png", false, "", "", ""},
        {"a<-b<->c<->d", "a<-b<->c<->d", false, "", "", ""},  // three parts
    };
    for (const Case& c : cases) {
        auto request = KXURLRequest::requestWithURL(c.given, nullptr);
        EXPECT_EQ(request->URL(), c.url) << c.given;
        // These must be ASSERTs because the optionals are dereferenced below. A failure ends the
        // whole test, so the cases after it do not run.
        ASSERT_EQ(request->cookie().has_value(), c.headers) << c.given;
        ASSERT_EQ(request->userAgent().has_value(), c.headers) << c.given;
        ASSERT_EQ(request->refer().has_value(), c.headers) << c.given;
        if (c.headers) {
            EXPECT_EQ(*request->cookie(), c.cookie);
            EXPECT_EQ(*request->userAgent(), c.userAgent);
            EXPECT_EQ(*request->refer(), c.refer);
        }
    }
}

TEST(URLRequest, InitialValues) {
    auto request = KXURLRequest::request();
    EXPECT_EQ(request->URL(), "");
    EXPECT_TRUE(request->delegates().empty());
    EXPECT_EQ(request->cachePolicy(), 7);
    EXPECT_EQ(request->cacheExpirationAge(), 0);
    EXPECT_FALSE(request->timestamp());
    EXPECT_FALSE(request->userInfo().has_value());
    EXPECT_FALSE(request->isLoading());
    EXPECT_TRUE(request->shouldHandleCookies());
    EXPECT_FALSE(request->respondedFromCache());
    EXPECT_EQ(request->response(), nullptr);
    EXPECT_EQ(KXURLRequest::requestWithURL("http://x/", nullptr)->description(), "<KXURLRequest http://x/>");
}

TEST(URLRequest, CacheKeyIsTheMD5OfTheAddressAndIsKept) {
    auto request = KXURLRequest::requestWithURL("http://example.com/a.png", nullptr);
    // The key has to be read before setURL. From then on it stays with the request, so a request
    // moved to b.png still answers with the key of a.png.
    const std::string key = request->cacheKey();
    EXPECT_EQ(key, crypto::md5Hex("http://example.com/a.png"));
    EXPECT_EQ(key, KXURLCache::keyForURL("http://example.com/a.png"));
    // An MD5 digest is 16 bytes, written as two lower-case hex digits each.
    EXPECT_EQ(key.size(), 32u);
    EXPECT_EQ(key.find_first_not_of("0123456789abcdef"), std::string::npos);
    request->setURL("http://example.com/b.png");
    EXPECT_EQ(request->cacheKey(), key);
    // The four-part form keys by the address alone.
    EXPECT_EQ(KXURLRequest::requestWithURL("http://example.com/a.png<->c<->u<->r", nullptr)->cacheKey(), key);
}

TEST(URLRequest, DelegatesAreNotOwned) {
    auto gone = std::make_unique<Recorder>("gone");
    Recorder kept("kept");
    auto request = KXURLRequest::requestWithURL("http://x/", gone.get());
    EXPECT_EQ(request->delegates(), std::vector<KXURLRequestDelegate*>{gone.get()});
    EXPECT_TRUE(request->hasDelegate(gone.get()));
    EXPECT_FALSE(request->hasDelegate(&kept));
    EXPECT_FALSE(request->hasDelegate(nullptr));
    // Destroying a delegate while the request lives must empty the list. A pointer left behind
    // would be called by forEachDelegate after its object is gone.
    gone.reset();
    EXPECT_TRUE(request->delegates().empty());
    int calls = 0;
    request->forEachDelegate([&](KXURLRequestDelegate&) { ++calls; });
    EXPECT_EQ(calls, 0);

    // A copy is a delegate of its own.
    auto other = KXURLRequest::requestWithURL("http://x/", &kept);
    // Being a delegate goes by object identity: copying a registered Recorder does not register
    // the copy.
    Recorder copy(kept);
    EXPECT_TRUE(other->hasDelegate(&kept));
    EXPECT_FALSE(other->hasDelegate(&copy));
}

TEST(URLRequest, UserInfoIsHandedBack) {
    auto request = KXURLRequest::request();
    auto node = std::make_shared<int>(42);
    request->setUserInfo(node);
    // The cast must name the stored type exactly, shared_ptr<int>, or any_cast throws. Equal
    // pointers show that the same object came back, not an equal one.
    auto back = std::any_cast<std::shared_ptr<int>>(request->userInfo());
    EXPECT_EQ(back.get(), node.get());
}

// ---------------------------------------------------------------- responses

class ImageResponseTest : public ::testing::Test {
protected:
    // The tests share one address, so an image left by an earlier test would be handed out instead
    // of the new payload being decoded.
    void SetUp() override { KXURLCache::sharedCache().removeAllImages(); }
    void TearDown() override { KXURLCache::sharedCache().removeAllImages(); }
    std::shared_ptr<KXURLRequest> request = KXURLRequest::requestWithURL("http://img.test/a.png", nullptr);
    KXURLImageResponse response;
    net::ResponseHead head;
};

TEST_F(ImageResponseTest, DecodesLoadedBytesAndKeepsThemInMemory) {
    ASSERT_TRUE(response.requestProcessResponseData(*request, &head, pngBytes(4, 3)).ok());
    ASSERT_FALSE(response.image().isNull());
    EXPECT_EQ(response.image().size(), gfx::Size(4, 3));
    gfx::Image cached = KXURLCache::sharedCache().imageForURL(request->URL(), false);
    EXPECT_TRUE(cached.sameData(response.image()));

    // A second response for the address takes the image in memory, not the bytes.
    KXURLImageResponse second;
    // The 9 by 9 payload differs from the cached 4 by 3 image on purpose: had it been decoded, the
    // data could not match.
    ASSERT_TRUE(second.requestProcessResponseData(*request, &head, pngBytes(9, 9)).ok());
    EXPECT_TRUE(second.image().sameData(response.image()));
}

TEST_F(ImageResponseTest, AnswersFromACacheAreNotStoredAgain) {
    // The flag must be set before processing. The image is still decoded and handed out, but
    // memory stays empty.
    request->setRespondedFromCache(true);
    ASSERT_TRUE(response.requestProcessResponseData(*request, nullptr, pngBytes(4, 3)).ok());
    EXPECT_FALSE(response.image().isNull());
    EXPECT_FALSE(KXURLCache::sharedCache().hasImageForURL(request->URL()));
}

TEST_F(ImageResponseTest, LargeImagesAreHandedOutButNotKept) {
    // At 400 by 600 the image has 240000 pixels and is not stored, whereas the 4 by 3 one above
    // is.
    ASSERT_TRUE(response.requestProcessResponseData(*request, &head, pngBytes(400, 600)).ok());
    EXPECT_EQ(response.image().size(), gfx::Size(400, 600));
    EXPECT_FALSE(KXURLCache::sharedCache().hasImageForURL(request->URL()));
}

TEST_F(ImageResponseTest, BytesThatAreNoImageFail) {
    // A failed decode leaves nothing behind: the response has no image and the cache has no entry.
    core::Status result = response.requestProcessResponseData(*request, &head, core::Bytes("<html>not found</html>"));
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().domain, kKXNetworkErrorDomain);
    EXPECT_EQ(result.error().code, kKXErrorInvalidImage);
    EXPECT_TRUE(response.image().isNull());
    EXPECT_FALSE(KXURLCache::sharedCache().hasImageForURL(request->URL()));
}

TEST_F(ImageResponseTest, DecodedImagesAndEmptyData) {
    gfx::Image image = gfx::Image::filled(2, 2, gfx::Color::black());
    // An image that is already decoded is taken as it is and shares its data with the original.
    ASSERT_TRUE(response.requestProcessResponseData(*request, nullptr, image).ok());
    EXPECT_TRUE(response.image().sameData(image));
    KXURLImageResponse empty;
    // A payload with no content counts as success and leaves the image null, unlike bytes that
    // cannot be decoded.
    EXPECT_TRUE(empty.requestProcessResponseData(*request, nullptr, std::monostate()).ok());
    EXPECT_TRUE(empty.image().isNull());
}

TEST(DataResponse, KeepsTheBytes) {
    auto request = KXURLRequest::request();
    KXURLDataResponse response;
    // The length is given because the text holds a zero byte, at which a plain C string would end.
    ASSERT_TRUE(response.requestProcessResponseData(*request, nullptr, core::Bytes("a\0b", 3)).ok());
    EXPECT_EQ(response.data(), core::Bytes("a\0b", 3));
}

}  // namespace
