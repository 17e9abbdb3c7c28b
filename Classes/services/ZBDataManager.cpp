/*
 * Sends a forum's XML-RPC calls and turns each outcome into a value or an error, showing alerts
 * where the user must know. callMethodWithParas makes an attempt through
 * executeGeneralMethodWithParas, which builds the request, sends it and has the outcome judged;
 * uploads branch off there. Around that attempt it adds one login and retry, or a search for
 * transport settings that get_config can be read with. The moderation form wraps it once more with
 * a password prompt. Forms without a ForumRef read the current forum once and pass it down, so a
 * call stays with its forum and account.
 */
#include "services/ZBDataManager.h"

#include <mutex>
#include <utility>

#include "core/Settings.h"
#include "services/ConnectorPath.h"
#include "services/ForumCallError.h"
#include "services/NSStringZubrik.h"
#include "services/NetworkFailure.h"
#include "services/Records.h"
#include "services/ZBAlertPresenter.h"
#include "services/ZBCacheManager.h"

using core::Value;
using NSStringZubrik::ZBdisplayInEnglish;

namespace {

// The recorder is replaced and copied under this mutex, but it is called outside it.
struct PageViews {
    std::mutex mutex;
    std::function<void(const std::string&)> recorder;
};

PageViews& pageViews() {
    // Never freed, so a thread that reports a page while the program exits still finds a live
    // mutex.
    static auto* p = new PageViews();
    return *p;
}

// These methods leave the XML-RPC path and go to executeUploadRequestAndPara(). The names must
// match exactly.
bool isUpload(std::string_view method) { return method == "upload_avatar" || method == "upload_attach"; }

// Both settings are stored by forum address, so the connector and the upload script of one forum
// differ only in `base`.
std::optional<std::string> scriptURL(const core::Settings& settings, std::string_view forumURL,
                                     std::string_view base) {
    return ConnectorPath::scriptURL(forumURL, settings.stringForKey(ZBKey(kZBHasPlexoDirKey, forumURL)),
                                    settings.stringForKey(ZBKey(kZBHasExtKey, forumURL)), base);
}

// True when a dictionary's key is present (and not nothing) and false.
bool presentAndFalse(const Value& dict, std::string_view key) {
    // A missing key is not the same as false: an answer without "is_login_mod" asks for no
    // moderator login, while one that holds it as false does.
    return dict.isDict() && dict.has(key) && !dict[key].isNull() && !dict[key].boolValue();
}

}  // namespace

// ---- instance --------------------------------------------------------------------------

namespace {

// Shared by sharedInstance() and shared(); the mutex makes sure that two threads asking first do
// not each make an instance.
struct ZBDataManagerSlot {
    std::mutex mutex;
    std::shared_ptr<ZBDataManager> instance;
};

ZBDataManagerSlot& zbDataManagerSlot() {
    // Never destroyed: workers may still hold it while the program exits.
    static auto* slot = new ZBDataManagerSlot();
    return *slot;
}

}  // namespace

std::shared_ptr<ZBDataManager> ZBDataManager::sharedInstance() {
    ZBDataManagerSlot& slot = zbDataManagerSlot();
    std::lock_guard<std::mutex> lock(slot.mutex);
    if (!slot.instance) {
        // The current forum matters only for making the instance. Once it exists it is returned
        // even when no forum is open, so null is possible only before that.
        if (ShellState::currentForumURL().empty()) return nullptr;
        slot.instance = std::make_shared<ZBDataManager>();
    }
    return slot.instance;
}

// Makes the instance without asking for a forum. The reference stays valid because the slot keeps
// its shared_ptr and is never cleared.
ZBDataManager& ZBDataManager::shared() {
    ZBDataManagerSlot& slot = zbDataManagerSlot();
    std::lock_guard<std::mutex> lock(slot.mutex);
    if (!slot.instance) slot.instance = std::make_shared<ZBDataManager>();
    return *slot.instance;
}

