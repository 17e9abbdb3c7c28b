// Style chains: a singly linked list of small KXStyle objects, each of which
// changes the style context or paints one layer and then hands the context to
// the link behind it (`next`). The same chain answers how much room its
// content needs (addToSize).
//
// Styles are made through their static `style…` constructors (which return
// shared pointers; a chain owns its links through `next`) and are not changed
// once a style sheet has handed them out: the sheet's cache shares one chain
// between every view that asks for the same name and state.
//
// This header has the base class and the structural links: content, part,
// shape, inset and box. The painting links are in KXStyleFills.h (fills,
// borders, shadows) and KXStyleText.h (text, image, mask, blend).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "graphics/Color.h"
#include "graphics/Context.h"
#include "graphics/Geometry.h"
#include "toolkit/style/KXStyleContext.h"

class KXStyle;
using KXStylePtr = std::shared_ptr<KXStyle>;
// A colour or none (none: the colour the graphics context holds is kept).
using KXOptColor = std::optional<gfx::Color>;

class KXStyle : public std::enable_shared_from_this<KXStyle> {
public:
    explicit KXStyle(KXStylePtr next = nullptr);
    virtual ~KXStyle();
    KXStyle(const KXStyle&) = delete;
    KXStyle& operator=(const KXStyle&) = delete;

    // A two-or-more colour gradient: the colours at the given stop positions,
    // or spread evenly from 0 to 1 when there are none.
    static gfx::Gradient newGradient(const std::vector<gfx::Color>& colors, const std::vector<double>& locations = {});

    const KXStylePtr& next() const { return next_; }
    void setNext(KXStylePtr next) { next_ = std::move(next); }

    // Paints this link (if it paints) and passes the context on. The base
    // passes it straight to `next`.
    virtual void draw(KXStyleContext& context) const;
    // The insets the chain takes from a box of `size`, added to `insets`. The
    // base answers next's answer, or the insets unchanged at the end.
    virtual gfx::EdgeInsets addToInsets(gfx::EdgeInsets insets, gfx::Size size) const;
    // The room the content needs, added to `size`. The base answers next's
    // answer, or the size unchanged at the end. A view sizes itself by asking
    // the first link with a zero size and a context whose delegate is the view.
    virtual gfx::Size addToSize(gfx::Size size, KXStyleContext& context) const;

    // Appends `style` after the last link of the chain.
    void addStyle(KXStylePtr style);

    // The first link, starting with this one, of class T (or a subclass).
    template <class T>
    std::shared_ptr<T> firstStyleOfClass() const {
        for (const KXStyle* s = this; s; s = s->next_.get()) {
            if (dynamic_cast<const T*>(s)) return std::static_pointer_cast<T>(s->self());
        }
        return nullptr;
    }
    // The first link, starting with this one, that is a part style named `name`.
    std::shared_ptr<class KXPartStyle> styleForPart(const std::string& name) const;

protected:
    // Hands the context to the next link, if any.
    void drawNext(KXStyleContext& context) const;
    gfx::EdgeInsets nextInsets(gfx::EdgeInsets insets, gfx::Size size) const;
    gfx::Size nextSize(gfx::Size size, KXStyleContext& context) const;
    KXStylePtr self() const;

private:
    KXStylePtr next_;
};

// Lets the delegate draw its own content (`drawLayerWithStyle`), then passes on.
class KXContentStyle : public KXStyle {
public:
    using KXStyle::KXStyle;
    static std::shared_ptr<KXContentStyle> styleWithNext(KXStylePtr next);
    void draw(KXStyleContext& context) const override;
};

// A named side chain that the main chain skips; drawPart draws it. The styled
// button draws its part named "image" this way.
class KXPartStyle : public KXStyle {
public:
    using KXStyle::KXStyle;
    static std::shared_ptr<KXPartStyle> styleWithName(std::string name, KXStylePtr style, KXStylePtr next);

