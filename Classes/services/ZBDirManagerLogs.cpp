// ZBDirManager: usage logs and push-token registration, all on the log host.
// Log answers are not read (the login record reads `result`) and never touch
// the backup flag; the push-token calls go through sendSyncRequest.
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

bool hasAtLeast(const Value& objects, size_t n) { return objects.isArray() && objects.size() >= n; }

// Sends a record to the log host; the answer is not read.
void sendRecord(const ZBDirManager::Context& ctx, std::string_view path, const zbdir::Pairs& pairs) {
    (void)zbdir::fetch(ctx.config(), zbdir::logURL(ctx, path, pairs));
}

Value valid(const Value& v) { return Value(NSStringZubrik::getValidSring(v)); }

}  // namespace

std::string ZBDirManager::loginLogMarkKey(std::string_view forumID, std::string_view username) {
    return core::format(kZBLoginLogMarkKey, {Value(forumID), Value(username)});
}

// ---- workers -------------------------------------------------------------------------------

void ZBDirManager::logLoginWithObjects(const Value& objects) {
    if (!hasAtLeast(objects, 3)) return;
    const DirectoryConfig c = ctx_->config();
    const std::string fid = at(objects, 0);
    const std::string username = at(objects, 2);
    const Value answer = zbdir::readJson(zbdir::fetch(c, zbdir::logURL(*ctx_, "/new_login.php",
                                                                       {{"device_id", ctx_->deviceIDHash()},
                                                                        {"device_type", c.deviceModel},
                                                                        {"fid", fid},
                                                                        {"user_id", at(objects, 1)},
                                                                        {"username", username}})));
    const bool result = answer.isDict() && answer["result"].boolValue();
    ctx_->settings->set(loginLogMarkKey(fid, NSStringZubrik::URLencodeText(username)), result);
}

void ZBDirManager::logSessionWithObjects(const Value& objects) {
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
    const DirectoryConfig c = ctx_->config();
    sendRecord(*ctx_, "/common.php",
               {{"device_id", ctx_->deviceIDHash()},
                {"device_type", c.deviceModel},
                {"forum_id", at(objects, 0)},
                {"username", at(objects, 2)},
                {"uid", at(objects, 3)},
                {"action", at(objects, 1)},
                {"comment1", at(objects, 4)},
                {"comment2", at(objects, 5)}});
}

void ZBDirManager::logNewTopicWithObjects(const Value& objects) {
    if (!hasAtLeast(objects, 5)) return;
    sendRecord(*ctx_, "/new_topic.php",
               {{"device_id", ctx_->deviceIDHash()},
                {"fid", at(objects, 0)},
                {"tid", at(objects, 1)},
                {"title", at(objects, 2)},
                {"author_id", at(objects, 3)},
                {"author", at(objects, 4)}});
}

void ZBDirManager::logReplyPostWithObjects(const Value& objects) {
    if (!hasAtLeast(objects, 6)) return;
    sendRecord(*ctx_, "/reply_post.php",
               {{"device_id", ctx_->deviceIDHash()},
                {"fid", at(objects, 0)},
                {"tid", at(objects, 1)},
                {"title", at(objects, 2)},
                {"pid", at(objects, 3)},
                {"author_id", at(objects, 4)},
                {"author", at(objects, 5)}});
}

void ZBDirManager::logFileUploadWithObjects(const Value& objects) {
    if (!hasAtLeast(objects, 5)) return;
    sendRecord(*ctx_, "/file_upload.php",
               {{"device_id", ctx_->deviceIDHash()},
                {"fid", at(objects, 0)},
                {"tid", at(objects, 1)},
                {"title", at(objects, 2)},
                {"author_id", at(objects, 3)},
                {"author", at(objects, 4)}});
}

