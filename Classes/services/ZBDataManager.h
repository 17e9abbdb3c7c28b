// ZBDataManager: the one object through which screens call the connector of the
// forum the user is in.
//
//   const ForumRef forum = ForumRef::current();      // bound once, when the operation begins
//   core::Result<core::Value> r = ZBDataManager::shared().callMethodWithParas(forum, "get_thread", params);
//   if (!r.ok()) ZBDataManager::handleErrorAlertErrErrTitleOperation(screen, r.error(), "", 0);
//
// Every call goes to one forum: the ForumRef forms use the forum (address and
// account) they are given for the call, its re-login, its retry and its
// fallbacks; the forms without one bind the current forum when they start.
//
// A call (callMethodWithParas) checks the network, builds the connector
// request, sends it (XMLRPCConnection), and maps the outcome to the answer or
// an error value (ForumCallError). When the forum reports the login lost
// (2222, faults 20 and 21) and a user name and password are stored, it logs in
// again once and repeats the call once; a failed re-login gives 2202 in the
// domain "/". A get_config whose answer could not be read (an error page, a
// broken compression) is tried again with the browser user agent, then asking
// for uncompressed answers, then with a compressed body; the first setting
// that works stays on for the forum. A forum that does not answer at all (a
// time-out, a refused connection, a name that does not resolve) is not asked
// again: each try would only wait as long. An answer dictionary with a
// non-empty result_text (and is_login_mod absent or true) shows the "System
// Message" alert. Each call records the page view "rpc/<method>" when usage
// analytics are on.
//
// Threads: calls block for the whole exchange (up to the time-out, longer with
// a re-login or the fallbacks) and are meant for worker threads. Alerts are
// shown on the main thread through ZBAlertPresenter; a call made on the main
// thread shows them at once instead of waiting for a later turn. Every call
// builds its own request and address: calls on different threads share no
// transport state. The instance holds only the network alert's flag.
//
// Names follow the selectors of the original design with later keywords
// capitalised (callMethod:withParas: becomes callMethodWithParas).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/Error.h"
#include "core/Value.h"
#include "net/Http.h"
#include "services/ForumRef.h"
#include "services/ShellState.h"
#include "services/XMLRPCConnection.h"
#include "services/XMLRPCRequest.h"

namespace gfx {
class Image;
}

// What a forum's get_config answer may take when it is kept in the settings:
// its size as a property list, how deep its containers nest and how many
// values it holds. A real answer is a flat dictionary of some dozens of keys.
inline constexpr size_t kZBMaxForumConfigBytes = 256 * 1024;
// Why the forum cannot be entered when its configuration answer is over the
// limits above or over the transport's cap.
inline constexpr const char* kZBForumConfigTooLargeText =
    "The forum's configuration answer was too large to use. Please contact your forum administrator.";
inline constexpr size_t kZBMaxForumConfigDepth = 8;
inline constexpr size_t kZBMaxForumConfigElements = 4096;
inline constexpr const char* kZBForumConfigErrorDomain = "ZBDataManager.config";
enum ZBForumConfigErrorCode : int64_t {
    kZBForumConfigTooLarge = 1,
};

// Per-forum settings keys ("%@": the forum URL, ending with "/").
inline constexpr const char* kZBHasPlexoDirKey = "VTRS_hasPlexoDir:%@";
inline constexpr const char* kZBHasExtKey = "VTRS_hasExt:%@";
inline constexpr const char* kZBForumConfigKey = "VTRL_forumConfig:%@";
inline constexpr const char* kZBForumsPushNotificationKey = "plugin_forumsPushNotification:%@";
inline constexpr const char* kZBForumNotificationKey = "forumNotification:%@:%@";  // forum URL, user name
inline constexpr const char* kZBMaxAttachmentsKey = "VTRS_maxAttachments:%@";
inline constexpr const char* kZBMaxJPGFileSizeKey = "VTRS_maxJPGFileSize:%@";
inline constexpr const char* kZBAccountStrKey = "accountStr:%@:%@";  // forum URL, account name
inline constexpr const char* kZBAPILevelTooOldAlertShownKey = "APILevelTooOldAlertShown:%@";
inline constexpr const char* kZBHaveShownPluginNoticeKey = "plugin_haveShownPluginNotice";
inline constexpr const char* kZBHasShownRateAppKey = "HasShownRateApp";

