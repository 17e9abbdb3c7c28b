// The cache store: records kept between two screens or two runs that are not
// settings (forum answers, per-forum counters, session cookies, icons, animated
// avatars, composer drafts), and three in-memory tables for this run (forum
// configuration, account rights, image information).
//
// Files live under the program's caches folder (core::Paths::cache()) in four
// folders: "Cache" (short-lived forum records), "LongCache" (records meant to
// outlive a run, drafts), "Cookie" (session cookie lists, sealed) and
// "TempImage" (animated avatars). A record is addressed by a folder, an owner key and a
// record key:
//
//     <caches>/<folder>/<hash(owner key)>/<hash(record key)>
//
// where hash is core::stringHashSigned (FNV-1a, 32 bits, written as "%d"), so
// every file of one owner (mostly "forum address/account") sits in one folder
// that a log-off removes at once.
//
// Each file is an XML property list: a dictionary holding the record's full
// owner key, its full record key and the value (a dictionary, an array or
// data). A read whose stored keys differ from the asked ones (two keys with the
// same 32-bit hash) is a miss, never the other record. Files are replaced
// atomically (a temporary file renamed over the old one), so a failed write
// leaves the previous record readable; the temporary files a crash leaves
// behind are removed by the first write into their folder in the next run.
// Folders are 0700 and files 0600.
//
// Forum records are saved with a ForumRef bound when the operation began: the
// owner key takes the account it was bound with, so a worker's answer lands
// under the forum and account it came from, and a save answers why it failed
// (kZBCacheErrorDomain, the message naming the step). A few reads also take
// the forum's address; the owner key then takes the forum's account in use at
// the moment of the call (boundForum).
//
// Threads: every operation may be called from any thread. Each in-memory table
// has its own lock and one lock serialises file writes, removals and folder
// clearing; no operation holds two locks at once. Reads of files take no lock.
// Failures of the file system are not reported beyond a false/empty answer:
// callers treat a missing record as one to fetch again.
//
// Names follow the selectors of the original design with later keywords
// capitalised: SaveTopicPage:ForumURL:TopicID:PageNum: becomes
// SaveTopicPageForumURLTopicIDPageNum. Arguments that may be "missing" (as
// opposed to empty) are core::Values, where nothing means missing.
//
// A full or read-only disk: screens show what they hold in memory whatever the
// store answers; a session cookie list the disk refuses is kept in memory for
// the run (so the calls after a login carry it). Each refused write is noted
// with core::noteStorageRefused (core/StorageTrouble.h), which the shell turns
// into one alert a run. A caller of a ForumRef save that cannot do without the
// record reports the refusal (kZBCacheWriteFailed); one whose failure costs only
// a fetch later goes through noteWrite.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/Error.h"
#include "core/Value.h"
#include "graphics/Image.h"
#include "services/ForumRef.h"

namespace core {
class Settings;
}
namespace keychain {
class Keychain;
}

// Why a write of the cache store failed.
inline constexpr const char* kZBCacheErrorDomain = "ZBCacheManager";
enum ZBCacheErrorCode : int64_t {
    kZBCacheRefused = 2,      // an input rule: no forum address, no key, the wrong kind of value
    kZBCacheWriteFailed = 3,  // the file system refused the record
};
inline core::Error ZBCacheError(int64_t code, std::string message, const core::Error& cause = {}) {
    if (!cause.message.empty()) message += ": " + cause.message;
    return core::Error(kZBCacheErrorDomain, code, std::move(message));
}

// Folder names under the caches folder.
inline constexpr const char* kZBCacheFolderShort = "Cache";
inline constexpr const char* kZBCacheFolderLong = "LongCache";
inline constexpr const char* kZBCacheFolderCookie = "Cookie";
inline constexpr const char* kZBCacheFolderTempImage = "TempImage";

// Settings flag: a composer draft is waiting (one flag for all forums).
inline constexpr const char* kZBHasDraftKey = "VTRL_hasDraftKey";

// Keys of the forum configuration table that the store itself reads or writes.
inline constexpr const char* kZBForumURLKey = "forumURL";
inline constexpr const char* kZBAccountKey = "account";
inline constexpr const char* kZBImageURLKey = "imageURL";
inline constexpr const char* kZBCurrentAccountKey = "connection_forumCurrentAccount";
inline constexpr const char* kZBUsersDictKey = "forum_usersDict";

