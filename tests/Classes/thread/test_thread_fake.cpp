// The fake forum's thread methods (tests/fakes/forum_data/threads.json, a
// phpBB forum, and threads_vb.json, the same forum flagged vBulletin) through
// the forum call facade, with the thread page's own rules: the calls it
// sends, where the answers land, what the posts carry, the links inside them,
// scripted faults, and a stored password that never shows in the program's
// output.
#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "core/Text.h"
#include "crypto/Crypto.h"
#include "graphics/Image.h"
#include "json/Json.h"
#include "content/ZBDownloadGate.h"
#include "net/Http.h"
#include "recorded_data_forum.h"
#include "services/ForumRef.h"
#include "services/NSStringZubrik.h"
#include "services/XMLRPCRequest.h"
#include "test_facade_support.h"
#include "thread/LinkRouter.h"
#include "thread/ThreadLoading.h"
#include "thread/ThreadPaging.h"

using core::Value;
using namespace threadpage;

namespace {

std::string text(const Value& v) {
    if (v.isData()) return std::string(v.bytes());
    return v.isString() ? v.stringValue() : std::string();
}

// The [url=...] addresses of a body.
std::vector<std::string> bodyLinks(const std::string& body) {
    std::vector<std::string> out;
    static const std::regex url(R"(\[url=([^\]]+)\])");
    for (auto it = std::sregex_iterator(body.begin(), body.end(), url); it != std::sregex_iterator(); ++it)
        out.push_back((*it)[1]);
    return out;
}

class ThreadFakeTest : public facadetest::ForumTest {
protected:
    static void SetUpTestSuite() {
        dataFile = "threads.json";
        ForumTest::SetUpTestSuite();
        dataFile = "facade.json";
    }

