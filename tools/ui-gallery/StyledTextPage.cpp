// A page of styled text: a sample forum post as the post drawer would show
// it (a quote box, bold and italic words, links, a user reference, a coloured
// span, a small picture in the line), at phone width, with one link shown
// highlighted as under a finger.
#include <memory>

#include "Gallery.h"
#include "graphics/Context.h"
#include "toolkit/style/KXStyleFills.h"
#include "toolkit/style/KXStyleSheet.h"
#include "toolkit/style/KXStyleText.h"
#include "toolkit/style/KXStyledTextLabel.h"

namespace {

void addSampleStyles() {
    auto sheet = KXStyleSheet::globalStyleSheet();
    if (sheet->hasBuilder("galleryQuote")) return;
    sheet->setBuilder("galleryQuote", [](unsigned) -> KXStylePtr {
        return KXBoxStyle::styleWithMargin(
            gfx::EdgeInsets(4, 6, 4, 6), gfx::EdgeInsets(6, 8, 6, 8),
            KXSolidFillStyle::styleWithColor(gfx::Color(0.93, 0.94, 0.96),
                                             KXSolidBorderStyle::styleWithColor(gfx::Color(0.7, 0.72, 0.78), 1, nullptr)));
    });
    sheet->setBuilder("galleryRed", [](unsigned) -> KXStylePtr {
        return KXTextStyle::styleWithColor(gfx::Color(0.8, 0.1, 0.1), nullptr);
    });
}

gfx::Image smiley() {
    gfx::Context ctx = gfx::Context::bitmap(gfx::Size(16, 16), 2);
    ctx.setFillColor(gfx::Color(1, 0.8, 0.1));
    ctx.fillEllipse(gfx::Rect(0, 0, 16, 16));
    ctx.setFillColor(gfx::Color(0.2, 0.2, 0.2));
    ctx.fillEllipse(gfx::Rect(4, 4, 3, 3));
    ctx.fillEllipse(gfx::Rect(9, 4, 3, 3));
    ctx.fillRect(gfx::Rect(4, 10, 8, 2));
    return ctx.makeImage();
}

std::shared_ptr<ui::View> buildStyledTextPage(ui::Size size) {
    addSampleStyles();
    auto page = std::make_shared<ui::View>(ui::Rect(0, 0, size.width, size.height));
    page->setBackgroundColor(gfx::Color::white());

    const char* markup =
        "<b>bob</b> wrote on <i>Monday</i>:<br/>"
        "<div class=\"galleryQuote\">Has anyone tried restarting the router before calling support? "
        "Mine drops the line every evening.</div>"
        "Yes! It worked for me, see http://example.com/router-guide and the post by "
        "<username>alice</username>. <img src=\"gallery://smile\" width=\"16\" height=\"16\"/> "
        "<span class=\"galleryRed\">Do not</span> unplug it during an update.<br/><br/>"
        "A very long word splits between characters: "
        "Donaudampfschifffahrtsgesellschaftskapitaenswitwenpensionskasse.";
    auto label = std::make_shared<KXStyledTextLabel>(ui::Rect(0, 10, size.width, size.height - 20));
    label->setContentInset(gfx::EdgeInsets(6, 10, 6, 10));
    label->setBackgroundColor(gfx::Color::white());
    auto text = KXStyledText::textFromXHTML(markup, true, true);
    if (text) {
        // The smiley stands in for a picture from the application's resources.
        for (KXStyledNode* n = text->rootNode().get(); n; n = n->nextSibling().get())
            if (auto* image = dynamic_cast<KXStyledImageNode*>(n)) image->setImage(smiley());
    }
    label->setText(text);
    page->addSubview(label);
    label->layoutIfNeeded();
    if (text) {
        // Show the first link as it looks under a finger.
        for (KXStyledFrame* f = text->rootFrame().get(); f; f = f->nextFrame().get()) {
            if (auto* in = dynamic_cast<KXStyledInlineFrame*>(f)) {
                label->setHighlightedFrame(in);
                break;
            }
        }
    }
    return page;
}

const bool styledTextPageRegistered = gallery::addPage("styled-text", 80, buildStyledTextPage);

}  // namespace
