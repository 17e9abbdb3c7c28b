// The cache store's instance and its record files.
#include "services/ZBCacheManager.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "core/Files.h"
#include "core/Hash.h"
#include "core/Plist.h"
#include "core/Settings.h"
#include "core/StorageTrouble.h"
#include "core/Worker.h"
#include "crypto/Crypto.h"
#include "keychain/Keychain.h"
#include "services/ZBCacheManagerImpl.h"

namespace {

using core::Value;

// Records larger than this are treated as damaged (avatars and thread pages
// stay far below it).
constexpr size_t kMaxRecordBytes = 64u << 20;

// Keys of the envelope each record file holds.
constexpr const char* kEnvelopeOwner = "owner";
// The full key is stored because the file's name is only its hash. readEnvelope compares it, and
// the owner, to tell apart two records that hash to the same name.
constexpr const char* kEnvelopeKey = "key";
// The payload sits one level down, so a record may be a dictionary, an array or raw data without
// mixing with the owner and key entries.
constexpr const char* kEnvelopeValue = "value";

// Constant because a draft's own key is used as the owner: every draft has a folder to itself,
// holding this one record.
constexpr const char* kDraftRecordKey = "draft";
// Takes the place of an empty account name in cookieKey, which gives
// "VTR_CACHE_FORUM_COOKIE:guest".
constexpr const char* kGuest = "guest";
// The one entry of a stored animation that is not a frame. Frames are named by numbers, so the two
// cannot collide, and the loader counts on there being exactly one such entry.
constexpr const char* kDuration = "duration";

// True while an instance exists. create() claims it and the destructor gives it back, so instances
// may follow one another but not overlap.
std::atomic<bool> gInstanceAlive{false};

// "%@" of an identifier given by the caller.
std::string text(const Value& v) { return v.description(); }
// A forum id, "-1" when none was given.
std::string fidText(const Value& fid) { return fid.isNull() ? std::string("-1") : fid.description(); }

std::string str(std::string_view s) { return std::string(s); }

}  // namespace

// ===================================================================== instance

core::Settings& ZBCacheManager::Impl::settings() {
    // Settings passed in the options win over the process-wide ones, so an instance can run
    // against its own set.
    return options.settings ? *options.settings : core::Settings::shared();
}

ZBCacheManager::ZBCacheManager(Options options) : impl_(std::make_unique<Impl>(options)) {}

// Gives the claim back so that a later create() can succeed. The object behind sharedInstance()
// never gets here, so once that one exists create() fails for the rest of the process.
ZBCacheManager::~ZBCacheManager() { gInstanceAlive.store(false); }

core::Result<std::unique_ptr<ZBCacheManager>> ZBCacheManager::create() { return create(Options()); }

core::Result<std::unique_ptr<ZBCacheManager>> ZBCacheManager::create(Options options) {
    bool expected = false;
    // Test and claim are one atomic step: of two threads arriving together, one changes false to
    // true and goes on, the other finds true and gets the error. The refused call builds no
    // object, so no destructor runs that would release the winner's claim.
    if (!gInstanceAlive.compare_exchange_strong(expected, true))
        return core::Error("ZBCacheManager", 1, "Attempted to allocate a second instance of a singleton.");
    return std::unique_ptr<ZBCacheManager>(new ZBCacheManager(options));
}

ZBCacheManager& ZBCacheManager::sharedInstance() {
    // Never destroyed: workers may still use it while the program exits.
    static ZBCacheManager* instance = [] {
        // This goes through create() like any other caller, so it fails when an instance made
        // directly by create() is still alive. The static's initializer runs once, even when
        // several threads make the first call together.
        auto made = create();
        if (!made.ok()) {
            std::fprintf(stderr, "ZBCacheManager: %s\n", made.error().message.c_str());
            // The method returns a reference and has no way to report a failure, so it ends the
            // process here.
            std::abort();
        }
        // release() drops the unique_ptr's ownership without destroying the object, which keeps
        // the instance and its claim for the life of the process.
        return std::move(made).value().release();
    }();
    return *instance;
}

// ============================================================ file primitives

std::optional<std::string> ZBCacheManager::Impl::ownerDirectory(std::string_view folder, std::string_view owner) {
    // The folder name goes into the path as given and so has to be a single component. The owner
    // is usually an address with slashes in it, and enters only as a hash.
    if (!core::isSafeComponent(folder)) return std::nullopt;
    return core::Paths::cache() + "/" + str(folder) + "/" + core::stringHashSigned(owner);
}

// A refused folder name gives an empty string here, where the internal form gives nullopt. Callers
// have to test for it before they append to the path.
std::string ZBCacheManager::OwnerDirectory(std::string_view folder, std::string_view owner) {
    return Impl::ownerDirectory(folder, owner).value_or(std::string());
}

// Writes one record file. The caller holds fileWriteLock and has checked the folder name and the
// payload; this is apart from writeRecord so that updateRecord can read, change and write under a
// single hold of the lock.
core::Status ZBCacheManager::Impl::writeRecordLocked(const std::string& dir, std::string_view owner,
                                                     std::string_view key, const Value& payload) {
    Value envelope = Value::dict();
    envelope.set(kEnvelopeOwner, Value(owner));
    envelope.set(kEnvelopeKey, Value(key));
    envelope.set(kEnvelopeValue, payload);
    // Serialized before the disk is touched: a payload that a property list cannot express leaves
    // the folder and any older file as they were.
    auto xml = core::plist::toXml(envelope);
    if (!xml.ok()) return ZBCacheError(kZBCacheWriteFailed, "writing the record as a property list", xml.error());
    // A refusal of the disk (full, read-only) is also said to the user, once.
    if (auto made = core::createDirectories(dir, core::Access::Private); !made.ok()) {
        core::noteStorageRefused(made.error());
        return ZBCacheError(kZBCacheWriteFailed, "making the record's folder", made.error());
    }
    // No write of ours runs in the folder now (the caller holds the file lock).
    if (openedFolders.insert(dir).second) (void)core::removeLeftoverTemporariesIn(dir);
    // The file is replaced as a whole, which is what lets readRecord work without the lock: it
    // sees the old record or the new one, not a mixture.
    auto written = core::writeFileAtomic(dir + "/" + core::stringHashSigned(key), *xml, core::Access::Private);
    if (!written.ok()) {
        core::noteStorageRefused(written.error());
        return ZBCacheError(kZBCacheWriteFailed, "writing the record file", written.error());
    }
    return core::okStatus();
}

