/*
 * Fetches, keeps and shows a forum's members online, with an own row in a section above them when
 * that record is known. Loads go through startLoad, which claims loading_, copies what the worker
 * needs and runs the calls in the background; pageArrived then changes list_, cells_ and the flags
 * on the main thread and reloads the table. The table callbacks read that state and use
 * membersSection to tell the two sections apart. Links in the activity texts come back through the
 * navigator's delegate, set in viewWillAppear, and raise openLink_ so that the row tap that
 * follows opens nothing.
 */
#include "members/ZBOnlieController.h"

#include "members/MemberStyles.h"

#include "cells/ForumRows.h"
#include "core/MainQueue.h"
#include "core/Settings.h"
#include "services/NSStringZubrik.h"
#include "services/Records.h"
#include "services/ShellState.h"
#include "services/ZBCacheManager.h"
#include "services/ZBDataManager.h"
#include "shell/EGORefreshTableBottomView.h"
#include "shell/ForumPush.h"
#include "shell/LinkOpening.h"
#include "shell/ScreenOnMain.h"
#include "shell/ScreenStyles.h"
#include "shell/ShellText.h"
#include "shell/UIViewControllerZubrik.h"
#include "shell/ZBTableView.h"
#include "members/MemberRows.h"
#include "toolkit/style/KXStyledText.h"
#include "toolkit/style/KXStyledTextLabel.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/NavigationBar.h"
#include "ui/NavigationController.h"
#include "ui/PullToRefreshView.h"
#include "ui/TableViewCell.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace members {

namespace {

std::string onlineShown(const char* text) { return NSStringZubrik::ZBdisplayInEnglish(text); }

// The force-refresh mark of the list of a forum.
std::string onlineMarkKey(const std::string& forumURL) { return "forceRefreshedOnline:" + forumURL; }

// The links of the activity texts go to the screen shown, while it lives.
class OnlineLinks : public KXNavigatorDelegate {
public:
    // The screen owns this object through links_, so a strong pointer back would keep both alive
    // for good.
    explicit OnlineLinks(std::weak_ptr<ui::ViewController> screen) : screen_(std::move(screen)) {}
    bool navigatorWillOpenURLInViewController(KXNavigator&, const std::string& url,
                                              const ui::ViewControllerPtr&) override {
        if (auto s = screen()) s->openWebLink(url, false);
        // The answer is true even when the screen is gone; the link is then dropped.
        return true;
    }
    void navigatorWillOpenLongPress(KXNavigator&, const std::string& url) override {
        if (auto s = screen()) s->openWebLink(url, true);
    }
    void navigatorWillOpenUserInfo(KXNavigator&, const std::string& name) override {
        if (auto s = screen()) s->openMemberLink(name);
    }
    void navigatorWillOpenPost(KXNavigator&, const std::string& id) override {
        if (auto s = screen()) s->openPostLink(id);
    }
    void navigatorWillOpenTopic(KXNavigator&, const std::string& id) override {
        if (auto s = screen()) s->openTopicLink(id);
    }

private:
    // Gives null when the screen has been destroyed or is of another class, so each caller tests
    // it before use.
    std::shared_ptr<ZBOnlieController> screen() const {
        return std::dynamic_pointer_cast<ZBOnlieController>(screen_.lock());
    }
    std::weak_ptr<ui::ViewController> screen_;
};

}  // namespace

