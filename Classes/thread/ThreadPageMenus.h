// ThreadPageMenus: the thread page's menus and sheets and the actions behind
// them — the topic sheet, the post menu and its "More" sheet, the share,
// tweet, liker, subscription-mode, report and moderation sheets, the
// composer the page opens (reply, quote, edit, report), the clipboard, the
// links, likes and thanks, subscriptions, reports, sharing and what a
// moderation result changes.
//
// The part owns its state: the post chosen (its menu open), the post being
// reported, the sheet and alert on screen, the subscription running, the
// shake being answered and the moderation helper with its observations.
// It asks the page only what PageMenusHost offers (the topic's ids, record
// and rights, the busy item, the alert of a failed call) and reads the rows
// and the loader the page composes. Every sheet runs the action of the
// button that was tapped (its MenuEntry), never one found by comparing
// titles. Forum calls run on the worker road, to the page's own forum; their
// answers come back only while the page lives.
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/Error.h"
#include "core/Notifications.h"
#include "core/Value.h"
#include "services/ForumRef.h"
#include "thread/ThreadLoading.h"
#include "thread/ThreadMenus.h"

namespace moderation {
class ZBModeration;
}
namespace shell {
class ZBTableView;
}
namespace ui {
class ActionSheet;
class AlertView;
class ViewController;
}

namespace threadpage {

class ThreadPageLoader;
class ThreadRows;

// What the menus ask of the page.
class PageMenusHost {
public:
    virtual ~PageMenusHost() = default;
    virtual const std::string& topicID() const = 0;
    virtual const std::string& forumID() const = 0;
    virtual const std::string& topicTitle() const = 0;
    virtual const core::Value& topicRecord() const = 0;
    virtual const TopicRights& rights() const = 0;
    // The topic's record and rights, changed by a subscription or a
    // moderation the forum made.
    virtual void changeTopic(const std::function<void(core::Value& record, TopicRights& rights)>& change) = 0;
    // The busy item on the bar while a call runs (calls may overlap).
    virtual void setBarBusy(bool busy) = 0;
    // The alert of a failed forum call under `title`.
    virtual void showCallError(const core::Error& error, const std::string& title, int64_t operation) = 0;
};

// The alert of a failed forum call of the page under `title`, over `target`
// (none: the page was left before the answer came). A fault the alert table
// does not know still says what went wrong.
void sayCallError(const std::shared_ptr<ui::ViewController>& target, const core::Error& error,
                  const std::string& title, int64_t operation);

class ThreadPageMenus {
public:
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
    static constexpr int kNoSelection = 65535;

    // How the page was opened: from a push notification (its notification
    // sheet), in notification mode (no menus), and the directory's name of
    // its forum.
    struct Opening {
        bool pushOpened = false;
        bool notificationMode = false;
        std::string siteName;
        bool readOnly() const { return pushOpened || notificationMode; }
    };

    // `screen` is the page (the host), `forum` its forum.
    ThreadPageMenus(PageMenusHost& host, ui::ViewController& screen, ThreadRows& rows, ThreadPageLoader& loader,
                    ForumRef forum, Opening opening);
    ThreadPageMenus(const ThreadPageMenus&) = delete;
    ThreadPageMenus& operator=(const ThreadPageMenus&) = delete;

    // The page's view is made: its table; the moderation results are
    // observed from now on.
    void attach(shell::ZBTableView& table);
    // The page appears: a shake answers again.
    void appear() { isDealingWithShake_ = false; }

    MenuFacts menuFacts() const;
    // The post chosen (its menu open), kNoSelection when none.
    int selectedIndex() const { return selectedIndex_; }
    // The post tapped last on this page, kept after its menu closes: the
    // one the post actions, the composer's quote, edit and report act on.
    struct CurrentPost {
        int index = -1;  // in the page's posts; -1 before any tap
        std::string postID;
        std::string authorName;
    };
    const CurrentPost& currentPost() const { return currentPost_; }
    // The sheet on screen (the last one shown), null when none was.
    ui::ActionSheet* shownSheet() const { return sheet_.get(); }
    ui::AlertView* shownAlert() const { return alert_.get(); }

