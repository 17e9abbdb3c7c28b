// The cache store's instance and its record files.
#include "services/ZBCacheManager.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "core/Files.h"
#include "core/Hash.h"
#include "core/Plist.h"
#include "core/Settings.h"
#include "services/ZBCacheManagerImpl.h"

namespace {

using core::Value;

// Records larger than this are treated as damaged (avatars and thread pages
// stay far below it).
constexpr size_t kMaxRecordBytes = 64u << 20;

// Keys of the envelope each record file holds.
constexpr const char* kEnvelopeOwner = "owner";
constexpr const char* kEnvelopeKey = "key";
constexpr const char* kEnvelopeValue = "value";

constexpr const char* kDraftRecordKey = "draft";
constexpr const char* kGuest = "guest";
constexpr const char* kDuration = "duration";

std::atomic<bool> gInstanceAlive{false};

// "%@" of an identifier given by the caller.
std::string text(const Value& v) { return v.description(); }
// A forum id, "-1" when none was given.
std::string fidText(const Value& fid) { return fid.isNull() ? std::string("-1") : fid.description(); }

std::string str(std::string_view s) { return std::string(s); }

}  // namespace

// ===================================================================== instance

core::Settings& ZBCacheManager::Impl::settings() {
    return options.settings ? *options.settings : core::Settings::shared();
}

ZBCacheManager::ZBCacheManager(Options options) : impl_(std::make_unique<Impl>(options)) {}

ZBCacheManager::~ZBCacheManager() { gInstanceAlive.store(false); }

core::Result<std::unique_ptr<ZBCacheManager>> ZBCacheManager::create() { return create(Options()); }

core::Result<std::unique_ptr<ZBCacheManager>> ZBCacheManager::create(Options options) {
    bool expected = false;
    if (!gInstanceAlive.compare_exchange_strong(expected, true))
        return core::Error("ZBCacheManager", 1, "Attempted to allocate a second instance of a singleton.");
    return std::unique_ptr<ZBCacheManager>(new ZBCacheManager(options));
}

ZBCacheManager& ZBCacheManager::sharedInstance() {
    // Never destroyed: workers may still use it while the program exits.
    static ZBCacheManager* instance = [] {
        auto made = create();
        if (!made.ok()) {
            std::fprintf(stderr, "ZBCacheManager: %s\n", made.error().message.c_str());
            std::abort();
        }
        return std::move(made).value().release();
    }();
    return *instance;
}

// ============================================================ file primitives

std::optional<std::string> ZBCacheManager::Impl::ownerDirectory(std::string_view folder, std::string_view owner) {
    if (!core::isSafeComponent(folder)) return std::nullopt;
    return core::Paths::cache() + "/" + str(folder) + "/" + core::stringHashSigned(owner);
}

std::string ZBCacheManager::OwnerDirectory(std::string_view folder, std::string_view owner) {
    return Impl::ownerDirectory(folder, owner).value_or(std::string());
}

bool ZBCacheManager::Impl::writeRecordLocked(const std::string& dir, std::string_view owner, std::string_view key,
                                             const Value& payload) {
    Value envelope = Value::dict();
    envelope.set(kEnvelopeOwner, Value(owner));
    envelope.set(kEnvelopeKey, Value(key));
    envelope.set(kEnvelopeValue, payload);
    auto xml = core::plist::toXml(envelope);
    if (!xml.ok()) return false;
    if (!core::createDirectories(dir, core::Access::Private).ok()) return false;
    // No write of ours runs in the folder now (the caller holds the file lock).
    if (openedFolders.insert(dir).second) (void)core::removeLeftoverTemporariesIn(dir);
    return core::writeFileAtomic(dir + "/" + core::stringHashSigned(key), *xml, core::Access::Private).ok();
}

bool ZBCacheManager::Impl::writeRecord(std::string_view folder, std::string_view owner, std::string_view key,
                                       const Value& payload) {
    auto dir = ownerDirectory(folder, owner);
    if (!dir || payload.isNull()) return false;
    std::lock_guard<std::mutex> lock(fileWriteLock);
    return writeRecordLocked(*dir, owner, key, payload);
}

