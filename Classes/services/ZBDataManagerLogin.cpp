// ZBDataManager: logging in and out, the moderator login, protected
// sub-forums, the open check and the forum's configuration flags.
#include <mutex>
#include <string>
#include <vector>

#include "core/Plist.h"
#include "core/Settings.h"
#include "core/Worker.h"
#include "net/Http.h"
#include "services/ForumCallError.h"
#include "services/NSStringZubrik.h"
#include "services/Records.h"
#include "services/ZBAlertPresenter.h"
#include "services/ZBCacheManager.h"
#include "services/ZBDataManager.h"

using core::Value;
using NSStringZubrik::ZBdisplayInEnglish;

namespace {

// Treats a null value like a missing key, so an answer that sends a key as null gets the same
// default as one that leaves it out. A value that is not a dictionary gives false too, so a whole
// answer can be passed without checking its type first.
bool present(const Value& dict, std::string_view key) { return dict.isDict() && dict.has(key) && !dict[key].isNull(); }

// Account rights and most configuration flags are stored as the texts "1" and "0", not as
// booleans.
const char* flag(bool on) { return on ? "1" : "0"; }

// "1" when absent or true.
const char* absentOrTrue(const Value& d, std::string_view key) { return flag(!present(d, key) || d[key].boolValue()); }
// "1" only when present and true.
const char* presentAndTrue(const Value& d, std::string_view key) { return flag(present(d, key) && d[key].boolValue()); }

std::optional<std::string> textOf(const Value& v) { return ShellState::getStrFromData(v); }

// One copy serves the whole process, not one per forum. Each parseForumConfig overwrites it, so
// the getters at the end report on the forum that was parsed last. Hold the mutex for every read
// and write of the other fields.
struct ParsedForumState {
    std::mutex mutex;
    bool unknownSystem = false;
    Value topicModes;
    Value forumModes;
};

// The local static is initialised once even when several threads arrive together. It is allocated
// and not deleted, so threads still running while the process exits can go on using it.
ParsedForumState& parsedState() {
    static auto* s = new ParsedForumState();
    return *s;
}

// The thirteen forum-system flags, reset on every parse.
constexpr const char* kSystemFlags[] = {
    "plugin_isDZForum",          "plugin_isIPForum",          "plugin_isSMFForum",         "plugin_isPBForum",
    "plugin_isVBForum",          "plugin_isOldSMFForum",      "plugin_isXenForoForum",     "plugin_forumIsMBForum",
    "plugin_forumIsKunenaForum", "plugin_forumIsBBPressForum", "plugin_forumIsUnkownForum", "Plugin_isYukuForum",
    "Plugin_isProboardsForum",
};

// Version prefixes, tested in this order; the first match wins.
struct SystemPrefix {
    // Compared with the start of the version text, and case counts: "vb4" matches "vb", "VB4" does
    // not.
    const char* prefix;
    const char* flag;
};
// No prefix here begins with another, so the order does not yet decide anything. A longer prefix
// such as "vb3" would have to stand before "vb" to be reached. A text like "sm-1" fits neither
// "sm-2" nor "sm20" and counts as unknown.
constexpr SystemPrefix kSystemPrefixes[] = {
    {"dz", "plugin_isDZForum"},           {"ip", "plugin_isIPForum"},
    {"sm-2", "plugin_isSMFForum"},        {"pb", "plugin_isPBForum"},
    {"vb", "plugin_isVBForum"},           {"sm20", "plugin_isOldSMFForum"},
    {"xf", "plugin_isXenForoForum"},      {"mb", "plugin_forumIsMBForum"},
    {"kn", "plugin_forumIsKunenaForum"},  {"bb", "plugin_forumIsBBPressForum"},
    {"yk", "Plugin_isYukuForum"},         {"pr", "Plugin_isProboardsForum"},
};

// Configuration keys copied from the answer (unchanged when present), with
// their default text.
struct CopiedKey {
    // The key is the name written to the stored configuration, the source is the name read from
    // the forum's answer, and the fallback is used when the source is missing or null.
    const char* key;
    const char* source;
    const char* fallback;
};
constexpr CopiedKey kCopiedBeforeSubscribe[] = {
    {"plugin_APILevelKey", "api_level", "0"},     {"plugin_MD5Support", "support_md5", "0"},
    {"plugin_guestOK", "guest_okay", "0"},        {"plugin_gotoUnread", "goto_unread", "0"},
    {"plugin_gotoPost", "goto_post", "0"},        {"plugin_reportPM", "report_pm", "0"},
    {"plugin_reportPost", "report_post", "0"},    {"plugin_markSubForumAsRead", "mark_forum", "0"},
    {"plugin_getLatestTopic", "get_latest_topic", "0"}, {"plugin_modApprove", "mod_approve", "0"},
    {"plugin_modDelete", "mod_delete", "0"},      {"plugin_modReport", "mod_report", "0"},
    {"plugin_deleteReason", "delete_reason", "0"},
};
// An absent can_unread counts as supported, unlike the other copied keys, which fall back to "0".
constexpr CopiedKey kCopiedAfterSubscribe[] = {
    {"plugin_softDelete", "soft_delete", "0"},
    {"plugin_conversation", "conversation", "0"},
    {"plugin_canThank", "post_thanks", "0"},
    {"plugin_canUnread", "can_unread", "1"},
};

// Keys that are "1" only when the answer has the key and it is true.
struct FlagKey {
    // Same pairing as CopiedKey without a fallback, because a missing, null or false source always
    // gives "0".
    const char* key;
    const char* source;
};
// The "%@" in these names is written as it stands; parseForumConfig puts no forum address in its
// place. Readers must use the same literal text.
constexpr FlagKey kPresentAndTrueKeys[] = {
    {"VTRS_forumPmLoadMoreKey:%@", "pm_load"},
    {"VTRS_forumSubscribeLoadMoreKey:%@", "subscribe_load"},
    {"VTRS_forumsAdvancedOnlineUsersKey:%@", "advanced_online_users"},
    {"VTRS_forumsAdvancedDeleteKey:%@", "advanced_delete"},
    {"plugin_forumsAdvancedSearch", "advanced_search"},
    {"plugin_forumSupportSearchID:%@", "searchid"},
    {"plugin_forumSupportMarkTopicRead:%@", "mark_topic_read"},
};

}  // namespace

