/*
 * Draws a button from the style chain of its current state, feeding the chain's text and image
 * links with that state's title and image. Contents sit in a map keyed by state name and are made
 * on first use; a title, image or style that the current state lacks comes from the normal state.
 * An image address goes to the URL cache first and then to a request, whose callbacks store the
 * image and ask the button to redraw. Drawing, title layout and image placement share the same
 * measuring helpers, so a change to how one arranges the frames has to reach the others.
 */
#include "toolkit/style/KXTButton.h"

#include <algorithm>

#include "graphics/Text.h"
#include "toolkit/loading/KXURLCache.h"
#include "toolkit/loading/KXURLResponse.h"
#include "toolkit/style/KXGlobalSheet.h"
#include "toolkit/style/KXGlobal.h"
#include "toolkit/style/KXStyleSheet.h"
#include "toolkit/style/KXStyleText.h"
#include "toolkit/style/UIImageKXCategory.h"

// ---- KXTButtonContent ----------------------------------------------------------------

KXTButtonContent::KXTButtonContent(KXTButton* button) : button_(button) {}

// The request was given this object's raw pointer as its delegate, so it is cancelled before the
// object goes away.
KXTButtonContent::~KXTButtonContent() { stopLoading(); }

void KXTButtonContent::redrawButton() {
    if (button_) button_->setNeedsDisplay();
}

void KXTButtonContent::setImageURL(std::string url) {
    // The same address is skipped only while an image is held. Setting it again after a failed
    // first load therefore starts a new load.
    if (!image_.isNull() && url == imageURL_) return;
    // The old request has to go before reload, which does nothing while one is in flight.
    stopLoading();
    // The image held so far is not cleared here, so it stays on screen until the new one arrives.
    imageURL_ = std::move(url);
    if (!imageURL_.empty()) {
        reload();
    } else {
        image_ = gfx::Image();
        redrawButton();
    }
}

void KXTButtonContent::reload() {
    if (request_ || imageURL_.empty()) return;
    // A cached image is taken at once, and no request is made.
    gfx::Image cached = KXURLCache::sharedCache().imageForURL(imageURL_);
    if (!cached.isNull()) {
        image_ = std::move(cached);
        redrawButton();
        return;
    }
    // The local pointer keeps the request alive through send, because request_ is set only by
    // requestDidStartLoad and may already be reset again when send returns.
    auto request = KXURLRequest::requestWithURL(imageURL_, this);
    // requestDidFinishLoad casts the response to this very type; with another type the answer
    // would leave image_ as it was.
    request->setResponse(std::make_shared<KXURLImageResponse>());
    // The request reports its start (or its answer) before send returns.
    (void)request->send();
}

void KXTButtonContent::stopLoading() {
    if (!request_) return;
    // Cancelling reports back through requestDidCancelLoad, which drops it.
    auto request = request_;
    // Cancelling resets request_ through the callback, so the local copy keeps the request alive
    // until cancel has returned.
    request->cancel();
    request_.reset();
}

void KXTButtonContent::requestDidStartLoad(KXURLRequest& request) { request_ = request.shared_from_this(); }

void KXTButtonContent::requestDidFinishLoad(KXURLRequest& request) {
    // A response of another type leaves the earlier image in place.
    if (auto* response = dynamic_cast<KXURLImageResponse*>(request.response().get())) image_ = response->image();
    redrawButton();
    // Released last, since this may drop the last reference to the request that the parameter
    // refers to.
    request_.reset();
}

// Image and address stay as they are and nothing retries by itself; with request_ empty, a later
// reload can try again.
void KXTButtonContent::requestDidFailLoadWithError(KXURLRequest&, const core::Error&) { request_.reset(); }

void KXTButtonContent::requestDidCancelLoad(KXURLRequest&) { request_.reset(); }

// ---- KXTButton -----------------------------------------------------------------------

struct KXTButton::ImagePart {
    // The part itself, kept so that drawRect can draw it after the main chain.
    std::shared_ptr<KXPartStyle> part;
    // Taken from the first box style in the part's chain; keeps its default value when there is
    // none.
    gfx::EdgeInsets margin;
    // What the part's chain adds to an empty size, measured with the delegate of the context
    // passed to imagePart.
    gfx::Size size;
};