namespace {

// What a record file holds for the asked keys.
enum class FileState { Missing, Ours, OtherRecord, Damaged };

// Reads the record file at `path`: its value when it belongs to (owner, key).
FileState readEnvelope(const std::string& path, std::string_view owner, std::string_view key, Value* value) {
    if (!core::fileExists(path)) return FileState::Missing;
    auto bytes = core::readFile(path, kMaxRecordBytes, core::Links::Refuse);
    // A file that vanished between the check and the read is simply not there;
    // an unreadable or damaged one is nobody's record.
    if (!bytes.ok()) return core::fileExists(path) ? FileState::Damaged : FileState::Missing;
    auto parsed = core::plist::parse(*bytes, kMaxRecordBytes);
    if (!parsed.ok() || !parsed->isDict()) return FileState::Damaged;
    const Value& o = (*parsed)[kEnvelopeOwner];
    const Value& k = (*parsed)[kEnvelopeKey];
    if (!o.isString() || !k.isString() || !parsed->has(kEnvelopeValue)) return FileState::Damaged;
    // Another owner or record key whose hash is the same: not this record.
    if (o.str() != owner || k.str() != key) return FileState::OtherRecord;
    if (value) *value = (*parsed)[kEnvelopeValue];
    return FileState::Ours;
}

}  // namespace

Value ZBCacheManager::Impl::readRecord(std::string_view folder, std::string_view owner, std::string_view key) {
    auto dir = ownerDirectory(folder, owner);
    if (!dir) return {};
    // Reads take no lock. Like a write, a read makes the owner's folder.
    (void)core::createDirectories(*dir, core::Access::Private);
    Value value;
    if (readEnvelope(*dir + "/" + core::stringHashSigned(key), owner, key, &value) != FileState::Ours) return {};
    return value;
}

void ZBCacheManager::Impl::removeRecord(std::string_view folder, std::string_view owner, std::string_view key) {
    auto dir = ownerDirectory(folder, owner);
    if (!dir) return;
    std::string path = *dir + "/" + core::stringHashSigned(key);
    std::lock_guard<std::mutex> lock(fileWriteLock);
    // A file holding another record whose key shares the hash stays; a damaged
    // one goes.
    FileState state = readEnvelope(path, owner, key, nullptr);
    if (state == FileState::Missing || state == FileState::OtherRecord) return;
    (void)core::removeFile(path);
}

bool ZBCacheManager::Impl::updateRecord(std::string_view folder, std::string_view owner, std::string_view key,
                                        const std::function<bool(Value&)>& change) {
    auto dir = ownerDirectory(folder, owner);
    if (!dir) return false;
    std::lock_guard<std::mutex> lock(fileWriteLock);
    Value current;
    if (readEnvelope(*dir + "/" + core::stringHashSigned(key), owner, key, &current) != FileState::Ours)
        current = Value();
    if (!change(current)) return false;
    return writeRecordLocked(*dir, owner, key, current);
}

void ZBCacheManager::Impl::removeFolder(const std::string& path) {
    std::lock_guard<std::mutex> lock(fileWriteLock);
    if (core::fileExists(path)) (void)core::removeTree(path);
}

// ======================================================= generic file operations

bool ZBCacheManager::SaveDictToFileFileNameDirNameForumURL(const Value& dict, std::string_view fileName,
                                                           std::string_view dirName, std::string_view owner) {
    if (!dict.isDict()) return false;
    return impl_->writeRecord(dirName, owner, fileName, dict);
}

Value ZBCacheManager::LoadDictFromFileDirNameForumURL(std::string_view fileName, std::string_view dirName,
                                                      std::string_view owner) {
    Value v = impl_->readRecord(dirName, owner, fileName);
    return v.isDict() ? v : Value();
}

void ZBCacheManager::RemoveDictFromFileDirNameForumURL(std::string_view fileName, std::string_view dirName,
                                                       std::string_view owner) {
    impl_->removeRecord(dirName, owner, fileName);
}

