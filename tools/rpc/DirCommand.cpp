// zubrik-rpc dir PATH-NAME [key=value ...] [--backup]
//
// Runs one call of the directory client (ZBDirManager) against the configured
// directory service and prints its JSON answer on one line ("null" when there
// was none, or for records whose answer is not read). PATH-NAME is the path's
// name without "/" and extension ("search", "get_nested_category",
// "au_sign_in", "register_token", "new_session", ...); the keys are the query
// parameters of that path. The usage-log search record is "log_search".
//
// Hosts, application id and key come from the program's settings
// (directory.conf in the config folder, ZB_DIRECTORY_* variables). The run
// keeps nothing: the backup flag, the banner cache and the login-log mark live
// in memory only, and identity calls take their identity number and token
// from the au_id= and token= arguments (an in-memory credential store), never
// from the program's keychain. Nothing secret is printed: no request address,
// no key.
#include "DirCommand.h"

#include <functional>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Terminal.h"
#include "core/Settings.h"
#include "core/Text.h"
#include "json/Json.h"
#include "keychain/Keychain.h"
#include "services/DirectoryConfig.h"
#include "services/NSStringZubrik.h"
#include "services/PasswordKeeper.h"
#include "services/ZBDirManager.h"

using core::Value;

namespace {

using Params = std::map<std::string, std::string>;

// Decides which configured host name must be present before a call runs; the request itself is
// left to the ZBDirManager method the row calls. It also limits the version= override to directory
// calls.
enum class Host { Directory, Log };

// One row of the table behind both argument checking and the usage text, so a new path needs only
// a new row in calls(). The name is compared exactly with what pathName() returns, so it is
// written without slash or extension.
struct Call {
    const char* name;
    Host host;
    // The complete list of accepted keys: runDirCommand rejects others before the call. A key that
    // `run` reads but that is absent here can therefore never be given a value. The order matters
    // only for the usage text.
    std::vector<const char*> keys;
    // The answer to print, or an error value.
    std::function<core::Result<Value>(ZBDirManager&, const Params&)> run;
};

// A missing key becomes a null Value, while "key=" gives an empty text, so the client method can
// tell the two apart. Compare str(), which merges both cases.
Value opt(const Params& p, const char* key) {
    auto it = p.find(key);
    return it == p.end() ? Value() : Value(it->second);
}

// Used for the positional usage-log records: a missing key still fills its slot with an empty
// text, so the entries after it keep their places.
std::string str(const Params& p, const char* key) {
    auto it = p.find(key);
    return it == p.end() ? std::string() : it->second;
}

// "a,b,c" as an array of texts (an empty or missing value: an empty array).
Value list(const Params& p, const char* key) {
    // Made an array explicitly because a default Value is null; callers then get an array even
    // when the key is missing. With "id=3,7" the result holds the texts "3" and "7", not numbers.
    Value out = Value::array();
    const std::string v = str(p, key);
    if (v.empty()) return out;
    for (const std::string& piece : core::text::split(v, ",")) out.push(Value(piece));
    return out;
}

// The fallback stands in only for a missing key; a key given with an empty or odd value still goes
// through the integer parser.
int64_t number(const Params& p, const char* key, int64_t fallback) {
    auto it = p.find(key);
    return it == p.end() ? fallback : core::parseLeadingInteger(it->second);
}

// The result for client methods that return nothing: a success holding null, so the command prints
// "null" and exits with 0.
core::Result<Value> none() { return Value(); }

// The table is built on first use and lives until the program ends, so runDirCommand can keep a
// pointer to a row. Each lambda turns named parameters into the argument order its client method
// takes.
const std::vector<Call>& calls() {
    static const std::vector<Call> table = {
        // ---- directory
        {"search",
         Host::Directory,
         {"search"},
         [](ZBDirManager& d, const Params& p) -> core::Result<Value> { return d.search(opt(p, "search")); }},
        {"get_nested_category",
         Host::Directory,
         {},
         [](ZBDirManager& d, const Params&) -> core::Result<Value> { return d.getNestedCategory(); }},
        {"get_forums_by_category",
         Host::Directory,
         {"cat_id", "per_page", "page"},
         [](ZBDirManager& d, const Params& p) -> core::Result<Value> {
             // Without either paging key this asks for the popular forums of the category. One key
             // is enough to switch to the paged call, and the other then takes its default:
             // "page=3" alone asks for page 3 with 25 per page.
             if (!p.count("per_page") && !p.count("page")) return d.getPopularForumsByCategoryID(opt(p, "cat_id"));
             return d.getDirectoryByCategoryIDForumsPerPagePageNumber(opt(p, "cat_id"), number(p, "per_page", 25),
                                                                      number(p, "page", 1));
         }},
        {"get_forums",
         Host::Directory,
         {"id"},
         [](ZBDirManager& d, const Params& p) -> core::Result<Value> { return d.getForumsByID(list(p, "id")); }},
        {"get_forums_by_device_id",
         Host::Directory,
         {"id"},
         [](ZBDirManager& d, const Params& p) -> core::Result<Value> { return d.getForumsByDeviceID(opt(p, "id")); }},
        {"get_recommended",
         Host::Directory,
         {"id", "ignore_id"},
         [](ZBDirManager& d, const Params& p) -> core::Result<Value> {
             return d.getRecommendedForumsIgnoreIDs(list(p, "id"), list(p, "ignore_id"));
         }},
        {"report_forum",
         Host::Directory,
         {"fid"},
         [](ZBDirManager& d, const Params& p) {
             d.reportForumWithForumID(opt(p, "fid"));
             return none();
         }},
        {"delete_from_cloud",
         Host::Directory,
         {"fid", "uid"},
         [](ZBDirManager& d, const Params& p) {
             // Both values travel in one array, the forum's first and the user's second.
             d.DeleteAccountFromCloudOnDevice(Value(std::vector<Value>{opt(p, "fid"), opt(p, "uid")}));
             return none();
         }},
        {"get_banner",
         Host::Directory,
         {"fid"},
         [](ZBDirManager& d, const Params& p) -> core::Result<Value> { return d.getADsWithForumID(opt(p, "fid")); }},
        {"check_app_version",
         Host::Directory,
         {"version"},
         [](ZBDirManager& d, const Params&) -> core::Result<Value> {
             // The version= value is not read here: runDirCommand has already put it into the
             // configuration the client was built with.
             return Value(static_cast<int64_t>(d.checkAppVersion()));
         }},
        // ---- identity
        {"au_sign_up",
         Host::Directory,
         {"email", "password"},
         [](ZBDirManager& d, const Params& p) {
             return d.ZubrikIDRegisterWithEmailPassword(opt(p, "email"), opt(p, "password"));
         }},
        {"au_sign_in",
         Host::Directory,
         {"email", "password"},
         [](ZBDirManager& d, const Params& p) {
             return d.ZubrikIDLoginWithEmailPassword(opt(p, "email"), opt(p, "password"));
         }},
        {"au_change_password",
         Host::Directory,
         {"au_id", "token", "password", "new_password"},
         [](ZBDirManager& d, const Params& p) {
             // au_id and token are accepted keys but are not passed on here. runDirCommand stores
             // them in the in-memory PasswordKeeper before the client is made, as it does for
             // every name starting with "au".
             return d.ZubrikIDChangePasswordNewPassword(opt(p, "password"), opt(p, "new_password"));
         }},
        {"au_reset_password",
         Host::Directory,
         {"email"},
         [](ZBDirManager& d, const Params& p) { return d.ZubrikIDResetPassword(opt(p, "email")); }},
        {"au_add_account",
         Host::Directory,
         {"au_id", "token", "fid", "uid", "username"},
         [](ZBDirManager& d, const Params& p) {
             // The method takes the user name before the user id, the reverse of the key list
             // above. All three are plain Values, so a swap would still compile.
             return d.ZubrikIDAddAccountWithForumIDUsernameUserID(opt(p, "fid"), opt(p, "username"), opt(p, "uid"));
         }},
        {"au_delete_account",
         Host::Directory,
         {"au_id", "token", "fid", "uid", "username"},
         [](ZBDirManager& d, const Params& p) {
             return d.ZubrikIDDeleteAccountWithForumIDUsernameUserID(opt(p, "fid"), opt(p, "username"), opt(p, "uid"));
         }},
        {"au_get_accounts",
         Host::Directory,
         {"au_id", "token"},
         [](ZBDirManager& d, const Params&) { return d.ZubrikIDGetAccounts(); }},
        // ---- push tokens
        {"register_token",
         Host::Log,
         {"device_id", "token", "au_id"},
         [](ZBDirManager& d, const Params& p) {
             // This machine's own identifier is used only when device_id is missing; "device_id="
             // sends the empty text. Here au_id and token are passed as arguments, since this name
             // does not start with "au" and the credential store stays empty.
             Value device = p.count("device_id") ? opt(p, "device_id") : Value(DirectoryConfig::deviceIdentifier());
             return d.registerPushNotificationZubrikIDDeviceToken(device, opt(p, "au_id"), opt(p, "token"));
         }},
        {"delete_token",
         Host::Log,
         {"token"},
         [](ZBDirManager& d, const Params& p) { return d.deleteToken(opt(p, "token")); }},
        // ---- usage logs (sent on this thread; only the login record's answer is read)
        {"new_login",
         Host::Log,
         {"fid", "user_id", "username"},
         [](ZBDirManager& d, const Params& p) {
             // The log methods take one array whose entries are known by position, so the order in
             // these braces is what gives each value its meaning. This record's outcome is picked
             // up afterwards by runDirCommand from the settings.
             d.logLoginWithObjects(
                 Value(std::vector<Value>{Value(str(p, "fid")), Value(str(p, "user_id")), Value(str(p, "username"))}));
             return none();
         }},
        {"new_session",
         Host::Log,
         {"fid", "is_member"},
         [](ZBDirManager& d, const Params& p) {
             d.logSessionWithObjects(Value(std::vector<Value>{Value(str(p, "fid")), Value(str(p, "is_member"))}));
             return none();
         }},
        {"common",
         Host::Log,
         {"forum_id", "action", "username", "uid", "comment1", "comment2"},
         [](ZBDirManager& d, const Params& p) {
             d.logCommonUsageWithObjects(
                 Value(std::vector<Value>{Value(str(p, "forum_id")), Value(str(p, "action")), Value(str(p, "username")),
                                          Value(str(p, "uid")), Value(str(p, "comment1")), Value(str(p, "comment2"))}));
             return none();
         }},
        {"new_topic",
         Host::Log,
         {"fid", "tid", "title", "author_id", "author"},
         [](ZBDirManager& d, const Params& p) {
             d.logNewTopicWithObjects(
                 Value(std::vector<Value>{Value(str(p, "fid")), Value(str(p, "tid")), Value(str(p, "title")),
                                          Value(str(p, "author_id")), Value(str(p, "author"))}));
             return none();
         }},
        {"reply_post",
         Host::Log,
         {"fid", "tid", "title", "pid", "author_id", "author"},
         [](ZBDirManager& d, const Params& p) {
             // Unlike the new_topic record, this one has pid between the title and the author's
             // id.
             d.logReplyPostWithObjects(
                 Value(std::vector<Value>{Value(str(p, "fid")), Value(str(p, "tid")), Value(str(p, "title")),
                                          Value(str(p, "pid")), Value(str(p, "author_id")), Value(str(p, "author"))}));
             return none();
         }},
        {"file_upload",
         Host::Log,
         {"fid", "tid", "title", "author_id", "author"},
         [](ZBDirManager& d, const Params& p) {
             d.logFileUploadWithObjects(
                 Value(std::vector<Value>{Value(str(p, "fid")), Value(str(p, "tid")), Value(str(p, "title")),
                                          Value(str(p, "author_id")), Value(str(p, "author"))}));
             return none();
         }},
        {"subscribed_topic",
         Host::Log,
         {"fid", "uid", "tids"},
         [](ZBDirManager& d, const Params& p) {
             // The third entry is itself an array: "tids=5,9" is sent as a nested list of two
             // texts, and a missing tids as an empty list.
             d.logUserSubsWithObjectsInAnotherThread(
                 Value(std::vector<Value>{Value(str(p, "fid")), Value(str(p, "uid")), list(p, "tids")}));
             return none();
         }},
        {"new_pm",
         Host::Log,
         {"fid", "author", "author_id", "mid", "title", "unames", "uids"},
         [](ZBDirManager& d, const Params& p) {
             d.logPMWithObjectsInAnotherThread(Value(
                 std::vector<Value>{Value(str(p, "fid")), Value(str(p, "author")), Value(str(p, "author_id")),
                                    Value(str(p, "mid")), Value(str(p, "title")), list(p, "unames"), list(p, "uids")}));
             return none();
         }},
        {"new_convo",
         Host::Log,
         {"fid", "author", "author_id", "cid", "title", "unames", "position", "uids"},
         [](ZBDirManager& d, const Params& p) {
             // position sits between the two lists, so this is not simply the new_pm record with
             // one more entry at the end.
             d.logConvWithObjectsInAnotherThread(Value(std::vector<Value>{
                 Value(str(p, "fid")), Value(str(p, "author")), Value(str(p, "author_id")), Value(str(p, "cid")),
                 Value(str(p, "title")), list(p, "unames"), Value(str(p, "position")), list(p, "uids")}));
             return none();
         }},
        {"image_download",
         Host::Log,
         {"fid", "sfid", "tid", "post_time", "url", "title", "pid", "post_level"},
         [](ZBDirManager& d, const Params& p) {
             d.logImageDownloadWithObjects(Value(std::vector<Value>{
                 Value(str(p, "fid")), Value(str(p, "sfid")), Value(str(p, "tid")), Value(str(p, "post_time")),
                 Value(str(p, "url")), Value(str(p, "title")), Value(str(p, "pid")), Value(str(p, "post_level"))}));
             return none();
         }},
        {"log_search",
         Host::Log,
         {"key"},
         [](ZBDirManager& d, const Params& p) {
             d.logForumSearch(opt(p, "key"));
             return none();
         }},
    };
    return table;
}

// Returns the usage exit status so that callers can write `return usage(...)`. The message may
// quote the user's arguments, hence the terminal escaping; an empty message prints the help alone.
int usage(const std::string& message) {
    if (!message.empty()) std::cerr << "zubrik-rpc dir: " << rpctool::terminalText(message) << "\n";
    std::cerr << "usage: zubrik-rpc dir PATH-NAME [key=value ...] [--backup]\n\n"
                 "  --backup   start on the backup directory host\n\n"
                 "names and keys:\n";
    for (const Call& c : calls()) {
        std::cerr << "  " << c.name;
        for (const char* k : c.keys) std::cerr << " " << k << "=";
        std::cerr << "\n";
    }
    std::cerr << "\nHosts and key come from directory.conf in the config folder or ZB_DIRECTORY_PRIMARY,\n"
                 "ZB_DIRECTORY_BACKUP, ZB_DIRECTORY_LOG, ZB_DIRECTORY_APP_ID, ZB_DIRECTORY_APP_KEY,\n"
                 "ZB_DIRECTORY_CA_FILE and ZB_DIRECTORY_TIMEOUT.\n";
    return 2;
}

// A path name as given: "search", "/search.php" and "search.php" are the same.
std::string pathName(std::string name) {
    // Removes at most one slash, then ".php", then ".json", each once and in that order:
    // "/search.php" becomes "search.php" and then "search". "x.php.json" loses only its last
    // extension, because ".php" was tested first. A name that is nothing but an extension is kept,
    // as the size must be greater.
    if (!name.empty() && name[0] == '/') name.erase(0, 1);
    for (const char* ext : {".php", ".json"}) {
        const std::string e(ext);
        if (name.size() > e.size() && name.compare(name.size() - e.size(), e.size(), e) == 0)
            name.erase(name.size() - e.size());
    }
    return name;
}

}  // namespace

