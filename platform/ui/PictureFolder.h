// The file side of the picture picker: which entries of a folder it lists,
// how their names are shown, and reading and decoding a picture under caps.
// Nothing here touches a view, so the picker runs these functions on workers.
//
// A folder lists its sub-folders and the files whose first bytes are PNG,
// JPEG, GIF or WebP (the name does not count), except hidden (dot) entries.
// Files that cannot be opened are listed as unreadable only when their name
// looks like a picture's, since nothing else tells that they are pictures.
// Every entry is resolved (links followed) and kept only when it stays inside
// one of the roots: a link that leads out of them is not listed, and what is
// opened later is the resolved path, opened without following links again.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/Error.h"
#include "graphics/Image.h"

namespace ui {

// Error codes of the domain "ui.picture".
namespace pictureerr {
inline constexpr const char* kDomain = "ui.picture";
enum : int64_t {
    OutsideRoots = 1,  // the path leads out of the chosen folders
    Unreadable = 2,    // the file or folder could not be opened or read
    TooLarge = 3,      // over the byte cap or the decoder's caps
    NotAPicture = 4,   // not PNG, JPEG, GIF or WebP
    Damaged = 5,       // the decoder refused the data
};
}  // namespace pictureerr

struct PictureFolderEntry {
    enum class Kind { Folder, Picture, TooLarge, Unreadable, Damaged };
    Kind kind = Kind::Picture;
    std::string name;         // the name as stored (any bytes)
    std::string displayName;  // escaped for showing
    std::string path;         // resolved, inside a root
    gfx::ImageFormat format = gfx::ImageFormat::Unknown;
    int64_t bytes = 0;
    // Filled in once the picture was looked at (a thumbnail made or refused).
    gfx::Size pixelSize;
    std::string message;  // why a refused entry cannot be picked

    bool isFolder() const { return kind == Kind::Folder; }
    // A picture that may still be picked (not refused so far).
    bool isPickable() const { return kind == Kind::Picture; }
};

namespace PictureFolder {

// The name with every byte that is not valid UTF-8 written as \xNN, control
// characters as \n, \t, \r or \xNN (\u{...} above 0x7f), the characters
// that turn the direction of text and those that show nothing (zero-width
// spaces and joiners, the soft hyphen, the byte-order mark, fillers) as
// \u{...}, and the backslash doubled, so that different names never look alike.
std::string displayName(std::string_view raw);

// The folder as a user sees it: resolved (links followed), without a
// trailing slash; empty when it does not exist or is not a folder.
std::string resolveFolder(const std::string& path);

// Whether the resolved path is one of the resolved roots or inside one.
bool isInsideRoots(const std::string& resolvedPath, const std::vector<std::string>& resolvedRoots);

// The entries of a folder inside the roots, folders first, each group
// sorted by name ignoring ASCII case. Files over `maxFileBytes` are listed
// as too large (with the message). Fails when the folder cannot be read or
// leads out of the roots.
core::Result<std::vector<PictureFolderEntry>> list(const std::string& folder,
                                                   const std::vector<std::string>& resolvedRoots,
                                                   int64_t maxFileBytes);

// The whole file at a resolved path (no link followed), refusing what is not
// a regular file or is longer than `maxBytes` (TooLarge).
core::Result<std::string> readPicture(const std::string& path, int64_t maxBytes);

// Reads and decodes a picture (the first frame of an animation, turned
// upright), refusing files over `maxBytes` and pictures over the limits'
// pixel cap before any pixel is decoded (TooLarge), and anything that is not
// a picture. `pixelSize`, when given, receives the size from the header.
core::Result<gfx::Image> loadPicture(const std::string& path, int64_t maxBytes, const gfx::DecodeLimits& limits,
                                     gfx::Size* pixelSize = nullptr);

// A sentence for a refusal of loadPicture, e.g. "Too large:
// 100000 × 100000 pixels." or "Cannot be read: Permission denied."
std::string refusalMessage(const core::Error& error);

// "12 KB", "1.5 MB".
std::string formatBytes(int64_t bytes);

// "PNG", "JPEG", "GIF", "WebP".
const char* formatName(gfx::ImageFormat format);

}  // namespace PictureFolder

}  // namespace ui
