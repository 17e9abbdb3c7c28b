/*
 * Shows a member's profile on three tabs: a grouped table of facts and actions, and the lists of
 * the member's topics and posts, each with its own loader. refreshTable takes what the cache holds
 * and starts a load when that is missing or the force-refresh mark is gone; startLoad calls the
 * forum on a worker, which stores the answer, and generalArrived or listArrived applies it on the
 * main thread. Lists keep records and rows one to one, one row to a section, so PrepareCells
 * follows a new or shortened list. Moderation results arrive at moderationResult, which changes
 * both lists and saves them.
 */
#include "members/ZBUserInfoController.h"

#include <algorithm>

#include "cells/ForumRows.h"
#include "cells/TopicCells.h"
#include "content/ZBIconLoader.h"
#include "core/Format.h"
#include "core/MainQueue.h"
#include "core/Settings.h"
#include "moderation/ModerationDialogs.h"
#include "moderation/ZBModeration.h"
#include "services/NSStringZubrik.h"
#include "services/Records.h"
#include "services/ShellState.h"
#include "services/UIImageZubrik.h"
#include "services/ZBCacheManager.h"
#include "services/ZBDataManager.h"
#include "shell/AppSettings.h"
#include "shell/ForumPush.h"
#include "shell/LinkOpening.h"
#include "shell/ScreenOnMain.h"
#include "shell/ScreenStyles.h"
#include "shell/SendFailure.h"
#include "shell/ShellText.h"
#include "shell/UIViewControllerZubrik.h"
#include "shell/ZBTableView.h"
#include "ui/ActionSheet.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/NavigationBar.h"
#include "ui/NavigationController.h"
#include "ui/TabBarController.h"

namespace members {

namespace {

std::string profileText(const char* text) { return NSStringZubrik::ZBdisplayInEnglish(text); }

// Takes a weak pointer, so a callback that is still waiting does not keep the screen alive.
void profileOnMain(const std::weak_ptr<ui::ViewController>& weak, std::function<void(ZBUserInfoController&)> fn) {
    shell::onMainWhileAlive<ZBUserInfoController>(weak, std::move(fn));
}

int tableTag(ProfileTab tab) {
    return tab == ProfileTab::General  ? ZBUserInfoController::kGeneralTableTag
           : tab == ProfileTab::Topics ? ZBUserInfoController::kTopicsTableTag
                                       : ZBUserInfoController::kPostsTableTag;
}

const char* listMethod(ProfileTab tab) {
    return tab == ProfileTab::General  ? "get_user_info"
           : tab == ProfileTab::Topics ? "get_user_topic"
                                       : "get_user_reply_post";
}

// Marks are kept by tab, member and forum, so loading one member's topics says nothing about that
// member's posts.
std::string markOf(ProfileTab tab, const std::string& name, const std::string& forumURL) {
    return tab == ProfileTab::General  ? generalMarkKey(name, forumURL)
           : tab == ProfileTab::Topics ? topicsMarkKey(name, forumURL)
                                       : postsMarkKey(name, forumURL);
}

// Meant for the two lists only: General would get the posts key. The callers rule General out
// first.
std::string listKeyOf(ProfileTab tab, const std::string& name) {
    return tab == ProfileTab::Topics ? topicsListKey(name) : postsListKey(name);
}

const char* loadingTextOf(ProfileTab tab) {
    return tab == ProfileTab::Topics ? "Loading Topics..." : "Loading Posts...";
}

// The label of a fact, custom-field or display-text row.
std::shared_ptr<ui::Label> rowLabel(const std::string& text, const gfx::Font& font, gfx::Color color,
                                    ui::TextAlign align, const ui::Rect& frame, const ProfileStyle& style) {
    auto label = std::make_shared<ui::Label>(text, frame);
    label->setFont(font);
    label->setTextColor(color);
    label->setHighlightedTextColor(style.highlighted);
    label->setBackgroundColor(style.clear);
    label->setNumberOfLines(0);
    label->setTextAlignment(align);
    return label;
}

// Measures with a throwaway label that has the same font and unlimited lines as rowLabel, so the
// height fits the text as it is later drawn. Very long texts are cut off at maxPostHeightLimit.
double measured(const std::string& text, const gfx::Font& font, double width) {
    ui::Label probe(text, ui::Rect(0, 0, width, 0));
    probe.setFont(font);
    probe.setNumberOfLines(0);
    return probe.heightWithin(width, double(shell::displayGlobals().maxPostHeightLimit));
}

}  // namespace

// ---- creation -----------------------------------------------------------------------------

std::shared_ptr<ZBUserInfoController> ZBUserInfoController::create(const core::Value& args) {
    auto screen = std::make_shared<ZBUserInfoController>();
    // The order matters: isOther_ decides whether a name is taken from the arguments, and
    // takeAccountNameWhenOwn needs both the flag and the name.
    screen->isOther_ = args["isOther"].boolValue();
    screen->hasHiddenTabbars_ = args["hasHiddenTabbars"].boolValue();
    screen->flags_.isBanned = args["isBanned"].boolValue();
    screen->flags_.canBeBanned = args["canBeBanned"].boolValue();
    // Another member's name is taken now, once, from the opener's "userName"
    // argument (a profile opened later must not turn this one into theirs).
    if (screen->isOther_) screen->userName_ = args["userName"].stringValue();
    screen->takeAccountNameWhenOwn();
    // The moderation object is given the screen as a shared pointer, which exists only after
    // construction, so this cannot move into the constructor.
    screen->moderation_ = moderation::ZBModeration::initWithViewController(screen);
    screen->observe();
    return screen;
}

ZBUserInfoController::ZBUserInfoController() : KeyedListScreen("ZBUserInfoController", "Profile", ProfileTab::General) {
    forumURL_ = this->forum().url;
    emptyView_ = shell::EmptyListView{kEmptyLabelTag};
    // A tab's number is its ProfileTab value. tabBarTabSelected casts the tapped index back to the
    // enum, so the order of the tabs and the enum must stay the same.
    for (ProfileTab t : {ProfileTab::General, ProfileTab::Topics, ProfileTab::Posts}) addTab(int(t));
}

ZBUserInfoController::~ZBUserInfoController() {
    // The chooser may outlive the screen while it is still presented, so it must lose its delegate
    // here.
    if (picker_) picker_->setImagePickerDelegate({});
    // The member's record is read again by the next profile of the member.
    if (!userName_.empty()) ZBCacheManager::sharedInstance().RemoveForumUserInfoUserName(forumURL_, userName_);
}

void ZBUserInfoController::observe() {
    observeNotices();
    moderation::observeOwnResults<ZBUserInfoController>(
        *this, resultNames(), observations_,
        [](ZBUserInfoController& s, const std::string& name, const moderation::ZBModerationResult& r) {
            s.moderationResult(name, r.key, r.result);
        });
}

std::string ZBUserInfoController::accountName() const { return lists::currentAccountName(forumURL_); }

bool ZBUserInfoController::forumFlag(const char* key) const {
    return ZBCacheManager::sharedInstance().LoadForumConfigStringForumURL(key, forumURL_).boolValue();
}

// Runs at creation and before each showing, because the account name can become known later. A
// name already set is not replaced, and isOther_ goes only from true to false. If the opener asked
// for another member who turns out to be the account, the profile changes to the own one.
void ZBUserInfoController::takeAccountNameWhenOwn() {
    const std::string account = accountName();
    if (!isOther_ && userName_.empty()) userName_ = account;
    // Another member whose name is the account's, in any case, is the own profile.
    if (isOwnProfileName(userName_, account)) isOther_ = false;
}

// ---- view ---------------------------------------------------------------------------------

void ZBUserInfoController::loadView() {
    ListScreenFrame::loadView();
    const ProfileStyle style = profileStyle();
    view()->setBackgroundColor(style.listBackground);
    auto self = std::dynamic_pointer_cast<ZBUserInfoController>(shared_from_this());
    // All three tables are made at once and one is visible. Changing the tab shows another table,
    // and each keeps its own contents meanwhile.
    for (ProfileTab t : {ProfileTab::General, ProfileTab::Topics, ProfileTab::Posts}) {
        ListTab& tab = list(t);
        const bool general = t == ProfileTab::General;
        tab.table = std::make_shared<shell::ZBTableView>(tablesFrame(), general ? ui::TableViewStyle::Grouped
                                                                                : ui::TableViewStyle::Plain);
        tab.table->setTag(tableTag(t));
        tab.table->setAutoresizingMask(ui::AutoresizeNone);
        tab.table->setBackgroundColor(general ? style.background : style.listBackground);
        tab.table->setDataSource(self);
        tab.table->setDelegate(self);
        tab.table->setHidden(t != shown_);
        view()->addSubview(tab.table);
    }
    UIViewControllerZubrik::SetTitleViewWidth(*this, profileText("Profile"), curW() - 170);
}

void ZBUserInfoController::prepareTableHeader(ListTab& t) {
    // Called at each showing but works once per table: the bar is not built again. The captions
    // depend on isOther_, which therefore has to be settled before, as viewWillAppear does.
    if (!t.table || t.bar) return;
    addSubTabBar(t, {"General", isOther_ ? "Topics" : "My Topics", isOther_ ? "Posts" : "My Posts"}, int(shown_));
    // Pulling the table down shows the strip's colour.
    auto strip = std::make_shared<ui::View>(ui::Rect(0, -200, std::max(curW(), curH()), 200));
    // The strip is as wide as the longer side of the screen, so it still covers the full width
    // after a turn. It lies from -200 to 0, just above the first row.
    strip->setBackgroundColor(shell::listChromeStyle().tabStrip);
    t.table->addSubview(strip);
}

ui::Rect ZBUserInfoController::tablesFrame() const {
    // The own calculation is used only when the opener said that the tab bars are hidden. On a
    // phone in landscape with a height of 320, the table is 320 - 45 = 275 high.
    if (!hasHiddenTabbars_) return ListScreenFrame::tablesFrame();
    const bool tablet = shell::ListMetrics::currentDevice() == shell::ListMetrics::Device::Tablet;
    const double cut = isPortrait_ ? (tablet ? 66 : 65) : (tablet ? 66 : 45);
    return ui::Rect(0, 0, curW(), curH() - cut);
}

void ZBUserInfoController::listLaidOut(ListTab& list) {
    // Topic and post rows are built for one width, so a new layout needs new ones. General builds
    // its cells at each request and needs nothing here.
    if (kindOf(list) != ProfileTab::General && !list.loader.rows().empty()) PrepareCells(kindOf(list));
}

void ZBUserInfoController::listsLaidOut() {
    UIViewControllerZubrik::SetTitleViewWidth(*this, profileText("Profile"), curW() - 170);
}

// The width the General rows are laid out in: on a tablet 70 points less than the screen, so 768
// gives 698. generalCell and rowHeight both use it, and must, or texts would not fit the measured
// heights.
double ZBUserInfoController::rowWidth() const {
    const bool tablet = shell::ListMetrics::currentDevice() == shell::ListMetrics::Device::Tablet;
    return curW() - (tablet ? 70 : 0);
}

void ZBUserInfoController::setRefreshButton() {
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    navigationItem().setRightBarButtonItem(
        ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::Refresh, [weak](ui::BarButtonItem&) {
            profileOnMain(weak, [](ZBUserInfoController& s) { s.refreshContent(); });
        }));
}

