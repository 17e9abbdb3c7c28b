// The request queue against the fake HTTP server (tests/fakes/httpd.py).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "LoadingTestSupport.h"
#include "core/Clock.h"
#include "core/DateFormat.h"
#include "core/Files.h"
#include "graphics/Image.h"
#include "graphics/Resources.h"
#include "net/Http.h"
#include "support/TestSupport.h"
#include "toolkit/loading/KXNetworkActivity.h"
#include "toolkit/loading/KXRequestLoader.h"
#include "toolkit/loading/KXURLCache.h"
#include "toolkit/loading/KXURLRequest.h"
#include "toolkit/loading/KXURLRequestQueue.h"
#include "toolkit/loading/KXURLResponse.h"

using loadingtest::hits;
using loadingtest::Recorder;
using loadingtest::runUntil;
using loadingtest::serverURL;

namespace {

// Sends requests through a queue to the local fake server and compares what the delegate heard,
// what the queue counts, what the caches hold and how often the server was hit. A lone F or E
// means an answer given inside sendRequest without a loader; S comes from a loader and is followed
// by F, E or C. Network answers arrive on the main queue, so a test has to run it with runUntil.
// The cache and the activity count are shared by the process, so the fixture clears images around
// each test, and addresses carry the test's name to keep keys apart.
class RequestQueueTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so a missing server shows
        // here and not as a row of timeouts.
        ASSERT_TRUE(nettest::httpServer().running());
        KXURLCache::sharedCache().removeAllImages();
    }
    void TearDown() override {
        // The queue goes first, because dropping it ends the loads a test has left open. Only then
        // must the activity count be back at 0, and a count that leaks is blamed on the test that
        // caused it.
        queue.reset();
        EXPECT_EQ(KXNetworkActivityCount(), 0);
        KXURLCache::sharedCache().removeAllImages();
    }

    static std::shared_ptr<KXURLRequest> imageRequest(const std::string& url, KXURLRequestDelegate* delegate) {
        auto request = KXURLRequest::requestWithURL(url, delegate);
        request->setResponse(std::make_shared<KXURLImageResponse>());
        return request;
    }
    static std::shared_ptr<KXURLRequest> dataRequest(const std::string& url, KXURLRequestDelegate* delegate) {
        auto request = KXURLRequest::requestWithURL(url, delegate);
        request->setResponse(std::make_shared<KXURLDataResponse>());
        return request;
    }
    // The cast is not checked: imageOf fits only requests made by imageRequest, and dataOf only
    // those made by dataRequest. Both return a reference into the response, so the request has to
    // outlive its use.
    static const gfx::Image& imageOf(const KXURLRequest& request) {
        return static_cast<KXURLImageResponse&>(*request.response()).image();
    }
    static const core::Bytes& dataOf(const KXURLRequest& request) {
        return static_cast<KXURLDataResponse&>(*request.response()).data();
    }
    // The request headers that the server's /echo answer lists.
    static net::Headers echoedHeaders(const core::Bytes& body) {
        // Parsing with exceptions turned off gives a discarded value for a body that is no JSON.
        // That is no object, so the caller gets empty headers and fails on its own expectations
        // instead of on a throw.
        nlohmann::json echo = nlohmann::json::parse(body, nullptr, false);
        net::Headers h;
        if (!echo.is_object()) return h;
        for (const auto& pair : echo["headers"]) h.add(pair[0].get<std::string>(), pair[1].get<std::string>());
        return h;
    }
    static bool onDisk(const KXURLRequest& request) {
        // An age of 0 sets no limit, so an outdated file counts as stored too.
        return KXURLCache::sharedCache().dataForKey(request.cacheKey(), 0).has_value();
    }

    // Held by pointer so that a test can drop the queue in the middle of a load.
    std::unique_ptr<KXURLRequestQueue> queue = std::make_unique<KXURLRequestQueue>();
};

// ------------------------------------------------------------ loading and caches

TEST_F(RequestQueueTest, LoadsAnImageAndKeepsItOnDiskAndInMemory) {
    Recorder d;
    const std::string url = serverURL("/image/4/3?color=00ff00");
    auto request = imageRequest(url, &d);
    const double before = core::date::now();
    // false means that the answer is still to come. S is told inside the send, but the end needs
    // the main queue to run, so the counts below can be read without a race.
    EXPECT_FALSE(queue->sendRequest(request));
    EXPECT_EQ(d.events, "S");
    EXPECT_TRUE(request->isLoading());
    EXPECT_EQ(queue->totalLoading(), 1);
    EXPECT_EQ(KXNetworkActivityCount(), 1);

    ASSERT_TRUE(runUntil([&] { return d.ended(); }));
    EXPECT_EQ(d.events, "SF");
    EXPECT_FALSE(d.offMain);
    EXPECT_FALSE(request->isLoading());
    EXPECT_FALSE(request->respondedFromCache());
    ASSERT_TRUE(request->timestamp());
    EXPECT_GE(*request->timestamp(), before - 1);
    EXPECT_EQ(imageOf(*request).size(), gfx::Size(4, 3));
    // The colour 00ff00 of the address reads 0xff00ff00 here: full alpha first, then red, green
    // and blue.
    EXPECT_EQ(imageOf(*request).pixelARGB(0, 0), 0xff00ff00u);
    EXPECT_TRUE(onDisk(*request));
    EXPECT_TRUE(KXURLCache::sharedCache().hasImageForURL(url));
    EXPECT_EQ(queue->totalLoading(), 0);
    EXPECT_EQ(queue->loaderCount(), 0u);
    EXPECT_EQ(KXNetworkActivityCount(), 0);
    EXPECT_EQ(hits(url), 1);

    // The next request is answered from memory at once: no start, no network.
    Recorder again;
    auto second = imageRequest(url, &again);
    EXPECT_TRUE(queue->sendRequest(second));
    EXPECT_EQ(again.events, "F");
    EXPECT_TRUE(second->respondedFromCache());
    EXPECT_FALSE(second->isLoading());
    // This is what proves an answer from memory: an image decoded again from the disk would have
    // the same size and pixels but not the same data.
    EXPECT_TRUE(imageOf(*second).sameData(imageOf(*request)));
    EXPECT_EQ(hits(url), 1);
}

