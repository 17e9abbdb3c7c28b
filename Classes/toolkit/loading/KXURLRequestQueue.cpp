/*
 * Answers requests from the URL cache or hands them to loaders, each of which takes one of five
 * slots while its connection runs. Sending tries the caches, then checks the address, then joins
 * or creates a loader; an ended loader reports back here, gives up its slot, tells its outcome and
 * lets waiting loaders start. `loaders_` (running and waiting, by cache key), `loaderQueue_`
 * (waiting, oldest first) and `totalLoading_` (running) have to stay in step. Delegates may send
 * or cancel from inside a callback, so a finished loader leaves `loaders_` before its outcome is
 * told.
 */
#include "toolkit/loading/KXURLRequestQueue.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <vector>

#include "core/DateFormat.h"
#include "core/Files.h"
#include "net/AsyncHttp.h"
#include "net/Http.h"
#include "net/Url.h"
#include "toolkit/loading/KXRequestLoader.h"
#include "toolkit/loading/KXResourceURL.h"
#include "toolkit/loading/KXURLCache.h"
#include "toolkit/loading/KXURLRequest.h"

namespace {

constexpr const char* kDefaultUserAgent =
    "Mozilla/5.0 (iPhone; U; CPU iPhone OS 2_2 like Mac OS X; en-us) AppleWebKit/525.181 (KHTML, like Gecko) "
    "Version/3.1.1 Mobile/5H11 Safari/525.20";

// The largest "bundle://" or "documents://" file read for a request.
constexpr size_t kMaxResourceFileBytes = 64u * 1024 * 1024;

// An absent value passes. The explicit length 3 puts the NUL into the searched set; built from the
// bare literal, the view would end before it. A CR or LF inside a value would end its header line
// early and turn the rest into another header.
bool hasLineBreak(const std::optional<std::string>& value) {
    return value && value->find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos;
}

void tellFailure(KXURLRequest& request, const core::Error& error) {
    request.forEachDelegate([&](KXURLRequestDelegate& delegate) { delegate.requestDidFailLoadWithError(request, error); });
}

}  // namespace

KXURLRequestQueue& KXURLRequestQueue::mainQueue() {
    // Never destroyed: requests may still be cancelled while the program exits.
    static KXURLRequestQueue* queue = new KXURLRequestQueue();
    return *queue;
}

KXURLRequestQueue::KXURLRequestQueue() : userAgent_(kDefaultUserAgent) {}

// The loaders are moved into a local first, so `loaders_` is already empty while they are
// destroyed. The timer is cancelled because its callback holds `this`, and the transport goes last
// because the loaders close their connections before it.
KXURLRequestQueue::~KXURLRequestQueue() {
    loaderQueueTimer_.cancel();
    auto all = std::move(loaders_);
    loaders_.clear();
    loaderQueue_.clear();
    for (auto& [key, loader] : all) {
        for (const auto& request : loader->requests()) request->setIsLoading(false);
    }
    // The loaders close their connections as they go; nothing is told.
    all.clear();
    client_.reset();
}

net::AsyncClient& KXURLRequestQueue::client() {
    if (!client_) client_ = std::make_unique<net::AsyncClient>(kMaxConcurrentLoads);
    return *client_;
}

// Takes a view without building a string, since the map's `std::less<>` compares the two types
// directly.
std::shared_ptr<KXRequestLoader> KXURLRequestQueue::loaderForKey(std::string_view cacheKey) const {
    auto it = loaders_.find(cacheKey);
    return it == loaders_.end() ? nullptr : it->second;
}

// ------------------------------------------------------------------- sending

bool KXURLRequestQueue::sendRequest(const std::shared_ptr<KXURLRequest>& request) {
    if (!request) return false;
    if (loadRequestFromCache(*request)) return true;

    request->forEachDelegate([&](KXURLRequestDelegate& delegate) { delegate.requestDidStartLoad(*request); });

    // Checked after the start notice but before the request is marked as loading, so a refused
    // request hears start and then failure, and leaves no loader or slot behind.
    if (std::optional<core::Error> refusal = refusalForNetwork(*request)) {
        tellFailure(*request, *refusal);
        return false;
    }

    request->setIsLoading(true);
    const std::string& key = request->cacheKey();
    // Requests for the same key share one connection: a second send while the first waits or runs
    // adds no loader and takes no slot.
    if (auto existing = loaderForKey(key)) {
        existing->addRequest(request);
        return false;
    }

    auto loader = std::make_shared<KXRequestLoader>(request, *this);
    // Entered before `load()`, so that later sends for this key find the loader, and a report from
    // it finds its entry.
    loaders_.insert_or_assign(key, loader);
    if (suspended_ || totalLoading_ >= kMaxConcurrentLoads) {
        loaderQueue_.push_back(loader);
    } else {
        // Counted before loading starts, because the end of a running load goes through
        // `removeLoader`, which takes one off.
        ++totalLoading_;
        loader->load();
    }
    return false;
}