// Forum configuration keys written here.
inline constexpr const char* kZBPluginIsOpenKey = "plugin_isOpen";
inline constexpr const char* kZBPluginAPILevelKey = "plugin_APILevelKey";
inline constexpr const char* kZBPluginMD5SupportKey = "plugin_MD5Support";
inline constexpr const char* kZBPluginGuestOKKey = "plugin_guestOK";
inline constexpr const char* kZBPluginUnknownForumKey = "plugin_forumIsUnkownForum";
inline constexpr const char* kZBPluginIsPBForumKey = "plugin_isPBForum";

// The long-term cache record of the current forum's tree (the get_forum
// answer), kept under the forum id "-1".
inline constexpr const char* kZBForumTreeCacheKey = "connection_forumArray";

// The multipart boundary an upload proposes; a body that contains it gets a
// longer one.
inline constexpr const char* kZBUploadBoundary = "----0xKhTmLbOuNdArY";
// Seconds an upload may take (uploads carry a picture, so they get longer
// than a connector call).
inline constexpr double kZBUploadTimeoutSeconds = 60;

// The fields of one upload to the forum's upload script.
struct ZBUploadForm {
    std::string method;       // "upload_avatar" or "upload_attach"
    std::string fieldName;    // the file field: upload / uploadfile, attachment[] / fileupload
    std::string fileName;     // as given; CR, LF and '"' are dropped when it is written
    std::string contentType;  // "image/png" or "image/jpeg"
    core::Bytes fileBytes;    // the encoded picture, before any compression
    // upload_attach only: the forum id (always sent, "" when not given) and
    // the group id (sent only when given).
    std::optional<std::string> forumID;
    std::optional<std::string> groupID;
};

// A multipart body and the boundary it uses.
struct ZBUploadBody {
    std::string boundary;
    core::Bytes bytes;
    std::string contentType() const { return "multipart/form-data; boundary=" + boundary; }
};

// Sort functions for lists of connector records, in the platform's ordering
// result: negative when `a` goes first, 0 when they rank the same, positive
// when `b` goes first (for std::sort: `ZBCompare...(a, b) < 0`).
//  - post_time (Dates, or date texts of the form 20130305T09:04:07), newest
//    first; records without one go last.
int ZBComparePostTimeDescending(const core::Value& a, const core::Value& b);
//  - forum_name given as Data (read as UTF-8), ascending, ignoring letter case.
int ZBCompareForumNameData(const core::Value& a, const core::Value& b);
//  - forum_name given as text, ascending, ignoring letter case.
int ZBCompareForumName(const core::Value& a, const core::Value& b);

// The outcome of a forum login or of unlocking a protected sub-forum. The
// values are those the design gives them (callers of the original interface
// compare against 0, 1 and 2).
enum class ZBLoginResult : int {
    // Refused without a message from the forum, an error, or no answer.
    Failed = 0,
    // Refused, and the forum's message (result_text) was shown.
    RefusedWithMessage = 1,
    // Logged in (unlocked).
    Succeeded = 2,
};

class ZBDataManager {
public:
    struct Options {
        // The stores and limits of every call; empty members are the program's
        // shared instances.
        XMLRPCContext context;
    };

    // The process's instance, made on the first call made while a forum is
    // current (nullptr before that: every call then has no answer). Thread-safe.
    static std::shared_ptr<ZBDataManager> sharedInstance();
    // The same instance, made at the first use if need be: never null. A call
    // for no forum (an empty ForumRef) answers defaultError without sending.
    static ZBDataManager& shared();
    // The owner of a call's answer that must be applied even when the screen
    // that sent the call is gone (an accepted change other screens are told
    // of): the shared instance, made if need be, which outlives every screen.
    static std::weak_ptr<const ZBDataManager> answerOwner();

    // An instance over the given stores (tests and tools; the program uses
    // sharedInstance()). It calls the current forum like the shared one.
    explicit ZBDataManager(Options options = {});
    ~ZBDataManager();
    ZBDataManager(const ZBDataManager&) = delete;             // "Attempted to copy the singleton."
    ZBDataManager& operator=(const ZBDataManager&) = delete;

    const XMLRPCContext& context() const { return ctx_; }

    // ------------------------------------------------------------ addresses

    // The connector address of the forum URL: F + folder + "/" + script, the
    // folder being VTRS_hasPlexoDir:%@ (else "plexo"), the script "plexo.php"
    // (no VTRS_hasExt:%@), "plexo" (an extension containing "none" in any
    // letter case) or "plexo." + extension; a folder or extension that is not
    // one plain path segment is ignored (ConnectorPath). Nothing for an empty URL.
    static std::optional<std::string> connectorURLFor(const core::Settings& settings, std::string_view forumURL);
    // The upload script beside it: "upload.php", "upload" or "upload." + extension.
    static std::optional<std::string> uploadURLFor(const core::Settings& settings, std::string_view forumURL);
    // A request of the method for the current forum's connector, or nothing
    // outside a forum.
    std::optional<XMLRPCRequest> makeRequest(std::string method, XMLRPCParams paras) const;
    // A request of the method for the forum's connector, sent with the
    // forum's bound account; nothing for an empty forum.
    std::optional<XMLRPCRequest> makeRequest(const ForumRef& forum, std::string method, XMLRPCParams paras) const;