std::weak_ptr<const ZBDataManager> ZBDataManager::answerOwner() {
    (void)shared();
    // The call to shared() has made the instance by now, so this is not null even when no forum is
    // open. The weak pointer lets a holder check for the owner without keeping it alive.
    return sharedInstance();
}

ZBDataManager::ZBDataManager(Options options) : ctx_(std::move(options.context)) {}

ZBDataManager::~ZBDataManager() = default;

// ---- addresses -------------------------------------------------------------------------

std::optional<std::string> ZBDataManager::connectorURLFor(const core::Settings& settings, std::string_view forumURL) {
    return scriptURL(settings, forumURL, "plexo");
}

std::optional<std::string> ZBDataManager::uploadURLFor(const core::Settings& settings, std::string_view forumURL) {
    return scriptURL(settings, forumURL, "upload");
}


std::optional<XMLRPCRequest> ZBDataManager::makeRequest(std::string method, XMLRPCParams paras) const {
    return makeRequest(ForumRef::current(ctx_), std::move(method), std::move(paras));
}

// Answers nothing when the forum has no connector address or no request can be made from it;
// executeGeneralMethodWithParas() turns that into the default error.
std::optional<XMLRPCRequest> ZBDataManager::makeRequest(const ForumRef& forum, std::string method,
                                                        XMLRPCParams paras) const {
    auto url = connectorURLFor(ctx_.settingsStore(), forum.url);
    if (!url) return std::nullopt;
    auto request = XMLRPCRequest::initWithHost(*url, ctx_);
    if (!request) return std::nullopt;
    // The forum's own transport settings, never those of the forum current now.
    request->setForumURL(forum.url);
    request->setUserAgent(XMLRPCRequest::userAgentFor(ctx_, forum.url));
    request->setAccount(forum.account);
    request->setMethodWithObjects(std::move(method), std::move(paras));
    return request;
}

// ---- one attempt -----------------------------------------------------------------------

core::Result<Value> ZBDataManager::executeGeneralMethodWithParas(std::string_view method, XMLRPCParams paras) {
    return executeGeneralMethodWithParas(ForumRef::current(ctx_), method, std::move(paras));
}

core::Result<Value> ZBDataManager::executeGeneralMethodWithParas(const ForumRef& forum, std::string_view method,
                                                                 XMLRPCParams paras) {
    // Branches off before makeRequest(), so an upload gets none of the settings applied there.
    if (isUpload(method)) return executeUploadRequestAndPara(forum, method, paras);
    auto request = makeRequest(forum, std::string(method), std::move(paras));
    if (!request) return defaultError();
    return executeXMLRPCRequestByHandlingError(*request, true);
}

core::Result<Value> ZBDataManager::executeXMLRPCRequestByHandlingError(XMLRPCRequest& request, bool handle) {
    // Checked before sending, so an offline call fails at once. The error is returned in either
    // case; the alert is left out when the caller reports the outage itself.
    if (!ShellState::checkNetworkStatus()) {
        if (!NetworkFailure::callerReportsOffline()) netErrorAlert();
        return networkError();
    }
    // The network is back, so the next outage may show its alert again.
    networkAlertShown_.store(false);
    const std::string forumURL = request.forumURL();
    // One of the settings that getConfigFallbacks() may switch on. It is read at each send, so a
    // change takes effect with the very next attempt.
    if (!forumURL.empty() && ctx_.settingsStore().boolForKey(ZBKey(kZBNeedNoGzipResponseKey, forumURL)))
        request.setAcceptEncoding("text");
    XMLRPCOutcome outcome = XMLRPCConnection::sendSynchronousXMLRPCRequest(request);
    return errorWithResponseShouldHandle(outcome, handle, forumURL);
}