bool ZBCacheManager::SaveArrayToFileFileNameDirNameForumURL(const Value& array, std::string_view fileName,
                                                            std::string_view dirName, std::string_view owner) {
    if (!array.isArray()) return false;
    return impl_->writeRecord(dirName, owner, fileName, array);
}

Value ZBCacheManager::LoadArrayFromFileDirNameForumURL(std::string_view fileName, std::string_view dirName,
                                                       std::string_view owner) {
    Value v = impl_->readRecord(dirName, owner, fileName);
    return v.isArray() ? v : Value();
}

void ZBCacheManager::RemoveArrayFromFileDirNameForumURL(std::string_view fileName, std::string_view dirName,
                                                        std::string_view owner) {
    impl_->removeRecord(dirName, owner, fileName);
}

bool ZBCacheManager::SaveDataToFileFileNameDirNameForumURL(std::string_view bytes, std::string_view fileName,
                                                           std::string_view dirName, std::string_view owner) {
    return impl_->writeRecord(dirName, owner, fileName, Value::data(core::Bytes(bytes)));
}

std::optional<core::Bytes> ZBCacheManager::LoadDataFromFileDirNameForumURL(std::string_view fileName,
                                                                           std::string_view dirName,
                                                                           std::string_view owner) {
    Value v = impl_->readRecord(dirName, owner, fileName);
    if (!v.isData()) return std::nullopt;
    return v.bytes();
}

// ================================================================ record kinds

std::string ZBCacheManager::ForumOwnerKey(std::string_view forumURL) {
    // Without a signed-in account (no configuration yet, a configuration that
    // names no account, or the guest's empty name) the records have one home,
    // "<url>/": what a guest saved before the forum's configuration arrived is
    // still found after it, and in the next run before it arrives again.
    Value account = LoadForumConfigStringForumURL(kZBCurrentAccountKey, forumURL);
    std::string name = account.isNull() ? std::string() : account.description();
    return str(forumURL) + "/" + name;
}

namespace {
std::string cookieKey(std::string_view account) {
    return "VTR_CACHE_FORUM_COOKIE:" + (account.empty() ? std::string(kGuest) : str(account));
}
std::string infoKey(std::string_view url, const Value& fid) {
    return "VTR_CACHE_FORUM:" + str(url) + "_INFO_Key:" + fidText(fid);
}
std::string dictKey(std::string_view key, const Value& fid) {
    return "VTR_CACHE_FORUM_DICT:" + fidText(fid) + "_Key:" + str(key);
}
std::string arrayKey(std::string_view key, const Value& fid) {
    return "VTR_CACHE_FORUM_ARRAY:" + fidText(fid) + "_Key:" + str(key);
}
std::string topicKey(std::string_view url, const Value& topicID) {
    return "VTR_CACHE_FORUM:" + str(url) + "_TOPIC:" + text(topicID);
}
std::string pageKey(std::string_view url, const Value& topicID, const Value& pageNum) {
    return topicKey(url, topicID) + "_PAGE:" + text(pageNum);
}
}  // namespace

// ---- cookie lists

bool ZBCacheManager::SaveForumCookieForumURLAccount(const Value& cookies, std::string_view forumURL,
                                                    std::string_view account) {
    if (forumURL.empty() || !cookies.isArray()) return false;
    return SaveArrayToFileFileNameDirNameForumURL(cookies, cookieKey(account), kZBCacheFolderCookie, forumURL);
}

Value ZBCacheManager::LoadForumCookieAccount(std::string_view forumURL, std::string_view account) {
    if (forumURL.empty()) return {};
    return LoadArrayFromFileDirNameForumURL(cookieKey(account), kZBCacheFolderCookie, forumURL);
}

void ZBCacheManager::ClearForumCookieAccount(std::string_view forumURL, std::string_view account) {
    if (forumURL.empty()) return;
    RemoveArrayFromFileDirNameForumURL(cookieKey(account), kZBCacheFolderCookie, forumURL);
}

// ---- forum information