void ZBUserInfoController::setBusyButton() { navigationItem().setRightBarButtonItem(shell::reoladingData()); }

// ---- appearing ----------------------------------------------------------------------------

void ZBUserInfoController::viewWillAppear(bool animated) {
    ListScreenFrame::viewWillAppear(animated);
    if (ui::NavigationController* nav = navigationController())
        nav->navigationBar().setTintColor(shell::listChromeStyle().navBar);
    // Comes before the tab bars and the refresh below: the captions need isOther_, and
    // refreshTable returns at once while the name is empty.
    takeAccountNameWhenOwn();
    for (const auto& t : listTabs()) {
        if (t->table) t->table->setFrame(tablesFrame());
        prepareTableHeader(*t);
    }
    refreshTable();
    UpdateLandScapeMode();
}

void ZBUserInfoController::viewDidAppear(bool animated) {
    ListScreenFrame::viewDidAppear(animated);
    if (shell::ZBTableView* t = table(shown_); t && t->indexPathForSelectedRow())
        t->deselectRowAtIndexPath(*t->indexPathForSelectedRow(), true);
    ZBDataManager::recordScreenView("forum-" + std::to_string(ShellState::currentForumID()) + "/profile");
    appeared_ = true;
}

// ---- loading ------------------------------------------------------------------------------

void ZBUserInfoController::resetLoadedFlags() { markListsUnloaded(); }

