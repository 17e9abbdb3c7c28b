#include "graphics/Text.h"

#include <algorithm>
#include <cmath>
#include <deque>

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

// Texts longer than this many bytes are laid out by parts (see build()).
constexpr size_t kLongText = 1024;
// A part of a long paragraph holds about this many lines.
constexpr size_t kLinesPerPart = 8;
// A cut line is checked to stay this many em wider than its box, so that
// nothing near the cut (kerning, joining, a mark) reaches the visible part.
constexpr double kCutMarginEm = 2;

bool isContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The byte offset of a grapheme boundary at or before `limit`, found with the
// characters around it (a character boundary when none is near): a cut there
// never splits a character, nor a letter from its marks.
size_t clusterCut(std::string_view text, size_t limit) {
    if (limit >= text.size()) return text.size();
    while (limit > 0 && isContinuationByte(text[limit])) --limit;
    size_t from = limit > 64 ? limit - 64 : 0;
    while (from > 0 && isContinuationByte(text[from])) --from;
    size_t to = std::min(text.size(), limit + 16);
    while (to < text.size() && isContinuationByte(text[to])) ++to;
    const std::string_view part = text.substr(from, to - from);
    const glong chars = g_utf8_strlen(part.data(), gssize(part.size()));
    std::vector<PangoLogAttr> attrs(size_t(chars) + 1);
    pango_get_log_attrs(part.data(), int(part.size()), -1, pango_language_get_default(), attrs.data(),
                        int(attrs.size()));
    size_t best = 0;
    const char* p = part.data();
    for (glong i = 0; i < chars; ++i) {
        const size_t at = from + size_t(p - part.data());
        if (at > limit) break;
        if (attrs[size_t(i)].is_cursor_position && (at > from || from == 0)) best = at;
        p = g_utf8_next_char(p);
    }
    return best > 0 ? best : limit;
}

// The end of the paragraph that holds byte `from` (its separator excluded),
// and where the next one begins (text.size() after the last).
void paragraphAt(std::string_view text, size_t from, size_t& end, size_t& next) {
    gint delimiter = 0, start = 0;
    pango_find_paragraph_boundary(text.data() + from, int(text.size() - from), &delimiter, &start);
    end = from + size_t(delimiter);
    next = from + size_t(start);
}

// The direction of the first strong character of `text` (neutral: none).
PangoDirection firstStrongDirection(std::string_view text) {
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    PangoDirection d = pango_find_base_dir(text.data(), int(text.size()));
    G_GNUC_END_IGNORE_DEPRECATIONS
    return d;
}

// A text cut inside a paragraph ends with a mark of the direction that the
// paragraph takes up after the cut: the paragraph's direction and the
// characters without a direction of their own before the cut are resolved as
// the whole paragraph resolves them.
void appendDirectionMark(std::string& part, std::string_view rest) {
    const PangoDirection d = firstStrongDirection(rest);
    if (d == PANGO_DIRECTION_LTR) part += "\xE2\x80\x8E";       // U+200E
    else if (d == PANGO_DIRECTION_RTL) part += "\xE2\x80\x8F";  // U+200F
}

// About how many bytes fill `lines` lines of `width` points: two bytes per
// em (narrow letters, or three-byte wide characters), at least 256.
size_t bytesForLines(double width, const Font::Impl& font, size_t lines) {
    const double perLine = std::max(1.0, width) / std::max(1.0, font.size) * 2;
    return std::max<size_t>(256, size_t(perLine * double(lines)));
}

// A start of `text` (cut at a grapheme boundary) that is wider than `width`
// by the cut margin, or the whole text when it is not that wide. Measured on
// growing starts, so a long text costs about the part that can show.
size_t overflowingStart(TextEngine& e, const Font::Impl& font, std::string_view text, double width) {
    const double margin = kCutMarginEm * font.size;
    size_t n = bytesForLines(width, font, 1);
    while (n < text.size()) {
        const size_t cut = clusterCut(text, n);
        if (cut > 0 && e.lineSize(font, text.substr(0, cut)).width > width + margin) return cut;
        n *= 2;
    }
    return text.size();
}