bool ZBCacheManager::SaveForumInfoForumURLForumID(const Value& dict, std::string_view forumURL, const Value& fid) {
    if (forumURL.empty() || !dict.isDict()) return false;
    return SaveDictToFileFileNameDirNameForumURL(dict, infoKey(forumURL, fid), kZBCacheFolderShort,
                                                 ForumOwnerKey(forumURL));
}

Value ZBCacheManager::LoadForumInfoForumID(std::string_view forumURL, const Value& fid) {
    if (forumURL.empty()) return {};
    return LoadDictFromFileDirNameForumURL(infoKey(forumURL, fid), kZBCacheFolderShort, ForumOwnerKey(forumURL));
}

bool ZBCacheManager::SaveForumInfoKeyKeyForumURLForumID(const Value& value, std::string_view key,
                                                        std::string_view forumURL, const Value& fid) {
    if (forumURL.empty() || key.empty() || value.isNull()) return false;
    return impl_->updateRecord(kZBCacheFolderShort, ForumOwnerKey(forumURL), infoKey(forumURL, fid),
                               [&](Value& info) {
                                   if (!info.isDict()) info = Value::dict();
                                   info.set(str(key), value);
                                   return true;
                               });
}

Value ZBCacheManager::LoadForumInfoKeyKeyForumID(std::string_view forumURL, std::string_view key, const Value& fid) {
    if (forumURL.empty() || key.empty()) return {};
    return LoadForumInfoForumID(forumURL, fid)[key];
}

// ---- private messages

bool ZBCacheManager::SaveForumMessageForumURLMessageID(const Value& dict, std::string_view forumURL,
                                                       const Value& messageID) {
    if (forumURL.empty() || !dict.isDict() || messageID.isNull()) return false;
    return SaveDictToFileFileNameDirNameForumURL(dict, "VTR_CACHE_FORUM_MESSAGE:" + text(messageID),
                                                 kZBCacheFolderShort, ForumOwnerKey(forumURL));
}

Value ZBCacheManager::LoadForumMessageMessageID(std::string_view forumURL, const Value& messageID) {
    if (forumURL.empty()) return {};
    std::string id = messageID.isNull() ? std::string("-1") : text(messageID);
    return LoadDictFromFileDirNameForumURL("VTR_CACHE_FORUM_MESSAGE:" + id, kZBCacheFolderShort,
                                           ForumOwnerKey(forumURL));
}

// ---- forum dictionaries and lists

bool ZBCacheManager::SaveForumDictForumURLKeyForumID(const Value& dict, std::string_view forumURL,
                                                     std::string_view key, const Value& fid) {
    if (forumURL.empty() || key.empty() || !dict.isDict()) return false;
    return SaveDictToFileFileNameDirNameForumURL(dict, dictKey(key, fid), kZBCacheFolderShort,
                                                 ForumOwnerKey(forumURL));
}

Value ZBCacheManager::LoadForumDictKeyForumID(std::string_view forumURL, std::string_view key, const Value& fid) {
    if (forumURL.empty() || key.empty()) return {};
    return LoadDictFromFileDirNameForumURL(dictKey(key, fid), kZBCacheFolderShort, ForumOwnerKey(forumURL));
}

bool ZBCacheManager::SaveForumArrayForumURLKeyForumID(const Value& array, std::string_view forumURL,
                                                      std::string_view key, const Value& fid) {
    if (forumURL.empty() || key.empty() || !array.isArray()) return false;
    return SaveArrayToFileFileNameDirNameForumURL(array, arrayKey(key, fid), kZBCacheFolderShort,
                                                  ForumOwnerKey(forumURL));
}

Value ZBCacheManager::LoadForumArrayKeyForumID(std::string_view forumURL, std::string_view key, const Value& fid) {
    if (forumURL.empty() || key.empty()) return {};
    return LoadArrayFromFileDirNameForumURL(arrayKey(key, fid), kZBCacheFolderShort, ForumOwnerKey(forumURL));
}

