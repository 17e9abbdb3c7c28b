// The view that shows one styled text: it lays the text out to its width
// minus its content inset and draws it in its text colour; it highlights the
// link or touchable element under the finger (by giving that element's box
// its highlighted style), runs the element's tap action when the finger lifts
// and its long-press action after half a second, and describes the text to
// accessibility.
//
// An element is touchable when its class name contains ":" (a style name
// that takes a control state), or when it is a link of any kind without a
// class name ("linkText:" then). Inside a view that takes the taps of its
// labels over (KXStyledTextLabelContainer, the toolkit's table view) the
// label only highlights and registers itself there; the container opens the
// link when the touch ends.
//
// Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "graphics/Color.h"
#include "graphics/Font.h"
#include "toolkit/style/KXStyledText.h"
#include "ui/View.h"

namespace ui {
class LongPressGestureRecognizer;
}
class KXStyledTextLabel;

// A view that takes over the taps of the styled-text labels inside it.
class KXStyledTextLabelContainer {
public:
    virtual ~KXStyledTextLabelContainer();
    // The label whose element is highlighted now (null: none).
    virtual void setHighlightedLabel(KXStyledTextLabel* label) = 0;
};

class KXStyledTextLabel : public ui::View, public KXStyledTextDelegate {
public:
    // One element of the label's accessibility description.
    struct AccessibilityElement {
        gfx::Rect frame;  // window coordinates
        uint64_t traits = 0;
        std::string label;
    };
    static constexpr uint64_t kTraitLink = 1u << 1;
    static constexpr uint64_t kTraitStaticText = 1u << 6;

    explicit KXStyledTextLabel(const gfx::Rect& frame = {});
    ~KXStyledTextLabel() override;

    const std::shared_ptr<KXStyledText>& text() const { return text_; }
    void setText(std::shared_ptr<KXStyledText> text);
    // The document's description; setHtml reads markup with addresses linked.
    std::string html() const;
    void setHtml(std::string_view markup);

    const std::optional<gfx::Font>& font() const { return font_; }
    void setFont(std::optional<gfx::Font> font);
    // Unset: the global style sheet's colour (read once and kept).
    gfx::Color textColor();
    void setTextColor(std::optional<gfx::Color> color);
    gfx::Color highlightedTextColor();
    void setHighlightedTextColor(std::optional<gfx::Color> color);
    int textAlignment() const { return textAlignment_; }
    void setTextAlignment(int alignment) { textAlignment_ = alignment; }
    const gfx::EdgeInsets& contentInset() const { return contentInset_; }
    void setContentInset(const gfx::EdgeInsets& inset) { contentInset_ = inset; }
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool on) { highlighted_ = on; }

    // The element under the finger; null when none.
    const std::shared_ptr<KXStyledElement>& highlightedNode() const { return highlightedNode_; }
    // Null clears the highlight; another element is kept without a frame.
    void setHighlightedNode(std::shared_ptr<KXStyledElement> node);
    const std::shared_ptr<KXStyledBoxFrame>& highlightedFrame() const { return highlightedFrame_; }
    // Highlights the frame's element (null: clears the highlight).
    void setHighlightedFrame(KXStyledBoxFrame* frame);

    // Whether a long press on the label has begun and not ended: the touch
    // it cancelled still needs the highlighted element.
    bool isLongPressing() const;

    // Puts the plain text on the general clipboard.
    void copy();

    // Accessibility container.
    const std::vector<AccessibilityElement>& accessibilityElements();
    size_t accessibilityElementCount() { return accessibilityElements().size(); }

    // ui::View
    void drawRect(gfx::Context& ctx, const gfx::Rect& dirty) override;
    void layoutSubviews() override;
    gfx::Size sizeThatFits(gfx::Size size) const override;
    void touchesBegan(const ui::TouchList& touches, const ui::Event& event) override;
    void touchesMoved(const ui::TouchList& touches, const ui::Event& event) override;
    void touchesEnded(const ui::TouchList& touches, const ui::Event& event) override;
    void touchesCancelled(const ui::TouchList& touches, const ui::Event& event) override;
    std::string describe() const override;
    // The text's drawing key with the ink, highlight and inset; none while
    // an element is highlighted (it wears another style).
    std::string drawingKey() const override;
    void drawnTexts(std::vector<DrawnText>& out) const override;

    // KXStyledTextDelegate
    void styledTextNeedsDisplay(KXStyledText& text) override;

private:
    void handleLongPress(ui::GestureRecognizer& recognizer);
    KXStyledTextLabelContainer* container() const;
    static void setStyleForFrame(const KXStylePtr& style, KXStyledBoxFrame* frame);
    void addAccessibilityElementsForNode(KXStyledNode* node);

    std::shared_ptr<KXStyledText> text_;
    std::optional<gfx::Font> font_;
    std::optional<gfx::Color> textColor_;
    std::optional<gfx::Color> highlightedTextColor_;
    int textAlignment_ = 0;
    gfx::EdgeInsets contentInset_;
    bool highlighted_ = false;
    std::shared_ptr<KXStyledElement> highlightedNode_;
    std::shared_ptr<KXStyledBoxFrame> highlightedFrame_;
    std::shared_ptr<ui::LongPressGestureRecognizer> longPress_;
    std::optional<std::vector<AccessibilityElement>> accessibility_;
};