// Sets up the bare cell at once and leaves the images and labels to the parts maker. The maker
// captures copies of the record and texts, so it can run later, and more than once, without
// reading the list or the screen.
std::shared_ptr<ui::TableViewCell> makeOnlineRow(const core::Value& record, const std::string& activity, double width,
                                                 const std::shared_ptr<MemberAvatars>& loader, bool avatarScript) {
    // Read now, because the maker keeps a weak pointer to the loader. A null loader gives an empty
    // address, and the later lock() then fails too, so no picture is asked for.
    const std::string forum = loader ? loader->forumURL() : std::string();
    const bool script = avatarScript;
    std::weak_ptr<MemberAvatars> avatars = loader;
    // Emptiness is the sign of the "Me" row. A member without activity must therefore come with a
    // text already filled in, as rowAt does.
    const bool me = activity.empty();
    auto cell = std::make_shared<ui::TableViewCell>();
    cell->setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::Blue);
    cell->setBackgroundColor(onlineRowStyle().rowBackground);
    // The views are made when the row is shown (and again after a far row let
    // them go): the avatar asks the queue then, so the rows shown last come first.
    cell->setPartsMaker([record, activity, width, forum, script, avatars, me](ui::TableViewCell& c) {
        const shell::TopicRowStyle style = shell::topicRowStyle();
        const shell::ListChromeStyle chrome = shell::listChromeStyle();
        ui::View& content = c.contentView();
        // The background is 66 - 1 = 65 points high, one less than the row.
        auto background = std::make_shared<ui::ImageView>(ui::Rect(0, 0, width, ZBOnlieController::kRowHeight - 1));
        if (auto picture = gfx::Image::named("cell65")) background->setImage(*picture);
        c.setBackgroundView(background);

        auto avatar = std::make_shared<MemberAvatarView>(ui::Rect(11, 11, 44, 44));
        avatar->setBackgroundColor(onlineRowStyle().avatarBackground);
        avatar->setTag(ZBOnlieController::kAvatarTag);
        content.addSubview(avatar);
        // The frame is drawn over the avatar and stands out 3 points on each side: it runs from 8
        // to 58, the avatar from 11 to 55.
        auto frame = std::make_shared<ui::ImageView>(ui::Rect(8, 8, 50, 50));
        if (auto picture = gfx::Image::named("frame50x50")) frame->setImage(*picture);
        frame->setBackgroundColor(chrome.clear);
        frame->setUserInteractionEnabled(false);
        content.addSubview(frame);
        // When the avatars object is gone the row is still built, without a request for its
        // picture.
        if (auto road = avatars.lock()) {
            const AvatarSource source = avatarSourceFor(record, forum, script);
            road->show(source.address, source.ownAddress ? forum : connectorFolderAddress(forum), avatar);
        }

        // The name leaves 20 points free on the right: at width 320 it is 234 wide and ends at
        // 300.
        auto name = std::make_shared<ui::Label>(shownName(record), ui::Rect(66, 5, width - 86, 20));
        name->setFont(style.titleFont);
        name->setTextColor(style.title);
        name->setHighlightedTextColor(style.highlightedText);
        name->setBackgroundColor(chrome.clear);
        name->setTag(ZBOnlieController::kNameTag);
        content.addSubview(name);

        // With the inset of 5 set below, the text starts at x 65 and y 26, almost under the name,
        // which starts at x 66 and ends at y 25.
        auto text = std::make_shared<KXStyledTextLabel>(ui::Rect(60, 21, width - 70, 40));
        text->setBackgroundColor(chrome.clear);
        text->setFont(style.previewFont);
        text->setTextColor(style.secondaryText);
        text->setHighlightedTextColor(style.highlightedText);
        text->setContentInset(gfx::EdgeInsets{5, 5, 5, 5});
        const std::string markup =
            me ? [&] {
                // The own row shows the record's own text, or the no-activity text when that is
                // empty.
                const std::string own = records::MemberRecord(record).displayText();
                return own.empty() ? onlineShown(kNoActivityText) : own;
            }()
               : activity;
        text->setText(KXStyledText::textFromXHTML(markup, true, false));
        text->setTag(ZBOnlieController::kActivityTag);
        content.addSubview(text);
    });
    return cell;
}

// What a load brings back to the main thread.
struct ZBOnlieController::Arrived {
    // Holds a failure of get_online_users alone. A failed get_user_info is not reported: "me" just
    // stays unset and no own row is added.
    std::optional<core::Error> error;
    bool asked = false;  // get_online_users was called
    OnlinePage page;
    core::Value me;      // from get_user_info, when it was asked and answered
};

std::shared_ptr<ZBOnlieController> ZBOnlieController::create(MemberAvatars::Fetch fetch) {
    // The links need weak_from_this, which gives an empty pointer inside the constructor, so they
    // are made here, once a shared pointer owns the screen.
    auto screen = std::make_shared<ZBOnlieController>(std::move(fetch));
    screen->observeNotices();
    screen->links_ = std::make_shared<OnlineLinks>(screen->weak_from_this());
    return screen;
}