// The way in for a plain write. It checks its input first, then takes the file lock and leaves the
// rest to writeRecordLocked.
core::Status ZBCacheManager::Impl::writeRecord(std::string_view folder, std::string_view owner, std::string_view key,
                                               const Value& payload) {
    auto dir = ownerDirectory(folder, owner);
    if (!dir) return ZBCacheError(kZBCacheRefused, "the folder name is not one path component");
    // A null payload is refused because null is what readRecord answers for "no such record"; once
    // stored, it could not be told from a missing one.
    if (payload.isNull()) return ZBCacheError(kZBCacheRefused, "nothing to save");
    std::lock_guard<std::mutex> lock(fileWriteLock);
    return writeRecordLocked(*dir, owner, key, payload);
}

namespace {

// What a record file holds for the asked keys.
enum class FileState { Missing, Ours, OtherRecord, Damaged };

// Reads the record file at `path`: its value when it belongs to (owner, key).
FileState readEnvelope(const std::string& path, std::string_view owner, std::string_view key, Value* value) {
    // Missing is kept apart from Damaged for removeRecord, which deletes a damaged file and has
    // nothing to do for a missing one. To the readers both mean that there is no record.
    if (!core::fileExists(path)) return FileState::Missing;
    auto bytes = core::readFile(path, kMaxRecordBytes, core::Links::Refuse);
    // A file that vanished between the check and the read is simply not there;
    // an unreadable or damaged one is nobody's record.
    if (!bytes.ok()) return core::fileExists(path) ? FileState::Damaged : FileState::Missing;
    auto parsed = core::plist::parse(*bytes, kMaxRecordBytes);
    if (!parsed.ok() || !parsed->isDict()) return FileState::Damaged;
    const Value& o = (*parsed)[kEnvelopeOwner];
    const Value& k = (*parsed)[kEnvelopeKey];
    // An envelope has to name its owner and key as strings and have a value entry. Without these
    // nobody can tell whose record it is, so it counts as damaged.
    if (!o.isString() || !k.isString() || !parsed->has(kEnvelopeValue)) return FileState::Damaged;
    // Another owner or record key whose hash is the same: not this record.
    if (o.str() != owner || k.str() != key) return FileState::OtherRecord;
    // The pointer may be null: removeRecord wants only the state. In every state but Ours the
    // caller's value is left untouched.
    if (value) *value = (*parsed)[kEnvelopeValue];
    return FileState::Ours;
}

}  // namespace

// Returns the payload, or null for a refused folder, a missing file, a damaged one, or a file that
// belongs to another key with the same hash. Callers cannot tell these cases apart.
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
    // Taken before the file is examined and held until it is removed. Otherwise a write could put
    // a new record in place between the check and the removal, and that record would be deleted.
    std::lock_guard<std::mutex> lock(fileWriteLock);
    // A file holding another record whose key shares the hash stays; a damaged
    // one goes.
    FileState state = readEnvelope(path, owner, key, nullptr);
    if (state == FileState::Missing || state == FileState::OtherRecord) return;
    (void)core::removeFile(path);
}

// Changes a record in place. Reading, the callback and writing happen under one hold of the file
// lock, so of two threads that each set a different entry, the second starts from the first one's
// result and neither entry is lost.
core::Status ZBCacheManager::Impl::updateRecord(std::string_view folder, std::string_view owner,
                                                std::string_view key, const std::function<bool(Value&)>& change) {
    auto dir = ownerDirectory(folder, owner);
    if (!dir) return ZBCacheError(kZBCacheRefused, "the folder name is not one path component");
    // This is a plain std::mutex, which one thread cannot take twice. The callback must therefore
    // not call anything that writes or removes records, and the write below uses
    // writeRecordLocked, not writeRecord.
    std::lock_guard<std::mutex> lock(fileWriteLock);
    Value current;
    // With no usable record the callback gets null and decides what to start from. A damaged file
    // is simply replaced by what the callback makes.
    if (readEnvelope(*dir + "/" + core::stringHashSigned(key), owner, key, &current) != FileState::Ours)
        current = Value();
    // A callback that returns false stops the update before anything is written; the file on disk
    // keeps its content.
    if (!change(current)) return ZBCacheError(kZBCacheRefused, "the change was refused");
    return writeRecordLocked(*dir, owner, key, current);
}

// Waits for a running write to finish before the tree goes. Reads do not wait, so during the
// removal a reader may find one record gone and the next still there.
void ZBCacheManager::Impl::removeFolder(const std::string& path) {
    std::lock_guard<std::mutex> lock(fileWriteLock);
    if (core::fileExists(path)) (void)core::removeTree(path);
}

// ======================================================= generic file operations

bool ZBCacheManager::SaveDictToFileFileNameDirNameForumURL(const Value& dict, std::string_view fileName,
                                                           std::string_view dirName, std::string_view owner) {
    // The type is checked before the write, so a wrong value does not replace a good record
    // already stored under the name.
    if (!dict.isDict()) return false;
    // The owner is used exactly as given. Records kept per account need the forum's owner key
    // here, not its bare address, or the loads that use the owner key will look in a different
    // folder.
    return impl_->writeRecord(dirName, owner, fileName, dict).ok();
}

Value ZBCacheManager::LoadDictFromFileDirNameForumURL(std::string_view fileName, std::string_view dirName,
                                                      std::string_view owner) {
    Value v = impl_->readRecord(dirName, owner, fileName);
    // Records of all types share one namespace within a folder and owner, so a name may hold an
    // array or data. Such a record reads as null here and stays on disk.
    return v.isDict() ? v : Value();
}

void ZBCacheManager::RemoveDictFromFileDirNameForumURL(std::string_view fileName, std::string_view dirName,
                                                       std::string_view owner) {
    impl_->removeRecord(dirName, owner, fileName);
}

