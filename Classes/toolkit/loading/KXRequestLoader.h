// One load of an address for the request queue: the connection and every
// request waiting for it (requests with one cache key share one loader).
//
// The queue owns its loaders; a loader owns its requests and reports its
// outcome to the queue. A loader whose connection callback is running stays
// alive until the callback returns, even when the queue drops it meanwhile.
// The connection's callbacks hold the loader weakly and die with it.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/Error.h"
#include "net/AsyncHttp.h"
#include "toolkit/loading/KXURLResponse.h"

class KXURLRequest;
class KXURLRequestQueue;

class KXRequestLoader : public std::enable_shared_from_this<KXRequestLoader> {
public:
    // Takes the address, header values, cache key and policy of the first request.
    KXRequestLoader(const std::shared_ptr<KXURLRequest>& request, KXURLRequestQueue& queue);
    ~KXRequestLoader();
    KXRequestLoader(const KXRequestLoader&) = delete;
    KXRequestLoader& operator=(const KXRequestLoader&) = delete;

    // A request with the same cache key joins the load.
    void addRequest(const std::shared_ptr<KXURLRequest>& request);

    // Opens the connection unless one is open.
    void load();
    // Cancels every request (a snapshot of them).
    void cancel();
    // Cancels one request: it leaves the loader and its delegates are told.
    // True while other requests remain; the last one closes the connection
    // and tells the queue.
    bool cancel(const std::shared_ptr<KXURLRequest>& request);

    // Hands the answer to each request's response processor in join order;
    // the first error stops it and is returned.
    core::Status processResponseData(const net::ResponseHead* response, const KXURLResponseData& data);
    // Every request (a snapshot) finishes: timestamp, not loading, delegates told.
    void dispatchLoaded(std::optional<double> timestamp);
    // Every request (a snapshot) fails with the error.
    void dispatchError(const core::Error& error);

    const std::string& URL() const { return url_; }
    const std::optional<std::string>& cookie() const { return cookie_; }
    const std::optional<std::string>& refer() const { return refer_; }
    const std::optional<std::string>& userAgent() const { return userAgent_; }
    const std::string& cacheKey() const { return cacheKey_; }
    int32_t cachePolicy() const { return cachePolicy_; }
    double cacheExpirationAge() const { return cacheExpirationAge_; }
    const std::vector<std::shared_ptr<KXURLRequest>>& requests() const { return requests_; }
    // True exactly while a load runs.
    bool isConnected() const { return connection_ != nullptr; }
    // The head of the answer being received (status 0 before).
    const net::ResponseHead& response() const { return response_; }
    // Bytes received so far.
    size_t receivedLength() const { return responseData_.size(); }
    int retriesLeft() const { return retriesLeft_; }

private:
    void connect();
    void connectionDidReceiveResponse(const net::ResponseHead& head);
    void connectionDidReceiveData(const core::Bytes& chunk);
    void connectionDidFinishLoading();
    void connectionDidFailWithError(const core::Error& error);
    // Closes the connection and ends its network activity.
    void closeConnection();
    bool overLengthLimit(uint64_t length) const;

    std::string url_;
    std::optional<std::string> cookie_;
    std::optional<std::string> refer_;
    std::optional<std::string> userAgent_;
    KXURLRequestQueue& queue_;
    std::string cacheKey_;
    int32_t cachePolicy_ = 0;
    double cacheExpirationAge_ = 0;
    std::vector<std::shared_ptr<KXURLRequest>> requests_;
    std::shared_ptr<net::AsyncTask> connection_;
    net::ResponseHead response_;
    core::Bytes responseData_;
    int retriesLeft_ = 2;
};
