/*
 * Turns a picture name into pixels: a text table in the resource folder says what each name stands
 * for, and the picture is loaded, rendered or drawn on demand and kept in a byte-bounded cache.
 * Pictures::image() goes through entry() and table() to a PictureEntry, then to the cache, and on
 * a miss to render(), which takes the file, icon, emoji or drawing path. The loaded table and the
 * cache are process-wide, each behind its own mutex. Where both are held the table's mutex is
 * taken first, so code holding the cache's mutex must not ask for the table.
 */
#include "graphics/Pictures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <list>
#include <mutex>
#include <sstream>

#include "core/Text.h"
#include "graphics/Context.h"
#include "graphics/Font.h"
#include "graphics/IconTheme.h"
#include "graphics/ImageInternal.h"
#include "graphics/PictureDrawings.h"
#include "graphics/Resources.h"
#include "graphics/Svg.h"
#include "graphics/Text.h"

namespace gfx {

namespace {

constexpr const char* kPictureTableFile = "pictures.table";
// A longer file is refused by its length, before memory is set aside for its text.
constexpr size_t kMaxPictureTableBytes = 1024 * 1024;
// In points, for each side; it bounds the sizes written in the table and the sizes requested for
// icons, emoji and drawings.
constexpr double kMaxPictureSide = 4096;

core::Error pictureError(int64_t code, std::string message) {
    return core::Error(pictureerr::kDomain, code, std::move(message));
}

// ---------------------------------------------------------------- the table

std::vector<std::string_view> pictureFields(std::string_view line) {
    std::vector<std::string_view> out;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        // A '#' opens a comment only at the start of a field: "a #b" gives the field "a", while
        // "a#b" stays one field.
        if (i >= line.size() || line[i] == '#') break;
        size_t end = i;
        while (end < line.size() && line[end] != ' ' && line[end] != '\t') ++end;
        out.push_back(line.substr(i, end - i));
        i = end;
    }
    return out;
}

// Reads "WxH", or "-" as the zero size that stands for a file's own. On failure `size` keeps the
// value it had.
bool pictureSize(std::string_view text, Size& size) {
    if (text == "-") {
        size = Size();
        return true;
    }
    const size_t x = text.find('x');
    if (x == std::string_view::npos) return false;
    const std::string w(text.substr(0, x)), h(text.substr(x + 1));
    char* end = nullptr;
    const double width = std::strtod(w.c_str(), &end);
    // strtod must stop at the terminator, so "50ptx50" is refused. The empty string needs its own
    // test because strtod stops at the terminator there too.
    if (w.empty() || *end) return false;
    const double height = std::strtod(h.c_str(), &end);
    if (h.empty() || *end) return false;
    // Written as a negated conjunction so that NaN, which strtod accepts as "nan", fails along
    // with infinity, zero and negative sides.
    if (!(width > 0 && height > 0 && width <= kMaxPictureSide && height <= kMaxPictureSide)) return false;
    size = Size(width, height);
    return true;
}

// The value of 1 to 8 hexadecimal digits.
bool hexValue(std::string_view digits, uint32_t& value) {
    // Eight digits fill the 32 bits exactly, so the multiplication below cannot overflow.
    if (digits.empty() || digits.size() > 8) return false;
    value = 0;
    for (char ch : digits) {
        const int d = ch >= '0' && ch <= '9' ? ch - '0' : ch >= 'a' && ch <= 'f' ? ch - 'a' + 10
                    : ch >= 'A' && ch <= 'F' ? ch - 'A' + 10 : -1;
        if (d < 0) return false;
        value = value * 16 + uint32_t(d);
    }
    return true;
}

bool pictureColour(std::string_view hex, Color& colour) {
    uint32_t v = 0;
    if ((hex.size() != 6 && hex.size() != 8) || !hexValue(hex, v)) return false;
    // With eight digits the last two are the alpha: "FF000080" gives 0x80 / 255, about 0.5, and
    // the shift then leaves FF0000 as the colour.
    const double alpha = hex.size() == 8 ? double(v & 0xff) / 255.0 : 1.0;
    if (hex.size() == 8) v >>= 8;
    colour = Color::hex(v, alpha);
    return true;
}

// "1F642" or "270C+FE0F": code points in hexadecimal, joined by '+'.
bool emojiText(std::string_view codes, std::string& text) {
    text.clear();
    size_t start = 0;
    // The test is <= so that a trailing '+' yields one more, empty piece, which hexValue()
    // refuses. For "270C+FE0F" the pieces start at 0 and 5, and start = 10 ends the loop.
    while (start <= codes.size()) {
        size_t end = codes.find('+', start);
        if (end == std::string_view::npos) end = codes.size();
        const std::string_view one = codes.substr(start, end - start);
        uint32_t cp = 0;
        if (one.size() > 6 || !hexValue(one, cp)) return false;
        // Zero, values past the end of Unicode and the surrogate range are not characters that
        // UTF-8 may encode.
        if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        core::text::appendUtf8(text, char32_t(cp));
        start = end + 1;
    }
    return !text.empty();
}

// The name without a picture extension and without "@2x" before it.
std::string pictureStem(std::string_view name) {
    std::string s(name);
    const size_t dot = s.rfind('.');
    // A dot with a slash after it belongs to a folder name, not to an extension.
    if (dot != std::string::npos && s.find('/', dot) == std::string::npos) {
        std::string ext = s.substr(dot + 1);
        for (auto& ch : ext) ch = char(std::tolower(static_cast<unsigned char>(ch)));
        if (ext == "png" || ext == "gif" || ext == "jpg" || ext == "jpeg") s.erase(dot);
    }
    if (s.size() > 3 && s.compare(s.size() - 3, 3, "@2x") == 0) s.erase(s.size() - 3);
    return s;
}

// ---------------------------------------------------------------- the cache

struct PictureCache {
    std::mutex mutex;
    size_t limit = 8 * 1024 * 1024;
    // The sum of sizeOf() over `order`; every insertion and removal has to adjust it.
    size_t bytes = 0;
    std::list<std::pair<std::string, Image>> order;  // most recently used first
    // Iterators into `order`, which stay valid when elements are spliced or others are erased. A
    // key is either in both containers or in neither.
    std::unordered_map<std::string, std::list<std::pair<std::string, Image>>::iterator> index;

