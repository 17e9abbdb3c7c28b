/*
 * Draws and measures one text by running the view's style chain, with the label as the chain's
 * delegate so that a link can ask it for the text. Drawing and measuring each build a fresh
 * KXStyleContext and hand it the raw font field, so an unset font reaches the chain as none. The
 * setters mark the view for display only on a real change.
 */
#include "toolkit/style/KXLabel.h"

#include "toolkit/style/KXGlobalSheet.h"

KXLabel::KXLabel(const ui::Rect& frame) : KXView(frame) {}

std::shared_ptr<KXLabel> KXLabel::labelWithText(std::string text) {
    auto label = std::make_shared<KXLabel>();
    label->text_ = std::move(text);
    return label;
}

void KXLabel::setText(std::string text) {
    if (text == text_) return;
    text_ = std::move(text);
    setNeedsDisplay();
}

gfx::Font KXLabel::font() {
    // The first read stores the sheet's font, so later drawing passes it on; setFont with nullopt
    // empties the field again.
    if (!font_) font_ = KXGlobalDefaultSheet()->font();
    return *font_;
}

void KXLabel::setFont(std::optional<gfx::Font> font) {
    if (font == font_) return;
    font_ = std::move(font);
    setNeedsDisplay();
}

void KXLabel::drawRect(gfx::Context& ctx, const ui::Rect&) {
    KXStyleContext context(&ctx);
    context.setDelegate(this);
    context.setFrame(bounds());
    context.setContentFrame(bounds());
    context.setFont(font_);
    if (style()) style()->draw(context);
    // Covers both a missing style and a chain that drew no content itself.
    if (!context.didDrawContent()) drawContent(ctx, bounds());
}

ui::Size KXLabel::sizeThatFits(ui::Size size) const {
    KXStyleContext context;
    context.setDelegate(const_cast<KXLabel*>(this));
    context.setFont(font_);
    const ui::Rect frame(0, 0, gfx::roundHalfAway(size.width), gfx::roundHalfAway(size.height));
    context.setFrame(frame);
    context.setContentFrame(frame);
    if (!style()) return {};
    return style()->addToSize(ui::Size(), context);
}

std::optional<std::string> KXLabel::textForLayerWithStyle(const KXStyle&) { return text_; }

uint64_t KXLabel::accessibilityTraits() const { return View::accessibilityTraits() | ui::TraitStaticText; }

std::string KXLabel::describe() const { return View::describe() + " " + ui::describeQuoted(text_); }