Value ZBCacheManager::LoadArrayFromFileDirNameForumURL(std::string_view fileName, std::string_view dirName,
                                                       std::string_view owner) {
    Value v = impl_->readRecord(dirName, owner, fileName);
    // Null means that there is no list, and an empty array is a list with nothing in it. The page
    // loops below depend on this difference.
    return v.isArray() ? v : Value();
}

bool ZBCacheManager::SaveDataToFileFileNameDirNameForumURL(std::string_view bytes, std::string_view fileName,
                                                           std::string_view dirName, std::string_view owner) {
    // Wrapping the bytes as data marks the record's type, so the dictionary and array loads reject
    // it and only the data load returns it.
    return impl_->writeRecord(dirName, owner, fileName, Value::data(core::Bytes(bytes))).ok();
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
    return boundForum(forumURL).ownerKey();
}

namespace {
// The account is part of the key because cookie records use the bare forum address as their owner.
// The cookies of a forum's accounts thus lie in one folder, a file for each account name.
std::string cookieKey(std::string_view account) {
    return "VTR_CACHE_FORUM_COOKIE:" + (account.empty() ? std::string(kGuest) : str(account));
}
// Without a forum id the key ends in "-1", so the information on the forum as a whole has its own
// record next to those of its sections.
std::string infoKey(std::string_view url, const Value& fid) {
    return "VTR_CACHE_FORUM:" + str(url) + "_INFO_Key:" + fidText(fid);
}
// The forum's address is not in this key; the owner's folder already separates forums and
// accounts. Key "x" with id 5 gives "VTR_CACHE_FORUM_DICT:5_Key:x".
std::string dictKey(std::string_view key, const Value& fid) {
    return "VTR_CACHE_FORUM_DICT:" + fidText(fid) + "_Key:" + str(key);
}
// Differs from dictKey in its prefix, so a list and a dictionary saved under the same key and id
// are two records.
std::string arrayKey(std::string_view key, const Value& fid) {
    return "VTR_CACHE_FORUM_ARRAY:" + fidText(fid) + "_Key:" + str(key);
}
// The part of a list written page by page that holds its page `page` (1 on).
std::string arrayPartKey(std::string_view key, const Value& fid, int64_t page) {
    // For key "x", id 5 and page 2 this is "VTR_CACHE_FORUM_ARRAY:5_Key:x_Part:2". Page 0 has no
    // part key: it is the record under arrayKey itself.
    return arrayKey(key, fid) + "_Part:" + std::to_string(page);
}
// Also the stem of the page keys. Saving, loading and removing have to build it from the same
// spelling of the address, since the text is hashed and compared as it stands.
std::string topicKey(std::string_view url, const Value& topicID) {
    return "VTR_CACHE_FORUM:" + str(url) + "_TOPIC:" + text(topicID);
}
// Page 3 of topic 12 ends in "_TOPIC:12_PAGE:3"; the record of that page's cells adds "_CELLS" to
// it.
std::string pageKey(std::string_view url, const Value& topicID, const Value& pageNum) {
    return topicKey(url, topicID) + "_PAGE:" + text(pageNum);
}
}  // namespace

// ---- cookie lists

namespace {
// The in-memory map covers all forums, so its key has to carry the address, which for a file is
// given by the owner. The line break separates the two parts.
std::string unsavedCookieKey(std::string_view forumURL, std::string_view account) {
    return str(forumURL) + "\n" + cookieKey(account);
}

// The keychain item of the key: beside the credential item, never changed
// between versions so that the next run opens the files again.
constexpr const char* kCookieBoxKeyService = "Zubrik Credentials";
// Changing this name or the service name would make the lookup miss the stored key. A new key
// would then be made, and cookie files sealed with the former one would no longer open.
constexpr const char* kCookieBoxKeyAccount = "Zubrik Session Cookie Key";
}  // namespace

// Finds the key that seals the cookie files, or makes one, and remembers the outcome. The lock is
// held for the whole search, so two threads cannot each create a key and leave files sealed with
// the one that was overwritten.
std::optional<core::Bytes> ZBCacheManager::Impl::cookieBoxKey() {
    std::lock_guard<std::mutex> lock(cookieBoxKeyLock);
    if (cookieBoxKeyAsked) return cookieBoxKeyBytes;
    // Set before the outcome is known, so a failure is remembered too: the keychain is asked once
    // per instance, and without a key cookies stay in memory for as long as the instance lives.
    cookieBoxKeyAsked = true;
    keychain::Keychain& keys = options.keychain ? *options.keychain : keychain::Keychain::shared();
    auto found = keys.get(kCookieBoxKeyService, kCookieBoxKeyAccount);
    // Three outcomes: an item of the right size is the key; a missing item or one of another size
    // leads to a new key; any other keychain error leaves no key. In the last case an item may
    // well exist, and writing a new one would cut off the files sealed with it.
    if (found.ok() && found->size() == crypto::kBoxKeySize) {
        cookieBoxKeyBytes = std::move(found).value();
    } else if (found.ok() || found.error().is(keychain::kErrorDomain, keychain::NotFound)) {
        // No key yet (or an item that holds none, which opens nothing): a new one.
        auto fresh = crypto::randomBytes(crypto::kBoxKeySize);
        // The fresh key is used only once the keychain has stored it. Files sealed with a key that
        // was not kept could not be opened in the next run.
        if (fresh.ok() && keys.set(kCookieBoxKeyService, kCookieBoxKeyAccount, *fresh).ok())
            cookieBoxKeyBytes = std::move(fresh).value();
    }
    return cookieBoxKeyBytes;
}

// Turns a cookie list into one sealed data value. If there is no key, or serializing or sealing
// fails, the answer is nullopt, and the callers treat all of these as having nothing to seal with.
std::optional<Value> ZBCacheManager::Impl::sealedCookies(const Value& list) {
    auto key = cookieBoxKey();
    if (!key) return std::nullopt;
    auto bytes = core::plist::toBinary(list);
    if (!bytes.ok()) return std::nullopt;
    auto box = crypto::sealBox(*bytes, *key);
    if (!box.ok()) return std::nullopt;
    // The result is data, not an array. LoadForumCookieAccount relies on this to tell a sealed
    // record from a list stored in the clear.
    return Value::data(std::move(box).value());
}

