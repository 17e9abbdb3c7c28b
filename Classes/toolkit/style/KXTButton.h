// KXTButton: a control drawn entirely from style chains. For each control
// state it keeps a title, an image (given as an address and loaded in the
// background) and a style, and draws the chain of its current state with the
// title and image supplied to the chain's text and image links. A style part
// named "image" places the image left of the title (or above it when
// vertical).
//
// Main thread only.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "graphics/Font.h"
#include "graphics/Image.h"
#include "toolkit/loading/KXURLRequest.h"
#include "toolkit/style/KXStyle.h"
#include "toolkit/style/KXStyleContext.h"
#include "ui/Control.h"

class KXTButton;

// What a button shows in one state. Owned by its button.
class KXTButtonContent : public KXURLRequestDelegate {
public:
    explicit KXTButtonContent(KXTButton* button);
    ~KXTButtonContent() override;
    KXTButtonContent(const KXTButtonContent&) = delete;
    KXTButtonContent& operator=(const KXTButtonContent&) = delete;

    KXTButton* button() const { return button_; }
    const std::optional<std::string>& title() const { return title_; }
    void setTitle(std::optional<std::string> title) { title_ = std::move(title); }
    const std::string& imageURL() const { return imageURL_; }
    // Nothing when the image for this very address is already loaded;
    // otherwise cancels the request in flight, takes the address and loads it
    // (an empty address clears the image and redraws the button).
    void setImageURL(std::string url);
    const gfx::Image& image() const { return image_; }
    void setImage(gfx::Image image) { image_ = std::move(image); }
    const KXStylePtr& style() const { return style_; }
    void setStyle(KXStylePtr style) { style_ = std::move(style); }
    // The image request in flight, null otherwise.
    const std::shared_ptr<KXURLRequest>& request() const { return request_; }

    // Loads the image: nothing while a request is in flight or without an
    // address; the shared URL cache's image at once when it holds one;
    // otherwise a request.
    void reload();
    // Cancels the request in flight.
    void stopLoading();

    void requestDidStartLoad(KXURLRequest& request) override;
    void requestDidFinishLoad(KXURLRequest& request) override;
    void requestDidFailLoadWithError(KXURLRequest& request, const core::Error& error) override;
    void requestDidCancelLoad(KXURLRequest& request) override;

private:
    void redrawButton();

    KXTButton* button_;
    std::optional<std::string> title_;
    std::string imageURL_;
    gfx::Image image_;
    KXStylePtr style_;
    std::shared_ptr<KXURLRequest> request_;
};

class KXTButton : public ui::Control, public KXStyleDelegate {
public:
    // No contents, no font, horizontal, clear background, redrawn when resized.
    explicit KXTButton(const ui::Rect& frame = {});
    ~KXTButton() override;

    // A new button with setStylesWithSelector(name).
    static std::shared_ptr<KXTButton> buttonWithStyle(const std::string& name);
    // The same, with the normal-state title set first.
    static std::shared_ptr<KXTButton> buttonWithStyle(const std::string& name, const std::string& title);

    // "highlighted" when bit 1 is set, else "selected" (bit 4), else
    // "disabled" (bit 2), else "normal".
    static std::string keyForState(unsigned state);
    // The content of the state's key, made on first use (never null).
    KXTButtonContent& contentForState(unsigned state) const;
    // Selected wins over highlighted here (unlike keyForState).
    KXTButtonContent& contentForCurrentState() const;
    // The current content's value, or the normal content's when it has none.
    std::optional<std::string> titleForCurrentState() const;
    gfx::Image imageForCurrentState() const;
    KXStylePtr styleForCurrentState() const;
    // The font field when set; else the first text style's font of the current
    // style; else font().
    gfx::Font fontForCurrentState() const;

    // The font field; when none is set, the global sheet's button font, which
    // is kept (and overrides the styles' fonts from then on).
    gfx::Font font() const;
    // Replaces the font; redraws when it differs.
    void setFont(std::optional<gfx::Font> font);
    bool hasFont() const { return font_.has_value(); }

    std::optional<std::string> titleForState(unsigned state) const;
    void setTitleForState(std::optional<std::string> title, unsigned state);
    // The image address of the state.
    std::string imageForState(unsigned state) const;
    void setImageForState(std::string url, unsigned state);
    KXStylePtr styleForState(unsigned state) const;
    void setStyleForState(KXStylePtr style, unsigned state);
    // The global sheet's styles of `name` for the states 0, 1, 4 and 2.
    void setStylesWithSelector(const std::string& name);

    // YES cancels the current content's image request; NO reloads it when it
    // has no image yet.
    void suspendLoadingImages(bool suspended);
    // Where the current image falls; the zero rectangle without a current
    // image, style or image part.
    ui::Rect rectForImage() const;
    bool isVertical() const { return isVertical_; }
    void setIsVertical(bool vertical) { isVertical_ = vertical; }
    // Room taken from (negative: added to) the frame the style lays the title
    // (and an image beside it) out in; the button's box stays. None at first.
    const gfx::EdgeInsets& titleInsets() const { return titleInsets_; }
    void setTitleInsets(const gfx::EdgeInsets& insets);
    // Where the current title goes, in the button's coordinates: the area
    // the style leaves for it and where its text is drawn there (a line
    // wider than its area is drawn smaller, within it). Nothing without a
    // title or a text style.
    struct TitleLayout {
        ui::Rect area;
        ui::Rect text;
    };
    std::optional<TitleLayout> titleLayout() const;

    void drawRect(gfx::Context& ctx, const ui::Rect& dirty) override;
    void drawnTexts(std::vector<DrawnText>& out) const override;
    ui::Size sizeThatFits(ui::Size size) const override;

    std::optional<std::string> textForLayerWithStyle(const KXStyle& style) override;
    gfx::Image imageForLayerWithStyle(const KXStyle& style) override;

    bool isAccessibilityElement() const override { return true; }
    std::string accessibilityLabel() const override;
    uint64_t accessibilityTraits() const override;
    std::string describe() const override;

private:
    // The image part's chain answers, for a context of this button.
    struct ImagePart;
    std::optional<ImagePart> imagePart(const KXStyle& style, KXStyleContext& context) const;
    // The frame the chain gets for its text: the bounds, less an image part
    // beside or above it, less the title insets.
    ui::Rect textFrameFor(const std::optional<ImagePart>& image) const;

    mutable std::map<std::string, std::unique_ptr<KXTButtonContent>> content_;
    mutable std::optional<gfx::Font> font_;
    bool isVertical_ = false;
    gfx::EdgeInsets titleInsets_;
};
