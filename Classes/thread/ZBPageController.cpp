/*
 * Runs the screen of one topic: it owns the table, the reply bar and the topic's record and
 * rights, and passes the real work to three helpers. The loader fetches pages and reports back
 * through topicLoaded, topicRestored and loadApplied; the rows object supplies the table's cells
 * and heights; the menus object handles selection, sheets and replies. The helpers are made with
 * the page but attached to the table in loadView, which must come before anything is laid out.
 * Taps inside posts are packed with the current rows and facts and sent to the tap functions.
 * Links in text arrive through the navigator's delegate instead.
 */
#include "thread/ZBPageController.h"

#include <algorithm>
#include <cmath>

#include "content/AnimatedGif.h"
#include "content/GifIconLoader.h"
#include "content/ZBContentParser.h"
#include "content/ZBIconLoader.h"
#include "content/ZBImageLoader.h"
#include "core/DateFormat.h"
#include "core/Format.h"
#include "core/Settings.h"
#include "core/Text.h"
#include "core/Worker.h"
#include "graphics/Font.h"
#include "json/Json.h"
#include "services/NSStringZubrik.h"
#include "services/ShellState.h"
#include "services/ZBCacheManager.h"
#include "services/ZBDataManager.h"
#include "services/ZBDirManager.h"
#include "shell/ActivityLabel.h"
#include "shell/AppSettings.h"
#include "shell/LinkOpening.h"
#include "shell/PageJump.h"
#include "thread/ThreadStyles.h"
#include "thread/ThreadPageLoader.h"
#include "shell/ShellText.h"
#include "shell/ZBTableView.h"
#include "shell/ScreenArgs.h"
#include "shell/ThemeColors.h"
#include "services/Records.h"
#include "services/UIImageZubrik.h"
#include "graphics/Text.h"
#include "toolkit/style/KXLabel.h"
#include "toolkit/style/KXStyleSheet.h"
#include "shell/PostStyle.h"
#include "shell/ShellMemory.h"
#include "thread/LinkRouter.h"
#include "toolkit/style/KXWebController.h"
#include "toolkit/loading/KXNavigator.h"
#include "ui/ActivityIndicatorView.h"
#include "ui/Application.h"
#include "ui/Button.h"
#include "ui/GestureRecognizer.h"
#include "ui/ImageView.h"
#include "ui/BarButtonItem.h"
#include "ui/Label.h"
#include "ui/MenuController.h"
#include "ui/NavigationBar.h"
#include "ui/NavigationController.h"
#include "ui/Window.h"
#include "ui/Opener.h"

