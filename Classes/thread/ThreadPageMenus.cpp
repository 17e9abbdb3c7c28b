// The thread page's menus: the topic sheet, the post menu and its "More"
// sheet, the share, liker, subscription, report and moderation sheets, and
// the actions behind them (composer, clipboard, links, likes and thanks,
// subscriptions, reports, moderation and its results, sharing).
//
// Every sheet runs the action of the button that was tapped (its MenuEntry),
// never one found by comparing titles. Forum calls run on the worker road;
// their answers come back to the page only while it lives.
#include <chrono>

#include "core/Format.h"
#include "core/MainQueue.h"
#include "ui/Application.h"
#include "core/Settings.h"
#include "core/Worker.h"
#include "moderation/ModerationDialogs.h"
#include "moderation/ZBModeration.h"
#include "services/ForumCallError.h"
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
#include "thread/ThreadPageMenus.h"
#include "thread/ThreadPageLoader.h"
#include "thread/ThreadRows.h"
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

// Short name for the translation lookup, used for the texts the reader sees. Texts that start out
// as literals go through here at the point of use, so a new button or alert title should too.
std::string tr(const char* text) { return NSStringZubrik::ZBdisplayInEnglish(text); }

// One-button alert for messages that need no answer. Both texts must arrive already translated,
// because just the button's title is translated here.
void menusAlert(const std::string& title, const std::string& message) {
    ZBAlerts::showAlert(title, message, {tr("OK")}, 0, false);
}

// Runs `fn` on the main thread (at once when already there) while the page lives.
void menusOnMain(const std::weak_ptr<ThreadPageMenus>& weak, std::function<void(ThreadPageMenus&)> fn) {
    // The weak pointer is locked when the work runs, not when it is asked for. The locked pointer
    // then holds the page for the whole of `fn`, so `fn` may use the reference freely but must not
    // keep it for later.
    auto run = [weak, fn = std::move(fn)] {
        if (auto menus = weak.lock()) fn(*menus);
    };
    if (core::MainQueue::isMainThread())
        run();
    else
        core::MainQueue::shared().post(run, weak);
}

// The notification names observeModeration() subscribes to, five rows of three. A moderation
// action whose name is absent from this table would finish without moderationResult() hearing of
// it, so a new action needs its name here as well as a case in applyModerationResult().
const char* const kModerationResultNames[] = {
    moderation::kDeleteTopicFinished,  moderation::kUndeleteTopicFinished, moderation::kApproveTopicFinished,
    moderation::kUnapproveTopicFinished, moderation::kCloseTopicFinished, moderation::kOpenTopicFinished,
    moderation::kStickTopicFinished,   moderation::kUnstickTopicFinished,  moderation::kMoveTopicFinished,
    moderation::kBanUserFinished,      moderation::kDeletePostFinished,    moderation::kUndeletePostFinished,
    moderation::kApprovePostFinished,  moderation::kUnapprovePostFinished, moderation::kMovePostFinished,
};

// Page size used by sharePosition() to turn a row of the shown page into a position in the whole
// topic. It must agree with the size the page was loaded with, or the fetch would name a different
// post.
int64_t sharePerPage() {
    return postsPerPage(core::Settings::shared().integerForKey(kPostsPerPageKey, kDefaultPostsPerPage));
}

// What a forum call answers the page: the answer or the error.
struct MenuCallAnswer {
    // Set when the call itself failed, and then `value` stays empty. When it is not set, `value`
    // is the forum's answer, which can still be a refusal: each caller has to test for both.
    std::optional<core::Error> error;
    core::Value value;
};

}  // namespace

ThreadPageMenus::ThreadPageMenus(PageMenusHost& host, ui::ViewController& screen, ThreadRows& rows,
                                 ThreadPageLoader& loader, ForumRef forum, Opening opening)
    : host_(host), screen_(screen), rows_(rows), loader_(loader), forum_(std::move(forum)),
      opening_(std::move(opening)) {}

// Gives a weak pointer that shares the page's ownership but points at this object. Locking it
// keeps the whole page alive, and with it the references to host, rows and loader that this object
// holds.
std::weak_ptr<ThreadPageMenus> ThreadPageMenus::owner() {
    // Lives as long as the page that holds it.
    auto page = screen_.weak_from_this().lock();
    // Without a shared owner for the page there is nothing to tie to, so the result is empty and
    // work bound to it is dropped. Code that registers handlers through owner() therefore has to
    // run once the page is held by a shared pointer.
    if (!page) return {};
    return std::shared_ptr<ThreadPageMenus>(page, this);
}

// Call this once, when the page is already held by a shared pointer: observeModeration() binds its
// observers to owner(), and a second call would add a second set, so each result would be applied
// twice. The table is kept as a plain pointer and is not owned here.
void ThreadPageMenus::attach(shell::ZBTableView& table) {
    table_ = &table;
    observeModeration();
}

bool ThreadPageMenus::loggedIn() const { return ZBDataManager::sharedInstance()->checkLoginStatus(ForumRef::of(forum_.url)); }

// A plain switch and not a counter: one release undoes any number of holds, and releasing a free
// bar changes nothing. Sheets that hold the bar rely on this, since more than one path may give it
// back.
void ThreadPageMenus::holdBar(bool held) {
    screen_.navigationItem().setHidesBackButton(held);
    if (auto right = screen_.navigationItem().rightBarButtonItem()) right->setEnabled(!held);
}

// ---- facts ----------------------------------------------------------------------------------

MenuFacts ThreadPageMenus::menuFacts() const {
    // The facts are gathered anew on each call, so a login, a changed setting or a new account
    // flag shows in the next menu that is built. Nothing here is kept between calls.
    const std::string forum = forum_.url;
    ZBCacheManager& cache = ZBCacheManager::sharedInstance();
    core::Settings& settings = core::Settings::shared();
    MenuFacts f;
    f.loggedIn = loggedIn();
    f.moderator = cache.LoadAccountConfigStringForumURL("account_canModerate", forum).boolValue();
    // The cache stores the opposite fact, that the forum's system is unknown, so the flag is
    // turned round here.
    f.knownForumSystem = !cache.LoadForumConfigStringForumURL(kZBPluginUnknownForumKey, forum).boolValue();
    f.pType = loader_.pType();
    f.readOnly = opening_.readOnly();
    // Two settings decide: tweeting has to be possible and must not have been hidden. Either one
    // alone can take Twitter off the share sheet.
    f.twitter = settings.boolForKey("VTRL_canTwitterKey") && !settings.boolForKey("VTRL_hideTwitterFuctionsKey");
    f.facebook = settings.boolForKey("VTRL_canComposeFaceBook");
    f.account = records::text(cache.LoadForumConfigStringForumURL("connection_forumCurrentAccount", forum));
    return f;
}

const core::Value* ThreadPageMenus::selectedPost() const {
    // The range is tested again although selectPost() tested it, because the page's posts can
    // change while a row is chosen. With row 7 chosen and five posts left, this gives null. The
    // pointer returned leads into the rows' own list, so use it at once and don't keep it across a
    // change of posts.
    if (selectedIndex_ == kNoSelection || selectedIndex_ < 0 || size_t(selectedIndex_) >= rows_.posts().size()) return nullptr;
    return &rows_.posts()[size_t(selectedIndex_)];
}

