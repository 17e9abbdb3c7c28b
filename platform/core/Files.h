// Files and folders: the program's XDG folders, checked path joins, whole-file
// reads with a size cap, atomic writes and removals that never follow links.
//
// Errors carry the domain "core.files" and the errno value as their code
// (EINVAL for a refused name, EFBIG for a file over its cap).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/Error.h"

namespace core {

inline constexpr const char* kFilesErrorDomain = "core.files";

// Who may read what is created: private folders are 0700 and private files
// 0600; shared ones 0755 and 0644.
enum class Access { Private, Shared };

// The program's folders. Each is "<XDG base>/zubrik": the base comes from
// XDG_CONFIG_HOME, XDG_CACHE_HOME, XDG_DATA_HOME when they hold an absolute
// path, otherwise ~/.config, ~/.cache, ~/.local/share. None is created here.
class Paths {
public:
    static std::string config();
    static std::string cache();
    static std::string data();
    // Points all three folders into `dir` (as dir/config, dir/cache, dir/data)
    // for the whole process; an empty `dir` goes back to the environment.
    static void setRoot(const std::string& dir);
    static std::string home();
};

// True for one plain path component: not empty, not "." or "..", no '/' and no NUL.
bool isSafeComponent(std::string_view component);
// `base` + "/" + `component`, accepting only a safe single component.
Result<std::string> safeJoin(std::string_view base, std::string_view component);

// Creates `path` and its missing parents; new folders get the mode of `access`
// (existing ones keep theirs). Succeeds when the folder already exists.
Status createDirectories(const std::string& path, Access access = Access::Private);
// Follows links: a dangling link does not exist.
bool fileExists(const std::string& path);
bool isDirectory(const std::string& path);
// The names in a folder (without "." and ".."), sorted bytewise.
Result<std::vector<std::string>> listDirectory(const std::string& path);
Result<uint64_t> fileSize(const std::string& path);
// Modification date in seconds since 1970.
Result<double> modificationDate(const std::string& path);
Status setModificationDate(const std::string& path, double secondsSince1970);

// What a read does when the path's last component is a symbolic link.
enum class Links {
    Follow,  // reads what the link points to (files the user names)
    Refuse,  // ELOOP: the program's own data, settings and cache files, which
             // it never makes links of; a link there was put by someone else
};

// The whole content of a regular file; EFBIG when it holds more than `maxBytes`.
// Anything but a regular file (a folder, a device, a pipe) is refused without
// waiting on it.
Result<std::string> readFile(const std::string& path, size_t maxBytes, Links links = Links::Follow);
// Replaces `path` atomically: a temporary file beside it is written, flushed
// to disk and renamed over it, so readers see the old or the new content and
// never a part. The file's mode is 0600 (private) or 0644 (shared). The folder
// must exist.
Status writeFileAtomic(const std::string& path, std::string_view bytes, Access access = Access::Private);
// Removes the temporary files a crashed atomic write of `path` left beside it.
void removeLeftoverTemporaries(const std::string& path);
// Removes the temporary files crashed atomic writes of any file left in the
// folder (not below it); answers how many went. Only for a folder that no
// other writer uses at the same moment.
size_t removeLeftoverTemporariesIn(const std::string& folder);
// Removes a file or a link (never what a link points to). Succeeds when there
// is nothing to remove; refuses folders.
Status removeFile(const std::string& path);
// Removes `path` and everything below it. Links are removed, never followed,
// so nothing outside `path` is touched; `path` itself being a link removes
// only the link. Succeeds when there is nothing to remove.
Status removeTree(const std::string& path);
// Renames (moves) a file or folder within one file system.
Status moveFile(const std::string& from, const std::string& to);

// An exclusive advisory lock (flock) on a file, held while the object lives.
// A second process (or a second open of the file) asking for the same lock is
// refused with EWOULDBLOCK at once: the first holder runs. The lock goes with
// the process, however it ends. The file is created private when missing; a
// link or anything but a regular file in its place is refused (ELOOP, EINVAL).
class FileLock {
public:
    static Result<std::unique_ptr<FileLock>> tryLock(const std::string& path);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    const std::string& path() const { return path_; }

private:
    FileLock(std::string path, int fd) : path_(std::move(path)), fd_(fd) {}
    std::string path_;
    int fd_ = -1;
};

// Test hook: simulate a failure inside writeFileAtomic.
enum class WriteFault {
    None,
    CrashAfterPartialWrite,  // half the bytes reach the temporary file, which stays behind
    RenameFails,             // the rename into place fails; the temporary file is removed
};
void setWriteFaultForTesting(WriteFault fault);

}  // namespace core