// The reverse of sealedCookies. Whatever fails, be it the key, the record's type, the opening or
// the parsing, the result is null, which callers see as having no saved cookies.
Value ZBCacheManager::Impl::openedCookies(const Value& record) {
    auto key = cookieBoxKey();
    if (!key || !record.isData()) return {};
    auto plain = crypto::openBox(record.bytes(), *key);
    if (!plain.ok()) return {};
    auto list = core::plist::parse(*plain, kMaxRecordBytes);
    return list.ok() && list->isArray() ? std::move(list).value() : Value();
}

// Returns true only when the sealed list is on disk. On false after valid input the list is still
// usable in this run, because it is held in unsavedCookies.
bool ZBCacheManager::SaveForumCookieForumURLAccount(const Value& cookies, std::string_view forumURL,
                                                    std::string_view account) {
    if (forumURL.empty() || !cookies.isArray()) return false;
    const std::string key = cookieKey(account);
    bool written = false;
    if (auto sealed = impl_->sealedCookies(cookies)) {
        written = impl_->writeRecord(kZBCacheFolderCookie, forumURL, key, *sealed).ok();
    } else {
        // No key to seal with: the list stays in memory, and an older file of
        // it (a sealed one from when there was a key) goes.
        impl_->removeRecord(kZBCacheFolderCookie, forumURL, key);
    }
    // A list the disk refused is kept in memory: without it every call after
    // a login would go without the session and log in again, endlessly.
    std::lock_guard<std::mutex> lock(impl_->cookieLock);
    // The loader asks the memory first, so after a successful write the entry has to go; left
    // there, an older list would hide the newer file.
    if (written) impl_->unsavedCookies.erase(unsavedCookieKey(forumURL, account));
    else impl_->unsavedCookies[unsavedCookieKey(forumURL, account)] = cookies;
    return written;
}

Value ZBCacheManager::LoadForumCookieAccount(std::string_view forumURL, std::string_view account) {
    if (forumURL.empty()) return {};
    {
        std::lock_guard<std::mutex> lock(impl_->cookieLock);
        auto it = impl_->unsavedCookies.find(unsavedCookieKey(forumURL, account));
        // An entry exists only if the latest save did not reach the disk, so it is newer than
        // whatever the file holds and wins over it.
        if (it != impl_->unsavedCookies.end()) return it->second;
    }
    const std::string key = cookieKey(account);
    const Value stored = impl_->readRecord(kZBCacheFolderCookie, forumURL, key);
    // Anything but an array goes this way: a sealed record is opened, and a missing one, being
    // null, comes back as null.
    if (!stored.isArray()) return impl_->openedCookies(stored);
    // A list an earlier version kept in the clear: sealed in its place unless a
    // save came first (the file holds the later list then), or kept in memory
    // without a key; the clear file does not stay either way.
    if (auto sealed = impl_->sealedCookies(stored)) {
        (void)impl_->updateRecord(kZBCacheFolderCookie, forumURL, key, [&](Value& current) {
            // The record was read without the lock, so it is compared again now that updateRecord
            // holds it. If a save has replaced it since, returning false leaves that newer list
            // alone.
            if (current != stored) return false;
            current = std::move(*sealed);
            return true;
        });
    } else {
        (void)SaveForumCookieForumURLAccount(stored, forumURL, account);
    }
    return stored;
}

void ZBCacheManager::ClearForumCookieAccount(std::string_view forumURL, std::string_view account) {
    if (forumURL.empty()) return;
    {
        // The block ends before removeRecord takes the file lock, so the two locks are not held
        // together. Both places have to be cleared, since a list left in memory would still be
        // returned by the next load.
        std::lock_guard<std::mutex> lock(impl_->cookieLock);
        impl_->unsavedCookies.erase(unsavedCookieKey(forumURL, account));
    }
    impl_->removeRecord(kZBCacheFolderCookie, forumURL, cookieKey(account));
}

// ---- records of a bound forum
//
// The reads by address bind the forum's account in use at the moment of the
// call; the ForumRef forms use the account the operation was bound with.

ForumRef ZBCacheManager::boundForum(std::string_view forumURL) {
    // Pairs the address with the account configured for it right now. An operation that outlasts a
    // change of account should bind once and pass the ForumRef on, or its later steps would use
    // another owner folder.
    ForumRef forum;
    forum.url = str(forumURL);
    Value account = LoadForumConfigStringForumURL(kZBCurrentAccountKey, forumURL);
    // A missing account becomes an empty name, the same as a guest's, so both lead to the same
    // owner key.
    forum.account = account.isNull() ? std::string() : account.description();
    return forum;
}

namespace {
// A write's input rule: the error that names what is missing.
core::Status zbCacheRule(bool holds, std::string_view step, std::string_view missing) {
    // Used with ZB_TRY_STATUS, which leaves the saving method at the first rule that fails. A
    // failed rule reads like "saving the topic: no topic id".
    if (holds) return core::okStatus();
    return ZBCacheError(kZBCacheRefused, str(step) + ": " + str(missing));
}
}  // namespace

// The common end of the saves bound to a forum: the record goes under the forum's owner key, and a
// failure comes back with the name of the step in front.
core::Status ZBCacheManager::saveRecord(std::string_view step, std::string_view folder, const ForumRef& forum,
                                        const std::string& key, const Value& payload) {
    core::Status written = impl_->writeRecord(folder, forum.ownerKey(), key, payload);
    if (written.ok()) return written;
    core::Error e = std::move(written).error();
    // Only the message is extended. The error keeps its code, so a caller can still tell refused
    // input from a failed write.
    e.message = str(step) + ": " + e.message;
    return e;
}

// ---- forum information

core::Status ZBCacheManager::SaveForumInfoForumURLForumID(const Value& dict, const ForumRef& forum, const Value& fid) {
    ZB_TRY_STATUS(zbCacheRule(!forum.empty(), "saving the forum information", "no forum address"));
    // There is no rule for the forum id: null is allowed and selects the "-1" record.
    ZB_TRY_STATUS(zbCacheRule(dict.isDict(), "saving the forum information", "not a dictionary"));
    return saveRecord("saving the forum information", kZBCacheFolderShort, forum, infoKey(forum.url, fid), dict);
}

