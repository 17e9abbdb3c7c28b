/*
 * Makes fonts and measures lines of text through one process-wide engine that holds the Pango
 * contexts, a scratch layout and the caches. A Font is a shared handle to a description that
 * makeFont finds by key in the engine's table or creates; its metrics are worked out on first use.
 * The Font methods take the engine's recursive mutex before they touch this shared state. The
 * engine's own methods do not lock, so their callers must hold it.
 */
#include <fontconfig/fontconfig.h>
#include <pango/pangofc-fontmap.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>

#include "graphics/TextEngine.h"

namespace gfx {

// ---------------------------------------------------------------- caches

bool MeasureCache::find(std::string_view key, Size& out) {
    auto it = map_.find(key);
    if (it == map_.end()) return false;
    // A hit moves to the front, which keeps the list ordered by last use. splice relinks the node
    // without copying it, so the iterators and key views in the map stay valid.
    order_.splice(order_.begin(), order_, it->second);
    out = it->second->second;
    return true;
}

void MeasureCache::put(std::string_view key, Size value) {
    auto it = map_.find(key);
    if (it != map_.end()) {
        it->second->second = value;
        order_.splice(order_.begin(), order_, it->second);
        return;
    }
    order_.emplace_front(std::string(key), value);
    // The map's key is a view of the string inside the list node, so the node must exist first and
    // the string must not change while it is mapped.
    map_.emplace(std::string_view(order_.front().first), order_.begin());
    while (map_.size() > capacity_) {
        // Drops the least recently used entry. The map entry goes before the node because its key
        // points into that node.
        map_.erase(std::string_view(order_.back().first));
        order_.pop_back();
    }
}

void MeasureCache::clear() {
    // The map goes first, as its keys view strings that the list owns.
    map_.clear();
    order_.clear();
}

// ---------------------------------------------------------------- engine

TextEngine& TextEngine::get() {
    // Never deleted, so code that still runs while the process exits can use it.
    static TextEngine* engine = new TextEngine();  // lives for the process
    return *engine;
}

namespace {

PangoContext* newTextContext(PangoFontMap* fontMap, PangoDirection direction) {
    PangoContext* context = pango_font_map_create_context(fontMap);
    cairo_font_options_t* fo = cairo_font_options_create();
    // Unhinted metrics and outlines: widths scale linearly and do not depend on
    // the device scale, so measuring and drawing agree at every scale.
    cairo_font_options_set_hint_metrics(fo, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(fo, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_antialias(fo, CAIRO_ANTIALIAS_GRAY);
    pango_cairo_context_set_font_options(context, fo);
    cairo_font_options_destroy(fo);
    // Keeps fractions in glyph positions: an advance of 7.4 is not rounded to 7, which would add
    // up along a line.
    pango_context_set_round_glyph_positions(context, FALSE);
    pango_context_set_base_dir(context, direction);
    return context;
}

}  // namespace

TextEngine::TextEngine() {
    fontMap = pango_cairo_font_map_new();
    // One point is one user unit.
    pango_cairo_font_map_set_resolution(PANGO_CAIRO_FONT_MAP(fontMap), 72.0);
    // The three contexts share a font map and options and differ in base direction. The weak one
    // is a default for text that shows no direction itself; the other two serve layouts whose
    // direction is given.
    context = newTextContext(fontMap, PANGO_DIRECTION_WEAK_LTR);
    ltrContext = newTextContext(fontMap, PANGO_DIRECTION_LTR);
    rtlContext = newTextContext(fontMap, PANGO_DIRECTION_RTL);
    scratch = pango_layout_new(context);
    // Line feeds do not start a new line in the scratch layout, so what it measures stays one
    // paragraph.
    pango_layout_set_single_paragraph_mode(scratch, TRUE);
}

PangoLayout* TextEngine::newLayout() { return pango_layout_new(context); }

// With automatic direction off, the context's direction holds even if the text begins with letters
// of the other one. Anything but RTL gets the left-to-right context. The caller owns the layout.
PangoLayout* TextEngine::newLayout(PangoDirection direction) {
    PangoLayout* layout = pango_layout_new(direction == PANGO_DIRECTION_RTL ? rtlContext : ltrContext);
    pango_layout_set_auto_dir(layout, FALSE);
    return layout;
}

Size TextEngine::measureSingle(const Font::Impl& font, std::string_view text) {
    // A single line is itemized and shaped straight away, without a layout:
    // no line breaks, no lines or runs to build. The figures are the ones a
    // single-paragraph layout gives (the same items, the same shaping, the
    // same logical extents); tabs need the layout's tab stops, and text the
    // itemizer would not take goes to the layout as well.
    if (text.empty() || text.find('\t') != std::string_view::npos ||
        !g_utf8_validate(text.data(), gssize(text.size()), nullptr))
        return measureSingleWithLayout(font, text);
    // Built on the first measurement and kept with the font, although the font is const here; the
    // engine's mutex keeps two threads from both building it.
    if (!font.attrs) {
        font.attrs = pango_attr_list_new();
        pango_attr_list_insert(font.attrs, pango_attr_font_desc_new(font.desc));
    }
    // The layout's own choice of direction for a paragraph (deprecated for
    // programs, still what layouts do).
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    PangoDirection dir = pango_find_base_dir(text.data(), int(text.size()));
    G_GNUC_END_IGNORE_DEPRECATIONS
    if (dir == PANGO_DIRECTION_NEUTRAL) dir = pango_context_get_base_dir(context);
    // Text without letters of a clear direction, such as "123", was neutral and has taken the
    // context's direction by now. Each item is a stretch with one font and one direction.
    GList* items = pango_itemize_with_base_dir(context, dir, text.data(), 0, int(text.size()), font.attrs, nullptr);
    if (!items) return measureSingleWithLayout(font, text);
    // One glyph string is reused for all items and later calls; each shaping overwrites it.
    if (!glyphs) glyphs = pango_glyph_string_new();
    int width = 0, top = 0, bottom = 0;
    bool first = true;
    for (GList* l = items; l; l = l->next) {
        auto* item = static_cast<PangoItem*>(l->data);
        // The whole text goes along as context, so that letters at an item's edge can take the
        // form their neighbours call for, as in Arabic.
        pango_shape_with_flags(text.data() + item->offset, item->length, text.data(), int(text.size()),
                               &item->analysis, glyphs, PANGO_SHAPE_NONE);
        PangoRectangle logical;
        pango_glyph_string_extents(glyphs, item->analysis.font, nullptr, &logical);
        width += logical.width;
        // Widths add up, but the height spans from the highest top to the lowest bottom, measured
        // from the shared baseline. Items from -12 to 4 and from -15 to 3 give 19, more than
        // either alone. `first` keeps the initial zeros out of the comparison.
        if (first || logical.y < top) top = logical.y;
        if (first || logical.y + logical.height > bottom) bottom = logical.y + logical.height;
        first = false;
    }
    g_list_free_full(items, reinterpret_cast<GDestroyNotify>(pango_item_free));
    return Size(double(width) / PANGO_SCALE, double(bottom - top) / PANGO_SCALE);
}

Size TextEngine::lineSize(const Font::Impl& font, std::string_view text) {
    // Long texts are measured every time, so that they neither fill the cache nor get copied into
    // a key.
    if (text.size() > kCachedLineLimit) return measureSingle(font, text);
    wordKey.assign(font.key);
    // The separator keeps the font's key and the text apart in the joined key. wordKey is a shared
    // buffer, reused to save an allocation per lookup, so this too needs the engine's mutex.
    wordKey += '\x1f';
    wordKey.append(text);
    Size s;
    if (!words.find(wordKey, s)) {
        s = measureSingle(font, text);
        words.put(wordKey, s);
    }
    return s;
}

Size TextEngine::measureSingleWithLayout(const Font::Impl& font, std::string_view text) {
    pango_layout_set_font_description(scratch, font.desc);
    // The length is passed because a string_view need not end in a null byte.
    pango_layout_set_text(scratch, text.data(), int(text.size()));
    PangoRectangle logical;
    pango_layout_get_extents(scratch, nullptr, &logical);
    return Size(double(logical.width) / PANGO_SCALE, double(logical.height) / PANGO_SCALE);
}

namespace {
// Atomic so that fontsGeneration() can read it without the engine's mutex. Relaxed order is enough
// for a bare count; it does not publish other data.
std::atomic<uint64_t> fontsGenerationCount{0};
}  // namespace

uint64_t Font::fontsGeneration() { return fontsGenerationCount.load(std::memory_order_relaxed); }

// Call with the engine's mutex held. Pango must forget its font choices before anything is
// measured again, and sizes cached under the old choices must go, since their keys would still
// match.
void TextEngine::fontsChanged() {
    fontsGenerationCount.fetch_add(1, std::memory_order_relaxed);
    if (PANGO_IS_FC_FONT_MAP(fontMap)) pango_fc_font_map_config_changed(PANGO_FC_FONT_MAP(fontMap));
    pango_layout_context_changed(scratch);
    words.clear();
    blocks.clear();
    drawnLines.clear();
    // Only the table lets go; a Font in use keeps its Impl alive.
    fonts.clear();
}

// Turns each line break character into one space, so "a\r\nb" gets two. U+2028 and U+2029 take
// three bytes in UTF-8 and shrink to one, so byte offsets in the result can differ from the
// input's.
std::string flattenLines(std::string_view text) {
    std::string s(text);
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\n' || s[i] == '\r') {
            s[i] = ' ';
        } else if (static_cast<unsigned char>(s[i]) == 0xE2 && i + 2 < s.size() &&
                   static_cast<unsigned char>(s[i + 1]) == 0x80 &&
                   (static_cast<unsigned char>(s[i + 2]) == 0xA8 || static_cast<unsigned char>(s[i + 2]) == 0xA9)) {
            s.replace(i, 3, " ");  // U+2028, U+2029
        }
    }
    return s;
}

// ---------------------------------------------------------------- Font

Font::Impl::~Impl() {
    if (desc) pango_font_description_free(desc);
    if (attrs) pango_attr_list_unref(attrs);
}

void Font::Impl::loadMetrics() const {
    // Checked without the lock first, so later calls cost little, and again under it, since
    // another thread may have filled the values in the meantime.
    if (hasMetrics) return;
    TextEngine& e = TextEngine::get();
    std::lock_guard<std::recursive_mutex> lock(e.mutex);
    if (hasMetrics) return;
    pango_layout_set_font_description(e.scratch, desc);
    pango_layout_set_text(e.scratch, "M", 1);
    PangoRectangle logical;
    pango_layout_get_extents(e.scratch, nullptr, &logical);
    double base = double(pango_layout_get_baseline(e.scratch)) / PANGO_SCALE;
    ascent = base;
    // The line's logical height below the baseline: a height of 15 with the baseline at 11 leaves
    // 4.
    descent = double(logical.height) / PANGO_SCALE - base;
    PangoFontMetrics* m = pango_context_get_metrics(e.context, desc, nullptr);
    // Pango counts the position upwards from the baseline, so the sign is turned to give a
    // distance below it.
    ulPosition = -double(pango_font_metrics_get_underline_position(m)) / PANGO_SCALE;
    ulThickness = double(pango_font_metrics_get_underline_thickness(m)) / PANGO_SCALE;
    pango_font_metrics_unref(m);
    if (ulThickness <= 0) ulThickness = std::max(1.0, size / 14);
    if (ulPosition <= 0) ulPosition = std::max(1.0, descent / 3);
    // Set last: a thread that sees the flag without taking the lock must find every value written.
    hasMetrics.store(true);
}

namespace {

std::shared_ptr<const Font::Impl> makeFont(const std::string& family, double size, bool bold, bool italic,
                                           bool system) {
    // Written as a negated test so that NaN fails it too, along with zero and negative sizes.
    if (!(size > 0) || !std::isfinite(size)) size = 12;
    size = std::min(size, 1000.0);
    TextEngine& e = TextEngine::get();
    std::lock_guard<std::recursive_mutex> lock(e.mutex);
    // The system families follow the named one, so Pango falls back to them when that family or a
    // glyph is absent.
    std::string fam = system ? e.systemFamily : family + ", " + e.systemFamily;
    char sz[32];
    std::snprintf(sz, sizeof sz, "%.3f", size);
    // "Sans" at 12 in bold gives "Sans|12.000|b-". Sizes that agree to three decimals share one
    // Impl, with the size of whichever came first. System fonts use a fixed name, so their key
    // does not tell which families they were made from.
    std::string key = (system ? std::string("@system") : family) + "|" + sz + (bold ? "|b" : "|-") + (italic ? "i" : "-");
    auto it = e.fonts.find(key);
    if (it != e.fonts.end()) return it->second;
    auto impl = std::make_shared<Font::Impl>();
    impl->family = system ? e.systemFamily : family;
    impl->size = size;
    impl->bold = bold;
    impl->italic = italic;
    impl->system = system;
    impl->key = key;
    impl->desc = pango_font_description_new();
    pango_font_description_set_family(impl->desc, fam.c_str());
    pango_font_description_set_absolute_size(impl->desc, size * PANGO_SCALE);
    pango_font_description_set_weight(impl->desc, bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_font_description_set_style(impl->desc, italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    // Past 1024 entries the whole table is emptied, which bounds it without tracking use. Fonts
    // still held live on, and an equal one made later compares equal by key.
    if (e.fonts.size() > 1024) e.fonts.clear();
    e.fonts[key] = impl;
    return impl;
}

}  // namespace

void Font::setSystemFamily(const std::string& families) {
    TextEngine& e = TextEngine::get();
    std::lock_guard<std::recursive_mutex> lock(e.mutex);
    // An empty list is ignored, and an unchanged one keeps the caches.
    if (families.empty() || families == e.systemFamily) return;
    e.systemFamily = families;
    e.words.clear();
    e.blocks.clear();
    // Needed because the system font's key does not contain its families: the table would go on
    // returning fonts with the old ones. Font objects made earlier keep their description.
    e.fonts.clear();
}

std::string Font::systemFamily() {
    TextEngine& e = TextEngine::get();
    std::lock_guard<std::recursive_mutex> lock(e.mutex);
    return e.systemFamily;
}

bool Font::addFontFile(const std::string& path) {
    TextEngine& e = TextEngine::get();
    std::lock_guard<std::recursive_mutex> lock(e.mutex);
    FcConfig* cfg = FcConfigGetCurrent();
    if (!cfg) return false;
    // Adds the file for this process only. When fontconfig refuses it, the caches stay as they
    // are.
    if (!FcConfigAppFontAddFile(cfg, reinterpret_cast<const FcChar8*>(path.c_str()))) return false;
    e.fontsChanged();
    return true;
}

bool Font::familyExists(const std::string& family) {
    TextEngine& e = TextEngine::get();
    std::lock_guard<std::recursive_mutex> lock(e.mutex);
    PangoFontFamily** families = nullptr;
    int n = 0;
    pango_font_map_list_families(e.fontMap, &families, &n);
    bool found = false;
    for (int i = 0; i < n && !found; ++i)
        found = g_ascii_strcasecmp(pango_font_family_get_name(families[i]), family.c_str()) == 0;
    // Frees only the array; the families in it belong to the font map. Names were compared without
    // regard to ASCII case.
    g_free(families);
    return found;
}

Font::Font() : Font(makeFont({}, 12, false, false, true)) {}
Font::Font(std::shared_ptr<const Impl> d) : d_(std::move(d)) {}

Font Font::system(double size) { return Font(makeFont({}, size, false, false, true)); }
Font Font::boldSystem(double size) { return Font(makeFont({}, size, true, false, true)); }
Font Font::italicSystem(double size) { return Font(makeFont({}, size, false, true, true)); }
Font Font::named(const std::string& family, double size, bool bold, bool italic) {
    if (family.empty()) return Font(makeFont({}, size, bold, italic, true));
    return Font(makeFont(family, size, bold, italic, false));
}

// Usually the same Impl is shared. The keys decide for fonts made before and after the table was
// emptied.
bool Font::operator==(const Font& o) const { return d_ == o.d_ || d_->key == o.d_->key; }

// For a system font makeFont ignores the family passed, so the copy takes the system families set
// at the time of this call.
Font Font::withSize(double size) const { return Font(makeFont(d_->family, size, d_->bold, d_->italic, d_->system)); }
Font Font::bold() const { return Font(makeFont(d_->family, d_->size, true, d_->italic, d_->system)); }
Font Font::italic() const { return Font(makeFont(d_->family, d_->size, d_->bold, true, d_->system)); }

double Font::pointSize() const { return d_->size; }
const std::string& Font::family() const { return d_->family; }
bool Font::isBold() const { return d_->bold; }
bool Font::isItalic() const { return d_->italic; }
bool Font::isSystem() const { return d_->system; }
const std::string& Font::key() const { return d_->key; }

double Font::ascender() const {
    d_->loadMetrics();
    return d_->ascent;
}
double Font::descender() const {
    d_->loadMetrics();
    // Negative, as it lies below the baseline: an ascent of 11 and a descent of 3 give a descender
    // of -3 and a line height of 14.
    return -d_->descent;
}
double Font::lineHeight() const {
    d_->loadMetrics();
    return d_->ascent + d_->descent;
}
double Font::underlinePosition() const {
    d_->loadMetrics();
    return d_->ulPosition;
}
double Font::underlineThickness() const {
    d_->loadMetrics();
    return d_->ulThickness;
}

double Font::widthOf(std::string_view text) const {
    TextEngine& e = TextEngine::get();
    std::lock_guard<std::recursive_mutex> lock(e.mutex);
    // Line breaks count as spaces here. The result is not cached, unlike that of lineSize.
    return e.measureSingle(*d_, flattenLines(text)).width;
}

double Font::widthOfChar(char32_t c) const {
    // Encodes the character as UTF-8 by hand, in one to four bytes: U+00E9 becomes C3 A9. The
    // buffer has no terminator, so its length goes along.
    char buf[4];
    size_t n;
    if (c < 0x80) {
        buf[0] = char(c), n = 1;
    } else if (c < 0x800) {
        buf[0] = char(0xC0 | (c >> 6)), buf[1] = char(0x80 | (c & 0x3F)), n = 2;
    } else if (c < 0x10000) {
        // Surrogates are not characters and have no UTF-8 form, so they get no width, like values
        // past U+10FFFF.
        if (c >= 0xD800 && c < 0xE000) return 0;
        buf[0] = char(0xE0 | (c >> 12)), buf[1] = char(0x80 | ((c >> 6) & 0x3F)), buf[2] = char(0x80 | (c & 0x3F)), n = 3;
    } else if (c < 0x110000) {
        buf[0] = char(0xF0 | (c >> 18)), buf[1] = char(0x80 | ((c >> 12) & 0x3F)),
        buf[2] = char(0x80 | ((c >> 6) & 0x3F)), buf[3] = char(0x80 | (c & 0x3F)), n = 4;
    } else {
        return 0;
    }
    return widthOf(std::string_view(buf, n));
}

double Font::widthOfM() const { return widthOf("M"); }

}  // namespace gfx
