/*
 * Shows one post at full length in a scroll view, and sends taps on its links, images and videos
 * to the right place. UpdateUI does the main work: it throws away the old scroll view, builds a
 * new one for the current screen size and has the shared content drawer fill it. It runs on each
 * appearance and on each rotation. Taps come back by two paths: the host object leads to the goto
 * methods and the gallery, while links inside styled text go through the navigator delegate to
 * openTextLink and openEmail. The drawing state is kept between calls because the gallery must
 * later count images as the drawer did.
 */
#include "thread/ZBThreadExtController.h"

#include "content/ZBImageLoader.h"
#include "content/ZBPhotoFullScreenController.h"
#include "core/MainQueue.h"
#include "services/NSStringZubrik.h"
#include "services/ShellState.h"
#include "services/ZBDataManager.h"
#include "shell/AppSettings.h"
#include "shell/LinkOpening.h"
#include "shell/ThemeColors.h"
#include "shell/UIViewControllerZubrik.h"
#include "shell/PostStyle.h"
#include "thread/ThreadGallery.h"
#include "thread/ThreadStyles.h"
#include "toolkit/loading/KXNavigator.h"
#include "toolkit/style/KXStyledText.h"
#include "toolkit/style/KXStyledTextLabel.h"
#include "ui/AlertView.h"
#include "ui/Button.h"
#include "ui/NavigationController.h"
#include "ui/NavigationBar.h"
#include "ui/Opener.h"
#include "ui/ScrollView.h"

using NSStringZubrik::ZBdisplayInEnglish;

// Parts that are not an array are replaced by an empty array, so the drawing and gallery code can
// rely on having an array. The link callbacks capture the bare screen pointer and do not keep the
// screen alive.
ZBThreadExtController::ZBThreadExtController(const core::Value& parts, std::string postURL)
    : NamedScreen(kClassName, ""),
      contentArray_(parts.isArray() ? parts : core::Value(std::vector<core::Value>{})),
      postURL_(std::move(postURL)),
      imageLoader_(ZBImageLoader::create()),
      host_(std::make_shared<threadpage::ContentTapHost<ZBThreadExtController>>(*this)),
      navigatorDelegate_(std::make_shared<threadpage::TextLinkDelegate>(
          [this](const std::string& address, bool longPress) { openTextLink(address, longPress); },
          [this](const std::string& address) { openEmail(address); })) {
    safariButton_ = ui::BarButtonItem::withTitle(ZBdisplayInEnglish("Open in Browser"), ui::BarButtonItemStyle::Bordered,
                                                 [this](ui::BarButtonItem&) { viewPostLink(); });
    navigationItem().setRightBarButtonItem(safariButton_);
    // The forum URL is copied into the closure here, so the check itself needs no pointer to the
    // screen.
    loginCheck_ = [url = forum().url] { return ZBDataManager::shared().checkLoginStatus(ForumRef::of(url)); };
}

std::shared_ptr<ZBThreadExtController> ZBThreadExtController::initWithContentArrayURL(const core::Value& parts,
                                                                                     const std::string& postURL) {
    return std::shared_ptr<ZBThreadExtController>(new ZBThreadExtController(parts, postURL));
}

ZBThreadExtController::~ZBThreadExtController() {
    // Stops image loading before the members go, since the drawer was handed a raw pointer to this
    // loader.
    if (imageLoader_) imageLoader_->ThreadCancel();
}

void ZBThreadExtController::loadView() {
    NamedScreen::loadView();
    view()->setBackgroundColor(threadpage::fullPostStyle().background);
    auto first = ui::View::make<ui::ScrollView>(ui::Rect(0, 0, ShellState::screenWidth(), 416));
    first->setShowsVerticalScrollIndicator(true);
    first->setTag(kScrollViewTag);
    view()->addSubview(first);
}

// Gives null before the view is loaded, or if the tagged view is not a scroll view. UpdateUI
// replaces the view it returns, so look it up afresh instead of keeping the pointer.
ui::ScrollView* ZBThreadExtController::contentScrollView() const {
    if (!isViewLoaded()) return nullptr;
    return dynamic_cast<ui::ScrollView*>(const_cast<ZBThreadExtController*>(this)->view()->viewWithTag(kScrollViewTag));
}