// An animated avatar as stored: its frames in order and the time one pass over
// them takes. The screen that shows it uses a 50 x 50 point view at the origin
// that fills its frame keeping the aspect, clips what overflows and animates
// through the frames over `duration` seconds.
struct ZBGifIcon {
    std::vector<gfx::Image> frames;
    double duration = 0;
};

inline constexpr double kZBGifIconSide = 50;

class ZBCacheManager {
public:
    struct Options {
        // The settings store for the draft flag; nothing means core::Settings::shared().
        core::Settings* settings = nullptr;
        // Where the key of the cookie lists is kept; nothing means
        // keychain::Keychain::shared().
        keychain::Keychain* keychain = nullptr;
    };

    // The process's instance, created on the first call. Aborts with
    // "Attempted to allocate a second instance of a singleton." when another
    // instance made by create() is alive at that moment.
    static ZBCacheManager& sharedInstance();

    // A new instance, for tests and for the first call of sharedInstance(). At
    // most one instance lives at a time: while one exists this answers the error
    // "Attempted to allocate a second instance of a singleton." (domain
    // "ZBCacheManager", code 1). Destroying it allows the next one (a restart of
    // the store over the same folders in tests).
    static core::Result<std::unique_ptr<ZBCacheManager>> create();
    static core::Result<std::unique_ptr<ZBCacheManager>> create(Options options);

    ~ZBCacheManager();
    ZBCacheManager(const ZBCacheManager&) = delete;             // "Attempted to copy the singleton."
    ZBCacheManager& operator=(const ZBCacheManager&) = delete;

    // ---------------------------------------------------------------- files
    // Generic record files. The last argument is the owner key; `dirName` must
    // be one plain path component (one of the four folders).
    bool SaveDictToFileFileNameDirNameForumURL(const core::Value& dict, std::string_view fileName,
                                               std::string_view dirName, std::string_view owner);
    core::Value LoadDictFromFileDirNameForumURL(std::string_view fileName, std::string_view dirName,
                                                std::string_view owner);
    void RemoveDictFromFileDirNameForumURL(std::string_view fileName, std::string_view dirName,
                                           std::string_view owner);
    core::Value LoadArrayFromFileDirNameForumURL(std::string_view fileName, std::string_view dirName,
                                                 std::string_view owner);
    bool SaveDataToFileFileNameDirNameForumURL(std::string_view bytes, std::string_view fileName,
                                               std::string_view dirName, std::string_view owner);
    std::optional<core::Bytes> LoadDataFromFileDirNameForumURL(std::string_view fileName, std::string_view dirName,
                                                               std::string_view owner);

    // The owner key of a forum's records: "<url>/<current account>", where the
    // account is connection_forumCurrentAccount of the forum's configuration.
    // Without an account (the guest's empty name, a configuration without the
    // key, or no configuration at all) it is "<url>/", one place for a guest.
    std::string ForumOwnerKey(std::string_view forumURL);
    // The forum with the account this store holds as its account in use (the
    // owner ForumOwnerKey names).
    ForumRef boundForum(std::string_view forumURL);
    // The folder of one owner key in a folder (exists or not).
    static std::string OwnerDirectory(std::string_view folder, std::string_view owner);

    // ------------------------------------------------------- record kinds
    // A save that an input rule refuses touches no file (the cookie list's
    // save answers false, the others a status naming the rule). Loads answer
    // nothing when there is no record of the expected kind. Forum ids (`fid`)
    // that are nothing become "-1".

    // Cookie list (folder "Cookie", owner the forum address alone): an array of
    // {name, value} dictionaries; an empty account means "guest". A session
    // cookie is a login secret, so the file holds the list sealed (crypto::
    // sealBox) with a key kept in the keychain, asked once per store and made
    // on first use; the list never reaches a file in the clear. Without a key
    // (the keychain refused, or its unlock was dismissed) the list is kept in
    // memory for the run, like a list the disk refuses, and the save answers
    // false. With the keychain in memory only (no Secret Service), the sealed
    // files of a run cannot be opened in the next one: the session lasts as
    // long as the passwords do. A list an earlier version wrote in the clear
    // is taken over at its first load: sealed in its place (or moved to memory
    // without a key), the clear file gone.
    bool SaveForumCookieForumURLAccount(const core::Value& cookies, std::string_view forumURL,
                                        std::string_view account);
    core::Value LoadForumCookieAccount(std::string_view forumURL, std::string_view account);
    void ClearForumCookieAccount(std::string_view forumURL, std::string_view account);