Value ZBCacheManager::LoadForumInfoForumID(const ForumRef& forum, const Value& fid) {
    if (forum.empty()) return {};
    // The key and the owner are built by the same helpers as in the save, so a different account
    // gets its own copy of the information.
    return LoadDictFromFileDirNameForumURL(infoKey(forum.url, fid), kZBCacheFolderShort, forum.ownerKey());
}

// Sets one entry in the record that SaveForumInfoForumURLForumID writes whole. It goes through
// updateRecord, so the other entries survive and saves of different entries from several threads
// do not undo each other.
core::Status ZBCacheManager::SaveForumInfoKeyKeyForumURLForumID(const Value& value, std::string_view key,
                                                                const ForumRef& forum, const Value& fid) {
    const std::string step = "saving \"" + str(key) + "\" of the forum information";
    ZB_TRY_STATUS(zbCacheRule(!forum.empty(), step, "no forum address"));
    ZB_TRY_STATUS(zbCacheRule(!key.empty(), step, "no key"));
    ZB_TRY_STATUS(zbCacheRule(!value.isNull(), step, "no value"));
    core::Status written = impl_->updateRecord(kZBCacheFolderShort, forum.ownerKey(), infoKey(forum.url, fid),
                                               [&](Value& info) {
                                                   // The record may be absent, damaged or of another
                                                   // type. The new entry then starts a fresh dictionary
                                                   // and is its only content.
                                                   if (!info.isDict()) info = Value::dict();
                                                   info.set(str(key), value);
                                                   return true;
                                               });
    if (written.ok()) return written;
    core::Error e = std::move(written).error();
    // updateRecord is called directly, not through saveRecord, so the step has to be put in front
    // of the message here.
    e.message = step + ": " + e.message;
    return e;
}

Value ZBCacheManager::LoadForumInfoKeyKeyForumID(const ForumRef& forum, std::string_view key, const Value& fid) {
    if (forum.empty() || key.empty()) return {};
    // The entry is returned by value, so it does not depend on the dictionary loaded for this one
    // lookup. A missing record and a missing entry both end as null.
    return LoadForumInfoForumID(forum, fid)[key];
}

Value ZBCacheManager::LoadForumInfoKeyKeyForumID(std::string_view forumURL, std::string_view key, const Value& fid) {
    // Tested before boundForum, which would otherwise look up the configuration of an empty
    // address.
    if (forumURL.empty() || key.empty()) return {};
    return LoadForumInfoKeyKeyForumID(boundForum(forumURL), key, fid);
}

// ---- private messages

core::Status ZBCacheManager::SaveForumMessageForumURLMessageID(const Value& dict, const ForumRef& forum,
                                                               const Value& messageID) {
    const char* step = "saving the message";
    ZB_TRY_STATUS(zbCacheRule(!forum.empty(), step, "no forum address"));
    ZB_TRY_STATUS(zbCacheRule(dict.isDict(), step, "not a dictionary"));
    // Unlike a forum id, a message id is required for a save; without one, messages would
    // overwrite each other in a single record.
    ZB_TRY_STATUS(zbCacheRule(!messageID.isNull(), step, "no message id"));
    return saveRecord(step, kZBCacheFolderShort, forum, "VTR_CACHE_FORUM_MESSAGE:" + text(messageID), dict);
}

Value ZBCacheManager::LoadForumMessageMessageID(const ForumRef& forum, const Value& messageID) {
    if (forum.empty()) return {};
    std::string id = messageID.isNull() ? std::string("-1") : text(messageID);
    return LoadDictFromFileDirNameForumURL("VTR_CACHE_FORUM_MESSAGE:" + id, kZBCacheFolderShort, forum.ownerKey());
}

Value ZBCacheManager::LoadForumMessageMessageID(std::string_view forumURL, const Value& messageID) {
    if (forumURL.empty()) return {};
    return LoadForumMessageMessageID(boundForum(forumURL), messageID);
}

// ---- forum dictionaries and lists

core::Status ZBCacheManager::saveKeyed(const char* folder, bool asArray, const Value& payload,
                                       const ForumRef& forum, std::string_view key, const Value& fid) {
    // The folder is compared as a std::string, by content; comparing the two char pointers would
    // only compare addresses. A long-term list "x" gives: saving the forum list "x" for long.
    const std::string step = std::string("saving the forum ") + (asArray ? "list" : "dictionary") + " \"" +
                             str(key) + "\"" + (folder == std::string(kZBCacheFolderLong) ? " for long" : "");
    ZB_TRY_STATUS(zbCacheRule(!forum.empty(), step, "no forum address"));
    ZB_TRY_STATUS(zbCacheRule(!key.empty(), step, "no key"));
    ZB_TRY_STATUS(zbCacheRule(asArray ? payload.isArray() : payload.isDict(), step,
                              asArray ? "not an array" : "not a dictionary"));
    // A dictionary is one record and is finished here. Only lists can have parts that need
    // attention after the write.
    if (!asArray) return saveRecord(step, folder, forum, dictKey(key, fid), payload);
    core::Status written = saveRecord(step, folder, forum, arrayKey(key, fid), payload);
    // The whole list is in the record now. The parts of its later pages are
    // emptied, not removed: the list's next page is written as the part after
    // them, and the list reads back up to the first part missing.
    if (written.ok()) {
        // Say a list has parts 1 to 3. The whole list now lies in the first record and the three
        // parts become empty arrays. The next page is saved as part 4, and since no part is
        // missing before it, it is read back after the whole list.
        for (int64_t page = 1;; ++page) {
            const std::string part = arrayPartKey(key, fid, page);
            const Value held = impl_->readRecord(folder, forum.ownerKey(), part);
            // The first number without an array marks the end of the parts. An empty array is
            // still a part, so the loop goes on past it.
            if (!held.isArray()) break;
            // Parts that are already empty are not written again. If emptying one fails, that
            // error is returned, although the list's own record has been written by then.
            if (!held.empty()) ZB_TRY_STATUS(saveRecord(step, folder, forum, part, Value::array()));
        }
    }
    return written;
}

