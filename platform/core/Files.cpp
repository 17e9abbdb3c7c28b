/*
 * Finds the program's folders and does its file work on POSIX calls, turning failures into Errors
 * that carry the errno value as their code. Folder paths come from one root under a mutex when it
 * is set, otherwise from the environment. Writes go to a temporary file beside the target, which
 * is synced and then renamed over it; the cleaners further down recognise what an interrupted
 * write left by that file's name. Tree removal works through open folder descriptors and does not
 * follow links below the starting folder. Paths are stripped of trailing slashes before they are
 * split, because the split would otherwise give an empty name.
 */
#include "core/Files.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>

namespace core {

namespace {

constexpr const char* kAppFolder = "zubrik";
// Bounds the recursion of removeContents, where each level keeps a folder descriptor open while it
// works on the levels below.
constexpr int kMaxTreeDepth = 256;

std::mutex gRootMutex;
std::string gRoot;  // empty: folders come from the environment
std::atomic<WriteFault> gWriteFault{WriteFault::None};

// The errno value becomes the error's code, so callers can test for a case with
// error.is(kFilesErrorDomain, ENOENT). It is passed in because cleanup calls made before this one
// may overwrite errno.
Error errnoError(int err, std::string_view what, std::string_view path) {
    std::string msg(what);
    msg += " ";
    msg += path;
    msg += ": ";
    msg += std::strerror(err);
    return Error(kFilesErrorDomain, err, std::move(msg));
}

Error invalid(std::string_view what) { return Error(kFilesErrorDomain, EINVAL, std::string(what)); }

mode_t dirMode(Access a) { return a == Access::Private ? 0700 : 0755; }
mode_t fileMode(Access a) { return a == Access::Private ? 0600 : 0644; }

std::string xdgFolder(const char* variable, const char* fallback) {
    const char* v = std::getenv(variable);
    std::string base;
    // The XDG rules ignore relative values.
    if (v && v[0] == '/') base = v;
    else base = Paths::home() + "/" + fallback;
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    // XDG_CONFIG_HOME="/home/u/cfg/" gives "/home/u/cfg/zubrik".
    return base + "/" + kAppFolder;
}

// An empty result means no root is set and tells the caller to use the XDG folder. Under a root
// the application folder is not added: root "/r" gives "/r/config".
std::string rootFolder(const char* name) {
    std::lock_guard<std::mutex> lock(gRootMutex);
    if (gRoot.empty()) return {};
    return gRoot + "/" + name;
}

// Strips trailing slashes, which would make lstat follow a final link.
std::string trimmed(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// Splits at the last slash: "a" gives "." and "a", "/a" gives "/" and "a", "/x/a" gives "/x" and
// "a".
std::pair<std::string, std::string> splitPath(const std::string& path) {
    auto slash = path.rfind('/');
    if (slash == std::string::npos) return {".", path};
    if (slash == 0) return {"/", path.substr(1)};
    return {path.substr(0, slash), path.substr(slash + 1)};
}

Status writeAll(int fd, const char* p, size_t n, const std::string& path) {
    // write may take fewer bytes than offered, so the loop moves on by what was written until
    // nothing is left.
    while (n > 0) {
        ssize_t w = ::write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            return errnoError(errno, "write", path);
        }
        p += w;
        n -= static_cast<size_t>(w);
    }
    return okStatus();
}

// Syncing the folder makes a rename in it last through a power loss. It is best effort: by then
// the new file is in place, so a failure is not reported.
void syncFolder(const std::string& dir) {
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// Names in the folder open at `fd` (the descriptor stays open).
Result<std::vector<std::string>> namesAt(int fd, const std::string& path) {
    // closedir closes the descriptor its stream was made from, so the stream gets a duplicate.
    // Both share one read position: a second listing through the same fd would start where the
    // first ended.
    int dup = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (dup < 0) return errnoError(errno, "list", path);
    DIR* d = ::fdopendir(dup);
    if (!d) {
        int err = errno;
        ::close(dup);
        return errnoError(err, "list", path);
    }
    std::vector<std::string> names;
    // readdir returns null both at the end and on failure; only errno, cleared beforehand, tells
    // them apart.
    errno = 0;
    while (dirent* e = ::readdir(d)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        names.emplace_back(e->d_name);
    }
    int err = errno;
    ::closedir(d);
    if (err) return errnoError(err, "list", path);
    return names;
}

// Empties the folder open at `fd`. Every step is relative to an open folder and
// never follows a link, so a link swapped in meanwhile cannot lead elsewhere.
Status removeContents(int fd, const std::string& path, int depth) {
    if (depth > kMaxTreeDepth) return errnoError(ELOOP, "remove (too deep)", path);
    ZB_TRY(const auto names, namesAt(fd, path));
    // Keeps the first error while the loop goes on, so that one stubborn entry does not stop the
    // others from being removed. An entry that has vanished (ENOENT) counts as removed.
    Status result = okStatus();
    for (const auto& name : names) {
        std::string childPath = path + "/" + name;
        struct stat st {};
        if (::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT && result.ok()) result = errnoError(errno, "stat", childPath);
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            int child = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child < 0) {
                if (errno == ENOTDIR || errno == ELOOP) {
                    // Replaced by a file or a link since the stat: remove that entry.
                    if (::unlinkat(fd, name.c_str(), 0) != 0 && errno != ENOENT && result.ok())
                        result = errnoError(errno, "remove", childPath);
                } else if (errno != ENOENT && result.ok()) {
                    result = errnoError(errno, "open", childPath);
                }
                continue;
            }
            Status inner = removeContents(child, childPath, depth + 1);
            ::close(child);
            // Recorded before the folder itself is removed: that step then fails because the
            // folder is not empty, and the inner error is the one that names the cause.
            if (!inner.ok() && result.ok()) result = inner;
            if (::unlinkat(fd, name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT && result.ok())
                result = errnoError(errno, "remove", childPath);
        } else if (::unlinkat(fd, name.c_str(), 0) != 0 && errno != ENOENT && result.ok()) {
            result = errnoError(errno, "remove", childPath);
        }
    }
    return result;
}

}  // namespace

// ---------------------------------------------------------------- Paths

std::string Paths::home() {
    // A relative HOME is passed over like an unset one; the user database comes next, and /tmp is
    // the last resort.
    const char* h = std::getenv("HOME");
    if (h && h[0] == '/') return h;
    std::vector<char> buf(16384);
    passwd pw {};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir)
        return found->pw_dir;
    return "/tmp";
}

