/*
 * Prepares one HTTP request around an encoded call and fills in what depends on the forum.
 * Construction takes the current forum and picks the user agent from its settings; the setters
 * then change headers, the call or the forum, and the body is built last, once, from whatever the
 * encoder holds at that point. Settings and caches are reached through the context copied into the
 * request, which falls back to the shared instances for null pointers.
 */
#include "services/XMLRPCRequest.h"

#include <utility>

#include "core/Settings.h"
#include "crypto/Crypto.h"
#include "net/Url.h"
#include "services/PasswordKeeper.h"
#include "services/ShellState.h"
#include "services/ZBCacheManager.h"

namespace {

std::string fillFirst(std::string_view format, std::string_view value) {
    std::string out(format);
    // A format without the placeholder comes back unchanged.
    const size_t at = out.find("%@");
    if (at != std::string::npos) out.replace(at, 2, value);
    return out;
}

}  // namespace

std::string ZBKey(std::string_view format, std::string_view value) { return fillFirst(format, value); }

std::string ZBKey(std::string_view format, std::string_view first, std::string_view second) {
    std::string once = fillFirst(format, first);
    // The second placeholder is searched after the first value, so a value
    // holding "%@" itself is never filled again.
    const size_t firstAt = format.find("%@");
    if (firstAt == std::string_view::npos) return once;
    // Skips the inserted first value. With "%@/%@", "a%@" and "b", the first fill gives "a%@/%@";
    // the search starts at 0 + 3 and finds the placeholder at 4, giving "a%@/b". A search from the
    // start would have hit the one inside the first value.
    const size_t from = firstAt + first.size();
    const size_t at = once.find("%@", from);
    if (at != std::string::npos) once.replace(at, 2, second);
    return once;
}

core::Settings& XMLRPCContext::settingsStore() const { return settings ? *settings : core::Settings::shared(); }

ZBCacheManager& XMLRPCContext::cacheStore() const { return cache ? *cache : ZBCacheManager::sharedInstance(); }

PasswordKeeper& XMLRPCContext::credentials() const {
    return passwordKeeper ? *passwordKeeper : PasswordKeeper::sharedInstance();
}

// ---------------------------------------------------------------------------

XMLRPCRequest::XMLRPCRequest(const XMLRPCContext& ctx, std::string url) : ctx_(ctx) {
    request_.url = std::move(url);
    // Zero or a negative number means the default of 30 seconds, not an unlimited wait.
    request_.timeout = ctx.timeoutSeconds > 0 ? ctx.timeoutSeconds : 30;
    request_.maxBodyBytes = ctx.maxBodyBytes;
    request_.extraCaFile = ctx.extraCaFile;
    // Redirects are followed by the transport itself, which decides where the
    // forum's cookies may go.
    request_.maxRedirects = 0;
    // Must come before the user agent is chosen, since that choice looks up a setting under this
    // forum's address.
    forumURL_ = ShellState::currentForumURL();
    request_.headers.set("User-Agent", userAgentFor(ctx_, forumURL_));
}

std::optional<XMLRPCRequest> XMLRPCRequest::initWithHost(std::string_view url, const XMLRPCContext& ctx) {
    if (url.empty()) return std::nullopt;
    // The parsed form serves only as a check; the request keeps the address text exactly as given.
    // The constructor is private, so every new request passes this test, but setHost later
    // replaces the address without repeating it.
    auto parsed = net::Url::parse(url);
    if (!parsed || (!parsed->isHttp() && !parsed->isHttps())) return std::nullopt;
    return XMLRPCRequest(ctx, std::string(url));
}

std::string XMLRPCRequest::userAgentFor(const XMLRPCContext& ctx, std::string_view forumURL) {
    if (!forumURL.empty() && ctx.settingsStore().boolForKey(ZBKey(kZBNeedChangeUserAgentKey, forumURL)))
        return ZBKey(kZBBrowserUserAgentFormat, kZBAppDisplayName, kZBAppVersion);
    return ShellState::userAgent();
}

void XMLRPCRequest::setCookie(std::string_view cookie) {
    request_.headers.set("Cookie", std::string(cookie));
    // The text is recorded under the forum held at this moment, so setForumURL has to come before
    // setCookie when the request is for another forum. With no forum, only the header is set.
    if (!forumURL_.empty())
        ctx_.cacheStore().SaveForumConfigStringKeyForumURL(core::Value(std::string(cookie)), kZBCurrentCookieKey,
                                                           forumURL_);
}

std::string XMLRPCRequest::getCookie() const { return request_.headers.value("Cookie"); }

// Changes only the key for later lookups. The User-Agent header chosen at construction stays; call
// setUserAgent with userAgentFor to match the new forum.
void XMLRPCRequest::setForumURL(std::string forumURL) { forumURL_ = std::move(forumURL); }

void XMLRPCRequest::setHost(std::string url) { request_.url = std::move(url); }

void XMLRPCRequest::setUserAgent(std::string_view userAgent) {
    request_.headers.set("User-Agent", std::string(userAgent));
}

std::string XMLRPCRequest::userAgent() const { return request_.headers.value("User-Agent"); }

void XMLRPCRequest::setMethodWithObject(std::string method, core::Value object) {
    // Always a list of one: a null object still writes one parameter, an empty string element, and
    // not an empty list.
    encoder_.setMethodWithObjects(std::move(method), std::vector<core::Value>{std::move(object)});
}

void XMLRPCRequest::setMethodWithObjects(std::string method, XMLRPCParams objects) {
    encoder_.setMethodWithObjects(std::move(method), std::move(objects));
}

void XMLRPCRequest::encryptBody() {
    if (bodyPrepared_) return;
    // Set before the work starts, so the body is fixed from here on: a method, parameter list or
    // forum set later no longer affects it.
    bodyPrepared_ = true;
    core::Bytes body = encoder_.source();
    if (!forumURL_.empty() && ctx_.settingsStore().boolForKey(ZBKey(kZBNeedGzipRequestKey, forumURL_))) {
        auto packed = crypto::gzipCompress(body);
        // The header is set only together with the compressed bytes. If compression fails, the
        // plain document is sent without Content-Encoding, so body and header still agree.
        if (packed.ok()) {
            body = std::move(packed).value();
            setContentEncoding("gzip");
        }
    }
    request_.method = "POST";
    request_.headers.set("Content-Type", "text/xml");
    request_.headers.remove("Content-Length");  // the transfer computes it from the body
    request_.body = std::move(body);
}

void XMLRPCRequest::setContentEncoding(std::string_view value) {
    request_.headers.set("Content-Encoding", std::string(value));
}

// Stored as a field of the request and not as a header, unlike the setters around it.
void XMLRPCRequest::setAcceptEncoding(std::string_view value) { request_.acceptEncoding = std::string(value); }

void XMLRPCRequest::setPlexoID(std::string_view value) {
    request_.headers.set("Plexo_id", std::string(value));
    request_.headers.set("plexoid", std::string(value));
}
