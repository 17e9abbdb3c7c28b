// The thread page's loading rules, as plain functions over plain inputs: which
// connector call loads a page, the page and row an answer lands on, the topic
// record kept from an answer, what the page does when it appears (the cached
// page, a load behind it, the last page), where it scrolls after a load, how
// a moderation result changes the page, and the settings keys it reads.
//
// Nothing here touches a view, the network or a store, except
// loginAgainForPushOpenedPage (a worker step) and LoadGate (a flag shared
// between threads). The thread page screen (ZBPageController) calls these and
// applies the outcome.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Error.h"
#include "core/Value.h"
#include "services/ForumRef.h"
#include "services/ForumWebAddress.h"

class ZBDataManager;
enum class ZBLoginResult;
struct ForumRef;

namespace threadpage {

// ---- settings keys -----------------------------------------------------------------

inline constexpr const char* kPostsPerPageKey = "newKLengthKey";
inline constexpr int64_t kDefaultPostsPerPage = 20;
inline constexpr const char* kReplyResultKey = "VTRS_ReplyTopicResult";
inline constexpr const char* kEditResultKey = "VTRS_EditPostResult";

// "VTRT_totalPostNum:<topic id>:<forum address>": the post count last loaded.
std::string totalPostNumKey(std::string_view topicID, std::string_view forumURL);
// "VTRT_lastVisitedPage:<forum address>:<topic id>": the page last chosen.
std::string lastVisitedPageKey(std::string_view forumURL, std::string_view topicID);
// "<topic id>:<page>": the key of one page of a topic.
std::string pageKey(std::string_view topicID, int64_t page);
// "VTRR_hasForceRefreshed:<page key>": the page was fetched since the marks
// were last cleared.
std::string forceRefreshedKey(std::string_view topicID, int64_t page);
// "VTRL_topicIsSubscribed:<topic id>:<forum address>": a subscription change
// made on another screen.
std::string topicIsSubscribedKey(std::string_view topicID, std::string_view forumURL);

// Posts per page: the setting's value, or the default when it is out of
// range (below 1 or above storednumbers::kMaxPerPage).
int64_t postsPerPage(int64_t setting);

// ---- how the page was opened ---------------------------------------------------------

// The landing the reader chose (the shell's landing behaviour).
enum class Landing : int64_t { FirstUnread = 0, Oldest = 1, Latest = 2 };

// How the first page is fetched (pType).
inline constexpr int64_t kLoadByPage = 0;
inline constexpr int64_t kLoadAroundPost = 1;
inline constexpr int64_t kLoadFirstUnread = 2;
inline constexpr int64_t kLoadAnnouncement = 4;

// What a landing value sets: 0 (first unread) and 2 (latest) land on the last
// page and scroll to the last post; anything else on neither.
struct LandingFlags {
    bool needShowLastPage = false;
    bool needGotoLastPost = false;
};
LandingFlags landingFlags(int64_t landing);

// ---- the call ----------------------------------------------------------------------------

// Whether thread calls end with the return-HTML flag: only when the forum's
// stored get_config answer has disable_bbcode and it is false, and the reader
// wants rich text (the enableBBcode setting).
bool returnHtmlFlag(const core::Value& storedConfig, bool enableBBcode);

// The first and last post index (0-based, both included) of a page (from 1).
struct PageWindow {
    int64_t start = 0;
    int64_t end = 0;
};
PageWindow pageWindow(int64_t page, int64_t perPage);

struct CallState {
    int64_t pType = kLoadByPage;
    std::string topicID;
    std::string postIDForByPost;
    // A page has been loaded or kept since the page was made: by-post and
    // first-unread calls are done with.
    bool firstTimeLoaded = false;
    int64_t page = 1;
    int64_t perPage = kDefaultPostsPerPage;
    bool vBulletin = false;   // plugin_isVBForum: announcements have a call of their own
    bool returnHtml = false;  // returnHtmlFlag()
};

// One connector call: the method and its parameters, in order.
struct ThreadCall {
    std::string method;
    std::vector<core::Value> params;
    // The answer's position chooses the page (by-post and first-unread calls).
    bool landsByPosition = false;

