// The picture loaders against a local picture server: the download gate
// (three at a time, duplicates joined), the file cache, placeholders that are
// never stored, the cookie's host rule, the activity indicator, cancelling.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include <sys/stat.h>

#include "backend/Headless.h"
#include "content/GifIconLoader.h"
#include "content/ZBDownloadGate.h"
#include "content/ZBIconLoader.h"
#include "content/ZBImageLoader.h"
#include "core/Files.h"
#include "core/Notifications.h"
#include "core/Text.h"
#include "core/Worker.h"
#include "loader_test_support.h"
#include "platform/graphics/GfxTestUtil.h"
#include "support/Door.h"
#include "services/ShellState.h"
#include "services/XMLRPCRequest.h"
#include "services/ZBCacheManager.h"
#include "toolkit/loading/KXNetworkActivity.h"
#include "ui/Button.h"
#include "ui/ImageView.h"
#include "ui/PictureBudget.h"

namespace {

using loadertest::waitFor;

class LoaderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        server_ = new loadertest::PictureServer();
        ASSERT_TRUE(server_->start()) << server_->server.error();
        server_->put("good.png", loadertest::png(400, 300));
        server_->put("small.png", loadertest::png(40, 30));
        server_->put("wide.png", loadertest::png(2000, 120));
        server_->put("tiny.png", loadertest::png(1, 1));
        server_->put("huge.png", loadertest::pngHeaderOnly(30000, 30000));
        server_->put("photo.jpg", loadertest::jpeg(1500, 1200));
    }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }
    void SetUp() override {
        ZBImageLoaderLog::setLogger([this](const std::string& url, const core::Value&) {
            std::lock_guard lock(logMutex_);
            logged_.push_back(url);
        });
        ShellState::setCurrentForum(forumURL(), "Picture forum", 7);
    }
    void TearDown() override {
        // Downloads and lookups still running end before the next test.
        EXPECT_TRUE(core::waitForIdle(15));
        ZBImageLoaderLog::setLogger(nullptr);
        ShellState::resetCurrentForum();
    }
    static std::string forumURL() { return server_->url("/forum/"); }
    // A unique address of a served path for this test.
    static std::string address(const std::string& path) {
        static std::atomic<int> n{0};
        return server_->url(path) + "?n=" + std::to_string(++n);
    }
    static std::string pathOf(const std::string& url) {
        const auto at = url.find('/', std::string("http://").size());
        return url.substr(at);
    }
    static size_t requestCount(const std::string& url) { return server_->requests(pathOf(url)).size(); }
    // The server notes a request after it has answered, so a download can
    // end before its note: the count once at least `atLeast` are noted (or
    // the wait gives up), for checks of an exact number.
    static size_t requestsNoted(const std::string& url, size_t atLeast) {
        (void)loadertest::waitFor([&] { return requestCount(url) >= atLeast; });
        return requestCount(url);
    }
    static std::shared_ptr<ui::ImageView> imageView() {
        return ui::View::make<ui::ImageView>(gfx::Rect(0, 0, 77, 77));
    }
    // The picture was decoded to cover a square of `points` on this screen,
    // and no larger.
    static void expectCovers(const gfx::Image& picture, double points) {
        const int side = ZBLoaderSupport::shownPixels(points).width;
        EXPECT_EQ(std::min(picture.pixelWidth(), picture.pixelHeight()), side)
            << picture.pixelWidth() << " x " << picture.pixelHeight();
    }
    size_t logCount(const std::string& url) {
        std::lock_guard lock(logMutex_);
        return size_t(std::count(logged_.begin(), logged_.end(), url));
    }

    static loadertest::PictureServer* server_;
    std::mutex logMutex_;
    std::vector<std::string> logged_;
};

loadertest::PictureServer* LoaderTest::server_ = nullptr;

// ---- support: request, records, decoding ------------------------------------------------------

// The session cookie goes where the forum's own calls send it: the forum's
// scheme, host and port, or https on the same host for an http forum; never
// another port of the host, a name below it, or plain http from an https
// forum.
TEST(LoaderSupport, CookieGoesOnlyToTheForumsOwnPlace) {
    struct Case {
        const char* forum;
        const char* url;
        bool cookie;
    } cases[] = {
        {"http://forum.example/plexo/", "http://forum.example/pics/a.png", true},
        {"http://forum.example/plexo/", "http://FORUM.example:80/pics/a.png", true},
        {"http://forum.example/plexo/", "https://forum.example/pics/a.png", true},
        {"http://forum.example/plexo/", "http://forum.example:8080/a.png", false},
        {"http://forum.example/plexo/", "https://forum.example:8443/a.png", false},
        {"http://forum.example/plexo/", "https://img.forum.example/a.png", false},
        {"http://forum.example/plexo/", "http://www.forum.example/a.png", false},
        {"http://forum.example/plexo/", "http://evilforum.example/a.png", false},
        {"http://forum.example/plexo/", "http://forum.example.evil.net/a.png", false},
        {"http://forum.example/plexo/", "http://other.example/forum.example/a.png", false},
        {"http://forum.example/plexo/", "http://other.example/a.png?h=forum.example", false},
        {"http://forum.example/plexo/", "ftp://forum.example/a.png", false},
        {"https://secure.example/", "https://secure.example/a.png", true},
        {"https://secure.example/", "http://secure.example/a.png", false},
        {"https://secure.example/", "http://secure.example:443/a.png", false},
        {"http://127.0.0.1:8000/forum/", "http://127.0.0.1:8000/a.png", true},
        {"http://127.0.0.1:8000/forum/", "http://127.0.0.1:8001/a.png", false},
        {"http://127.0.0.1:8000/forum/", "http://localhost:8000/a.png", false},
        {"", "http://forum.example/a.png", false},
    };
    for (const Case& c : cases) {
        if (*c.forum)
            ZBCacheManager::sharedInstance().SaveForumConfigStringKeyForumURL(core::Value("sid=42"),
                                                                              kZBCurrentCookieKey, c.forum);
        ZBLoaderSupport::RequestRules rules;
        rules.forumURL = c.forum;
        bool sent = false;
        for (const auto& [name, value] : ZBLoaderSupport::requestHeaders(c.url, rules))
            if (name == "Cookie") sent = (value == "sid=42");
        EXPECT_EQ(sent, c.cookie) << c.forum << " -> " << c.url;
    }
}

TEST(LoaderSupport, AddressIsSentDecodedButNamedAsGiven) {
    EXPECT_EQ(ZBLoaderSupport::addressToSend("http://a.example/p.php?x=1&amp;y=my pic.png"),
              "http://a.example/p.php?x=1&y=my%20pic.png");
    EXPECT_NE(ZBImageLoader::thumbnailPath("http://a.example/p.php?x=1&amp;y=2"),
              ZBImageLoader::thumbnailPath("http://a.example/p.php?x=1&y=2"));
    // One fixed hash: names must be found again by the next version.
    EXPECT_EQ(ZBLoaderSupport::fileNameHash("http://forum.example/a.png"), "1170634273");
    EXPECT_EQ(ZBImageLoader::thumbnailPath("http://forum.example/a.png"),
              core::Paths::cache() + "/TempImage/VTRF_small1170634273.jpg");
}

TEST(LoaderSupport, RecordsHoldTheirAddressAndAMismatchIsAMiss) {
    testsupport::TempDir dir;
    const std::string path = dir.file("sub/rec.jpg");
    ASSERT_TRUE(ZBLoaderSupport::writeRecord(path, "http://a/1.png", "PICTURE"));
    EXPECT_EQ(ZBLoaderSupport::readRecord(path, "http://a/1.png").value_or(""), "PICTURE");
    // Another address with the same file name (a collision) reads as a miss.
    EXPECT_FALSE(ZBLoaderSupport::readRecord(path, "http://a/2.png"));
    EXPECT_FALSE(ZBLoaderSupport::readRecord(path, "http://a/1.pn"));
    // Files of another shape are misses, never garbage.
    for (const std::string& bytes : {std::string(""), std::string("PICTURE"), std::string("ZBREC1\n99\nhttp://a/1.png"),
                                    std::string("ZBREC1\nx\nhttp://a/1.pngP")}) {
        ASSERT_TRUE(testsupport::writeFile(path, bytes));
        EXPECT_FALSE(ZBLoaderSupport::readRecord(path, "http://a/1.png")) << bytes;
    }
}