    static size_t sizeOf(const Image& image) { return size_t(image.pixelWidth()) * size_t(image.pixelHeight()) * 4; }

    std::optional<Image> find(const std::string& key) {
        std::lock_guard lock(mutex);
        auto it = index.find(key);
        if (it == index.end()) return std::nullopt;
        // Moves the node to the front without copying it, so the iterator held in the index stays
        // right.
        order.splice(order.begin(), order, it->second);
        return it->second->second;
    }
    // Drops pictures from the least recently used end until the bound is met. The caller must hold
    // the mutex, which is not recursive.
    void trim() {
        while (bytes > limit && !order.empty()) {
            bytes -= sizeOf(order.back().second);
            // Must come before pop_back(), since the key passed here lives in the list node.
            index.erase(order.back().first);
            order.pop_back();
        }
    }
    void store(const std::string& key, const Image& image) {
        const size_t size = sizeOf(image);
        std::lock_guard lock(mutex);
        // The quarter rule keeps one big picture from pushing out the rest: with the default 8 MB
        // limit, anything above 2 MB, or 524288 pixels, is not kept. The key may already be there
        // when two threads missed it at once and both made the picture.
        if (size > limit / 4 || index.count(key)) return;
        order.emplace_front(key, image);
        index[key] = order.begin();
        bytes += size;
        trim();
    }
};

PictureCache& pictureCache() {
    static PictureCache cache;
    return cache;
}

// ---------------------------------------------------------------- the table of the resource folder

struct LoadedPictureTable {
    // The folder `table` was read from; a different Resources::root() makes Pictures::table() read
    // again.
    std::string root;
    bool loaded = false;
    // Holds either the table or the error of the last attempt, so a failure is remembered as well.
    core::Result<std::shared_ptr<const PictureTable>> table = core::Error();
};

// Guards the object returned by loadedPictureTable().
std::mutex& pictureTableMutex() {
    static std::mutex m;
    return m;
}
LoadedPictureTable& loadedPictureTable() {
    static LoadedPictureTable t;
    return t;
}

// ---------------------------------------------------------------- making pictures

core::Result<Image> renderEmoji(const std::string& text, Size size, double scale) {
    Context ctx = Context::bitmap(size, scale);
    if (!ctx.cairo()) return pictureError(pictureerr::RenderFailed, "no memory for the picture");
    // The text is first measured at a trial font size equal to the shorter side, then the font is
    // scaled by how well that fitted. In a 20x20 picture a measure of 25x24 gives fit = 0.8 and a
    // font of size 16.
    const double side = std::min(size.width, size.height);
    Font font = Font::system(side);
    Size measured = measureLine(text, font);
    if (measured.width <= 0 || measured.height <= 0)
        return pictureError(pictureerr::RenderFailed, "no font draws the emoji");
    const double fit = std::min(size.width / measured.width, size.height / measured.height);
    font = Font::system(std::max(1.0, std::floor(side * fit)));
    // Measured again because the rounded-down font size changes the extent that the centring uses.
    measured = measureLine(text, font);
    drawText(ctx, text, Point((size.width - measured.width) / 2, (size.height - measured.height) / 2), font);
    return ctx.makeImage();
}

core::Result<Image> renderDrawing(const PictureEntry& entry, Size size, double scale, std::optional<Color> ink) {
    // An entry without a natural size is drawn as if the requested size were its natural one.
    const Size natural = entry.size.width > 0 ? entry.size : size;
    Context ctx = Context::bitmap(size, scale);
    if (!ctx.cairo()) return pictureError(pictureerr::RenderFailed, "no memory for the picture");
    // Drawings work in the picture's natural points; other sizes scale them.
    const double fx = size.width / natural.width, fy = size.height / natural.height;
    ctx.scaleBy(fx, fy);
    const size_t colon = entry.source.find(':');
    const std::string_view source(entry.source);
    // Without a colon, substr(0, npos) takes the whole source as the name and the argument stays
    // empty.
    const std::string_view name = source.substr(0, colon);
    const std::string_view argument = colon == std::string::npos ? std::string_view() : source.substr(colon + 1);
    // The larger factor is passed so that icons inside a stretched drawing are fine enough on both
    // axes: 10x20 drawn at 20x20 with scale 2 gives factors 2 and 1, hence 4 pixels per point.
    ZB_TRY_STATUS(drawings::draw(ctx, name, argument, natural, ink, scale * std::max(fx, fy)));
    return ctx.makeImage();
}

// Uses the name from the table, so "avatar" and "avatar.png" share one cached picture. Only the
// caller's tint needs to be in the key: the table's own tint is fixed by the name, and table()
// empties the cache when it reads another table.
std::string pictureKey(const PictureEntry& entry, Size size, double scale, const std::optional<Color>& tint) {
    char buf[160];
    std::snprintf(buf, sizeof buf, "|%.3fx%.3f@%.3f", size.width, size.height, scale);
    std::string key = entry.name + buf;
    if (tint) {
        std::snprintf(buf, sizeof buf, "#%.4f,%.4f,%.4f,%.4f", tint->r, tint->g, tint->b, tint->a);
        key += buf;
    }
    return key;
}

}  // namespace