// Brings the shown tab up to date from the cache and loads only if needed. It runs at each showing
// and each change of tab.
void ZBUserInfoController::refreshTable() {
    if (userName_.empty()) return;
    ZBCacheManager& cache = ZBCacheManager::sharedInstance();
    const ForumRef forum = ForumRef::of(this->forum().url);
    ListTab& t = list(shown_);
    // The mark tells whether a kept answer still counts; other code can drop it to force a load.
    const bool marked = lists::hasForceRefreshed(markOf(shown_, userName_, forumURL_));
    if (shown_ == ProfileTab::General) {
        // The cached record is used even when its mark is gone, so there are facts to draw while
        // the new answer is under way.
        const core::Value cached = cache.LoadForumUserInfoUserName(forum, userName_);
        if (cached.isDict()) {
            userRecord_ = cached;
            const records::MemberRecord member(cached);
            customFields_ = member.customFieldList();
            displayText_ = member.displayText();
        }
        // Something must be there and the mark must stand. A cached record without the mark gives
        // (false || true) && false = false, so a load starts; with the mark the cache is enough
        // and no call is made.
        t.loader.setLoaded((t.loader.isLoaded() || cached.isDict()) && marked);
        if (!t.loader.isLoaded() && !t.loader.isLoading()) startLoad(ProfileTab::General);
    } else {
        const core::Value cached = cache.LoadForumArrayKeyForumID(forum, listKeyOf(shown_, userName_), core::Value());
        // While a load runs the records are left alone, since its answer is about to replace them.
        if (cached.isArray() && !t.loader.isLoading()) {
            t.loader.records() = cached;
            // The rows always match the records one to one.
            PrepareCells(shown_);
        }
        t.loader.setLoaded((t.loader.isLoaded() || cached.isArray()) && marked);
        if (!t.loader.isLoaded() && !t.loader.isLoading()) {
            postShowLabel(profileText(loadingTextOf(shown_)));
            startLoad(shown_);
        }
    }
    // With a load under way the rest is left to generalArrived or listArrived, which reload the
    // table and set the button themselves.
    if (!t.loader.isLoaded()) return;
    setRefreshButton();
    reloadShownTable();
    checkEmpty();
    core::Settings& settings = core::Settings::shared();
    // The setting is cleared before the row goes, so one deletion takes away one row. The position
    // comes from the last openRow or menu and is checked, because the list may have become shorter
    // since.
    if (shown_ != ProfileTab::General && settings.boolForKey("DeleteBgRefresh")) {
        // The thread opened last from this list removed its topic.
        settings.set("DeleteBgRefresh", core::Value(false));
        view()->setUserInteractionEnabled(false);
        if (moderationTopicIndex_ >= 0 && size_t(moderationTopicIndex_) < t.loader.records().size())
            removeRowAt(shown_, size_t(moderationTopicIndex_));
        view()->setUserInteractionEnabled(true);
    }
}

void ZBUserInfoController::refreshContent() {
    setBusyButton();
    if (userName_.empty()) return;
    ListTab& t = list(shown_);
    // A second request during a load changes nothing further; the running load puts the refresh
    // button back when it ends.
    if (t.loader.isLoading()) return;
    // While not loaded, checkEmpty keeps the text about no topics or posts away, so an empty list
    // does not claim to be final during the load.
    t.loader.setLoaded(false);
    if (shown_ != ProfileTab::General) postShowLabel(profileText(loadingTextOf(shown_)));
    startLoad(shown_);
}

void ZBUserInfoController::startLoad(ProfileTab which) {
    ListTab& t = list(which);
    // The name is tested first, so nothing is claimed without it. claim() stops a second load of
    // the same tab, while the other tabs have loaders of their own and can load at the same time.
    if (userName_.empty() || !t.loader.claim()) return;
    beginLoadingUI();
    setBusyButton();
    // Forum, name and method are copied here on the main thread; the worker does not touch the
    // screen.
    const ForumRef forum = ForumRef::of(this->forum().url);
    const std::string name = userName_;
    const std::string method = listMethod(which);
    // The worker keeps the answer in the cache store under the forum bound
    // now; the screen takes it on the main thread.
    core::Status started = core::runInBackground(
        core::weakOwner(*this),
        [forum, name, method, which] {
            core::Result<core::Value> answer = ZBDataManager::shared().callMethodWithParas(
                forum, method, std::vector<core::Value>{core::Value::data(core::Bytes(name.begin(), name.end()))});
            // A failed call is passed on without a write, so what the cache held stays usable.
            if (!answer.ok()) return answer;
            ZBCacheManager& cache = ZBCacheManager::sharedInstance();
            // Only an answer of the expected kind is stored. An empty list is not, so a list
            // stored earlier remains in the cache.
            if (which == ProfileTab::General && answer.value().isDict())
                ZBCacheManager::noteWrite(cache.SaveForumUserInfoForumURLUserName(answer.value(), forum, name));
            else if (which != ProfileTab::General && answer.value().isArray() && !answer.value().empty())
                ZBCacheManager::noteWrite(
                    cache.SaveForumArrayForumURLKeyForumID(answer.value(), forum, listKeyOf(which, name), core::Value()));
            return answer;
        },
        [which, forum](ZBUserInfoController& s, core::Result<core::Value> answer) {
            // The tab is the one the load was started for, which need not be the one shown by now.
            if (which == ProfileTab::General)
                s.generalArrived(forum, std::move(answer));
            else
                s.listArrived(which, forum, std::move(answer));
        },
        method);
    // A worker that did not start goes through the same ending as a failed call. Otherwise the
    // claimed loader would count as loading for good, and the tab could not be loaded again.
    if (started.ok()) return;
    if (which == ProfileTab::General)
        generalArrived(forum, core::Result<core::Value>(started.error()));
    else
        listArrived(which, forum, core::Result<core::Value>(started.error()));
}

void ZBUserInfoController::generalArrived(const ForumRef& forum, core::Result<core::Value> answer) {
    ListTab& t = list(ProfileTab::General);
    if (!answer.ok()) {
        // generalState turns this into Failed until a later load succeeds. The record and custom
        // fields from before are not thrown away.
        isError_ = true;
        ZBDataManager::handleErrorAlertErrErrTitleOperation(shared_from_this(), answer.error(),
                                                            profileText("User Error"), 1);
    } else {
        isError_ = false;
        const core::Value& info = answer.value();
        if (info.isDict()) {
            // Set only for a real record. After a failure no mark is added, so if none stood
            // before, the next refreshTable loads again although the loader is set to loaded
            // below.
            lists::setForceRefreshed(generalMarkKey(userName_, forum.url));
            userRecord_ = info;
            const records::MemberRecord member(info);
            customFields_ = member.customFieldList();
            displayText_ = member.displayText();
            // An answer without a display name leaves the earlier one in place.
            if (member.hasDisplayName()) displayName_ = member.displayName();
            const int64_t level =
                ZBCacheManager::sharedInstance().LoadForumConfigStringForumURL("plugin_APILevelKey", forumURL_).integerValue();
            // The rights and flags behind the action rows are taken from the answer, judged by the
            // forum's API level read just above.
            applyUserInfo(flags_, info, level);
            // A new picture shows: the header reads the address again.
            if (const std::string icon = member.iconURL(); !icon.empty() && iconLoader_)
                iconLoader_->removeIconWithUrl(icon);
        }
    }
    // A failed load ends as loaded too: the tab is no longer waiting, and generalState tells the
    // two cases apart by isError_.
    t.loader.setLoaded(true);
    t.loader.endLoading();
    endLoadingUI();
    // A failed load shows its "Error" rows too.
    reloadShownTable();
    // During an upload the busy button has to stay; the end of the upload sets the button itself
    // or starts a refresh.
    if (!uploading_) setRefreshButton();
}