namespace threadpage {

namespace {

std::string idText(const core::Value& v) { return records::idText(v); }

}  // namespace

// ---- making -----------------------------------------------------------------------------

std::shared_ptr<ZBPageController> ZBPageController::create(const shell::ThreadPageArgs& args) {
    return std::make_shared<ZBPageController>(args);
}

// The dictionary form of the arguments, used when the page is made by screen name. Ids pass
// through idText so that the page holds them as strings, and a dictionary without a forumID gives
// "0" rather than an empty id.
std::shared_ptr<ZBPageController> ZBPageController::create(const core::Value& v) {
    shell::ThreadPageArgs a;
    a.number = v["number"].integerValue();
    a.landingBehavior = v["landingBehavior"].integerValue();
    a.pType = v["pType"].integerValue();
    a.topicTitle = v["topicTitle"].stringValue();
    a.topicPrefix = v["topicPrefix"].stringValue();
    a.topicID = idText(v["topicID"]);
    a.postIDForByPost = idText(v["postIDForByPost"]);
    a.forumID = v.has("forumID") ? idText(v["forumID"]) : "0";
    a.forumName = v["forumName"].stringValue();
    a.highlightStr = v["highlightStr"].stringValue();
    a.needForceRefresh = v["needForceRefresh"].boolValue();
    a.needShowVisitForum = v["needShowVisitForum"].boolValue();
    a.isNotification = v["isNotification"].boolValue();
    a.notificationMode = v["notificationMode"].boolValue();
    return create(a);
}

// The loader is handed the rows, and the menus are handed both, so the class must declare them in
// that order: C++ initialises members in declaration order, whatever this list says. The site name
// and directory forum id are read from the shell's current forum once, here, so a later change of
// the current forum does not alter them for this page. A topic without a title shows "Thread".
ZBPageController::ZBPageController(const shell::ThreadPageArgs& a)
    : shell::NamedScreen("ZBPageController", a.topicTitle.empty() ? "Thread" : a.topicTitle),
      forumID_(a.forumID), forumName_(a.forumName), topicID_(a.topicID), topicTitle_(a.topicTitle),
      topicPrefix_(a.topicPrefix), needShowVisitForum_(a.needShowVisitForum), isNotification_(a.isNotification),
      notificationMode_(a.notificationMode), siteName_(ShellState::currentForumName()),
      directoryForumID_(ShellState::currentForumID()), rows_(forum(), siteName_),
      loader_(*this, *this, rows_, forum(), a),
      menus_(*this, *this, rows_, loader_, forum(), {a.isNotification, a.notificationMode, siteName_}) {
    // Holds the orientation the page was last laid out for; viewWillAppear compares it with the
    // shell's to notice a rotation it missed.
    landscape_ = !ShellState::isPortrait();
    navigatorDelegate_ = std::make_shared<TextLinkDelegate>(
        [this](const std::string& address, bool longPress) { openTextLink(address, longPress); },
        [this](const std::string& address) { openMailAddress(address, isViewLoaded() ? view() : nullptr); });
}

ZBPageController::~ZBPageController() {
    // The network activity this page showed ends with it.
    if (barBusy_ > 0) ui::Application::shared().setNetworkActivityIndicatorVisible(false);
    // What the page held (posts, laid-out rows, kept drawings) goes back to
    // the system once its views are gone.
    shell::returnFreedMemorySoon();
}

int64_t ZBPageController::totalPosts() const { return loader_.totalPosts(); }

int64_t ZBPageController::pages() const { return loader_.pages(); }

int64_t ZBPageController::postsPerPage() const { return postsPerPageSetting(); }

// The ids in the answer replace those the page was opened with, so later requests and links use
// them. The rights are read from topicInfo_ because `info` has already been moved from at that
// point.
void ZBPageController::topicLoaded(const AnswerIDs& ids, core::Value info) {
    forumID_ = ids.forumID;
    topicID_ = ids.topicID;
    topicInfo_ = std::move(info);
    rights_ = topicRights(topicInfo_);
}

// Unlike topicLoaded, this leaves the ids alone, and a record that is not a dictionary leaves the
// previous rights standing.
void ZBPageController::topicRestored(core::Value info) {
    topicInfo_ = std::move(info);
    if (topicInfo_.isDict()) rights_ = topicRights(topicInfo_);
}

// A load can change the rights, and with them whether the reply bar is offered, so the table and
// bar are divided anew.
void ZBPageController::loadApplied() { layoutFrames(); }

RowTopic ZBPageController::rowTopic() const {
    RowTopic t;
    t.topicID = topicID_;
    t.topicTitle = topicTitle_;
    t.topicPrefix = topicPrefix_;
    t.forumName = forumName_;
    t.visitForum = needShowVisitForum_;
    t.pushOpened = isNotification_;
    t.readOnly = isNotification_ || notificationMode_;
    // The menus mark "nothing selected" with a constant of their own, while the rows expect -1.
    t.selectedIndex = menus_.selectedIndex() == ThreadPageMenus::kNoSelection ? -1 : menus_.selectedIndex();
    return t;
}

// Needs a login, the right to reply, a topic that is not deleted, and a page outside notification
// mode. A page opened from a push (isNotification_) may still have the bar, although its rows
// count as read-only.
bool ZBPageController::replyBarOffered() const {
    return ZBDataManager::sharedInstance()->checkLoginStatus(ForumRef::of(forum().url)) && rights_.canReply && !rights_.isDeleted &&
           !notificationMode_;
}

// shared_from_this works only once a shared_ptr owns the page. This cannot be called from the
// constructor, and pages have to be made through create or make_shared.
std::weak_ptr<ZBContentHost> ZBPageController::contentHost() {
    return std::static_pointer_cast<ZBPageController>(shared_from_this());
}

// ---- views ------------------------------------------------------------------------------

void ZBPageController::loadView() {
    // Builds the views in a fixed order: the table first, then the helpers that need it, then the
    // reply bar with its field and button. layoutFrames checks only table_ before it uses the bar,
    // field, button and strip, so it must stay the last step.
    NamedScreen::loadView();
    table_ = std::make_shared<shell::ZBTableView>(ui::Rect{});
    table_->setTag(kTableTag);
    auto self = std::static_pointer_cast<ZBPageController>(shared_from_this());
    table_->setDataSource(self);
    table_->setDelegate(self);
    table_->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    view()->addSubview(table_);
    rows_.attach(self, contentHost(), *table_);
    loader_.attach(*table_, self);
    replyBar_ = std::make_shared<ui::View>(ui::Rect{});
    replyBar_->setTag(kReplyBarTag);
    replyBar_->setBackgroundColor(threadPageStyle().replyBar);
    view()->addSubview(replyBar_);
    // "Write something...": a way into the reply composer, never edited here.
    replyField_ = std::make_shared<ui::TextField>(ui::Rect{});
    replyField_->setTag(kReplyFieldTag);
    replyField_->setBorderStyle(ui::TextBorderStyle::RoundedRect);
    replyField_->setPlaceholder(NSStringZubrik::ZBdisplayInEnglish("Write something..."));
    replyField_->setDelegate(std::static_pointer_cast<ZBPageController>(shared_from_this()));
    replyBar_->addSubview(replyField_);
    replyButton_ = std::make_shared<ui::Button>(ui::ButtonType::RoundedRect, ui::Rect{});
    replyButton_->setTitle(NSStringZubrik::ZBdisplayInEnglish("Reply"));
    replyButton_->setTag(kReplyButtonTag);
    // The page owns the button and bar item, and they own their actions. A strong pointer in those
    // actions would close a circle and keep the page alive for good; the weak one is tried at each
    // tap and does nothing once the page is gone.
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    replyButton_->addAction(ui::TouchUpInside, [weak] {
        if (auto s = std::static_pointer_cast<ZBPageController>(weak.lock())) s->menus_.newReplyButtonHandle();
    });
    replyBar_->addSubview(replyButton_);
    // The topic sheet (a push-opened page: its notification sheet).
    if (!notificationMode_) {
        navigationItem().setRightBarButtonItem(
            isNotification_ ? ui::BarButtonItem::withTitle(NSStringZubrik::ZBdisplayInEnglish("Notification"),
                                                           ui::BarButtonItemStyle::Bordered,
                                                           [weak](ui::BarButtonItem&) {
                                                               if (auto s = std::static_pointer_cast<ZBPageController>(weak.lock()))
                                                                   s->menus_.notificationOption();
                                                           })
                            : ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::Action, [weak](ui::BarButtonItem&) {
                                  if (auto s = std::static_pointer_cast<ZBPageController>(weak.lock())) s->menus_.presentSheet();
                              }));
    }
    menus_.attach(*table_);
    layoutFrames();
}

