// ZBPageController: the thread page, one page of a topic's posts at a time.
//
// The screen composes its parts, each owning its state:
//  - ThreadRows: the posts shown and their rows (cells, heights, spoilers,
//    pictures ahead, the banner),
//  - ThreadPageLoader: loading and paging (one load at a time on the worker
//    road, the page chosen when the screen appears, the strip, the jump
//    dialog),
//  - ThreadPageMenus: the menus and sheets and the actions behind them (the
//    post chosen, the sheet open, the composer, subscriptions, reports,
//    moderation, sharing), over the rules of ThreadMenus,
//  - the answers to taps inside posts (ZBPageContentTaps, ThreadLinkActions).
// The screen holds the topic (its ids, record and rights), the views around
// the table (the reply bar) and hands each part what it asks for. Every part
// talks to the page's own forum (forum(), bound when the page was made).
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "content/ZBContentDrawer.h"
#include "core/Value.h"
#include "core/Worker.h"
#include "services/ForumRef.h"
#include "shell/AutoRefresh.h"
#include "shell/ForumPush.h"
#include "shell/Screens.h"
#include "core/Notifications.h"
#include "thread/ThreadLinkActions.h"
#include "thread/ThreadLoading.h"
#include "thread/ThreadMenus.h"
#include "thread/ZBPageContentTaps.h"
#include "thread/ThreadPageLoader.h"
#include "thread/ThreadPageMenus.h"
#include "thread/ThreadPaging.h"
#include "thread/ThreadRows.h"
#include "toolkit/style/KXTabBar.h"
#include "ui/TableView.h"
#include "ui/TextField.h"

namespace shell {
class ZBTableView;
}
namespace ui {
class BarButtonItem;
class Button;
}

namespace threadpage {

class ZBPageController : public shell::NamedScreen,
                         public ui::TableViewDataSource,
                         public ui::TableViewDelegate,
                         public KXTabDelegate,
                         public ZBContentHost,
                         public ui::TextFieldDelegate,
                         public shell::RefreshableScreen,
                         public PageRowsHost,
                         public PageLoadHost,
                         public PageMenusHost,
                         public PageTags {
public:
    static std::shared_ptr<ZBPageController> create(const shell::ThreadPageArgs& args);
    // From the dictionary makeScreen hands over (ThreadPageArgs::toValue()).
    static std::shared_ptr<ZBPageController> create(const core::Value& args);
    explicit ZBPageController(const shell::ThreadPageArgs& args);
    ~ZBPageController() override;

    // ---- state ----
    const std::string& topicID() const override { return topicID_; }
    const std::string& forumID() const override { return forumID_; }
    const std::string& topicTitle() const override { return topicTitle_; }
    int64_t curPageNum() const { return loader_.curPageNum(); }
    int64_t pages() const override;
    int64_t totalPosts() const override;
    int64_t postsPerPage() const override;
    bool isLoaded() const { return loader_.isLoaded(); }
    bool isLoading() const { return loader_.isLoading(); }
    bool isFirstTimeLoaded() const { return loader_.isFirstTimeLoaded(); }
    const core::Value& posts() const { return rows_.posts(); }
    const core::Value& parts() const { return rows_.parts(); }
    // The rows of the page (posts, heights, spoilers, pictures ahead, banner).
    ThreadRows& rows() { return rows_; }
    const ThreadRows& rows() const { return rows_; }
    RowTopic rowTopic() const override;
    const TopicRights& rights() const override { return rights_; }
    // The row a load landed on (post index + 1), when it landed by position.
    std::optional<int64_t> landedRow() const { return loader_.landedRow(); }
    shell::ZBTableView* table() const { return table_.get(); }
    KXTabStrip* strip() const { return loader_.strip(); }
    ui::View* replyBar() const { return replyBar_.get(); }
    bool replyBarOffered() const;

    // ---- loading ----
    // Reloads the current page from the forum.
    void refreshContent() override;
    // Before a refresh the shell asks for (coming back after the refresh
    // interval): the next load keeps the reader's place on the page.
    void resetLoadedFlags() override;
    // Shows `page`: from the cache store when its posts and parts are kept,
    // else one call.
    void showPage(int64_t page);
    void loadPrePage() override;
    void loadNextPage() override;
    // Opens the "Jump To" dialog.
    void openJump();

    // ---- screen ----
    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    // A tablet turns the page every way; a phone upright, and sideways while
    // the reader lets screens turn (the landscape setting).
    bool shouldAutorotateToInterfaceOrientation(int orientation) override;
    void willAnimateRotationToInterfaceOrientation(int orientation, double duration) override;
    // Lays the page out again for the shell's orientation, keeping the post
    // at the top of the screen there.
    void relayout();

    // ---- table ----
    int tableViewNumberOfRowsInSection(ui::TableView& tableView, int section) override;
    std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView& tableView,
                                                                      const ui::IndexPath& indexPath) override;
    double tableViewHeightForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;