    // Forum information: per-forum counters and flags, one dictionary per forum id.
    core::Status SaveForumInfoForumURLForumID(const core::Value& dict, const ForumRef& forum, const core::Value& fid);
    core::Value LoadForumInfoForumID(const ForumRef& forum, const core::Value& fid);
    // Sets one key of the dictionary; the read and the write happen under the
    // file lock, so concurrent settings of different keys are all kept.
    core::Status SaveForumInfoKeyKeyForumURLForumID(const core::Value& value, std::string_view key,
                                                    const ForumRef& forum, const core::Value& fid);
    core::Value LoadForumInfoKeyKeyForumID(std::string_view forumURL, std::string_view key, const core::Value& fid);
    core::Value LoadForumInfoKeyKeyForumID(const ForumRef& forum, std::string_view key, const core::Value& fid);

    // Private message (the id must be present; it may be empty).
    core::Status SaveForumMessageForumURLMessageID(const core::Value& dict, const ForumRef& forum,
                                                   const core::Value& messageID);
    core::Value LoadForumMessageMessageID(std::string_view forumURL, const core::Value& messageID);
    core::Value LoadForumMessageMessageID(const ForumRef& forum, const core::Value& messageID);

    // Forum dictionaries and lists under the caller's key, short- and long-lived.
    core::Status SaveForumDictForumURLKeyForumID(const core::Value& dict, const ForumRef& forum, std::string_view key,
                                                 const core::Value& fid);
    core::Value LoadForumDictKeyForumID(const ForumRef& forum, std::string_view key, const core::Value& fid);
    core::Status SaveForumArrayForumURLKeyForumID(const core::Value& array, const ForumRef& forum, std::string_view key,
                                                  const core::Value& fid);
    core::Value LoadForumArrayKeyForumID(std::string_view forumURL, std::string_view key, const core::Value& fid);
    core::Value LoadForumArrayKeyForumID(const ForumRef& forum, std::string_view key, const core::Value& fid);
    // A list written page by page, so that a page costs its own records and not
    // the list's: page 0 is the record under the key (as a whole list is
    // written, the later pages of an earlier list going with it), a later page
    // N a part of its own beside it. The list reads back whole: the record
    // with its parts 1, 2, ... in order, up to the first part missing.
    core::Status SaveForumArrayPageForumURLKeyForumID(const core::Value& page, const ForumRef& forum,
                                                      std::string_view key, const core::Value& fid, int64_t pageIndex);
    // The same list as its pages: an array of the record and its parts, in
    // order (for a reader that treats a later page unlike the first).
    core::Value LoadForumArrayPagesKeyForumID(std::string_view forumURL, std::string_view key, const core::Value& fid);
    core::Status SaveForumDictLongTermForumURLKeyForumID(const core::Value& dict, const ForumRef& forum,
                                                         std::string_view key, const core::Value& fid);
    core::Value LoadForumDictLongTermKeyForumID(std::string_view forumURL, std::string_view key,
                                                const core::Value& fid);
    core::Value LoadForumDictLongTermKeyForumID(const ForumRef& forum, std::string_view key, const core::Value& fid);
    core::Status SaveForumArrayLongTermForumURLKeyForumID(const core::Value& array, const ForumRef& forum,
                                                          std::string_view key, const core::Value& fid);
    core::Value LoadForumArrayLongTermKeyForumID(std::string_view forumURL, std::string_view key,
                                                 const core::Value& fid);
    core::Value LoadForumArrayLongTermKeyForumID(const ForumRef& forum, std::string_view key, const core::Value& fid);

    // User profile by user name.
    core::Status SaveForumUserInfoForumURLUserName(const core::Value& dict, const ForumRef& forum,
                                                   std::string_view userName);
    core::Value LoadForumUserInfoUserName(const ForumRef& forum, std::string_view userName);
    void RemoveForumUserInfoUserName(std::string_view forumURL, std::string_view userName);

