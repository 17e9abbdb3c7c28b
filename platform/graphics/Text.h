// Measuring and drawing text with Pango. Measuring and drawing go through the
// same layout (gfx::TextLayout), so what is measured is what is drawn. Ranges
// and indices count characters (code points); a cut never splits a character
// or a cluster. Sizes are rounded up to whole points.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "graphics/Color.h"
#include "graphics/Font.h"
#include "graphics/Geometry.h"

namespace gfx {

class Context;

// The platform's line-break modes, with its numbering.
enum class LineBreak : int {
    WordWrap = 0,
    CharWrap = 1,
    Clip = 2,
    TruncateHead = 3,
    TruncateTail = 4,
    TruncateMiddle = 5,
};

// The platform's text alignments; Natural follows the paragraph's direction.
enum class TextAlign : int { Left = 0, Center = 1, Right = 2, Justified = 3, Natural = 4 };

struct TextOptions {
    double width = 0;      // width of the box; 0: unlimited (lines break only at newlines)
    double maxHeight = 0;  // 0: unlimited; otherwise only lines that fit (at least one)
    int maxLines = 0;      // 0: unlimited; 1: a single line
    LineBreak lineBreak = LineBreak::WordWrap;
    TextAlign align = TextAlign::Left;
};

struct TextStyle {
    std::optional<Color> color;  // none: the context's fill colour
    bool underline = false;
    bool hasShadow = false;
    Size shadowOffset{};          // points, y down
    double shadowBlur = 0;
    Color shadowColor = Color(0, 0, 0, 1.0 / 3);
};

// A laid-out piece of text.
class TextLayout {
public:
    struct Line {
        std::string text;  // what this line shows (with "…" where truncated)
        Rect frame;        // in the layout's box (x from the alignment)
        double baseline = 0;  // y of the baseline in the box
        bool rightToLeft = false;
        bool truncated = false;
    };

    TextLayout(std::string_view text, const Font& font, const TextOptions& options = {});
    ~TextLayout();
    TextLayout(TextLayout&&) noexcept;
    TextLayout& operator=(TextLayout&&) noexcept;

    // The size of the visible lines, rounded up to whole points: the widest
    // line, and the sum of the line heights.
    Size size() const;
    const std::vector<Line>& lines() const;
    // True when text was cut off (truncated, clipped or lines dropped).
    bool isTruncated() const;
    // All visible lines joined with "\n".
    std::string visibleText() const;

    // Draws the lines with the box's top-left corner at `origin`.
    void draw(Context& ctx, Point origin, const TextStyle& style = {}) const;

    struct Impl;

private:
    std::unique_ptr<Impl> d_;
};

// The size of the text on one line (no width limit; newlines count as spaces).
// Short texts are kept in a bounded cache keyed by font and text.
Size measureLine(std::string_view text, const Font& font);
// The exact (unrounded) width of the text on one line.
double lineWidth(std::string_view text, const Font& font);
// Both in one measurement: the exact width, and the height as measureLine
// gives it (rounded up to whole points).
Size lineWidthAndHeight(std::string_view text, const Font& font);
// The size of the text wrapped within `width` (0: unlimited), at most `maxLines`
// lines (0: unlimited) and `maxHeight` points high (0: unlimited).
Size measureText(std::string_view text, const Font& font, double width, int maxLines = 0,
                 LineBreak mode = LineBreak::WordWrap, double maxHeight = 0);

// One line at `point` (the top-left corner of the line). Returns the size drawn.
Size drawText(Context& ctx, std::string_view text, Point point, const Font& font, const TextStyle& style = {});
// Wrapped text in `rect`: the rect's width is the line width, its height limits
// the lines (whole lines, at least one). Returns the size drawn.
Size drawText(Context& ctx, std::string_view text, const Rect& rect, const Font& font, LineBreak mode = LineBreak::WordWrap,
              TextAlign align = TextAlign::Left, const TextStyle& style = {}, int maxLines = 0);

// The largest size, not below `minimumSize` and not above the font's, at which
// the text fits `width` on one line (the minimum when nothing fits).
double fittingFontSize(std::string_view text, const Font& font, double width, double minimumSize);

// One line at `point`, at most `width` wide: the font shrinks down to
// `minimumSize` to fit, then the mode cuts what still does not fit. With
// `centreBaselines`, a shrunk line is moved down so its middle stays where the
// full-size line's middle would be. Returns the size drawn; `actualSize` gets
// the point size used.
Size drawLineFitting(Context& ctx, std::string_view text, Point point, double width, const Font& font,
                     double minimumSize, LineBreak mode, bool centreBaselines, const TextStyle& style = {},
                     double* actualSize = nullptr);

// Caret and hit testing on one line of text (for text input).
// The x of the caret before character `index` (0..length; larger is the end).
double caretOffset(std::string_view text, const Font& font, size_t index);
// The caret index nearest to `x`.
size_t caretIndexAt(std::string_view text, const Font& font, double x);

// Forgets cached measurements (after fonts were added or the system family changed).
void clearTextCaches();

}  // namespace gfx