// Divides the view between the table and the reply bar, then places the bar's contents. Before
// loadView there is nothing to place, and the call returns.
void ZBPageController::layoutFrames() {
    if (!table_) return;
    const ui::DeviceKind device = ShellState::screenMetrics().portraitWidth >= 768 ? ui::DeviceKind::Tablet
                                                                                    : ui::DeviceKind::Phone;
    const gfx::Rect t = tableFrame(device, landscape_, replyBarOffered(), 0);
    table_->setFrame(t);
    replyBar_->setFrame(replyBarFrame(t));
    const double barWidth = replyBar_->frame().size.width, barHeight = replyBar_->frame().size.height;
    // In a bar 320 wide and 44 high the button starts at 240, is 70 by 36 and leaves 10 at the
    // right edge. The field runs from 10 to 230 at a height of 30, starting 7 down. The max calls
    // keep the sizes from turning negative when the bar is very low or narrow.
    replyButton_->setFrame({barWidth - 80, 4, 70, std::max(0.0, barHeight - 8)});
    // The field takes the bar's width less 30 and the button's.
    replyField_->setFrame({10, std::max(0.0, (barHeight - 30) / 2), std::max(0.0, barWidth - 30 - 70), 30});
    loader_.strip()->setFrame({0, 0, t.size.width, kStripHeight});
}

// The toolkit's own answer comes first; the landscape display setting can only add the landscape
// orientations to it, not take any away.
bool ZBPageController::shouldAutorotateToInterfaceOrientation(int orientation) {
    if (ui::ViewController::shouldAutorotateToInterfaceOrientation(orientation)) return true;
    return shell::displayGlobals().landscape && ui::isLandscape(orientation);
}