    // ---------------------------------------------------------------- calls

    // The call road described above. The answer's value, an empty Array for
    // the connector's "no posts" fault, or an error value.
    core::Result<core::Value> callMethodWithParas(std::string_view method, XMLRPCParams paras = std::nullopt);
    core::Result<core::Value> callMethodWithParas(const ForumRef& forum, std::string_view method,
                                                  XMLRPCParams paras = std::nullopt);
    // As callMethodWithParas; when the answer is a dictionary whose
    // is_login_mod is present and false, asks for the moderator password
    // (ShellState::passwordForQuestionPrompt), logs the moderator in with the
    // stored user name and repeats the call once when that succeeds. The typed
    // password lives only for this call.
    core::Result<core::Value> callModerationMethodWithParas(std::string_view method, XMLRPCParams paras = std::nullopt);
    core::Result<core::Value> callModerationMethodWithParas(const ForumRef& forum, std::string_view method,
                                                            XMLRPCParams paras = std::nullopt);
    // One attempt: no re-login, no fallbacks, no System Message. Uploads go to
    // executeUploadRequestAndPara.
    core::Result<core::Value> executeGeneralMethodWithParas(std::string_view method, XMLRPCParams paras);
    core::Result<core::Value> executeGeneralMethodWithParas(const ForumRef& forum, std::string_view method,
                                                            XMLRPCParams paras);
    // Network check, sending and error mapping for a prepared request.
    core::Result<core::Value> executeXMLRPCRequestByHandlingError(XMLRPCRequest& request, bool handle);
    // ---------------------------------------------------------------- uploads
    //
    // upload_avatar and upload_attach go to the forum's upload script as a
    // multipart form; callMethodWithParas routes them here, so they get the
    // same re-login, System Message and page view as any call. Parameters:
    //   upload_avatar  [picture]
    //   upload_attach  [picture, file name, forum id, group id] (the list ends
    //                  at the first missing value)
    // The picture is Data holding an encoded picture (PNG, JPEG, GIF or WebP;
    // uploadPictureValue makes one from an image); the avatar is sent as PNG,
    // the attachment as JPEG at quality 0.7. Callers scale pictures first.

    // The network check (an alert at every offline attempt not left to the
    // caller: NetworkFailure.h), one send, and one more send asking for an
    // uncompressed answer when the first could not be decoded. The answer's
    // value or an error value; an empty parameter list gives defaultError
    // without sending, a picture that does not decode gives its decoder's error.
    core::Result<core::Value> executeUploadRequestAndPara(std::string_view method, const XMLRPCParams& paras);
    core::Result<core::Value> executeUploadRequestAndPara(const ForumRef& forum, std::string_view method,
                                                          const XMLRPCParams& paras);

    // The picture of an upload call as a parameter value: the upright image
    // as PNG data (nothing for a null image).
    static core::Value uploadPictureValue(const gfx::Image& picture);
    // The form of an upload call for the current forum (its plugin_isPBForum
    // names the file field). Fails for an unknown method, a missing picture
    // or one that does not decode.
    core::Result<ZBUploadForm> uploadFormFor(std::string_view method, const XMLRPCParams& paras) const;
    core::Result<ZBUploadForm> uploadFormFor(const ForumRef& forum, std::string_view method,
                                             const XMLRPCParams& paras) const;
    // The multipart body of a form: method_name, then (attachments) forum_id
    // and group_id, then the file part, with the file compressed to gzip and
    // marked "Content-Encoding: gzip" when `gzipFile`. The boundary is
    // kZBUploadBoundary unless the form's texts or bytes contain it.
    static ZBUploadBody uploadBodyFor(const ZBUploadForm& form, bool gzipFile);
    // A POST request for the current forum's upload script with the
    // User-Agent of the forum (no body, no connector ids), or nothing outside
    // a forum.
    std::optional<net::Request> makeUploadRequest() const;
    std::optional<net::Request> makeUploadRequest(const ForumRef& forum) const;
    // Builds the body (gzip of the file while VTRL_needGzipRequest:%@ is on)
    // and sends it with the forum's stored cookies. With credentials stored
    // for the account in use, an answer reporting the login lost gives 2222;
    // the answer's cookies are not stored. A transport failure gives
    // defaultError (no answer), except an answer that did not decompress: that
    // net -1015 is given as it is (the mapping makes it 2203).
    XMLRPCOutcome sendUploadRequestAndPara(net::Request& request, const ZBUploadForm& form);
    XMLRPCOutcome sendUploadRequestAndPara(const ForumRef& forum, net::Request& request, const ZBUploadForm& form);

