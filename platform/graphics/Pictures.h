// The program's own pictures, by name. One table in the resource folder,
// "pictures.table", says what every named picture is:
//
//   file   a picture file inside the resource folder
//   icon   a symbolic icon of the desktop's icon theme (IconTheme), drawn
//          from its SVG file at the requested size and scale and tinted
//   emoji  a character sequence drawn with the colour emoji font through
//          Pango; such a picture also has an inline form, the text itself,
//          which the styled text draws at the size of the text around it
//   drawn  a drawing made by code here (placeholders, frames, cell
//          backgrounds and the few shapes no package has)
//
// A line of the table: name, kind, source, natural size in points ("WxH", or
// "-" for a file's own size), then options: "tint=RRGGBB[AA]" (the ink of an
// icon or drawing) and "glyph=N" (an icon drawn N points large, centred in a
// larger picture). '#' starts a comment. A name is looked up as written,
// then without its picture extension (".png", ".gif", ".jpg", ".jpeg") and
// "@2x", so "avatar50x50", "avatar50x50.png" and "VB_smile.gif" all find
// their line.
//
// Pictures made from the table are kept in a cache bounded in bytes, keyed by
// name, size, scale and tint; the least recently used go first. Any thread.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/Error.h"
#include "graphics/Color.h"
#include "graphics/Geometry.h"
#include "graphics/Image.h"

namespace gfx {

// Error codes of the domain "gfx.pictures".
namespace pictureerr {
inline constexpr const char* kDomain = "gfx.pictures";
enum : int64_t {
    NotListed = 1,     // the table has no line for the name
    BadTable = 2,      // a line of the table cannot be read
    NoTable = 3,       // the resource folder has no table
    NoSource = 4,      // the icon, drawing or file the line names is missing
    RenderFailed = 5,  // the picture could not be drawn
    BadRequest = 6,    // an empty or too large size, or a scale outside 0..16
};
}  // namespace pictureerr

enum class PictureKind { File, Icon, Emoji, Drawn };

struct PictureEntry {
    std::string name;           // as the table writes it
    PictureKind kind = PictureKind::Drawn;
    std::string source;         // file path, icon name, UTF-8 text or drawing (with ":argument")
    Size size;                  // natural size in points (zero for a file's own)
    std::optional<Color> tint;  // the ink unless the caller gives one
    double glyph = 0;           // icons: the icon's side inside the picture (0: the whole picture)
    int line = 0;               // line of the table
};

class PictureTable {
public:
    // Reads a table; the first bad line ends it with an error naming the line.
    static core::Result<PictureTable> parse(std::string_view text);
    static core::Result<PictureTable> load(const std::string& path);

    // The line of a name (see the lookup above); null when there is none.
    const PictureEntry* find(std::string_view name) const;
    const std::vector<PictureEntry>& entries() const { return entries_; }

private:
    std::vector<PictureEntry> entries_;
    std::unordered_map<std::string, size_t> index_;
};

// What a caller asks of a picture.
struct PictureRequest {
    Size size;                  // points; zero: the natural size
    double scale = 0;           // pixels per point; 0: the screen's (screenScale())
    std::optional<Color> tint;  // icons and drawings: this ink instead of the table's
};

class Pictures {
public:
    // The table of the resource folder ("pictures.table" in Resources::root()),
    // read once per folder.
    static core::Result<std::shared_ptr<const PictureTable>> table();
    // The line of a name in that table.
    static core::Result<PictureEntry> entry(std::string_view name);
    // The picture of a name, made or taken from the cache. The image carries
    // the name it was asked by.
    static core::Result<Image> image(std::string_view name, const PictureRequest& request = {});
    // The picture of a line (for tools and tests that go through a table).
    static core::Result<Image> render(const PictureEntry& entry, const PictureRequest& request = {});
    // The text an emoji picture is drawn as inline; nothing for other pictures.
    static std::optional<std::string> inlineText(std::string_view name);

    // The names of the drawings made by code.
    static std::vector<std::string> drawingNames();

    // The cache's bound in bytes of pixels (default 8 MB); pictures larger
    // than a quarter of it are made and handed out but not kept.
    static void setCacheLimit(size_t bytes);
    static size_t cacheLimit();
    static size_t cachedBytes();
    static size_t cachedCount();
    static void clearCache();
};

}  // namespace gfx