bool ZBCacheManager::SaveForumDictLongTermForumURLKeyForumID(const Value& dict, std::string_view forumURL,
                                                             std::string_view key, const Value& fid) {
    if (forumURL.empty() || key.empty() || !dict.isDict()) return false;
    return SaveDictToFileFileNameDirNameForumURL(dict, dictKey(key, fid), kZBCacheFolderLong,
                                                 ForumOwnerKey(forumURL));
}

Value ZBCacheManager::LoadForumDictLongTermKeyForumID(std::string_view forumURL, std::string_view key,
                                                      const Value& fid) {
    if (forumURL.empty() || key.empty()) return {};
    return LoadDictFromFileDirNameForumURL(dictKey(key, fid), kZBCacheFolderLong, ForumOwnerKey(forumURL));
}

bool ZBCacheManager::SaveForumArrayLongTermForumURLKeyForumID(const Value& array, std::string_view forumURL,
                                                              std::string_view key, const Value& fid) {
    if (forumURL.empty() || key.empty() || !array.isArray()) return false;
    return SaveArrayToFileFileNameDirNameForumURL(array, arrayKey(key, fid), kZBCacheFolderLong,
                                                  ForumOwnerKey(forumURL));
}

Value ZBCacheManager::LoadForumArrayLongTermKeyForumID(std::string_view forumURL, std::string_view key,
                                                       const Value& fid) {
    if (forumURL.empty() || key.empty()) return {};
    return LoadArrayFromFileDirNameForumURL(arrayKey(key, fid), kZBCacheFolderLong, ForumOwnerKey(forumURL));
}

// ---- user profiles

bool ZBCacheManager::SaveForumUserInfoForumURLUserName(const Value& dict, std::string_view forumURL,
                                                       std::string_view userName) {
    if (forumURL.empty() || userName.empty() || !dict.isDict()) return false;
    return SaveDictToFileFileNameDirNameForumURL(dict, "VTR_CACHE_FORUM_USER:" + str(userName), kZBCacheFolderShort,
                                                 ForumOwnerKey(forumURL));
}

Value ZBCacheManager::LoadForumUserInfoUserName(std::string_view forumURL, std::string_view userName) {
    if (forumURL.empty() || userName.empty()) return {};
    return LoadDictFromFileDirNameForumURL("VTR_CACHE_FORUM_USER:" + str(userName), kZBCacheFolderShort,
                                           ForumOwnerKey(forumURL));
}

void ZBCacheManager::RemoveForumUserInfoUserName(std::string_view forumURL, std::string_view userName) {
    if (forumURL.empty() || userName.empty()) return;
    RemoveDictFromFileDirNameForumURL("VTR_CACHE_FORUM_USER:" + str(userName), kZBCacheFolderShort,
                                      ForumOwnerKey(forumURL));
}

// ---- topics, pages and cells

bool ZBCacheManager::SaveTopicInfoForumURLTopicID(const Value& dict, std::string_view forumURL, const Value& topicID) {
    if (forumURL.empty() || !dict.isDict() || topicID.isNull()) return false;
    return SaveDictToFileFileNameDirNameForumURL(dict, topicKey(forumURL, topicID), kZBCacheFolderShort,
                                                 ForumOwnerKey(forumURL));
}

Value ZBCacheManager::LoadTopicInfoTopicID(std::string_view forumURL, const Value& topicID) {
    if (forumURL.empty() || topicID.isNull()) return {};
    return LoadDictFromFileDirNameForumURL(topicKey(forumURL, topicID), kZBCacheFolderShort, ForumOwnerKey(forumURL));
}

bool ZBCacheManager::SaveTopicPageForumURLTopicIDPageNum(const Value& posts, std::string_view forumURL,
                                                         const Value& topicID, const Value& pageNum) {
    if (forumURL.empty() || !posts.isArray() || topicID.isNull() || pageNum.isNull()) return false;
    return SaveArrayToFileFileNameDirNameForumURL(posts, pageKey(forumURL, topicID, pageNum), kZBCacheFolderShort,
                                                  ForumOwnerKey(forumURL));
}

