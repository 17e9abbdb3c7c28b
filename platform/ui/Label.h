// A label: read-only text in one font and colour, on as many lines as asked
// (0: as many as fit), wrapped or truncated at the head, middle or tail,
// aligned, with an optional shadow, a highlighted colour and shrink-to-fit.
//
// The text is centred vertically in the bounds, as the platform's labels do.
// A label takes no touches (user interaction is off by default) and has no
// background unless one is set.
#pragma once

#include <optional>
#include <string>

#include "graphics/Font.h"
#include "graphics/Text.h"
#include "ui/View.h"

namespace ui {

using gfx::LineBreak;
using gfx::TextAlign;

class Label : public View {
public:
    explicit Label(const Rect& frame = {});
    explicit Label(std::string text, const Rect& frame = {});
    ~Label() override;

    const std::string& text() const { return text_; }
    void setText(std::string text);
    const gfx::Font& font() const { return font_; }
    void setFont(const gfx::Font& font);
    Color textColor() const { return textColor_; }
    void setTextColor(Color color);
    // Used while highlighted (none: the text colour).
    std::optional<Color> highlightedTextColor() const { return highlightedColor_; }
    void setHighlightedTextColor(std::optional<Color> color);
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool highlighted);
    // A disabled label draws its text grey.
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled);
    // None: no shadow. The offset is in points (y down); the default (0, -1).
    std::optional<Color> shadowColor() const { return shadowColor_; }
    void setShadowColor(std::optional<Color> color);
    Size shadowOffset() const { return shadowOffset_; }
    void setShadowOffset(Size offset);
    TextAlign textAlignment() const { return align_; }
    void setTextAlignment(TextAlign align);
    // 1 by default; 0 means as many lines as the height allows.
    int numberOfLines() const { return lines_; }
    void setNumberOfLines(int lines);
    // Tail truncation by default.
    LineBreak lineBreakMode() const { return lineBreak_; }
    void setLineBreakMode(LineBreak mode);
    // On a one-line label: shrink the font, down to the minimum size, before
    // the text is truncated.
    bool adjustsFontSizeToFitWidth() const { return adjusts_; }
    void setAdjustsFontSizeToFitWidth(bool on);
    double minimumFontSize() const { return minimumFontSize_; }
    void setMinimumFontSize(double size);
    // The same as a fraction of the font's size (sets the minimum font size).
    void setMinimumScaleFactor(double factor);

    // The point size the text is drawn with now (smaller than the font's when
    // it was shrunk to fit).
    double drawnFontSize() const;
    // Where the text is drawn within `bounds` for at most `lines` lines
    // (0: any): its width and height, centred vertically.
    virtual Rect textRectForBounds(const Rect& bounds, int lines) const;
    // How many times this label laid its text out (tests, diagnostics): the
    // layout is kept until the text, font, attributes or box change.
    uint64_t textLayoutCount() const { return layoutCount_; }

    // ---- View ----
    // One line: the text's size. More lines: wrapped within the width asked
    // (unlimited when 0), at most numberOfLines lines. Empty text: zero.
    Size sizeThatFits(Size size) const override;
    // The height sizeThatFits gives for `width`, but no more than `maxHeight`:
    // lines below it are not laid out (a long text costs what shows).
    double heightWithin(double width, double maxHeight) const;
    void drawRect(gfx::Context& ctx, const Rect& dirty) override;
    bool isAccessibilityElement() const override { return true; }
    std::string accessibilityLabel() const override;
    uint64_t accessibilityTraits() const override;
    std::string describe() const override;
    void drawnTexts(std::vector<DrawnText>& out) const override;
    // Text, font, ink, shadow, alignment, lines and shrinking: a label (this
    // class exactly, not one that draws its own way) showing a text another
    // label of the same box showed recently takes its drawing unlaid-out.
    std::string drawingKey() const override;

    // Whether the text's layout is kept now (tests, diagnostics): it goes with
    // the label's kept drawing and is made again at the next draw.
    bool keepsTextLayout() const { return cache_.layout.has_value(); }

protected:
    // Draws the text in `rect` (subclasses may inset it).
    virtual void drawTextInRect(gfx::Context& ctx, const Rect& rect);
    // The kept layout goes with the drawing (made again when drawn).
    void drawingWasReleased() override;

private:
    gfx::Font fittingFont(double width) const;
    gfx::TextStyle textStyle() const;
    // Redraws; `relayout` when the change moves the text (not only its colour).
    void changed(bool relayout = true);
    // The text laid out for a box `width` wide and `height` high with at most
    // `lines` lines, kept for the next call with the same box.
    const gfx::TextLayout& layoutFor(double width, double height, int lines) const;

    struct LayoutCache {
        std::optional<gfx::TextLayout> layout;
        double width = -1;
        double maxHeight = -1;
        int lines = -1;
        // The shrink-to-fit size for `fitWidth`.
        double fitWidth = -1;
        double fitSize = 0;
        // sizeThatFits for a width.
        double measureWidth = -1;
        Size measured;
    };
    mutable LayoutCache cache_;
    mutable uint64_t layoutCount_ = 0;

    std::string text_;
    gfx::Font font_;
    Color textColor_ = Color::black();
    std::optional<Color> highlightedColor_;
    std::optional<Color> shadowColor_;
    Size shadowOffset_ = Size(0, -1);
    TextAlign align_ = TextAlign::Left;
    int lines_ = 1;
    LineBreak lineBreak_ = LineBreak::TruncateTail;
    bool adjusts_ = false;
    double minimumFontSize_ = 0;
    bool highlighted_ = false;
    bool enabled_ = true;
};

}  // namespace ui