void ZBDirManager::logImageDownloadWithObjects(const Value& objects) {
    if (!hasAtLeast(objects, 8)) return;
    sendRecord(*ctx_, "/image_download.php",
               {{"fid", at(objects, 0)},
                {"sfid", at(objects, 1)},
                {"tid", at(objects, 2)},
                {"post_time", at(objects, 3)},
                {"url", at(objects, 4)},
                {"title", at(objects, 5)},
                {"pid", at(objects, 6)},
                {"post_level", at(objects, 7)}});
}

void ZBDirManager::logUserSubsWithObjectsInAnotherThread(const Value& objects) {
    if (!hasAtLeast(objects, 3)) return;
    const DirectoryConfig c = ctx_->config();
    sendRecord(*ctx_, "/subscribed_topic.php",
               {{"device_type", c.deviceModel},
                {"device_id", ctx_->deviceIDHash()},
                {"fid", at(objects, 0)},
                {"uid", at(objects, 1)},
                {"tids", zbdir::joinTexts(objects[2])}});
}

void ZBDirManager::logPMWithObjectsInAnotherThread(const Value& objects) {
    if (!hasAtLeast(objects, 7)) return;
    sendRecord(*ctx_, "/new_pm.php",
               {{"device_id", ctx_->deviceIDHash()},
                {"fid", at(objects, 0)},
                {"mid", at(objects, 3)},
                {"title", at(objects, 4)},
                {"author_id", at(objects, 2)},
                {"author", at(objects, 1)},
                {"uids", zbdir::joinTexts(objects[6])},
                {"unames", zbdir::joinTexts(objects[5])}});
}

void ZBDirManager::logConvWithObjectsInAnotherThread(const Value& objects) {
    if (!hasAtLeast(objects, 8)) return;
    sendRecord(*ctx_, "/new_convo.php",
               {{"device_id", ctx_->deviceIDHash()},
                {"fid", at(objects, 0)},
                {"cid", at(objects, 3)},
                {"title", at(objects, 4)},
                {"author_id", at(objects, 2)},
                {"author", at(objects, 1)},
                {"uids", zbdir::joinTexts(objects[7])},
                {"unames", zbdir::joinTexts(objects[5])},
                {"position", std::to_string(static_cast<int>(objects[6].integerValue()))}});
}

// ---- entry operations ----------------------------------------------------------------------

namespace {

// Runs one worker on a thread of its own. The thread takes everything by
// value: its own copy of the client (which shares the context and through it
// the settings store) and the record. The caller's client may be gone long
// before the answer comes.
void detachWorker(ZBDirManager client, void (ZBDirManager::*worker)(const Value&), Value objects) {
    zbdir::startLogThread(
        [client = std::move(client), worker, objects = std::move(objects)]() mutable { (client.*worker)(objects); },
        "ZBDirLog");
}

}  // namespace

void ZBDirManager::logLoginInAnotherThreadWithForumIDUserIDUsername(const Value& forumID, const Value& userID,
                                                                    const Value& username) {
    detachWorker(*this, &ZBDirManager::logLoginWithObjects,
                 Value(std::vector<Value>{valid(forumID), valid(userID), valid(username)}));
}

void ZBDirManager::logSessionInAnotherThreadWithForumIDIsMember(const Value& forumID, bool isMember) {
    detachWorker(*this, &ZBDirManager::logSessionWithObjects,
                 Value(std::vector<Value>{valid(forumID), Value(isMember ? "1" : "0")}));
}

void ZBDirManager::logCommonUsageInAnotherThreadWithForumIDActionUsernameUserIDComment1Comment2(
    const Value& forumID, const Value& action, const Value& username, const Value& userID, const Value& comment1,
    const Value& comment2) {
    detachWorker(*this, &ZBDirManager::logCommonUsageWithObjects,
                 Value(std::vector<Value>{valid(forumID), valid(action), valid(username), valid(userID),
                                          valid(comment1), valid(comment2)}));
}

