/*
 * Sends a forum call and looks after the login state around it, with cookies and credentials
 * stored by forum address and account. sendSynchronousXMLRPCRequest settles the account, attaches
 * the stored cookies, lets perform carry the request through its redirects, then merges the
 * cookies that came back and wraps the body. perform follows redirects itself so that it can
 * decide at each hop whether cookies and body may go there, with isSamePlace as the measure. The
 * installed transport and the table of cookie locks are shared between threads, each under its own
 * mutex.
 */
#include "services/XMLRPCConnection.h"

#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include "core/Encoding.h"
#include "core/Settings.h"
#include "core/Text.h"
#include "net/Url.h"
#include "services/ForumCallError.h"
#include "services/PasswordKeeper.h"
#include "services/ZBCacheManager.h"

namespace XMLRPCConnection {

namespace {

bool isOneOf(std::string_view method, std::initializer_list<std::string_view> names) {
    for (std::string_view n : names)
        if (method == n) return true;
    return false;
}

// One lock per forum for the read-merge-write of its cookie lists. The table
// only grows (one small entry per forum used in a run).
std::mutex& cookieLock(std::string_view forumURL) {
    // This mutex guards only the lookup; the returned lock is used after it is released. That
    // works because entries are never erased, so the reference stays valid. The key is the forum
    // alone, so the accounts of one forum share a lock.
    static std::mutex tableMutex;
    static auto* table = new std::map<std::string, std::unique_ptr<std::mutex>, std::less<>>();
    std::lock_guard<std::mutex> lock(tableMutex);
    auto it = table->find(forumURL);
    if (it == table->end()) it = table->emplace(std::string(forumURL), std::make_unique<std::mutex>()).first;
    return *it->second;
}

// Builds the list of name and value dictionaries that loadCookies reads back.
core::Value pairsToValue(const std::vector<net::CookiePair>& pairs) {
    core::Value list = core::Value::array();
    for (const auto& p : pairs) list.push(core::Value{{"name", p.name}, {"value", p.value}});
    return list;
}

bool isRedirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// The target of a Location field, resolved against the address that answered.
std::optional<net::Url> resolveLocation(const net::Url& base, std::string_view location) {
    std::string loc = core::text::trim(location);
    if (loc.empty()) return std::nullopt;
    if (auto absolute = net::Url::parse(loc)) return absolute;
    net::Url out = base;
    out.fragment.reset();
    // Must come before the test for a single "/", which would take "//host/x" for a path on the
    // same host.
    if (loc.rfind("//", 0) == 0) return net::Url::parse(base.scheme + ":" + loc);
    std::string pathAndQuery;
    if (loc[0] == '/') {
        pathAndQuery = loc;
    } else if (loc[0] == '?') {
        pathAndQuery = base.requestPath() + loc;
    } else {
        std::string dir = base.requestPath();
        // Keeps the directory with its last slash: "/forum/a.php" and the target "b.php?x=1" give
        // "/forum/b.php?x=1", which is split below into path and query.
        dir.erase(dir.rfind('/') + 1);
        pathAndQuery = dir + loc;
    }
    // The fragment is cut before the query is split off, since it comes after the query and would
    // end up in it.
    const size_t hash = pathAndQuery.find('#');
    if (hash != std::string::npos) pathAndQuery.erase(hash);
    const size_t q = pathAndQuery.find('?');
    out.path = pathAndQuery.substr(0, q);
    if (q != std::string::npos)
        out.query = pathAndQuery.substr(q + 1);
    else
        out.query.reset();
    // Parse the result again so the same rules apply as to any address.
    return net::Url::parse(out.toString());
}

struct InstalledTransport {
    std::mutex mutex;
    Transport transport;
};

InstalledTransport& installedTransport() {
    // Never destroyed: workers may send while the program exits.
    static auto* t = new InstalledTransport();
    return *t;
}

}  // namespace

// An empty Transport goes back to net::perform. A call already inside perform keeps the transport
// it copied at its start.
void setTransport(Transport t) {
    InstalledTransport& installed = installedTransport();
    std::lock_guard<std::mutex> lock(installed.mutex);
    installed.transport = std::move(t);
}

Transport transport() {
    InstalledTransport& installed = installedTransport();
    std::lock_guard<std::mutex> lock(installed.mutex);
    return installed.transport;
}

// ---- stored state ------------------------------------------------------------------

std::string currentAccount(const XMLRPCContext& ctx, std::string_view forumURL) {
    if (forumURL.empty()) return {};
    const core::Value v = ctx.cacheStore().LoadForumConfigStringForumURL(kZBCurrentAccountKey, forumURL);
    // An entry that is not text reads as no account, the empty string.
    return v.isString() ? v.str() : std::string();
}

StoredCredentials storedCredentials(const XMLRPCContext& ctx, std::string_view forumURL, std::string_view account) {
    StoredCredentials out;
    if (forumURL.empty()) return out;
    // The account is part of the key, so a forum can hold a separate name and password for each of
    // its accounts.
    const std::string key = PasswordKeeper::credentialKey(forumURL, account);
    PasswordKeeper& keeper = ctx.credentials();
    out.userName = keeper.objectForKey(PasswordKeeper::nameFieldKey(key));
    out.password = keeper.objectForKey(PasswordKeeper::passwordFieldKey(key));
    return out;
}

bool hasStoredCredentials(const XMLRPCContext& ctx, std::string_view forumURL, std::string_view account) {
    return storedCredentials(ctx, forumURL, account).complete();
}

bool sendsCookies(std::string_view method) {
    // The prefix matches neither "login" nor "logout_user", whose fourth character is not "_". So
    // "login" has to be listed below, and "logout_user" does send cookies.
    if (method.rfind("log_", 0) == 0) return false;
    return !isOneOf(method, {"authorize_user", "get_config", "login", "update_push_status"});
}

bool checksLoginState(std::string_view method) {
    return !isOneOf(method,
                    {"push_notify", "get_config", "authorize_user", "logout_user", "login", "update_push_status"});
}

// The comparison has a direction: on one host, http on port 80 to https on port 443 counts as the
// same place, but the reverse does not, nor does http on 8080 to https on 443. An empty host
// matches nothing.
bool isSamePlace(const net::Url& from, const net::Url& to) {
    if (from.host.empty() || from.host != to.host) return false;
    if (from.scheme == to.scheme && from.effectivePort() == to.effectivePort()) return true;
    return from.isHttp() && from.effectivePort() == 80 && to.isHttps() && to.effectivePort() == 443;
}

bool isForumPlace(std::string_view forumURL, const net::Url& target) {
    if (forumURL.empty()) return false;
    auto forum = net::Url::parse(forumURL);
    // A forum address that does not parse or is not http or https matches no target, so perform
    // neither sends nor collects cookies for it.
    if (!forum || (!forum->isHttp() && !forum->isHttps())) return false;
    return isSamePlace(*forum, target);
}

// Takes no lock itself: mergeCookies calls it with the forum's lock held, and that mutex is not
// recursive.
std::vector<net::CookiePair> loadCookies(const XMLRPCContext& ctx, std::string_view forumURL,
                                         std::string_view account) {
    std::vector<net::CookiePair> out;
    if (forumURL.empty()) return out;
    const core::Value list = ctx.cacheStore().LoadForumCookieAccount(forumURL, account);
    for (const core::Value& item : list.items()) {
        if (!item.isDict() || !item["name"].isString()) continue;
        net::CookiePair pair{item["name"].str(), item["value"].stringValue()};
        // A pair an earlier version stored with a line break or another control
        // character would make every request of the forum fail: it is left out
        // (and gone from the file with the next merge).
        if (net::isUsablePair(pair)) out.push_back(std::move(pair));
    }
    return out;
}

std::string cookieHeaderFor(const XMLRPCContext& ctx, std::string_view forumURL, std::string_view account) {
    return net::cookieHeader(loadCookies(ctx, forumURL, account));
}

void mergeCookies(const XMLRPCContext& ctx, std::string_view forumURL, std::string_view account,
                  const std::vector<net::Cookie>& records) {
    if (forumURL.empty() || records.empty()) return;
    // The lock spans load, merge and save. Without it two answers arriving together could both
    // load the old list, and the later save would drop the other's cookies.
    std::lock_guard<std::mutex> lock(cookieLock(forumURL));
    std::vector<net::CookiePair> list = loadCookies(ctx, forumURL, account);
    net::mergeCookies(list, records);
    ctx.cacheStore().SaveForumCookieForumURLAccount(pairsToValue(list), forumURL, account);
}

void clearCookies(const XMLRPCContext& ctx, std::string_view forumURL, std::string_view account) {
    if (forumURL.empty()) return;
    std::lock_guard<std::mutex> lock(cookieLock(forumURL));
    ctx.cacheStore().ClearForumCookieAccount(forumURL, account);
}

std::optional<std::string> loginState(const net::Headers& headers) {
    // An empty first header counts as absent and gives way to the second.
    std::string value = headers.value("Plexo_is_login");
    if (value.empty()) value = headers.value("plexologin");
    if (value.empty()) return std::nullopt;
    return value;
}

bool reportsLoginLost(const net::Headers& headers) {
    auto state = loginState(headers);
    // An answer with neither header does not count as a lost login. Any text but exactly "true"
    // does, "True" and "1" included.
    return state && *state != "true";
}

// ---- sending -----------------------------------------------------------------------

core::Result<net::Response> perform(net::Request request, std::string_view forumURL,
                                    std::vector<net::Cookie>* forumCookies) {
    // With no redirects left to the transport, each one comes back to the loop to be checked.
    request.maxRedirects = 0;
    const Transport installed = transport();
    for (int hop = 0;; ++hop) {
        auto target = net::Url::parse(request.url);
        if (!target) return net::makeError(net::kErrorBadRequest, "the address is not valid");
        const bool forumPlace = isForumPlace(forumURL, *target);
        // The header is gone for the rest of the chain: a later hop that returns to the forum goes
        // without cookies too.
        if (!forumPlace) request.headers.remove("Cookie");

        core::Result<net::Response> answer = installed ? installed(request) : net::perform(request);
        if (!answer.ok()) return answer;
        // Cookies are collected at each forum hop and not just the last, since a redirect answer
        // may set some as well.
        if (forumCookies && forumPlace) {
            std::vector<net::Cookie> parsed = net::parseSetCookies(answer->headers, *target);
            forumCookies->insert(forumCookies->end(), parsed.begin(), parsed.end());
        }
        if (!isRedirect(answer->status) || !answer->headers.has("Location")) return answer;
        // `hop` is the number of redirects already followed, so at most kMaxRedirects + 1 requests
        // are sent.
        if (hop >= kMaxRedirects) return net::makeError(net::kErrorTooManyRedirects, "too many redirects");

        auto next = resolveLocation(*target, answer->headers.value("Location"));
        if (!next || (!next->isHttp() && !next->isHttps()))
            return net::makeError(net::kErrorUnsupportedUrl, "the redirect address is not supported");
        // Stands before the 303 case, so it holds for calls without a body as well.
        if (target->isHttps() && !next->isHttps())
            return net::makeError(net::kErrorUnsupportedUrl, "a redirect from https to http is refused");
        // After a 303 the call goes on as a GET without its body, so another host is allowed. The
        // other redirect codes repeat method and body unchanged, and a call with a body must then
        // stay in the same place.
        if (answer->status == 303) {
            request.method = "GET";
            request.body.clear();
            request.headers.remove("Content-Type");
            request.headers.remove("Content-Encoding");
        } else if (!request.body.empty() && !isSamePlace(*target, *next)) {
            // The body may hold a user name and password: it goes to no other server.
            return net::makeError(net::kErrorUnsupportedUrl,
                                  "the server redirected the call to another host or port (" + next->host + ")");
        }
        request.url = next->toString();
    }
}

std::string answerText(std::string_view bytes) {
    // UTF-8 is tried first because its check can fail, while Windows-1252 would turn valid UTF-8
    // into wrong letters. A lone byte E9 is not valid UTF-8 and is read as "é".
    if (core::text::isValidUtf8(bytes)) return std::string(bytes);
    return core::encoding::fromWindows1252(bytes);
}

XMLRPCOutcome sendSynchronousXMLRPCRequest(XMLRPCRequest& request) {
    const XMLRPCContext& ctx = request.context();
    const std::string forumURL = request.forumURL();
    // An account set on the request wins, even an empty one. It is settled once, so that cookies,
    // login check, merge and clearing use the same account even if the current one changes during
    // the call.
    const std::string account = request.account() ? *request.account() : currentAccount(ctx, forumURL);
    const std::string method = request.method();
    if (sendsCookies(method)) {
        // Cookies are attached only when the call's own address is the forum's; perform repeats
        // the test at each hop.
        auto target = net::Url::parse(request.host());
        if (target && isForumPlace(forumURL, *target)) {
            const std::string header = cookieHeaderFor(ctx, forumURL, account);
            if (!header.empty()) request.setCookie(header);
        }
    }
    request.setPlexoID(ctx.settingsStore().boolForKey(kZBIsOniPadKey) ? "10" : "2");
    request.encryptBody();

    std::vector<net::Cookie> cookies;
    core::Result<net::Response> answer = perform(request.request(), forumURL, &cookies);

    if (answer.ok()) {
        // Without stored credentials the answer is passed on like any other. The return comes
        // before the merge, so the cookies of an answer that reports a lost login are not stored.
        if (checksLoginState(method) && reportsLoginLost(answer->headers) &&
            hasStoredCredentials(ctx, forumURL, account))
            return ForumCallError::loginLostError();
        mergeCookies(ctx, forumURL, account, cookies);
    }
    // Stands after the merge, so that cookies set by the logout answer go too, and before ZB_TRY,
    // so that a failed logout call also clears them. checksLoginState is false for "logout_user",
    // so the early return above cannot skip this.
    if (method == "logout_user") clearCookies(ctx, forumURL, account);
    ZB_TRY(net::Response response, std::move(answer));
    return std::make_shared<XMLRPCResponse>(answerText(response.body));
}

}  // namespace XMLRPCConnection