// The same from the end: where an end of `text` wider than `width` by the
// margin begins (0: the whole text).
size_t overflowingEnd(TextEngine& e, const Font::Impl& font, std::string_view text, double width) {
    const double margin = kCutMarginEm * font.size;
    size_t n = bytesForLines(width, font, 1);
    while (n < text.size()) {
        const size_t cut = clusterCut(text, text.size() - n);
        if (cut < text.size() && e.lineSize(font, text.substr(cut)).width > width + margin) return cut;
        n *= 2;
    }
    return 0;
}

// Clusters of `text` as byte offsets of their starts and its end.
std::vector<size_t> clusterBoundaries(std::string_view text, size_t base) {
    std::vector<size_t> out;
    std::string part(text);
    for (size_t b : clusterBoundaries(part)) out.push_back(base + b);
    return out;
}

// The text cut by the truncation mode so that it fits `width` with an ellipsis.
// Only the clusters at the ends can show: a long text is searched in a start
// and an end that are each wider than the box, grown when the answer reaches
// their edge, so its cost follows the box, not the text.
std::string truncateToWidth(TextEngine& e, const Font::Impl& font, const std::string& text, double width,
                            LineBreak mode) {
    const bool keepsStart = mode != LineBreak::TruncateHead, keepsEnd = mode != LineBreak::TruncateTail;
    double reach = width;
    for (;;) {
        size_t headEnd = text.size(), tailStart = 0;
        if (text.size() > kLongText) {
            if (keepsStart) headEnd = overflowingStart(e, font, text, reach);
            if (keepsEnd) tailStart = overflowingEnd(e, font, text, reach);
        }
        // In parts when the start and the end that can show leave text between them.
        const bool parts = (!keepsStart || headEnd < text.size()) && (!keepsEnd || tailStart > 0) &&
                           (!keepsStart || !keepsEnd || headEnd < tailStart);
        std::vector<size_t> head, tail;
        if (!parts) {
            head = clusterBoundaries(text);
            tail = head;
        } else {
            if (keepsStart) head = clusterBoundaries(std::string_view(text).substr(0, headEnd), 0);
            if (keepsEnd) tail = clusterBoundaries(std::string_view(text).substr(tailStart), tailStart);
        }
        const size_t nh = head.empty() ? 0 : head.size() - 1, nt = tail.empty() ? 0 : tail.size() - 1;
        auto candidate = [&](size_t keep) -> std::string {
            switch (mode) {
                case LineBreak::TruncateHead: return kEllipsis + trimLeft(text.substr(tail[nt - keep]));
                case LineBreak::TruncateMiddle: {
                    size_t front = (keep + 1) / 2, back = keep / 2;
                    return trimRight(text.substr(0, head[front])) + kEllipsis + trimLeft(text.substr(tail[nt - back]));
                }
                default: return trimRight(text.substr(0, head[keep])) + kEllipsis;
            }
        };
        // The most clusters a candidate may keep: all of them, or as many as the parts hold.
        const size_t top = !parts                              ? nh
                           : mode == LineBreak::TruncateHead   ? nt
                           : mode == LineBreak::TruncateTail   ? nh
                                                               : std::min(2 * nh, 2 * nt + 1);
        if (exactWidth(e, font, candidate(0)) > width) return kEllipsis;
        size_t lo = 0, hi = top;  // the largest fitting count lies in [lo, hi]
        while (lo < hi) {
            size_t mid = (lo + hi + 1) / 2;
            if (exactWidth(e, font, candidate(mid)) <= width)
                lo = mid;
            else
                hi = mid - 1;
        }
        // An answer at the edge of a part may go on past it: grow the parts.
        if (!parts || lo < top) return candidate(lo);
        reach *= 2;
    }
}

