// The links of a style chain that paint the box itself: solid, gradient and
// reflective fills, solid, four-sided, bevelled and gradient borders, and the
// drop and inner shadows. Each reads the context's frame and shape, paints one
// layer (inside a saved graphics state), may shrink the frame for the links
// behind it, and passes the context on.
//
// An absent colour (nullopt) fills or strokes with whatever colour the
// graphics context holds at that moment; border sides without a colour are
// stroked clear; gradients use the colours that are set; a shadow without a
// colour casts none.
// Shadow offsets are screen directions: a positive height falls downwards.
// Without a graphics context (sizing, layout) the links only change the frame
// and pass on.
#pragma once

#include <optional>

#include "toolkit/style/KXStyle.h"

// Fills the outline of the frame with `color`.
class KXSolidFillStyle : public KXStyle {
public:
    using KXStyle::KXStyle;
    static std::shared_ptr<KXSolidFillStyle> styleWithColor(KXOptColor color, KXStylePtr next);
    const KXOptColor& color() const { return color_; }
    void setColor(KXOptColor c) { color_ = c; }
    void draw(KXStyleContext& context) const override;

private:
    KXOptColor color_;
};

// A vertical gradient from `color1` at the top to `color2` at the bottom,
// clipped to the outline; the last colour carries on below the frame.
class KXLinearGradientFillStyle : public KXStyle {
public:
    using KXStyle::KXStyle;
    static std::shared_ptr<KXLinearGradientFillStyle> styleWithColor1(KXOptColor color1, KXOptColor color2,
                                                                      KXStylePtr next);
    const KXOptColor& color1() const { return color1_; }
    void setColor1(KXOptColor c) { color1_ = c; }
    const KXOptColor& color2() const { return color2_; }
    void setColor2(KXOptColor c) { color2_ = c; }
    void draw(KXStyleContext& context) const override;

private:
    KXOptColor color1_, color2_;
};

// A solid fill with a gloss over its top half.
class KXReflectiveFillStyle : public KXStyle {
public:
    using KXStyle::KXStyle;
    static std::shared_ptr<KXReflectiveFillStyle> styleWithColor(KXOptColor color, KXStylePtr next);
    const KXOptColor& color() const { return color_; }
    void setColor(KXOptColor c) { color_ = c; }
    void draw(KXStyleContext& context) const override;
    // The gradient colours of the gloss for a fill colour (top, then middle).
    static void glossColors(const gfx::Color& color, gfx::Color& top, gfx::Color& middle);

private:
    KXOptColor color_;
};

// A shadow cast by everything behind it as one picture. The frame and the
// content frame shrink away from the side the shadow falls to.
class KXShadowStyle : public KXStyle {
public:
    using KXStyle::KXStyle;
    static std::shared_ptr<KXShadowStyle> styleWithColor(KXOptColor color, double blur, gfx::Size offset,
                                                        KXStylePtr next);
    const KXOptColor& color() const { return color_; }
    void setColor(KXOptColor c) { color_ = c; }
    double blur() const { return blur_; }
    void setBlur(double b) { blur_ = b; }
    const gfx::Size& offset() const { return offset_; }
    void setOffset(gfx::Size o) { offset_ = o; }

    // The room the shadow takes from a box: (top, left, bottom, right).
    gfx::EdgeInsets shadowInsets() const;

    void draw(KXStyleContext& context) const override;
    gfx::Size addToSize(gfx::Size size, KXStyleContext& context) const override;

protected:
    KXOptColor color_;
    double blur_ = 0;
    gfx::Size offset_;
};

// A shadow along the inner edge of the outline; the frame is unchanged.
class KXInnerShadowStyle : public KXShadowStyle {
public:
    using KXShadowStyle::KXShadowStyle;
    static std::shared_ptr<KXInnerShadowStyle> styleWithColor(KXOptColor color, double blur, gfx::Size offset,
                                                             KXStylePtr next);
    void draw(KXStyleContext& context) const override;
    gfx::Size addToSize(gfx::Size size, KXStyleContext& context) const override;  // adds nothing
};

// Strokes the outline inside the frame; the links behind it get the frame
// moved in by `width`.
class KXSolidBorderStyle : public KXStyle {
public:
    using KXStyle::KXStyle;
    static std::shared_ptr<KXSolidBorderStyle> styleWithColor(KXOptColor color, double width, KXStylePtr next);
    const KXOptColor& color() const { return color_; }
    void setColor(KXOptColor c) { color_ = c; }
    double width() const { return width_; }
    void setWidth(double w) { width_ = w; }
    void draw(KXStyleContext& context) const override;

private:
    KXOptColor color_;
    double width_ = 1;
};