std::optional<core::Error> KXURLRequestQueue::refusalForNetwork(const KXURLRequest& request) const {
    const std::string& url = request.URL();
    if (url.empty()) return net::makeError(net::kErrorBadRequest, "the address is empty");
    // A resource address waits for its disk read when the policy allows one.
    if ((KXIsBundleURL(url) || KXIsDocumentsURL(url)) && (request.cachePolicy() & KXURLRequestCachePolicy::Disk))
        return std::nullopt;
    std::optional<net::Url> parsed = net::Url::parse(url);
    if (!parsed) return net::makeError(net::kErrorBadRequest, "the address cannot be read: " + url);
    if (!parsed->isHttp() && !parsed->isHttps())
        return net::makeError(net::kErrorUnsupportedUrl, "only http and https addresses are loaded: " + url);
    if (hasLineBreak(request.cookie()) || hasLineBreak(request.userAgent()) || hasLineBreak(request.refer()))
        return net::makeError(net::kErrorBadRequest, "a header value of the address holds a line break");
    return std::nullopt;
}

// ------------------------------------------------------------------- caches

bool KXURLRequestQueue::loadRequestFromCache(KXURLRequest& request) {
    const int32_t policy = request.cachePolicy();
    // Either bit is enough to ask the caches. The default policy 7 gives 7 & 3 = 3 and goes on;
    // Network | NoDiskStore is 12, and 12 & 3 = 0 skips them.
    if (!(policy & (KXURLRequestCachePolicy::Memory | KXURLRequestCachePolicy::Disk))) return false;
    const bool fromDisk = !suspended_ && (policy & KXURLRequestCachePolicy::Disk);
    std::optional<CacheAnswer> answer =
        loadFromCache(request.URL(), request.cacheKey(), request.cacheExpirationAge(), fromDisk);
    if (!answer) return false;

    // A delegate may drop the last outside reference during its callback; this one keeps the
    // request valid to the end. It requires the request to be owned by a `shared_ptr`.
    auto keep = request.shared_from_this();
    request.setIsLoading(false);
    std::optional<core::Error> error = answer->error;
    if (!error && request.response()) {
        core::Status processed = request.response()->requestProcessResponseData(request, nullptr, answer->data);
        if (!processed) error = processed.error();
    }
    if (!error) {
        // Only a downloaded data file brings its own date. Memory images and resource files carry
        // none, so they get the present time.
        request.setTimestamp(answer->timestamp ? *answer->timestamp : core::date::now());
        request.setRespondedFromCache(true);
        request.forEachDelegate([&](KXURLRequestDelegate& delegate) { delegate.requestDidFinishLoad(request); });
    } else {
        tellFailure(request, *error);
    }
    return true;
}

// The order matters: a memory image wins over everything and needs no disk permission. A resource
// address then always gets an answer, be it the file or an error, so with disk allowed it never
// falls through to the data files or the network. An empty result means that the caches have
// nothing.
std::optional<KXURLRequestQueue::CacheAnswer> KXURLRequestQueue::loadFromCache(const std::string& url,
                                                                               const std::string& cacheKey,
                                                                               double expires, bool fromDisk) {
    KXURLCache& cache = KXURLCache::sharedCache();
    gfx::Image image = cache.imageForURL(url, fromDisk);
    if (!image.isNull()) return CacheAnswer{image, std::nullopt, std::nullopt};
    if (!fromDisk) return std::nullopt;
    if (KXIsBundleURL(url) || KXIsDocumentsURL(url)) return loadFromResourceURL(url);

    double modified = 0;
    std::optional<core::Bytes> data = cache.dataForKey(cacheKey, expires, &modified);
    if (!data) return std::nullopt;
    return CacheAnswer{std::move(*data), std::nullopt, modified};
}