bool isTruncation(LineBreak m) {
    return m == LineBreak::TruncateHead || m == LineBreak::TruncateTail || m == LineBreak::TruncateMiddle;
}

// Whether every character of `text` runs left to right (no right-to-left
// letters, marks or direction controls): its visual order is its order.
bool leftToRightOnly(std::string_view text) {
    for (const char* p = text.data(); p < text.data() + text.size(); p = g_utf8_next_char(p)) {
        if (static_cast<unsigned char>(*p) < 0xD6) continue;  // below U+0590
        const gunichar c = g_utf8_get_char(p);
        if ((c >= 0x0590 && c <= 0x08FF) || (c >= 0xFB1D && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF) ||
            (c >= 0x10800 && c <= 0x10FFF) || (c >= 0x1E800 && c <= 0x1EFFF) || c == 0x200F ||
            (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069))
            return false;
    }
    return true;
}

// A line of a layout of part of the text.
struct PartLine {
    LayoutRef owner;
    PangoLayoutLine* line = nullptr;  // owned by `owner`
    const std::string* text = nullptr;  // the part's text, which the line indexes
    size_t offset = 0;                  // where the part begins in the whole text
    double top = 0, height = 0, baseline = 0;
};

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
    void buildLine(TextEngine& e, const std::string& text);
    void collectLines(TextEngine& e, const std::string& text, std::deque<std::string>& texts,
                      std::vector<PartLine>& all) const;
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

// One line (maxLines 1). A long text wider than the box is cut before its
// layout: only its start can show (its ends, truncated at the head or the
// middle), so the line costs what the box holds, not what the text holds.
void TextLayout::Impl::buildLine(TextEngine& e, const std::string& text) {
    const Font::Impl& f = font.impl();
    std::string flat = flattenLines(text);
    std::string laid;  // what is laid out when cut: the start, and a mark of the direction after it
    if (opt.width > 0 && flat.size() > kLongText) {
        const size_t cut = overflowingStart(e, f, flat, opt.width);
        if (cut < flat.size() && isTruncation(opt.lineBreak)) {
            truncated = true;
            std::string shown = truncateToWidth(e, f, flat, opt.width, opt.lineBreak);
            LayoutRef t = singleLineLayout(e, f, shown);
            PangoRectangle logical;
            pango_layout_get_extents(t.p, nullptr, &logical);
            addLine(t, pango_layout_get_line_readonly(t.p, 0), 0, double(logical.height) / PANGO_SCALE,
                    double(pango_layout_get_baseline(t.p)) / PANGO_SCALE, shown, true, true);
            return;
        }
        // A clipped line shows its left end: the text's start only when it all runs left to right.
        if (cut < flat.size() && (opt.lineBreak != LineBreak::Clip || leftToRightOnly(std::string_view(flat).substr(0, cut)))) {
            laid = flat.substr(0, cut);
            appendDirectionMark(laid, std::string_view(flat).substr(cut));
            flat.resize(cut);
        }
    }
    LayoutRef l = singleLineLayout(e, f, laid.empty() ? flat : laid);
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
}