// forumURL_ is declared before avatars_ in the class and so is set first; swapping the two members
// would hand avatars_ an unset address. Whether the forum pages its list is read once here and
// kept for the life of the screen.
ZBOnlieController::ZBOnlieController(MemberAvatars::Fetch fetch)
    : ListScreenFrame("ZBOnlieController", "People"), forumURL_(this->forum().url), avatars_(forumURL_, std::move(fetch)) {
    ZBCacheManager& cache = ZBCacheManager::sharedInstance();
    paging_ = onlinePaging(cache.LoadForumConfigStringForumURL("VTRS_forumsAdvancedOnlineUsersKey:%@", forumURL_));
    // people() dereferences tab 0 without a test, so the tab has to exist from construction on.
    // Its table stays null until loadView, which is why other methods test the table.
    addTab(0, {kRowHeight, kHeaderHeight});
}

ZBOnlieController::~ZBOnlieController() = default;

// ---- view ---------------------------------------------------------------------------

void ZBOnlieController::loadView() {
    ListScreenFrame::loadView();
    view()->setBackgroundColor(shell::listChromeStyle().background);
    people().table = addListTable(kTableTag, false);
    addRefreshHeader(people(), curW());
    UIViewControllerZubrik::SetTitleViewWidth(*this, onlineShown("People"), metrics_.titleWidth(curW(), isPortrait_));
}

void ZBOnlieController::listsLaidOut() {
    // The title's width depends on the screen's width and orientation, so it is worked out again
    // after each layout.
    UIViewControllerZubrik::SetTitleViewWidth(*this, onlineShown("People"), metrics_.titleWidth(curW(), isPortrait_));
}

void ZBOnlieController::reloadShownTable() {
    // Nothing to do before loadView has made the table. The footer comes after the reload, so that
    // it goes with the rows now shown.
    if (!people().table) return;
    people().table->reloadData();
    updateLoadMoreView();
}

void ZBOnlieController::setRefreshButton() {
    // The button belongs to the screen's own navigation item; a strong capture in its handler
    // would be a cycle and keep the screen alive.
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    navigationItem().setRightBarButtonItem(ui::BarButtonItem::withSystemItem(
        ui::BarButtonSystemItem::Refresh, [weak](ui::BarButtonItem&) {
            if (auto s = std::dynamic_pointer_cast<ZBOnlieController>(weak.lock())) s->refreshContent();
        }));
}

void ZBOnlieController::viewWillAppear(bool animated) {
    ListScreenFrame::viewWillAppear(animated);
    // The navigator has one delegate at a time and another screen may have set its own meanwhile,
    // so it is set again at each showing.
    KXNavigator::navigator().setDelegate(links_);
    if (ui::NavigationController* nav = navigationController())
        nav->navigationBar().setTintColor(shell::listChromeStyle().navBar);
    // Being loaded takes both the screen's flag and the forum's mark. If the mark was removed
    // while the screen was away, the flag falls and viewDidAppear loads again.
    if (isLoaded_ && !lists::hasForceRefreshed(onlineMarkKey(forumURL_))) isLoaded_ = false;
    // A link tapped before the screen was left does not swallow the next tap.
    openLink_ = false;
    if (people().table) {
        if (auto selected = people().table->indexPathForSelectedRow()) people().table->deselectRowAtIndexPath(*selected, true);
        // The screen may have been turned while another one covered it, so the frames are set
        // anew.
        people().table->setFrame(tablesFrame());
        if (people().refresh) people().refresh->setFrame(metrics_.refreshHeaderFrame(curW()));
    }
    updateLoadMoreView();
    UpdateLandScapeMode();
}

// Decides whether to load: a loaded list just gets its refresh button back, otherwise page 1 is
// asked for. When a load is already running, refreshContent returns at once and that load goes on.
void ZBOnlieController::viewDidAppear(bool animated) {
    ListScreenFrame::viewDidAppear(animated);
    if (isLoaded_) setRefreshButton();
    else refreshContent();
    // Reloads even while a load runs, and then shows what list_ still holds.
    if (people().table) people().table->reloadData();
    ZBDataManager::recordScreenView("forum-" + std::to_string(ShellState::currentForumID()) + "/people");
}

void ZBOnlieController::viewWillDisappear(bool animated) {
    ListScreenFrame::viewWillDisappear(animated);
    // A load may still be running when the screen goes; its label must not stay behind.
    // pageArrived posts the hiding again later.
    postHideLabel();
}