// ---- login -----------------------------------------------------------------------------

void ZBDataManager::removeCookieBeforeLogin() { removeCookieBeforeLogin(ForumRef::current(ctx_)); }

// Overwrites the stored cookie with an empty text instead of removing the key. The login method
// below does not call this itself; logout does.
void ZBDataManager::removeCookieBeforeLogin(const ForumRef& forum) {
    if (forum.empty()) return;
    ctx_.cacheStore().SaveForumConfigStringKeyForumURL(Value(""), kZBCurrentCookieKey, forum.url);
}

ZBLoginResult ZBDataManager::authorizeWithUserNameAndPassword(std::string_view userName, std::string_view password) {
    return authorizeWithUserNameAndPassword(ForumRef::current(ctx_), userName, password);
}

// Speaks one of two login calls, chosen by the forum's API level, and brings both answers to the
// same three results. Account, rights and limits are written only after the forum accepts, so a
// refused login leaves the previous ones in place.
ZBLoginResult ZBDataManager::authorizeWithUserNameAndPassword(const ForumRef& forum, std::string_view userName,
                                                              std::string_view password) {
    const std::string& forumURL = forum.url;
    ZBCacheManager& cache = ctx_.cacheStore();
    core::Settings& settings = ctx_.settingsStore();

    // Level and digest support come from the stored forum configuration and are not asked for
    // here, so the configuration has to be saved before the login for the right call to be chosen.
    const int64_t apiLevel = cache.LoadForumConfigValueForumURL(kZBPluginAPILevelKey, forumURL).integerValue();
    const bool md5 = cache.LoadForumConfigValueForumURL(kZBPluginMD5SupportKey, forumURL).boolValue();
    const std::string sentPassword = md5 ? NSStringZubrik::md5(password) : std::string(password);
    // Level 2 sends authorize_user and reads authorize_result; level 3 sends login and reads
    // result.
    const bool oldLogin = apiLevel < 3;
    const std::string method = oldLogin ? "authorize_user" : "login";

    // Parameters are positional, so the order in which they are appended below is part of the
    // call.
    std::vector<Value> params{Value::data(std::string(userName))};
    if (oldLogin) {
        // The older call takes the password as plain text, while the newer one takes it as data.
        // The user name is data in both.
        params.emplace_back(sentPassword);
    } else {
        params.push_back(Value::data(sentPassword));
        // This setting is written by parseForumConfig from the answer's push key. With push on,
        // the call grows from two parameters to four: the false fills the third place so that the
        // notification choice lands in the fourth.
        if (!forumURL.empty() && settings.boolForKey(ZBKey(kZBForumsPushNotificationKey, forumURL))) {
            const std::string notifyKey = ZBKey(kZBForumNotificationKey, forumURL, userName);
            // The first login of an account on a forum turns its notifications on. A choice stored
            // earlier, including false, is left alone.
            if (!settings.exists(notifyKey)) settings.set(notifyKey, true);
            params.emplace_back(false);
            params.emplace_back(settings.boolForKey(notifyKey) ? "1" : "0");
        }
    }

    auto request = makeRequest(forum, method, std::move(params));
    // The forum reference may still carry the account used before, so the request is given the
    // name that is logging in.
    if (request) request->setAccount(std::string(userName));
    // A request that could not be built becomes an ordinary error result, so both kinds of failure
    // take the same path and the page view is recorded either way.
    core::Result<Value> result = request ? executeXMLRPCRequestByHandlingError(*request, true)
                                         : core::Result<Value>(defaultError());
    recordPageView(method);
    if (!result.ok()) return ZBLoginResult::Failed;

    const Value& answer = *result;
    const std::string resultKey = oldLogin ? "authorize_result" : "result";
    // An answer without the key, or with null in it, is a refusal.
    const bool success = present(answer, resultKey) && answer[resultKey].boolValue();
    const auto text = textOf(answer["result_text"]);
    const bool hasText = text && !text->empty();
    // Shown before success is looked at, so a forum can also give a message with an accepted
    // login.
    if (hasText) handleErrorWithTextResult(*text, false);
    // The two refusals differ in whether the user has already been given a message: on Failed
    // nothing from result_text was passed on, so the caller may still need to say something.
    if (!success) return hasText ? ZBLoginResult::RefusedWithMessage : ZBLoginResult::Failed;

    // Only an accepted login changes the account in use and its rights.
    const std::string account(userName);
    // The account-level saves below pass a forum address but no account name, so the current
    // account is stored ahead of them. Keep this order.
    cache.SaveForumConfigStringKeyForumURL(Value(account), kZBCurrentAccountKey, forumURL);
    // The id is written twice. The settings copy uses the key that accountUserID looks up first,
    // which can spare a get_user_info call.
    if (present(answer, "user_id")) {
        const std::string id = std::to_string(answer["user_id"].integerValue());
        cache.SaveAccountConfigStringKeyForumURL(Value(id), "account_userID", forumURL);
        settings.set(ZBKey(kZBAccountStrKey, forumURL, account), Value(id));
    }
    auto right = [&](const char* key, const char* value) {
        cache.SaveAccountConfigStringKeyForumURL(Value(value), key, forumURL);
    };
    // These rights are granted unless the forum says otherwise, whichever login call was used: a
    // missing can_search gives "1", and only a false one gives "0".
    right("account_canWhosOnLine", absentOrTrue(answer, "can_whosonline"));
    right("account_canSerach", absentOrTrue(answer, "can_search"));
    // After the older call the answer is not consulted for private messages; reading and sending
    // are both simply granted.
    right("account_canPM", oldLogin ? "1" : absentOrTrue(answer, "can_pm"));
    right("account_canSendPM",
          oldLogin ? "1" : flag(!(present(answer, "can_send_pm") && !answer["can_send_pm"].boolValue())));
    // Avatar upload has the opposite default: the answer must contain a true value, and the older
    // call never grants it.
    right("account_uploadAvatarKey", oldLogin ? "0" : presentAndTrue(answer, "can_upload_avatar"));

    // Stored as -1 when the forum gives no usable limit. A limit of 0 is stored as 100, 5 stays 5,
    // and -3 is ignored and leaves -1.
    int64_t maxAttachments = -1;
    if (present(answer, "max_attachment") && answer["max_attachment"].integerValue() >= 0)
        maxAttachments = answer["max_attachment"].integerValue() == 0 ? 100 : answer["max_attachment"].integerValue();
    settings.set(ZBKey(kZBMaxAttachmentsKey, forumURL), Value(maxAttachments));
    // Follows the same rule for missing and negative values, but here a 0 is kept as 0.
    int64_t maxJpg = -1;
    if (present(answer, "max_jpg_size") && answer["max_jpg_size"].integerValue() >= 0)
        maxJpg = answer["max_jpg_size"].integerValue();
    settings.set(ZBKey(kZBMaxJPGFileSizeKey, forumURL), Value(maxJpg));

    // Like avatar upload, moderation has to be granted expressly by the newer call.
    right("account_canModerate", oldLogin ? "0" : presentAndTrue(answer, "can_moderate"));
    return ZBLoginResult::Succeeded;
}