    Value send(const ThreadCall& c) {
        auto r = dm->callMethodWithParas(c.method, c.params);
        EXPECT_TRUE(r.ok()) << c.describe() << ": " << (r.ok() ? "" : r.error().describe());
        return r.ok() ? r.value() : Value();
    }
    static ThreadCall page(const std::string& topic, int64_t number, bool html = false) {
        CallState s;
        s.topicID = topic;
        s.page = number;
        s.returnHtml = html;
        return threadCall(s);
    }
    static ThreadCall byPost(const std::string& post) {
        CallState s;
        s.pType = kLoadAroundPost;
        s.postIDForByPost = post;
        return threadCall(s);
    }
    static ThreadCall byUnread(const std::string& topic) {
        CallState s;
        s.pType = kLoadFirstUnread;
        s.topicID = topic;
        return threadCall(s);
    }
    void logIn() {
        storeCredentials("reader", "reader-pw");
        ASSERT_EQ(dm->authorizeWithUserNameAndPassword("reader", "reader-pw"), ZBLoginResult::Succeeded);
    }
    // The forum tree kept where the forum index keeps it.
    void cacheTree() {
        auto tree = dm->callMethodWithParas("get_forum");
        ASSERT_TRUE(tree.ok());
        ASSERT_TRUE(cache->SaveForumArrayLongTermForumURLKeyForumID(tree.value(), cache->boundForum(forum()),
                                                                    kZBForumTreeCacheKey, Value("-1")));
    }
    // The call of an announcement on this forum, its system read from the
    // configuration the forum gave.
    ThreadCall announcement(const std::string& topic) {
        configure();
        CallState s;
        s.pType = kLoadAnnouncement;
        s.topicID = topic;
        s.vBulletin = forumweb::forumSystemFlags(*cache, forum()).vb;
        return threadCall(s);
    }
    net::Response fetch(const std::string& url) {
        net::Request r;
        r.url = url;
        r.timeout = 10;
        auto res = net::perform(r);
        EXPECT_TRUE(res.ok()) << url;
        return res.ok() ? *res : net::Response{};
    }
};

class ThreadFakeVBTest : public ThreadFakeTest {
protected:
    static void SetUpTestSuite() {
        dataFile = "threads_vb.json";
        ForumTest::SetUpTestSuite();
        dataFile = "facade.json";
    }
};

// ---- topics of every size ----------------------------------------------------------------

TEST_F(ThreadFakeTest, TopicsOfEverySizePageAsTheirCountSays) {
    struct Case {
        const char* topic;
        int64_t posts;
    };
    const Case cases[] = {{"301", 1}, {"302", 20}, {"303", 21}, {"304", 45}, {"305", 200}, {"306", 1000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.topic);
        const Value first = send(page(c.topic, 1));
        ASSERT_EQ(first["total_post_num"].integerValue(), c.posts);
        const TopicRights rights = topicRights(topicInfo(first, c.topic, false, false));
        EXPECT_EQ(rights.totalPosts, c.posts);
        EXPECT_FALSE(rights.canReply);  // a guest
        EXPECT_EQ(stripShown(c.posts, 20), c.posts > 20);
        const int64_t pages = pageCount(c.posts, 20);
        // Every page of the shorter topics; of the longest its ends and middle.
        std::vector<int64_t> read;
        for (int64_t p = 1; p <= pages; ++p)
            if (pages <= 10 || p <= 2 || p == pages / 2 || p >= pages - 1) read.push_back(p);
        std::set<std::string> ids;
        int64_t seen = 0;
        for (int64_t p : read) {
            const Value answer = p == 1 ? first : send(page(c.topic, p));
            const Value& posts = answer["posts"];
            ASSERT_EQ(int64_t(posts.size()), p < pages ? 20 : c.posts - 20 * (pages - 1)) << "page " << p;
            for (size_t i = 0; i < posts.size(); ++i, ++seen) {
                const Value& post = posts[i];
                const int64_t index = (p - 1) * 20 + int64_t(i);
                ASSERT_TRUE(post["post_id"].isString()) << post.dump();
                ids.insert(post["post_id"].str());
                ASSERT_TRUE(post["post_content"].isData());
                EXPECT_FALSE(text(post["post_content"]).empty());
                ASSERT_TRUE(post["post_author_name"].isData());
                ASSERT_TRUE(post["post_time"].isDate());
                ASSERT_TRUE(post["post_title"].isData());
                const std::string title = text(post["post_title"]);
                EXPECT_EQ(title.rfind("Re: ", 0) == 0, index > 0) << title;
                EXPECT_EQ(post["topic_id"].str(), c.topic);
            }
        }
        EXPECT_EQ(int64_t(ids.size()), seen);
        if (pages <= 10) {
            EXPECT_EQ(seen, c.posts);
        }
        // Past the last page: no posts.
        EXPECT_EQ(send(page(c.topic, pages + 1))["posts"].size(), 0u);
    }
}

TEST_F(ThreadFakeTest, BodiesAreShapedAsForumsWriteThem) {
    std::string bbcode, html;
    const Value plain = send(page("304", 1));
    const Value rich = send(page("304", 1, true));
    for (const Value& post : plain["posts"].items()) bbcode += text(post["post_content"]) + "\n";
    for (const Value& post : rich["posts"].items()) html += text(post["post_content"]) + "\n";
    const std::string forumBase = forum();
    // Nested quotes naming their authors, lists, pictures of the forum, spoilers.
    EXPECT_NE(bbcode.find("[quote]lin wrote:\n[quote]hana wrote:"), std::string::npos) << bbcode;
    EXPECT_NE(bbcode.find("\u2022 Solaris"), std::string::npos);
    EXPECT_NE(bbcode.find("1. first"), std::string::npos);
    EXPECT_NE(bbcode.find("[img]" + forumBase + "images/view-5.png[/img]"), std::string::npos);
    EXPECT_NE(bbcode.find("[spoiler]"), std::string::npos);
    // Links to the forum's own topics, posts and forums, in phpBB's grammar.
    EXPECT_NE(bbcode.find("[url=" + forumBase + "viewtopic.php?t=304]"), std::string::npos);
    EXPECT_NE(bbcode.find("[url=" + forumBase + "viewtopic.php?p=3040040#p3040040]"), std::string::npos);
    EXPECT_NE(bbcode.find("[url=" + forumBase + "viewforum.php?f=11]"), std::string::npos);
    // Right-to-left and CJK text, and a word no line holds.
    EXPECT_NE(bbcode.find("\u05e9\u05dc\u05d5\u05dd"), std::string::npos);
    EXPECT_NE(bbcode.find("\u0645\u0631\u062d\u0628\u0627"), std::string::npos);
    EXPECT_NE(bbcode.find("\u5927\u5bb6\u597d"), std::string::npos);
    EXPECT_NE(bbcode.find("Donaudampfschifffahrts"), std::string::npos);
    // Formatting only as HTML, when asked for.
    EXPECT_EQ(bbcode.find("<b>"), std::string::npos);
    EXPECT_NE(html.find("<b>Bold</b>"), std::string::npos) << html;
    EXPECT_NE(html.find("<br />"), std::string::npos);
    EXPECT_NE(html.find("<font color=\"#cc3300\">"), std::string::npos);
}

// ---- what a post carries -----------------------------------------------------------------

TEST_F(ThreadFakeTest, PostsCarryAuthorsLikesThanksRightsAndAttachments) {
    // A guest: the forum's fields, no rights of a member.
    Value answer = send(page("301", 1));
    Value post = answer["posts"][0];
    EXPECT_EQ(text(answer["topic_title"]), "Hello, one post only");
    EXPECT_EQ(text(answer["forum_name"]), "Reading Room");
    EXPECT_FALSE(answer["can_reply"].boolValue());
    EXPECT_EQ(text(post["post_author_name"]), "hana");
    EXPECT_EQ(text(post["post_author_display_name"]), "\u82b1\u5b50");
    EXPECT_TRUE(post["is_online"].boolValue());
    EXPECT_EQ(post["icon_url"].str(), forum() + "avatars/hana.png");
    EXPECT_EQ(text(post["post_title"]), "Hello, one post only");
    EXPECT_EQ(post["like_count"].integerValue(), 2);
    ASSERT_EQ(post["likes_info"].size(), 2u);
    EXPECT_EQ(text(post["likes_info"][0]["username"]), "yael");
    EXPECT_EQ(post["likes_info"][0]["userid"], Value("4"));
    EXPECT_EQ(post["thank_count"].integerValue(), 1);
    EXPECT_EQ(text(post["thanks_info"][0]["username"]), "lin");
    EXPECT_FALSE(post.has("can_edit"));

    // The attachments: a picture with its thumbnail, a file without; both served.
    const Value& attachments = post["attachments"];
    ASSERT_EQ(attachments.size(), 2u);
    EXPECT_EQ(attachments[0]["content_type"].str(), "image");
    EXPECT_EQ(text(attachments[0]["filename"]), "welcome-photo.png");
    auto picture = gfx::Image::decode(fetch(attachments[0]["url"].str()).body);
    ASSERT_TRUE(picture.ok());
    EXPECT_EQ(picture->pixelWidth(), 320);
    auto thumbnail = gfx::Image::decode(fetch(attachments[0]["thumbnail_url"].str()).body);
    ASSERT_TRUE(thumbnail.ok());
    EXPECT_EQ(thumbnail->pixelWidth(), 120);
    EXPECT_EQ(attachments[1]["content_type"].str(), "pdf");
    EXPECT_FALSE(attachments[1].has("thumbnail_url"));
    const net::Response file = fetch(attachments[1]["url"].str());
    EXPECT_EQ(file.status, 200);
    EXPECT_EQ(int64_t(file.body.size()), attachments[1]["filesize"].integerValue());
    EXPECT_EQ(file.body.size(), 4096u);

    // A member: the rights of a reader, own posts editable, own likes shown.
    logIn();
    answer = send(page("301", 1));
    post = answer["posts"][0];
    EXPECT_TRUE(answer["can_reply"].boolValue());
    EXPECT_TRUE(answer["can_subscribe"].boolValue());
    EXPECT_FALSE(answer["is_subscribed"].boolValue());
    EXPECT_FALSE(post["can_edit"].boolValue());
    EXPECT_TRUE(post["can_like"].boolValue());
    EXPECT_TRUE(post["is_liked"].boolValue());
    bool ownPost = false;
    const Value twenty = send(page("302", 1));
    for (const Value& p : twenty["posts"].items()) {
        const bool mine = text(p["post_author_name"]) == "reader";
        EXPECT_EQ(p["can_edit"].boolValue(), mine);
        EXPECT_EQ(p["can_like"].boolValue(), !mine);
        ownPost = ownPost || mine;
    }
    EXPECT_TRUE(ownPost);
    // The deleted post of the long topic says so.
    EXPECT_TRUE(send(page("304", 1))["posts"][2]["is_deleted"].boolValue());
}

// ---- landing -----------------------------------------------------------------------------------

TEST_F(ThreadFakeTest, AroundAPostTheAnswerLandsOnThePostsPageAndRow) {
    struct Case {
        const char* post;
        Landed expected;
    };
    const Case cases[] = {
        {"3040044", {45, 3, 5}},   // 45 posts, 20 a page
        {"3040039", {40, 2, 20}},  // the last row of page 2
        {"3040020", {21, 2, 1}},
        {"3060999", {1000, 50, 20}},
        {"3010000", {1, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.post);
        const ThreadCall call = byPost(c.post);
        ASSERT_TRUE(call.landsByPosition);
        const Value answer = send(call);
        const Landed landed = landing(answer, c.post, 20);
        EXPECT_EQ(landed, c.expected);
        ASSERT_GE(landed.row, 1);
        EXPECT_EQ(answer["posts"][size_t(landed.row - 1)]["post_id"], Value(c.post));
        // The page the answer holds is the page of that number.
        const Value same = send(page(answer["posts"][0]["topic_id"].str(), landed.page));
        EXPECT_EQ(same["posts"], answer["posts"]);
    }
    // What was sent: the post and the page length.
    const Value log = fake().log();
    ASSERT_GE(log.size(), 1u);
    EXPECT_EQ(log[0]["method"], Value("get_thread_by_post"));
    EXPECT_EQ(log[0]["params"], (Value(std::vector<Value>{"3040044", 20})));
    // An unknown post is a fault, an error value.
    auto missing = dm->callMethodWithParas(byPost("99").method, byPost("99").params);
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().code, 4);
}

TEST_F(ThreadFakeTest, FirstUnreadLandsOnTheFirstUnreadPostOfAMember) {
    // A guest has nothing unread: the last post.
    Value answer = send(byUnread("304"));
    EXPECT_EQ(landing(answer, "", 20), (Landed{45, 3, 5}));
    logIn();
    answer = send(byUnread("304"));
    Landed landed = landing(answer, "", 20);
    EXPECT_EQ(landed, (Landed{39, 2, 19}));
    EXPECT_EQ(answer["posts"][size_t(landed.row - 1)]["post_id"], Value("3040038"));
    answer = send(byUnread("306"));
    landed = landing(answer, "", 20);
    EXPECT_EQ(landed, (Landed{988, 50, 8}));
    EXPECT_EQ(answer["posts"][size_t(landed.row - 1)]["post_id"], Value("3060987"));
    EXPECT_EQ(answer["total_post_num"].integerValue(), 1000);
}

TEST_F(ThreadFakeTest, TheRichTextFlagAsTheForumIsConfigured) {
    configure();
    const Value config = settings->dictForKey(ZBKey(kZBForumConfigKey, forum()));
    ASSERT_TRUE(returnHtmlFlag(config, true));
    EXPECT_FALSE(returnHtmlFlag(config, false));
    CallState s;
    s.pType = kLoadAroundPost;
    s.postIDForByPost = "3040004";
    s.returnHtml = returnHtmlFlag(config, true);
    const Value answer = send(threadCall(s));
    EXPECT_NE(text(answer["posts"][4]["post_content"]).find("<br />"), std::string::npos);
    const Value log = fake().log();
    EXPECT_EQ(log[log.size() - 1]["params"], (Value(std::vector<Value>{"3040004", 20, true})));
    // Without disable_bbcode in the forum's answer nothing is sent.
    fake().removeConfig({"disable_bbcode"});
    configure();
    EXPECT_FALSE(returnHtmlFlag(settings->dictForKey(ZBKey(kZBForumConfigKey, forum())), true));
}

// ---- announcements -------------------------------------------------------------------------

TEST_F(ThreadFakeTest, AnnouncementsHaveNoCallOfTheirOwnOnPhpBB) {
    const ThreadCall call = announcement("307");
    EXPECT_EQ(forumweb::forumSystemFlags(*cache, forum()).system(), forumweb::ForumSystem::PhpBB);
    EXPECT_EQ(call.method, "get_thread");
    EXPECT_EQ(send(call)["posts"].size(), 2u);
    // The forum does not know the vBulletin call.
    auto r = dm->callMethodWithParas("get_announcement", std::vector<Value>{"307", 0, 19});
    EXPECT_FALSE(r.ok());
}

TEST_F(ThreadFakeVBTest, AnnouncementsHaveTheirOwnCallOnVBulletin) {
    const ThreadCall call = announcement("307");
    const forumweb::ForumSystemFlags flags = forumweb::forumSystemFlags(*cache, forum());
    ASSERT_EQ(flags.system(), forumweb::ForumSystem::VBulletin);
    EXPECT_FALSE(flags.vb3);
    EXPECT_EQ(call.method, "get_announcement");
    const Value answer = send(call);
    EXPECT_EQ(answer["total_post_num"].integerValue(), 2);
    EXPECT_EQ(text(answer["posts"][0]["post_content"]), "Be kind. No spam.");
    // A topic that is no announcement is refused.
    const ThreadCall notOne = announcement("301");
    auto r = dm->callMethodWithParas(notOne.method, notOne.params);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().code, 6);
}

