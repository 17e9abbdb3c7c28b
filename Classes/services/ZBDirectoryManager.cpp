/*
 * Turns directory queries into URLs on the primary host, fetches them on the calling thread and
 * returns the parsed JSON, while usage records go to the log host from threads of their own. A
 * read checks its required argument, takes a copy of the configuration, lists its query pairs in a
 * fixed order and passes the URL through answerText() and the JSON parser. A log call packs its
 * arguments into a dictionary and gives it to detach(), whose thread calls the matching worker on
 * the shared instance; the worker renames the keys to query names and calls sendLog(). The manager
 * keeps no data of its own, so these threads have no member state to guard.
 */
#include "services/ZBDirectoryManager.h"

#include "core/Text.h"
#include "json/Json.h"
#include "services/NSStringZubrik.h"
#include "services/ZBDirManagerImpl.h"

using core::Value;

namespace {

// The answer's bytes as text (UTF-8, else ISO-2022-JP), or nothing.
std::optional<std::string> answerText(const std::string& url) {
    // A failed fetch and an empty body are treated alike, so callers have one "nothing" case to
    // handle.
    auto body = zbdir::fetch(DirectoryConfig::current(), url);
    if (!body || body->empty()) return std::nullopt;
    return NSStringZubrik::getStrFromData(*body);
}

// Whatever JSON value the answer holds.
Value read(const std::string& url) {
    // No answer and an answer that does not parse both end as an empty Value. A caller of the read
    // methods therefore learns that there is no data, but not why.
    auto text = answerText(url);
    if (!text) return {};
    auto parsed = json::parse(*text);
    return parsed.ok() ? std::move(parsed).value() : Value();
}

// For reads without a query of their own: it takes just the host from the configuration, so
// neither the application id nor the key is added.
std::string directory(std::string_view path, const zbdir::Pairs& pairs) {
    return zbdir::makeURL(DirectoryConfig::current().primaryHost, path, pairs);
}

// Tells whether an id can be sent. The number 0 counts as a value and an empty text does not;
// booleans are ruled out explicitly, so true can never go out as an id.
bool hasValue(const Value& v) { return zbdir::isNonEmptyText(v) || (v.isNumber() && !v.isBool()); }

}  // namespace

// The function-local static is initialised once even when several threads make the first call
// together, as C++11 guarantees.
ZBDirectoryManager& ZBDirectoryManager::sharedInstance() {
    // Never destroyed: detached log threads may still use it while the program exits.
    static ZBDirectoryManager* instance = new ZBDirectoryManager();
    return *instance;
}

// ---- directory reads -----------------------------------------------------------------------

Value ZBDirectoryManager::getNestedCategory() { return read(directory("/get_nested_category.json", {})); }

Value ZBDirectoryManager::getRootCategory() { return read(directory("/get_root_category.json", {})); }

Value ZBDirectoryManager::searchInCategory(const Value& text, const Value& categoryID) {
    // The type test comes first so that str() is reached for strings only. A text of length 2
    // stops here without a request, one of length 3 is sent.
    if (!text.isString() || core::text::length(text.str()) < 3) return {};
    // One copy serves the whole request, so the host, id and key come from the same configuration
    // even if the current one is replaced meanwhile. The other methods that take a copy rely on
    // this too.
    const DirectoryConfig c = DirectoryConfig::current();
    // Page 1 with 10 entries is fixed; a caller has no way to ask for further results.
    zbdir::Pairs pairs{
        {"search", text.str()}, {"page", "1"}, {"per_page", "10"}, {"app_id", c.appID}, {"app_key", c.appKey}};
    // An unusable category is left out and the search still runs, whereas
    // getForumsByCategoryPageNumPerPage() gives up in that case.
    if (hasValue(categoryID)) pairs.emplace_back("cat_id", zbdir::text(categoryID));
    return read(zbdir::makeURL(c.primaryHost, "/search.php", pairs));
}

Value ZBDirectoryManager::getForumsByCategoryPageNumPerPage(const Value& categoryID, int64_t pageNum, int64_t perPage) {
    // Category 0 passes as a number and is requested; an empty text returns an empty Value without
    // a request.
    if (!hasValue(categoryID)) return {};
    const DirectoryConfig c = DirectoryConfig::current();
    return read(zbdir::makeURL(c.primaryHost, "/get_forums_by_category.php",
                               {{"cat_id", zbdir::text(categoryID)},
                                {"page", std::to_string(static_cast<int>(pageNum))},
                                {"per_page", std::to_string(static_cast<int>(perPage))},
                                {"app_id", c.appID},
                                {"app_key", c.appKey}}));
}