KXURLRequestQueue::CacheAnswer KXURLRequestQueue::loadFromResourceURL(const std::string& url) {
    // Only files inside the resource or documents folder: "..", absolute
    // paths and links leading out are refused.
    core::Result<std::string> path = KXPathForResourceURL(url);
    if (!path) return CacheAnswer{std::monostate(), path.error(), std::nullopt};
    if (!core::fileExists(*path))
        return CacheAnswer{std::monostate(), core::Error(core::kFilesErrorDomain, ENOENT, "no such file: " + url),
                           std::nullopt};
    core::Result<std::string> bytes = core::readFile(*path, kMaxResourceFileBytes);
    if (!bytes) return CacheAnswer{std::monostate(), bytes.error(), std::nullopt};
    return CacheAnswer{std::move(*bytes), std::nullopt, std::nullopt};
}

// ------------------------------------------------------------ waiting loaders

void KXURLRequestQueue::executeLoader(const std::shared_ptr<KXRequestLoader>& loader) {
    // The caches are asked again because the answer may have arrived there while the loader
    // waited. Unlike at send time, the disk is read here even when the queue is suspended, as long
    // as the policy allows it.
    const int32_t policy = loader->cachePolicy();
    if (policy & (KXURLRequestCachePolicy::Memory | KXURLRequestCachePolicy::Disk)) {
        std::optional<CacheAnswer> answer = loadFromCache(loader->URL(), loader->cacheKey(),
                                                          loader->cacheExpirationAge(),
                                                          (policy & KXURLRequestCachePolicy::Disk) != 0);
        if (answer) {
            // This loader was never counted as running, so it is only forgotten; `removeLoader`
            // would take off a slot that it does not hold.
            forgetLoader(*loader);
            std::optional<core::Error> error = answer->error;
            if (!error) {
                core::Status processed = loader->processResponseData(nullptr, answer->data);
                if (!processed) error = processed.error();
            }
            if (error)
                loader->dispatchError(*error);
            else
                loader->dispatchLoaded(answer->timestamp);
            return;
        }
    }
    ++totalLoading_;
    loader->load();
}

// Starts waiting loaders in the free slots. With 3 running and 4 waiting, two start, the count
// reaches 5, and the other two wait for the timer. Cancelling the timer first lets the last line
// arm a fresh one.
void KXURLRequestQueue::loadNextInQueue() {
    loaderQueueTimer_.cancel();
    // A loader answered from the cache takes no slot, so the count alone would not end the loop;
    // `i` limits one pass to five loaders and leaves the rest to the timer.
    for (int i = 0; i < kMaxConcurrentLoads && totalLoading_ < kMaxConcurrentLoads && !loaderQueue_.empty(); ++i) {
        std::shared_ptr<KXRequestLoader> loader = loaderQueue_.front();
        // Removed before it is executed, since a delegate called from there may change the deque.
        loaderQueue_.pop_front();
        executeLoader(loader);
    }
    if (!loaderQueue_.empty() && !suspended_) loadNextInQueueDelayed();
}

void KXURLRequestQueue::loadNextInQueueDelayed() {
    // A pending restart keeps its time; arming again on each call would push it back.
    if (loaderQueueTimer_.isActive()) return;
    loaderQueueTimer_ = core::MainQueue::shared().after(kLoaderQueueDelay, [this] { loadNextInQueue(); }, this);
}

void KXURLRequestQueue::setSuspended(bool suspended) {
    suspended_ = suspended;
    if (suspended_)
        loaderQueueTimer_.cancel();
    else
        loadNextInQueue();
}

// Only for a loader counted in `totalLoading_`; one that is still waiting goes through
// `forgetLoader`.
void KXURLRequestQueue::removeLoader(KXRequestLoader& loader) {
    --totalLoading_;
    forgetLoader(loader);
}

void KXURLRequestQueue::forgetLoader(KXRequestLoader& loader) {
    auto it = loaders_.find(loader.cacheKey());
    // The pointer is compared because a newer loader may have been entered under the same key, and
    // that one must stay.
    if (it != loaders_.end() && it->second.get() == &loader) loaders_.erase(it);
}