// ---- links inside posts ------------------------------------------------------------------

// The links of the one-post topic route to the forum's own pages, and the
// program's own addresses of those pages are the ones the forum writes.
void checkLinks(const std::string& forumURL, const Value& post, const RouteContext& ctx) {
    const std::string body = text(post["post_content"]);
    std::vector<Route> routes;
    for (const std::string& link : bodyLinks(body)) routes.push_back(routeLink(link, ctx));
    ASSERT_EQ(routes.size(), 4u) << body;
    EXPECT_EQ(routes[0].target, LinkTarget::Topic);
    EXPECT_EQ(routes[0].topicID, 304);
    EXPECT_EQ(routes[1].target, LinkTarget::Post);
    EXPECT_EQ(routes[1].postID, 3040040);
    EXPECT_EQ(routes[2].target, LinkTarget::Forum);
    EXPECT_EQ(routes[2].forumID, 10);
    EXPECT_EQ(routes[2].forumNode["forum_name"].isData() ? text(routes[2].forumNode["forum_name"])
                                                          : routes[2].forumNode["forum_name"].str(),
              "Reading Room");
    EXPECT_EQ(routes[3].target, LinkTarget::Outside);
    EXPECT_EQ(routes[3].openerKind, UINavigationControllerZubrik::LinkKind::Web);
    // Attachments are files of the forum, never pages.
    for (const Value& a : post["attachments"].items()) {
        for (const char* key : {"url", "thumbnail_url"}) {
            if (!a.has(key)) continue;
            const Route r = routeLink(a[key].str(), ctx);
            EXPECT_EQ(r.target, LinkTarget::Attachment) << a[key].str();
            EXPECT_GT(r.attachmentID, 0);
        }
    }
    // The addresses the program builds for those pages are the forum's.
    EXPECT_EQ(routeLink(forumweb::topicWebAddress(forumURL, {"304", "x", "11"}, ctx.flags), ctx).topicID, 304);
    const std::string topicLink = bodyLinks(body)[0];
    EXPECT_EQ(forumweb::topicWebAddress(forumURL, {"304", "Forty-five posts: the reading list", "11"}, ctx.flags),
              topicLink);
    const std::string postLink = bodyLinks(body)[1];
    EXPECT_EQ(forumweb::postWebAddress(forumURL, {"304", "Forty-five posts: the reading list", "11"}, 3040040,
                                       ctx.flags),
              postLink);
}