bool ZBDataManager::loginModerationWithUsernameAndPassword(std::string_view userName, std::string_view password) {
    return loginModerationWithUsernameAndPassword(ForumRef::current(ctx_), userName, password);
}

// Has no variant by API level: name and password always go as data. The outcome is only returned
// and no right is stored here, so the caller has to act on it.
bool ZBDataManager::loginModerationWithUsernameAndPassword(const ForumRef& forum, std::string_view userName,
                                                           std::string_view password) {
    const bool md5 = ctx_.cacheStore().LoadForumConfigValueForumURL(kZBPluginMD5SupportKey, forum.url).boolValue();
    const std::string sentPassword = md5 ? NSStringZubrik::md5(password) : std::string(password);
    auto request = makeRequest(forum, "login_mod",
                               std::vector<Value>{Value::data(std::string(userName)), Value::data(sentPassword)});
    core::Result<Value> result = request ? executeXMLRPCRequestByHandlingError(*request, true)
                                         : core::Result<Value>(defaultError());
    bool ok = false;
    // A failed call or an answer that is not a dictionary leaves the result false and passes on no
    // message from here.
    if (result.ok() && result->isDict()) {
        ok = (*result)["result"].boolValue();
        const auto text = textOf((*result)["result_text"]);
        // As in the normal login, the forum's text is passed on for accepted and refused logins
        // alike.
        if (text && !text->empty()) handleErrorWithTextResult(*text, false);
    }
    recordPageView("login_mod");
    return ok;
}

