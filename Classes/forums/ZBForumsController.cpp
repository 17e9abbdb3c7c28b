/*
 * Lists the child forums of one forum and offers to subscribe to that forum. The constructor takes
 * the children from the passed dictionary and works out the layout that the section, row and tap
 * methods all rely on. Subscribing goes one of two ways: a background call to the forum, which
 * ends in subscriptionFinished, or a list kept in the settings for forums that cannot be
 * subscribed to at the site. In both cases the button is made anew for the resulting state.
 * Notices about read and subscription marks change arrayDict_ in place.
 */
#include "forums/ZBForumsController.h"

#include "content/ZBIconLoader.h"
#include "core/MainQueue.h"
#include "core/Settings.h"
#include "core/Worker.h"
#include "forums/ForumMarks.h"
#include "forums/ForumSubscription.h"
#include "cells/ForumRows.h"
#include "lists/ListRotation.h"
#include "services/NSStringZubrik.h"
#include "services/Records.h"
#include "services/ShellState.h"
#include "services/ZBCacheManager.h"
#include "services/ZBDataManager.h"
#include "shell/ForumPush.h"
#include "shell/ListChrome.h"
#include "shell/ScreenStyles.h"
#include "shell/UIViewControllerZubrik.h"
#include "shell/ZBTableView.h"
#include "shell/ScreenOnMain.h"
#include "shell/Subscriptions.h"
#include "ui/ActionSheet.h"
#include "ui/BarButtonItem.h"
#include "ui/NavigationBar.h"
#include "ui/NavigationController.h"
#include "ui/TabBarController.h"
#include "ui/Window.h"