KXTButton::KXTButton(const ui::Rect& frame) : Control(frame) {
    setBackgroundColor(ui::Color::clear());
    // The chain is drawn to fit the bounds, so a new size needs a new drawing and not a stretched
    // old one.
    setContentMode(ui::ContentMode::Redraw);
}

KXTButton::~KXTButton() = default;

std::shared_ptr<KXTButton> KXTButton::buttonWithStyle(const std::string& name) {
    auto button = std::make_shared<KXTButton>();
    button->setStylesWithSelector(name);
    return button;
}

std::shared_ptr<KXTButton> KXTButton::buttonWithStyle(const std::string& name, const std::string& title) {
    auto button = std::make_shared<KXTButton>();
    button->setTitleForState(title, ui::StateNormal);
    button->setStylesWithSelector(name);
    return button;
}

// The first matching bit wins, so a combined value still gives one key: highlighted and selected
// together (1 | 4 = 5) give "highlighted".
std::string KXTButton::keyForState(unsigned state) {
    if (state & ui::StateHighlighted) return "highlighted";
    if (state & ui::StateSelected) return "selected";
    if (state & ui::StateDisabled) return "disabled";
    return "normal";
}

KXTButtonContent& KXTButton::contentForState(unsigned state) const {
    // Contents are held by pointer in a map, so a returned reference stays valid when later calls
    // add other states.
    auto& slot = content_[keyForState(state)];
    if (!slot) slot = std::make_unique<KXTButtonContent>(const_cast<KXTButton*>(this));
    return *slot;
}

KXTButtonContent& KXTButton::contentForCurrentState() const {
    if (isSelected()) return contentForState(ui::StateSelected);
    if (isHighlighted()) return contentForState(ui::StateHighlighted);
    if (!isEnabled()) return contentForState(ui::StateDisabled);
    return contentForState(ui::StateNormal);
}

std::optional<std::string> KXTButton::titleForCurrentState() const {
    // Only an unset title falls back. An empty string counts as a title and hides the normal one.
    const auto& title = contentForCurrentState().title();
    return title ? title : contentForState(ui::StateNormal).title();
}

gfx::Image KXTButton::imageForCurrentState() const {
    const gfx::Image& image = contentForCurrentState().image();
    // While a state's own image is still loading, the normal image stands in for it.
    return image.isNull() ? contentForState(ui::StateNormal).image() : image;
}

KXStylePtr KXTButton::styleForCurrentState() const {
    const KXStylePtr& style = contentForCurrentState().style();
    // Null when neither state has a style; drawRect then draws nothing.
    return style ? style : contentForState(ui::StateNormal).style();
}

gfx::Font KXTButton::fontForCurrentState() const {
    if (font_) return *font_;
    if (KXStylePtr style = styleForCurrentState()) {
        if (auto text = style->firstStyleOfClass<KXTextStyle>(); text && text->font()) return *text->font();
    }
    return font();
}

gfx::Font KXTButton::font() const {
    if (!font_) font_ = KXGlobalDefaultSheet()->buttonFont();
    return *font_;
}

// Passing no value clears the field, and the current style's font applies again.
void KXTButton::setFont(std::optional<gfx::Font> font) {
    if (font == font_) return;
    font_ = std::move(font);
    setNeedsDisplay();
}

std::optional<std::string> KXTButton::titleForState(unsigned state) const { return contentForState(state).title(); }

void KXTButton::setTitleForState(std::optional<std::string> title, unsigned state) {
    contentForState(state).setTitle(std::move(title));
    setNeedsDisplay();
}

std::string KXTButton::imageForState(unsigned state) const { return contentForState(state).imageURL(); }

void KXTButton::setImageForState(std::string url, unsigned state) {
    contentForState(state).setImageURL(std::move(url));
    setNeedsDisplay();
}

KXStylePtr KXTButton::styleForState(unsigned state) const { return contentForState(state).style(); }

void KXTButton::setStyleForState(KXStylePtr style, unsigned state) {
    contentForState(state).setStyle(std::move(style));
    setNeedsDisplay();
}

void KXTButton::setStylesWithSelector(const std::string& name) {
    auto sheet = KXStyleSheet::globalStyleSheet();
    // Each of these values maps to its own key in keyForState, so four separate contents are
    // filled. A state that gets a null style draws with the normal one.
    for (unsigned state : {ui::StateNormal, ui::StateHighlighted, ui::StateSelected, ui::StateDisabled}) {
        setStyleForState(sheet->styleWithSelector(name, state), state);
    }
}

