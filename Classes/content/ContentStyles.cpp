/*
 * Fills one table of colours and fonts and hands out the same constant instance to each caller.
 * The table is built on the first request and not changed afterwards, so readers may keep the
 * reference.
 */
#include "content/ContentStyles.h"

namespace content {

namespace {

// Assigns every field of the struct; a field added there needs its value here, or it keeps its
// type's default.
ContentStyle makeContentStyle() {
    ContentStyle s;
    s.text = gfx::Color::black();
    s.title = gfx::Color(0.5, 0.5, 0.5);
    s.threadBackground = gfx::Color::white();
    s.quoteBarFallback = gfx::Color(0.8, 0.8, 0.8);
    s.inlineLink = gfx::Color(0, 0, 1);
    s.attachmentFrame = gfx::Color(0.75, 0.75, 0.75);
    s.attachmentType = gfx::Color(0.45, 0.45, 0.45);
    s.spoilerButtonFont = gfx::Font::boldSystem(18);
    s.attachmentTypeFont = gfx::Font::boldSystem(10);

    s.highlightBack = gfx::Color(1, 1, 0);
    s.highlightText = gfx::Color(1, 0, 0);
    s.boxShadow = gfx::Color(0.5, 0.5, 0.5);
    s.boxFill = gfx::Color(0, 1, 1);
    s.inlineBoxFill = gfx::Color(0, 0, 1);
    s.inlineBoxBorder = gfx::Color::black();
    // Colour components run from 0 to 1: 0.631373 is 161 / 255.
    s.buttonFrame = gfx::Color(0.631373, 0.654902, 0.698039);
    s.buttonLabelShadow = gfx::Color::grey(1, 0.4);
    s.buttonPressedText = gfx::Color::white();
    s.buttonPressedTop = gfx::Color(0.882353, 0.882353, 0.882353);
    s.buttonPressedBottom = gfx::Color(0.768627, 0.788235, 0.866667);
    s.buttonTop = gfx::Color::white();
    s.buttonPressedShadow = gfx::Color::grey(1, 0.9);
    s.buttonShadow = gfx::Color::grey(1, 0);
    s.blueToolbarButton = gfx::Color(0.117647, 0.431373, 1);
    s.largeTextFont = gfx::Font::system(32);
    s.smallTextFont = gfx::Font::system(12);

    s.pictureBackground = gfx::Color::white();
    s.missingPicture = gfx::Color::grey(0.85);
    s.renderBackground = gfx::Color::white();
    s.renderText = gfx::Color::black();

    s.scrubberBackground = gfx::Color(0, 0, 0, 0.6);
    s.scrubberSlot = gfx::Color(0.3, 0.3, 0.3);
    s.scrubberSelection = gfx::Color::white();
    s.captionBackground = gfx::Color(0, 0, 0, 0.5);
    s.captionText = gfx::Color::white();
    return s;
}

}  // namespace

const ContentStyle& contentStyle() {
    // A local static is initialised once, even when several threads ask for it first at the same
    // time.
    static const ContentStyle style = makeContentStyle();
    return style;
}

// The size is used as given, with no lower bound: 15 gives a 15 point font for the post and 14 for
// a quote in it.
gfx::Font postTextFont(double size, bool quote) { return gfx::Font::system(quote ? size - 1 : size); }

}  // namespace content
