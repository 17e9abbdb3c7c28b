// ZBXMLGeneralManager: a connector call to a forum named by its URL, which
// need not be the forum the user is in. The program uses it to send
// update_push_status for a saved account.
//
//   ZBXMLGeneralManager client;
//   client.setForumURL(forumURL);
//   auto r = client.updatePushStatusWithNameForumURLOption(name, forumURL, options);
//   log(r.ok() ? r->dump() : r.error().describe());
//
// Every request goes to that forum's own connector (its folder and extension
// settings, VTRS_hasPlexoDir:%@ and VTRS_hasExt:%@) with that forum's user
// agent and transport settings. Unlike ZBDataManager it makes no network
// check, no re-login (unless a caller of the credential operations asks for
// it), no fallbacks and shows no alert: callers log the outcome and go on.
//
// An object is made for one use on one worker thread; it keeps only the URL
// and its last request. Calls block for the whole exchange.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/Error.h"
#include "core/Value.h"
#include "services/XMLRPCConnection.h"
#include "services/XMLRPCRequest.h"

// Error values of the client itself (domain kZBGeneralErrorDomain).
inline constexpr const char* kZBGeneralErrorDomain = "zubrik.general";
enum ZBGeneralErrorCode : int64_t {
    kZBGeneralNotSent = 1,  // an input rule failed: nothing was sent
};

class ZBXMLGeneralManager {
public:
    // A client over the given stores (empty members: the shared ones).
    explicit ZBXMLGeneralManager(XMLRPCContext ctx = {});
    // A client bound to the URL; nothing for an empty URL.
    static std::optional<ZBXMLGeneralManager> initWithURL(std::string_view forumURL, XMLRPCContext ctx = {});

    void setForumURL(std::string forumURL) { forumURL_ = std::move(forumURL); }
    const std::string& ForumURL() const { return forumURL_; }
    const XMLRPCContext& context() const { return ctx_; }
    // The request of the last call (nothing before the first and after logout).
    const std::optional<XMLRPCRequest>& request() const { return request_; }

    // The connector address of the forum URL, by the facade's rule with both
    // settings read for that URL; nothing for an empty URL.
    std::optional<std::string> setRequestURL(std::string_view forumURL) const;

    // update_push_status to the forum's connector with [options, stored user
    // name as data, stored password as data] (the list ends at the first
    // value not stored), the credentials read for the forum URL followed by
    // the account name. kZBGeneralNotSent, without a call, when the name or
    // the URL is empty or the options are not a dictionary; otherwise the
    // decoded answer or an error value. The request carries no Cookie header
    // and its answer is not checked for a lost login.
    core::Result<core::Value> updatePushStatusWithNameForumURLOption(std::string_view name, std::string_view forumURL,
                                                                     const core::Value& options);

    // Sends the request and maps the outcome (errorWithResponseShouldHandle).
    core::Result<core::Value> executeXMLRPCRequestByHandlingError(XMLRPCRequest& request, bool handle);

    // The outcome of a call as this client reports it:
    //   no answer (null response)  -> defaultError (-1 "Failed to request the server.")
    //   a transport error          -> the same error (an undecompressable answer too)
    //   a lost login (2222)        -> the same error
    //   an undecodable answer      -> the decoder's own parse error
    //   a fault                    -> domain "zubrik", the fault's code and text
    //   an answer                  -> its value
    // With `handle`, an error whose text holds the "no posts" message becomes
    // an empty Array. Never shows anything.
    static core::Result<core::Value> errorWithResponseShouldHandle(const XMLRPCOutcome& outcome, bool handle);
    static core::Error defaultError();
    // Kept for symmetry with the facade: shows nothing.
    static void handleError(const core::Error& error);

    // ---- credential operations (no screen uses them at present) -------------------------

    // authorize_user with [user name as data, password as text (MD5 hex when
    // the forum's plugin_MD5Support is true)]; true only when the answer's
    // authorize_result is the integer 1.
    bool authorizeWithUserNameAndPassword(std::string_view userName, std::string_view password);
    // get_user_info / get_inbox_stat with the given parameters. With
    // `needRetryLogin` and both credentials the client logs in first (a
    // refusal gives 2202 in the domain "/"); with both credentials a lost
    // login (2222 or fault 20 of the domain "zubrik") logs in again and
    // repeats once, and a repeat that loses the login again gives that code
    // in the domain "/".
    core::Result<core::Value> getUserInfoPasswordWithParasNeedRetryLogin(std::string_view userName,
                                                                         std::string_view password,
                                                                         XMLRPCParams paras, bool needRetryLogin);
    core::Result<core::Value> getUnreadMessagePasswordWithParasNeedRetryLogin(std::string_view userName,
                                                                              std::string_view password,
                                                                              XMLRPCParams paras,
                                                                              bool needRetryLogin);
    // logout_user without parameters, then the request is dropped.
    void logout();

private:
    // A fresh request of the method to the forum's connector (replacing the
    // last one), or nothing for an empty or unusable URL.
    XMLRPCRequest* prepare(std::string_view forumURL, std::string method, XMLRPCParams paras);
    core::Result<core::Value> call(std::string_view method, XMLRPCParams paras);
    core::Result<core::Value> callWithLogin(std::string_view method, std::string_view userName,
                                            std::string_view password, XMLRPCParams paras, bool needRetryLogin);

    XMLRPCContext ctx_;
    std::string forumURL_;
    std::optional<XMLRPCRequest> request_;
};
