#include "graphics/Text.h"

#include <algorithm>
#include <cmath>

#include "graphics/Context.h"
#include "graphics/ContextInternal.h"
#include "graphics/TextEngine.h"

namespace gfx {

namespace {

constexpr const char* kEllipsis = "\xE2\x80\xA6";  // …
constexpr size_t kCachedBlockLimit = 8192;        // bytes; longer wrapped texts are not cached

double ceilPoints(double v) { return v <= 0 ? 0 : std::ceil(v - 1e-6); }

std::string validUtf8(std::string_view text) {
    if (g_utf8_validate(text.data(), gssize(text.size()), nullptr)) return std::string(text);
    gchar* fixed = g_utf8_make_valid(text.data(), gssize(text.size()));
    std::string out(fixed);
    g_free(fixed);
    return out;
}

struct LayoutRef {
    PangoLayout* p = nullptr;
    LayoutRef() = default;
    explicit LayoutRef(PangoLayout* l) : p(l) {}
    LayoutRef(const LayoutRef& o) : p(o.p) {
        if (p) g_object_ref(p);
    }
    LayoutRef& operator=(const LayoutRef& o) {
        if (this != &o) {
            if (o.p) g_object_ref(o.p);
            if (p) g_object_unref(p);
            p = o.p;
        }
        return *this;
    }
    ~LayoutRef() {
        if (p) g_object_unref(p);
    }
};

// A single-paragraph, single-line layout of `text`.
LayoutRef singleLineLayout(TextEngine& e, const Font::Impl& font, const std::string& text) {
    LayoutRef l(e.newLayout());
    pango_layout_set_single_paragraph_mode(l.p, TRUE);
    pango_layout_set_font_description(l.p, font.desc);
    pango_layout_set_text(l.p, text.data(), int(text.size()));
    return l;
}

double exactWidth(TextEngine& e, const Font::Impl& font, const std::string& text) {
    return e.lineSize(font, text).width;
}

// The text as one line: `text` itself when it is valid UTF-8 without line
// separators (most words), else a corrected copy made in `storage`.
std::string_view singleLineText(std::string_view text, std::string& storage) {
    bool plain = true;
    for (const char ch : text) {
        if (ch == '\n' || ch == '\r' || ch == '\xE2') {  // U+2028 and U+2029 begin with E2
            plain = false;
            break;
        }
    }
    if (plain && g_utf8_validate(text.data(), gssize(text.size()), nullptr)) return text;
    storage = flattenLines(validUtf8(text));
    return storage;
}

// Byte offsets where the caret may stand (cluster boundaries), 0 and the end included.
std::vector<size_t> clusterBoundaries(const std::string& text) {
    std::vector<size_t> out;
    glong chars = g_utf8_strlen(text.data(), gssize(text.size()));
    std::vector<PangoLogAttr> attrs(size_t(chars) + 1);
    pango_get_log_attrs(text.data(), int(text.size()), -1, pango_language_get_default(), attrs.data(),
                        int(attrs.size()));
    const char* p = text.data();
    for (glong i = 0; i <= chars; ++i) {
        if (i == 0 || i == chars || attrs[size_t(i)].is_cursor_position) out.push_back(size_t(p - text.data()));
        if (i < chars) p = g_utf8_next_char(p);
    }
    return out;
}

std::string trimRight(std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
    return s;
}
std::string trimLeft(std::string s) {
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    return s.substr(i);
}

// The text cut by the truncation mode so that it fits `width` with an ellipsis.
std::string truncateToWidth(TextEngine& e, const Font::Impl& font, const std::string& text, double width,
                            LineBreak mode) {
    std::vector<size_t> b = clusterBoundaries(text);
    const size_t n = b.size() - 1;  // clusters
    auto candidate = [&](size_t keep) -> std::string {
        switch (mode) {
            case LineBreak::TruncateHead: return kEllipsis + trimLeft(text.substr(b[n - keep]));
            case LineBreak::TruncateMiddle: {
                size_t front = (keep + 1) / 2, back = keep / 2;
                return trimRight(text.substr(0, b[front])) + kEllipsis + trimLeft(text.substr(b[n - back]));
            }
            default: return trimRight(text.substr(0, b[keep])) + kEllipsis;
        }
    };
    size_t lo = 0, hi = n;  // the largest fitting count lies in [lo, hi]
    if (exactWidth(e, font, candidate(0)) > width) return kEllipsis;
    while (lo < hi) {
        size_t mid = (lo + hi + 1) / 2;
        if (exactWidth(e, font, candidate(mid)) <= width)
            lo = mid;
        else
            hi = mid - 1;
    }
    return candidate(lo);
}

bool isTruncation(LineBreak m) {
    return m == LineBreak::TruncateHead || m == LineBreak::TruncateTail || m == LineBreak::TruncateMiddle;
}

}  // namespace

// ---------------------------------------------------------------- TextLayout

struct TextLayout::Impl {
    Font font;
    TextOptions opt;
    std::vector<Line> lines;
    struct Drawn {
        LayoutRef owner;
        PangoLayoutLine* line = nullptr;  // owned by `owner`
        double logicalX = 0;              // the line's own logical x (to align its left edge)
        bool clip = false;
    };
    std::vector<Drawn> drawn;
    Size size;
    bool truncated = false;
    double boxWidth = 0;

