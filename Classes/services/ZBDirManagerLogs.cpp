// ZBDirManager: usage logs and push-token registration, all on the log host.
// Log answers are not read (the login record reads `result`) and never touch
// the backup flag; the push-token calls go through sendSyncRequest.
#include <initializer_list>
#include <utility>

#include "core/Format.h"
#include "core/Localization.h"
#include "core/Settings.h"
#include "services/NSStringZubrik.h"
#include "services/ZBDirManager.h"
#include "services/ZBDirManagerImpl.h"

using core::Value;

namespace {

// The array's element as text, "" past its end.
std::string at(const Value& objects, size_t i) { return zbdir::text(objects[i]); }

// Tests for an array before looking at the size. Each worker passes one more than the highest
// index it reads, so a short record is dropped whole and not sent with blanks; raise the number
// when a worker reads a further element.
bool hasAtLeast(const Value& objects, size_t n) { return objects.isArray() && objects.size() >= n; }

// Sends a record to the log host; the answer is not read.
void sendRecord(const ZBDirManager::Context& ctx, std::string_view path, const zbdir::Pairs& pairs) {
    (void)zbdir::fetch(ctx.config(), zbdir::logURL(ctx, path, pairs));
}

Value valid(const Value& v) { return Value(NSStringZubrik::getValidSring(v)); }

// A record's field: its name and the element of the worker's array it sends.
using Field = std::pair<const char*, size_t>;

// `pairs`, then each field's name with its element of `objects`, in order.
zbdir::Pairs withFields(zbdir::Pairs pairs, const Value& objects, std::initializer_list<Field> fields) {
    // The index points into the record while the list sets the order in the address, so the two
    // orders may differ. With {"username", 2} ahead of {"action", 1}, element 2 is written first.
    for (const auto& [name, index] : fields) pairs.emplace_back(name, at(objects, index));
    return pairs;
}

// A new topic and a file upload send the same fields.
constexpr std::initializer_list<Field> kTopicFields = {
    {"fid", 0}, {"tid", 1}, {"title", 2}, {"author_id", 3}, {"author", 4}};

}  // namespace

// The username goes into the key as given. The login worker passes it URL-encoded, so code looking
// the mark up must encode it the same way or it will miss it.
std::string ZBDirManager::loginLogMarkKey(std::string_view forumID, std::string_view username) {
    return core::format(kZBLoginLogMarkKey, {Value(forumID), Value(username)});
}

// ---- workers -------------------------------------------------------------------------------

void ZBDirManager::logLoginWithObjects(const Value& objects) {
    // Expects forum id, user id and username, in that order.
    if (!hasAtLeast(objects, 3)) return;
    const DirectoryConfig c = ctx_->config();
    const std::string fid = at(objects, 0);
    const std::string username = at(objects, 2);
    // The username is sent unencoded here because logURL encodes the values itself; encoding it
    // first would encode it twice.
    const Value answer = zbdir::readJson(zbdir::fetch(c, zbdir::logURL(*ctx_, "/new_login.php",
                                                                       {{"device_id", ctx_->deviceIDHash()},
                                                                        {"device_type", c.deviceModel},
                                                                        {"fid", fid},
                                                                        {"user_id", at(objects, 1)},
                                                                        {"username", username}})));
    // A failed request or a body that is not JSON gives a value that is no dictionary, so it
    // counts as not logged.
    const bool result = answer.isDict() && answer["result"].boolValue();
    // Written on failure too, so an earlier true is replaced by false. The worker runs on a copy
    // of the client, but the settings store is shared, so the caller's side sees the mark.
    ctx_->settings->set(loginLogMarkKey(fid, NSStringZubrik::URLencodeText(username)), result);
}

void ZBDirManager::logSessionWithObjects(const Value& objects) {
    // The record is the forum id followed by "1" or "0", as built by
    // logSessionInAnotherThreadWithForumIDIsMember.
    if (!hasAtLeast(objects, 2)) return;
    const DirectoryConfig c = ctx_->config();
    sendRecord(*ctx_, "/new_session.php",
               {{"device_id", ctx_->deviceIDHash()},
                {"device_type", c.deviceModel},
                {"fid", at(objects, 0)},
                {"is_member", at(objects, 1)}});
}