// Creates the moderation object on first use and hands out the same one afterwards. The handler
// for a page that has gone is set again on every call, so it carries the page number and first
// post of the moment the action is asked for. Callers should therefore fetch the object when they
// act, not ahead of time.
std::shared_ptr<moderation::ZBModeration> ThreadPageMenus::moderation() {
    if (!moderation_) moderation_ = moderation::ZBModeration::initWithViewController(screen_.shared_from_this());
    // An action asked for now and accepted after the page was left: the
    // page's kept copy no longer shows, and a first post gone takes the topic
    // from the lists, as leaving the page would have.
    const bool firstPage = rows_.shownPage() == 1;
    // Just page 1 starts with the topic's own first post. On other pages the id stays empty, and
    // the test in the handler then skips the comparison, so an ordinary post heading page 3 is not
    // taken for the topic.
    const std::string firstPost = firstPage && !rows_.posts().empty() ? rows_.postID(0) : std::string();
    // Everything is captured by value and `this` is left out, because this handler is meant for
    // the time after the page, and this object with it, is gone.
    moderation_->setWhenScreenGone([forum = ForumRef::of(forum_.url), topicID = host_.topicID(),
                                    page = loader_.curPageNum(), firstPost,
                                    onlyPost = host_.rights().replyNumber() == 0](const std::string& result,
                                                                                 const std::string& key) {
        forgetKeptPage(forum, topicID, page);
        const bool postResult = result == moderation::kDeletePostFinished || result == moderation::kMovePostFinished;
        // The topic counts as gone in two cases: it had no replies, so the post was all of it, or
        // the post removed was the first one. With 5 replies and first post "100", removing "100"
        // marks the topic and removing "103" does not.
        if (postResult && (onlyPost || (!firstPost.empty() && key == firstPost)))
            moderation::markTopicGone(forum.url, topicID);
    });
    return moderation_;
}

// ---- sheets ---------------------------------------------------------------------------------

void ThreadPageMenus::showSheet(const std::shared_ptr<ui::ActionSheet>& sheet, bool fromTabSet) {
    // On a tablet the topic's own sheets point at the button that opened them.
    const int tag = sheet->tag();
    // These three sheets come from the button at the right of the bar, so on a tablet they are
    // anchored to it. Sheets about a single post go on to the choice of view below.
    const bool fromRightButton = tag == kTopicSheetTag || tag == kTopicShareSheetTag || tag == kTopicModerationSheetTag;
    if (fromRightButton && shell::ListMetrics::currentDevice() == shell::ListMetrics::Device::Tablet) {
        if (auto right = screen_.navigationItem().rightBarButtonItem(); right && right->view()) {
            sheet->showFromBarButtonItem(*right, true);
            return;
        }
    }
    // The tab set's sheets are a member's, except the tweet sheets, which
    // every reader gets there.
    const bool tweet = tag == kTweetTopicSheetTag || tag == kTweetPostSheetTag;
    ui::ViewController* holder =
        fromTabSet && (tweet || loggedIn())
            ? static_cast<ui::ViewController*>(screen_.tabBarController())
            : nullptr;
    // The page's own view is the fallback when there is no tab controller, when its view is not
    // loaded yet, or when the sheet is not meant for it.
    if (holder && holder->isViewLoaded()) sheet->showInView(*holder->view());
    else sheet->showInView(*screen_.view());
}

// The common path of the choice sheets. Buttons are added in the order of `entries`, so button i
// stands for entries[i], and "Cancel" comes last. The tapped entry goes to `act`; `restoresBar`
// says whether the answer, a cancel included, gives the navigation bar back. The method returns
// once the sheet is shown, long before `act` runs.
void ThreadPageMenus::runSheet(int tag, const std::string& title, std::vector<MenuEntry> entries, bool fromTabSet,
                                bool restoresBar, std::function<void(ThreadPageMenus&, const MenuEntry&)> act) {
    // `sheet_` holds a single sheet, so one still on screen is closed first, without animation and
    // with -1, which stands for no button.
    if (sheet_ && sheet_->isVisible()) sheet_->dismissWithClickedButtonIndex(-1, false);
    auto sheet = std::make_shared<ui::ActionSheet>(title);
    for (const MenuEntry& e : entries) sheet->addButtonWithTitle(e.title);
    sheet->setCancelButtonIndex(sheet->addButtonWithTitle(tr("Cancel")));
    sheet->setTag(tag);
    std::weak_ptr<ThreadPageMenus> weak = owner();
    // The entries and the action are copied into the handler, since the caller's own are gone by
    // the time a button is tapped. The page is held weakly, so the sheet does not keep it alive.
    sheet->setClickedHandler([weak, entries, restoresBar, act](ui::ActionSheet& s, int index) {
        auto page = weak.lock();
        if (!page) return;
        // The bar is released before the action runs. An action that opens another sheet may hold
        // the bar again, and releasing it afterwards would undo that hold.
        if (restoresBar) {
            page->holdBar(false);
        }
        // With three entries the valid indices are 0 to 2. "Cancel" is 3 and a dismissal is -1,
        // and both leave `e` null, so no action runs.
        const bool chosen = index >= 0 && index != s.cancelButtonIndex() && size_t(index) < entries.size();
        const MenuEntry* e = chosen ? &entries[size_t(index)] : nullptr;
        // The action comes before the deselection below, because many actions find their post
        // through selectedPost(), which is null once the row is deselected.
        if (e) act(*page, *e);
        // A tweet keeps the post chosen until its own sheet is answered.
        if (!e || e->action != MenuAction::Twitter) page->deselectCell();
    });
    // Set before the sheet is shown, and also what lets presentSheet() add its own handler once
    // this method returns.
    sheet_ = sheet;
    showSheet(sheet, fromTabSet);
}

