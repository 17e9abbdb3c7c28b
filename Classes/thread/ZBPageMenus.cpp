// The thread page's menus: the topic sheet, the post menu and its "More"
// sheet, the share, liker, subscription, report and moderation sheets, and
// the actions behind them (composer, clipboard, links, likes and thanks,
// subscriptions, reports, moderation and its results, sharing).
//
// Every sheet runs the action of the button that was tapped (its MenuEntry),
// never one found by comparing titles. Forum calls run on the worker road;
// their answers come back to the page only while it lives.
#include <chrono>

#include "shell/ScreenOnMain.h"
#include "core/Format.h"
#include "core/MainQueue.h"
#include "ui/Application.h"
#include "core/Settings.h"
#include "core/Worker.h"
#include "moderation/ModerationDialogs.h"
#include "moderation/ZBModeration.h"
#include "services/ForumWebAddress.h"
#include "services/NSStringZubrik.h"
#include "services/Records.h"
#include "services/ShellState.h"
#include "services/ZBAlertPresenter.h"
#include "services/ZBCacheManager.h"
#include "services/ZBDataManager.h"
#include "services/ZBDirManager.h"
#include "shell/ActivityLabel.h"
#include "shell/LinkOpening.h"
#include "shell/ListMetrics.h"
#include "shell/Screens.h"
#include "shell/ShellText.h"
#include "shell/UsageLogFacts.h"
#include "shell/ZBTableView.h"
#include "thread/ThreadShare.h"
#include "thread/ZBPageController.h"
#include "ui/ActionSheet.h"
#include "ui/AlertView.h"
#include "ui/BarButtonItem.h"
#include "ui/Button.h"
#include "ui/Clipboard.h"
#include "ui/MenuController.h"
#include "ui/NavigationBar.h"
#include "ui/NavigationController.h"
#include "ui/Opener.h"
#include "ui/TabBarController.h"