    // ---- the post rows ----
    // A post row tapped: the post becomes the selected one and its menu
    // opens; a tap while a menu is open closes it (the post tapped is the
    // current one either way).
    void postRowTapped(int postIndex);
    // The post becomes the selected one and its menu opens.
    void selectPost(int postIndex);
    // Closes the open post menu; its post is painted as before.
    void deselectCell();
    // A scroll takes the open post menu away.
    void scrolled();

    // ---- sheets ----
    void presentSheet();
    void notificationOption();
    void PopOutButtons(int postIndex);
    void presentMoreAction();
    void presentTopicShareAction();
    void presentPostShareAction();
    // The members who liked or thanked the post with this id.
    void showLikers(const std::string& postID, bool thanks);

    // ---- composer ----
    // The Reply button, the reply field or a shake: the reply composer.
    void newReplyButtonHandle();
    // Whether a shake is the reply shortcut now (the setting on, no shake
    // being answered); then shakeReply answers it.
    bool shakeReplies() const;
    void shakeReply();
    void quoteAndReply();
    void editRawPost();

    // ---- profile, links and the clipboard ----
    void viewUserProfile();
    // The profile of a post's author (the avatar and the post menu).
    void openUserProfile(const core::Value& post);
    void viewPostLink();
    void viewThreadLink();
    void copyPostLinkToClipBoard();
    void copyPostContentToClipBoard();
    void copyThreadLinkToClipBoard();

    // ---- likes, subscriptions, reports, moderation, sharing ----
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

private:
    std::weak_ptr<ThreadPageMenus> owner();
    void showSheet(const std::shared_ptr<ui::ActionSheet>& sheet, bool fromTabSet);
    void runSheet(int tag, const std::string& title, std::vector<MenuEntry> entries, bool fromTabSet,
                  bool restoresBar, std::function<void(ThreadPageMenus&, const MenuEntry&)> act);
    // The back button and the right bar button, held while a topic sheet is open.
    void holdBar(bool held);
    void openComposer(int operation, bool canUpload, bool withTopic);
    std::string postAddress(int postIndex) const;
    std::string threadAddress() const;
    void copied(const std::string& title, const std::string& message);
    void markPost(PostMark mark);
    void savePage();
    void observeModeration();
    void moderationResult(const std::string& name, const std::string& key);
    void leavePage();
    void fetchSharePost(int64_t position, std::function<void(ThreadPageMenus&, const core::Value&)> use);
    // The mail of a shared post (a topic: its first post); true when handed over.
    bool mailShare(const core::Value& post);
    // The usage log of a share handed over: the channel, "topic" or "post", and its id.
    void logShare(const char* action, bool topic, const std::string& id) const;
    std::optional<int64_t> sharePosition(bool topic) const;
    std::string shareAddress(bool topic, const core::Value& post) const;
    void changeSubscription(bool subscribe, std::optional<int64_t> mode);
    // The page's part of a subscription's answer (the lists were told already).
    void subscriptionAnswered(bool subscribe, bool done, const std::optional<core::Error>& error);
    void showShareTweetSheet(bool topic);
    std::shared_ptr<moderation::ZBModeration> moderation();
    const core::Value* selectedPost() const;
    // The post becomes the current one (its index, id and author's name kept
    // for the actions that follow).
    void recordCurrentPost(int postIndex);
    void paintSelectedPost(bool selected);
    bool loggedIn() const;

    PageMenusHost& host_;
    ui::ViewController& screen_;
    ThreadRows& rows_;
    ThreadPageLoader& loader_;
    ForumRef forum_;
    Opening opening_;
    shell::ZBTableView* table_ = nullptr;

    int selectedIndex_ = kNoSelection;
    CurrentPost currentPost_;
    int reportIndex_ = kNoSelection;
    bool isDealingWithShake_ = false;
    bool subscribing_ = false;
    std::shared_ptr<ui::ActionSheet> sheet_;
    std::shared_ptr<ui::AlertView> alert_;
    std::shared_ptr<moderation::ZBModeration> moderation_;
    std::vector<core::Observation> observations_;
};

}  // namespace threadpage
