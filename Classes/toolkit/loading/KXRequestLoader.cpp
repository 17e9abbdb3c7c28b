/*
 * Runs one network load for all the requests waiting on it and passes the outcome back to them.
 * load() opens the connection, the response and data callbacks fill a buffer, and the finish or
 * fail callback drops the connection before reporting to the queue. processResponseData,
 * dispatchLoaded and dispatchError then carry an outcome to the waiting requests. Each connect
 * begins one network activity, so every path that resets connection_ must end exactly one.
 */
#include "toolkit/loading/KXRequestLoader.h"

#include <algorithm>

#include "core/DateFormat.h"
#include "net/Http.h"
#include "toolkit/loading/KXNetworkActivity.h"
#include "toolkit/loading/KXURLRequest.h"
#include "toolkit/loading/KXURLRequestQueue.h"

KXRequestLoader::KXRequestLoader(const std::shared_ptr<KXURLRequest>& request, KXURLRequestQueue& queue)
    : url_(request->URL()),
      cookie_(request->cookie()),
      refer_(request->refer()),
      userAgent_(request->userAgent()),
      queue_(queue),
      cacheKey_(request->cacheKey()),
      cachePolicy_(request->cachePolicy()),
      cacheExpirationAge_(request->cacheExpirationAge()),
      requests_{request} {}

// Without this, a loader dropped in mid-load would leave its network activity counted.
KXRequestLoader::~KXRequestLoader() { closeConnection(); }

void KXRequestLoader::addRequest(const std::shared_ptr<KXURLRequest>& request) {
    // A request sent again while it loads is not counted twice.
    if (std::find(requests_.begin(), requests_.end(), request) == requests_.end()) requests_.push_back(request);
}

// ---------------------------------------------------------------- connection

void KXRequestLoader::load() {
    if (!connection_) connect();
}

void KXRequestLoader::connect() {
    KXNetworkActivityBegan();
    // With several requests waiting, no single one speaks for the load, so null goes to the queue
    // unless cookie, refer and user agent are all set.
    const KXURLRequest* only = requests_.size() == 1 ? requests_.front().get() : nullptr;
    net::Request request = cookie_ && userAgent_ && refer_
                               ? queue_.createNetRequest(url_, *cookie_, *refer_, *userAgent_)
                               : queue_.createNetRequest(only, url_);

    // A strong capture could keep the loader alive through its own connection. weak_from_this() is
    // empty until a shared_ptr owns the loader, and the callbacks would then do nothing.
    std::weak_ptr<KXRequestLoader> weak = weak_from_this();
    net::AsyncHandlers handlers;
    handlers.onResponse = [weak](const net::ResponseHead& head) {
        if (auto self = weak.lock()) self->connectionDidReceiveResponse(head);
    };
    handlers.onData = [weak](const core::Bytes& chunk) {
        if (auto self = weak.lock()) self->connectionDidReceiveData(chunk);
    };
    handlers.onFinish = [weak] {
        if (auto self = weak.lock()) self->connectionDidFinishLoading();
    };
    handlers.onFail = [weak](const core::Error& error) {
        if (auto self = weak.lock()) self->connectionDidFailWithError(error);
    };
    // Bytes left from a cancelled load must not end up in front of the new answer.
    response_ = net::ResponseHead();
    responseData_.clear();
    connection_ = queue_.client().start(std::move(request), std::move(handlers));
}

void KXRequestLoader::closeConnection() {
    // Makes a second call harmless: after a finished load the destructor ends no activity twice.
    if (!connection_) return;
    KXNetworkActivityEnded();
    connection_->cancel();
    connection_.reset();
}

bool KXRequestLoader::overLengthLimit(uint64_t length) const {
    const uint32_t limit = queue_.maxContentLength();
    // A limit of 0 means no limit. With a limit of 1000, a length of 1000 passes and 1001 does
    // not.
    return limit != 0 && length > limit;
}

void KXRequestLoader::connectionDidReceiveResponse(const net::ResponseHead& head) {
    response_ = head;
    responseData_.clear();
    // A negative length means unknown and must be ruled out before the cast, which would turn -1
    // into a huge number.
    if (head.expectedLength >= 0 && overLengthLimit(static_cast<uint64_t>(head.expectedLength))) cancel();
}

