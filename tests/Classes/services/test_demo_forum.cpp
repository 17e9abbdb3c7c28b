// The demo forum (tests/fakes/demo_forum.json) through the forum call facade:
// what its lists and threads answer must be what a real forum's connector
// sends, since the demo is what a newcomer sees first.
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "graphics/Image.h"
#include "net/Http.h"
#include "services/ShellState.h"
#include "test_facade_support.h"

using core::Value;

namespace {

class DemoForumTest : public facadetest::ForumTest {
protected:
    static void SetUpTestSuite() {
        dataFile = "../demo_forum.json";
        fakeArgs = {"--base", "/"};
        ForumTest::SetUpTestSuite();
        dataFile = "facade.json";
        fakeArgs.clear();
    }

    Value call(const std::string& method, const std::vector<Value>& params) {
        auto r = dm->callMethodWithParas(method, params);
        EXPECT_TRUE(r.ok()) << method << ": " << (r.ok() ? "" : r.error().message);
        return r.ok() ? r.value() : Value();
    }
    static std::string text(const Value& v) {
        if (v.isData()) return std::string(v.bytes());
        return v.isString() ? v.stringValue() : std::string();
    }
    // The normal topics of a forum, page after page (20 a page).
    std::vector<Value> allTopics(const std::string& forumID, int64_t& total) {
        std::vector<Value> topics;
        for (int64_t start = 0;; start += 20) {
            const Value page = call("get_topic", {Value(forumID), Value(start), Value(start + 19)});
            total = page["total_topic_num"].integerValue();
            for (const Value& t : page["topics"].items()) topics.push_back(t);
            if (page["topics"].size() < 20 || start > 1000) break;
        }
        return topics;
    }
    // The body of post `index` of a topic, in BBCode or asked for as HTML.
    std::string body(const std::string& topicID, int64_t index, std::optional<bool> html) {
        std::vector<Value> params{Value(topicID), Value(index), Value(index)};
        if (html) params.emplace_back(*html);
        return text(call("get_thread", params)["posts"][0]["post_content"]);
    }
};

TEST_F(DemoForumTest, TopicRowsCarryAuthorTimesPreviewRepliesAndAvatarsThatMatchTheirThreads) {
    configure();
    int64_t total = 0;
    const std::vector<Value> topics = allTopics("5", total);
    // One forum of 60 topics, so that paging can be tried.
    EXPECT_EQ(total, 60);
    ASSERT_EQ(topics.size(), 60u);
    std::set<std::string> ids;
    const double now = double(std::time(nullptr));
    double previous = now + 60;
    int unread = 0;
    for (const Value& t : topics) {
        const std::string id = t["topic_id"].stringValue();
        SCOPED_TRACE(id);
        ids.insert(id);
        EXPECT_FALSE(text(t["topic_title"]).empty());
        EXPECT_FALSE(text(t["topic_author_name"]).empty());
        EXPECT_FALSE(text(t["short_content"]).empty());
        // Dates in the 23-character form, in the past, newest activity first.
        ASSERT_TRUE(t["last_reply_time"].isDate()) << t.dump();
        const double last = t["last_reply_time"].dateValue();
        EXPECT_LE(last, previous);
        EXPECT_LE(last, now + 60);
        previous = last;
        unread += t["new_post"].boolValue();
        // The reply count is the thread's.
        ASSERT_TRUE(t["reply_number"].isNumber());
        const Value head = call("get_thread", {Value(id), Value(0), Value(0)});
        EXPECT_EQ(t["reply_number"].integerValue(), head["total_post_num"].integerValue() - 1);
        EXPECT_EQ(text(head["topic_title"]), text(t["topic_title"]));
    }
    EXPECT_EQ(ids.size(), 60u);
    EXPECT_GT(unread, 0);
    EXPECT_LT(unread, 60);
    // The freshest topic moved minutes before the fake started, the oldest
    // over a year before: rows show today's times and older dates.
    EXPECT_GT(topics.front()["last_reply_time"].dateValue(), now - 6 * 3600);
    EXPECT_LT(topics.back()["last_reply_time"].dateValue(), now - 366 * 86400);
    // The counting game: replies in four digits.
    bool game = false;
    for (const Value& t : topics) game = game || t["reply_number"].integerValue() >= 1000;
    EXPECT_TRUE(game);

    // A sticky and an announcement, each in a call of its own.
    const Value sticky = call("get_topic", {Value("5"), Value(0), Value(20), Value("TOP")});
    ASSERT_EQ(sticky["topics"].size(), 1u);
    EXPECT_TRUE(sticky["topics"][0]["is_sticky"].boolValue());
    EXPECT_TRUE(sticky["topics"][0]["is_closed"].boolValue());
    const Value announcement = call("get_topic", {Value("5"), Value(0), Value(20), Value("ANN")});
    ASSERT_EQ(announcement["topics"].size(), 1u);
    EXPECT_FALSE(text(announcement["topics"][0]["short_content"]).empty());
}

TEST_F(DemoForumTest, ALongThreadPagesAndItsPostsNameTheirAuthors) {
    configure();
    const Value first = call("get_thread", {Value("122"), Value(0), Value(19)});
    EXPECT_EQ(first["total_post_num"].integerValue(), 45);
    std::set<std::string> postIDs;
    for (int64_t start : {0, 20, 40}) {
        const Value page = call("get_thread", {Value("122"), Value(start), Value(start + 19)});
        EXPECT_EQ(page["posts"].size(), start == 40 ? 5u : 20u) << start;
        for (const Value& p : page["posts"].items()) {
            postIDs.insert(p["post_id"].stringValue());
            EXPECT_FALSE(text(p["post_author_name"]).empty()) << p.dump();
            EXPECT_TRUE(p["post_time"].isDate()) << p.dump();
        }
    }
    EXPECT_EQ(postIDs.size(), 45u);
    // A post's page and its position among the 45.
    const Value byPost = call("get_thread_by_post", {Value(*postIDs.rbegin()), Value(20)});
    EXPECT_EQ(byPost["position"].integerValue(), 45);
    EXPECT_EQ(byPost["posts"].size(), 5u);
    // A guest may read but not reply or subscribe.
    EXPECT_FALSE(first["can_reply"].boolValue());
    EXPECT_FALSE(first["can_subscribe"].boolValue());
}

TEST_F(DemoForumTest, BodiesKeepTheClientsTagsAndSendOtherFormattingAsHtmlOnlyWhenAsked) {
    configure();
    // The stored configuration turns the HTML road on.
    const Value config = settings->dictForKey(ZBKey(kZBForumConfigKey, forum()));
    ASSERT_TRUE(config.has("disable_bbcode")) << config.dump();
    EXPECT_FALSE(config["disable_bbcode"].boolValue());
    struct Case {
        const char* what;
        std::string topic;
        int64_t post;
        std::vector<std::string> bbcode;  // in the BBCode answer
        std::vector<std::string> html;    // in the HTML answer
    };
    const Case cases[] = {
        {"bold, italics, colour", "101", 0, {"Welcome!\n\nThis forum", "as demo (password demo)", "be kind"},
         {"<b>Welcome!</b><br /><br />This forum", "<i>demo</i>", "<font color=\"DarkGreen\">be kind</font>"}},
        {"a list of links", "101", 1, {"\n\u2022 [url=https://example.com/zubrik/manual]The user manual[/url]\n\u2022 "},
         {"<br />\u2022 [url=https://example.com/zubrik/manual]The user manual[/url]<br />\u2022 "}},
        {"a quote that names its author", "102", 1, {"[quote]oleg wrote:\nI mostly read"},
         {"[quote]<b>oleg wrote:</b><br />I mostly read"}},
        {"a picture of the forum", "102", 0, {"[img]http://127.0.0.1:"}, {"[img]http://127.0.0.1:"}},
        {"a numbered list", "120", 0, {"\n1. No politics", "\n3. Photos"}, {"<br />1. No politics", "<br />3. Photos"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (std::optional<bool> flag : {std::optional<bool>(), std::optional<bool>(false)}) {
            const std::string bb = body(c.topic, c.post, flag);
            for (const std::string& part : c.bbcode) EXPECT_NE(bb.find(part), std::string::npos) << bb;
            // Only what the client translates itself: no bold, italics,
            // colour or list tags, and no HTML.
            for (const char* tag : {"[b]", "[i]", "[color", "[list", "[*]", "<b>", "<br", "[quote="})
                EXPECT_EQ(bb.find(tag), std::string::npos) << tag << " in " << bb;
        }
        const std::string html = body(c.topic, c.post, true);
        for (const std::string& part : c.html) EXPECT_NE(html.find(part), std::string::npos) << html;
        // HTML bodies hold no line feeds (the client drops them) and no
        // BBCode formatting.
        for (const char* tag : {"\n", "[b]", "[i]", "[color", "[list", "[*]", "[quote="})
            EXPECT_EQ(html.find(tag), std::string::npos) << tag << " in " << html;
    }
    // Characters of markup are escaped in HTML and kept in BBCode.
    EXPECT_NE(body("107", 0, true).find("CMake &gt;= 3.20 &amp; the"), std::string::npos);
    EXPECT_NE(body("107", 0, std::nullopt).find("CMake >= 3.20 & the"), std::string::npos);
}

TEST_F(DemoForumTest, EveryAvatarAndPostPictureAnswersAPictureTheProgramReads) {
    configure();
    std::set<std::string> addresses;
    int64_t total = 0;
    for (const Value& t : allTopics("5", total))
        if (t["icon_url"].isString()) addresses.insert(t["icon_url"].stringValue());
    const Value thread = call("get_thread", {Value("102"), Value(0), Value(19)});
    for (const Value& p : thread["posts"].items()) {
        if (p["icon_url"].isString()) addresses.insert(p["icon_url"].stringValue());
        const std::string content = text(p["post_content"]);
        for (size_t at = content.find("[img]"); at != std::string::npos; at = content.find("[img]", at + 5)) {
            const size_t end = content.find("[/img]", at);
            ASSERT_NE(end, std::string::npos);
            addresses.insert(content.substr(at + 5, end - at - 5));
        }
    }
    // Members with avatars of their own, one without, and a post picture.
    EXPECT_GE(addresses.size(), 5u);
    for (const std::string& address : addresses) {
        SCOPED_TRACE(address);
        EXPECT_EQ(address.rfind(forum(), 0), 0u);
        net::Request r;
        r.url = address;
        r.timeout = 10;
        auto res = net::perform(r);
        ASSERT_TRUE(res.ok());
        EXPECT_EQ(res->status, 200);
        auto image = gfx::Image::decode(res->body);
        ASSERT_TRUE(image.ok()) << image.error().message;
        // Avatars smaller than 20 x 20 are ignored by the client.
        EXPECT_GE(image->pixelWidth(), 20);
        EXPECT_GE(image->pixelHeight(), 20);
    }
    // Not a picture of the forum: not found.
    net::Request missing;
    missing.url = forum() + "avatars/";
    missing.timeout = 10;
    auto res = net::perform(missing);
    ASSERT_TRUE(res.ok());
    EXPECT_EQ(res->status, 404);
}

TEST_F(DemoForumTest, MembersSubscribeToForumsAndTopicsAndTheListsShowIt) {
    configure();
    // Every forum with topics of its own may be subscribed.
    const Value tree = call("get_forum", {});
    int subscribable = 0;
    std::function<void(const Value&)> walk = [&](const Value& nodes) {
        for (const Value& n : nodes.items()) {
            if (!n["sub_only"].boolValue()) {
                EXPECT_TRUE(n["can_subscribe"].boolValue()) << n.dump();
                EXPECT_FALSE(text(n["description"]).empty()) << n.dump();
                ++subscribable;
            }
            walk(n["child"]);
        }
    };
    walk(tree);
    EXPECT_GE(subscribable, 7);

    storeCredentials("demo", "demo");
    auto login = dm->authorizeWithUserNameAndPassword("demo", "demo");
    ASSERT_EQ(login, ZBLoginResult::Succeeded);
    const Value before = call("get_topic", {Value("5"), Value(0), Value(19)});
    EXPECT_TRUE(before["topics"][0]["can_subscribe"].boolValue());
    EXPECT_FALSE(before["topics"][0]["is_subscribed"].boolValue());
    const std::string id = before["topics"][0]["topic_id"].stringValue();
    EXPECT_EQ(call("subscribe_topic", {Value(id), Value(1)})["result"].boolValue(), true);
    EXPECT_EQ(call("subscribe_forum", {Value("5")})["result"].boolValue(), true);
    const Value after = call("get_topic", {Value("5"), Value(0), Value(19)});
    EXPECT_TRUE(after["topics"][0]["is_subscribed"].boolValue());
    EXPECT_TRUE(after["is_subscribed"].boolValue());
    const Value thread = call("get_thread", {Value(id), Value(0), Value(0)});
    EXPECT_TRUE(thread["is_subscribed"].boolValue());
    EXPECT_TRUE(thread["can_subscribe"].boolValue());
    EXPECT_TRUE(thread["can_reply"].boolValue());
    EXPECT_EQ(call("unsubscribe_topic", {Value(id)})["result"].boolValue(), true);
    EXPECT_FALSE(call("get_topic", {Value("5"), Value(0), Value(19)})["topics"][0]["is_subscribed"].boolValue());
    // Marked read, an unread topic stays read for this member.
    ASSERT_TRUE(before["topics"][0]["new_post"].boolValue());
    (void)call("mark_topic_read", {Value(std::vector<Value>{Value(id)})});
    EXPECT_FALSE(call("get_topic", {Value("5"), Value(0), Value(19)})["topics"][0]["new_post"].boolValue());
}

// The member's lists are the forum's own topics: newest last post first,
// Unread without what the member marked read, Participated where the member
// posted; each with its forum's name and its last post's author.
TEST_F(DemoForumTest, TheLatestListsAreTheForumsOwnTopicsNewestFirst) {
    configure();
    storeCredentials("demo", "demo");
    ASSERT_EQ(dm->authorizeWithUserNameAndPassword("demo", "demo"), ZBLoginResult::Succeeded);
    auto titles = [&](const Value& page) {
        std::vector<std::string> out;
        for (const Value& t : page["topics"].items()) out.push_back(text(t["topic_title"]));
        return out;
    };
    const Value latest = call("get_latest_topic", {Value(0), Value(19)});
    EXPECT_EQ(latest["total_topic_num"].integerValue(), 74);  // every topic but the announcements
    ASSERT_EQ(latest["topics"].size(), 20u);
    double previous = double(std::time(nullptr)) + 60;
    for (const Value& t : latest["topics"].items()) {
        SCOPED_TRACE(text(t["topic_title"]));
        ASSERT_TRUE(t["post_time"].isDate()) << t.dump();
        EXPECT_LE(t["post_time"].dateValue(), previous);
        previous = t["post_time"].dateValue();
        EXPECT_FALSE(text(t["forum_name"]).empty());
        EXPECT_FALSE(text(t["post_author_name"]).empty());
        EXPECT_EQ(text(t["short_content"]).find('['), std::string::npos) << t.dump();
    }
    EXPECT_EQ(titles(latest).front(), "Count to 10 000, one post at a time");
    EXPECT_EQ(latest["search_id"].stringValue(), "get_latest_topic-0");

    const Value participated = call("get_participated_topic", {Value::data("demo"), Value(0), Value(49)});
    const auto mine = titles(participated);
    EXPECT_NE(std::find(mine.begin(), mine.end(), "What are you reading this month?"), mine.end());
    EXPECT_EQ(std::find(mine.begin(), mine.end(), "Best bike lock for the city?"), mine.end());

    const auto unread = titles(call("get_unread_topic", {Value(0), Value(49)}));
    ASSERT_NE(std::find(unread.begin(), unread.end(), "Best bike lock for the city?"), unread.end());
    (void)call("mark_topic_read", {Value(std::vector<Value>{Value("130")})});
    const Value after = call("get_unread_topic", {Value(0), Value(49)});
    const auto left = titles(after);
    EXPECT_EQ(std::find(left.begin(), left.end(), "Best bike lock for the city?"), left.end());
    EXPECT_EQ(after["total_topic_num"].integerValue(), int64_t(unread.size()) - 1);
}

// A search answers from the forum's own posts, its excerpts plain text.
TEST_F(DemoForumTest, SearchFindsTheForumsOwnPostsWithPlainExcerpts) {
    configure();
    const Value topics = call("search_topic", {Value::data("bike"), Value(0), Value(19)});
    std::vector<std::string> found;
    for (const Value& t : topics["topics"].items()) found.push_back(text(t["topic_title"]));
    EXPECT_NE(std::find(found.begin(), found.end(), "Best bike lock for the city?"), found.end());
    EXPECT_EQ(topics["total_topic_num"].integerValue(), int64_t(found.size()));
    // A post that quotes another: the excerpt leaves the quote and its tags out.
    const Value posts = call("search_post", {Value::data("weighs"), Value(0), Value(19)});
    ASSERT_EQ(posts["posts"].size(), 1u);
    EXPECT_EQ(text(posts["posts"][0]["short_content"]), "Bought the D-lock. It weighs as much as the bike.");
    const Value quoting = call("search_post", {Value::data("avatars off"), Value(0), Value(19)});
    ASSERT_GE(quoting["posts"].size(), 1u);
    for (const Value& p : quoting["posts"].items()) {
        const std::string excerpt = text(p["short_content"]);
        EXPECT_EQ(excerpt.find('['), std::string::npos) << excerpt;
    }
    EXPECT_EQ(call("search_topic", {Value::data("zeppelin"), Value(0), Value(19)})["total_topic_num"].integerValue(), 0);
}

}  // namespace