void ZBPageController::willAnimateRotationToInterfaceOrientation(int orientation, double) {
    // The shell's orientation has to be set before relayout, which reads it back to choose the
    // frames.
    ShellState::setPortrait(!ui::isLandscape(orientation));
    relayout();
}

void ZBPageController::relayout() {
    // Noted even when no view is loaded yet, so the first layoutFrames already works for the right
    // orientation.
    landscape_ = !ShellState::isPortrait();
    if (!table_) return;
    // A reader at the top (the page strip in view) stays at the top; further
    // down, the post at the top of the screen stays there.
    const double topEdge = -table_->contentInset().top;
    // With a top inset of 44 the edge is -44: an offset of -44, or -60 while pulled down, counts
    // as the top, and 0 does not. This and the first visible row must be read before the new
    // frames and the reload, which can move the offset.
    const bool atTop = table_->contentOffset().y <= topEdge;
    std::optional<ui::IndexPath> top;
    const auto visible = table_->indexPathsForVisibleRows();
    if (!visible.empty()) top = visible.front();
    layoutFrames();
    table_->reloadData();
    if (atTop) table_->setContentOffset({table_->contentOffset().x, topEdge});
    else if (top) table_->scrollToRowAtIndexPath(*top, ui::TableViewScrollPosition::Top, false);
}

// ---- appearing and loading ---------------------------------------------------------------

void ZBPageController::viewWillAppear(bool animated) {
    NamedScreen::viewWillAppear(animated);
    menus_.appear();
    // Links in the posts' text come to the page while it shows.
    KXNavigator::navigator().setDelegate(navigatorDelegate_);
    // Every address matches the web screen, so the navigator hands every link
    // to the page's delegate, which routes it (the web screen is never shown).
    KXNavigator::navigator().URLMap().fromToViewController("*", KXWebController::targetClass());
    // The two flags are opposites while they agree, so equal values mean the device turned while
    // the page was covered. For example, landscape_ true with a portrait shell gives true on both
    // sides only after a turn has been missed in the other direction. relayout reloads the table
    // itself, so the options check is needed only otherwise.
    if (landscape_ == ShellState::isPortrait()) relayout();
    // A font size or quote pictures setting changed while the page was
    // covered: its rows are measured and drawn again.
    else if (rows_.drawnWithOtherOptions()) rows_.reload();
    loader_.appear();
}

void ZBPageController::viewDidAppear(bool animated) {
    NamedScreen::viewDidAppear(animated);
    // The page answers the window's shake (the reply shortcut).
    (void)becomeFirstResponder();
}

void ZBPageController::viewDidDisappear(bool animated) { NamedScreen::viewDidDisappear(animated); }

void ZBPageController::refreshContent() { loader_.refresh(); }

void ZBPageController::resetLoadedFlags() { loader_.resetLoadedFlags(); }

// Lends the record and the rights together, to be changed in place, so a caller can keep the two
// in step. Nothing is redrawn here; that is left to the caller.
void ZBPageController::changeTopic(const std::function<void(core::Value& record, TopicRights& rights)>& change) {
    change(topicInfo_, rights_);
}

// Calls are counted, since several operations may overlap. With true, true, false, false only the
// first call shows the activity and blocks the table, and only the last one undoes it.
void ZBPageController::setBarBusy(bool busy) {
    if (busy) {
        if (barBusy_++ > 0) return;
        ui::Application::shared().setNetworkActivityIndicatorVisible(true);
        // Saved only at the first call: a nested one would find the activity item in its place and
        // save that instead of the real button.
        rightItem_ = navigationItem().rightBarButtonItem();
        navigationItem().setRightBarButtonItem(shell::reoladingData());
        if (table_) table_->setUserInteractionEnabled(false);
        return;
    }
    // The zero test comes first so that a surplus false is ignored and cannot drive the count
    // below zero, which would break the pairing for the next load.
    if (barBusy_ == 0 || --barBusy_ > 0) return;
    ui::Application::shared().setNetworkActivityIndicatorVisible(false);
    if (rightItem_) navigationItem().setRightBarButtonItem(rightItem_);
    rightItem_.reset();
    if (table_) table_->setUserInteractionEnabled(true);
}