    // Topic header, thread pages and their prepared cells (ids must be present).
    core::Status SaveTopicInfoForumURLTopicID(const core::Value& dict, const ForumRef& forum,
                                              const core::Value& topicID);
    core::Value LoadTopicInfoTopicID(const ForumRef& forum, const core::Value& topicID);
    core::Status SaveTopicPageForumURLTopicIDPageNum(const core::Value& posts, const ForumRef& forum,
                                                     const core::Value& topicID, const core::Value& pageNum);
    core::Value LoadTopicPageTopicIDPageNum(const ForumRef& forum, const core::Value& topicID,
                                            const core::Value& pageNum);
    core::Status SaveTopicPageCellForumURLTopicIDPageNum(const core::Value& cells, const ForumRef& forum,
                                                         const core::Value& topicID, const core::Value& pageNum);
    core::Value LoadTopicPageCellTopicIDPageNum(const ForumRef& forum, const core::Value& topicID,
                                                const core::Value& pageNum);
    void RemoveTopicPageCellTopicIDPageNum(std::string_view forumURL, const core::Value& topicID,
                                           const core::Value& pageNum);

    // Animated avatar (folder "TempImage"): the frames of an animated image
    // with its duration. Frames are stored as PNG data under "0", "1", ... and
    // the duration under "duration"; a frame that gives no PNG is skipped.
    bool SaveUserGifIconGifURLForumURL(const gfx::Image& animation, std::string_view gifURL,
                                       std::string_view forumURL);
    bool SaveUserGifIconImagesGifURLForumURLWithDuration(const std::vector<gfx::Image>& frames,
                                                         std::string_view gifURL, std::string_view forumURL,
                                                         float duration);
    std::optional<ZBGifIcon> LoadUserGifIconForumURL(std::string_view gifURL, std::string_view forumURL);

    // Composer draft (folder "LongCache", owner the key given): saving sets the
    // settings flag VTRL_hasDraftKey, loading clears it; the file stays.
    void SaveDraftForumURL(const core::Value& draft, std::string_view key);
    core::Value loadDraft(std::string_view key);

    // Icons and images: raw bytes by address.
    bool SaveIconIconDataIconURL(std::string_view forumURL, std::string_view bytes, std::string_view iconURL);
    std::optional<core::Bytes> LoadIconIconURL(std::string_view forumURL, std::string_view iconURL);
    bool SaveImageImageDataImageURL(std::string_view forumURL, std::string_view bytes, std::string_view imageURL);
    std::optional<core::Bytes> LoadImageImageURL(std::string_view forumURL, std::string_view imageURL);

    // ------------------------------------------------------------ clearing
    void ClearCache();          // the whole "Cache" folder
    void ClearLongTermCache();  // the whole "LongCache" folder
    void ClearCookie();         // the whole "Cookie" folder
    // The folder of one owner key in "Cache".
    void ClearForumCacheFiles(std::string_view owner);
    // One forum's short-lived records for its current account (files only; the
    // forum's configuration stays).
    void ClearForumCache(std::string_view forumURL);

