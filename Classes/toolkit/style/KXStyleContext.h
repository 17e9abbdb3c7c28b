// The state a style chain draws with, and the view that supplies its content.
//
// A view that draws a style makes a fresh KXStyleContext, points it at the
// graphics context and at itself (the delegate), sets `frame` and
// `contentFrame` to its bounds and hands it to the first link of the chain.
// Every link reads and changes the same context (frame, content frame,
// outline shape) before passing it on, so a change holds for every link
// behind it. Sizing uses the same object without a graphics context.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "graphics/Font.h"
#include "graphics/Geometry.h"
#include "graphics/Image.h"

namespace gfx {
class Context;
}

class KXShape;
class KXStyle;
using KXShapePtr = std::shared_ptr<KXShape>;
class KXStyleContext;

// What a drawing view answers to the text, image and content styles of its
// chain. Every operation is optional: the defaults answer "nothing".
class KXStyleDelegate {
public:
    virtual ~KXStyleDelegate();
    // The text to draw for the text style; nullopt: no text (nothing drawn or
    // measured for it).
    virtual std::optional<std::string> textForLayerWithStyle(const KXStyle& style);
    // The image to draw for the image style; a null image for none.
    virtual gfx::Image imageForLayerWithStyle(const KXStyle& style);
    // Custom content. Answers true when this delegate draws custom content
    // (whether or not it drew anything this time); the default answers false,
    // as a view without the operation would.
    virtual bool drawLayerWithStyle(KXStyleContext& context, const KXStyle& style);
};

class KXStyleContext {
public:
    KXStyleContext();
    // A context that draws into `graphics` (not owned; it must outlive the drawing).
    explicit KXStyleContext(gfx::Context* graphics);
    ~KXStyleContext();

    // Where the links paint; null while a chain is only asked for its size.
    gfx::Context* graphicsContext() const { return graphics_; }
    void setGraphicsContext(gfx::Context* graphics) { graphics_ = graphics; }

    // The view being drawn (not owned).
    KXStyleDelegate* delegate() const { return delegate_; }
    void setDelegate(KXStyleDelegate* delegate) { delegate_ = delegate; }

    // The rectangle the remaining links draw in (zero at first).
    const gfx::Rect& frame() const { return frame_; }
    void setFrame(const gfx::Rect& frame) { frame_ = frame; }

    // The rectangle left for text or image (zero at first).
    const gfx::Rect& contentFrame() const { return contentFrame_; }
    void setContentFrame(const gfx::Rect& frame) { contentFrame_ = frame; }

    // The outline that fills, borders and shadows follow. Never null: until a
    // shape is set it is the shared plain rectangle, which is then kept.
    const KXShapePtr& shape();
    // Null clears the shape (the next read gives the plain rectangle again).
    void setShape(KXShapePtr shape) { shape_ = std::move(shape); }

    // The font for text styles that have none.
    const std::optional<gfx::Font>& font() const { return font_; }
    void setFont(std::optional<gfx::Font> font) { font_ = std::move(font); }

    // Set when a style or the delegate has drawn the content.
    bool didDrawContent() const { return didDrawContent_; }
    void setDidDrawContent(bool drawn) { didDrawContent_ = drawn; }

private:
    gfx::Context* graphics_ = nullptr;
    KXStyleDelegate* delegate_ = nullptr;
    gfx::Rect frame_;
    gfx::Rect contentFrame_;
    KXShapePtr shape_;
    std::optional<gfx::Font> font_;
    bool didDrawContent_ = false;
};