    // "get_thread_by_post post 1045, 20 a page" and the like: what the call
    // asks, for logs and error texts (ids and numbers only, never a secret).
    std::string describe() const;
    bool operator==(const ThreadCall&) const = default;
};

// The call that loads the page, first match wins:
//   announcement on a vBulletin forum   get_announcement [topic, start, end, html?]
//   around a post, before the first load get_thread_by_post [post, per page, html?]
//   first unread, before the first load  get_thread_by_unread [topic, per page, html?]
//   otherwise                            get_thread [topic, start, end, html?]
// Ids go as text, numbers as integers, the HTML flag as a trailing true.
ThreadCall threadCall(const CallState& state);

// ---- the answer --------------------------------------------------------------------------

// Where a by-post or first-unread answer lands: N = the answer's position,
// less one for every deleted post on the page before the post the page was
// asked for (`targetPostID`; no target, or a target not on the page: no
// correction), at most the topic's posts when the answer counts them; page
// ⌈N / L⌉ (1 when N < 1); row N mod L (L when that is 0; 0 when N < 1), the
// row of the post on its page, counted from 1.
struct Landed {
    int64_t position = 0;  // N after the correction
    int64_t page = 1;
    int64_t row = 0;
    bool operator==(const Landed&) const = default;
};
Landed landing(const core::Value& answer, std::string_view targetPostID, int64_t perPage);

// The topic record the page keeps (in memory and in the cache store), from an
// answer: every key below takes the answer's value when it has the key,
// otherwise the default:
//   total_post_num 1; can_reply, can_upload, can_subscribe, is_approved YES;
//   can_delete, is_deleted, can_close, is_closed, can_stick, is_sticky,
//   can_approve, can_ban, is_ban, can_move NO; forum_id "0";
//   is_subscribed the answer's is_subscribed, else its issubscribed, else
//   `subscribedBefore`; topic_id `topicID` when not empty;
//   topic_title (push-opened pages only) the answer's decoded title, or "".
core::Value topicInfo(const core::Value& answer, std::string_view topicID, bool subscribedBefore, bool pushOpened);

// The topic's rights and states, as the page's actions read them.
struct TopicRights {
    bool canUpload = true, canReply = true, canSubscribe = true, isApproved = true;
    bool canSticky = false, isSticky = false, canDelete = false, isDeleted = false, canClose = false,
         isClosed = false, isSubscribed = false, canApprove = false, canBan = false, isBan = false, canMove = false;
    int64_t totalPosts = 1;
    // Posts less one, at least 0.
    int64_t replyNumber() const { return totalPosts > 1 ? totalPosts - 1 : 0; }
    bool operator==(const TopicRights&) const = default;
};
TopicRights topicRights(const core::Value& topicInfo);

// The ids an answer replaces: its forum_id and topic_id written as decimal
// integers; the ones given when the answer has none.
struct AnswerIDs {
    std::string forumID;
    std::string topicID;
};
AnswerIDs answerIDs(const core::Value& answer, std::string forumID, std::string topicID);

// ---- answers and failures ------------------------------------------------------------

// The error domain of a thread answer the page cannot show (its message says why).
inline constexpr const char* kUnusableAnswerDomain = "thread.answer";

// Why the page cannot show a thread answer for `page`, or nothing when it can:
// an answer that is not a dictionary or whose `posts` is not a list, and an
// answer without posts (a page must show at least one).
std::optional<std::string> unusableThreadAnswer(const core::Value& answer, int64_t page);

// What a failed load says under "Thread Error" when the forum's alert table
// has nothing for it: the reason a page could not be used, the description of
// a connection failure ("The connection was lost."), or that the answer could
// not be read. Display texts.
std::string loadFailureReason(const core::Error& error);

// The address of a post's attachment as its parts keep it: every double
// quote at either end dropped. Its "&" stay as they are: the answer's decoder
// already turned every "&amp;" into "&", and the address is fetched as written.
std::string attachmentAddress(std::string_view url);
// The post's attachments with their addresses made so.
core::Value attachmentsWithAddresses(const core::Value& attachments);

// ---- after a load ------------------------------------------------------------------------

enum class Scroll { ToRow, ToBottom, Keep, ToTop };

struct ScrollState {
    std::optional<Landed> landed;  // the load landed by position
    bool replySent = false;        // VTRS_ReplyTopicResult
    bool needGotoLastPost = false;
    bool editSent = false;         // VTRS_EditPostResult
    bool needNotScrollToTop = false;
};
struct ScrollPlan {
    Scroll scroll = Scroll::ToTop;
    int64_t row = 0;                   // ToRow: the post's row on its page
    bool keepScrollFlagCleared = false;  // needNotScrollToTop is used up
    bool operator==(const ScrollPlan&) const = default;
};
// The first match: a landing (to its row); a reply just sent or the last
// post asked for (to the bottom); an edit just sent (stay); stay once when
// asked; else the top.
ScrollPlan scrollAfterLoad(const ScrollState& state);

// ---- appearing -----------------------------------------------------------------------------

struct AppearState {
    bool isLoaded = false;
    int64_t pType = kLoadByPage;
    bool firstTimeLoaded = false;
    // Opened from a push notification and not logged in again yet: the
    // cached page is not shown.
    bool pushOpenedBeforeLogin = false;
    // The posts and the content parts of the page to show are cached.
    bool cachedPosts = false;
    bool cachedParts = false;
    bool forceRefreshMark = false;  // forceRefreshedKey() of that page is set
    bool replySent = false;
    bool editSent = false;
    bool needForceRefresh = false;
    bool needShowLastPage = false;
    int64_t perPage = kDefaultPostsPerPage;
    int64_t storedTotal = 0;  // totalPostNumKey()
};

enum class Load { None, Page, LastPage };

struct AppearPlan {
    // Show the cached page at once (then, with a load, a refresh runs behind it).
    bool restoreFromCache = false;
    Load load = Load::None;
    bool isLoaded = false;          // after the plan
    bool firstTimeLoaded = false;   // after the plan
    bool clearNeedForceRefresh = false;
    bool operator==(const AppearPlan&) const = default;
};

// The cached page is shown when the page is loaded already or is not opened
// around a post, and both its posts and its parts are cached (not on a
// push-opened page before its log-in). It stays without a load only while it
// carries its force-refresh mark, no reply or edit was just sent and no force
// refresh is asked. A load is of the last page when a reply was just sent or
// the last page is asked for and the topic has more posts than a page;
// otherwise of the page itself. A first-unread page whose cached page is only
// shown while the load runs still lands by the forum's first unread post.
AppearPlan planAppearance(const AppearState& state);

// A page chosen in the strip or with the page buttons shows from the cache,
// mark or not, when its posts (at least one) and its content parts are
// cached; otherwise it loads.
bool chosenPageFromCache(const core::Value& cachedPosts, const core::Value& cachedParts);

// ---- the loading flag ----------------------------------------------------------------------

// The one-load-at-a-time flag: the test and the set are one atomic exchange,
// so of two workers that start together exactly one loads.
class LoadGate {
public:
    // True for the caller that may load (the flag was clear; it is set now).
    bool tryBegin() noexcept { return !loading_.exchange(true, std::memory_order_acq_rel); }
    void end() noexcept { loading_.store(false, std::memory_order_release); }
    bool isLoading() const noexcept { return loading_.load(std::memory_order_acquire); }