void ZBDataManager::logout() { logout(ForumRef::current(ctx_)); }

// The logout call goes out before the cookies are cleared, so that it can still belong to the
// session it ends. Clearing first would take away the stored cookies it may need.
void ZBDataManager::logout(const ForumRef& forum) {
    // The session is dropped here whatever the forum answers.
    if (auto request = makeRequest(forum, "logout_user", std::nullopt))
        (void)executeXMLRPCRequestByHandlingError(*request, true);
    // Two stores are emptied: the cookie kept in the forum's configuration, and the connection's
    // cookies for this forum and account. An empty forum skips the first but not the second.
    removeCookieBeforeLogin(forum);
    XMLRPCConnection::clearCookies(ctx_, forum.url, forum.account);
    recordPageView("logout_user");
}

namespace {

// What a login_forum answer says (the System Message was shown by the call).
ZBLoginResult zbProtectedForumLogin(const Value& answer) {
    // Either key is accepted, and result wins when both are there: a false result with a true
    // authorize_result is still a refusal.
    bool success = false;
    if (present(answer, "result"))
        success = answer["result"].boolValue();
    else if (present(answer, "authorize_result"))
        success = answer["authorize_result"].boolValue();
    // The call road has already shown a non-empty result_text as the System
    // Message; it is not shown a second time.
    const auto text = textOf(answer["result_text"]);
    // The text matters only for a refusal; an accepted login with a message is still Succeeded.
    if (success) return ZBLoginResult::Succeeded;
    return text && !text->empty() ? ZBLoginResult::RefusedWithMessage : ZBLoginResult::Failed;
}

}  // namespace