TEST_F(RequestQueueTest, MemoryCacheSizeRuleSendsLargeImagesToTheDisk) {
    struct Case {
        std::string path;
        bool keptInMemory;
    };
    // The two cases lie on either side of the limit: 399 x 600 is 239400 pixels and stays in
    // memory, 400 x 600 is 240000 and does not.
    for (const Case& c : {Case{"/image/399/600", true}, Case{"/image/400/600", false}}) {
        SCOPED_TRACE(c.path);
        const std::string url = serverURL(c.path);
        Recorder first;
        auto loaded = imageRequest(url, &first);
        queue->sendRequest(loaded);
        ASSERT_TRUE(runUntil([&] { return first.ended(); }));
        ASSERT_EQ(first.events, "SF");
        EXPECT_EQ(KXURLCache::sharedCache().hasImageForURL(url), c.keptInMemory);

        Recorder next;
        auto again = imageRequest(url, &next);
        EXPECT_TRUE(queue->sendRequest(again));  // memory or disk, never the network
        EXPECT_EQ(next.events, "F");
        EXPECT_TRUE(again->respondedFromCache());
        EXPECT_EQ(imageOf(*again).size(), imageOf(*loaded).size());
        // From memory the very same image; from disk a new decoding.
        EXPECT_EQ(imageOf(*again).sameData(imageOf(*loaded)), c.keptInMemory);
        // The disk answer carries the file's date.
        ASSERT_TRUE(again->timestamp());
        EXPECT_EQ(hits(url), 1);
    }
}

TEST_F(RequestQueueTest, DiskAnswerNeedsNoNetwork) {
    // A file stored under the address's key answers, even while the server
    // would give something else.
    const std::string url = serverURL("/status/500");
    ASSERT_TRUE(KXURLCache::sharedCache().storeData("stored bytes", KXURLCache::keyForURL(url)).ok());
    Recorder d;
    auto request = dataRequest(url, &d);
    EXPECT_TRUE(queue->sendRequest(request));
    EXPECT_EQ(d.events, "F");
    EXPECT_EQ(dataOf(*request), "stored bytes");
    EXPECT_EQ(hits(url), 0);

    // Without the disk bit the network is asked.
    Recorder n;
    auto network = dataRequest(url, &n);
    // Memory may still be asked but holds nothing for this address, so the request goes on to the
    // network and ends with the server's 500, although the stored file is still there.
    network->setCachePolicy(KXURLRequestCachePolicy::Memory | KXURLRequestCachePolicy::Network);
    EXPECT_FALSE(queue->sendRequest(network));
    ASSERT_TRUE(runUntil([&] { return n.ended(); }));
    EXPECT_EQ(n.events, "SE");
    EXPECT_EQ(hits(url), 1);
}

TEST_F(RequestQueueTest, PolicyWithoutCachesAndWithoutStoring) {
    const std::string url = serverURL("/image/2/2?color=0000ff");
    Recorder d;
    auto request = imageRequest(url, &d);
    // No cache bit is set, so nothing is looked up before the network, and NoDiskStore keeps the
    // answer from being written to a file.
    request->setCachePolicy(KXURLRequestCachePolicy::Network | KXURLRequestCachePolicy::NoDiskStore);
    queue->sendRequest(request);
    ASSERT_TRUE(runUntil([&] { return d.ended(); }));
    EXPECT_EQ(d.events, "SF");
    EXPECT_FALSE(onDisk(*request));
    // The image response still keeps its image in memory; a request without
    // cache bits does not look there.
    Recorder n;
    auto again = imageRequest(url, &n);
    again->setCachePolicy(KXURLRequestCachePolicy::Network);
    EXPECT_FALSE(queue->sendRequest(again));
    ASSERT_TRUE(runUntil([&] { return n.ended(); }));
    EXPECT_EQ(hits(url), 2);
}

TEST_F(RequestQueueTest, InvalidationAgeSendsOldEntriesToTheNetwork) {
    KXURLCache& cache = KXURLCache::sharedCache();
    // The age belongs to the shared cache, which outlives this test, so it is saved here and put
    // back at the end.
    const double savedAge = cache.invalidationAge();
    cache.setInvalidationAge(3600);
    const std::string url = serverURL("/echo");
    const std::string key = KXURLCache::keyForURL(url);
    ASSERT_TRUE(cache.storeData("old answer", key).ok());
    // The file stays where it is and only its date is set back by the invalidation age. With 3600
    // s set above, the timestamp checked below is now minus 3600, give or take 5 s.
    ASSERT_TRUE(cache.invalidateKey(key).ok());

    // No age limit: the outdated file still answers.
    Recorder any;
    auto unlimited = dataRequest(url, &any);
    EXPECT_TRUE(queue->sendRequest(unlimited));
    EXPECT_EQ(dataOf(*unlimited), "old answer");
    ASSERT_TRUE(unlimited->timestamp());
    EXPECT_NEAR(*unlimited->timestamp(), core::date::now() - 3600, 5);

    // A limit of the invalidation age: the file is too old, the network answers
    // and the new answer replaces the file.
    Recorder fresh;
    auto limited = dataRequest(url, &fresh);
    // The file was dated back 3600 s a moment ago, so its age has reached this limit of 3600 and
    // the disk no longer answers.
    limited->setCacheExpirationAge(cache.invalidationAge());
    EXPECT_FALSE(queue->sendRequest(limited));
    ASSERT_TRUE(runUntil([&] { return fresh.ended(); }));
    EXPECT_EQ(fresh.events, "SF");
    EXPECT_NE(dataOf(*limited).find("\"method\": \"GET\""), std::string::npos);
    // An age limit of 60 s would refuse the old file, so a value here can only be the newly stored
    // answer.
    EXPECT_EQ(*cache.dataForKey(key, 60), dataOf(*limited));
    EXPECT_EQ(hits(url), 1);
    cache.setInvalidationAge(savedAge);
}

TEST_F(RequestQueueTest, NotModifiedFailsAndKeepsTheOldFile) {
    // The queue sends no conditional requests: a 304 is a failure with its
    // status as code, and the outdated file stays as it was.
    const std::string url = serverURL("/status/304");
    const std::string key = KXURLCache::keyForURL(url);
    ASSERT_TRUE(KXURLCache::sharedCache().storeData("kept", key).ok());
    auto path = KXURLCache::sharedCache().cachePathForKey(key);
    ASSERT_TRUE(path.ok());
    // 1000 s old against the limit of 60 set below: the disk refuses the file and the network is
    // asked, while the file itself remains to be compared at the end.
    ASSERT_TRUE(core::setModificationDate(*path, core::date::now() - 1000).ok());

    Recorder d;
    auto request = dataRequest(url, &d);
    request->setCacheExpirationAge(60);
    EXPECT_FALSE(queue->sendRequest(request));
    ASSERT_TRUE(runUntil([&] { return d.ended(); }));
    EXPECT_EQ(d.events, "SE");
    ASSERT_EQ(d.errors.size(), 1u);
    EXPECT_EQ(d.errors[0].domain, net::kErrorDomain);
    EXPECT_EQ(d.errors[0].code, 304);
    EXPECT_EQ(*KXURLCache::sharedCache().dataForKey(key, 0), "kept");
    EXPECT_EQ(hits(url), 1);
}