// ---------------------------------------------------------------- PictureTable

core::Result<PictureTable> PictureTable::parse(std::string_view text) {
    PictureTable table;
    int lineNumber = 0;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = text.substr(start, end - start);
        start = end + 1;
        // Counted before blank and comment lines are skipped, so errors give the line number an
        // editor shows.
        ++lineNumber;
        const auto fields = pictureFields(line);
        if (fields.empty()) continue;
        auto bad = [&](const std::string& why) {
            return pictureError(pictureerr::BadTable,
                                "line " + std::to_string(lineNumber) + " of the picture table: " + why);
        };
        if (fields.size() < 4) return bad("a picture needs a name, a kind, a source and a size");
        PictureEntry entry;
        entry.name = std::string(fields[0]);
        entry.line = lineNumber;
        const std::string_view kind = fields[1];
        if (kind == "file") entry.kind = PictureKind::File;
        else if (kind == "icon") entry.kind = PictureKind::Icon;
        else if (kind == "emoji") entry.kind = PictureKind::Emoji;
        else if (kind == "drawn") entry.kind = PictureKind::Drawn;
        else return bad("unknown kind \"" + std::string(kind) + "\"");
        entry.source = std::string(fields[2]);
        if (entry.kind == PictureKind::Emoji) {
            std::string utf8;
            if (!emojiText(fields[2], utf8)) return bad("not a list of code points: " + entry.source);
            // From here on the source of an emoji is its UTF-8 text, no longer the code points;
            // renderEmoji() and inlineText() rely on this.
            entry.source = utf8;
        }
        if (!pictureSize(fields[3], entry.size)) return bad("not a size: " + std::string(fields[3]));
        // render() divides by the natural size of icons, so a zero size must not get past this
        // point for them.
        if (entry.size.width <= 0 && entry.kind != PictureKind::File) return bad("only a file takes its own size");
        for (size_t i = 4; i < fields.size(); ++i) {
            const std::string_view option = fields[i];
            if (option.rfind("tint=", 0) == 0) {
                Color c;
                if (!pictureColour(option.substr(5), c)) return bad("not a colour: " + std::string(option));
                entry.tint = c;
            } else if (option.rfind("glyph=", 0) == 0) {
                Size g;
                const std::string side(option.substr(6));
                // Doubling the number, "20" into "20x20", reuses the syntax and range checks of
                // pictureSize().
                if (!pictureSize(side + "x" + side, g)) return bad("not a glyph size: " + std::string(option));
                entry.glyph = g.width;
            } else {
                return bad("unknown option \"" + std::string(option) + "\"");
            }
        }
        // The stem is indexed too, so names that differ only in extension clash: after "a.png", a
        // line for "a.gif" is refused because both claim "a".
        const std::string stem = pictureStem(entry.name);
        if (table.index_.count(entry.name) || table.index_.count(stem))
            return bad("the name \"" + entry.name + "\" is listed twice");
        // Positions are stored, not pointers, because `entries_` may move its elements as it
        // grows.
        table.index_[entry.name] = table.entries_.size();
        if (stem != entry.name) table.index_[stem] = table.entries_.size();
        table.entries_.push_back(std::move(entry));
    }
    return table;
}