void ZBDirManager::logCommonUsageWithObjects(const Value& objects) {
    if (!hasAtLeast(objects, 6)) return;
    // The record keeps the argument order of the entry method, with the action at 1, while the
    // address carries it after username and uid. The indices do that reordering.
    sendRecord(*ctx_, "/common.php",
               withFields({{"device_id", ctx_->deviceIDHash()}, {"device_type", ctx_->config().deviceModel}}, objects,
                          {{"forum_id", 0}, {"username", 2}, {"uid", 3}, {"action", 1}, {"comment1", 4},
                           {"comment2", 5}}));
}

void ZBDirManager::logNewTopicWithObjects(const Value& objects) {
    // The record has to follow kTopicFields: forum, topic, title, author id, author.
    if (!hasAtLeast(objects, 5)) return;
    sendRecord(*ctx_, "/new_topic.php", withFields({{"device_id", ctx_->deviceIDHash()}}, objects, kTopicFields));
}

void ZBDirManager::logReplyPostWithObjects(const Value& objects) {
    // The post id sits at index 3 and moves the author fields to 4 and 5, so kTopicFields cannot
    // be used here.
    if (!hasAtLeast(objects, 6)) return;
    sendRecord(*ctx_, "/reply_post.php",
               withFields({{"device_id", ctx_->deviceIDHash()}}, objects,
                          {{"fid", 0}, {"tid", 1}, {"title", 2}, {"pid", 3}, {"author_id", 4}, {"author", 5}}));
}

void ZBDirManager::logFileUploadWithObjects(const Value& objects) {
    // Only the page differs from a new topic. A change to kTopicFields alters both records.
    if (!hasAtLeast(objects, 5)) return;
    sendRecord(*ctx_, "/file_upload.php", withFields({{"device_id", ctx_->deviceIDHash()}}, objects, kTopicFields));
}

void ZBDirManager::logImageDownloadWithObjects(const Value& objects) {
    if (!hasAtLeast(objects, 8)) return;
    // Starts from an empty list of pairs: this record carries no device id or device type, unlike
    // the other workers here.
    sendRecord(*ctx_, "/image_download.php",
               withFields({}, objects,
                          {{"fid", 0}, {"sfid", 1}, {"tid", 2}, {"post_time", 3}, {"url", 4}, {"title", 5},
                           {"pid", 6}, {"post_level", 7}}));
}

// Despite its name this is the worker itself and blocks until the log host answers;
// logUserSubsWithObjects is the one that starts the thread. The message and conversation pairs are
// named the same way.
void ZBDirManager::logUserSubsWithObjectsInAnotherThread(const Value& objects) {
    if (!hasAtLeast(objects, 3)) return;
    const DirectoryConfig c = ctx_->config();
    // The third element is a list of topic ids. A record of "3", "7" and the list "5", "9" sends
    // fid=3, uid=7 and tids=5,9.
    sendRecord(*ctx_, "/subscribed_topic.php",
               {{"device_type", c.deviceModel},
                {"device_id", ctx_->deviceIDHash()},
                {"fid", at(objects, 0)},
                {"uid", at(objects, 1)},
                {"tids", zbdir::joinTexts(objects[2])}});
}

// A private message and a conversation: the message's id, title and author,
// then the recipients' ids and names (lists, sent as joined texts).
void ZBDirManager::logPMWithObjectsInAnotherThread(const Value& objects) {
    // The record holds forum, author, author id, message id, title, recipient names and recipient
    // ids. Author comes before author id here, the other way round from the topic record.
    if (!hasAtLeast(objects, 7)) return;
    zbdir::Pairs pairs = withFields({{"device_id", ctx_->deviceIDHash()}}, objects,
                                    {{"fid", 0}, {"mid", 3}, {"title", 4}, {"author_id", 2}, {"author", 1}});
    // Added separately because withFields writes plain elements: a list read through at() would
    // come out as empty text.
    pairs.push_back({"uids", zbdir::joinTexts(objects[6])});
    pairs.push_back({"unames", zbdir::joinTexts(objects[5])});
    sendRecord(*ctx_, "/new_pm.php", pairs);
}