void ZBUserInfoController::listArrived(ProfileTab which, const ForumRef& forum, core::Result<core::Value> answer) {
    ListTab& t = list(which);
    if (!answer.ok()) {
        // The list shown before stays, on either tab.
        ZBDataManager::handleErrorAlertErrErrTitleOperation(shared_from_this(), answer.error(),
                                                            profileText("User Error"), 1);
    } else if (answer.value().isArray()) {
        // An empty array is a valid answer and clears the list, but it sets no mark. An answer
        // that is no array leaves records and rows as they were.
        t.loader.records() = core::Value::array();
        if (!answer.value().empty()) {
            t.loader.records() = answer.value();
            lists::setForceRefreshed(markOf(which, userName_, forum.url));
        }
        // The sections are counted from the rows, so these have to be rebuilt before the reload is
        // posted.
        PrepareCells(which);
        postReload();
    }
    // Has to come before checkEmpty, which shows its text only for a list that is loaded.
    t.loader.setLoaded(true);
    t.loader.endLoading();
    endLoadingUI();
    checkEmpty();
    postHideLabel();
    if (!uploading_) setRefreshButton();
}

// ---- rows -----------------------------------------------------------------------------------

void ZBUserInfoController::PrepareCells(ProfileTab which) {
    // General has no kept rows. For the two lists this rebuilds every row from the records, and is
    // needed after anything that changes their number or contents.
    if (which == ProfileTab::General) return;
    ListTab& t = list(which);
    // The topic row's layout for both lists (post rows too, 100 points high),
    // the excerpt without the program's signature; no author goes to the
    // forum's table of names.
    forums::TopicCellOptions options = forums::currentTopicCellOptions(curW(), forum().url, iconLoader_);
    options.withoutSignature = true;
    // Post rows are given the profile's own name and picture address, both from this screen's
    // state.
    const std::string memberIcon = records::MemberRecord(userRecord_).iconURL();
    Cells rows;
    // One row per record, in the same order, so a section number serves as the index into both.
    for (const core::Value& r : t.loader.records().items()) {
        const core::Value shownRecord =
            which == ProfileTab::Topics ? rowRecordForTopic(r) : rowRecordForPost(r, userName_, memberIcon);
        rows.push_back(forums::makeTopicCell(shownRecord, options));
    }
    // The rows are handed over in one step when complete, so the loader never holds a half-built
    // list.
    t.loader.setRows(std::move(rows));
}

void ZBUserInfoController::checkEmpty() {
    if (shown_ == ProfileTab::General) return;
    ListTab& t = list(shown_);
    if (!t.table) return;
    // The text goes away when there are records, and also while the answer is still open. Only a
    // loaded, empty list gets it.
    if (!t.loader.records().empty() || !t.loader.isLoaded()) {
        emptyView_.clear(*t.table);
        return;
    }
    // The parts are joined by a blank: for the name "Anna" on the Topics tab the text ends in "by
    // Anna".
    const std::string text = core::format(
        "%@ %@", {core::Value(profileText(shown_ == ProfileTab::Topics ? "There are no topics by" : "There are no posts by")),
                  core::Value(userName_)});
    emptyView_.show(*t.table, text, true, metrics_, lists::rotation::extent(isPortrait_), isPortrait_);
}

// ---- tabs -----------------------------------------------------------------------------------

void ZBUserInfoController::tabBarTabSelected(KXTabBar&, int index) {
    // A tap on the current tab does nothing, and an index outside 0 to 2 must not reach the cast
    // to ProfileTab below.
    if (index == selectedTabIndex_ || index < 0 || index > 2) return;
    ZBDataManager::recordScreenView("forum-" + std::to_string(ShellState::currentForumID()) + "/profile");
    selectedTabIndex_ = index;
    if (userName_.empty()) return;
    // Set before refreshTable, which works on whatever tab shown_ names.
    shown_ = ProfileTab(index);
    setSelectedTabBarIndex(shown_);
    refreshTable();
}

void ZBUserInfoController::setSelectedTabBarIndex(ProfileTab which) {
    showOnly(list(which), int(which));
    selectedTabIndex_ = int(which);
}

// ---- General table ----------------------------------------------------------------------------

GeneralState ZBUserInfoController::generalState() const {
    // Failure is tested first, because generalArrived marks a failed load as loaded as well.
    if (isError_) return GeneralState::Failed;
    return list(ProfileTab::General).loader.isLoaded() ? GeneralState::Loaded : GeneralState::Loading;
}

// Worked out anew at each call from the flags and the stored account rights. The row count, the
// cell and the tap all ask here, so the same position means the same action as long as the rights
// do not change in between.
std::vector<ActionRow> ZBUserInfoController::actionRows() const {
    ZBCacheManager& cache = ZBCacheManager::sharedInstance();
    auto right = [&](const char* key) { return cache.LoadAccountConfigStringForumURL(key, forumURL_).boolValue(); };
    ActionRights rights;
    rights.isOther = isOther_;
    rights.acceptPM = flags_.acceptPM;
    // Sending a message needs both account rights; one alone is not enough.
    rights.accountCanPM = right("account_canPM") && right("account_canSendPM");
    rights.canUploadAvatar = right("account_uploadAvatarKey");
    rights.canBeBanned = flags_.canBeBanned;
    rights.isBanned = flags_.isBanned;
    return members::actionRows(rights);
}