Value ZBCacheManager::loadKeyed(const char* folder, bool asArray, const ForumRef& forum, std::string_view key,
                                const Value& fid) {
    if (forum.empty() || key.empty()) return {};
    if (!asArray) return LoadDictFromFileDirNameForumURL(dictKey(key, fid), folder, forum.ownerKey());
    // A list is read as its pages and joined: [[a, b], [], [c]] comes back as [a, b, c]. Parts
    // emptied by saveKeyed add nothing, so the whole list is not doubled.
    Value pages = loadPages(folder, forum, key, fid);
    if (!pages.isArray()) return pages;
    // Position 0 exists whenever loadPages returns an array, since it pushes the first record
    // before it looks for parts.
    Value list = std::move(*pages.at(0));
    for (size_t page = 1; page < pages.size(); ++page)
        for (const Value& record : pages[page].items()) list.push(record);
    return list;
}

// Collects a list as an array of pages, the first record and then parts 1, 2 and so on. Without
// the first record the result is null, even when parts are still on disk.
Value ZBCacheManager::loadPages(const char* folder, const ForumRef& forum, std::string_view key, const Value& fid) {
    Value first = LoadArrayFromFileDirNameForumURL(arrayKey(key, fid), folder, forum.ownerKey());
    if (!first.isArray()) return first;
    Value pages = Value::array();
    pages.push(std::move(first));
    for (int64_t page = 1;; ++page) {
        Value part = LoadArrayFromFileDirNameForumURL(arrayPartKey(key, fid, page), folder, forum.ownerKey());
        // Reading ends at the first gap: with parts 1, 2 and 4 stored, part 4 is not reached until
        // a part 3 exists.
        if (!part.isArray()) break;
        pages.push(std::move(part));
    }
    return pages;
}

Value ZBCacheManager::LoadForumArrayPagesKeyForumID(std::string_view forumURL, std::string_view key, const Value& fid) {
    if (forumURL.empty() || key.empty()) return {};
    // Returns the pages unjoined, so positions match the page indexes used for saving, including
    // empty pages. Only lists in the short-term folder are read.
    return loadPages(kZBCacheFolderShort, boundForum(forumURL), key, fid);
}

core::Status ZBCacheManager::SaveForumArrayPageForumURLKeyForumID(const Value& page, const ForumRef& forum,
                                                                  std::string_view key, const Value& fid,
                                                                  int64_t pageIndex) {
    // A negative index counts as the first page, and therefore restarts the list like page 0 does.
    if (pageIndex < 0) pageIndex = 0;
    const std::string step = "saving page " + std::to_string(pageIndex) + " of the forum list \"" + str(key) + "\"";
    ZB_TRY_STATUS(zbCacheRule(!forum.empty(), step, "no forum address"));
    ZB_TRY_STATUS(zbCacheRule(!key.empty(), step, "no key"));
    ZB_TRY_STATUS(zbCacheRule(page.isArray(), step, "not an array"));
    // A later page is written on its own, without reading or rewriting those before it, so adding
    // to a long list costs only the new page.
    if (pageIndex > 0) return saveRecord(step, kZBCacheFolderShort, forum, arrayPartKey(key, fid, pageIndex), page);
    // A first page starts the list again: the later pages of the one before go.
    core::Status written = saveRecord(step, kZBCacheFolderShort, forum, arrayKey(key, fid), page);
    // The old parts go only after the new first page is on disk. If that write fails, the former
    // list stays complete.
    if (written.ok()) {
        for (int64_t later = 1;; ++later) {
            const std::string part = arrayPartKey(key, fid, later);
            // readRecord gives null for a missing or damaged part, and the loop stops there.
            // Reading stops at the same place, so parts behind such a gap are not joined to the
            // new list.
            if (impl_->readRecord(kZBCacheFolderShort, forum.ownerKey(), part).isNull()) break;
            impl_->removeRecord(kZBCacheFolderShort, forum.ownerKey(), part);
        }
    }
    return written;
}

core::Status ZBCacheManager::SaveForumDictForumURLKeyForumID(const Value& dict, const ForumRef& forum,
                                                             std::string_view key, const Value& fid) {
    // Short-term records are those that ClearCache, and ClearForumCache for one forum, remove.
    return saveKeyed(kZBCacheFolderShort, false, dict, forum, key, fid);
}

Value ZBCacheManager::LoadForumDictKeyForumID(const ForumRef& forum, std::string_view key, const Value& fid) {
    return loadKeyed(kZBCacheFolderShort, false, forum, key, fid);
}

core::Status ZBCacheManager::SaveForumArrayForumURLKeyForumID(const Value& array, const ForumRef& forum,
                                                              std::string_view key, const Value& fid) {
    return saveKeyed(kZBCacheFolderShort, true, array, forum, key, fid);
}

Value ZBCacheManager::LoadForumArrayKeyForumID(const ForumRef& forum, std::string_view key, const Value& fid) {
    return loadKeyed(kZBCacheFolderShort, true, forum, key, fid);
}

Value ZBCacheManager::LoadForumArrayKeyForumID(std::string_view forumURL, std::string_view key, const Value& fid) {
    if (forumURL.empty() || key.empty()) return {};
    // Binds the account in use now and passes on to the ForumRef form, so both read the same
    // record.
    return LoadForumArrayKeyForumID(boundForum(forumURL), key, fid);
}

core::Status ZBCacheManager::SaveForumDictLongTermForumURLKeyForumID(const Value& dict, const ForumRef& forum,
                                                                     std::string_view key, const Value& fid) {
    // The same key as in the short-term folder but a separate record: it survives ClearCache and
    // ClearForumCache and goes with ClearLongTermCache.
    return saveKeyed(kZBCacheFolderLong, false, dict, forum, key, fid);
}

Value ZBCacheManager::LoadForumDictLongTermKeyForumID(const ForumRef& forum, std::string_view key, const Value& fid) {
    return loadKeyed(kZBCacheFolderLong, false, forum, key, fid);
}

