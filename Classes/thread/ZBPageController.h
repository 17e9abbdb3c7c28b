// ZBPageController: the thread page, one page of a topic's posts at a time.
//
// The page is a one-section table: a title row, a row per post, the
// "Previous Page" / "Next Page" row, the forum's banner when the directory
// gave it one and, when asked, the visit-forum row.
// Only the rows on screen exist as views: a post row is built when the table
// asks for it (reused cells are emptied and filled again); the page keeps no
// cell per post. What a post row needs to be laid out again without the
// network is the page's own:
//  - the posts and their content parts (`posts()`, `parts()`),
//  - the spoiler states, per post id, kept for the page's whole life (a post
//    shows its spoilers as they were left when the reader comes back to its
//    page),
//  - the row heights, per post id, valid for one width, font size and
//    spoiler state,
//  - the drawing state the drawer counts spoilers and gallery images in (the
//    page's own, never the process-wide one).
//
// Loading runs on the worker road: the worker sends one thread call (bound to
// the forum of the moment it began), keeps the answer in the cache store
// (posts and parts, never highlighted parts) and answers the page; the page
// applies it on the main thread while it lives. One load at a time (LoadGate).
// A page already in the cache store shows from there at once; a refresh runs
// behind it when the rules ask for one.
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
#include "thread/ThreadPaging.h"
#include "toolkit/style/KXTabBar.h"
#include "ui/TableView.h"
#include "ui/TextField.h"

class GifIconLoader;
class ZBIconLoader;
class ZBImageLoader;
namespace moderation {
class ZBModeration;
}
namespace shell {
class ZBTableView;
}
namespace ui {
class ActionSheet;
class AlertView;
class BarButtonItem;
class Button;
class ImageView;
}