void ZBDirManager::logConvWithObjectsInAnotherThread(const Value& objects) {
    // One element longer than a message record: the position stands at 6 and pushes the recipient
    // ids to 7, while the names stay at 5. The two workers' indices are therefore not
    // interchangeable.
    if (!hasAtLeast(objects, 8)) return;
    zbdir::Pairs pairs = withFields({{"device_id", ctx_->deviceIDHash()}}, objects,
                                    {{"fid", 0}, {"cid", 3}, {"title", 4}, {"author_id", 2}, {"author", 1}});
    pairs.push_back({"uids", zbdir::joinTexts(objects[7])});
    pairs.push_back({"unames", zbdir::joinTexts(objects[5])});
    // Read as an integer, so a position of 3 is sent as "3" whether or not the record held it as a
    // number.
    pairs.push_back({"position", std::to_string(static_cast<int>(objects[6].integerValue()))});
    sendRecord(*ctx_, "/new_convo.php", pairs);
}

// ---- entry operations ----------------------------------------------------------------------

namespace {

// Runs one worker on a thread of its own. The thread takes everything by
// value: its own copy of the client (which shares the context and through it
// the settings store) and the record. The caller's client may be gone long
// before the answer comes.
void detachWorker(ZBDirManager client, void (ZBDirManager::*worker)(const Value&), Value objects) {
    // The result is ignored: if no thread can be started, the record is lost and the caller is not
    // told. The lambda is mutable because the workers are non-const methods called on the captured
    // copy of the client.
    zbdir::startLogThread(
        [client = std::move(client), worker, objects = std::move(objects)]() mutable { (client.*worker)(objects); },
        "ZBDirLog");
}

// detachWorker with a record of `values`, each read as valid text.
void detachValidWorker(ZBDirManager client, void (ZBDirManager::*worker)(const Value&),
                       std::initializer_list<Value> values) {
    std::vector<Value> objects;
    // Done on the calling thread, before the hand-over. The order of the values is kept, so each
    // caller must list them in the order its worker reads them.
    for (const Value& v : values) objects.push_back(valid(v));
    detachWorker(std::move(client), worker, Value(std::move(objects)));
}

}  // namespace

void ZBDirManager::logLoginInAnotherThreadWithForumIDUserIDUsername(const Value& forumID, const Value& userID,
                                                                    const Value& username) {
    // The order gives the worker forum id at 0, user id at 1 and username at 2.
    detachValidWorker(*this, &ZBDirManager::logLoginWithObjects, {forumID, userID, username});
}

void ZBDirManager::logSessionInAnotherThreadWithForumIDIsMember(const Value& forumID, bool isMember) {
    // Builds the record itself because the membership flag is a bool and must become the text "1"
    // or "0"; only the forum id needs the valid text step.
    detachWorker(*this, &ZBDirManager::logSessionWithObjects,
                 Value(std::vector<Value>{valid(forumID), Value(isMember ? "1" : "0")}));
}

void ZBDirManager::logCommonUsageInAnotherThreadWithForumIDActionUsernameUserIDComment1Comment2(
    const Value& forumID, const Value& action, const Value& username, const Value& userID, const Value& comment1,
    const Value& comment2) {
    // Action stands second, matching index 1 in the worker, although it is sent later in the
    // address.
    detachValidWorker(*this, &ZBDirManager::logCommonUsageWithObjects,
                      {forumID, action, username, userID, comment1, comment2});
}

void ZBDirManager::logNewTopicInAnotherThreadWithForumIDTopicIDTopicTitleAuthorIDAuthor(
    const Value& forumID, const Value& topicID, const Value& topicTitle, const Value& authorID, const Value& author) {
    // The five values line up with kTopicFields, as do those of the file upload call.
    detachValidWorker(*this, &ZBDirManager::logNewTopicWithObjects, {forumID, topicID, topicTitle, authorID, author});
}

void ZBDirManager::logReplyPostInAnotherThreadWithForumIDTopicIDTopicTitlePostIDAuthorIDAuthor(
    const Value& forumID, const Value& topicID, const Value& topicTitle, const Value& postID, const Value& authorID,
    const Value& author) {
    // The post id goes in fourth, between title and author id, where the reply worker expects it.
    detachValidWorker(*this, &ZBDirManager::logReplyPostWithObjects,
                      {forumID, topicID, topicTitle, postID, authorID, author});
}