TEST_F(ThreadFakeTest, LinksInPostsRouteToTheForumsOwnPages) {
    configure();
    cacheTree();
    const RouteContext ctx = routeContextFor(*cache, forum());
    EXPECT_EQ(ctx.flags.system(), forumweb::ForumSystem::PhpBB);
    EXPECT_TRUE(ctx.gotoPost);
    checkLinks(forum(), send(page("301", 1))["posts"][0], ctx);
}

TEST_F(ThreadFakeVBTest, LinksInPostsRouteToTheForumsOwnPages) {
    configure();
    cacheTree();
    const RouteContext ctx = routeContextFor(*cache, forum());
    EXPECT_EQ(ctx.flags.system(), forumweb::ForumSystem::VBulletin);
    const Value post = send(page("301", 1))["posts"][0];
    EXPECT_NE(text(post["post_content"]).find(forum() + "showthread.php?t=304"), std::string::npos);
    EXPECT_NE(post["attachments"][0]["url"].str().find("attachment.php?attachmentid="), std::string::npos);
    checkLinks(forum(), post, ctx);
}

// ---- scripted faults ---------------------------------------------------------------------

TEST_F(ThreadFakeTest, ScriptedFaultsComeBackAsErrorValues) {
    fake().queue("get_thread", Value{{"fault", std::vector<Value>{6, "The topic is invalid."}}});
    auto r = dm->callMethodWithParas(page("304", 1).method, page("304", 1).params);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().code, 6);
    fake().queue("get_thread_by_post", Value{{"malformed", "html"}});
    r = dm->callMethodWithParas(byPost("3040044").method, byPost("3040044").params);
    EXPECT_FALSE(r.ok());
    fake().queue("get_thread_by_unread", Value{{"malformed", "truncated"}});
    r = dm->callMethodWithParas(byUnread("304").method, byUnread("304").params);
    EXPECT_FALSE(r.ok());
    // The next calls are answered again.
    EXPECT_EQ(send(byPost("3040044"))["position"].integerValue(), 45);
}