// The lines of the wrapped text, in order, until the lines the options can
// show are known (every line when they show all). A long text is laid out by
// parts, so that wrapping costs what the lines hold: Pango shapes what is left
// of a paragraph again for every line it breaks off, which makes a long
// paragraph without spaces cost the square of its length. Short paragraphs go
// together into a part as long as it holds about kLinesPerPart lines; a longer
// paragraph is laid out a part at a time with the paragraph's own direction,
// each part cut at a grapheme boundary, ending with a mark of the direction
// that follows, and of each part all lines but the last two are kept (the next
// part begins where the first of them began), so every line kept is the line
// the whole paragraph would make.
void TextLayout::Impl::collectLines(TextEngine& e, const std::string& text, std::deque<std::string>& texts,
                                    std::vector<PartLine>& all) const {
    const Font::Impl& f = font.impl();
    double y = 0;  // the top of the next part
    auto layOut = [&](std::string part, size_t offset, PangoDirection direction) {
        texts.push_back(std::move(part));
        const std::string& t = texts.back();
        LayoutRef l(direction == PANGO_DIRECTION_NEUTRAL ? e.newLayout() : e.newLayout(direction));
        pango_layout_set_font_description(l.p, f.desc);
        pango_layout_set_text(l.p, t.data(), int(t.size()));
        if (opt.width > 0) {
            pango_layout_set_width(l.p, int(opt.width * PANGO_SCALE));
            pango_layout_set_wrap(l.p, opt.lineBreak == LineBreak::CharWrap ? PANGO_WRAP_CHAR : PANGO_WRAP_WORD_CHAR);
        }
        std::vector<PartLine> laid;
        PangoLayoutIter* it = pango_layout_get_iter(l.p);
        do {
            PangoRectangle lr;
            pango_layout_iter_get_line_extents(it, nullptr, &lr);
            laid.push_back({l, pango_layout_iter_get_line_readonly(it), &t, offset, y + double(lr.y) / PANGO_SCALE,
                             double(lr.height) / PANGO_SCALE,
                             y + double(pango_layout_iter_get_baseline(it)) / PANGO_SCALE});
        } while (pango_layout_iter_next_line(it));
        pango_layout_iter_free(it);
        return laid;
    };
    auto take = [&](std::vector<PartLine>& laid, size_t count) {
        for (size_t i = 0; i < count; ++i) all.push_back(std::move(laid[i]));
        if (!all.empty()) y = all.back().top + all.back().height;
    };
    auto enough = [&] {
        if (opt.maxLines > 0 && all.size() > size_t(opt.maxLines)) return true;
        return opt.maxHeight > 0 && all.size() >= 2 && all.back().top + all.back().height > opt.maxHeight + 1e-6;
    };

    if (text.size() <= kLongText || opt.width <= 0) {
        auto laid = layOut(text, 0, PANGO_DIRECTION_NEUTRAL);
        take(laid, laid.size());
        return;
    }
    size_t wanted = kLinesPerPart;
    if (opt.maxLines > 0) wanted = std::min(wanted, size_t(opt.maxLines) + 3);
    if (opt.maxHeight > 0) wanted = std::min(wanted, size_t(opt.maxHeight / std::max(1.0, f.size)) + 3);
    const size_t partBytes = bytesForLines(opt.width, f, wanted);
    const std::string_view whole(text);
    size_t pos = 0;
    bool endsWithSeparator = false;
    while (pos < text.size() && !enough()) {
        size_t end = 0, next = 0;
        paragraphAt(text, pos, end, next);
        if (end - pos <= partBytes) {
            size_t groupEnd = end, groupNext = next;
            while (groupNext < text.size()) {
                size_t e2 = 0, n2 = 0;
                paragraphAt(text, groupNext, e2, n2);
                if (e2 - pos > partBytes) break;
                groupEnd = e2;
                groupNext = n2;
            }
            // The last paragraph keeps its separator: a text that ends with one ends with an empty line.
            const size_t stop = groupNext >= text.size() ? text.size() : groupEnd;
            auto laid = layOut(text.substr(pos, stop - pos), pos, PANGO_DIRECTION_NEUTRAL);
            take(laid, laid.size());
            pos = groupNext;
            continue;
        }
        PangoDirection direction = firstStrongDirection(whole.substr(pos, end - pos));
        if (direction != PANGO_DIRECTION_RTL) direction = PANGO_DIRECTION_LTR;
        size_t bytes = partBytes, start = pos;
        while (start < end && !enough()) {
            const size_t cut = start + bytes >= end ? end : std::max(clusterCut(text, start + bytes), start + 1);
            std::string part = text.substr(start, cut - start);
            if (cut < end) appendDirectionMark(part, whole.substr(cut, end - cut));
            auto laid = layOut(std::move(part), start, direction);
            if (cut >= end) {
                take(laid, laid.size());
                start = end;
                break;
            }
            if (laid.size() < 3) {
                bytes *= 2;
                continue;
            }
            const size_t keep = laid.size() - 2;
            const double nextTop = laid[keep].top;
            start += size_t(std::max(0, laid[keep].line->start_index));
            take(laid, keep);
            y = nextTop;
            bytes = partBytes;
        }
        endsWithSeparator = next >= text.size() && end < next;
        pos = start >= end ? next : text.size();
    }
    if (endsWithSeparator && !enough()) {
        auto laid = layOut(std::string(), text.size(), PANGO_DIRECTION_NEUTRAL);
        take(laid, laid.size());
    }
}