namespace threadpage {

namespace {

std::string tr(const char* text) { return NSStringZubrik::ZBdisplayInEnglish(text); }

// Both texts are shown exactly as given, so a caller translates its own words with tr() first; an
// error's message from the mail composer goes in as it came.
void menusAlert(const std::string& title, const std::string& message) {
    ZBAlerts::showAlert(title, message, {tr("OK")}, 0, false);
}

// The page reaches fn as an argument and is held only weakly until then. A menu item or observer
// that outlives the screen therefore neither keeps it alive nor runs on a dead pointer, provided
// fn itself captures no page.
void pageOnMain(const std::weak_ptr<ui::ViewController>& weak, std::function<void(ZBPageController&)> fn) {
    shell::onMainWhileAlive<ZBPageController>(weak, std::move(fn));
}

// The notification names observeModeration() subscribes to. A result name missing from this list
// never reaches moderationResult(), so a new moderation action needs its entry here before the
// page can react to it.
const char* const kModerationResultNames[] = {
    moderation::kDeleteTopicFinished,  moderation::kUndeleteTopicFinished, moderation::kApproveTopicFinished,
    moderation::kUnapproveTopicFinished, moderation::kCloseTopicFinished, moderation::kOpenTopicFinished,
    moderation::kStickTopicFinished,   moderation::kUnstickTopicFinished,  moderation::kMoveTopicFinished,
    moderation::kBanUserFinished,      moderation::kDeletePostFinished,    moderation::kUndeletePostFinished,
    moderation::kApprovePostFinished,  moderation::kUnapprovePostFinished, moderation::kMovePostFinished,
};

int64_t sharePerPage() {
    // Inside a method of the page the plain name postsPerPage finds the member that takes no
    // argument. Out here it reaches the free function, which turns the stored setting into the
    // page size that sharePosition() counts with.
    return postsPerPage(core::Settings::shared().integerForKey(kPostsPerPageKey, kDefaultPostsPerPage));
}

// What a forum call answers the page: the answer or the error.
struct MenuCallAnswer {
    // When error is set, value stays empty. When it is not, the forum answered, but the answer can
    // still be a refusal, so the receivers test value too (markRefused, subscriptionDone) before
    // they trust the change.
    std::optional<core::Error> error;
    core::Value value;
};

}  // namespace

// ---- facts ----------------------------------------------------------------------------------

MenuFacts ZBPageController::menuFacts() const {
    // A fresh snapshot on each call, taken when a menu opens or an action starts. Login, rights
    // and settings can change while the page is open, so the result is passed on at once and not
    // kept in a field.
    const std::string forum = shell::NamedScreen::forum().url;
    ZBCacheManager& cache = ZBCacheManager::sharedInstance();
    core::Settings& settings = core::Settings::shared();
    MenuFacts f;
    f.loggedIn = ZBDataManager::sharedInstance()->checkLoginStatus(ForumRef::of(shell::NamedScreen::forum().url));
    f.moderator = cache.LoadAccountConfigStringForumURL("account_canModerate", forum).boolValue();
    // The store keeps the opposite flag, hence the negation.
    f.knownForumSystem = !cache.LoadForumConfigStringForumURL(kZBPluginUnknownForumKey, forum).boolValue();
    f.pType = loader_.pType();
    // Either flag is enough to make the menus read-only, although the two are kept apart
    // elsewhere: notificationMode_ also blocks the topic sheet and the post menu, while
    // isNotification_ makes the page close after a subscription change.
    f.readOnly = isNotification_ || notificationMode_;
    // The hide setting wins: a reader who can tweet but has the Twitter functions hidden gets
    // false here.
    f.twitter = settings.boolForKey("VTRL_canTwitterKey") && !settings.boolForKey("VTRL_hideTwitterFuctionsKey");
    f.facebook = settings.boolForKey("VTRL_canComposeFaceBook");
    f.account = recordText(cache.LoadForumConfigStringForumURL("connection_forumCurrentAccount", forum));
    return f;
}

// The pointer leads into the posts held by rows_, so use it at once and never across a forum call
// or a change of the posts. The range test matters because a choice can outlast its page: index 12
// on a page of 10 posts gives nullptr, as does no choice at all.
const core::Value* ZBPageController::selectedPost() const {
    if (selectedIndex_ == kNoSelection || selectedIndex_ < 0 || size_t(selectedIndex_) >= rows_.posts().size()) return nullptr;
    return &rows_.posts()[size_t(selectedIndex_)];
}

// Created at first use and then shared by the topic actions, the post actions and the move
// pickers. It needs shared_from_this(), so the page must already be owned by a shared_ptr; calling
// this from the constructor would fail.
std::shared_ptr<moderation::ZBModeration> ZBPageController::moderation() {
    if (!moderation_) moderation_ = moderation::ZBModeration::initWithViewController(shared_from_this());
    return moderation_;
}

// ---- sheets ---------------------------------------------------------------------------------

void ZBPageController::showSheet(const std::shared_ptr<ui::ActionSheet>& sheet, bool fromTabSet) {
    // On a tablet the topic's own sheets point at the button that opened them.
    const int tag = sheet->tag();
    // These are the sheets that belong to the right bar button. If that button or its view is
    // missing at the moment, control falls through to the ordinary placement below instead of
    // showing nothing.
    const bool fromRightButton = tag == kTopicSheetTag || tag == kTopicShareSheetTag || tag == kTopicModerationSheetTag;
    if (fromRightButton && shell::ListMetrics::currentDevice() == shell::ListMetrics::Device::Tablet) {
        if (auto right = navigationItem().rightBarButtonItem(); right && right->view()) {
            sheet->showFromBarButtonItem(*right, true);
            return;
        }
    }
    // The tab set's sheets are a member's, except the tweet sheets, which
    // every reader gets there.
    const bool tweet = tag == kTweetTopicSheetTag || tag == kTweetPostSheetTag;
    // Three things must hold for the tab set to carry the sheet: the caller asked for it, the
    // sheet is a tweet sheet or the reader is logged in, and a tab bar controller exists. In the
    // other cases holder is null.
    ui::ViewController* holder =
        fromTabSet && (tweet || ZBDataManager::sharedInstance()->checkLoginStatus(ForumRef::of(forum().url)))
            ? static_cast<ui::ViewController*>(tabBarController())
            : nullptr;
    // A tab set whose view is not loaded yet cannot carry a sheet, so the page's own view takes
    // it.
    if (holder && holder->isViewLoaded()) sheet->showInView(*holder->view());
    else sheet->showInView(*view());
}

// Buttons are added in the order of entries, so a button's index is also its entry's index. With
// three entries the buttons are 0, 1 and 2 and Cancel is 3. act runs only for a real choice;
// restoresBar asks for the back button and right button to be given back whatever the answer;
// fromTabSet is passed on to showSheet().
void ZBPageController::runSheet(int tag, const std::string& title, std::vector<MenuEntry> entries, bool fromTabSet,
                                bool restoresBar, std::function<void(ZBPageController&, const MenuEntry&)> act) {
    // One sheet at a time. The index -1 names no button, so a handler of the old sheet that runs
    // because of this takes it as no choice and performs no action.
    if (sheet_ && sheet_->isVisible()) sheet_->dismissWithClickedButtonIndex(-1, false);
    auto sheet = std::make_shared<ui::ActionSheet>(title);
    for (const MenuEntry& e : entries) sheet->addButtonWithTitle(e.title);
    sheet->setCancelButtonIndex(sheet->addButtonWithTitle(tr("Cancel")));
    sheet->setTag(tag);
    // The page owns the sheet through sheet_, and the sheet owns its handler. A strong pointer to
    // the page in that handler would close the circle and keep both alive, so it is weak and
    // locked at the tap.
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    sheet->setClickedHandler([weak, entries, restoresBar, act](ui::ActionSheet& s, int index) {
        auto page = std::dynamic_pointer_cast<ZBPageController>(weak.lock());
        if (!page) return;
        // The bar is given back before act runs, not after it: an action may open another sheet or
        // screen that sets the bar its own way, and restoring late would overwrite that.
        if (restoresBar) {
            page->navigationItem().setHidesBackButton(false);
            if (auto right = page->navigationItem().rightBarButtonItem()) right->setEnabled(true);
        }
        // Turns down a dismissal without a button (-1), Cancel, and an index past the entries.
        // With three entries only 0 to 2 pass.
        const bool chosen = index >= 0 && index != s.cancelButtonIndex() && size_t(index) < entries.size();
        const MenuEntry* e = chosen ? &entries[size_t(index)] : nullptr;
        if (e) act(*page, *e);
        // A tweet keeps the post chosen until its own sheet is answered.
        if (!e || e->action != MenuAction::Twitter) page->deselectCell();
    });
    // Stored before it is shown, both to keep the sheet alive and because presentSheet() adds its
    // dismiss handler through sheet_ as soon as this method returns.
    sheet_ = sheet;
    showSheet(sheet, fromTabSet);
}

// Opens the topic sheet. The bar is disabled while it is up, and there are two ways back: the
// action handler restores it after a choice, and the dismiss handler restores it when nothing was
// chosen.
void ZBPageController::presentSheet() {
    if (notificationMode_) return;
    // The subscription state is read when the sheet opens.
    rights_.isSubscribed = records::TopicRecord(topicInfo_).isSubscribed();
    const MenuFacts facts = menuFacts();
    // restoresBar is false because the Moderate choice must leave the bar as it is; the handlers
    // below take care of the other answers.
    runSheet(kTopicSheetTag, {}, topicSheetEntries(rights_, facts), true, false,
             [](ZBPageController& s, const MenuEntry& e) {
                 // Runs before the switch, so that Share can disable the bar again for its own
                 // sheet. Moderate is left out because the moderation sheet keeps the bar disabled
                 // and gives it back itself when it is answered.
                 if (e.action != MenuAction::Moderate) {
                     s.navigationItem().setHidesBackButton(false);
                     if (auto right = s.navigationItem().rightBarButtonItem()) right->setEnabled(true);
                 }
                 switch (e.action) {
                 case MenuAction::Refresh: s.refreshContent(); break;
                 case MenuAction::Subscribe: s.subscribeTopic(); break;
                 case MenuAction::Unsubscribe: s.unsubscribeTopic(); break;
                 case MenuAction::Moderate: s.presentModerateActionSheet(); break;
                 case MenuAction::Share: s.presentTopicShareAction(); break;
                 case MenuAction::OpenInBrowser: s.viewThreadLink(); break;
                 case MenuAction::CopyURL: s.copyThreadLinkToClipBoard(); break;
                 default: break;
                 }
             });
    // The bar comes back with the choice (or with "Cancel").
    navigationItem().setHidesBackButton(true);
    // Done after runSheet(), which may first close an older sheet. That sheet's dismiss handler
    // could show the back button again and undo this if the order were turned round.
    if (auto right = navigationItem().rightBarButtonItem()) right->setEnabled(false);
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    // Covers only Cancel and a dismissal without a button. A real choice returns early, since
    // restoring here would also bring the bar back under the moderation sheet.
    sheet_->setWillDismissHandler([weak](ui::ActionSheet& s, int index) {
        auto page = std::dynamic_pointer_cast<ZBPageController>(weak.lock());
        if (!page || (index >= 0 && index != s.cancelButtonIndex())) return;
        page->navigationItem().setHidesBackButton(false);
        if (auto right = page->navigationItem().rightBarButtonItem()) right->setEnabled(true);
    });
    // The topic sheet acts on the whole topic, so a post chosen earlier is let go.
    deselectCell();
}

// Builds its sheet by hand instead of through runSheet(), because its one action is the sheet's
// destructive button and not a menu entry. Cancel and a dismissal fail the index test and do
// nothing.
void ZBPageController::notificationOption() {
    auto sheet = std::make_shared<ui::ActionSheet>(
        tr("Please remove me from receiving future notification of this topic."), tr("Cancel"), tr("Remove"));
    sheet->setTag(kNotificationSheetTag);
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    sheet->setClickedHandler([weak](ui::ActionSheet& s, int index) {
        auto page = std::dynamic_pointer_cast<ZBPageController>(weak.lock());
        if (!page || index != s.destructiveButtonIndex()) return;
        // Where subscription modes come as a string, the removal is sent as subscribe_topic with
        // mode 0; otherwise it is sent as unsubscribe_topic without a mode.
        if (ZBDataManager::topicSubscriptionModes().isString()) page->subscribeTopicWithOption(0);
        else page->unsubscribeTopic();
    });
    sheet_ = sheet;
    sheet->showInView(*view());
}

// Keeps the current post in the settings, apart from selectedIndex_. Likes, the composer and post
// moderation read it from there, so they still find their post after deselectCell(). The index
// counts within the page shown, not within the topic. There is no range check here: callers pass
// an index they have already tested.
void ZBPageController::recordCurrentPost(int postIndex) {
    core::Settings& settings = core::Settings::shared();
    const core::Value& post = rows_.posts()[size_t(postIndex)];
    settings.set("VTRS_currentPostIndex", postIndex);
    const records::PostRecord record(post);
    settings.set("VTRS_currentPostID", record.postID());
    settings.set("VTRS_currentPostAuthorName", record.authorName());
}

// The post is recorded before the notification test, so it becomes the current one even where no
// menu may open. selectedIndex_ is set before the menu and the painting, since paintSelectedPost()
// and the menu's actions read it.
void ZBPageController::selectPost(int postIndex) {
    if (postIndex < 0 || size_t(postIndex) >= rows_.posts().size()) return;
    recordCurrentPost(postIndex);
    if (notificationMode_) return;
    selectedIndex_ = postIndex;
    PopOutButtons(postIndex);
    paintSelectedPost(true);
}

// Works on selectedIndex_, so to remove the highlight it has to be called while the choice is
// still set; after the choice is cleared it does nothing.
void ZBPageController::paintSelectedPost(bool selected) {
    if (selectedIndex_ != kNoSelection) rows_.paintSelected(selectedIndex_, selected);
}

// Scrolling reports many small steps, and the test keeps them free of work while no post is
// chosen.
void ZBPageController::scrollViewDidScroll(ui::ScrollView&) {
    // A scroll takes the open post menu away.
    if (selectedIndex_ != kNoSelection) deselectCell();
}

void ZBPageController::tableViewDidSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath& path) {
    // The flag stands for a single touch. It is cleared here, so the tap that opened a link is
    // swallowed and the next tap on a row selects as usual.
    if (openingLink_) {
        openingLink_ = false;
        return;
    }
    // Post rows start at row 1, so the index is the row less one: row 3 shows post 2.
    // PopOutButtons() makes the opposite step when it looks for the row to point at.
    if (rows_.postAtRow(path.row)) {
        // A tap while a post's menu is open closes it; the post tapped is
        // the current one either way.
        if (selectedIndex_ == kNoSelection) {
            selectPost(path.row - 1);
            return;
        }
        deselectCell();
        recordCurrentPost(path.row - 1);
    } else if (path.row == rows_.visitForumRow()) {
        openVisitedForum();
    }
}

