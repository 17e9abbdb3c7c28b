// The thread page's loading rules: the call for each landing choice, where an
// answer lands, the topic record, the scroll after a load, the cache rules on
// appearing, the one-load flag and the moderation results.
#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <thread>
#include <vector>

#include "core/Settings.h"
#include "core/Worker.h"
#include "shell/ForumPush.h"
#include "thread/ThreadLoading.h"
#include "thread/ThreadPaging.h"
#include "services/ZBCacheManager.h"

using core::Value;
using namespace threadpage;

namespace {

// ---- keys ------------------------------------------------------------------------------------

TEST(ThreadKeys, NamesOfThePerTopicSettings) {
    const std::string f = "http://forum.example.com/";
    // The two kinds of key put topic id and forum address in opposite order. A name is the only
    // way back to a stored value, so swapping the parts in one of these functions would leave
    // values already stored under the old name unfound.
    EXPECT_EQ(totalPostNumKey("304", f), "VTRT_totalPostNum:304:http://forum.example.com/");
    EXPECT_EQ(lastVisitedPageKey(f, "304"), "VTRT_lastVisitedPage:http://forum.example.com/:304");
    EXPECT_EQ(pageKey("304", 3), "304:3");
    EXPECT_EQ(forceRefreshedKey("304", 3), "VTRR_hasForceRefreshed:304:3");
    EXPECT_EQ(topicIsSubscribedKey("304", f), "VTRL_topicIsSubscribed:304:http://forum.example.com/");
    // Zero and negative settings fall back to 20. Page numbers are worked out by dividing by this
    // value, so it must stay above zero.
    EXPECT_EQ(postsPerPage(0), 20);
    EXPECT_EQ(postsPerPage(-5), 20);
    EXPECT_EQ(postsPerPage(10), 10);
}

// ---- answers the page cannot use -----------------------------------------------------------------

// A page shows a list of at least one post; anything else is a failed load
// whose alert says why.
TEST(ThreadAnswers, AnswersWithoutPostsToShowSayWhy) {
    const Value post{{"post_id", "1"}};
    struct Case {
        const char* what;
        Value answer;
        // An empty optional means the answer can be shown; otherwise it holds the exact text for
        // the alert.
        std::optional<std::string> reason;
    };
    // The shape of "posts" is judged before the total. A missing list, a text and a dictionary
    // give one reason, even when a total is sent. For a list that is there but empty, the total
    // picks the sentence: 100 names the page and the count, 0 gives the general one.
    const Case cases[] = {
        {"a page", Value{{"total_post_num", 1}, {"posts", Value(std::vector<Value>{post})}}, std::nullopt},
        {"no dictionary", Value::array(), "The forum's answer holds no list of posts."},
        {"no posts", Value{{"total_post_num", 3}}, "The forum's answer holds no list of posts."},
        {"posts as text", Value{{"posts", "none"}}, "The forum's answer holds no list of posts."},
        {"posts as a dictionary", Value{{"posts", Value{{"0", post}}}}, "The forum's answer holds no list of posts."},
        {"an empty page of 100", Value{{"total_post_num", 100}, {"posts", Value::array()}},
         "The forum sent no posts for page 3 of a topic of 100 posts."},
        {"an empty topic", Value{{"total_post_num", 0}, {"posts", Value::array()}},
         "Either there are no posts, or something went wrong."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The 3 is the number of the page asked for. It shows up in the reason for the empty page
        // of 100 posts.
        EXPECT_EQ(unusableThreadAnswer(c.answer, 3), c.reason);
    }
}

TEST(ThreadAnswers, TheReasonAFailedLoadGives) {
    struct Case {
        core::Error error;
        const char* reason;
    };
    // A message that is already a sentence passes unchanged. The "net" messages get a capital and
    // a full stop, so "the request timed out" becomes "The request timed out.". With no message, a
    // "net" error gives the general sentence, while code 2203 gives one about an unreadable
    // answer.
    const Case cases[] = {
        {core::Error(kUnusableAnswerDomain, 1, "The forum's answer holds no list of posts."),
         "The forum's answer holds no list of posts."},
        {core::Error("net", -1005, "the connection was lost"), "The connection was lost."},
        {core::Error("net", -1001, "the request timed out"), "The request timed out."},
        {core::Error("net", -1, ""), "Failed to request the server."},
        {core::Error("zubrik", -1, "Failed to request the server."), "Failed to request the server."},
        {core::Error("zubrik", 2203, ""), "The forum's answer could not be read."},
        {core::Error("zubrik", 99, "No such topic here."), "No such topic here."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        EXPECT_EQ(loadFailureReason(c.error), c.reason);
    }
}

// ---- attachment addresses -----------------------------------------------------------------------

// Quotes around an attachment's address go (quotes inside quotes too); the
// rest stays as the answer's decoder left it, so the address still downloads
// ("&" is the separator the forum reads, never "&amp;").
TEST(ThreadAttachments, AddressesLoseTheirQuotesAndKeepTheirAmpersands) {
    struct Case {
        const char* sent;
        const char* kept;
    };
    // Quotes are taken off the ends, and an opening quote without a partner goes too. Quotes in
    // the middle, as around "hi", belong to the address and stay. An address made of nothing but
    // quotes ends up empty.
    const Case cases[] = {
        {"http://f.example/download/file.php?id=7", "http://f.example/download/file.php?id=7"},
        {"\"http://f.example/download/file.php?id=7\"", "http://f.example/download/file.php?id=7"},
        {"\"\"http://f.example/a.png\"\"", "http://f.example/a.png"},
        {"\"http://f.example/a.png", "http://f.example/a.png"},
        {"http://f.example/index.php?app=core&module=attach&attach_id=5",
         "http://f.example/index.php?app=core&module=attach&attach_id=5"},
        {"http://f.example/say \"hi\".png", "http://f.example/say \"hi\".png"},
        {"\"\"", ""},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(attachmentAddress(c.sent), c.kept) << c.sent;
}

TEST(ThreadAttachments, EveryAttachmentOfAPostIsCleanedAndKeepsItsOtherFields) {
    // The second attachment has no address, to show that cleaning does not add an empty "url" to
    // an entry that came without one.
    const Value sent = Value::array({Value{{"url", "\"http://f.example/1.png\""}, {"content_type", "image"}},
                                     Value{{"filename", "notes.pdf"}}});
    const Value kept = attachmentsWithAddresses(sent);
    // Asserted rather than expected, since the checks below read both entries by index.
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0]["url"].stringValue(), "http://f.example/1.png");
    EXPECT_EQ(kept[0]["content_type"].stringValue(), "image");
    EXPECT_FALSE(kept[1].has("url"));
    EXPECT_EQ(kept[1]["filename"].stringValue(), "notes.pdf");
}

// ---- the call for each landing choice ---------------------------------------------------------

// What the page is opened with, as the shell makes it, and the call its
// first load sends: the page comes from the landing (the last page for the
// latest post, a remembered page, page 1), the call from the load type.
struct Opening {
    const char* what;
    // A plain function pointer, so the lambdas in the table must capture nothing. The arguments of
    // each opening are therefore written out inside its lambda.
    ThreadCall (*open)();
    ThreadCall expected;
};

// The first load of a page the shell opened for a topic dict with the given
// type and landing (T posts stored, L a page, an optional remembered page).
ThreadCall firstLoad(int64_t type, int64_t landing, bool vBulletin, bool html, std::optional<int64_t> remembered = {},
                     int64_t total = 45) {
    // The dict carries replies, not posts, so the opening post is taken off: a topic of 45 posts
    // is sent as 44 replies.
    const shell::ThreadPageArgs args = shell::threadPageArgsForDict(
        Value{{"topic_id", "304"}, {"reply_number", total - 1}}, type, false, false, landing, false);
    const LandingFlags flags = landingFlags(args.landingBehavior);
    PageChoiceState s;
    // The first count is 0 here, so the total used for paging has to come from the opening
    // arguments.
    s.total = postCountForPaging(0, args.number);
    s.perPage = 20;
    s.rememberedPage = remembered;
    // Landing 0 sets this flag as well as landing 2. For a first-unread opening the last page is
    // therefore chosen too, but the by-unread call carries no window and the choice has no effect
    // on it. It matters once type 0 turns the same landing into a fetch by number.
    s.needShowLastPage = flags.needShowLastPage;
    const PageChoice page = choosePage(s);
    // firstTimeLoaded keeps its default, which stands for a page that has loaded nothing yet. Set
    // to true, it would turn the by-unread call into a fetch by page number.
    CallState c;
    c.pType = args.pType;
    c.topicID = args.topicID;
    c.postIDForByPost = args.postIDForByPost;
    c.page = page.page;
    c.perPage = 20;
    c.vBulletin = vBulletin;
    c.returnHtml = html;
    return threadCall(c);
}

TEST(ThreadCall, EachLandingChoiceSendsItsCall) {
    // byPosition is set in the expected by-unread and by-post calls. Their parameters hold no
    // window of posts, so the page is not known until the answer gives a position.
    auto call = [](const char* method, std::vector<Value> params, bool byPosition = false) {
        return ThreadCall{method, std::move(params), byPosition};
    };
    // With 45 posts at 20 a page the last page is 3, whose window starts at (3 - 1) * 20 = 40 and
    // ends at 59. The end is not cut down to the last post. Type 4 changes the method only on
    // vBulletin; elsewhere it sends the same get_thread as type 3.
    const Opening cases[] = {
        {"first unread, the forum lands there (type 2, landing 0)", [] { return firstLoad(2, 0, false, false); },
         call("get_thread_by_unread", {"304", 20}, true)},
        {"first unread on a forum without it (type 0): the last page", [] { return firstLoad(0, 0, false, false); },
         call("get_thread", {"304", 40, 59})},
        {"latest post (type 2 becomes 0): the last page", [] { return firstLoad(2, 2, false, false); },
         call("get_thread", {"304", 40, 59})},
        {"oldest post: page 1", [] { return firstLoad(2, 1, false, false); }, call("get_thread", {"304", 0, 19})},
        {"oldest post with a remembered page 2", [] { return firstLoad(0, 1, false, false, 2); },
         call("get_thread", {"304", 20, 39})},
        {"latest post of a one-page topic", [] { return firstLoad(0, 2, false, false, {}, 12); },
         call("get_thread", {"304", 0, 19})},
        {"with rich text asked for", [] { return firstLoad(2, 0, false, true); },
         call("get_thread_by_unread", {"304", 20, true}, true)},
        {"a given post (search, a link, a notification)",
         [] {
             // This opening comes from an answer about a post instead of a topic dict. The post id
             // goes in as a number and reaches the call as text.
             const shell::ThreadPageArgs args = shell::threadPageArgsForPostAnswer(
                 Value{{"total_post_num", 45}, {"topic_id", "304"}}, 3040044, false, false, false);
             // Neither page nor page size is set: the call needs no page, and the default size
             // supplies the 20 in the expected parameters.
             CallState c;
             c.pType = args.pType;
             c.topicID = args.topicID;
             c.postIDForByPost = args.postIDForByPost;
             return threadCall(c);
         },
         call("get_thread_by_post", {"3040044", 20}, true)},
        {"an announcement on vBulletin", [] { return firstLoad(4, 1, true, false); },
         call("get_announcement", {"304", 0, 19})},
        {"an announcement elsewhere is a topic", [] { return firstLoad(4, 1, false, false); },
         call("get_thread", {"304", 0, 19})},
        {"a sticky topic (type 3) is a topic", [] { return firstLoad(3, 1, false, false); },
         call("get_thread", {"304", 0, 19})},
    };
    // The streamed text is evaluated on a failure alone, so the second run of the opening costs
    // nothing while the cases pass.
    for (const Opening& c : cases) EXPECT_EQ(c.open(), c.expected) << c.what << ": " << c.open().describe();
}

TEST(ThreadCall, AfterTheFirstLoadEveryPageIsFetchedByNumber) {
    // These are the two types whose first call leaves the page to the forum. After that load both
    // must page by number, or choosing another page would land on the same post again.
    for (int64_t pType : {kLoadAroundPost, kLoadFirstUnread}) {
        CallState s;
        s.pType = pType;
        s.topicID = "304";
        s.postIDForByPost = "3040044";
        // This flag makes the switch. The post id stays set and must no longer count: page 2 at 10
        // a page gives the window (2 - 1) * 10 = 10 to 19.
        s.firstTimeLoaded = true;
        s.page = 2;
        s.perPage = 10;
        // The extra parentheses are needed because the preprocessor would otherwise split the
        // braced list at its commas into more macro arguments.
        EXPECT_EQ(threadCall(s), (ThreadCall{"get_thread", {"304", 10, 19}, false})) << pType;
    }
    // Around a post without a post: pages by number.
    CallState s;
    // firstTimeLoaded is not set here, so it is the empty post id alone that leads to get_thread.
    s.pType = kLoadAroundPost;
    s.topicID = "304";
    EXPECT_EQ(threadCall(s).method, "get_thread");
}

TEST(ThreadCall, TheRichTextFlagGoesOnlyWhenTheForumSaysBBCodeIsNotDisabled) {
    struct Case {
        // The forum's configuration, which may be null when none is known; "wanted" is what the
        // page asks for and "sent" what goes into the call.
        Value config;
        bool wanted;
        bool sent;
    };
    // Two conditions must hold together: the page wants rich text and "disable_bbcode" is present
    // with a false value. The texts "0" and "1" count like false and true, and a null
    // configuration counts like one without the key.
    const Case cases[] = {
        {Value::dict(), true, false},  // absent means disabled
        {Value{{"disable_bbcode", true}}, true, false},
        {Value{{"disable_bbcode", "1"}}, true, false},
        {Value{{"disable_bbcode", false}}, true, true},
        {Value{{"disable_bbcode", "0"}}, true, true},
        {Value{{"disable_bbcode", false}}, false, false},
        {Value(), true, false},
    };
    for (const Case& c : cases) EXPECT_EQ(returnHtmlFlag(c.config, c.wanted), c.sent) << c.config.dump() << c.wanted;
}

TEST(ThreadCall, DescribedWithIdsAndNumbersOnly) {
    CallState s;
    s.pType = kLoadAroundPost;
    s.postIDForByPost = "1045";
    // The flag adds a parameter to the call but must not appear in its description.
    s.returnHtml = true;
    EXPECT_EQ(threadCall(s).describe(), "get_thread_by_post post 1045, 20 a page");
    // The same state is turned into a fetch by number. The post id and the rich text flag are
    // still set, yet the description names the topic and the window alone.
    s.pType = kLoadByPage;
    s.topicID = "7";
    s.page = 3;
    EXPECT_EQ(threadCall(s).describe(), "get_thread topic 7, posts 40 to 59");
}

TEST(ThreadLanding, LandingValuesSetTheLastPageFlags) {
    // Each of these lines checks one of the two flags. Landings 0 and 2 are the ones that lead to
    // the end of the topic; 1 and an unlisted value such as 3 leave the flag they are checked for
    // unset.
    EXPECT_EQ(landingFlags(0).needShowLastPage, true);
    EXPECT_EQ(landingFlags(2).needGotoLastPost, true);
    EXPECT_EQ(landingFlags(1).needShowLastPage, false);
    EXPECT_EQ(landingFlags(3).needGotoLastPost, false);
    // Pages count from 1 and posts from 0, with both ends included: page 3 starts at (3 - 1) * 20
    // = 40 and ends at 40 + 20 - 1 = 59. Page 0 is treated as the start instead of giving -20.
    EXPECT_EQ(pageWindow(3, 20).start, 40);
    EXPECT_EQ(pageWindow(3, 20).end, 59);
    EXPECT_EQ(pageWindow(0, 20).start, 0);
}

// ---- where an answer lands ---------------------------------------------------------------------

// A page of posts with ids first, first + 1, ...; `deleted` marks indexes.
Value pageOf(int64_t first, int count, std::vector<int> deleted = {}) {
    // Unmarked posts get no "is_deleted" key at all, so code that reads these pages must take a
    // missing key as not deleted.
    Value posts = Value::array();
    for (int i = 0; i < count; ++i) {
        Value p{{"post_id", std::to_string(first + i)}};
        for (int d : deleted)
            if (d == i) p.set("is_deleted", true);
        posts.push(p);
    }
    return posts;
}

TEST(ThreadLanding, PageAndRowFromThePosition) {
    struct Case {
        const char* what;
        Value position;
        Value posts;
        std::string target;
        int64_t perPage;
        // The fields are the corrected position, the page and the row on that page, the last two
        // counted from 1. Row 0 means there is no row to go to.
        Landed expected;
    };
    // The page is (position - 1) / perPage + 1 and the row is the remainder + 1: 45 gives 44 / 20
    // + 1 = 3 and row 5. Before that, one is taken off for each deleted post ahead of the target,
    // so 41 with one such post becomes 40, which is page 2, row 20. This correction can thus move
    // the landing to the page before.
    const Case cases[] = {
        {"45 of 20 a page", 45, pageOf(100, 5), "104", 20, {45, 3, 5}},
        {"40: the last row of page 2", 40, pageOf(100, 20), "119", 20, {40, 2, 20}},
        {"41 with a deleted post before the target", 41, pageOf(100, 20, {3}), "119", 20, {40, 2, 20}},
        {"two deleted before, one after", 45, pageOf(100, 20, {0, 1, 10}), "105", 20, {43, 3, 3}},
        {"a deleted post after the target does not count", 41, pageOf(100, 20, {15}), "110", 20, {41, 3, 1}},
        {"the target is the deleted post itself", 41, pageOf(100, 20, {3}), "103", 20, {41, 3, 1}},
        {"no target (first unread): no correction", 41, pageOf(100, 20, {3}), "", 20, {41, 3, 1}},
        {"a target not on the page: no correction", 41, pageOf(100, 20, {3}), "999", 20, {41, 3, 1}},
        {"ids compare as numbers", 41, pageOf(100, 20, {3}), "0119", 20, {40, 2, 20}},
        {"no position", Value(), pageOf(100, 5), "104", 20, {0, 1, 0}},
        {"position 0", 0, pageOf(100, 5), "104", 20, {0, 1, 0}},
        {"position as text", "21", pageOf(100, 5), "", 20, {21, 2, 1}},
        {"the first post", 1, pageOf(100, 5), "100", 20, {1, 1, 1}},
        {"ten a page", 45, pageOf(100, 5), "", 10, {45, 5, 5}},
        {"a per-page setting below 1 counts as 20", 45, pageOf(100, 5), "", 0, {45, 3, 5}},
    };
    for (const Case& c : cases) {
        Value answer{{"posts", c.posts}};
        // A null position is left out, so the answer lacks the key as a forum's answer would,
        // instead of holding a null.
        if (!c.position.isNull()) answer.set("position", c.position);
        EXPECT_EQ(landing(answer, c.target, c.perPage), c.expected) << c.what;
    }
}

TEST(ThreadLanding, TheLastPostTappedElsewhereNeverMovesTheLanding) {
    // The post tapped on another page is in the settings; the landing walks to
    // the post this page was asked for.
    core::Settings::shared().set("VTRS_currentPostID", "101");
    // Indexes 0 and 3 are deleted. Walking to post 110 passes both, so 41 becomes 39: page 2, row
    // 19. Stopping at post 101 from the settings would pass one and give 40, row 20, which tells
    // the two apart.
    const Value answer{{"position", 41}, {"posts", pageOf(100, 20, {0, 3})}};
    EXPECT_EQ(landing(answer, "110", 20), (Landed{39, 2, 19}));
    EXPECT_EQ(landing(answer, "", 20), (Landed{41, 3, 1}));
    // The settings are shared by the whole test program, so the value is taken out again before
    // other tests run.
    core::Settings::shared().remove("VTRS_currentPostID");
}

// ---- the topic record -------------------------------------------------------------------------

TEST(ThreadTopicInfo, DefaultsAndTheAnswersValues) {
    // The arguments after the answer are the topic id, whether the page knew the topic as
    // subscribed, and whether to keep the title.
    const Value empty = topicInfo(Value::dict(), "", false, false);
    // An answer without a count stands for a topic of one post, so it has no replies.
    EXPECT_EQ(empty["total_post_num"], Value(1));
    for (const char* key : {"can_reply", "can_upload", "can_subscribe", "is_approved"})
        EXPECT_EQ(empty[key], Value(true)) << key;
    // Whatever needs a moderator starts as not allowed, while the ordinary rights above start as
    // allowed. An answer that leaves a key out therefore never offers moderation by accident.
    for (const char* key : {"can_delete", "is_deleted", "can_close", "is_closed", "can_stick", "is_sticky",
                            "can_approve", "can_ban", "is_ban", "can_move", "is_subscribed"})
        EXPECT_EQ(empty[key], Value(false)) << key;
    EXPECT_EQ(empty["forum_id"], Value("0"));
    // An empty topic id leaves the key out instead of storing an empty text, and the title is
    // handled alike for a page that does not keep it.
    EXPECT_FALSE(empty.has("topic_id"));
    EXPECT_FALSE(empty.has("topic_title"));

    // The values come in mixed forms on purpose: a flag as the text "1" and the title as data,
    // which the record must turn into text.
    const Value answer{{"total_post_num", 45}, {"can_reply", false}, {"is_closed", true}, {"forum_id", "11"},
                       {"can_move", "1"}, {"topic_title", Value::data("Fünf")}};
    const Value info = topicInfo(answer, "304", false, true);
    EXPECT_EQ(info["total_post_num"], Value(45));
    EXPECT_EQ(info["can_reply"], Value(false));
    EXPECT_EQ(info["is_closed"], Value(true));
    EXPECT_EQ(info["forum_id"], Value("11"));
    EXPECT_EQ(info["topic_id"], Value("304"));
    EXPECT_EQ(info["topic_title"], Value("Fünf"));
    // Only a push-opened page keeps the title; a title that is not data is none.
    EXPECT_FALSE(topicInfo(answer, "304", false, false).has("topic_title"));
    // The key is present with an empty text here, unlike the line above, where it is missing.
    EXPECT_EQ(topicInfo(Value{{"topic_title", "plain"}}, "", false, true)["topic_title"], Value(""));

    // The rights are read from the finished record, not from the answer, so the defaults filled in
    // by topicInfo count too: can_upload was never sent and is still allowed.
    const TopicRights r = topicRights(info);
    EXPECT_FALSE(r.canReply);
    EXPECT_TRUE(r.isClosed);
    EXPECT_TRUE(r.canMove);
    EXPECT_TRUE(r.canUpload);
    // The opening post is not a reply: 45 - 1 = 44.
    EXPECT_EQ(r.replyNumber(), 44);
    // Reading an empty record must give the same rights as a fresh TopicRights, so defaults
    // changed in one place must be changed in the other.
    EXPECT_EQ(topicRights(Value::dict()), TopicRights{});
    // A count of 0 stays at 0 replies and does not become -1.
    EXPECT_EQ(topicRights(Value{{"total_post_num", 0}}).replyNumber(), 0);
}

TEST(ThreadTopicInfo, SubscriptionFromEitherKeyOrWhatThePageKnew) {
    struct Case {
        Value answer;
        bool before;
        bool expected;
    };
    // "is_subscribed" is looked at first, then "issubscribed", then what the page knew. A false
    // under the first key is an answer, not a gap, so the second case ends as not subscribed
    // although both other sources say otherwise.
    const Case cases[] = {
        {Value{{"is_subscribed", true}}, false, true},
        {Value{{"is_subscribed", false}, {"issubscribed", true}}, true, false},
        {Value{{"issubscribed", "1"}}, false, true},
        {Value::dict(), true, true},
        {Value::dict(), false, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(topicInfo(c.answer, "", c.before, false)["is_subscribed"], Value(c.expected)) << c.answer.dump();
}

TEST(ThreadTopicInfo, TheAnswerReplacesTheIdsItHas) {
    // The topic id arrives as a number and must come out as text, because ids are joined into
    // setting names and compared as text.
    AnswerIDs a = answerIDs(Value{{"forum_id", "12"}, {"topic_id", 304}}, "0", "1");
    EXPECT_EQ(a.forumID, "12");
    EXPECT_EQ(a.topicID, "304");
    a = answerIDs(Value::dict(), "7", "8");
    EXPECT_EQ(a.forumID, "7");
    EXPECT_EQ(a.topicID, "8");
    // An id sent as text goes through a number on its way, which drops the leading zero. Without
    // this one forum could appear under two ids.
    EXPECT_EQ(answerIDs(Value{{"forum_id", "012"}}, "", "").forumID, "12");
}

// ---- the scroll after a load -----------------------------------------------------------------

TEST(ThreadScroll, AfterALoad) {
    struct Case {
        const char* what;
        ScrollState state;
        ScrollPlan expected;
    };
    ScrollState landed;
    landed.landed = Landed{45, 3, 5};
    // A sent reply is set as well, to show that the landing is looked at first and the reply does
    // not pull the page to the bottom.
    landed.replySent = true;
    ScrollState reply;
    reply.replySent = true;
    // With both flags set, the reply must win over the edit, which would keep the page where it
    // is.
    reply.editSent = true;
    ScrollState last;
    last.needGotoLastPost = true;
    ScrollState edit;
    edit.editSent = true;
    // Both flags ask to stay, but the edit is looked at first. The last field of the plan is then
    // false, so the request to stay once has not been used up.
    edit.needNotScrollToTop = true;
    ScrollState keep;
    keep.needNotScrollToTop = true;
    // The plan holds the kind of scroll, the row and whether needNotScrollToTop decided it. The
    // row is filled for a landing alone. The order tested is landing, reply, last post, edit, stay
    // once, top.
    const Case cases[] = {
        {"a landing wins", landed, {Scroll::ToRow, 5, false}},
        {"a reply", reply, {Scroll::ToBottom, 0, false}},
        {"the last post", last, {Scroll::ToBottom, 0, false}},
        {"an edit stays", edit, {Scroll::Keep, 0, false}},
        {"stay once", keep, {Scroll::Keep, 0, true}},
        {"else the top", ScrollState{}, {Scroll::ToTop, 0, false}},
    };
    for (const Case& c : cases) EXPECT_EQ(scrollAfterLoad(c.state), c.expected) << c.what;
}

// ---- the cache rules on appearing ---------------------------------------------------------------

TEST(ThreadAppearing, CacheRules) {
    struct Case {
        const char* what;
        AppearState state;
        AppearPlan expected;  // restore, load, isLoaded, firstTimeLoaded, clearForce
    };
    // A cached page needs both its posts and their parts. The total of 45 makes the topic longer
    // than one page, which the reply case relies on.
    auto cached = [](bool mark) {
        AppearState s;
        s.cachedPosts = s.cachedParts = true;
        s.forceRefreshMark = mark;
        s.storedTotal = 45;
        return s;
    };
    // The state is taken by value, so a case changes its own copy. The generic second parameter
    // accepts any lambda, which lets a table entry state just its difference.
    auto with = [](AppearState s, auto change) {
        change(s);
        return s;
    };
    // A cached page may be shown and refreshed at once: isLoaded is then false because the load is
    // still to come, while firstTimeLoaded is true so that this load goes by page number. The
    // exception is an unmarked first-unread page, which keeps firstTimeLoaded false.
    const Case cases[] = {
        {"cached and marked: shown at once, nothing loads", cached(true), {true, Load::None, true, true, false}},
        {"cached, not marked: shown, and a refresh runs behind", cached(false), {true, Load::Page, false, true, false}},
        {"nothing cached: a load", AppearState{}, {false, Load::Page, false, false, false}},
        {"posts cached without their parts (search highlights): a load",
         with(cached(true), [](AppearState& s) { s.cachedParts = false; }), {false, Load::Page, false, false, false}},
        {"around a post, first time: no cache, the call lands",
         with(cached(true), [](AppearState& s) { s.pType = kLoadAroundPost; }),
         {false, Load::Page, false, false, false}},
        {"around a post, loaded before: the cache",
         with(cached(true), [](AppearState& s) {
             // Once the page has loaded, the landing on the post is done, so coming back to it may
             // use the cache like an ordinary page.
             s.pType = kLoadAroundPost;
             s.isLoaded = true;
             s.firstTimeLoaded = true;
         }),
         {true, Load::None, true, true, false}},
        {"opened from a notification, before its log-in",
         with(cached(true), [](AppearState& s) { s.pushOpenedBeforeLogin = true; }),
         {false, Load::Page, false, false, false}},
        {"a reply was sent: the last page loads behind",
         with(cached(true), [](AppearState& s) { s.replySent = true; }), {true, Load::LastPage, false, true, false}},
        {"a reply on a one-page topic: that page",
         with(cached(true), [](AppearState& s) {
             s.replySent = true;
             // Exactly 20 posts still fill a single page, so there is no other last page to fetch.
             // The case above with 45 posts asks for LastPage instead.
             s.storedTotal = 20;
         }),
         {true, Load::Page, false, true, false}},
        {"an edit: the same page", with(cached(true), [](AppearState& s) { s.editSent = true; }),
         {true, Load::Page, false, true, false}},
        {"a force refresh, used up", with(cached(true), [](AppearState& s) { s.needForceRefresh = true; }),
         {true, Load::Page, false, true, true}},
        {"latest post, nothing cached: the last page",
         with(AppearState{}, [](AppearState& s) {
             // The wish for the last page becomes LastPage because the stored total of 45 needs
             // more than one page.
             s.needShowLastPage = true;
             s.storedTotal = 45;
         }),
         {false, Load::LastPage, false, false, false}},
        {"latest post, the remembered page cached and marked: shown, nothing loads",
         with(cached(true), [](AppearState& s) { s.needShowLastPage = true; }), {true, Load::None, true, true, false}},
        {"latest post of a one-page topic", with(AppearState{}, [](AppearState& s) {
             s.needShowLastPage = true;
             s.storedTotal = 20;
         }),
         {false, Load::Page, false, false, false}},
        {"first unread, cached and marked: shown", with(cached(true), [](AppearState& s) {
             // The mark says the cached page is current, so even this type asks the forum for
             // nothing. Without the mark, the next case loads again.
             s.pType = kLoadFirstUnread;
         }),
         {true, Load::None, true, true, false}},
        {"first unread, cached but not marked: still lands on the first unread post",
         with(cached(false), [](AppearState& s) { s.pType = kLoadFirstUnread; }),
         {true, Load::Page, false, false, false}},
    };
    for (const Case& c : cases) {
        const AppearPlan plan = planAppearance(c.state);
        // The kind of load is cast to int so that a failure message can print it as a number.
        EXPECT_EQ(plan, c.expected) << c.what << ": restore " << plan.restoreFromCache << " load " << int(plan.load)
                                    << " loaded " << plan.isLoaded << " first " << plan.firstTimeLoaded;
    }
}

TEST(ThreadAppearing, AFirstUnreadRefreshBehindACachedPageAsksForTheFirstUnreadPost) {
    AppearState s;
    s.pType = kLoadFirstUnread;
    // forceRefreshMark is left unset, so the cached page is shown while a load still runs behind
    // it.
    s.cachedPosts = s.cachedParts = true;
    const AppearPlan plan = planAppearance(s);
    CallState c;
    c.pType = s.pType;
    c.topicID = "304";
    // This flag is the link between the two steps. If the plan marked the page as loaded because
    // the cache had something to show, the call would become get_thread for page 3.
    c.firstTimeLoaded = plan.firstTimeLoaded;
    c.page = 3;
    EXPECT_EQ(threadCall(c).method, "get_thread_by_unread");
}

TEST(ThreadAppearing, APageChosenInTheStripShowsFromTheCacheMarkOrNot) {
    const Value posts = pageOf(100, 3);
    const Value parts = Value(std::vector<Value>{Value::array(), Value::array(), Value::array()});
    EXPECT_TRUE(chosenPageFromCache(posts, parts));
    // An empty list of parts is accepted even for three posts. What rules the cache out is a null,
    // the sign that the parts were removed.
    EXPECT_TRUE(chosenPageFromCache(posts, Value::array()));
    EXPECT_FALSE(chosenPageFromCache(posts, Value()));          // parts removed (search highlights)
    EXPECT_FALSE(chosenPageFromCache(Value::array(), parts));   // no posts
    EXPECT_FALSE(chosenPageFromCache(Value(), parts));
}

// ---- one load at a time -------------------------------------------------------------------------

TEST(ThreadLoadGate, OfWorkersStartedTogetherExactlyOneLoads) {
    // Which thread comes first differs from run to run, so the race is repeated; a single round
    // could pass by luck.
    for (int round = 0; round < 50; ++round) {
        // Each round needs a new gate, since the winner never ends its load and a gate used before
        // would let nobody in.
        LoadGate gate;
        std::atomic<int> ready{0};
        // Workers report in through "ready" and then wait for "go". Without this, the first thread
        // could finish before the last one is created and there would be no contest.
        std::atomic<bool> go{false};
        std::atomic<int> winners{0};
        std::vector<std::thread> workers;
        for (int i = 0; i < 4; ++i) {
            // The lambda captures locals by reference, which holds because all workers are joined
            // before the round ends.
            workers.emplace_back([&] {
                ready.fetch_add(1);
                while (!go.load()) std::this_thread::yield();
                if (gate.tryBegin()) winners.fetch_add(1);
            });
        }
        while (ready.load() < 4) std::this_thread::yield();
        // Released only once all four workers are at the starting line.
        go.store(true);
        for (auto& w : workers) w.join();
        // Checked after the joins. Leaving the test while a std::thread is still joinable would
        // end the whole program.
        ASSERT_EQ(winners.load(), 1) << "round " << round;
        EXPECT_TRUE(gate.isLoading());
    }
}

TEST(ThreadLoadGate, ATicketEndsTheLoad) {
    LoadGate gate;
    {
        // The ticket holds the load for as long as it lives; the braces around it set the moment
        // at which the load ends.
        auto ticket = gate.begin();
        ASSERT_TRUE(ticket.has_value());
        EXPECT_TRUE(gate.isLoading());
        // A refused begin returns an empty optional, and destroying that must not end the load
        // that is running. The tryBegin on the next line shows the gate is still held.
        EXPECT_FALSE(gate.begin().has_value());
        EXPECT_FALSE(gate.tryBegin());
    }
    EXPECT_FALSE(gate.isLoading());
    EXPECT_TRUE(gate.tryBegin());
    // tryBegin gives no ticket, so its caller has to end the load itself, on failures too;
    // otherwise no later load could start.
    gate.end();
    EXPECT_FALSE(gate.isLoading());
}

// ---- a loaded page written to the cache --------------------------------------------------------

// The page's records are written on a worker of their own; of many writes of
// one page started one after another, the last started is what the cache
// holds, whichever worker runs first; another topic's page is written too.
TEST(ThreadPageSave, TheLastWriteStartedOfAPageIsTheOneKept) {
    ZBCacheManager& cache = ZBCacheManager::sharedInstance();
    const ForumRef forum = ForumRef::of("http://save.example.com/");
    // The number goes into the post id, so what is read back tells which write it came from.
    auto postsNamed = [](int n) { return Value::array({Value{{"post_id", std::to_string(n)}}}); };
    constexpr int kWrites = 24;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        // The same i goes into the topic record, the posts and the parts. All three must come from
        // the last write; a mix of two writes would fail one of the checks below.
        for (int i = 1; i <= kWrites; ++i)
            savePageInBackground(forum, "71", 2, Value{{"topic_id", "71"}, {"n", i}}, postsNamed(i),
                                 Value::array({Value{{"str", "part " + std::to_string(i)}}}));
        // Started last and for another topic, this write must not replace or cancel those of topic
        // 71.
        savePageInBackground(forum, "72", 2, Value{{"topic_id", "72"}}, postsNamed(300), Value::array());
        // The writes run on workers, so the cache can be judged only when they are done. If the
        // wait runs out, the checks below would say nothing, hence the assertion.
        ASSERT_TRUE(core::waitForIdle(30));
        EXPECT_EQ(cache.LoadTopicPageTopicIDPageNum(forum, Value("71"), Value("2")), postsNamed(kWrites));
        EXPECT_EQ(cache.LoadTopicPageCellTopicIDPageNum(forum, Value("71"), Value("2")),
                  Value::array({Value{{"str", "part " + std::to_string(kWrites)}}}));
        // The topic record is stored per topic and read without a page number, unlike posts and
        // parts.
        EXPECT_EQ(cache.LoadTopicInfoTopicID(forum, Value("71"))["n"], Value(kWrites));
        EXPECT_EQ(cache.LoadTopicPageTopicIDPageNum(forum, Value("72"), Value("2")), postsNamed(300));
        // Each round ends with the same values. Records left behind would let the next round pass
        // even if it wrote nothing.
        cache.ClearForumCache(forum.url);
    }
}

// ---- moderation results -------------------------------------------------------------------------

Value authoredPage() {
    Value posts = Value::array();
    // One author appears twice, at indexes 0 and 2, which the ban test needs.
    const char* authors[] = {"hana", "yael", "hana", "lin"};
    for (int i = 0; i < 4; ++i)
        posts.push(Value{{"post_id", std::to_string(100 + i)}, {"post_author_name", Value::data(authors[i])}});
    return posts;
}

TEST(ThreadModeration, ThePostChangesAndWhatFollows) {
    using forumweb::ForumSystem;
    struct Case {
        const char* what;
        Moderation action;
        int64_t index;
        // Replies, not posts: 0 means the topic consists of its opening post alone.
        int64_t replies;
        int64_t page;
        ForumSystem system;
        const char* key;      // the flag changed on post `index` ("" none)
        const char* value;
        AfterModeration next;
    };
    // Deleting a post leaves the thread when it is index 0 of page 1 or when there are no replies,
    // whatever the page. Otherwise phpBB and vBulletin keep the post drawn as deleted, while both
    // SMF kinds and IP.Board load the page again. Moves change no flag on the post.
    const Case cases[] = {
        {"delete topic", Moderation::DeleteTopic, 1, 10, 1, ForumSystem::PhpBB, "is_deleted", "1",
         AfterModeration::LeaveThread},
        {"undelete topic", Moderation::UndeleteTopic, 1, 10, 1, ForumSystem::PhpBB, "is_deleted", "0",
         AfterModeration::Refresh},
        {"delete a reply on phpBB: drawn as deleted", Moderation::DeletePost, 1, 10, 1, ForumSystem::PhpBB,
         "is_deleted", "1", AfterModeration::Redraw},
        {"delete a reply on vBulletin", Moderation::DeletePost, 2, 10, 2, ForumSystem::VBulletin, "is_deleted", "1",
         AfterModeration::Redraw},
        {"delete a reply on SMF: reloaded", Moderation::DeletePost, 1, 10, 1, ForumSystem::SMF, "is_deleted", "1",
         AfterModeration::Refresh},
        {"delete a reply on older SMF", Moderation::DeletePost, 1, 10, 1, ForumSystem::OldSMF, "is_deleted", "1",
         AfterModeration::Refresh},
        {"delete a reply on IP.Board", Moderation::DeletePost, 1, 10, 1, ForumSystem::IPBoard, "is_deleted", "1",
         AfterModeration::Refresh},
        {"delete the first post", Moderation::DeletePost, 0, 10, 1, ForumSystem::PhpBB, "is_deleted", "1",
         AfterModeration::LeaveThread},
        {"delete the only post", Moderation::DeletePost, 0, 0, 2, ForumSystem::PhpBB, "is_deleted", "1",
         AfterModeration::LeaveThread},
        {"index 0 of page 2 is not the first post", Moderation::DeletePost, 0, 30, 2, ForumSystem::PhpBB,
         "is_deleted", "1", AfterModeration::Redraw},
        {"undelete post", Moderation::UndeletePost, 1, 10, 1, ForumSystem::PhpBB, "is_deleted", "0",
         AfterModeration::Refresh},
        {"approve topic", Moderation::ApproveTopic, 1, 10, 1, ForumSystem::PhpBB, "is_approved", "1",
         AfterModeration::Refresh},
        {"unapprove post", Moderation::UnapprovePost, 1, 10, 1, ForumSystem::PhpBB, "is_approved", "0",
         AfterModeration::Refresh},
        {"close", Moderation::CloseTopic, 1, 10, 1, ForumSystem::PhpBB, "is_closed", "1", AfterModeration::Refresh},
        {"open", Moderation::OpenTopic, 1, 10, 1, ForumSystem::PhpBB, "is_closed", "0", AfterModeration::Refresh},
        {"stick", Moderation::StickTopic, 1, 10, 1, ForumSystem::PhpBB, "is_sticky", "1", AfterModeration::Refresh},
        {"unstick", Moderation::UnstickTopic, 1, 10, 1, ForumSystem::PhpBB, "is_sticky", "0",
         AfterModeration::Refresh},
        {"move topic", Moderation::MoveTopic, 1, 10, 1, ForumSystem::PhpBB, "", "", AfterModeration::LeaveThread},
        {"move a reply", Moderation::MovePost, 1, 10, 1, ForumSystem::PhpBB, "", "", AfterModeration::RefreshLater},
        {"move the first post", Moderation::MovePost, 0, 10, 1, ForumSystem::PhpBB, "", "",
         AfterModeration::LeaveThread},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Value before = authoredPage();
        const ModerationOutcome out = applyModeration(before, c.index, c.action, c.replies, c.page, c.system);
        EXPECT_EQ(out.next, c.next);
        // A deleted post is marked and stays in the list, so the rows behind it keep their
        // indexes.
        ASSERT_EQ(out.posts.size(), before.size());
        for (size_t i = 0; i < before.size(); ++i) {
            Value expected = before[i];
            // An empty key means the action changes no post. Flags are written as the texts "1"
            // and "0", so code that reads them must accept text as well as booleans.
            if (*c.key && int64_t(i) == c.index) expected.set(c.key, c.value);
            EXPECT_EQ(out.posts[i], expected) << i;
        }
    }
}

TEST(ThreadModeration, ABanMarksEveryPostOfTheAuthorAndAnIndexOffThePageChangesNothing) {
    const Value before = authoredPage();
    // Index 2 is the author's second post. The post at index 0 must change too, so the match goes
    // by author name and not by row.
    const ModerationOutcome ban = applyModeration(before, 2, Moderation::BanUser, 10, 1, forumweb::ForumSystem::PhpBB);
    EXPECT_EQ(ban.next, AfterModeration::Refresh);
    for (size_t i = 0; i < 4; ++i) {
        const bool hana = i == 0 || i == 2;
        EXPECT_EQ(ban.posts[i]["is_ban"], hana ? Value("1") : Value()) << i;
        // A ban also marks the author's posts as deleted. Posts by others gain neither key, which
        // reads back as null.
        EXPECT_EQ(ban.posts[i]["is_deleted"], hana ? Value("1") : Value()) << i;
    }
    // One before the page, one past its last row and one far beyond. The index may be out of date
    // when a result arrives, so it has to be checked against the list.
    for (int64_t index : {int64_t(-1), int64_t(4), int64_t(0xffff)}) {
        const ModerationOutcome out =
            applyModeration(before, index, Moderation::DeletePost, 10, 2, forumweb::ForumSystem::PhpBB);
        EXPECT_EQ(out.posts, before) << index;
    }
    // Null posts come back as an empty list, so the caller can go through the result without
    // testing for null.
    EXPECT_EQ(applyModeration(Value(), 0, Moderation::CloseTopic, 0, 1, forumweb::ForumSystem::PhpBB).posts,
              Value::array());
}

}  // namespace