core::Result<Value> ZBDataManager::errorWithResponseShouldHandle(const XMLRPCOutcome& outcome, bool handle,
                                                                 std::string_view forumURL) const {
    // Stays false unless the call went through, brought a response and that response could not be
    // parsed. The tests below run in this order because each one makes the next dereference valid.
    bool guestNotOk = false;
    // Only an undecodable answer needs the forum's configuration.
    if (outcome.ok() && *outcome && (*outcome)->isParseError() && !forumURL.empty())
        guestNotOk = ForumCallError::guestNotOkay(ctx_.cacheStore().LoadForumConfig(forumURL));
    return ForumCallError::errorWithResponseShouldHandle(outcome, handle, guestNotOk);
}

// ---- the call road ---------------------------------------------------------------------

core::Result<Value> ZBDataManager::callMethodWithParas(std::string_view method, XMLRPCParams paras) {
    return callMethodWithParas(ForumRef::current(ctx_), method, std::move(paras));
}

core::Result<Value> ZBDataManager::callMethodWithParas(const ForumRef& forum, std::string_view method,
                                                       XMLRPCParams paras) {
    // `paras` is copied, not moved, because the retry below needs it again.
    core::Result<Value> result = executeGeneralMethodWithParas(forum, method, paras);
    if (!result.ok()) {
        // A copy, since `result` may be replaced while the error is still being examined.
        const core::Error error = result.error();
        if (ForumCallError::isLoginLost(error)) {
            // The login and the retry go to the forum the call went to, for
            // the account it was sent for, whatever is current by now.
            const auto stored = XMLRPCConnection::storedCredentials(ctx_, forum.url, forum.account);
            // Without both name and password there is no login attempt, and the lost-login error
            // goes back to the caller. The dereferences below rely on this test.
            if (stored.complete()) {
                removeCookieBeforeLogin(forum);
                // The retry is a plain attempt, not another callMethodWithParas(), so a login lost
                // again ends the call instead of starting a loop. A failed login replaces the
                // error with one that handleErrorAlertErrErrTitleOperation() answers with the
                // login screen.
                if (authorizeWithUserNameAndPassword(forum, *stored.userName, *stored.password) ==
                    ZBLoginResult::Succeeded)
                    result = executeGeneralMethodWithParas(forum, method, paras);
                else
                    result = ForumCallError::reloginFailedError();
            }
        } else if (method == "get_config" && !forum.empty() && ForumCallError::isUnreadableAnswer(error)) {
            // The first attempt used the settings as they were; only an answer that came but could
            // not be read is worth trying with others.
            result = getConfigFallbacks(forum, method, paras, std::move(result));
        }
    }
    // Looks at the final result only, so a call that needed a login and a retry shows one message
    // at most. The page view below is likewise recorded once per call, failed calls included.
    showSystemMessageIfAny(result);
    recordPageView(method);
    return result;
}

core::Result<Value> ZBDataManager::getConfigFallbacks(const ForumRef& forum, std::string_view method,
                                                      const XMLRPCParams& paras, core::Result<Value> result) {
    core::Settings& settings = ctx_.settingsStore();
    const std::string& forumURL = forum.url;
    // Tried in this order, each alone; the one that gets a readable answer stays on.
    const std::string keys[] = {
        ZBKey(kZBNeedChangeUserAgentKey, forumURL),
        ZBKey(kZBNeedNoGzipResponseKey, forumURL),
        ZBKey(kZBNeedGzipRequestKey, forumURL),
    };
    for (const std::string& key : keys) {
        // Must be set before the attempt, because the settings are read while the request is built
        // and sent. If the first key brings another unreadable answer and the second a good one,
        // the user agent setting ends up off and the no-gzip setting stays on for later calls.
        settings.set(key, true);
        result = executeGeneralMethodWithParas(forum, method, paras);
        if (result.ok()) return result;
        // Switched off before the error is examined, so giving up on a silent forum does not leave
        // the failed setting on.
        settings.set(key, false);
        // A forum that does not answer at all (a time-out, a refused
        // connection) is not asked again: each try would only wait as long.
        if (!ForumCallError::isUnreadableAnswer(result.error())) return result;
    }
    // Reached when all three brought unreadable answers: all are off again, and the last attempt's
    // error is returned.
    return result;
}

