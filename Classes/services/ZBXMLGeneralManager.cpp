/*
 * Runs blocking XML-RPC calls against one forum's connector and turns each outcome into a value or
 * an error. prepare() builds the request for a forum URL and keeps it in request_;
 * executeXMLRPCRequestByHandlingError() sends it and maps the outcome. call() joins the two for
 * the stored forumURL_, so that URL must be set first, while the push update brings its own URL.
 * callWithLogin() adds logging in and a single repeat on top of call(). Since a new call replaces
 * request_, one object must not run two calls at once.
 */
#include "services/ZBXMLGeneralManager.h"

#include <utility>

#include "services/ForumCallError.h"
#include "services/NSStringZubrik.h"
#include "services/PasswordKeeper.h"
#include "services/ZBCacheManager.h"
#include "services/ZBDataManager.h"

using core::Value;

ZBXMLGeneralManager::ZBXMLGeneralManager(XMLRPCContext ctx) : ctx_(std::move(ctx)) {}

// Emptiness is the one thing checked here. A URL that yields no usable request shows up later,
// when prepare() returns null and the call answers with defaultError().
std::optional<ZBXMLGeneralManager> ZBXMLGeneralManager::initWithURL(std::string_view forumURL, XMLRPCContext ctx) {
    if (forumURL.empty()) return std::nullopt;
    ZBXMLGeneralManager client(std::move(ctx));
    client.setForumURL(std::string(forumURL));
    return client;
}

// Changes nothing in the object: it works out the connector address and returns it, and prepare()
// uses it to build the request.
std::optional<std::string> ZBXMLGeneralManager::setRequestURL(std::string_view forumURL) const {
    return ZBDataManager::connectorURLFor(ctx_.settingsStore(), forumURL);
}

// The returned pointer refers into request_, so it is valid until the next prepare() or logout().
XMLRPCRequest* ZBXMLGeneralManager::prepare(std::string_view forumURL, std::string method, XMLRPCParams paras) {
    // Cleared before anything can fail, so after a failure request() is empty instead of showing
    // the previous call.
    request_.reset();
    auto url = setRequestURL(forumURL);
    if (!url) return nullptr;
    request_ = XMLRPCRequest::initWithHost(*url, ctx_);
    if (!request_) return nullptr;
    // The forum's own settings and cookie list, never those of the forum the
    // user is in.
    request_->setForumURL(std::string(forumURL));
    request_->setUserAgent(XMLRPCRequest::userAgentFor(ctx_, forumURL));
    request_->setMethodWithObjects(std::move(method), std::move(paras));
    return &*request_;
}

// ---- outcomes ------------------------------------------------------------------------------

core::Error ZBXMLGeneralManager::defaultError() { return ForumCallError::defaultError(); }

// Called for errors that remain after mapping; with an empty body, they reach the caller through
// the returned Result alone.
void ZBXMLGeneralManager::handleError(const core::Error&) {}

core::Result<Value> ZBXMLGeneralManager::errorWithResponseShouldHandle(const XMLRPCOutcome& outcome, bool handle) {
    std::optional<core::Error> error;
    // The order of these tests matters: the response may be touched only once the outcome is known
    // to be ok and not null, and object() is taken only after parse errors and faults are ruled
    // out.
    if (!outcome.ok()) {
        error = outcome.error();
    } else if (!*outcome) {
        error = defaultError();
    } else if ((*outcome)->isParseError()) {
        error = (*outcome)->parseError();
    } else if ((*outcome)->isFault()) {
        error = ForumCallError::faultError((*outcome)->code(), (*outcome)->fault());
    }
    if (!error) return (*outcome)->object();
    // Turns a failure into a success: with handle set, a "no posts" fault comes back as an empty
    // array, and without it as the fault itself.
    if (handle && ForumCallError::isNoPostsError(*error)) return Value::array();
    return *error;
}

core::Result<Value> ZBXMLGeneralManager::executeXMLRPCRequestByHandlingError(XMLRPCRequest& request, bool handle) {
    XMLRPCOutcome outcome = XMLRPCConnection::sendSynchronousXMLRPCRequest(request);
    core::Result<Value> result = errorWithResponseShouldHandle(outcome, handle);
    if (!result.ok()) handleError(result.error());
    return result;
}

core::Result<Value> ZBXMLGeneralManager::call(std::string_view method, XMLRPCParams paras) {
    XMLRPCRequest* request = prepare(forumURL_, std::string(method), std::move(paras));
    // Reached when forumURL_ is empty or gives no usable request; nothing has been sent.
    if (!request) return defaultError();
    return executeXMLRPCRequestByHandlingError(*request, true);
}

// ---- push status -----------------------------------------------------------------------------

