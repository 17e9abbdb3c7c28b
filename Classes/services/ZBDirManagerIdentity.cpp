// ZBDirManager: the cross-forum identity calls. All of them go to the current
// directory host through sendSyncRequest, so they are sent only over HTTPS.
#include "services/PasswordKeeper.h"
#include "services/ZBDirManager.h"
#include "services/ZBDirManagerImpl.h"

using core::Value;

namespace {

// Both parts are sent together in the calls that need a signed-in user. storedSession is the only
// maker, so neither part is empty.
struct IdentitySession {
    std::string auID;
    std::string token;
};

// The stored identity number and token, or nothing when either is missing.
std::optional<IdentitySession> storedSession(const ZBDirManager::Context& ctx) {
    // Read from the keeper on each call instead of being held in the client, so a new sign-in is
    // used by the next request.
    auto token = ctx.keeper->objectForKey(PasswordKeeper::kZubrikIDTokenField);
    auto auID = ctx.keeper->objectForKey(PasswordKeeper::kZubrikIDAUIDField);
    // Missing and empty count the same. A token without a number, or a number without a token,
    // gives no session, so half a session is never sent.
    if (!token || token->empty() || !auID || auID->empty()) return std::nullopt;
    return IdentitySession{*auID, *token};
}

using zbdir::directoryURL;

}  // namespace

// Sends the sign-up and hands back the answer. Keeping a session from it is not done here.
core::Result<Value> ZBDirManager::ZubrikIDRegisterWithEmailPassword(const Value& email, const Value& password) {
    // Unusable arguments give an empty Value and not an error, and no request is sent. Callers
    // must be ready for that in addition to a failed Result.
    if (!zbdir::isNonEmptyText(email) || !zbdir::isNonEmptyText(password)) return Value();
    zbdir::recordPageView("au_sign_up");
    // The check above has ruled out anything but non-empty strings, so str() has text to give;
    // directoryURL does the percent-encoding, so the values must be passed unencoded.
    return sendSyncRequest(
        directoryURL(*ctx_, "/au_sign_up.php", {{"email", email.str()}, {"password", password.str()}}));
}

// Works like the registration call, with another page. The session that the other calls read
// through storedSession must be put in the keeper by someone else, since this method does not do
// it.
core::Result<Value> ZBDirManager::ZubrikIDLoginWithEmailPassword(const Value& email, const Value& password) {
    if (!zbdir::isNonEmptyText(email) || !zbdir::isNonEmptyText(password)) return Value();
    zbdir::recordPageView("au_sign_in");
    return sendSyncRequest(
        directoryURL(*ctx_, "/au_sign_in.php", {{"email", email.str()}, {"password", password.str()}}));
}

// Needs a stored session as well as the old password. The old one travels as "password" and the
// new one as "new_password", so swapping the arguments would swap their meaning for the server.
core::Result<Value> ZBDirManager::ZubrikIDChangePasswordNewPassword(const Value& oldPassword,
                                                                    const Value& newPassword) {
    if (!zbdir::isNonEmptyText(oldPassword) || !zbdir::isNonEmptyText(newPassword)) return Value();
    // Recorded before the session is looked up, so the page view counts even when no session is
    // stored and nothing is sent.
    zbdir::recordPageView("au_change_password");
    auto session = storedSession(*ctx_);
    if (!session) return Value();
    return sendSyncRequest(directoryURL(*ctx_, "/au_change_password.php",
                                        {{"au_id", session->auID},
                                         {"token", session->token},
                                         {"password", oldPassword.str()},
                                         {"new_password", newPassword.str()}}));
}

// Takes no session, since somebody who has forgotten the password may not be signed in; the email
// alone identifies the account.
core::Result<Value> ZBDirManager::ZubrikIDResetPassword(const Value& email) {
    if (!zbdir::isNonEmptyText(email)) return Value();
    zbdir::recordPageView("au_reset_password");
    return sendSyncRequest(directoryURL(*ctx_, "/au_reset_password.php", {{"email", email.str()}}));
}

namespace {

// The pairs of the account add and remove calls: uid before username,
// whatever the order of the arguments.
zbdir::Pairs accountPairs(const IdentitySession& s, const Value& forumID, const Value& username, const Value& userID) {
    // Expects a forum id already checked by accountCall. With forum "12", user id "7" and no
    // username, the pairs are au_id, token, fid=12 and uid=7.
    zbdir::Pairs pairs{{"au_id", s.auID}, {"token", s.token}, {"fid", forumID.str()}};
    // An absent optional value is left out entirely, not sent as an empty field. Only strings pass
    // the test, so a user id held as a number is left out too.
    if (zbdir::isNonEmptyText(userID)) pairs.emplace_back("uid", userID.str());
    if (zbdir::isNonEmptyText(username)) pairs.emplace_back("username", username.str());
    return pairs;
}

// An account add or remove call (`call` names the page and the page view
// recorded): nothing without a forum id or a stored session.
core::Result<Value> accountCall(ZBDirManager& dir, const ZBDirManager::Context& ctx, const std::string& call,
                                const Value& forumID, const Value& username, const Value& userID) {
    // Only the forum id is mandatory. With neither username nor user id the request still goes
    // out, carrying just the session and fid.
    if (!zbdir::isNonEmptyText(forumID)) return Value();
    zbdir::recordPageView(call);
    auto session = storedSession(ctx);
    if (!session) return Value();
    // The name builds the path: "au_add_account" becomes "/au_add_account.php". The client and the
    // context passed in must belong together, as one builds the address and the other sends it.
    return dir.sendSyncRequest(
        directoryURL(ctx, "/" + call + ".php", accountPairs(*session, forumID, username, userID)));
}

}  // namespace

// Differs from the delete call only in the name it passes, which selects both the page and the
// recorded view.
core::Result<Value> ZBDirManager::ZubrikIDAddAccountWithForumIDUsernameUserID(const Value& forumID,
                                                                              const Value& username,
                                                                              const Value& userID) {
    return accountCall(*this, *ctx_, "au_add_account", forumID, username, userID);
}

// Shares its checks and field order with the add call through accountCall, so a change there
// affects both.
core::Result<Value> ZBDirManager::ZubrikIDDeleteAccountWithForumIDUsernameUserID(const Value& forumID,
                                                                                 const Value& username,
                                                                                 const Value& userID) {
    return accountCall(*this, *ctx_, "au_delete_account", forumID, username, userID);
}

// Has no arguments to check, so a missing session is the one case in which it returns an empty
// Value without sending.
core::Result<Value> ZBDirManager::ZubrikIDGetAccounts() {
    zbdir::recordPageView("au_get_accounts");
    auto session = storedSession(*ctx_);
    if (!session) return Value();
    return sendSyncRequest(
        directoryURL(*ctx_, "/au_get_accounts.php", {{"au_id", session->auID}, {"token", session->token}}));
}
