/*
 * Turns the content parts of a post into styled-text markup and paints markup into a bitmap.
 * markupForParts walks the part tree and returns a string; renderMarkup lays such a string out at
 * a fixed width, then sizes the bitmap from the height that results. Rendering touches shared
 * state: it may replace the global style sheet and leaves the new one in place.
 */
#include "content/ZBPostRender.h"
#include "content/ContentStyles.h"

#include <cmath>
#include <memory>

#include "content/TextTestStyleSheet.h"
#include "core/Text.h"
#include "graphics/Context.h"
#include "toolkit/style/KXStyledText.h"

namespace {

constexpr double kZBPostRenderMargin = 8;

std::string zbPostRenderLabel(const std::string& label) {
    return "<span class=\"smallText\">[" + core::text::encodeXmlEntities(label) + "]</span>";
}

// The first matching key decides, so a part with both quote and spoil comes out as a quote. Nested
// parts recurse into the same output string.
void zbPostRenderAppend(const core::Value& parts, std::string& out) {
    for (const auto& p : parts.items()) {
        if (p.has("str")) {
            // Text goes in unescaped because it already is markup; the other branches escape what
            // they insert.
            out += p["str"].str();
        } else if (p.has("quote") || p.has("spoil")) {
            out += "<br/>" + zbPostRenderLabel(p.has("quote") ? "Quote" : "Spoiler") + "<br/>";
            zbPostRenderAppend(p.has("quote") ? p["quote"] : p["spoil"], out);
            out += "<br/>";
        } else if (p.has("img")) {
            out += zbPostRenderLabel("image " + p["img"].str());
        } else if (p.has("url")) {
            const std::string a = core::text::encodeXmlEntities(p["url"].str());
            out += "<a href=\"" + a + "\">" + a + "</a>";
        } else if (p.has("advancedUrl")) {
            // Element 1 is the address, element 0 the visible title.
            out += "<a href=\"" + core::text::encodeXmlEntities(p["advancedUrl"][1].str()) + "\">" +
                   core::text::encodeXmlEntities(p["advancedUrl"][0].str()) + "</a>";
        } else if (p.has("youtube")) {
            out += zbPostRenderLabel("video " + p["youtube"]["youtube_url"].str());
        }
    }
}

}  // namespace

namespace ZBPostRender {

std::string markupForParts(const core::Value& parts) {
    std::string out;
    zbPostRenderAppend(parts, out);
    return out;
}

gfx::Image renderMarkup(const std::string& markup, double width, double scale) {
    if (!std::dynamic_pointer_cast<TextTestStyleSheet>(KXStyleSheet::globalStyleSheet()))
        KXStyleSheet::setGlobalStyleSheet(std::make_shared<TextTestStyleSheet>());
    // A width of 320 leaves 304 for the text; below 17 the result is held at 1, so the layout gets
    // no zero or negative width.
    const double inner = std::max(1.0, width - 2 * kZBPostRenderMargin);
    auto text = KXStyledText::textFromXHTML(markup, true, true);
    double height = 0;
    if (text) {
        text->setWidth(inner);
        height = text->height();
    }
    // Markup that yields no text still gives a picture, 16 points high and holding just the
    // background.
    auto ctx = gfx::Context::bitmap(gfx::Size(width, std::ceil(height + 2 * kZBPostRenderMargin)), scale);
    ctx.setFillColor(content::contentStyle().renderBackground);
    ctx.fillRect(gfx::Rect(0, 0, width, height + 2 * kZBPostRenderMargin));
    ctx.setFillColor(content::contentStyle().renderText);  // text without a colour of its own
    if (text) text->drawAtPoint(ctx, gfx::Point(kZBPostRenderMargin, kZBPostRenderMargin));
    return ctx.makeImage();
}

}  // namespace ZBPostRender