    // The mapping of one outcome for the forum (its plugin_guestOK decides
    // what an undecodable answer means).
    core::Result<core::Value> errorWithResponseShouldHandle(const XMLRPCOutcome& outcome, bool handle,
                                                            std::string_view forumURL) const;

    // True when a non-empty user name and password are stored for the current
    // forum and its account in use.
    bool checkLoginStatus() const;
    bool checkLoginStatus(const ForumRef& forum) const;
    // Nothing is kept between calls, so there is no address to forget; kept
    // for the callers that leave a forum.
    void exitForum();

    // ------------------------------------------------------- login and config

    // Succeeded, RefusedWithMessage (the forum's message shown) or Failed
    // (refused without a message, an error, or no answer). Only a success
    // changes the account in use and writes its rights and limits.
    ZBLoginResult authorizeWithUserNameAndPassword(std::string_view userName, std::string_view password);
    // The same login at the forum given (its configuration, its cookies).
    ZBLoginResult authorizeWithUserNameAndPassword(const ForumRef& forum, std::string_view userName,
                                                   std::string_view password);
    // True when the forum accepted the moderator login.
    bool loginModerationWithUsernameAndPassword(std::string_view userName, std::string_view password);
    bool loginModerationWithUsernameAndPassword(const ForumRef& forum, std::string_view userName,
                                                std::string_view password);
    // Logs out of the forum and forgets the account's cookies (the current
    // forum without one).
    void logout();
    void logout(const ForumRef& forum);
    // ---- per-identifier items of the credential store ----
    // One item per identifier (a protected sub-forum's password), kept apart
    // from the credential map. The stored text's bytes, or nothing.
    static std::optional<std::string> searchKeychainCopyMatching(std::string_view identifier);
    // Stores the text, replacing the item's text when one exists; true on success.
    static bool createKeychainValueForIdentifier(std::string_view text, std::string_view identifier);
    // Replaces the text of an existing item; false when there is none.
    static bool updateKeychainValueForIdentifier(std::string_view text, std::string_view identifier);
    // Deletes the item (nothing when there is none).
    static void deleteKeychainValue(std::string_view identifier);

    // Empties the forum's connection_forumCurrentCookie.
    void removeCookieBeforeLogin();
    void removeCookieBeforeLogin(const ForumRef& forum);
    // Unlocks a password-protected sub-forum: Succeeded (unlocked);
    // RefusedWithMessage (the forum's message shown); Failed (refused, or an
    // error, shown as an alert over the screen). `answered`, when given, tells
    // whether the forum answered at all (false for a network error).
    ZBLoginResult loginForumWithPasswordAndForumIDTarget(std::string_view password, const core::Value& forumID,
                                                         const ShellState::Screen& target, bool* answered = nullptr);
    // The same at the forum given, from a worker that names the screen weakly
    // (the alert locks it on the main thread).
    ZBLoginResult loginForumWithPasswordAndForumIDTarget(const ForumRef& forum, std::string_view password,
                                                         const core::Value& forumID,
                                                         const ShellState::WeakScreen& target,
                                                         bool* answered = nullptr);
    // A fresh get_config says the forum is open. The answer is kept for
    // parseForumConfig (VTRL_forumConfig:%@); a closed or unreachable forum
    // shows "Cannot connect to forum". An answer storeForumConfigAnswer
    // refuses counts as no answer, and the configuration kept before stays.
    bool isForumOpen();
    bool isForumOpen(const ForumRef& forum);
    // Keeps a get_config answer as the forum's VTRL_forumConfig:%@, unless it
    // is larger than a forum's configuration has any need to be (see the
    // kZBMaxForumConfig limits: an error of kZBForumConfigErrorDomain) or the
    // settings store refuses it; the value stored before then stays.
    static core::Status storeForumConfigAnswer(core::Settings& settings, std::string_view forumURL,
                                               const core::Value& answer);
    // The account's user id on the forum (forum.account): the one kept in the
    // settings (kZBAccountStrKey), else asked with get_user_info and kept. Empty
    // when the forum does not say. Blocks on the call: for workers only.
    std::string accountUserID(const ForumRef& forum);
    // The kept get_config answer turned into the forum's configuration flags.
    void parseForumConfig();
    void parseForumConfig(const ForumRef& forum);
    // The modal moderator password prompt (nothing for "Cancel").
    std::optional<std::string> requestModerationPassword();

