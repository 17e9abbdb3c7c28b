/*
 * Lists the pictures and subfolders of a folder within a set of allowed roots, and reads and
 * decodes one picture under limits on bytes and pixels. list resolves links before it compares
 * paths with the roots, and it judges files by their first bytes; names are used only where a file
 * cannot be read. loadPicture takes its bytes from readPicture, which does not check the roots, so
 * callers should pass it paths that list answered. Nothing is kept between calls, and failures
 * come back as errors or as entries with a message to show.
 */
#include "ui/PictureFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/Files.h"
#include "core/Text.h"

namespace ui {

namespace {

core::Error pictureFolderError(int64_t code, std::string message) {
    return core::Error(pictureerr::kDomain, code, std::move(message));
}

// Takes the saved error number instead of reading errno, because calls made between the failure
// and the message can change errno.
std::string pictureFolderErrno(int err) { return std::strerror(err); }

// Characters that turn the direction of the text around them: a name could
// use them to show "gpj.exe" as "exe.jpg".
bool pictureFolderIsBidiControl(char32_t c) {
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// Characters that draw nothing, or nothing of their own, so that two names
// differing by them would look the same: C1 controls, format characters
// (zero-width space and joiners, word joiner, soft hyphen, the byte-order
// mark, the direction marks and overrides, tags), the line and paragraph
// separators, the combining grapheme joiner and the Hangul fillers.
bool pictureFolderIsHidden(char32_t c) {
    return core::text::isControl(c) || pictureFolderIsBidiControl(c) || c == 0x2028 || c == 0x2029 || c == 0x034F ||
           c == 0x115F || c == 0x1160 || c == 0x3164 || c == 0xFFA0;
}

// Lowers ASCII letters only, whatever the locale. The bytes of other UTF-8 characters pass
// unchanged, so "É" and "é" stay different when names are sorted.
std::string pictureFolderLower(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    }
    return out;
}

bool pictureFolderHasPictureExtension(std::string_view name) {
    auto dot = name.rfind('.');
    if (dot == std::string_view::npos) return false;
    std::string ext = pictureFolderLower(name.substr(dot + 1));
    return ext == "png" || ext == "jpg" || ext == "jpeg" || ext == "jpe" || ext == "gif" || ext == "webp";
}

// Opens a resolved path for reading without following a link in its last
// part and without waiting on a pipe or a device.
int pictureFolderOpen(const std::string& path) {
    // Answers -1 with errno set when it fails, and a link in the last part of the path is such a
    // failure. O_CLOEXEC keeps the descriptor out of programs started meanwhile.
    return ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
}

// Owns one descriptor and closes it at the end of the scope, which covers the early returns and
// continues below. It cannot be copied, since two owners would close the same number twice. A
// negative value stands for a failed open and is not closed.
class PictureFolderFd {
public:
    explicit PictureFolderFd(int fd) : fd_(fd) {}
    ~PictureFolderFd() {
        if (fd_ >= 0) ::close(fd_);
    }
    PictureFolderFd(const PictureFolderFd&) = delete;
    PictureFolderFd& operator=(const PictureFolderFd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// Reads up to `count` bytes from the start; false on a read error.
bool pictureFolderReadHead(int fd, std::string& out, size_t count) {
    out.assign(count, '\0');
    size_t got = 0;
    while (got < count) {
        ssize_t n = ::read(fd, out.data() + got, count - got);
        // A signal interrupted the call before any data came, so it is tried again and not
        // reported as an error.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) break;
        got += size_t(n);
    }
    out.resize(got);
    return true;
}

std::string pictureFolderTooLargeBytes(int64_t bytes, int64_t cap) {
    return "Too large: " + PictureFolder::formatBytes(bytes) + " (at most " + PictureFolder::formatBytes(cap) +
           ").";
}

std::string pictureFolderTooLargePixels(gfx::Size size) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "Too large: %.0f × %.0f pixels.", size.width, size.height);
    return buf;
}

}  // namespace

namespace PictureFolder {

std::string displayName(std::string_view raw) {
    std::string out;
    out.reserve(raw.size());
    size_t i = 0;
    char buf[16];
    while (i < raw.size()) {
        size_t start = i;
        char32_t c = core::text::decodeAt(raw, i);
        // decodeAt answers the replacement character for broken bytes, but a name may also hold a
        // real U+FFFD. Only the real one is spelled EF BF BD, so those three bytes are shown as
        // text and anything else is written out byte by byte, such as "\xff".
        bool malformed = c == core::text::kReplacementCharacter &&
                         !(i - start == 3 && static_cast<unsigned char>(raw[start]) == 0xEF &&
                           static_cast<unsigned char>(raw[start + 1]) == 0xBF &&
                           static_cast<unsigned char>(raw[start + 2]) == 0xBD);
        if (malformed) {
            for (size_t k = start; k < i; ++k) {
                std::snprintf(buf, sizeof buf, "\\x%02x", unsigned(static_cast<unsigned char>(raw[k])));
                out += buf;
            }
            continue;
        }
        // The backslash is doubled so that the escapes stay unambiguous: a name holding a
        // backslash and an "n" shows as "\\n", and one holding a line break as "\n".
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c < 0x20 || c == 0x7f) {
            std::snprintf(buf, sizeof buf, "\\x%02x", unsigned(c));
            out += buf;
        } else if (c >= 0x80 && pictureFolderIsHidden(c)) {
            std::snprintf(buf, sizeof buf, "\\u{%04x}", unsigned(c));
            out += buf;
        } else {
            out.append(raw.substr(start, i - start));
        }
    }
    return out;
}

// Answers the absolute path with links and ".." resolved, or an empty string when the path is
// empty, missing, unreachable or not a folder.
std::string resolveFolder(const std::string& path) {
    if (path.empty()) return {};
    char* real = ::realpath(path.c_str(), nullptr);
    if (!real) return {};
    std::string out(real);
    // realpath allocated the buffer because it was given null, so it must be freed here, after the
    // copy.
    std::free(real);
    struct stat st {};
    if (::stat(out.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return {};
    return out;
}

// Compares text only, so both sides must already be resolved, and a root must not end in "/"
// unless it is "/" itself.
bool isInsideRoots(const std::string& resolved, const std::vector<std::string>& roots) {
    for (const std::string& root : roots) {
        // An empty root, as resolveFolder answers on failure, would give the prefix "/" and let
        // every absolute path in.
        if (root.empty()) continue;
        if (resolved == root) return true;
        // The slash at the end keeps neighbours out: with the root "/a/pics", "/a/pics/x.png" is
        // inside and "/a/pics2/x.png" is not. For "/" another slash would make "//", which no
        // resolved path starts with.
        std::string prefix = root == "/" ? root : root + "/";
        if (resolved.size() > prefix.size() && resolved.compare(0, prefix.size(), prefix) == 0) return true;
    }
    return false;
}

core::Result<std::vector<PictureFolderEntry>> list(const std::string& folder, const std::vector<std::string>& roots,
                                                   int64_t maxFileBytes) {
    // The folder is resolved before the check, so a link or ".." in it is judged by where it
    // leads.
    std::string here = resolveFolder(folder);
    if (here.empty() || !isInsideRoots(here, roots))
        return pictureFolderError(pictureerr::OutsideRoots, "The folder is not among the picture folders.");
    auto names = core::listDirectory(here);
    if (!names.ok())
        return pictureFolderError(pictureerr::Unreadable, "The folder cannot be read: " + names.error().message);

    std::vector<PictureFolderEntry> folders, files;
    for (const std::string& name : names.value()) {
        if (name.empty() || name[0] == '.') continue;
        std::string full = here == "/" ? "/" + name : here + "/" + name;
        PictureFolderEntry e;
        e.name = name;
        e.displayName = displayName(name);
        char* real = ::realpath(full.c_str(), nullptr);
        if (!real) {
            // A dangling link, or a folder on the way that cannot be searched.
            int err = errno;
            struct stat lst {};
            // Only an entry that is itself no link, and is named like a picture, is shown as
            // unreadable. A link that cannot be resolved is dropped, since nobody can tell whether
            // its target lies within the roots. The error number was saved above because lstat may
            // overwrite errno.
            if (err != ENOENT && ::lstat(full.c_str(), &lst) == 0 && !S_ISLNK(lst.st_mode) &&
                pictureFolderHasPictureExtension(name)) {
                e.kind = PictureFolderEntry::Kind::Unreadable;
                e.path = full;
                e.message = "Cannot be read: " + pictureFolderErrno(err) + ".";
                files.push_back(std::move(e));
            }
            continue;
        }
        e.path = real;
        std::free(real);
        // Each entry is checked again, since a link inside an allowed folder can point anywhere.
        // One that leads into another root is kept, under the link's name but with the target's
        // path.
        if (!isInsideRoots(e.path, roots)) continue;  // a link out of the chosen folders
        struct stat st {};
        if (::stat(e.path.c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            if (e.path == here) continue;  // a link to the folder itself
            e.kind = PictureFolderEntry::Kind::Folder;
            folders.push_back(std::move(e));
            continue;
        }
        // Pipes, sockets and devices are left out before anything is opened.
        if (!S_ISREG(st.st_mode)) continue;
        e.bytes = int64_t(st.st_size);
        PictureFolderFd fd(pictureFolderOpen(e.path));
        std::string head;
        if (fd.get() < 0 || !pictureFolderReadHead(fd.get(), head, 32)) {
            int err = errno;
            // Without its first bytes the extension is the only hint left: an unreadable "a.jpg"
            // is listed with the reason, an unreadable "notes.txt" is not mentioned.
            if (!pictureFolderHasPictureExtension(name)) continue;
            e.kind = PictureFolderEntry::Kind::Unreadable;
            e.message = "Cannot be read: " + pictureFolderErrno(err) + ".";
            files.push_back(std::move(e));
            continue;
        }
        // The contents decide from here on: a PNG named "notes.txt" is listed, and a text file
        // named "a.png" is not.
        e.format = gfx::sniffImageFormat(head);
        if (e.format == gfx::ImageFormat::Unknown) continue;
        // A picture over the limit stays in the list with its message, so the user sees why it
        // cannot be chosen.
        if (e.bytes > maxFileBytes) {
            e.kind = PictureFolderEntry::Kind::TooLarge;
            e.message = pictureFolderTooLargeBytes(e.bytes, maxFileBytes);
        }
        files.push_back(std::move(e));
    }
    auto byName = [](const PictureFolderEntry& a, const PictureFolderEntry& b) {
        std::string la = pictureFolderLower(a.name), lb = pictureFolderLower(b.name);
        // Upper and lower case sort together, and the exact name settles ties, so "A.png" comes
        // before "a.png" whatever order the directory gave them in.
        return la != lb ? la < lb : a.name < b.name;
    };
    std::sort(folders.begin(), folders.end(), byName);
    std::sort(files.begin(), files.end(), byName);
    for (auto& f : files) folders.push_back(std::move(f));
    return folders;
}

// The file is opened once, and its type, size and bytes are all taken from that descriptor. If the
// path is replaced meanwhile, the checks and the data still belong to the same file.
core::Result<std::string> readPicture(const std::string& path, int64_t maxBytes) {
    PictureFolderFd fd(pictureFolderOpen(path));
    if (fd.get() < 0) {
        int err = errno;
        return pictureFolderError(pictureerr::Unreadable, "Cannot be read: " + pictureFolderErrno(err) + ".");
    }
    struct stat st {};
    // Opening without waiting can succeed on a pipe or a device, so the type is checked before the
    // first read.
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return pictureFolderError(pictureerr::Unreadable, "Cannot be read: not a regular file.");
    if (int64_t(st.st_size) > maxBytes)
        return pictureFolderError(pictureerr::TooLarge, pictureFolderTooLargeBytes(int64_t(st.st_size), maxBytes));
    // The file may grow while it is read: reading one byte more than it
    // held tells, and the cap still holds.
    std::string bytes;
    // The size is at most maxBytes here. With a size of 60 and a limit of 100 this asks for 61
    // bytes: getting 60 or fewer means that the file did not grow.
    int64_t want = std::min<int64_t>(int64_t(st.st_size), maxBytes) + 1;
    if (!pictureFolderReadHead(fd.get(), bytes, size_t(want))) {
        int err = errno;
        return pictureFolderError(pictureerr::Unreadable, "Cannot be read: " + pictureFolderErrno(err) + ".");
    }
    if (int64_t(bytes.size()) > int64_t(st.st_size)) {
        // It grew: read the rest up to the cap.
        std::string rest;
        // Goes on after the bytes already read. In the example 61 are there, so at most 40 more
        // are asked for: a total of 100 is accepted, and 101 shows that the file passed the limit.
        // The count cannot go below zero, because the first read took at most maxBytes + 1.
        if (!pictureFolderReadHead(fd.get(), rest, size_t(maxBytes + 1 - int64_t(bytes.size())))) {
            int err = errno;
            return pictureFolderError(pictureerr::Unreadable, "Cannot be read: " + pictureFolderErrno(err) + ".");
        }
        bytes += rest;
    }
    if (int64_t(bytes.size()) > maxBytes)
        return pictureFolderError(pictureerr::TooLarge, pictureFolderTooLargeBytes(int64_t(bytes.size()), maxBytes));
    return bytes;
}

// The cheap checks come first: byte limit, format, then the size in the header, and only then the
// decoding that needs memory for every pixel. `pixelSize` may be null; it is filled once the
// header was read, even if the picture is refused afterwards, and left alone on earlier failures.
core::Result<gfx::Image> loadPicture(const std::string& path, int64_t maxBytes, const gfx::DecodeLimits& limits,
                                     gfx::Size* pixelSize) {
    auto bytes = readPicture(path, maxBytes);
    if (!bytes.ok()) return bytes.error();
    const std::string& data = bytes.value();
    if (gfx::sniffImageFormat(data) == gfx::ImageFormat::Unknown)
        return pictureFolderError(pictureerr::NotAPicture, "Not a PNG, JPEG, GIF or WebP picture.");
    auto size = gfx::Image::peekSize(data);
    if (!size.ok()) return pictureFolderError(pictureerr::Damaged, "The picture is damaged.");
    if (pixelSize) *pixelSize = size.value();
    // Multiplied as doubles, so huge sides in a header cannot overflow an integer and slip under
    // the limit. A picture of exactly maxPixels passes.
    double pixels = size.value().width * size.value().height;
    if (pixels > double(limits.maxPixels))
        return pictureFolderError(pictureerr::TooLarge, pictureFolderTooLargePixels(size.value()));
    gfx::DecodeOptions options;
    options.limits = limits;
    // Only frame 0 is used below, so the other frames of an animation need not be decoded.
    options.firstFrameOnly = true;
    auto image = gfx::Image::decode(data, options);
    if (!image.ok()) {
        // The decoder applies the limits too and may refuse what passed the check above; that is
        // reported as too large and not as damaged.
        if (image.error().is(gfx::imageerr::kDomain, gfx::imageerr::TooLarge))
            return pictureFolderError(pictureerr::TooLarge, pictureFolderTooLargePixels(size.value()));
        return pictureFolderError(pictureerr::Damaged, "The picture is damaged.");
    }
    return image.value().frame(0).upright();
}

// Messages of this domain were written to be shown and pass unchanged; those of other domains get
// a lead-in and a full stop.
std::string refusalMessage(const core::Error& error) {
    if (error.domain == pictureerr::kDomain) return error.message;
    return "Cannot be opened: " + error.message + ".";
}

std::string formatBytes(int64_t bytes) {
    char buf[32];
    if (bytes < 1024) {
        std::snprintf(buf, sizeof buf, "%lld bytes", static_cast<long long>(bytes));
    } else if (bytes < 1024 * 1024) {
        // Rounded up, so 1025 bytes show as "2 KB" and a file just over a limit in KB does not
        // read as equal to it.
        std::snprintf(buf, sizeof buf, "%lld KB", static_cast<long long>((bytes + 1023) / 1024));
    } else {
        double mb = double(bytes) / (1024.0 * 1024.0);
        // One decimal is shown below 10 MB, and only when it would not be zero: 1572864 bytes give
        // "1.5 MB", while 3.04 MB gives "3 MB" and 12.6 MB gives "13 MB".
        if (mb < 10 && std::fabs(mb - std::round(mb)) >= 0.05)
            std::snprintf(buf, sizeof buf, "%.1f MB", mb);
        else
            std::snprintf(buf, sizeof buf, "%.0f MB", mb);
    }
    return buf;
}

// An unknown format gives an empty string and not null, so the result can be used as text without
// a check.
const char* formatName(gfx::ImageFormat format) {
    switch (format) {
        case gfx::ImageFormat::PNG: return "PNG";
        case gfx::ImageFormat::JPEG: return "JPEG";
        case gfx::ImageFormat::GIF: return "GIF";
        case gfx::ImageFormat::WebP: return "WebP";
        case gfx::ImageFormat::Unknown: break;
    }
    return "";
}

}  // namespace PictureFolder

}  // namespace ui
