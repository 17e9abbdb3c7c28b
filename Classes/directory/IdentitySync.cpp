/*
 * Keeps the saved accounts and visited forums in the settings in step with the directory service
 * and with the identity signed in there. Failed calls pass through answerOf and become empty
 * values, so later steps test the answer instead of an error. Linking goes record by record; an
 * expired token leads to one new sign-in with the stored credentials, a second pass over the list
 * and a restore. The refreshes write the directory's data to the settings before they link, so
 * linking reads the merged lists.
 */
#include "directory/IdentitySync.h"

#include "core/Settings.h"
#include "directory/AccountRecords.h"
#include "services/PasswordKeeper.h"
#include "services/Records.h"
#include "services/ZBDirManager.h"
#include "services/ZBXMLGeneralManager.h"

namespace directory::identity {

namespace {

// Reads the settings afresh on each call, so a list written a moment ago comes back in its new
// form.
core::Value stored(const char* key) { return core::Settings::shared().arrayForKey(key); }

std::string keeperText(const char* key) {
    return PasswordKeeper::sharedInstance().objectForKey(key).value_or("");
}

bool signedIn() { return core::Settings::shared().boolForKey(kIsLoginKey, false); }

// Keeps the session a sign-in opened: the token and account id it sent.
void keepSession(PasswordKeeper& keeper, const core::Value& answer) {
    const records::IdentityAnswer session(answer);
    // Each field is written only when the answer carries it; an answer without a token leaves the
    // earlier token in the store.
    if (auto token = session.token()) keeper.setObjectForKey(*token, PasswordKeeper::kZubrikIDTokenField);
    if (auto auID = session.accountID()) keeper.setObjectForKey(*auID, PasswordKeeper::kZubrikIDAUIDField);
}

core::Value linkOne(ZBDirManager& dir, const core::Value& record, bool withAccount) {
    const core::Value id(accounts::forumIDText(record));
    if (!withAccount) return answerOf(dir.ZubrikIDAddAccountWithForumIDUsernameUserID(id, {}, {}));
    return answerOf(
        dir.ZubrikIDAddAccountWithForumIDUsernameUserID(id, record["MultiAccount"], record["MultiAccountUserID"]));
}

}  // namespace

// After this a failed call looks like an answer without content; replyOf is the way to tell an
// insecure host apart.
core::Value answerOf(const core::Result<core::Value>& answer) { return answer.ok() ? *answer : core::Value(); }

Reply replyOf(const core::Result<core::Value>& answer) {
    Reply reply{answerOf(answer), false};
    reply.insecureDirectory = !answer.ok() && answer.error().domain == kZBDirErrorDomain &&
                              answer.error().code == kZBDirErrorInsecureHost;
    return reply;
}

bool isTokenExpired(const core::Value& answer) {
    const records::CallAnswer sent(answer);
    // A failed call gives an empty value, which is no record, so a lost connection does not count
    // as an expired token and starts no new sign-in.
    return sent.isRecord() && !sent.result() && sent.resultText() == kTokenExpired;
}

bool succeeded(const core::Value& answer) { return records::CallAnswer(answer).result(); }

void storeCredentials(const std::string& email, const std::string& password, const core::Value& answer) {
    // The e-mail and password are written whatever the answer holds, so the caller must know that
    // the sign-in worked.
    PasswordKeeper& keeper = PasswordKeeper::sharedInstance();
    keeper.setObjectForKey(email, PasswordKeeper::kZubrikIDEmailField);
    keeper.setObjectForKey(password, PasswordKeeper::kZubrikIDPasswordField);
    keepSession(keeper, answer);
}

void forgetCredentials() {
    PasswordKeeper& keeper = PasswordKeeper::sharedInstance();
    // The e-mail and password go together with the token, so retryLogin cannot sign the old
    // identity in again. The signed-in flag in the settings is not touched here.
    for (const char* key : {PasswordKeeper::kZubrikIDEmailField, PasswordKeeper::kZubrikIDPasswordField,
                            PasswordKeeper::kZubrikIDTokenField, PasswordKeeper::kZubrikIDAUIDField})
        keeper.removeObjectForKey(key);
}

bool retryLogin(ZBDirManager& dir) {
    const core::Value answer =
        answerOf(dir.ZubrikIDLoginWithEmailPassword(core::Value(keeperText(PasswordKeeper::kZubrikIDEmailField)),
                                                    core::Value(keeperText(PasswordKeeper::kZubrikIDPasswordField))));
    // A failed sign-in leaves the stored credentials and the old token as they were.
    if (!succeeded(answer)) return false;
    PasswordKeeper& keeper = PasswordKeeper::sharedInstance();
    keepSession(keeper, answer);
    return true;
}

LinkOutcome linkRecords(ZBDirManager& dir, const core::Value& records, bool withAccounts) {
    for (const core::Value& record : records.items()) {
        // Only an expired token ends this pass; any other failure is passed over and the next
        // record is tried.
        if (!isTokenExpired(linkOne(dir, record, withAccounts))) continue;
        if (!retryLogin(dir)) return LinkOutcome::NeedsSignIn;
        // The second pass starts from the first record and drops its answers, so another expired
        // token cannot start a second sign-in. With three records and an expiry at the second, the
        // calls are 1, 2, sign-in, 1, 2, 3, restore.
        for (const core::Value& again : records.items()) (void)linkOne(dir, again, withAccounts);
        (void)restoreAccounts(dir);
        return LinkOutcome::SignedInAgain;
    }
    (void)restoreAccounts(dir);
    return LinkOutcome::Linked;
}

bool restoreAccounts(ZBDirManager& dir) {
    const core::Value answer = answerOf(dir.ZubrikIDGetAccounts());
    core::Settings& settings = core::Settings::shared();
    // Both lists are read after the blocking call, so changes stored while it ran are merged and
    // not overwritten by older copies.
    const auto restored = accounts::restoreFromIdentity(stored(kHistoryKey), stored(kAccountsKey), answer);
    if (!restored) return false;
    if (restored->historyChanged) settings.set(kHistoryKey, restored->history);
    if (restored->accountsChanged) settings.set(kAccountsKey, restored->accounts);
    return true;
}

void linkEverything(ZBDirManager& dir) {
    const core::Value saved = stored(kAccountsKey);
    const core::Value visited = stored(kHistoryKey);
    for (const core::Value& record : saved.items()) (void)linkOne(dir, record, true);
    for (const core::Value& record : visited.items()) (void)linkOne(dir, record, false);
}

RefreshOutcome refreshHistory(ZBDirManager& dir, bool linkIdentity) {
    RefreshOutcome outcome;
    core::Value ids = core::Value::array();
    for (const core::Value& record : stored(kHistoryKey).items()) ids.push(accounts::forumID(record));
    if (auto merged = accounts::historyWithForums(stored(kHistoryKey), dir.getForumsByID(ids)))
        core::Settings::shared().set(kHistoryKey, *merged);
    if (linkIdentity && signedIn()) {
        // Read again because the merge above may have replaced it. An empty history skips
        // linkRecords and with it the restore at its end.
        const core::Value history = stored(kHistoryKey);
        if (!history.empty()) outcome.needsSignIn = linkRecords(dir, history, false) == LinkOutcome::NeedsSignIn;
    }
    return outcome;
}

RefreshOutcome refreshAccounts(ZBDirManager& dir, bool visitedOn) {
    RefreshOutcome outcome;
    // The history goes first because its restore can also change the saved accounts, which are
    // read only below.
    if (visitedOn) outcome = refreshHistory(dir, true);
    core::Settings& settings = core::Settings::shared();
    const core::Value saved = stored(kAccountsKey);
    core::Value ids = core::Value::array();
    std::vector<int64_t> seen;
    for (const core::Value& record : saved.items()) {
        const int64_t id = accounts::forumID(record);
        // Several accounts may share a forum, and each forum is asked for once: ids 7, 7, 9 are
        // sent as 7, 9.
        if (std::find(seen.begin(), seen.end(), id) != seen.end()) continue;
        seen.push_back(id);
        ids.push(id);
    }
    const core::Value forums = dir.getForumsByID(ids);
    if (auto merged = accounts::accountsWithForums(saved, forums)) {
        for (const core::Value& forum : forums.items()) {
            const records::DirectoryRecord entry(forum);
            // Without an address the key would be the bare prefix, shared by every such forum.
            if (auto twitter = entry.twitter(); twitter && !entry.url().empty())
                settings.set("directory_forumTwitter:" + entry.url(), *twitter);
        }
        settings.set(kAccountsKey, *merged);
    }
    // A sign-in that already failed for the history is not tried again.
    if (signedIn() && !outcome.needsSignIn) {
        const core::Value accountsNow = stored(kAccountsKey);
        if (!accountsNow.empty())
            outcome.needsSignIn = linkRecords(dir, accountsNow, true) == LinkOutcome::NeedsSignIn;
    }
    return outcome;
}

void refreshRecommendations(ZBDirManager& dir) {
    core::Value ids = core::Value::array();
    for (const core::Value& record : stored(kAccountsKey).items()) ids.push(accounts::forumID(record));
    core::Value ignored = core::Value::array();
    for (const core::Value& record : stored(kIgnoreKey).items()) ignored.push(accounts::forumID(record));
    // Without saved accounts there is nothing to ask about.
    if (ids.empty()) return;
    const core::Value answer = dir.getRecommendedForumsIgnoreIDs(ids, ignored);
    // A failed call keeps the last recommendations, while an empty array does replace them.
    if (answer.isArray()) core::Settings::shared().set(kRecommendKey, answer);
}

void pushOffAndForget(const core::Value& record) {
    if (!record.isDict()) return;
    const std::string address = accounts::recordAddress(record);
    const std::string name = record["MultiAccount"].stringValue();
    if (!address.empty() && core::Settings::shared().boolForKey("plugin_forumsPushNotification:" + address, false)) {
        ZBXMLGeneralManager client;
        client.setForumURL(address);
        (void)client.updatePushStatusWithNameForumURLOption(name, address, core::Value{{"all", "0"}});
    }
    if (address.empty()) return;
    PasswordKeeper& keeper = PasswordKeeper::sharedInstance();
    // The key is built from the address and the user name, so both are needed to find the entries
    // of this account.
    const std::string key = PasswordKeeper::credentialKey(address, name);
    keeper.removeObjectForKey(PasswordKeeper::passwordFieldKey(key));
    keeper.removeObjectForKey(PasswordKeeper::nameFieldKey(key));
}

void unlink(ZBDirManager& dir, const core::Value& args) {
    if (!args.isArray() || args.empty() || args.size() > 3) return;
    // Wrapped as a record so that forumIDText gives the id the same text form that linkOne sends.
    const core::Value id(accounts::forumIDText(core::Value{{"id", args[0]}}));
    (void)dir.ZubrikIDDeleteAccountWithForumIDUsernameUserID(id, args.size() > 1 ? args[1] : core::Value(),
                                                             args.size() > 2 ? args[2] : core::Value());
}

}  // namespace directory::identity