void ZBThreadExtController::viewWillAppear(bool animated) {
    NamedScreen::viewWillAppear(animated);
    // Repeated on each appearance, so that text links reach this screen's delegate again after
    // another screen has been in front.
    threadpage::routeNavigatorLinksTo(navigatorDelegate_, true);
    UpdateUI();
}

void ZBThreadExtController::UpdateUI() {
    isPortrait_ = ShellState::isPortrait();
    // The screen's sides as it shows now (they follow the turn), less the
    // status and navigation bars.
    const double W = ShellState::screenWidth();
    // In portrait a screen 480 high leaves 415 for the content; in landscape a height of 320
    // leaves 268.
    const double H = ShellState::screenHeight() - (isPortrait_ ? 65 : 52);
    const threadpage::FullPostStyle style = threadpage::fullPostStyle();
    const gfx::Color background = style.background;

    auto scroll = ui::View::make<ui::ScrollView>(ui::Rect(0, 0, W, H));
    scroll->setBackgroundColor(background);
    scroll->setCanCancelContentTouches(false);
    scroll->setShowsVerticalScrollIndicator(true);
    scroll->setIndicatorStyle(ui::ScrollIndicatorStyle::Black);
    scroll->setClipsToBounds(false);
    scroll->setScrollEnabled(true);
    // The old view must go before the new one takes the same tag, or a lookup by tag could find
    // the wrong one. The scroll position is not carried over, so a rebuild starts at the top.
    if (ui::View* old = view()->viewWithTag(kScrollViewTag)) old->removeFromSuperview();
    view()->addSubview(scroll);
    scroll->setTag(kScrollViewTag);

    // This state outlives the drawing pass: fullScreenShowTime reads hideQuoteImages from it, so
    // image numbers match what is on screen.
    shell::applyPostDisplay(drawingState_);
    drawingState_.beginPost(cellInedex_);
    drawingState_.maxDrawnHeight = kMaxDrawnY;
    const double fontSize = shell::displayGlobals().postFontSize + 1;
    drawnY_ = ZBContentDrawer::sharedInstance()
                  .DrawContentInViewWithControllerViewPositionViewWidthCurrentHeightMaxHeightRowNumberWithContentQuoteFontSizeImageLoaderIsDeletedSpoilFlagPostInfo(
                      *scroll, host_, 5, W, 0, kMaxDrawnY, cellInedex_, contentArray_, fontSize,
                      {.ImageLoader = imageLoader_.get(), .state = &drawingState_});
    double h = drawnY_ + 5;
    // Reaching the height cap is taken to mean that the post was cut off, so a row leading to the
    // browser is added. The 5 of margin counts too: content ending exactly 5 above the cap already
    // gets the row.
    if (h >= kMaxDrawnY) {
        const double postFont = shell::displayGlobals().postFontSize;
        auto disclosure = ui::View::make<ui::Button>(ui::ButtonType::DetailDisclosure);
        disclosure->setCenter(ui::Point(W - 40, kMaxDrawnY + 20));
        disclosure->addAction(ui::TouchUpInside, [this] { viewPostLink(); }, this);
        scroll->addSubview(disclosure);

        // With W at 320 the link spans x from 80 to 270, and the disclosure button is centred at
        // 280, halfway down the 40-high row.
        const ui::Rect linkFrame(W - 240, kMaxDrawnY, 190, 40);
        auto label = ui::View::make<KXStyledTextLabel>(linkFrame);
        label->setBackgroundColor(std::nullopt);
        label->setFont(threadpage::fullPostLinkFont(postFont));
        label->setTextColor(style.linkText);
        label->setText(KXStyledText::textFromXHTML(
            "<a>" + ZBdisplayInEnglish("Open full content in Browser") + "</a>", true, true));
        label->setContentInset(gfx::EdgeInsets(5, 5, 5, 5));
        label->sizeToFit();
        // The label only draws the text. The clear button added over the same frame takes the tap,
        // so the empty link address in the markup is never followed.
        label->setUserInteractionEnabled(false);
        scroll->addSubview(label);

        auto link = ui::View::make<ui::Button>(ui::ButtonType::Custom, linkFrame);
        link->addAction(ui::TouchUpInside, [this] { viewPostLink(); }, this);
        scroll->addSubview(link);
        // Makes the scrollable height cover the added row.
        h += 40;
    }
    scroll->setContentSize(ui::Size(W, h));
    UIViewControllerZubrik::SetTitleViewWidth(*this, topicTitle_, W - 170);
}

