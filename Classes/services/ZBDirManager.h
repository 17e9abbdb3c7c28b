// ZBDirManager: the client of the maker's central services.
//
// - the forum directory: search, the category tree, forum lists, forum records
//   by id, recommendations, banners (with a daily cache) and the version check;
// - the cross-forum identity ("Zubrik ID"): sign-up, sign-in, password change
//   and reset, and the forum accounts kept under the identity;
// - the log service: usage logs, and the registration and removal of the
//   device's push token.
//
// Every request is a GET whose parameters travel in the query string; answers
// are JSON (the version check answers plain text). Directory and identity
// calls go to the primary directory host, or to the backup host while the
// settings value `needChangeToBackupServer` is set; logs and push tokens go to
// the log host, which that flag never changes. Hosts, application id and key
// come from DirectoryConfig.
//
// Query building: every request starts "<host><path>?app_id=..&app_key=.."
// (the push-token removal carries no key) and appends the call's own pairs in
// a fixed order. EVERY value is percent-encoded (RFC 3986 unreserved
// characters kept, "%" always encoded), ids and actions too, so that no value
// can add a parameter.
//
// Answer kinds and the backup flag:
// - typed directory answer (search, categories, forum lists, recommendations,
//   banners): an array is expected (a dictionary for the nested categories).
//   Anything else (no answer, an error page, the other kind) FLIPS the flag
//   and is handed back unchanged (nothing, or the value of the wrong kind).
// - shared dictionary answer (identity and push-token calls, through
//   sendSyncRequest): anything but a dictionary SETS the flag to YES.
// - usage logs, the report and the cloud removal: the answer is not read and
//   the flag is never touched (the login log reads `result` only).
// - the version check: the flag decides the host; it is never changed.
//
// Secrets: identity calls carry an e-mail, a password or a token, and push
// calls a device token; they are sent only over HTTPS. A host configured with
// plain http is refused for them with an error value (nothing is sent and the
// flag is not touched). No request URL is ever printed or logged.
//
// Threads: every operation blocks until its answer is in; call them from
// worker threads. The log operations named "...InAnotherThread" and
// logUserSubsWithObjects / logPMWithObjects / logConvWithObjects detach one
// thread per record and return at once. The class keeps no state of its own
// besides what it was made with; instances may be made and dropped at will.
//
// Names follow the selectors of the original design with later keywords
// capitalised (getDirectoryByCategoryID:forumsPerPage:pageNumber: becomes
// getDirectoryByCategoryIDForumsPerPagePageNumber). Inputs that the design
// checks for "a non-empty text" are core::Values: a number where a text is
// expected counts as missing.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/Error.h"
#include "core/Value.h"
#include "services/DirectoryConfig.h"
#include "services/ForumRef.h"
#include "services/ShellState.h"

namespace core {
class Settings;
}
class PasswordKeeper;

// Settings keys.
inline constexpr const char* kZBNeedChangeToBackupServerKey = "needChangeToBackupServer";
inline constexpr const char* kZBThreadADKey = "VTRL_threadAD:%@";
inline constexpr const char* kZBThreadADIndexKey = "VTRL_threadADIndex:%@";
inline constexpr const char* kZBDailyADCacheTimeKey = "VTRL_daylyADCacheTime:%@";
inline constexpr const char* kZBLoginLogMarkKey = "forumId:%@username:%@";

// Error values of the client (domain kZBDirErrorDomain).
inline constexpr const char* kZBDirErrorDomain = "zubrik.directory";
enum ZBDirErrorCode : int64_t {
    kZBDirErrorInsecureHost = 1,   // a call that carries a secret and a plain-http host
    kZBDirErrorNotConfigured = 2,  // the host the call needs is not configured
};

// What the version check found. The values are the design's (-1 when a newer
// version exists, else 0).
enum class ZBAppVersionCheck : int {
    // The service knows no newer version, or the check failed.
    UpToDate = 0,
    // The service knows a newer version: the shell offers the update.
    NewerAvailable = -1,
};

