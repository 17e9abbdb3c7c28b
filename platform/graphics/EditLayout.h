// The layout of text being edited: where the caret stands for a character
// index, which index a point falls on, the boxes a range covers (for a
// selection), the lines, the cursor positions and words, and the drawing with
// an underlined range (text an input method is composing).
//
// Indices count characters (code points), 0 … length; cursor steps never split
// a cluster. Coordinates are in the layout's box: (0, 0) is the top-left
// corner of the first line. With a width the text wraps at words (long words
// break between characters) and lines are aligned in that width; without one
// it breaks only at line feeds.
#pragma once

#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "graphics/Color.h"
#include "graphics/Font.h"
#include "graphics/Geometry.h"
#include "graphics/Text.h"

namespace gfx {

class Context;

class EditLayout {
public:
    struct Options {
        double width = 0;  // 0: no wrapping
        TextAlign align = TextAlign::Left;
        // Characters [underlineStart, underlineEnd) are drawn underlined.
        size_t underlineStart = 0;
        size_t underlineEnd = 0;
    };

    EditLayout(std::string_view text, const Font& font, const Options& options);
    EditLayout(std::string_view text, const Font& font) : EditLayout(text, font, Options()) {}
    ~EditLayout();
    EditLayout(EditLayout&&) noexcept;
    EditLayout& operator=(EditLayout&&) noexcept;

    // Characters in the text.
    size_t length() const;
    // The lines' box, rounded up to whole points; an empty text is one line high.
    Size size() const;
    // The exact width of the widest line.
    double naturalWidth() const;
    size_t lineCount() const;
    // The line holding the caret at `index` (a caret at a wrap belongs to the
    // line it starts).
    size_t lineOf(size_t index) const;
    // The first index of a line, and the index after its last character
    // (before its line feed; after a wrapped line's trailing spaces).
    size_t lineStart(size_t line) const;
    size_t lineEnd(size_t line) const;
    // The line's top and height.
    double lineTop(size_t line) const;
    double lineHeight(size_t line) const;

    // The caret before character `index`: its x, the top of its line, no
    // width, the line's height.
    Rect caretRect(size_t index) const;
    // The caret index nearest to `point` (above the text: the first line;
    // below it: the last).
    size_t indexAt(Point point) const;
    // The boxes that characters [start, end) cover, one or more per line
    // (the full line height).
    std::vector<Rect> rangeRects(size_t start, size_t end) const;

    // The next and previous caret positions (cluster boundaries).
    size_t nextPosition(size_t index) const;
    size_t previousPosition(size_t index) const;
    // The word around `index` as [start, end); an empty range where there is none.
    std::pair<size_t, size_t> wordAt(size_t index) const;

    // Draws the text with the box's top-left corner at `origin`.
    void draw(Context& ctx, Point origin, Color color) const;

    struct Impl;

private:
    std::unique_ptr<Impl> d_;
};

}  // namespace gfx