TEST(LoaderSupport, CapsApplyBeforeDecodingAndTruncationIsAnError) {
    const std::string good = loadertest::png(64, 48);
    struct Case {
        const char* name;
        std::string bytes;
        int64_t code;
    } cases[] = {
        {"huge dimensions", loadertest::pngHeaderOnly(30000, 30000), gfx::imageerr::TooLarge},
        {"truncated png", good.substr(0, good.size() / 2), gfx::imageerr::Corrupt},
        {"html", "<html><body>hello</body></html>", gfx::imageerr::UnknownFormat},
        {"empty", "", gfx::imageerr::Empty},
    };
    for (const Case& c : cases) {
        auto r = ZBLoaderSupport::decodePicture(c.bytes);
        ASSERT_FALSE(r) << c.name;
        EXPECT_EQ(r.error().code, c.code) << c.name << ": " << r.error().describe();
    }
    const std::string photo = loadertest::jpeg(300, 200);
    EXPECT_FALSE(ZBLoaderSupport::decodePicture(photo.substr(0, photo.size() * 2 / 3))) << "truncated jpeg";
    ASSERT_TRUE(ZBLoaderSupport::decodePicture(good));
}

// ---- post image loader ------------------------------------------------------------------------

TEST_F(LoaderTest, ThumbnailIsShownAndItsFourCopiesAreStored) {
    auto loader = ZBImageLoader::create();
    auto view = imageView();
    const std::string url = address("/files/good.png");
    loader->getImageFromURLImageViewPostInfo(url, view, core::Value({{"postID", core::Value("9")}}));
    ASSERT_TRUE(waitFor([&] { return !view->image().isNull(); }));
    // 400 × 300: longer side 154, aspect kept, scaled to fill its 77-point view.
    EXPECT_EQ(view->image().pixelWidth(), 154);
    EXPECT_EQ(view->image().pixelHeight(), 115);
    EXPECT_EQ(view->contentMode(), gfx::ContentMode::AspectFill);
    EXPECT_TRUE(view->clipsToBounds());
    ASSERT_TRUE(waitFor([&] { return loader->runningDownloads() == 0 && logCount(url) == 1; }));
    const std::string body = testsupport::readFile(server_->folder.file("good.png"));
    EXPECT_EQ(ZBLoaderSupport::readRecord(ZBImageLoader::originalPath(url), url).value_or(""), body);
    EXPECT_EQ(ZBLoaderSupport::readRecord(ZBImageLoader::fullSizePath(url), url).value_or(""), body);
    const auto thumb = ZBLoaderSupport::readRecord(ZBImageLoader::thumbnailPath(url), url);
    ASSERT_TRUE(thumb);
    EXPECT_EQ(ZBLoaderSupport::readRecord(ZBImageLoader::galleryThumbnailPath(url), url).value_or(""), *thumb);

    // A second screen takes the file at once, without the network, decoded
    // at the size it shows it (no larger than the 77 points it covers).
    auto other = ZBImageLoader::create();
    auto view2 = imageView();
    other->getImageFromURLImageViewPostInfo(url, view2, core::Value());
    EXPECT_EQ(view2->image().sourcePixelWidth(), 154);
    expectCovers(view2->image(), 77);
    EXPECT_EQ(view2->contentMode(), gfx::ContentMode::AspectFill);
    EXPECT_EQ(requestsNoted(url, 1), 1u);
    EXPECT_EQ(logCount(url), 2u);
}

TEST_F(LoaderTest, ThumbnailSizesFollowTheReductionRules) {
    struct Case {
        const char* file;
        int width, height;
        gfx::ContentMode mode;
    } cases[] = {
        {"/files/small.png", 40, 30, gfx::ContentMode::Center},       // smaller than 77: centred, not clipped
        {"/files/wide.png", 2000, 120, gfx::ContentMode::AspectFill},  // 120 is not above 154: kept
        {"/files/photo.jpg", 154, 123, gfx::ContentMode::AspectFill},
    };
    auto loader = ZBImageLoader::create();
    for (const Case& c : cases) {
        auto view = imageView();
        loader->getImageFromURLImageViewPostInfo(address(c.file), view, core::Value());
        ASSERT_TRUE(waitFor([&] { return !view->image().isNull(); })) << c.file;
        EXPECT_EQ(view->image().pixelWidth(), c.width) << c.file;
        EXPECT_EQ(view->image().pixelHeight(), c.height) << c.file;
        EXPECT_EQ(view->contentMode(), c.mode) << c.file;
    }
}

TEST_F(LoaderTest, FailedDownloadsShowThePlaceholderButStoreNothing) {
    const char* paths[] = {"/html/x.png", "/missing/good.png", "/truncated/photo.jpg", "/files/tiny.png",
                           "/files/huge.png", "/files/nothing-here.png"};
    auto loader = ZBImageLoader::create();
    for (const char* path : paths) {
        const std::string url = address(path);
        auto view = imageView();
        loader->getImageFromURLImageViewPostInfo(url, view, core::Value());
        ASSERT_TRUE(waitFor([&] { return !view->image().isNull() && loader->runningDownloads() == 0; })) << path;
        EXPECT_EQ(view->image().pixelWidth(), 79) << path;  // the broken-image picture
        for (const std::string& file : {ZBImageLoader::thumbnailPath(url), ZBImageLoader::fullSizePath(url),
                                        ZBImageLoader::originalPath(url), ZBImageLoader::galleryThumbnailPath(url)})
            EXPECT_FALSE(core::fileExists(file)) << path;
        // The next view of the address tries again.
        const size_t before = requestCount(url);
        EXPECT_GE(before, 1u) << path;
        auto again = imageView();
        loader->getImageFromURLImageViewPostInfo(url, again, core::Value());
        ASSERT_TRUE(waitFor([&] { return requestCount(url) > before && loader->runningDownloads() == 0; })) << path;
    }
}

TEST_F(LoaderTest, DuplicateRequestsAreJoinedIntoOneDownload) {
    auto loader = ZBImageLoader::create();
    const std::string url = address("/slow/0.3/good.png");
    std::vector<std::shared_ptr<ui::ImageView>> views;
    for (int i = 0; i < 4; ++i) {
        views.push_back(imageView());
        loader->getImageFromURLImageViewPostInfo(url, views.back(), core::Value());
    }
    ASSERT_TRUE(waitFor([&] {
        for (auto& v : views)
            if (v->image().isNull()) return false;
        return true;
    }));
    // One from the download, the others from the file it wrote.
    for (auto& v : views) EXPECT_EQ(v->image().sourcePixelWidth(), 154);
    EXPECT_EQ(requestsNoted(url, 1), 1u);
}