Value ZBCacheManager::LoadTopicPageTopicIDPageNum(std::string_view forumURL, const Value& topicID,
                                                  const Value& pageNum) {
    if (forumURL.empty() || topicID.isNull() || pageNum.isNull()) return {};
    return LoadArrayFromFileDirNameForumURL(pageKey(forumURL, topicID, pageNum), kZBCacheFolderShort,
                                            ForumOwnerKey(forumURL));
}

bool ZBCacheManager::SaveTopicPageCellForumURLTopicIDPageNum(const Value& cells, std::string_view forumURL,
                                                             const Value& topicID, const Value& pageNum) {
    if (forumURL.empty() || !cells.isArray() || topicID.isNull() || pageNum.isNull()) return false;
    return SaveArrayToFileFileNameDirNameForumURL(cells, pageKey(forumURL, topicID, pageNum) + "_CELLS",
                                                  kZBCacheFolderShort, ForumOwnerKey(forumURL));
}

Value ZBCacheManager::LoadTopicPageCellTopicIDPageNum(std::string_view forumURL, const Value& topicID,
                                                      const Value& pageNum) {
    if (forumURL.empty() || topicID.isNull() || pageNum.isNull()) return {};
    return LoadArrayFromFileDirNameForumURL(pageKey(forumURL, topicID, pageNum) + "_CELLS", kZBCacheFolderShort,
                                            ForumOwnerKey(forumURL));
}

void ZBCacheManager::RemoveTopicPageCellTopicIDPageNum(std::string_view forumURL, const Value& topicID,
                                                       const Value& pageNum) {
    if (forumURL.empty() || topicID.isNull() || pageNum.isNull()) return;
    RemoveArrayFromFileDirNameForumURL(pageKey(forumURL, topicID, pageNum) + "_CELLS", kZBCacheFolderShort,
                                       ForumOwnerKey(forumURL));
}

// ---- animated avatars

namespace {
std::string gifKey(std::string_view forumURL, std::string_view gifURL) {
    return "VTR_CACHE_FORUM:" + str(forumURL) + "_GIFICON:" + str(gifURL);
}
}  // namespace

bool ZBCacheManager::SaveUserGifIconGifURLForumURL(const gfx::Image& animation, std::string_view gifURL,
                                                   std::string_view forumURL) {
    if (animation.isNull() || gifURL.empty() || forumURL.empty()) return false;
    std::vector<gfx::Image> frames;
    frames.reserve(animation.frameCount());
    for (size_t i = 0; i < animation.frameCount(); ++i) frames.push_back(animation.frame(i));
    return SaveUserGifIconImagesGifURLForumURLWithDuration(frames, gifURL, forumURL,
                                                           static_cast<float>(animation.duration()));
}

bool ZBCacheManager::SaveUserGifIconImagesGifURLForumURLWithDuration(const std::vector<gfx::Image>& frames,
                                                                     std::string_view gifURL,
                                                                     std::string_view forumURL, float duration) {
    if (frames.empty() || gifURL.empty() || forumURL.empty()) return false;
    Value icon = Value::dict();
    int number = 0;
    for (const auto& frame : frames) {
        if (frame.isNull()) continue;
        auto png = frame.encodePNG();
        if (!png.ok()) continue;  // a frame without PNG data uses no number
        icon.set(std::to_string(number++), Value::data(std::move(png).value()));
    }
    icon.set(kDuration, Value(static_cast<double>(duration)));
    return SaveDictToFileFileNameDirNameForumURL(icon, gifKey(forumURL, gifURL), kZBCacheFolderTempImage,
                                                 ForumOwnerKey(forumURL));
}