TEST_F(RequestQueueTest, StatusOtherThan200Fails) {
    // 204 and 206 belong to HTTP's success range, yet they fail like the others: the status
    // becomes the error's code and nothing is stored.
    for (int status : {404, 206, 500, 204}) {
        SCOPED_TRACE(status);
        const std::string url = serverURL("/status/" + std::to_string(status));
        Recorder d;
        auto request = dataRequest(url, &d);
        queue->sendRequest(request);
        ASSERT_TRUE(runUntil([&] { return d.ended(); }));
        EXPECT_EQ(d.events, "SE");
        ASSERT_EQ(d.errors.size(), 1u);
        EXPECT_EQ(d.errors[0].domain, net::kErrorDomain);
        EXPECT_EQ(d.errors[0].code, status);
        EXPECT_FALSE(onDisk(*request));
        EXPECT_FALSE(request->isLoading());
    }
    EXPECT_EQ(queue->totalLoading(), 0);
}

TEST_F(RequestQueueTest, DataThatIsNoImageFailsAndIsNotStored) {
    // /echo answers with text, so the transfer itself succeeds and it is the image response that
    // refuses the data. That is why the error carries the toolkit's domain and not
    // net::kErrorDomain.
    const std::string url = serverURL("/echo");
    Recorder d;
    auto request = imageRequest(url, &d);
    queue->sendRequest(request);
    ASSERT_TRUE(runUntil([&] { return d.ended(); }));
    EXPECT_EQ(d.events, "SE");
    EXPECT_EQ(d.errors.at(0).domain, kKXNetworkErrorDomain);
    EXPECT_EQ(d.errors.at(0).code, kKXErrorInvalidImage);
    EXPECT_FALSE(onDisk(*request));

    // So the next request goes to the network again.
    Recorder n;
    EXPECT_FALSE(queue->sendRequest(imageRequest(url, &n)));
    ASSERT_TRUE(runUntil([&] { return n.ended(); }));
    EXPECT_EQ(hits(url), 2);
}

TEST_F(RequestQueueTest, ChunkedImageWithoutLength) {
    Recorder d;
    // A chunked answer announces no length, so the image can be decoded only after the stream has
    // ended.
    auto request = imageRequest(serverURL("/image/20/10?chunked=1"), &d);
    queue->sendRequest(request);
    ASSERT_TRUE(runUntil([&] { return d.ended(); }));
    EXPECT_EQ(d.events, "SF");
    EXPECT_EQ(imageOf(*request).size(), gfx::Size(20, 10));
}

TEST_F(RequestQueueTest, RequestWithoutDelegateStillLoads) {
    auto request = imageRequest(serverURL("/image/3/3"), nullptr);
    EXPECT_TRUE(request->delegates().empty());
    queue->sendRequest(request);
    // With no delegate to be told, the end of the load shows only in isLoading.
    ASSERT_TRUE(runUntil([&] { return !request->isLoading(); }));
    EXPECT_EQ(imageOf(*request).size(), gfx::Size(3, 3));
}

TEST_F(RequestQueueTest, SendGoesThroughTheMainQueue) {
    Recorder d;
    auto request = imageRequest(serverURL("/image/2/3"), &d);
    // send() uses the process-wide main queue and not the fixture's own. TearDown does not drop
    // that one, so this test has to leave it without loaders itself.
    EXPECT_FALSE(request->send());
    EXPECT_EQ(KXURLRequestQueue::mainQueue().loaderCount(), 1u);
    ASSERT_TRUE(runUntil([&] { return d.ended(); }));
    EXPECT_EQ(d.events, "SF");
    EXPECT_EQ(KXURLRequestQueue::mainQueue().totalLoading(), 0);

    // cancel() reaches the same queue.
    Recorder c;
    auto slow = dataRequest(serverURL("/delay/5"), &c);
    slow->send();
    // The cancel is reported before the call returns; the main queue does not run between here and
    // the check.
    slow->cancel();
    EXPECT_EQ(c.events, "SC");
    EXPECT_EQ(KXURLRequestQueue::mainQueue().loaderCount(), 0u);
    EXPECT_EQ(&KXURLRequestQueue::mainQueue(), &KXURLRequestQueue::mainQueue());
}

// ------------------------------------------------------------------ the slots

TEST_F(RequestQueueTest, TheSixthRequestWaitsForAFreeSlot) {
    // Requests the server still serves from earlier tests (and this reset).
    const auto before = nettest::getJson(nettest::httpUrl("/stats/reset"))["inflight"].integerValue();
    std::vector<std::unique_ptr<Recorder>> recorders;
    std::vector<std::shared_ptr<KXURLRequest>> requests;
    for (int i = 0; i < 6; ++i) {
        // The first ends soon, the others later.
        const std::string delay = i == 0 ? "0.3" : "1.5";
        recorders.push_back(std::make_unique<Recorder>("r" + std::to_string(i)));
        // The n field gives each request a key of its own. Six equal addresses would join one
        // loader and never fill the slots.
        requests.push_back(dataRequest(serverURL("/delay/" + delay + "?n=" + std::to_string(i)), recorders.back().get()));
        EXPECT_FALSE(queue->sendRequest(requests.back()));
    }
    // Requests 0 to 4 take the five slots and count as loading. The sixth has a loader but no
    // slot, which makes one waiting and 5 + 1 = 6 loaders.
    EXPECT_EQ(queue->totalLoading(), 5);
    EXPECT_EQ(queue->waitingCount(), 1u);
    EXPECT_EQ(queue->loaderCount(), 6u);
    EXPECT_EQ(recorders[5]->events, "S");  // told it started, but it waits
    EXPECT_TRUE(requests[5]->isLoading());
    auto sixth = queue->loaderForKey(requests[5]->cacheKey());
    ASSERT_TRUE(sixth);
    EXPECT_FALSE(sixth->isConnected());

    // When the first ends, the sixth takes its slot at once.
    ASSERT_TRUE(runUntil([&] { return recorders[0]->ended(); }));
    EXPECT_EQ(recorders[0]->events, "SF");
    // The freed slot has been handed on by the time the end of the first load is seen, so the
    // total reads 5 again and not 4. The `sixth` pointer keeps the loader at hand for this check.
    EXPECT_TRUE(sixth->isConnected());
    EXPECT_EQ(queue->waitingCount(), 0u);
    EXPECT_EQ(queue->totalLoading(), 5);

    ASSERT_TRUE(runUntil([&] {
        for (auto& r : recorders)
            if (!r->ended()) return false;
        return true;
    }));
    for (auto& r : recorders) EXPECT_EQ(r->events, "SF");
    EXPECT_EQ(queue->totalLoading(), 0);
    // The highest number of requests the server had open at once, by its own count. What it was
    // still serving for earlier tests at the reset is added to the limit, since those requests are
    // not this queue's.
    EXPECT_LE(nettest::stats()["max_inflight"].integerValue(), before + 5);
}

