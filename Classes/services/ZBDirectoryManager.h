// ZBDirectoryManager: the older client of the directory and log services,
// kept beside ZBDirManager as one shared instance. No screen uses it at
// present.
//
// It differs from ZBDirManager in the order of its query parameters and in
// having no backup host, no check of the answer's kind and no page views:
// directory reads go to the primary directory host and answer whatever JSON
// value the body holds (bytes read as UTF-8, else ISO-2022-JP), or nothing.
// Log records go to the log host on a thread of their own each and carry no
// application key; their answers are not read. Hosts and the application id
// and key come from DirectoryConfig::current() at each call.
//
// Every query value is percent-encoded (ids, search texts and actions too), so
// no value can add a parameter; no request URL is printed or logged. All reads
// block: call them from worker threads.
#pragma once

#include <cstdint>

#include "core/Value.h"

class ZBDirectoryManager {
public:
    // The one instance, made on first use.
    static ZBDirectoryManager& sharedInstance();

    ZBDirectoryManager(const ZBDirectoryManager&) = delete;  // "Attempted to copy the singleton."
    ZBDirectoryManager& operator=(const ZBDirectoryManager&) = delete;

    // ---- directory reads ------------------------------------------------------------

    // "/get_nested_category.json" and "/get_root_category.json", no query.
    core::Value getNestedCategory();
    core::Value getRootCategory();
    // "?search=..&page=1&per_page=10&app_id=..&app_key=..[&cat_id=..]"; nothing
    // without sending for a text shorter than 3 characters. The category is
    // added when it is a non-empty text or a number.
    core::Value searchInCategory(const core::Value& text, const core::Value& categoryID);
    // "?cat_id=..&page=N&per_page=N&app_id=..&app_key=.."; nothing without a
    // category id.
    core::Value getForumsByCategoryPageNumPerPage(const core::Value& categoryID, int64_t pageNum, int64_t perPage);
    // "?id=a,b,c&app_id=..&app_key=.." (ids as texts); nothing for a missing or
    // empty array.
    core::Value getForums(const core::Value& ids);
    // "?app_id=..&app_key=..&url=.."; nothing for an empty address.
    core::Value getForumByURL(const core::Value& forumURL);
    // "?app_id=..&app_key=..&id=..&ignore_id=.." (ids as integers); nothing
    // when the first array is missing or empty.
    core::Value getRecommendedForumsIgnoreIDs(const core::Value& ids, const core::Value& ignoreIDs);
    // "?fid=..&app_id=..&app_key=.."; the parsed answer.
    core::Value reportForum(const core::Value& forumID);
    // "?app_id=..&app_key=..&version=..": 0 when nothing came back, else the
    // integer value of the answer text.
    int64_t checkAppVersion(const core::Value& version);
    // "?app_id=..&app_key=..&fid=..".
    core::Value getBanner(const core::Value& forumID);
    // "?app_id=..&id=.." (no key).
    core::Value getForumsByDeviceID(const core::Value& deviceID);
    // "?app_id=..&app_key=..&fid=..&uid=.."; the answer is not read.
    void deleteForumFromCloudUserID(const core::Value& forumID, const core::Value& userID);

    // ---- log records (each on a thread of its own) ---------------------------------
    // The device id is sent as the caller gives it.

    // "/session.php?app_id&device_id&device_type&fid&is_member&user_id&username"
    void logSessionDeviceTypeForumIDMemberUserIDUserName(const core::Value& deviceID, const core::Value& deviceType,
                                                         const core::Value& forumID, bool member,
                                                         const core::Value& userID, const core::Value& userName);
    // "/common.php?app_id&action&device_id&device_type&forum_id&username&uid&comment1&comment2"
    void logCommonUsageDeviceTypeForumIDUserIDUserNameActionComment1Comment2(
        const core::Value& deviceID, const core::Value& deviceType, const core::Value& forumID,
        const core::Value& userID, const core::Value& userName, const core::Value& action, const core::Value& comment1,
        const core::Value& comment2);
    // "/new_topic.php?app_id&device_id&device_type&forum_id&author_id&author"
    void logNewTopicDeviceTypeForumIDUserIDUserName(const core::Value& deviceID, const core::Value& deviceType,
                                                    const core::Value& forumID, const core::Value& userID,
                                                    const core::Value& userName);
    // "/reply_post.php" with the same query as a new topic.
    void logReplyPostDeviceTypeForumIDUserIDUserName(const core::Value& deviceID, const core::Value& deviceType,
                                                     const core::Value& forumID, const core::Value& userID,
                                                     const core::Value& userName);

    // The workers, run synchronously: each takes the record's dictionary
    // (deviceID, deviceType, forumID, userID, userName and, where the record
    // has them, member, action, comment1, comment2).
    void logSessionThread(const core::Value& record);
    void logCommonUsageThread(const core::Value& record);
    void logNewTopicThread(const core::Value& record);
    void logReplyPostThread(const core::Value& record);

private:
    ZBDirectoryManager() = default;
};