    // Ends the load when it goes out of scope.
    class Ticket {
    public:
        explicit Ticket(LoadGate& gate) : gate_(&gate) {}
        Ticket(Ticket&& other) noexcept : gate_(other.gate_) { other.gate_ = nullptr; }
        Ticket(const Ticket&) = delete;
        Ticket& operator=(const Ticket&) = delete;
        Ticket& operator=(Ticket&&) = delete;
        ~Ticket() {
            if (gate_) gate_->end();
        }

    private:
        LoadGate* gate_;
    };
    // A ticket for the one caller that may load, nothing for the others.
    std::optional<Ticket> begin() {
        if (!tryBegin()) return std::nullopt;
        return std::optional<Ticket>(std::in_place, *this);
    }

private:
    std::atomic<bool> loading_{false};
};

// ---- writing a loaded page to the cache ----------------------------------------------------

// Writes a loaded page to the cache (its topic record, its posts and their
// content parts, under `cacheID` and `page`) on a worker of its own, so that
// the page is shown without waiting for files of many megabytes. Of two
// writes of the same page that overlap, the one started last is kept.
void savePageInBackground(const ForumRef& forum, const std::string& cacheID, int64_t page, core::Value info,
                          core::Value posts, core::Value parts);

// A page as the cache store keeps it: its posts (or messages) and their
// content parts, each nothing when it keeps none; the topic's record when
// the read asked for it; the number of the page read.
struct KeptPage {
    core::Value posts;
    core::Value parts;
    core::Value topicInfo;
    int64_t page = 1;
};
// Reads page `page` of `cacheID` from the cache store, and the topic's
// record too when `withTopic`. A heavy page takes long to read: call it on a
// worker.
KeptPage readKeptPage(const ForumRef& forum, const std::string& cacheID, int64_t page, bool withTopic = false);
// Reads the topic's record of `cacheID`, then the page `pageFor` picks from
// that record (it runs on the reading thread, with what it was given only).
KeptPage readKeptPageChosenByTopic(const ForumRef& forum, const std::string& cacheID,
                                   const std::function<int64_t(const core::Value& topicInfo)>& pageFor);
// How many kept pages were read so far (tests count the reads of a road).
uint64_t keptPageReads();

// The kept copy of a page whose screen is gone, brought in line with an
// answer that came after it (main thread; the store is written at once).
// The topic's record, changed by `change` when one is kept.
void changeKeptTopic(const ForumRef& forum, const std::string& cacheID,
                     const std::function<void(core::Value& topicInfo)>& change);
// The post `post` names by its id put back on kept page `page`, when there.
void putBackKeptPost(const ForumRef& forum, const std::string& cacheID, int64_t page, const core::Value& post);
// Page `page` no longer shows from the store: its next showing loads it.
void forgetKeptPage(const ForumRef& forum, const std::string& cacheID, int64_t page);
// Writes the topic's record of `cacheID` to the cache store on a worker of
// its own, from the values given: a screen that goes away does not wait for
// the file. Kept-page reads started after it wait until it is written, so
// they read what it wrote. When no worker can start, it is written here.
void saveTopicRecordInBackground(const ForumRef& forum, const std::string& cacheID, core::Value info);
// How many records saveTopicRecordInBackground wrote so far (tests).
uint64_t keptRecordWrites();
// Tests: while a hold lives (and is not released), kept-page reads, already
// counted, and record writes wait on their worker before they touch the store.
class KeptStoreHold {
public:
    KeptStoreHold();
    ~KeptStoreHold() { release(); }
    KeptStoreHold(const KeptStoreHold&) = delete;
    KeptStoreHold& operator=(const KeptStoreHold&) = delete;
    void release();

private:
    bool held_ = true;
};

// ---- moderation results --------------------------------------------------------------------

// The actions whose results change the page, as the moderation results name them.
enum class Moderation : int {
    DeleteTopic = 0, UndeleteTopic, DeletePost, UndeletePost, ApproveTopic, UnapproveTopic, ApprovePost,
    UnapprovePost, CloseTopic, OpenTopic, StickTopic, UnstickTopic, MoveTopic, MovePost, BanUser,
};

enum class AfterModeration {
    LeaveThread,   // the topic (or its first post) is gone from here
    Refresh,       // reload the page, keeping the scroll position
    RefreshLater,  // the same after half a second
    Redraw,        // only draw the page again (the post shows as deleted)
};

struct ModerationOutcome {
    core::Value posts;  // the page's posts after the change (save them to the cache)
    AfterModeration next = AfterModeration::Refresh;
};

// Post `index` of the page (the post last tapped) changed by the action:
// is_deleted, is_approved, is_closed or is_sticky set to "1" or "0"; a ban
// marks every post of the same author (by decoded name) banned and deleted.
// An index outside the page changes no post. Leaving: a deleted or moved
// topic, or a deleted or moved first post (no replies, or page 1 index 0). A
// deleted post reloads on SMF, older SMF and IP.Board, and is only redrawn
// elsewhere; a moved post reloads after half a second; anything else reloads.
ModerationOutcome applyModeration(const core::Value& posts, int64_t index, Moderation action, int64_t replyNumber,
                                  int64_t page, forumweb::ForumSystem system);

// ---- logging in again --------------------------------------------------------------------

// The log-in-again step of a page opened from a push notification (worker
// thread): without a stored configuration, a fresh get_config; the
// configuration parsed; the session cookie dropped; then a login with the
// name and password stored for the forum's account in use, all with the
// page's own forum. Without stored credentials nothing is sent (Failed). The
// page goes on whatever the outcome; nothing here logs or returns the password.
ZBLoginResult loginAgainForPushOpenedPage(ZBDataManager& data, const ForumRef& forum);

}  // namespace threadpage