void KXTButton::suspendLoadingImages(bool suspended) {
    // Only the current state's content is touched; requests of other states go on.
    KXTButtonContent& content = contentForCurrentState();
    if (suspended) {
        content.stopLoading();
    } else if (content.image().isNull()) {
        content.reload();
    }
}

// The context must already have this button as its delegate, because the part's image link asks
// the delegate for the image it measures.
std::optional<KXTButton::ImagePart> KXTButton::imagePart(const KXStyle& style, KXStyleContext& context) const {
    auto part = style.styleForPart("image");
    if (!part) return std::nullopt;
    ImagePart out;
    out.part = part;
    if (part->style()) {
        if (auto box = part->style()->firstStyleOfClass<KXBoxStyle>()) out.margin = box->margin();
        out.size = part->style()->addToSize(gfx::Size(), context);
    }
    return out;
}

// With bounds of 100 by 40, an image 20 wide and a right margin of 5, dx is 25 and the text frame
// starts at x 25, 75 wide. In vertical layout a height of 20 with margins 4 and 6 moves the frame
// down 30 and makes it 30 shorter.
ui::Rect KXTButton::textFrameFor(const std::optional<ImagePart>& image) const {
    ui::Rect textFrame = bounds();
    if (image) {
        const gfx::EdgeInsets& m = image->margin;
        if (isVertical_) {
            const double dy = image->size.height + m.top + m.bottom;
            textFrame = ui::Rect(textFrame.x(), textFrame.y() + dy, textFrame.width(), textFrame.height() - dy);
        } else {
            const double dx = image->size.width + m.right;
            textFrame = ui::Rect(textFrame.x() + dx, textFrame.y(), textFrame.width() - dx, textFrame.height());
        }
    }
    return KXInsetRect(textFrame, titleInsets_);
}

void KXTButton::setTitleInsets(const gfx::EdgeInsets& insets) {
    if (insets == titleInsets_) return;
    titleInsets_ = insets;
    setNeedsDisplay();
}

// Walks the chain with the same frames and font as drawRect, so both must be changed together or
// the answer no longer matches what is drawn.
std::optional<KXTButton::TitleLayout> KXTButton::titleLayout() const {
    KXStylePtr style = styleForCurrentState();
    const std::optional<std::string> title = titleForCurrentState();
    if (!style || !title) return std::nullopt;
    // The chain is walked without drawing; the probe answers no text, so the
    // text link hands it the area the text would be drawn in.
    struct Probe : KXStyleDelegate {
        std::optional<ui::Rect> area;
        const KXTextStyle* text = nullptr;
        bool drawLayerWithStyle(KXStyleContext& context, const KXStyle& s) override {
            // Only the first text link counts; later ones must not overwrite its area.
            if (auto* t = dynamic_cast<const KXTextStyle*>(&s); t && !text) {
                text = t;
                area = context.contentFrame();
            }
            return false;
        }
    } probe;
    // An image part is sized as drawRect sizes it, with this button's image.
    KXStyleContext sizing;
    sizing.setDelegate(const_cast<KXTButton*>(this));
    const std::optional<ImagePart> image = imagePart(*style, sizing);
    KXStyleContext context;
    context.setDelegate(&probe);
    context.setFrame(bounds());
    context.setContentFrame(textFrameFor(image));
    context.setFont(fontForCurrentState());
    style->draw(context);
    // The chain has no text link, so there is no place for a title.
    if (!probe.text || !probe.area) return std::nullopt;
    const gfx::Font font = probe.text->fontForContext(context);
    const ui::Rect t = probe.text->rectForText(*title, probe.area->size, font);
    // One line wider than its area is drawn smaller, within the area.
    const double width = probe.text->numberOfLines() == 1 && probe.area->width() > 0
                             ? std::min(t.width(), probe.area->width())
                             : t.width();
    // The text rectangle is relative to its area, so the area's origin is added. A single line
    // measured 120 wide in an area 100 wide is reported as 100 wide.
    return TitleLayout{*probe.area, ui::Rect(probe.area->x() + t.x(), probe.area->y() + t.y(), width, t.height())};
}