// Builds the small menu over a post. postMenuEntries() decides which items appear from the post,
// the topic's rights and the facts of the moment; the switch below only maps each action to its
// method. An index out of range or a page without its table opens nothing.
void ZBPageController::PopOutButtons(int postIndex) {
    if (postIndex < 0 || size_t(postIndex) >= rows_.posts().size() || !table_) return;
    // A copy, so the entries do not depend on the row data staying in place.
    const core::Value post = rows_.posts()[size_t(postIndex)];
    std::vector<ui::MenuItem> items;
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    for (const MenuEntry& e : postMenuEntries(post, rights_, menuFacts())) {
        const MenuAction action = e.action;
        // An item carries its action but not the post. The method behind it looks up the chosen or
        // current post when the item is tapped, which is why selectPost() sets both.
        items.emplace_back(e.title, [weak, action] {
            pageOnMain(weak, [action](ZBPageController& s) {
                switch (action) {
                case MenuAction::Quote: s.quoteAndReply(); break;
                case MenuAction::Thanks: s.thankPost(); break;
                case MenuAction::Like: s.likePost(); break;
                case MenuAction::Unlike: s.unlikePost(); break;
                case MenuAction::SharePost: s.presentPostShareAction(); break;
                case MenuAction::More: s.presentMoreAction(); break;
                default: break;
                }
            });
        });
    }
    (void)becomeFirstResponder();
    // The menu is shared, so its items are replaced as a whole before it is placed and shown;
    // otherwise those of the last post would appear.
    ui::MenuController& menu = ui::MenuController::shared();
    menu.setMenuItems(std::move(items));
    // Post index plus one is the row: post 4 sits in row 5 of section 0. The rectangle is in the
    // table's own coordinates, so the table is handed over with it.
    menu.setTargetRect(table_->rectForRowAtIndexPath({0, postIndex + 1}), *table_);
    menu.setMenuVisible(true, true);
}

// The entries are fixed when the sheet opens, but its actions ask for the chosen post again when
// tapped. That works because runSheet() deselects only after the action has run; if the choice was
// lost meanwhile, the actions that need it return without effect.
void ZBPageController::presentMoreAction() {
    const core::Value* post = selectedPost();
    if (!post) return;
    runSheet(kMoreSheetTag, {}, moreSheetEntries(*post, menuFacts()), true, true,
             [](ZBPageController& s, const MenuEntry& e) {
                 switch (e.action) {
                 case MenuAction::OpenPostInBrowser: s.viewPostLink(); break;
                 case MenuAction::Report: s.presentReportPostActionSheet(); break;
                 case MenuAction::CopyPost: s.copyPostContentToClipBoard(); break;
                 case MenuAction::ViewProfile: s.viewUserProfile(); break;
                 case MenuAction::CopyPostURL: s.copyPostLinkToClipBoard(); break;
                 case MenuAction::ModeratePost: s.presentModeratePostActionSheet(); break;
                 default: break;
                 }
             });
}

void ZBPageController::presentTopicShareAction() {
    runSheet(kTopicShareSheetTag, tr("You want to share this thread via..."), shareSheetEntries(menuFacts()), true,
             true, [](ZBPageController& s, const MenuEntry& e) {
                 switch (e.action) {
                 case MenuAction::Email: s.shareTopicByEmail(); break;
                 case MenuAction::Twitter: s.showShareTweetSheet(true); break;
                 case MenuAction::Facebook: s.shareByFacebook(true); break;
                 default: break;
                 }
             });
    // Set after runSheet() for the same reason as in presentSheet(): closing the topic sheet there
    // may restore the bar. The true passed for restoresBar gives it back on any answer.
    navigationItem().setHidesBackButton(true);
    if (auto right = navigationItem().rightBarButtonItem()) right->setEnabled(false);
}

void ZBPageController::presentPostShareAction() {
    // Asked before the sheet opens, because each way of sharing a post later reads selectedIndex_
    // and would quietly do nothing without it.
    if (!selectedPost()) return;
    runSheet(kPostShareSheetTag, {}, shareSheetEntries(menuFacts()), true, true,
             [](ZBPageController& s, const MenuEntry& e) {
                 switch (e.action) {
                 case MenuAction::Email: s.sharePostByEmail(); break;
                 case MenuAction::Twitter: s.showShareTweetSheet(false); break;
                 case MenuAction::Facebook: s.shareByFacebook(false); break;
                 default: break;
                 }
             });
}

// Both buttons carry the action Twitter and differ only in member, "send" or "edit". Because of
// that action runSheet() does not deselect after either of them; fetchSharePost() does it once the
// post's position has been worked out. Cancel still deselects in runSheet().
void ZBPageController::showShareTweetSheet(bool topic) {
    const std::vector<MenuEntry> entries{{tr("Send"), MenuAction::Twitter, "send"},
                                         {tr("Edit Before Send"), MenuAction::Twitter, "edit"}};
    runSheet(topic ? kTweetTopicSheetTag : kTweetPostSheetTag, tr("Tweet this post"), entries, true, true,
             [topic](ZBPageController& s, const MenuEntry& e) { s.shareByTwitter(topic, e.member == "edit"); });
}

void ZBPageController::showLikesInfo(const std::string& postID) { showLikers(postID, false); }

void ZBPageController::showThanksInfo(const std::string& postID) { showLikers(postID, true); }