class ZBDirManager {
public:
    struct Options {
        // Nothing: DirectoryConfig::current() at each call.
        std::optional<DirectoryConfig> config;
        // Nothing: core::Settings::shared(). Shared with the client's copies
        // and its log threads, which may outlive every client.
        std::shared_ptr<core::Settings> settings;
        // Nothing: PasswordKeeper::sharedInstance(). Used by the identity
        // calls only, on the caller's thread; never by a detached thread.
        PasswordKeeper* passwordKeeper = nullptr;
        // The device identifier whose MD5 the logs carry; nothing:
        // DirectoryConfig::deviceIdentifier().
        std::optional<std::string> deviceIdentifier;
        // Seconds since 1970 (the banner cache's clock); nothing: the wall clock.
        std::function<double()> now;
    };

    ZBDirManager();
    explicit ZBDirManager(Options options);
    ~ZBDirManager();
    ZBDirManager(const ZBDirManager&) = default;
    ZBDirManager& operator=(const ZBDirManager&) = default;

    // ---------------------------------------------------------- forum entry
    // Entering the forum at `forumURL` (the one the caller made current) from
    // screen S, on the caller's worker thread; every step acts on that forum
    // whatever is current by the time it runs. With a stored name and password: configuration, banners,
    // session record, login (or the rights known from an earlier login in
    // this run), the unread counts, then the forum's tab set pushed on S's
    // navigation stack; a refused login presents the login form instead.
    // Without a stored password the account way or the guest way is taken.
    // The worker holds S weakly (the forms taking a WeakScreen): S is locked
    // on the main thread only, where each step that shows something runs.
    static void startViewForumView(const ShellState::Screen& screen, const std::string& forumURL);
    static void startViewForumView(const ShellState::WeakScreen& screen, const std::string& forumURL);
    // An account name without a stored password: the guest screen, which
    // opens the login form for that account.
    static void startViewForumWithAccountView(const ShellState::Screen& screen, const std::string& forumURL);
    static void startViewForumWithAccountView(const ShellState::WeakScreen& screen, const std::string& forumURL);
    // A guest: the current account and the guest cookies are forgotten.
    static void startViewForumAsGuestView(const ShellState::Screen& screen, const std::string& forumURL);
    static void startViewForumAsGuestView(const ShellState::WeakScreen& screen, const std::string& forumURL);
    // Refreshes the unread counts of the current forum and account (of the
    // forum given), storing them under that forum.
    static void getUnreadNumber();
    static void getUnreadNumber(const ForumRef& forum);
    // On a worker of its own: the counts, then the badges of the tab set
    // (while the screen lives).
    static void updateUnreadPMNumberInAnotherThread(const ShellState::Screen& screen);
    static void updateUnreadPMNumberInAnotherThread(const ShellState::WeakScreen& screen);

    // ---------------------------------------------------------------- shared

    // The identity and push-token transport: sends the GET and reads the JSON
    // answer; when the value read is not a dictionary, sets the backup flag.
    // Answers the value (nothing for no answer). An address that is not https
    // is refused (kZBDirErrorInsecureHost; kZBDirErrorNotConfigured when it has
    // no host) before anything is sent.
    core::Result<core::Value> sendSyncRequest(const std::string& url);

    // True while the directory calls use the backup host.
    bool needChangeToBackupServer() const;

    // The page-view recorder (the analytics client's default tracker): called
    // with "network/<name>" before most calls when usage analytics are on
    // (ShellState::usageAnalyticsEnabled). Process-wide; empty = none.
    static void setPageViewRecorder(std::function<void(const std::string& page)> recorder);

    // Waits until every thread this class and ZBDirectoryManager detached so
    // far (log records, the banner fetch) has finished; false after the
    // time-out. For tests and for an orderly exit.
    static bool waitForPendingLogs(double timeoutSeconds);
    // Such threads running now.
    static int pendingLogs();