// A request that waited in line while another screen's loader kept the same
// picture takes the kept picture when its slot comes: the address is
// downloaded once. Every loader's slots are filled with held downloads first.
TEST_F(LoaderTest, APictureKeptWhileARequestWaitsIsNotDownloadedAgain) {
    struct Road {
        std::function<void(const std::string& url, const std::shared_ptr<ui::ImageView>& view)> show;
        std::function<int()> running;
    };
    auto shown = [](const ui::ImageView& v) { return !v.image().isNull(); };
    struct Case {
        const char* name;
        const char* picture;
        int slots;
        std::function<Road()> make;
        std::function<bool(const ui::ImageView&)> shows;
        // Sub-forum icons kept before their slot are announced for the rows
        // to read, not put into the view.
        bool announced = false;
    } cases[] = {
        {"thumbnail", "good.png", 3,
         [] {
             auto l = ZBImageLoader::create();
             return Road{[l](auto& url, auto& v) { l->getImageFromURLImageViewPostInfo(url, v, core::Value()); },
                         [l] { return l->runningDownloads(); }};
         },
         shown},
        {"avatar", "good.png", 2,
         [] {
             auto l = ZBIconLoader::initWithURLString(forumURL());
             return Road{[l](auto& url, auto& v) { l->getIconFromURLIconViewIconURL("erin", v, url); },
                         [l] { return l->runningDownloads(0); }};
         },
         shown},
        {"forum icon", "good.png", 2,
         [] {
             auto l = ZBIconLoader::initWithURLString(forumURL());
             return Road{[l](auto& url, auto& v) { l->getSubForumIconFromNetwork("Forum", v, url, 40); },
                         [l] { return l->runningDownloads(1); }};
         },
         // The picture, not the placeholder of a failure.
         [](const ui::ImageView& v) { return v.image().sourcePixelWidth() == 400; }, true},
        {"logo", "good.png", 4,
         [] {
             auto l = ZBLogoLoader::create();
             return Road{[l](auto& url, auto& v) { l->getLogoFromURLImageViewRefresh(url, v, false); },
                         [l] { return l->runningDownloads(); }};
         },
         shown},
        {"animated avatar", "anim.gif", 2,
         [] {
             auto l = GifIconLoader::initWithURLString(forumURL());
             return Road{[l](auto& url, auto& v) { l->getIconGifFromURLIconViewIconGifURL("erin", v, url); },
                         [l] { return l->runningDownloads(); }};
         },
         [](const ui::ImageView& v) { return v.isAnimating(); }},
    };
    server_->put("anim.gif", loadertest::gif(40, 40, {loadertest::solidFrame(40, 40, 1, 10),
                                                      loadertest::solidFrame(40, 40, 2, 10)}));
    std::vector<std::string> announced;
    auto obs = core::NotificationCenter::shared().addObserver(kZBGetForumLogoOk, nullptr, [&](const core::Notification& n) {
        if (auto* p = n.payloadAs<ZBForumIconLoaded>()) announced.push_back(p->url);
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string held = std::string("held-") + c.picture;
        server_->put(held, testsupport::readFile(server_->folder.file(c.picture)));
        std::remove(server_->folder.file(held + ".go").c_str());
        Road first = c.make();
        std::vector<std::shared_ptr<ui::ImageView>> busy;
        for (int i = 0; i < c.slots; ++i) {
            busy.push_back(imageView());
            first.show(address("/held/" + held), busy.back());
        }
        ASSERT_TRUE(waitFor([&] { return first.running() == c.slots; }));
        const std::string url = address(std::string("/files/") + c.picture);
        auto waiting = imageView();
        first.show(url, waiting);

        Road second = c.make();
        auto other = imageView();
        second.show(url, other);
        ASSERT_TRUE(waitFor([&] { return c.shows(*other) && second.running() == 0; }));
        EXPECT_EQ(requestsNoted(url, 1), 1u);
        EXPECT_FALSE(c.shows(*waiting));
        auto arrived = [&] {
            return c.announced ? std::count(announced.begin(), announced.end(), url) == 2 : c.shows(*waiting);
        };

        server_->put(held + ".go", "");
        ASSERT_TRUE(waitFor([&] { return arrived() && first.running() == 0; }));
        ASSERT_TRUE(core::waitForIdle(15));
        EXPECT_EQ(requestsNoted(url, 1), 1u);
    }
}

TEST(DownloadGate, TheIndicatorTurnsOffOnlyWhenTheLastDownloadEnds) {
    ZBDownloadGate first, second;  // two loaders of two screens
    const ZBDownloadGate::Rules rules;
    // Downloads of earlier tests have ended first.
    ASSERT_TRUE(core::waitForIdle(15));
    ASSERT_TRUE(waitFor([] { return KXNetworkActivityCount() == 0; }));
    const int before = KXNetworkActivityCount();
    auto a1 = std::make_shared<testsupport::Door>(), a2 = std::make_shared<testsupport::Door>(),
         b1 = std::make_shared<testsupport::Door>();
    first.submit("http://a/1", rules, nullptr, [a1] { a1->pass(); });
    first.submit("http://a/2", rules, nullptr, [a2] { a2->pass(); });
    second.submit("http://a/1", rules, nullptr, [b1] { b1->pass(); });  // its own table
    EXPECT_TRUE(waitFor([&] { return KXNetworkActivityCount() == before + 3; }));
    a1->open();
    b1->open();
    EXPECT_TRUE(waitFor([&] { return first.running(0) == 1 && second.running(0) == 0; }));
    EXPECT_TRUE(waitFor([&] { return KXNetworkActivityCount() == before + 1; }));  // still on for the one left
    a2->open();
    ASSERT_TRUE(core::waitForIdle(15));
    EXPECT_TRUE(waitFor([&] { return KXNetworkActivityCount() == before; }));
    EXPECT_EQ(first.running(0), 0);
}

// Requests over the limit wait in line, first come first served, without a
// thread each; a request for an address in flight waits for that download's
// end and takes what it stored; a cancel drops what is lined up.
TEST(DownloadGate, RequestsWaitInLineAndTheSameAddressWaitsForItsDownload) {
    ASSERT_TRUE(core::waitForIdle(15));
    ZBDownloadGate gate;
    const ZBDownloadGate::Rules two{0, 2, true};
    std::mutex m;
    std::vector<std::string> order;
    std::set<std::string> stored;
    auto note = [&](const std::string& what) {
        std::lock_guard<std::mutex> lock(m);
        order.push_back(what);
    };
    std::map<std::string, std::shared_ptr<testsupport::Door>> doors;
    for (const char* url : {"http://p/1", "http://p/2", "http://p/3", "http://p/4"})
        doors[url] = std::make_shared<testsupport::Door>();
    auto download = [&](const std::string& url) {
        return [&, url, door = doors[url]] {
            note("get " + url);
            door->pass();
            std::lock_guard<std::mutex> lock(m);
            stored.insert(url);
        };
    };
    auto lookup = [&](const std::string& url) {
        return [&, url] {
            std::lock_guard<std::mutex> lock(m);
            const bool hit = stored.count(url) != 0;
            order.push_back(std::string(hit ? "hit " : "miss ") + url);
            return hit;
        };
    };
    for (const char* url : {"http://p/1", "http://p/2", "http://p/3", "http://p/1", "http://p/4"})
        gate.submit(url, two, lookup(url), download(url));
    ASSERT_TRUE(waitFor([&] { return gate.running(0) == 2; }));
    EXPECT_TRUE(gate.inFlight("http://p/1"));
    EXPECT_EQ(gate.waiting(), 3);  // p/3 and p/4 in line, the second p/1 on its address
    EXPECT_EQ(core::liveWorkers(), 2);  // only the downloads hold a thread
    doors["http://p/1"]->open();
    // p/1 ends: its second request finds the file, p/3 takes the slot.
    ASSERT_TRUE(waitFor([&] {
        std::lock_guard<std::mutex> lock(m);
        return std::count(order.begin(), order.end(), "hit http://p/1") == 1 &&
               std::count(order.begin(), order.end(), "get http://p/3") == 1;
    }));
    gate.cancel();  // p/4 is dropped before it takes a slot
    doors["http://p/2"]->open();
    doors["http://p/3"]->open();
    ASSERT_TRUE(core::waitForIdle(15));
    // Each ran once and p/4 never did; the workers note themselves in any
    // order, but p/3 and the second p/1 come only after p/1's download.
    std::vector<std::string> seen = order;
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<std::string>{"get http://p/1", "get http://p/2", "get http://p/3", "hit http://p/1"}));
    auto at = [&](const char* what) { return std::find(order.begin(), order.end(), what) - order.begin(); };
    EXPECT_LT(at("get http://p/1"), at("get http://p/3"));
    EXPECT_LT(at("get http://p/1"), at("hit http://p/1"));
    EXPECT_EQ(gate.waiting(), 0);
    EXPECT_EQ(gate.running(0), 0);
}