std::string Paths::config() {
    std::string r = rootFolder("config");
    return r.empty() ? xdgFolder("XDG_CONFIG_HOME", ".config") : r;
}

std::string Paths::cache() {
    std::string r = rootFolder("cache");
    return r.empty() ? xdgFolder("XDG_CACHE_HOME", ".cache") : r;
}

std::string Paths::data() {
    std::string r = rootFolder("data");
    return r.empty() ? xdgFolder("XDG_DATA_HOME", ".local/share") : r;
}

void Paths::setRoot(const std::string& dir) {
    std::lock_guard<std::mutex> lock(gRootMutex);
    // An empty string switches back to the folders of the environment.
    gRoot = trimmed(dir);
}

// ---------------------------------------------------------------- names

bool isSafeComponent(std::string_view c) {
    // Besides the slash, a NUL is refused because it would cut the path short once it is handed to
    // the system as a C string.
    if (c.empty() || c == "." || c == "..") return false;
    return c.find('/') == std::string_view::npos && c.find('\0') == std::string_view::npos;
}

Result<std::string> safeJoin(std::string_view base, std::string_view component) {
    if (base.empty()) return invalid("empty base folder");
    if (!isSafeComponent(component)) return invalid("not a single path component");
    std::string out(base);
    if (out.back() != '/') out += '/';
    out += component;
    return out;
}

// ---------------------------------------------------------------- folders

