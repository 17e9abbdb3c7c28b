// The post content's look as data: the colours and fonts of the post drawer
// (quote bar, links, spoiler button, attachment tiles), the post style sheet's
// boxes and buttons, the picture loaders' backgrounds, the photo viewer and
// the post renderer. The code in this folder reads these, never literal
// colours or font sizes. The values are fixed (no theme reaches them): the
// theme's own colours come in through TextTestStyleSheet::PostTheme.
#pragma once

#include "graphics/Color.h"
#include "graphics/Font.h"

namespace content {

struct ContentStyle {
    // Post drawer.
    gfx::Color text;                // post text with no colour of its own
    gfx::Color title;               // the default title colour
    gfx::Color threadBackground;    // the default thread background
    gfx::Color quoteBarFallback;    // the quote bar when its picture is missing
    gfx::Color inlineLink;          // a link label drawn over the text
    gfx::Color attachmentFrame;     // the frame of an attachment without its icon
    gfx::Color attachmentType;      // the file type written in that frame
    gfx::Font spoilerButtonFont;    // "Show Spoiler" / "Hide Spoiler"
    gfx::Font attachmentTypeFont;

    // Post style sheet.
    gfx::Color highlightBack;       // behind a search highlight
    gfx::Color highlightText;       // a search highlight, and the red button
    gfx::Color boxShadow;           // the blue box's shadow and border
    gfx::Color boxFill;             // the blue box and the second inline box
    gfx::Color inlineBoxFill;
    gfx::Color inlineBoxBorder;
    gfx::Color buttonFrame;         // the post buttons' frame
    gfx::Color buttonLabelShadow;
    gfx::Color buttonPressedText;
    gfx::Color buttonPressedTop;    // the pressed button's gradient
    gfx::Color buttonPressedBottom;
    gfx::Color buttonTop;           // the normal button's gradient top (bottom: the thread background, darkened)
    gfx::Color buttonPressedShadow;
    gfx::Color buttonShadow;
    gfx::Color blueToolbarButton;
    gfx::Font largeTextFont;
    gfx::Font smallTextFont;

    // Picture loaders and the post renderer.
    gfx::Color pictureBackground;   // behind an avatar, icon or animated picture
    gfx::Color missingPicture;      // the square drawn for a picture not found
    gfx::Color renderBackground;    // a post rendered into a picture
    gfx::Color renderText;

    // Photo viewer.
    gfx::Color scrubberBackground;
    gfx::Color scrubberSlot;
    gfx::Color scrubberSelection;
    gfx::Color captionBackground;
    gfx::Color captionText;
};

const ContentStyle& contentStyle();

// The post text's font at `size` points (a quote's is one point smaller).
gfx::Font postTextFont(double size, bool quote);

}  // namespace content
