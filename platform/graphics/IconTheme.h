// The desktop's icon theme: where the scalable (SVG) file of a named icon
// lies. Icons are looked up at run time in the icon folders of the data
// directories ($XDG_DATA_DIRS, else /usr/local/share and /usr/share), in the
// themes "Adwaita" then "hicolor", among their scalable icons of every
// context. Nothing of a theme is copied into the program.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/Error.h"

namespace gfx {

// Error codes of the domain "gfx.icons".
namespace iconerr {
inline constexpr const char* kDomain = "gfx.icons";
enum : int64_t {
    BadName = 1,   // empty, or not one plain file name ("/", "..", NUL)
    NotFound = 2,  // no theme folder holds the icon
};
}  // namespace iconerr

class IconTheme {
public:
    // The SVG file of the icon `name` (such as "system-search-symbolic").
    // The folders are read once; later calls look in memory.
    static core::Result<std::string> file(std::string_view name);
    // The theme folders searched, in order.
    static std::vector<std::string> folders();
    // Reads the folders again (tests that change $XDG_DATA_DIRS).
    static void reload();
};

}  // namespace gfx