TEST_F(RequestQueueTest, RequestsForOneAddressShareOneLoad) {
    // One log for both delegates, because their separate event strings could not show who was told
    // first.
    auto log = std::make_shared<std::vector<std::string>>();
    Recorder a("a", log), b("b", log);
    const std::string url = serverURL("/image/5/5?delay=0.3");
    auto first = imageRequest(url, &a);
    auto second = imageRequest(url, &b);
    EXPECT_FALSE(queue->sendRequest(first));
    // Joins the loader of the first request, which is still waiting for its delayed answer. The
    // second delegate hears its own S, but no further loader or slot is taken.
    EXPECT_FALSE(queue->sendRequest(second));
    EXPECT_EQ(queue->loaderCount(), 1u);
    EXPECT_EQ(queue->totalLoading(), 1);
    auto loader = queue->loaderForKey(first->cacheKey());
    ASSERT_TRUE(loader);
    ASSERT_EQ(loader->requests().size(), 2u);
    EXPECT_EQ(loader->requests()[0], first);
    EXPECT_EQ(loader->requests()[1], second);

    ASSERT_TRUE(runUntil([&] { return a.ended() && b.ended(); }));
    EXPECT_EQ(*log, (std::vector<std::string>{"a:S", "b:S", "a:F", "b:F"}));
    // The second found the image the first kept in memory.
    EXPECT_TRUE(imageOf(*second).sameData(imageOf(*first)));
    EXPECT_EQ(hits(url), 1);
}

TEST_F(RequestQueueTest, CancellingOneOfTwoJoinedRequests) {
    Recorder a("a"), b("b");
    const std::string url = serverURL("/image/5/5?delay=0.5");
    auto first = imageRequest(url, &a);
    auto second = imageRequest(url, &b);
    queue->sendRequest(first);
    queue->sendRequest(second);
    // The loader stays connected for the request that remains. The cancelled one is off its list,
    // so it gets neither the image nor a second ending.
    queue->cancelRequest(first);
    EXPECT_EQ(a.events, "SC");
    EXPECT_FALSE(first->isLoading());
    auto loader = queue->loaderForKey(second->cacheKey());
    ASSERT_TRUE(loader);
    EXPECT_TRUE(loader->isConnected());
    EXPECT_EQ(loader->requests().size(), 1u);

    ASSERT_TRUE(runUntil([&] { return b.ended(); }));
    EXPECT_EQ(b.events, "SF");
    EXPECT_EQ(a.events, "SC");
    EXPECT_FALSE(imageOf(*second).isNull());
    EXPECT_TRUE(imageOf(*first).isNull());
    EXPECT_EQ(hits(url), 1);
}

TEST_F(RequestQueueTest, CancellingTheLastRequestClosesTheConnection) {
    Recorder d;
    const std::string url = serverURL("/chunks/40/0.1");
    auto request = dataRequest(url, &d);
    queue->sendRequest(request);
    // Waits until the server has seen the request, so that the cancel meets a connection that is
    // really open.
    ASSERT_TRUE(runUntil([&] { return hits(url) == 1; }));
    EXPECT_EQ(KXNetworkActivityCount(), 1);
    queue->cancelRequest(request);
    EXPECT_EQ(d.events, "SC");
    EXPECT_EQ(queue->loaderCount(), 0u);
    EXPECT_EQ(queue->totalLoading(), 0);
    EXPECT_EQ(KXNetworkActivityCount(), 0);
    // Nothing more arrives and nothing is stored.
    core::MainQueue::shared().runUntil([] { return false; }, 0.3);
    EXPECT_EQ(d.events, "SC");
    EXPECT_FALSE(onDisk(*request));
    // Cancelling again, or a request never sent, changes nothing.
    queue->cancelRequest(request);
    queue->cancelRequest(dataRequest(url, &d));
    queue->cancelRequest(nullptr);
    EXPECT_EQ(d.events, "SC");
}

TEST_F(RequestQueueTest, CancellingAWaitingLoader) {
    queue->setSuspended(true);
    Recorder d;
    auto request = dataRequest(serverURL("/echo"), &d);
    EXPECT_FALSE(queue->sendRequest(request));
    EXPECT_EQ(queue->waitingCount(), 1u);
    EXPECT_EQ(queue->totalLoading(), 0);
    // The loader has no slot yet. Cancelling has to take it off the waiting list and leave
    // totalLoading at 0 instead of lowering it.
    queue->cancelRequest(request);
    EXPECT_EQ(d.events, "SC");
    EXPECT_EQ(queue->loaderCount(), 0u);
    EXPECT_EQ(queue->waitingCount(), 0u);
    EXPECT_EQ(queue->totalLoading(), 0);
    queue->setSuspended(false);
    core::MainQueue::shared().runUntil([] { return false; }, 0.2);
    // Checked after the resume and a short wait: a cancelled loader left on the list would have
    // connected by then.
    EXPECT_EQ(hits(request->URL()), 0);
}

TEST_F(RequestQueueTest, CancelByDelegate) {
    Recorder gone("gone"), stays("stays");
    queue->sendRequest(dataRequest(serverURL("/delay/0.2?n=1"), &gone));
    queue->sendRequest(dataRequest(serverURL("/delay/0.2?n=2"), &stays));
    queue->sendRequest(dataRequest(serverURL("/delay/0.2?n=3"), &gone));
    ASSERT_EQ(queue->totalLoading(), 3);

    queue->cancelRequestsWithDelegate(&gone);
    // This delegate sent two of the three requests, so it hears two starts and then two cancels,
    // and 3 - 2 = 1 load goes on.
    EXPECT_EQ(gone.events, "SSCC");
    EXPECT_EQ(queue->totalLoading(), 1);
    EXPECT_EQ(queue->loaderCount(), 1u);
    ASSERT_TRUE(runUntil([&] { return stays.ended(); }));
    EXPECT_EQ(stays.events, "SF");
    queue->cancelRequestsWithDelegate(&gone);  // nothing left
    queue->cancelRequestsWithDelegate(nullptr);
    EXPECT_EQ(gone.events, "SSCC");
}