    // ------------------------------------------------------ directory calls

    // Up to 50 forum records matching the text (an array), or what was read.
    core::Value search(const core::Value& text);
    // The category tree: {list: [category], count: N}.
    core::Value getNestedCategory();
    // One page of a category's forums; nothing without sending when the id is
    // not a non-empty text or a size is not above 0.
    core::Value getDirectoryByCategoryIDForumsPerPagePageNumber(const core::Value& categoryID, int64_t forumsPerPage,
                                                                int64_t pageNumber);
    // The first 50 forums of a category.
    core::Value getPopularForumsByCategoryID(const core::Value& categoryID);
    // Forum records for an array of ids (numbers or texts, written as integers).
    core::Value getForumsByID(const core::Value& ids);
    core::Value getForumsByDeviceID(const core::Value& deviceID);
    // Recommendations for an array of ids, leaving out a second array (may be empty).
    core::Value getRecommendedForumsIgnoreIDs(const core::Value& ids, const core::Value& ignoreIDs);
    // Fire and forget.
    void reportForumWithForumID(const core::Value& forumID);
    // [forum id, user id]: removes a forum account from the service's list.
    void DeleteAccountFromCloudOnDevice(const core::Value& forumAndUser);
    // The banner records of a forum.
    core::Value getADsWithForumID(const core::Value& forumID);
    // The daily banner cache of the forum (the current one without an
    // address): fetches at most once per 86400 seconds while the service keeps
    // sending banners. Does nothing outside a forum.
    void getAndStoreThreadADs();
    void getAndStoreThreadADs(const std::string& forumURL);
    // The same on a detached thread, for the forum bound when it is called.
    void getAndStoreThreadADsInanotherThread();
    void getAndStoreThreadADsInanotherThread(const std::string& forumURL);
    // NewerAvailable when the service knows a newer version than
    // DirectoryConfig::appVersion; UpToDate otherwise, also on any failure.
    ZBAppVersionCheck checkAppVersion();
    // The connector base address of a directory record: "http://" when the
    // address has no scheme, "/" at the end.
    static std::string getURLFromForumConfig(const core::Value& forumRecord);

    // The three banner-cache keys of a forum address.
    static std::string threadADKey(std::string_view forumURL);
    static std::string threadADIndexKey(std::string_view forumURL);
    static std::string dailyADCacheTimeKey(std::string_view forumURL);

    // ------------------------------------------------------- identity calls
    // Each answers the answer dictionary (or what was read), nothing without
    // sending when an input rule fails, or an error when the host is refused.
    // The token-bearing calls read "Zubrik ID Token Field" and
    // "Zubrik ID AUID Field" from the credential store and send nothing
    // without both.

    core::Result<core::Value> ZubrikIDRegisterWithEmailPassword(const core::Value& email, const core::Value& password);
    core::Result<core::Value> ZubrikIDLoginWithEmailPassword(const core::Value& email, const core::Value& password);
    core::Result<core::Value> ZubrikIDChangePasswordNewPassword(const core::Value& oldPassword,
                                                                const core::Value& newPassword);
    core::Result<core::Value> ZubrikIDResetPassword(const core::Value& email);
    // Pairs: au_id, token, fid, then uid (when a non-empty text), then
    // username (when a non-empty text).
    core::Result<core::Value> ZubrikIDAddAccountWithForumIDUsernameUserID(const core::Value& forumID,
                                                                          const core::Value& username,
                                                                          const core::Value& userID);
    core::Result<core::Value> ZubrikIDDeleteAccountWithForumIDUsernameUserID(const core::Value& forumID,
                                                                             const core::Value& username,
                                                                             const core::Value& userID);
    core::Result<core::Value> ZubrikIDGetAccounts();