std::shared_ptr<ui::View> ZBUserInfoController::makeHeaderView(double width) {
    const ProfileStyle style = profileStyle();
    auto outer = std::make_shared<ui::View>(ui::Rect(0, 0, width, 149));
    // The display name is preferred, and the login name stands in until one is known.
    const std::string name = displayName_.empty() ? userName_ : displayName_;
    auto label = rowLabel(name, style.nameFont, style.title, ui::TextAlign::Center, ui::Rect(0, 55, width, 0), style);
    // rowLabel allows any number of lines, but the header keeps the name to one.
    label->setNumberOfLines(1);
    const double nameHeight = label->sizeThatFits({width, 1000}).height;
    label->setFrame(ui::Rect(0, 55, width, nameHeight));
    const double avatarSide = 44;
    auto container = std::make_shared<ui::View>(ui::Rect(0, 14, width, nameHeight + 50));
    // Avatar and frame share one centre. At width 320 the avatar runs from 138 to 182 and the
    // frame from 135 to 185, 3 points more on each side.
    auto avatar = std::make_shared<ui::ImageView>(ui::Rect(width / 2 - avatarSide / 2, 3, avatarSide, avatarSide));
    avatar->setTag(kAvatarViewTag);
    avatar->setContentMode(ui::ContentMode::AspectFill);
    avatar->setClipsToBounds(true);
    // Stands in until the icon loader has the member's picture, and stays if the record has no
    // address.
    avatar->setImage(UIImageZubrik::getImageWithFileNameAndExtention("avatar50x50", "png"));
    auto frame = std::make_shared<ui::ImageView>(ui::Rect(width / 2 - 25, 0, 50, 50));
    frame->setContentMode(ui::ContentMode::AspectFill);
    frame->setClipsToBounds(true);
    frame->setBackgroundColor(style.clear);
    frame->setImage(UIImageZubrik::getImageWithFileNameAndExtention("frame50x50", "png"));
    container->addSubview(avatar);
    container->addSubview(frame);
    label->setFrame(ui::Rect(0, 55, width, nameHeight));
    container->addSubview(label);
    const records::MemberRecord member(userRecord_);
    if (const std::string icon = member.iconURL(); !icon.empty() && iconLoader_)
        iconLoader_->getIconFromURLIconViewIconURL(userName_, avatar, icon);
    // At width 320 the avatar's lower right corner is at 182, 47. The mark starts at 167, 32 and,
    // being 10 points wide, ends 5 points short of the corner each way.
    if (member.isOnline()) {
        // The online mark sits 15 points in from the avatar's lower right corner.
        auto mark = std::make_shared<ui::View>(ui::Rect(avatar->frame().maxX() - 15, avatar->frame().maxY() - 15, 10, 10));
        mark->setTag(kOnlineMarkTag);
        mark->setBackgroundColor(style.onlineMark);
        mark->setUserInteractionEnabled(false);
        mark->setAccessibilityLabel(profileText("Online"));
        container->addSubview(mark);
    }
    outer->addSubview(container);
    return outer;
}

std::shared_ptr<ui::TableViewCell> ZBUserInfoController::generalCell(const ui::IndexPath& path) {
    const ProfileStyle style = profileStyle();
    // Sections depend on the current state, so they are asked for again here, and a path that no
    // longer fits gets a blank cell.
    const std::vector<GeneralSection> list = sections();
    auto cell = std::make_shared<ui::TableViewCell>();
    cell->setBackgroundColor(style.clear);
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    if (path.section < 0 || size_t(path.section) >= list.size() || path.row < 0) return cell;
    const double w = rowWidth();
    const std::string name = displayName_.empty() ? userName_ : displayName_;
    // Puts the caption, aligned right, in the left half and the value, aligned left, in the right
    // half. At w = 320 both are 130 wide: the caption from 10 to 140, the value from 160 to 290.
    // rowHeight measures with the same width and has to change along with this.
    auto pair = [&](const FactRow& row) {
        cell->contentView().addSubview(rowLabel(row.caption, style.captionFont, style.caption, ui::TextAlign::Right,
                                                ui::Rect(10, 12, w / 2 - 30, measured(row.caption, style.captionFont, w / 2 - 30)),
                                                style));
        cell->contentView().addSubview(rowLabel(row.value, style.valueFont, style.title, ui::TextAlign::Left,
                                                ui::Rect(w / 2, 12, w / 2 - 30, measured(row.value, style.valueFont, w / 2 - 30)),
                                                style));
    };
    switch (list[size_t(path.section)]) {
        case GeneralSection::Actions: {
            const std::vector<ActionRow> rows = actionRows();
            if (size_t(path.row) >= rows.size()) break;
            const ActionRow row = rows[size_t(path.row)];
            auto label = rowLabel(actionRowText(row, name), style.actionFont,
                                  row == ActionRow::Banned ? style.caption : style.action, ui::TextAlign::Center,
                                  ui::Rect(10, 0, w - 40, kActionRowHeight), style);
            label->setNumberOfLines(1);
            cell->contentView().addSubview(label);
            // The row for a banned member only states a fact, so it shows no selection.
            if (row != ActionRow::Banned) cell->setSelectionStyle(ui::TableViewCellSelectionStyle::Blue);
            break;
        }
        case GeneralSection::Facts: {
            const std::vector<FactRow> rows = factRows(userRecord_, userName_, generalState());
            // The row count for facts is fixed at 3, so the size is checked here; a missing fact
            // leaves an empty row.
            if (size_t(path.row) < rows.size()) pair(rows[size_t(path.row)]);
            break;
        }
        case GeneralSection::Additional:
            // Without custom fields this section shows the display text instead, by falling
            // through to the next case. rowCount and rowHeight treat the empty list the same way.
            if (!customFields_.empty()) {
                const std::vector<FactRow> rows = customFieldRows(customFields_, generalState());
                if (size_t(path.row) < rows.size()) pair(rows[size_t(path.row)]);
                break;
            }
            [[fallthrough]];
        case GeneralSection::Other:
            cell->contentView().addSubview(rowLabel(displayText_, style.valueFont, style.title, ui::TextAlign::Left,
                                                    ui::Rect(10, 12, w - 30, measured(displayText_, style.valueFont, w - 30)),
                                                    style));
            break;
    }
    return cell;
}

// ---- tables -----------------------------------------------------------------------------------

int ZBUserInfoController::sectionCount(ListTab& list) {
    const ProfileTab which = kindOf(list);
    if (which == ProfileTab::General) return int(sections().size());
    // Each topic or post is a section of its own with one row. This is what lets headerView put a
    // forum name between any two of them.
    const int n = int(list.loader.rows().size());
    ui::TableView& tableView = *list.table;
    tableView.setSeparatorStyle(n > 0 ? ui::TableViewCellSeparatorStyle::SingleLine
                                      : ui::TableViewCellSeparatorStyle::None);
    tableView.setSeparatorColor(shell::listChromeStyle().separator);
    tableView.setBackgroundColor(profileStyle().listBackground);
    return n;
}

int ZBUserInfoController::rowCount(ListTab& l, int section) {
    const ProfileTab which = kindOf(l);
    // One row for each section that has a built cell, none outside that range.
    if (which != ProfileTab::General) return section >= 0 && size_t(section) < l.loader.rows().size() ? 1 : 0;
    const std::vector<GeneralSection> list = sections();
    if (section < 0 || size_t(section) >= list.size()) return 0;
    switch (list[size_t(section)]) {
        case GeneralSection::Actions: return int(actionRows().size());
        case GeneralSection::Facts: return 3;
        // The single row for an empty list is the display text that generalCell puts there.
        case GeneralSection::Additional: return customFields_.empty() ? 1 : int(customFields_.size());
        case GeneralSection::Other: return 1;
    }
    return 0;
}

