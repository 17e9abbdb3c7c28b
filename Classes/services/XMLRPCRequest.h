// One XML-RPC call to a forum's connector, as an HTTP request being prepared.
//
//   XMLRPCContext ctx;                         // the shared stores by default
//   auto req = XMLRPCRequest::initWithHost(connectorURL, ctx);
//   req->setMethodWithObjects("get_thread", std::vector<core::Value>{topicID, 0, 19});
//   XMLRPCOutcome out = XMLRPCConnection::sendSynchronousXMLRPCRequest(*req);
//
// A request belongs to a forum (`forumURL`: the forum's base address ending in
// "/", not the connector address). It keys the per-forum settings the request
// reads (the browser user agent, compressed bodies) and the forum's cookie
// list. A new request takes the current forum (ShellState); setForumURL
// replaces it.
//
// The request itself is plain data owned by one call on one thread; it shares
// nothing with other requests. The stores it reads and writes (settings,
// cache store, credential store) are named by an XMLRPCContext, whose empty
// members stand for the program's shared instances.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Value.h"
#include "net/Http.h"
#include "services/XMLRPCEncoder.h"

namespace core {
class Settings;
}
class ZBCacheManager;
class PasswordKeeper;

// The application's name and version as the connector and the alerts show them.
inline constexpr const char* kZBAppDisplayName = "Zubrik";
inline constexpr const char* kZBAppVersion = "1.0";

// Per-forum settings keys ("%@" stands for the forum URL).
inline constexpr const char* kZBNeedChangeUserAgentKey = "needChangeUserAgent_%@";
inline constexpr const char* kZBNeedNoGzipResponseKey = "VTRL_needNoGzipResponse:%@";
inline constexpr const char* kZBNeedGzipRequestKey = "VTRL_needGzipRequest:%@";
inline constexpr const char* kZBIsOniPadKey = "IsOniPad";
// Forum configuration key of the last Cookie header text sent.
inline constexpr const char* kZBCurrentCookieKey = "connection_forumCurrentCookie";

// The browser-like user agent a picky forum gets; "%@/%@" are the display
// name and the version.
inline constexpr const char* kZBBrowserUserAgentFormat =
    "Mozilla/5.0 (iPhone; CPU iPhone OS 5_0 like Mac OS X) AppleWebKit/534.46 (KHTML, like Gecko) "
    "Version/5.1 Mobile/9A334 Safari/7534.48.3 %@/%@";

// A key family filled with one value for "%@" (the first occurrence).
std::string ZBKey(std::string_view format, std::string_view value);
// A key family filled with two values, in order.
std::string ZBKey(std::string_view format, std::string_view first, std::string_view second);

// The stores and limits a connector call uses. Null members are the program's
// shared instances (core::Settings::shared(), ZBCacheManager::sharedInstance(),
// PasswordKeeper::sharedInstance()). The pointed-to objects must outlive
// every call made with the context.
struct XMLRPCContext {
    core::Settings* settings = nullptr;
    ZBCacheManager* cache = nullptr;
    PasswordKeeper* passwordKeeper = nullptr;
    // A PEM file of CAs to trust besides the system's (tests, the demo). The
    // server's certificate is always verified.
    std::string extraCaFile;
    // Seconds a connector call may take.
    double timeoutSeconds = 30;
    // The largest answer accepted (after decompression); a larger one fails
    // with net::kErrorTooLarge.
    size_t maxBodyBytes = 64u * 1024 * 1024;

    core::Settings& settingsStore() const;
    ZBCacheManager& cacheStore() const;
    PasswordKeeper& credentials() const;
};

using XMLRPCParams = std::optional<std::vector<core::Value>>;

class XMLRPCRequest {
public:
    // A request for the connector address, or nothing when the address is
    // empty or not an absolute http(s) URL. The request has the current forum
    // as its forum, a fresh encoder, a time-out of ctx.timeoutSeconds and the
    // User-Agent header (see userAgentFor).
    static std::optional<XMLRPCRequest> initWithHost(std::string_view url, const XMLRPCContext& ctx = {});

    const XMLRPCContext& context() const { return ctx_; }

    // Sets the Cookie header and records the text as the forum's
    // connection_forumCurrentCookie.
    void setCookie(std::string_view cookie);
    // The Cookie header ("" when none).
    std::string getCookie() const;

    void setForumURL(std::string forumURL);
    const std::string& forumURL() const { return forumURL_; }

    // The account whose cookie list and credentials the call uses; by default
    // the forum's account in use (connection_forumCurrentAccount). A login
    // names the account it logs in, so that the session it opens is kept for
    // that account.
    void setAccount(std::string account) { account_ = std::move(account); }
    const std::optional<std::string>& account() const { return account_; }

    void setHost(std::string url);
    const std::string& host() const { return request_.url; }

    // Replaces the User-Agent header.
    void setUserAgent(std::string_view userAgent);
    std::string userAgent() const;

    // The method with a list of one parameter / with a parameter list (an
    // absent list writes no `params` element).
    void setMethodWithObject(std::string method, core::Value object);
    void setMethodWithObjects(std::string method, XMLRPCParams objects);
    const std::string& method() const { return encoder_.method(); }
    const XMLRPCParams& objects() const { return encoder_.objects(); }
    // The methodCall document (UTF-8).
    const std::string& source() { return encoder_.source(); }

    // Prepares the body once, just before sending: the encoder's document as
    // UTF-8, compressed to gzip with "Content-Encoding: gzip" when the forum's
    // VTRL_needGzipRequest:%@ is on, method POST, "Content-Type: text/xml".
    // (Content-Length is always the body's byte count.) Later calls do nothing.
    void encryptBody();
    bool bodyPrepared() const { return bodyPrepared_; }

    void setContentEncoding(std::string_view value);
    // "text" asks for an uncompressed answer (the answer is then not decoded
    // by the transport either).
    void setAcceptEncoding(std::string_view value);
    // Sets both connector id headers, Plexo_id and plexoid.
    void setPlexoID(std::string_view value);

    // The HTTP request as it stands.
    const net::Request& request() const { return request_; }
    net::Request& request() { return request_; }

    // The User-Agent a new request of `forumURL` carries: the browser text
    // while needChangeUserAgent_%@ is on for the forum, else the shell's user
    // agent.
    static std::string userAgentFor(const XMLRPCContext& ctx, std::string_view forumURL);

private:
    XMLRPCRequest(const XMLRPCContext& ctx, std::string url);

    XMLRPCContext ctx_;
    net::Request request_;
    XMLRPCEncoder encoder_;
    std::string forumURL_;
    std::optional<std::string> account_;
    bool bodyPrepared_ = false;
};