std::optional<ZBGifIcon> ZBCacheManager::LoadUserGifIconForumURL(std::string_view gifURL,
                                                                  std::string_view forumURL) {
    if (gifURL.empty() || forumURL.empty()) return std::nullopt;
    Value icon = LoadDictFromFileDirNameForumURL(gifKey(forumURL, gifURL), kZBCacheFolderTempImage,
                                                 ForumOwnerKey(forumURL));
    if (!icon.isDict()) return std::nullopt;
    ZBGifIcon result;
    result.duration = icon[kDuration].doubleValue();
    // Entries "0" up to the number of entries less 2: one entry is the duration.
    size_t count = icon.size() > 0 ? icon.size() - 1 : 0;
    for (size_t i = 0; i < count; ++i) {
        const Value& png = icon[std::to_string(i)];
        if (!png.isData()) continue;
        auto image = gfx::Image::decode(png.bytes());
        if (image.ok()) result.frames.push_back(std::move(image).value());
    }
    if (result.frames.empty()) return std::nullopt;
    return result;
}

// ---- drafts

void ZBCacheManager::SaveDraftForumURL(const Value& draft, std::string_view key) {
    if (!draft.isDict() || key.empty()) return;
    impl_->settings().set(kZBHasDraftKey, Value(true));
    SaveDictToFileFileNameDirNameForumURL(draft, kDraftRecordKey, kZBCacheFolderLong, key);
}

Value ZBCacheManager::loadDraft(std::string_view key) {
    impl_->settings().set(kZBHasDraftKey, Value(false));
    if (key.empty()) return {};
    return LoadDictFromFileDirNameForumURL(kDraftRecordKey, kZBCacheFolderLong, key);
}

// ---- icons and images

bool ZBCacheManager::SaveIconIconDataIconURL(std::string_view forumURL, std::string_view bytes,
                                             std::string_view iconURL) {
    if (forumURL.empty() || iconURL.empty()) return false;
    return SaveDataToFileFileNameDirNameForumURL(bytes, "VTR_CACHE_FORUM:" + str(forumURL) + "_ICON:" + str(iconURL),
                                                 kZBCacheFolderShort, ForumOwnerKey(forumURL));
}

std::optional<core::Bytes> ZBCacheManager::LoadIconIconURL(std::string_view forumURL, std::string_view iconURL) {
    if (forumURL.empty() || iconURL.empty()) return std::nullopt;
    return LoadDataFromFileDirNameForumURL("VTR_CACHE_FORUM:" + str(forumURL) + "_ICON:" + str(iconURL),
                                           kZBCacheFolderShort, ForumOwnerKey(forumURL));
}

bool ZBCacheManager::SaveImageImageDataImageURL(std::string_view forumURL, std::string_view bytes,
                                                std::string_view imageURL) {
    if (forumURL.empty() || imageURL.empty()) return false;
    return SaveDataToFileFileNameDirNameForumURL(
        bytes, "VTR_CACHE_FORUM:" + str(forumURL) + "_IMAGE:" + str(imageURL), kZBCacheFolderShort,
        ForumOwnerKey(forumURL));
}

std::optional<core::Bytes> ZBCacheManager::LoadImageImageURL(std::string_view forumURL, std::string_view imageURL) {
    if (forumURL.empty() || imageURL.empty()) return std::nullopt;
    return LoadDataFromFileDirNameForumURL("VTR_CACHE_FORUM:" + str(forumURL) + "_IMAGE:" + str(imageURL),
                                           kZBCacheFolderShort, ForumOwnerKey(forumURL));
}

// ==================================================================== clearing

void ZBCacheManager::ClearCache() { impl_->removeFolder(core::Paths::cache() + "/" + kZBCacheFolderShort); }

void ZBCacheManager::ClearLongTermCache() { impl_->removeFolder(core::Paths::cache() + "/" + kZBCacheFolderLong); }

void ZBCacheManager::ClearCookie() { impl_->removeFolder(core::Paths::cache() + "/" + kZBCacheFolderCookie); }

void ZBCacheManager::ClearForumCacheFiles(std::string_view owner) {
    if (auto dir = Impl::ownerDirectory(kZBCacheFolderShort, owner)) impl_->removeFolder(*dir);
}

void ZBCacheManager::ClearForumCache(std::string_view forumURL) {
    if (forumURL.empty()) return;
    ClearForumCacheFiles(ForumOwnerKey(forumURL));
}