Value ZBDirectoryManager::getForums(const Value& ids) {
    // An empty list is answered locally, so no request goes out with a blank id parameter.
    if (!ids.isArray() || ids.empty()) return {};
    const DirectoryConfig c = DirectoryConfig::current();
    return read(zbdir::makeURL(c.primaryHost, "/get_forums.php",
                               {{"id", zbdir::joinTexts(ids)}, {"app_id", c.appID}, {"app_key", c.appKey}}));
}

Value ZBDirectoryManager::getForumByURL(const Value& forumURL) {
    // Stricter than hasValue(): a number is refused as well, which is what allows str() to be used
    // directly below.
    if (!zbdir::isNonEmptyText(forumURL)) return {};
    const DirectoryConfig c = DirectoryConfig::current();
    // The encoded address holds no '&', so there are no character references
    // left to replace in it.
    return read(zbdir::makeURL(c.primaryHost, "/get_forum_by_url.php",
                               {{"app_id", c.appID}, {"app_key", c.appKey}, {"url", forumURL.str()}}));
}

// Just the first list is required. The second goes to joinIntegers() unchecked, and ignore_id is
// part of the query whatever that list holds.
Value ZBDirectoryManager::getRecommendedForumsIgnoreIDs(const Value& ids, const Value& ignoreIDs) {
    if (!ids.isArray() || ids.empty()) return {};
    const DirectoryConfig c = DirectoryConfig::current();
    return read(zbdir::makeURL(c.primaryHost, "/get_recommended.php",
                               {{"app_id", c.appID},
                                {"app_key", c.appKey},
                                {"id", zbdir::joinIntegers(ids)},
                                {"ignore_id", zbdir::joinIntegers(ignoreIDs)}}));
}

Value ZBDirectoryManager::reportForum(const Value& forumID) {
    // The forum id is the one input, so without it nothing is reported and the caller gets an
    // empty Value, the same result as for a failed request.
    if (!hasValue(forumID)) return {};
    const DirectoryConfig c = DirectoryConfig::current();
    return read(zbdir::makeURL(c.primaryHost, "/report_forum.php",
                               {{"fid", zbdir::text(forumID)}, {"app_id", c.appID}, {"app_key", c.appKey}}));
}

int64_t ZBDirectoryManager::checkAppVersion(const Value& version) {
    const DirectoryConfig c = DirectoryConfig::current();
    // Uses answerText() instead of read() because the body is taken as a bare number, not as JSON.
    // The version is not checked beforehand: a request is sent for whatever text it converts to.
    auto text =
        answerText(zbdir::makeURL(c.primaryHost, "/check_app_version.php",
                                  {{"app_id", c.appID}, {"app_key", c.appKey}, {"version", zbdir::text(version)}}));
    // An answer of "0" gives the same result as no answer, so 0 alone does not tell a caller that
    // the service was reached.
    if (!text) return 0;
    return core::parseLeadingInteger(*text);
}

Value ZBDirectoryManager::getBanner(const Value& forumID) {
    if (!hasValue(forumID)) return {};
    const DirectoryConfig c = DirectoryConfig::current();
    return read(zbdir::makeURL(c.primaryHost, "/get_banner.php",
                               {{"app_id", c.appID}, {"app_key", c.appKey}, {"fid", zbdir::text(forumID)}}));
}

Value ZBDirectoryManager::getForumsByDeviceID(const Value& deviceID) {
    // Text is required here, unlike the forum ids above that may also be numbers, since the id is
    // sent through str().
    if (!zbdir::isNonEmptyText(deviceID)) return {};
    const DirectoryConfig c = DirectoryConfig::current();
    return read(
        zbdir::makeURL(c.primaryHost, "/get_forums_by_device_id.php", {{"app_id", c.appID}, {"id", deviceID.str()}}));
}

void ZBDirectoryManager::deleteForumFromCloudUserID(const Value& forumID, const Value& userID) {
    // Returning here looks the same to the caller as a completed or a failed request, as nothing
    // is reported back. The user id has no such check. Unlike the log calls, this one blocks the
    // calling thread until the fetch ends.
    if (!hasValue(forumID)) return;
    const DirectoryConfig c = DirectoryConfig::current();
    (void)zbdir::fetch(
        c,
        zbdir::makeURL(
            c.primaryHost, "/delete_from_cloud.php",
            {{"app_id", c.appID}, {"app_key", c.appKey}, {"fid", zbdir::text(forumID)}, {"uid", zbdir::text(userID)}}));
}

// ---- log records ---------------------------------------------------------------------------

