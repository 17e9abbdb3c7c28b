// One HTTP GET of an address on behalf of one or more delegates.
//
// A caller makes a request, attaches a response processor (KXURLResponse.h)
// and sends it; the process-wide request queue (KXURLRequestQueue.h) answers
// it from the URL cache or loads it, and the request tells its delegates how
// it ended. The request holds data and one derived value, its cache key; the
// loading itself lives in the queue.
//
// Requests are shared: the queue holds a sent request until it finishes,
// fails or is cancelled, so a caller may drop it after sending. Delegates are
// not owned: a delegate that is destroyed simply stops being told anything
// (KXURLRequestDelegate keeps a life token that the request watches).
//
// Main thread only.
#pragma once

#include <any>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Error.h"

class KXURLRequest;
class KXURLResponse;

// Where an answer may come from and whether it is stored (bits of `cachePolicy`).
namespace KXURLRequestCachePolicy {
// The answer may come from the memory image cache.
inline constexpr int32_t Memory = 1;
// The answer may also come from disk: a URL-cache file, or the file behind a
// "bundle://" or "documents://" address. The memory cache is still asked first.
inline constexpr int32_t Disk = 2;
// The answer may come from the network (used whenever no cache answers).
inline constexpr int32_t Network = 4;
// A loaded answer is not written to the disk cache.
inline constexpr int32_t NoDiskStore = 8;
inline constexpr int32_t Default = Memory | Disk | Network;
}  // namespace KXURLRequestCachePolicy

// What a request tells its delegates, always on the main thread. Every call
// has an empty default.
class KXURLRequestDelegate {
public:
    KXURLRequestDelegate();
    // A copy is a delegate of its own: it is not among the original's requests.
    KXURLRequestDelegate(const KXURLRequestDelegate&);
    KXURLRequestDelegate& operator=(const KXURLRequestDelegate&) { return *this; }
    virtual ~KXURLRequestDelegate();

    // No cached answer: the queue starts work on the request.
    virtual void requestDidStartLoad(KXURLRequest& request) {}
    // The answer arrived and the response processor accepted it.
    virtual void requestDidFinishLoad(KXURLRequest& request) {}
    // The load failed, or the response processor refused the data.
    virtual void requestDidFailLoadWithError(KXURLRequest& request, const core::Error& error) {}
    // The request was cancelled.
    virtual void requestDidCancelLoad(KXURLRequest& request) {}

private:
    friend class KXURLRequest;
    // Requests keep weak copies; it dies with the delegate.
    std::shared_ptr<KXURLRequestDelegate*> life_;
};

class KXURLRequest : public std::enable_shared_from_this<KXURLRequest> {
    struct Private {};

public:
    // A request with no address and no delegate.
    static std::shared_ptr<KXURLRequest> request();
    // A request for `url` with `delegate` (none when null) as its first delegate.
    //
    // A string of exactly four parts joined by "<->" is the address, the
    // cookie, the user agent and the referer, in that order; the load then
    // sends those three headers. Any other string, separators included, is the
    // address as it stands.
    static std::shared_ptr<KXURLRequest> requestWithURL(std::string_view url, KXURLRequestDelegate* delegate);

    KXURLRequest(Private, std::string_view url, KXURLRequestDelegate* delegate);
    KXURLRequest(const KXURLRequest&) = delete;
    KXURLRequest& operator=(const KXURLRequest&) = delete;

    // Hands the request to the main request queue. True when it was answered
    // at once from a cache (the delegates have then been told); false when it
    // is loading, waiting or failed at once.
    bool send();
    // Asks the main request queue to cancel the request.
    void cancel();

    const std::string& URL() const { return url_; }
    void setURL(std::string url) { url_ = std::move(url); }
    // The header values of the four-part form; nothing otherwise.
    const std::optional<std::string>& cookie() const { return cookie_; }
    void setCookie(std::optional<std::string> v) { cookie_ = std::move(v); }
    const std::optional<std::string>& refer() const { return refer_; }
    void setRefer(std::optional<std::string> v) { refer_ = std::move(v); }
    const std::optional<std::string>& userAgent() const { return userAgent_; }
    void setUserAgent(std::optional<std::string> v) { userAgent_ = std::move(v); }

    // The delegates still alive, in the order they were added.
    std::vector<KXURLRequestDelegate*> delegates() const;
    bool hasDelegate(const KXURLRequestDelegate* delegate) const;
    // Calls `fn` for each delegate still alive, in order; a delegate that
    // dies during an earlier call is skipped.
    template <class F>
    void forEachDelegate(F&& fn) {
        auto keep = shared_from_this();
        const auto snapshot = delegates_;
        for (const auto& weak : snapshot) {
            if (auto life = weak.lock()) fn(**life);
        }
    }

    const std::shared_ptr<KXURLResponse>& response() const { return response_; }
    void setResponse(std::shared_ptr<KXURLResponse> response) { response_ = std::move(response); }

    // Bits of KXURLRequestCachePolicy (Default unless set).
    int32_t cachePolicy() const { return cachePolicy_; }
    void setCachePolicy(int32_t policy) { cachePolicy_ = policy; }
    // The oldest disk-cache entry that still counts, in seconds; 0: no limit.
    double cacheExpirationAge() const { return cacheExpirationAge_; }
    void setCacheExpirationAge(double seconds) { cacheExpirationAge_ = seconds; }
    // The MD5 of the address (KXURLCache::keyForURL), computed on first read
    // and kept.
    const std::string& cacheKey() const;

    // When the answer was loaded, or the date of the cache file that answered
    // (seconds since 1970); nothing before.
    std::optional<double> timestamp() const { return timestamp_; }
    void setTimestamp(std::optional<double> t) { timestamp_ = t; }

    // Caller data, kept and handed back unchanged; the loading code never reads it.
    const std::any& userInfo() const { return userInfo_; }
    void setUserInfo(std::any info) { userInfo_ = std::move(info); }

    // True while the queue works on the request.
    bool isLoading() const { return isLoading_; }
    void setIsLoading(bool loading) { isLoading_ = loading; }
    // Kept for callers; the network layer keeps no cookies of its own.
    bool shouldHandleCookies() const { return shouldHandleCookies_; }
    void setShouldHandleCookies(bool handle) { shouldHandleCookies_ = handle; }
    // True when a cache answered at the moment of sending.
    bool respondedFromCache() const { return respondedFromCache_; }
    void setRespondedFromCache(bool fromCache) { respondedFromCache_ = fromCache; }

    // "<KXURLRequest URL>", for logs.
    std::string description() const;

private:
    std::string url_;
    std::optional<std::string> cookie_;
    std::optional<std::string> refer_;
    std::optional<std::string> userAgent_;
    std::vector<std::weak_ptr<KXURLRequestDelegate*>> delegates_;
    std::shared_ptr<KXURLResponse> response_;
    int32_t cachePolicy_ = KXURLRequestCachePolicy::Default;
    double cacheExpirationAge_ = 0;
    mutable std::optional<std::string> cacheKey_;
    std::optional<double> timestamp_;
    std::any userInfo_;
    bool isLoading_ = false;
    bool shouldHandleCookies_ = true;
    bool respondedFromCache_ = false;
};