    // What the last parseForumConfig found, process-wide: the forum system is
    // unknown; the topic and forum subscription modes offered (a text of
    // digits, or nothing: all modes).
    static bool forumIsUnknownSystem();
    static core::Value topicSubscriptionModes();
    static core::Value forumSubscriptionModes();

    // --------------------------------------------------- links and the tree

    // True when the address's host is the forum's host, or one below it (a
    // dot-suffix match, never a mere substring), after both hosts are
    // lower-cased and lose a leading "www.", then "forums.", then "forum."
    // (only where a dotted name remains). Ports and paths do not count;
    // addresses without a host or other than http(s) are outside.
    static bool isURLInForumDomain(std::string_view url, std::string_view forumURL);
    // The sub-forum id that a web address of the forum names (query
    // parameters f, fid and board, and the path forms of the common forum
    // systems, read after the forum address is removed), or 0: no id, or an
    // absolute address of another site.
    static int64_t subForumIdInURL(std::string_view url, std::string_view forumURL);
    // The node of that id in the forum's cached tree (kZBForumTreeCacheKey),
    // or nothing.
    core::Value getSubforumInfoWithForumID(std::string_view forumURL, int64_t forumID) const;
    // The first node whose forum_id has that integer value, depth first: a
    // node before its child nodes, the children before the later siblings.
    static core::Value getForumInfoDictForumID(const core::Value& nodes, int64_t forumID);

    // --------------------------------------------------------------- alerts

    // The once-only network alert ("Network is currently not available. Please
    // try again later"), shown on the main thread; later calls show nothing
    // until the flag is re-armed.
    void netErrorAlert();
    void resetNetworkErrorAlertFlag();
    bool hasShownNetworkErrorAlert() const { return networkAlertShown_.load(); }

    static core::Error networkError();
    static core::Error defaultError();

    // The alert table: shows the error's alert and returns once it is on
    // screen; 2202 of the domain "/" presents the forum login form over the
    // target screen (when there is one) without waiting; other errors, and
    // every error outside the forum call domains, show nothing (see
    // ForumCallError::alertForError).
    static void handleErrorAlertErrErrTitleOperation(const ShellState::Screen& target, const core::Error& error,
                                                     std::string_view title, int64_t operation);
    // The same from a worker that names the screen weakly: the screen is
    // locked on the main thread, where the alert is shown (the worker waits
    // for it as above), never on the worker.
    static void handleErrorAlertErrErrTitleOperation(const ShellState::WeakScreen& target, const core::Error& error,
                                                     std::string_view title, int64_t operation);
    // An alert with the title, the message and "OK"; returns once it is shown.
    static void showOKErrorAlertWithTargetErrTitleErrContentAndTag(const ShellState::Screen& target,
                                                                   std::string_view title, std::string_view content,
                                                                   int64_t tag);
    // The "System Message" alert with the text; with `wait` returns once shown.
    static void handleErrorWithTextResult(std::string_view text, bool wait = true);
    // A call the forum turned down: the call road has shown the forum's own
    // words (a result_text with something in it) as the System Message;
    // without them `message` under `title` says the change was not made.
    static void sayRefusal(const core::Value& answer, std::string_view title, std::string_view message);
    // The forum login form over the screen (showLabel on), without waiting.
    static void presentLoginController(const ShellState::Screen& target);
    // "Cannot connect to forum" for an open check that failed (`failure`: the
    // error of its get_config call, if any; see ForumCallError::openCheckAlert);
    // returns once shown.
    static void showForumCloseAlertOnMain(const std::optional<core::Error>& failure = std::nullopt);
    // The same alert with `message` in place of the usual text.
    static void showForumCloseAlertOnMain(std::string_view message);

    // The page-view recorder of usage analytics ("rpc/<method>"), process-wide;
    // called only while ShellState::usageAnalyticsEnabled().
    static void setPageViewRecorder(std::function<void(const std::string& page)> recorder);
    static void recordPageView(std::string_view method);
    // A screen's page view, recorded as given (no "rpc/" prefix) through the
    // same recorder and under the same switch.
    static void recordScreenView(std::string_view page);

private:
    core::Result<core::Value> getConfigFallbacks(const ForumRef& forum, std::string_view method,
                                                 const XMLRPCParams& paras, core::Result<core::Value> first);
    void showSystemMessageIfAny(const core::Result<core::Value>& result);

    XMLRPCContext ctx_;
    std::atomic<bool> networkAlertShown_{false};
};
