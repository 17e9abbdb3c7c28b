/*
 * Fills the styles of the member views: the profile's colours come from the shell theme apart from
 * white and clear, while the online rows are fixed white and ignore the theme.
 */
#include "members/MemberStyles.h"

#include "shell/ThemeColors.h"

namespace members {

ProfileStyle profileStyle() {
    // Read again on each call, so a style the caller keeps has to be requested anew to pick up
    // another theme.
    const shell::ThemeColors& t = shell::themeColors();
    ProfileStyle s;
    s.background = t.GlobalThreadBGColor;
    s.listBackground = t.GlobalForumBGColor;
    s.title = t.GlobalTitleColor;
    s.caption = t.themeSecondaryTextColor;
    s.action = t.themeTimeTextColor;
    s.highlighted = gfx::Color::white();
    s.clear = gfx::Color::clear();
    s.emptyText = t.themeSecondaryTextColor;
    s.onlineMark = t.GlobalNavBarColor;
    s.nameFont = gfx::Font::boldSystem(20);
    s.actionFont = gfx::Font::boldSystem(15);
    s.captionFont = gfx::Font::boldSystem(14);
    s.valueFont = gfx::Font::system(14);
    s.emptyFont = gfx::Font::system(16);
    return s;
}

OnlineRowStyle onlineRowStyle() {
    OnlineRowStyle s;
    s.rowBackground = gfx::Color::white();
    s.avatarBackground = gfx::Color::white();
    return s;
}

}  // namespace members