void KXURLRequestQueue::removeFromLoaderQueue(KXRequestLoader& loader) {
    loaderQueue_.erase(std::remove_if(loaderQueue_.begin(), loaderQueue_.end(),
                                      [&](const auto& waiting) { return waiting.get() == &loader; }),
                       loaderQueue_.end());
}

// ---------------------------------------------------------------- completion

void KXURLRequestQueue::loaderDidLoadResponseData(KXRequestLoader& loader, const net::ResponseHead& response,
                                                  const core::Bytes& data) {
    // `removeLoader` may drop the queue's reference, yet the loader is still used below.
    auto keep = loader.shared_from_this();
    removeLoader(loader);
    // Processing comes before storing, so data that the processor refuses never reaches the disk
    // cache.
    core::Status processed = loader.processResponseData(&response, data);
    if (!processed) {
        loader.dispatchError(processed.error());
    } else {
        if (!(loader.cachePolicy() & KXURLRequestCachePolicy::NoDiskStore)) {
            core::Status stored = KXURLCache::sharedCache().storeData(data, loader.cacheKey());
            // The answer is only missing from the disk next time.
            if (!stored)
                std::fprintf(stderr, "KXURLRequestQueue: not cached %s: %s\n", loader.URL().c_str(),
                             stored.error().message.c_str());
        }
        loader.dispatchLoaded(core::date::now());
    }
    loadNextInQueue();
}

void KXURLRequestQueue::loaderDidFailLoadWithError(KXRequestLoader& loader, const core::Error& error) {
    // Same order as for a success: hold the loader, free its slot and key, tell the failure, then
    // fill the slot.
    auto keep = loader.shared_from_this();
    removeLoader(loader);
    loader.dispatchError(error);
    loadNextInQueue();
}

// A waiting loader held no slot, so its cancellation frees none and starts nothing.
void KXURLRequestQueue::loaderDidCancelWasLoading(KXRequestLoader& loader, bool wasLoading) {
    if (wasLoading) {
        removeLoader(loader);
        loadNextInQueue();
    } else {
        forgetLoader(loader);
    }
}

// ---------------------------------------------------------------- cancelling

void KXURLRequestQueue::cancelRequest(const std::shared_ptr<KXURLRequest>& request) {
    if (!request) return;
    std::shared_ptr<KXRequestLoader> loader = loaderForKey(request->cacheKey());
    if (!loader) return;
    // A false result takes the loader out of the waiting line as well, or it would still be
    // started later. For a loader that is not in the line this changes nothing.
    if (!loader->cancel(request)) removeFromLoaderQueue(*loader);
}

void KXURLRequestQueue::cancelRequestsWithDelegate(const KXURLRequestDelegate* delegate) {
    // Collected first, because cancelling can erase entries from `loaders_` and would invalidate
    // the iteration. The shared pointers keep the requests alive until their turn, and one whose
    // loader has gone by then is skipped by `cancelRequest`.
    std::vector<std::shared_ptr<KXURLRequest>> matching;
    for (const auto& [key, loader] : loaders_) {
        for (const auto& request : loader->requests()) {
            if (request->hasDelegate(delegate)) matching.push_back(request);
        }
    }
    for (const auto& request : matching) cancelRequest(request);
}

// ---------------------------------------------------------- platform requests

net::Request KXURLRequestQueue::createNetRequest(const KXURLRequest* request, const std::string& url) const {
    net::Request r = baseNetRequest(url);
    r.headers.add("User-Agent", userAgent_);
    if (request) r.headers.add("Referer", request->URL());
    return r;
}

// All four parameters are strings, so a swapped pair would compile: the order is address, cookie,
// referer, user agent.
net::Request KXURLRequestQueue::createNetRequest(const std::string& url, const std::string& cookie,
                                                 const std::string& refer, const std::string& userAgent) const {
    net::Request r = baseNetRequest(url);
    r.headers.add("User-Agent", userAgent);
    r.headers.add("Cookie", cookie);
    r.headers.add("Referer", refer);
    return r;
}

net::Request KXURLRequestQueue::baseNetRequest(const std::string& url) const {
    net::Request r;
    r.url = url;
    r.timeout = kTimeout;
    // The transfer stops as soon as the answer passes the limit.
    if (maxContentLength_ != 0) r.maxBodyBytes = maxContentLength_;
    return r;
}
