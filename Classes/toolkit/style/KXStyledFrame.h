// The frames of a laid-out styled text: rectangles in text coordinates (origin
// at the text's top left, y downwards, every frame's bounds absolute) that each
// draw a run of text, a picture, or the box of a styled element around the
// frames inside it.
//
// Ownership: a frame owns the rest of its chain through nextFrame and a box
// frame the chain of frames inside it through firstChildFrame; parentFrame and
// the inline part links are back pointers. Frames refer to nodes without
// owning them: the document keeps the node tree as long as its frames.
// Freeing a chain does not recurse.
//
// Hit testing answers box frames only: the innermost box containing the
// point, earlier frames first. Main thread only.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "graphics/Font.h"
#include "graphics/Geometry.h"
#include "toolkit/style/KXStyle.h"
#include "toolkit/style/KXStyleContext.h"
#include "toolkit/style/KXStyledArena.h"

namespace gfx {
class Context;
}
class KXStyledElement;
class KXStyledTextNode;
class KXStyledImageNode;
class KXStyledFrame;
class KXStyledBoxFrame;
class KXStyledInlineFrame;
using KXStyledFramePtr = std::shared_ptr<KXStyledFrame>;

class KXStyledFrame : public std::enable_shared_from_this<KXStyledFrame> {
public:
    enum class Kind : uint8_t { Plain, Box, Inline, Text, Image };

    explicit KXStyledFrame(KXStyledElement* element);
    Kind kind() const { return kind_; }
    bool isBox() const { return kind_ == Kind::Box || kind_ == Kind::Inline; }
    virtual ~KXStyledFrame();
    KXStyledFrame(const KXStyledFrame&) = delete;
    KXStyledFrame& operator=(const KXStyledFrame&) = delete;

    // The element the frame belongs to (for text and pictures: the element
    // that holds them; null at top level).
    KXStyledElement* element() const { return element_; }
    const KXStyledFramePtr& nextFrame() const { return next_; }
    void setNextFrame(KXStyledFramePtr frame) { next_ = std::move(frame); }

    const gfx::Rect& bounds() const { return bounds_; }
    void setBounds(const gfx::Rect& r) { bounds_ = r; }
    double x() const { return bounds_.origin.x; }
    void setX(double v) { bounds_.origin.x = v; }
    double y() const { return bounds_.origin.y; }
    void setY(double v) { bounds_.origin.y = v; }
    double width() const { return bounds_.size.width; }
    void setWidth(double v) { bounds_.size.width = v; }
    double height() const { return bounds_.size.height; }
    void setHeight(double v) { bounds_.size.height = v; }

    // The font the frame draws text with: none for a plain frame; a box frame
    // answers its first child's. Fonts of frames live for the process
    // (KXStyledFontFor), so frames hold no reference count.
    virtual const gfx::Font* font() const;
    // Draws the frame (the plain frame draws nothing).
    virtual void drawInRect(gfx::Context& ctx, const gfx::Rect& rect);
    // The innermost box frame containing the point, searching this frame and
    // the frames after it; null when none.
    KXStyledBoxFrame* hitTest(gfx::Point point);

    // One line for a text dump: kind, bounds and what it shows.
    virtual std::string describe() const;
    // Approximate heap bytes held by this frame alone (benchmarks).
    virtual size_t memoryBytes() const { return sizeof(*this); }

protected:
    friend class KXStyledBoxFrame;
    KXStyledElement* element_ = nullptr;
    Kind kind_ = Kind::Plain;
    KXStyledFramePtr next_;
    // The first frame inside a box (null for other frames); kept here so
    // that the base destructor frees the whole tree without recursion.
    KXStyledFramePtr firstChild_;
    gfx::Rect bounds_;
};

// The box of a styled element; the frames inside it are its children.
class KXStyledBoxFrame : public KXStyledFrame, public KXStyleDelegate {
public:
    explicit KXStyledBoxFrame(KXStyledElement* element) : KXStyledFrame(element) { kind_ = Kind::Box; }

    KXStyledBoxFrame* parentFrame() const { return parent_; }
    void setParentFrame(KXStyledBoxFrame* parent) { parent_ = parent; }
    const KXStyledFramePtr& firstChildFrame() const { return firstChild_; }
    void setFirstChildFrame(KXStyledFramePtr frame) { firstChild_ = std::move(frame); }
    const KXStylePtr& style() const { return style_; }
    void setStyle(KXStylePtr style) { style_ = std::move(style); }

    // Draws every frame of the child chain in its own bounds.
    void drawSubframes(gfx::Context& ctx);

