/*
 * Lays out a string with Pango once, then answers questions about carets, points, selections and
 * words in character indices. The constructor cleans the text, builds the layout, and stores a
 * table of byte offsets and each line's range and box. Pango counts bytes, so the queries that ask
 * the layout go through that table in both directions. Those queries, the drawing and the freeing
 * of the layout hold the text engine's mutex; the others read only what was stored.
 */
#include "graphics/EditLayout.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/Text.h"
#include "graphics/Context.h"
#include "graphics/ContextInternal.h"
#include "graphics/TextEngine.h"

namespace gfx {

namespace {

double points(int pangoUnits) { return double(pangoUnits) / PANGO_SCALE; }

}  // namespace

struct EditLayout::Impl {
    std::string text;
    // The byte where each character starts, then the text's size: "aéb" gives 0, 1, 3, 4. The
    // extra entry makes the index after the last character valid, and length() 0 for an empty
    // text.
    std::vector<size_t> byteOfChar;  // length + 1 entries
    PangoLayout* layout = nullptr;
    // Borrowed from the layout, which owns the array; it must not be freed here or used after the
    // layout changes.
    const PangoLogAttr* attrs = nullptr;
    int attrCount = 0;
    struct LineInfo {
        size_t start = 0;  // characters
        size_t length = 0;
        double top = 0;
        double height = 0;
    };
    std::vector<LineInfo> lines;
    Size size;
    double natural = 0;

    // Whoever destroys an Impl that has a layout holds the engine's mutex, as ~EditLayout and the
    // move assignment do.
    ~Impl() {
        if (layout) g_object_unref(layout);
    }