void ZBDirManager::logFileUploadInAnotherThreadWithForumIDTopicIDTopicTitleAuthorIDAuthor(
    const Value& forumID, const Value& topicID, const Value& topicTitle, const Value& authorID, const Value& author) {
    detachValidWorker(*this, &ZBDirManager::logFileUploadWithObjects, {forumID, topicID, topicTitle, authorID, author});
}

void ZBDirManager::logImageDownloadInAnotherThreadWithImageURLAndPostInfo(const Value& imageURL,
                                                                          const Value& postInfo) {
    // Without a dictionary there are no post details to send, so the image alone is not logged.
    if (!postInfo.isDict()) return;
    // The worker goes by position, so the image address has to stay fifth, between the post time
    // and the topic title, though it comes from another argument.
    detachWorker(
        *this, &ZBDirManager::logImageDownloadWithObjects,
        Value(std::vector<Value>{valid(postInfo["forumID"]), valid(postInfo["subForumID"]), valid(postInfo["topicID"]),
                                 valid(postInfo["postTime"]), valid(imageURL), valid(postInfo["topicTitle"]),
                                 valid(postInfo["postID"]), valid(postInfo["postLevel"])}));
}

void ZBDirManager::logUserSubsWithObjects(const Value& objects) {
    // Passed on as it is, without the valid text step, because the record contains a list. The
    // caller must supply the array in the worker's order; a short one is dropped on the thread.
    detachWorker(*this, &ZBDirManager::logUserSubsWithObjectsInAnotherThread, objects);
}

void ZBDirManager::logPMWithObjects(const Value& objects) {
    // Needs at least seven elements with the two recipient lists last, names before ids.
    detachWorker(*this, &ZBDirManager::logPMWithObjectsInAnotherThread, objects);
}

void ZBDirManager::logConvWithObjects(const Value& objects) {
    // Needs at least eight elements, with the position between recipient names and ids.
    detachWorker(*this, &ZBDirManager::logConvWithObjectsInAnotherThread, objects);
}

// The exception among the usage logs: it sends on the calling thread and returns only after the
// request has ended, so a caller on the main thread would hold it up.
void ZBDirManager::logForumSearch(const Value& text) {
    if (!zbdir::isNonEmptyText(text)) return;
    sendRecord(*ctx_, "/search.php", {{"key", text.str()}});
}

// ---- push tokens ---------------------------------------------------------------------------

core::Result<Value> ZBDirManager::registerPushNotificationZubrikIDDeviceToken(const Value& deviceIdentifier,
                                                                              const Value& zubrikID,
                                                                              const Value& deviceToken) {
    // The first preferred language is sent, with "en" when the system reports none; front() on an
    // empty list would be undefined.
    const auto languages = core::preferredLanguages();
    const std::string language = languages.empty() ? std::string("en") : languages.front();
    // The hash is made from the identifier passed in, not from the one held in the context that
    // the usage logs use.
    const std::string deviceID = NSStringZubrik::md5(zbdir::text(deviceIdentifier));
    zbdir::recordPageView("register_token");
    zbdir::Pairs pairs{{"device_id", deviceID}, {"token", zbdir::text(deviceToken)}, {"language", language}};
    // The identity number is optional, so a device can be registered before anyone has signed in;
    // the field is then left out.
    if (zbdir::isNonEmptyText(zubrikID)) pairs.emplace_back("au_id", zubrikID.str());
    // Unlike the usage logs, this waits for the answer and returns it, so the caller can see
    // whether the registration failed.
    return sendSyncRequest(zbdir::logURL(*ctx_, "/register_token.php", pairs));
}

core::Result<Value> ZBDirManager::deleteToken(const Value& deviceToken) {
    // With no token there is nothing to remove, so an empty Value comes back and no page view is
    // recorded.
    if (!zbdir::isNonEmptyText(deviceToken)) return Value();
    zbdir::recordPageView("delete_token");
    // The last argument leaves app_key out of the address, so only app_id precedes the token. The
    // other log host calls here send the key.
    return sendSyncRequest(zbdir::logURL(*ctx_, "/delete_token.php", {{"token", deviceToken.str()}}, false));
}