namespace forums {

namespace {

bool forumsListLoggedIn() {
    return ZBDataManager::shared().checkLoginStatus();
}

}  // namespace

// Observing needs an object already owned by a shared pointer, so it follows construction instead
// of being part of it.
std::shared_ptr<ZBForumsController> ZBForumsController::create(const std::string& className, const core::Value& args,
                                                                const std::string& title) {
    auto screen = std::make_shared<ZBForumsController>(className, args, title);
    screen->observe();
    return screen;
}

ZBForumsController::ZBForumsController(std::string className, const core::Value& args, std::string title)
    : lists::ListScreenFrame(std::move(className), title) {
    // Anything but an array becomes an empty one, so the table methods can ask for its size and
    // entries without testing its type.
    arrayDict_ = args["child"].isArray() ? args["child"] : core::Value::array();
    // An empty title falls back to the node's own name. The result serves as the navigation title,
    // the header of a plain list and the name stored by a local subscription.
    sectionTitle_ = title.empty() ? forumNodeName(args) : title;
    if (args.has("forum_id")) forumID_ = args["forum_id"].stringValue();
    canSubscribe_ = args["can_subscribe"].boolValue();
    popupAfterUnsubscribe_ = args["popupAfterUnsubscribe"].boolValue();
    // Must come after arrayDict_ is filled: it sets layout_ from the children, and layout_ decides
    // whether entries are sections or rows.
    checkSubonly(arrayDict_, layout_, 0);
    addTab(0, {.row = kForumRowHeight});
}

ZBForumsController::~ZBForumsController() = default;

void ZBForumsController::observe() {
    observeForumMarks(*this, observations_);
    shell::observeListNotices(*this, observations_, nullptr);
}

// State of a subscription held by the forum. It is kept apart from localStatusKey, so that the two
// kinds never overwrite each other.
std::string ZBForumsController::subscribedKey(const std::string& forumID) const {
    return "VTRL_forumIsSubscribed:" + forumID + ":" + forum().url;
}
// Here the address comes before the forum id, the reverse of subscribedKey. Stored settings are
// found by the exact text, so neither order can be changed freely.
std::string ZBForumsController::localStatusKey(const std::string& forumID) const {
    return "VTRL_userLocalSubscribedForumsStatus:" + forum().url + ":" + forumID;
}
// One list for each forum address, holding every locally subscribed sub-forum of it.
std::string ZBForumsController::localListKey() const {
    return "VTRL_userLocalSubscribedForums:" + forum().url;
}

void ZBForumsController::loadView() {
    ListScreenFrame::loadView();
    // The table follows the view's size (no tables frame per orientation).
    auto table = addListTable(0, false);
    table->setFrame(view()->bounds());
    table->setAutoresizingMask(ui::FlexibleSize);
    listTab(0)->table = table;
    // The title gets the width that is left after 170 for the buttons beside it;
    // UpdateLandscapeMode repeats the same sum after a turn.
    UIViewControllerZubrik::SetTitleViewWidth(*this, sectionTitle_, lists::rotation::extent(isPortrait_).width - 170);
}

void ZBForumsController::viewWillAppear(bool animated) {
    ListScreenFrame::viewWillAppear(animated);
    if (ui::NavigationController* nav = navigationController())
        nav->navigationBar().setTintColor(shell::listChromeStyle().navBar);
    const int64_t api = ZBCacheManager::sharedInstance()
                            .LoadForumConfigValueForumURL("plugin_APILevelKey", this->forum().url)
                            .integerValue();
    // The forum's own subscription needs API level 3, the node's permission and a login. The
    // button starts from the state stored at the last successful change, with no call to the
    // forum.
    if (api >= 3 && canSubscribe_ && forumsListLoggedIn())
        setSubscribeButton(core::Settings::shared().boolForKey(subscribedKey(forumID_)), false);
    // Set by markSubForumRead, which leaves the redraw to the next appearance.
    if (needRefreshTable_) {
        needRefreshTable_ = false;
        reloadTable();
    }
    UpdateLandscapeMode();
}

void ZBForumsController::UpdateLandscapeMode() {
    if (!lists::rotation::landscapeAllowed()) return;
    // The flag is refreshed before the title is measured, since the width depends on it.
    isPortrait_ = lists::rotation::orientationFlag();
    UIViewControllerZubrik::SetTitleViewWidth(*this, sectionTitle_, lists::rotation::extent(isPortrait_).width - 170);
    lists::rotation::replaceActivityLabel(*this);
}

// The new orientation is recorded first because UpdateLandscapeMode reads it back. The reload
// comes last, when the table has its new width.
void ZBForumsController::willAnimateRotationToInterfaceOrientation(int orientation, double) {
    lists::rotation::recordOrientation(orientation);
    // The rows are made at the table's width: it takes the new size first.
    if (ui::Window* window = view()->window()) window->layoutIfNeeded();
    UpdateLandscapeMode();
    reloadTable();
}

void ZBForumsController::viewDidAppear(bool animated) {
    ListScreenFrame::viewDidAppear(animated);
    // The local way is for nodes without can_subscribe, so it never competes with the button set
    // in viewWillAppear. A node that has can_subscribe on a forum below API level 3 gets a button
    // from neither method.
    if (!canSubscribe_ && forumsListLoggedIn())
        setSubscribeButton(core::Settings::shared().boolForKey(localStatusKey(forumID_)), true);
}

// The title names what a tap will do, not the present state: a subscribed forum shows
// "Unsubscribe". The state is fixed in the handler, so each change has to set a new button rather
// than retitle the old one.
void ZBForumsController::setSubscribeButton(bool subscribed, bool local) {
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    auto item = ui::BarButtonItem::withTitle(
        NSStringZubrik::ZBdisplayInEnglish(subscribed ? "Unsubscribe" : "Subscribe"),
        local ? ui::BarButtonItemStyle::Plain : ui::BarButtonItemStyle::Bordered,
        [weak, subscribed, local](ui::BarButtonItem&) {
            auto s = std::dynamic_pointer_cast<ZBForumsController>(weak.lock());
            if (!s) return;
            // The two flags choose among four actions: local or at the forum, and subscribe or
            // unsubscribe.
            if (local)
                subscribed ? s->UnsubscribeForumToLocal() : s->SubscribeForumToLocal();
            else
                subscribed ? s->unsubscribeForum() : s->subscribeForum();
        });
    navigationItem().setRightBarButtonItem(item);
}

// The plan either offers modes for the user to pick from or already holds the mode, which may be
// none, and then the call starts at once.
void ZBForumsController::subscribeForum() {
    if (subscribing_ || forumID_.empty()) return;
    const ForumSubscribePlan plan = forumSubscribePlan();
    plan.askMode ? showModeSheet(plan.offer) : subscribeForumWithOption(plan.mode);
}

void ZBForumsController::showModeSheet(const std::string& modes) {
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    modeSheet_ = shell::makeNotificationModeSheet(
        NSStringZubrik::ZBdisplayInEnglish("Choose how you want to get notified by email:"), modes, [weak](int64_t mode) {
            if (auto s = std::dynamic_pointer_cast<ZBForumsController>(weak.lock())) s->subscribeForumWithOption(mode);
        });
    modeSheet_->setTag(kModeSheetTag);
    // The tab bar's view is preferred as the place for the sheet; without a tab bar the screen's
    // own view takes it.
    ui::ViewController* holder = tabBarController();
    modeSheet_->showInView(holder ? *holder->view() : *view());
}

void ZBForumsController::subscribeForumWithOption(std::optional<int64_t> option) {
    // Repeated from subscribeForum because the sheet calls this later, when another call may have
    // begun.
    if (subscribing_ || forumID_.empty()) return;
    subscribing_ = true;
    if (auto right = navigationItem().rightBarButtonItem()) right->setEnabled(false);
    forums::showActivityLabel(*this, NSStringZubrik::ZBdisplayInEnglish("Subscribing Forum..."));
    std::vector<core::Value> params{core::Value(forumID_)};
    // Without a mode the parameter is left out altogether: forum 12 sends ["12"], and with mode 1
    // it sends ["12", 1].
    if (option) params.emplace_back(*option);
    const ForumRef forum = ForumRef::of(this->forum().url);
    core::Status started = core::runInBackground(
        core::weakOwner(*this),
        [forum, params] { return ZBDataManager::shared().callMethodWithParas(forum, "subscribe_forum", params); },
        [](ZBForumsController& s, core::Result<core::Value> answer) { s.subscriptionAnswered(true, answer); },
        "subscribe_forum");
    // No answer follows work that did not start, so the button and the activity label are restored
    // from here.
    if (!started.ok()) subscriptionFinished(true, false, started.error());
}

void ZBForumsController::unsubscribeForum() {
    if (subscribing_ || forumID_.empty()) return;
    subscribing_ = true;
    if (auto right = navigationItem().rightBarButtonItem()) right->setEnabled(false);
    forums::showActivityLabel(*this, NSStringZubrik::ZBdisplayInEnglish("Unsubscribing Forum..."));
    // The id is copied for the worker, which must not read the screen's members from another
    // thread.
    const std::string id = forumID_;
    const ForumRef forum = ForumRef::of(this->forum().url);
    core::Status started = core::runInBackground(
        core::weakOwner(*this),
        [forum, id] {
            return ZBDataManager::shared().callMethodWithParas(forum, "unsubscribe_forum",
                                                               std::vector<core::Value>{core::Value(id)});
        },
        [](ZBForumsController& s, core::Result<core::Value> answer) { s.subscriptionAnswered(false, answer); },
        "unsubscribe_forum");
    if (!started.ok()) subscriptionFinished(false, false, started.error());
}

// Sorts the answer into three outcomes: a failed call, a refusal, and success. A refusal is told
// to the user here, because it carries no error and subscriptionFinished would stay silent about
// it.
void ZBForumsController::subscriptionAnswered(bool subscribing, const core::Result<core::Value>& answer) {
    std::optional<core::Error> error;
    if (!answer.ok()) error = answer.error();
    const bool done = answer.ok() && records::CallAnswer(answer.value()).done();
    if (answer.ok() && !done) shell::sayRefusedSubscription(answer.value(), subscribing, shell::Subscribed::Forum);
    subscriptionFinished(subscribing, done, error);
}

// Common end of both calls, also when they could not start. It frees subscribing_, which otherwise
// would block every later attempt.
void ZBForumsController::subscriptionFinished(bool subscribing, bool succeeded, const std::optional<core::Error>& error) {
    subscribing_ = false;
    core::Settings& settings = core::Settings::shared();
    if (succeeded) {
        // This is the value viewWillAppear reads for the button, so it is written just when the
        // forum accepted the change.
        settings.set(subscribedKey(forumID_), core::Value(subscribing));
        settings.set("BookmarkBgRefreshForums", core::Value(true));
    }
    if (error)
        ZBDataManager::handleErrorAlertErrErrTitleOperation(
            shared_from_this(), *error, NSStringZubrik::ZBdisplayInEnglish(subscribing ? "Thread Error" : "Topic Error"),
            subscribing ? 6 : 7);
    // The button shows what the forum now holds: the change only on success.
    setSubscribeButton(succeeded ? subscribing : !subscribing, false);
    forums::hideActivityLabel(*this);
    // Whatever the forum answered.
    if (!subscribing) popAfterUnsubscribe();
}

void ZBForumsController::popAfterUnsubscribe() {
    if (!popupAfterUnsubscribe_) return;
    ui::NavigationController* nav = navigationController();
    // Pops just while this screen is on top; otherwise a late answer would close whatever screen
    // was opened over it.
    if (nav && nav->topViewController() == this) nav->popViewController(true);
}

// Needs no call to the forum: the subscription exists in the settings alone, as a status for the
// button and an entry in the list.
void ZBForumsController::SubscribeForumToLocal() {
    core::Settings& settings = core::Settings::shared();
    settings.set("BookmarkBgRefreshForums", core::Value(true));
    settings.set(localStatusKey(forumID_), core::Value(true));
    core::Value list = settings.valueForKey(localListKey());
    // Nothing stored yet, or something other than a list, starts a new one.
    if (!list.isArray()) list = core::Value::array();
    core::Bytes name(sectionTitle_.begin(), sectionTitle_.end());
    // The entry carries forum_id and child under the names the constructor reads, so the stored
    // record keeps the children along with the forum.
    list.push(core::Value{{"forum_id", core::Value(forumID_)},
                          {"forum_name", core::Value::data(std::move(name))},
                          {"is_subscribed", core::Value(true)},
                          {"child", arrayDict_},
                          {"local", core::Value(true)}});
    settings.set(localListKey(), list);
    setSubscribeButton(true, true);
}

void ZBForumsController::UnsubscribeForumToLocal() {
    core::Settings& settings = core::Settings::shared();
    settings.set("BookmarkBgRefreshForums", core::Value(true));
    settings.set(localStatusKey(forumID_), core::Value(false));
    core::Value list = settings.valueForKey(localListKey());
    // The list is rebuilt without this forum, which also drops repeated entries of the same id. If
    // no list was stored, an empty one is written.
    core::Value kept = core::Value::array();
    if (list.isArray())
        for (const auto& r : list.items())
            if (r["forum_id"].stringValue() != forumID_) kept.push(r);
    settings.set(localListKey(), kept);
    setSubscribeButton(false, true);
    popAfterUnsubscribe();
}

void ZBForumsController::markSubForumRead(const core::Value& info) {
    if (!info.isDict() || !info.has("forum_id")) return;
    // The table waits for viewWillAppear, and an id that changes nothing here causes no redraw.
    if (updateSubforumReadStatusInList(arrayDict_, info["forum_id"].integerValue())) needRefreshTable_ = true;
}

void ZBForumsController::SubscribeForumWithInfo(const core::Value& info) {
    if (!info.isDict() || !info.has("forum_id")) return;
    // Redraws at once, but only if the forum was found among these children; notices about forums
    // elsewhere cost nothing more.
    if (setSubscribedForForumID(arrayDict_, info["forum_id"].integerValue(), true)) reloadTable();
}

void ZBForumsController::UnsubscribeForumWithInfo(const core::Value& info) {
    if (!info.isDict()) return;
    // The notice for all forums is handled before the id is required, since it need not name one.
    if (info["type"].stringValue() == "unsubscribe_all_forum") {
        // Goes over the entries of arrayDict_ itself and skips any that is not a dictionary.
        for (size_t i = 0; i < arrayDict_.size(); ++i)
            if (arrayDict_.at(i)->isDict()) arrayDict_.at(i)->set("is_subscribed", core::Value(false));
        reloadTable();
        return;
    }
    if (!info.has("forum_id")) return;
    if (setSubscribedForForumID(arrayDict_, info["forum_id"].integerValue(), false)) reloadTable();
}

void ZBForumsController::reloadTable() {
    // There may be no table yet, as notices can arrive before loadView; the rows then take the
    // changed data when they are first made.
    if (shell::ZBTableView* t = table()) t->reloadData();
}

// Both drawing and tapping find their node here, so a tap opens the forum that the row shows.
const core::Value* ZBForumsController::nodeAtIndexPath(const ui::IndexPath& path) const {
    return layout_.nodeAt(arrayDict_, path.section, path.row);
}

// A sectioned layout has one section for each entry of arrayDict_; otherwise all entries share a
// single section. Without entries there is no section, and so no header either.
int ZBForumsController::sectionCount(ListTab&) {
    if (arrayDict_.empty()) return 0;
    return layout_.sectioned() ? int(arrayDict_.size()) : 1;
}

// Must agree with sectionCount: in a sectioned layout two entries with 3 and 0 children give
// sections of 3 and 0 rows, while the plain layout puts both entries into section 0.
int ZBForumsController::rowCount(ListTab&, int section) {
    if (!layout_.sectioned()) return section == 0 ? int(arrayDict_.size()) : 0;
    if (section < 0 || size_t(section) >= arrayDict_.size()) return 0;
    return int(records::ForumNode(arrayDict_[size_t(section)]).childList().size());
}

std::shared_ptr<ui::TableViewCell> ZBForumsController::rowAt(ListTab& list, const ui::IndexPath& indexPath) {
    const core::Value* node = nodeAtIndexPath(indexPath);
    if (!node) return nullptr;
    ForumRowOptions options;
    // The row is built for the table's present width, which is why a rotation has to reload the
    // table.
    options.width = list.table->bounds().size.width;
    options.iconLoader = iconLoader_;
    auto cell = makeForumRow(*node, options);
    cell->setBackgroundColor(shell::listChromeStyle().background);
    return cell;
}

std::shared_ptr<ui::View> ZBForumsController::headerView(ListTab& list, int section) {
    const double w = list.table->bounds().size.width;
    // Each section is headed by its entry's name; the plain list uses the screen's title for its
    // one section.
    if (layout_.sectioned()) {
        if (section < 0 || size_t(section) >= arrayDict_.size()) return nullptr;
        return makeSectionHeader(forumNodeName(arrayDict_[size_t(section)]), w);
    }
    return makeSectionHeader(sectionTitle_, w);
}

void ZBForumsController::rowTapped(ListTab&, const ui::IndexPath& indexPath) {
    const core::Value* node = nodeAtIndexPath(indexPath);
    if (!node) return;
    // The pointer leads into arrayDict_, which notices can change; the push works from a value of
    // its own instead.
    const core::Value chosen = *node;
    shell::pushForumViewControllerWithDict(*this, chosen);
}

}  // namespace forums