namespace {
// Downloads of a gate that note their start and then wait at a door of
// their own (opened by the test).
struct GateStarts {
    explicit GateStarts(ZBDownloadGate& g) : gate(g) {}
    void submit(const std::string& url, const ZBDownloadGate::Rules& rules) {
        auto door = std::make_shared<testsupport::Door>();
        doors[url] = door;
        gate.submit(url, rules, nullptr, [this, url, door] {
            {
                std::lock_guard<std::mutex> lock(m);
                started.push_back(url);
            }
            door->pass();
        });
    }
    ZBDownloadGate& gate;
    std::mutex m;
    std::vector<std::string> started;
    std::map<std::string, std::shared_ptr<testsupport::Door>> doors;
};
}  // namespace

// With one slot, a download running and three waiting, the order in which
// the waiting ones start: in arrival order, or newest first for a kind that
// asks for it (another kind in the same line keeps its own order).
TEST(DownloadGate, WaitingRequestsStartInArrivalOrderOrNewestFirst) {
    struct Case {
        bool newestFirst;
        std::vector<std::string> started;
    };
    const std::vector<Case> cases{
        {false, {"http://q/1", "http://q/2", "http://q/3", "http://q/4", "http://other/1", "http://other/2"}},
        {true, {"http://q/1", "http://q/4", "http://q/3", "http://q/2", "http://other/1", "http://other/2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.newestFirst ? "newest first" : "arrival order");
        ASSERT_TRUE(core::waitForIdle(15));
        ZBDownloadGate gate;
        const ZBDownloadGate::Rules one{0, 1, true, c.newestFirst};
        const ZBDownloadGate::Rules otherKind{1, 1, true, false};
        GateStarts starts(gate);
        auto submit = [&](const std::string& url, const ZBDownloadGate::Rules& rules) { starts.submit(url, rules); };
        auto& doors = starts.doors;
        submit("http://q/1", one);
        ASSERT_TRUE(waitFor([&] { return gate.running(0) == 1; }));
        submit("http://other/1", otherKind);
        ASSERT_TRUE(waitFor([&] { return gate.running(1) == 1; }));
        for (const char* url : {"http://q/2", "http://q/3"}) submit(url, one);
        submit("http://other/2", otherKind);
        submit("http://q/4", one);
        EXPECT_EQ(gate.waiting(), 4);
        // One slot: each start follows the end of the download before it,
        // so with every door open the starts come in the gate's order.
        for (const char* url : {"http://q/2", "http://q/3", "http://q/4", "http://q/1"}) doors[url]->open();
        doors["http://other/1"]->open();
        doors["http://other/2"]->open();
        ASSERT_TRUE(core::waitForIdle(15));
        std::vector<std::string> q, other;
        for (const std::string& u : starts.started) (u.rfind("http://q/", 0) == 0 ? q : other).push_back(u);
        std::vector<std::string> expectedQ, expectedOther;
        for (const std::string& u : c.started) (u.rfind("http://q/", 0) == 0 ? expectedQ : expectedOther).push_back(u);
        EXPECT_EQ(q, expectedQ);
        EXPECT_EQ(other, expectedOther);
    }
}

// Requests in the background (pictures fetched ahead of their view) start
// only when no other request of their kind waits; one whose token was
// cancelled while it waited never starts and frees its place in line.
TEST(DownloadGate, BackgroundRequestsStartAfterTheOthersAndStaleOnesNever) {
    ASSERT_TRUE(core::waitForIdle(15));
    ZBDownloadGate gate;
    const ZBDownloadGate::Rules one{0, 1, true};
    ZBDownloadGate::Rules ahead = one;
    ahead.background = true;
    ZBDownloadGate::Rules stale = ahead;
    stale.token = core::CancelToken();
    GateStarts starts(gate);
    auto submit = [&](const std::string& url, const ZBDownloadGate::Rules& rules) { starts.submit(url, rules); };
    const std::vector<std::string>& started = starts.started;
    submit("http://v/1", one);
    ASSERT_TRUE(waitFor([&] { return gate.running(0) == 1; }));
    submit("http://ahead/1", ahead);
    submit("http://ahead/2", stale);
    submit("http://v/2", one);
    submit("http://ahead/3", ahead);
    submit("http://v/3", one);
    EXPECT_EQ(gate.waiting(), 5);
    stale.token->cancel();
    for (auto& [url, door] : starts.doors) door->open();
    ASSERT_TRUE(core::waitForIdle(15));
    EXPECT_EQ(started, (std::vector<std::string>{"http://v/1", "http://v/2", "http://v/3", "http://ahead/1",
                                                 "http://ahead/3"}));
    EXPECT_EQ(gate.waiting(), 0);
    // A request submitted with a cancelled token is dropped at once.
    submit("http://ahead/4", stale);
    ASSERT_TRUE(core::waitForIdle(15));
    EXPECT_EQ(gate.waiting(), 0);
    EXPECT_EQ(started.size(), 5u);
}

// A picture fetched ahead lands in the file cache with its copies, shows
// nothing and logs nothing; the view that shows it later takes the file at
// once (and logs it then) without a second download. A failed one stores
// nothing, so its view downloads again.
TEST_F(LoaderTest, PicturesFetchedAheadAreInTheCacheBeforeTheirViewAsks) {
    struct Case {
        const char* path;
        bool stored;
    } cases[] = {
        {"/files/good.png", true},
        {"/files/photo.jpg", true},
        {"/html/x.png", false},
        {"/missing/good.png", false},
        {"/files/huge.png", false},
    };
    auto loader = ZBImageLoader::create();
    auto owner = std::make_shared<int>(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const std::string url = address(c.path);
        std::optional<bool> answered;
        loader->prefetchImageFromURL(url, core::CancelToken(), owner, [&](bool stored) { answered = stored; });
        ASSERT_TRUE(waitFor([&] { return answered.has_value(); }));
        EXPECT_EQ(*answered, c.stored);
        EXPECT_EQ(core::fileExists(ZBImageLoader::thumbnailPath(url)), c.stored);
        EXPECT_EQ(core::fileExists(ZBImageLoader::originalPath(url)), c.stored);
        EXPECT_EQ(logCount(url), 0u);
        // A failure tries the address as given too; the server notes each
        // request after answering it, so the wait is for all of them.
        const size_t expected = c.stored ? 1u : 2u;
        EXPECT_EQ(requestsNoted(url, expected), expected);
        const size_t before = requestCount(url);
        auto view = imageView();
        loader->getImageFromURLImageViewPostInfo(url, view, core::Value());
        if (c.stored) {
            // From the file, before this call returns.
            EXPECT_FALSE(view->image().isNull());
            EXPECT_EQ(logCount(url), 1u);
        } else {
            ASSERT_TRUE(waitFor([&] { return !view->image().isNull() && loader->runningDownloads() == 0; }));
            EXPECT_GT(requestsNoted(url, before + 1), before);
        }
        ASSERT_TRUE(core::waitForIdle(15));
        if (c.stored) {
            EXPECT_EQ(requestCount(url), before);
        }
        // Asked ahead again once stored: answered from the file.
        answered.reset();
        loader->prefetchImageFromURL(url, core::CancelToken(), owner, [&](bool stored) { answered = stored; });
        if (c.stored) {
            ASSERT_TRUE(waitFor([&] { return answered.has_value(); }));
            EXPECT_TRUE(*answered);
            EXPECT_EQ(requestCount(url), before);
        }
        ASSERT_TRUE(core::waitForIdle(15));
    }
}

// Pictures ahead wait behind the views' requests; those whose token is
// cancelled (the page moved on) or whose loader was cancelled never
// download, and an answer whose owner is gone never runs.
TEST_F(LoaderTest, PicturesAheadWaitForViewsAndEndWithTheirTokenOrOwner) {
    auto loader = ZBImageLoader::create();
    server_->put("ahead.png", loadertest::png(300, 200));
    std::vector<std::shared_ptr<ui::ImageView>> views;
    std::vector<std::string> shown;
    for (int i = 0; i < 3; ++i) {
        shown.push_back(address("/held/ahead.png"));
        views.push_back(imageView());
        loader->getImageFromURLImageViewPostInfo(shown.back(), views.back(), core::Value());
    }
    ASSERT_TRUE(waitFor([&] { return loader->runningDownloads() == 3; }));
    core::CancelToken leftPage, shownPage;
    auto gone = std::make_shared<int>(0);
    auto kept = std::make_shared<int>(0);
    int goneAnswers = 0, keptAnswers = 0;
    const std::string dropped = address("/files/good.png");
    const std::string ownerless = address("/files/good.png");
    const std::string ahead = address("/files/good.png");
    loader->prefetchImageFromURL(dropped, leftPage, kept, [&](bool) { ++keptAnswers; });
    loader->prefetchImageFromURL(ownerless, shownPage, gone, [&](bool) { ++goneAnswers; });
    loader->prefetchImageFromURL(ahead, shownPage, kept, [&](bool) { ++keptAnswers; });
    // A view that asks after them is served too (the gate's order is the
    // download gate's test).
    const std::string late = address("/files/small.png");
    auto lateView = imageView();
    loader->getImageFromURLImageViewPostInfo(late, lateView, core::Value());
    leftPage.cancel();
    gone.reset();
    server_->put("ahead.png.go", "");
    ASSERT_TRUE(waitFor([&] { return keptAnswers == 1 && loader->runningDownloads() == 0; }));
    ASSERT_TRUE(core::waitForIdle(15));
    EXPECT_FALSE(lateView->image().isNull());
    EXPECT_EQ(requestsNoted(ahead, 1), 1u);
    EXPECT_EQ(requestsNoted(ownerless, 1), 1u);
    EXPECT_TRUE(core::fileExists(ZBImageLoader::thumbnailPath(ownerless)));
    EXPECT_EQ(goneAnswers, 0);
    EXPECT_EQ(requestCount(dropped), 0u);
    EXPECT_FALSE(core::fileExists(ZBImageLoader::thumbnailPath(dropped)));
    EXPECT_EQ(keptAnswers, 1);
    // After the loader's cancel nothing is fetched ahead.
    loader->ThreadCancel();
    const std::string afterCancel = address("/files/good.png");
    loader->prefetchImageFromURL(afterCancel, core::CancelToken(), kept, [&](bool) { ++keptAnswers; });
    ASSERT_TRUE(core::waitForIdle(15));
    EXPECT_EQ(requestCount(afterCancel), 0u);
    EXPECT_EQ(keptAnswers, 1);
}

TEST_F(LoaderTest, AtMostThreeDownloadsRunAtOnceAndTheIndicatorCountsThemAll) {
    auto loader = ZBImageLoader::create();
    std::vector<std::shared_ptr<ui::ImageView>> views;
    for (int i = 0; i < 6; ++i) {
        views.push_back(imageView());
        loader->getImageFromURLImageViewPostInfo(address(i == 0 ? "/files/good.png" : "/slow/0.4/good.png"),
                                                 views.back(), core::Value());
    }
    int most = 0, mostShown = 0;
    ASSERT_TRUE(waitFor([&] {
        most = std::max(most, loader->runningDownloads());
        mostShown = std::max(mostShown, KXNetworkActivityCount());
        int shown = 0;
        for (auto& v : views) shown += v->image().isNull() ? 0 : 1;
        return shown == 6 && loader->runningDownloads() == 0;
    }, 20));
    EXPECT_EQ(most, 3);
    EXPECT_GE(mostShown, 2);
    ASSERT_TRUE(waitFor([] { return KXNetworkActivityCount() == 0; }));
}

TEST_F(LoaderTest, CancelledLoaderEndsWaitingRequestsWithoutDownloading) {
    auto loader = ZBImageLoader::create();
    std::vector<std::string> urls;
    std::vector<std::shared_ptr<ui::ImageView>> views;
    // The pictures are held by the server until the loader is cancelled.
    server_->put("cancel.png", loadertest::png(400, 300));
    for (int i = 0; i < 5; ++i) {
        urls.push_back(address("/held/cancel.png"));
        views.push_back(imageView());
        loader->getImageFromURLImageViewPostInfo(urls.back(), views.back(), core::Value());
    }
    ASSERT_TRUE(waitFor([&] { return loader->runningDownloads() == 3; }));
    loader->ThreadCancel();
    server_->put("cancel.png.go", "");
    ASSERT_TRUE(waitFor([&] { return loader->runningDownloads() == 0; }));
    ASSERT_TRUE(core::waitForIdle(15));
    size_t downloaded = 0;
    for (const auto& u : urls) downloaded += requestCount(u);
    EXPECT_EQ(downloaded, 3u);
    // No thumbnail is handed to a view after the cancel.
    for (auto& v : views) EXPECT_TRUE(v->image().isNull());
}

TEST_F(LoaderTest, CookieIsSentToTheForumHostOnly) {
    ZBCacheManager::sharedInstance().SaveForumConfigStringKeyForumURL(core::Value("session=abc"), kZBCurrentCookieKey,
                                                                      forumURL());
    auto loader = ZBImageLoader::create();
    const std::string own = address("/files/small.png");
    std::string other = own;
    other.replace(other.find("127.0.0.1"), 9, "localhost");
    auto v1 = imageView(), v2 = imageView();
    loader->getImageFromURLImageViewPostInfo(own, v1, core::Value());
    loader->getImageFromURLImageViewPostInfo(other, v2, core::Value());
    ASSERT_TRUE(waitFor([&] { return !v1->image().isNull() && !v2->image().isNull(); }));
    ASSERT_TRUE(waitFor([&] { return requestCount(own) == 2; }));  // the same path, asked through two hosts
    const auto lines = server_->requests(pathOf(own));
    int withCookie = 0;
    for (const auto& l : lines) withCookie += l.find("cookie=session=abc ") != std::string::npos ? 1 : 0;
    EXPECT_EQ(withCookie, 1);
    for (const auto& l : lines) EXPECT_NE(l.find("referer=" + forumURL()), std::string::npos) << l;
}

TEST_F(LoaderTest, CookieDoesNotFollowARedirectToAnotherHost) {
    ZBCacheManager::sharedInstance().SaveForumConfigStringKeyForumURL(core::Value("session=abc"), kZBCurrentCookieKey,
                                                                      forumURL());
    auto loader = ZBImageLoader::create();
    const std::string target = address("/files/small.png");
    const std::string port = std::to_string(server_->server.port());
    struct Hop {
        const char* host;
        bool cookie;
    } hops[] = {{"localhost", false}, {"127.0.0.1", true}};
    for (const Hop& hop : hops) {
        const std::string path = pathOf(target) + "&hop=" + hop.host;
        const std::string url = server_->url("/redirect/" + port + "/" + hop.host + path);
        auto view = imageView();
        loader->getImageFromURLImageViewPostInfo(url, view, core::Value());
        ASSERT_TRUE(waitFor([&] { return !view->image().isNull() && loader->runningDownloads() == 0; })) << hop.host;
        EXPECT_EQ(view->image().pixelWidth(), 40) << hop.host;
        // The server notes a request after answering it.
        (void)waitFor([&] { return !server_->requests(path).empty(); });
        const auto lines = server_->requests(path);
        ASSERT_EQ(lines.size(), 1u) << hop.host;
        EXPECT_EQ(lines[0].find("cookie=session=abc ") != std::string::npos, hop.cookie) << lines[0];
    }
}

// Another server on another port of the forum's host (any member may link a
// picture there) gets no cookie: neither asked directly nor through a
// redirect from the forum's own place.
TEST_F(LoaderTest, AnotherPortOfTheForumsHostGetsNoCookie) {
    loadertest::PictureServer elsewhere;
    ASSERT_TRUE(elsewhere.start()) << elsewhere.server.error();
    elsewhere.put("small.png", loadertest::png(40, 30));
    ZBCacheManager::sharedInstance().SaveForumConfigStringKeyForumURL(core::Value("session=abc"), kZBCurrentCookieKey,
                                                                      forumURL());
    auto loader = ZBImageLoader::create();
    const std::string own = address("/files/small.png");
    const std::string direct = elsewhere.url("/files/small.png?way=direct");
    const std::string redirected = address("/redirect/" + std::to_string(elsewhere.server.port()) +
                                           "/127.0.0.1/files/small.png");
    // Where the redirect sends it: the same path and query on the other server.
    const std::string landed = "/files/small.png" + redirected.substr(redirected.find('?'));
    std::vector<std::shared_ptr<ui::ImageView>> views;
    for (const std::string& url : {own, direct, redirected}) {
        views.push_back(imageView());
        loader->getImageFromURLImageViewPostInfo(url, views.back(), core::Value());
    }
    ASSERT_TRUE(waitFor([&] {
        return std::all_of(views.begin(), views.end(), [](const auto& v) { return !v->image().isNull(); }) &&
               loader->runningDownloads() == 0;
    }));
    ASSERT_EQ(requestsNoted(own, 1), 1u);
    EXPECT_NE(server_->requests(pathOf(own))[0].find("cookie=session=abc "), std::string::npos);
    (void)waitFor([&] { return elsewhere.requests("/files/small.png?way=direct").size() == 1; });
    const auto directLines = elsewhere.requests("/files/small.png?way=direct");
    ASSERT_EQ(directLines.size(), 1u);
    EXPECT_NE(directLines[0].find("cookie= "), std::string::npos) << directLines[0];
    (void)waitFor([&] { return elsewhere.requests(landed).size() == 1; });
    const auto redirectedLines = elsewhere.requests(landed);
    ASSERT_EQ(redirectedLines.size(), 1u);
    EXPECT_NE(redirectedLines[0].find("cookie= "), std::string::npos) << redirectedLines[0];
}

// A loader keeps the forum of the screen that made it: a request asked after
// another forum was entered still names that forum (its referer) and carries
// that forum's cookie, to that forum's place only. The thumbnail road, the
// road ahead and the gallery's road alike.
TEST_F(LoaderTest, ALoaderKeepsTheForumOfTheScreenThatMadeIt) {
    loadertest::PictureServer otherForum;
    ASSERT_TRUE(otherForum.start()) << otherForum.server.error();
    const std::string other = otherForum.url("/forum/");
    ZBCacheManager& cache = ZBCacheManager::sharedInstance();
    cache.SaveForumConfigStringKeyForumURL(core::Value("mine=1"), kZBCurrentCookieKey, forumURL());
    cache.SaveForumConfigStringKeyForumURL(core::Value("theirs=2"), kZBCurrentCookieKey, other);
    auto loader = ZBImageLoader::create();  // made while this test's forum is the current one
    ShellState::setCurrentForum(other, "Another forum", 8);

    const std::string shown = address("/files/small.png");
    auto view = imageView();
    loader->getImageFromURLImageViewPostInfo(shown, view, core::Value());
    const std::string ahead = address("/files/good.png");
    std::optional<bool> stored;
    auto owner = std::make_shared<int>(0);
    loader->prefetchImageFromURL(ahead, core::CancelToken(), owner, [&](bool s) { stored = s; });
    const std::string full = address("/files/photo.jpg");
    EXPECT_TRUE(loader->getFullSizeImageFromURLIndexPostInfo(full, 1, core::Value()).isNull());
    ASSERT_TRUE(waitFor([&] { return !view->image().isNull() && stored.has_value() && loader->runningDownloads() == 0; }));
    EXPECT_TRUE(*stored);
    struct Road {
        std::string url;
        std::string referer;  // the thumbnail roads send the address lower-cased
    } roads[] = {{shown, core::text::lowercase(forumURL())},
                 {ahead, core::text::lowercase(forumURL())},
                 {full, forumURL()}};
    for (const Road& r : roads) {
        SCOPED_TRACE(r.url);
        ASSERT_EQ(requestsNoted(r.url, 1), 1u);
        const std::string line = server_->requests(pathOf(r.url))[0];
        EXPECT_NE(line.find("cookie=mine=1 referer=" + r.referer + " "), std::string::npos) << line;
    }
    EXPECT_EQ(loader->forum().url, forumURL());
}

TEST_F(LoaderTest, EntitiesAndBlanksAreDecodedForTheRequestOnly) {
    server_->put("my pic.png", loadertest::png(30, 30));
    auto loader = ZBImageLoader::create();
    auto view = imageView();
    const std::string url = server_->url("/files/my pic.png") + "?a=1&amp;b=2";
    loader->getImageFromURLImageViewPostInfo(url, view, core::Value());
    ASSERT_TRUE(waitFor([&] { return !view->image().isNull() && loader->runningDownloads() == 0; }));
    EXPECT_EQ(view->image().pixelWidth(), 30);
    EXPECT_EQ(server_->requests("/files/my%20pic.png?a=1&b=2").size(), 1u);
    EXPECT_TRUE(ZBLoaderSupport::readRecord(ZBImageLoader::thumbnailPath(url), url));
}

TEST_F(LoaderTest, GalleryPicturesArriveByNotificationThenFromTheCache) {
    auto loader = ZBImageLoader::create();
    std::mutex m;
    std::vector<std::pair<std::string, int64_t>> got;
    gfx::Image full;
    auto o1 = core::NotificationCenter::shared().addObserver(kZBLoadFullSizeImageSucceed, nullptr,
                                                             [&](const core::Notification& n) {
                                                                 std::lock_guard lock(m);
                                                                 got.emplace_back(n.name, n.userInfo["index"].integerValue());
                                                                 if (auto* p = n.payloadAs<gfx::Image>()) full = *p;
                                                             });
    auto o2 = core::NotificationCenter::shared().addObserver(kZBLoadThumbnailImageSucceed, nullptr,
                                                             [&](const core::Notification& n) {
                                                                 std::lock_guard lock(m);
                                                                 got.emplace_back(n.name, n.userInfo["index"].integerValue());
                                                             });
    const std::string url = address("/files/photo.jpg");
    EXPECT_TRUE(loader->getFullSizeImageFromURLIndexPostInfo(url, 4, core::Value()).isNull());
    ASSERT_TRUE(waitFor([&] {
        std::lock_guard lock(m);
        return !got.empty();
    }));
    {
        std::lock_guard lock(m);
        EXPECT_EQ(got[0].first, kZBLoadFullSizeImageSucceed);
        EXPECT_EQ(got[0].second, 4);
        EXPECT_EQ(full.pixelWidth(), 1024);  // 1500 × 1200 reduced to 1024
    }
    ASSERT_TRUE(waitFor([&] { return loader->runningDownloads() == 0; }));
    // The file keeps the picture as it came; the gallery gets it reduced as
    // the download was.
    const gfx::Image cached = loader->getFullSizeImageFromURLIndexPostInfo(url, 4, core::Value());
    EXPECT_EQ(cached.pixelWidth(), 1024);
    EXPECT_EQ(cached.pixelHeight(), 819);
    const gfx::Image thumb = loader->getGalleryThumbnailImageFromURLIndexPostInfo(url, 5, core::Value());
    EXPECT_EQ(thumb.pixelWidth(), 100);
    EXPECT_EQ(loader->getOriginalSizeImageFromCache(url).pixelWidth(), 1500);
    EXPECT_EQ(requestsNoted(url, 1), 1u);

    // A failure delivers the default picture and stores nothing.
    const std::string bad = address("/html/y.png");
    EXPECT_TRUE(loader->getGalleryThumbnailImageFromURLIndexPostInfo(bad, 8, core::Value()).isNull());
    ASSERT_TRUE(waitFor([&] {
        std::lock_guard lock(m);
        return got.size() == 2;
    }));
    ASSERT_TRUE(waitFor([&] { return loader->runningDownloads() == 0; }));
    EXPECT_EQ(got[1].first, kZBLoadThumbnailImageSucceed);
    EXPECT_EQ(got[1].second, 8);
    EXPECT_FALSE(core::fileExists(ZBImageLoader::galleryThumbnailPath(bad)));
    EXPECT_FALSE(core::fileExists(ZBImageLoader::fullSizePath(bad)));
}

TEST_F(LoaderTest, ViewsThatDieBeforeTheirPictureArrivesAreLeftAlone) {
    auto loader = ZBImageLoader::create();
    const std::string url = address("/slow/0.2/good.png");
    {
        auto view = imageView();
        loader->getImageFromURLImageViewPostInfo(url, view, core::Value());
    }
    loader.reset();  // the screen goes; its download still finishes and stores the files
    ASSERT_TRUE(waitFor([&] { return core::fileExists(ZBImageLoader::thumbnailPath(url)); }));
    ASSERT_TRUE(core::waitForIdle(15));
}

// ---- avatars, icons, logos --------------------------------------------------------------------

// An avatar shown from its file for the signed-in user is kept as the account
// picture: written by a worker once the rows are made, read back by the next
// screen; the same picture shown again leaves the stored file as it is, and a
// new avatar replaces it.
TEST_F(LoaderTest, AnAvatarFromItsFileIsKeptAsTheAccountPicture) {
    ZBCacheManager::sharedInstance().SaveForumConfigStringKeyForumURL(core::Value("Alice"), kZBCurrentAccountKey,
                                                                      forumURL());
    const std::string url = address("/files/good.png");
    const std::string other = address("/files/small.png");
    const std::string goodBytes = testsupport::readFile(server_->folder.file("good.png"));
    const std::string smallBytes = testsupport::readFile(server_->folder.file("small.png"));
    // The avatars' files as earlier downloads left them.
    ASSERT_TRUE(ZBLoaderSupport::writeRecord(ZBIconLoader::avatarPath(url), url, goodBytes));
    ASSERT_TRUE(ZBLoaderSupport::writeRecord(ZBIconLoader::avatarPath(other), other, smallBytes));
    const std::string accountFile = ZBIconLoader::accountPicturePath(forumURL(), "alice");
    (void)core::removeFile(accountFile);
    // The file's identity and time: a write puts a new file in place.
    auto stamp = [&] {
        struct stat st {};
        if (::stat(accountFile.c_str(), &st) != 0) return std::pair<uint64_t, int64_t>{0, 0};
        return std::pair<uint64_t, int64_t>{uint64_t(st.st_ino),
                                            int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
    };

    auto loader = ZBIconLoader::initWithURLString(forumURL());
    std::vector<std::shared_ptr<ui::ImageView>> rows;
    for (const char* name : {"ALICE", "bob", "alice", "Alice"}) {
        rows.push_back(ui::View::make<ui::ImageView>(gfx::Rect(0, 0, 40, 40)));
        loader->getIconFromURLIconViewIconURL(name, rows.back(), url);
        EXPECT_EQ(rows.back()->image().sourcePixelWidth(), 400) << name;  // shown from the file at once
    }
    ASSERT_TRUE(core::waitForIdle(15));
    EXPECT_EQ(ZBIconLoader::readAccountPicture(forumURL(), "aLiCe").value_or(""), goodBytes);
    EXPECT_FALSE(ZBIconLoader::readAccountPicture(forumURL(), "bob"));
    const auto written = stamp();
    ASSERT_NE(written.first, 0u);

    // The next screen shows the same avatar: nothing is written.
    auto next = ZBIconLoader::initWithURLString(forumURL());
    auto row = ui::View::make<ui::ImageView>(gfx::Rect(0, 0, 40, 40));
    next->getIconFromURLIconViewIconURL("alice", row, url);
    ASSERT_TRUE(core::waitForIdle(15));
    EXPECT_EQ(stamp(), written);

    // The member's new avatar replaces the stored one.
    next->getIconFromURLIconViewIconURL("alice", row, other);
    EXPECT_EQ(row->image().sourcePixelWidth(), 40);
    ASSERT_TRUE(core::waitForIdle(15));
    EXPECT_EQ(ZBIconLoader::readAccountPicture(forumURL(), "alice").value_or(""), smallBytes);
}

TEST_F(LoaderTest, AvatarsAreStoredAndFailuresAreNot) {
    ZBCacheManager::sharedInstance().SaveForumConfigStringKeyForumURL(core::Value("Alice"), kZBCurrentAccountKey,
                                                                      forumURL());
    auto loader = ZBIconLoader::initWithURLString(forumURL());
    auto view = ui::View::make<ui::ImageView>(gfx::Rect(0, 0, 40, 40));
    const std::string url = address("/files/good.png");
    loader->getIconFromURLIconViewIconURL("aLiCe", view, url);
    ASSERT_TRUE(waitFor([&] { return !view->image().isNull() && loader->runningDownloads(0) == 0; }));
    // 400 × 300 in a 40-point view: decoded to cover it, 400 points still.
    EXPECT_EQ(view->image().sourcePixelWidth(), 400);
    EXPECT_DOUBLE_EQ(view->image().size().width, 400);
    expectCovers(view->image(), 40);
    EXPECT_EQ(ZBLoaderSupport::readRecord(ZBIconLoader::avatarPath(url), url).value_or(""),
              testsupport::readFile(server_->folder.file("good.png")));
    // The signed-in user's avatar (names equal ignoring case) is the account picture.
    EXPECT_TRUE(ZBIconLoader::readAccountPicture(forumURL(), "ALICE"));

    // Another author's avatar is not; a button gets the cached picture reduced to 50.
    auto button = ui::View::make<ui::Button>(ui::ButtonType::Custom, gfx::Rect(0, 0, 40, 40));
    loader->getIconFromURLIconViewIconURL("bob", button, url);
    EXPECT_EQ(button->image().pixelWidth(), 50);
    EXPECT_FALSE(ZBIconLoader::readAccountPicture(forumURL(), "bob"));

    // A failed avatar stores nothing: the next row asks the server again.
    const std::string bad = address("/missing/good.png");
    auto v2 = ui::View::make<ui::ImageView>(gfx::Rect(0, 0, 40, 40));
    loader->getIconFromURLIconViewIconURL("carol", v2, bad);
    ASSERT_TRUE(waitFor([&] { return requestCount(bad) == 1 && loader->runningDownloads(0) == 0; }));
    EXPECT_FALSE(core::fileExists(ZBIconLoader::avatarPath(bad)));
    loader->getIconFromURLIconViewIconURL("carol", v2, bad);
    ASSERT_TRUE(waitFor([&] { return requestCount(bad) == 2 && loader->runningDownloads(0) == 0; }));
    EXPECT_TRUE(v2->image().isNull());

    // Without a user name nothing is downloaded.
    const std::string quiet = address("/files/small.png");
    loader->getIconFromURLIconViewIconURL("", v2, quiet);
    ASSERT_TRUE(core::waitForIdle(15));
    EXPECT_EQ(requestCount(quiet), 0u);
}

TEST_F(LoaderTest, SubForumIconsAreRecordsAndAnnounced) {
    auto loader = ZBIconLoader::initWithURLString(forumURL());
    std::vector<std::string> announced;
    auto obs = core::NotificationCenter::shared().addObserver(kZBGetForumLogoOk, nullptr, [&](const core::Notification& n) {
        EXPECT_TRUE(core::MainQueue::isMainThread());
        if (auto* p = n.payloadAs<ZBForumIconLoaded>()) announced.push_back(p->url);
    });
    struct Case {
        const char* path;
        double size;
        bool stored;
        gfx::ContentMode mode;
    } cases[] = {
        {"/files/small.png", 50, true, gfx::ContentMode::Center},      // 40 × 30 in 50: centred
        {"/files/small.png", 40, true, gfx::ContentMode::AspectFill},  // 40 wide is not less than 40
        {"/files/good.png", 40, true, gfx::ContentMode::AspectFill},
        {"/html/icon.png", 64, false, gfx::ContentMode::Center},       // the placeholder, shown, not stored
    };
    for (const Case& c : cases) {
        const std::string url = address(c.path);
        auto view = ui::View::make<ui::ImageView>(gfx::Rect(0, 0, 40, 40));
        loader->getSubForumIconFromNetwork("Forum", view, url, c.size);
        ASSERT_TRUE(waitFor([&] { return !view->image().isNull(); })) << c.path;
        ASSERT_TRUE(core::waitForIdle(15));
        EXPECT_EQ(bool(ZBCacheManager::sharedInstance().LoadIconIconURL(forumURL(), url)), c.stored) << c.path;
        EXPECT_EQ(std::count(announced.begin(), announced.end(), url), c.stored ? 1 : 0) << c.path;
        EXPECT_EQ(view->contentMode(), c.mode) << c.path;
    }
}

TEST_F(LoaderTest, LogosAreSavedOnlyWhenUsable) {
    auto loader = ZBLogoLoader::create();
    struct Case {
        const char* path;
        bool saved;
    } cases[] = {{"/files/good.png", true}, {"/files/wide.png", true}, {"/html/logo.png", false}};
    for (const Case& c : cases) {
        const std::string url = address(c.path);
        auto view = ui::View::make<ui::ImageView>(gfx::Rect(0, 0, 77, 77));
        loader->getLogoFromURLImageViewRefresh(url, view, false);
        ASSERT_TRUE(waitFor([&] { return requestCount(url) >= 1 && loader->runningDownloads() == 0; })) << c.path;
        ASSERT_TRUE(core::waitForIdle(15));
        EXPECT_EQ(core::fileExists(ZBLogoLoader::logoPath(url)), c.saved) << c.path;
        EXPECT_EQ(view->image().isNull(), !c.saved) << c.path;
        // No cookie and no referer go with a logo.
        for (const auto& l : server_->requests(pathOf(url))) EXPECT_NE(l.find("cookie= referer= "), std::string::npos);
    }
    // A refresh downloads even when the file exists.
    const std::string url = address("/files/small.png");
    auto view = ui::View::make<ui::ImageView>(gfx::Rect(0, 0, 77, 77));
    loader->getLogoFromURLImageViewRefresh(url, view, false);
    // The server notes a request after answering it: wait for the note too.
    ASSERT_TRUE(waitFor([&] {
        return core::fileExists(ZBLogoLoader::logoPath(url)) && loader->runningDownloads() == 0 && requestCount(url) >= 1;
    }));
    loader->getLogoFromURLImageViewRefresh(url, view, false);
    EXPECT_EQ(requestsNoted(url, 1), 1u);
    loader->getLogoFromURLImageViewRefresh(url, view, true);
    ASSERT_TRUE(waitFor([&] { return requestCount(url) == 2 && loader->runningDownloads() == 0; }));
}

}  // namespace

// ---- decoded at the size shown; the budget of decoded pictures ---------------------------------

TEST_F(LoaderTest, HugeAvatarsAreDecodedAtTheSizeTheyAreShown) {
    // 5790 × 5790 pixels in a few hundred bytes: 134 MB a picture decoded whole.
    const std::string hostile = gfxtest::flatArithmeticJpeg(5790, 5790);
    server_->put("hostile.jpg", hostile);
    auto loader = ZBIconLoader::initWithURLString(forumURL());
    const std::string url = address("/files/hostile.jpg");
    auto view = ui::View::make<ui::ImageView>(gfx::Rect(0, 0, 50, 50));
    loader->getIconFromURLIconViewIconURL("dora", view, url);
    ASSERT_TRUE(waitFor([&] { return !view->image().isNull() && loader->runningDownloads(0) == 0; }));
    const int side = ZBLoaderSupport::shownPixels(50).width;
    EXPECT_EQ(view->image().pixelWidth(), side);
    EXPECT_EQ(view->image().pixelHeight(), side);
    EXPECT_EQ(view->image().sourcePixelWidth(), 5790);
    EXPECT_EQ(view->contentMode(), gfx::ContentMode::AspectFill);
    EXPECT_TRUE(view->clipsToBounds());
    // The file keeps the bytes as they came.
    EXPECT_EQ(ZBLoaderSupport::readRecord(ZBIconLoader::avatarPath(url), url).value_or(""), hostile);

    // Twenty rows of another screen take it from the file, each at its size;
    // a larger view gets more pixels.
    auto other = ZBIconLoader::initWithURLString(forumURL());
    std::vector<std::shared_ptr<ui::ImageView>> rows;
    for (int i = 0; i < 20; ++i) {
        rows.push_back(ui::View::make<ui::ImageView>(gfx::Rect(0, 0, 50, 50)));
        other->getIconFromURLIconViewIconURL("dora", rows.back(), url);
        EXPECT_EQ(rows.back()->image().pixelBytes(), int64_t(side) * side * 4);
    }
    auto large = ui::View::make<ui::ImageView>(gfx::Rect(0, 0, 120, 80));
    other->getIconFromURLIconViewIconURL("dora", large, url);
    EXPECT_EQ(large->image().pixelWidth(), ZBLoaderSupport::shownPixels(120).width);
    EXPECT_EQ(requestsNoted(url, 1), 1u);
}

TEST_F(LoaderTest, HugePostPicturesKeepTheirFilesAndAreShownSmall) {
    const std::string hostile = gfxtest::flatArithmeticJpeg(5790, 5790, 0x30);
    server_->put("hostile-post.jpg", hostile);
    auto loader = ZBImageLoader::create();
    auto view = imageView();
    const std::string url = address("/files/hostile-post.jpg");
    loader->getImageFromURLImageViewPostInfo(url, view, core::Value());
    ASSERT_TRUE(waitFor([&] { return !view->image().isNull() && loader->runningDownloads() == 0; }));
    // The list thumbnail, as from any large picture; the files keep the body.
    EXPECT_EQ(view->image().pixelWidth(), 154);
    EXPECT_EQ(view->image().pixelHeight(), 154);
    EXPECT_EQ(ZBLoaderSupport::readRecord(ZBImageLoader::originalPath(url), url).value_or(""), hostile);
    EXPECT_EQ(ZBLoaderSupport::readRecord(ZBImageLoader::fullSizePath(url), url).value_or(""), hostile);
    // The gallery's full size from the file: reduced to 1024, never whole.
    const gfx::Image full = loader->getFullSizeImageFromURLIndexPostInfo(url, 0, core::Value());
    EXPECT_EQ(full.pixelWidth(), 1024);
    EXPECT_EQ(full.pixelHeight(), 1024);
}

TEST_F(LoaderTest, PicturesTheBudgetTookAreReadAgainFromTheirFilesWhenShown) {
    backend::HeadlessScreen screen;
    auto loader = ZBIconLoader::initWithURLString(forumURL());
    auto thumbnails = ZBImageLoader::create();
    const std::string avatarURL = address("/files/good.png"), postURL = address("/files/photo.jpg");
    auto avatar = ui::View::make<ui::ImageView>(gfx::Rect(0, 0, 40, 40));
    auto thumb = imageView();
    loader->getIconFromURLIconViewIconURL("erin", avatar, avatarURL);
    thumbnails->getImageFromURLImageViewPostInfo(postURL, thumb, core::Value());
    ASSERT_TRUE(waitFor([&] {
        return !avatar->image().isNull() && !thumb->image().isNull() && loader->runningDownloads(0) == 0 &&
               thumbnails->runningDownloads() == 0;
    }));
    // Memory is short: pictures off screen go, and their views keep their size.
    screen.window().addSubview(thumb);
    ui::decodedPictureBudget().releaseUnpinned();
    EXPECT_TRUE(avatar->picturesReleased());
    EXPECT_TRUE(avatar->image().isNull());
    EXPECT_FALSE(thumb->picturesReleased());  // on screen: kept
    // Back on screen, the avatar is decoded again from its file, not downloaded.
    screen.window().addSubview(avatar);
    EXPECT_FALSE(avatar->picturesReleased());
    EXPECT_EQ(avatar->image().sourcePixelWidth(), 400);
    expectCovers(avatar->image(), 40);
    EXPECT_EQ(avatar->contentMode(), gfx::ContentMode::AspectFill);
    // Off screen again, and its file gone: it stays empty, nothing breaks.
    thumb->removeFromSuperview();
    avatar->removeFromSuperview();
    ui::decodedPictureBudget().releaseUnpinned();
    ASSERT_TRUE(thumb->picturesReleased());
    ASSERT_TRUE(core::removeFile(ZBIconLoader::avatarPath(avatarURL)));
    screen.window().addSubview(avatar);
    screen.window().addSubview(thumb);
    EXPECT_TRUE(avatar->image().isNull());
    EXPECT_EQ(thumb->image().sourcePixelWidth(), 154);
    screen.runTurn();
    EXPECT_EQ(requestsNoted(avatarURL, 1), 1u);
    EXPECT_EQ(requestsNoted(postURL, 1), 1u);
}