// Finds the post by id on the page shown and opens a sheet of its likers or thankers. Nothing
// opens when the reader is logged out, when the post is not on this page or when its list is
// empty.
void ZBPageController::showLikers(const std::string& postID, bool thanks) {
    if (!ZBDataManager::sharedInstance()->checkLoginStatus(ForumRef::of(forum().url))) return;
    for (size_t i = 0; i < rows_.posts().size(); ++i) {
        if (records::PostRecord(rows_.posts()[i]).postID() != postID) continue;
        const core::Value list = rows_.posts()[i][thanks ? "thanks_info" : "likes_info"];
        if (list.empty()) return;
        // The sheet's handler captures nothing, so the full list travels through this setting,
        // where the "more members" choice reads it. A later call for another post overwrites it.
        core::Settings::shared().set("VTRS_currentLikeUserList", list);
        const char* title = thanks ? "%d people thanked this post." : "%d people liked this post.";
        // The count comes from the whole list, not from the buttons shown: a list of 12 gives "12
        // people liked this post."
        runSheet(kLikerSheetTag, core::format(tr(title), {core::Value(int64_t(list.size()))}), likerSheetEntries(list),
                 false, false, [](ZBPageController& s, const MenuEntry& e) {
                     auto* nav = s.navigationController();
                     if (!nav) return;
                     // The login is tested again because it can end while the sheet is open.
                     if (e.action == MenuAction::Member && ZBDataManager::sharedInstance()->checkLoginStatus(ForumRef::of(s.forum().url))) {
                         nav->pushViewController(
                             shell::makeScreenFor(s.forum(), "ZBUserInfoController",
                                                  core::Value{{"isOther", true}, {"hasHiddenTabbars", true},
                                                              {"userName", e.member}},
                                                  e.member),
                             true);
                     } else if (e.action == MenuAction::MoreMembers) {
                         auto likers = shell::makeScreenFor(
                             s.forum(),
                             "ZBPostLikeUserList",
                             core::Value{{"list", core::Settings::shared().valueForKey("VTRS_currentLikeUserList")}});
                         likers->setHidesBottomBarWhenPushed(true);
                         nav->pushViewController(likers, true);
                     }
                 });
        // An id names one post, so the search stops at the first match.
        return;
    }
}

// ---- composer -------------------------------------------------------------------------------

void ZBPageController::openComposer(int operation, bool canUpload, bool withTopic) {
    // The callers here pass 1 for a reply, 2 for a quote, 3 for an edit and 4 for a report. A
    // report leaves the topic out and sends only the post's id, which is why withTopic is a
    // separate choice.
    core::Value args{{"operationType", operation}, {"canUpload", canUpload}};
    if (withTopic) {
        args.set("forum_id", forumID_);
        args.set("topic_id", topicID_);
        args.set("topic_title", topicTitle_);
    }
    // A quote, an edit and a report act on the post chosen last.
    if (operation >= 2) args.set("post_id", core::Settings::shared().stringForKey("VTRS_currentPostID"));
    auto composer = shell::makeScreenFor(forum(), "ZBPostController", args, tr("Reply"));
    presentViewController(shell::navigationFor(composer), true);
}

// The single gate for the Reply button and the reply field: without the right to reply, or in a
// deleted topic, a press has no effect and no message. The shake shortcut opens the composer
// itself and so repeats these tests.
void ZBPageController::newReplyButtonHandle() {
    if (!rights_.canReply || rights_.isDeleted) return;
    openComposer(1, rights_.canUpload, true);
}

bool ZBPageController::textFieldShouldBeginEditing(ui::TextField& field) {
    if (&field == replyField_.get()) newReplyButtonHandle();
    return false;
}

// Two different refusals. Another motion, a disabled setting or a shake already being handled goes
// on to the base class; a valid shake by a reader who may not reply is swallowed here.
void ZBPageController::motionEnded(ui::Motion motion, const ui::Event& event) {
    if (motion != ui::Motion::Shake || !core::Settings::shared().boolForKey("newEnableShakeToReply") ||
        isDealingWithShake_) {
        NamedScreen::motionEnded(motion, event);
        return;
    }
    // A shake is the Reply button's shortcut: the same rights apply.
    if (!ZBDataManager::sharedInstance()->checkLoginStatus(ForumRef::of(forum().url)) || !rights_.canReply || rights_.isDeleted ||
        notificationMode_)
        return;
    // Set before the composer opens, so another shake takes the branch to the base class and does
    // not open a second composer.
    isDealingWithShake_ = true;
    openComposer(1, rights_.canUpload, true);
}

void ZBPageController::quoteAndReply() {
    // Deselecting afterwards is harmless to the quote: the composer was given the post's id from
    // the settings, not from selectedIndex_.
    openComposer(2, rights_.canUpload, true);
    deselectCell();
}

void ZBPageController::editRawPost() {
    openComposer(3, true, true);
    deselectCell();
}

// ---- profile, links and the clipboard ------------------------------------------------------

std::string ZBPageController::postAddress(int postIndex) const {
    // No range check: callers test selectedPost() or reportIndex_ first.
    return shareAddress(false, rows_.posts()[size_t(postIndex)]);
}

// Put together from the topic's ids and title without asking the forum, so it works while no post
// is loaded. The forum's system flags go in as well, since different forum systems build their web
// addresses differently.
std::string ZBPageController::threadAddress() const {
    const std::string forum = shell::NamedScreen::forum().url;
    return forumweb::topicWebAddress(forum, {topicID_, topicTitle_, forumID_}, forumweb::forumSystemFlags(forum));
}

void ZBPageController::viewUserProfile() {
    if (const core::Value* post = selectedPost()) openUserProfile(*post);
}

void ZBPageController::openUserProfile(const core::Value& post) {
    const records::PostRecord author(post);
    const std::string name = author.authorName();
    if (!ZBDataManager::sharedInstance()->checkLoginStatus(ForumRef::of(forum().url))) return;
    // The post's ban flags go to the profile when the forum sent them.
    core::Value args{{"isOther", true}, {"hasHiddenTabbars", true}, {"userName", name}};
    // has() tells "not sent" from "sent as false". When the forum sent no flag the key is left
    // out, so the profile does not mistake silence for an answer.
    if (post.has("is_ban")) args.set("isBanned", author.isBanned());
    if (post.has("can_ban")) args.set("canBeBanned", author.canBan());
    if (auto* nav = navigationController())
        nav->pushViewController(shell::makeScreenFor(forum(), "ZBUserInfoController", args, name), true);
}

void ZBPageController::viewPostLink() {
    // Also guards postAddress(), which indexes the posts without a check of its own.
    if (!selectedPost()) return;
    if (auto* nav = navigationController()) UINavigationControllerZubrik::openLink(*nav, {postAddress(selectedIndex_)});
}

void ZBPageController::viewThreadLink() {
    if (auto* nav = navigationController()) UINavigationControllerZubrik::openLink(*nav, {threadAddress()});
}

// The title is translated here, so callers pass the plain key, such as "Copy Post"; the message
// must arrive already translated.
void ZBPageController::copied(const std::string& title, const std::string& message) {
    menusAlert(tr(title.c_str()), message);
}

void ZBPageController::copyPostLinkToClipBoard() {
    if (!selectedPost()) return;
    const std::string address = postAddress(selectedIndex_);
    ui::Clipboard::general().setText(address);
    copied("Copy Post", core::format("Link: %@\n%@", {core::Value(address), core::Value(tr("URL has been copied to clipboard."))}));
}

void ZBPageController::copyPostContentToClipBoard() {
    const core::Value* post = selectedPost();
    if (!post) return;
    ui::Clipboard::general().setText(records::PostRecord(*post).content());
    copied("Copy Post", tr("Post content has been copied to clipboard."));
}

void ZBPageController::copyThreadLinkToClipBoard() {
    const std::string address = threadAddress();
    ui::Clipboard::general().setText(address);
    copied("Copy URL", core::format("Link: %@\n%@", {core::Value(address), core::Value(tr("URL has been copied to clipboard."))}));
}

// ---- likes and thanks -----------------------------------------------------------------------

void ZBPageController::savePage() {
    // Writes the rows as they stand to the cache store, so a change must be made in rows_ and
    // topicInfo_ before this is called. The page number comes from rows_ too, which files the
    // posts under the page they belong to. The results are dropped: a failed write leaves the
    // screen unaffected.
    const ForumRef forum = ForumRef::of(shell::NamedScreen::forum().url);
    ZBCacheManager& cache = ZBCacheManager::sharedInstance();
    (void)cache.SaveTopicPageForumURLTopicIDPageNum(rows_.posts(), forum, core::Value(topicID_),
                                                    core::Value(std::to_string(rows_.shownPage())));
    // An empty or missing record is not written, so it cannot replace a good one kept earlier.
    if (topicInfo_.isDict()) (void)cache.SaveTopicInfoForumURLTopicID(topicInfo_, forum, core::Value(topicID_));
}