    // ---- strip ----
    void tabBarTabSelected(KXTabBar& tabBar, int index) override;

    // ---- content taps ----
    void fullScreenShowTime(const ZBContentAction& action) override;
    void gotoEmbedURL(const ZBContentAction& action) override;
    void gotoYoutube(const ZBContentAction& action) override;
    void gotoURL(const ZBContentAction& action) override;
    void spoilerShowTime(const ZBContentAction& action) override;
    // A link in a post's text, tapped (or held: `longPress`), as the
    // navigator hands it to the page while it shows.
    LinkAction openTextLink(const std::string& address, bool longPress);

    // ---- menus and sheets ----
    ThreadPageMenus& menus() { return menus_; }
    const ThreadPageMenus& menus() const { return menus_; }
    const core::Value& topicRecord() const override { return topicInfo_; }
    void changeTopic(const std::function<void(core::Value& record, TopicRights& rights)>& change) override;
    // A post row tapped: the post becomes the selected one and its menu opens.
    void selectPost(int postIndex) { menus_.selectPost(postIndex); }
    void scrollViewDidScroll(ui::ScrollView& scrollView) override;
    // The members who liked or thanked the post with this id.
    void showLikesInfo(const std::string& postID) override;
    void showThanksInfo(const std::string& postID) override;
    // The reply bar's field, pressed (or reached with Tab): the reply
    // composer opens as from the Reply button; the field itself never edits.
    bool textFieldShouldBeginEditing(ui::TextField& field) override;
    // The alert of a failed forum call under `title`.
    void showCallError(const core::Error& error, const std::string& title, int64_t operation) override;

    bool canBecomeFirstResponder() const override { return true; }
    void motionEnded(ui::Motion motion, const ui::Event& event) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    void tableViewTouchesBeganWithEvent(ui::TableView& tableView, const ui::TouchList& touches,
                                        const ui::Event& event) override;
    void tableViewAccessoryButtonTappedForRowWithIndexPath(ui::TableView& tableView,
                                                           const ui::IndexPath& indexPath) override;

    // The avatar of the post at `postIndex`, tapped: its author's profile
    // (not on a push-opened or read-only page, nor when logged out).
    void showUserInfo(int postIndex) override;
    // "More" under a cut post: the whole post in the full-post viewer.
    void openFullPost(int postIndex) override;
    // The visit-forum row, tapped: the topic list of the page's forum.
    void openVisitedForum();
private:
    // The busy item in place of the right bar button and the table at rest
    // while a call runs; calls may overlap, the button comes back when the
    // last one ends.
    void setBarBusy(bool busy) override;
    // The loader's answers: the topic named and its record.
    void topicLoaded(const AnswerIDs& ids, core::Value topicInfo) override;
    void topicRestored(core::Value topicInfo) override;
    void loadApplied() override;
    void layoutFrames();
    std::weak_ptr<ZBContentHost> contentHost();
    PageFacts tapFacts() const;
    void withTapInput(const std::function<void(const PageTapInput&)>& use);

    // The topic (its ids as the first answer names them) and how it was opened.
    std::string forumID_, forumName_, topicID_, topicTitle_, topicPrefix_;
    bool needShowVisitForum_ = false;
    bool isNotification_ = false;
    bool notificationMode_ = false;
    bool landscape_ = false;

    core::Value topicInfo_;
    TopicRights rights_;
    // The directory's name of the page's forum and its id there, as they
    // were when the page was made.
    std::string siteName_;
    int64_t directoryForumID_ = 0;
    // The parts.
    ThreadRows rows_;
    ThreadPageLoader loader_;
    ThreadPageMenus menus_;

    std::shared_ptr<shell::ZBTableView> table_;
    std::shared_ptr<ui::View> replyBar_;
    std::shared_ptr<TextLinkDelegate> navigatorDelegate_;
    bool longPressDetected_ = false;
    // The touch began on a link in a post: its row selection is ignored.
    bool openingLink_ = false;

    std::shared_ptr<ui::Button> replyButton_;
    std::shared_ptr<ui::TextField> replyField_;
    std::shared_ptr<ui::BarButtonItem> rightItem_;
    int barBusy_ = 0;  // loads and calls running that show the busy item
};

// Registers ZBPageController with the shell (main thread, at start).
void registerScreens();

}  // namespace threadpage
