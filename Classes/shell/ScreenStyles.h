// Styles as data: the colours and fonts of each family of screens, named in
// one struct per family and built from the theme's global colours once per
// theme change (the first read after a change builds it again). Screens read
// these when they build or reload their views, never literal colours.
// Main thread only; a style is returned by value, so a later change never
// alters one a screen is holding.
//
// There is no change notification: a screen takes the styles when it builds or
// reloads its views, so rows built after a change show it and rows built before
// keep theirs until the list is rebuilt. Colours no theme changes (white
// highlighted text, the orange marks) are fields too, set once in the .cpp.
// The structs and their screens: ListChromeStyle (every list screen's bars,
// backgrounds, separators, pull areas, empty lines, load-more footer, section
// headers), TopicRowStyle (cells/TopicCells), ForumRowStyle (cells/ForumRows,
// the sub-forum list, the forum picker), DirectoryRowStyle (the directory),
// FormStyle (the login form, the guest page's status line, the delete dialog),
// SettingsStyle (the settings screens, colour editor and picker, theme preview,
// about page).
//
// While a custom theme is in force (ThemeColors::customTheme) the platform's
// own pieces follow it too: the tab bars through ui::TabBar::setAppearance (set
// with each theme change from ListChromeStyle's tab bar fields) and the settings
// tables' section titles (ui::TableView::setSectionTitleColors); with the
// built-in palette they keep the system's look. A row's "cell99" picture is a
// light shade over the list's own colour, so rows show the theme's background.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "graphics/Color.h"
#include "graphics/Font.h"
#include "shell/ThemeColors.h"

namespace shell {

// A family's style, built again when the theme or the system font changed
// since it was built (each family's own folder can keep one).
template <class Style>
struct CachedStyle {
    Style style;
    uint64_t revision = 0;
    std::string fontFamily;