void ZBPageController::likePost() { markPost(PostMark::Like); }
void ZBPageController::unlikePost() { markPost(PostMark::Unlike); }
void ZBPageController::thankPost() { markPost(PostMark::Thank); }

// Shows the new mark at once and asks the forum afterwards. The post is replaced, kept and redrawn
// first; then the call runs on the worker road. If it fails or the forum refuses, the copy taken
// beforehand is put back, kept and redrawn in the same order. An accepted call needs no further
// work.
void ZBPageController::markPost(PostMark mark) {
    // The post is the one chosen now: its id goes with the call, whatever is
    // chosen by the time the call is sent.
    const int64_t index = core::Settings::shared().integerForKey("VTRS_currentPostIndex", -1);
    // The stored index may be missing (-1) or left over from a longer page, so it is tested
    // against the posts shown now.
    if (index < 0 || size_t(index) >= rows_.posts().size()) return;
    // Must be a copy: replacePost() overwrites this entry, and the copy is what a refusal brings
    // back.
    const core::Value before = rows_.posts()[size_t(index)];
    const std::string postID = records::PostRecord(before).postID();
    const std::string forum = shell::NamedScreen::forum().url;
    const MenuFacts facts = menuFacts();
    // The reader as a member of this forum: the account name, and the number stored under a key
    // made of forum and account, or 0 when none is stored.
    Member me{facts.account,
              core::Settings::shared().integerForKey(
                  core::format(kZBAccountStrKey, {core::Value(forum), core::Value(facts.account)}), 0)};
    rows_.replacePost(size_t(index), markedPost(before, mark, me));
    savePage();
    rows_.reload();
    const ForumRef ref = ForumRef::of(shell::NamedScreen::forum().url);
    const char* method = mark == PostMark::Like ? "like_post" : mark == PostMark::Unlike ? "unlike_post" : "thank_post";
    const int operation = mark == PostMark::Unlike ? 12 : 11;
    (void)core::runInBackground(
        core::weakOwner(*this),
        [ref, method, postID]() -> MenuCallAnswer {
            auto r = ZBDataManager::sharedInstance()->callMethodWithParas(ref, method,
                                                                           std::vector<core::Value>{core::Value(postID)});
            if (!r.ok()) return {r.error(), {}};
            return {std::nullopt, r.value()};
        },
        [before, postID, operation](ZBPageController& s, MenuCallAnswer a) {
            // Accepted: the post already shows the mark, so it is left alone.
            if (!a.error && !markRefused(a.value)) return;
            // A fault, or the forum said no: the post shows (and is kept) as it was.
            for (size_t i = 0; i < s.rows_.posts().size(); ++i) {
                // Looked up by id, since the page may have been turned or reloaded during the call
                // and the old index could then name another post. If the post is no longer here,
                // nothing on screen changes.
                if (s.rows_.postID(int(i)) != postID) continue;
                s.rows_.replacePost(i, before);
                s.savePage();
                s.rows_.reload();
                break;
            }
            // A refusal's own text was shown by the call (its result_text).
            if (a.error) s.showCallError(*a.error, tr("Post Error"), operation);
        },
        method);
}

// ---- subscriptions --------------------------------------------------------------------------

void ZBPageController::setBarBusy(bool busy) {
    if (busy) {
        // Only the first caller changes the bar. For two overlapping calls the count goes 0, 1, 2,
        // 1, 0: the busy item appears at the first step and the button returns at the last. Each
        // true therefore needs exactly one matching false.
        if (barBusy_++ > 0) return;
        ui::Application::shared().setNetworkActivityIndicatorVisible(true);
        // Saved only when the count leaves zero. A second save would take the busy item for the
        // page's own button and lose the real one.
        rightItem_ = navigationItem().rightBarButtonItem();
        navigationItem().setRightBarButtonItem(shell::reoladingData());
        if (table_) table_->setUserInteractionEnabled(false);
        return;
    }
    // An end without a start is ignored, which keeps the count from going below zero and blocking
    // the next busy period.
    if (barBusy_ == 0 || --barBusy_ > 0) return;
    ui::Application::shared().setNetworkActivityIndicatorVisible(false);
    if (rightItem_) navigationItem().setRightBarButtonItem(rightItem_);
    rightItem_.reset();
    if (table_) table_->setUserInteractionEnabled(true);
}

void ZBPageController::subscribeTopic() {
    const core::Value offer = ZBDataManager::topicSubscriptionModes();
    // Anything but a string means the forum offers no choice of modes, and subscribePlan() is told
    // so with an empty optional.
    const std::optional<std::string> offered = offer.isString() ? std::optional<std::string>(offer.str()) : std::nullopt;
    const SubscribePlan plan = subscribePlan(offered, shell::defaultSubscriptionType());
    if (plan.askMode) {
        std::vector<MenuEntry> entries;
        // The mode travels as text in member and is read back with std::stoll in the handler; it
        // was written by std::to_string, so the parse succeeds. askMode must imply that offered
        // holds a value, as it is dereferenced here.
        for (int64_t m : offeredModes(*offered)) entries.push_back(MenuEntry{modeTitle(m), MenuAction::Subscribe, std::to_string(m)});
        runSheet(kModeSheetTag,
                 core::format(tr("Subscribe <%@> with notification type:"), {core::Value(topicTitle_)}), entries, true,
                 false, [](ZBPageController& s, const MenuEntry& e) {
                     s.subscribeTopicWithOption(std::stoll(e.member));
                 });
        return;
    }
    subscribeTopicWithOption(plan.mode);
}

void ZBPageController::subscribeTopicWithOption(std::optional<int64_t> mode) { changeSubscription(true, mode); }

void ZBPageController::unsubscribeTopic() { changeSubscription(false, std::nullopt); }

// The common path for subscribing and unsubscribing. Nothing changes on the page until the forum
// confirms: then the record, the rights and the kept page are updated together and a notification
// goes out.
void ZBPageController::changeSubscription(bool subscribe, std::optional<int64_t> mode) {
    // One change at a time: a second request while the first is running is dropped, not queued.
    if (subscribing_) return;
    subscribing_ = true;
    shell::showActivityLabelOn(*this, tr(isNotification_ ? "Removing from notification..."
                                         : subscribe     ? "Subscribing Thread..."
                                                         : "Unsubscribing Thread..."));
    setBarBusy(true);
    // The topic id comes first and the mode follows only when there is one; without it the
    // parameter is left out altogether instead of being sent as a default.
    std::vector<core::Value> params{core::Value(topicID_)};
    if (mode) params.emplace_back(*mode);
    const ForumRef ref = ForumRef::of(forum().url);
    const char* method = subscribe ? "subscribe_topic" : "unsubscribe_topic";
    (void)core::runInBackground(
        core::weakOwner(*this),
        [ref, params, method]() -> MenuCallAnswer {
            auto r = ZBDataManager::sharedInstance()->callMethodWithParas(ref, method, params);
            if (!r.ok()) return {r.error(), {}};
            return {std::nullopt, r.value()};
        },
        [subscribe, method](ZBPageController& s, MenuCallAnswer a) {
            // Cleared before the outcome is looked at, so a failed call does not block the next
            // attempt.
            s.subscribing_ = false;
            if (a.error) {
                s.showCallError(*a.error, tr(subscribe ? "Thread Error" : "Topic Error"), subscribe ? 2 : 3);
            } else if (subscriptionDone(a.value)) {
                // Only a change the forum made is kept and announced.
                s.topicInfo_.set("is_subscribed", subscribe ? 1 : 0);
                // The rights must agree with the record changed just above, because presentSheet()
                // reads the state from the record again and savePage() keeps the record.
                s.rights_.isSubscribed = subscribe;
                s.savePage();
                core::Settings::shared().set("BookmarkBgRefresh", true);
                // Observers get the id in two forms, as text after subscribing and as a number
                // after unsubscribing, so code that listens has to accept both.
                const core::Value id = subscribe ? core::Value(s.topicID_) : core::Value(core::Value(s.topicID_).integerValue());
                // The notification's name is the method's own, "subscribe_topic" or
                // "unsubscribe_topic". Its sender is the navigation controller, which may be null.
                core::NotificationCenter::shared().post(
                    method, s.navigationController() ? static_cast<const void*>(s.navigationController()) : nullptr,
                    core::Value{{"topic_id", id}, {"is_subscribed", subscribe}});
            }
            // Reached after success, refusal and failure alike, matching the setBarBusy(true) made
            // before the call.
            s.setBarBusy(false);
            shell::hideActivityLabelOn(s);
            if (s.isNotification_) {
                // The push-opened page came in its own navigation stack: that
                // is what was presented, and what goes.
                ui::ViewController* shown = s.navigationController();
                (shown ? *shown : static_cast<ui::ViewController&>(s)).dismissViewController(true);
            }
        },
        method);
}

