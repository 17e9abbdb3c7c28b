/*
 * Carries the display globals and theme colours to the post styles' static theme and the shared
 * drawing state, then replaces the global sheet. A font size change refreshes the globals first
 * and takes the same path.
 */
#include "shell/PostStyle.h"

#include <memory>

#include "content/TextTestStyleSheet.h"
#include "content/ZBContentDrawer.h"
#include "shell/AppSettings.h"
#include "shell/ThemeColors.h"
#include "toolkit/style/KXStyleSheet.h"

namespace shell {

void installPostStyleSheet() {
    const DisplayGlobals& g = displayGlobals();
    const ThemeColors theme = themeColors();

    TextTestStyleSheet::PostTheme post;
    post.fontSize = g.postFontSize;
    post.titleColor = theme.GlobalTitleColor;
    post.threadBackground = theme.GlobalThreadBGColor;
    TextTestStyleSheet::setPostTheme(post);

    ZBPostDrawingState& drawing = ZBPostDrawingState::shared();
    drawing.maxDrawnHeight = g.maxPostHeight;
    applyPostDisplay(drawing);

    // The new sheet comes last, once the theme and drawing values it goes with are in place.
    KXStyleSheet::setGlobalStyleSheet(nullptr);
    KXStyleSheet::setGlobalStyleSheet(std::make_shared<TextTestStyleSheet>());
}

void applyPostTextColors(ZBPostDrawingState& drawing) {
    const ThemeColors theme = themeColors();
    drawing.textColor = theme.postTextColor;
    drawing.titleColor = theme.quoteTextColor;
}

void applyPostDisplay(ZBPostDrawingState& drawing) {
    applyPostTextColors(drawing);
    drawing.hideQuoteImages = displayGlobals().hideQuoteImages;
}

void fontSizeSettingChanged(const core::Settings& settings) {
    // This must come first: installPostStyleSheet takes the size from the display globals, not
    // from the settings.
    applyPostFontSize(settings);
    installPostStyleSheet();
}

}  // namespace shell