    const gfx::Font* font() const override;
    // With a style and non-empty bounds the style draws (and calls back for
    // the content); otherwise the subframes are drawn as they are.
    void drawInRect(gfx::Context& ctx, const gfx::Rect& rect) override;
    bool drawLayerWithStyle(KXStyleContext& context, const KXStyle& style) override;
    std::string describe() const override;

    bool isInline() const { return kind_ == Kind::Inline; }

private:
    friend class KXStyledFrame;
    KXStyledBoxFrame* parent_ = nullptr;
    KXStylePtr style_;
};

// One line's part of an inline element; the parts of an element that wraps
// are linked in line order.
class KXStyledInlineFrame : public KXStyledBoxFrame {
public:
    explicit KXStyledInlineFrame(KXStyledElement* element) : KXStyledBoxFrame(element) { kind_ = Kind::Inline; }

    // The parent frame when it is an inline frame, else null.
    KXStyledInlineFrame* inlineParentFrame() const;
    KXStyledInlineFrame* inlinePreviousFrame() const { return previous_; }
    void setInlinePreviousFrame(KXStyledInlineFrame* f) { previous_ = f; }
    KXStyledInlineFrame* inlineNextFrame() const { return nextPart_; }
    void setInlineNextFrame(KXStyledInlineFrame* f) { nextPart_ = f; }
private:
    KXStyledInlineFrame* previous_ = nullptr;
    KXStyledInlineFrame* nextPart_ = nullptr;
};

// A run of one text node's characters on one line (or the whole text of a
// text that is laid out in one piece, which then wraps when drawn).
class KXStyledTextFrame : public KXStyledFrame {
public:
    KXStyledTextFrame(KXStyledElement* element, KXStyledTextNode* node, size_t offset, size_t length,
                      bool wraps = false);

    KXStyledTextNode* node() const { return node_; }
    // The characters the frame draws (a view of the node's text).
    std::string_view text() const;
    // Where they lie in the node's text (bytes).
    size_t offset() const { return offset_; }
    size_t length() const { return length_; }
    // Draws only the first `length` bytes (no more than it drew).
    void shortenTo(size_t length) { length_ = static_cast<uint32_t>(std::min<size_t>(length, length_)); }
    const gfx::Font* font() const override { return font_; }
    // A font from KXStyledFontFor (or null).
    void setFont(const gfx::Font* font) { font_ = font; }
    bool wraps() const { return wraps_; }

    void drawInRect(gfx::Context& ctx, const gfx::Rect& rect) override;
    std::string describe() const override;
    size_t memoryBytes() const override { return sizeof(*this); }

private:
    KXStyledTextNode* node_;
    uint32_t offset_;
    uint32_t length_;
    bool wraps_;
    const gfx::Font* font_ = nullptr;
};

// A picture in the text.
class KXStyledImageFrame : public KXStyledFrame, public KXStyleDelegate {
public:
    KXStyledImageFrame(KXStyledElement* element, KXStyledImageNode* node);

    KXStyledImageNode* imageNode() const { return node_; }
    const KXStylePtr& style() const { return style_; }
    void setStyle(KXStylePtr style) { style_ = std::move(style); }
    // The font of a picture drawn as text (KXStyledImageNode::inlineText);
    // null for other pictures. A font from KXStyledFontFor.
    const gfx::Font* font() const override { return font_; }
    void setFont(const gfx::Font* font) { font_ = font; }
    // For a picture drawn as text: the text's baseline below the frame's top.
    double textBaseline() const { return textBaseline_; }
    void setTextBaseline(double y) { textBaseline_ = y; }

    // Draws the picture (or the default picture) fitted into the rectangle;
    // a picture drawn as text, its text centred in the rectangle.
    void drawImage(gfx::Context& ctx, const gfx::Rect& rect);
    void drawInRect(gfx::Context& ctx, const gfx::Rect& rect) override;
    bool drawLayerWithStyle(KXStyleContext& context, const KXStyle& style) override;
    std::string describe() const override;

private:
    KXStyledImageNode* node_;
    KXStylePtr style_;
    const gfx::Font* font_ = nullptr;
    double textBaseline_ = 0;
};

// The one copy of a font that frames refer to, kept for the process (the
// fonts of styled text are few: the sheet's sizes, bold and italic).
const gfx::Font* KXStyledFontFor(const gfx::Font& font);

// The frame tree as text, one frame a line, children indented by two spaces.
std::string KXStyledFrameDump(const KXStyledFrame* first);
