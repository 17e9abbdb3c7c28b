// A button: a control with a title and an image per state, title colours and
// shadows per state, a stretchable background image per state, insets for the
// content, the title and the image, and the platform's button types.
//
// Per-state values are looked up for the current state; a state without its
// own value uses the selected state's (when selected) and then the normal
// state's. The title and the image are shown by a label and an image view
// (titleLabel(), imageView()) laid out side by side, image first, within the
// content rectangle; a subclass may draw its own look in drawRect (the base
// draws the background image or the type's bezel) or move the parts by
// overriding the rectangle methods.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "graphics/Font.h"
#include "graphics/Image.h"
#include "ui/Control.h"

namespace ui {

class Label;
class ImageView;

enum class ButtonType {
    Custom = 0,
    RoundedRect = 1,
    DetailDisclosure = 2,
    InfoLight = 3,
    InfoDark = 4,
    ContactAdd = 5,
};

class Button : public Control {
public:
    explicit Button(ButtonType type = ButtonType::Custom, const Rect& frame = {});
    ~Button() override;

    ButtonType buttonType() const { return type_; }

    // ---- per-state content ----
    void setTitle(std::string title, unsigned state = StateNormal);
    std::string title(unsigned state = StateNormal) const;
    // None: the type's default colour.
    void setTitleColor(std::optional<Color> color, unsigned state = StateNormal);
    Color titleColor(unsigned state = StateNormal) const;
    void setTitleShadowColor(std::optional<Color> color, unsigned state = StateNormal);
    std::optional<Color> titleShadowColor(unsigned state = StateNormal) const;
    void setImage(const gfx::Image& image, unsigned state = StateNormal);
    gfx::Image image(unsigned state = StateNormal) const;
    // A background stretched to the button's size: the caps keep their size
    // (zero caps stretch the whole image).
    void setBackgroundImage(const gfx::Image& image, unsigned state = StateNormal, EdgeInsets caps = {});
    gfx::Image backgroundImage(unsigned state = StateNormal) const;
    // Caps for an image stretched the classic way: `leftCap` and `topCap`
    // points stay, one point after them stretches, the rest stays.
    static EdgeInsets stretchableCaps(const gfx::Image& image, double leftCap, double topCap);

    // What the current state shows.
    std::string currentTitle() const { return title(state()); }
    Color currentTitleColor() const { return titleColor(state()); }
    gfx::Image currentImage() const;
    gfx::Image currentBackgroundImage() const { return backgroundImage(state()); }

    // The colour of the rounded-rect bezel's title and of the system glyphs
    // (none: the system tint).
    std::optional<Color> tintColor() const { return tint_; }
    void setTintColor(std::optional<Color> color);

    // ---- insets ----
    EdgeInsets contentEdgeInsets() const { return contentInsets_; }
    void setContentEdgeInsets(EdgeInsets insets);
    EdgeInsets titleEdgeInsets() const { return titleInsets_; }
    void setTitleEdgeInsets(EdgeInsets insets);
    EdgeInsets imageEdgeInsets() const { return imageInsets_; }
    void setImageEdgeInsets(EdgeInsets insets);

    // ---- behaviour ----
    bool adjustsImageWhenHighlighted() const { return adjustHighlighted_; }
    void setAdjustsImageWhenHighlighted(bool on);
    bool adjustsImageWhenDisabled() const { return adjustDisabled_; }
    void setAdjustsImageWhenDisabled(bool on);
    // A soft glow in the middle while pressed.
    bool showsTouchWhenHighlighted() const { return showsTouch_; }
    void setShowsTouchWhenHighlighted(bool on);

    // ---- parts ----
    // The label that shows the title (its font and line settings may be changed).
    Label* titleLabel() const { return titleLabel_.get(); }
    ImageView* imageView() const { return imageView_.get(); }

    // ---- geometry (override to move the parts) ----
    virtual Rect backgroundRectForBounds(const Rect& bounds) const;
    virtual Rect contentRectForBounds(const Rect& bounds) const;
    virtual Rect titleRectForContentRect(const Rect& content) const;
    virtual Rect imageRectForContentRect(const Rect& content) const;

    // ---- View ----
    Size sizeThatFits(Size size) const override;
    void layoutSubviews() override;
    void drawRect(gfx::Context& ctx, const Rect& dirty) override;
    bool isAccessibilityElement() const override { return true; }
    std::string accessibilityLabel() const override;
    uint64_t accessibilityTraits() const override;
    // The current title and image name, the state; the title label and image
    // view are not walked.
    std::string describe() const override;
    void describeSubviews(std::vector<const View*>& out) const override;

protected:
    void stateDidChange() override;

private:
    struct Background {
        gfx::Image image;
        EdgeInsets caps;
    };
    Size titleSize() const;
    Size imageSize() const;
    Color inkColor() const;
    void contentChanged();

    ButtonType type_;
    std::map<unsigned, std::string> titles_;
    std::map<unsigned, Color> titleColors_;
    std::map<unsigned, Color> shadowColors_;
    std::map<unsigned, gfx::Image> images_;
    std::map<unsigned, Background> backgrounds_;
    std::optional<Color> tint_;
    EdgeInsets contentInsets_;
    EdgeInsets titleInsets_;
    EdgeInsets imageInsets_;
    bool adjustHighlighted_ = true;
    bool adjustDisabled_ = true;
    bool showsTouch_ = false;
    std::shared_ptr<Label> titleLabel_;
    std::shared_ptr<ImageView> imageView_;
    // Cached pictures: the system glyph and the darkened image.
    mutable gfx::Image glyph_;
    mutable Color glyphColor_;
    mutable gfx::Image darkSource_;
    mutable gfx::Image dark_;
};

}  // namespace ui