// ---- the password never shows ------------------------------------------------------------

TEST_F(ThreadFakeTest, TheStoredPasswordIsNeverLoggedOnTheByPostAndByUnreadRoads) {
    const std::string password = "reader-pw";
    const std::string secrets[] = {password, crypto::base64Encode(password), NSStringZubrik::md5(password)};
    logIn();
    configure();
    fake().control(Value{{"action", "clear_log"}});
    testing::internal::CaptureStderr();
    // The session ends before each call: the facade logs in again with the
    // stored password and repeats the call.
    fake().queue("get_thread_by_post", Value{{"drop_session", true}});
    const Value byPostAnswer = send(byPost("3040044"));
    fake().queue("get_thread_by_unread", Value{{"fault", std::vector<Value>{20, "Please log in."}}});
    const Value byUnreadAnswer = send(byUnread("304"));
    // A page opened from a notification logs in again before its first load.
    const ZBLoginResult again = loginAgainForPushOpenedPage(*dm, ForumRef::of(forum(), dm->context()));
    // A refused re-login.
    fake().queue("get_thread_by_post", Value{{"drop_session", true}});
    fake().queue("login", Value{{"answer", Value{{"result", false}, {"result_text", "Wrong password."}}}});
    auto refused = dm->callMethodWithParas(byPost("3040044").method, byPost("3040044").params);
    const std::string out = testing::internal::GetCapturedStderr();

    EXPECT_EQ(byPostAnswer["position"].integerValue(), 45);
    EXPECT_EQ(byUnreadAnswer["position"].integerValue(), 39);
    EXPECT_EQ(again, ZBLoginResult::Succeeded);
    EXPECT_FALSE(refused.ok());
    EXPECT_EQ(fake().methods(), (std::vector<std::string>{"get_thread_by_post", "login", "get_thread_by_post",
                                                         "get_thread_by_unread", "login", "get_thread_by_unread",
                                                         "login", "get_thread_by_post", "login"}));
    for (const std::string& secret : secrets) {
        EXPECT_EQ(out.find(secret), std::string::npos) << "the output shows a form of the password: " << out;
        EXPECT_EQ(byPost("3040044").describe().find(secret), std::string::npos);
    }
}