ZBLoginResult ZBDataManager::loginForumWithPasswordAndForumIDTarget(std::string_view password, const Value& forumID,
                                                                    const ShellState::Screen& target,
                                                                    bool* answered) {
    // The caller holds the screen for the call: the weak name finds it.
    return loginForumWithPasswordAndForumIDTarget(ForumRef::current(ctx_), password, forumID,
                                                  ShellState::WeakScreen(target), answered);
}

ZBLoginResult ZBDataManager::loginForumWithPasswordAndForumIDTarget(const ForumRef& forum, std::string_view password,
                                                                    const Value& forumID,
                                                                    const ShellState::WeakScreen& target,
                                                                    bool* answered) {
    core::Result<Value> result =
        callMethodWithParas(forum, "login_forum", std::vector<Value>{forumID, Value::data(std::string(password))});
    // Failed is returned both when the call broke down and when the forum refused without a text.
    // This flag tells them apart: false in the first case, true in the second. Callers that do not
    // care pass null.
    if (answered) *answered = result.ok();
    if (!result.ok()) {
        handleErrorAlertErrErrTitleOperation(target, result.error(), "", 1);
        return ZBLoginResult::Failed;
    }
    return zbProtectedForumLogin(*result);
}

// ---- configuration ---------------------------------------------------------------------

core::Status ZBDataManager::storeForumConfigAnswer(core::Settings& settings, std::string_view forumURL,
                                                   const Value& answer) {
    // The answer is measured before anything is written, so one that passes any of the three
    // limits never reaches the settings.
    core::plist::ExtentLimits limits;
    limits.maxXmlBytes = kZBMaxForumConfigBytes;
    limits.maxDepth = kZBMaxForumConfigDepth;
    limits.maxElements = kZBMaxForumConfigElements;
    const core::plist::Extent extent = core::plist::measure(answer, limits, 1);
    if (extent.stopped)
        return core::Error(kZBForumConfigErrorDomain, kZBForumConfigTooLarge,
                           "the forum's configuration is larger than a configuration can be (more than " +
                               std::to_string(kZBMaxForumConfigBytes) + " bytes, " +
                               std::to_string(kZBMaxForumConfigDepth) + " levels or " +
                               std::to_string(kZBMaxForumConfigElements) + " values)");
    // The settings can refuse the value too, and that status goes back to the caller. Callers must
    // be ready for errors from both domains, as isForumOpen is.
    return settings.trySet(ZBKey(kZBForumConfigKey, forumURL), answer);
}

bool ZBDataManager::isForumOpen() { return isForumOpen(ForumRef::current(ctx_)); }

// Gives true only when the configuration was fetched, could be stored and says the forum is open.
// Otherwise it shows an alert itself, so callers need not add one. The answer stored here is what
// parseForumConfig reads later.
bool ZBDataManager::isForumOpen(const ForumRef& forum) {
    const std::string& forumURL = forum.url;
    if (forumURL.empty()) return false;
    core::Settings& settings = ctx_.settingsStore();
    const std::string key = ZBKey(kZBForumConfigKey, forumURL);
    // Read before the key is removed, because it is put back if the new answer cannot be stored.
    const Value previous = settings.valueForKey(key);
    settings.remove(key);
    core::Result<Value> result = callMethodWithParas(forum, "get_config", std::nullopt);
    // The answer was too large to be used: the alert says so, not that the
    // forum is closed.
    bool tooLarge = !result.ok() && result.error().is(net::kErrorDomain, net::kErrorTooLarge);
    // Failures other than size are shown with their own error and end the check here.
    if (!result.ok() && !tooLarge) {
        showForumCloseAlertOnMain(result.error());
        return false;
    }
    if (result.ok() && result->isDict()) {
        // Stored before the open check, so the configuration of a closed forum is kept as well.
        core::Status stored = storeForumConfigAnswer(settings, forumURL, *result);
        if (stored.ok()) {
            if (records::ConfigAnswer(*result).isOpen()) return true;
        } else {
            // The forum's answer cannot be kept: the configuration it had stays.
            core::logEdgeFailure("forum configuration", stored.error().message);
            // With no earlier configuration there is nothing to put back, and the key stays
            // absent.
            if (!previous.isNull()) settings.set(key, previous);
            // The size message covers three limits: the network's on the response, the
            // configuration's own, and the one of the settings store.
            tooLarge = tooLarge || stored.error().is(kZBForumConfigErrorDomain, kZBForumConfigTooLarge) ||
                       stored.error().is(core::kSettingsErrorDomain, core::kSettingsTooLarge);
        }
    }
    // Reached by a closed forum, an answer that is not a dictionary, one that could not be stored
    // and one too large to receive.
    if (tooLarge)
        showForumCloseAlertOnMain(ZBdisplayInEnglish(kZBForumConfigTooLargeText));
    else
        showForumCloseAlertOnMain();
    return false;
}

