// Inside the graphics module only: the one Pango font map and context of the
// process, guarded by one lock (Pango objects are not shared across threads
// without it), and the caches of measured text.
#pragma once

#include <pango/pangocairo.h>

#include <atomic>
#include <list>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "graphics/Font.h"
#include "graphics/Geometry.h"
#include "graphics/Text.h"

namespace gfx {

struct Font::Impl {
    std::string family;
    double size = 12;
    bool bold = false;
    bool italic = false;
    bool system = false;
    std::string key;
    PangoFontDescription* desc = nullptr;
    // The font as an attribute list for itemizing (made on first use, under
    // the engine lock).
    mutable PangoAttrList* attrs = nullptr;

    // Filled on first use, under the engine lock.
    mutable std::atomic<bool> hasMetrics{false};
    mutable double ascent = 0, descent = 0, ulPosition = 0, ulThickness = 0;

    ~Impl();
    void loadMetrics() const;
};

// A bounded least-recently-used table of sizes by text key. The table's keys
// view the strings of the list's entries (one copy of each key).
class MeasureCache {
public:
    explicit MeasureCache(size_t capacity) : capacity_(capacity) {}
    bool find(std::string_view key, Size& out);
    void put(std::string_view key, Size value);
    void clear();
    size_t size() const { return map_.size(); }

private:
    using Entry = std::pair<std::string, Size>;
    size_t capacity_;
    std::list<Entry> order_;  // most recent first
    std::unordered_map<std::string_view, std::list<Entry>::iterator> map_;
};

struct TextEngine {
    std::recursive_mutex mutex;
    PangoFontMap* fontMap = nullptr;
    PangoContext* context = nullptr;
    // Contexts whose paragraphs keep a set direction (a layout of part of a
    // paragraph takes the whole paragraph's direction from them).
    PangoContext* ltrContext = nullptr;
    PangoContext* rtlContext = nullptr;
    PangoLayout* scratch = nullptr;  // for single-line measuring
    // Emoji come from fontconfig's fallback: naming the emoji font here would make
    // Pango take digits and other characters it covers from it.
    std::string systemFamily = "DejaVu Sans, Noto Sans, Noto Sans CJK SC";
    // Large enough for the vocabulary of a page of posts in several scripts
    // (a long topic uses about 21 000 distinct words): measuring a page again,
    // after a rotation or a font change back, finds every word.
    MeasureCache words{32768};
    // Texts up to this many bytes have their single-line sizes kept in `words`.
    static constexpr size_t kCachedLineLimit = 64;
    std::string wordKey;  // the key being looked up in `words` (reused)
    // Sizes of wrapped blocks (measureText), by font, options and text.
    MeasureCache blocks{1024};
    std::unordered_map<std::string, std::shared_ptr<const Font::Impl>> fonts;
    // Single-line layouts of short texts drawn by drawText at a point, by font
    // and text: a text drawn again and again (a smiley's emoji on every line of
    // a post, a short run) is shaped once. Emptied whole when full.
    std::unordered_map<std::string, std::unique_ptr<TextLayout>> drawnLines;
    static constexpr size_t kDrawnLinesLimit = 512;

    static TextEngine& get();
    TextEngine();
    // A new layout on the shared context (caller unrefs it, under the lock).
    PangoLayout* newLayout();
    // A new layout whose paragraphs all take `direction` (LTR or RTL).
    PangoLayout* newLayout(PangoDirection direction);
    PangoGlyphString* glyphs = nullptr;  // reused by measureSingle
    // The logical size of `text` in `font` on one line, exact: what a
    // single-paragraph layout of the text measures.
    Size measureSingle(const Font::Impl& font, std::string_view text);
    // The same through a layout (the reference measureSingle keeps to).
    Size measureSingleWithLayout(const Font::Impl& font, std::string_view text);
    // measureSingle of single-line text (valid, no line separators), kept in
    // `words` when short.
    Size lineSize(const Font::Impl& font, std::string_view text);
    void fontsChanged();
};

// Newlines and paragraph separators as spaces, for single-line text.
std::string flattenLines(std::string_view text);

}  // namespace gfx
