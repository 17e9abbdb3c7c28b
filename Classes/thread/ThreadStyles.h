// The thread page's look as data: the colours and fonts of its rows (title,
// posts, the pagination row, the banner, the visit-forum row), its reply bar
// and the full-post viewer. Built from the theme's colours when asked, so a
// theme changed while a page is open reaches the next rows drawn. The post
// fonts follow the post font size the reader chose (the display setting).
// Screens in this folder read these, never literal colours or font sizes.
// Main thread only.
#pragma once

#include "graphics/Color.h"
#include "graphics/Font.h"

namespace threadpage {

struct ThreadPageStyle {
    gfx::Color cellBackground;     // behind every row
    gfx::Color pageBackground;     // the thread's background: rows' backs, labels on it
    gfx::Color postPanel;          // the panel behind a post's body
    gfx::Color postPanelBorder;
    gfx::Color selectedPost;       // a post's row while its menu is open
    gfx::Color title;              // the title row
    gfx::Color metaText;           // post numbers, times and counts
    gfx::Color greyed;             // deleted or unapproved posts' author, number and time
    gfx::Color prefixBadge;        // behind the title's prefix
    gfx::Color prefixText;
    gfx::Color highlightedText;    // texts of a selected row
    gfx::Color clear;
    gfx::Color replyBar;
    gfx::Font prefixFont;          // the prefix on its badge
    gfx::Font pageButtonFont;      // "Previous Page" / "Next Page"
    gfx::Font pageLineFont;        // "Page n of m."
    gfx::Font visitForumFont;      // the visit-forum row's forum name
    gfx::Font visitForumMeasureFont;
    gfx::Font bannerByFont;        // "Ads by <forum>"
    gfx::Font bannerTextFont;      // the banner's caption
    gfx::Font bannerTextMeasureFont;
};

// The fonts of a post row and the title row for post font size `size`.
struct PostRowFonts {
    gfx::Font author, greyedAuthor;  // a deleted or unapproved post's author is in italics
    gfx::Font meta, greyedMeta;      // the post number, time and counts
    gfx::Font body;                  // "More" under a cut post
    gfx::Font title;                 // the topic's title
    gfx::Font prefixMeasure;         // the title's prefix, measured for its badge
};

// The full-post viewer: its background and the "Open full content in
// Browser" line under a post too long to draw whole.
struct FullPostStyle {
    gfx::Color background;
    gfx::Color linkText;
};

ThreadPageStyle threadPageStyle();
PostRowFonts postRowFonts(double size);
FullPostStyle fullPostStyle();
// The browser line's font for post font size `size`.
gfx::Font fullPostLinkFont(double size);

}  // namespace threadpage