void ZBPageController::showCallError(const core::Error& error, const std::string& title, int64_t operation) {
    sayCallError(shared_from_this(), error, title, operation);
}

void ZBPageController::showPage(int64_t page) { loader_.showPage(page); }
void ZBPageController::loadPrePage() { loader_.loadPrePage(); }
void ZBPageController::loadNextPage() { loader_.loadNextPage(); }
void ZBPageController::openJump() { loader_.openJump(); }
void ZBPageController::tabBarTabSelected(KXTabBar&, int index) { loader_.tabSelected(index); }

// ---- the table ------------------------------------------------------------------------------

int ZBPageController::tableViewNumberOfRowsInSection(ui::TableView&, int) { return rows_.rowCount(); }

double ZBPageController::tableViewHeightForRowAtIndexPath(ui::TableView&, const ui::IndexPath& path) {
    return rows_.rowHeight(path.row);
}

std::shared_ptr<ui::TableViewCell> ZBPageController::tableViewCellForRowAtIndexPath(ui::TableView& table,
                                                                                    const ui::IndexPath& path) {
    return rows_.cell(table, path.row);
}

// Reached from both the visit-forum row and its accessory button. A page opened from a push does
// not lead there, nor does one without a forum name.
void ZBPageController::openVisitedForum() {
    if (isNotification_ || forumName_.empty()) return;
    ui::NavigationController* nav = navigationController();
    if (!nav) return;
    shell::ForumNodeArgs args;
    // The topic list expects a forum record, so a small one is put together from the id and name
    // the page already has.
    args.node = records::ForumNode(core::Value{{"forum_id", forumID_}, {"forum_name", forumName_}, {"can_subscribe", true}});
    args.hasHiddenTabbars = true;
    nav->pushViewController(shell::makeScreenFor(forum(), "ZBTopicsController", args.toValue(), forumName_), true);
}

// A tap on a link in a post's text opens the link and nothing else: the row
// it lies in is not chosen. Each touch decides this when it begins.
void ZBPageController::tableViewTouchesBeganWithEvent(ui::TableView&, const ui::TouchList& touches, const ui::Event&) {
    openingLink_ = threadpage::touchBeganOnLink(touches);
}

// Table row 0 comes before the posts, which is why post indexes are one less than their rows: a
// tap on row 3 reaches post 2. A tap that began on a link is swallowed here, and its mark is
// cleared so the next tap counts again.
void ZBPageController::tableViewDidSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath& path) {
    if (openingLink_) {
        openingLink_ = false;
        return;
    }
    // A tap while a post's menu is open closes it; the post tapped is the
    // current one either way.
    if (rows_.postAtRow(path.row)) menus_.postRowTapped(path.row - 1);
    else if (path.row == rows_.visitForumRow()) openVisitedForum();
}

void ZBPageController::scrollViewDidScroll(ui::ScrollView&) {
    // A scroll takes the open post menu away.
    menus_.scrolled();
}

void ZBPageController::tableViewAccessoryButtonTappedForRowWithIndexPath(ui::TableView&, const ui::IndexPath& path) {
    if (path.row == rows_.visitForumRow()) openVisitedForum();
}

// `i` is an index into the loaded posts, not a table row. An index outside them, or a page that is
// read-only, makes the tap do nothing.
void ZBPageController::showUserInfo(int i) {
    if (isNotification_ || notificationMode_) return;
    if (i < 0 || size_t(i) >= rows_.posts().size()) return;
    menus_.openUserProfile(rows_.posts()[size_t(i)]);
}

// Likes and thanks share one list in the menus; the flag is false for likes and true for thanks.
void ZBPageController::showLikesInfo(const std::string& postID) { menus_.showLikers(postID, false); }

void ZBPageController::showThanksInfo(const std::string& postID) { menus_.showLikers(postID, true); }

// Refusing the edit keeps the keyboard away, so the field acts as a second reply button.
bool ZBPageController::textFieldShouldBeginEditing(ui::TextField& field) {
    if (&field == replyField_.get()) menus_.newReplyButtonHandle();
    return false;
}

// Only a shake that the menus accept as a reply is used up here. Other motions, and a shake while
// that shortcut does not apply, go on to the base screen.
void ZBPageController::motionEnded(ui::Motion motion, const ui::Event& event) {
    if (motion != ui::Motion::Shake || !menus_.shakeReplies()) {
        NamedScreen::motionEnded(motion, event);
        return;
    }
    menus_.shakeReply();
}