    // ---------------------------------------- forum configuration table
    // Answers are copies. `url` is the forum's connector base address.
    bool SaveForumConfigForumURL(const core::Value& dict, std::string_view url);
    core::Value LoadForumConfig(std::string_view url);
    // Set one key of the forum's entry (made when missing). False when the
    // value is nothing (or of the wrong kind for Array/Dict), or the key or url
    // is empty.
    bool SaveForumConfigArrayKeyForumURL(const core::Value& value, std::string_view key, std::string_view url);
    bool SaveForumConfigStringKeyForumURL(const core::Value& value, std::string_view key, std::string_view url);
    bool SaveForumConfigValueKeyForumURL(const core::Value& value, std::string_view key, std::string_view url);
    bool SaveForumConfigDictKeyForumURL(const core::Value& value, std::string_view key, std::string_view url);
    // The same for one key of any kind, answering what was missing when
    // nothing was set.
    core::Status setForumConfigValue(std::string_view url, std::string_view key, const core::Value& value);
    // The forum's account in use (kZBCurrentAccountKey): "" for the guest.
    core::Status setCurrentAccount(std::string_view url, std::string_view account);
    // The value of a key: nothing when the entry lacks the key; when the key or
    // url is empty or the forum has no entry: "" (String), [] (Array), 0
    // (Value), nothing (Dict).
    core::Value LoadForumConfigStringForumURL(std::string_view key, std::string_view url);
    core::Value LoadForumConfigArrayForumURL(std::string_view key, std::string_view url);
    core::Value LoadForumConfigValueForumURL(std::string_view key, std::string_view url);
    core::Value LoadForumConfigDictForumURL(std::string_view key, std::string_view url);
    // The forum's user-names file ("Cache", owner "<url>/forum_usersDict"):
    // loading stores it as forum_usersDict and answers it (nothing, with the
    // table unchanged, when there is no file); saving writes forum_usersDict.
    core::Value LoadForumConfigDictUsers(std::string_view url);
    bool SaveForumConfigDictUsers(std::string_view url);
    core::Value LoadForumConfigStringUserForumURL(std::string_view loginName, std::string_view url);
    bool SaveForumConfigStringUserKeyForumURL(const core::Value& shownName, std::string_view loginName,
                                              std::string_view url);
    // Many (login name, shown name) pairs at once, as a page of members
    // brings them: the same as saving each in turn (pairs without a shown
    // name or a login name are left out), answering how many were stored.
    size_t SaveForumConfigStringsUsersForumURL(const std::vector<std::pair<std::string, core::Value>>& names,
                                               std::string_view url);
    void ClearForumConnections();
    void ClearForumConnection(std::string_view url);

    // --------------------------------------- account configuration table
    // `account` nothing means "guest"; the empty text is an account of its own.
    bool SaveAccountConfigForumURLAccount(const core::Value& dict, std::string_view url, const core::Value& account);
    core::Value LoadAccountConfigAccount(std::string_view url, const core::Value& account);
    // One key of the entry of the forum's current account
    // (connection_forumCurrentAccount; "guest" when the forum entry lacks it).
    bool SaveAccountConfigArrayKeyForumURL(const core::Value& value, std::string_view key, std::string_view url);
    bool SaveAccountConfigStringKeyForumURL(const core::Value& value, std::string_view key, std::string_view url);
    bool SaveAccountConfigValueKeyForumURL(const core::Value& value, std::string_view key, std::string_view url);
    bool SaveAccountConfigDictKeyForumURL(const core::Value& value, std::string_view key, std::string_view url);
    core::Value LoadAccountConfigStringForumURL(std::string_view key, std::string_view url);
    core::Value LoadAccountConfigArrayForumURL(std::string_view key, std::string_view url);
    core::Value LoadAccountConfigValueForumURL(std::string_view key, std::string_view url);
    core::Value LoadAccountConfigDictForumURL(std::string_view key, std::string_view url);

    // ------------------------------------------ image information table
    bool SaveImageInfoImageURL(const core::Value& dict, std::string_view imageURL);
    core::Value LoadImageInfo(std::string_view imageURL);

    // A write whose failure costs only a fetch later (the record is asked of
    // the forum again next time): a failure is written to the log with the
    // step it names. Answers whether it was written.
    static bool noteWrite(const core::Status& written);

    struct Impl;

private:
    explicit ZBCacheManager(Options options);
    core::Status saveRecord(std::string_view step, std::string_view folder, const ForumRef& forum,
                            const std::string& key, const core::Value& payload);
    core::Status saveKeyed(const char* folder, bool asArray, const core::Value& payload, const ForumRef& forum,
                           std::string_view key, const core::Value& fid);
    core::Value loadPages(const char* folder, const ForumRef& forum, std::string_view key, const core::Value& fid);
    core::Value loadKeyed(const char* folder, bool asArray, const ForumRef& forum, std::string_view key,
                          const core::Value& fid);

    std::unique_ptr<Impl> impl_;
};

// A "1"/"0" flag of the configuration table of the forum at `forumURL` (the
// screen's own; false for none and while its entry lacks the key). Any thread.
bool forumConfigFlag(std::string_view key, std::string_view forumURL);