    // ----------------------------------------------------------- usage logs
    // Entry operations: each value becomes a text (a non-empty text stays,
    // anything else becomes ""), and one detached thread sends the record.

    void logLoginInAnotherThreadWithForumIDUserIDUsername(const core::Value& forumID, const core::Value& userID,
                                                          const core::Value& username);
    void logSessionInAnotherThreadWithForumIDIsMember(const core::Value& forumID, bool isMember);
    void logCommonUsageInAnotherThreadWithForumIDActionUsernameUserIDComment1Comment2(
        const core::Value& forumID, const core::Value& action, const core::Value& username, const core::Value& userID,
        const core::Value& comment1, const core::Value& comment2);
    void logNewTopicInAnotherThreadWithForumIDTopicIDTopicTitleAuthorIDAuthor(const core::Value& forumID,
                                                                              const core::Value& topicID,
                                                                              const core::Value& topicTitle,
                                                                              const core::Value& authorID,
                                                                              const core::Value& author);
    void logReplyPostInAnotherThreadWithForumIDTopicIDTopicTitlePostIDAuthorIDAuthor(
        const core::Value& forumID, const core::Value& topicID, const core::Value& topicTitle,
        const core::Value& postID, const core::Value& authorID, const core::Value& author);
    void logFileUploadInAnotherThreadWithForumIDTopicIDTopicTitleAuthorIDAuthor(const core::Value& forumID,
                                                                                const core::Value& topicID,
                                                                                const core::Value& topicTitle,
                                                                                const core::Value& authorID,
                                                                                const core::Value& author);
    // Post information: forumID, subForumID, topicID, postTime, topicTitle,
    // postID, postLevel. Nothing happens when it is not a dictionary.
    void logImageDownloadInAnotherThreadWithImageURLAndPostInfo(const core::Value& imageURL,
                                                                const core::Value& postInfo);
    // [fid, user id, [topic ids]]
    void logUserSubsWithObjects(const core::Value& objects);
    // [fid, author, author id, message id, title, [recipient names], [recipient ids]]
    void logPMWithObjects(const core::Value& objects);
    // [fid, author, author id, conversation id, title, [recipient names], position, [recipient ids]]
    void logConvWithObjects(const core::Value& objects);
    // The search record, sent on the caller's thread; nothing for an empty text.
    void logForumSearch(const core::Value& text);

    // The workers, run synchronously on the calling thread: each takes the
    // record's array, sends nothing when it is missing or shorter than its
    // kind's minimum, and does not read the answer (the login record stores
    // `result` under "forumId:%@username:%@").
    void logLoginWithObjects(const core::Value& objects);
    void logSessionWithObjects(const core::Value& objects);
    void logCommonUsageWithObjects(const core::Value& objects);
    void logNewTopicWithObjects(const core::Value& objects);
    void logReplyPostWithObjects(const core::Value& objects);
    void logFileUploadWithObjects(const core::Value& objects);
    void logImageDownloadWithObjects(const core::Value& objects);
    void logUserSubsWithObjectsInAnotherThread(const core::Value& objects);
    void logPMWithObjectsInAnotherThread(const core::Value& objects);
    void logConvWithObjectsInAnotherThread(const core::Value& objects);

    // The settings key of the login-log mark of a forum id and user name.
    static std::string loginLogMarkKey(std::string_view forumID, std::string_view username);

    // ------------------------------------------------------------ push tokens

    // Registers the device token: device_id (MD5 of the identifier), token,
    // language, and au_id when the identity number is a non-empty text.
    core::Result<core::Value> registerPushNotificationZubrikIDDeviceToken(const core::Value& deviceIdentifier,
                                                                          const core::Value& zubrikID,
                                                                          const core::Value& deviceToken);
    // Removes it; nothing without sending when the token is missing or empty.
    core::Result<core::Value> deleteToken(const core::Value& deviceToken);

    struct Context;

private:
    std::shared_ptr<const Context> ctx_;
};