Value ZBCacheManager::LoadForumDictLongTermKeyForumID(std::string_view forumURL, std::string_view key,
                                                      const Value& fid) {
    if (forumURL.empty() || key.empty()) return {};
    return LoadForumDictLongTermKeyForumID(boundForum(forumURL), key, fid);
}

core::Status ZBCacheManager::SaveForumArrayLongTermForumURLKeyForumID(const Value& array, const ForumRef& forum,
                                                                      std::string_view key, const Value& fid) {
    return saveKeyed(kZBCacheFolderLong, true, array, forum, key, fid);
}

Value ZBCacheManager::LoadForumArrayLongTermKeyForumID(const ForumRef& forum, std::string_view key,
                                                       const Value& fid) {
    return loadKeyed(kZBCacheFolderLong, true, forum, key, fid);
}

Value ZBCacheManager::LoadForumArrayLongTermKeyForumID(std::string_view forumURL, std::string_view key,
                                                       const Value& fid) {
    if (forumURL.empty() || key.empty()) return {};
    return LoadForumArrayLongTermKeyForumID(boundForum(forumURL), key, fid);
}

// ---- user profiles

core::Status ZBCacheManager::SaveForumUserInfoForumURLUserName(const Value& dict, const ForumRef& forum,
                                                               std::string_view userName) {
    const char* step = "saving the user's profile";
    ZB_TRY_STATUS(zbCacheRule(!forum.empty(), step, "no forum address"));
    ZB_TRY_STATUS(zbCacheRule(!userName.empty(), step, "no user name"));
    ZB_TRY_STATUS(zbCacheRule(dict.isDict(), step, "not a dictionary"));
    // The profile lies in the folder of the signed-in account, so what one account saw of a user
    // is not shown to another.
    return saveRecord(step, kZBCacheFolderShort, forum, "VTR_CACHE_FORUM_USER:" + str(userName), dict);
}

Value ZBCacheManager::LoadForumUserInfoUserName(const ForumRef& forum, std::string_view userName) {
    if (forum.empty() || userName.empty()) return {};
    return LoadDictFromFileDirNameForumURL("VTR_CACHE_FORUM_USER:" + str(userName), kZBCacheFolderShort,
                                           forum.ownerKey());
}

// Works on the account in use at the moment of the call; a copy saved while another account was
// signed in stays.
void ZBCacheManager::RemoveForumUserInfoUserName(std::string_view forumURL, std::string_view userName) {
    if (forumURL.empty() || userName.empty()) return;
    RemoveDictFromFileDirNameForumURL("VTR_CACHE_FORUM_USER:" + str(userName), kZBCacheFolderShort,
                                      ForumOwnerKey(forumURL));
}

// ---- topics, pages and cells

core::Status ZBCacheManager::SaveTopicInfoForumURLTopicID(const Value& dict, const ForumRef& forum,
                                                          const Value& topicID) {
    const char* step = "saving the topic";
    ZB_TRY_STATUS(zbCacheRule(!forum.empty(), step, "no forum address"));
    ZB_TRY_STATUS(zbCacheRule(dict.isDict(), step, "not a dictionary"));
    ZB_TRY_STATUS(zbCacheRule(!topicID.isNull(), step, "no topic id"));
    // The topic's record and its pages are independent files: saving the topic again leaves the
    // stored pages as they are.
    return saveRecord(step, kZBCacheFolderShort, forum, topicKey(forum.url, topicID), dict);
}

Value ZBCacheManager::LoadTopicInfoTopicID(const ForumRef& forum, const Value& topicID) {
    if (forum.empty() || topicID.isNull()) return {};
    return LoadDictFromFileDirNameForumURL(topicKey(forum.url, topicID), kZBCacheFolderShort, forum.ownerKey());
}

core::Status ZBCacheManager::SaveTopicPageForumURLTopicIDPageNum(const Value& posts, const ForumRef& forum,
                                                                 const Value& topicID, const Value& pageNum) {
    const char* step = "saving the thread page";
    ZB_TRY_STATUS(zbCacheRule(!forum.empty(), step, "no forum address"));
    ZB_TRY_STATUS(zbCacheRule(posts.isArray(), step, "not an array"));
    // Both parts are needed for the key, so one rule covers them and its message names both.
    ZB_TRY_STATUS(zbCacheRule(!topicID.isNull() && !pageNum.isNull(), step, "no topic id or page number"));
    return saveRecord(step, kZBCacheFolderShort, forum, pageKey(forum.url, topicID, pageNum), posts);
}

Value ZBCacheManager::LoadTopicPageTopicIDPageNum(const ForumRef& forum, const Value& topicID, const Value& pageNum) {
    if (forum.empty() || topicID.isNull() || pageNum.isNull()) return {};
    return LoadArrayFromFileDirNameForumURL(pageKey(forum.url, topicID, pageNum), kZBCacheFolderShort,
                                            forum.ownerKey());
}

core::Status ZBCacheManager::SaveTopicPageCellForumURLTopicIDPageNum(const Value& cells, const ForumRef& forum,
                                                                     const Value& topicID, const Value& pageNum) {
    const char* step = "saving the thread page's cells";
    ZB_TRY_STATUS(zbCacheRule(!forum.empty(), step, "no forum address"));
    ZB_TRY_STATUS(zbCacheRule(cells.isArray(), step, "not an array"));
    ZB_TRY_STATUS(zbCacheRule(!topicID.isNull() && !pageNum.isNull(), step, "no topic id or page number"));
    // The cells have their own record beside the page's posts, so they can be dropped and built
    // again while the posts stay.
    return saveRecord(step, kZBCacheFolderShort, forum, pageKey(forum.url, topicID, pageNum) + "_CELLS", cells);
}

Value ZBCacheManager::LoadTopicPageCellTopicIDPageNum(const ForumRef& forum, const Value& topicID,
                                                      const Value& pageNum) {
    if (forum.empty() || topicID.isNull() || pageNum.isNull()) return {};
    return LoadArrayFromFileDirNameForumURL(pageKey(forum.url, topicID, pageNum) + "_CELLS", kZBCacheFolderShort,
                                            forum.ownerKey());
}