TEST_F(RequestQueueTest, ADestroyedDelegateIsNeverCalled) {
    auto gone = std::make_unique<Recorder>("gone");
    Recorder stays("stays");
    const std::string url = serverURL("/image/6/6?delay=0.2");
    auto first = imageRequest(url, gone.get());
    auto second = imageRequest(url, &stays);
    queue->sendRequest(first);
    queue->sendRequest(second);
    // Only the delegate goes; both requests and the loader they share remain. Nothing is
    // cancelled, so the image still arrives, and a pointer to the destroyed delegate left in the
    // first request would be called then.
    gone.reset();
    ASSERT_TRUE(runUntil([&] { return stays.ended(); }));
    EXPECT_EQ(stays.events, "SF");
    // The request of the destroyed delegate still got its image.
    EXPECT_EQ(imageOf(*first).size(), gfx::Size(6, 6));
}

TEST_F(RequestQueueTest, DroppingTheQueueStopsEveryLoad) {
    Recorder d;
    auto request = dataRequest(serverURL("/chunks/20/0.05"), &d);
    queue->sendRequest(request);
    // Dropping the queue is not a cancel: the request stops loading, but its delegate hears
    // nothing after S. Whoever waits for F, E or C must not count on one once the queue is gone.
    queue.reset();
    EXPECT_EQ(KXNetworkActivityCount(), 0);
    EXPECT_FALSE(request->isLoading());
    core::MainQueue::shared().runUntil([] { return false; }, 0.5);
    EXPECT_EQ(d.events, "S");
}

// ---------------------------------------------------------------- suspension

TEST_F(RequestQueueTest, SuspensionHoldsDiskReadsAndConnections) {
    const std::string inMemory = serverURL("/memory");
    const std::string onDiskOnly = serverURL("/disk");
    const std::string fromNetwork = serverURL("/image/2/2");
    gfx::Image pic = gfx::Image::filled(2, 2, gfx::Color::white());
    // Each of the first two addresses is stored in one place only, memory or disk, and the third
    // is left to the server. The events below therefore tell which of the three was reached during
    // the suspension.
    KXURLCache::sharedCache().storeImage(pic, inMemory);
    auto png = gfx::Image::filled(3, 3, gfx::Color::black()).encodePNG();
    ASSERT_TRUE(png.ok());
    ASSERT_TRUE(KXURLCache::sharedCache().storeData(*png, KXURLCache::keyForURL(onDiskOnly)).ok());

    queue->setSuspended(true);
    EXPECT_TRUE(queue->suspended());
    Recorder m("m"), k("k"), n("n");
    auto memoryRequest = imageRequest(inMemory, &m);
    EXPECT_TRUE(queue->sendRequest(memoryRequest));  // memory is read while suspended
    EXPECT_EQ(m.events, "F");
    EXPECT_TRUE(imageOf(*memoryRequest).sameData(pic));

    auto diskRequest = imageRequest(onDiskOnly, &k);
    auto networkRequest = imageRequest(fromNetwork, &n);
    EXPECT_FALSE(queue->sendRequest(diskRequest));
    EXPECT_FALSE(queue->sendRequest(networkRequest));
    EXPECT_EQ(k.events, "S");
    EXPECT_EQ(n.events, "S");
    // Both loaders wait without a slot, the one whose answer lies on the disk included, since
    // waiting loaders are not counted as loading.
    EXPECT_EQ(queue->waitingCount(), 2u);
    EXPECT_EQ(queue->totalLoading(), 0);
    // No timer is set while the queue is suspended; it is the resume that gets the waiting loaders
    // going.
    EXPECT_FALSE(queue->hasPendingRestart());
    core::MainQueue::shared().runUntil([] { return false; }, 0.5);
    EXPECT_EQ(hits(fromNetwork), 0);
    EXPECT_EQ(KXNetworkActivityCount(), 0);

    // Resuming answers the disk request without a connection and starts the other.
    queue->setSuspended(false);
    // The file is read inside setSuspended(false), so the end is there before the main queue runs.
    EXPECT_EQ(k.events, "SF");
    // False although the bytes came from a file: a loader delivered them after the resume, not the
    // look into the caches at the time of the send.
    EXPECT_FALSE(diskRequest->respondedFromCache());
    EXPECT_EQ(imageOf(*diskRequest).size(), gfx::Size(3, 3));
    EXPECT_EQ(queue->totalLoading(), 1);
    ASSERT_TRUE(runUntil([&] { return n.ended(); }));
    EXPECT_EQ(n.events, "SF");
    EXPECT_EQ(hits(onDiskOnly), 0);
    EXPECT_EQ(hits(fromNetwork), 1);
}

TEST_F(RequestQueueTest, SuspendedJoinsSendNoReferer) {
    // A loader that serves several requests when it connects names no referer;
    // one that serves one request names its address; the user agent is the queue's.
    queue->setUserAgent("ZubrikTest/1.0");
    const std::string shared = serverURL("/echo?n=shared");
    const std::string single = serverURL("/echo?n=single");
    // Suspending holds back the connections until all three requests are sent, so the shared
    // loader already has both of its requests when it connects.
    queue->setSuspended(true);
    Recorder a("a"), b("b"), c("c");
    auto first = dataRequest(shared, &a);
    auto second = dataRequest(shared, &b);
    auto alone = dataRequest(single, &c);
    queue->sendRequest(first);
    queue->sendRequest(second);
    queue->sendRequest(alone);
    queue->setSuspended(false);
    ASSERT_TRUE(runUntil([&] { return a.ended() && b.ended() && c.ended(); }));

    net::Headers joined = echoedHeaders(dataOf(*first));
    EXPECT_EQ(joined.value("User-Agent"), "ZubrikTest/1.0");
    EXPECT_FALSE(joined.has("Referer"));
    EXPECT_FALSE(joined.has("Cookie"));
    EXPECT_EQ(dataOf(*second), dataOf(*first));
    net::Headers one = echoedHeaders(dataOf(*alone));
    EXPECT_EQ(one.value("User-Agent"), "ZubrikTest/1.0");
    EXPECT_EQ(one.value("Referer"), single);
}