    void build(TextEngine& e, const std::string& text);
    void addLine(const LayoutRef& owner, PangoLayoutLine* line, double top, double height, double baseline,
                 const std::string& fullText, bool truncatedLine, bool clip);
    void align();
};

void TextLayout::Impl::addLine(const LayoutRef& owner, PangoLayoutLine* line, double top, double height,
                               double baseline, const std::string& fullText, bool truncatedLine, bool clip) {
    PangoRectangle logical;
    pango_layout_line_get_extents(line, nullptr, &logical);
    Line info;
    int start = line->start_index, len = line->length;
    start = std::clamp(start, 0, int(fullText.size()));
    len = std::clamp(len, 0, int(fullText.size()) - start);
    info.text = fullText.substr(size_t(start), size_t(len));
    while (!info.text.empty() && (info.text.back() == '\n' || info.text.back() == '\r')) info.text.pop_back();
    double w = double(logical.width) / PANGO_SCALE;
    if (clip && opt.width > 0) w = std::min(w, opt.width);
    info.frame = Rect(0, top, w, height);
    info.baseline = baseline;
    info.rightToLeft = pango_layout_line_get_resolved_direction(line) == PANGO_DIRECTION_RTL;
    info.truncated = truncatedLine;
    lines.push_back(std::move(info));
    drawn.push_back({owner, line, double(logical.x) / PANGO_SCALE, clip});
}

void TextLayout::Impl::build(TextEngine& e, const std::string& text) {
    const Font::Impl& f = font.impl();
    if (text.empty()) return;

    if (opt.maxLines == 1) {
        std::string flat = flattenLines(text);
        LayoutRef l = singleLineLayout(e, f, flat);
        PangoRectangle logical;
        pango_layout_get_extents(l.p, nullptr, &logical);
        double natural = double(logical.width) / PANGO_SCALE;
        double height = double(logical.height) / PANGO_SCALE;
        double baseline = double(pango_layout_get_baseline(l.p)) / PANGO_SCALE;
        if (opt.width <= 0 || natural <= opt.width + 1e-9) {
            addLine(l, pango_layout_get_line_readonly(l.p, 0), 0, height, baseline, flat, false, false);
            return;
        }
        truncated = true;
        if (opt.lineBreak == LineBreak::Clip) {
            addLine(l, pango_layout_get_line_readonly(l.p, 0), 0, height, baseline, flat, false, true);
            return;
        }
        if (opt.lineBreak == LineBreak::WordWrap || opt.lineBreak == LineBreak::CharWrap) {
            // The first line the wrapping would make.
            pango_layout_set_width(l.p, int(opt.width * PANGO_SCALE));
            pango_layout_set_wrap(l.p, opt.lineBreak == LineBreak::CharWrap ? PANGO_WRAP_CHAR : PANGO_WRAP_WORD_CHAR);
            PangoLayoutIter* it = pango_layout_get_iter(l.p);
            PangoRectangle lr;
            pango_layout_iter_get_line_extents(it, nullptr, &lr);
            double base = double(pango_layout_iter_get_baseline(it)) / PANGO_SCALE;
            pango_layout_iter_free(it);
            addLine(l, pango_layout_get_line_readonly(l.p, 0), 0, double(lr.height) / PANGO_SCALE, base, flat, true,
                    true);
            return;
        }
        std::string cut = truncateToWidth(e, f, flat, opt.width, opt.lineBreak);
        LayoutRef t = singleLineLayout(e, f, cut);
        pango_layout_get_extents(t.p, nullptr, &logical);
        addLine(t, pango_layout_get_line_readonly(t.p, 0), 0, double(logical.height) / PANGO_SCALE,
                double(pango_layout_get_baseline(t.p)) / PANGO_SCALE, cut, true, true);
        return;
    }

    LayoutRef l(e.newLayout());
    pango_layout_set_font_description(l.p, f.desc);
    pango_layout_set_text(l.p, text.data(), int(text.size()));
    if (opt.width > 0) {
        pango_layout_set_width(l.p, int(opt.width * PANGO_SCALE));
        pango_layout_set_wrap(l.p, opt.lineBreak == LineBreak::CharWrap ? PANGO_WRAP_CHAR : PANGO_WRAP_WORD_CHAR);
    }
    struct Geo {
        PangoLayoutLine* line;
        double top, height, baseline;
    };
    std::vector<Geo> all;
    PangoLayoutIter* it = pango_layout_get_iter(l.p);
    do {
        PangoRectangle lr;
        pango_layout_iter_get_line_extents(it, nullptr, &lr);
        all.push_back({pango_layout_iter_get_line_readonly(it), double(lr.y) / PANGO_SCALE,
                       double(lr.height) / PANGO_SCALE, double(pango_layout_iter_get_baseline(it)) / PANGO_SCALE});
    } while (pango_layout_iter_next_line(it));
    pango_layout_iter_free(it);

    size_t visible = all.size();
    if (opt.maxLines > 0) visible = std::min(visible, size_t(opt.maxLines));
    if (opt.maxHeight > 0) {
        size_t fit = 0;
        while (fit < visible && all[fit].top + all[fit].height <= opt.maxHeight + 1e-6) ++fit;
        visible = std::max<size_t>(1, fit);
    }
    truncated = visible < all.size();
    for (size_t i = 0; i < visible; ++i) {
        const Geo& g = all[i];
        bool last = i + 1 == visible;
        if (last && truncated && isTruncation(opt.lineBreak)) {
            // The last visible line takes the rest of the text, cut with an ellipsis.
            size_t start = size_t(std::clamp(g.line->start_index, 0, int(text.size())));
            std::string rest = flattenLines(std::string_view(text).substr(start));
            std::string cut = opt.width > 0 ? truncateToWidth(e, f, rest, opt.width, opt.lineBreak) : rest;
            LayoutRef t = singleLineLayout(e, f, cut);
            PangoRectangle logical;
            pango_layout_get_extents(t.p, nullptr, &logical);
            double h = double(logical.height) / PANGO_SCALE;
            double base = double(pango_layout_get_baseline(t.p)) / PANGO_SCALE;
            addLine(t, pango_layout_get_line_readonly(t.p, 0), g.top, h, g.top + base, cut, true, true);
        } else {
            addLine(l, g.line, g.top, g.height, g.baseline, text, false, opt.width > 0);
        }
    }
}

void TextLayout::Impl::align() {
    double widest = 0, bottom = 0, top = lines.empty() ? 0 : lines.front().frame.y();
    for (const Line& ln : lines) {
        widest = std::max(widest, ln.frame.width());
        bottom = std::max(bottom, ln.frame.y() + ln.frame.height());
    }
    boxWidth = opt.width > 0 ? opt.width : widest;
    for (Line& ln : lines) {
        double w = ln.frame.width(), x = 0;
        TextAlign a = opt.align;
        if (a == TextAlign::Natural) a = ln.rightToLeft ? TextAlign::Right : TextAlign::Left;
        if (a == TextAlign::Right)
            x = boxWidth - w;
        else if (a == TextAlign::Center)
            x = (boxWidth - w) / 2;
        ln.frame.origin.x = std::max(0.0, x);
    }
    size = lines.empty() ? Size() : Size(ceilPoints(std::min(widest, boxWidth)), ceilPoints(bottom - top));
}

TextLayout::TextLayout(std::string_view text, const Font& font, const TextOptions& options)
    : d_(std::make_unique<Impl>()) {
    d_->font = font;
    d_->opt = options;
    if (!(d_->opt.width > 0) || !std::isfinite(d_->opt.width)) d_->opt.width = 0;
    if (!(d_->opt.maxHeight > 0) || !std::isfinite(d_->opt.maxHeight)) d_->opt.maxHeight = 0;
    if (d_->opt.maxLines < 0) d_->opt.maxLines = 0;
    TextEngine& e = TextEngine::get();
    std::lock_guard<std::recursive_mutex> lock(e.mutex);
    d_->build(e, validUtf8(text));
    d_->align();
}

TextLayout::~TextLayout() {
    if (!d_) return;
    TextEngine& e = TextEngine::get();
    std::lock_guard<std::recursive_mutex> lock(e.mutex);
    d_.reset();
}

TextLayout::TextLayout(TextLayout&&) noexcept = default;
TextLayout& TextLayout::operator=(TextLayout&& o) noexcept {
    if (this != &o) {
        TextEngine& e = TextEngine::get();
        std::lock_guard<std::recursive_mutex> lock(e.mutex);
        d_ = std::move(o.d_);
    }
    return *this;
}

Size TextLayout::size() const { return d_ ? d_->size : Size(); }
const std::vector<TextLayout::Line>& TextLayout::lines() const {
    static const std::vector<Line> none;
    return d_ ? d_->lines : none;
}
bool TextLayout::isTruncated() const { return d_ && d_->truncated; }

std::string TextLayout::visibleText() const {
    std::string out;
    for (const Line& l : lines()) {
        if (!out.empty()) out += '\n';
        out += l.text;
    }
    return out;
}

void TextLayout::draw(Context& ctx, Point origin, const TextStyle& style) const {
    if (!d_ || !ctx.valid() || d_->lines.empty()) return;
    Context::Impl& c = *ctx.implementation();
    cairo_t* cr = c.cr;
    TextEngine& e = TextEngine::get();
    std::lock_guard<std::recursive_mutex> lock(e.mutex);
    ctx.save();
    if (style.hasShadow) ctx.setShadow(style.shadowOffset, style.shadowBlur, style.shadowColor);
    Color color = style.color ? *style.color : c.st.fill;
    const Font::Impl& f = d_->font.impl();
    f.loadMetrics();
    c.withOwnPath([&] {
        c.shadowed([&] {
            c.setSourceColor(color);
            for (size_t i = 0; i < d_->lines.size(); ++i) {
                const Line& ln = d_->lines[i];
                const Impl::Drawn& dl = d_->drawn[i];
                double x = origin.x + ln.frame.x();
                cairo_save(cr);
                if (dl.clip && d_->boxWidth > 0) {
                    cairo_rectangle(cr, origin.x, origin.y + ln.frame.y(), d_->boxWidth, ln.frame.height());
                    cairo_clip(cr);
                }
                cairo_move_to(cr, x - dl.logicalX, origin.y + ln.baseline);
                pango_cairo_show_layout_line(cr, dl.line);
                cairo_new_path(cr);
                if (style.underline && ln.frame.width() > 0) {
                    cairo_rectangle(cr, x, origin.y + ln.baseline + f.ulPosition, ln.frame.width(), f.ulThickness);
                    cairo_fill(cr);
                }
                cairo_restore(cr);
            }
        });
    });
    ctx.restore();
}

// ---------------------------------------------------------------- free functions

Size measureLine(std::string_view text, const Font& font) {
    if (text.empty()) return {};
    TextEngine& e = TextEngine::get();
    std::lock_guard<std::recursive_mutex> lock(e.mutex);
    std::string storage;
    const Size s = e.lineSize(font.impl(), singleLineText(text, storage));
    return Size(ceilPoints(s.width), ceilPoints(s.height));
}

double lineWidth(std::string_view text, const Font& font) {
    if (text.empty()) return 0;
    TextEngine& e = TextEngine::get();
    std::lock_guard<std::recursive_mutex> lock(e.mutex);
    std::string storage;
    return e.lineSize(font.impl(), singleLineText(text, storage)).width;
}

Size measureText(std::string_view text, const Font& font, double width, int maxLines, LineBreak mode,
                 double maxHeight) {
    TextOptions o;
    o.width = width;
    o.maxLines = maxLines;
    o.lineBreak = mode;
    o.maxHeight = maxHeight;
    if (text.empty() || text.size() > kCachedBlockLimit) return TextLayout(text, font, o).size();
    // A thread page measures the same posts again after a theme change or a
    // rotation back: their wrapped sizes are kept like single words are.
    TextEngine& e = TextEngine::get();
    std::lock_guard<std::recursive_mutex> lock(e.mutex);
    std::string key = font.impl().key;
    const int breakMode = static_cast<int>(o.lineBreak);
    for (const void* part : {static_cast<const void*>(&o.width), static_cast<const void*>(&o.maxHeight)})
        key.append(static_cast<const char*>(part), sizeof(double));
    key.append(reinterpret_cast<const char*>(&o.maxLines), sizeof(int));
    key.append(reinterpret_cast<const char*>(&breakMode), sizeof(int));
    key += text;
    Size s;
    if (!e.blocks.find(key, s)) {
        s = TextLayout(text, font, o).size();
        e.blocks.put(key, s);
    }
    return s;
}

Size drawText(Context& ctx, std::string_view text, Point point, const Font& font, const TextStyle& style) {
    TextOptions o;
    o.maxLines = 1;
    TextLayout l(text, font, o);
    l.draw(ctx, point, style);
    return l.size();
}

Size drawText(Context& ctx, std::string_view text, const Rect& rect, const Font& font, LineBreak mode,
              TextAlign align, const TextStyle& style, int maxLines) {
    TextOptions o;
    o.width = rect.width();
    o.maxHeight = rect.height();
    o.maxLines = maxLines;
    o.lineBreak = mode;
    o.align = align;
    TextLayout l(text, font, o);
    l.draw(ctx, rect.origin, style);
    return l.size();
}

double fittingFontSize(std::string_view text, const Font& font, double width, double minimumSize) {
    double size = font.pointSize();
    if (minimumSize <= 0 || minimumSize >= size) return size;
    double w = lineWidth(text, font);
    if (w <= width) return size;
    if (w <= 0 || width <= 0) return minimumSize;
    // Widths grow linearly with the size (metrics are unhinted): start from the
    // estimate and step down by half points until the text fits.
    double s = std::floor(size * width / w * 2) / 2;
    s = std::min(s, size);
    while (s > minimumSize && lineWidth(text, font.withSize(s)) > width) s -= 0.5;
    return std::max(s, minimumSize);
}

Size drawLineFitting(Context& ctx, std::string_view text, Point point, double width, const Font& font,
                     double minimumSize, LineBreak mode, bool centreBaselines, const TextStyle& style,
                     double* actualSize) {
    double size = fittingFontSize(text, font, width, minimumSize);
    Font used = size == font.pointSize() ? font : font.withSize(size);
    if (actualSize) *actualSize = size;
    TextOptions o;
    o.maxLines = 1;
    o.width = width;
    o.lineBreak = mode;
    TextLayout l(text, used, o);
    Point at = point;
    if (centreBaselines && size < font.pointSize()) at.y += (font.lineHeight() - used.lineHeight()) / 2;
    l.draw(ctx, at, style);
    return l.size();
}

namespace {
size_t byteOffsetOfChar(const std::string& s, size_t index) {
    const char* p = s.data();
    const char* end = s.data() + s.size();
    for (size_t i = 0; i < index && p < end; ++i) p = g_utf8_next_char(p);
    return size_t(std::min(p, end) - s.data());
}
}  // namespace

double caretOffset(std::string_view text, const Font& font, size_t index) {
    if (text.empty()) return 0;
    TextEngine& e = TextEngine::get();
    std::lock_guard<std::recursive_mutex> lock(e.mutex);
    std::string flat = flattenLines(validUtf8(text));
    LayoutRef l = singleLineLayout(e, font.impl(), flat);
    PangoRectangle strong;
    pango_layout_get_cursor_pos(l.p, int(byteOffsetOfChar(flat, index)), &strong, nullptr);
    PangoRectangle logical;
    pango_layout_get_extents(l.p, nullptr, &logical);
    return double(strong.x - logical.x) / PANGO_SCALE;
}

size_t caretIndexAt(std::string_view text, const Font& font, double x) {
    if (text.empty()) return 0;
    TextEngine& e = TextEngine::get();
    std::lock_guard<std::recursive_mutex> lock(e.mutex);
    std::string flat = flattenLines(validUtf8(text));
    LayoutRef l = singleLineLayout(e, font.impl(), flat);
    PangoRectangle logical;
    pango_layout_get_extents(l.p, nullptr, &logical);
    int index = 0, trailing = 0;
    pango_layout_xy_to_index(l.p, int(x * PANGO_SCALE) + logical.x, logical.height / 2, &index, &trailing);
    index = std::clamp(index, 0, int(flat.size()));
    size_t chars = size_t(g_utf8_strlen(flat.data(), index));
    size_t total = size_t(g_utf8_strlen(flat.data(), gssize(flat.size())));
    return std::min(total, chars + size_t(std::max(trailing, 0)));
}

void clearTextCaches() {
    TextEngine& e = TextEngine::get();
    std::lock_guard<std::recursive_mutex> lock(e.mutex);
    e.fontsChanged();
}

}  // namespace gfx
