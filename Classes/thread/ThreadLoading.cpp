/*
 * Decides which page of a topic to ask the forum for, reads the answer, and keeps pages in the
 * cache. The upper half mostly computes on values: planAppearance says whether to load, threadCall
 * builds the request, landing and topicInfo read the answer, and scrollAfterLoad places the list.
 * The lower half has side effects: it logs in again and reads or writes kept pages. Background
 * writes share process-wide state, an order table for pages and two counts for topic records, and
 * readers of kept pages wait on those counts so that they see the record writes started before
 * them.
 */
#include "thread/ThreadLoading.h"

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>

#include "core/Format.h"
#include "core/Settings.h"
#include "core/Worker.h"
#include "services/ForumCallError.h"
#include "services/NSStringZubrik.h"
#include "services/NetworkFailure.h"
#include "services/PasswordKeeper.h"
#include "services/Records.h"
#include "services/ShellState.h"
#include "services/StoredNumbers.h"
#include "services/XMLRPCConnection.h"
#include "services/ZBCacheManager.h"
#include "services/ZBDataManager.h"

using core::Value;

namespace threadpage {

namespace {

// Ids compare by their integer value, as the connector's ids are numbers.
bool sameID(const Value& id, std::string_view wanted) {
    // An absent id on either side matches nothing; without this test it would be compared as
    // whatever number it converts to.
    if (id.isNull() || wanted.empty()) return false;
    return id.integerValue() == Value(wanted).integerValue();
}

}  // namespace

// ---- keys ------------------------------------------------------------------------------------

std::string totalPostNumKey(std::string_view topicID, std::string_view forumURL) {
    // The topic stands before the forum here but after it in lastVisitedPageKey. A stored value is
    // found only under the exact same text, so changing either order would lose what is already
    // kept.
    return "VTRT_totalPostNum:" + std::string(topicID) + ":" + std::string(forumURL);
}

std::string lastVisitedPageKey(std::string_view forumURL, std::string_view topicID) {
    return "VTRT_lastVisitedPage:" + std::string(forumURL) + ":" + std::string(topicID);
}

std::string pageKey(std::string_view topicID, int64_t page) { return std::string(topicID) + ":" + std::to_string(page); }

std::string forceRefreshedKey(std::string_view topicID, int64_t page) {
    return "VTRR_hasForceRefreshed:" + pageKey(topicID, page);
}

std::string topicIsSubscribedKey(std::string_view topicID, std::string_view forumURL) {
    return "VTRL_topicIsSubscribed:" + std::string(topicID) + ":" + std::string(forumURL);
}

int64_t postsPerPage(int64_t setting) { return storednumbers::perPage(setting); }

// ---- opening -------------------------------------------------------------------------------

LandingFlags landingFlags(int64_t landing) {
    // Both flags rise together, for the two landings that do not start from the top of a topic.
    const bool last = landing == int64_t(Landing::FirstUnread) || landing == int64_t(Landing::Latest);
    return {last, last};
}

// ---- the call ----------------------------------------------------------------------------

bool returnHtmlFlag(const Value& storedConfig, bool enableBBcode) {
    // HTML is asked for only when the stored config has the key and it reads false; a config
    // without the key counts as a no.
    return enableBBcode && storedConfig.has("disable_bbcode") && !storedConfig["disable_bbcode"].boolValue();
}

// The window counts posts from 0 and includes both ends. With 20 posts a page, page 3 gives 40 to
// 59, and the next page starts at 60.
PageWindow pageWindow(int64_t page, int64_t perPage) {
    const int64_t l = postsPerPage(perPage);
    const int64_t p = storednumbers::place(page, 1);
    return {l * (p - 1), l * p - 1};
}

std::string ThreadCall::describe() const {
    // A parameter that is not there prints as "?", so a call with too few of them can still be
    // described.
    auto param = [&](size_t i) { return i < params.size() ? params[i].description() : std::string("?"); };
    if (method == "get_thread_by_post") return method + " post " + param(0) + ", " + param(1) + " a page";
    if (method == "get_thread_by_unread") return method + " topic " + param(0) + ", " + param(1) + " a page";
    return method + " topic " + param(0) + ", posts " + param(1) + " to " + param(2);
}

// The branches are tried in order. The by-post and by-unread calls serve only until the first load
// is done; after that the same screen falls through to get_thread with the page's window, since
// otherwise turning a page would ask for the same post again. An announcement on a system other
// than vBulletin also ends in get_thread. landsByPosition marks the two calls whose page is not
// known until the answer comes.
ThreadCall threadCall(const CallState& s) {
    const int64_t l = postsPerPage(s.perPage);
    const PageWindow w = pageWindow(s.page, l);
    ThreadCall call;
    if (s.pType == kLoadAnnouncement && s.vBulletin) {
        call.method = "get_announcement";
        call.params = {Value(s.topicID), Value(w.start), Value(w.end)};
    } else if (s.pType == kLoadAroundPost && !s.postIDForByPost.empty() && !s.firstTimeLoaded) {
        call.method = "get_thread_by_post";
        call.params = {Value(s.postIDForByPost), Value(l)};
        call.landsByPosition = true;
    } else if (s.pType == kLoadFirstUnread && !s.firstTimeLoaded) {
        call.method = "get_thread_by_unread";
        call.params = {Value(s.topicID), Value(l)};
        call.landsByPosition = true;
    } else {
        call.method = "get_thread";
        call.params = {Value(s.topicID), Value(w.start), Value(w.end)};
    }
    // Parameters are told apart by their place, so the flag goes after those of whichever method
    // was chosen.
    if (s.returnHtml) call.params.emplace_back(true);
    return call;
}

// ---- the answer ----------------------------------------------------------------------------

Landed landing(const Value& answer, std::string_view targetPostID, int64_t perPage) {
    const int64_t l = postsPerPage(perPage);
    // A position no topic can have lands on the first page.
    const records::ThreadAnswer sent(answer);
    int64_t n = sent.position();
    if (!targetPostID.empty()) {
        int64_t deletedBefore = 0;
        bool found = false;
        for (const Value& post : sent.posts().items()) {
            const records::PostRecord record(post);
            if (sameID(record.postIDValue(), targetPostID)) {
                found = true;
                break;
            }
            if (record.isDeleted()) ++deletedBefore;
        }
        // Deleted posts ahead of the target are taken off only when the target was found.
        // Otherwise the count covers the whole list and says nothing about the target's place.
        // With position 45 and two deleted posts before the target, n becomes 43.
        if (found) n -= deletedBefore;
    }
    // A position past the topic's posts lands on its last post: the page
    // numbers and post numbers shown stay within the topic.
    if (const int64_t total = sent.postCount(0); total > 0 && n > total) n = total;
    Landed out;
    out.position = n;
    // Rounds up to the page and counts rows from 1. With 20 a page, position 45 gives page 3, row
    // 5, while 40 gives page 2, row 20: an exact multiple is the last row of its page, not row 0
    // of the next. A position of 0 or less gives page 1, row 0.
    out.page = n >= 1 ? (n + l - 1) / l : 1;
    out.row = n <= 0 ? 0 : (n % l == 0 ? l : n % l);
    return out;
}

Value topicInfo(const Value& answer, std::string_view topicID, bool subscribedBefore, bool pushOpened) {
    Value info = Value::dict();
    // The fallback serves only when the answer lacks the key, so a false that the forum did send
    // stays false.
    auto take = [&](const char* key, Value fallback) { info.set(key, answer.has(key) ? answer[key] : fallback); };
    take("total_post_num", Value(int64_t(1)));
    // What an ordinary reader may do defaults to yes; the moderator's rights and the special
    // states below default to no, so a forum that sends none of them shows no moderation.
    for (const char* key : {"can_reply", "can_upload", "can_subscribe", "is_approved"}) take(key, Value(true));
    for (const char* key : {"can_delete", "is_deleted", "can_close", "is_closed", "can_stick", "is_sticky",
                            "can_approve", "can_ban", "is_ban", "can_move"})
        take(key, Value(false));
    // A forum that says nothing about the subscription leaves the state known before the load.
    info.set("is_subscribed", records::ThreadAnswer(answer).subscribed().value_or(subscribedBefore));
    take("forum_id", Value("0"));
    if (!topicID.empty()) info.set("topic_id", std::string(topicID));
    // The title is set only for a page opened from a push, so the key may be missing from the
    // record otherwise.
    if (pushOpened) info.set("topic_title", records::TopicRecord(answer).encodedTitle().value_or(""));
    return info;
}

// Uses the same fallbacks as topicInfo, so a record lacking a key reads just like an answer that
// lacked it. Keep the two lists in step.
TopicRights topicRights(const Value& info) {
    auto flag = [&](const char* key, bool fallback) { return info.has(key) ? info[key].boolValue() : fallback; };
    TopicRights r;
    r.canUpload = flag("can_upload", true);
    r.canReply = flag("can_reply", true);
    r.canSubscribe = flag("can_subscribe", true);
    r.isApproved = flag("is_approved", true);
    r.canSticky = flag("can_stick", false);
    r.isSticky = flag("is_sticky", false);
    r.canDelete = flag("can_delete", false);
    r.isDeleted = flag("is_deleted", false);
    r.canClose = flag("can_close", false);
    r.isClosed = flag("is_closed", false);
    r.isSubscribed = flag("is_subscribed", false);
    r.canApprove = flag("can_approve", false);
    r.canBan = flag("can_ban", false);
    r.isBan = flag("is_ban", false);
    r.canMove = flag("can_move", false);
    r.totalPosts = storednumbers::count(info["total_post_num"], 1);
    return r;
}

AnswerIDs answerIDs(const Value& answer, std::string forumID, std::string topicID) {
    // Each id is replaced on its own, and only when the answer holds a number for it; otherwise
    // the id passed in stays.
    AnswerIDs ids{std::move(forumID), std::move(topicID)};
    const records::ThreadAnswer sent(answer);
    if (auto id = sent.forumNumber()) ids.forumID = std::to_string(*id);
    if (auto id = sent.topicNumber()) ids.topicID = std::to_string(*id);
    return ids;
}

// ---- after a load ------------------------------------------------------------------------

ScrollPlan scrollAfterLoad(const ScrollState& s) {
    // The tests run from the strongest wish to the weakest: a landing row wins over the jump to
    // the bottom after a reply, that one over keeping the place after an edit, and the list goes
    // to the top only when nothing else applies.
    if (s.landed) return {Scroll::ToRow, s.landed->row, false};
    if (s.replySent || s.needGotoLastPost) return {Scroll::ToBottom, 0, false};
    if (s.editSent) return {Scroll::Keep, 0, false};
    if (s.needNotScrollToTop) return {Scroll::Keep, 0, true};
    return {Scroll::ToTop, 0, false};
}

// ---- appearing -----------------------------------------------------------------------------

AppearPlan planAppearance(const AppearState& s) {
    AppearPlan plan;
    plan.firstTimeLoaded = s.firstTimeLoaded;
    // A screen opened around a post learns its page from the forum's answer, so before it has
    // loaded, a cached page may not be the one that holds the post.
    const bool mayRestore = s.isLoaded || s.pType != kLoadAroundPost;
    plan.restoreFromCache = mayRestore && s.cachedPosts && s.cachedParts && !s.pushOpenedBeforeLogin;
    bool loaded = plan.restoreFromCache;
    // Being shown and being loaded are kept apart. A restored page without the force-refresh mark
    // still appears at once, but counts as not loaded, so a load is planned behind it. A sent
    // reply or edit has the same effect, as the cached copy lacks it.
    if (loaded && !s.forceRefreshMark) loaded = false;
    if (s.replySent || s.editSent) loaded = false;
    if (s.needForceRefresh) {
        loaded = false;
        // This function only plans, so the caller is told to lower the flag; left up, it would
        // force a load at each appearance.
        plan.clearNeedForceRefresh = true;
    }
    plan.isLoaded = loaded;
    if (!loaded) {
        const int64_t l = postsPerPage(s.perPage);
        // The last page is a separate load only when the topic is longer than one page. With 20 a
        // page, 20 stored posts give Load::Page and 21 give Load::LastPage.
        plan.load = (s.replySent || s.needShowLastPage) && l < s.storedTotal ? Load::LastPage : Load::Page;
    }
    // A page kept from the cache counts as the first load; one that is only
    // shown while the load runs does not, so that a first-unread page still
    // asks the forum for its first unread post.
    if (plan.restoreFromCache && (plan.load == Load::None || s.pType != kLoadFirstUnread)) plan.firstTimeLoaded = true;
    return plan;
}

bool chosenPageFromCache(const Value& cachedPosts, const Value& cachedParts) {
    // An empty list of posts does not count as a kept page, while the parts need only be an array.
    return cachedPosts.isArray() && !cachedPosts.empty() && cachedParts.isArray();
}

// ---- moderation results --------------------------------------------------------------------

ModerationOutcome applyModeration(const Value& postsIn, int64_t index, Moderation action, int64_t replyNumber,
                                  int64_t page, forumweb::ForumSystem system) {
    ModerationOutcome out;
    out.posts = postsIn.isArray() ? postsIn : Value::array();
    // An index outside the list skips the edit, yet the next step is still chosen below, so
    // out.next holds a decision in either case.
    const bool inside = index >= 0 && size_t(index) < out.posts.size();
    if (inside) {
        auto setFlag = [&](size_t i, const char* key, const char* value) {
            // The post is edited as a copy, so setAt is needed to bring the change into the list.
            Value post = out.posts[i];
            post.set(key, value);
            out.posts.setAt(i, post);
        };
        const size_t i = size_t(index);
        switch (action) {
            case Moderation::DeleteTopic:
            case Moderation::DeletePost: setFlag(i, "is_deleted", "1"); break;
            case Moderation::UndeleteTopic:
            case Moderation::UndeletePost: setFlag(i, "is_deleted", "0"); break;
            case Moderation::ApproveTopic:
            case Moderation::ApprovePost: setFlag(i, "is_approved", "1"); break;
            case Moderation::UnapproveTopic:
            case Moderation::UnapprovePost: setFlag(i, "is_approved", "0"); break;
            case Moderation::CloseTopic: setFlag(i, "is_closed", "1"); break;
            case Moderation::OpenTopic: setFlag(i, "is_closed", "0"); break;
            case Moderation::StickTopic: setFlag(i, "is_sticky", "1"); break;
            case Moderation::UnstickTopic: setFlag(i, "is_sticky", "0"); break;
            // A move changes no field of the post and shows only in the next step.
            case Moderation::MoveTopic:
            case Moderation::MovePost: break;
            case Moderation::BanUser: {
                // A ban marks each post of the page by the same author as banned and deleted, not
                // just the chosen one. The name is taken before the loop because the loop rewrites
                // the records it reads.
                const std::string author = records::PostRecord(out.posts[i]).authorName();
                for (size_t j = 0; j < out.posts.size(); ++j) {
                    if (records::PostRecord(out.posts[j]).authorName() != author) continue;
                    setFlag(j, "is_ban", "1");
                    setFlag(j, "is_deleted", "1");
                }
                break;
            }
        }
    }
    // Reply number 0 or the top row of page 1 is the post that opens the topic. Deleting or moving
    // it is treated like doing so to the topic, and the screen is left.
    const bool firstPost = replyNumber == 0 || (page == 1 && index == 0);
    switch (action) {
        case Moderation::DeleteTopic:
        case Moderation::MoveTopic: out.next = AfterModeration::LeaveThread; break;
        case Moderation::DeletePost:
            // For the three systems named here the page is fetched again after a delete; elsewhere
            // the flag set above is enough and the rows are only redrawn.
            if (firstPost)
                out.next = AfterModeration::LeaveThread;
            else if (system == forumweb::ForumSystem::SMF || system == forumweb::ForumSystem::OldSMF ||
                     system == forumweb::ForumSystem::IPBoard)
                out.next = AfterModeration::Refresh;
            else
                out.next = AfterModeration::Redraw;
            break;
        case Moderation::MovePost:
            out.next = firstPost ? AfterModeration::LeaveThread : AfterModeration::RefreshLater;
            break;
        default: out.next = AfterModeration::Refresh; break;
    }
    return out;
}

// ---- answers and failures ----------------------------------------------------------------

std::optional<std::string> unusableThreadAnswer(const Value& answer, int64_t page) {
    using NSStringZubrik::ZBdisplayInEnglish;
    // An empty result means that the answer can be shown. The tests go from shape to content:
    // first that there is a list of posts, then whether it is empty. For an empty list the total
    // tells a topic without posts from a page that came back without its posts.
    const records::ThreadAnswer sent(answer);
    if (!sent.isRecord() || !sent.posts().isArray())
        return ZBdisplayInEnglish("The forum's answer holds no list of posts.");
    if (!sent.posts().empty()) return std::nullopt;
    const int64_t total = sent.totalPosts();
    if (total <= 0) return ZBdisplayInEnglish(kZBNoPostsText);
    return core::format(ZBdisplayInEnglish("The forum sent no posts for page %@ of a topic of %@ posts."),
                        {Value(std::to_string(page)), Value(std::to_string(total))});
}

std::string loadFailureReason(const core::Error& error) {
    // An error of this domain brings its own sentence, which is shown unless it is empty; the
    // others are put into words by NetworkFailure.
    if (error.domain == kUnusableAnswerDomain)
        return error.message.empty() ? NSStringZubrik::ZBdisplayInEnglish(kZBNoAnswerText) : error.message;
    return NetworkFailure::failureSentence(error);
}

// ---- logging in again --------------------------------------------------------------------

std::string attachmentAddress(std::string_view url) {
    return NSStringZubrik::trimStringTrimed(core::Value(std::string(url)), "\"");
}

// Works on copies, so the list passed in keeps its addresses. An item that is not a dict, or has
// no text under url, goes through unchanged, which keeps the number and order of items.
core::Value attachmentsWithAddresses(const core::Value& attachments) {
    core::Value out = core::Value::array();
    for (const core::Value& item : attachments.items()) {
        core::Value copy = item;
        if (copy.isDict() && copy["url"].isString()) copy.set("url", attachmentAddress(copy["url"].stringValue()));
        out.push(std::move(copy));
    }
    return out;
}

// The steps depend on their order: the config is parsed before the account is looked up, the old
// cookie goes before the new login, and the account gives the key under which name and password
// are kept. A missing or empty address, name or password answers Failed without trying to log in.
ZBLoginResult loginAgainForPushOpenedPage(ZBDataManager& data, const ForumRef& forum) {
    const XMLRPCContext& ctx = data.context();
    const std::string& forumURL = forum.url;
    if (forumURL.empty()) return ZBLoginResult::Failed;
    // Runs only when no config is stored for the forum, ahead of the parse that follows; its
    // answer is not used.
    if (!ctx.settingsStore().exists(ZBKey(kZBForumConfigKey, forumURL))) (void)data.isForumOpen(forum);
    data.parseForumConfig(forum);
    data.removeCookieBeforeLogin(forum);
    const std::string account = XMLRPCConnection::currentAccount(ctx, forumURL);
    const std::string key = PasswordKeeper::credentialKey(forumURL, account);
    const std::optional<std::string> name = ctx.credentials().objectForKey(PasswordKeeper::nameFieldKey(key));
    const std::optional<std::string> password = ctx.credentials().objectForKey(PasswordKeeper::passwordFieldKey(key));
    if (!name || !password || name->empty() || password->empty()) return ZBLoginResult::Failed;
    return data.authorizeWithUserNameAndPassword(forum, *name, *password);
}

void savePageInBackground(const ForumRef& forum, const std::string& cacheID, int64_t page, Value info, Value posts,
                          Value parts) {
    // The latest write started for each page; an older one that runs late is dropped.
    struct Order {
        std::mutex lock;
        uint64_t next = 0;
        std::map<std::string, uint64_t> latest;
    };
    // Made once and never deleted, so a task still running while the process exits does not meet a
    // destroyed mutex or map.
    static Order* const order = new Order;
    // The line breaks keep the parts apart; without them topic 1, page 23 and topic 12, page 3
    // would share one key.
    const std::string key = forum.url + '\n' + cacheID + '\n' + std::to_string(page);
    uint64_t mine = 0;
    {
        std::lock_guard<std::mutex> hold(order->lock);
        mine = ++order->next;
        order->latest[key] = mine;
    }
    (void)core::runInBackground(
        [forum, cacheID, page, key, mine, info = std::move(info), posts = std::move(posts),
         parts = std::move(parts)] {
            // The lock is held through the three writes and not just the test, so two saves cannot
            // mix their info, posts and parts.
            std::lock_guard<std::mutex> hold(order->lock);
            auto it = order->latest.find(key);
            // Suppose saves 4 and 5 are started for one page. If 4 runs first, it finds 5
            // registered and stops. If 5 runs first, it removes the entry and writes, and 4 then
            // finds no entry and stops. Either way the newer data stays.
            if (it == order->latest.end() || it->second != mine) return;
            order->latest.erase(it);
            ZBCacheManager& cache = ZBCacheManager::sharedInstance();
            const Value tid(cacheID), pageNum(std::to_string(page));
            ZBCacheManager::noteWrite(cache.SaveTopicInfoForumURLTopicID(info, forum, tid));
            ZBCacheManager::noteWrite(cache.SaveTopicPageForumURLTopicIDPageNum(posts, forum, tid, pageNum));
            ZBCacheManager::noteWrite(cache.SaveTopicPageCellForumURLTopicIDPageNum(parts, forum, tid, pageNum));
        },
        "page-save");
}

namespace {
// These are plain tallies that order nothing between threads, so relaxed access is enough.
std::atomic<uint64_t> gKeptPageReads{0};
std::atomic<uint64_t> gKeptRecordWrites{0};
// Guards the holds and the record writes started and not yet written.
std::mutex gStoreMutex;
// One signal serves both counts, so each waiter tests its own condition again when woken.
std::condition_variable gStoreChanged;
int gStoreHolds = 0;
int gPendingWrites = 0;

// Changes one of the counts under the lock, then wakes the waiting workers.
void changeCount(int& count, int by) {
    {
        // Changing the count under the lock keeps a waiter from missing the change between its
        // test and its sleep. The block ends before the notify, so a woken worker can take the
        // lock at once.
        std::lock_guard<std::mutex> lock(gStoreMutex);
        count += by;
    }
    gStoreChanged.notify_all();
}
}  // namespace

KeptStoreHold::KeptStoreHold() { changeCount(gStoreHolds, 1); }

void KeptStoreHold::release() {
    // A second release must not lower the count again, or it would cancel a hold that belongs to
    // someone else.
    if (!held_) return;
    held_ = false;
    changeCount(gStoreHolds, -1);
}

void saveTopicRecordInBackground(const ForumRef& forum, const std::string& cacheID, Value info) {
    // Counted before the worker is started, so that a kept read begun right after this call
    // already waits for the write.
    changeCount(gPendingWrites, 1);
    auto write = [forum, cacheID, info = std::move(info)] {
        ZBCacheManager::noteWrite(ZBCacheManager::sharedInstance().SaveTopicInfoForumURLTopicID(info, forum, Value(cacheID)));
        gKeptRecordWrites.fetch_add(1, std::memory_order_relaxed);
        changeCount(gPendingWrites, -1);
    };
    const core::Status started = core::runInBackground(
        [write] {
            {
                std::unique_lock<std::mutex> lock(gStoreMutex);
                // Waits for the holds alone. The write about to run is itself among the pending
                // ones, so waiting for those to reach 0 would never end.
                gStoreChanged.wait(lock, [] { return gStoreHolds == 0; });
            }
            // Must run after the lock is let go: write ends in changeCount, which takes the same
            // mutex, and a std::mutex cannot be locked twice by one thread.
            write();
        },
        "record-save");
    // When no worker can be started, the write runs on the calling thread without waiting for
    // holds. Skipping it would leave the pending count up, and later kept reads would wait
    // forever. The task holds its own copy of write, so this one is still whole.
    if (!started.ok()) write();
}

uint64_t keptRecordWrites() { return gKeptRecordWrites.load(std::memory_order_relaxed); }

namespace {
// A kept read begins: counted, then held while a test holds the store and
// until the record writes started before it are written.
void beginKeptRead() {
    gKeptPageReads.fetch_add(1, std::memory_order_relaxed);
    std::unique_lock<std::mutex> lock(gStoreMutex);
    // The lock is let go on return, so the read itself runs without it, and a write started after
    // this point is not waited for.
    gStoreChanged.wait(lock, [] { return gStoreHolds == 0 && gPendingWrites == 0; });
}

KeptPage readPageWith(const ForumRef& forum, const Value& tid, int64_t page, Value topicInfo) {
    ZBCacheManager& cache = ZBCacheManager::sharedInstance();
    const Value pageNum(std::to_string(page));
    return KeptPage{cache.LoadTopicPageTopicIDPageNum(forum, tid, pageNum),
                    cache.LoadTopicPageCellTopicIDPageNum(forum, tid, pageNum), std::move(topicInfo), page};
}
}  // namespace

KeptPage readKeptPage(const ForumRef& forum, const std::string& cacheID, int64_t page, bool withTopic) {
    beginKeptRead();
    const Value tid(cacheID);
    return readPageWith(forum, tid, page,
                        withTopic ? ZBCacheManager::sharedInstance().LoadTopicInfoTopicID(forum, tid) : Value());
}

KeptPage readKeptPageChosenByTopic(const ForumRef& forum, const std::string& cacheID,
                                   const std::function<int64_t(const core::Value& topicInfo)>& pageFor) {
    beginKeptRead();
    const Value tid(cacheID);
    Value info = ZBCacheManager::sharedInstance().LoadTopicInfoTopicID(forum, tid);
    // The record is read first because the page number comes from it, and pageFor sees it before
    // it is moved into the result. The two steps count as one kept read.
    const int64_t page = pageFor(info);
    return readPageWith(forum, tid, page, std::move(info));
}

uint64_t keptPageReads() { return gKeptPageReads.load(std::memory_order_relaxed); }

void changeKeptTopic(const ForumRef& forum, const std::string& cacheID,
                     const std::function<void(core::Value& topicInfo)>& change) {
    ZBCacheManager& cache = ZBCacheManager::sharedInstance();
    const Value tid(cacheID);
    Value info = cache.LoadTopicInfoTopicID(forum, tid);
    // A topic with no kept record stays without one, rather than gaining a record that holds
    // nothing but this change.
    if (!info.isDict()) return;
    change(info);
    ZBCacheManager::noteWrite(cache.SaveTopicInfoForumURLTopicID(info, forum, tid));
}

void putBackKeptPost(const ForumRef& forum, const std::string& cacheID, int64_t page, const core::Value& post) {
    ZBCacheManager& cache = ZBCacheManager::sharedInstance();
    const Value tid(cacheID), pageNum(std::to_string(page));
    Value posts = cache.LoadTopicPageTopicIDPageNum(forum, tid, pageNum);
    const std::string postID = records::PostRecord(post).postID();
    // A kept page that is not a list ends the loop before its first turn. Only the first post with
    // the same id is replaced, and the page is saved only when one was found.
    for (size_t i = 0; posts.isArray() && i < posts.size(); ++i) {
        if (records::PostRecord(posts[i]).postID() != postID) continue;
        posts.setAt(i, post);
        ZBCacheManager::noteWrite(cache.SaveTopicPageForumURLTopicIDPageNum(posts, forum, tid, pageNum));
        return;
    }
}

// The call names the page's parts alone. planAppearance restores a page only when both posts and
// parts are cached, so losing the parts is enough to have it loaded again.
void forgetKeptPage(const ForumRef& forum, const std::string& cacheID, int64_t page) {
    ZBCacheManager::sharedInstance().RemoveTopicPageCellTopicIDPageNum(forum.url, Value(cacheID),
                                                                       Value(std::to_string(page)));
}

}  // namespace threadpage
