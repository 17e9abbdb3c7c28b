// KXLabel: one short text drawn entirely by the view's style chain (badges,
// counters, captions). The label answers the chain's request for text; a text
// link of the chain draws it. Without a style nothing is drawn.
#pragma once

#include <optional>
#include <string>

#include "graphics/Font.h"
#include "toolkit/style/KXView.h"

class KXLabel : public KXView {
public:
    explicit KXLabel(const ui::Rect& frame = {});
    // A label with a zero frame and the text.
    static std::shared_ptr<KXLabel> labelWithText(std::string text);

    const std::string& text() const { return text_; }
    // Stores the text; redraws only when it differs.
    void setText(std::string text);
    // The font field; when none is set, the global sheet's font, which is kept from then on.
    gfx::Font font();
    // Whether a font is set (or was read through font()).
    bool hasFont() const { return font_.has_value(); }
    // Stores the font; redraws only when it differs.
    void setFont(std::optional<gfx::Font> font);

    // Draws the style with the font field (none when it was never set or read).
    void drawRect(gfx::Context& ctx, const ui::Rect& dirty) override;
    // What the style adds to a zero size in a context framed by the proposed
    // size (rounded); a zero size without a style.
    ui::Size sizeThatFits(ui::Size size) const override;

    std::optional<std::string> textForLayerWithStyle(const KXStyle& style) override;
    bool isAccessibilityElement() const override { return true; }
    std::string accessibilityLabel() const override { return text_; }
    uint64_t accessibilityTraits() const override;
    std::string describe() const override;

private:
    std::string text_;
    std::optional<gfx::Font> font_;
};
