// The request queue that answers every KXURLRequest.
//
// Sending a request first asks the URL cache (memory images, then, when the
// policy and the queue allow, "bundle://" and "documents://" files and the
// downloaded data files). Otherwise the address is loaded by a loader, one
// per cache key: a later request for the same key joins the loader already at
// work. At most five loaders run connections at once; the others wait, oldest
// first, and start when a running one ends (and, while some wait, every 0.3 s).
// A suspended queue starts no connection and reads no disk at send time;
// running loads go on, and one that ends still lets the oldest waiting
// loaders take its slot. Successful loads are stored in the URL cache's folder
// under the cache key unless the policy says not to.
//
// Every connection is a GET with a time-out of 300 s. Answers longer than
// maxContentLength (announced, or counted as they arrive) are cut off and
// their requests cancelled. A request whose address cannot be loaded (empty,
// unparsable, not http or https) or whose header values hold a line break
// fails at once and takes no slot.
//
// Everything runs on the main thread: connections report on the main queue,
// and the restart timer belongs to the queue.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/Error.h"
#include "core/MainQueue.h"
#include "toolkit/loading/KXURLResponse.h"

class KXRequestLoader;
class KXURLRequest;
class KXURLRequestDelegate;

namespace net {
class AsyncClient;
struct Request;
struct ResponseHead;
}  // namespace net

class KXURLRequestQueue {
public:
    // The program's queue, made on first use and never destroyed.
    static KXURLRequestQueue& mainQueue();

    // A queue of its own (tests). Destroying it drops every loader without
    // telling the delegates.
    KXURLRequestQueue();
    ~KXURLRequestQueue();
    KXURLRequestQueue(const KXURLRequestQueue&) = delete;
    KXURLRequestQueue& operator=(const KXURLRequestQueue&) = delete;

    // The most loaders that run connections at once.
    static constexpr int kMaxConcurrentLoads = 5;
    // How long waiting loaders wait before they are tried again.
    static constexpr double kLoaderQueueDelay = 0.3;
    static constexpr uint32_t kDefaultMaxContentLength = 1024 * 1024;
    static constexpr double kTimeout = 300;

    // True when the request was answered at once from a cache (its delegates
    // have been told). Otherwise its delegates first hear requestDidStartLoad
    // and the request loads, waits or fails at once; false.
    bool sendRequest(const std::shared_ptr<KXURLRequest>& request);
    // Cancels one request; its delegates hear requestDidCancelLoad. A request
    // that is not loading is left alone.
    void cancelRequest(const std::shared_ptr<KXURLRequest>& request);
    // Cancels every waiting or running request that has the object among its
    // delegates.
    void cancelRequestsWithDelegate(const KXURLRequestDelegate* delegate);

    bool suspended() const { return suspended_; }
    // True stops new loads and disk reads at send time and drops a pending
    // restart; false starts waiting loaders at once.
    void setSuspended(bool suspended);
    // The largest answer accepted, in bytes (1 MiB unless set); 0: no limit
    // beyond the network layer's own.
    uint32_t maxContentLength() const { return maxContentLength_; }
    void setMaxContentLength(uint32_t length) { maxContentLength_ = length; }
    // The User-Agent of ordinary loads.
    const std::string& userAgent() const { return userAgent_; }
    void setUserAgent(std::string agent) { userAgent_ = std::move(agent); }

    // The state, for diagnostics and tests.
    int totalLoading() const { return totalLoading_; }
    size_t loaderCount() const { return loaders_.size(); }
    size_t waitingCount() const { return loaderQueue_.size(); }
    std::shared_ptr<KXRequestLoader> loaderForKey(std::string_view cacheKey) const;
    bool hasPendingRestart() const { return loaderQueueTimer_.isActive(); }

    // ---- for the loaders ----
    void loaderDidLoadResponseData(KXRequestLoader& loader, const net::ResponseHead& response,
                                   const core::Bytes& data);
    void loaderDidFailLoadWithError(KXRequestLoader& loader, const core::Error& error);
    void loaderDidCancelWasLoading(KXRequestLoader& loader, bool wasLoading);
    // The platform request of an ordinary load: the queue's User-Agent and,
    // with a request, its address as Referer.
    net::Request createNetRequest(const KXURLRequest* request, const std::string& url) const;
    // The platform request of a four-part load: its three header values.
    net::Request createNetRequest(const std::string& url, const std::string& cookie, const std::string& refer,
                                  const std::string& userAgent) const;
    // The transport of this queue's connections (made on first use), which
    // reports on the program's main queue.
    net::AsyncClient& client();

private:
    // What a cache lookup found: data or an error, and the date of a data file.
    struct CacheAnswer {
        KXURLResponseData data;
        std::optional<core::Error> error;
        std::optional<double> timestamp;
    };

    bool loadRequestFromCache(KXURLRequest& request);
    std::optional<CacheAnswer> loadFromCache(const std::string& url, const std::string& cacheKey, double expires,
                                             bool fromDisk);
    static CacheAnswer loadFromResourceURL(const std::string& url);
    net::Request baseNetRequest(const std::string& url) const;
    // Why a request cannot be loaded over the network; nothing when it can.
    std::optional<core::Error> refusalForNetwork(const KXURLRequest& request) const;
    void executeLoader(const std::shared_ptr<KXRequestLoader>& loader);
    void loadNextInQueue();
    void loadNextInQueueDelayed();
    void removeLoader(KXRequestLoader& loader);
    // Drops the loader from `loaders_` when it is the one entered under its key.
    void forgetLoader(KXRequestLoader& loader);
    void removeFromLoaderQueue(KXRequestLoader& loader);

    std::map<std::string, std::shared_ptr<KXRequestLoader>, std::less<>> loaders_;
    std::deque<std::shared_ptr<KXRequestLoader>> loaderQueue_;
    core::ScopedTimer loaderQueueTimer_;
    int totalLoading_ = 0;
    uint32_t maxContentLength_ = kDefaultMaxContentLength;
    std::string userAgent_;
    bool suspended_ = false;
    std::unique_ptr<net::AsyncClient> client_;
};
