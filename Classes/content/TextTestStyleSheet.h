// TextTestStyleSheet: the application's style sheet. It answers the style
// names of post markup (the forum's colour names, the search highlights, a few
// text and box styles) and of the post buttons; every other name falls back to
// KXDefaultStyleSheet.
//
// Styles read, when they are built, the post font size and two theme colours
// (the title colour and the thread background, of which the buttons use a
// darkened form). The shell and the colour manager set those values and then
// install a new sheet, so that every style is built again with them.
#pragma once

#include "graphics/Color.h"
#include "content/ContentStyles.h"
#include "toolkit/style/KXDefaultStyleSheet.h"

class TextTestStyleSheet : public KXDefaultStyleSheet {
public:
    // The values the post styles read (process-wide; set on the main thread).
    struct PostTheme {
        double fontSize = 14;                                 // F: 12, 14, 16, 18 or 20
        gfx::Color titleColor = content::contentStyle().title;                  // GlobalTitleColor
        gfx::Color threadBackground = content::contentStyle().threadBackground; // GlobalThreadBGColor
    };
    static PostTheme postTheme();
    static void setPostTheme(const PostTheme& theme);
    // The post font size for the setting FontSize (0 to 4; 14 otherwise).
    static double fontSizeForSetting(int value);

    explicit TextTestStyleSheet(core::Settings* settings = nullptr);
    ~TextTestStyleSheet() override;

    // The thread background with its brightness times 0.7.
    static gfx::Color darkenedThreadBackground();
    // The colour of a colour name ("red", "Red", "DarkOliveGreen", ...), or
    // nothing for a name the sheet does not answer.
    static std::optional<gfx::Color> colorForName(const std::string& name);

    // The point size of an HTML font size 1 to 7, relative to the post font
    // size, and the text style of the span classes the translator writes for
    // those sizes (see zbmarkup::fontSizeClass).
    static double pointSizeForFontSize(int size);
    static KXStylePtr fontSizeText(int size);
};
