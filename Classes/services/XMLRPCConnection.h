// Sending a connector call and reading its answer: the forum's session cookies,
// the connector id, the login state the answer reports, and the decoding of the
// answer bytes.
//
//   XMLRPCOutcome out = XMLRPCConnection::sendSynchronousXMLRPCRequest(request);
//   out.error()   a transport failure (net domain, unchanged) or the lost login
//                 (2222 in the domain "zubrik")
//   *out          the decoded answer (XMLRPCResponse: value, fault or parse error)
//
// The road of one call (sendSynchronousXMLRPCRequest):
//  1. The account: the request's own (XMLRPCRequest::setAccount), else the
//     account in use, connection_forumCurrentAccount of the request's forum.
//  2. Unless the method is authorize_user, get_config, login or
//     update_push_status, or begins with log_, the forum's cookie list for that
//     account is joined as "name=value; name=value" and sent as Cookie (and
//     recorded as connection_forumCurrentCookie). Cookies go only to the
//     forum's own place (its host and port, see isForumPlace): a request for
//     another host or port carries none.
//  3. Plexo_id and plexoid: "10" on a tablet (IsOniPad), "2" otherwise.
//  4. The body is prepared and the request sent on the calling thread. A
//     redirect is followed (at most kMaxRedirects times) by this layer: never
//     from https to http, and the Cookie header is dropped for good as soon as
//     the target is not the forum's place. 303 turns the call into a GET; the
//     other redirect codes repeat the POST, but only to the same host and port
//     (or from http to https on the same host): the body (a login's name and
//     password, say) never goes to another server, and such a redirect ends
//     the call with net::kErrorUnsupportedUrl.
//  5. With a stored user name and password for the account, and unless the
//     method is push_notify, get_config, authorize_user, logout_user, login or
//     update_push_status: the answer header Plexo_is_login (plexologin when that
//     is missing or empty) holding a non-empty value other than "true" ends the
//     call with 2222; the answer's cookies are not merged and it is not decoded.
//  6. The Set-Cookie fields of every answer that came from the forum's place are
//     merged into the forum's cookie list for the account (name and value only;
//     the first pair of the same name is replaced, else the pair is appended).
//     Merges of one forum are serialised by a lock of that forum.
//  7. logout_user removes the account's cookie list afterwards.
//  8. A transport error is given back as it is.
//  9. Answer bytes that are valid UTF-8 are decoded as they are; others are read
//     as Windows-1252 first. An empty body decodes as an answer without value
//     (a parse error).
//
// Answers are capped by the context (64 MB by default; a larger one fails with
// net::kErrorTooLarge) and the reader refuses values nested deeper than 256.
// TLS certificates are always verified; an untrusted one fails with
// net::kErrorUntrustedCertificate and nothing is retried.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Error.h"
#include "net/Cookies.h"
#include "net/Http.h"
#include "services/XMLRPCRequest.h"
#include "services/XMLRPCResponse.h"

namespace XMLRPCConnection {

inline constexpr int kMaxRedirects = 5;

// Sends the request (see above) and blocks until its outcome is known.
XMLRPCOutcome sendSynchronousXMLRPCRequest(XMLRPCRequest& request);

// ---- the pieces, for the other clients of the connector -------------------------

// connection_forumCurrentAccount of the forum ("" when unknown).
std::string currentAccount(const XMLRPCContext& ctx, std::string_view forumURL);
// True when the credential store holds a non-empty user name and a non-empty
// password for the forum URL followed by the account.
bool hasStoredCredentials(const XMLRPCContext& ctx, std::string_view forumURL, std::string_view account);
// The stored user name and password (each nothing when absent).
struct StoredCredentials {
    std::optional<std::string> userName;
    std::optional<std::string> password;
    bool complete() const { return userName && !userName->empty() && password && !password->empty(); }
};
StoredCredentials storedCredentials(const XMLRPCContext& ctx, std::string_view forumURL, std::string_view account);

// Whether a call of the method carries the Cookie header.
bool sendsCookies(std::string_view method);
// Whether the answer to the method is checked for a lost login.
bool checksLoginState(std::string_view method);

// True when `target` is the forum's own place, where its cookies may go: the
// host and port of the forum address, or the same host over https on its
// default port when the forum address is http on its default port (a forum
// that moved to https). False for no forum.
bool isForumPlace(std::string_view forumURL, const net::Url& target);
// True when a request (and its body) may follow a redirect from `from` to `to`:
// the same host and port, or the same host moving from http on its default
// port to https on its default port.
bool isSamePlace(const net::Url& from, const net::Url& to);
// The forum's stored pairs for the account, in order.
std::vector<net::CookiePair> loadCookies(const XMLRPCContext& ctx, std::string_view forumURL,
                                         std::string_view account);
// The Cookie header text of those pairs ("" when there are none).
std::string cookieHeaderFor(const XMLRPCContext& ctx, std::string_view forumURL, std::string_view account);
// Merges parsed Set-Cookie records into the forum's list for the account and
// saves it; serialised per forum. Nothing happens without records.
void mergeCookies(const XMLRPCContext& ctx, std::string_view forumURL, std::string_view account,
                  const std::vector<net::Cookie>& records);
// Removes the forum's list for the account (under the same lock).
void clearCookies(const XMLRPCContext& ctx, std::string_view forumURL, std::string_view account);

// The login state an answer reports: Plexo_is_login, or plexologin when that is
// missing or empty; nothing when both are missing or empty.
std::optional<std::string> loginState(const net::Headers& answerHeaders);
// True when the answer says the user is no longer logged in (a non-empty state
// other than exactly "true").
bool reportsLoginLost(const net::Headers& answerHeaders);

// How one HTTP exchange of a connector call (or upload, or a picture loader's
// download) travels: the network
// (net::perform) unless another transport is installed. Tests and tools
// install one for the whole process (recorded answers, a scripted forum); it
// is called on the calling thread, once per hop of a redirect.
using Transport = std::function<core::Result<net::Response>(const net::Request& request)>;
// Installs the transport (an empty one: the network again). Any thread; calls
// already sending finish on the transport they started with.
void setTransport(Transport transport);
// The installed transport (empty: the network).
Transport transport();

// Sends the request, following redirects as in step 4 above. The Set-Cookie
// records of answers from the forum's place are appended to `forumCookies`
// (when given). An empty forumURL sends no Cookie header at all.
core::Result<net::Response> perform(net::Request request, std::string_view forumURL,
                                    std::vector<net::Cookie>* forumCookies);

// The answer bytes as UTF-8: unchanged when valid, else read as Windows-1252.
std::string answerText(std::string_view bytes);

}  // namespace XMLRPCConnection