void ZBDirManager::logNewTopicInAnotherThreadWithForumIDTopicIDTopicTitleAuthorIDAuthor(
    const Value& forumID, const Value& topicID, const Value& topicTitle, const Value& authorID, const Value& author) {
    detachWorker(
        *this, &ZBDirManager::logNewTopicWithObjects,
        Value(std::vector<Value>{valid(forumID), valid(topicID), valid(topicTitle), valid(authorID), valid(author)}));
}

void ZBDirManager::logReplyPostInAnotherThreadWithForumIDTopicIDTopicTitlePostIDAuthorIDAuthor(
    const Value& forumID, const Value& topicID, const Value& topicTitle, const Value& postID, const Value& authorID,
    const Value& author) {
    detachWorker(*this, &ZBDirManager::logReplyPostWithObjects,
                 Value(std::vector<Value>{valid(forumID), valid(topicID), valid(topicTitle), valid(postID),
                                          valid(authorID), valid(author)}));
}

void ZBDirManager::logFileUploadInAnotherThreadWithForumIDTopicIDTopicTitleAuthorIDAuthor(
    const Value& forumID, const Value& topicID, const Value& topicTitle, const Value& authorID, const Value& author) {
    detachWorker(
        *this, &ZBDirManager::logFileUploadWithObjects,
        Value(std::vector<Value>{valid(forumID), valid(topicID), valid(topicTitle), valid(authorID), valid(author)}));
}

void ZBDirManager::logImageDownloadInAnotherThreadWithImageURLAndPostInfo(const Value& imageURL,
                                                                          const Value& postInfo) {
    if (!postInfo.isDict()) return;
    detachWorker(
        *this, &ZBDirManager::logImageDownloadWithObjects,
        Value(std::vector<Value>{valid(postInfo["forumID"]), valid(postInfo["subForumID"]), valid(postInfo["topicID"]),
                                 valid(postInfo["postTime"]), valid(imageURL), valid(postInfo["topicTitle"]),
                                 valid(postInfo["postID"]), valid(postInfo["postLevel"])}));
}

void ZBDirManager::logUserSubsWithObjects(const Value& objects) {
    detachWorker(*this, &ZBDirManager::logUserSubsWithObjectsInAnotherThread, objects);
}

void ZBDirManager::logPMWithObjects(const Value& objects) {
    detachWorker(*this, &ZBDirManager::logPMWithObjectsInAnotherThread, objects);
}

void ZBDirManager::logConvWithObjects(const Value& objects) {
    detachWorker(*this, &ZBDirManager::logConvWithObjectsInAnotherThread, objects);
}

void ZBDirManager::logForumSearch(const Value& text) {
    if (!zbdir::isNonEmptyText(text)) return;
    sendRecord(*ctx_, "/search.php", {{"key", text.str()}});
}

// ---- push tokens ---------------------------------------------------------------------------

core::Result<Value> ZBDirManager::registerPushNotificationZubrikIDDeviceToken(const Value& deviceIdentifier,
                                                                              const Value& zubrikID,
                                                                              const Value& deviceToken) {
    const auto languages = core::preferredLanguages();
    const std::string language = languages.empty() ? std::string("en") : languages.front();
    const std::string deviceID = NSStringZubrik::md5(zbdir::text(deviceIdentifier));
    zbdir::recordPageView("register_token");
    zbdir::Pairs pairs{{"device_id", deviceID}, {"token", zbdir::text(deviceToken)}, {"language", language}};
    if (zbdir::isNonEmptyText(zubrikID)) pairs.emplace_back("au_id", zubrikID.str());
    return sendSyncRequest(zbdir::logURL(*ctx_, "/register_token.php", pairs));
}

core::Result<Value> ZBDirManager::deleteToken(const Value& deviceToken) {
    if (!zbdir::isNonEmptyText(deviceToken)) return Value();
    zbdir::recordPageView("delete_token");
    return sendSyncRequest(zbdir::logURL(*ctx_, "/delete_token.php", {{"token", deviceToken.str()}}, false));
}