// ---- reports --------------------------------------------------------------------------------

void ZBPageController::presentReportPostActionSheet() {
    // The choice is dropped as sheets close, so the post to report is remembered apart from
    // selectedIndex_.
    reportIndex_ = selectedIndex_;
    // A report to the forum needs a member's session; a reader who is logged out goes straight to
    // the mail.
    if (!ZBDataManager::sharedInstance()->checkLoginStatus(ForumRef::of(forum().url))) {
        reportPostToZubrikByEmail();
        return;
    }
    // Captured by value, so the answer concerns the post this sheet was opened for even if the
    // field changes while it is up.
    const int index = reportIndex_;
    runSheet(kReportTargetSheetTag, tr("Report this post to:"),
             {{tr("This Forum"), MenuAction::Report, "forum"}, {tr("Zubrik"), MenuAction::Report, "maker"}}, true, false,
             [index](ZBPageController& s, const MenuEntry& e) {
                 if (e.member == "forum") {
                     s.presentReportPostToForumActionSheet();
                 } else {
                     // reportPostToZubrikByEmail() takes its post from this field, so it is set
                     // again from the captured index just before the call and cleared after it.
                     s.reportIndex_ = index;
                     s.reportPostToZubrikByEmail();
                 }
                 s.reportIndex_ = kNoSelection;
             });
}

void ZBPageController::presentReportPostToForumActionSheet() {
    // Read when the sheet opens, so the report names this post even if another becomes current
    // before a reason is chosen.
    const std::string postID = core::Settings::shared().stringForKey("VTRS_currentPostID");
    runSheet(kReportReasonSheetTag, tr("Please choose the report reason"),
             {{tr("Spam"), MenuAction::Report, "spam"}, {tr("Others"), MenuAction::Report, "others"}}, true, true,
             [postID](ZBPageController& s, const MenuEntry& e) {
                 // A free reason is written in the composer, which takes the post's id from the
                 // settings; no call is made from here.
                 if (e.member == "others") {
                     s.openComposer(4, false, false);
                     return;
                 }
                 core::Settings& settings = core::Settings::shared();
                 const std::string forum = s.forum().url;
                 // The signature settings are gathered at the moment of sending. The forum's own
                 // value is stored under its address and reads as 0 when it was never set.
                 SignatureSettings sig;
                 sig.enabled = settings.boolForKey("newEnabledSignature");
                 sig.forumValue = settings.integerForKey("VTRS_enabledZBSignature:" + forum, 0);
                 sig.newSignature = settings.stringForKey("newSignatureString");
                 sig.defaultSignature = settings.stringForKey("defaultSignatureString");
                 // Built from the button's title, the text the reader saw, and not from its
                 // member.
                 const std::string reason = reportReason(e.title, sig);
                 shell::showActivityLabelOn(s, tr("Reporting..."));
                 const ForumRef ref = ForumRef::of(s.forum().url);
                 (void)core::runInBackground(
                     core::weakOwner(s),
                     [ref, postID, reason]() -> MenuCallAnswer {
                         // The reason is wrapped as data, while the id goes as a plain value.
                         auto r = ZBDataManager::sharedInstance()->callMethodWithParas(
                             ref, "report_post", std::vector<core::Value>{core::Value(postID), core::Value::data(reason)});
                         if (!r.ok()) return {r.error(), {}};
                         return {std::nullopt, r.value()};
                     },
                     [](ZBPageController& page, MenuCallAnswer a) {
                         // The label goes away on either outcome; a report that went through gives
                         // no further message here.
                         shell::hideActivityLabelOn(page);
                         if (a.error)
                             page.showCallError(*a.error, tr("Thread Error"), 5);
                     },
                     "report_post");
             });
    deselectCell();
}

void ZBPageController::reportPostToZubrikByEmail() {
    // The field can be unset or point past the end of a page that has changed since, and the line
    // below indexes without a check.
    if (reportIndex_ == kNoSelection || reportIndex_ < 0 || size_t(reportIndex_) >= rows_.posts().size()) return;
    const core::Value& post = rows_.posts()[size_t(reportIndex_)];
    if (ui::MailComposer::canSendMail()) {
        // Moves the clock from the 1970 epoch to the 2001 one: 978307200 seconds are the 11323
        // days between them. A system time of 978307260 therefore becomes 60.
        const double seconds =
            std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count() - 978307200.0;
        const ShareMail mail =
            reportMail(post, siteName_, topicTitle_, postAddress(reportIndex_), seconds);
        // The stored address wins; the default is used when none is stored.
        const std::string to = core::Settings::shared().stringForKey(kReportAddressKey, kReportAddressDefault);
        (void)ui::MailComposer::compose({{to}, {}, {}, mail.subject, mail.plain, {}});
    }
    deselectCell();
}

// ---- moderation -----------------------------------------------------------------------------

void ZBPageController::presentModerateActionSheet() {
    runSheet(kTopicModerationSheetTag, core::format(tr("Moderate <%@>"), {core::Value(topicTitle_)}),
             topicModerationEntries(rights_), false, true, [](ZBPageController& s, const MenuEntry& e) {
                 // The calls below only start the work. Their results return as notifications, and
                 // moderationResult() changes the page then, so no case here touches the posts or
                 // the rights.
                 auto m = s.moderation();
                 const std::string id = s.topicID_;
                 switch (e.action) {
                 case MenuAction::Stick: m->stickTopicShowActivity(id, true); break;
                 case MenuAction::Unstick: m->unstickTopicShowActivity(id, true); break;
                 case MenuAction::Undelete: m->undeleteTopicShowActivity(id, true); break;
                 case MenuAction::Lock: m->closeTopicShowActivity(id, true); break;
                 case MenuAction::Unlock: m->openTopicShowActivity(id, true); break;
                 case MenuAction::Approve: m->approveTopicShowActivity(id, true); break;
                 case MenuAction::Unapprove: m->unapproveTopicShowActivity(id, true); break;
                 case MenuAction::Delete: {
                     auto screen = moderation::deleteOpensDialog(s.topicInfo_, s.forum().url)
                                       ? moderation::makeDeleteDialog(s.shared_from_this(), s.topicInfo_, 1)
                                       : nullptr;
                     // Reached when no dialog is wanted and also when none could be made; in both
                     // cases the topic is deleted by a direct call.
                     if (!screen) {
                         m->deleteTopicShowActivity(id, true);
                         break;
                     }
                     screen->setHidesBottomBarWhenPushed(true);
                     s.presentViewController(shell::navigationFor(screen), true);
                     break;
                 }
                 case MenuAction::Move: {
                     // A topic move passes type 0 and the topic's present forum; the post move
                     // further down passes type 1 and no forum. A null picker means there is
                     // nothing to present.
                     auto picker = moderation::makeMovePicker(
                         {.moveType = 0, .itemID = id, .itemTitle = s.topicTitle_, .itemForumID = s.forumID_, .moderation = m});
                     if (picker) s.presentViewController(shell::navigationFor(picker), true);
                     break;
                 }
                 default: break;
                 }
             });
    // After runSheet() again, so that closing the topic sheet cannot bring the bar back.
    // runSheet() restores it here on any answer, Cancel included.
    navigationItem().setHidesBackButton(true);
    if (auto right = navigationItem().rightBarButtonItem()) right->setEnabled(false);
}

