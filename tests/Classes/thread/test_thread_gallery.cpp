// The thread page's gallery: which pictures of the loaded page it lists, in
// the order the post drawer numbers them, where it opens, and what it says
// of the tapped post; the title of a full post; the full-post viewer's
// reading of links.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "content/ZBContentDrawer.h"
#include "thread/LinkRouter.h"
#include "thread/ThreadGallery.h"
#include "thread/ZBPageContentTaps.h"

namespace threadgallerytest {

using core::Value;
using namespace threadpage;

Value img(const std::string& url) { return Value{{"img", url}}; }
// Carries the same "img" key as a plain picture, so the added "embed_url" is the only thing that
// can keep it out of the gallery lists.
Value linkedImg(const std::string& url) { return Value{{"img", url}, {"embed_url", "http://elsewhere.example/"}}; }
Value str(const char* text) { return Value{{"str", text}}; }
// Takes whole parts, so quotes and spoilers can be nested in each other; the cases below rely on a
// quote inside a quote and a spoiler inside a spoiler.
Value quote(std::vector<Value> parts) { return Value{{"quote", Value(std::move(parts))}}; }
Value spoil(std::vector<Value> parts) { return Value{{"spoil", Value(std::move(parts))}}; }
Value attach(std::vector<Value> items) { return Value{{"attach", Value(std::move(items))}}; }
// The type's key is a parameter because the cases mark images under "content_type" as well as
// "type". With an empty thumb the "thumbnail_url" key is left out altogether, which is how "big2"
// comes to be expected as its own thumbnail.
Value item(const char* typeKey, const char* type, const std::string& url, const std::string& thumb = {}) {
    Value v{{typeKey, type}, {"url", url}};
    if (!thumb.empty()) v.set("thumbnail_url", thumb);
    return v;
}
Value parts(std::vector<Value> p) { return Value(std::move(p)); }
// The id is stored as text, the same form as the keys of the spoiler map, so post(1) matches the
// states stored under "1".
Value post(int id) { return Value{{"post_id", std::to_string(id)}}; }

// Flattens the array so that one vector comparison checks content, order and length together.
std::vector<std::string> strings(const Value& array) {
    std::vector<std::string> out;
    for (const Value& v : array.items()) out.push_back(v.stringValue());
    return out;
}

// The two forum ids differ so that a mix-up between them would show. Page 2 at 20 a page puts 20
// posts before the first row, which the post numbers below depend on.
PageFacts facts() {
    PageFacts f;
    f.topicTitle = "Gallery topic";
    f.topicID = "77";
    f.forumID = "5";
    f.directoryForumID = 1234;
    f.page = 2;
    f.perPage = 20;
    return f;
}

TEST(ThreadGallery, PicturesOfThePageInTheDrawersOrder) {
    // The row counts posts from 0 and the index counts the pictures shown within that post, while
    // selected is the position in the whole page's list. In the first case row 2, index 1 gives 3:
    // two pictures from the first post, none from the second, then the second picture of the
    // third.
    struct Case {
        const char* what;
        std::vector<PageRow> rows;
        std::map<std::string, Value> spoilers;  // by post id
        bool hideQuoteImages;
        int row, index;
        int selected;
        std::vector<std::string> thumbs;
        std::vector<std::string> full;
    };
    // Spoiler states map a spoiler's number within its post, counted from 0, to "1" for open.
    // Numbers follow the order in which spoilers begin, nested ones included: with an outer
    // spoiler 0 holding spoiler 1, the next one beside it is 2, so the state {"2", "1"} reveals
    // only "second".
    const Value openFirst{{"0", "1"}};
    const Case cases[] = {
        {"three posts with two, none and three pictures: second of the third",
         {{parts({img("a0"), img("a1")}), post(1)},
          {parts({str("words")}), post(2)},
          {parts({img("c0"), str("x"), img("c1"), img("c2")}), post(3)}},
         {}, false, 2, 1, 3,
         {"a0", "a1", "c0", "c1", "c2"}, {"a0", "a1", "c0", "c1", "c2"}},
        {"attachments after the inline pictures; no thumbnail shows the address; empty addresses and files skipped",
         {{parts({attach({item("content_type", "image", "big1", "small1"), item("content_type", "image", "big2"),
                          item("content_type", "image", ""), item("content_type", "other", "file.zip"),
                          item("type", "image", "big3")}),
                  img("inline")}),
           post(1)}},
         {}, false, 0, 2, 2,
         {"inline", "small1", "big2", "big3"}, {"inline", "big1", "big2", "big3"}},
        {"quote pictures shown",
         {{parts({quote({img("q0"), quote({img("q1")})}), img("t0")}), post(1)}, {parts({img("n0")}), post(2)}},
         {}, false, 1, 0, 3,
         {"q0", "q1", "t0", "n0"}, {"q0", "q1", "t0", "n0"}},
        {"quote pictures hidden",
         {{parts({quote({img("q0"), quote({img("q1")})}), img("t0")}), post(1)}, {parts({img("n0")}), post(2)}},
         {}, true, 1, 0, 1,
         {"t0", "n0"}, {"t0", "n0"}},
        {"a closed spoiler (no states for the post) hides its pictures; linked pictures are never in the gallery",
         {{parts({spoil({img("s0"), img("s1")}), linkedImg("l0"), img("t0")}), post(1)}, {parts({img("n0")}), post(2)}},
         {}, false, 1, 0, 1,
         {"t0", "n0"}, {"t0", "n0"}},
        {"a spoiler opened in the states of its post id",
         {{parts({spoil({img("s0"), img("s1")}), img("t0")}), post(1)}, {parts({img("n0")}), post(2)}},
         {{"1", openFirst}}, false, 1, 0, 3,
         {"s0", "s1", "t0", "n0"}, {"s0", "s1", "t0", "n0"}},
        {"states of another post open nothing here",
         {{parts({spoil({img("s0")}), img("t0")}), post(1)}, {parts({spoil({img("m0")})}), post(2)}},
         {{"2", openFirst}}, false, 0, 0, 0,
         {"t0", "m0"}, {"t0", "m0"}},
        {"spoiler numbers count the spoilers inside a closed one",
         {{parts({spoil({spoil({img("inner")})}), spoil({img("second")})}), post(1)}},
         {{"1", Value{{"2", "1"}}}}, false, 0, 0, 0,
         {"second"}, {"second"}},
        {"open spoiler pictures are hidden with quote pictures",
         {{parts({spoil({img("s0")}), img("t0")}), post(1)}},
         {{"1", openFirst}}, true, 0, 0, 0,
         {"t0"}, {"t0"}},
    };
    for (const Case& c : cases) {
        // All cases share the same assertions, so the trace is what tells which one failed.
        SCOPED_TRACE(c.what);
        // A post without an entry yields an empty Value, which has to read as all spoilers closed.
        // The states are found by post id and not by row, so opening a spoiler in post 2 must
        // leave post 1 as it was.
        const auto lookup = [&c](const std::string& id) {
            auto it = c.spoilers.find(id);
            return it == c.spoilers.end() ? Value() : it->second;
        };
        const Value info = pageGalleryInfo(c.rows, lookup, c.hideQuoteImages, c.row, c.index, facts());
        // Hidden pictures of earlier posts must not be counted here: with two quote pictures ahead
        // of "t0", the same tap on "n0" is 3 when they are shown and 1 when they are hidden.
        EXPECT_EQ(info["selected_index"].integerValue(), c.selected);
        // Thumbnails and full-size addresses must stay in step, entry for entry, since a single
        // selected index serves both lists.
        EXPECT_EQ(strings(info["thumbnail_url"]), c.thumbs);
        EXPECT_EQ(strings(info["full_size_url"]), c.full);
        EXPECT_EQ(info["description"].stringValue(), "Gallery topic");
    }
}

TEST(ThreadGallery, PostInfoNamesTheTappedPost) {
    // The fraction of a second is there to check that the post time comes out as whole seconds.
    Value tapped{{"post_id", "9001"}, {"post_time", Value::date(1700000000.4)}};
    const std::vector<PageRow> rows = {{parts({img("a")}), post(1)}, {parts({}), post(2)}, {parts({}), post(3)},
                                       {parts({img("d")}), tapped}};
    // No row here contains a spoiler, so an empty lookup is enough.
    Value info = pageGalleryInfo(rows, {}, false, 3, 0, facts());
    // This refers into info, which must therefore outlive it.
    const Value& p = info["postInfo"];
    // The ids change names on the way: the directory's forum id becomes "forumID", and the page's
    // own forumID becomes "subForumID".
    EXPECT_EQ(p["forumID"].stringValue(), "1234");
    EXPECT_EQ(p["subForumID"].stringValue(), "5");
    EXPECT_EQ(p["topicID"].stringValue(), "77");
    EXPECT_EQ(p["topicTitle"].stringValue(), "Gallery topic");
    EXPECT_EQ(p["postTime"].stringValue(), "1700000000");
    EXPECT_EQ(p["postID"].stringValue(), "9001");
    // Fourth post of page 2 at 20 a page.
    EXPECT_EQ(p["postLevel"].stringValue(), "24");
    // The two posts without pictures add nothing to the position, so only "a" comes before the
    // tapped "d".
    EXPECT_EQ(info["selected_index"].integerValue(), 1);

    // A page without ids or title, a post time that is no date.
    PageFacts bare;
    // The remaining facts keep their defaults, and the first row must still be numbered 1.
    bare.directoryForumID = 3;
    Value plain = pageGalleryInfo({{parts({img("x")}), Value{{"post_id", "12"}, {"post_time", "yesterday"}}}}, {},
                                  false, 0, 0, bare);
    // Unknown ids and titles must be absent as keys, not present with empty text; reading the
    // string alone could not tell the two apart.
    EXPECT_FALSE(plain["postInfo"].has("subForumID"));
    EXPECT_FALSE(plain["postInfo"].has("topicID"));
    EXPECT_FALSE(plain["postInfo"].has("topicTitle"));
    EXPECT_EQ(plain["postInfo"]["postTime"].stringValue(), "");
    EXPECT_EQ(plain["postInfo"]["postLevel"].stringValue(), "1");
    EXPECT_EQ(plain["description"].stringValue(), "");
}

TEST(ThreadGallery, FullPostTitleCountsTheWholeThread) {
    PageFacts f = facts();
    // The row counts from 0: one full page of 20 before it, plus 3, plus 1 gives 24. The total is
    // passed in and is not worked out from the page.
    EXPECT_EQ(fullPostTitle(3, f, 57), "24 of 57");
    f.page = 1;
    EXPECT_EQ(fullPostTitle(0, f, 1), "1 of 1");
    // The key holds the forum's address as well as the topic id, so equal topic numbers on two
    // forums get different keys.
    EXPECT_EQ(totalPostNumKey("77", "http://forum.example/"), "VTRT_totalPostNum:77:http://forum.example/");
}

TEST(ThreadGallery, OnePostsGalleryHasAllSpoilersOpen) {
    const Value p = parts({quote({img("q0"), img("q1")}), spoil({img("s0")}), img("t0")});
    // No spoiler states are passed in, yet "s0" is listed. Index 2 lands on it, after the two
    // quote pictures, and the given title is used as the description.
    Value shown = postGalleryInfo(p, false, 2, "3 of 9");
    EXPECT_EQ(strings(shown["full_size_url"]), (std::vector<std::string>{"q0", "q1", "s0", "t0"}));
    EXPECT_EQ(shown["selected_index"].integerValue(), 2);
    EXPECT_EQ(shown["description"].stringValue(), "3 of 9");
    EXPECT_FALSE(shown.has("postInfo"));
    // Hiding quote pictures takes the spoiler's picture away too, even though spoilers count as
    // open here, so only "t0" is left.
    Value hidden = postGalleryInfo(p, true, 0, "");
    EXPECT_EQ(strings(hidden["full_size_url"]), (std::vector<std::string>{"t0"}));
}

// The viewer reads links a little differently from the page.
TEST(ThreadGallery, TheViewersReadingOfLinks) {
    using forumweb::ForumSystem;
    // Each path is read twice, once as the page would and once as the viewer would. An id of 0
    // beside Outside is only a filler and is not compared.
    struct Case {
        ForumSystem system;
        const char* path;
        LinkTarget page, viewer;
        int64_t pageID, viewerID;  // the post id (Post) or topic id (Topic)
    };
    const Case cases[] = {
        // Yuku's own grammar is not read by the viewer: the common forms apply.
        {ForumSystem::Yuku, "topic/55/some-title", LinkTarget::Topic, LinkTarget::Outside, 55, 0},
        {ForumSystem::ProBoards, "index.cgi?board=x&action=display&thread=77", LinkTarget::Topic,
         LinkTarget::Outside, 77, 0},
        // The second common post form: "name/12...#post34" with no word after the number.
        {ForumSystem::None, "forum/12.#post34", LinkTarget::Outside, LinkTarget::Post, 0, 34},
        // Both read the first common form alike.
        {ForumSystem::None, "general-12/thread-title-3/page#post99", LinkTarget::Post, LinkTarget::Post, 99, 99},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // A fresh context for each case keeps the viewer setting of one case from reaching the
        // page reading of the next.
        RouteContext ctx;
        ctx.forumURL = "http://forum.example/";
        ctx.flags = forumweb::ForumSystemFlags::of(c.system, false);
        ctx.gotoPost = true;
        const std::string link = ctx.forumURL + c.path;
        const Route page = routeLink(link, ctx);
        // The same context is reused with just this switch changed, so any difference between the
        // two routes comes from it. The page's route has to be taken before this point.
        ctx.fullPostViewer = true;
        const Route viewer = routeLink(link, ctx);
        EXPECT_EQ(page.target, c.page);
        EXPECT_EQ(viewer.target, c.viewer);
        // Picks the id that belongs to the target, post or topic. For Outside it would fall
        // through to the topic id, hence the checks before each use.
        auto id = [](const Route& r) { return r.target == LinkTarget::Post ? r.postID : r.topicID; };
        if (c.page != LinkTarget::Outside) {
            EXPECT_EQ(id(page), c.pageID);
        }
        if (c.viewer != LinkTarget::Outside) {
            EXPECT_EQ(id(viewer), c.viewerID);
        }
    }
}

}  // namespace threadgallerytest