TEST_F(RequestQueueTest, FourPartAddressesSendTheirOwnHeaders) {
    const std::string url = serverURL("/echo?n=four");
    Recorder d;
    // The parts between the <-> marks are the address, the cookie, the user agent and the referer,
    // in this order. Only the first becomes URL(), so the others travel as headers and are no part
    // of the requested path.
    auto request = dataRequest(url + "<->sid=abc; lang=en<->Agent/2.0<->http://forum.test/t/1", &d);
    EXPECT_EQ(request->URL(), url);
    queue->sendRequest(request);
    ASSERT_TRUE(runUntil([&] { return d.ended(); }));
    ASSERT_EQ(d.events, "SF");
    net::Headers h = echoedHeaders(dataOf(*request));
    EXPECT_EQ(h.value("Cookie"), "sid=abc; lang=en");
    EXPECT_EQ(h.value("User-Agent"), "Agent/2.0");
    EXPECT_EQ(h.value("Referer"), "http://forum.test/t/1");
}

TEST_F(RequestQueueTest, HeaderValuesWithLineBreaksAreRefused) {
    nettest::getJson(nettest::httpUrl("/stats/reset"));
    const std::string url = serverURL("/echo?n=evil");
    const std::string evil[] = {
        url + "<->sid=1\r\nX-Injected: 1<->Agent<->http://r/",
        url + "<->sid=1<->Agent\nX-Injected: 1<->http://r/",
        url + "<->sid=1<->Agent<->http://r/\rX-Injected: 1",
    };
    // In HTTP a line break ends a header, so the text after it would count as a header of its own.
    // The cookie, the user agent and the referer carry one in turn, as CR LF, as LF alone and as
    // CR alone, and each is refused before a loader is kept or the server is asked.
    for (const std::string& given : evil) {
        Recorder d;
        auto request = dataRequest(given, &d);
        EXPECT_FALSE(queue->sendRequest(request));
        EXPECT_EQ(d.events, "SE");  // at once, inside the send
        ASSERT_EQ(d.errors.size(), 1u);
        EXPECT_EQ(d.errors[0].code, net::kErrorBadRequest);
        EXPECT_FALSE(request->isLoading());
        EXPECT_EQ(queue->loaderCount(), 0u);
        EXPECT_EQ(queue->totalLoading(), 0);
    }
    EXPECT_EQ(hits(url), 0);
}

// ------------------------------------------------------------------- failures

TEST_F(RequestQueueTest, AddressesThatCannotBeLoadedFailAtOnceAndTakeNoSlot) {
    struct Case {
        std::string url;
        int64_t code;
    };
    // Two kinds of failure. Text that is no full address with a usable host and port is a bad
    // request; port 99999, for example, is above the highest possible 65535. A readable address
    // with a scheme the queue does not load, such as ftp, is unsupported.
    const Case cases[] = {
        {"", net::kErrorBadRequest},
        {"not an address", net::kErrorBadRequest},
        {"http://exa mple.com/a.png", net::kErrorBadRequest},
        {"http:///a.png", net::kErrorBadRequest},
        {"/relative/a.png", net::kErrorBadRequest},
        {"http://host:99999/a.png", net::kErrorBadRequest},
        {"ftp://example.com/a.png", net::kErrorUnsupportedUrl},
        {"javascript:alert(1)", net::kErrorUnsupportedUrl},
        {"file:///etc/passwd", net::kErrorUnsupportedUrl},
    };
    // A post full of bad image addresses, then a good one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        Recorder d;
        auto request = imageRequest(c.url, &d);
        EXPECT_FALSE(queue->sendRequest(request));
        // The start is told even here, and the error follows inside the same send, so a delegate
        // must be ready for its ending before sendRequest returns.
        EXPECT_EQ(d.events, "SE");
        ASSERT_EQ(d.errors.size(), 1u);
        EXPECT_EQ(d.errors[0].domain, net::kErrorDomain);
        EXPECT_EQ(d.errors[0].code, c.code);
        EXPECT_FALSE(request->isLoading());
    }
    // Nine failures are more than the five slots. If each had kept its slot, the queue would be
    // full and the good request below would wait instead of connecting at once.
    EXPECT_EQ(queue->loaderCount(), 0u);
    EXPECT_EQ(queue->totalLoading(), 0);
    EXPECT_EQ(KXNetworkActivityCount(), 0);

    Recorder good;
    auto request = imageRequest(serverURL("/image/2/2"), &good);
    queue->sendRequest(request);
    EXPECT_TRUE(queue->loaderForKey(request->cacheKey())->isConnected());
    ASSERT_TRUE(runUntil([&] { return good.ended(); }));
    EXPECT_EQ(good.events, "SF");
}

TEST_F(RequestQueueTest, UnknownHostIsTriedThreeTimes) {
    Recorder d;
    // The .invalid domain is reserved and never resolves, so the failure is that of an unknown
    // host wherever the test runs.
    auto request = dataRequest("http://nonexistent.invalid/a.png", &d);
    queue->sendRequest(request);
    // Held here because the queue lets go of the loader when the load ends, and its retries are
    // read after that.
    auto loader = queue->loaderForKey(request->cacheKey());
    ASSERT_TRUE(loader);
    ASSERT_TRUE(runUntil([&] { return d.ended(); }, 60));
    EXPECT_EQ(d.events, "SE");
    ASSERT_EQ(d.errors.size(), 1u);
    EXPECT_EQ(d.errors[0].code, net::kErrorCannotFindHost);
    // A loader starts with two retries, as the refused connection in the next test shows. The
    // first try and both retries make three, and nothing is left.
    EXPECT_EQ(loader->retriesLeft(), 0);
    EXPECT_EQ(queue->totalLoading(), 0);
    EXPECT_EQ(queue->loaderCount(), 0u);
}

TEST_F(RequestQueueTest, RefusedConnectionFailsOnce) {
    Recorder d;
    auto request = dataRequest("http://127.0.0.1:" + std::to_string(nettest::closedPort()) + "/a.png", &d);
    queue->sendRequest(request);
    auto loader = queue->loaderForKey(request->cacheKey());
    ASSERT_TRUE(runUntil([&] { return d.ended(); }));
    EXPECT_EQ(d.events, "SE");
    EXPECT_EQ(d.errors.at(0).code, net::kErrorCannotConnect);
    // Both retries are unused: a refused connection is reported after the first try.
    EXPECT_EQ(loader->retriesLeft(), 2);
    EXPECT_EQ(queue->totalLoading(), 0);
}