void ZBPageController::presentModeratePostActionSheet() {
    // Uses the recorded post instead of selectedIndex_, so it does not depend on the post still
    // being highlighted.
    const int64_t index = core::Settings::shared().integerForKey("VTRS_currentPostIndex", -1);
    if (index < 0 || size_t(index) >= rows_.posts().size()) return;
    // A copy, because the handler needs the post later, when the page's own list may have changed.
    const core::Value post = rows_.posts()[size_t(index)];
    const records::PostRecord record(post);
    const std::string postID = record.postID();
    runSheet(kPostModerationSheetTag, tr("Moderate Post"), postModerationEntries(post, menuFacts()), false, true,
             [post, postID, author = record.authorName()](ZBPageController& s, const MenuEntry& e) {
                 auto m = s.moderation();
                 switch (e.action) {
                 case MenuAction::Edit: s.editRawPost(); break;
                 case MenuAction::UndeletePost: m->undeletePostShowActivity(postID, true); break;
                 case MenuAction::ApprovePost: m->approvePostShowActivity(postID, true); break;
                 case MenuAction::UnapprovePost: m->unapprovePostShowActivity(postID, true); break;
                 case MenuAction::MovePost: {
                     // The post becomes a new topic, in its own forum too:
                     // every forum is offered.
                     auto picker = moderation::makeMovePicker({.moveType = 1,
                                                               .itemID = postID,
                                                               .itemTitle = s.topicTitle_,
                                                               .itemContent = author,
                                                               .moderation = m});
                     if (picker) s.presentViewController(shell::navigationFor(picker), true);
                     break;
                 }
                 case MenuAction::BanUser: m->banUserShowActivity(author, true); break;
                 case MenuAction::DeletePost: {
                     auto screen =
                         moderation::deleteOpensDialog(post, s.forum().url) ? moderation::makeDeleteDialog(s.shared_from_this(), post, 2) : nullptr;
                     if (!screen) {
                         // Goes through deletePost() instead of calling moderation directly, so
                         // the question about the topic's first post is still asked when no dialog
                         // opens.
                         s.deletePost();
                         break;
                     }
                     screen->setHidesBottomBarWhenPushed(true);
                     s.presentViewController(shell::navigationFor(screen), true);
                     break;
                 }
                 default: break;
                 }
             });
}

void ZBPageController::deletePost() {
    deselectCell();
    const int64_t index = core::Settings::shared().integerForKey("VTRS_currentPostIndex", -1);
    // Index 0 is the topic's first post only on page 1; the first row of page 2 is an ordinary
    // post and is deleted without the question.
    if (!(rows_.shownPage() == 1 && index == 0)) {
        deletePostAction();
        return;
    }
    // Deleting the topic's first post deletes the topic: asked first.
    auto alert = std::make_shared<ui::AlertView>(
        "", tr("Deleting the first post of the topic will cause the entire topic to be deleted. Are you sure?"),
        tr("Cancel"), std::vector<std::string>{tr("Yes")});
    alert->setTag(kFirstPostAlertTag);
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    alert->setClickedHandler([weak](ui::AlertView& a, int button) {
        auto page = std::dynamic_pointer_cast<ZBPageController>(weak.lock());
        // Only a real button other than Cancel goes on. A dismissal without a button gives a
        // negative index and deletes nothing.
        if (page && button != a.cancelButtonIndex() && button >= 0) page->deletePostAction();
    });
    alert_ = alert;
    // An alert that could not be shown is released at once, and the post stays.
    if (!alert->show()) alert_.reset();
}

void ZBPageController::deletePostAction() {
    // Works from the stored id, which is still there although deletePost() has already deselected
    // the row.
    moderation()->deletePostShowActivity(core::Settings::shared().stringForKey("VTRS_currentPostID"), true);
}

// Connects the shared notification center with this page. Every name in the list gets an observer
// that keeps the results meant for this screen and hands them over to the main thread. The
// registrations are held in observations_.
void ZBPageController::observeModeration() {
    auto& center = core::NotificationCenter::shared();
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    // Serves only to tell this page's results from another's in resultFor(); it is not
    // dereferenced here. The page itself is reached through the weak pointer.
    const auto* self = static_cast<const ui::ViewController*>(this);
    for (const char* name : kModerationResultNames) {
        observations_.push_back(center.addObserver(name, nullptr, [weak, self](const core::Notification& n) {
            const moderation::ZBModerationResult* r = moderation::resultFor(n, self);
            if (!r || !r->result) return;
            // Copied out because the work on the main thread may run after the notification and
            // its result are gone.
            const std::string result = n.name, key = r->key;
            pageOnMain(weak, [result, key](ZBPageController& s) { s.moderationResult(result, key); });
        }));
    }
}

// Applies a finished moderation action to the page. applyModerationResult() works on the posts and
// the topic record directly and reports what must follow; then the rights, the drawn rows and the
// kept page are brought into line, in that order, before the screen is redrawn, refreshed or left.
void ZBPageController::moderationResult(const std::string& name, const std::string& key) {
    // Touches are off while the posts are being changed, and on again before the early return
    // below, so an unknown result cannot leave the page frozen.
    if (isViewLoaded()) view()->setUserInteractionEnabled(false);
    ModerationFacts facts;
    facts.page = rows_.shownPage();
    facts.replies = rights_.replyNumber();
    facts.system = forumweb::forumSystemFlags(forum().url).system();
    const ModerationChange change = applyModerationResult(name, key, rows_.editablePosts(), topicInfo_, facts);
    if (isViewLoaded()) view()->setUserInteractionEnabled(true);
    if (!change.known) return;
    if (change.stickFlags) {
        core::Settings::shared().set("StickBgRefreshStick", true);
        core::Settings::shared().set("StickBgRefreshTopics", true);
    }
    // The record may have just been changed, so the rights are worked out from it again; otherwise
    // the menus would go on offering the old actions.
    if (topicInfo_.isDict()) rights_ = topicRights(topicInfo_);
    // Drops what the rows keep for each changed post under its id, so that it is built again from
    // the new data.
    for (size_t i : change.changedPosts) rows_.forget(rows_.postID(int(i)));
    savePage();
    switch (change.after) {
    case AfterModeration::LeaveThread: leavePage(); break;
    case AfterModeration::Redraw:
        if (table_) table_->reloadData();
        break;
    case AfterModeration::Refresh:
        if (table_) table_->reloadData();
        // Has to come before refreshContent(): it is the load started there that should keep the
        // reader's place.
        loader_.keepPlace();
        refreshContent();
        break;
    case AfterModeration::RefreshLater:
        // A moved post leaves the topic on the forum a moment after the
        // answer; asking for the page at once can still bring it back.
        if (table_) table_->reloadData();
        // The bare this in the callback depends on the weak pointer given as the last argument,
        // which ties the delayed work to the page's lifetime. Do not drop that argument.
        core::MainQueue::shared().after(
            0.5,
            [this] {
                loader_.keepPlace();
                refreshContent();
            },
            weak_from_this());
        break;
    }
}