namespace {

// Blocks for the exchange, which is why the public log methods reach it through detach(). The
// configuration is read at this point, on the log thread, so a change made after the record was
// created still applies to it.
void sendLog(std::string_view path, const zbdir::Pairs& pairs) {
    const DirectoryConfig c = DirectoryConfig::current();
    // The application id is placed first and the caller's pairs follow in their given order.
    zbdir::Pairs all{{"app_id", c.appID}};
    all.insert(all.end(), pairs.begin(), pairs.end());
    (void)zbdir::fetch(c, zbdir::makeURL(c.logHost, path, all));
}

// Collects the five values shared by the four kinds of record. The key names are a contract with
// the field() calls in the workers: rename one here and it must be renamed there.
Value record(const Value& deviceID, const Value& deviceType, const Value& forumID, const Value& userID,
             const Value& userName) {
    Value r = Value::dict();
    r.set("deviceID", deviceID);
    r.set("deviceType", deviceType);
    r.set("forumID", forumID);
    r.set("userID", userID);
    r.set("userName", userName);
    return r;
}

// The lambda owns the record by move, so the caller's arguments may be gone before the thread
// runs. It goes through sharedInstance() rather than a captured object, so no object's lifetime
// has to be tracked.
void detach(void (ZBDirectoryManager::*worker)(const Value&), Value r) {
    zbdir::startLogThread([worker, r = std::move(r)] { (ZBDirectoryManager::sharedInstance().*worker)(r); },
                          "ZBDirectoryLog");
}

// Converts a stored value to query text, so ids may be held in the record as numbers or as texts.
std::string field(const Value& r, const char* key) { return zbdir::text(r[key]); }

// Shared by new topics and replies. Query names differ between endpoints: the user id is author_id
// here, user_id for sessions and uid for common usage, so the pair lists cannot be merged.
void sendTopicRecord(std::string_view path, const Value& r) {
    sendLog(path, {{"device_id", field(r, "deviceID")},
                   {"device_type", field(r, "deviceType")},
                   {"forum_id", field(r, "forumID")},
                   {"author_id", field(r, "userID")},
                   {"author", field(r, "userName")}});
}

}  // namespace

void ZBDirectoryManager::logSessionDeviceTypeForumIDMemberUserIDUserName(const Value& deviceID, const Value& deviceType,
                                                                         const Value& forumID, bool member,
                                                                         const Value& userID, const Value& userName) {
    Value r = record(deviceID, deviceType, forumID, userID, userName);
    // Stored as a boolean and turned into "1" or "0" by the worker.
    r.set("member", member);
    detach(&ZBDirectoryManager::logSessionThread, std::move(r));
}

void ZBDirectoryManager::logCommonUsageDeviceTypeForumIDUserIDUserNameActionComment1Comment2(
    const Value& deviceID, const Value& deviceType, const Value& forumID, const Value& userID, const Value& userName,
    const Value& action, const Value& comment1, const Value& comment2) {
    Value r = record(deviceID, deviceType, forumID, userID, userName);
    // These three keys exist only in common usage records, and logCommonUsageThread() is the one
    // worker that reads them.
    r.set("action", action);
    r.set("comment1", comment1);
    r.set("comment2", comment2);
    detach(&ZBDirectoryManager::logCommonUsageThread, std::move(r));
}

void ZBDirectoryManager::logNewTopicDeviceTypeForumIDUserIDUserName(const Value& deviceID, const Value& deviceType,
                                                                    const Value& forumID, const Value& userID,
                                                                    const Value& userName) {
    // Needs no extra keys, so the basic record goes straight to the thread.
    detach(&ZBDirectoryManager::logNewTopicThread, record(deviceID, deviceType, forumID, userID, userName));
}

void ZBDirectoryManager::logReplyPostDeviceTypeForumIDUserIDUserName(const Value& deviceID, const Value& deviceType,
                                                                     const Value& forumID, const Value& userID,
                                                                     const Value& userName) {
    detach(&ZBDirectoryManager::logReplyPostThread, record(deviceID, deviceType, forumID, userID, userName));
}

// The forum id travels as fid here, but as forum_id in the other three records.
void ZBDirectoryManager::logSessionThread(const Value& r) {
    sendLog("/session.php", {{"device_id", field(r, "deviceID")},
                             {"device_type", field(r, "deviceType")},
                             {"fid", field(r, "forumID")},
                             {"is_member", r["member"].boolValue() ? "1" : "0"},
                             {"user_id", field(r, "userID")},
                             {"username", field(r, "userName")}});
}

void ZBDirectoryManager::logCommonUsageThread(const Value& r) {
    sendLog("/common.php", {{"action", field(r, "action")},
                            {"device_id", field(r, "deviceID")},
                            {"device_type", field(r, "deviceType")},
                            {"forum_id", field(r, "forumID")},
                            {"username", field(r, "userName")},
                            {"uid", field(r, "userID")},
                            {"comment1", field(r, "comment1")},
                            {"comment2", field(r, "comment2")}});
}

void ZBDirectoryManager::logNewTopicThread(const Value& r) { sendTopicRecord("/new_topic.php", r); }

// Differs from the new topic worker in the path alone; a change to the pairs in sendTopicRecord()
// affects both.
void ZBDirectoryManager::logReplyPostThread(const Value& r) { sendTopicRecord("/reply_post.php", r); }