// --------------------------------------------------------------- length limit

TEST_F(RequestQueueTest, AnswersOverTheLimitAreCutOff) {
    struct Case {
        std::string path;
        uint32_t limit;
        bool accepted;
    };
    // The limit is inclusive: 1048576 bytes pass and 1048577 are cut off. The cases come in pairs
    // because /big announces its length, while /bigchunked has to be counted as it arrives. A
    // limit of 0 lets 2000000 bytes through, and 4096 stops 5000.
    const Case cases[] = {
        {"/big/2000000", KXURLRequestQueue::kDefaultMaxContentLength, false},         // announced
        {"/bigchunked/2000000", KXURLRequestQueue::kDefaultMaxContentLength, false},  // no length: counted
        {"/big/1048576", KXURLRequestQueue::kDefaultMaxContentLength, true},          // exactly the limit
        {"/bigchunked/1048576", KXURLRequestQueue::kDefaultMaxContentLength, true},
        {"/bigchunked/1048577", KXURLRequestQueue::kDefaultMaxContentLength, false},
        {"/bigchunked/2000000", 0, true},  // no limit
        {"/bigchunked/5000", 4096, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path + " limit " + std::to_string(c.limit));
        queue->setMaxContentLength(c.limit);
        Recorder d;
        // The limit is part of the address because /bigchunked/2000000 occurs twice with different
        // limits; each case gets its own cache key and cannot be answered by what another has
        // left.
        auto request = dataRequest(serverURL(c.path + "?limit=" + std::to_string(c.limit)), &d);
        queue->sendRequest(request);
        ASSERT_TRUE(runUntil([&] { return d.ended(); }, 30));
        if (c.accepted) {
            EXPECT_EQ(d.events, "SF");
            EXPECT_TRUE(onDisk(*request));
        } else {
            // Too long an answer ends as a cancel and not as an error, so the delegate gets no
            // error object. No part of the data is left in the response or on the disk.
            EXPECT_EQ(d.events, "SC");
            EXPECT_FALSE(onDisk(*request));
            EXPECT_TRUE(dataOf(*request).empty());
        }
        EXPECT_EQ(queue->totalLoading(), 0);
        EXPECT_EQ(queue->loaderCount(), 0u);
    }
}

TEST_F(RequestQueueTest, CuttingOffTellsEveryJoinedRequest) {
    Recorder a("a"), b("b");
    const std::string url = serverURL("/bigchunked/3000000");
    queue->sendRequest(dataRequest(url, &a));
    // Joins the loader of the first request, so one cut connection has to end both requests, each
    // through its own delegate.
    queue->sendRequest(dataRequest(url, &b));
    ASSERT_TRUE(runUntil([&] { return a.ended() && b.ended(); }, 30));
    EXPECT_EQ(a.events, "SC");
    EXPECT_EQ(b.events, "SC");
}

// ----------------------------------------------------- bundle:// and documents://

class ResourceRequestTest : public RequestQueueTest {
protected:
    // Puts a resource folder and a documents folder side by side in a temporary folder, with
    // secret.txt next to them, so that one step up from either leads to a file that exists. The
    // resource root is a setting of the whole process; the old one is saved here and put back in
    // TearDown.
    void SetUp() override {
        RequestQueueTest::SetUp();
        savedRoot_ = gfx::Resources::root();
        auto png = gfx::Image::filled(4, 4, gfx::Color(1, 0, 0)).encodePNG();
        ASSERT_TRUE(png.ok());
        std::filesystem::create_directories(dir.file("res/icons"));
        std::filesystem::create_directories(dir.file("docs"));
        // Each stream is a temporary that closes at the end of its statement, so the files are
        // fully written before a request reads them.
        std::ofstream(dir.file("res/icons/dot.png"), std::ios::binary) << *png;
        std::ofstream(dir.file("res/notes.txt")) << "plain text";
        std::ofstream(dir.file("docs/saved.txt")) << "saved text";
        std::ofstream(dir.file("secret.txt")) << "outside";
        // The link's own path lies inside the resource folder and only its target is outside, so a
        // check of the address text alone would not notice it.
        std::filesystem::create_symlink(dir.file("secret.txt"), dir.file("res/link.txt"));
        gfx::Resources::setRoot(dir.file("res"));
        gfx::Resources::setDocumentsFolder(dir.file("docs"));
    }
    void TearDown() override {
        gfx::Resources::setRoot(savedRoot_);
        gfx::Resources::setDocumentsFolder("");
        RequestQueueTest::TearDown();
    }
    testsupport::TempDir dir;

private:
    std::string savedRoot_;
};

TEST_F(ResourceRequestTest, FilesInsideTheFoldersAnswerAtOnce) {
    Recorder i("i"), t("t"), s("s");
    auto icon = imageRequest("bundle://icons/dot.png", &i);
    EXPECT_TRUE(queue->sendRequest(icon));
    EXPECT_EQ(i.events, "F");
    EXPECT_EQ(imageOf(*icon).size(), gfx::Size(4, 4));
    // An image read from the bundle is kept in memory under its address, like one from the
    // network.
    EXPECT_TRUE(KXURLCache::sharedCache().hasImageForURL("bundle://icons/dot.png"));

    auto text = dataRequest("bundle://notes.txt", &t);
    EXPECT_TRUE(queue->sendRequest(text));
    EXPECT_EQ(t.events, "F");
    EXPECT_EQ(dataOf(*text), "plain text");

    auto saved = dataRequest("documents://saved.txt", &s);
    EXPECT_TRUE(queue->sendRequest(saved));
    EXPECT_EQ(dataOf(*saved), "saved text");
}

TEST_F(ResourceRequestTest, PathsLeadingOutOrMissingFail) {
    struct Case {
        std::string url;
        std::string domain;
    };
    // The domain tells the two reasons apart. A path that leaves its folder is refused by the
    // resource lookup even if the file exists: from icons, two steps up end beside the folder, at
    // secret.txt. A path that stays inside but names no file gives the error of the file
    // functions.
    const Case cases[] = {
        {"bundle://../secret.txt", gfx::resourceerr::kDomain},
        {"documents://../secret.txt", gfx::resourceerr::kDomain},
        {"bundle:///etc/passwd", gfx::resourceerr::kDomain},
        {"bundle://link.txt", gfx::resourceerr::kDomain},
        {"bundle://icons/../../secret.txt", gfx::resourceerr::kDomain},
        {"bundle://missing.png", core::kFilesErrorDomain},
        {"documents://missing.txt", core::kFilesErrorDomain},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        Recorder d;
        auto request = dataRequest(c.url, &d);
        EXPECT_TRUE(queue->sendRequest(request));  // answered, with an error
        // There is no S before the error, because no loader was made for the request.
        EXPECT_EQ(d.events, "E");
        ASSERT_EQ(d.errors.size(), 1u);
        EXPECT_EQ(d.errors[0].domain, c.domain);
        EXPECT_TRUE(dataOf(*request).empty());
    }
    EXPECT_EQ(queue->loaderCount(), 0u);
}