    size_t length() const { return byteOfChar.size() - 1; }
    size_t clampIndex(size_t i) const { return std::min(i, length()); }
    int byteAt(size_t index) const { return int(byteOfChar[clampIndex(index)]); }
    // A byte inside a character gives the next character: in "aéb", byte 2 finds the entry 3,
    // which is index 2. Negative bytes count as 0; a byte past the text gives length + 1, so
    // indexAt clamps the result.
    size_t charAt(int byte) const {
        auto it = std::lower_bound(byteOfChar.begin(), byteOfChar.end(), size_t(std::max(byte, 0)));
        return size_t(it - byteOfChar.begin());
    }
    // Both ends of the text count as positions whatever Pango says.
    bool isCursorPosition(size_t i) const {
        return i == 0 || i >= length() || (int(i) < attrCount && attrs[i].is_cursor_position);
    }
};

EditLayout::EditLayout(std::string_view text, const Font& font, const Options& options)
    : d_(std::make_unique<Impl>()) {
    Impl& d = *d_;
    d.text = core::text::sanitizeUtf8(text);
    // decodeAt moves i past the character it reads, so the loop has no step of its own.
    for (size_t i = 0; i < d.text.size();) {
        d.byteOfChar.push_back(i);
        core::text::decodeAt(d.text, i);
    }
    d.byteOfChar.push_back(d.text.size());

    TextEngine& e = TextEngine::get();
    std::lock_guard<std::recursive_mutex> lock(e.mutex);
    d.layout = e.newLayout();
    pango_layout_set_font_description(d.layout, font.impl().desc);
    pango_layout_set_text(d.layout, d.text.data(), int(d.text.size()));
    // Without a usable width (zero, negative, infinite or NaN) neither wrapping nor alignment is
    // set. Pango takes the width in its own units: 100 becomes 102400.
    if (options.width > 0 && std::isfinite(options.width)) {
        pango_layout_set_width(d.layout, int(options.width * PANGO_SCALE));
        pango_layout_set_wrap(d.layout, PANGO_WRAP_WORD_CHAR);
        switch (options.align) {
            case TextAlign::Center: pango_layout_set_alignment(d.layout, PANGO_ALIGN_CENTER); break;
            case TextAlign::Right: pango_layout_set_alignment(d.layout, PANGO_ALIGN_RIGHT); break;
            case TextAlign::Justified: pango_layout_set_justify(d.layout, TRUE); break;
            case TextAlign::Natural: pango_layout_set_auto_dir(d.layout, TRUE); break;
            case TextAlign::Left: break;
        }
    }
    // The end is clamped to the text, and an empty or reversed range adds no underline. Attributes
    // count bytes: characters [1, 2) of "aéb" become bytes 1 to 3.
    size_t ulEnd = std::min(options.underlineEnd, d.length());
    if (options.underlineStart < ulEnd) {
        PangoAttrList* list = pango_attr_list_new();
        PangoAttribute* ul = pango_attr_underline_new(PANGO_UNDERLINE_SINGLE);
        ul->start_index = guint(d.byteAt(options.underlineStart));
        ul->end_index = guint(d.byteAt(ulEnd));
        // The list takes over the attribute and the layout keeps its own reference to the list, so
        // only the list is released here.
        pango_attr_list_insert(list, ul);
        pango_layout_set_attributes(d.layout, list);
        pango_attr_list_unref(list);
    }
    // Fetched after the last setter, since a change to the layout can drop this array.
    d.attrs = pango_layout_get_log_attrs_readonly(d.layout, &d.attrCount);

    PangoLayoutIter* it = pango_layout_get_iter(d.layout);
    double bottom = 0;
    // Pango gives even an empty text one line, so `lines` has at least one entry; lineOf relies on
    // that when it subtracts 1.
    do {
        PangoLayoutLine* line = pango_layout_iter_get_line_readonly(it);
        PangoRectangle lr;
        pango_layout_iter_get_line_extents(it, nullptr, &lr);
        Impl::LineInfo info;
        info.start = d.charAt(line->start_index);
        // The line feed is not part of the length: "ab\ncd" gives starts 0 and 3, both with length
        // 2. A gap before the next start thus tells a line feed from a wrap.
        info.length = d.charAt(line->start_index + line->length) - info.start;
        info.top = points(lr.y);
        info.height = points(lr.height);
        d.lines.push_back(info);
        d.natural = std::max(d.natural, points(lr.width));
        bottom = std::max(bottom, info.top + info.height);
    } while (pango_layout_iter_next_line(it));
    pango_layout_iter_free(it);
    // The small amount taken off keeps rounding noise from adding a point: 20.0000001 stays 20,
    // while 20.3 becomes 21.
    auto ceilPoints = [](double v) { return v <= 0 ? 0.0 : std::ceil(v - 1e-6); };
    d.size = Size(ceilPoints(d.natural), ceilPoints(bottom));
}

EditLayout::~EditLayout() {
    // A moved-from layout has nothing to free. Otherwise the Impl goes while the lock is held, as
    // releasing the layout touches Pango's shared state.
    if (!d_) return;
    TextEngine& e = TextEngine::get();
    std::lock_guard<std::recursive_mutex> lock(e.mutex);
    d_.reset();
}

// The source is left without an Impl, so it may only be destroyed or assigned to.
EditLayout::EditLayout(EditLayout&&) noexcept = default;
EditLayout& EditLayout::operator=(EditLayout&& o) noexcept {
    if (this != &o) {
        TextEngine& e = TextEngine::get();
        std::lock_guard<std::recursive_mutex> lock(e.mutex);
        // Frees the layout held until now, hence the lock.
        d_ = std::move(o.d_);
    }
    return *this;
}

size_t EditLayout::length() const { return d_->length(); }
Size EditLayout::size() const { return d_->size; }
double EditLayout::naturalWidth() const { return d_->natural; }
size_t EditLayout::lineCount() const { return d_->lines.size(); }

size_t EditLayout::lineOf(size_t index) const {
    TextEngine& e = TextEngine::get();
    std::lock_guard<std::recursive_mutex> lock(e.mutex);
    int line = 0, x = 0;
    pango_layout_index_to_line_x(d_->layout, d_->byteAt(index), FALSE, &line, &x);
    return std::min(size_t(std::max(line, 0)), d_->lines.size() - 1);
}

size_t EditLayout::lineStart(size_t line) const {
    if (line >= d_->lines.size()) return length();
    return d_->lines[line].start;
}

size_t EditLayout::lineEnd(size_t line) const {
    const auto& lines = d_->lines;
    if (line >= lines.size()) return length();
    size_t end = lines[line].start + lines[line].length;
    // A wrapped line ends where the next one starts; the caret there would
    // show on the next line, so the end is the last position before it.
    if (line + 1 < lines.size() && lines[line + 1].start == end && end > lines[line].start) {
        return previousPosition(end);
    }
    return end;
}

double EditLayout::lineTop(size_t line) const {
    return line < d_->lines.size() ? d_->lines[line].top : d_->size.height;
}

double EditLayout::lineHeight(size_t line) const {
    const auto& lines = d_->lines;
    return lines.empty() ? 0 : lines[std::min(line, lines.size() - 1)].height;
}

Rect EditLayout::caretRect(size_t index) const {
    TextEngine& e = TextEngine::get();
    std::lock_guard<std::recursive_mutex> lock(e.mutex);
    PangoRectangle strong;
    // Asks for the strong cursor only, the one for text in the layout's base direction; mixed text
    // can have a second one elsewhere.
    pango_layout_get_cursor_pos(d_->layout, d_->byteAt(index), &strong, nullptr);
    return Rect(points(strong.x), points(strong.y), 0, points(strong.height));
}

size_t EditLayout::indexAt(Point point) const {
    TextEngine& e = TextEngine::get();
    std::lock_guard<std::recursive_mutex> lock(e.mutex);
    // Keeps the point inside the box, so one below the text still hits the last line. The inner
    // max keeps the bounds in order when the height is 0.
    double y = std::clamp(point.y, 0.0, std::max(0.0, d_->size.height - 0.01));
    int byte = 0, trailing = 0;
    pango_layout_xy_to_index(d_->layout, int(std::lround(point.x * PANGO_SCALE)), int(std::lround(y * PANGO_SCALE)),
                             &byte, &trailing);
    // `trailing` is 0 on the leading half of a cluster and its number of characters on the other
    // half: a hit there on a two-character cluster at 3 gives 5.
    size_t index = d_->charAt(byte) + size_t(std::max(trailing, 0));
    return std::min(index, length());
}

std::vector<Rect> EditLayout::rangeRects(size_t start, size_t end) const {
    std::vector<Rect> out;
    end = std::min(end, length());
    if (start >= end) return out;
    TextEngine& e = TextEngine::get();
    std::lock_guard<std::recursive_mutex> lock(e.mutex);
    const double newlineWidth = 5;
    for (size_t i = 0; i < d_->lines.size(); ++i) {
        const Impl::LineInfo& ln = d_->lines[i];
        size_t ls = ln.start, le = ln.start + ln.length;
        size_t next = i + 1 < d_->lines.size() ? d_->lines[i + 1].start : length();
        // The line holds characters [ls, next): its text and then its line feed.
        if (start >= std::max(next, le) || end <= ls) continue;
        size_t a = std::max(start, ls), b = std::min(end, le);
        PangoLayoutLine* line = pango_layout_get_line_readonly(d_->layout, int(i));
        double lineRight = 0;
        if (a < b) {
            int* ranges = nullptr;
            int n = 0;
            // One logical range can be several separate stretches when directions mix, so each
            // gets its own box. The array is ours to free.
            pango_layout_line_get_x_ranges(line, d_->byteAt(a), d_->byteAt(b), &ranges, &n);
            for (int k = 0; k < n; ++k) {
                double x0 = points(ranges[2 * k]), x1 = points(ranges[2 * k + 1]);
                out.push_back(Rect(x0, ln.top, std::max(0.0, x1 - x0), ln.height));
                lineRight = std::max(lineRight, x1);
            }
            g_free(ranges);
        } else {
            // Only the line feed is selected here, so its box starts at the caret. caretRect locks
            // again, which the recursive mutex permits.
            lineRight = caretRect(le).x();
        }
        // A selected line feed shows as a small box after the line.
        if (next > le && start <= le && end > le) out.push_back(Rect(lineRight, ln.top, newlineWidth, ln.height));
    }
    return out;
}

size_t EditLayout::nextPosition(size_t index) const {
    size_t n = length();
    if (index >= n) return n;
    // Steps over positions inside a cluster: from 0, an "e" followed by a combining accent leads
    // to 2.
    size_t i = index + 1;
    while (i < n && !d_->isCursorPosition(i)) ++i;
    return i;
}

size_t EditLayout::previousPosition(size_t index) const {
    if (index == 0) return 0;
    size_t i = std::min(index, length()) - 1;
    while (i > 0 && !d_->isCursorPosition(i)) --i;
    return i;
}

std::pair<size_t, size_t> EditLayout::wordAt(size_t index) const {
    const size_t n = length();
    const PangoLogAttr* a = d_->attrs;
    // Walks back from k to the nearest word boundary: a start means k is in that word, an end
    // means it lies between words. The start is tested first because one position can end a word
    // and start the next.
    auto inWord = [&](size_t k, size_t& wordStart) {
        for (size_t j = k + 1; j-- > 0;) {
            if (int(j) >= d_->attrCount) return false;
            if (a[j].is_word_start) {
                wordStart = j;
                return true;
            }
            if (a[j].is_word_end) return false;
        }
        return false;
    };
    size_t s = 0;
    size_t k = std::min(index, n);
    bool found = k < n && inWord(k, s);
    // A caret just after a word belongs to it: in "one two", index 3 is the space, so character 2
    // is tried and the result is {0, 3}.
    if (!found && k > 0) {
        k = k - 1;
        found = inWord(k, s);
    }
    if (!found) return {index, index};
    size_t end = k + 1;
    while (end < n && !(int(end) < d_->attrCount && a[end].is_word_end)) ++end;
    return {s, end};
}

void EditLayout::draw(Context& ctx, Point origin, Color color) const {
    if (!ctx.valid() || d_->text.empty()) return;
    Context::Impl& c = *ctx.implementation();
    TextEngine& e = TextEngine::get();
    std::lock_guard<std::recursive_mutex> lock(e.mutex);
    c.withOwnPath([&] {
        cairo_save(c.cr);
        c.setSourceColor(color);
        cairo_move_to(c.cr, origin.x, origin.y);
        pango_cairo_show_layout(c.cr, d_->layout);
        // cairo_restore does not bring back the path, so the point set by cairo_move_to is cleared
        // by hand.
        cairo_new_path(c.cr);
        cairo_restore(c.cr);
    });
}

}  // namespace gfx