void ZBPageController::leavePage() {
    core::Settings::shared().set("DeleteBgRefresh", true);
    // moderationResult() has just kept the page through savePage(); removing it stops a topic that
    // is gone from being shown again from the store.
    ZBCacheManager::sharedInstance().RemoveTopicPageCellTopicIDPageNum(
        forum().url, core::Value(topicID_), core::Value(std::to_string(loader_.curPageNum())));
    if (auto* nav = navigationController()) nav->popViewController(true);
}

// ---- sharing --------------------------------------------------------------------------------

void ZBPageController::fetchSharePost(int64_t position,
                                      std::function<void(ZBPageController&, const core::Value&)> use) {
    // Asks the forum for one post and passes it to use, which runs only when a post came back. The
    // busy bar and the label cover the wait and are removed before the outcome is examined, so
    // errors and empty answers leave nothing behind.
    setBarBusy(true);
    shell::showActivityLabelOn(*this, tr("Loading..."));
    // The choice ends here, so a caller must work out the position from selectedIndex_ before
    // calling.
    deselectCell();
    const ForumRef ref = ForumRef::of(forum().url);
    const std::string topicID = topicID_;
    // Both must hold: the page was loaded as an announcement and the forum's vb flag is set.
    // Otherwise the ordinary thread call is used.
    const bool announcement = loader_.pType() == kLoadAnnouncement && forumweb::forumSystemFlags(ref.url).vb;
    (void)core::runInBackground(
        core::weakOwner(*this),
        [ref, topicID, position, announcement]() -> MenuCallAnswer {
            // The position is sent as both first and last, a range of one: 44 and 44 ask for the
            // single post at 44.
            auto r = ZBDataManager::sharedInstance()->callMethodWithParas(
                ref, announcement ? "get_announcement" : "get_thread",
                std::vector<core::Value>{core::Value(topicID), core::Value(position), core::Value(position)});
            if (!r.ok()) return {r.error(), {}};
            return {std::nullopt, r.value()};
        },
        [use](ZBPageController& s, MenuCallAnswer a) {
            shell::hideActivityLabelOn(s);
            s.setBarBusy(false);
            if (a.error) {
                s.showCallError(*a.error, tr("Thread Error"), 1);
                return;
            }
            // Refers into the answer, which lives until this callback ends; use must copy what it
            // wants to keep.
            const core::Value& posts = a.value["posts"];
            if (!posts.isArray() || posts.empty()) {
                // Nothing came back: nothing is shared.
                menusAlert(tr("Thread Error"), tr("The post to share could not be loaded."));
                return;
            }
            use(s, posts[0]);
        },
        "share");
}

// True means the composer was opened, not that the mail was sent. Callers log the share on that
// result.
bool ZBPageController::mailShare(const core::Value& post) {
    if (!ui::MailComposer::canSendMail()) {
        menusAlert(tr("No Mail Accounts"), tr("Please set up a Mail account in order to send email."));
        return false;
    }
    // A topic's mail links to its first post.
    const ShareMail mail = shareMail(post, siteName_, topicTitle_, shareAddress(false, post),
                                     core::Settings::shared().stringForKey(kMakerSiteKey, kMakerSiteDefault));
    if (core::Status st = ui::MailComposer::compose({{}, {}, {}, mail.subject, mail.plain, {}}); !st.ok()) {
        menusAlert(tr("No Mail Accounts"), st.error().message);
        return false;
    }
    return true;
}

// Names the forum, the account and what was shared; never the post's text.
void ZBPageController::logShare(const char* action, bool topic, const std::string& id) const {
    const shell::UsageLogFacts who = shell::usageLogFacts(forum().url);
    ZBDirManager().logCommonUsageInAnotherThreadWithForumIDActionUsernameUserIDComment1Comment2(
        core::Value(who.directoryID), core::Value(action), core::Value(who.account), core::Value(who.uid),
        core::Value(topic ? "topic" : "post"), core::Value(id));
}

void ZBPageController::shareTopicByEmail() {
    // Tested before the fetch, so a reader without a mail account gets the message at once and no
    // forum call is wasted.
    if (!ui::MailComposer::canSendMail()) {
        menusAlert(tr("No Mail Accounts"), tr("Please set up a Mail account in order to send email."));
        return;
    }
    // Position 0 is the topic's first post, whatever page is shown; the log nevertheless names the
    // topic.
    fetchSharePost(0, [](ZBPageController& s, const core::Value& post) {
        if (s.mailShare(post)) s.logShare("share-email", true, s.topicID_);
    });
}

void ZBPageController::sharePostByEmail() {
    const core::Value* post = selectedPost();
    if (!post) return;
    // Read before the composer opens, so the log does not depend on the post pointer staying valid
    // afterwards.
    const std::string postID = records::PostRecord(*post).postID();
    if (mailShare(*post)) logShare("share-email", false, postID);
}

// Gives a position within the whole topic, counted from 0. With 20 posts a page, the post at index
// 4 of page 3 is 4 + 2 * 20 = 44. An empty result means no post is chosen, and the callers then
// share nothing.
std::optional<int64_t> ZBPageController::sharePosition(bool topic) const {
    if (topic) return 0;
    if (!selectedPost()) return std::nullopt;
    return selectedIndex_ + (rows_.shownPage() - 1) * sharePerPage();
}

std::string ZBPageController::shareAddress(bool topic, const core::Value& post) const {
    // For a topic the post is not looked at, so any value may be passed for it.
    if (topic) return threadAddress();
    const std::string forum = shell::NamedScreen::forum().url;
    return forumweb::postWebAddress(forum, {topicID_, topicTitle_, forumID_}, post["post_id"].integerValue(),
                                    forumweb::forumSystemFlags(forum));
}

void ZBPageController::shareByTwitter(bool topic, bool edit) {
    // Worked out first, because fetchSharePost() drops the choice it is based on.
    const std::optional<int64_t> position = sharePosition(topic);
    if (!position) return;
    fetchSharePost(*position, [topic, edit](ZBPageController& s, const core::Value& post) {
        const std::string forum = s.forum().url;
        const std::string address = s.shareAddress(topic, post);
        const core::Value parts = shareContentParts(post);
        // The address travels in one of two ways. A direct tweet has it inside the text, and the
        // separate argument below stays empty; an edited one leaves it out of the text and passes
        // it on its own, so it does not appear twice.
        const std::string text =
            edit ? editedTweetText(parts, s.topicTitle_,
                                   core::Settings::shared().stringForKey("directory_forumTwitter:" + forum))
                 : directTweet(s.topicTitle_, shareContentString(parts), address);
        // A share is logged only once the address has been opened; a failure ends quietly.
        if (!ui::openExternalURL(twitterShareAddress(text, edit ? address : std::string())).ok()) return;
        s.logShare("share-tweet", topic, topic ? s.topicID_ : records::PostRecord(post).postID());
    });
}

// The same path as for a tweet, but only the address is handed over; the fetched post supplies the
// id for the link and for the log.
void ZBPageController::shareByFacebook(bool topic) {
    const std::optional<int64_t> position = sharePosition(topic);
    if (!position) return;
    fetchSharePost(*position, [topic](ZBPageController& s, const core::Value& post) {
        if (!ui::openExternalURL(facebookShareAddress(s.shareAddress(topic, post))).ok()) return;
        s.logShare("share-facebook", topic, topic ? s.topicID_ : records::PostRecord(post).postID());
    });
}

}  // namespace threadpage