TEST_F(ResourceRequestTest, SuspendedResourceReadsWaitForTheResume) {
    queue->setSuspended(true);
    Recorder d;
    auto request = dataRequest("bundle://notes.txt", &d);
    EXPECT_FALSE(queue->sendRequest(request));
    EXPECT_EQ(d.events, "S");
    queue->setSuspended(false);
    // The resume itself reads the file and reports the end, so the main queue does not have to
    // run.
    EXPECT_EQ(d.events, "SF");
    EXPECT_EQ(dataOf(*request), "plain text");
    EXPECT_EQ(queue->totalLoading(), 0);

    // Waiting reads are checked the same way.
    queue->setSuspended(true);
    Recorder bad;
    auto escape = dataRequest("bundle://../secret.txt", &bad);
    EXPECT_FALSE(queue->sendRequest(escape));
    queue->setSuspended(false);
    // S was told at the send and the refusal follows at the resume. Without the suspension the
    // same address gives a lone E.
    EXPECT_EQ(bad.events, "SE");
    EXPECT_EQ(bad.errors.at(0).domain, gfx::resourceerr::kDomain);
}

TEST_F(ResourceRequestTest, ResourceAddressWithoutTheDiskBitFailsAtOnce) {
    Recorder d;
    auto request = dataRequest("bundle://notes.txt", &d);
    // Without the disk bit the file may not be read, and the network does not know the bundle
    // scheme, so the request ends like one for any other unsupported scheme.
    request->setCachePolicy(KXURLRequestCachePolicy::Memory | KXURLRequestCachePolicy::Network);
    EXPECT_FALSE(queue->sendRequest(request));
    EXPECT_EQ(d.events, "SE");
    EXPECT_EQ(d.errors.at(0).code, net::kErrorUnsupportedUrl);
    EXPECT_EQ(queue->totalLoading(), 0);
}

// ----------------------------------------------------------- the restart timer

class RestartTimerTest : public RequestQueueTest {
protected:
    void SetUp() override {
        RequestQueueTest::SetUp();
        core::MainQueue::shared().setClock(clock);
    }
    void TearDown() override {
        // The queue is dropped while the manual clock is still in place, so its timer goes with
        // it. Only then does the main queue, which later tests share, get the real clock back.
        RequestQueueTest::TearDown();
        core::MainQueue::shared().setClock(core::Clock::real());
    }
    // Timers of the main queue see time pass only when a test advances this clock, so the restart
    // delay can be crossed exactly and without waiting.
    std::shared_ptr<core::ManualClock> clock = std::make_shared<core::ManualClock>(1000);
};

TEST_F(RestartTimerTest, WaitingLoadersAreRetriedEveryThirdOfASecond) {
    queue->setSuspended(true);
    std::vector<std::unique_ptr<Recorder>> recorders;
    for (int i = 0; i < 7; ++i) {
        recorders.push_back(std::make_unique<Recorder>());
        // The answers are slow and the test never waits in real time, so no slot becomes free
        // while the clock is moved.
        queue->sendRequest(dataRequest(serverURL("/delay/3?n=" + std::to_string(i)), recorders.back().get()));
    }
    EXPECT_EQ(queue->waitingCount(), 7u);
    EXPECT_FALSE(queue->hasPendingRestart());

    // Resuming starts five and keeps trying the other two.
    queue->setSuspended(false);
    // Seven loaders for five slots leave 7 - 5 = 2 waiting, and loaders left waiting after a
    // resume are what sets the timer.
    EXPECT_EQ(queue->totalLoading(), 5);
    EXPECT_EQ(queue->waitingCount(), 2u);
    EXPECT_TRUE(queue->hasPendingRestart());
    const size_t timers = core::MainQueue::shared().pendingTimers();

    // The timer runs after 0.3 s, finds no free slot and schedules itself once more.
    clock->advance(0.29);
    EXPECT_TRUE(queue->hasPendingRestart());
    // 0.29 + 0.02 = 0.31 s, just past the delay of 0.3 s, so the timer has run once by now.
    clock->advance(0.02);
    EXPECT_TRUE(queue->hasPendingRestart());
    // As many timers as before the run: the one that fired was replaced by a single new one, so
    // retries do not pile up.
    EXPECT_EQ(core::MainQueue::shared().pendingTimers(), timers);
    EXPECT_EQ(queue->waitingCount(), 2u);

    // Suspending drops the timer; the waiting loaders stay.
    queue->setSuspended(true);
    EXPECT_FALSE(queue->hasPendingRestart());
    EXPECT_EQ(queue->waitingCount(), 2u);
    // Long enough for several retries if a timer had been left behind.
    clock->advance(1);
    EXPECT_EQ(queue->waitingCount(), 2u);
    // The suspension does not end the five open loads, and neither they nor the waiting two have
    // reported anything after their start.
    for (auto& r : recorders) EXPECT_EQ(r->events, "S");
}

TEST_F(RestartTimerTest, TheTimerDiesWithTheQueue) {
    queue->setSuspended(true);
    std::vector<std::unique_ptr<Recorder>> recorders;
    // Six is the smallest number that leaves a loader waiting behind the five slots, and without a
    // waiting loader there would be no timer to test.
    for (int i = 0; i < 6; ++i) {
        recorders.push_back(std::make_unique<Recorder>());
        queue->sendRequest(dataRequest(serverURL("/delay/3?n=" + std::to_string(i)), recorders.back().get()));
    }
    queue->setSuspended(false);
    ASSERT_TRUE(queue->hasPendingRestart());
    // Drops the queue with its timer still pending. A timer that outlived it would reach into a
    // destroyed object when the clock moves on.
    queue.reset();
    clock->advance(1);  // would run the timer of the dropped queue
    for (auto& r : recorders) EXPECT_EQ(r->events, "S");
}

}  // namespace