void KXTButton::drawRect(gfx::Context& ctx, const ui::Rect&) {
    KXStylePtr style = styleForCurrentState();
    if (!style) return;
    KXStyleContext context(&ctx);
    context.setDelegate(this);
    // Measured before the chain is drawn, since the text frame depends on the image's size.
    const std::optional<ImagePart> image = imagePart(*style, context);
    context.setFrame(bounds());
    context.setContentFrame(textFrameFor(image));
    context.setFont(fontForCurrentState());
    style->draw(context);
    if (!image) return;

    const gfx::EdgeInsets& m = image->margin;
    // Read after the chain has drawn, so it is the content frame the chain leaves behind; reading
    // it earlier could place the image elsewhere.
    ui::Rect imageFrame = context.contentFrame();
    if (isVertical_) {
        imageFrame = bounds().offsetBy(m.left, m.top);
    } else {
        imageFrame = ui::Rect(imageFrame.x() + m.left, imageFrame.y() + m.top, image->size.width, image->size.height);
    }
    context.setFrame(imageFrame);
    context.setContentFrame(imageFrame);
    // Clears any shape left by the main chain, so the image part starts without it.
    context.setShape(nullptr);
    image->part->drawPart(context);
}

void KXTButton::drawnTexts(std::vector<DrawnText>& out) const {
    const std::optional<std::string> title = titleForCurrentState();
    const KXStylePtr style = styleForCurrentState();
    if (!title || title->empty() || !style) return;
    const auto text = style->firstStyleOfClass<KXTextStyle>();
    const gfx::Font font = fontForCurrentState();
    const ui::Rect b = bounds();
    const double w = std::min(b.width(), gfx::lineWidth(*title, font)), h = std::min(b.height(), font.lineHeight());
    out.push_back({*title, text && text->color() ? *text->color() : gfx::Color::black(),
                   ui::Rect(b.midX() - w / 2, b.midY() - h / 2, w, h)});
}

// The proposed size matters only without a style, when it is returned unchanged. Otherwise the
// chain builds the size up from nothing, asking this button for title and image.
ui::Size KXTButton::sizeThatFits(ui::Size size) const {
    KXStylePtr style = styleForCurrentState();
    if (!style) return size;
    KXStyleContext context;
    context.setDelegate(const_cast<KXTButton*>(this));
    context.setFont(fontForCurrentState());
    return style->addToSize(ui::Size(), context);
}

ui::Rect KXTButton::rectForImage() const {
    KXStylePtr style = styleForCurrentState();
    if (!style) return {};
    // Includes the normal state's image when the current state has none.
    gfx::Image current = imageForCurrentState();
    if (current.isNull()) return {};
    KXStyleContext context;
    context.setDelegate(const_cast<KXTButton*>(this));
    const std::optional<ImagePart> image = imagePart(*style, context);
    if (!image) return {};
    std::shared_ptr<KXImageStyle> imageStyle = image->part->style() ? image->part->style()->firstStyleOfClass<KXImageStyle>() : nullptr;
    const gfx::EdgeInsets& m = image->margin;
    ui::Rect rect = isVertical_ ? bounds().offsetBy(m.left, m.top)
                                : ui::Rect(m.left, m.top, image->size.width, image->size.height);
    const auto mode = static_cast<gfx::ContentMode>(imageStyle ? imageStyle->contentMode() : 0);
    // The part's frame is only the room for the image; the content mode decides where the image
    // lands in it.
    return UIImageKXCategory::convertRect(current, rect, mode);
}

// The style argument is ignored, so each text link that asks gets the same title.
std::optional<std::string> KXTButton::textForLayerWithStyle(const KXStyle&) { return titleForCurrentState(); }

gfx::Image KXTButton::imageForLayerWithStyle(const KXStyle&) { return imageForCurrentState(); }

std::string KXTButton::accessibilityLabel() const { return titleForCurrentState().value_or(std::string()); }

uint64_t KXTButton::accessibilityTraits() const { return Control::accessibilityTraits() | ui::TraitButton; }

std::string KXTButton::describe() const {
    std::string out = View::describe();
    if (auto title = titleForCurrentState()) out += " " + ui::describeQuoted(*title);
    // The address is the current content's own, without the fallback to the normal state that the
    // title has.
    const std::string url = contentForCurrentState().imageURL();
    if (!url.empty()) out += " image=" + url;
    return out + describeStates();
}