// ---- content taps ---------------------------------------------------------------------------

void ZBPageController::spoilerShowTime(const ZBContentAction& action) { rows_.flipSpoiler(action.row, action.index); }

// The drawer's taps are answered by the page's tap functions over its rows and facts.
PageFacts ZBPageController::tapFacts() const {
    PageFacts facts;
    facts.topicTitle = topicTitle_;
    facts.topicID = topicID_;
    facts.forumID = forumID_;
    // forumID is the forum the topic lies in and may be replaced by a load; directoryForumID is
    // the one the shell had as current when the page was made.
    facts.directoryForumID = directoryForumID_;
    facts.forumURL = forum().url;
    facts.page = int(loader_.curPageNum());
    facts.perPage = int(postsPerPageSetting());
    return facts;
}

// PageTapInput keeps references to the rows and facts, and here both are locals. They live just
// until `use` returns, so the callback must finish with them and not store the input for later.
void ZBPageController::withTapInput(const std::function<void(const PageTapInput&)>& use) {
    const std::vector<PageRow> rows = rows_.tapRows();
    const PageFacts facts = tapFacts();
    // The gallery numbers the pictures as the rows drew them.
    use(PageTapInput{rows, facts, rows_.spoilersByKey(rows), rows_.hidesQuoteImages(),
                     notificationMode_ || isNotification_});
}

void ZBPageController::fullScreenShowTime(const ZBContentAction& action) {
    // The gallery cancels its loader when it goes: it gets one of its own,
    // so the page's rows and pictures ahead keep theirs.
    withTapInput([&](const PageTapInput& in) {
        threadpage::fullScreenShowTime(*this, action, in, ZBImageLoader::create());
    });
}

// The open menu's selection is dropped first, so the page is not left with a chosen post under
// whatever opens next.
void ZBPageController::gotoURL(const ZBContentAction& action) {
    menus_.deselectCell();
    LinkActionContext context;
    context.readOnly = notificationMode_ || isNotification_;
    // The login is asked when the router calls this, not when the tap arrives. The address is
    // captured by value, so the question does not depend on the page still being there.
    context.loggedIn = [url = forum().url] { return ZBDataManager::sharedInstance()->checkLoginStatus(ForumRef::of(url)); };
    context.forumURL = forum().url;
    threadpage::gotoURL(*this, action, context);
}

// A long press leaves a mark that outlasts the call. If the same touch then reports a plain tap,
// that second call still passes longPress as true. The mark goes only when a link is handed to the
// opener; any other result keeps it.
LinkAction ZBPageController::openTextLink(const std::string& address, bool longPress) {
    if (longPress) longPressDetected_ = true;
    LinkActionContext context;
    context.readOnly = notificationMode_ || isNotification_;
    context.longPress = longPressDetected_;
    context.loggedIn = [url = forum().url] { return ZBDataManager::sharedInstance()->checkLoginStatus(ForumRef::of(url)); };
    context.forumURL = forum().url;
    const LinkAction done = openLinkInThread(*this, address, context);
    // Handed to the opener: the long-press mark is used up.
    if (done == LinkAction::Opener) longPressDetected_ = false;
    return done;
}

void ZBPageController::gotoEmbedURL(const ZBContentAction& action) {
    menus_.deselectCell();
    threadpage::gotoEmbedURL(*this, action);
}

void ZBPageController::gotoYoutube(const ZBContentAction& action) {
    menus_.deselectCell();
    threadpage::gotoYoutube(*this, action);
}

// postIndex counts posts from 0. It is checked before the tap input is built, which copies facts
// and gathers rows, and pushToContentView checks it again against those rows.
void ZBPageController::openFullPost(int postIndex) {
    if (postIndex < 0 || size_t(postIndex) >= rows_.posts().size()) return;
    withTapInput([&](const PageTapInput& in) { threadpage::pushToContentView(*this, postIndex, in); });
}

// ---- registration ---------------------------------------------------------------------------

void registerScreens() {
    // Lets other screens open this page by name with a dictionary of arguments, without depending
    // on its class; the dictionary is read by the matching create.
    shell::registerScreen("ZBPageController", [](const core::Value& args) -> std::shared_ptr<ui::ViewController> {
        return ZBPageController::create(args);
    });
}

}  // namespace threadpage