// ---- loading -----------------------------------------------------------------------

void ZBOnlieController::refreshContent() {
    // Tested before the button and label change, so a second request leaves the running load and
    // its display alone.
    if (loading_.load()) return;
    isLoaded_ = false;
    navigationItem().setRightBarButtonItem(shell::reoladingData());
    postShowLabel(onlineShown("Loading Online Users..."));
    // Page 1 replaces the list, but the old rows stay until the answer has come.
    startLoad(1);
}

// Asks for the page after the last one applied and tells whether it did. It refuses when the forum
// does not page, when no further page is expected, or while a load runs.
bool ZBOnlieController::loadMore() {
    if (!paging_ || !list_.canLoadMore || loading_.load()) return false;
    postShowLabel(onlineShown("Loading Online Users..."));
    if (people().footer)
        people().footer->setStateCurrentNumberTotalNumber(shell::EGORefreshTableBottomView::kStateLoading, list_.loaded,
                                                  list_.total);
    // list_.page moves on only when an answer is applied. If page 3 fails after page 2, it stays
    // 2, and the next pull asks for page 3 again.
    startLoad(list_.page + 1);
    return true;
}

void ZBOnlieController::startLoad(int64_t page) {
    // Test and claim in one atomic step, so two calls cannot both pass. pageArrived gives the
    // claim back, so each way out below has to end there.
    if (loading_.exchange(true)) return;
    beginLoadingUI();
    const ForumRef forum = ForumRef::of(this->forum().url);
    const bool canSee =
        ZBCacheManager::sharedInstance().LoadAccountConfigStringForumURL("account_canWhosOnLine", forum.url).boolValue();
    const bool paging = paging_;
    // Once the own record is known it is not asked for again by later loads.
    const bool meKnown = list_.hasMe();
    const std::string account = lists::currentAccountName(forum.url);
    // Values only: the list changes on the main thread, in pageArrived.
    core::Status started = core::runInBackground(
        core::weakOwner(*this),
        [forum, canSee, paging, page, meKnown, account] {
            Arrived a;
            // Without the right the member list is not asked for, yet the own record below still
            // may be.
            if (canSee) {
                a.asked = true;
                auto answer = ZBDataManager::shared().callMethodWithParas(forum, "get_online_users",
                                                                          onlineCallParams(paging, page));
                if (answer) a.page = readOnlinePage(*answer, forum.url);
                else a.error = answer.error();
            }
            // The extra call is made only for a signed-in account whose record is neither known
            // nor in the page just read. It is also possible after a failed list call, so the "Me"
            // row can appear although the members did not load.
            if (!meKnown && !account.empty() && !pageHoldsAccount(a.page.list, account)) {
                auto info = ZBDataManager::shared().callMethodWithParas(
                    forum, "get_user_info", std::vector<core::Value>{core::Value::data(account)});
                if (info) a.me = ownRecordFromUserInfo(account, *info);
            }
            return a;
        },
        [page](ZBOnlieController& s, Arrived a) { s.pageArrived(page, core::Result<Arrived>(std::move(a))); },
        "get_online_users");
    // A worker that did not start ends the same way as a failed call. Otherwise loading_ would
    // stay true and block every later load.
    if (!started.ok()) pageArrived(page, core::Result<Arrived>(started.error()));
}

