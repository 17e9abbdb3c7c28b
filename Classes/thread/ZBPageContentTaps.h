// The thread page's answers to taps inside its posts: a picture opens the
// gallery over every picture of the loaded page, a video or a linked picture
// goes to the shell's link opener, a link is routed (a topic of the forum
// opens natively), and "More" opens the whole post in the full-post viewer.
// The page forwards the drawer's actions here with its rows and facts.
//
// Main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "content/ZBContentDrawer.h"
#include "thread/ThreadGallery.h"
#include "thread/ThreadLinkActions.h"
#include "thread/ThreadLoading.h"

namespace ui {
class ViewController;
}
class ZBGalleryImageSource;
class ZBThreadExtController;

namespace threadpage {

// What the page hands over with a tap.
struct PageTapInput {
    const std::vector<PageRow>& rows;
    const PageFacts& facts;
    SpoilerStatesByPost spoilers;   // by post id
    bool hideQuoteImages = false;
    bool readOnly = false;          // notification mode, or opened from a notification
};

// The title of the full post of row `row`: "%d of %d" (its place in the
// thread and the stored total, totalPostNumKey).
std::string fullPostTitle(int row, const PageFacts& facts, int64_t total);

// Opens the gallery over the page's pictures at the tapped one (modal, in a
// navigation controller of its own). Answers the gallery's information.
core::Value fullScreenShowTime(ui::ViewController& page, const ZBContentAction& action, const PageTapInput& input,
                               std::shared_ptr<ZBGalleryImageSource> loader);
// A video: the in-app browser.
void gotoYoutube(ui::ViewController& page, const ZBContentAction& action);
// A linked picture: the link opener (never routed).
void gotoEmbedURL(ui::ViewController& page, const ZBContentAction& action);
// A link or a file: routed through the in-forum router.
LinkAction gotoURL(ui::ViewController& page, const ZBContentAction& action, const LinkActionContext& context);
// "More" of row `row`: pushes the full-post viewer. Null when the row is
// not on the page.
std::shared_ptr<ZBThreadExtController> pushToContentView(ui::ViewController& page, int row,
                                                         const PageTapInput& input);

}  // namespace threadpage
