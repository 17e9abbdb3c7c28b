// Where named images and "bundle://" / "documents://" addresses are found, and
// the screen's scale. Addresses resolve to files inside their folder only.
#pragma once

#include <string>
#include <string_view>

#include "core/Error.h"

namespace gfx {

// Error codes of the domain "gfx.resources".
namespace resourceerr {
inline constexpr const char* kDomain = "gfx.resources";
enum : int64_t {
    BadAddress = 1,  // not a bundle:// or documents:// address, or an empty path
    Escape = 2,      // "..", an absolute part or a symbolic link leading outside the folder
    NoFolder = 3,    // the folder is not set
};
}  // namespace resourceerr

class Resources {
public:
    // The application's resource folder. Default: $ZB_RESOURCE_DIR, else a
    // "resources" folder beside or above the program, else the source tree's.
    static void setRoot(std::string folder);
    static std::string root();

    // The documents folder: the one set, else the data folder's "Documents"
    // (core::Paths::data()).
    static void setDocumentsFolder(std::string folder);
    static std::string documentsFolder();

    // "bundle://path" → a file inside the resource folder; "documents://path" → a
    // file inside the documents folder. The file need not exist.
    static core::Result<std::string> resolve(std::string_view address);
    // A relative path inside `folder`: no empty path, no absolute path, no ".."
    // component, no NUL, and no symbolic link that leads outside the folder.
    static core::Result<std::string> resolveInside(const std::string& folder, std::string_view relative);
};

// Pixels per point of the screen (set by the window; 1 until then).
double screenScale();
void setScreenScale(double scale);

}  // namespace gfx