core::Result<PictureTable> PictureTable::load(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return pictureError(pictureerr::NoTable, "no picture table at " + path);
    // The stream was opened at its end, so this position is the file's length.
    const std::streamoff length = in.tellg();
    if (length < 0 || size_t(length) > kMaxPictureTableBytes)
        return pictureError(pictureerr::NoTable, "cannot read the picture table " + path);
    std::string text(size_t(length), '\0');
    in.seekg(0);
    if (!in.read(text.data(), length)) return pictureError(pictureerr::NoTable, "cannot read " + path);
    return parse(text);
}

// The name as written wins over its stem. The pointer is into `entries_` and lives no longer than
// the table.
const PictureEntry* PictureTable::find(std::string_view name) const {
    auto it = index_.find(std::string(name));
    if (it == index_.end()) it = index_.find(pictureStem(name));
    return it == index_.end() ? nullptr : &entries_[it->second];
}

// ---------------------------------------------------------------- Pictures

core::Result<std::shared_ptr<const PictureTable>> Pictures::table() {
    const std::string root = Resources::root();
    std::lock_guard lock(pictureTableMutex());
    LoadedPictureTable& t = loadedPictureTable();
    // A failed load also counts as loaded, so a missing or bad table is not tried again until the
    // root changes.
    if (!t.loaded || t.root != root) {
        t.root = root;
        t.loaded = true;
        auto loaded = PictureTable::load(root + "/" + kPictureTableFile);
        if (loaded) t.table = std::make_shared<const PictureTable>(std::move(*loaded));
        else t.table = loaded.error();
        // Cache keys do not contain the folder, so pictures of the previous table could otherwise
        // be returned for the same names.
        clearCache();
    }
    return t.table;
}

core::Result<PictureEntry> Pictures::entry(std::string_view name) {
    ZB_TRY(const std::shared_ptr<const PictureTable> t, table());
    const PictureEntry* e = t->find(name);
    if (!e) return pictureError(pictureerr::NotListed, "no picture named \"" + std::string(name) + "\" in the table");
    // Returned as a copy, because the shared table may be replaced and freed once `t` goes out of
    // scope.
    return *e;
}

