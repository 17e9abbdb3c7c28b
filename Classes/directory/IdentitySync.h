// The cross-forum identity ("Zubrik ID") as the start screen keeps it: the
// stored credentials, linking saved accounts and visited forums to it,
// restoring its accounts and forums onto the device, signing in again when
// the service reports the token expired, and the refreshes of the saved
// lists. Everything here runs synchronously on the caller's worker thread
// (directory calls block); it reads and writes the shared settings and the
// credential store, never a screen.
//
// The identity password lives only in the credential store: it is read
// there when a sign-in needs it and is never logged or kept elsewhere.
#pragma once

#include <string>

#include "core/Error.h"
#include "core/Value.h"

class ZBDirManager;

namespace directory::identity {

inline constexpr const char* kIsLoginKey = "Zubrik ID Is Login";
inline constexpr const char* kIsFirstLoginKey = "Zubrik ID Is first Login";
inline constexpr const char* kTokenExpired = "Token expired";

inline constexpr const char* kAccountsKey = "VTRL_accountsArray";
inline constexpr const char* kHistoryKey = "VTRL_forumsArray";
inline constexpr const char* kRecommendKey = "VTRL_forumsRecommendArray";
inline constexpr const char* kCloudKey = "VTRL_forumsCloudAccount";
inline constexpr const char* kIgnoreKey = "VTRL_forumsIgnoreListArray";

// What a call answered; nothing for a refused host.
core::Value answerOf(const core::Result<core::Value>& answer);
// What a screen's call came to: the answer, and whether it never left
// because the directory is not secure (a plain-http host; identity calls go
// only over HTTPS).
struct Reply {
    core::Value answer;
    bool insecureDirectory = false;
};
Reply replyOf(const core::Result<core::Value>& answer);
// True for an answer {result: false, result_text: "Token expired"}.
bool isTokenExpired(const core::Value& answer);
// True when the answer is a dictionary whose `result` is true.
bool succeeded(const core::Value& answer);

// Writes the e-mail, the password and the answer's `token` and `au_id`
// (each only when present) to the credential store.
void storeCredentials(const std::string& email, const std::string& password, const core::Value& answer);
// Removes the four identity entries from the credential store.
void forgetCredentials();

// Signs in again with the stored e-mail and password; on success stores the
// new token and account id. Answers whether it worked.
bool retryLogin(ZBDirManager& dir);

// Links each record to the identity (with its user name and user id when
// `withAccounts`), stopping at a "Token expired" answer: then it signs in
// again and, when that works, links every record again and restores.
enum class LinkOutcome { Linked, SignedInAgain, NeedsSignIn };
LinkOutcome linkRecords(ZBDirManager& dir, const core::Value& records, bool withAccounts);

// Fetches the identity's accounts and merges them into the stored history and
// saved accounts. False when the answer is not a dictionary (nothing changes).
bool restoreAccounts(ZBDirManager& dir);

// After a sign-in: links every saved account, then every visited forum;
// answers are not read.
void linkEverything(ZBDirManager& dir);

// ---- refreshes of the saved lists (worker side) ----

// What a refresh found; the screen applies it on the main thread.
struct RefreshOutcome {
    bool needsSignIn = false;
};
// The history from the directory (forums by id); with `linkIdentity` and a
// signed-in identity the history is linked and restored too.
RefreshOutcome refreshHistory(ZBDirManager& dir, bool linkIdentity);
// The saved accounts from the directory; with `visitedOn` the history first.
// With a signed-in identity the accounts are linked and restored.
RefreshOutcome refreshAccounts(ZBDirManager& dir, bool visitedOn);
// The recommendations for the saved accounts, leaving out the ignored ones.
void refreshRecommendations(ZBDirManager& dir);

// Push notifications off for a deleted saved account (when the forum has
// them on), then the account's stored name and password are removed: the
// call reads them first.
void pushOffAndForget(const core::Value& record);
// Unlinks [forum id, user name, user id] (one to three elements).
void unlink(ZBDirManager& dir, const core::Value& args);

}  // namespace directory::identity