TEST_F(ThreadFakeTest, LoggingInAgainWithoutStoredCredentialsSendsNothing) {
    configure();
    fake().control(Value{{"action", "clear_log"}});
    EXPECT_EQ(loginAgainForPushOpenedPage(*dm, ForumRef::of(forum(), dm->context())), ZBLoginResult::Failed);
    EXPECT_EQ(fake().methods(), std::vector<std::string>{});
    // Without a stored configuration the forum is asked first.
    settings->remove(ZBKey(kZBForumConfigKey, forum()));
    storeCredentials("reader", "reader-pw");
    EXPECT_EQ(loginAgainForPushOpenedPage(*dm, ForumRef::of(forum(), dm->context())), ZBLoginResult::Succeeded);
    EXPECT_EQ(fake().methods(), (std::vector<std::string>{"get_config", "login"}));
}

}  // namespace

// ---- the in-process forum ----------------------------------------------------------------

// The in-process forum the screen suites use answers the thread pages as this
// fake does, put over the same address: for a guest and a member, in BBCode
// and in HTML, the same topic fields and posts (bodies, links as the forum's
// own addresses, attachments, likes, thanks, rights and, once it serves its
// pictures, the avatars and the size of a picture attachment), all but each
// post's time (both count from their own start).
TEST_F(ThreadFakeTest, TheInProcessForumAnswersThreadPagesAsTheFakeDoes) {
    auto inProcessForum = [&] {
        auto data = std::make_unique<recordedtest::DataForum>("threads.json", forum());
        data->servePictures();
        return data;
    };
    auto pages = [&] {
        std::vector<Value> out;
        for (int topic = 301; topic <= 311; ++topic)
            for (int64_t number : {1, 2})
                for (bool html : {false, true}) {
                    Value answer = send(page(std::to_string(topic), number, html));
                    Value posts = Value::array();
                    for (Value post : answer["posts"].items()) {
                        post.remove("post_time");
                        posts.push(post);
                    }
                    answer.set("posts", posts);
                    out.push_back(answer);
                }
        return out;
    };
    const std::vector<Value> guestOfFake = pages();
    auto inProcess = inProcessForum();
    const std::vector<Value> guestInProcess = pages();
    inProcess.reset();  // the fake answers again
    logIn();
    const std::vector<Value> memberOfFake = pages();
    inProcess = inProcessForum();
    logIn();
    const std::vector<Value> memberInProcess = pages();
    ASSERT_EQ(guestInProcess.size(), guestOfFake.size());
    for (size_t i = 0; i < guestOfFake.size(); ++i) {
        SCOPED_TRACE("page " + std::to_string(i));
        EXPECT_TRUE(guestInProcess[i] == guestOfFake[i])
            << json::toJson(guestInProcess[i], true) << "\n" << json::toJson(guestOfFake[i], true);
        EXPECT_TRUE(memberInProcess[i] == memberOfFake[i])
            << json::toJson(memberInProcess[i], true) << "\n" << json::toJson(memberOfFake[i], true);
    }
    EXPECT_FALSE(inProcess->loggedParams("get_thread").empty());
}