std::shared_ptr<ui::TableViewCell> ZBUserInfoController::rowAt(ListTab& l, const ui::IndexPath& indexPath) {
    if (kindOf(l) == ProfileTab::General) return generalCell(indexPath);
    // List cells come ready-made from PrepareCells and are shared with the loader, so restyling
    // one in openRow shows at once.
    const Cells& cells = l.loader.rows();
    if (indexPath.section >= 0 && size_t(indexPath.section) < cells.size()) return cells[size_t(indexPath.section)];
    return std::make_shared<ui::TableViewCell>();
}

double ZBUserInfoController::rowHeight(ListTab& l, const ui::IndexPath& indexPath) {
    if (kindOf(l) != ProfileTab::General) return forums::kTopicRowHeight;
    const std::vector<GeneralSection> list = sections();
    // Until the load has ended the texts are not final, so every row gets the plain height. The
    // member function is called through "this" because the local "list" hides its name.
    if (!this->list(ProfileTab::General).loader.isLoaded() || indexPath.section < 0 || size_t(indexPath.section) >= list.size())
        return kActionRowHeight;
    const ProfileStyle style = profileStyle();
    const double w = rowWidth();
    auto pairHeight = [&](const FactRow& r) {
        // The taller of the two texts decides. The labels start at 12, so the 22 extra points
        // leave 10 below: a value 60 points high asks for 82, and anything below kActionRowHeight
        // is raised to it.
        return std::max(kActionRowHeight, std::max(measured(r.caption, style.captionFont, w / 2 - 30),
                                                   measured(r.value, style.valueFont, w / 2 - 30)) + 22);
    };
    // A negative row becomes 0 before the cast; as an unsigned number it would turn into a huge
    // index.
    const size_t row = size_t(std::max(0, indexPath.row));
    switch (list[size_t(indexPath.section)]) {
        case GeneralSection::Actions: return kActionRowHeight;
        case GeneralSection::Facts: {
            const std::vector<FactRow> rows = factRows(userRecord_, userName_, generalState());
            return row < rows.size() ? pairHeight(rows[row]) : kActionRowHeight;
        }
        case GeneralSection::Additional:
            if (!customFields_.empty()) {
                const std::vector<FactRow> rows = customFieldRows(customFields_, generalState());
                return row < rows.size() ? pairHeight(rows[row]) : kActionRowHeight;
            }
            [[fallthrough]];
        case GeneralSection::Other:
            // Uses w - 30, the width generalCell gives the display text, and the same 22 points of
            // margin.
            return std::max(kActionRowHeight, measured(displayText_, style.valueFont, w - 30) + 22);
    }
    return kActionRowHeight;
}

double ZBUserInfoController::headerHeight(ListTab& l, int section) {
    if (kindOf(l) == ProfileTab::General) return section == 0 ? kHeaderHeight : kSectionTitleHeight;
    const core::Value& records = l.loader.records();
    if (section < 0 || size_t(section) >= records.size()) return 0;
    const std::string forumName = records::TopicRecord(records[size_t(section)]).forumName();
    // A heading appears only where the forum name changes. For records from forums A, A and B,
    // sections 0 and 2 get one and section 1 gets height 0.
    if (section > 0 && records::TopicRecord(records[size_t(section) - 1]).forumName() == forumName) return 0;
    return forums::kSectionHeaderHeight;
}

std::optional<std::string> ZBUserInfoController::headerTitle(ListTab& l, int section) {
    if (kindOf(l) != ProfileTab::General) return std::nullopt;
    const std::vector<GeneralSection> list = sections();
    // Section 0 has the avatar view from headerView as its heading, so titles begin with section
    // 1.
    if (section < 1 || size_t(section) >= list.size()) return std::nullopt;
    const std::string title = generalSectionTitle(list[size_t(section)]);
    if (title.empty()) return std::nullopt;
    return title;
}

std::shared_ptr<ui::View> ZBUserInfoController::headerView(ListTab& l, int section) {
    const double width = l.table->bounds().size.width;
    if (kindOf(l) == ProfileTab::General) return section == 0 ? makeHeaderView(width) : nullptr;
    // A height above 0 also means that the section lies within the records, so the index below
    // needs no test of its own.
    if (headerHeight(l, section) <= 0) return nullptr;
    const std::string forumName = records::TopicRecord(l.loader.records()[size_t(section)]).forumName();
    return forums::makeSectionHeader(core::format("@ %@", {core::Value(forumName)}), width);
}

void ZBUserInfoController::rowTapped(ListTab& l, const ui::IndexPath& indexPath) {
    const ProfileTab which = kindOf(l);
    if (which != ProfileTab::General) {
        // Taps count only for the table of the shown tab, since openRow takes its records from
        // shown_. The section is the record's position.
        if (which == shown_) openRow(indexPath.section);
        return;
    }
    // The highlight is taken away after half a second, by which time the screen may be gone, hence
    // the weak pointer.
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    (void)core::MainQueue::shared().after(0.5, [weak, indexPath] {
        profileOnMain(weak, [indexPath](ZBUserInfoController& s) {
            if (shell::ZBTableView* t = s.table(ProfileTab::General)) t->deselectRowAtIndexPath(indexPath, true);
        });
    }, weak);
    // Taps outside section 0 merely lose their highlight. Once the member is banned, no action row
    // reacts.
    if (indexPath.section != 0 || flags_.isBanned) return;
    const std::vector<ActionRow> rows = actionRows();
    if (indexPath.row < 0 || size_t(indexPath.row) >= rows.size()) return;
    switch (rows[size_t(indexPath.row)]) {
        case ActionRow::ChangePicture: uploadAvatar(); break;
        case ActionRow::SendMessage: compose(); break;
        case ActionRow::Ban: banMember(); break;
        case ActionRow::Banned: break;
    }
}

void ZBUserInfoController::detailTapped(ListTab& l, const ui::IndexPath& indexPath) {
    const ProfileTab which = kindOf(l);
    // Works like a tap on a list row: the section is the position, and only the shown list
    // answers.
    if (which != ProfileTab::General && which == shown_) presentModerationMenu(indexPath.section);
}

// ---- actions ----------------------------------------------------------------------------------

void ZBUserInfoController::compose() {
    const bool xenForo = forumFlag("plugin_isXenForoForum");
    core::Value recipients = core::Value::array();
    recipients.push(core::Value(userName_));
    // The composer is made by its registered name, and the pointer is tested before it is shown.
    // It gets a navigation controller of its own because it is presented, not pushed.
    auto composer = shell::makeScreen("ZBConversationComposeController",
                                      core::Value{{"MCType", int64_t(xenForo ? 0 : 4)}, {"recipients", recipients}});
    if (!composer) return;
    presentViewController(shell::navigationFor(composer), true);
}