void ZBCacheManager::RemoveTopicPageCellTopicIDPageNum(std::string_view forumURL, const Value& topicID,
                                                       const Value& pageNum) {
    if (forumURL.empty() || topicID.isNull() || pageNum.isNull()) return;
    // Removes only the "_CELLS" record. boundForum keeps the address exactly as passed in, so this
    // key equals the one the save built, provided the caller uses the same address text.
    impl_->removeRecord(kZBCacheFolderShort, ForumOwnerKey(forumURL), pageKey(forumURL, topicID, pageNum) + "_CELLS");
}

// ---- animated avatars

namespace {
// One forum can have many animations, so the picture's own address completes the key.
std::string gifKey(std::string_view forumURL, std::string_view gifURL) {
    return "VTR_CACHE_FORUM:" + str(forumURL) + "_GIFICON:" + str(gifURL);
}
}  // namespace

bool ZBCacheManager::SaveUserGifIconGifURLForumURL(const gfx::Image& animation, std::string_view gifURL,
                                                   std::string_view forumURL) {
    if (animation.isNull() || gifURL.empty() || forumURL.empty()) return false;
    std::vector<gfx::Image> frames;
    frames.reserve(animation.frameCount());
    // The animation is taken apart into single images, because the record stores each frame as a
    // PNG of its own.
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
        // Neither a null frame nor one that fails to encode takes a number, so the names have no
        // gaps. Of three frames with a null one in the middle, "0" and "1" are stored.
        if (frame.isNull()) continue;
        auto png = frame.encodePNG();
        if (!png.ok()) continue;  // a frame without PNG data uses no number
        icon.set(std::to_string(number++), Value::data(std::move(png).value()));
    }
    // Written even if no frame could be encoded. The loader then finds no frames and returns
    // nullopt, as it does for a missing record.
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
        // A frame that is missing, not data or not decodable is left out, and the others keep
        // their order. The stored duration is not adjusted for it.
        if (!png.isData()) continue;
        auto image = gfx::Image::decode(png.bytes());
        if (image.ok()) result.frames.push_back(std::move(image).value());
    }
    // An icon without a single usable frame is reported as not stored, so a returned icon has at
    // least one frame.
    if (result.frames.empty()) return std::nullopt;
    return result;
}

// ---- drafts

void ZBCacheManager::SaveDraftForumURL(const Value& draft, std::string_view key) {
    if (!draft.isDict() || key.empty()) return;
    impl_->settings().set(kZBHasDraftKey, Value(true));
    // The caller's key acts as the owner and the record key is fixed, so a new draft replaces the
    // one under the same key. Being in the long-term folder, drafts survive ClearCache but not
    // ClearLongTermCache.
    SaveDictToFileFileNameDirNameForumURL(draft, kDraftRecordKey, kZBCacheFolderLong, key);
}

// Reading a draft also lowers the flag that says there is one, even when the key is empty or
// nothing is found. The record itself stays and can be read again.
Value ZBCacheManager::loadDraft(std::string_view key) {
    impl_->settings().set(kZBHasDraftKey, Value(false));
    if (key.empty()) return {};
    return LoadDictFromFileDirNameForumURL(kDraftRecordKey, kZBCacheFolderLong, key);
}

// ---- icons and images

bool ZBCacheManager::SaveIconIconDataIconURL(std::string_view forumURL, std::string_view bytes,
                                             std::string_view iconURL) {
    if (forumURL.empty() || iconURL.empty()) return false;
    // The key text is built again in LoadIconIconURL and must match it to the letter, since the
    // file name is its hash and the stored key is compared.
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
    // "_IMAGE:" in place of "_ICON:" keeps the two apart when one address is stored both as an
    // icon and as an image.
    return SaveDataToFileFileNameDirNameForumURL(
        bytes, "VTR_CACHE_FORUM:" + str(forumURL) + "_IMAGE:" + str(imageURL), kZBCacheFolderShort,
        ForumOwnerKey(forumURL));
}

std::optional<core::Bytes> ZBCacheManager::LoadImageImageURL(std::string_view forumURL, std::string_view imageURL) {
    if (forumURL.empty() || imageURL.empty()) return std::nullopt;
    return LoadDataFromFileDirNameForumURL("VTR_CACHE_FORUM:" + str(forumURL) + "_IMAGE:" + str(imageURL),
                                           kZBCacheFolderShort, ForumOwnerKey(forumURL));
}

// For callers that can only go on or give up: a failed save becomes false and its message, with
// the step in it, goes to the log.
bool ZBCacheManager::noteWrite(const core::Status& written) {
    if (written.ok()) return true;
    core::logEdgeFailure("cache store", written.error().message);
    return false;
}

// ==================================================================== clearing

void ZBCacheManager::ClearCache() { impl_->removeFolder(core::Paths::cache() + "/" + kZBCacheFolderShort); }

// Removes the long-term records of all forums and accounts, and with them the drafts, which share
// this folder.
void ZBCacheManager::ClearLongTermCache() { impl_->removeFolder(core::Paths::cache() + "/" + kZBCacheFolderLong); }

// Drops the cookies of all forums and accounts, first those held in memory and then the files. The
// sealing key stays in the keychain, so lists saved later use it again.
void ZBCacheManager::ClearCookie() {
    {
        std::lock_guard<std::mutex> lock(impl_->cookieLock);
        impl_->unsavedCookies.clear();
    }
    impl_->removeFolder(core::Paths::cache() + "/" + kZBCacheFolderCookie);
}

// Takes an owner key, not an address, and removes that one owner's short-term folder. Long-term
// records, cookies and animations lie in other folders and stay.
void ZBCacheManager::ClearForumCacheFiles(std::string_view owner) {
    if (auto dir = Impl::ownerDirectory(kZBCacheFolderShort, owner)) impl_->removeFolder(*dir);
}

void ZBCacheManager::ClearForumCache(std::string_view forumURL) {
    if (forumURL.empty()) return;
    // The owner key names the account in use now, so short-term records saved under the forum's
    // other accounts are kept.
    ClearForumCacheFiles(ForumOwnerKey(forumURL));
}