// The pictures and files the in-process forum serves are the fake's, byte
// for byte: every avatar, attachment, thumbnail and post picture the thread
// pages point to, fetched by the picture loaders' own download from the
// fake, then from the in-process forum put over the same address; an
// address of the forum that serves nothing is not found on either.
TEST_F(ThreadFakeTest, TheInProcessForumServesThePicturesTheFakeServes) {
    std::set<std::string> addresses;
    static const std::regex picture(R"((https?://[^\s\[\]"'<>]+\.(?:png|gif)))");
    for (int topic = 301; topic <= 311; ++topic) {
        const Value answer = send(page(std::to_string(topic), 1));
        for (const Value& post : answer["posts"].items()) {
            if (!post["icon_url"].str().empty()) addresses.insert(post["icon_url"].str());
            for (const Value& attachment : post["attachments"].items())
                for (const char* key : {"url", "thumbnail_url"})
                    if (!attachment[key].str().empty()) addresses.insert(attachment[key].str());
            const std::string body = text(post["post_content"]);
            for (auto it = std::sregex_iterator(body.begin(), body.end(), picture); it != std::sregex_iterator(); ++it)
                addresses.insert((*it)[1]);
        }
    }
    // An avatar of each kind, an attachment and a file, post pictures.
    for (const std::string& kind : {std::string("avatars/mika.gif"), std::string("avatars/hana.png"),
                                     std::string("images/welcome.png")})
        EXPECT_EQ(addresses.count(forum() + kind), 1u) << kind;
    EXPECT_GE(addresses.size(), 8u);
    const std::string missing = forum() + "images/";
    ZBLoaderSupport::RequestRules rules;
    rules.forumURL = forum();
    rules.sendCookie = false;  // (this fixture keeps its own cache, not the program's)
    auto downloads = [&] {
        std::vector<std::string> out;
        for (const std::string& address : addresses) {
            auto body = ZBLoaderSupport::download(address, rules);
            EXPECT_TRUE(body.ok()) << address;
            out.push_back(body.ok() ? *body : std::string());
        }
        EXPECT_FALSE(ZBLoaderSupport::download(missing, rules).ok());
        return out;
    };
    const std::vector<std::string> ofFake = downloads();
    auto inProcess = std::make_unique<recordedtest::DataForum>("threads.json", forum());
    inProcess->servePictures();
    const std::vector<std::string> served = downloads();
    size_t i = 0;
    for (const std::string& address : addresses) {
        SCOPED_TRACE(address);
        EXPECT_FALSE(served[i].empty());
        EXPECT_TRUE(served[i] == ofFake[i]) << served[i].size() << " bytes in process, " << ofFake[i].size()
                                            << " from the fake";
        ++i;
    }
    // The post pictures served were noted, as the fake notes them.
    EXPECT_FALSE(inProcess->picturesAsked().empty());
}