// One colour per side (a side without colour is stroked clear and keeps its room).
class KXFourBorderStyle : public KXStyle {
public:
    using KXStyle::KXStyle;
    static std::shared_ptr<KXFourBorderStyle> styleWithTop(KXOptColor top, KXOptColor right, KXOptColor bottom,
                                                           KXOptColor left, double width, KXStylePtr next);
    static std::shared_ptr<KXFourBorderStyle> styleWithTop(KXOptColor top, double width, KXStylePtr next);
    static std::shared_ptr<KXFourBorderStyle> styleWithRight(KXOptColor right, double width, KXStylePtr next);
    static std::shared_ptr<KXFourBorderStyle> styleWithBottom(KXOptColor bottom, double width, KXStylePtr next);
    static std::shared_ptr<KXFourBorderStyle> styleWithLeft(KXOptColor left, double width, KXStylePtr next);

    const KXOptColor& top() const { return top_; }
    void setTop(KXOptColor c) { top_ = c; }
    const KXOptColor& right() const { return right_; }
    void setRight(KXOptColor c) { right_ = c; }
    const KXOptColor& bottom() const { return bottom_; }
    void setBottom(KXOptColor c) { bottom_ = c; }
    const KXOptColor& left() const { return left_; }
    void setLeft(KXOptColor c) { left_ = c; }
    double width() const { return width_; }
    void setWidth(double w) { width_ = w; }
    void draw(KXStyleContext& context) const override;

private:
    KXOptColor top_, right_, bottom_, left_;
    double width_ = 1;
};

// Lit edges in `highlight` and shaded edges in `shadow`, chosen per side by
// the light source angle in degrees (125: light from the top left).
class KXBevelBorderStyle : public KXStyle {
public:
    using KXStyle::KXStyle;
    // highlight = color.highlight, shadow = color.shadow, light source 125.
    static std::shared_ptr<KXBevelBorderStyle> styleWithColor(gfx::Color color, double width, KXStylePtr next);
    static std::shared_ptr<KXBevelBorderStyle> styleWithHighlight(KXOptColor highlight, KXOptColor shadow, double width,
                                                                  int lightSource, KXStylePtr next);

    const KXOptColor& highlight() const { return highlight_; }
    void setHighlight(KXOptColor c) { highlight_ = c; }
    const KXOptColor& shadow() const { return shadow_; }
    void setShadow(KXOptColor c) { shadow_ = c; }
    double width() const { return width_; }
    void setWidth(double w) { width_ = w; }
    int lightSource() const { return lightSource_; }
    void setLightSource(int degrees) { lightSource_ = degrees; }

    // The colour of each side for the light source (nullopt: none set).
    struct Sides {
        KXOptColor top, right, bottom, left;
    };
    Sides sideColors() const;

    void draw(KXStyleContext& context) const override;

private:
    KXOptColor highlight_, shadow_;
    double width_ = 1;
    int lightSource_ = 125;
};

// A border painted with a vertical gradient.
class KXLinearGradientBorderStyle : public KXStyle {
public:
    using KXStyle::KXStyle;
    static std::shared_ptr<KXLinearGradientBorderStyle> styleWithColor1(KXOptColor color1, KXOptColor color2,
                                                                        double width, KXStylePtr next);
    static std::shared_ptr<KXLinearGradientBorderStyle> styleWithColor1(KXOptColor color1, double location1,
                                                                        KXOptColor color2, double location2,
                                                                        double width, KXStylePtr next);

    const KXOptColor& color1() const { return color1_; }
    void setColor1(KXOptColor c) { color1_ = c; }
    const KXOptColor& color2() const { return color2_; }
    void setColor2(KXOptColor c) { color2_ = c; }
    double location1() const { return location1_; }
    void setLocation1(double l) { location1_ = l; }
    double location2() const { return location2_; }
    void setLocation2(double l) { location2_ = l; }
    double width() const { return width_; }
    void setWidth(double w) { width_ = w; }
    void draw(KXStyleContext& context) const override;

private:
    KXOptColor color1_, color2_;
    double location1_ = 0, location2_ = 1;
    double width_ = 1;
};