core::Result<Value> ZBXMLGeneralManager::updatePushStatusWithNameForumURLOption(std::string_view name,
                                                                               std::string_view forumURL,
                                                                               const Value& options) {
    if (name.empty() || forumURL.empty() || !options.isDict())
        return core::Error(kZBGeneralErrorDomain, kZBGeneralNotSent,
                           "update_push_status needs an account name, a forum address and an option map");

    const std::string key = PasswordKeeper::credentialKey(forumURL, name);
    PasswordKeeper& keeper = ctx_.credentials();
    const std::optional<std::string> password = keeper.objectForKey(PasswordKeeper::passwordFieldKey(key));
    const std::optional<std::string> userName = keeper.objectForKey(PasswordKeeper::nameFieldKey(key));

    // The list is positional, so a password may only follow a user name. With just a password
    // stored, the list stays [options]; otherwise the password would sit in the name's place.
    std::vector<Value> paras{options};
    if (userName) {
        paras.push_back(Value::data(*userName));
        if (password) paras.push_back(Value::data(*password));
    }

    // Uses the URL passed in and leaves forumURL_ untouched. It also bypasses callWithLogin(), so
    // no login is attempted.
    XMLRPCRequest* request = prepare(forumURL, "update_push_status", std::move(paras));
    if (!request) return defaultError();
    return executeXMLRPCRequestByHandlingError(*request, true);
}

// ---- credential operations -----------------------------------------------------------------

bool ZBXMLGeneralManager::authorizeWithUserNameAndPassword(std::string_view userName, std::string_view password) {
    // The setting belongs to forumURL_, the same forum that call() contacts below, so the password
    // takes the form set for that forum.
    const bool md5 = ctx_.cacheStore().LoadForumConfigValueForumURL(kZBPluginMD5SupportKey, forumURL_).boolValue();
    const std::string sent = md5 ? NSStringZubrik::md5(password) : std::string(password);
    auto result = call("authorize_user", std::vector<Value>{Value::data(std::string(userName)), Value(sent)});
    // The dictionary test also covers the empty array that a "no posts" error is mapped to: it is
    // a successful result, but not a login.
    if (!result.ok() || !result->isDict()) return false;
    const Value& answer = (*result)["authorize_result"];
    return !answer.isNull() && answer.integerValue() == 1;
}

// At most four requests are made: login, method, and after a lost login both once more. The
// credentials serve the logins only; the method itself gets paras as given.
core::Result<Value> ZBXMLGeneralManager::callWithLogin(std::string_view method, std::string_view userName,
                                                       std::string_view password, XMLRPCParams paras,
                                                       bool needRetryLogin) {
    const bool credentials = !userName.empty() && !password.empty();
    // needRetryLogin governs this first login alone. The login after a lost session below depends
    // on the credentials, even when the flag is false.
    if (needRetryLogin && credentials && !authorizeWithUserNameAndPassword(userName, password))
        return ForumCallError::reloginFailedError();

    // Passes a copy, because the repeat below needs the same parameters; that second use may move
    // them.
    core::Result<Value> result = call(method, paras);
    auto lostLogin = [](const core::Result<Value>& r) {
        return !r.ok() && (r.error().is(kForumCallErrorDomain, kForumCallLoginLost) ||
                           r.error().is(kForumCallErrorDomain, kFaultLoginRequired));
    };
    // Without both credentials a lost login is returned unchanged, in its original domain.
    if (!lostLogin(result) || !credentials) return result;

    if (!authorizeWithUserNameAndPassword(userName, password)) return ForumCallError::reloginFailedError();
    result = call(method, std::move(paras));
    // Keeps the code but changes the domain, so callers can tell a second loss from a first. If
    // the first try fails with 20 and the repeat with 2222, the result is 2222 in the relogin
    // domain.
    if (lostLogin(result)) return core::Error(kForumReloginErrorDomain, result.error().code);
    return result;
}

core::Result<Value> ZBXMLGeneralManager::getUserInfoPasswordWithParasNeedRetryLogin(std::string_view userName,
                                                                                    std::string_view password,
                                                                                    XMLRPCParams paras,
                                                                                    bool needRetryLogin) {
    return callWithLogin("get_user_info", userName, password, std::move(paras), needRetryLogin);
}

// Same path as getUserInfoPasswordWithParasNeedRetryLogin(), with another method name.
core::Result<Value> ZBXMLGeneralManager::getUnreadMessagePasswordWithParasNeedRetryLogin(std::string_view userName,
                                                                                         std::string_view password,
                                                                                         XMLRPCParams paras,
                                                                                         bool needRetryLogin) {
    return callWithLogin("get_inbox_stat", userName, password, std::move(paras), needRetryLogin);
}

void ZBXMLGeneralManager::logout() {
    // The request is dropped whatever the forum answers.
    (void)call("logout_user", std::nullopt);
    // Must follow the call, which works on request_ while sending. forumURL_ is kept, so the
    // object can still make further calls.
    request_.reset();
}