void ZBUserInfoController::banMember() {
    // Only starts the ban. flags_.isBanned changes later, in moderationResult, when the forum has
    // accepted it.
    if (moderation_) moderation_->banUserShowActivity(userName_, true);
}

void ZBUserInfoController::openRow(int position) {
    ListTab& t = list(shown_);
    if (shown_ == ProfileTab::General || position < 0 || size_t(position) >= t.loader.records().size()) return;
    // A copy, because it may be changed here and is then handed to the thread screen.
    core::Value record = t.loader.records()[size_t(position)];
    // Remembered before the record is marked as read, since the thread screen is still told that
    // the topic was unread.
    const bool unread = records::TopicRecord(record).hasNewPost();
    if (unread) {
        // Read at once, in the list at the tapped row's own place.
        record.set("new_post", core::Value("0"));
        t.loader.records().setAt(size_t(position), record);
        // One cell is restyled in place, which spares rebuilding the whole list for one changed
        // field.
        if (size_t(position) < t.loader.rows().size()) forums::restyleTopicCellAsRead(*t.loader.rows()[size_t(position)]);
    }
    // refreshTable uses this position to remove the row if the thread gets deleted while it is
    // open.
    moderationTopicIndex_ = position;
    moderationTab_ = shown_;
    ui::NavigationController* nav = navigationController();
    if (!nav) return;
    if (shown_ == ProfileTab::Topics) {
        UINavigationControllerZubrik::openThread(
            *nav, UINavigationControllerZubrik::ThreadRequest{record, forumFlag("plugin_gotoUnread") ? 2 : 0, unread,
                                                              false});
    } else {
        shell::pushThreadViewControllerWithDict(*nav, record, forumFlag("plugin_gotoPost") ? 1 : 0, unread, false, 1);
    }
}

void ZBUserInfoController::presentModerationMenu(int position) {
    ListTab& t = list(shown_);
    if (shown_ == ProfileTab::General || position < 0 || size_t(position) >= t.loader.records().size()) return;
    const core::Value& record = t.loader.records()[size_t(position)];
    const std::vector<MenuEntry> entries = moderationMenu(record, shown_);
    const std::string title =
        shown_ == ProfileTab::Posts
            ? profileText("Moderate Post")
            : core::format(profileText("Moderate <%@>"), {core::Value(records::TopicRecord(record).title())});
    moderationSheet_ = std::make_shared<ui::ActionSheet>(title);
    // The buttons are added in the order of the entries, so a button's index is also the index of
    // its action. "Cancel" has to come after them or the indexes would shift.
    for (const MenuEntry& e : entries) moderationSheet_->addButtonWithTitle(e.title);
    moderationSheet_->setCancelButtonIndex(moderationSheet_->addButtonWithTitle(profileText("Cancel")));
    moderationSheet_->setTag(kModerationSheetTag);
    // The handler runs after this method has returned, so it captures its own copy of the actions.
    std::vector<MenuAction> actions;
    for (const MenuEntry& e : entries) actions.push_back(e.action);
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    moderationSheet_->setClickedHandler([weak, actions](ui::ActionSheet& sheet, int index) {
        auto s = std::dynamic_pointer_cast<ZBUserInfoController>(weak.lock());
        if (!s) return;
        // Called for every answer, "Cancel" included; otherwise the back button would stay hidden.
        s->sheetAnswered();
        // "Cancel" and any index without an action end here.
        if (index < 0 || index == sheet.cancelButtonIndex() || size_t(index) >= actions.size()) return;
        s->runMenuAction(actions[size_t(index)]);
    });
    // Position and tab are fixed now, and runMenuAction reads them when the answer comes.
    moderationTopicIndex_ = position;
    moderationTab_ = shown_;
    // The screen stays while the menu is open.
    navigationItem().setHidesBackButton(true);
    if (auto right = navigationItem().rightBarButtonItem()) right->setEnabled(false);
    // Inside a tab bar controller the sheet is shown over that controller's view, otherwise over
    // the screen's own.
    ui::ViewController* holder = tabBarController();
    moderationSheet_->showInView(holder ? *holder->view() : *view());
}

// Undoes the two locks presentModerationMenu puts on the navigation item, so both methods must
// change together.
void ZBUserInfoController::sheetAnswered() {
    navigationItem().setHidesBackButton(false);
    if (auto right = navigationItem().rightBarButtonItem()) right->setEnabled(true);
}

void ZBUserInfoController::runMenuAction(MenuAction action) {
    const ListTab& t = list(moderationTab_);
    // The list may have been loaded again while the sheet was open, so the remembered position is
    // checked once more.
    if (moderationTopicIndex_ < 0 || size_t(moderationTopicIndex_) >= t.loader.records().size() || !moderation_) return;
    const core::Value record = t.loader.records()[size_t(moderationTopicIndex_)];
    const bool posts = moderationTab_ == ProfileTab::Posts;
    // The key names the item for the forum. Results come back with a key too, and moderationResult
    // finds the record by it, not by position.
    const std::string key = actionKey(record, moderationTab_, action, userName_);
    // The arguments for the move picker come from a lambda, so they are built only on request. It
    // captures the local variables by reference and must therefore not be called after this method
    // has returned.
    moderation::runRowAction(*moderation_, shared_from_this(),
                             {.action = action, .key = key, .post = posts, .record = record, .forumURL = forumURL_},
                             [&] {
                                 return moderation::MovePickerArgs{.moveType = 0,
                                                                   .itemID = key,
                                                                   .itemTitle = records::TopicRecord(record).title(),
                                                                   .itemForumID = records::TopicRecord(record).forumID(),
                                                                   .moderation = moderation_};
                             });
}

// ---- moderation results -------------------------------------------------------------------------