namespace threadpage {

// The page's drawing choices for one post (the drawer's options).
struct PostDrawOptions {
    double width = 320;
    double fontSize = 14;
    // Pictures inside quotes and spoilers are left out (display setting).
    bool hideQuoteImages = false;
    bool operator==(const PostDrawOptions&) const = default;
};

class ZBPageController : public shell::NamedScreen,
                         public ui::TableViewDataSource,
                         public ui::TableViewDelegate,
                         public KXTabDelegate,
                         public ZBContentHost,
                         public ui::TextFieldDelegate,
                         public shell::RefreshableScreen {
public:
    static constexpr int kTableTag = 9118;
    static constexpr int kReplyBarTag = 9119;
    static constexpr int kMoreButtonTag = 9120;
    static constexpr int kPreviousButtonTag = 9121;
    static constexpr int kNextButtonTag = 9122;
    static constexpr int kAvatarButtonTag = 9124;
    static constexpr int kOnlineBadgeTag = 9125;
    static constexpr int kPageLineTag = 9126;
    static constexpr int kVisitForumLabelTag = 9127;
    static constexpr int kPostFrameTag = 9128;  // the panel behind a post's body
    static constexpr int kTitleLabelTag = 2;
    static constexpr int kPrefixBadgeTag = 9129;
    static constexpr int kBannerButtonTag = 9130;
    static constexpr int kMoreLabelTag = 9131;
    static constexpr int kCountBadgeTag = 7;  // a post's likes or thanks
    static constexpr int kReplyFieldTag = 9132;  // "Write something..." on the reply bar
    // The tallest post a row shows before "More" and the row's cap, for the
    // device of the moment (1960 / 2000 on a phone, 4960 / 5000 on a tablet).
    static double maxDrawnHeight();
    static double cappedRowHeight();

    static std::shared_ptr<ZBPageController> create(const shell::ThreadPageArgs& args);
    // From the dictionary makeScreen hands over (ThreadPageArgs::toValue()).
    static std::shared_ptr<ZBPageController> create(const core::Value& args);
    explicit ZBPageController(const shell::ThreadPageArgs& args);
    ~ZBPageController() override;

    // ---- state ----
    const std::string& topicID() const { return topicID_; }
    const std::string& forumID() const { return forumID_; }
    const std::string& topicTitle() const { return topicTitle_; }
    int64_t curPageNum() const { return curPageNum_; }
    int64_t pages() const;
    int64_t totalPosts() const;
    bool isLoaded() const { return isLoaded_; }
    bool isLoading() const { return gate_->isLoading(); }
    bool isFirstTimeLoaded() const { return isFirstTimeLoaded_; }
    const core::Value& posts() const { return posts_; }
    const core::Value& parts() const { return parts_; }
    const TopicRights& rights() const { return rights_; }
    // The row a load landed on (post index + 1), when it landed by position.
    std::optional<int64_t> landedRow() const { return landedRow_; }
    shell::ZBTableView* table() const { return table_.get(); }
    KXTabStrip* strip() const { return strip_.get(); }
    ui::View* replyBar() const { return replyBar_.get(); }
    bool replyBarOffered() const;

    // ---- spoilers and heights ----
    // The spoiler states of a post ("%d" index → "1" open / "0" closed).
    core::Value spoilerStates(const std::string& postID) const;
    // Flips spoiler `index` of the post at `postIndex` and lays its row out again.
    void flipSpoiler(int postIndex, int index);
    // Heights kept (diagnostics, tests).
    size_t cachedHeights() const { return heights_.size(); }
    // The height of a post's row for the page's current width and font.
    double postRowHeight(int postIndex);

    // ---- pictures ahead ----
    // When a post row is built, the pictures of the next posts below it are
    // fetched into the file cache (at most kPicturesAhead addresses from the
    // next kPostsAhead posts), behind the pictures of the rows on screen. A
    // page change or the page's end drops what has not started.
    static constexpr int kPostsAhead = 3;
    static constexpr size_t kPicturesAhead = 8;
    // The addresses asked for ahead on the page shown (tests, diagnostics).
    const std::set<std::string>& picturesAskedAhead() const { return askedAhead_; }

    // ---- loading ----
    // Reloads the current page from the forum.
    void refreshContent() override;
    // Before a refresh the shell asks for (coming back after the refresh
    // interval): the next load keeps the reader's place on the page.
    void resetLoadedFlags() override;
    // Shows `page`: from the cache store when its posts and parts are kept,
    // else one call.
    void showPage(int64_t page);
    void loadPrePage();
    void loadNextPage();
    void loadLast();
    // Opens the "Jump To" dialog.
    void openJump();

    // ---- screen ----
    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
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

    // ---- menus and the actions behind them (ZBPageMenus.cpp) ----
    // Tags of the sheets (which one is open) and of the first post's question.
    static constexpr int kTopicSheetTag = 9308;
    static constexpr int kNotificationSheetTag = 1002;
    static constexpr int kMoreSheetTag = 9311;
    static constexpr int kTopicShareSheetTag = 9309;
    static constexpr int kPostShareSheetTag = 9310;
    static constexpr int kLikerSheetTag = 1003;
    static constexpr int kTweetTopicSheetTag = 500;
    static constexpr int kTweetPostSheetTag = 501;
    static constexpr int kModeSheetTag = 1001;
    static constexpr int kReportTargetSheetTag = 9320;
    static constexpr int kReportReasonSheetTag = 9307;
    static constexpr int kTopicModerationSheetTag = 9315;
    static constexpr int kPostModerationSheetTag = 9316;
    static constexpr int kFirstPostAlertTag = 10;
    static constexpr int kReplyButtonTag = 9123;
    static constexpr int kNoSelection = 65535;

    MenuFacts menuFacts() const;
    const core::Value& topicRecord() const { return topicInfo_; }
    int selectedIndex() const { return selectedIndex_; }
    // The sheet on screen (the last one shown), null when none was.
    ui::ActionSheet* shownSheet() const { return sheet_.get(); }
    ui::AlertView* shownAlert() const { return alert_.get(); }

    // A post row tapped: the post becomes the selected one and its menu opens.
    void selectPost(int postIndex);
    void scrollViewDidScroll(ui::ScrollView& scrollView) override;
    void presentSheet();
    void notificationOption();
    void PopOutButtons(int postIndex);
    void presentMoreAction();
    void presentTopicShareAction();
    void presentPostShareAction();
    // The members who liked or thanked the post with this id.
    void showLikesInfo(const std::string& postID);
    void showThanksInfo(const std::string& postID);
    void newReplyButtonHandle();
    // The reply bar's field, pressed (or reached with Tab): the reply
    // composer opens as from the Reply button; the field itself never edits.
    bool textFieldShouldBeginEditing(ui::TextField& field) override;
    void quoteAndReply();
    void editRawPost();
    void viewUserProfile();
    void viewPostLink();
    void viewThreadLink();
    void copyPostLinkToClipBoard();
    void copyPostContentToClipBoard();
    void copyThreadLinkToClipBoard();
    void likePost();
    void unlikePost();
    void thankPost();
    void subscribeTopic();
    void unsubscribeTopic();
    void subscribeTopicWithOption(std::optional<int64_t> mode);
    void presentReportPostActionSheet();
    void presentReportPostToForumActionSheet();
    void reportPostToZubrikByEmail();
    void presentModerateActionSheet();
    void presentModeratePostActionSheet();
    void deletePost();
    void deletePostAction();
    void shareTopicByEmail();
    void sharePostByEmail();
    void shareByTwitter(bool topic, bool edit);
    void shareByFacebook(bool topic);

    bool canBecomeFirstResponder() const override { return true; }
    void motionEnded(ui::Motion motion, const ui::Event& event) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    void tableViewAccessoryButtonTappedForRowWithIndexPath(ui::TableView& tableView,
                                                           const ui::IndexPath& indexPath) override;

    // The avatar of the post at `postIndex`, tapped: its author's profile
    // (not on a push-opened or read-only page, nor when logged out).
    void showUserInfo(int postIndex);
    // The visit-forum row, tapped: the topic list of the page's forum.
    void openVisitedForum();
    // ---- banner ----
    // The forum's banners as the directory gave them (stored per forum
    // address); the page shows one, the next one on each page change.
    bool showsBanners() const { return !banners_.empty(); }
    const core::Value* shownBanner() const;
    // The banner, tapped: its target address goes to the one opener.
    void loadAD();

    // What a worker answers the page.
    struct LoadAnswer {
        std::optional<core::Error> error;
        ForumRef forum;
        core::Value posts;
        core::Value parts;  // not highlighted
        core::Value topicInfo;
        AnswerIDs ids;
        std::optional<Landed> landed;
        int64_t page = 1;
    };

private:
    // Menus.
    void showSheet(const std::shared_ptr<ui::ActionSheet>& sheet, bool fromTabSet);
    void runSheet(int tag, const std::string& title, std::vector<MenuEntry> entries, bool fromTabSet,
                  bool restoresBar, std::function<void(ZBPageController&, const MenuEntry&)> act);
    // The busy item in place of the right bar button and the table at rest
    // while a call runs; calls may overlap, the button comes back when the
    // last one ends.
    void setBarBusy(bool busy);
    void openComposer(int operation, bool canUpload, bool withTopic);
    std::string postAddress(int postIndex) const;
    std::string threadAddress() const;
    void copied(const std::string& title, const std::string& message);
    void markPost(PostMark mark);
    void savePage();
    void observeModeration();
    void moderationResult(const std::string& name, const std::string& key);
    void leavePage();
    void fetchSharePost(int64_t position, std::function<void(ZBPageController&, const core::Value&)> use);
    // The mail of a shared post (a topic: its first post); true when handed over.
    bool mailShare(const core::Value& post);
    // The usage log of a share handed over: the channel, "topic" or "post", and its id.
    void logShare(const char* action, bool topic, const std::string& id) const;
    std::optional<int64_t> sharePosition(bool topic) const;
    std::string shareAddress(bool topic, const core::Value& post) const;
    void showLikers(const std::string& postID, bool thanks);
    void changeSubscription(bool subscribe, std::optional<int64_t> mode);
    void showShareTweetSheet(bool topic);
    std::shared_ptr<moderation::ZBModeration> moderation();
    const core::Value* selectedPost() const;

    // The alert of a failed forum call under `title`.
    void showCallError(const core::Error& error, const std::string& title, int64_t operation);
    // The alert of a failed load, "Thread Error" with what went wrong.
    void showLoadError(const core::Error& error);
    void applyLoad(LoadAnswer answer);
    void startLoad();
    // Shows the posts of `page` (and its parts, highlighted when asked).
    void showPosts(int64_t page, core::Value posts, core::Value parts);
    bool restoreFromCache(int64_t page);
    void rebuildStrip();
    void layoutFrames();
    void afterLoadScroll(const ScrollPlan& plan);
    PostDrawOptions drawOptions() const;
    // Where a post row's header and body go: further right and lower when
    // avatars are shown.
    struct PostHeader {
        bool avatars = true;
        double x0 = 54, y0 = 34, top = 54;
    };
    static PostHeader postHeader();
    // The avatar button of post `postIndex` (and its online badge) in its row.
    void addAvatar(ui::View& content, int postIndex);
    std::shared_ptr<ui::TableViewCell> postCell(ui::TableView& table, int postIndex);
    std::shared_ptr<ui::TableViewCell> titleCell(ui::TableView& table);
    std::shared_ptr<ui::TableViewCell> paginationCell(ui::TableView& table);
    std::shared_ptr<ui::TableViewCell> visitForumCell(ui::TableView& table);
    // The visit-forum row's index, -1 when the table has none.
    int visitForumRow() const;
    // The banner row's index, -1 when the table has none.
    int bannerRow() const;
    std::shared_ptr<ui::TableViewCell> bannerCell(ui::TableView& table);
    double bannerRowHeight() const;
    // The next banner for the page shown next (kept per forum).
    void turnBanner();
    // The title row's text: the prefix (its first eight characters) before
    // the title.
    std::string titleText() const;
    double titleRowHeight() const;
    // A post's likes or thanks: a button opening the members who gave them,
    // or a count with its picture; placed with its right edge at `right`,
    // answers its left edge.
    double addCountBadge(ui::View& content, int postIndex, bool thanks, int64_t count, double right, bool tappable,
                         double y0);
    // The profile of a post's author (the avatar and the post menu).
    void openUserProfile(const core::Value& post);
    std::string postID(int postIndex) const;
    std::weak_ptr<ZBContentHost> contentHost();
    void openFullPost(int postIndex);
    // The post becomes the current one (its index, id and author's name kept
    // for the actions that follow).
    void recordCurrentPost(int postIndex);
    // Closes the open post menu; its post is painted as before.
    void deselectCell();
    void paintSelectedPost(bool selected);
    // A link in a post opens: the row selection of the same touch is ignored.
    void markOpeningLink();
    std::vector<PageRow> tapRows() const;
    PageFacts tapFacts() const;
    void withTapInput(const std::function<void(const PageTapInput&)>& use);

    // Opener's fields.
    std::string forumID_, forumName_, topicID_, topicTitle_, topicPrefix_, postIDForByPost_, highlightStr_;
    int64_t replyNumber_ = 0;
    int64_t pType_ = kLoadByPage;
    bool needForceRefresh_ = false;
    bool needShowVisitForum_ = false;
    bool isNotification_ = false;
    bool notificationMode_ = false;

    // State.
    int64_t curPageNum_ = 1;
    int64_t shownPage_ = 1;  // the page whose posts are shown
    bool isLoaded_ = false;
    bool isFirstTimeLoaded_ = false;
    bool needShowLastPage_ = false;
    bool needGotoLastPost_ = false;
    bool needNotScrollToTop_ = false;
    bool firstTimeComeFromNotification_ = true;
    std::optional<int64_t> landedRow_;
    std::shared_ptr<LoadGate> gate_ = std::make_shared<LoadGate>();
    bool landscape_ = false;

    core::Value posts_ = core::Value::array();
    core::Value parts_ = core::Value::array();
    core::Value topicInfo_;
    TopicRights rights_;

    // Spoiler states by post id, for the page's life.
    std::map<std::string, core::Value> spoilers_;
    struct HeightEntry {
        PostDrawOptions options;
        double top = 0;    // the body's top: lower with avatars shown
        double limit = 0;  // the tallest body drawn (by device)
        std::string spoilers;
        double height = 0;
        bool truncated = false;
        size_t content = 0;  // the post's parts it was measured from
    };
    std::map<std::string, HeightEntry> heights_;
    // A fingerprint of each shown post's parts, by row: a post edited on the
    // forum comes back under its id with other parts and is measured again.
    std::vector<size_t> contentKeys_;
    ZBPostDrawingState drawing_;
    // The choices the rows on screen were drawn with: coming back to the
    // page after a setting changed them, the rows are laid out again.
    std::optional<PostDrawOptions> drawnWith_;
    // Pictures fetched ahead for the page shown: the batch's token and the
    // addresses asked for (a failed one leaves, to be asked again).
    void fetchPicturesAhead(int shownPost);
    void dropPicturesAhead();
    core::CancelToken aheadToken_;
    std::set<std::string> askedAhead_;

    std::shared_ptr<shell::ZBTableView> table_;
    std::shared_ptr<KXTabStrip> strip_;
    std::shared_ptr<ui::View> replyBar_;
    std::shared_ptr<ZBIconLoader> iconLoader_;
    std::shared_ptr<ZBImageLoader> imageLoader_;
    std::shared_ptr<GifIconLoader> gifIconLoader_;
    std::shared_ptr<TextLinkDelegate> navigatorDelegate_;
    bool longPressDetected_ = false;
    // A link in a post took the tap that also reaches the table as a row
    // selection: that one selection is ignored. Cleared after the touch in
    // any case, so a link opened another way never swallows a later tap.
    bool openingLink_ = false;

    // Banners.
    core::Value banners_ = core::Value::array();
    int64_t adIndex_ = 0;
    bool needUpdateAD_ = false;
    std::shared_ptr<ui::ImageView> adImageView_;

    // Menus.
    int selectedIndex_ = kNoSelection;
    int reportIndex_ = kNoSelection;
    bool isDealingWithShake_ = false;
    bool subscribing_ = false;
    std::shared_ptr<ui::ActionSheet> sheet_;
    std::shared_ptr<ui::AlertView> alert_;
    std::shared_ptr<ui::Button> replyButton_;
    std::shared_ptr<ui::TextField> replyField_;
    std::shared_ptr<ui::BarButtonItem> rightItem_;
    int barBusy_ = 0;  // loads and calls running that show the busy item
    std::shared_ptr<moderation::ZBModeration> moderation_;
    std::vector<core::Observation> observations_;
};

// Registers ZBPageController with the shell (main thread, at start).
void registerScreens();

}  // namespace threadpage