core::Result<Image> Pictures::render(const PictureEntry& entry, const PictureRequest& request) {
    const double scale = request.scale > 0 ? request.scale : screenScale();
    if (!(scale > 0 && scale <= 16)) return pictureError(pictureerr::BadRequest, "bad scale");
    const std::optional<Color> tint = request.tint ? request.tint : entry.tint;
    if (entry.kind == PictureKind::File) {
        ZB_TRY(const std::string path, Resources::resolveInside(Resources::root(), entry.source));
        auto loaded = Image::load(path);
        if (!loaded)
            return pictureError(pictureerr::NoSource, "picture file " + entry.source + ": " + loaded.error().message);
        Image image = *loaded;
        // The requested points become pixels at the file's own scale, not the requested one: 25x25
        // points of an image with scale 2 gives 50x50 pixels.
        if (request.size.width > 0 && request.size.height > 0)
            image = image.scaledTo(int(std::ceil(request.size.width * image.scale())),
                                   int(std::ceil(request.size.height * image.scale())));
        // For files only the caller's tint counts; one in the table is not applied.
        return request.tint ? tinted(image, *request.tint) : image;
    }
    // Both sides must be given; if either is missing, the natural size is used whole.
    const Size size = request.size.width > 0 && request.size.height > 0 ? request.size : entry.size;
    if (!(size.width > 0 && size.height > 0 && size.width <= kMaxPictureSide && size.height <= kMaxPictureSide))
        return pictureError(pictureerr::BadRequest, "no picture of that size");
    switch (entry.kind) {
        case PictureKind::Icon: {
            auto file = IconTheme::file(entry.source);
            if (!file) return pictureError(pictureerr::NoSource, file.error().message);
            SVGOptions options;
            options.size = size;
            options.scale = scale;
            options.tint = tint.value_or(Color::grey(0.27));
            // The glyph keeps its share of the picture at other sizes.
            if (entry.glyph > 0) options.glyph = entry.glyph * std::min(size.width / entry.size.width,
                                                                         size.height / entry.size.height);
            auto image = renderSVGFile(*file, options);
            if (!image) return pictureError(pictureerr::RenderFailed, entry.source + ": " + image.error().message);
            return *image;
        }
        case PictureKind::Emoji: return renderEmoji(entry.source, size, scale);
        case PictureKind::Drawn: return renderDrawing(entry, size, scale, tint);
        // Files have returned above; the case is here so that the switch names every kind.
        case PictureKind::File: break;
    }
    return pictureError(pictureerr::RenderFailed, "unknown kind of picture");
}

core::Result<Image> Pictures::image(std::string_view name, const PictureRequest& request) {
    ZB_TRY(const PictureEntry e, entry(name));
    const double scale = request.scale > 0 ? request.scale : screenScale();
    // The scale is settled before the key is built, so a later change of the screen scale leads to
    // a new key and not to old pixels.
    const std::string key = pictureKey(e, request.size, scale, request.tint);
    PictureCache& cache = pictureCache();
    std::optional<Image> image = cache.find(key);
    if (!image) {
        PictureRequest exact = request;
        // Hands render() the very scale that is in the key, even if another thread changes the
        // screen scale meanwhile.
        exact.scale = scale;
        ZB_TRY(image, render(e, exact));
        cache.store(key, *image);
    }
    // The same pixels under the name as asked ("avatar50x50" or "avatar50x50.png").
    ImageAccess::setName(*image, std::string(name));
    return *image;
}

std::optional<std::string> Pictures::inlineText(std::string_view name) {
    auto e = entry(name);
    if (!e || e->kind != PictureKind::Emoji) return std::nullopt;
    return e->source;
}

std::vector<std::string> Pictures::drawingNames() { return drawings::names(); }

void Pictures::setCacheLimit(size_t bytes) {
    PictureCache& cache = pictureCache();
    std::lock_guard lock(cache.mutex);
    // Lowering the limit evicts at once. With a limit of 0 the cache empties and store() refuses
    // every picture that has pixels.
    cache.limit = bytes;
    cache.trim();
}

size_t Pictures::cacheLimit() {
    PictureCache& cache = pictureCache();
    std::lock_guard lock(cache.mutex);
    return cache.limit;
}

size_t Pictures::cachedBytes() {
    PictureCache& cache = pictureCache();
    std::lock_guard lock(cache.mutex);
    return cache.bytes;
}

size_t Pictures::cachedCount() {
    PictureCache& cache = pictureCache();
    std::lock_guard lock(cache.mutex);
    return cache.order.size();
}

// table() calls this with its own mutex held, so nothing in here may call back into table() or
// entry().
void Pictures::clearCache() {
    PictureCache& cache = pictureCache();
    std::lock_guard lock(cache.mutex);
    cache.order.clear();
    cache.index.clear();
    cache.bytes = 0;
}

}  // namespace gfx
