// The links of a style chain that draw a box's content: the text the view
// supplies, an image clipped to the outline, and two modifiers of how the
// links behind them are composited (an image mask and a blend mode).
#pragma once

#include <optional>
#include <string>

#include "graphics/Font.h"
#include "graphics/Image.h"
#include "toolkit/style/KXStyle.h"

// Draws the delegate's text (textForLayerWithStyle) in the content frame, or
// lets the delegate draw its own content when it gives no text. The text
// shadow has no blur; its offset is a screen direction (positive height:
// below the text).
class KXTextStyle : public KXStyle {
public:
    // Alignments with the platform's numbering.
    enum Alignment : int { AlignLeft = 0, AlignCenter = 1, AlignRight = 2 };
    enum VerticalAlignment : int { VAlignCenter = 0, VAlignTop = 1, VAlignBottom = 2 };

    using KXStyle::KXStyle;
    static std::shared_ptr<KXTextStyle> styleWithFont(std::optional<gfx::Font> font, KXStylePtr next);
    static std::shared_ptr<KXTextStyle> styleWithColor(KXOptColor color, KXStylePtr next);
    static std::shared_ptr<KXTextStyle> styleWithFont(std::optional<gfx::Font> font, KXOptColor color,
                                                      KXStylePtr next);
    static std::shared_ptr<KXTextStyle> styleWithFont(std::optional<gfx::Font> font, KXOptColor color,
                                                      int textAlignment, KXStylePtr next);
    static std::shared_ptr<KXTextStyle> styleWithFont(std::optional<gfx::Font> font, KXOptColor color,
                                                      KXOptColor shadowColor, gfx::Size shadowOffset,
                                                      KXStylePtr next);
    static std::shared_ptr<KXTextStyle> styleWithFont(std::optional<gfx::Font> font, KXOptColor color,
                                                      double minimumFontSize, KXOptColor shadowColor,
                                                      gfx::Size shadowOffset, KXStylePtr next);
    static std::shared_ptr<KXTextStyle> styleWithFont(std::optional<gfx::Font> font, KXOptColor color,
                                                      double minimumFontSize, KXOptColor shadowColor,
                                                      gfx::Size shadowOffset, int textAlignment,
                                                      int verticalAlignment, int lineBreakMode, int numberOfLines,
                                                      KXStylePtr next);

    // The text's size: on one line (not limited) when numberOfLines is 1;
    // otherwise wrapped to size.width (0: unlimited) and cut to
    // numberOfLines line heights when numberOfLines is not 0.
    gfx::Size sizeOfText(const std::string& text, const gfx::Font& font, gfx::Size size) const;
    // Where the text sits in an area of `size`, relative to its corner.
    gfx::Rect rectForText(const std::string& text, gfx::Size size, const gfx::Font& font) const;
    // Draws the text in the context's content frame and leaves the drawn
    // rectangle there (relative to the old content frame's corner for one line).
    void drawText(const std::string& text, KXStyleContext& context) const;

    void draw(KXStyleContext& context) const override;
    gfx::Size addToSize(gfx::Size size, KXStyleContext& context) const override;

    // The font used: this style's, else the context's, else the system font at 12.
    gfx::Font fontForContext(const KXStyleContext& context) const;

    const std::optional<gfx::Font>& font() const { return font_; }
    void setFont(std::optional<gfx::Font> f) { font_ = std::move(f); }
    const KXOptColor& color() const { return color_; }
    void setColor(KXOptColor c) { color_ = c; }
    const KXOptColor& shadowColor() const { return shadowColor_; }
    void setShadowColor(KXOptColor c) { shadowColor_ = c; }
    const gfx::Size& shadowOffset() const { return shadowOffset_; }
    void setShadowOffset(gfx::Size o) { shadowOffset_ = o; }
    double minimumFontSize() const { return minimumFontSize_; }
    void setMinimumFontSize(double s) { minimumFontSize_ = s; }
    int numberOfLines() const { return numberOfLines_; }
    void setNumberOfLines(int n) { numberOfLines_ = n; }
    int textAlignment() const { return textAlignment_; }
    void setTextAlignment(int a) { textAlignment_ = a; }
    int verticalAlignment() const { return verticalAlignment_; }
    void setVerticalAlignment(int a) { verticalAlignment_ = a; }
    int lineBreakMode() const { return lineBreakMode_; }
    void setLineBreakMode(int m) { lineBreakMode_ = m; }

private:
    std::optional<gfx::Font> font_;
    KXOptColor color_;
    KXOptColor shadowColor_;
    gfx::Size shadowOffset_;
    double minimumFontSize_ = 0;
    int numberOfLines_ = 1;
    int textAlignment_ = AlignCenter;
    int verticalAlignment_ = VAlignCenter;
    int lineBreakMode_ = 4;  // truncate the tail
};

