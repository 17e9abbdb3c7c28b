/*
 * Builds the style structs of the screen families, mixing colours taken from the theme passed in
 * with fixed ones. Screens call the short accessors; each goes through cachedStyle, which keeps
 * one static cache per builder and runs the builder again only when the theme revision or the
 * system font family has changed. The font family counts because the builders ask gfx::Font for
 * system fonts and store the results. The caches have no lock, so the accessors belong on the main
 * thread, and each caller gets its own copy.
 */
#include "shell/ScreenStyles.h"

#include <string>

#include "shell/ThemeColors.h"
#include "ui/TextColours.h"

namespace shell {

namespace {

// Colours of the rows that no theme changes.
constexpr gfx::Color kStyleWhite = gfx::Color::white();
constexpr gfx::Color kStyleClear = gfx::Color::clear();
// Shared by the topic prefix badge and the icon of a read forum, so a change here shows in both
// kinds of row.
constexpr gfx::Color kStyleReadGrey = gfx::Color::grey(0.8);
constexpr gfx::Color kStyleGreyed = gfx::Color::grey(0.75);
// One constant for the subscribed mark of topic rows and of forum rows, which keeps the two alike.
constexpr gfx::Color kStyleOrange(0.95, 0.6, 0.1);

}  // namespace

ListChromeStyle makeListChromeStyle(const ThemeColors& t) {
    ListChromeStyle s;
    s.navBar = t.GlobalNavBarColor;
    s.background = t.GlobalForumBGColor;
    s.viewBackground = t.GlobalViewBGColor;
    s.separator = t.GlobalSeparateLineColor;
    s.title = t.GlobalTitleColor;
    s.statusText = t.GlobalTextColor;
    s.tabStrip = t.KXTabStripColor;
    s.clear = kStyleClear;
    s.highlightedText = kStyleWhite;
    s.emptyText = t.themeSecondaryTextColor;
    s.emptyFont = gfx::Font::system(16);
    s.footerShadow = gfx::Color::grey(0.9);
    s.footerCountFont = gfx::Font::system(12);
    s.footerInstructionFont = gfx::Font::boldSystem(13);
    s.headerText = kStyleWhite;
    // Black at 49% opacity, behind the white header text.
    s.headerShadow = gfx::Color::grey(0, 0.49);
    s.headerFont = gfx::Font::boldSystem(13);
    // The rows' own pairs: their titles and texts on their background.
    s.tabBarBackground = t.GlobalForumBGColor;
    // The tab bar fields repeat the sources of background, separator, title and statusText. They
    // are fields of their own, so a tab bar colour can change without touching the lists.
    s.tabBarHairline = t.GlobalSeparateLineColor;
    s.tabBarSelected = t.GlobalTitleColor;
    s.tabBarUnselected = t.GlobalTextColor;
    return s;
}

// Besides plain copies, this picks the read badge's colour by contrast. With the built-in palette
// the ratio is not computed and the bar colour stands. With a custom theme a ratio of 3 gives the
// title colour, while exactly 4.5 still keeps the bar colour, as the test is a strict less-than.
TopicRowStyle makeTopicRowStyle(const ThemeColors& t) {
    TopicRowStyle s;
    s.title = t.GlobalTitleColor;
    s.secondaryText = t.themeSecondaryTextColor;
    s.timeText = t.themeTimeTextColor;
    s.badge = t.GlobalNavBarColor;
    // A read topic's count is drawn on the list itself: a theme whose bar
    // colour would not read there (Dark's near-black) draws it as the titles.
    s.readBadge = t.customTheme && ui::contrastRatio(t.GlobalNavBarColor, t.GlobalForumBGColor) < 4.5
                      ? t.GlobalTitleColor
                      : t.GlobalNavBarColor;
    s.badgeText = kStyleWhite;
    s.greyed = kStyleGreyed;
    // White under any theme, unlike the list's own background, which comes from
    // GlobalForumBGColor.
    s.rowBackground = kStyleWhite;
    s.prefixBadge = kStyleReadGrey;
    s.prefixText = kStyleWhite;
    s.lockMark = gfx::Color::grey(0.5);
    s.stickyMark = gfx::Color(0.9, 0.6, 0.1);
    s.subscribedMark = kStyleOrange;
    s.highlightedText = kStyleWhite;
    s.clear = kStyleClear;
    s.titleFont = gfx::Font::boldSystem(16);
    s.previewFont = gfx::Font::system(13);
    s.authorFont = gfx::Font::system(14);
    s.timeFont = gfx::Font::system(12);
    s.countFont = gfx::Font::boldSystem(14);
    s.prefixFont = gfx::Font::system(12);
    // Four points larger than prefixFont. The two are separate fields, so changing the drawn size
    // does not change the measuring size.
    s.prefixMeasureFont = gfx::Font::system(16);
    // The greyed fonts repeat the sizes above (16, 13, 14, 12, 14) in italics; title and count
    // lose their bold. Change a size in both sets, or greyed rows will no longer match the others.
    s.greyedTitleFont = gfx::Font::italicSystem(16);
    s.greyedPreviewFont = gfx::Font::italicSystem(13);
    s.greyedAuthorFont = gfx::Font::italicSystem(14);
    s.greyedTimeFont = gfx::Font::italicSystem(12);
    s.greyedCountFont = gfx::Font::italicSystem(14);
    return s;
}

ForumRowStyle makeForumRowStyle(const ThemeColors& t) {
    ForumRowStyle s;
    s.title = t.GlobalTitleColor;
    s.highlightedText = kStyleWhite;
    s.titleFont = gfx::Font::boldSystem(16);
    // Only the unread icon follows the theme; the read icon and its hole are fixed colours.
    s.unreadIcon = t.GlobalNavBarColor;
    s.readIcon = kStyleReadGrey;
    s.readIconHole = kStyleWhite;
    s.subscribedMark = kStyleOrange;
    s.subtitle = t.themeSecondaryTextColor;
    s.subtitleFont = gfx::Font::system(13);
    s.rowBackground = kStyleWhite;
    s.clear = kStyleClear;
    return s;
}

DirectoryRowStyle makeDirectoryRowStyle(const ThemeColors& t) {
    DirectoryRowStyle s;
    s.title = t.GlobalTitleColor;
    s.description = t.GlobalTextColor;
    s.message = t.GlobalTextColor;
    s.highlightedText = kStyleWhite;
    s.clear = kStyleClear;
    s.titleFont = gfx::Font::boldSystem(16);
    s.descriptionFont = gfx::Font::system(13);
    s.pictureBackground = kStyleWhite;
    s.entranceNameFont = gfx::Font::boldSystem(19);
    return s;
}

// Only noteText comes from the theme. The other colours are fixed, so a theme change leaves them
// as they are.
FormStyle makeFormStyle(const ThemeColors& t) {
    FormStyle s;
    s.noteText = t.GlobalTextColor;
    s.noteFont = gfx::Font::system(14);
    s.secondaryText = gfx::Color::grey(0.33);
    s.secondaryFont = gfx::Font::system(14);
    s.fieldBackground = kStyleWhite;
    s.maskBackground = gfx::Color::grey(0.969);
    s.maskText = gfx::Color::grey(0.5);
    s.reasonFont = gfx::Font::system(18);
    s.messageFont = gfx::Font::system(16);
    s.clear = kStyleClear;
    s.cardText = gfx::Color(0.5, 0.5, 0.5);
    s.cardButtonText = kStyleWhite;
    s.cardFont = gfx::Font::system(13);
    s.cardMeasureFont = gfx::Font::boldSystem(14);
    s.actionRowFont = gfx::Font::boldSystem(16);
    // The 1.0 forces floating-point division: 1.0 / 3 is about 0.333, whereas 1 / 3 in integers
    // would be 0 and give black.
    s.footerText = gfx::Color(1.0 / 3, 1.0 / 3, 1.0 / 3);
    s.footerShadow = gfx::Color(1, 1, 1, 0.49);
    s.footerFont = gfx::Font::system(14);
    // Dividing by 255.0 keeps the fractions, about 0.278, 0.529 and 0.820; integer division would
    // turn each into 0.
    s.linkText = gfx::Color(71 / 255.0, 135 / 255.0, 209 / 255.0);
    s.linkFont = gfx::Font::system(13);
    s.searchRowFont = gfx::Font::boldSystem(17);
    s.highlightedText = kStyleWhite;
    s.searchBadge = gfx::Color(0.667, 0.667, 0.667);
    s.searchBadgeText = kStyleWhite;
    s.searchBadgeFont = gfx::Font::system(12);
    s.segmentTint = kStyleWhite;
    return s;
}

// Starts from a fresh struct, so the section title fields stay unset with the built-in palette. As
// the cache replaces the whole struct, going back from a custom theme drops the colours set for
// it.
SettingsStyle makeSettingsStyle(const ThemeColors& t) {
    SettingsStyle s;
    s.cellBackground = t.GlobalForumBGColor;
    if (t.customTheme) {
        // On the theme's background: its own texts, no light emboss.
        s.sectionTitle = t.GlobalTitleColor;
        // A clear colour is a set value and means no visible shadow; leaving the optional unset
        // means the system's shadow instead.
        s.sectionTitleShadow = kStyleClear;
    }
    s.rowTitle = t.GlobalTitleColor;
    s.rowTitleFont = gfx::Font::boldSystem(17);
    s.detailText = t.GlobalDetailTextColor;
    s.detailFont = gfx::Font::system(15);
    s.checkedRow = t.customTheme ? t.GlobalDetailTextColor : gfx::Color(0.24, 0.32, 0.45);
    s.highlightedText = kStyleWhite;
    s.secondaryText = t.themeSecondaryTextColor;
    s.clear = kStyleClear;
    s.switchTitleFont = gfx::Font::boldSystem(16);
    s.signatureFont = gfx::Font::system(18);
    s.accountUserFont = gfx::Font::system(13);
    s.actionRowFont = gfx::Font::boldSystem(15);
    s.noteText = t.customTheme ? t.GlobalTextColor : gfx::Color(0.33, 0.33, 0.33);
    // This field is a plain colour, not an optional, so having no shadow is expressed as clear.
    s.noteShadow = t.customTheme ? kStyleClear : gfx::Color(1, 1, 1, 0.49);
    s.noteFont = gfx::Font::system(14);
    s.resetPinFont = gfx::Font::boldSystem(18);
    s.aboutNameFont = gfx::Font::boldSystem(16);
    s.aboutVersionFont = gfx::Font::system(14);
    s.aboutTextFont = gfx::Font::system(14);
    s.aboutCreditFont = gfx::Font::system(12);
    s.slotTitle = gfx::Color::grey(1.0 / 3);
    s.slotTitleFont = gfx::Font::boldSystem(17);
    s.componentFont = gfx::Font::italicSystem(22);
    s.previewBorder = gfx::Color::rgb255(158, 163, 172);
    s.pictureSky = gfx::Color::rgb255(110, 170, 230);
    s.pictureSun = gfx::Color::rgb255(250, 210, 60);
    s.pictureHill = gfx::Color::rgb255(70, 150, 80);
    // The second value is the offset from the reader's text size, and SizedFont::at replaces the
    // 12 points given here. At a text size of 14 the title is drawn at 16 and the time at 12.
    s.previewTitleFont = {gfx::Font::boldSystem(12), 2};
    s.previewTimeFont = {gfx::Font::system(12), -2};
    return s;
}

// The builder is a template argument, so each accessor gets a static cache of its own even where
// two styles look alike.
ListChromeStyle listChromeStyle() { return cachedStyle<makeListChromeStyle>(); }

TopicRowStyle topicRowStyle() { return cachedStyle<makeTopicRowStyle>(); }

ForumRowStyle forumRowStyle() { return cachedStyle<makeForumRowStyle>(); }

DirectoryRowStyle directoryRowStyle() { return cachedStyle<makeDirectoryRowStyle>(); }

FormStyle formStyle() { return cachedStyle<makeFormStyle>(); }

SettingsStyle settingsStyle() { return cachedStyle<makeSettingsStyle>(); }

// The theme is not read, but the parameter must stay: CachedStyle::get accepts only builders of
// this signature. A theme change therefore rebuilds the same colours, and a font family change
// brings new fonts.
ShellScreenStyle makeShellScreenStyle(const ThemeColors&) {
    ShellScreenStyle s;
    s.launchBackground = gfx::Color::rgb255(38, 52, 74);
    s.launchText = kStyleWhite;
    s.launchTextShadow = gfx::Color::grey(1, 0.29);
    s.launchTitleFont = gfx::Font::boldSystem(20);
    s.launchMessageFont = gfx::Font::system(16);
    s.screenBackground = kStyleWhite;
    s.bannerText = kStyleWhite;
    s.bannerBackground = gfx::Color::grey(0, 0.7);
    s.forumIconPlaceholder = gfx::Color::grey(0.88);
    s.pinMessageFont = gfx::Font::boldSystem(17);
    s.pinDigitFont = gfx::Font::boldSystem(30);
    s.pinErrorFont = gfx::Font::boldSystem(15);
    s.pinPlace = kStyleWhite;
    s.pinPlaceBorder = gfx::Color::grey(0.6);
    s.pageJumpBackground = gfx::Color::hex(0xEFEFF4);
    s.pageJumpText = gfx::Color::grey(0.5);
    s.pageJumpTextFont = gfx::Font::system(20);
    s.pageJumpFieldFont = gfx::Font::system(45);
    s.titleText = kStyleWhite;
    s.titleShadow = gfx::Color(0.33, 0.33, 0.33);
    s.titlePrompt = gfx::Color(0.8, 0.8, 0.8, 1.0);
    s.narrowTitleFont = gfx::Font::boldSystem(12);
    return s;
}

ShellScreenStyle shellScreenStyle() { return cachedStyle<makeShellScreenStyle>(); }

}  // namespace shell
