/*
 * Builds requests from an address, passes them to the main queue to start or stop, and tracks
 * delegates without keeping them alive. Each delegate owns a small token holding its own pointer;
 * a request stores weak references to tokens, so a destroyed delegate drops out of lookups.
 * Sending and cancelling use shared_from_this(), so a shared_ptr must own the request, as the
 * factories ensure.
 */
#include "toolkit/loading/KXURLRequest.h"

#include <algorithm>

#include "toolkit/loading/KXURLCache.h"
#include "toolkit/loading/KXURLRequestQueue.h"

namespace {

constexpr std::string_view kPartSeparator = "<->";

// Empty pieces are kept: "a<-><->b" gives "a", "" and "b". The pieces are views into `text` and
// must not outlive it.
std::vector<std::string_view> splitParts(std::string_view text) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    for (;;) {
        size_t at = text.find(kPartSeparator, start);
        if (at == std::string_view::npos) break;
        parts.push_back(text.substr(start, at - start));
        start = at + kPartSeparator.size();
    }
    parts.push_back(text.substr(start));
    return parts;
}

}  // namespace

// ---------------------------------------------------------------- delegate

KXURLRequestDelegate::KXURLRequestDelegate() : life_(std::make_shared<KXURLRequestDelegate*>(this)) {}

// A copy makes its own token, since a shared one would still point at the source after its
// destruction.
KXURLRequestDelegate::KXURLRequestDelegate(const KXURLRequestDelegate&)
    : life_(std::make_shared<KXURLRequestDelegate*>(this)) {}

KXURLRequestDelegate::~KXURLRequestDelegate() = default;

// ----------------------------------------------------------------- request

std::shared_ptr<KXURLRequest> KXURLRequest::request() { return std::make_shared<KXURLRequest>(Private{}, "", nullptr); }

std::shared_ptr<KXURLRequest> KXURLRequest::requestWithURL(std::string_view url, KXURLRequestDelegate* delegate) {
    return std::make_shared<KXURLRequest>(Private{}, url, delegate);
}

KXURLRequest::KXURLRequest(Private, std::string_view url, KXURLRequestDelegate* delegate) {
    std::vector<std::string_view> parts = splitParts(url);
    // Only exactly four pieces are split up; with three or five, the whole text, separators
    // included, becomes the address.
    if (parts.size() == 4) {
        url_ = parts[0];
        cookie_ = std::string(parts[1]);
        userAgent_ = std::string(parts[2]);
        refer_ = std::string(parts[3]);
    } else {
        url_ = url;
    }
    if (delegate) delegates_.push_back(delegate->life_);
}

bool KXURLRequest::send() { return KXURLRequestQueue::mainQueue().sendRequest(shared_from_this()); }

void KXURLRequest::cancel() { KXURLRequestQueue::mainQueue().cancelRequest(shared_from_this()); }

std::vector<KXURLRequestDelegate*> KXURLRequest::delegates() const {
    std::vector<KXURLRequestDelegate*> alive;
    for (const auto& weak : delegates_) {
        // Expired entries are skipped but stay in the list. The raw pointers returned do not
        // extend a delegate's life.
        if (auto life = weak.lock()) alive.push_back(*life);
    }
    return alive;
}

bool KXURLRequest::hasDelegate(const KXURLRequestDelegate* delegate) const {
    if (!delegate) return false;
    return std::any_of(delegates_.begin(), delegates_.end(), [delegate](const auto& weak) {
        auto life = weak.lock();
        return life && *life == delegate;
    });
}

const std::string& KXURLRequest::cacheKey() const {
    // Computed on first use, then reused, so a change to url_ needs cacheKey_ cleared.
    if (!cacheKey_) cacheKey_ = KXURLCache::keyForURL(url_);
    return *cacheKey_;
}

std::string KXURLRequest::description() const { return "<KXURLRequest " + url_ + ">"; }
