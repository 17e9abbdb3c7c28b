/*
 * Carries out what a tap inside a post asks for, working only from the action, the rows and the
 * facts handed in, and keeping no state between calls. Pictures and "More" build a new screen from
 * the page's rows. Videos, linked pictures and links first have their address decoded and then go
 * to the shell's openers or to the in-forum router. Without a navigation controller the opener and
 * "More" paths do nothing.
 */
#include "thread/ZBPageContentTaps.h"

#include "content/ZBPhotoFullScreenController.h"
#include "core/Format.h"
#include "core/Settings.h"
#include "services/NSStringZubrik.h"
#include "services/Records.h"
#include "services/ShellState.h"
#include "services/ForumWebAddress.h"
#include "services/StoredNumbers.h"
#include "shell/LinkOpening.h"
#include "thread/ZBThreadExtController.h"
#include "ui/NavigationController.h"

namespace threadpage {

std::string fullPostTitle(int row, const PageFacts& facts, int64_t total) {
    return core::format("%d of %d", {postPosition(row, facts), total});
}

core::Value fullScreenShowTime(ui::ViewController& page, const ZBContentAction& action, const PageTapInput& input,
                               std::shared_ptr<ZBGalleryImageSource> loader) {
    // The tapped picture is named by post row and picture index, so the rows, spoiler states and
    // quote setting must be those the page was drawn with, or the gallery opens at another
    // picture.
    core::Value info =
        pageGalleryInfo(input.rows, input.spoilers, input.hideQuoteImages, action.row, action.index, input.facts);
    auto gallery = ZBPhotoFullScreenController::initWithInfoDict(info, std::move(loader));
    page.presentViewController(std::make_shared<ui::NavigationController>(gallery), true);
    return info;
}

namespace {

// The address in an action still carries XML entities, as in a=1&amp;b=2; openers need the plain
// a=1&b=2. The three address taps below share this step.
std::string tappedAddress(const ZBContentAction& action) {
    return NSStringZubrik::decodeXMLCharactersIn(core::Value(action.address));
}

}  // namespace

void gotoYoutube(ui::ViewController& page, const ZBContentAction& action) {
    if (auto* nav = page.navigationController()) UINavigationControllerZubrik::openYoutubeLink(*nav, tappedAddress(action));
}

void gotoEmbedURL(ui::ViewController& page, const ZBContentAction& action) {
    if (auto* nav = page.navigationController()) UINavigationControllerZubrik::openLink(*nav, {tappedAddress(action)});
}

LinkAction gotoURL(ui::ViewController& page, const ZBContentAction& action, const LinkActionContext& context) {
    return openLinkInThread(page, tappedAddress(action), context);
}

// `row` counts posts from 0 in input.rows, not table rows. Besides a row off the page, a page
// outside a navigation controller also answers null.
std::shared_ptr<ZBThreadExtController> pushToContentView(ui::ViewController& page, int row,
                                                         const PageTapInput& input) {
    if (row < 0 || size_t(row) >= input.rows.size()) return nullptr;
    auto* nav = page.navigationController();
    if (!nav) return nullptr;
    const PageRow& r = input.rows[size_t(row)];
    const std::string& forumURL = input.facts.forumURL;
    // The viewer gets the post's own web address, built from the topic, the forum and the post
    // number, along with its parts.
    const std::string address = forumweb::postWebAddress(
        forumURL, {input.facts.topicID, input.facts.topicTitle, input.facts.forumID},
        records::PostRecord(r.post).postNumber(), forumweb::forumSystemFlags(forumURL));
    auto viewer = ZBThreadExtController::initWithContentArrayURL(r.parts, address);
    const int64_t total =
        storednumbers::count(core::Settings::shared().valueForKey(totalPostNumKey(input.facts.topicID, forumURL)), 0);
    // The viewer is set up completely before the push, so it first appears with its title, its row
    // and its read-only state in place.
    viewer->setHidesBottomBarWhenPushed(true);
    viewer->setTopicTitle(fullPostTitle(row, input.facts, total));
    viewer->setCellInedex(row);
    viewer->setIsNotification(input.readOnly);
    nav->pushViewController(viewer, true);
    return viewer;
}

}  // namespace threadpage