void ZBThreadExtController::viewPostLink() {
    if (auto* nav = navigationController()) UINavigationControllerZubrik::openLink(*nav, {postURL_});
}

void ZBThreadExtController::fullScreenShowTime(const ZBContentAction& action) {
    // Numbered as the post was drawn.
    core::Value info =
        threadpage::postGalleryInfo(contentArray_, drawingState_.hideQuoteImages, action.index, topicTitle_);
    // The gallery cancels its loader when it goes: one of its own.
    auto gallery = ZBPhotoFullScreenController::initWithInfoDict(info, ZBImageLoader::create());
    gallery_ = gallery;
    presentViewController(std::make_shared<ui::NavigationController>(gallery), true);
}

void ZBThreadExtController::gotoYoutube(const ZBContentAction& action) {
    // Turns XML entities back into characters, so "a=1&amp;b=2" is opened as "a=1&b=2".
    linkURLStr_ = NSStringZubrik::decodeXMLCharactersIn(core::Value(action.address));
    if (auto* nav = navigationController()) UINavigationControllerZubrik::openYoutubeLink(*nav, linkURLStr_);
}

void ZBThreadExtController::gotoEmbedURL(const ZBContentAction& action) {
    linkURLStr_ = NSStringZubrik::decodeXMLCharactersIn(core::Value(action.address));
    if (auto* nav = navigationController()) UINavigationControllerZubrik::openLink(*nav, {linkURLStr_});
}

void ZBThreadExtController::gotoURL(const ZBContentAction& action) {
    // Link buttons are not routed here: the opener has them as they are.
    linkURLStr_ = action.address;
    if (auto* nav = navigationController()) UINavigationControllerZubrik::openLink(*nav, {linkURLStr_});
}

threadpage::LinkAction ZBThreadExtController::openTextLink(const std::string& address, bool longPress) {
    // The mark is only ever set here, never cleared by a short tap. It therefore stays on across
    // calls until a link goes to the opener, and a call with longPress false can still be handled
    // as a long press.
    if (longPress) longPressDetected_ = true;
    threadpage::LinkActionContext context;
    context.readOnly = isNotification_;
    context.longPress = longPressDetected_;
    context.loggedIn = loginCheck_;
    context.forumURL = forum().url;
    const auto done = threadpage::openLinkInThread(*this, address, context, true);
    // Handed to the opener: the long-press mark is used up.
    if (done == threadpage::LinkAction::Opener) longPressDetected_ = false;
    return done;
}

void ZBThreadExtController::openEmail(const std::string& address) {
    threadpage::openMailAddress(address, isViewLoaded() ? view() : nullptr);
}

// Portrait and both landscapes, not upside down. (This platform asks all
// three rotation questions together, so the per-orientation one agrees.)
bool ZBThreadExtController::shouldAutorotateToInterfaceOrientation(int orientation) {
    return orientation != 2;
}

unsigned ZBThreadExtController::supportedInterfaceOrientations() {
    return ui::kOrientationMaskPortrait | ui::kOrientationMaskLandscapeLeft | ui::kOrientationMaskLandscapeRight;
}

void ZBThreadExtController::willAnimateRotationToInterfaceOrientation(int orientation, double) {
    const bool landscape = orientation == 3 || orientation == 4;
    // Must come before UpdateUI, which reads the orientation back from ShellState to choose the
    // bar height.
    ShellState::setPortrait(!landscape);
    UpdateUI();
}

namespace threadpage {

void registerThreadExtScreen() {
    shell::registerScreen(ZBThreadExtController::kClassName, [](const core::Value& args) {
        auto screen = ZBThreadExtController::initWithContentArrayURL(args["parts"], args["url"].stringValue());
        // The title and row must be set before the screen appears, because UpdateUI reads both
        // while drawing.
        screen->setTopicTitle(args["title"].stringValue());
        screen->setCellInedex(int(args["row"].integerValue()));
        screen->setIsNotification(args["notification"].boolValue());
        return screen;
    });
}

}  // namespace threadpage