void KXRequestLoader::connectionDidReceiveData(const core::Bytes& chunk) {
    responseData_ += chunk;
    // The bytes received count too: an answer without a length is cut off as
    // soon as it passes the limit.
    if (overLengthLimit(responseData_.size())) cancel();
}

void KXRequestLoader::connectionDidFinishLoading() {
    auto keep = shared_from_this();
    KXNetworkActivityEnded();
    connection_.reset();
    // Moved into locals first, so the members are already empty if the queue starts this loader
    // again.
    const net::ResponseHead head = std::move(response_);
    const core::Bytes data = std::move(responseData_);
    response_ = net::ResponseHead();
    responseData_.clear();
    // Only 200 counts as success; a 204 or 304 is reported as an error with the status as its
    // code.
    if (head.status == 200) {
        queue_.loaderDidLoadResponseData(*this, head, data);
    } else {
        queue_.loaderDidFailLoadWithError(
            *this, net::makeError(head.status, "the server answered with status " + std::to_string(head.status)));
    }
}

void KXRequestLoader::connectionDidFailWithError(const core::Error& error) {
    auto keep = shared_from_this();
    if (error.domain == net::kErrorDomain && error.code == net::kErrorTooLarge && queue_.maxContentLength() != 0) {
        // The network layer stopped an answer over the queue's limit: cut off
        // like one seen here (the connection, still counted, closes there).
        cancel();
        return;
    }
    KXNetworkActivityEnded();
    connection_.reset();
    response_ = net::ResponseHead();
    responseData_.clear();
    // Two retries allow three attempts in all, and the third failure goes to the queue.
    // connection_ must be null by now, since load() does nothing while one is open.
    if (error.domain == net::kErrorDomain && error.code == net::kErrorCannotFindHost && retriesLeft_ > 0) {
        --retriesLeft_;
        load();
        return;
    }
    queue_.loaderDidFailLoadWithError(*this, error);
}

// ---------------------------------------------------------------- cancelling

void KXRequestLoader::cancel() {
    auto keep = shared_from_this();
    // Cancelling a request erases it from requests_, which would break a loop over the member
    // itself.
    const auto snapshot = requests_;
    for (const auto& request : snapshot) cancel(request);
}

bool KXRequestLoader::cancel(const std::shared_ptr<KXURLRequest>& request) {
    auto it = std::find(requests_.begin(), requests_.end(), request);
    if (it != requests_.end()) {
        // The erase may drop the last other reference, and the delegates still need the request.
        auto keep = *it;
        requests_.erase(it);
        keep->setIsLoading(false);
        keep->forEachDelegate([&](KXURLRequestDelegate& delegate) { delegate.requestDidCancelLoad(*keep); });
    }
    // With A and B waiting, cancelling A returns true and the load runs on; cancelling B then
    // closes it.
    if (!requests_.empty()) return true;
    // Read before closing, which resets connection_; the queue is told whether a load was really
    // running.
    const bool wasLoading = connection_ != nullptr;
    // The connection closes before the queue starts another one in its place.
    closeConnection();
    queue_.loaderDidCancelWasLoading(*this, wasLoading);
    return false;
}

// ------------------------------------------------------------------ outcome

core::Status KXRequestLoader::processResponseData(const net::ResponseHead* response, const KXURLResponseData& data) {
    const auto snapshot = requests_;
    for (const auto& request : snapshot) {
        // A request without a response processor is skipped and does not count as a failure.
        if (!request->response()) continue;
        core::Status processed = request->response()->requestProcessResponseData(*request, response, data);
        if (!processed) return processed;
    }
    return core::okStatus();
}

void KXRequestLoader::dispatchLoaded(std::optional<double> timestamp) {
    // Delegates may add or cancel requests while being told, so the walk uses a copy; a request
    // that joins meanwhile is not told here.
    const auto snapshot = requests_;
    for (const auto& request : snapshot) {
        request->setTimestamp(timestamp);
        request->setIsLoading(false);
        request->forEachDelegate([&](KXURLRequestDelegate& delegate) { delegate.requestDidFinishLoad(*request); });
    }
}

void KXRequestLoader::dispatchError(const core::Error& error) {
    const auto snapshot = requests_;
    for (const auto& request : snapshot) {
        request->setIsLoading(false);
        request->forEachDelegate(
            [&](KXURLRequestDelegate& delegate) { delegate.requestDidFailLoadWithError(*request, error); });
    }
}