void TextLayout::Impl::build(TextEngine& e, const std::string& text) {
    const Font::Impl& f = font.impl();
    if (text.empty()) return;
    if (opt.maxLines == 1) {
        buildLine(e, text);
        return;
    }
    std::deque<std::string> texts;
    std::vector<PartLine> all;
    collectLines(e, text, texts, all);

    size_t visible = all.size();
    if (opt.maxLines > 0) visible = std::min(visible, size_t(opt.maxLines));
    if (opt.maxHeight > 0) {
        size_t fit = 0;
        while (fit < visible && all[fit].top + all[fit].height <= opt.maxHeight + 1e-6) ++fit;
        visible = std::max<size_t>(1, fit);
    }
    truncated = visible < all.size();
    for (size_t i = 0; i < visible; ++i) {
        const PartLine& g = all[i];
        bool last = i + 1 == visible;
        if (last && truncated && isTruncation(opt.lineBreak)) {
            // The last visible line takes the rest of the text, cut with an ellipsis.
            size_t start = std::min(text.size(), g.offset + size_t(std::max(0, g.line->start_index)));
            std::string rest = flattenLines(std::string_view(text).substr(start));
            std::string cut = opt.width > 0 ? truncateToWidth(e, f, rest, opt.width, opt.lineBreak) : rest;
            LayoutRef t = singleLineLayout(e, f, cut);
            PangoRectangle logical;
            pango_layout_get_extents(t.p, nullptr, &logical);
            double h = double(logical.height) / PANGO_SCALE;
            double base = double(pango_layout_get_baseline(t.p)) / PANGO_SCALE;
            addLine(t, pango_layout_get_line_readonly(t.p, 0), g.top, h, g.top + base, cut, true, true);
        } else {
            addLine(g.owner, g.line, g.top, g.height, g.baseline, *g.text, false, opt.width > 0);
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
    const Size s = lineWidthAndHeight(text, font);
    return Size(ceilPoints(s.width), s.height);
}

Size lineWidthAndHeight(std::string_view text, const Font& font) {
    if (text.empty()) return {};
    TextEngine& e = TextEngine::get();
    std::lock_guard<std::recursive_mutex> lock(e.mutex);
    std::string storage;
    const Size s = e.lineSize(font.impl(), singleLineText(text, storage));
    return Size(s.width, ceilPoints(s.height));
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
    if (!text.empty() && text.size() <= TextEngine::kCachedLineLimit) {
        // The layout depends on the font and the text only: the context and
        // the style come in at drawing.
        TextEngine& e = TextEngine::get();
        std::lock_guard<std::recursive_mutex> lock(e.mutex);
        std::string key = font.impl().key;
        key += '\x1f';
        key += text;
        auto it = e.drawnLines.find(key);
        if (it == e.drawnLines.end()) {
            if (e.drawnLines.size() >= TextEngine::kDrawnLinesLimit) e.drawnLines.clear();
            it = e.drawnLines.emplace(std::move(key), std::make_unique<TextLayout>(text, font, o)).first;
        }
        it->second->draw(ctx, point, style);
        return it->second->size();
    }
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