    Style get(Style (*build)(const ThemeColors&)) {
        const uint64_t now = themeRevision();
        std::string family = gfx::Font::systemFamily();
        if (revision != now || family != fontFamily) {
            style = build(themeColors());
            revision = now;
            fontFamily = std::move(family);
        }
        return style;
    }
};

// The style `Build` makes, kept in one cache of its own and built again as
// CachedStyle says: `Style style() { return cachedStyle<makeStyle>(); }`.
template <auto Build>
auto cachedStyle() {
    using Style = decltype(Build(std::declval<const ThemeColors&>()));
    static CachedStyle<Style> cache;
    return cache.get(Build);
}

// A font that follows the reader's text size (the setting): `offset`
// points from it.
struct SizedFont {
    gfx::Font font;
    double offset = 0;
    gfx::Font at(double textSize) const { return font.withSize(textSize + offset); }
};

// What every list screen shares: bars, backgrounds, separators, the table's
// pulled-down area, empty-list labels and the load-more footer.
struct ListChromeStyle {
    gfx::Color navBar;            // navigation bars, toolbars, search tint, the table's pulled-down area
    gfx::Color background;        // screen and table backgrounds
    gfx::Color viewBackground;    // top-level screens and dialogs
    gfx::Color separator;         // table separators
    gfx::Color title;             // row titles
    gfx::Color statusText;        // status and footer labels
    gfx::Color tabStrip;          // pull-to-refresh areas
    gfx::Color clear;             // label and cell backgrounds
    gfx::Color highlightedText;   // row texts while selected
    gfx::Color emptyText;         // the empty-list line
    gfx::Font emptyFont;
    gfx::Color footerShadow;      // the load-more footer's text shadow
    gfx::Font footerCountFont;
    gfx::Font footerInstructionFont;
    gfx::Color headerText;        // section header texts on the header colour
    gfx::Color headerShadow;
    gfx::Font headerFont;
    // The tab bars at the bottom of the window while a custom theme is in
    // force (with the built-in palette they keep the system's look).
    gfx::Color tabBarBackground;
    gfx::Color tabBarHairline;
    gfx::Color tabBarSelected;
    gfx::Color tabBarUnselected;
};

// Topic and post rows of the topic lists.
struct TopicRowStyle {
    gfx::Color title;
    gfx::Color secondaryText;     // author and excerpt
    gfx::Color timeText;
    gfx::Color badge;             // the reply-count badge (filled when unread)
    gfx::Color readBadge;         // the outline and count of a read topic's badge
    gfx::Color badgeText;         // the count on a filled (unread) badge
    gfx::Color greyed;            // deleted or unapproved topics, the avatar frame
    gfx::Color rowBackground;     // behind the row picture until it is drawn
    gfx::Color prefixBadge;
    gfx::Color prefixText;
    gfx::Color lockMark, stickyMark, subscribedMark;  // drawn until their pictures are in
    gfx::Color highlightedText;
    gfx::Color clear;
    gfx::Font titleFont, previewFont, authorFont, timeFont, countFont, prefixFont, prefixMeasureFont;
    gfx::Font greyedTitleFont, greyedPreviewFont, greyedAuthorFont, greyedTimeFont, greyedCountFont;
};

// Forum rows of the forum index, sub-forum lists and the forum picker.
struct ForumRowStyle {
    gfx::Color title;
    gfx::Color highlightedText;
    gfx::Font titleFont;
    gfx::Color unreadIcon;        // the drawn icon of a forum with new posts
    gfx::Color readIcon;
    gfx::Color readIconHole;
    gfx::Color subscribedMark;
    gfx::Color subtitle;          // the "in <forum>" line of the picker
    gfx::Font subtitleFont;
    gfx::Color rowBackground;     // the picker's rows
    gfx::Color clear;
};

// Rows and messages of the forum directory.
struct DirectoryRowStyle {
    gfx::Color title;
    gfx::Color description;
    gfx::Color message;           // the no-result lines
    gfx::Color highlightedText;
    gfx::Color clear;
    gfx::Font titleFont, descriptionFont;
    gfx::Color pictureBackground; // behind a saved account's kept picture
    gfx::Font entranceNameFont;   // the forum name the entrance shortens to fit
};

// Forms of the forum screens and dialogs: the login form, the guest page,
// the delete dialog.
struct FormStyle {
    gfx::Color noteText;          // notes under the fields
    gfx::Font noteFont;
    gfx::Color secondaryText;     // labels beside switches
    gfx::Font secondaryFont;
    gfx::Color fieldBackground;   // rows holding a field or a switch
    gfx::Color maskBackground;    // the plain panel over a form
    gfx::Color maskText;
    gfx::Font reasonFont;
    gfx::Font messageFont;
    gfx::Color clear;
    // The identity card and form of the forum directory.
    gfx::Color cardText, cardButtonText;
    gfx::Font cardFont, cardMeasureFont;
    gfx::Font actionRowFont;      // centred action rows
    gfx::Color footerText, footerShadow;  // the notes under a form's sections
    gfx::Font footerFont;
    gfx::Color linkText;          // "Forgot Password?"
    gfx::Font linkFont;
    // The search form: its rows, the saved searches' badges, the tab switch.
    gfx::Font searchRowFont;
    gfx::Color highlightedText;
    gfx::Color searchBadge, searchBadgeText;
    gfx::Font searchBadgeFont;
    gfx::Color segmentTint;
};

// The settings screens: the root, the option and push-option pages, the
// colour editor and picker, the theme preview and the about page.
struct SettingsStyle {
    gfx::Color cellBackground;    // the grouped rows
    // The section titles the tables draw on the page's background, and their
    // shadow (none: the system's, with the built-in palette).
    std::optional<gfx::Color> sectionTitle, sectionTitleShadow;
    gfx::Color rowTitle;          // row titles
    gfx::Font rowTitleFont;       // the root's rows
    gfx::Color detailText;        // the root's detail texts
    gfx::Font detailFont;
    gfx::Color checkedRow;        // the chosen row of an option page, a checked push option
    gfx::Color highlightedText;   // texts of a selected row
    gfx::Color secondaryText;     // an account's user name, the about page's texts
    gfx::Color clear;
    gfx::Font switchTitleFont;    // switch rows that carry their own label, an account's forum name
    gfx::Font signatureFont;      // the signature's text box
    gfx::Font accountUserFont;
    gfx::Font actionRowFont;      // centred action rows and the push options' rows
    gfx::Color noteText;          // notes above a page's sections
    gfx::Color noteShadow;        // also under the about page's description
    gfx::Font noteFont;
    gfx::Font resetPinFont;       // the "Reset PIN" button
    gfx::Font aboutNameFont, aboutVersionFont, aboutTextFont, aboutCreditFont;
    gfx::Color slotTitle;         // the colour editor's slot names
    gfx::Font slotTitleFont;
    gfx::Font componentFont;      // the picker's number fields
    gfx::Color previewBorder;     // the theme preview's message panel
    gfx::Color pictureSky, pictureSun, pictureHill;  // the preview's drawn sample picture
    SizedFont previewTitleFont;   // the preview's message: its subject and author
    SizedFont previewTimeFont;
};

// The shell's own screens and views, in every theme: the launch and
// no-network screen, the connecting banner, the PIN pad, the page jump,
// the navigation bar's title view and the plain screens.
struct ShellScreenStyle {
    gfx::Color launchBackground;  // the window before anything else is on it
    gfx::Color launchText, launchTextShadow;
    gfx::Font launchTitleFont, launchMessageFont;
    gfx::Color screenBackground;  // plain screens, the window once forums show
    gfx::Color bannerText, bannerBackground;  // "Connecting to forum..."
    gfx::Color forumIconPlaceholder;  // drawn while the forum's picture is missing
    gfx::Font pinMessageFont, pinDigitFont, pinErrorFont;
    gfx::Color pinPlace, pinPlaceBorder;
    gfx::Color pageJumpBackground;  // the grouped background of the default theme
    gfx::Color pageJumpText;
    gfx::Font pageJumpTextFont, pageJumpFieldFont;
    gfx::Color titleText, titleShadow, titlePrompt;  // the title view and its prompt lines
    gfx::Font narrowTitleFont;    // a long title on a landscape phone
};

ListChromeStyle listChromeStyle();
TopicRowStyle topicRowStyle();
ForumRowStyle forumRowStyle();
DirectoryRowStyle directoryRowStyle();
FormStyle formStyle();
SettingsStyle settingsStyle();
ShellScreenStyle shellScreenStyle();

// The builders, for tests: a family's style for given theme colours.
ListChromeStyle makeListChromeStyle(const ThemeColors& theme);
TopicRowStyle makeTopicRowStyle(const ThemeColors& theme);
ForumRowStyle makeForumRowStyle(const ThemeColors& theme);
DirectoryRowStyle makeDirectoryRowStyle(const ThemeColors& theme);
FormStyle makeFormStyle(const ThemeColors& theme);
SettingsStyle makeSettingsStyle(const ThemeColors& theme);
ShellScreenStyle makeShellScreenStyle(const ThemeColors& theme);

}  // namespace shell
