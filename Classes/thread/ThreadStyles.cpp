/*
 * Turns the current theme, a few fixed greys and a set of font sizes into the style structs that
 * the thread page's screens read. The page style is built by one maker function handed to the
 * shell's style cache, the full-post style reads the theme colours at each call, and the post
 * fonts are computed from nothing but the size passed in.
 */
#include "thread/ThreadStyles.h"

#include "shell/ScreenStyles.h"
#include "shell/ThemeColors.h"

namespace threadpage {

namespace {

ThreadPageStyle makeThreadPageStyle(const shell::ThemeColors& theme) {
    ThreadPageStyle s;
    s.cellBackground = theme.GlobalCellBGColor;
    s.pageBackground = theme.GlobalThreadBGColor;
    s.postPanel = theme.GlobalThreadFrameColor;
    s.postPanelBorder = gfx::Color(0.62, 0.64, 0.67);
    s.selectedPost = gfx::Color(1, 1, 0.8);
    s.title = theme.GlobalTitleColor;
    s.metaText = theme.themeTimeTextColor;
    s.greyed = gfx::Color(2.0 / 3, 2.0 / 3, 2.0 / 3);
    s.prefixBadge = gfx::Color(2.0 / 3, 2.0 / 3, 2.0 / 3);
    s.prefixText = gfx::Color::white();
    s.highlightedText = gfx::Color::white();
    s.clear = gfx::Color::clear();
    s.replyBar = shell::listChromeStyle().navBar;
    s.prefixFont = gfx::Font::system(12);
    s.pageButtonFont = gfx::Font::boldSystem(18);
    s.pageLineFont = gfx::Font::system(14);
    s.visitForumFont = gfx::Font::system(17);
    s.visitForumMeasureFont = gfx::Font::boldSystem(17);
    s.bannerByFont = gfx::Font::system(12);
    s.bannerTextFont = gfx::Font::system(13);
    s.bannerTextMeasureFont = gfx::Font::boldSystem(13);
    return s;
}

}  // namespace

ThreadPageStyle threadPageStyle() { return shell::cachedStyle<makeThreadPageStyle>(); }

PostRowFonts postRowFonts(double size) {
    PostRowFonts f;
    f.author = gfx::Font::boldSystem(size + 2);
    f.greyedAuthor = gfx::Font::italicSystem(size + 2);
    f.meta = gfx::Font::system(size - 2);
    f.greyedMeta = gfx::Font::italicSystem(size - 2);
    f.body = gfx::Font::system(size);
    f.title = gfx::Font::boldSystem(size + 2);
    f.prefixMeasure = gfx::Font::system(size + 2);
    return f;
}

FullPostStyle fullPostStyle() {
    return FullPostStyle{shell::themeColors().GlobalThreadBGColor, gfx::Color::black()};
}

gfx::Font fullPostLinkFont(double size) { return gfx::Font::boldSystem(size); }

}  // namespace threadpage