Status createDirectories(const std::string& path, Access access) {
    if (path.empty()) return invalid("empty path");
    std::string p = trimmed(path);
    size_t pos = 0;
    // Creates one prefix per round: "/a/b" gives "" (skipped), then "/a", then "/a/b".
    for (;;) {
        size_t slash = p.find('/', pos);
        std::string prefix = slash == std::string::npos ? p : p.substr(0, slash);
        pos = slash == std::string::npos ? std::string::npos : slash + 1;
        if (!prefix.empty() && prefix != "." && prefix != "..") {
            if (::mkdir(prefix.c_str(), dirMode(access)) != 0) {
                int err = errno;
                struct stat st {};
                if (err != EEXIST) return errnoError(err, "create folder", prefix);
                // Something is already there. stat follows links, so a link to a folder will do,
                // and the folder keeps the mode it has.
                if (::stat(prefix.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
                    return errnoError(ENOTDIR, "create folder", prefix);
            } else {
                // mkdir applies the umask; the mode asked for is the one wanted.
                ::chmod(prefix.c_str(), dirMode(access));
            }
        }
        if (pos == std::string::npos) break;
    }
    return okStatus();
}

// Follows links: a link whose target is missing counts as absent. Folders count as existing, and a
// path that cannot be examined does not.
bool fileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

bool isDirectory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

Result<std::vector<std::string>> listDirectory(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errnoError(errno, "list", path);
    auto names = namesAt(fd, path);
    ::close(fd);
    // readdir gives names in no fixed order; sorting by bytes makes the listing repeatable.
    if (names) std::sort(names->begin(), names->end());
    return names;
}

Result<uint64_t> fileSize(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return errnoError(errno, "stat", path);
    return static_cast<uint64_t>(st.st_size);
}

Result<double> modificationDate(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return errnoError(errno, "stat", path);
    // A double near 1.7e9 has steps of about 0.24 microseconds, so the nanoseconds come back
    // rounded.
    return static_cast<double>(st.st_mtim.tv_sec) + static_cast<double>(st.st_mtim.tv_nsec) / 1e9;
}

Status setModificationDate(const std::string& path, double seconds) {
    if (!std::isfinite(seconds)) return invalid("date out of range");
    timespec ts[2] {};
    // Leaves the access time as it is.
    ts[0].tv_nsec = UTIME_OMIT;
    // Rounding down keeps the nanoseconds positive before 1970: -1.25 becomes -2 seconds and
    // 750000000 ns.
    double whole = std::floor(seconds);
    ts[1].tv_sec = static_cast<time_t>(whole);
    // For a tiny negative value such as -1e-20 the difference rounds to 1.0, which would give
    // 1000000000 ns, a value utimensat rejects; hence the cap.
    ts[1].tv_nsec = std::min(999999999L, static_cast<long>((seconds - whole) * 1e9));
    if (::utimensat(AT_FDCWD, path.c_str(), ts, 0) != 0) return errnoError(errno, "set date of", path);
    return okStatus();
}

// ---------------------------------------------------------------- files

Result<std::string> readFile(const std::string& path, size_t maxBytes, Links links) {
    // Leaves room for the maxBytes + 1 and the doubling below, which could otherwise overflow.
    maxBytes = std::min(maxBytes, SIZE_MAX / 2);
    const int noFollow = links == Links::Refuse ? O_NOFOLLOW : 0;
    // Without O_NONBLOCK, opening a FIFO that has no writer would hang before the file type can be
    // checked. O_NOFOLLOW concerns the last path component; links in the folders above it are
    // still followed.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | noFollow);
    if (fd < 0) return errnoError(errno, errno == ELOOP && noFollow ? "open (a link)" : "open", path);
    struct stat st {};
    // Examines the open descriptor, not the path, so the checks hold for the very file that is
    // read.
    if (::fstat(fd, &st) != 0) {
        int err = errno;
        ::close(fd);
        return errnoError(err, "stat", path);
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return errnoError(S_ISDIR(st.st_mode) ? EISDIR : EINVAL, "read (not a regular file)", path);
    }
    if (static_cast<uint64_t>(st.st_size) > maxBytes) {
        ::close(fd);
        return errnoError(EFBIG, "read", path);
    }
    std::string out;
    out.resize(static_cast<size_t>(st.st_size));
    size_t have = 0;
    for (;;) {
        // The file may grow while it is read: keep reading up to the cap.
        if (have == out.size()) {
            if (out.size() > maxBytes) break;
            // One byte beyond the cap tells a full file from one that is too big. With a cap of 10
            // and a 10-byte file, the buffer grows to 11 and the next read returns 0, so have
            // stays 10; had another byte arrived, have would be 11 and the result EFBIG.
            out.resize(std::min(maxBytes + 1, std::max<size_t>(out.size() * 2, 4096)));
        }
        ssize_t r = ::read(fd, out.data() + have, out.size() - have);
        if (r < 0) {
            if (errno == EINTR) continue;
            int err = errno;
            ::close(fd);
            return errnoError(err, "read", path);
        }
        if (r == 0) break;
        have += static_cast<size_t>(r);
    }
    ::close(fd);
    if (have > maxBytes) return errnoError(EFBIG, "read", path);
    out.resize(have);
    return out;
}

// Readers see the old content or the complete new one, since rename swaps the name in one step. If
// the target is a link, the link itself is replaced, not the file it points to.
Status writeFileAtomic(const std::string& path, std::string_view bytes, Access access) {
    std::string target = trimmed(path);
    auto [dir, name] = splitPath(target);
    if (!isSafeComponent(name)) return invalid("not a file path");
    // The temporary file sits in the target's folder because rename cannot cross file systems.
    std::string temp = (dir == "/" ? "" : dir) + "/." + name + ".tmp-XXXXXX";
    // mkostemp writes the chosen name over the X's, so temp holds the real path from here on.
    int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return errnoError(errno, "create temporary file for", target);

    // For failures while fd is still open; after the close further down, the error paths unlink
    // the file themselves. The Error is built before the call, so closing cannot disturb its
    // errno.
    auto fail = [&](Error e, bool removeTemp) -> Status {
        ::close(fd);
        if (removeTemp) ::unlink(temp.c_str());
        return e;
    };
    // mkostemp creates the file with mode 0600. fchmod ignores the umask, and the mode of a file
    // being replaced is not carried over.
    if (::fchmod(fd, fileMode(access)) != 0) return fail(errnoError(errno, "chmod", temp), true);

    WriteFault fault = gWriteFault.load();
    if (fault == WriteFault::CrashAfterPartialWrite) {
        (void)writeAll(fd, bytes.data(), bytes.size() / 2, temp);
        // Leaves the half-written temporary file behind, as a crash would; the target is
        // untouched.
        return fail(errnoError(EIO, "write (simulated crash)", target), false);
    }
    Status w = writeAll(fd, bytes.data(), bytes.size(), temp);
    if (!w.ok()) return fail(w.error(), true);
    // The data has to reach the disk before the rename, or a power loss could leave the target's
    // name on an empty or partial file.
    if (::fsync(fd) != 0) return fail(errnoError(errno, "sync", temp), true);
    // close can report a late write error, so it is checked before the old file is replaced.
    if (::close(fd) != 0) {
        int err = errno;
        ::unlink(temp.c_str());
        return errnoError(err, "close", temp);
    }
    if (fault == WriteFault::RenameFails) {
        ::unlink(temp.c_str());
        return errnoError(EIO, "rename (simulated failure)", target);
    }
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        int err = errno;
        ::unlink(temp.c_str());
        return errnoError(err, "rename", target);
    }
    syncFolder(dir);
    return okStatus();
}

namespace {

// Removes the regular files of `dir` whose names `isTemporary` picks.
size_t removeTemporariesAt(const std::string& dir, const std::function<bool(const std::string&)>& isTemporary) {
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return 0;
    size_t removed = 0;
    if (auto names = namesAt(fd, dir)) {
        for (const auto& n : *names) {
            if (!isTemporary(n)) continue;
            struct stat st {};
            // Links and folders with a matching name stay, and entries that fail to go are not
            // counted.
            if (::fstatat(fd, n.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
                ::unlinkat(fd, n.c_str(), 0) == 0)
                ++removed;
        }
    }
    ::close(fd);
    return removed;
}

// The name writeFileAtomic gives its temporary file: "." + name + ".tmp-" and
// six characters of mkostemp.
constexpr std::string_view kTempMark = ".tmp-";
constexpr size_t kTempSuffix = 6;

// The shortest match has 1 + 1 + 5 + 6 = 13 characters, such as ".a.tmp-XXXXXX", where the mark is
// compared at index 2.
bool isTemporaryName(const std::string& n) {
    if (n.size() < 1 + 1 + kTempMark.size() + kTempSuffix || n[0] != '.') return false;
    return n.compare(n.size() - kTempSuffix - kTempMark.size(), kTempMark.size(), kTempMark) == 0;
}

}  // namespace

// For "/x/conf" this removes names starting with ".conf.tmp-" in "/x". Call it while nobody writes
// that path: a write in progress would lose its temporary file and fail at the rename.
void removeLeftoverTemporaries(const std::string& path) {
    std::string target = trimmed(path);
    auto [dir, name] = splitPath(target);
    if (!isSafeComponent(name)) return;
    const std::string prefix = "." + name + std::string(kTempMark);
    (void)removeTemporariesAt(dir, [&](const std::string& n) { return n.compare(0, prefix.size(), prefix) == 0; });
}

// Takes the temporaries of every target in the folder, so no write may be under way in it. Returns
// how many went, 0 also when the folder cannot be opened.
size_t removeLeftoverTemporariesIn(const std::string& folder) {
    return removeTemporariesAt(trimmed(folder), isTemporaryName);
}

Status removeFile(const std::string& path) {
    if (path.empty()) return invalid("empty path");
    // A file that is already gone counts as success. A link is removed itself, not its target.
    if (::unlink(trimmed(path).c_str()) != 0 && errno != ENOENT) return errnoError(errno, "remove", path);
    return okStatus();
}

Status removeTree(const std::string& path) {
    std::string p = trimmed(path);
    auto name = splitPath(p).second;
    if (p.empty() || p == "/" || name == "." || name == "..") return invalid("refusing to remove this path");
    struct stat st {};
    // lstat keeps a link from being taken for the folder it points to: the link is removed and the
    // target's content stays.
    if (::lstat(p.c_str(), &st) != 0) {
        if (errno == ENOENT) return okStatus();
        return errnoError(errno, "stat", p);
    }
    if (!S_ISDIR(st.st_mode)) return removeFile(p);
    int fd = ::open(p.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        // The folder was replaced by a link or a file after lstat, so that entry is removed
        // instead.
        if (errno == ELOOP || errno == ENOTDIR) return removeFile(p);
        if (errno == ENOENT) return okStatus();
        return errnoError(errno, "open", p);
    }
    Status inner = removeContents(fd, p, 0);
    ::close(fd);
    // The outcome depends on whether the folder is gone. If rmdir succeeds, an earlier inner error
    // no longer matters; if it fails, the inner error is preferred as the cause.
    if (::rmdir(p.c_str()) != 0 && errno != ENOENT) {
        if (!inner.ok()) return inner;
        return errnoError(errno, "remove", p);
    }
    return okStatus();
}

Status moveFile(const std::string& from, const std::string& to) {
    // Replaces an existing file at the new path, and fails with EXDEV between file systems.
    if (::rename(from.c_str(), to.c_str()) != 0) return errnoError(errno, "rename", from);
    return okStatus();
}

// Creates the lock file if needed and does not wait. The lock belongs to this open file, so a
// second tryLock on the same path fails even within one process. The file stays on disk after the
// lock ends.
Result<std::unique_ptr<FileLock>> FileLock::tryLock(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
    if (fd < 0) return errnoError(errno, "open", path);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return errnoError(EINVAL, "lock (not a regular file)", path);
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // POSIX lets the two codes differ; callers need to compare with EWOULDBLOCK alone.
        const int err = errno == EAGAIN ? EWOULDBLOCK : errno;
        ::close(fd);
        return errnoError(err, "lock", path);
    }
    return std::unique_ptr<FileLock>(new FileLock(path, fd));
}

FileLock::~FileLock() {
    // Closing the last descriptor of the open file ends the lock.
    if (fd_ >= 0) ::close(fd_);
}

// Applies to the writes that follow, in all threads, until it is set back to None.
void setWriteFaultForTesting(WriteFault fault) { gWriteFault.store(fault); }

}  // namespace core