    const std::string& name() const { return name_; }
    void setName(std::string name) { name_ = std::move(name); }
    const KXStylePtr& style() const { return style_; }
    void setStyle(KXStylePtr style) { style_ = std::move(style); }

    void draw(KXStyleContext& context) const override;  // passes on only
    // Draws the part's own chain with the context.
    void drawPart(KXStyleContext& context) const;

private:
    std::string name_;
    KXStylePtr style_;
};

// Sets the outline that the links behind it follow, and keeps the shape's
// insets free of content.
class KXShapeStyle : public KXStyle {
public:
    using KXStyle::KXStyle;
    static std::shared_ptr<KXShapeStyle> styleWithShape(KXShapePtr shape, KXStylePtr next);

    const KXShapePtr& shape() const { return shape_; }
    void setShape(KXShapePtr shape) { shape_ = std::move(shape); }

    void draw(KXStyleContext& context) const override;
    gfx::EdgeInsets addToInsets(gfx::EdgeInsets insets, gfx::Size size) const override;
    // next's answer (zero without a next link) widened by the shape's insets.
    gfx::Size addToSize(gfx::Size size, KXStyleContext& context) const override;

private:
    gfx::EdgeInsets shapeInsets(gfx::Size size) const;
    KXShapePtr shape_;
};

// Moves the frame (not the content frame) in by `inset`; negative insets grow it.
class KXInsetStyle : public KXStyle {
public:
    using KXStyle::KXStyle;
    static std::shared_ptr<KXInsetStyle> styleWithInset(gfx::EdgeInsets inset, KXStylePtr next);

    const gfx::EdgeInsets& inset() const { return inset_; }
    void setInset(gfx::EdgeInsets inset) { inset_ = inset; }

    void draw(KXStyleContext& context) const override;
    gfx::EdgeInsets addToInsets(gfx::EdgeInsets insets, gfx::Size size) const override;

private:
    gfx::EdgeInsets inset_;
};

// The box of a styled-text element or a button part: `padding` moves the
// content frame in when drawn and adds to the size; `margin`, `minSize` and
// `position` are read by the styled-text layout and the styled button.
class KXBoxStyle : public KXStyle {
public:
    // Placement codes of `position`.
    enum Position : int { InFlow = 0, Absolute = 1, FloatLeft = 2, FloatRight = 3 };

    using KXStyle::KXStyle;
    static std::shared_ptr<KXBoxStyle> styleWithMargin(gfx::EdgeInsets margin, KXStylePtr next);
    static std::shared_ptr<KXBoxStyle> styleWithPadding(gfx::EdgeInsets padding, KXStylePtr next);
    static std::shared_ptr<KXBoxStyle> styleWithFloats(int position, KXStylePtr next);
    static std::shared_ptr<KXBoxStyle> styleWithMargin(gfx::EdgeInsets margin, gfx::EdgeInsets padding,
                                                       KXStylePtr next);
    static std::shared_ptr<KXBoxStyle> styleWithMargin(gfx::EdgeInsets margin, gfx::EdgeInsets padding,
                                                       gfx::Size minSize, int position, KXStylePtr next);

    const gfx::EdgeInsets& margin() const { return margin_; }
    void setMargin(gfx::EdgeInsets margin) { margin_ = margin; }
    const gfx::EdgeInsets& padding() const { return padding_; }
    void setPadding(gfx::EdgeInsets padding) { padding_ = padding; }
    const gfx::Size& minSize() const { return minSize_; }
    void setMinSize(gfx::Size size) { minSize_ = size; }
    int position() const { return position_; }
    void setPosition(int position) { position_ = position; }

    void draw(KXStyleContext& context) const override;
    gfx::Size addToSize(gfx::Size size, KXStyleContext& context) const override;

private:
    gfx::EdgeInsets margin_;
    gfx::EdgeInsets padding_;
    gfx::Size minSize_;
    int position_ = InFlow;
};