// The one end of every load: success, failure, no right to see the list, or a worker that never
// started. The list is changed first, then the flags and the display, so the reload at the end
// reads the finished state.
void ZBOnlieController::pageArrived(int64_t page, core::Result<Arrived> answer) {
    ZB_ASSERT_MAIN_THREAD();
    const std::string account = lists::currentAccountName(forumURL_);
    std::optional<core::Error> error;
    // Two kinds of failure meet here: the task as a whole, and the list call inside a task that
    // otherwise ran.
    if (!answer) error = answer.error();
    else if (answer->error) error = answer->error;
    if (error) {
        // The list keeps what it showed.
        ZBDataManager::handleErrorAlertErrErrTitleOperation(shared_from_this(), *error, onlineShown("User Error"), 1);
    } else if (answer->asked) {
        // Rows are kept by position, so with a new page 1 the old ones would show the wrong
        // members. Later pages keep the rows already built.
        if (page <= 1) cells_.clear();
        const size_t from = applyOnlinePage(list_, std::move(answer->page), page, account);
        list_.page = page;
        // The names shown for login names, for the other screens of the forum.
        std::vector<std::pair<std::string, core::Value>> names;
        // The min keeps the subtraction from wrapping, as sizes are unsigned: a start of 25 in a
        // list of 20 reserves 0 rather than a huge number.
        names.reserve(list_.members.size() - std::min(from, list_.members.size()));
        for (size_t i = from; i < list_.members.size(); ++i)
            names.emplace_back(loginName(list_.members[i]), core::Value(shownName(list_.members[i])));
        (void)ZBCacheManager::sharedInstance().SaveForumConfigStringsUsersForumURL(names, forumURL_);
    } else if (page <= 1) {
        // Without the right to see who is online: no members, only "Me".
        cells_.clear();
        list_.members = core::Value::array();
        // Emptied along with the members, since rowAt reads both by the same index.
        list_.activity.clear();
        list_.loaded = list_.total = 0;
        list_.canLoadMore = false;
        list_.page = 1;
    }
    // Runs after a failed list call too, as long as the task itself ended well. hasMe is asked
    // again after the page was applied, so a record already in the list is kept.
    if (answer && answer->me.isDict() && !list_.hasMe()) list_.me = answer->me;
    // Set after a failure as well, together with the mark below. Coming back to the screen then
    // does not load by itself; the refresh button or a pull does.
    isLoaded_ = true;
    lists::setForceRefreshed(onlineMarkKey(forumURL_));
    // The pull header is closed only if it is the one showing a load; a load begun by the button
    // leaves it alone.
    if (people().refresh && people().refresh->isLoading() && people().table) people().refresh->refreshScrollViewDataSourceDidFinishLoading(*people().table);
    // The claim is given up once list_ is settled; from here on a refresh or a further page can
    // start.
    loading_.store(false);
    endLoadingUI();
    setRefreshButton();
    reloadShownTable();
    postHideLabel();
}

void ZBOnlieController::updateLoadMoreView() {
    // A forum that does not page gets no footer at all. Otherwise the footer is wanted only while
    // another page is expected and there are members above it.
    if (!people().table || !paging_) return;
    shell::replaceLoadMoreFooter(people().footer, people().table.get(), list_.canLoadMore && !list_.members.empty(), metrics_, curW(),
                                 onlineShown("Users"), list_.loaded, list_.total);
}

// ---- tables --------------------------------------------------------------------------

int ZBOnlieController::membersSection() const {
    // With an own record and five members the answer is 1, without the own record 0, without
    // members -1. As no real section is -1, callers can compare with it and simply find no match.
    if (list_.members.empty()) return -1;
    return list_.hasMe() ? 1 : 0;
}

int ZBOnlieController::sectionCount(ListTab& list) {
    // Gives 0, 1 or 2 and has to agree with membersSection. It also sets the separators, so an
    // empty table draws no lines.
    const int sections = (list_.hasMe() ? 1 : 0) + (list_.members.empty() ? 0 : 1);
    list.table->setSeparatorStyle(sections > 0 ? ui::TableViewCellSeparatorStyle::SingleLine
                                               : ui::TableViewCellSeparatorStyle::None);
    list.table->setSeparatorColor(shell::listChromeStyle().separator);
    return sections;
}

int ZBOnlieController::rowCount(ListTab&, int section) {
    // The members are tested first because they take section 0 when there is no own record. With
    // an own record and no members, membersSection is -1 and section 0 falls through to the one
    // "Me" row.
    if (section == membersSection()) return int(list_.members.size());
    return section == 0 && list_.hasMe() ? 1 : 0;
}