void ZBDataManager::showSystemMessageIfAny(const core::Result<Value>& result) {
    if (!result.ok() || !result->isDict()) return;
    const Value& answer = *result;
    // Such an answer asks for the moderator login, which callModerationMethodWithParas() handles
    // with its prompt, so its text is not shown first.
    if (presentAndFalse(answer, "is_login_mod")) return;
    auto text = ShellState::getStrFromData(answer["result_text"]);
    // Does not wait for the user, so the caller gets its result while the message is still open.
    if (text && !text->empty()) handleErrorWithTextResult(*text, false);
}

core::Result<Value> ZBDataManager::callModerationMethodWithParas(std::string_view method, XMLRPCParams paras) {
    return callModerationMethodWithParas(ForumRef::current(ctx_), method, std::move(paras));
}

core::Result<Value> ZBDataManager::callModerationMethodWithParas(const ForumRef& forum, std::string_view method,
                                                                 XMLRPCParams paras) {
    core::Result<Value> result = callMethodWithParas(forum, method, paras);
    // Errors and ordinary answers go straight back; only a present and false "is_login_mod" leads
    // to the password prompt.
    if (!result.ok() || !presentAndFalse(*result, "is_login_mod")) return result;

    const std::string userName =
        XMLRPCConnection::storedCredentials(ctx_, forum.url, forum.account).userName.value_or(std::string());
    std::optional<std::string> password = requestModerationPassword();
    if (password && !password->empty()) {
        // After a cancelled prompt, an empty password or a failed login, `result` is still the
        // first answer and the caller sees that. The repeated call is not examined for a further
        // prompt, so the user is asked once per call.
        if (loginModerationWithUsernameAndPassword(forum, userName, *password))
            result = callMethodWithParas(forum, method, paras);
    }
    // The typed password is not kept.
    if (password) {
        std::fill(password->begin(), password->end(), '\0');
        password.reset();
    }
    return result;
}

std::optional<std::string> ZBDataManager::requestModerationPassword() {
    return ShellState::passwordForQuestionPrompt(ZBdisplayInEnglish("Please enter your password to proceed"),
                                                 ZBdisplayInEnglish("Password"));
}

bool ZBDataManager::checkLoginStatus() const { return checkLoginStatus(ForumRef::current(ctx_)); }

bool ZBDataManager::checkLoginStatus(const ForumRef& forum) const {
    // Says only that credentials are stored for this forum and account; the forum is not asked
    // whether they still work.
    return XMLRPCConnection::hasStoredCredentials(ctx_, forum.url, forum.account);
}

void ZBDataManager::exitForum() {}

// ---- alerts ----------------------------------------------------------------------------

core::Error ZBDataManager::networkError() { return ForumCallError::networkError(); }

core::Error ZBDataManager::defaultError() { return ForumCallError::defaultError(); }

void ZBDataManager::netErrorAlert() {
    ZBAlerts::onMain(
        [this] {
            // Reads and sets the flag in one step, so several calls that fail offline together
            // show one alert. The flag is cleared by the next call that finds the network, or by
            // resetNetworkErrorAlertFlag().
            if (networkAlertShown_.exchange(true)) return;
            if (auto presenter = ZBAlertPresenter::shared())
                presenter->showAlert("", ZBdisplayInEnglish(kZBNetworkAlertText), {ZBdisplayInEnglish(kZBOKButton)},
                                     0);
        },
        true);
}

void ZBDataManager::resetNetworkErrorAlertFlag() { networkAlertShown_.store(false); }