// Draws an image into the content frame by its content mode, cut to the outline.
class KXImageStyle : public KXStyle {
public:
    using KXStyle::KXStyle;
    static std::shared_ptr<KXImageStyle> styleWithImageURL(std::string url, KXStylePtr next);
    static std::shared_ptr<KXImageStyle> styleWithImageURL(std::string url, gfx::Image defaultImage, KXStylePtr next);
    static std::shared_ptr<KXImageStyle> styleWithImageURL(std::string url, gfx::Image defaultImage, int contentMode,
                                                           gfx::Size size, KXStylePtr next);
    static std::shared_ptr<KXImageStyle> styleWithImage(gfx::Image image, KXStylePtr next);
    static std::shared_ptr<KXImageStyle> styleWithImage(gfx::Image image, gfx::Image defaultImage, KXStylePtr next);
    static std::shared_ptr<KXImageStyle> styleWithImage(gfx::Image image, gfx::Image defaultImage, int contentMode,
                                                        gfx::Size size, KXStylePtr next);

    // The image when set; otherwise the shared URL cache's image for
    // `imageURL`, kept from then on (a null image while the cache has none).
    gfx::Image image() const;
    void setImage(gfx::Image image) { image_ = std::move(image); }
    const std::string& imageURL() const { return imageURL_; }
    void setImageURL(std::string url) { imageURL_ = std::move(url); }
    // Not drawn here: what image views show until the URL's image has loaded.
    const gfx::Image& defaultImage() const { return defaultImage_; }
    void setDefaultImage(gfx::Image image) { defaultImage_ = std::move(image); }
    int contentMode() const { return contentMode_; }
    void setContentMode(int mode) { contentMode_ = mode; }
    // Zero: the image's own size.
    const gfx::Size& size() const { return size_; }
    void setSize(gfx::Size s) { size_ = s; }

    // image(), else the delegate's imageForLayerWithStyle, else null.
    gfx::Image imageForContext(const KXStyleContext& context) const;

    void draw(KXStyleContext& context) const override;
    gfx::Size addToSize(gfx::Size size, KXStyleContext& context) const override;

private:
    // The style with every field given (an empty URL or null image where none).
    static std::shared_ptr<KXImageStyle> make(std::string url, gfx::Image image, gfx::Image defaultImage,
                                              int contentMode, gfx::Size size, KXStylePtr next);

    std::string imageURL_;
    mutable gfx::Image image_;  // filled from the URL cache on first success
    gfx::Image defaultImage_;
    int contentMode_ = 0;
    gfx::Size size_;
};

// Limits the links behind it to an image mask (placed at the frame's top left,
// flipped as bottom-left bitmaps are).
class KXMaskStyle : public KXStyle {
public:
    using KXStyle::KXStyle;
    static std::shared_ptr<KXMaskStyle> styleWithMask(gfx::Image mask, KXStylePtr next);
    const gfx::Image& mask() const { return mask_; }
    void setMask(gfx::Image mask) { mask_ = std::move(mask); }
    void draw(KXStyleContext& context) const override;

private:
    gfx::Image mask_;
};

// Draws the links behind it in a blend mode (the platform's numbering; 0 normal).
class KXBlendStyle : public KXStyle {
public:
    using KXStyle::KXStyle;
    static std::shared_ptr<KXBlendStyle> styleWithBlend(int blendMode, KXStylePtr next);
    int blendMode() const { return blendMode_; }
    void setBlendMode(int mode) { blendMode_ = mode; }
    void draw(KXStyleContext& context) const override;

private:
    int blendMode_ = 0;
};