void ZBUserInfoController::moderationResult(const std::string& name, const std::string& key, bool accepted) {
    // A refused action leaves lists and flags untouched, and so does a result name without a known
    // code.
    if (!accepted) return;
    const std::optional<int> code = resultCode(name);
    if (!code) return;
    if (*code == kStickTopic || *code == kUnstickTopic) {
        moderation::markStickiesChanged();
    }
    // A result can arrive before the view has been loaded; isViewLoaded is asked first so that
    // this does not touch a view that is not there. Input is off while records, rows and table are
    // being changed.
    if (ui::View* root = isViewLoaded() ? view() : nullptr) root->setUserInteractionEnabled(false);
    const forumweb::ForumSystemFlags forum = forumweb::forumSystemFlags(forumURL_);
    // Every list holding the item changes, whichever tab is shown.
    for (ProfileTab which : {ProfileTab::Topics, ProfileTab::Posts}) {
        ListTab& t = list(which);
        // Changes the records in place and reports what happened, so the rows and the table still
        // have to be brought in line below.
        const ResultChange change = applyResult(t.loader.records(), which, *code, key, userName_, forum);
        if (change.memberBanned) flags_.isBanned = true;
        if (change.removed) {
            // The row goes before the section does: the table counts its sections from the rows,
            // and the count must already be lower by one when deleteSections runs.
            if (size_t(*change.removed) < t.loader.rows().size()) {
                Cells rows = t.loader.rows();
                rows.erase(rows.begin() + std::ptrdiff_t(*change.removed));
                t.loader.setRows(std::move(rows));
            }
            // Only the shown table is animated, and only if it has that section. The hidden one
            // simply gets its new rows.
            if (t.table && which == shown_ && *change.removed < size_t(t.table->numberOfSections()))
                t.table->deleteSections({int(*change.removed)}, ui::TableViewRowAnimation::Right);
        }
        if (!change.changed.empty() || change.removed) {
            // Rows are rebuilt from the changed records and the list is stored, so the next
            // refreshTable does not bring the old state back from the cache.
            PrepareCells(which);
            ZBCacheManager::noteWrite(ZBCacheManager::sharedInstance().SaveForumArrayForumURLKeyForumID(
                t.loader.records(), ForumRef::of(this->forum().url), listKeyOf(which, userName_), core::Value()));
        }
    }
    // A ban can be keyed by the member's name instead of an item; when that name is this
    // profile's, the action row changes too.
    if (*code == kBanMember && isOwnProfileName(key, userName_)) flags_.isBanned = true;
    reloadShownTable();
    // reloadShownTable covers the shown tab. General needs its own reload when hidden, because its
    // action rows depend on the ban flag.
    if (shell::ZBTableView* g = table(ProfileTab::General); g && shown_ != ProfileTab::General) g->reloadData();
    checkEmpty();
    if (ui::View* root = isViewLoaded() ? view() : nullptr) root->setUserInteractionEnabled(true);
}

// Takes one record out and then follows the same order as a moderation result: rows, stored copy,
// table, text for an empty list. Saving matters, as refreshTable would otherwise read the removed
// record back.
void ZBUserInfoController::removeRowAt(ProfileTab which, size_t position) {
    ListTab& t = list(which);
    if (position >= t.loader.records().size()) return;
    t.loader.records().removeAt(position);
    PrepareCells(which);
    ZBCacheManager::noteWrite(ZBCacheManager::sharedInstance().SaveForumArrayForumURLKeyForumID(
        t.loader.records(), ForumRef::of(this->forum().url), listKeyOf(which, userName_), core::Value()));
    reloadShownTable();
    checkEmpty();
}

// ---- the own picture ----------------------------------------------------------------------------

void ZBUserInfoController::uploadAvatar() {
    // No camera and no account store here: the picture chooser opens at once.
    picker_ = std::make_shared<ui::ImagePickerController>();
    picker_->setAllowsEditing(true);
    // The screen keeps the chooser in picker_, so that the destructor can take the delegate away
    // again.
    picker_->setImagePickerDelegate(std::dynamic_pointer_cast<ZBUserInfoController>(shared_from_this()));
    if (core::Settings::shared().boolForKey("IsOniPad")) picker_->setContentSizeForViewInPopover(ui::Size(320, 480));
    presentViewController(picker_, true);
}

void ZBUserInfoController::imagePickerControllerDidFinishPickingMediaWithInfo(ui::ImagePickerController& picker,
                                                                              const ui::ImagePickerInfo& info) {
    // Only the picture picked now is sent: a pick without one sends nothing.
    const gfx::Image picture = pickedAvatar(info);
    // Closes the chooser before the picture is tested, so it goes away even when nothing usable
    // was picked.
    picker.dismissViewController(true);
    if (picture.isNull()) return;
    uploadPickedAvatar(picture);
}

void ZBUserInfoController::imagePickerControllerDidCancel(ui::ImagePickerController& picker) {
    picker.dismissViewController(true);
    if (shell::ZBTableView* t = table(ProfileTab::General); t && t->indexPathForSelectedRow())
        t->deselectRowAtIndexPath(*t->indexPathForSelectedRow(), true);
}

void ZBUserInfoController::uploadPickedAvatar(const gfx::Image& picture) {
    // One upload at a time; a null picture is refused here too, since the method can be called
    // directly.
    if (uploading_ || picture.isNull()) return;
    // While this is set, generalArrived and listArrived leave the busy button in place.
    uploading_ = true;
    setBusyButton();
    postShowLabel(profileText("Changing Profile Picture..."));
    beginLoadingUI();
    const ForumRef forum = ForumRef::of(this->forum().url);
    // The picture is prepared before the worker starts, and the worker gets its own copy.
    const gfx::Image sent = avatarToSend(picture);
    // Ends the upload for all outcomes, including a worker that did not start. It takes the screen
    // as a parameter and captures nothing.
    auto finish = [](ZBUserInfoController& s, core::Result<core::Value> answer) {
        // Cleared first, so that the load started by refreshContent below can put the refresh
        // button back when it ends.
        s.uploading_ = false;
        s.endLoadingUI();
        s.postHideLabel();
        // Every failure says why; the old picture stays.
        if (!answer.ok()) {
            shell::showSendFailure(ShellState::WeakScreen(s.weak_from_this()), answer.error(),
                                   profileText("Topic Error"), 1);
            // No load follows a failed upload, so the button has to be set back here; the refusal
            // below does the same.
            s.setRefreshButton();
            return;
        }
        // A refusal with the forum's own words was shown by the facade.
        if (!records::CallAnswer(answer.value()).result()) {
            ZBDataManager::sayRefusal(answer.value(), profileText("Topic Error"),
                                      profileText("The forum did not change your profile picture."));
            s.setRefreshButton();
            return;
        }
        // The address may be the same as before with a new picture behind it, so the loader must
        // forget the old one before the profile is drawn again.
        if (const std::string icon = records::MemberRecord(s.userRecord_).iconURL(); !icon.empty() && s.iconLoader_)
            s.iconLoader_->removeIconWithUrl(icon);
        s.refreshContent();
    };
    core::Status started = core::runInBackground(
        core::weakOwner(*this),
        [forum, sent] {
            return shell::sendCall(forum, "upload_avatar",
                                   std::vector<core::Value>{ZBDataManager::uploadPictureValue(sent)});
        },
        finish, "upload_avatar");
    // Without this call the busy button, the label and uploading_ would stay as they are, and no
    // further upload could start.
    if (!started.ok()) finish(*this, core::Result<core::Value>(started.error()));
}

// ---- registration -------------------------------------------------------------------------------

void registerProfileScreen() {
    // Lets other code open a profile through its registered name and a set of arguments, without
    // knowing this class.
    shell::registerScreen("ZBUserInfoController",
                          [](const core::Value& args) { return ZBUserInfoController::create(args); });
}

}  // namespace members
