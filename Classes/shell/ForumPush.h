// Opening a forum node from any forum screen: the sub-forum list, the
// sub-forum page or the topic list, after the password of a protected
// sub-forum was accepted.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/Value.h"
#include "services/ForumRef.h"

namespace ui {
class NavigationController;
class ViewController;
}

namespace shell {

// The keychain identifier of a protected sub-forum's password: forum address,
// ":" and the forum id, then ":" and the account when one is in use.
std::string protectedForumKey(const std::string& forumURL, const core::Value& forumID, const std::string& account);

// Opens the node from the asking screen (main thread). A protected node is
// checked on a worker (keychain, prompt, login call); the push then happens
// on the main thread, while the asking screen still lives.
void pushForumViewControllerWithDict(ui::ViewController& asking, const core::Value& dict);

// The screen a node opens (its class by the node's children).
std::shared_ptr<ui::ViewController> screenForForumNode(const ui::ViewController& asking, const core::Value& dict);

// What a thread page (ZBPageController) is opened with. makeScreen hands
// these to it as a dictionary under the same names.
struct ThreadPageArgs {
    int64_t number = 0;           // the reply count (posts less one), at least 0
    int64_t landingBehavior = 0;  // 0 first unread post, 1 oldest post, 2 latest post
    // Page load type: 0 pages by topic, 1 around a post, 2 from the first
    // unread post, 4 announcement.
    int64_t pType = 0;
    std::string topicTitle;  // empty: the page keeps its own
    std::string topicPrefix;
    std::string topicID;
    std::string postIDForByPost;
    std::string forumID = "0";
    std::string forumName;
    std::string highlightStr;
    bool needForceRefresh = false;
    bool needShowVisitForum = false;
    bool isNotification = false;
    bool notificationMode = false;

    core::Value toValue() const;
};

// The thread page for the arguments (its bottom bar hidden when pushed).
std::shared_ptr<ui::ViewController> threadPageScreen(const ThreadPageArgs& args);
// The same page for a screen of `forum` (the forum of the screen that opens it).
std::shared_ptr<ui::ViewController> threadPageScreen(const ForumRef& forum, const ThreadPageArgs& args);

// Opens the thread page around a post: asks the forum for the post's topic
// (get_thread_by_post with the posts-per-page setting) on the worker road and
// pushes the page that loads around that post, on the main thread while the
// navigation stack lives. Meanwhile the screen on top shows "Loading
// Thread..." (the "ShowLabelWithText" and "ThreadShowActiveLabelWithText"
// notices, hidden when the answer is in), and another thread push on the same
// stack opens nothing. A failed call pushes nothing (the forum call has shown
// its alert). `done` hears whether a page was pushed. Answers whether the
// request started. Main thread.
bool pushThreadViewControllerWithPostID(ui::NavigationController& nav, int64_t postID, bool needRefresh,
                                        bool needShowVisitForum, bool notificationMode = false,
                                        std::function<void(bool opened)> done = {});

// The arguments pushThreadViewControllerWithPostID gives the page, from the
// forum's answer for the post.
ThreadPageArgs threadPageArgsForPostAnswer(const core::Value& answer, int64_t postID, bool needRefresh,
                                           bool needShowVisitForum, bool notificationMode);

// Opens a thread page for a topic open dict (topic_id, post_id, reply_number,
// topic_title and prefix as data, forum_id, forum_name, highlight_string).
// Without reply_number the topic is asked of the forum (get_thread, on the
// worker road as above) and its answer gives the count, title, prefix and
// forum; a failed call still opens the page, with a count of 0. A first-unread
// load with a landing other than the first unread post loads pages by topic
// instead. `done` hears whether a page was pushed. Main thread.
void pushThreadViewControllerWithDict(ui::NavigationController& nav, const core::Value& dict, int64_t type,
                                      bool needRefresh, bool needShowVisitForum, int64_t landingBehavior,
                                      bool notificationMode = false, std::function<void(bool opened)> done = {});

// The arguments pushThreadViewControllerWithDict gives the page, from the
// dict (and the forum's answer when there was one).
ThreadPageArgs threadPageArgsForDict(const core::Value& dict, int64_t type, bool needRefresh, bool needShowVisitForum,
                                     int64_t landingBehavior, bool notificationMode);

}  // namespace shell