// Looks in the settings first and asks the forum only when nothing is there. An empty text means
// the id is unknown.
std::string ZBDataManager::accountUserID(const ForumRef& forum) {
    core::Settings& settings = core::Settings::shared();
    const std::string key = ZBKey(kZBAccountStrKey, forum.url, forum.account);
    std::string userID = settings.valueForKey(key).stringValue();
    if (!userID.empty()) return userID;
    const std::string& account = forum.account;
    core::Result<Value> info = callMethodWithParas(
        forum, "get_user_info", std::vector<Value>{Value::data(core::Bytes(account.begin(), account.end()))});
    // The id is still empty at this point, so a failed call returns the empty text.
    if (!info.ok()) return userID;
    userID = records::MemberRecord(*info).userID();
    // Only a found id is remembered, so an empty result is asked for again next time.
    if (!userID.empty()) settings.set(key, Value(userID));
    return userID;
}

void ZBDataManager::parseForumConfig() { parseForumConfig(ForumRef::current(ctx_)); }

// Turns the answer stored by isForumOpen into the flags other code reads, without a call to the
// forum. Run it after that check, and before a login, which depends on the push setting written
// here.
void ZBDataManager::parseForumConfig(const ForumRef& forum) {
    const std::string& forumURL = forum.url;
    if (forumURL.empty()) return;
    ZBCacheManager& cache = ctx_.cacheStore();
    core::Settings& settings = ctx_.settingsStore();
    const Value answer = settings.dictForKey(ZBKey(kZBForumConfigKey, forumURL));

    // Starts from the configuration already saved, so keys not set below survive. That is why the
    // system flags are reset first: a forum that moved from "vb" to "xf" would otherwise carry
    // both flags.
    Value config = cache.LoadForumConfig(forumURL);
    if (!config.isDict()) config = Value::dict();
    config.set(kZBPluginIsOpenKey, "1");
    for (const char* key : kSystemFlags) config.set(key, "0");
    // Reset separately because it is not in the table; it refines the general "vb" flag instead of
    // naming another system.
    config.set("plugin_isVBForum3", "0");

    // Without a readable version no system flag is set, and the forum is not marked unknown by
    // this step either.
    if (answer.has("version")) {
        if (auto version = textOf(answer["version"])) {
            const SystemPrefix* match = nullptr;
            for (const SystemPrefix& p : kSystemPrefixes) {
                // Searching backwards from position 0 can only match at the start, which makes
                // this a starts-with test.
                if (version->rfind(p.prefix, 0) == 0) {
                    match = &p;
                    break;
                }
            }
            if (match) {
                config.set(match->flag, "1");
                // A version beginning "vb3" sets both flags; "vb4" sets only the general one.
                if (version->rfind("vb3", 0) == 0) config.set("plugin_isVBForum3", "1");
            } else {
                config.set(kZBPluginUnknownForumKey, "1");
                // This key holds no forum address, so the notice appears once in all and not once
                // for each unknown forum.
                if (!settings.boolForKey(kZBHaveShownPluginNoticeKey)) {
                    ZBAlerts::showAlert(
                        "Notice",
                        ZBdisplayInEnglish("You're entering a forum with Zubrik plugin developed by third-party "
                                           "developer, you may experience occasional crash or other inconsistent "
                                           "behavior. Please contact the forum administrator should you encounter "
                                           "any issue."),
                        {"OK"}, 0, false);
                    settings.set(kZBHasShownRateAppKey, true);
                    settings.set(kZBHaveShownPluginNoticeKey, true);
                }
            }
        }
    }

    // A present value is copied with the type the forum sent, while the fallback is a text.
    // Readers should convert the value and not assume text.
    auto copied = [&](const CopiedKey& c) {
        config.set(c.key, present(answer, c.source) ? answer[c.source] : Value(c.fallback));
    };
    for (const CopiedKey& c : kCopiedBeforeSubscribe) copied(c);
    // The sense is inverted: "1" means subscribing is off, and only an explicit false gives it. A
    // missing key leaves subscribing on.
    config.set("plugin_disableSubscribeForum",
               flag(present(answer, "subscribe_forum") && !answer["subscribe_forum"].boolValue()));
    for (const CopiedKey& c : kCopiedAfterSubscribe) copied(c);
    config.set("plugin_canMarkRead", "1");
    // Copies mark_forum only when it is true, whereas plugin_markSubForumAsRead above copies it
    // whatever it says.
    config.set("plugin_canMarkReadNewParameter", present(answer, "mark_forum") && answer["mark_forum"].boolValue()
                                                     ? answer["mark_forum"]
                                                     : Value("0"));
    // Absent counts as supported, and a present value is copied even when false. The announce key
    // further down is a different source.
    config.set("plugin_supportAnnouncement", present(answer, "announcement") ? answer["announcement"] : Value("1"));
    for (const FlagKey& f : kPresentAndTrueKeys) config.set(f.key, presentAndTrue(answer, f.source));
    config.set("plugin_forumSupportAnnounce:%@", absentOrTrue(answer, "announce"));
    config.set("plugin_forumSupportMassSubscribe:%@", presentAndTrue(answer, "mass_subscribe"));
    config.set("plugin_forumSupportAvatarPHP:%@", presentAndTrue(answer, "avatar"));

    // Kept in the settings as a real boolean, outside the configuration dictionary. The login
    // reads it to decide whether to send the two notification parameters.
    settings.set(ZBKey(kZBForumsPushNotificationKey, forumURL), present(answer, "push") && answer["push"].boolValue());

    // Must come before the state is filled below, since the unknown-system flag is read back
    // through the cache.
    cache.SaveForumConfigForumURL(config, forumURL);
    cache.LoadForumConfigDictUsers(forumURL);

    {
        // The block ends the lock before the alert below, so no alert is shown while the mutex is
        // held.
        ParsedForumState& state = parsedState();
        std::lock_guard<std::mutex> lock(state.mutex);
        state.unknownSystem = cache.LoadForumConfigStringForumURL(kZBPluginUnknownForumKey, forumURL).boolValue();
        state.topicModes = answer["subscribe_topic_mode"];
        state.forumModes = answer["subscribe_forum_mode"];
    }

    const std::string tooOldKey = ZBKey(kZBAPILevelTooOldAlertShownKey, forumURL);
    // Level 2 is the highest that still uses the old login call, so the warning covers the same
    // forums. Its key contains the forum address, so each forum warns once.
    if (config[kZBPluginAPILevelKey].integerValue() <= 2 && !settings.boolForKey(tooOldKey)) {
        ZBAlerts::showAlert(ZBdisplayInEnglish("Compatibility Mode"),
                            ZBdisplayInEnglish("It appears the Zubrik plugin in this forum is too old. Some features "
                                               "may not work properly. If you experience any issue please contact "
                                               "your forum admin to upgrade the Zubrik plugin. Thank you."),
                            {ZBdisplayInEnglish(kZBOKButton)}, 0, false);
        settings.set(tooOldKey, true);
    }
}

// Gives false until a configuration has been parsed.
bool ZBDataManager::forumIsUnknownSystem() {
    ParsedForumState& state = parsedState();
    std::lock_guard<std::mutex> lock(state.mutex);
    return state.unknownSystem;
}

// The returned value is built while the lock is held, so a parse on another thread cannot replace
// the field halfway through.
Value ZBDataManager::topicSubscriptionModes() {
    ParsedForumState& state = parsedState();
    std::lock_guard<std::mutex> lock(state.mutex);
    return state.topicModes;
}

Value ZBDataManager::forumSubscriptionModes() {
    ParsedForumState& state = parsedState();
    std::lock_guard<std::mutex> lock(state.mutex);
    return state.forumModes;
}