// Checks all arguments before loading the configuration, then the host, and only then builds the
// client and makes the call. Returns 2 for a usage error, 1 for a missing host, an error answer or
// failed output, and 0 otherwise.
int runDirCommand(const std::vector<std::string>& args) {
    if (args.empty()) return usage("");
    const std::string name = pathName(args[0]);
    const Call* call = nullptr;
    for (const Call& c : calls())
        if (name == c.name) call = &c;
    if (!call) return usage("unknown path name '" + args[0] + "'");

    Params params;
    bool startOnBackup = false;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Tested before the key=value split, so the flag may stand anywhere after the path name.
        if (a == "--backup") {
            startOnBackup = true;
            continue;
        }
        // Splits at the first '=', so a value may contain more of them: "url=a?b=c" gives the key
        // "url" and the value "a?b=c".
        const size_t eq = a.find('=');
        if (eq == std::string::npos || eq == 0) return usage("'" + a + "' is not key=value");
        const std::string key = a.substr(0, eq);
        bool known = false;
        for (const char* k : call->keys) known = known || key == k;
        if (!known) return usage("'" + key + "' is not a key of " + call->name);
        // When a key is repeated, the last value wins.
        params[key] = a.substr(eq + 1);
    }

    DirectoryConfig config = DirectoryConfig::load();
    // Must come before the configuration is copied into the client's options, or the client would
    // still see the loaded version.
    if (params.count("version") && call->host == Host::Directory) config.appVersion = params["version"];
    // Log calls need the log host whether or not --backup was given. The reference points into
    // `config`, which outlives it.
    const std::string& host = call->host == Host::Log ? config.logHost
                              : startOnBackup         ? config.backupHost
                                                      : config.primaryHost;
    if (host.empty()) {
        const char* which = call->host == Host::Log ? "log" : startOnBackup ? "backup" : "primary";
        std::cerr << "zubrik-rpc dir: the " << which << " host is not configured (set ZB_DIRECTORY_"
                  << (call->host == Host::Log ? "LOG"
                      : startOnBackup         ? "BACKUP"
                                              : "PRIMARY")
                  << " or '" << which << " =' in " << DirectoryConfig::filePath() << ")\n";
        return 1;
    }

    // A store that never reaches a file: every key the client writes is kept for this run only.
    core::Settings::Options so;
    so.memoryOnlyPrefixes = {kZBNeedChangeToBackupServerKey, "VTRL_", "forumId:"};
    // Shared with the client, because this function reads the same store after the call: the login
    // mark and the backup flag are how the client reports back.
    auto settings = std::make_shared<core::Settings>("/nonexistent/zubrik-rpc/settings.plist", so);
    // Set before the client exists, so that its first request already goes by it; the value is
    // compared again after the call.
    settings->set(kZBNeedChangeToBackupServerKey, startOnBackup);

    // The keychain and the keeper are declared before the client, which holds a plain pointer to
    // the keeper, so they are destroyed after it.
    keychain::Keychain keychain(keychain::makeMemoryBackend());
    PasswordKeeper keeper(keychain);
    // In the table only the identity calls start with "au"; a new row with such a name would also
    // have its au_id and token stored here. A value that was not given is left out of the store
    // rather than stored empty.
    if (call->name[0] == 'a' && call->name[1] == 'u') {
        if (params.count("au_id")) keeper.setObjectForKey(params["au_id"], PasswordKeeper::kZubrikIDAUIDField);
        if (params.count("token")) keeper.setObjectForKey(params["token"], PasswordKeeper::kZubrikIDTokenField);
    }

    ZBDirManager::Options o;
    o.config = config;
    o.settings = settings;
    o.passwordKeeper = &keeper;
    ZBDirManager dir(o);

    core::Result<Value> answer = call->run(dir, params);
    if (!answer.ok()) {
        std::cerr << "zubrik-rpc dir: " << rpctool::terminalText(answer.error().message) << "\n";
        return 1;
    }
    Value out = *answer;
    // The new_login row returns null, so the outcome is read from the mark in the settings
    // instead. The key has to be built from the same forum id and URL-encoded user name as the
    // client's, or the lookup would miss the mark and print {"result":false}.
    if (name == "new_login") {
        const std::string mark =
            ZBDirManager::loginLogMarkKey(str(params, "fid"), NSStringZubrik::URLencodeText(str(params, "username")));
        out = Value{{"result", settings->boolForKey(mark)}};
    }
    std::cout << rpctool::terminalJson(out) << "\n";
    // A flag that differs from its starting value means the client switched hosts during the call.
    // This is only a note on standard error: the answer is already printed and the exit status
    // does not change.
    if (settings->boolForKey(kZBNeedChangeToBackupServerKey) != startOnBackup)
        std::cerr << "zubrik-rpc dir: the answer was not of the expected kind; the next directory call would go to the "
                  << (startOnBackup ? "primary" : "backup") << " host\n";
    // An answer that could not be written counts as a failure, so a script does not take missing
    // output for success.
    return std::cout.good() ? 0 : 1;
}