std::shared_ptr<ui::TableViewCell> ZBOnlieController::rowAt(ListTab&, const ui::IndexPath& indexPath) {
    const int row = indexPath.row;
    if (indexPath.section == membersSection() && row >= 0 && size_t(row) < list_.members.size()) {
        // Kept member rows come back; new ones are kept in order.
        if (size_t(row) < cells_.size()) return cells_[size_t(row)];
        std::shared_ptr<ui::TableViewCell> cell;
        // Fills the gap up to the asked row, so that index and member stay matched. With 3 rows
        // kept and row 5 asked for, rows 3, 4 and 5 are built and the last one is returned.
        for (size_t i = cells_.size(); i <= size_t(row); ++i) {
            const std::string& activity = list_.activity[i];
            // An empty activity is replaced here, since makeOnlineRow would take it for the "Me"
            // row.
            cell = makeOnlineRow(list_.members[i], activity.empty() ? onlineShown(kNoActivityText) : activity, curW(),
                                 avatars_.road(), avatars_.byUserID());
            cells_.push_back(cell);
        }
        return cell;
    }
    // The own row is not kept in cells_ but made at each request, so it follows list_.me and the
    // current width.
    if (indexPath.section == 0 && list_.hasMe()) return makeOnlineRow(list_.me, {}, curW(), avatars_.road(), avatars_.byUserID());
    // A path outside the list gets a blank cell instead of an index out of range.
    return std::make_shared<ui::TableViewCell>();
}

// A section that is not the members' one can only be "Me", so the second branch needs no further
// test.
std::shared_ptr<ui::View> ZBOnlieController::headerView(ListTab& list, int section) {
    const std::string text = section == membersSection()
                                 ? onlineHeaderText(list_.memberCount, list_.guestCount)
                                 : onlineShown("Me");
    return forums::makeSectionHeader(text, list.table->bounds().size.width);
}

void ZBOnlieController::openRow(int section, int row) {
    // A tap on a link also reaches the row. The flag is used up here, so one link swallows one row
    // tap and the next opens the profile again.
    if (openLink_) {
        // The tap that followed a link in the row's text.
        openLink_ = false;
        if (people().table)
            if (auto cell = people().table->cellForRowAtIndexPath(ui::IndexPath{section, row}))
                cell->setBackgroundColor(gfx::Color::clear());
        return;
    }
    if (section == membersSection() && row >= 0 && size_t(row) < list_.members.size())
        openMember(list_.members[size_t(row)]);
    else if (section == 0 && row == 0 && list_.hasMe())
        openMember(list_.me);
}

void ZBOnlieController::openMember(const core::Value& record) {
    ui::NavigationController* nav = navigationController();
    if (!nav) return;
    // The record goes along with the name; openMemberLink has only the name to pass.
    openMemberProfile(*nav, loginName(record), false, record);
}

// ---- links of the activity texts ------------------------------------------------------

void ZBOnlieController::openTopicLink(const std::string& topicID) {
    ui::NavigationController* nav = navigationController();
    // Checked before openLink_ is raised: a link that opens nothing must not swallow the next row
    // tap.
    if (!nav || topicID.empty()) return;
    openLink_ = true;
    shell::pushThreadViewControllerWithDict(*nav, core::Value{{"topic_id", topicID}}, 0, true, false, 1);
}

// Unlike a topic, a post is opened by number, so the id text is turned into an integer first.
void ZBOnlieController::openPostLink(const std::string& postID) {
    ui::NavigationController* nav = navigationController();
    if (!nav || postID.empty()) return;
    openLink_ = true;
    (void)shell::pushThreadViewControllerWithPostID(*nav, core::Value(postID).integerValue(), true, false);
}

void ZBOnlieController::openMemberLink(const std::string& userName) {
    ui::NavigationController* nav = navigationController();
    if (!nav || userName.empty()) return;
    openLink_ = true;
    // An activity text gives a name and no record.
    openMemberProfile(*nav, userName, false);
}

void ZBOnlieController::openWebLink(const std::string& address, bool longPress) {
    ui::NavigationController* nav = navigationController();
    if (!nav || address.empty()) return;
    openLink_ = true;
    // Tap and long press take the same road; the request carries which of the two it was.
    UINavigationControllerZubrik::openLink(*nav, UINavigationControllerZubrik::LinkRequest{address, longPress});
}

// ---- scrolling -----------------------------------------------------------------------

std::optional<shell::PullGesture::LoadMore> ZBOnlieController::pullMore(ListTab& list) {
    // Without paging there is nothing to offer for a pull upwards. With it, the footer is passed
    // as a plain pointer and may be null when none is shown.
    if (!paging_) return std::nullopt;
    return shell::PullGesture::LoadMore{list.footer.get(), list_.loaded, list_.total};
}

}  // namespace members