void ZBDataManager::handleErrorAlertErrErrTitleOperation(const ShellState::Screen& target, const core::Error& error,
                                                         std::string_view title, int64_t operation) {
    // A failed renewed login leads to the login screen instead of an alert, since only new
    // credentials can help.
    if (ForumCallError::isReloginFailed(error)) {
        presentLoginController(target);
        return;
    }
    auto alert = ForumCallError::alertForError(error, title, operation);
    // Some errors have no alert of their own; these pass without a message.
    if (!alert) return;
    ZBAlerts::showAlert(alert->title, alert->message, {ZBdisplayInEnglish(kZBOKButton)}, alert->tag, true);
}

void ZBDataManager::handleErrorAlertErrErrTitleOperation(const ShellState::WeakScreen& target, const core::Error& error,
                                                         std::string_view title, int64_t operation) {
    // The screen is locked only inside the task, so waiting for the main thread does not keep it
    // alive, and a screen closed meanwhile arrives as null. The title is copied because the view's
    // text might not outlive the call.
    ZBAlerts::onMain(
        [target, error, title = std::string(title), operation] {
            handleErrorAlertErrErrTitleOperation(target.lock(), error, title, operation);
        },
        true);
}

void ZBDataManager::showOKErrorAlertWithTargetErrTitleErrContentAndTag(const ShellState::Screen&,
                                                                       std::string_view title,
                                                                       std::string_view content, int64_t tag) {
    ZBAlerts::showAlert(std::string(title), std::string(content), {ZBdisplayInEnglish(kZBOKButton)}, tag, true);
}

void ZBDataManager::handleErrorWithTextResult(std::string_view text, bool wait) {
    ZBAlerts::showAlert(ZBdisplayInEnglish(kZBSystemMessageTitle), std::string(text),
                        {ZBdisplayInEnglish(kZBOKButton)}, 0, wait);
}

void ZBDataManager::sayRefusal(const Value& answer, std::string_view title, std::string_view message) {
    // An answer with a result text has its own message, normally shown by showSystemMessageIfAny()
    // already, so a second alert is left out.
    if (records::CallAnswer(answer).hasResultText()) return;
    ZBAlerts::showAlert(std::string(title), std::string(message), {ZBdisplayInEnglish(kZBOKButton)}, 0, false);
}

void ZBDataManager::presentLoginController(const ShellState::Screen& target) {
    ZBAlerts::presentLoginController(target, true);
}

void ZBDataManager::showForumCloseAlertOnMain(const std::optional<core::Error>& failure) {
    // No alert for this failure means that nothing is shown.
    if (auto alert = ForumCallError::openCheckAlert(failure))
        ZBAlerts::showAlert(alert->title, alert->message, {ZBdisplayInEnglish(kZBOKButton)}, alert->tag, true);
}

void ZBDataManager::showForumCloseAlertOnMain(std::string_view message) {
    ZBAlerts::showAlert(ZBdisplayInEnglish(kZBForumClosedTitle), std::string(message),
                        {ZBdisplayInEnglish(kZBOKButton)}, 0, true);
}

// ---- usage analytics -------------------------------------------------------------------

void ZBDataManager::setPageViewRecorder(std::function<void(const std::string&)> recorder) {
    std::lock_guard<std::mutex> lock(pageViews().mutex);
    // Replaces the former recorder; an empty function turns recording off.
    pageViews().recorder = std::move(recorder);
}

// The prefix keeps calls apart from screens: "get_config" is recorded as "rpc/get_config".
void ZBDataManager::recordPageView(std::string_view method) { recordScreenView("rpc/" + std::string(method)); }

void ZBDataManager::recordScreenView(std::string_view page) {
    // Asked at every page, so a change of the user's choice takes effect at once.
    if (!ShellState::usageAnalyticsEnabled()) return;
    std::function<void(const std::string&)> recorder;
    {
        std::lock_guard<std::mutex> lock(pageViews().mutex);
        // Copied under the lock and called after its release. A recorder that itself calls
        // setPageViewRecorder() would otherwise block on the mutex, and a slow one would hold up
        // other threads.
        recorder = pageViews().recorder;
    }
    if (recorder) recorder(std::string(page));
}