void ThreadPageMenus::presentSheet() {
    // A page opened from a notification has its own sheet in notificationOption(), so the full
    // topic menu stays closed there.
    if (opening_.notificationMode) return;
    // The subscription state is read when the sheet opens.
    host_.changeTopic([](core::Value& record, TopicRights& rights) {
        // The menu entries are built from the rights and not from the record, so the flag has to
        // be copied across before topicSheetEntries() runs.
        rights.isSubscribed = records::TopicRecord(record).isSubscribed();
    });
    const MenuFacts facts = menuFacts();
    runSheet(kTopicSheetTag, {}, topicSheetEntries(host_.rights(), facts), true, false,
             [](ThreadPageMenus& s, const MenuEntry& e) {
                 // Moderate leads straight to another sheet that holds the bar, so the bar stays
                 // held across the change and the moderation sheet gives it back. Share also opens
                 // a sheet, but presentTopicShareAction() takes the hold again itself.
                 if (e.action != MenuAction::Moderate) s.holdBar(false);
                 switch (e.action) {
                 case MenuAction::Refresh: s.loader_.refresh(); break;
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
    holdBar(true);
    std::weak_ptr<ThreadPageMenus> weak = owner();
    // This covers the ways out without a choice, "Cancel" and a negative index. For a chosen
    // button it steps aside, as the action decides about the bar. It must be set after runSheet(),
    // which is what puts the new sheet into `sheet_`.
    sheet_->setWillDismissHandler([weak](ui::ActionSheet& s, int index) {
        auto page = weak.lock();
        if (!page || (index >= 0 && index != s.cancelButtonIndex())) return;
        page->holdBar(false);
    });
    deselectCell();
}

// Asks a reader who came from a notification whether to stop further ones. It builds its sheet by
// hand because it uses a destructive button instead of a list of entries.
void ThreadPageMenus::notificationOption() {
    auto sheet = std::make_shared<ui::ActionSheet>(
        tr("Please remove me from receiving future notification of this topic."), tr("Cancel"), tr("Remove"));
    sheet->setTag(kNotificationSheetTag);
    std::weak_ptr<ThreadPageMenus> weak = owner();
    sheet->setClickedHandler([weak](ui::ActionSheet& s, int index) {
        auto page = weak.lock();
        // Just the destructive button goes on; a cancel or a dismissal leaves the subscription as
        // it is.
        if (!page || index != s.destructiveButtonIndex()) return;
        // Where the subscription modes come as a string, removal is sent as a subscription with
        // mode 0. Elsewhere the separate unsubscribe call is used. Both end in
        // changeSubscription().
        if (ZBDataManager::topicSubscriptionModes().isString()) page->subscribeTopicWithOption(0);
        else page->unsubscribeTopic();
    });
    sheet_ = sheet;
    sheet->showInView(*screen_.view());
}

// Keeps the index, id and author of the post chosen last. Unlike `selectedIndex_`, this survives
// deselectCell(), which is why the composer, likes and moderation read it once the menu has
// closed. There is no range check, so the index passed in must name a post of the shown page.
void ThreadPageMenus::recordCurrentPost(int postIndex) {
    const records::PostRecord record(rows_.posts()[size_t(postIndex)]);
    currentPost_ = {postIndex, record.postID(), record.authorName()};
}

void ThreadPageMenus::selectPost(int postIndex) {
    if (postIndex < 0 || size_t(postIndex) >= rows_.posts().size()) return;
    recordCurrentPost(postIndex);
    // The post is already recorded at this point, so in notification mode it is known as the
    // current post though no menu opens and no row is marked.
    if (opening_.notificationMode) return;
    // Set before the marking below, which reads the index and does nothing without one.
    selectedIndex_ = postIndex;
    PopOutButtons(postIndex);
    paintSelectedPost(true);
}

void ThreadPageMenus::paintSelectedPost(bool selected) {
    if (selectedIndex_ != kNoSelection) rows_.paintSelected(selectedIndex_, selected);
}

// The post menu is placed against the row's rectangle at the time it opens. Once the table moves,
// that place is wrong, so the menu and the selection go.
void ThreadPageMenus::scrolled() {
    if (selectedIndex_ != kNoSelection) deselectCell();
}

// A tap opens the menu when no post is chosen and closes it otherwise. Tap post 2 and then post 5:
// the second tap closes the menu of 2 and records 5 as the current post, and a third tap is needed
// to open a menu for it.
void ThreadPageMenus::postRowTapped(int postIndex) {
    if (selectedIndex_ == kNoSelection) {
        selectPost(postIndex);
        return;
    }
    deselectCell();
    recordCurrentPost(postIndex);
}

void ThreadPageMenus::deselectCell() {
    // The table keeps a selection of its own, which may be there even when no post is chosen here,
    // so it is cleared before the early return.
    if (table_ && table_->indexPathForSelectedRow())
        table_->deselectRowAtIndexPath(*table_->indexPathForSelectedRow(), true);
    if (selectedIndex_ == kNoSelection) return;
    // The order matters: paintSelectedPost() looks at `selectedIndex_`, so the mark has to come
    // off before the index is reset. The other way round, the row would stay painted as chosen.
    paintSelectedPost(false);
    selectedIndex_ = kNoSelection;
    // The page stays first responder: a shake still answers.
    ui::MenuController::shared().setMenuVisible(false);
}

// Builds the floating menu for one post. postMenuEntries() decides which actions appear from the
// post, the topic's rights and the current facts, and each item carries its own action, so its
// place in the menu does not matter.
void ThreadPageMenus::PopOutButtons(int postIndex) {
    if (postIndex < 0 || size_t(postIndex) >= rows_.posts().size() || !table_) return;
    const core::Value post = rows_.posts()[size_t(postIndex)];
    std::vector<ui::MenuItem> items;
    std::weak_ptr<ThreadPageMenus> weak = owner();
    for (const MenuEntry& e : postMenuEntries(post, host_.rights(), menuFacts())) {
        const MenuAction action = e.action;
        items.emplace_back(e.title, [weak, action] {
            // The item goes through menusOnMain() with a weak pointer, so a tap that arrives when
            // the page is gone does nothing.
            menusOnMain(weak, [action](ThreadPageMenus& s) {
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
    (void)screen_.becomeFirstResponder();
    ui::MenuController& menu = ui::MenuController::shared();
    menu.setMenuItems(std::move(items));
    // The posts start one row down in section 0, so post 0 is row 1 and post 4 is row 5. Without
    // the added one the menu would point at the row above.
    menu.setTargetRect(table_->rectForRowAtIndexPath({0, postIndex + 1}), *table_);
    menu.setMenuVisible(true, true);
}

// Continues from the floating menu, so the post must still be chosen. It stays chosen while this
// sheet is open, and the actions below find it through selectedPost() or the post recorded last.
void ThreadPageMenus::presentMoreAction() {
    const core::Value* post = selectedPost();
    if (!post) return;
    runSheet(kMoreSheetTag, {}, moreSheetEntries(*post, menuFacts()), true, true,
             [](ThreadPageMenus& s, const MenuEntry& e) {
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

void ThreadPageMenus::presentTopicShareAction() {
    runSheet(kTopicShareSheetTag, tr("You want to share this thread via..."), shareSheetEntries(menuFacts()), true,
             true, [](ThreadPageMenus& s, const MenuEntry& e) {
                 switch (e.action) {
                 case MenuAction::Email: s.shareTopicByEmail(); break;
                 case MenuAction::Twitter: s.showShareTweetSheet(true); break;
                 case MenuAction::Facebook: s.shareByFacebook(true); break;
                 default: break;
                 }
             });
    // Held after the sheet is up. The sheet was opened with `restoresBar` set, so whatever the
    // answer is, runSheet()'s handler gives the bar back.
    holdBar(true);
}

// The choice of post has to last through this sheet: mail reads it directly, and for the two web
// services sharePosition() works from its row. For a tweet it has to last through one more sheet.
void ThreadPageMenus::presentPostShareAction() {
    if (!selectedPost()) return;
    runSheet(kPostShareSheetTag, {}, shareSheetEntries(menuFacts()), true, true,
             [](ThreadPageMenus& s, const MenuEntry& e) {
                 switch (e.action) {
                 case MenuAction::Email: s.sharePostByEmail(); break;
                 case MenuAction::Twitter: s.showShareTweetSheet(false); break;
                 case MenuAction::Facebook: s.shareByFacebook(false); break;
                 default: break;
                 }
             });
}

void ThreadPageMenus::showShareTweetSheet(bool topic) {
    // Both buttons carry the same action, so the `member` text tells them apart. That action also
    // makes runSheet() leave the post chosen; on a send or an edit fetchSharePost() clears it, and
    // on "Cancel" runSheet() does.
    const std::vector<MenuEntry> entries{{tr("Send"), MenuAction::Twitter, "send"},
                                         {tr("Edit Before Send"), MenuAction::Twitter, "edit"}};
    runSheet(topic ? kTweetTopicSheetTag : kTweetPostSheetTag, tr("Tweet this post"), entries, true, true,
             [topic](ThreadPageMenus& s, const MenuEntry& e) { s.shareByTwitter(topic, e.member == "edit"); });
}

// Lists the members who liked or thanked a post, for logged-in readers. The post is looked up by
// its id, and an id that is not on the shown page, or an empty list, opens nothing.
void ThreadPageMenus::showLikers(const std::string& postID, bool thanks) {
    if (!loggedIn()) return;
    for (size_t i = 0; i < rows_.posts().size(); ++i) {
        if (records::PostRecord(rows_.posts()[i]).postID() != postID) continue;
        const records::PostRecord post(rows_.posts()[i]);
        const core::Value list = thanks ? post.thankList() : post.likeList();
        if (list.empty()) return;
        const char* title = thanks ? "%d people thanked this post." : "%d people liked this post.";
        // The count fills the %d of the translated title, so a list of 12 reads "12 people liked
        // this post." The list is copied into the handler, so a reload of the page while the sheet
        // is open cannot change what "more" will show.
        runSheet(kLikerSheetTag, core::format(tr(title), {core::Value(int64_t(list.size()))}), likerSheetEntries(list),
                 false, false, [list](ThreadPageMenus& s, const MenuEntry& e) {
                     auto* nav = s.screen_.navigationController();
                     if (!nav) return;
                     // The login is asked again here because it may have ended while the sheet
                     // stood open.
                     if (e.action == MenuAction::Member && s.loggedIn()) {
                         nav->pushViewController(
                             shell::makeScreenFor(s.forum_, "ZBUserInfoController",
                                                  core::Value{{"isOther", true}, {"hasHiddenTabbars", true},
                                                              {"userName", e.member}},
                                                  e.member),
                             true);
                     } else if (e.action == MenuAction::MoreMembers) {
                         // The sheet may show just part of the list, so this entry pushes a screen
                         // that is given the whole of it.
                         auto likers = shell::makeScreenFor(
                             s.forum_,
                             "ZBPostLikeUserList",
                             core::Value{{"list", list}});
                         likers->setHidesBottomBarWhenPushed(true);
                         nav->pushViewController(likers, true);
                     }
                 });
        return;
    }
}

// ---- composer -------------------------------------------------------------------------------

void ThreadPageMenus::openComposer(int operation, bool canUpload, bool withTopic) {
    // The callers use these operations: 1 for a new reply, 2 for a quote, 3 for an edit and 4 for
    // a report with the reader's own words. The number also decides below whether a post id goes
    // along.
    core::Value args{{"operationType", operation}, {"canUpload", canUpload}};
    // A report leaves the topic out and is identified by its post alone; replies, quotes and edits
    // send forum, topic and title.
    if (withTopic) {
        args.set("forum_id", host_.forumID());
        args.set("topic_id", host_.topicID());
        args.set("topic_title", host_.topicTitle());
    }
    // A quote, an edit and a report act on the post chosen last.
    if (operation >= 2) args.set("post_id", currentPost_.postID);
    auto composer = shell::makeScreenFor(forum_, "ZBPostController", args, tr("Reply"));
    screen_.presentViewController(shell::navigationFor(composer), true);
}

void ThreadPageMenus::newReplyButtonHandle() {
    // The rights are tested at the tap, as the topic may have been closed or deleted since the
    // button was drawn.
    if (!host_.rights().canReply || host_.rights().isDeleted) return;
    openComposer(1, host_.rights().canUpload, true);
}

// Tells whether a shake should count as a reply now: the reader has to have turned it on, and no
// earlier shake may still be in hand. shakeReply() tests the topic's rights itself.
bool ThreadPageMenus::shakeReplies() const {
    return core::Settings::shared().boolForKey("newEnableShakeToReply") && !isDealingWithShake_;
}

void ThreadPageMenus::shakeReply() {
    // A shake is the Reply button's shortcut: the same rights apply.
    if (!loggedIn() || !host_.rights().canReply || host_.rights().isDeleted ||
        opening_.notificationMode)
        return;
    // Raised before the composer is presented, so that a further shake finds shakeReplies() false
    // and does not open a second composer on top.
    isDealingWithShake_ = true;
    openComposer(1, host_.rights().canUpload, true);
}

void ThreadPageMenus::quoteAndReply() {
    // The composer takes its post id from the recorded post and not from the selection, so
    // deselecting the row afterwards takes nothing away from it.
    openComposer(2, host_.rights().canUpload, true);
    deselectCell();
}

void ThreadPageMenus::editRawPost() {
    // Uploading is passed as allowed for an edit, whatever the topic's upload right says; replies
    // and quotes pass that right on.
    openComposer(3, true, true);
    deselectCell();
}

// ---- profile, links and the clipboard ------------------------------------------------------

std::string ThreadPageMenus::postAddress(int postIndex) const {
    // Takes the index as it is, so callers must have checked it, through selectedPost() or with a
    // range test of their own.
    return shareAddress(false, rows_.posts()[size_t(postIndex)]);
}

// Builds the topic's web address from its id, title and forum, together with the flags of the
// forum's system. Viewing, copying and sharing the topic all come through here, so they give the
// same address.
std::string ThreadPageMenus::threadAddress() const {
    const std::string forum = forum_.url;
    return forumweb::topicWebAddress(forum, {host_.topicID(), host_.topicTitle(), host_.forumID()}, forumweb::forumSystemFlags(forum));
}

void ThreadPageMenus::viewUserProfile() {
    if (const core::Value* post = selectedPost()) openUserProfile(*post);
}

void ThreadPageMenus::openUserProfile(const core::Value& post) {
    const records::PostRecord author(post);
    const std::string name = author.authorName();
    // Profiles are for logged-in readers, so for a guest nothing is pushed.
    if (!loggedIn()) return;
    // The post's ban flags go to the profile when the forum sent them.
    core::Value args{{"isOther", true}, {"hasHiddenTabbars", true}, {"userName", name}};
    // A flag the forum did not send is left out and not set to false, which keeps "not known"
    // apart from "not banned" for the profile screen.
    if (post.has("is_ban")) args.set("isBanned", author.isBanned());
    if (post.has("can_ban")) args.set("canBeBanned", author.canBan());
    if (auto* nav = screen_.navigationController())
        nav->pushViewController(shell::makeScreenFor(forum_, "ZBUserInfoController", args, name), true);
}

void ThreadPageMenus::viewPostLink() {
    if (!selectedPost()) return;
    if (auto* nav = screen_.navigationController()) UINavigationControllerZubrik::openLink(*nav, {postAddress(selectedIndex_)});
}

void ThreadPageMenus::viewThreadLink() {
    if (auto* nav = screen_.navigationController()) UINavigationControllerZubrik::openLink(*nav, {threadAddress()});
}

// The title is translated here, but the message is shown as it comes, so callers translate that
// part themselves. It cannot be done here because some messages already contain an address.
void ThreadPageMenus::copied(const std::string& title, const std::string& message) {
    menusAlert(tr(title.c_str()), message);
}

void ThreadPageMenus::copyPostLinkToClipBoard() {
    if (!selectedPost()) return;
    const std::string address = postAddress(selectedIndex_);
    ui::Clipboard::general().setText(address);
    // The two %@ are filled in order: the address on the first line, the translated sentence on
    // the second.
    copied("Copy Post", core::format("Link: %@\n%@", {core::Value(address), core::Value(tr("URL has been copied to clipboard."))}));
}

void ThreadPageMenus::copyPostContentToClipBoard() {
    const core::Value* post = selectedPost();
    if (!post) return;
    ui::Clipboard::general().setText(records::PostRecord(*post).content());
    copied("Copy Post", tr("Post content has been copied to clipboard."));
}

void ThreadPageMenus::copyThreadLinkToClipBoard() {
    const std::string address = threadAddress();
    ui::Clipboard::general().setText(address);
    copied("Copy URL", core::format("Link: %@\n%@", {core::Value(address), core::Value(tr("URL has been copied to clipboard."))}));
}

// ---- likes and thanks -----------------------------------------------------------------------

void ThreadPageMenus::savePage() {
    // Writes the shown posts and the topic's record over the kept copies. Call it after a change
    // to either has been made in memory, as likes, subscriptions and moderation results do;
    // otherwise reopening the topic from the cache would bring back the old state.
    const ForumRef forum = ForumRef::of(forum_.url);
    ZBCacheManager& cache = ZBCacheManager::sharedInstance();
    (void)cache.SaveTopicPageForumURLTopicIDPageNum(rows_.posts(), forum, core::Value(host_.topicID()),
                                                    core::Value(std::to_string(rows_.shownPage())));
    if (host_.topicRecord().isDict()) (void)cache.SaveTopicInfoForumURLTopicID(host_.topicRecord(), forum, core::Value(host_.topicID()));
}

void ThreadPageMenus::likePost() { markPost(PostMark::Like); }
void ThreadPageMenus::unlikePost() { markPost(PostMark::Unlike); }
void ThreadPageMenus::thankPost() { markPost(PostMark::Thank); }

// Shows the like, unlike or thanks at once, then asks the forum. If the call fails or the forum
// refuses, the earlier post is put back. The three public actions differ in the mark alone, which
// selects the call, the operation number and the refusal text.
void ThreadPageMenus::markPost(PostMark mark) {
    // The post is the one chosen now: its id goes with the call, whatever is
    // chosen by the time the call is sent.
    const int64_t index = currentPost_.index;
    if (index < 0 || size_t(index) >= rows_.posts().size()) return;
    // This has to be a copy: replacePost() overwrites the row below, and this value is the one
    // thing the post can be restored from.
    const core::Value before = rows_.posts()[size_t(index)];
    const std::string postID = records::PostRecord(before).postID();
    const std::string forum = forum_.url;
    const MenuFacts facts = menuFacts();
    // The reader as the marked post will list them: the account name and the number stored for
    // this account on this forum, or 0 when none is stored.
    Member me{facts.account,
              core::Settings::shared().integerForKey(
                  core::format(kZBAccountStrKey, {core::Value(forum), core::Value(facts.account)}), 0)};
    rows_.replacePost(size_t(index), markedPost(before, mark, me));
    // The mark is kept before the forum has answered, so leaving and reopening the page shows it
    // too. That is why a refusal has to mend the kept copy as well as the screen.
    savePage();
    rows_.reload();
    const ForumRef ref = ForumRef::of(forum_.url);
    const char* method = mark == PostMark::Like ? "like_post" : mark == PostMark::Unlike ? "unlike_post" : "thank_post";
    // Goes with the error so that its alert can fit the action: 12 for taking a like back, 11 for
    // both like and thanks.
    const int operation = mark == PostMark::Unlike ? 12 : 11;
    const char* refused = mark == PostMark::Like     ? "The forum did not accept the like."
                          : mark == PostMark::Unlike ? "The forum did not take the like back."
                                                     : "The forum did not accept the thanks.";
    // The answer belongs to the data manager: a like the forum refused after
    // the page was left is taken back from the page's kept copy too.
    (void)core::runInBackground(
        ZBDataManager::answerOwner(),
        [ref, method, postID]() -> MenuCallAnswer {
            auto r = ZBDataManager::sharedInstance()->callMethodWithParas(ref, method,
                                                                           std::vector<core::Value>{core::Value(postID)});
            if (!r.ok()) return {r.error(), {}};
            return {std::nullopt, r.value()};
        },
        [page = owner(), ref, topicID = host_.topicID(), shownPage = rows_.shownPage(), before, postID, operation,
         refused](const ZBDataManager&, MenuCallAnswer a) {
            // An accepted mark needs no more work, because the page and its kept copy already show
            // it.
            if (!a.error && !markRefused(a.value)) return;
            std::shared_ptr<ThreadPageMenus> live = page.lock();
            if (!live) {
                // With the page gone there are no rows to mend, so the post is put back directly
                // in the kept copy of the page that was shown when the mark was made. The captured
                // topic id and page number serve for this.
                putBackKeptPost(ref, topicID, shownPage, before);
                if (a.error)
                    sayCallError(nullptr, *a.error, tr("Post Error"), operation);
                else
                    ZBDataManager::sayRefusal(a.value, tr("Post Error"), tr(refused));
                return;
            }
            ThreadPageMenus& s = *live;
            // A fault, or the forum said no: the post shows (and is kept) as it was.
            for (size_t i = 0; i < s.rows_.posts().size(); ++i) {
                // The post is searched for by id, since the rows may have been reloaded or another
                // page shown during the call. The old index could by now belong to someone else's
                // post. If the id is no longer there, no row is touched.
                if (s.rows_.postID(int(i)) != postID) continue;
                s.rows_.replacePost(i, before);
                s.savePage();
                s.rows_.reload();
                break;
            }
            if (a.error)
                s.host_.showCallError(*a.error, tr("Post Error"), operation);
            else
                ZBDataManager::sayRefusal(a.value, tr("Post Error"), tr(refused));
        },
        method);
}

// ---- subscriptions --------------------------------------------------------------------------

void sayCallError(const std::shared_ptr<ui::ViewController>& target, const core::Error& error,
                  const std::string& title, int64_t operation) {
    // A fault the alert table does not know still says what went wrong,
    // under the page's own title.
    if (ForumCallError::alertForError(error, title, operation) || error.domain != kForumCallErrorDomain ||
        ForumCallError::isTransportFailure(error))
        ZBDataManager::handleErrorAlertErrErrTitleOperation(target, error, title, operation);
    else
        ZBAlerts::showAlert(title, error.message, {tr("OK")}, 0, false);
}

// Decides how to subscribe before any call is made. subscribePlan() weighs the modes on offer
// against the reader's default type and answers either with a mode to use or with the wish to ask.
// When asking, the call waits until a mode is tapped, and cancelling sends nothing.
void ThreadPageMenus::subscribeTopic() {
    const core::Value offer = ZBDataManager::topicSubscriptionModes();
    const std::optional<std::string> offered = offer.isString() ? std::optional<std::string>(offer.str()) : std::nullopt;
    const SubscribePlan plan = subscribePlan(offered, shell::defaultSubscriptionType());
    if (plan.askMode) {
        std::vector<MenuEntry> entries;
        // The mode travels in the entry's `member` as text: mode 2 becomes "2" here and std::stoll
        // reads it back as 2 on the tap. That conversion throws on text that is not a number, so
        // nothing else may be put into `member` for this sheet.
        for (int64_t m : offeredModes(*offered)) entries.push_back(MenuEntry{modeTitle(m), MenuAction::Subscribe, std::to_string(m)});
        runSheet(kModeSheetTag,
                 core::format(tr("Subscribe <%@> with notification type:"), {core::Value(host_.topicTitle())}), entries, true,
                 false, [](ThreadPageMenus& s, const MenuEntry& e) {
                     s.subscribeTopicWithOption(std::stoll(e.member));
                 });
        return;
    }
    subscribeTopicWithOption(plan.mode);
}

void ThreadPageMenus::subscribeTopicWithOption(std::optional<int64_t> mode) { changeSubscription(true, mode); }

void ThreadPageMenus::unsubscribeTopic() { changeSubscription(false, std::nullopt); }

void ThreadPageMenus::changeSubscription(bool subscribe, std::optional<int64_t> mode) {
    // One change at a time. The flag is lowered again in subscriptionAnswered(), so every answer
    // to a living page has to go through there; skipping it would block later changes for as long
    // as the page is open.
    if (subscribing_) return;
    subscribing_ = true;
    shell::showActivityLabelOn(screen_, tr(opening_.pushOpened ? "Removing from notification..."
                                         : subscribe     ? "Subscribing Thread..."
                                                         : "Unsubscribing Thread..."));
    host_.setBarBusy(true);
    // The parameters go by position: topic "42" without a mode is sent as the id alone, and with
    // mode 1 as the id followed by 1. An unsubscribe carries no mode.
    std::vector<core::Value> params{core::Value(host_.topicID())};
    if (mode) params.emplace_back(*mode);
    const ForumRef ref = ForumRef::of(forum_.url);
    const char* method = subscribe ? "subscribe_topic" : "unsubscribe_topic";
    // The announcement carries the id in two forms, as text for a subscription and as an integer
    // for its removal. Topic "42" is announced as "42" or as 42, and listeners comparing ids have
    // to allow for that.
    const core::Value id = subscribe ? core::Value(host_.topicID()) : core::Value(core::Value(host_.topicID()).integerValue());
    // Kept as a bare address to name the sender of the announcement. It does not keep the
    // navigation controller alive, so it may be used just while the page still lives.
    const void* sender =
        screen_.navigationController() ? static_cast<const void*>(screen_.navigationController()) : nullptr;
    // The answer belongs to the data manager, which outlives the page: an
    // accepted change reaches the lists (and a refusal or a fault is said)
    // even when the reader has left the page meanwhile. The page itself is
    // changed only while it lives.
    (void)core::runInBackground(
        ZBDataManager::answerOwner(),
        [ref, params, method]() -> MenuCallAnswer {
            auto r = ZBDataManager::sharedInstance()->callMethodWithParas(ref, method, params);
            if (!r.ok()) return {r.error(), {}};
            return {std::nullopt, r.value()};
        },
        [page = owner(), ref, topicID = host_.topicID(), subscribe, method, id, sender](const ZBDataManager&,
                                                                                        MenuCallAnswer a) {
            // Both conditions count: the call went through, and the forum's answer says the change
            // was made.
            const bool done = !a.error && subscriptionDone(a.value);
            std::shared_ptr<ThreadPageMenus> live = page.lock();
            if (done) {
                // Only a change the forum made is kept and announced; a page
                // left meanwhile opens again from its kept copy with it.
                if (!live)
                    changeKeptTopic(ref, topicID, [subscribe](core::Value& info) {
                        info.set("is_subscribed", subscribe ? 1 : 0);
                    });
                core::Settings::shared().set("BookmarkBgRefresh", true);
                // The name of the forum call serves as the name of the notification too, so
                // renaming one changes the other. Once the page is gone the sender is null,
                // because the stored address may by then point at nothing.
                core::NotificationCenter::shared().post(method, live ? sender : nullptr,
                                                        core::Value{{"topic_id", id}, {"is_subscribed", subscribe}});
            } else if (!a.error) {
                // A refusal is said here whether the page lives or not, and subscriptionAnswered()
                // therefore stays silent about it. A second message there would show the reader
                // two alerts.
                shell::sayRefusedSubscription(a.value, subscribe, shell::Subscribed::Topic);
            } else if (!live) {
                // A fault is said here just when the page has gone. A living page says it in
                // subscriptionAnswered(), so it appears once either way.
                sayCallError(nullptr, *a.error, tr(subscribe ? "Thread Error" : "Topic Error"), subscribe ? 2 : 3);
            }
            if (live) live->subscriptionAnswered(subscribe, done, a.error);
        },
        method);
}

void ThreadPageMenus::subscriptionAnswered(bool subscribe, bool done, const std::optional<core::Error>& error) {
    // Lowered first, whatever the outcome, so that the reader can try again after a fault or a
    // refusal.
    subscribing_ = false;
    if (error) {
        host_.showCallError(*error, tr(subscribe ? "Thread Error" : "Topic Error"), subscribe ? 2 : 3);
    } else if (done) {
        // Record and rights change together: the record is what savePage() stores, and the rights
        // are what the topic sheet is built from.
        host_.changeTopic([subscribe](core::Value& record, TopicRights& rights) {
            record.set("is_subscribed", subscribe ? 1 : 0);
            rights.isSubscribed = subscribe;
        });
        savePage();
    }
    // The bar and the label were taken in changeSubscription() and are given back on all three
    // outcomes: done, refused and failed.
    host_.setBarBusy(false);
    shell::hideActivityLabelOn(screen_);
    // A page opened by a push is closed after any answer, a fault or a refusal included.
    if (opening_.pushOpened) {
        // The push-opened page came in its own navigation stack: that
        // is what was presented, and what goes.
        ui::ViewController* shown = screen_.navigationController();
        (shown ? *shown : screen_).dismissViewController(true);
    }
}

// ---- reports --------------------------------------------------------------------------------

void ThreadPageMenus::presentReportPostActionSheet() {
    // The selection does not last: when this runs from the "More" sheet, runSheet() deselects the
    // post right after the action. The index is therefore put aside here for the mail.
    reportIndex_ = selectedIndex_;
    // A guest has no account to report to the forum with, so the choice of target is skipped and
    // the mail opens at once.
    if (!loggedIn()) {
        reportPostToZubrikByEmail();
        return;
    }
    const int index = reportIndex_;
    runSheet(kReportTargetSheetTag, tr("Report this post to:"),
             {{tr("This Forum"), MenuAction::Report, "forum"}, {tr("Zubrik"), MenuAction::Report, "maker"}}, true, false,
             [index](ThreadPageMenus& s, const MenuEntry& e) {
                 if (e.member == "forum") {
                     s.presentReportPostToForumActionSheet();
                 } else {
                     // The index captured when the sheet opened is set again, since `reportIndex_`
                     // may have been changed while the sheet waited for its answer.
                     s.reportIndex_ = index;
                     s.reportPostToZubrikByEmail();
                 }
                 s.reportIndex_ = kNoSelection;
             });
}

void ThreadPageMenus::presentReportPostToForumActionSheet() {
    // The id is captured now, so the "Spam" report names this post even if another one becomes
    // current before the reason is tapped.
    const std::string postID = currentPost_.postID;
    runSheet(kReportReasonSheetTag, tr("Please choose the report reason"),
             {{tr("Spam"), MenuAction::Report, "spam"}, {tr("Others"), MenuAction::Report, "others"}}, true, true,
             [postID](ThreadPageMenus& s, const MenuEntry& e) {
                 if (e.member == "others") {
                     // The reader writes the reason in the composer instead, which takes the post
                     // id from the post recorded last. It opens without uploads and without the
                     // topic's details.
                     s.openComposer(4, false, false);
                     return;
                 }
                 core::Settings& settings = core::Settings::shared();
                 const std::string forum = s.forum_.url;
                 // reportReason() joins the tapped title with the signature settings. The forum's
                 // own setting is read with 0 as the value for "nothing stored", and the rule for
                 // combining it with the general switch lies in reportReason().
                 SignatureSettings sig;
                 sig.enabled = settings.boolForKey("newEnabledSignature");
                 sig.forumValue = settings.integerForKey("VTRS_enabledZBSignature:" + forum, 0);
                 sig.newSignature = settings.stringForKey("newSignatureString");
                 sig.defaultSignature = settings.stringForKey("defaultSignatureString");
                 const std::string reason = reportReason(e.title, sig);
                 shell::showActivityLabelOn(s.screen_, tr("Reporting..."));
                 const ForumRef ref = ForumRef::of(s.forum_.url);
                 (void)core::runInBackground(
                     s.owner(),
                     [ref, postID, reason]() -> MenuCallAnswer {
                         // The post id goes first and the reason second, as a data value and not
                         // as plain text. Unlike likes and subscriptions, this call is bound to
                         // the page: nothing shown or kept depends on the answer, so it can be
                         // dropped once the reader has left.
                         auto r = ZBDataManager::sharedInstance()->callMethodWithParas(
                             ref, "report_post", std::vector<core::Value>{core::Value(postID), core::Value::data(reason)});
                         if (!r.ok()) return {r.error(), {}};
                         return {std::nullopt, r.value()};
                     },
                     [](ThreadPageMenus& page, MenuCallAnswer a) {
                         shell::hideActivityLabelOn(page.screen_);
                         if (a.error)
                             page.host_.showCallError(*a.error, tr("Thread Error"), 5);
                         else if (!records::CallAnswer(a.value).done())
                             ZBDataManager::sayRefusal(a.value, tr("Thread Error"),
                                                       tr("The forum did not accept the report."));
                     },
                     "report_post");
             });
    deselectCell();
}

void ThreadPageMenus::reportPostToZubrikByEmail() {
    // Reads `reportIndex_` and not the selection, so callers have to set it first. An index
    // outside the shown posts ends the method without a mail.
    if (reportIndex_ == kNoSelection || reportIndex_ < 0 || size_t(reportIndex_) >= rows_.posts().size()) return;
    const core::Value& post = rows_.posts()[size_t(reportIndex_)];
    if (ui::MailComposer::canSendMail()) {
        // Seconds since the start of 2001 in UTC. The system clock counts from 1970, and the
        // 11,323 days between the two, at 86,400 seconds each, make the 978,307,200 taken off.
        const double seconds =
            std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count() - 978307200.0;
        const ShareMail mail =
            reportMail(post, opening_.siteName, host_.topicTitle(), postAddress(reportIndex_), seconds);
        // The receiver can be set in the settings, with a built-in address as the default. The
        // mail is opened in the composer with subject and text filled in.
        const std::string to = core::Settings::shared().stringForKey(kReportAddressKey, kReportAddressDefault);
        (void)ui::MailComposer::compose({{to}, {}, {}, mail.subject, mail.plain, {}});
    }
    deselectCell();
}

// ---- moderation -----------------------------------------------------------------------------

void ThreadPageMenus::presentModerateActionSheet() {
    runSheet(kTopicModerationSheetTag, core::format(tr("Moderate <%@>"), {core::Value(host_.topicTitle())}),
             topicModerationEntries(host_.rights()), false, true, [](ThreadPageMenus& s, const MenuEntry& e) {
                 // Fetched at the tap and not when the sheet opens, so that the handler for a page
                 // left meanwhile is set with the page as it is now.
                 auto m = s.moderation();
                 const std::string id = s.host_.topicID();
                 switch (e.action) {
                 case MenuAction::Stick: m->stickTopicShowActivity(id, true); break;
                 case MenuAction::Unstick: m->unstickTopicShowActivity(id, true); break;
                 case MenuAction::Undelete: m->undeleteTopicShowActivity(id, true); break;
                 case MenuAction::Lock: m->closeTopicShowActivity(id, true); break;
                 case MenuAction::Unlock: m->openTopicShowActivity(id, true); break;
                 case MenuAction::Approve: m->approveTopicShowActivity(id, true); break;
                 case MenuAction::Unapprove: m->unapproveTopicShowActivity(id, true); break;
                 case MenuAction::Delete: {
                     // deleteOpensDialog() decides whether this topic on this forum needs the
                     // dialog. No dialog, for either reason, means null, and the topic is then
                     // deleted directly. The 1 marks a topic; the post sheet passes 2.
                     auto screen = moderation::deleteOpensDialog(s.host_.topicRecord(), s.forum_.url)
                                       ? moderation::makeDeleteDialog(s.screen_.shared_from_this(), s.host_.topicRecord(), 1)
                                       : nullptr;
                     if (!screen) {
                         m->deleteTopicShowActivity(id, true);
                         break;
                     }
                     screen->setHidesBottomBarWhenPushed(true);
                     s.screen_.presentViewController(shell::navigationFor(screen), true);
                     break;
                 }
                 case MenuAction::Move: {
                     // Move type 0 is a whole topic, and its present forum goes along. The picker
                     // also receives the moderation object, which carries out the move once a
                     // forum is chosen.
                     auto picker = moderation::makeMovePicker(
                         {.moveType = 0, .itemID = id, .itemTitle = s.host_.topicTitle(), .itemForumID = s.host_.forumID(), .moderation = m});
                     if (picker) s.screen_.presentViewController(shell::navigationFor(picker), true);
                     break;
                 }
                 default: break;
                 }
             });
    // Taken again even though the topic sheet may have left the bar held, so the state is right
    // whichever way this sheet was reached. runSheet() releases it with the answer.
    holdBar(true);
}

void ThreadPageMenus::presentModeratePostActionSheet() {
    const int64_t index = currentPost_.index;
    if (index < 0 || size_t(index) >= rows_.posts().size()) return;
    // The post is copied and its id and author are captured, because the rows may be replaced
    // while the sheet is open. The moderation calls below then still act on the post that was
    // chosen.
    const core::Value post = rows_.posts()[size_t(index)];
    const records::PostRecord record(post);
    const std::string postID = record.postID();
    runSheet(kPostModerationSheetTag, tr("Moderate Post"), postModerationEntries(post, menuFacts()), false, true,
             [post, postID, author = record.authorName()](ThreadPageMenus& s, const MenuEntry& e) {
                 auto m = s.moderation();
                 switch (e.action) {
                 // An edit works through the composer, which reads the post recorded last instead
                 // of the captured id.
                 case MenuAction::Edit: s.editRawPost(); break;
                 case MenuAction::UndeletePost: m->undeletePostShowActivity(postID, true); break;
                 case MenuAction::ApprovePost: m->approvePostShowActivity(postID, true); break;
                 case MenuAction::UnapprovePost: m->unapprovePostShowActivity(postID, true); break;
                 case MenuAction::MovePost: {
                     // The post becomes a new topic, in its own forum too:
                     // every forum is offered.
                     auto picker = moderation::makeMovePicker({.moveType = 1,
                                                               .itemID = postID,
                                                               .itemTitle = s.host_.topicTitle(),
                                                               .itemContent = author,
                                                               .moderation = m});
                     if (picker) s.screen_.presentViewController(shell::navigationFor(picker), true);
                     break;
                 }
                 case MenuAction::BanUser: m->banUserShowActivity(author, true); break;
                 case MenuAction::DeletePost: {
                     // The same choice as for a topic, but the direct way goes through
                     // deletePost(), which asks first when the post is the topic's first one.
                     auto screen =
                         moderation::deleteOpensDialog(post, s.forum_.url) ? moderation::makeDeleteDialog(s.screen_.shared_from_this(), post, 2) : nullptr;
                     if (!screen) {
                         s.deletePost();
                         break;
                     }
                     screen->setHidesBottomBarWhenPushed(true);
                     s.screen_.presentViewController(shell::navigationFor(screen), true);
                     break;
                 }
                 default: break;
                 }
             });
}

void ThreadPageMenus::deletePost() {
    // The row can be deselected first because the post to delete is taken from `currentPost_`,
    // which this leaves alone.
    deselectCell();
    const int64_t index = currentPost_.index;
    // Index 0 alone is not enough. On page 2 it is an ordinary reply and is deleted without a
    // question; just on page 1 does it start the topic.
    if (!(rows_.shownPage() == 1 && index == 0)) {
        deletePostAction();
        return;
    }
    // Deleting the topic's first post deletes the topic: asked first.
    auto alert = std::make_shared<ui::AlertView>(
        "", tr("Deleting the first post of the topic will cause the entire topic to be deleted. Are you sure?"),
        tr("Cancel"), std::vector<std::string>{tr("Yes")});
    alert->setTag(kFirstPostAlertTag);
    std::weak_ptr<ThreadPageMenus> weak = owner();
    // Of the two buttons "Yes" is the one that passes: the cancel button and a negative index are
    // both turned away.
    alert->setClickedHandler([weak](ui::AlertView& a, int button) {
        auto page = weak.lock();
        if (page && button != a.cancelButtonIndex() && button >= 0) page->deletePostAction();
    });
    alert_ = alert;
    // The alert is kept while it is on screen. If it could not be shown, no answer will come, so
    // it is let go at once.
    if (!alert->show()) alert_.reset();
}

void ThreadPageMenus::deletePostAction() {
    moderation()->deletePostShowActivity(currentPost_.postID, true);
}

// Subscribes to each name in the table. The page is held weakly, and the registrations are stored
// in `observations_` with the object they serve.
void ThreadPageMenus::observeModeration() {
    auto& center = core::NotificationCenter::shared();
    std::weak_ptr<ThreadPageMenus> weak = owner();
    // Handed to resultFor() as the address of this screen; a notification for which it gives no
    // result is passed over. Several thread pages can be open together, each with its own
    // observers.
    const auto* self = &screen_;
    for (const char* name : kModerationResultNames) {
        observations_.push_back(center.addObserver(name, nullptr, [weak, self](const core::Notification& n) {
            const moderation::ZBModerationResult* r = moderation::resultFor(n, self);
            if (!r || !r->result) return;
            // Name and key are copied out because `r` belongs to the notification, while
            // menusOnMain() may run the work later, after the notification has gone.
            const std::string result = n.name, key = r->key;
            menusOnMain(weak, [result, key](ThreadPageMenus& s) { s.moderationResult(result, key); });
        }));
    }
}

// Applies a finished moderation action to the open page: first the posts, record and rights in
// memory, then the kept copy, and last what the reader sees. The order matters, since each step
// reads what the one before it left.
void ThreadPageMenus::moderationResult(const std::string& name, const std::string& key) {
    // Touches are held off while the posts change, so that no tap can land on a row whose post is
    // just being removed. They come back before anything else is decided, also for a result that
    // is not known.
    if (screen_.isViewLoaded()) screen_.view()->setUserInteractionEnabled(false);
    ModerationFacts facts;
    facts.page = rows_.shownPage();
    facts.replies = host_.rights().replyNumber();
    facts.system = forumweb::forumSystemFlags(forum_.url).system();
    ModerationChange change;
    // `change` is filled in by reference, so the host has to run this function before
    // changeTopic() returns; the lines below read it straight away.
    host_.changeTopic([&](core::Value& record, TopicRights& rights) {
        change = applyModerationResult(name, key, rows_.editablePosts(), record, facts);
        // The rights are worked out again from the changed record, so the next menu offers
        // "Unlock" in place of "Lock", for example. A record that is not a dictionary leaves them
        // as they were.
        if (change.known && record.isDict()) rights = topicRights(record);
    });
    if (screen_.isViewLoaded()) screen_.view()->setUserInteractionEnabled(true);
    if (!change.known) return;
    // These two settings tell the lists outside this page that the sticky topics and the ordinary
    // ones need loading again.
    if (change.stickFlags) {
        core::Settings::shared().set("StickBgRefreshStick", true);
        core::Settings::shared().set("StickBgRefreshTopics", true);
    }
    // A changed post must not be shown from what the rows worked out for it earlier, so that is
    // dropped, by post id, before the table reloads.
    for (size_t i : change.changedPosts) rows_.forget(rows_.postID(int(i)));
    savePage();
    switch (change.after) {
    case AfterModeration::LeaveThread: leavePage(); break;
    case AfterModeration::Redraw:
        if (table_) table_->reloadData();
        break;
    case AfterModeration::Refresh:
        if (table_) table_->reloadData();
        // The place is noted before the refresh, so that the reader comes back to the same spot
        // instead of the top.
        loader_.keepPlace();
        loader_.refresh();
        break;
    case AfterModeration::RefreshLater:
        // A moved post leaves the topic on the forum a moment after the
        // answer; asking for the page at once can still bring it back.
        if (table_) table_->reloadData();
        // The function uses `this` directly, so the screen goes along as its owner: it may run
        // just while the page is there.
        core::MainQueue::shared().after(
            0.5,
            [this] {
                loader_.keepPlace();
                loader_.refresh();
            },
            screen_.weak_from_this());
        break;
    }
}

// Used when the topic itself is gone. The flag for the lists and the removal of the kept page come
// before the pop, so that the screen underneath already finds them when it appears.
void ThreadPageMenus::leavePage() {
    core::Settings::shared().set("DeleteBgRefresh", true);
    ZBCacheManager::sharedInstance().RemoveTopicPageCellTopicIDPageNum(
        forum_.url, core::Value(host_.topicID()), core::Value(std::to_string(loader_.curPageNum())));
    if (auto* nav = screen_.navigationController()) nav->popViewController(true);
}

// ---- sharing --------------------------------------------------------------------------------

void ThreadPageMenus::fetchSharePost(int64_t position,
                                      std::function<void(ThreadPageMenus&, const core::Value&)> use) {
    // Loads one post from the forum and passes it to `use`. It deselects the row, so callers must
    // have worked out the position beforehand. The answer is tied to the page, and if the reader
    // leaves meanwhile nothing is shared.
    host_.setBarBusy(true);
    shell::showActivityLabelOn(screen_, tr("Loading..."));
    deselectCell();
    const ForumRef ref = ForumRef::of(forum_.url);
    const std::string topicID = host_.topicID();
    // Announcements have a call of their own, used when the page was opened as one and the forum's
    // system flags say `vb`. All other cases use the ordinary thread call.
    const bool announcement = loader_.pType() == kLoadAnnouncement && forumweb::forumSystemFlags(ref.url).vb;
    (void)core::runInBackground(
        owner(),
        [ref, topicID, position, announcement]() -> MenuCallAnswer {
            // The position is given twice, as the first and the last post wanted. Position 44 asks
            // for 44 to 44, so a single post is expected, and posts[0] is read below.
            auto r = ZBDataManager::sharedInstance()->callMethodWithParas(
                ref, announcement ? "get_announcement" : "get_thread",
                std::vector<core::Value>{core::Value(topicID), core::Value(position), core::Value(position)});
            if (!r.ok()) return {r.error(), {}};
            return {std::nullopt, r.value()};
        },
        [use](ThreadPageMenus& s, MenuCallAnswer a) {
            // The label and the bar are set right before the answer is looked at, so that the two
            // early returns for a fault and an empty answer leave the page usable.
            shell::hideActivityLabelOn(s.screen_);
            s.host_.setBarBusy(false);
            if (a.error) {
                s.host_.showCallError(*a.error, tr("Thread Error"), 1);
                return;
            }
            const core::Value& posts = records::CallAnswer(a.value).posts();
            if (!posts.isArray() || posts.empty()) {
                // Nothing came back: nothing is shared.
                menusAlert(tr("Thread Error"), tr("The post to share could not be loaded."));
                return;
            }
            use(s, posts[0]);
        },
        "share");
}

// Opens the mail composer for one post and returns whether it opened. The callers log the share on
// true alone, so each failure here has to say its message and return false.
bool ThreadPageMenus::mailShare(const core::Value& post) {
    if (!ui::MailComposer::canSendMail()) {
        menusAlert(tr("No Mail Accounts"), tr("Please set up a Mail account in order to send email."));
        return false;
    }
    // A topic's mail links to its first post.
    const ShareMail mail = shareMail(post, opening_.siteName, host_.topicTitle(), shareAddress(false, post),
                                     core::Settings::shared().stringForKey(kMakerSiteKey, kMakerSiteDefault));
    if (core::Status st = ui::MailComposer::compose({{}, {}, {}, mail.subject, mail.plain, {}}); !st.ok()) {
        menusAlert(tr("No Mail Accounts"), st.error().message);
        return false;
    }
    return true;
}

// Names the forum, the account and what was shared; never the post's text.
void ThreadPageMenus::logShare(const char* action, bool topic, const std::string& id) const {
    // The log entry has the kind, "topic" or "post", as its first comment and the matching id as
    // its second, so `id` must be a topic's or a post's according to `topic`.
    const shell::UsageLogFacts who = shell::usageLogFacts(forum_.url);
    ZBDirManager().logCommonUsageInAnotherThreadWithForumIDActionUsernameUserIDComment1Comment2(
        core::Value(who.directoryID), core::Value(action), core::Value(who.account), core::Value(who.uid),
        core::Value(topic ? "topic" : "post"), core::Value(id));
}

void ThreadPageMenus::shareTopicByEmail() {
    // mailShare() makes this same check, but asking here saves a call to the forum when no mail
    // could be sent anyway.
    if (!ui::MailComposer::canSendMail()) {
        menusAlert(tr("No Mail Accounts"), tr("Please set up a Mail account in order to send email."));
        return;
    }
    // Position 0 is the topic's first post. It is fetched because the reader may be on a later
    // page, where that post is not among the rows.
    fetchSharePost(0, [](ThreadPageMenus& s, const core::Value& post) {
        if (s.mailShare(post)) s.logShare("share-email", true, s.host_.topicID());
    });
}

void ThreadPageMenus::sharePostByEmail() {
    const core::Value* post = selectedPost();
    if (!post) return;
    const std::string postID = records::PostRecord(*post).postID();
    // The post is at hand in the shown rows, so no fetch is needed. The id was read beforehand for
    // the log.
    if (mailShare(*post)) logShare("share-email", false, postID);
}

std::optional<int64_t> ThreadPageMenus::sharePosition(bool topic) const {
    if (topic) return 0;
    if (!selectedPost()) return std::nullopt;
    // Positions count from 0 through the whole topic. With 20 posts per page, row 4 of page 3 is 4
    // + 2 * 20 = 44. Without a chosen post the method has already returned no value, and the share
    // is dropped.
    return selectedIndex_ + (rows_.shownPage() - 1) * sharePerPage();
}

std::string ThreadPageMenus::shareAddress(bool topic, const core::Value& post) const {
    // For a topic the `post` argument is not looked at. For a post the address also needs its
    // number within the topic, which is read from the record.
    if (topic) return threadAddress();
    const std::string forum = forum_.url;
    return forumweb::postWebAddress(forum, {host_.topicID(), host_.topicTitle(), host_.forumID()}, records::PostRecord(post).postNumber(),
                                    forumweb::forumSystemFlags(forum));
}

void ThreadPageMenus::shareByTwitter(bool topic, bool edit) {
    // Worked out before the fetch, because fetchSharePost() deselects the row this is computed
    // from.
    const std::optional<int64_t> position = sharePosition(topic);
    if (!position) return;
    fetchSharePost(*position, [topic, edit](ThreadPageMenus& s, const core::Value& post) {
        const std::string forum = s.forum_.url;
        const std::string address = s.shareAddress(topic, post);
        const core::Value parts = shareContentParts(post, forum);
        const std::string text =
            edit ? editedTweetText(parts, s.host_.topicTitle(),
                                   core::Settings::shared().stringForKey("directory_forumTwitter:" + forum))
                 : directTweet(s.host_.topicTitle(), shareContentString(parts), address);
        // The share is logged once the address could be opened. What the reader does on the web
        // page afterwards is not known here.
        if (!ui::openExternalURL(twitterShareAddress(text, edit ? address : std::string())).ok()) return;
        s.logShare("share-tweet", topic, topic ? s.host_.topicID() : records::PostRecord(post).postID());
    });
}

void ThreadPageMenus::shareByFacebook(bool topic) {
    const std::optional<int64_t> position = sharePosition(topic);
    if (!position) return;
    // Just the address of the topic or post is handed over, without any text. The fetch is still
    // needed for a post, whose number goes into that address.
    fetchSharePost(*position, [topic](ThreadPageMenus& s, const core::Value& post) {
        if (!ui::openExternalURL(facebookShareAddress(s.shareAddress(topic, post))).ok()) return;
        s.logShare("share-facebook", topic, topic ? s.host_.topicID() : records::PostRecord(post).postID());
    });
}

}  // namespace threadpage
